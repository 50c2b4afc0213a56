#pragma once
// The two worker threads of the device: the transmit thread runs the exchange dialog's bulk
// operations one at a time, the scan thread polls the operative parameters that own a poll timer.
// Both end when the serial port's abort event is set; Device::StopThreads sets it and waits for them
// while it runs the work they send to the user-interface thread, so neither is ever killed and a
// value being delivered to a view cannot deadlock the wait.

#include <span>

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
void TransmitThread(Device& device);
// Polls the parameters of the operative tree that own a poll timer (the first 63 of them).
void ScanThread(Device& device, model::ObjectWithParameters* operTree);

// The scan thread's wait loop: handles[0] is the abort event, handles[i] the timer of parameters[i - 1].
// Returns when the abort event is set.
void RunScanLoop(std::span<platform::Waitable* const> handles, std::span<model::Parameter* const> parameters,
                 model::PollClient& client);

// How the scan thread polls: the read through the device and the hand-over to the active view.
class ScanPollClient : public model::PollClient {
public:
  explicit ScanPollClient(Device& device) : m_Device(device) {}
  void ReadParameter(model::Parameter& parameter) override;
  int SendToActiveView(model::Parameter& parameter) override;

private:
  Device& m_Device;
};

// Whether each thread is running (started and not yet ended).
bool TransmitThreadRunning();
bool ScanThreadRunning();
