#pragma once
// A block of the function-block scheme: a rectangle with a caption that shows one element (a tree
// branch) and knows how to move, read its parameters, put its branch into a tree and collect itself
// into the list of shown blocks. The fourteen kinds of the device are in model/scheme_kinds.h.
//
// Scheme coordinates are logical units with y growing upwards: a block at (x, y) covers x .. x + width
// and y - height .. y; (x, y) is its upper left corner.
//
// The block and its element refer to each other. Several blocks may show one element (the plain block
// the tree reader makes for a branch with a scheme position, and the device block the branch is bound
// to afterwards); the element refers to the one bound last, and the blocks it displaced stay chained
// behind it, so that whichever goes first, the element or a block, no reference is left dangling.

#include <list>
#include <string>
#include <vector>

#include "model/invisible_element.h"
#include "model/scheme_canvas.h"
#include "model/tree_sink.h"
#include "model/visible_element.h"

namespace model {

class ExchangeContext;
class Parameter;
class SchemeBlock;

using SchemeBlockList = std::list<SchemeBlock*>;

// What a block needs of the tree branch it shows, beyond the element interface. The tree branch class
// implements it; an element that does not is no branch for the block (it cannot be read or inserted).
class SchemeBranch {
public:
  // The element's number, counted from 1 (the branch's second stored integer).
  virtual int ElementNumber() const = 0;
  // The label on the scheme, blanks already in place of "_"; empty when the branch has none.
  virtual std::string SchemeLabel() const = 0;
  // The branch's tree insertion with no branch to open; returns its item or null.
  virtual TreeItem AddBranchToTree(TreeSink& tree, TreeItem parent, int mode, bool showLinearIndex) = 0;
  // Whether a link of the branch cannot be worked out for lack of values.
  virtual bool HasMissingLinkedData() const = 0;
  // Appends the parameters that decide the branch's links, each once.
  virtual void CollectLinkedParameters(std::vector<Parameter*>& list) const = 0;

protected:
  ~SchemeBranch() = default;
};

// The tree branch behind an element, or null when the element is none or not a branch.
SchemeBranch* AsSchemeBranch(VisibleElement* element);

// A tree control that can expand an item; the block expands the top-level item it inserted when the
// control it is given offers this as well.
class TreeExpander {
public:
  virtual void ExpandItem(TreeItem item) = 0;

protected:
  ~TreeExpander() = default;
};

// Runs the read of one element's parameters as the user sees it (the exchange dialog). True when the
// read ran.
class ElementReadLauncher {
public:
  virtual bool ReadFromDevice(VisibleElement& element) = 0;

protected:
  ~ElementReadLauncher() = default;
};

// Reads at once through the per-parameter exchange interface, on the calling thread, without a dialog.
class ReadThroughExchange final : public ElementReadLauncher {
public:
  explicit ReadThroughExchange(ExchangeContext& device) : device_(device) {}
  bool ReadFromDevice(VisibleElement& element) override;

private:
  ExchangeContext& device_;
};

// Amounts added to the edges of the block's rectangle before its caption is laid out in it.
struct CaptionInsets {
  int lower = 1;
  int upper = -6;
  int right = -1;
  int left = 1;
  bool operator==(const CaptionInsets&) const = default;
};

// The offsets a move actually applied.
struct SchemeOffset {
  int dx = 0;
  int dy = 0;
  bool operator==(const SchemeOffset&) const = default;
};

// One entry of the scheme's context menu; command 0 is a separator.
struct SchemeMenuItem {
  int command = 0;
  std::string text;
  bool operator==(const SchemeMenuItem&) const = default;
};

// Bit 0 of the drawing flags: the block (or link) is the selected one.
inline constexpr int kDrawSelected = 0x01;

class SchemeBlock : public SchemeBlockLink {
public:
  // Smallest x and largest y a movable block can be moved to.
  static constexpr int kMinMoveX = 150;
  static constexpr int kMaxMoveY = -100;
  // Radius of the connection point drawn at a selected block's upper left corner.
  static constexpr int kConnectionPointRadius = 18;
  // Where the no-data image sits: right of the left edge and above the top edge.
  static constexpr int kImageOffsetX = 6;
  static constexpr int kImageOffsetY = 4;

  SchemeBlock() = default;
  explicit SchemeBlock(SchemeBlock* parent) : m_pParent(parent) {}
  virtual ~SchemeBlock();
  SchemeBlock(const SchemeBlock&) = delete;
  SchemeBlock& operator=(const SchemeBlock&) = delete;

