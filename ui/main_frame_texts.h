/*
 * Gathers the wording of the main window in one namespace of compile-time character arrays: menus,
 * commands, tabs, column headings, prompts and a few format strings. Nothing here runs or holds
 * state; other code reads the constants by name. Being inline, each has a single definition
 * however many sources include the header. Some texts carry syntax of their own, such as an
 * ampersand for a menu key or a percent sign for a value, and that syntax has to survive a change
 * of wording.
 */
#pragma once
// The texts of the main window and of the parameter tree view, byte for byte as the users know them.
// The menu texts of the commands that no other text names are written in the same style.

namespace ui::texts {

inline constexpr char kFrameTitle[] = "Конфигуратор GVZ880";
inline constexpr char kTabTrees[] = "Деревья параметров";
inline constexpr char kTabTable1[] = "Таблица: Объект №1";
inline constexpr char kTabTable2[] = "Таблица: Объект №2";
// In a menu text the ampersand is not shown as such: it makes the next letter the access key. A
// literal ampersand would have to be doubled.
inline constexpr char kMenuDevice[] = "&Прибор";
// The number in each of these names is the command's number, as with 266, which shows the APLY
// dialog. The list does not run in numeric order: 147 stands between 257 and 272.
inline constexpr char kCmd138[] = "Проверка связи (vEr, dEv)";
inline constexpr char kCmd139[] = "Считать все параметры";
inline constexpr char kCmd140[] = "Записать все параметры";
inline constexpr char kCmd256[] = "Записать только измененные";
inline constexpr char kCmd257[] = "Сравнить с параметрами в приборе";
inline constexpr char kCmd147[] = "Записать только параметры с ошибками";
inline constexpr char kCmd272[] = "Прочитать параметры структуры";
inline constexpr char kCmd263[] = "Инициализировать прибор";
inline constexpr char kCmd266[] = "Послать команду APLY";
inline constexpr char kCmd141[] = "Опрос отдельного параметра";
inline constexpr char kCmd265[] = "Отчет по структуре конфигурации";
inline constexpr char kCmd268[] = "Сетевые параметры программы";
inline constexpr char kCmd32800[] = "Юстировка входов...";
inline constexpr char kCmd32804[] = "График №1";
inline constexpr char kCmd32805[] = "График №2";
inline constexpr char kCmd32824[] = "Запуск / Остановка регулирования...";
inline constexpr char kCmd288[] = "Экспорт протокола измерений...";
inline constexpr char kCmd296[] = "Смена паролей";
inline constexpr char kCmd154[] = "Экспорт списка параметров в HTML";
inline constexpr char kCmd302[] = "Экспорт в DBF";
inline constexpr char kCmd303[] = "Импорт из DBF";
inline constexpr char kCmd264[] = "Новый уровень/модификация";
inline constexpr char kCmd145[] = "Показывать линейные индексы";
inline constexpr char kCmd271[] = "Режим немедленной записи";
inline constexpr char kCmd294[] = "Не передавать атрибуты параметров";
inline constexpr char kCmd32810[] = "Полуавтоматический (PL-7)";
inline constexpr char kCmd32811[] = "Автоматический (RT4410)";
inline constexpr char kCmd134[] = "Режим автоматического чтения";
inline constexpr char kCmd278[] = "К предыдущему проблемному параметру дерева";
inline constexpr char kCmd279[] = "К следующему проблемному параметру дерева";
inline constexpr char kCmd284[] = "Считать все параметры выделенной папки";
inline constexpr char kCmd285[] = "Записать все параметры выделенной папки";
inline constexpr char kCmd281[] = "Записать только измененные параметры папки";
inline constexpr char kCmd282[] = "Сравнить параметры с параметрами в приборе";
inline constexpr char kServiceMenu[] = "&Сервис";
inline constexpr char kModesMenu[] = "&Режимы программы";
inline constexpr char kFileMenuName[] = "&Файл";
inline constexpr char kNoMoreProblems[] = "Больше нет параметров с ошибками!";
inline constexpr char kMessageCaption[] = "Сообщение";
// Ends in an open parenthesis, so whatever is appended has to bring the closing one.
inline constexpr char kRootPrefix[] = "Конфигурация GVZ880 (";
inline constexpr char kDeviceParams[] = "Параметры прибора";
inline constexpr char kNotDefined[] = "(не определены)";
// The five leading spaces are part of the text; trimming them would move the heading to the left.
inline constexpr char kHeadingLabel[] = "     Имя параметра";
inline constexpr char kHeadingPeriod[] = "Период";
inline constexpr char kHeadingValue[] = "Значение";
inline constexpr char kHeadingErrors[] = "Ошибки ввода-вывода";
inline constexpr char kComputerParams[] = "Параметры компьютера";
inline constexpr char kWaitBuilding[] = "Подождите пожалуйста: идет создание дерева параметров.";
inline constexpr char kColumn0[] = "Описание";
inline constexpr char kColumn1[] = "Параметр";
// Reads the same as kHeadingValue but is a separate constant, so rewording one leaves the other as
// it was.
inline constexpr char kColumn2[] = "Значение";
inline constexpr char kColumn3[] = "Атрибут редактирования";
inline constexpr char kColumn4[] = "Владелец";
inline constexpr char kColumn5[] = "Ошибки обмена и несоответствия";
// A strftime pattern: two-digit day, two-digit month, four-digit year. With the day first, names
// sorted as text do not follow the calendar: 01-12 comes before 02-01 of the same year.
inline constexpr char kDayFileFormat[] = "%d-%m-%Y";
inline constexpr char kLogSuffix[] = ".log";
// A printf pattern that takes a C string and then an int: "abc" and 7 give ", abc:7". A
// std::string has to be passed through c_str(). The leading comma and space let the result follow
// a text already there.
inline constexpr char kShowLinearIndexFormat[] = ", %s:%i";

// Menu and prompt texts of the frame's own making.
inline constexpr char kMenuConverter[] = "Преобразователь интерфейса RS-485";
inline constexpr char kMenuView[] = "&Вид";
inline constexpr char kMenuHelp[] = "&?";
// From here to kCmdExit the access keys are Н, О, С, к and ы, all different, so the five can share
// a menu without two of them answering to one key.
inline constexpr char kCmdNew[] = "&Новый";
inline constexpr char kCmdOpen[] = "&Открыть...";
inline constexpr char kCmdSave[] = "&Сохранить";
inline constexpr char kCmdSaveAs[] = "Сохранить &как...";
inline constexpr char kCmdExit[] = "В&ыход";
inline constexpr char kCmdAbout[] = "&О программе...";
inline constexpr char kCmdToolbar[] = "&Панель инструментов";
inline constexpr char kCmdStatusBar[] = "&Строка состояния";
inline constexpr char kStatusReady[] = "Готово";
inline constexpr char kToolbarTitle[] = "Панель инструментов";
inline constexpr char kWaitSlowNote[] = "На медленных компьютерах это может занять несколько минут.";
// Qt file dialogs take the pattern from the parentheses, so it has to name the same extension as
// kDocumentExtension.
inline constexpr char kOpenFilter[] = "GVZ880 Files (*.880)";
inline constexpr char kOpenCaption[] = "Открыть";
inline constexpr char kSaveCaption[] = "Сохранить как";
inline constexpr char kDocumentExtension[] = ".880";

}  // namespace ui::texts
