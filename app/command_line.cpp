#include "app/command_line.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <optional>

#include "app/exit_codes.h"
#include "model/app_state.h"
#include "platform/error_text.h"
#include "platform/sync.h"
#include "platform/text.h"

namespace app {
namespace {

using platform::text::AsciiLower;

constexpr std::size_t kMaxAddrChars = 5;      // m_szAddr holds 6 bytes with its terminator
constexpr std::size_t kMaxStopBitsChars = 4;  // m_szStopBits holds 5

constexpr std::array<std::string_view, 24> kKnownKeys = {
    "write", "read",     "port",      "bps",      "prty",      "addr",   "len",      "sbit",
    "alen",  "rs485",    "aply",      "x",        "y",         "w",      "h",        "autoread",
    "autowrite", "silent", "close",   "calibrate", "elog",     "exitevent", "test", "newnetparam"};

bool IsKnownKey(std::string_view key) {
  for (std::string_view known : kKnownKeys)
    if (known == key) return true;
  return false;
}

// Keys whose value is a path or a name: it runs to the end of the argument and keeps its case.
bool TakesRestOfArgument(std::string_view key) { return key == "elog" || key == "exitevent"; }

// Like the C "%i" conversion: decimal, 0x hexadecimal or leading-zero octal.
std::optional<long> Number(const std::string& value) { return platform::text::ScanInt(value); }

// The device address as the port reads it: a decimal number, or a hexadecimal one after "0x", with
// an optional sign and nothing else.
bool IsAddressNumber(std::string_view value) {
  std::size_t i = !value.empty() && (value[0] == '+' || value[0] == '-') ? 1 : 0;
  const bool hex = value.substr(i, 2) == "0x";
  if (hex) i += 2;
  if (i == value.size()) return false;
  for (; i < value.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    if (hex ? !std::isxdigit(c) : !std::isdigit(c)) return false;
  }
  return true;
}

std::string TrimQuotes(std::string text) {
  std::size_t first = text.find_first_not_of('"');
  if (first == std::string::npos) return {};
  std::size_t last = text.find_last_not_of('"');
  return text.substr(first, last - first + 1);
}

std::string CurrentDirectory() {
  std::string buffer(4096, '\0');
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(buffer.find('\0'));
  return buffer;
}

// The first key of a switch text: up to the first ':' or '/', after any leading slashes.
std::string FirstKey(std::string_view text) {
  std::size_t start = text.find_first_not_of('/');
  if (start == std::string_view::npos) return {};
  std::size_t end = text.find_first_of(":/", start);
  return AsciiLower(text.substr(start, end == std::string_view::npos ? text.size() - start : end - start));
}

// Hands each "key[:value]" of a switch group to `apply`: the key in lower case, the value in lower
// case too unless it is a path or a name that runs to the end of the argument.
template <typename Apply>
void ForEachSwitch(std::string_view text, Apply&& apply) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == '/') {
      ++pos;
      continue;
    }
    std::size_t keyEnd = text.find_first_of(":/", pos);
    if (keyEnd == std::string_view::npos) keyEnd = text.size();
    std::string key = AsciiLower(text.substr(pos, keyEnd - pos));
    std::string value;
    pos = keyEnd;
    if (keyEnd < text.size() && text[keyEnd] == ':') {
      if (TakesRestOfArgument(key)) {
        value = std::string(text.substr(keyEnd + 1));
        pos = text.size();
      } else {
        std::size_t valueEnd = text.find('/', keyEnd + 1);
        if (valueEnd == std::string_view::npos) valueEnd = text.size();
        value = AsciiLower(text.substr(keyEnd + 1, valueEnd - keyEnd - 1));
        pos = valueEnd;
      }
    }
    apply(key, value);
  }
}

}  // namespace

CGVZ880CommandLineInfo::CGVZ880CommandLineInfo(model::AppState& state, std::string currentDir)
    : m_State(state), m_strCurrentDir(currentDir.empty() ? CurrentDirectory() : std::move(currentDir)) {}