  // --- virtual operations, in their order ---
  // Left x, top y, right x + width, bottom y - height.
  virtual ElementRect GetRect() const;
  // The element's scheme label when it has one, else its display name; empty without an element.
  virtual std::string GetCaption() const;
  // The frame and body in the pen of the element's state (selected, mismatch, changed, else the
  // canvas's pen), and the no-data image when the element has no data.
  virtual void Draw(SchemeCanvas& canvas, int flags);
  // A rectangle.
  virtual void DrawBody(SchemeCanvas& canvas, const ElementRect& rect);
  // The caption, with the linear index when the trees show them, centred in the inset rectangle.
  virtual void DrawCaption(SchemeCanvas& canvas, int flags);
  // Draws the block as if it stood at (x, y).
  virtual void DrawAt(int x, int y, SchemeCanvas& canvas, int flags);
  virtual void DrawOffset(int dx, int dy, SchemeCanvas& canvas, int flags);
  // When visible: Draw, then DrawCaption.
  virtual void DrawIfVisible(SchemeCanvas& canvas, int flags);
  virtual SchemeOffset MoveBy(int dx, int dy);
  // Without a branch: "Ветвь не определена (?)" and false.
  virtual bool ReadFromDevice(ElementReadLauncher& launcher);
  virtual TreeItem AddToTree(TreeSink& tree, bool showLinearIndex, TreeItem parent);
  // Asks the user to confirm when both have elements and the link is allowed; changes nothing.
  virtual bool Connect(SchemeBlock* other, bool& changed);
  virtual bool IsConnectedTo(SchemeBlock* other);
  virtual bool CanConnectTo(SchemeBlock* other);
  virtual void AppendMenuItems(std::vector<SchemeMenuItem>& menu) const;
  // When visible, a circle around the block's upper left corner in the canvas's pen.
  virtual void DrawConnectionPoint(SchemeCanvas& canvas, int flags);
  // Puts the block at the head of the list.
  virtual void CollectInto(SchemeBlockList& list);
  virtual bool HasMissingLinkedData() const;
  virtual void CollectLinkedParameters(std::vector<Parameter*>& list) const;

  // --- the element ---
  VisibleElement* Element() const { return m_pElement; }
  SchemeBranch* Branch() const;
  // Shows `element` from now on (null: none) and becomes the block the element refers to. The element
  // shown before is left as if this block had gone.
  void SetElement(VisibleElement* element);

  // SchemeBlockLink
  std::string BlockCaption() const override { return GetCaption(); }
  void ElementDestroyed() override;

  SchemeBlock* Parent() const { return m_pParent; }

  // --- geometry ---
  int X() const { return m_x; }
  int Y() const { return m_y; }
  int Width() const { return m_nWidth; }
  int Height() const { return m_nHeight; }
  void SetPosition(int x, int y) {
    m_x = x;
    m_y = y;
  }
  void SetSize(int width, int height) {
    m_nWidth = width;
    m_nHeight = height;
  }
  const CaptionInsets& Insets() const { return m_Insets; }
  bool IsVisible() const { return m_bVisible; }
  void SetVisible(bool visible) { m_bVisible = visible; }
  bool IsMovable() const { return m_bMovable; }
  void SetMovable(bool movable) { m_bMovable = movable; }

  // The element's scheme label when it has one, else its display name (what the kinds' captions
  // build on); empty without an element.
  std::string BaseCaption() const { return SchemeBlock::GetCaption(); }
  // The element's linear index as the element knows it, without asking the user anything.
  int ElementLinearIndex() const;

protected:
  // After the base move: x kept within [low, high], the applied dx corrected alike. A block that is not
  // movable stays where it is.
  SchemeOffset KeepInColumn(SchemeOffset applied, int low, int high);
  void SetInsets(const CaptionInsets& insets) { m_Insets = insets; }

  // The state the frame's colour tells.
  enum class FrameState { Plain, Changed, Mismatch };
  FrameState ElementFrameState() const;
  // The pen Draw uses for the state: the 10-unit highlight pen when selected, else 2 units red or
  // green, else the canvas's own.
  SchemePen FramePen(SchemeCanvas& canvas, int flags) const;
  // The rectangle with its top above its bottom.
  ElementRect OrderedRect() const;
  // The no-data image (or the one of missing linked data) at the block's upper left corner.
  void DrawNoDataImage(SchemeCanvas& canvas, const ElementRect& rect) const;
  // The text with the index suffix, laid out in the rectangle moved by the caption insets.
  void DrawCaptionText(SchemeCanvas& canvas, const std::string& caption) const;

private:
  void Detach();

  VisibleElement* m_pElement = nullptr;
  SchemeBlock* m_pParent = nullptr;
  // The block that showed the element before this one was bound to it, and the one bound after it.
  SchemeBlock* m_pDisplaced = nullptr;
  SchemeBlock* m_pDisplacedBy = nullptr;
  CaptionInsets m_Insets;
  int m_x = 0;
  int m_y = 0;
  int m_nHeight = 100;
  int m_nWidth = 500;
  bool m_bVisible = true;
  bool m_bMovable = true;
};

}  // namespace model
