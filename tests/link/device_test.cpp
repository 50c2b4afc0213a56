/*
 * Checks how a Device loads its parameter table from a gzip archive on disk, places the parameters
 * in slots, finds them again and reads missing values automatically. The fixture writes the
 * archive into its own data directory first and makes the Device afterwards, because the default
 * constructor loads the table at once. The tests then look at the result through the Device's
 * lookups and, where loading fails, through TableProblem(). A second fixture puts a scripted
 * reader in the place of real traffic, and a third points at the tables that the build produces.
 */
#include "link/device.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "link/support/table_archive.h"
#include "model/converter_texts.h"

namespace {

using linktest::TableRow;

// Fills in just the fields that the placement and lookup tests vary. An index of -1 stands for a
// parameter without an index.
TableRow Row(std::string name, std::int32_t index = -1, std::int32_t typeCode = 0) {
  TableRow r;
  r.name = std::move(name);
  r.index = index;
  r.typeCode = typeCode;
  return r;
}

class DeviceTest : public ::testing::Test {
protected:
  // Writing again under the same name changes the file but not a Device that has already loaded
  // it.
  void WriteTable(const std::vector<TableRow>& rows, const std::string& name = kParameterTableName) {
    dir.Write(name, linktest::TableArchive(rows));
  }
  std::unique_ptr<Device> MakeDevice() { return std::make_unique<Device>(); }
  // Returns copies, so a list stays valid after the parameters it was taken from are replaced.
  std::vector<std::string> Names(const Device& d) {
    std::vector<std::string> out;
    for (const auto& p : d.Parameters()) out.push_back(p.Name());
    return out;
  }

  linktest::TableDataDir dir;
};

TEST_F(DeviceTest, ConstructionLoadsTheTableAndSetsTheGlobalPointer) {
  WriteTable({Row("a"), Row("b", 3), Row("c")});
  {
    // The block ends the Device's life early, so that the check after it can see g_Device cleared.
    Device device;
    EXPECT_EQ(g_Device, &device);
    EXPECT_EQ(device.TableName(), "parameters.zip");
    EXPECT_EQ(Names(device), (std::vector<std::string>{"a", "b", "c"}));
    for (const auto& p : device.Parameters()) EXPECT_TRUE(p.m_bAutoReadable);
  }
  EXPECT_EQ(g_Device, nullptr);
}

TEST_F(DeviceTest, EventsStartUnsignalledWithTheirResetKinds) {
  WriteTable({});
  Device d;
  struct Case {
    platform::Event* event;
    bool manual;
  };
  const auto ops = d.OperationEvents();
  // Operation events 2 and 3 reset automatically; the other seven and the cancel event are manual.
  const Case cases[] = {{ops[0], true}, {ops[1], true}, {ops[2], false}, {ops[3], false}, {ops[4], true},
                        {ops[5], true}, {ops[6], true}, {ops[7], true},  {ops[8], true},  {&d.m_hCancelEvent, true}};
  EXPECT_EQ(ops[0], &d.m_hReadAllEvent);
  EXPECT_EQ(ops[3], &d.m_hWriteAllEvent);
  EXPECT_EQ(ops[8], &d.m_hGroupEvent);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(cases[i].event->IsSet());
    cases[i].event->Set();
    // A wait of zero takes the signal from an automatic event and leaves a manual one set. IsSet()
    // afterwards therefore equals `manual`, which tells the two kinds apart without a second
    // thread.
    EXPECT_TRUE(cases[i].event->Wait(std::chrono::milliseconds(0)));
    EXPECT_EQ(cases[i].event->IsSet(), cases[i].manual);
  }
  EXPECT_FALSE(d.m_TransmitThread.joinable());
  EXPECT_FALSE(d.m_ScanThread.joinable());
}

TEST_F(DeviceTest, MissingArchiveGivesAnEmptyTableUnderItsName) {
  // Construction succeeds without the file: the table keeps the requested name, and lookups and
  // automatic reading simply find nothing.
  Device d;
  EXPECT_EQ(d.ParameterCount(), 0);
  EXPECT_EQ(d.TableName(), "parameters.zip");
  EXPECT_EQ(d.FindParameter("a", -1), nullptr);
  EXPECT_FALSE(d.ReadNextMissingValue());
}

