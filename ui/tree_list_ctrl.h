#pragma once
// The tree control with columns on which the parameter trees are shown. Every item carries a
// TreeListItem with its column texts, colour and flags and the model object it shows; the control
// paints the rows itself (colours, grey rows, bold headings, check boxes, grid lines), sorts children
// in natural order, edits a cell in place with the editors of tree_list_editors.h, and is the
// TreeSink through which the configuration model fills it.

#include <QHeaderView>
#include <QPointer>
#include <QTreeWidget>

#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "model/tree_sink.h"
#include "ui/tree_list_editors.h"

class QFontMetrics;

namespace model {
class ObjectWithParameters;
class Parameter;
class Connector;
}  // namespace model

namespace ui {

// The row background and the grid colours of the control, as Windows colour values.
inline constexpr model::Colour kColourWhite = 0xFFFFFF;
inline constexpr model::Colour kGridColourDefault = 0xE4E4E4;

// A Windows colour value 0x00BBGGRR as a QColor.
QColor ToQColor(model::Colour colour);

// Column alignment as the header reports it.
inline constexpr int kAlignLeft = 0;
inline constexpr int kAlignRight = 1;
inline constexpr int kAlignCentre = 2;

// The data of one item.
struct TreeListItem {
  model::TreeObject m_pObject;        // not owned
  std::vector<std::string> m_Columns; // index 0 is the label of the tree column
  bool m_bBold = false;
  bool m_bGreyed = false;
  model::Colour m_crText = model::kColourBlack;
  bool m_bEditText = false;
  bool m_bEditList = false;
  int m_nImage = 0;
  int m_nSelectedImage = 0;
  int m_nStateImage = 0;  // 0 none, 1 an empty check box, 3 a ticked one

  // Setting one edit flag clears the other; the list flag wins when both are given.
  void SetEditFlags(bool text, bool list) {
    m_bEditList = list;
    m_bEditText = text && !list;
  }
  const std::string& Column(int column) const;
  void SetColumn(int column, std::string_view text);

  model::Parameter* GetParameter() const;
  model::ObjectWithParameters* GetElement() const;
  model::Connector* GetConnector() const;
};

// The text drawn in a cell `width` pixels wide: while it is wider than width - 8 its last character
// goes; when anything went, one more goes and "..." is appended.
QString FitCellText(const QString& text, const QFontMetrics& metrics, int width);

// The control's column header: a caption that does not fit its section ends in an ellipsis (the
// style of Qt 6.4 cuts it off at the edge, so that a narrow column looked like another word).
class CTreeListHeader : public QHeaderView {
public:
  explicit CTreeListHeader(QWidget* parent = nullptr);
  // The caption as the section shows it.
  QString SectionCaption(int logicalIndex) const;

protected:
  void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;

private:
  QString Elided(const QStyleOptionHeader& option, int logicalIndex) const;
};

class CTreeListCtrl : public QTreeWidget, public model::TreeSink {
  Q_OBJECT
public:
  explicit CTreeListCtrl(QWidget* parent = nullptr);
  ~CTreeListCtrl() override;

  // --- columns ---
  // Appends a header column; returns its index.
  int InsertColumn(const QString& caption, int width, int alignment);
  int GetColumnWidth(int column) const;
  int GetColumnAlign(int column) const;
  void RecalcColumnsWidth();
  int ColumnCount() const { return m_nColumns; }
  int ColumnsWidth() const { return m_nColumnsWidth; }
  // The header's sort image of a column: 0 ascending, 1 descending, -1 none.
  void SetSortImage(int column, int image);
  int GetSortImage(int column) const;

  // --- the model's way in ---
  model::TreeItem InsertItemFast(const model::TreeObject& object, std::string_view text, int image,
                                 int selectedImage, bool editText, bool editList, model::TreeItem parent,
                                 model::InsertAt where) override;
  bool SetItemText(model::TreeItem item, int column, std::string_view text) override;
  bool SetItemTexts(model::TreeItem item, std::string_view text1, std::string_view text2, std::string_view text3,
                    std::string_view text4, std::string_view text5, model::Colour colour) override;
  bool SetItemColor(model::TreeItem item, model::Colour colour, bool redraw) override;
  bool SetItemStateImage(model::TreeItem item, int stateImage) override;

