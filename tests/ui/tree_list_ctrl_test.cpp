// The tree-list control: filled by the model through its TreeSink, painted with the row colours,
// sorted in natural order, edited in place with the text box and the drop-down list.

#include <gtest/gtest.h>

#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextDocument>
#include <QToolTip>

#include <functional>
#include <vector>

#include "model/app_state.h"
#include "model/converter_texts.h"
#include "model/net_rs485.h"
#include "model/parameter_texts.h"
#include "platform/bridge.h"
#include "support/tree_fixture.h"
#include "ui/help_popup.h"
#include "ui/icons.h"
#include "ui/natural_compare.h"

namespace ui {
namespace {

using testing::MakeParameter;
using Fixture = testing::TreeFixture<CTreeListCtrl>;

// Index of the "Значение" column in kTreeColumns. The other columns appear as bare numbers: 0 is
// the label, 1 the name or the poll period, 3 the edit attribute, 4 the owner and 5 the status.
constexpr int kValue = 2;

// --- filling through the TreeSink -----------------------------------------------------------------

TEST_F(Fixture, ParameterInsertsItselfWithItsRowTextsAndEditKind) {
  // Three parameters cover the edit kinds. The plain one must come out with the text flag alone,
  // the one whose type is a colon-separated list with the list flag alone, and the one with
  // m_bEditableTree cleared with neither.
  auto plain = MakeParameter("Set.P", "STORED_DOT", "Уставка");
  plain->SetValue("12.500");
  auto list = MakeParameter("PrtY", "Отсутствует:Четность:Нечетность", "Четность");
  auto readOnly = MakeParameter("ver", "DEC_dot", "Версия");
  readOnly->m_bEditableTree = false;

  model::TreeItem a = plain->AddToTree(*ctrl_, nullptr, model::kImageEditable, model::kImageEditable, false);
  model::TreeItem b = list->AddToTree(*ctrl_, nullptr, model::kImageEditableList, model::kImageEditableList, false);
  model::TreeItem c = readOnly->AddToTree(*ctrl_, nullptr, model::kImageReadOnly, model::kImageReadOnly, false);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(c, nullptr);

  EXPECT_EQ(Text(a, 0), "Уставка");
  EXPECT_EQ(Text(a, 1), "Set.P");
  EXPECT_EQ(Text(a, kValue), "12.500");
  // The list parameter was given no value, so its cell holds the no-data text and not an empty
  // string or the first entry of its type.
  EXPECT_EQ(Text(b, kValue), model::texts::kNoData);
  EXPECT_EQ(ctrl_->topLevelItem(1)->text(1).toStdString(), "PrtY");  // what the tree widget itself shows

  const TreeListItem* da = ctrl_->GetItemData(a);
  const TreeListItem* db = ctrl_->GetItemData(b);
  const TreeListItem* dc = ctrl_->GetItemData(c);
  EXPECT_TRUE(da->m_bEditText && !da->m_bEditList);
  EXPECT_TRUE(db->m_bEditList && !db->m_bEditText);
  EXPECT_FALSE(dc->m_bEditText || dc->m_bEditList);
  EXPECT_EQ(da->GetParameter(), plain.get());
  EXPECT_EQ(dc->m_nImage, model::kImageReadOnly);
  // ItemIn takes the tree as its key, so the parameter must have recorded its row for this very
  // control.
  EXPECT_EQ(plain->ItemIn(ctrl_.get()), a);
  EXPECT_EQ(ctrl_->InsertedCount(), 3);
}

// The poll timer exists before the row is added, and that changes the row: column 1 shows the
// period instead of the name, and the box starts unticked. Both image arguments are 0, yet the row
// ends with the polled image, so the caller's choice doesn't count for a polled parameter.
TEST_F(Fixture, PolledParameterGetsItsPeriodAndAnEmptyCheckBox) {
  auto polled = MakeParameter("rEAd", "STORED_DOT", "Значение с измерителя");
  polled->CreatePollTimer();
  model::TreeItem item = polled->AddToTree(*ctrl_, nullptr, 0, 0, false);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(Text(item, 1), "1000");
  EXPECT_EQ(ctrl_->GetItemStateImage(item), model::kStateImageOff);
  EXPECT_EQ(ctrl_->GetItemData(item)->m_nImage, model::kImagePolled);
}

// Deletion has to work in both directions. The parameter loses its link to the row, so the model
// has nothing stale to write to, and the control answers an old handle with false or an empty
// text. The local handle keeps its former value after the deletion, so the control must recognise
// it as no longer live rather than follow it.
TEST_F(Fixture, DeletingAllItemsMakesTheModelForgetThemAndRefusesOldHandles) {
  auto p = MakeParameter("Set.P", "STORED_DOT");
  model::TreeItem item = p->AddToTree(*ctrl_, nullptr, 27, 27, false);
  ASSERT_EQ(p->ItemIn(ctrl_.get()), item);

  EXPECT_TRUE(ctrl_->DeleteAllItems());
  EXPECT_EQ(ctrl_->topLevelItemCount(), 0);
  EXPECT_EQ(p->ItemIn(ctrl_.get()), nullptr);
  EXPECT_FALSE(ctrl_->SetItemText(item, kValue, "1"));
  EXPECT_FALSE(ctrl_->SetItemColor(item, model::kColourRed, true));
  EXPECT_EQ(ctrl_->GetItemColumnText(item, 0), "");
}

// The parent handle is stale on purpose. InsertItemFast must neither follow it nor fall back to
// the top level, but ask the prompt to show one message that names the refused label, and return
// nullptr.
TEST_F(Fixture, InsertingUnderAnItemThatIsGoneIsReportedAndRefused) {
  auto prompt = std::make_shared<platform::ScriptedPrompt>();
  platform::SetPrompt(prompt);
  model::TreeItem parent = ctrl_->InsertItem("Ветвь", 3, 3, false, false, nullptr, model::InsertAt::Last);
  ctrl_->DeleteAllItems();
  EXPECT_EQ(ctrl_->InsertItemFast(model::TreeObject(), "Лишний", 0, 0, false, false, parent, model::InsertAt::Last),
            nullptr);
  // The prompt is installed for the entire program, so it goes before the assertions: a fatal one
  // leaves the function at once and would otherwise hand this prompt on to the next test. The
  // local shared pointer keeps the recorded messages readable.
  platform::SetPrompt(nullptr);
  ASSERT_EQ(prompt->asked().size(), 1u);
  EXPECT_EQ(prompt->asked()[0].caption, "Ошибка в InsertItemFast");
  EXPECT_EQ(prompt->asked()[0].text, "Не удается создать часть дерева 'Лишний'!\n(Возможно нет памяти)");
}

// InsertAt::First puts "первый" ahead of a sibling that was added earlier. Its two edit flags are
// both true, a contradiction that the control resolves itself, so the flags kept on a row are at
// most one of the two.
TEST_F(Fixture, InsertFirstAndLastAndTheEditFlagsRule) {
  model::TreeItem root = ctrl_->InsertItem("Корень", 25, 25, false, false, nullptr, model::InsertAt::Last);
  ctrl_->InsertItem("второй", 0, 0, true, false, root, model::InsertAt::Last);
  model::TreeItem first = ctrl_->InsertItem("первый", 0, 0, true, true, root, model::InsertAt::First);
  EXPECT_EQ(ctrl_->GetFirstOrLastChild(root, true), first);
  EXPECT_EQ(Text(ctrl_->GetFirstOrLastChild(root, false), 0), "второй");
  EXPECT_TRUE(ctrl_->ItemFromHandle(root)->isExpanded());  // the last child is looked up expanded
  const TreeListItem* d = ctrl_->GetItemData(first);
  EXPECT_TRUE(d->m_bEditList);
  EXPECT_FALSE(d->m_bEditText);  // the list flag wins
}

// Two rows made alike differ only in the object their parent stands for. Under the program's port
// settings SetItemTexts leaves column 1 alone, so "свой" survives; under the device's settings the
// same call replaces it with "новый". Value, status and colour are written in both cases.
TEST_F(Fixture, SetItemTextsKeepsColumnOneUnderTheProgramsPortSettings) {
  // The port list comes from a lambda, so the result doesn't depend on the ports of the computer
  // that runs the test.
  model::NetRS485prg program([] { return std::vector<std::string>{"COM1"}; });
  model::NetRS485 device;
  model::TreeItem programItem = ctrl_->InsertItemFast(model::TreeObject(static_cast<model::ObjectWithParameters*>(&program)),
                                                      "Программа", 19, 19, false, false, nullptr, model::InsertAt::Last);
  model::TreeItem deviceItem = ctrl_->InsertItemFast(model::TreeObject(static_cast<model::ObjectWithParameters*>(&device)),
                                                     "Прибор", 4, 4, false, false, nullptr, model::InsertAt::Last);
  for (model::TreeItem parent : {programItem, deviceItem}) {
    model::TreeItem row = ctrl_->InsertItem("Порт", 28, 28, false, true, parent, model::InsertAt::Last);
    ctrl_->SetItemText(row, 1, "свой");
    ASSERT_TRUE(ctrl_->SetItemTexts(row, "новый", "COM2", "", "", "нет", model::kColourGreen));
    EXPECT_EQ(Text(row, 1), parent == programItem ? "свой" : "новый");
    EXPECT_EQ(Text(row, kValue), "COM2");
    EXPECT_EQ(Text(row, 5), "нет");
    EXPECT_EQ(ctrl_->GetItemColor(row), model::kColourGreen);
  }
}

// The same object sits on two nested rows, which makes the search order visible: the inner row is
// found first because a row is compared after everything below it. A null start searches from the
// top level. Starting at the inner row finds nothing, although that row carries the object itself.
TEST_F(Fixture, FindItemForObjectSearchesEachSubtreeBeforeItsRoot) {
  auto p = MakeParameter("Addr", "DEC_dot");
  const model::TreeObject object(p.get());
  model::TreeItem outer = ctrl_->InsertItemFast(object, "снаружи", 0, 0, false, false, nullptr, model::InsertAt::Last);
  model::TreeItem inner = ctrl_->InsertItemFast(object, "внутри", 0, 0, false, false, outer, model::InsertAt::Last);
  EXPECT_EQ(ctrl_->FindItemForObject(object, nullptr), inner);
  EXPECT_EQ(ctrl_->FindItemForObject(object, inner), nullptr);  // only below the start item
  auto other = MakeParameter("bPS", "DEC_dot");
  EXPECT_EQ(ctrl_->FindItemForObject(model::TreeObject(other.get()), nullptr), nullptr);
}

// --- colours and painting -------------------------------------------------------------------------

TEST(TreeListColours, WindowsColourValuesAreBlueGreenRed) {
  // The lowest byte of a colour value is red, then come green and blue, the reverse of the usual
  // 0xRRGGBB. The unequal red and blue constants would expose swapped bytes; 0x00C8C8C8 reads the
  // same in both orders and checks that equal channels pass through.
  EXPECT_EQ(ToQColor(model::kColourRed), QColor(255, 0, 0));
  EXPECT_EQ(ToQColor(model::kColourGreen), QColor(0, 200, 0));
  EXPECT_EQ(ToQColor(model::kColourBlue), QColor(0x40, 0x40, 0xFF));
  EXPECT_EQ(ToQColor(0x00C8C8C8), QColor(200, 200, 200));
}

// Pixels of a cell that are far from the background, by what they look like.
struct InkCount {
  int red = 0, green = 0, blue = 0, grey = 0, dark = 0;
};
// Sorts the inner pixels of a cell by colour. A margin of two or three pixels keeps grid lines and
// neighbouring cells out. The gaps between the thresholds leave blended edge pixels uncounted
// instead of forcing them into a class. Grey needs neighbouring channels less than 12 apart and
// red from 91 to 199, so (128, 128, 128) is grey, while white, with red at 255, is background and
// black falls through to dark.
InkCount CountInk(const QImage& image, const QRect& cell) {
  InkCount count;
  for (int y = cell.top() + 2; y < cell.bottom() - 1; ++y) {
    for (int x = cell.left() + 2; x < cell.right() - 2; ++x) {
      const QColor c = image.pixelColor(x, y);
      const int r = c.red(), g = c.green(), b = c.blue();
      if (r > 150 && g < 110 && b < 110) ++count.red;
      else if (g > 120 && r < 100 && b < 100) ++count.green;
      else if (b > 150 && r < 130 && g < 130) ++count.blue;
      else if (std::abs(r - g) < 12 && std::abs(g - b) < 12 && r > 90 && r < 200) ++count.grey;
      else if (r < 60 && g < 60 && b < 60) ++count.dark;
    }
  }
  return count;
}

TEST_F(Fixture, RowsArePaintedInTheirColoursAndNoDataInGrey) {
  struct Row {
    const char* value;
    model::Colour colour;
    bool greyed;
    std::function<bool(const InkCount&)> looks;
    const char* what;
  };
  // Each predicate wants more than 20 pixels of its own kind and none of one rival. The black row
  // doesn't forbid grey, because smoothed edges of black letters on white can be grey themselves;
  // the grey rows forbid dark ink instead, which tells them from black. The last two rows show the
  // precedence: greying turns black text grey but leaves red text red, so an error stays visible
  // on a greyed row.
  const std::vector<Row> rows = {
      {"123456", model::kColourRed, false, [](const InkCount& c) { return c.red > 20 && c.dark == 0; }, "red"},
      {"123456", model::kColourGreen, false, [](const InkCount& c) { return c.green > 20 && c.red == 0; }, "green"},
      {"123456", model::kColourBlue, false, [](const InkCount& c) { return c.blue > 20 && c.red == 0; }, "blue"},
      {"123456", model::kColourBlack, false, [](const InkCount& c) { return c.dark > 20 && c.red == 0; }, "black"},
      {model::texts::kNoData, model::kColourBlack, false,
       [](const InkCount& c) { return c.grey > 20 && c.dark == 0; }, "no data grey"},
      {"123456", model::kColourBlack, true, [](const InkCount& c) { return c.grey > 20 && c.dark == 0; }, "greyed"},
      {"123456", model::kColourRed, true, [](const InkCount& c) { return c.red > 20 && c.grey == 0; },
       "greyed red stays red"},
  };
  std::vector<model::TreeItem> items;
  for (const Row& row : rows) {
    model::TreeItem item = ctrl_->InsertItem("Строка", 27, 27, true, false, nullptr, model::InsertAt::Last);
    ctrl_->SetItemText(item, kValue, row.value);
    ctrl_->SetItemColor(item, row.colour, false);
    ctrl_->SetItemGreyed(item, row.greyed, false, false);
    items.push_back(item);
  }
  // The picture is taken of the viewport and not of the control with its header, because
  // visualRect answers in viewport coordinates. All rows have to be in view at this moment: one
  // scrolled out would have no ink and fail its predicate.
  const QImage image = ctrl_->viewport()->grab().toImage();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const QRect cell = ctrl_->visualRect(ctrl_->indexFromItem(ctrl_->ItemFromHandle(items[i]), kValue));
    const InkCount ink = CountInk(image, cell);
    EXPECT_TRUE(rows[i].looks(ink)) << rows[i].what << ": red " << ink.red << " green " << ink.green << " blue "
                                    << ink.blue << " grey " << ink.grey << " dark " << ink.dark;
  }
}

// Half of the caption's width can't hold it, so SectionCaption must return a shortened text. The
// ellipsis is the single character U+2026, hence chopped(1), and what remains has to be a true
// prefix of the caption. Cells differ here: FitCellText ends a text in three full stops. With 40
// pixels to spare the caption must come back whole.
TEST_F(Fixture, AColumnHeaderTooNarrowForItsCaptionEndsInAnEllipsis) {
  auto* header = dynamic_cast<CTreeListHeader*>(ctrl_->header());
  ASSERT_NE(header, nullptr);
  const QString caption = header->model()->headerData(0, Qt::Horizontal).toString();
  ASSERT_FALSE(caption.isEmpty());
  header->resizeSection(0, header->fontMetrics().horizontalAdvance(caption) / 2);
  const QString shown = header->SectionCaption(0);
  EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
  EXPECT_TRUE(caption.startsWith(shown.chopped(1))) << shown.toStdString();
  header->resizeSection(0, header->fontMetrics().horizontalAdvance(caption) + 40);
  EXPECT_EQ(header->SectionCaption(0), caption);
}

// Selection normally brings its own text colour, which would hide an error on the current row. The
// red row must keep its red ink when selected. The black row is the counter-check: with no red
// pixel at all it proves that the highlight itself isn't mistaken for red.
TEST_F(Fixture, SelectedRedRowStaysRedOnTheHighlight) {
  model::TreeItem red = ctrl_->InsertItem("Ошибка", 27, 27, true, false, nullptr, model::InsertAt::Last);
  model::TreeItem black = ctrl_->InsertItem("Норма", 27, 27, true, false, nullptr, model::InsertAt::Last);
  for (model::TreeItem item : {red, black}) ctrl_->SetItemText(item, kValue, "123456");
  ctrl_->SetItemColor(red, model::kColourRed, false);
  for (model::TreeItem item : {red, black}) {
    ctrl_->SetCurrentItem(item);
    const QImage image = ctrl_->viewport()->grab().toImage();
    const QRect cell = ctrl_->visualRect(ctrl_->indexFromItem(ctrl_->ItemFromHandle(item), kValue));
    int redInk = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      for (int x = cell.left(); x <= cell.right(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.red() > 200 && c.green() < 90 && c.blue() < 90) ++redInk;
      }
    // The row stands on the (bluish) highlight, not on the white background.
    const QColor background = image.pixelColor(cell.left() + 1, cell.top() + 1);
    // The sampled pixel lies in the corner, beside the letters. Red below 120 rules out the white
    // of an unselected row, so the ink was counted on a row that really was highlighted.
    EXPECT_TRUE(background.blue() > 150 && background.red() < 120) << background.name().toStdString();
    if (item == red) EXPECT_GT(redInk, 20);
    else EXPECT_EQ(redInk, 0);
  }
}

// FitCellText keeps 8 pixels of the width free and, once it has to shorten, gives up one character
// more than the width demands before it adds the dots. The edge cases are at the end: with 5
// pixels, less than the margin itself, nothing but the dots remains, while an empty text gets no
// dots even at width 0.
TEST(TreeListCellText, TooWideTextEndsInDotsWithOneCharacterLess) {
  const QFont font;
  const QFontMetrics fm(font);
  const QString text = QStringLiteral("Скорость обмена по сети");
  // Text width plus margin is the narrowest cell that needs no cut, and one pixel less, below,
  // forces it.
  const int width = fm.horizontalAdvance(text) + 8;
  EXPECT_EQ(FitCellText(text, fm, width), text);  // fits exactly

  const QString cut = FitCellText(text, fm, width - 1);
  ASSERT_TRUE(cut.endsWith("..."));
  const QString kept = cut.chopped(3);
  // The longest prefix that fits, less one character.
  QString fits = text;
  while (fm.horizontalAdvance(fits) > width - 1 - 8) fits.chop(1);
  // If 20 characters fit into the width, for instance, 19 are kept in front of the dots.
  EXPECT_EQ(kept, fits.chopped(1));

  EXPECT_EQ(FitCellText(QStringLiteral("Ж"), fm, 5), "...");
  EXPECT_EQ(FitCellText(QString(), fm, 0), "");
}

// --- natural order --------------------------------------------------------------------------------

TEST(NaturalOrder, NumbersByValueLettersWithoutCase) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  // sign is the exact result expected for ascending order. The text before the number decides
  // first, without case; if it is equal the numbers go by value, so "Канал 2" precedes "Канал 10".
  // Equal values fall back to the text: "Шаг 007" precedes "Шаг 7" because "0" sorts before "7".
  // The 30-digit number doesn't fit into 64 bits, so converting it to such an integer would give a
  // wrong order or an error.
  const Case cases[] = {
      {"Канал 2", "Канал 10", -1},
      {"канал 3", "Канал 3", 0},      // prefixes differ in case only: the texts decide, without case
      {"Ключ 1", "Канал 1", 1},       // other prefixes: by text
      {"A9", "A10", -1},
      {"A10", "B2", -1},
      {"2", "10", -1},
      {"x", "x1", -1},
      {"abc", "ABD", -1},
      {"ЯЩИК", "ящик", 0},
      {"Шаг 007", "Шаг 7", -1},      // equal values: the texts decide
      {"Точка 123456789012345678901234567890", "Точка 99", 1},  // longer than any integer
      {"Канал 10", "канал 3", 1},    // prefixes equal without case: the numbers decide
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareNatural(c.a, c.b), c.sign) << c.a << " / " << c.b;
    // Descending order is the ascending result negated, so equal texts stay at 0.
    EXPECT_EQ(CompareNatural(c.a, c.b, false), -c.sign) << c.a << " / " << c.b << " descending";
  }
}

