/*
 * Checks the text given for the error byte of a device reply over all 256 byte values. A table of
 * code and text pairs serves twice: its rows must come back word for word, and each byte not in it
 * must give the not-found text with the byte read as a signed number. A helper makes the call for
 * both and also checks the return value, 1 when a text was set. Replies without data are tested
 * apart, as they must return 0 and leave the caller's text untouched.
 */
#include "link/device_errors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

namespace {

struct KnownCode {
  int code;
  const char* text;
};

// The device's documented texts, one row per code.
const KnownCode kKnown[] = {
    {0, "Безошибочный прием кадра"},
    {2, "Задано положение точки, превышающее 3"},
    {3, "Попытка модификации ROM-параметра"},
    {4, "Не целое число при записи индекса строки или времени"},
    {5, "Неверно задано положение точки (при фиксированной точке)"},
    {6, "Значение мантиссы превышает ограничения дескриптора"},
    {7, "Несанкционированная попытка редактирования Атрибутов (попытка изменить атрибут пользователем, когда он не является хозяином параметра)"},
    {8, "У запрошенного параметра отсутствуют признаки"},
    {33, "Аппаратная ошибка кадрирования"},
    {34, "Ошибка в 8-ом бите посылки"},
    {35, "Ошибка в 9-ом бите посылки"},
    {36, "Ошибка приема стоп-байта (стоп пришел не вовремя)"},
    {37, "Ошибка переполнения буфера"},
    {38, "Принят недопустимый символ"},
    {39, "Неверная контрольная сумма кадра"},
    {40, "Не найден дескриптор"},
    {41, "Не найдена сетевая функция, хотя дескриптор найден!!!" "\t\t\t\t\t\t\t" "  " "В нормальном приборе эта ошибка встречаться НЕ ДОЛЖНА!!!"},
    {48, "Мантисса двоично-десятичного параметра содержит ошибку"},
    {49, "Размер поля данных не соответствует ожидаемому"},
    {50, "Значение бита запроса не соответствует ожидаемому"},
    {51, "Редактирование параметра запрещено атрибутами доступа"},
    {52, "Недопустимо большой линейный индекс"},
    {53, "Индекс параметра превышает ограничитель индекса"},
    {54, "Индекс параметра превышает ограничитель индекса"},
    {55, "Данный код не используется"},
    {56, "Запрещающий групповой атрибут находится на уровне 0 (в корне)"},
    {57, "Запрещающий групповой атрибут находится на уровне 1"},
    {58, "Запрещающий групповой атрибут находится на уровне 2"},
    {59, "Запрещающий групповой атрибут находится на уровне 3"},
    {60, "Запрещающий групповой атрибут находится на уровне 4"},
    {61, "Запрещающий групповой атрибут находится на уровне 5"},
    {62, "Запрещающий групповой атрибут находится на уровне 6"},
    {63, "Запрещающий групповой атрибут находится на уровне 7"},
    {65, "выполняется другая задача (Сегмент COMMON занят)"},
    {66, "задача еще не запущена(Сегмент COMMON свободен)"},
    {67, "Прибор находится в режиме программирования с кнопок"},
    {68, "Программе неизвестна запрошенная функция"},
    {69, "В программе стоит заглушка функции WhatCOMState()"},
    {70, "В программе стоит заглушка функции RunCOMTask()"},
    {71, "Недопустимое сочетание значений параметров (Изменение параметра было запрещено функцией Valid)"},
    {72, "Ошибка при чтении ЕЕПРОМ"},
    {73, "Нарушена упорядоченность узлов X по возрастанию"},
    {74, "Попытка записи X при ненулевом числе узлов графика"},
    {75, "Ошибка выполнения функции PrevWriteActions()"},
};

// Starts from a text that is already filled, so a call that appended to it or left it alone would
// fail the comparison.
std::string TextFor(std::uint8_t byte) {
  std::string text = "previous";
  // The code is the first byte; the second is filler that must not influence the text.
  const std::uint8_t data[] = {byte, 0x55};
  EXPECT_EQ(GetDeviceErrorText(2, text, data), 1);
  return text;
}

TEST(DeviceErrors, EveryDocumentedCodeHasItsText) {
  for (const auto& row : kKnown) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(TextFor(static_cast<std::uint8_t>(row.code)), row.text);
  }
}

TEST(DeviceErrors, EveryOtherByteGivesTheNotFoundTextWithTheSignedCode) {
  std::set<int> known;
  for (const auto& row : kKnown) known.insert(row.code);
  // Guards the loop below: a code entered twice would shrink the set, and a row lost from the
  // table would have its byte tested as unknown.
  ASSERT_EQ(known.size(), 44u);
  for (int byte = 0; byte < 256; ++byte) {
    if (known.count(byte)) continue;
    // The byte is shown as a signed 8-bit number: 127 stays 127, 128 becomes -128 and 255 becomes
    // -1.
    const int code = byte < 128 ? byte : byte - 256;
    SCOPED_TRACE(byte);
    EXPECT_EQ(TextFor(static_cast<std::uint8_t>(byte)),
              "Не найдено значение ошибки. (Код " + std::to_string(code) + ")");
  }
  // Written-out results, so the sign conversion is also checked without the formula used in the
  // loop: 0xC8 is 200, and 200 - 256 = -56.
  EXPECT_EQ(TextFor(0xC8), "Не найдено значение ошибки. (Код -56)");
  EXPECT_EQ(TextFor(0xFF), "Не найдено значение ошибки. (Код -1)");
  EXPECT_EQ(TextFor(1), "Не найдено значение ошибки. (Код 1)");
}

TEST(DeviceErrors, SharedAndLongTextsAreKeptWhole) {
  EXPECT_EQ(TextFor(53), TextFor(54));
  const std::string text41 = TextFor(41);
  // The seven tabs and two spaces inside this text belong to it; trimming or collapsing the
  // whitespace would break the match.
  EXPECT_NE(text41.find("!!!\t\t\t\t\t\t\t  В "), std::string::npos) << text41;
}

TEST(DeviceErrors, AReplyWithoutDataLeavesTheTextAlone) {
  const std::uint8_t data[] = {51};
  // The length is signed, so negative values down to the lowest, -128, must count as no data and
  // not as a large size. The buffer holds the known code 51, so reading it anyway would change the
  // text.
  for (std::int8_t length : {std::int8_t{0}, std::int8_t{-1}, std::int8_t{-128}}) {
    std::string text = "unchanged";
    EXPECT_EQ(GetDeviceErrorText(length, text, data), 0);
    EXPECT_EQ(text, "unchanged");
  }
}

}  // namespace
