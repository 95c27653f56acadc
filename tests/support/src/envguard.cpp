/*
 * Remembers an environment variable's value on construction, sets or unsets it, and restores the
 * earlier state on destruction, unsetting it when old_ is empty.
 */
#include "testsupport/envguard.h"

#include <cstdlib>
#include <utility>

namespace testsupport {

EnvGuard::EnvGuard(std::string name) : name_(std::move(name)) {
  if (const char* v = std::getenv(name_.c_str())) old_ = v;
}

EnvGuard::EnvGuard(std::string name, const char* value) : EnvGuard(std::move(name)) {
  set(value);
}

EnvGuard::EnvGuard(std::string name, const std::string& value) : EnvGuard(std::move(name)) {
  set(value);
}

EnvGuard::EnvGuard(EnvGuard&& other) noexcept
    : name_(std::move(other.name_)), old_(std::move(other.old_)), active_(other.active_) {
  // Only one guard may restore; the moved-from one no longer holds the name.
  other.active_ = false;
}

EnvGuard::~EnvGuard() {
  if (!active_) return;
  set(old_ ? old_->c_str() : nullptr);
}

void EnvGuard::set(const char* value) const {
  if (value)
    setenv(name_.c_str(), value, 1);
  else
    unsetenv(name_.c_str());
}

}  // namespace testsupport
