#pragma once
// The texts of the day files and archives that the program shows, byte for byte in one place.

#include <string_view>

namespace measurement {

// A day file that does not open: it does not exist, or it cannot be opened for another reason.
inline constexpr std::string_view kFileNotFoundText = "Не найден файл!";
inline constexpr std::string_view kFileOpenErrorText = "Ошибка открытия файла!";
// A folder of the day files or the exports that cannot be made (this program's own text).
inline constexpr std::string_view kCannotMakeFolderText = "не удалось создать папку ";
// The text of a recorded poll that failed without any reply data.
inline constexpr std::string_view kTimeoutText = "Таймаут при передаче данных";

// Why an edited protocol-file name cannot be used (texts of this program's own).
inline constexpr std::string_view kNameEmptyText = "Имя файла протокола не задано.";
inline constexpr std::string_view kNameNotUtf8Text = "Имя файла протокола содержит недопустимые символы.";
inline constexpr std::string_view kNameTooLongText =
    "Имя файла протокола длиннее 31 символа и не может храниться в архиве.";
inline constexpr std::string_view kNameBadCharacterText =
    "Имя файла протокола не может содержать символы / \\ : ! и управляющие символы.";
inline constexpr std::string_view kNameDotText = "Имя файла протокола не может быть \".\" или \"..\".";

}  // namespace measurement
