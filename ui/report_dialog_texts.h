#pragma once
// The texts of the element properties and structure report dialogs, byte for byte.

namespace ui::report_dialog_texts {

inline constexpr char kPropertiesCaption[] = "Свойства блока схемы или отдельной ветви конфигурации";
inline constexpr char kReportCaption[] = "Отчет о структуре конфигурации";
inline constexpr char kReportPlaceholder[] = "[нет данных]";
inline constexpr char kReread[] = "Перечитать";
inline constexpr char kMeasure[] = "A";
inline constexpr char kColumn0[] = "Описание";
inline constexpr char kColumn1[] = "Параметр";
inline constexpr char kColumn2[] = "Значение";
inline constexpr char kColumn3[] = "Атрибут редактирования";
inline constexpr char kColumn4[] = "Владелец";
inline constexpr char kColumn5[] = "Ошибки обмена и несоответствия";

}  // namespace ui::report_dialog_texts
