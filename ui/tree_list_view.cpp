/*
 * Shows a document's parameters as a tree and keeps the rows in step with it. A full build empties
 * the tree and inserts root, main, operative and computer rows; later updates rewrite the texts of
 * the rows that exist. Polled values take a path of their own: to the day file while recording is
 * on, to a waiting list while it is held back, and in either case on to their row. The row handles
 * kept as members hold until the next build. Branch commands first store the selected branch in
 * the document, which then does the work.
 */
#include "app/wait_cursor.h"
#include "ui/tree_list_view.h"

#include <QApplication>
#include <QStyle>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <ctime>
#include <string_view>
#include <vector>

#include "app/gvz880_doc.h"
#include "app/notice_window.h"
#include "link/exchange_operations.h"
#include "measurement/protocol_file.h"
#include "measurement/protocol_record.h"
#include "model/app_state.h"
#include "model/connector_links.h"
#include "model/desc_branch.h"
#include "model/parameter.h"
#include "model/parameter_help.h"
#include "model/parameter_texts.h"
#include "platform/bridge.h"
#include "platform/text.h"
#include "ui/command_router.h"
#include "ui/help_popup.h"
#include "ui/main_frame_texts.h"
#include "ui/param_tree_ctrl.h"

namespace ui {

namespace {

constexpr char kProtocolSwitchName[] = "    ";  // the protocol-file parameter's name: four blanks

// The column table of the view: caption, width, alignment.
struct ColumnSpec {
  const char* caption;
  int width;
  int alignment;
};
// The position in this table is the column number that the rest of the view writes to: 0 holds a
// row's label, 2 its value and 5 its error text. Reordering the entries would put those texts
// under other captions.
constexpr ColumnSpec kColumns[] = {
    {texts::kColumn0, 300, kAlignLeft},  {texts::kColumn1, 100, kAlignRight}, {texts::kColumn2, 130, kAlignRight},
    {texts::kColumn3, 110, kAlignRight}, {texts::kColumn4, 90, kAlignRight},  {texts::kColumn5, 220, kAlignLeft},
};

using app::WaitCursor;

// The columns scroll sideways by 6 pixels a step.
constexpr int kSidewaysStep = 6;

QTreeWidgetItem* Q(const CParamTreeCtrl& tree, model::TreeItem item) { return tree.ItemFromHandle(item); }

// Lists the direct sub-branches, not the deeper ones; an element that is no DescBranch gives an
// empty list. The pointers are borrowed from the branch, so the list must not be used after its
// sub-branches change.
std::vector<const model::ObjectWithParameters*> SubBranchesOf(const model::ObjectWithParameters& element) {
  std::vector<const model::ObjectWithParameters*> list;
  if (const auto* branch = dynamic_cast<const model::DescBranch*>(&element))
    for (const auto& sub : branch->SubBranches()) list.push_back(sub.get());
  return list;
}

}  // namespace

// What the tree control needs of the document, answered by the view's document.
class CGVZ880TreeListView::DocumentLink : public ParamTreeDocument {
public:
  explicit DocumentLink(CGVZ880TreeListView& view) : m_View(view) {}
  void SetModifiedFlag() override {
    if (auto* d = Doc()) d->SetModifiedFlag(true);
  }
  model::Parameter* ProtocolFileParam() const override { return Doc() ? Doc()->m_pProtocolFileParam : nullptr; }
  void SetProtocolRecording(bool on) override {
    if (auto* d = Doc()) d->m_bProtocolRecording = on;
    // Switched off, the day file is let go: it would stay open for the rest of the run, and once the
    // day change archived and deleted it, its space would stay taken as long.
    if (!on) m_View.m_Recorder.Close();
  }
  void SetDescribedParameter(model::Parameter* parameter) override {
    if (auto* d = Doc()) d->m_pDescribedParameter = parameter;
  }
  bool StructureWizardDone() const override { return Doc() && Doc()->m_bStructureWizardDone; }
  void NewDocument() override {
    if (!Doc()) return;
    // An installed callback takes the whole job; OnNewDocument is called directly when there is
    // none, so the two never both run for one request.
    if (Doc()->Ui().sendNewFileCommand) Doc()->Ui().sendNewFileCommand();
    else Doc()->OnNewDocument();
  }
  void ReopenPort() override {
    if (auto* d = Doc()) d->m_Device.OpenPort();
  }
  void UpdateAllViews() override {
    if (Doc() && Doc()->Ui().updateAllViews) Doc()->Ui().updateAllViews();
  }
  // The leading :: is needed: without it the name would resolve to this method, which takes a
  // reference and no count, and the call would not compile.
  int ReadParameter(model::Parameter& parameter) override { return ::ReadParameter(&parameter, 1); }
  // Compares addresses, not contents: an equal copy of the operative tree does not count, and a
  // document without one answers false.
  bool IsOperativeTree(const model::ObjectWithParameters& element) const override {
    return Doc() && Doc()->m_pOperTree.get() == &element;
  }
  bool IsDeviceNetworkBranch(const model::ObjectWithParameters& element) const override {
    return Doc() && Doc()->m_Device.m_pNetBranch == &element;
  }

private:
  // Looked up through the view at each call instead of being kept here, so SetDocument can set,
  // replace or clear the document after the tree control has received this link. Callers must test
  // the result for null.
  app::CGVZ880Doc* Doc() const { return m_View.m_pDocument; }
  CGVZ880TreeListView& m_View;
};

// What a rebuild remembers of the current row. Its handle dies with the row, so the row is found
// again by its object and label. The flag tells "nothing was selected" from a selected row with no
// object, whose element is std::monostate.
struct CGVZ880TreeListView::Selection {
  model::TreeObject element;
  std::string text;
  bool any = false;
};

CGVZ880TreeListView::CGVZ880TreeListView(QWidget* parent)
    : QWidget(parent), m_pDocumentLink(std::make_unique<DocumentLink>(*this)) {
  setObjectName("treeListView");
  m_pTree = new CParamTreeCtrl(this);
  m_pTree->setObjectName("parameterTree");
  // The tree keeps a plain pointer. The link is a member and is destroyed before QWidget deletes
  // its child widgets, so the tree control outlives it; that is why the destructor empties the
  // tree beforehand.
  m_pTree->SetOwnerDocument(m_pDocumentLink.get());
  m_pTree->SetSubBranchLister(&SubBranchesOf);
  m_pTree->m_AutoWriteParameter = [](model::Parameter& p) { return ::AutoWriteParameter(&p); };
  // The help file and address length are read when help is asked for, not when the view is made,
  // so they follow the current document. Without a document both are passed as empty strings.
  m_pTree->SetHelpProvider([this](const model::Parameter& p) {
    const std::string helpFile = m_pDocument ? m_pDocument->m_strTooltipFile : std::string();
    const std::string addressLength =
        m_pDocument ? m_pDocument->m_Device.m_ProgramSettings.GetValue("A.Len") : std::string();
    return ParameterHelpTexts(p, helpFile, addressLength);
  });
  m_pDescriptionTip = new HelpPopup(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_pTree);
  CreateColumns();
  connect(m_pTree, &CParamTreeCtrl::branchCommand, this, [this](int id) { OnFolderCommand(id); });
  connect(m_pTree, &QTreeWidget::currentItemChanged, this, [this] { emit selectionChanged(); });
  connect(m_pTree->header(), &QHeaderView::sectionClicked, this, [this](int c) { OnHeaderClicked(c); });
  // The bar's arrows move the columns by one step (the tree would move them by a share of its width);
  // a dragged thumb stops on the steps too. The wheel moves by whole steps already and is left alone:
  // rounded up as a drag is, it would go further to the right than back to the left.
  QScrollBar* sideways = m_pTree->horizontalScrollBar();
  sideways->setSingleStep(kSidewaysStep);
  connect(sideways, &QAbstractSlider::actionTriggered, this, [sideways](int action) {
    // The wheel raises SliderMove as well, so the action alone does not tell a drag; the slider is
    // down only while the thumb is held. Qt sends this signal after moving the slider position but
    // before taking over the value, so the position set here is the one that counts.
    if (action == QAbstractSlider::SliderMove && sideways->isSliderDown())
      sideways->setSliderPosition(SidewaysThumbPosition(sideways->sliderPosition(), sideways->maximum()));
  });
}

// Moves on to the next step to the right, even from a position already on a step, and then holds
// the result at the limit. With a limit of 100, position 1 gives 6, 6 gives 12, and 97 gives 96 +
// 6 = 102, cut to 100. A negative limit counts as 0.
int SidewaysThumbPosition(int position, int limit) {
  if (position <= 0) return 0;
  return std::min(position / kSidewaysStep * kSidewaysStep + kSidewaysStep, std::max(limit, 0));
}

CGVZ880TreeListView::~CGVZ880TreeListView() {
  // The items refer to the document's objects; they go before the document link does. An edit still
  // open goes with them unended: the window is being destroyed (the save question, if any, has been
  // asked), and its value must not reach the configuration or the device now.
  m_pTree->blockSignals(true);
  m_pTree->EndEdit();
  m_pTree->DeleteAllItems();
}

void CGVZ880TreeListView::CreateColumns() {
  m_pTree->m_bGridLines = true;
  m_pTree->m_crGrid = kViewGridColour;
  m_pTree->header()->setSectionsClickable(true);
  for (const ColumnSpec& c : kColumns) {
    const int index = m_pTree->InsertColumn(QString::fromUtf8(c.caption), c.width, c.alignment);
    // Column 0 starts with the image that OnHeaderClicked leaves after sorting with a true flag,
    // so the first click on this column sorts with false.
    if (index == 0) m_pTree->SetSortImage(0, 0);
  }
}

// Stores the pointer without taking ownership and leaves the rows alone: they belong to the
// previous document until OnInitialUpdate builds the tree again.
void CGVZ880TreeListView::SetDocument(app::CGVZ880Doc* document) { m_pDocument = document; }

bool CGVZ880TreeListView::NoDeviceMode() const {
  return (model::theAppState().m_dwModeFlags.load() & model::kModeNoDevice) != 0;
}

bool CGVZ880TreeListView::ShowLinearIndex() const { return model::theAppState().m_bMenuShowLinearIndex.load(); }

std::string CGVZ880TreeListView::RootCaption() const {
  return std::string(texts::kRootPrefix) + (m_pDocument ? m_pDocument->GetTitle() : std::string()) + ")";
}

// --- rebuild -------------------------------------------------------------------------------------

CGVZ880TreeListView::Selection CGVZ880TreeListView::RememberSelection() {
  Selection s;
  // Cleared first because the return for an empty selection leaves it so. Otherwise it becomes the
  // branch that holds the current row, which the main and operative trees later receive as they
  // are inserted. It stays null when the row has no parent or the parent is no DescBranch.
  m_pOpenBranch = nullptr;
  const model::TreeItem current = m_pTree->CurrentItem();
  const TreeListItem* data = current ? m_pTree->GetItemData(current) : nullptr;
  if (!data) return s;
  s.any = true;
  s.element = data->m_pObject;
  s.text = data->Column(0);
  if (QTreeWidgetItem* parent = Q(*m_pTree, current)->parent()) {
    const TreeListItem* parentData = m_pTree->GetItemData(CTreeListCtrl::Handle(parent));
    if (parentData) m_pOpenBranch = dynamic_cast<const model::DescBranch*>(parentData->GetElement());
  }
  return s;
}

void CGVZ880TreeListView::OnInitialUpdate() {
  // Must come before ClearTree, which deletes the row that this reads from.
  const Selection old = RememberSelection();
  {
    WaitCursor wait;
    // A command-line job builds without the wait window. With no callback installed the build
    // counts as interactive.
    const bool job = m_IsCommandLineJob && m_IsCommandLineJob();
    if (!job) ShowWaitWindow(true);
    ClearTree();
    m_bRefreshPending = false;  // the new items show the document as it is
    if (m_pDocument) InsertDocumentTrees(ShowLinearIndex());
    ShowWaitWindow(false);
  }
  if (!m_pDocument) return;
  if (old.any) {
    // The search looks below the root row, so a selected root is not found again. A row is also
    // lost when its label in column 0 has changed since, as object and label must both match; then
    // no row is selected here.
    if (model::TreeItem found = FindItemForParameter(m_hRootItem, old.text, old.element))
      m_pTree->SetCurrentItem(found);
  }
  if (QTreeWidgetItem* root = Q(*m_pTree, m_hRootItem)) root->setExpanded(true);
  if (QTreeWidgetItem* main = Q(*m_pTree, m_hMainItem)) main->setExpanded(true);
}

void CGVZ880TreeListView::ClearTree() {
  m_pTree->DeleteAllItems();
  // The handles named rows that are now deleted. Null tells later code that the row is absent, and
  // it stays so for parts the document lacks, such as the protocol row without an operative tree.
  m_hRootItem = m_hMainItem = m_hOperItem = m_hComputerItem = m_hProtocolItem = nullptr;
  m_strRecordingProblem.clear();  // the new protocol row shows none until a record fails again
}

void CGVZ880TreeListView::InsertDocumentTrees(bool showLinearIndex) {
  m_hRootItem = m_pTree->InsertItem(RootCaption(), kImageRoot, kImageRoot, false, false, nullptr,
                                    model::InsertAt::Last);
  // The root must exist before this, as the other rows hang under it. The threads start once the
  // operative rows are in: a value arriving earlier would find no row and ShowPolledValue would
  // skip it. The computer rows follow at the end.
  InsertMainTree(showLinearIndex);
  InsertOperativeTree(showLinearIndex);
  StartWorkerThreads();
  InsertComputerItems(showLinearIndex);
}

void CGVZ880TreeListView::InsertMainTree(bool showLinearIndex) {
  if (m_pDocument->m_pMainTree) {
    m_hMainItem = m_pDocument->m_pMainTree->AddBranchToTree(*m_pTree, m_hRootItem, model::kInsertFresh,
                                                            m_pOpenBranch, showLinearIndex);
    return;
  }
  // Without a main tree a single placeholder row takes its place, so m_hMainItem is set in both
  // cases. It has no children, and FindProblemFromEnd then finds nothing.
  m_hMainItem = m_pTree->InsertItem(texts::kDeviceParams, kImageDeviceParameters, kImageDeviceParameters, false,
                                    false, m_hRootItem, model::InsertAt::Last);
  m_pTree->SetItemText(m_hMainItem, 2, texts::kNotDefined);
}

void CGVZ880TreeListView::InsertOperativeTree(bool showLinearIndex) {
  if (!m_pDocument->m_pOperTree) return;
  m_hOperItem = m_pDocument->m_pOperTree->AddBranchToTree(*m_pTree, m_hRootItem, model::kInsertAll, m_pOpenBranch,
                                                          showLinearIndex);
  if (!m_hOperItem) return;
  if (NoDeviceMode()) m_pTree->SetItemGreyed(m_hOperItem, true, true, true);
  InsertProtocolRows();
}

void CGVZ880TreeListView::InsertProtocolRows() {
  // This row and the heading below both go in at the first place, so the one inserted later ends
  // on top: heading, protocol row, then the polled parameters. Swapping the two blocks would put
  // the heading second.
  if (model::Parameter* protocol = m_pDocument->m_pProtocolFileParam) {
    m_hProtocolItem = m_pTree->InsertItemFast(model::TreeObject(protocol), protocol->GetDescription(),
                                              kImageProtocolRow, kImageProtocolRow, true, false, m_hOperItem,
                                              model::InsertAt::First);
    m_pTree->SetItemText(m_hProtocolItem, 1, protocol->Name());
    m_pTree->SetItemText(m_hProtocolItem, 2, protocol->Value());
    if (NoDeviceMode()) {
      m_pTree->SetItemGreyed(m_hProtocolItem, true, true, false);
    } else {
      // The box shows the recording as it is, also when a rebuild comes while it is on.
      m_pTree->SetItemStateImage(m_hProtocolItem, m_pDocument->m_bProtocolRecording ? model::kStateImageOn
                                                                                     : model::kStateImageOff);
    }
  }
  const model::TreeItem heading = m_pTree->InsertItem(texts::kHeadingLabel, kImageHeading, kImageHeading, false,
                                                      false, m_hOperItem, model::InsertAt::First);
  m_pTree->SetItemText(heading, 1, texts::kHeadingPeriod);
  m_pTree->SetItemText(heading, 2, texts::kHeadingValue);
  m_pTree->SetItemText(heading, 5, texts::kHeadingErrors);
  m_pTree->SetItemBold(heading, true);
}

void CGVZ880TreeListView::StartWorkerThreads() {
  // Null when the document has no operative tree. It is passed on as it is, so an installed
  // callback has to accept null. This runs at each rebuild, not once per document.
  model::DescBranch* oper = m_pDocument->m_pOperTree.get();
  if (m_StartWorkerThreads) m_StartWorkerThreads(oper);
  else m_pDocument->m_Device.StartThreads(oper);  // each thread only when it is not running
}

void CGVZ880TreeListView::InsertComputerItems(bool showLinearIndex) {
  m_hComputerItem = m_pTree->InsertItem(texts::kComputerParams, kImageComputer, kImageComputer, false, false,
                                        m_hRootItem, model::InsertAt::Last);
  m_pDocument->m_CommonParams.AddToTree(*m_pTree, m_hComputerItem, -1, showLinearIndex);
  const model::TreeItem port =
      m_pDocument->m_Device.m_ProgramSettings.AddToTree(*m_pTree, m_hComputerItem, -1, showLinearIndex);
  // Without a device the row returned for the program settings is greyed, while the common
  // parameters inserted before it stay as they are.
  if (port && NoDeviceMode()) m_pTree->SetItemGreyed(port, true, true, true);
}

void CGVZ880TreeListView::ShowWaitWindow(bool show) {
  if (!show) {
    // Deleting a null pointer does nothing, so hiding is allowed when no window was shown, as
    // after a command-line job's build.
    delete m_pWaitWindow;
    m_pWaitWindow = nullptr;
    return;
  }
  // A second request keeps the window already there, and a hidden view shows none.
  if (m_pWaitWindow || !isVisible()) return;
  auto* window = new QLabel(QString::fromUtf8(texts::kWaitBuilding) + "\n" + QString::fromUtf8(texts::kWaitSlowNote),
                            this, Qt::Tool | Qt::FramelessWindowHint);
  window->setObjectName("treeWaitWindow");
  window->setFrameShape(QFrame::Box);
  window->setMargin(16);
  window->adjustSize();
  // Lays the middle of the window on the middle of the view, which needs the size set by
  // adjustSize. For a view 400 pixels wide at screen position 0 and a window 200 wide, the left
  // edge comes to 199 - 99 = 100.
  window->move(mapToGlobal(rect().center()) - window->rect().center());
  window->show();
  m_pWaitWindow = window;
  // Painted before the build holds the event loop.
  app::LetShownWindowsPaint();
}

// --- refresh -------------------------------------------------------------------------------------

void CGVZ880TreeListView::OnUpdate(const void* sender, long /*hint*/) {
  // An update sent in this view's own name is dropped, as is one that comes while there is no main
  // window; neither is marked as pending, so showing the view later does not make up for it.
  if (sender == this) return;
  if (m_HasMainWindow && !m_HasMainWindow()) return;
  if (!isVisible()) {
    m_bRefreshPending = true;
    return;
  }
  m_bRefreshPending = false;
  WaitCursor wait;
  RefreshItems(m_hRootItem, ShowLinearIndex());
  // The root row was inserted with a caption and no object, so RefreshItem has nothing to renew it
  // from. Writing it here lets a changed document title appear.
  if (m_pDocument && m_hRootItem) m_pTree->SetItemText(m_hRootItem, 0, RootCaption());
}

// A hidden tree is not refreshed on every change of the document; it catches up once when its tab is
// shown again, so that it never shows values the document no longer holds.
void CGVZ880TreeListView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The null sender cannot be taken for this view, so the sender test in OnUpdate does not drop
  // the catching up.
  if (m_bRefreshPending) OnUpdate(nullptr, 0);
}

