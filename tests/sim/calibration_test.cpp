// The calibration commands of the simulated device, frame by frame through its parameter store.

#include "sim/device_store.h"
#include "sim/name_hash.h"
#include "sim/support/table_rows.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace {

using Bytes = std::vector<std::uint8_t>;
using simtest::Row;

// Each frame these tests build is sent to this address.
constexpr int kAddress = 16;
// Bits of a reply's flag byte. A poll that ends the measurement carries 0x80, and a successful
// CLB.P answers 0x80 | 0x40 = 0xC0.
constexpr std::uint8_t kFinished = 0x80;
constexpr std::uint8_t kStoredFlag = 0x40;

// The input types "in-t" of eight inputs: item numbers 0 to 28 (1 to 25 sensors, 26 to 28 position
// sensors); every input starts with item 6, a thermocouple.
std::vector<std::string> CalibrationRows() {
  // The demo table is extended by the two parameters the calibration commands depend on: the
  // sensor type of each input and the state of the regulation.
  std::vector<std::string> rows = simtest::DemoRows();
  std::string items = "t0";
  // Builds "t0:t1:...:t28", so that an item's position in the list equals the number in its name
  // and SetValue can be given the sensor number directly.
  for (int i = 1; i <= 28; ++i) items += ":t" + std::to_string(i);
  rows.push_back(Row("in-t", {{"index", "0..7"}, {"type", items}, {"dev_value", "t6"}}));
  // Both entries start at "Останов", because a running regulation makes the device refuse CLB.I
  // with error 65.
  rows.push_back(Row("r.St", {{"index", "0..1"}, {"type", "Останов:Работа"}, {"dev_value", "Останов"}}));
  return rows;
}

// The framework builds a new fixture for each test, so coefficients, plans and changed sensor
// types do not carry over from one test to the next.
class CalibrationTest : public ::testing::Test {
 protected:
  CalibrationTest() : store_(simtest::Records(CalibrationRows())) {
    store_.SetValue("in-t", 5, {26});  // input 6: a resistive position sensor
  }

  // Goes through the same Handle call as a real frame would, so refusals come back as an errorCode
  // in the result and not as a test failure. Data and Error build on this.
  sim::Handling Send(const char* command, bool read, Bytes data = {}) {
    return store_.Handle(sim::Frame{kAddress, read, sim::NameHash(command), std::move(data)});
  }
  // The reply's data; the test fails on an error reply.
  Bytes Data(const char* command, bool read, Bytes data = {}) {
    const sim::Handling h = Send(command, read, std::move(data));
    EXPECT_TRUE(h.reply);
    EXPECT_EQ(h.errorCode, -1) << command;
    // A missing reply yields empty bytes instead of a dereference of nothing: the EXPECT above
    // does not stop the test, and the caller's own comparison still runs.
    return h.reply ? h.reply->data : Bytes{};
  }
  // Gives -1 when the device answers normally.
  int Error(const char* command, bool read, Bytes data = {}) { return Send(command, read, std::move(data)).errorCode; }
  // Polls the state until the finish flag (at most `polls` times); the flag bytes seen.
  Bytes PollToEnd(int polls = 12) {
    // The polls themselves drive the measurement forward, so the length of the result is the
    // number of polls it took. The flag byte that carries the finish bit is included, and a reply
    // that is not two bytes long ends the loop.
    Bytes flags;
    for (int i = 0; i < polls; ++i) {
      const Bytes reply = Data("CLB.S", true);
      if (reply.size() != 2) break;
      flags.push_back(reply[0]);
      if (reply[0] & kFinished) break;
    }
    return flags;
  }
  // Decodes a CLB.G reply: byte 0 is the coefficient's number, bytes 1 to 4 a float with the high
  // byte first, so 3F 80 00 00 gives 1.0. A reply of another length gives NAN, which fails
  // equality and range checks.
  static float ValueOf(const Bytes& reply) {
    if (reply.size() != 5) return NAN;
    return std::bit_cast<float>(std::uint32_t{reply[1]} << 24 | std::uint32_t{reply[2]} << 16 |
                                std::uint32_t{reply[3]} << 8 | reply[4]);
  }

  sim::DeviceStore store_;
};

