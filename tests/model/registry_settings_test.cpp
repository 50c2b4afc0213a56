/*
 * Checks how settings are read and written, under the program's key and under keys given by the
 * caller. Reads under the program's key return a default on failure and leave the reason in the
 * global status, while the keyed helpers return a success flag. The fixture supplies the store and
 * its folder, so a test can prepare or inspect entries without going through the functions it
 * checks.
 */
#include "model/registry_settings.h"

#include <gtest/gtest.h>

#include "model/support/element_temp_settings.h"

namespace model {
namespace {

using platform::kProgramKey;

class RegistrySettings : public testing::TempSettingsTest {};

TEST_F(RegistrySettings, DwordReadsFallBackToTheDefaultAndTellWhy) {
  // Overwrites what an earlier test left, so that the check below sees a status set by this read.
  g_RegistryStatus = -1;
  EXPECT_EQ(ReadRegistryDword("baud_rate", 9600), 9600u);
  EXPECT_EQ(g_RegistryStatus, kRegistryKeyFailed);

  ASSERT_TRUE(store().CreateKey(kProgramKey));
  EXPECT_EQ(ReadRegistryDword("baud_rate", 9600), 9600u);
  EXPECT_EQ(g_RegistryStatus, kRegistryValueFailed);

  // A text under the name is not a 32-bit value.
  ASSERT_TRUE(store().SetString(kProgramKey, "baud_rate", "19200"));
  EXPECT_EQ(ReadRegistryDword("baud_rate", 9600), 9600u);
  EXPECT_EQ(g_RegistryStatus, kRegistryValueFailed);

  ASSERT_TRUE(store().SetDword(kProgramKey, "baud_rate", 19200));
  // Value names are matched without regard to case.
  EXPECT_EQ(ReadRegistryDword("BAUD_RATE", 9600), 19200u);
  EXPECT_EQ(g_RegistryStatus, kRegistryOk);
}

TEST_F(RegistrySettings, StringReadsDistinguishMissingFromUnreadable) {
  EXPECT_EQ(ReadRegistryString("datadirectory", "/opt/"), "/opt/");
  EXPECT_EQ(g_RegistryStatus, kRegistryKeyFailed);
  ASSERT_TRUE(store().CreateKey(kProgramKey));
  EXPECT_EQ(ReadRegistryString("datadirectory", "/opt/"), "/opt/");
  // A string read reports a missing value and one of the wrong type with different codes; a DWORD
  // read gives the same code for both.
  EXPECT_EQ(g_RegistryStatus, kRegistrySizeFailed);
  ASSERT_TRUE(store().SetDword(kProgramKey, "datadirectory", 5));
  EXPECT_EQ(ReadRegistryString("datadirectory", "/opt/"), "/opt/");
  EXPECT_EQ(g_RegistryStatus, kRegistryValueFailed);
  ASSERT_TRUE(store().SetString(kProgramKey, "datadirectory", "/data/Данные/"));
  EXPECT_EQ(ReadRegistryString("datadirectory", "/opt/"), "/data/Данные/");
  EXPECT_EQ(g_RegistryStatus, kRegistryOk);
}

TEST_F(RegistrySettings, WritesUnderTheProgramKeyRoundTrip) {
  WriteRegistryDword("port_number", 3);
  EXPECT_EQ(g_RegistryStatus, kRegistryOk);
  WriteRegistryString("password_mid_level", "секрет");
  EXPECT_EQ(g_RegistryStatus, kRegistryOk);
  // Read directly from the store to prove that the value went under the program's key.
  EXPECT_EQ(store().GetDword(kProgramKey, "port_number"), 3u);
  EXPECT_EQ(ReadRegistryString("password_mid_level", ""), "секрет");
}

TEST_F(RegistrySettings, WritesThatCannotBeSavedReportAFailure) {
  // A folder where the settings file should be makes every save fail.
  std::filesystem::create_directories(dir() + "/haldmir/gvz880.conf");
  WriteRegistryDword("port_number", 3);
  EXPECT_NE(g_RegistryStatus, kRegistryOk);
  WriteRegistryString("x", "y");
  EXPECT_NE(g_RegistryStatus, kRegistryOk);
  EXPECT_FALSE(WriteRegistryStringAt(platform::kDevicesKey, "GVZ880", "name"));
}

TEST_F(RegistrySettings, KeyedHelpers) {
  std::string out = "old";
  EXPECT_FALSE(ReadRegistryStringAt(out, platform::kDevicesKey, "name"));
  // A failed read empties the output instead of keeping the old text.
  EXPECT_EQ(out, "");
  EXPECT_TRUE(store().KeyExists(platform::kDevicesKey)) << "the read creates the key";

  EXPECT_TRUE(WriteRegistryStringIfMissing("GVZ880", "name", platform::kDevicesKey));
  // False means that nothing was written: the first text is still there when it is read below.
  EXPECT_FALSE(WriteRegistryStringIfMissing("other", "name", platform::kDevicesKey));
  EXPECT_TRUE(ReadRegistryStringAt(out, platform::kDevicesKey, "name"));
  EXPECT_EQ(out, "GVZ880");

  // The argument order differs between the helpers: here it is key, text, name, but
  // WriteRegistryStringIfMissing takes text, name, key.
  EXPECT_TRUE(WriteRegistryStringAt("Software\\Other\\Key", "v", "x"));
  EXPECT_EQ(store().GetString("Software\\Other\\Key", "x"), "v");
}

TEST_F(RegistrySettings, KeyedReadsRefuseTextsLongerThanTheirBuffer) {
  // One byte of the buffer is kept for the terminator, so 1023 characters are the longest text
  // that can be read.
  const std::string fits(kRegistryTextBuffer - 1, 'a');
  const std::string tooLong(kRegistryTextBuffer, 'a');
  // Cyrillic letters are one byte each in the registry's code page: 1023 of them still fit.
  std::string cyr;
  // In UTF-8 this letter takes two bytes, so the string is 2046 bytes long here. It still fits,
  // because the limit counts bytes after conversion to the code page.
  for (std::size_t i = 0; i < kRegistryTextBuffer - 1; ++i) cyr += "я";
  std::string out;
  ASSERT_TRUE(WriteRegistryStringAt(platform::kDevicesKey, fits, "a"));
  // Writing has no such limit; the text is stored and is refused when it is read.
  ASSERT_TRUE(WriteRegistryStringAt(platform::kDevicesKey, tooLong, "b"));
  ASSERT_TRUE(WriteRegistryStringAt(platform::kDevicesKey, cyr, "c"));
  EXPECT_TRUE(ReadRegistryStringAt(out, platform::kDevicesKey, "a"));
  EXPECT_EQ(out, fits);
  EXPECT_FALSE(ReadRegistryStringAt(out, platform::kDevicesKey, "b"));
  EXPECT_EQ(out, "");
  EXPECT_TRUE(ReadRegistryStringAt(out, platform::kDevicesKey, "c"));
  EXPECT_EQ(out, cyr);
}

}  // namespace
}  // namespace model