void CGVZ880TreeListView::RefreshItems(model::TreeItem item, bool showLinearIndex) {
  QTreeWidgetItem* q = Q(*m_pTree, item);
  if (!q) return;
  RefreshItem(item, showLinearIndex);
  // The parent is refreshed before its children, and the count is read again at each pass, so the
  // loop keeps within the children that exist at that moment.
  for (int i = 0; i < q->childCount(); ++i) RefreshItems(CTreeListCtrl::Handle(q->child(i)), showLinearIndex);
}

void CGVZ880TreeListView::RefreshItem(model::TreeItem item, bool showLinearIndex) {
  const TreeListItem* data = m_pTree->GetItemData(item);
  if (!data) return;
  if (model::ObjectWithParameters* element = data->GetElement()) {
    element->UpdateBranchItem(showLinearIndex, item, *m_pTree);  // a branch's colour too
  } else if (model::Parameter* parameter = data->GetParameter()) {
    // A polled parameter gets just its label renewed. Its value, status and colour come from
    // ShowPolledValue with each poll, and a refresh of the document must not replace the last
    // reading.
    if (parameter->HasPollTimer()) {
      m_pTree->SetItemText(item, 0, parameter->PolledRowLabel(showLinearIndex));
    } else {
      parameter->GetRowTexts(*m_pTree, item, showLinearIndex);
      if (item == m_hProtocolItem && !m_strRecordingProblem.empty()) {
        // The protocol parameter itself holds no error: the row keeps the mark of the lost records.
        m_pTree->SetItemText(item, 5, m_strRecordingProblem);
        m_pTree->SetItemColor(item, model::kColourRed, true);
      }
    }
  } else if (model::Connector* connector = data->GetConnector()) {
    // A connector's text depends on the branch it hangs under, so that branch is taken from the
    // parent row. If the parent holds no DescBranch the text stays as it was.
    QTreeWidgetItem* parent = Q(*m_pTree, item)->parent();
    const TreeListItem* parentData = parent ? m_pTree->GetItemData(CTreeListCtrl::Handle(parent)) : nullptr;
    const auto* branch = parentData ? dynamic_cast<const model::DescBranch*>(parentData->GetElement()) : nullptr;
    if (branch) model::ApplyConnectorText(*branch, item, *connector, *m_pTree);
  }
}

