/*
 * Supplies the wording for captions, for link values and for message boxes, as named constants in
 * one place. Some entries are complete texts, others are printf-style formats or bare prefixes
 * that the using code must complete with a number. Nothing here checks arguments, so a caller has
 * to pass the count and types that the conversions ask for. Several entries share a beginning, so
 * a change to one may have to be carried to its relatives. The constants are plain pointers:
 * compare them by content, because == between two of them compares addresses.
 */
#pragma once
// The texts of the scheme's drawing, link rules and zone questions, kept byte for byte as the device's
// documentation gives them (old misspellings included); "\n" breaks a line of a box.

namespace model::scheme_link_texts {

// Captions and drawing
inline constexpr const char* kCaptionIndexFormat = " (индекс %i)";
// Starts with a blank, as the format above does, so either can follow a name directly; index 3
// gives " (индекс 3)".
inline constexpr const char* kCaptionNoIndex = " (нет индекса)";
// A font face name rather than wording to display, so it must not be translated along with the
// rest.
inline constexpr const char* kComputerFontFamily = "Arial Cyr";

// Values the rules read and write
inline constexpr const char* kSwitchedOn = "Включен";
inline constexpr const char* kRepeater = "Повторитель";
inline constexpr const char* kComputerOff = "Вычислитель отключен";
inline constexpr const char* kNothing = "Ничего";
inline constexpr const char* kRegulatorOff = "Регулятор отключен";
// Ends at the number sign and holds no conversion, so the number has to be joined on separately;
// passing it as a format would drop the number.
inline constexpr const char* kRegulatorReference = "Регулятор №";
inline constexpr const char* kNotUsed = "Не задействован";
inline constexpr const char* kOutputReferencePrefix = "Выходн.элемент №";
// Must keep the same beginning as the prefix above and the word below, or text built from one no
// longer matches the others. The 1 in %1i is only a minimum width: 3 gives "Выходн.элемент №3" and
// 12 is printed whole.
inline constexpr const char* kOutputReferenceFormat = "Выходн.элемент №%1i";
inline constexpr const char* kOutputReferenceWord = "Выходн";
inline constexpr const char* kConverterShort = "ПВС";
inline constexpr const char* kConverterReferenceFormat = "ПВС №%1i";
inline constexpr const char* kConnected = "Подключено";
// The first eight letters are the whole of kKeyOff, so a prefix test for kKeyOff would accept this
// text too; only a full comparison tells them apart.
inline constexpr const char* kDisconnected = "Отключено";
inline constexpr const char* kActuatorOff = "ИМ отключен";
inline constexpr const char* kTwoPositionActuator = "2-позиционный ИМ";
inline constexpr const char* kThreePositionActuator = "3-позиционный ИМ";
// The same sign and number also end longer references such as "ПВС №3", and "№1" is the start of
// "№12", so a substring search can hit the wrong entry.
inline constexpr const char* kSlotNumberFormat = "№%1i";
inline constexpr const char* kSensorKind = "Датчик";
inline constexpr const char* kFilterKind = "Сетевой фильтр";
inline constexpr const char* kPresent = "Есть";
inline constexpr const char* kAbsent = "Нет";
inline constexpr const char* kRange1 = "Диапазон №1";
inline constexpr const char* kRange2 = "Диапазон №2";
inline constexpr const char* kLinkWord = "Ссылка №";
inline constexpr const char* kZoneLink1 = "Ссылка №1 на зону ИМ";
inline constexpr const char* kZoneLink2 = "Ссылка №2 на зону ИМ";
// Uses single blanks, unlike kCaptionZoneFormat in scheme_texts, so text made with one format does
// not equal text made with the other.
inline constexpr const char* kZoneReferenceFormat = "Зона ИМ №%1i";
inline constexpr const char* kKeyOff = "Отключен";
inline constexpr const char* kKeyReferenceFormat = "ВЭ №%1i";

// Refusals, warnings and questions
inline constexpr const char* kRegulatorNotToSwitch = "Регулятор может быть подключен либо к коммутатору, либо к ПС.\nСначала отключите регулятор от ПС, затем соединяйте с коммутатором!";
inline constexpr const char* kRegulatorNotToConverter = "Регулятор может быть подключен либо к коммутатору, либо к ПВС.\nСначала отключите регулятор от коммутатора, затем соединяйте с ПВС!";
inline constexpr const char* kSwitchSideNotUnlinked = "Некритическая ошибка в пограмме: \nне удалось разорвать связь со стороны коммутатора.\n(Проверьте значения параметров r.in.X)";
// The limit of four is part of the wording, as is the eight in kTooManyInputs; neither follows a
// change of a limit in code.
inline constexpr const char* kSwitchInputsExhausted = "Нельзя подключить коммутатор к данному регулятору, \nпотому что количество входов коммутатора исчерпано.\nК одному коммутатору можно подключить не более 4-х регуляторов";
inline constexpr const char* kSensorOnlyForThreePosition = "Датчик положения может быть только у 3х-позиционных ИМ";
inline constexpr const char* kTooManyInputs = "Нельзя к одному вычислителю присоединить\nболее 8 входов (датчиков или сетевых фильтров)!";
inline constexpr const char* kPolarityWrong = "Предупреждение: \nполярность зоны не установлена или установлена неверно!\nИзменить полярность зоны?";
inline constexpr const char* kBadZoneCount = "Неправильные значения параметров соединения.\n(Пояснение: значение nPC>1)";
inline constexpr const char* kBadOutputLinks = "Неправильные значения параметров соединения.\n(Пояснение: все значения OP уже содержат ссылки?)";
// Closes with a question, so the box showing it needs a way to answer yes or no, not just a
// confirmation.
inline constexpr const char* kZoneMayBeLinked = "Зона возможно подключена к преобразователю сигналов!\nДля того, что бы корректно сменить полярность зоны, необходимо сначала \nотсоединить ее от преобразователей сигналов. \n(Значение параметра-семафора S.MD должно быть \"Свободен\")\nЕсли вы уже отсоединили зону, но тем не менее получаете\nэто сообщение, скорее всего вам нужно инициировать обмен\nданными с прибором. Для этого выполните опреацию \n\"Записать только измененные параметры\" (Комбинация клавишь Alt+U)\n\nПопытаться переопределить полярность зоны,\nнесмотря на значение семаформа S.MD?";
inline constexpr const char* kKeyOutsideObjects = "Соединение ключа и ВЭ возможно только в определенном объекте.\nДля того, что бы сделать соединение, предварительно перетащите ключь в нужный объект!";
inline constexpr const char* kBadKeyCount = "Ошибочное значение nKey!";
// Takes one integer, while the 8 after == is literal text: a count of 8 reads "nKey:8==8".
inline constexpr const char* kKeysExhaustedFormat = "Ошибочное значение: nKey:%1i==8 (все соединения заняты?)!";
// Opens with a line break so that it can be appended to a preceding message as a new line.
inline constexpr const char* kKeysExhaustedHint = "\nПроверьте значение параметра и измените его,если необходимо вручную";

// The zone's two questions
inline constexpr const char* kZoneDialogTitle = "Определение полярность зоны";
inline constexpr const char* kZoneDialogText = "Полярность зоны неопределена.\nОпределить полярность зоны?";
inline constexpr const char* kZonePositiveButton = "Да, (+)";
inline constexpr const char* kZoneNegativeButton = "Да, (-)";
inline constexpr const char* kCancelButton = "Отмена";
inline constexpr const char* kActuatorDialogTitle = "Определение типа ИМ зоны";
inline constexpr const char* kActuatorDialogText = "Тип ИМ зоны неопределен\nили ИМ отключен у зоны.\nОпределить тип ИМ зоны?";
// Shorter than kTwoPositionActuator and spelled differently, so a button's caption cannot double
// as the value text.
inline constexpr const char* kTwoPositionButton = "2х-позиц-ый";
inline constexpr const char* kThreePositionButton = "3х-позиц-ый";

// The warning when the key-assignment semaphores place a key in the other object than its place on the
// scheme: the key's number, the object of the semaphores, the object of the scheme, the block's name.
inline constexpr const char* kKeyObjectsDifferFormat =
    "Ключ №%i по значениям семафоров относится к объекту №%i,\nа на схеме находится в объекте №%i (%s).\n"
    "Соединить ключ по значениям семафоров?";

}  // namespace model::scheme_link_texts
