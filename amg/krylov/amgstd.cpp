// The stand-alone multigrid test, one template over the hierarchy's value type.
#include "krylov/amgstd.h"

#include <omp.h>

#include <algorithm>
#include <type_traits>

#include "amg/apamg.h"
#include "front/alloc.h"
#include "front/context.h"
#include "front/release.h"
#include "front/solvers.h"
#include "front/threads.h"
#include "kernels/reorder.h"
#include "kernels/sizecheck.h"
#include "krylov/drivers.h"
#include "partitions/storage.h"
#include "setup/prec.h"
#include "setup/storage.h"
#include "unitio/fview.h"

namespace amg {

template <class T>
StdChain<T>& stdChain() {
  static StdChain<T> chain;
  return chain;
}
template StdChain<float>& stdChain<float>();
template StdChain<double>& stdChain<double>();

namespace {

constexpr int kLevelCapacity = 20;  // the set-up's per-level tables
constexpr int kSetupRefused = 300;  // ISETSTOP: the only component is unfit for multigrid
constexpr int kRaisedRevlopt = 1;   // the set-up's status after raising REVLOPW

template <class V>
Six<V> six(std::array<int, 6>& v) {
  return Six<V>(v[0], v[1], v[2], v[3], v[4], v[5]);
}

// IOPT(3) held at 1 for the test, its entry value back at every return.
class SaveModeHeld {
 public:
  explicit SaveModeHeld(int* IOPT) : mode_(F1<int>(IOPT)(3)), kept_(mode_) { mode_ = 1; }
  ~SaveModeHeld() { mode_ = kept_; }
  SaveModeHeld(const SaveModeHeld&) = delete;
  SaveModeHeld& operator=(const SaveModeHeld&) = delete;

