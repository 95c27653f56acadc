// Reading study files: opening a model from a file, the study-file lexer with its keyword table,
// the parser entry and its diagnostics, and the model-type probe of the program entry.
#pragma once

#include <cstdint>
#include <cstdio>

#include "udm/udmmodel.h"

struct VekStream;

// Accepted file forms of udmOpenModel / udmReadFile / udmReadStream.
enum : int {
  UDM_READ_TEXT = 0,       // plain and gzip-compressed text
  UDM_READ_SCRAMBLED = 1,  // the keystream-scrambled compressed forms
  UDM_READ_ANY = 2,        // both
};

// Creates a model, makes it current, initialises it and, with a path, reads the study file into
// it. On success the new model stays current; on failure *model is null and the model that was
// current before is current again.
UdmStatus udmOpenModel(const char* path, int mode, _UdmModel** model);
// Reads a study file into the current model: 1003 when it cannot be opened or its form is not
// accepted in the mode, 1020 when the parser rejects it.
UdmStatus udmReadFile(const char* path, int mode);
// As udmReadFile on an open file (left open, its error indicator cleared); `path` names the
// file in diagnostics.
UdmStatus udmReadStream(FILE* file, const char* path, int mode);

// What the error recovery of the last parse skipped: a whole data set, or an item (such as a
// TCOD block) inside one. `keyword` is the data set's keyword as read (cut to 7 characters; ""
// before the first one), `line` the line of that keyword.
struct UdmSkipped {
  char keyword[8];
  char item[8];  // "" when the whole data set was skipped
  int32_t line;
};
// The skips of the parse that read the current model (none for a model that was not read from
// a file). The first ones are kept, in file order; the count covers them all.
inline constexpr int kUdmSkippedKept = 1000;
int udmSkippedCount();
// The i-th skip of the last parse, or null beyond the kept ones.
const UdmSkipped* udmSkippedAt(int i);

// Probes a study file for the program entry: 1 when it cannot be opened (flags 0), else 0 with
// the flags set from the TET4, TRI3 and 1DET entities.
int modelTypeProbe(const char* path, int* first, int* second, int* third);
// The same probe for a run that opens the study next: the model read is kept (not current) for
// udmOpenModelProbed, so the file is parsed once.
int modelTypeProbeKeep(const char* path, int* first, int* second, int* third);
// As udmOpenModel, but takes over the model kept by the last modelTypeProbeKeep (or
// udmReadAhead) when it was
// read from the same path and the file is unchanged (same device, inode, size and modification
// time) and `mode` is UDM_READ_ANY: the diagnostics of its parse are reported once more and its
// skips become those of the last parse, exactly as a second read would leave them. Otherwise
// the kept model is closed and the file is read.
UdmStatus udmOpenModelProbed(const char* path, int mode, _UdmModel** model);
// Closes the model kept by modelTypeProbeKeep, if any.
void udmDropProbedModel();
// Reads a study file ahead of its open, as modelTypeProbeKeep keeps it but without the probe
// and without reporting: the diagnostics of the parse are reported by the udmOpenModelProbed
// that takes the model over (the study closed meanwhile: nothing else may use the library
// until this returns, so a caller may run it on a thread of its own). 1 when the file cannot
// be read.
int udmReadAhead(const char* path);

// Parser token numbers.
enum : int {
  UDM_TOK_END_OF_INPUT = 0,
  UDM_TOK_UNDEFINED = 257,  // the stream's end-of-file kind: no rule accepts it
  UDM_TOK_TITL = 273,
  UDM_TOK_NAME = 274,
  UDM_TOK_VRSN = 275,
  UDM_TOK_KEYW = 276,
  UDM_TOK_DATE = 277,
  UDM_TOK_TIME = 278,
  UDM_TOK_UDMV = 279,
  UDM_TOK_SUMR = 280,
  UDM_TOK_GLBL = 281,
  UDM_TOK_COLR = 282,
  UDM_TOK_LYER = 283,
  UDM_TOK_TSET = 284,
  UDM_TOK_VIEW = 285,
  UDM_TOK_NODE = 286,
  UDM_TOK_TEXT = 287,
  UDM_TOK_1DET = 288,
  UDM_TOK_TRI3 = 289,
  UDM_TOK_CURV = 290,
  UDM_TOK_SURF = 291,
  UDM_TOK_REGN = 292,
  UDM_TOK_NDBC = 293,
  UDM_TOK_SUBC = 294,
  UDM_TOK_CTPL = 295,
  UDM_TOK_LOCS = 296,
  UDM_TOK_TCOD = 297,
  UDM_TOK_TRAN = 298,
  UDM_TOK_CIPT = 299,
  UDM_TOK_GCRV = 300,
  UDM_TOK_SIPT = 301,
  UDM_TOK_ICRV = 302,
  UDM_TOK_TSRF = 303,
  UDM_TOK_OTLP = 304,
  UDM_TOK_EDGE = 305,
  UDM_TOK_INLP = 306,
  UDM_TOK_GSRF = 307,
  UDM_TOK_RIPT = 308,
  UDM_TOK_GRGN = 309,
  UDM_TOK_PLNE = 310,
  UDM_TOK_ENDF = 311,
  UDM_TOK_QUAD = 312,
  UDM_TOK_NDBC_OLDEST = 313,  // NDBC read with format version 0
  UDM_TOK_SUBC_OLDEST = 314,  // SUBC read with format version 0
  UDM_TOK_TET4 = 315,
  UDM_TOK_STLR = 316,
  UDM_TOK_LYER_OLDER = 317,   // LYER read with format versions 0 to 3
  UDM_TOK_BLOB = 318,
  UDM_TOK_WEDG = 319,
  UDM_TOK_INTE = 320,
};

// The 8-byte value that travels with a parser token. STRING and KEYWORD texts are pool copies
// owned by the parser.
union UdmValue {
  int32_t i;
  float f;
  double d;
  char* text;
};
static_assert(sizeof(UdmValue) == 8);

// Keyword table: 256 slots of (token number, text); empty slots have a null text.
struct UdmKeyword {
  int token;
  const char* text;
};
inline constexpr int kUdmKeywordSlots = 256;
inline constexpr int kUdmKeywordCount = 45;

// h = h * 33 + c over the bytes of the text (32-bit, wrapping); 0 for null.
int udmKeywordHash(const char* text);
// Slot of the keyword (case ignored), or an empty slot when it is not in the table.
int udmKeywordLookup(const char* text);
// The keyword text of a parser token number (the versioned NDBC, SUBC and LYER tokens by their
// keyword), or null for a token that is no keyword.
const char* udmTokenKeyword(int token);
// The slot's entry (slot taken modulo 256).
const UdmKeyword& udmKeywordSlot(int slot);

// Next parser token from the stream; 0 at the end of the input.
int udmLex(UdmValue* value, VekStream* stream);

// Parses one study file into the current model: 0 when ENDF was reached, 1 when a syntax error
// could not be recovered from (also the end of input before ENDF), 2 on parser stack overflow.
int udmParse(VekStream* stream);
// Prints a diagnostic with the stream's current token when ZIKWAREN_UDM_PRINT_ERROR is set.
void udmParseError(VekStream* stream, const char* message);
