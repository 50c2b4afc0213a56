/*
 * Exercises a parameter from typed text to bytes, archive, tree row and HTML row, and then its
 * polling and lifetime. Typed text passes a format check, a range check and a cut to the
 * configured decimals before it is stored. A refused text leaves the old value and sets no change
 * flag. Tests that can raise rounding warnings or that touch the shared application state run
 * under the fixture, which resets that state before and after. The HTML, type, polling and
 * lifetime tests need neither and use plain TEST.
 */
#include "model/parameter.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "model/app_state.h"
#include "model/support/recording_tree_sink.h"
#include "platform/archive.h"
#include "platform/sync.h"

namespace model {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::RecordedItem;
using testing::RecordingTreeSink;

// The value text of a parameter that holds nothing yet; the table tests also expect it after a
// refused entry, because they start from a fresh parameter.
constexpr char kNoData[] = "Нет данных";
// An enumeration type is the colon-separated list of its choices. Item numbers count from zero, so
// "Четность" is item 1, and that number is what the archive holds.
constexpr char kParity[] = "Отсутствует:Четность:Нечетность";

// Records the rounding warnings instead of showing them.
class ParameterTest : public ::testing::Test {
protected:
  void SetUp() override {
    theAppState().Reset();
    // The handler is global to the model and captures this fixture, so it must not outlive the
    // test; TearDown takes it away again.
    SetParameterWarningHandler([this](const std::string& text, const std::string& caption) {
      // Caption and text are joined with a bar so that one string comparison checks both.
      warnings.push_back(caption + "|" + text);
    });
  }
  void TearDown() override {
    // Without this, a warning raised by a later test would be written into the vector of a
    // destroyed fixture.
    SetParameterWarningHandler(nullptr);
    theAppState().Reset();
  }
  std::vector<std::string> warnings;
};

// Equal bounds, as in the rows with 0 and 0, mean that the configured range sets no limit; what
// the type itself can carry is still checked.
Parameter& Configure(Parameter& p, const char* type, int decimals, double lower, double upper) {
  p.SetType(type);
  p.SetDecimals(decimals);
  p.SetRange(lower, upper);
  return p;
}

TEST_F(ParameterTest, StartsInTheResetState) {
  Parameter p("Set.P");
  EXPECT_EQ(p.Name(), "Set.P");
  EXPECT_EQ(p.GetDescription(), "<неизвестный параметр>");
  EXPECT_EQ(p.Value(), kNoData);
  EXPECT_EQ(p.Type(), "неизвестен");
  EXPECT_TRUE(p.IsEditable());
  EXPECT_EQ(p.Access(), 1);
  EXPECT_EQ(p.Owner(), 0);
  EXPECT_FALSE(p.AnyChangeFlag());
  EXPECT_EQ(p.m_nPollPeriod, 1000);
  // The member and the free function must agree on the hash of the same name. RowOfANumber expects
  // the same value, printed as four hex digits.
  EXPECT_EQ(p.GetHashCode(), 0x33EC);
  EXPECT_EQ(GetHashCode("Set.P"), 0x33EC);
  // A caption, once set, is shown in place of the description. The archive tests depend on this
  // precedence.
  p.SetCaption("Caption");
  EXPECT_EQ(p.GetDescription(), "Caption");
}

// One typed text with the parameter's settings and the expected outcome. Each row runs on a
// parameter of its own, so no value carries over from the row before.
struct TextCase {
  const char* type;
  int decimals;
  double lower, upper;
  const char* text;
  bool accepted;
  const char* stored;     // the value afterwards
  const char* warning;    // the rounding warning's text, or nullptr
};

TEST_F(ParameterTest, SetFromTextChecksAndStores) {
  // Digits are cut, not rounded: 12.3456 with two decimals becomes 12.34 and is stored with three
  // places as 12.340. The range check looks at the typed number with a small slack: 100.0005
  // passes an upper bound of 100, but 100.001 is refused although its cut would also give 100.00.
  // The mantissa limit depends on the decimals: with one, 26843545.5 scales to 268435455, just
  // below 2^28; with none, 268435.455 scales to the same number.
  const TextCase cases[] = {
      {"STORED_DOT", 2, 0, 100, "12.3456", true, "12.340", "Значение было округлено с 12.3456 до 12.34"},
      {"STORED_DOT", 2, 0, 100, "100.0005", true, "100.000", "Значение было округлено с 100.0005 до 100.00"},
      {"STORED_DOT", 2, 0, 100, "100.001", false, kNoData, nullptr},
      // Cut to zero, a negative number is the zero the device holds, without a sign.
      {"STORED_DOT", 2, 0, 100, "-0.0009", true, "0.000", "Значение было округлено с -0.0009 до -0.00"},
      {"STORED_DOT", 1, -199.9, 999.9, "-0", true, "0.000", nullptr},
      {"STORED_DOT", 0, 0, 0, "-0.0004", true, "0.000", nullptr},
      // The largest numbers the write can carry (a mantissa below 2^28), and the first it cannot.
      {"STORED_DOT", 1, 0, 0, "26843545.5", true, "26843545.500", nullptr},
      {"STORED_DOT", 1, 0, 0, "-26843545.6", false, kNoData, nullptr},
      {"STORED_DOT", 0, 0, 0, "268435.455", true, "268435.455", nullptr},
      {"STORED_DOT", 0, 0, 0, "268435.456", false, kNoData, nullptr},
      {"STORED_DOT", 0, 0, 0, "1e30", false, kNoData, nullptr},
      {"STORED_DOT", 2, 0, 100, "abc", false, kNoData, nullptr},
      // A decimal comma or letters after the number: refused, never taken as the number before them.
      {"STORED_DOT", 2, 0, 100, "12,5", false, kNoData, nullptr},
      {"STORED_DOT", 1, 0, 100, "40abc", false, kNoData, nullptr},
      {"STORED_DOT", 1, 0, 100, "12.5 ", true, "12.500", nullptr},
      // With an exponent the digits are cut where the written-out number has them, not in the typed text.
      {"STORED_DOT", 1, 0, 1000, "1.25e2", true, "125.000", nullptr},
      {"STORED_DOT", 2, 0, 100, "1.2345e1", true, "12.340", "Значение было округлено с 1.2345e1 до 12.34"},
      {"STORED_DOT", 0, 0, 1000, "123.45", true, "123.000", "Значение было округлено с 123.45 до 123"},
      {"STORED_DOT", 0, 0, 1000, "5.5", true, "5.500", nullptr},
      // Blanks or a tab after the number change nothing of the cut.
      {"STORED_DOT", 0, 0, 1000, "123.45 ", true, "123.000", "Значение было округлено с 123.45  до 123"},
      {"STORED_DOT", 0, 0, 1000, "123.45\t ", true, "123.000", "Значение было округлено с 123.45\t  до 123"},
      {"STORED_DOT", 0, 0, 1000, "5.5  ", true, "5.500", nullptr},
      {"STORED_DOT", 0, 0, 0, "123.45", true, "123.450", nullptr},
      {"stored_dot", 1, 0, 0, "7", true, "7.000", nullptr},
      {"DEC_dot", 0, 0, 0, "12abc", false, kNoData, nullptr},
      {"DEC_dot", 0, 0, 0, "1.5", false, kNoData, nullptr},
      // Whole numbers with an exponent: the write reads the digits before it, 3 and 2.
      {"DEC_dot", 0, 0, 600, "3e2", false, kNoData, nullptr},
      {"DEC_dot", 0, 0, 0, "2.5e1", false, kNoData, nullptr},
      {"DEC_dot", 0, 0, 0, "7", true, "7", nullptr},
      {"DEC_dot", 0, 0, 0, "-3", true, "-3", nullptr},
      {"DEC_dot", 0, 0, 10, "10.0000001", true, "10.0000001", nullptr},
      {"DEC_dot", 0, 0, 10, "11", false, kNoData, nullptr},
      {"DEC_dot", 0, 0, 0, "70000", false, kNoData, nullptr},
      {"DEC_dot", 0, 0, 0, "", false, kNoData, nullptr},
      {"CLK_frm", 0, 0, 3600, "1:00:00", true, "1:00:00", nullptr},
      {"CLK_frm", 0, 0, 3600, "1:00:01", false, kNoData, nullptr},
      {"CLK_frm", 0, 0, 3600, "59", true, "59", nullptr},
      {"CLK_frm", 0, 0, 0, "1:x", false, kNoData, nullptr},
      {kParity, 0, 0, 0, "anything", true, "anything", nullptr},
      {"ASCI", 0, 0, 0, "text", true, "text", nullptr},
      // Texts as Windows-1251 holds them, and one with a sign it lacks.
      {"ASCI", 0, 0, 0, "Ёлка «№1» €", true, "Ёлка «№1» €", nullptr},
      {"ASCI", 0, 0, 0, "", true, "", nullptr},
      {"string", 0, 0, 0, "Тест ✓", false, kNoData, nullptr},
      {"ASCI", 0, 0, 0, "日本", false, kNoData, nullptr},
      // A network name the write can carry as typed, and one it could only send as another name.
      {"name", 0, 0, 0, "AB.1", true, "AB.1", nullptr},
      {"name", 0, 0, 0, "ABCDE", false, kNoData, nullptr},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " / " + c.text);
    // The vector belongs to the fixture and would otherwise still hold the warnings of earlier
    // rows.
    warnings.clear();
    Parameter p("x");
    Configure(p, c.type, c.decimals, c.lower, c.upper);
    EXPECT_EQ(p.SetFromText(c.text), c.accepted);
    EXPECT_EQ(p.Value(), c.stored);
    // The change flag follows acceptance exactly, so a refused text does not mark the parameter as
    // edited.
    EXPECT_EQ(p.ChangedByUser(), c.accepted);
    if (c.warning) {
      // Comparing the whole vector also proves that the warning came exactly once.
      EXPECT_EQ(warnings, std::vector<std::string>{std::string("Предупреждение|") + c.warning});
    } else {
      EXPECT_TRUE(warnings.empty());
    }
  }
}

