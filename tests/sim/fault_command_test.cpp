#include "sim/fault_plan.h"

#include <gtest/gtest.h>

namespace {

TEST(SimFaultCommand, CommandLinesGiveTheirFaults) {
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
  };
  for (const auto& c : cases) {
    std::string error;
    const auto command = sim::ParseCommand(c.line, &error);
    ASSERT_TRUE(command) << c.line << ": " << error;
    EXPECT_EQ(command->kind, sim::Command::Kind::SetFault);
    EXPECT_EQ(command->fault.kind, c.kind) << c.line;
    EXPECT_EQ(command->fault.argument, c.argument) << c.line;
    EXPECT_EQ(command->fault.frames, c.frames) << c.line;
  }
  EXPECT_EQ(sim::ParseCommand("fault clear", nullptr)->kind, sim::Command::Kind::ClearFault);
  EXPECT_EQ(sim::ParseCommand("quit", nullptr)->kind, sim::Command::Kind::Quit);
  EXPECT_EQ(sim::ParseCommand("stats\r", nullptr)->kind, sim::Command::Kind::Stats);
}

TEST(SimFaultCommand, MalformedLinesAreRefusedWithAReason) {
  for (const char* line : {"", "fault", "fault fire", "fault error", "fault error 256", "fault delay x",
                           "fault crc 0", "fault crc -1", "fault crc 2 3", "faults crc", "quit now"}) {
    std::string error;
    EXPECT_FALSE(sim::ParseCommand(line, &error)) << line;
    EXPECT_FALSE(error.empty()) << line;
  }
}

TEST(SimFaultPlan, CountsDownAndPersists) {
  sim::FaultPlan plan;
  EXPECT_FALSE(plan.Take());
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