// A sort is defined only for a consistent order: if a precedes b and b precedes c without a
// preceding c, std::sort, for one, has undefined behaviour. Falling back from numbers to text can
// easily break this, so the labels mix case, missing spaces, leading zeros, bare numbers and an
// empty text. All 18 labels are combined in threes, which makes 5832 triples, the same label
// repeated included.
TEST(NaturalOrder, IsTransitiveSoThatTheSortIsDefined) {
  const std::vector<std::string> labels = {"Канал 2", "Канал 10", "канал 15", "канал", "Канал1", "Канал 1",
                                           "Ключ 1",  "ключ",     "A9",       "a10",   "B2",     "",
                                           "x",       "x1",       "Шаг 007",  "шаг 7", "10",     "2"};
  for (const std::string& a : labels)
    for (const std::string& b : labels) {
      // Swapping the arguments must flip the sign. With a equal to b this also demands 0 for a
      // label against itself.
      EXPECT_EQ(CompareNatural(a, b), -CompareNatural(b, a)) << a << " / " << b;
      for (const std::string& c : labels) {
        if (CompareNatural(a, b) < 0 && CompareNatural(b, c) < 0) {
          EXPECT_LT(CompareNatural(a, c), 0) << a << " " << b << " " << c;
        }
        // Equality has to carry over as well, or a sort could not treat equal labels as one group.
        if (CompareNatural(a, b) == 0 && CompareNatural(b, c) == 0) {
          EXPECT_EQ(CompareNatural(a, c), 0) << a << " " << b << " " << c;
        }
      }
    }
}