// A time the editor accepted is sent as the same number of seconds.
TEST_F(ParameterTest, TimeIsSentAsTheValueThatWasChecked) {
  Parameter p("t");
  // The upper bound counts seconds, whatever form the time is typed in.
  Configure(p, "CLK_frm", 0, 0, 100);
  // Minutes and seconds without leading zeros: 1 * 60 + 5 = 65, the single byte expected below.
  ASSERT_TRUE(p.SetFromText("1:5"));
  Bytes data;
  ASSERT_EQ(p.ConvertToData(data), 1);
  EXPECT_EQ(data, Bytes{65});
  EXPECT_FALSE(p.SetFromText("1:41")) << "101 s is above the range";
}

// The archive layout, byte for byte: converter part (name, item number), description shown, has-index,
// linear index, address offset, two editable flags, status, three change flags, access, owner,
// privacy, scheme-link flag.
const Bytes kGolden = {
    0x04, 'P', 'r', 't', 'Y',  // name
    0x01, '1',                 // value as item number
    0x03, 0xD7, 0xE5, 0xF2,    // the caption shown ("Чет" in Windows-1251)
    0x01,                      // has index
    0x2C, 0x01, 0x00, 0x00,    // linear index 300
    0xFF, 0xFF, 0xFF, 0xFF,    // address offset -1
    0x01, 0x00,                // editable (table), editable (tree)
    0x02, 'E', '1',            // status
    0x01, 0x00, 0x01,          // changed by user, access changed, owner changed
    0x00, 0x01,                // access, owner
    0x07, 0x00, 0x00, 0x00,    // privacy
    0x01,                      // scheme link
};

