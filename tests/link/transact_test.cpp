#include "link/net_protocol.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "link/support/pty_peer.h"
#include "link/support/reply_lines.h"
#include "model/app_state.h"

namespace {

using namespace std::chrono_literals;
using linktest::DeviceReply;
using linktest::DeviceReplyBadCrc;
using linktest::PtyPeer;
using Action = PtyPeer::Action;

const std::string kTimeoutText = "Таймаут при передаче данных (нет связи)";
const std::string kPortSettingsText = "Неверны настройки порта.";
const std::string kLostStartText = "Потеря начала посылки.";
const std::string kBadCrcText = "Ошибка в контрольной сумме ответа";
const std::string kOtherCommandText = "Пришла посылка с кодом команды, отличным от посланной и от n.Err.\n";
const std::string kAccessDeniedText = "Редактирование параметра запрещено атрибутами доступа";

constexpr std::uint16_t kReadHash = 0x8784;  // "rEAd"
constexpr std::uint16_t kErrHash = 0x0233;   // "n.Err"
constexpr std::uint16_t kOtherHash = 0x9F62;  // "Addr"

std::vector<Action> Repeat(int times, const Action& a) { return std::vector<Action>(static_cast<std::size_t>(times), a); }

std::vector<Action> Then(std::vector<Action> first, const std::vector<Action>& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

class TransactOverPty : public ::testing::Test {
protected:
  void SetUp() override {
    SerialPortSettings s;
    s.portName = peer.portName();
    s.baudRate = 115200;  // the shortest reply timeout (256 ms) keeps the timeout cases short
    protocol.Port().SetSettings(s);
    protocol.Port().SetTransmitMode(SerialPort::kAutomatic);
    protocol.SetExitBits(&exitBits);
    ASSERT_EQ(protocol.Port().Open(), 0);
  }

  struct Outcome {
    int result = -1;
    std::string text = "untouched";
    NetProtocol::ReplyData data{};
    std::uint8_t length = 99;
    std::size_t requests = 0;
  };

  Outcome Run(const std::vector<Action>& script, std::vector<std::uint8_t> data = {}, bool read = true,
              std::uint16_t hash = kReadHash) {
    peer.Serve(script);
    Outcome o;
    o.data.fill(0xEE);
    o.result = protocol.Transact(0, read, hash, data, o.data, o.length, o.text);
    peer.Stop();
    o.requests = peer.Requests().size();
    return o;
  }

  PtyPeer peer;
  NetProtocol protocol;
  std::atomic<std::uint32_t> exitBits{0};
};

TEST_F(TransactOverPty, AGoodReplyGivesItsData) {
  const Outcome o = Run({Action::Send(DeviceReply(16, kReadHash, {0x12, 0x34, 0x56}))});
  EXPECT_EQ(o.result, 1);
  EXPECT_EQ(o.length, 3);
  EXPECT_EQ(o.data[0], 0x12);
  EXPECT_EQ(o.data[2], 0x56);
  EXPECT_EQ(o.requests, 1u);
  EXPECT_EQ(exitBits, 0u);
}

TEST_F(TransactOverPty, TheRequestLineIsTheEncodedFrame) {
  peer.Serve({Action::Send(DeviceReply(16, 0x9F62, {}))});
  NetProtocol::ReplyData data{};
  std::uint8_t length = 0;
  std::string text;
  const std::uint8_t value[] = {0x10};
  EXPECT_EQ(protocol.Transact(0, false, 0x9F62, value, data, length, text), 1);
  peer.Stop();
  ASSERT_EQ(peer.Requests().size(), 1u);
  EXPECT_EQ(peer.Requests()[0], "#HGGHPVMIHGTKHV\r");

  // Broadcast with 11-bit addressing: whatever the base address, address 255 goes out.
  auto s = protocol.Port().Settings();
  s.baseAddress = 100;
  s.addressLength = 11;
  protocol.Port().SetSettings(s);
  peer.Serve({Action::Send(DeviceReply(0x1F, 0x8403, {}))});
  EXPECT_EQ(protocol.Transact(kBroadcastOffset, false, 0x8403, {}, data, length, text), 1);
  peer.Stop();
  ASSERT_EQ(peer.Requests().size(), 1u);
  EXPECT_EQ(peer.Requests()[0].substr(0, 5), "#HVUG");  // 0x1F, then 0xE0: address bits 7, write, no data
}

TEST_F(TransactOverPty, FailureRows) {
  struct Case {
    const char* what;
    std::vector<Action> script;
    std::uint32_t exitBefore;
    int result;
    std::string text;
    std::size_t requests;
    std::uint32_t exitAfter;
  };
  const Action good = Action::Send(DeviceReply(16, kReadHash, {7}));
  const Action noStart = Action::Send("X" + DeviceReply(16, kReadHash, {7}).substr(1));
  const Case cases[] = {
      {"four timeouts", {}, 0, 0, kTimeoutText, 4, 0x04},
      {"four timeouts keep a line fault", {}, 0x08, 0, kTimeoutText, 4, 0x08},
      {"four timeouts replace other bits", {}, 0x22, 0, kTimeoutText, 4, 0x04},
      {"two timeouts, then an answer", Then(Repeat(2, Action::None()), {good}), 0, 1, "untouched", 3, 0},
      {"an answer after an earlier silence", {good}, 0x04, 1, "untouched", 1, 0x08},
      {"no frame start sixteen times", Repeat(16, noStart), 0, 0, kLostStartText, 16, 0x08},
      {"a one-character reply is a lost start", Repeat(16, Action::Send("\r")), 0x04, 0, kLostStartText, 16, 0x08},
      {"fifteen lost starts, then an answer", Then(Repeat(15, noStart), {good}), 0, 1, "untouched", 16, 0},
      {"the counters are independent",
       Then(Then(Repeat(3, Action::None()), Repeat(15, noStart)), {good}), 0, 1, "untouched", 19, 0},
      {"a bad CRC is not retried", {Action::Send(DeviceReplyBadCrc(16, kReadHash, {7})), good}, 0x04, 0,
       kBadCrcText, 1, 0x08},
      {"# and CR alone", {Action::Send("#\r")}, 0, 0, kBadCrcText, 1, 0x08},
      {"a reply shorter than a frame", {Action::Send("#HGHG\r")}, 0, 0, kBadCrcText, 1, 0x08},
      // Another command's frame is passed over; when this request's reply does not come within the reply
      // time, it fails without a repeat (a line where every reply answers something else would take all
      // the attempts for each parameter).
      {"another command answers, then this one", {Action::Send(DeviceReply(16, 0x1234, {1}) + DeviceReply(16, kReadHash, {7}))},
       0, 1, "untouched", 1, 0},
      {"only another command answers", {Action::Send(DeviceReply(16, 0x1234, {1}))}, 0, 0, kOtherCommandText, 1, 0x08},
      // So soon after the unanswered attempts above one error reply may be a late one: it counts when
      // the repeat brings it again.
      {"a device error, repeated", Repeat(2, Action::Send(DeviceReply(16, kErrHash, {51}))), 0, 0,
       kAccessDeniedText, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    exitBits = c.exitBefore;
    const Outcome o = Run(c.script);
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.text, c.text);
    EXPECT_EQ(o.requests, c.requests);
    EXPECT_EQ(exitBits, c.exitAfter);
    if (o.result == 0 && c.text != kAccessDeniedText) {
      EXPECT_EQ(o.length, 0);
      EXPECT_EQ(o.data[0], 0) << "no acceptable reply came";
    }
  }
}

// The requests of one indexed name share its hash; only the index that the reply carries back tells
// whose reply a line is.
TEST_F(TransactOverPty, OnlyTheReplyCarryingTheRequestsIndexIsTaken) {
  const std::uint16_t hash = 0x1ED2;
  auto reply = [&](std::uint8_t value, std::uint8_t index) { return DeviceReply(16, hash, {value, 0x00, index}); };
  auto ask = [&](std::uint8_t index, std::vector<Action> script, Outcome& o) {
    peer.Serve(std::move(script));
    const std::uint8_t data[] = {0x00, index};
    o.result = protocol.Transact(0, true, hash, data, o.data, o.length, o.text, 2);
    peer.Stop();
    o.requests = peer.Requests().size();
  };
  struct Case {
    const char* what;
    std::vector<Action> script;  // for the request of index 2, after index 1 was answered
    int result;
    std::string text;
    std::size_t requests;
    std::uint32_t exitBits;
  };
  const Case cases[] = {
      {"the reply to index 1 again, then index 2's", {Action::Send(reply(11, 1) + reply(22, 2))}, 1, "untouched", 1, 0},
      {"only the reply to index 1, late", Repeat(4, Action::Send(reply(11, 1))), 0, kTimeoutText, 4, 0x04},
      {"an index never asked for", {Action::Send(reply(33, 3))}, 0, kOtherCommandText, 1, 0x08},
      {"a doubled reply of index 2", {Action::Send(reply(22, 2) + reply(22, 2))}, 1, "untouched", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    exitBits = 0;
    Outcome first;
    ask(1, {Action::Send(reply(11, 1))}, first);
    ASSERT_EQ(first.result, 1);
    Outcome o;
    ask(2, c.script, o);
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.text, c.text);
    EXPECT_EQ(o.requests, c.requests);
    EXPECT_EQ(exitBits, c.exitBits);
    if (c.result == 1) {
      ASSERT_EQ(o.length, 3);
      EXPECT_EQ(o.data[0], 22);
      EXPECT_EQ(o.data[2], 2);
    } else {
      EXPECT_EQ(o.length, 0) << "nothing of a reply that was not its own";
    }
  }
}

TEST_F(TransactOverPty, ADeviceErrorLeavesItsCodeForTheCaller) {
  const Outcome o = Run({Action::Send(DeviceReply(16, kErrHash, {51}))});
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.text, kAccessDeniedText);
  EXPECT_EQ(o.length, 1);
  EXPECT_EQ(o.data[0], 51);

  const Outcome empty = Run({Action::Send(DeviceReply(16, kErrHash, {}))});
  EXPECT_EQ(empty.result, 0);
  EXPECT_EQ(empty.length, 0);
}

// An error reply carries nothing of its request. After an attempt that went unanswered, whose reply
// may still come, one error reply is no refusal yet: the wait goes on for this request's own reply,
// and the request is repeated; the refusal counts when the same error reply comes again.
TEST_F(TransactOverPty, AnErrorReplyThatMayBeLateCountsOnlyWhenRepeated) {
  const Action good = Action::Send(DeviceReply(16, kReadHash, {7}));
  const std::string refused = DeviceReply(16, kErrHash, {51});
  const std::string busy = DeviceReply(16, kErrHash, {65});
  const std::string busyText = "выполняется другая задача (Сегмент COMMON занят)";
  const std::string unconfirmedText =
      "Пришла посылка n.Err, не подтвержденная повтором запроса (похоже, запоздавший ответ на прежний запрос)";
  struct Case {
    const char* what;
    std::vector<Action> script;
    int result;
    std::string text;
    int code;  // the first reply byte left for the caller; -1: no reply data
    std::size_t requests;
    std::uint32_t exitBits;
  };
  const Case cases[] = {
      {"a late error, then this request's reply", {Action::Send(refused + good.bytes)}, 1, "untouched", 7, 1, 0},
      {"a late error alone: the repeat is answered", {Action::Send(refused), good}, 1, "untouched", 7, 2, 0},
      {"a refusal that repeats", Repeat(2, Action::Send(refused)), 0, kAccessDeniedText, 51, 2, 0},
      {"another error on the repeat, which then repeats", {Action::Send(refused), Action::Send(busy), Action::Send(busy)},
       0, busyText, 65, 3, 0},
      {"errors that never repeat", {Action::Send(refused), Action::Send(busy)}, 0, unconfirmedText, -1, 4, 0x08},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    exitBits = 0;
    // An attempt of another request whose reply never came. (A reply to an earlier request of the
    // same command is waited out before the request goes out.)
    ASSERT_EQ(Run({Action::None(), Action::Send(DeviceReply(16, kOtherHash, {7}))}, {}, true, kOtherHash).result, 1);
    const Outcome o = Run(c.script);
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.text, c.text);
    EXPECT_EQ(o.requests, c.requests);
    EXPECT_EQ(exitBits, c.exitBits);
    if (c.code < 0) {
      EXPECT_EQ(o.length, 0);
    } else {
      ASSERT_EQ(o.length, 1);
      EXPECT_EQ(o.data[0], c.code);
    }
  }

