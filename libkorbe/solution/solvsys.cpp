// The factorisation and the solution of the system by NSOLVE.
#include "solution/solvsys.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "control/blocks.h"
#include "control/errmsg.h"
#include "control/msgstop.h"
#include "control/runhead.h"
#include "control/vecops.h"
#include "control/workarr.h"
#include "solution/solcalls.h"
#include "solution/solmsg.h"
#include "solution/solwords.h"
#include "unitio/fio.h"
#include "unitio/fview.h"

namespace {

constexpr int kMsgNotNumbers = 200739;

}  // namespace

// The slices are located once, here, and the object owns none of them: IA, AK and the layout in
// POINTR must stay as they are while it is in use. NSOLVE decides which set of pointers is filled,
// skyline or sparse; the pointers of the other set stay null.
SystemSolver::SystemSolver(int32_t* IA, int64_t MTOT, double* AK, int NEQS, int NTHRD)
    : IA_(IA), MTOT_(MTOT), NEQS_(NEQS), NTHRD_(NTHRD) {
  const EngineState& E = engineState();
  const PointrBlock& P = E.POINTR;
  const ModsizBlock& M = E.MODSIZ;
  WorkArray w(IA, MTOT);
  const int64_t nsn = M.NSN, nsf = M.NSF, neq = M.NEQ;
  NODEXT_ = w.ints(P.LNN, nsn);
  ID_ = w.ints(P.LID, nsf * nsn);
  AK_ = AK;
  if (M.NSOLVE <= 0) {
    // One entry more than there are equations, so that column n ends where n + 1 starts: 3
    // equations take 4 words.
    MAXA_ = w.ints(P.LMA, neq + 1);
    NCOL_ = w.ints(P.LNC, M.NBLOCK);
    NCOP_ = w.ints(P.LIC, M.NBLOCK);
    INDEX_ = w.ints(P.LIN, E.IOUNIT.LINDKF);
    DD_ = w.reals(P.LDK, neq);
    AA_ = AK;
    // The coupling block of a factorisation in several blocks.
    BB_ = w.reals(P.LBB, M.NBLOCK > 1 ? M.ISTOR : 0);
  } else {
    SPIA_ = w.ints(P.LIA, neq + 1);
    SPJA_ = w.ints(P.LIAC, M.NNZ);
  }
}

// The length of the work vectors, which is NEQMPC instead of NEQ once constraint equations are
// present. The solvers run over NEQS_ equations in these slices, so NEQS_ must not exceed it.
int SystemSolver::solverLength() const {
  const EngineState& E = engineState();
  return E.MODSIZ.MPC == 0 ? E.MODSIZ.NEQ : E.MPCPTR.NEQMPC;
}

// The work slices of the incomplete-factorisation solver (NSOLVE 1): four vectors, the row
// pointers, the next-entry array, the column counts, the factor's row starts, columns and
// values, and behind them the column lists.
SystemSolver::Cg1 SystemSolver::cg1() {
  const EngineState& E = engineState();
  const PointrBlock& P = E.POINTR;
  WorkArray w(IA_, MTOT_);
  const int64_t t = solverLength(), nw = E.MODSIZ.NPFAC;
  Cg1 v{};
  v.X = w.reals(P.LSV1, t);
  v.Z = w.reals(P.LSV2, t);
  v.P = w.reals(P.LSV3, t);
  v.QV = w.reals(P.LSV4, t);
  v.IRP = w.ints(P.LSV5, t);
  v.NEXT = w.ints(P.LSV6, t);
  v.NCOL = w.ints(P.LSV7, t);
  v.IFS = w.ints(P.LSV8, t + 1);
  v.IFC = w.ints(P.LSV9, nw);
  v.FV = w.reals(P.LSV10, nw);
  // NPCUSE belongs to the last PRECFA, so the list length found here is current only after a
  // factorisation. A negative count is taken as an empty list.
  const int64_t used = std::max(SolutionWords().NPCUSE, 0);
  // The column lists come last and their length is known only at run time, so they are checked
  // here under their own name. The error reports the last word needed: a start of 1000 with 50
  // positions gives 1049.
  if (!sliceFits(P.LSV11, used, w.size())) {
    static constexpr int kUnits = 3;
    std::string ctx = "PRECONDITIONED CG COLUMN LISTS";
    ctx.resize(50, ' ');
    const int mtot = clampWord(MTOT_);
    ERRMSG(50, mtot, clampWord(int64_t{P.LSV11} + used - 1), 0.0, 0.0, ctx, kUnits);
  }
  v.LCOL = w.ints(P.LSV11, used);
  return v;
}

void SystemSolver::factorise(int* KFILST, int IOFFF, int IWRITE) {
  EngineState& E = engineState();
  ModsizBlock& M = E.MODSIZ;
  const IounitBlock& U = E.IOUNIT;
  // W holds references into the control blocks, so the determinant, pivot and NPCUSE results
  // outlive this call.
  SolutionWords W;
  const SolutionCalls& calls = solutionCalls();
  if (M.NSOLVE == 0) {
    // Assembled blocks are numbered behind the first NBLOCK: with NBLOCK 4 and IOFFF 0, blocks 5
    // to 8 are factored into 1 to 4.
    const int IOFFA = M.NBLOCK, NEQ1 = M.NEQ + 1;
    calls.skyfac(NODEXT_, ID_, MAXA_, NCOL_, NCOP_, INDEX_, DD_, AA_, BB_, M.NSN, M.NSF, IOFFA,
                 IOFFF, M.NEQ, NEQ1, M.NBLOCK, M.ISTOR, M.STOL, M.NFACT, M.KPOSD, W.DETK,
                 W.DETLOG, W.NEGPV, E.SOLCTL.KSTEP, U.IUOUT, U.IUKF, E.TIMES(14),
                 E.KPSTAT.KPASS, E.MPCPTR.NWDBL, U.LINDKF, KFILST, IWRITE);
  } else if (M.NSOLVE == 1) {
    // LCOL may still have the length of the previous factor here, but PRECFA is not given it;
    // solve() calls cg1() again and gets the new length.
    const Cg1 v = cg1();
    calls.precfa(NEQS_, M.NNZ, SPIA_, SPJA_, AK_, M.NPFAC, v.IFS, v.IFC, v.FV, v.IRP, v.X,
                 W.NPCUSE, E.MPCPTR.ETOL, E.MPCPTR.RELAX, E.TIMES(14));
  }
}

