/*
 * Checks the parameter-holding elements, their connectors and the class registry against fixed
 * expectations. The archive tests compare Store with bytes written by hand and feed the same
 * bytes, sometimes altered, to Load, so both directions are tied to one layout. Bulk exchange,
 * tree and dialog tests put a recording or scripted object on the far side and then examine what
 * reached it. The installed prompt and the class registry are shared by the whole process, so the
 * tests that use them set them up first; the prompt fixture also removes its prompt afterwards.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/class_registry.h"
#include "model/common_params.h"
#include "model/connector.h"
#include "model/invisible_element.h"
#include "model/net_rs485.h"
#include "model/parameter.h"
#include "model/support/element_temp_settings.h"
#include "model/support/recording_tree_sink.h"
#include "model/support/scripted_exchange.h"
#include "model/visible_element.h"
#include "platform/archive.h"
#include "platform/bridge.h"
#include "platform/system.h"
#include "platform/text.h"

namespace model {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::RecordingTreeSink;
using testing::ScriptedExchange;

// Value text that a load leaves in a parameter for which the archive holds no record.
constexpr char kNoData[] = "Нет данных";
// Colon-separated list of choices, numbered from 0. "Четность" is item 1, which is why the golden
// bytes hold the character '1' and not the word.
constexpr char kParity[] = "Отсутствует:Четность:Нечетность";

// --- the archive layout --------------------------------------------------------------------------

// The element "Вход" with two parameters, written by hand from the layout: the name (string form,
// Windows-1251), the 32-bit count, then each parameter: name, value in its archive form,
// description, has-index, linear index, address offset, editable (table), editable (tree), status,
// the three change flags, access, owner, privacy, scheme-link flag.
const Bytes kGoldenElement = {
    0x04, 0xC2, 0xF5, 0xEE, 0xE4,  // "Вход"
    0x02, 0x00, 0x00, 0x00,        // two parameters
    // "A" = "5", description "d", indexed 3, offset -1, editable, no status, changed, access 1, privacy 7
    0x01, 'A', 0x01, '5', 0x01, 'd', 0x01, 0x03, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x01,
    0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00,
    // "PrtY" = "Четность" stored as its item number "1", no description, status "E", owner 1, scheme link
    0x04, 'P', 'r', 't', 'Y', 0x01, '1', 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x01, 0x01, 0x01, 'E', 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01,
};

// The element the golden bytes describe.
std::unique_ptr<InvisibleElement> MakeGoldenElement() {
  // The editable flags and the access value are not set here although the golden bytes hold 1 for
  // them, so the byte comparison also pins what a Parameter has there without being told.
  auto e = std::make_unique<InvisibleElement>("Вход");
  auto* a = new Parameter("A");
  a->SetType("DEC_dot");
  a->SetValue("5");
  a->SetDescription("d");
  a->m_bHasIndex = true;
  // Index 3 and offset -1 differ in every byte position, so a swap of the two 32-bit fields would
  // show in the stored bytes.
  a->m_nLinearIndex = 3;
  a->m_nAddressOffset = -1;
  a->SetChangedByUser(true);
  a->m_nPrivacy = 7;
  auto* b = new Parameter("PrtY");
  b->SetType(kParity);
  b->SetValue("Четность");
  b->SetDescription("");
  b->SetStatus("E");
  b->SetOwner(1);
  b->m_bSchemeLink = true;
  e->AddParameter(a);
  e->AddParameter(b);
  return e;
}

// An element with the same parameters as the golden one and other values.
std::unique_ptr<InvisibleElement> MakeBlankElement(int count) {
  // The name, the value "9" and the status "old" all differ from the golden ones, so after a load
  // a test can tell what was overwritten, what was reset and what was left alone.
  auto e = std::make_unique<InvisibleElement>("Другое");
  for (int i = 0; i < count; ++i) {
    // Gives "A", "PrtY", "X2", "X3" and so on. The first two match the golden element in order and
    // type, which lets item number "1" turn back into "Четность".
    auto* p = new Parameter(i == 0 ? "A" : i == 1 ? "PrtY" : "X" + std::to_string(i));
    p->SetType(i == 1 ? kParity : "DEC_dot");
    p->SetValue("9");
    p->SetStatus("old");
    e->AddParameter(p);
  }
  return e;
}

TEST(ElementArchive, StoresTheLayoutByteForByte) {
  platform::ArchiveWriter out;
  MakeGoldenElement()->Store(out);
  EXPECT_EQ(out.bytes(), kGoldenElement);

  // An element without a name is stored under its type name.
  InvisibleElement unnamed;
  platform::ArchiveWriter out2;
  unnamed.Store(out2);
  // Reads the bytes back field by field: the type name, a count of 0 and then the end, so an empty
  // element is nothing but its name and count.
  platform::ArchiveReader in(out2.bytes());
  EXPECT_EQ(in.ReadString(), "Невизуальный элемент");
  EXPECT_EQ(in.ReadU32(), 0u);
  EXPECT_TRUE(in.AtEnd());
}

TEST(ElementArchive, TheSmallestStoredParameterHasTheBoundUsedForCounts) {
  // Four empty strings take one length byte each, 4 in all. The fixed fields add 1 for has-index,
  // 8 for the index and offset, 2 for editable, 3 for the change flags, 2 for access and owner, 4
  // for privacy and 1 for the scheme link, which makes 25. A new field in the layout changes this
  // sum, and the constant must follow, or Load would judge counts by a wrong minimum.
  Parameter p("");
  p.SetValue("");
  p.SetDescription("");
  platform::ArchiveWriter out;
  p.Store(out);
  EXPECT_EQ(out.bytes().size(), kMinStoredParameterBytes);
}

TEST(ElementArchive, LoadsIntoTheParametersTheElementHasWhateverTheStoredCount) {
  struct Case {
    // Number of parameters the element has before the load; the archive holds two in each case.
    int has;
    const char* secondValue;  // of the element's second parameter after the load
  } cases[] = {{2, "Четность"}, {1, nullptr}, {3, "Четность"}};
  // With one parameter the second stored record must still be read and dropped, and with three the
  // last one gets no record. In each case the reader has to stop right after the second record.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.has);
    // Copies the golden bytes, since the marker is appended to them. EF BE AD DE, low byte first,
    // reads back as 0xDEADBEEF; one byte too many or too few consumed would give another number or
    // a read error.
    Bytes bytes = kGoldenElement;
    // A field after the element: every stored parameter must be consumed, no more.
    for (std::uint8_t b : {0xEF, 0xBE, 0xAD, 0xDE}) bytes.push_back(b);
    auto e = MakeBlankElement(k.has);
    platform::ArchiveReader in(bytes);
    e->Load(in);
    EXPECT_EQ(in.ReadU32(), 0xDEADBEEFu);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(e->OwnName(), "Другое") << "the stored name is dropped";
    const auto& ps = e->Parameters();
    EXPECT_EQ(ps[0]->Value(), "5");
    EXPECT_EQ(ps[0]->m_nLinearIndex, 3);
    EXPECT_TRUE(ps[0]->ChangedByUser());
    // Null stands for an element with a single parameter, where ps[1] does not exist and must not
    // be touched.
    if (k.secondValue) {
      EXPECT_EQ(ps[1]->Value(), k.secondValue);
      EXPECT_EQ(ps[1]->Status(), "E");
      EXPECT_EQ(ps[1]->Owner(), 1);
    }
    if (k.has == 3) {
      EXPECT_EQ(ps[2]->Value(), kNoData) << "a parameter the file lacks has no data";
      // The status was "old" before the load, so an empty one shows that the reset covers the
      // status as well as the value.
      EXPECT_EQ(ps[2]->Status(), "");
    }
  }
}

TEST(ElementArchive, RoundTripsAnElementWithItsValues) {
  platform::ArchiveWriter out;
  MakeGoldenElement()->Store(out);
  auto e = MakeBlankElement(2);
  platform::ArchiveReader in(out.bytes());
  e->Load(in);
  EXPECT_TRUE(in.AtEnd());
  platform::ArchiveWriter again;
  // Load keeps the element's own name, so the golden one has to be put back before the bytes can
  // match. The descriptions are also set by hand, so this test does not show whether Load restores
  // them.
  e->SetName("Вход");
  e->Parameters()[0]->SetDescription("d");
  e->Parameters()[1]->SetDescription("");
  e->Store(again);
  EXPECT_EQ(again.bytes(), kGoldenElement);
}

TEST(ElementArchive, ACountTheDataCannotHoldIsAnErrorAndChangesNothing) {
  // The golden parameters take 28 + 31 = 59 bytes. Three records need at least 3 * 25 = 75, so 3
  // is the smallest count that must be refused. 0x10000 has its one set bit in the third byte,
  // which catches a count read as 16 bits.
  for (std::uint32_t count : {0xFFFFFFFFu, 0x10000u, 3u}) {
    SCOPED_TRACE(count);
    Bytes bytes = kGoldenElement;
    // The name takes bytes 0 to 4 (a length and four characters), so the count sits in bytes 5 to
    // 8, low byte first.
    bytes[5] = static_cast<std::uint8_t>(count);
    bytes[6] = static_cast<std::uint8_t>(count >> 8);
    bytes[7] = static_cast<std::uint8_t>(count >> 16);
    bytes[8] = static_cast<std::uint8_t>(count >> 24);
    auto e = MakeBlankElement(2);
    platform::ArchiveReader in(bytes);
    // A plain try block is used because the kind of the error is checked, not just its type.
    try {
      e->Load(in);
      FAIL() << "loaded";
    } catch (const platform::ArchiveError& error) {
      EXPECT_EQ(error.kind(), platform::ArchiveError::Kind::BadLength);
    }
    EXPECT_EQ(e->Parameters()[0]->Value(), "9") << "refused before anything was reset";
  }
  // A count that fits the bound but not the data ends in the reader's own error.
  Bytes cut(kGoldenElement.begin(), kGoldenElement.end() - 3);
  auto e = MakeBlankElement(2);
  platform::ArchiveReader in(cut);
  EXPECT_THROW(e->Load(in), platform::ArchiveError);
}

// --- named elements ------------------------------------------------------------------------------

TEST(InvisibleElementTest, NamesLabelsAndFixedAnswers) {
  InvisibleElement e;
  EXPECT_EQ(e.GetName(), "Невизуальный элемент");
  EXPECT_EQ(e.GetTypeName(), "Невизуальный элемент");
  EXPECT_EQ(e.GetCategory(), "Не относящиеся ко схеме");
  EXPECT_EQ(e.GetImageIndex(), 0);
  EXPECT_EQ(e.GetSelectedImageIndex(), 0);
  EXPECT_EQ(e.QueryInteger(), -999);
  // Starts with non-zero sides, so the comparison proves that GetSchemeRect overwrites the
  // rectangle.
  ElementRect r{1, 2, 3, 4};
  e.GetSchemeRect(r);
  EXPECT_EQ(r, ElementRect{});
  // The label is the name followed by the type name in brackets. Both are the same text here
  // because an unnamed element answers GetName with its type name.
  EXPECT_EQ(e.GetLabel(), std::string("Невизуальный элемент") + " (" + "Невизуальный элемент" + ")");

  // "Название" in any case renames the element.
  EXPECT_EQ(e.SetValue("название", "Канал 1", true), 3);
  EXPECT_EQ(e.GetName(), "Канал 1");
  EXPECT_EQ(e.SetValue("НАЗВАНИЕ", "Канал 2", false), 3);
  EXPECT_EQ(e.GetName(), "Канал 2");
  EXPECT_EQ(e.SetValue("other", "x", true), 0);

  VisibleElement v;
  EXPECT_EQ(v.GetName(), "Визуальный элемент");
  EXPECT_EQ(v.GetCategory(), "Относящиеся ко схеме");
}

TEST(InvisibleElementTest, BulkOperationsLogTheirBranchLine) {
  struct Case {
    const char* what;
    int op;  // 0 compare, 1 read, 2 write
    // Passed to WriteAll alone: 1 writes everything, 0 the parameters changed by the user, -1 the
    // ones that have a default. The rows with mode 0 and -1 show that the branch line appears when
    // at least one parameter qualifies.
    int mode;
    bool changed, withDefault, cancelled;
    const char* line;  // nullptr: no line
  } cases[] = {
      {"compare", 0, 0, false, false, false, "Сравниваем ветвь '"},
      {"read", 1, 0, false, false, false, "Читаем ветвь '"},
      {"write all", 2, 1, false, false, false, "Пишем ветвь '"},
      {"write changed, nothing changed", 2, 0, false, false, false, nullptr},
      {"write changed", 2, 0, true, false, false, "Пишем ветвь '"},
      {"initialise without defaults", 2, -1, true, false, false, nullptr},
      {"initialise", 2, -1, false, true, false, "Пишем ветвь '"},
      {"cancelled read", 1, 0, false, false, true, nullptr},
      {"cancelled write", 2, 1, false, false, true, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    InvisibleElement e;  // unnamed: the line shows the type name
    auto* p = new Parameter("P");
    p->SetChangedByUser(k.changed);
    if (k.withDefault) p->m_strDefault = "1";
    e.AddParameter(p);
    ScriptedExchange device;
    // Set before the operation starts, so a cancelled run must notice it before the first device
    // call and before logging its line.
    device.cancel = k.cancelled;
    ExchangeCounts counts = k.op == 0 ? e.CompareAll(device) : k.op == 1 ? e.ReadAll(device) : e.WriteAll(device, k.mode);
    if (!k.line) {
      EXPECT_TRUE(device.lines.empty());
    } else {
      ASSERT_EQ(device.lines.size(), 1u);
      // The table holds the text up to the opening quote; the full line is, for example, "Читаем
      // ветвь 'Невизуальный элемент'".
      EXPECT_EQ(device.lines[0].text, std::string(k.line) + "Невизуальный элемент" + "'");
      EXPECT_TRUE(device.lines[0].bold);
      EXPECT_FALSE(device.lines[0].italic);
      EXPECT_EQ(device.lines[0].colour, 0u);
      // The element has one parameter, so a run that logs its line must count exactly one as done.
      EXPECT_EQ(counts.done, 1);
    }
    if (k.cancelled) {
      EXPECT_TRUE(device.calls.empty());
    }
  }
}

TEST(InvisibleElementTest, AddToTreeInsertsItsItemWithItsLabelAndThenItsParameters) {
  struct Case {
    const char* name;
    const char* label;
    int image;
  } cases[] = {
      {"диапазон №1", "БУИМ типа \"Нагреватель\"", 43},
      {"Диапазон №2", "БУИМ типа \"Холодильник\"", 44},
      {"БЛОКИРОВКИ №1", "Блокировка по пропаданию питания", NetRS485::kImage},
      {"Блокировки №2", "Блокировка по преходу на новый шаг программы", NetRS485::kImage},
      {"Блокировки №3", "Блокировка при запуске программы", NetRS485::kImage},
      {"Блокировки №4", "Блокировки №4", NetRS485::kImage},
      {"", "Сетевые параметры прибора", NetRS485::kImage},
  };
  // The rows mix upper and lower case to show that the special names are matched without regard to
  // it. Number 4 has no special text and keeps its own name, and an empty name falls back to a
  // fixed label.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    NetRS485 e;
    e.CreateParameters();
    e.SetName(k.name);
    RecordingTreeSink tree;
    // The null parent puts the item at the top level, which is why it is looked up below among the
    // children of nullptr.
    TreeItem item = e.AddToTree(tree, nullptr, 2, false);
    ASSERT_NE(item, nullptr);
    const auto* rec = tree.Find(item);
    EXPECT_EQ(rec->columns.at(0), k.label);
    EXPECT_EQ(rec->image, k.image);
    EXPECT_EQ(rec->selectedImage, k.image);
    EXPECT_FALSE(rec->editText);
    EXPECT_FALSE(rec->editList);
    // The item carries a pointer back to the element, so the element must outlive the tree's use
    // of it.
    EXPECT_EQ(std::get<ObjectWithParameters*>(rec->object), &e);
    EXPECT_EQ(tree.Children(nullptr).size(), 1u);
    EXPECT_EQ(tree.Children(item).size(), 2u) << "the parameters go under the element's item";
  }
}

// --- visible elements ----------------------------------------------------------------------------

class FakeBlock : public SchemeBlockLink {
public:
  // Block with a fixed caption that notes in a flag when its element reports its own destruction.
  explicit FakeBlock(std::string caption) : caption_(std::move(caption)) {}
  std::string BlockCaption() const override { return caption_; }
  void ElementDestroyed() override { destroyed = true; }
  bool destroyed = false;

private:
  std::string caption_;
};

class VisibleElementTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The fixture keeps a shared pointer to the installed prompt, so a test can queue answers
    // beforehand and read the questions afterwards.
    prompt = std::make_shared<platform::ScriptedPrompt>();
    platform::SetPrompt(prompt);
  }
  // The prompt is process-wide; without this reset the scripted one would stay installed for the
  // tests that follow.
  void TearDown() override { platform::SetPrompt(nullptr); }
  std::shared_ptr<platform::ScriptedPrompt> prompt;
};

TEST_F(VisibleElementTest, CanConnectRefusesNamingBothBlocks) {
  FakeBlock block("ПВС №1");
  VisibleElement a("Вход 1"), b("Канал 2");
  // Only a gets a block, so the message shows both ways of naming a side: the block's caption "ПВС
  // №1" for a and the element's own name "Канал 2" for b.
  a.SetBlock(&block);
  EXPECT_FALSE(a.CanConnect(b));
  ASSERT_EQ(prompt->asked().size(), 1u);
  EXPECT_EQ(prompt->asked()[0].text, platform::text::Format("Блок '%s' нельзя соединить/отсоединить \nс/от блока '%s'\n", "ПВС №1", "Канал 2"));
  EXPECT_EQ(prompt->asked()[0].icon, platform::PromptIcon::Error);
  // Detaches the block first, so the destructor of a has no block left to notify.
  a.SetBlock(nullptr);
}

TEST_F(VisibleElementTest, ConfirmConnectAsksWithTheNames) {
  VisibleElement a("Вход 1"), b("Канал 2");
  // Answers are used up in the order queued: the first question gets yes and returns true, the
  // second gets no and returns false.
  prompt->QueueAnswer(platform::IDYES);
  prompt->QueueAnswer(platform::IDNO);
  EXPECT_TRUE(a.ConfirmConnect(b));
  EXPECT_FALSE(a.ConfirmConnect(b));
  ASSERT_EQ(prompt->asked().size(), 2u);
  EXPECT_EQ(prompt->asked()[0].text, platform::text::Format("Элемент '%s' соединить/отсоединить \nс/от элемента '%s'?", "Вход 1", "Канал 2"));
  EXPECT_EQ(prompt->asked()[0].icon, platform::PromptIcon::Question);
  EXPECT_EQ(prompt->asked()[0].buttons, platform::PromptButtons::YesNo);
}

TEST_F(VisibleElementTest, DestroyingTheElementDetachesItsBlock) {
  // Declared outside the inner scope because the element's destructor calls into the block, and
  // the flag is read after that.
  FakeBlock block("b");
  {
    VisibleElement e;
    e.SetBlock(&block);
  }
  EXPECT_TRUE(block.destroyed);
}

// --- service parameters --------------------------------------------------------------------------

class CommonParamsTest : public testing::TempSettingsTest {};

TEST_F(CommonParamsTest, HoldsVersionCopyrightAndSystemReadOnly) {
  CommonParams c;
  c.CreateParameters();
  ASSERT_EQ(c.ParameterCount(), 3u);
  struct Row {
    const char* name;
    const char* description;
    std::string value;
  } rows[] = {
      {" ", "Версия", platform::system::ProgramVersion().text},
      {"  ", "Копирайт", platform::system::Copyright()},
      {"   ", "Операционная система", platform::system::OsDescription()},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    const Parameter& p = *c.Parameters()[i];
    SCOPED_TRACE(rows[i].description);
    EXPECT_EQ(p.Name(), rows[i].name);
    EXPECT_EQ(p.GetDescription(), rows[i].description);
    EXPECT_EQ(p.Value(), rows[i].value);
    EXPECT_FALSE(p.IsEditable());
    EXPECT_EQ(p.m_nAttrPeriod, 0);
    EXPECT_FALSE(p.AnyChangeFlag());
  }
  // The rows above take the version from the same source as the code under test; this literal
  // catches a change in that source.
  EXPECT_EQ(c.GetValue(" "), "1.0.2.0");
  EXPECT_EQ(c.GetTypeName(), "Сервисные параметры программы");
  EXPECT_EQ(c.GetName(), "Сервисные параметры программы");
  EXPECT_EQ(c.GetImageIndex(), 20);
  // CreateParameters also writes the program's name and version to the settings when they are
  // absent, as the next test shows by setting them first.
  EXPECT_EQ(store().GetString(platform::kDevicesKey, "name"), "GVZ880");
  EXPECT_EQ(store().GetString(platform::kDevicesKey, "version"), "1.0.2.0");
}

TEST_F(CommonParamsTest, KeepsTheDevicesKeyValuesThatExist) {
  ASSERT_TRUE(store().SetString(platform::kDevicesKey, "version", "0.9"));
  ASSERT_TRUE(store().SetString(platform::kDevicesKey, "name", "mine"));
  CommonParams c;
  c.CreateParameters();
  EXPECT_EQ(store().GetString(platform::kDevicesKey, "version"), "0.9");
  EXPECT_EQ(store().GetString(platform::kDevicesKey, "name"), "mine");
  c.CreateParameters();
  EXPECT_EQ(c.ParameterCount(), 3u) << "building again replaces the parameters";
}

TEST_F(CommonParamsTest, ADocumentHeadLoadsIntoATemporaryElement) {
  CommonParams written;
  written.CreateParameters();
  platform::ArchiveWriter out;
  written.Store(out);
  CommonParams loaded;
  loaded.CreateParameters();
  loaded.Parameters()[0]->SetValue("0.0.0.0");
  platform::ArchiveReader in(out.bytes());
  loaded.Load(in);
  EXPECT_TRUE(in.AtEnd());
  EXPECT_EQ(loaded.GetValue(" "), "1.0.2.0");
}

// --- connector -----------------------------------------------------------------------------------

TEST(ConnectorTest, MembersAndAnEmptyArchive) {
  Connector a("Вход");
  EXPECT_EQ(a.m_strText, "Вход");
  EXPECT_EQ(a.m_strOwnerName, "");
  EXPECT_EQ(a.m_nMinimum, 0);
  EXPECT_EQ(a.m_nMaximum, 0);
  // The long form takes the text, owner, link text, parameter name, minimum and maximum in that
  // order.
  Connector b("t", "owner", "Вход_№#", "n.In", 1, 10);
  EXPECT_EQ(b.m_strLinkText, "Вход_№#");
  EXPECT_EQ(b.m_strParameterName, "n.In");
  EXPECT_EQ(b.m_nMaximum, 10);
  platform::ArchiveWriter out;
  b.Store(out);
  EXPECT_TRUE(out.bytes().empty());
  // Load gets a reader with bytes available and must leave it at position 0. Since Store writes
  // nothing, consuming even one byte would take it from whatever is stored next.
  const Bytes data = {1, 2, 3};
  platform::ArchiveReader in(data);
  b.Load(in);
  EXPECT_EQ(in.position(), 0u);
}

// --- class registry ------------------------------------------------------------------------------

TEST(ClassRegistryTest, TheTenClassesInOrderWithTheirBasesAndSchema) {
  // The registry is one object for the whole process, so entries from an earlier test are dropped
  // before the classes are registered.
  ClassRegistry::Instance().Clear();
  RegisterModelClasses();
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"CommonParams", "InvisibleElement"}, {"Connector", "CObject"},
      {"DescBranch", "InvisibleElement"},   {"InvisibleElement", "ObjectWithParameters"},
      {"MyConverter", "CObject"},           {"NetRS485", "InvisibleElement"},
      {"NetRS485prg", "NetRS485"},          {"ObjectWithParameters", "CObject"},
      {"Parameter", "MyConverter"},         {"VisibleElement", "InvisibleElement"},
  };
  std::vector<std::string> names;
  for (const auto& [name, base] : expected) {
    SCOPED_TRACE(name);
    names.push_back(name);
    const auto entry = ClassRegistry::Instance().Find(name);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->baseName, base);
    EXPECT_EQ(entry->schema, 0x80000002u);
  }
  // The comparison depends on order: the expected list is alphabetical, and Names must return it
  // that way.
  EXPECT_EQ(ClassRegistry::Instance().Names(), names);
}

TEST(ClassRegistryTest, CreatesObjectsByExactClassName) {
  // Needed because this test installs a DescBranch factory that survives a new registration. Left
  // over from an earlier run in the same process, it would break the check that DescBranch has
  // none.
  ClassRegistry::Instance().Clear();
  RegisterModelClasses();
  auto& r = ClassRegistry::Instance();
  for (const char* name : {"CommonParams", "InvisibleElement", "NetRS485", "NetRS485prg",
                           "ObjectWithParameters", "VisibleElement"}) {
    SCOPED_TRACE(name);
    // Create returns a variant: an empty state when nothing can be made, otherwise an owning
    // pointer to one of three base types. The element classes share the ObjectWithParameters
    // alternative, so the runtime class tells which one was built.
    CreatedObject made = r.Create(name);
    auto* element = std::get_if<std::unique_ptr<ObjectWithParameters>>(&made);
    ASSERT_TRUE(element && *element);
    EXPECT_EQ((*element)->GetRuntimeClass().name, name);
    EXPECT_EQ((*element)->GetRuntimeClass().baseName, r.Find(name)->baseName);
    EXPECT_EQ((*element)->ParameterCount(), 0u) << "filled by the load, not by CreateParameters";
  }
  auto param = r.Create("Parameter");
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<MyConverter>>(param));
  // A Parameter travels as its base MyConverter, so the cast is what proves the object is not a
  // plain converter.
  EXPECT_NE(dynamic_cast<Parameter*>(std::get<std::unique_ptr<MyConverter>>(param).get()), nullptr);
  EXPECT_TRUE(std::holds_alternative<std::unique_ptr<MyConverter>>(r.Create("MyConverter")));
  EXPECT_TRUE(std::holds_alternative<std::unique_ptr<Connector>>(r.Create("Connector")));
  // Differs from a registered name in case alone, and the lookup must still fail.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(r.Create("netrs485")));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(r.Create("CDocument")));

  // The branch class gets its factory from the tree code; registering again keeps it.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(r.Create("DescBranch")));
  // The factory's product is a VisibleElement, which is enough here because the later check looks
  // at the variant's alternative and not at the class.
  ASSERT_TRUE(r.SetFactory("DescBranch", [] {
    return CreatedObject(std::unique_ptr<ObjectWithParameters>(new VisibleElement()));
  }));
  RegisterModelClasses();
  EXPECT_TRUE(std::holds_alternative<std::unique_ptr<ObjectWithParameters>>(r.Create("DescBranch")));
  // Still ten names after registering twice, so a repeated registration adds no duplicates.
  EXPECT_EQ(r.Names().size(), 10u);
  // A factory can be attached to a registered name only; for another name the call returns false.
  EXPECT_FALSE(r.SetFactory("Unknown", {}));
}

}  // namespace
}  // namespace model
