// The DBF export and import of the configuration's parameters: the rows written byte by byte as the
// table layout gives them, and the import applied to the demo structure's main tree.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/support/file_size_limit.h"

#include <string>
#include <vector>

#include "app/dbf_exchange.h"
#include "app/dbf_exchange_texts.h"
#include "app/gvz880_doc_texts.h"
#include "app/qt_prompt.h"
#include "app/support/doc_fixture.h"
#include "app/support/message_box_driver.h"
#include "model/app_state.h"
#include "model/desc_branch.h"
#include "model/parameter.h"
#include "model/converter_texts.h"
#include "platform/text.h"

namespace app::testing {
namespace {

using Text = model::ParameterDbfRecord::Text;

std::string Pad(std::string_view text, std::size_t width) {
  std::string out(text);
  out.resize(width, ' ');
  return out;
}

std::string RowText(const DbfRecord& row) { return std::string(row.Bytes().begin(), row.Bytes().end()); }

TEST(ProposedDbfNameTest, TitleLosesItsDocumentEnding) {
  struct Case {
    const char* title;
    const char* expected;
  };
  for (const Case& c : {Case{"", "Параметры.dbf"}, {"котел.880", "котел.dbf"}, {"A.880", "A.dbf"},
                        {"B.880.880", "B.880.dbf"}, {"plant.880x", "plant.880x.dbf"}, {".880", ".dbf"},
                        {"880", "880.dbf"}}) {
    EXPECT_EQ(ProposedDbfName(c.title), c.expected) << c.title;
  }
  // The ending is compared without case.
  EXPECT_EQ(ProposedDbfName("Plant.880"), "Plant.dbf");
}

TEST(DbfRowTest, RowHoldsTheFifteenFieldsInTheirLayout) {
  const auto fields = ParameterTableFields();
  EXPECT_EQ(fields->Count(), 15u);
  EXPECT_EQ(1 + fields->DataLength(), 261);

  model::ParameterDbfRecord record;
  record.SetText(Text::Name, "bPS");
  record.SetText(Text::Description, "Скорость обмена");
  record.SetText(Text::Value, "9600");
  record.SetText(Text::Status, "");
  record.setHasIndex(true);
  record.setLinearIndex(5);
  record.setAddressOffset(-2);
  record.setEditable(true);
  record.setAccessAttribute(1);
  record.setOwnerAttribute(0);
  record.setChangedByUser(1);
  record.setAccessChanged(0);
  record.setOwnerChanged(1);
  record.setPrivacy(0xFF);

  DbfRecord row(*fields);
  FillDbfRow(record, row);
  const std::string expected = "   0" + Pad("bPS", 9) + Pad(platform::text::Utf8ToCp866("Скорость обмена"), 80) +
                               Pad("9600", 64) + "T" + "       5" + "  -2" + "T" + "T" + "F" + Pad("", 80) +
                               "T" + "F" + "T" + "  -1";
  EXPECT_EQ(RowText(row), expected);

  // Read back, the texts keep the blanks that padded them until the record gives them out.
  model::ParameterDbfRecord back;
  ReadDbfRow(row, back);
  for (Text t : {Text::Name, Text::Description, Text::Value, Text::Status}) {
    EXPECT_EQ(back.GetText(t), record.GetText(t));
  }
  EXPECT_EQ(back.RawText(Text::Name), Pad("bPS", 8));
  const auto& b = back.bytes();
  const auto& r = record.bytes();
  EXPECT_TRUE(std::equal(b.begin() + 153, b.begin() + 167, r.begin() + 153));
  EXPECT_TRUE(std::equal(b.begin() + 247, b.end(), r.begin() + 247));
}

TEST(DbfRowTest, FieldsTheTableLacksKeepThePreviousRowsPart) {
  DbfFieldList fields;
  fields.AddField(dbf_texts::kFieldName, 'C', 9);
  fields.AddField(dbf_texts::kFieldLIndex, 'N', 8, 2);
  DbfRecord row(fields);
  row.SetField(dbf_texts::kFieldName, "  Addr   ");
  row.SetField(dbf_texts::kFieldLIndex, 12.75f);

  model::ParameterDbfRecord work;
  work.SetText(Text::Value, "from before");
  work.setOwnerAttribute(1);
  work.setPrivacy(3);
  ReadDbfRow(row, work);
  EXPECT_EQ(work.GetText(Text::Name), "Addr");
  EXPECT_EQ(work.linearIndex(), 12);  // the fraction is dropped
  EXPECT_EQ(work.GetText(Text::Value), "from before");
  EXPECT_EQ(work.ownerAttribute(), 1);
  EXPECT_EQ(work.privacy(), 3);
}

class DbfExchangeTest : public DocTest {
protected:
  std::string Path(const std::string& name) const { return dir() + "/" + name; }

