// Token stream: reads (and, for tests and tools, writes) a file as a sequence of typed tokens
// whatever form it is stored in: plain text, binary tokens, gzip-compressed text, and scrambled
// variants of these. The form is found from the leading bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Token kinds. The values are part of the file formats and of the study-file grammar.
enum VekTokenKind : int32_t {
  VekTOKEN_EOF = 257,
  VekTOKEN_START = 258,    // "{"
  VekTOKEN_END = 259,      // "}"
  VekTOKEN_FALSE = 260,    // integer 0
  VekTOKEN_TRUE = 261,     // integer 1
  VekTOKEN_1BYTE = 262,    // integer 0..255
  VekTOKEN_2BYTE = 263,    // integer 0..65535
  VekTOKEN_INTEGER = 264,  // 32-bit integer
  VekTOKEN_FLOAT = 265,    // single precision
  VekTOKEN_DOUBLE = 266,   // double precision
  VekTOKEN_KEYWORD = 267,  // text
  VekTOKEN_STRING = 268,   // text
  VekTOKEN_SPACE = 269,    // text: comments of the text forms
  // Layout kinds, written only: a count in the length field. The text writer renders them as
  // that many spaces, tabs and line ends; the binary writers skip them. No reader produces them.
  VekTOKEN_TAB = 270,      // spaces
  VekTOKEN_RETURN = 271,   // tabs
  VekTOKEN_NEWLINE = 272,  // line ends
};

// Stored forms of a file.
enum VekStreamForm : int {
  VekFORM_NONE = 0,              // not recognised
  VekFORM_TEXT = 1,              // plain text
  VekFORM_BINARY = 2,            // binary tokens
  VekFORM_BINARY_XOR = 3,        // binary tokens, payload bytes XOR-scrambled
  VekFORM_BINARY_KEYSTREAM = 4,  // binary tokens, payload bytes keystream-scrambled
  VekFORM_GZIP = 5,              // gzip-compressed text
  VekFORM_GZIP_XOR = 6,          // compressed text, compressed bytes XOR-scrambled
  VekFORM_GZIP_KEYSTREAM = 7,    // compressed text, compressed bytes keystream-scrambled
  VekFORM_GZBINARY_KEYSTREAM = 8,  // compressed binary tokens, compressed bytes keystream-scrambled
};

// Error status of a stream (VekStreamError). A stream that fails hands out VekTOKEN_EOF once
// (a kind no grammar accepts, so a parser stops with a syntax error) and then the end (0).
enum VekStreamErrorCode : int {
  VekERR_NONE = 0,
  VekERR_TOKEN_LENGTH = 1,  // a text token longer than the lexer's limit
  VekERR_DAMAGED = 2,       // a binary token with an unknown type byte or a bad length
  VekERR_TRUNCATED = 3,     // the input ends inside a token or inside the compressed data
  VekERR_READ = 4,          // the file could not be read
  VekERR_INFLATE = 5,       // the compressed data is invalid
  VekERR_CHECK = 6,         // the check value or length after the compressed data does not match
  VekERR_MEMORY = 7,        // out of memory
  VekERR_WRITE = 8,         // writing failed, or a token cannot be written in the stream's form
};

union VekValue {
  int32_t i;         // integers, in the low half (the high half is zero)
  float f;           // single precision, in the low half
  double d;
  const char* text;  // zero-terminated, owned by the stream, valid until the next token
  uint64_t bits;
};

// One token: kind, length of a text value (0 for numbers) and the value; 16 bytes.
struct VekToken {
  int32_t kind;
  int32_t length;
  VekValue value;
};
static_assert(sizeof(VekToken) == 16, "VekToken is 16 bytes");

struct VekStream;

// Read callback: delivers the next input buffer. `source` is the file of a compressed stream
// opened over a file, else the stream's name text; `*buffer` comes in as the stream's input
// buffer (4096 bytes, for a callback that reads into it) and goes out as the delivered buffer,
// `*count` its byte count. Result 0 when a buffer was delivered, non-zero at the end. The
// stream never writes into a buffer that the callback delivers.
using VekReadFn = int (*)(void* source, unsigned char** buffer, size_t* count);
// Token callback: receives a token by value; 0 on success.
using VekTokenFn = int (*)(VekStream* stream, VekToken token);