// Plain text order would put "Канал 10" before "Канал 2" and set the lower-case label apart. The
// natural order gives 2, 3, 10, with "канал 3" between the capitalised ones. "Ключ 1" comes last
// despite its small number, because the prefix is compared before the number. The labels are all
// different to the comparison, so descending order is the exact reverse.
TEST_F(Fixture, SortChildrenOrdersByTheColumnNaturally) {
  model::TreeItem root = ctrl_->InsertItem("Корень", 3, 3, false, false, nullptr, model::InsertAt::Last);
  for (const char* label : {"Канал 10", "Канал 2", "Ключ 1", "канал 3"})
    ctrl_->InsertItem(label, 6, 6, false, false, root, model::InsertAt::Last);
  // Reads the children from the widget afresh at each call, so the order checked is the one on
  // display after that sort.
  auto labels = [&] {
    std::vector<std::string> out;
    QTreeWidgetItem* q = ctrl_->ItemFromHandle(root);
    for (int i = 0; i < q->childCount(); ++i) out.push_back(Text(q->child(i), 0));
    return out;
  };
  ASSERT_TRUE(ctrl_->SortChildren(root, 0, true));
  EXPECT_EQ(labels(), (std::vector<std::string>{"Канал 2", "канал 3", "Канал 10", "Ключ 1"}));
  ASSERT_TRUE(ctrl_->SortChildren(root, 0, false));
  EXPECT_EQ(labels(), (std::vector<std::string>{"Ключ 1", "Канал 10", "канал 3", "Канал 2"}));
}

