#pragma once
// The two worker threads of the device: the transmit thread runs the exchange dialog's bulk
// operations one at a time, the scan thread polls the operative parameters that own a poll timer.
// Both end when the serial port's abort event is set; Device::StopThreads sets it and waits for them
// while it runs the work they send to the user-interface thread, so neither is ever killed and a
// value being delivered to a view cannot deadlock the wait.

#include <chrono>
#include <span>
#include <vector>

#include "link/exchange_session.h"
#include "model/parameter.h"
#include "platform/sync.h"

class Device;

namespace model {
class ObjectWithParameters;
}  // namespace model

// The transmit thread's wait list: the nine operation events, then the abort event.
inline constexpr int kTransmitAbortIndex = 9;
// The scan thread's wait list: the abort event and at most this many poll timers.
inline constexpr int kMaxPolledParameters = 63;

// The thread routines. The transmit thread needs g_Device to be the device.
void TransmitThread(Device& device, ExchangeSession& session);
// Polls the parameters of the operative tree that own a poll timer (the first 63 of them).
void ScanThread(Device& device, ExchangeSession& session, model::ObjectWithParameters* operTree);

// The scan thread's wait loop: handles[0] is the abort event, handles[i] the timer of parameters[i - 1].
// Returns when the abort event is set, after the client's last hand-over.
void RunScanLoop(std::span<platform::Waitable* const> handles, std::span<model::Parameter* const> parameters,
                 model::PollClient& client);

// How the scan thread polls: the read through the device, and the values handed to the active view on
// the user-interface thread in batches, one per poll cycle, without waiting for it. A batch goes when
// no timer is due within kGatherWindow (the values of one round of polling are together), when one of
// its parameters comes due again (a new cycle begins), or when it is as old as the shortest poll period
// of its parameters (timers spread evenly over the period).
class ScanPollClient : public model::PollClient {
public:
  static constexpr std::chrono::milliseconds kGatherWindow{25};

  ScanPollClient(Device& device, ExchangeSession& session) : m_Device(device), m_Session(session) {}
  void ReadParameter(model::Parameter& parameter) override;
  int SendToActiveView(model::Parameter& parameter) override;
  std::chrono::milliseconds HandOverWithin() override;
  void HandOver() override;

private:
  using Clock = std::chrono::steady_clock;
  struct Due {
    model::Parameter* parameter;
    Clock::time_point next;  // when its timer fires again, as far as the last poll tells
  };
  bool InBatch(const model::Parameter& parameter) const;
  void NoteDue(model::Parameter& parameter, Clock::time_point polled);

  Device& m_Device;
  ExchangeSession& m_Session;
  std::vector<PolledValue> m_Batch;
  Clock::time_point m_BatchStart;
  std::chrono::milliseconds m_BatchPeriod{0};  // the shortest poll period in the batch
  Clock::time_point m_PollStart;
  std::vector<Due> m_Due;
};

// Whether each thread is running (started and not yet ended).
bool TransmitThreadRunning();
bool ScanThreadRunning();
