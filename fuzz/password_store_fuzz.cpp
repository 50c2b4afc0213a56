// The password store on what the settings file holds under "password_mid_level" and
// "password_max_level": missing, a number, a password in the clear (an older installation's), or a
// text of the hash form with any parameters and salt (edited by hand, or damaged). The login's check,
// the question whether a level has a password, the change of a password and the last role are run as
// the login and the password dialog run them. The stored value must keep its meaning: an empty one
// takes the empty password only, one in the clear takes itself (also after it was replaced by its
// hash), a changed password is the one that is taken afterwards, and a check never takes long.

#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/password_store.h"
#include "app/password_store_hash.h"
#include "model/app_state.h"
#include "platform/settings.h"
#include "support/fuzz_support.h"

namespace {

// A check hashes at most once with the bounded cost; far more than that is a hang of the login.
constexpr auto kLongestCheck = std::chrono::seconds(5);

// The default of a missing full-level password in the targets: a hash of our own, not the build's.
const std::string& DefaultFullHash() {
  static const std::string hash = app::HashPassword("fuzz default");
  return hash;
}

std::string Name(int level) {
  return std::string(level == 1 ? app::kMidPasswordValue : app::kMaxPasswordValue);
}

// A text of the hash form: "$y$", parameters, "$", salt, "$", 43 characters, parts from the input.
std::string HashShaped(FuzzedDataProvider& input) {
  std::string params = input.ConsumeRandomLengthString(6);
  std::string salt = input.ConsumeRandomLengthString(24);
  std::string hash = input.ConsumeRandomLengthString(43);
  hash.resize(43, 'A');
  return "$y$" + params + "$" + salt + "$" + hash;
}

bool TimedVerify(app::PasswordStore& store, int level, const std::string& typed) {
  const auto start = std::chrono::steady_clock::now();
  const bool taken = store.Verify(level, typed);
  if (std::chrono::steady_clock::now() - start > kLongestCheck) {
    fuzz::PropertyFailed("a password check of level " + std::to_string(level) + " took more than 5 s");
  }
  return taken;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool prepared = (fuzz::PrepareProgram(model::kModeNoDevice), true);
  (void)prepared;
  platform::Settings& settings = platform::Settings::Instance();
  FuzzedDataProvider input(data, size);
  const int level = input.ConsumeIntegralInRange<int>(0, 3);
  const std::string name = Name(level);
  settings.Delete(platform::kProgramKey, app::kMidPasswordValue);
  settings.Delete(platform::kProgramKey, app::kMaxPasswordValue);
  settings.Delete(platform::kProgramKey, app::kLastRoleValue);

  // What the file holds, and the password that it stands for (when it is in the clear).
  bool clear = false;
  std::string stored;
  switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      break;  // missing
    case 1:
      settings.SetDword(platform::kProgramKey, name, input.ConsumeIntegral<std::uint32_t>());
      break;
    case 2:
      stored = input.ConsumeRandomLengthString(40);
      clear = !app::IsPasswordHash(stored);
      settings.SetString(platform::kProgramKey, name, stored);
      break;
    default:
      stored = HashShaped(input);
      clear = !app::IsPasswordHash(stored);
      settings.SetString(platform::kProgramKey, name, stored);
      break;
  }
  if (input.ConsumeBool()) settings.SetDword(platform::kProgramKey, app::kLastRoleValue, input.ConsumeIntegral<std::uint32_t>());
  const std::string typed = input.ConsumeRandomLengthString(40);

  app::PasswordStore store(DefaultFullHash());
  (void)app::ReadLastRole();
  if (level != 1 && level != 2) {
    if (!store.IsEmpty(level) || TimedVerify(store, level, typed)) {
      fuzz::PropertyFailed("level " + std::to_string(level) + " has a password");
    }
    return 0;
  }
  const bool empty = store.IsEmpty(level);
  if (clear && stored.empty() && !empty) fuzz::PropertyFailed("an empty stored password is not empty");
  if (clear && !stored.empty()) {
    if (empty) fuzz::PropertyFailed("a password in the clear counts as empty");
    // Twice: the first check replaces it by its hash.
    for (int round = 0; round < 2; ++round) {
      if (!TimedVerify(store, level, stored)) fuzz::PropertyFailed("a password in the clear does not take itself");
      if (TimedVerify(store, level, stored + "x")) fuzz::PropertyFailed("a password in the clear takes another");
    }
  } else if (empty) {
    if (!TimedVerify(store, level, "")) fuzz::PropertyFailed("an empty password does not take the empty text");
    if (!typed.empty() && TimedVerify(store, level, typed)) fuzz::PropertyFailed("an empty password takes a text");
  } else {
    (void)TimedVerify(store, level, typed);
  }

  if (store.Change(level, typed)) {
    if (store.IsEmpty(level) != typed.empty()) fuzz::PropertyFailed("a changed password has the wrong emptiness");
    if (!TimedVerify(store, level, typed)) fuzz::PropertyFailed("a changed password is not taken");
    if (TimedVerify(store, level, typed + "x")) fuzz::PropertyFailed("a changed password takes another");
  } else if (typed.find('\0') == std::string::npos) {
    fuzz::PropertyFailed("a password without a zero byte cannot be set");
  }
  return 0;
}
