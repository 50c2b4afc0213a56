#pragma once
// The protocol layer between the serial port and everything that talks to the device: one request
// becomes one frame, sent as an ASCII line; the reply is checked and retried by the kind of failure.
// Every device exchange of the program goes through NetProtocol::Transact, from any thread.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <semaphore>
#include <span>
#include <string>
#include <vector>

#include "link/net_frame.h"
#include "link/serial_port.h"
#include "model/net_rs485.h"

namespace model {
class Parameter;
}  // namespace model

// Where a parameter request writes the bytes of its frame and of the reply, line by line (the log of
// the single-parameter dialog). Called on the requesting thread, during the request.
class DumpSink {
public:
  virtual ~DumpSink() = default;
  virtual void AddLine(const std::string& line) = 0;
};

// A dump kept as lines, for a caller that shows them after the request.
class DumpLines : public DumpSink {
public:
  void AddLine(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

class NetProtocol {
public:
  using ReplyData = std::array<std::uint8_t, 16>;

  // Attempts before a failure is final: the first try plus this many repeats.
  static constexpr int kTimeoutRetries = 3;
  static constexpr int kLineErrorRetries = 16;
  static constexpr int kLostStartRetries = 15;

  // Results of RequestParameter, TransactWithDump and RequestAttributes.
  static constexpr int kRequestOk = 0;
  static constexpr int kRequestFailed = 1;        // the text is in the status
  static constexpr int kRequestUndecodable = 2;   // the reply cannot be decoded
  static constexpr int kRequestNoWriteForm = 3;   // no write conversion for the parameter's type
  static constexpr int kRequestBadValue = 4;      // the value cannot be converted to data
  static constexpr int kRequestAccessDenied = 51; // the device refused the write by its access attributes
  static constexpr int kAttributesFailed = 200;   // the attribute exchange failed
  static constexpr int kAttributesBadSize = 201;  // the attribute reply has the wrong size

  NetProtocol();
  virtual ~NetProtocol();
  NetProtocol(const NetProtocol&) = delete;
  NetProtocol& operator=(const NetProtocol&) = delete;

  // One request: address offset (-1 = broadcast), request bit (true = read), name hash, 0..15 data bytes.
  // Returns 1 when the device answered with the request's hash (reply data and length valid), else 0
  // with `errorText` replaced by the failure's text. `replyLength` and replyData[0] are 0 unless a
  // checked reply came. Timeouts, line errors, lost frame starts and replies that are no frame are
  // recorded in the exit bits.
  //
  // A reply is this request's only when it carries the request's hash (or is the device's error reply)
  // and its data end in the last `echoLength` bytes of the request's data (the index, for example,
  // which the device's reply carries back in the request's layout). Any other whole frame, a late or
  // doubled reply to an earlier request or the answer to something else, is discarded and the wait
  // goes on within the reply timeout. An error reply carries nothing of its request: while a reply to
  // an earlier, unanswered attempt may still come, it is passed over and taken only when the repeat of
  // the request brings the same one again (none that repeats: a line fault). A request that a reply to
  // an earlier one would also answer (a read and then a write of the same parameter) goes out only
  // once that earlier one's replies are off the line: at once when its one attempt was answered (a
  // doubled reply still has to end), else when its late replies are no longer expected. The very same
  // frame again after one that met only silence is not held up (the device's answer to the one
  // answers the other). After an error reply, which answers any request, the next one goes out only
  // once that reply has ended.
  int Transact(int addressOffset, bool read, std::uint16_t hash, std::span<const std::uint8_t> data,
               ReplyData& replyData, std::uint8_t& replyLength, std::string& errorText,
               std::size_t echoLength = 0);

  // Reads (`read`) or writes one parameter with its index, address offset and access attributes; the
  // status text holds the failure's text afterwards, the raw reply the reply's data. In no-device mode
  // nothing is sent and nothing changes. A closed port is opened for the request's own duration.
  int RequestParameter(bool read, model::Parameter& parameter, DumpSink* dump = nullptr);
  // Transact, with the reply's bytes in the dump on success. 0 success, 51 when the device refused a
  // write by the access attributes, 1 any other failure (its text in `errorText`, never empty).
  int TransactWithDump(int addressOffset, bool read, std::uint16_t hash, std::span<const std::uint8_t> data,
                       ReplyData& replyData, std::uint8_t& replyLength, std::string& errorText, DumpSink* dump,
                       std::size_t echoLength = 0);
  // Reads (`read`) or sets the access and owner attributes of a parameter (setting needs the full
  // access level, else nothing happens). 0 success or nothing to do, 200 the exchange failed, 201 the
  // reply has the wrong size; the failure's text goes to `statusText`.
  int RequestAttributes(bool read, std::uint16_t hash, bool hasIndex, int linearIndex, std::uint8_t& access,
                        std::uint8_t& owner, std::string& statusText, int addressOffset);
  // Copies the program's own port settings into the serial port and marks them applied.
  void ApplyPortSettings();
  // Reopens the port with the program's settings: 0, -1 without opening in silent or no-device mode, or
  // the opening's failure (recorded in the exit bits and, outside command-line jobs, shown).
  int OpenPort();

  SerialPort& Port() { return m_SerialPort; }
  const SerialPort& Port() const { return m_SerialPort; }

  // The word the exchange failures are recorded in; the application's exit bits unless told otherwise.
  void SetExitBits(std::atomic<std::uint32_t>* exitBits) { m_pExitBits = exitBits; }
  std::atomic<std::uint32_t>& ExitBits() { return *m_pExitBits; }

  SerialPort m_SerialPort;
  // The program's own port settings (saved back to the settings store when it goes away).
  model::NetRS485prg m_ProgramSettings;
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
  // A request as its reply identifies it: the hash and the bytes the reply's data end in.
  struct RequestKey {
    std::uint16_t hash = 0;
    std::size_t echoLength = 0;
    std::array<std::uint8_t, 4> echo{};
    bool Answers(const ReplyFrame& reply) const;
    // Whether this request would take a reply to `earlier` for its own (the same command, and echoes
    // that agree as far as both go).
    bool MayTakeReplyTo(const RequestKey& earlier) const;
  };
  // A request sent, as remembered for the replies to it that may still come.
  struct SentRequest {
    RequestKey key;
    std::string line;  // the frame as it went out
    std::chrono::steady_clock::time_point lastAttempt{};
    bool repliesPending = false;  // replies to its attempts may still be on their way
    bool errorReply = false;      // the device's error reply was taken, which any request would take
    bool silent = false;          // no attempt was answered and no whole frame came
  };
  // Whole frames discarded while waiting: replies to requests sent before, and frames nobody asked for.
  struct DiscardedLines {
    int late = 0;
    int foreign = 0;
  };
  // The device's error replies passed over for one request because they may have been late (an error
  // reply carries nothing of its request); the code of the last one (kNoErrorCode without data).
  struct ErrorReplies {
    static constexpr int kNoErrorCode = -1000;
    int attempt = 0;  // the attempt waiting now, from 1
    int passedOver = 0;
    int lastCode = kNoErrorCode;
    int lastAttempt = 0;  // the attempt during which the last one came
  };
  static RequestKey KeyOf(std::uint16_t hash, std::span<const std::uint8_t> data, std::size_t echoLength);
  bool IsOwnLine(const SerialPort::ReplyBuffer& reply, int received, const RequestKey& request,
                 DiscardedLines& discarded, ErrorReplies& errors);
  void RememberRequest(const SentRequest& request);
  // Keeps a reply to an earlier request that this one would take for its own off the line; true when
  // a late reply to the same frame sent before may still come, which this one may take.
  bool ClearRepliesItWouldTake(const RequestKey& request, const std::string& line);
  AttemptOutcome Judge(int result, const SerialPort::ReplyBuffer& reply, int received, RetryCounters& counters,
                       const DiscardedLines& discarded, const ErrorReplies& errors, std::string& errorText);

  // Late error replies (link/late_error_replies.cpp). Whether an error reply is this request's, or
  // passed over as possibly late and the wait goes on.
  bool TakeErrorReply(const ReplyFrame& frame, ErrorReplies& errors) const;
  // From now on replies to earlier requests may still come (an attempt went unanswered, or a late
  // line came), for as long as a late reply may be on its way.
  void ExpectLateReplies();
  bool LateRepliesExpected() const;
  void SetLateReplyWindow(const SerialPortSettings& settings);
  // The reply line taken, parsed once (`check` says whether it is a whole frame).
  int CheckReply(ReplyCheck check, const ReplyFrame& frame, std::uint16_t hash, ReplyData& replyData,
                 std::uint8_t& replyLength, std::string& errorText);
  void RecordNoAnswer();
  void RecordLineFault();
  void RecordFrameStart();

  // Parts of RequestParameter (link/parameter_request.cpp).
  int ExchangeParameter(bool read, model::Parameter& parameter, DumpSink* dump, std::string& status);
  int RetryWithOpenedAccess(model::Parameter& parameter, std::span<const std::uint8_t> data, DumpSink* dump,
                            std::string& status);
  int ExchangeAttributes(bool read, model::Parameter& parameter, std::string& status);
  int RefuseClosedPort(std::string& status);

  std::atomic<std::uint32_t>* m_pExitBits;
  // The last requests sent, newest last (guarded by m_FrameLock), so that a late reply to one of them
  // is known for what it is.
  static constexpr std::size_t kRememberedRequests = 64;
  std::deque<SentRequest> m_SentRequests;
  // Until when a reply to an earlier request may still come, and for how long after an unanswered
  // attempt that is (guarded by m_FrameLock).
  std::chrono::steady_clock::time_point m_LateRepliesUntil{};
  std::chrono::milliseconds m_LateReplyWindow{0};
};
