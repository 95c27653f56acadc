// Skyline block assembly: element matrices and springs into a block, element vectors into a
// global vector, and the block-by-block assembly from the element-matrix file.
#include "solution/skyasm.h"

#include <algorithm>
#include <vector>

#include "control/randio.h"
#include "control/runhead.h"
#include "control/vecops.h"
#include "control/workarr.h"
#include "elements/solid3d.h"
#include "equations/mpc.h"
#include "equations/sparsk.h"
#include "control/grpblk.h"

// Builds the skyline matrix one block of columns at a time from element matrices on file, with
// support springs, constraint couplings and lumped masses, and writes each block to the stiffness
// file. ASMBLK drives the pass: for each block it clears AA, sets the springs, adds the elements
// that touch the block, then negates or adds mass as KPASS asks. A column starts at its diagonal
// and runs upward, and MA0 shifts MAXA to the block: with MA0 7 and MAXA(5) 10, row 5 of column 5
// lies at AA(3) and row 3 at AA(5).
void ADDBLK(const int* LM_, const int* MAXA_, double* AA_, const double* S_, const int& NFIRST,
            const int& NLAST, const int& MA0, const int& ND) {
  F1<const int> LM(LM_), MAXA(MAXA_);
  F1<double> AA(AA_);
  F1<const double> S(S_);
  for (int i = 1; i <= ND; ++i) {
    const int col = LM(i);
    if (col < NFIRST || col > NLAST) continue;
    const int d = MAXA(col) - MA0;
    for (int j = 1; j <= ND; ++j) {
      const int row = LM(j);
      if (row <= 0 || row > col) continue;
      AA(col - row + d) += S(packedIndex(std::min(i, j), std::max(i, j), ND));
    }
  }
}

// Puts the spring stiffnesses on the diagonals of the equations in this block. The value is
// assigned, not added, so this must run after the block is cleared and before any element matrix
// goes in.
void ADDVEC(const int* ID_, const int* KLT_, const double* SPRING_, const int* MAXA_,
            double* AA_, const int& NFIRST, const int& NLAST, const int& MA0, const int& NSN,
            const int& NBS, const int& NSF) {
  if (NBS <= 0) return;
  F2<const int> ID(ID_, NSF);
  F1<const int> KLT(KLT_), MAXA(MAXA_);
  F2<const double> SPRING(SPRING_, NSF);
  F1<double> AA(AA_);
  for (int n = 1; n <= NSN; ++n) {
    const int set = KLT(n);
    if (set <= 0) continue;
    for (int j = 1; j <= NSF; ++j) {
      const int e = ID(j, n);
      if (e >= NFIRST && e <= NLAST) AA(MAXA(e) - MA0) = SPRING(j, set);
    }
  }
}

// Adds FAC times the lumped masses. For IMASS up to 2, AA is a plain vector of NEQ values and the
// block arguments are unused; above that, each mass goes to the diagonal of its column. XM is
// indexed by global equation number in both cases.
void MASSBK(double* AA_, const int* MAXA_, const double* XM_, const double& FAC,
            const int& NFIRST, const int& NLAST, const int& MA0, const int& IMASS, const int& NEQ) {
  F1<double> AA(AA_);
  F1<const double> XM(XM_);
  if (IMASS <= 2) {
    for (int n = 1; n <= NEQ; ++n) AA(n) += FAC * XM(n);
    return;
  }
  F1<const int> MAXA(MAXA_);
  for (int n = NFIRST; n <= NLAST; ++n) AA(MAXA(n) - MA0) += FAC * XM(n);
}

// Scatters an element vector into the global one; entries with a zero or negative equation number
// are dropped.
void ADDEQV(const int* LM_, double* V_, const double* EV_, const int& ND) {
  F1<const int> LM(LM_);
  F1<double> V(V_);
  F1<const double> EV(EV_);
  for (int i = 1; i <= ND; ++i)
    if (LM(i) > 0) V(LM(i)) += EV(i);
}

