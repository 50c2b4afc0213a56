#include "app/wait_cursor.h"
#include "ui/main_frame.h"
#include "ui/service_commands.h"

#include "app/gvz880_app_document.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QIcon>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QUrl>

#include <cstdio>
#include <set>
#include <utility>

#include "app/document_framework.h"
#include "app/gvz880_app.h"
#include "app/gvz880_doc.h"
#include "app/qt_prompt.h"
#include "link/exchange_operations.h"
#include "link/qt/exchange_dialog.h"
#include "measurement/protocol_archiving.h"
#include "measurement/protocol_names.h"
#include "measurement/protocol_record.h"
#include "model/app_state.h"
#include "model/parameter.h"
#include "platform/bridge.h"
#include "platform/text.h"
#include "ui/main_frame_texts.h"
#include "ui/object_table_view.h"
#include "ui/icons.h"
#include "ui/param_tree_ctrl.h"
#include "ui/table_view_texts.h"
#include "ui/tree_list_view.h"

namespace ui {

namespace {

QString Qt8(const char* text) { return QString::fromUtf8(text); }
QString Qt8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The commands the configuration document carries (its command table).
const std::set<int>& DocumentCommandIds() {
  static const std::set<int> ids = {
      cmd::kCheckLink,      cmd::kReadAll,        cmd::kWriteAll,         cmd::kWriteChanged,
      cmd::kCompare,        cmd::kWriteFailed,    cmd::kReadBranchDoc,    cmd::kWriteBranchDoc,
      cmd::kWriteChangedBranchDoc, cmd::kCompareBranchDoc, cmd::kReadStructure, cmd::kInitDevice,
      cmd::kSendAply,       cmd::kNewLevel,       cmd::kShowLinearIndex,  cmd::kImmediateWrite,
      cmd::kNoAttributes,   cmd::kConverterSemiAuto, cmd::kConverterAuto, cmd::kChangePasswords,
      cmd::kForbidden,      cmd::kFileSave,       cmd::kFileSaveAs,
  };
  return ids;
}

std::tm SystemNow() { return measurement::LocalNow(); }

bool SameDay(const std::tm& a, const std::tm& b) { return a.tm_yday == b.tm_yday && a.tm_year == b.tm_year; }

bool IsDocumentFile(const QString& path) {
  return path.endsWith(Qt8(texts::kDocumentExtension), Qt::CaseInsensitive) && QFileInfo(path).isFile();
}

using app::WaitCursor;

}  // namespace

// --- creation ------------------------------------------------------------------------------------

CMainFrame::CMainFrame(const app::FrameContext& context, FrameServices services)
    : m_Context(context), m_Services(std::move(services)) {
  if (!m_Services.bridge && app::CGVZ880App::Instance()) m_Services.bridge = &app::CGVZ880App::Instance()->Bridge();
  if (m_Services.bridge) {
    m_pBridge = m_Services.bridge;
  } else {
    m_pOwnBridge = std::make_unique<platform::UiBridge>();
    m_pOwnWakeup = std::make_unique<app::QtBridgeWakeup>(*m_pOwnBridge);
    m_pBridge = m_pOwnBridge.get();
  }
  setObjectName("mainFrame");
  setWindowIcon(FrameIcon("frame_app"));
  ApplyWindowFlags();
  OnCreate();
  OnCreateClient();
  SetExchangeHost(this);
  SetPolledValueHandler([this](const PolledValue& v) { return DeliverPolledValue(v); });
  if (app::CGVZ880Doc* doc = Document()) InstallDocumentHooks(*doc);
  OnUpdateFrameTitle();
}

void CMainFrame::ApplyWindowFlags() {
  // While a job fixed the placement the window offers no minimise and maximise buttons: window
  // managers on Linux give the program no way to refuse them (Wayland none to refuse a move either).
  Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (m_bFixedPlacement) flags |= Qt::CustomizeWindowHint;
  else flags |= Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;
  setWindowFlags(flags);
}

void CMainFrame::OnCreate() {
  CreateActions();
  CreateMenus();
  CreateToolBar();
  CreateStatusBar();
  m_dtLastDay = Now();
  m_DayTimer.setInterval(kTimerPeriodMs);
  connect(&m_DayTimer, &QTimer::timeout, this, [this] { OnTimer(kDayTimerId); });
  m_DayTimer.start();
  model::AppState& state = model::theAppState();
  const bool noDevice = (state.m_dwModeFlags.load() & model::kModeNoDevice) != 0;
  if (noDevice) m_pDeviceMenu->setEnabled(false);
  state.m_bMenuImmediateWrite = state.m_bImmediateWrite.load();
  if (state.m_bAutoRead && (state.m_dwModeFlags.load() & (model::kModeNoDevice | model::kModeSilent)) != 0)
    state.m_bAutoRead = false;
  m_ToolbarTimer.setInterval(kTimerPeriodMs);
  connect(&m_ToolbarTimer, &QTimer::timeout, this, [this] { UpdateCommandStates(); });
  m_ToolbarTimer.start();
}

void CMainFrame::OnCreateClient() {
  m_pTabs = new QTabWidget(this);
  m_pTabs->setObjectName("pTab");
  m_pTreeView = new CGVZ880TreeListView(m_pTabs);
  m_pTreeView->setObjectName("pTabView1");
  m_pTreeView->m_IsCommandLineJob = [] {
    return (model::theAppState().m_dwJobFlags.load() & model::kJobCommandLine) != 0;
  };
  m_pTreeView->m_HasMainWindow = [] { return true; };
  m_pTreeView->SetDocument(Document());
  m_pTabs->addTab(m_pTreeView, FrameIcon("frame_trees"), Qt8(texts::kTabTrees));
  m_Tabs[kTabTreesId] = m_pTreeView;
  CreateTableViews();
  setCentralWidget(m_pTabs);
  m_pShownView = m_pTabs->currentWidget();
  connect(m_pTabs, &QTabWidget::currentChanged, this, [this] { OnTabChanged(); });
  connect(m_pTreeView, &CGVZ880TreeListView::selectionChanged, this, [this] { UpdateCommandStates(); });
  SelectInitialTab();
  UpdateTabVisibility();
  m_AutoReadTimer.setInterval(kTimerPeriodMs);
  connect(&m_AutoReadTimer, &QTimer::timeout, this, [this] { OnTimer(kAutoReadTimerId); });
  m_AutoReadTimer.start();
  m_nAutoReadTimer = kAutoReadTimerId;
}

void CMainFrame::CreateTableViews() {
  const struct {
    int id;
    const char* name;
    const char* title;
  } tables[] = {{kTabObject1Id, "pTabView2", texts::kTabTable1}, {kTabObject2Id, "pTabView3", texts::kTabTable2}};
  for (std::size_t i = 0; i < m_pTableViews.size(); ++i) {
    auto* view = new CGVZ880TableView(m_pTabs);
    view->setObjectName(tables[i].name);
    view->SetDocument(Document());
    view->m_ActiveTabId = [this] { return ActiveTabId(); };
    view->m_HasMainWindow = [] { return true; };
    // The tree only: the other table refills whenever its tab is shown, and this one, refilled in the
    // middle of its own edit, would lose the cell being edited.
    view->m_UpdateOtherViews = [this](const void* sender) { m_pTreeView->OnUpdate(sender, 0); };
    view->m_ShowTreeTab = [this]() -> CGVZ880TreeListView* {
      SelectTab(kTabTreesId);
      return ActiveTabId() == kTabTreesId ? m_pTreeView : nullptr;
    };
    m_pTabs->addTab(view, FrameIcon("frame_table"), Qt8(tables[i].title));
    m_Tabs[tables[i].id] = view;
    m_pTableViews[i] = view;
  }
}

CGVZ880TableView* CMainFrame::TableView(int index) const {
  return index >= 0 && index < static_cast<int>(m_pTableViews.size()) ? m_pTableViews[static_cast<std::size_t>(index)]
                                                                       : nullptr;
}

CGVZ880TableView* CMainFrame::ActiveTableView() const {
  const int id = ActiveTabId();
  if (id == kTabObject1Id) return m_pTableViews[0];
  if (id == kTabObject2Id) return m_pTableViews[1];
  return nullptr;
}

void CMainFrame::OnTabChanged() {
  QWidget* shown = m_pTabs->currentWidget();
  if (shown != m_pShownView) {
    m_pShownView = shown;
    // Before the document's first update the views have nothing to show yet.
    if (CGVZ880TableView* table = ActiveTableView(); table && m_bViewsReady) table->OnActivateView(true);
  }
  UpdateCommandStates();
}

void CMainFrame::UpdateAllViews(const void* sender, long hint) {
  m_pTreeView->OnUpdate(sender, hint);
  for (CGVZ880TableView* table : m_pTableViews)
    if (table) table->OnUpdate(sender, hint);
}

void CMainFrame::SelectInitialTab() {
  const app::CGVZ880Doc* doc = Document();
  if (!doc) return;
  int tab = kTabTreesId;
  if (doc->m_nModification == app::kStandardDevice && model::theAppState().m_nAccessLevel == model::kAccessMinimal)
    tab = kTabObject1Id;
  if (!SelectTab(tab)) SelectTab(kTabTreesId);
}

void CMainFrame::UpdateTabVisibility() {
  const app::CGVZ880Doc* doc = Document();
  auto it = m_Tabs.find(kTabObject2Id);
  if (!doc || it == m_Tabs.end()) return;
  const int index = m_pTabs->indexOf(it->second);
  // The tab shown at the moment keeps its state.
  if (index < 0 || index == m_pTabs->currentIndex()) return;
  m_pTabs->setTabEnabled(index, doc->m_nModification == app::kStandardDevice);
}

QAction* CMainFrame::AddAction(int id, const char* text, const char* icon) {
  auto* action = new QAction(Qt8(text), this);
  if (icon) action->setIcon(FrameIcon(icon));
  QString tip = Qt8(text);
  tip.remove('&');
  action->setStatusTip(tip);
  action->setToolTip(tip);
  connect(action, &QAction::triggered, this, [this, id] { RouteCommand(id); });
  m_Actions[id] = action;
  return action;
}

void CMainFrame::CreateActions() {
  AddAction(cmd::kFileNew, texts::kCmdNew, "toolbar_new")->setShortcut(QKeySequence::New);
  AddAction(cmd::kFileOpen, texts::kCmdOpen, "toolbar_open")->setShortcut(QKeySequence::Open);
  AddAction(cmd::kFileSave, texts::kCmdSave, "toolbar_save")->setShortcut(QKeySequence::Save);
  AddAction(cmd::kFileSaveAs, texts::kCmdSaveAs);
  AddAction(cmd::kFilePrint, table_texts::kCmdPrint)->setShortcut(QKeySequence::Print);
  AddAction(cmd::kExportDbf, texts::kCmd302);
  AddAction(cmd::kImportDbf, texts::kCmd303);
  AddAction(cmd::kExportHtml, texts::kCmd154);
  AddAction(cmd::kAppExit, texts::kCmdExit);
  AddAction(cmd::kReadAll, texts::kCmd139, "toolbar_read_all");
  AddAction(cmd::kWriteAll, texts::kCmd140, "toolbar_write_all");
  AddAction(cmd::kWriteChanged, texts::kCmd256, "toolbar_write_changed");
  AddAction(cmd::kCompare, texts::kCmd257, "toolbar_compare");
  AddAction(cmd::kWriteFailed, texts::kCmd147);
  AddAction(cmd::kReadBranch, texts::kCmd284, "toolbar_read_branch");
  AddAction(cmd::kWriteBranch, texts::kCmd285, "toolbar_write_branch");
  AddAction(cmd::kWriteChangedBranch, texts::kCmd281);
  AddAction(cmd::kCompareBranch, texts::kCmd282);
  AddAction(cmd::kReadStructure, texts::kCmd272);
  AddAction(cmd::kCheckLink, texts::kCmd138);
  AddAction(cmd::kSingleParameter, texts::kCmd141);
  AddAction(cmd::kInitDevice, texts::kCmd263);
  AddAction(cmd::kSendAply, texts::kCmd266);
  AddAction(cmd::kCalibrate, texts::kCmd32800);
  AddAction(cmd::kRegulation, texts::kCmd32824);
  AddAction(cmd::kGraph1, texts::kCmd32804);
  AddAction(cmd::kGraph2, texts::kCmd32805);
  AddAction(cmd::kPrevProblem, texts::kCmd278, "toolbar_prev_problem");
  AddAction(cmd::kNextProblem, texts::kCmd279, "toolbar_next_problem");
  AddAction(cmd::kAutoReadMode, texts::kCmd134, "toolbar_auto_read");
  AddAction(cmd::kImmediateWrite, texts::kCmd271);
  AddAction(cmd::kNoAttributes, texts::kCmd294);
  AddAction(cmd::kShowLinearIndex, texts::kCmd145);
  AddAction(cmd::kConverterSemiAuto, texts::kCmd32810);
  AddAction(cmd::kConverterAuto, texts::kCmd32811);
  AddAction(cmd::kNewLevel, texts::kCmd264);
  AddAction(cmd::kProgramNetSettings, texts::kCmd268);
  AddAction(cmd::kStructureReport, texts::kCmd265);
  AddAction(cmd::kExportProtocol, texts::kCmd288);
  AddAction(cmd::kChangePasswords, texts::kCmd296);
  AddAction(cmd::kAppAbout, texts::kCmdAbout, "toolbar_about");
  QAction* help = AddAction(cmd::kHelp, "F1");
  help->setShortcut(Qt::Key_F1);
  help->setShortcutContext(Qt::WindowShortcut);
  addAction(help);  // a shortcut without a menu entry
  for (int id : {cmd::kAutoReadMode, cmd::kImmediateWrite, cmd::kNoAttributes, cmd::kShowLinearIndex,
                 cmd::kConverterSemiAuto, cmd::kConverterAuto})
    m_Actions[id]->setCheckable(true);
  m_pConverterGroup = new QActionGroup(this);
  m_pConverterGroup->addAction(m_Actions[cmd::kConverterSemiAuto]);
  m_pConverterGroup->addAction(m_Actions[cmd::kConverterAuto]);
}

void CMainFrame::CreateMenus() {
  auto add = [this](QMenu* menu, std::initializer_list<int> ids) {
    for (int id : ids) {
      if (id == 0) menu->addSeparator();
      else menu->addAction(m_Actions.at(id));
    }
  };
  m_pFileMenu = menuBar()->addMenu(Qt8(texts::kFileMenuName));
  add(m_pFileMenu, {cmd::kFileNew, cmd::kFileOpen, cmd::kFileSave, cmd::kFileSaveAs, 0, cmd::kFilePrint, 0,
                    cmd::kExportDbf, cmd::kImportDbf, 0});
  m_pRecentMenu = m_pFileMenu;
  m_pFileMenu->addSeparator();
  add(m_pFileMenu, {cmd::kAppExit});
  connect(m_pFileMenu, &QMenu::aboutToShow, this, [this] { FillRecentFiles(); });

  m_pDeviceMenu = menuBar()->addMenu(Qt8(texts::kMenuDevice));
  add(m_pDeviceMenu, {cmd::kReadAll, cmd::kWriteAll, cmd::kWriteChanged, cmd::kCompare, cmd::kWriteFailed, 0,
                      cmd::kReadBranch, cmd::kWriteBranch, cmd::kWriteChangedBranch, cmd::kCompareBranch, 0,
                      cmd::kPrevProblem, cmd::kNextProblem, 0, cmd::kReadStructure, cmd::kCheckLink,
                      cmd::kSingleParameter, 0, cmd::kCalibrate, cmd::kRegulation, cmd::kGraph1, cmd::kGraph2, 0,
                      cmd::kInitDevice, cmd::kSendAply});

  QMenu* modes = menuBar()->addMenu(Qt8(texts::kModesMenu));
  add(modes, {cmd::kAutoReadMode, cmd::kImmediateWrite, cmd::kNoAttributes, cmd::kShowLinearIndex, 0});
  QMenu* converter = modes->addMenu(Qt8(texts::kMenuConverter));
  add(converter, {cmd::kConverterSemiAuto, cmd::kConverterAuto});
  modes->addSeparator();
  add(modes, {cmd::kNewLevel});

  QMenu* service = menuBar()->addMenu(Qt8(texts::kServiceMenu));
  add(service, {cmd::kProgramNetSettings, cmd::kStructureReport, 0, cmd::kExportProtocol, cmd::kExportHtml, 0,
                cmd::kChangePasswords});

  QMenu* help = menuBar()->addMenu(Qt8(texts::kMenuHelp));
  add(help, {cmd::kAppAbout});
  for (QMenu* menu : menuBar()->findChildren<QMenu*>())
    connect(menu, &QMenu::aboutToShow, this, [this] { UpdateCommandStates(); });
}

void CMainFrame::CreateToolBar() {
  m_pToolBar = addToolBar(Qt8(texts::kToolbarTitle));
  m_pToolBar->setObjectName("toolBar");
  m_pToolBar->setIconSize(QSize(16, 16));
  m_pToolBar->setMovable(true);
  m_pToolBar->setAllowedAreas(Qt::AllToolBarAreas);
  for (int id : {cmd::kFileNew, cmd::kFileOpen, cmd::kFileSave, 0, cmd::kReadAll, cmd::kWriteAll,
                 cmd::kWriteChanged, cmd::kCompare, 0, cmd::kReadBranch, cmd::kWriteBranch, 0, cmd::kPrevProblem,
                 cmd::kNextProblem, 0, cmd::kAutoReadMode, 0, cmd::kAppAbout}) {
    if (id == 0) m_pToolBar->addSeparator();
    else m_pToolBar->addAction(m_Actions.at(id));
  }
}

void CMainFrame::CreateStatusBar() {
  statusBar()->setObjectName("statusBar");
  statusBar()->showMessage(Qt8(texts::kStatusReady));
  // A command's prompt goes when the pointer leaves its button or menu item; the idle text comes back
  // instead of an empty bar.
  connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString& message) {
    if (message.isEmpty() && !m_bDestroying) statusBar()->showMessage(Qt8(texts::kStatusReady));
  });
}

