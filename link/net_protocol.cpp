#include "link/net_protocol.h"

#include <algorithm>

#include "link/device_errors.h"
#include "model/app_state.h"

namespace {

// Failure texts of the link, kept byte for byte.
constexpr const char* kTextTimeout = "Таймаут при передаче данных (нет связи)";
constexpr const char* kTextPortSettings = "Неверны настройки порта.";
constexpr const char* kTextLostStart = "Потеря начала посылки.";
constexpr const char* kTextBadCrc = "Ошибка в контрольной сумме ответа";
constexpr const char* kTextOtherCommand = "Пришла посылка с кодом команды, отличным от посланной и от n.Err.\n";
// Our own: a caller asked for more data than the length nibble can carry; nothing is sent.
constexpr const char* kTextTooMuchData = "Слишком длинная посылка: больше 15 байт данных";
// Our own: error replies came that may have been late answers to earlier requests, and no repeat of
// the request brought the same one again.
constexpr const char* kTextUnconfirmedError =
    "Пришла посылка n.Err, не подтвержденная повтором запроса (похоже, запоздавший ответ на прежний запрос)";

}  // namespace

NetProtocol::NetProtocol() : m_pExitBits(&model::theAppState().m_dwExitBits) {}

NetProtocol::~NetProtocol() = default;

void NetProtocol::RecordNoAnswer() {
  // No answer replaces the word, unless a line fault is already recorded.
  std::uint32_t word = m_pExitBits->load();
  while ((word & model::kExitLineError) == 0 &&
         !m_pExitBits->compare_exchange_weak(word, model::kExitNoAnswer)) {
  }
}

void NetProtocol::RecordLineFault() { m_pExitBits->store(model::kExitLineError); }

void NetProtocol::RecordFrameStart() {
  // An answer after an earlier request found none: the line works only intermittently.
  std::uint32_t expected = model::kExitNoAnswer;
  m_pExitBits->compare_exchange_strong(expected, model::kExitLineError);
}

NetProtocol::AttemptOutcome NetProtocol::Judge(int result, const SerialPort::ReplyBuffer& reply, int received,
                                               RetryCounters& counters, const DiscardedLines& discarded,
                                               const ErrorReplies& errors, std::string& errorText) {
  if (result == SerialPort::kTransactTimeout) {
    ExpectLateReplies();
    if (discarded.foreign > 0) {
      // Something answered, but not this request: a fault of the line or the protocol, which a repeat
      // does not mend (on a line where every reply answers something else, each parameter would take
      // all the attempts' reply times to fail).
      errorText = kTextOtherCommand;
      RecordLineFault();
      return AttemptOutcome::Failed;
    }
    if (counters.timeouts < kTimeoutRetries) {
      ++counters.timeouts;
      return AttemptOutcome::Retry;
    }
    if (errors.passedOver > 0) {
      // Error replies came, but none that a repeat of the request confirmed.
      errorText = kTextUnconfirmedError;
      RecordLineFault();
    } else {
      // Replies that come too late for their own request are no answer either.
      errorText = kTextTimeout;
      RecordNoAnswer();
    }
    return AttemptOutcome::Failed;
  }
  if (result == SerialPort::kTransactLineError) {
    if (counters.lineErrors < kLineErrorRetries) {
      ++counters.lineErrors;
      return AttemptOutcome::Retry;
    }
    errorText = kTextPortSettings;
    RecordLineFault();
    return AttemptOutcome::Failed;
  }
  if (received < 2 || reply[0] != static_cast<std::uint8_t>(kFrameStart)) {
    if (counters.lostStarts < kLostStartRetries) {
      ++counters.lostStarts;
      return AttemptOutcome::Retry;
    }
    errorText = kTextLostStart;
    RecordLineFault();
    return AttemptOutcome::Failed;
  }
  return AttemptOutcome::FrameStart;
}

