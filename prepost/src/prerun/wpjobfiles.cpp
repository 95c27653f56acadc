// Job-level helpers: job file names, temporary-file removal, the model size of an existing
// engine input file, the interface-results probe and whole-model activity states.
#include "prepost/wpjobfiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "model/wpmesh.h"
#include "model/wpstop.h"
#include "prepost/wpglobals.h"
#include "prerun/wpdiag.h"
#include "rltdb/rltdbcalls.h"
#include "shell/msgvw.h"
#include "shell/vekpaths.h"
#include "udm/udmmodel.h"
#include "udm/udmrecord.h"

namespace {

// base + suffix into a name word; a name that does not fit ends the run.
void joinName(char (&word)[kWpNameLen], const char* base, const char* suffix) {
  const int n = std::snprintf(word, kWpNameLen, "%s%s", base, suffix);
  if (n < 0 || static_cast<size_t>(n) >= kWpNameLen) {
    word[0] = '\0';
    const char* strings[] = {base, suffix};
    wpFail(kMsgWpNameTooLong, 2, strings);
  }
}

bool readable(const char* path) {
  std::FILE* f = path[0] ? std::fopen(path, "r") : nullptr;
  if (!f) return false;
  std::fclose(f);
  return true;
}

// The longest line read (characters, without the line end), as in the engine's own reads.
constexpr size_t kLongestLine = 65536;

// Reads one line without its line end; false at the end of the file before any character, and
// (TOOLONG set) at a line longer than kLongestLine, which is read no further.
bool readLine(std::FILE* f, std::string& line, bool& tooLong) {
  line.clear();
  tooLong = false;
  int c;
  while ((c = std::fgetc(f)) != EOF && c != '\n') {
    if (line.size() > kLongestLine) break;
    line.push_back(static_cast<char>(c));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  tooLong = line.size() > kLongestLine;
  return !tooLong && (c != EOF || !line.empty());
}

// A right-aligned integer filling the columns [from, from + width) of the line.
bool fixedField(const std::string& line, size_t from, size_t width, int32_t* value) {
  if (line.size() < from + width) return false;
  size_t i = from;
  const size_t end = from + width;
  while (i < end && line[i] == ' ') ++i;
  const size_t start = i;
  if (i < end && (line[i] == '-' || line[i] == '+')) ++i;
  const size_t digits = i;
  while (i < end && line[i] >= '0' && line[i] <= '9') ++i;
  if (i == digits || i != end) return false;
  const long long v = std::strtoll(line.substr(start, end - start).c_str(), nullptr, 10);
  if (v < INT32_MIN || v > INT32_MAX) return false;
  *value = static_cast<int32_t>(v);
  return true;
}

// The first eight values of card A: by its columns (7 x 10, then 5), so that values that fill
// their fields are still told apart; else as eight integers apart from each other.
bool cardA(const std::string& line, int32_t v[8]) {
  static constexpr size_t kWidth[8] = {10, 10, 10, 10, 10, 10, 10, 5};
  bool fixed = true;
  for (size_t k = 0, at = 0; k < 8 && fixed; at += kWidth[k], ++k)
    fixed = fixedField(line, at, kWidth[k], &v[k]);
  if (fixed) return true;
  return std::sscanf(line.c_str(), "%d %d %d %d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4],
                     &v[5], &v[6], &v[7]) == 8;
}

[[noreturn]] void unreadableInput(const char* path, const char* reason) {
  const char* strings[] = {path, reason};
  wpFail(kMsgWpEngineInputUnreadable, 2, strings);
}

// A file of the run with what it is, for the messages.
struct RunFile {
  const char* kind;
  std::string path;
};

// The refusals of the run-file guard go to the screen only: no message file is opened.
[[noreturn]] void refuseRunFiles(int id, int count, const char* const* strings) {
  msgSetFiles(0);
  wpFail(id, count, strings);
}

// The path with its existing folders resolved, for comparing names of files that may not exist.
std::filesystem::path canonical(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
  if (ec) p = std::filesystem::absolute(path, ec).lexically_normal();
  return p;
}

// The output base must be a file-name stem (a folder name followed by "/" would make hidden
// files such as "out/.out") in a folder that can take the run's files.
void checkOutputFolder(const std::string& base) {
  const std::filesystem::path stem(base);
  const std::string last = stem.filename().string();
  if (base.back() == '/' || last.empty() || last == "." || last == "..") {
    const char* strings[] = {base.c_str(), base.c_str()};
    refuseRunFiles(kMsgWpOutputBaseIsFolder, 2, strings);
  }
  const std::string folder = stem.has_parent_path() ? stem.parent_path().string() : ".";
  const char* reason = nullptr;
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0)
    reason = errno == ENOENT ? "it does not exist" : std::strerror(errno);
  else if (!S_ISDIR(st.st_mode))
    reason = "it is not a folder";
  else if (::access(folder.c_str(), W_OK | X_OK) != 0)
    reason = "no file can be written in it";
  if (reason) {
    const char* strings[] = {folder.c_str(), reason};
    refuseRunFiles(kMsgWpOutputFolder, 2, strings);
  }
}

bool isFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An output of the run that is a folder: refused before anything is written. The message files
// are refused on the screen only; the others also in the message files, with the closing lines.
void refuseFolders(const std::vector<RunFile>& outputs, bool messageFiles) {
  for (const RunFile& out : outputs) {
    if ((std::strcmp(out.kind, "message") == 0) != messageFiles || !isFolder(out.path)) continue;
    const char* strings[] = {out.kind, out.path.c_str()};
    if (messageFiles) refuseRunFiles(kMsgWpOutputIsFolder, 2, strings);
    wpEndRun(kMsgWpOutputIsFolder, 2, strings);
  }
}

// The engine output of an engine-only run: the input with its last four characters replaced.
std::string engineOnlyOutput(const std::string& input) {
  return input.substr(0, input.size() >= 4 ? input.size() - 4 : 0) + ".out";
}

}  // namespace

