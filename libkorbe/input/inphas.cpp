// The input phase driver.
#include "input/inphas.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "control/blocks.h"
#include "control/errmsg.h"
#include "control/partition.h"
#include "control/randio.h"
#include "control/runhead.h"
#include "control/vecops.h"
#include "control/workarr.h"
#include "input/contro.h"
#include "input/nodein.h"
#include "shell/msgvw.h"
#include "unitio/fio.h"
#include "unitio/fview.h"

namespace {

// Blocks of the post-processing file, and per element group of the element-data file.
constexpr int kPo7Blocks = 3015;
constexpr int64_t kEl7BlocksPerGroup = 1502;
constexpr int kEl7Spare = 5;
// Record of the equation table ID on the post-processing file.
constexpr int kRecId = 5;

const InputPhaseCalls kDefaultCalls = {
    ELEMIN,
    LOADIN,
    MPCMEM,
    MPCINP,
    SMNTAB,
    SMNCON,
    GPSREN,
    EQNUM0,
    LMSKYL,
    MHTOUT,
    STOSIZ,
    BLKOUT,
    SPSTRU,
    SPINDX,
    SPCNT1,
    SPCNT2,
    EQNUM1,
    EQNUM2,
    LMBILD,
    SMZONE,
    SSZONE,
    SMZON2,
    SSZON2,
    SPCNT3,
    SPFILL,
    EQSHFT,
};
const InputPhaseCalls* gCalls = &kDefaultCalls;

// A count that sizes a file, in the 32 bits of its control word.
int32_t fileWord(int64_t n) { return static_cast<int32_t>(std::clamp<int64_t>(n, 0, INT32_MAX)); }

// Processor seconds since `from`, added to TIMES(k); returns the new reading.
double addTime(int k, double from) {
  double now = 0.0;
  CPUTIM(now);
  engineState().TIMES(k) += now - from;
  return now;
}

// The run mode from what the element groups turned out to be.
void adjustRunMode() {
  EngineState& E = engineState();
  ModsizBlock& M = E.MODSIZ;
  SolctlBlock& S = E.SOLCTL;
  const int IDYN = E.DYNDAT.IDYN;
  // Several load cases of a static analysis are solved one by one, linearly.
  if (IDYN == 0 && E.LODCTL.NLC > 1) {
    S.NSTEP = 1;
    S.NLT = 0;
  }
  // A linear buckling analysis takes one step.
  if (S.NSTEP <= 1 && E.EIGCTL.IEIG == 2 && S.NLT == 0) {
    S.NSTEP = 1;
    M.MODEX = 2;
    return;
  }
  if (M.MODEX == 3 && IDYN == 0 && S.NLT == 0) M.MODEX = 2;
  if (M.MODEX == 2 && S.NLT > 0) M.MODEX = 3;
}

// The renumbering of the N nodes of the connection table at LTAB (N rows): the order list
// at LORD, the new numbers (N + 1 words), degrees, marks, both level structures and a node
// list one after the other from LWORK.
constexpr int64_t kRenumberWork = 6;
void renumber(const InputPhaseCalls& C, const WorkArray& w, int64_t LTAB, int64_t LORD,
              int64_t LWORK, int N) {
  engineState().RENCTL.NREN = N;
  const int64_t n = N, mcon = std::max(engineState().RENCTL.MCON, 0);
  const auto array = [&](int64_t k) { return w.ints(LWORK + k * n + (k > 0), n + (k == 0)); };
  C.gpsren(w.ints(LTAB, n * mcon), w.ints(LORD, n), array(0), array(1), array(2), array(3),
           array(4), array(5), N);
}

// The identity order 1 .. N.
void identityOrder(int32_t* NORDER_, int N) {
  F1<int32_t> NORDER(NORDER_, N);
  for (int i = 1; i <= N; ++i) NORDER(i) = i;
}

}  // namespace

const InputPhaseCalls& inputPhaseCalls() { return *gCalls; }
void setInputPhaseCallsForTest(const InputPhaseCalls* calls) {
  gCalls = calls ? calls : &kDefaultCalls;
}

