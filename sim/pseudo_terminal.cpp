/*
 * Opens a master and slave pair and owns both descriptors until destruction. The slave can be
 * opened only after grantpt and unlockpt have succeeded on the master.
 */
#include "sim/pseudo_terminal.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <stdlib.h>
#include <unistd.h>

namespace sim {
namespace {

[[noreturn]] void Fail(const char* what) {
  throw std::runtime_error(std::string("pseudo-terminal: ") + what + ": " + std::strerror(errno));
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) Fail("posix_openpt");
  std::array<char, 128> name{};
  if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name.data(), name.size()) != 0) {
    // The destructor does not run when the constructor throws, so the master is closed here. close
    // may change errno, which Fail still has to read.
    const int saved = errno;
    ::close(master_);
    errno = saved;
    Fail("unlocking the slave");
  }
  slavePath_ = name.data();
  slave_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) {
    const int saved = errno;
    ::close(master_);
    errno = saved;
    Fail("opening the slave");
  }
  // With no data waiting, a read on the master now returns at once.
  const int flags = fcntl(master_, F_GETFL);
  fcntl(master_, F_SETFL, flags | O_NONBLOCK);
}

PseudoTerminal::~PseudoTerminal() {
  ::close(slave_);
  ::close(master_);
}

}  // namespace sim