void make_job_file_names() {
  WpGlobals& g = wpGlobals;
  if (!g.outputBase[0]) {
    char base[kWpNameLen];
    std::memcpy(base, g.studyFile, kWpNameLen);
    const char* slash = vekStrRChrMb(base, '/');
    const char* name = slash ? slash + 1 : base;
    const char* dot = vekStrRChrMb(name, '.');
    if (dot && dot > name) base[dot - base] = '\0';
    std::memcpy(g.outputBase, base, kWpNameLen);
  }
  joinName(g.jseFile, g.outputBase, ".jse");
  joinName(g.engineInputFile, g.outputBase, "_k.inp");
  joinName(g.engineOutputFile, g.outputBase, "_k.out");
  joinName(g.coarseResultsFile, g.outputBase, ".ow3");
  joinName(g.interfaceResultsFile, g.interfaceName, ".lsp");
  joinName(g.secondInterfaceFile, g.interfaceName, ".oo1");
}

void check_run_files(const WpRunFiles& run) {
  if (!run.outputBase || !*run.outputBase) return;
  const std::string base = run.outputBase;
  checkOutputFolder(base);

  std::vector<RunFile> inputs, outputs;
  if (run.study && *run.study) inputs.push_back({"study", run.study});
  if (run.interfaceName && *run.interfaceName) {
    inputs.push_back({"interface-results", std::string(run.interfaceName) + ".lsp"});
    inputs.push_back({"interface-results", std::string(run.interfaceName) + ".oo1"});
  }
  for (const char* ext : {".out", ".log", ".err"}) outputs.push_back({"message", base + ext});
  outputs.push_back({"lock", base + ".lck"});
  outputs.push_back({"crash dump", base + "_minidump.dmp"});
  if (run.engineOnlyInput) {
    inputs.push_back({"engine input", run.engineOnlyInput});
    outputs.push_back({"engine output", engineOnlyOutput(run.engineOnlyInput)});
  } else {
    (run.step2 ? inputs : outputs).push_back({"engine input", base + "_k.inp"});
    outputs.push_back({"engine output", base + "_k.out"});
    outputs.push_back({"job", base + ".jse"});
    // Each results database and the temporary file it is written to until complete.
    for (const char* ext : {".ow4", ".ow3", ".ow4.tmp", ".ow3.tmp"})
      outputs.push_back({"results database", base + ext});
    if (run.diagnostics && run.study) {
      const std::string stem = wpDiagBase(run.study);
      for (const char* suffix : kWpDiagSuffixes) outputs.push_back({"diagnostic", stem + suffix});
    }
    if (run.debug)
      for (const char* name : kWpDebugFiles) outputs.push_back({"diagnostic", name});
  }
  refuseFolders(outputs, true);
  for (const RunFile& in : inputs) {
    const std::filesystem::path read = canonical(in.path);
    for (const RunFile& out : outputs) {
      if (canonical(out.path) != read) continue;
      const char* strings[] = {out.kind, out.path.c_str(), in.kind, in.path.c_str()};
      refuseRunFiles(kMsgWpOutputIsInput, 4, strings);
    }
  }
  refuseFolders(outputs, false);
}

