// Index entries and index blocks of the results database.
#include <algorithm>

#include "rltdb/rltdb.h"

namespace {

// XDR stores a char in a full 4-byte unit, so the two flags of an entry take 8 bytes on disk, not
// 2.
int writeChar(RltXdrStream* s, uint8_t v) {
  char c = static_cast<char>(v);
  return rltXdrWriteArray(s, 1, RLT_XDR_CHAR, &c);
}

int readChar(RltXdrStream* s, uint8_t* v) {
  char c = 0;
  const int r = rltXdrReadArray(s, 1, RLT_XDR_CHAR, &c);
  *v = static_cast<uint8_t>(c);
  return r;
}

}  // namespace

// Remembers where the entry starts so that Rewrite can find it again. The fields take 4 + 4 + 4 +
// 4 + 8 + 4 + 8 = 36 bytes, which must stay equal to kRltEntryBytes.
int CIndexEntry::Write(RltXdrStream* s) {
  ownOffset = rltXdrTell(s);
  if (ownOffset < 0) return RLT_FAIL;
  if (writeChar(s, used) != RLT_OK || writeChar(s, kind) != RLT_OK ||
      rltXdrWriteArray(s, 1, RLT_XDR_INT, &resultId) != RLT_OK ||
      rltXdrWriteArray(s, 1, RLT_XDR_INT, &blockNumber) != RLT_OK ||
      rltXdrWriteArray(s, 1, RLT_XDR_INT64, &sequence) != RLT_OK ||
      rltXdrWriteArray(s, 1, RLT_XDR_INT, &reserved) != RLT_OK ||
      rltXdrWriteArray(s, 1, RLT_XDR_INT64, &blockOffset) != RLT_OK) {
    return RLT_FAIL;
  }
  return RLT_OK;
}

int CIndexEntry::Read(RltXdrStream* s) {
  ownOffset = rltXdrTell(s);
  if (ownOffset < 0) return RLT_FAIL;
  if (readChar(s, &used) != RLT_OK || readChar(s, &kind) != RLT_OK ||
      rltXdrReadArray(s, 1, RLT_XDR_INT, &resultId) != RLT_OK ||
      rltXdrReadArray(s, 1, RLT_XDR_INT, &blockNumber) != RLT_OK ||
      rltXdrReadArray(s, 1, RLT_XDR_INT64, &sequence) != RLT_OK ||
      rltXdrReadArray(s, 1, RLT_XDR_INT, &reserved) != RLT_OK ||
      rltXdrReadArray(s, 1, RLT_XDR_INT64, &blockOffset) != RLT_OK) {
    return RLT_FAIL;
  }
  return RLT_OK;
}

// Valid only after a Write or Read has set ownOffset. It moves the shared stream and leaves it
// behind this entry, so a caller must seek before writing elsewhere.
int CIndexEntry::Rewrite(RltXdrStream* s) {
  if (rltXdrSeek(s, ownOffset, 0) != RLT_OK) return RLT_FAIL;
  return Write(s);
}

CIndexBlock::CIndexBlock(int n) {
  n = std::max(n, 0);
  capacity = n;
  freeCount = n;
  slots = n;
  entries = new CIndexEntry[n];
}

CIndexBlock::~CIndexBlock() { delete[] entries; }

// Writes at the current position: a 16-byte head, then the entries, unused ones included, so the
// block's size depends on its capacity alone. Entry 2 starts at 16 + 2 * 36 = 88 bytes into the
// block.
int CIndexBlock::Write(RltXdrStream* s) {
  if (rltXdrWriteArray(s, 1, RLT_XDR_INT64, &nextOffset) != RLT_OK ||
      rltXdrWriteArray(s, 1, RLT_XDR_INT, &capacity) != RLT_OK ||
      rltXdrWriteArray(s, 1, RLT_XDR_INT, &freeCount) != RLT_OK) {
    return RLT_FAIL;
  }
  // Keeps the loop inside the array should capacity exceed the allocated slots.
  const int n = std::min(capacity, slots);
  for (int i = 0; i < n; ++i) {
    if (entries[i].Write(s) != RLT_OK) return RLT_FAIL;
  }
  return RLT_OK;
}

void CIndpData::Set(int n, const float* v) {
  // Ten values are cut to the first 8, and a negative count becomes 0.
  count = std::clamp(n, 0, 8);
  if (!v) count = 0;
  for (int i = 0; i < count; ++i) values[i] = v[i];
  for (int i = count; i < 8; ++i) values[i] = 0.0f;
}

// Gives the strict order that the set and multimap need: (5) comes before (1, 2) because it is
// shorter, and equal tuples compare false both ways, which makes them one key.
bool CIndpDataLess::operator()(const CIndpData& a, const CIndpData& b) const {
  if (a.count != b.count) return a.count < b.count;
  for (int i = 0; i < a.count; ++i) {
    if (a.values[i] < b.values[i]) return true;
    if (b.values[i] < a.values[i]) return false;
  }
  return false;
}