int NetProtocol::CheckReply(ReplyCheck check, const ReplyFrame& frame, std::uint16_t hash, ReplyData& replyData,
                            std::uint8_t& replyLength, std::string& errorText) {
  if (check != ReplyCheck::Ok) {
    // A damaged reply loses the value as surely as a missing one.
    errorText = kTextBadCrc;
    RecordLineFault();
    return 0;
  }
  replyLength = static_cast<std::uint8_t>(frame.dataLength);
  std::copy_n(frame.data.begin(), frame.dataLength, replyData.begin());
  if (frame.hash == hash) return 1;
  if (frame.hash == kDeviceErrorHash) {
    GetDeviceErrorText(static_cast<std::int8_t>(replyLength), errorText, replyData.data());
    return 0;
  }
  errorText = kTextOtherCommand;
  return 0;
}

// --- which reply is whose ---

NetProtocol::RequestKey NetProtocol::KeyOf(std::uint16_t hash, std::span<const std::uint8_t> data,
                                           std::size_t echoLength) {
  RequestKey key;
  key.hash = hash;
  key.echoLength = std::min({echoLength, data.size(), key.echo.size()});
  std::copy(data.end() - static_cast<std::ptrdiff_t>(key.echoLength), data.end(), key.echo.begin());
  return key;
}

bool NetProtocol::RequestKey::Answers(const ReplyFrame& reply) const {
  if (reply.hash != hash || reply.dataLength < echoLength) return false;
  return std::equal(echo.begin(), echo.begin() + static_cast<std::ptrdiff_t>(echoLength),
                    reply.data.begin() + static_cast<std::ptrdiff_t>(reply.dataLength - echoLength));
}

bool NetProtocol::RequestKey::MayTakeReplyTo(const RequestKey& earlier) const {
  if (earlier.hash != hash) return false;
  const auto n = static_cast<std::ptrdiff_t>(std::min(echoLength, earlier.echoLength));
  const auto mine = echo.begin() + static_cast<std::ptrdiff_t>(echoLength);
  const auto theirs = earlier.echo.begin() + static_cast<std::ptrdiff_t>(earlier.echoLength);
  return std::equal(mine - n, mine, theirs - n);
}

// A line that is no whole frame is left to the retry rules (it may be this request's reply, damaged).
// The device's error reply carries nothing of the request: it is weighed on its own.
bool NetProtocol::IsOwnLine(const SerialPort::ReplyBuffer& reply, int received, const RequestKey& request,
                            DiscardedLines& discarded, ErrorReplies& errors) {
  ReplyFrame frame;
  if (ParseReplyLine(reply, received, frame) != ReplyCheck::Ok) return true;
  // (A read of "n.Err" itself, the device's last error, is answered under that hash.)
  if (request.Answers(frame)) return true;
  if (frame.hash == kDeviceErrorHash) return TakeErrorReply(frame, errors);
  const bool late = std::any_of(m_SentRequests.begin(), m_SentRequests.end(),
                                [&frame](const SentRequest& sent) { return sent.key.Answers(frame); });
  ++(late ? discarded.late : discarded.foreign);
  if (late) ExpectLateReplies();
  return false;
}

void NetProtocol::RememberRequest(const SentRequest& request) {
  m_SentRequests.push_back(request);
  if (m_SentRequests.size() > kRememberedRequests) m_SentRequests.pop_front();
}

// Its reply carries nothing that tells it from the reply to that earlier request (nor from the
// device's error reply, which carries nothing of its request at all): a doubled reply follows the
// first one at once, a late one comes within the late-reply window after the attempt it answers.
// Other requests never wait for this, nor does the very same frame after one that met only silence:
// what the device says to that earlier one answers this one as well, and a dead line's repeats are
// not held up. True when such a reply may still come and this request may take it.
bool NetProtocol::ClearRepliesItWouldTake(const RequestKey& request, const std::string& line) {
  if (m_SentRequests.empty()) return false;
  const SentRequest& last = m_SentRequests.back();
  bool wait = last.errorReply || request.MayTakeReplyTo(last.key);
  bool mayTakeLate = false;
  const auto now = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point until{};
  for (const SentRequest& sent : m_SentRequests) {
    const auto expectedUntil = sent.lastAttempt + m_LateReplyWindow;
    if (!sent.repliesPending || expectedUntil <= now || !request.MayTakeReplyTo(sent.key)) continue;
    if (sent.silent && sent.line == line) {
      mayTakeLate = true;
      continue;
    }
    wait = true;
    until = std::max(until, expectedUntil);
  }
  if (wait) m_SerialPort.DiscardInputUntil(until);
  return mayTakeLate;
}

