/*
 * Turns numeric error codes into Russian messages for self-test results, measured values and
 * device states. Each of the three has its own table, because the same code can mean different
 * things in them. Codes that form a range or need a subcode are handled before the table lookup.
 * An unknown self-test code gives a fixed text, while an unknown measurement or state code gives
 * an empty string.
 */
#include "model/converter_texts.h"

#include <map>

#include "platform/text.h"

namespace model::texts {
namespace {

// Built on the first call and only read afterwards, so the returned reference stays valid until
// the program ends.
const std::map<int, const char*>& SelfTestTable() {
  static const std::map<int, const char*> table = {
      {1, "Нештатный вход в программу контроля"},
      {2, "Сбой бегущей единицы на порту С"},
      {3, "Сбой бегущей единицы на порту E"},
      {4, "сбой бегущей единицы на порту B"},
      {5, "переполнение одного из стеков (данных или адресов возврата)"},
      {6, "внешний сброс"},
      {7, "сброс по питанию"},
      {8, "Самопроизвольный watchdog"},
      {9, "Кто-то держит SDA линию магистрали в 0"},
      {10, "Ошибки при чтения/записи еепром"},
      {11, "ошибки при записи еепром"},
      {12, "Не хватает времени до перезагрузки очереди"},
      {13, "Ошибка зацикливания указателей pwmQueue"},
      {14, "Нештатный вход в программу контроля"},
      {15, "Повторная проверка обнаружила неисправимый код (Check_Segment)"},
      {95, "Сбой регистра SREG"},
  };
  return table;
}

// Codes 243 and 245 are absent because MeasurementErrorText answers them from the subcode before
// it looks here.
const std::map<int, const char*>& MeasurementTable() {
  static const std::map<int, const char*> table = {
      {240, "Вычисленное значение заведомо неверно."},
      {241, "Не могу преобразовать коэффициенты."},
      {242, "Не могу преобразовать коэффициенты."},
      {244, "Не могу преобразовать коэффициенты."},
      {246, "Данные не готовы."},
      {247, "Датчик отключен."},
      {248, "Велика температура свободных концов ТП."},
      {249, "Мала температура свободных концов ТП."},
      {250, "Вычисленное значение слишком велико."},
      {251, "Вычисленное значение слишком мало."},
      {252, "Короткое замыкание"},
      {253, "Обрыв датчика."},
      {254, "Отсутствие связи с АЦП."},
      {255, "Некорректный калибровочный коэффициент."},
  };
  return table;
}

// Cannot be merged with the measurement table: 246 means data not ready there but a coefficient
// failure here, and 243 and 245 have plain texts here since no subcode is passed.
const std::map<int, const char*>& StateTable() {
  static const std::map<int, const char*> table = {
      {240, "Вычисленное значение заведомо неверно."},
      {241, "Не могу преобразовать коэффициенты ."},
      {242, "Не могу преобразовать коэффициенты ."},
      {243, "Не могу преобразовать коэффициенты ."},
      {244, "Не могу преобразовать коэффициенты ."},
      {245, "Не могу преобразовать коэффициенты ."},
      {246, "Не могу преобразовать коэффициенты ."},
      {247, "Датчик отключен."},
      {248, "Велика температура холодного спая."},
      {249, "Мала температура холодного спая."},
      {250, "Вычисленное значение слишком велико."},
      {251, "Вычисленное значение слишком мало."},
      {252, "Короткое замыкание"},
      {253, "Обрыв датчика."},
      {254, "Отсутствие связи с АЦП."},
      {255, "Некорректный юстировочный коэффициент."},
  };
  return table;
}

// Null for an unlisted code; callers must test it before making a std::string, which cannot be
// built from a null pointer.
const char* Find(const std::map<int, const char*>& table, int code) {
  const auto it = table.find(code);
  return it == table.end() ? nullptr : it->second;
}

}  // namespace

std::string SelfTestText(int code) {
  // The whole range shares one message that ends in the code, so 40 gives the prefix followed by
  // "40"; 95 lies just outside and comes from the table.
  if (code >= 32 && code <= 94) return platform::text::Format("%s %d", kRegisterErrorPrefix, code);
  const char* text = Find(SelfTestTable(), code);
  return text ? text : kSelfTestUnknown;
}

// Must name the same codes as the subcode cases in MeasurementErrorText, so that a caller knows
// when the subcode matters.
bool MeasurementErrorNeedsSubcode(std::uint8_t code) { return code == 243 || code == 245; }

std::string MeasurementErrorText(std::uint8_t code, std::int8_t subcode, bool setPoint) {
  if (code == 243) {
    if (subcode == 10) return kRegulatorNoSetPointSub;
    if (subcode == 11) return kRegulatorPowerSub;
    return platform::text::Format(kUnknownSubcodeFormat, static_cast<int>(subcode));
  }
  if (code == 245) {
    // The count follows the array, so adding a subcode text needs no change here. The subcode is
    // signed, so negative values are tested too and get the unknown-subcode text.
    constexpr int count = static_cast<int>(sizeof(kComputerSubcodes) / sizeof(kComputerSubcodes[0]));
    if (subcode >= 0 && subcode < count) return kComputerSubcodes[subcode];
    return platform::text::Format(kUnknownSubcodeFormat, static_cast<int>(subcode));
  }
  // For a set point these two codes replace the table's meaning: 250 normally says the computed
  // value is too large, but with `setPoint` it gives kSetPointNoSetPoint. Other codes ignore the
  // flag.
  if (setPoint && code == 250) return kSetPointNoSetPoint;
  if (setPoint && code == 251) return kSetPointPower;
  const char* text = Find(MeasurementTable(), code);
  return text ? text : std::string();
}

// Gives an empty string for a code outside the table, such as 100, so the caller can tell that
// there is no error text.
std::string StateErrorText(std::uint8_t code) {
  const char* text = Find(StateTable(), code);
  return text ? text : std::string();
}

}  // namespace model::texts
