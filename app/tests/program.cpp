/*
 * Starts the executable as a child process in a test's folder, collects its exit status and
 * output, and takes its message records apart. A run goes through startProgram and then
 * finishProgram, which waits, reads the two output files and deletes them, so each started run is
 * finished once. runProgram does both in one go. The remaining functions look at what a run left
 * behind, or make the study it works on.
 */
#include "program.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "testsupport/files.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Entries ending in "=" match one variable exactly, the others a whole family: "HOME=/x" is
// dropped, "HOMEPAGE=x" is kept.
bool dropped(const std::string& entry) {
  static const char* const prefixes[] = {
      "TETSOLVE_", "PRODUCT_",        "ZK", "ZS_", "SOLVER_CRASH_TIMER_TEV=", "OMP_THREAD_LIMIT=",
      "HOME=",     "XDG_CONFIG_HOME="};
  for (const char* p : prefixes)
    if (entry.compare(0, std::strlen(p), p) == 0) return true;
  return false;
}

}  // namespace

StartedProgram startProgram(const TempDir& dir, const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& env, long fileSizeLimit) {
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // A variable that the caller gives is left out here, so that its inherited value does not
    // stand beside the new one.
    if (dropped(entry) || env.count(entry.substr(0, entry.find('=')))) continue;
    envText.push_back(entry);
  }
  envText.push_back("HOME=" + dir.path());
  envText.push_back("XDG_CONFIG_HOME=" + dir.file(".config"));
  for (const auto& [k, v] : env) envText.push_back(k + "=" + v);

  std::vector<std::string> argText{TETSOLVE_EXE};
  argText.insert(argText.end(), args.begin(), args.end());
  // The pointers go into the strings of argText and envText, so both lists must be complete by
  // now: a later push_back could move the strings. execve needs the null at the end of each array.
  std::vector<char*> argv, envp;
  for (auto& a : argText) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);

  // Beside the folder, one pair of files per run (runs may overlap).
  static int runs = 0;
  // Output files inside the folder would show up in dir.list(), which tests compare with the exact
  // files of a run.
  const std::string stem = dir.path() + "/../" + fs::path(dir.path()).filename().string() +
                           "." + std::to_string(++runs);
  const std::string outPath = stem + ".stdout", errPath = stem + ".stderr";
  pid_t pid = fork();
  if (pid == 0) {
    // From here on relative paths start at the test's folder, for the output files and the
    // executable too. Status 127 reports a child that could not be set up or started.
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    int in = open("/dev/null", O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // An ignored signal stays ignored across execve, and the limit is inherited too. It also
    // covers the files behind standard output and error.
    if (fileSizeLimit > 0) {
      // A write beyond the limit fails instead of ending the process.
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return StartedProgram{pid, outPath, errPath};
}

ProgramRun finishProgram(const StartedProgram& started) {
  const std::string& outPath = started.outPath;
  const std::string& errPath = started.errPath;
  ProgramRun run;
  int st = 0;
  // Only after the wait are the output files complete. A run killed by signal 11 gives status 139.
  waitpid(started.pid, &st, 0);
  run.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  run.out = testsupport::readFile(outPath);
  run.err = testsupport::readFile(errPath);
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  return run;
}

ProgramRun runProgram(const TempDir& dir, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env, long fileSizeLimit) {
  return finishProgram(startProgram(dir, args, env, fileSizeLimit));
}

bool engineIncomplete(const ProgramRun& run) {
  return run.out.find("NOT BUILT IN THIS ENGINE YET") != std::string::npos;
}

bool engineStopped(const ProgramRun& run) {
  // The added line break lets a stop line at the very start of the output match as well, while
  // "STOP " inside a line does not.
  return ("\n" + run.out).find("\nSTOP ") != std::string::npos;
}

// A record is an id line, a count and that many strings, then a count and that many values: "7",
// "1", "abc", "0" gives id 7 with one string and no values. A record cut off before its second
// count is dropped. A line without a number where one is due makes std::stoi or std::stod throw.
std::vector<Record> parseRecords(const std::string& text) {
  std::istringstream in(text);
  std::vector<Record> records;
  std::string line;
  auto next = [&](std::string* l) { return static_cast<bool>(std::getline(in, *l)); };
  while (next(&line)) {
    Record r;
    r.id = std::stoi(line);
    std::string count;
    if (!next(&count)) break;
    for (int i = 0, n = std::stoi(count); i < n && next(&line); ++i) r.strings.push_back(line);
    if (!next(&count)) break;
    for (int i = 0, n = std::stoi(count); i < n && next(&line); ++i)
      r.values.push_back(std::stod(line));
    records.push_back(std::move(r));
  }
  return records;
}

std::vector<int> recordIds(const std::vector<Record>& records) {
  std::vector<int> ids;
  for (const Record& r : records) ids.push_back(r.id);
  return ids;
}

bool hasId(const std::vector<int>& ids, int id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The pointer goes into the caller's vector, so that vector must outlive it and stay unchanged.
const Record* findRecord(const std::vector<Record>& records, int id) {
  for (const Record& r : records)
    if (r.id == id) return &r;
  return nullptr;
}

bool generateStudy(const TempDir& dir, const std::string& name, const std::string& args) {
  // The shell splits `args` into the generator's options, so they are not quoted as a whole; the
  // generator runs in the test's own environment.
  const std::string cmd = "python3 '" TETSOLVE_SOURCE_DIR "/tests/tools/gen_study.py' -o '" +
                          dir.file(name) + "' " + args;
  return std::system(cmd.c_str()) == 0;
}
