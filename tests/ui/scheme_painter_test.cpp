// The scheme on a QPainter, checked pixel by pixel: the mapping of scheme units (y upwards) onto the
// image, pens, fills, text, the scheme's own images and the font it falls back on; and the zone's two
// question dialogs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include "model/scheme_link_texts.h"
#include "ui/scheme_painter.h"
#include "ui/zone_question_dialogs.h"

namespace ui {
namespace {

namespace lt = model::scheme_link_texts;
using model::SchemePoint;

// Pure white is only 15 away from this by Count's measure, inside its default tolerance of 40, so
// checks that must tell paper from a near-white fill compare exactly, through At or with tolerance
// 0.
const QColor kPaper(250, 250, 250);

// GoogleTest builds a new fixture for each test, so drawings add up on the image within one test
// but do not leak into the next.
class SchemePainterTest : public ::testing::Test {
protected:
  // QImage leaves its pixels uninitialised, so without the fill the checks for untouched paper
  // would read garbage.
  SchemePainterTest() : image(400, 300, QImage::Format_RGB32) { image.fill(kPaper); }

  // Draws on the image: one pixel per scheme unit, the scheme point (0, 0) at the image's corner.
  void Paint(const std::function<void(SchemePainter&)>& draw, double scale = 1.0) {
    // The painter ends when Paint returns, so the pixels are complete before they are read. An
    // image takes one active painter at a time: `draw` must not call Colour, which opens its own.
    QPainter painter(&image);
    SchemePainter canvas(painter, scale, QPointF(0, 0));
    draw(canvas);
  }
  QColor At(int x, int y) const { return image.pixelColor(x, y); }
  // Pixels of the rectangle (in image pixels) whose colour is `colour` give or take a little.
  int Count(const QRect& area, const QColor& colour, int tolerance = 40) const {
    int n = 0;
    // QRect's bottom() and right() are the last row and column inside, hence <=. QRect(96, 100,
    // 10, 1) visits exactly ten pixels, x 96 to 105.
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) {
        const QColor c = At(x, y);
        // The tolerance bounds the sum of the three channel differences, not each one: 13 off in
        // every channel gives 39 and still counts at 40, 14 gives 42 and does not.
        if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                std::abs(c.blue() - colour.blue()) <=
            tolerance) {
          ++n;
        }
      }
    }
    return n;
  }
  // Takes the expected colour from the canvas itself, so the tests hold no fixed RGB value for the
  // system colours. Nothing is drawn, but a painter is opened on the image, so call it only when
  // no other is active.
  QColor Colour(model::SystemColor role) {
    QPainter painter(&image);
    return ToQColor(SchemePainter(painter, 1, {}).SystemColour(role));
  }

  QImage image;
};

TEST_F(SchemePainterTest, SchemeUnitsGrowUpwardsAndRectanglesAreFilled) {
  const model::SchemePen red{4, model::PenStyle::Solid, {255, 0, 0}};
  Paint([&](SchemePainter& c) {
    c.SetPen(red);
    c.Rectangle({100, -50, 200, -150});  // left, top, right, bottom
  });
  EXPECT_EQ(At(100, 100), QColor(255, 0, 0)) << "the left edge";
  EXPECT_EQ(At(150, 50), QColor(255, 0, 0)) << "the top edge, y -50 is 50 pixels down";
  EXPECT_EQ(At(150, 150), QColor(255, 0, 0)) << "the bottom edge";
  EXPECT_EQ(At(150, 100), Colour(model::SystemColor::Window)) << "filled with the window colour";
  EXPECT_EQ(At(150, 40), kPaper) << "nothing above";
  // Four units wide at one pixel per unit.
  EXPECT_EQ(Count(QRect(96, 100, 10, 1), QColor(255, 0, 0), 0), 4);

  // At a scale and with an origin, the same rectangle lands elsewhere.
  image.fill(kPaper);
  {
    // The inner scope ends this painter before Colour opens another below. The origin is in scheme
    // units and is subtracted before scaling: (200, -150) becomes ((200 - 100) * 0.5, 150 * 0.5) =
    // (50, 75).
    QPainter painter(&image);
    SchemePainter canvas(painter, 0.5, QPointF(100, 0));
    canvas.SetPen({2, model::PenStyle::Solid, {0, 0, 255}});
    canvas.Rectangle({100, -50, 200, -150});
    EXPECT_EQ(canvas.Map({200, -150}), QPointF(50, 75));
  }
  // The rectangle now spans x 0 to 50 and y 25 to 75. Its pen of 2 units is one pixel wide, so the
  // top edge gives about 50 blue pixels; 40 leaves room at the ends.
  EXPECT_GT(Count(QRect(0, 24, 52, 3), QColor(0, 0, 255)), 40) << "the top edge at y 25";
  EXPECT_EQ(At(25, 50), Colour(model::SystemColor::Window));
}

