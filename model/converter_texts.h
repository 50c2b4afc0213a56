#pragma once
// The converter's own texts and the device's fixed words, kept byte for byte as the device and
// the users know them (some mix Latin and Cyrillic letters or keep old misspellings on purpose).

#include <cstdint>
#include <string>
#include <string_view>

namespace model::texts {

inline constexpr char kNoData[] = "Нет данных";
inline constexpr char kUnknownType[] = "неизвестен";
inline constexpr char kTypeStoredDot[] = "STORED_DOT";
inline constexpr char kTypeDecDot[] = "DEC_dot";
inline constexpr char kTypeClock[] = "CLK_frm";
inline constexpr char kTypeString[] = "string";
inline constexpr char kTypeAsci[] = "ASCI";
inline constexpr char kTypeName[] = "name";
inline constexpr char kCmdAply[] = "APLY";
inline constexpr char kCmdDev[] = "dev";
inline constexpr char kCmdVer[] = "ver";
inline constexpr char kCmdExit[] = "exit";
inline constexpr char kDeviceAddress[] = "Адрес прибора:";
inline constexpr char kCmdBps[] = "bPS";
inline constexpr char kCmdLen[] = "LEn";
inline constexpr char kCmdParity[] = "PrtY";
inline constexpr char kParityNone[] = "Отсутствует";
inline constexpr char kParityEven[] = "Четность";
inline constexpr char kParityOdd[] = "Нечетность";
inline constexpr char kCmdStopBits[] = "Sbit";
inline constexpr char kCmdAddrLen[] = "A.Len";
inline constexpr char kCmdAddr[] = "Addr";
inline constexpr char kCmdRead[] = "rEAd";
inline constexpr char kCmdReadCalc[] = "r.CAL";
inline constexpr char kCmdSetPoint[] = "Set.P";
inline constexpr char kCmdReadRecorder[] = "rd.rg";
inline constexpr char kCmdReadOutput[] = "r.OUt";
inline constexpr char kOverflow[] = "Переполнение";
inline constexpr char kCmdKey[] = "r.kEY";
inline constexpr char kCmdProgram[] = "r.PrG";
inline constexpr char kCmdStep[] = "r.StP";
inline constexpr char kCmdState[] = "r.St";
inline constexpr char kBadLengthFormat[] = "Ошибка; (Непонятная длина ответа:%i)";
inline constexpr char kBadNameCode[] = "Недопустимый код символа в сетевом имени";
inline constexpr char kAttributeEnumType[] = "Не_редактирумый,_Заводской:Редактирумый,_Заводской:Не_редактирумый,_Пользовательский:Редактирумый,_Пользовательский";

inline constexpr const char* kBaudTexts[] = {"2400", "4800", "9600", "14400", "19200", "28800", "38400", "57600", "115200"};
inline constexpr char kRegisterErrorPrefix[] = "Ошибки регистров ввода/вывода. Номеру сбившегося регистра : ";
inline constexpr char kSelfTestUnknown[] = "Не найдено значение ошибки ";
inline constexpr char kUnknownSubcodeFormat[] = "Неизвестный подкод ошибки %i";
inline constexpr char kRegulatorNoSetPointSub[] = "у регулятора отсутствует уставка или регулятор не работает в данный момент";
inline constexpr char kRegulatorPowerSub[] = "у регулятора уставка типа «мощность»";
inline constexpr char kSetPointNoSetPoint[] = "У регулятора отсутствует уставка или регулятор не работает.";
inline constexpr char kSetPointPower[] = "У регулятора уставка типа “Мощность”.";
inline constexpr const char* kComputerSubcodes[] = {
    "Неверное количество входов",
    "Отключен вход вычислителя",
    "Отключен датчик, используемый вычислителем",
    "Несоответствуют датчик и вычислитель",
    "Отключен фильтр, используемый вычислителем",
    "Недопустимый формат данных фильтра RS485",
    "Мала температура сухого термометра",
    "Велика температура сухого термометра",
    "Мала температура влажного термометра",
    "Велика температура влажного термометра",
    "Вычислитель отключен",
    "На входе вычислителя корня отрицательное число",
    "Неверно задан индекс датчика",
    "Неверно задан индекс сетевого фильтра"};

// Text of a self-test code (third byte of the "exit" reply).
std::string SelfTestText(int code);
// Text of a measured-value error code (240..255); `subcode` is byte 3 of the reply, as a signed number.
// `setPoint` selects the set-point wording of 250 and 251.
std::string MeasurementErrorText(std::uint8_t code, std::int8_t subcode, bool setPoint);
// True when the code's text depends on byte 3 of the reply.
bool MeasurementErrorNeedsSubcode(std::uint8_t code);
// Text of an error code (240..255) of the key, program, step and object-state replies.
std::string StateErrorText(std::uint8_t code);

}  // namespace model::texts
