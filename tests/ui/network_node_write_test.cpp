// The set-point graphs are the device's network-node branches: written as a whole, each is switched
// off ("Node" 0) while its input and its nodes go to the device, and switched on again with its real
// node count at the end, also when the write fails on the way. Against the simulated device, with
// the exchange dialog and the transmit thread of the program.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/gvz880_doc.h"
#include "link/device.h"
#include "link/exchange_texts.h"
#include "model/desc_branch.h"
#include "model/parameter.h"
#include "sim/fault_plan.h"
#include "sim/simulator.h"
#include "sim/value_codec.h"
#include "ui/support/e2e_job.h"
#include "ui/support/frame_fixture.h"
#include "ui/support/graph_writes.h"

namespace ui::testing {
namespace {

using Writes = std::vector<std::string>;

class NetworkNodeWriteTest : public FrameTest {
protected:
  sim::Simulator& Sim() { return device->sim(); }
  model::DescBranch* GraphBranch(int graph) { return doc->m_Device.m_pNodeBranches[graph - 1]; }
  void RunBranchCommand(int graph, int command) {
    doc->m_pSelectedBranch = GraphBranch(graph);
    ASSERT_NE(doc->m_pSelectedBranch, nullptr);
    ASSERT_TRUE(frame->RouteCommand(command));
  }
  void ReadBranch(int graph) { RunBranchCommand(graph, cmd::kReadBranchDoc); }
  void WriteBranch(int graph) { RunBranchCommand(graph, cmd::kWriteBranchDoc); }
  Writes GraphWritesSoFar(int graph) { return GraphWrites(Sim().RequestLog(), graph); }
  void Set(const char* name, int index, const char* text) {
    model::Parameter* p = Param(name, index);
    ASSERT_NE(p, nullptr) << name << ":" << index;
    ASSERT_TRUE(p->SetFromText(text)) << name << ":" << index;
  }
  std::string Value(const char* name, int index) {
    model::Parameter* p = Param(name, index);
    return p ? p->Value() : std::string("(none)");
  }
};

TEST_F(NetworkNodeWriteTest, TheGraphBranchGoesOutSwitchedOffUntilItsNodesAreIn) {
  Open();
  ASSERT_EQ(GraphBranch(1), doc->m_pMainTree->FindBranchOf(Param("Node", 0)));
  ASSERT_EQ(GraphBranch(2), doc->m_pMainTree->FindBranchOf(Param("Node", 10)));
  ReadBranch(1);
  ASSERT_EQ(Value("Node", 0), "4");
  // A fifth node.
  Set("Node", 0, "5");
  Set("absc", 4, "40");
  Set("ordn", 4, "4.5");
  Sim().ClearRequestLog();
  WriteBranch(1);
  EXPECT_EQ(GraphWritesSoFar(1), (Writes{"Node=0", "in.Gr", "nodes", "Node=5", "in.Gr", "Ch.At"}));
  EXPECT_EQ(GraphWritesSoFar(2), Writes{});
  EXPECT_EQ(device->Value("Node", 0), "5");

  // What the device holds now, read back.
  Set("absc", 4, "0");
  Set("ordn", 4, "0");
  ReadBranch(1);
  EXPECT_EQ(Value("Node", 0), "5");
  EXPECT_EQ(Value("absc", 4), "40.000");
  EXPECT_EQ(Value("ordn", 4), "4.500");
  EXPECT_EQ(Value("absc", 3), "30.000");
}

// Writing everything, as a command-line write job of the program does it.
TEST(NetworkNodeWriteJobTest, AWriteJobWritesBothGraphsThatWay) {
  ASSERT_FALSE(ProgramPath().empty()) << "the program gvz880 is not built";
  JobHome home;
  const std::string file = home.Path("config.880");
  ASSERT_EQ(home.Run({"-read/port:9/close", file}).exitCode, 0);
  // The device's second graph changed since: one node, another first abscissa.
  ASSERT_TRUE(home.device().SetValueText("Node", 10, "1"));
  ASSERT_TRUE(home.device().SetValueText("absc", 10, "10"));
  const auto absc = home.device().Value("absc", 11);
  home.device().ClearRequestLog();
  const JobResult r = home.Run({"-write/port:9/close", file});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  const std::vector<sim::Frame> log = home.device().RequestLog();
  EXPECT_EQ(GraphWrites(log, 1), (Writes{"Node=0", "in.Gr", "nodes", "Node=4", "in.Gr", "Ch.At"}));
  EXPECT_EQ(GraphWrites(log, 2), (Writes{"Node=0", "in.Gr", "nodes", "Node=3", "in.Gr", "Ch.At"}));
  auto integer = [&](const char* name, int index) {
    const auto bytes = home.device().Value(name, index);
    return bytes ? sim::IntegerOf(*bytes) : std::nullopt;
  };
  EXPECT_EQ(integer("Node", 10), 3u);
  EXPECT_EQ(integer("absc", 10), 100u);  // 01:40, as the file holds it
  EXPECT_EQ(home.device().Value("absc", 11), absc);
}

TEST_F(NetworkNodeWriteTest, AWriteFailingOnTheWaySwitchesTheNodeOnAgain) {
  Open();
  ReadBranch(1);
  // How many requests a clean write of the branch sends before its first node.
  Sim().ClearRequestLog();
  WriteBranch(1);
  const std::vector<sim::Frame> clean = Sim().RequestLog();
  int beforeNodes = 0;
  while (beforeNodes < static_cast<int>(clean.size()) &&
         GraphWrites({clean.begin(), clean.begin() + beforeNodes + 1}, 1).back() != "nodes") {
    ++beforeNodes;
  }
  ASSERT_LT(beforeNodes, static_cast<int>(clean.size()));

  constexpr int kAttempts = 4;  // a write that goes unanswered is sent four times
  struct Case {
    const char* what;
    int unansweredWrites;
    Writes writes;
  };
  const Case cases[] = {
      {"one node write goes unanswered", 1, {"Node=0", "in.Gr", "nodes", "Node=3", "in.Gr", "Ch.At"}},
      // Five failures in a row stop the operation; the node is switched on all the same.
      {"five in a row stop the write", 5, {"Node=0", "in.Gr", "nodes", "Node=3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set("Node", 0, "3");
    Sim().ClearRequestLog();
    Sim().InjectFault({sim::FaultKind::Silence, 0, c.unansweredWrites * kAttempts, beforeNodes});
    WriteBranch(1);
    EXPECT_EQ(GraphWritesSoFar(1), c.writes);
    EXPECT_EQ(device->Value("Node", 0), "3");
    EXPECT_EQ(Value("Node", 0), "3");
    EXPECT_EQ(Param("Node", 0)->Status(), "");
    EXPECT_EQ(Param("absc", 0)->Status(), exchange_texts::kTimeoutText);
    Sim().ClearFault();
  }
}

}  // namespace
}  // namespace ui::testing
