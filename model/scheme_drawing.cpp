// How the blocks of the function-block scheme draw themselves: the base frame, body, caption and
// connection point, and what the kinds draw in their place.

#include <string>

#include "model/app_state.h"
#include "model/converter_texts.h"
#include "model/parameter.h"
#include "model/scheme_kinds.h"
#include "model/scheme_link.h"
#include "model/scheme_link_texts.h"
#include "platform/text.h"

namespace model {
namespace {

namespace lt = scheme_link_texts;

constexpr unsigned kCaptionLayout = kTextCentre | kTextMiddle | kTextWordWrap | kTextNoClip;
// The computer's kind of computation, written near the top of its block.
constexpr int kComputerKindHeight = 36;
constexpr int kComputerKindWeight = 400;

// False for a null element, so callers can pass Element() unchecked.
bool ValueIs(const VisibleElement* element, const char* name, const char* value) {
  return element && platform::text::EqualsNoCaseRu(element->GetValue(name), value);
}

// Five points for four corners: Polyline leaves its line open, so the first corner is repeated to
// close the outline.
std::vector<SchemePoint> ClosedOutline(const ElementRect& r) {
  return {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}, {r.left, r.top}};
}

}  // namespace

// --- the base block --------------------------------------------------------------------------------

int SchemeBlock::ElementLinearIndex() const {
  // -1 means "no index" throughout; 0 is a valid index, which is why the caption tests for >= 0.
  if (!m_pElement) return -1;
  if (m_pElement->CommonLinearIndex() != -1) return m_pElement->CommonLinearIndex();
  // What the element's own lookup settles on, without its warning about indices that disagree: a
  // drawing must never stop to ask.
  for (const Parameter* p : m_pElement->Parameters()) {
    // The first parameter that has an index decides, even if later ones differ.
    if (p->m_bHasIndex) return p->m_nLinearIndex;
  }
  return -1;
}

// An exchange problem outranks a change, so an element with both gets the red frame.
SchemeBlock::FrameState SchemeBlock::ElementFrameState() const {
  if (!m_pElement) return FrameState::Plain;
  if (m_pElement->HasExchangeProblem(false)) return FrameState::Mismatch;
  if (m_pElement->IsChanged(true)) return FrameState::Changed;
  return FrameState::Plain;
}

// Selection is tested first, so a selected block shows the highlight frame and not its red or
// green state. A plain block keeps whatever pen the canvas already has.
SchemePen SchemeBlock::FramePen(SchemeCanvas& canvas, int flags) const {
  if (flags & kDrawSelected) return {10, PenStyle::Solid, canvas.SystemColour(SystemColor::Highlight)};
  switch (ElementFrameState()) {
    case FrameState::Mismatch: return {2, PenStyle::Solid, kSchemeRed};
    case FrameState::Changed: return {2, PenStyle::Solid, kSchemeGreen};
    case FrameState::Plain: break;
  }
  return canvas.Pen();
}

// Since y grows upwards, the top must be the larger value. A rectangle with top 100 and bottom 300
// comes back as top 300, bottom 100; left and right are left as they are.
ElementRect SchemeBlock::OrderedRect() const {
  ElementRect r = GetRect();
  if (r.top < r.bottom) std::swap(r.top, r.bottom);
  return r;
}

// Missing linked data only selects which image is drawn. Without HasNoData on the element itself
// nothing appears, whatever the branch reports.
void SchemeBlock::DrawNoDataImage(SchemeCanvas& canvas, const ElementRect& rect) const {
  if (!m_pElement || !m_pElement->HasNoData()) return;
  const SchemeBranch* branch = Branch();
  const SchemeImage image =
      branch && branch->HasMissingLinkedData() ? SchemeImage::MissingLinkedData : SchemeImage::NoData;
  canvas.Image(image, {m_x + kImageOffsetX, rect.top + kImageOffsetY});
}