TEST_F(SchemePainterTest, LinesCirclesEllipsesAndDashes) {
  Paint([](SchemePainter& c) {
    c.SetPen({2, model::PenStyle::Solid, {0, 0, 0}});
    c.Polyline({{10, -20}, {390, -20}});
    c.SetPen({2, model::PenStyle::Dash, {0, 0, 0}});
    c.Polyline({{10, -60}, {390, -60}});
    c.SetPen({2, model::PenStyle::Solid, {0, 128, 0}});
    c.Circle({100, -150}, 18);
    c.Ellipse({200, -120, 360, -180});
  });
  // A pen of 2 fills two of the strip's three rows, whichever side of y 20 the second falls on.
  // Columns 10 to 390 make 381, so a single missing pixel fails the check.
  EXPECT_EQ(Count(QRect(10, 19, 381, 3), QColor(0, 0, 0)), 2 * 381) << "solid: unbroken";
  const int dashed = Count(QRect(10, 59, 381, 3), QColor(0, 0, 0));
  // The two bounds leave the dash pattern open: enough must be drawn to be a line, and at least
  // 100 of the 762 pixels must be missing.
  EXPECT_GT(dashed, 200);
  EXPECT_LT(dashed, 2 * 381 - 100) << "dashed: with gaps";
  EXPECT_GT(Count(QRect(116, 148, 5, 5), QColor(0, 128, 0)), 0) << "the circle's right side at x 118";
  EXPECT_EQ(At(100, 150), Colour(model::SystemColor::Window)) << "the circle is filled";
  EXPECT_GT(Count(QRect(198, 145, 5, 10), QColor(0, 128, 0)), 0) << "the ellipse's left end";
  EXPECT_EQ(Count(QRect(230, 128, 5, 5), QColor(0, 128, 0)), 0) << "the ellipse's corner stays empty";
}

TEST_F(SchemePainterTest, TextIsCentredInItsRectangleAndMayRunOver) {
  const model::ElementRect box{100, -100, 300, -200};
  Paint([&](SchemePainter& c) {
    c.SetFont({"Arial Cyr", 30, 700});
    // The box covers pixels (100, 100) to (300, 200), so centred text lies around (200, 150),
    // where the first count below looks. The wide tolerance of 120 also takes in the softened
    // edges of the letters.
    c.Text("Вход", box, model::kTextCentre | model::kTextMiddle | model::kTextWordWrap | model::kTextNoClip);
    c.Text("Вычислитель_без_переноса", {100, -250, 140, -290},
           model::kTextCentre | model::kTextMiddle | model::kTextNoClip);
  });
  const QColor ink = Colour(model::SystemColor::WindowText);
  EXPECT_GT(Count(QRect(150, 130, 100, 40), ink, 120), 30) << "ink in the middle";
  EXPECT_EQ(Count(QRect(100, 100, 40, 25), ink, 120), 0) << "none in the upper left corner";
  EXPECT_EQ(Count(QRect(260, 175, 40, 25), ink, 120), 0) << "none in the lower right corner";
  // The second box is only 40 pixels wide, x 100 to 140. Both strips lie outside it, so ink in
  // them shows that the word is neither clipped nor wrapped, and ink on both sides that it stays
  // centred.
  EXPECT_GT(Count(QRect(0, 255, 95, 30), ink, 120), 0) << "a long word runs over both sides";
  EXPECT_GT(Count(QRect(145, 255, 100, 30), ink, 120), 0);
}

