#pragma once
// Rates without a B-constant go through termios2 (BOTHER). Its kernel header clashes with
// <termios.h>, so it lives in a translation unit of its own behind this plain interface.

namespace platform::serial_detail {

// Sets input and output rate of the open tty to `baud`; 0 or the errno of the failure. A driver that
// can only come more than 2 % near the rate gives EINVAL (the line would garble every frame).
int SetCustomBaud(int fd, unsigned baud);

}  // namespace platform::serial_detail
