#pragma once
// A piece of work run in a child process that the system kills outright at the first call of one of
// the given system calls, as a SIGKILL or a power cut would stop the program there: nothing of the
// child runs after that moment, no destructor and no clean-up.

#include <functional>
#include <initializer_list>

namespace measurement::test {

enum class ChildEnd {
  Killed,     // it reached one of the calls and died there
  Finished,   // it did its work without reaching any of them
  NotStarted  // the child or its filter could not be set up (the reason went to stderr)
};

ChildEnd RunKilledAtFirstCall(std::initializer_list<long> syscalls, const std::function<void()>& work);

}  // namespace measurement::test
