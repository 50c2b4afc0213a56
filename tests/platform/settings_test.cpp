/*
 * Pins down how the settings store behaves on real files: the text layout it writes, what it
 * accepts when reading, and how it reports failure. Many tests set values through one Settings and
 * then open another on the same path, so the second answer has to come from the file and not from
 * memory. Damaged or hand-edited input is written as raw text first, read, and then saved once,
 * because a save rewrites the file and could lose or move lines. The last tests check how
 * environment variables choose the file behind the shared instance.
 */
#include "platform/settings.h"

#include "platform/support/file_size_limit.h"
#include "platform/support/scoped_env.h"
#include "platform/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace platform {
namespace {

using testing::ReadTextFile;
using testing::WriteTextFile;

// A std::string, so that tests can append a subkey to it, as in kKey + "\\Ports".
const std::string kKey(kProgramKey);

// GoogleTest builds the fixture anew for each test, so no test sees the directory of another. The
// file itself does not exist until a test or a store writes it.
class SettingsTest : public ::testing::Test {
protected:
  std::string File() const { return dir_.File("gvz880.conf"); }

  testing::TempDir dir_;
};

TEST_F(SettingsTest, ValuesSurviveInTheFileWithItsLayoutAndMode) {
  // The subfolder is not created here, so the first save has to create it.
  const std::string path = dir_.File("haldmir/gvz880.conf");
  {
    Settings s(path);
    EXPECT_FALSE(s.GetDword(kKey, "baud_rate"));
    ASSERT_TRUE(s.SetDword(kKey, "baud_rate", 9600));
    ASSERT_TRUE(s.SetString(kKey, "datadirectory", "/opt/data/"));
    // The largest 32-bit value, which would show a loss of range or sign on the way through the
    // file.
    ASSERT_TRUE(s.SetDword(kDevicesKey, "last", 0xFFFFFFFFu));
  }
  Settings again(path);
  EXPECT_EQ(again.GetDword(kKey, "baud_rate"), 9600u);
  EXPECT_EQ(again.GetString(kKey, "datadirectory"), "/opt/data/");
  EXPECT_EQ(again.GetDword(kDevicesKey, "last"), 0xFFFFFFFFu);

  const std::string file = ReadTextFile(path);
  // Numbers are stored as eight lowercase hex digits: 9600 is 0x2580, hence 00002580. Matching
  // header and values as one string also fixes their order and the LF line ends.
  EXPECT_NE(file.find("[Software\\Haldmir\\GVZ880]\nbaud_rate=dword:00002580\ndatadirectory=sz:/opt/data/\n"),
            std::string::npos)
      << file;
  EXPECT_NE(file.find("[Software\\Haldmir\\Devices\\GVZ880]\nlast=dword:ffffffff\n"), std::string::npos) << file;
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type bits. What remains must be read and write for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A name holds one value of one kind. Setting the other kind replaces it, and a getter of the
// wrong kind returns nothing instead of converting, even where the text "1" would parse as a
// number.
TEST_F(SettingsTest, NumbersAndTextsAreKeptApart) {
  Settings s(File());
  ASSERT_TRUE(s.SetDword(kKey, "RS485type", 1));
  EXPECT_FALSE(s.GetString(kKey, "RS485type"));
  ASSERT_TRUE(s.SetString(kKey, "RS485type", "1"));
  EXPECT_FALSE(s.GetDword(kKey, "RS485type"));
  EXPECT_EQ(s.GetString(kKey, "RS485type"), "1");
  EXPECT_EQ(s.Values(kKey).size(), 1u);
}

TEST_F(SettingsTest, AnyTextRoundTripsAsNameAndAsValue) {
  // Texts that clash with the file's own syntax: separators, line breaks, escapes, headers,
  // comment marks and kind prefixes. The explicit length of 10 keeps the bytes after the embedded
  // NUL, which a plain literal would cut off.
  const std::vector<std::string> texts = {
      "a=b",          "line1\nline2\r\n", "C:\\path\\",  "\\n is not a line break", "",
      "  blanks  ",   std::string("nul\0inside", 10), "[Software\\Other]", ";not a comment", "#nor this",
      "sz:x",         "dword:00000001",   "\xD0\x9F\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C",  // "Пароль"
      "trailing\\",   "=",
  };
  {
    Settings s(File());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      ASSERT_TRUE(s.SetString(kKey, "v" + std::to_string(i), texts[i]));
      if (!texts[i].empty()) {
        // The same text now serves as a name, with its index as the value, so two names that got
        // mixed up would show a wrong number. An unescaped "a=b" would read back as the name "a".
        ASSERT_TRUE(s.SetDword(kKey, texts[i], static_cast<std::uint32_t>(i)));
      }
    }
  }
  Settings again(File());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(again.GetString(kKey, "v" + std::to_string(i)), texts[i]) << i;
    if (!texts[i].empty()) {
      EXPECT_EQ(again.GetDword(kKey, texts[i]), i) << i;
    }
  }
}