void SchemeBlock::DrawCaptionText(SchemeCanvas& canvas, const std::string& caption) const {
  std::string text = caption;
  if (theAppState().m_bMenuShowLinearIndex) {
    const int index = ElementLinearIndex();
    text += index >= 0 ? platform::text::Format(lt::kCaptionIndexFormat, index) : lt::kCaptionNoIndex;
  }
  // Insets are added to all four edges, so their signs matter: an upper inset of -30 turns a top
  // of 500 into 470, moving it down into the block.
  const ElementRect r = OrderedRect();
  const ElementRect inset{r.left + m_Insets.left, r.top + m_Insets.upper, r.right + m_Insets.right,
                          r.bottom + m_Insets.lower};
  canvas.Text(text, inset, kCaptionLayout);
}

void SchemeBlock::Draw(SchemeCanvas& canvas, int flags) {
  const ElementRect rect = OrderedRect();
  // Restores the pen on return. Without it a red or highlight pen would carry over to the next
  // plain block, whose frame uses the canvas's current pen.
  KeepPen keep(canvas);
  canvas.SetPen(FramePen(canvas, flags));
  // Comes before the body, so the filled rectangle covers the part of the circle that falls inside
  // the block.
  if (flags & kDrawSelected) DrawConnectionPoint(canvas, flags);
  DrawBody(canvas, rect);
  DrawNoDataImage(canvas, rect);
}

void SchemeBlock::DrawBody(SchemeCanvas& canvas, const ElementRect& rect) { canvas.Rectangle(rect); }

void SchemeBlock::DrawCaption(SchemeCanvas& canvas, int) { DrawCaptionText(canvas, GetCaption()); }

// Shifts the block only for the duration of the drawing. The fields are written directly, so the
// column limits of MoveBy do not apply. DrawOffset(20, -30) on a block at (100, 500) draws it at
// (120, 470) and leaves it at (100, 500).
void SchemeBlock::DrawAt(int x, int y, SchemeCanvas& canvas, int flags) {
  const int oldX = m_x;
  const int oldY = m_y;
  m_x = x;
  m_y = y;
  DrawIfVisible(canvas, flags);
  m_x = oldX;
  m_y = oldY;
}

void SchemeBlock::DrawOffset(int dx, int dy, SchemeCanvas& canvas, int flags) {
  DrawAt(m_x + dx, m_y + dy, canvas, flags);
}

void SchemeBlock::DrawIfVisible(SchemeCanvas& canvas, int flags) {
  if (!m_bVisible) return;
  // The caption has to follow the body, whose fill would otherwise cover the text.
  Draw(canvas, flags);
  DrawCaption(canvas, flags);
}

void SchemeBlock::DrawConnectionPoint(SchemeCanvas& canvas, int) {
  if (m_bVisible) canvas.Circle({m_x, m_y}, kConnectionPointRadius);
}

// --- channel and computer --------------------------------------------------------------------------

void ChannelBlock::Draw(SchemeCanvas& canvas, int flags) {
  const ElementRect rect = OrderedRect();
  KeepPen keep(canvas);
  SchemeColor colour = canvas.SystemColour(SystemColor::GrayText);
  switch (ElementFrameState()) {
    case FrameState::Mismatch: colour = kSchemeRed; break;
    case FrameState::Changed: colour = kSchemeGreen; break;
    case FrameState::Plain: break;
  }
  canvas.SetPen({1, PenStyle::Dash, colour});
  // Lines only, with no fill, so the inside of the channel is left as it was.
  canvas.Polyline(ClosedOutline(rect));
  // Selection shows only at the connection point; unlike the base frame, the outline keeps its
  // state colour.
  if (flags & kDrawSelected) {
    canvas.SetPen({10, PenStyle::Solid, canvas.SystemColour(SystemColor::Highlight)});
    DrawConnectionPoint(canvas, flags);
  }
  DrawNoDataImage(canvas, rect);
}

