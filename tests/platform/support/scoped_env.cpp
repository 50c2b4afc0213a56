/*
 * Sets or unsets one environment variable while an object lives; its destructor passes the saved
 * value back through the same helper.
 */
#include "platform/support/scoped_env.h"

#include <cstdlib>

namespace platform::testing {

namespace {
void Put(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}
}  // namespace

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
  // Must come before Put, which overwrites the value saved here.
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  Put(name_, value);
}

ScopedEnv::~ScopedEnv() { Put(name_, old_); }

}  // namespace platform::testing