// Fills a parameter so that Store yields kGolden. Neighbouring flags get different values where
// possible, so that two swapped fields change the bytes: the editable flags are 1 and 0, the
// change flags 1, 0, 1, and access and owner 0 and 1.
void FillGoldenParameter(Parameter& p) {
  p.SetType(kParity);
  p.SetDescription("table text");
  // The archive takes the text that is shown, so the caption hides "table text" and its three
  // letters appear in the bytes.
  p.SetCaption("Чет");
  // Stored as the text "1", the item number within kParity, and not as the word itself.
  p.SetValue("Четность");
  p.m_bHasIndex = true;
  // 300 is 0x012C, which gives the bytes 2C 01 00 00 with the low byte first.
  p.m_nLinearIndex = 300;
  // A negative offset shows that the field is a signed 32-bit number; -1 is written as four FF
  // bytes.
  p.m_nAddressOffset = -1;
  p.m_bEditableTree = false;
  p.SetStatus("E1");
  p.SetChangedByUser(true);
  p.SetOwnerChanged(true);
  p.SetAccess(0);
  p.SetOwner(1);
  p.m_nPrivacy = 7;
  p.m_bSchemeLink = true;
}

TEST_F(ParameterTest, ArchiveLayoutIsByteExact) {
  Parameter p("PrtY");
  FillGoldenParameter(p);
  platform::ArchiveWriter out;
  p.Store(out);
  // The whole buffer is compared, so an added, dropped or reordered field fails here. Archives
  // written before such a change could no longer be read.
  EXPECT_EQ(out.bytes(), kGolden);
}

