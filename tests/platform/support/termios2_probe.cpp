/*
 * Asks the kernel for the termios2 record, which holds the output speed as a plain number.
 */
#include "platform/support/termios2_probe.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace gvz::test {

unsigned OutputBaud(int fd) {
  struct termios2 t {};
  if (::ioctl(fd, TCGETS2, &t) != 0) return 0;
  return t.c_ospeed;
}

}  // namespace gvz::test