void CMainFrame::FillRecentFiles() {
  for (QAction* a : m_pFileMenu->actions())
    if (a->property("recentFile").isValid()) {
      m_pFileMenu->removeAction(a);
      a->deleteLater();
    }
  app::CDocument* document = m_Context.document;
  app::CSingleDocTemplate* tmpl = document ? document->GetDocTemplate() : nullptr;
  if (!tmpl) return;
  const auto& files = tmpl->RecentFiles().Files();
  QAction* exit = m_Actions.at(cmd::kAppExit);
  for (std::size_t i = 0; i < files.size() && i < static_cast<std::size_t>(app::kRecentFileCount); ++i) {
    // A "&" of the path would mark the letter after it as the entry's key and vanish from the menu.
    QString path = Qt8(files[i]);
    path.replace(u'&', QStringLiteral("&&"));
    auto* a = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(path), m_pFileMenu);
    a->setProperty("recentFile", true);
    const int id = app::cmd::kFileMru1 + static_cast<int>(i);
    connect(a, &QAction::triggered, this, [this, id] { RouteCommand(id); });
    m_pFileMenu->insertAction(exit, a);
  }
}

void CMainFrame::InstallDocumentHooks(app::CGVZ880Doc& document) {
  // Automatic reading (timer 3) reads each missing value with the exchange engine's single read, not
  // as part of a group: no exchange dialog runs, and its progress is not this read's to count.
  document.m_Device.SetParameterReader([](model::Parameter& p) { return ::ReadParameter(&p, 0); });
  app::DocumentUi& ui = document.Ui();
  ui.hasMainWindow = [] { return true; };
  ui.hasMenu = [] { return true; };
  ui.updateAllViews = [this] { UpdateAllViews(nullptr, 0); };
  ui.protocolResumed = [this] { m_pTreeView->WriteHeldRecords(); };
  ui.clearTreeViews = [this] {
    m_pTreeView->ClearTree();
    // The tables' cells refer to the same parameters.
    for (CGVZ880TableView* table : m_pTableViews)
      if (table) table->ForgetParameters();
  };
  ui.activateTab = [this](int id) { SelectTab(id); };
  ui.waitCursor = [](bool on) {
    if (on) QApplication::setOverrideCursor(Qt::WaitCursor);
    else QApplication::restoreOverrideCursor();
  };
  ui.setMenuCheck = [this](int id, bool checked) { ApplyMenuCheck(id, checked); };
  ui.sendNewFileCommand = [this] { SendCommand(cmd::kFileNew); };
  InstallServiceDialogHooks(document, this);
  if (app::CDocument* base = m_Context.document) {
    base->SetUpdateViewsHandler([this](const void* sender, long hint) { UpdateAllViews(sender, hint); });
    base->SetTitleChangedHandler([this] { OnUpdateFrameTitle(); });
  }
}