// Load has to read the description and both editable flags to reach the fields behind them, but it
// does not apply them.
TEST_F(ParameterTest, LoadingSetsStateButKeepsDescriptionAndEditableFlags) {
  Parameter p("other");
  // The type is not part of the archive. It has to be set before loading, or the stored item
  // number 1 could not be turned back into "Четность".
  p.SetType(kParity);
  p.SetDescription("mine");
  // Both flags are the opposite of the archived 1 and 0, so a Load that applied them would be
  // noticed.
  p.m_bEditableTable = false;
  p.m_bEditableTree = true;
  platform::ArchiveReader in(kGolden);
  p.Load(in);
  // Proves that the fields read but not applied were consumed too, and that nothing is left for a
  // following object to stumble over.
  EXPECT_TRUE(in.AtEnd());
  EXPECT_EQ(p.Name(), "PrtY");
  EXPECT_EQ(p.Value(), "Четность");
  EXPECT_EQ(p.GetDescription(), "mine");
  EXPECT_FALSE(p.m_bEditableTable);
  EXPECT_TRUE(p.m_bEditableTree);
  EXPECT_TRUE(p.m_bHasIndex);
  EXPECT_EQ(p.m_nLinearIndex, 300);
  EXPECT_EQ(p.m_nAddressOffset, -1);
  EXPECT_EQ(p.Status(), "E1");
  EXPECT_TRUE(p.ChangedByUser());
  EXPECT_FALSE(p.AccessChanged());
  EXPECT_TRUE(p.OwnerChanged());
  EXPECT_EQ(p.Access(), 0);
  EXPECT_EQ(p.Owner(), 1);
  EXPECT_EQ(p.m_nPrivacy, 7);
  EXPECT_TRUE(p.m_bSchemeLink);

  // And back: the same bytes, apart from the description, which now is the object's own.
  Parameter golden("PrtY");
  FillGoldenParameter(golden);
  // With the caption empty, Store falls back to the description, which has to match the one that p
  // kept.
  golden.SetCaption("");
  golden.SetDescription("mine");
  golden.m_bEditableTable = false;
  golden.m_bEditableTree = true;
  platform::ArchiveWriter a, b;
  p.Store(a);
  golden.Store(b);
  EXPECT_EQ(a.bytes(), b.bytes());
}

TEST_F(ParameterTest, SchemeLinkReadsAnyNonZeroAsSet) {
  Bytes bytes = kGolden;
  // The scheme-link flag is the last byte of the layout, so back() reaches it without an offset.
  bytes.back() = 0x05;
  Parameter p;
  p.SetType(kParity);
  platform::ArchiveReader in(bytes);
  p.Load(in);
  EXPECT_TRUE(p.m_bSchemeLink);
}

TEST_F(ParameterTest, ATruncatedArchiveLeavesTheParameterAsItWas) {
  // The cuts fall inside the name, right after the address offset (20 bytes are present, the
  // editable flags are missing) and before the last byte. The last one is the hardest: everything
  // but the scheme-link flag can be read, and still nothing may be changed. Load therefore has to
  // collect all fields before it assigns the first.
  for (std::size_t cut : {std::size_t{3}, std::size_t{20}, kGolden.size() - 1}) {
    SCOPED_TRACE(cut);
    Parameter p("keep");
    p.SetType(kParity);
    p.SetValue("Отсутствует");
    p.m_nLinearIndex = 5;
    const Bytes truncated(kGolden.begin(), kGolden.begin() + static_cast<long>(cut));
    platform::ArchiveReader in(truncated);
    EXPECT_THROW(p.Load(in), platform::ArchiveError);
    EXPECT_EQ(p.Name(), "keep");
    EXPECT_EQ(p.Value(), "Отсутствует");
    EXPECT_EQ(p.m_nLinearIndex, 5);
    EXPECT_EQ(p.Status(), "");
  }
}

