// An environment variable changed for a scope and restored after it.
#pragma once

#include <optional>
#include <string>

namespace testsupport {

// Saves the variable's value (or that it is unset) and puts it back when the object goes.
// The two-argument forms set it at once; a null value unsets it.
class EnvGuard {
 public:
  explicit EnvGuard(std::string name);
  EnvGuard(std::string name, const char* value);
  EnvGuard(std::string name, const std::string& value);
  ~EnvGuard();
  EnvGuard(EnvGuard&& other) noexcept;
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;
  EnvGuard& operator=(EnvGuard&&) = delete;

  // Changes the variable; the saved value stays the one restored. Null unsets.
  void set(const char* value) const;
  void set(const std::string& value) const { set(value.c_str()); }
  void unset() const { set(nullptr); }

 private:
  std::string name_;
  std::optional<std::string> old_;
  bool active_ = true;  // false once moved from
};

}  // namespace testsupport
