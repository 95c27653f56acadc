/*
 * Applies the double-precision preconditioner to R and writes the result to Z, for equations split
 * into up to six types, each solved on its own block by a V-cycle, a Gauss-Seidel sweep or a
 * division by the diagonal. The entry points at the end pack their arguments into a PrecondArgs
 * and run either one ordered sweep over the types, coupled through UVAL and FSUM, or side-by-side
 * solves in OpenMP teams when the types are uncoupled. Both ways lead through blockSolve and
 * runCycle. Right-hand sides, solutions and hierarchies sit in the shared context, which must be
 * filled before a call.
 */
#include "cycle/dprecond.h"

#include <algorithm>

#include "cycle/rhsupd.h"
#include "front/context.h"
#include "cycle/solamgp.h"
#include "cycle/vcycle.h"
#include "kernels/copy.h"
#include "kernels/norms.h"
#include "setup/prec.h"

namespace amg {

// One set of replaceable solvers and hooks for the whole process. Concurrent tasks read it without
// a lock, so change it only between applications.
PrecondBlockSolvers& precondBlockSolvers() {
  static PrecondBlockSolvers solvers;
  return solvers;
}

namespace {

// Only the allocation failure stops an application; other nonzero codes pass through and the work
// goes on.
bool failed(int IDERROR) { return IDERROR == kApamgAllocFailed; }

// One V-cycle (or its continuation) of type k on its level-1 RHS_k into UVAL_k with T threads:
// the serial cycle for one thread with the serial switch 0, else the partition-parallel cycle
// with the stop cells.
void runCycle(const PrecondArgs& P, int k, int T, CycleCells& cells, int& IDERROR) {
  // A replacement cycle takes precedence over both library cycles, for continuations as well.
  const PrecondBlockSolvers& B = precondBlockSolvers();
  if (B.cycle) {
    B.cycle(P, k, T, cells, IDERROR);
    return;
  }
  AmgContext& C = amgContext();
  HierValuesGroup<double>& H = C.DAMGHIER;
  AmgHierIdxGroup& X = C.AMGHIERIDX;
  AmgLuFacGroup& LU = C.AMGLUFAC;
  const size_t ik = static_cast<size_t>(k) - 1;
  // One thread alone does not select the serial cycle: the parallel sweep sets IPARSW to 1 and so
  // uses the partition-parallel cycle even with NTHREAD 1.
  if (T == 1 && cells.IPARSW == 0) {
    DSOL_AMG(H.A(k).data(), X.IA(k).data(), X.JA(k).data(), H.UVALK(k).data(), H.RHS(k).data(),
             X.IWF(k).data(), P.LUFLAG.at(ik), X.LEND(k).data(), P.NLEV.at(ik), P.NSYS, P.ITRMOD,
             X.IMNA0(k).data(), X.IMXA0(k).data(), X.IMNAW(k).data(), X.IMXAW(k).data(),
             P.IMAPOFF.at(ik), P.IAMGPRE, LU.AU(k).data(), LU.AL(k).data(), LU.IAU(k).data(),
             LU.JAU(k).data(), LU.IAL(k).data(), LU.JAL(k).data(), LU.IPVT(k).data(), IDERROR);
    return;
  }
  SolAmgpArgs<double> a = componentCycleArrays<double>(k);
  a.LUFLAG = P.LUFLAG.at(ik);
  a.NLEV = P.NLEV.at(ik);
  a.NSYS = P.NSYS;
  a.ITRANS = P.ITRMOD;
  a.MAPOFF = P.IMAPOFF.at(ik);
  a.IAMGPRE = P.IAMGPRE;
  a.NTHBK = T;
  a.NLVPT = P.LP;
  a.NPART = P.NP;
  a.IPARSW = cells.IPARSW;
  // The cells are pointers, so the cycle can see a stop raised by another task and leave its
  // resume state with the caller, who passes the same cells again to continue.
  a.ISTOP = cells.ISTOPF;
  a.JRESUME = cells.IRES;
  a.KSKIP = cells.IDONE;
  a.NTHSTOP = cells.NTHSTD;
  a.NPARMIN = P.NLIM.at(0);
  a.NBNDSER = P.NLIM.at(1);
  a.NRSTMIN = P.NLIM.at(2);
  a.ITERINF = P.ITERINF;
  a.IDERROR = &IDERROR;
  // Declared outside the if because pollHook keeps only its address, which must stay valid until
  // DSOL_AMGP returns.
  std::function<void()> poll;
  if (B.onPoll) {
    poll = [&B, &cells, k, T] { B.onPoll(k, T, *cells.ISTOPF); };
    a.pollHook = &poll;
  }
  DSOL_AMGP(a);
}

// The block solve of type k with T threads on the level-1 RHS_k into UVAL_k; FIRST is set
// while the type has not been solved in this call.
void blockSolve(const PrecondArgs& P, int k, int T, CycleCells& cells, bool& first,
                int& IDERROR) {
  AmgContext& C = amgContext();
  HierValuesGroup<double>& H = C.DAMGHIER;
  const PrecondBlockSolvers& B = precondBlockSolvers();
  // The hook sees each block solve but not a continuation, which calls runCycle directly.
  if (B.onSolve) B.onSolve(k);
  const int n = P.NEQ.at(static_cast<size_t>(k) - 1);
  const int status = P.ISTUP.at(static_cast<size_t>(k) - 1);
  F1<double> U(H.UVALK(k).data());
  // For this status the first n entries of A_k are the diagonal itself, so no index arrays are
  // read. The cells stay untouched, so the caller sees a completed solve.
  if (status == -110) {
    F1<const double> Rk(H.RHS(k).data()), Ak(H.A(k).data());
    for (int i = 1; i <= n; ++i) U(i) = Rk(i) / Ak(i);
    first = false;
    return;
  }
  if (status == -111) {
    // Gauss-Seidel improves the values it finds in UVAL_k, so only the first solve of an
    // application starts from zero. With IAMGPRE 1 the backward solve goes on from the forward
    // result; clearing again would throw that away.
    if (first) {
      const int one = 1;
      DPZERO(one, n, U.data(), T, P.ITERINF, IDERROR);
      if (failed(IDERROR)) return;
    }
    first = false;
    if (B.gssweep) {
      B.gssweep(P, k, IDERROR);
      return;
    }
    const AmgHierIdxGroup& X = amgContext().AMGHIERIDX;
    DGSSWEEP(H.A(k).data(), U.data(), H.RHS(k).data(), X.IA(k).data(), X.JA(k).data(), n,
             P.NNZ.at(static_cast<size_t>(k) - 1), X.LEND(k).data(), P.IAMGPRE);
    return;
  }
  first = false;
  runCycle(P, k, T, cells, IDERROR);
}

// One application: the arrays of the context, the thread count T and the form.
class Sweep {
 public:
  // Holds P by reference and binds to the shared context, so both must outlive the object. A new
  // object for each application resets the first-solve flags.
  Sweep(const PrecondArgs& P, int T, bool oneThread)
      : P_(P), T_(T), oneThread_(oneThread), C_(amgContext()), H_(C_.DAMGHIER),
        X_(C_.AMGHIERIDX) {}

