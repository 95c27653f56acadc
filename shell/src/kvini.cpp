// INI-style file reader with a small cache keyed by the file's identity and modification time.
#include "kvini.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "shell/vekerror.h"

namespace {

// Entries keep the file's order and its duplicates. Lookups walk from the front, so the first of
// two equal names wins.
struct IniSection {
  std::string name;
  std::vector<std::pair<std::string, std::string>> entries;
};

// The first four fields are the stamp of the file at the time it was parsed. kvIniGet uses the
// sections again only while all four still match.
struct IniFile {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime = {};
  std::vector<IniSection> sections;
};

// The mutex guards the map and stays locked while a file is read and parsed, so threads asking for
// the same file do not parse it twice.
struct IniCache {
  std::mutex mutex;
  std::map<std::string, IniFile> files;
};

IniCache& cache() {
  static IniCache* c = new IniCache;  // never destroyed: exit handlers may still look up
  return *c;
}

// Compares without regard to case for ASCII letters only, so the result does not depend on the
// process locale. Other bytes must match exactly.
bool sameText(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The set includes the carriage return because getline splits at the line feed only; lines of a
// CRLF file would otherwise end in one.
std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\f\v");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\f\v");
  return s.substr(b, e - b + 1);
}

void reportLine(const std::string& path, int line, const char* what) {
  vekReport(vekSourceLine("kvini", __LINE__),
            "Environment file \"%s\", line %d: %s; the line is ignored\n", path.c_str(), line,
            what);
}

// A bad line is reported and skipped, and parsing goes on, so one mistake does not cost the rest
// of the file.
void parse(const std::string& path, const std::string& text, IniFile* out) {
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  IniSection* current = nullptr;
  while (std::getline(in, raw)) {
    ++lineNo;
    // With the UTF-8 byte order mark left in place, a header on the first line would not begin
    // with "[".
    if (lineNo == 1 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) raw.erase(0, 3);
    std::string line = trim(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      // The length check turns down "[]", which has no room for a name.
      if (line.back() != ']' || line.size() < 3) {
        reportLine(path, lineNo, "a section header must read \"[name]\"");
        current = nullptr;  // entries below it belong to no section
        continue;
      }
      out->sections.push_back({trim(line.substr(1, line.size() - 2)), {}});
      // Growing the vector may move its elements, so the pointer is taken anew after every
      // push_back.
      current = &out->sections.back();
      continue;
    }
    // Splits at the first "=", so "opts = a=b" gives the value "a=b".
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
      reportLine(path, lineNo, "expected \"name = value\"");
      continue;
    }
    std::string key = trim(line.substr(0, eq));
    if (key.empty()) {
      reportLine(path, lineNo, "the entry has no name before '='");
      continue;
    }
    if (!current) {
      reportLine(path, lineNo, "the entry stands outside any [section]");
      continue;
    }
    std::string value = trim(line.substr(eq + 1));
    // Removes one matching pair of quotes. Blanks inside them survive because trimming came first,
    // and the length check keeps a lone quote from counting as both ends. A ";" after a value is
    // part of it, not a comment.
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
      value = value.substr(1, value.size() - 2);
    current->entries.emplace_back(std::move(key), std::move(value));
  }
}

}  // namespace

// On false *value is left untouched, so a caller's default survives. value may be null to ask only
// whether the entry exists.
bool kvIniGet(const std::string& path, const char* section, const char* key, std::string* value) {
  if (path.empty() || !section || !key) return false;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;

  IniCache& c = cache();
  std::lock_guard<std::mutex> lock(c.mutex);
  auto it = c.files.find(path);
  // Size and nanoseconds catch edits within the same second, and the inode catches a file replaced
  // by renaming another over it.
  bool fresh = it != c.files.end() && it->second.dev == st.st_dev && it->second.ino == st.st_ino &&
               it->second.size == st.st_size && it->second.mtime.tv_sec == st.st_mtim.tv_sec &&
               it->second.mtime.tv_nsec == st.st_mtim.tv_nsec;
  if (!fresh) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;  // unreadable: the source simply yields nothing
    std::ostringstream text;
    text << f.rdbuf();
    IniFile parsed;
    // The stamp comes from the stat made before reading. If the file changes in between, the next
    // call sees a different stamp and reads it again.
    parsed.dev = st.st_dev;
    parsed.ino = st.st_ino;
    parsed.size = st.st_size;
    parsed.mtime = st.st_mtim;
    parse(path, text.str(), &parsed);
    // Replaces an outdated entry or adds a new one, and points the iterator at it, since it may
    // have been end() until now.
    it = c.files.insert_or_assign(path, std::move(parsed)).first;
  }
  for (const IniSection& s : it->second.sections) {
    if (!sameText(s.name, section)) continue;
    for (const auto& [k, v] : s.entries) {
      if (sameText(k, key)) {
        if (value) *value = v;
        return true;
      }
    }
    return false;  // only the first section of that name counts
  }
  return false;
}

// Makes the next lookup read and parse its file again even if the stamp has not changed.
void kvIniForget() {
  IniCache& c = cache();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.files.clear();
}
