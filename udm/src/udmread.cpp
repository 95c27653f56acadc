// Opening a study model from a file, the parser's diagnostic printer and the model-type probe.
#include <sys/stat.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/kvenv.h"
#include "shell/vekerror.h"
#include "shell/vekstream.h"
#include "udm/udmread.h"
#include "udm/udmrecord.h"
#include "udmreadint.h"

namespace {

// Shared text buffer of the diagnostics. Longer texts are cut to its size.
char gMessage[1024];
// -1 until ZIKWAREN_UDM_PRINT_ERROR has been looked up, then 0 or 1.
int gPrintErrors = -1;

bool printErrors() {
  if (gPrintErrors < 0) gPrintErrors = kvGetEnv("ZIKWAREN_UDM_PRINT_ERROR") ? 1 : 0;
  return gPrintErrors == 1;
}

// Skip records of the parse in progress (or the last one).
struct SkipState {
  const _UdmModel* model = nullptr;  // the model being read
  int depth = 0;            // brace depth of the lexer
  bool between = true;      // between data sets
  char current[8] = "";     // keyword of the current data set
  int32_t currentLine = 0;  // and its line
  int count = 0;
  UdmSkipped kept[kUdmSkippedKept];
};
SkipState gSkips;

void copyKeyword(char (&out)[8], const char* text) {
  size_t n = 0;
  if (text)
    while (n + 1 < sizeof out && text[n]) ++n;
  if (n) std::memcpy(out, text, n);
  out[n] = '\0';
}

// Which forms a mode accepts.
bool formAccepted(int form, int mode) {
  const bool text = form == VekFORM_TEXT || form == VekFORM_GZIP;
  const bool scrambled = form == VekFORM_GZIP_KEYSTREAM || form == VekFORM_GZBINARY_KEYSTREAM;
  switch (mode) {
    case UDM_READ_TEXT: return text;
    case UDM_READ_SCRAMBLED: return scrambled;
    case UDM_READ_ANY: return text || scrambled;
    default: return false;
  }
}

}  // namespace

void udmParseError(VekStream* stream, const char* message) {
  if (!printErrors() || !message) return;
  if (message == gMessage) {
    VekParseError(stream, gMessage);
    return;
  }
  char text[sizeof gMessage];
  VekTokenDescribe(VekStreamToken(stream), message, text, sizeof text);
  VekParseError(stream, text);
}

void udmParseErrorf(VekStream* stream, const char* format, ...) {
  if (!printErrors()) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(gMessage, sizeof gMessage, format, args);
  va_end(args);
  udmParseError(stream, gMessage);
}

void udmParseErrorResetForTest() { gPrintErrors = -1; }

void udmTrackToken(int token, const char* text, VekStream* stream) {
  if (token == VekTOKEN_START) {
    ++gSkips.depth;
    gSkips.between = false;
    return;
  }
  if (token == VekTOKEN_END) {
    // A closing brace at depth 0 is a stray one: the parser rejects it.
    gSkips.between = gSkips.depth == 1;
    if (gSkips.depth > 0) --gSkips.depth;
    return;
  }
  if (gSkips.depth != 0) return;
  if (token != VekTOKEN_SPACE) gSkips.between = false;
  const char* keyword = token == VekTOKEN_KEYWORD ? text : udmTokenKeyword(token);
  if (!keyword) return;
  copyKeyword(gSkips.current, keyword);
  gSkips.currentLine = VekStreamLine(stream);
}

bool udmBetweenDataSets() { return gSkips.depth == 0 && gSkips.between; }

void udmTrackRecord(int keywordToken, int line) {
  if (gSkips.depth != 0) return;
  if (const char* keyword = udmTokenKeyword(keywordToken)) copyKeyword(gSkips.current, keyword);
  gSkips.currentLine = line;
  gSkips.between = true;  // its closing brace ends it
}

void udmNoteSkipped(const char* item) {
  if (!item) {
    gSkips.depth = 0;  // the recovery has consumed the data set's closing brace
    gSkips.between = true;
  }
  if (gSkips.count < kUdmSkippedKept) {
    UdmSkipped& s = gSkips.kept[gSkips.count];
    copyKeyword(s.keyword, gSkips.current);
    copyKeyword(s.item, item);
    s.line = gSkips.currentLine;
  }
  if (gSkips.count < INT32_MAX) ++gSkips.count;
}