  void run(int& IDERROR) {
    const int one = 1, nsys = P_.NSYS;
    const bool coupled = P_.IAMGPRE >= 1;
    // With half the matrix stored, a coupling appears in only one of its two rows. A solved type
    // therefore adds its products to FSUM for the rows that cannot find them in their own entries;
    // a single type has no such couplings.
    const bool half = coupled && P_.IHALFMX == 1 && nsys >= 2;
    // Type 1.
    if (nsys == 1)
      DPCOPY(one, neq(1), rhs(1), P_.R, T_, P_.ITERINF, IDERROR);
    else
      DPCOPYID(one, neq(1), rhs(1), P_.R, id(1), T_, P_.ITERINF, IDERROR);
    if (failed(IDERROR)) return;
    // Must come before the first scatter, or sums of the previous application would enter the
    // right-hand sides.
    if (half) DPZERO(one, P_.N, H_.FSUM.data(), T_, P_.ITERINF, IDERROR);
    solve(1, IDERROR);
    if (failed(IDERROR)) return;
    // With one type the block is the whole system in its own numbering, so the solution goes
    // straight to Z, without ID, UVAL or FSUM.
    if (nsys == 1) {
      DPCOPY(one, neq(1), P_.Z, uval(1), T_, P_.ITERINF, IDERROR);
      return;
    }
    keep(1, IDERROR);
    if (half) scatter(1, 1);
    // Forward.
    for (int k = 2; k <= nsys; ++k) {
      const int s = k - 1;
      // Builds RHS_k from R and the types solved so far, so it must follow the keep and scatter of
      // type k-1.
      DFRHS(P_.A, P_.R, H_.UVAL.data(), rhs(k), H_.FSUM.data(), uval(s), id(s), id(k),
            X_.ILOEND.data(), X_.IUPSTR.data(), P_.IA, P_.JA, P_.IDNGTV, P_.N, neq(s), neq(k),
            P_.IAMGPRE, P_.IHALFMX, k, status(k), nsys, T_, IDERROR);
      if (failed(IDERROR)) return;
      solve(k, IDERROR);
      if (failed(IDERROR)) return;
      keep(k, IDERROR);
      if (failed(IDERROR)) return;
      // The last type has no later type to pass its values to.
      if (half && k < nsys) scatter(k, 1);
    }
    if (P_.IAMGPRE == 1) {
      // Backward: the turn, then n-1 .. 1; a diagonal type keeps its forward values.
      if (half) DPZERO(one, P_.N, H_.FSUM.data(), T_, P_.ITERINF, IDERROR);
      for (int k = nsys; k >= 1; --k) {
        if (status(k) != -110) {
          // The last type is solved again with its forward right-hand side. The others have theirs
          // updated in place: DBRHS is not given R, so the RHS_k of the forward pass must still be
          // intact. For three types the solves run 1, 2, 3, 3, 2, 1.
          if (k < nsys) {
            DBRHS(P_.A, H_.UVAL.data(), rhs(k), H_.FSUM.data(), uval(k + 1), id(k + 1), id(k),
                  X_.ILOEND.data(), X_.IUPSTR.data(), P_.IA, P_.JA, P_.IDNGTV, neq(k + 1),
                  neq(k), P_.IHALFMX, k, T_);
          }
          solve(k, IDERROR);
          if (failed(IDERROR)) return;
          DPIDCOPY(one, neq(k), H_.UVAL.data(), uval(k), id(k), T_, P_.ITERINF, IDERROR);
          if (failed(IDERROR)) return;
        }
        // Outside the status test on purpose: a diagonal type is not solved again, but earlier
        // types still need its couplings.
        if (half && k > 1) scatter(k, 0);
      }
      // UVAL now holds the final values of all types, and this copy replaces what the forward pass
      // put in Z.
      DPCOPY(one, P_.N, P_.Z, H_.UVAL.data(), T_, P_.ITERINF, IDERROR);
      return;
    }
    // In the parallel form keep() has already written Z type by type.
    if (oneThread_) finishOneThread(IDERROR);
  }

