/*
 * Drives the parameter trees: reacts when an in-place edit ends, a branch opens or closes, a check
 * box is toggled or a row is clicked. An edit passes from the editor through the base class's
 * commit to one of three handlers, for poll periods, values or edit attributes, and the handler
 * checks the text, updates the Parameter and rewrites the row. A value may then go to the device
 * through the installed write function, and its result decides the row's colour and status text.
 * Expanding a branch first adds its outstanding rows and then reads and shows their values. The
 * owner document must be set for edits, reads and menus to have effect, and the sub-branch lister
 * for error colours to reach beyond a branch's own parameters.
 */
#include "ui/param_tree_ctrl.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "app/notice_window.h"
#include "link/serial_port.h"
#include "model/app_state.h"
#include "model/connector_links.h"
#include "model/converter_texts.h"
#include "model/desc_branch.h"
#include "model/invisible_element.h"
#include "model/net_rs485.h"
#include "model/parameter.h"
#include "model/parameter_texts.h"
#include "platform/bridge.h"
#include "platform/text.h"
#include "ui/tree_list_texts.h"

namespace ui {
namespace {

namespace text = platform::text;

// Column 0 holds the row's caption. For a row whose parameter has a poll timer, column 1 holds the
// editable poll period instead.
constexpr int kColumnName = 1;
constexpr int kColumnValue = 2;
constexpr int kColumnAccess = 3;
constexpr int kColumnOwner = 4;
constexpr int kColumnStatus = 5;
// Compared with the typed number before its fraction is cut off, so 99.9 is refused and 100 is
// accepted.
constexpr double kMinPollPeriod = 100.0;
// Compared exactly, blanks included: this name marks the row whose check box switches protocol
// recording, and expanding a branch passes over that row when values are read.
constexpr char kProtocolSwitchName[] = "    ";
constexpr char kAddrName[] = "Addr";
constexpr char kAddressLengthName[] = "A.Len";
constexpr std::string_view kDescBranchClass = "DescBranch";
// Both type names are in lower case because ValueRefusedText lowers the parameter's type before
// comparing.
constexpr char kTypeDecDotLower[] = "dec_dot";
constexpr char kTypeStoredDotLower[] = "stored_dot";

// Goes by the class name the element reports, a separate test from the dynamic_cast to DescBranch
// used elsewhere here; OnItemExpanding needs both.
bool IsDescBranch(const model::ObjectWithParameters& element) {
  return element.GetRuntimeClass().name == kDescBranchClass;
}

// A status text on one line: each line break becomes a blank.
std::string OneLine(const std::string& status) {
  std::string line;
  for (std::size_t i = 0; i < status.size(); ++i) {
    const char c = status[i];
    // The CR of a CR LF pair is dropped and its LF gives the blank, so "a\r\nb" becomes "a b" and
    // not "a  b". A lone CR still gives a blank of its own.
    if (c == '\r' && i + 1 < status.size() && status[i + 1] == '\n') continue;
    line += (c == '\r' || c == '\n') ? ' ' : c;
  }
  return line;
}

// Whether an address (not negative) has room in the frame's address field of that address length.
bool FitsAddressLength(long address, const std::string& addressLength) {
  // A zero or negative length is passed on as 0, because a negative one would turn into a huge
  // unsigned number in the cast.
  const long length = text::AtoI(addressLength);
  return address <= static_cast<long>(MaxAddress(length > 0 ? static_cast<std::uint32_t>(length) : 0));
}

// An empty status means no failure. A comparison difference is recognised by its prefix alone, as
// the text after it varies.
bool IsExchangeError(const std::string& status) {
  return !status.empty() && status != model::texts::kNotInitialised &&
         !status.starts_with(model::texts::kDifferencePrefix);
}

// Whole seconds of a time bound, kept inside what the message's unsigned fields can show.
unsigned WholeSeconds(double bound) {
  // Written as a negated comparison so that NaN also ends here. Together with the upper check it
  // keeps the cast in range, since converting a double that does not fit into unsigned is
  // undefined. 59.9 gives 59.
  if (!(bound > 0.0)) return 0;
  if (bound >= static_cast<double>(UINT_MAX)) return UINT_MAX;
  return static_cast<unsigned>(bound);
}

void Show(const char* text, const char* caption, platform::PromptIcon icon) {
  platform::PromptRequest request;
  request.text = text;
  request.caption = caption;
  request.icon = icon;
  platform::ShowPrompt(request);
}

// Strips blanks only, not tabs; a caption made up of blanks alone gives an empty string.
std::string CaptionWithoutLeadingBlanks(const std::string& caption) {
  const std::size_t first = caption.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : caption.substr(first);
}

}  // namespace

// Builds the message in two parts: the refusal itself, then the range if the parameter has one. A
// type without a range format of its own gets the first part only.
std::string ValueRefusedText(const model::Parameter& parameter, const std::string& value) {
  std::string message = text::Format(texts::kValueRefusedFormat, parameter.Name().c_str(),
                                     parameter.GetDescription().c_str(), value.c_str(),
                                     parameter.GetTypeDescription().c_str());
  if (!parameter.HasRange()) return message;
  const std::string type = text::AsciiLower(parameter.Type());
  if (type == kTypeDecDotLower) {
    message += text::Format(texts::kRangeDecDot, parameter.Lower(), parameter.Upper());
  } else if (type == kTypeStoredDotLower) {
    message += text::Format(texts::kRangeStoredDot, parameter.Lower(), parameter.Upper());
  } else if (text::EqualsNoCase(type, model::texts::kTypeClock)) {
    // The bounds are in seconds and are shown as minutes and seconds: 90 becomes 90 / 60 = 1 and
    // 90 - 60 * 1 = 30. This format takes the message so far as its first argument, so the result
    // replaces the message instead of being appended to it.
    const unsigned lower = WholeSeconds(parameter.Lower());
    const unsigned upper = WholeSeconds(parameter.Upper());
    message = text::Format(texts::kRangeClockFormat, message.c_str(), lower / 60, lower - 60 * (lower / 60),
                           upper / 60, upper - 60 * (upper / 60));
  }
  return message;
}

// Expanding and collapsing share one handler, so closing a branch also fills and refreshes its
// rows. The grid colour has three equal bytes and is the same grey whichever order they are read
// in.
CParamTreeCtrl::CParamTreeCtrl(QWidget* parent) : CTreeListCtrl(parent) {
  m_bGridLines = true;
  m_crGrid = 0xC8C8C8;
  connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { OnItemExpanding(item); });
  connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) { OnItemExpanding(item); });
}

