#include "link/exchange_headless_dialog.h"

#include <algorithm>
#include <iterator>
#include <thread>

namespace {
constexpr std::chrono::milliseconds kSlice{5};
}  // namespace

HeadlessExchangeDialog::HeadlessExchangeDialog(ExchangeMode mode) : m_Controller(*this, mode) {
  m_Record.mode = mode;
}

void HeadlessExchangeDialog::AppendLogLine(const std::string& text, bool bold, std::uint32_t colour, bool italic) {
  m_Record.log.push_back({text, bold, colour, italic});
  if (onLogLine) onLogLine(*this);
}

void HeadlessExchangeDialog::EndDialog(int result) {
  if (m_bEnded) return;
  m_bEnded = true;
  m_Record.result = result;
  m_Record.duration =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_Start);
}

void HeadlessExchangeDialog::CallLater(std::chrono::milliseconds delay, std::function<void()> callback) {
  m_Later.push_back({std::chrono::steady_clock::now() + delay, std::move(callback)});
}

void HeadlessExchangeDialog::Run() {
  m_Start = std::chrono::steady_clock::now();
  m_Controller.OnInitDialog();
  while (!m_bEnded) {
    if (m_pBridge) {
      m_pBridge->WaitWhileDraining([this] { return m_bEnded; }, kSlice);
    } else {
      std::this_thread::sleep_for(kSlice);
    }
    const auto now = std::chrono::steady_clock::now();
    // Due callbacks run in the order they became due; one may ask for another.
    std::vector<Later> due;
    auto split = std::stable_partition(m_Later.begin(), m_Later.end(), [now](const Later& l) { return l.due > now; });
    std::move(split, m_Later.end(), std::back_inserter(due));
    m_Later.erase(split, m_Later.end());
    for (Later& l : due) {
      if (m_bEnded) break;
      l.callback();
    }
  }
  m_Later.clear();
  m_Record.started = m_Controller.Started();
}

void HeadlessExchangeHost::RunExchangeDialog(ExchangeMode mode) {
  HeadlessExchangeDialog dialog(mode);
  dialog.SetBridge(&m_Bridge);
  if (onDialog) onDialog(dialog);
  dialog.Run();
  std::lock_guard lock(m_Mutex);
  m_Dialogs.push_back(dialog.Record());
}

std::vector<ExchangeDialogRecord> HeadlessExchangeHost::Dialogs() const {
  std::lock_guard lock(m_Mutex);
  return m_Dialogs;
}

ExchangeDialogRecord HeadlessExchangeHost::LastDialog() const {
  std::lock_guard lock(m_Mutex);
  return m_Dialogs.empty() ? ExchangeDialogRecord{} : m_Dialogs.back();
}
