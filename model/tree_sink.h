#pragma once
// What the model needs of a tree control with columns to show itself: insert an item that refers to a
// model object, set column texts and colours, set the check-box state image. The Qt tree control
// implements it; tests record the calls.
//
// A model object that remembers the items it was shown in derives from TreeItemHolder. It keeps one
// item per control, so an object shown in two controls (the tree view and the block properties dialog)
// keeps both, and the control forgets every remembered item when it is cleared or destroyed, so no
// remembered item can outlive its control's items. User-interface thread only.

#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace model {

class Parameter;
class ObjectWithParameters;
class Connector;

// Windows colour values 0x00BBGGRR, as the views and the stored colours use them.
using Colour = std::uint32_t;
inline constexpr Colour kColourBlack = 0x000000;
inline constexpr Colour kColourRed = 0x0000FF;
inline constexpr Colour kColourGreen = 0x00C800;
inline constexpr Colour kColourBlue = 0xFF4040;

// Check-box state images of operative parameters.
inline constexpr int kStateImageOff = 1;
inline constexpr int kStateImageOn = 3;

// An opaque item handle of the control; null is "none" and, as a parent, the root.
using TreeItem = void*;

// The model object an item shows (not owned).
using TreeObject = std::variant<std::monostate, Parameter*, ObjectWithParameters*, Connector*>;

enum class InsertAt { First, Last };

class TreeSink;

class TreeItemHolder {
public:
  TreeItemHolder() = default;
  TreeItemHolder(const TreeItemHolder&) = delete;
  TreeItemHolder& operator=(const TreeItemHolder&) = delete;

  // The item this object was last inserted as in that control, or null.
  TreeItem ItemIn(const TreeSink* sink) const;
  bool HasTreeItem() const { return !items_.empty(); }

protected:
  ~TreeItemHolder();
  void RememberItem(TreeSink& sink, TreeItem item);

private:
  friend class TreeSink;
  void ForgetSink(const TreeSink* sink);

  std::vector<std::pair<TreeSink*, TreeItem>> items_;
};

class TreeSink {
public:
  TreeSink() = default;
  TreeSink(const TreeSink&) = delete;
  TreeSink& operator=(const TreeSink&) = delete;

  // Inserts an item under `parent` (null: top level) showing `object`, with its label (column 0),
  // image and selected image and its editing kind (the list flag wins when both are given). Null when
  // the control refuses.
  virtual TreeItem InsertItemFast(const TreeObject& object, std::string_view label, int image, int selectedImage,
                                  bool editText, bool editList, TreeItem parent, InsertAt where) = 0;
  virtual bool SetItemText(TreeItem item, int column, std::string_view text) = 0;
  // Columns 1 to 5 and the text colour at once.
  virtual bool SetItemTexts(TreeItem item, std::string_view text1, std::string_view text2, std::string_view text3,
                            std::string_view text4, std::string_view text5, Colour colour) = 0;
  virtual bool SetItemColor(TreeItem item, Colour colour, bool redraw) = 0;
  virtual bool SetItemStateImage(TreeItem item, int stateImage) = 0;
  // Whether a parameter of the branch or of one of its sub-branches failed its last exchange; the
  // branch's item is then shown red. A control that does not tell says no.
  virtual bool BranchItemHasError(const ObjectWithParameters& /*branch*/) const { return false; }

  // Called by the control when it deletes all its items; also done on destruction.
  void ForgetAllItems();

protected:
  virtual ~TreeSink();

private:
  friend class TreeItemHolder;
  std::unordered_set<TreeItemHolder*> holders_;
};

inline TreeItem TreeItemHolder::ItemIn(const TreeSink* sink) const {
  for (const auto& [s, item] : items_) {
    if (s == sink) return item;
  }
  return nullptr;
}

inline void TreeItemHolder::RememberItem(TreeSink& sink, TreeItem item) {
  for (auto& entry : items_) {
    if (entry.first == &sink) {
      entry.second = item;
      return;
    }
  }
  items_.emplace_back(&sink, item);
  sink.holders_.insert(this);
}

inline void TreeItemHolder::ForgetSink(const TreeSink* sink) {
  std::erase_if(items_, [sink](const auto& entry) { return entry.first == sink; });
}

inline TreeItemHolder::~TreeItemHolder() {
  for (auto& entry : items_) entry.first->holders_.erase(this);
}

inline void TreeSink::ForgetAllItems() {
  for (TreeItemHolder* holder : holders_) holder->ForgetSink(this);
  holders_.clear();
}

inline TreeSink::~TreeSink() { ForgetAllItems(); }

}  // namespace model
