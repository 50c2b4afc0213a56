#include "link/exchange_operations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

#include "link/device.h"
#include "link/device_errors.h"
#include "link/exchange_launchers.h"
#include "link/exchange_texts.h"
#include "link/net_settings_state.h"
#include "model/app_state.h"
#include "model/converter_texts.h"
#include "model/parameter.h"
#include "platform/bridge.h"
#include "platform/error_text.h"
#include "platform/text.h"

namespace {

namespace texts = exchange_texts;
namespace text = platform::text;
using text::Format;

thread_local int t_OperationDepth = 0;

model::AppState& App() { return model::theAppState(); }

bool CommandLineJob() { return (App().m_dwJobFlags.load() & model::kJobCommandLine) != 0; }

bool HasMainWindow() {
  ExchangeHost* host = GetExchangeHost();
  return host && host->HasMainWindow();
}

bool IsCancelled(Device& d) { return d.m_hCancelEvent.IsSet(); }

// Only an operation that the exchange dialog runs is stopped by the cancel event; outside one (automatic
// reading, immediate writes) nothing would reset it, and every later request would be refused.
void CancelRunningOperation(Device& d) {
  if (ExchangeOperationScope::Active()) d.m_hCancelEvent.Set();
}

std::string NameWithIndex(const model::Parameter& p) {
  if (p.m_bHasIndex) return Format(texts::kNameIndexFormat, p.Name().c_str(), static_cast<int>(p.m_nLinearIndex));
  return p.Name();
}

// A failure that says the device is not there: a negative result or the time-out text.
bool IsCountedFailure(int result, const std::string& status) {
  return result < 0 || text::EqualsNoCaseRu(status, texts::kTimeoutText);
}

bool IsNetworkSetting(const std::string& name) {
  for (const char* setting :
       {texts::kCmdBps, texts::kCmdLen, texts::kCmdPrty, texts::kCmdSbit, texts::kCmdALen, texts::kCmdAddr}) {
    if (text::EqualsNoCase(name, setting)) return true;
  }
  return false;
}

void MarkDocumentModified() { TheExchangeSession().NoteDocumentModified(); }

void OnFiveFailedReads(Device& d) {
  d.m_bLinkLost = true;
  std::string message = Format(texts::kFiveFailedReadsFormat, g_ReadFailureCount.load());
  g_ReadFailureCount = 0;
  CancelRunningOperation(d);
  if (App().m_bAutoRead.exchange(false)) message += texts::kAutoReadSwitchedOff;
  if (!CommandLineJob()) {
    platform::PromptRequest box;
    box.text = message;
    box.icon = platform::PromptIcon::Error;
    platform::ShowPrompt(box);
  }
}

// The device initialisation of a parameter whose default must always be written: the device's value is
// read first; when it differs, the attributes are opened for the write and closed again.
int CheckAndWriteDefault(Device& d, model::Parameter& p, const std::string& label, const std::string& value,
                         bool& written) {
  written = false;
  const int read = ReadParameter(&p, 0);
  if (read == 0 && p.Status().empty() && p.Value() == value) {
    ShowProgressLine(label + texts::kEquals + p.Value() + texts::kUnchanged, false, kLogColourBlack, false);
    return 0;
  }
  ShowProgressLine(label + texts::kCheckEquals + p.Value() + texts::kChecking, false, kLogColourBlack, false);
  const std::uint8_t oldAccess = p.Access();
  const std::uint8_t oldOwner = p.Owner();
  const bool open = !(oldAccess == 1 && oldOwner == 0);
  auto sendAttributes = [&](const char* what) {
    if (App().m_nAccessLevel.load() != model::kAccessFull) return;
    std::uint8_t access = p.Access();
    std::uint8_t owner = p.Owner();
    std::string status;
    const int r = d.RequestAttributes(false, p.GetHashCode(), p.m_bHasIndex, p.m_nLinearIndex, access, owner, status,
                                      p.m_nAddressOffset);
    if (r == NetProtocol::kAttributesBadSize) p.SetStatus(texts::kAttrBadSize);
    ShowProgressLine(label + what + (r == 0 ? texts::kOk : texts::kError), false,
                     r == 0 ? kLogColourBlack : kLogColourDarkRed, false);
  };
  if (open) {
    p.SetAccess(1);
    p.SetOwner(0);
    sendAttributes(texts::kAttrOpen);
  }
  p.SetValue(value);
  const std::int32_t period = p.m_nAttrPeriod;
  p.m_nAttrPeriod = 0;
  const int result = d.RequestParameter(false, p);
  p.m_nAttrPeriod = period;
  if (open) {
    p.SetAccess(oldAccess);
    p.SetOwner(oldOwner);
    sendAttributes(texts::kAttrClose);
  }
  written = true;
  return result;
}

void CountWriteFailure(Device& d, int result, const std::string& status) {
  if (!IsCountedFailure(result, status)) return;
  if (++g_ReadFailureCount > 4) {
    ShowProgressLine(texts::kFiveFailedWrites, true, kLogColourRed, false);
    g_ReadFailureCount = 0;
    CancelRunningOperation(d);
  }
}

int IntegerOf(const std::string& s) { return static_cast<int>(text::AtoI(s)); }

// What a write of that mode sends: the value text, or for the device initialisation the default text.
std::string WrittenValue(const model::Parameter& p, int mode) {
  return mode >= 0 ? p.Value() : p.ItemTextFromIndex(p.m_strDefault);
}

std::string AttributeTexts(std::uint8_t access, std::uint8_t owner) {
  return std::string(access ? texts::kDiffEditable : texts::kDiffNotEditable) + texts::kDiffOwnedBy +
         (owner ? texts::kDiffMaker : texts::kDiffUser);
}

std::string ComparePrefix(const model::Parameter& device) {
  return std::string(texts::kStatusDevValue) + texts::kStatusQuoteOpen + device.Value() + texts::kStatusQuoteClose +
         (device.Access() ? texts::kStatusEditable : texts::kStatusNotEditable) +
         (device.Owner() ? texts::kStatusMaker : texts::kStatusUser);
}

// The status without what an earlier comparison put in front of it.
std::string WithoutComparePrefix(const std::string& status) {
  const std::string head = std::string(texts::kStatusDevValue) + texts::kStatusQuoteOpen;
  if (status.rfind(head, 0) != 0) return status;
  std::size_t end = std::string::npos;
  for (const char* access : {texts::kStatusEditable, texts::kStatusNotEditable}) {
    for (const char* owner : {texts::kStatusMaker, texts::kStatusUser}) {
      const std::string tail = std::string(texts::kStatusQuoteClose) + access + owner;
      const std::size_t at = status.find(tail, head.size());
      if (at != std::string::npos) end = std::min(end, at + tail.size());
    }
  }
  if (end == std::string::npos) return status;
  if (status.compare(end, std::string_view(texts::kStatusSeparator).size(), texts::kStatusSeparator) == 0)
    end += std::string_view(texts::kStatusSeparator).size();
  return status.substr(end);
}

// The read failure a comparison left in a parameter's status is that comparison's finding, which the
// next comparison replaces like a difference; a read or write since then has set a status of its own.
std::mutex g_CompareFailureLock;
std::map<const model::Parameter*, std::string> g_CompareFailures;

void NoteCompareFailure(const model::Parameter& p, const std::string& status) {
  std::lock_guard hold(g_CompareFailureLock);
  g_CompareFailures[&p] = status;
}

void ForgetCompareFailure(const model::Parameter& p) {
  std::lock_guard hold(g_CompareFailureLock);
  g_CompareFailures.erase(&p);
}

// The status without the last comparison's finding, a difference or a failed read.
std::string WithoutCompareFinding(const model::Parameter& p) {
  const std::string status = WithoutComparePrefix(p.Status());
  std::lock_guard hold(g_CompareFailureLock);
  const auto failure = g_CompareFailures.find(&p);
  if (failure == g_CompareFailures.end()) return status;
  const bool left = failure->second == status;
  g_CompareFailures.erase(failure);
  return left ? std::string() : status;
}

// The device prints a value in one form; the configuration keeps it as it was typed or loaded ("007",
// "1:05", a network name in small letters or without the filler blank). Both are the same value when
// they go out as the same bytes; a text that has no write form (a text type, an error text, "Нет
// данных") is compared as it stands.
bool SameValueInTheDevice(const model::Parameter& device, const std::string& configValue) {
  if (device.Value() == configValue) return true;
  std::vector<std::uint8_t> held;
  if (device.ConvertToData(held) != 1 || held.empty()) return false;
  model::Parameter config(device.Name());
  config.SetType(device.Type());
  config.SetDecimals(device.Decimals());
  config.SetValue(configValue);
  std::vector<std::uint8_t> kept;
  return config.ConvertToData(kept) == 1 && kept == held;
}

void RecordDifference(Device& d, model::Parameter& p, const model::Parameter& device) {
  ++d.m_nDifferenceCount;
  if (d.m_nDifferenceCount > 10) return;
  const std::string deviceValue = device.Value();
  d.m_strDifferences += Format(texts::kDiffHeadFormat, d.m_nDifferenceCount) + p.Name() + texts::kDiffDescOpen +
                        p.GetDescription() + texts::kDiffInConfig + p.Value() + texts::kDiffComma +
                        AttributeTexts(p.Access(), p.Owner()) + texts::kDiffInDevice + deviceValue +
                        texts::kDiffComma + AttributeTexts(device.Access(), device.Owner()) + texts::kDiffEnd;
  std::lock_guard lock(model::ModelMutex());
  const std::string old = p.Status();
  std::string status = ComparePrefix(device);
  if (!old.empty()) status += texts::kStatusSeparator;
  p.SetStatus(status + old);
}

// --- what one operation came to, for the line a command-line job ends with ---

struct Outcome {
  bool failed = false;
  bool refused = false;
};

std::mutex g_SummaryLock;
std::map<const model::Parameter*, Outcome> g_Outcomes;
bool g_OperationCancelled = false;
int g_ErrorLogErrno = 0;  // the first append to the error log that failed

// One whole line at the end of the file, or nothing of it: a part left by a full disk would run into
// the next line. 0 or the errno of the failure.
int AppendLine(const std::string& path, const std::string& line) {
  // Without waiting: a FIFO that nobody reads (or that is full) loses the line rather than stop the
  // exchange.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (fd < 0) return errno;
  struct stat st{};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return err;
  }
  std::size_t done = 0;
  int err = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (err != 0 && done > 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, st.st_size) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  return err;
}

