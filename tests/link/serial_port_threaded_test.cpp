#include "link/serial_port.h"

#include <gtest/gtest.h>

#include <chrono>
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

  // Runs one exchange on a thread, sets the abort event after `after`, and gives the result and how long
  // the exchange went on after the abort.
  std::pair<int, Clock::duration> AbortAfter(const std::string& frame, Clock::duration after) {
    int result = 99;
    Clock::time_point ended;
    std::thread exchange([&] {
      SerialPort::ReplyBuffer reply{};
      int received = 0;
      result = port.Transact({reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size()}, reply, received);
      ended = Clock::now();
    });
    std::this_thread::sleep_for(after);
    const auto aborted = Clock::now();
    port.AbortEvent().Set();
    exchange.join();
    port.AbortEvent().ResetEvent();
    return {result, ended - aborted};
  }

  PtyPeer peer;
  SerialPort port;
};

TEST_F(SerialPortAbort, AbortDuringASemiAutomaticTransmissionStopsIt) {
  // 110 baud: one character time is 100 ms, so the 14 characters would take 1.4 s.
  Open(110, SerialPort::kSemiAutomatic);
  const std::string frame = "#HGHGONOKVKHN\r";
  const auto [result, lingered] = AbortAfter(frame, 250ms);
  EXPECT_EQ(result, SerialPort::kTransactFailed);
  EXPECT_LT(lingered, 150ms) << "at most the character in flight finishes";
  EXPECT_FALSE(peer.ReadLine(200ms)) << "the frame must not go out whole";
}

TEST_F(SerialPortAbort, AbortDuringTheReplyWaitEndsItAtOnce) {
  Open(110, SerialPort::kAutomatic);  // reply timeout 7.2 s
  const auto [result, lingered] = AbortAfter("#HGHGONOKVKHN\r", 100ms);
  EXPECT_EQ(result, SerialPort::kTransactFailed);
  EXPECT_LT(lingered, 100ms);
  EXPECT_TRUE(peer.ReadLine(100ms)) << "the frame itself went out before the wait";
}

}  // namespace
