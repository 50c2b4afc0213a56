/*
 * Tests how an element holding a list of parameters finds and sets them, exchanges them with a
 * device, shows them in a tree and reports their state. The bulk tests build an element with
 * MakeElement, script the device through the fields of ScriptedExchange, make one call and compare
 * the returned counts, the recorded calls and g_ProgressDone. That counter and the installed
 * prompt outlive a single test, so the fixture resets both in SetUp, and the table-driven tests
 * zero the counter again for each row.
 */
#include "model/object_with_parameters.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/converter_texts.h"
#include "model/parameter.h"
#include "model/support/recording_tree_sink.h"
#include "model/support/scripted_exchange.h"
#include "platform/bridge.h"

namespace model {
namespace {

using testing::RecordingTreeSink;
using testing::ScriptedExchange;
using Names = std::vector<std::string>;

// A new parameter already holds this text: the "no data" row of ChangeAndErrorTests sets nothing
// and still expects HasNoData to be true. Resetting an element puts the same text back.
constexpr char kNoData[] = "Нет данных";
// A type made of choices separated by colons. In the tree such a parameter gets the image of an
// editable list instead of the plain editable one.
constexpr char kParity[] = "Отсутствует:Четность:Нечетность";

// An owning element of parameters named P0, P1, ...
std::unique_ptr<ObjectWithParameters> MakeElement(int count) {
  // The element owns its parameters unless told otherwise, so the raw pointers from new are handed
  // over here and must not be deleted by a test.
  auto e = std::make_unique<ObjectWithParameters>();
  for (int i = 0; i < count; ++i) e->AddParameter(new Parameter("P" + std::to_string(i)));
  return e;
}

// The reference points into the element, so it is valid only while the element lives and keeps
// that parameter; i must be below the parameter count.
Parameter& At(ObjectWithParameters& e, std::size_t i) { return *e.Parameters()[i]; }

// Gives each test a zeroed progress counter and a scripted prompt that records what was asked
// instead of showing it.
class ElementTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The bulk calls add to this global, so a remainder from an earlier test would shift the
    // expected numbers.
    g_ProgressDone = 0;
    prompt = std::make_shared<platform::ScriptedPrompt>();
    // Installed before the test body because GetLinearIndex may raise a warning. The fixture keeps
    // its own pointer so that the test can read the recorded questions.
    platform::SetPrompt(prompt);
  }
  void TearDown() override { platform::SetPrompt(nullptr); }
  std::shared_ptr<platform::ScriptedPrompt> prompt;
};

// --- finding and setting -------------------------------------------------------------------------

TEST_F(ElementTest, FindGetAndSetByNameIgnoringCase) {
  ObjectWithParameters e;
  auto* a = new Parameter("Set.P");
  auto* b = new Parameter("n.Ch");
  auto* c = new Parameter("n.Ch");
  // Two parameters share one name and differ in linear index, so only a search that looks at the
  // index can reach the second.
  b->m_nLinearIndex = 2;
  c->m_nLinearIndex = 3;
  a->SetValue("12.500");
  b->SetValue("2");
  c->SetValue("3");
  e.AddParameter(a);
  e.AddParameter(b);
  e.AddParameter(c);

  // Index -1 accepts the first parameter of the name, while any other value must match its linear
  // index: "N.CH" with 3 finds c, and with 4 nothing. GetValue takes no index, so it gives "2"
  // from b in all three rows of that name. An unknown name gives an empty text.
  struct Case {
    const char* name;
    int index;
    Parameter* found;  // FindParameterByIndex
    const char* value; // GetValue (first of the name)
  } cases[] = {
      {"set.p", -1, a, "12.500"}, {"SET.P", 0, a, "12.500"}, {"n.ch", -1, b, "2"},
      {"N.CH", 3, c, "2"},        {"n.ch", 4, nullptr, "2"}, {"nope", -1, nullptr, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.name) + " " + std::to_string(k.index));
    EXPECT_EQ(e.FindParameterByIndex(k.name, k.index), k.found);
    EXPECT_EQ(e.GetValue(k.name), k.value);
  }
  // Without an index the order of adding decides: b was added before c.
  EXPECT_EQ(e.FindParameter("N.cH"), b);
}

