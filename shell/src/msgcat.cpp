// Message catalogue: reading "MSCD" records, index by id, classes and show counts.
#include "shell/msgcat.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "shell/kvenv.h"
#include "shell/kvfind.h"
#include "shell/msgfmt.h"
#include "shell/vekerror.h"

namespace {

// State shared by the catalogue functions. The records own the msgClass objects and the index
// borrows plain pointers to them, which stay valid while the vector grows because each object sits
// behind its own unique_ptr. The two flags steer ensureLoaded: located means path can be used
// without a search, loaded means no further load is tried. result keeps the text whose pointer
// msgFormat hands out.
struct Catalogue {
  std::vector<std::unique_ptr<msgClass>> records;  // file order
  std::unordered_map<uint32_t, msgClass*> index;   // first record of each id
  std::string path = kMsgCatalogueName;
  bool located = false;
  bool loaded = false;
  std::string result;
};

Catalogue& cat() {
  static Catalogue* c = new Catalogue;  // lives to the end of the process
  return *c;
}

bool isWarningClass(int k) { return k == 8 || k == 11; }
bool isErrorClass(int k) { return k == 16 || k == 19; }

// Tries the open up to 21 times in a row without a pause, so a passing failure need not count as a
// missing file. The caller closes the stream.
std::FILE* openWithRetries(const char* path) {
  for (int attempt = 0; attempt < 21; ++attempt) {
    if (std::FILE* f = std::fopen(path, "r")) return f;
  }
  return nullptr;
}

// Reads the header integers from the sixth character on; absent ones are -1.
void parseHeader(const char* line, msgClass& rec) {
  long v[8];
  for (long& x : v) x = -1;
  // A header line of five characters or fewer leaves nothing to parse, so all eight integers stay
  // -1.
  const char* p = std::strlen(line) > 5 ? line + 5 : line + std::strlen(line);
  for (long& x : v) {
    char* end = nullptr;
    long n = std::strtol(p, &end, 10);
    if (end == p) break;
    x = n;
    p = end;
  }
  // The id passes through 32 unsigned bits, the form the index uses as its key, so that loading
  // and lookup agree on large or negative ids.
  rec.id = static_cast<int>(static_cast<uint32_t>(v[0]));
  rec.headerLines = static_cast<int>(v[1]);
  rec.repeatLines = static_cast<int>(v[2]);
  rec.trailerLines = static_cast<int>(v[3]);
  rec.fixedValues = static_cast<int>(v[4]);
  rec.valuesPerRepeat = static_cast<int>(v[5]);
  // An absent or non-positive limit becomes 1 and an absent or non-positive class becomes 0, the
  // value msgClassOf also gives for an unknown id.
  rec.limit = v[6] < 1 ? 1 : static_cast<int>(v[6]);
  rec.klass = v[7] < 1 ? 0 : static_cast<int>(v[7]);
}

// One line of at most 1023 characters without its line feed; false at the end of the file or
// at a longer line, which ends the reading.
bool readLine(std::FILE* f, std::string& line) {
  line.clear();
  int c;
  while ((c = std::fgetc(f)) != EOF && c != '\n') {
    if (line.size() >= 1023) return false;
    line.push_back(static_cast<char>(c));
  }
  return !(c == EOF && line.empty());
}

}  // namespace

// Turns the line counts of the record header into offsets in text. ends[k] is the offset after k
// lines, so it needs lineCount + 1 entries with ends[0] equal to 0. With counts 1, 2 and 1 the
// boundaries are ends[1], ends[3] and ends[4].
void msgClass::setBoundaries(const size_t* ends, int lineCount) {
  const size_t end = text.size();
  // A boundary k lines in; counts that no line reaches (or -1) give the end of the text.
  auto at = [&](long k) { return (k < 0 || k > lineCount) ? end : ends[k]; };
  headerEnd = headerLines == 0 ? 0 : (headerLines < 0 ? end : at(headerLines));
  // upTo is the running line total. Once a needed count is missing it stays -1, which puts the
  // boundary of each later part with a non-zero count at the end of the text.
  long upTo = headerLines < 0 ? -1 : headerLines;
  if (repeatLines == 0) {
    repeatEnd = headerEnd;
  } else {
    upTo = (upTo < 0 || repeatLines < 0) ? -1 : upTo + repeatLines;
    repeatEnd = at(upTo);
  }
  if (trailerLines == 0) {
    trailerEnd = repeatEnd;
  } else {
    upTo = (upTo < 0 || trailerLines < 0) ? -1 : upTo + trailerLines;
    trailerEnd = at(upTo);
  }
}

// The parts share one buffer, so a pointer returned here holds its text just until the next part
// is extracted. msgFormat therefore copies a part into a string before asking for another.
const char* msgClass::extract(size_t begin, size_t end) {
  partBuffer = begin < end ? text.substr(begin, end - begin) : std::string();
  return partBuffer.c_str();
}

// A part that follows a non-empty earlier part starts one character after its end.
static size_t partStart(size_t boundary) { return boundary > 0 ? boundary + 1 : 0; }

