// The regulation of the simulated device's control objects, frame by frame, on a clock the test moves.

#include "sim/device_store.h"
#include "sim/name_hash.h"
#include "sim/support/table_rows.h"
#include "sim/value_codec.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

using Bytes = std::vector<std::uint8_t>;
using simtest::Row;
using namespace std::chrono_literals;

// Must equal the "Addr" value in the rows below, as every request of the fixture is sent to this
// address.
constexpr int kAddress = 16;

// Two objects; every step of object 1 lasts 60 s plus its row (step 1 of program 1: 60 s, step 2:
// 61 s); channels 1 to 4 belong to object 1, 5 to 8 to object 2.
std::vector<std::string> RegulationRows() {
  // Builds "П1:П2:...:П12". Such a type lists the texts of a value, and the number on the line is
  // the position counted from 0, so П12 is sent as 11.
  std::string programs = "П1";
  for (int p = 2; p <= 12; ++p) programs += ":П" + std::to_string(p);
  return {
      Row("Addr", {{"type", "DEC_dot"}, {"dev_value", "16"}}),
      Row("r.St", {{"index", "0..1"}, {"read_only", "1"}, {"dev_rom", "1"},
                   {"type", "Останов:Работа:Ожидание:Пауза:Питание:Графики:Выбор:Выполнена:Авария:Авария2"},
                   {"dev_value", "Останов"}}),
      Row("r.PrG", {{"index", "0..1"}, {"type", programs}, {"dev_value", "П1"}}),
      Row("r.StP", {{"index", "0..1"}, {"type", "DEC_dot"}, {"lower", "1"}, {"upper", "10"}, {"dev_value", "1"}}),
      Row("r.tim", {{"index", "0..1"}, {"type", "CLK_frm"}, {"dev_rom", "1"}, {"dev_value", "0"}}),
      Row("r-s", {{"index", "0..1"}, {"type", "DEC_dot"}, {"upper", "1"}, {"dev_value", "0"}}),
      Row("STR.S", {{"type", "Разрешено:Запрещено"}, {"dev_value", "Разрешено"}}),
      Row("t.PS", {{"index", "0..239"}, {"type", "CLK_frm"}, {"dev_value", "1:{i}"}}),
      Row("S.SAU", {{"index", "0..3"}, {"type", "Отключен:Объект_№1:Объект_№2"}, {"dev_value", "Объект №1"}}),
      Row("S.SAU", {{"index", "4..7"}, {"type", "Отключен:Объект_№1:Объект_№2"}, {"dev_value", "Объект №2"}}),
      Row("rEAd", {{"index", "0..7"}, {"type", "STORED_DOT"}, {"dev_rom", "1"}, {"dev_value", "20"}}),
      Row("Set.P", {{"index", "0..7"}, {"type", "STORED_DOT"}, {"dev_rom", "1"}, {"dev_value", "50"}}),
  };
}

// Drives the store directly with frames, without a port or a line. The store reads its time from
// now_ through the lambda, so Pass moves the clock at once and minutes of regulation need no
// waiting.
class RegulationTest : public ::testing::Test {
 protected:
  RegulationTest() : store_(simtest::Records(RegulationRows()), [this] { return now_; }) {}

  // The index follows the value, high byte first: writing 4 at index 1 sends 04 00 01.
  sim::Handling Send(bool read, const char* name, int index, Bytes value = {}) {
    value.push_back(static_cast<std::uint8_t>(index >> 8));
    value.push_back(static_cast<std::uint8_t>(index));
    return store_.Handle(sim::Frame{kAddress, read, sim::NameHash(name), std::move(value)});
  }
  // A value as the device answers it (the index dropped); empty on an error reply.
  Bytes Read(const char* name, int index = 0) {
    const sim::Handling h = Send(true, name, index);
    // An error code below 0 means success. The size check keeps end() - 2 from pointing before the
    // start of the data.
    if (!h.reply || h.errorCode >= 0 || h.reply->data.size() < 2) return {};
    return Bytes(h.reply->data.begin(), h.reply->data.end() - 2);
  }
  // 9999 stands for a failed read, so it cannot pass for a real 0 in a comparison.
  unsigned Number(const char* name, int index = 0) { return sim::IntegerOf(Read(name, index)).value_or(9999); }
  float Measured(int channel) {
    const Bytes b = Read("rEAd", channel);
    // The float arrives with its highest byte first. The widening to 32 bits comes before the
    // shift, as a byte shifted by 24 as an int could run into the sign bit.
    return b.size() == 4 ? std::bit_cast<float>(std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 |
                                                std::uint32_t{b[2]} << 8 | b[3])
                         : -1.0f;
  }
  // 1 starts the object and 0 stops it; a result of -1 means that the write was accepted.
  int Command(int object, std::uint8_t value) { return Send(false, "r-s", object, {value}).errorCode; }
  void Pass(std::chrono::milliseconds time) { now_ += time; }

  // Declared before store_ so that it is initialized first and the clock is valid even if the
  // store asks for it while being built.
  std::chrono::steady_clock::time_point now_{std::chrono::hours(1)};
  sim::DeviceStore store_;
};

