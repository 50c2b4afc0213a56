/*
 * Checks how a device's parameter values are stored as a byte block and loaded back into a device.
 * The fixture writes the parameter tables first, then a test stores values from one device and
 * usually loads the bytes into another. The block opens with the table name and two counts,
 * followed by keyed entries; the load compares the name, matches entries by key and returns the
 * numbers read, matched and rejected. Some tests write the block by hand to get content that a
 * plain store of the fixture's table would not give.
 */
#include "link/parameter_values_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/device.h"
#include "link/support/table_archive.h"
#include "model/converter_texts.h"
#include "model/name_hash.h"

namespace {

using linktest::TableRow;

// The default index of -1 makes a row without an index, which tests look up with
// FindParameter(name, -1).
TableRow Row(std::string name, std::int32_t index = -1, std::string type = "DEC_dot") {
  TableRow r;
  r.name = std::move(name);
  r.index = index;
  r.type = std::move(type);
  return r;
}

class ValuesBlockTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Row order and count matter: the tests expect five parameters, and ParameterAt(2) must be
    // Lo.L with index 3.
    dir.Write(kParameterTableName, linktest::TableArchive({Row("Addr"), Row("Lo.L", 0, "STORED_DOT"),
                                                           Row("Lo.L", 3, "STORED_DOT"), Row("rEGL", 1, "Отключен:Включен"),
                                                           Row("rEAd", 0, "STORED_DOT")}));
    // The second table also has Addr, so the refusal test can look at the same parameter after the
    // failed load.
    dir.Write(kParameterTableNameM, linktest::TableArchive({Row("Addr"), Row("Lo.L", 3, "STORED_DOT")}));
  }

  // A device on the same table, as a second run of the program would have it.
  std::unique_ptr<Device> Fresh() { return std::make_unique<Device>(); }

  static std::vector<std::uint8_t> Store(const Device& d) {
    platform::ArchiveWriter w;
    d.SerializeValues(w);
    return w.Take();
  }
  // The reader type picks the loading overload of SerializeValues; its exceptions pass through to
  // the test.
  static ValuesLoadResult Load(Device& d, const std::vector<std::uint8_t>& bytes) {
    platform::ArchiveReader r(bytes);
    return d.SerializeValues(r);
  }

  linktest::TableDataDir dir;
};

TEST_F(ValuesBlockTest, KeysCarryTheIndexOrFFFFAndTheNameHash) {
  Device d;
  const model::Parameter& addr = *d.FindParameter("Addr", -1);
  const model::Parameter& lo3 = *d.FindParameter("Lo.L", 3);
  // The index fills the upper 16 bits and the name hash the lower ones: no index gives FFFF, index
  // 3 gives 0003.
  EXPECT_EQ(ParameterValueKey(addr), 0xFFFF0000u | model::NameHash("Addr"));
  EXPECT_EQ(ParameterValueKey(lo3), 0x00030000u | model::NameHash("Lo.L"));
  // With a hash of zero the key check above would pass even if the hash were left out of the key.
  EXPECT_NE(model::NameHash("Addr"), 0);
}

TEST_F(ValuesBlockTest, RoundTripRestoresValuesButNotPolledParameters) {
  // The storing device dies with the lambda, so values seen later can have come only from the
  // bytes.
  auto bytes = [&] {
    Device d;
    d.FindParameter("Addr", -1)->SetValue("16");
    d.FindParameter("Lo.L", 3)->SetValue("-5.500");
    d.FindParameter("Lo.L", 3)->SetStatus("Нет ответа");
    d.FindParameter("rEGL", 1)->SetValue("Включен");
    d.FindParameter("rEGL", 1)->SetChangedByUser(true);
    model::Parameter* polled = d.FindParameter("rEAd", 0);
    // The poll timer is what makes this parameter count as polled, so its value 99.000 must stay
    // out of the block.
    polled->CreatePollTimer();
    polled->SetValue("99.000");
    return Store(d);
  }();

  // Layout: table name, count, polled count, then only the four unpolled entries.
  platform::ArchiveReader head(bytes);
  // The reader moves forward with each call, so these reads must follow the order in which the
  // block was written.
  EXPECT_EQ(head.ReadString(), "parameters.zip");
  EXPECT_EQ(head.ReadU32(), 5u);
  EXPECT_EQ(head.ReadU32(), 1u);
  EXPECT_EQ(head.ReadU32(), 0xFFFF0000u | model::NameHash("Addr"));

  auto d = Fresh();
  d->FindParameter("rEAd", 0)->CreatePollTimer();
  const ValuesLoadResult result = Load(*d, bytes);
  EXPECT_FALSE(result.CountDiffers());
  // Five parameters less the polled one leave four entries, and the same table on both sides
  // matches them all.
  EXPECT_EQ(result.entriesRead, 4u);
  EXPECT_EQ(result.entriesMatched, 4u);
  EXPECT_EQ(d->FindParameter("Addr", -1)->Value(), "16");
  EXPECT_EQ(d->FindParameter("Lo.L", 3)->Value(), "-5.500");
  EXPECT_EQ(d->FindParameter("Lo.L", 3)->Status(), "Нет ответа");
  // Lo.L 0 and Lo.L 3 share a name hash, so this shows that the index half of the key keeps their
  // values apart.
  EXPECT_EQ(d->FindParameter("Lo.L", 0)->Value(), model::texts::kNoData);
  EXPECT_EQ(d->FindParameter("rEGL", 1)->Value(), "Включен");
  EXPECT_TRUE(d->FindParameter("rEGL", 1)->ChangedByUser());
  EXPECT_EQ(d->FindParameter("rEAd", 0)->Value(), model::texts::kNoData);
}