// --- check boxes ----------------------------------------------------------------------------------

TEST_F(Fixture, ClickOnTheCheckBoxIsReportedAndOnTheLabelIsNot) {
  // The state image is what gives the row a box, so it is set before the box's rectangle is asked
  // for. The second click goes to the middle of column 0, outside the box, and must leave the
  // count at 1.
  model::TreeItem item = ctrl_->InsertItem("Опрос", 17, 17, true, false, nullptr, model::InsertAt::Last);
  ctrl_->SetItemStateImage(item, model::kStateImageOff);
  QSignalSpy spy(ctrl_.get(), &CTreeListCtrl::stateIconClicked);
  const QRect box = ctrl_->StateIconRect(item);
  ASSERT_FALSE(box.isEmpty());
  QTest::mouseClick(ctrl_->viewport(), Qt::LeftButton, {}, box.center());
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).value<model::TreeItem>(), item);
  QTest::mouseClick(ctrl_->viewport(), Qt::LeftButton, {}, CellCentre(item, 0));
  EXPECT_EQ(spy.count(), 1);
}

// --- in-place editing: text box -------------------------------------------------------------------

TEST_F(Fixture, TextEditEndsByEnterTabOrEscape) {
  struct Case {
    Qt::Key key;
    const char* cell;
    bool cancelled;
    bool tab;
  };
  // Return and Tab both store "42" and differ in tabEnd alone; Escape leaves the "7" in the cell.
  // The notification carries the typed "42" in all three cases, so a listener has to look at
  // cancelled before it uses the text.
  const Case cases[] = {{Qt::Key_Return, "42", false, false}, {Qt::Key_Tab, "42", false, true},
                        {Qt::Key_Escape, "7", true, false}};
  for (const Case& c : cases) {
    model::TreeItem item = ctrl_->InsertItem("Число", 27, 27, true, false, nullptr, model::InsertAt::Last);
    ctrl_->SetItemText(item, kValue, "7");
    std::vector<EditEndNotification> seen;
    auto connection = QObject::connect(ctrl_.get(), &CTreeListCtrl::editEndNotified,
                                       [&seen](const EditEndNotification& n) { seen.push_back(n); });
    EditCell(item, kValue, "42", c.key);
    // The slot holds a reference to this round's vector while the control lives on, so the
    // connection must end before the vector does.
    QObject::disconnect(connection);
    EXPECT_EQ(Text(item, kValue), c.cell);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].item, item);
    EXPECT_EQ(seen[0].column, kValue);
    EXPECT_EQ(seen[0].text, "42");
    EXPECT_EQ(seen[0].code, kEndEditTextCode);
    EXPECT_EQ(seen[0].cancelled, c.cancelled);
    EXPECT_EQ(seen[0].tabEnd, c.tab);
    EXPECT_EQ(ctrl_->TextEditor(), nullptr);
  }
}

