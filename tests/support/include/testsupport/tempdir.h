// A private temporary folder for the life of the object.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testsupport/envguard.h"

namespace testsupport {

// A fresh folder "<system temporary folder>/<prefix>XXXXXX" (mkdtemp), removed with everything
// in it when the object goes, by the process that made it only (a forked death-test child that
// exits leaves it to its parent). The constructor throws std::runtime_error when it cannot be
// made.
//
// With `inheritVariable`, the folder also serves the children of "threadsafe" death tests,
// which run the test again from its start: the object that makes the folder names it in that
// environment variable for its lifetime, and one constructed while the variable is set takes
// the named folder and leaves it to its maker.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "tetsolve_", const char* inheritVariable = nullptr);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Writes the file `name` of the folder; its path.
  std::string write(const std::string& name, std::string_view text) const;
  bool exists(const std::string& name) const;
  // The bytes of the file `name`; empty when it cannot be read.
  std::string read(const std::string& name) const;
  // Names of the entries of the folder, sorted.
  std::vector<std::string> list() const;

 private:
  std::string path_;
  bool owner_ = true;
  long pid_ = 0;  // the process that made it
  std::optional<EnvGuard> named_;  // the inherited name, while this object owns the folder
};

}  // namespace testsupport