  // --- other operations ---
  // An item that shows no object (the fixed rows of the tree view).
  model::TreeItem InsertItem(std::string_view text, int image, int selectedImage, bool editText, bool editList,
                             model::TreeItem parent, model::InsertAt where);
  // Commits open editors, then deletes every item and makes the model forget them.
  bool DeleteAllItems();
  bool SetItemGreyed(model::TreeItem item, bool greyed, bool redraw, bool recurse);
  // The heading flag: the row is painted bold.
  bool SetItemBold(model::TreeItem item, bool bold);
  std::string GetItemColumnText(model::TreeItem item, int column) const;
  model::Colour GetItemColor(model::TreeItem item) const;
  int GetItemStateImage(model::TreeItem item) const;
  // The item's data, or null for a handle that is no item of this control (any more).
  TreeListItem* GetItemData(model::TreeItem item) const;
  // Sorts the children of `parent` (null: the top level) in natural order by a column's texts.
  bool SortChildren(model::TreeItem parent, int column, bool ascending);
  static int CompareNatural(const TreeListItem* item1, const TreeListItem* item2, int column, bool ascending);
  // Depth first from the children of `start` (the top level when null): each child's subtree before
  // the child itself.
  model::TreeItem FindItemForObject(const model::TreeObject& object, model::TreeItem start) const;
  // The first child, or (after expanding the item) the last one; null when there is none.
  model::TreeItem GetFirstOrLastChild(model::TreeItem item, bool first);

  // Opens the editor of the column under x (viewport coordinates) for the current item.
  virtual void EditItem(int x, int y);
  // Closes open editors without storing anything.
  virtual void EndEdit();
  // Makes open editors report their text (as when the user leaves them).
  void CommitEditors();
  // The same for an editor whose text the user changed; one left as it opened stays open, and
  // changes nothing whenever it ends.
  void CommitEditedEditors();

  model::TreeItem CurrentItem() const { return m_hCurItem; }
  void SetCurrentItem(model::TreeItem item);
  CTreeListEdit* TextEditor() const { return m_pEdit; }
  CTreeListComboBox* ListChooser() const { return m_pCombo; }
  int InsertedCount() const { return m_nItems; }

  // Item handles: the handle of a QTreeWidgetItem, and the item of a handle that is still an item here.
  static model::TreeItem Handle(QTreeWidgetItem* item) { return item; }
  QTreeWidgetItem* ItemFromHandle(model::TreeItem item) const;

  // Where the check box of an item is drawn and hit, in viewport coordinates (empty without one).
  QRect StateIconRect(model::TreeItem item) const;
  // Where the label of the tree column begins, after the check box and the image.
  static int LabelLeft(const QRect& cell, int stateImage);

  void SetPortLister(PortLister lister) { m_PortLister = std::move(lister); }
  using HelpProvider = std::function<std::pair<QString, QString>(const model::Parameter&)>;
  // The title and text of a parameter's help, shown while its value is edited.
  void SetHelpProvider(HelpProvider provider) { m_HelpProvider = std::move(provider); }

  bool m_bGridLines = false;
  model::Colour m_crGrid = kGridColourDefault;
  model::Colour m_crBack = kColourWhite;

signals:
  // An editor ended its edit; sent before the control stores the text.
  void editEndNotified(const ui::EditEndNotification& notification);
  // A click on an item's check box.
  void stateIconClicked(model::TreeItem item);

protected:
  // Routes an editor's report to OnEditEnd or OnListEnd.
  virtual void OnEndNotify(const EditEndNotification& notification);
  // Close the editor and store its text unless it was cancelled; false when no such editor was open.
  bool OnEditEnd(const EditEndNotification& notification);
  bool OnListEnd(const EditEndNotification& notification);
  // A click on a check box, delivered after the click has been handled.
  virtual void OnStateIconToggle(model::TreeItem item);

  // The column under x and its cell, or -1.
  int ColumnAt(int x) const;

  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

  model::TreeItem m_hCurItem = nullptr;

private:
  friend class TreeListWidgetItem;
  friend class TreeListDelegate;

  model::TreeItem Insert(const model::TreeObject& object, std::string_view text, int image, int selectedImage,
                         bool editText, bool editList, model::TreeItem parent, model::InsertAt where,
                         const char* failureCaption);
  void Changed(model::TreeItem item);
  CTreeListEdit* OpenTextEditor(QTreeWidgetItem* item, int column, const QRect& rect);
  CTreeListComboBox* OpenListChooser(QTreeWidgetItem* item, int column, const QRect& rect);
  template <typename Editor>
  void CloseEditor(QPointer<Editor>& editor);

  int m_nColumns = 0;
  int m_nColumnsWidth = 0;
  int m_nItems = 0;
  std::vector<int> m_Align;
  std::map<int, int> m_SortImage;
  QPointer<CTreeListEdit> m_pEdit;
  QPointer<CTreeListComboBox> m_pCombo;
  std::unordered_set<const QTreeWidgetItem*> m_LiveItems;
  int m_nSortColumn = 0;  // during SortChildren
  PortLister m_PortLister;
  HelpProvider m_HelpProvider;
};

}  // namespace ui
