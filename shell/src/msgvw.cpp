// Message output: records, log, screen and error file of the numbered messages.
#include "shell/msgvw.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shell/cmdline.h"
#include "shell/kvenv.h"
#include "shell/msgcat.h"
#include "shell/msgfmt.h"

namespace {

struct Output {
  // True until the first message, so settings made through msgSetFiles or msgRawMode before it are
  // already in place when openOutput runs.
  bool firstCall = true;
  std::FILE* record = nullptr;
  std::FILE* log = nullptr;
  std::FILE* err = nullptr;
  bool raw = false;
  bool screen = true;
  bool files = true;  // off: no record, log or error file
};

Output gOut;

constexpr int kMsgCheckMode = 90040;
constexpr int kMsgWarningRepeats = 98000;
constexpr int kMsgErrorRepeats = 99002;

// Tells which entry point a message came through: msgPut passes Pointer, MSGPUT and therefore
// msgPutSimple pass Engine. Only the choice of unit system depends on it.
enum class Binding { Pointer, Engine };

void upperInPlace(char* s) {
  for (; s && *s; ++s) *s = static_cast<char>(std::toupper(static_cast<unsigned char>(*s)));
}

bool startsWith(const char* s, const char* prefix) {
  return s && std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// Mode "w+" empties an existing file of that name. A failed open is reported on stdout and returns
// null, which the callers keep as "this output is off".
std::FILE* openBeside(const char* base, const char* ext) {
  std::string path = std::string(base) + ext;
  std::FILE* f = std::fopen(path.c_str(), "w+");
  if (!f) std::printf("Error in opening of file for message\n");
  return f;
}

// The unit system of the message values from the "-unit" text; the two bindings map it
// differently and whichever comes first decides for the run.
void selectUnitSystem(Binding b) {
  char* unit = cmdUnitSystem();
  upperInPlace(unit);
  const char* metric = b == Binding::Pointer ? "METRIC" : "Metric";
  // A missing or empty setting selects metric rather than leaving the values in SI. The tests
  // below compare prefixes, so "ENGLISH" followed by more text still matches.
  if (!unit || !*unit) {
    msgSetUnitSystem(metric);
  } else if (startsWith(unit, "CGS")) {
    msgSetUnitSystem("CGS");
  } else if (startsWith(unit, "ENGLISH")) {
    msgSetUnitSystem("ENGLISH");
  } else if (startsWith(unit, "FPS")) {
    msgSetUnitSystem("FPS");
  } else if (startsWith(unit, "METRIC")) {
    msgSetUnitSystem(metric);
  } else if (startsWith(unit, "SI")) {
    // values stay in SI
  } else if (b == Binding::Pointer) {
    // Unrecognised text selects "Metric" for the pointer binding but leaves the current unit
    // system alone for the engine binding.
    msgSetUnitSystem("Metric");
  }
}

void openOutput(Binding b) {
  // Cleared before anything is opened, so the settings are read once and a file that failed to
  // open is not tried again for each message.
  gOut.firstCall = false;
  selectUnitSystem(b);
  char* mes = cmdMessageMode();
  upperInPlace(mes);
  const char* base = gOut.files ? cmdOutputBase() : nullptr;
  if (base) {
    const char* v = kvGetEnv("ZKRN_OUTPUT_SOLVER_LOG");
    if (v && std::atoi(v) != 0) gOut.log = openBeside(base, ".log");
  }
  // Raw mode replaces the record file, so no ".out" is opened; a requested ".log" has already been
  // opened above.
  if (startsWith(mes, "RAW")) {
    gOut.raw = true;
  } else if (base) {
    gOut.record = openBeside(base, ".out");
  }
  const char* screen = cmdScreenSetting();
  // Any other text, or none, keeps the value set earlier, while "ON" or "OFF" overrides a
  // msgSetScreen call made before the first message.
  if (startsWith(screen, "ON")) gOut.screen = true;
  else if (startsWith(screen, "OFF")) gOut.screen = false;
}

// Writes the id, then the string count and strings, then the value count and values, one item per
// line. Both counts are written even when zero, so a reader can tell where each part ends. With a
// positive nval, values must not be null.
void writeRecord(std::FILE* f, int id, int nstr, const char* const* strings, int nval,
                 const float* values) {
  std::fprintf(f, "%d\n", id);
  if (nstr > 0) {
    std::fprintf(f, "%d\n", nstr);
    // A null string still produces an empty line, which keeps the number of lines equal to the
    // count above.
    for (int i = 0; i < nstr; ++i) std::fprintf(f, "%s\n", strings && strings[i] ? strings[i] : "");
  } else {
    std::fprintf(f, "0\n");
  }
  if (nval > 0) {
    std::fprintf(f, "%d\n", nval);
    for (int i = 0; i < nval; ++i) std::fprintf(f, "%.8g\n", static_cast<double>(values[i]));
  } else {
    std::fprintf(f, "0\n");
  }
}

// One message through all outputs. `recordStrings` and `errStrings` are the string counts
// that the record and the error-file entry show; the formatter gets `fmtStrings`.
void putMessage(Binding b, int id, int recordStrings, int fmtStrings, int errStrings,
                const char* const* strings, int nval, const float* values) {
  msgCatalogueOpen(kMsgCatalogueName);
  if (gOut.firstCall) openOutput(b);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  const int klass = msgClassOf(id);
  if (nval < 0) nval = 0;
  // The record is written before formatting and for every class, so a message without text still
  // appears in it.
  if (gOut.raw) {
    writeRecord(stdout, id, recordStrings, strings, nval, values);
    std::fflush(nullptr);
  } else if (gOut.record) {
    writeRecord(gOut.record, id, recordStrings, strings, nval, values);
    std::fflush(gOut.record);
  }
  const char* text = msgFormat(id, nval, values, fmtStrings, strings, false);
  if (!text) return;
  // Bit 1 of the class sends the text to log and screen, and bit 2 below adds an error-file entry;
  // class 3 does both. Raw mode suppresses the text but not the error-file entry.
  if (!gOut.raw && (klass & 1)) {
    if (gOut.log) {
      std::fputs(text, gOut.log);
      std::fflush(gOut.log);
    }
    if (gOut.screen) {
      std::fputs(text, stdout);
      std::fflush(stdout);
    }
  }
  if (klass & 2) msgErrRecord(&id, &errStrings, strings, &nval, values, klass);
}

}  // namespace

void msgPut(const int* id, const int* stringCount, const char* const* strings,
            const int* valueCount, const float* values) {
  if (!id) return;
  const int nstr = stringCount ? *stringCount : 0;
  const int nval = valueCount ? *valueCount : 0;
  putMessage(Binding::Pointer, *id, nstr, nstr, nstr, strings, nval, values);
}

void MSGPUT(const int& id, const int& stringCount, int& length, const char* string,
            const int& valueCount, const float* values, size_t /*hiddenLength*/) {
  // A single blank stands for "no string". The length is a reference, so the caller's variable
  // becomes 0 as well.
  if (string && string[0] == ' ' && string[1] == '\0') length = 0;
  // The caller gives a length and need not terminate the text, so a terminated copy is made for
  // the formatter and the record.
  std::string copy;
  if (string && length > 0) copy.assign(string, static_cast<size_t>(length));
  const char* strings[1] = {copy.c_str()};
  // The record shows one string at most, whatever stringCount says, because the whole text arrives
  // as one piece.
  const int shown = length != 0 ? 1 : 0;
  putMessage(Binding::Engine, id, shown, stringCount, length != 0 ? stringCount : 0, strings,
             valueCount, values);
}

void msgPutSimple(int id, const char* string, int valueCount, const float* values) {
  const bool has = string && *string;
  const int nstr = has ? 1 : 0;
  // MSGPUT takes the length by non-const reference, so it needs a local variable here.
  int length = has ? static_cast<int>(std::strlen(string)) : 0;
  MSGPUT(id, nstr, length, has ? string : "", valueCount, values);
}

// Opens the error file on first need, so a run without error-class messages creates none. Returns
// false when files are switched off, no output base is known or the open fails.
bool msgErrFileOpen() {
  if (gOut.err) return true;
  if (!gOut.files) return false;
  const char* base = cmdOutputBase();
  if (!base) return false;
  gOut.err = std::fopen((std::string(base) + ".err").c_str(), "w+");
  return gOut.err != nullptr;
}

void msgErrRecord(const int* id, const int* stringCount, const char* const* strings,
                  const int* valueCount, const float* values, int klass) {
  if (!id || !msgErrFileOpen()) return;
  std::fprintf(gOut.err, "IDMSG=%d %d\n", *id, klass);
  writeRecord(gOut.err, *id, stringCount ? *stringCount : 0, strings, valueCount ? *valueCount : 0,
              values);
  std::fflush(gOut.err);
}

void msgClose() {
  if (gOut.log) std::fclose(gOut.log);
  if (gOut.record) std::fclose(gOut.record);
  // The pointers are cleared before the repeat summaries go out, so putMessage skips the closed
  // files; the summaries can still reach the screen and the error file.
  gOut.log = gOut.record = nullptr;
  int nw = 0, ne = 0;
  float *w = nullptr, *e = nullptr;
  msgRepeatCounts(&nw, &w, &ne, &e);
  // Each repeated message takes two floats in the array, so 3 repeated warnings pass 6 values.
  if (nw > 0) msgPutSimple(kMsgWarningRepeats, nullptr, 2 * nw, w);
  if (ne > 0) msgPutSimple(kMsgErrorRepeats, nullptr, 2 * ne, e);
  // The arrays belong to this function after msgRepeatCounts and must stay alive until both
  // summaries are written.
  std::free(w);
  std::free(e);
  // Closed last, because the summaries above may add entries to it or even open it.
  if (gOut.err) std::fclose(gOut.err);
  gOut.err = nullptr;
}

int MSGCLOSE() {
  msgClose();
  return 0;
}

void msgSetScreen(int on) { gOut.screen = on != 0; }

// Affects files not yet opened; the ones already open stay in use.
void msgSetFiles(int on) { gOut.files = on != 0; }

void msgRawMode() {
  gOut.raw = true;
  gOut.screen = true;
}

void msgCheckModeNotice() {
  if (cmdIsCheckMode()) msgPutSimple(kMsgCheckMode, nullptr, 0, nullptr);
}

// Unlike msgClose, this writes no repeat summaries. Restoring the defaults also sets firstCall
// again, so the next message reads the settings afresh.
void msgOutputReset() {
  if (gOut.log) std::fclose(gOut.log);
  if (gOut.record) std::fclose(gOut.record);
  if (gOut.err) std::fclose(gOut.err);
  gOut = Output{};
}
