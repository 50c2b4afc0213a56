// termios2 lives in the kernel headers, which clash with <termios.h>; this file uses only them.
#include "sim/pty_line.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

// Declared by hand, since the kernel headers supply the request codes and structures but no
// prototype.
extern "C" int ioctl(int fd, unsigned long request, ...) noexcept;

namespace sim {

// Gives nullopt when the settings cannot be read, for instance because fd is no terminal.
std::optional<LineFormat> ReadLineFormat(int fd) {
  struct termios2 t {};
  if (ioctl(fd, TCGETS2, &t) != 0) return std::nullopt;
  LineFormat f;
  f.baud = static_cast<int>(t.c_ospeed);
  switch (t.c_cflag & CSIZE) {
    case CS5: f.dataBits = 5; break;
    case CS6: f.dataBits = 6; break;
    case CS7: f.dataBits = 7; break;
    default: f.dataBits = 8; break;
  }
  if (!(t.c_cflag & PARENB)) {
    f.parity = Parity::None;
  } else if (t.c_cflag & CMSPAR) {
    // CMSPAR together with PARENB means mark or space parity.
    f.parity = Parity::Other;
  } else {
    f.parity = (t.c_cflag & PARODD) ? Parity::Odd : Parity::Even;
  }
  f.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
  return f;
}

// Starts from the current settings, so flags not named here keep their state.
bool WriteLineFormat(int fd, const LineFormat& format, bool raw) {
  struct termios2 t {};
  if (ioctl(fd, TCGETS2, &t) != 0) return false;
  if (raw) {
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // A blocking read returns as soon as one byte is there, with no timeout.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
  }
  // The speed bits must be cleared for both directions before BOTHER goes in; it makes the kernel
  // take the numbers in c_ospeed and c_ispeed, such as 31250, instead of a B-constant.
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CBAUD | (CBAUD << IBSHIFT));
  t.c_cflag |= CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT);
  t.c_cflag |= format.dataBits == 5 ? CS5 : format.dataBits == 6 ? CS6 : format.dataBits == 7 ? CS7 : CS8;
  if (format.parity == Parity::Even) t.c_cflag |= PARENB;
  if (format.parity == Parity::Odd) t.c_cflag |= PARENB | PARODD;
  if (format.stopBits == 2) t.c_cflag |= CSTOPB;
  t.c_ospeed = static_cast<speed_t>(format.baud);
  t.c_ispeed = static_cast<speed_t>(format.baud);
  return ioctl(fd, TCSETS2, &t) == 0;
}

}  // namespace sim