// Checks the element's own parameters first and descends only if none has failed, stopping at the
// first failure. Null entries are skipped. The recursion ends only because the lister leads
// downwards; a lister that returned an ancestor would make it endless.
bool CParamTreeCtrl::BranchHasError(const model::ObjectWithParameters& element, const SubBranchLister& subBranches) {
  for (const model::Parameter* p : element.Parameters())
    if (p && IsExchangeError(p->Status())) return true;
  if (!subBranches) return false;
  for (const model::ObjectWithParameters* sub : subBranches(element))
    if (sub && BranchHasError(*sub, subBranches)) return true;
  return false;
}

// Searches the whole subtree, so one polled parameter deep inside a branch is enough for
// CreateBranchMenu to offer no menu for it.
bool CParamTreeCtrl::BranchOwnsPollTimer(const model::ObjectWithParameters& element) const {
  for (const model::Parameter* p : element.Parameters())
    if (p && p->HasPollTimer()) return true;
  if (!m_SubBranches) return false;
  for (const model::ObjectWithParameters* sub : m_SubBranches(element))
    if (sub && BranchOwnsPollTimer(*sub)) return true;
  return false;
}

// OnItemExpanding relies on -2 being distinct from the other results: it means no read was
// attempted. Requiring an empty status keeps a parameter whose read failed from being read again
// each time its branch is opened.
int CParamTreeCtrl::ReadIfNoData(model::Parameter* parameter) {
  if (!parameter) return -3;
  if (!m_pDocument) return -1;
  if (parameter->Value() != model::texts::kNoData || !parameter->Status().empty() ||
      !model::theAppState().m_bAutoRead)
    return -2;
  return m_pDocument->ReadParameter(*parameter);
}

