// Units conversion: reading the units table into unit systems and converting values.
#include "shell/uniconv.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kvfind_internal.h"
#include "shell/kvfind.h"
#include "shell/kvtree.h"
#include "shell/vekerror.h"
#include "shell/vekpaths.h"
#include "uniconv_internal.h"

namespace {

// Table of unit systems, keyed by name without regard to case. It is null before the first load,
// after a failed load and after unitsFree; lookups treat null as finding nothing.
kvTree* gSystems = nullptr;
// Set only after the whole file has been read, so a true value implies that gSystems is not null.
// Code that drops the table must clear this too, or unitsLoad would not read the file again.
bool gLoaded = false;
bool gFreeRegistered = false;

constexpr size_t kMaxToken = 127;

// Works on bytes and independently of the locale. The unsigned parameter keeps bytes above 127
// positive, so they sort after ASCII.
int lowerAZ(unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// Byte compare of the two texts with the letters A to Z lowered.
int compareNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const int ca = lowerAZ(static_cast<unsigned char>(*a));
    const int cb = lowerAZ(static_cast<unsigned char>(*b));
    if (ca != cb) return ca < cb ? -1 : 1;
    // Both texts end here together. If one is shorter, its terminating zero has already differed
    // above: "bar" against "bars" compares 0 with 's' and gives -1.
    if (ca == 0) return 0;
  }
}

// Maps a comparison result to the code the tree comparators store: smaller 0, equal 1, larger 2.
// "SI" against "si" compares as 0 and so gives 1.
int direction(int c) { return c < 0 ? 0 : c == 0 ? 1 : 2; }

// The order goes out through dir, while the return value is always 0. Only the name is read from
// either side, which lets findSystem pass a key with no entries.
int compareSystem(const void* key, const void* item, int* dir) {
  *dir = direction(compareNoCase(static_cast<const unitsSystem*>(key)->name,
                                 static_cast<const unitsSystem*>(item)->name));
  return 0;
}

// Quantities of the table are at most 127 characters, so a longer key never matches.
int compareEntry(const void* key, const void* item, int* dir) {
  *dir = direction(compareNoCase(static_cast<const unitsEntry*>(key)->quantity,
                                 static_cast<const unitsEntry*>(item)->quantity));
  return 0;
}

// Also accepts a half-built entry: calloc leaves unset texts null, and free ignores null.
int freeEntry(void* item) {
  auto* e = static_cast<unitsEntry*>(item);
  std::free(e->unitName);
  std::free(e->quantity);
  std::free(e);
  return 0;
}

// Entries go first, since the system owns their tree. The tree pointer is still null when copying
// the name failed in run(), hence the test.
int freeSystem(void* item) {
  auto* s = static_cast<unitsSystem*>(item);
  if (s->entries) kvTreeDestroyWithItems(&s->entries, freeEntry);
  std::free(s->name);
  std::free(s);
  return 0;
}

void destroySystems(kvTree** systems) {
  if (*systems) kvTreeDestroyWithItems(systems, freeSystem);
  *systems = nullptr;
}

unitsSystem* findSystem(kvTree* systems, const char* name) {
  if (!systems || !name) return nullptr;
  // A temporary key on the stack; the const_cast is harmless because compareSystem only reads the
  // name.
  unitsSystem key{const_cast<char*>(name), nullptr};
  void* item = nullptr;
  return kvTreeFind(systems, &key, &item) == KVTREE_OK ? static_cast<unitsSystem*>(item)
                                                       : nullptr;
}

unitsEntry* findEntry(const unitsSystem* system, const char* quantity) {
  if (!system || !system->entries || !quantity) return nullptr;
  unitsEntry key{nullptr, const_cast<char*>(quantity), 0.0, 0.0};
  void* item = nullptr;
  return kvTreeFind(system->entries, &key, &item) == KVTREE_OK ? static_cast<unitsEntry*>(item)
                                                               : nullptr;
}

// Tokens of the units file. The text has its line ends as "\n" (a "\r\n" pair reads as one).
class Tokens {
 public:
  // Keeps the pointer without copying, so the text must outlive this object. It needs no
  // terminating zero, as reads are bounded by the length.
  Tokens(const char* text, size_t len) : s_(text), n_(len) {}