// Opens a stream for reading. `fromMemory` 0: `source` is an open FILE* read from its current
// position; else `source` is a buffer of `length` bytes and `read`, when given, supplies further
// buffers. `*form` going in: 1..8 to require that form, anything else to detect it; coming out:
// the form found, or 0. The caller keeps its file and buffer. Null when the form is not
// recognised, a required form's magic does not match, a gzip header is invalid, or memory runs out.
VekStream* VekStreamOpen(const char* name, int fromMemory, int* form, const void* source,
                         size_t length, VekReadFn read);

// Reads the next token: its kind, 0 at the end of the input (the current token is then
// VekTOKEN_EOF with a null value, and stays so), or VekTOKEN_EOF once when the stream fails
// (VekStreamError tells why). Copies the current token into `token` when it is not null.
int VekTokenNext(VekStream* stream, VekToken* token);

// The current token (valid until the next VekTokenNext); null for a null stream.
const VekToken* VekStreamToken(const VekStream* stream);
// Current line of a text stream (1 at open, and for streams without a lexer).
int VekStreamLine(const VekStream* stream);
// Error status (VekStreamErrorCode), 0 while the stream is sound.
int VekStreamError(const VekStream* stream);
// The stream's form (0 for a null stream).
int VekStreamForm(const VekStream* stream);

// One value of a record read whole by VekTextRecord: an integer (kind VekTOKEN_INTEGER, `i`),
// a number (the value in `d`, of an integer text too) or a string (`text`, `length`).
struct VekRecordValue {
  int32_t kind;
  int32_t i;
  double d;
  const char* text;
  int32_t length;
};

// Reads a whole brace-enclosed record of a text stream in one step, when the text ahead is
// exactly what the token reader would give as: an opening brace, one value per letter of
// `shape` ('i' an integer token, 'n' an integer or real token, 's' a string without
// backslashes or line ends), and a closing brace, with only blanks and line ends between them
// and all of it in the current input window. Then the stream stands after the closing brace
// with that brace as its current token and its line counted, the values are in `values`
// (strings copied zero-terminated into `texts`, of `textBytes` bytes), and the result is 1.
// Otherwise nothing is read and the result is 0: the caller reads the tokens one by one.
int VekTextRecord(VekStream* stream, const char* shape, VekRecordValue* values, char* texts,
                  size_t textBytes);
// The same for a record after its keyword: blanks and line ends, `keyword` exactly (a whole
// word) and the record as above, all in the current window. Then the result is 1, *line is
// the keyword's line and the stream stands as after the keyword's token and VekTextRecord.
int VekTextKeywordRecord(VekStream* stream, const char* keyword, const char* shape,
                         VekRecordValue* values, char* texts, size_t textBytes, int* line);

// Reports "<File name, Line n>\n<text>" through vekReport, cut to 1023 characters.
int VekParseError(VekStream* stream, const char* text);
// While a listener is set, every report of VekParseError is also given to it (the text as
// reported, before framing), so that a caller can report the same again later. Null ends it.
using VekParseErrorListener = void (*)(const char* report, void* data);
void VekParseErrorListen(VekParseErrorListener listener, void* data);
// As VekParseErrorListen, but the reports go to the listener only, none is reported (a parse
// read ahead reports later, when its result is taken). Null ends it.
void VekParseErrorCapture(VekParseErrorListener listener, void* data);
// The text of a parser diagnostic at a token, cut to fit `out` (of `size` bytes):
// "message : [value]" with the token's text (braces, keywords, strings), its integer ("%ld") or
// its real ("%f"); the message alone for a null token and the other kinds.
void VekTokenDescribe(const VekToken* token, const char* message, char* out, size_t size);

// Ends a stream (finishing a writer's output first) and frees it; never closes the caller's file.
void VekStreamClose(VekStream* stream);

void* VekStreamUserData(const VekStream* stream);
// Stores the caller's pointer; gives the previous one (null, nothing stored, for a null stream).
void* VekStreamSetUserData(VekStream* stream, void* data);

// Hands a token by value to the stream's token callback; for a writer stream that is the form's
// writer. Result that of the callback, non-zero when there is none.
int VekTokenCallback(VekStream* stream, VekToken token);

// Opens a writer stream of form 1..8 over an open FILE* (written from its current position; the
// caller keeps and closes it). Null for another form or when memory runs out.
VekStream* VekStreamCreate(const char* name, int form, FILE* file);
// Ends the output of a writer stream: flushes, ends the compressed data and writes its check
// value and length. 0 on success. Further tokens are refused afterwards.
int VekStreamFinish(VekStream* stream);