 private:
  int neq(int k) const { return P_.NEQ.at(static_cast<size_t>(k) - 1); }
  int status(int k) const { return P_.ISTUP.at(static_cast<size_t>(k) - 1); }
  double* rhs(int k) const { return H_.RHS(k).data(); }
  double* uval(int k) const { return H_.UVALK(k).data(); }
  const int* id(int k) const { return X_.ID(k).data(); }

  // The solved values of type k: Z and UVAL (the parallel form), UVAL only for a coupled
  // sweep or a diagonal type (the one-thread form, which writes Z at the end).
  void keep(int k, int& IDERROR) {
    const int one = 1;
    if (!oneThread_) {
      DPIDCOPY2(one, neq(k), P_.Z, H_.UVAL.data(), uval(k), id(k), T_, P_.ITERINF, IDERROR);
    } else if (P_.IAMGPRE > 0 || status(k) == -110) {
      DPIDCOPY(one, neq(k), H_.UVAL.data(), uval(k), id(k), T_, P_.ITERINF, IDERROR);
    }
  }
  void finishOneThread(int& IDERROR) {
    const int one = 1;
    // A forward-only coupled sweep has gathered the whole solution in UVAL, so one plain copy does
    // it.
    if (P_.IAMGPRE >= 2) {
      DPCOPY(one, P_.N, P_.Z, H_.UVAL.data(), T_, P_.ITERINF, IDERROR);
      return;
    }
    // Uncoupled types were not all written to UVAL, so each is scattered from its own UVAL_k,
    // which no later solve has overwritten.
    for (int k = 1; k <= P_.NSYS && !failed(IDERROR); ++k)
      DPIDCOPY(one, neq(k), P_.Z, uval(k), id(k), T_, P_.ITERINF, IDERROR);
  }
  void scatter(int k, int forward) {
    DFSUMSCAT(P_.A, H_.FSUM.data(), uval(k), id(k), X_.ILOEND.data(), X_.IUPSTR.data(), P_.IA,
              P_.JA, neq(k), forward);
  }

