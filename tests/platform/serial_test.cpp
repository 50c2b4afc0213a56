/*
 * Checks the serial line against a pseudo-terminal: the test plays the device on the pty side
 * while SerialLine has the slave side open. Bytes go through the real tty driver, then through the
 * optional fault injector, which edits the raw chunk, and then through the decoder that turns
 * error marks into lineError. A scripted line replaces the tty where exact chunk borders matter.
 * The rest covers the mapping of settings to termios bits, the search for ports in made-up device
 * trees, the naming of ports and the precise sleeps.
 */
#include "platform/serial.h"
#include "platform/com_ports.h"
#include "platform/serial_frame.h"
#include "platform/serial_ports.h"
#include "platform/serial_timing.h"

#include "platform/support/pty.h"
#include "platform/support/termios2_probe.h"

#include <gtest/gtest.h>

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// Ends a reply line. ReadUntil leaves it in the bytes it returns, so the expected texts below end
// in \r.
constexpr std::uint8_t kCR = 0x0D;
// The limit of a wait that ends on what it waits for: only a hang reaches it.
constexpr auto kHang = 60s;

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

class SerialLineTest : public ::testing::Test {
protected:
  // A fatal failure here keeps the test body from running on a line that is not open.
  void SetUp() override { ASSERT_TRUE(line.Open(pty.slavePath())) << line.lastError(); }

  // Ends at the CR, at 29 bytes or at the timeout, whichever comes first.
  ReadResult ReadLine(std::chrono::milliseconds timeout = kHang) { return line.ReadUntil(kCR, 29, timeout); }

  // Declared before the line and so destroyed after it: the slave side is closed while the pty
  // still exists.
  gvz::test::Pty pty;
  SerialLine line;
};

TEST_F(SerialLineTest, FrameGoesOutAndReplyLinesComeInOneByOne) {
  const Bytes frame{':', '1', '0', 'A', kCR};
  WriteResult w = line.Write(frame);
  EXPECT_EQ(w.status, LineStatus::Ok);
  EXPECT_EQ(w.written, frame.size());
  EXPECT_TRUE(line.Drain());
  EXPECT_EQ(pty.Receive(frame.size(), kHang), frame);

  pty.Send("!10OK\r!10NEXT\rtail");
  ReadResult first = ReadLine();
  EXPECT_EQ(first.status, LineStatus::Ok);
  EXPECT_EQ(Text(first.bytes), "!10OK\r");
  EXPECT_FALSE(first.lineError);
  EXPECT_EQ(Text(ReadLine().bytes), "!10NEXT\r") << "bytes after the terminator stay for the next read";
  // A timeout does not throw away what has arrived: the unfinished "tail" comes back with the
  // status.
  ReadResult rest = ReadLine(30ms);
  EXPECT_EQ(rest.status, LineStatus::Timeout);
  EXPECT_EQ(Text(rest.bytes), "tail");
}

TEST_F(SerialLineTest, ReadStopsAtTheCountWithoutTerminator) {
  pty.Send("0123456789");
  // Without a terminator the count alone ends the read. Four of the ten bytes are returned and the
  // other six wait for the next call.
  ReadResult r = line.ReadUntil(std::nullopt, 4, kHang);
  EXPECT_EQ(r.status, LineStatus::Ok);
  EXPECT_EQ(Text(r.bytes), "0123");
  r = line.ReadUntil(kCR, 29, 30ms);
  EXPECT_EQ(r.status, LineStatus::Timeout);
  EXPECT_EQ(Text(r.bytes), "456789");
}

TEST_F(SerialLineTest, SilentLineTimesOutNoEarlierThanAsked) {
  auto start = Clock::now();
  ReadResult r = ReadLine(60ms);
  EXPECT_EQ(r.status, LineStatus::Timeout);
  EXPECT_TRUE(r.bytes.empty());
  EXPECT_GE(Clock::now() - start, 60ms);

  EXPECT_EQ(line.ReadUntil(kCR, 29, 0ms).status, LineStatus::Timeout) << "a zero timeout only looks";
}

