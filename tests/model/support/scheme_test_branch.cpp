/*
 * Provides the tree and parameter side of a scripted branch. Tree insertions are logged before
 * being passed to the sink, and linked parameters are merged into the caller's list.
 */
#include "model/support/scheme_test_branch.h"

#include <algorithm>

#include "model/parameter.h"

namespace model::testing {

Parameter& SchemeTestBranch::AddValue(std::string_view name, std::string_view value) {
  auto* parameter = new Parameter(name);
  parameter->SetValue(value);
  AddParameter(parameter);
  return *parameter;
}

TreeItem SchemeTestBranch::AddBranchToTree(TreeSink& tree, TreeItem parent, int mode, bool showLinearIndex) {
  // Logged first, so an insertion the sink refuses is counted too.
  insertions.push_back({parent, mode, showLinearIndex});
  return tree.InsertItemFast(TreeObject{static_cast<ObjectWithParameters*>(this)}, GetName(), 0, 0, false, false,
                             parent, InsertAt::Last);
}

void SchemeTestBranch::CollectLinkedParameters(std::vector<Parameter*>& list) const {
  for (Parameter* parameter : linkedParameters) {
    // Skips duplicates, including those already in the caller's list: [a] merged with a, b becomes
    // [a, b].
    if (std::find(list.begin(), list.end(), parameter) == list.end()) list.push_back(parameter);
  }
}

}  // namespace model::testing
