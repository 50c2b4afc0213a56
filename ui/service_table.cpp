#include "ui/service_table.h"

#include <QHeaderView>
#include <QTableWidget>

#include "app/qt_prompt.h"
#include "ui/service_texts_h22.h"

namespace ui {

void SetUpServiceTable(QTableWidget& table, int columns, int rowHeight) {
  table.setColumnCount(columns);
  table.setSelectionBehavior(QAbstractItemView::SelectRows);
  table.setSelectionMode(QAbstractItemView::SingleSelection);
  table.setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A list among the dialog's controls: the arrow keys walk its rows, Tab goes on to the next
  // control (walking the cells, Tab never left the table for the dialog's buttons).
  table.setTabKeyNavigation(false);
  table.verticalHeader()->hide();
  table.verticalHeader()->setDefaultSectionSize(rowHeight);
  table.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table.horizontalHeader()->setSectionsClickable(false);
  table.horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  table.setShowGrid(false);
  table.setWordWrap(false);
  QFont font(app::ToQt(service_texts::kTableFontFace));
  font.setPixelSize(12);
  font.setWeight(QFont::Normal);
  font.setStyleHint(QFont::SansSerif);
  table.setFont(font);
}

}  // namespace ui
