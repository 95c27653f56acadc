// Results catalogue reader: search, loading and merging of "results.dat" files, the records'
// grammar actions, and the PLTD queries.
#include "rltdb/resultsdat.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rltdb/resultsdat_internal.h"
#include "shell/kvenv.h"
#include "shell/kvfind.h"
#include "shell/kvtree.h"
#include "shell/vekerror.h"
#include "shell/vekstream.h"

namespace {

// Finds the user's and the product's results.dat, parses them into a tree ordered by type and
// result id, and answers PLTD lookups from that tree, held in gCatalogue. A query calls
// resultsDatInit, which runs resultsDatFind when nothing is loaded; the files then pass through
// resultsDatLoad, resultsDatParseFile and parseCallback. The grammar actions expect a fixed order:
// resultsDatStartRecord, the store calls, then resultsDatEndRecord, which inserts the record. A
// record has one owner at a time, the parse context until insertion and the tree afterwards.
constexpr const char* kUserTemplates =
    ";$PRODUCT_USER_DAT$\\%L\\%P%N%S;$PRODUCT_USER_DAT$\\%l_%t\\%P%N%S;"
    "$PRODUCT_USER_DAT$\\%l\\%P%N%S;$PRODUCT_USER_DAT$\\%P%N%S;"
    "$PRODUCT_USER_HOME$\\%T\\%L\\%P%N%S;$PRODUCT_USER_HOME$\\%T\\%l_%t\\%P%N%S;"
    "$PRODUCT_USER_HOME$\\%T\\%l\\%P%N%S;$PRODUCT_USER_HOME$\\%T\\%P%N%S";
constexpr const char* kProductTemplates =
    ";$PRODUCT_DAT$\\%L\\%P%N%S;$PRODUCT_DAT$\\%l_%t\\%P%N%S;$PRODUCT_DAT$\\%l\\%P%N%S;"
    "$PRODUCT_DAT$\\%P%N%S;$PRODUCT_HOME$\\%T\\%L\\%P%N%S;$PRODUCT_HOME$\\%T\\%l_%t\\%P%N%S;"
    "$PRODUCT_HOME$\\%T\\%l\\%P%N%S;$PRODUCT_HOME$\\%T\\%P%N%S";
// The most that the uint8_t fields indpCount and indpCapacity can hold; a higher limit needs wider
// fields.
constexpr int kMaxPairs = 255;

kvTree* gCatalogue = nullptr;
bool gExitRegistered = false;

// ---- keyword table --------------------------------------------------------------------------

struct KeywordSlot {
  int token;
  const char* text;
};

struct KeywordTable {
  KeywordSlot slots[256] = {};
  KeywordTable() {
    // Entered in alphabetical order, which settles the collisions of the hash.
    static const KeywordSlot words[] = {
        {274, "DATE"}, {275, "DEPT"}, {279, "ELDT"}, {282, "HLDT"}, {276, "INDP"}, {283, "NAME"},
        {278, "NDDT"}, {280, "NMDT"}, {277, "PLTD"}, {272, "TITL"}, {281, "TXDT"}, {273, "VRSN"},
    };
    for (const KeywordSlot& w : words) {
      unsigned slot = hash(w.text) & 0xFFu;
      while (slots[slot].text) slot = (slot - static_cast<unsigned char>(w.text[0])) & 0xFFu;
      slots[slot] = w;
    }
  }
  // The hash skips the first character and takes the terminating zero.
  static uint32_t hash(const char* s) {
    uint32_t h = 0;
    const char* p = s + 1;
    for (;;) {
      const unsigned c = static_cast<unsigned char>(*p);
      // Shifts by 5 bits, mixes in the low 5 bits of the character and folds the top bits back.
      // For DATE the letters A, T, E give 1, 52, 1669 and the terminator gives 53408, whose low
      // byte is slot 160.
      h = ((h << 5) & 0x7FFFFFFFu) ^ (c & 0x1Fu) ^ (h >> 26);
      if (c == 0) break;
      ++p;
    }
    return h;
  }
  // Looks the text up without regard to case: it is searched in upper case.
  int find(const char* text) const {
    if (!text || !text[0]) return -1;
    char upper[16];
    const size_t n = std::strlen(text);
    if (n >= sizeof upper) return -1;  // longer than any keyword
    for (size_t i = 0; i <= n; ++i) {
      upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    }
    const char* s = upper;
    unsigned slot = hash(s) & 0xFFu;
    const unsigned step = static_cast<unsigned char>(s[0]);
    // Bounded: a step that cycles through full slots only must not loop for ever.
    for (int probe = 0; probe < 256; ++probe) {
      // Words are never removed from the table, so a free slot proves that the text is absent.
      if (!slots[slot].text) return -1;
      if (std::strcmp(slots[slot].text, s) == 0) return static_cast<int>(slot);
      slot = (slot - step) & 0xFFu;
    }
    return -1;
  }
};

const KeywordTable& keywords() {
  static const KeywordTable table;
  return table;
}

// ---- records --------------------------------------------------------------------------------

int recordType(const ResultsDatRecord* r) { return r->flags & 0x0F; }

// Orders records by data type, then by result id; dir becomes 0 when the key sorts before the
// item, 1 when equal, 2 when after. Bit 4 of the flags takes no part, so two ELDT records with one
// id are duplicates even if it differs. Ids compare as unsigned: -1 sorts behind every positive
// id.
int compareRecords(const void* key, const void* item, int* dir) {
  const auto* a = static_cast<const ResultsDatRecord*>(key);
  const auto* b = static_cast<const ResultsDatRecord*>(item);
  const int ta = recordType(a), tb = recordType(b);
  const auto ia = static_cast<uint32_t>(a->resultId), ib = static_cast<uint32_t>(b->resultId);
  if (ta != tb) {
    *dir = ta < tb ? 0 : 2;
  } else {
    *dir = ia < ib ? 0 : ia == ib ? 1 : 2;
  }
  return 0;
}

// Empties a record but keeps its indp array and indpCapacity, so that resultsDatStartRecord can
// refill it without a new allocation.
void freeTexts(ResultsDatRecord* r) {
  std::free(r->deptName);
  std::free(r->deptText);
  std::free(r->pltd);
  std::free(r->name);
  r->deptName = r->deptText = r->pltd = r->name = nullptr;
  for (int i = 0; i < r->indpCount; ++i) {
    std::free(r->indp[i].name);
    std::free(r->indp[i].text);
  }
  r->indpCount = 0;
}

void destroyCatalogue(kvTree** tree) {
  if (*tree) kvTreeDestroyWithItems(tree, resultsDatFreeRecord);
  *tree = nullptr;
}

// ---- messages -------------------------------------------------------------------------------

bool printErrors() {
  // Looked up once, at the first error; later changes to the environment have no effect.
  static const bool print = kvGetEnv("ZIKWAREN_RESULTS_DAT_DONT_PRINT_ERROR") == nullptr;
  return print;
}

void failAction(ResultsDatParseContext* c, const char* what) {
  ++c->failures;
  char text[64];
  std::snprintf(text, sizeof text, "%s%s", what, c->typeName);
  resultsDatError(c, text);
}

void outOfMemory(ResultsDatParseContext* c) { failAction(c, "Out of memory for "); }

const char* typeName(int type) {
  switch (type) {
    case RESULTSDAT_HLDT: return "HLDT";
    case RESULTSDAT_TXDT: return "TXDT";
    case RESULTSDAT_NDDT: return "NDDT";
    case RESULTSDAT_NMDT: return "NMDT";
    case RESULTSDAT_ELDT: return "ELDT";
  }
  return "TITL";
}

// ---- parsing one file -----------------------------------------------------------------------

int parseCallback(FILE* file, const char* path, void* data) {
  int form = 0;
  VekStream* s = VekStreamOpen(path, 0, &form, file, 0, nullptr);
  if (!s) return RESULTSDAT_BADARG;
  if (form != VekFORM_TEXT) {
    VekStreamClose(s);
    return RESULTSDAT_BADARG;
  }
  auto* c = new ResultsDatParseContext;
  c->tree = static_cast<kvTree*>(data);
  c->stream = s;
  VekStreamSetUserData(s, c);
  const int r = resultsDatYyparse(c);
  // A stream that failed on the way (damage, read error, a token too long) fails the load.
  const bool streamFailed = VekStreamError(s) != 0;
  VekStreamClose(s);
  // Frees a record that never reached the tree; an inserted one has already left c->current. The
  // FILE stays with resultsDatParseFile, which still tests and closes it.
  resultsDatFreeRecord(c->current);
  delete c;
  return r == 0 && !streamFailed ? RESULTSDAT_OK : RESULTSDAT_FAIL;
}

struct MergeData {
  kvTree* into;
};

int mergeRecord(void* item, void* data) {
  auto* m = static_cast<MergeData*>(data);
  // Records already present (from an earlier file) win.
  if (kvTreeInsert(m->into, item) != KVTREE_OK) resultsDatFreeRecord(item);
  return 0;
}

int countOf(kvTree* t) {
  int n = 0;
  if (t) kvTreeCount(t, &n);
  return n;
}

// Searches the user's and the product's catalogues and installs them on success.
int resultsDatFind() {
  // Both loads share cat and the user's file comes first, so its records win over product records
  // with the same type and id. The initial failure code stands when neither file is found.
  int r = RESULTSDAT_FAIL;
  kvTree* cat = nullptr;
  if (char* p = kvFindDataFile("dat", "results", ".dat", kUserTemplates, nullptr, 0, nullptr)) {
    r = resultsDatLoad(p, &cat);
    kvFreeDataFilePath(p);
  }
  if (char* p = kvFindDataFile("data\\dat", "results", ".dat", kProductTemplates, nullptr, 0,
                               nullptr)) {
    r = resultsDatLoad(p, &cat);
    kvFreeDataFilePath(p);
  }
  if (r == RESULTSDAT_OK && cat) {
    // The old catalogue is dropped only once a new one is complete, so a failed reload leaves the
    // loaded records usable.
    destroyCatalogue(&gCatalogue);
    gCatalogue = cat;
  } else {
    destroyCatalogue(&cat);
    if (r == RESULTSDAT_OK) r = RESULTSDAT_FAIL;
  }
  return r;
}

void unloadAtExit() { resultsDatUnload(); }

// Copies what fits and returns how many characters were missing. For a text of 5 characters and
// capacity 4, 3 characters and the terminator are copied and 5 + 1 - 4 = 2 is returned; capacity
// 10 gives -4, reported as 0. Capacity 0 copies nothing and returns 6, the size needed.
int query(int type, char* out, int capacity, int resultId) {
  if (out && capacity > 0) out[0] = '\0';
  if (resultId == 0 || capacity < 0 || (capacity > 0 && !out)) return RESULTSDAT_BADARG;
  if (resultsDatInit(0) != RESULTSDAT_OK || !gCatalogue) return RESULTSDAT_FAIL;
  ResultsDatRecord key{};
  key.flags = static_cast<uint8_t>(type);
  key.resultId = resultId;
  void* found = nullptr;
  if (kvTreeFind(gCatalogue, &key, &found) != KVTREE_OK || !found) return RESULTSDAT_NOTFOUND;
  const auto* rec = static_cast<const ResultsDatRecord*>(found);
  const char* text = rec->pltd ? rec->pltd : "";
  const int length = static_cast<int>(std::strlen(text));
  if (capacity > 0) {
    const int n = length < capacity - 1 ? length : capacity - 1;
    std::memcpy(out, text, static_cast<size_t>(n));
    out[n] = '\0';
  }
  const int shortfall = length + 1 - capacity;
  return shortfall < 0 ? 0 : shortfall;
}

}  // namespace

