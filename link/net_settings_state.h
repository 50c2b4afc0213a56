#pragma once
// Whether the device's network settings were changed on the device since the program's own port
// settings were last applied: set after one of "bPS", "LEn", "PrtY", "Sbit", "A.Len", "Addr" was
// written, cleared when the port settings are applied and by the "APLY" command.

#include <atomic>

inline std::atomic<bool> g_NetSettingsWritten{false};
