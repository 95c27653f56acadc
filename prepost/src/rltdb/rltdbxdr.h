// XDR encoding primitives of the results database: one stream over one open file.
#pragma once

#include <rpc/xdr.h>

#include <cstdint>
#include <cstdio>

// Item kinds of the array calls.
enum : int {
  RLT_XDR_FLOAT = 0,
  RLT_XDR_INT64 = 1,
  RLT_XDR_INT = 2,
  RLT_XDR_CHAR = 3,
};

// Status convention of the results database.
inline constexpr int RLT_OK = -2;
inline constexpr int RLT_FAIL = -1;

// An XDR standard-I/O stream together with the file it works on.
struct RltXdrStream {
  XDR xdr;
  FILE* file = nullptr;
  int error = 0;  // the system's error number of the first failed write or seek, 0 none
};

// Sets up the stream over an open file (direction: encode), without an error yet. The file
// stays the caller's.
void rltXdrCreate(RltXdrStream* s, FILE* file);
// Ends the XDR stream (flushes); the file is not closed.
void rltXdrDestroy(RltXdrStream* s);

int rltXdrWriteArray(RltXdrStream* s, int count, int kind, const void* items);
int rltXdrReadArray(RltXdrStream* s, int count, int kind, void* items);
// Encodes or decodes one int64 as the high word then the low word, following the direction.
bool rltXdrHyper(RltXdrStream* s, int64_t* value);
// origin: 0 start, 1 current position, 2 end.
int rltXdrSeek(RltXdrStream* s, int64_t offset, int origin);
int64_t rltXdrTell(RltXdrStream* s);

// Length of the stream's file in bytes (pending writes included), or -1.
int64_t rltXdrFileLength(RltXdrStream* s);
// True when count items of itemBytes bytes each fit between the current position and the end
// of the file; false for negative counts and when the length cannot be had.
bool rltXdrFits(RltXdrStream* s, int64_t count, int itemBytes);
