/*
 * Tests the reading of tree records against golden bytes and against records made by the test
 * writer. The golden file is checked field by field first and then compared with the writer's
 * output, which backs the later tests that build their input with that writer. Those tests alter
 * the encoded bytes or sizes by hand to reach what the writer does not produce: texts without a
 * terminator and a record cut short.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "model/support/tree_records_writer.h"
#include "model/tree_record.h"

namespace model {
namespace {

using testing::Bytes;

Bytes GoldenRecords() { return testing::ReadGoldenHexFile(std::string(GVZ_SOURCE_DIR) + "/data/golden/tree_records.hex"); }

TEST(TreeRecordTest, ReadsTheHandWrittenGoldenRecords) {
  const Bytes bytes = GoldenRecords();
  // A wrong size stops the test here, before At is asked for records that do not exist.
  ASSERT_EQ(bytes.size(), 3 * kTreeRecordSize);
  const TreeRecordStream stream(bytes);
  ASSERT_EQ(stream.size(), 3u);

  const TreeRecord branch = stream.At(0);
  ASSERT_TRUE(branch.IsBranch());
  const TreeBranchRecord& b = branch.Branch();
  EXPECT_EQ(b.countA, 0);
  EXPECT_EQ(b.countB, 1);
  EXPECT_EQ(b.countC, 1);
  // The sum of the three counts: 0 + 1 + 1.
  EXPECT_EQ(b.ChildCount(), 2);
  EXPECT_EQ(b.number, 2);
  EXPECT_EQ(b.image, 4);
  EXPECT_EQ(b.selectedImage, 5);
  EXPECT_EQ(b.elementKind, 100);
  EXPECT_EQ(b.name, "Сетевые параметры прибора");
  EXPECT_EQ(b.x, 150);
  // A negative value shows that the coordinates are read as signed numbers.
  EXPECT_EQ(b.y, -120);
  EXPECT_EQ(b.width, 300);
  EXPECT_EQ(b.height, 80);
  EXPECT_EQ(b.label, "Сеть_RS-485");

  const TreeRecord connector = stream.At(1);
  ASSERT_TRUE(connector.IsConnector());
  EXPECT_EQ(connector.Connector().text, "Ссылка №1 на зону ИМ");
  EXPECT_EQ(connector.Connector().linkText, "Зона_ИМ_#");
  EXPECT_EQ(connector.Connector().parameterName, "PCP.i");
  EXPECT_EQ(connector.Connector().lowest, 1);
  EXPECT_EQ(connector.Connector().highest, 2);

  const TreeRecord reference = stream.At(2);
  ASSERT_TRUE(reference.IsParameterReference());
  EXPECT_EQ(reference.kind, 3);
  EXPECT_EQ(reference.Reference().index, 0);
  EXPECT_TRUE(reference.Reference().readOnly);
  EXPECT_EQ(reference.Reference().slot, 3);
  EXPECT_EQ(reference.Reference().caption, "Вход коммутатора №2");
}

// The writer the other tests describe their trees with gives the golden bytes too.
TEST(TreeRecordTest, TestWriterMatchesTheGoldenRecords) {
  const Bytes golden = GoldenRecords();
  const TreeRecordStream stream(golden);
  testing::TreeRecordsWriter w;
  // The branch is the decoded golden one, so this record makes a round trip; the other two are
  // spelled out by hand.
  w.Branch(stream.At(0).Branch());
  w.Connector("Ссылка №1 на зону ИМ", "Зона_ИМ_#", "PCP.i", 1, 2);
  w.Reference(0, 3, true, "Вход коммутатора №2");
  EXPECT_EQ(w.bytes(), golden);
}

TEST(TreeRecordTest, AnyKindButOneAndTwoIsAReference) {
  // 0 and 255 are the ends of the byte's range. The loop variable is an int so that a failure
  // prints a number, not a character.
  for (int kind : {0, 3, 7, 255}) {
    Bytes r = testing::EncodeTreeRecord(TreeParameterReference{42, false, 1, ""}, static_cast<std::uint8_t>(kind));
    const TreeRecordStream stream(r);
    const TreeRecord record = stream.At(0);
    EXPECT_TRUE(record.IsParameterReference()) << kind;
    EXPECT_EQ(record.Reference().index, 42) << kind;
  }
}

// A field that fills its width without a terminator ends at the field's end, not in the next field.
TEST(TreeRecordTest, UnterminatedFieldsEndAtTheirWidth) {
  Bytes r = testing::EncodeTreeRecord(TreeBranchRecord{});
  // The fields are filled by hand because the writer cuts a text to keep a zero at its end.
  std::fill(r.begin() + tree_layout::kName, r.begin() + tree_layout::kName + tree_layout::kNameWidth, 'N');
  // The label is filled up to the record's end, so a reader that looked on for a terminator would
  // leave the record.
  std::fill(r.begin() + tree_layout::kLabel, r.end(), 'L');
  // Setting the low byte is enough: the encoder left the other three zero, so the field reads as
  // 7.
  r[tree_layout::kSchemeX] = 7;
  const TreeRecord record = TreeRecordStream(r).At(0);
  EXPECT_EQ(record.Branch().name, std::string(tree_layout::kNameWidth, 'N'));
  EXPECT_EQ(record.Branch().x, 7);
  EXPECT_EQ(record.Branch().label, std::string(tree_layout::kLabelWidth, 'L'));

  Bytes c = testing::EncodeTreeRecord(TreeConnectorRecord{});
  // Filling right up to kLowest leaves no zero between the name and the number that follows it.
  std::fill(c.begin() + tree_layout::kParameterName, c.begin() + tree_layout::kLowest, 'P');
  c[tree_layout::kLowest] = 5;
  const TreeRecord link = TreeRecordStream(c).At(0);
  EXPECT_EQ(link.Connector().parameterName, std::string(tree_layout::kParameterNameWidth, 'P'));
  EXPECT_EQ(link.Connector().lowest, 5);
}

TEST(TreeRecordTest, PartialRecordAtTheEndIsNoRecord) {
  // The bytes are copied, as bytes() returns a reference into a temporary writer that is gone
  // after this statement.
  Bytes bytes = testing::TreeRecordsWriter().Branch("a", 0).Branch("b", 0).bytes();
  // The second record is now one byte short, so it must not be counted at all.
  bytes.resize(bytes.size() - 1);
  const TreeRecordStream stream(bytes);
  EXPECT_EQ(stream.size(), 1u);
  EXPECT_TRUE(stream.Has(0));
  EXPECT_FALSE(stream.Has(1));
  EXPECT_EQ(TreeRecordStream(std::span<const std::uint8_t>()).size(), 0u);
}

TEST(TreeRecordTest, ChildCountIsTheSumAndNeverNegativeOrOverflowing) {
  struct Case {
    std::int32_t a, b, c;
    std::int64_t expected;
  };
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  // The limit at zero applies to the sum, not to each count: {5, -2, 0} gives 3, not 5, while {-5,
  // 2, 1} sums to -2 and gives 0. Three times kMax is 6442450941, which needs the 64-bit result;
  // three times kMin must end at 0 without wrapping to a positive number.
  const Case cases[] = {
      {2, 0, 1, 3}, {0, 0, 0, 0}, {-5, 2, 1, 0}, {5, -2, 0, 3}, {kMax, kMax, kMax, 3 * std::int64_t{kMax}}, {kMin, kMin, kMin, 0},
  };
  for (const Case& c : cases) {
    TreeBranchRecord b;
    b.countA = c.a;
    b.countB = c.b;
    b.countC = c.c;
    EXPECT_EQ(b.ChildCount(), c.expected) << c.a << " " << c.b << " " << c.c;
  }
}

}  // namespace
}  // namespace model
