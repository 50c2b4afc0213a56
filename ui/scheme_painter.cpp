/*
 * Draws scheme shapes, captions and small images through a QPainter. A caller sets a pen or font,
 * which stays in force until replaced, and then draws; shapes apply the kept pen afresh and
 * captions the kept font. Scheme coordinates pass through Map, which scales them and turns the y
 * axis over; outlines are then moved to pixel centres, while captions and images keep the mapped
 * position. Colours come from the application palette and images from pixmaps drawn once, so a
 * QApplication must exist before drawing starts.
 */
#include "ui/scheme_painter.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>
#include <cmath>

#include "app/qt_prompt.h"

namespace ui {
namespace {

using model::SchemeImage;

// The scheme's font where the system has it, and its substitutes in the order they are preferred.
const char* const kFontPreference[] = {"Arial Cyr", "Liberation Sans", "DejaVu Sans"};

// The images are drawn on a grid of this many pixels and scaled to the image's size on the scheme.
constexpr int kBitmapPixels = 32;

// The horizontal bar is drawn for both signs and `plus` only adds the upright one. The coordinates
// assume the 32-pixel grid, with its centre at (16, 16).
void Sign(QPainter& p, const QColor& fill, bool plus) {
  p.setPen(QPen(fill.darker(150), 1.5));
  p.setBrush(fill);
  p.drawEllipse(QRectF(2, 2, 28, 28));
  p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(9, 16), QPointF(23, 16));
  if (plus) p.drawLine(QPointF(16, 9), QPointF(16, 23));
}

// A grey sheet with a question mark: the element holds no values yet.
void NoData(QPainter& p) {
  p.setPen(QPen(QColor(110, 110, 115), 1.5));
  p.setBrush(QColor(235, 235, 238));
  p.drawRoundedRect(QRectF(3, 3, 26, 26), 4, 4);
  QPainterPath hook;
  hook.moveTo(11, 12);
  hook.cubicTo(11, 5.5, 21, 5.5, 21, 11.5);
  hook.cubicTo(21, 15.5, 16, 15.5, 16, 20);
  p.setPen(QPen(QColor(70, 70, 80), 3.2, Qt::SolidLine, Qt::RoundCap));
  // The hook is an open curve, and Qt closes a path when it fills one: with the sheet's brush
  // still set, a light patch would appear inside it.
  p.setBrush(Qt::NoBrush);
  p.drawPath(hook);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(70, 70, 80));
  p.drawEllipse(QPointF(16, 25), 2.2, 2.2);
}

// Two chain links broken apart on an amber sheet: the values that decide the links are missing.
void MissingLinkedData(QPainter& p) {
  p.setPen(QPen(QColor(170, 110, 20), 1.5));
  p.setBrush(QColor(255, 210, 110));
  p.drawRoundedRect(QRectF(3, 3, 26, 26), 4, 4);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(70, 60, 50), 2.6));
  p.drawRoundedRect(QRectF(6, 13, 9, 6), 3, 3);
  p.drawRoundedRect(QRectF(17, 13, 9, 6), 3, 3);
  p.setPen(QPen(QColor(200, 30, 30), 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(18, 7), QPointF(14, 25));
}

QPixmap DrawBitmap(SchemeImage image) {
  QPixmap pixmap(kBitmapPixels, kBitmapPixels);
  // A new pixmap's contents are undefined; clearing it lets the scheme show around the round signs
  // and the sheets' corners.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  switch (image) {
    case SchemeImage::ZonePositive: Sign(p, QColor(200, 45, 40), true); break;
    case SchemeImage::ZoneNegative: Sign(p, QColor(45, 95, 200), false); break;
    case SchemeImage::NoData: NoData(p); break;
    case SchemeImage::MissingLinkedData: MissingLinkedData(p); break;
  }
  return pixmap;
}

// Reduces a numeric weight to two steps: 400 gives Normal, 700 gives Bold, and 599 is still
// Normal.
int Weight(int weight) { return weight >= 600 ? QFont::Bold : QFont::Normal; }

}  // namespace

