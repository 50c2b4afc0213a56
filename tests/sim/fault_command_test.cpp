/*
 * Checks two halves of the fault simulation apart from each other: the text commands and the plan
 * that deals the faults out. ParseCommand turns one line into a command that carries a single
 * fault or a rate, or gives nothing and puts the reason into the error string. A FaultPlan is
 * loaded through Set or SetRate and then asked by Take, which gives a fault or nothing and uses up
 * one frame of a counted fault. No parsed command is fed to a plan here, so a change in how the
 * two fit together would not show.
 */
#include "sim/fault_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(SimFaultCommand, CommandLinesGiveTheirFaults) {
  // The frame count is 1 when the line names none, and "always" gives kPersistent. For "error" and
  // "delay" the first number is the argument, so "delay 500 2" means argument 500 for 2 frames;
  // for "silence" the only number is already the frame count.
  const struct {
    const char* line;
    sim::FaultKind kind;
    int argument;
    int frames;
  } cases[] = {
      {"fault silence 3", sim::FaultKind::Silence, 0, 3},
      {"fault crc", sim::FaultKind::BadCrc, 0, 1},
      {"fault error 51", sim::FaultKind::DeviceError, 51, 1},
      {"  fault   error 7 always ", sim::FaultKind::DeviceError, 7, sim::kPersistent},
      {"fault delay 500 2", sim::FaultKind::Delay, 500, 2},
      {"fault lost-start", sim::FaultKind::LostStart, 0, 1},
      {"fault hash always", sim::FaultKind::OtherHash, 0, sim::kPersistent},
      {"fault error-empty", sim::FaultKind::ErrorWithoutData, 0, 1},
      {"fault overlong 2", sim::FaultKind::Overlong, 0, 2},
      {"fault duplicate always", sim::FaultKind::Duplicate, 0, sim::kPersistent},
      {"fault cut", sim::FaultKind::Cut, 0, 1},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto command = sim::ParseCommand(c.line, &error);
    // An assertion rather than an expectation, as the lines below dereference the result.
    ASSERT_TRUE(command) << c.line << ": " << error;
    EXPECT_EQ(command->kind, sim::Command::Kind::SetFault);
    EXPECT_EQ(command->fault.kind, c.kind) << c.line;
    EXPECT_EQ(command->fault.argument, c.argument) << c.line;
    EXPECT_EQ(command->fault.frames, c.frames) << c.line;
  }
  EXPECT_EQ(sim::ParseCommand("fault clear", nullptr)->kind, sim::Command::Kind::ClearFault);
  EXPECT_EQ(sim::ParseCommand("quit", nullptr)->kind, sim::Command::Kind::Quit);
  // A CR left at the end of the line does not spoil the word, nor do extra blanks between words.
  EXPECT_EQ(sim::ParseCommand("stats\r", nullptr)->kind, sim::Command::Kind::Stats);
  EXPECT_EQ(sim::ParseCommand("power off", nullptr)->kind, sim::Command::Kind::PowerOff);
  EXPECT_EQ(sim::ParseCommand(" power  on", nullptr)->kind, sim::Command::Kind::PowerOn);
  EXPECT_EQ(sim::ParseCommand("apply", nullptr)->kind, sim::Command::Kind::Apply);
}

TEST(SimFaultCommand, MalformedLinesAreRefusedWithAReason) {
  // The edges are in here: 256 is one past the largest byte, a frame count must be at least 1, and
  // a rate stays within 0 to 100. A surplus word is refused too, as is the empty kind between two
  // commas.
  for (const char* line : {"", "fault", "fault fire", "fault error", "fault error 256", "fault delay x",
                           "fault crc 0", "fault crc -1", "fault crc 2 3", "faults crc", "quit now", "fault rate",
                           "fault rate 101", "fault rate -1", "fault rate ten", "fault rate 10 fire",
                           "fault rate 10 drop,,cut", "fault rate 10 drop 7 8", "fault rate 10 drop x", "power",
                           "power cycle", "power off now", "apply 3"}) {
    std::string error;
    EXPECT_FALSE(sim::ParseCommand(line, &error)) << line;
    EXPECT_FALSE(error.empty()) << line;
  }
}

