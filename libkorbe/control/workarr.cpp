// Checked views of the work array.
#include "control/workarr.h"

#include <stdexcept>
#include <string>

namespace {

bool aligned8(const void* p) { return reinterpret_cast<uintptr_t>(p) % 8 == 0; }

// For real slices n counts reals, while start and mamax count words.
[[noreturn]] void outside(const char* what, int64_t start, int64_t n, int64_t mamax) {
  throw std::out_of_range(std::string("work array: slice of ") + std::to_string(n) + " " +
                          what + " at word " + std::to_string(start) + " outside 1.." +
                          std::to_string(mamax));
}

}  // namespace

// Throws where clampWord saturates, because a saturated index would address a different word.
int32_t wordIndex(int64_t i) {
  if (i > INT32_MAX || i < INT32_MIN)
    throw std::overflow_error("work array: index " + std::to_string(i) +
                              " does not fit into a 32-bit word");
  return static_cast<int32_t>(i);
}

double* realsAt(int32_t* w) {
  if (!aligned8(w)) throw std::invalid_argument("work array: reals at a word not 8-byte aligned");
  return reinterpret_cast<double*>(w);
}
// The cast only reuses the alignment check; nothing is written and the result is const again.
const double* realsAt(const int32_t* w) { return realsAt(const_cast<int32_t*>(w)); }

WorkArray::WorkArray(int32_t* a, int64_t mamax) : a_(a), n_(mamax) {
  // A null base is accepted only for an array of zero words.
  if (mamax < 0 || (mamax > 0 && !a))
    throw std::invalid_argument("work array: no storage for " + std::to_string(mamax) + " words");
  if (a && !aligned8(a)) throw std::invalid_argument("work array: base not 8-byte aligned");
}

int32_t* WorkArray::ints(int64_t start, int64_t n) const {
  if (n < 0 || !sliceFits(start, n, n_)) outside("integers", start, n, n_);
  return a_ + (start - 1);
}

double* WorkArray::reals(int64_t start, int64_t n) const {
  // The division bounds n before realWords multiplies it, so the product cannot overflow. With 10
  // words, one real fits at word 9 but not at word 10.
  if (n < 0 || n > INT64_MAX / kNWDBL || !sliceFits(start, realWords(n), n_))
    outside("reals", start, n, n_);
  // Word i lies 4 * (i - 1) bytes past the aligned base, a multiple of 8 only for odd i.
  if (start % 2 == 0)
    throw std::invalid_argument("work array: real slice at even word " + std::to_string(start));
  return reinterpret_cast<double*>(a_ + (start - 1));
}
