#pragma once
// The passwords of the two upper access levels and the level of the last login, kept in the
// program's settings under "password_mid_level", "password_max_level" and "last_role".
//
// A password is stored as its salted yescrypt hash and checked by hashing what was typed; an empty
// password is stored as an empty text and keeps its meaning: an empty middle password switches the
// middle-level login off, an empty full password is no password. A password still found in the clear
// (written by an older installation) is replaced by its hash the first time it is used.
// While "password_max_level" is missing, the full level has the default of the build: the hash of
// the CMake setting GVZ_DEFAULT_FULL_PASSWORD (the password itself is not part of the program).
//
// Plain C++, for the login and password dialogs, the file load and the modification wizard.

#include <string>
#include <string_view>

namespace app {

inline constexpr std::string_view kMidPasswordValue = "password_mid_level";
inline constexpr std::string_view kMaxPasswordValue = "password_max_level";
inline constexpr std::string_view kLastRoleValue = "last_role";

// The longest password a password field takes, in characters. Every field that asks for one (the
// login, the wizard's level page, the password prompt of a file load, the password change) takes the
// same: a password set longer than one of them takes would be cut there and never match.
inline constexpr int kMaxPasswordChars = 256;

// The build's default of the full-level password, hashed; empty when the build set none (no password).
std::string_view BuiltInFullPasswordHash();

class PasswordStore {
public:
  // With the build's default for a missing full-level password.
  PasswordStore();
  // With another default (a hash as HashPassword writes it, or empty for none).
  explicit PasswordStore(std::string defaultFullHash);

  // Levels 1 (middle) and 2 (full); any other level has no password of its own.
  // Whether the level's password is empty (the middle one also when it is missing).
  bool IsEmpty(int level);
  // Whether `typed` is the level's password: exactly, every character counts; the empty text is
  // the empty password. Levels other than 1 and 2 never match.
  bool Verify(int level, std::string_view typed);
  // Stores the level's new password (its hash; empty stays empty) and reads it back: false when the
  // settings reported a failure or what they give back is not what was written, or the password
  // cannot be hashed. The old password may then still be in force.
  bool Change(int level, std::string_view newPassword);

private:
  // The stored form of the level's password, its default when missing; a value in the clear is
  // replaced by its hash on the way (when that cannot be saved, the clear text is used this time).
  std::string Stored(int level);

  std::string m_DefaultFullHash;
};

// "last_role": the level of the last successful login; -1 when missing.
int ReadLastRole();
void WriteLastRole(int level);

}  // namespace app
