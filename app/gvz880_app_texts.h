#pragma once
// The texts of the application object and its about box, byte for byte as the program shows them.

namespace app::app_texts {

inline constexpr const char* kAboutTitle = "О программе-конфигураторе GVZ880";
inline constexpr const char* kBuiltPrefix = "(Собран ";
inline constexpr const char* kWindowCreationFailed = "Неудалось выполнить создание окон.\nПрограмме нехватает ресурсов!";

}  // namespace app::app_texts