CGVZ880CommandLineInfo::~CGVZ880CommandLineInfo() {
  // An event nobody took over goes with the parser; the state must not keep pointing to it.
  if (m_ExitEvent && m_State.m_hExitEvent == m_ExitEvent.get()) m_State.m_hExitEvent = nullptr;
}

bool CGVZ880CommandLineInfo::IsSwitchGroup(std::string_view argument) {
  if (argument.empty()) return false;
  if (argument.front() == '-') return true;
  return argument.front() == '/' && IsKnownKey(FirstKey(argument));
}

void CGVZ880CommandLineInfo::ParseArguments(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool last = i + 1 == args.size();
    if (IsSwitchGroup(arg))
      ParseParam(std::string_view(arg).substr(1), true, last);
    else
      ParseParam(arg, false, last);
  }
  // Only now is the file argument known, which the log must not be.
  CreateErrorLog();
}

void CGVZ880CommandLineInfo::ParseParam(std::string_view param, bool isSwitch, bool /*isLast*/) {
  if (isSwitch)
    ParseSwitchGroup(param);
  else
    ParseFileName(param);
}

void CGVZ880CommandLineInfo::ParseFileName(std::string_view text) {
  if (text.empty()) return;
  if (++m_nFileArguments > 1) return;  // refused as a whole by Refusal()
  m_State.m_strFileArg = Resolve(text);
  m_strFileName = m_State.m_strFileArg;
  m_nShellCommand = ShellCommand::FileOpen;
}

void CGVZ880CommandLineInfo::ParseSwitchGroup(std::string_view text) {
  ForEachSwitch(text, [this](const std::string& key, const std::string& value) { ApplySwitch(key, value); });
}

bool CGVZ880CommandLineInfo::EndsWithoutUser(const std::vector<std::string>& args) {
  bool ends = false;
  bool calibrate = false;
  for (const std::string& arg : args) {
    if (!IsSwitchGroup(arg)) continue;
    ForEachSwitch(std::string_view(arg).substr(1), [&](const std::string& key, const std::string&) {
      ends = ends || key == "close" || key == "test" || key == "newnetparam";
      calibrate = calibrate || key == "calibrate";
    });
  }
  return ends && !calibrate;
}

