#pragma once
// Russian texts for the failures that the system and the libraries report by number. Their own
// texts (strerror, the workbook library's) come in English whatever the user's locale, and a
// message of this program is read by a Russian user; the number stays in the text, so that a
// failure can still be looked up.

#include <string>

namespace platform {

// "Нет места на устройстве (код 28)" for ENOSPC; a number without a text of its own gives
// "Системная ошибка (код N)".
std::string SystemErrorText(int err);

// The workbook library's error code (lxw_error) as a Russian text with its number. A code that
// stands for a failed file operation names the system's cause when `err` (the errno seen right
// after the call) is not 0.
std::string WorkbookErrorText(int code, int err = 0);

}  // namespace platform