TEST_F(ElementTest, SetValueMarksAChangeOnlyWhenTheTextDiffersOtherThanInCase) {
  struct Case {
    const char* before;
    const char* after;
    // Asks for the change mark. The mark appears only if this is true and the texts differ beyond
    // case, so "abc" to "abd" with false replaces the text silently.
    bool flag;
    bool changed;
  } cases[] = {
      {"Четность", "четность", true, false},  // Cyrillic case counts as the same text
      {"abc", "ABC", true, false},
      {"abc", "abd", true, true},
      {"abc", "abd", false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.before) + "->" + k.after);
    // A new element for each row, because a change mark set by one row would still be there in the
    // next.
    auto e = MakeElement(1);
    At(*e, 0).SetValue(k.before);
    // The result is 1 when the name was found, even if the text was equal; the missing name below
    // gives 0.
    EXPECT_EQ(e->SetValue("p0", k.after, k.flag), 1);
    EXPECT_EQ(At(*e, 0).Value(), k.after) << "the text is replaced in any case";
    EXPECT_EQ(At(*e, 0).ChangedByUser(), k.changed);
  }
  auto e = MakeElement(1);
  EXPECT_EQ(e->SetValue("missing", "1", true), 0);
}

TEST_F(ElementTest, CopyValuesResetsTheTargetAndMarksEveryCopiedValue) {
  auto source = MakeElement(2);
  At(*source, 0).SetValue("7");
  At(*source, 1).SetValue(kNoData);
  // One parameter more than the source has, so that P2 shows what happens to a target without a
  // counterpart.
  auto target = MakeElement(3);
  At(*target, 0).SetValue("1");
  At(*target, 2).SetValue("keep?");
  At(*target, 2).SetStatus("error");
  // P0 goes from "1" to "7" and is marked as changed. P1 receives the no-data text and stays
  // unmarked. P2 is absent from the source, so it keeps only the reset: no data and an empty
  // status.
  ObjectWithParameters::CopyValues(target.get(), *source);
  EXPECT_EQ(At(*target, 0).Value(), "7");
  EXPECT_TRUE(At(*target, 0).ChangedByUser());
  EXPECT_EQ(At(*target, 1).Value(), kNoData);
  EXPECT_FALSE(At(*target, 1).ChangedByUser());
  EXPECT_EQ(At(*target, 2).Value(), kNoData);
  EXPECT_EQ(At(*target, 2).Status(), "");
  ObjectWithParameters::CopyValues(nullptr, *source);  // nothing without a target
}

TEST_F(ElementTest, OwningAndReferringElements) {
  Parameter shared("S");
  {
    ObjectWithParameters view;
    // The parameter lives on the stack, so ownership has to be off before the view is destroyed;
    // deleting it there would be undefined behaviour.
    view.SetOwnsParameters(false);
    view.AddParameter(&shared);
  }  // a view must not delete what it refers to
  EXPECT_EQ(shared.Name(), "S");
  auto e = MakeElement(2);
  e->CreateParameters();  // the base deletes its own
  EXPECT_EQ(e->ParameterCount(), 0u);
}

// --- compare and read ----------------------------------------------------------------------------

struct BulkCase {
  const char* what;
  bool cancelledBefore;
  // The number of the call, counted from 1, during which the cancel arrives; 0 means it does not
  // come.
  int cancelDuringCall;
  // Result codes by parameter name. A name not listed succeeds, and any code other than 0 counts
  // as a failure.
  std::map<std::string, int> results;
  // First the parameters dealt with, then the failures. A failure is normally in both: ten
  // compared with two failing gives {10, 2}.
  ExchangeCounts expected;
  int calls;
  int progress;
};

