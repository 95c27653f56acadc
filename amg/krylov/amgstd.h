// The stand-alone multigrid test (DAMGSTDALONE, SAMGSTDALONE: one template over the
// hierarchy's value type): the set-up of the AMG solve with the set-up saved, then the
// component loop and the decision of krylov/stdalone.h.
//
//   1      nesting on (the caller's state put back at every return), IOPT(3) := 1 for the
//          whole test (its entry value put back at every return, failures included)
//   2      MSIZECHK; a positive status returns at once
//   3      ALLCAMGPRE of the family with the capacity 20
//   4      NSYSW >= 2 and IAMGPW > 0: ILOEND, IUPSTR again with N entries ("<F>AMGSTDALONE
//          ILOEND IUPSTR"), REARRMTX
//   5      DMALLOCPARA (steps 2-5: prepareSetup, shared with the AMG-CG drivers)
//   6, 7   the set-up and its save (the chain below); 2001 from any step 3-7 returns at once
//   8-12   unless ISETSTOP is 300: STDLOOP, then STDDECIDE
//   13     604 or 1004: the saved record (INTSET, REASET, its tag), the family's hierarchy
//          (FREEAMG) and, when NTHRW >= 2 and MVMODE >= 8, JSGRAPH released; a 2001 of the
//          loop releases the record; any other status keeps them for the solve
//   14     REVLOPW := CPLXA (IDFP2W != 0) or CPLXB, rounded to float; status 1 becomes -1001
//
// The set-up and the save are reached through stdChain<T>(): by default the family's set-up of
// the AMG-CG drivers and the keep routine, the record tagged with this call's ISOLVER, the
// precision and IHIERBK (0 in the double family, as its drivers tag it).
// NSYSTH, the thread count the following solve hands to the set-up and the save, is
// min(NSYSW, NTHRW), or 1 in the single family with ISOLVER 6.
#pragma once

#include <array>
#include <functional>

#include "front/savset.h"
#include "krylov/stdalone.h"

namespace amg {

// The arguments of one test (argument number -> field; the single list inserts IHIERBK as 14
// and numbers the later ones one up): 1 A, 2 JA, 3 IA, 4 IU, 5 N+1 (not read, not carried),
// 6 NNZ, 7 N, 8 IDNGTV, 9 IAMGPW, 10 IHALFMX, 11 NSYSW, 12 IDFSTR, 13 IDFP2W, 14 IDFCLS,
// 15 ISETP1, 16 ISETP3, 17 ISETP4, 18 ICYCP1, 19 ISETP2, 20 ITERINF, 21 REVLOPW, 22 ITSTCOD,
// 23 ICNVCRT (not read, not carried), 24 NODENO, 25 NTHRW, 26 NSYSPAR, 27-29 NROWPAR1-3,
// 30 ISOLVER, 31 IOPT.
struct StdAloneArgs {
  double* A = nullptr;
  int* JA = nullptr;
  const int* IA = nullptr;
  const int* IU = nullptr;
  int NNZ = 0, N = 0;
  const int* IDNGTV = nullptr;
  int IAMGPW = 0, IHALFMX = 0, NSYSW = 1, IDFSTR = 0, IDFP2W = 0, IHIERBK = 1, IDFCLS = 0;
  int ISETP1 = 0, ISETP3 = 0, ISETP4 = 0;
  int* ICYCP1 = nullptr;
  int ISETP2 = 0, ITERINF = 0;
  float* REVLOPW = nullptr;
  int* ITSTCOD = nullptr;
  const int* NODENO = nullptr;
  int NTHRW = 1, NSYSPAR = 0, NROWPAR1 = 0, NROWPAR2 = 0, NROWPAR3 = 0, ISOLVER = 3;
  int* IOPT = nullptr;
};

// The words the test holds for the set-up and the save: the size check's counts (NEQ in
// loop.NEQ, NNZC, NPOS), the allocation's sizes (NNZT, NROWT), and what the set-up returns
// (loop.ISTUP, LUFLAG, NLEV, IMAPOFF, the complexities, the stop marker and the product mode).
template <class T>
struct StdSetupWords {
  StdLoopArgs loop;
  std::array<int, 6> NNZC{}, NPOS{}, NNZT{}, NROWT{};
  int NSYSTH = 1;
  T CPLXA = 0, CPLXB = 0;
  int ISETSTOP = 0, MVMODE = 1;
  AmgSetupWords rest;  // the set-up's other words (NNZB, the thread plan), for the save
};

// The set-up (step 6) with the saved adaptation value and its working copy, and the save of
// what it returned (step 7, IOPT(3) 1). Each sets the status: 2001 after a failed allocation,
// 1 when the set-up raised REVLOPW, 604 with ISETSTOP 300 when the only component is unfit;
// any other positive status of the set-up ends the test at once.
template <class T>
struct StdChain {
  std::function<void(const StdAloneArgs& a, StdSetupWords<T>& w, T& SAVED, T& WORK, int& status)>
      setup;
  std::function<void(const StdAloneArgs& a, const StdSetupWords<T>& w, int& status)> save;
};
template <class T>
StdChain<T>& stdChain();

template <class T>
class StdChainGuard {
 public:
  StdChainGuard() : saved_(stdChain<T>()) {}
  ~StdChainGuard() { stdChain<T>() = saved_; }
  StdChainGuard(const StdChainGuard&) = delete;
  StdChainGuard& operator=(const StdChainGuard&) = delete;
  StdChain<T>& chain() { return stdChain<T>(); }

 private:
  StdChain<T> saved_;
};

template <class T>
void AMGSTDALONE(const StdAloneArgs& a);

}  // namespace amg
