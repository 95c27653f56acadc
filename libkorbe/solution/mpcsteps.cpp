// The constraint steps of the solution phase: the routines of the constraint application
// called with the constraint data that the input phase left in A.
#include "solution/mpcsteps.h"

#include <algorithm>
#include <cstdint>

#include "control/blocks.h"
#include "control/workarr.h"
#include "equations/mpc.h"
#include "unitio/fview.h"

namespace {

// The constraint tables and the equation table.
struct Tables {
  // Members are initialised in the order declared, so E must stay ahead of M, Q and ID, and the
  // work array ahead of ID. M and Q are references: they show the blocks' current values, not a
  // snapshot.
  EngineState& E = engineState();
  const ModsizBlock& M = E.MODSIZ;
  const MpcptrBlock& Q = E.MPCPTR;
  WorkArray a;
  MpcArrays t;
  const int* ID;
  explicit Tables(int32_t* IA)
      : a(IA, engineState().POINTR.MAMAX),
        t(mpcArrays(IA, engineState().POINTR.MAMAX)),
        ID(a.ints(E.POINTR.LID, int64_t{M.NSF} * M.NSN)) {}
  int nc() const { return generatedConstraints(); }
};

// The skyline blocks at records IOFF + b condensed with the zone values SMZ and SSZ, each
// written back, a single one (in AA) as well.
void skylineBlocks(Tables& T, double* AA, const double* SMZ, const double* SSZ, int IOFF,
                   int32_t* IA) {
  const ModsizBlock& M = T.M;
  const MpcptrBlock& Q = T.Q;
  const PointrBlock& P = T.E.POINTR;
  const IounitBlock& U = T.E.IOUNIT;
  // IOFF picks the matrix in the file: with NBLOCK 4, the stiffness call (IOFF 4) works on records
  // 5 to 8 and the second matrix (IOFF 8) on 9 to 12.
  mpcCondenseSkyline(T.a.ints(P.LMA, int64_t{Q.NMEQ} + 1), T.a.ints(P.LNC, M.NBLOCK), AA, M.NSF,
                     U.IUOUT, U.IUKF, Q.NMEQ, M.NBLOCK, M.ISTOR, M.MPC, T.nc(), Q.NWDBL, T.ID,
                     Q.LSMZ, T.t.ISMZ, T.t.ISMZP, SMZ, T.t.ISSZ, T.t.ISSZP, SSZ, T.t.MSLNOD,
                     T.t.MSLDOF, T.t.MNTERM, T.t.MMNOD, T.t.MMDOF, T.t.MCOEF, T.t.WMEQ, IA, IOFF,
                     true);
}

}  // namespace

void mpcZoneLengths(int& LSMZ, int& LSSZ) {
  const MpcptrBlock& Q = engineState().MPCPTR;
  LSMZ = Q.LSMZ;
  LSSZ = Q.LSSZ;
}

// Only a null pointer is replaced, by the zone kept in A; a zone the caller supplies is left as it
// is.
void mpcZoneValues(double*& SMZ, double*& SSZ, int32_t* IA) {
  if (SMZ && SSZ) return;
  const MpcArrays t = mpcArrays(IA, engineState().POINTR.MAMAX);
  if (!SMZ) SMZ = t.SMZ;
  if (!SSZ) SSZ = t.SSZ;
}

void mpcCondenseMatrix(const int& NSOLVE, double* AK, double* SMZ, double* SSZ, int32_t* IA,
                       double* /*A*/) {
  // A negative NSOLVE returns before the tables are looked up; 0 takes the skyline blocks, a
  // positive value the sparse matrix in AK.
  if (NSOLVE < 0) return;
  Tables T(IA);
  const ModsizBlock& M = T.M;
  const MpcptrBlock& Q = T.Q;
  const PointrBlock& P = T.E.POINTR;
  mpcZoneValues(SMZ, SSZ, IA);
  const int none = 0, NC = T.nc();
  if (NSOLVE == 0) {
    // A single block is written back too: an eigenvalue analysis, and a factorisation that
    // reads the assembled block again, take the condensed stiffness from the file.
    skylineBlocks(T, AK, SMZ, SSZ, M.NBLOCK, IA);
  } else {
    MPCSPA(M.NSN, M.NSF, Q.NMEQ, none, Q.NSEQ, M.MPC, NC, T.ID, none, M.NNZ,
           T.a.ints(P.LIA, int64_t{Q.NMEQ} + 1), T.a.ints(P.LIAC, M.NNZ), AK, Q.LSMZ, T.t.ISMZ,
           T.t.ISMZP, SMZ, Q.LSSZ, T.t.ISSZ, T.t.ISSZP, SSZ, T.t.MSLNOD, T.t.MSLDOF, T.t.MNTERM,
           T.t.MMNOD, T.t.MMDOF, T.t.MCOEF, T.t.WMEQ);
  }
}