TEST_F(SettingsTest, KeysAndNamesIgnoreLatinCase) {
  Settings s(File());
  ASSERT_TRUE(s.SetDword("Software\\Haldmir\\GVZ880", "baud_rate", 19200));
  // One backslash at the end of a key path, or at its start as in the next check, does not change
  // which key is meant.
  EXPECT_EQ(s.GetDword("SOFTWARE\\haldmir\\gvz880\\", "BAUD_RATE"), 19200u);
  EXPECT_EQ(s.GetDword("\\Software\\Haldmir\\GVZ880", "Baud_Rate"), 19200u);
  ASSERT_TRUE(s.SetDword("software\\HALDMIR\\gvz880", "BAUD_RATE", 38400));
  const auto values = s.Values(kKey);
  // The write in other letter case must have updated the existing value: a second entry would make
  // the size 2.
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].dword, 38400u);

  // Case folding covers Latin letters only, so these two Cyrillic letters remain different names.
  const std::string upperPe = "\xD0\x9F";  // "П"
  const std::string lowerPe = "\xD0\xBF";  // "п"
  ASSERT_TRUE(s.SetDword(kKey, upperPe, 1));
  EXPECT_FALSE(s.GetDword(kKey, lowerPe));
}

TEST_F(SettingsTest, KeysExistWhenCreatedOrHoldingValues) {
  {
    Settings s(File());
    EXPECT_FALSE(s.KeyExists(kKey));
    ASSERT_TRUE(s.CreateKey(kDevicesKey));
    EXPECT_TRUE(s.KeyExists(kDevicesKey));
    EXPECT_TRUE(s.KeyExists("software\\haldmir"));  // a parent exists with its child
    // A parent matches by whole path components. This path is a prefix of the stored key's text,
    // but it ends in the middle of a component.
    EXPECT_FALSE(s.KeyExists("Software\\Hald"));
    EXPECT_FALSE(s.KeyExists(kKey));
    EXPECT_TRUE(s.Values(kDevicesKey).empty());
  }
  Settings again(File());
  // A key without values must still be written to the file, or it would be gone here.
  EXPECT_TRUE(again.KeyExists(kDevicesKey));
  // Paths that name no key: nothing left between the separators, an empty component in the middle,
  // or a control character. A line break would also split the header line in the file.
  for (const char* bad : {"", "\\", "Software\\\\Haldmir", "Soft\nware", "Soft\x01ware"}) {
    EXPECT_FALSE(again.SetDword(bad, "x", 1)) << bad;
    EXPECT_FALSE(again.CreateKey(bad)) << bad;
    EXPECT_FALSE(again.KeyExists(bad)) << bad;
  }
}

// Delete reports whether it removed something: the name matches in any Latin case, while a second
// attempt or the wrong key gives false. The key stays, as it still holds last_role.
TEST_F(SettingsTest, DeleteRemovesOneValue) {
  Settings s(File());
  ASSERT_TRUE(s.SetString(kKey, "password_mid_level", "x"));
  ASSERT_TRUE(s.SetDword(kKey, "last_role", 2));
  EXPECT_TRUE(s.Delete(kKey, "PASSWORD_MID_LEVEL"));
  EXPECT_FALSE(s.Delete(kKey, "password_mid_level"));
  EXPECT_FALSE(s.Delete(kDevicesKey, "last_role"));
  Settings again(File());
  EXPECT_FALSE(again.GetString(kKey, "password_mid_level"));
  EXPECT_EQ(again.GetDword(kKey, "last_role"), 2u);
  EXPECT_TRUE(again.KeyExists(kKey));
}