// --- rows, colours, tree insertion ---

struct RowCase {
  // The attribute texts are shown on rows whose linear index is a multiple of this period; zero
  // leaves both columns blank.
  int period;
  int linearIndex;
  const char* value;
  std::uint8_t access, owner;
  const char* status;
  bool changed;
  const char* accessText;
  const char* ownerText;
  Colour colour;
};

TEST_F(ParameterTest, RowTextsAndColours) {
  // With period 8, index 8 shows its access and owner texts, while index 3 refers to the row
  // above. A parameter without a value shows the no-data text in both columns instead. For the
  // colour, a status that gives the device's value is blue and an error such as "timeout" is red
  // even when the user changed the value. The status about an uninitialised parameter is no error:
  // there the change flag decides between green and black, as it does with an empty status.
  const RowCase cases[] = {
      {0, 3, "1", 1, 1, "", false, "", "", kColourBlack},
      {8, 3, "1", 1, 1, "", false, "см. выше", "см. выше", kColourBlack},
      {8, 8, "1", 1, 1, "", false, "Редактируемый", "Завод", kColourBlack},
      {8, 8, "1", 0, 0, "", true, "Не редактируемый", "Пользователь", kColourGreen},
      {1, 0, kNoData, 1, 0, "", false, kNoData, kNoData, kColourBlack},
      {0, 0, "1", 1, 0, "Знач-е в приборе: 5", false, "", "", kColourBlue},
      {0, 0, "1", 1, 0, "timeout", true, "", "", kColourRed},
      {0, 0, "1", 1, 0, "Значение не записанно, так как параметер не инициализирован", true, "", "", kColourGreen},
      {0, 0, "1", 1, 0, "Значение не записанно, так как параметер не инициализирован", false, "", "", kColourBlack},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " / " + c.status + " / " + std::to_string(c.period));
    Parameter p("r.St");
    p.m_nAttrPeriod = c.period;
    p.m_nLinearIndex = c.linearIndex;
    p.m_bHasIndex = true;
    p.SetValue(c.value);
    p.SetAccess(c.access);
    p.SetOwner(c.owner);
    p.SetStatus(c.status);
    p.SetChangedByUser(c.changed);
    RecordingTreeSink sink;
    // The item is inserted bare, so that the columns and the colour checked below come from
    // GetRowTexts alone.
    TreeItem item = sink.InsertItemFast(TreeObject(&p), "", 0, 0, false, false, nullptr, InsertAt::Last);
    p.GetRowTexts(sink, item, true);
    const RecordedItem* r = sink.Find(item);
    ASSERT_NE(r, nullptr);
    // The last argument of GetRowTexts asks for the linear index, which is appended to the name
    // after a colon.
    EXPECT_EQ(r->columns.at(1), "r.St:" + std::to_string(c.linearIndex));
    EXPECT_EQ(r->columns.at(2), c.value);
    EXPECT_EQ(r->columns.at(3), c.accessText);
    EXPECT_EQ(r->columns.at(4), c.ownerText);
    EXPECT_EQ(r->columns.at(5), c.status);
    EXPECT_EQ(r->colour, c.colour);
  }
}

