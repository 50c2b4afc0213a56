/*
 * Supplies the program's small images from two sources: pixel data compiled in from XPM files and
 * looked up by name, and vector drawings painted on demand and chosen by number. For a tree image,
 * TreeImage asks PainterFor for a drawing function, Draw runs it on a transparent pixmap, and the
 * result is kept in a cache. StateImage paints its two check boxes through the same Draw, while
 * FrameIcon and ProgramImages start from the named XPM data. Pixmaps need a running
 * QGuiApplication, so the functions must not be called before it exists.
 */
#include "ui/icons.h"

#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QBitmap>
#include <QPolygonF>

#include <string_view>

namespace ui {
namespace {

// The icon files (drawn for this program as XPM pixel art), compiled in as the image data they are: a
// pixmap is made from the data at once, with no resource lookup and no image reader for each icon.
#include "resources/icons/frame_app.xpm"
#include "resources/icons/frame_table.xpm"
#include "resources/icons/frame_trees.xpm"
#include "resources/icons/table_programs.xpm"
#include "resources/icons/toolbar_about.xpm"
#include "resources/icons/toolbar_auto_read.xpm"
#include "resources/icons/toolbar_compare.xpm"
#include "resources/icons/toolbar_new.xpm"
#include "resources/icons/toolbar_next_problem.xpm"
#include "resources/icons/toolbar_open.xpm"
#include "resources/icons/toolbar_prev_problem.xpm"
#include "resources/icons/toolbar_read_all.xpm"
#include "resources/icons/toolbar_read_branch.xpm"
#include "resources/icons/toolbar_save.xpm"
#include "resources/icons/toolbar_write_all.xpm"
#include "resources/icons/toolbar_write_branch.xpm"
#include "resources/icons/toolbar_write_changed.xpm"

// Both pointers refer to static data, the literal and the compiled-in XPM array, so nothing here
// is owned or freed.
struct IconData {
  const char* name;
  const char* const* xpm;
};
// A further icon needs its include above and a row here; the name is what callers pass to
// FrameIcon.
constexpr IconData kIcons[] = {
    {"frame_app", frame_app},
    {"frame_table", frame_table},
    {"frame_trees", frame_trees},
    {"table_programs", table_programs},
    {"toolbar_about", toolbar_about},
    {"toolbar_auto_read", toolbar_auto_read},
    {"toolbar_compare", toolbar_compare},
    {"toolbar_new", toolbar_new},
    {"toolbar_next_problem", toolbar_next_problem},
    {"toolbar_open", toolbar_open},
    {"toolbar_prev_problem", toolbar_prev_problem},
    {"toolbar_read_all", toolbar_read_all},
    {"toolbar_read_branch", toolbar_read_branch},
    {"toolbar_save", toolbar_save},
    {"toolbar_write_all", toolbar_write_all},
    {"toolbar_write_branch", toolbar_write_branch},
    {"toolbar_write_changed", toolbar_write_changed},
};

// Compares the names exactly, case included, and gives a null pixmap when none matches. FrameIcon
// and ProgramImages rely on that null for their own empty results.
QPixmap IconPixmap(std::string_view name) {
  for (const IconData& icon : kIcons) {
    if (name == icon.name) return QPixmap(icon.xpm);
  }
  return {};
}

// One palette for all images, so that the tree looks of a piece.
const QColor kInk(60, 60, 70);
// The fill of both folder images; SubFolder takes a lighter shade of it, so a change here moves
// both.
const QColor kFolder(232, 190, 80);
const QColor kFolderEdge(170, 130, 40);
const QColor kBlue(60, 110, 200);
const QColor kGreen(40, 150, 80);
const QColor kRed(200, 50, 40);
const QColor kGrey(150, 150, 155);
const QColor kPaper(250, 250, 245);

using Painter = void (*)(QPainter&);

void Folder(QPainter& p, const QColor& fill) {
  QPainterPath path;
  path.moveTo(1.5, 4.5);
  path.lineTo(6, 4.5);
  path.lineTo(7.5, 6);
  path.lineTo(14.5, 6);
  path.lineTo(14.5, 13.5);
  path.lineTo(1.5, 13.5);
  path.closeSubpath();
  p.setPen(QPen(kFolderEdge, 1));
  p.setBrush(fill);
  p.drawPath(path);
}

// A rounded block with a white mark inside: the function blocks of the device.
void Block(QPainter& p, const QColor& fill) {
  p.setPen(QPen(fill.darker(140), 1));
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
  // The white pen and the empty brush stay set on return, and the callers draw their mark with
  // them straight away. Closed shapes such as the ellipse in Regulator or the polygon in Zone
  // therefore come out as outlines.
  p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
}

void Page(QPainter& p) {
  // The step from (10, 1.5) to (12.5, 4) cuts off the upper right corner of the sheet.
  QPolygonF sheet({{3.5, 1.5}, {10, 1.5}, {12.5, 4}, {12.5, 14.5}, {3.5, 14.5}});
  p.setPen(QPen(kInk, 1));
  p.setBrush(kPaper);
  p.drawPolygon(sheet);
  p.drawLine(QPointF(5.5, 7), QPointF(10.5, 7));
  p.drawLine(QPointF(5.5, 9.5), QPointF(10.5, 9.5));
  p.drawLine(QPointF(5.5, 12), QPointF(9, 12));
}

void Element(QPainter& p) {
  p.setPen(QPen(kInk, 1));
  p.setBrush(kGrey.lighter(130));
  p.drawRect(QRectF(3.5, 3.5, 9, 9));
}
void DeviceParams(QPainter& p) {  // a chip
  p.setPen(QPen(kInk, 1));
  p.setBrush(QColor(70, 70, 80));
  p.drawRect(QRectF(4.5, 4.5, 7, 7));
  for (int i = 0; i < 3; ++i) {
    // Gives 5.5, 8 and 10.5, and each value places one pin on all four sides of the body, twelve
    // in total.
    const double c = 5.5 + 2.5 * i;
    p.drawLine(QPointF(c, 2), QPointF(c, 4.5));
    p.drawLine(QPointF(c, 11.5), QPointF(c, 14));
    p.drawLine(QPointF(2, c), QPointF(4.5, c));
    p.drawLine(QPointF(11.5, c), QPointF(14, c));
  }
}
void Computer(QPainter& p) {
  p.setPen(QPen(kInk, 1));
  p.setBrush(QColor(170, 210, 240));
  p.drawRect(QRectF(1.5, 2.5, 13, 8));
  p.setBrush(kInk);
  p.drawRect(QRectF(6.5, 10.5, 3, 2));
  p.drawRect(QRectF(3.5, 12.5, 9, 1.5));
}
void PlainFolder(QPainter& p) { Folder(p, kFolder); }
void SubFolder(QPainter& p) { Folder(p, kFolder.lighter(125)); }
void Network(QPainter& p) {  // two nodes on a line
  p.setPen(QPen(kBlue, 1.5));
  p.drawLine(QPointF(2, 12), QPointF(14, 12));
  p.drawLine(QPointF(5, 12), QPointF(5, 8));
  p.drawLine(QPointF(11, 12), QPointF(11, 8));
  p.setPen(QPen(kInk, 1));
  p.setBrush(kBlue.lighter(150));
  p.drawRect(QRectF(2.5, 2.5, 5, 5));
  p.drawRect(QRectF(8.5, 2.5, 5, 5));
}
void Input(QPainter& p) {
  Block(p, kBlue);
  p.drawLine(QPointF(3.5, 8), QPointF(10, 8));
  p.drawPolyline(QPolygonF({{7.5, 5}, {10.5, 8}, {7.5, 11}}));
  p.drawLine(QPointF(12, 4.5), QPointF(12, 11.5));
}
void Channel(QPainter& p) {
  Block(p, kGreen);
  QPainterPath wave;
  wave.moveTo(3.5, 8);
  // One period of a wave. As y grows downwards, the first curve is the crest and the second the
  // trough; the control points (6.5, 3) and (9.5, 13) lie on one line with the joint (8, 8), which
  // keeps the joint smooth.
  wave.cubicTo(5.5, 3, 6.5, 3, 8, 8);
  wave.cubicTo(9.5, 13, 10.5, 13, 12.5, 8);
  p.drawPath(wave);
}
void Calculator(QPainter& p) {  // a sum sign
  Block(p, kGreen.darker(115));
  p.drawPolyline(QPolygonF({{11, 4.5}, {5, 4.5}, {8.5, 8}, {5, 11.5}, {11, 11.5}}));
}
void Regulator(QPainter& p) {  // a dial
  Block(p, QColor(220, 120, 40));
  p.drawEllipse(QPointF(8, 8.5), 4, 4);
  p.drawLine(QPointF(8, 8.5), QPointF(10.5, 5.5));
}
void Inspector(QPainter& p) {  // a magnifier
  Block(p, QColor(130, 90, 180));
  p.drawEllipse(QPointF(7, 7), 3, 3);
  p.drawLine(QPointF(9.2, 9.2), QPointF(12, 12));
}
void Recorder(QPainter& p) {  // a bar chart
  Block(p, QColor(90, 140, 150));
  p.drawLine(QPointF(5, 12), QPointF(5, 8));
  p.drawLine(QPointF(8, 12), QPointF(8, 5));
  p.drawLine(QPointF(11, 12), QPointF(11, 9.5));
}
void Switch(QPainter& p) {
  Block(p, QColor(110, 110, 120));
  p.drawLine(QPointF(3.5, 11), QPointF(6, 11));
  p.drawLine(QPointF(6, 11), QPointF(11, 6));
  p.drawLine(QPointF(10, 11), QPointF(12.5, 11));
}
void Converter(QPainter& p) {  // one level in, another out
  Block(p, QColor(40, 150, 160));
  p.drawPolyline(QPolygonF({{3.5, 11}, {6.5, 11}, {6.5, 5}, {9.5, 5}, {9.5, 9}, {12.5, 9}}));
}
void SetPoint(QPainter& p) {  // a target
  p.setPen(QPen(kRed, 1.2));
  p.setBrush(Qt::white);
  // Drawn from the outside in: each circle is filled, so an outer one drawn later would cover
  // those inside it.
  p.drawEllipse(QPointF(8, 8), 6, 6);
  p.drawEllipse(QPointF(8, 8), 3.5, 3.5);
  p.setBrush(kRed);
  p.drawEllipse(QPointF(8, 8), 1.2, 1.2);
}
void Zone(QPainter& p) {  // a valve
  Block(p, QColor(160, 120, 70));
  // The edges cross on purpose of the shape: taken in this order, the four corners give two
  // triangles that meet at (8, 8). Listed around the rectangle, they would give a plain box.
  p.drawPolygon(QPolygonF({{4, 5}, {12, 11}, {12, 5}, {4, 11}}));
}
void Output(QPainter& p) {
  Block(p, kBlue.darker(120));
  p.drawLine(QPointF(4, 4.5), QPointF(4, 11.5));
  p.drawLine(QPointF(6, 8), QPointF(12.5, 8));
  p.drawPolyline(QPolygonF({{9.5, 5}, {12.5, 8}, {9.5, 11}}));
}
void Alarm(QPainter& p) {  // a warning triangle
  p.setPen(QPen(kRed.darker(120), 1));
  p.setBrush(QColor(250, 210, 60));
  p.drawPolygon(QPolygonF({{8, 1.5}, {14.5, 14}, {1.5, 14}}));
  p.setPen(QPen(kInk, 1.6, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(8, 6), QPointF(8, 10));
  // The round cap of the pen turns this single point into a dot 1.6 wide.
  p.drawPoint(QPointF(8, 12.2));
}
void Polled(QPainter& p) {  // a clock
  p.setPen(QPen(kInk, 1));
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(8, 8), 6.3, 6.3);
  p.setPen(QPen(kGreen.darker(110), 1.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(8, 8), QPointF(8, 4));
  p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
}
void ProgramTable(QPainter& p) {
  p.setPen(QPen(kInk, 1));
  p.setBrush(kPaper);
  p.drawRect(QRectF(1.5, 2.5, 13, 11));
  p.setBrush(kBlue.lighter(160));
  p.drawRect(QRectF(1.5, 2.5, 13, 3));
  p.drawLine(QPointF(6, 2.5), QPointF(6, 13.5));
  p.drawLine(QPointF(1.5, 9.5), QPointF(14.5, 9.5));
}
void PortSettings(QPainter& p) {  // a plug
  p.setPen(QPen(kInk, 1));
  p.setBrush(kGrey.lighter(120));
  p.drawRoundedRect(QRectF(3.5, 5.5, 9, 6), 1.5, 1.5);
  p.setPen(QPen(kInk, 1.5));
  p.drawLine(QPointF(6, 5.5), QPointF(6, 2));
  p.drawLine(QPointF(10, 5.5), QPointF(10, 2));
  p.drawLine(QPointF(8, 11.5), QPointF(8, 14.5));
}
void ServiceParams(QPainter& p) {  // a gear
  p.setPen(QPen(kInk, 1));
  p.setBrush(kGrey);
  for (int i = 0; i < 8; ++i) {
    // Each tooth starts from the untouched coordinates; without save and restore, the shift to the
    // centre and the turns would add up and carry the later teeth out of the image.
    p.save();
    p.translate(8, 8);
    p.rotate(45.0 * i);
    p.drawRect(QRectF(-1.2, -7, 2.4, 3));
    p.restore();
  }
  // Comes after the teeth to hide their inner ends: they reach from 4 to 7 units from the centre,
  // and this disc covers the first 4.8.
  p.drawEllipse(QPointF(8, 8), 4.8, 4.8);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(8, 8), 1.8, 1.8);
}
void Graph(QPainter& p) {
  p.setPen(QPen(kInk, 1));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(1.5, 1.5, 13, 13));
  p.setPen(QPen(kRed, 1.4));
  p.drawPolyline(QPolygonF({{3, 12}, {6, 8}, {9, 9.5}, {13, 4}}));
}
void Root(QPainter& p) {  // the controller
  p.setPen(QPen(kInk, 1));
  p.setBrush(QColor(90, 95, 110));
  p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 1.5, 1.5);
  p.setBrush(QColor(120, 230, 120));
  p.drawRect(QRectF(3.5, 4.5, 9, 4));
  p.setBrush(kRed);
  p.drawEllipse(QPointF(5, 11), 1, 1);
  p.setBrush(kGreen);
  p.drawEllipse(QPointF(8, 11), 1, 1);
}
void Editable(QPainter& p) {  // a pencil
  p.setPen(QPen(kInk, 1));
  p.setBrush(QColor(240, 200, 80));
  p.drawPolygon(QPolygonF({{3, 11}, {11, 3}, {13, 5}, {5, 13}}));
  p.setBrush(kInk);
  p.drawPolygon(QPolygonF({{3, 11}, {5, 13}, {2, 14}}));
}
void EditableList(QPainter& p) {  // a list with a selected line
  p.setPen(QPen(kInk, 1));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(1.5, 2.5, 13, 11));
  p.setBrush(kBlue.lighter(140));
  // The selection bar has no outline and is painted before the text lines, so that the middle line
  // stays visible on it; the pen is set again for those lines.
  p.setPen(Qt::NoPen);
  p.drawRect(QRectF(2, 6.5, 12, 3));
  p.setPen(QPen(kInk, 1));
  p.drawLine(QPointF(4, 4.5), QPointF(12, 4.5));
  p.drawLine(QPointF(4, 8), QPointF(12, 8));
  p.drawLine(QPointF(4, 11.5), QPointF(12, 11.5));
}
void ReadOnly(QPainter& p) {  // a padlock
  p.setPen(QPen(kInk, 1.4));
  p.setBrush(Qt::NoBrush);
  // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so 0 and 180
  // * 16 give the upper half. It ends at (4.5, 5.5) and (11.5, 5.5), where the two straight lines
  // carry the shackle down to the body.
  p.drawArc(QRectF(4.5, 1.5, 7, 8), 0, 180 * 16);
  p.drawLine(QPointF(4.5, 5.5), QPointF(4.5, 7.5));
  p.drawLine(QPointF(11.5, 5.5), QPointF(11.5, 7.5));
  p.setPen(QPen(kInk, 1));
  p.setBrush(kGrey);
  p.drawRect(QRectF(2.5, 7.5, 11, 7));
}
void ProtocolFile(QPainter& p) {
  // The page goes first, as the red dot lies over its lower right corner.
  Page(p);
  p.setPen(Qt::NoPen);
  p.setBrush(kRed);
  p.drawEllipse(QPointF(11.5, 12.5), 2.5, 2.5);
}
void Heater(QPainter& p) {  // a flame
  QPainterPath flame;
  flame.moveTo(8, 1.5);
  // The second curve ends at the starting point of the first, so the outline is closed without
  // closeSubpath.
  flame.cubicTo(13, 6, 14, 10, 8, 14.5);
  flame.cubicTo(2, 10, 3, 6, 8, 1.5);
  p.setPen(QPen(kRed.darker(120), 1));
  p.setBrush(QColor(240, 110, 40));
  p.drawPath(flame);
  p.setBrush(QColor(255, 220, 80));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(8, 10.5), 2, 3);
}
void Cooler(QPainter& p) {  // a snowflake
  p.setPen(QPen(kBlue, 1.5, Qt::SolidLine, Qt::RoundCap));
  // Three turns are enough for six arms, because each line runs through the centre and has a tip
  // at both ends: 0, 60 and 120 degrees.
  for (int i = 0; i < 3; ++i) {
    p.save();
    p.translate(8, 8);
    p.rotate(60.0 * i);
    p.drawLine(QPointF(0, -6.5), QPointF(0, 6.5));
    p.drawLine(QPointF(0, -4.5), QPointF(-2, -6));
    p.drawLine(QPointF(0, -4.5), QPointF(2, -6));
    p.drawLine(QPointF(0, 4.5), QPointF(-2, 6));
    p.drawLine(QPointF(0, 4.5), QPointF(2, 6));
    p.restore();
  }
}
void Connector(QPainter& p) {  // two chain links
  p.setPen(QPen(kBlue.darker(110), 1.6));
  p.setBrush(Qt::NoBrush);
  p.save();
  p.translate(8, 8);
  p.rotate(-45);
  // With the centre as origin the links span -6.5 to 1 and -1 to 6.5, so they overlap by 2 units;
  // the turn by -45 degrees makes the chain rise to the right.
  p.drawRoundedRect(QRectF(-6.5, -2.5, 7.5, 5), 2.5, 2.5);
  p.drawRoundedRect(QRectF(-1, -2.5, 7.5, 5), 2.5, 2.5);
  p.restore();
}
void Heading(QPainter& p) {  // a column header
  p.setPen(QPen(kInk, 1));
  p.setBrush(QColor(210, 215, 225));
  p.drawRect(QRectF(1.5, 3.5, 13, 4));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(1.5, 7.5, 13, 5));
  p.drawLine(QPointF(6.5, 3.5), QPointF(6.5, 12.5));
}
void Unknown(QPainter& p) {
  p.setPen(QPen(kGrey, 1));
  p.setBrush(kGrey.lighter(140));
  p.drawEllipse(QPointF(8, 8), 3, 3);
}