TEST_F(SettingsTest, DamagedLinesAreIgnoredButKept) {
  // Each entry fails in its own way: for instance, nine hex digits do not fit 32 bits, and a final
  // lone backslash starts an escape that never ends. The order matters, because the loop below
  // counts on index 6 being the header without its closing bracket.
  const std::vector<std::string> damaged = {
      "stray=sz:before any section",
      "no equals sign here",
      "x=dword:zz",
      "y=dword:123456789",
      "w=sz:ends in a backslash\\",
      "q=text without a kind",
      "[Software\\Haldmir\\GVZ880",
      "[]",
      "hidden=sz:under a bad header",
  };
  std::string file = damaged[0] + "\r\n[Software\\Haldmir\\GVZ880]\r\n; a comment\r\n";
  for (std::size_t i = 1; i < damaged.size(); ++i) {
    // The good value has to go in before the broken header, since lines after that header belong
    // to no readable section.
    if (i == 6) file += "good=dword:0000002A\r\n";
    file += damaged[i] + "\r\n";
  }
  WriteTextFile(File(), file);

  Settings s(File());
  EXPECT_EQ(s.GetDword(kKey, "good"), 42u);
  for (const char* name : {"stray", "x", "y", "w", "q", "hidden"}) {
    EXPECT_FALSE(s.GetDword(kKey, name)) << name;
    EXPECT_FALSE(s.GetString(kKey, name)) << name;
  }
  // Setting a new value forces the whole file to be rewritten, which is where damaged lines could
  // get lost.
  ASSERT_TRUE(s.SetString(kKey, "added", "new"));

  const std::string rewritten = ReadTextFile(File());
  // Searching for the line followed directly by LF also shows that the CRLF ends were turned into
  // LF.
  for (const std::string& line : damaged) EXPECT_NE(rewritten.find(line + "\n"), std::string::npos) << line;
  EXPECT_NE(rewritten.find("; a comment\n"), std::string::npos);
  Settings again(File());
  // The new value can be read back only if it was placed in the readable section, above the broken
  // header.
  EXPECT_EQ(again.GetString(kKey, "added"), "new");
  EXPECT_EQ(again.GetDword(kKey, "good"), 42u);
  EXPECT_FALSE(again.GetString(kKey, "hidden"));
}

// The file is edited by hand to map ports: editors add a byte-order mark, blanks around "=" and
// indentation; the text of a value after its kind stays as written.
TEST_F(SettingsTest, AHandEditedFileIsReadWithItsBlanksAndByteOrderMark) {
  WriteTextFile(File(),
                "\xEF\xBB\xBF[Software\\Haldmir\\GVZ880\\Ports]  \n"
                "COM3 = sz:/dev/ttyUSB0\n"
                "\tCOM4\t=\tsz:/dev/ttyACM0\n"
                "  ; a comment\n"
                "  [Software\\Haldmir\\GVZ880]\n"
                "baud_rate = dword:00002580  \n"
                "datadirectory=sz: /opt/data/ \n");
  Settings s(File());
  EXPECT_EQ(s.GetString(kKey + "\\Ports", "COM3"), "/dev/ttyUSB0");
  EXPECT_EQ(s.GetString(kKey + "\\Ports", "COM4"), "/dev/ttyACM0");
  EXPECT_EQ(s.GetDword(kKey, "baud_rate"), 9600u);
  // Blanks around a text belong to the value, unlike those after the number above, which are
  // skipped.
  EXPECT_EQ(s.GetString(kKey, "datadirectory"), " /opt/data/ ");

  // This save rewrites the hand-edited file, so the checks below cover what the store wrote and
  // not what the editor left.
  ASSERT_TRUE(s.SetDword(kKey, "address", 16));
  Settings again(File());
  EXPECT_EQ(again.GetString(kKey + "\\Ports", "COM3"), "/dev/ttyUSB0");
  EXPECT_EQ(again.GetDword(kKey, "baud_rate"), 9600u);
  EXPECT_EQ(again.GetDword(kKey, "address"), 16u);
  EXPECT_NE(ReadTextFile(File()).find("  ; a comment\n"), std::string::npos);
}

TEST_F(SettingsTest, ALaterDuplicateWinsAndSectionsMerge) {
  WriteTextFile(File(),
                "[Software\\Haldmir\\GVZ880]\naddress=dword:10\n[software\\haldmir\\gvz880]\nADDRESS=dword:20\n"
                "byte_size=dword:8\n");
  Settings s(File());
  // Digits are hexadecimal even when fewer than eight are given, so "20" means 32. The second
  // header differs only in case and continues the same key.
  EXPECT_EQ(s.GetDword(kKey, "address"), 0x20u);
  EXPECT_EQ(s.GetDword(kKey, "byte_size"), 8u);
  EXPECT_EQ(s.Values(kKey).size(), 2u);
}

