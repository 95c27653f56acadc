// Test sandbox of the environment library: a temporary directory standing in for the user's home,
// configuration directory, machine-wide file and module ".ini", the variables the library reads
// saved and cleared, and the library reset before and after each test.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kvini.h"
#include "libkvenv_internal.h"
#include "shell/kvenv.h"
#include "shell/zkconfig.h"
#include "testsupport/envguard.h"
#include "testsupport/files.h"
#include "testsupport/tempdir.h"

class KvSandbox : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.emplace("kvenv_test_");
    for (const char* v : kSaved) saved_.emplace_back(v, nullptr);
    std::filesystem::create_directories(home());
    setenv("HOME", home().c_str(), 1);
    setenv("XDG_CONFIG_HOME", path("config").c_str(), 1);
    kvSetEnvironmentFiles(userFile().c_str(), machineFile().c_str());
    kvSetModuleIniFile(moduleFile().c_str());
    configSetFile(TEST_DATA_DIR "/kvenv_products.xml");
    kvResetForTests();
  }

  void TearDown() override {
    kvResetForTests();
    configSetFile(nullptr);
    kvSetEnvironmentFiles(nullptr, nullptr);
    kvSetModuleIniFile(nullptr);
    saved_.clear();
    dir_.reset();
  }

  std::string path(const std::string& name) const { return dir_->file(name); }
  std::string home() const { return path("home"); }
  std::string userFile() const { return path("user.ini"); }
  std::string machineFile() const { return path("machine.ini"); }
  std::string moduleFile() const { return path("module.ini"); }

  // Writes a file and drops the parsed-file cache, so a rewrite is always seen.
  void write(const std::string& file, const std::string& text) {
    testsupport::writeFile(file, text);
    kvIniForget();
  }

  // Uses a configuration written from the given text.
  void useConfig(const std::string& xml) {
    write(path("config.xml"), xml);
    configSetFile(path("config.xml").c_str());
    kvResetForTests();
  }

  // The section header of the current product's variables in the environment files.
  static std::string section() { return "[" + std::string(kvRegistryKey()) + "\\Environment]\n"; }

  // A framed report's body as one text: wrapped lines joined with a blank.
  static std::string unframe(std::string text) {
    for (size_t at; (at = text.find("\n| ")) != std::string::npos;) text.replace(at, 3, " ");
    return text;
  }

  struct ChildResult {
    int exitStatus = -1;  // -1 when the child did not exit normally
    std::string err;
  };

  // Runs fn in a child process with stderr captured; the child exits with 99 when fn returns.
  static ChildResult runChild(const std::function<void()>& fn) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      dup2(fds[1], 2);
      fn();
      _exit(99);
    }
    close(fds[1]);
    ChildResult r;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) r.err.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) r.exitStatus = WEXITSTATUS(status);
    return r;
  }

 private:
  static constexpr const char* kSaved[] = {
      "HOME",        "XDG_CONFIG_HOME",      "XDG_DOCUMENTS_DIR",    "ZK_BUILDCODE",
      "ZK_BUILDREL", "ZKSYS_SKYVANE_MODULE", "ZKSYS_PRODUCT_CONFIG", "ALPHA_HOME",
      "ALPHA_DAT",   "ALPHA_USER_HOME",      "ALPHA_LOCALE",         "BETA_HOME",
      "BETA_DAT",    "BETA_USER_HOME",       "EPSILON_HOME",         "KV_TEST_VAR",
      "KV_TEST_REF", "TETSOLVE_HOME",        "TETSOLVE_USER_HOME",   "product_home"};
  std::optional<testsupport::TempDir> dir_;
  std::vector<testsupport::EnvGuard> saved_;  // the variables above, unset for the test
};
