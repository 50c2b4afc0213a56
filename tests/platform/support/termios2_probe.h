#pragma once
// Reads back the rate a tty holds, including rates set through termios2, which <termios.h> cannot show.

namespace gvz::test {

unsigned OutputBaud(int fd);  // 0 when it cannot be read

}  // namespace gvz::test
