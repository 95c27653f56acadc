// Opening a study model from a file, the parser's diagnostic printer and the model-type probe.
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "shell/kvenv.h"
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
  char current[8] = "";     // keyword of the current data set
  int32_t currentLine = 0;  // and its line
  int count = 0;
  UdmSkipped kept[kUdmSkippedKept];
};
SkipState gSkips;

void copyKeyword(char (&out)[8], const char* text) {
  std::snprintf(out, sizeof out, "%s", text ? text : "");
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
    return;
  }
  if (token == VekTOKEN_END) {
    if (gSkips.depth > 0) --gSkips.depth;
    return;
  }
  if (gSkips.depth != 0) return;
  const char* keyword = token == VekTOKEN_KEYWORD ? text : udmTokenKeyword(token);
  if (!keyword) return;
  copyKeyword(gSkips.current, keyword);
  gSkips.currentLine = VekStreamLine(stream);
}

void udmNoteSkipped(const char* item) {
  if (!item) gSkips.depth = 0;  // the recovery has consumed the data set's closing brace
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

int modelTypeProbe(const char* path, int* first, int* second, int* third) {
  int f1 = 0, f2 = 0, f3 = 0;
  if (first) *first = 0;
  if (second) *second = 0;
  if (third) *third = 0;
  _UdmModel* model = nullptr;
  if (udmOpenModel(path, UDM_READ_ANY, &model) != UDM_OK) return 1;
  if (udmCountPartTets() > 0 && udmHasTetOfTsetType(50400)) f3 = 1;
  if (!f3) {
    for (void* tri = udmFirstEntity(UDM_TRI3, 0); tri && !(f1 && f2);
         tri = udmNextEntity(UDM_TRI3, udmEntityLabel(tri), 0)) {
      const int32_t type = udmEntityTsetType(tri);
      if (type == 40800) f1 = 1;
      else if (type == 40801) f2 = 1;
    }
  }
  if (!f1 && !f2 && !f3 && udmEntityCount(UDM_1DET, 0) > 0) f1 = 1;
  udmCloseModel(&model);
  if (first) *first = f1;
  if (second) *second = f2;
  if (third) *third = f3;
  return 0;
}
