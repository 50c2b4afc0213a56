/*
 * Lets the user read or write one parameter of the device by name, with an optional index, and
 * logs the exchange. Members and controls mirror each other through UpdateData, so a handler first
 * saves the controls and then works on the members. Editing the command refreshes its hash,
 * description and value list. Executing builds a separate request from the table's entry, applies
 * the index, checks address and value, and sends it beside the window while the frame dump feeds
 * the log. The same command and index can also be located in the parameter tree of the active
 * view.
 */
#include "ui/single_point_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QValidator>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include <algorithm>
#include <string_view>
#include <vector>

#include "app/gvz880_doc.h"
#include "app/login_dialog.h"
#include "app/line_work_beside_windows.h"
#include "app/qt_prompt.h"
#include "link/device.h"
#include "link/net_frame.h"
#include "link/net_protocol.h"
#include "link/serial_port.h"
#include "model/converter_texts.h"
#include "model/desc_branch.h"
#include "model/parameter.h"
#include "platform/bridge.h"
#include "platform/text.h"
#include "ui/param_tree_ctrl.h"
#include "ui/screen_fit.h"
#include "ui/service_texts_h22.h"
#include "ui/tree_list_view.h"

namespace ui {

namespace texts = service_texts;
namespace text = platform::text;
using app::ToQt;

namespace {

// The members and the model hold UTF-8 text; this is the way back from ToQt.
std::string FromQt(const QString& s) { return s.toUtf8().toStdString(); }

// The command list shows and takes its text in capitals.
class UpperCaseValidator : public QValidator {
public:
  using QValidator::QValidator;
  // Rewrites the text in place and accepts whatever is typed, so "vEr" becomes "VER" and nothing
  // is refused. It also acts on text set by the program, which UpdateData relies on.
  State validate(QString& input, int&) const override {
    input = input.toUpper();
    return Acceptable;
  }
};

// Digits only, and no number beyond the 16 bits an index travels in: 65539 would reach index 3.
class IndexValidator : public QValidator {
public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    // An empty field is accepted so that the user can clear it before typing another number.
    if (input.isEmpty()) return Acceptable;
    // Five digits are enough for 65535, and the limit keeps toUInt from overflowing. "99999"
    // passes here and is refused by the comparison below. Only the digits 0 to 9 count, not those
    // of other scripts.
    if (input.size() > 5 || !std::all_of(input.begin(), input.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
      return Invalid;
    return input.toUInt() <= 0xFFFF ? Acceptable : Invalid;
  }
};

// Types whose value is typed in; every other type string lists the items of an enumeration.
bool IsPlainType(const std::string& type) {
  // The comparison ignores case. The undefined type is listed too, so that an unknown command
  // keeps a free text field.
  for (const char* t : {"string", "ASCI", "DEC_dot", "CLK_frm", "STORED_DOT", "name", texts::kUndefinedType}) {
    if (text::EqualsNoCase(type, t)) return true;
  }
  return false;
}

// The encoder reads a number from the start of the text: "1,5" would go out as 1 and "12abc" as 12,
// values nobody typed. A number type takes a text only when all of it is the number (a whole number
// for an integer, whose encoder reads no point nor exponent); the other types are checked by their
// encoder.
bool WritableText(const model::Parameter& request, const std::string& value) {
  // Trailing blanks are dropped for this check only; the caller goes on with the text as typed.
  const std::string_view number = text::TrimTrailingBlanks(value);
  if (text::EqualsNoCase(request.Type(), model::texts::kTypeStoredDot)) return text::IsWholeDecimalNumber(number);
  // The false argument asks for a whole number, so "1.5" passes the line above but not this one.
  if (text::EqualsNoCase(request.Type(), model::texts::kTypeDecDot)) return text::IsWholeDecimalNumber(number, false);
  return true;
}

// The frame dump of a request goes straight into the log.
class ListDump : public DumpSink {
public:
  // Keeps a reference only: the list must outlive the dump.
  explicit ListDump(QListWidget& list) : m_List(list) {}
  // The request runs beside the window: its lines reach the log in their order, each as it comes.
  void AddLine(const std::string& line) override {
    // The lambda captures the list and not `this`, because a queued call may run after the dump
    // itself is gone.
    QListWidget* list = &m_List;
    // On the window's own thread the line is added at once; from another thread the call is queued
    // to the list's thread, since widgets may be touched only there. The text is copied into the
    // lambda because `line` may not last until then.
    QMetaObject::invokeMethod(list, [list, text = ToQt(line)] { list->addItem(text); }, Qt::AutoConnection);
  }

private:
  QListWidget& m_List;
};

}  // namespace

// The controls must be built before UpdateData, which writes the members' initial values into
// them. The command list is filled later, by OnInitDialog.
CSinglePoint::CSinglePoint(app::CGVZ880Doc& document, QWidget* parent, ViewSource view)
    : QDialog(parent), m_strDescription(texts::kDefaultDescription), m_pDoc(&document), m_View(std::move(view)) {
  setWindowTitle(ToQt(texts::kSingleCaption));
  BuildControls();
  UpdateData(false);
}

// Lays the controls out on a grid of four columns and gives those used later a control id. The
// signals are connected at the end, so that setting the controls up does not run the handlers.
void CSinglePoint::BuildControls() {
  auto* layout = new QGridLayout(this);
  auto addLabel = [this, layout](const char* caption, int row, int column, int columns = 1) {
    layout->addWidget(new QLabel(ToQt(caption), this), row, column, 1, columns);
  };
  addLabel(texts::kCommandLabel, 0, 0);
  m_cbCommand = new QComboBox(this);
  m_cbCommand->setEditable(true);
  // Without NoInsert, pressing Enter in the box would add the typed text to its list.
  m_cbCommand->setInsertPolicy(QComboBox::NoInsert);
  m_cbCommand->lineEdit()->setValidator(new UpperCaseValidator(m_cbCommand));
  app::SetControlId(m_cbCommand, kIdCommand);
  layout->addWidget(m_cbCommand, 0, 1);
  addLabel(texts::kHashLabel, 0, 2);
  m_pHash = new QLineEdit(this);
  m_pHash->setReadOnly(true);
  app::SetControlId(m_pHash, kIdHash);
  layout->addWidget(m_pHash, 0, 3);

  m_pDescription = new QLineEdit(this);
  m_pDescription->setReadOnly(true);
  app::SetControlId(m_pDescription, kIdDescription);
  layout->addWidget(m_pDescription, 1, 0, 1, 4);

  addLabel(texts::kOperationLabel, 2, 0);
  m_pRead = new QRadioButton(ToQt(texts::kRead), this);
  app::SetControlId(m_pRead, kIdRead);
  m_pWrite = new QRadioButton(ToQt(texts::kWrite), this);
  app::SetControlId(m_pWrite, kIdWrite);
  // All four radio buttons share one parent, and Qt would let only one of them be checked. A group
  // for each pair keeps the operation and the place of the index independent.
  auto* operations = new QButtonGroup(this);
  operations->addButton(m_pRead, 0);
  operations->addButton(m_pWrite, 1);
  layout->addWidget(m_pRead, 2, 1);
  layout->addWidget(m_pWrite, 2, 2);

  m_stValueLabel = new QLabel(ToQt(texts::kValueLabel), this);
  app::SetControlId(m_stValueLabel, kIdValueLabel);
  m_cbValue = new QComboBox(this);
  m_cbValue->setEditable(true);
  m_cbValue->setInsertPolicy(QComboBox::NoInsert);
  app::SetControlId(m_cbValue, kIdValue);
  layout->addWidget(m_stValueLabel, 3, 0);
  layout->addWidget(m_cbValue, 3, 1, 1, 3);

  m_pHasIndex = new QCheckBox(ToQt(texts::kHasIndex), this);
  app::SetControlId(m_pHasIndex, kIdHasIndex);
  m_pIndex = new QLineEdit(this);
  m_pIndex->setValidator(new IndexValidator(m_pIndex));
  app::SetControlId(m_pIndex, kIdIndex);
  layout->addWidget(m_pHasIndex, 4, 0);
  layout->addWidget(m_pIndex, 4, 1);
  m_pIndexInData = new QRadioButton(ToQt(texts::kIndexInData), this);
  app::SetControlId(m_pIndexInData, kIdIndexInData);
  m_pIndexInAddress = new QRadioButton(ToQt(texts::kIndexInAddress), this);
  app::SetControlId(m_pIndexInAddress, kIdIndexInAddress);
  auto* places = new QButtonGroup(this);
  places->addButton(m_pIndexInData, 0);
  places->addButton(m_pIndexInAddress, 1);
  // The place matters only with an index; OnHasIndexClicked enables both buttons when the box is
  // ticked.
  m_pIndexInData->setEnabled(false);
  m_pIndexInAddress->setEnabled(false);
  layout->addWidget(m_pIndexInData, 4, 2);
  layout->addWidget(m_pIndexInAddress, 4, 3);

  // Over the whole row: in the first column alone the long caption would widen that column and with
  // it the dialog beyond a small screen.
  addLabel(texts::kLogLabel, 5, 0, 4);
  m_lbLog = new QListWidget(this);
  m_lbLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  app::SetControlId(m_lbLog, kIdLog);
  layout->addWidget(m_lbLog, 6, 0, 1, 4);

  auto* execute = new QPushButton(ToQt(texts::kExecute), this);
  app::SetControlId(execute, kIdExecute);
  execute->setDefault(true);
  auto* find = new QPushButton(ToQt(texts::kFindInTreeButton), this);
  app::SetControlId(find, kIdFindInTree);
  auto* exit = new QPushButton(ToQt(texts::kExit), this);
  app::SetControlId(exit, kIdExit);
  // A dialog's push buttons become the default one when focused; switching that off here and for
  // `find` keeps Enter from triggering them that way.
  exit->setAutoDefault(false);
  find->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(execute);
  buttons->addWidget(find);
  buttons->addStretch();
  buttons->addWidget(exit);
  layout->addLayout(buttons, 7, 0, 1, 4);
  ResizeWithinScreen(*this, 720, 520);

  // `activated` comes only from a choice by the user, while editTextChanged also follows changes
  // made by the program. Code that sets the command text therefore blocks the box's signals.
  connect(m_cbCommand, &QComboBox::activated, this, &CSinglePoint::OnCommandSelected);
  connect(m_cbCommand, &QComboBox::editTextChanged, this, [this] { OnCommandEdited(); });
  connect(m_pRead, &QRadioButton::clicked, this, &CSinglePoint::OnOperationClicked);
  connect(m_pWrite, &QRadioButton::clicked, this, &CSinglePoint::OnOperationClicked);
  connect(m_pHasIndex, &QCheckBox::clicked, this, &CSinglePoint::OnHasIndexClicked);
  connect(execute, &QPushButton::clicked, this, &CSinglePoint::OnExecute);
  connect(find, &QPushButton::clicked, this, &CSinglePoint::OnFindInTree);
  connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

// With `save` true the controls are copied into the members, otherwise the members into the
// controls. Members changed by code are lost if a saving call comes before they have been shown.
void CSinglePoint::UpdateData(bool save) {
  if (save) {
    m_strCommand = FromQt(m_cbCommand->currentText());
    m_strValue = FromQt(m_cbValue->currentText());
    m_nOperation = m_pWrite->isChecked() ? 1 : 0;
    m_nIndexPlace = m_pIndexInAddress->isChecked() ? 1 : 0;
    m_bHasIndex = m_pHasIndex->isChecked();
    m_strIndex = FromQt(m_pIndex->text());
    return;
  }
  // Unblocked, setEditText would run OnCommandEdited, whose UpdateData(true) would overwrite the
  // value, operation and index members with old control contents before they are shown below.
  const QSignalBlocker blockCommand(m_cbCommand);
  // Setting the same text again would move the cursor to its end while the user is typing.
  if (m_cbCommand->currentText() != ToQt(m_strCommand)) m_cbCommand->setEditText(ToQt(m_strCommand));
  // The validator may have put the text in capitals, so the member takes over what the box really
  // holds.
  m_strCommand = FromQt(m_cbCommand->currentText());
  m_pHash->setText(ToQt(m_strHash));
  m_pDescription->setText(ToQt(m_strDescription));
  m_cbValue->setEditText(ToQt(m_strValue));
  (m_nOperation == 1 ? m_pWrite : m_pRead)->setChecked(true);
  (m_nIndexPlace == 1 ? m_pIndexInAddress : m_pIndexInData)->setChecked(true);
  // setChecked does not emit `clicked`, so showing the members does not run the click handlers.
  m_pHasIndex->setChecked(m_bHasIndex);
  m_pIndex->setText(ToQt(m_strIndex));
}

// Returns the first entry whose name matches without regard to case, or null. The pointer leads
// into the device's own table and is good only while that table stays unchanged.
const model::Parameter* CSinglePoint::FindTableParameter(const std::string& name) const {
  for (const model::Parameter& p : m_pDoc->m_Device.Parameters()) {
    if (text::EqualsNoCase(p.Name(), name)) return &p;
  }
  return nullptr;
}

void CSinglePoint::ShowHashAndDescription() {
  // Saves the typed value as well, which is needed because refilling the value list below wipes
  // its edit field.
  UpdateData(true);
  // The hash is computed from the typed name alone, so it is shown even for a command the table
  // does not hold.
  const model::Parameter command(m_strCommand);
  m_strHash = text::Format(texts::kHashFormat, static_cast<unsigned>(command.GetHashCode()));
  std::string description = command.GetDescription();
  std::string type = texts::kUndefinedType;
  if (const model::Parameter* known = FindTableParameter(m_strCommand)) {
    description = known->GetDescription();
    type = known->Type();
  }
  m_strDescription = description + " (" + type + ")";
  m_cbValue->clear();
  // An enumeration type is its own item list, split at colons with underscores shown as blanks:
  // "off:on_line" gives the items "off" and "on line".
  if (!IsPlainType(type)) {
    std::string shown = type;
    std::replace(shown.begin(), shown.end(), '_', ' ');
    for (const QString& entry : ToQt(shown).split(QLatin1Char(':'))) m_cbValue->addItem(entry);
  }
  // Clearing the box and adding the first item both change its text, so the typed value is put
  // back afterwards.
  m_cbValue->setEditText(ToQt(m_strValue));
  m_pHash->setText(ToQt(m_strHash));
  m_pDescription->setText(ToQt(m_strDescription));
}

// Relies on m_nOperation being up to date: callers save the controls first. The value field and
// its label are hidden for a read.
void CSinglePoint::ShowValueControls() {
  const bool write = m_nOperation == 1;
  m_cbValue->setVisible(write);
  m_stValueLabel->setVisible(write);
}

void CSinglePoint::FillCommandList() {
  std::vector<QString> names;
  for (const model::Parameter& p : m_pDoc->m_Device.Parameters()) {
    const QString name = ToQt(p.Name()).toUpper();
    // Names are compared after conversion to capitals, so entries differing only in case, or
    // repeated in the table, appear once.
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  // Refilling empties the edit field for a moment; with signals on, the hash and description would
  // be worked out for those passing texts.
  const QSignalBlocker block(m_cbCommand);
  const QString typed = m_cbCommand->currentText();
  m_cbCommand->clear();
  for (const QString& name : names) m_cbCommand->addItem(name);
  // The first added item becomes current by itself; deselecting it leaves the field empty for the
  // text kept above.
  m_cbCommand->setCurrentIndex(-1);
  m_cbCommand->setEditText(typed);
}

// Must run before the dialog is shown, as DoModal sees to; the constructor leaves the description,
// the value field's visibility and the command list undone.
void CSinglePoint::OnInitDialog() {
  ShowHashAndDescription();
  UpdateData(true);
  ShowValueControls();
  FillCommandList();
}

void CSinglePoint::OnCommandSelected(int index) {
  if (index < 0) return;
  {
    // Blocked so that the description is refreshed once, by the call below, and not a second time
    // through OnCommandEdited.
    const QSignalBlocker block(m_cbCommand);
    m_cbCommand->setEditText(m_cbCommand->itemText(index));
  }
  ShowHashAndDescription();
}

void CSinglePoint::OnCommandEdited() { ShowHashAndDescription(); }

void CSinglePoint::OnOperationClicked() {
  UpdateData(true);
  ShowValueControls();
}

void CSinglePoint::OnHasIndexClicked() {
  UpdateData(true);
  m_pIndexInData->setEnabled(m_bHasIndex);
  m_pIndexInAddress->setEnabled(m_bHasIndex);
}

void CSinglePoint::AddLog(const std::string& line) { m_lbLog->addItem(ToQt(line)); }

// Uses the members as last saved. The index travels either as an offset added to the device
// address or as a linear index in the data; only the fields of the chosen way are set.
void CSinglePoint::ApplyIndex(model::Parameter& request) {
  if (!m_bHasIndex) return;
  const long index = text::AtoI(m_strIndex);
  if (m_nIndexPlace == 1) {
    request.m_nAddressOffset = static_cast<std::int32_t>(index);
    AddLog(texts::kLogIndexInAddress);
    // Three address bits carry 0 to 7. From 8 on there is only a warning here; AddressInRange
    // decides whether the request is sent.
    if (index >= 8) AddLog(texts::kLogAddressWarning);
  } else {
    request.m_bHasIndex = true;
    request.m_nLinearIndex = static_cast<std::int32_t>(index);
    AddLog(texts::kLogIndexInData);
  }
}

bool CSinglePoint::AddressInRange(const model::Parameter& request) const {
  // Without an offset the device's configured address is used as it is and not judged here.
  if (request.m_nAddressOffset == 0) return true;
  const SerialPortSettings settings = m_pDoc->m_Device.Port().Settings();
  // Added in 64 bits so that a large offset cannot overflow. Base address 16 with index 3 gives
  // 19, which is then compared with the highest address for the configured address length.
  const long long address = static_cast<long long>(settings.baseAddress) + request.m_nAddressOffset;
  const long long highest = MaxAddress(settings.addressLength);
  // The frame keeps only the address's low bits: beyond them the request would reach a low address;
  // on the broadcast address it would be carried out by every device on the line.
  return address >= 0 && address <= highest && address != kBroadcastAddress;
}

// Separates three cases: the request failed, and its status says why; it went through but left a
// status text, logged under an error heading; or it succeeded, and the value is logged as the echo
// of a write or the answer to a read.
void CSinglePoint::LogOutcome(int result, const model::Parameter& request) {
  const std::string status = request.Status();
  if (result != NetProtocol::kRequestOk) {
    AddLog(status);
  } else if (!status.empty()) {
    AddLog(texts::kLogHasError);
    AddLog(status);
  } else if (m_nOperation == 1) {
    AddLog(texts::kLogWrittenBegin + request.Value() + "'");
  } else {
    AddLog(texts::kLogReadOk);
    AddLog(request.Value());
  }
}

void CSinglePoint::OnExecute() {
  UpdateData(true);
  // The log shows one run only; lines of the previous request are dropped.
  m_lbLog->clear();
  const model::Parameter* known = FindTableParameter(m_strCommand);
  if (!known) {
    platform::ShowPrompt({std::string(), texts::kNotDescribedBegin + m_strCommand + texts::kNotDescribedEnd,
                          platform::PromptIcon::Error, platform::PromptButtons::Ok});
    return;
  }
  // A copy of the table's parameter: the table's own is never changed here.
  model::Parameter request(known->Name());
  request.SetDescription(known->GetDescription());
  // The type must be set before WritableText is asked, since that decides by type how strictly the
  // text is checked.
  request.SetType(known->Type());
  request.SetDecimals(known->Decimals());
  request.SetRange(known->Lower(), known->Upper());
  // Comes before the address check, which looks at the offset set here.
  ApplyIndex(request);
  if (!AddressInRange(request)) {
    AddLog(texts::kLogAddressOutOfRange);
    UpdateData(false);
    return;
  }
  AddLog(m_strCommand + " (" + request.GetDescription() + ")");
  if (m_nOperation == 1) {
    // A refused text ends the run before anything is sent.
    if (!WritableText(request, m_strValue)) {
      AddLog(texts::kLogBadValue);
      UpdateData(false);
      return;
    }
    request.SetValue(m_strValue);
  }
  ListDump dump(*m_lbLog);
  // Filled in by the lambda, which holds this, the request and the dump by reference; the call
  // below must therefore not return before the line work is finished.
  int result = 0;
  // With its attempts a request on a dead line takes seconds.
  app::RunLineWorkBesideWindows(
      [&] { result = m_pDoc->m_Device.RequestParameter(m_nOperation == 0, request, &dump); });
  // `result` tells whether the request went through, while the status and value are read from the
  // request that the device call worked on.
  LogOutcome(result, request);
  UpdateData(false);
}

void CSinglePoint::OnFindInTree() {
  UpdateData(true);
  // -1 stands for a search without an index.
  const int index = m_bHasIndex ? static_cast<int>(text::AtoI(m_strIndex)) : -1;
  model::DescBranch* branch = nullptr;
  model::Parameter* parameter =
      m_pDoc->m_pMainTree ? m_pDoc->m_pMainTree->FindParameterRecursive(m_strCommand, index, &branch) : nullptr;
  // Also reached when the document has no main tree, so the user gets the same message then.
  if (!parameter || !branch) {
    platform::ShowPrompt({texts::kMessageCaption, texts::kNotFoundInTree, platform::PromptIcon::Info,
                          platform::PromptButtons::Ok});
    return;
  }
  // The view is asked for at each click, so the search goes to the tab active now and not to the
  // one active when the dialog opened.
  CGVZ880TreeListView* view = m_View ? m_View() : nullptr;
  if (!view) return;  // the active tab shows no parameter tree
  CParamTreeCtrl& tree = view->Tree();
  model::TreeItem item = nullptr;
  // Such a branch is shown as its one parameter.
  const bool shownAsParameter =
      branch->SubBranches().empty() && branch->Connectors().empty() && branch->ParameterCount() == 1;
  if (shownAsParameter) {
    // The branch has no item of its own to look for, so its parameter's item is found and that
    // item's parent is taken as the place to open.
    const model::TreeItem shown = view->FindItemForParameter(view->RootItem(), std::string(), parameter);
    if (QTreeWidgetItem* q = tree.ItemFromHandle(shown)) item = CTreeListCtrl::Handle(q->parent());
  } else {
    item = view->FindItemForParameter(view->RootItem(), std::string(),
                                      static_cast<model::ObjectWithParameters*>(branch));
  }
  QTreeWidgetItem* q = tree.ItemFromHandle(item);
  // Nothing is selected when the view holds no item for the branch.
  if (!q) return;
  q->setExpanded(true);
  tree.scrollToItem(q);
  // Searched from the opened item and not from the root, so that the row selected lies within the
  // part of the tree just shown.
  const model::TreeItem found = view->FindItemForParameter(item, std::string(), parameter);
  tree.SetCurrentItem(found);
}

// Keeps the needed order: the lists and the description are filled first, then the dialog runs
// until it is closed.
int CSinglePoint::DoModal() {
  OnInitDialog();
  return exec();
}

// The dialog lives only for this call, and its result code is not passed on.
void RunSinglePointDialog(app::CGVZ880Doc& document, QWidget* parent, CSinglePoint::ViewSource view) {
  CSinglePoint dialog(document, parent, std::move(view));
  dialog.DoModal();
}

}  // namespace ui
