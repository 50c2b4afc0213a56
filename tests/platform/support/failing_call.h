#pragma once
// A piece of work run in a child process in which the kernel answers every call of one system call
// with an error, as a network share, a dying stick or a full disk would: the real code path meets
// the failure where it makes the call. The child's exit code is the work's own.

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>

#include "platform/support/syscall_filter.h"

namespace platform::testing {

// What the child's work ended with; kNotStarted when the child or its filter could not be set up
// (the reason went to stderr), or when it did not end by itself.
constexpr int kFailingCallNotStarted = 97;

inline int RunWithFailingCall(long syscall_nr, int error, const std::function<int()>& work) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("fork");
    return kFailingCallNotStarted;
  }
  if (child == 0) {
    if (!detail::InstallSyscallFilter({syscall_nr}, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA))) {
      std::fprintf(stderr, "seccomp: %s\n", std::strerror(errno));
      ::_exit(kFailingCallNotStarted);
    }
    const int code = work();
    std::fflush(nullptr);
    ::_exit(code);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : kFailingCallNotStarted;
}

}  // namespace platform::testing