TEST_F(CalibrationTest, AMeasurementRunsOverThePollsAndItsCoefficientsAreStored) {
  // The start command ends with the type, here 1. The reply is a flag byte and a status, where 0
  // means the measurement is under way.
  EXPECT_EQ(Data("CLB.I", false, {1}), (Bytes{0x01, 0}));
  EXPECT_EQ(PollToEnd(), (Bytes{0x01, 0x02, kFinished})) << "the flags change from poll to poll";
  EXPECT_EQ(Data("CLB.T", true), (Bytes{0, kFinished, 0}));
  const Bytes first = Data("CLB.G", true, {1});
  ASSERT_EQ(first.size(), 5u);
  EXPECT_EQ(first[0], 1);
  const float k = ValueOf(first);
  EXPECT_NEAR(k, 1.0f, 0.002f) << "a gain close to one";
  EXPECT_EQ(Data("CLB.G", true, {2}), (Bytes{kFinished, 33})) << "type 1 computes one coefficient";
  // Reading a coefficient does not store it; that takes CLB.P.
  EXPECT_FALSE(store_.CalibrationState().Stored(1, 0));
  EXPECT_EQ(Data("CLB.P", false), (Bytes{kFinished | kStoredFlag, 0}));
  EXPECT_EQ(store_.CalibrationState().Stored(1, 0), std::vector<float>{k});
  EXPECT_EQ(Data("CLB.A", false), (Bytes{0, 0}));
  EXPECT_EQ(Error("CLB.S", true), 66) << "ended: no calibration task runs";

  // The next measurement finds other values; what was stored stays.
  Data("CLB.I", false, {1});
  PollToEnd();
  EXPECT_NE(ValueOf(Data("CLB.G", true, {1})), k);
  // Without another CLB.P the second measurement leaves the stored value alone. Exact comparison
  // works because k was decoded from the very bits that were sent.
  EXPECT_EQ(store_.CalibrationState().Stored(1, 0), std::vector<float>{k});
}

TEST_F(CalibrationTest, EachTypeFindsItsCoefficients) {
  struct Case {
    Bytes start;
    std::size_t count;
    float low, high;  // where the first coefficient lies
    int input, position;
  };
  // With two start bytes the first names the input in its low bits and the position in bit 0x80,
  // so 0x85 is input 5, position 1. Input 5 is the one the fixture turned into a position sensor.
  for (const Case& c : {Case{{2}, 2, -0.4f, 0.4f, 0, 0}, Case{{3}, 4, 0.99f, 1.01f, 0, 0},
                        Case{{0x05, 4}, 1, 0.02f, 0.06f, 5, 0}, Case{{0x85, 4}, 1, 0.94f, 0.98f, 5, 1}}) {
    SCOPED_TRACE(c.start.front());
    EXPECT_EQ(Data("CLB.I", false, c.start), (Bytes{0x01, 0}));
    PollToEnd();
    const float first = ValueOf(Data("CLB.G", true, {1}));
    EXPECT_GE(first, c.low);
    EXPECT_LE(first, c.high);
    // The last coefficient comes as five bytes, and one number further gives the two-byte refusal:
    // for type 3, number 4 has a value and number 5 has none.
    EXPECT_EQ(Data("CLB.G", true, {static_cast<std::uint8_t>(c.count)}).size(), 5u);
    EXPECT_EQ(Data("CLB.G", true, {static_cast<std::uint8_t>(c.count + 1)}).size(), 2u);
    Data("CLB.P", false);
    // The type is the last start byte in both the short and the long form.
    const auto stored = store_.CalibrationState().Stored(c.start.back(), c.input, c.position);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), c.count);
    Data("CLB.A", false);
  }
}

TEST_F(CalibrationTest, WhatTheDeviceRefuses) {
  struct Case {
    const char* what;
    const char* command;
    bool read;
    Bytes data;
    int error;        // a device error, or -1
    Bytes reply;      // else the reply
    Bytes lastPoll;   // and then the poll that ends the measurement, when given
  };
  // Refusals come in two kinds. A malformed request or one out of turn gets a device error, while
  // a well-formed start with unsuitable contents is answered normally with a nonzero status, which
  // the first poll repeats together with the finish flag.
  const Case cases[] = {
      {"start as a read", "CLB.I", true, {1}, 50, {}, {}},
      {"state as a write", "CLB.S", false, {}, 50, {}, {}},
      {"state before a start", "CLB.S", true, {}, 66, {}, {}},
      {"coefficient before a start", "CLB.G", true, {1}, 66, {}, {}},
      {"start without data", "CLB.I", false, {}, 49, {}, {}},
      {"start with three bytes", "CLB.I", false, {0, 0, 1}, 49, {}, {}},
      {"no such type", "CLB.I", false, {5}, -1, {0x01, 13}, {kFinished, 13}},
      {"type 4 without its input", "CLB.I", false, {4}, -1, {0x01, 12}, {kFinished, 12}},
      {"input 9", "CLB.I", false, {0x09, 4}, -1, {0x01, 12}, {kFinished, 12}},
      {"no position sensor on the input", "CLB.I", false, {0x00, 4}, -1, {0x01, 10}, {kFinished, 10}},
      {"an input given for type 2", "CLB.I", false, {0x01, 2}, -1, {0x01, 12}, {kFinished, 12}},
  };
  for (const Case& c : cases) {
    // A new store for each case, since a start left over from an earlier one would change the
    // answer to "state before a start". It lacks the fixture's position sensor, so every input is
    // a thermocouple here.
    sim::DeviceStore store(simtest::Records(CalibrationRows()));
    const sim::Handling h = store.Handle(sim::Frame{kAddress, c.read, sim::NameHash(c.command), c.data});
    ASSERT_TRUE(h.reply) << c.what;
    EXPECT_EQ(h.errorCode, c.error) << c.what;
    if (c.error < 0) {
      EXPECT_EQ(h.reply->data, c.reply) << c.what;
    }
    if (!c.lastPoll.empty()) {
      const sim::Handling poll = store.Handle(sim::Frame{kAddress, true, sim::NameHash("CLB.S"), {}});
      EXPECT_EQ(poll.reply->data, c.lastPoll) << c.what << ": the measurement ends at once";
    }
  }
}