app::FrameFactory MainFrameFactory(FrameServices services) {
  return [services](const app::FrameContext& context) -> std::unique_ptr<app::IMainFrame> {
    return std::make_unique<CMainFrame>(context, services);
  };
}

// --- destruction ---------------------------------------------------------------------------------

CMainFrame::~CMainFrame() {
  m_bDestroying = true;
  // The views go with the window; what they signal while they go no longer reaches the frame.
  if (m_pTreeView) disconnect(m_pTreeView, nullptr, this, nullptr);
  if (m_pTabs) disconnect(m_pTabs, nullptr, this, nullptr);
  // An edit still open in a table goes unended, as the tree's does: the window is being destroyed (the
  // save question, if any, has been asked), and its value must not reach the configuration now.
  for (CGVZ880TableView* table : m_pTableViews) {
    if (!table) continue;
    table->Grid().DiscardEdit();
    table->SetDocument(nullptr);
  }
  m_AutoReadTimer.stop();
  m_nAutoReadTimer = 0;
  m_DayTimer.stop();
  m_ToolbarTimer.stop();
  // The job threads end on the stop event by themselves; they are waited for, never killed.
  if (m_Services.stopJobThreads) m_Services.stopJobThreads();
  // The worker threads reach the frame as their exchange host; they are stopped (while the frame
  // still runs the work they send) before the frame stops being the host.
  SetPolledValueHandler({});
  if (app::CGVZ880Doc* doc = Document()) doc->StopWorkerThreads();
  if (GetExchangeHost() == this) SetExchangeHost(nullptr);
  if (app::CGVZ880Doc* doc = Document()) {
    app::DocumentUi& ui = doc->Ui();
    ui.hasMainWindow = nullptr;
    ui.hasMenu = nullptr;
    ui.updateAllViews = nullptr;
    ui.clearTreeViews = nullptr;
    ui.activateTab = nullptr;
    ui.waitCursor = nullptr;
    ui.setMenuCheck = nullptr;
    ui.sendNewFileCommand = nullptr;
    ui.runApplyDialog = nullptr;
  }
  if (app::CDocument* base = m_Context.document) {
    base->SetUpdateViewsHandler({});
    base->SetTitleChangedHandler({});
  }
  if (m_pOwnBridge) m_pOwnBridge->Shutdown();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // The frame never closes itself: the application asks the save question and destroys it. Once the
  // destruction has begun a close request does nothing.
  event->ignore();
  RequestClose();
}

