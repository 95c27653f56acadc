// The partition-parallel preconditioner of one solution component and the parallel cycle of
// the double-finest hierarchy.
#include "cycle/papply1d.h"

#include <algorithm>
#include <cassert>

#include "amg/apamg.h"
#include "cycle/mixedcycle.h"
#include "cycle/p8.h"
#include "cycle/ptransfer.h"
#include "cycle/remorder.h"
#include "cycle/sapply.h"
#include "cycle/slots.h"
#include "cycle/solamgp.h"
#include "cycle/vcycle.h"
#include "front/context.h"
#include "kernels/copy.h"
#include "setup/storage.h"
#include "setup/strength.h"
#include "unitio/fview.h"

namespace amg {

namespace {

// Only this one value ends a cycle early; the callers go on with any other content of the error
// word.
bool failed(int IDERROR) { return IDERROR == kApamgAllocFailed; }

// The level-1 weight slot: the last level-1 weight row ends where level 2 begins.
SlotPatch levelOneEnd(const Apply1dpArgs& a) {
  // IA1 points at the entry of row NROW1 + 1, so its element 1 is where level 2's rows begin. With
  // IMXAW1(1) = 40, slot 41 of IWF1 takes that value. The patch lasts as long as the returned
  // object, so a caller has to hold it in a named variable over the whole transfer.
  return SlotPatch(F1<int>(a.IWF1)(F1<const int>(a.IMXAW1)(1) + 1), F1<const int>(a.IA1)(1));
}

// CYCWORK sizes this vector, so the pointer is fetched only after CYCWORK has succeeded.
double* workVector() { return amgContext().AMGCYCWORK.RSDF(1).data(); }

// The component's order of the remainder for the double-finest hierarchy: level 1 reads the
// double block, the float levels their block from its index starts.
void orderRemainder(const Apply1dpArgs& a) {
  // Without a component, with fewer than two parts or with a single level no order is made.
  if (a.ORDERK <= 0 || a.NPART < 2 || a.NLEV < 2) return;
  const RemainderPattern fine{a.IDBPXL1, a.NBPXL1, a.NBPL1, a.IADLBK1D, a.JADLBK1D};
  const RemainderPattern coarse{a.IDBPXL1, a.NBPXL1,   a.NBPL1,    a.IADLBK1,
                                a.JADLBK1, a.IADLBKSTR, a.ADLBKSTR};
  // The coarsest level is solved and not swept, so the order stops at NLEV - 1 even when NLVPT is
  // larger: NLVPT 5 with NLEV 4 gives levels 1 to 3.
  REMORDER(a.ORDERK, std::min(a.NLVPT, a.NLEV - 1), fine, coarse);
}

RemainderOrder orderOf(const Apply1dpArgs& a) {
  // With ORDERK 0 the sweeps get a default-constructed order, matching orderRemainder, which makes
  // none in that case.
  return a.ORDERK > 0 ? remainderOrder(a.ORDERK) : RemainderOrder{};
}

// The arguments of the partition-parallel sweeps of float level L (SSMTHDWCLV8P, SSMTHUPCLV8P).
P8Args<float> floatLevelArgs(const Apply1dpArgs& a, int L) {
  return clv8pArgs(L, a.A1, a.UVAL1, a.RHS1, a.IA1, a.JA1, a.NROW1, a.NNZ1, a.NPART, a.IDBP1,
                   a.IDBPL1, a.NBP1, a.NBPL1, a.NMAX, a.NLVPT, a.NBNDSER, a.IBKEND1, a.ADLBK1,
                   a.IADLBK1, a.JADLBK1, a.IADLBKSTR, a.ADLBKSTR, a.IDBPX1, a.IDBPXL1, a.NBPX1,
                   a.NBPXL1, a.NMAXL, a.NTHREAD);
}

// The float levels have a pack slot of their own, while level 1's double rows go into slot ORDERK.
constexpr int kFloatLevelsPack = CycleWorkGroup::kPackFloatLevels1D;

// Levels FIRST .. LAST of the sweeps' arguments copied into pack slot K in their sweeps' order,
// once for these arrays: in place their rows come in short runs scattered over the storage.
// Without memory for the copy they are read in place.
template <class T>
void packLevels(int K, int FIRST, int LAST, const P8Args<T>& p, const LevelPatch& withLevel) {
  std::vector<int32_t> sources;
  // Two steps: the first runs each level through withLevel, so that its slots are patched while
  // its rows are looked at, and fills the source list. The copy follows outside withLevel and is
  // skipped when the list stays empty.
  packSweepRows<T>(K, FIRST, LAST, p, withLevel, sources);
  if (!sources.empty()) copySweepRows<T>(K, p, sources);
}

// The part rows and remainders of the partitioned float levels (2 .. the last partitioned one)
// packed, with each level's slots patched as its sweeps read them.
void packFloatLevels(const Apply1dpArgs& a, const LevelPatch& withLevel) {
  // The same upper limit as in orderRemainder. NLEV 3 with NLVPT 1 gives 1, so nothing is packed,
  // as level 1 is handled in levelOneSweep.
  const int last = std::min(a.NLVPT, a.NLEV - 1);
  if (a.ORDERK <= 0 || a.NPART < 2 || last < 2) return;
  packLevels(kFloatLevelsPack, 2, last, floatLevelArgs(a, 2), withLevel);
}

// The partition-parallel sweep of float level L (forward or backward), with the component's
// order of the remainder and the packed rows.
void p8Level(const Apply1dpArgs& a, int L, bool forward) {
  P8Args<float> p = floatLevelArgs(a, L);
  p.ORDER = orderOf(a);
  // The packed rows are attached to this call's own argument record, so this must come before
  // SMTHP8 reads it.
  if (a.ORDERK > 0) usePackedRows(kFloatLevelsPack, p);
  SMTHP8(p, forward ? P8Sweep::kForward : P8Sweep::kBackward);
}

// The double sweep of level 1 (forward or backward): partition-parallel above NPARMIN rows
// (SSMTHDWLV1DP8, SSMTHUPLV1DP8, with the component's order of the remainder).
void levelOneSweep(const Apply1dpArgs& a, bool forward) {
  const int one = 1;
  // The comparison is strict: with NPARMIN 10000, a level of exactly 10000 rows still takes the
  // serial sweep.
  if (a.NROW1 > a.NPARMIN) {
    assert(a.NPART >= 1 && a.IDBP1 && a.NBP1 && a.IDBPL1 && a.NBPL1 && a.ADLBK1D);
    P8Args<double, double> p = lv1p8Args<double>(
        one, a.A, a.X, a.B, a.IA, a.JA, a.NPART, a.IDBP1, a.IDBPL1, a.NBP1, a.NBPL1, a.NMAX,
        a.NLVPT, a.NBNDSER, a.IBKEND1, a.NTHREAD, a.ADLBK1D, a.IADLBK1D, a.JADLBK1D, a.IDBPX1,
        a.IDBPXL1, a.NBPX1, a.NBPXL1, a.NMAXL);
    // The order is set before packing because the rows are copied in the order the sweep visits
    // them.
    p.ORDER = orderOf(a);
    if (a.ORDERK > 0) {
      // The rows read from their packed copy (the system matrix needs no patch).
      packLevels(a.ORDERK, 1, 1, p, [](int, const std::function<void()>& body) { body(); });
      usePackedRows(a.ORDERK, p);
    }
    SMTHP8(p, forward ? P8Sweep::kForward : P8Sweep::kBackward);
  } else {
    (forward ? SGSFWLV1D : SGSBWLV1D)(one, a.A, a.X, a.B, a.IA, a.JA, a.IMNA01, a.IMXA01);
  }
}

}  // namespace

// Expects level 2's right-hand side in RHS1 and leaves the correction in level 2's part of UVAL1,
// where SPAMGINTR1DP picks it up. The level-1 vectors X and B are not touched.
void SSOL_AMG1DP(const Apply1dpArgs& a) {
  // With NLEV 2 both loops below are empty and only the coarsest solve runs.
  assert(a.NLEV >= 2);
  assert(a.ITRANS >= 0 && a.ITRANS <= 2);
  int& IDERROR = *a.IDERROR;
  const F1<const int> IMNA(a.IMNA01), IMXA(a.IMXA01), IMNAW(a.IMNAW1), IMXAW(a.IMXAW1);
  // FINE points into IWF1 itself, at 1-based position MAPOFF, and is not a copy.
  const int* FINE = &F1<int>(a.IWF1)(a.MAPOFF);
  // Each float level starts from a zero correction. The range begins at IMNA(2) because level 1
  // lives in the double vector X.
  SPZERO(IMNA(2), IMXA(a.NLEV), a.UVAL1, a.NTHREAD, a.ITERINF, IDERROR);
  if (failed(IDERROR)) return;
  const int one = 1;
  // SPAMGINTR1DP has already done this and the ordering below, but this routine can also be called
  // by itself and needs both before its first sweep and restriction.
  CYCWORK<float>(one, a.NLEV, a.IMNA01, a.IMXA01, a.IMNAW1, a.IMXAW1, a.ITERINF, IDERROR);
  if (failed(IDERROR)) return;
  orderRemainder(a);
  // The last level swept partition-parallel. With kpar 3 and NLEV 6, levels 2 and 3 go to p8Level,
  // and 4 and 5 to the serial sweeps.
  const int kpar = PARLEVEL(a.IMNA01, a.IMXA01, a.NLEV, a.NLVPT, a.NPARMIN);
  // Lets IA1 be indexed by the hierarchy's row numbers: with NROW1 100 and IAEND1 150 the array
  // holds 50 entries, and index 101 is its first.
  const Shifted<int> IA1(a.IA1, a.NROW1, a.IAEND1 - a.NROW1);
  const int unread = 0;
  const auto slots = [&](int L) {
    return LevelSlots(IA1, F1<int>(a.IWF1), L, IMXA, IMNAW, IMXAW);
  };
  packFloatLevels(a, [&](int L, const std::function<void()>& body) {
    // The variable is used only through its lifetime: the level's slots stay patched while body
    // runs and are restored when it goes out of scope.
    const LevelSlots s = slots(L);
    body();
  });
  for (int L = 2; L <= a.NLEV - 1; ++L) {
    // Declared inside the loop so that one level's slots are restored before the next level's are
    // patched, also when the iteration ends by continue or return.
    const LevelSlots s = slots(L);
    const int LC = L + 1;
    // An injection level has no sweep on either leg, only its transfer, so the up leg has to make
    // the same test.
    if (isInjectionLevel(a.ITRANS, L)) {
      SRSTCINJ1DP(LC, a.A1, a.UVAL1, a.RHS1, a.JA1, a.IWF1, a.IMNA01, a.IMXA01, a.IMNAW1, a.IMXAW1,
                  FINE, a.NNZ1, a.AEND1, a.NTHREAD, a.ARC1, a.IWT1, a.IKF1, a.IWTSTR, a.IWTEND,
                  a.NRSTMIN);
      continue;
    }
    if (L > kpar)
      SGSFWCLV(L, a.A1, a.UVAL1, a.RHS1, a.IA1, a.JA1, a.IMNA01, a.IMXA01, a.NROW1, a.IAEND1,
               a.NNZ1, a.AEND1);
    else
      p8Level(a, L, true);
    // Must follow the sweep, since the residual is that of the smoothed values. It produces the
    // right-hand side of level LC, which the next iteration or the coarsest solve reads.
    SRSTCCLVP(LC, a.A1, a.UVAL1, a.RHS1, a.IA1, a.JA1, a.IWF1, a.IMNA01, a.IMXA01, a.IMNAW1,
              a.IMXAW1, FINE, a.NROW1, a.IAEND1, a.NNZ1, a.AEND1, a.NTHREAD, a.ARC1, a.IWT1,
              a.JRC1, a.IWTSTR, a.IWTEND, a.NRSTMIN, a.ITERINF, IDERROR, workVector());
    if (failed(IDERROR)) return;
  }
  SCRSSOLVEC(a.NLEV, a.A1, a.UVAL1, a.RHS1, a.IA1, a.JA1, a.IMNA01, a.IMXA01, a.LUFLAG, a.NROW1,
             a.IAEND1, a.NNZ1, a.AEND1, a.AU1, a.AL1, a.IAU1, a.JAU1, a.IAL1, a.JAL1, a.IPVT1,
             a.ITERINF, IDERROR);
  if (failed(IDERROR)) return;
  for (int L = a.NLEV - 1; L >= 2; --L) {
    const LevelSlots s = slots(L);
    if (isInjectionLevel(a.ITRANS, L)) {
      SITRPALLP1(L, a.A1, a.UVAL1, a.JA1, a.IWF1, a.IMNA01, a.IMXA01, a.IMNAW1, a.IMXAW1, FINE,
                 a.NNZ1, a.AEND1, a.NTHREAD, a.ITERINF, IDERROR);
      if (failed(IDERROR)) return;
      continue;
    }
    // The correction from level L + 1 is added before the backward sweep, which then smooths the
    // sum.
    SITRPALLP(L, a.A1, a.UVAL1, a.JA1, a.IWF1, a.IMNA01, a.IMXA01, a.IMNAW1, a.IMXAW1, FINE,
              a.NNZ1, a.AEND1, a.NTHREAD, a.ITERINF, IDERROR);
    if (failed(IDERROR)) return;
    // The same limit as on the way down, so a level is swept either serially on both legs or
    // partition-parallel on both.
    if (L > kpar)
      SGSBWCLV(L, a.A1, a.UVAL1, a.RHS1, a.IA1, a.JA1, unread, a.IMNA01, a.IMXA01, unread,
               a.NROW1, a.IAEND1, a.NNZ1, a.AEND1);
    else
      p8Level(a, L, false);
  }
}

// The pointers refer to the context's own storage, so a record must be made anew once those arrays
// have been reallocated.
Apply1dpArgs component1ApplyArgs() {
  AmgContext& C = amgContext();
  const SolAmgpArgs<float> s = componentCycleArrays<float>(1);
  const AmgBlkMtxGroup& B = C.AMGBLKMTX;
  Apply1dpArgs a;
  a.A1 = C.SAMGHIER.A(1).data();
  a.RHS1 = s.RHS;
  a.UVAL1 = s.UVAL;
  a.IWF1 = s.IWF;
  a.IA1 = s.IA;
  a.JA1 = s.JA;
  a.IMNA01 = s.IMNA0;
  a.IMXA01 = s.IMXA0;
  a.IMNAW1 = s.IMNAW;
  a.IMXAW1 = s.IMXAW;
  // The arrays' bounds: in the double-finest form they start behind the double level 1.
  a.IAEND1 = static_cast<int>(C.AMGHIERIDX.IA(1).ubound());
  a.AEND1 = static_cast<int>(C.SAMGHIER.A(1).ubound());
  // The number of entries numbered before the float values: a lower bound of 501 gives 500, and
  // one of 1 gives 0. AEND1 is likewise a last index, not a count.
  a.NNZ1 = static_cast<int>(C.SAMGHIER.A(1).lbound()) - 1;
  a.IDBP1 = s.IDBP;
  a.IDBPL1 = s.IDBPL;
  a.NBP1 = s.NBP;
  a.NBPL1 = s.NBPL;
  a.IDBPX1 = s.IDBPX;
  a.IDBPXL1 = s.IDBPXL;
  a.NBPX1 = s.NBPX;
  a.NBPXL1 = s.NBPXL;
  a.AU1 = s.AU;
  a.AL1 = s.AL;
  a.IAU1 = s.IAU;
  a.JAU1 = s.JAU;
  a.IAL1 = s.IAL;
  a.JAL1 = s.JAL;
  a.IPVT1 = s.IPVT;
  a.LEND1 = s.LEND;
  a.IBKEND1 = s.IBKEND;
  a.NMAX = s.NMAX;
  a.NMAXL = s.NMAXL;
  a.ARC1 = s.ARC;
  a.IWT1 = s.IWT;
  a.JRC1 = s.JRC;
  a.IKF1 = s.IKF;
  a.IWTSTR = s.IWTSTR;
  a.IWTEND = s.IWTEND;
  a.ADLBK1 = s.ADLBK;
  a.IADLBK1 = s.IADLBK;
  a.JADLBK1 = s.JADLBK;
  a.IADLBKSTR = B.LBIADLBK;
  a.ADLBKSTR = B.LBADLBK;
  a.IADLBKEND = B.UBIADLBK;
  a.ADLBKEND = B.UBADLBK;
  a.ADLBK1D = B.ADLBK1D.data();
  a.IADLBK1D = B.IADLBK1D.data();
  a.JADLBK1D = B.JADLBK1D.data();
  a.LEVEL1D = C.AMGHIERIDX.LEVEL1D;
  // The record's default of 0 would turn off the ordering and the packed rows.
  a.ORDERK = 1;
  return a;
}

void SPAMGINTR1DP(const Apply1dpArgs& a) {
  assert(a.ITRANS >= 0 && a.ITRANS <= 2);
  // The pointer must not be null, and this routine does not clear the word itself.
  int& IDERROR = *a.IDERROR;
  const int one = 1, two = 2, n = a.NROW1;
  // Tested first, so the diagonal status wins over whatever IHALFMX and I1DFORM say.
  if (a.KSTAT == kStatDiagonal) {
    SPCOPY(one, n, a.RHS1, a.B, a.NTHREAD, a.ITERINF, IDERROR);
    if (failed(IDERROR)) return;
    const F1<const float> F(a.RHS1), D(a.A1);
    const F1<double> X(a.X);
    // The quotient is formed from float operands and then widened, so X carries float accuracy
    // only: 1/3 becomes about 0.33333334.
    for (int i = 1; i <= n; ++i) X(i) = double(F(i) / D(i));
    return;
  }
  // The mode asked for must match the form the hierarchy was set up in, because only the mixed
  // form takes level 1 from the double system matrix.
  assert((a.IHALFMX == 0 && a.I1DFORM == 1) == (a.LEVEL1D == 1));
  if (a.IHALFMX != 0 || a.I1DFORM != 1) {
    SPCOPYU0(one, n, a.RHS1, a.B, a.UVAL1, a.NTHREAD, a.ITERINF, IDERROR);
    if (failed(IDERROR)) return;
    // A fresh cycle that is never stopped, on its parallel path.
    int jresume = 0, kskip = 0;
    SolAmgpArgs<float> c;
    c.A = a.A1;
    c.IA = a.IA1;
    c.JA = a.JA1;
    c.UVAL = a.UVAL1;
    c.RHS = a.RHS1;
    c.IWF = a.IWF1;
    c.LUFLAG = a.LUFLAG;
    c.LEND = a.LEND1;
    c.IBKEND = a.IBKEND1;
    c.NLEV = a.NLEV;
    c.NSYS = a.NSYS;
    c.ITRANS = a.ITRANS;
    c.IMNA0 = a.IMNA01;
    c.IMXA0 = a.IMXA01;
    c.IMNAW = a.IMNAW1;
    c.IMXAW = a.IMXAW1;
    c.MAPOFF = a.MAPOFF;
    c.IAMGPRE = 0;
    c.NTHBK = a.NTHREAD;
    c.IDBP = a.IDBP1;
    c.IDBPL = a.IDBPL1;
    c.NBP = a.NBP1;
    c.NBPL = a.NBPL1;
    c.NMAX = a.NMAX;
    c.NLVPT = a.NLVPT;
    c.NPART = a.NPART;
    c.IPARSW = 1;
    // Without a stop word the cycle runs to its end, so jresume needs no look after the call.
    c.ISTOP = nullptr;
    c.AU = a.AU1;
    c.AL = a.AL1;
    c.IAU = a.IAU1;
    c.JAU = a.JAU1;
    c.IAL = a.IAL1;
    c.JAL = a.JAL1;
    c.IPVT = a.IPVT1;
    c.JRESUME = &jresume;
    c.KSKIP = &kskip;
    c.NTHSTOP = a.NTHREAD;
    c.ADLBK = a.ADLBK1;
    c.IADLBK = a.IADLBK1;
    c.JADLBK = a.JADLBK1;
    c.IDBPX = a.IDBPX1;
    c.IDBPXL = a.IDBPXL1;
    c.NBPX = a.NBPX1;
    c.NBPXL = a.NBPXL1;
    c.NMAXL = a.NMAXL;
    c.ARC = a.ARC1;
    c.IWT = a.IWT1;
    c.JRC = a.JRC1;
    c.IKF = a.IKF1;
    c.IWTSTR = a.IWTSTR;
    c.IWTEND = a.IWTEND;
    c.NPARMIN = a.NPARMIN;
    c.NBNDSER = a.NBNDSER;
    c.NRSTMIN = a.NRSTMIN;
    c.ITERINF = a.ITERINF;
    c.IDERROR = a.IDERROR;
    c.K = 1;
    c.ORDERK = a.ORDERK;
    SSOL_AMGP(c);
    if (failed(IDERROR)) return;
    // X is written only here in this mode, so a failure before this point leaves it as it was. The
    // mixed mode differs, as it zeroes X first.
    SDPCOPY(one, n, a.X, a.UVAL1, a.NTHREAD, a.ITERINF, IDERROR);
    return;
  }
  // The mixed mode.
  DPZERO(one, n, a.X, a.NTHREAD, a.ITERINF, IDERROR);
  if (failed(IDERROR)) return;
  // With a single level the system matrix is itself the coarsest level, so the factors solve it
  // directly and no sweep or transfer takes place.
  if (a.NLEV <= 1) {
    DCRSSOLVE(one, a.A, a.X, a.B, a.IA, a.JA, a.IMNA01, a.IMXA01, a.LUFLAG, a.AU1, a.AL1, a.IAU1,
              a.JAU1, a.IAL1, a.JAL1, a.IPVT1, IDERROR);
    return;
  }
  CYCWORK<float>(one, a.NLEV, a.IMNA01, a.IMXA01, a.IMNAW1, a.IMXAW1, a.ITERINF, IDERROR);
  if (failed(IDERROR)) return;
  // Has to precede the first level-1 sweep, which looks the order up.
  orderRemainder(a);
  const int* FINE = &F1<int>(a.IWF1)(a.MAPOFF);
  levelOneSweep(a, true);
  {
    // The block ends the patch before SSOL_AMG1DP starts patching slots of the same array for its
    // own levels.
    const SlotPatch end = levelOneEnd(a);
    SRSTCLV1DP(two, a.A, a.X, a.B, a.IA, a.JA, a.A1, a.RHS1, a.JA1, a.IWF1, a.IMNA01, a.IMXA01,
               a.IMNAW1, a.IMXAW1, FINE, a.NNZ1, a.AEND1, a.NTHREAD, a.ARC1, a.IWT1, a.JRC1,
               a.IWTSTR, a.IWTEND, a.NRSTMIN, a.ITERINF, IDERROR, workVector());
    if (failed(IDERROR)) return;
  }
  SSOL_AMG1DP(a);
  if (failed(IDERROR)) return;
  {
    // Patched again, since the first patch ended with its block and the interpolation needs the
    // end of level 1's last weight row as well.
    const SlotPatch end = levelOneEnd(a);
    SITRPLV1DP(one, a.X, a.A1, a.UVAL1, a.JA1, a.IWF1, a.IMNA01, a.IMXA01, a.IMNAW1, a.IMXAW1,
               FINE, a.NNZ1, a.AEND1, a.NTHREAD, a.ITERINF, IDERROR);
    if (failed(IDERROR)) return;
  }
  // Mirrors the forward sweep and must come after the coarse correction has been added to X.
  levelOneSweep(a, false);
}

}  // namespace amg