 private:
  int& mode_;
  int kept_;
};

template <class T>
T& savedAdaptation(AmgContext& C) {
  if constexpr (std::is_same_v<T, float>)
    return C.ADAPT.SAMGSTDALONE;
  else
    return C.ADAPT.DAMGSTDALONE;
}

// Steps 2-7; false when the test ends at once (a size error or 2001).
template <class T>
bool setupChain(const StdAloneArgs& a, const StdChain<T>& chain, StdSetupWords<T>& w,
                int& status) {
  AmgContext& C = amgContext();
  StdLoopArgs& L = w.loop;
  MSIZECHK(a.A, a.JA, a.IA, a.IU, a.NNZ, a.NSYSW, a.N, L.NEQ[0], L.NEQ[1], L.NEQ[2], L.NEQ[3],
           L.NEQ[4], L.NEQ[5], w.NNZC[0], w.NNZC[1], w.NNZC[2], w.NNZC[3], w.NNZC[4], w.NNZC[5],
           a.IDFP2W, w.NPOS[0], w.NPOS[1], w.NPOS[2], w.NPOS[3], w.NPOS[4], w.NPOS[5],
           a.IHIERBK, a.NTHRW, a.ITERINF, status);
  if (status > 0) return false;
  ALLCAMGPRE<T>(a.IU, a.NSYSW, a.IAMGPW, kLevelCapacity, a.N, six<const int>(L.NEQ),
                six<int>(w.NNZT), six<int>(w.NROWT), a.ITERINF, status);
  if (status == kApamgAllocFailed) return false;
  if (a.NSYSW >= 2 && a.IAMGPW > 0) {
    AmgHierIdxGroup& X = C.AMGHIERIDX;
    X.ILOEND.release();
    X.IUPSTR.release();
    const std::string label = familyLabel<T>("AMGSTDALONE ILOEND IUPSTR");
    if (!allocChecked(X.ILOEND, a.N, label, a.ITERINF, status)) return false;
    if (!allocChecked(X.IUPSTR, a.N, label, a.ITERINF, status)) return false;
    REARRMTX(a.A, a.IA, a.JA, a.N, a.IU, X.ILOEND.data(), X.IUPSTR.data(), a.NTHRW, a.ITERINF,
             status, a.IOPT);
    if (status == kApamgAllocFailed) return false;
  }
  DMALLOCPARA(a.ITERINF, status);
  if (status == kApamgAllocFailed) return false;
  T& saved = savedAdaptation<T>(C);
  T work = saved;
  chain.setup(a, w, saved, work, status);
  if (status == kApamgAllocFailed) return false;
  if (chain.save) chain.save(a, w, status);
  return status != kApamgAllocFailed;
}

// Step 13 after a fail: the saved set-up, the hierarchy and the whole-matrix partition.
template <class T>
void releaseAfterFail(const StdAloneArgs& a, const StdSetupWords<T>& w) {
  AmgContext& C = amgContext();
  C.AMGSAVSET.INTSET.release();
  if constexpr (std::is_same_v<T, float>) {
    C.AMGSAVSET.SREASET.release();
    SFREEAMG();
  } else {
    C.AMGSAVSET.DREASET.release();
    DFREEAMG();
  }
  if (a.NTHRW >= 2 && w.MVMODE >= 8) C.JSGRAPH.release();
}

}  // namespace

template <class T>
void AMGSTDALONE(const StdAloneArgs& a) {
  int& status = *a.ITSTCOD;
  const StdChain<T>& chain = stdChain<T>();
  if (!chain.setup) {
    solverNotAvailable(a.ISOLVER, a.ITERINF, status);
    return;
  }
  // 1.
  OmpStateGuard nesting;
  omp_set_max_active_levels(std::max(omp_get_max_active_levels(), 2));
  const SaveModeHeld saveMode(a.IOPT);
  StdSetupWords<T> w;
  w.loop.N = a.N;
  w.loop.NSYSW = a.NSYSW;
  w.loop.NTHRW = a.NTHRW;
  w.loop.IDFCLS = a.IDFCLS;
  w.loop.IAMGPW = a.IAMGPW;
  w.loop.ITERINF = a.ITERINF;
  // The following solve's: the single BiCGStab driver sets up on one thread.
  const bool oneThread = std::is_same_v<T, float> && a.ISOLVER == 6;
  w.NSYSTH = oneThread ? 1 : std::min(a.NSYSW, a.NTHRW);
  // 2.-7.
  if (!setupChain(a, chain, w, status)) return;
  // 8.-12.
  if (w.ISETSTOP != kSetupRefused) {
    StdLoopResult<T> out;
    STDLOOP<T>(w.loop, *a.ICYCP1, out, status);
    if (status == kApamgAllocFailed) return;
    STDDECIDE(out.F, out.P, a.NSYSW, a.ISOLVER, a.ITERINF, status);
  }
  // 13.
  if (status == kApamgNotForAmg || status == kApamgTestFailed) releaseAfterFail(a, w);
  // 14.
  *a.REVLOPW = static_cast<float>(a.IDFP2W != 0 ? w.CPLXA : w.CPLXB);
  if (status == kRaisedRevlopt) status = kApamgWarnRevlopt;
}

template void AMGSTDALONE<float>(const StdAloneArgs&);
template void AMGSTDALONE<double>(const StdAloneArgs&);

void DAMGSTDALONE(double* A, int* JA, const int* IA, const int* IU, const int& /*NP1*/,
                  const int& NNZ, const int& N, const int* IDNGTV, const int& IAMGPW,
                  const int& IHALFMX, const int& NSYSW, const int& IDFSTR, const int& IDFP2W,
                  const int& IDFCLS, const int& ISETP1, const int& ISETP3, const int& ISETP4,
                  int& ICYCP1, const int& ISETP2, const int& ITERINF, float& REVLOPW,
                  int& ITSTCOD, const int& /*ICNVCRT*/, const int* NODENO, const int& NTHRW,
                  const int& NSYSPAR, const int& NROWPAR1, const int& NROWPAR2,
                  const int& NROWPAR3, const int& ISOLVER, int* IOPT) {
  AMGSTDALONE<double>({A, JA, IA, IU, NNZ, N, IDNGTV, IAMGPW, IHALFMX, NSYSW, IDFSTR, IDFP2W,
                       /*IHIERBK*/ 1, IDFCLS, ISETP1, ISETP3, ISETP4, &ICYCP1, ISETP2, ITERINF,
                       &REVLOPW, &ITSTCOD, NODENO, NTHRW, NSYSPAR, NROWPAR1, NROWPAR2, NROWPAR3,
                       ISOLVER, IOPT});
}

void SAMGSTDALONE(double* A, int* JA, const int* IA, const int* IU, const int& /*NP1*/,
                  const int& NNZ, const int& N, const int* IDNGTV, const int& IAMGPW,
                  const int& IHALFMX, const int& NSYSW, const int& IDFSTR, const int& IDFP2W,
                  const int& IHIERBK, const int& IDFCLS, const int& ISETP1, const int& ISETP3,
                  const int& ISETP4, int& ICYCP1, const int& ISETP2, const int& ITERINF,
                  float& REVLOPW, int& ITSTCOD, const int& /*ICNVCRT*/, const int* NODENO,
                  const int& NTHRW, const int& NSYSPAR, const int& NROWPAR1,
                  const int& NROWPAR2, const int& NROWPAR3, const int& ISOLVER, int* IOPT) {
  AMGSTDALONE<float>({A, JA, IA, IU, NNZ, N, IDNGTV, IAMGPW, IHALFMX, NSYSW, IDFSTR, IDFP2W,
                      IHIERBK, IDFCLS, ISETP1, ISETP3, ISETP4, &ICYCP1, ISETP2, ITERINF, &REVLOPW,
                      &ITSTCOD, NODENO, NTHRW, NSYSPAR, NROWPAR1, NROWPAR2, NROWPAR3, ISOLVER,
                      IOPT});
}

}  // namespace amg
