#pragma once
// The program-wide state of one run: mode flags, the command-line job block, exit bits, access level
// and the start-up choices. The application object owns the one instance and fills it; the model, the
// link, the exchange engine and the views read it. Everything that more than one thread writes or reads
// while the others run is atomic; the texts are written once at start-up, before any worker starts.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace platform {
class Event;
class ExitEvent;
}  // namespace platform

namespace model {

// m_dwModeFlags
inline constexpr std::uint32_t kModeAutoReadOn = 0x01;
inline constexpr std::uint32_t kModeAutoReadOff = 0x02;
inline constexpr std::uint32_t kModeImmediateWriteOn = 0x04;
inline constexpr std::uint32_t kModeImmediateWriteOff = 0x08;
inline constexpr std::uint32_t kModeTest = 0x10;
inline constexpr std::uint32_t kModeSilent = 0x20;
inline constexpr std::uint32_t kModeNoDevice = 0x40;
inline constexpr std::uint32_t kModeNewNetParam = 0x100;

// m_dwJobFlags
inline constexpr std::uint32_t kJobWrite = 0x01;
inline constexpr std::uint32_t kJobNetSettings = 0x02;
inline constexpr std::uint32_t kJobClose = 0x04;
inline constexpr std::uint32_t kJobAply = 0x08;
inline constexpr std::uint32_t kJobCalibrate = 0x10;
inline constexpr std::uint32_t kJobCommandLine = 0x20;
inline constexpr std::uint32_t kJobRead = 0x40;

// m_nPlacementGiven
inline constexpr std::uint8_t kPlacementX = 1;
inline constexpr std::uint8_t kPlacementY = 2;
inline constexpr std::uint8_t kPlacementW = 4;
inline constexpr std::uint8_t kPlacementH = 8;

// m_dwExitBits (0x10 is recorded by nobody)
inline constexpr std::uint32_t kExitFileMissing = 0x01;
inline constexpr std::uint32_t kExitPortFailed = 0x02;
inline constexpr std::uint32_t kExitNoAnswer = 0x04;
inline constexpr std::uint32_t kExitLineError = 0x08;
inline constexpr std::uint32_t kExitCancelled = 0x20;
inline constexpr std::uint32_t kExitWrongModel = 0x40;

// Access levels
inline constexpr int kAccessMinimal = 0;
inline constexpr int kAccessMiddle = 1;
inline constexpr int kAccessFull = 2;

struct AppState {
  AppState() { Reset(); }
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // Back to the state before start-up (also what tests start from).
  void Reset();
  // Zeroes the command-line job block (m_dwModeFlags .. m_hJobDoneEvent) before the command line is parsed.
  void ClearJobBlock();

  // --- command-line job block ---
  std::atomic<std::uint32_t> m_dwModeFlags{0};
  std::atomic<std::uint32_t> m_dwJobFlags{0};
  std::uint8_t m_nPlacementGiven = 0;
  std::uint8_t m_nComPort = 0;     // 0 = none given
  std::uint32_t m_nBaud = 0;       // 0 = none given
  std::uint8_t m_nParity = 0;      // 1 even, 2 odd, 3 none; 0 = none given
  std::string m_szAddr;            // as typed, at most 5 characters
  std::uint8_t m_nDataBits = 0;
  std::string m_szStopBits;        // as typed ("1.5"), at most 4 characters
  std::uint8_t m_nAddrLen = 0;
  std::uint8_t m_nRs485Mode = 0;   // 1 "auto", 2 "off", 3 "on"; 0 = none given
  std::int32_t m_nWndX = 0;
  std::int32_t m_nWndY = 0;
  std::int32_t m_nWndW = 0;
  std::int32_t m_nWndH = 0;
  platform::Event* m_hJobDoneEvent = nullptr;  // auto-reset; not owned

  platform::ExitEvent* m_hExitEvent = nullptr;  // the "exitevent" switch; not owned
  platform::Event* m_hStopEvent = nullptr;      // manual-reset; not owned
  // Failure bits. Recording a cause stores the whole word, so the last recorded cause wins.
  std::atomic<std::uint32_t> m_dwExitBits{0};
  std::string m_strFileArg;
  std::string m_strErrorLogPath;
  bool m_bRunWizard = true;
  std::atomic<bool> m_bImmediateWrite{false};  // initial check state of the immediate-write mode
  std::atomic<bool> m_bAutoRead{true};
  std::string m_strExeDir;                     // with a trailing '/'
  std::atomic<int> m_nAccessLevel{kAccessMinimal};
  std::thread* m_pSupervisorThread = nullptr;  // not owned; null outside command-line jobs
  std::thread* m_pWatcherThread = nullptr;

  // --- the three modes kept in the check state of their main-menu items ---
  std::atomic<bool> m_bMenuShowLinearIndex{false};  // "Показывать линейные индексы"
  std::atomic<bool> m_bMenuImmediateWrite{false};   // "Режим немедленной записи"
  std::atomic<bool> m_bMenuNoAttributes{false};     // "Не передавать атрибуты параметров" (item 294)

  // Set by the document while one exists (the converter's full-level attribute coding depends on it).
  std::atomic<bool> m_bHasDocument{false};
};

// The one instance of the run.
AppState& theAppState();

}  // namespace model
