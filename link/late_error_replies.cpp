// Late error replies. The device's error reply ("n.Err" and a code) carries nothing of the request it
// answers, so a late one, answering an earlier request whose attempt went unanswered, looks like the
// refusal of the request in progress. While such a reply may still be on its way, an error reply is
// passed over and the wait goes on for the request's own reply; when none comes in the reply time,
// the request is repeated on a quiet line, and the device's refusal is taken only when the same error
// reply comes again in answer to the repeat.

#include <algorithm>

#include "link/device_errors.h"
#include "link/net_protocol.h"

namespace {

using namespace std::chrono_literals;

// How long after an unanswered attempt its reply may still come: a reply later than a few reply
// times is not expected from a device that answers at all.
constexpr int kReplyTimesLate = 4;
constexpr std::chrono::milliseconds kMinLateReplyWindow = 1000ms;

// The error code, or `none` for an error reply without data.
int CodeOf(const ReplyFrame& frame, int none) {
  return frame.dataLength > 0 ? static_cast<std::int8_t>(frame.data[0]) : none;
}

}  // namespace

bool NetProtocol::TakeErrorReply(const ReplyFrame& frame, ErrorReplies& errors) const {
  const int code = CodeOf(frame, ErrorReplies::kNoErrorCode);
  // A refusal that the repeat of the request brings again is a refusal. Two alike during one attempt
  // are not: late replies to the attempts of an earlier request come one after the other.
  if (errors.passedOver > 0 && code == errors.lastCode && errors.attempt > errors.lastAttempt) return true;
  if (errors.passedOver == 0 && !LateRepliesExpected()) return true;
  ++errors.passedOver;
  errors.lastCode = code;
  errors.lastAttempt = errors.attempt;
  return false;
}

void NetProtocol::ExpectLateReplies() {
  m_LateRepliesUntil = std::chrono::steady_clock::now() + m_LateReplyWindow;
}

bool NetProtocol::LateRepliesExpected() const { return std::chrono::steady_clock::now() < m_LateRepliesUntil; }

void NetProtocol::SetLateReplyWindow(const SerialPortSettings& settings) {
  const std::chrono::milliseconds replyTime(
      ComputeSerialTiming(settings.baudRate, settings.parityCode, settings.stopBits).replyTimeout);
  m_LateReplyWindow = std::max(kMinLateReplyWindow, kReplyTimesLate * replyTime);
}