TEST_F(DeviceTest, TheSameTableNameLeavesEverythingUntouched) {
  WriteTable({Row("a"), Row("b")});
  Device d;
  model::Parameter* a = d.FindParameter("a", -1);
  ASSERT_NE(a, nullptr);
  // Value and flag are moved away from their loaded state, so a reload would show as a lost value
  // and not only as a different pointer.
  a->SetValue("12");
  a->m_bAutoReadable = false;
  WriteTable({Row("other")});  // not read again
  d.LoadParameterTable("parameters.zip");
  EXPECT_EQ(d.FindParameter("a", -1), a);
  EXPECT_EQ(a->Value(), "12");
  EXPECT_FALSE(a->m_bAutoReadable);
  EXPECT_EQ(d.ParameterCount(), 2);
}

TEST_F(DeviceTest, AnotherTableReplacesTheParametersAndTheirTables) {
  WriteTable({Row("n.Obj", -1, 200), Row("a")});
  // Both tables have a record with code 200, so the structure entry has to move to the new object
  // instead of keeping the old pointer.
  WriteTable({Row("n.Obj", -1, 200), Row("m1"), Row("m2")}, kParameterTableNameM);
  Device d;
  // Good only until the next load, which replaces the parameters. That is why the cell holding it
  // has to read as null afterwards.
  model::Parameter* slotted = d.FindParameter("a", -1);
  ASSERT_TRUE(d.SetBlockParameter(0, 0, 0, 0, *slotted));
  d.LoadParameterTable(kParameterTableNameM);
  EXPECT_EQ(d.TableName(), "parameters_m.zip");
  EXPECT_EQ(Names(d), (std::vector<std::string>{"n.Obj", "m1", "m2"}));
  EXPECT_EQ(d.Structure().Get(200, 0), d.FindParameter("n.Obj", -1));
  EXPECT_EQ(d.GetBlockParameter(0, 0, 0, 0), nullptr);  // nothing points into the old table
  // Freeing clears the name as well. If the name stayed, a later load under it would be taken for
  // the table already present and skipped.
  d.FreeParameterTable();
  EXPECT_EQ(d.ParameterCount(), 0);
  EXPECT_EQ(d.TableName(), "");
  EXPECT_EQ(d.Structure().Get(200, 0), nullptr);
}

// The codes from 100 up that are used here name a place in the structure: in.PS with code 100 and
// index 4 lands in entry 1, and r.in.2 with code 102 and index 130 lands in entry 1 with linear
// index 120. Codes 4, -2 and INT_MIN are kept as the slot kind instead. A placement that does not
// fit costs a record its slot but not its row, so the count stays at nine.
TEST_F(DeviceTest, TypeCodesPlaceOrBecomeSlotKinds) {
  TableRow negative = Row("neg", -3, 105);
  negative.indexInAddress = 1;  // an index of -3 then counts: no entry has it
  WriteTable({Row("in.PS", 4, 100), Row("bad", 1000, 100), negative, Row("r.in.2", 130, 102),
              Row("kind", 0, 4), Row("minus", -1, -2), Row("huge", INT_MAX, 109), Row("big", 0, INT_MIN),
              Row("n.Obj", -1, 200)});
  Device d;
  EXPECT_EQ(d.ParameterCount(), 9);
  EXPECT_EQ(d.Structure().Get(100, 1), d.FindParameter("in.PS", -1));
  EXPECT_EQ(d.Structure().Get(100, 0), nullptr);
  // An index of -3 must neither fall to entry 0 nor reach another one, so entries 0 to 7 are all
  // checked.
  for (int e = 0; e < 8; ++e) EXPECT_EQ(d.Structure().Get(105, e), nullptr);
  EXPECT_EQ(d.Structure().Get(102, 1), d.FindParameter("r.in.2", -1));
  EXPECT_EQ(d.FindParameter("r.in.2", -1)->m_nLinearIndex, 120);
  EXPECT_EQ(d.Structure().Get(200, 0), d.FindParameter("n.Obj", -1));
  EXPECT_EQ(d.FindParameter("bad", -1)->m_ppSlot, nullptr);
  EXPECT_EQ(d.FindParameter("kind", -1)->m_nSlotKind, 4);
  EXPECT_EQ(d.FindParameter("minus", -1)->m_nSlotKind, -2);
  EXPECT_EQ(d.FindParameter("big", -1)->m_nSlotKind, INT_MIN);
  EXPECT_EQ(d.FindParameter("in.PS", -1)->m_nSlotKind, 0);
}

