#pragma once
// The c_cflag bits of a character frame (size, parity, stop bits), apart from the tty so that the
// mapping can be checked where a pseudo-terminal would overwrite them (it always keeps CS8, no parity).

#include "platform/serial.h"

namespace platform::serial_detail {

// For settings Configure() accepts; covers exactly the bits of FrameControlMask().
unsigned FrameControlBits(const LineSettings& settings);
unsigned FrameControlMask();

}  // namespace platform::serial_detail
