#pragma once
// The columns of the parameter tree as the tree view lays them out, for the tests of the control.

namespace ui::testing {

struct ColumnSpec {
  const char* caption;
  int width;
  int alignment;  // 0 left, 1 right, 2 centre
};

inline constexpr ColumnSpec kTreeColumns[] = {
    {"Описание", 300, 0},
    {"Параметр", 100, 1},
    {"Значение", 130, 1},
    {"Атрибут редактирования", 110, 1},
    {"Владелец", 90, 1},
    {"Ошибки обмена и несоответствия", 220, 0},
};

inline constexpr char kHeadingLabel[] = "     Имя параметра";

}  // namespace ui::testing
