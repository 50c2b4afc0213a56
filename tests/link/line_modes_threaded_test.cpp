// Reads and writes through a bad line in every way the line can be run: at 9600 and 115200 baud, with
// an automatic converter and with a semi-automatic one whose direction the program switches, with
// 8-bit and with 11-bit addresses (switched to the way a user does it: the address length written and
// applied in the device, then the program's port set to it). Every value shown is the device's own.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "link/net_protocol.h"
#include "link/support/device_values.h"
#include "link/support/sim_fixture.h"
#include "model/app_state.h"
#include "model/parameter.h"

namespace {

using namespace std::chrono_literals;
using linktest::MakeParameter;

struct LineMode {
  int baud;
  std::uint32_t converter;
  int addressBits;
};
void PrintTo(const LineMode& m, std::ostream* os) {
  *os << m.baud << (m.converter == SerialPort::kAutomatic ? " automatic " : " semi-automatic ") << m.addressBits;
}

class LineModeTest : public ::testing::TestWithParam<LineMode> {
protected:
  // The application state is global, so it is reset on both sides of a test. The link member
  // already exists when this body runs and still exists when the destructor's body does.
  LineModeTest() { model::theAppState().Reset(); }
  ~LineModeTest() override { model::theAppState().Reset(); }
  linktest::SimLink link{GetParam().baud};
};

TEST_P(LineModeTest, ReadsAndWritesOnABadLineGiveOnlyTheDevicesValues) {
  const LineMode& m = GetParam();
  NetProtocol& protocol = link.protocol();
  protocol.Port().SetTransmitMode(m.converter);
  if (m.addressBits == 11) {
    // The new length is written with the old 8-bit addressing; the device goes on using that until
    // APLY.
    auto len = MakeParameter("A.Len");
    ASSERT_TRUE(len->SetFromText("11"));
    ASSERT_EQ(protocol.RequestParameter(false, *len), 0) << len->Status();
    model::Parameter aply("APLY");
    aply.SetValue("");
    ASSERT_EQ(protocol.RequestParameter(false, aply), 0) << aply.Status();
    // The port may change over only once the device has. If it went first, its 11-bit frames would
    // reach a device still listening for 8-bit addresses.
    ASSERT_TRUE(link.device().WaitFor([](const sim::Statistics& s) { return s.settingsApplied == 1; }, 2s));
    ASSERT_EQ(link.device().ActiveSettings().addressLength, 11);
    // Changing a copy of the current settings keeps the port's name and baud rate.
    SerialPortSettings s = protocol.Port().Settings();
    s.addressLength = 11;
    protocol.Port().SetSettings(s);
  }
  std::vector<std::unique_ptr<model::Parameter>> ps;
  for (int i = 0; i < 8; ++i) ps.push_back(MakeParameter("Set.P", i));
  for (int i = 0; i < 10; ++i) ps.push_back(MakeParameter("F.tim", i));
  for (const char* n : {"dev", "ver", "mod.v"}) ps.push_back(MakeParameter(n));
  // Faults begin after the change of address length, so that the setup itself cannot fail on them.
  link.device().InjectFaultRate(linktest::BadLine(25, 7));
  int read = 0, written = 0, wrong = 0, lost = 0, silent = 0;
  for (int round = 0; round < 2; ++round) {
    for (auto& p : ps) {
      // Clearing the value keeps one left from the round before from passing as freshly read.
      p->SetValue("");
      const int r = protocol.RequestParameter(true, *p);
      if (r != 0) {
        ++lost;
        // Losing a request on a bad line is allowed, but the parameter must then carry a text
        // saying why.
        if (p->Status().empty()) ++silent;
        continue;
      }
      ++read;
      if (p->Value() != linktest::DeviceValueText(link.device(), *p)) {
        ++wrong;
        ADD_FAILURE() << p->Name() << ":" << p->m_nLinearIndex << " shows " << p->Value();
      }
    }
    // Writes of the filter times, each then read back.
    for (int i = 0; i < 10; ++i) {
      // The first eight entries are Set.P, so F.tim number i is at 8 + i.
      auto& p = ps[8 + static_cast<std::size_t>(i)];
      // Round 0 writes 100 to 109 and round 1 writes 110 to 119, so a value left from the earlier
      // round cannot pass for the new one.
      const std::string v = std::to_string(100 + round * 10 + i);
      ASSERT_TRUE(p->SetFromText(v));
      const int r = protocol.RequestParameter(false, *p);
      const std::string dev = linktest::DeviceValueText(link.device(), *p);
      if (r != 0) {
        ++lost;
        if (p->Status().empty()) ++silent;
        continue;
      }
      ++written;
      if (p->Value() != v || dev != v) {
        ++wrong;
        ADD_FAILURE() << "F.tim:" << i << " written as " << v << " shows " << p->Value() << ", the device holds " << dev;
      }
    }
  }
  std::cout << read << " read, " << written << " written, " << lost << " lost, " << wrong << " wrong, "
            << link.device().GetStatistics().faultsInjected << " faults, exit bits 0x" << std::hex
            << link.exitBits().load() << std::dec << "\n";
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(silent, 0) << "a request that failed says why";
  // There are 21 parameters and 10 writes in each of two rounds, 62 requests in all. 62 * 3 / 4 is
  // 46 in integers, so at least 47 must succeed.
  EXPECT_GT(read + written, 2 * static_cast<int>(ps.size() + 10) * 3 / 4);
  if (lost > 0) {
    EXPECT_NE(link.exitBits().load(), 0u) << "a value lost to the line is recorded";
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, LineModeTest,
                         ::testing::Values(LineMode{9600, SerialPort::kAutomatic, 8},
                                           LineMode{9600, SerialPort::kSemiAutomatic, 11},
                                           LineMode{115200, SerialPort::kSemiAutomatic, 8},
                                           LineMode{115200, SerialPort::kAutomatic, 11}));

}  // namespace
