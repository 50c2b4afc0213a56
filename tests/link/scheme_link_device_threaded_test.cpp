// A link made on the scheme reaches the device: the blocks' branches of the demo tree are read from
// the simulated device, linked by the rules, and written with "write the changed values" through the
// exchange dialog and the transmit thread; the device then holds the link and a fresh read shows it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "link/exchange_launchers.h"
#include "link/exchange_operations.h"
#include "link/support/exchange_sim.h"
#include "link/support/owner_demo.h"
#include "model/desc_branch.h"
#include "model/zone_questions.h"

namespace {

class SchemeLinkDeviceTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(s.device().StartThreads(nullptr), 0);
    std::string error;
    tree = linktest::BuildDemoTree(s.device(), "gvz880_max.tree.zip", error);
    ASSERT_TRUE(tree) << error;
    s.device().ArrangeSchemeBlocks();
    questions = std::make_shared<model::ScriptedZoneQuestions>();
    model::SetZoneQuestions(questions);
  }
  void TearDown() override { model::SetZoneQuestions(nullptr); }

  // A sub-branch of the block's branch by its name (the converter's ranges: its set points are long).
  static model::DescBranch* Sub(const model::SchemeBlock& block, const std::string& name) {
    for (const auto& sub : dynamic_cast<model::DescBranch&>(*block.Element()).SubBranches()) {
      if (sub->GetName() == name) return sub.get();
    }
    return nullptr;
  }
  // Reads every parameter of the branch and its sub-branches one by one, as automatic reading does
  // (the exchange dialog would add its closing pause to each read).
  static void Read(const model::DescBranch* branch) {
    ASSERT_NE(branch, nullptr);
    for (model::Parameter* p : branch->Parameters()) ASSERT_EQ(ReadParameter(p, 0), 0) << p->Name();
    for (const auto& sub : branch->SubBranches()) Read(sub.get());
  }
  // What the device holds now, read into a copy of the parameter.
  std::string DeviceValue(const char* name, int index) {
    const model::Parameter& p = s.Param(name, index);
    model::Parameter check(name);
    check.SetType(p.Type());
    check.m_bHasIndex = true;
    check.m_nLinearIndex = index;
    EXPECT_EQ(s.device().RequestParameter(true, check), 0) << name << ":" << index;
    return check.Value();
  }

  linktest::ExchangeSim s;
  std::unique_ptr<model::DescBranch> tree;  // after the device, so it goes first
  std::shared_ptr<model::ScriptedZoneQuestions> questions;
};

TEST_F(SchemeLinkDeviceTest, ALinkOfAConverterToAZoneIsWrittenAsTheChangedValues) {
  model::ConverterBlock& converter = s.device().m_Blocks.Converters()[0];
  model::ConverterBlock& holder = s.device().m_Blocks.Converters()[1];
  model::ActuatorZoneBlock& zone = s.device().m_Blocks.Zones()[1];
  for (const char* range : {"Диапазон №1", "Диапазон №2"}) {
    Read(Sub(converter, range));
    Read(Sub(holder, range));
  }
  Read(dynamic_cast<model::DescBranch*>(zone.Element()));
  // The demo device starts with each converter driving the zone of its number through its first range.
  ASSERT_EQ(s.Param("nPC", 2).Value(), "1");
  ASSERT_EQ(s.Param("PCP.i", 4).Value(), "Зона ИМ №2");
  ASSERT_EQ(s.Param("nPC", 1).Value(), "0");
  ASSERT_FALSE(converter.IsConnectedTo(&zone));

  // Converter 2 lets the zone go, and converter 1 takes it as a negative zone.
  bool changed = false;
  ASSERT_TRUE(holder.Connect(&zone, changed));
  ASSERT_TRUE(WriteChangedToDevice(tree.get()));
  EXPECT_EQ(DeviceValue("nPC", 2), "0");
  questions->QueuePolarity(-1);
  ASSERT_TRUE(converter.Connect(&zone, changed));
  EXPECT_TRUE(s.Param("nPC", 1).ChangedByUser());
  EXPECT_TRUE(s.Param("PCP.i", 2).ChangedByUser());
  EXPECT_NE(DeviceValue("PCP.i", 2), "Зона ИМ №2") << "nothing is sent before the write";

  ASSERT_TRUE(WriteChangedToDevice(tree.get()));
  EXPECT_EQ(DeviceValue("nPC", 1), "1");
  EXPECT_EQ(DeviceValue("PCP.i", 2), "Зона ИМ №2");
  EXPECT_FALSE(s.Param("PCP.i", 2).ChangedByUser());

  // Read back, the converter's links name the zone.
  s.Param("PCP.i", 2).SetValue("Нет");
  Read(Sub(converter, "Диапазон №2"));
  EXPECT_EQ(s.Param("PCP.i", 2).Value(), "Зона ИМ №2");
  EXPECT_TRUE(converter.IsConnectedTo(&zone));
  EXPECT_TRUE(s.prompt().asked().empty()) << "the zone was free when its polarity was set, and it matches its range";
}

TEST_F(SchemeLinkDeviceTest, TheZonesSemaphoreFollowsTheWrittenLinksAndGuardsItsPolarity) {
  model::ConverterBlock& converter = s.device().m_Blocks.Converters()[1];
  model::ActuatorZoneBlock& zone = s.device().m_Blocks.Zones()[1];
  for (const char* range : {"Диапазон №1", "Диапазон №2"}) Read(Sub(converter, range));
  Read(dynamic_cast<model::DescBranch*>(zone.Element()));
  // Converter 2 drives zone 2, and the device says so.
  ASSERT_EQ(s.Param("S.MD", 1).Value(), "Занят ПВС №2");

  // A change of the zone's polarity asks first; refused, the polarity stays.
  s.prompt().QueueAnswer(platform::IDNO);
  EXPECT_FALSE(zone.SetPolarity(model::ActuatorZoneBlock::kPolarityPositive));
  ASSERT_EQ(s.prompt().asked().size(), 1u);
  EXPECT_NE(s.prompt().asked()[0].text.find("S.MD"), std::string::npos);
  EXPECT_EQ(zone.Polarity(), model::ActuatorZoneBlock::kPolarityUndefined);

  // Unlinked and written, the zone is free again (writing the zone count reads the semaphore again)
  // and its polarity changes without a question.
  bool changed = false;
  ASSERT_TRUE(converter.Connect(&zone, changed));
  ASSERT_TRUE(WriteChangedToDevice(tree.get()));
  EXPECT_EQ(s.Param("S.MD", 1).Value(), "Свободен");
  EXPECT_EQ(s.Param("S.MD", 0).Value(), "Занят ПВС №1");
  EXPECT_TRUE(zone.SetPolarity(model::ActuatorZoneBlock::kPolarityPositive));
  EXPECT_EQ(s.prompt().asked().size(), 1u);

  // Linked again, the device gives the zone back to the converter.
  ASSERT_TRUE(converter.Connect(&zone, changed));
  ASSERT_TRUE(WriteChangedToDevice(tree.get()));
  EXPECT_EQ(s.Param("S.MD", 1).Value(), "Занят ПВС №2");
  EXPECT_EQ(s.prompt().asked().size(), 1u) << "the positive zone took the first range without a question";
}

}  // namespace