TEST_F(ParameterTest, AddToTreeChoosesEditorsAndPosition) {
  RecordingTreeSink sink;
  Parameter first("x1"), list("x2"), readOnly("x3"), npc("nPC");
  first.SetType("DEC_dot");
  list.SetType(kParity);
  readOnly.SetType(kParity);
  readOnly.m_bEditableTree = false;
  npc.SetType("неизвестен");
  npc.m_bHasIndex = true;
  npc.m_nLinearIndex = 4;
  TreeItem a = first.AddToTree(sink, nullptr, kImageEditable, kImageEditable, false);
  TreeItem b = list.AddToTree(sink, nullptr, kImageEditableList, kImageEditableList, false);
  TreeItem c = readOnly.AddToTree(sink, nullptr, kImageReadOnly, kImageReadOnly, false);
  TreeItem d = npc.AddToTree(sink, nullptr, kImageEditable, kImageEditable, false);
  // The item inserted last, d, stands first among the children; the other three keep their order
  // of insertion.
  EXPECT_EQ(sink.Children(nullptr), (std::vector<TreeItem>{d, a, b, c}));
  // A plain type is edited as text and an enumeration through a list. A parameter that is not
  // editable in the tree gets neither.
  EXPECT_TRUE(sink.Find(a)->editText);
  EXPECT_FALSE(sink.Find(a)->editList);
  EXPECT_TRUE(sink.Find(b)->editList);
  EXPECT_FALSE(sink.Find(c)->editText || sink.Find(c)->editList);
  EXPECT_TRUE(sink.Find(d)->editText) << "the unknown type is no list";
  EXPECT_EQ(sink.Find(b)->image, kImageEditableList);
  EXPECT_EQ(sink.Find(a)->columns.at(0), "<неизвестный параметр>");
  EXPECT_EQ(sink.Find(d)->columns.at(1), "nPC") << "no index without the show flag";
  EXPECT_EQ(std::get<Parameter*>(sink.Find(a)->object), &first);
  // The parameter remembers its item per control, so the control has to be named when asking for
  // it.
  EXPECT_EQ(first.ItemIn(&sink), a);
}

TEST_F(ParameterTest, AddToTreeShowsAPolledParameterWithItsCheckBox) {
  RecordingTreeSink sink;
  Parameter p("rEAd");
  p.SetDescription("Input");
  p.m_nAddressOffset = 3;
  p.m_nPollPeriod = 500;
  // Starting fails with 1 as long as no timer has been created, so the order of these two calls
  // matters.
  p.CreatePollTimer();
  ASSERT_EQ(p.StartPollTimer(), 0);
  TreeItem item = p.AddToTree(sink, nullptr, kImageEditable, kImageEditable, true);
  const RecordedItem* r = sink.Find(item);
  ASSERT_NE(r, nullptr);
  // While polling is active, the first column joins description, name and address offset, and the
  // second shows the poll period instead of the name.
  EXPECT_EQ(r->columns.at(0), "Input, rEAd:3");
  EXPECT_EQ(r->columns.at(1), "500");
  // The polled image replaces the editable one passed to AddToTree.
  EXPECT_EQ(r->image, kImagePolled);
  EXPECT_EQ(r->selectedImage, kImagePolled);
  EXPECT_TRUE(r->editText);
  EXPECT_EQ(r->stateImage, kStateImageOn);

  p.StopPollTimer();
  // The mode flags are shared by the whole application; TearDown resets them for the next test.
  theAppState().m_dwModeFlags = kModeNoDevice;
  TreeItem quiet = p.AddToTree(sink, nullptr, kImageEditable, kImageEditable, false);
  EXPECT_EQ(sink.Find(quiet)->columns.at(0), "Input");
  EXPECT_EQ(sink.Find(quiet)->stateImage, 0) << "no check box without a device";
}

TEST_F(ParameterTest, AFailedInsertionRemembersNothing) {
  RecordingTreeSink sink;
  Parameter p("x");
  // The sink answers the next insertion with a null item. Remembering that item would make
  // HasTreeItem report something that no control holds.
  sink.RefuseNextInsert();
  EXPECT_EQ(p.AddToTree(sink, nullptr, 0, 0, false), nullptr);
  EXPECT_FALSE(p.HasTreeItem());
}

// One parameter shown in two controls keeps an item in each; a control that is cleared or destroyed
// forgets its own, and a parameter destroyed first leaves no trace in the controls.
TEST_F(ParameterTest, TreeItemsAreKeptPerControl) {
  Parameter p("x");
  RecordingTreeSink view;
  TreeItem inView = p.AddToTree(view, nullptr, 0, 0, false);
  {
    RecordingTreeSink dialog;
    TreeItem inDialog = p.AddToTree(dialog, nullptr, 0, 0, false);
    EXPECT_EQ(p.ItemIn(&view), inView);
    EXPECT_EQ(p.ItemIn(&dialog), inDialog);
    // Clearing a control has to reach the parameters it shows, otherwise ItemIn would go on
    // returning an item that is gone.
    dialog.Clear();
    EXPECT_EQ(p.ItemIn(&dialog), nullptr);
    EXPECT_EQ(p.ItemIn(&view), inView);
    // Inserted again so that the dialog still holds an item when it is destroyed at the end of the
    // block.
    p.AddToTree(dialog, nullptr, 0, 0, false);
  }
  EXPECT_EQ(p.ItemIn(&view), inView);
  EXPECT_TRUE(p.HasTreeItem());
  view.Clear();
  EXPECT_FALSE(p.HasTreeItem());

  // Declared outside the block, so that the control lives longer than the parameter it shows.
  RecordingTreeSink outliving;
  {
    Parameter shortLived("y");
    shortLived.AddToTree(outliving, nullptr, 0, 0, false);
  }
  outliving.Clear();  // must not touch the destroyed parameter (checked under the address sanitizer)
}

