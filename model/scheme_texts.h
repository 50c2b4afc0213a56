#pragma once
// The texts the scheme blocks show, kept byte for byte as the device's documentation gives them (the
// zone caption keeps three blanks after its first word and two before "№").

namespace model::scheme_texts {

inline constexpr const char* kCaptionComputer = "Вычислитель";
inline constexpr const char* kCaptionRegulator = "Регулятор";
inline constexpr const char* kCaptionInspector = "Инспектор";
inline constexpr const char* kCaptionRecorder = "Регистратор";
inline constexpr const char* kCaptionZoneFormat = "Зона   ИМ  №%1i";
inline constexpr const char* kBranchUndefined = "Ветвь не определена (?)";
inline constexpr const char* kOperationImpossible = "Операция невозможна";
inline constexpr const char* kMenuToObject1 = "В объект №1";
inline constexpr const char* kMenuToObject2 = "В объект №2";
inline constexpr const char* kObject1 = "Объект №1";
inline constexpr const char* kObject2 = "Объект №2";
inline constexpr const char* kMenuSwitchOff = "Отключить";
inline constexpr const char* kMenuChangeZonePolarity = "Сменить полярность зоны";
inline constexpr const char* kMenuProgramTable = "Таблица программ объекта";
inline constexpr const char* kAlarmAlwaysConnected = "Блок принятия решений об аварии всегда соединен \nсо всеми инспекторами своего объекта. \nЭтот блок не нужно соединять или отсоединять вручную";
inline constexpr const char* kSetPointAlwaysConnected = "Уставка всегда соединена со своим Преобразователем Сигнала (ПС).\nЭтот блок не нужно соединять или отсоединять вручную";
// The channel parameter that names the object the channel works for.
inline constexpr const char* kChannelObjectParameter = "S.SAU";

// Menu commands of the scheme's context menu.
inline constexpr int kCommandChangeZonePolarity = 315;
inline constexpr int kCommandToObject1 = 317;
inline constexpr int kCommandToObject2 = 318;
inline constexpr int kCommandSwitchOff = 319;
inline constexpr int kCommandProgramTable = 322;

}  // namespace model::scheme_texts