  // A table of NAME, LINDEX, VALUE rows (deletion byte first) written with the file layer.
  void WriteTable(const std::string& path, const std::vector<std::vector<std::string>>& rows) {
    auto fields = std::make_unique<DbfFieldList>();
    fields->AddField(dbf_texts::kFieldName, 'C', 9);
    fields->AddField(dbf_texts::kFieldLIndex, 'N', 8);
    fields->AddField(dbf_texts::kFieldValue, 'C', 64);
    DbfFile file;
    ASSERT_EQ(file.Open("wb+", path, std::move(fields)), 0);
    for (const auto& r : rows) {
      DbfRecord record(*file.Fields());
      record.SetField(dbf_texts::kFieldName, r[1]);
      record.SetField(dbf_texts::kFieldLIndex, static_cast<float>(platform::text::AtoI(r[2])));
      record.SetField(dbf_texts::kFieldValue, r[3]);
      file.AppendRecord(record);
    }
    ASSERT_TRUE(file.Close());
    if (std::none_of(rows.begin(), rows.end(), [](const auto& r) { return r[0] != " "; })) return;
    // Mark the deleted rows in place: header 3 * 32 + 33, records 1 + 9 + 8 + 64 bytes.
    std::vector<std::uint8_t> bytes = ReadBytes(path);
    for (std::size_t i = 0; i < rows.size(); ++i) bytes[129 + i * 82] = static_cast<std::uint8_t>(rows[i][0][0]);
    WriteFile(path, std::string(bytes.begin(), bytes.end()));
  }

