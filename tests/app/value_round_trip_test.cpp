// One value of each type of the demo device on its whole way: typed, written to the simulated device,
// read back, compared, saved in a ".880" file and opened again, exported to DBF and imported back.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/dbf_exchange.h"
#include "app/gvz880_doc.h"
#include "app/support/doc_fixture.h"
#include "link/exchange_operations.h"
#include "model/app_state.h"
#include "model/converter_texts.h"
#include "sim/simulator.h"

namespace app::testing {
namespace {

using model::theAppState;

class ValueRoundTripTest : public DocTest {
protected:
  void SetUp() override {
    DocTest::SetUp();
    ui.hasMainWindow = [] { return true; };
    ui.hasMenu = [] { return true; };
  }

  // A document at the full level talking to the simulator.
  std::unique_ptr<CGVZ880Doc> MakeLinkedDoc() {
    theAppState().m_dwModeFlags = 0;
    device = std::make_unique<SimDevice>();
    auto doc = MakeDoc(model::kAccessFull, 0);
    doc->OnConverterAutomatic();
    device->device().SetTurnaround(std::chrono::microseconds(200));
    return doc;
  }

  // The value of the main tree's parameter after saving the document and opening it again.
  std::string ThroughFile(CGVZ880Doc& doc, const char* name, int index) {
    const std::string file = dir() + "/round-trip.880";
    EXPECT_TRUE(doc.OnSaveDocument(file));
    doc.m_pMainTree->FindParameterRecursive(name, index)->SetValue("-");
    EXPECT_TRUE(doc.OnOpenDocument(file));
    return doc.m_pMainTree->FindParameterRecursive(name, index)->Value();
  }

  // The value after exporting the main tree to DBF and importing it back.
  std::string ThroughDbf(CGVZ880Doc& doc, const char* name, int index) {
    const std::string table = dir() + "/round-trip.dbf";
    EXPECT_TRUE(ExportDbfFile(doc, table));
    doc.m_pMainTree->FindParameterRecursive(name, index)->SetValue("-");
    EXPECT_TRUE(ImportDbfFile(doc, table));
    return doc.m_pMainTree->FindParameterRecursive(name, index)->Value();
  }

  std::unique_ptr<SimDevice> device;
  InlineExchangeHost host;
};

struct Case {
  const char* name;
  int index;
  const char* typed;
  const char* held;  // the value once the device has it; nullptr: the typed text is refused
};

TEST_F(ValueRoundTripTest, EachTypeComesBackFromTheDeviceTheFileAndTheDbfTable) {
  auto doc = MakeLinkedDoc();
  const Case cases[] = {
      // Integers, range 0..600 and one without a range (a 16-bit word).
      {"F.tim", 1, "0", "0"},
      {"F.tim", 1, "600", "600"},
      {"F.tim", 1, "601", nullptr},
      {"F.tim", 1, "-1", nullptr},
      {"F.tim", 1, "1.5", nullptr},
      {"F.tim", 1, "007", "7"},
      {"S.idx", 1, "65535", "65535"},
      {"S.idx", 1, "65536", nullptr},
      {"S.idx", 1, "256", "256"},
      // Times, range 0..5999 s.
      {"t.Stp", 1, "99:59", "99:59"},
      {"t.Stp", 1, "100:00", nullptr},
      {"t.Stp", 1, "1:5", "01:05"},
      {"t.Stp", 1, "5999", "99:59"},
      {"t.Stp", 1, "1:x", nullptr},
      // Fixed point with one decimal in -199.9..999.9, two in 0..100, one without a range.
      {"Lo.L", 1, "-199.9", "-199.900"},
      {"Lo.L", 1, "999.9", "999.900"},
      {"Lo.L", 1, "-200", nullptr},
      {"Lo.L", 1, "1000", nullptr},
      {"Lo.L", 1, "-0", "0.000"},
      {"Lo.L", 1, "12,5", nullptr},
      {"Gr.St", 1, "99.99", "99.990"},
      {"Gr.St", 1, "0.01", "0.010"},
      {"Lim.I", 1, "123456.7", "123456.700"},
      {"Lim.I", 1, "-26843545.5", "-26843545.500"},
      {"Lim.I", 1, "26843545.6", nullptr},
      // A network name, shown with the filler unit's blank once the device has it.
      {"n.nAm", 0, "ab-_", "AB-_"},
      {"n.nAm", 0, "ABCDE", nullptr},
      // Enumerations, one with "№" in its items.
      {"rEGL", 1, "включен", "Включен"},
      {"in.Gr", 1, "Вычислитель №8", "Вычислитель №8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ":" + std::to_string(c.index) + " '" + c.typed + "'");
    model::Parameter* p = doc->m_pMainTree->FindParameterRecursive(c.name, c.index);
    ASSERT_NE(p, nullptr);
    p->SetValue(model::texts::kNoData);
    if (!c.held) {
      EXPECT_FALSE(p->SetFromText(c.typed));
      EXPECT_EQ(p->Value(), model::texts::kNoData);
      continue;
    }
    ASSERT_TRUE(p->SetFromText(c.typed));
    ASSERT_EQ(WriteParameter(p, 1), 0) << p->Status();
    EXPECT_EQ(p->Value(), c.held) << "after the write";
    p->SetValue(model::texts::kNoData);
    ASSERT_EQ(ReadParameter(p, 1), 0) << p->Status();
    EXPECT_EQ(p->Value(), c.held) << "read back";
    ASSERT_EQ(CompareParameter(p), 0);
    EXPECT_EQ(p->Status(), "") << "compared";
    EXPECT_EQ(ThroughFile(*doc, c.name, c.index), c.held);
    EXPECT_EQ(ThroughDbf(*doc, c.name, c.index), c.held);
  }
}

}  // namespace
}  // namespace app::testing