// Names match without regard to case, and -1 takes the first match: LO.L gives row 0 although rows
// 1 and 2 fit too. A given index has to match as well, so 5 finds lo.l in row 2, while 4 finds
// nothing although the name exists.
TEST_F(DeviceTest, FindParameter) {
  WriteTable({Row("Lo.L", 0), Row("Lo.L", 3), Row("lo.l", 5), Row("Addr")});
  Device d;
  EXPECT_EQ(d.FindParameter("LO.L", -1), &d.ParameterAt(0));
  EXPECT_EQ(d.FindParameter("Lo.L", 3), &d.ParameterAt(1));
  EXPECT_EQ(d.FindParameter("Lo.L", 5), &d.ParameterAt(2));
  EXPECT_EQ(d.FindParameter("Lo.L", 4), nullptr);
  EXPECT_EQ(d.FindParameter("addr", 0), &d.ParameterAt(3));  // no index: linear index 0
  EXPECT_EQ(d.FindParameter("Hi.L", -1), nullptr);
}

TEST_F(DeviceTest, BlockSlotsAreBoundedAndTheFifthTableAddsTheEntryToTheRow) {
  WriteTable({Row("a"), Row("b")});
  Device d;
  model::Parameter& a = d.ParameterAt(0);
  model::Parameter& b = d.ParameterAt(1);
  struct Case {
    int table, object, element, entry;
    bool fits;
  };
  // The cases sit on both sides of the limits: table 0 takes element 119 and entry 15, but not
  // element 120 or entry 16. In table 4, object 7, element 100 and entry 19 make row 7 * 120 + 100
  // + 19 = 959, and entry 20 is refused. With INT_MAX the product would overflow an int, so the
  // bounds have to be checked before the row is computed.
  const Case cases[] = {
      {0, 1, 119, 15, true}, {0, 1, 120, 0, false}, {0, 0, 0, 16, false}, {1, 0, 5, 9, true},
      {1, 0, 5, 10, false},  {2, 1, 3, 1, true},    {3, 7, 119, 3, true}, {3, 8, 0, 0, false},
      {4, 7, 100, 19, true}, {4, 7, 100, 20, false}, {5, 0, 0, 0, false}, {-1, 0, 0, 0, false},
      {0, -1, 0, 0, false},  {0, 0, -1, 0, false},  {0, 0, 0, -1, false}, {3, INT_MAX, INT_MAX, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.table << "/" << c.object << "/" << c.element << "/" << c.entry);
    EXPECT_EQ(d.SetBlockParameter(c.table, c.object, c.element, c.entry, a), c.fits);
    // Reading keeps the same bounds: coordinates refused for a write give null, not some other
    // cell. The free function has to agree with the member.
    EXPECT_EQ(d.GetBlockParameter(c.table, c.object, c.element, c.entry), c.fits ? &a : nullptr);
    EXPECT_EQ(GetBlockParameter(c.table, c.object, c.element, c.entry), c.fits ? &a : nullptr);
  }
  // Table 5: row 0 * 120 + 10 entry 5 is the cell of row 15.
  ASSERT_TRUE(d.SetBlockParameter(4, 0, 10, 5, b));
  EXPECT_EQ(d.GetBlockParameter(4, 0, 15, 0), &b);
  // Another split of the same sum, 12 + 3 = 15, so it reaches the same cell.
  EXPECT_EQ(d.GetBlockParameter(4, 0, 12, 3), &b);

  // Reset has to clear both directions, the cells and each parameter's m_ppSlot, or one side would
  // go on pointing at the other.
  d.Reset();
  EXPECT_EQ(d.GetBlockParameter(4, 0, 15, 0), nullptr);
  EXPECT_EQ(d.GetBlockParameter(0, 1, 119, 15), nullptr);
  EXPECT_EQ(a.m_ppSlot, nullptr);
  EXPECT_EQ(b.m_ppSlot, nullptr);
}

