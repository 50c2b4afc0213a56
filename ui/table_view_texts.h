#pragma once
// The texts of the object tables, byte for byte as the users know them.

namespace ui::table_texts {

// Cell (0, 0).
inline constexpr char kObjectFormat[] = "Объект №%i";

// Row 2, columns 0 to 2.
inline constexpr char kHeaderProgram[] = "Прог.№";
inline constexpr char kHeaderStep[] = "Шаг №";
inline constexpr char kHeaderStepName[] = "Имя шага";

// The two rows after the steps.
inline constexpr char kRowAlarm[] = "Авария";
inline constexpr char kRowStop[] = "Стоп";

// Values of a program's enable parameter.
inline constexpr char kProgramEnabled[] = "Разрешить";
inline constexpr char kProgramDisabled[] = "Запретить";

// Group captions.
inline constexpr char kCaptionProgramLevel0[] = "Программа технолога";
inline constexpr char kCaptionProgramTree[] = "Дерево программ";
inline constexpr char kCaptionAlarmDecision[] = "Принятие реш.об аварии";
inline constexpr char kCaptionSetPointLevel0[] = "Выход %i - уставка";
inline constexpr char kCaptionSetPointTree[] = "ПВС №%i - Дерево уставок";
inline constexpr char kCaptionSwitch[] = "Коммутатор №%i";
inline constexpr char kCaptionInspector[] = "Инспектор №%i";

// A description is cut before it in row 1.
inline constexpr char kNumberSign[] = "№";

// The program-table columns whose cells the transition condition greys.
inline constexpr char kTransitionName[] = "LG.PS";
inline constexpr char kSensorName[] = "Sn.PS";
inline constexpr char kSetPointName[] = "SP.PS";
inline constexpr char kTimeName[] = "t.PS";
inline constexpr char kTimeWord[] = "врем";

// End of an edit.
inline constexpr char kStepNameFixed[] = "Имя этого шага менять нельзя";
inline constexpr char kStepNameFixedCaption[] = "Имя не изменено";
inline constexpr char kValueRefusedCaption[] = "Неудалось изменить параметер";
inline constexpr char kRefusedStart[] = "Параметеру '";
inline constexpr char kRefusedDescription[] = "' (";
inline constexpr char kRefusedValue[] = ")\nне может быть присвоено значение '";
inline constexpr char kRefusedType[] = "'.\n (Значение этого параметра должно быть типа ";
inline constexpr char kRefusedNoRange[] = ")";
inline constexpr char kRefusedRangeJoin[] = " и\n";
inline constexpr char kRefusedRangeFormat[] = "%s должно быть больше %f и меньше %f)\n";
inline constexpr char kWriteFailedCaption[] = "Значение не удалось записать в прибор";

// Pop-up menu 283.
inline constexpr char kMenuGoToBranch[] = "Переход на ветвь дерева";
inline constexpr char kMenuReadCells[] = "Прочитать эти ячейки";
inline constexpr char kMenuWriteCells[] = "Записать эти ячейки";
inline constexpr char kMenuCompareCells[] = "Сравнить эти ячейки";
inline constexpr char kMenuClearCells[] = "Очистить эти ячейки";

// Command 57607.
inline constexpr char kCmdPrint[] = "&Печать таблицы программы";

// Of this program's own making, in the same style.
inline constexpr char kPrintFailed[] = "Таблицу не удалось напечатать.";
inline constexpr char kStepNameNotStorable[] =
    "В имени шага есть знаки, которых нет в кодировке Windows-1251: файл конфигурации не сможет их сохранить.";

}  // namespace ui::table_texts
