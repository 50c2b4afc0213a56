// How the scheme blocks draw themselves, checked call by call on a recording canvas.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/app_state.h"
#include "model/parameter.h"
#include "model/scheme_blocks.h"
#include "model/support/recording_canvas.h"
#include "model/support/scheme_test_branch.h"
#include "platform/bridge.h"

namespace model {
namespace {

using testing::RecordingCanvas;
using testing::SchemeTestBranch;
using Op = RecordingCanvas::Op;
using Lines = std::vector<std::string>;

// Compared with == against the flags of a recorded caption call, so one more or one fewer drawing
// flag in the caption code fails the caption test.
constexpr unsigned kCaptionFlags = kTextCentre | kTextMiddle | kTextWordWrap | kTextNoClip;
// Pens compare by width, style and colour. Selection stands out by width as well as colour: 10
// units against 2 for the two state pens below.
const SchemePen kSelectedPen{10, PenStyle::Solid, testing::kTestHighlight};
const SchemePen kMismatchPen{2, PenStyle::Solid, {255, 0, 0}};
const SchemePen kChangedPen{2, PenStyle::Solid, {0, 200, 0}};

class SchemeDrawingTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The application state is global, so it is reset on both sides of a test. Otherwise
    // m_bMenuShowLinearIndex set by one test would add index text to the captions of the next.
    theAppState().Reset();
    // The fixture keeps its own reference to the prompt it installs, so a test can read asked()
    // afterwards and prove that no question was put to the user.
    prompt = std::make_shared<platform::ScriptedPrompt>();
    platform::SetPrompt(prompt);
  }
  void TearDown() override {
    platform::SetPrompt(nullptr);
    theAppState().Reset();
  }

  // A branch with one value, so that it has data.
  static std::unique_ptr<SchemeTestBranch> Branch(const std::string& name, int number = 1, std::string label = {}) {
    // The returned pointer is the owner and blocks are handed only branch.get(), so the branch has
    // to live as long as a block draws from it. The value added here is Parameters()[0], which
    // tests use to set a status, a change mark or an index.
    auto branch = std::make_unique<SchemeTestBranch>(name, number, std::move(label));
    branch->AddValue("Val", "1");
    return branch;
  }
  // Sets the top left corner and the size. Y grows upwards, so the bottom edge is y minus height:
  // 170,-160 with 44 by 44 covers 170,-160 to 214,-204.
  static void Place(SchemeBlock& block, int x, int y, int width, int height) {
    block.SetPosition(x, y);
    block.SetSize(width, height);
  }

  std::shared_ptr<platform::ScriptedPrompt> prompt;
  // Declared in the fixture, so it outlives the branches that are local to a test body or a loop
  // pass.
  SchemeBlockSet set;
  RecordingCanvas canvas;
};

// --- frame, body and no-data image -----------------------------------------------------------------

TEST_F(SchemeDrawingTest, TheFramePenFollowsSelectionThenMismatchThenChange) {
  struct Row {
    const char* what;
    bool mismatch;
    bool changed;
    int flags;
    SchemePen pen;
  };
  const Row rows[] = {
      {"plain: the canvas's pen", false, false, 0, RecordingCanvas::StartPen()},
      {"changed", false, true, 0, kChangedPen},
      {"mismatch", true, false, 0, kMismatchPen},
      {"mismatch wins over change", true, true, 0, kMismatchPen},
      {"selected wins over both", true, true, kDrawSelected, kSelectedPen},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    RecordingCanvas c;
    auto branch = Branch("Вход №1");
    Parameter& value = *branch->Parameters()[0];
    // A status text on a single parameter is enough to turn the whole block's frame to the
    // mismatch pen.
    if (row.mismatch) value.SetStatus("Прибор не отвечает");
    if (row.changed) value.SetChangedByUser(true);
    InputBlock& input = set.Inputs()[0];
    input.SetElement(branch.get());
    Place(input, 170, -160, 44, 44);

    // Only the frame is drawn here; selection reaches the block through the flags and is not
    // stored in it.
    input.Draw(c, row.flags);
    const std::vector<RecordingCanvas::Call> rects = c.Of(Op::Rectangle);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].rect, (ElementRect{170, -160, 214, -204}));
    EXPECT_EQ(rects[0].pen, row.pen);
    // Blocks share one canvas, so a pen left behind would colour whatever is drawn next.
    EXPECT_EQ(c.Pen(), RecordingCanvas::StartPen()) << "the pen is put back";
    // The set outlives this pass's branch, so the block is unbound before the branch is destroyed
    // at the closing brace.
    input.SetElement(nullptr);
  }
}