// The last exchange of a parameter counts. A failure without a text (a graph node beyond the graph's
// node count) is none to report.
void NoteOutcome(const model::Parameter& p, int result, const std::string& status) {
  if (!ExchangeOperationScope::Active()) return;
  Outcome o;
  o.failed = result != 0 && !status.empty();
  o.refused = o.failed && IsDeviceErrorText(status);
  std::lock_guard hold(g_SummaryLock);
  g_Outcomes[&p] = o;
}

}  // namespace

// --- the operation scope ---

ExchangeOperationScope::ExchangeOperationScope() { ++t_OperationDepth; }
ExchangeOperationScope::~ExchangeOperationScope() { --t_OperationDepth; }
bool ExchangeOperationScope::Active() { return t_OperationDepth > 0; }

// --- the error log ---

std::string ErrorLogLine(const model::Parameter& p) {
  std::string line = p.Name();
  if (p.m_bHasIndex) line += Format(texts::kIndexSuffixFormat, static_cast<int>(p.m_nLinearIndex));
  return line + texts::kErrorLogSeparator + p.Status();
}

void AppendErrorLog(const model::Parameter& p) {
  const std::string& path = App().m_strErrorLogPath;
  if (path.empty()) return;
  // Opened and closed for every line, so that the file is complete whenever the program ends.
  const int err = AppendLine(path, text::Utf8ToCp1251(ErrorLogLine(p)) + "\r\n");
  if (err == 0) return;
  std::lock_guard hold(g_SummaryLock);
  if (g_ErrorLogErrno == 0) g_ErrorLogErrno = err;
}