// The order matters: freeTexts walks the pairs, so the indp array must still exist at that point.
int resultsDatFreeRecord(void* record) {
  auto* r = static_cast<ResultsDatRecord*>(record);
  if (!r) return 0;
  freeTexts(r);
  std::free(r->indp);
  std::free(r);
  return 0;
}

// ---- grammar actions ------------------------------------------------------------------------

void resultsDatStartRecord(ResultsDatParseContext* c, int type, int32_t id, int32_t second,
                           bool flag) {
  // The type name comes first, as outOfMemory below puts it into its message. The other values
  // wait in the context until resultsDatEndRecord applies them, and the marks left by the previous
  // record are cleared.
  std::snprintf(c->typeName, sizeof c->typeName, "%s", typeName(type));
  c->type = type;
  c->resultId = id;
  c->second = second;
  c->flag = flag;
  c->deptStored = false;
  c->deptMessage[0] = '\0';
  c->hasPltd = c->hasName = false;
  if (c->current) {
    // A record left over (its insertion failed, or it was abandoned) is reused.
    freeTexts(c->current);
    return;
  }
  c->current = static_cast<ResultsDatRecord*>(std::calloc(1, sizeof(ResultsDatRecord)));
  if (!c->current) outOfMemory(c);
}

void resultsDatStoreDept(ResultsDatParseContext* c, char* name, char* text) {
  if (!c->current || !name || !text) {
    std::free(name);
    std::free(text);
    outOfMemory(c);
    // Kept apart because the next error overwrites c->message; resultsDatEndRecord reports it
    // again if the record closes without a DEPT.
    std::snprintf(c->deptMessage, sizeof c->deptMessage, "%s", c->message);
    return;
  }
  std::free(c->current->deptName);
  std::free(c->current->deptText);
  c->current->deptName = name;
  c->current->deptText = text;
  c->deptStored = true;
}