TEST_F(SerialLineTest, AbortSetBeforehandWinsOverWaitingBytes) {
  // A manual-reset event stays set after a wait has seen it, so the read and the write below both
  // meet it.
  Event abort(Event::Reset::Manual, true);
  pty.Send("!10OK\r");
  // Waits for all six bytes to reach the line's side, so that the read really has a choice between
  // data and abort.
  ASSERT_TRUE(pty.WaitDelivered(6, kHang));
  ReadResult r = line.ReadUntil(kCR, 29, 1000ms, &abort);
  EXPECT_EQ(r.status, LineStatus::Aborted);
  WriteResult w = line.Write(Bytes{'x'}, &abort);
  EXPECT_EQ(w.status, LineStatus::Aborted);
  EXPECT_EQ(w.written, 0u);
  abort.ResetEvent();
  EXPECT_EQ(Text(line.ReadUntil(kCR, 29, kHang, &abort).bytes), "!10OK\r") << "the bytes were kept";
}

TEST_F(SerialLineTest, RealFFBytesSurviveTheErrorMarking) {
  // The driver doubles a real 0xFF because of the marking; the reader must undo that.
  pty.Send(Bytes{0xFF, 0x41, 0xFF, 0xFF, 0x00, kCR});
  // With PARMRK the driver delivers nine bytes for the six sent, FF FF 41 FF FF FF FF 00 0D. The
  // decoder has to take the FF bytes in pairs; pairing them wrongly would make the last FF and the
  // 00 look like the start of an error mark.
  ReadResult r = ReadLine();
  EXPECT_EQ(r.status, LineStatus::Ok);
  EXPECT_EQ(r.bytes, (Bytes{0xFF, 0x41, 0xFF, 0xFF, 0x00, kCR}));
  EXPECT_FALSE(r.lineError);
}

// A pseudo-terminal has no wire that could garble a byte, so the marks are put into the raw input
// by hand. The driver writes an error as FF 00 followed by the byte received, with 00 as that byte
// for a break.
TEST_F(SerialLineTest, InjectedLineErrorsAreReportedBesideTheCleanBytes) {
  struct Case {
    const char* name;
    Bytes mark;
  };
  for (const Case& c : {Case{"break", {0xFF, 0x00, 0x00}}, Case{"parity error on 'Q'", {0xFF, 0x00, 'Q'}},
                        Case{"framing error on 0xFF", {0xFF, 0x00, 0xFF}}}) {
    SCOPED_TRACE(c.name);
    bool injected = false;
    // Marks one chunk and lets later ones through. The insertion after two bytes needs a chunk of
    // at least that size, which the WaitDelivered before the read provides.
    line.SetFaultInjector([&](Bytes& raw) {
      if (injected) return;
      raw.insert(raw.begin() + 2, c.mark.begin(), c.mark.end());
      injected = true;
    });
    pty.Send("AB");
    ASSERT_TRUE(pty.WaitDelivered(2, kHang));  // the mark goes after the first two bytes read
    pty.Send("CD\r");
    ReadResult r = ReadLine();
    EXPECT_EQ(r.status, LineStatus::Ok);
    EXPECT_TRUE(r.lineError);
    EXPECT_EQ(Text(r.bytes), "AB") << "the read ends at the error and drops the byte in error";
    // The error ended the first read but not the line: what follows the mark is kept and comes out
    // clean.
    ReadResult next = ReadLine();
    EXPECT_FALSE(next.lineError);
    EXPECT_EQ(Text(next.bytes), "CD\r");
  }
}