// Searches depth first, a row before its children, so with duplicate captions the topmost match
// wins. Leading blanks are removed from the rows' captions only; the caller's text is compared as
// given.
model::TreeItem CParamTreeCtrl::FindItemByCaption(const std::string& caption, model::TreeItem item) const {
  QTreeWidgetItem* q = ItemFromHandle(item);
  if (!q) return nullptr;
  const std::string own = CaptionWithoutLeadingBlanks(GetItemColumnText(item, 0));
  if (text::EqualsNoCaseRu(own, caption)) return item;
  for (int i = 0; i < q->childCount(); ++i)
    if (model::TreeItem found = FindItemByCaption(caption, q->child(i))) return found;
  return nullptr;
}

// --- end of an edit -------------------------------------------------------------------------------

void CParamTreeCtrl::OnEndNotify(const EditEndNotification& notification) { OnEndEdit(notification); }

// The order matters: the row and its old text are taken before the base class commits the edit,
// and the new text is read back afterwards. The old text is what a refused edit is reset to.
void CParamTreeCtrl::OnEndEdit(const EditEndNotification& notification) {
  const bool fromText = notification.code != kEndEditListCode;
  model::TreeItem item = nullptr;
  if (fromText && TextEditor()) item = TextEditor()->m_hItem;
  if (!fromText && ListChooser()) item = ListChooser()->m_hItem;
  if (!item) return;
  const int column = notification.column;
  const std::string oldText = column >= 1 && column <= 4 ? GetItemColumnText(item, column) : std::string();
  if (!(fromText ? OnEditEnd(notification) : OnListEnd(notification))) return;
  std::string newText = column >= 0 && column <= 4 ? GetItemColumnText(item, column) : std::string();
  // Unchanged text ends here, so opening and closing an editor neither marks the document modified
  // nor writes to the device.
  if (newText == oldText) return;

  if (!m_pDocument) return;
  m_pDocument->SetModifiedFlag();
  const TreeListItem* data = GetItemData(item);
  model::Parameter* parameter = data ? data->GetParameter() : nullptr;
  if (!parameter) return;
  // The branch comes from the parent row's data. It may be null, and EndValueEdit then skips the
  // network checks.
  const TreeListItem* parentData = GetItemData(ItemFromHandle(item)->parent());
  model::ObjectWithParameters* element = parentData ? parentData->GetElement() : nullptr;

  // The extension is added when it occurs nowhere in the name, not merely when it is missing at
  // the end. Only the local text changes here; the cell follows once EndValueEdit has stored the
  // value.
  if (parameter == m_pDocument->ProtocolFileParam() && newText.find(texts::kLogExtension) == std::string::npos)
    newText += texts::kLogExtension;

  // Rows with a poll timer stop here whatever the column, so their edits do not reach the value or
  // attribute handlers.
  if (parameter->HasPollTimer()) {
    if (column == kColumnName) EndPollPeriodEdit(item, *parameter, oldText, newText);
    return;
  }
  if (column == kColumnValue) EndValueEdit(item, *parameter, element, oldText, newText);
  else if (column == kColumnAccess) EndAttributeEdit(item, *parameter, newText);
}

void CParamTreeCtrl::EndPollPeriodEdit(model::TreeItem item, model::Parameter& parameter, const std::string& oldText,
                                       const std::string& newText) {
  const auto period = text::ScanDouble(newText);
  // A period beyond the timer's range would be cut to some other number; it is refused like one too short.
  if (!period || *period < kMinPollPeriod || *period > static_cast<double>(INT_MAX)) {
    Show(texts::kPollPeriodRefused, texts::kPollPeriodCaption, platform::PromptIcon::Error);
    SetItemText(item, kColumnName, oldText);
    return;
  }
  // A running timer is stopped before the period changes and started again afterwards so that it
  // runs with the new one. A stopped timer stays stopped.
  const bool active = parameter.PollActive();
  if (active) parameter.StopPollTimer();
  // The fraction is dropped: 250.9 is stored as 250, and the cell then shows the stored number
  // instead of the typed text.
  parameter.m_nPollPeriod = static_cast<int>(std::trunc(*period));
  if (active) parameter.StartPollTimer();
  SetItemText(item, kColumnName, text::Format("%i", parameter.m_nPollPeriod));
}

