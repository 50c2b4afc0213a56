#pragma once
// The texts of the protocol export (its dialog, the clearing of old archives, the HTML pages and the
// workbook), byte for byte in one place. Format strings are plain arrays for the printf formatter.

#include <string_view>

namespace measurement::export_texts {

// --- the export dialog ---
inline constexpr std::string_view kDialogTitle = "Экспорт протокола измерений";
inline constexpr std::string_view kOutputBrowserText = "Показать отчет в Internet Explorer";
inline constexpr std::string_view kOutputWorkbookText = "Показать отчет в MS Excel";
inline constexpr std::string_view kSourcePeriodText = "Экспорт по периоду времени";
inline constexpr std::string_view kSourceFileText = "Экспорт по файлу";
inline constexpr std::string_view kFromText = "От";
inline constexpr std::string_view kToText = "До";
inline constexpr std::string_view kOkText = "OK";
inline constexpr std::string_view kStartTip = "Начать экспорт данных";
inline constexpr std::string_view kCancelText = "Отмена";
inline constexpr std::string_view kCancelTip = "Отменить экспорт данных";
inline constexpr std::string_view kPeriodLabelText = "Укажите за какой период времени хотите просмотреть отчет измерений:";
inline constexpr std::string_view kFileLabelText = "Выберите файл данных для экспорта:";
inline constexpr std::string_view kClearText = "Очистка";
inline constexpr std::string_view kClearTip = "Очистка архива данных";

// The group filter: the entry the user sees and the parameter name it selects.
inline constexpr std::string_view kFilterAllText = "Все оперативные параметры протокола";
inline constexpr std::string_view kFilterReadText = "Только измерители (rEAd)";
inline constexpr std::string_view kFilterReadName = "read";
inline constexpr std::string_view kFilterCalText = "Только вычислители (r.CAL)";
inline constexpr std::string_view kFilterCalName = "r.cal";
inline constexpr std::string_view kFilterSetPointText = "Только регуляторы (Set.P)";
inline constexpr std::string_view kFilterSetPointName = "Set.P";
inline constexpr std::string_view kFilterOutText = "Только ПС (r.OUt)";
inline constexpr std::string_view kFilterOutName = "r.out";
inline constexpr std::string_view kFilterOeText = "Только ВЭ (r.oe)";
inline constexpr std::string_view kFilterOeName = "r.oe";

// --- the clearing of old archives ---
inline constexpr std::string_view kClearDialogTitle = "Очистка данных";
inline constexpr std::string_view kClearDialogText = "Удалить все сохраненные данные до следующей даты, включительно:";
inline constexpr std::string_view kClearMonthFormat = "MMMM yyyг.";
inline constexpr char kDeletedCountFormat[] = "Количество удаленных файлов: %i.";
inline constexpr std::string_view kDeletedCountCaption = "Сообщение";

// --- messages ---
inline constexpr std::string_view kNoSpaceText = "Недостаточно свободного места на диске!\nВозможное решение: удалить ненужные архивы данных с помощью кнопки \"Очистить\"!";
inline constexpr std::string_view kNoSpaceCaption = "Внимание";
inline constexpr std::string_view kNoWorkbookText = "Не удалось запустить MS Excel!";
inline constexpr std::string_view kNoWorkbookCaption = "Ошибка";
inline constexpr std::string_view kExportErrorCaption = "Ошибка экспортирования отчета";
inline constexpr std::string_view kPageOpenFailedText = "Возможно, что отчет уже открыт!";
// Why a finished workbook could not be written (this program's own text).
inline constexpr char kWorkbookWriteFailedFormat[] = "Не удалось записать файл отчета %s: %s";
// Why the workbook could not be written, behind kWorkbookWriteFailedFormat (this program's own texts).
inline constexpr std::string_view kWorkbookNoNameText = "недопустимое имя файла отчета";
inline constexpr std::string_view kWorkbookFolderText = "нет доступа на запись во временную папку";
inline constexpr std::string_view kWorkbookNotCreatedText = "не удалось начать книгу";
inline constexpr std::string_view kWorkbookNotStartedText = "книга не была начата";
inline constexpr std::string_view kWorkbookNotPlacedText = "не удалось поместить готовую книгу на место";
// A page that was created but could not be written to the end (this program's own text).
inline constexpr char kPageWriteFailedFormat[] = "Не удалось записать страницу отчета %s: %s";
// Follows "Ошибка открытия файла!" and the days that a workbook lacks because they could not be read
// (this program's own text).
inline constexpr std::string_view kDaysLeftOutText = "\nЭти дни не вошли в отчет:";
// A day file that could not be read to its end (this program's own text).
inline constexpr char kDayReadFailedFormat[] = "Не удалось прочитать файл %s: %s";

// --- the HTML pages ---
inline constexpr std::string_view kHtmlHeadStart = "<html><head>\n";
inline constexpr std::string_view kHtmlTitle = "<title>Протокол измерений</title>";
inline constexpr std::string_view kHtmlHeadEnd = "\n<meta http-equiv=Content-Type content=\"text/html; charset=windows-1251\">\n</head><body>\n";
inline constexpr std::string_view kHtmlTableOpen = "<TABLE cellSpacing=\"0\" cellPadding=\"1\" width=\"100%\" border=\"1\">\n";
inline constexpr std::string_view kHtmlRowStart = "<TR>\n";
inline constexpr std::string_view kHtmlRowEnd = "</TR>\n";
inline constexpr std::string_view kHtmlTableClose = "</TABLE>\n";
inline constexpr char kHtmlHeaderCellFormat[] = "<TD%s %i align=\"center\"><STRONG>%s</STRONG></TD>";
inline constexpr char kHtmlDataCellFormat[] = "<TD%s>%s</TD>";
inline constexpr std::string_view kHtmlColourAttribute = " bgColor=";
inline constexpr std::string_view kHtmlHeaderColour = "#33cc99";
inline constexpr std::string_view kHtmlOddRowColour = "#ccffff";
inline constexpr std::string_view kHtmlEvenRowColour = "#ffffcc";
inline constexpr std::string_view kHtmlFailedColour = "#ffbfbf";
inline constexpr std::string_view kHtmlEmptyCell = "&nbsp;";
inline constexpr std::string_view kHtmlHoursStart = "<P>Часы:";
inline constexpr std::string_view kHtmlHoursEnd = "</P>\n";
inline constexpr char kHtmlLinkFormat[] = "&nbsp;<A href=\"%s\">%s</A>";
inline constexpr char kHtmlOwnHourFormat[] = "&nbsp;<FONT color=\"#006600\"><STRONG>%s</STRONG></FONT>";
inline constexpr std::string_view kHtmlPageTail = "</body>\n</html>";
inline constexpr std::string_view kTimeColumnText = "Время";

// --- the workbook ---
inline constexpr std::string_view kSheetPartSuffix = "(1)";
// Parameters whose value texts the exports show in a form of their own.
inline constexpr std::string_view kCounterName = "r.Cn";
inline constexpr std::string_view kClockName = "rtC";

}  // namespace measurement::export_texts