// The driver may hand over a mark in pieces. An FF or FF 00 at the end of a chunk says nothing
// yet, so the decoder has to hold it back until the following bytes decide between data and error.
TEST_F(SerialLineTest, MarkSplitAcrossTwoReadsIsDecodedWhole) {
  struct Case {
    const char* name;
    Bytes tailOfFirst;
    Bytes headOfSecond;
    bool lineError;
    Bytes secondRead;
  };
  const std::vector<Case> cases{
      {"doubled 0xFF", {0xFF}, {0xFF}, false, {0xFF, 'Z', kCR}},
      {"break after 0xFF", {0xFF}, {0x00, 0x00}, true, {}},
      {"error after 0xFF 0x00", {0xFF, 0x00}, {'q'}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int chunk = 0;
    // The first chunk gets the start of the mark at its end, the second gets the remainder at its
    // front. A doubled FF thus becomes "AB" FF, then FF "Z" CR, which decodes to one FF, 'Z' and
    // CR.
    line.SetFaultInjector([&](Bytes& raw) {
      if (chunk == 0) raw.insert(raw.end(), c.tailOfFirst.begin(), c.tailOfFirst.end());
      if (chunk == 1) raw.insert(raw.begin(), c.headOfSecond.begin(), c.headOfSecond.end());
      ++chunk;
    });
    pty.Send("AB");
    ASSERT_TRUE(pty.WaitDelivered(2, kHang));  // a first chunk of its own
    // Runs into its timeout with "AB" and without the held-back piece, which is neither returned
    // nor reported as an error yet.
    ReadResult first = ReadLine(30ms);
    EXPECT_EQ(first.status, LineStatus::Timeout);
    EXPECT_EQ(Text(first.bytes), "AB");
    pty.Send("Z\r");
    ReadResult second = ReadLine();
    EXPECT_EQ(second.lineError, c.lineError);
    EXPECT_EQ(second.bytes, c.secondRead);
    line.SetFaultInjector(nullptr);
    // In the error cases the second read stopped at the mark and left "Z\r" behind; it must not
    // leak into the next case. The injector is removed first because it refers to variables of
    // this round.
    ASSERT_TRUE(line.Flush(FlushWhich::Both));
  }
}

// The seam the exchange's fuzz target stands on: the script's chunks are decoded as a tty's bytes,
// and a read that finds the script empty ends at once, however long it may wait.
TEST(ScriptedSerialLineTest, ChunksAreDecodedAsTtyBytesAndAnEmptyScriptTimesOutAtOnce) {
  // Records what the line writes and hands out the chunks one by one. An empty optional tells the
  // reader that nothing more will come.
  struct Script : LineScript {
    void Written(std::span<const std::uint8_t> bytes) override { written.insert(written.end(), bytes.begin(), bytes.end()); }
    std::optional<Bytes> NextChunk() override {
      if (chunks.empty()) return std::nullopt;
      Bytes next = chunks.front();
      chunks.erase(chunks.begin());
      return next;
    }
    Bytes written;
    // The borders cut a line after "#G" and an error mark after its FF. The last chunk starts with
    // the remainder of the mark, 00 'x', and goes on with a doubled FF that stands for one data
    // byte.
    std::vector<Bytes> chunks{{'#', 'G'}, {'H', kCR, 'A', 0xFF}, {0x00, 'x', 'B', 0xFF, 0xFF, kCR}};
  };
  auto script = std::make_shared<Script>();
  SerialLine line;
  ASSERT_TRUE(line.OpenScripted(script));
  EXPECT_FALSE(line.OpenScripted(script)) << "a line is opened once";
  // There is no tty to take the settings, yet they are checked as on a real line: 8 data bits pass
  // and 9 are refused.
  EXPECT_EQ(line.Configure(LineSettings{115200, 8, Parity::Even, StopBits::One}), ConfigureResult::Ok);
  EXPECT_EQ(line.Configure(LineSettings{115200, 9, Parity::None, StopBits::One}), ConfigureResult::BadDataBits);
  EXPECT_TRUE(line.SetRts(true));

  EXPECT_EQ(line.Write(Bytes{'#', 'Q', kCR}).status, LineStatus::Ok);
  EXPECT_EQ(script->written, (Bytes{'#', 'Q', kCR}));

  ReadResult first = line.ReadUntil(kCR, 29, -1ms);
  EXPECT_EQ(first.status, LineStatus::Ok);
  EXPECT_EQ(Text(first.bytes), "#GH\r") << "a line split over two chunks";
  // The chunk also held an FF after the 'A', but as the possible start of a mark it does not count
  // as pending.
  EXPECT_EQ(line.InputPending(), 1u) << "the 'A' after the line is held back";
  ReadResult marked = line.ReadUntil(kCR, 29, -1ms);
  EXPECT_TRUE(marked.lineError) << "0xFF 0x00 x across two chunks marks the byte in error";
  EXPECT_EQ(Text(marked.bytes), "A");
  EXPECT_EQ(line.ReadUntil(kCR, 29, -1ms).bytes, (Bytes{'B', 0xFF, kCR}));

  ReadResult empty = line.ReadUntil(kCR, 29, -1ms);
  EXPECT_EQ(empty.status, LineStatus::Timeout);
  EXPECT_TRUE(empty.bytes.empty());

  Event abort;
  abort.Set();
  // Refills the script through the shared pointer, so a whole line is ready and the abort still
  // has to win.
  script->chunks = {{'C', kCR}};
  EXPECT_EQ(line.ReadUntil(kCR, 29, -1ms, &abort).status, LineStatus::Aborted);
  line.Close();
  EXPECT_FALSE(line.isOpen());
}

// After the first line, "older\r" may still be in the driver's queue or already in the line's own
// buffer. Flushing the input has to empty both, or an old reply would be taken for the answer to a
// new request.
TEST_F(SerialLineTest, FlushDiscardsWaitingAndHeldBackInput) {
  pty.Send("old\rolder\r");
  EXPECT_EQ(Text(ReadLine().bytes), "old\r");
  EXPECT_TRUE(line.Flush(FlushWhich::Input));
  ReadResult r = ReadLine(30ms);
  EXPECT_EQ(r.status, LineStatus::Timeout);
  EXPECT_TRUE(r.bytes.empty());
  EXPECT_TRUE(line.Flush(FlushWhich::Output));
  EXPECT_TRUE(line.Flush(FlushWhich::Both));
}

TEST_F(SerialLineTest, EveryRateOfTheSettingsIsTakenAndHeld) {
  // The accepted rates of the port settings; five have no B-constant and go through termios2.
  for (unsigned baud : {110u, 300u, 600u, 1200u, 2400u, 4800u, 9600u, 14400u, 19200u, 28800u, 38400u, 56000u,
                        57600u, 115200u, 128000u, 256000u}) {
    ASSERT_EQ(line.Configure({baud, 8, Parity::None, StopBits::One}), ConfigureResult::Ok) << baud;
    // Reads the rate back from the tty, since an Ok from Configure alone would not show that the
    // kernel holds the exact number.
    EXPECT_EQ(gvz::test::OutputBaud(line.fd()), baud);
  }
  pty.Send("still\r");
  EXPECT_EQ(Text(ReadLine().bytes), "still\r") << "the line works after all the changes";
}

// A setting together with the termios bits it has to produce: the word size under CSIZE, the
// parity bits, and whether CSTOPB is set.
struct FrameCase {
  LineSettings settings;
  tcflag_t size;
  tcflag_t parityBits;
  bool twoStops;
};

// Shared by the tests of the mapping, of the tty's state and of the changes between settings.
// CMSPAR turns the parity bit into a fixed one: with PARODD it is a mark, without it a space. One
// and a half stop bits use CSTOPB as well, which a UART takes that way for words of five bits.
const std::vector<FrameCase>& FrameCases() {
  static const std::vector<FrameCase> cases{
      {{9600, 8, Parity::None, StopBits::One}, CS8, 0, false},
      {{9600, 7, Parity::Even, StopBits::Two}, CS7, PARENB, true},
      {{9600, 8, Parity::Odd, StopBits::One}, CS8, PARENB | PARODD, false},
      {{9600, 8, Parity::Mark, StopBits::One}, CS8, PARENB | PARODD | CMSPAR, false},
      {{9600, 6, Parity::Space, StopBits::One}, CS6, PARENB | CMSPAR, false},
      {{9600, 5, Parity::None, StopBits::OnePointFive}, CS5, 0, true},
  };
  return cases;
}

TEST(SerialFrameTest, SettingsMapToTheFrameBits) {
  for (const FrameCase& c : FrameCases()) {
    unsigned bits = serial_detail::FrameControlBits(c.settings);
    EXPECT_EQ(bits & CSIZE, c.size) << c.settings.dataBits;
    EXPECT_EQ(bits & (PARENB | PARODD | CMSPAR), c.parityBits) << static_cast<int>(c.settings.parity);
    EXPECT_EQ((bits & CSTOPB) != 0, c.twoStops);
    // Every bit these settings produce lies inside the mask, so clearing the mask before setting
    // them leaves nothing of an earlier frame.
    EXPECT_EQ(bits & ~serial_detail::FrameControlMask(), 0u);
  }
}

TEST_F(SerialLineTest, FrameAndRawModeReachTheTty) {
  for (const FrameCase& c : FrameCases()) {
    ASSERT_EQ(line.Configure(c.settings), ConfigureResult::Ok);
    termios t{};
    ASSERT_EQ(::tcgetattr(line.fd(), &t), 0);
    // A pseudo-terminal forces CS8 without parity; the rest of the frame it keeps.
    EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), c.parityBits & (PARODD | CMSPAR));
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStops);
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    // Raw bytes with line errors marked.
    EXPECT_EQ(t.c_iflag & (PARMRK | INPCK), static_cast<tcflag_t>(PARMRK | INPCK));
    // ICRNL would turn the terminating CR into a newline, IXON and IXOFF would take data bytes for
    // flow control, ISTRIP would cut the eighth bit, and IGNPAR or IGNBRK would drop errors before
    // they could be marked.
    EXPECT_EQ(t.c_iflag & (IGNPAR | IGNBRK | BRKINT | ISTRIP | ICRNL | IXON | IXOFF), 0u);
    // ICANON would hold bytes back until a line is complete in the driver's sense, and ECHO would
    // send the device's replies back to it.
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
  }
}

