// Process-wide state of the study-file parser: the value buffers its actions share, the current
// transformation and plane, and the BLOB and geometry assembly steps. Only one thread at a time
// may parse.
#pragma once

#include <cstddef>
#include <cstdint>

#include "udm/udmread.h"
#include "udm/udmrecord.h"
#include "shell/vekstream.h"

struct VekStream;
struct _UdmTcod;

// Growable array of doubles: every number list of a data set is collected here. Capacity is
// always a whole number of 1024-entry blocks; it grows geometrically so that long lists stay
// linear. When growing fails the buffer is emptied and the value being added is dropped.
struct UdmNumberBuffer {
  double* values = nullptr;
  int64_t count = 0;
  int64_t capacity = 0;
};
// Growable array of owned texts, used by BLOB. When growing fails every text is freed and the
// buffer emptied.
struct UdmStringBuffer {
  char** texts = nullptr;
  int64_t count = 0;
  int64_t capacity = 0;
};

// Largest number of entries either buffer will hold (keeps every count a valid 32-bit value and
// a hostile count from asking for gigabytes).
inline constexpr int64_t kUdmBufferLimit = int64_t{1} << 28;

UdmNumberBuffer& udmNumbers();
UdmStringBuffer& udmStrings();
bool udmNumbersReserve(int64_t n);
void udmNumbersAppend(double value);
void udmNumbersClear();
bool udmStringsReserve(int64_t n);
void udmStringsAppend(char* text);  // takes ownership
void udmStringsClear();             // frees every text
void udmStringsTruncate(int64_t n); // frees the texts from n on
// Brings the string buffer to exactly n entries, adding null texts or freeing surplus ones.
void udmStringsFit(int64_t n);

// Numbers mode: number-list values go to the number buffer when set, else to the section arrays
// of the GCRV or GSRF block being read.
extern bool gUdmNumbersMode;
// Current transformation (from the last TRAN block) and plane (from the last PLNE block).
extern double gUdmTransform[16];
extern double gUdmPlane[4];
// Current GLBL group name.
extern char gUdmGroupName[8];

// A value of a number list: to the number buffer or the current section.
void udmNumberListValue(double value);
// Saturating conversion of a buffer value to a 32-bit integer.
int32_t udmCutToInt(double value);

// Diagnostics. The formatted form writes into the shared 1024-character buffer (cut, never
// overflowing) and prints it without a token suffix.
void udmParseErrorf(VekStream* stream, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// Forgets the cached ZIKWAREN_UDM_PRINT_ERROR lookup (tests).
void udmParseErrorResetForTest();

// Whole records. Between data sets, outside error recovery, the lexer reads a NODE or TET4 data
// set of the common form (format version 4 or later, plain values, no comments) in one step
// as one token, with its values here; the parser's lexer creates its entity. What the parser
// sees of the stream (current token, line) is what the tokens one by one would have left.
inline constexpr int kUdmTokNodeRecord = 321;
inline constexpr int kUdmTokTet4Record = 322;
struct UdmRecordToken {
  int keyword = 0;  // UDM_TOK_NODE or UDM_TOK_TET4
  int line = 0;     // line of the keyword
  VekRecordValue values[12];
  char texts[4100];
};
const UdmRecordToken& udmRecordToken();
// The lexer, with whole records when `records` is set.
int udmLexWith(UdmValue* value, VekStream* stream, bool records);
// Whether the tracker stands between data sets (brace depth 0, after a data set's closing
// brace, a comment between data sets or the start).
bool udmBetweenDataSets();
// Tracks a whole record as its keyword at `line` (its braces leave the depth as it was).
void udmTrackRecord(int keywordToken, int line);
// Tests: whole records on (default) or off.
void udmRecordTokensForTest(bool on);
bool udmRecordTokensOn();

// Skip records. Every token of the lexer passes udmTrackToken, which follows the brace depth
// and takes a keyword at depth 0 as the current data set (`text`: a keyword outside the table,
// else null). The error recovery notes a skipped data set (item null) or a skipped item.
void udmTrackToken(int token, const char* text, VekStream* stream);
void udmNoteSkipped(const char* item);
// Forgets the skips and the current data set (start of a parse into the current model).
void udmSkippedReset();
// Forgets the skips when they belong to `model` (it is being freed).
void udmSkippedForget(const _UdmModel* model);

// Label or memory message of a data set after a failed create.
void udmCreateFailed(VekStream* stream, const char* keyword, UdmStatus status);

// BLOB assembly, in the order of the data set.
void udmBlobCounts(int32_t structs, int32_t strings, int32_t ints, int32_t doubles);
void udmBlobFirstList();
void udmBlobNamesDone(int which);  // 0 string names, 1 integer names, 2 double names
void udmBlobCellsDone();
void udmBlobIntsOpen();
void udmBlobIntsDone();
void udmBlobDoublesDone();
void udmBlobFinish(VekStream* stream, int32_t type, int32_t label, char* description);

// Geometry blocks. Objects of the geometry kernel are UdmGeom handles, always null here.
void udmGeomCipt(VekStream* stream, double parameter);
void udmGeomCiptListClear();
void udmGeomGcrvStart(VekStream* stream, int32_t degree, int32_t count, int32_t flags,
                      double first);
UdmGeom udmGeomGcrvFinish(VekStream* stream);
void udmGeomSipt(VekStream* stream, double u, double v);
void udmGeomRipt(VekStream* stream, double x, double y, double z);
void udmGeomIcrv(VekStream* stream, UdmGeom curve);
void udmGeomEdge(VekStream* stream, UdmGeom curve);
void udmGeomEdgeListClear();
void udmGeomOtlp(VekStream* stream);
void udmGeomInlp(VekStream* stream);
void udmGeomGsrfStart(int32_t du, int32_t dv, int32_t nu, int32_t nv, int32_t flags);
void udmGeomGsrfFinish(VekStream* stream);
void udmGeomTsrfStart();
void udmGeomTsrfFinish(VekStream* stream);
void udmGeomGrgnStart();
void udmGeomGrgnFinish(VekStream* stream);
void udmGeomInteriorClear();
struct UdmEntityHead {
  int32_t label, labelOn, layer, colour, display, tsetType, tsetLabel;
  double meshSize;
};
void udmGeomCurv(VekStream* stream, const UdmEntityHead& head, UdmGeom curve);
void udmGeomSurf(VekStream* stream, const UdmEntityHead& head);
void udmGeomRegn(VekStream* stream, const UdmEntityHead& head);
// Releases what a parse left behind (section arrays, lists, BLOB texts).
void udmParseStateReset();