// The first part of the section ends in a header that cannot be read; the rewritten file must not put
// the values of the second part under it, where the next read ignores them.
TEST_F(SettingsTest, ASectionGivenTwiceAroundADamagedHeaderKeepsItsValuesWhenSaved) {
  WriteTextFile(File(),
                "[Software\\Haldmir\\GVZ880]\nx=sz:1\n[damaged\nhidden=sz:no\n[Software\\Haldmir\\GVZ880]\n"
                "; about y\ny=sz:2\n");
  Settings s(File());
  ASSERT_EQ(s.GetString(kKey, "y"), "2");
  ASSERT_TRUE(s.SetString(kKey, "added", "new"));

  Settings again(File());
  EXPECT_EQ(again.GetString(kKey, "x"), "1");
  EXPECT_EQ(again.GetString(kKey, "y"), "2");
  EXPECT_EQ(again.GetString(kKey, "added"), "new");
  EXPECT_FALSE(again.GetString(kKey, "hidden"));
  // The broken header and the line it hides must stay next to each other, or the hidden value
  // could end up in a readable section.
  EXPECT_NE(ReadTextFile(File()).find("[damaged\nhidden=sz:no\n"), std::string::npos);
}

// "[key]\r\r\n" is a header that cannot be read (one CR is a line end, the other is left); written back
// with LF alone it would become the header of the key, and the value it hid would win.
TEST_F(SettingsTest, AHeaderDamagedByACarriageReturnStaysDamagedWhenSaved) {
  WriteTextFile(File(), "[Software\\Haldmir\\GVZ880]\r\nx=sz:1\r\n[Software\\Haldmir\\GVZ880]\r\r\nx=sz:hidden\r\n");
  Settings s(File());
  ASSERT_EQ(s.GetString(kKey, "x"), "1");
  ASSERT_TRUE(s.SetString(kKey, "added", "new"));

  Settings again(File());
  EXPECT_EQ(again.GetString(kKey, "x"), "1");
  EXPECT_EQ(again.GetString(kKey, "added"), "new");
}

TEST_F(SettingsTest, SeesChangesMadeThroughAnotherStore) {
  Settings a(File());
  Settings b(File());
  ASSERT_TRUE(a.SetDword(kKey, "address", 16));
  // Store b was opened before a wrote, so it has to notice the change in the file by itself.
  EXPECT_EQ(b.GetDword(kKey, "address"), 16u);
  ASSERT_TRUE(b.SetDword(kKey, "stop_bits", 2));
  ASSERT_TRUE(a.SetDword(kKey, "byte_size", 7));  // must not drop what b wrote
  Settings c(File());
  EXPECT_EQ(c.GetDword(kKey, "address"), 16u);
  EXPECT_EQ(c.GetDword(kKey, "stop_bits"), 2u);
  EXPECT_EQ(c.GetDword(kKey, "byte_size"), 7u);
}

TEST_F(SettingsTest, AFailedWriteChangesNothing) {
  Settings s(File());
  ASSERT_TRUE(s.SetDword(kKey, "address", 16));
  const std::string before = ReadTextFile(File());
  {
    // Room for the old content plus 16 bytes, but not for the 4096-byte text, so the save fails on
    // size.
    testing::FileSizeLimit limit(static_cast<rlim_t>(before.size() + 16));
    ASSERT_TRUE(limit.ok());
    EXPECT_FALSE(s.SetString(kKey, "datadirectory", std::string(4096, 'd')));
  }
  // The failed value must not linger in memory either: the store answers as it did before the
  // attempt.
  EXPECT_FALSE(s.GetString(kKey, "datadirectory"));
  EXPECT_EQ(s.GetDword(kKey, "address"), 16u);
  EXPECT_EQ(ReadTextFile(File()), before);
}

