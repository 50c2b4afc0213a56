#include "link/serial_port.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "link/support/pty_peer.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using linktest::PtyPeer;

class SerialPortAbort : public ::testing::Test {
protected:
  void Open(std::uint32_t baud, std::uint32_t mode) {
    SerialPortSettings s;
    s.portName = peer.portName();
    s.baudRate = baud;
    port.SetSettings(s);
    port.SetTransmitMode(mode);
    ASSERT_EQ(port.Open(), 0);
  }

  // Runs one exchange on a thread, sets the abort event once `reached` has seen the exchange get
  // that far, and gives the result, whether it got there, and how long the exchange went on after the abort.
  struct Aborted {
    int result = 99;
    bool reached = false;
    Clock::duration lingered{};
  };
  Aborted AbortWhen(const std::string& frame, const std::function<bool()>& reached) {
    Aborted a;
    Clock::time_point ended;
    std::thread exchange([&] {
      SerialPort::ReplyBuffer reply{};
      int received = 0;
      a.result = port.Transact({reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size()}, reply, received);
      ended = Clock::now();
    });
    a.reached = reached();
    const auto aborted = Clock::now();
    port.AbortEvent().Set();
    exchange.join();
    port.AbortEvent().ResetEvent();
    a.lingered = ended - aborted;
    return a;
  }

  PtyPeer peer;
  SerialPort port;
};

// The limit of a wait that ends on what it waits for: only a hang reaches it.
constexpr auto kHang = 60s;

TEST_F(SerialPortAbort, AbortDuringASemiAutomaticTransmissionStopsIt) {
  // 110 baud: one character time is 100 ms, so the 14 characters would take 1.4 s.
  Open(110, SerialPort::kSemiAutomatic);
  const std::string frame = "#HGHGONOKVKHN\r";
  const Aborted a = AbortWhen(frame, [&] { return peer.WaitSent(kHang); });
  ASSERT_TRUE(a.reached) << "the transmission did not begin";
  EXPECT_EQ(a.result, SerialPort::kTransactFailed);
  EXPECT_LT(a.lingered, 150ms) << "at most the character in flight finishes";
  EXPECT_FALSE(peer.ReadLine(200ms)) << "the frame must not go out whole";
}

TEST_F(SerialPortAbort, AbortDuringTheReplyWaitEndsItAtOnce) {
  Open(110, SerialPort::kAutomatic);  // reply timeout 7.2 s
  // The frame itself goes out before the wait.
  const Aborted a = AbortWhen("#HGHGONOKVKHN\r", [&] { return peer.ReadLine(kHang).has_value(); });
  ASSERT_TRUE(a.reached) << "the frame did not go out";
  EXPECT_EQ(a.result, SerialPort::kTransactFailed);
  EXPECT_LT(a.lingered, 100ms);
}

}  // namespace
