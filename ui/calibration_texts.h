/*
 * Supplies the constant data behind both calibration dialogs: wording, device command names,
 * printf formats and the sensor tables. A table row ties the text a user picks to a number the
 * device knows, and a type 1 row also leads by index to the instruction for wiring the signal
 * source. The step dialog's strings follow the course of a run: start, polling, coefficients,
 * storing, finish. Table positions and the order of format placeholders are agreements with the
 * code that uses them, so reordering either changes behaviour and not just wording.
 */
#pragma once
// The texts of the two calibration dialogs, byte for byte as the program shows them (some mix Latin
// and Cyrillic letters or keep old misspellings on purpose). UTF-8.

#include <array>

namespace ui::calib_texts {

inline constexpr char kCalibrateTitle[] = "Создание юстировки";
inline constexpr char kInputTypeName[] = "in-t";
inline constexpr char kSensorLabel[] = "Тип датчика:";
inline constexpr char kInputLabel[] = "Номер канала:";
// The instruction texts below quote this caption in «», so renaming the button means changing them
// too, or the user is told to press a button that is not there.
inline constexpr char kContinue[] = "Продолжить";
inline constexpr char kCancel[] = "Отмена";
inline constexpr char kChooseTypeLabel[] = "Выберите тип:";
inline constexpr char kEnterCodeLabel[] = "Введите код доступа:";
// The names count from 1 while the step dialog takes inputs from 0: input 0 is №1 and input 7 is
// №8.
inline constexpr char kFirstInputName[] = "Вход №1";
inline constexpr char kLastInputName[] = "Вход №8";
// The head ends with an opening apostrophe and the tail starts with the closing one, so the raw
// reply fits between them: a reply of 99 gives '99' and then a line break.
inline constexpr char kStrangeReplyHead[] = "Странный ответ на \"in-t\": '";
inline constexpr char kStrangeReplyTail[] = "'\n";
inline constexpr char kRepeatOrLeave[] = "Для повтора предыдущей команды нажмите кнопку Да, или можете выйти из процесса юстировки.";
inline constexpr char kReadProblemCaption[] = "Проблема обмена с прибором";
inline constexpr char kWriteProblemCaption[] = "Ошибка обмена с прибором (запись)";
// Brings its own leading line break, unlike kRepeatOrLeave, which relies on the text before it to
// end the line, as kStrangeReplyTail does.
inline constexpr char kWriteRepeatOrLeave[] = "\nДля повтора предыдущей команды нажмите кнопку Да, или можете выйти из процесса юстирвки.";
inline constexpr char kChooseTypeFirst[] = "Выбертие тип юстировки для прохода в следующее меню.";
inline constexpr char kErrorCaption[] = "Ошибка";
inline constexpr char kWrongCode[] = "Неправильно введен код";

// The calibration types in the order of the type list (the position is the type number).
struct TypeEntry {
  // Points to a string literal, so it stays valid for the whole run and must not be freed.
  const char* entry;
  const char* description;
};
// Position 0 means that no type is chosen, so the real types are 1 to 4. Inserting or sorting rows
// would renumber them. The size is fixed by hand: a surplus row does not compile, but a missing
// one silently leaves a last row with null pointers.
inline constexpr std::array<TypeEntry, 5> kTypes{{
    {"Не выбран", ""},
    {"Юстировка \"тип 1\"", "Юстировка НСХ преобразования"},
    {"Юстировка \"тип 2\"", "Юстировка датчика температуры свободных концов термопар"},
    {"Юстировка \"тип 3\"", "Комплексная заводская юстировка. Юстировка проводится на предприятии-изготовителе с помощью специального устройства - калибратора;"},
    {"Юстировкa \"тип 4\"", "Юстировка датчиков положения запорно-регулирующих клапанов или задвижек."},
}};

// A sensor of a list: its entry and the item of "in-t" it stands for; `instruction` is the number of
// its connection instruction (type 1 only).
struct SensorEntry {
  const char* entry;
  // Equals the two-digit code quoted in the entry plus one: code '04' is item 5 and code '00' is
  // item 1. This holds for the type 1 and type 2 lists, not for type 4.
  int item;
  // An index into kConnectionInstructions, so it must stay within 0 to 8. Zero is a real
  // instruction there, not a mark for "none".
  int instruction;
};
// Covers items 1 to 25 once each, but not in numeric order, so a list position cannot stand in for
// an item: the first row, position 0, is item 2. As an example of the whole chain, the row with
// code '21' has item 22 and instruction 4, which asks for 20,15 mV. The entries end with a space
// that belongs to the text.
inline constexpr std::array<SensorEntry, 25> kType1Sensors{{
    {"ТСМ 50М W100 = 1,426 '01' ", 2, 0},
    {"Термопара TХК (L) '04' ", 5, 3},
    {"ТСМ 50М W100 = 1,428 '09' ", 10, 0},
    {"Термопара TХА (К) '05' ", 6, 3},
    {"ТСП 50П W100 = 1,385 '07' ", 8, 0},
    {"Термопара TПП (В) '16' ", 17, 5},
    {"ТСП 50П W100 = 1,391 '08' ", 9, 0},
    {"Термопара TПП (S)  '17' ", 18, 4},
    {"ТСМ 100М W100 = 1,426 '00' ", 1, 2},
    {"Термопара TПП (R) '18' ", 19, 4},
    {"ТСМ 100М W100 = 1,428 '14' ", 15, 2},
    {"Термопара TНН (N) '19' ", 20, 3},
    {"ТСП 100П W100 = 1,385 '02' ", 3, 2},
    {"Термопара TЖК (J) '20' ", 21, 3},
    {"ТСП 100П W100 = 1,391 '03' ", 4, 2},
    {"Термопара TВР (А-1) '21' ", 22, 4},
    {"ТСМ гр.23 '15' ", 16, 1},
    {"Термопара TВР (А-2) '22' ", 23, 4},
    {"Термопара TВР (А-3) '23' ", 24, 4},
    {"Термопара TМК (Т) '24' ", 25, 4},
    {"Ток 4…20 мА '10' ", 11, 6},
    {"Ток 0…20 мА '11' ", 12, 6},
    {"Ток 0…5 мА '12' ", 13, 7},
    {"Напряжение минус 50…+50 мВ '06' ", 7, 3},
    {"Напряжение 0…1 В '13' ", 14, 8},
}};
// A subset of the type 1 items under the same numbers, limited to thermocouples. The zeros in the
// last column are fillers; looking them up would give the instruction for a 50 Ohm resistance.
inline constexpr std::array<SensorEntry, 11> kType2Sensors{{
    {"Термопара TХК (L) '04'", 5, 0},
    {"Термопара TЖК (J) '20'", 21, 0},
    {"Термопара TХА (К) '05'", 6, 0},
    {"Термопара TВР (А-1) '21", 22, 0},
    {"Термопара ТПР (В) '16'", 17, 0},
    {"Термопара TВР (А-2) '22'", 23, 0},
    {"Термопара TПП (S) '17'", 18, 0},
    {"Термопара TВР (А-3) '23'", 24, 0},
    {"Термопара TПП (R) '18'", 19, 0},
    {"Термопара TМК (Т) '24'", 25, 0},
    {"Термопара TНН (N) '19'", 20, 0},
}};

// Type 4: `selectedBy` is the item of "in-t" that selects the entry, -1 for none.
struct PositionSensorEntry {
  const char* entry;
  // Here the quoted code minus 14 gives the item: '40' is 26 and '42' is 28.
  int item;
  int selectedBy;
};
// The 0…20 mA and 4…20 mA rows share item 27, so the item alone cannot tell them apart. With -1 in
// the latter, a device reporting 27 matches one row only, the 0…20 mA one. Giving both rows 27
// would make the match depend on their order.
inline constexpr std::array<PositionSensorEntry, 4> kType4Sensors{{
    {"Датчик положения резистивный '40'", 26, 26},
    {"Датчик с токовым выходом 0…20 мА '41'", 27, 27},
    {"Датчик с токовым выходом 4…20 мА '41'", 27, -1},
    {"Датчик с токовым выходом 0…5 мА '42'", 28, 28},
}};

// The connection instructions of type 1, by number.
inline constexpr std::array<const char*, 9> kConnectionInstructions{
    "Для юстировки НСХ преобразования ТСМ 50М, ТСМ 50П, а также ТСМ гр.23 подключите к контактам «Вход 1» по трехпроводной схеме магазин сопротивлений типа МСР-63 (или подобный ему с классом точности не хуже 0,05) и установите на нем значение 50,000 Ом. Готовность подтвердите кликанием мышки на кнопку «Продолжить»",
    "Для юстировки НСХ преобразования ТСМ 50М, ТСМ 50П, а также ТСМ гр.23 подключите к контактам «Вход 1» по трехпроводной схеме магазин сопротивлений типа МСР-63 (или подобный ему с классом точности не хуже 0,05) и установите на нем значение 53,000 Ом. Готовность подтвердите кликанием мышки на кнопку «Продолжить»",
    "Для юстировки НСХ преобразования ТСМ 100М, ТСМ 100П подключите к контактам «Вход 1» по трехпроводной схеме магазин сопротивлений типа МСР-63 (или подобный ему с классом точности не хуже 0,05) и установите на нем значение 100,000 Ом. Готовность подтвердите нажав на кнопку «Продолжить»",
    "Для юстировки НСХ преобразования ТХК (L), ТХА (К), ТНН (N), ТЖК (J), а также шкалы минус 50,0…+ 50,0 мВ подключите к контактам «Вход 1» источник образцового напряжения (например, потенциометр постоянного тока ПП-63 с классом точности не хуже 0,05) и установите на нем значение 40,30 мВ. Готовность подтвердите нажав на кнопку «Продолжить»",
    "Для юстировки НСХ преобразования ТПП (S), ТПП (R), ТВР (А-1), ТВР (А-2), ТВР (А-3), ТМК (Т) подключите к контактам «Вход 1» источник образцового напряжения (например, потенциометр постоянного тока ПП-63 с классом точности не хуже 0,05) и установите на нем значение 20,15 мВ. Готовность подтвердите нажав на кнопку «Продолжить»",
    "Для юстировки НСХ преобразования ТПР (В) подключите к контактам «Вход 1» источник образцового напряжения (например, потенциометр постоянного тока ПП-63 с классом точности не хуже 0,05) и установите на нем значение 10,08 мВ. Готовность подтвердите нажав на кнопку «Продолжить»",
    "Для юстировки НСХ преобразования активных датчиков 4…20 мА и 0…20 мА подключите к контактам «Вход 1» шунтирующий резистор сопротивлением 100,0 Ом ± 0,1% и калибратор тока П321 (или аналогичный ему с классом точности не хуже 0,05). Установите на калибраторе значение тока 20,00 мА. Готовность подтвердите нажав на кнопку «Продолжить»",
    "Для юстировки НСХ преобразования активных датчиков 0…5 мА подключите к контактам «Вход 1» шунтирующий резистор сопротивлением 100,0 Ом ± 0,1% и калибратор тока П321 (или аналогичный ему с классом точности не хуже 0,05). Установите на калибраторе значение тока 5,00 мА. Готовность подтвердите нажав на кнопку «Продолжить»",
    "Для юстировки НСХ преобразования активных датчиков 0…1 В подключите к контактам «Вход 1» компаратор напряжений типа Р3003 (или аналогичный ему источник образцового напряжения с классом точности не хуже 0,05) и установите на нем значение 1,000 В. Готовность подтвердите нажав на кнопку «Продолжить»",
};

// --- the step dialog ---
inline constexpr char kStepTitle[] = "Продолжение юстировки";
inline constexpr char kCmdStart[] = "CLB.I";
// Polled up to 12 times with two pauses of 1000 ms before each poll, which makes the longest wait
// 12 × 2 × 1000 = 24000 ms.
inline constexpr char kCmdState[] = "CLB.S";
inline constexpr char kCmdTest[] = "CLB.T";
// Gives one coefficient per request, so a type with several needs several requests. Only a
// five-byte reply holds a value: one leading byte and four value bytes, most significant first.
inline constexpr char kCmdGet[] = "CLB.G";
// The reply comes only after the EEPROM write, so this request needs the longer read constant of
// 300 ms; the port's own timeouts are put back afterwards.
inline constexpr char kCmdStore[] = "CLB.P";
// The step dialog's destructor sends this however the dialog ended, so the device also receives it
// after a successful run.
inline constexpr char kCmdAbort[] = "CLB.A";
inline constexpr char kWelcome[] = "Добро пожаловать в утилиту юстировки!";
inline constexpr char kGetBadSize[] = "Размер квитанции на команду CLB.G не равер ни 2 ни 5!";

// The texts of the status codes 0 to 15 and 32 to 36 (35 has none of its own).
inline constexpr std::array<const char*, 16> kStatusTexts{
    "Процесс завершен успешно.\n",
    "Неиспользуемый код ошибки.\n",
    "Температура холодного спая слишком велика.\n",
    "Температура холодного спая слишком мала.\n",
    "Полученные юстировочные коэффициенты велики.\n",
    "Полученные юстировочные коэффициенты малы.\n",
    "Короткое замыкание при юстировке.\n",
    "Обрыв датчика при юстировке.\n",
    "Отсутствие связи с АЦП.\n",
    "Неиспользуемый код ошибки юстировки.\n",
    "Ошибка несоответствия типа юстировки и типа датчика в EEPROM.\n",
    "Нарушение порядка юстировки термопар.\n",
    "Ошибочно задан канал для типов юстировки №04 и 05.\n",
    "Ошибочно задан тип юстировки.\n",
    "Во время юстировки были перебои с питанием.\n",
    "Возникла ошибка при записи результатов юстировки в EEPROM.\n",
};
// Codes 32 and up stand apart because 16 to 31 have no text. Check the range before indexing
// kStatusTexts: code 16 is already past its end. Like the table's texts, these end with a line
// break, so further text can be appended directly.
inline constexpr char kStatus32[] = "Не готовы юстировочные коэффициенты.\n";
// For codes 33, 34 and 36 the coefficient limit named in the text is the code minus 32: 1, 2 and
// 4.
inline constexpr char kStatus33[] = "В результате юстировки вычисляется не более 1 коэффициента.\n";
inline constexpr char kStatus34[] = "В результате юстировки вычисляется не более 2 коэффициентов.\n";
inline constexpr char kStatus36[] = "В результате юстировки вычисляется не более 4 коэффициентов.\n";
inline constexpr char kStatusUnknown[] = "Неизвестная ошибка кода статуса.\n";

// The texts of the process-flag bits 0 to 7, and of a byte without any bit set.
inline constexpr std::array<const char*, 8> kFlagTexts{
    "Биты первоначальных измерений.\n",
    "Биты первоначальных измерений.\n",
    "Ошибка на линии DRDY АЦП.\n",
    "Очередь разрушена для нужд юстировки.\n",
    "Флаг необходимости остановки АЦП после каждого измерения.\n",
    "Связь с АЦП 'надежно' потеряна.\n",
    "Флаг успешной записи юстировочных коэффициентов.\n",
    "Флаг завершения юстировочных измерений.\n",
};
// Belongs to the byte 0 alone, since any other byte has a lowest set bit. That bit hides the
// higher ones: 0x80 gives the text of bit 7, measurements finished, but 0x84 gives that of bit 2,
// the DRDY error.
inline constexpr char kFlagUnknown[] = "Неизвестное значение флага процесса.\n";
inline constexpr char kInstructionType2[] = "Для проведения юстировки характеристики датчика температуры свободных концов термопар подключите к контактам «Вход 1» термопару выбранного типа. Рабочий спай термопары опустите в сосуд с льдо-водяной смесью (температура 0,0°С). После установления термостатического режима (примерно 20 мин.) подтвердите готовность к выполнению операции нажав на кнопку «Продолжить»";
inline constexpr char kInstructionType3[] = "Для подготовки прибора к комплексной юстировке подключите к контактам «Вход 1» и «Вход 2» калибратор. Готовность к выполнению операции подтвердите нажав на кнопку «Продолжить»";
// Position 0 of a type 4 run. The text for position 1, kInstructionType4Open, opens with "now", so
// it reads correctly only after this one.
inline constexpr char kInstructionType4Closed[] = "Установите запорно-регулирующий клапан (задвижку) в положение ЗАКРЫТО и подтвердите готовность к проведению юстировки датчика в этом состоянии нажав на кнопку «Продолжить»";
// The trailing space lets a context follow directly, for example kContextStart, which carries its
// own parentheses.
inline constexpr char kErrorCaptionHead[] = "Ошибка ";
inline constexpr char kCalibrationErrorCaption[] = "Ошибка юстировки";
inline constexpr char kMeasuringClosed[] = "Проводится юстировка датчика положения в закрытом положении";
inline constexpr char kMeasuringOpen[] = "Проводится юстировка датчика положения в открытом положении";
// Takes the type number as an int. The width 1 is only a minimum, so type 3 prints as a plain 3.
inline constexpr char kMeasuringType[] = "Проводится юстировка Тип %1i ";
inline constexpr char kStatusStart[] = "Старт процесса юстировки (CLB.I)";
inline constexpr char kContextStart[] = "(Запуск процессa юстировки)";
inline constexpr char kStatusPolling[] = "Старт процесса юстировки (CLB.S)";
// Takes the flag byte first, then the wait as an int in seconds, while the pause constants are in
// milliseconds. The hex field is padded to two digits, so a flag of 8 shows as 0x08.
inline constexpr char kStatusPoll[] = "CLB.S: Флаг процесса=0x%02X. Ждем %i секунд...";
inline constexpr char kPollTimeout[] = "CLB.S: ошибка: таймаут";
inline constexpr char kMeasurementFailed[] = "Процесс поиска измерения юстировки завершен неудачно: ";
inline constexpr char kStatusError[] = "Ошибка";
inline constexpr char kMeasurementDone[] = "Юстировочные коэффициенты найдены и сохранены в приборе. Сейчас программа попытается прочитать найденные коэффициенты и будет осуществленна их проверка.\nНажмите на кнопку «Продолжить»";
inline constexpr char kStatusMeasured[] = "Измерения завершены...";
inline constexpr char kStatusReceiving[] = "Прием измеренных коэф-тов с прибора...";
inline constexpr char kContextTest[] = "(поиск ошибочных коэффициентов)";
inline constexpr char kContextWrongValue[] = "(определение ошибочного знач-я)";
// Takes a label, a value and a closing text, in this order. The value prints with six decimals,
// 1.5 as 1.500000. Four received bytes can form any float, so leave room for up to 39 digits
// before the point, and expect nan or inf. Size buffers in bytes: a Cyrillic letter takes two in
// UTF-8.
inline constexpr char kFormatWrongValue[] = "%s %f %s\n\n";
inline constexpr char kWrongValueLabel[] = "Значение ошибочного коэффициента: ";
// Differs from kReadyOneBreak only in its leading line breaks; choose by how the preceding text
// ends.
inline constexpr char kReadyTwoBreaks[] = "\n\nГотовность подтвердите нажав на кнопку «Продолжить»";
inline constexpr char kWrongCoefficient[] = "Коэффициент юстировки не соответствует заданным требованиям. ";
inline constexpr char kReasonsType2[] = "Возможные причны:\n  1) Подключенная термопара не соответствует заданному типу датчика;\n  2) Температура воздуха окружающего модуль (прибор) не соответствует условиям юстировки (15..30C)\n";
inline constexpr char kReasonsOther[] = "Проверьте величину сигнала на контактах.Вход 1, а также правильность подключения источника сигналов. После устранения замечаний юстировку повторите.";
inline constexpr char kWrongUndetermined[] = "Номер и значение ошибочного коэф-та неопределены.";
inline constexpr char kContextType1[] = "(Тип №1. Определение значения коэф-та)";
inline constexpr char kFormatType1[] = "%s %f %s\n\n";
inline constexpr char kValueLabel[] = "Значение коэффициента: ";
inline constexpr char kReadyOneBreak[] = "\nГотовность подтвердите нажав на кнопку «Продолжить»";
inline constexpr char kAllNormal[] = "Все коэффициенты вычислены нормально";
inline constexpr char kContextType2[] = "(Тип №2. Определение значения коэф-та)";
// Takes five arguments: two pairs of label and value, then the closing text.
inline constexpr char kFormatType2[] = "%s %f \n %s %f\n\n%s\n\n";
inline constexpr char kFirstValueLabel[] = "Значение первого коэффициента: ";
inline constexpr char kSecondValueLabel[] = "Значение второго коэффициента: ";
inline constexpr char kContextType3[] = "(Тип №3. Определение значения коэф-та)";
// Takes nine arguments: four pairs of label and value, then the closing text.
inline constexpr char kFormatType3[] = "%s %f\n%s %f\n%s %f\n%s %f\n\n%s\n\n";
inline constexpr char kK1Label[] = "Значение первого коэффициента:\n  K1=";
// The leading line break follows the one that kFormatType3 puts after each value, which leaves a
// blank line between coefficients. K1 has none because it comes first.
inline constexpr char kK2Label[] = "\nЗначение второго коэффициента:\n  K2=";
inline constexpr char kK3Label[] = "\nЗначение третьего коэффициента:\n  K3=";
inline constexpr char kK4Label[] = "\nЗначение четвертого коэффициента:\n  K4=";
inline constexpr char kContextType4[] = "Тип №4. Определение значения коэф-та";
// Same arguments as kFormatType1, but it ends with one line break instead of two.
inline constexpr char kFormatType4[] = "%s %f %s\n";
inline constexpr char kStatusCheck[] = "Проверьте коэффициент(ы)...";
inline constexpr char kFinishTitle[] = "Завершение юстировки";
inline constexpr char kContextStore[] = "(запись коэф-та)";
inline constexpr char kStoreErrorCaption[] = "Ошибка юстировки (WriteCalibration)";
inline constexpr char kRepeatCalibration[] = "Для повтора юстировки нажмите кнопку Да";
inline constexpr char kInstructionType4Open[] = "Теперь установите запорно-регулирующий клапан (задвижку) в положение ОТКРЫТО и подтвердите готовность к проведению юстировки датчика в этом состоянии нажав на кнопку «Продолжить»";
inline constexpr char kStatusOtherPosition[] = "Продолжение с другим положении клапана (задвижки)";
inline constexpr char kDoneType12[] = "Юстировка НСХ преобразования успешно завершена. ";
inline constexpr char kDoneType3[] = "Комплексная юстировка НСХ преобразования завершена. ";
inline constexpr char kDoneType4[] = "Аналогичным образом произведите юстировку датчиков положения, подключенных к другим каналам (если такие имеются). ";
inline constexpr char kStatusFinish[] = "Завершение юстировки";
// Here "yes" leaves and "no" repeats, the reverse of kRepeatCalibration and kRetryQuestion, where
// "yes" repeats. Swapping these texts without swapping the handling of the answer would turn the
// user's choice around.
inline constexpr char kLeaveQuestion[] = "Выйти из юстировки?\n(нет - повторить с новым каналом)";
inline constexpr char kMessageCaption[] = "Сообщение";
inline constexpr char kRetryQuestion[] = "Попытка юстировки закончилась неудачно; повторить юстировку?";
inline constexpr char kRetryCaption[] = "Вопрос о повторе калибкровки";

}  // namespace ui::calib_texts
