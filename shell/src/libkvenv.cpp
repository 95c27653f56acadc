// Environment library: product table, build identification, variable lookup chain, product
// directories. Texts of the configuration are copied; no configuration handle outlives a loader.
#include <link.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kvini.h"
#include "libkvenv_internal.h"
#include "shell/kvenv.h"
#include "shell/vekerror.h"
#include "shell/vekpaths.h"
#include "shell/zkconfig.h"

// A macro rather than a function, so that __LINE__ expands at the place of the report and names
// that line.
#define KV_WHERE vekSourceLine("libkvenv", __LINE__)

// ---------------------------------------------------------------------------------------------
// Lock

bool ZMutex::enter() {
  // The result tells the caller whether it took the section and so owes a leave(). A nested caller
  // that left anyway would open the section while the outer call still relies on it. Both owner
  // fields are written after lock(), hence by the holder alone.
  if (heldByCaller()) return false;  // nested: the outer call holds the section
  section_.lock();
  ownerHandle_.store(pthread_self());
  ownerId_.store(std::this_thread::get_id());
  return true;
}

void ZMutex::leave() {
  // The owner is cleared while the section is still held. Done after unlock(), it could wipe out
  // the identity that the next thread has just stored, and that thread's nested calls would then
  // block on their own lock.
  ownerHandle_.store(pthread_t{});
  ownerId_.store(std::thread::id{});
  section_.unlock();
}

ZMutex& kvLock() {
  // Never destroyed: exit callbacks of other libraries may still ask for variables.
  static ZMutex* lock = new ZMutex;
  return *lock;
}

namespace {

constexpr int kHomeIndex = 1;      // generic index of the product home
constexpr int kDataIndex = 2;      // generic index of the product data directory
constexpr int kUserDirIndex = 12;  // generic index of the product user directory

// Gives null for a null text and when malloc fails. The copy comes from malloc because cache texts
// are released with std::free in kvEnvFree.
char* kvStrdup(const char* s) {
  if (!s) return nullptr;
  size_t n = std::strlen(s) + 1;
  char* p = static_cast<char*>(std::malloc(n));
  if (p) std::memcpy(p, s, n);
  return p;
}

// Leading decimal integer of a text (0 when it has none).
int leadingInt(const char* s) {
  if (!s) return 0;
  return static_cast<int>(std::strtol(s, nullptr, 10));
}

bool sameTextNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    // The casts matter for bytes above 127: tolower is undefined for negative values other than
    // EOF, which a signed char would yield.
    int x = std::tolower(static_cast<unsigned char>(*a)),
        y = std::tolower(static_cast<unsigned char>(*b));
    if (x != y) return false;
    if (!x) return true;
  }
}

// The "value" attribute of the named child, or the empty text.
const char* kvConfigValue(ConfigElement parent, const char* child) {
  // A missing child and a missing attribute both read as the empty text, so callers need no null
  // test. They copy the result before configFree runs.
  ConfigElement e = configFindElement(parent, child);
  const char* v = e ? configGetAttr(e, "value") : nullptr;
  return v ? v : "";
}

// Calls fn for every child of `parent` named `name`.
template <class Fn>
void forEachChild(ConfigElement parent, const char* name, Fn fn) {
  // configFindElement gives the starting point and configGetNext moves on from there; the name is
  // tested again at every element, so siblings of another kind are stepped over rather than ending
  // the loop.
  for (ConfigElement e = configFindElement(parent, name); e; e = configGetNext(e))
    if (configIsElement(e, name)) fn(e);
}

const char* configName() {
  const char* p = configFilePath();
  return p ? p : kConfigFileName;
}

// Copies a configuration text into a fixed field; a text that does not fit is reported and cut.
void copyField(char* field, size_t width, const char* text, const char* product, const char* what) {
  // The terminator needs one byte of the field. With a width of 16, a text of 15 characters fits
  // whole, while one of 16 is reported and cut to 15.
  size_t n = std::strlen(text);
  if (n >= width) {
    vekReport(KV_WHERE,
              "Product configuration file \"%s\": the %s of product \"%s\" is longer than %zu "
              "characters and is cut: \"%s\"\n",
              configName(), what, product, width - 1, text);
    n = width - 1;
  }
  std::memcpy(field, text, n);
  field[n] = '\0';
}

void copyOut(char* buf, const char* text) {
  // A null buffer means that the caller wants just the returned pointer.
  if (buf) std::strcpy(buf, text);
}

// ---------------------------------------------------------------------------------------------
// Product table