void resultsDatStoreShortDept(ResultsDatParseContext* c, char* name) {
  // If strdup fails, resultsDatStoreDept gets a null text, frees the name and reports the failure.
  resultsDatStoreDept(c, name, strdup(""));
}

void resultsDatAddIndp(ResultsDatParseContext* c, char* name, char* text) {
  ResultsDatRecord* r = c->current;
  if (!r || !name || !text) {
    std::free(name);
    std::free(text);
    outOfMemory(c);
    return;
  }
  if (r->indpCount >= kMaxPairs) {
    std::free(name);
    std::free(text);
    outOfMemory(c);  // the 256th pair
    return;
  }
  if (r->indpCount >= r->indpCapacity) {
    // An empty list grows to 4, 8 and so on up to 252, then to 255, since 256 would wrap to 0 in
    // the uint8_t field.
    const int capacity = r->indpCapacity + 4 > kMaxPairs ? kMaxPairs : r->indpCapacity + 4;
    auto* grown = static_cast<ResultsDatPair*>(
        std::realloc(r->indp, sizeof(ResultsDatPair) * static_cast<size_t>(capacity)));
    // After a failed realloc the old array is still valid and held by r->indp, so the pairs
    // already stored survive.
    if (!grown) {
      std::free(name);
      std::free(text);
      outOfMemory(c);
      return;
    }
    r->indp = grown;
    r->indpCapacity = static_cast<uint8_t>(capacity);
  }
  r->indp[r->indpCount].name = name;
  r->indp[r->indpCount].text = text;
  ++r->indpCount;
}

