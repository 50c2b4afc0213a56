// The simulator over its pseudo-terminal, driven by hand-built lines through a plain termios port.

#include "sim/name_hash.h"
#include "sim/simulator.h"
#include "sim/support/raw_port.h"
#include "sim/support/table_rows.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;
using simtest::RawPort;

// The limit of a wait that ends on what it waits for: only a hang reaches it.
constexpr std::chrono::milliseconds kHang = 60s;

constexpr std::uint16_t kReadHash = 0x8784;  // "rEAd"
const std::string kReadRequest = "#HGHGONOKVKHN\r";  // read "rEAd" at address 16, 8-bit addressing

Bytes BytesOf(const std::string& line) {
  const auto bytes = simtest::LineBytes(line);
  return bytes ? *bytes : Bytes{};
}

Bytes Indexed(Bytes value, int index) {
  value.push_back(static_cast<std::uint8_t>(index >> 8));
  value.push_back(static_cast<std::uint8_t>(index));
  return value;
}

// The bytes of the normal reply to kReadRequest: address, control, hash, 42.0 as a float, CRC.
Bytes ExpectedReadReply(std::uint8_t address, std::uint8_t control) {
  Bytes body{address, control, 0x87, 0x84, 0x42, 0x28, 0x00, 0x00};
  return BytesOf(simtest::RequestLine(body));
}

class SimulatorTest : public ::testing::Test {
 protected:
  void Open(std::vector<std::string> rows = simtest::DemoRows(), sim::Simulator::Options options = {}) {
    options.turnaround = options.turnaround == sim::Simulator::Options{}.turnaround ? 1ms : options.turnaround;
    sim_ = std::make_unique<sim::Simulator>(simtest::Records(rows), options);
    sim_->Start();
    port_ = std::make_unique<RawPort>(sim_->SlavePath(), options.baud.value_or(9600));
    ASSERT_TRUE(port_->ok());
  }
  std::string Ask(const std::string& line, std::chrono::milliseconds timeout = kHang) {
    port_->Send(line);
    return port_->ReadLine(timeout);
  }
  // Sends a request the device will not answer and waits until the device has taken it.
  void SendUnanswered(const std::string& line, std::uint64_t receivedBefore) {
    port_->Send(line);
    EXPECT_TRUE(sim_->WaitFor([&](const sim::Statistics& s) { return s.framesReceived > receivedBefore; }, kHang));
    EXPECT_EQ(port_->ReadFor(50ms), "");
  }

  std::unique_ptr<sim::Simulator> sim_;
  std::unique_ptr<RawPort> port_;
};

TEST_F(SimulatorTest, AnswersTheWorkedReadFrame) {
  Open();
  const std::string reply = Ask(kReadRequest);
  EXPECT_EQ(reply.back(), '\r');
  EXPECT_EQ(reply.size(), 2u * 10 + 2);
  EXPECT_EQ(BytesOf(reply), ExpectedReadReply(0x10, 0x14));
}

TEST_F(SimulatorTest, AnswersTheWorkedElevenBitFrame) {
  auto rows = simtest::DemoRows();
  rows.push_back(simtest::Row("A.Len", {{"type", "8:11"}, {"dev_value", "11"}}));
  rows.erase(std::find_if(rows.begin(), rows.end(), [](const std::string& r) { return r.starts_with("A.Len\t"); }));
  Open(rows);
  EXPECT_EQ(BytesOf(Ask("#GIHGONOKJGQL\r")), ExpectedReadReply(0x02, 0x14));
  // The 8-bit form of the request reads, with 11-bit addressing, as address 16 << 3 = 128: not this device.
  const auto before = sim_->GetStatistics();
  port_->Send(kReadRequest);
  EXPECT_TRUE(sim_->WaitFor([&](const sim::Statistics& s) { return s.framesForeign == before.framesForeign + 1; }, kHang));
  EXPECT_EQ(port_->ReadFor(50ms), "");
}

