// The element-pass driver: form decision, matrix clearing and springs, load factors, the
// group loop with its Gauss-point records, and the spring forces.
#include "solution/solhlp.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "control/blocks.h"
#include "control/randio.h"
#include "control/vecops.h"
#include "control/workarr.h"
#include "equations/mpc.h"
#include "equations/sparsk.h"
#include "solution/elloop.h"
#include "control/skew.h"
#include "control/grpblk.h"
#include "solution/mpcsteps.h"
#include "solution/skyasm.h"
#include "solution/timfun.h"

// Chooses the load factors of one pass from the analysis kind, the step and the pass, and can also
// change RFAC: it may set RFAC(1) to 1, shorten RFAC(KSTEP) and overwrite RFAC(KSTEP + 1). SOLHLP
// therefore calls it once per pass, before it reads RFAC itself.
PassFactors passFactors(int MODEX, int NSTEP, int ITOPT, int KPASS, int INCIS, int KINIT,
                        int KSTEP, int IDYN, int IEIG, double RHO, double RHOMAX, double DRHO,
                        double* RFAC_) {
  F1<double> RFAC(RFAC_);
  PassFactors f;
  f.FACEPS = (KINIT <= 0 && KPASS < 3) ? 0.0 : 1.0;
  if (IEIG == 2 && MODEX == 2) f.KDIFF = 1;
  else if (IEIG == 2 && MODEX == 3 && KPASS == 3) f.KDIFF = 3;
  f.FACINC = DRHO;
  f.FACPRV = f.FACCUR = 1.0;

  // For MODEX up to 2, FACPRV and FACCUR stay equal, so the pass sees no load increment between
  // them. In pass 3 with INCIS 1 both take RFAC(1).
  if (MODEX <= 2) {
    if (NSTEP > 0 && ITOPT <= 1) {
      if (KPASS == 1) {
        // A time-dependent run keeps its first time step there.
        if (INCIS == 0 && IDYN == 0) RFAC(1) = 1.0;
        f.LOADUPDATE = true;
      } else if (KPASS == 3) {
        f.FACPRV = f.FACCUR = INCIS == 1 ? RFAC(1) : 1.0;
      }
    } else {
      f.LOADUPDATE = KPASS == 1;
    }
    return f;
  }

  // Both factors start at RHO, the level already reached; only pass 1 with ITOPT 1 moves FACCUR
  // ahead of FACPRV.
  if (INCIS == 1) {
    f.REXTFROMR = IDYN == 0;
    f.FACPRV = f.FACCUR = RHO;
    if (KPASS == 1 && ITOPT == 1) {
      if (IDYN != 0) {
        // A placeholder: for IDYN above 0, SOLHLP replaces it with the time-curve value, because
        // LOADUPDATE is set below in the same pass.
        f.FACCUR = 1.0;
      } else {
        // The step ends just short of RHOMAX; a remainder that is large against what is left
        // of the increment passes to the next step.
        const double c = RFAC(KSTEP), fc = RHO + c;
        // Example: RHO 0.98, c 0.5 and RHOMAX 1 give fc 1.48, d about 0.48 and a shortened
        // RFAC(KSTEP) of about 0.02. Since 0.1 * 0.5 = 0.05 exceeds 0.02, d replaces RFAC(KSTEP +
        // 1). With RHO 0.8, about 0.2 is left of the step, 0.05 does not exceed it, and the next
        // step keeps its own factor. copysign lets the same test serve negative loading.
        if (std::fabs(fc) > RHOMAX) {
          const double d = std::copysign((std::fabs(fc) - RHOMAX) * 0.9999999999, c);
          RFAC(KSTEP) = c - d;
          if (KSTEP < NSTEP && 0.1 * std::fabs(c) > std::fabs(c - d)) RFAC(KSTEP + 1) = d;
          f.FACCUR = std::copysign(RHOMAX, fc);
        } else {
          f.FACCUR = fc;
        }
      }
    }
    f.LOADUPDATE = KPASS == 1;
    return f;
  }

  // Without INCIS 1, the first step's pass 1 runs from FACPRV 0 to FACCUR 1, so the whole load
  // arrives at once; from step 2 on FACINC is 0 and both factors stay at 1.
  if (KSTEP == 1) {
    if (KPASS == 1) {
      f.FACPRV = 0.0;
      f.LOADUPDATE = true;
    }
  } else if (KSTEP >= 2) {
    f.FACINC = 0.0;
    f.LOADUPDATE = KPASS == 1;
  }
  return f;
}