// Returns false only for a second PLTD, whose text is freed. Lack of memory returns true, as it is
// a counted failure and not a syntax error.
bool resultsDatStorePltd(ResultsDatParseContext* c, char* text) {
  if (c->hasPltd) {
    std::free(text);
    return false;
  }
  c->hasPltd = true;
  if (!c->current || !text) {
    std::free(text);
    outOfMemory(c);
    return true;
  }
  // The field is still null here, because resultsDatStartRecord clears it and hasPltd lets only
  // one text through.
  c->current->pltd = text;
  return true;
}

bool resultsDatStoreName(ResultsDatParseContext* c, char* text) {
  if (c->hasName) {
    std::free(text);
    return false;
  }
  c->hasName = true;
  if (!c->current || !text) {
    std::free(text);
    outOfMemory(c);
    return true;
  }
  c->current->name = text;
  return true;
}

// Completes the record and hands it to the tree. Without a stored DEPT it is not inserted but
// stays in c->current, where the next resultsDatStartRecord empties and reuses it.
void resultsDatEndRecord(ResultsDatParseContext* c) {
  c->betweenRecords = true;
  ResultsDatRecord* r = c->current;
  if (!r) return;
  if (!c->deptStored) {
    if (c->deptMessage[0]) {
      ++c->failures;
      resultsDatError(c, c->deptMessage);
    }
    return;
  }
  if (r->indpCount < r->indpCapacity) {
    if (r->indpCount == 0) {
      std::free(r->indp);
      r->indp = nullptr;
    } else if (auto* shrunk = static_cast<ResultsDatPair*>(
                   std::realloc(r->indp, sizeof(ResultsDatPair) * r->indpCount))) {
      r->indp = shrunk;
    }
    // Holds even when the shrinking realloc failed: the block is then merely larger than recorded.
    r->indpCapacity = r->indpCount;
  }
  // Type and flag share one byte: ELDT (5) with the flag set gives 0x15. Of second only the low
  // byte is kept, so 300 becomes 44.
  r->flags = static_cast<uint8_t>((c->type & 0x0F) | (c->flag ? 0x10 : 0));
  r->resultId = c->resultId;
  r->second = static_cast<uint8_t>(c->second & 0xFF);
  const int s = kvTreeInsert(c->tree, r);
  if (s == KVTREE_OK) {
    // The tree owns the record now; clearing the pointer keeps parseCallback from freeing it as
    // well.
    c->current = nullptr;
  } else if (s == KVTREE_DUPLICATE) {
    failAction(c, "Duplicate ");
  } else {
    outOfMemory(c);
  }
}

void resultsDatRecordError(ResultsDatParseContext* c) { c->betweenRecords = true; }

