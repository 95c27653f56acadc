// One V-cycle on one solution component of the hierarchy, partition-parallel, with stop and
// resume (DSOL_AMGP, SSOL_AMGP: one template over the value type).
//
// The 58 arguments travel in a record, SolAmgpArgs<T> (argument number -> field):
//   1-6 A IA JA UVAL RHS IWF; 7 LUFLAG; 8 LEND; 9 IBKEND; 10 NLEV; 11 NSYS; 12 not read, not
//   carried; 13 ITRANS; 14-17 IMNA0 IMXA0 IMNAW IMXAW; 18 MAPOFF; 19 IAMGPRE; 20 NTHBK (the
//   component's thread count); 21-24 IDBP IDBPL NBP NBPL; 25 NMAX; 26 NLVPT; 27 NPART; 28 IPARSW;
//   29 ISTOP; 30-36 AU AL IAU JAU IAL JAL IPVT; 37 JRESUME; 38 KSKIP; 39 NTHSTOP; 40-42 ADLBK
//   IADLBK JADLBK (AADLBK in the double family); 43-46 IDBPX IDBPXL NBPX NBPXL; 47 NMAXL; 48-51
//   ARC IWT JRC IKF (AARC in the double family); 52-53 IWTSTR IWTEND; 54 NPARMIN; 55 NBNDSER;
//   56 NRSTMIN; 57 ITERINF; 58 IDERROR. Added: K, the component whose work vector (AMGCYCWORK
//   RSDF<K>) the restrictions use; ORDERK, the component whose order of the remaining boundary
//   positions (cycle/remorder.h) the parallel cycle makes and its sweeps use (0: none, the
//   remainder on one thread; the context's arrays of a component carry it); and a hook for
//   tests run at every poll.
//
// The cycle: level l has the rows IMNA0(l) .. IMXA0(l) and the weight rows IMNAW(l) ..
// IMXAW(l); while it works on a level below NLEV it delimits the level's last matrix row and
// last weight row by two slots of IA and IWF and puts them back before it leaves the level (on
// every return: complete, stopped, failed). The fine-row map is IWF from MAPOFF on. Injection
// levels (ITRANS 1: level 2; 2: the even levels; 0: none) are not smoothed, their right-hand
// side is restricted as it is, and on the way up they are set from the coarser level.
//
//   KPAR      the deepest level l <= min(NLVPT, NLEV) with IMXA0(l) - IMNA0(l) >= NPARMIN (0:
//   none);
//             levels 1 .. KPAR are smoothed by the P8 sweeps, deeper ones by serial sweeps
//   sweep     the forward sweeps take full rows when IAMGPRE = 1 or NSYS < 2, else the lower part
//   serial    NTHBK = 1 and IPARSW = 0: the serial cycle, UVAL zeroed, no stop words read
//   parallel  otherwise: JRESUME 0 starts afresh (UVAL zeroed), 1 .. NLEV - 1 resumes the down
//             leg at that level, NLEV + l the up leg at level l; KSKIP 1 skips the step done
//             before the stop once. Polls before each level's work on both legs, after each
//             pre-smoothing and after each interpolation: when NTHBK = NTHSTOP and ISTOP reads 2
//             (acquire, at every poll), the cycle records where it is and returns.
//
// Failure: the only allocation is the component's work vector (label "<F>RSTCALLP RSDF"), made
// when it is missing or too small for a level (CYCWORK makes it at set-up); a failure whose stop
// returned sets IDERROR to 2001 and the cycle returns with the slots restored.
#pragma once

#include <atomic>
#include <functional>

#include "cycle/p8.h"

namespace amg {

template <class T>
struct SolAmgpArgs {
  const T* A = nullptr;
  int* IA = nullptr;
  const int* JA = nullptr;
  T* UVAL = nullptr;
  T* RHS = nullptr;
  int* IWF = nullptr;
  int LUFLAG = 2;
  const int* LEND = nullptr;
  const int* IBKEND = nullptr;
  int NLEV = 1;
  int NSYS = 1;
  int ITRANS = 0;
  const int* IMNA0 = nullptr;
  const int* IMXA0 = nullptr;
  const int* IMNAW = nullptr;
  const int* IMXAW = nullptr;
  int MAPOFF = 1;
  int IAMGPRE = 0;
  int NTHBK = 1;
  const int* IDBP = nullptr;
  const int* IDBPL = nullptr;
  const int* NBP = nullptr;
  const int* NBPL = nullptr;
  int NMAX = 1;
  int NLVPT = 0;
  int NPART = 0;
  int IPARSW = 0;
  const std::atomic<int>* ISTOP = nullptr;  // null: no stop requests
  const double* AU = nullptr;
  const double* AL = nullptr;
  const int* IAU = nullptr;
  const int* JAU = nullptr;
  const int* IAL = nullptr;
  const int* JAL = nullptr;
  const int* IPVT = nullptr;
  int* JRESUME = nullptr;
  int* KSKIP = nullptr;
  int NTHSTOP = 0;
  const T* ADLBK = nullptr;
  const int* IADLBK = nullptr;
  const int* JADLBK = nullptr;
  const int* IDBPX = nullptr;
  const int* IDBPXL = nullptr;
  const int* NBPX = nullptr;
  const int* NBPXL = nullptr;
  int NMAXL = 1;
  const T* ARC = nullptr;
  const int* IWT = nullptr;
  const int* JRC = nullptr;
  const int* IKF = nullptr;
  int IWTSTR = 1;
  int IWTEND = 0;
  int NPARMIN = 10000;
  int NBNDSER = 10000;
  int NRSTMIN = 10000;
  int ITERINF = 0;
  int* IDERROR = nullptr;
  int K = 1;
  int ORDERK = 0;
  // Tests: run before every poll reads ISTOP (to raise a stop at a chosen poll).
  const std::function<void()>* pollHook = nullptr;
};

template <class T>
void SOL_AMGP(const SolAmgpArgs<T>& a);

void DSOL_AMGP(const SolAmgpArgs<double>& a);
void SSOL_AMGP(const SolAmgpArgs<float>& a);

// The arguments of the P8 sweeps of level l of the cycle's component, on NTH threads.
template <class T>
P8Args<T> levelSweepArgs(const SolAmgpArgs<T>& a, int l, int nth);

// The context's arrays of component K as the cycle reads them: hierarchy values of the family,
// indices, partitions, boundary blocks, transposed tables and coarsest factors, with the
// partition and table words (their defaults when the component has none). The caller sets the
// run words: levels, modes, threads, stop cells, limits and the status.
template <class T>
SolAmgpArgs<T> componentCycleArrays(int K);

// The deepest partition-smoothed level of a cycle (KPAR above).
int PARLEVEL(const int* IMNA0, const int* IMXA0, const int& NLEV, const int& NLVPT,
             const int& NPARMIN);

// Sizes component K's work vector for the restrictions of its NLEV levels: one double per
// weight row and one per row of the level that needs the most (kept when it is large enough
// already). IDERROR 2001 after a failed allocation whose stop returned (label "<F>RSTCALLP
// RSDF", F the family letter).
template <class T>
void CYCWORK(const int& K, const int& NLEV, const int* IMNA0, const int* IMXA0, const int* IMNAW,
             const int* IMXAW, const int& ITERINF, int& IDERROR);

}  // namespace amg