// Being editable is a property of the row and of the column together. The owner column refuses
// even on the editable row, and the greyed row refuses although it was inserted with the same flag
// as the first. Asking for a refused cell also closes an editor that is open elsewhere.
TEST_F(Fixture, OnlyEditableRowsOpenAnEditorAndOnlyInTheirColumns) {
  model::TreeItem editable = ctrl_->InsertItem("Да", 27, 27, true, false, nullptr, model::InsertAt::Last);
  model::TreeItem readOnly = ctrl_->InsertItem("Нет", 30, 30, false, false, nullptr, model::InsertAt::Last);
  model::TreeItem greyed = ctrl_->InsertItem("Серый", 27, 27, true, false, nullptr, model::InsertAt::Last);
  ctrl_->SetItemGreyed(greyed, true, true, false);
  OpenEditor(editable, kValue);
  EXPECT_NE(ctrl_->TextEditor(), nullptr);
  OpenEditor(editable, 4);  // the owner column is never edited; the open editor goes without a report
  EXPECT_EQ(ctrl_->TextEditor(), nullptr);
  OpenEditor(readOnly, kValue);
  EXPECT_EQ(ctrl_->TextEditor(), nullptr);
  OpenEditor(greyed, kValue);
  EXPECT_EQ(ctrl_->TextEditor(), nullptr);
}

// A double click on column 0 belongs to the tree and expands the branch; further right it opens
// the editor and must leave the branch closed. The child row gives the branch something to expand.
// EndEdit closes the first editor, so the second double click starts without one.
TEST_F(Fixture, DoubleClickRightOfTheTreeColumnEditsWithoutExpanding) {
  model::TreeItem branch = ctrl_->InsertItem("Ветвь", 3, 3, true, false, nullptr, model::InsertAt::Last);
  ctrl_->InsertItem("Лист", 27, 27, true, false, branch, model::InsertAt::Last);
  QTreeWidgetItem* q = ctrl_->ItemFromHandle(branch);
  // The test library's double click counts as one only after a click on the same place.
  auto doubleClick = [&](int column) {
    QTest::mouseClick(ctrl_->viewport(), Qt::LeftButton, {}, CellCentre(branch, column));
    QTest::mouseDClick(ctrl_->viewport(), Qt::LeftButton, {}, CellCentre(branch, column));
  };
  doubleClick(kValue);
  EXPECT_FALSE(q->isExpanded());
  EXPECT_NE(ctrl_->TextEditor(), nullptr);
  EXPECT_EQ(ctrl_->CurrentItem(), branch);
  ctrl_->EndEdit();
  doubleClick(0);
  EXPECT_TRUE(q->isExpanded());
}

// Twenty wide letters must make the box grow, and 300 more must run it into the limit. The last
// two checks bracket that limit: the right edge of the box may not pass the viewport's, and it may
// fall short of it by one pixel at most. A box that stopped growing early would therefore fail
// too.
TEST_F(Fixture, EditorWidensWithTheTextButNotPastTheTreesRightEdge) {
  model::TreeItem item = ctrl_->InsertItem("Текст", 27, 27, true, false, nullptr, model::InsertAt::Last);
  OpenEditor(item, 4 - 2);
  CTreeListEdit* edit = ctrl_->TextEditor();
  ASSERT_NE(edit, nullptr);
  const int before = edit->width();
  QTest::keyClicks(edit, QString(20, 'W'));
  EXPECT_GT(edit->width(), before);
  QTest::keyClicks(edit, QString(300, 'W'));
  EXPECT_LE(edit->geometry().right(), ctrl_->viewport()->rect().right());
  EXPECT_GT(edit->geometry().right(), ctrl_->viewport()->rect().right() - 2);
}

// The edit has to end before the rows go, or the editor would stand over a row that no longer
// exists and the typed text would be lost. The listener is connected after the typing, so the one
// report it sees comes from the deletion. The cell was empty before, hence "5" is the full text.
TEST_F(Fixture, DeletingAllItemsCommitsAnOpenEditor) {
  model::TreeItem item = ctrl_->InsertItem("Число", 27, 27, true, false, nullptr, model::InsertAt::Last);
  OpenEditor(item, kValue);
  ASSERT_NE(ctrl_->TextEditor(), nullptr);
  QTest::keyClicks(ctrl_->TextEditor(), "5");
  std::vector<QString> texts;
  QObject::connect(ctrl_.get(), &CTreeListCtrl::editEndNotified,
                   [&texts](const EditEndNotification& n) { texts.push_back(n.text); });
  ctrl_->DeleteAllItems();
  EXPECT_EQ(texts, std::vector<QString>{"5"});
  EXPECT_EQ(ctrl_->TextEditor(), nullptr);
}

