// Data-file finder: search templates expanded into candidate paths, first acceptable one wins.
#include "shell/kvfind.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kvfind_internal.h"
#include "shell/kvenv.h"
#include "shell/vekpaths.h"

namespace {

const char* libraryGetEnv(const char* name) { return kvGetEnv(name); }
const char* libraryVarName(const char* name) { return kvVarName(name); }

// Null selects the library wrapper above. Each hook is checked on its own, so one can be replaced
// while the other keeps reading the real environment.
kvFindEnvFn gGetEnv = nullptr;
kvFindEnvFn gVarName = nullptr;

// Used when the caller passes no template list.
constexpr const char* kDefaultTemplates =
    "$PRODUCT_HOME$/%L/%T/%N%S;$PRODUCT_HOME$/%L/%T/%P%N%S;$PRODUCT_HOME$/%T/%L/%N%S;"
    "$PRODUCT_HOME$/%T/%L/%P%N%S;$PRODUCT_HOME$/%l/%T/%N%S;$PRODUCT_HOME$/%l/%T/%P%N%S;"
    "$PRODUCT_HOME$/%T/%N%S;$PRODUCT_HOME$/%T/%P%N%S";

// Expansion of "$NAME$" placeholders stops after this many rounds or at this text length, so
// that variables that refer to each other cannot expand without end.
constexpr int kMaxPlaceholderRounds = 64;
constexpr size_t kMaxExpandedLength = 64 * 1024;

// Replaces every occurrence of `what` in `text`; scanning goes on after each inserted value.
void replaceAll(std::string& text, const std::string& what, const std::string& with) {
  // An empty pattern is found at every position, so the loop below would never end.
  if (what.empty()) return;
  size_t pos = 0;
  while ((pos = text.find(what, pos)) != std::string::npos) {
    text.replace(pos, what.size(), with);
    pos += with.size();
  }
}

bool endsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

std::string upper(const std::string& s) {
  std::string r = s;
  // toupper is undefined for negative values, which plain char can hold for non-ASCII bytes; hence
  // the cast.
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

struct LocaleRow {
  const char* language;
  const char* country;  // "" matches any country of the language (listed last)
  const char* code;
};

// Three-letter language abbreviations by language and country.
constexpr LocaleRow kLocaleRows[] = {
    {"EN", "GB", "ENG"}, {"EN", "AU", "ENA"}, {"EN", "CA", "ENC"}, {"EN", "NZ", "ENZ"},
    {"EN", "IE", "ENI"}, {"EN", "ZA", "ENS"}, {"EN", "", "ENU"},   {"DE", "AT", "DEA"},
    {"DE", "CH", "DES"}, {"DE", "LU", "DEL"}, {"DE", "LI", "DEC"}, {"DE", "", "DEU"},
    {"FR", "BE", "FRB"}, {"FR", "CA", "FRC"}, {"FR", "CH", "FRS"}, {"FR", "LU", "FRL"},
    {"FR", "", "FRA"},   {"IT", "CH", "ITS"}, {"IT", "", "ITA"},   {"ES", "MX", "ESM"},
    {"ES", "", "ESN"},   {"PT", "PT", "PTG"}, {"PT", "", "PTB"},   {"NL", "BE", "NLB"},
    {"NL", "", "NLD"},   {"SV", "FI", "SVF"}, {"SV", "", "SVE"},   {"ZH", "TW", "CHT"},
    {"ZH", "HK", "ZHH"}, {"ZH", "MO", "ZHM"}, {"ZH", "SG", "ZHI"}, {"ZH", "", "CHS"},
    {"JA", "", "JPN"},   {"KO", "", "KOR"},   {"RU", "", "RUS"},   {"PL", "", "PLK"},
    {"CS", "", "CSY"},   {"HU", "", "HUN"},   {"TR", "", "TRK"},   {"DA", "", "DAN"},
    {"FI", "", "FIN"},   {"NB", "", "NOR"},   {"NO", "", "NOR"},   {"NN", "", "NON"},
    {"EL", "", "ELL"},   {"SK", "", "SKY"},   {"SL", "", "SLV"},   {"UK", "", "UKR"},
    {"HE", "", "HEB"},   {"AR", "", "ARA"},   {"TH", "", "THA"},   {"RO", "", "ROM"},
    {"HR", "", "HRV"},   {"BG", "", "BGR"},   {"CA", "", "CAT"},   {"ID", "", "IND"},
    {"VI", "", "VIT"},   {"C", "", "ENU"},    {"POSIX", "", "ENU"},
};

}  // namespace

void kvFindSetEnvironment(kvFindEnvFn getEnv, kvFindEnvFn varName) {
  gGetEnv = getEnv;
  gVarName = varName;
}

const char* kvFindGetEnv(const char* name) { return (gGetEnv ? gGetEnv : libraryGetEnv)(name); }

const char* kvFindVarName(const char* name) { return (gVarName ? gVarName : libraryVarName)(name); }

// Gives a pointer to constant text from the table, which the caller must not free. A language with
// no row gives null, and kvLocaleCode then falls back to "ENU".
const char* kvLocaleCodeOf(const char* posixLocale) {
  if (!posixLocale) return nullptr;
  // language[_country][.codeset][@modifier]
  std::string s = posixLocale;
  // The codeset and modifier go first. "de_AT.UTF-8" becomes "de_AT", which splits into "DE" and
  // "AT".
  s = s.substr(0, s.find_first_of(".@"));
  const size_t sep = s.find_first_of("_-");
  const std::string language = upper(s.substr(0, sep));
  const std::string country = sep == std::string::npos ? "" : upper(s.substr(sep + 1));
  // The table order decides: "DE" with "AT" meets its own row and gives "DEA", while "DE" with
  // "FR" runs on to the row with the empty country and gives "DEU". A row with an empty country
  // placed earlier would hide the ones behind it.
  for (const LocaleRow& r : kLocaleRows) {
    if (language == r.language && (!*r.country || country == r.country)) return r.code;
  }
  return nullptr;
}

// The text lives in one static string, so a later call may overwrite what an earlier one returned.
// Callers that keep it should copy it.
const char* kvLocaleCode() {
  static std::string code;
  const char* value = kvFindGetEnv("PRODUCT_LOCALE");
  if (value && *value) {
    // The product variable is taken as the finished code, without a look into the table.
    code = value;
    return code.c_str();
  }
  // The process locale as POSIX defines its precedence for messages.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* locale = std::getenv(var);
    if (!locale || !*locale) continue;
    const char* mapped = kvLocaleCodeOf(locale);
    // The first variable that is set and not empty settles the matter. An unknown LC_ALL gives
    // "ENU" even if LANG holds a name the table knows.
    code = mapped ? mapped : "ENU";
    return code.c_str();
  }
  code = "ENU";
  return code.c_str();
}

