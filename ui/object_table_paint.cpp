/*
 * Paints one table cell from the roles of its model index, in layers: background, image, text,
 * separator bar, focus frame. The palette gives the colours, a colour of the cell's own replaces
 * them, and the highlight pair of a selected cell replaces both. Pen, brush and clip change on the
 * way, so the painting sits between save and restore and the caller gets its painter back as it
 * was.
 */
#include "ui/object_table_paint.h"

#include <QPainter>
#include <QPixmap>

#include "ui/object_table_model.h"

namespace ui {

void PaintTableCell(QPainter& painter, const QRect& rect, const QModelIndex& index, const QPalette& palette,
                    CellPaintState state) {
  const bool fixed = index.data(ObjectTableModel::kFixedRole).toBool();
  QColor background = fixed ? palette.color(QPalette::Button) : palette.color(QPalette::Base);
  if (const QVariant own = index.data(Qt::BackgroundRole); own.isValid()) background = own.value<QColor>();
  QColor text = fixed ? palette.color(QPalette::ButtonText) : palette.color(QPalette::Text);
  if (const QVariant own = index.data(Qt::ForegroundRole); own.isValid()) text = own.value<QColor>();
  if (state.selected) {
    background = palette.color(QPalette::Highlight);
    text = palette.color(QPalette::HighlightedText);
  }
  painter.save();
  painter.fillRect(rect, background);

  QRect textRect = rect.adjusted(kCellTextMargin, 1, -kCellTextMargin, -1);
  if (const QVariant image = index.data(Qt::DecorationRole); image.isValid()) {
    const QPixmap pixmap = image.value<QPixmap>();
    // Centred in the height: a 16-pixel image in a 20-pixel row starts 2 pixels down.
    const QPoint corner(textRect.left(), rect.top() + (rect.height() - pixmap.height()) / 2);
    painter.drawPixmap(corner, pixmap);
    textRect.setLeft(textRect.left() + pixmap.width() + kCellTextMargin);
  }
  const QString content = index.data(Qt::DisplayRole).toString();
  if (!content.isEmpty()) {
    int flags = index.data(Qt::TextAlignmentRole).toInt();
    if (index.data(ObjectTableModel::kWordWrapRole).toBool()) flags |= Qt::TextWordWrap;
    painter.setPen(text);
    painter.setClipRect(rect);
    painter.drawText(textRect, flags, content);
    painter.setClipping(false);
  }
  if (index.data(ObjectTableModel::kSeparatorRole).toBool())
    painter.fillRect(QRect(rect.left(), rect.top(), kSeparatorWidth, rect.height()), palette.color(QPalette::Highlight));
  if (state.focused) {
    painter.setPen(QPen(palette.color(QPalette::Text), 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    // drawRect with a 1-pixel pen covers one pixel more than the rectangle's size, hence -2: in a
    // cell 100 wide the frame runs from pixel 1 to 98.
    painter.drawRect(rect.adjusted(1, 1, -2, -2));
  }
  painter.restore();
}

}  // namespace ui