// --- the summary of an operation ---

void ResetExchangeSummary() {
  std::lock_guard hold(g_SummaryLock);
  g_Outcomes.clear();
  g_OperationCancelled = false;
  g_ErrorLogErrno = 0;
}

void NoteExchangeCancelled() {
  std::lock_guard hold(g_SummaryLock);
  g_OperationCancelled = true;
}

ExchangeSummary CurrentExchangeSummary() {
  std::lock_guard hold(g_SummaryLock);
  ExchangeSummary summary;
  summary.exchanged = static_cast<int>(g_Outcomes.size());
  summary.cancelled = g_OperationCancelled;
  summary.errorLogErrno = g_ErrorLogErrno;
  for (const auto& [parameter, o] : g_Outcomes) {
    summary.failed += o.failed ? 1 : 0;
    summary.refused += o.refused ? 1 : 0;
  }
  return summary;
}

std::string ExchangeSummaryLine(const ExchangeSummary& summary, const std::string& errorLogPath) {
  if (summary.failed == 0) return "";
  std::string line = Format("gvz880: %i of %i parameters failed", summary.failed, summary.exchanged);
  if (summary.refused > 0) line += Format(" (%i of them refused by the device)", summary.refused);
  if (errorLogPath.empty()) {
    line += "; -elog:FILE lists them";
  } else if (summary.errorLogErrno != 0) {
    // The log lacks lines: pointing to it would pass it off as the list.
    line += "; the error log \"" + errorLogPath + "\" could not be written: " +
            platform::SystemErrorText(summary.errorLogErrno);
  } else {
    line += "; see the error log \"" + errorLogPath + "\"";
  }
  return line + "\n";
}

