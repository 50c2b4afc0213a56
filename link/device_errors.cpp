/*
 * Translates the device's one-byte error codes into Russian text and recognises such texts again
 * when they come back as plain strings. A lookup scans a constant table, and a code with no entry
 * gets a fixed prefix followed by its number, so each possible code yields some text. Recognition
 * compares against the same table and the same prefix, which makes the wording itself the key: a
 * text edited here stops matching copies made elsewhere.
 */
#include "link/device_errors.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

struct ErrorEntry {
  // Codes are unique in the table but texts are not: 53 and 54 share one wording, so a code cannot
  // be recovered from its text.
  int code;
  // Views a string literal, which lives as long as the program, so a copy of the entry never
  // dangles.
  std::string_view text;
};

// Kept byte for byte as the device's documentation words them (old spellings included).
constexpr std::array kErrorTable{
    ErrorEntry{0, "Безошибочный прием кадра"},
    ErrorEntry{2, "Задано положение точки, превышающее 3"},
    ErrorEntry{3, "Попытка модификации ROM-параметра"},
    ErrorEntry{4, "Не целое число при записи индекса строки или времени"},
    ErrorEntry{5, "Неверно задано положение точки (при фиксированной точке)"},
    ErrorEntry{6, "Значение мантиссы превышает ограничения дескриптора"},
    ErrorEntry{7, "Несанкционированная попытка редактирования Атрибутов (попытка изменить атрибут пользователем, когда он не является хозяином параметра)"},
    ErrorEntry{8, "У запрошенного параметра отсутствуют признаки"},
    ErrorEntry{33, "Аппаратная ошибка кадрирования"},
    ErrorEntry{34, "Ошибка в 8-ом бите посылки"},
    ErrorEntry{35, "Ошибка в 9-ом бите посылки"},
    ErrorEntry{36, "Ошибка приема стоп-байта (стоп пришел не вовремя)"},
    ErrorEntry{37, "Ошибка переполнения буфера"},
    ErrorEntry{38, "Принят недопустимый символ"},
    ErrorEntry{39, "Неверная контрольная сумма кадра"},
    ErrorEntry{40, "Не найден дескриптор"},
    ErrorEntry{41, "Не найдена сетевая функция, хотя дескриптор найден!!!\t\t\t\t\t\t\t  В нормальном приборе эта ошибка встречаться НЕ ДОЛЖНА!!!"},
    ErrorEntry{48, "Мантисса двоично-десятичного параметра содержит ошибку"},
    ErrorEntry{49, "Размер поля данных не соответствует ожидаемому"},
    ErrorEntry{50, "Значение бита запроса не соответствует ожидаемому"},
    ErrorEntry{51, "Редактирование параметра запрещено атрибутами доступа"},
    ErrorEntry{52, "Недопустимо большой линейный индекс"},
    ErrorEntry{53, "Индекс параметра превышает ограничитель индекса"},
    ErrorEntry{54, "Индекс параметра превышает ограничитель индекса"},
    ErrorEntry{55, "Данный код не используется"},
    ErrorEntry{56, "Запрещающий групповой атрибут находится на уровне 0 (в корне)"},
    ErrorEntry{57, "Запрещающий групповой атрибут находится на уровне 1"},
    ErrorEntry{58, "Запрещающий групповой атрибут находится на уровне 2"},
    ErrorEntry{59, "Запрещающий групповой атрибут находится на уровне 3"},
    ErrorEntry{60, "Запрещающий групповой атрибут находится на уровне 4"},
    ErrorEntry{61, "Запрещающий групповой атрибут находится на уровне 5"},
    ErrorEntry{62, "Запрещающий групповой атрибут находится на уровне 6"},
    ErrorEntry{63, "Запрещающий групповой атрибут находится на уровне 7"},
    ErrorEntry{65, "выполняется другая задача (Сегмент COMMON занят)"},
    ErrorEntry{66, "задача еще не запущена(Сегмент COMMON свободен)"},
    ErrorEntry{67, "Прибор находится в режиме программирования с кнопок"},
    ErrorEntry{68, "Программе неизвестна запрошенная функция"},
    ErrorEntry{69, "В программе стоит заглушка функции WhatCOMState()"},
    ErrorEntry{70, "В программе стоит заглушка функции RunCOMTask()"},
    ErrorEntry{71, "Недопустимое сочетание значений параметров (Изменение параметра было запрещено функцией Valid)"},
    ErrorEntry{72, "Ошибка при чтении ЕЕПРОМ"},
    ErrorEntry{73, "Нарушена упорядоченность узлов X по возрастанию"},
    ErrorEntry{74, "Попытка записи X при ненулевом числе узлов графика"},
    ErrorEntry{75, "Ошибка выполнения функции PrevWriteActions()"},
};

// Shown as "...(Код %i)" with the signed code.
constexpr std::string_view kUnknownCodePrefix = "Не найдено значение ошибки. (Код ";

}  // namespace

// Linear search by exact code. For example 51 gives the text about access attributes, while 64 has
// no entry and gives "Не найдено значение ошибки. (Код 64)".
std::string DeviceErrorText(std::int8_t code) {
  const auto* it = std::find_if(kErrorTable.begin(), kErrorTable.end(),
                                [code](const ErrorEntry& e) { return e.code == code; });
  if (it != kErrorTable.end()) return std::string(it->text);
  // The number keeps its sign: a reply byte of 0xC8 arrives as -56 and is printed as "Код -56".
  return std::string(kUnknownCodePrefix) + std::to_string(static_cast<int>(code)) + ")";
}

int GetDeviceErrorText(std::int8_t length, std::string& text, const std::uint8_t* data) {
  // The length is signed, so a negative one is refused together with zero, and data may then be
  // null.
  if (length <= 0 || data == nullptr) return 0;
  // Table codes run from 0 to 75, so a byte of 0x80 or above turns negative and takes the
  // unknown-code text.
  text = DeviceErrorText(static_cast<std::int8_t>(data[0]));
  return 1;
}


bool IsDeviceErrorText(std::string_view text) {
  // The unknown-code text ends in a varying number, so its beginning is enough; table texts below
  // must match in full, and one with words added before or after is not recognised.
  if (text == kTextErrorWithoutCode || text.starts_with(kUnknownCodePrefix)) return true;
  return std::any_of(kErrorTable.begin(), kErrorTable.end(), [text](const ErrorEntry& e) { return e.text == text; });
}
