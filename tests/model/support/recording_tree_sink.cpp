/*
 * Keeps a tree in memory in place of a control. Insertion creates a record, hands out its address
 * as the item handle and files that handle under its parent; the setters look the record up by
 * handle and change it. Records and sibling order are held in two separate containers, which
 * insertion and clearing must keep in step.
 */
#include "model/support/recording_tree_sink.h"

#include <algorithm>

namespace model::testing {

TreeItem RecordingTreeSink::InsertItemFast(const TreeObject& object, std::string_view label, int image,
                                           int selectedImage, bool editText, bool editList, TreeItem parent,
                                           InsertAt where) {
  // The refusal works once: the flag is reset and nothing is recorded, so the following insertion
  // succeeds.
  if (refuseNext_) {
    refuseNext_ = false;
    return nullptr;
  }
  // Allocated separately so that its address, which serves as the handle, does not change when the
  // vector of records grows.
  auto item = std::make_unique<RecordedItem>();
  item->object = object;
  item->parent = parent;
  item->image = image;
  item->selectedImage = selectedImage;
  item->editList = editList;
  // List editing wins: when both flags are passed as true, only editList is recorded as true.
  item->editText = editText && !editList;
  item->columns[0] = std::string(label);
  TreeItem handle = item.get();
  items_.push_back(std::move(item));
  // The parent handle is not checked; its list is created on first use.
  auto& siblings = children_[parent];
  if (where == InsertAt::First) siblings.insert(siblings.begin(), handle);
  else siblings.push_back(handle);
  return handle;
}

RecordedItem* RecordingTreeSink::Get(TreeItem item) {
  // Handles are only compared, not dereferenced, so an unknown one simply gives null.
  for (auto& recorded : items_) {
    if (recorded.get() == item) return recorded.get();
  }
  return nullptr;
}

const RecordedItem* RecordingTreeSink::Find(TreeItem item) const {
  // Get changes nothing itself, so casting const away here is only to share the search.
  return const_cast<RecordingTreeSink*>(this)->Get(item);
}

bool RecordingTreeSink::SetItemText(TreeItem item, int column, std::string_view text) {
  RecordedItem* recorded = Get(item);
  if (!recorded) return false;
  recorded->columns[column] = std::string(text);
  return true;
}

bool RecordingTreeSink::SetItemTexts(TreeItem item, std::string_view text1, std::string_view text2,
                                     std::string_view text3, std::string_view text4, std::string_view text5,
                                     Colour colour) {
  RecordedItem* recorded = Get(item);
  if (!recorded) return false;
  // Fills columns 1 to 5; the label in column 0 stays as it was.
  recorded->columns[1] = std::string(text1);
  recorded->columns[2] = std::string(text2);
  recorded->columns[3] = std::string(text3);
  recorded->columns[4] = std::string(text4);
  recorded->columns[5] = std::string(text5);
  recorded->colour = colour;
  return true;
}

bool RecordingTreeSink::SetItemColor(TreeItem item, Colour colour, bool) {
  RecordedItem* recorded = Get(item);
  if (!recorded) return false;
  recorded->colour = colour;
  return true;
}

bool RecordingTreeSink::SetItemStateImage(TreeItem item, int stateImage) {
  RecordedItem* recorded = Get(item);
  if (!recorded) return false;
  recorded->stateImage = stateImage;
  return true;
}

// ForgetAllItems runs while the records still exist. Afterwards handles given out earlier point to
// destroyed records.
void RecordingTreeSink::Clear() {
  ForgetAllItems();
  items_.clear();
  children_.clear();
}

std::vector<TreeItem> RecordingTreeSink::Children(TreeItem parent) const {
  const auto it = children_.find(parent);
  return it == children_.end() ? std::vector<TreeItem>{} : it->second;
}

}  // namespace model::testing
