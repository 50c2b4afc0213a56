/*
 * Sets a numeric line rate by reading, changing and writing back the tty's settings, then reads
 * them again, because the driver may settle on another rate.
 */
#include "platform/serial_termios2.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace platform::serial_detail {

int SetCustomBaud(int fd, unsigned baud) {
  struct termios2 t {};
  if (::ioctl(fd, TCGETS2, &t) != 0) return errno;
  t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  t.c_ispeed = baud;
  t.c_ospeed = baud;
  if (::ioctl(fd, TCSETS2, &t) != 0) return errno;
  struct termios2 now {};
  if (::ioctl(fd, TCGETS2, &now) != 0) return errno;
  unsigned long actual = now.c_ospeed;
  unsigned long off = actual > baud ? actual - baud : baud - actual;
  // At 100000 baud, 2000 off still passes and 2001 fails.
  if (off * 50 > baud) return EINVAL;
  return 0;
}

}  // namespace platform::serial_detail
