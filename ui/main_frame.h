#pragma once
// The program's one main window: the menu and the toolbar of the program's commands, the status bar,
// the tabs of the views, the one-second timers of automatic reading (3) and of the daily switch of
// the measurement protocol (108), the window title, the two job messages of the transmit thread, the
// files dropped on the window, and the command routing (the active view, the document, the frame,
// the application) with the enable and check states of every command.
//
// The frame is the engine's exchange host (the bridge to the GUI thread, the modal exchange dialog,
// the job messages) and delivers polled values to its active view.
//
// The frame needs the configuration document (app::CGVZ880Doc) inside the framework's document: it
// asks FrameServices::configuration, else the application library's
//     app::CGVZ880Doc* app::ConfigurationDocument(app::CDocument* document);
// (declared weak here, so that a program without it still links), else casts the document.
//
// GUI thread only.

#include <QMainWindow>
#include <QTimer>

#include <array>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/frame_interface.h"
#include "link/exchange_launchers.h"
#include "ui/command_router.h"

class QAction;
class QActionGroup;
class QMenu;
class QTabWidget;
class QToolBar;

namespace platform {
class UiBridge;
}  // namespace platform

namespace app {
class CDocument;
class CGVZ880Doc;
class QtBridgeWakeup;
}  // namespace app

namespace ui {

class CGVZ880TableView;
class CGVZ880TreeListView;

// Timer ids and tab ids of the frame.
inline constexpr int kAutoReadTimerId = 3;
inline constexpr int kDayTimerId = 108;
inline constexpr int kTimerPeriodMs = 1000;
inline constexpr int kTabWindowId = 1;
inline constexpr int kTabTreesId = 2;
inline constexpr int kTabObject1Id = 3;
inline constexpr int kTabObject2Id = 4;

// What the frame takes from the program beyond the framework's context.
struct FrameServices {
  // The bridge of the GUI thread; null: the frame keeps one of its own (and drains it from its loop).
  platform::UiBridge* bridge = nullptr;
  // Runs the modal exchange dialog; unset: the exchange dialog over the main window.
  std::function<void(ExchangeMode)> runExchangeDialog;
  // Called when the window is destroyed: the job threads are told to stop and are waited for.
  std::function<void()> stopJobThreads;
  // The local time now (tests move the clock); unset: the system's.
  std::function<std::tm()> clock;
  // The configuration document inside the framework's document; unset: the application's own
  // resolution (app::ConfigurationDocument), else the framework's document itself.
  std::function<app::CGVZ880Doc*(app::CDocument*)> configuration;
};

class CMainFrame : public QMainWindow, public app::IMainFrame, public ExchangeHost {
  Q_OBJECT
public:
  CMainFrame(const app::FrameContext& context, FrameServices services = {});
  ~CMainFrame() override;  // the window's destruction

  // --- app::IMainFrame ---
  QWidget* Window() override { return this; }
  app::CDocument* GetActiveDocument() override { return m_Context.document; }
  void InitialUpdateFrame(app::CDocument& document) override;
  void ShowWindow(app::FrameShow how) override;
  void MoveWindow(int x, int y, int width, int height) override;
  void UpdateWindow() override;
  void PostCommand(int commandId) override;
  void SendCommand(int commandId) override;
  void SetFixedPlacement(bool fixed) override;
  bool FixedPlacement() const override { return m_bFixedPlacement; }
  void DragAcceptFiles(bool accept) override;

  // --- ExchangeHost ---
  platform::UiBridge& Bridge() override { return *m_pBridge; }
  bool HasMainWindow() const override { return true; }
  void RunExchangeDialog(ExchangeMode mode) override;
  void OnJobAply() override;
  void OnJobSave() override;
  void SetDocumentModified() override;

