#pragma once
// The texts of the set-point graph dialog and its controls, byte for byte as the program shows them
// (some mix Latin and Cyrillic letters on purpose). The short "no data" mark, "читаю...", the list font
// and the reading notice are those of the other service dialogs.

namespace ui::graph_texts {

// Device parameters of a graph.
inline constexpr char kInputName[] = "in.Gr";
inline constexpr char kNodeCountName[] = "Node";
inline constexpr char kAbscissaName[] = "absc";
inline constexpr char kOrdinateName[] = "ordn";
inline constexpr char kChangeMarkName[] = "Ch.At";

inline constexpr char kNoGraph[] = "В данной модификации график не реализован!";
inline constexpr char kInputLabel[] = "Вход графика:";
inline constexpr char kNodeCountLabel[] = "Число узловых точек графика:";
inline constexpr char kNodeListLabel[] = "Узловые точки графика:";
inline constexpr char kDialogTitleFormat[] = "График коррекции уставки №%i";
inline constexpr char kGraphTitleFormat[] = "График №%i";
inline constexpr char kColumnNumber[] = "№";
inline constexpr char kRowFormat[] = "%i.";
inline constexpr char kRealTip[] = "Значение параметра должно быть вещественного типа, от %.3f до %.3f.";
inline constexpr char kIntegerTip[] = "Значение параметра должно быть целого типа, от %.0f до %.0f.";
inline constexpr char kDuplicateStart[] = "Такое значение Х (";
inline constexpr char kDuplicateEnd[] = ") уже существует. Одинаковые значения этого параметра не допустимы!";
inline constexpr char kWarningCaption[] = "Предупреждение";
inline constexpr char kOwnInputItems[] = "Не_подключен:Вычислитель_№1:Вычислитель_№2:Вычислитель_№3:Вычислитель_№4:Вычислитель_№5:Вычислитель_№6:Вычислитель_№7:Вычислитель_№8:Время_шага";
inline constexpr char kGraphFontFace[] = "Ms Shell Dlg";
inline constexpr char kColumnX[] = "X";
inline constexpr char kColumnY[] = "Y";
inline constexpr char kReadoutFormat[] = "X = %.3f\nY = %.3f";

}  // namespace ui::graph_texts