// The table name is compared exactly. A name that differs only in letter case counts as another
// table, and the refusal comes before a value is changed.
TEST_F(ValuesBlockTest, AFileOfAnotherTableIsRefusedEvenByCase) {
  const auto bytes = [&] {
    Device d;
    d.FindParameter("Addr", -1)->SetValue("16");
    return Store(d);
  }();
  for (const char* current : {"parameters_m.zip", "PARAMETERS.ZIP"}) {
    SCOPED_TRACE(current);
    if (std::string(current) == "PARAMETERS.ZIP") {
      // This table is written after the block was stored, so the block still bears the lower-case
      // name. Addr alone is enough for the lookup at the end.
      dir.Write(current, linktest::TableArchive({Row("Addr")}));
    }
    Device d;
    d.LoadParameterTable(current);
    // Without a loaded table the lookup of Addr below would have nothing to find and would
    // dereference null.
    ASSERT_GT(d.ParameterCount(), 0);
    try {
      Load(d, bytes);
      // Reached only if nothing was thrown; FAIL then leaves the test at once.
      FAIL() << "a file of another table was loaded";
    } catch (const TableMismatchError& e) {
      EXPECT_EQ(e.StoredTable(), "parameters.zip");
      EXPECT_EQ(e.CurrentTable(), current);
      EXPECT_EQ(e.Message(), std::string("Файл сохранен на базе таблицы параметров 'parameters.zip',\nа сейчас "
                                         "активна таблица '") +
                                 current +
                                 "'!\n\n(Возможно, файл записан в режиме другой модификации;\nпопробуйте сменить "
                                 "модификацию прибора в программе)");
    }
    EXPECT_EQ(d.FindParameter("Addr", -1)->Value(), model::texts::kNoData);
  }
}

// An entry whose key the table lacks must still be read through to its end, or the next key would
// be taken from the wrong bytes. Here X.Y is skipped and Addr after it still gets 42.
TEST_F(ValuesBlockTest, ADifferentCountLoadsWhatMatchesAndReportsTheWarning) {
  // A file of the same table name written when the table had two parameters more.
  platform::ArchiveWriter w;
  w.WriteString("parameters.zip");
  // Seven stored against five in the table gives the count warning without stopping the load.
  w.WriteU32(7);
  w.WriteU32(0);
  model::Parameter stranger("X.Y");
  stranger.SetValue("1");
  w.WriteU32(ParameterValueKey(stranger));
  stranger.Store(w);
  Device source;
  model::Parameter& addr = *source.FindParameter("Addr", -1);
  addr.SetValue("42");
  w.WriteU32(ParameterValueKey(addr));
  addr.Store(w);
  w.WriteU8(0xAB);  // fewer than four bytes left: no further key
  const auto bytes = w.Take();

  auto d = Fresh();
  const ValuesLoadResult result = Load(*d, bytes);
  EXPECT_TRUE(result.CountDiffers());
  EXPECT_EQ(result.storedCount, 7u);
  EXPECT_EQ(result.currentCount, 5u);
  EXPECT_EQ(result.entriesRead, 2u);
  EXPECT_EQ(result.entriesMatched, 1u);
  EXPECT_EQ(d->FindParameter("Addr", -1)->Value(), "42");
  EXPECT_EQ(result.CountWarning(),
            "Предупреждение:\nВ файле сохранено 7 параметров,\nа в активной таблице режима 5 параметров!");
}

// The name hash ignores case and neither row has an index, so Addr and ADDR get the same key. One
// entry then fills the parameter at position 0 and leaves position 1 without data.
TEST_F(ValuesBlockTest, TwoParametersOfOneKeyTheFirstReceivesTheValue) {
  // The table has to be replaced before the device is constructed, as the device takes its
  // parameters from it.
  dir.Write(kParameterTableName, linktest::TableArchive({Row("Addr"), Row("ADDR")}));
  Device d;
  platform::ArchiveWriter w;
  w.WriteString("parameters.zip");
  w.WriteU32(2);
  w.WriteU32(0);
  model::Parameter value("Addr");
  value.SetValue("3");
  w.WriteU32(ParameterValueKey(value));
  value.Store(w);
  Load(d, w.Take());
  EXPECT_EQ(d.ParameterAt(0).Value(), "3");
  EXPECT_EQ(d.ParameterAt(1).Value(), model::texts::kNoData);
}