TEST_F(SerialLineTest, EveryParityOpensAlikeOnAPseudoTerminalWhateverCameBefore) {
  // The kernel refuses a change that consists only of what a pseudo-terminal does not keep (a parity
  // bit, a word size); a setting is still what the line was asked for, the second time too.
  for (const FrameCase& before : FrameCases()) {
    // Goes through all 36 ordered pairs of the six settings, a setting after itself included.
    for (const FrameCase& c : FrameCases()) {
      ASSERT_EQ(line.Configure(before.settings), ConfigureResult::Ok);
      EXPECT_EQ(line.Configure(c.settings), ConfigureResult::Ok)
          << static_cast<int>(before.settings.parity) << " then " << static_cast<int>(c.settings.parity);
      EXPECT_EQ(line.Configure(c.settings), ConfigureResult::Ok) << "again " << static_cast<int>(c.settings.parity);
    }
  }
  EXPECT_TRUE(line.isPseudoTerminal());
}

TEST_F(SerialLineTest, SettingsOutsideTheLineAreRefused) {
  // Starts from a rate that none of the refused settings uses, so the check after the loop can
  // tell whether one of them got through.
  ASSERT_EQ(line.Configure({19200, 8, Parity::Even, StopBits::One}), ConfigureResult::Ok);
  struct Case {
    LineSettings settings;
    ConfigureResult result;
  };
  // The values lie just outside the accepted range: 0 and one above kMaxBaud, 4 and 9 data bits.
  // One and a half stop bits are refused with 8 data bits, although the frame table has them with
  // 5.
  for (const Case& c : {Case{{0, 8, Parity::None, StopBits::One}, ConfigureResult::BadBaud},
                        Case{{SerialLine::kMaxBaud + 1, 8, Parity::None, StopBits::One}, ConfigureResult::BadBaud},
                        Case{{9600, 4, Parity::None, StopBits::One}, ConfigureResult::BadDataBits},
                        Case{{9600, 9, Parity::None, StopBits::One}, ConfigureResult::BadDataBits},
                        Case{{9600, 8, Parity::None, StopBits::OnePointFive}, ConfigureResult::BadStopBits}}) {
    EXPECT_EQ(line.Configure(c.settings), c.result);
  }
  EXPECT_EQ(gvz::test::OutputBaud(line.fd()), 19200u) << "a refused setting changes nothing";
  SerialLine closed;
  EXPECT_EQ(closed.Configure({}), ConfigureResult::NotOpen);
}

