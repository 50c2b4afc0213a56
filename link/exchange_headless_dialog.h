#pragma once
// The exchange dialog without a user interface: the same controller driven by a view that keeps what
// the dialog would show, and a host whose modal run drains the bridge until the engine ends the
// dialog. Runs the engine where there is no window system (the core tests, headless tools).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/exchange_launchers.h"
#include "platform/bridge.h"

struct ExchangeLogLine {
  std::string text;
  bool bold = false;
  std::uint32_t colour = 0;
  bool italic = false;
};

// What one run of the dialog showed.
struct ExchangeDialogRecord {
  ExchangeMode mode = ExchangeMode::kReadAll;
  bool started = false;
  std::string caption;
  std::vector<ExchangeLogLine> log;
  std::vector<int> ranges;      // every progress range set, in order
  int position = 0;
  std::string elapsed;
  std::vector<std::chrono::microseconds> elapsedShown;  // when each elapsed text came, from the start
  std::string counter;
  int result = -1;              // the EndDialog result; -1 while open
  std::chrono::milliseconds duration{0};
};

class HeadlessExchangeDialog : public ExchangeDialogView {
public:
  explicit HeadlessExchangeDialog(ExchangeMode mode);
  ~HeadlessExchangeDialog() override;

  void SetCaption(const std::string& caption) override { m_Record.caption = caption; }
  void SetProgressRange(int maximum) override { m_Record.ranges.push_back(maximum); }
  void SetProgressPosition(int position) override { m_Record.position = position; }
  void AppendLogLine(const std::string& text, bool bold, std::uint32_t colour, bool italic) override;
  void SetElapsedText(const std::string& text) override;
  void SetCounterText(const std::string& text) override { m_Record.counter = text; }
  void EndDialog(int result) override;
  void CallLater(std::chrono::milliseconds delay, std::function<void()> callback) override;

  // The modal run: initialises the controller, then runs posted work and due callbacks until ended.
  // As in an event loop, a run inside another (a dialog shown from a handler) also runs the callbacks
  // of the dialogs around it.
  void Run();
  // Presses "Прервать!".
  void PressCancel() { m_Controller.OnCancel(); }

  bool Ended() const { return m_bEnded; }
  bool Started() const { return m_Controller.Started(); }
  const ExchangeDialogRecord& Record() const { return m_Record; }
  void SetBridge(platform::UiBridge* bridge) { m_pBridge = bridge; }
  // Called on the user-interface thread after each log line (a test presses the button from it).
  std::function<void(HeadlessExchangeDialog&)> onLogLine;

private:
  ExchangeDialogController m_Controller;
  ExchangeDialogRecord m_Record;
  // Owns this dialog's pending callbacks: they are dropped with it.
  std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
  bool m_bEnded = false;
  platform::UiBridge* m_pBridge = nullptr;
  std::chrono::steady_clock::time_point m_Start;
};

// A host with a "main window" that runs the headless dialog on the bridge's user-interface thread and
// counts the frame's job messages.
class HeadlessExchangeHost : public ExchangeHost {
public:
  explicit HeadlessExchangeHost(platform::UiBridge& bridge) : m_Bridge(bridge) {}

  platform::UiBridge& Bridge() override { return m_Bridge; }
  bool HasMainWindow() const override { return m_bMainWindow; }
  void RunExchangeDialog(ExchangeMode mode) override;
  void OnJobAply() override { ++jobAply; }
  void OnJobSave() override { ++jobSave; }
  void SetDocumentModified() override { ++documentModified; }

  void SetMainWindow(bool exists) { m_bMainWindow = exists; }
  // Every dialog run so far, the last one last.
  std::vector<ExchangeDialogRecord> Dialogs() const;
  ExchangeDialogRecord LastDialog() const;

  // Called on every new dialog before it starts (to set onLogLine, for instance).
  std::function<void(HeadlessExchangeDialog&)> onDialog;

  std::atomic<int> jobAply{0};
  std::atomic<int> jobSave{0};
  std::atomic<int> documentModified{0};

private:
  platform::UiBridge& m_Bridge;
  bool m_bMainWindow = true;
  mutable std::mutex m_Mutex;
  std::vector<ExchangeDialogRecord> m_Dialogs;
};
