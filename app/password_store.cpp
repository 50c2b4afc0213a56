/*
 * Checks and changes the passwords of levels 1 and 2 kept in the settings. IsEmpty and Verify take
 * the stored form from Stored, which may replace a clear value by its hash, so even a check can
 * write to the settings. No password is cached between calls; the object holds only the default
 * hash.
 */
#include "app/password_store.h"

#include <cstdint>

#include "app/default_full_password.h"
#include "app/password_store_hash.h"
#include "model/registry_settings.h"

namespace app {
namespace {

// Gives the full level's name for every level but 1, so callers test HasPassword first.
std::string_view ValueName(int level) {
  return level == 1 ? kMidPasswordValue : kMaxPasswordValue;
}

bool HasPassword(int level) { return level == 1 || level == 2; }

}  // namespace

std::string_view BuiltInFullPasswordHash() { return kBuiltInFullPasswordHash; }

PasswordStore::PasswordStore() : m_DefaultFullHash(BuiltInFullPasswordHash()) {}

PasswordStore::PasswordStore(std::string defaultFullHash) : m_DefaultFullHash(std::move(defaultFullHash)) {}

std::string PasswordStore::Stored(int level) {
  const std::string_view name = ValueName(level);
  const std::string fallback = level == 2 ? m_DefaultFullHash : std::string();
  std::string stored = model::ReadRegistryString(name, fallback);
  if (stored.empty() || IsPasswordHash(stored)) return stored;
  // An older installation's password in the clear: from now on only its hash is kept.
  const std::string hash = HashPassword(stored);
  // No hash could be made: the settings keep the clear text.
  if (hash.empty()) return stored;
  model::WriteRegistryString(name, hash);
  if (model::g_RegistryStatus != model::kRegistryOk) return stored;
  return hash;
}

bool PasswordStore::IsEmpty(int level) { return !HasPassword(level) || Stored(level).empty(); }

bool PasswordStore::Verify(int level, std::string_view typed) {
  if (!HasPassword(level)) return false;
  const std::string stored = Stored(level);
  if (stored.empty()) return typed.empty();
  if (IsPasswordHash(stored)) return MatchesPasswordHash(typed, stored);
  return ConstantTimeEquals(typed, stored);  // still in the clear: the settings could not be written
}

bool PasswordStore::Change(int level, std::string_view newPassword) {
  if (!HasPassword(level)) return false;
  const std::string value = newPassword.empty() ? std::string() : HashPassword(newPassword);
  // Stops before the write, since an empty value would be stored as the empty password.
  if (!newPassword.empty() && value.empty()) return false;
  const std::string_view name = ValueName(level);
  model::WriteRegistryString(name, value);
  if (model::g_RegistryStatus != model::kRegistryOk) return false;
  const std::string readBack = model::ReadRegistryString(name, {});
  if (model::g_RegistryStatus != model::kRegistryOk) return false;
  // Compares the hash text itself; hashing again would draw a new salt and not match.
  return readBack == value;
}

int ReadLastRole() {
  // A missing value reads as 0xFFFFFFFF, which the cast turns into -1.
  return static_cast<std::int32_t>(model::ReadRegistryDword(kLastRoleValue, 0xFFFFFFFFu));
}

void WriteLastRole(int level) {
  model::WriteRegistryDword(kLastRoleValue, static_cast<std::uint32_t>(level));
}

}  // namespace app