// Shows the message, then puts the old text back in the cell. The parameter is not touched, so
// callers must refuse before they store the new value.
bool CParamTreeCtrl::RefuseValue(model::TreeItem item, const std::string& oldText, const char* message,
                                 const char* caption, bool information) {
  Show(message, caption, information ? platform::PromptIcon::Info : platform::PromptIcon::Error);
  SetItemText(item, kColumnValue, oldText);
  return false;
}

// The checks that depend on other settings come first, then the parameter's own check in
// SetFromText; each refusal restores the cell and returns. After storing, the program's port
// settings take the path with the reset question, while the other parameters go to the write
// function.
void CParamTreeCtrl::EndValueEdit(model::TreeItem item, model::Parameter& parameter,
                                  model::ObjectWithParameters* element, const std::string& oldText,
                                  std::string newText) {
  // The program's port settings and the device's network branch take the same checks.
  const model::ObjectWithParameters* net = dynamic_cast<const model::NetRS485*>(element);
  if (!net && element && m_pDocument->IsDeviceNetworkBranch(*element)) net = element;
  if (net && !model::CheckNetFrameFormat(*net, parameter.Name(), newText)) {
    RefuseValue(item, oldText, texts::kNetSettingsRefused, texts::kValueCaption, true);
    return;
  }
  if (net && !model::CheckNetAddress(*net, parameter.Name(), newText)) {
    RefuseValue(item, oldText, texts::kAddressTooLong, texts::kValueCaption, false);
    return;
  }
  // A negative number passes both address rules, but no device has it: as a base address it would
  // wrap round to a high one and send every request to another device. Nor does a number beyond the
  // 11 bits of the long address length: the port does not open with it.
  if (net && text::EqualsNoCase(parameter.Name(), kAddrName) &&
      (text::AtoI(newText) < 0 || !FitsAddressLength(text::AtoI(newText), net->GetValue(kAddressLengthName)))) {
    RefuseValue(item, oldText, ValueRefusedText(parameter, newText).c_str(), texts::kParameterCaption, false);
    return;
  }
  // Applies to a parameter of this exact name in any branch, not only in network settings: 24
  // passes, 20 leaves a remainder of 4 and is refused.
  if (parameter.Name() == kAddrName && text::AtoI(newText) % 8 != 0) {
    RefuseValue(item, oldText, texts::kAddressMultiple, texts::kAddressCaption, false);
    return;
  }
  if (!parameter.SetFromText(newText)) {
    RefuseValue(item, oldText, ValueRefusedText(parameter, newText).c_str(), texts::kParameterCaption, false);
    return;
  }
  // Shows the value as the parameter holds it, which may be spelled differently from the typed
  // text.
  SetItemText(item, kColumnValue, parameter.Value());
  RefreshConnectorRows(item);

  if (!dynamic_cast<const model::NetRS485prg*>(element)) {
    // The day file's name is the program's own: the device has no such parameter to write it to.
    const bool programsOwn = &parameter == m_pDocument->ProtocolFileParam();
    // 1000 stands for "not written" and also covers the case where no write function is installed.
    // Only an attempted write can change the status, so the branch colours are refreshed for other
    // results only.
    const int result = !programsOwn && m_AutoWriteParameter ? m_AutoWriteParameter(parameter) : 1000;
    if (result != 1000) RefreshBranchColours(item);
    if (result == 0) {
      // Written: the colour and text of an earlier failure are no longer the parameter's, and the value
      // is the one the write left (a time typed as 1:30 is held as 01:30 once the device has it).
      SetItemText(item, kColumnValue, parameter.Value());
      SetItemText(item, kColumnStatus, OneLine(parameter.Status()));
      SetItemColor(item, model::kColourBlack, true);
      return;
    }
    if (result == 1000) {
      // Green marks a value changed here but not written to the device. The day file's row is left
      // uncoloured, as it has nothing to be written.
      if (&parameter != m_pDocument->ProtocolFileParam()) SetItemColor(item, model::kColourGreen, true);
      return;
    }
    // Kept in a local string because the message box uses its characters for as long as it is
    // open, and so the row and the box show the same text.
    const std::string status = parameter.Status();
    SetItemColor(item, model::kColourRed, true);
    SetItemText(item, kColumnStatus, OneLine(status));
    Show(status.c_str(), texts::kWriteFailedCaption, platform::PromptIcon::Error);
    SetItemText(item, kColumnValue, parameter.Value());
    return;
  }
  if (!m_pDocument->StructureWizardDone()) return;
  platform::PromptRequest question;
  question.text = texts::kResetQuestion;
  question.icon = platform::PromptIcon::Question;
  question.buttons = platform::PromptButtons::YesNoCancel;
  const int answer = platform::ShowPrompt(question);
  // Any answer but Yes or No, such as Cancel, takes the edit back in both the cell and the
  // parameter; the port is then left as it is.
  if (answer != platform::IDYES && answer != platform::IDNO) {
    SetItemText(item, kColumnValue, oldText);
    parameter.SetValue(oldText);
  }
  // Cleared first: a new configuration may rebuild the tree this item belongs to.
  parameter.SetChangedByUser(false);
  // From here on the item must not be used, nor anything reached through it.
  if (answer == platform::IDYES) m_pDocument->NewDocument();
  else if (answer == platform::IDNO) m_pDocument->ReopenPort();
  m_pDocument->UpdateAllViews();
}