void CMainFrame::RequestClose() {
  if (m_bDestroying || !m_Context.requestClose) return;
  // Left open, the editor ended only as the window was destroyed, and wrote to the device after the
  // save question had been asked.
  EndPendingEdits();
  m_Context.requestClose();
}

void CMainFrame::EndPendingEdits() {
  // A value typed in the tree or a table and not yet ended ends now, as a click elsewhere would end
  // it: it is checked, and written when immediate writing is on, while the configuration it was
  // typed into is still the one shown, and a save question that follows knows of it.
  if (m_pTreeView) m_pTreeView->Tree().CommitEditors();
  for (CGVZ880TableView* table : m_pTableViews)
    if (table) table->Grid().EndEdit(false);
}

void CMainFrame::EndEditsBeforeExchange() {
  // A menu or the toolbar leaves the focus in the editor; the exchange dialog took it only once the
  // operation ran, and the edit's immediate write went on the line beside the operation and into
  // its log. An editor left as it opened stays: it changes nothing whenever it ends, and shows the
  // value the operation reads meanwhile.
  if (m_pTreeView) m_pTreeView->Tree().CommitEditedEditors();
  for (CGVZ880TableView* table : m_pTableViews)
    if (table) table->Grid().EndEdit(true);
}

bool CMainFrame::ReplacesConfiguration(int commandId) {
  // A new document or a file: the editor would end only when the tree is built again, with its
  // value going into the configuration that replaced the one it was typed into.
  return commandId == cmd::kFileNew || commandId == cmd::kFileOpen ||
         (commandId >= app::cmd::kFileMru1 && commandId < app::cmd::kFileMru1 + app::kRecentFileCount);
}

