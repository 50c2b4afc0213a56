/*
 * Holds one CObjectTableGrid as a child widget and keeps it fitted to the view: the constructor
 * gives it a provisional size, and resize events replace that, never going below zero.
 */
#include "ui/summary_table_view.h"

#include <QResizeEvent>

#include <algorithm>

#include "ui/object_table_grid.h"

namespace ui {

CSummaryTableView::CSummaryTableView(QWidget* parent) : QWidget(parent) {
  m_Grid = new CObjectTableGrid(this);
  m_Grid->setObjectName(QString::number(kTableGridId));
  m_Grid->setGeometry(0, 0, 100, 100);
  m_Grid->show();
  m_bGridCreated = true;
}

CSummaryTableView::~CSummaryTableView() = default;

void CSummaryTableView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (m_bGridCreated) m_Grid->setGeometry(0, 0, std::max(width() - 1, 0), std::max(height() - 1, 0));
}

}  // namespace ui