TEST_F(RegulationTest, AStartedObjectCountsItsStepDownAndMovesToTheNextStep) {
  EXPECT_EQ(Number("r.St"), 0u);
  EXPECT_EQ(Command(0, 1), -1);
  EXPECT_EQ(Number("r.St"), 1u) << "running";
  EXPECT_EQ(Number("r.St", 1), 0u) << "the other object stays";
  EXPECT_EQ(Number("r.tim"), 60u) << "the time of step 1 of program 1";
  Pass(5500ms);
  // 54.5 s are left here and read as 55; the half second is not lost, as the next 500 ms bring it
  // to 54.
  EXPECT_EQ(Number("r.tim"), 55u);
  Pass(500ms);
  EXPECT_EQ(Number("r.tim"), 54u);
  Pass(54s);
  EXPECT_EQ(Number("r.StP"), 2u);
  EXPECT_EQ(Number("r.tim"), 61u);
  Pass(62s);
  EXPECT_EQ(Number("r.StP"), 3u);
  // The 62 s cover the 61 s of step 2 and run one second into step 3, which lasts 62 s. The
  // surplus is carried over rather than dropped at the change of step.
  EXPECT_EQ(Number("r.tim"), 61u) << "one second of step 3 is gone";

  EXPECT_EQ(Command(0, 0), -1);
  EXPECT_EQ(Number("r.St"), 0u);
  Pass(30s);
  EXPECT_EQ(Number("r.tim"), 61u) << "stopped: the time stands";
  Command(0, 1);
  Pass(1s);
  EXPECT_EQ(Number("r.tim"), 60u) << "started again: the step goes on";
}

TEST_F(RegulationTest, TheMeasuredValuesOfARunningObjectMoveTowardsTheirSetPoints) {
  const float still = Measured(0);
  Pass(20s);
  EXPECT_EQ(Measured(0), still) << "nothing moves while the object stands";
  Command(0, 1);
  float last = still;
  for (int i = 0; i < 4; ++i) {
    Pass(15s);
    const float now = Measured(0);
    EXPECT_GT(now, last) << i;
    // The limit lies a little above the set point of 50 because the value ripples around it.
    EXPECT_LT(now, 50.5f) << i;
    last = now;
  }
  Pass(600s);
  EXPECT_NEAR(Measured(0), 50.0f, 0.3f) << "close to the set point, rippling a little";
  // Index 4 is channel 5, which its S.SAU row gives to object 2, and that one was never started.
  EXPECT_EQ(Measured(4), still) << "a channel of the other object";
}

TEST_F(RegulationTest, AfterTheLastStepTheProgramEndsAndAStartBeginsItAgain) {
  ASSERT_EQ(Send(false, "r.PrG", 0, {11}).errorCode, -1);  // program 12: eight steps
  ASSERT_EQ(Send(false, "r.StP", 0, {8}).errorCode, -1);
  // Program 12 begins at row 110 of t.PS, so step 8 is row 117 and lasts 60 + 117 = 177 s. The 178
  // s below therefore pass its end by one second.
  EXPECT_EQ(Number("r.tim"), 60u + 117u) << "a new step shows its time at once";
  Command(0, 1);
  Pass(178s);
  // Position 7 in the type list of r.St is "Выполнена", a state of its own and not the 0 that a
  // stop command gives.
  EXPECT_EQ(Number("r.St"), 7u) << "stopped after the program";
  EXPECT_EQ(Number("r.tim"), 0u);
  Command(0, 1);
  EXPECT_EQ(Number("r.St"), 1u);
  EXPECT_EQ(Number("r.StP"), 1u);
  EXPECT_EQ(Number("r.tim"), 60u + 110u);
}

TEST_F(RegulationTest, ProgramAndStepCannotChangeWhileTheObjectRuns) {
  Command(0, 1);
  // The refusal goes by object: index 0 is running and answers error 71, while index 1 takes the
  // same write.
  EXPECT_EQ(Send(false, "r.PrG", 0, {2}).errorCode, 71);
  EXPECT_EQ(Send(false, "r.StP", 0, {4}).errorCode, 71);
  EXPECT_EQ(Send(false, "r.StP", 1, {4}).errorCode, -1) << "the other object stands";
  Command(0, 0);
  EXPECT_EQ(Send(false, "r.StP", 0, {4}).errorCode, -1);
  EXPECT_EQ(Number("r.StP"), 4u);
}

TEST_F(RegulationTest, WithTheNetworkLockedTheRunCommandIsTakenButNotFollowed) {
  ASSERT_TRUE(store_.SetValueText("STR.S", -1, "Запрещено"));
  EXPECT_EQ(Command(0, 1), -1);
  // The command value is stored although the state does not follow it, so r-s alone does not tell
  // whether an object runs.
  EXPECT_EQ(Number("r-s"), 1u);
  EXPECT_EQ(Number("r.St"), 0u);
  ASSERT_TRUE(store_.SetValueText("STR.S", -1, "Разрешено"));
  // r-s already holds 1 here, so it is the write itself that starts the object, not a change of
  // the value. Lifting the lock alone is not what the test relies on.
  Command(0, 1);
  EXPECT_EQ(Number("r.St"), 1u);
  ASSERT_TRUE(store_.SetValueText("STR.S", -1, "Запрещено"));
  Command(0, 0);
  EXPECT_EQ(Number("r.St"), 1u) << "nor is a stop";
}

TEST_F(RegulationTest, AStateSetFromOutsideRunsFromThenOn) {
  ASSERT_TRUE(store_.SetValueText("r.St", 1, "Работа"));
  ASSERT_TRUE(store_.SetValueText("r.tim", 1, "10"));
  // The answer is not needed. The request lets the store meet the new state before the clock
  // moves, so the 4 s count from here and leave 10 - 4 = 6.
  Read("r.St", 1);
  Pass(4s);
  EXPECT_EQ(Number("r.tim", 1), 6u);
  // Without a time left the step starts with its whole time.
  ASSERT_TRUE(store_.SetValueText("r.St", 0, "Работа"));
  // r.tim of this object is still 0 from its row, so step 1 begins with its full 60 s instead of
  // ending at once.
  EXPECT_EQ(Number("r.tim", 0), 60u);
  EXPECT_EQ(Number("r.StP", 0), 1u);
}

}  // namespace
