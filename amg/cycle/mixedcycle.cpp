// The serial cycle of the double-finest hierarchy: the block-form kernels on views whose first
// element is row NROW1 + 1 (IA1) or position NNZ1 + 1 (A1, JA1), and the level-1 kernels that
// join the double level 1 to the float level 2.
#include "cycle/mixedcycle.h"

#include <algorithm>
#include <cassert>

#include "cycle/levelkern.h"
#include "cycle/vcycle.h"
#include "unitio/fview.h"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-tree-vectorize", "fp-contract=off")
#endif

namespace amg {

namespace {

// The float levels' arrays through their origins (the last indices bound the views).
struct FloatLevels {
  // Entry p of the global numbering is A1[p - NNZ1 - 1]: with NNZ1 = 500, position 501 is A1[0].
  // Row starts and weight-row starts hold such global positions, so they index A and JA without
  // any adjustment. Both views must keep the same origin, since one position selects a weight and
  // its column together.
  Shifted<const float> A;
  Shifted<const int> JA;
  // The second bound is a count from the origin: NNZ1 = 500 and AEND1 = 800 give 300 entries. The
  // level-1 transfer kernels do not receive AEND1, so they leave the default and -1 is handed on
  // in place of a count.
  FloatLevels(const float* A1, const int* JA1, int NNZ1, int AEND1 = -1)
      : A(A1, NNZ1, AEND1 < 0 ? -1 : AEND1 - NNZ1), JA(JA1, NNZ1, AEND1 < 0 ? -1 : AEND1 - NNZ1) {}
};

// The braces fill TransferTables by position and all six members are built from plain int
// pointers, so two swapped arguments would still compile. FINE is separate because it may be an
// array of its own or a place inside IWF1.
TransferTables tables(const int* IWF1, const int* IMNA01, const int* IMXA01, const int* IMNAW1,
                      const int* IMXAW1, const int* FINE) {
  return {F1<const int>(IWF1),   F1<const int>(IMNA01), F1<const int>(IMXA01),
          F1<const int>(IMNAW1), F1<const int>(IMXAW1), F1<const int>(FINE)};
}

// Shared body of the two symmetric pairs, which differ just in which sweep goes first. Both
// callers drop the returned bool, so IDERROR is their one report of a failure.
bool pairC(bool forwardFirst, const int& L, const float* A1, float* UVAL1, const float* RHS1,
           const int* IA1, const int* JA1, const int* IMNA01, const int* IMXA01, const int& NROW1,
           const int& IAEND1, const int& NNZ1, const int& AEND1, const int& ITERINF,
           int& IDERROR) {
  const FloatLevels f(A1, JA1, NNZ1, AEND1);
  // Row i's start is IA1[i - NROW1 - 1]: NROW1 = 100 and IAEND1 = 141 give a view of 41 starts,
  // rows 101 to 141.
  return symmetricPairOn<float>(forwardFirst, L, f.A, Shifted<const int>(IA1, NROW1, IAEND1 - NROW1),
                                f.JA, F1<float>(UVAL1), F1<const float>(RHS1),
                                F1<const int>(IMNA01), F1<const int>(IMXA01), "C", ITERINF,
                                IDERROR);
}

}  // namespace

// ---- the float levels ----

void SGSFWCLV(const int& L, const float* A1, float* UVAL1, const float* RHS1, const int* IA1,
              const int* JA1, const int* IMNA01, const int* IMXA01, const int& NROW1,
              const int& IAEND1, const int& NNZ1, const int& AEND1) {
  const FloatLevels f(A1, JA1, NNZ1, AEND1);
  const Shifted<const int> IA(IA1, NROW1, IAEND1 - NROW1);
  const F1<const int> IMNA(IMNA01), IMXA(IMXA01);
  // FullRows gets the same shifted view as the sweep. Both are asked for global rows, so a view of
  // IA1 from 1 would be off by NROW1 rows.
  gsForward(IMNA(L), IMXA(L), f.A, IA, f.JA, F1<float>(UVAL1), F1<const float>(RHS1),
            FullRows<Shifted<const int>>{IA});
}

void SGSBWCLV(const int& L, const float* A1, float* UVAL1, const float* RHS1, const int* IA1,
              const int* JA1, const int& /*UNUSED7*/, const int* IMNA01, const int* IMXA01,
              const int& /*UNUSED10*/, const int& NROW1, const int& IAEND1, const int& NNZ1,
              const int& AEND1) {
  const FloatLevels f(A1, JA1, NNZ1, AEND1);
  const F1<const int> IMNA(IMNA01), IMXA(IMXA01);
  // The row bounds go in the same order as for the forward sweep; gsBackward does the descent from
  // IMXA(L) itself.
  gsBackward(IMNA(L), IMXA(L), f.A, Shifted<const int>(IA1, NROW1, IAEND1 - NROW1), f.JA,
             F1<float>(UVAL1), F1<const float>(RHS1));
}

void SSMTHSSORD01C(const int& L, const float* A1, float* UVAL1, const float* RHS1, const int* IA1,
                   const int* JA1, const int* IMNA01, const int* IMXA01, const int& NROW1,
                   const int& IAEND1, const int& NNZ1, const int& AEND1, const int& ITERINF,
                   int& IDERROR) {
  // The flag puts the ascending sweep first; SSMTHSSORU01C passes false for the mirrored order.
  pairC(true, L, A1, UVAL1, RHS1, IA1, JA1, IMNA01, IMXA01, NROW1, IAEND1, NNZ1, AEND1, ITERINF,
        IDERROR);
}

void SSMTHSSORU01C(const int& L, const float* A1, float* UVAL1, const float* RHS1, const int* IA1,
                   const int* JA1, const int* IMNA01, const int* IMXA01, const int& NROW1,
                   const int& IAEND1, const int& NNZ1, const int& AEND1, const int& ITERINF,
                   int& IDERROR) {
  pairC(false, L, A1, UVAL1, RHS1, IA1, JA1, IMNA01, IMXA01, NROW1, IAEND1, NNZ1, AEND1, ITERINF,
        IDERROR);
}

void SCRSSOLVEC(const int& L, const float* A1, float* UVAL1, const float* RHS1, const int* IA1,
                const int* JA1, const int* IMNA01, const int* IMXA01, const int& LUFLAG,
                const int& NROW1, const int& IAEND1, const int& NNZ1, const int& AEND1,
                const double* AU1, const double* AL1, const int* IAU1, const int* JAU1,
                const int* IAL1, const int* JAL1, const int* IPVT1, const int& ITERINF,
                int& IDERROR) {
  const FloatLevels f(A1, JA1, NNZ1, AEND1);
  // The matrix and vectors are float here while the factors AU1 and AL1 stay double. The braced
  // list is positional, so its order must follow the record's members.
  coarsestOn<float>(L, f.A, Shifted<const int>(IA1, NROW1, IAEND1 - NROW1), f.JA, F1<float>(UVAL1),
                    F1<const float>(RHS1), F1<const int>(IMNA01), F1<const int>(IMXA01),
                    {LUFLAG, AU1, AL1, IAU1, JAU1, IAL1, JAL1, IPVT1}, "C", ITERINF, IDERROR);
}

// The right-hand side of level 2 must already be in RHS1, and the result is left in UVAL1 from
// level 2's first row on. IA1 and IWF1 are not const because slots in them are patched during the
// cycle, so two calls must not share these arrays at the same time.
void SSOL_AMG1D(const float* A1, int* IA1, const int* JA1, float* UVAL1, float* RHS1, int* IWF1,
                const int& LUFLAG, const int& NLEV, const int& /*UNUSED9*/,
                const int& /*UNUSED10*/, const int& ITRANS, const int* IMNA01, const int* IMXA01,
                const int* IMNAW1, const int* IMXAW1, const int& MAPOFF, const int& NROW1,
                const int& IAEND1, const int& NNZ1, const int& AEND1, const double* AU1,
                const double* AL1, const int* IAU1, const int* JAU1, const int* IAL1,
                const int* JAL1, const int* IPVT1, const int& /*UNUSED28*/, const int& ITERINF,
                int& IDERROR) {
  // Level 2 is the finest level here, so NLEV = 2 leaves just that level. The asserts vanish under
  // NDEBUG; callers have to keep both ranges themselves.
  assert(NLEV >= 2);
  assert(ITRANS >= 0 && ITRANS <= 2);
  const FloatLevels f(A1, JA1, NNZ1, AEND1);
  // IA1 is viewed as writable, unlike in the sweeps above. IWF1 goes in twice, writable and
  // through the tables, and both refer to the same storage. The fine-row map starts inside it:
  // with MAPOFF = 41, FINE(1) is IWF1(41), that is IWF1[40].
  const LevelViews<float, Shifted<const float>, Shifted<int>, Shifted<const int>> h{
      f.A,
      Shifted<int>(IA1, NROW1, IAEND1 - NROW1),
      f.JA,
      F1<float>(UVAL1),
      F1<float>(RHS1),
      F1<int>(IWF1),
      tables(IWF1, IMNA01, IMXA01, IMNAW1, IMXAW1, &F1<int>(IWF1)(MAPOFF)),
      nullptr,
      ITRANS,
      {LUFLAG, AU1, AL1, IAU1, JAU1, IAL1, JAL1, IPVT1},
      ITERINF,
      "C"};
  // Rows are numbered on from level to level, so one range covers them: level 2 at 101 to 140 and
  // level 3 at 141 to 150 give r0 = 101 and r1 = 150.
  const int r0 = h.t.IMNA0(2), r1 = h.t.IMXA0(NLEV);
  // Rows 1 to NROW1 are left alone. The end is formed as the address of the last row plus one
  // because std::fill excludes its end; an empty range must skip the call, as its end would lie
  // before its start.
  if (r1 >= r0) std::fill(&h.U(r0), &h.U(r1) + 1, 0.0f);
  cycleLevels(h, 2, NLEV, false, IDERROR);
}

// ---- level 1 ----

void SGSFWLV1D(const int& L, const double* A, double* X, const double* B, const int* IA,
               const int* JA, const int* IMNA01, const int* IMXA01) {
  // Level 1 is numbered from 1 and is double throughout, so the plain double kernel fits without
  // shifted views.
  DGSFWLV(L, A, X, B, IA, JA, IMNA01, IMXA01);
}

void SGSBWLV1D(const int& L, const double* A, double* X, const double* B, const int* IA,
               const int* JA, const int* IMNA01, const int* IMXA01) {
  DGSBWLV(L, A, X, B, IA, JA, IMNA01, IMXA01);
}

void SGSFWLV1DS(const int& L, const double* A, float* UVAL1, const float* RHS1, const int* IA,
                const int* JA, const int* IMNA01, const int* IMXA01) {
  const F1<const int> IAv(IA), IMNA(IMNA01), IMXA(IMXA01);
  // A stays in double storage and no float copy of it is made. RoundedView takes no origin, which
  // suits level 1 because its entries start at position 1.
  gsForward(IMNA(L), IMXA(L), RoundedView{A}, IAv, F1<const int>(JA), F1<float>(UVAL1),
            F1<const float>(RHS1), FullRows<F1<const int>>{IAv});
}

void SGSBWLV1DS(const int& L, const double* A, float* UVAL1, const float* RHS1, const int* IA,
                const int* JA, const int* IMNA01, const int* IMXA01) {
  const F1<const int> IMNA(IMNA01), IMXA(IMXA01);
  gsBackward(IMNA(L), IMXA(L), RoundedView{A}, F1<const int>(IA), F1<const int>(JA),
             F1<float>(UVAL1), F1<const float>(RHS1));
}

void SRESRSTLV1DD(const int& L, const double* A, const double* X, const double* B, const int* IA,
                  const int* JA, const float* A1, float* RHS1, const int* JA1, const int* IWF1,
                  const int* IMNA01, const int* IMXA01, const int* IMNAW1, const int* IMXAW1,
                  const int* FINE, const int& NNZ1) {
  // A1 begins with level 1's weight rows, so this view serves the weights alone; the matrix
  // entries come from the double A, which has its own numbering from 1.
  const FloatLevels f(A1, JA1, NNZ1);
  const F1<const double> Av(A), Xv(X), Bv(B);
  const F1<const int> IAv(IA), JAv(JA);
  // The residual of fine row g is computed when restrictRows asks for it, so no residual vector is
  // stored. The range includes the diagonal, unlike in a sweep: starts 11 and 16 cover positions
  // 11 to 15. Subtracting in double matters when B and A X nearly cancel: 1.00000001 - 1 keeps
  // about 1e-8, whereas float would already have rounded the first number to 1.
  restrictRows(L, f.A, f.JA, F1<float>(RHS1), tables(IWF1, IMNA01, IMXA01, IMNAW1, IMXAW1, FINE),
               [&](int g) { return rowSubtract(Bv(g), Av, JAv, Xv, IAv(g), IAv(g + 1) - 1); });
}

void SRESRSTLV1D(const int& L, const double* A, const int* IA, const int* JA, const float* A1,
                 const float* UVAL1, float* RHS1, const int* JA1, const int* IWF1,
                 const int* IMNA01, const int* IMXA01, const int* IMNAW1, const int* IMXAW1,
                 const int* FINE, const int& NNZ1) {
  const FloatLevels f(A1, JA1, NNZ1);
  const RoundedView Av{A};
  const F1<const float> U(UVAL1);
  // One view serves as source and target: fine rows up to NROW1 are read as right-hand side, while
  // the restricted values go to level 2's rows, which lie above NROW1. A row written here is
  // therefore never read back as a fine value.
  const F1<float> F(RHS1);
  const F1<const int> IAv(IA), JAv(JA);
  restrictRows(L, f.A, f.JA, F, tables(IWF1, IMNA01, IMXA01, IMNAW1, IMXAW1, FINE),
               [&](int g) { return rowSubtract(F(g), Av, JAv, U, IAv(g), IAv(g + 1) - 1); });
}

void SINTRPADDLV1D(const int& L, double* X, const float* A1, const float* UVAL1, const int* JA1,
                   const int* IWF1, const int* IMNA01, const int* IMXA01, const int* IMNAW1,
                   const int* IMXAW1, const int* FINE, const int& NNZ1) {
  const FloatLevels f(A1, JA1, NNZ1);
  // X has its own storage and is indexed by level-1 rows, while UVAL1 is read at level 2's global
  // rows, so NROW1 must not be subtracted from the column indices.
  interpolateRows(L, true, f.A, f.JA, F1<double>(X), F1<const float>(UVAL1),
                  tables(IWF1, IMNA01, IMXA01, IMNAW1, IMXAW1, FINE));
}

void SINTRPADDC(const int& L, const float* A1, float* UVAL1, const int* JA1, const int* IWF1,
                const int* IMNA01, const int* IMXA01, const int* IMNAW1, const int* IMXAW1,
                const int* FINE, const int& NNZ1) {
  const FloatLevels f(A1, JA1, NNZ1);
  const F1<float> U(UVAL1);
  // U is both target and source. This works because the two levels occupy separate row ranges of
  // UVAL1, so writing the finer rows cannot change a coarse value that is still to be read.
  interpolateRows(L, true, f.A, f.JA, U, U, tables(IWF1, IMNA01, IMXA01, IMNAW1, IMXAW1, FINE));
}

}  // namespace amg
