/*
 * Holds the captions, log lines and messages of several service dialogs as constants, together
 * with a few device names. They are narrow strings that the dialogs pass through app::ToQt before
 * a widget shows them. Being inline, each constant is one object however many source files include
 * the header. Some are halves of a sentence completed at run time, and some are compared with
 * other text, so a change of wording can alter behaviour as well as looks.
 */
#pragma once
// The texts of the network-settings apply, regulation start/stop and single-parameter dialogs,
// byte for byte as the program shows them (some mix Latin and Cyrillic letters on purpose).

namespace ui::service_texts {

// Device names the dialogs use.
inline constexpr char kAplyName[] = "APLY";
// An array of pointers, unlike the character arrays around it: an entry's length is not known from
// its type.
inline constexpr const char* kRegulRowNames[] = {"r.st", "r.prg", "r.stp"};
inline constexpr char kRunCommandName[] = "r-s";

inline constexpr char kApplyCaption[] = "Перевод прибора на новый режим работы";
inline constexpr char kChangeProgramSettings[] = "Поменять сразу сетевые настройки программы";
// The third letter here and in the next caption is a Latin c, so a search typed wholly in Cyrillic
// does not find them.
inline constexpr char kBroadcastAply[] = "Поcлать широковещательную команду APLY";
inline constexpr char kThreeTimes[] = "Поcлать посылку трижды (для надежности)";
inline constexpr char kCancel[] = "Отмена";
inline constexpr char kApplyWarning[] = "ВНИМАНИЕ: Данная операция приведет к переключению прибора на новые сетевые параметры. Это может привести к потере связи с прибором. Проверьте параметры связи:";
inline constexpr char kNewSettingsGroup[] = "Новые параметры:";
inline constexpr char kApplyNoDevice[] = "Нет данных - контекст устройства не получен диалогом APLY\n\nВнутренняя ошибка программы";
inline constexpr char kApplyNoNetBranch[] = "Нет данных - элемент 'Сетевые параметры прибора' не инициализирован\n\nВнутренняя ошибка программы";
inline constexpr char kApplyErrorCaption[] = "Имела место ошибка";
// This program's own: the settings that stay as they were because the device does not hold them.
inline constexpr char kSettingsNotTaken[] =
    "Прибор не принял новые значения (запись не удалась или была отвергнута), сетевые настройки программы для них не изменены: ";
inline constexpr char kRegulCaption[] = "Запуск / Остановка регулирования";
inline constexpr char kRegulStart[] = "Запустить";
inline constexpr char kRegulStop[] = "Остановить";
inline constexpr char kColumnDescription[] = "Описание";
inline constexpr char kColumnParameter[] = "Параметр";
inline constexpr char kColumnValue[] = "Значение";
// SetUpServiceTable adds a sans-serif style hint to this face, which steers the choice of a
// substitute on a system without it.
inline constexpr char kTableFontFace[] = "MS Shell Dlg";
// This message and the next must go on containing the word of kRegulLockGuess in the same
// spelling, or the start of the guess can no longer be found in them. Here a line break precedes
// it, there only a blank.
inline constexpr char kStartFailed[] = "Попытка запуска прибора по сети RS485 неудачна.\n Возможно управление прибором по сети заблокировано параметром STR.S";
inline constexpr char kStopFailed[] = "Попытка остановки прибора по сети RS485 неудачна. Возможно управление прибором по сети заблокировано параметром STR.S";
// Where the two messages above begin to guess at the cause.
inline constexpr char kRegulLockGuess[] = "Возможно";
inline constexpr char kNoDataShort[] = "Н/Д";
inline constexpr char kWriteErrorCaption[] = "Ошибка записи";
inline constexpr char kReading[] = "читаю...";
inline constexpr char kErrorCaption[] = "Ошибка";
inline constexpr char kSingleCaption[] = "Произвольный доступ к отдельным параметрам (Single Point)";
// Written in mixed case, but the single-parameter dialog shows it as VER; its table lookup ignores
// case, so both spellings find the same parameter.
inline constexpr char kDefaultCommand[] = "vEr";
inline constexpr char kRead[] = "Чтение";
inline constexpr char kWrite[] = "Запись";
inline constexpr char kIndexInData[] = "Индекс в поле данных";
// Three bits hold 0 to 7, which is why the dialog logs kLogAddressWarning from index 8 on.
inline constexpr char kIndexInAddress[] = "Индекс в адресе (3 бит)";
inline constexpr char kDefaultDescription[] = "Описание параметра";
inline constexpr char kLogLabel[] = "Протокол обмена данными с прибором:";
inline constexpr char kHasIndex[] = "Наличие лин-го индекса:";
inline constexpr char kValueLabel[] = "Что записать:";
inline constexpr char kExecute[] = "Выполнить!";
inline constexpr char kExit[] = "Выход";
inline constexpr char kCommandLabel[] = "Определите команду:";
inline constexpr char kHashLabel[] = "Хеш-код:";
inline constexpr char kOperationLabel[] = "Операция:";
// Takes one unsigned argument and prints capital hexadecimal digits: 255 gives 0xFF.
inline constexpr char kHashFormat[] = "0x%X";
inline constexpr char kUnknownParameter[] = "<неизвестный параметр>";
// Also works as a type name: IsPlainType looks for this very constant, so an unknown parameter
// gets a free text field instead of a list of items.
inline constexpr char kUndefinedType[] = "<тип неопределен>";
// The typed command goes between this and kNotDescribedEnd, which closes the quotation mark opened
// here.
inline constexpr char kNotDescribedBegin[] = "Параметер '";
inline constexpr char kNotDescribedEnd[] = "' не описан!";
inline constexpr char kLogIndexInAddress[] = "Индекс передается в поле адреса запроса";
inline constexpr char kLogAddressWarning[] = "Предупреждение: адрес увеличен более чем на 7!";
// An index that carries the address past the last device address, or onto the broadcast one.
inline constexpr char kLogAddressOutOfRange[] =
    "Запрос не послан: адрес, увеличенный на индекс, выходит за пределы адресов приборов сети";
inline constexpr char kLogIndexInData[] = "Индекс передается в посылке запроса";
inline constexpr char kLogBadValue[] = "Неверное значение (неудается закодировать данные)";
inline constexpr char kLogHasError[] = "Имеет место ошибка:";
// Ends with an opening quotation mark; LogOutcome appends the returned value and the closing one.
inline constexpr char kLogWrittenBegin[] = "Нет ошибок; записано. Обратно вернулось='";
inline constexpr char kLogReadOk[] = "Нет ошибок; строковая нотация ответа:";
inline constexpr char kNotFoundInTree[] = "Данный параметр не найден!\nВозможно, ошибка в индексе параметра.";
inline constexpr char kMessageCaption[] = "Сообщение";
inline constexpr char kApplyTemplateText[] = "Параметры можно посмотреть в дереве №26\n\"Мастер Сети\"";
inline constexpr char kFindInTreeButton[] = "Найти и показать этот параметр в \"дереве\"";

}  // namespace ui::service_texts
