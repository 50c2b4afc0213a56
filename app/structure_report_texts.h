#pragma once
// The line formats of the structure report, byte for byte.

namespace app::report_texts {

inline constexpr char kChannelLine[] = "Канал №%i %s\n";
inline constexpr char kSwitchLine[] = "Коммутатор №%i %s\n";
inline constexpr char kConverterLine[] = "Преобразователь сигналов №%i %s\n";
inline constexpr char kZoneLine[] = "Зона ИМ №%i %s\n";
inline constexpr char kKeyLine[] = "Ключ №%i %s\n";
inline constexpr char kOutputElementLine[] = "Выходной Элемент №%i %s\n";
inline constexpr char kNoData[] = "Нет данных";

}  // namespace app::report_texts