TEST_F(SchemePainterTest, ImagesFillTheirSquareBelowAndRightOfTheirPoint) {
  Paint([](SchemePainter& c) {
    c.Image(model::SchemeImage::ZonePositive, {10, -10});
    c.Image(model::SchemeImage::ZoneNegative, {60, -10});
    c.Image(model::SchemeImage::NoData, {110, -10});
    c.Image(model::SchemeImage::MissingLinkedData, {160, -10});
  }, 2.0);
  // Two pixels per unit: each image covers 64 pixels from (2x, 20).
  EXPECT_GT(Count(QRect(20, 20, 64, 64), QColor(200, 45, 40)), 500) << "304: a red plus";
  EXPECT_GT(Count(QRect(120, 20, 64, 64), QColor(45, 95, 200)), 500) << "305: a blue minus";
  EXPECT_GT(Count(QRect(220, 20, 64, 64), QColor(235, 235, 238), 10), 500) << "308: a grey sheet";
  EXPECT_GT(Count(QRect(320, 20, 64, 64), QColor(255, 210, 110), 10), 500) << "309: an amber sheet";
  // The squares end at row 83 and the strip starts at 86, so slight smoothing at their lower edge
  // would not matter. Tolerance 0 demands bare paper across all four images and the gaps between
  // them.
  EXPECT_EQ(Count(QRect(20, 86, 364, 10), kPaper, 0), 364 * 10) << "nothing below the squares";

  std::vector<QImage> images;
  for (auto image : {model::SchemeImage::ZonePositive, model::SchemeImage::ZoneNegative, model::SchemeImage::NoData,
                     model::SchemeImage::MissingLinkedData}) {
    const QPixmap pixmap = SchemeBitmap(image);
    EXPECT_EQ(pixmap.size(), QSize(32, 32));
    images.push_back(pixmap.toImage());
  }
  // Starting j at i + 1 compares each pair once and no image with itself; two roles sharing one
  // picture would fail here.
  for (std::size_t i = 0; i < images.size(); ++i) {
    for (std::size_t j = i + 1; j < images.size(); ++j) EXPECT_NE(images[i], images[j]) << i << " " << j;
  }
}

TEST(SchemeFontTest, ArialCyrWhenPresentElseAMetricallyAlikeSansWithCyrillic) {
  struct Row {
    QStringList installed;
    const char* chosen;
  };
  // The rows fix the order of choice: the family asked for, Liberation Sans, DejaVu Sans, then the
  // fallback passed in. The second row also shows that case is ignored and that the list's order
  // does not count: "liberation sans" comes last, yet wins and is returned in its usual spelling.
  const Row rows[] = {
      {{"DejaVu Sans", "Arial Cyr", "Liberation Sans"}, "Arial Cyr"},
      {{"DejaVu Sans", "liberation sans"}, "Liberation Sans"},
      {{"Noto Sans", "DejaVu Sans"}, "DejaVu Sans"},
      {{"Noto Sans"}, "Системный"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ChooseSchemeFontFamily("Arial Cyr", row.installed, "Системный"), QString::fromUtf8(row.chosen))
        << row.installed.join(",").toStdString();
  }
  // A family the system has is used as asked.
  EXPECT_EQ(ChooseSchemeFontFamily("Noto Sans", {"Noto Sans", "DejaVu Sans"}, "x"), "Noto Sans");

  // This machine has one of the three (the install script brings DejaVu Sans), and it writes Cyrillic.
  const QString family = SchemeFontFamily("Arial Cyr");
  EXPECT_TRUE(QFontDatabase::families().contains(family)) << family.toStdString();
  // This fails on a machine with none of the three families, where the choice would drop to the
  // system's font.
  EXPECT_TRUE(family == "Arial Cyr" || family == "Liberation Sans" || family == "DejaVu Sans") << family.toStdString();
  EXPECT_TRUE(QFontDatabase::writingSystems(family).contains(QFontDatabase::Cyrillic));
}

// --- the zone's questions --------------------------------------------------------------------------

