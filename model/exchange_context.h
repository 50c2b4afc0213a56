#pragma once
// What the bulk operations of an element need of the exchange engine: one read, write or compare of
// a single parameter, the cancel request tested without waiting, the force-write-all flag, and the
// log of the exchange dialog. The device's exchange engine implements it; tests script it.

#include <atomic>
#include <cstdint>
#include <string>

namespace model {

class Parameter;

// Progress counter of the running exchange, shared with the progress display of the dialog.
inline std::atomic<int> g_ProgressDone{0};

// Windows colour values (0x00BBGGRR) of the log lines.
inline constexpr std::uint32_t kLogBlack = 0x000000;

class ExchangeContext {
public:
  virtual ~ExchangeContext() = default;

  // Each returns 0 on success and a nonzero code otherwise, also when the operation was cancelled.
  virtual int CompareParameter(Parameter& parameter) = 0;
  // `groupFlag` 1: the read itself advances g_ProgressDone.
  virtual int ReadParameter(Parameter& parameter, int groupFlag) = 0;
  // mode > 0 all, 0 changed values, < 0 device initialisation with the default texts.
  virtual int WriteParameter(Parameter& parameter, int mode) = 0;

  // The device's cancel event, tested without waiting.
  virtual bool CancelRequested() const = 0;
  // Set for the whole write of a network-node branch: parameters that are not editable are written too.
  virtual bool ForceWriteAll() const = 0;

  // One line in the exchange dialog's log (a no-op while no dialog is open).
  virtual void ShowProgressLine(const std::string& text, bool bold, std::uint32_t colour,
                                bool italic) = 0;
};

}  // namespace model
