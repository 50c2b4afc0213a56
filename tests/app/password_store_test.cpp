#include "app/password_store.h"

#include <gtest/gtest.h>

#include "app/password_store_hash.h"
#include "model/registry_settings.h"
#include "app/support/temp_settings.h"

namespace app {
namespace {

using namespace std::string_literals;

TEST(PasswordHash, SaltedHashMatchesOnlyTheExactPassword) {
  const std::string a = HashPassword("Пароль 1");
  const std::string b = HashPassword("Пароль 1");
  ASSERT_TRUE(IsPasswordHash(a)) << a;
  EXPECT_NE(a, b);  // a fresh salt each time
  EXPECT_TRUE(MatchesPasswordHash("Пароль 1", a));
  EXPECT_TRUE(MatchesPasswordHash("Пароль 1", b));
  for (const std::string& wrong : {"пароль 1"s, "Пароль 1 "s, "Пароль"s, ""s, "Пароль 1\0x"s})
    EXPECT_FALSE(MatchesPasswordHash(wrong, a)) << wrong;
}

TEST(PasswordHash, RefusesWhatCryptWouldCutOrCannotTake) {
  EXPECT_EQ(HashPassword("ab\0cd"s), "");
  EXPECT_EQ(HashPassword(std::string(600, 'x')), "");
  EXPECT_FALSE(MatchesPasswordHash("ab", HashPassword("ab\0cd"s)));
}

TEST(PasswordHash, RecognisesOnlyCompleteYescryptHashes) {
  const std::string good = HashPassword("x");
  const std::string notHashes[] = {
      "", "$y$", "secret", "$y$j9T$salt$short", "$6$salt$" + std::string(86, 'a'),
      good.substr(0, good.size() - 1), good + "a", "$y$j9T$$" + good.substr(good.size() - 43),
      good.substr(0, good.size() - 1) + "*",
  };
  EXPECT_TRUE(IsPasswordHash(good));
  for (const auto& text : notHashes) EXPECT_FALSE(IsPasswordHash(text)) << text;
  EXPECT_FALSE(MatchesPasswordHash("x", good.substr(0, good.size() - 1)));
}

TEST(PasswordHash, HashAskingForFarMoreWorkThanOursMatchesNothing) {
  // Hashes of "x" made with crypt(3) at the costs given in their settings. yescrypt takes the cost
  // from the stored hash, so a hand-edited or damaged one must not make every typed password cost
  // half a gigabyte (or far more: the setting can ask for gigabytes and minutes) on the UI thread.
  struct Case {
    const char* hash;
    bool matches;
  };
  const Case cases[] = {
      {"$y$j9T$Gvz880TestSaltAB$drjjKQv5tm.kODtq/RCLhxvOerj6CnbXsYKW2MjUOJD", true},   // ours: 16 MiB
      {"$y$jAT$Gvz880TestSaltAB$iYMoHrL4cEtzNtvMmqTpLiA9buA7MsDV7AI2ZzqcILA", true},   // 32 MiB
      {"$y$jET$Gvz880TestSaltAB$B0vAnk7p4KTOma1l1At/r1WC1VRu3ZplMgAh/ewAwqB", false},  // 512 MiB
      {"$y$j9T/V$Gvz880TestSaltAB$mM.YGYLXX0qeqYdCtgK6e2b2WcFNP3yuGqj0ltra/vD", false},  // 34 rounds
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(IsPasswordHash(c.hash)) << c.hash;
    EXPECT_EQ(MatchesPasswordHash("x", c.hash), c.matches) << c.hash;
  }
}

TEST(PasswordHash, ConstantTimeEqualsComparesEveryByte) {
  EXPECT_TRUE(ConstantTimeEquals("", ""));
  EXPECT_TRUE(ConstantTimeEquals("abc", "abc"));
  EXPECT_FALSE(ConstantTimeEquals("abc", "abd"));
  EXPECT_FALSE(ConstantTimeEquals("abc", "ab"));
  EXPECT_FALSE(ConstantTimeEquals("", "\0"s));
  EXPECT_FALSE(ConstantTimeEquals("ab\0"s, "ab"));
}

TEST(PasswordHash, BuildDefaultIsStoredHashed) {
  const std::string_view builtIn = BuiltInFullPasswordHash();
  EXPECT_TRUE(builtIn.empty() || IsPasswordHash(builtIn)) << builtIn;
}

class PasswordStoreTest : public testing::TempSettingsTest {
protected:
  static std::string StoredText(std::string_view name) {
    return model::ReadRegistryString(name, "<missing>");
  }
};

TEST_F(PasswordStoreTest, ChangedPasswordIsStoredOnlyAsItsHash) {
  PasswordStore store("");
  ASSERT_TRUE(store.Change(1, "Mid-Secret"));
  ASSERT_TRUE(store.Change(2, "Full-Secret"));
  EXPECT_TRUE(IsPasswordHash(StoredText(kMidPasswordValue)));
  EXPECT_TRUE(IsPasswordHash(StoredText(kMaxPasswordValue)));
  EXPECT_EQ(SettingsFileText().find("Secret"), std::string::npos);

  EXPECT_TRUE(store.Verify(1, "Mid-Secret"));
  EXPECT_FALSE(store.Verify(1, "Full-Secret"));
  EXPECT_FALSE(store.Verify(1, "mid-secret"));
  EXPECT_TRUE(store.Verify(2, "Full-Secret"));
  EXPECT_FALSE(store.Verify(2, "Full-Secret "));
  EXPECT_FALSE(store.IsEmpty(1));
  EXPECT_FALSE(store.IsEmpty(2));
  // Level 0 and anything else have no password to match.
  EXPECT_FALSE(store.Verify(0, ""));
  EXPECT_FALSE(store.Verify(3, "Full-Secret"));
  EXPECT_FALSE(store.Change(0, "x"));
}

TEST_F(PasswordStoreTest, EmptyPasswordsKeepTheirMeaning) {
  PasswordStore store(HashPassword("default"));
  // A missing middle password is empty: the middle login is off.
  EXPECT_TRUE(store.IsEmpty(1));
  EXPECT_TRUE(store.Verify(1, ""));
  EXPECT_FALSE(store.Verify(1, "x"));

  ASSERT_TRUE(store.Change(2, ""));
  EXPECT_EQ(StoredText(kMaxPasswordValue), "");
  EXPECT_TRUE(store.IsEmpty(2));  // an empty full password is no password, not the default
  EXPECT_TRUE(store.Verify(2, ""));
  EXPECT_FALSE(store.Verify(2, "default"));
}

TEST_F(PasswordStoreTest, MissingFullPasswordUsesTheBuildDefaultUntilOneIsSet) {
  PasswordStore store(HashPassword("Build-Default"));
  EXPECT_FALSE(store.IsEmpty(2));
  EXPECT_TRUE(store.Verify(2, "Build-Default"));
  EXPECT_FALSE(store.Verify(2, ""));
  EXPECT_EQ(StoredText(kMaxPasswordValue), "<missing>");  // the default is not written out

  ASSERT_TRUE(store.Change(2, "Own"));
  EXPECT_FALSE(store.Verify(2, "Build-Default"));
  EXPECT_TRUE(store.Verify(2, "Own"));

  PasswordStore none("");  // a build without a default: no password until one is set
  model::WriteRegistryString(kMaxPasswordValue, "");
  EXPECT_TRUE(none.IsEmpty(2));
}

TEST_F(PasswordStoreTest, PasswordInTheClearIsHashedOnFirstUse) {
  model::WriteRegistryString(kMidPasswordValue, "OldMid");
  model::WriteRegistryString(kMaxPasswordValue, "OldMax");
  PasswordStore store(HashPassword("default"));

  EXPECT_FALSE(store.Verify(2, "wrong"));  // a failed check hashes it as well
  EXPECT_TRUE(IsPasswordHash(StoredText(kMaxPasswordValue)));
  EXPECT_TRUE(store.Verify(2, "OldMax"));

  EXPECT_TRUE(store.Verify(1, "OldMid"));
  EXPECT_TRUE(IsPasswordHash(StoredText(kMidPasswordValue)));
  EXPECT_EQ(SettingsFileText().find("Old"), std::string::npos);
  EXPECT_TRUE(store.Verify(1, "OldMid"));
}

TEST_F(PasswordStoreTest, FailedWriteIsReportedAndChangesNothing) {
  PasswordStore store("");
  ASSERT_TRUE(store.Change(1, "before"));
  MakeSettingsUnwritable();
  EXPECT_FALSE(store.Change(1, "after"));
  EXPECT_NE(model::g_RegistryStatus.load(), model::kRegistryOk);
}

TEST_F(PasswordStoreTest, LastRoleIsMinusOneUntilWritten) {
  EXPECT_EQ(ReadLastRole(), -1);
  WriteLastRole(2);
  EXPECT_EQ(ReadLastRole(), 2);
  WriteLastRole(0);
  EXPECT_EQ(ReadLastRole(), 0);
}

}  // namespace
}  // namespace app