  // Fresh cells for each solve: types run one after another here, so nobody raises the stop and
  // the cycle runs to its end. The last cell is the serial switch, 0 only in the one-thread form.
  void solve(int k, int& IDERROR) {
    std::atomic<int> stop{0};
    int ires = 0, idone = 0;
    CycleCells cells{&stop, &ires, &idone, 1, oneThread_ ? 0 : 1};
    blockSolve(P_, k, T_, cells, firstSolve_.at(static_cast<size_t>(k) - 1), IDERROR);
  }

  const PrecondArgs& P_;
  int T_;
  bool oneThread_;
  AmgContext& C_;
  HierValuesGroup<double>& H_;
  AmgHierIdxGroup& X_;
  std::array<bool, 6> firstSolve_{true, true, true, true, true, true};
};

}  // namespace

void applyBySweep(const PrecondArgs& P, int& IDERROR) { Sweep(P, P.NTHREAD, false).run(IDERROR); }

// Solves uncoupled types at the same time, in up to three phases: a first team, a continuation of
// cycles that were stopped to receive more threads, and the types left over. Tasks write Z without
// a lock, which relies on the ID lists being disjoint.
void applySideBySide(const PrecondArgs& P, int& IDERROR) {
  AmgContext& C = amgContext();
  HierValuesGroup<double>& H = C.DAMGHIER;
  const AmgHierIdxGroup& X = C.AMGHIERIDX;
  const F1<const int> IPORD(C.AMGPARTN.IPORD.data()), NTHBK(C.AMGPARTN.NTHBK.data());
  const int nsys = P.NSYS, one = 1;
  std::atomic<int> ISTOPF{0};
  std::array<int, 6> IRES{}, IDONE{};
  std::array<bool, 6> first{true, true, true, true, true, true};
  std::atomic<int> status{0};  // the first failure of a task

  // Exchanges only while status is 0, so the first failure stays. Tasks cannot return out of a
  // parallel region, hence the check after each one.
  auto fail = [&](int err) {
    int none = 0;
    status.compare_exchange_strong(none, err);
  };
  auto neq = [&](int k) { return P.NEQ.at(static_cast<size_t>(k) - 1); };
  // Gather, block solve and, for a completed cycle, scatter of type k with T threads.
  auto task = [&](int k, int T) {
    const size_t ik = static_cast<size_t>(k) - 1;
    // Cleared before the solve, because a nonzero IRES afterwards means the cycle was stopped and
    // can be continued.
    IRES.at(ik) = IDONE.at(ik) = 0;
    int err = 0;
    if (k == 1)
      DPCOPYID(one, neq(1), H.RHS(1).data(), P.R, X.ID(1).data(), T, P.ITERINF, err);
    else
      DSELCOPYID(P.R, H.RHS(k).data(), X.ID(k).data(), P.IDNGTV, neq(k), k, T, err);
    CycleCells cells{&ISTOPF, &IRES.at(ik), &IDONE.at(ik), P.NTHSTD, 1};
    if (!failed(err)) blockSolve(P, k, T, cells, first.at(ik), err);
    // A stopped cycle has only a partial UVAL_k; its scatter waits for the continuation.
    if (!failed(err) && IRES.at(ik) == 0)
      DPIDCOPY(one, neq(k), P.Z, H.UVALK(k).data(), X.ID(k).data(), T, P.ITERINF, err);
    if (failed(err)) fail(err);
    return !failed(err);
  };

  // IPORD gives the order of the types, and its last NLEFT positions wait for the third phase. The
  // team size is kept at 1 or more because OpenMP requires a positive num_threads.
  const int first1 = nsys - P.NLEFT;
#pragma omp parallel for schedule(static) num_threads(std::max(P.NTEAM1, 1))
  for (int i = 1; i <= first1; ++i) {
    const int k = IPORD(i);
    // A type that held more than the standard threads has finished, so the running cycles are
    // asked to stop and share its threads. Say 8 threads serve three types as 4, 2 and 2, with
    // NTHSTD 2 and NTHXTR 2: when the first is done, the other two can resume with 2 + 2 = 4 each.
    if (task(k, NTHBK(k)) && NTHBK(k) > P.NTHSTD && P.NTHREAD > nsys && P.NTHXTR > 0)
      ISTOPF.store(2, std::memory_order_release);
  }
  if (status.load() != 0) {
    IDERROR = status.load();
    return;
  }
  // Only the last NTEAMR positions of the order can be continued: with 3 types and NTEAMR 2 these
  // are positions 2 and 3.
  if (ISTOPF.load(std::memory_order_acquire) != 0 && P.NTEAMR > 0) {
#pragma omp parallel for schedule(static) num_threads(P.NTEAMR)
    for (int i = nsys - P.NTEAMR + 1; i <= nsys; ++i) {
      const int k = IPORD(i);
      const size_t ik = static_cast<size_t>(k) - 1;
      // This type finished before it noticed the stop, and its values are already in Z.
      if (IRES.at(ik) == 0) continue;
      const int T = P.NTHSTD + P.NTHXTR;
      // Lowered before resuming, or the continued cycle would find the old request still standing.
      // Several tasks may do this, all storing the same 0.
      ISTOPF.store(0, std::memory_order_release);
      int err = 0;
      CycleCells cells{&ISTOPF, &IRES.at(ik), &IDONE.at(ik), P.NTHSTD, 1};
      // Skips the gather and blockSolve: RHS_k and the partial UVAL_k are still in place, and the
      // kept cells tell the cycle where to go on.
      runCycle(P, k, T, cells, err);
      if (!failed(err))
        DPIDCOPY(one, neq(k), P.Z, H.UVALK(k).data(), X.ID(k).data(), T, P.ITERINF, err);
      if (failed(err)) fail(err);
    }
    if (status.load() != 0) {
      IDERROR = status.load();
      return;
    }
  }
  // Each remaining type gets a full task of its own, from gather to scatter.
  if (P.NLEFT > 0) {
#pragma omp parallel for schedule(static) num_threads(P.NLEFT)
    for (int i = first1 + 1; i <= nsys; ++i) {
      const int k = IPORD(i);
      task(k, NTHBK(k));
    }
    if (status.load() != 0) IDERROR = status.load();
  }
}

// Uses one thread whatever P.NTHREAD says, and the serial cycle.
void applyOneThread(const PrecondArgs& P, int& IDERROR) { Sweep(P, 1, true).run(IDERROR); }

namespace {

// Copies the scalars and the per-type values, but keeps A, IA, JA, Z, R and IDNGTV as pointers, so
// those arrays must last through the application. Team sizes and limits keep their defaults here.
PrecondArgs precondArgs(const double* A, const int* IA, const int* JA, double* Z,
                        const double* R, const int& N, const Six<const int>& NEQ,
                        const Six<const int>& NNZ, const Six<const int>& ISTUP,
                        const Six<const int>& LU, const Six<const int>& NLEV,
                        const Six<const int>& IMAPOFF, const int& IHALFMX, const int* IDNGTV,
                        const int& IAMGPRE, const int& NSYS, const int& ICONTROL,
                        const int& ITRMOD, const int& NTHREAD, const int& ITERINF) {
  PrecondArgs P;
  P.A = A;
  P.IA = IA;
  P.JA = JA;
  P.Z = Z;
  P.R = R;
  P.N = N;
  for (int k = 1; k <= 6; ++k) {
    const size_t i = static_cast<size_t>(k) - 1;
    P.NEQ.at(i) = NEQ(k);
    P.NNZ.at(i) = NNZ(k);
    P.ISTUP.at(i) = ISTUP(k);
    P.LUFLAG.at(i) = LU(k);
    P.NLEV.at(i) = NLEV(k);
    P.IMAPOFF.at(i) = IMAPOFF(k);
  }
  P.IHALFMX = IHALFMX;
  P.IDNGTV = IDNGTV;
  P.IAMGPRE = IAMGPRE;
  P.NSYS = NSYS;
  P.ICONTROL = ICONTROL;
  P.ITRMOD = ITRMOD;
  P.NTHREAD = NTHREAD;
  P.ITERINF = ITERINF;
  return P;
}

}  // namespace

void DPAMGINTRPDO(const double* A, const int* IA, const int* JA, double* Z, const double* R,
                  const int& N, const int& NEQ1, const int& NEQ2, const int& NEQ3,
                  const int& NEQ4, const int& NEQ5, const int& NEQ6, const int& NNZ1,
                  const int& NNZ2, const int& NNZ3, const int& NNZ4, const int& NNZ5,
                  const int& NNZ6, const int& ISTUP1, const int& ISTUP2, const int& ISTUP3,
                  const int& ISTUP4, const int& ISTUP5, const int& ISTUP6, const int& LU1,
                  const int& LU2, const int& LU3, const int& LU4, const int& LU5,
                  const int& LU6, const int& NLEV1, const int& NLEV2, const int& NLEV3,
                  const int& NLEV4, const int& NLEV5, const int& NLEV6, const int& IMAPOFF1,
                  const int& IMAPOFF2, const int& IMAPOFF3, const int& IMAPOFF4,
                  const int& IMAPOFF5, const int& IMAPOFF6, const int& IHALFMX,
                  const int* IDNGTV, const int& IAMGPRE, const int& NSYS, const int& ICONTROL,
                  const int& ITRMOD, const int& NTHREAD, const int& NLEFT, const int& NP,
                  const int& NTEAM1, const int& NTEAMR, const int& NTHSTD, int& NTHXTR,
                  const int& LP, const int& NLIM1, const int& NLIM2,
                  const int& NLIM3, const int& ITERINF, int& IDERROR) {
  PrecondArgs P = precondArgs(
      A, IA, JA, Z, R, N, Six<const int>(NEQ1, NEQ2, NEQ3, NEQ4, NEQ5, NEQ6),
      Six<const int>(NNZ1, NNZ2, NNZ3, NNZ4, NNZ5, NNZ6),
      Six<const int>(ISTUP1, ISTUP2, ISTUP3, ISTUP4, ISTUP5, ISTUP6),
      Six<const int>(LU1, LU2, LU3, LU4, LU5, LU6),
      Six<const int>(NLEV1, NLEV2, NLEV3, NLEV4, NLEV5, NLEV6),
      Six<const int>(IMAPOFF1, IMAPOFF2, IMAPOFF3, IMAPOFF4, IMAPOFF5, IMAPOFF6), IHALFMX,
      IDNGTV, IAMGPRE, NSYS, ICONTROL, ITRMOD, NTHREAD, ITERINF);
  P.NP = NP;
  P.LP = LP;
  // The order matters: runCycle reads these by position as NPARMIN, NBNDSER and NRSTMIN.
  P.NLIM = {NLIM1, NLIM2, NLIM3};
  P.NLEFT = NLEFT;
  P.NTEAM1 = NTEAM1;
  P.NTEAMR = NTEAMR;
  P.NTHSTD = NTHSTD;
  P.NTHXTR = NTHXTR;
  // Types can run at the same time only if none needs another's solution, that is with IAMGPRE 0.
  // A single type or a coupled system goes through the ordered sweep, which gives each solve all
  // NTHREAD threads.
  if (NSYS >= 2 && IAMGPRE == 0)
    applySideBySide(P, IDERROR);
  else
    applyBySweep(P, IDERROR);
}

// The one-thread entry has no team arguments, since its types are solved strictly in turn. The
// temporary PrecondArgs lives until the call returns, long enough for the reference that Sweep
// holds.
void DPAMGINTR(const double* A, const int* IA, const int* JA, double* Z, const double* R,
               const int& N, const int& NEQ1, const int& NEQ2, const int& NEQ3, const int& NEQ4,
               const int& NEQ5, const int& NEQ6, const int& NNZ1, const int& NNZ2,
               const int& NNZ3, const int& NNZ4, const int& NNZ5, const int& NNZ6,
               const int& ISTUP1, const int& ISTUP2, const int& ISTUP3, const int& ISTUP4,
               const int& ISTUP5, const int& ISTUP6, const int& LU1, const int& LU2,
               const int& LU3, const int& LU4, const int& LU5, const int& LU6,
               const int& NLEV1, const int& NLEV2, const int& NLEV3, const int& NLEV4,
               const int& NLEV5, const int& NLEV6, const int& IMAPOFF1, const int& IMAPOFF2,
               const int& IMAPOFF3, const int& IMAPOFF4, const int& IMAPOFF5,
               const int& IMAPOFF6, const int& IHALFMX, const int* IDNGTV, const int& IAMGPRE,
               const int& NSYS, const int& ICONTROL, const int& ITRMOD, const int& NTHREAD,
               const int& ITERINF, int& IDERROR) {
  applyOneThread(
      precondArgs(A, IA, JA, Z, R, N, Six<const int>(NEQ1, NEQ2, NEQ3, NEQ4, NEQ5, NEQ6),
                  Six<const int>(NNZ1, NNZ2, NNZ3, NNZ4, NNZ5, NNZ6),
                  Six<const int>(ISTUP1, ISTUP2, ISTUP3, ISTUP4, ISTUP5, ISTUP6),
                  Six<const int>(LU1, LU2, LU3, LU4, LU5, LU6),
                  Six<const int>(NLEV1, NLEV2, NLEV3, NLEV4, NLEV5, NLEV6),
                  Six<const int>(IMAPOFF1, IMAPOFF2, IMAPOFF3, IMAPOFF4, IMAPOFF5, IMAPOFF6),
                  IHALFMX, IDNGTV, IAMGPRE, NSYS, ICONTROL, ITRMOD, NTHREAD, ITERINF),
      IDERROR);
}

}  // namespace amg
