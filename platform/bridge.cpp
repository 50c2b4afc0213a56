/*
 * Carries closures from worker threads to one UI thread, and prompts to whatever can answer them.
 * Post and Send queue jobs; DrainPending, called directly or from either WaitWhileDraining, takes
 * the whole queue and runs it, while a Send sleeps until its job is marked finished. One mutex
 * guards the queue, the event that mirrors it and the finished marks, and it is not held while
 * tasks run. ShowPrompt picks between a stderr line and the installed prompt, whose states have
 * mutexes of their own.
 */
#include "platform/bridge.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace platform {

namespace {
using Clock = std::chrono::steady_clock;
}

// --- UiBridge ----------------------------------------------------------------------------------

UiBridge::UiBridge() : uiThread_(std::this_thread::get_id()) {}

// Every thread that may still call Post or Send must have ended before the bridge goes.
UiBridge::~UiBridge() { Shutdown(); }

void UiBridge::BindToCurrentThread() { uiThread_ = std::this_thread::get_id(); }

bool UiBridge::IsUiThread() const { return uiThread_.load() == std::this_thread::get_id(); }

// Work already queued does not trigger a newly set callback: Enqueue calls it only when the queue
// goes from empty to filled.
void UiBridge::SetWakeup(std::function<void()> wakeup) {
  std::lock_guard lock(mutex_);
  wakeup_ = std::move(wakeup);
}

bool UiBridge::Enqueue(Job job) {
  std::function<void()> wakeup;
  {
    std::lock_guard lock(mutex_);
    if (shutDown_) return false;
    // One wake-up serves a whole burst: of three posts before a drain only the first calls it. The
    // copy lets the callback run after the lock is gone, so it may use the bridge itself.
    if (queue_.empty()) wakeup = wakeup_;
    queue_.push_back(std::move(job));
    // Set and reset happen under the same mutex as the queue change, so the event is signalled
    // exactly while the queue holds work.
    pending_.Set();
  }
  if (wakeup) wakeup();
  return true;
}

bool UiBridge::Post(std::function<void()> task) { return Enqueue(Job{std::move(task), nullptr}); }

bool UiBridge::Send(std::function<void()> task) {
  if (IsUiThread()) {
    task();
    return true;
  }
  auto state = std::make_shared<SendState>();
  if (!Enqueue(Job{std::move(task), state})) return false;
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [&] { return state->finished; });
  // Run stores the error without the lock, but before DrainPending sets `finished` under it, so
  // the sender sees the complete value here.
  if (state->error) std::rethrow_exception(state->error);
  return state->ran;
}

void UiBridge::Run(Job& job) {
  if (!job.send) {
    try {
      job.task();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "posted UI task failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "posted UI task failed\n");
    }
    return;
  }
  try {
    job.task();
  } catch (...) {
    job.send->error = std::current_exception();
  }
}

std::size_t UiBridge::DrainPending() {
  if (!IsUiThread()) return 0;
  std::deque<Job> jobs;
  {
    std::lock_guard lock(mutex_);
    // Swapping the batch out lets tasks post or drain again without a deadlock. A nested drain
    // sees only newer jobs and runs them ahead of the rest of this batch.
    jobs.swap(queue_);
    pending_.ResetEvent();
  }
  for (Job& job : jobs) {
    Run(job);
    if (job.send) {
      std::lock_guard lock(mutex_);
      job.send->ran = true;
      job.send->finished = true;
      // Senders share one condition variable, so all are woken and each checks its own state. Each
      // is released right after its job, not after the batch.
      finished_.notify_all();
    }
  }
  return jobs.size();
}

bool UiBridge::WaitWhileDraining(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  // `done` has no descriptor to wait on, so it is looked at again every few milliseconds.
  constexpr auto kSlice = std::chrono::milliseconds(5);
  const bool forever = timeout < std::chrono::milliseconds::zero();
  const auto deadline = forever ? Clock::time_point::max() : Clock::now() + timeout;
  Waitable* list[] = {&pending_};
  for (;;) {
    // Draining and checking come before the time test, so a zero timeout still does both once.
    DrainPending();
    if (done()) return true;
    auto slice = kSlice;
    if (!forever) {
      // Rounded up, so 0.4 ms left counts as 1 ms and the wait does not end before the deadline.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left <= std::chrono::milliseconds::zero()) return false;
      // A 12 ms timeout with nothing queued waits about 5, 5 and 2 ms.
      slice = std::min(slice, left);
    }
    WaitAny(list, slice);
  }
}

