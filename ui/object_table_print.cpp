/*
 * Cuts the scrolling rows and columns of a table into runs that fit a page beside the fixed ones,
 * then prints one page for each pair of runs. All layout is done in screen pixels; a scale on the
 * painter takes them to the device's resolution, so the model's widths and heights serve
 * unchanged. Every page is put together from four blocks of cells: the corner, the fixed rows, the
 * fixed columns and the scrolling part.
 */
#include "ui/object_table_print.h"

#include <QApplication>
#include <QFont>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "ui/object_table_model.h"
#include "ui/object_table_paint.h"

namespace ui {

namespace {

constexpr double kScreenDpi = 96.0;  // the grid's sizes are screen pixels at this resolution
constexpr int kTitleHeight = 28;
constexpr int kFooterHeight = 22;
const QColor kGridLine(192, 192, 192);

// Paper wants white cells and a pale face for the fixed ones, whatever the screen's colours are.
QPalette PrintPalette() {
  // The other roles stay the application's; the separator bars, for one, take their colour from
  // Highlight.
  QPalette palette = QApplication::palette();
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::Text, Qt::black);
  palette.setColor(QPalette::Button, QColor(236, 236, 236));
  palette.setColor(QPalette::ButtonText, Qt::black);
  return palette;
}

// Consecutive runs of sections from `first` on that fit into `room` (each run holds one at least).
std::vector<std::pair<int, int>> Runs(int first, int count, int room, const std::function<int(int)>& size) {
  // Both ends of a run are inclusive. Sizes 40, 50, 30, 60 with room 100 give (0,1) and (2,3), as
  // 40 + 50 fits and another 30 does not.
  std::vector<std::pair<int, int>> runs;
  int start = first;
  while (start < count) {
    int end = start;
    // The first section is taken without a look at the room, so one larger than the page still
    // gets a run and the loop moves on.
    int used = size(start);
    while (end + 1 < count && used + size(end + 1) <= room) used += size(++end);
    runs.emplace_back(start, end);
    start = end + 1;
  }
  return runs;
}

class TablePrinter {
public:
  TablePrinter(const ObjectTableModel& model, QPainter& painter) : m_Model(model), m_Painter(painter) {}

  // The cells of rows [rows] and columns [columns] from (x, y) on, in the model's sizes.
  void Cells(const std::vector<int>& rows, const std::vector<int>& columns, int x0, int y0) {
    int y = y0;
    for (int r : rows) {
      int x = x0;
      for (int c : columns) {
        const QRect cell(x, y, m_Model.ColumnWidth(c), m_Model.RowHeight(r));
        PaintTableCell(m_Painter, cell, m_Model.index(r, c), m_Palette);
        // The right and bottom lines fall on the first pixel of the next cells, whose own frames
        // then cover them, so neighbours share one line.
        m_Painter.setPen(kGridLine);
        m_Painter.setBrush(Qt::NoBrush);
        m_Painter.drawRect(cell);
        x += cell.width();
      }
      y += m_Model.RowHeight(r);
    }
  }

private:
  const ObjectTableModel& m_Model;
  QPainter& m_Painter;
  QPalette m_Palette = PrintPalette();
};

// Both ends are included; a last below first gives an empty list, as Range(0, -1) does for a table
// without fixed rows.
std::vector<int> Range(int first, int last) {
  std::vector<int> v;
  for (int i = first; i <= last; ++i) v.push_back(i);
  return v;
}

int Sum(const std::vector<int>& sections, const std::function<int(int)>& size) {
  int sum = 0;
  for (int s : sections) sum += size(s);
  return sum;
}

}  // namespace

bool PrintObjectTable(const ObjectTableModel& model, QPagedPaintDevice& device, const QString& title,
                      PrintLayout* layout) {
  QPainter painter;
  if (!painter.begin(&device)) return false;
  // A device of 1200 dots per inch gives 12.5, so a column of 80 pixels becomes 1000 dots wide.
  const double scale = device.logicalDpiX() / kScreenDpi;
  painter.scale(scale, scale);
  // The screen's font in screen pixels, which the scale then takes to the paper's resolution.
  QFont font = QApplication::font();
  // 9 points become 9 * 96 / 72 = 12 pixels. A font that was set in pixels has no positive point
  // size and keeps its own.
  if (font.pointSizeF() > 0) font.setPixelSize(std::max(1, qRound(font.pointSizeF() * kScreenDpi / 72.0)));
  painter.setFont(font);
  const int pageWidth = static_cast<int>(device.width() / scale);
  const int pageHeight = static_cast<int>(device.height() / scale);

  const auto width = [&model](int c) { return model.ColumnWidth(c); };
  const auto height = [&model](int r) { return model.RowHeight(r); };
  const std::vector<int> fixedRows = Range(0, model.FixedRowCount() - 1);
  const std::vector<int> fixedColumns = Range(0, model.FixedColumnCount() - 1);
  const int fixedWidth = Sum(fixedColumns, width);
  const int fixedHeight = Sum(fixedRows, height);
  const auto bands = Runs(model.FixedColumnCount(), model.ColumnCount(), std::max(pageWidth - fixedWidth, 1), width);
  const auto pages = Runs(model.FixedRowCount(), model.RowCount(),
                          std::max(pageHeight - kTitleHeight - kFooterHeight - fixedHeight, 1), height);
  const int total = static_cast<int>(std::max<std::size_t>(bands.size(), 1) * std::max<std::size_t>(pages.size(), 1));
  if (layout) *layout = {static_cast<int>(bands.size()), static_cast<int>(pages.size())};

  TablePrinter print(model, painter);
  int number = 0;
  // A table without scrolling rows or columns still prints its fixed cells on one page.
  const std::vector<std::pair<int, int>> none = {{0, -1}};
  // All pages down come before the next band across: with 2 bands and 3 row runs, pages 1 to 3
  // show the first band.
  for (const auto& [firstColumn, lastColumn] : bands.empty() ? none : bands) {
    for (const auto& [firstRow, lastRow] : pages.empty() ? none : pages) {
      // begin() has already opened the first page, so a new one is asked for only from the second
      // on.
      if (number > 0 && !device.newPage()) return false;
      ++number;
      // Set anew for each page, because Cells leaves the pen in the grid line's colour.
      painter.setPen(Qt::black);
      painter.drawText(QRect(0, 0, pageWidth, kTitleHeight), Qt::AlignLeft | Qt::AlignVCenter, title);
      painter.drawText(QRect(0, pageHeight - kFooterHeight, pageWidth, kFooterHeight), Qt::AlignCenter,
                       QStringLiteral("%1 / %2").arg(number).arg(total));
      // The placeholder run (0, -1) becomes an empty list here, so its blocks draw nothing and the
      // fixed cells remain.
      const std::vector<int> columns = Range(firstColumn, lastColumn);
      const std::vector<int> rows = Range(firstRow, lastRow);
      const int top = kTitleHeight;
      print.Cells(fixedRows, fixedColumns, 0, top);
      print.Cells(fixedRows, columns, fixedWidth, top);
      print.Cells(rows, fixedColumns, 0, top + fixedHeight);
      print.Cells(rows, columns, fixedWidth, top + fixedHeight);
    }
  }
  return painter.end();
}

}  // namespace ui