  std::vector<platform::PromptRequest> Boxes() const { return (*prompt)->asked(); }
};

TEST_F(DbfExchangeTest, ExportedTableImportsBackToTheSameValues) {
  auto doc = MakeDoc(0, 0);
  ASSERT_NE(doc->m_pMainTree, nullptr);
  std::vector<model::ParameterDbfRecord> records;
  doc->m_pMainTree->ExportDbf(records);
  ASSERT_GT(records.size(), 20u);
  model::Parameter* first = doc->m_pMainTree->FindParameterRecursive(records[0].GetText(Text::Name), -1);
  ASSERT_NE(first, nullptr);
  first->SetValue("77");
  first->SetStatus("Ошибка обмена");

  const std::string path = Path("export.dbf");
  ASSERT_TRUE(ExportDbfFile(*doc, path));
  DbfFile file;
  ASSERT_EQ(file.Open("rb", path), 0);
  EXPECT_EQ(file.RecordCount(), records.size());
  EXPECT_EQ(file.HeaderLength(), 15 * 32 + 33);
  EXPECT_EQ(file.RecordLength(), 261);

  first->SetValue("1");
  first->SetStatus("");
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_TRUE(ImportDbfFile(*doc, path));
    EXPECT_EQ(first->Value(), "77") << pass;
    EXPECT_EQ(first->Status(), "Ошибка обмена") << pass;
  }
  EXPECT_TRUE(Boxes().empty());  // every parameter found its row
  EXPECT_EQ(viewUpdates, 2);
  std::vector<model::ParameterDbfRecord> after;
  doc->m_pMainTree->ExportDbf(after);
  ASSERT_EQ(after.size(), records.size());
  for (std::size_t i = 1; i < records.size(); ++i) EXPECT_EQ(after[i].bytes(), records[i].bytes()) << i;
}

TEST_F(DbfExchangeTest, AnItemTheTablesCodePageLacksImportsBackAsThatItem) {
  // The table's texts are in the OEM code page, which has no "…": exported, the demo device's input
  // type "Ток 4…20 мА" reads "Ток 4?20 мА", no item at all, unless the import knows it again.
  auto doc = MakeDoc(model::kAccessFull, 0);
  model::Parameter* input = doc->m_pMainTree->FindParameterRecursive("in-t", 2);
  ASSERT_NE(input, nullptr);
  const std::string item = "Ток 4…20 мА";
  ASSERT_TRUE(input->SetFromText(item));
  const std::string path = Path("items.dbf");
  ASSERT_TRUE(ExportDbfFile(*doc, path));
  input->SetValue(model::texts::kNoData);
  ASSERT_TRUE(ImportDbfFile(*doc, path));
  EXPECT_EQ(input->Value(), item);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(DbfExchangeTest, ImportAppliesLiveRowsByNameAndIndexAndListsTheRest) {
  auto doc = MakeDoc(0, 0);
  std::vector<model::ParameterDbfRecord> records;
  doc->m_pMainTree->ExportDbf(records);
  ASSERT_GT(records.size(), 3u);
  auto nameOf = [&](std::size_t i) { return records[i].GetText(Text::Name); };
  auto indexOf = [&](std::size_t i) { return platform::text::Format("%d", records[i].linearIndex()); };
  model::Parameter* a = doc->m_pMainTree->FindParameterRecursive(nameOf(0), records[0].linearIndex());
  model::Parameter* b = doc->m_pMainTree->FindParameterRecursive(nameOf(1), records[1].linearIndex());
  model::Parameter* c = doc->m_pMainTree->FindParameterRecursive(nameOf(2), records[2].linearIndex());
  ASSERT_TRUE(a && b && c);
  c->SetValue("5");

  const std::string path = Path("import.dbf");
  WriteTable(path, {
                       {" ", nameOf(0) + "   ", indexOf(0), "first"},      // trailing blanks: the same hash
                       {" ", nameOf(1), indexOf(1), "earlier"},
                       {" ", nameOf(1), indexOf(1), "later"},              // the same key: the later row
                       {"*", nameOf(2), indexOf(2), "deleted"},            // ignored
                       {" ", nameOf(0), indexOf(0) + "1", "other index"},  // no parameter has this key
                   });
  ASSERT_TRUE(ImportDbfFile(*doc, path));
  EXPECT_EQ(a->Value(), "first");
  EXPECT_EQ(b->Value(), "later");
  EXPECT_EQ(c->Value(), model::texts::kNoData);  // listed as missing and reset

  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].icon, platform::PromptIcon::Warning);
  const std::string head = dbf_texts::kNotDefined;
  ASSERT_EQ(boxes[0].text.compare(0, head.size(), head), 0);
  // More parameters are missing than the list names: 19 lines, then the closing line.
  const std::string list = boxes[0].text.substr(head.size());
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), kDbfMissingListLimit - 1);
  EXPECT_NE(list.find("\n и другие (не перечислены)"), std::string::npos);
  EXPECT_EQ(list.find(" " + nameOf(0)), std::string::npos);
}