TEST_F(ElementTest, CompareAllCountsAndStopsAfterTheCancelledParameter) {
  // Compare leaves the parameter whose call was cancelled out of the first count but still counts
  // its failure. With the cancel in call 2 and P1 failing, P0 alone is counted as done and P1 as
  // failed, giving {1, 1} after 2 calls. The progress includes the cancelled one and reaches 2.
  const BulkCase cases[] = {
      {"all", false, 0, {{"P2", 3}, {"P7", 1}}, {10, 2}, 10, 10},
      {"cancel while the 4th is compared", false, 4, {}, {3, 0}, 4, 4},
      {"cancel on a failure", false, 2, {{"P1", 3}}, {1, 1}, 2, 2},
      {"cancelled before", true, 0, {}, {0, 0}, 0, 0},
  };
  for (const BulkCase& k : cases) {
    SCOPED_TRACE(k.what);
    g_ProgressDone = 0;
    auto e = MakeElement(10);
    ScriptedExchange device;
    device.cancel = k.cancelledBefore;
    device.cancelDuringCall = k.cancelDuringCall;
    device.results = k.results;
    EXPECT_EQ(e->CompareAll(device), k.expected);
    EXPECT_EQ(static_cast<int>(device.calls.size()), k.calls);
    EXPECT_EQ(g_ProgressDone, k.progress);
    if (!device.calls.empty()) {
      // A compare is recorded as 'C' with argument 0, and the parameters are taken in the order
      // they were added.
      EXPECT_EQ(device.calls[0], (ScriptedExchange::Call{'C', "P0", 0}));
    }
  }
}

TEST_F(ElementTest, ReadAllTestsTheCancelOnlyAfterAFailedRead) {
  // A failure without a cancel does not end the loop: P5 fails and all ten are still read. If the
  // cancel comes in call 4 and P3 succeeds, P3 counts and the refused P4 ends the loop with {4,
  // 1}; if P3 itself fails, the result is {3, 1}. A cancel set beforehand prevents even the first
  // read.
  const BulkCase cases[] = {
      {"all", false, 0, {{"P5", 1}}, {10, 1}, 10, 10},
      // A read that succeeded while the cancel came does not stop the loop by itself: the engine
      // refuses the next reads, and the first refusal ends it.
      {"cancel during a good read", false, 4, {{"P4", -1}}, {4, 1}, 5, 5},
      {"cancel during a failed read", false, 4, {{"P3", -1}}, {3, 1}, 4, 4},
      {"cancelled before", true, 0, {}, {0, 0}, 0, 0},
  };
  for (const BulkCase& k : cases) {
    SCOPED_TRACE(k.what);
    g_ProgressDone = 0;
    auto e = MakeElement(10);
    ScriptedExchange device;
    device.cancel = k.cancelledBefore;
    device.cancelDuringCall = k.cancelDuringCall;
    device.results = k.results;
    EXPECT_EQ(e->ReadAll(device), k.expected);
    EXPECT_EQ(static_cast<int>(device.calls.size()), k.calls);
    EXPECT_EQ(g_ProgressDone, k.progress) << "advanced by the reads themselves";
    for (const auto& call : device.calls) EXPECT_EQ(call.arg, 1) << "reads carry the group flag";
  }
}

// --- write ---------------------------------------------------------------------------------------

// P0 editable, unchanged        P1 editable, changed        P2 editable, access attribute changed
// P3 read-only, changed         P4 read-only + force flag, changed
// P5 editable with a default    P6 read-only with a default  P7 read-only in the tree only, changed
std::unique_ptr<ObjectWithParameters> MakeWriteElement() {
  auto e = MakeElement(8);
  At(*e, 1).SetChangedByUser(true);
  At(*e, 2).SetAccessChanged(true);
  // Read-only although changed: this is the case that only a force flag lets through in the "all"
  // and "changed" modes.
  At(*e, 3).m_bEditableTable = false;
  At(*e, 3).SetChangedByUser(true);
  At(*e, 4).m_bEditableTable = false;
  At(*e, 4).m_bForceWrite = true;
  At(*e, 4).SetChangedByUser(true);
  // A default text matters in mode -1 alone. P5 and P6 differ in editability to show that this
  // mode ignores it.
  At(*e, 5).m_strDefault = "5";
  At(*e, 6).m_bEditableTable = false;
  At(*e, 6).m_strDefault = "6";
  // Either editable flag switched off is enough to block a write, so the tree flag has its own
  // parameter.
  At(*e, 7).m_bEditableTree = false;
  At(*e, 7).SetOwnerChanged(true);
  return e;
}