// Stores the title under type 0 and id 0, with the version in deptName and the date in deptText.
// All titles share that key, so a second one in a file is a duplicate, and a merge keeps the
// earlier file's title. The date may be null, the version may not.
void resultsDatTitle(ResultsDatParseContext* c, char* version, char* date) {
  c->betweenRecords = true;
  std::snprintf(c->typeName, sizeof c->typeName, "TITL");
  if (!version) {
    std::free(date);
    if (c->versionFailed) {
      ++c->failures;
      resultsDatError(c, c->message);
    } else {
      outOfMemory(c);
    }
    return;
  }
  auto* r = static_cast<ResultsDatRecord*>(std::calloc(1, sizeof(ResultsDatRecord)));
  if (!r) {
    std::free(version);
    std::free(date);
    outOfMemory(c);
    return;
  }
  r->deptName = version;
  r->deptText = date;
  const int s = kvTreeInsert(c->tree, r);
  if (s == KVTREE_OK) return;
  resultsDatFreeRecord(r);
  failAction(c, s == KVTREE_DUPLICATE ? "Duplicate " : "Out of memory for ");
}

void resultsDatError(ResultsDatParseContext* c, const char* msg) {
  // A copy first: the message may be the context's own buffer.
  char text[sizeof c->message];
  std::snprintf(text, sizeof text, "%s", msg ? msg : "");
  // Composed even when printing is off, because resultsDatStoreDept and resultsDatTitle read the
  // text back from c->message.
  VekTokenDescribe(VekStreamToken(c->stream), text, c->message, sizeof c->message);
  if (printErrors()) VekParseError(c->stream, c->message);
}

int resultsDatKeywordSlot(const char* text) { return keywords().find(text); }

int resultsDatKeyword(const char* text) {
  if (!text || std::strlen(text) < 4) return 0;
  const int slot = keywords().find(text);
  // Slot 0 is a valid hit, held by INDP, so only a negative slot means no keyword.
  return slot < 0 ? 0 : keywords().slots[slot].token;
}

// ---- public calls ---------------------------------------------------------------------------

int resultsDatParseFile(const char* path, const char* mode, ResultsDatParseFn parse, void* data) {
  errno = 0;
  if (!path || !parse) return RESULTSDAT_BADARG;
  const bool fromStdin = std::strcmp(path, "-") == 0;
  FILE* f = stdin;
  if (!fromStdin) {
    if (!mode) return RESULTSDAT_BADARG;
    f = std::fopen(path, mode);
    if (!f) {
      vekReport(vekSourceLine("resultsdat", __LINE__), "Cannot open file [%s] : %s...\n", path,
                std::strerror(errno));
      return RESULTSDAT_FAIL;
    }
  }
  int r = parse(f, path, data);
  // A read error overrides whatever parse returned, and must be tested before the file is closed.
  if (std::ferror(f)) {
    vekReport(vekSourceLine("resultsdat", __LINE__), "%s : %s\n", path, std::strerror(errno));
    r = RESULTSDAT_FAIL;
  }
  if (fromStdin) {
    std::clearerr(stdin);
  } else if (std::fclose(f) != 0) {
    vekReport(vekSourceLine("resultsdat", __LINE__), "%s : %s\n", path, std::strerror(errno));
    r = RESULTSDAT_FAIL;
  }
  return r;
}

int resultsDatLoad(const char* path, kvTree** catalogue) {
  if (!path || !catalogue) return RESULTSDAT_BADARG;
  // The file gets a tree of its own, so one that fails halfway adds nothing to the catalogue.
  kvTree* tree = nullptr;
  if (kvTreeCreate(&tree, compareRecords) != KVTREE_OK || !tree) return RESULTSDAT_NOTFOUND;
  const int r = resultsDatParseFile(path, "r", parseCallback, tree);
  if (r != RESULTSDAT_OK) {
    destroyCatalogue(&tree);
    return r;
  }
  if (countOf(*catalogue) == 0) {
    destroyCatalogue(catalogue);
    *catalogue = tree;
    return RESULTSDAT_OK;
  }
  MergeData m{*catalogue};
  kvTreeForEachWithData(tree, mergeRecord, &m);
  // Removes only the tree itself: mergeRecord has already moved or freed each of its records.
  kvTreeDestroy(&tree);
  return RESULTSDAT_OK;
}

int resultsDatInit(int force) {
  if (!gExitRegistered) {
    gExitRegistered = true;
    vekAtExit(unloadAtExit);
  }
  // After a failed load gCatalogue is still null, so the next call searches for the files again.
  if (gCatalogue && !force) return RESULTSDAT_OK;
  return resultsDatFind();
}

int resultsDatUnload() {
  destroyCatalogue(&gCatalogue);
  return RESULTSDAT_OK;
}

int resultsDatNddtPltd(char* out, int capacity, int resultId) {
  return query(RESULTSDAT_NDDT, out, capacity, resultId);
}

int resultsDatEldtPltd(char* out, int capacity, int resultId) {
  return query(RESULTSDAT_ELDT, out, capacity, resultId);
}
