#pragma once
// Salted one-way hashes of the access passwords (yescrypt through crypt(3)), so that the settings
// file never holds a password itself. Plain C++; also built into the tool that hashes the build's
// default password.

#include <string>
#include <string_view>

namespace app {

// A fresh salt and the yescrypt hash of the password, as crypt(3) writes it ("$y$..."); empty when
// the password cannot be hashed (it holds a NUL or is longer than crypt(3) takes).
std::string HashPassword(std::string_view password);

// Whether the text has the form of a hash HashPassword writes.
bool IsPasswordHash(std::string_view text);

// Whether the password gives the hash: the password is hashed with the hash's own setting and the
// two outputs are compared in constant time. A hash whose setting asks for far more memory and time
// than HashPassword's own matches no password.
bool MatchesPasswordHash(std::string_view password, std::string_view hash);

// Constant-time equality of two texts (the time depends on their lengths only).
bool ConstantTimeEquals(std::string_view a, std::string_view b);

}  // namespace app
