#pragma once
// The tree-list control as the program uses it for parameter trees: it checks a value edited in
// place (the value's type and range, the network-settings rules), stores it in the Parameter and
// writes it to the device at once, edits a polled parameter's poll period and the edit attribute,
// switches polling and protocol recording with the check boxes, fills a branch's rows when it is
// expanded (reading the values still missing) and jumps from a connector row to its branch.

#include <functional>
#include <string>
#include <vector>

#include "ui/tree_list_ctrl.h"

class QMenu;

namespace model {
class ObjectWithParameters;
class Parameter;
}  // namespace model

namespace ui {

// What the control needs of the document whose trees it shows; the tree view and the block
// properties dialog provide it.
class ParamTreeDocument {
public:
  virtual ~ParamTreeDocument() = default;
  virtual void SetModifiedFlag() = 0;
  // The parameter that names the day file of the measurement protocol, or null.
  virtual model::Parameter* ProtocolFileParam() const = 0;
  virtual void SetProtocolRecording(bool on) = 0;
  // The parameter whose description the help shows.
  virtual void SetDescribedParameter(model::Parameter* parameter) = 0;
  virtual bool StructureWizardDone() const = 0;
  // The three answers to the question whether to reset the configuration after a change of the
  // program's port settings: a new configuration, or the port opened again with the new settings.
  virtual void NewDocument() = 0;
  virtual void ReopenPort() = 0;
  virtual void UpdateAllViews() = 0;
  // Reads one parameter from the device now (the result of the link's ReadParameter).
  virtual int ReadParameter(model::Parameter& parameter) = 0;
  // Whether the element is the document's operative tree.
  virtual bool IsOperativeTree(const model::ObjectWithParameters& element) const = 0;
  // Whether the element is the device's network-settings branch, whose edits get the checks of the
  // program's own port settings.
  virtual bool IsDeviceNetworkBranch(const model::ObjectWithParameters&) const { return false; }
};

// The branch commands of the pop-up menu, as the tree view receives them.
inline constexpr int kCommandReadBranch = 284;
inline constexpr int kCommandWriteBranch = 285;
inline constexpr int kCommandWriteChangedBranch = 281;
inline constexpr int kCommandCompareBranch = 282;

class CParamTreeCtrl : public CTreeListCtrl {
  Q_OBJECT
public:
  explicit CParamTreeCtrl(QWidget* parent = nullptr);

  // The sub-branches of an element (the tree branches know theirs); none when not set.
  using SubBranchLister =
      std::function<std::vector<const model::ObjectWithParameters*>(const model::ObjectWithParameters&)>;

  // Whether a parameter of the element or of any of its sub-branches failed its last exchange (a
  // status text that is neither the not-initialised note nor a comparison difference).
  static bool BranchHasError(const model::ObjectWithParameters& element, const SubBranchLister& subBranches = {});
  // The same with the sub-branches this control was given.
  bool BranchItemHasError(const model::ObjectWithParameters& branch) const override {
    return BranchHasError(branch, m_SubBranches);
  }

  void SetOwnerDocument(ParamTreeDocument* document) { m_pDocument = document; }
  ParamTreeDocument* GetOwnerDocument() const { return m_pDocument; }
  // The block properties dialog shows its branch complete and never fills one on expansion.
  void SetInPropertiesDialog(bool on) { m_bInPropertiesDialog = on; }
  void SetSubBranchLister(SubBranchLister lister) { m_SubBranches = std::move(lister); }

  // Writes an edited value to the device when immediate writing is on: 0 written, 1000 nothing was
  // written (immediate writing off), anything else a failed write with the reason in the status text.
  // Unset, nothing is written.
  std::function<int(model::Parameter&)> m_AutoWriteParameter;

  // -3 without a parameter, -1 without a document, -2 when nothing is to be read (the value is
  // there, the status tells of an error, or automatic reading is off), else the read's result.
  int ReadIfNoData(model::Parameter* parameter);
  // The item whose column-0 text, leading blanks removed, equals the text (case ignored): the item
  // itself, else the first hit among its children, each with its subtree.
  model::TreeItem FindItemByCaption(const std::string& text, model::TreeItem item) const;

  // The branch commands offered for an item, or null when it offers none; the caller owns the menu.
  QMenu* CreateBranchMenu(model::TreeItem item, QWidget* parent);
  // Fills the rows of a branch that is being expanded or collapsed.
  void OnItemExpanding(model::TreeItem item);

  model::TreeItem JumpTarget() const { return m_hJumpTarget; }

signals:
  // A check box changed: polling of the parameter, or the protocol recording for its switch row.
  void checkToggled(model::TreeItem item, bool on);
  // A branch command chosen in the pop-up menu.
  void branchCommand(int command);

protected:
  void OnEndNotify(const EditEndNotification& notification) override;
  void OnStateIconToggle(model::TreeItem item) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  void OnEndEdit(const EditEndNotification& notification);
  void EndPollPeriodEdit(model::TreeItem item, model::Parameter& parameter, const std::string& oldText,
                         const std::string& newText);
  void EndValueEdit(model::TreeItem item, model::Parameter& parameter, model::ObjectWithParameters* element,
                    const std::string& oldText, std::string newText);
  void EndAttributeEdit(model::TreeItem item, model::Parameter& parameter, const std::string& newText);
  bool RefuseValue(model::TreeItem item, const std::string& oldText, const char* text, const char* caption,
                   bool information);
  void ShowRowState(model::TreeItem item, const model::Parameter& parameter);
  // The connector rows of the branches above an edited row show the links of its new value.
  void RefreshConnectorRows(model::TreeItem item);
  void RefreshBranchColours(model::TreeItem item);
  bool BranchOwnsPollTimer(const model::ObjectWithParameters& element) const;

  ParamTreeDocument* m_pDocument = nullptr;
  bool m_bInPropertiesDialog = false;
  SubBranchLister m_SubBranches;
  model::TreeItem m_hJumpTarget = nullptr;
};

// The message that a value cannot be given to a parameter: its name, description, the value, its
// type and, when it has one, its range.
std::string ValueRefusedText(const model::Parameter& parameter, const std::string& value);

}  // namespace ui