// --- HTML row ---

TEST(ParameterHtml, RowOfAnEnumerationWithEverythingEscaped) {
  ParameterInfo info;
  // Quotation mark and angle bracket would break the table cell unless they are escaped.
  info.name = "A\"<1";
  // The number after the № sign is replaced by dots in the row, so the text stands for every
  // channel.
  info.description = "Канал №1 <вход> & 'тип'";
  // An underscore in a choice is printed as a blank, and a choice ending in <hide> is left out of
  // the list.
  info.type = "Off:On_<x>:Spare<hide>:A&B";
  info.groupPeriod = 8;
  info.firstIndex = 0;
  info.indexStep = 1;
  info.lastIndex = 7;
  info.decimals = 0;
  std::ostringstream out;
  // The index column gives the first index, the next one and the last: 0, 0 + 1 and 7 become "0, 1
  // .. 7".
  Parameter::WriteHtmlRow(out, 12, info);
  const std::string expected =
      "<tr>\n\t<td>12\t</td>\n"
      "\t<td>A&quot;&lt;1\t</td>\n"
      "\t<td>2B18\t</td>\n"
      "\t<td>Канал №... &lt;вход&gt; &amp; &#39;тип&#39;\t</td>\n"
      "\t<td>\n\t<ol start=0>\n\t\t<li> Off\n\t\t<li> On &lt;x&gt;\n\t\t<li> A&amp;B\n\t</ol>\t</td>\n"
      "\t<td>0, 1 .. 7\t</td>\n"
      "\t<td>нет ограничений\t</td>\n"
      "\t<td>дерево атр-ов обрезано (кратность индекcов 8)\t</td>\n</tr>\n";
  EXPECT_EQ(out.str(), expected);
}

TEST(ParameterHtml, RowOfANumber) {
  ParameterInfo info;
  info.name = "Set.P";
  info.description = "d";
  info.type = "STORED_DOT";
  info.groupPeriod = 1;
  info.firstIndex = 4;
  // One step from 4 already reaches the last index, 10, so the row lists "4, 10" without dots.
  info.indexStep = 6;
  info.lastIndex = 10;
  info.decimals = 2;
  info.lower = -1.5;
  info.upper = 100;
  std::ostringstream out;
  Parameter::WriteHtmlRow(out, 1, info);
  const std::string expected =
      "<tr>\n\t<td>1\t</td>\n"
      "\t<td>Set.P\t</td>\n"
      "\t<td>33EC\t</td>\n"
      "\t<td>d\t</td>\n"
      "\t<td>Знаковое число с односторонней десятичной точкой2\n\t</td>\n"
      "\t<td>4, 10\t</td>\n"
      "\t<td>от -1.5 до 100\t</td>\n"
      "\t<td>обычн. атрибуты\t</td>\n</tr>\n";
  EXPECT_EQ(out.str(), expected);

  // First and last index both zero mean a parameter without an index.
  info.firstIndex = info.lastIndex = 0;
  info.groupPeriod = 0;
  info.decimals = 0;
  // Equal bounds are printed as no limits, the same rule that SetFromText follows.
  info.upper = info.lower;
  std::ostringstream single;
  Parameter::WriteHtmlRow(single, 2, info);
  EXPECT_NE(single.str().find("\t<td>Число с плавающей точкой\t</td>\n\t<td>нет индекса\t</td>\n\t<td>нет ограничений\t</td>\n"
                              "\t<td>нет атрибутов\t</td>"),
            std::string::npos)
      << single.str();
}

