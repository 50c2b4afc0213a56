#include "app/password_store_hash.h"

#include <crypt.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace app {
namespace {

constexpr std::string_view kYescryptPrefix = "$y$";
constexpr std::size_t kYescryptHashChars = 43;  // 256 bits in crypt's base-64 alphabet
constexpr std::string_view kCryptBase64 = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// What one check may take: 16 times the memory of the hashes HashPassword writes (16 MiB, a tenth of
// a second). yescrypt takes its cost from the hash itself, so a hash edited into the settings file by
// hand (or damaged there) could otherwise ask for gigabytes and a minute of work at every password
// typed, with the window frozen meanwhile.
constexpr std::uint64_t kMaxHashMemory = std::uint64_t{256} << 20;

bool IsCryptBase64(char c) {
  return c == '.' || c == '/' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z');
}

bool UsablePhrase(std::string_view password) {
  return password.find('\0') == std::string_view::npos && password.size() < CRYPT_MAX_PASSPHRASE_SIZE;
}

// crypt_rn with the given setting; empty on failure.
std::string Crypt(std::string_view password, const char* setting) {
  if (!UsablePhrase(password)) return {};
  auto data = std::make_unique<crypt_data>();  // about 32 KiB: not on the stack
  const std::string phrase(password);
  const char* out = crypt_rn(phrase.c_str(), setting, data.get(), sizeof(crypt_data));
  std::string result = out != nullptr && out[0] != '*' ? std::string(out) : std::string();
  explicit_bzero(data.get(), sizeof(crypt_data));  // it held the phrase
  return result;
}

// Whether the cost that the hash's parameters ("$y$" flavour, N and r, one character each) ask for
// stays within kMaxHashMemory. Longer parameters (more parallel lanes, more time, a ROM) are never
// written by HashPassword and are not taken either.
bool CostWithinBounds(std::string_view hash) {
  const std::size_t paramsEnd = hash.find('$', kYescryptPrefix.size());
  if (paramsEnd != kYescryptPrefix.size() + 3) return false;
  const std::string_view params = hash.substr(kYescryptPrefix.size(), 3);
  std::uint64_t digits[3];
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t d = kCryptBase64.find(params[i]);
    if (d == std::string_view::npos || d > 47) return false;  // beyond 47 a value runs on to more characters
    digits[i] = d;
  }
  const std::uint64_t nLog2 = digits[1] + 1;
  const std::uint64_t r = digits[2] + 1;
  if (nLog2 > 32) return false;
  return 128 * r * (std::uint64_t{1} << nLog2) <= kMaxHashMemory;
}

}  // namespace

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() > b.size() ? a.size() : b.size();
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= static_cast<unsigned char>(x ^ y);
  }
  return diff == 0;
}

std::string HashPassword(std::string_view password) {
  if (!UsablePhrase(password)) return {};
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  // No random bytes given: libxcrypt takes them from the operating system.
  if (crypt_gensalt_rn(kYescryptPrefix.data(), 0, nullptr, 0, setting, sizeof setting) == nullptr)
    return {};
  std::string hash = Crypt(password, setting);
  return IsPasswordHash(hash) ? hash : std::string();
}

bool IsPasswordHash(std::string_view text) {
  if (text.substr(0, kYescryptPrefix.size()) != kYescryptPrefix) return false;
  // "$y$" parameters "$" salt "$" hash
  const std::size_t paramsEnd = text.find('$', kYescryptPrefix.size());
  if (paramsEnd == std::string_view::npos || paramsEnd == kYescryptPrefix.size()) return false;
  const std::size_t saltEnd = text.find('$', paramsEnd + 1);
  if (saltEnd == std::string_view::npos || saltEnd == paramsEnd + 1) return false;
  const std::string_view hash = text.substr(saltEnd + 1);
  if (hash.size() != kYescryptHashChars) return false;
  for (std::size_t i = kYescryptPrefix.size(); i < text.size(); ++i)
    if (text[i] != '$' && !IsCryptBase64(text[i])) return false;
  for (char c : hash)
    if (!IsCryptBase64(c)) return false;
  return true;
}

bool MatchesPasswordHash(std::string_view password, std::string_view hash) {
  if (!IsPasswordHash(hash) || !CostWithinBounds(hash)) return false;
  const std::string setting(hash);
  const std::string computed = Crypt(password, setting.c_str());
  return !computed.empty() && ConstantTimeEquals(computed, hash);
}

}  // namespace app