// --- polled values -------------------------------------------------------------------------------

int CGVZ880TreeListView::OnParameterPolled(const PolledValue& value) {
  if (!value.parameter) return 0;
  if (m_pDocument && m_pDocument->m_bProtocolRecording) {
    // Records held back are older than this value, so they are written first and the file keeps
    // the order in which they came.
    WriteHeldRecords();
    RecordPolledValue(value);
  } else if (m_pDocument && m_pDocument->m_bProtocolHeldBack && m_pDocument->m_pProtocolFileParam) {
    measurement::ProtocolRecord record = ProtocolRecordOf(value);
    // The file is chosen while the record is being held, from its own time and the protocol
    // parameter's present value. A later change of that value does not redirect it. This also has
    // to come before the record is moved into the list, since it reads the record's time.
    std::string dayFile = measurement::RecordDayFile(m_pDocument->m_pProtocolFileParam->Value(), record.time);
    m_HeldRecords.emplace_back(std::move(dayFile), std::move(record));
  } else {
    m_Recorder.Close();  // switched off elsewhere (an element's own tree): the day file is let go too
  }
  // The row is updated whether or not the value was recorded, so a failing day file does not stop
  // the display.
  ShowPolledValue(value);
  return 0;
}

void CGVZ880TreeListView::RecordPolledValue(const PolledValue& value) {
  const model::Parameter* protocol = m_pDocument->m_pProtocolFileParam;
  if (!protocol) return;  // no operative tree: no day file to write to
  const measurement::ProtocolRecord record = ProtocolRecordOf(value);
  m_Recorder.Append(m_pDocument->m_strProgramDir, measurement::RecordDayFile(protocol->Value(), record.time), record);
  ShowRecordingProblem();
}