void udmSkippedReset() {
  gSkips.model = udmCurrentModel();
  gSkips.depth = 0;
  gSkips.between = true;
  gSkips.current[0] = '\0';
  gSkips.currentLine = 0;
  gSkips.count = 0;
}

void udmSkippedForget(const _UdmModel* model) {
  if (gSkips.model != model) return;
  udmSkippedReset();
  gSkips.model = nullptr;
}

int udmSkippedCount() {
  const _UdmModel* m = udmCurrentModel();
  return m && m == gSkips.model ? gSkips.count : 0;
}

const UdmSkipped* udmSkippedAt(int i) {
  if (i < 0 || i >= udmSkippedCount() || i >= kUdmSkippedKept) return nullptr;
  return &gSkips.kept[i];
}

void udmCreateFailed(VekStream* stream, const char* keyword, UdmStatus status) {
  // A label already in use drops the whole data set.
  if (status == UDM_KEY_IN_USE) udmNoteSkipped("label");
  char text[32];
  std::snprintf(text, sizeof text, "bad %s %s", keyword,
                status == UDM_KEY_IN_USE ? "label" : "memory");
  udmParseError(stream, text);
}

UdmStatus udmReadStream(FILE* file, const char* path, int mode) {
  if (!file) return UDM_BADARG;
  int form = 0;
  VekStream* stream = VekStreamOpen(path, 0, &form, file, 0, nullptr);
  if (!stream) {
    clearerr(file);
    return UDM_BADARG;
  }
  UdmStatus status = UDM_BADARG;
  if (formAccepted(form, mode)) status = udmParse(stream) == 0 ? UDM_OK : UDM_PARSE_FAILED;
  VekStreamClose(stream);
  clearerr(file);
  return status;
}

UdmStatus udmReadFile(const char* path, int mode) {
  if (!path) return UDM_BADARG;
  FILE* file = std::fopen(path, "rb");
  if (!file) return UDM_BADARG;
  const UdmStatus status = udmReadStream(file, path, mode);
  std::fclose(file);
  return status;
}

UdmStatus udmOpenModel(const char* path, int mode, _UdmModel** model) {
  if (!model) return UDM_BADARG;
  *model = nullptr;
  _UdmModel* fresh = nullptr;
  UdmStatus status = udmNewModel(&fresh);
  if (status != UDM_OK) return status;
  _UdmModel* previous = udmCurrentModel();
  udmSetCurrentModel(fresh);
  status = udmInitModel();
  if (status != UDM_OK) {
    udmFreeModel(fresh);
    udmSetCurrentModel(previous);
    return status;
  }
  if (path) {
    status = udmReadFile(path, mode);
    if (status != UDM_OK) {
      udmCloseModel(&fresh);
      udmSetCurrentModel(previous);
      return status;
    }
  }
  *model = fresh;
  return UDM_OK;
}

