/*
 * Exercises serial timing, port opening, request and reply transactions, leases, modem lines and
 * the naming of ports. Most transaction tests run a real SerialPort over a pseudo-terminal:
 * settings and transmit mode are set first, then the port is opened, the peer is told what to
 * answer, and Transact sends a frame and collects one line. What a pseudo-terminal cannot show,
 * the switching of DTR and RTS, is recorded by a scripted line instead. The listing tests work on
 * a temporary directory that stands in for the device tree. Timing checks rely on lower bounds,
 * with generous upper limits where there are any, so a slow machine does not fail them.
 */
#include "link/serial_port.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/support/pty_peer.h"
#include "platform/com_ports.h"
#include "platform/settings.h"

namespace {

using namespace std::chrono_literals;
using linktest::PtyPeer;
using Clock = std::chrono::steady_clock;

// The span only borrows the string's memory. With a temporary, as in Bytes("#GG\r"), it stays
// valid until the end of the full expression, so it may be passed to Transact but not kept in a
// variable.
std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The explicit length keeps the CR and any zero bytes in the comparison. The caller must keep n
// within the buffer; the received count is not always the number of bytes worth reading, as the
// long line test shows.
std::string Text(const SerialPort::ReplyBuffer& reply, std::size_t n) {
  return std::string(reinterpret_cast<const char*>(reply.data()), n);
}

// A character time in milliseconds is its number of bits times 1000 over the rate. Parity codes 1,
// 3 and 4 count one extra bit, so start, eight data, parity and one stop bit give 11000 / 9600 =
// 1.1458; a second stop bit makes it 12000 / 9600 = 1.25.
TEST(SerialPortTiming, WorkedValuesAndParityBits) {
  struct Case {
    std::uint32_t baud, parity, stopBits;
    float characterTime;
    // The read intervals match one and a half character times rounded up: 6.87 becomes 7 at 2400
    // baud, and 0.14 becomes 1 at 115200, so a fast line still gets a nonzero interval.
    std::uint32_t readInterval, multiplier;
    // This equals 28 times the multiplier plus the constant of 200: 28 x 4 + 200 = 312 at 9600
    // baud, and 28 x 250 + 200 = 7200 at 110, the slowest rate in the table.
    std::uint16_t replyTimeout;
  };
  const Case cases[] = {
      {9600, 3, 1, 1.1458f, 2, 4, 312},
      {2400, 3, 1, 4.583f, 7, 12, 536},
      {115200, 3, 1, 0.0955f, 1, 2, 256},
      {9600, 0, 1, 10000.0f / 9600, 2, 4, 312},  // code 0: no parity bit counted
      {9600, 1, 2, 12000.0f / 9600, 2, 4, 312},
      {256000, 4, 1, 11000.0f / 256000, 1, 2, 256},
      {110, 3, 1, 100.0f, 150, 250, 7200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.baud);
    const SerialTiming t = ComputeSerialTiming(c.baud, c.parity, c.stopBits);
    // The tolerance covers the rounding in the table, where 4.583 stands for 4.58333.
    EXPECT_NEAR(t.characterTime, c.characterTime, 0.0005f);
    EXPECT_EQ(t.timeouts.readInterval, c.readInterval);
    EXPECT_EQ(t.timeouts.readTotalMultiplier, c.multiplier);
    EXPECT_EQ(t.timeouts.readTotalConstant, 200u);
    EXPECT_EQ(t.timeouts.writeTotalMultiplier, 10u);
    EXPECT_EQ(t.timeouts.writeTotalConstant, 10u);
    EXPECT_EQ(t.replyTimeout, c.replyTimeout);
  }
}

TEST(SerialPortTiming, AcceptedRates) {
  for (std::uint32_t rate : {110u, 300u, 600u, 1200u, 2400u, 4800u, 9600u, 14400u, 19200u, 28800u, 38400u, 56000u,
                             57600u, 115200u, 128000u, 256000u}) {
    EXPECT_TRUE(IsAcceptedBaudRate(rate)) << rate;
  }
  // Rates must match the list exactly: 9601 is refused although it lies next to an accepted one,
  // and so is 230400, which is a common rate but lies within no listed entry.
  for (std::uint32_t rate : {0u, 1u, 230400u, 9601u}) EXPECT_FALSE(IsAcceptedBaudRate(rate)) << rate;
}

class SerialPortOverPty : public ::testing::Test {
protected:
  // Leaves the port closed, so a test can change more, open it itself or let a lease do so. Every
  // setting not named here keeps its default.
  void Configure(std::uint32_t baud = 9600, std::uint32_t mode = SerialPort::kAutomatic) {
    SerialPortSettings s;
    s.portName = peer.portName();
    s.baudRate = baud;
    port.SetSettings(s);
    port.SetTransmitMode(mode);
  }