TEST_F(SerialLineTest, ModemLinesAreIgnoredOnAPty) {
  EXPECT_FALSE(line.HasKernelRs485()) << "the program switches RTS itself there";
  EXPECT_FALSE(line.SetKernelRs485(true));
  // A pty has no RTS or DTR to switch, but an open line still reports success, so callers need no
  // special case for it. A closed line reports failure.
  EXPECT_TRUE(line.SetRts(true));
  EXPECT_TRUE(line.SetRts(false));
  EXPECT_TRUE(line.SetDtr(false));
  SerialLine closed;
  EXPECT_FALSE(closed.SetRts(true));
}

// A port that has gone away must be told apart from a silent device: the read gives Error, not
// Timeout, and the write fails too.
TEST_F(SerialLineTest, HungUpLineIsAnError) {
  EXPECT_FALSE(line.HungUp());
  pty.HangUp();
  EXPECT_TRUE(line.HungUp()) << "known before anything is read or written";
  EXPECT_EQ(ReadLine(500ms).status, LineStatus::Error);
  EXPECT_EQ(line.Write(Bytes{'x'}).status, LineStatus::Error);
}

// The second open is refused with EBUSY even inside the same process, and the port is free again
// as soon as the first line closes it.
TEST_F(SerialLineTest, PortIsOpenedOnceAtATime) {
  SerialLine second;
  EXPECT_FALSE(second.Open(pty.slavePath()));
  EXPECT_EQ(second.lastErrno(), EBUSY);
  EXPECT_FALSE(line.Open(pty.slavePath())) << "an open line must be closed first";
  line.Close();
  EXPECT_FALSE(line.isOpen());
  ASSERT_TRUE(second.Open(pty.slavePath())) << second.lastError();
  pty.Send("hi\r");
  EXPECT_EQ(Text(second.ReadUntil(kCR, 29, kHang).bytes), "hi\r");
}