TEST_F(DeviceTest, ResetReleasesPollTimersAndMakesEveryParameterEligibleForAutomaticReadingAgain) {
  WriteTable({Row("a"), Row("b")});
  Device d;
  model::Parameter& a = d.ParameterAt(0);
  a.CreatePollTimer();
  ASSERT_EQ(a.StartPollTimer(), 0);
  d.Reset();
  EXPECT_FALSE(a.PollActive());
  // The timer is closed, so the parameter counts as not polled again (the values block stores it).
  EXPECT_FALSE(a.HasPollTimer());
  // A structure rebuilt on the same table (another file, another level) reads the missing values again.
  int reads = 0;
  // The comma expression counts the call and returns 1, a failed read that leaves the value
  // missing. Each parameter is tried once and then passed over, which ends the loop after two
  // reads; the assertion stops it if one were offered again and again.
  d.SetParameterReader([&reads](model::Parameter&) { return ++reads, 1; });
  while (d.ReadNextMissingValue()) ASSERT_LE(reads, 2);
  EXPECT_EQ(reads, 2);
  // The failures above took both parameters out of automatic reading, so the third read below
  // happens only if Reset puts them back.
  d.Reset();
  for (const auto& p : d.Parameters()) EXPECT_TRUE(p.m_bAutoReadable);
  EXPECT_TRUE(d.ReadNextMissingValue());
  EXPECT_EQ(reads, 3);
}

// Automatic reading through a scripted reader: each read either delivers a value or fails with a status.
class AutoReadTest : public DeviceTest {
protected:
  void SetUp() override {
    WriteTable({Row("p0"), Row("p1"), Row("p2"), Row("p3"), Row("p4")});
    device = MakeDevice();
    device->SetParameterReader([this](model::Parameter& p) {
      // Noted before the outcome is decided, so `reads` lists failed attempts too, in the order
      // they were made.
      reads.push_back(p.Name());
      if (failing.count(p.Name())) {
        p.SetStatus("Нет ответа");
        return 1;
      }
      // A failure that leaves no status text; the parameter has to be passed over all the same.
      if (failingWithoutText.count(p.Name())) return 1;
      p.SetValue("1");
      return 0;
    });
  }
  std::unique_ptr<Device> device;
  std::vector<std::string> reads;
  std::set<std::string> failing;
  std::set<std::string> failingWithoutText;  // a graph node beyond the node count, a negative index
};

// p1 has a value and p3 has a poll timer, so neither is offered. p0 succeeds, p2 and p4 fail, and
// a failed parameter does not come up again: three reads, then false. The limit of 10 only keeps a
// broken loop from running on.
TEST_F(AutoReadTest, ReadsTheMissingValuesInTurnAndPassesOverFailures) {
  device->ParameterAt(1).SetValue("7");        // has a value
  device->ParameterAt(3).CreatePollTimer();    // polled
  failing = {"p2"};
  failingWithoutText = {"p4"};
  while (device->ReadNextMissingValue()) ASSERT_LE(reads.size(), 10u);
  EXPECT_EQ(reads, (std::vector<std::string>{"p0", "p2", "p4"}));
  EXPECT_EQ(device->ParameterAt(2).Status(), "Нет ответа");
  EXPECT_EQ(device->ParameterAt(4).Status(), "");
  EXPECT_EQ(device->ParameterAt(3).Value(), model::texts::kNoData);
}