TEST_F(SimulatorTest, EchoesTheWorkedWriteAndKeepsTheValue) {
  Open();
  EXPECT_EQ(Ask("#HGGHPVMIHGTKHV\r"), "#HGGHPVMIHGTKHV\r");  // write "Addr" 16: the echo is the same frame
  const std::uint16_t lo = sim::NameHash("Lo.L");
  const Bytes reply = BytesOf(Ask(simtest::Request(16, false, lo, Indexed({0x10, 0x7D}, 2))));
  EXPECT_EQ(Bytes(reply.begin() + 4, reply.end() - 2), Indexed({0x10, 0x7D}, 2));
  EXPECT_EQ(BytesOf(Ask(simtest::Request(16, true, lo, Indexed({}, 2)))),
            BytesOf(simtest::RequestLine({16, 0x14, static_cast<std::uint8_t>(lo >> 8), static_cast<std::uint8_t>(lo),
                                          0x10, 0x7D, 0x00, 0x02})));
}

TEST_F(SimulatorTest, RefusesWritesWithError51WhileAccessIsZero) {
  Open();
  ASSERT_TRUE(sim_->SetAttributes("Lo.L", 1, sim::Attributes{0, 0}));
  const Bytes reply = BytesOf(Ask(simtest::Request(16, false, sim::NameHash("Lo.L"), Indexed({0x10, 0x7D}, 1))));
  ASSERT_EQ(reply.size(), 7u);
  EXPECT_TRUE(simtest::CrcMatches(reply));
  EXPECT_EQ(reply[2] << 8 | reply[3], 0x0233);
  EXPECT_EQ(reply[4], 51);
  EXPECT_EQ(sim_->Value("Lo.L", 1), (Bytes{0x10, 0x73}));  // 11.5 as before
  // Counted before the reply leaves, so a peer that has the reply finds it counted.
  EXPECT_EQ(sim_->GetStatistics().errorsAnswered, 1u);
}

TEST_F(SimulatorTest, AttributesAreReadAndSetOverTheLine) {
  Open();
  const std::uint16_t lo = sim::NameHash("Lo.L");
  const std::uint8_t hi = static_cast<std::uint8_t>(lo >> 8), low = static_cast<std::uint8_t>(lo);
  const std::uint16_t master = sim::NameHash("M.s.t.r.");
  Bytes reply = BytesOf(Ask(simtest::Request(16, false, master, {0x01, 0x00, 0x05, hi, low})));
  EXPECT_EQ(Bytes(reply.begin() + 4, reply.end() - 2), (Bytes{0x01, 0x00, 0x05, hi, low}));
  EXPECT_EQ(sim_->AttributesOf("Lo.L", 5), (sim::Attributes{1, 1}));
  reply = BytesOf(Ask(simtest::Request(16, true, sim::NameHash("Attr"), {0x00, 0x05, hi, low})));
  EXPECT_EQ(Bytes(reply.begin() + 4, reply.end() - 2), (Bytes{0x01, 0x00, 0x05, hi, low}));
}

TEST_F(SimulatorTest, ApplySwitchesTheLineAfterTheReply) {
  Open();
  const std::uint16_t bps = 0xB760;
  ASSERT_FALSE(Ask(simtest::Request(16, false, bps, {4})).empty());  // 19200, stored only
  EXPECT_FALSE(Ask(kReadRequest).empty());                        // still at 9600
  const Bytes apply = BytesOf(Ask(simtest::Request(16, false, 0x8403)));
  EXPECT_EQ(apply, BytesOf(simtest::Request(16, false, 0x8403)));  // empty reply, at the old speed
  // The device switches once its last reply character has left; the peer may see that character first.
  ASSERT_TRUE(sim_->WaitFor([&](const sim::Statistics& s) { return s.settingsApplied == 1; }, kHang));
  EXPECT_EQ(sim_->ActiveSettings().format.baud, 19200);

  const auto before = sim_->GetStatistics();
  port_->Send(kReadRequest);  // the program has not followed yet: the device hears noise
  EXPECT_TRUE(
      sim_->WaitFor([&](const sim::Statistics& s) { return s.framesMismatched == before.framesMismatched + 1; }, kHang));
  EXPECT_EQ(port_->ReadFor(50ms), "");
  ASSERT_TRUE(port_->SetLine(19200));
  EXPECT_EQ(BytesOf(Ask(kReadRequest)), ExpectedReadReply(0x10, 0x14));
}