// Two ways of leaving an editor without a key: the focus moves to the tree, or the view scrolls
// under the open editor. Both must store the text. The counts of exactly 1 and 2 matter because
// closing an editor can itself take the focus away, and a commit that ran again from there would
// report twice.
TEST_F(Fixture, LeavingTheEditorOrScrollingStoresTheTextOnce) {
  ctrl_->activateWindow();
  // Qt gives a widget the keyboard focus only in an active window. Without this wait hasFocus()
  // below could be false and no loss of focus would ever reach the editor.
  ASSERT_TRUE(QTest::qWaitForWindowActive(ctrl_.get()));
  std::vector<model::TreeItem> rows;
  // Sixty rows are more than the 400 pixels of the control can show, so the scroll bar gets a
  // range to move through.
  for (int i = 0; i < 60; ++i) {
    rows.push_back(ctrl_->InsertItem("Строка", 27, 27, true, false, nullptr, model::InsertAt::Last));
    ctrl_->SetItemText(rows.back(), kValue, "0");
  }
  int reports = 0;
  QObject::connect(ctrl_.get(), &CTreeListCtrl::editEndNotified, [&reports](const EditEndNotification&) { ++reports; });

  OpenEditor(rows[0], kValue);
  ASSERT_NE(ctrl_->TextEditor(), nullptr);
  ASSERT_TRUE(ctrl_->TextEditor()->hasFocus());
  testing::TypeText(ctrl_->TextEditor(), "11");
  ctrl_->setFocus();  // the focus goes back to the tree
  QApplication::processEvents();
  EXPECT_EQ(Text(rows[0], kValue), "11");
  EXPECT_EQ(ctrl_->TextEditor(), nullptr);
  EXPECT_EQ(reports, 1);

  OpenEditor(rows[1], kValue);
  testing::TypeText(ctrl_->TextEditor(), "22");
  ctrl_->verticalScrollBar()->setValue(ctrl_->verticalScrollBar()->maximum());
  QApplication::processEvents();
  EXPECT_EQ(Text(rows[1], kValue), "22");
  EXPECT_EQ(ctrl_->TextEditor(), nullptr);
  EXPECT_EQ(reports, 2);
}

// The provider is asked once per opening and receives the parameter behind the edited row. Its
// pair of title and text becomes one tip, joined by a line break.
TEST_F(Fixture, EditorShowsTheHelpOfTheEditedParameter) {
  auto p = MakeParameter("Set.P", "STORED_DOT", "Уставка");
  model::TreeItem item = p->AddToTree(*ctrl_, nullptr, 27, 27, false);
  std::vector<std::string> asked;
  ctrl_->SetHelpProvider([&asked](const model::Parameter& q) {
    asked.push_back(q.Name());
    return std::pair<QString, QString>(QStringLiteral("Уставка (\"Set.P\")"), QStringLiteral("от 0 до 10"));
  });
  OpenEditor(item, kValue);
  ASSERT_NE(ctrl_->TextEditor(), nullptr);
  EXPECT_EQ(asked, std::vector<std::string>{"Set.P"});
  EXPECT_EQ(ctrl_->TextEditor()->toolTip(), QStringLiteral("Уставка (\"Set.P\")\nот 0 до 10"));
}

// What a tip shows: Qt takes a text that looks like markup for rich text.
QString ShownTipText(const QString& tip) {
  // Imitates what the user reads. A text Qt takes for plain comes back unchanged; any other is
  // rendered and stripped to its visible characters. An escaped angle bracket thus returns as the
  // bracket itself, while a tag left unescaped vanishes, and the comparison with the written text
  // fails.
  if (!Qt::mightBeRichText(tip)) return tip;
  QTextDocument document;
  document.setHtml(tip);
  return document.toPlainText();
}

// A description of the parameter table (or a help text) may hold what reads as a tag: the tip beside
// the editor shows it as it is written, not as markup that hides part of it.
TEST_F(Fixture, TheEditorsHelpShowsTextsThatLookLikeMarkupAsTheyAre) {
  // The three descriptions hold no markup, a symbol in angle brackets that is also the HTML tag
  // for underlining, and a mix of tags, quotes and an ampersand.
  const char* descriptions[] = {"Уставка", "Напряжение <U> сети", "<b>Ток</b> & <img src=\"/x.png\">"};
  for (const char* description : descriptions) {
    SCOPED_TRACE(description);
    auto p = MakeParameter("Set.P", "STORED_DOT", description);
    model::TreeItem item = p->AddToTree(*ctrl_, nullptr, 27, 27, false);
    ctrl_->SetHelpProvider([](const model::Parameter& q) { return ParameterHelpTexts(q, std::string(), {}); });
    OpenEditor(item, kValue);
    ASSERT_NE(ctrl_->TextEditor(), nullptr);
    const auto [title, text] = ParameterHelpTexts(*p, std::string(), {});
    EXPECT_TRUE(title.startsWith(QString::fromUtf8(description)));
    const std::string written = (title + "\n" + text).toStdString();
    // The tip stored on the editor and the tip on display at this moment are separate texts, so
    // both are compared.
    EXPECT_EQ(ShownTipText(ctrl_->TextEditor()->toolTip()).toStdString(), written);
    EXPECT_EQ(ShownTipText(QToolTip::text()).toStdString(), written);
    // Taking the focus away ends the edit, and the rows are deleted while the parameter still
    // lives. It is destroyed at the end of the round, and no row should refer to it after that.
    ctrl_->setFocus();
    QApplication::processEvents();
    ctrl_->DeleteAllItems();
  }
}

// --- time conversion ------------------------------------------------------------------------------

TEST(TimeConversion, PlainSecondsBecomeMinutesAndSeconds) {
  // Pairs of typed and shown text. Digits alone, with spaces around them allowed, count as
  // seconds: 125 is 2 * 60 + 5, hence "02:05". Minutes aren't carried into hours, so 6000 gives
  // "100:00". A colon, letter, sign or decimal point leaves the text as it was typed.
  const std::pair<const char*, const char*> cases[] = {
      {"90", "01:30"}, {"125", "02:05"}, {"0", "00:00"}, {" 75 ", "01:15"}, {"6000", "100:00"},
      {"1:30", "1:30"}, {"abc", "abc"}, {"12a", "12a"}, {"", ""}, {"-5", "-5"}, {"1.5", "1.5"},
  };
  for (const auto& [typed, shown] : cases) EXPECT_EQ(SecondsToTimeText(typed), shown) << typed;
}

