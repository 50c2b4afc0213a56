#pragma once
// A pseudo-terminal standing in for a serial line in tests. The program opens slavePath() like a
// port; the test plays the device on the master side. The fixture keeps its own slave descriptor
// open, so the line stays up (no hang-up on the master) while the program closes and reopens it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gvz::test {

class Pty {
public:
  Pty();  // throws std::system_error when no pseudo-terminal can be had
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  const std::string& slavePath() const { return slavePath_; }
  int masterFd() const { return master_; }

  // What the device sends: the bytes arrive at the program's side of the line.
  void Send(std::string_view bytes);
  void Send(const std::vector<std::uint8_t>& bytes);

  // Until the program's side of the line holds `count` bytes to read (what Send() wrote reaches it a
  // little later, on the kernel's time); false when the time runs out first.
  bool WaitDelivered(std::size_t count, std::chrono::milliseconds timeout) const;

  // What the program sent: bytes read on the device side until `count` bytes, the terminator (kept)
  // or the timeout, whichever comes first.
  std::vector<std::uint8_t> Receive(std::size_t count, std::chrono::milliseconds timeout,
                                    std::optional<std::uint8_t> terminator = std::nullopt);
  std::string ReceiveText(std::size_t count, std::chrono::milliseconds timeout,
                          std::optional<std::uint8_t> terminator = std::nullopt);

  // The device goes away (an adapter pulled out): the master side closes and the line hangs up.
  void HangUp();

private:
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
};

}  // namespace gvz::test