const char* kvDataPrefix() {
  const char* value = kvFindGetEnv("PRODUCT_DAT_PREFIX");
  return value ? value : "";
}

// "$PRODUCT_HOME$" is looked up as "PRODUCT_HOME". An unset variable gives an empty text, never
// null, which kvFindDataFile needs because it builds a std::string from the result.
const char* kvDataPathVariable(const char* placeholder) {
  if (!placeholder) return "";
  std::string name;
  for (const char* p = placeholder; *p; ++p)
    if (*p != '$') name += *p;
  const char* value = kvFindGetEnv(name.c_str());
  return value ? value : "";
}

// access also succeeds for a directory, so stat is needed to turn those down. Other kinds of file
// than regular ones are accepted.
int kvReadableFile(const char* path) {
  if (!path || !*path) return 0;
  if (access(path, R_OK) != 0) return 0;
  struct stat st;
  if (stat(path, &st) != 0) return 0;
  return S_ISDIR(st.st_mode) ? 0 : 1;
}

// Turns the templates into one long text, expands it as a whole and only then splits it at the
// semicolons, so a variable's value may itself bring in several paths. With home "/opt/x", locale
// ENU, type "msg", name "a" and suffix ".txt", the first default template gives
// "/opt/x/ENU/msg/a.txt". The result is a copy to be released with kvFreeDataFilePath, or null
// when no candidate passes.
char* kvFindDataFile(const char* type, const char* name, const char* suffix,
                     DataSearchTemplate templates, const kvDataFileOverride* overrides,
                     int overrideCount, kvDataFileTest test) {
  const std::string t = type ? type : "";
  const std::string n = name ? name : "";
  const std::string s = suffix ? suffix : "";

  // 1. Variable values, ordered by the byte value of their letters.
  std::map<unsigned char, std::string> vars;
  vars['T'] = t;
  vars['N'] = n;
  vars['S'] = s;
  vars['L'] = kvLocaleCode();
  // rfind from position 0 tests only the start of the name. For all other files %P is empty, which
  // makes the default templates with and without it the same path; step 6 then skips the second.
  const bool prefixed = s == ".dat" || endsWith(n, ".dat") || n.rfind("zkrv_logo_", 0) == 0;
  vars['P'] = prefixed ? kvDataPrefix() : "";
  // Empty unless an override fills them, so that the letters do not stay in the path as literal
  // "%l".
  vars['l'] = vars['t'] = vars['c'] = "";
  // Runs after the built-in values, so an override can replace any of them, even %T or %N. A null
  // text counts as empty.
  for (int i = 0; overrides && i < overrideCount; ++i)
    vars[static_cast<unsigned char>(overrides[i].letter)] = overrides[i].text ? overrides[i].text : "";

  // 2. Variables, then the separators of the templates.
  std::string text = templates ? templates : kDefaultTemplates;
  // Letters are replaced in map order, capitals first, and inserted values are scanned again for
  // later letters. A name containing "%S" gets the suffix put in, while "%L" in a name stays,
  // since L was done before N.
  for (const auto& [letter, value] : vars)
    replaceAll(text, std::string(1, '%') + static_cast<char>(letter), value);
  for (char& c : text)
    if (c == '\\') c = '/';

  // 3. "$NAME$" placeholders, from the start of the text again after each one.
  for (int round = 0; round < kMaxPlaceholderRounds && text.size() <= kMaxExpandedLength;
       ++round) {
    const size_t a = text.find('$');
    if (a == std::string::npos) break;
    // A single "$" with no partner ends the expansion and stays in the text.
    const size_t b = text.find('$', a + 1);
    if (b == std::string::npos) break;
    const std::string placeholder = text.substr(a, b - a + 1);
    const std::string value = kvDataPathVariable(placeholder.c_str());
    // A value that contains its own placeholder would grow with every round. The whole expansion
    // stops here, so placeholders further on stay unexpanded too.
    if (value.find(placeholder) != std::string::npos) break;
    replaceAll(text, placeholder, value);
  }

  // 4. One separator per run, and no folder left by an empty "%l_%t".
  std::string clean;
  clean.reserve(text.size());
  for (char c : text)
    if (!(c == '/' && !clean.empty() && clean.back() == '/')) clean += c;
  // With both letters empty, "a/%l_%t/b" has become "a/_/b" and is reduced to "a/b".
  replaceAll(clean, "/_/", "/");

  // 5. Candidates.
  if (!clean.empty() && clean[0] == ';') clean.erase(0, 1);
  std::vector<std::string> candidates;
  size_t start = 0;
  while (start <= clean.size()) {
    size_t end = clean.find(';', start);
    if (end == std::string::npos) end = clean.size();
    // Empty pieces are dropped, so "a;;b" gives just "a" and "b".
    if (end > start) candidates.push_back(clean.substr(start, end - start));
    start = end + 1;
  }

  // 6. The first acceptable candidate, each tested once.
  if (!test) test = kvReadableFile;
  std::set<std::string> tested;
  for (const std::string& c : candidates) {
    // insert reports false for a path already tried, so the test function is not called twice for
    // it.
    if (!tested.insert(c).second) continue;
    if (test(c.c_str())) return vekCrtStrdup(c.c_str());
  }
  return nullptr;
}

// Pairs with the copy made by kvFindDataFile. Null is accepted, as free ignores it.
void kvFreeDataFilePath(char* path) { std::free(path); }
