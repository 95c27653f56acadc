// The coarsening of one solution component (both families, one template over the value type T:
// float for the S routines, double for the D routines):
//
//   CRSNGDRV<T>   the driver: on a fresh start (coarsening flag 1, resume level 0) the storage
//                 factor, LU flag and level count are cleared, the row-sum test sets the LU
//                 flag (1 also sets the minimum level size to 30) and the ESTR/ESDP tables are
//                 filled from the strategy; then the level loop.
//   CRSNGBK<T>    the level loop: levels L = L0, L0+1, ... each built from level L-1 by the row
//                 sort, the transposed counts, the C/F splitting, the interpolation weights and
//                 the Galerkin product, then the injection compaction; stop rules, pause and
//                 resume, the storage-growth and restart exits (status 1, 2: resume at L;
//                 status 3: everything below level 1 dropped), the closing pass (fine-point
//                 map, its checks, the value check of the coarse levels) and the last-level
//                 choice.
//   ROWSUMCHK<T>  the row-sum test (thresholds in AmgPrec<T>)
//   CRSPARUPD<T>  the bookkeeping of a storage shortage: resume level, row start restored,
//                 high-water mark, extrapolated storage factor
//   CRSNGINJ<T>   the compaction of an injection level
//   CRSLEVSEL     the last-level choice and the "not suitable for AMG" test (shared)
//   IDFPVEC01     the fine-point map of the closing pass (shared)
//
// The double-finest form (float only, FineLevel1D given): level 1 is the caller's double
// matrix, levels 2 and below are in the float arrays, IA holding rows N+1 .. (row i is element
// i - N) and A/JA positions NNZ+1 .. (position p is element p - NNZ). The step from level 1 runs
// the D members on the double level (row-sum test in double as well), the deeper steps the C
// members on the offset arrays; everything else is the same loop. Whatever way the loop ends,
// every row of the double level again holds its own number in its diagonal's column slot (the
// row sort keeps a position there while a step runs); the row sort's order inside the rows
// stays.
//
// One component's arrays: the level matrices and weight rows in A/JA by position, the rows of
// all levels numbered together in IA, the weight-row starts in IWF and, from IMAPOFF on, the
// row section R(x) = IWF(IMAPOFF + x - 1). All pointers are to element 1.
#pragma once

#include <atomic>

#include "setup/prec.h"