void CGVZ880TreeListView::WriteHeldRecords() {
  if (m_HeldRecords.empty()) return;
  // Takes the records out and leaves the list empty before anything is written, so none can be
  // written twice.
  auto held = std::exchange(m_HeldRecords, {});
  // With recording off or no document the records taken out are dropped here: the member list is
  // already empty and the local one ends with the method.
  if (!m_pDocument || !m_pDocument->m_bProtocolRecording) return;
  for (const auto& [dayFile, record] : held) {
    m_Recorder.Append(m_pDocument->m_strProgramDir, dayFile, record);
    ShowRecordingProblem();
  }
}

void CGVZ880TreeListView::ShowRecordingProblem() {
  // A record that cannot be written is lost, and the next value tries again; while that goes on the
  // protocol row is red with the reason in its error column, so that a recording that keeps nothing
  // (a full disk, a folder that cannot be written) does not look like one that works.
  const std::string& problem = m_Recorder.error();
  // Runs after each record, so an unchanged message leaves the row untouched. A changed one is
  // stored even when there is no protocol row, because RefreshItem uses the stored text to put the
  // mark back after it has rewritten the row.
  if (problem == m_strRecordingProblem) return;
  m_strRecordingProblem = problem;
  if (!m_hProtocolItem) return;
  m_pTree->SetItemText(m_hProtocolItem, 5, problem);
  m_pTree->SetItemColor(m_hProtocolItem, problem.empty() ? model::kColourBlack : model::kColourRed, true);
}

