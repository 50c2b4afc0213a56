#pragma once
// A shown tree-list control with the parameter tree's six columns, and helpers that drive it the way a
// user does: open an editor on a cell, type, end the edit with a key.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <memory>
#include <string>
#include <string_view>

#include "model/parameter.h"
#include "tree_columns.h"
#include "ui/tree_list_ctrl.h"

namespace ui::testing {

inline std::unique_ptr<model::Parameter> MakeParameter(std::string_view name, std::string_view type,
                                                       std::string_view description = "Тестовый параметр") {
  auto p = std::make_unique<model::Parameter>(name);
  p->SetType(type);
  p->SetDescription(description);
  return p;
}

// Types any text, Cyrillic included, as key presses with that text.
inline void TypeText(QWidget* widget, const QString& text) {
  for (QChar c : text) {
    QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

template <typename Ctrl>
class TreeFixture : public ::testing::Test {
protected:
  void SetUp() override {
    ctrl_ = std::make_unique<Ctrl>();
    for (const ColumnSpec& c : kTreeColumns) ctrl_->InsertColumn(QString::fromUtf8(c.caption), c.width, c.alignment);
    ctrl_->resize(1000, 400);
    ctrl_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ctrl_.get()));
  }
  void TearDown() override {
    ctrl_.reset();
    QApplication::processEvents();
  }

  // The middle of a cell, in viewport coordinates.
  QPoint CellCentre(model::TreeItem item, int column) {
    auto* q = ctrl_->ItemFromHandle(item);
    return QPoint(ColumnLeft(column) + ctrl_->GetColumnWidth(column) / 2, ctrl_->visualItemRect(q).center().y());
  }
  int ColumnLeft(int column) {
    int x = 0;
    for (int i = 0; i < column; ++i) x += ctrl_->GetColumnWidth(i);
    return x;
  }
  // Opens the editor of a cell as a double click in it does.
  void OpenEditor(model::TreeItem item, int column) {
    ctrl_->SetCurrentItem(item);
    ctrl_->EditItem(CellCentre(item, column).x(), CellCentre(item, column).y());
  }
  void TypeIntoEditor(const QString& text, Qt::Key end) {
    CTreeListEdit* edit = ctrl_->TextEditor();
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    TypeText(edit, text);
    QTest::keyClick(edit, end);
    QApplication::processEvents();
  }
  // Opens the text editor of a cell, types the text and ends with the key.
  void EditCell(model::TreeItem item, int column, const QString& text, Qt::Key end = Qt::Key_Return) {
    OpenEditor(item, column);
    TypeIntoEditor(text, end);
  }
  std::string Text(model::TreeItem item, int column) { return ctrl_->GetItemColumnText(item, column); }

  std::unique_ptr<Ctrl> ctrl_;
};

}  // namespace ui::testing
