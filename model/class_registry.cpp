/*
 * Keeps the model classes in one list guarded by a mutex and turns a class name into a new object.
 * RegisterModelClasses fills the list, SetFactory can supply a factory afterwards, and Create
 * finds the factory by name and runs it. Find, Create and Names copy what they need while holding
 * the lock, so no caller keeps a reference into a list that another thread may change.
 */
#include "model/class_registry.h"

#include <algorithm>

#include "model/common_params.h"
#include "model/connector.h"
#include "model/invisible_element.h"
#include "model/my_converter.h"
#include "model/net_rs485.h"
#include "model/object_with_parameters.h"
#include "model/parameter.h"
#include "model/visible_element.h"

namespace model {

ClassRegistry& ClassRegistry::Instance() {
  static ClassRegistry registry;
  return registry;
}

void ClassRegistry::Register(const RuntimeClass& cls, ClassFactory create) {
  std::lock_guard lock(mutex_);
  // The names are copied into strings here, so an entry does not depend on the storage behind the
  // string views of `cls`.
  Entry entry{std::string(cls.name), std::string(cls.baseName), cls.schema, std::move(create)};
  for (Entry& e : entries_) {
    if (e.name == entry.name) {
      // Overwriting in place keeps the position, so the order given by Names() survives a repeated
      // registration.
      e = std::move(entry);
      return;
    }
  }
  entries_.push_back(std::move(entry));
}

bool ClassRegistry::SetFactory(std::string_view name, ClassFactory create) {
  std::lock_guard lock(mutex_);
  for (Entry& e : entries_) {
    if (e.name == name) {
      e.create = std::move(create);
      return true;
    }
  }
  return false;
}

std::optional<ClassRegistry::Entry> ClassRegistry::Find(std::string_view name) const {
  std::lock_guard lock(mutex_);
  for (const Entry& e : entries_)
    if (e.name == name) return e;
  return std::nullopt;
}

CreatedObject ClassRegistry::Create(std::string_view name) const {
  // The factory is copied under the lock and called after it is released: the mutex is not
  // recursive, so a factory that used the registry itself would otherwise deadlock.
  ClassFactory create;
  {
    std::lock_guard lock(mutex_);
    for (const Entry& e : entries_)
      if (e.name == name) create = e.create;
  }
  return create ? create() : CreatedObject{};
}

std::vector<std::string> ClassRegistry::Names() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const Entry& e : entries_) names.push_back(e.name);
  return names;
}

void ClassRegistry::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

namespace {

template <class Base, class T>
ClassFactory FactoryOf() {
  // The pointer is held as Base, which selects the variant alternative; a Parameter, for example,
  // comes out as unique_ptr<MyConverter>.
  return [] { return CreatedObject(std::unique_ptr<Base>(new T())); };
}

// The tree branch's class lives with the tree code; it names InvisibleElement as its run-time base.
constexpr RuntimeClass kDescBranchClass{"DescBranch", "InvisibleElement"};
constexpr RuntimeClass kMyConverterClass{"MyConverter", "CObject", MyConverter::kSchemaWord};
constexpr RuntimeClass kParameterClass{"Parameter", "MyConverter", Parameter::kSchemaWord};

}  // namespace

void RegisterModelClasses() {
  ClassRegistry& r = ClassRegistry::Instance();
  // Read before the Register calls below, because Register replaces the whole entry, factory
  // included.
  const auto descBranch = r.Find(kDescBranchClass.name);
  r.Register(CommonParams::kRuntimeClass, FactoryOf<ObjectWithParameters, CommonParams>());
  r.Register(Connector::kRuntimeClass, FactoryOf<Connector, Connector>());
  r.Register(kDescBranchClass, descBranch ? descBranch->create : ClassFactory{});
  r.Register(InvisibleElement::kRuntimeClass, FactoryOf<ObjectWithParameters, InvisibleElement>());
  r.Register(kMyConverterClass, FactoryOf<MyConverter, MyConverter>());
  r.Register(NetRS485::kRuntimeClass, FactoryOf<ObjectWithParameters, NetRS485>());
  r.Register(NetRS485prg::kRuntimeClass, FactoryOf<ObjectWithParameters, NetRS485prg>());
  r.Register(ObjectWithParameters::kRuntimeClass,
             FactoryOf<ObjectWithParameters, ObjectWithParameters>());
  r.Register(kParameterClass, FactoryOf<MyConverter, Parameter>());
  r.Register(VisibleElement::kRuntimeClass, FactoryOf<ObjectWithParameters, VisibleElement>());
}

}  // namespace model
