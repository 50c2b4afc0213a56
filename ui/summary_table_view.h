#pragma once
// A view whose only content is an object table grid filling it (one pixel short of each edge, as
// the grid's frame wants). The object tables derive from it.
//
// GUI thread only.

#include <QWidget>

namespace ui {

class CObjectTableGrid;

// The grid's child id.
inline constexpr int kTableGridId = 399;

class CSummaryTableView : public QWidget {
  Q_OBJECT
public:
  explicit CSummaryTableView(QWidget* parent = nullptr);
  ~CSummaryTableView() override;

  CObjectTableGrid& Grid() { return *m_Grid; }
  const CObjectTableGrid& Grid() const { return *m_Grid; }
  bool GridCreated() const { return m_bGridCreated; }

  // The rebuild for a new or opened document, and the refresh after a change of the document
  // (`sender` is the view that caused it, or null).
  virtual void OnInitialUpdate() {}
  virtual void OnUpdate(const void* /*sender*/, long /*hint*/) {}

protected:
  void resizeEvent(QResizeEvent* event) override;

  CObjectTableGrid* m_Grid = nullptr;
  bool m_bGridCreated = false;
};

}  // namespace ui