  // A read of the device's last error is answered under the hash of "n.Err": that is its own reply.
  ASSERT_EQ(Run({Action::None(), good}).result, 1);
  peer.Serve({Action::Send(DeviceReply(16, kErrHash, {0}))});
  Outcome last;
  EXPECT_EQ(protocol.Transact(0, true, kErrHash, {}, last.data, last.length, last.text), 1);
  peer.Stop();
  EXPECT_EQ(peer.Requests().size(), 1u);
}

TEST_F(TransactOverPty, LineErrorsAreRetriedSixteenTimes) {
  protocol.Port().SetLineFaultInjector([](std::vector<std::uint8_t>& raw) { raw.insert(raw.begin(), {0xFF, 0x00, 0x00}); });
  const Outcome o = Run(Repeat(30, Action::Send("x")));
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.text, kPortSettingsText);
  EXPECT_EQ(o.requests, 17u);
  EXPECT_EQ(exitBits, 0x08u);
}

TEST_F(TransactOverPty, AClosedPortFailsAfterSixteenImmediateAttempts) {
  protocol.Port().Close();
  exitBits = 0x04;
  const auto start = std::chrono::steady_clock::now();
  const Outcome o = Run({});
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.text, kLostStartText);
  EXPECT_EQ(o.requests, 0u);
  EXPECT_EQ(exitBits, 0x08u);
}

TEST_F(TransactOverPty, OversizedDataIsNeverSent) {
  const Outcome o = Run({}, std::vector<std::uint8_t>(16, 1), false);
  EXPECT_EQ(o.result, 0);
  EXPECT_NE(o.text, "untouched");
  EXPECT_EQ(o.requests, 0u);
  EXPECT_EQ(o.length, 0);

  const Outcome full = Run({Action::Send(DeviceReply(16, kReadHash, {}))}, std::vector<std::uint8_t>(15, 1), false);
  EXPECT_EQ(full.result, 1);
}

TEST(Transact, RecordsInTheApplicationsExitBitsByDefault) {
  model::theAppState().Reset();
  PtyPeer peer;
  NetProtocol protocol;
  SerialPortSettings s;
  s.portName = peer.portName();
  protocol.Port().SetSettings(s);
  NetProtocol::ReplyData data{};
  std::uint8_t length = 0;
  std::string text;
  EXPECT_EQ(protocol.Transact(0, true, kReadHash, {}, data, length, text), 0);  // closed port
  EXPECT_EQ(model::theAppState().m_dwExitBits.load(), model::kExitLineError);
  model::theAppState().Reset();
}

}  // namespace
