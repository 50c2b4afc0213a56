#include "platform/serial.h"

#include "platform/support/pty.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <thread>
#include <vector>

namespace platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The limit of a wait that ends on what it waits for: only a hang reaches it.
constexpr auto kHang = 60s;

class SerialThreadedTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(line.Open(pty.slavePath())) << line.lastError(); }

  gvz::test::Pty pty;
  SerialLine line;
  Event abort{Event::Reset::Manual};
};

TEST_F(SerialThreadedTest, AbortDuringAReadWakesItAtOnce) {
  std::thread stopper([&] {
    std::this_thread::sleep_for(30ms);
    abort.Set();
  });
  auto start = Clock::now();
  ReadResult r = line.ReadUntil(0x0D, 29, kHang, &abort);
  auto took = Clock::now() - start;
  stopper.join();
  EXPECT_EQ(r.status, LineStatus::Aborted);
  EXPECT_LT(took, kHang / 2) << "the read must not wait for its own timeout";
}

TEST_F(SerialThreadedTest, AbortDuringABlockedWriteEndsIt) {
  // Nobody reads the device side, so the pty's buffer fills and the write has to wait. The abort
  // comes once the first bytes are on the line: set before the write began, it would write nothing.
  std::vector<std::uint8_t> big(4 << 20, 'x');
  std::thread stopper([&] {
    pollfd p{pty.masterFd(), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kHang).count()));
    abort.Set();
  });
  WriteResult w = line.Write(big, &abort);
  stopper.join();
  EXPECT_EQ(w.status, LineStatus::Aborted);
  EXPECT_GT(w.written, 0u);
  EXPECT_LT(w.written, big.size());
}

TEST_F(SerialThreadedTest, AWriteThatFindsNoRoomEndsAtItsTimeLimit) {
  std::vector<std::uint8_t> big(4 << 20, 'x');
  const auto start = std::chrono::steady_clock::now();
  WriteResult w = line.Write(big, &abort, 100ms);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(w.status, LineStatus::Timeout);
  EXPECT_LT(w.written, big.size());
  EXPECT_GE(took, 100ms);
  EXPECT_LT(took, 1s);
}

TEST_F(SerialThreadedTest, ExchangesWithADeviceThread) {
  std::atomic<bool> deviceDone{false};
  std::thread device([&] {
    for (int i = 0; i < 20; ++i) {
      std::string request = pty.ReceiveText(29, kHang, 0x0D);
      pty.Send("!" + request.substr(1));
    }
    deviceDone = true;
  });
  for (int i = 0; i < 20; ++i) {
    std::string frame = ":" + std::to_string(i) + "\r";
    ASSERT_EQ(line.Write(std::vector<std::uint8_t>(frame.begin(), frame.end()), &abort).status, LineStatus::Ok);
    ReadResult r = line.ReadUntil(0x0D, 29, kHang, &abort);
    ASSERT_EQ(r.status, LineStatus::Ok);
    EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()), "!" + std::to_string(i) + "\r");
  }
  device.join();
  EXPECT_TRUE(deviceDone.load());
}

}  // namespace
}  // namespace platform
