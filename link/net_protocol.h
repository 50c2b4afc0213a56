#pragma once
// The protocol layer between the serial port and everything that talks to the device: one request
// becomes one frame, sent as an ASCII line; the reply is checked and retried by the kind of failure.
// Every device exchange of the program goes through NetProtocol::Transact, from any thread.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <semaphore>
#include <span>
#include <string>

#include "link/net_frame.h"
#include "link/serial_port.h"

class NetProtocol {
public:
  using ReplyData = std::array<std::uint8_t, 16>;

  // Attempts before a failure is final: the first try plus this many repeats.
  static constexpr int kTimeoutRetries = 3;
  static constexpr int kLineErrorRetries = 16;
  static constexpr int kLostStartRetries = 15;

  NetProtocol();
  virtual ~NetProtocol();
  NetProtocol(const NetProtocol&) = delete;
  NetProtocol& operator=(const NetProtocol&) = delete;

  // One request: address offset (-1 = broadcast), request bit (true = read), name hash, 0..15 data bytes.
  // Returns 1 when the device answered with the request's hash (reply data and length valid), else 0
  // with `errorText` replaced by the failure's text. `replyLength` and replyData[0] are 0 unless a
  // checked reply came. Timeouts, line errors and lost frame starts are recorded in the exit bits.
  int Transact(int addressOffset, bool read, std::uint16_t hash, std::span<const std::uint8_t> data,
               ReplyData& replyData, std::uint8_t& replyLength, std::string& errorText);

  SerialPort& Port() { return m_SerialPort; }
  const SerialPort& Port() const { return m_SerialPort; }

  // The word the exchange failures are recorded in; the application's exit bits unless told otherwise.
  void SetExitBits(std::atomic<std::uint32_t>* exitBits) { m_pExitBits = exitBits; }

  SerialPort m_SerialPort;
  // Set by the structure build at the full access level: selects "M.s.t.r." for attributes.
  std::atomic<bool> m_bMasterMode{false};
  // Held by Transact for one whole request including its retries, so frames never interleave.
  std::mutex m_FrameLock;
  // One count; this layer never takes it. The network-settings apply command and the protocol export
  // hold it for their whole run (it may be released by another thread than the one that took it).
  std::binary_semaphore m_PollLock{1};

private:
  enum class AttemptOutcome { FrameStart, Retry, Failed };
  struct RetryCounters {
    int timeouts = 0;
    int lineErrors = 0;
    int lostStarts = 0;
  };
  AttemptOutcome Judge(int result, const SerialPort::ReplyBuffer& reply, int received, RetryCounters& counters,
                       std::string& errorText);
  int CheckReply(const SerialPort::ReplyBuffer& reply, int received, std::uint16_t hash, ReplyData& replyData,
                 std::uint8_t& replyLength, std::string& errorText);
  void RecordNoAnswer();
  void RecordLineFault();
  void RecordFrameStart();

  std::atomic<std::uint32_t>* m_pExitBits;
};