TEST_F(AutoReadTest, StartsAtTheCursorAndWraps) {
  for (int i : {0, 1}) device->ParameterAt(i).SetValue("5");
  ASSERT_TRUE(device->ReadNextMissingValue());
  // The cursor rests on the parameter just read, not on the one after it.
  EXPECT_EQ(device->AutoReadCursor(), 2);
  for (int i = 0; i < 5; ++i) device->ParameterAt(i).SetValue("5");
  // The no-data text makes p0 missing again. As the others are filled, the search from p2 reaches
  // it only by going past the end of the table.
  device->ParameterAt(0).SetValue(model::texts::kNoData);
  ASSERT_TRUE(device->ReadNextMissingValue());  // from p2 on, wrapping to p0
  EXPECT_EQ(reads, (std::vector<std::string>{"p2", "p0"}));
  EXPECT_EQ(device->AutoReadCursor(), 0);
}

TEST_F(AutoReadTest, NothingQualifiesOrNoReader) {
  for (auto& p : device->Parameters()) p.SetValue("5");
  EXPECT_FALSE(device->ReadNextMissingValue());
  // A search without a hit leaves the cursor where it was.
  EXPECT_EQ(device->AutoReadCursor(), 0);
  device->ParameterAt(4).SetValue(model::texts::kNoData);
  // p4 qualifies by now, so the false result is due to the absent reader alone.
  device->SetParameterReader(nullptr);
  EXPECT_FALSE(device->ReadNextMissingValue());
  EXPECT_TRUE(reads.empty());
}

// --- damaged and crafted archives ---

std::vector<TableRow> MixedRows() {
  std::vector<TableRow> rows;
  for (int i = 0; i < 12; ++i) {
    // Indices run from -50 to 357, odd rows get codes 101 to 111 and even rows -2 to 8. The
    // descriptions grow from 10 to 230 bytes, so the records differ in length as well as in
    // content.
    TableRow r = Row("p" + std::to_string(i), i * 37 - 50, i % 2 ? 100 + i : i - 2);
    r.description = std::string(static_cast<std::size_t>(10 + i * 20), static_cast<char>('a' + i));
    r.type = i % 3 ? "DEC_dot" : "Один:Два:Три";
    r.defaultText = i % 4 ? "?1" : "x_y";
    r.attrPeriod = i % 5;
    rows.push_back(r);
  }
  return rows;
}

TEST_F(DeviceTest, TruncatedArchivesAreRefused) {
  const auto rows = MixedRows();
  const std::string archive = linktest::TableArchive(rows);
  // An archive under 200 bytes is cut at every length, a longer one at every seventh, which limits
  // the number of loads. Cut 0 gives an empty file, which is refused like the others.
  for (std::size_t cut = 0; cut < archive.size(); cut += archive.size() < 200 ? 1 : 7) {
    SCOPED_TRACE(cut);
    dir.Write(kParameterTableName, archive.substr(0, cut));
    Device d;
    EXPECT_EQ(d.ParameterCount(), 0);
    // rfind from position 0 is a prefix test: the problem text starts with the path, and the
    // reason after the newline is left open because it may vary with the cut.
    EXPECT_EQ(d.TableProblem().rfind(dir.path() + kParameterTableName + "\n", 0), 0u) << d.TableProblem();
  }
  dir.Write(kParameterTableName, archive);
  Device whole;
  EXPECT_EQ(whole.ParameterCount(), static_cast<int>(rows.size()));
  EXPECT_EQ(whole.TableProblem(), "");
}