TEST(SerialLineOpenTest, WhatIsNotATerminalIsRefused) {
  SerialLine line;
  EXPECT_FALSE(line.Open("/nonexistent/ttyS99"));
  EXPECT_EQ(line.lastErrno(), ENOENT);
  // This open itself succeeds, so the refusal has to come from the check for a terminal, and the
  // line must not stay open afterwards.
  EXPECT_FALSE(line.Open("/dev/null"));
  EXPECT_EQ(line.lastErrno(), ENOTTY);
  EXPECT_FALSE(line.lastError().empty());
  EXPECT_FALSE(line.isOpen());
  // On a line that is not open, reads and writes name that state instead of reporting an error of
  // the device.
  EXPECT_EQ(line.Write(Bytes{'x'}).status, LineStatus::NotOpen);
  EXPECT_EQ(line.ReadUntil(kCR, 29, 0ms).status, LineStatus::NotOpen);
  EXPECT_FALSE(line.Drain());
  EXPECT_FALSE(line.Flush(FlushWhich::Both));
}

// Runs the search on made-up device and sys trees, so the result does not depend on the machine. A
// ttyS counts when its type file holds a number other than 0; the USB and ACM adapters are listed
// without any such file.
TEST(SerialPortsTest, ListsRealUartsAndAdaptersInOrder) {
  // mkdtemp writes the final name over the X characters, so this has to be an array that can be
  // changed.
  char pattern[] = "/tmp/gvz-ports-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path root = pattern;
  const auto dev = root / "dev";
  const auto sys = root / "sys";
  std::filesystem::create_directories(dev);
  auto touch = [](const std::filesystem::path& p, const std::string& text = "") {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << text;
  };
  for (const char* name : {"ttyS0", "ttyS1", "ttyS2", "ttyS10", "ttyS3", "ttyUSB1", "ttyUSB0", "ttyACM0", "tty",
                           "tty0", "ttyS", "ttySx", "ttyUSB", "console", "ttyAMA0"}) {
    touch(dev / name);
  }
  touch(sys / "ttyS0" / "type", "4\n");
  touch(sys / "ttyS1" / "type", "0\n");  // a possible UART that is not there
  touch(sys / "ttyS2" / "type", "4\n");
  touch(sys / "ttyS10" / "type", "16\n");
  touch(sys / "ttyS3" / "type", "garbage");
  // ttyS3: a type that cannot be read counts as no UART.

  auto list = ListSerialDevices({dev.string(), sys.string()});
  std::vector<std::string> expected;
  // Ordered by kind and then by number: ttyS10 comes after ttyS2, where a plain text sort would
  // put it before, and ttyUSB0 comes ahead of ttyUSB1 although it was created later.
  for (const char* name : {"ttyS0", "ttyS2", "ttyS10", "ttyUSB0", "ttyUSB1", "ttyACM0"}) {
    expected.push_back((dev / name).string());
  }
  EXPECT_EQ(list, expected);
  // A device directory that does not exist gives an empty list and no exception.
  EXPECT_TRUE(ListSerialDevices({(root / "missing").string(), sys.string()}).empty());
  std::filesystem::remove_all(root);
}

