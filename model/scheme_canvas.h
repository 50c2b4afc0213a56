#pragma once
// What the function-block scheme draws on: pens, a few shapes, text laid out in a rectangle and small
// images, in scheme coordinates (logical units, y growing upwards). The model draws only through this
// interface and stays free of any toolkit; the user interface puts it on a painter, tests record it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/invisible_element.h"

namespace model {

struct SchemeColor {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const SchemeColor&) const = default;
};

inline constexpr SchemeColor kSchemeRed{255, 0, 0};
inline constexpr SchemeColor kSchemeGreen{0, 200, 0};

// Colours the desktop decides.
enum class SystemColor { Highlight, GrayText, WindowText, Window };

enum class PenStyle { Solid, Dash };

struct SchemePen {
  int width = 1;
  PenStyle style = PenStyle::Solid;
  SchemeColor color;
  bool operator==(const SchemePen&) const = default;
};

struct SchemePoint {
  int x = 0;
  int y = 0;
  bool operator==(const SchemePoint&) const = default;
};

// A font by family, character height in scheme units and weight (400 normal, 700 bold). A family the
// system lacks is replaced by a metric-compatible one with Cyrillic letters.
struct SchemeFont {
  std::string family;
  int height = 0;
  int weight = 400;
  bool operator==(const SchemeFont&) const = default;
};

// How a text is laid out in its rectangle.
enum SchemeTextFlags : unsigned {
  kTextCentre = 0x01,       // horizontally
  kTextMiddle = 0x02,       // vertically
  kTextWordWrap = 0x04,     // break lines between words to fit the width
  kTextNoClip = 0x08,       // may run over the rectangle
  kTextSingleLine = 0x10,
};

// The small images of the scheme, by their resource numbers.
enum class SchemeImage : int {
  ZonePositive = 304,
  ZoneNegative = 305,
  NoData = 308,
  MissingLinkedData = 309,
};

// Width and height of every scheme image, in scheme units.
inline constexpr int kSchemeImageSize = 32;

class SchemeCanvas {
public:
  virtual ~SchemeCanvas() = default;

  virtual SchemeColor SystemColour(SystemColor role) const = 0;

  // The pen lines and outlines are drawn with.
  virtual SchemePen Pen() const = 0;
  virtual void SetPen(const SchemePen& pen) = 0;
  virtual SchemeFont Font() const = 0;
  virtual void SetFont(const SchemeFont& font) = 0;

  // Outlined with the pen and filled with the window colour; top above bottom.
  virtual void Rectangle(const ElementRect& rect) = 0;
  virtual void Ellipse(const ElementRect& rect) = 0;
  virtual void Circle(SchemePoint centre, int radius) = 0;
  // Open line through the points, in their order.
  virtual void Polyline(const std::vector<SchemePoint>& points) = 0;
  // In the window-text colour with the current font.
  virtual void Text(std::string_view text, const ElementRect& rect, unsigned flags) = 0;
  // The image with its upper left corner at the point, kSchemeImageSize units each way.
  virtual void Image(SchemeImage image, SchemePoint upperLeft) = 0;
};

// Puts a setting of the canvas (its pen, its font) back as it was when it goes out of scope.
template <typename Value, Value (SchemeCanvas::*Get)() const, void (SchemeCanvas::*Set)(const Value&)>
class KeepCanvasSetting {
public:
  explicit KeepCanvasSetting(SchemeCanvas& canvas) : canvas_(canvas), value_((canvas.*Get)()) {}
  ~KeepCanvasSetting() { (canvas_.*Set)(value_); }
  KeepCanvasSetting(const KeepCanvasSetting&) = delete;
  KeepCanvasSetting& operator=(const KeepCanvasSetting&) = delete;

private:
  SchemeCanvas& canvas_;
  Value value_;
};

using KeepPen = KeepCanvasSetting<SchemePen, &SchemeCanvas::Pen, &SchemeCanvas::SetPen>;
using KeepFont = KeepCanvasSetting<SchemeFont, &SchemeCanvas::Font, &SchemeCanvas::SetFont>;

}  // namespace model
