/*
 * Holds UTF-8 string constants for the password dialogs; the login dialog and the wizard's level
 * page both take their level names and labels from here, so the two use the same words.
 */
#pragma once
// The texts of the login and password-change dialogs, byte for byte as the program shows them.

namespace app::login_texts {

inline constexpr const char* kLoginTitle = "Вход в конфигуратор GVZ880";
inline constexpr const char* kLoginPasswordLabel = "Введите код доступа или пароль:";
inline constexpr const char* kLoginLevelLabel = "Войти под уровнем доступа:";
inline constexpr const char* kCancelText = "Отмена";
// CLogin sorts the level names by character code and takes the positions as levels. The first
// letters М, О and П (U+041C, U+041E, U+041F) give minimal, middle, full; a rewording that changes
// this order would attach the wrong level to a position.
inline constexpr const char* kLevelMinimal = "Минимальный доступ";
inline constexpr const char* kLevelMiddle = "Ограниченный (средний) доступ";
inline constexpr const char* kLevelFull = "Полный доступ";
// Asked after a refused password and after Cancel alike, hence the wording for both cases.
inline constexpr const char* kLoginCancelQuestion = "Пароль не введен или неверен!\nПродолжить работу с минимальными привелегиями?";
inline constexpr const char* kChangePasswordTitle = "Смена паролей";
inline constexpr const char* kCloseText = "Закрыть";
inline constexpr const char* kCurrentFullLabel = "Введите текущий пароль полного доступа:";
inline constexpr const char* kNewMiddleLabel = "Введите два раза новый пароль среднего уровня доступа, если хотите его изменить:";
inline constexpr const char* kNewFullLabel = "Введите два раза новый пароль максимального уровня доступа, если хотите его изменить:";
inline constexpr const char* kChangeButtonText = "Изменить!";
inline constexpr const char* kNoRights = "Не достаточно прав для выполнения этой операции";
inline constexpr const char* kWrongFullPassword = "Пароль максимального доступа введен неверно!";
inline constexpr const char* kNewPasswordsDiffer = "Новые пароли в первом и во втором окне не совпадают!";
inline constexpr const char* kChangeMayHaveFailed = "Внимание: возможно, что пароль изменить не удалось!\nПричина заключается скорее всего в некорректной\nинсталяции (установки) программы.\nПереустановите программу";

}  // namespace app::login_texts
