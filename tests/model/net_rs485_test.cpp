/*
 * Checks the RS-485 settings in two forms: NetRS485, whose six parameters start without data, and
 * NetRS485prg, which adds a computer port and keeps its values in a settings store. The second
 * form reads the store in CreateParameters and writes back when it is destroyed. Its tests
 * therefore prepare the store first, build the element, edit it, let it go and only then look at
 * the store. Later tests pin down what that write-back may overwrite when another element, or a
 * value meant for one run, is involved.
 */
#include "model/net_rs485.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/parameter.h"
#include "model/registry_settings.h"
#include "model/support/element_temp_settings.h"

namespace model {
namespace {

using platform::kProgramKey;

// These three must stay spelled like the items of the "PrtY" type, because the element compares
// and returns these texts.
constexpr char kNone[] = "Отсутствует";
constexpr char kEven[] = "Четность";
constexpr char kOdd[] = "Нечетность";

// The gap is useful: COM3 is the second entry in the list, so a stored 3 shows that the number in
// the name is saved and not the position.
std::vector<std::string> TwoPorts() { return {"COM1", "COM3"}; }

class NetRS485prgTest : public testing::TempSettingsTest {
protected:
  // Handing out a unique_ptr lets a test choose the moment of the write-back, by reset() or by the
  // end of a scope.
  std::unique_ptr<NetRS485prg> Make() {
    auto e = std::make_unique<NetRS485prg>(TwoPorts);
    e->CreateParameters();
    return e;
  }
  // An entry that is absent gives an empty optional, which tests can tell apart from a stored 0.
  std::optional<std::uint32_t> Stored(const char* name) { return store().GetDword(kProgramKey, name); }
};

TEST(NetRS485Test, TheDeviceSetHasSixSettingsInOrder) {
  NetRS485 e;
  e.CreateParameters();
  struct Row {
    const char* name;
    const char* description;
    const char* type;
  } rows[] = {
      {"bPS", "Скорость обмена", "2400:4800:9600:14400:19200:28800:38400:57600:115200"}, {"LEn", "Длина слова данных", "7:8"},
      {"PrtY", "Четность", "Отсутствует:Четность:Нечетность"}, {"Sbit", "Кол-во стоп-бит", "1:2"},
      {"A.Len", "Длина адреса RS-485", "8:11"}, {"Addr", "Собственный адрес прибора", "DEC_dot"},
  };
  // Must stop the test on failure, since the loop below indexes six parameters.
  ASSERT_EQ(e.ParameterCount(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    const Parameter& p = *e.Parameters()[i];
    EXPECT_EQ(p.Name(), rows[i].name);
    EXPECT_EQ(p.GetDescription(), rows[i].description);
    EXPECT_EQ(p.Type(), rows[i].type);
    EXPECT_EQ(p.Value(), "Нет данных");
    EXPECT_TRUE(p.IsEditable());
  }
  EXPECT_EQ(e.GetTypeName(), "Сетевые параметры прибора");
  EXPECT_EQ(e.GetImageIndex(), 4);
  e.CreateParameters();
  EXPECT_EQ(e.ParameterCount(), 6u) << "the old ones are replaced";
}

// Counting a start bit, the data bits, an optional parity bit and the stop bits, only 10 and 11
// bits are accepted. 7 data bits, no parity and 1 stop bit make 1 + 7 + 0 + 1 = 9; 8 data bits
// with parity and 2 stop bits make 1 + 8 + 1 + 2 = 12; 8 data bits, no parity and 2 stop bits make
// 11 and pass.
TEST(NetRS485Test, FrameFormatCheck) {
  struct Case {
    const char* len;
    const char* sbit;
    const char* prty;
    const char* name;
    const char* value;
    bool accepted;
  } cases[] = {
      // 9-bit frame: 7 data bits, 1 stop bit, no parity
      {"8", "1", kNone, "LEn", "7", false},
      {"7", "2", kNone, "sbit", "1", false},
      {"7", "1", kEven, "PRTY", "отсутствует", false},  // parity text in any case
      {"7", "1", kEven, "PrtY", kOdd, true},
      // 12-bit frame: 8 data bits, 2 stop bits, a parity
      {"8", "1", kEven, "Sbit", "2", false},
      {"8", "1", kNone, "Sbit", "2", true},
      {"8", "2", kNone, "PrtY", kOdd, false},
      {"7", "2", kEven, "len", "8", false},
      {"7", "2", kEven, "len", "8.0", true},  // exact texts: "8.0" is not "8"
      {"7", "1", kNone, "bPS", "9600", true},  // other names are not looked at
      {"8", "1", kNone, "Addr", "7", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.name) + "=" + k.value);
    NetRS485 e;
    e.CreateParameters();
    e.SetValue("LEn", k.len, false);
    e.SetValue("Sbit", k.sbit, false);
    e.SetValue("PrtY", k.prty, false);
    // The name and value are only a proposal: the check combines them with the other two settings
    // as they stand, so all three must be set beforehand.
    EXPECT_EQ(e.CheckFrameFormat(k.name, k.value), k.accepted);
  }
}

// The limit is checked from both sides. With length 8 an address may be at most 255, and length 8
// is refused while the address is 300. Going to length 11 is accepted even from the inconsistent
// pair 8 and 300, and a name other than these two passes unchecked.
TEST(NetRS485Test, AddressCheck) {
  struct Case {
    const char* aLen;
    const char* addr;
    const char* name;
    const char* value;
    bool accepted;
  } cases[] = {
      {"8", "16", "Addr", "300", false},   {"11", "16", "addr", "300", true},
      {"8", "16", "Addr", "255", true},    {"8", "16", "Addr", "256", false},
      {"11", "300", "A.Len", "8", false},  {"11", "255", "a.len", "8", true},
      {"8", "300", "A.LEN", "11", true},   {"8", "300", "Port", "x", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.name) + "=" + k.value);
    NetRS485 e;
    e.CreateParameters();
    e.SetValue("A.Len", k.aLen, false);
    e.SetValue("Addr", k.addr, false);
    EXPECT_EQ(e.CheckAddress(k.name, k.value), k.accepted);
  }
}

TEST(NetRS485Test, NetworkDescriptionHasSixLines) {
  NetRS485 e;
  e.CreateParameters();
  e.SetValue("bPS", "9600", false);
  e.SetValue("LEn", "8", false);
  e.SetValue("PrtY", kNone, false);
  e.SetValue("Sbit", "1", false);
  e.SetValue("A.Len", "8", false);
  e.SetValue("Addr", "16", false);
  const std::string expected = std::string("Скорость: ") + "9600\r\n" + "Длина слова данных: " + "8\r\n" + "Четность: " +
                               kNone + "\r\n" + "Кол-во стоп-бит: " + "1\r\n" + "Длина адреса: " + "8\r\n" + "Адрес: " +
                               "16\r\n";
  EXPECT_EQ(e.GetNetworkDescription(), expected);
  // An element without parameters still gives all six labels, with nothing after them, so the line
  // count does not depend on the data.
  InvisibleElement empty;
  EXPECT_EQ(empty.GetNetworkDescription(), std::string("Скорость: ") + "\r\n" + "Длина слова данных: " + "\r\n" +
                                               "Четность: " + "\r\n" + "Кол-во стоп-бит: " + "\r\n" + "Длина адреса: " +
                                               "\r\n" + "Адрес: " + "\r\n");
}

TEST_F(NetRS485prgTest, DefaultsWithoutAnySetting) {
  auto e = Make();
  ASSERT_EQ(e->ParameterCount(), 7u);
  const std::pair<const char*, const char*> expected[] = {
      {"bPS", "9600"}, {"LEn", "8"}, {"PrtY", kNone}, {"Sbit", "1"}, {"A.Len", "8"}, {"Addr", "16"}, {"Port", "COM1"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(e->GetValue(name), value) << name;
  const Parameter& port = *e->Parameters()[6];
  EXPECT_EQ(port.Name(), "Port");
  EXPECT_EQ(port.GetDescription(), "Порт компьютера");
  EXPECT_EQ(port.Type(), "COM1:COM3");
  EXPECT_TRUE(port.IsEditable());
  // Filling in the defaults must not look like an edit, so no change flag may be set after
  // creation.
  for (const Parameter* p : e->Parameters()) {
    EXPECT_FALSE(p->AnyChangeFlag()) << p->Name();
    EXPECT_EQ(p->m_nAttrPeriod, 0) << p->Name();
  }
  EXPECT_EQ(e->GetTypeName(), "Сетевые параметры программы");
  EXPECT_EQ(e->GetImageIndex(), 19);
  // rfind with position 0 can only match at the very start, so this checks the prefix: the port
  // line comes before the speed line.
  EXPECT_EQ(e->GetNetworkDescription().rfind(std::string("COM-порт: ") + "COM1\r\n" + "Скорость: " + "9600\r\n", 0), 0u);
}

TEST_F(NetRS485prgTest, ReadsTheStoredValues) {
  // Stored parity codes are not item numbers: 1 is even, 3 none and 4 odd. Other codes, such as 0
  // and 2, show the marker text instead of being taken for a valid parity.
  struct Case {
    std::uint32_t parity;
    const char* text;
  } cases[] = {{1, kEven}, {3, kNone}, {4, kOdd}, {2, "<неверное значние>"}, {0, "<неверное значние>"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.parity);
    // The element of the previous pass has already written its values back at the end of its
    // scope, so the store has to be filled again before each Make().
    ASSERT_TRUE(store().SetDword(kProgramKey, "parity_scheme", k.parity));
    ASSERT_TRUE(store().SetDword(kProgramKey, "address", 300));
    ASSERT_TRUE(store().SetDword(kProgramKey, "address_length", 11));
    ASSERT_TRUE(store().SetDword(kProgramKey, "baud_rate", 115200));
    ASSERT_TRUE(store().SetDword(kProgramKey, "byte_size", 7));
    ASSERT_TRUE(store().SetDword(kProgramKey, "stop_bits", 2));
    ASSERT_TRUE(store().SetDword(kProgramKey, "port_number", 12));
    auto e = Make();
    EXPECT_EQ(e->GetValue("PrtY"), k.text);
    EXPECT_EQ(e->GetValue("Addr"), "300");
    EXPECT_EQ(e->GetValue("A.Len"), "11");
    EXPECT_EQ(e->GetValue("bPS"), "115200");
    EXPECT_EQ(e->GetValue("LEn"), "7");
    EXPECT_EQ(e->GetValue("Sbit"), "2");
    EXPECT_EQ(e->GetValue("Port"), "COM12") << "a port the computer lacks is kept";
  }
}

// An entry of the wrong kind counts as absent: the text "19200" is not converted, and the speed
// becomes the default 9600. The address is a proper number and must be shown unsigned, 4294967295
// and not -1.
TEST_F(NetRS485prgTest, StoredValuesOfTheWrongKindFallBackToTheDefaults) {
  ASSERT_TRUE(store().SetString(kProgramKey, "baud_rate", "19200"));
  ASSERT_TRUE(store().SetString(kProgramKey, "parity_scheme", "1"));
  ASSERT_TRUE(store().SetString(kProgramKey, "port_number", "COM4"));
  ASSERT_TRUE(store().SetDword(kProgramKey, "address", 0xFFFFFFFFu));
  auto e = Make();
  EXPECT_EQ(e->GetValue("bPS"), "9600");
  EXPECT_EQ(e->GetValue("PrtY"), kNone);
  EXPECT_EQ(e->GetValue("Port"), "COM1");
  EXPECT_EQ(e->GetValue("Addr"), "4294967295");
  e.reset();
  EXPECT_EQ(Stored("address"), 0xFFFFFFFFu) << "a large number goes back unchanged";
  EXPECT_EQ(Stored("baud_rate"), 9600u) << "the write-back replaces the unreadable text";
}

TEST_F(NetRS485prgTest, WritesBackWhenItGoesAway) {
  {
    auto e = Make();
    e->SetValue("bPS", "19200", true);
    // Typed in lower case on purpose: the write-back must still recognise it and store 4, and the
    // next element then shows the list's own spelling.
    e->SetValue("PrtY", "нечетность", true);
    e->SetValue("Addr", "0x20", true);  // read as "%i"
    e->SetValue("Port", "COM3", true);
  }
  EXPECT_EQ(Stored("baud_rate"), 19200u);
  EXPECT_EQ(Stored("parity_scheme"), 4u);
  EXPECT_EQ(Stored("address"), 32u);
  EXPECT_EQ(Stored("address_length"), 8u);
  EXPECT_EQ(Stored("byte_size"), 8u);
  EXPECT_EQ(Stored("stop_bits"), 1u);
  EXPECT_EQ(Stored("port_number"), 3u);
  // Created after the first element is gone, so it can only have these values from the store.
  auto again = Make();
  EXPECT_EQ(again->GetValue("bPS"), "19200");
  EXPECT_EQ(again->GetValue("PrtY"), kOdd);
}

TEST_F(NetRS485prgTest, ValuesThatDoNotReadAreNotWritten) {
  ASSERT_TRUE(store().SetDword(kProgramKey, "parity_scheme", 2));
  ASSERT_TRUE(store().SetDword(kProgramKey, "port_number", 5));
  ASSERT_TRUE(store().SetDword(kProgramKey, "address", 7));
  {
    // Three values that cannot be turned into numbers: the marker for parity 2, a port name
    // without digits and a word as address. The entries already stored have to survive each of
    // them.
    auto e = Make();
    EXPECT_EQ(e->GetValue("PrtY"), "<неверное значние>");
    e->SetValue("Port", "ttyUSB", true);  // no "COM", no digits
    e->SetValue("Addr", "abc", true);
  }
  EXPECT_EQ(Stored("parity_scheme"), 2u) << "an unknown parity text writes nothing";
  EXPECT_EQ(Stored("port_number"), 5u);
  EXPECT_EQ(Stored("address"), 7u);
  // An element whose parameters were never built writes nothing at all.
  ASSERT_TRUE(store().Delete(kProgramKey, "address"));
  { NetRS485prg unbuilt(TwoPorts); }
  EXPECT_FALSE(Stored("address"));
}

// Two programs on one settings file: each writes its port settings back when it ends. A setting the
// ending one left as it found it must not take back what the other wrote meanwhile.
TEST_F(NetRS485prgTest, ASettingLeftAloneDoesNotUndoAnotherProgramsChange) {
  // In the last row the edit equals the 115200 found at the start, so it counts as no change and
  // the other program's 57600 stays.
  struct Case {
    const char* what;
    const char* ours;    // this program's edit of "bPS" (null: none)
    const char* theirs;  // the other program's edit of "bPS", ended first (null: none)
    std::uint32_t stored;
  } cases[] = {
      {"only the other program changed it", nullptr, "57600", 57600},
      {"both changed it: the one that ends last wins", "38400", "57600", 38400},
      {"only this program changed it", "38400", nullptr, 38400},
      {"this program set it back to what it found", "115200", "57600", 57600},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_TRUE(store().SetDword(kProgramKey, "baud_rate", 115200));
    ASSERT_TRUE(store().SetDword(kProgramKey, "port_number", 9));
    // Both elements are built before either ends, so both start from 115200 and port 9. Otherwise
    // the second would simply read what the first had written.
    auto ours = Make();
    auto theirs = Make();
    if (k.ours) ours->SetValue("bPS", k.ours, true);
    if (k.theirs) theirs->SetValue("bPS", k.theirs, true);
    theirs->SetValue("Port", "COM3", true);
    theirs.reset();
    ASSERT_EQ(Stored("port_number"), 3u);
    // Ends last, still holding port 9 in memory. Writing every value blindly would put 9 over the
    // 3 stored a moment ago; only a value that differs from the one it read may replace it.
    ours.reset();
    EXPECT_EQ(Stored("baud_rate"), k.stored);
    EXPECT_EQ(Stored("port_number"), 3u) << "this program never touched the port";
  }
}

// A setting this run did not change, but that nobody stores (deleted by hand meanwhile), is still
// written: the next run finds the same line.
TEST_F(NetRS485prgTest, ASettingLeftAloneIsWrittenWhenTheStoreLostIt) {
  ASSERT_TRUE(store().SetDword(kProgramKey, "baud_rate", 115200));
  auto e = Make();
  // Deleted after the element has read it, so 115200 now exists only in memory and the write-back
  // must restore it although it was not edited.
  ASSERT_TRUE(store().Delete(kProgramKey, "baud_rate"));
  e.reset();
  EXPECT_EQ(Stored("baud_rate"), 115200u);
}

TEST_F(NetRS485prgTest, SettingsForOneRunAreNotWrittenBack) {
  ASSERT_TRUE(store().SetDword(kProgramKey, "baud_rate", 9600));
  ASSERT_TRUE(store().SetDword(kProgramKey, "port_number", 2));
  {
    auto e = Make();
    // The command line sets a speed and a port for this run.
    EXPECT_EQ(e->SetValueForRun("bPS", "57600", true), 1);
    EXPECT_EQ(e->SetValueForRun("port", "COM7", true), 1);
    EXPECT_EQ(e->SetValueForRun("nothing", "1", true), 0);
    EXPECT_EQ(e->GetValue("bPS"), "57600") << "used during the run";
    EXPECT_TRUE(e->FindParameter("bPS")->ChangedByUser());
    // A new document applies the command line again: still only for the run.
    e->SetValueForRun("bPS", "57600", true);
    // The user sets the address; that one is kept.
    e->SetValue("Addr", "20", true);
  }
  // The speed was set for the run twice. The second call found 57600 already in place and must not
  // take it for the value to keep, which is still 9600.
  EXPECT_EQ(Stored("baud_rate"), 9600u);
  EXPECT_EQ(Stored("port_number"), 2u);
  EXPECT_EQ(Stored("address"), 20u);
}

// Three orders of run value and user edit. The speed goes 57600 for the run, then 38400 by the
// user, and 38400 is saved. The address goes 30, 40, then 30 again: the element has to notice the
// user's 40 before hiding it, and saves 40. The length gets the text 11 it already has from the
// run, which is no change, so the stored 8 remains.
TEST_F(NetRS485prgTest, TheUsersOwnChangeAfterARunValueIsWrittenBack) {
  ASSERT_TRUE(store().SetDword(kProgramKey, "baud_rate", 9600));
  ASSERT_TRUE(store().SetDword(kProgramKey, "address", 16));
  ASSERT_TRUE(store().SetDword(kProgramKey, "address_length", 8));
  {
    auto e = Make();
    e->SetValueForRun("bPS", "57600", true);
    e->SetValueForRun("Addr", "30", true);
    e->SetValueForRun("A.Len", "11", true);
    e->SetValue("bPS", "38400", true);          // through the element (the settings dialog)
    // Edits the parameter directly instead of through the element's SetValue, so the element's own
    // setter cannot be the only place where a user change is noticed.
    e->FindParameter("Addr")->SetValue("40");   // edited in place in the tree
    e->SetValueForRun("Addr", "30", true);      // the command line once more hides the user's 40
    e->FindParameter("A.Len")->SetValue("11");  // the same text as the run's: still the run's
  }
  EXPECT_EQ(Stored("baud_rate"), 38400u);
  EXPECT_EQ(Stored("address"), 40u);
  EXPECT_EQ(Stored("address_length"), 8u);
}

}  // namespace
}  // namespace model