TEST_F(CalibrationTest, ATypeTheSensorOfTheInputDoesNotFitEndsWithStatus10) {
  // The start for type 2 names no input, and it is input 0 whose sensor decides.
  store_.SetValue("in-t", 0, {3});  // a resistance thermometer, where type 2 needs a thermocouple
  EXPECT_EQ(Data("CLB.I", false, {2}), (Bytes{0x01, 10}));
  EXPECT_EQ(PollToEnd(), (Bytes{kFinished}));
  EXPECT_EQ(Data("CLB.T", true), (Bytes{0, 0, 32})) << "no coefficients";
}

TEST_F(CalibrationTest, NoCalibrationWhileARegulationRuns) {
  // Entry 0 stays stopped: one running entry is enough for the refusal.
  ASSERT_TRUE(store_.SetValueText("r.St", 1, "Работа"));
  EXPECT_EQ(Error("CLB.I", false, {1}), 65);
  ASSERT_TRUE(store_.SetValueText("r.St", 1, "Останов"));
  EXPECT_EQ(Error("CLB.I", false, {1}), -1);
}

TEST_F(CalibrationTest, DeviceStatesAPlanGives) {
  sim::CalibrationPlan plan;
  // Zero polls to finish stands for a measurement without an end, so PollToEnd runs into its own
  // limit.
  plan.pollsToFinish = 0;
  store_.SetCalibrationPlan(plan);
  Data("CLB.I", false, {1});
  EXPECT_EQ(PollToEnd(12).size(), 12u) << "never ends";

  plan = {};
  // The status shows up only in the poll that finishes; the two before it still report 0.
  plan.measurementStatus = 7;
  store_.SetCalibrationPlan(plan);
  Data("CLB.I", false, {1});
  EXPECT_EQ(Data("CLB.S", true), (Bytes{0x01, 0}));
  EXPECT_EQ(Data("CLB.S", true), (Bytes{0x02, 0}));
  EXPECT_EQ(Data("CLB.S", true), (Bytes{kFinished, 7})) << "sensor break";

  plan = {};
  plan.pollsToFinish = 1;
  // Type 3 is started below because it has four coefficients. The wrong one is named in the first
  // byte of the CLB.T reply, the first two CLB.P requests fail with 15 and the third stores, and
  // only the second CLB.G is refused.
  plan.wrongCoefficient = 3;
  plan.coefficients = std::array<float, 4>{1.0f, 2.5f, 3.0f, 4.0f};
  plan.storeFailures = 2;
  plan.refusals = {{"CLB.G", 2, 65}};
  store_.SetCalibrationPlan(plan);
  Data("CLB.I", false, {3});
  EXPECT_EQ(PollToEnd(), (Bytes{kFinished}));
  EXPECT_EQ(Data("CLB.T", true), (Bytes{3, kFinished, 4}));
  EXPECT_EQ(Data("CLB.G", true, {1}), (Bytes{1, 0x3F, 0x80, 0x00, 0x00}));
  EXPECT_EQ(Error("CLB.G", true, {2}), 65) << "the second request of the command";
  EXPECT_EQ(ValueOf(Data("CLB.G", true, {2})), 2.5f);
  EXPECT_EQ(Data("CLB.P", false), (Bytes{kFinished, 15}));
  EXPECT_EQ(Data("CLB.P", false), (Bytes{kFinished, 15}));
  EXPECT_EQ(Data("CLB.P", false), (Bytes{kFinished | kStoredFlag, 0}));

  for (const auto form : {sim::CalibrationPlan::CoefficientReply::NoValue, sim::CalibrationPlan::CoefficientReply::Malformed}) {
    plan = {};
    plan.pollsToFinish = 1;
    plan.coefficientReply = form;
    store_.SetCalibrationPlan(plan);
    Data("CLB.I", false, {1});
    PollToEnd();
    // Neither form has the five bytes of a proper coefficient reply.
    EXPECT_EQ(Data("CLB.G", true, {1}).size(), form == sim::CalibrationPlan::CoefficientReply::NoValue ? 2u : 3u);
  }
}

}  // namespace
