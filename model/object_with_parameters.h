#pragma once
// The base of every configuration element: an ordered set of parameters behind one virtual interface
// through which the program finds, reads, writes and compares values, fills the parameter tree, tests
// change and error state, and exports or imports DBF records. An element either owns its parameters
// (the default) or only refers to parameters of the device's table (tree branches).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/class_registry.h"
#include "model/parameter_dbf_record.h"
#include "model/tree_sink.h"

namespace platform {
class ArchiveReader;
class ArchiveWriter;
}  // namespace platform

namespace model {

class ExchangeContext;
class Parameter;

// (processed or attempted, failed) of a bulk operation.
struct ExchangeCounts {
  int done = 0;
  int failed = 0;
  ExchangeCounts& operator+=(const ExchangeCounts& o) {
    done += o.done;
    failed += o.failed;
    return *this;
  }
  bool operator==(const ExchangeCounts&) const = default;
};

// Sets the value as the user would: the parameter counts as changed by the user when the text differs
// other than in case, so that writing the changed values sends it.
void SetValueAsUser(Parameter& parameter, std::string_view value);

// GetModifiedState
inline constexpr int kNotModified = 0;
inline constexpr int kModified = 2;

class ObjectWithParameters {
public:
  static constexpr RuntimeClass kRuntimeClass{"ObjectWithParameters", "CObject"};

  ObjectWithParameters() = default;
  ObjectWithParameters(const ObjectWithParameters&) = delete;
  ObjectWithParameters& operator=(const ObjectWithParameters&) = delete;

  // --- the element interface, in its order ---
  virtual const RuntimeClass& GetRuntimeClass() const { return kRuntimeClass; }
  virtual ~ObjectWithParameters();
  // Each parameter's layout in array order, without a count; loading needs an element that already
  // holds the same parameters.
  virtual void Store(platform::ArchiveWriter& archive) const;
  virtual void Load(platform::ArchiveReader& archive);
  // Builds the element's own parameter set; the base only deletes what it has.
  virtual void CreateParameters();
  // The value text of the first parameter of that name (case ignored), or an empty text.
  virtual std::string GetValue(std::string_view name) const;
  virtual Parameter* FindParameter(std::string_view name) const;
  // 1 when a parameter of that name exists, else 0. With `setChangeFlag` the parameter counts as
  // changed by the user when the text differs other than in case.
  virtual int SetValue(std::string_view name, std::string_view value, bool setChangeFlag);
  virtual ExchangeCounts CompareAll(ExchangeContext& device);
  virtual ExchangeCounts ReadAll(ExchangeContext& device);
  // mode > 0 all, 0 the changed ones, < 0 device initialisation with the default texts.
  virtual ExchangeCounts WriteAll(ExchangeContext& device, int mode);
  // Inserts the first `count` parameters (all when negative) under `parent`; returns the item the
  // parameters went under.
  virtual TreeItem AddToTree(TreeSink& tree, TreeItem parent, int count, bool showLinearIndex);
  virtual int GetLinearIndex();
  virtual void SetLinearIndex(int index);
  virtual int GetModifiedState() const;
  virtual void ResetToNoData();
  virtual bool HasExchangeProblem(bool includeDifferences) const;
  virtual bool IsChanged(bool withAttributes) const;
  virtual bool HasNoData() const;
  virtual void ExportDbf(std::vector<ParameterDbfRecord>& records) const;
  // Applies the records found under each parameter's key; counts and lists the parameters without
  // one (at most `listLimit` - 1 names, then a closing line), running on across calls.
  virtual void ImportDbf(const DbfRecordMap& records, int listLimit, int& missingCount,
                         std::string& missingList);

  // --- helpers ---
  Parameter* FindParameterByIndex(std::string_view name, int index) const;
  // The target's values reset, then every source value set into it as a change.
  static void CopyValues(ObjectWithParameters* target, const ObjectWithParameters& source);
  void AddRemainingToTree(TreeSink& tree, TreeItem parent, bool showLinearIndex);
  // Column 1 of the element's item shows the common linear index when it is known.
  void UpdateBranchItem(bool show, TreeItem item, TreeSink& tree) const;
  void ClearChangeFlags();
  void DeleteParameters();

  // Appends a parameter; an owning element takes it over.
  void AddParameter(Parameter* parameter);
  const std::vector<Parameter*>& Parameters() const { return m_Parameters; }
  std::size_t ParameterCount() const { return m_Parameters.size(); }
  bool OwnsParameters() const { return m_bOwnsParameters; }
  // Clearing it makes the element a view on parameters owned elsewhere; the parameters it already
  // holds are not deleted by it afterwards.
  void SetOwnsParameters(bool owns) { m_bOwnsParameters = owns; }
  int FillPosition() const { return m_nFillPosition; }
  void SetFillPosition(int position) { m_nFillPosition = position; }
  int CommonLinearIndex() const { return m_nLinearIndex; }

protected:
  void InsertParameterItem(TreeSink& tree, TreeItem parent, Parameter& parameter,
                           bool showLinearIndex) const;

  std::vector<Parameter*> m_Parameters;
  std::int32_t m_nReserved = 0;
  std::int32_t m_nLinearIndex = -1;  // -1: not yet known
  std::int32_t m_nFillPosition = 0;  // parameters already in the tree; -1: all
  bool m_bOwnsParameters = true;
};

}  // namespace model
