// Replies that answer an earlier request with the same command: a late or doubled reply to a read of a
// parameter looks exactly like the reply to its write that follows, and the device's error reply looks
// like the reply to any request. None of them may be taken for the request that follows it.
//
// The simulated device sends a doubled reply's copy right behind the first one, as a line delivers it.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "link/net_protocol.h"
#include "link/support/sim_fixture.h"
#include "model/app_state.h"
#include "model/name_hash.h"
#include "model/parameter.h"

namespace {

using namespace std::chrono_literals;
using linktest::MakeParameter;

class StaleReplyTest : public ::testing::Test {
protected:
  StaleReplyTest() { model::theAppState().Reset(); }
  ~StaleReplyTest() override { model::theAppState().Reset(); }

  NetProtocol& protocol() { return link.protocol(); }
  std::string DeviceValue(const char* name, int index) {
    const auto v = link.device().Value(name, index);
    return v && v->size() == 1 ? std::to_string((*v)[0]) : "?";
  }

  linktest::SimLink link{9600};
};

struct SameParameterCase {
  const char* what;
  sim::FaultKind fault;
  bool faultOnWrite;  // the fault hits the first write (else the read before it)
};

void PrintTo(const SameParameterCase& c, std::ostream* os) { *os << c.what; }

class SameParameterTest : public StaleReplyTest, public ::testing::WithParamInterface<SameParameterCase> {};

// The first exchange of the parameter meets the fault; the write after it must give the device's
// reply to that write: the value written, which the device then holds.
TEST_P(SameParameterTest, TheWriteAfterAFaultyExchangeOfTheSameParameterShowsWhatItWrote) {
  const SameParameterCase& c = GetParam();
  link.device().SetTurnaround(20ms);  // the repeat's reply comes well after the next request went out
  auto p = MakeParameter("F.tim", 2);
  link.device().InjectFault({c.fault, 0, 1});
  if (c.faultOnWrite) {
    ASSERT_TRUE(p->SetFromText("41"));
    ASSERT_EQ(protocol().RequestParameter(false, *p), 0) << p->Status();
  } else {
    ASSERT_EQ(protocol().RequestParameter(true, *p), 0) << p->Status();
  }
  ASSERT_TRUE(p->SetFromText("43"));
  EXPECT_EQ(protocol().RequestParameter(false, *p), 0) << p->Status();
  EXPECT_EQ(p->Value(), "43");
  EXPECT_EQ(p->Status(), "");
  EXPECT_EQ(DeviceValue("F.tim", 2), "43");
  // And a read after it gives the device's value, not the write's late echo.
  EXPECT_TRUE(link.device().SetValueText("F.tim", 2, "44"));
  EXPECT_EQ(protocol().RequestParameter(true, *p), 0) << p->Status();
  EXPECT_EQ(p->Value(), "44");
  EXPECT_EQ(link.exitBits().load(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SameParameterTest,
    ::testing::Values(SameParameterCase{"LateReadReply", sim::FaultKind::Late, false},
                      SameParameterCase{"DoubledReadReply", sim::FaultKind::Duplicate, false},
                      SameParameterCase{"LateWriteReply", sim::FaultKind::Late, true},
                      SameParameterCase{"DoubledWriteReply", sim::FaultKind::Duplicate, true}),
    [](const ::testing::TestParamInfo<SameParameterCase>& info) { return std::string(info.param.what); });

struct SilentReadCase {
  const char* what;
  const char* name;
  int index;
  const char* written;
  int result;           // of the write
  const char* value;    // shown after the write
  bool taken;           // the device holds the value written afterwards (else the one before)
  const char* status;
};

void PrintTo(const SilentReadCase& c, std::ostream* os) { *os << c.what; }

class SilentReadTest : public StaleReplyTest, public ::testing::WithParamInterface<SilentReadCase> {};

// The device answers the read only after the program has given it up (all its attempts met silence),
// while the write of the same parameter, which the initialisation sends next, is on the line: that
// answer carries the old value under the write's command and index. The write must show the device's
// answer to the write: the value written, or the device's refusal.
TEST_P(SilentReadTest, AReadAnsweredAfterItWasGivenUpIsNoAnswerToTheWriteThatFollows) {
  const SilentReadCase& c = GetParam();
  auto p = MakeParameter(c.name, c.index);
  const auto before = link.device().Value(c.name, c.index);
  ASSERT_TRUE(before);
  // Later than the four attempts' reply times, well before a further reply time has passed.
  const int replyTime = ComputeSerialTiming(9600, 3, 1).replyTimeout;
  link.device().InjectFault({sim::FaultKind::Delay, 4 * replyTime + replyTime / 2, 1});
  EXPECT_NE(protocol().RequestParameter(true, *p), 0);
  EXPECT_EQ(p->Status(), "Таймаут при передаче данных (нет связи)");
  ASSERT_TRUE(p->SetFromText(c.written));
  EXPECT_EQ(protocol().RequestParameter(false, *p), c.result) << p->Status();
  EXPECT_EQ(p->Value(), c.value);
  EXPECT_EQ(p->Status(), c.status);
  const auto after = link.device().Value(c.name, c.index);
  EXPECT_EQ(after != before, c.taken);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, SilentReadTest,
    ::testing::Values(SilentReadCase{"Taken", "F.tim", 2, "43", 0, "43", true, ""},
                      SilentReadCase{"Refused", "Lo.L", 7, "5.0", 51, "5.000", false,
                                     "Редактирование параметра запрещено атрибутами доступа"}),
    [](const ::testing::TestParamInfo<SilentReadCase>& info) { return std::string(info.param.what); });

// A graph node beyond its graph's node count is refused; the doubled refusal must not refuse the
// parameter read next, which would lose its value as a refusal (no line fault, exit code 0).
TEST_F(StaleReplyTest, ADoubledErrorReplyIsNoRefusalOfTheNextParameter) {
  auto node = MakeParameter("absc", 5);
  auto p = MakeParameter("F.tim", 1);
  for (int i = 0; i < 3; ++i) {
    link.device().InjectFault({sim::FaultKind::Duplicate, 0, 1});
    EXPECT_NE(protocol().RequestParameter(true, *node), 0);
    EXPECT_EQ(protocol().RequestParameter(true, *p), 0) << p->Status();
    EXPECT_EQ(p->Status(), "");
    EXPECT_EQ(p->Value(), DeviceValue("F.tim", 1));
  }
}

// The calibration's coefficients are asked for one after the other with the same command and only
// their number in the request: the reply to one must never pass for the next one's.
TEST_F(StaleReplyTest, EachCalibrationCoefficientIsTheOneAskedFor) {
  link.device().SetTurnaround(20ms);
  SerialPort::Lease lease(protocol().Port());
  NetProtocol::ReplyData reply{};
  std::uint8_t length = 0;
  std::string error;
  auto send = [&](const char* command, bool read, std::vector<std::uint8_t> data) {
    return protocol().Transact(0, read, model::GetHashCode(command), data, reply, length, error);
  };
  const std::uint8_t kFourCoefficients = 3;  // the calibration type that finds four
  ASSERT_EQ(send("CLB.I", false, {kFourCoefficients}), 1) << error;
  for (int poll = 0; poll < 10 && !(length >= 1 && (reply[0] & 0x80)); ++poll) ASSERT_EQ(send("CLB.S", true, {}), 1);
  const std::vector<float> found = link.device().FoundCoefficients();
  ASSERT_EQ(found.size(), 4u);

  link.device().InjectFault({sim::FaultKind::Late, 0, 1});  // the reply to coefficient 1 comes late
  for (std::uint8_t k = 1; k <= 4; ++k) {
    SCOPED_TRACE(static_cast<int>(k));
    ASSERT_EQ(send("CLB.G", true, {k}), 1) << error;
    ASSERT_EQ(length, 5);
    EXPECT_EQ(reply[0], k);
    const std::uint32_t bits = static_cast<std::uint32_t>(reply[1]) << 24 | static_cast<std::uint32_t>(reply[2]) << 16 |
                               static_cast<std::uint32_t>(reply[3]) << 8 | reply[4];
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    EXPECT_EQ(value, found[k - 1u]);
  }
}

}  // namespace