// A table of another device names few of this one's parameters: the warning lists the missing ones,
// a box taller than a small screen, or one at a large scale factor. The box keeps within the screen
// with its button, and its whole text can be brought into view. (Its own test run puts it on such a
// screen.)
TEST_F(DbfExchangeTest, BoxOfTheMissingListKeepsWithinTheScreenWithItsWholeText) {
  auto doc = MakeDoc(0, 0);
  std::vector<model::ParameterDbfRecord> records;
  doc->m_pMainTree->ExportDbf(records);
  ASSERT_FALSE(records.empty());
  const std::string path = Path("other device.dbf");
  WriteTable(path, {{" ", records[0].GetText(Text::Name),
                     platform::text::Format("%d", records[0].linearIndex()), "1"}});
  ASSERT_TRUE(ImportDbfFile(*doc, path));
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);

  testing::ShownBox shown;
  testing::AnswerNextBox(QMessageBox::Ok, shown);
  EXPECT_EQ(ShowMessageBox(boxes[0]), platform::IDOK);
  ASSERT_TRUE(shown.seen);
  EXPECT_EQ(shown.text, ToQt(boxes[0].text));
  EXPECT_TRUE(shown.screenArea.contains(shown.frame)) << shown.frame.height() << " on " << shown.screenArea.height();
  EXPECT_TRUE(shown.screenArea.contains(shown.defaultButtonRect));
  EXPECT_GT(shown.textShownHeight, 0);
  EXPECT_GE(shown.textShownHeight + shown.textScrollRange, shown.textHeight);
}

// The standard device at the middle level has its parameters in the tables only: no main tree, so
// neither command has anything to do, and says so instead of writing an empty table or applying
// nothing in silence.
TEST_F(DbfExchangeTest, WithoutAMainTreeBothCommandsRefuse) {
  auto source = MakeDoc(0, 0);
  const std::string table = Path("table.dbf");
  ASSERT_TRUE(ExportDbfFile(*source, table));
  const auto tableBytes = ReadBytes(table);
  source.reset();

  auto doc = MakeDoc(model::kAccessMiddle, kStandardDevice);
  ASSERT_TRUE(doc->StructureBuilt());
  ASSERT_EQ(doc->m_pMainTree, nullptr);
  const std::string exported = Path("exported.dbf");
  EXPECT_FALSE(ExportDbfFile(*doc, exported));
  EXPECT_FALSE(std::filesystem::exists(exported));
  EXPECT_FALSE(ImportDbfFile(*doc, table));
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(ReadBytes(table), tableBytes);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  for (const auto& box : boxes) {
    EXPECT_EQ(box.caption, doc_texts::kImpossible);
    EXPECT_EQ(box.text, doc_texts::kNoTree);
    EXPECT_EQ(box.icon, platform::PromptIcon::Error);
  }
}

TEST_F(DbfExchangeTest, TableThatCannotBeReadChangesNothing) {
  auto doc = MakeDoc(0, 0);
  std::vector<model::ParameterDbfRecord> before;
  doc->m_pMainTree->ExportDbf(before);

  const std::string missing = Path("missing.dbf");
  const std::string damaged = Path("damaged.dbf");
  WriteFile(damaged, std::string("\x03\x7c\x01\x01\xff\xff\xff\xff\x01\x02", 10));
  // The fields of the parameter table, every one of them without bytes, and one record.
  const std::string empty_fields = Path("empty-fields.dbf");
  {
    auto fields = std::make_unique<DbfFieldList>();
    for (const char* name : {dbf_texts::kFieldName, dbf_texts::kFieldLIndex, dbf_texts::kFieldValue}) {
      fields->AddField(name, 'C', 0);
    }
    DbfFile file;
    ASSERT_EQ(file.Open("wb+", empty_fields, std::move(fields)), 0);
    file.AppendRecord(DbfRecord(*file.Fields()));
    ASSERT_TRUE(file.Close());
  }
  for (const std::string& path : {missing, damaged, empty_fields}) {
    EXPECT_FALSE(ImportDbfFile(*doc, path)) << path;
  }
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text,
            platform::text::Format(dbf_texts::kOpenFailed, missing.c_str()) + "Нет такого файла или каталога (код 2)");
  EXPECT_EQ(boxes[0].icon, platform::PromptIcon::Error);
  EXPECT_EQ(boxes[1].text, platform::text::Format(dbf_texts::kOpenFailed, damaged.c_str()));
  EXPECT_EQ(boxes[2].text, platform::text::Format(dbf_texts::kOpenFailed, empty_fields.c_str()));

  std::vector<model::ParameterDbfRecord> after;
  doc->m_pMainTree->ExportDbf(after);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i].bytes(), before[i].bytes()) << i;
  EXPECT_EQ(viewUpdates, 0);
}

