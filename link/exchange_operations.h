#pragma once
// The per-parameter steps of every exchange: read, write and compare one parameter with logging into
// the exchange dialog, the rule of five failures in a row, the error log of the "elog" switch, the
// names of dependent parameters to read again after a write, the immediate write of an edited value
// and the read of the structure parameters. They run on the transmit thread inside the exchange
// dialog and on the user-interface thread (automatic reading, immediate writes, service dialogs).
//
// All use g_Device; without one they return 0 at once.

#include <atomic>
#include <string>

#include "model/branch_operations.h"
#include "model/exchange_context.h"

class Device;

namespace model {
class Parameter;
}  // namespace model

// Results of the per-parameter steps besides those of NetProtocol::RequestParameter.
inline constexpr int kExchangeCancelled = -1;
inline constexpr int kCompareCancelled = 3;
inline constexpr int kValueNotInitialised = 5;
inline constexpr int kNegativeIndex = 6;
inline constexpr int kNothingToWrite = 1000;

// Counted failures in a row, shared by reads and writes.
inline std::atomic<int> g_ReadFailureCount{0};

// -1 cancelled; 0 no parameter or success; 6 negative linear index; else the request's result.
// `groupFlag` 1 advances g_ProgressDone.
int ReadParameter(model::Parameter* parameter, int groupFlag);
// -1 cancelled; else WriteParameterValue's result. Mode 0 or more writes the value text, a negative
// mode (device initialisation) the default text. "n.Obj" and "n.Ch" are stepped one at a time.
int WriteParameter(model::Parameter* parameter, int mode);
// 5 the value is "Нет данных"; 6 negative linear index; else the write's result.
int WriteParameterValue(model::Parameter* parameter, int mode);
// 3 cancelled; 6 negative linear index; else the device read's result. A difference is counted
// and described in the device's difference count and text, and noted in the parameter's status.
int CompareParameter(model::Parameter* parameter);
// 1000 when nothing was done (also while an exchange dialog's operation runs), else WriteParameter
// with mode 1 (immediate writing of an edited value).
int AutoWriteParameter(model::Parameter* parameter);
// Reads the 118 structure entries; the number of failed reads, or -1 minus it when cancelled.
int ReadStructureParameters(Device& device);

// The line of the "elog" file for a failed parameter: name, ":index" for an indexed one, " - ",
// the status text (UTF-8; the file gets it in Windows-1251).
std::string ErrorLogLine(const model::Parameter& parameter);
// Appends the line to the file named by the "elog" switch, when one was given.
void AppendErrorLog(const model::Parameter& parameter);

// What the parameters that one exchange operation went through came to (each by its last exchange):
// those in error, and of them those the device refused. Counted on the thread that runs an operation
// of the exchange dialog.
struct ExchangeSummary {
  int exchanged = 0;
  int failed = 0;
  int refused = 0;
  bool cancelled = false;  // the operation was stopped before its end
  int errorLogErrno = 0;   // why a line of the error log could not be written; 0 when all were
};
void ResetExchangeSummary();
// The operation that runs now was stopped before its end (the dialog's cancel, or five failures).
void NoteExchangeCancelled();
ExchangeSummary CurrentExchangeSummary();
// The line a command-line job ends with on stderr when parameters failed; "" when none did.
std::string ExchangeSummaryLine(const ExchangeSummary& summary, const std::string& errorLogPath);
// The line a command-line write job adds when its operation was stopped before its end (cancelled,
// or the device stopped answering); "" when it went to its end.
std::string IncompleteWriteLine(const ExchangeSummary& summary, bool cancelledByUser);

// The text appended to the names to read again after writing this parameter ("" for none).
std::string DependentNames(const model::Parameter& parameter);

// Set on the transmit thread for the duration of an operation that the exchange dialog runs: only
// then may the rule of five failures set the cancel event (FinishExchangeTask resets it again).
class ExchangeOperationScope {
public:
  ExchangeOperationScope();
  ~ExchangeOperationScope();
  ExchangeOperationScope(const ExchangeOperationScope&) = delete;
  ExchangeOperationScope& operator=(const ExchangeOperationScope&) = delete;
  static bool Active();
};

// The element operations' view of the device: the single steps above, its cancel event and its
// force-write-all flag, the dialog's log, and what the network-node branches are written with (the
// write-all state, the two node branches, the device's table, the write that switches a node on
// again).
class DeviceExchange : public model::BranchExchange {
public:
  explicit DeviceExchange(Device& device) : m_Device(device) {}
  int CompareParameter(model::Parameter& parameter) override;
  int ReadParameter(model::Parameter& parameter, int groupFlag) override;
  int WriteParameter(model::Parameter& parameter, int mode) override;
  bool CancelRequested() const override;
  bool ForceWriteAll() const override;
  void ShowProgressLine(const std::string& text, bool bold, std::uint32_t colour, bool italic) override;

  bool WritingAll() const override;
  void SetForceWriteAll(bool on) override;
  const model::DescBranch* NetworkNodeBranch(int node) const override;
  model::Parameter* FindTableParameter(std::string_view name, int index) override;
  // The plain write of the value, which does not give way to the cancel request.
  int RestoreParameter(model::Parameter& parameter) override;

private:
  Device& m_Device;
};
