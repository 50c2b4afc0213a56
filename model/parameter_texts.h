/*
 * Holds fixed wording for parameters, messages and HTML output as constant character arrays, some
 * of them whole sentences and others fragments to be joined around a value. The fragments carry
 * their own blanks, tabs and line breaks, so changing one shifts the joined text. Several HTML
 * pieces open a tag that another constant closes, so they have to be used in matching pairs.
 */
#pragma once
// The parameter's own texts, kept byte for byte as the users know them (some keep old misspellings).

namespace model::texts {

inline constexpr char kUnknownParameter[] = "<неизвестный параметр>";
inline constexpr char kDifferencePrefix[] = "Знач-е в приборе:";
inline constexpr char kOwnerFactory[] = "Завод";
inline constexpr char kOwnerUser[] = "Пользователь";
inline constexpr char kRoundedFrom[] = "Значение было округлено с ";
inline constexpr char kRoundedTo[] = " до ";
inline constexpr char kWarningCaption[] = "Предупреждение";
inline constexpr char kTypeDescFloat[] = "Число с плавающей точкой";
inline constexpr char kTypeDescFixed[] = "Знаковое число с односторонней десятичной точкой";
inline constexpr char kTypeDescInteger[] = "Знаковое целое число";
inline constexpr char kTypeDescTime[] = "Составной тип данных с информацией о времени";
inline constexpr char kTypeDescString[] = "Строковый тип";
inline constexpr char kTypeDescBits[] = "Нетипизированный набор битов";
// Takes a C string and then an int: "ab" and 3 give ", ab:3".
inline constexpr char kPollLabelFormat[] = ", %s:%i";
inline constexpr char kCmdNpc[] = "nPC";
inline constexpr char kSeeAbove[] = "см. выше";
inline constexpr char kEditable[] = "Редактируемый";
inline constexpr char kNotEditable[] = "Не редактируемый";
inline constexpr char kNotInitialised[] = "Значение не записанно, так как параметер не инициализирован";
// Opens the row and its first cell; kHtmlRowEnd closes the last cell and the row.
inline constexpr char kHtmlRowStart[] = "<tr>\n\t<td>";
inline constexpr char kHtmlCellEnd[] = "\t</td>\n";
inline constexpr char kHtmlCellStart[] = "\t<td>";
// start=0 numbers the list items from 0 instead of 1.
inline constexpr char kHtmlListStart[] = "\n\t<ol start=0>\n";
inline constexpr char kHtmlHide[] = "<hide>";
inline constexpr char kHtmlItemStart[] = "\t\t<li> ";
inline constexpr char kHtmlListEnd[] = "\t</ol>";
inline constexpr char kHtmlRowEnd[] = "\t</td>\n</tr>\n";
inline constexpr char kHtmlNoIndex[] = "нет индекса";
inline constexpr char kHtmlNoRange[] = "нет ограничений";
inline constexpr char kHtmlRangeFrom[] = "от ";
inline constexpr char kHtmlRangeTo[] = " до ";
inline constexpr char kHtmlNoAttributes[] = "нет атрибутов";
inline constexpr char kHtmlPlainAttributes[] = "обычн. атрибуты";
// Ends inside an open parenthesis that kHtmlCutAttributesEnd closes.
inline constexpr char kHtmlCutAttributes[] = "дерево атр-ов обрезано (кратность индекcов ";
inline constexpr char kHtmlCutAttributesEnd[] = ")";
inline constexpr char kHtmlNumberOne[] = "№1";
inline constexpr char kHtmlNumberAny[] = "№...";

}  // namespace model::texts
