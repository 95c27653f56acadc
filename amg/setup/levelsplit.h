// The last set-up step of a system of several components (both families, one template over the
// value type T):
//
//   REARRMTXAMG<T>  every smoothed level 1..M-1 of one component (the transfer mode's
//                   injection levels are not smoothed) split in place, row by row: the diagonal,
//                   then the couplings to lower rows, then the others, each part in its previous
//                   order; LEND(i) is the position of the row's last lower coupling (IA(i)
//                   without one). The last row of a level ends where its weights begin. The rows
//                   run in the library's row blocks (min(threads, rows) of them), one nested
//                   region per level.
//   RCDAMG<T>       per component, in IPORD order on a team of the component region: LEND<k>
//                   anew and the split (a component not suitable for AMG as if it had two
//                   levels, a diagonal one not at all), then the coarsest-level factors unless
//                   the LU flag is 1 or the status below -109; a zero pivot sets the LU flag to 1.
//
// Each component writes only its own arrays and words; a failed allocation (labels
// "<F>RCDAMG LENDk", "<F>REARRMTXAMG ALW1 AUP1 LOWER1 UPPER1") makes IDERROR 2001 after the
// region, and the components not started yet are skipped.
#pragma once

#include "setup/coarselu.h"
#include "setup/prec.h"

namespace amg {

// The factorisation the step calls; a test may put a double in (CoarsestLuGuard).
template <class T>
struct CoarsestLu {
  void (*factor)(const T*, const int*, const int*, const int*, const int*, const int&,
                 const int&, const int&, int&, const int&, int&);
};
template <class T>
CoarsestLu<T>& coarsestLu();

template <class T>
class CoarsestLuGuard {
 public:
  CoarsestLuGuard() : saved_(coarsestLu<T>()) {}
  ~CoarsestLuGuard() { coarsestLu<T>() = saved_; }
  CoarsestLuGuard(const CoarsestLuGuard&) = delete;
  CoarsestLuGuard& operator=(const CoarsestLuGuard&) = delete;
  CoarsestLu<T>& routines() { return coarsestLu<T>(); }

 private:
  CoarsestLu<T> saved_;
};

// Whether the cycle smooths level L in transfer mode ITRMOD (0: every level; 1: all but level
// 2; 2: the odd levels; any other mode: none here).
bool smoothedLevel(const int& ITRMOD, const int& L);

template <class T>
void REARRMTXAMG(T* A, int* IA, int* JA, const int* IMNA0, const int* IMXA0,
                 const int* IWF, const int* IMNAW, int* LEND, const int& M, const int& ITRMOD,
                 const int& NTHREAD, const int& ITERINF, int& IDERROR);

template <class T>
void RCDAMG(const int* NTHSTUP, const int& NSYS, const int& NTHCMP, const int& ITRMOD,
            const Six<int>& ISTUP, const Six<int>& NLEV, const Six<int>& LUFLAG,
            const int& ITERINF, int& IDERROR, const int* IOPT);

// ---- the named routines of both families ----

void DREARRMTXAMG(double* A, int* IA, int* JA, const int* IMNA0, const int* IMXA0,
                  const int* IWF, const int* IMNAW, int* LEND, const int& M, const int& ITRMOD,
                  const int& NTHREAD, const int& ITERINF, int& IDERROR, const int* IOPT);
void SREARRMTXAMG(float* A, int* IA, int* JA, const int* IMNA0, const int* IMXA0,
                  const int* IWF, const int* IMNAW, int* LEND, const int& M, const int& ITRMODE,
                  const int& NTHREAD, const int& ITERINF, int& IDERROR);

void DRCDAMG(int* NTHSTUP, const int& NSYS, const int& NTEAM1, const int& ITRMOD, int& ISTUP1,
             int& ISTUP2, int& ISTUP3, int& ISTUP4, int& ISTUP5, int& ISTUP6, int& NLEV1,
             int& NLEV2, int& NLEV3, int& NLEV4, int& NLEV5, int& NLEV6, int& LU1, int& LU2,
             int& LU3, int& LU4, int& LU5, int& LU6, const int& ITERINF, int& IDERROR,
             const int* IOPT);
void SRCDAMG(const int* NTHSTUP, const int& NSYS, const int& NTHCMP, const int& ITRMODE,
             int& ISTAT1, int& ISTAT2, int& ISTAT3, int& ISTAT4, int& ISTAT5, int& ISTAT6,
             int& NLEV1, int& NLEV2, int& NLEV3, int& NLEV4, int& NLEV5, int& NLEV6,
             int& ICSOLVE1, int& ICSOLVE2, int& ICSOLVE3, int& ICSOLVE4, int& ICSOLVE5,
             int& ICSOLVE6, const int& ITERINF, int& IDERROR);

}  // namespace amg