double INPHAS(const int& MAMAX, int32_t* IA, double* A, const int& NMAXEL, double* W1,
              double* W2, double* W3, double* W4) {
  EngineState& E = engineState();
  ModsizBlock& M = E.MODSIZ;
  SolctlBlock& S = E.SOLCTL;
  EigctlBlock& V = E.EIGCTL;
  RenctlBlock& R = E.RENCTL;
  MpcptrBlock& Q = E.MPCPTR;
  PointrBlock& P = E.POINTR;
  IounitBlock& U = E.IOUNIT;
  const InputPhaseCalls& C = *gCalls;
  const int IOUT = U.IUOUT;

  // 1.
  double t0 = 0.0;
  CPUTIM(t0);
  TIMEWD(E.RUNDAT.RTIME.data());
  DATEWD(E.RUNDAT.RDATE.data());
  M.INPDON = 0;
  E.DYNDAT.IMASS = 0;
  S.RLAST = 0.0;
  S.RPREV = 0.0;

  // 2. The head of the input: from here on the model sizes are known.
  CONTRO(IOUT, U.IUINP, E.RSTCTL.IFVERS, E.GRPCTL.NELTOT);

  // 3. to 5. Node-level slices and the post-processing file.
  U.LINDPO = kPo7Blocks;
  U.LRSPO = fileWord(std::max<int64_t>(static_cast<int64_t>(M.NSF) * M.NSN, 1));
  U.LINDEL = fileWord(kEl7BlocksPerGroup * M.NEG + kEl7Spare);
  LOCATI(1, MAMAX, IA, A, NMAXEL);
  const WorkArray w(IA, MAMAX);
  const int NSN = M.NSN, NSF = M.NSF;
  const int64_t nsnsf = static_cast<int64_t>(NSN) * NSF;
  int32_t* INDPP = w.ints(P.LPP, U.LINDPO);
  RANDIO(IA, INDPP, U.IUPO, IOUT, U.LRSPO, U.LINDPO);

  // 6. Local axes, nodes, supports and springs.
  int32_t* ID = w.ints(P.LID, nsnsf);
  int32_t* MHT = w.ints(P.LCH, static_cast<int64_t>(std::max(NSF, R.MAXCON)) * NSN);
  int32_t* LMPN = M.MPC >= 1 && M.KMODEL >= 4 ? w.ints(Q.LMPN, NSN) : nullptr;
  NODEIN(w.ints(P.LNN, NSN), w.reals(P.LXY, 3 * static_cast<int64_t>(NSN)),
         w.ints(P.LST, NSN), w.ints(P.LDS, NSN), ID, w.reals(P.LDC, 9 * int64_t{M.NLA}),
         w.reals(P.LSP, static_cast<int64_t>(NSF) * M.NBS), MHT, LMPN, NSN, M.NLA, M.NBS, NSF,
         M.IDOF.data(), IOUT, U.IUINP, U.IUPO, U.IUPF, INDPP, U.LINDPO);

  // 7. Constraint equations.
  const int IDUM = 0;
  if (M.MPC >= 1) {
    const bool shell = M.KMODEL <= 2;
    const int nrec = shell ? M.MPC / 6 : M.MPC / 3;
    const int64_t mpc = M.MPC, nt = 18 * mpc, nr = nrec;
    C.mpcmem(1, MAMAX, IA);
    ZEROD(w.reals(Q.LMPCC, 2 * mpc), 2 * M.MPC);
    int32_t& NMPC = generatedConstraints();
    C.mpcinp(IDUM, U.IUINP, NSN, NSF, M.NLA, M.MPC, nrec, NMPC, M.KMODEL, M.NSNMAX,
             w.ints(P.LNN, NSN), w.ints(P.LINV, M.NSNMAX), ID, w.ints(Q.LMSLN, mpc),
             w.ints(Q.LMSLD, mpc), w.reals(Q.LMPCC, 2 * mpc), w.ints(Q.LMNTR, mpc),
             w.ints(Q.LMMND, nt), w.ints(Q.LMMDF, nt), w.reals(Q.LMCOF, nt),
             w.ints(Q.LSMNF, mpc), w.ints(Q.LSMCF, mpc), w.ints(Q.LSMMF, nt),
             w.ints(Q.LSMNP, mpc), w.ints(Q.LSMCP, mpc), w.ints(Q.LSMMP, nt), w.ints(Q.LIRED, NSN),
             w.ints(Q.LISLX, NSN), w.reals(P.LXY, 3 * int64_t{NSN}), w.ints(P.LDS, NSN),
             w.reals(P.LDC, 9 * int64_t{M.NLA}), w.ints(Q.LRSLV, nr),
             w.ints(Q.LRMST, (shell ? 3 : 4) * nr), w.reals(Q.LROFF, shell ? nr : 0),
             w.reals(Q.LRPNT, shell ? 3 * nr : 0), w.reals(Q.LRFAC, shell ? nr : 0));
    C.mpcmem(2, MAMAX, IA);
  }

  // 8. and 9. The element groups.
  const double t1 = addTime(1, t0);
  int nwsmax = 0;
  C.elemin(NSN, M.NEG, NSF, IOUT, U.IUINP, U.IUEL, U.LINDEL, E.RSTCTL.IFVERS, M.MPC, M.KMODEL,
           R.MCON, R.MAXCON, R.IREDU, S.NSTEP, S.NLT, V.IEIG, Q.NGR, Q.NGS, Q.NGT, nwsmax,
           M.MODEX, M.NSOLVE, S.INCIS, M.IMPRUN, M.NSNMAX, M.NELMAX, MAMAX, M.IDOF.data(), IA,
           w.ints(P.LEL, M.NEG), w.ints(P.LINV, M.NSNMAX), w.ints(P.LNN, NSN), A, NMAXEL, W1,
           W2, w.ints(P.LDS, NSN));

  // 10. The constraint fill of the connection tables.
  if (M.MPC >= 1) {
    const int64_t mpc = M.MPC, nt = 18 * mpc, nslv = Q.NSLV, nconkb = R.MAXCON;
    unitio::WRITE(U.IUSUM, "*", "1mpcnup", R.MAXCON, R.MCON, Q.MWSS, Q.MWSM);
    int32_t* NCT = w.ints(P.LCH, Q.NRED * nconkb);
    int32_t* SRT = w.ints(Q.LTSRD, nslv * nconkb);
    int32_t* SST = w.ints(Q.LTSSL, nslv * nconkb);
    int32_t* SXT = w.ints(Q.LTSNM, nslv * nconkb);
    const int32_t* SMCF = w.ints(Q.LSMCF, mpc);
    const int32_t* SMMF = w.ints(Q.LSMMF, nt);
    const int32_t* SMCP = w.ints(Q.LSMCP, mpc);
    const int32_t* SMMP = w.ints(Q.LSMMP, nt);
    const int32_t* IREDN = w.ints(Q.LIRED, NSN);
    if (M.KMODEL >= 4)
      C.smncon(NSN, IDUM, M.MPC, Q.NSLF, Q.NSLP, Q.NRED, Q.NSLV, IDUM, SMCF, SMMF, SMCP, SMMP,
               R.MAXCON, R.MCON, Q.MWSS, Q.MWSM, Q.MWSX, IREDN, NCT, SRT, SST, SXT,
               w.ints(Q.LMPN, NSN));
    else
      C.smntab(NSN, IDUM, M.MPC, Q.NSLF, Q.NSLP, Q.NRED, Q.NSLV, IDUM, SMCF, SMMF, SMCP, SMMP,
               R.MAXCON, R.MCON, Q.MWSS, Q.MWSM, Q.MWSX, IREDN, NCT, SRT, SST, SXT);
    unitio::WRITE(U.IUSUM, "*", "2mpcnup", R.MAXCON, R.MCON, Q.MWSS, Q.MWSM);
    C.mpcmem(3, MAMAX, IA);
  }

  // 11. and 12.
  adjustRunMode();
  const double t2 = addTime(2, t1);
  unitio::WRITE(U.IUSUM, "*", "MCON", R.MCON);

  // 13. The node order: without constraint equations the list lies behind the connection
  // table; the constraint set-up keeps its own.
  const int64_t lord = P.LCH + static_cast<int64_t>(R.MCON) * NSN;
  int32_t* NORDER = nullptr;
  if (M.MPC == 0) {
    if (M.NSOLVE <= 1) LOCATI(3, MAMAX, IA, A, NMAXEL);
    // The renumbering's work arrays follow the order list.
    const bool renumbered = M.NSOLVE <= 1 && (R.MCON >= 3 || E.GRPCTL.ITYPE == 5);
    const int64_t nord = renumbered ? (kRenumberWork + 1) * int64_t{NSN} + 1 : NSN;
    if (!sliceFits(lord, nord, MAMAX)) {
      std::string ctx = "BANDWIDTH OPTIMISATION";
      ctx.resize(50, ' ');
      ERRMSG(50, MAMAX, clampWord(lord + nord - 1), 0.0, 0.0, ctx, 3);
    }
    NORDER = w.ints(lord, NSN);
    if (renumbered)
      renumber(C, w, P.LCH, lord, lord + NSN, NSN);
    else
      identityOrder(NORDER, NSN);
  } else {
    // The order of the reduced nodes.
    int32_t* order = w.ints(Q.LNORD, Q.NRED);
    if (M.NSOLVE <= 1)
      renumber(C, w, P.LCH, Q.LNORD, Q.LRWRK, Q.NRED);
    else
      identityOrder(order, Q.NRED);
  }

  // 14.
  const double t3 = addTime(3, t2);
  U.LINDPO = kPo7Blocks;

  // 15. Equation numbering and matrix structure.
  int32_t* INDE = w.ints(P.LEB, U.LINDEL);
  int32_t* LEST = w.ints(P.LEL, M.NEG);
  if (M.MPC == 0 && M.NSOLVE == 0) {
    C.eqnum0(INDPP, w.ints(P.LNN, NSN), ID, MHT, NORDER, NSN, NSF, M.IDOF.data(), IOUT, U.IUPO,
             U.IDBG(2), M.NEQ, M.NMAXA, IDUM, U.LINDPO);
    ZEROI(MHT, M.NEQ);
    GrpctlBlock& G = E.GRPCTL;
    C.lmskyl(INDE, ID, LEST, MHT, IA, NSN, M.NEG, NSF, M.IDOF.data(), P.LNU, P.LLM, IDUM,
             G.ITYPE, G.LINK, G.NELE, G.NNM, G.NNF, G.NDF, IOUT, U.IUEL, U.IDBG(2), IDUM,
             U.LINDEL);
    LOCATI(4, MAMAX, IA, A, NMAXEL);
    C.mhtout(MHT, w.ints(P.LMA, M.NMAXA), IOUT, U.IDBG(3), M.NEQ, M.NMAXA, M.MK, M.BM, M.NWK,
             M.NWM, E.DYNDAT.IMASS, V.IEIG);
  } else if (M.MPC == 0) {
    C.spstru(MHT, NORDER, ID, R.MCON, IA, M.NEQ, M.NMAXA, IDUM, U.LINDEL, INDE, LEST, IOUT,
             U.IUEL, U.LINDPO, INDPP, U.IUPO);
    LOCATI(4, MAMAX, IA, A, NMAXEL);
    int32_t* IAS = w.ints(P.LIA, M.NMAXA);
    int32_t* JAS = w.ints(P.LIAC, M.NAW);
    if (M.NSOLVE == 1) {
      int lnord = 0;
      C.spindx(MHT, NORDER, IDUM, R.MCON, M.NMAXA, w.ints(P.LADJ1, NSN),
               w.ints(P.LADJ2, static_cast<int64_t>(R.MCON + 1) * NSN), lnord, IA);
    } else if (M.KMODEL < 4) {
      C.spcnt1(MHT, ID, JAS, IAS, R.MCON, M.NMAXA);
    } else {
      C.spcnt2(MHT, ID, JAS, IAS, IDUM, M.NMAXA);
    }
  } else {
    // With constraint equations: the large-solid routines, or those of the fixed-width tables.
    const bool large = M.KMODEL >= 4;
    const int64_t nred = Q.NRED, nslv = Q.NSLV, mpc = M.MPC;
    const int32_t* NCT = w.ints(P.LCH, nred * std::max(R.MCON, 0));
    const int32_t* SRT = w.ints(Q.LTSRD, nslv * std::max(Q.MWSM, 0));
    const int32_t* SST = w.ints(Q.LTSSL, nslv * std::max(Q.MWSS, 0));
    const int32_t* SMNF = w.ints(Q.LSMNF, mpc);
    const int32_t* SMNP = w.ints(Q.LSMNP, mpc);
    int32_t* NORD = w.ints(Q.LNORD, nred);
    int32_t* INVORD = w.ints(Q.LINVO, nred);
    int32_t* NPMAP = w.ints(Q.LPMAP, nred);
    (large ? C.eqnum1 : C.eqnum2)(IDUM, NSN, NSF, Q.NRED, Q.NSLV, Q.NSLF, Q.NEQMPC, Q.NSEQ,
                                  Q.NMEQ, NORD, INVORD, NPMAP, w.ints(Q.LIRED, NSN),
                                  w.ints(Q.LISLX, NSN), ID, IDUM, IDUM, IDUM, NCT, SRT, SST,
                                  SMNF, SMNP);
    Q.NEQCON = Q.NMEQ;
    C.lmbild(INDE, ID, LEST, IA, NSN, M.NEG, NSF, M.IDOF.data(), IOUT, U.IUEL, U.LINDEL);
    C.mpcmem(4, MAMAX, IA);
    int32_t* ISMZP = w.ints(Q.LISMP, Q.NSEQ);
    int32_t* SMZ = w.ints(Q.LSMZC, Q.LSMZMX);
    int32_t* ROW = w.ints(Q.LSROW, std::max(Q.MWSM, 0));
    if (large)
      C.smzone(IDUM, IDUM, NSF, IDUM, Q.NSLV, Q.NSLF, Q.NSLP, IDUM, IDUM, Q.LSMZ, IDUM, NPMAP,
               ID, SRT, SMNF, SMNP, SMZ, ISMZP, ROW, IDUM);
    else
      C.smzon2(IDUM, IDUM, NSF, IDUM, Q.NSLV, Q.NSLF, Q.NSLP, IDUM, Q.MWSM, Q.LSMZ, INVORD,
               NPMAP, ID, SRT, SMNF, SMNP, SMZ, ISMZP, ROW, IDUM);
    C.mpcmem(5, MAMAX, IA);
    int32_t* ISSZP = w.ints(Q.LISSP, Q.NSEQ);
    int32_t* SSZ = w.ints(Q.LSSZC, Q.LSSZMX);
    if (large)
      C.sszone(IDUM, IDUM, NSF, Q.NSLV, Q.NSLF, IDUM, IDUM, Q.LSSZ, ID, SST, SMNF, SMNP, ISSZP,
               SSZ);
    else
      C.sszon2(IDUM, IDUM, NSF, Q.NSLV, Q.NSLF, IDUM, Q.MWSS, Q.LSSZ, ID, SST, SMNF, SMNP,
               ISSZP, SSZ);
    C.mpcmem(6, MAMAX, IA);
    M.NMAXA = Q.NMEQ + 1;
    const bool skyline = M.NSOLVE <= 0;
    int32_t* IAS = skyline ? nullptr : w.ints(P.LIA, M.NMAXA);
    int32_t* JAS = skyline ? nullptr : w.ints(P.LIAC, M.NAW);
    if (large)
      C.spcnt3(NCT, ID, JAS, IAS, NPMAP, IDUM, M.NMAXA, Q.NRED);
    else
      C.spfill(M.NSOLVE, IDUM, NSF, Q.NRED, Q.NMEQ, M.NMAXA, R.MCON, M.MK, NORD, INVORD, NPMAP,
               ID, NCT, skyline ? w.ints(Q.LMHTC, Q.NMEQ) : nullptr,
               skyline ? w.ints(P.LMA, M.NMAXA) : nullptr, M.NWK, M.NAW, M.NNZ, JAS, IAS);
    C.mpcmem(7, MAMAX, IA);
  }

  // 16. With constraint equations NEQ counts the free and the slave equations (the slave
  // entries of the vectors follow the free ones); the matrix has NEQCON rows.
  if (M.MPC >= 1) {
    M.NEQ = Q.NEQMPC;
    // The mass or geometric matrix in the condensed skyline (a diagonal one: one value per
    // condensed equation).
    if (M.NSOLVE <= 0) massMatrixSize(Q.NEQCON, M.NWK, E.DYNDAT.IMASS, V.IEIG, M.NWM);
  } else {
    Q.NEQCON = M.NEQ;
    Q.NEQMPC = M.NEQ;
  }

  // 17. Skyline blocks and their files.
  LOCATI(5, MAMAX, IA, A, NMAXEL);
  if (M.NSOLVE <= 0) {
    // The blocks of the matrix: with constraint equations of the condensed system.
    const int neqs = Q.NEQCON, neqs1 = neqs + 1;
    const int32_t* MAXA = w.ints(P.LMA, neqs1);
    C.stosiz(MAXA, w.ints(P.LNC, std::max(neqs, 1)), neqs, IDUM, M.NBLOCK, M.MK, M.NWK, Q.NWDBL,
             M.ISTOR, IDUM, S.NLT, V.IEIG);
    LOCATI(6, MAMAX, IA, A, NMAXEL);
    const int lrske = fileWord(static_cast<int64_t>(nwsmax) * Q.NWDBL);
    const int lrskf = fileWord(static_cast<int64_t>(Q.NWDBL) * (M.MPC >= 1 ? Q.NEQMPC : M.NEQ));
    RANDIO(IA, w.ints(P.LKE, U.LINDKE), U.IUKE, IOUT, lrske, U.LINDKE);
    RANDIO(IA, w.ints(P.LIN, U.LINDKF), U.IUKF, IOUT, lrskf, U.LINDKF);
    C.blkout(w.ints(P.LIN, U.LINDKF), MAXA, w.ints(P.LNC, M.NBLOCK), w.ints(P.LIC, M.NBLOCK),
             IDUM, IOUT, U.IUKF, U.IDBG(3), neqs1, M.NBLOCK);
  }

  // 18. and 19.
  const double t4 = addTime(4, t3);
  LOCATI(7, MAMAX, IA, A, NMAXEL);
  if (M.MPC >= 1) {
    const int forward = 1;
    C.eqshft(ID, NSN, NSF, Q.NMEQ, forward);
    RANDWR(ID, INDPP, U.IUPO, IOUT, kRecId, fileWord(nsnsf), U.LINDPO);
  }

  // 20. and 21. The load cases.
  C.loadin(MAMAX, IA, A, W3, W4);
  addTime(5, t4);

  // 22. and 23.
  const bool buckling = isTrue(M.IBUCKL);
  if (S.NLT > 1 || buckling) ZEROD(w.reals(P.LRO, 3 * int64_t{M.NROTN}), 3 * M.NROTN);
  if (buckling && V.IEIG == 2 && S.NLT == 0) {
    const double* LOAD = w.reals(P.LLV, M.NEQ);
    VECCPY(LOAD, w.reals(P.LRE, M.NEQ), M.NEQ);
    VECCPY(LOAD, w.reals(P.LDL, M.NEQ), M.NEQ);
  }

  // 24. An eigenvalue analysis asks for no more roots and vectors than there are equations
  // (of the condensed system, which the iteration works on). The words are reset as the
  // warnings say: more vectors than equations give a singular projected problem.
  if (V.IEIG > 0) {
    constexpr std::string_view ctx = "EIGENVALUE PARAMETERS";
    const int neq = Q.NEQCON;
    if (neq < V.NROOT) {
      ERRMSG(35, neq, 0, 0.0, 0.0, ctx, 3);
      V.NROOT = neq;
    }
    if (neq < V.NC) {
      ERRMSG(36, neq, 0, 0.0, 0.0, ctx, 3);
      V.NC = neq;
      V.NNC = static_cast<int>(static_cast<int64_t>(V.NC) * (V.NC + 1) / 2);
    }
    LOCATI(8, MAMAX, IA, A, NMAXEL);
  }

  // 25. to 27.
  LOCATI(9, MAMAX, IA, A, NMAXEL);
  msgPutSimple(200480, nullptr, 0, nullptr);
  addTime(6, t0);
  M.INPDON = 1;
  return E.TIMES(6);
}