  // Members are destroyed in reverse order, so the port goes first, while the peer's end of the
  // line still exists. Keep this order.
  PtyPeer peer;
  SerialPort port;
};

TEST_F(SerialPortOverPty, OpeningChecksEverySetting) {
  struct Case {
    const char* what;
    void (*change)(SerialPortSettings&);
    int expected;
  };
  // Each entry changes the defaults just enough to hit one rule. The address cases show why the
  // range is checked before any bits are cut off: 272 and the unsigned form of -240 both have 16
  // as their low eight bits, and would pass for that address.
  const Case cases[] = {
      {"defaults", [](SerialPortSettings&) {}, SerialPort::kOpenOk},
      {"256000 baud", [](SerialPortSettings& s) { s.baudRate = 256000; }, SerialPort::kOpenOk},
      {"two stop bits, odd", [](SerialPortSettings& s) { s.stopBits = 2; s.parityCode = 4; }, SerialPort::kOpenOk},
      {"unlisted rate", [](SerialPortSettings& s) { s.baudRate = 0; }, SerialPort::kOpenUnsupported},
      {"parity code 6", [](SerialPortSettings& s) { s.parityCode = 6; }, SerialPort::kOpenUnsupported},
      {"even parity", [](SerialPortSettings& s) { s.parityCode = 1; }, SerialPort::kOpenOk},
      {"the kernel's RS-485 mode, which a pty lacks", [](SerialPortSettings& s) { s.rtsControl = kRtsKernel; },
       SerialPort::kOpenLineSettings},
      {"RTS switched by the program", [](SerialPortSettings& s) { s.rtsControl = kRtsProgram; }, SerialPort::kOpenOk},
      {"stop bits 3", [](SerialPortSettings& s) { s.stopBits = 3; }, SerialPort::kOpenUnsupported},
      {"data bits 4", [](SerialPortSettings& s) { s.dataBits = 4; }, SerialPort::kOpenBadDataBits},
      {"data bits 9", [](SerialPortSettings& s) { s.dataBits = 9; }, SerialPort::kOpenBadDataBits},
      {"no such port", [](SerialPortSettings& s) { s.portName = "COM250"; }, SerialPort::kOpenFailed},
      {"not a port name", [](SerialPortSettings& s) { s.portName = "LPT1"; }, SerialPort::kOpenFailed},
      // The frame's address field holds 8 bits, or 11: a larger own address would reach another device.
      {"address 255 in 8 bits", [](SerialPortSettings& s) { s.baseAddress = 255; }, SerialPort::kOpenOk},
      {"address 272 in 8 bits", [](SerialPortSettings& s) { s.baseAddress = 272; }, SerialPort::kOpenBadAddress},
      {"address 2047 in 11 bits", [](SerialPortSettings& s) { s.baseAddress = 2047; s.addressLength = 11; },
       SerialPort::kOpenOk},
      {"address 5000 in 11 bits", [](SerialPortSettings& s) { s.baseAddress = 5000; s.addressLength = 11; },
       SerialPort::kOpenBadAddress},
      {"a negative address", [](SerialPortSettings& s) { s.baseAddress = static_cast<std::uint32_t>(-240); },
       SerialPort::kOpenBadAddress},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starting from fresh settings keeps one case's change out of the next, since all cases share
    // the same port object.
    SerialPortSettings s;
    s.portName = peer.portName();
    c.change(s);
    port.SetSettings(s);
    EXPECT_EQ(port.Open(), c.expected);
    EXPECT_EQ(port.IsOpen(), c.expected == SerialPort::kOpenOk);
    if (c.expected == SerialPort::kOpenOk) {
      EXPECT_GT(port.Timing().replyTimeout, 0);
      EXPECT_EQ(port.Close(), 0);
    } else {
      // An earlier case has already opened this port with a valid timing, so zero here shows that
      // no old reply timeout survives a refused opening.
      EXPECT_EQ(port.Timing().replyTimeout, 0);
    }
  }
}

TEST_F(SerialPortOverPty, ClosingAClosedPortChangesNothing) {
  // Close returns -2 when there is nothing to close, both before the first opening and after a
  // completed close, and 0 only when it closed the port.
  EXPECT_EQ(port.Close(), -2);
  Configure();
  ASSERT_EQ(port.Open(), 0);
  EXPECT_EQ(port.Close(), 0);
  EXPECT_EQ(port.Close(), -2);
  EXPECT_FALSE(port.IsOpen());
}

TEST_F(SerialPortOverPty, AClosedPortLeavesTheReceivedCount) {
  SerialPort::ReplyBuffer reply{};
  // An arbitrary start value: had Transact written even a zero count before failing, the check
  // below would notice.
  int received = 77;
  EXPECT_EQ(port.Transact(Bytes("#GG\r"), reply, received), SerialPort::kTransactFailed);
  EXPECT_EQ(received, 77);
}

TEST_F(SerialPortOverPty, FrameGoesOutWholeInBothModesAndTheReplyEndsAtTheFirstCr) {
  for (std::uint32_t mode : {SerialPort::kAutomatic, SerialPort::kSemiAutomatic}) {
    SCOPED_TRACE(mode);
    Configure(9600, mode);
    ASSERT_EQ(port.Open(), 0);
    const std::string frame = "#HGHGONOKVKHN\r";
    // The answer holds two lines in one piece. Only the five bytes up to and including the first
    // CR may be returned; the rest must not show in the count.
    peer.Serve({PtyPeer::Action::Send("#ABC\rXYZ\r")});
    SerialPort::ReplyBuffer reply{};
    int received = -5;
    const auto start = Clock::now();
    EXPECT_EQ(port.Transact(Bytes(frame), reply, received), SerialPort::kTransactOk);
    const auto took = Clock::now() - start;
    peer.Stop();
    EXPECT_EQ(received, 5);
    EXPECT_EQ(Text(reply, 5), "#ABC\r");
    // One request is expected in each mode, so a frame sent byte by byte must still reach the peer
    // as one line, and Serve has to begin a new list of requests on the second pass.
    ASSERT_EQ(peer.Requests().size(), 1u) << ::testing::PrintToString(peer.Requests());
    EXPECT_EQ(peer.Requests()[0], frame);
    if (mode == SerialPort::kSemiAutomatic) {
      // A pty drains at once, but no character leaves before its character time: RTS drops only then.
      EXPECT_GE(took, std::chrono::microseconds(static_cast<long>(frame.size() * 1145)));
      EXPECT_FALSE(port.KernelSwitchesRts()) << "a pty has no RS-485 mode";
    }
    port.Close();
  }
}

TEST_F(SerialPortOverPty, ALongLineKeepsTwentyNineBytesAndCountsOneMore) {
  Configure(115200);
  ASSERT_EQ(port.Open(), 0);
  // The line is 42 bytes long, well past what the reply keeps. Transact still reports success, so
  // a caller recognises an overlong line only by the count of 30, and must not take all 30 as
  // text.
  const std::string longLine = "#" + std::string(40, 'H') + "\r";
  peer.Serve({PtyPeer::Action::Send(longLine)});
  SerialPort::ReplyBuffer reply{};
  int received = 0;
  EXPECT_EQ(port.Transact(Bytes("#GG\r"), reply, received), SerialPort::kTransactOk);
  EXPECT_EQ(received, 30);
  EXPECT_EQ(Text(reply, 29), longLine.substr(0, 29));
}

TEST_F(SerialPortOverPty, SilenceTimesOutAfterTheReplyTimeout) {
  Configure(9600);
  ASSERT_EQ(port.Open(), 0);
  peer.Serve({PtyPeer::Action::Send("#HHHH")});  // a line without its CR is no reply either
  SerialPort::ReplyBuffer reply{};
  int received = 0;
  const auto start = Clock::now();
  EXPECT_EQ(port.Transact(Bytes("#GG\r"), reply, received), SerialPort::kTransactTimeout);
  const auto took = Clock::now() - start;
  EXPECT_EQ(received, 0);
  // At 9600 baud the reply timeout is 4 x 28 + 200 = 312 ms. The partial line neither ends the
  // wait early nor counts as received.
  EXPECT_GE(took, 312ms);
  EXPECT_LT(took, 2000ms);
}

TEST_F(SerialPortOverPty, LongerTimeoutsLengthenTheReplyWaitUntilThePortIsOpenedAgain) {
  Configure(9600);
  SerialPortTimeouts longer;
  EXPECT_FALSE(port.SetTimeouts(longer)) << "a closed port has none";
  ASSERT_EQ(port.Open(), 0);
  // Saved before the change so that the port's own values can be put back later without opening it
  // again.
  const SerialPortTimeouts own = port.Timeouts();
  EXPECT_EQ(own.readTotalConstant, 200u);
  longer = own;
  longer.readTotalConstant = 300;
  ASSERT_TRUE(port.SetTimeouts(longer));
  EXPECT_EQ(port.Timeouts().readTotalConstant, 300u);
  // Changing the timeouts must also recompute the reply timeout, which is what Transact waits by.
  EXPECT_EQ(port.Timing().replyTimeout, 412);  // 4 x 28 + 300

  peer.Serve({});
  SerialPort::ReplyBuffer reply{};
  int received = 0;
  const auto start = Clock::now();
  EXPECT_EQ(port.Transact(Bytes("#GG\r"), reply, received), SerialPort::kTransactTimeout);
  EXPECT_GE(Clock::now() - start, 412ms);

  ASSERT_TRUE(port.SetTimeouts(own));
  EXPECT_EQ(port.Timing().replyTimeout, 312);
  // Lengthened once more so that the following Open, called on a port that is still open, has
  // something to reset.
  ASSERT_TRUE(port.SetTimeouts(longer));
  ASSERT_EQ(port.Open(), 0);
  EXPECT_EQ(port.Timeouts().readTotalConstant, 200u) << "opening sets the port up anew";
  EXPECT_EQ(port.Timing().replyTimeout, 312);
}

TEST_F(SerialPortOverPty, ALineErrorOrBreakGivesThree) {
  Configure(9600);
  ASSERT_EQ(port.Open(), 0);
  // In the termios convention for marking input errors, FF 00 00 is a break or a zero byte
  // received with an error. The peer's reply behind it is well formed, so the result can only come
  // from the mark.
  port.SetLineFaultInjector([](std::vector<std::uint8_t>& raw) { raw.insert(raw.begin(), {0xFF, 0x00, 0x00}); });
  peer.Serve({PtyPeer::Action::Send("#GGGG\r")});
  SerialPort::ReplyBuffer reply{};
  int received = 0;
  EXPECT_EQ(port.Transact(Bytes("#GG\r"), reply, received), SerialPort::kTransactLineError);
}

TEST_F(SerialPortOverPty, PendingInputIsDiscardedBeforeTheFrame) {
  Configure(115200);
  ASSERT_EQ(port.Open(), 0);
  peer.Write("#STALE\r");
  // The seven stale bytes must already be waiting on the port's side. Without this wait they could
  // arrive after Transact has discarded its input, and be taken for the reply.
  ASSERT_TRUE(peer.WaitDelivered(7, 60s));
  peer.Serve({PtyPeer::Action::Send("#NEW\r")});
  SerialPort::ReplyBuffer reply{};
  int received = 0;
  ASSERT_EQ(port.Transact(Bytes("#GG\r"), reply, received), SerialPort::kTransactOk);
  EXPECT_EQ(Text(reply, static_cast<std::size_t>(received)), "#NEW\r");
}

TEST_F(SerialPortOverPty, AbortSetBeforehandFailsAtOnce) {
  Configure(9600, SerialPort::kSemiAutomatic);
  ASSERT_EQ(port.Open(), 0);
  port.AbortEvent().Set();
  SerialPort::ReplyBuffer reply{};
  int received = 3;
  const auto start = Clock::now();
  EXPECT_EQ(port.Transact(Bytes("#HGHGONOKVKHN\r"), reply, received), SerialPort::kTransactFailed);
  // The limit lies well under the 312 ms reply timeout, so a transaction that merely ran into its
  // timeout would fail here.
  EXPECT_LT(Clock::now() - start, 100ms);
  EXPECT_FALSE(peer.ReadLine(50ms)) << "nothing may go out while aborted";
  port.AbortEvent().ResetEvent();
}

TEST_F(SerialPortOverPty, LeasesOpenAClosedPortOnlyForTheirDuration) {
  Configure();
  {
    SerialPort::Lease outer(port);
    EXPECT_TRUE(outer.opened());
    {
      SerialPort::Lease inner(port);
      // A lease that finds the port open takes no ownership, so its end leaves the port alone;
      // only the lease that opened it closes it.
      EXPECT_FALSE(inner.opened());
    }
    EXPECT_TRUE(port.IsOpen()) << "the outer request still uses the port";
  }
  EXPECT_FALSE(port.IsOpen());

  ASSERT_EQ(port.Open(), 0);
  { SerialPort::Lease lease(port); EXPECT_FALSE(lease.opened()); }
  EXPECT_TRUE(port.IsOpen()) << "an explicitly opened port stays open";

  port.Close();
  {
    SerialPort::Lease lease(port);
    ASSERT_TRUE(port.IsOpen());
    // The explicit Open takes the port over from the lease, whose destructor must then no longer
    // close it.
    EXPECT_EQ(port.Open(), 0);  // reopened explicitly while leased: now it is the opener's
  }
  EXPECT_TRUE(port.IsOpen());
}

// The modem lines as a tty would carry them, on a scripted line that also answers each frame once.
class ModemLineScript : public platform::LineScript {
public:
  void Written(std::span<const std::uint8_t> bytes) override {
    events.push_back("write " + std::string(bytes.begin(), bytes.end()));
    // A flag rather than a count: a frame written one byte at a time makes four calls here, yet a
    // single reply is due once reading begins.
    replyDue = true;
  }
  std::optional<std::vector<std::uint8_t>> NextChunk() override {
    if (!replyDue) return std::nullopt;
    replyDue = false;
    return std::vector<std::uint8_t>{'#', 'A', '\r'};
  }
  void ModemLineSet(platform::ModemLine line, bool on) override {
    events.push_back(std::string(line == platform::ModemLine::Rts ? "RTS" : "DTR") + (on ? " on" : " off"));
  }

