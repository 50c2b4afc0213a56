/*
 * Stores each drawing call as a record in a public list instead of painting anything. A drawing
 * method first takes a record stamped with the current pen and font, then adds its own arguments
 * and appends it, so the list keeps the drawing order. Tests read the list directly, filter it by
 * operation or turn it into text lines. Changing the pen or font makes no record of its own; it
 * shows only in the calls that follow.
 */
#include "model/support/recording_canvas.h"

namespace model::testing {
namespace {

std::string Point(SchemePoint p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

std::string Rect(const ElementRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

}  // namespace

SchemeColor RecordingCanvas::SystemColour(SystemColor role) const {
  switch (role) {
    case SystemColor::Highlight: return kTestHighlight;
    case SystemColor::GrayText: return kTestGrayText;
    case SystemColor::WindowText: return kTestWindowText;
    case SystemColor::Window: return kTestWindow;
  }
  // Reached only for a role without a case above; the answer is then a value-initialised colour.
  return {};
}

RecordingCanvas::Call RecordingCanvas::Start(Op op) const {
  // Value-initialised, so fields that an operation does not use hold their defaults rather than
  // leftovers.
  Call call{};
  call.op = op;
  call.pen = pen_;
  call.font = font_;
  return call;
}

void RecordingCanvas::Rectangle(const ElementRect& rect) {
  Call c = Start(Op::Rectangle);
  c.rect = rect;
  calls.push_back(c);
}

void RecordingCanvas::Ellipse(const ElementRect& rect) {
  Call c = Start(Op::Ellipse);
  c.rect = rect;
  calls.push_back(c);
}

void RecordingCanvas::Circle(SchemePoint centre, int radius) {
  Call c = Start(Op::Circle);
  c.points = {centre};
  c.radius = radius;
  calls.push_back(c);
}

void RecordingCanvas::Polyline(const std::vector<SchemePoint>& points) {
  Call c = Start(Op::Polyline);
  c.points = points;
  calls.push_back(c);
}

void RecordingCanvas::Text(std::string_view text, const ElementRect& rect, unsigned flags) {
  Call c = Start(Op::Text);
  // Copies the characters, since the caller's view need not outlive the call.
  c.text = text;
  c.rect = rect;
  c.flags = flags;
  calls.push_back(c);
}

void RecordingCanvas::Image(SchemeImage image, SchemePoint upperLeft) {
  Call c = Start(Op::Image);
  c.image = image;
  c.points = {upperLeft};
  calls.push_back(c);
}

// Returns copies, so the result stays usable after more calls are recorded.
std::vector<RecordingCanvas::Call> RecordingCanvas::Of(Op op) const {
  std::vector<Call> matching;
  for (const Call& c : calls) {
    if (c.op == op) matching.push_back(c);
  }
  return matching;
}

std::vector<std::string> RecordingCanvas::Lines() const {
  std::vector<std::string> lines;
  for (const Call& c : calls) {
    switch (c.op) {
      case Op::Rectangle: lines.push_back("rect " + Rect(c.rect)); break;
      case Op::Ellipse: lines.push_back("ellipse " + Rect(c.rect)); break;
      case Op::Circle: lines.push_back("circle " + Point(c.points[0]) + " r" + std::to_string(c.radius)); break;
      case Op::Polyline: {
        // Points are appended one by one, so a polyline without points gives just "line".
        std::string line = "line";
        for (SchemePoint p : c.points) line += " " + Point(p);
        lines.push_back(line);
        break;
      }
      case Op::Text: lines.push_back("text '" + c.text + "' at " + Rect(c.rect)); break;
      case Op::Image:
        // A scoped enum does not convert to a number by itself, hence the cast.
        lines.push_back("image " + std::to_string(static_cast<int>(c.image)) + " at " + Point(c.points[0]));
        break;
    }
  }
  return lines;
}

}  // namespace model::testing