// Maps an image number to its drawing. The numbering has gaps: 23, 24, 26 and negative values, for
// instance, fall through to Unknown, so the result is never null and Draw can call it unchecked.
// The numbers are shared with the callers of TreeImage, so a case must keep its number.
Painter PainterFor(int index) {
  switch (index) {
    case 0: return Element;
    case 1: return DeviceParams;
    case 2: return Computer;
    case 3: return PlainFolder;
    case 4: return Network;
    case 5: return Input;
    case 6: return Channel;
    case 7: return Calculator;
    case 8: return Regulator;
    case 9: return Inspector;
    case 10: return Recorder;
    case 11: return Switch;
    case 12: return Converter;
    case 13: return SetPoint;
    case 14: return Zone;
    case 15: return Output;
    case 16: return Alarm;
    case 17: return Polled;
    case 18: return ProgramTable;
    case 19: return PortSettings;
    case 20: return ServiceParams;
    case 21: return Graph;
    case 22: return SubFolder;
    case 25: return Root;
    case 27: return Editable;
    case 28: return EditableList;
    case 30: return ReadOnly;
    case 42: return ProtocolFile;
    case 43: return Heater;
    case 44: return Cooler;
    case 46: return Connector;
    case 49: return Heading;
    default: return Unknown;
  }
}

