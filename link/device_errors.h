#pragma once
// Texts of the error codes that the device returns in an "n.Err" reply (first data byte).

#include <cstdint>
#include <string>
#include <string_view>

// The hash of "n.Err", the name under which the device answers a request it cannot carry out.
inline constexpr std::uint16_t kDeviceErrorHash = 0x0233;

// The error code the device sends when a write is refused by the parameter's access attributes.
inline constexpr int kDeviceErrorAccessDenied = 51;

// Sets `text` to the text of the error code in data[0], read as a signed byte, and returns 1.
// With length <= 0 the text is left as it is and 0 is returned (data is not read then).
int GetDeviceErrorText(std::int8_t length, std::string& text, const std::uint8_t* data);

// The text of one code (a code the table does not know gets the "not found" text with the code).
std::string DeviceErrorText(std::int8_t code);


// Our own text for an "n.Err" reply that carries no error code (the device's table has none for it).
inline constexpr const char* kTextErrorWithoutCode = "Пришла посылка n.Err без кода ошибки.";

// Whether a failure text is the device's own refusal: a text of the table, the text of a code the
// table does not know, or an error reply without a code.
bool IsDeviceErrorText(std::string_view text);