// Draws the parts along with the caption, since DrawIfVisible calls this after the frame. Flags of
// 0 keep a channel's selection from spreading to its parts.
void ChannelBlock::DrawCaption(SchemeCanvas& canvas, int) {
  DrawCaptionText(canvas, BaseCaption());
  m_Computer.DrawIfVisible(canvas, 0);
  auto drawPart = [&](SchemeBlock& part) {
    if (!part.Element()) return;
    // The link goes first so that the part is painted over it; with no computer bound there is
    // nothing to link from.
    if (m_Computer.Element()) SchemeLink(m_Computer, part).Draw(canvas, 0, nullptr, 0, 0);
    part.DrawIfVisible(canvas, 0);
  };
  // The regulator and the inspector need both a bound element and the channel's parameter switched
  // on; the recorder needs only its element.
  if (ValueIs(Element(), "rEGL", lt::kSwitchedOn)) drawPart(m_Regulator);
  if (ValueIs(Element(), "insP", lt::kSwitchedOn)) drawPart(m_Inspector);
  drawPart(m_Recorder);
}

// A computer set to repeater becomes a single horizontal line at half height, with no body,
// caption or no-data image. With Y 500 and height 100 the line runs at 450. It still takes its pen
// from the selection and state.
void ComputerBlock::DrawIfVisible(SchemeCanvas& canvas, int flags) {
  if (!IsVisible()) return;
  if (!ValueIs(Element(), "CAL.t", lt::kRepeater)) {
    SchemeBlock::DrawIfVisible(canvas, flags);
    return;
  }
  KeepPen keep(canvas);
  canvas.SetPen(FramePen(canvas, flags));
  const int middle = Y() - Height() / 2;
  canvas.Polyline({{X(), middle}, {X() + Width(), middle}});
}

void ComputerBlock::DrawCaption(SchemeCanvas& canvas, int) {
  const std::string kind = Element() ? Element()->GetValue("CAL.t") : std::string();
  if (!kind.empty() && kind != texts::kNoData) {
    // The inner scope ends before the caption below, so that text gets the previous font back.
    KeepFont keep(canvas);
    canvas.SetFont({lt::kComputerFontFamily, kComputerKindHeight, kComputerKindWeight});
    const ElementRect r = OrderedRect();
    const int top = r.top + Insets().upper;
    // The kind takes a strip 36 units high, starting at the upper inset: with the strip's top at
    // 470 its bottom is 434.
    canvas.Text(kind, {r.left, top, r.right, top - kComputerKindHeight}, kTextCentre | kTextSingleLine | kTextNoClip);
  }
  DrawCaptionText(canvas, BaseCaption());
}

// --- signal converter and set point ----------------------------------------------------------------

void SetPointBlock::DrawBody(SchemeCanvas& canvas, const ElementRect& rect) { canvas.Ellipse(rect); }

void ConverterBlock::DrawIfVisible(SchemeCanvas& canvas, int flags) {
  SchemeBlock::DrawIfVisible(canvas, flags);
  if (!m_SetPoint.Element()) return;
  // Placed again on each draw because DrawAt changes the converter's position without going
  // through MoveBy.
  PlaceSetPoint();
  // Runs from the middle of the set point's lower edge to the middle of the converter's upper
  // edge, bridging the gap left by PlaceSetPoint.
  canvas.Polyline({{m_SetPoint.X() + m_SetPoint.Width() / 2, m_SetPoint.Y() - m_SetPoint.Height()},
                   {X() + Width() / 2, Y()}});
  // The selection flag is removed so that only the converter is drawn as selected.
  m_SetPoint.DrawIfVisible(canvas, flags & ~kDrawSelected);
}

// --- actuator zone ---------------------------------------------------------------------------------

void ActuatorZoneBlock::DrawIfVisible(SchemeCanvas& canvas, int flags) {
  // Checked here as well because the base call returns without saying whether it drew, and a
  // hidden zone must not leave its sign behind.
  if (!IsVisible()) return;
  SchemeBlock::DrawIfVisible(canvas, flags);
  // The sign sits in the upper right corner, where the no-data image (upper left) leaves room.
  const SchemeImage sign = m_nPolarity == kPolarityPositive ? SchemeImage::ZonePositive : SchemeImage::ZoneNegative;
  // The image is placed by its left corner, so its own width is subtracted too. With X 100, width
  // 200 and an offset of 5, it starts at 263 and ends at 295, 5 short of the right edge.
  canvas.Image(sign, {X() + Width() - kImageOffsetX - kSchemeImageSize, Y() + kImageOffsetY});
}

}  // namespace model