// A block cut anywhere: either it loads, or the archive's error comes out; never anything worse, and
// the entries before the cut keep what they read.
TEST_F(ValuesBlockTest, AnEntryMustAgreeWithItsKeyAndNeverReaddressesTheTablesParameter) {
  Device d;
  model::Parameter& lo3 = *d.FindParameter("Lo.L", 3);
  model::Parameter& addr = *d.FindParameter("Addr", -1);
  addr.SetValue("16");
  // Taken before the load, so that the checks below compare with the table's own addressing and
  // not with what an entry brought.
  const bool lo3Indexed = lo3.m_bHasIndex;
  const std::int32_t lo3Offset = lo3.m_nAddressOffset;
  struct Entry {
    std::uint32_t key;
    const char* name;
    bool hasIndex;
    std::int32_t index;
    std::int32_t offset;
    const char* value;
  };
  // Damaged or made to: an entry under a parameter's key that names another parameter, another
  // index, or no index; and one that agrees with its key (the name hash ignores case) but carries
  // another address offset, which the table keeps.
  const Entry entries[] = {
      {ParameterValueKey(lo3), "Lo.X", true, 3, 0, "1.000"},
      {ParameterValueKey(lo3), "Lo.L", true, 4, 0, "2.000"},
      {ParameterValueKey(addr), "Addr", true, 0, 0, "99"},
      {ParameterValueKey(lo3), "LO.L", true, 3, 7, "3.000"},
  };
  platform::ArchiveWriter w;
  w.WriteString(kParameterTableName);
  w.WriteU32(5);
  w.WriteU32(0);
  for (const Entry& e : entries) {
    model::Parameter p(e.name);
    p.SetType("STORED_DOT");
    p.m_bHasIndex = e.hasIndex;
    p.m_nLinearIndex = e.index;
    p.m_nAddressOffset = e.offset;
    p.SetValue(e.value);
    // The key is written apart from the entry's own name and index, which is how the two can be
    // made to disagree.
    w.WriteU32(e.key);
    p.Store(w);
  }
  const ValuesLoadResult result = Load(d, w.Take());
  // Four read are three rejected plus one matched. The first three differ from their key's
  // parameter in name, index, or having an index at all; the last differs in letter case and
  // offset, so its value 3.000 is taken while the table's spelling and offset stay.
  EXPECT_EQ(result.entriesRead, 4u);
  EXPECT_EQ(result.entriesRejected, 3u);
  EXPECT_EQ(result.entriesMatched, 1u);
  EXPECT_EQ(addr.Value(), "16");
  EXPECT_FALSE(addr.m_bHasIndex);
  EXPECT_EQ(lo3.Value(), "3.000");
  EXPECT_EQ(lo3.Name(), "Lo.L");
  EXPECT_EQ(lo3.m_bHasIndex, lo3Indexed);
  EXPECT_EQ(lo3.m_nLinearIndex, 3);
  EXPECT_EQ(lo3.m_nAddressOffset, lo3Offset);
  EXPECT_NE(result.RejectedWarning().find("В файле 3 записей"), std::string::npos) << result.RejectedWarning();

  // A block stored by the device itself has keys and entries that agree, so the rejection warning
  // is empty.
  platform::ArchiveWriter clean;
  d.SerializeValues(clean);
  EXPECT_TRUE(Load(*Fresh(), clean.Take()).RejectedWarning().empty());
}

// Cuts the block at each length from zero to one byte short. A cut may load or raise the archive's
// error, but a shortened table name must not be reported as a different table.
TEST_F(ValuesBlockTest, TruncatedBlocksFailCleanly) {
  const auto bytes = [&] {
    Device d;
    for (auto& p : d.Parameters()) p.SetValue("1");
    return Store(d);
  }();
  int failures = 0;
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    // A new device for each cut keeps values loaded by an earlier, longer or shorter part from
    // hiding a loss.
    auto d = Fresh();
    const std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    try {
      Load(*d, part);
    } catch (const TableMismatchError&) {
      ADD_FAILURE() << "a cut table name must not read as another table, cut " << cut;
    } catch (const platform::ArchiveError&) {
      // Not each cut has to fail: one that falls between two entries leaves a shorter block that
      // still reads. Hence the final check asks just for more than zero failures.
      ++failures;
    }
    if (cut == bytes.size() - 1) {
      EXPECT_EQ(d->ParameterAt(2).Value(), "1");  // only the last entry is short
    }
  }
  EXPECT_GT(failures, 0);
}

}  // namespace
