#pragma once
// The way worker threads reach the user-interface thread without any UI toolkit in the core: work
// posted or sent to the UI thread's queue, which the UI side drains (from its event loop when woken, or
// itself while it waits for workers to stop, so a worker blocked in Send can always finish). Also the
// prompt service through which the core shows a message box or asks a question.

#include "platform/sync.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

class UiBridge {
public:
  // The thread that constructs the bridge is its UI thread until BindToCurrentThread() is called.
  UiBridge();
  ~UiBridge();  // shuts down: senders still waiting return false
  UiBridge(const UiBridge&) = delete;
  UiBridge& operator=(const UiBridge&) = delete;

  void BindToCurrentThread();
  bool IsUiThread() const;

  // Called (on the posting thread, outside any lock) when work is queued on an empty queue; the GUI sets
  // it to schedule DrainPending() on its event loop. Headless code leaves it empty and drains itself.
  void SetWakeup(std::function<void()> wakeup);

  // Queues the task for the UI thread and returns at once. False after Shutdown() (the task is dropped).
  bool Post(std::function<void()> task);
  // Runs the task on the UI thread and returns when it has run; on the UI thread it runs inline.
  // An exception thrown by the task reaches the sender. False, without running it, when the bridge
  // is shut down before the UI thread took the task.
  bool Send(std::function<void()> task);

  // On the UI thread: runs everything queued so far (tasks queued meanwhile wait for the next call)
  // and returns how many ran. Elsewhere it does nothing and returns 0. An exception thrown by a
  // posted task is written to stderr and does not stop the others.
  std::size_t DrainPending();

  // On the UI thread: waits until `done` returns true (or `object` is signalled, consuming it like
  // WaitAny), running queued work meanwhile. False on time-out; a negative timeout waits forever.
  bool WaitWhileDraining(const std::function<bool()>& done,
                         std::chrono::milliseconds timeout = std::chrono::milliseconds(-1));
  bool WaitWhileDraining(Waitable& object, std::chrono::milliseconds timeout = std::chrono::milliseconds(-1));

  // Ready while work is queued; a UI thread may wait on it together with its own objects.
  Waitable& pending() { return pending_; }

  // Drops the queued work, releases the waiting senders (their Send returns false) and refuses new work.
  void Shutdown();

private:
  struct SendState {
    bool finished = false;
    bool ran = false;
    std::exception_ptr error;
  };
  struct Job {
    std::function<void()> task;
    std::shared_ptr<SendState> send;  // null for posted work
  };

  bool Enqueue(Job job);
  static void Run(Job& job);

  std::atomic<std::thread::id> uiThread_;
  std::mutex mutex_;
  std::condition_variable finished_;
  std::deque<Job> queue_;
  std::function<void()> wakeup_;
  bool shutDown_ = false;
  Event pending_{Event::Reset::Manual};
};

// --- Prompts ------------------------------------------------------------------------------------

enum class PromptIcon { Info, Warning, Error, Question };
enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel };

// Answer ids, the same numbers as the platform's message-box answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

struct PromptRequest {
  std::string caption;
  std::string text;
  PromptIcon icon = PromptIcon::Info;
  PromptButtons buttons = PromptButtons::Ok;
};

// The answer of the first button (OK or Yes), which a box gives when Enter is pressed.
int DefaultAnswer(PromptButtons buttons);

class Prompt {
public:
  virtual ~Prompt() = default;
  // Shows the request and returns the answer id. Called from any thread: an implementation that needs
  // the UI thread gets there itself (through a UiBridge).
  virtual int Show(const PromptRequest& request) = 0;
};

// Runs without a user interface: writes the caption and the text to stderr, answers the default button.
class ConsolePrompt : public Prompt {
public:
  int Show(const PromptRequest& request) override;
};

// For tests: answers from a queue (the default button once it is empty) and records every request.
class ScriptedPrompt : public Prompt {
public:
  void QueueAnswer(int answer);
  int Show(const PromptRequest& request) override;
  std::vector<PromptRequest> asked() const;
  std::size_t unanswered() const;  // queued answers not used yet

private:
  mutable std::mutex mutex_;
  std::deque<int> answers_;
  std::vector<PromptRequest> asked_;
};

// The prompt the program uses; a ConsolePrompt until the UI installs its own. Null restores it.
void SetPrompt(std::shared_ptr<Prompt> prompt);
std::shared_ptr<Prompt> GetPrompt();
// Shows the request through the installed prompt; while the run is unattended, writes it to stderr
// instead and answers the default button.
int ShowPrompt(const PromptRequest& request);

// An unattended run (a command-line job) has nobody to answer: while it is set, ShowPrompt shows no
// box and asks no question. Each request becomes one line on stderr, `linePrefix` first, its line
// breaks turned into blanks, with the answer taken for a question; the answer is the default button.
void SetUnattended(bool unattended, std::string linePrefix = {});
bool Unattended();
// The line an unattended request writes (without its line end).
std::string UnattendedLine(const PromptRequest& request, const std::string& linePrefix);

}  // namespace platform
