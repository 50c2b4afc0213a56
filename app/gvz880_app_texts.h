#pragma once
// The texts of the application object and its about box, byte for byte as the program shows them.

namespace app::app_texts {

inline constexpr const char* kAboutTitle = "О программе-конфигураторе GVZ880";
inline constexpr const char* kBuiltPrefix = "(Собран ";
inline constexpr const char* kWindowCreationFailed = "Неудалось выполнить создание окон.\nПрограмме нехватает ресурсов!";

// The settings file's own failure (its path and the system's reason) comes first.
inline constexpr const char* kSettingsUnreadable =
    "%s.\nПрограмма работает с настройками по умолчанию и не сохранит их изменения.";
inline constexpr const char* kSettingsNotSaved = "%s.\nИзменения настроек программы не сохраняются.";

}  // namespace app::app_texts
