// The engine's view of the process environment.
#include "control/engenv.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Reads one environment variable into a caller's buffer; unset and empty variables both give 0,
// and N <= 0 leaves BUF untouched.
int env_get(const char* NAME, char* BUF, int N) {
  if (N <= 0) return 0;
  const char* v = std::getenv(NAME);
  const size_t len = v ? std::strlen(v) : 0;
  const int n = static_cast<int>(std::min(len, static_cast<size_t>(N)));
  if (n > 0) std::memcpy(BUF, v, static_cast<size_t>(n));
  if (n < N) BUF[n] = '\0';
  return n;
}
