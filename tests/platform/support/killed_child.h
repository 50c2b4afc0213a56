#pragma once
// A piece of work run in a child process that the system kills outright at the first call of one of
// the given system calls, as a SIGKILL or a power cut would stop the program there: nothing of the
// child runs after that moment, no destructor and no clean-up.

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

namespace platform::testing {

enum class ChildEnd {
  Killed,     // it reached one of the calls and died there
  Finished,   // it did its work without reaching any of them
  NotStarted  // the child or its filter could not be set up (the reason went to stderr)
};

namespace detail {

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
#error "the test's system-call filter knows no architecture of this build"
#endif

constexpr int kFilterFailed = 97;

// Kills the whole process at any of `syscalls`; every other call goes through.
inline bool InstallFilter(std::initializer_list<long> syscalls) {
  std::vector<sock_filter> code = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  for (const long nr : syscalls) {
    code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(nr), 0, 1));
    code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
  }
  code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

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
    if (!detail::InstallFilter(syscalls)) {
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
