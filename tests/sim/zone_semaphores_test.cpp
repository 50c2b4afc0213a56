// The simulated device sets the semaphores of its actuator zones from the links of its signal
// converters, as the converters' written links change.

#include "sim/device_store.h"
#include "sim/name_hash.h"
#include "sim/support/table_rows.h"
#include "sim/value_codec.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
using simtest::Row;

constexpr int kAddress = 16;
constexpr unsigned kTakenBy1 = 0, kTakenBy2 = 1, kFree = 2;  // items of "S.MD"

// The converters' parameters as the demo table has them: "nPC" per range (2 per converter), "PCP.i"
// per link (2 per range), "S.MD" per zone; the semaphores start as the table says, taken by 1.
std::vector<std::string> ZoneRows() {
  return {
      Row("Addr", {{"type", "DEC_dot"}, {"dev_value", "16"}}),
      Row("nPC", {{"index", "0..3"}, {"type", "DEC_dot"}, {"upper", "2"}, {"dev_value", "0"}}),
      Row("PCP.i", {{"index", "0..7"}, {"type", "Нет:Зона_ИМ_№1:Зона_ИМ_№2"}, {"dev_value", "Нет"}}),
      Row("S.MD", {{"index", "0..1"}, {"read_only", "1"}, {"type", "Занят_ПВС_№1:Занят_ПВС_№2:Свободен"},
                   {"dev_value", "Занят ПВС №1"}}),
  };
}

class ZoneSemaphoresTest : public ::testing::Test {
 protected:
  ZoneSemaphoresTest() : store_(simtest::Records(ZoneRows())) {}

  void Write(const char* name, int index, unsigned value) {
    const sim::Handling h = store_.Handle(sim::Frame{
        kAddress, false, sim::NameHash(name),
        Bytes{static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(index >> 8), static_cast<std::uint8_t>(index)}});
    ASSERT_TRUE(h.reply);
    ASSERT_LT(h.errorCode, 0) << name << ":" << index;
  }
  unsigned Semaphore(int zone) {
    const sim::Handling h = store_.Handle(
        sim::Frame{kAddress, true, sim::NameHash("S.MD"), Bytes{0, static_cast<std::uint8_t>(zone)}});
    if (!h.reply || h.errorCode >= 0 || h.reply->data.size() != 3) return 99;
    return sim::IntegerOf(Bytes(h.reply->data.begin(), h.reply->data.end() - 2)).value_or(99);
  }

  sim::DeviceStore store_;
};

TEST_F(ZoneSemaphoresTest, AZoneIsTakenByTheConverterWhoseLinksInUseNameIt) {
  EXPECT_EQ(Semaphore(0), kFree) << "no converter links a zone: the semaphores start free";
  EXPECT_EQ(Semaphore(1), kFree);

  struct Step {
    const char* what;
    const char* name;
    int index;
    unsigned value;
    unsigned zone1, zone2;
  };
  const Step steps[] = {
      {"link 1 of converter 1's range 1 names zone 1, but the range uses none", "PCP.i", 0, 1, kFree, kFree},
      {"the range uses one link", "nPC", 0, 1, kTakenBy1, kFree},
      {"its link 2 names zone 2, still unused", "PCP.i", 1, 2, kTakenBy1, kFree},
      {"the range uses both", "nPC", 0, 2, kTakenBy1, kTakenBy1},
      {"converter 2's negative range links zone 2 as well", "PCP.i", 6, 2, kTakenBy1, kTakenBy1},
      {"", "nPC", 3, 1, kTakenBy1, kTakenBy1},
      {"converter 1 lets both zones go: zone 2 stays with converter 2", "nPC", 0, 0, kFree, kTakenBy2},
      {"converter 2's link names zone 1 instead", "PCP.i", 6, 1, kTakenBy2, kFree},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    Write(step.name, step.index, step.value);
    EXPECT_EQ(Semaphore(0), step.zone1);
    EXPECT_EQ(Semaphore(1), step.zone2);
  }
}

}  // namespace