bool CMainFrame::SavesConfiguration(int commandId) {
  // The toolbar's and the menu's save leave the focus in the editor: the file was written without
  // the value being typed, which ended only afterwards and marked the saved document changed again.
  return commandId == cmd::kFileSave || commandId == cmd::kFileSaveAs;
}

bool CMainFrame::StartsExchange(int commandId) {
  switch (commandId) {
    case cmd::kReadAll:
    case cmd::kWriteAll:
    case cmd::kWriteChanged:
    case cmd::kCompare:
    case cmd::kWriteFailed:
    case cmd::kReadBranch:
    case cmd::kWriteBranch:
    case cmd::kWriteChangedBranch:
    case cmd::kCompareBranch:
    case cmd::kReadBranchDoc:
    case cmd::kWriteBranchDoc:
    case cmd::kWriteChangedBranchDoc:
    case cmd::kCompareBranchDoc:
    case cmd::kCompareCells:
    case cmd::kReadStructure:
    case cmd::kInitDevice: return true;
    default: return false;
  }
}

// --- IMainFrame ----------------------------------------------------------------------------------

app::CGVZ880Doc* CMainFrame::Document() const {
  app::CDocument* document = m_Context.document;
  if (!document) return nullptr;
  if (m_Services.configuration) return m_Services.configuration(document);
  return app::ConfigurationDocument(document);
}