TEST_F(ElementTest, WriteAllChoosesByModeEditabilityAndForceFlags) {
  struct Case {
    const char* what;
    // 1 takes every parameter, 0 those with any change flag, -1 those with a default text.
    int mode;
    // Lifts the editability test but not the selection by mode: in mode 0 it adds P3 and P7, which
    // are changed, but not P6, which is not.
    bool forceAll;
    Names written;
    // Counts the parameters the mode considers, not those written. In mode 0 the flagged ones are
    // P1, P2, P3, P4 and P7, hence 5 although three are written.
    int progress;
  } cases[] = {
      {"all", 1, false, {"P0", "P1", "P2", "P4", "P5"}, 8},
      {"all, force-write-all", 1, true, {"P0", "P1", "P2", "P3", "P4", "P5", "P6", "P7"}, 8},
      // Every parameter with a change flag advances the progress, written or not.
      {"changed", 0, false, {"P1", "P2", "P4"}, 5},
      {"changed, force-write-all", 0, true, {"P1", "P2", "P3", "P4", "P7"}, 5},
      {"initialisation", -1, false, {"P5", "P6"}, 8},
      {"initialisation, force-write-all", -1, true, {"P5", "P6"}, 8},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    g_ProgressDone = 0;
    auto e = MakeWriteElement();
    ScriptedExchange device;
    device.forceWriteAll = k.forceAll;
    // P2 fails, yet P4 and P5 after it are still written: a failed write does not stop the loop.
    device.results = {{"P2", 51}};
    // The failure of P2 is expected only in rows that write it; the initialisation rows have none.
    const bool p2 = std::find(k.written.begin(), k.written.end(), "P2") != k.written.end();
    EXPECT_EQ(e->WriteAll(device, k.mode),
              (ExchangeCounts{static_cast<int>(k.written.size()), p2 ? 1 : 0}));
    EXPECT_EQ(device.Names(), k.written);
    // The mode is handed on to the exchange as the argument of each write.
    for (const auto& call : device.calls) EXPECT_EQ(call.arg, k.mode);
    EXPECT_EQ(g_ProgressDone, k.progress);
  }
}

TEST_F(ElementTest, WriteAllStopsWhenTheCancelComes) {
  auto e = MakeElement(6);
  ScriptedExchange device;
  // Unlike compare, a write during which the cancel comes is counted: P0 and P1 give {2, 0}, and
  // P2 is not sent.
  device.cancelDuringCall = 2;
  EXPECT_EQ(e->WriteAll(device, 1), (ExchangeCounts{2, 0}));
  EXPECT_EQ(device.Names(), (Names{"P0", "P1"}));
  // Only the recorded calls are cleared. The device stays cancelled, which is what the second
  // WriteAll relies on.
  device.calls.clear();
  EXPECT_EQ(e->WriteAll(device, 1), (ExchangeCounts{0, 0})) << "already cancelled";
  EXPECT_TRUE(device.calls.empty());
}

// --- tree ----------------------------------------------------------------------------------------

