// What differs between the two precision families of the multigrid set-up, and the small
// helpers their shared code needs.
//
//   AmgPrec<float>   the single-precision routines (S...): values and sizing in float
//   AmgPrec<double>  the double-precision routines (D...): values and sizing in double
//
// The set-up is one code base templated over the value type T; the S and D routines are thin
// instantiations. Only the real differences are members here: the family letter of the
// routine names, the value group of the context, the sizing type (FACTR, FACA<k>, RATB<k>;
// FACTA and REVLOPT are float in both families), the level-1-outside form that only the
// single family has, the conversion of a system value into the family's type, the guard of
// huge diagonals and the lumping threshold of the full level-1 matrix.
//
// The index arrays (AMGHIERIDX), the factors (AMGLUFAC, double in both) and the transfer
// tables (AMGTRANSF) are shared, so only one family holds a hierarchy at a time.
#pragma once

#include <array>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "front/alloc.h"
#include "front/context.h"

namespace amg {

template <class T>
struct AmgPrec;

template <>
struct AmgPrec<float> {
  using Value = float;
  using Sizing = float;
  static constexpr char kFamily = 'S';
  // Component 1 of a one-component system in full storage may keep level 1 in the double
  // system matrix, with the float arrays starting behind it.
  static constexpr bool kLevel1Outside = true;
  static HierValuesGroup<float>& values(AmgContext& C) { return C.SAMGHIER; }
  // A double value of the system in float, clipped to the float range (a plain conversion
  // would make values beyond FLT_MAX infinite).
  static float fromDouble(double v) {
    if (v > static_cast<double>(FLT_MAX)) return FLT_MAX;
    if (v < -static_cast<double>(FLT_MAX)) return -FLT_MAX;
    return static_cast<float>(v);
  }
  // The extraction stores a diagonal above 1e40 as 1e35 (then the clip of fromDouble).
  static float extractedDiagonal(double d) { return d > 1e40 ? 1e35f : fromDouble(d); }
  // A coupling above this counts as positive in the in-place lumping.
  static constexpr float kLumpAbove = 1e-38f;
  // The row-sum test: a row fails above the first bound, the mean must stay below the second.
  static constexpr float kRowSumRow = 1e-5f;
  static constexpr float kRowSumMean = 1e-6f;
  // The storage growth extrapolates from 1.0 on every level (the double family from the
  // factor the previous level reached).
  static constexpr bool kGrowthFromPrevious = false;
};

template <>
struct AmgPrec<double> {
  using Value = double;
  using Sizing = double;
  static constexpr char kFamily = 'D';
  static constexpr bool kLevel1Outside = false;
  static HierValuesGroup<double>& values(AmgContext& C) { return C.DAMGHIER; }
  static double fromDouble(double v) { return v; }
  static double extractedDiagonal(double d) { return d; }
  static constexpr double kLumpAbove = 1e-40;
  static constexpr double kRowSumRow = 1e-8;
  static constexpr double kRowSumMean = 1e-8;
  static constexpr bool kGrowthFromPrevious = true;
};

// Couplings of magnitude up to this are negligible (both families; compared in double on the
// system values).
inline constexpr double kNegligible = 1e-38;

// A label of a routine of family T: familyLabel<float>("ALLCBKMTRX A", 3) is
// "SALLCBKMTRX A3". Every '#' of the text is replaced by the component digit.
template <class T>
std::string familyLabel(std::string_view text, int k = 0) {
  std::string s(1, AmgPrec<T>::kFamily);
  for (char c : text) s += (c == '#') ? static_cast<char>('0' + k) : c;
  return s;
}

// The six arguments of one per-component group (N1 .. N6, LENA1 .. LENA6, ...), read as X(k).
template <class V>
class Six {
 public:
  Six(V& v1, V& v2, V& v3, V& v4, V& v5, V& v6) : p_{&v1, &v2, &v3, &v4, &v5, &v6} {}
  V& operator()(int k) const {
    assert(k >= 1 && k <= 6);
    return *p_[k - 1];
  }

 private:
  std::array<V*, 6> p_;
};

// A sizing product truncated toward zero to a 32-bit count; a product beyond the range gives
// the largest count, a NaN 0.
template <class S>
int32_t truncCount(S v) {
  if (!(v == v)) return 0;
  if (v >= static_cast<S>(2147483647.0)) return INT32_MAX;
  if (v <= static_cast<S>(-2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// ALLOCATE(X(LB:UB)) + ALLOCCHK: an upper bound below the lower one gives an empty array. A
// failure whose stop returned sets IDERROR to 2001 and returns false.
template <class T>
bool allocBounds(Alloc1<T>& x, int64_t lb, int64_t ub, std::string_view label,
                 const int& ITERINF, int& IDERROR) {
  const int ist = x.allocate(ub - lb + 1, label, lb);
  if (ist == 0) return true;
  ALLOCCHK(label, ist, ITERINF);
  IDERROR = kApamgAllocFailed;
  return false;
}

// ALLOCATE + ALLOCCHK of an array that must not be allocated yet: an allocated one fails as
// an exhausted memory would, and keeps its contents.
template <class T>
bool allocFresh(Alloc1<T>& x, int64_t n, std::string_view label, const int& ITERINF,
                int& IDERROR) {
  if (x.allocated()) {
    ALLOCCHK(label, kStatNoMemory, ITERINF);
    IDERROR = kApamgAllocFailed;
    return false;
  }
  return allocChecked(x, n, label, ITERINF, IDERROR);
}

}  // namespace amg
