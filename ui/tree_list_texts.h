/*
 * Holds captions, messages, format strings and menu labels as constant arrays, with nothing that
 * runs. Some are pieces to be joined, so the quotes, brackets and spaces at their ends belong to
 * the joined result.
 */
#pragma once
// The texts the tree-list control and the parameter tree control show, byte for byte as the users
// know them (some keep old misspellings on purpose).

namespace ui::texts {

// The name of the failing item goes between this start and the end below: the start opens the
// quotation mark and the end closes it, so a change to one needs the other.
inline constexpr char kInsertFailedStart[] = "Не удается создать часть дерева '";
inline constexpr char kInsertFailedEnd[] = "'!\n(Возможно нет памяти)";
inline constexpr char kInsertFastCaption[] = "Ошибка в InsertItemFast";
inline constexpr char kInsertCaption[] = "Ошибка в InsertItem";
inline constexpr char kPollPeriodRefused[] = "Период опроса должен быть задан числом в миллисекундах.\nПериод опроса не может быть меньше 100 миллисекунд";
inline constexpr char kPollPeriodCaption[] = "Неудалось изменить период опроса";
inline constexpr char kNetSettingsRefused[] = "Заданные сетевые настройки не поддерживаются прибором!";
inline constexpr char kValueCaption[] = "Неудалось изменить значение";
inline constexpr char kAddressTooLong[] = "Нельзя чтобы адрес был >255 если длина адреса 8 бит!";
inline constexpr char kAddressMultiple[] = "Значение адреса должно быть кратно 8!";
inline constexpr char kAddressCaption[] = "Неудалось изменить значение сетевого адреса";
// Takes four strings in the order of its %s places and leaves its second bracket open; a range
// text from below supplies the limits and the closing bracket.
inline constexpr char kValueRefusedFormat[] = "Параметру '%s' (%s) не может быть присвоено значение '%s'.\n(Тип: %s. Диапазон значений: ";
inline constexpr char kRangeDecDot[] = "от %.0f до %.0f)";
inline constexpr char kRangeStoredDot[] = "от %.3f до %.3f)";
// Takes one string and then four unsigned numbers padded to two digits: 8, 0, 17 and 30 print as
// 08:00 and 17:30.
inline constexpr char kRangeClockFormat[] = "%sот %02u:%02u до %02u:%02u)";
inline constexpr char kParameterCaption[] = "Неудалось изменить параметер";
inline constexpr char kWriteFailedCaption[] = "Значение не удалось записать в прибор";
inline constexpr char kResetQuestion[] = "Сбросить конфигурацию прибора?\n\n(Если у вас несколько приборов и вы сейчас \nпереключаететсь с одного прибора на другой,\nследует сбросить конфигурацию)";
inline constexpr char kReadingDialog[] = "Чтение параметров...";
inline constexpr char kLogExtension[] = ".log";
inline constexpr char kMenuRead[] = "Прочитать все параметры выделенной ветви";
inline constexpr char kMenuWriteAll[] = "Записать все параметры выделенной ветви";
inline constexpr char kMenuWriteChanged[] = "Записать только измененные параметры выделенной ветви";
inline constexpr char kMenuCompare[] = "Сравнить значения с реальными в пределах выделеной ветви";
inline constexpr char kPointBranch[] = "Точка";
inline constexpr char kEllipsis[] = "...";

}  // namespace ui::texts