  // The next token, false at the end of the text.
  bool next(std::string& tok) {
    for (;;) {
      while (pos_ < n_ && (s_[pos_] == ' ' || lineEnd(pos_))) advance();
      if (pos_ >= n_) return false;
      // Taken before the token is consumed, so a message names the line where a quoted text starts
      // even if it spans several lines.
      tokenLine_ = line_;
      const char c = s_[pos_];
      if (c == '{' || c == '}') {
        tok.assign(1, c);
        ++pos_;
        return true;
      }
      // Quoted text may hold spaces, braces and line ends, and may be empty. Without a closing
      // quote it runs to the end of the text. Beyond kMaxToken bytes the rest is consumed but
      // dropped.
      if (c == '"') {
        advance();
        const size_t start = pos_;
        while (pos_ < n_ && s_[pos_] != '"') advance();
        tok.assign(s_ + start, std::min(pos_ - start, kMaxToken));
        if (pos_ < n_) ++pos_;
        return true;
      }
      const size_t start = pos_;
      while (pos_ < n_ && s_[pos_] != ' ' && !lineEnd(pos_) && s_[pos_] != '{' && s_[pos_] != '}')
        ++pos_;
      tok.assign(s_ + start, pos_ - start);
      // Tested on the token's start only, so "m//s" stays one token. It must come before the slash
      // removal below, which would turn "//" into "/" and hide the comment.
      if (tok.compare(0, 2, "//") == 0) {
        // A comment runs to the end of its line.
        while (pos_ < n_ && !lineEnd(pos_)) ++pos_;
        continue;
      }
      // One leading slash is dropped, so "/USYS" reads as "USYS". A lone "/" becomes empty and is
      // skipped by the next test.
      if (tok[0] == '/') tok.erase(0, 1);
      if (tok.empty()) continue;
      if (tok.size() > kMaxToken) tok.resize(kMaxToken);
      return true;
    }
  }

  int line() const { return tokenLine_; }

 private:
  // A '\r' counts only when '\n' follows; alone it is an ordinary character of a token.
  bool lineEnd(size_t p) const {
    return s_[p] == '\n' || (s_[p] == '\r' && p + 1 < n_ && s_[p + 1] == '\n');
  }
  void advance() {
    // Counting only '\n' makes a "\r\n" pair one line. Code that steps with ++pos_ instead does so
    // where the character cannot be '\n'.
    if (s_[pos_] == '\n') ++line_;
    ++pos_;
  }

  const char* s_;
  size_t n_;
  size_t pos_ = 0;
  int line_ = 1;
  int tokenLine_ = 1;
};