// A damaged archive gives either its whole table (the damage hit a byte that does not count, such as
// the header's time stamp) or none; never some of it, never a changed record.
TEST_F(DeviceTest, CorruptedArchivesGiveTheWholeTableOrNone) {
  const auto rows = MixedRows();
  const std::string archive = linktest::TableArchive(rows);
  // The fixed seed makes this xorshift sequence the same on each run, so a failing round can be
  // repeated. It must not be zero, because the shifts would then give zero for ever.
  std::uint32_t x = 2463534242u;
  int refused = 0;
  for (int round = 0; round < 300; ++round) {
    std::string bad = archive;
    // Rounds damage one to four bytes in turn. The new byte can equal the old one, and then the
    // archive is still whole.
    for (int flips = 0; flips < 1 + round % 4; ++flips) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      bad[x % bad.size()] = static_cast<char>(x >> 24);
    }
    dir.Write(kParameterTableName, bad);
    Device d;
    SCOPED_TRACE(round);
    if (d.TableProblem().empty()) {
      ASSERT_EQ(d.ParameterCount(), static_cast<int>(rows.size()));
      for (int i = 0; i < d.ParameterCount(); ++i) {
        EXPECT_EQ(d.ParameterAt(i).Name(), rows[static_cast<std::size_t>(i)].name);
        EXPECT_EQ(d.ParameterAt(i).Type(), rows[static_cast<std::size_t>(i)].type);
      }
    } else {
      ++refused;
      ASSERT_EQ(d.ParameterCount(), 0);
    }
  }
  // Without this count the test would also pass if no damage were ever noticed.
  EXPECT_GT(refused, 250);
}

TEST_F(DeviceTest, ATableNameThatLeadsToNoFileIsReportedWithoutWaiting) {
  // A FIFO in the table's place would hold the start-up in its open until somebody writes to it.
  const std::string path = dir.path() + kParameterTableName;
  // A failed ASSERT_EQ leaves only the lambda, so the loop below goes on after it.
  const auto makeFifo = [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); };
  const auto makeFolder = [&] { std::filesystem::create_directory(path); };
  // Reading /dev/zero never reaches an end, so the loader has to refuse it before reading.
  const auto makeDeviceLink = [&] { std::filesystem::create_symlink("/dev/zero", path); };
  // The lambdas have three different types; std::function gives them the one type that the list
  // needs.
  for (const auto& make : {std::function<void()>(makeFifo), std::function<void()>(makeFolder),
                           std::function<void()>(makeDeviceLink)}) {
    std::filesystem::remove_all(path);
    make();
    Device d;
    EXPECT_EQ(d.ParameterCount(), 0);
    EXPECT_EQ(d.TableName(), kParameterTableName);
    EXPECT_EQ(d.TableProblem(), path + "\n" + GzipCheckText(GzipCheck::kNotAFile));
  }
  // Takes away the link itself, not the /dev/zero behind it.
  std::filesystem::remove_all(path);
}

TEST_F(DeviceTest, AWrongTrailerSizeRefusesTheTable) {
  const std::string data = linktest::EncodeRecords({Row("a"), Row("b"), Row("c")});
  std::string archive = linktest::Gzip(data);
  // The last four bytes of a gzip file hold the uncompressed length, low byte first. Each call
  // overwrites the same four, so the passes do not build on one another.
  const auto setTrailerSize = [&](std::uint32_t size) {
    for (int i = 0; i < 4; ++i) archive[archive.size() - 4 + static_cast<std::size_t>(i)] = static_cast<char>(size >> (8 * i));
  };
  // Claims 1.8 million records, fewer than the data holds, none.
  for (std::uint32_t size : {0xFFFFFFFFu, 2u * 2343u + 100u, 0u}) {
    SCOPED_TRACE(size);
    setTrailerSize(size);
    dir.Write(kParameterTableName, archive);
    Device d;
    EXPECT_EQ(d.ParameterCount(), 0);
    EXPECT_EQ(d.TableName(), kParameterTableName);
    EXPECT_EQ(d.TableProblem(), dir.path() + kParameterTableName + "\n" + GzipCheckText(GzipCheck::kSize));
  }
}

