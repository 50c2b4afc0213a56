#pragma once
// The line settings of a terminal, read and set with numeric speeds (any rate, not only those with a
// B-constant). On a pseudo-terminal the master side sees the settings the slave's user has chosen.

#include "sim/line_settings.h"

#include <optional>

namespace sim {

std::optional<LineFormat> ReadLineFormat(int fd);
// Sets the format; with `raw` also turns off every input and output processing and echo.
bool WriteLineFormat(int fd, const LineFormat& format, bool raw);

}  // namespace sim