TEST_F(SchemeDrawingTest, ASelectedBlockDrawsItsConnectionPointFirst) {
  auto branch = Branch("Коммутатор №1");
  SwitchBlock& block = set.Switches()[0];
  block.SetElement(branch.get());
  Place(block, 1500, -180, 240, 240);
  block.Draw(canvas, kDrawSelected);
  // The circle is centred on the block's position, its top left corner, and comes before the
  // rectangle. The rectangle ends at 1500 + 240 = 1740 and -180 - 240 = -420.
  EXPECT_EQ(canvas.Lines(), (Lines{"circle 1500,-180 r18", "rect 1500,-180,1740,-420"}));
  EXPECT_EQ(canvas.calls[0].pen, kSelectedPen);

  // Parts of a channel and the set point carry no connection point of their own.
  RecordingCanvas c;
  // The selected flag is passed on purpose: without it an empty recording would prove nothing
  // about these parts.
  set.Channels()[0].Recorder().DrawConnectionPoint(c, kDrawSelected);
  set.Converters()[0].SetPoint().DrawConnectionPoint(c, kDrawSelected);
  EXPECT_TRUE(c.calls.empty());
}

TEST_F(SchemeDrawingTest, AnElementWithoutDataShowsWhichDataIsMissing) {
  struct Row {
    const char* what;
    bool noData;
    bool missingLinked;
    Lines lines;
  };
  // Image 309 replaces 308 when linked data is missing too, but the flag counts only if the
  // element itself lacks data. The image sits at a fixed offset from the top left corner: 200 + 6
  // = 206 and -300 + 4 = -296.
  const Row rows[] = {
      {"all values read", false, false, {"rect 200,-300,300,-360"}},
      {"no data", true, false, {"rect 200,-300,300,-360", "image 308 at 206,-296"}},
      {"no linked data", true, true, {"rect 200,-300,300,-360", "image 309 at 206,-296"}},
      {"linked data alone do not count", false, true, {"rect 200,-300,300,-360"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    RecordingCanvas c;
    auto branch = Branch("Выходной элемент №1");
    // One value reading "Нет данных" marks the element as without data, even though the value
    // added by Branch() is present.
    if (row.noData) branch->AddValue("OE.tP", "Нет данных");
    branch->missingLinkedData = row.missingLinked;
    OutputElementBlock& block = set.OutputElements()[0];
    block.SetElement(branch.get());
    Place(block, 200, -300, 100, 60);
    block.Draw(c, 0);
    EXPECT_EQ(c.Lines(), row.lines);
    block.SetElement(nullptr);
  }
}

// --- captions --------------------------------------------------------------------------------------

TEST_F(SchemeDrawingTest, CaptionsAreCentredInTheInsetRectangleWithTheIndexWhenShown) {
  auto indexed = Branch("Вход №3", 3);
  indexed->Parameters()[0]->m_bHasIndex = true;
  indexed->Parameters()[0]->m_nLinearIndex = 2;
  auto unindexed = Branch("Вход №4", 4);
  auto zone = Branch("Зона исполнительного механизма №2", 2);
  auto point = Branch("Уставка ПВС №1", 1, "Уставка 1");

  struct Row {
    const char* what;
    SchemeBlock* block;
    SchemeTestBranch* element;
    bool showIndex;
    std::string text;
    ElementRect rect;
  };
  SchemeBlock& setPoint = set.Converters()[0].SetPoint();
  // The block is 170,-160 to 214,-204. The usual inset is 1 at the left, right and bottom and 6 at
  // the top, giving 171,-166,213,-203. A set point takes 30 at the top, hence -190. An input's
  // rectangle is moved 100 to the left with no side inset: 170 - 100 = 70 and 214 - 100 = 114. The
  // zone's long name is shortened, and the set point shows its label instead of its name.
  const Row rows[] = {
      // An input's caption stands left of the block.
      {"input", &set.Inputs()[0], indexed.get(), false, "Вход №3", {70, -166, 114, -203}},
      {"input with its index", &set.Inputs()[0], indexed.get(), true, "Вход №3 (индекс 2)", {70, -166, 114, -203}},
      {"no index known", &set.Inputs()[1], unindexed.get(), true, "Вход №4 (нет индекса)", {70, -166, 114, -203}},
      {"zone", &set.Zones()[1], zone.get(), false, "Зона   ИМ  №2", {171, -166, 213, -203}},
      {"set point: its label", &setPoint, point.get(), false, "Уставка 1", {171, -190, 213, -203}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The caption reads this switch from the global state at drawing time, so it has to be set
    // before DrawCaption.
    theAppState().m_bMenuShowLinearIndex = row.showIndex;
    RecordingCanvas c;
    row.block->SetElement(row.element);
    Place(*row.block, 170, -160, 44, 44);
    row.block->DrawCaption(c, 0);
    ASSERT_EQ(c.calls.size(), 1u);
    EXPECT_EQ(c.calls[0].text, row.text);
    EXPECT_EQ(c.calls[0].rect, row.rect);
    EXPECT_EQ(c.calls[0].flags, kCaptionFlags);
    row.block->SetElement(nullptr);
  }
  EXPECT_TRUE(prompt->asked().empty()) << "drawing never asks";
}

TEST_F(SchemeDrawingTest, DrawingNeverAsksAboutDisagreeingIndices) {
  // A switch's branch holds the regulator inputs at the object's index and its output at its own.
  auto branch = Branch("Коммутатор №2", 2);
  Parameter& first = *branch->Parameters()[0];
  first.m_bHasIndex = true;
  first.m_nLinearIndex = 120;
  Parameter& other = branch->AddValue("Out.d", "Подключено");
  other.m_bHasIndex = true;
  other.m_nLinearIndex = 1;
  // Has to come after both indices are set and before the caption is drawn, because the caption is
  // expected to show the index settled here.
  branch->GetLinearIndex();  // the element settles on 120
  theAppState().m_bMenuShowLinearIndex = true;
  SwitchBlock& block = set.Switches()[1];
  block.SetElement(branch.get());
  block.DrawCaption(canvas, 0);
  ASSERT_EQ(canvas.calls.size(), 1u);
  EXPECT_EQ(canvas.calls[0].text, "Коммутатор №2 (индекс 120)");
  // The prompt has been recording since SetUp, so this covers the GetLinearIndex call above as
  // well as the drawing.
  EXPECT_TRUE(prompt->asked().empty());
}

// --- drawing elsewhere, visibility ---------------------------------------------------------------

TEST_F(SchemeDrawingTest, DrawAtAndDrawOffsetDrawElsewhereAndLeaveTheBlockInPlace) {
  auto branch = Branch("Ключ №1");
  KeyBlock& key = set.Keys()[0];
  key.SetElement(branch.get());
  Place(key, 2410, -250, 110, 140);
  // DrawAt takes an absolute position, DrawOffset a shift from the block's own: 2410 + 10 = 2420
  // and -250 - 20 = -270. The size stays 110 by 140 in both.
  key.DrawAt(100, -200, canvas, 0);
  key.DrawOffset(10, -20, canvas, 0);
  const std::vector<RecordingCanvas::Call> rects = canvas.Of(Op::Rectangle);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0].rect, (ElementRect{100, -200, 210, -340}));
  EXPECT_EQ(rects[1].rect, (ElementRect{2420, -270, 2530, -410}));
  // Both calls draw the caption along with the body, one text each.
  EXPECT_EQ(canvas.Of(Op::Text).size(), 2u);
  EXPECT_EQ(key.X(), 2410);
  EXPECT_EQ(key.Y(), -250);

  RecordingCanvas hidden;
  key.SetVisible(false);
  key.DrawIfVisible(hidden, 0);
  // Being hidden also suppresses the connection point, even when it is asked for directly with the
  // selected flag.
  key.DrawConnectionPoint(hidden, kDrawSelected);
  set.Zones()[0].SetVisible(false);
  set.Zones()[0].DrawIfVisible(hidden, 0);
  EXPECT_TRUE(hidden.calls.empty());
}

// --- channel and computer --------------------------------------------------------------------------

class ChannelDrawingTest : public SchemeDrawingTest {
protected:
  // The base SetUp has to run first, since it resets the global state. The starting point is a
  // channel with its regulator switched on and its inspector off, all four parts bound to
  // branches, the computer on the left and the others in a column on the right.
  void SetUp() override {
    SchemeDrawingTest::SetUp();
    channelBranch = Branch("Канал №1");
    channelBranch->AddValue("rEGL", "Включен");
    channelBranch->AddValue("insP", "Отключен");
    computerBranch = Branch("Вычислитель №1");
    computerBranch->AddValue("CAL.t", "Среднее");
    regulatorBranch = Branch("Регулятор №1");
    inspectorBranch = Branch("Инспектор №1");
    recorderBranch = Branch("Регистратор №1");
    channel.SetElement(channelBranch.get());
    channel.Computer().SetElement(computerBranch.get());
    channel.Regulator().SetElement(regulatorBranch.get());
    channel.Inspector().SetElement(inspectorBranch.get());
    channel.Recorder().SetElement(recorderBranch.get());
    Place(channel, 365, -100, 500, 840);
    Place(channel.Computer(), 380, -470, 55, 100);
    Place(channel.Regulator(), 820, -200, 55, 100);
    Place(channel.Inspector(), 820, -400, 55, 100);
    Place(channel.Recorder(), 820, -600, 55, 100);
  }

  // A reference into the base fixture's set, which is valid here because base members are
  // constructed before those of the derived class.
  ChannelBlock& channel = set.Channels()[0];
  std::unique_ptr<SchemeTestBranch> channelBranch, computerBranch, regulatorBranch, inspectorBranch, recorderBranch;
};

// The inspector has a branch but is switched off, so neither it nor a link to it appears. Links
// run from the middle of the computer's right edge, 380 + 55 = 435 and -470 - 50 = -520, to the
// middle of a part's left edge, for the regulator 820 and -200 - 50 = -250. Each link precedes its
// part's rectangle. Captions of the regulator and recorder drop the number.
TEST_F(ChannelDrawingTest, AChannelIsADashedFrameAroundThePartsItUses) {
  channel.DrawIfVisible(canvas, 0);
  EXPECT_EQ(canvas.Lines(), (Lines{
                                "line 365,-100 865,-100 865,-940 365,-940 365,-100",
                                "text 'Канал №1' at 366,-106,864,-939",
                                "rect 380,-470,435,-570",
                                "text 'Среднее' at 380,-476,435,-512",
                                "text 'Вычислитель №1' at 381,-476,434,-569",
                                "line 435,-520 820,-250",  // computer to regulator
                                "rect 820,-200,875,-300",
                                "text 'Регулятор' at 821,-206,874,-299",
                                "line 435,-520 820,-650",  // computer to recorder
                                "rect 820,-600,875,-700",
                                "text 'Регистратор' at 821,-606,874,-699",
                            }));
  EXPECT_EQ(canvas.calls[0].pen, (SchemePen{1, PenStyle::Dash, testing::kTestGrayText}));
  // The computer's kind has a font of its own, 36 high, which matches its text strip from -476 to
  // -512. The checks after it show that the font is put back for the caption and that the links do
  // not inherit the dashed frame pen.
  EXPECT_EQ(canvas.calls[3].font, (SchemeFont{"Arial Cyr", 36, 400}));
  EXPECT_EQ(canvas.calls[4].font, RecordingCanvas::StartFont());
  EXPECT_EQ(canvas.calls[5].pen, RecordingCanvas::StartPen());
}

TEST_F(ChannelDrawingTest, WhichPartsAndLinksAChannelDraws) {
  struct Row {
    const char* what;
    const char* regulatorOn;
    const char* inspectorOn;
    bool computerBound;
    bool recorderBound;
    Lines parts;  // rectangles after the computer's, and the links before them
  };
  // The regulator and inspector follow the channel's rEGL and insP values, compared without regard
  // to case, while the recorder depends only on having a branch. Without a computer branch the
  // links vanish, but the computer's rectangle is still drawn.
  const Row rows[] = {
      {"regulator off, inspector on", "Отключен", "включен", true, true,
       {"line 435,-520 820,-450", "rect 820,-400,875,-500", "line 435,-520 820,-650", "rect 820,-600,875,-700"}},
      {"recorder without a branch", "ВКЛЮЧЕН", "Отключен", true, false,
       {"line 435,-520 820,-250", "rect 820,-200,875,-300"}},
      {"no computer branch: no links", "Включен", "Отключен", false, true,
       {"rect 820,-200,875,-300", "rect 820,-600,875,-700"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    channelBranch->SetValue("rEGL", row.regulatorOn, false);
    channelBranch->SetValue("insP", row.inspectorOn, false);
    channel.Computer().SetElement(row.computerBound ? computerBranch.get() : nullptr);
    channel.Recorder().SetElement(row.recorderBound ? recorderBranch.get() : nullptr);
    RecordingCanvas c;
    // A channel draws its parts as part of its caption; Draw alone gives only the frame and the
    // connection point.
    channel.DrawCaption(c, 0);
    Lines parts;
    bool afterComputer = false;
    for (const std::string& line : c.Lines()) {
      if (line.starts_with("text")) continue;
      // Tested before the flag is set on the next line, so the computer's own rectangle stays out
      // of the list. If that rectangle were never drawn, the list would stay empty and the row
      // would fail.
      if (afterComputer) parts.push_back(line);
      if (line == "rect 380,-470,435,-570") afterComputer = true;
    }
    EXPECT_EQ(parts, row.parts);
  }
}

TEST_F(ChannelDrawingTest, TheFrameTellsTheChannelsStateAndSelection) {
  channelBranch->Parameters()[0]->SetChangedByUser(true);
  channel.Draw(canvas, kDrawSelected);
  // Unlike a switch, a channel draws its frame before the connection point. Selection does not
  // alter the frame pen either: it stays dashed and 1 wide, and only its colour tells the state.
  EXPECT_EQ(canvas.Lines(), (Lines{"line 365,-100 865,-100 865,-940 365,-940 365,-100", "circle 365,-100 r18"}));
  EXPECT_EQ(canvas.calls[0].pen, (SchemePen{1, PenStyle::Dash, {0, 200, 0}}));
  EXPECT_EQ(canvas.calls[1].pen, kSelectedPen);

  RecordingCanvas c;
  // The change mark from above is still set, so this also shows mismatch winning over change for
  // the dashed frame.
  channelBranch->Parameters()[0]->SetStatus("Ошибка");
  channel.Draw(c, 0);
  EXPECT_EQ(c.calls[0].pen, (SchemePen{1, PenStyle::Dash, {255, 0, 0}}));
}

TEST_F(ChannelDrawingTest, ARepeaterIsOnlyALineThroughItsMiddle) {
  // A repeater has no rectangle and no caption. Its line crosses the block at half height, -470 -
  // 50 = -520, from 380 to 435.
  computerBranch->SetValue("CAL.t", "повторитель", false);
  channel.Computer().DrawIfVisible(canvas, 0);
  EXPECT_EQ(canvas.Lines(), Lines{"line 380,-520 435,-520"});

  // A computer whose kind is not read yet shows only its caption.
  RecordingCanvas c;
  // The unread kind also makes the element count as one without data, hence image 308, and no kind
  // text is drawn above the caption.
  computerBranch->SetValue("CAL.t", "Нет данных", false);
  channel.Computer().DrawIfVisible(c, 0);
  EXPECT_EQ(c.Lines(), (Lines{"rect 380,-470,435,-570", "image 308 at 386,-466",
                              "text 'Вычислитель №1' at 381,-476,434,-569"}));
}

// --- signal converter and actuator zone ------------------------------------------------------------

TEST_F(SchemeDrawingTest, AConverterDrawsItsSetPointAboveItUnselected) {
  auto converterBranch = Branch("Преобразователь сигналов №1");
  auto pointBranch = Branch("Уставка ПВС №1");
  ConverterBlock& converter = set.Converters()[0];
  converter.SetElement(converterBranch.get());
  converter.SetPoint().SetElement(pointBranch.get());
  Place(converter, 1780, -500, 110, 325);
  // Starts the set point away from its place, so the position checked at the end can only come
  // from the converter's drawing.
  converter.SetPoint().SetPosition(0, 0);

  converter.DrawIfVisible(canvas, kDrawSelected);
  // The set point goes 170 above the converter, -500 + 170 = -330, with the same x. Its 320 by 120
  // size is not set by the test. The link joins the middle of its lower edge, 1780 + 160 = 1940 at
  // -450, to the middle of the converter's upper edge, 1780 + 55 = 1835 at -500.
  EXPECT_EQ(canvas.Lines(), (Lines{
                                "circle 1780,-500 r18",
                                "rect 1780,-500,1890,-825",
                                "text 'Преобразователь сигналов №1' at 1781,-506,1889,-824",
                                "line 1940,-450 1835,-500",
                                "ellipse 1780,-330,2100,-450",
                                "text 'Уставка ПВС №1' at 1781,-360,2099,-449",
                            }));
  EXPECT_EQ(canvas.calls[3].pen, RecordingCanvas::StartPen());
  EXPECT_EQ(canvas.calls[4].pen, RecordingCanvas::StartPen()) << "the set point is never shown selected";
  // The new position is stored in the set point, whereas DrawAt leaves a block's own position
  // untouched.
  EXPECT_EQ(converter.SetPoint().X(), 1780);
  EXPECT_EQ(converter.SetPoint().Y(), -330);
}

TEST_F(SchemeDrawingTest, AZoneShowsItsPolarity) {
  auto branch = Branch("Зона исполнительного механизма №1");
  // The type lists the possible values separated by colons, and the current one says the zone is
  // free, so SetPolarity can succeed without a question.
  branch->AddValue("S.MD", "Свободен").SetType("Занят_ПВС_№1:Занят_ПВС_№2:Свободен");
  ActuatorZoneBlock& zone = set.Zones()[0];
  zone.SetElement(branch.get());
  Place(zone, 2140, -250, 150, 160);
  struct Row {
    int polarity;
    int image;
  };
  // Zone and branch are shared by the passes, so the row for 0 has to come first: it checks the
  // polarity before anything has set it. That state shows the same image as -1.
  for (const Row row : {Row{0, 305}, Row{1, 304}, Row{-1, 305}}) {
    SCOPED_TRACE(row.polarity);
    if (row.polarity != 0) {
      ASSERT_TRUE(zone.SetPolarity(row.polarity)) << "a free zone: nothing to ask";
    }
    RecordingCanvas c;
    zone.DrawIfVisible(c, 0);
    ASSERT_FALSE(c.calls.empty());
    // The image is drawn last, after the caption, and is placed from the right edge: 2140 + 150 -
    // 38 = 2252, with -250 + 4 = -246.
    EXPECT_EQ(c.Lines().back(), "image " + std::to_string(row.image) + " at 2252,-246");
    EXPECT_EQ(c.Lines().front(), "rect 2140,-250,2290,-410");
  }
  EXPECT_TRUE(prompt->asked().empty());
}

}  // namespace
}  // namespace model