// NSOLVE 0 and 1 need factorise() first; the others work from the matrix values directly.
void SystemSolver::solve(double* V_, int* KFILST, int IOFFF) {
  EngineState& E = engineState();
  ModsizBlock& M = E.MODSIZ;
  const PointrBlock& P = E.POINTR;
  const IounitBlock& U = E.IOUNIT;
  const MpcptrBlock& Q = E.MPCPTR;
  const SolutionCalls& calls = solutionCalls();
  WorkArray w(IA_, MTOT_);
  const int NSOLVE = M.NSOLVE, n = NEQS_;
  const int64_t t = solverLength();
  switch (NSOLVE) {
    case 0: {
      // V_ is passed as both right-hand side and solution, so nothing is copied afterwards. There
      // is one column, which makes the total length LD * 1 = LD.
      const int copied = 1, one = 1, NEQ1 = M.NEQ + 1, LD = M.NEQ;
      calls.skysol(MAXA_, NCOL_, INDEX_, DD_, AA_, V_, V_, copied, U.IUOUT, U.IUKF, IOFFF,
                   M.NREDS, E.KPSTAT.KPASS, Q.NWDBL, E.TIMES(15), NEQ1, M.NBLOCK, LD, one, LD,
                   M.ISTOR, U.LINDKF, KFILST);
      break;
    }
    case 1: {
      const Cg1 v = cg1();
      calls.pcgsol(n, M.NNZ, SPIA_, SPJA_, AK_, M.NPFAC, SolutionWords().NPCUSE, v.IFS, v.IFC,
                   v.FV, V_, v.X, v.Z, v.P, v.QV, v.IRP, v.NEXT, v.LCOL, v.NCOL, Q.CTOL,
                   E.TIMES(15), kCgIterLimit);
      // The solver leaves its result in the work vector X; the caller expects it in V_.
      VECCPY(v.X, V_, n);
      break;
    }
    case 2: {
      double* X = w.reals(P.LSV1, t);
      calls.pcgjac(n, M.NNZ, SPIA_, SPJA_, AK_, V_, X, w.reals(P.LSV2, t), w.reals(P.LSV3, t),
                   w.reals(P.LSV12, t), w.reals(P.LSV13, t), w.reals(P.LSV14, t), Q.CTOL,
                   E.TIMES(15), kCgIterLimit);
      VECCPY(X, V_, n);
      break;
    }
    case 3:
    case 5: {
      double* X = w.reals(P.LSV1, t);
      // Both codes share one argument list, so only the routine differs.
      const auto solver = NSOLVE == 3 ? calls.solamg : calls.solext;
      // The multigrid library groups the equations by freedom and node.
      const SolamgFreedoms freedoms(ID_, M.NSF, M.NSN);
      double t0 = 0.0, t1 = 0.0;
      CPUTIM(t0);
      solver(NSOLVE, M.MODEX, E.SOLCTL.ITOPT, M.KMODEL, E.LODCTL.NLC, n, M.NNZ, SPIA_, SPJA_,
             AK_, V_, X, NTHRD_);
      // These routines take no time accumulator, so the time is measured around the call and added
      // to the same counter the other solvers receive.
      CPUTIM(t1);
      E.TIMES(15) += t1 - t0;
      VECCPY(X, V_, n);
      break;
    }
    default: {
      // The input refuses every other solver code; one arriving here is an internal fault.
      static constexpr int kUnits = 3, kZero = 0;
      ERRMSG(1, NSOLVE, kZero, 0.0, 0.0, "EQUATION SOLVER CHOICE NSOLVE", kUnits);
    }
  }
  // A solution with values that are not numbers is never used.
  F1<const double> V(V_, n);
  // The scan follows the switch and so covers each solver. It ends at the first NaN or infinity,
  // since stopLoadStep does not return.
  for (int i = 1; i <= n; ++i)
    if (!std::isfinite(V(i)))
      stopLoadStep("(/' THE SOLUTION OF LOAD STEP',I5,' HOLDS VALUES THAT ARE NOT NUMBERS "
                   "(EQUATION',I10,'): THE RUN STOPS'/)",
                   i, kMsgNotNumbers);
}

// LINE must hold two integer edits, KSTEP first. The message carries both values as floats, exact
// for integers up to 16777216; the listings print the integers themselves.
void stopLoadStep(const char* line, int value, int msg) {
  const EngineState& E = engineState();
  const IounitBlock& U = E.IOUNIT;
  const int KSTEP = E.SOLCTL.KSTEP;
  unitio::WRITE(U.IUOUT, line, KSTEP, value);
  unitio::WRITE(U.IUSUM, line, KSTEP, value);
  const float v[2] = {static_cast<float>(KSTEP), static_cast<float>(value)};
  solutionMessage(msg, {}, 2, v);
  STPRUN("STOP");
}
