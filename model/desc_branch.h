#pragma once
// A branch of a parameter tree, built from the records of a tree archive. A branch refers to
// parameters of the device's table and never owns them; it owns its sub-branches and its connectors.
// Every operation on a branch does its own parameters first and then the sub-branches in their order,
// so a tree is walked depth first, a branch before its sub-branches, siblings in record order.
//
// Threads: built, inserted into trees and searched on the user-interface thread; read, written and
// compared on the transmit thread while the user-interface thread waits in the exchange dialog. The
// trees change only while the structure is rebuilt, when no worker runs.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "model/connector.h"
#include "model/parameter_info.h"
#include "model/scheme_block.h"
#include "model/tree_sink.h"
#include "model/visible_element.h"

namespace model {

class BranchExchange;
class TreeBuildTarget;
class TreeRecordStream;
struct TreeBranchRecord;
struct TreeParameterReference;

// Element kind codes of a branch record that bind the branch to the device.
inline constexpr int kElementKindNetwork = 100;
inline constexpr int kElementKindInitTree = 300;

// Nesting deeper than this is no tree the program writes: the reader skips such a branch whole.
inline constexpr int kMaxTreeDepth = 64;

// Modes of AddBranchToTree.
inline constexpr int kInsertFresh = -3;   // the main tree: lazily, a parameter under each leaf
inline constexpr int kInsertScheme = -2;  // a scheme block's element: everything
inline constexpr int kInsertAll = -1;     // the operative tree: everything

// The image of a connector's tree item.
inline constexpr int kConnectorImage = 46;

struct SchemeRectangle {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const SchemeRectangle&) const = default;
};

// GetPollState
inline constexpr int kPollActive = 1;
inline constexpr int kPollTimersOnly = 0;
inline constexpr int kPollNone = -1;

class DescBranch : public VisibleElement, public SchemeBranch {
public:
  static constexpr RuntimeClass kRuntimeClass{"DescBranch", "InvisibleElement"};

  DescBranch();
  // The name and, in order, the first stored integer, the element's number and the two image indices.
  DescBranch(std::string_view name, std::int32_t first, std::int32_t number, std::int32_t image,
             std::int32_t selectedImage);
  // Deletes the sub-branches and the connectors; the parameters belong to the device.
  ~DescBranch() override;

  // --- element interface replacements ---
  const RuntimeClass& GetRuntimeClass() const override { return kRuntimeClass; }
  // The display name, the parameter count, each parameter, the two stored integers, then each
  // sub-branch. Loading reads into the branches and parameters the tree already has: it never
  // creates or removes any (the tree must have been built from the same tree archive).
  void Store(platform::ArchiveWriter& archive) const override;
  void Load(platform::ArchiveReader& archive) override;
  // The parameters come from the records.
  void CreateParameters() override {}
  // Each of these tests the cancel request first, on every branch of the walk.
  ExchangeCounts CompareAll(ExchangeContext& device) override;
  ExchangeCounts ReadAll(ExchangeContext& device) override;
  // A network-node branch written during a write-all operation switches its node off while its
  // settings are written (see branch_operations.h); any other branch is written plainly.
  ExchangeCounts WriteAll(ExchangeContext& device, int mode) override;
  void ResetToNoData() override;
  void ExportDbf(std::vector<ParameterDbfRecord>& records) const override;
  void ImportDbf(const DbfRecordMap& records, int listLimit, int& missingCount,
                 std::string& missingList) override;
  int GetImageIndex() const override { return m_nImage; }
  int GetSelectedImageIndex() const override { return m_nSelectedImage; }

  // --- added operations, in their order ---
  // Reads the records from `position` on and leaves `position` behind the last record consumed. A
  // record that is no branch record consumes that one record and leaves the branch empty. The records
  // are trusted for nothing: the branch ends at the end of the data, references outside the table,
  // slots outside their row and blocks the device does not have are left out, and nesting deeper than
  // kMaxTreeDepth is skipped.
  virtual void BuildFromTree(TreeBuildTarget& device, std::size_t& position,
                             std::span<const std::uint8_t> records);
  // Inserts the branch under `parent` and returns its item; `open` is the branch to fill completely.
  virtual TreeItem AddBranchToTree(TreeSink& tree, TreeItem parent, int mode, const DescBranch* open,
                                   bool showLinearIndex);
  // Whether one of the connectors, evaluated for this branch, names the other element.
  virtual bool IsLinkedTo(const InvisibleElement* other) const;
  // The other branch's IsLinkedTo with this one; false when there is none or it is no branch.
  virtual bool IsLinkedFrom(const InvisibleElement* other) const;