void CMainFrame::InitialUpdateFrame(app::CDocument& document) {
  m_Context.document = &document;
  if (!Document()) {
    // Without it the views stay empty and no exchange can run: say so where a job's log goes.
    std::fputs("gvz880: the main window cannot reach the configuration document; the trees stay empty\n", stderr);
  }
  m_pTreeView->SetDocument(Document());
  if (app::CGVZ880Doc* doc = Document()) InstallDocumentHooks(*doc);
  m_pTreeView->OnInitialUpdate();
  for (CGVZ880TableView* table : m_pTableViews) {
    table->SetDocument(Document());
    table->OnInitialUpdate();
  }
  m_bViewsReady = true;
  UpdateTabVisibility();
  OnUpdateFrameTitle();
  UpdateCommandStates();
}

// A window nobody gave a size restores from maximised to the few hundred pixels its contents ask for;
// as a window system places a new window, it gets most of the screen instead.
void CMainFrame::GiveDefaultNormalSize() {
  if (isVisible() || testAttribute(Qt::WA_Resized)) return;
  const QScreen* shownOn = screen();
  if (!shownOn) return;
  const QRect area = shownOn->availableGeometry();
  setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, area.size() * 3 / 4, area));
}

void CMainFrame::ShowWindow(app::FrameShow how) {
  GiveDefaultNormalSize();
  switch (how) {
    case app::FrameShow::Normal: showNormal(); break;
    case app::FrameShow::Maximized: showMaximized(); break;
    case app::FrameShow::Minimized: showMinimized(); break;
  }
}

void CMainFrame::MoveWindow(int x, int y, int width, int height) { setGeometry(x, y, width, height); }

void CMainFrame::UpdateWindow() { repaint(); }

void CMainFrame::PostCommand(int commandId) {
  QMetaObject::invokeMethod(this, [this, commandId] { RouteCommand(commandId); }, Qt::QueuedConnection);
}

void CMainFrame::SendCommand(int commandId) { RouteCommand(commandId); }

void CMainFrame::SetFixedPlacement(bool fixed) {
  if (m_bFixedPlacement == fixed) return;
  m_bFixedPlacement = fixed;
  const bool shown = isVisible();
  const QRect placed = geometry();
  ApplyWindowFlags();  // hides the window
  if (shown) {
    setGeometry(placed);
    show();
  }
}

void CMainFrame::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange || !m_bFixedPlacement) return;
  // A window manager that minimises or maximises anyway: back to the placed window.
  if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))
    QMetaObject::invokeMethod(this, [this] { setWindowState(Qt::WindowNoState); }, Qt::QueuedConnection);
}

void CMainFrame::DragAcceptFiles(bool accept) { setAcceptDrops(accept); }

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile() && IsDocumentFile(url.toLocalFile())) {
      event->acceptProposedAction();
      return;
    }
  event->ignore();
}