void ASMBLK(const int* LEST, const int* MAXA_, const int* NCOL_, double* AA_, const int& NSN,
            const int& NEG, const int& NBS, const int& NSF, const int& IOUT, const int& IUKF,
            const int& IUKE, const int& /*IUEL*/, const int& NEQ, const int& /*NEQ1*/,
            const int& NBLOCK, const int& ISTOR, const int& IMASS, const int& IMASSN,
            const int& KPASS, double& TASM, const int& NWPR, int* KFILST_, const int& IWRITE,
            const int& LMASS, const int& /*IDUM*/, int32_t* IA, double* /*A*/) {
  EngineState& E = engineState();
  const PointrBlock& P = E.POINTR;
  const IounitBlock& U = E.IOUNIT;
  const GrpctlBlock& G = E.GRPCTL;
  const int64_t MAMAX = P.MAMAX;
  F1<int> KFILST(KFILST_, 3);
  // The flags are cleared ahead of the early return, so a pass that writes nothing leaves
  // KFILST(1) false.
  KFILST(1) = kFalse;
  KFILST(2) = kFalse;
  if (KPASS == 5 && IMASS <= 2) return;
  double t0 = 0.0;
  CPUTIM(t0);
  if (isTrue(KFILST(3))) {
    WorkArray a(IA, MAMAX);
    // Constraint equations: the slave couplings go to the zones (in the pass of block 1).
    const bool mpc = E.MODSIZ.MPC > 0;
    const MpcptrBlock& Q = E.MPCPTR;
    const bool zones = mpc && Q.NSEQ > 0;
    MpcArrays z{};
    if (mpc) z = mpcArrays(IA, MAMAX);
    // The zones are cleared once per pass, not per block, because their couplings are gathered
    // while block 1 is assembled.
    if (zones) {
      ZEROD(z.SMZ, Q.LSMZ);
      ZEROD(z.SSZ, Q.LSSZ);
    }
    const int32_t* ID = a.ints(P.LID, int64_t{NSF} * NSN);
    const int32_t* KLT = a.ints(P.LST, NSN);
    const double* SPRING = a.reals(P.LSP, int64_t{NSF} * std::max(NBS, 0));
    int32_t* KEINDX = a.ints(P.LKE, U.LINDKE);
    int32_t* KFINDX = a.ints(P.LIN, U.LINDKF);
    F1<const int> MAXA(MAXA_), NCOL(NCOL_);
    F1<double> AA(AA_, ISTOR);
    const int KSTEP = E.SOLCTL.KSTEP;
    std::vector<double> S;

    int NLAST = 0;
    for (int j = 1; j <= NBLOCK; ++j) {
      // Blocks are consecutive column ranges: with NCOL 40 and 25 they cover equations 1 to 40 and
      // 41 to 65.
      const int NFIRST = NLAST + 1;
      NLAST += NCOL(j);
      const int MA0 = MAXA(NFIRST) - 1;
      ZEROD(AA_, ISTOR);
      if (KPASS < 3 && NBS >= 1)
        ADDVEC(ID, KLT, SPRING, MAXA_, AA_, NFIRST, NLAST, MA0, NSN, NBS, NSF);

      // The second matrices follow the NELTOT stiffness records on the element file: with 100
      // elements, the first one is read from record 101.
      int r = KPASS < 3 ? 0 : G.NELTOT;
      for (int ig = 1; ig <= NEG; ++ig) {
        readGroupBlock(ig, LEST, IA, MAMAX);
        const GroupArrays g = groupArrays(IA, MAMAX);
        const int NELE = G.NELE, NDF = G.NDF, NNF = G.NNF, NWS = G.NWS;
        F2<const int> INFEL(g.INFEL, std::max(NELE, 1));
        F2<const int> LM(g.LM, std::max(NDF, 1));
        S.resize(static_cast<size_t>(std::max(NWS, 1)));
        for (int iel = 1; iel <= NELE; ++iel) {
          // The record number advances before the activity test, so a skipped element still uses
          // up its record and the later ones stay matched to theirs.
          ++r;
          // An element outside its active steps wrote no matrix in this pass.
          if (!(INFEL(iel, 4) <= KSTEP && KSTEP < INFEL(iel, 5))) continue;
          const int ND = std::min(NNF * INFEL(iel, 8), NDF);
          const int* lm = &LM(1, iel);
          const bool inBlock = std::any_of(lm, lm + std::max(ND, 0), [&](int e) {
            return e >= NFIRST && e <= NLAST;
          });
          // Block 1 takes in each active element when there are slave equations, since one with no
          // equation in that block may still hold couplings for the zones.
          if (!inBlock && !(j == 1 && zones)) continue;
          RANDRD(S.data(), KEINDX, IUKE, IOUT, r, NWS * NWPR, U.LINDKE);
          if (mpc) {
            static constexpr int kUnused = 0;
            ASMSKY(NFIRST, NLAST, MA0, ND, kUnused, Q.NSEQ, kUnused, kUnused, j, NBLOCK, lm, MAXA_,
                   AA_, S.data(), Q.LSMZ, z.ISMZ, z.ISMZP, z.SMZ, kUnused, z.ISSZ, z.ISSZP, z.SSZ);
          } else {
            ADDBLK(lm, MAXA_, AA_, S.data(), NFIRST, NLAST, MA0, ND);
          }
        }
      }

      // The matrix of passes 3 and 4 is stored negated; in pass 5 the lumped masses join the block
      // after its elements.
      if (KPASS == 3 || KPASS == 4) {
        for (int k = 1; k <= ISTOR; ++k) AA(k) = -AA(k);
      } else if (KPASS == 5 && IMASSN > 0) {
        static constexpr double kWhole = 1.0;
        MASSBK(AA_, MAXA_, a.reals(LMASS, NLAST), kWhole, NFIRST, NLAST, MA0, IMASS, NEQ);
      }
      if (isTrue(IWRITE)) {
        KFILST(1) = kTrue;
        // Stiffness blocks lie at NBLOCK + j and those of a second matrix at 2 NBLOCK + j: with
        // three blocks, block 2 goes to record 5 or 8, so neither overwrites the other.
        const int block = j + (KPASS < 3 ? NBLOCK : 2 * NBLOCK);
        RANDWR(AA_, KFINDX, IUKF, IOUT, block, ISTOR * NWPR, U.LINDKF);
      }
    }
  }
  double t1 = 0.0;
  CPUTIM(t1);
  TASM += t1 - t0;
}