TEST(ZoneQuestionDialogsTest, EachButtonGivesItsAnswer) {
  struct Row {
    const char* what;
    // Makes a new dialog for each row, so no answer carries over from the row before; the loop's
    // unique_ptr takes ownership.
    std::function<ZoneQuestionDialog*()> make;
    const char* title;
    const char* text;
    const char* button;
    int answer;
    // Kept apart from the answer because 0 is also what a dialog reports before any button is
    // pressed; the result of exec() tells a cancel.
    bool accepted;
  };
  const Row rows[] = {
      {"(+)", [] { return new CZoneTypeDefinition; }, lt::kZoneDialogTitle, lt::kZoneDialogText, kZonePositiveName, 1, true},
      {"(-)", [] { return new CZoneTypeDefinition; }, lt::kZoneDialogTitle, lt::kZoneDialogText, kZoneNegativeName, -1, true},
      {"polarity cancelled", [] { return new CZoneTypeDefinition; }, lt::kZoneDialogTitle, lt::kZoneDialogText, kCancelName, 0, false},
      {"two positions", [] { return new CIMTypeDefinition; }, lt::kActuatorDialogTitle, lt::kActuatorDialogText, kTwoPositionName, 1, true},
      {"three positions", [] { return new CIMTypeDefinition; }, lt::kActuatorDialogTitle, lt::kActuatorDialogText, kThreePositionName, 2, true},
      {"type cancelled", [] { return new CIMTypeDefinition; }, lt::kActuatorDialogTitle, lt::kActuatorDialogText, kCancelName, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::unique_ptr<ZoneQuestionDialog> dialog(row.make());
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8(row.title));
    EXPECT_EQ(dialog->Answer(), 0);
    bool hasText = false;
    for (QLabel* label : dialog->findChildren<QLabel*>()) hasText |= label->text() == QString::fromUtf8(row.text);
    EXPECT_TRUE(hasText);
    // Must stop the test here: without the button the click below could not happen, and exec()
    // would wait for an answer that does not come.
    ASSERT_NE(dialog->Button(row.button), nullptr);
    // Queued before exec(), which blocks: the zero timer fires once the dialog's own event loop
    // runs. Capturing by reference is fine because exec() returns within the same pass of the
    // loop.
    QTimer::singleShot(0, dialog.get(), [&] { dialog->Button(row.button)->click(); });
    EXPECT_EQ(dialog->exec(), row.accepted ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_EQ(dialog->Answer(), row.answer);
  }
  CZoneTypeDefinition zone;
  EXPECT_FALSE(zone.findChild<QLabel*>(kZoneIconName)->pixmap().isNull()) << "the question icon";
  EXPECT_EQ(zone.Button(kZonePositiveName)->text(), QString::fromUtf8("Да, (+)"));
  EXPECT_EQ(zone.Button(kZoneNegativeName)->text(), QString::fromUtf8("Да, (-)"));
  EXPECT_EQ(zone.Button(kCancelName)->text(), QString::fromUtf8("Отмена"));
  CIMTypeDefinition actuator;
  EXPECT_EQ(actuator.Button(kTwoPositionName)->text(), QString::fromUtf8("2х-позиц-ый"));
  EXPECT_EQ(actuator.Button(kThreePositionName)->text(), QString::fromUtf8("3х-позиц-ый"));
  EXPECT_FALSE(actuator.findChild<QLabel*>(kActuatorIconName)->pixmap().isNull());
}

TEST(ZoneQuestionDialogsTest, TheModelsQuestionsAreAskedWithTheDialogs) {
  QtZoneQuestions questions;
  // AskPolarity and AskActuatorType open their dialogs themselves and hand out no pointer, so the
  // click finds the dialog as the active modal widget. `button` is captured by value, since press
  // has returned by the time the timer fires.
  auto press = [](const char* button) {
    QTimer::singleShot(0, [button] {
      auto* dialog = qobject_cast<ZoneQuestionDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      dialog->Button(button)->click();
    });
  };
  // Each press must come before its question, because the question blocks until a button is
  // clicked, and each press serves one question only.
  press(kZoneNegativeName);
  EXPECT_EQ(questions.AskPolarity(), -1);
  press(kThreePositionName);
  EXPECT_EQ(questions.AskActuatorType(), 2);
  press(kCancelName);
  EXPECT_EQ(questions.AskActuatorType(), 0);
}

}  // namespace
}  // namespace ui