void CMainFrame::dropEvent(QDropEvent* event) {
  for (const QUrl& url : event->mimeData()->urls()) {
    if (!url.isLocalFile() || !IsDocumentFile(url.toLocalFile())) continue;
    event->acceptProposedAction();
    const QByteArray path = url.toLocalFile().toUtf8();
    // Opened after the drop has finished, as the open command would.
    QMetaObject::invokeMethod(this, [this, file = path.toStdString()] {
      if (!m_Context.openDroppedFile) return;
      EndPendingEdits();
      m_Context.openDroppedFile(file);
    }, Qt::QueuedConnection);
    return;
  }
  event->ignore();
}

// --- the exchange host ---------------------------------------------------------------------------

void CMainFrame::RunExchangeDialog(ExchangeMode mode) {
  if (m_Services.runExchangeDialog) {
    m_Services.runExchangeDialog(mode);
    return;
  }
  CExchangeDlg dialog(mode, this);
  dialog.exec();
}

void CMainFrame::OnJobAply() {
  if (app::CGVZ880Doc* doc = Document()) doc->OnSendAply();
}

void CMainFrame::OnJobSave() {
  if (app::CGVZ880Doc* doc = Document()) doc->SaveToCommandLineFile();
}

void CMainFrame::SetDocumentModified() {
  if (app::CDocument* doc = m_Context.document) doc->SetModifiedFlag(true);
  // The configuration's own flag too: the end of a menu command takes the framework's flag from it,
  // and the mark of the exchange that the command ran would be gone with the values it read.
  if (app::CGVZ880Doc* configuration = Document()) configuration->SetModifiedFlag(true);
}

int CMainFrame::DeliverPolledValue(const PolledValue& value) {
  // A value that comes after midnight belongs to the new day, also before the timer's next look at
  // the clock: recorded first, it would end yesterday's file and be missing from today's.
  OnDayCheck();
  switch (GetActiveView()) {
    case ActiveView::kParameterTree: return m_pTreeView->OnParameterPolled(value);
    // A table does not show polled values; the tree behind it keeps them, and the protocol that the
    // tree records does not stop while the user works in a table.
    case ActiveView::kTable: m_pTreeView->OnParameterPolled(value); return 0;
    case ActiveView::kNone: break;
  }
  return 4;
}

// --- tabs ----------------------------------------------------------------------------------------

int CMainFrame::ActiveTabId() const {
  QWidget* current = m_pTabs ? m_pTabs->currentWidget() : nullptr;
  for (const auto& [id, view] : m_Tabs)
    if (view == current) return id;
  return 0;
}

bool CMainFrame::SelectTab(int tabId) {
  auto it = m_Tabs.find(tabId);
  if (it == m_Tabs.end()) return false;
  m_pTabs->setCurrentWidget(it->second);
  return true;
}

ActiveView CMainFrame::GetActiveView() const {
  const int id = ActiveTabId();
  if (id == kTabTreesId) return ActiveView::kParameterTree;
  if (id == kTabObject1Id || id == kTabObject2Id) return ActiveView::kTable;
  return ActiveView::kNone;
}

// --- commands ------------------------------------------------------------------------------------

QAction* CMainFrame::Action(int commandId) const {
  auto it = m_Actions.find(commandId);
  return it == m_Actions.end() ? nullptr : it->second;
}

bool CMainFrame::DocumentHandles(int commandId) const {
  return m_Context.document && DocumentCommandIds().count(commandId) > 0;
}

bool CMainFrame::FrameHandles(int commandId) const {
  if (commandId == cmd::kAutoReadMode || commandId == cmd::kNewLevel || commandId == cmd::kAppExit) return true;
  return Document() != nullptr && IsServiceCommand(commandId);
}

CommandState CMainFrame::StateOf(int commandId) const {
  const model::AppState& state = model::theAppState();
  CommandContext c;
  c.noDevice = (state.m_dwModeFlags.load() & model::kModeNoDevice) != 0;
  c.autoRead = state.m_bAutoRead;
  c.activeView = GetActiveView();
  c.treeControlExists = m_pTreeView != nullptr;
  if (m_pTreeView) c.selectedBranchName = m_pTreeView->SelectedBranchName();
  if (const app::CGVZ880Doc* doc = Document()) {
    c.hasGraph1 = doc->m_pGraphNodes[0] != nullptr;
    c.hasGraph2 = doc->m_pGraphNodes[1] != nullptr;
  }
  c.showLinearIndex = state.m_bMenuShowLinearIndex;
  c.immediateWrite = state.m_bMenuImmediateWrite;
  c.noAttributes = state.m_bMenuNoAttributes;
  c.automaticConverter = m_bAutomaticConverter;
  const ActiveView view = c.activeView;
  c.handled = [this, view](int id) {
    if (view == ActiveView::kParameterTree && CGVZ880TreeListView::HandlesCommand(id)) return true;
    if (view == ActiveView::kTable && CGVZ880TableView::HandlesCommand(id)) return true;
    if (DocumentHandles(id) || FrameHandles(id)) return true;
    // The application's commands: new, open, the recent files and about.
    return id == cmd::kFileNew || id == cmd::kFileOpen || id == cmd::kAppAbout ||
           (id >= app::cmd::kFileMru1 && id < app::cmd::kFileMru1 + app::kRecentFileCount);
  };
  return ResolveCommandState(commandId, c);
}

