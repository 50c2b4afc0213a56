/*
 * Collects the Russian wording of the document's boxes, captions and placeholders in one place, so
 * that the code using it names a constant instead of a literal. Many entries are fragments: their
 * leading or trailing spaces, brackets, colons and newlines are the joints to the text put beside
 * them and must survive any edit. The modification names are looked up by index, not by number:
 * there is no number 2, so index 2 gives №3 and index 10 gives №11.
 */
#pragma once
// The texts the document shows and stores, byte for byte as the users know them.

namespace app::doc_texts {

// Window 332 while older day logs move into their monthly archives.
inline constexpr char kArchiveUpdating[] = "Обновление архива...";
inline constexpr char kNoName[] = "Имя не задано";
inline constexpr char kUntitled[] = "Untitled";
// Refusal shown while the operative parameters are being polled; the user has to switch off all
// polling before trying again.
inline constexpr char kPollingActive[] = "Нельзя выполнить эту операцию, так как включен опрос оперативных параметров.\nВыключите опрос всех оперативных параметров, затем повторите попытку.";
// First of three pieces with two gaps: the running configurator goes between this and the middle
// piece, the currently registered one between the middle and the end. Each bracket opened by one
// piece is closed by the next.
inline constexpr char kOtherCopyStart[] = "Вероятно, на вашем компьютере установлено несколько конфигураторов этого прибора,\nчто не рекомендуется, но допускается.\n\nУстановить запущенный конфигуратор (";
inline constexpr char kOtherCopyMiddle[] = ")\nкак основной или оставить ссылку на конфигуратор прибора GVZ880 как она сейчас есть\n(";
inline constexpr char kOtherCopyEnd[] = ")?";
inline constexpr char kPasswordTitle[] = "Пароль на доступ";
inline constexpr char kPasswordText[] = "Конфигурация была создана на полном или среднем уровне доступа.\n\nДля получения доступа требуется ввести пароль:";
inline constexpr char kWrongPassword[] = "Введен неверный пароль!";
inline constexpr char kCancel[] = "Отмена";
inline constexpr char kProtocolFileDescription[] = "Имя файла для сохранения протокола";
inline constexpr char kRootName[] = "Корень";
// Same wording as kArchiveUpdating but a separate constant, so a change to one does not reach the
// other.
inline constexpr char kArchiveUpdate[] = "Обновление архива...";
// The level captions begin with a colon because they are appended to the window title.
inline constexpr char kLevelMinimal[] = ": минимальный уровень доступа";
inline constexpr char kLevelForModifications[] = " (для частных модификаций)";
// Unlike the other two levels this one ends in a space, so text can follow it directly.
inline constexpr char kLevelMiddle[] = ": средний уровень доступа ";
inline constexpr char kLevelFull[] = ": максимальный уровень доступа";
inline constexpr char kNoTree[] = "Дерево не определено";
inline constexpr char kImpossible[] = "Операция невозможна";
inline constexpr char kImpossibleStructure[] = "Операция обнавления структуры невозможна";
inline constexpr char kNoFailedParameters[] = "Ошибочных параметров не обнаружено!";
inline constexpr char kNoBranch[] = "Ветвь не определена";
inline constexpr char kNoInitTree[] = "Дерево инициализации не определено";
// States only the consequence, the loss of the configuration in both the program and the device;
// the question itself is in kSureCaption.
inline constexpr char kInitQuestion[] = "Эта операция приведет к потери конфигурации в программе и в приборе!";
inline constexpr char kSureCaption[] = "Вы уверены, что хотите продолжить?";
inline constexpr char kNewLevelQuestion[] = "Переключить программу на другой уровень доступа или модификацию?";
inline constexpr char kPasswordChangeRefused[] = "Данная функция не доступна на текущем уровне доступа!\nСмена паролей возможна только на максимальном уровне доступа";
// Tells the user that values go to the device right after entry, which is faster but less
// reliable, and that changed access attributes are not written in this mode.
inline constexpr char kImmediateWriteInfo[] = "В режиме 'Моментальная запись' введеные значения\nавтоматически записываются в прибор\nсразу после ввода (без нажатия на 'Записать измененные')\nЭто ускоряет работу, но снижает надежность\nи увеличивает вероятность ошибок.\nРежим 'Моментальная запись' не записывает\nизмененные атрибуты доступа.";
// Tells the user that protection attributes are neither read nor written in this mode. The program
// then cannot tell beforehand that a parameter is protected, so the device's refusal appears as a
// write error.
inline constexpr char kNoAttributesInfo[] = "В режиме 'Не передавать атрибуты' обмен информацией\nоб индивидуальных защитных атрибутах параметров\nне производится.\nЭто ускоряет работу, но не дает возможность предварительно\nконтролировать доступность параметров на запись\nсо стороны компьютера (программы-конфигуратора).\nПри попытке записи защищенного параметра запрос записи\nбудет отвергнут прибором с соответствующим сообщением\nкак ошибка записи.\nЗапись измененных атрибутов принадлежности в режиме\n'Не передавать атрибуты' также не производится.";
inline constexpr char kForbidden[] = "Операция запрещена на этом уровне доступа.";

// The names of the eleven special modifications, by modification index.
inline constexpr const char* kModificationNames[11] = {
    "Модификация №0", "Модификация №1", "Модификация №3", "Модификация №4", "Модификация №5", "Модификация №6", "Модификация №7", "Модификация №8", "Модификация №9", "Модификация №10", "Модификация №11"};

// Texts of this program's own, for the refusals a file load and a save report.
inline constexpr char kDamagedFile[] = "Файл поврежден или не является файлом конфигурации:\n";
// For a file that cannot be read at all; kDamagedFile covers one whose bytes were read but hold no
// configuration.
inline constexpr char kUnreadableFile[] = "Не удалось прочитать файл конфигурации:\n";
inline constexpr char kBadModification[] = "В файле записан недопустимый номер модификации прибора.";
// Ends in a colon and a space, so the detail continues on the same line. The compiler joins the
// two literals, and the space closing the first keeps their words apart.
inline constexpr char kNoTableForValues[] =
    "Файл конфигурации не открыт: таблица параметров прибора не загружена (файл описаний отсутствует или "
    "поврежден): ";
inline constexpr char kSaveFailed[] = "Не удалось сохранить файл конфигурации:\n";
// The problem text appended here is a path, a newline and a reason, which makes three lines in the
// box.
inline constexpr char kDamagedArchive[] = "Файл описаний прибора поврежден и не загружен:\n";
// The folder of the setting "datadirectory" and the system's reason follow.
inline constexpr char kDataDirectoryUnusable[] = "Описания прибора не загружены: нет доступа к папке данных ";

}  // namespace app::doc_texts
