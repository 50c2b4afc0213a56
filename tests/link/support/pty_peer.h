#pragma once
// The far end of a pseudo-terminal that stands in for the device: a SerialPort opens the slave side
// under a "COMn" name (mapped through the settings' alias table, in a settings file of the test's own),
// and the test reads the frames and answers on the master side, by hand or by a script on a thread.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace linktest {

class PtyPeer {
public:
  // One answer per request line the program sends; a request beyond the script gets no answer.
  struct Action {
    enum Kind { Silent, Reply } kind = Silent;
    std::string bytes;  // for Reply
    static Action None() { return {Silent, {}}; }
    static Action Send(std::string b) { return {Reply, std::move(b)}; }
  };

  PtyPeer();
  ~PtyPeer();
  PtyPeer(const PtyPeer&) = delete;
  PtyPeer& operator=(const PtyPeer&) = delete;

  static constexpr int kComNumber = 9;
  std::string portName() const { return "COM9"; }
  const std::string& slavePath() const { return slavePath_; }

  // One line the program sent, up to and including CR; nullopt when none came in time.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
  void Write(const std::string& bytes);
  // Until the program's side of the line holds `count` bytes to read (what Write() sent reaches it
  // a little later, on the kernel's time); false when the time runs out first.
  bool WaitDelivered(std::size_t count, std::chrono::milliseconds timeout);
  // Until the program has sent something, which is left to read; false when the time runs out first.
  bool WaitSent(std::chrono::milliseconds timeout);

  // Answers the requests on a thread from now on (forgetting earlier requests); Stop() ends it once
  // the thread has read everything the program sent before the call.
  void Serve(std::vector<Action> script);
  // The same with an answer worked out from each request (nullopt: no answer).
  using Responder = std::function<std::optional<std::string>(const std::string& request)>;
  void ServeWith(Responder responder);
  void Stop();
  // The request lines received while serving.
  std::vector<std::string> Requests();

private:
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
  std::string configPath_;
  std::string configDir_;
  std::optional<std::string> oldConfig_;
  std::string pending_;
  std::thread server_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> caughtUp_{false};
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

}  // namespace linktest