const char* msgClass::headerPart() {
  if (headerLines == 0) return nullptr;
  return extract(0, headerEnd);
}

// Depends on call order: the buffer must still hold text from an earlier extraction, or this gives
// null. msgFormat meets that by taking the specification and header parts first.
const char* msgClass::repeatPart() {
  if (repeatLines == 0 || text.empty() || partBuffer.empty()) return nullptr;
  return extract(partStart(headerEnd), repeatEnd);
}

const char* msgClass::trailerPart() {
  if (trailerLines == 0 || text.empty() || partBuffer.empty()) return nullptr;
  return extract(partStart(repeatEnd), trailerEnd);
}

const char* msgClass::specPart() {
  const size_t begin = partStart(trailerEnd);
  if (begin >= text.size()) return nullptr;
  return extract(begin, text.size());
}

// Appends the records of one file to those already held and returns 0, or 1 when path is null or
// cannot be opened. It leaves the loaded flag alone; ensureLoaded sets it.
int msgCatalogueLoad(const char* path) {
  std::FILE* f = path ? openWithRetries(path) : nullptr;
  if (!f) return 1;
  Catalogue& c = cat();
  std::string line;
  msgClass* rec = nullptr;
  std::vector<size_t> ends;
  // The boundaries need the complete text of a record, so this runs when the next header line
  // appears and once more after the last line.
  auto finish = [&] {
    if (rec) rec->setBoundaries(ends.data(), static_cast<int>(ends.size()) - 1);
  };
  int lineNo = 0;
  while (readLine(f, line)) {
    ++lineNo;
    if (line.compare(0, 4, "MSCD") == 0) {
      finish();
      c.records.push_back(std::make_unique<msgClass>());
      rec = c.records.back().get();
      parseHeader(line.c_str(), *rec);
      // A record with a short header is reported but kept; its missing counts then stretch its
      // parts to the end of the text.
      if (rec->headerLines < 0) {
        vekReport(vekSourceLine("msgvw", __LINE__),
                  "Message catalogue \"%s\", line %d: the record header \"%.40s\" does not give "
                  "the message id and its line counts.",
                  path, lineNo, line.c_str());
      }
      ends.assign(1, 0);
      continue;
    }
    // Lines before the first record header and lines starting with four dashes add neither text
    // nor a line to the counts.
    if (!rec || line.compare(0, 4, "----") == 0) continue;
    rec->text += line;
    rec->text += '\n';
    ends.push_back(rec->text.size());
  }
  finish();
  std::fclose(f);
  // emplace leaves an existing key alone, so the first record of a repeated id wins, also across
  // several loads.
  for (auto& r : c.records) c.index.emplace(static_cast<uint32_t>(r->id), r.get());
  return 0;
}

// A given path is used as it stands, without the search in msgCatalogueOpen; null brings the
// default name and the search back. After the catalogue is loaded this has no effect on its
// records until a reset.
void msgCatalogueSetPath(const char* path) {
  Catalogue& c = cat();
  c.path = path ? path : kMsgCatalogueName;
  c.located = path != nullptr;
}

void msgCatalogueReset() {
  Catalogue& c = cat();
  c.records.clear();
  c.index.clear();
  c.path = kMsgCatalogueName;
  c.located = false;
  c.loaded = false;
  c.result.clear();
}

// Loads the catalogue once, located or not; a failed load is not retried.
static void ensureLoaded() {
  Catalogue& c = cat();
  if (c.loaded) return;
  // The result is not checked: if the search finds nothing, path still holds the name set before,
  // and the load tries that.
  if (!c.located) msgCatalogueOpen(kMsgCatalogueName);
  msgCatalogueLoad(c.path.c_str());
  c.loaded = true;
}

// Does not load anything itself, so callers run ensureLoaded first. The record stays owned by the
// catalogue and is gone after a reset.
msgClass* msgCatalogueLookup(int id) {
  Catalogue& c = cat();
  auto it = c.index.find(static_cast<uint32_t>(id));
  return it == c.index.end() ? nullptr : it->second;
}

int msgClassOf(int id) {
  ensureLoaded();
  msgClass* rec = msgCatalogueLookup(id);
  if (!rec) return 0;
  // Asking for the class of a warning or error counts as one showing; msgRepeatCounts reads these
  // totals.
  if (isWarningClass(rec->klass) || isErrorClass(rec->klass)) ++rec->showCount;
  return rec->klass;
}

// Gives (id, count) pairs for warnings and errors in two malloc'd arrays that the caller must
// free. If nothing is loaded or an argument is null, the outputs are left untouched, so callers
// should set them beforehand.
void msgRepeatCounts(int* warningPairs, float** warnings, int* errorPairs, float** errors) {
  Catalogue& c = cat();
  if (!c.loaded || !warningPairs || !warnings || !errorPairs || !errors) return;
  std::vector<float> w, e;
  for (auto& r : c.records) {
    // A count of 20 is still left out; 21 is the first one listed.
    if (r->showCount <= 20) continue;
    std::vector<float>* list =
        isWarningClass(r->klass) ? &w : (isErrorClass(r->klass) ? &e : nullptr);
    if (!list) continue;
    list->push_back(static_cast<float>(r->id));
    list->push_back(static_cast<float>(r->showCount));
  }
  auto give = [](const std::vector<float>& v, int* n, float** out) {
    *n = static_cast<int>(v.size() / 2);
    *out = nullptr;
    if (v.empty()) return;
    *out = static_cast<float*>(std::malloc(v.size() * sizeof(float)));
    if (*out) std::memcpy(*out, v.data(), v.size() * sizeof(float));
    else *n = 0;
  };
  give(w, warningPairs, warnings);
  give(e, errorPairs, errors);
}