int NetProtocol::Transact(int addressOffset, bool read, std::uint16_t hash, std::span<const std::uint8_t> data,
                          ReplyData& replyData, std::uint8_t& replyLength, std::string& errorText,
                          std::size_t echoLength) {
  replyLength = 0;
  replyData[0] = 0;
  const SerialPortSettings settings = m_SerialPort.Settings();
  const FrameAddressing addressing{static_cast<int>(settings.baseAddress), static_cast<int>(settings.addressLength)};
  const auto frame = BuildRequestFrame(addressOffset, read, hash, data, addressing);
  if (!frame) {
    errorText = kTextTooMuchData;
    return 0;
  }
  const std::string line = encode_buffer(std::span<const std::uint8_t>(frame->bytes.data(), frame->size));
  const std::span<const std::uint8_t> lineBytes(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());

  std::lock_guard<std::mutex> hold(m_FrameLock);
  SetLateReplyWindow(settings);
  const RequestKey key = KeyOf(hash, data, echoLength);
  DiscardedLines discarded;
  ErrorReplies errors;
  const SerialPort::LineFilter own = [&](const SerialPort::ReplyBuffer& r, int n) {
    return IsOwnLine(r, n, key, discarded, errors);
  };
  const bool mayTakeLate = ClearRepliesItWouldTake(key, line);
  // Replies to its attempts may still come when the device answered one of several, when it may have
  // taken a late reply to the same frame sent before, and when none was answered: a device that
  // answers later than its reply time, even later than all the attempts, must not have that answer
  // taken by the next request for the same parameter (the write after a read).
  struct Remember {
    NetProtocol& protocol;
    SentRequest sent;
    const DiscardedLines& discarded;
    const ErrorReplies& errors;
    bool mayTakeLate = false;
    int attempts = 0;
    bool answered = false;
    ~Remember() {
      const bool heard = discarded.late + discarded.foreign + errors.passedOver > 0;
      sent.repliesPending = answered ? attempts > 1 || mayTakeLate : true;
      sent.silent = !answered && !heard;
      protocol.RememberRequest(sent);
    }
  } remember{*this, {key, line, {}, false, false, false}, discarded, errors, mayTakeLate};
  RetryCounters counters;
  SerialPort::ReplyBuffer reply{};
  int received = 0;
  for (;;) {
    received = 0;
    remember.sent.lastAttempt = std::chrono::steady_clock::now();
    errors.attempt = ++remember.attempts;
    const int result = m_SerialPort.Transact(lineBytes, reply, received, own);
    if (result == SerialPort::kTransactFailed && m_SerialPort.AbortEvent().IsSet()) {
      // The stop of the worker threads cut the request short: no further attempt can go out, and
      // neither the device nor the line failed, so the exit word keeps what the exchanges recorded.
      errorText = kTextLostStart;
      return 0;
    }
    const AttemptOutcome outcome = Judge(result, reply, received, counters, discarded, errors, errorText);
    if (outcome == AttemptOutcome::Failed) return 0;
    if (outcome == AttemptOutcome::FrameStart) break;
  }
  remember.answered = true;
  ReplyFrame taken;
  const ReplyCheck check = ParseReplyLine(reply, received, taken);
  remember.sent.errorReply = check == ReplyCheck::Ok && taken.hash == kDeviceErrorHash;
  RecordFrameStart();
  return CheckReply(check, taken, hash, replyData, replyLength, errorText);
}
