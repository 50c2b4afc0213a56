#include "link/net_protocol.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "link/support/pty_peer.h"
#include "link/support/reply_lines.h"
#include "model/app_state.h"
#include "platform/sync.h"

namespace {

using namespace std::chrono_literals;
using linktest::DeviceReply;
using linktest::PtyPeer;

// The hash of a whole, well-formed request line without data ("#" + 12 nibbles + CR), else -1.
int RequestHash(const std::string& line) {
  if (line.size() != 14 || line[0] != '#' || line[13] != '\r') return -1;
  int hash = 0;
  for (int i = 5; i < 9; ++i) {
    const int v = line[static_cast<std::size_t>(i)] - 'G';
    if (v < 0 || v > 15) return -1;
    hash = hash * 16 + v;
  }
  return hash;
}

// Answers every whole request with its own hash.
std::optional<std::string> Echo(const std::string& request) {
  const int hash = RequestHash(request);
  if (hash < 0) return std::nullopt;
  return DeviceReply(16, static_cast<std::uint16_t>(hash), {static_cast<std::uint8_t>(hash & 0xFF)});
}

class TransactThreads : public ::testing::Test {
protected:
  void SetUp() override {
    SerialPortSettings s;
    s.portName = peer.portName();
    s.baudRate = 115200;
    protocol.Port().SetSettings(s);
    protocol.Port().SetTransmitMode(SerialPort::kAutomatic);
    protocol.SetExitBits(&exitBits);
  }

  int Request(std::uint16_t hash, std::string& text) {
    NetProtocol::ReplyData data{};
    std::uint8_t length = 0;
    const int result = protocol.Transact(0, true, hash, {}, data, length, text);
    if (result == 1 && (length != 1 || data[0] != (hash & 0xFF))) return -1;  // another thread's reply
    return result;
  }

  PtyPeer peer;
  NetProtocol protocol;
  std::atomic<std::uint32_t> exitBits{0};
};

TEST_F(TransactThreads, FramesOfSeveralThreadsNeverInterleave) {
  ASSERT_EQ(protocol.Port().Open(), 0);
  peer.ServeWith(Echo);
  constexpr int kThreads = 4;
  constexpr int kEach = 15;
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        std::string text;
        if (Request(static_cast<std::uint16_t>(0x1000 * (t + 1) + i), text) == 1) ++good;
      }
    });
  }
  for (auto& th : threads) th.join();
  peer.Stop();
  EXPECT_EQ(good, kThreads * kEach);
  const auto requests = peer.Requests();
  EXPECT_EQ(requests.size(), static_cast<std::size_t>(kThreads * kEach));
  for (const auto& r : requests) EXPECT_GE(RequestHash(r), 0) << r;
}

TEST_F(TransactThreads, AbortEndsAPendingRequestAndFreesTheFrameLock) {
  ASSERT_EQ(protocol.Port().Open(), 0);
  // Silence: four reply timeouts would take about a second. The abort comes while the first one
  // runs, once the request is out.
  platform::Event requested(platform::Event::Reset::Manual);
  peer.ServeWith([&](const std::string&) -> std::optional<std::string> {
    requested.Set();
    return std::nullopt;
  });
  std::string text;
  int result = -1;
  std::chrono::steady_clock::time_point ended;
  std::thread requester([&] {
    result = Request(0x8784, text);
    ended = std::chrono::steady_clock::now();
  });
  const bool out = requested.Wait(std::chrono::seconds(60));
  const auto aborted = std::chrono::steady_clock::now();
  protocol.Port().AbortEvent().Set();
  requester.join();
  ASSERT_TRUE(out);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(text, "Потеря начала посылки.");
  EXPECT_LT(ended - aborted, 500ms) << "the reply timeouts still to come are not waited out";
  // The stop of the worker threads cut the request short: neither the device nor the line failed.
  EXPECT_EQ(exitBits.load(), 0u);
  EXPECT_TRUE(protocol.m_FrameLock.try_lock());
  protocol.m_FrameLock.unlock();

  protocol.Port().AbortEvent().ResetEvent();
  peer.ServeWith(Echo);
  EXPECT_EQ(Request(0x8784, text), 1);
}

// A request made while the stop signal is still set (a poll that was due as the threads were told to
// end) sends nothing and leaves the word as the exchanges before it recorded it.
TEST_F(TransactThreads, ARequestDuringTheStopSendsNothingAndRecordsNothing) {
  ASSERT_EQ(protocol.Port().Open(), 0);
  peer.ServeWith(Echo);
  for (const std::uint32_t before : {0u, model::kExitNoAnswer, model::kExitLineError}) {
    SCOPED_TRACE(before);
    exitBits = before;
    protocol.Port().AbortEvent().Set();
    std::string text;
    EXPECT_EQ(Request(0x8784, text), 0);
    EXPECT_EQ(text, "Потеря начала посылки.");
    EXPECT_EQ(exitBits.load(), before);
    protocol.Port().AbortEvent().ResetEvent();
  }
  peer.Stop();
  EXPECT_TRUE(peer.Requests().empty());
}

TEST_F(TransactThreads, ALeasedPortIsNotClosedUnderAnotherRequest) {
  // A request that finds the port closed opens it for its own duration; another thread doing the same
  // must not close it while the first one still sends.
  peer.ServeWith(Echo);
  std::atomic<bool> stop{false};
  std::thread other([&] {
    while (!stop) {
      SerialPort::Lease lease(protocol.Port());
      std::this_thread::sleep_for(1ms);
    }
  });
  int good = 0;
  for (int i = 0; i < 30; ++i) {
    SerialPort::Lease lease(protocol.Port());
    std::string text;
    if (Request(static_cast<std::uint16_t>(0x2000 + i), text) == 1) ++good;
  }
  stop = true;
  other.join();
  peer.Stop();
  EXPECT_EQ(good, 30);
  EXPECT_FALSE(protocol.Port().IsOpen());
}

TEST_F(TransactThreads, ReopeningWhileOthersSendIsSafe) {
  ASSERT_EQ(protocol.Port().Open(), 0);
  peer.ServeWith(Echo);
  std::atomic<bool> stop{false};
  std::thread reopener([&] {
    for (int i = 0; i < 50 && !stop; ++i) {
      protocol.Port().Close();
      protocol.Port().Open();
      std::this_thread::sleep_for(2ms);
    }
  });
  std::vector<int> results;
  for (int i = 0; i < 20; ++i) {
    std::string text;
    results.push_back(Request(static_cast<std::uint16_t>(0x3000 + i), text));
  }
  stop = true;
  reopener.join();
  peer.Stop();
  for (int r : results) EXPECT_TRUE(r == 0 || r == 1) << r;  // never another request's reply
  for (const auto& r : peer.Requests()) EXPECT_GE(RequestHash(r), 0) << r;
}

}  // namespace