TEST_F(SimulatorTest, RepliesArePacedAtTheLineRate) {
  sim::Simulator::Options options;
  options.baud = 2400;
  options.turnaround = 20ms;
  Open(simtest::DemoRows(), options);
  const auto start = std::chrono::steady_clock::now();
  port_->Send(kReadRequest);
  std::vector<std::chrono::steady_clock::time_point> arrivals;
  const std::string reply = port_->ReadLine(kHang, &arrivals);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(reply.size(), 22u);
  // 22 characters of 10 bits at 2400 baud take 91.7 ms, after the 20 ms turnaround; none of them
  // comes before its time on the line, the first one included.
  const auto characterTime = std::chrono::nanoseconds(1'000'000'000LL * 10 / 2400);
  for (std::size_t k = 0; k < arrivals.size(); ++k) {
    EXPECT_GE(arrivals[k] - start, 20ms + characterTime * static_cast<long>(k + 1)) << "character " << k;
  }
  EXPECT_GE(elapsed, 20ms + 91ms);
  EXPECT_LT(elapsed, 1s);
}

TEST_F(SimulatorTest, AnswersOnlyItsOwnAddress) {
  sim::Simulator::Options options;
  options.address = 5;
  Open(simtest::DemoRows(), options);
  port_->Send(simtest::Request(16, true, kReadHash));
  EXPECT_TRUE(sim_->WaitFor([](const sim::Statistics& s) { return s.framesForeign == 1; }, kHang));
  EXPECT_EQ(port_->ReadFor(50ms), "");
  EXPECT_EQ(BytesOf(Ask(simtest::Request(5, true, kReadHash))), ExpectedReadReply(0x05, 0x14));
}

TEST_F(SimulatorTest, EachFaultProducesWhatItSays) {
  Open();
  const Bytes normal = ExpectedReadReply(0x10, 0x14);
  const struct {
    sim::FaultKind kind;
    int argument;
    std::function<void(const std::string&)> check;
  } cases[] = {
      {sim::FaultKind::LostStart, 0,
       [&](const std::string& line) {
         EXPECT_NE(line.front(), '#');
         EXPECT_EQ("#" + line, simtest::RequestLine(Bytes(normal.begin(), normal.end() - 2)));
       }},
      {sim::FaultKind::BadCrc, 0,
       [&](const std::string& line) {
         const Bytes b = BytesOf(line);
         EXPECT_EQ(line.front(), '#');
         EXPECT_EQ(Bytes(b.begin(), b.end() - 2), Bytes(normal.begin(), normal.end() - 2));
         EXPECT_FALSE(simtest::CrcMatches(b));
       }},
      {sim::FaultKind::OtherHash, 0,
       [&](const std::string& line) {
         const Bytes b = BytesOf(line);
         EXPECT_TRUE(simtest::CrcMatches(b));
         const int hash = b[2] << 8 | b[3];
         EXPECT_NE(hash, kReadHash);
         EXPECT_NE(hash, 0x0233);
       }},
      {sim::FaultKind::DeviceError, 52,
       [&](const std::string& line) {
         EXPECT_EQ(BytesOf(line), BytesOf(simtest::RequestLine({0x10, 0x11, 0x02, 0x33, 52})));
       }},
      {sim::FaultKind::ErrorWithoutData, 0,
       [&](const std::string& line) {
         EXPECT_EQ(BytesOf(line), BytesOf(simtest::RequestLine({0x10, 0x10, 0x02, 0x33})));
       }},
      {sim::FaultKind::Overlong, 0,
       [&](const std::string& line) {
         const Bytes b = BytesOf(line);
         EXPECT_EQ(line.size(), 44u);
         EXPECT_TRUE(simtest::CrcMatches(b));
         EXPECT_EQ(b[1] & 0x0F, 15);
         EXPECT_EQ(Bytes(b.begin() + 4, b.begin() + 8), (Bytes{0x42, 0x28, 0, 0}));
       }},
      {sim::FaultKind::Corrupt, 12345,
       [&](const std::string& line) {
         const Bytes b = BytesOf(line);
         ASSERT_EQ(b.size(), normal.size()) << "still nibble characters";
         EXPECT_NE(b, normal);
         EXPECT_FALSE(simtest::CrcMatches(b));
       }},
  };
  for (const auto& c : cases) {
    sim_->InjectFault(sim::Fault{c.kind, c.argument, 1});
    const std::string line = Ask(kReadRequest);
    ASSERT_FALSE(line.empty()) << static_cast<int>(c.kind);
    EXPECT_EQ(line.back(), '\r');
    c.check(line);
    EXPECT_EQ(BytesOf(Ask(kReadRequest)), normal) << "one-shot fault " << static_cast<int>(c.kind) << " stayed";
  }
  EXPECT_EQ(sim_->GetStatistics().faultsInjected, std::size(cases));
}

TEST_F(SimulatorTest, SilenceLastsForTheGivenFramesAndErrorsDoNotCarryOutTheRequest) {
  Open();
  sim_->InjectFault(sim::Fault{sim::FaultKind::Silence, 0, 3});
  for (std::uint64_t i = 0; i < 3; ++i) SendUnanswered(kReadRequest, i);
  EXPECT_FALSE(sim_->FaultPending());
  EXPECT_EQ(BytesOf(Ask(kReadRequest)), ExpectedReadReply(0x10, 0x14));

  sim_->InjectFault(sim::Fault{sim::FaultKind::DeviceError, 51, sim::kPersistent});
  for (int i = 0; i < 3; ++i) {
    const Bytes b = BytesOf(Ask(simtest::Request(16, false, sim::NameHash("Lo.L"), Indexed({0x10, 0x7D}, 0))));
    ASSERT_EQ(b.size(), 7u);
    EXPECT_EQ(b[4], 51);
  }
  EXPECT_EQ(sim_->Value("Lo.L", 0), (Bytes{0x10, 0x69}));  // never written
  sim_->ClearFault();
  EXPECT_EQ(BytesOf(Ask(kReadRequest)), ExpectedReadReply(0x10, 0x14));
}

TEST_F(SimulatorTest, ACutReplyStopsShortAndADuplicateComesTwice) {
  Open();
  const std::string whole = Ask(kReadRequest);
  ASSERT_EQ(BytesOf(whole), ExpectedReadReply(0x10, 0x14));
  sim_->InjectFault(sim::Fault{sim::FaultKind::Cut, 7, 1});
  port_->Send(kReadRequest);
  std::string cut = port_->ReadCount(8, kHang);
  cut += port_->ReadFor(50ms);
  EXPECT_EQ(cut, whole.substr(0, 8)) << "no CR comes";
  sim_->InjectFault(sim::Fault{sim::FaultKind::Duplicate, 0, 1});
  port_->Send(kReadRequest);
  std::string twice = port_->ReadLine(kHang);
  twice += port_->ReadLine(kHang);
  twice += port_->ReadFor(50ms);
  EXPECT_EQ(twice, whole + whole);
}

TEST_F(SimulatorTest, ALateReplyComesJustAfterTheMastersReplyTimeout) {
  sim::Simulator::Options options;
  options.baud = 115200;  // a master waits 256 ms there
  Open(simtest::DemoRows(), options);
  sim_->InjectFault(sim::Fault{sim::FaultKind::Late, 0, 1});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(BytesOf(Ask(kReadRequest)), ExpectedReadReply(0x10, 0x14));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 256ms + 30ms);
  EXPECT_LT(took, 1s);
}