// Any text other than the "editable" one counts as not editable. No write is made here: the access
// is flagged as changed and the row turns green, like a value still to be written.
void CParamTreeCtrl::EndAttributeEdit(model::TreeItem item, model::Parameter& parameter, const std::string& newText) {
  parameter.SetAccess(newText == model::texts::kEditable ? 1 : 0);
  parameter.SetAccessChanged(true);
  SetItemColor(item, model::kColourGreen, true);
}

// --- branches -------------------------------------------------------------------------------------

void CParamTreeCtrl::RefreshConnectorRows(model::TreeItem item) {
  // A branch's links follow its own values and those of its sub-branches: every branch above the
  // edited row may name another element now.
  for (QTreeWidgetItem* q = ItemFromHandle(item)->parent(); q; q = q->parent()) {
    const TreeListItem* data = GetItemData(model::TreeItem(q));
    const auto* branch = data ? dynamic_cast<const model::DescBranch*>(data->GetElement()) : nullptr;
    // A row that is not such a branch is passed over, but the climb goes on to the branches above
    // it.
    if (!branch) continue;
    for (int i = 0; i < q->childCount(); ++i) {
      const model::TreeItem child = q->child(i);
      const TreeListItem* childData = GetItemData(child);
      if (const model::Connector* connector = childData ? childData->GetConnector() : nullptr)
        model::ApplyConnectorText(*branch, child, *connector, *this);
    }
  }
}

void CParamTreeCtrl::RefreshBranchColours(model::TreeItem item) {
  // Every branch above a row is red while one of its parameters carries a failure: an exchange of
  // the row's parameter that fails makes them red at once, and one that puts the failure right may
  // clear them, not only the next update of the whole tree.
  QTreeWidgetItem* row = ItemFromHandle(item);
  for (QTreeWidgetItem* q = row ? row->parent() : nullptr; q; q = q->parent()) {
    const TreeListItem* data = GetItemData(model::TreeItem(q));
    const auto* branch = data ? dynamic_cast<const model::DescBranch*>(data->GetElement()) : nullptr;
    // Each ancestor is judged with its sub-branches, so one stays red after this row is put right
    // if another parameter below it still has a failure.
    if (branch) SetItemColor(model::TreeItem(q), BranchItemHasError(*branch) ? model::kColourRed : model::kColourBlack, true);
  }
}