// Fills the arguments that follow from the control blocks and the current group area. It has to
// run after readGroupBlock, since IGRP is copied by value and the ga pointers belong to the group
// just read. The matrix, the pass words and the factors are left to the caller, which may also
// replace pointers set here, as SOLHLP does.
void groupLoopArgs(ElementLoopArgs& L, const GroupArrays& ga, int32_t* IA, const int64_t& MAMAX,
                   const int& NEQ) {
  EngineState& E = engineState();
  const ModsizBlock& M = E.MODSIZ;
  const PointrBlock& P = E.POINTR;
  const IounitBlock& U = E.IOUNIT;
  WorkArray a(IA, MAMAX);
  L.ID = a.ints(P.LID, int64_t{M.NSF} * M.NSN);
  L.IDSET = a.ints(P.LDS, M.NSN);
  L.DIRCOS = a.reals(P.LDC, 9 * int64_t{M.NLA});
  L.NSN = M.NSN;
  L.NLA = M.NLA;
  L.NSF = M.NSF;
  L.IDOF = M.IDOF.data();
  // A pointer to the live control block, not a copy, so a change to GRPCTL after this call still
  // reaches the element loop.
  L.G = &E.GRPCTL;
  L.NGR = E.MPCPTR.NGR;
  L.NGS = E.MPCPTR.NGS;
  L.NGT = E.MPCPTR.NGT;
  L.INFEL = ga.INFEL;
  L.PROPM = ga.PROPM;
  L.PROPG = ga.PROPG;
  L.XYZ = ga.XYZ;
  L.NODEX = ga.NODEX;
  L.LM = ga.LM;
  L.WA = ga.WA;
  L.RE = a.reals(P.LRE, NEQ);
  L.DISLI = a.reals(P.LDL, NEQ);
  L.DISPI = a.reals(P.LDI, NEQ);
  L.DISP = a.reals(P.LDT, NEQ);
  L.R = a.reals(P.LLV, NEQ);
  L.REXT = a.reals(P.LWK1, NEQ);
  L.FINT = a.reals(P.LWK2, NEQ);
  L.NSOLVE = M.NSOLVE;
  if (M.NSOLVE > 0) {
    L.SPIA = a.ints(P.LIA, int64_t{NEQ} + 1);
    L.SPJA = a.ints(P.LIAC, M.NNZ);
  } else {
    L.MAXA = a.ints(P.LMA, int64_t{NEQ} + 1);
  }
  L.NEQ = NEQ;
  // With constraint equations LM holds -s for slave equation s: entry NEQS + s of the vectors.
  L.NEQS = M.MPC >= 1 ? E.MPCPTR.NEQCON : NEQ;
  if (M.MPC >= 1) {
    const MpcArrays t = mpcArrays(IA, MAMAX);
    L.NSEQ = E.MPCPTR.NSEQ;
    L.LSMZ = E.MPCPTR.LSMZ;
    L.ISMZ = t.ISMZ;
    L.ISMZP = t.ISMZP;
    L.ISSZ = t.ISSZ;
    L.ISSZP = t.ISSZP;
  }
  // The whole equation range counts as one block here, so no column is left out of a direct
  // assembly.
  L.NFIRST = 1;
  L.NLAST = NEQ;
  if (U.LINDKE > 0) L.KEINDX = a.ints(P.LKE, U.LINDKE);
  L.IUKE = U.IUKE;
  L.LINDKE = U.LINDKE;
  L.IGRP = E.GRPCTL.IGRP;
  L.NLC = E.LODCTL.NLC;
  L.MPC = M.MPC;
  L.KMODEL = M.KMODEL;
  L.IOUT = U.IUOUT;
  L.CPUREC = E.TIMES.data();
}

namespace {

// Words of the Gauss-point records that a restart run clears, by group type 1 to 10: 1 .. 1 + k.
constexpr int kRestartWords[10] = {0, 0, 2, 2, 7, 3, 2, 7, 7, 5};

}  // namespace

