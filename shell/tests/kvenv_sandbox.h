// Test sandbox of the environment library: a temporary directory standing in for the user's home,
// configuration directory, machine-wide file and module ".ini", the variables the library reads
// saved and cleared, and the library reset before and after each test.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kvini.h"
#include "libkvenv_internal.h"
#include "shell/kvenv.h"
#include "shell/zkconfig.h"

class KvSandbox : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kvenv_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    for (const char* v : kSaved) {
      const char* old = std::getenv(v);
      saved_.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
      unsetenv(v);
    }
    std::filesystem::create_directories(dir_ + "/home");
    setenv("HOME", (dir_ + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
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
    for (auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    std::filesystem::remove_all(dir_);
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string home() const { return dir_ + "/home"; }
  std::string userFile() const { return path("user.ini"); }
  std::string machineFile() const { return path("machine.ini"); }
  std::string moduleFile() const { return path("module.ini"); }

  // Writes a file and drops the parsed-file cache, so a rewrite is always seen.
  void write(const std::string& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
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
  std::string dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
