#pragma once
// A tree sink for tests: keeps every inserted item with its texts, flags, colour and state image, so a
// test can look at what the model put into the control.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/tree_sink.h"

namespace model::testing {

struct RecordedItem {
  TreeObject object;
  TreeItem parent = nullptr;
  int image = -1;
  int selectedImage = -1;
  bool editText = false;
  bool editList = false;
  std::map<int, std::string> columns;  // 0 is the label
  Colour colour = kColourBlack;
  int stateImage = 0;
};

class RecordingTreeSink : public TreeSink {
public:
  ~RecordingTreeSink() override = default;

  TreeItem InsertItemFast(const TreeObject& object, std::string_view label, int image, int selectedImage,
                          bool editText, bool editList, TreeItem parent, InsertAt where) override;
  bool SetItemText(TreeItem item, int column, std::string_view text) override;
  bool SetItemTexts(TreeItem item, std::string_view text1, std::string_view text2, std::string_view text3,
                    std::string_view text4, std::string_view text5, Colour colour) override;
  bool SetItemColor(TreeItem item, Colour colour, bool redraw) override;
  bool SetItemStateImage(TreeItem item, int stateImage) override;

  // Deletes every item, as the control's DeleteAllItems does.
  void Clear();

  // Null (for a handle this sink did not give out) or the item.
  const RecordedItem* Find(TreeItem item) const;
  // The children of a parent in their order.
  std::vector<TreeItem> Children(TreeItem parent) const;
  // Makes the next insertion fail, like a control out of memory.
  void RefuseNextInsert() { refuseNext_ = true; }

private:
  RecordedItem* Get(TreeItem item);

  std::vector<std::unique_ptr<RecordedItem>> items_;
  std::map<TreeItem, std::vector<TreeItem>> children_;
  bool refuseNext_ = false;
};

}  // namespace model::testing