std::string IncompleteWriteLine(const ExchangeSummary& summary, bool cancelledByUser) {
  if (!summary.cancelled) return "";
  // The parameters it never came to are neither counted as failed nor in the error log: without this
  // line the count of failures would pass for the whole write.
  const char* why = cancelledByUser ? "it was cancelled" : "the device stopped answering";
  return Format("gvz880: the write did not complete: it stopped after %i parameters, as %s; the parameters "
                "after them were not written\n",
                summary.exchanged, why);
}

std::string DependentNames(const model::Parameter& p) {
  const std::string& name = p.Name();
  auto is = [&name](const char* n) { return text::EqualsNoCase(name, n); };
  if (is(texts::kCmdNCh)) return texts::kRereadAfterNCh;
  if (is(texts::kCmdNObj)) return texts::kRereadAfterNObj;
  if (is(texts::kCmdODtP)) return texts::kRereadAfterODtP;
  if (is(texts::kCmdNPC)) return texts::kRereadAfterNPC;
  if (is(texts::kCmdChAt)) return texts::kRereadAfterChAt;
  if (is(texts::kCmdOP) || is(texts::kCmdAlRe) || is(texts::kCmdNRel)) return texts::kRereadAfterOutput;
  if (is(texts::kCmdAij)) {
    // Both nodes of the pair.
    const int first = 2 * (p.m_nLinearIndex / 2);
    return Format(texts::kRereadAfterAijFormat, first, first + 1);
  }
  return "";
}

// --- read ---

int ReadParameter(model::Parameter* parameter, int groupFlag) {
  Device* d = g_Device;
  if (!d) return 0;
  if (IsCancelled(*d)) return kExchangeCancelled;
  if (!parameter) return 0;
  model::Parameter& p = *parameter;
  if (groupFlag) ++model::g_ProgressDone;
  if (p.m_nLinearIndex < 0) return kNegativeIndex;
  const std::string label = texts::kReadLabel + NameWithIndex(p);
  const int result = d->RequestParameter(true, p);
  ForgetCompareFailure(p);
  const std::string status = p.Status();
  NoteOutcome(p, result, status);
  if (result != 0 && !status.empty()) AppendErrorLog(p);
  if (IsCountedFailure(result, status)) {
    if (++g_ReadFailureCount > 4 && HasMainWindow()) OnFiveFailedReads(*d);
  } else {
    g_ReadFailureCount = 0;
    d->m_bLinkLost = false;
    if (!CommandLineJob()) MarkDocumentModified();
  }
  ShowProgressLine(label + texts::kEquals + p.Value(), result != 0, result != 0 ? kLogColourRed : kLogColourBlack,
                   false);
  return result;
}

// --- write ---