void CGVZ880CommandLineInfo::ApplySwitch(const std::string& key, const std::string& value) {
  using namespace model;
  auto& job = m_State.m_dwJobFlags;
  auto& mode = m_State.m_dwModeFlags;
  auto ignored = [&](const char* why) {
    m_Diagnostics.push_back("the switch \"" + key + ":" + value + "\" was ignored: " + why);
  };
  // A value that does not parse changes nothing; the run goes on without it, and says so.
  auto number = [&]() {
    std::optional<long> n = Number(value);
    if (!n) ignored("its value is not a number");
    return n;
  };
  auto word = [&](std::initializer_list<std::string_view> words, const char* expected) {
    for (std::string_view w : words)
      if (value == w) return;
    ignored(expected);
  };

  if (key == "write") {
    job |= kJobWrite | kJobCommandLine;
  } else if (key == "read") {
    job |= kJobRead | kJobCommandLine;
  } else if (key == "port") {
    if (mode & kModeNewNetParam) return;
    if (auto n = number()) {
      m_State.m_nComPort = static_cast<std::uint8_t>(*n);
      job |= kJobNetSettings | kJobCommandLine;
    }
  } else if (key == "bps") {
    if (auto n = number()) {
      m_State.m_nBaud = static_cast<std::uint32_t>(*n);
      job |= kJobNetSettings | kJobCommandLine;
    }
  } else if (key == "prty") {
    // An unknown parity still makes the run a command-line job, but gives no setting; settings
    // that other switches gave stay given.
    job |= kJobCommandLine;
    word({"even", "odd", "no"}, "the parity is \"even\", \"odd\" or \"no\"");
    std::uint8_t parity = value == "even" ? 1 : value == "odd" ? 2 : value == "no" ? 3 : 0;
    if (parity != 0) {
      m_State.m_nParity = parity;
      job |= kJobNetSettings;
    }
  } else if (key == "addr" || key == "sbit") {
    const bool isAddr = key == "addr";
    const std::size_t limit = isAddr ? kMaxAddrChars : kMaxStopBitsChars;
    if (isAddr && !value.empty() && (value.size() > limit || !IsAddressNumber(value))) {
      // The address picks the device on the bus. Left out, the port would keep the stored one, and the
      // job would read or write whichever device answers there.
      if (m_strAddressRefusal.empty())
        m_strAddressRefusal = "the device address \"" + value +
                              "\" is not a number of at most 5 characters (decimal, or hexadecimal after \"0x\")";
      return;
    }
    if (value.size() > limit) {
      ignored("the stop bits hold at most 4 characters");
      return;
    }
    (isAddr ? m_State.m_szAddr : m_State.m_szStopBits) = value;
    if (!value.empty()) job |= kJobNetSettings | kJobCommandLine;
  } else if (key == "len") {
    if (auto n = number()) {
      m_State.m_nDataBits = static_cast<std::uint8_t>(*n);
      job |= kJobNetSettings | kJobCommandLine;
    }
  } else if (key == "alen") {
    if (auto n = number()) {
      m_State.m_nAddrLen = static_cast<std::uint8_t>(*n);
      job |= kJobNetSettings | kJobCommandLine;
    }
  } else if (key == "rs485") {
    job |= kJobCommandLine;
    word({"auto", "off", "on"}, "the converter mode is \"auto\", \"off\" or \"on\"");
    if (value == "auto") m_State.m_nRs485Mode = 1;
    else if (value == "off") m_State.m_nRs485Mode = 2;
    else if (value == "on") m_State.m_nRs485Mode = 3;
  } else if (key == "aply") {
    job |= kJobAply | kJobCommandLine;
  } else if (key == "x" || key == "y" || key == "w" || key == "h") {
    auto n = number();
    if (!n) return;
    const auto v = static_cast<std::int32_t>(*n);
    switch (key[0]) {
      case 'x': m_State.m_nWndX = v; m_State.m_nPlacementGiven |= kPlacementX; break;
      case 'y': m_State.m_nWndY = v; m_State.m_nPlacementGiven |= kPlacementY; break;
      case 'w': m_State.m_nWndW = v; m_State.m_nPlacementGiven |= kPlacementW; break;
      default:  m_State.m_nWndH = v; m_State.m_nPlacementGiven |= kPlacementH; break;
    }
    job |= kJobCommandLine;
  } else if (key == "autoread" || key == "autowrite") {
    const bool read = key == "autoread";
    job |= kJobCommandLine;
    word({"on", "off"}, "the mode is \"on\" or \"off\"");
    if (value == "on") mode |= read ? kModeAutoReadOn : kModeImmediateWriteOn;
    else if (value == "off") mode |= read ? kModeAutoReadOff : kModeImmediateWriteOff;
  } else if (key == "silent") {
    job |= kJobCommandLine;
    mode |= kModeSilent | kModeAutoReadOff | kModeImmediateWriteOff;
  } else if (key == "close") {
    job |= kJobClose | kJobCommandLine;
  } else if (key == "calibrate") {
    job |= kJobCalibrate | kJobCommandLine;
  } else if (key == "elog") {
    ApplyElog(value);
  } else if (key == "exitevent") {
    ApplyExitEvent(value);
  } else if (key == "test") {
    mode |= kModeTest;
  } else if (key == "newnetparam") {
    mode |= kModeNewNetParam;
    m_State.m_nComPort = 0;
    job &= ~kJobNetSettings;
  }
}

void CGVZ880CommandLineInfo::ApplyElog(std::string value) {
  value = TrimQuotes(std::move(value));
  if (value.empty()) {
    m_State.m_strErrorLogPath.clear();
    return;
  }
  m_State.m_strErrorLogPath = Resolve(value);
}