void mpcCondenseSecondMatrix(double* AA, const double& SCALE, int32_t* IA) {
  Tables T(IA);
  const ModsizBlock& M = T.M;
  const MpcptrBlock& Q = T.Q;
  F1<double> SMZ(T.t.SMZ, Q.LSMZ), SSZ(T.t.SSZ, Q.LSSZ);
  // The zones in A are scaled in place and stay scaled, so a second call with SCALE 0.5 would
  // leave a quarter of the first value. A mpcZoneCopy before and a mpcZoneRestore after bring the
  // old values back.
  if (SCALE != 1.0) {
    for (int k = 1; k <= Q.LSMZ; ++k) SMZ(k) *= SCALE;
    for (int k = 1; k <= Q.LSSZ; ++k) SSZ(k) *= SCALE;
  }
  skylineBlocks(T, AA, T.t.SMZ, T.t.SSZ, 2 * M.NBLOCK, IA);
}

std::vector<double> mpcZoneCopy(int32_t* IA) {
  Tables T(IA);
  const MpcptrBlock& Q = T.Q;
  std::vector<double> z(T.t.SMZ, T.t.SMZ + Q.LSMZ);
  z.insert(z.end(), T.t.SSZ, T.t.SSZ + Q.LSSZ);
  return z;
}

// Expects the layout of mpcZoneCopy, SMZ first and SSZ behind it, and relies on LSMZ and LSSZ
// being the same as when the copy was made.
void mpcZoneRestore(const std::vector<double>& zones, int32_t* IA) {
  Tables T(IA);
  const MpcptrBlock& Q = T.Q;
  std::copy_n(zones.begin(), Q.LSMZ, T.t.SMZ);
  std::copy_n(zones.begin() + Q.LSMZ, Q.LSSZ, T.t.SSZ);
}

void mpcSlaveModes(double* V, int32_t* IA) {
  Tables T(IA);
  const ModsizBlock& M = T.M;
  const MpcptrBlock& Q = T.Q;
  const int none = 0, ntot = Q.NMEQ + Q.NSEQ;
  // Zeros take the place of the constraint constants, since a mode shape has an arbitrary scale
  // and a fixed offset in a slave would not scale with it.
  const std::vector<double> noConstants(2 * static_cast<size_t>(std::max(M.MPC, 1)), 0.0);
  MPCSLV(M.MPC, T.nc(), M.NSN, M.NSF, Q.NMEQ, ntot, none, T.ID, V, T.t.MSLNOD, T.t.MSLDOF,
         noConstants.data(), T.t.MNTERM, T.t.MMNOD, T.t.MMDOF, T.t.MCOEF);
}

void mpcCondenseLumped(double* AM_, int32_t* IA) {
  Tables T(IA);
  const ModsizBlock& M = T.M;
  const MpcptrBlock& Q = T.Q;
  const int nmeq = Q.NMEQ, mpc = std::max(M.MPC, 1);
  F1<double> AM(AM_, int64_t{nmeq} + Q.NSEQ);
  F2<const int> ID(T.ID, M.NSF, M.NSN);
  F1<const int> SLNOD(T.t.MSLNOD), SLDOF(T.t.MSLDOF), NTERM(T.t.MNTERM);
  F2<const int> MNOD(T.t.MMNOD, mpc), MDOF(T.t.MMDOF, mpc);
  F2<const double> COEF(T.t.MCOEF, mpc);
  constexpr int kTerms = 18;
  for (int i = 1; i <= T.nc(); ++i) {
    const int e = ID(SLDOF(i), SLNOD(i));
    // Only a freedom numbered negatively beyond NMEQ has slave mass to hand over: with NMEQ 100,
    // -103 is taken and reads AM(103), while -40 is passed over.
    if (e >= 0 || -e <= nmeq) continue;
    const int terms = std::min(NTERM(i), kTerms);
    double sum = 0.0;
    for (int t = 1; t <= terms; ++t)
      if (ID(MDOF(i, t), MNOD(i, t)) > 0) sum += COEF(i, t);
    const double ms = AM(-e);
    for (int t = 1; t <= terms; ++t) {
      const int m = ID(MDOF(i, t), MNOD(i, t));
      // This is the row sum of the full condensed mass, whose entries are COEF_i COEF_j ms. With
      // ms 10 and coefficients 1 and 0.5, sum is 1.5 and the masters receive 15 and 7.5.
      if (m > 0) AM(m) += COEF(i, t) * sum * ms;
    }
  }
  // Cleared only after the loop, which still reads the slave masses.
  for (int s = 1; s <= Q.NSEQ; ++s) AM(nmeq + s) = 0.0;
}

