// The multigrid set-up of one solve, both precision families (one template over the value type
// T; DSETUPAMG and SSETUPAMG are its instantiations). It builds, from the system matrix, the
// hierarchy of every solution component in the context's storage (A<k>, IA<k>, JA<k>, IWF<k>,
// the level ranges), the coarsest-level factors, the side-by-side thread plan, the partition
// data when the set-up works with parts, and RHS<k>/UVAL<k> with NROWT(k) entries.
//
// Sequence: entry checks and clears; part count (NPARTMIN) and first shares (NTHSPLIT);
// full-storage counts (BKNNZSIZE); level-1 matrices (GENAPPMTX) and the pattern copy of the
// largest component (AIAIIJAII); then with several components the ranking (NTHBKORD), the
// component region with its single section (the whole-system partition GLGRPHPART and, for
// upper-half storage, GENCGMTRXABK), the size estimates (BKSIZEEST), the level split and
// coarsest LU (RCDAMG); the final thread plan (NTHBKORD2); the partition steps when there are
// parts; the vectors RHS<k>/UVAL<k>. Every local array is released on every return.
//
// Part count: fixed by the problem, not by the threads: 16 parts for systems of at least 1000
// equations, 1 below (NOMINALTHREADS), and 1 when the partition switch NPREQ is 0 or less.
// Partition data are built only with 2 parts or more. Results do not depend on NTHREAD.
//
// Outcome in IDERROR: 2001 an allocation failed (the stop returned); 1 the value storage of a
// component had to be regrown (the hierarchy is complete; the caller advises a larger
// REVLOPT); 604 with ICPXSTP 300 the only component is not suitable for multigrid; 522 the
// transfer mode ITRMOD is outside 0 .. 2; 601 NSYS outside 1 .. 6 (both rejected at entry,
// nothing done).
//
// Double-finest form (single family, NSYS 1, IHALFMX not 1, I1D 1): level 1 of the hierarchy is
// the system matrix itself; A1/JA1 hold the positions NNZ1+1 .. (LBA = NNZ1+1, NNZ1 the
// system's stored entries) and IA1 the rows N1+1 .. (LBIA1 = N1+1) of levels 2 and below. The
// coarsening runs its double-finest driver, the coarsest level is factorised from that layout
// (from the system matrix itself when it is the only level), the partition steps take level 1
// from the system matrix, and the context records the form (AMGHIERIDX.LEVEL1D = 1) for the
// solution phase. NNZB(1) is NNZ1 then.
//
// Argument numbers of the two routines -> fields (k = 1 .. 6; S numbers after the D ones where
// they differ):
//    D    S    field       D    S    field          D    S    field
//    1    1    A           52-57     NNZT(k)        92-97 93-98 IMAPOFF(k)
//    2    2    REVLOPT     58-63     NROWT(k)       98   99   ICPXSTP
//    3    3    CMPLXMX     64   64   IDERROR        99   100  NTHREAD
//    4    4    CMPLXSMX    65-70     ISTUP(k)       100  101  IMVPROD
//    5    5    FACIA       71   71   IPOSCPL        101  102  NODENO
//    6    6    FACIAW      -    72   I1D            102  103  NPREQ
//    7, 8      IA, JA      72   73   ITRMOD         103-105 104-106 NPARROW, NBSMAX, NTRLIM
//    9    9    IU          73   74   MULIWF         106  107  IAMGPRE
//    10   10   IDNGTV      74   75   ITERINF        107  108  NLEFT
//    11   11   IHALFMX     75   76   ISTRAT         108  109  NPGLB
//    12   12   N           76   77   IFFMOD         109  110  NPLEV
//    13-18     NEQ(k)      77   78   NMINCRS        110-112 111-113 NTEAMR, NTHSTD, NTHXTR
//    19-24     NPOS(k)     78   79   NMINLST        113  114  NTEAM1
//    25   25   NNZ         79   80   NLEVMX         114  115  LVPART
//    26-31     NNZC(k)     80-85 81-86 LUFLAG(k)    115  -    IOPT
//    32   32   NSYS        86-91 87-92 NLEV(k)      -    116  IOPT(1) (added couplings)
//    33-38     NNZH(k)     39-44     NNZF(k)        45-50     NNZB(k)        51  NNZBT
#pragma once

#include <array>

#include "setup/prec.h"

namespace amg {

inline constexpr int kApamgBadTransferMode = 522;  // the class digit of IDIFFP1 (0 .. 2)

template <class T>
struct SetupAmgArgs {
  using S = typename AmgPrec<T>::Sizing;
  using Six = std::array<int, 6>;  // per component, [k-1]