  // --- the frame's own parts ---
  app::CGVZ880Doc* Document() const;
  CGVZ880TreeListView* TreeView() const { return m_pTreeView; }
  // The table of tab 3 (index 0) or tab 4 (index 1).
  CGVZ880TableView* TableView(int index) const;
  // The table view whose tab is shown; null while the trees are.
  CGVZ880TableView* ActiveTableView() const;
  QTabWidget* Tabs() const { return m_pTabs; }
  QToolBar* ToolBar() const { return m_pToolBar; }
  QAction* Action(int commandId) const;
  // The tab shown; 0 when none.
  int ActiveTabId() const;
  bool SelectTab(int tabId);
  ActiveView GetActiveView() const;

  // The enable and check states of every command, as the menus and the toolbar show them.
  void UpdateCommandStates();
  CommandState StateOf(int commandId) const;
  // A command as the menu sends it: the active view, the document, the frame, the application.
  // False when nobody handled it.
  bool RouteCommand(int commandId);

  // The timers' work, also called by tests.
  void OnTimer(int timerId);
  void OnUpdateFrameTitle();
  void UpdateTabVisibility();
  void OnAutoReadMode();
  // The polled value for the active view: 0 taken (or no view handles it), 4 no active view.
  int DeliverPolledValue(const PolledValue& value);

  // The date of the last daily check.
  const std::tm& LastDay() const { return m_dtLastDay; }

protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  void OnCreate();
  void GiveDefaultNormalSize();
  void OnCreateClient();
  void CreateActions();
  void CreateMenus();
  void CreateToolBar();
  void CreateStatusBar();
  QAction* AddAction(int id, const char* text, const char* icon = nullptr);
  void InstallDocumentHooks(app::CGVZ880Doc& document);
  void SelectInitialTab();
  void CreateTableViews();
  void OnTabChanged();
  void UpdateAllViews(const void* sender, long hint);
  void OnDayCheck();
  void FillRecentFiles();
  bool RouteToDocument(int commandId);
  bool RouteToFrame(int commandId);
  bool DocumentHandles(int commandId) const;
  bool FrameHandles(int commandId) const;
  void ApplyMenuCheck(int commandId, bool checked);
  std::tm Now() const;
  void ApplyWindowFlags();
  // The user closes the window (its close button, the exit command).
  void RequestClose();
  // Ends an edit still open in the parameter tree or an object table.
  void EndPendingEdits();
  // Ends an edit whose text the user changed before an exchange operation starts.
  void EndEditsBeforeExchange();
  static bool ReplacesConfiguration(int commandId);
  static bool SavesConfiguration(int commandId);
  static bool StartsExchange(int commandId);

  app::FrameContext m_Context;
  FrameServices m_Services;
  std::unique_ptr<platform::UiBridge> m_pOwnBridge;
  std::unique_ptr<app::QtBridgeWakeup> m_pOwnWakeup;
  platform::UiBridge* m_pBridge = nullptr;

  QTabWidget* m_pTabs = nullptr;
  CGVZ880TreeListView* m_pTreeView = nullptr;
  std::array<CGVZ880TableView*, 2> m_pTableViews{};
  QWidget* m_pShownView = nullptr;  // the view of the tab shown last
  bool m_bViewsReady = false;       // the views had their first update
  std::map<int, QWidget*> m_Tabs;  // tab id to view
  QToolBar* m_pToolBar = nullptr;
  QMenu* m_pFileMenu = nullptr;
  QMenu* m_pDeviceMenu = nullptr;
  QMenu* m_pRecentMenu = nullptr;
  std::map<int, QAction*> m_Actions;
  QActionGroup* m_pConverterGroup = nullptr;

  QTimer m_AutoReadTimer;
  QTimer m_DayTimer;
  QTimer m_ToolbarTimer;
  unsigned m_nAutoReadTimer = 0;
  std::tm m_dtLastDay{};
  bool m_bFixedPlacement = false;
  bool m_bDestroying = false;
  bool m_bAutomaticConverter = false;
};

// The frame factory the application registers (app::RegisterFrameFactory).
app::FrameFactory MainFrameFactory(FrameServices services = {});

}  // namespace ui
