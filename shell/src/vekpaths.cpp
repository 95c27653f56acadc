// Path and string helpers.
#include "shell/vekpaths.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <initializer_list>

#include "shell/vekerror.h"

// Paths on this system are joined with '/'.
int vekPathSeparatorMode = 2;

namespace {
constexpr int kDirMax = 260;
}

// The room counts the terminator too, so the text must leave at least 1. From a room of 8, "abc"
// leaves 5 and "/" leaves 4, but "defg" leaves 0 and is refused. A refusal lowers the room yet
// leaves the buffer as it was.
int vekAppendBounded(char* buf, const char* text, int* room) {
  if (!buf || !text || !room) {
    VEK_ARGCHECK_REPORT();
    return 0;
  }
  const int len = static_cast<int>(std::strlen(text));
  *room -= len;
  if (*room <= 0) return 0;
  std::strcat(buf, text);
  return 1;
}

int vekPathJoin(const char* dir, const char* name, char* out, int size) {
  if (!name || !out || size <= 0) {
    VEK_ARGCHECK_REPORT();
    return 0;
  }
  char work[kDirMax + 1];
  // The directory is copied before out is cleared, so both may be the same buffer. Bytes past
  // kDirMax are cut off.
  std::strncpy(work, dir ? dir : "", kDirMax);
  work[kDirMax] = '\0';
  out[0] = '\0';
  if (!*name) return 0;

  char sep[2] = {0, 0};
  switch (vekPathSeparatorMode) {
    case 0:
      break;
    case 1:
    case 2: {
      // A separator goes in unless the directory is empty or already ends with one.
      const char s = vekPathSeparatorMode == 1 ? '\\' : '/';
      const size_t n = std::strlen(work);
      if (n > 0 && work[n - 1] != s) sep[0] = s;
      break;
    }
    default:
      VEK_ARGCHECK_REPORT();
      return 0;
  }

  int room = size;
  for (const char* piece : {static_cast<const char*>(work), static_cast<const char*>(sep), name}) {
    if (!*piece) continue;
    if (!vekAppendBounded(out, piece, &room)) {
      out[0] = '\0';
      vekReport(vekSourceLine(__FILE__, __LINE__),
                "Not enough room in buffer to hold string \"%s\": %d", piece, room);
      return 0;
    }
  }
  return 1;
}

const char* vekMbNext(const char* p) {
  if (!p || !*p) return p ? p + 1 : p;
  std::mbstate_t st{};
  const size_t n = std::mbrlen(p, MB_CUR_MAX, &st);
  // An invalid or incomplete sequence counts as one byte, so a caller's loop keeps moving.
  if (n == 0 || n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) return p + 1;
  return p + n;
}

const char* vekStrRChrMb(const char* s, int c) {
  if (!s) return nullptr;
  const char* last = nullptr;
  // Stepping by whole characters keeps a trailing byte of a multibyte character from matching c.
  for (const char* p = s; *p; p = vekMbNext(p)) {
    if (static_cast<unsigned char>(*p) == static_cast<unsigned char>(c)) last = p;
  }
  return last;
}

int vekStrIndex(const char* s, int c) {
  // strchr would find the terminator for 0, so that case has its own result, apart from -1 for not
  // found.
  if (c == 0) return -2;
  if (!s) return -1;
  const char* p = std::strchr(s, c);
  return p ? static_cast<int>(p - s) : -1;
}

int vekStrTranslate(char* s, const char* from, const char* to) {
  if (!from || !to || !*from || !*to) return 3;
  if (std::strlen(from) != std::strlen(to)) return 4;
  if (!s) return 0;
  for (char* p = s; *p; ++p) {
    // Each byte is mapped once: with "ab" to "bc", the text "ab" becomes "bc", not "cc".
    if (const char* hit = std::strchr(from, *p)) *p = to[hit - from];
  }
  return 0;
}

int vekStrLower(char* s) {
  vekStrTranslate(s, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz");
  return 1;
}

char* vekCrtStrdup(const char* s) {
  if (!s) return nullptr;
  const size_t n = std::strlen(s) + 1;
  // This comes from the general heap, not vekMalloc, so it is released with std::free.
  char* p = static_cast<char*>(std::malloc(n));
  if (p) std::memcpy(p, s, n);
  return p;
}
