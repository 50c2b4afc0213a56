/*
 * Supplies the fixed strings of the device exchange: parameter names, lists of names to read
 * again, printf-style formats, and the fragments that log lines, status texts and comparison
 * reports are joined from. Fragments carry their own spaces, commas and line ends, so a changed
 * edge character shows up in the joined text. Formats fix the number, order and type of their
 * arguments, and a changed placeholder has to be matched at the call. As inline constexpr arrays
 * they are constant-initialised and shared by all including translation units, so they can be used
 * during static initialisation; comparing two of them with == compares addresses, not text.
 */
#pragma once
// The texts of the exchange engine, its dialog and the identity check, kept byte for byte as the
// program shows and logs them (some keep old misspellings on purpose).

namespace exchange_texts {

// Some of these names are spelled out again inside other literals: "n.Err" in kCheckErrNErr,
// "n.Ch" in kRereadAfterNObj, "A.i.j" in kRereadAfterAijFormat. Changing a constant here leaves
// those copies as they were.
inline constexpr char kCmdNErr[] = "n.Err";
inline constexpr char kCmdDev[] = "dev";
inline constexpr char kCmdVer[] = "ver";
inline constexpr char kCmdModV[] = "mod.v";
inline constexpr char kCmdNPC[] = "nPC";
inline constexpr char kCmdNCh[] = "n.Ch";
inline constexpr char kCmdNObj[] = "n.Obj";
inline constexpr char kCmdODtP[] = "OD.tP";
inline constexpr char kCmdChAt[] = "Ch.At";
inline constexpr char kCmdOP[] = "OP";
inline constexpr char kCmdAlRe[] = "al.re";
inline constexpr char kCmdNRel[] = "n.rel";
inline constexpr char kCmdAij[] = "A.i.j";
inline constexpr char kCmdBps[] = "bPS";
inline constexpr char kCmdLen[] = "LEn";
inline constexpr char kCmdPrty[] = "PrtY";
inline constexpr char kCmdSbit[] = "Sbit";
inline constexpr char kCmdALen[] = "A.Len";
inline constexpr char kCmdAddr[] = "Addr";
inline constexpr char kForceWriteMark[] = "?";

inline constexpr char kModelName[] = "gvz880";
inline constexpr char kCheckErrNErr[] = "Ошибка команды 'n.Err':\n";
inline constexpr char kCheckLineEnd[] = "\n";
inline constexpr char kCheckDevice[] = "Прибор: ";
// kCheckModTail closes the bracket opened here and ends the line: modification 3 gives "(Номер
// модификации: 3)" and a line end.
inline constexpr char kCheckModHead[] = "(Номер модификации: ";
inline constexpr char kCheckModTail[] = ")\n";
inline constexpr char kCheckErrModV[] = "Ошибка команды 'mod.v':\n";
inline constexpr char kCheckErrDev[] = "Ошибка команды 'dev':\n";
inline constexpr char kCheckVersion[] = "Версия прошивки: ";
inline constexpr char kCheckErrVer[] = "Ошибка команды 'ver':\n";
// Also acts as a marker value, not just as display text: a parameter whose value equals it is not
// written, and WriteParameterValue returns kValueNotInitialised (5).
inline constexpr char kNoData[] = "Нет данных";
inline constexpr char kCheckLastError[] = "Код послед. ошибки: ";
inline constexpr char kCheckCaption[] = "Проверка прибора";
inline constexpr char kDialogCaption[] = "Прибор <==> программа";
inline constexpr char kCancelButton[] = "Прервать!";
inline constexpr char kElapsedLabel[] = "Обмен идет:";
inline constexpr char kCounterLabel[] = "Обработано пар-ов:";
inline constexpr char kCaptionReadAll[] = "Идет чтение параметров из прибора";
inline constexpr char kCaptionWriteAll[] = "Идет запись параметров в прибор";
inline constexpr char kCaptionWriteChanged[] = "Идет запись измененных значений параметров в прибор";
inline constexpr char kCaptionCompare[] = "Идет сравнение параметров в конфигурации и в приборе";
inline constexpr char kCaptionInitialize[] = "Идет инициализация прибора";
inline constexpr char kCaptionReadStructure[] = "Идет чтение параметров структуры";
inline constexpr char kCaptionGroupRead[] = "Идет чтение группы параметров из прибора";
inline constexpr char kCaptionGroupWrite[] = "Идет запись группы параметров в прибор";
inline constexpr char kCaptionGroupCompare[] = "Идет сравнение группы значений параметров";
inline constexpr char kCompareResultCaption[] = "Результат сравнения";
// Joined with the next two pieces, 12 differences read "Обнаружено 12 отличий (показанны только
// первые 10):". The ten is fixed in the text, so it has to agree with the limit used when listing.
inline constexpr char kCompareFoundFormat[] = "Обнаружено %i отличий";
inline constexpr char kCompareOnlyTen[] = " (показанны только первые 10)";
inline constexpr char kCompareListHead[] = ":\n";
inline constexpr char kCompareNone[] = "Отличий не обнаружено";
// Our own: parameters whose device value could not be read were not compared.
inline constexpr char kCompareFailedFormat[] =
    "Не удалось сравнить %i из %i параметров: значение в приборе не прочитано (причина указана в состоянии "
    "параметра).";
// Our own: a comparison stopped before its end has not looked at the rest.
inline constexpr char kCompareCancelled[] = "Сравнение прервано: остальные параметры не сравнивались.";
inline constexpr char kInitOnlyFullLevel[] = "Эта операция доступна только на максимальном уровне доступа";
// A strftime pattern, not a printf one. The session's ElapsedText builds the same shape from plain
// seconds: 3725 s gives 01:02:05, and 90000 s gives 01:00:00 because the hours wrap at 24.
inline constexpr char kElapsedFormat[] = "%H:%M:%S";
// The session's ShowCounter passes the done count first and the total second, so 12 and 118 give
// "12 из 118".
inline constexpr char kCounterFormat[] = "%i из %i";
// The five is part of the text here, while kFiveFailedReadsFormat takes its number as an argument;
// a different failure limit would need this wording edited.
inline constexpr char kFiveFailedWrites[] = "Прошло 5 безуспешных попыток записи!";
inline constexpr char kPreliminaryRead[] = "Прочитаем предварительно этот параметр";
inline constexpr char kForcedReread[] = "Принудительное перечитывание некоторых параметров";
inline constexpr char kTaskDone[] = "Задание выполнено. Окно будет закрыто автоматически.";
inline constexpr char kIndexSuffixFormat[] = ":%d";
inline constexpr char kErrorLogSeparator[] = " - ";
// Each list ends with a space because AppendForcedRereadNames concatenates without a separator.
// After "n.Obj" and then "n.Ch" the session holds "S.idx n.Ch S.idx S.SAU "; without the trailing
// space two names would fuse into "n.ChS.idx". Repeated names are not filtered out when appended.
inline constexpr char kRereadAfterNCh[] = "S.idx S.SAU ";
inline constexpr char kRereadAfterNObj[] = "S.idx n.Ch ";
inline constexpr char kRereadAfterODtP[] = "r.OD.i S.OD ";
inline constexpr char kRereadAfterNPC[] = "S.MD PCP.i ";
inline constexpr char kRereadAfterChAt[] = "Ch.At ";
inline constexpr char kRereadAfterOutput[] = "S.OE ";
// Takes two indexes and yields two entries: 3 and 4 give "A.i.j:3 A.i.j:4 ".
inline constexpr char kRereadAfterAijFormat[] = "A.i.j:%i A.i.j:%i ";
inline constexpr char kReadLabel[] = "  Чтение: ";
inline constexpr char kNameIndexFormat[] = "%s:%i";
inline constexpr char kTimeoutText[] = "Таймаут при передаче данных (нет связи)";
inline constexpr char kFiveFailedReadsFormat[] = "Так как прошло %i неудачных попыток чтения параметров подряд,\nпохоже что прибор GVZ880 не подключен к компьютеру\n(или связь стабильно отсутствует по какой-либо другой причине).\nОперации обмена приостановлены.";
// Starts with two line ends so that it forms its own paragraph when put after the text of
// kFiveFailedReadsFormat.
inline constexpr char kAutoReadSwitchedOff[] = "\n\nРади избежания бессмысленных задержек и торможения компьютера\nрежим автоматического чтения параметров был отключен.\nВы можете заново включить этот режим в меню 'Вид'.";
inline constexpr char kEquals[] = " = ";
inline constexpr char kIntFormat[] = "%i";
inline constexpr char kReturnedError[] = "Вернулась ошибка:";
inline constexpr char kNotInitialised[] = "Значение не записанно, так как параметер не инициализирован";
inline constexpr char kCheckLabel[] = "Проверка:";
inline constexpr char kWriteLabel[] = "  Запись: ";
inline constexpr char kUnchanged[] = " [не меняем]";
inline constexpr char kCheckEquals[] = " =?= ";
inline constexpr char kChecking[] = " [проверка]";
inline constexpr char kAttrOpen[] = " - открытие атрибутов: ";
inline constexpr char kOk[] = "ok";
inline constexpr char kError[] = "ошибка";
inline constexpr char kAttrBadSize[] = "Ошибка атрибутов; размер ответа не совпадает с ожидаемым.\n";
inline constexpr char kAttrClose[] = " - закрытие атрибутов: ";
inline constexpr char kNewValue[] = " [новое значение]";
inline constexpr char kCompareLabel[] = "  Сравниваем: ";
// Has no spaces around the sign, unlike kEquals, so swapping the two changes the line's look.
inline constexpr char kCompareEquals[] = "=";
inline constexpr char kCompareDevice[] = "<>";
// The leading line end here and the one closing kDiffEnd together leave a blank line between
// consecutive numbered entries.
inline constexpr char kDiffHeadFormat[] = "\n%i) Параметер '";
inline constexpr char kDiffDescOpen[] = " (";
inline constexpr char kDiffInConfig[] = ") в конфигурации: значение=";
inline constexpr char kDiffComma[] = ",";
inline constexpr char kDiffEditable[] = "Редактируемый";
inline constexpr char kDiffNotEditable[] = "Не редактируемый";
// Brings its own leading comma, so kDiffComma is needed only between the value and the editable
// flag: "значение=5,Редактируемый,принадлежит фирме".
inline constexpr char kDiffOwnedBy[] = ",принадлежит ";
inline constexpr char kDiffMaker[] = "фирме";
inline constexpr char kDiffUser[] = "пользователю";
inline constexpr char kDiffInDevice[] = "; в приборе: значение=";
inline constexpr char kDiffEnd[] = ".\n";
// Joined with the pieces below, a device value of 5 reads "Знач-е в приборе: '5',Ред-ый,фирм.";
// the quote and flag pieces already contain the commas.
inline constexpr char kStatusDevValue[] = "Знач-е в приборе:";
inline constexpr char kStatusQuoteOpen[] = " '";
inline constexpr char kStatusQuoteClose[] = "',";
inline constexpr char kStatusEditable[] = "Ред-ый,";
inline constexpr char kStatusNotEditable[] = "Не ред-ый,";
inline constexpr char kStatusMaker[] = "фирм.";
inline constexpr char kStatusUser[] = "польз.";
inline constexpr char kStatusSeparator[] = "; ";
inline constexpr char kThreadErrorCaption[] = "Error";
inline constexpr char kTransmitThreadFailed[] = "Не могу запустить поток (TransmitThread), необходимый для коммуникации с прибором";
inline constexpr char kScanThreadFailed[] = "Не могу запустить поток (ScanThread), необходимый для работы сканеров";
inline constexpr char kMessageCaption[] = "Сообщение";
// The list of differences goes in as an argument rather than as the format, so a percent sign
// within it is printed as it stands.
inline constexpr char kGroupDifferencesFormat[] = "Найдены следующие различия:\n\n%s";

}  // namespace exchange_texts