// Zeroes k + 1 words in each Gauss-point record of every element, column iel of WA holding the NPT
// records of NWG words one after another. For ITYPE 3 with NWG 10, k is 2, so point 1 loses words
// 1 to 3 and point 2 words 11 to 13. ITYPE 5 starts at NWG - 8 instead and clears up to NWG - 1,
// leaving the last word.
void WACLR(double* WA_, const int& ITYPE, const int& NELE, const int& NWA, const int& NWG,
           const int& NPT) {
  // Keeps the table index within 1 to 10 and the division by NWG below from meeting zero.
  if (ITYPE < 1 || ITYPE > 10 || NWG <= 0) return;
  const int k = kRestartWords[ITYPE - 1];
  const int from = ITYPE == 5 ? NWG - 8 : 1;
  // Limits the points to the whole records that fit in NWA, so the loop cannot run into the next
  // element's column.
  const int npt = std::min(NPT, NWA / NWG);
  F2<double> WA(WA_, std::max(NWA, 1));
  for (int iel = 1; iel <= NELE; ++iel)
    for (int p = 0; p < npt; ++p)
      for (int w = std::max(from, 1); w <= std::min(from + k, NWG); ++w)
        WA(p * NWG + w, iel) = 0.0;
}

// Runs one element pass: it prepares the matrix storage, fixes the load factors, takes each group
// through read, ELLOOP and write-back, and finally subtracts the spring forces from RE. KPASS
// steers nearly every branch; passes 3 and above return before the spring forces.
void SOLHLP(const int* ID, const int* KLT, const double* SPRING, const int* LEST, double* RFAC,
            double* RE, double* DISPI, double* DISP, const double* DEFINI, const int* MAXA_,
            const double* TCURVE, const double* ROTS_, const int& ITOPT, const int& NSN,
            const int& NBS, const int& NSF, const int& NEG, const int& NEQ, const int& NBLOCK,
            const int& NWM, const int& ISTOR, const int& IMASS, const int& NSTEP,
            const int& ICONV, const int& KINIT, const int& KSTEP, const int& NWPR,
            const double& RHO, const double& RHOMAX, const double& DRHO, const int& INCIS,
            const int& NPRIN, const int& NSAVWA, int* KFILST, const int* KFLAG,
            const int& /*NEQ1*/, const int& NITE, const int& KFIRST, const int& IDYN,
            const double& TIME, const int& LEVOUT, const int& MTOT, int32_t* IA,
            double* /*A*/, const int& NTHRD, double* AK, double* SMZ, double* SSZ) {
  EngineState& E = engineState();
  const ModsizBlock& M = E.MODSIZ;
  const PointrBlock& P = E.POINTR;
  const IounitBlock& U = E.IOUNIT;
  GrpctlBlock& G = E.GRPCTL;
  const int KPASS = E.KPSTAT.KPASS, NOMAT1 = E.KPSTAT.NOMAT1, NOMAT3 = E.KPSTAT.NOMAT3;
  const int MODEX = M.MODEX, NSOLVE = M.NSOLVE, MPC = M.MPC;
  const bool KLGDEF = isTrue(M.IBUCKL);
  const int64_t mamax = MTOT;
  WorkArray a(IA, mamax);
  F1<const int> MAXA(MAXA_);
  F1<int> kfilst(KFILST, 3);
  F1<const int> kflag(KFLAG, 3);

  // Form decision; a forming pass clears the matrix storage unless the matrices go to the
  // element-matrix file, and stores the springs on the cleared diagonal.
  const bool LFORM = KPASS <= 2 ? NOMAT1 == 0 : NOMAT3 == 0;
  if (LFORM) kfilst(3) = kFalse;
  if (MPC >= 1) mpcZoneValues(SMZ, SSZ, IA);
  if (LFORM && !isTrue(kflag(3))) {
    ZEROD(AK, ISTOR);
    if (MPC >= 1) {
      ZEROD(SMZ, E.MPCPTR.LSMZ);
      ZEROD(SSZ, E.MPCPTR.LSSZ);
    }
    if (KPASS <= 2) {
      if (NSOLVE == 0) {
        // ADDVEC stores rather than adds, so it must come after the clearing and before the
        // element loop, or it would wipe out element stiffness on the diagonal. The offset puts
        // the diagonal of column 1 at position 1 of AK.
        const int first = 1, offset = MAXA(1) - 1;
        ADDVEC(ID, KLT, SPRING, MAXA_, AK, first, NEQ, offset, NSN, NBS, NSF);
      } else if (NSOLVE >= 1) {
        static constexpr int kUnused = 0;
        SCTVEC(ID, KLT, SPRING, AK, a.ints(P.LIA, int64_t{NEQ} + 1), kUnused, kUnused, NSN, NBS,
               NSF);
      }
    }
  }

  // Load factors of the pass.
  PassFactors f;
  // Pass 5 forms the mass matrix and carries no load, so f keeps its initial values and RFAC is
  // not touched.
  if (KPASS != 5) {
    f = passFactors(MODEX, NSTEP, ITOPT, KPASS, INCIS, KINIT, KSTEP, IDYN, E.EIGCTL.IEIG, RHO,
                    RHOMAX, DRHO, RFAC);
    double* REXT = a.reals(P.LWK1, NEQ);
    // The initial-strain forces of the elements join the reference load R in the step-start
    // pass; REXT keeps the external reference load the solution started from. (Copying R into
    // REXT at every pass, as it stood, counted those forces again in the out-of-balance load
    // and let R grow by them at every iteration.)
    if (f.REXTFROMR && KPASS == 1) VECCPY(REXT, a.reals(P.LLV, NEQ), NEQ);
    if (f.LOADUPDATE) {
      if (IDYN == 0) {
        VECADF(RE, REXT, RE, RHO, NEQ);
      } else if (IDYN > 0 && INCIS == 1) {
        F1<const double> rfac(RFAC);
        double df = 0.0, d2f = 0.0;
        const double t = TIME + rfac(KSTEP);
        static constexpr int kCurve = 1;
        // The curve is evaluated at the end of the step, RFAC(KSTEP) being the time step: TIME 0.4
        // and a step of 0.1 give t = 0.5.
        TIMFUN(TCURVE, t, f.FACCUR, df, d2f, E.LODCTL.NTCP, kCurve);
      }
    }
  }

  double* FINT = a.reals(P.LWK2, NEQ);
  ZEROD(FINT, NEQ);
  // DEFINI is the source: the displacements start from the initial ones, which the spring forces
  // below subtract again, so a spring carries no force from them.
  if (MODEX > 2 && KSTEP == 1 && KPASS == 1) VECCPY(DEFINI, DISP, NEQ);

  // The element groups, one after the other in the group area of A.
  EquationNodes eqn;
  // Declared outside the group loop so that the map, once built for the first group with skew
  // elements, also serves the groups after it.
  bool eqnBuilt = false;
  int nelcnt = KPASS < 3 ? 0 : G.NELTOT;
  const bool sparse = NSOLVE > 0;
  for (int g = 1; g <= NEG; ++g) {
    readGroupBlock(g, LEST, IA, mamax);
    const GroupArrays ga = groupArrays(IA, mamax);
    const int NELE = G.NELE, NWA = G.NWA, NWG = G.NWG;
    int record = 0;
    // The same record number serves the read before ELLOOP and the write after it.
    LOCIDX(KSTEP, NEG, g, NPRIN, record);

    if (MODEX == 2 && KSTEP > 1 && IDYN == 0) {
      const int64_t words = int64_t{NELE} * NWA * NWPR;
      RANDRD(ga.WA, a.ints(P.LEB, U.LINDEL), U.IUEL, U.IUOUT, record, wordIndex(words),
             U.LINDEL);
      if (isTrue(M.RSTRT)) WACLR(ga.WA, G.ITYPE, NELE, NWA, NWG, G.NPT);
    }
    // Has to come after readGroupBlock and before ELLOOP, which sees the change through L.G.
    if (KLGDEF && KINIT > 0) G.NLOPT = 3;

    // The equation-node map, once per pass, when a group has skew elements.
    F2<const int> INFEL(ga.INFEL, std::max(NELE, 1));
    if (!eqnBuilt) {
      bool skew = false;
      for (int iel = 1; iel <= NELE && !skew; ++iel) skew = INFEL(iel, 7) != 0;
      if (skew) {
        eqn.build(ID, NSF, NSN);
        eqnBuilt = true;
      }
    }

    ElementLoopArgs L;
    // Must precede the assignments below: they replace the slices located through POINTR with the
    // arrays handed to SOLHLP.
    groupLoopArgs(L, ga, IA, mamax, NEQ);
    L.EQN = eqnBuilt ? &eqn : nullptr;
    L.ID = ID;
    L.RE = RE;
    L.DISPI = DISPI;
    L.DISP = DISP;
    L.AA = AK;
    L.SMZ = SMZ;
    L.SSZ = SSZ;
    L.MAXA = MAXA_;
    L.MA0 = sparse ? 0 : MAXA(1) - 1;
    // These nine words are passed by position, so their order is part of the interface to ELLOOP.
    const int kpstat[9] = {NOMAT1, NOMAT3, KPASS, KSTEP, NWPR, NITE, KFIRST, IDYN, NSTEP};
    std::copy(kpstat, kpstat + 9, L.KPSTAT);
    L.MODEX = MODEX;
    L.KDIFF = f.KDIFF;
    L.KINIT = KINIT;
    L.IMASS = IMASS;
    L.INCIS = INCIS;
    L.ITOPT = ITOPT;
    L.NPRIN = NPRIN;
    L.FACEPS = f.FACEPS;
    L.FACPRV = f.FACPRV;
    L.FACCUR = f.FACCUR;
    L.FACINC = f.FACINC;
    L.RHO = RHO;
    L.KFILST = KFILST;
    L.KFLAG = KFLAG;
    L.LFORM = LFORM;
    L.NELCNT = &nelcnt;
    L.LEVOUT = LEVOUT;
    L.NTHRD = NTHRD;
    ELLOOP(L);

    // Write-back of the Gauss-point records and the group block.
    const bool stepPass = KPASS == 1 && ICONV >= 0 && KSTEP != 1 && MODEX > 2;
    const bool finalPass = KPASS == 3 && ICONV >= 0;
    if (stepPass || finalPass) {
      // For MTMOD up to 2 and 5 to 8, an incremental run with NSAVWA above 0 skips the write of
      // WA. Other values of MTMOD have WA written in either pass and, for MODEX above 2, the group
      // block too.
      const bool kept = G.MTMOD <= 2 || (G.MTMOD >= 5 && G.MTMOD <= 8);
      if (!(NSAVWA > 0 && MODEX > 2 && kept)) {
        const int64_t words = int64_t{NELE} * NWA * NWPR;
        RANDWR(ga.WA, a.ints(P.LEB, U.LINDEL), U.IUEL, U.IUOUT, record, wordIndex(words),
               U.LINDEL);
      }
      if (!kept && MODEX > 2) writeGroupBlock(g, LEST, IA, mamax);
    }
  }

  if (KLGDEF && KINIT == 0 && E.EIGCTL.IEIG == 2) {
    VECCPY(RE, a.reals(P.LLV, NEQ), NEQ);
    VECCPY(RE, a.reals(P.LDL, NEQ), NEQ);
  }
  if (KPASS >= 3) {
    if (KPASS == 5 && IMASS <= 2 && NSOLVE == 0) {
      // The consistent mass blocks go to records j + 2 NBLOCK, so the lumped vector takes the
      // place of the first: record 7 with three blocks.
      const int record = 2 * NBLOCK + 1;
      RANDWR(AK, a.ints(P.LIN, U.LINDKF), U.IUKF, U.IUOUT, record,
             wordIndex(int64_t{NWM} * NWPR), U.LINDKF);
    }
    return;
  }
  if (MODEX == 2) return;

  // Spring forces of an incremental analysis.
  if (NBS <= 0) return;
  F2<const int> id(ID, NSF);
  F1<const int> klt(KLT);
  F2<const double> spring(SPRING, NSF);
  F1<double> re(RE);
  F1<const double> disp(DISP), dispi(DISPI), defini(DEFINI);
  // Counts the supported nodes and is the column of ROTS, so it must advance for each node with a
  // spring set, even if no spring of that node acts. If only nodes 4 and 9 are supported, they use
  // columns 1 and 2.
  int m = 0;
  for (int n = 1; n <= NSN; ++n) {
    const int set = klt(n);
    if (set <= 0) continue;
    ++m;
    for (int j = 1; j <= NSF; ++j) {
      const int e = std::abs(id(j, n));
      const double k = spring(j, set);
      if (e == 0 || !(k > 0.0)) continue;
      // Freedoms 4 to 6 take the rotation from rows 1 to 3 of ROTS instead of the sum of DISP and
      // DISPI.
      if (KINIT >= 2 && j >= 4 && j <= 6) {
        F2<const double> rots(ROTS_, 3);
        re(e) -= k * (rots(j - 3, m) - defini(e));
      } else {
        // With k 100, disp 0.02, dispi 0.01 and defini 0.005 the spring takes 100 * 0.025 = 2.5
        // off RE.
        re(e) -= k * (disp(e) + dispi(e) - defini(e));
      }
    }
  }
}