// The conversion depends on the type and on the column. The same "90" turns into "01:30" for a
// CLK_frm parameter and stays "90" for a DEC_dot one. In column 1 of the polled time parameter
// "150" must not become "02:30", because that cell holds the period.
TEST_F(Fixture, OnlyTheValueOfATimeParameterIsConverted) {
  auto time = MakeParameter("t.Stp", "CLK_frm", "Время шага");
  auto number = MakeParameter("n.Obj", "DEC_dot", "Число объектов");
  auto polledTime = MakeParameter("t.rUn", "CLK_frm", "Время работы");
  polledTime->CreatePollTimer();
  model::TreeItem t = time->AddToTree(*ctrl_, nullptr, 27, 27, false);
  model::TreeItem n = number->AddToTree(*ctrl_, nullptr, 27, 27, false);
  model::TreeItem p = polledTime->AddToTree(*ctrl_, nullptr, 17, 17, false);

  EditCell(t, kValue, "90");
  EXPECT_EQ(Text(t, kValue), "01:30");
  EditCell(t, kValue, "1:30");
  EXPECT_EQ(Text(t, kValue), "1:30");
  EditCell(t, kValue, "abc");
  EXPECT_EQ(Text(t, kValue), "abc");  // left for the value check to refuse
  EditCell(n, kValue, "90");
  EXPECT_EQ(Text(n, kValue), "90");
  EditCell(p, 1, "150");  // the poll period of a time parameter is milliseconds, not a time
  EXPECT_EQ(Text(p, 1), "150");
}

// --- in-place editing: drop-down list --------------------------------------------------------------

class ListFixture : public Fixture {
protected:
  // Gives nullptr when the control opened no list, which the access test relies on. The list
  // belongs to the control, so the pointer must not be used once the edit has ended.
  CTreeListComboBox* OpenList(model::TreeItem item, int column = kValue) {
    OpenEditor(item, column);
    return ctrl_->ListChooser();
  }
  static std::vector<std::string> Entries(const CTreeListComboBox& combo) {
    std::vector<std::string> out;
    for (int i = 0; i < combo.count(); ++i) out.push_back(combo.itemText(i).toStdString());
    return out;
  }
};

TEST_F(ListFixture, ListShowsTheItemsAndSelectsTheCurrentText) {
  struct Case {
    const char* type;
    const char* current;
    std::vector<std::string> entries;
    const char* selected;
  };
  // The type is split at colons and its underscores are shown as spaces. The current text picks an
  // entry that begins with it, without case: "Вы" selects "Выкл", and "ручной режим" selects
  // "Ручной режим". A text that begins no entry is appended and selected, so a value unknown to
  // the type isn't swapped for another one. This is also how a hidden item gets into the list,
  // when it is the current value.
  const std::vector<Case> cases = {
      {"Выкл:Вкл", "Вкл", {"Выкл", "Вкл"}, "Вкл"},
      {"Выкл:Вкл", "Авария", {"Выкл", "Вкл", "Авария"}, "Авария"},           // begins no entry: appended
      {"Выкл::Вкл:Сервис<hide>", "Вы", {"Выкл", "Вкл"}, "Выкл"},               // empty and hidden items left out
      {"Выкл:Вкл:Сервис<hide>", "Сервис<hide>", {"Выкл", "Вкл", "Сервис<hide>"}, "Сервис<hide>"},
      {"По_умолчанию:Ручной_режим", "ручной режим", {"По умолчанию", "Ручной режим"}, "Ручной режим"},
  };
  for (const Case& c : cases) {
    auto p = MakeParameter("rEg", c.type);
    model::TreeItem item = p->AddToTree(*ctrl_, nullptr, 28, 28, false);
    ctrl_->SetItemText(item, kValue, c.current);
    CTreeListComboBox* combo = OpenList(item);
    ASSERT_NE(combo, nullptr) << c.type;
    EXPECT_EQ(Entries(*combo), c.entries) << c.type;
    EXPECT_EQ(combo->currentText().toStdString(), c.selected) << c.type;
    ctrl_->EndEdit();
    EXPECT_EQ(Text(item, kValue), c.current);  // closed without storing
    ctrl_->DeleteAllItems();
  }
}

TEST_F(ListFixture, PrefixSearchThenEnterStoresTheEntryAndEscapeCancelsIt) {
  auto p = MakeParameter("PrtY", "Отсутствует:Четность:Нечетность");
  model::TreeItem item = p->AddToTree(*ctrl_, nullptr, 28, 28, false);
  ctrl_->SetItemText(item, kValue, "Отсутствует");

  // Escape goes first so that both rounds start from "Отсутствует". In the other order
  // "Нечетность" would already be stored, and the cancelled round could not show that the old text
  // survives.
  for (Qt::Key end : {Qt::Key_Escape, Qt::Key_Return}) {
    CTreeListComboBox* combo = OpenList(item);
    ASSERT_NE(combo, nullptr);
    std::vector<EditEndNotification> seen;
    auto connection = QObject::connect(ctrl_.get(), &CTreeListCtrl::editEndNotified,
                                       [&seen](const EditEndNotification& n) { seen.push_back(n); });
    testing::TypeText(combo, QStringLiteral("не"));  // prefix search, without case
    EXPECT_EQ(combo->currentText().toStdString(), "Нечетность");
    QTest::keyClick(combo, end);
    QApplication::processEvents();
    QObject::disconnect(connection);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].code, kEndEditListCode);
    EXPECT_EQ(seen[0].cancelled, end == Qt::Key_Escape);
    EXPECT_EQ(Text(item, kValue), end == Qt::Key_Escape ? "Отсутствует" : "Нечетность");
    EXPECT_EQ(ctrl_->ListChooser(), nullptr);
  }
}

// A type of just "COM1" already makes the row a list row. The entries then come from the port
// lister and not from that type, and opening the list writes them back into the parameter as its
// new type, joined by colons.
TEST_F(ListFixture, PortListOffersTheComputersPortsAndKeepsThemAsTheType) {
  ctrl_->SetPortLister([] { return std::vector<std::string>{"COM1", "COM3", "COM12"}; });
  auto port = MakeParameter("Port", "COM1");
  model::TreeItem item = port->AddToTree(*ctrl_, nullptr, 28, 28, false);
  ASSERT_TRUE(ctrl_->GetItemData(item)->m_bEditList);

  ctrl_->SetItemText(item, kValue, "COM3");
  CTreeListComboBox* combo = OpenList(item);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(Entries(*combo), (std::vector<std::string>{"COM1", "COM3", "COM12"}));
  EXPECT_EQ(combo->currentText(), "COM3");
  EXPECT_EQ(port->Type(), "COM1:COM3:COM12");
  ctrl_->EndEdit();

  ctrl_->SetItemText(item, kValue, "COM7");  // a port that is gone is still offered
  combo = OpenList(item);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(Entries(*combo), (std::vector<std::string>{"COM1", "COM3", "COM12", "COM7"}));
  EXPECT_EQ(combo->currentText(), "COM7");
}