  // The system. Read only, except in the single family's double-finest form (I1D 1, one
  // component, full storage), which keeps level 1 in A/IA/JA: the coarsening and the partition
  // steps reorder A and JA inside each row (row pointers, diagonal-first rows and the matrix
  // itself stay the same).
  double* A = nullptr;
  const int* IA = nullptr;
  int* JA = nullptr;
  const int* IU = nullptr;      // component of each equation
  const int* IDNGTV = nullptr;  // 12 sign flags: 1 negates component k's level 1
  const int* NODENO = nullptr;  // node of each equation (whole-system partition)
  const int* IOPT = nullptr;    // 5 options: (1) added couplings / inheritance, (2) one thread
  int N = 0;                    // equations
  int NNZ = 0;                  // stored entries
  int NSYS = 1;                 // components, 1 .. 6
  int IHALFMX = 0;              // 1: upper-half storage
  Six NEQ{};                    // equations of each component (MSIZECHK)
  Six NPOS{};                   // positive couplings of each component's block (MSIZECHK)
  Six NNZC{};                   // stored entries of each component's block (MSIZECHK)

  // Factors: in/out. The one-component path raises them; the side-by-side path works on
  // per-component copies and leaves them as they were.
  float REVLOPT = 2.5f;  // value storage per level-1 entry
  T CMPLXMX = T(0);      // largest complexity (kept when IPOSCPL != 0)
  T CMPLXSMX = T(0);     // largest complexity x entry ratio (kept when IPOSCPL == 0)
  S FACIA = S(2.5);      // the caller's saved row factor
  S FACIAW = S(2.5);     // its working copy

  // Controls.
  int IPOSCPL = 1;   // 0: positive couplings lumped into the diagonal
  int I1D = 0;       // single family: a one-component full system keeps level 1 in double
  int ITRMOD = 0;    // transfer mode 0 .. 2
  int MULIWF = 4;    // IWF<k> entries per equation
  int ITERINF = 0;
  int ISTRAT = 5;    // coarsening strategy
  int IFFMOD = 2;
  int NMINCRS = 300;  // in/out: minimum level size (the coarsening may lower it)
  int NMINLST = 5;
  int NLEVMX = 20;
  int NTHREAD = 1;    // threads of the solve (1 below 1000 equations)
  int NPREQ = 0;      // partition switch: parts only when above 0
  int NPARROW = 3000, NBSMAX = 3000, NTRLIM = 1000;  // row limits of the partition steps
  int IAMGPRE = 0;
  int NTEAM1 = 1;     // min(NSYS, NTHREAD)

  // Counts: out (NNZT, NROWT in/out: the capacities of A<k>/JA<k> and IA<k>).
  Six NNZH{}, NNZF{}, NNZB{};
  int NNZBT = 0;
  Six NNZT{}, NROWT{};

  // Results.
  int IDERROR = 0;
  Six ISTUP{};    // 0 built, -110 diagonal, -111 not suitable for multigrid, 2001 failed
  Six LUFLAG{};   // in/out: 2 coarsest level factorised, 1 smoothed
  Six NLEV{};     // levels of each hierarchy
  Six IMAPOFF{};  // map offset of each component in IWF<k>
  Six NSIZE{};    // size estimates of the hierarchies (the thread plan's weights)
  int ICPXSTP = 0;  // 300: the only component is not suitable for multigrid
  int IMVPROD = 1;  // in/out: 8 when the whole-system partition of the product was built
  int NLEFT = 0, NTEAMR = 0, NTHSTD = 1, NTHXTR = 0;  // the solution phase's thread plan
  int NPGLB = 1;    // parts of the whole-system partition
  int NPLEV = 1;    // parts of every level's thread partition
  int LVPART = 20;  // deepest level with thread partitions
};

template <class T>
void SETUPAMG(SetupAmgArgs<T>& X);

// Wall-clock seconds of the last set-up's stages, for the benchmarks: the counts and level-1
// matrices, the component region (with the whole-system partition beside it), the estimates
// with the level split and coarsest factors, and the tail.
struct SetupTimes {
  double level1 = 0, region = 0, split = 0, tail = 0;
};
const SetupTimes& lastSetupTimes();

// The driver's words that both paths share; the arrays are released when the driver returns.
template <class T>
struct SetupLocals {
  using S = typename AmgPrec<T>::Sizing;
  std::array<S, 6> CMPLXLM{}, CSCAL{};  // storage factor and entry ratio of each component
  std::array<int, 6> LBA{};             // first index of A<k>/JA<k>
  std::array<int, 6> STATUS{};          // of the level-1 construction: 0 built, -110 not
  int LBIA1 = 1;                        // first row of IA1 (single family's double level 1)
  bool level1Outside = false;           // the double-finest form
  int KMAX = 1, MAXN = 0, NNZMAX = 0;   // the component whose pattern IAII/JAII hold
  Alloc1<int32_t> GPGRAPH, GPGRAPH2;    // part of each equation (whole-system partitions)
};

void DSETUPAMG(SetupAmgArgs<double>& X);
void SSETUPAMG(SetupAmgArgs<float>& X);

}  // namespace amg