QPixmap Draw(Painter painter) {
  // The drawings use fixed coordinates for 16 pixels and are not scaled; a larger kImageSize alone
  // would leave them in the upper left corner.
  QPixmap pixmap(kImageSize, kImageSize);
  // A new pixmap has undefined contents, so it is cleared before anything is painted.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  painter(p);
  return pixmap;
}

void CheckBox(QPainter& p, bool ticked) {
  p.setPen(QPen(kInk, 1));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(2.5, 2.5, 11, 11));
  if (!ticked) return;
  p.setPen(QPen(kGreen.darker(120), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(QPolygonF({{4.5, 8}, {7, 10.5}, {11.5, 5}}));
}
// Draw takes a plain function with the painter as its only argument; these two wrappers fix the
// ticked flag for it.
void EmptyBox(QPainter& p) { CheckBox(p, false); }
void TickedBox(QPainter& p) { CheckBox(p, true); }

}  // namespace

QPixmap TreeImage(int index) {
  // Painted once per number; the pixmaps are used on the user-interface thread only.
  static QHash<int, QPixmap> cache;
  // Numbers without a drawing are cached too, each under its own key. The caller gets a QPixmap by
  // value, which shares the image data and stays valid when the hash grows.
  auto it = cache.find(index);
  if (it == cache.end()) it = cache.insert(index, Draw(PainterFor(index)));
  return *it;
}

