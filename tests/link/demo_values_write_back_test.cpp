// Every value the demo device starts with goes through the program and back unchanged: read (the
// program decodes the device's reply), written back as it was read (the program encodes it), taken
// by the device. A read configuration written back to the same device must not be refused.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "link/support/exchange_sim.h"
#include "model/my_converter.h"
#include "sim/parameter_table.h"
#include "sim/value_codec.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(DemoValuesWriteBack, EveryWritableValueIsTakenBackAsItWasRead) {
  const std::string full = linktest::FullDemoTablePath();
  const std::string single = full.substr(0, full.size() - 4) + "_m.tsv";
  for (const std::string& path : {full, single}) {
    SCOPED_TRACE(path);
    const sim::TableLoad load = sim::LoadParameterTable(path);
    ASSERT_EQ(load.error, "");
    int checked = 0;
    for (const sim::TableRecord& r : load.records) {
      if (r.readOnly || r.deviceReadOnly) continue;
      const sim::ValueFormat format{r.name, r.type, r.decimals, r.lower, r.upper};
      // The program has no write form for texts.
      if (sim::KindOfType(r.type) == sim::ValueKind::Text) continue;
      SCOPED_TRACE(r.name + ":" + std::to_string(r.index) + " = '" + r.deviceValue + "'");
      std::string error;
      const auto held = sim::EncodeValueText(format, r.deviceValue, &error);
      ASSERT_TRUE(held) << error;
      Bytes reply = *held;
      const bool indexed = r.index >= 0;
      if (indexed) {
        reply.push_back(static_cast<std::uint8_t>(r.index >> 8));
        reply.push_back(static_cast<std::uint8_t>(r.index));
      }
      model::MyConverter converter(r.name);
      converter.SetType(r.type);
      converter.SetDecimals(r.decimals);
      converter.SetRange(r.lower, r.upper);
      ASSERT_EQ(converter.ConvertFromData(reply, indexed), 1);
      const std::string read = converter.Value();
      Bytes written;
      ASSERT_EQ(converter.ConvertToData(written), 1) << "read as '" << read << "'";
      const sim::WriteCheck taken = sim::CheckWrittenValue(format, written);
      EXPECT_EQ(taken.error, 0) << "read as '" << read << "'";
      model::MyConverter again(r.name);
      again.SetType(r.type);
      again.SetDecimals(r.decimals);
      ASSERT_EQ(again.ConvertFromData(taken.error == 0 ? taken.stored : written, false), 1);
      EXPECT_EQ(again.Value(), read);
      ++checked;
    }
    EXPECT_GT(checked, 1000);
  }
}

}  // namespace
