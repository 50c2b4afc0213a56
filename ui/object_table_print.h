#pragma once
// The printout of an object table: the cells as the screen paints them, cut into pages across and
// down; the fixed rows head every page and the fixed columns lead it, and each page carries the
// title and its number.

#include <QString>

class QPagedPaintDevice;
class QPalette;

namespace ui {

class ObjectTableModel;

// The pages of one printout.
struct PrintLayout {
  int columnBands = 0;  // pages across
  int rowPages = 0;     // pages down
  int Pages() const { return columnBands * rowPages; }
};

// Prints the table; false when the device cannot be painted on (nothing was printed then).
bool PrintObjectTable(const ObjectTableModel& model, QPagedPaintDevice& device, const QString& title,
                      PrintLayout* layout = nullptr);

}  // namespace ui