// Names are compared without regard to case, and a match is returned in the spelling of the
// request or of the preference list, not in the system's.
QString ChooseSchemeFontFamily(const QString& requested, const QStringList& installed, const QString& fallback) {
  if (installed.contains(requested, Qt::CaseInsensitive)) return requested;
  for (const char* family : kFontPreference) {
    if (installed.contains(QString::fromLatin1(family), Qt::CaseInsensitive)) return QString::fromLatin1(family);
  }
  return fallback;
}

QString SchemeFontFamily(const QString& requested) {
  static const QStringList installed = QFontDatabase::families();
  // The first preference stands in for the request here, so the substitute does not depend on
  // which family the first caller happened to ask for. Both statics are filled on the first call;
  // fonts installed later are not noticed.
  static const QString substitute = ChooseSchemeFontFamily(QString::fromLatin1(kFontPreference[0]), installed,
                                                           QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
  return installed.contains(requested, Qt::CaseInsensitive) ? requested : substitute;
}

// The first call draws all four images, whichever is asked for. They are local statics because a
// QPixmap needs the application object, which does not exist yet while globals are initialised.
QPixmap SchemeBitmap(SchemeImage image) {
  static const QPixmap positive = DrawBitmap(SchemeImage::ZonePositive);
  static const QPixmap negative = DrawBitmap(SchemeImage::ZoneNegative);
  static const QPixmap noData = DrawBitmap(SchemeImage::NoData);
  static const QPixmap missing = DrawBitmap(SchemeImage::MissingLinkedData);
  switch (image) {
    case SchemeImage::ZonePositive: return positive;
    case SchemeImage::ZoneNegative: return negative;
    case SchemeImage::NoData: return noData;
    case SchemeImage::MissingLinkedData: return missing;
  }
  // A value outside the enumeration gives a null pixmap.
  return {};
}

// Only a reference to the painter is kept, so it must outlive this object. The body sets a pen and
// font so that drawing works before SetPen or SetFont is called.
SchemePainter::SchemePainter(QPainter& painter, double scale, QPointF origin)
    : m_Painter(painter), m_dScale(scale), m_Origin(origin) {
  m_Pen = {1, model::PenStyle::Solid, SystemColour(model::SystemColor::WindowText)};
  m_Font = {kFontPreference[0], kDefaultFontHeight, 400};
}

// The palette is read anew on each call, so a change of desktop theme shows at the next drawing.
// Grey text is the window text of the disabled group; the other roles use the active group.
model::SchemeColor SchemePainter::SystemColour(model::SystemColor role) const {
  const QPalette palette = QApplication::palette();
  QColor c;
  switch (role) {
    case model::SystemColor::Highlight: c = palette.color(QPalette::Active, QPalette::Highlight); break;
    case model::SystemColor::GrayText: c = palette.color(QPalette::Disabled, QPalette::WindowText); break;
    case model::SystemColor::WindowText: c = palette.color(QPalette::Active, QPalette::WindowText); break;
    case model::SystemColor::Window: c = palette.color(QPalette::Active, QPalette::Base); break;
  }
  return {static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()), static_cast<std::uint8_t>(c.blue())};
}

// With scale 0.5 and origin (100, 400), the point (140, 380) lands at (20, 10): 40 units right and
// 20 units below the origin.
QPointF SchemePainter::Map(model::SchemePoint point) const {
  return {(point.x - m_Origin.x()) * m_dScale, (m_Origin.y() - point.y) * m_dScale};
}

QRectF SchemePainter::MapRect(const model::ElementRect& rect) const {
  // Turning the y axis over can leave the mapped corners in the wrong order; normalized() swaps
  // them so that width and height are not negative.
  return QRectF(Map({rect.left, rect.top}), Map({rect.right, rect.bottom})).normalized();
}