void CParamTreeCtrl::ShowRowState(model::TreeItem item, const model::Parameter& parameter) {
  const std::string value = parameter.Value();
  const std::string status = parameter.Status();
  SetItemText(item, kColumnValue, value);
  std::string access, owner;
  if (parameter.m_nAttrPeriod == 0) {
    // no attributes
  } else if (parameter.m_nLinearIndex % parameter.m_nAttrPeriod != 0) {
    access = owner = model::texts::kSeeAbove;
  } else if (value == model::texts::kNoData) {
    access = owner = model::texts::kNoData;
  } else {
    access = parameter.Access() ? model::texts::kEditable : model::texts::kNotEditable;
    owner = parameter.Owner() ? model::texts::kOwnerFactory : model::texts::kOwnerUser;
  }
  SetItemText(item, kColumnAccess, access);
  SetItemText(item, kColumnOwner, owner);
  SetItemText(item, kColumnStatus, OneLine(status));
  // Blue for a comparison difference, red for a failure. Otherwise the colour is left alone, so
  // the green of an unwritten edit survives a refresh.
  if (!status.empty() && status != model::texts::kNotInitialised) {
    SetItemColor(item, status.starts_with(model::texts::kDifferencePrefix) ? model::kColourBlue : model::kColourRed,
                 true);
  }
}

// Rows are added before the loop over the children so that newly added ones are read and shown in
// the same pass. The override cursor is a stack in Qt, so each path after setting it must reach
// the restore at the end.
void CParamTreeCtrl::OnItemExpanding(model::TreeItem item) {
  const TreeListItem* data = GetItemData(item);
  model::ObjectWithParameters* element = data ? data->GetElement() : nullptr;
  if (!element) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  auto* branch = dynamic_cast<model::DescBranch*>(element);
  if (IsDescBranch(*element) && element->FillPosition() >= 0 && !m_bInPropertiesDialog) {
    element->AddRemainingToTree(*this, item, model::theAppState().m_bMenuShowLinearIndex);
    // Once in the branch's life: the rows that say which elements the branch links to.
    if (branch) branch->ApplyConnectorTexts(*this, item);
  }

  // Owned by this scope: the notice, once created, stays up until the method returns and is then
  // destroyed.
  std::unique_ptr<QDialog> reading;
  if (dynamic_cast<model::InvisibleElement*>(element)) {
    QTreeWidgetItem* q = ItemFromHandle(item);
    for (int i = 0; q && i < q->childCount(); ++i) {
      model::TreeItem child = q->child(i);
      const TreeListItem* childData = GetItemData(child);
      if (model::Connector* connector = childData ? childData->GetConnector() : nullptr) {
        if (branch) model::ApplyConnectorText(*branch, child, *connector, *this);
        continue;
      }
      model::Parameter* parameter = childData ? childData->GetParameter() : nullptr;
      if (!parameter || parameter->Name() == kProtocolSwitchName || parameter->HasPollTimer()) continue;
      // The notice appears after the first read attempted and is created once at most. A branch
      // whose values are already there opens without it.
      if (ReadIfNoData(parameter) != -2 && !reading) {
        reading = app::ShowNoticeWindow(this, texts::kReadingDialog);
      }
      ShowRowState(child, *parameter);
    }
  }
  QApplication::restoreOverrideCursor();
}

// --- check boxes, mouse ---------------------------------------------------------------------------

void CParamTreeCtrl::OnStateIconToggle(model::TreeItem item) {
  const TreeListItem* data = GetItemData(item);
  model::Parameter* parameter = data ? data->GetParameter() : nullptr;
  if (!parameter) return;
  // Taken before the image is changed, so this is the state before the click: 1 turns the row on,
  // a higher one turns it off, and below 1 there is nothing to toggle.
  const int state = data->m_nStateImage;
  if (state < 1) return;
  const bool on = state == 1;
  SetItemStateImage(item, on ? model::kStateImageOn : model::kStateImageOff);
  if (parameter->HasPollTimer()) {
    if (on) parameter->StartPollTimer();
    else parameter->StopPollTimer();
  }
  if (parameter->Name() == kProtocolSwitchName && m_pDocument) m_pDocument->SetProtocolRecording(on);
  emit checkToggled(item, on);
}

void CParamTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  model::TreeItem selected = currentItem();
  const TreeListItem* data = GetItemData(selected);
  if (data && m_pDocument && data->GetConnector() && topLevelItemCount() > 0) {
    // A connector row names its target in the value column. The search covers the first top-level
    // item and its subtree; without a match the double click is handled as an ordinary one.
    if (model::TreeItem target = FindItemByCaption(data->Column(kColumnValue), topLevelItem(0))) {
      // Remembered for mouseReleaseEvent: the release that ends this double click would otherwise
      // select whatever row has scrolled under the pointer.
      m_hJumpTarget = target;
      setCurrentItem(ItemFromHandle(target));
      // Selecting the target scrolls it into view, and another row comes under the pointer: the edit
      // of the double click would open there, on a parameter nobody clicked, and take the selection
      // from the target. The click was the connector's, and a connector row is not edited.
      setFocus();
      m_hCurItem = target;
      event->accept();
      return;
    }
  }
  CTreeListCtrl::mouseDoubleClickEvent(event);
}

void CParamTreeCtrl::mouseReleaseEvent(QMouseEvent* event) {
  model::TreeItem selected = currentItem();
  if (m_pDocument) {
    const TreeListItem* data = GetItemData(selected);
    // Uses the row current before the selection below is adjusted. A row without a parameter, such
    // as a branch, sets null.
    m_pDocument->SetDescribedParameter(data ? data->GetParameter() : nullptr);
  }
  // Skipped while the jump target is the current row. Otherwise the row under the pointer becomes
  // current, and a click on empty space clears the selection.
  if (!selected || selected != m_hJumpTarget) {
    QTreeWidgetItem* hit = itemAt(event->position().toPoint());
    m_hCurItem = hit;
    if (hit) setCurrentItem(hit);
    else clearSelection();
  }
  CTreeListCtrl::mouseReleaseEvent(event);
}

// Offers nothing without a document, in no-device mode, for rows that are not branches, for the
// operative tree and for branches containing polled parameters. The entries only emit
// branchCommand with their id; whoever is connected carries the command out.
QMenu* CParamTreeCtrl::CreateBranchMenu(model::TreeItem item, QWidget* parent) {
  if (!m_pDocument || (model::theAppState().m_dwModeFlags & model::kModeNoDevice)) return nullptr;
  const TreeListItem* data = GetItemData(item);
  model::ObjectWithParameters* element = data ? data->GetElement() : nullptr;
  if (!element || !IsDescBranch(*element) || m_pDocument->IsOperativeTree(*element) || BranchOwnsPollTimer(*element))
    return nullptr;
  const auto* named = dynamic_cast<const model::InvisibleElement*>(element);
  // Recognised by a piece of text anywhere in the element's name, so renaming such a branch can
  // bring the write commands back.
  const bool point = named && named->GetName().find(texts::kPointBranch) != std::string::npos;
  auto* menu = new QMenu(parent);
  auto add = [this, menu](const char* caption, int command) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setData(command);
    connect(action, &QAction::triggered, this, [this, command] { emit branchCommand(command); });
  };
  add(texts::kMenuRead, kCommandReadBranch);
  // A point branch is only read and compared, never written on its own.
  if (!point) {
    add(texts::kMenuWriteAll, kCommandWriteBranch);
    add(texts::kMenuWriteChanged, kCommandWriteChangedBranch);
  }
  add(texts::kMenuCompare, kCommandCompareBranch);
  return menu;
}

void CParamTreeCtrl::contextMenuEvent(QContextMenuEvent* event) {
  QTreeWidgetItem* hit = itemAt(event->pos());
  m_hCurItem = hit;
  if (hit) setCurrentItem(hit);
  // A right click on empty space keeps the current row, and the menu is then offered for that one.
  // exec blocks until the menu closes, so the menu can be destroyed on return although it also has
  // a parent; Qt removes it from the parent's children.
  std::unique_ptr<QMenu> menu(CreateBranchMenu(currentItem(), this));
  if (menu) menu->exec(event->globalPos());
}

}  // namespace ui
