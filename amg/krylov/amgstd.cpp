// The stand-alone multigrid test, one template over the hierarchy's value type.
#include "krylov/amgstd.h"

#include <omp.h>

#include <algorithm>
#include <type_traits>

#include "amg/apamg.h"
#include "front/alloc.h"
#include "front/context.h"
#include "front/release.h"
#include "front/threads.h"
#include "kernels/reorder.h"
#include "kernels/sizecheck.h"
#include "krylov/acg.h"
#include "krylov/drivers.h"
#include "partitions/storage.h"
#include "setup/prec.h"
#include "setup/storage.h"
#include "unitio/fview.h"

namespace amg {

namespace {

// Runs a trial of the multigrid hierarchy ahead of a solve and keeps the set-up when the trial
// passes. The driver fills one StdSetupWords record, which travels through preparation, set-up,
// save, component loop and decision, with one status word steering the way. Set-up and save are
// called through a replaceable chain held in a static per value type, so callers can wrap or swap
// them. The save must follow the set-up, because it writes out the words the set-up left in the
// record. Two plain entry points at the end choose the double or the single family.
constexpr int kSetupRefused = 300;  // ISETSTOP: the only component is unfit for multigrid
constexpr int kRaisedRevlopt = 1;   // the set-up's status after raising REVLOPW

// The driver words of the test in the set-up's record.
template <class T>
AmgSetupWords recordWords(const StdSetupWords<T>& w) {
  // The whole of rest is copied first and the named words laid over it, so the test's current
  // values win. Before the set-up rest holds its defaults; afterwards it carries the set-up's
  // other words on to the save.
  AmgSetupWords W = w.rest;
  W.NEQ = w.loop.NEQ;
  W.NROWT1 = w.NROWT[0];
  W.NNZT1 = w.NNZT[0];
  W.ISTUP = w.loop.ISTUP;
  W.LUFLAG = w.loop.LUFLAG;
  W.NLEV = w.loop.NLEV;
  W.IMAPOFF = w.loop.IMAPOFF;
  W.NSYSTH = w.NSYSTH;
  W.ISETSTOP = w.ISETSTOP;
  W.MVMODE = w.MVMODE;
  return W;
}

// The set-up of the AMG-CG drivers on this call's arguments.
template <class T>
void librarySetup(const StdAloneArgs& a, StdSetupWords<T>& w, T& SAVED, T& WORK, int& status) {
  // Fields not assigned below keep the values the empty braces give them.
  AcgArgs x{};
  x.A = a.A;
  x.JA = a.JA;
  x.IA = a.IA;
  x.IU = a.IU;
  x.NNZ = a.NNZ;
  x.N = a.N;
  x.IDNGTV = a.IDNGTV;
  x.IAMGPW = a.IAMGPW;
  x.IHALFMX = a.IHALFMX;
  x.NSYSW = a.NSYSW;
  x.ISOLVER = a.ISOLVER;
  x.IDFSTR = a.IDFSTR;
  x.IDFP2W = a.IDFP2W;
  x.IHIERBK = a.IHIERBK;
  x.IDFCLS = a.IDFCLS;
  x.ISETP1 = a.ISETP1;
  x.ISETP3 = a.ISETP3;
  x.ISETP4 = a.ISETP4;
  x.ICYCP1 = a.ICYCP1;
  x.ISETP2 = a.ISETP2;
  x.ITERINF = a.ITERINF;
  x.REVLOPW = a.REVLOPW;
  // The set-up reports straight into the test's status word, which setupChain reads next.
  x.IDERROR = &status;
  x.NODENO = a.NODENO;
  x.NTHRW = a.NTHRW;
  x.NSYSPAR = a.NSYSPAR;
  x.NROWPAR1 = a.NROWPAR1;
  x.NROWPAR2 = a.NROWPAR2;
  x.NROWPAR3 = a.NROWPAR3;
  x.IOPT = a.IOPT;
  AmgSetupWords W = recordWords(w);
  W.ISETSTOP = 0;
  AcgSetupStep<T> s;
  s.a = &x;
  s.NNZC = w.NNZC;
  s.NPOSC = w.NPOS;
  s.NNZT = w.NNZT;
  s.NROWT = w.NROWT;
  s.W = &W;
  s.CPLXA = &w.CPLXA;
  s.CPLXB = &w.CPLXB;
  s.ADAPT = &SAVED;
  s.ADAPTW = &WORK;
  acgSetup<T>(s);
  // The step holds its own sizes and the set-up may change them, so they are copied back along
  // with the words from W; the loop and the save read them from w.
  w.NNZT = s.NNZT;
  w.NROWT = s.NROWT;
  w.loop.ISTUP = W.ISTUP;
  w.loop.LUFLAG = W.LUFLAG;
  w.loop.NLEV = W.NLEV;
  w.loop.IMAPOFF = W.IMAPOFF;
  w.ISETSTOP = W.ISETSTOP;
  w.MVMODE = W.MVMODE;
  w.rest = W;
}

// The save (IOPT(3) is 1 for the whole test), tagged with this call.
template <class T>
void librarySave(const StdAloneArgs& a, const StdSetupWords<T>& w, int& status) {
  constexpr bool single = std::is_same_v<T, float>;
  // The tag is built from this call's arguments. In the double family its third field is 0,
  // although the set-up itself was given IHIERBK 1.
  const AmgRecordTag tag{a.ISOLVER, single ? 1 : 2, single ? a.IHIERBK : 0, a.N, a.NNZ,
                         a.NSYSW, a.NTHRW};
  AmgSetupWords W = recordWords(w);
  T cplxa = w.CPLXA, cplxb = w.CPLXB;
  // The keep routine sets its status only on a failure; the set-up's status stays otherwise.
  int saveStatus = status;
  if constexpr (single)
    SPRPSETUP(W, cplxa, cplxb, a.ITERINF, saveStatus, a.IOPT, tag);
  else
    DPRPSETUP(W, cplxa, cplxb, a.ITERINF, saveStatus, a.IOPT, tag);
  // Only an allocation failure is taken over. A status of 1 or 604 from the set-up therefore
  // survives the save and still steers the later steps.
  if (saveStatus == kApamgAllocFailed) status = saveStatus;
}

}  // namespace

template <class T>
StdChain<T>& stdChain() {
  // One chain exists per value type for the life of the program. The reference is writable, so a
  // replacement stays in force for later tests until it is put back.
  static StdChain<T> chain{librarySetup<T>, librarySave<T>};
  return chain;
}
template StdChain<float>& stdChain<float>();
template StdChain<double>& stdChain<double>();

namespace {

// IOPT(3) held at 1 for the test, its entry value back at every return.
class SaveModeHeld {
 public:
  // kept_ reads the entry value through mode_, so mode_ must stay declared before kept_, and the 1
  // may be stored only after both are initialised.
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
  // prep holds a bare pointer into this string, so the string has to live until prepareSetup
  // returns.
  const std::string label = familyLabel<T>("AMGSTDALONE ILOEND IUPSTR");
  const SetupPrepArgs prep{a.A,       a.JA,      a.IA,      a.IU,   a.NNZ,
                           a.N,       a.NSYSW,   a.IAMGPW,  a.IDFP2W, a.IHIERBK,
                           a.NTHRW,   a.ITERINF, a.IOPT,    a.NSYSW >= 2 && a.IAMGPW > 0,
                           label.c_str()};
  if (!prepareSetup<T>(prep, w.loop.NEQ, w.NNZC, w.NPOS, w.NNZT, w.NROWT, status)) return false;
  T& saved = savedAdaptation<T>(C);
  // The set-up gets the context's value by reference and a separate local copy to work on; the
  // copy is dropped when this function returns.
  T work = saved;
  chain.setup(a, w, saved, work, status);
  // Statuses 0, 1, 604 and negative ones go on; 2 or 2001, for example, ends the test. The 604 has
  // to pass so that the caller reaches the release step.
  if (status > kRaisedRevlopt && status != kApamgNotForAmg) return false;
  // An empty save is allowed and skipped. The save also runs after a 604, and releaseAfterFail
  // then drops that record.
  if (chain.save) chain.save(a, w, status);
  return status != kApamgAllocFailed;
}

// Step 13 after a fail: the saved set-up, the hierarchy and the whole-matrix partition.
template <class T>
void releaseAfterFail(const StdAloneArgs& a, const StdSetupWords<T>& w) {
  AmgContext& C = amgContext();
  releaseAmgRecord();
  if constexpr (std::is_same_v<T, float>)
    SFREEAMG();
  else
    DFREEAMG();
  if (a.NTHRW >= 2 && w.MVMODE >= 8) C.JSGRAPH.release();
}

}  // namespace

template <class T>
void AMGSTDALONE(const StdAloneArgs& a) {
  int& status = *a.ITSTCOD;
  const StdChain<T>& chain = stdChain<T>();
  // 1.
  OmpStateGuard nesting;
  // The limit is only ever raised, to at least 2, so that a parallel region inside another can be
  // active. The guard comes first so that it captures the caller's state before this change.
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
  // With NSYSW 3, 8 threads give 3 and 2 threads give 2; the single family with ISOLVER 6 gives 1
  // either way.
  w.NSYSTH = oneThread ? 1 : std::min(a.NSYSW, a.NTHRW);
  // 2.-7.
  if (!setupChain(a, chain, w, status)) return;
  // 8.-12.
  if (w.ISETSTOP != kSetupRefused) {
    StdLoopResult<T> out;
    STDLOOP<T>(w.loop, *a.ICYCP1, out, status);
    // The caller releases the hierarchy after a 2001; the saved record goes with it.
    if (status == kApamgAllocFailed) {
      releaseAmgRecord();
      return;
    }
    STDDECIDE(out.F, out.P, a.NSYSW, a.ISOLVER, a.ITERINF, status);
  }
  // 13.
  if (status == kApamgNotForAmg || status == kApamgTestFailed) releaseAfterFail(a, w);
  // 14.
  *a.REVLOPW = static_cast<float>(a.IDFP2W != 0 ? w.CPLXA : w.CPLXB);
  // Done last, because the checks above work with the positive codes.
  if (status == kRaisedRevlopt) status = kApamgWarnRevlopt;
}

template void AMGSTDALONE<float>(const StdAloneArgs&);
template void AMGSTDALONE<double>(const StdAloneArgs&);

// The braces fill StdAloneArgs by position, so their order must follow its fields; two swapped
// integers would still compile. Scalars are copied, while ICYCP1, REVLOPW and ITSTCOD go by
// address so that results reach the caller.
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

// The matrix stays in double here as well; only the hierarchy's value type is float. IHIERBK comes
// from the caller and sits between IDFP2W and IDFCLS.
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