TEST_F(ElementTest, AddToTreeInsertsTheFirstParametersAndRemembersHowMany) {
  // A count of -1 inserts all four and leaves the fill position at -1, so nothing remains to add.
  // A count of 2 inserts P0 and P1, remembers 2, and the later call adds the other two. A count of
  // 9 is limited to the 4 parameters that exist.
  struct Case {
    int count;
    int inserted;
    int fill;
    int insertedByRest;
  } cases[] = {{-1, 4, -1, 0}, {2, 2, 2, 2}, {0, 0, 0, 4}, {9, 4, 4, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.count);
    auto e = MakeElement(4);
    // A list type and a read-only parameter are mixed in because neither may change how many items
    // are inserted.
    At(*e, 1).SetType(kParity);
    At(*e, 2).m_bEditableTree = false;
    RecordingTreeSink tree;
    TreeItem root = tree.InsertItemFast(TreeObject{}, "root", 0, 0, false, false, nullptr, InsertAt::Last);
    e->AddToTree(tree, root, k.count, false);
    EXPECT_EQ(static_cast<int>(tree.Children(root).size()), k.inserted);
    EXPECT_EQ(e->FillPosition(), k.fill);
    e->AddRemainingToTree(tree, root, false);
    EXPECT_EQ(static_cast<int>(tree.Children(root).size()), k.inserted + k.insertedByRest);
    // After the rest has been added the position equals the parameter count. With -1 there was no
    // position to move on, so that row is skipped.
    if (k.fill != -1) {
      EXPECT_EQ(e->FillPosition(), 4);
    }
  }
  // Images by kind: 27 editable, 28 editable enumeration, 30 not editable.
  auto e = MakeElement(3);
  At(*e, 1).SetType(kParity);
  At(*e, 2).m_bEditableTable = false;
  RecordingTreeSink tree;
  // A null parent means the top level of the tree, and Children(nullptr) reads the same level
  // back.
  e->AddToTree(tree, nullptr, -1, false);
  const auto items = tree.Children(nullptr);
  // A fatal check, because the loop below indexes three items.
  ASSERT_EQ(items.size(), 3u);
  const int images[] = {kImageEditable, kImageEditableList, kImageReadOnly};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(tree.Find(items[i])->image, images[i]);
    // Both images must agree, otherwise the icon would change when the item is selected.
    EXPECT_EQ(tree.Find(items[i])->selectedImage, images[i]);
  }
}

TEST_F(ElementTest, TheBranchItemShowsTheCommonLinearIndexWhenKnown) {
  auto e = MakeElement(2);
  RecordingTreeSink tree;
  TreeItem item = tree.InsertItemFast(TreeObject{}, "branch", 0, 0, false, false, nullptr, InsertAt::Last);
  e->UpdateBranchItem(true, item, tree);
  EXPECT_EQ(tree.Find(item)->columns.count(1), 0u) << "unknown index: column untouched";
  // The index counts only together with this flag; a number in m_nLinearIndex alone is ignored.
  At(*e, 1).m_bHasIndex = true;
  At(*e, 1).m_nLinearIndex = 5;
  EXPECT_EQ(e->GetLinearIndex(), 5);
  e->UpdateBranchItem(true, item, tree);
  EXPECT_EQ(tree.Find(item)->columns.at(1), "(5)");
  // Passing false blanks the column but keeps its entry, since at(1) would throw if the key were
  // gone.
  e->UpdateBranchItem(false, item, tree);
  EXPECT_EQ(tree.Find(item)->columns.at(1), "");
}

// --- linear index --------------------------------------------------------------------------------

TEST_F(ElementTest, LinearIndexIsTakenFromTheFirstIndexedParameterAndCheckedLater) {
  auto e = MakeElement(3);
  EXPECT_EQ(e->GetLinearIndex(), -1) << "no indexed parameter";
  // P0 stays without an index, P1 has 4 and P2 has 6. The first call takes 4 from P1; the second
  // compares the others with it, warns about P2 and still returns 4.
  At(*e, 1).m_bHasIndex = true;
  At(*e, 1).m_nLinearIndex = 4;
  At(*e, 2).m_bHasIndex = true;
  At(*e, 2).m_nLinearIndex = 6;
  At(*e, 2).SetDescription("Вторая");
  EXPECT_EQ(e->GetLinearIndex(), 4);
  EXPECT_TRUE(prompt->asked().empty()) << "the first call only takes the index";
  EXPECT_EQ(e->GetLinearIndex(), 4);
  ASSERT_EQ(prompt->asked().size(), 1u);
  EXPECT_EQ(prompt->asked()[0].caption, "Предупреждение");
  EXPECT_EQ(prompt->asked()[0].text, std::string("Параметер '") + "P2" + "' (" + "Вторая" + ") имеет подозрительный линейный индекс.");
  EXPECT_EQ(prompt->asked()[0].icon, platform::PromptIcon::Warning);

  // Writes 9 to the indexed parameters only. They agree from then on, so the next GetLinearIndex
  // adds no second warning.
  e->SetLinearIndex(9);
  EXPECT_EQ(At(*e, 0).m_nLinearIndex, 0) << "not indexed: untouched";
  EXPECT_EQ(At(*e, 1).m_nLinearIndex, 9);
  EXPECT_EQ(At(*e, 2).m_nLinearIndex, 9);
  EXPECT_EQ(e->GetLinearIndex(), 9);
  EXPECT_EQ(prompt->asked().size(), 1u);
}

