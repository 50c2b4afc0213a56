/*
 * Turns parameter values into the link text of a connector and checks what depends on that text. A
 * value becomes a number, the number is held against the connector's range, and the resulting text
 * is compared directly, shown in a tree, or looked for in another element's name. The fixture owns
 * the parameters, while branches only point at them but own their connectors and sub-branches. The
 * last test gathers the parameters that links depend on, across sub-branches and a bound block.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "model/connector.h"
#include "model/connector_links.h"
#include "model/desc_branch.h"
#include "model/parameter.h"
#include "model/scheme_blocks.h"
#include "model/support/recording_tree_sink.h"

namespace model {
namespace {

using testing::RecordingTreeSink;

constexpr char kNoData[] = "Нет данных";
// Positions count from zero and the words say the same, so "Нулевой" is 0 and "Пятый" is 5;
// expected numbers below follow from that.
constexpr char kItems[] = "Нулевой:Первый:Второй:Третий:Четвертый:Пятый";

class ConnectorFixture : public ::testing::Test {
protected:
  Parameter& P(const std::string& name, const std::string& type, const std::string& value) {
    Parameter& p = params_.emplace_back(name);
    p.SetType(type);
    p.SetValue(value);
    return p;
  }
  static DescBranch& Sub(DescBranch& parent, const std::string& name) {
    parent.AddSubBranch(std::make_unique<DescBranch>(name, 0, 0, 0, 0));
    return *parent.SubBranches().back();
  }
  // The branch's name at the time of the call becomes the connector's owner name. The branch owns
  // the connector afterwards, so the returned reference is good only while the branch lives.
  static Connector& Link(DescBranch& branch, const std::string& link, const std::string& parameter, int lowest,
                         int highest) {
    branch.AddConnector(std::make_unique<Connector>("Ссылка", branch.GetName(), link, parameter, lowest, highest));
    return *branch.Connectors().back();
  }

  // A deque keeps its elements in place when it grows at the end, so the references returned by P
  // and the pointers held by branches survive further calls of P. A vector would break them.
  std::deque<Parameter> params_;
  // Declared after params_ and therefore destroyed before it, so this branch does not outlive the
  // parameters it points at.
  DescBranch branch{"Регулятор №1", 0, 0, 0, 0};
};

// The number shown is the value minus the lowest value plus one: "Пятый" is 5, and with the range
// 3 to 5 that gives 5 - 3 + 1 = 3. The inserted text brings its own blank before №, which is why
// "Зона_#" ends up with two blanks, one from the underscore and one from the number.
TEST_F(ConnectorFixture, LinkTextsByTheDecidingValues) {
  struct Case {
    const char* what;
    std::string type;
    std::vector<std::string> values;  // of the branch's parameters named "p"
    int lowest, highest;
    std::string link;
    std::string expected;
  };
  const Case cases[] = {
      {"an item's position in place of #", kItems, {"Третий"}, 1, 10, "Вход#", "Вход №3"},
      {"appended without #", kItems, {"Третий"}, 1, 10, "Вход", "Вход №3"},
      {"every # and every _", kItems, {"Второй"}, 1, 10, "Зона_#_из_#", "Зона  №2 из  №2"},
      {"numbered from the lowest value", kItems, {"Пятый"}, 3, 5, "Канал#", "Канал №3"},
      {"items compared without case", kItems, {"третий"}, 1, 10, "Вход#", "Вход №3"},
      {"a decimal value", "DEC_dot:0:99", {"7"}, 0, 7, "Вход#", "Вход №8"},
      {"a decimal type word in any case", "dec_DOT", {"9"}, 8, 9, "Фильтр#", "Фильтр №2"},
      {"empty items skipped, _ is a blank", "::a::Вход_1", {"Вход 1"}, 1, 1, "X#", "X №1"},
      {"two agreeing values", kItems, {"Второй", "Второй"}, 1, 10, "Вход#", "Вход №2"},
      {"two values in range contradict", kItems, {"Второй", "Пятый"}, 1, 10, "Вход#", "противоречия!"},
      {"a value outside the range is ignored", kItems, {"Второй", "Пятый"}, 1, 4, "Вход#", "Вход №2"},
      {"no data is ignored", kItems, {kNoData, "Первый"}, 1, 10, "Вход#", "Вход №1"},
      {"only no data", kItems, {kNoData}, 1, 10, "Вход#", kNoData},
      {"no parameter of the name", kItems, {}, 1, 10, "Вход#", kNoData},
      {"a value that is no item gives no number", kItems, {"Сотый"}, 0, 10, "Вход#", kNoData},
      {"a decimal value that is no number", "DEC_dot", {"abc"}, 0, 10, "Вход#", kNoData},
      // A value outside the range is passed over like any other, so nothing agreed on: no data.
      {"only a value outside the range", kItems, {"Пятый"}, 1, 3, "Вход#", kNoData},
  };
  for (const Case& c : cases) {
    // The branch of the previous round has already gone out of scope, so no branch still points at
    // the parameters dropped here.
    params_.clear();
    DescBranch b("Ветвь", 0, 0, 0, 0);
    for (const std::string& v : c.values) b.AddParameter(&P("p", c.type, v));
    // A parameter of another name must not count. In the row without values it holds "Первый",
    // which lies in the range 1 to 10, so a lookup that ignored names would give №1 instead of no
    // data.
    b.AddParameter(&P("other", c.type, c.values.empty() ? "Первый" : c.values[0]));
    const Connector& link = Link(b, c.link, "P", c.lowest, c.highest);  // names compared without case
    EXPECT_EQ(GetLinkText(link, b), c.expected) << c.what;
  }
}

// Numbers from a branch and its sub-branches are merged: equal ones agree, different ones
// contradict. "Первая" holds 2 and 5 and so yields no number to its parent, which then takes the 3
// of "Вторая" alone.
TEST_F(ConnectorFixture, SubBranchesAgreeOrContradictButTheirOwnContradictionStaysTheirs) {
  DescBranch& first = Sub(branch, "Первая");
  DescBranch& second = Sub(branch, "Вторая");
  const Connector& link = Link(branch, "Вход#", "p", 1, 10);
  first.AddParameter(&P("p", kItems, "Второй"));
  first.AddParameter(&P("p", kItems, "Пятый"));
  EXPECT_EQ(GetLinkText(link, first), "противоречия!");
  EXPECT_EQ(GetLinkText(link, branch), kNoData);  // the sub-branch's contradiction is not the parent's
  second.AddParameter(&P("p", kItems, "Третий"));
  EXPECT_EQ(GetLinkText(link, branch), "Вход №3");
  branch.AddParameter(&P("p", kItems, "Третий"));
  EXPECT_EQ(GetLinkText(link, branch), "Вход №3");
  // Now 4 meets the 3 held by the branch and by "Вторая", and two differing numbers in range are a
  // contradiction.
  Sub(branch, "Третья").AddParameter(&P("p", kItems, "Четвертый"));
  EXPECT_EQ(GetLinkText(link, branch), "противоречия!");
}

// With the full 32-bit range the number is 2147483647 + 2147483648 + 1 = 4294967296, and "nothing
// found" is reported as the lowest value minus one. Neither fits into 32 bits, so the calculation
// has to be 64 bits wide.
TEST_F(ConnectorFixture, ExtremeRangesOfARecordDoNotOverflow) {
  const std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  const std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  branch.AddParameter(&P("p", "DEC_dot", "2147483647"));
  EXPECT_EQ(branch.EvaluateConnectorValue("p", kMin, kMax), kMax);
  EXPECT_EQ(GetLinkText(Link(branch, "N#", "p", kMin, kMax), branch), "N №4294967296");
  params_.back().SetValue(kNoData);
  EXPECT_EQ(branch.EvaluateConnectorValue("p", kMin, kMax), std::int64_t{kMin} - 1);
}

TEST_F(ConnectorFixture, ConnectorItemsAreAddedOnceAndShowNoDataShortly) {
  Parameter& p = P("p", kItems, kNoData);
  branch.AddParameter(&p);
  branch.AddParameter(&P("q", kItems, "Второй"));
  Link(branch, "Вход#", "p", 1, 10);
  Link(branch, "Канал#", "q", 1, 10);
  RecordingTreeSink tree;
  TreeItem item = tree.InsertItemFast(TreeObject(static_cast<ObjectWithParameters*>(&branch)), "Регулятор №1", 0, 0,
                                      false, false, nullptr, InsertAt::Last);
  branch.ApplyConnectorTexts(tree, item);
  // The second call must find the items already there; otherwise the tree would hold four children
  // instead of two.
  branch.ApplyConnectorTexts(tree, item);
  const auto children = tree.Children(item);
  ASSERT_EQ(children.size(), 2u);
  const auto* first = tree.Find(children[0]);
  EXPECT_EQ(first->object, TreeObject(branch.Connectors()[0].get()));
  EXPECT_EQ(first->columns.at(0), "Ссылка");
  EXPECT_EQ(first->image, kConnectorImage);
  EXPECT_EQ(first->selectedImage, kConnectorImage);
  // The tree column shows a short word where GetLinkText would give the longer no-data text.
  EXPECT_EQ(first->columns.at(2), "нет");
  EXPECT_EQ(tree.Find(children[1])->columns.at(2), "Канал №2");
  // After a value changes, one connector's item can be refreshed alone. The item found earlier is
  // read again, so the update has to happen in place.
  p.SetValue("Первый");
  ApplyConnectorText(branch, children[0], *branch.Connectors()[0], tree);
  EXPECT_EQ(first->columns.at(2), "Вход №1");
}

// IsLinkedTo looks for the link text, here "Вход №1", inside the other element's name. A digit
// right after it means another number, so "Вход №10" fails, yet the search goes on: in "Вход №10 и
// Вход №1" the second occurrence matches.
TEST_F(ConnectorFixture, ALinkNamesTheElementByItsWholeNumber) {
  Parameter& p = P("OD.tP", kItems, "Первый");
  branch.AddParameter(&p);
  Link(branch, "Вход#", "OD.tP", 1, 10);
  const struct {
    const char* name;
    bool linked;
  } cases[] = {
      {"Вход №1", true},         {"Вход №10", false},        {"Вход №12", false}, {"Вход №1 (резерв)", true},
      {"Старый Вход №1", true},  {"Вход №2", false},         {"Выход", false},    {"Вход №10 и Вход №1", true},
  };
  for (const auto& c : cases) {
    const DescBranch other(c.name, 0, 0, 0, 0);
    EXPECT_EQ(branch.IsLinkedTo(&other), c.linked) << c.name;
  }
  EXPECT_FALSE(branch.IsLinkedTo(nullptr));

  const DescBranch input("Вход №1", 0, 0, 0, 0);
  EXPECT_TRUE(input.IsLinkedFrom(&branch));
  EXPECT_FALSE(input.IsLinkedFrom(nullptr));
  // It bears the same name as the linking branch but is a plain element without connectors, so the
  // name alone must not make a link.
  const InvisibleElement plain("Регулятор №1");
  EXPECT_FALSE(input.IsLinkedFrom(&plain));
  EXPECT_FALSE(branch.IsLinkedFrom(&input));  // the input has no connectors

  p.SetValue("Нулевой");  // outside the range: linked to nothing
  EXPECT_FALSE(branch.IsLinkedTo(&input));
}

// Only a digit following the number spoils a match; a letter does not, as "Вход №1x" shows. The
// link is searched for in the name and not the other way round, and an empty link is found
// nowhere.
TEST(ContainsLinkTextTest, TheNumberIsMatchedWhole) {
  const struct {
    const char* name;
    const char* link;
    bool found;
  } cases[] = {
      {"Вход №1", "Вход №1", true},   {"Вход №10", "Вход №1", false}, {"Вход №1x", "Вход №1", true},
      {"Каналы", "Канал", true},      {"x", "", false},               {"Вход №19 Вход №1", "Вход №1", true},
      {"Зона ИМ №2", "ИМ №2", true},  {"ИМ", "Зона ИМ №2", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ContainsLinkText(c.name, c.link), c.found) << c.name << " / " << c.link;
}

// Parameters count by the name a connector gives, not by their present value: "Первый" is 1,
// outside the range 2 to 3, and is still listed. Two connectors name the same parameters and the
// flagged one sits in two branches, yet each comes once.
TEST_F(ConnectorFixture, LinkedParametersComeOnceFromConnectorsFlagsSubBranchesAndTheBlock) {
  Parameter& od = P("OD.tP", kItems, "Первый");
  Parameter& od2 = P("od.tp", kItems, "Первый");
  Parameter& flagged = P("S.OE", kItems, "Первый");
  flagged.m_bSchemeLink = true;
  Parameter& plain = P("x", kItems, "Первый");
  for (Parameter* p : {&od, &od2, &flagged, &plain}) branch.AddParameter(p);
  Link(branch, "Коммутатор#", "od.TP", 2, 3);
  Link(branch, "Коммутатор#", "OD.tP", 2, 3);
  DescBranch& sub = Sub(branch, "Выход");
  Parameter& inSub = P("r.OD.i", kItems, "Первый");
  sub.AddParameter(&inSub);
  sub.AddParameter(&flagged);
  Link(sub, "Преобразователь", "r.OD.i", 1, 2);

  SchemeBlockSet blocks;
  DescBranch computer("Вычислитель №1", 0, 1, 0, 0);
  Parameter& input = P("in.", kItems, "Первый");
  computer.AddParameter(&input);
  Link(computer, "Вход#", "in.", 0, 7);
  ASSERT_NE(blocks.BindFree(kKindChannel, branch), nullptr);
  // The computer takes its place inside the channel's block, and that is how the branch reaches
  // the computer's parameter.
  ASSERT_NE(blocks.BindFree(kKindComputer, computer), nullptr);

  std::vector<Parameter*> list;
  branch.CollectLinkedParameters(list);
  EXPECT_EQ(list, (std::vector<Parameter*>{&od, &od2, &flagged, &inSub, &input}));
  // Entries already in the list are kept and not repeated, so four of the five are added here.
  list = {&inSub};
  branch.CollectLinkedParameters(list);
  EXPECT_EQ(list.size(), 5u);

  EXPECT_FALSE(branch.HasMissingLinkedData());
  plain.SetValue(kNoData);  // decides no link
  EXPECT_FALSE(branch.HasMissingLinkedData());
  // Each parameter gets its value back before the next round, so each shows by itself that one
  // linked value without data is enough.
  for (Parameter* p : {&od2, &inSub, &input}) {
    p->SetValue(kNoData);
    EXPECT_TRUE(branch.HasMissingLinkedData()) << p->Name();
    p->SetValue("Первый");
  }
  // The block belongs to the branch above, so the lack is not seen from the sub-branch, while the
  // computer sees it through its own connector.
  input.SetValue(kNoData);
  EXPECT_FALSE(sub.HasMissingLinkedData());
  EXPECT_TRUE(computer.HasMissingLinkedData());
}

}  // namespace
}  // namespace model
