#pragma once
// The serializable model classes by name, so that a stored object can be created from its class
// name, each with its run-time base class and its schema word (schema 2 with the versionable flag).
// The application registers them once at start-up, before anything is loaded.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace model {

class MyConverter;
class ObjectWithParameters;
class Connector;

inline constexpr std::uint32_t kModelSchemaWord = 0x80000002;

// What a class tells about itself at run time.
struct RuntimeClass {
  std::string_view name;
  std::string_view baseName;
  std::uint32_t schema = kModelSchemaWord;
};

// An object made by class name, by the family it belongs to.
using CreatedObject = std::variant<std::monostate, std::unique_ptr<MyConverter>,
                                   std::unique_ptr<ObjectWithParameters>, std::unique_ptr<Connector>>;
using ClassFactory = std::function<CreatedObject()>;

class ClassRegistry {
public:
  struct Entry {
    std::string name;
    std::string baseName;
    std::uint32_t schema = kModelSchemaWord;
    ClassFactory create;  // empty until the class's own code provides one
  };

  static ClassRegistry& Instance();

  // Adds a class, or replaces the entry of the same name in its place.
  void Register(const RuntimeClass& cls, ClassFactory create);
  // Gives a registered class its factory; false when the name is not registered.
  bool SetFactory(std::string_view name, ClassFactory create);

  // Class names compare exactly, as the class library does.
  std::optional<Entry> Find(std::string_view name) const;
  // monostate for an unknown class or one without a factory.
  CreatedObject Create(std::string_view name) const;
  // The names in registration order.
  std::vector<std::string> Names() const;

  void Clear();

private:
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

// Registers the ten model classes in their order: CommonParams, Connector, DescBranch,
// InvisibleElement, MyConverter, NetRS485, NetRS485prg, ObjectWithParameters, Parameter,
// VisibleElement. DescBranch is registered without a factory; the tree code gives it one.
// Calling it again keeps a factory given meanwhile.
void RegisterModelClasses();

}  // namespace model