// A sound dBase table that is no parameter table of this configuration (another program's, or one
// whose rows name none of its parameters) would reset every parameter to "no data": it is refused
// and the configuration stays as it was.
TEST_F(DbfExchangeTest, ATableWhoseRowsNameNoParameterChangesNothing) {
  auto doc = MakeDoc(0, 0);
  std::vector<model::ParameterDbfRecord> before;
  doc->m_pMainTree->ExportDbf(before);
  ASSERT_GT(before.size(), 3u);
  // A value the user has: a reset would turn it into "no data".
  model::Parameter* first = doc->m_pMainTree->FindParameterRecursive(before[0].GetText(Text::Name), -1);
  ASSERT_NE(first, nullptr);
  first->SetValue("77");
  before.clear();
  doc->m_pMainTree->ExportDbf(before);

  const std::string foreign = Path("customers.dbf");
  {
    auto fields = std::make_unique<DbfFieldList>();
    fields->AddField("ID", 'N', 4);
    fields->AddField("TITLE", 'C', 20);
    DbfFile file;
    ASSERT_EQ(file.Open("wb+", foreign, std::move(fields)), 0);
    for (const char* title : {"Petrov", "Sidorov"}) {
      DbfRecord record(*file.Fields());
      record.SetField("ID", 1.0f);
      record.SetField("TITLE", title);
      file.AppendRecord(record);
    }
    ASSERT_TRUE(file.Close());
  }
  const std::string strangers = Path("strangers.dbf");
  WriteTable(strangers, {{" ", "zzQQ", "0", "1"}, {" ", "xyXY", "3", "2"}});
  const std::string no_rows = Path("no-rows.dbf");
  WriteTable(no_rows, {});

  for (const std::string& path : {foreign, strangers, no_rows}) {
    SCOPED_TRACE(path);
    doc->SetModifiedFlag(false);
    EXPECT_FALSE(ImportDbfFile(*doc, path));
    EXPECT_FALSE(doc->IsModified());
    std::vector<model::ParameterDbfRecord> after;
    doc->m_pMainTree->ExportDbf(after);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i].bytes(), before[i].bytes()) << i;
  }
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, platform::text::Format(dbf_texts::kOpenFailed, foreign.c_str()));
  EXPECT_EQ(boxes[0].icon, platform::PromptIcon::Error);
  EXPECT_EQ(boxes[1].text, platform::text::Format(dbf_texts::kOpenFailed, strangers.c_str()));
  EXPECT_EQ(boxes[2].text, platform::text::Format(dbf_texts::kOpenFailed, no_rows.c_str()));
  EXPECT_EQ(viewUpdates, 0);
}

// The system's cause follows the text, in Russian; no table is left behind.
TEST_F(DbfExchangeTest, ExportToAnUnwritablePlaceIsReported) {
  auto doc = MakeDoc(0, 0);
  const std::string missingFolder = Path("no-folder/x.dbf");
  const std::string full = Path("full.dbf");
  const struct {
    std::string path;
    rlim_t sizeLimit;  // a disk that fills up while the table is written
    std::string reason;
  } cases[] = {
      {missingFolder, RLIM_INFINITY, "Нет такого файла или каталога (код 2)"},
      {full, 4096, "Не удалось записать \"" + full + "\": Файл слишком велик (код 27)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    bool exported = true;
    {
      platform::testing::FileSizeLimit limit(c.sizeLimit);
      ASSERT_TRUE(limit.ok());
      exported = ExportDbfFile(*doc, c.path);
    }
    EXPECT_FALSE(exported);
    EXPECT_FALSE(std::filesystem::exists(c.path));
  }
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(boxes[i].text, platform::text::Format(dbf_texts::kOpenFailed, cases[i].path.c_str()) + cases[i].reason);
    EXPECT_EQ(boxes[i].icon, platform::PromptIcon::Error);
  }
}

}  // namespace
}  // namespace app::testing