namespace {

// A model read by modelTypeProbeKeep for the open that follows it: the file it was read from
// (name and identity), what its parse reported and what the error recovery skipped. Plain
// storage from the general heap, so that nothing of it runs at process exit.
struct Parked {
  _UdmModel* model = nullptr;
  char* path = nullptr;
  struct stat id {};
  char* reports = nullptr;  // the parse's reports, each ended by a zero byte
  size_t reportBytes = 0;
  bool memoryShort = false;  // a report could not be kept: the model is not handed on
};
Parked gParked;
SkipState gParkedSkips;

void keepReport(const char* report, void* data) {
  auto* p = static_cast<Parked*>(data);
  const size_t n = std::strlen(report) + 1;
  void* grown = std::realloc(p->reports, p->reportBytes + n);
  if (!grown) {
    p->memoryShort = true;
    return;
  }
  p->reports = static_cast<char*>(grown);
  std::memcpy(p->reports + p->reportBytes, report, n);
  p->reportBytes += n;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Forgets the parked model, closing it.
void dropParked() {
  if (gParked.model) udmCloseModel(&gParked.model);
  std::free(gParked.path);
  std::free(gParked.reports);
  gParked = Parked{};
}

// The flags of the probe on the current model.
void probeFlags(int& f1, int& f2, int& f3) {
  f1 = f2 = f3 = 0;
  // A tetrahedron of set type 50400 is a part tetrahedron (type other than 40911): the walk
  // stops at the first one, where counting the part tetrahedra first walked them all.
  if (udmHasTetOfTsetType(50400)) f3 = 1;
  if (!f3) {
    for (void* tri = udmFirstEntity(UDM_TRI3, 0); tri && !(f1 && f2);
         tri = udmNextEntity(UDM_TRI3, udmEntityLabel(tri), 0)) {
      const int32_t type = udmEntityTsetType(tri);
      if (type == 40800) f1 = 1;
      else if (type == 40801) f2 = 1;
    }
  }
  if (!f1 && !f2 && !f3 && udmEntityCount(UDM_1DET, 0) > 0) f1 = 1;
}

void setFlags(int* first, int* second, int* third, int f1, int f2, int f3) {
  if (first) *first = f1;
  if (second) *second = f2;
  if (third) *third = f3;
}

}  // namespace

int modelTypeProbe(const char* path, int* first, int* second, int* third) {
  setFlags(first, second, third, 0, 0, 0);
  _UdmModel* model = nullptr;
  if (udmOpenModel(path, UDM_READ_ANY, &model) != UDM_OK) return 1;
  int f1, f2, f3;
  probeFlags(f1, f2, f3);
  udmCloseModel(&model);
  setFlags(first, second, third, f1, f2, f3);
  return 0;
}

namespace {

// Reads PATH into the parked model for the open that follows; `quiet`: the parse's reports are
// kept only, not reported. With flags, the probe's flags of the model read. 1 when the file
// cannot be read.
int keepModel(const char* path, bool quiet, int* first, int* second, int* third) {
  dropParked();
  setFlags(first, second, third, 0, 0, 0);
  struct stat before {};
  const bool known = path && stat(path, &before) == 0;
  _UdmModel* previous = udmCurrentModel();
  (quiet ? VekParseErrorCapture : VekParseErrorListen)(keepReport, &gParked);
  _UdmModel* model = nullptr;
  const UdmStatus status = udmOpenModel(path, UDM_READ_ANY, &model);
  VekParseErrorListen(nullptr, nullptr);
  if (status != UDM_OK) {
    dropParked();
    return 1;
  }
  if (first || second || third) {
    int f1, f2, f3;
    probeFlags(f1, f2, f3);
    setFlags(first, second, third, f1, f2, f3);
  }
  // Kept only when the file is known to be the one read.
  struct stat after {};
  const size_t n = known ? std::strlen(path) + 1 : 0;
  char* name = n ? static_cast<char*>(std::malloc(n)) : nullptr;
  if (!known || stat(path, &after) != 0 || !sameFile(before, after) || !name ||
      gParked.memoryShort) {
    std::free(name);
    udmCloseModel(&model);
    dropParked();
    udmSetCurrentModel(previous);
    return 0;
  }
  std::memcpy(name, path, n);
  gParked.model = model;
  gParked.path = name;
  gParked.id = after;
  gParkedSkips = gSkips;
  // As after a close: the model that was current before is current again.
  udmSetCurrentModel(previous);
  return 0;
}

}  // namespace

int modelTypeProbeKeep(const char* path, int* first, int* second, int* third) {
  int f[3];
  const int status = keepModel(path, false, &f[0], &f[1], &f[2]);
  setFlags(first, second, third, f[0], f[1], f[2]);
  return status;
}

int udmReadAhead(const char* path) { return keepModel(path, true, nullptr, nullptr, nullptr); }

UdmStatus udmOpenModelProbed(const char* path, int mode, _UdmModel** model) {
  if (!model) return UDM_BADARG;
  struct stat now {};
  const bool same = gParked.model && path && mode == UDM_READ_ANY &&
                    std::strcmp(path, gParked.path) == 0 && stat(path, &now) == 0 &&
                    sameFile(now, gParked.id);
  if (!same) {
    dropParked();
    return udmOpenModel(path, mode, model);
  }
  // What a second read would report, reported again.
  for (size_t at = 0; at < gParked.reportBytes; at += std::strlen(gParked.reports + at) + 1)
    vekReport("", "%s", gParked.reports + at);
  gSkips = gParkedSkips;
  *model = gParked.model;
  gParked.model = nullptr;
  dropParked();
  udmSetCurrentModel(*model);
  return UDM_OK;
}

void udmDropProbedModel() { dropParked(); }