TEST_F(SettingsTest, AFileThatCannotBeReadIsNeverOverwritten) {
  ASSERT_EQ(mkdir(File().c_str(), 0700), 0);  // a folder where the file should be
  Settings s(File());
  EXPECT_FALSE(s.GetDword(kKey, "address"));
  // A store that could not read its file refuses to write, since saving would replace contents it
  // never saw.
  EXPECT_FALSE(s.SetDword(kKey, "address", 1));
  EXPECT_FALSE(s.CreateKey(kKey));
  struct stat st {};
  ASSERT_EQ(stat(File().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// The program tells its user what the store says here: which file, and the system's reason.
TEST_F(SettingsTest, AFileThatCannotBeReadOrWrittenSaysWhy) {
  ASSERT_EQ(mkdir(File().c_str(), 0700), 0);
  Settings folder(File());
  EXPECT_EQ(folder.ReadProblem(), "Не удалось прочитать \"" + File() + "\": Является каталогом (код 21)");
  EXPECT_EQ(folder.WriteProblem(), "") << "nothing was written yet";
  EXPECT_FALSE(folder.SetDword(kKey, "address", 1));
  // The set fails on reading the file, so both problems carry the same text.
  EXPECT_EQ(folder.WriteProblem(), folder.ReadProblem());

  WriteTextFile(dir_.File("plain"), "");
  // The parent of this path is a regular file, so the folder for the settings can never be made.
  // Reading treats that as a missing file; only the save reports it, naming the folder.
  const std::string underAFile = dir_.File("plain/gvz880.conf");
  Settings beneath(underAFile);
  EXPECT_EQ(beneath.ReadProblem(), "") << "a file that is not there is an empty store";
  EXPECT_FALSE(beneath.SetDword(kKey, "address", 1));
  EXPECT_EQ(beneath.WriteProblem(),
            "Не удалось создать папку \"" + dir_.File("plain") + "\": Не является каталогом (код 20)");
}

TEST_F(SettingsTest, AFailedSaveIsToldUntilASaveSucceeds) {
  Settings s(File());
  ASSERT_TRUE(s.SetString(kKey, "datadirectory", "/opt/data/"));
  const std::string before = ReadTextFile(File());
  {
    // Half the present size is too little for any rewrite of this file, so the next call can
    // succeed only by not saving. The limit has to end with the block for the last save to work.
    testing::FileSizeLimit limit(static_cast<rlim_t>(before.size() / 2));
    ASSERT_TRUE(limit.ok());
    EXPECT_TRUE(s.SetString(kKey, "datadirectory", "/opt/data/")) << "the value it holds saves nothing";
    EXPECT_EQ(s.WriteProblem(), "");
    EXPECT_FALSE(s.SetDword(kKey, "address", 16));
    EXPECT_NE(s.WriteProblem().find("\"" + File() + "\""), std::string::npos) << s.WriteProblem();
    // 27 is EFBIG on Linux. Only the path and the code are checked, not the rest of the wording.
    EXPECT_NE(s.WriteProblem().find("(код 27)"), std::string::npos) << s.WriteProblem();
  }
  EXPECT_EQ(ReadTextFile(File()), before);
  ASSERT_TRUE(s.SetDword(kKey, "address", 16));
  // A successful save clears the message of the earlier failure.
  EXPECT_EQ(s.WriteProblem(), "");
}

// Shields the tests from the environment of whoever runs them. dir_ must be declared first,
// because home_ uses it in its initializer.
class SettingsInstanceTest : public ::testing::Test {
protected:
  testing::TempDir dir_;
  testing::ScopedEnv noOwnFile_{"GVZ880_CONFIG", std::nullopt};
  testing::ScopedEnv home_{"HOME", dir_.File("home")};
};

TEST_F(SettingsInstanceTest, FollowsTheEnvironment) {
  {
    testing::ScopedEnv xdg("XDG_CONFIG_HOME", dir_.File("a"));
    // The path is worked out from the environment at the time of the call, so the shared instance
    // can change files within one process.
    EXPECT_EQ(Settings::Instance().path(), dir_.File("a") + "/haldmir/gvz880.conf");
    ASSERT_TRUE(Settings::Instance().SetDword(kKey, "address", 5));
  }
  {
    testing::ScopedEnv xdg("XDG_CONFIG_HOME", dir_.File("b"));
    EXPECT_FALSE(Settings::Instance().GetDword(kKey, "address"));
  }
  {
    testing::ScopedEnv xdg("XDG_CONFIG_HOME", dir_.File("a"));
    EXPECT_EQ(Settings::Instance().GetDword(kKey, "address"), 5u);
    // XDG_CONFIG_HOME is still set here, which shows that GVZ880_CONFIG takes precedence over it.
    testing::ScopedEnv own("GVZ880_CONFIG", dir_.File("demo.conf"));
    EXPECT_EQ(Settings::Instance().path(), dir_.File("demo.conf"));
    EXPECT_FALSE(Settings::Instance().GetDword(kKey, "address"));
  }
  // A value that is not an absolute path is passed over in favour of .config under HOME.
  for (const char* unusable : {"relative/config", ""}) {
    testing::ScopedEnv xdg("XDG_CONFIG_HOME", std::string(unusable));
    EXPECT_EQ(Settings::DefaultPath(), dir_.File("home") + "/.config/haldmir/gvz880.conf") << unusable;
  }
}

}  // namespace
}  // namespace platform