bool UiBridge::WaitWhileDraining(Waitable& object, std::chrono::milliseconds timeout) {
  const bool forever = timeout < std::chrono::milliseconds::zero();
  const auto deadline = forever ? Clock::time_point::max() : Clock::now() + timeout;
  Waitable* list[] = {&object, &pending_};
  for (;;) {
    auto left = std::chrono::milliseconds(-1);
    if (!forever) {
      // Recomputed on each pass, so time spent in drained tasks counts against the timeout; past
      // the deadline it is 0, which still looks at the objects once.
      left = std::max(std::chrono::milliseconds::zero(),
                      std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()));
    }
    int index = WaitAny(list, left);
    if (index == 0) return true;
    if (index == 1) {
      DrainPending();
      continue;
    }
    if (index == kWaitTimeout) return false;
    // A failed wait (descriptor gone): do not spin on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!forever && Clock::now() >= deadline) return false;
  }
}

// Jobs that DrainPending has already taken are not in the queue any more: they still run, and
// their senders get true or the exception. A second call finds nothing left to release.
void UiBridge::Shutdown() {
  std::lock_guard lock(mutex_);
  shutDown_ = true;
  for (Job& job : queue_) {
    if (job.send) job.send->finished = true;  // ran stays false
  }
  queue_.clear();
  pending_.ResetEvent();
  finished_.notify_all();
}

// --- Prompts -----------------------------------------------------------------------------------

int DefaultAnswer(PromptButtons buttons) {
  switch (buttons) {
    case PromptButtons::Ok:
    case PromptButtons::OkCancel:
      return IDOK;
    case PromptButtons::YesNo:
    case PromptButtons::YesNoCancel:
      return IDYES;
  }
  return IDOK;
}

int ConsolePrompt::Show(const PromptRequest& request) {
  std::string line = request.caption.empty() ? request.text : request.caption + ": " + request.text;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);  // one write, so lines of two threads do not mix
  return DefaultAnswer(request.buttons);
}

void ScriptedPrompt::QueueAnswer(int answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(answer);
}

int ScriptedPrompt::Show(const PromptRequest& request) {
  std::lock_guard lock(mutex_);
  asked_.push_back(request);
  if (answers_.empty()) return DefaultAnswer(request.buttons);
  int answer = answers_.front();
  answers_.pop_front();
  return answer;
}

std::vector<PromptRequest> ScriptedPrompt::asked() const {
  std::lock_guard lock(mutex_);
  return asked_;
}

std::size_t ScriptedPrompt::unanswered() const {
  std::lock_guard lock(mutex_);
  return answers_.size();
}

namespace {

std::mutex& PromptMutex() {
  static std::mutex mutex;
  return mutex;
}

// Callers hold PromptMutex while they use the reference. Being created on first use, the prompt is
// there even for calls made during static initialisation.
std::shared_ptr<Prompt>& InstalledPrompt() {
  static std::shared_ptr<Prompt> prompt = std::make_shared<ConsolePrompt>();
  return prompt;
}

}  // namespace

void SetPrompt(std::shared_ptr<Prompt> prompt) {
  if (!prompt) prompt = std::make_shared<ConsolePrompt>();
  std::lock_guard lock(PromptMutex());
  InstalledPrompt() = std::move(prompt);
}

std::shared_ptr<Prompt> GetPrompt() {
  std::lock_guard lock(PromptMutex());
  return InstalledPrompt();
}

namespace {

struct UnattendedState {
  std::mutex mutex;
  bool on = false;
  std::string prefix;
};

UnattendedState& UnattendedRun() {
  static UnattendedState state;
  return state;
}

}  // namespace

void SetUnattended(bool unattended, std::string linePrefix) {
  UnattendedState& state = UnattendedRun();
  std::lock_guard lock(state.mutex);
  state.on = unattended;
  state.prefix = std::move(linePrefix);
}

bool Unattended() {
  UnattendedState& state = UnattendedRun();
  std::lock_guard lock(state.mutex);
  return state.on;
}

// With prefix "job: ", caption "Port" and text "Busy\nRetry?", a YesNo request gives "job: Port:
// Busy Retry? (answered yes)". The suffixes must agree with DefaultAnswer.
std::string UnattendedLine(const PromptRequest& request, const std::string& linePrefix) {
  std::string line = linePrefix;
  line += request.caption.empty() ? request.text : request.caption + ": " + request.text;
  for (char& c : line) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  if (request.buttons == PromptButtons::YesNo || request.buttons == PromptButtons::YesNoCancel) {
    line += " (answered yes)";
  } else if (request.buttons == PromptButtons::OkCancel) {
    line += " (answered OK)";
  }
  return line;
}

int ShowPrompt(const PromptRequest& request) {
  {
    UnattendedState& state = UnattendedRun();
    std::unique_lock lock(state.mutex);
    if (state.on) {
      const std::string line = UnattendedLine(request, state.prefix) + '\n';
      // The prefix is read by now, so a slow stderr does not hold up SetUnattended.
      lock.unlock();
      std::fwrite(line.data(), 1, line.size(), stderr);  // one write, so lines of two threads do not mix
      return DefaultAnswer(request.buttons);
    }
  }
  // The returned shared_ptr keeps the prompt alive until Show ends, even if SetPrompt replaces it
  // meanwhile; no lock is held here, so an open box blocks no other caller.
  return GetPrompt()->Show(request);
}

}  // namespace platform