// Finds the file and proves it can be opened, but leaves reading to msgCatalogueLoad. The result
// is 1 just when no file is found or the one found cannot be opened.
int msgCatalogueOpen(const char* name) {
  Catalogue& c = cat();
  if (c.loaded) return 0;
  if (!name) name = kMsgCatalogueName;
  if (!kvGetEnv("PRODUCT_DAT")) {
    vekReport(vekSourceLine("msgvw", __LINE__),
              "Cannot open message file: Environment variable \"%s\" is unset",
              kvVarName("PRODUCT_DAT"));
    return 0;
  }
  char* path = kvFindDataFile("data\\dat", name, nullptr, kvDataFileTemplates, nullptr, 0, nullptr);
  if (!path) return 1;
  if (std::FILE* f = openWithRetries(path)) {
    std::fclose(f);
    c.path = path;
    c.located = true;
    kvFreeDataFilePath(path);
    return 0;
  }
  vekReport(vekSourceLine("msgvw", __LINE__), "Cannot open message file \"%s\": %s.\n", name,
            std::strerror(errno));
  kvFreeDataFilePath(path);
  return 1;
}

// The returned text lives in the catalogue and is replaced by the next successful call. Null means
// an unknown id or a record whose repeat part cannot be extracted.
const char* msgFormat(int id, int valueCount, const float* values, int stringCount,
                      const char* const* strings, bool stripFinalNewline) {
  ensureLoaded();
  msgClass* rec = msgCatalogueLookup(id);
  if (!rec) {
    // Nothing is lost: the record of the message is written all the same.
    std::fflush(nullptr);
    std::fprintf(stderr, "ERROR: Msg. #%d does not exist.\n", id);
    return nullptr;
  }
  if (valueCount < 0) valueCount = 0;
  if (stringCount < 0) stringCount = 0;

  const int f = rec->fixedValues;
  const int g = rec->valuesPerRepeat;
  const char* p = rec->specPart();
  const std::string spec = p ? p : "";
  const bool haveSpec = p != nullptr;
  p = rec->headerPart();
  const std::string header = p ? p : "";
  // With 2 fixed values, 3 per repeat and 8 values given, n is 2; a remainder starts no further
  // repeat. The test on g also keeps the division from a zero divisor.
  const int n = (rec->repeatLines != 0 && g != 0) ? (valueCount - f) / g : 0;

  // Defaults for entries that no specification line sets: a blank label, index 0, value 0.0 and
  // mode 0.
  std::vector<std::string> labels(static_cast<size_t>(valueCount), " ");
  std::vector<int> index(static_cast<size_t>(valueCount), 0);
  std::vector<double> table(static_cast<size_t>(valueCount), 0.0);
  std::vector<int> modes(static_cast<size_t>(valueCount), 0);
  if (valueCount > 0) {
    // -1 marks a record not yet counted; the count is then kept for later calls.
    if (rec->directiveCount == -1) {
      // Counting extracts the parts, which moves the part buffer like the later expansion.
      int count = msgCountDirectives(header.c_str());
      if (const char* r = rec->repeatPart()) count += msgCountDirectives(r);
      if (const char* t = rec->trailerPart()) count += msgCountDirectives(t);
      rec->directiveCount = count;
    }
    if (rec->directiveCount != 0 && haveSpec) {
      msgParseValueSpecs(spec.c_str(), valueCount, n, labels.data(), index.data(), table.data(),
                         modes.data(), values);
    }
  }

  std::string out;
  // Both counters run on through header, repeats and trailer, so each repeat takes up where the
  // previous one stopped.
  int valueCounter = 0, stringCounter = 0;
  auto expand = [&](const std::string& part) {
    msgFormatPart(part.c_str(), labels.data(), index.data(), modes.data(), valueCounter,
                  stringCounter, valueCount, table.data(), stringCount, strings, out);
  };
  expand(header);
  if (rec->repeatLines != 0) {
    const char* r = rec->repeatPart();
    if (!r) {
      if (!rec->reportedBroken) std::fprintf(stderr, "ERROR: Error in MSCD \n%d\n", id);
      rec->reportedBroken = true;  // one report per broken record
      return nullptr;
    }
    const std::string repeat = r;
    for (int k = 0; k < n; ++k) expand(repeat);
  }
  if (rec->trailerLines != 0) {
    const char* t = rec->trailerPart();
    if (t) expand(std::string(t));
  }
  if (stripFinalNewline && !out.empty() && out.back() == '\n') out.pop_back();
  Catalogue& c = cat();
  c.result = std::move(out);
  return c.result.c_str();
}