namespace {

// The lock of the output base: its open descriptor (the lock goes with it) and its file.
int gBaseLock = -1;
std::string gBaseLockPath;

// At exit, the lock file goes while it is still locked: a run that opened the same name
// meanwhile finds on locking that its file is no longer the one of that name, and starts over.
void releaseBaseLock() {
  if (gBaseLock < 0) return;
  ::unlink(gBaseLockPath.c_str());
  ::close(gBaseLock);
  gBaseLock = -1;
}

bool sameFile(int fd, const std::string& path) {
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

void lock_output_base(const char* base) {
  if (!base || !*base || gBaseLock >= 0) return;
  const std::string path = std::string(base) + ".lck";
  // A few rounds at most: each one is lost only to a run that released the base meanwhile.
  for (int round = 0; round < 16; ++round) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
      const char* strings[] = {path.c_str(), std::strerror(errno)};
      refuseRunFiles(kMsgWpBaseLockFailed, 2, strings);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      ::close(fd);
      if (err == EWOULDBLOCK) {
        const char* strings[] = {base, path.c_str()};
        refuseRunFiles(kMsgWpBaseLocked, 2, strings);
      }
      const char* strings[] = {path.c_str(), std::strerror(err)};
      refuseRunFiles(kMsgWpBaseLockFailed, 2, strings);
    }
    if (sameFile(fd, path)) {
      gBaseLock = fd;
      gBaseLockPath = path;
      std::atexit(releaseBaseLock);
      return;
    }
    ::close(fd);
  }
  const char* strings[] = {path.c_str(), "it is removed and made again by other runs"};
  refuseRunFiles(kMsgWpBaseLockFailed, 2, strings);
}

void check_interface_results_file() {
  if (!wpGlobals.interfaceResults) return;
  const char* path = wpGlobals.interfaceResultsFile;
  std::FILE* f = std::fopen(path, "rb");
  if (f) {
    std::fclose(f);
    return;
  }
  const char* strings[] = {path, std::strerror(errno)};
  wpFail(kMsgWpInterfaceUnreadable, 2, strings);
}

void remove_temp_files() {
  for (const char* path : {wpGlobals.jseFile, wpGlobals.engineInputFile,
                           wpGlobals.engineOutputFile}) {
    if (readable(path)) std::remove(path);
  }
}

void read_korbe_input_sizes(int32_t* nodeCount, int32_t* neighbourCount, int32_t* modelCode) {
  *nodeCount = 0;
  *neighbourCount = 0;
  const char* path = wpGlobals.engineInputFile;
  std::FILE* f = path[0] ? std::fopen(path, "r") : nullptr;
  if (!f) unreadableInput(path, path[0] ? std::strerror(errno) : "no file name");
  // The version line and the title line come before card A.
  std::string line;
  bool ok = true, tooLong = false;
  int lines = 0;
  while (ok && lines < 3) {
    ok = readLine(f, line, tooLong);
    ++lines;
  }
  std::fclose(f);
  if (tooLong) {
    const std::string why = "its line " + std::to_string(lines) + " is longer than " +
                            std::to_string(kLongestLine) + " characters";
    unreadableInput(path, why.c_str());
  }
  int32_t v[8] = {};
  if (!ok || !cardA(line, v))
    unreadableInput(path, "its third line is not the first control card (eight whole numbers)");
  *nodeCount = v[2];
  *modelCode = v[6];
  *neighbourCount = v[7];
}

int has_interface_results() {
  // Without "-interface" the name is ".lsp" alone, which must not find a stray file.
  if (!wpGlobals.interfaceName[0]) return 0;
  CRltDatabase* db = RltDbOpen(wpGlobals.interfaceResultsFile, 0);
  if (!db) return 0;
  CDataset* set = RltDbGetDataset(db, 1302);
  const int present = set ? 1 : 0;
  RltDbClose(set);
  RltDbClose(db);
  return present;
}

void activate_all(wpMesh* model) {
  if (!model) return;
  auto activate = [](int32_t& state) {
    if (state != WP_INSERT && state != WP_SECOND_SHOT) state = WP_ACTIVE;
  };
  if (model->nodes)
    for (int32_t i = 0; i < model->maxNodeNumber; ++i)
      if (iNodeP* n = model->nodes[i]) activate(n->state);
  if (model->tets)
    for (int32_t i = 0; i < model->maxTetENumber; ++i)
      if (iTetEP* t = model->tets[i]) activate(t->state);
}

void mark_insert_region(wpMesh* model) {
  if (!model) return;
  if (model->nodes)
    for (int32_t i = 0; i < model->maxNodeNumber; ++i)
      if (iNodeP* n = model->nodes[i]) n->state = WP_NO_ELEMENT;
  if (model->tets)
    for (int32_t i = 0; i < model->maxTetENumber; ++i)
      if (iTetEP* t = model->tets[i]) t->state = WP_ACTIVE;
  udmForEachEntity(UDM_TET4, [model](void* rec) {
    const int32_t type = udmRecordInt0(rec);
    if (type == 40905 || type == 40911) {
      const int32_t* corners = udmRecordArray8(rec);
      for (int k = 0; k < 4; ++k)
        if (iNodeP* n = wpNodeOf(model, corners[k])) n->state = WP_ACTIVE;
    } else if (iTetEP* t = wpTetOf(model, udmEntityLabel(rec))) {
      t->state = WP_NO_ELEMENT;
    }
  });
}

void write_element_stress_sets(int32_t, double, const int32_t*, wpMesh*) {
  if (!wpGlobals.stressOutput) return;
  // No step of this system switches the element stress data sets on.
}