namespace amg {

inline constexpr int kStatNotSuitable = -111;  // only level 1 left although it is large

// The arguments of the driver and the level loop (the named routines' long lists, by role).
template <class T>
struct CoarsenArgs {
  T* A;            // values of all levels and weight rows
  T* ESTR;         // factors per level (written by a fresh start of the driver)
  T* ESDP;
  int N;           // rows of level 1
  int* IA;
  int* JA;
  int NROWT;       // first row limit: the rows IA can hold (status 2)
  int NNZT;        // position capacity of A/JA (status 1)
  int NNZ;         // entries of level 1
  int ISTRAT;      // strategy of the ESTR table
  int IPOSCPL;     // estimate switch (read by the interpolation)
  int ITRMOD;      // transfer mode 0, 1 or 2
  int IFFMOD;      // fallback mode of the interpolation
  int* IWF;        // weight-row starts and row section
  int* ICLR;       // marks, LENCLR entries
  int *IMNA0, *IMXA0, *IMNAW, *IMXAW;
  int* ISTRFP;     // first F point per level
  int& NMINCRS;    // minimum level size (30 after a vanishing row-sum test)
  int NMINLST;     // floor of the last-level choice
  int NLEVMX;      // level capacity
  T& CMPLX;        // storage factor
  T& CMPLXF;       // its copy when the hierarchy is finished
  T CMPLXLM;       // extrapolation threshold of the storage growth
  int& ISTUP;      // status: 0, 1, 2, 3, -111, 2001
  int& LUFLAG;
  int& NLEV;
  int IMAPOFF;     // start of the row section in IWF
  int& ICRSFLG;    // 1 to coarsen; 2 when the hierarchy is complete
  int& IRESTRT;    // resume level, 0 for a fresh start
  int ITERINF;
  int& MAXEND;     // high-water mark of A/JA
  int LENCLR;      // second row limit: entries of ICLR (status 3)
  int ISTOPLV;     // pause level, 0 for none
  int NTHREAD;
  const int* IOPT; // option array of the double family's row sort; nullptr in the single one
  // When set, the threads the steps may use from now on (read at the start of every step; a
  // region beside the coarsening that has finished hands its thread over). The results do not
  // depend on it.
  const std::atomic<int>* LIVETHREADS = nullptr;
};

// The double level 1 of the double-finest form: values, row starts (N+1 of them) and columns.
struct FineLevel1D {
  double* A = nullptr;
  const int* IA = nullptr;  // read only
  int* JA = nullptr;
};

// D: the double level 1 of the double-finest form (float only), nullptr for the block form.
template <class T>
void CRSNGDRV(const CoarsenArgs<T>& g, const FineLevel1D* D = nullptr);
template <class T>
void CRSNGBK(const CoarsenArgs<T>& g, const FineLevel1D* D = nullptr);

template <class T>
void ROWSUMCHK(const T* A, const int* IA, const int& N, int& LUFLAG);

// ROWOFF: the row offset of IA (IA(i) is element i - ROWOFF).
template <class T>
void CRSPARUPD(int* IA, const int* IMNA0, const int* IMXA0, int& IRESTRT, const int& L,
               const int& E, int& MAXEND, const int& NNZ, const T& ESTR, const int& NMINCRS,
               T& CMPLX, const T& PREV, T& H, const T& CMPLXLM, const int& ROWOFF);

// ROWOFF, ENTOFF: the row offset of IA and the entry offset of A/JA.
template <class T>
void CRSNGINJ(T* A, int* IA, int* JA, const int* IMNA0, const int* IMXA0, int* IWF,
              const int* IMNAW, const int* IMXAW, const int& ITRMOD, const int& L,
              const int& ROWOFF = 0, const int& ENTOFF = 0);

// Whether level F of a hierarchy of NLEV levels has had its matrix compacted away.
bool injectionCompacted(const int* IMNA0, const int* IMXA0, const int& ITRMOD, const int& F,
                        const int& NLEV, const int& NMINCRS, const int& NLEVMX);

void CRSLEVSEL(int& ISTUP, int* IA, const int* IMNA0, const int* IMXA0, const int* IWF,
               const int* IMNAW, int& NLEV, const int& NMINCRS, const int& NMINLST,
               const int& ITERINF);

void IDFPVEC01(const int* IMNA0, const int* IMXA0, const int* ICLR, int* R, const int* ISTRFP,
               const int& NLEV, int& ISTAT, const int& NTHREAD);

// A test hook (block form only): called after each coarse level L is built (before its compaction step), with
// the component's arrays; it may change the level's values to exercise the closing checks.
template <class T>
struct CoarseningHooks {
  void (*afterLevel)(int L, T* A, const int* IA, const int* IMNA0, const int* IMXA0) = nullptr;
};
template <class T>
CoarseningHooks<T>& coarseningHooks();

// ---- the named routines of both families ----

void DCRSNGDRV(double* A, double* ESTR, double* ESDP, const int& N, int* IA, int* JA,
               const int& NROWT, const int& NNZT, const int& NNZ, const int& ISTRAT,
               const int& IPOSCPL, const int& ITRMOD, const int& IFFMOD, const int& MULIWF,
               int* IWF, int* ICLR, int* IMNA0, int* IMXA0, int* IMNAW, int* IMXAW, int* ISTRFP,
               int& NMINCRS, const int& NMINLST, const int& NLEVMX, double& CMPLX,
               double& CMPLXF, const double& CMPLXLM, int& ISTUP, int& LUFLAG, int& NLEV,
               const int& IMAPOFF, int& ICRSFLG, int& IRESTRT, const int& ITERINF, int& MAXEND,
               const int& LENCLR, const int& ISTOPLV, const int& NTHREAD, const int* IOPT);
void SCRSNGDRV(float* A, float* ESTR, float* ESDP, const int& N1, int* IA, int* JA,
               const int& NROWLIM1, const int& NPOS, const int& NNZB, const int& ICSTRAT,
               const int& IESTIM, const int& ITRMODE, const int& IFFMOD, const int& UNUSED14,
               int* IWF, int* ICLR, int* IMNA0, int* IMXA0, int* IMNAW, int* IMXAW, int* ISTRFP,
               int& NSMALL, const int& NFLOOR, const int& MXLEV, float& CMPLX, float& CMPLXF,
               const float& FACA, int& ISTAT, int& ICSOLVE, int& NLEV, const int& N0,
               int& ICRSFLG, int& IRESUME, const int& ITERINF, int& MAXEND,
               const int& NROWLIM2, const int& ISTOPLV, const int& NTHREAD);

// The double-finest form: the block driver's arguments 1 .. 34, then the double level 1
// (A1D, IA1D, JA1D), then the block driver's 35 .. 38. A, IA and JA are received as their
// elements NNZB+1 and N1+1.
void SCRSNGDRV1D(float* A, float* ESTR, float* ESDP, const int& N1, int* IA, int* JA,
                 const int& NROWLIM1, const int& NPOS, const int& NNZB, const int& ICSTRAT,
                 const int& IESTIM, const int& ITRMODE, const int& IFFMOD,
                 const int& UNUSED14, int* IWF, int* ICLR, int* IMNA0, int* IMXA0, int* IMNAW,
                 int* IMXAW, int* ISTRFP, int& NSMALL, const int& NFLOOR, const int& MXLEV,
                 float& CMPLX, float& CMPLXF, const float& FACA, int& ISTAT, int& ICSOLVE,
                 int& NLEV, const int& N0, int& ICRSFLG, int& IRESUME, const int& ITERINF,
                 double* A1D, int* IA1D, int* JA1D, int& MAXEND, const int& NROWLIM2,
                 const int& ISTOPLV, const int& NTHREAD);

void DCRSNGBK(double* A, double* ESTR, double* ESDP, const int& N, int* IA, int* JA,
              const int& NROWT, const int& NNZT, const int& NNZ, const int& IPOSCPL,
              const int& ITRMOD, const int& IFFMOD, int* IWF, int* ICLR, int* IMNA0, int* IMXA0,
              int* IMNAW, int* IMXAW, int* ISTRFP, int& NMINCRS, const int& NMINLST,
              const int& NLEVMX, double& CMPLX, double& CMPLXF, const double& CMPLXLM,
              int& ISTUP, int& LUFLAG, int& NLEV, const int& IMAPOFF, int& ICRSFLG,
              int& IRESTRT, const int& ITERINF, int& MAXEND, const int& LENCLR,
              const int& ISTOPLV, const int& NTHREAD, const int* IOPT);
void SCRSNGBK(float* A, int* IA, int* JA, int* IWF, int* ICLR, const int& IESTIM,
              const int& ITRMODE, const int& IFFMOD, const int& NPOS, const int& NROWLIM1,
              const int& N1, int& ICSOLVE, int& NLEV, int& ICRSFLG, float* ESTR, float* ESDP,
              int& ISTAT, const int& NNZB, int& NSMALL, const int& NFLOOR, int* IMNA0,
              int* IMXA0, int* IMNAW, int* IMXAW, int* ISTRFP, const int& MXLEV, const int& N0,
              float& CMPLX, float& CMPLXF, const float& FACA, int& IRESUME,
              const int& ITERINF, int& MAXEND, const int& NROWLIM2, const int& ISTOPLV,
              const int& NTHREAD);

// The block loop's 36 arguments with the double level 1 inserted after the second row limit.
void SCRSNGBK1D(float* A, int* IA, int* JA, int* IWF, int* ICLR, const int& IESTIM,
                const int& ITRMODE, const int& IFFMOD, const int& NPOS, const int& NROWLIM1,
                const int& N1, int& ICSOLVE, int& NLEV, int& ICRSFLG, float* ESTR, float* ESDP,
                int& ISTAT, const int& NNZB, int& NSMALL, const int& NFLOOR, int* IMNA0,
                int* IMXA0, int* IMNAW, int* IMXAW, int* ISTRFP, const int& MXLEV,
                const int& N0, float& CMPLX, float& CMPLXF, const float& FACA, int& IRESUME,
                const int& ITERINF, int& MAXEND, const int& NROWLIM2, double* A1D, int* IA1D,
                int* JA1D, const int& ISTOPLV, const int& NTHREAD);

void DROWSUMCHK(const double* A, const int* IA, const int* JA, const int& N, int& LUFLAG);
void SROWSUMCHK(const float* A, const int* IA, const int* JA, const int& N1, int& ICSOLVE);

void DCRSPARUPD(int* IA, const int* IMNA0, const int* IMXA0, int& IRESTRT, const int& L,
                const int& E, int& MAXEND, const int& NNZ, const double& ESTR,
                const int& NMINCRS, double& CMPLX, const double& PREV, double& H,
                const double& CMPLXLM);
void SCRSPARUPD(int* IA, const int* IMNA0, const int* IMXA0, int& IRESUME, const int& K,
                const int& C, int& MAXEND, const int& NNZB, const float* FACTORS,
                const int& NSMALL, float& CMPLX, const float& PREV, float& H,
                const float& FACA);
// IA holds the rows after ROWOFF (row i is element i - ROWOFF).
void SCRSPARUPD2(int* IA, const int* IMNA0, const int* IMXA0, int& IRESUME, const int& K,
                 const int& C, int& MAXEND, const int& NNZB, const float* FACTORS,
                 const int& NSMALL, float& CMPLX, const float& PREV, float& H,
                 const float& FACA, const int& ROWOFF);

void DCRSNGINJ(double* A, int* IA, int* JA, const int* IMNA0, const int* IMXA0, int* IWF,
               const int* IMNAW, const int* IMXAW, const int& ITRMOD, const int& L,
               const int& NTHREAD);
void SCRSNGINJ(float* A, int* IA, int* JA, const int* IMNA0, const int* IMXA0, int* IWF,
               const int* IMNAW, const int* IMXAW, const int& ITRMODE, const int& K,
               const int& NTHREAD);
// IA holds rows NROW1+1 .. NROWLIM, A and JA positions NNZ1+1 .. NPOS (received as those
// elements).
void SCRSNGINJ1D(float* A, int* IA, int* JA, const int* IMNA0, const int* IMXA0, int* IWF,
                 const int* IMNAW, const int* IMXAW, const int& ITRMODE, const int& K,
                 const int& NROW1, const int& NROWLIM, const int& NNZ1, const int& NPOS,
                 const int& NTHREAD);

}  // namespace amg