measurement::ProtocolRecord CGVZ880TreeListView::ProtocolRecordOf(const PolledValue& value) const {
  // Relies on OnParameterPolled having turned away values with no parameter; the pointer is not
  // tested again.
  const model::Parameter& parameter = *value.parameter;
  measurement::ProtocolRecord record;
  // The moment the value was read (it reaches the view with the others of its poll cycle), taken as
  // it is: turned into the local wall-clock time and back, a moment of the hour that the clock
  // repeats when daylight saving ends would come out as its twin of the other pass, an hour away.
  record.time = static_cast<std::int64_t>(value.time);
  record.name_cp1251 = platform::text::Utf8ToCp1251(parameter.Name());
  // Keeps the low eight bits, so indexes that differ by 256 look alike in the record: 300 is
  // stored as 44.
  record.index = static_cast<std::uint8_t>(parameter.m_nLinearIndex & 0xFF);
  // Any status text counts as an error, the same rule by which ShowPolledValue colours the row.
  record.error = !value.status.empty();
  record.data = value.rawReply;
  return record;
}

void CGVZ880TreeListView::ShowPolledValue(const PolledValue& value) {
  const model::TreeItem item = value.parameter->ItemIn(m_pTree);
  // A parameter with no row in this tree is skipped. Nothing is lost from the recording by this,
  // as the value has been written or held before the display is tried.
  if (!item || !m_pTree->GetItemData(item)) return;
  m_pTree->SetItemText(item, 2, value.value);
  m_pTree->SetItemText(item, 5, value.status);
  // Black is set as well as red, so the first good reading after a failure takes the mark away.
  m_pTree->SetItemColor(item, value.status.empty() ? model::kColourBlack : model::kColourRed, true);
}

