// The strong couplings of a level, first two steps of a coarsening step (both families):
//
//   sortStrong<V, H, E>   the row sort: per row with a diagonal >= 0 and a negative coupling,
//                         the most negative coupling (the first of equal ones) moves to the
//                         front, t = smallest × ESTR, and the row is partitioned so that the
//                         couplings <= t stand first; the diagonal's column slot JA(d) gets the
//                         position of the last of them. Other rows are left as they are (JA(d)
//                         keeps the row number). V is the type of the values, H the type the
//                         running smallest and largest value and t are held in, E the factor's.
//                         The rows run in the library's row blocks (kernels/blocks.h:
//                         NB = min(threads, n)), one per thread; rows are independent.
//   countStrong           the transposed strong-coupling counts, pattern only: R(j) counts the
//                         rows that strongly depend on row j (serially for one thread, else by
//                         per-block columns of INUTMP, n × NB, summed per row), then the starts
//                         IWF(first+o) = 1 .. IWF(last+o+1) = S+1, R(j) := IWF(j+o), S and M
//                         (the largest count).
//
// Neither result depends on the thread count. The named members are thin instantiations on
// views whose first index may be shifted (the C members' row and entry origins).
#pragma once

#include <cstdint>
#include <type_traits>

#include "kernels/blocks.h"
#include "setup/prec.h"

namespace amg {

// A 1-based view whose first element is element origin+1: view(i) = p[i - origin - 1]. With
// an extent the indices are checked in debug builds.
template <class T>
class Shifted {
 public:
  Shifted(T* p, int64_t origin = 0, int64_t extent = -1) : p_(p), origin_(origin), n_(extent) {}
  // A read-only view of a writable one.
  template <class U>
    requires std::is_same_v<T, const U>
  Shifted(const Shifted<U>& o) : p_(o.p_), origin_(o.origin_), n_(o.n_) {}
  T& operator()(int64_t i) const {
#ifndef NDEBUG
    if (n_ >= 0 && (i <= origin_ || i > origin_ + n_))
      detail::indexOutOfBounds("shifted view", i, origin_ + 1, origin_ + n_);
#endif
    return p_[i - origin_ - 1];
  }

 private:
  template <class>
  friend class Shifted;
  T* p_;
  int64_t origin_;
  int64_t n_;
};

// The row sort of rows first..last. onlyFirst: the option rule of the double family (only the
// most negative coupling is strong). IBKS goes through the allocation check with `label`.
template <class V, class H, class E>
void sortStrong(const E& ESTR, Shifted<V> A, Shifted<const int> IA, Shifted<int> JA,
                const int& first, const int& last, const int& threads, bool onlyFirst,
                const char* label, const int& ITERINF, int& IDERROR);

// The transposed counts of rows first..last; IWF is the whole work array (1-based), R the row
// section (R(j) for the rows of the level). Labels "<name> IBKS" and "<name> INUTMP".
void countStrong(Shifted<const int> IA, Shifted<const int> JA, int* IWF, Shifted<int> R, int& S,
                 int& M, const int& o, const int& first, const int& last, const int& threads,
                 const char* name, const int& ITERINF, int& IDERROR);

// ---- the named routines of both families ----
// The factors are the level's pair {ESTR, ESDP}; only ESTR is read.

void DRWSRTSNC01(const double* ESTR, double* A, const int* IA, int* JA, const int& I0,
                 const int& I1, const int& NTHREAD, const int& ITERINF, int& IDERROR,
                 const int* IOPT);
void SRWSRTSNC01(const float* ESTR, float* A, const int* IA, int* JA, const int& FIRST,
                 const int& LAST, const int& NTHREAD, const int& ITERINF, int& IDERROR);
// The double level 1: smallest, largest and threshold held in float, values moved unchanged.
void SRWSRTSNC01D(const float* ESTR, double* A, const int* IA, int* JA, const int& FIRST,
                  const int& LAST, const int& NTHREAD, const int& ITERINF, int& IDERROR);
// IA holds rows NROW1+1 .., A and JA positions NNZ1+1 .. (the level-1 row and entry counts).
void SRWSRTSNC01C(const float* ESTR, float* A, const int* IA, int* JA, const int& FIRST,
                  const int& LAST, const int& NROW1, const int& NROWLIM, const int& NNZ1,
                  const int& NPOS, const int& NTHREAD, const int& ITERINF, int& IDERROR);

void DNWKJSTRT(const int* IA, const int* JA, int* IWF, int* X, int& NS, int& NX, const int& O,
               const int& I0, const int& I1, const int& NTHREAD, const int& ITERINF,
               int& IDERROR);
void SNWKJSTRT(const int* IA, const int* JA, int* IWF, int* R, int& S, int& M, const int& O,
               const int& FIRST, const int& LAST, const int& NTHREAD, const int& ITERINF,
               int& IDERROR);
void SNWKJSTRT01D(const int* IA, const int* JA, int* IWF, int* R, int& S, int& M, const int& O,
                  const int& FIRST, const int& LAST, const int& NTHREAD, const int& ITERINF,
                  int& IDERROR);
// IA covers rows R0+1 .. R1 and JA positions P0+1 .. P1 of the hierarchy's numbering.
void SNWKJSTRT01C(const int* IA, const int* JA, int* IWF, int* R, int& S, int& M, const int& O,
                  const int& FIRST, const int& LAST, const int& R0, const int& R1,
                  const int& P0, const int& P1, const int& NTHREAD, const int& ITERINF,
                  int& IDERROR);

}  // namespace amg
