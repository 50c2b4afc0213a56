#pragma once
// A piece of work run in a child process that the system kills outright at the first call of one of
// the given system calls, as a SIGKILL or a power cut would stop the program there: nothing of the
// child runs after that moment, no destructor and no clean-up.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>

#include "platform/support/syscall_filter.h"

namespace platform::testing {

enum class ChildEnd {
  Killed,     // it reached one of the calls and died there
  Finished,   // it did its work without reaching any of them
  NotStarted  // the child or its filter could not be set up (the reason went to stderr)
};

namespace detail {
constexpr int kFilterFailed = 97;
}  // namespace detail

inline ChildEnd RunKilledAtFirstCall(std::initializer_list<long> syscalls, const std::function<void()>& work) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("fork");
    return ChildEnd::NotStarted;
  }
  if (child == 0) {
    const rlimit no_core{0, 0};  // the kill is the point of the test, not a crash to keep
    ::setrlimit(RLIMIT_CORE, &no_core);
    if (!detail::InstallSyscallFilter(syscalls, SECCOMP_RET_KILL_PROCESS)) {
      std::fprintf(stderr, "seccomp: %s\n", std::strerror(errno));
      ::_exit(detail::kFilterFailed);
    }
    work();
    ::_exit(0);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS) return ChildEnd::Killed;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ChildEnd::Finished;
  return ChildEnd::NotStarted;
}

}  // namespace platform::testing