TEST_F(SimulatorTest, DelayHoldsTheReplyBack) {
  Open();
  sim_->InjectFault(sim::Fault{sim::FaultKind::Delay, 200, 1});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(BytesOf(Ask(kReadRequest)), ExpectedReadReply(0x10, 0x14));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
}

TEST_F(SimulatorTest, DamagedLinesAreCountedAndStopStartWork) {
  Open();
  port_->Send("#HGHGONOKVKHM\r");  // bad CRC
  port_->Send("#HGHG#");           // broken by a new start
  EXPECT_TRUE(sim_->WaitFor([](const sim::Statistics& s) { return s.framesRejected == 2; }, kHang));
  sim_->Stop();
  EXPECT_FALSE(sim_->Running());
  sim_->Start();
  EXPECT_EQ(BytesOf(Ask(kReadRequest)), ExpectedReadReply(0x10, 0x14));
}

// A power cycle: nothing is heard while the device is off, and it comes back with the values and the
// line settings it starts with, whatever was changed or applied before.
TEST_F(SimulatorTest, APowerCycleIsASilenceAndThenTheStartValues) {
  Open();
  ASSERT_TRUE(sim_->SetValueText("rEAd", -1, "43"));
  ASSERT_TRUE(sim_->SetValueText("bPS", -1, "19200"));
  sim_->ApplyStoredSettings();
  ASSERT_TRUE(port_->SetLine(19200));
  ASSERT_NE(BytesOf(Ask(kReadRequest)), ExpectedReadReply(0x10, 0x14));

  sim_->PowerOff();
  const auto before = sim_->GetStatistics();
  port_->Send(kReadRequest);
  EXPECT_TRUE(sim_->WaitFor([&](const sim::Statistics& s) { return s.linesReceived > before.linesReceived; }, kHang));
  EXPECT_EQ(port_->ReadFor(50ms), "");
  EXPECT_EQ(sim_->GetStatistics().framesReceived, before.framesReceived);

  sim_->PowerOn();
  EXPECT_EQ(sim_->ActiveSettings().format.baud, 9600);
  ASSERT_TRUE(port_->SetLine(9600));
  EXPECT_EQ(BytesOf(Ask(kReadRequest)), ExpectedReadReply(0x10, 0x14));
}