// Type names are matched without regard to case. For the decimal type, the number of decimals
// chooses between the floating-point and the fixed-point text, and a list of choices is returned
// unchanged.
TEST(ParameterTypes, Descriptions) {
  EXPECT_EQ(Parameter::GetTypeDescription("STORED_DOT", 0), "Число с плавающей точкой");
  EXPECT_EQ(Parameter::GetTypeDescription("stored_dot", 1), "Знаковое число с односторонней десятичной точкой");
  EXPECT_EQ(Parameter::GetTypeDescription("DEC_dot", 0), "Знаковое целое число");
  EXPECT_EQ(Parameter::GetTypeDescription("CLK_frm", 0), "Составной тип данных с информацией о времени");
  EXPECT_EQ(Parameter::GetTypeDescription("ASCI", 0), "Строковый тип");
  EXPECT_EQ(Parameter::GetTypeDescription("name", 0), "Нетипизированный набор битов");
  EXPECT_EQ(Parameter::GetTypeDescription(kParity, 0), kParity);
}

// --- polling and lifetime ---

class FakePollClient : public PollClient {
public:
  // Keeps the pointers in the order of the calls, so a test can tell which parameter was read and
  // how often.
  void ReadParameter(Parameter& p) override { reads.push_back(&p); }
  int SendToActiveView(Parameter&) override { return answer; }
  std::vector<Parameter*> reads;
  int answer = 0;
};

// Walks through the timer's states. Start and stop return 0 when they changed something and 1 when
// they could not: no timer exists, or polling is already active.
TEST(ParameterPolling, StartStopAndPoll) {
  Parameter p("rEAd");
  FakePollClient client;
  EXPECT_EQ(p.StartPollTimer(), 1) << "no timer";
  EXPECT_EQ(p.StopPollTimer(), 1);
  p.CreatePollTimer();
  // A timer that exists but is not started does not poll: the result is 1 and the client is not
  // called.
  EXPECT_EQ(p.Poll(client), 1);
  EXPECT_TRUE(client.reads.empty());
  EXPECT_EQ(p.StartPollTimer(), 0);
  EXPECT_TRUE(p.PollActive());
  EXPECT_TRUE(p.PollTimer()->running());
  EXPECT_EQ(p.StartPollTimer(), 1) << "already active";
  // An answer other than 0 and 1 shows that Poll hands on the result of SendToActiveView and not a
  // code of its own.
  client.answer = 4;
  EXPECT_EQ(p.Poll(client), 4);
  EXPECT_EQ(client.reads, std::vector<Parameter*>{&p});
  EXPECT_EQ(p.StopPollTimer(), 0);
  EXPECT_FALSE(p.PollActive());
  EXPECT_FALSE(p.PollTimer()->running());
}

TEST(ParameterLifetime, DestructionClearsTheSlotThatPointsToIt) {
  // The destructor writes through m_ppSlot, so both slots are declared outside the block and
  // outlive the parameters.
  Parameter* slot = nullptr;
  Parameter* other = nullptr;
  {
    Parameter p("x");
    slot = &p;
    p.m_ppSlot = &slot;
    Parameter q("y");
    q.m_ppSlot = &other;
  }
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(other, nullptr);
}

TEST(ParameterReset, ResetStateKeepsTheDescription) {
  // Every field checked below, except the description, first gets a value that differs from its
  // default, so that a field ResetState forgot would show.
  Parameter p("x");
  p.SetDescription("d");
  p.m_bHasIndex = true;
  p.m_nLinearIndex = 9;
  p.m_bEditableTable = false;
  p.m_nAttrPeriod = 4;
  p.SetValue("5");
  p.SetStatus("err");
  p.SetChangedByUser(true);
  p.SetAccessChanged(true);
  p.SetAccess(0);
  p.SetOwner(1);
  p.ResetState();
  EXPECT_FALSE(p.m_bHasIndex);
  EXPECT_EQ(p.m_nLinearIndex, 0);
  EXPECT_TRUE(p.IsEditable());
  EXPECT_EQ(p.m_nAttrPeriod, 0);
  EXPECT_EQ(p.Value(), kNoData);
  EXPECT_EQ(p.Status(), "");
  EXPECT_FALSE(p.AnyChangeFlag());
  EXPECT_EQ(p.Access(), 1);
  EXPECT_EQ(p.Owner(), 0);
  EXPECT_EQ(p.GetDescription(), "d");
}

}  // namespace
}  // namespace model