// --- state tests ---------------------------------------------------------------------------------

TEST_F(ElementTest, ChangeAndErrorTests) {
  struct Case {
    const char* what;
    // Applied to P1 while P0 stays clean, so the element has to look past its first parameter.
    std::function<void(Parameter&)> set;
    // 2 when any of the three change flags is set on some parameter, otherwise 0.
    int modified;
    // IsChanged(false) looks at changed values alone, and true adds the access and owner flags.
    // HasExchangeProblem(false) passes over a status that reports a difference from the device,
    // while true includes it. The status about a parameter that is not initialised is a problem in
    // neither.
    bool changed, changedWithAttributes, problem, problemWithDifferences, noData;
  } cases[] = {
      {"untouched", [](Parameter& p) { p.SetValue("1"); }, 0, false, false, false, false, false},
      {"no data", [](Parameter&) {}, 0, false, false, false, false, true},
      {"no data in other case", [](Parameter& p) { p.SetValue("нет ДАННЫХ"); }, 0, false, false, false, false, true},
      {"changed", [](Parameter& p) { p.SetValue("1"); p.SetChangedByUser(true); }, 2, true, true, false, false, false},
      {"access changed", [](Parameter& p) { p.SetValue("1"); p.SetAccessChanged(true); }, 2, false, true, false, false, false},
      {"owner changed", [](Parameter& p) { p.SetValue("1"); p.SetOwnerChanged(true); }, 2, false, true, false, false, false},
      {"error", [](Parameter& p) { p.SetValue("1"); p.SetStatus("Таймаут"); }, 0, false, false, true, true, false},
      {"difference", [](Parameter& p) { p.SetValue("1"); p.SetStatus(std::string("Знач-е в приборе:") + " '2'"); }, 0, false, false, false, true, false},
      {"not initialised", [](Parameter& p) { p.SetValue("1"); p.SetStatus("Значение не записанно, так как параметер не инициализирован"); }, 0, false, false, false, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto e = MakeElement(2);
    // P0 has a value, so the no-data rows prove that one parameter without data is enough.
    At(*e, 0).SetValue("0");
    k.set(At(*e, 1));
    EXPECT_EQ(e->GetModifiedState(), k.modified);
    EXPECT_EQ(e->IsChanged(false), k.changed);
    EXPECT_EQ(e->IsChanged(true), k.changedWithAttributes);
    EXPECT_EQ(e->HasExchangeProblem(false), k.problem);
    EXPECT_EQ(e->HasExchangeProblem(true), k.problemWithDifferences);
    EXPECT_EQ(e->HasNoData(), k.noData);
    e->ClearChangeFlags();
    EXPECT_EQ(e->GetModifiedState(), 0);
  }
}

TEST_F(ElementTest, ResetToNoDataClearsValuesStatusAttributesAndFlags) {
  auto e = MakeElement(1);
  Parameter& p = At(*e, 0);
  p.SetValue("5");
  p.SetStatus("err");
  // Access and owner start away from their reset values, 1 and 0, so the reset has to write them
  // to pass.
  p.SetAccess(0);
  p.SetOwner(1);
  p.SetChangedByUser(true);
  p.SetOwnerChanged(true);
  p.m_nLinearIndex = 3;
  p.m_bEditableTable = false;
  e->ResetToNoData();
  EXPECT_EQ(p.Value(), kNoData);
  EXPECT_EQ(p.Status(), "");
  EXPECT_EQ(p.Access(), 1);
  EXPECT_EQ(p.Owner(), 0);
  EXPECT_FALSE(p.AnyChangeFlag());
  // The linear index and the editable flags say where and how a parameter is used, not what was
  // read, so the reset must leave them alone.
  EXPECT_EQ(p.m_nLinearIndex, 3);
  EXPECT_FALSE(p.m_bEditableTable);
}

}  // namespace
}  // namespace model