void CMainFrame::UpdateCommandStates() {
  if (m_bDestroying) return;
  for (const auto& [id, action] : m_Actions) {
    const CommandState s = StateOf(id);
    action->setEnabled(s.enabled);
    if (s.checked) {
      action->setCheckable(true);
      action->setChecked(*s.checked);
    }
  }
}

void CMainFrame::ApplyMenuCheck(int commandId, bool checked) {
  if (commandId == cmd::kConverterAuto) m_bAutomaticConverter = checked;
  if (commandId == cmd::kConverterSemiAuto) m_bAutomaticConverter = !checked;
  if (QAction* a = Action(commandId)) {
    a->setCheckable(true);
    a->setChecked(checked);
  }
}

bool CMainFrame::RouteCommand(int commandId) {
  const app::CommandInProgress inProgress;
  // Menus and the toolbar send only enabled commands; a command the application posts (the first
  // command of a job) is carried out in any case, so that a job never waits for a command refused.
  if (ReplacesConfiguration(commandId) || SavesConfiguration(commandId)) EndPendingEdits();
  // Before the command: its handler takes the target and the count of the operation.
  if (StartsExchange(commandId)) EndEditsBeforeExchange();
  if (GetActiveView() == ActiveView::kParameterTree && m_pTreeView->OnCommand(commandId)) return true;
  if (CGVZ880TableView* table = ActiveTableView(); table && table->OnCommand(commandId)) return true;
  if (commandId == cmd::kNewLevel) {
    // The document rebuilds for the new level first and lets the command go on; the frame then
    // shows the tabs that apply.
    RouteToDocument(commandId);
    return RouteToFrame(commandId);
  }
  if (RouteToDocument(commandId)) return true;
  if (RouteToFrame(commandId)) return true;
  return m_Context.appCommand && m_Context.appCommand(commandId);
}

bool CMainFrame::RouteToDocument(int commandId) {
  app::CDocument* document = m_Context.document;
  if (!document || !document->OnCommand(commandId)) return false;
  UpdateCommandStates();
  return true;
}

bool CMainFrame::RouteToFrame(int commandId) {
  switch (commandId) {
    case cmd::kAutoReadMode: OnAutoReadMode(); return true;
    case cmd::kNewLevel:
      UpdateTabVisibility();
      OnUpdateFrameTitle();
      return true;
    case cmd::kAppExit:
      RequestClose();
      return true;
    default: break;
  }
  app::CGVZ880Doc* doc = Document();
  if (!doc) return false;
  // The view in which the single-parameter dialog shows a parameter: the parameter tree, brought to the
  // front when an object table is shown (a table has no tree to show it in).
  const bool ran = RunServiceCommand(commandId, *doc, this, Bridge(), [this]() -> CGVZ880TreeListView* {
    if (GetActiveView() == ActiveView::kTable) SelectTab(kTabTreesId);
    return GetActiveView() == ActiveView::kParameterTree ? m_pTreeView : nullptr;
  });
  if (ran) UpdateCommandStates();
  return ran;
}

void CMainFrame::OnAutoReadMode() {
  model::AppState& state = model::theAppState();
  state.m_bAutoRead = !state.m_bAutoRead;
  UpdateCommandStates();
}

// --- timers and title ----------------------------------------------------------------------------

std::tm CMainFrame::Now() const { return m_Services.clock ? m_Services.clock() : SystemNow(); }

void CMainFrame::OnTimer(int timerId) {
  app::CGVZ880Doc* doc = Document();
  if (!doc) return;
  if (timerId == kAutoReadTimerId) {
    if (model::theAppState().m_bAutoRead) doc->OnAutoReadTick();
  } else if (timerId == kDayTimerId) {
    OnDayCheck();
  }
}

void CMainFrame::OnDayCheck() {
  app::CGVZ880Doc* doc = Document();
  const std::tm now = Now();
  if (!doc || SameDay(now, m_dtLastDay)) return;
  std::string current = measurement::DayFileName(now);
  // The protocol-file parameter exists only with an operative tree.
  if (model::Parameter* protocol = doc->m_pProtocolFileParam) {
    protocol->SetValue(current);
    current = protocol->Value();
  }
  m_dtLastDay = now;
  UpdateAllViews(nullptr, 0);
  app::ReportDayLogsLeftLoose(measurement::ArchiveOlderDayFiles(doc->m_strProgramDir, current));
}

void CMainFrame::OnUpdateFrameTitle() {
  std::string title = texts::kFrameTitle;
  const app::CGVZ880Doc* doc = Document();
  if (doc) title += doc->GetLevelCaption();
  if (m_Context.document) title += " - " + m_Context.document->GetTitle();
  // Qt takes "[*]" in a title for the place of its modified mark and drops it; a file named so keeps it
  // as the doubled form, which Qt shows as one.
  const QString text = Qt8(title).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
  if (windowTitle() != text) setWindowTitle(text);
}

}  // namespace ui
