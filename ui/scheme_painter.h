#pragma once
// The function-block scheme on a QPainter: scheme units (y growing upwards) mapped onto the painter's
// pixels by a scale and the scheme point that lands on the painter's origin, the desktop's colours
// from the application palette, and the scheme's own small images.

#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QString>
#include <QStringList>

#include "model/scheme_canvas.h"

class QPainter;

namespace ui {

// The family a scheme font is drawn in: the requested one when the system has it, else the first of
// "Arial Cyr", "Liberation Sans" (metrically the same as Arial) and "DejaVu Sans" that `installed`
// holds, else `fallback`.
QString ChooseSchemeFontFamily(const QString& requested, const QStringList& installed, const QString& fallback);
// The same against the system's fonts; the substitute is looked up once.
QString SchemeFontFamily(const QString& requested);

// The image of that number (304, 305, 308, 309), drawn for this program.
QPixmap SchemeBitmap(model::SchemeImage image);

class SchemePainter : public model::SchemeCanvas {
public:
  // The caption font the canvas starts with, in scheme units.
  static constexpr int kDefaultFontHeight = 28;

  // `origin`: the scheme point drawn at the painter's (0, 0); `scale`: pixels per scheme unit.
  SchemePainter(QPainter& painter, double scale, QPointF origin);

  model::SchemeColor SystemColour(model::SystemColor role) const override;
  model::SchemePen Pen() const override { return m_Pen; }
  void SetPen(const model::SchemePen& pen) override { m_Pen = pen; }
  model::SchemeFont Font() const override { return m_Font; }
  void SetFont(const model::SchemeFont& font) override { m_Font = font; }

  void Rectangle(const model::ElementRect& rect) override;
  void Ellipse(const model::ElementRect& rect) override;
  void Circle(model::SchemePoint centre, int radius) override;
  void Polyline(const std::vector<model::SchemePoint>& points) override;
  void Text(std::string_view text, const model::ElementRect& rect, unsigned flags) override;
  void Image(model::SchemeImage image, model::SchemePoint upperLeft) override;

  // Where a scheme point lands on the painter.
  QPointF Map(model::SchemePoint point) const;

private:
  QRectF MapRect(const model::ElementRect& rect) const;
  QPointF OnPixel(model::SchemePoint point) const;
  QRectF OnPixels(const model::ElementRect& rect) const;
  void UseOutlinePen();

  QPainter& m_Painter;
  double m_dScale;
  QPointF m_Origin;
  model::SchemePen m_Pen;
  model::SchemeFont m_Font;
};

inline QColor ToQColor(model::SchemeColor c) { return QColor(c.red, c.green, c.blue); }

}  // namespace ui