struct ProductTable {
  std::vector<kvProductRecord> rows;
  // Set once a configuration was read, even one without products. After a failed configLoad it
  // stays false, so the next call tries again.
  bool present = false;
};

// Never destroyed: exit callbacks still use it after static destructors have run.
ProductTable& gTable = *new ProductTable;
// -1 means that no product was chosen yet; kvCurrentProduct then consults ZK_BUILDCODE once and
// settles on a row.
int gCurrentRow = -1;
bool gTableExitRegistered = false;
char gBuildId[256];
char gBuildName[256];

const kvProductRecord* currentRow() {
  // kvCurrentProduct answers 0 even when the table is empty, so the bound is tested here; callers
  // turn the null into an empty text.
  int i = kvCurrentProduct();
  return i < static_cast<int>(gTable.rows.size()) ? &gTable.rows[i] : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Environment tables

struct kvEnvironment {
  std::map<std::string, int> buildCodes;
  std::map<int, std::string> genericNames;
  std::map<int, char*> cache;  // generic index -> heap text or null
  // Product index, then generic index, to the name of the variable which that product uses for it.
  // The value is a name still to be looked up, not a directory.
  std::map<int, std::map<int, std::string>> productVariables;
  std::map<int, std::string> productNames;
  std::map<int, int> families;
  std::map<int, std::string> userDirs;
  std::map<int, std::string> commandTexts;
  std::vector<char*> retired;  // replaced cache texts, kept valid for callers until exit
  int current = 0;
  // Set as soon as a product is activated, whether or not its directories were found.
  bool initialised = false;
  // True until the first activation in this object, which seeds the cache and registers the
  // release at exit.
  bool noneActivated = true;
};

kvEnvironment* gEnv = nullptr;
bool gEnvExitRegistered = false;
char gReleaseDigits[256];
bool gReleaseOverridden = false;

kvEnvironment& kvEnv() {
  // Created on first use, and again after kvEnvFree; a new object starts with empty tables, which
  // kvLoadTables fills. There is no locking here, so the caller must hold kvLock.
  if (!gEnv) gEnv = new kvEnvironment;
  return *gEnv;
}

int kvGenericIndexOf(const kvEnvironment& env, const char* name) {
  // Case is ignored here because the names come from the product sections of the configuration.
  // genericIndexExact, used for names passed in by callers, is strict. When two names match, the
  // lowest index wins, as the map is walked in index order.
  for (const auto& [index, text] : env.genericNames)
    if (sameTextNoCase(text.c_str(), name)) return index;
  return -1;
}

int genericIndexExact(const kvEnvironment& env, const char* name) {
  for (const auto& [index, text] : env.genericNames)
    if (text == name) return index;
  return -1;
}

// The current product's own variable name for a generic index, or null.
const char* productVariable(const kvEnvironment& env, int product, int index) {
  auto p = env.productVariables.find(product);
  if (p == env.productVariables.end()) return nullptr;
  auto v = p->second.find(index);
  return v == p->second.end() ? nullptr : v->second.c_str();
}

void kvLoadGenericNames(kvEnvironment& env, ConfigElement root) {
  // Must run before kvLoadProducts: product variables are resolved against these names, and one
  // whose name is not yet known is dropped. A repeated index keeps the last name.
  forEachChild(configFindElement(root, "variables"), "variable", [&](ConfigElement e) {
    const char* name = configGetAttr(e, "generic_name");
    env.genericNames[leadingInt(configGetAttr(e, "index"))] = name ? name : "";
  });
}

std::map<std::string, int> kvLoadFamilies(ConfigElement root) {
  std::map<std::string, int> families;
  forEachChild(configFindElement(root, "sub_products"), "family", [&](ConfigElement e) {
    const char* index = configGetAttr(e, "index");
    const char* value = configGetAttr(e, "value");
    if (index && *index && value && *value) families[value] = leadingInt(index);
  });
  return families;
}

void kvLoadProductNames(kvEnvironment& env, ConfigElement root, int index, const char* value) {
  if (!value || !*value) return;
  // The product's "value" attribute is itself the name of an element directly under the root, and
  // that element holds the details. Without it the product gets no entry in productNames and so
  // does not count towards the range check in kvActivateProduct.
  ConfigElement product = configFindElement(root, value);
  if (!product) return;
  env.productNames[index] = kvConfigValue(product, "product_name");
  env.userDirs[index] = kvConfigValue(product, "product_user_dir");
  env.commandTexts[index] = kvConfigValue(product, "product_cmd_str");
  forEachChild(product, "variable", [&](ConfigElement v) {
    const char* name = configGetAttr(v, "name");
    if (!name) return;
    int generic = kvGenericIndexOf(env, name);
    if (generic < 0) return;
    const char* own = configGetAttr(v, "value");
    env.productVariables[index][generic] = own ? own : "";
  });
}

void kvLoadProducts(kvEnvironment& env, ConfigElement root,
                    const std::map<std::string, int>& families) {
  // A product belongs to a family when its value occurs anywhere in the family's text. The
  // families are walked in the sorted order of their texts, not in file order: with "a;b" as
  // family 3 and "b;c" as family 5, product "b" matches both and ends up in 5.
  forEachChild(configFindElement(root, "products"), "product", [&](ConfigElement e) {
    int index = leadingInt(configGetAttr(e, "index"));
    if (const char* code = configGetAttr(e, "build_code")) env.buildCodes[code] = index;
    const char* value = configGetAttr(e, "value");
    if (value && *value)
      for (const auto& [text, family] : families)
        if (std::strstr(text.c_str(), value)) env.families[index] = family;  // later entries win
    kvLoadProductNames(env, root, index, value);
  });
}

void kvLoadTables(kvEnvironment& env) {
  // The product names double as the mark that loading is done. If the configuration could not be
  // read or named no product, the next call loads again.
  if (!env.productNames.empty()) return;
  ConfigElement root = configLoad();
  if (!root) return;
  kvLoadGenericNames(env, root);
  std::map<std::string, int> families = kvLoadFamilies(root);
  kvLoadProducts(env, root, families);
  configFree(root);
}

// The current product's name, empty when it has none.
const std::string& currentName(const kvEnvironment& env) {
  // The function returns a reference, so the empty name needs an object that outlives the call.
  static const std::string none;
  auto it = env.productNames.find(env.current);
  return it == env.productNames.end() ? none : it->second;
}

// Takes ownership of text, which may be null. The old text is retired instead of freed because
// kvEnvByIndex has handed out the bare pointer and callers may still hold it.
void setCache(kvEnvironment& env, int index, char* text) {
  char*& slot = env.cache[index];
  if (slot) env.retired.push_back(slot);
  slot = text;
}

char* kvJoinPath(const char* dir, const char* name) {
  // The result is a heap text owned by the caller. It is null when the directory is null or empty,
  // or when vekPathJoin reports failure for this buffer.
  char buf[260];
  if (!dir || !*dir || !vekPathJoin(dir, name, buf, sizeof buf)) return nullptr;
  return kvStrdup(buf);
}

// ---------------------------------------------------------------------------------------------
// Sources of the lookup chain

char gProcessValue[1024];
// This and the next text back the pointers returned by the lookup functions. Another lookup may
// overwrite them, so a value that must last has to be copied, as kvEnvByIndex does.
std::string& gRegistryValue = *new std::string;
std::string& gIniValue = *new std::string;
char gRegistryKey[260];
char gProductName[80];
std::string& gLocationText = *new std::string;

// Kept apart from the texts so that an empty path counts as an override too, instead of bringing
// back the default location.
bool hasOverride[3];
std::string* const overrideText = new std::string[3];  // 0 user file, 1 machine file, 2 module ini

std::string defaultUserFile() {
  // A relative XDG_CONFIG_HOME is ignored, and the path is then built from the home directory.
  // Without a home either, the result is empty.
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/vardelin/environment.ini";
  std::string home = kvHomeDir();
  return home.empty() ? std::string() : home + "/.config/vardelin/environment.ini";
}

std::string userFile() {
  return hasOverride[0] ? overrideText[0] : defaultUserFile();
}
std::string machineFile() {
  return hasOverride[1] ? overrideText[1] : std::string("/etc/vardelin/environment.ini");
}

struct ModuleSearch {
  const char* name;
  std::string path;
};

int findModule(struct dl_phdr_info* info, size_t, void* data) {
  auto* s = static_cast<ModuleSearch*>(data);
  const char* full = info->dlpi_name;
  // Callback of dl_iterate_phdr: 0 continues with the next module, non-zero ends the walk. Modules
  // without a name, such as the main program, are passed over. The name "foo" matches "foo",
  // "/lib/foo" and "/lib/foo.so", but not "/lib/foo.so.1".
  if (!full || !*full) return 0;
  const char* base = std::strrchr(full, '/');
  base = base ? base + 1 : full;
  std::string withSo = std::string(s->name) + ".so";
  if (std::strcmp(full, s->name) == 0 || std::strcmp(base, s->name) == 0 || withSo == base) {
    s->path = full;
    return 1;
  }
  return 0;
}

std::string programPath() {
  char buf[4096];
  // readlink writes no terminator, so the string is built from the returned length. An error (-1)
  // gives the empty text.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string moduleIniFile() {
  // An override wins, then the module named by ZKSYS_SKYVANE_MODULE if it is loaded, then the
  // running program. The suffix is added to the full name and replaces nothing: "/lib/foo.so"
  // becomes "/lib/foo.so.ini".
  if (hasOverride[2]) return overrideText[2];
  std::string module;
  const char* name = std::getenv("ZKSYS_SKYVANE_MODULE");
  if (name && *name) {
    ModuleSearch s{name, {}};
    dl_iterate_phdr(findModule, &s);
    module = s.path;
  }
  if (module.empty()) module = programPath();
  return module.empty() ? std::string() : module + ".ini";
}

// A value written in the typed notation of registry exports is not a text.
bool isTypedValue(const std::string& v) {
  auto starts = [&](const char* p) { return strncasecmp(v.c_str(), p, std::strlen(p)) == 0; };
  // "dword:1" and "hex(2):41" are typed, while "hex(2" lacks the closing part and stays a text. A
  // typed entry counts as not found, so the lookup goes on to the next source.
  if (starts("dword:") || starts("qword:") || starts("hex:")) return true;
  return starts("hex(") && v.find("):") != std::string::npos;
}

// One environment file standing in for one registry root.
bool kvRegReadString(const std::string& file, const char* key, const char* name, std::string* out) {
  // An empty entry counts as found, unlike in kvIniLookup, so an empty text in the user file hides
  // the machine file. References are expanded first; %MY_DOCUMENTS% normally survives that step as
  // an unknown name and is then replaced by the second one.
  std::string raw;
  if (!kvIniGet(file, key, name, &raw)) return false;
  if (isTypedValue(raw)) return false;
  *out = kvExpandMyDocuments(kvExpandReferences(raw));
  return true;
}

const char* kvRegistryLookup(const char* name) {
  // kvRegistryKey calls kvInit, and kvInit itself gets here through the directory lookups of the
  // activation. The recursion ends because kvActivateProduct sets the initialised mark before its
  // first lookup.
  std::string key = std::string(kvRegistryKey()) + "\\Environment";
  if (key.size() > 259) key.resize(259);
  if (kvRegReadString(userFile(), key.c_str(), name, &gRegistryValue) ||
      kvRegReadString(machineFile(), key.c_str(), name, &gRegistryValue))
    return gRegistryValue.c_str();
  return nullptr;
}

const char* kvIniLookup(const char* name) {
  std::string value;
  if (!kvIniGet(moduleIniFile(), "ENVIRONMENT", name, &value) || value.empty()) return nullptr;
  gIniValue = value;
  return gIniValue.c_str();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Product table and build identification

void kvFreeProductTable() {
  kvLockGuard lock;
  // Texts returned by kvBuildRelease, kvBuildCode and kvProductSuffix point into these rows and
  // become invalid here. The chosen row number is kept, and the next access loads the table again.
  gTable.rows.clear();
  gTable.rows.shrink_to_fit();
  gTable.present = false;
}

void kvLoadProductTable() {
  kvLockGuard lock;
  if (gTable.present) return;
  ConfigElement root = configLoad();
  if (!root) return;
  ConfigElement products = configFindElement(root, "products");
  // The first pass counts the products to size the table, the second fills the rows by index. An
  // index must therefore lie below the count: of three products numbered 0, 1 and 5, the last is
  // reported and ignored, and row 2 stays blank.
  int count = 0;  // kvCountProducts
  forEachChild(products, "product", [&](ConfigElement) { ++count; });
  gTable.rows.assign(static_cast<size_t>(count), kvProductRecord{});
  forEachChild(products, "product", [&](ConfigElement e) {
    const char* indexText = configGetAttr(e, "index");
    const char* value = configGetAttr(e, "value");
    int row = leadingInt(indexText);
    if (row < 0 || row >= count) {
      vekReport(
          KV_WHERE,
          "Product configuration file \"%s\": product \"%s\" has index \"%s\" outside 0 .. %d "
          "and is ignored\n",
          configName(), value ? value : "", indexText ? indexText : "", count - 1);
      return;
    }
    ConfigElement product = value && *value ? configFindElement(root, value) : nullptr;
    const char* id = value ? value : "";
    kvProductRecord& r = gTable.rows[static_cast<size_t>(row)];
    copyField(r.buildRelease, sizeof r.buildRelease, kvConfigValue(product, "build_release"), id,
              "build release");
    copyField(r.buildCode, sizeof r.buildCode, kvConfigValue(product, "build_code"), id,
              "build code");
    copyField(r.registryPrefix, sizeof r.registryPrefix,
              kvConfigValue(product, "build_registry_prefix"), id, "registry prefix");
    copyField(r.productSuffix, sizeof r.productSuffix,
              kvConfigValue(product, "build_product_suffix"), id, "product suffix");
  });
  configFree(root);
  gTable.present = true;
  // The flag outlives the table, so reloading after kvFreeProductTable does not register the
  // callback a second time.
  if (!gTableExitRegistered) {
    gTableExitRegistered = true;
    vekAtExit(kvFreeProductTable);
  }
}

int kvProductCount() {
  kvLockGuard lock;
  kvLoadProductTable();
  return static_cast<int>(gTable.rows.size());
}

const char* kvBaseBuildCode(char* buf) {
  static const char code[] = "12293";
  copyOut(buf, code);
  return code;
}

const char* kvBuildId(char* buf) {
  kvLockGuard lock;
  // Built on the first call and kept, here as "12293-003"; an empty first character means not
  // built yet.
  if (!gBuildId[0]) std::snprintf(gBuildId, sizeof gBuildId, "%s-%s", kvBaseBuildCode(), "003");
  copyOut(buf, gBuildId);
  return gBuildId;
}

const char* kvBuildName(char* buf) {
  kvLockGuard lock;
  // Holds the release of the product that was current at the first call; selecting another product
  // later does not rebuild it.
  if (!gBuildName[0])
    std::snprintf(gBuildName, sizeof gBuildName, "%s-%s", kvBuildRelease(), "corvatine_main");
  copyOut(buf, gBuildName);
  return gBuildName;
}

const char* kvBuildRelease(char* buf) {
  kvLockGuard lock;
  kvLoadProductTable();
  const kvProductRecord* r = currentRow();
  // The pointer leads into the product table, or to a constant empty text when there is no row.
  // Callers that keep it beyond the release of the table need the copy in buf.
  const char* text = r ? r->buildRelease : "";
  copyOut(buf, text);
  return text;
}

const char* kvBuildCode(char* buf) {
  kvLockGuard lock;
  kvLoadProductTable();
  const kvProductRecord* r = currentRow();
  const char* text = r ? r->buildCode : "";
  copyOut(buf, text);
  return text;
}

const char* kvProductSuffix(char* buf) {
  kvLockGuard lock;
  kvLoadProductTable();
  const kvProductRecord* r = currentRow();
  const char* text = r ? r->productSuffix : "";
  copyOut(buf, text);
  return text;
}

void kvSelectProductByCode(const char* text) {
  kvLockGuard lock;
  if (!text) {
    VEK_ARGCHECK_REPORT();
    return;
  }
  kvLoadProductTable();
  // A row matches when its whole code is the beginning of the text: code "123" is selected by
  // "123-x", but not by "12". The loop runs on after a match, so the last matching row wins;
  // without a match the selection stays as it was.
  for (size_t i = 0; i < gTable.rows.size(); ++i) {
    const char* code = gTable.rows[i].buildCode;
    if (std::strncmp(code, text, std::strlen(code)) == 0) gCurrentRow = static_cast<int>(i);
  }
}

int kvCurrentProduct() {
  kvLockGuard lock;
  kvLoadProductTable();
  if (gCurrentRow == -1) {
    if (const char* code = std::getenv("ZK_BUILDCODE")) kvSelectProductByCode(code);
    // Settling on 0 also stops later calls from reading ZK_BUILDCODE again.
    if (gCurrentRow == -1) gCurrentRow = 0;
  }
  int count = static_cast<int>(gTable.rows.size());
  // A row outside the loaded table is answered with 0, but the stored number is left alone and
  // counts again if a later table has that row.
  return gCurrentRow > 0 && gCurrentRow < count ? gCurrentRow : 0;
}

// ---------------------------------------------------------------------------------------------
// Initialisation, activation, value cache and directories

bool kvInit() {
  kvLockGuard lock;
  kvEnvironment& env = kvEnv();
  // True here says that a product was activated earlier. Missing directories are reported as false
  // by the activating call itself, not by later ones.
  if (env.initialised) return true;
  kvLoadTables(env);
  std::string code = kvBuildCode();
  const char* release = kvBuildRelease();
  // The digits must be ready before the activation below, whose lookups put them into the registry
  // key. A release "V12.4" gives "12.4". Digits taken from ZK_BUILDREL are not overwritten.
  if (!gReleaseOverridden) {
    const char* digits = release;
    while (*digits && !std::isdigit(static_cast<unsigned char>(*digits))) ++digits;
    std::snprintf(gReleaseDigits, sizeof gReleaseDigits, "%s", digits);
  }
  auto it = env.buildCodes.find(code);
  // A build code that no product claims falls back to product 0.
  int index = it == env.buildCodes.end() ? 0 : it->second;
  return kvActivateProduct(index, false);
}

bool kvActivateProduct(int index, bool report) {
  kvLockGuard lock;
  kvEnvironment& env = kvEnv();
  kvLoadTables(env);
  if (index < 0 || index >= static_cast<int>(env.productNames.size()))
    vekAssertFail(KV_WHERE, "See source listing");
  env.current = index;
  if (env.noneActivated) {
    env.noneActivated = false;
    // Gives every generic index an empty slot. This happens once per environment object, so later
    // activations keep what is cached.
    for (const auto& entry : env.genericNames) setCache(env, entry.first, nullptr);
    if (!gEnvExitRegistered) {
      gEnvExitRegistered = true;
      vekAtExit(kvEnvFree);
    }
  }
  env.initialised = true;  // lookups below must not start the initialisation again

  const char* homeVar = productVariable(env, index, kHomeIndex);
  const char* home = homeVar && *homeVar ? kvLookupChain(homeVar) : nullptr;
  // The copy must be made before the next lookup, since kvLookupChain returns pointers into
  // buffers that it reuses.
  setCache(env, kHomeIndex, kvStrdup(home));

  const char* userVar = productVariable(env, index, kUserDirIndex);
  const char* user = userVar && *userVar ? kvLookupChain(userVar) : nullptr;
  char* userText = kvStrdup(user);
  // An empty value is treated like a missing one. The fallback joins the home directory and the
  // product's user directory, and the empty copy is freed before its pointer is replaced.
  if (!userText || !*userText) {
    std::string homeDir = kvHomeDir();
    if (!homeDir.empty()) {
      std::free(userText);
      auto dir = env.userDirs.find(index);
      userText = kvJoinPath(homeDir.c_str(), dir == env.userDirs.end() ? "" : dir->second.c_str());
    }
  }
  setCache(env, kUserDirIndex, userText);

  // Both directories are already cached at this point, so a false result still leaves whatever was
  // found available. Home has no fallback; the user directory is checked after it.
  const char* homeValue = env.cache[kHomeIndex];
  if (!homeValue || !*homeValue) {
    if (report)
      vekReport(KV_WHERE,
                "Could not determine product directory \nThe environment variable %s must be set\n",
                homeVar ? homeVar : "");
    return false;
  }
  if (!userText || !*userText) {
    if (report)
      vekReport(
          KV_WHERE,
          "Could not determine product user directory \nThe environment variable %s is not set and "
          "the users home directory could not be determined.\n",
          userVar ? userVar : "");
    return false;
  }
  return true;
}

void kvSelectProduct(int index) {
  kvLockGuard lock;
  kvActivateProduct(index, true);
}

const char* kvEnvByIndex(int index) {
  kvLockGuard lock;
  kvInit();
  kvEnvironment& env = kvEnv();
  auto it = env.cache.find(index);
  // A null slot is not an answer: it is worked out again on every call until some source yields a
  // text.
  if (it != env.cache.end() && it->second) return it->second;
  const char* var = productVariable(env, env.current, index);
  const char* value = var && *var ? kvLookupChain(var) : nullptr;
  // A variable that is set but empty still counts and keeps kvProductDir from supplying its
  // default. The text from either source is a heap text, which setCache takes over.
  char* text = value ? kvStrdup(value) : kvProductDir(index);
  setCache(env, index, text);
  return text;
}

char* kvProductDir(int kind) {
  kvLockGuard lock;
  kvInit();
  kvEnvironment& env = kvEnv();
  // The bound is the number of generic names, so the indexes are expected to run from 0 without
  // gaps. The result is a heap text owned by the caller, or null for a kind without a row, such as
  // 1 and 12.
  if (kind < 0 || kind >= static_cast<int>(env.genericNames.size())) {
    VEK_ARGCHECK_REPORT();
    return nullptr;
  }
  enum Base { Home, User, Data };
  struct Row {
    int kind;
    Base base;
    const char* path;
  };
  static const Row rows[] = {
      {2, Home, "data/dat"},   {3, Home, "bin"},
      {8, Home, "data/udm"},   {9, Home, "tmp"},
      {10, Home, "document"},  {11, Home, "example"},
      {13, User, "dat"},       {14, User, "udm"},
      {15, User, "tmp"},       {16, User, "udb"},
      {17, Home, "data/udb"},  {18, Home, "bin/instdata.qf3d"},
      {19, Data, "kvss.dat"},  {22, Home, "data/html"},
      {28, Home, "tools"},     {29, Home, "data/workspace"},
      {30, User, "workspace"},
  };
  for (const Row& r : rows) {
    if (r.kind != kind) continue;
    // Kind 19 asks kvEnvByIndex for index 2, which may come back here; row 2 is based on the home
    // directory, so the recursion ends there. A variable set for index 2 thus moves kind 19 along
    // with it.
    const char* base = r.base == Home   ? env.cache[kHomeIndex]
                       : r.base == User ? env.cache[kUserDirIndex]
                                        : kvEnvByIndex(kDataIndex);
    return kvJoinPath(base, r.path);
  }
  return nullptr;
}

void kvEnvFree() {
  kvLockGuard lock;
  if (!gEnv) return;
  // Ends the life of the texts returned by kvEnvByIndex, retired ones included. Resetting gEnv
  // lets a later call build a fresh environment instead of using freed memory.
  for (auto& [index, text] : gEnv->cache) std::free(text);
  for (char* text : gEnv->retired) std::free(text);
  delete gEnv;
  gEnv = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Environment API

const char* kvLookupChain(const char* name) {
  kvLockGuard lock;
  if (!name) return nullptr;
  // 1. The process environment into the library's buffer: a non-empty value that fits.
  gProcessValue[0] = '\0';
  const char* value = std::getenv(name);
  if (value) {
    size_t n = std::strlen(value);
    // The buffer holds 1023 characters and the terminator; a value of 1024 is returned from the
    // environment itself. A variable set to the empty text ends the search too, so the files are
    // asked just for unset names.
    if (n > 0 && n < sizeof gProcessValue) {
      std::memcpy(gProcessValue, value, n + 1);
      return gProcessValue;
    }
    // 2. The C library's view of the same environment: set counts, even empty or long.
    return value;
  }
  // 3. The per-user, then the machine-wide environment file.
  if (const char* v = kvRegistryLookup(name)) return v;
  // 4. The module's ".ini" file.
  return kvIniLookup(name);
}

const char* kvGetEnv(const char* name) {
  kvLockGuard lock;
  if (!name) {
    vekReport(KV_WHERE, "%s", kVekArgCheckText);
    return nullptr;
  }
  kvInit();
  // A generic name is translated to the current product's own variable and served from the cache.
  // Any other name goes through the chain as it stands and is not cached, so a change in its value
  // shows on the next call.
  int index = genericIndexExact(kvEnv(), name);
  if (index >= 0) return kvEnvByIndex(index);
  return kvLookupChain(name);
}

const char* kvVarName(const char* name) {
  kvLockGuard lock;
  kvInit();
  if (!name) return nullptr;
  kvEnvironment& env = kvEnv();
  int index = genericIndexExact(env, name);
  // Null when the current product defines no variable for this generic name; a name that is not
  // generic comes back unchanged.
  if (index >= 0) return productVariable(env, env.current, index);
  return name;
}

int kvProductIndex(char* buf, int length) {
  kvLockGuard lock;
  kvInit();
  kvEnvironment& env = kvEnv();
  // A null buffer or a length of 0 asks for the index alone.
  if (buf && length > 0) std::strncpy(buf, currentName(env).c_str(), static_cast<size_t>(length));
  return env.current;
}

int kvProductFamily(int productIndex) {
  kvLockGuard lock;
  kvInit();
  kvEnvironment& env = kvEnv();
  auto it = env.families.find(productIndex);
  // A product without a family forms its own, under its own index.
  return it == env.families.end() ? productIndex : it->second;
}

const char* kvProductName() {
  kvLockGuard lock;
  kvInit();
  kvEnvironment& env = kvEnv();
  std::snprintf(gProductName, sizeof gProductName, "%s", currentName(env).c_str());
  return gProductName;
}

const char* kvRegistryKey() {
  kvLockGuard lock;
  const char* rel = std::getenv("ZK_BUILDREL");
  std::string override = rel ? rel : "";
  kvInit();
  // Applied after kvInit, so ZK_BUILDREL prevails over the digits derived from the build release.
  // "rel12.3" gives "12.3", and a text without digits gives an empty last key part. The flag
  // preserves the digits if the environment is initialised again.
  if (rel) {
    size_t first = override.find_first_of("0123456789");
    std::snprintf(gReleaseDigits, sizeof gReleaseDigits, "%s",
                  first == std::string::npos ? "" : override.c_str() + first);
    gReleaseOverridden = true;
  }
  std::string key = std::string("SOFTWARE\\Vardelin\\") + kvProductName() + "\\" + gReleaseDigits;
  // At most 259 characters remain, so that the copy with its terminator fits the 260 bytes.
  key.resize(std::min(key.size(), sizeof gRegistryKey - 1));
  std::memcpy(gRegistryKey, key.c_str(), key.size() + 1);
  return gRegistryKey;
}

// ---------------------------------------------------------------------------------------------
// File locations

void kvSetEnvironmentFiles(const char* user, const char* machine) {
  kvLockGuard lock;
  // Null returns to the default location. Values already cached by kvEnvByIndex are not looked up
  // again, so the files should be set before the first lookup.
  hasOverride[0] = user != nullptr;
  overrideText[0] = user ? user : "";
  hasOverride[1] = machine != nullptr;
  overrideText[1] = machine ? machine : "";
}

void kvSetModuleIniFile(const char* path) {
  kvLockGuard lock;
  hasOverride[2] = path != nullptr;
  overrideText[2] = path ? path : "";
}

const char* kvUserEnvironmentFile() {
  kvLockGuard lock;
  // The three location functions share this text; a pointer from one is valid until the next call
  // of any of them.
  gLocationText = userFile();
  return gLocationText.c_str();
}

const char* kvMachineEnvironmentFile() {
  kvLockGuard lock;
  gLocationText = machineFile();
  return gLocationText.c_str();
}

const char* kvModuleIniFile() {
  kvLockGuard lock;
  gLocationText = moduleIniFile();
  return gLocationText.c_str();
}

// ---------------------------------------------------------------------------------------------
// Helpers shared with the tests

std::string kvHomeDir() {
  const char* home = std::getenv("HOME");
  return home && *home ? std::string(home) : std::string();
}

std::string kvExpandReferences(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    // Inserted values are not scanned again. With B set to 7, "a%%B%" becomes "a%7": the empty
    // name yields one plain percent sign, and the second sign then opens "%B%". A sign without a
    // partner ends the loop and is copied with the rest.
    size_t open = text.find('%', i);
    if (open == std::string::npos) break;
    size_t close = text.find('%', open + 1);
    if (close == std::string::npos) break;
    out.append(text, i, open - i);
    std::string name = text.substr(open + 1, close - open - 1);
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    if (value) {
      out += value;
      i = close + 1;
    } else if (name.empty()) {
      out += '%';  // "%%": the first one is plain text
      i = open + 1;
    } else {
      out.append(text, open, close - open + 1);  // unknown: kept as written
      i = close + 1;
    }
  }
  out.append(text, i, std::string::npos);
  return out;
}

std::string kvExpandMyDocuments(const std::string& text) {
  // npos is the largest size_t, so min picks the earliest marker and stays npos when neither
  // occurs. Both markers have the same length, which lets one strlen serve for either below. Text
  // in front of the marker is dropped from the result.
  size_t at = std::string::npos;
  for (const char* marker : {"%MY_DOCUMENTS%/", "%MY_DOCUMENTS%\\"})
    at = std::min(at, text.find(marker));
  if (at == std::string::npos) return text;
  std::string docs;
  const char* xdg = std::getenv("XDG_DOCUMENTS_DIR");
  if (xdg && xdg[0] == '/') {
    docs = xdg;
  } else {
    std::string home = kvHomeDir();
    if (home.empty()) return text;
    docs = home + "/Documents";
  }
  struct stat st;
  // A missing directory is created, one level deep. The second stat covers the new directory and
  // rejects a plain file of that name; on any failure the text is returned with its marker intact.
  if (::stat(docs.c_str(), &st) != 0 && ::mkdir(docs.c_str(), 0755) != 0) return text;
  if (::stat(docs.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return text;
  return docs + "/" + text.substr(at + std::strlen("%MY_DOCUMENTS%/"));
}

void kvResetForTests() {
  kvLockGuard lock;
  // Pointers handed out earlier become invalid. The file overrides are not touched, so a test that
  // set them must clear them itself.
  kvEnvFree();
  kvFreeProductTable();
  gCurrentRow = -1;
  gBuildId[0] = gBuildName[0] = '\0';
  gReleaseDigits[0] = '\0';
  gReleaseOverridden = false;
  kvIniForget();
}
