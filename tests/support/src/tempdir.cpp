/*
 * Makes a folder with mkdtemp, or adopts one named by an environment variable, and deletes it only
 * through the object and process that made it.
 */
#include "testsupport/tempdir.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "testsupport/files.h"

namespace fs = std::filesystem;

namespace testsupport {

TempDir::TempDir(std::string_view prefix, const char* inheritVariable) {
  if (inheritVariable) {
    if (const char* inherited = std::getenv(inheritVariable)) {
      path_ = inherited;
      owner_ = false;
      return;
    }
  }
  std::string templ = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp replaces the X characters in place, so templ holds the real path afterwards.
  if (!mkdtemp(templ.data()))
    throw std::runtime_error("cannot make the temporary folder " + templ + ": " +
                             std::strerror(errno));
  path_ = templ;
  pid_ = getpid();
  if (inheritVariable) named_.emplace(inheritVariable, path_);
}

TempDir::~TempDir() {
  // A forked child has a copy of this object but another process number, so it leaves the folder
  // alone.
  if (!owner_ || getpid() != pid_) return;
  // With an error_code, a failed removal is not thrown out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& name, std::string_view text) const {
  const std::string p = file(name);
  writeFile(p, text);
  return p;
}

bool TempDir::exists(const std::string& name) const { return fs::exists(file(name)); }

std::string TempDir::read(const std::string& name) const { return readFile(file(name)); }

std::vector<std::string> TempDir::list() const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(path_)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testsupport