// Settings changed and applied by someone else: the device answers at its new address only.
TEST_F(SimulatorTest, SettingsAppliedBehindThePeersBackMoveTheDevice) {
  Open();
  ASSERT_TRUE(sim_->SetValueText("Addr", -1, "5"));
  EXPECT_FALSE(Ask(kReadRequest).empty());  // stored only, as "APLY" has not come yet
  sim_->ApplyStoredSettings();
  port_->Send(kReadRequest);
  EXPECT_TRUE(sim_->WaitFor([](const sim::Statistics& s) { return s.framesForeign == 1; }, kHang));
  EXPECT_EQ(port_->ReadFor(50ms), "");
  EXPECT_EQ(BytesOf(Ask(simtest::Request(5, true, kReadHash))), ExpectedReadReply(0x05, 0x14));
}

// Two devices on one line: each answers its own address; at a shared address equal replies reach the
// peer as one and different ones collide into a line whose CRC fails.
TEST_F(SimulatorTest, ASecondDeviceOnTheLineAnswersBesideTheFirst) {
  Open();
  sim_->AddSecondDevice(30);  // beyond the first one's index addresses (16 + 1..7)
  EXPECT_EQ(BytesOf(Ask(simtest::Request(30, true, kReadHash))), ExpectedReadReply(0x1E, 0x14));
  EXPECT_EQ(BytesOf(Ask(kReadRequest)), ExpectedReadReply(0x10, 0x14));

  sim_->AddSecondDevice(16);
  EXPECT_EQ(BytesOf(Ask(kReadRequest)), ExpectedReadReply(0x10, 0x14));
  ASSERT_TRUE(sim_->SetSecondValueText("rEAd", -1, "43"));
  const std::string collided = Ask(kReadRequest);
  ASSERT_FALSE(collided.empty());
  EXPECT_FALSE(simtest::CrcMatches(BytesOf(collided))) << collided;

  sim_->PowerOff();  // the second one alone
  const Bytes alone = BytesOf(Ask(kReadRequest));
  EXPECT_TRUE(simtest::CrcMatches(alone));
  EXPECT_NE(alone, ExpectedReadReply(0x10, 0x14));
  EXPECT_EQ(*sim_->SecondValue("rEAd"), (Bytes{0x42, 0x2C, 0x00, 0x00}));
}

}  // namespace