void mpcCondenseRhs(double* V, double* SMZ, double* SSZ, int32_t* IA, double* /*A*/) {
  Tables T(IA);
  const ModsizBlock& M = T.M;
  const MpcptrBlock& Q = T.Q;
  mpcZoneValues(SMZ, SSZ, IA);
  const int none = 0;
  // The view is one entry longer than the two parts together, so that the address of the slave
  // part, NMEQ + 1, lies within it even when NSEQ is 0.
  F1<double> v(V, int64_t{Q.NMEQ} + Q.NSEQ + 1);
  MPCRHS(M.MPC, T.nc(), Q.NMEQ, Q.NSEQ, none, M.NSN, M.NSF, T.ID, T.t.MSLNOD, T.t.MSLDOF,
         T.t.MPCCON, T.t.MNTERM, T.t.MMNOD, T.t.MMDOF, T.t.MCOEF, Q.LSMZ, T.t.ISMZ, T.t.ISMZP,
         SMZ, Q.LSSZ, T.t.ISSZ, T.t.ISSZP, SSZ, V, &v(Q.NMEQ + 1), T.t.WSEQ, T.t.WMPC);
}

void mpcRecoverSlaves(double* V, int32_t* IA, double* /*A*/) {
  Tables T(IA);
  const ModsizBlock& M = T.M;
  const MpcptrBlock& Q = T.Q;
  const int none = 0, ntot = Q.NMEQ + Q.NSEQ;
  MPCSLV(M.MPC, T.nc(), M.NSN, M.NSF, Q.NMEQ, ntot, none, T.ID, V, T.t.MSLNOD, T.t.MSLDOF,
         T.t.MPCCON, T.t.MNTERM, T.t.MMNOD, T.t.MMDOF, T.t.MCOEF);
}

void mpcLoadCaseConstants(const int& KSTEP, const int& IFVERS, int32_t* IA, double* /*A*/) {
  EngineState& E = engineState();
  MpcptrBlock& Q = E.MPCPTR;
  const int mpc = E.MODSIZ.MPC;
  // The constants and their save area behind them.
  F1<double> c(mpcArrays(IA, E.POINTR.MAMAX).MPCCON, 2 * int64_t{mpc});
  const auto save = [&] {
    for (int k = 1; k <= mpc; ++k) c(mpc + k) = c(k);
  };
  const auto clear = [&] {
    for (int k = 1; k <= mpc; ++k) c(k) = 0.0;
  };
  // With IFVERS 4 a constant of 0.2 acts as 0, 0.2 and 0 in steps 1, 2 and 3; step 1 must come
  // first, as step 2 reads what it saved. With 5 or 6 it acts as 0.2 in steps 1 and 2 and as 0 in
  // steps 3 and 4.
  if (IFVERS == 4) {
    if (KSTEP == 1) {
      save();
      clear();
      // Kept before the switch is turned off, so that step 2 can bring it back.
      Q.KMPSAV = Q.IOUTDR;
      if (Q.IOUTDR == 1) Q.IOUTDR = 0;
    } else if (KSTEP == 2) {
      for (int k = 1; k <= mpc; ++k) c(k) = c(mpc + k);
      Q.IOUTDR = Q.KMPSAV;
    } else if (KSTEP == 3) {
      clear();
    }
  } else if (IFVERS == 5 || IFVERS == 6) {
    if (KSTEP == 1) save();
    if (KSTEP == 3 || KSTEP == 4) clear();
  }
}