int WriteParameter(model::Parameter* parameter, int mode) {
  Device* d = g_Device;
  if (!d) return 0;
  if (IsCancelled(*d)) return kExchangeCancelled;
  if (!parameter) return 0;
  model::Parameter& p = *parameter;
  const bool stepped = text::EqualsNoCase(p.Name(), texts::kCmdNObj) || text::EqualsNoCase(p.Name(), texts::kCmdNCh);
  // A value never read is no number to step towards: as a number it is 0, and the steps would take
  // the device's objects or channels away. It is refused like any other value without data.
  if (stepped && WrittenValue(p, mode) != model::texts::kNoData) {
    // The device takes these only in steps of one.
    const int target = IntegerOf(mode >= 0 ? p.Value() : p.m_strDefault);
    const bool changed = p.ChangedByUser();
    // Whatever step fails, the configuration keeps the value it is to reach, still to be written.
    auto keepTarget = [&](int result) {
      p.SetValue(Format(texts::kIntFormat, target));
      if (result != 0) p.SetChangedByUser(changed);
      return result;
    };
    ShowProgressLine(texts::kPreliminaryRead, false, kLogColourDarkBlue, true);
    const int read = ReadParameter(&p, 0);
    ResetProgressRange();
    // A cancel that came after the check above ends the read before it asks: the value still held is
    // the target, which would pass for the device's.
    if (read == kExchangeCancelled) return keepTarget(kExchangeCancelled);
    if (p.Status().empty()) {
      const int current = IntegerOf(p.Value());
      if (current == target) return keepTarget(0);
      const int step = target > current ? 1 : -1;
      for (int v = current + step; v != target; v += step) {
        if (IsCancelled(*d) || d->Port().AbortEvent().IsSet()) return keepTarget(kExchangeCancelled);
        p.SetValue(Format(texts::kIntFormat, v));
        const int r = WriteParameterValue(&p, 1);
        const std::string status = p.Status();
        if (!status.empty()) ShowProgressLine(texts::kReturnedError + status, false, kLogColourDarkRed, false);
        if (r != 0) return keepTarget(r);
      }
    }
    // Also after a failed read, which may have emptied the value.
    keepTarget(0);
    return keepTarget(WriteParameterValue(&p, mode));
  }
  return WriteParameterValue(&p, mode);
}

int WriteParameterValue(model::Parameter* parameter, int mode) {
  Device* d = g_Device;
  if (!d) return 0;
  if (!parameter) return 0;
  model::Parameter& p = *parameter;
  const std::string value = WrittenValue(p, mode);
  if (value == model::texts::kNoData) {
    p.SetStatus(texts::kNotInitialised);
    return kValueNotInitialised;
  }
  const bool check = mode < 0 && p.m_bForceWrite;
  const std::string label = (check ? texts::kCheckLabel : texts::kWriteLabel) + NameWithIndex(p);
  if (p.m_nLinearIndex < 0) return kNegativeIndex;
  AppendForcedRereadNames(DependentNames(p));

  int result = 0;
  bool written = false;
  if (check) result = CheckAndWriteDefault(*d, p, label, value, written);
  if (!written) {
    if (mode < 0) p.SetValue(value);
    result = d->RequestParameter(false, p);
  }
  ForgetCompareFailure(p);
  const std::string status = p.Status();
  NoteOutcome(p, result, status);
  if (result == 0) {
    if (IsNetworkSetting(p.Name())) g_NetSettingsWritten = true;
    g_ReadFailureCount = 0;
  } else if (!status.empty()) {
    AppendErrorLog(p);
  }
  ShowProgressLine(label + texts::kEquals + p.Value() + texts::kNewValue, result != 0,
                   result != 0 ? kLogColourRed : kLogColourBlack, false);
  if (result != 0) CountWriteFailure(*d, result, status);
  return result;
}

// --- compare ---

int CompareParameter(model::Parameter* parameter) {
  Device* d = g_Device;
  if (!d) return 0;
  if (IsCancelled(*d)) return kCompareCancelled;
  if (!parameter) return 0;
  model::Parameter& p = *parameter;
  // The device's value goes into a parameter of its own, addressed exactly like the configuration's.
  model::Parameter device(p.Name());
  device.m_bHasIndex = p.m_bHasIndex;
  device.m_nLinearIndex = p.m_nLinearIndex;
  device.m_nAddressOffset = p.m_nAddressOffset;
  device.m_nAttrPeriod = p.m_nAttrPeriod;
  device.SetType(p.Type());
  device.SetDecimals(p.Decimals());
  device.SetRange(p.Lower(), p.Upper());
  // Attributes that the read does not exchange (none wanted, an index between two attribute groups,
  // the owner outside master mode) stay those of the configuration and make no difference.
  device.SetAccess(p.Access());
  device.SetOwner(p.Owner());
  if (p.m_nLinearIndex < 0) return kNegativeIndex;
  const std::string value = p.Value();
  std::string label = texts::kCompareLabel + NameWithIndex(p) + texts::kCompareEquals + value;
  const int result = d->RequestParameter(true, device);
  label += texts::kCompareDevice + device.Value();
  NoteOutcome(p, result, device.Status());
  if (result != 0) {
    // A value that could not be read is no difference: the comparison of this parameter failed.
    p.SetStatus(device.Status());
    NoteCompareFailure(p, device.Status());
    ShowProgressLine(label, true, kLogColourRed, false);
    return result;
  }
  ShowProgressLine(label, false, kLogColourBlack, false);
  {
    // This comparison's finding replaces the last one's.
    std::lock_guard lock(model::ModelMutex());
    p.SetStatus(WithoutCompareFinding(p));
  }
  if (!SameValueInTheDevice(device, value) || device.Access() != p.Access() || device.Owner() != p.Owner())
    RecordDifference(*d, p, device);
  return result;
}