bool CGVZ880CommandLineInfo::ErrorLogIsTheFile() const {
  const std::string& log = m_State.m_strErrorLogPath;
  const std::string& file = m_State.m_strFileArg;
  if (log.empty() || file.empty()) return false;
  std::error_code error;
  return log == file || std::filesystem::equivalent(log, file, error);
}

void CGVZ880CommandLineInfo::CreateErrorLog() {
  // Emptying the job's own file would destroy the configuration the job was to write or rewrite.
  if (m_State.m_strErrorLogPath.empty() || ErrorLogIsTheFile()) return;
  // Created (or emptied) before the job starts, so that the log holds only this run's failures. A file
  // that cannot be created is not reported: the appends of the run fail the same way. A FIFO that
  // nobody reads must not hold the job in this open.
  const std::string& log = m_State.m_strErrorLogPath;
  int fd = -1;
  do {
    fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    ::close(fd);
    return;
  }
  // A log left by an earlier run still holds that run's failures, which a run without any (and so
  // without an append to fail) would pass off as its own.
  const int err = errno;
  struct stat st {};
  if (::stat(log.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    m_Diagnostics.push_back("the error log \"" + log + "\" could not be emptied: " +
                            platform::SystemErrorText(err) + "; the lines in it are of an earlier run");
  }
}

void CGVZ880CommandLineInfo::ApplyExitEvent(std::string value) {
  value = TrimQuotes(std::move(value));
  auto event = std::make_unique<platform::ExitEvent>(value);
  if (!event->ok()) {
    m_Diagnostics.push_back("the exit event \"" + value + "\" could not be created");
    return;
  }
  m_ExitEvent = std::move(event);
  m_State.m_hExitEvent = m_ExitEvent.get();
}

std::unique_ptr<platform::ExitEvent> CGVZ880CommandLineInfo::TakeExitEvent() {
  return std::move(m_ExitEvent);
}

std::string CGVZ880CommandLineInfo::Resolve(std::string_view path) const {
  if (!path.empty() && path.front() == '/') return std::string(path);
  std::string full = m_strCurrentDir;
  if (full.empty() || full.back() != '/') full += '/';
  full.append(path);
  return full;
}

std::string CGVZ880CommandLineInfo::Refusal() const {
  using namespace model;
  const std::uint32_t job = m_State.m_dwJobFlags;
  const std::uint32_t mode = m_State.m_dwModeFlags;
  // Each of these is a whole run of its own: with two, one of them would not happen (or would work on
  // what the other left, as a write followed by saving an empty read into the same file).
  std::vector<std::string_view> jobs;
  if (job & kJobWrite) jobs.push_back("write");
  if (job & kJobRead) jobs.push_back("read");
  if (job & kJobCalibrate) jobs.push_back("calibrate");
  if (mode & kModeNewNetParam) jobs.push_back("newnetparam");
  if (mode & kModeTest) jobs.push_back("test");
  if (jobs.size() > 1) {
    std::string text = "the job switches";
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      text += i == 0 ? " \"" : (i + 1 == jobs.size() ? " and \"" : ", \"");
      text.append(jobs[i]);
      text += '"';
    }
    return text + " exclude each other";
  }
  if (!m_strAddressRefusal.empty()) return m_strAddressRefusal;
  if (m_nFileArguments > 1) return "more than one file name was given";
  if (ErrorLogIsTheFile()) return "the error log \"" + m_State.m_strErrorLogPath + "\" is the job's own file";
  return {};
}

int ParseProgramCommandLine(CGVZ880CommandLineInfo& info, model::AppState& state, int argc,
                            const char* const* argv) {
  state.ClearJobBlock();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  info.ParseArguments(args);
  for (const std::string& note : info.Diagnostics()) std::fprintf(stderr, "gvz880: %s\n", note.c_str());
  std::string refusal = info.Refusal();
  if (refusal.empty()) return 0;
  std::fprintf(stderr, "gvz880: %s; nothing was run\n", refusal.c_str());
  return kExitCodeUsage;
}

}  // namespace app