  // --- SchemeBranch ---
  int ElementNumber() const override { return m_nNumber; }
  std::string SchemeLabel() const override { return m_strLabel; }
  TreeItem AddBranchToTree(TreeSink& tree, TreeItem parent, int mode, bool showLinearIndex) override {
    return AddBranchToTree(tree, parent, mode, nullptr, showLinearIndex);
  }
  // True when a parameter deciding a link of the branch, of a sub-branch or of its block shows no data.
  bool HasMissingLinkedData() const override;
  // The parameters named by the connectors, those flagged as scheme links, those of the sub-branches
  // and those of the branch's block; each once.
  void CollectLinkedParameters(std::vector<Parameter*>& list) const override;

  // --- connectors ---
  // Over the branch and its sub-branches: lowest - 1 no data, lowest - 2 contradiction, else the
  // agreed value. Wide, so that no value of a record can overflow it.
  std::int64_t EvaluateConnectorValue(std::string_view parameterName, std::int32_t lowest,
                                      std::int32_t highest) const;
  // Adds the connector items under the branch's item, once in the branch's life.
  void ApplyConnectorTexts(TreeSink& tree, TreeItem branchItem);
  bool ConnectorTextsApplied() const { return m_bConnectorTextsApplied; }

  // --- walks and searches ---
  // How many parameters an operation with this mode visits: > 0 all, 0 those with a change flag,
  // < 0 those with a default text.
  int CountParameters(int mode) const;
  // Every value becomes "Нет данных"; nothing else changes.
  void ClearValues();
  // A branch with no sub-branches, no connectors and exactly one parameter stands for that parameter.
  TreeObject GetSingleParameterOrSelf();
  DescBranch* FindBranchOf(const Parameter* parameter);
  // Names compared without case; a negative index matches any.
  Parameter* FindParameterRecursive(std::string_view name, int index, DescBranch** branch = nullptr);
  // Appends the parameters the text names (a name anywhere in it, or "name:index " for a name that
  // occurs with a colon); returns how many were appended. A parameter may be appended twice.
  int FindParametersByText(std::vector<Parameter*>& list, std::string_view text);
  // One row per parameter name over the subtree; `groupPath` is the path of this branch.
  void CollectParameterInfo(std::string groupPath, std::vector<ParameterInfo>& rows) const;
  // Gives each parameter of the subtree its poll timer and moves its index into the address field;
  // a parameter referenced more than once is set up once.
  void CreateParameterTimers();
  // kPollActive, kPollTimersOnly or kPollNone over the subtree.
  int GetPollState() const;
  // Appends every parameter that owns a poll timer, in walk order; returns how many.
  int CollectPolledParameters(std::vector<Parameter*>& list) const;
  // Appends every parameter with a failure status not in the list yet; returns how many.
  int CollectErrorParameters(std::vector<Parameter*>& list) const;

  // --- members ---
  std::int32_t FirstStoredInteger() const { return m_nFirst; }
  const SchemeRectangle& SchemeRect() const { return m_Rect; }
  const std::vector<std::unique_ptr<DescBranch>>& SubBranches() const { return m_SubBranches; }
  const std::vector<std::unique_ptr<Connector>>& Connectors() const { return m_Connectors; }
  void AddSubBranch(std::unique_ptr<DescBranch> branch) { m_SubBranches.push_back(std::move(branch)); }
  void AddConnector(std::unique_ptr<Connector> connector) { m_Connectors.push_back(std::move(connector)); }

private:
  void BuildFromTree(TreeBuildTarget& device, std::size_t& position, const TreeRecordStream& records,
                     int depth);
  void TakeBranchRecord(const TreeBranchRecord& record);
  void AddReference(TreeBuildTarget& device, const TreeParameterReference& reference);
  void TakeSchemePlace(TreeBuildTarget& device, const TreeBranchRecord& record);
  void Bind(TreeBuildTarget& device, int elementKind);
  ExchangeCounts WriteNetworkNode(BranchExchange& device, int mode, Parameter& node);
  void CreateParameterTimers(std::unordered_set<const Parameter*>& done);

  std::int32_t m_nFirst = 0;
  std::int32_t m_nNumber = 0;
  std::int32_t m_nImage = 0;
  std::int32_t m_nSelectedImage = 0;
  SchemeRectangle m_Rect;
  std::string m_strLabel;  // blanks in place of "_"
  std::vector<std::unique_ptr<DescBranch>> m_SubBranches;
  std::vector<std::unique_ptr<Connector>> m_Connectors;
  bool m_bConnectorTextsApplied = false;
};

// Gives the registered class "DescBranch" its factory, so that a stored branch can be made by name.
void RegisterDescBranchClass();

}  // namespace model