// Lines through the middle of a pixel row or column stay one crisp pixel wide, whatever the scale.
QPointF SchemePainter::OnPixel(model::SchemePoint point) const {
  // For example 20.7 becomes 20.5 and -0.3 becomes -0.5; floor keeps the step even across zero,
  // where a cast to int would not.
  const QPointF p = Map(point);
  return {std::floor(p.x()) + 0.5, std::floor(p.y()) + 0.5};
}

QRectF SchemePainter::OnPixels(const model::ElementRect& rect) const {
  // Each corner is snapped by itself, so a side falls on the same pixel as a polyline ending at
  // that coordinate.
  return QRectF(OnPixel({rect.left, rect.top}), OnPixel({rect.right, rect.bottom})).normalized();
}

void SchemePainter::UseOutlinePen() {
  // The width follows the scale but stays at one pixel or more: width 1 at scale 0.25 would
  // otherwise be a quarter of a pixel and fade.
  QPen pen(ToQColor(m_Pen.color), std::max(m_Pen.width * m_dScale, 1.0));
  pen.setStyle(m_Pen.style == model::PenStyle::Dash ? Qt::DashLine : Qt::SolidLine);
  pen.setJoinStyle(Qt::MiterJoin);
  m_Painter.setPen(pen);
  // Closed shapes are filled with the window colour and cover what was drawn beneath them, so the
  // order of drawing matters.
  m_Painter.setBrush(ToQColor(SystemColour(model::SystemColor::Window)));
}

void SchemePainter::Rectangle(const model::ElementRect& rect) {
  UseOutlinePen();
  m_Painter.drawRect(OnPixels(rect));
}

void SchemePainter::Ellipse(const model::ElementRect& rect) {
  UseOutlinePen();
  m_Painter.drawEllipse(OnPixels(rect));
}

void SchemePainter::Circle(model::SchemePoint centre, int radius) {
  UseOutlinePen();
  // Only the centre is snapped to a pixel; the radius is just scaled.
  m_Painter.drawEllipse(OnPixel(centre), radius * m_dScale, radius * m_dScale);
}

void SchemePainter::Polyline(const std::vector<model::SchemePoint>& points) {
  UseOutlinePen();
  QPolygonF line;
  for (const model::SchemePoint& p : points) line << OnPixel(p);
  m_Painter.drawPolyline(line);
}

void SchemePainter::Text(std::string_view text, const model::ElementRect& rect, unsigned flags) {
  QFont font(SchemeFontFamily(QString::fromStdString(m_Font.family)));
  // Rounded to whole pixels, 28 units at scale 0.75 giving 21. Qt refuses a pixel size of zero or
  // less, hence the lower bound of 1.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(m_Font.height * m_dScale))));
  font.setWeight(static_cast<QFont::Weight>(Weight(m_Font.weight)));
  m_Painter.setFont(font);
  // Captions take the window text colour, not that of the current pen.
  m_Painter.setPen(ToQColor(SystemColour(model::SystemColor::WindowText)));
  int alignment = (flags & model::kTextCentre ? Qt::AlignHCenter : Qt::AlignLeft) |
                  (flags & model::kTextMiddle ? Qt::AlignVCenter : Qt::AlignTop);
  if (flags & model::kTextWordWrap) alignment |= Qt::TextWordWrap;
  if (flags & model::kTextNoClip) alignment |= Qt::TextDontClip;
  if (flags & model::kTextSingleLine) alignment |= Qt::TextSingleLine;
  m_Painter.drawText(MapRect(rect), alignment, app::ToQt(text));
}

void SchemePainter::Image(model::SchemeImage image, model::SchemePoint upperLeft) {
  // The image grows with the scale and extends right and down on the painter from the mapped
  // corner.
  const double side = model::kSchemeImageSize * m_dScale;
  m_Painter.drawPixmap(QRectF(Map(upperLeft), QSizeF(side, side)), SchemeBitmap(image), QRectF(0, 0, kBitmapPixels, kBitmapPixels));
}

}  // namespace ui
