#pragma once
// Stand-ins for scheme block tests: a tree branch with a scripted number, label and linked data that
// records its tree insertions; a tree sink that can expand items; a read launcher that records what
// it was asked to read.

#include <string>
#include <vector>

#include "model/scheme_block.h"
#include "model/support/recording_tree_sink.h"

namespace model::testing {

class SchemeTestBranch : public VisibleElement, public SchemeBranch {
public:
  struct Insertion {
    TreeItem parent;
    int mode;
    bool showLinearIndex;
  };

  explicit SchemeTestBranch(std::string_view name, int number = 1, std::string label = {})
      : VisibleElement(name), number_(number), label_(std::move(label)) {}

  // A parameter owned by the branch, with its value.
  Parameter& AddValue(std::string_view name, std::string_view value);

  int ElementNumber() const override { return number_; }
  std::string SchemeLabel() const override { return label_; }
  // Inserts the branch's own item (labelled with its name) under the parent.
  TreeItem AddBranchToTree(TreeSink& tree, TreeItem parent, int mode, bool showLinearIndex) override;
  bool HasMissingLinkedData() const override { return missingLinkedData; }
  void CollectLinkedParameters(std::vector<Parameter*>& list) const override;

  bool missingLinkedData = false;
  std::vector<Parameter*> linkedParameters;
  std::vector<Insertion> insertions;

private:
  int number_;
  std::string label_;
};

class ExpandingTreeSink : public RecordingTreeSink, public TreeExpander {
public:
  void ExpandItem(TreeItem item) override { expanded.push_back(item); }
  std::vector<TreeItem> expanded;
};

class RecordingReadLauncher : public ElementReadLauncher {
public:
  bool ReadFromDevice(VisibleElement& element) override {
    read.push_back(&element);
    return result;
  }
  bool result = true;
  std::vector<VisibleElement*> read;
};

}  // namespace model::testing
