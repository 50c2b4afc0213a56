#pragma once
// A scheme canvas that records every call with the pen (and font) in force at the time, for tests
// that check the geometry and the pens of a drawing exactly.

#include <string>
#include <vector>

#include "model/scheme_canvas.h"

namespace model::testing {

// The colours the recording canvas answers for the desktop's roles.
inline constexpr SchemeColor kTestHighlight{0, 120, 215};
inline constexpr SchemeColor kTestGrayText{128, 128, 128};
inline constexpr SchemeColor kTestWindowText{0, 0, 0};
inline constexpr SchemeColor kTestWindow{255, 255, 255};

class RecordingCanvas : public SchemeCanvas {
public:
  enum class Op { Rectangle, Ellipse, Circle, Polyline, Text, Image };

  struct Call {
    Op op;
    SchemePen pen;
    SchemeFont font;
    ElementRect rect;                 // Rectangle, Ellipse, Text
    std::vector<SchemePoint> points;  // Polyline; Circle and Image: the one point
    int radius = 0;                   // Circle
    std::string text;                 // Text
    unsigned flags = 0;               // Text
    SchemeImage image = SchemeImage::NoData;
  };

  // The pen and font a fresh canvas starts with.
  static SchemePen StartPen() { return {1, PenStyle::Solid, kTestWindowText}; }
  static SchemeFont StartFont() { return {"Системный", 28, 400}; }

  SchemeColor SystemColour(SystemColor role) const override;
  SchemePen Pen() const override { return pen_; }
  void SetPen(const SchemePen& pen) override { pen_ = pen; }
  SchemeFont Font() const override { return font_; }
  void SetFont(const SchemeFont& font) override { font_ = font; }

  void Rectangle(const ElementRect& rect) override;
  void Ellipse(const ElementRect& rect) override;
  void Circle(SchemePoint centre, int radius) override;
  void Polyline(const std::vector<SchemePoint>& points) override;
  void Text(std::string_view text, const ElementRect& rect, unsigned flags) override;
  void Image(SchemeImage image, SchemePoint upperLeft) override;

  std::vector<Call> Of(Op op) const;
  // One line per call: "rect 170,-160,214,-204", "line 0,0 10,10", "circle 5,5 r18", "text 'T' at
  // 1,2,3,4", "image 308 at 6,4"; pens are not part of the lines.
  std::vector<std::string> Lines() const;

  std::vector<Call> calls;

private:
  Call Start(Op op) const;

  SchemePen pen_ = StartPen();
  SchemeFont font_ = StartFont();
};

}  // namespace model::testing