// The longest leading decimal number of the token, 0 when it has none.
double leadingNumber(const std::string& tok) {
  const char* s = tok.c_str();
  size_t i = 0;
  if (s[i] == '+' || s[i] == '-') ++i;
  size_t digits = 0;
  while (s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (s[i] == '.') {
    ++i;
    while (s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return 0.0;
  // The exponent is taken only if a digit follows: "2e3" gives 2000, but "2e+" gives 2.
  if (s[i] == 'e' || s[i] == 'E') {
    size_t j = i + 1;
    if (s[j] == '+' || s[j] == '-') ++j;
    if (s[j] >= '0' && s[j] <= '9') {
      while (s[j] >= '0' && s[j] <= '9') ++j;
      i = j;
    }
  }
  // Only the checked prefix reaches strtod, which would otherwise also accept forms such as
  // hexadecimal: "0x10" is cut to "0" and gives 0.
  return std::strtod(std::string(s, i).c_str(), nullptr);
}

bool isBrace(const std::string& tok) { return tok == "{" || tok == "}"; }

struct ParseState {
  // A reference, so run() and readEntries() draw from one stream and each goes on where the other
  // stopped.
  Tokens& tokens;
  kvTree* systems;
  std::string* problem;

  int fail(int code, const char* what) {
    if (problem) {
      *problem = "line " + std::to_string(tokens.line()) + ": " + what;
    }
    return code;
  }

  // Reads the entries of a new system up to the block's closing brace.
  int readEntries(unitsSystem* system) {
    std::string tok;
    while (tokens.next(tok)) {
      if (tok == "}") return UNITS_OK;
      if (tok != "UNIT") continue;
      if (!tokens.next(tok) || tok != "{") return fail(UNITS_SYNTAX, "\"{\" expected after UNIT");
      std::string unit, quantity, factor, offset;
      // The fields come in the order unit, quantity, factor, offset, as in UNIT { "degF"
      // "temperature" 1.8 32 }. The brace test catches an entry that ends too early.
      if (!tokens.next(unit) || !tokens.next(quantity) || isBrace(unit) || isBrace(quantity))
        return fail(UNITS_SYNTAX, "UNIT entry without unit name and quantity");
      // A quantity the system already has ends the system's entries.
      if (findEntry(system, quantity.c_str())) return UNITS_OK;
      if (!tokens.next(factor) || !tokens.next(offset) || isBrace(factor) || isBrace(offset))
        return fail(UNITS_SYNTAX, "UNIT entry without factor and offset");
      // Zeroed memory lets freeEntry clean up whichever of the two copies failed.
      auto* e = static_cast<unitsEntry*>(std::calloc(1, sizeof(unitsEntry)));
      if (!e) return fail(UNITS_NOMEM, "out of memory");
      e->unitName = vekCrtStrdup(unit.c_str());
      e->quantity = vekCrtStrdup(quantity.c_str());
      e->factor = leadingNumber(factor);
      e->offset = leadingNumber(offset);
      if (!e->unitName || !e->quantity || kvTreeInsert(system->entries, e) != KVTREE_OK) {
        freeEntry(e);
        return fail(UNITS_NOMEM, "out of memory");
      }
      if (!tokens.next(tok)) return fail(UNITS_SYNTAX, "UNIT entry without closing \"}\"");
    }
    return UNITS_OK;
  }

  int run() {
    std::string tok;
    while (tokens.next(tok)) {
      if (tok != "USYS") continue;
      if (!tokens.next(tok) || tok != "{") return fail(UNITS_SYNTAX, "\"{\" expected after USYS");
      std::string name;
      if (!tokens.next(name)) return fail(UNITS_SYNTAX, "USYS block without system name");
      // A block without a name defines nothing, and the scan goes on to the next USYS.
      if (name == "}" || name == "{") continue;
      // The first definition of a system wins; a later block is skipped token by token.
      if (findSystem(systems, name.c_str())) continue;
      auto* s = static_cast<unitsSystem*>(std::calloc(1, sizeof(unitsSystem)));
      if (!s) return fail(UNITS_NOMEM, "out of memory");
      s->name = vekCrtStrdup(name.c_str());
      // The order matters: if the name copy failed, no tree is created and entries stays null for
      // freeSystem.
      if (!s->name || kvTreeCreate(&s->entries, compareEntry) != KVTREE_OK ||
          kvTreeInsert(systems, s) != KVTREE_OK) {
        freeSystem(s);
        return fail(UNITS_NOMEM, "out of memory");
      }
      // The system is already in the table here, so after an error the table holds the part read
      // so far. The caller must discard it, as unitsLoad does.
      const int rc = readEntries(s);
      if (rc != UNITS_OK) return rc;
    }
    return UNITS_OK;
  }
};

// Finds and reads the units file into gSystems.
int unitsFindFile() {
  char* found = kvFindDataFile("data\\dat", "units97", ".dat", kvDataFileTemplates, nullptr, 0,
                               nullptr);
  if (!found) {
    const char* home = kvFindGetEnv("PRODUCT_HOME");
    const bool homeSet = home && *home;
    const char* dat = kvFindGetEnv("PRODUCT_DAT");
    const bool datSet = dat && *dat;
    // kvVarName texts live in the environment tables; copy them before the next lookup.
    const char* v = kvFindVarName("PRODUCT_HOME");
    const std::string homeVar = v ? v : "";
    v = kvFindVarName("PRODUCT_DAT");
    const std::string datVar = v ? v : "";
    if (!homeSet || !datSet) {
      std::printf("Cannot find units data file: environment variable \"%s\" unset\n",
                  homeVar.c_str());
      vekReport(vekSourceLine("uniconv", __LINE__),
                "Cannot find units data file: environment variables \"%s\" or \"%s\" unset\n",
                homeVar.c_str(), datVar.c_str());
    } else {
      std::printf("Cannot find units data file: environment variable \"%s\" incorrectly set\n",
                  homeVar.c_str());
      vekReport(vekSourceLine("uniconv", __LINE__),
                "Cannot find units data file: environment variables \"%s\" and \"%s\" incorrectly "
                "set\n",
                homeVar.c_str(), datVar.c_str());
    }
    std::fflush(stdout);
    return UNITS_NOTFOUND;
  }
  // Copied so that the found path can be released at once and still be used in the message below.
  const std::string path = found;
  kvFreeDataFilePath(found);
  std::string problem;
  const int rc = unitsReadFile(path.c_str(), gSystems, &problem);
  if (rc != UNITS_OK) {
    std::fprintf(stderr, "Units data file \"%s\": %s\n", path.c_str(), problem.c_str());
    std::fflush(stderr);
    // Every read failure, malformed text and lack of memory included, is reported to the caller as
    // not found; the details go to stderr only.
    return UNITS_NOTFOUND;
  }
  return UNITS_OK;
}

}  // namespace

int unitsParseText(const char* text, size_t length, kvTree* systems, std::string* problem) {
  if (!text || !systems) return UNITS_SYNTAX;
  Tokens tokens(text, length);
  ParseState state{tokens, systems, problem};
  return state.run();
}

int unitsReadFile(const char* path, kvTree* systems, std::string* problem) {
  FILE* f = path ? std::fopen(path, "r") : nullptr;
  if (!f) {
    if (problem) *problem = "cannot be opened";
    return UNITS_NOTFOUND;
  }
  std::string text;
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, got);
  // The error state must be read before fclose, after which the stream may not be used.
  const bool bad = std::ferror(f) != 0;
  std::fclose(f);
  if (bad) {
    if (problem) *problem = "read error";
    return UNITS_SYNTAX;
  }
  return unitsParseText(text.data(), text.size(), systems, problem);
}

int unitsCreateTable(kvTree** systems) { return kvTreeCreate(systems, compareSystem); }

void unitsDestroyTable(kvTree** systems) { destroySystems(systems); }

void unitsFree() {
  destroySystems(&gSystems);
  gLoaded = false;
}

int unitsLoad() {
  if (gLoaded) return UNITS_OK;
  destroySystems(&gSystems);
  // Without a table (out of memory) values stay unconverted and the next call tries again.
  if (kvTreeCreate(&gSystems, compareSystem) != KVTREE_OK) {
    gSystems = nullptr;
    return UNITS_OK;
  }
  const int rc = unitsFindFile();
  if (rc != UNITS_OK) {
    // Drops a partly filled table, so that lookups find nothing and the next call reads the file
    // afresh.
    destroySystems(&gSystems);
    std::printf(
        "ERROR: Loading units table failed.  Check and see if the\n"
        "       correct units data file is used, or something else\n"
        "       is wrong.\n");
    std::fflush(stdout);
    return rc;
  }
  // Registered at most once, however often the table is freed and loaded again. If registration
  // fails, the flag stays false and a later load tries again.
  if (!gFreeRegistered) gFreeRegistered = vekAtExit(unitsFree) == 0;
  gLoaded = true;
  return UNITS_OK;
}

// Searches only what is loaded and never triggers a load itself.
int unitsLookup(const char* system, const char* quantity, unitsEntry* out) {
  if (!quantity || !system) return UNITS_NOTFOUND;
  const unitsEntry* e = findEntry(findSystem(gSystems, system), quantity);
  if (!e) return UNITS_NOTFOUND;
  // A shallow copy: its texts still belong to the table and become invalid once the table is
  // freed.
  if (out) *out = *e;
  return UNITS_OK;
}

// Computes factor * x + offset: with factor 1.8 and offset 32, 100 becomes 212. On failure x is
// passed through unchanged, and a load error takes precedence over an unknown system or quantity.
int unitsConvert(double* out, const char* system, const char* quantity, double x) {
  const int rc = unitsLoad();
  unitsEntry e{};
  if (rc != UNITS_OK || unitsLookup(system, quantity, &e) != UNITS_OK) {
    if (out) *out = x;
    return rc != UNITS_OK ? rc : UNITS_NOTFOUND;
  }
  if (out) *out = e.factor * x + e.offset;
  return UNITS_OK;
}

int unitsName(char** out, const char* system, const char* quantity) {
  const int rc = unitsLoad();
  if (rc != UNITS_OK) return rc;
  unitsEntry e{};
  if (unitsLookup(system, quantity, &e) != UNITS_OK) {
    if (out) *out = nullptr;
    return UNITS_NOTFOUND;
  }
  // The caller gets its own copy, which outlives the table and is the caller's to free.
  char* copy = vekCrtStrdup(e.unitName);
  if (!copy) return 1;
  if (out)
    *out = copy;
  else
    std::free(copy);
  return UNITS_OK;
}

bool unitsLoadedForTests() { return gLoaded; }

// gFreeRegistered is kept, so a later load does not register unitsFree a second time.
void unitsResetForTests() {
  destroySystems(&gSystems);
  gLoaded = false;
}
