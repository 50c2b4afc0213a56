/*
 * Provides the markup fragments and wording from which app/parameter_list_html.cpp puts the page
 * together. Many fragments are halves that make valid HTML only in the order in which
 * BuildParameterListHtml and OperativeParameterTable write them, with the variable text in
 * between. The operative rows are plain data, except that their names are also the input for the
 * hash column. Every character used here needs a place in Windows-1251, as "№" and the Russian
 * letters have.
 */
#pragma once
// The texts of the HTML parameter list, byte for byte as the page carries them (UTF-8 here; the page
// is written in Windows-1251).

namespace app::html_texts {

inline constexpr char kPageStart[] = "<html>\n<head>\n";
// The declared charset has to match the conversion that BuildParameterListHtml does last; changing
// one alone would garble the Russian text in the browser.
inline constexpr char kMeta[] = "<meta HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1251\">\n";
inline constexpr char kTitle[] = "\t<title>Список параметров прибора GVZ880</title>\n";
inline constexpr char kBodyStart[] = "</head>\n\n<body>\n";
// Left open: the level caption is appended directly, with nothing put between, and kHeadingEnd
// closes the tag.
inline constexpr char kHeadingStart[] = "<h4>Список обычных (неоперативных) параметров";
inline constexpr char kHeadingEnd[] = "</h4>\n";
// Opens both the parameter list and the operative table, so a change of style affects the two
// alike.
inline constexpr char kTableStart[] = "<table border=1 style=\"font-size=12px\">\n";
// Closes only the parameter list; the break sets it apart from the operative table, which ends
// with a plain closing tag of its own.
inline constexpr char kTableEnd[] = "</table>\n\n<br>\n";
inline constexpr char kPageEnd[] = "</body>\n</html>\n";
// The title row spans all columns, so the 8 must follow the number of kHeaderCell constants that
// WriteGroupHeader writes.
inline constexpr char kGroupStart[] = "<tr><td colspan=8><b>";
inline constexpr char kLt[] = "&lt;";
inline constexpr char kGt[] = "&gt;";
// The text GroupTitleText searches for; it must stay non-empty for ReplaceAll to come to an end.
inline constexpr char kNumberOne[] = "№1";
inline constexpr char kNumberAny[] = "№...";
inline constexpr char kGroupEnd[] = "</b></td></tr>\n";
inline constexpr char kHeaderStart[] = "<tr>\n";
// This and the next seven cells are the columns from left to right, repeated at the start of each
// group.
inline constexpr char kHeaderCell0[] = "<td><strong><b>№</b></strong></td>\n";
inline constexpr char kHeaderCell1[] = "<td><strong><b>Команда</b></strong></td>\n";
inline constexpr char kHeaderCell2[] = "<td><strong><b>Хеш</b></strong></td>\n";
inline constexpr char kHeaderCell3[] = "<td><strong><b>Описание</b></strong></td>\n";
inline constexpr char kHeaderCell4[] = "<td><strong><b>Тип</b></strong></td>\n";
inline constexpr char kHeaderCell5[] = "<td><strong><b>Индексация</b></strong></td>\n";
inline constexpr char kHeaderCell6[] = "<td><strong><b>Диапазон значений</b></strong></td>\n";
inline constexpr char kHeaderCell7[] = "<td><strong><b>Атрибуты</b></strong></td>\n";
inline constexpr char kHeaderEnd[] = "</tr>\n";
// Appended to the folder as it stands. The name is fixed, so every export into one folder goes to
// the same path.
inline constexpr char kFileName[] = "parlist.html";
// Why no page is shown (this program's own text).
inline constexpr char kWriteFailed[] = "Не удалось записать список параметров:\n";
inline constexpr char kOperHeading[] = "<h4>Список оперативных параметров (общий для всех модификаций)</h4>";
// From here to kOperWritable: the column captions of the operative table, which has seven columns
// of its own and not the eight of the list.
inline constexpr char kOperNo[] = "№";
inline constexpr char kOperCommand[] = "Команда";
inline constexpr char kOperHash[] = "Хеш";
inline constexpr char kOperMeaning[] = "Название (смысл)";
inline constexpr char kOperIndexing[] = "Индексация";
inline constexpr char kOperValueType[] = "Тип значения";
inline constexpr char kOperWritable[] = "Возможность записи";
// Data as much as display: the hash beside it is computed from exactly this string. The same holds
// for the other row names.
inline constexpr char kOperRow1Name[] = "rEAd";
inline constexpr char kOperRow1Meaning[] = "Значение с измерителя";
inline constexpr char kOperRow1Indexing[] = "0,1 (по измерителям)";
inline constexpr char kOperRow1Writable[] = "нет";
inline constexpr char kOperRow2Name[] = "r.CAL";
inline constexpr char kOperRow2Meaning[] = "Значение с вычеслителя";
inline constexpr char kOperRow2Indexing[] = "0..7 (по вычеслителям)";
inline constexpr char kOperRow2Writable[] = "нет";
inline constexpr char kOperRow3Name[] = "rd.rg";
inline constexpr char kOperRow3Meaning[] = "Значение с регистратора";
inline constexpr char kOperRow3Indexing[] = "0..7 (по регистраторам)";
inline constexpr char kOperRow3Writable[] = "нет";
inline constexpr char kOperRow4Name[] = "r.Out";
inline constexpr char kOperRow4Meaning[] = "Значение с ПВС";
inline constexpr char kOperRow4Indexing[] = "0,1 (по ПВС)";
inline constexpr char kOperRow4Writable[] = "нет";
inline constexpr char kOperRow5Name[] = "Set.P";
inline constexpr char kOperRow5Meaning[] = "Значение с уставки регулятора";
inline constexpr char kOperRow5Indexing[] = "0..7 (по регуляторам)";
inline constexpr char kOperRow5Writable[] = "нет";
inline constexpr char kOperRow6Name[] = "r.kEY";
inline constexpr char kOperRow6Meaning[] = "Состояние ключа";
inline constexpr char kOperRow6Indexing[] = "0..7 (по ключам)";
inline constexpr char kOperRow6Writable[] = "нет";
inline constexpr char kOperRow7Name[] = "r.PrG";
inline constexpr char kOperRow7Meaning[] = "Номер активной программы";
inline constexpr char kOperRow7Indexing[] = "0..1 (по объектам)";
// The "есть" here and in row 8 goes with the value types kProgramType and kStepType, which state
// when a write takes effect: the request bit is 0 and the object is stopped. Change the two
// together.
inline constexpr char kOperRow7Writable[] = "есть";
inline constexpr char kOperRow8Name[] = "r.StP";
inline constexpr char kOperRow8Meaning[] = "Активный шаг";
inline constexpr char kOperRow8Indexing[] = "0..1 (по объектам)";
inline constexpr char kOperRow8Writable[] = "есть";
inline constexpr char kOperRow9Name[] = "r.St";
inline constexpr char kOperRow9Meaning[] = "Состояние объекта";
inline constexpr char kOperRow9Indexing[] = "0..1 (по объектам)";
inline constexpr char kOperRow9Writable[] = "нет";
// The states are numbered by their place in StateType's array, so kObjectState3 is printed as "3 -
// Пауза". A state added here appears on the page only once that array and its loop bound include
// it.
inline constexpr char kObjectState0[] = "Останов";
inline constexpr char kObjectState1[] = "Работа";
inline constexpr char kObjectState2[] = "Ожидание условий запуска";
inline constexpr char kObjectState3[] = "Пауза";
inline constexpr char kObjectState4[] = "Ожидание условий запуска после пропадания питания";
inline constexpr char kObjectState5[] = "Режим задания графиков";
inline constexpr char kObjectState6[] = "Выбор программы и шага";
inline constexpr char kObjectState7[] = "Остановка после выполнения программы";
inline constexpr char kObjectState8[] = "Авария (с сигнализацией)";
inline constexpr char kObjectState9[] = "Авария (без сигнализации)";

}  // namespace app::html_texts