TEST(SerialPortsTest, PortsGetStableComNames) {
  char pattern[] = "/tmp/gvz-com-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path root = pattern;
  const auto dev = root / "dev";
  const auto sys = root / "sys";
  auto touch = [](const std::filesystem::path& p, const std::string& text = "") {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << text;
  };
  for (const char* name : {"ttyS0", "ttyS1", "ttyUSB0", "ttyUSB1", "ttyACM0"}) touch(dev / name);
  touch(sys / "ttyS0" / "type", "4");
  touch(sys / "ttyS1" / "type", "4");
  std::filesystem::create_directories(dev / "serial" / "by-id");
  // The alias below names the adapter through this link, so the listing has to follow it to see
  // that ttyUSB1 already has a number.
  std::filesystem::create_symlink(dev / "ttyUSB1", dev / "serial" / "by-id" / "usb-adapter");

  Settings settings((root / "gvz880.conf").string());
  ASSERT_TRUE(SetComAlias(settings, 2, (dev / "ttyACM0").string()));   // takes ttyS1's default name
  ASSERT_TRUE(SetComAlias(settings, 4, "/dev/gone-adapter"));           // keeps its number while away
  ASSERT_TRUE(SetComAlias(settings, 7, (dev / "serial" / "by-id" / "usb-adapter").string()));
  const SerialScanRoots roots{dev.string(), sys.string()};

  auto names = ListSerialPorts(settings, roots);
  // ttyS0 is COM1 by default, ttyACM0 and ttyUSB1 have aliases, ttyS1 and ttyUSB0 get new ones.
  EXPECT_EQ(names, (std::vector<std::string>{"COM1", "COM2", "COM3", "COM5", "COM7"}));
  EXPECT_EQ(ResolveComPort(settings, 3), (dev / "ttyS1").string());
  EXPECT_EQ(ResolveComPort(settings, 5), (dev / "ttyUSB0").string());
  const auto aliases = ComAliases(settings);
  // The three aliases set above plus the new ones for COM3 and COM5; ttyS0 needs none, as COM1
  // leads to it by default.
  EXPECT_EQ(aliases.size(), 5u);

  EXPECT_EQ(ListSerialPorts(settings, roots), names) << "a second listing gives the same names";
  EXPECT_EQ(ComAliases(settings), aliases) << "and adds no aliases";
  std::filesystem::remove_all(root);
}

// The waits run from 95 microseconds to about 4.6 milliseconds. Just the lower bound is checked,
// because a busy machine can delay the return by any amount.
TEST(SerialTimingTest, PreciseSleepNeverEndsEarly) {
  for (auto wait : {std::chrono::nanoseconds(95'000), std::chrono::nanoseconds(1'146'000),
                    std::chrono::nanoseconds(4'583'000)}) {
    auto start = Clock::now();
    SleepPrecise(wait);
    EXPECT_GE(Clock::now() - start, wait);
  }
  auto start = Clock::now();
  // A deadline one second back and a negative duration must both count as already over. Waiting
  // out the size of the difference would take at least that second and fail the check.
  SleepUntilPrecise(start - 1s);
  SleepPrecise(-5ms);
  EXPECT_LT(Clock::now() - start, 1s) << "a deadline in the past returns at once";
}

}  // namespace
}  // namespace platform