QPixmap StateImage(int state) {
  // Tested before the statics, so a state without an image paints nothing. From there on 1 is the
  // empty box, and 2, 3 and above share the ticked one.
  if (state <= 0) return {};
  static const QPixmap empty = Draw(EmptyBox);
  static const QPixmap ticked = Draw(TickedBox);
  return state == 1 ? empty : ticked;
}

// A QIcon made from a null pixmap is itself null, so an unknown name gives an action or tab
// without an image.
QIcon FrameIcon(std::string_view name) { return QIcon(IconPixmap(name)); }

std::vector<QPixmap> ProgramImages() {
  QPixmap strip = IconPixmap("table_programs");
  // The result is then an empty vector, so callers must check its size before they index it.
  if (strip.isNull()) return {};
  // White is the transparent colour of the strip.
  strip.setMask(strip.createMaskFromColor(Qt::white, Qt::MaskInColor));
  std::vector<QPixmap> images;
  // The mask is already on the strip, and copy takes it along into each piece. Only full squares
  // are cut: a strip 40 wide gives the pieces at 0 and 16, and the last 8 pixels are dropped.
  for (int x = 0; x + kImageSize <= strip.width(); x += kImageSize) images.push_back(strip.copy(x, 0, kImageSize, kImageSize));
  return images;
}

}  // namespace ui
