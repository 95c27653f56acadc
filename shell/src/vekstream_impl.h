// Internals of the token stream, shared by the stream, lexer and writer sources.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "shell/vekstream.h"

inline constexpr size_t kVekChunk = 4096;       // compressed input chunks, decompressed windows
// Window of an uncompressed stream over a file, read a window at a time: large, so that a big
// file costs few reads and few tokens or records straddle two windows. (A decompressed window
// stays small: a fill that fails drops what it had decompressed.)
inline constexpr size_t kVekWindow = 65536;
inline constexpr size_t kVekTextStart = 4096;   // token text capacity at start (one more byte)
inline constexpr size_t kVekLexLimit = 4096;    // characters the scanner keeps for one match
inline constexpr size_t kVekPutBack = 4104;     // lexer put-back buffer

// Stored scramble values. Streams written and read by any build must agree: never change them.
inline constexpr uint8_t kVekXorByte = 0x5A;
extern const uint8_t kVekKeystreamTable[256];

// Scrambles (and descrambles: both are their own inverse).
enum VekScramble : uint8_t { kScrambleNone = 0, kScrambleXor = 1, kScrambleKeystream = 2 };

struct VekKeystream {
  uint8_t i = 0;
  uint8_t j = 0;
  uint8_t table[256];
};
void vekKeystreamInit(VekKeystream* ks);
void vekScrambleBytes(VekScramble how, VekKeystream* ks, uint8_t* p, size_t n);

struct VekLexState {
  int tokenLength = 0;
  int line = 1;
  // Characters read ahead and given back to the input; served as a window of their own.
  unsigned char putBack[kVekPutBack];
};

struct VekWriter;

struct VekStream {
  uint32_t flags = 0;  // bit 0 window input, bits 1..4 the form, bit 5 writer
  size_t windowLength = 0;
  size_t pending = 0;
  size_t textCapacity = 0;  // characters; the buffer holds one more
  uint32_t check = 0;       // running CRC-32 of the decompressed bytes
  VekToken token{};
  char* name = nullptr;

  // Current window of input bytes.
  const unsigned char* winPos = nullptr;
  const unsigned char* winEnd = nullptr;
  // A window put aside while a put-back (or the bytes read by detection) is served.
  const unsigned char* savedPos = nullptr;
  const unsigned char* savedEnd = nullptr;
  bool savedActive = false;

  // Source: the caller's file, or the caller's buffer (and the buffers of the read callback).
  FILE* file = nullptr;
  const unsigned char* memPos = nullptr;
  const unsigned char* memEnd = nullptr;
  unsigned char* window = nullptr;  // own window: file input, decompressed bytes

  char* text = nullptr;
  VekLexState* lex = nullptr;
  VekWriter* writer = nullptr;
  VekKeystream* keys = nullptr;
  z_stream* zs = nullptr;
  bool zRunning = false;
  FILE* zfile = nullptr;
  unsigned char* inbuf = nullptr;

  VekReadFn read = nullptr;
  int (*reader)(VekStream*) = nullptr;
  VekTokenFn tokenFn = nullptr;
  void* user = nullptr;

  // Reading state.
  int form = 0;
  VekScramble payloadScramble = kScrambleNone;  // binary payload bytes (forms 3, 4)
  VekScramble rawScramble = kScrambleNone;      // compressed bytes (forms 6, 7, 8)
  bool fromMemory = false;
  bool sourceEnded = false;  // the source gave its end: never asked again
  bool finished = false;     // VekTokenNext gives 0 from now on
  int error = VekERR_NONE;
  const unsigned char* rawPos = nullptr;  // compressed bytes not yet handed to the decompressor
  const unsigned char* rawEnd = nullptr;
  uint32_t outSize = 0;  // decompressed byte count, modulo 2^32
  bool zEnded = false;   // compressed data and its trailer read
  int crlfHeld = 0;      // text file input: a carriage return held back at a chunk end
};

// Reader results besides a kind: the end of the input, a failure (error set), and the soft end
// of a zero byte in a text form (reading goes on after it).
inline constexpr int kVekReadEnd = 0;
inline constexpr int kVekReadFail = -1;
inline constexpr int kVekReadSoftEnd = -2;

// Makes the window non-empty: 1, or 0 at the end of the input, or -1 on failure (error set).
int vekStreamFill(VekStream* s);
// Records a failure of the stream (the first one is kept); gives kVekReadFail.
int vekStreamFail(VekStream* s, int code);
// Serves the bytes [p, p + n) (a copy in the lexer's put-back buffer) before the current window.
void vekStreamPutBack(VekStream* s, const unsigned char* p, size_t n);

// Token readers.
int vekBinaryRead(VekStream* s);
int vekTextRead(VekStream* s);

// Sets the current token to a text held in the token text buffer.
inline void vekSetTextToken(VekStream* s, int kind, size_t length) {
  s->token.kind = kind;
  s->token.length = static_cast<int32_t>(length);
  s->token.value.bits = 0;
  s->token.value.text = s->text;
}
inline void vekSetIntToken(VekStream* s, int kind, int32_t v) {
  s->token.kind = kind;
  s->token.length = 0;
  s->token.value.bits = 0;
  s->token.value.i = v;
}

// Writers (one per form family) and their set-up and ending.
int vekTextWrite(VekStream* s, VekToken t);
int vekBinaryWrite(VekStream* s, VekToken t);
int vekWriterStart(VekStream* s);
int vekWriterFinish(VekStream* s);
void vekWriterFree(VekStream* s);

// Form table: per form the magic and its length, the token reader and the token writer.
struct VekFormInfo {
  int magicLength;
  uint8_t magic[10];
  int (*reader)(VekStream*);
  VekTokenFn writer;
};
extern const VekFormInfo kVekForms[9];
