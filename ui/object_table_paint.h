#pragma once
// How one cell of an object table looks: its background (the face colour for fixed cells unless the
// cell has a colour of its own), its image, its text with alignment and word wrap in its colour, the
// 2-pixel group separator at its left edge. The grid's delegate paints the screen with it and the
// printout uses it too, so that paper shows what the screen shows.

#include <QModelIndex>
#include <QPalette>
#include <QRect>

class QPainter;

namespace ui {

struct CellPaintState {
  bool selected = false;
  bool focused = false;
};

// Paints the cell of `index` (a cell of an ObjectTableModel) into `rect`.
void PaintTableCell(QPainter& painter, const QRect& rect, const QModelIndex& index, const QPalette& palette,
                    CellPaintState state = {});

// The width of the separator line.
inline constexpr int kSeparatorWidth = 2;
// The blank space between a cell's edge and its text.
inline constexpr int kCellTextMargin = 3;

}  // namespace ui