// Two conditions must hold before column 3 opens a list: full access, and a parameter that has
// attributes of its own. With a period of 8, index 16 has them, being 2 * 8; index 17 leaves a
// remainder of 1, so it gets no list even at full access.
TEST_F(ListFixture, EditAttributeIsChosenFromAListAtFullAccessOnly) {
  auto p = MakeParameter("Set.P", "STORED_DOT");
  p->m_nAttrPeriod = 8;
  p->m_nLinearIndex = 16;
  p->SetValue("1.000");
  p->SetAccess(1);
  model::TreeItem item = p->AddToTree(*ctrl_, nullptr, 27, 27, false);
  ASSERT_EQ(Text(item, 3), model::texts::kEditable);

  model::theAppState().m_nAccessLevel = model::kAccessMiddle;
  EXPECT_EQ(OpenList(item, 3), nullptr);
  model::theAppState().m_nAccessLevel = model::kAccessFull;
  CTreeListComboBox* combo = OpenList(item, 3);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(Entries(*combo), (std::vector<std::string>{model::texts::kEditable, model::texts::kNotEditable}));
  ctrl_->EndEdit();
  p->m_nLinearIndex = 17;  // shares the attributes of index 16
  EXPECT_EQ(OpenList(item, 3), nullptr);
  // The access level belongs to the application state and not to the control, so it would outlast
  // this test; it is lowered again for the tests that follow.
  model::theAppState().m_nAccessLevel = model::kAccessMinimal;
}

// --- the look -------------------------------------------------------------------------------------

TEST_F(Fixture, GrabbedTreeShowsImagesCheckBoxesAndColours) {
  // Builds one tree with the visual features side by side: grid, sort mark, branch and row images,
  // check boxes, a bold heading, four row colours and a selected red row. The picture is saved for
  // a person to look at; the checks themselves cover its size and the single images at the end.
  ctrl_->m_bGridLines = true;
  ctrl_->m_crGrid = 0xC8C8C8;
  ctrl_->SetSortImage(0, 0);
  model::TreeItem root = ctrl_->InsertItem("Конфигурация GVZ880 (демо)", 25, 25, false, false, nullptr,
                                           model::InsertAt::Last);
  model::TreeItem device = ctrl_->InsertItem("Параметры прибора", 1, 1, false, false, root, model::InsertAt::Last);
  const std::pair<const char*, int> branches[] = {{"Сетевые параметры прибора", 4}, {"Вход №1", 5},
                                                  {"Канал №1", 6}, {"Регулятор №1", 8},
                                                  {"БУИМ типа \"Нагреватель\"", 43}, {"БУИМ типа \"Холодильник\"", 44}};
  for (const auto& [label, image] : branches) ctrl_->InsertItem(label, image, image, false, false, device, model::InsertAt::Last);
  // The first branch inserted, the one for the network parameters, takes the parameter rows.
  model::TreeItem net = ctrl_->GetFirstOrLastChild(device, true);
  struct Row {
    const char* label;
    const char* name;
    const char* value;
    int image;
    model::Colour colour;
    const char* status;
  };
  const Row rows[] = {
      {"Скорость обмена", "bPS", "9600", 28, model::kColourBlack, ""},
      {"Собственный адрес прибора", "Addr", "16", 27, model::kColourGreen, ""},
      {"Версия программы", "ver", model::texts::kNoData, 30, model::kColourBlack, ""},
      {"Длина адреса RS-485", "A.Len", "8", 28, model::kColourRed, "Нет ответа от прибора"},
      {"Четность", "PrtY", "Отсутствует", 28, model::kColourBlue, "Знач-е в приборе: Четность"},
  };
  for (const Row& r : rows) {
    model::TreeItem item = ctrl_->InsertItem(r.label, r.image, r.image, true, false, net, model::InsertAt::Last);
    // The two empty strings fill columns 3 and 4, so the status text lands in column 5.
    ctrl_->SetItemTexts(item, r.name, r.value, "", "", r.status, r.colour);
  }
  model::TreeItem oper = ctrl_->InsertItem("Оперативные параметры", 3, 3, false, false, root, model::InsertAt::Last);
  model::TreeItem heading = ctrl_->InsertItem(testing::kHeadingLabel, 49, 49, false, false, oper, model::InsertAt::Last);
  ctrl_->SetItemBold(heading, true);
  // One polled row is ticked and the other isn't, so both pictures of the check box appear in the
  // image.
  for (int i = 0; i < 2; ++i) {
    model::TreeItem polled = ctrl_->InsertItem(i == 0 ? "Значение с измерителя" : "Значение регулятора", 17, 17, true,
                                               false, oper, model::InsertAt::Last);
    ctrl_->SetItemTexts(polled, "1000", i == 0 ? "23.500" : "0.000", "", "", "", model::kColourBlack);
    ctrl_->SetItemStateImage(polled, i == 0 ? model::kStateImageOn : model::kStateImageOff);
  }
  ctrl_->expandAll();
  // The index counts from 0 in the order of the rows table, so a row added before "A.Len" would
  // move the selection to another one.
  ctrl_->SetCurrentItem(ctrl_->ItemFromHandle(net)->child(3));  // the red row, selected
  QApplication::processEvents();

  const QPixmap shot = ctrl_->grab();
  const QString path = QStringLiteral(GVZ_BINARY_DIR "/tree_list_ctrl.png");
  ASSERT_TRUE(shot.save(path));
  EXPECT_EQ(shot.size(), ctrl_->size());
  // Every image the tree uses is drawn, and no two of the ones named by the model look alike.
  const int named[] = {0, 1, 2, 3, 4, 17, 19, 20, 25, 27, 28, 30, 42, 43, 44, 46, 49};
  // Each image is compared with those before it, so every pair is met once: 17 images give 136
  // pairs. Two that looked alike would leave two kinds of row indistinguishable in the tree.
  for (std::size_t i = 0; i < std::size(named); ++i) {
    const QImage a = TreeImage(named[i]).toImage();
    EXPECT_FALSE(a.isNull());
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(a, TreeImage(named[j]).toImage()) << named[i] << " " << named[j];
  }
  // States 1 and 3 have to look different, and state 0 stands for no box at all, hence the null
  // picture.
  EXPECT_NE(StateImage(1).toImage(), StateImage(3).toImage());
  EXPECT_TRUE(StateImage(0).isNull());
}

}  // namespace
}  // namespace ui