  std::vector<std::string> events;
  bool replyDue = false;
};

// Opening a tty raises DTR and RTS; both must be low before anything goes out (a converter that DTR
// switches would never listen, and one on RTS only listens between frames), and only the program's
// own switching for a semi-automatic converter raises RTS, for the frame alone.
TEST(SerialPortModemLines, DtrStaysLowAndRtsIsRaisedOnlyForASemiAutomaticFrame) {
  struct Case {
    const char* what;
    std::uint32_t mode;
    // Compared in full and in order, so any DTR change, extra RTS pulse or different split into
    // writes fails the case. The automatic frame goes out in one write, the semi-automatic one
    // byte by byte between the two RTS changes.
    std::vector<std::string> transaction;  // what the line sees from the frame to the reply
  };
  const Case cases[] = {
      {"automatic converter", SerialPort::kAutomatic, {"write #GG\r"}},
      {"semi-automatic converter switched by the program", SerialPort::kSemiAutomatic,
       {"RTS on", "write #", "write G", "write G", "write \r", "RTS off"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The test keeps its own share of the script, so it can read the events while the port uses
    // the same object.
    auto script = std::make_shared<ModemLineScript>();
    SerialPort port;
    port.SetLineScript(script);
    SerialPortSettings s;
    s.baudRate = 115200;
    s.rtsControl = kRtsProgram;
    port.SetSettings(s);
    port.SetTransmitMode(c.mode);
    ASSERT_EQ(port.Open(), SerialPort::kOpenOk);
    const std::vector<std::string> opened = script->events;
    for (const char* dropped : {"DTR off", "RTS off"}) {
      EXPECT_TRUE(std::find(opened.begin(), opened.end(), dropped) != opened.end())
          << "opening must leave " << dropped << ": " << ::testing::PrintToString(opened);
    }

    // Drops the events of the opening, so that the later comparison sees the transaction alone.
    script->events.clear();
    SerialPort::ReplyBuffer reply{};
    int received = 0;
    ASSERT_EQ(port.Transact(Bytes("#GG\r"), reply, received), SerialPort::kTransactOk);
    EXPECT_EQ(received, 3);
    EXPECT_EQ(script->events, c.transaction);
  }
}

TEST(SerialPortWait, WaitsAtLeastTheTime) {
  for (float ms : {0.0955f, 1.1458f, 4.583f}) {
    const auto start = Clock::now();
    EXPECT_TRUE(SerialPort::WaitCharacterTime(ms));
    EXPECT_GE(Clock::now() - start, std::chrono::nanoseconds(static_cast<long>(ms * 1e6f)));
  }
}

}  // namespace

namespace {

class PortListing : public ::testing::Test {
protected:
  PortListing() {
    // mkdtemp replaces the X characters in place, so it needs a writable array and not a string
    // literal.
    char dir[] = "/tmp/gvz-ports-XXXXXX";
    root_ = mkdtemp(dir);
    std::filesystem::create_directories(root_ + "/dev");
    std::filesystem::create_directories(root_ + "/sys");
  }
  ~PortListing() override { std::filesystem::remove_all(root_); }
  // A one-byte ordinary file is enough to be listed as a device under these roots.
  void Device(const std::string& name) { std::ofstream(root_ + "/dev/" + name).put('x'); }
  platform::SerialScanRoots Roots() const { return {root_ + "/dev", root_ + "/sys"}; }

  std::string root_;
};

TEST_F(PortListing, NamesAreJoinedWithColonsWithoutATrailingOne) {
  // The settings file lies under the temporary root and is removed with it, so names given to
  // adapters here do not carry over to another test.
  platform::Settings settings(root_ + "/gvz880.conf");
  std::string empty;
  ListSerialPorts(empty, settings, Roots());
  EXPECT_EQ(empty, "") << "no ports: the text stays empty";

  Device("ttyUSB0");
  Device("ttyACM0");
  std::string text;
  ListSerialPorts(text, settings, Roots());
  EXPECT_EQ(text, "COM1:COM2");
  std::string again;
  ListSerialPorts(again, settings, Roots());
  EXPECT_EQ(again, text) << "adapters keep the names they were given";
  // COM1 belongs to ttyUSB0 although ttyACM0 comes first alphabetically, so numbers do not simply
  // follow the sorted device names.
  EXPECT_EQ(platform::ResolveComPort(settings, 1), root_ + "/dev/ttyUSB0");
}

}  // namespace