TEST(SimFaultCommand, RateLinesGiveTheirKindsAndSeed) {
  using K = sim::FaultKind;
  // The kinds a rate draws from when the line names none; the seed is then 1 unless given.
  const std::vector<K> all{K::Silence, K::Corrupt, K::Cut, K::Late, K::Duplicate};
  const struct {
    const char* line;
    double percent;
    std::vector<K> kinds;
    std::uint32_t seed;
  } cases[] = {
      {"fault rate 10", 10, all, 1},
      {"fault rate 0.5 42", 0.5, all, 42},
      {"fault rate 50 duplicate", 50, {K::Duplicate}, 1},
      {"fault rate 1 drop,delay,drop 7", 1, {K::Silence, K::Late}, 7},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto command = sim::ParseCommand(c.line, &error);
    ASSERT_TRUE(command) << c.line << ": " << error;
    EXPECT_EQ(command->kind, sim::Command::Kind::SetRate) << c.line;
    EXPECT_DOUBLE_EQ(command->rate.percent, c.percent) << c.line;
    // The vectors compare in order, so "drop,delay,drop" must give Silence and Late, the repeated
    // kind kept once. In a rate "delay" means Late, whereas "fault delay 500" gives the kind
    // Delay.
    EXPECT_EQ(command->rate.kinds, c.kinds) << c.line;
    EXPECT_EQ(command->rate.seed, c.seed) << c.line;
  }
}

TEST(SimFaultPlan, ARateHitsAboutItsShareTheSameWayForTheSameSeed) {
  // Each run has a plan of its own, so equal seeds start from the same state. A take without a
  // fault is stored as -1, which keeps the positions of the hits comparable.
  auto run = [](sim::FaultRate rate) {
    sim::FaultPlan plan;
    plan.SetRate(rate);
    std::vector<int> hits;
    for (int i = 0; i < 10000; ++i) {
      const auto f = plan.Take();
      hits.push_back(f ? static_cast<int>(f->kind) : -1);
    }
    return hits;
  };
  const sim::FaultRate ten{10, {sim::FaultKind::Silence, sim::FaultKind::Duplicate}, 3};
  const auto first = run(ten);
  EXPECT_EQ(run(ten), first);
  const auto hit = std::count_if(first.begin(), first.end(), [](int k) { return k >= 0; });
  // 10 percent of 10000 takes is 1000 hits with a standard deviation of 30, so the limits lie five
  // deviations away on either side.
  EXPECT_GT(hit, 850);
  EXPECT_LT(hit, 1150);
  EXPECT_GT(std::count(first.begin(), first.end(), static_cast<int>(sim::FaultKind::Duplicate)), hit / 3);
  sim::FaultRate other = ten;
  other.seed = 4;
  EXPECT_NE(run(other), first);
  other.percent = 0;
  const auto none = run(other);
  EXPECT_EQ(std::count(none.begin(), none.end(), -1), 10000) << "a rate of 0 ends the faults";
}

TEST(SimFaultPlan, CountsDownAndPersists) {
  sim::FaultPlan plan;
  EXPECT_FALSE(plan.Take());
  // Two frames last for exactly two takes; the persistent fault below ends only through Clear.
  plan.Set(sim::Fault{sim::FaultKind::BadCrc, 0, 2});
  EXPECT_TRUE(plan.Take());
  EXPECT_TRUE(plan.Take());
  EXPECT_FALSE(plan.Take());
  plan.Set(sim::Fault{sim::FaultKind::Silence, 0, sim::kPersistent});
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(plan.Take());
  plan.Clear();
  EXPECT_FALSE(plan.Take());
}

}  // namespace