// --- immediate write, structure ---

int AutoWriteParameter(model::Parameter* parameter) {
  if (!parameter || !parameter->ChangedByUser() || !App().m_bMenuImmediateWrite.load()) return kNothingToWrite;
  // An edit that ends while an exchange dialog's operation runs (the dialog took the editor's focus)
  // is not written beside it: its request, log line, outcome and names to read again would become
  // the operation's. The value stays changed, to be written with the changed ones.
  if (ExchangeDialogOpen()) return kNothingToWrite;
  return WriteParameter(parameter, 1);
}

int ReadStructureParameters(Device& device) {
  g_ProgressTotal = 118;
  model::g_ProgressDone = 0;
  const StructureTables& tables = device.Structure();
  int failures = 0;
  bool cancelled = false;
  // One entry: read it, or account for its absence in the progress as its type code says.
  auto visit = [&](int code, int entry) {
    if (cancelled) return;
    model::Parameter* p = tables.Get(code, entry);
    if (!p) {
      if (code == 112 || code == 113 || code == 114) --g_ProgressTotal;
      if (code == 109) ++model::g_ProgressDone;
      return;
    }
    if (ReadParameter(p, 1) != 0) ++failures;
    if (device.m_hCancelEvent.IsSet()) cancelled = true;
  };
  for (int e = 0; e < 2; ++e) visit(100, e);
  for (int code = 101; code <= 104; ++code)
    for (int object = 0; object < StructureTables::kObjects; ++object) visit(code, object);
  for (int e = 0; e < 8; ++e)
    for (int k = 0; k < 4; ++k) visit(105, e);
  for (int object = 0; object < StructureTables::kObjects; ++object) {
    for (int i = 0; i < 8; ++i) {
      visit(112, object * 8 + i);
      visit(113, object * 8 + i);
    }
  }
  for (int e = 0; e < 2; ++e) visit(114, e);
  for (int e = 0; e < 8; ++e) visit(106, e);
  for (int e = 0; e < 2; ++e) visit(107, e);
  for (int e = 0; e < 8; ++e) visit(108, e);
  for (int e = 0; e < 24; ++e) visit(109, e);
  return cancelled ? -1 - failures : failures;
}

// --- the element operations' context ---

int DeviceExchange::CompareParameter(model::Parameter& parameter) { return ::CompareParameter(&parameter); }
int DeviceExchange::ReadParameter(model::Parameter& parameter, int groupFlag) {
  return ::ReadParameter(&parameter, groupFlag);
}
int DeviceExchange::WriteParameter(model::Parameter& parameter, int mode) { return ::WriteParameter(&parameter, mode); }
bool DeviceExchange::CancelRequested() const { return m_Device.m_hCancelEvent.IsSet(); }
bool DeviceExchange::ForceWriteAll() const { return m_Device.m_bForceWriteAll.load(); }
void DeviceExchange::ShowProgressLine(const std::string& text, bool bold, std::uint32_t colour, bool italic) {
  ::ShowProgressLine(text, bold, colour, italic);
}

bool DeviceExchange::WritingAll() const { return m_Device.m_bWritingAll.load(); }
void DeviceExchange::SetForceWriteAll(bool on) { m_Device.m_bForceWriteAll = on; }
const model::DescBranch* DeviceExchange::NetworkNodeBranch(int node) const {
  if (node < 0 || node >= static_cast<int>(m_Device.m_pNodeBranches.size())) return nullptr;
  return m_Device.m_pNodeBranches[static_cast<std::size_t>(node)];
}
model::Parameter* DeviceExchange::FindTableParameter(std::string_view name, int index) {
  return m_Device.FindParameter(name, index);
}
int DeviceExchange::RestoreParameter(model::Parameter& parameter) { return ::WriteParameterValue(&parameter, 1); }