// --- commands ------------------------------------------------------------------------------------

bool CGVZ880TreeListView::HandlesCommand(int id) {
  // Names the same commands as the switch in OnCommand; a command added to one has to be added to
  // the other, or the two give different answers for it.
  switch (id) {
    case cmd::kPrevProblem:
    case cmd::kNextProblem:
    case cmd::kReadBranch:
    case cmd::kWriteBranch:
    case cmd::kWriteChangedBranch:
    case cmd::kCompareBranch:
    case cmd::kHelp: return true;
    default: return false;
  }
}

// The result says that the command belongs to this view, not that it achieved anything: a branch
// command without a document still returns true.
bool CGVZ880TreeListView::OnCommand(int id) {
  switch (id) {
    case cmd::kPrevProblem: OnProblemNavigation(false); return true;
    case cmd::kNextProblem: OnProblemNavigation(true); return true;
    case cmd::kReadBranch:
    case cmd::kWriteBranch:
    case cmd::kWriteChangedBranch:
    case cmd::kCompareBranch: OnFolderCommand(id); return true;
    case cmd::kHelp: OnHelp(); return true;
    default: return false;
  }
}

void CGVZ880TreeListView::keyPressEvent(QKeyEvent* event) {
  // Qt passes a key that the tree has not accepted on to its parent, which is how F1 can arrive
  // here from the focused tree. Accepting it stops it from travelling further.
  if (event->key() == Qt::Key_F1) {
    OnHelp();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void CGVZ880TreeListView::OnProblemNavigation(bool down) {
  model::TreeItem found = nullptr;
  {
    // The inner block ends the wait cursor before the message box can open, so the user does not
    // answer it under a busy cursor.
    WaitCursor wait;
    const model::TreeItem current = m_pTree->CurrentItem();
    // With a current row the search starts beyond it, so repeating the command moves on instead of
    // finding the same row again.
    found = current ? FindProblemItem(current, down, true) : FindProblemFromEnd(down);
  }
  if (found) {
    m_pTree->SetCurrentItem(found);
    if (QTreeWidgetItem* q = Q(*m_pTree, found)) m_pTree->scrollToItem(q);
    return;
  }
  platform::PromptRequest box;
  box.caption = texts::kMessageCaption;
  box.text = texts::kNoMoreProblems;
  box.icon = platform::PromptIcon::Info;
  platform::ShowPrompt(box);
}

void CGVZ880TreeListView::SetSelectedBranch() {
  if (!m_pDocument) return;
  const TreeListItem* data = m_pTree->GetItemData(m_pTree->CurrentItem());
  // A current row that is a parameter or connector gives null, not the branch around it. The old
  // selection is overwritten in that case too, so a command cannot act on a branch chosen earlier.
  m_pDocument->m_pSelectedBranch = data ? dynamic_cast<model::DescBranch*>(data->GetElement()) : nullptr;
}

void CGVZ880TreeListView::OnFolderCommand(int id) {
  if (!m_pDocument) return;
  // The document's branch methods take no argument and work from the stored selection, so it has
  // to be renewed before each of them is called.
  SetSelectedBranch();
  switch (id) {
    case cmd::kReadBranch: m_pDocument->OnReadBranch(); break;
    case cmd::kWriteBranch: m_pDocument->OnWriteBranch(); break;
    case cmd::kWriteChangedBranch: m_pDocument->OnWriteChangedBranch(); break;
    case cmd::kCompareBranch: m_pDocument->OnCompareBranch(); break;
    default: break;
  }
}

void CGVZ880TreeListView::OnHelp() {
  if (!m_pDocument) return;
  const model::TreeItem current = m_pTree->CurrentItem();
  const TreeListItem* data = m_pTree->GetItemData(current);
  model::Parameter* parameter = data ? data->GetParameter() : nullptr;
  // Help exists for parameter rows alone; on a branch or heading the key does nothing and the
  // parameter described before stays in the document.
  if (!parameter) return;
  m_pDocument->m_pDescribedParameter = parameter;
  m_pTree->setFocus();
  const QRect itemRect = m_pTree->visualItemRect(Q(*m_pTree, current));
  const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
  // Places the popup level with the middle of the second column, moved by the row's indent. With
  // the header at screen position 100, columns of 300 and 100, an indent of 40 and a frame of 1, x
  // is 100 + 300 + 50 + 40 - 1 = 489.
  const int x = m_pTree->header()->mapToGlobal(QPoint(0, 0)).x() + m_pTree->GetColumnWidth(0) +
                m_pTree->GetColumnWidth(1) / 2 + itemRect.left() - frame;
  // The row's rectangle is in viewport coordinates, so the viewport does the conversion; going
  // through the header would miss the header's own height.
  const int y = m_pTree->viewport()->mapToGlobal(QPoint(0, itemRect.center().y())).y();
  ShowParameterHelp(*m_pDescriptionTip, *parameter, m_pDocument->m_strTooltipFile,
                    m_pDocument->m_Device.m_ProgramSettings.GetValue("A.Len"), std::max(x, 0), std::max(y, 0));
}

// No value means that the current row is no branch, which keeps that case apart from a branch with
// an empty name.
std::optional<std::string> CGVZ880TreeListView::SelectedBranchName() const {
  const TreeListItem* data = m_pTree->GetItemData(m_pTree->CurrentItem());
  const auto* branch = data ? dynamic_cast<const model::DescBranch*>(data->GetElement()) : nullptr;
  if (!branch) return std::nullopt;
  return branch->GetName();
}

// --- searches ------------------------------------------------------------------------------------

model::TreeItem CGVZ880TreeListView::FindItemForParameter(model::TreeItem start, const std::string& text,
                                                          const model::TreeObject& element) const {
  // Searches depth first and returns the first match, testing each child before its descendants
  // but never the start row itself. An element of std::monostate matches any object and an empty
  // text any label; with both, the first child that has item data is returned.
  QTreeWidgetItem* q = Q(*m_pTree, start);
  if (!q) return nullptr;
  const bool anyElement = std::holds_alternative<std::monostate>(element);
  for (int i = 0; i < q->childCount(); ++i) {
    const model::TreeItem child = CTreeListCtrl::Handle(q->child(i));
    const TreeListItem* data = m_pTree->GetItemData(child);
    if (data && (anyElement || data->m_pObject == element) && (text.empty() || data->Column(0) == text))
      return child;
    if (model::TreeItem found = FindItemForParameter(child, text, element)) return found;
  }
  return nullptr;
}

bool CGVZ880TreeListView::IsRed(model::TreeItem item) const {
  return m_pTree->GetItemData(item) && m_pTree->GetItemColor(item) == model::kColourRed;
}

namespace {
// Steps to the neighbour under the same parent, or among the top-level rows when there is no
// parent. Past either end it gives null, which ends the loops that walk with it.
QTreeWidgetItem* Sibling(QTreeWidgetItem* item, bool down) {
  if (!item) return nullptr;
  QTreeWidgetItem* parent = item->parent();
  QTreeWidget* tree = item->treeWidget();
  const int index = parent ? parent->indexOfChild(item) : tree->indexOfTopLevelItem(item);
  const int next = down ? index + 1 : index - 1;
  const int count = parent ? parent->childCount() : tree->topLevelItemCount();
  if (next < 0 || next >= count) return nullptr;
  return parent ? parent->child(next) : tree->topLevelItem(next);
}
}  // namespace

model::TreeItem CGVZ880TreeListView::SearchSiblings(model::TreeItem start, bool down) {
  for (QTreeWidgetItem* q = Q(*m_pTree, start); q; q = Sibling(q, down)) {
    const model::TreeItem item = CTreeListCtrl::Handle(q);
    // A row that is not red is passed over with all that lies below it, so a red row can be
    // reached only while the branches above it are red too.
    if (!IsRed(item)) continue;
    const model::TreeItem child = m_pTree->GetFirstOrLastChild(item, down);
    // A red row without children is the result. A red branch is never returned itself: it is
    // opened and searched, and if nothing red is found inside, it stays open and the search goes
    // on with its next sibling.
    if (!child) return item;
    q->setExpanded(true);
    if (model::TreeItem found = SearchSiblings(child, down)) return found;
  }
  return nullptr;
}

model::TreeItem CGVZ880TreeListView::FindProblemItem(model::TreeItem item, bool down, bool first) {
  QTreeWidgetItem* q = Q(*m_pTree, item);
  if (!q) return nullptr;
  QTreeWidgetItem* start = q;
  // Keeps the current row from being found again. Going down from a branch starts at the branch,
  // whose children come next; going down from a leaf, or up from any row, starts at the neighbour.
  // On the third of five leaves, down begins at the fourth and up at the second.
  if (first) start = (q->childCount() == 0 || !down) ? Sibling(q, down) : q;
  if (model::TreeItem found = SearchSiblings(CTreeListCtrl::Handle(start), down)) return found;
  // Then the later (or earlier) siblings of each ancestor, up to the main tree's item.
  for (QTreeWidgetItem* ancestor = q->parent(); ancestor && CTreeListCtrl::Handle(ancestor) != m_hMainItem;
       ancestor = ancestor->parent()) {
    // Begins beside the ancestor, not at it, since the part below it has been covered. The stop at
    // the main item works for rows below that item; a start elsewhere climbs to the top level.
    if (model::TreeItem found = SearchSiblings(CTreeListCtrl::Handle(Sibling(ancestor, down)), down)) return found;
  }
  return nullptr;
}

// Nothing selected (a tree just built): the search covers the whole main tree, from its first branch
// down or from its last one up, instead of reporting no problems where red items are shown.
model::TreeItem CGVZ880TreeListView::FindProblemFromEnd(bool down) {
  QTreeWidgetItem* main = Q(*m_pTree, m_hMainItem);
  if (!main || main->childCount() == 0) return nullptr;
  QTreeWidgetItem* start = main->child(down ? 0 : main->childCount() - 1);
  // The false lets the starting branch itself be examined. With true, going up would skip the last
  // branch, and going down would skip a first branch that has no children.
  return FindProblemItem(CTreeListCtrl::Handle(start), down, false);
}

// --- sorting -------------------------------------------------------------------------------------

void CGVZ880TreeListView::SortChildrenDeep(model::TreeItem item, int column, bool flag) {
  QTreeWidgetItem* q = Q(*m_pTree, item);
  if (!q || q->childCount() == 0) return;
  // Sorted before the loop so that the index runs over a settled order. The recursion rearranges
  // rows below each child and not the children themselves, so each is visited once.
  m_pTree->SortChildren(item, column, flag);
  for (int i = 0; i < q->childCount(); ++i) SortChildrenDeep(CTreeListCtrl::Handle(q->child(i)), column, flag);
}

void CGVZ880TreeListView::SortItems(int column, bool flag, model::TreeItem first) {
  // Sorts below the given row and below each sibling after it. These rows keep their own order, so
  // the top level of the tree is not rearranged.
  for (QTreeWidgetItem* q = Q(*m_pTree, first); q; q = Sibling(q, true))
    SortChildrenDeep(CTreeListCtrl::Handle(q), column, flag);
}

void CGVZ880TreeListView::OnHeaderClicked(int column) {
  if (column < 0 || column >= m_pTree->ColumnCount()) return;
  const int image = m_pTree->GetSortImage(column);
  // The column's image tells how it was sorted last: 0 after true, 1 after false, negative when
  // another column was sorted. Repeated clicks on a column that starts negative therefore give
  // true, false, true. The image has to be read before the loop below resets it.
  const bool flag = image < 0 || image == 1;
  for (int c = 0; c < m_pTree->ColumnCount(); ++c) m_pTree->SetSortImage(c, -1);
  m_pTree->SetSortImage(column, flag ? 0 : 1);
  if (m_pTree->topLevelItemCount() > 0) SortItems(column, flag, CTreeListCtrl::Handle(m_pTree->topLevelItem(0)));
  m_pTree->viewport()->update();
}

}  // namespace ui