// With kByStructure the constructor loads nothing. EnsureParameterTable() then brings in the
// default table only if there is none yet. Here both it and LoadParameterTable() return true when
// they have loaded a table and false when they left the present one alone.
TEST_F(DeviceTest, TheTableCanWaitForTheStructureThatNamesIt) {
  WriteTable({Row("a")});
  WriteTable({Row("m1"), Row("m2")}, kParameterTableNameM);
  {
    Device d(Device::TableLoad::kByStructure);
    EXPECT_EQ(d.TableName(), "");
    EXPECT_EQ(d.ParameterCount(), 0);
    EXPECT_TRUE(d.EnsureParameterTable());
    EXPECT_EQ(Names(d), (std::vector<std::string>{"a"}));
    EXPECT_FALSE(d.EnsureParameterTable());
  }
  Device d(Device::TableLoad::kByStructure);
  EXPECT_TRUE(d.LoadParameterTable(kParameterTableNameM));
  EXPECT_FALSE(d.LoadParameterTable(kParameterTableNameM));
  EXPECT_FALSE(d.EnsureParameterTable()) << "a structure's own table stays";
  EXPECT_EQ(Names(d), (std::vector<std::string>{"m1", "m2"}));
}

// --- the demo data directory that the build writes ---

class DemoTableTest : public ::testing::Test {
protected:
  // The slash is needed because a path is made by appending the archive's name directly to the
  // directory.
  void SetUp() override { dir.PointAt(std::string(GVZ_TEST_DATA_DIR) + "/"); }
  linktest::TableDataDir dir;
};

TEST_F(DemoTableTest, BothTablesLoadWithTheirKnownRecords) {
  Device d;
  ASSERT_GT(d.ParameterCount(), 4800) << "is the demo_data target built?";
  const model::Parameter* addr = d.FindParameter("Addr", -1);
  ASSERT_NE(addr, nullptr);
  EXPECT_EQ(addr, &d.ParameterAt(9));
  EXPECT_FALSE(addr->m_bHasIndex);
  EXPECT_EQ(addr->Type(), "DEC_dot");
  EXPECT_DOUBLE_EQ(addr->Lower(), 1.0);
  EXPECT_DOUBLE_EQ(addr->Upper(), 2047.0);
  EXPECT_EQ(addr->GetDescription(), "Собственный адрес прибора");
  EXPECT_EQ(addr->Value(), model::texts::kNoData);

  const model::Parameter* objects = d.Structure().Get(200, 0);
  ASSERT_NE(objects, nullptr);
  EXPECT_EQ(objects->Name(), "n.Obj");
  EXPECT_EQ(objects->m_strDefault, "2");
  ASSERT_NE(d.Structure().Get(102, 1), nullptr);
  EXPECT_EQ(d.Structure().Get(102, 1)->Name(), "r.in.2");
  EXPECT_EQ(d.Structure().Get(102, 1)->m_nLinearIndex, 120);
  ASSERT_NE(d.Structure().Get(100, 1), nullptr);
  EXPECT_EQ(d.Structure().Get(100, 1)->m_nLinearIndex, 4);
  EXPECT_NE(d.Structure().Get(109, 23), nullptr);
  const model::Parameter* regulator = d.FindParameter("rEGL", 3);
  ASSERT_NE(regulator, nullptr);
  EXPECT_EQ(regulator->m_strDefault, "Отключен");

  // Names and indices are copied because the load below replaces the parameters. The pointers
  // obtained above must not be used after it.
  std::vector<std::pair<std::string, int>> records;
  for (const auto& p : d.Parameters()) records.emplace_back(p.Name(), p.m_nLinearIndex);

  // The modifications' table holds the same records in the same order (a tree may be paired with
  // either), and only says that there is one object.
  d.LoadParameterTable(kParameterTableNameM);
  ASSERT_EQ(d.ParameterCount(), static_cast<int>(records.size()));
  for (std::size_t i = 0; i < records.size(); ++i) {
    const model::Parameter& p = d.ParameterAt(static_cast<int>(i));
    ASSERT_EQ(std::make_pair(p.Name(), p.m_nLinearIndex), records[i]) << "record " << i;
  }
  EXPECT_EQ(d.Structure().Get(200, 0)->m_strDefault, "1");
  EXPECT_NE(d.Structure().Get(109, 23), nullptr);
  int kindMinus2 = 0;
  for (const auto& p : d.Parameters()) kindMinus2 += p.m_nSlotKind == -2;
  EXPECT_EQ(kindMinus2, 240);
}

}  // namespace
