// Matrix check, negative diagonals and the symmetry report.
#include "front/checks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "amg/apamg.h"
#include "front/alloc.h"
#include "front/screen.h"
#include "kernels/blocks.h"
#include "unitio/fview.h"

namespace amg {

namespace {

// What one row block of the check found: its counts over the rows before its first fault,
// and that fault. One column of the block table (or a local record for the serial form).
enum Field : int {
  kNeg = 1,    // negative diagonals
  kLeft,       // entries left of the diagonal
  kRight,      // entries right of it
  kDemand,     // 1: double precision demanded
  kFaultRow,   // first offending row, 0 for none
  kFaultKind,  // Fault
  kFaultPos,   // position or value the line names
  kFaultAux,   // a second value
  kFields = kFaultAux
};

enum Fault : int {
  kNoFault = 0,
  kEmptyRow,       // IA(i+1) <= IA(i)
  kRowOutside,     // positions beyond 1..NNZ
  kColumnOutside,  // a JA outside 1..N
  kDiagonalNotFirst,
  kValueNotFinite,
  kRhsNotFinite,
  kNodeNegative,
  kBadIu,         // 605
  kZeroDiagonal,  // 603
};

struct CheckInput {
  F1<const double> A, B;
  F1<const int> IA, JA, NODENO, IU;
  int N, NNZ, NSYS;
};

// The checks of rows lo..hi in order, into the block record R (zero on entry); stops at the
// first fault. The counts run in locals and go to the record once: the records of the blocks
// share cache lines.
void checkRows(const CheckInput& in, int64_t lo, int64_t hi, const F1<int32_t>& R) {
  int32_t neg = 0, leftAll = 0, rightAll = 0, demand = 0;
  const auto store = [&] {
    R(kNeg) = neg;
    R(kLeft) = leftAll;
    R(kRight) = rightAll;
    R(kDemand) = demand;
  };
  const auto fault = [&](int64_t i, Fault kind, int64_t pos, int64_t aux) {
    store();
    R(kFaultRow) = static_cast<int32_t>(i);
    R(kFaultKind) = kind;
    R(kFaultPos) = static_cast<int32_t>(pos);
    R(kFaultAux) = static_cast<int32_t>(aux);
  };
  for (int64_t i = lo; i <= hi; ++i) {
    const int64_t r0 = in.IA(i), r1 = in.IA(i + 1);
    if (r1 <= r0) return fault(i, kEmptyRow, r0, r1);
    if (r0 < 1 || r1 > int64_t{in.NNZ} + 1) return fault(i, kRowOutside, r0, r1 - 1);
    int64_t badColumn = 0, badValue = 0, left = 0, right = 0;
    bool coupled = false;  // an off-diagonal entry above 1e-30 in magnitude
    for (int64_t p = r0; p < r1; ++p) {
      const int c = in.JA(p);
      if ((c < 1 || c > in.N) && badColumn == 0) badColumn = p;
      if (!std::isfinite(in.A(p)) && badValue == 0) badValue = p;
      if (p > r0) {
        left += c < i;
        right += c > i;
        coupled = coupled || std::abs(in.A(p)) > 1e-30;
      }
    }
    if (badColumn != 0) return fault(i, kColumnOutside, badColumn, in.JA(badColumn));
    if (in.JA(r0) != i) return fault(i, kDiagonalNotFirst, r0, in.JA(r0));
    if (badValue != 0) return fault(i, kValueNotFinite, badValue, 0);
    if (!std::isfinite(in.B(i))) return fault(i, kRhsNotFinite, i, 0);
    if (in.NODENO(i) < 0) return fault(i, kNodeNegative, i, in.NODENO(i));
    if (in.NSYS >= 2 && (in.IU(i) < 1 || in.IU(i) > in.NSYS)) return fault(i, kBadIu, i, in.IU(i));
    const double d = in.A(r0);
    if (std::abs(d) < 1e-100) return fault(i, kZeroDiagonal, i, 0);
    if (d < 0.0) ++neg;
    leftAll += static_cast<int32_t>(left);
    rightAll += static_cast<int32_t>(right);
    if (std::abs(d) <= 1e-30 || (std::abs(d) > 1e10 && coupled)) demand = 1;
  }
  store();
}

// The 606 line of a fault.
std::string faultLine(const F1<const int32_t>& R, int N, int NNZ) {
  const int row = R(kFaultRow), pos = R(kFaultPos), aux = R(kFaultAux);
  char text[200];
  switch (R(kFaultKind)) {
    case kEmptyRow:
      std::snprintf(text, sizeof text, "ROW %d: THE ROW HOLDS NO ENTRY (IA(%d) = %d, IA(%d) = %d)",
                    row, row, pos, row + 1, aux);
      break;
    case kRowOutside:
      std::snprintf(text, sizeof text, "ROW %d: POSITIONS %d..%d LIE OUTSIDE 1..NNZ (NNZ = %d)",
                    row, pos, aux, NNZ);
      break;
    case kColumnOutside:
      std::snprintf(text, sizeof text, "ROW %d: COLUMN JA(%d) = %d IS OUTSIDE 1..N (N = %d)", row,
                    pos, aux, N);
      break;
    case kDiagonalNotFirst:
      std::snprintf(text, sizeof text, "ROW %d: DIAGONAL IS NOT THE FIRST ENTRY", row);
      break;
    case kValueNotFinite:
      std::snprintf(text, sizeof text, "ROW %d: A(%d) IS NOT FINITE", row, pos);
      break;
    case kRhsNotFinite:
      std::snprintf(text, sizeof text, "ROW %d: B(%d) IS NOT FINITE", row, row);
      break;
    default:  // kNodeNegative
      std::snprintf(text, sizeof text, "ROW %d: NODENO(%d) = %d IS NEGATIVE", row, row, aux);
      break;
  }
  return std::string("MATRIX ERROR (IDERROR=606): ") + text;
}

void matrixError(const char* text, const int& ITERINF, int& IDERROR) {
  IDERROR = kApamgBadMatrix;
  if (ITERINF != -99) screenText(std::string("MATRIX ERROR (IDERROR=606): ") + text);
}

}  // namespace

void CHCKMATRIX(const double* A, const int* IA_, const int* JA, const int& N, int& IHALFMX,
                int& IPREC, int& NNEGDG, const int& ITERINF, int& IDERROR, const int& NTHREAD,
                const double* B, const int& NNZ, const int* NODENO, const int* IU,
                const int& NSYS) {
  char text[120];
  if (N < 1) {
    std::snprintf(text, sizeof text, "N = %d: THE SYSTEM HAS NO EQUATIONS", N);
    return matrixError(text, ITERINF, IDERROR);
  }
  const F1<const int> IA(IA_);
  if (IA(1) != 1) {
    std::snprintf(text, sizeof text, "IA(1) = %d: THE FIRST ROW MUST START AT 1", IA(1));
    return matrixError(text, ITERINF, IDERROR);
  }
  if (int64_t{IA(N + 1)} - 1 != NNZ) {
    std::snprintf(text, sizeof text, "IA(N+1)-1 = %d DIFFERS FROM NNZ = %d", IA(N + 1) - 1, NNZ);
    return matrixError(text, ITERINF, IDERROR);
  }
  const CheckInput in{F1<const double>(A),
                      F1<const double>(B),
                      IA,
                      F1<const int>(JA),
                      F1<const int>(NODENO),
                      F1<const int>(IU),
                      N,
                      NNZ,
                      NSYS};

  // The serial form keeps its record on the stack; the parallel one has one column per block.
  const BlockSplit split = splitRange(1, N, NTHREAD);
  int32_t serial[kFields] = {};
  Alloc2<int32_t> NDIAGC0;
  if (split.nb > 1 &&
      !allocChecked(NDIAGC0, kFields, split.nb, "CHCKMATRIX NDIAGC0", ITERINF, IDERROR))
    return;
  const auto record = [&](int64_t k) {
    return split.nb > 1 ? F1<int32_t>(&NDIAGC0(1, k), kFields) : F1<int32_t>(serial, kFields);
  };
  forBlocks(split, [&](int64_t k, int64_t lo, int64_t hi) { checkRows(in, lo, hi, record(k)); });

  // The blocks in row order, up to the first that stopped at a fault.
  int64_t neg = 0, left = 0, right = 0;
  bool demand = false;
  int64_t faulty = 0;
  for (int64_t k = 1; k <= split.nb && faulty == 0; ++k) {
    const F1<int32_t> R = record(k);
    neg += R(kNeg);
    left += R(kLeft);
    right += R(kRight);
    demand = demand || R(kDemand) != 0;
    if (R(kFaultRow) != 0) faulty = k;
  }
  NNEGDG += static_cast<int>(neg);
  if (demand) IPREC = 2;
  if (faulty != 0) {
    const F1<const int32_t> R(record(faulty).data(), kFields);
    const bool print = ITERINF != -99;
    switch (R(kFaultKind)) {
      case kZeroDiagonal:
        IDERROR = kApamgZeroDiagonal;
        if (print) screenText("ZERO DIAGONAL TERM (IDERROR=603) !");
        break;
      case kBadIu:
        IDERROR = kApamgBadIu;
        if (print) {
          screenText("IU ERROR (IDERROR=605): IU IS NOT CORRECT.");
          screenText("IU MUST BE 1..NSYS");
        }
        break;
      default:
        IDERROR = kApamgBadMatrix;
        if (print) screenText(faultLine(R, N, NNZ));
        break;
    }
    return;
  }
  if (IHALFMX != 1 || left == 0) return;
  if (left != right) {
    IDERROR = kApamgBadIhalfmx;
    if (ITERINF != -99)
      screenText("IHALFMX ERROR (IDERROR=602): THE MATRIX IS NEITHER AN UPPER HALF NOR FULL ROWS");
    return;
  }
  IHALFMX = 0;
  if (ITERINF != -99) {
    WRITE(kScreen, "*");
    screenText("*** WARNING ***");
    screenText("IHALFMX HAS BEEN CHANGED TO 0 (ZERO).");
    screenDashes();
  }
}

void NDIAGS(double* A_, double* B_, const int* IA_, int* IU_, int* IUNKNEW_, int* IDNGTV_,
            const int& N, const int& NNZ, const int& ISOLVER, const int& NSYS, int& NSYSW,
            const int& NNEGDG, int& INEGFLG, const int& ITERINF, int& IDERROR) {
  const F1<double> A(A_), B(B_);
  const F1<const int> IA(IA_);
  const F1<int> IU(IU_), IUNKNEW(IUNKNEW_), IDNGTV(IDNGTV_, 12);
  for (int t = 1; t <= 12; ++t) IDNGTV(t) = 0;
  // 2. Every diagonal negative: the system is solved negated.
  if (NNEGDG == N) {
    for (int p = 1; p <= NNZ; ++p) A(p) = -A(p);
    for (int i = 1; i <= N; ++i) B(i) = -B(i);
    return;
  }
  // 3. Some negative: the AMG smoothers get them as types of their own.
  if (NNEGDG < 1 || (ISOLVER != 3 && ISOLVER != 6)) return;
  if (NSYS == 1) {
    for (int i = 1; i <= N; ++i) {
      if (A(IA(i)) >= 0.0) continue;
      INEGFLG = 1;
      NSYSW = 2;
      IUNKNEW(i) += 1;
      IDNGTV(2) = 1;
    }
    return;
  }
  for (int i = 1; i <= N; ++i) {
    if (A(IA(i)) >= 0.0) continue;
    IU(i) += NSYS;
    IDNGTV(IU(i)) = 1;
    NSYSW = std::max(NSYSW, IU(i));
    INEGFLG = 2;
  }
  // 4. The types in use renumbered 1..NSYSW without gaps, in their old order.
  Alloc1<int32_t> IUTMP;
  if (!allocChecked(IUTMP, 12, "NDIAGS IUTMP", ITERINF, IDERROR)) return;
  for (int i = 1; i <= N; ++i) ++IUTMP(IU(i));
  for (int pass = 1; pass <= 12; ++pass) {
    int q = 1;
    while (q <= 12 && IUTMP(q) != 0) ++q;
    int p = q + 1;
    while (p <= 12 && IUTMP(p) == 0) ++p;
    if (p > 12) break;
    for (int i = 1; i <= N; ++i)
      if (IU(i) == p) IU(i) = q;
    IUTMP(q) = IUTMP(p);
    IUTMP(p) = 0;
    IDNGTV(q) = IDNGTV(p);
    IDNGTV(p) = 0;
  }
  NSYSW = 0;
  for (int t = 1; t <= 12; ++t)
    if (IUTMP(t) != 0) NSYSW = t;
}

void SYMMCHK(const double* A_, const int* IA_, const int* JA_, const int& N, const int& IUNIT) {
  const F1<const double> A(A_);
  const F1<const int> IA(IA_), JA(JA_);
  double mean = 0.0;
  for (int i = 1; i <= N; ++i) mean += std::abs(A(IA(i)));
  mean = N > 0 ? mean / N : 1.0;
  if (mean == 0.0) mean = 1.0;
  // The bound as the single-precision constant it always was.
  const double bound = static_cast<double>(1e-11f);
  // The position of (row, col), 0 when not stored.
  const auto find = [&](int row, int col) {
    for (int p = IA(row) + 1; p < IA(row + 1); ++p)
      if (JA(p) == col) return p;
    return 0;
  };
  // A pair is met from both sides, so it counts twice; one whose partner is not stored is met
  // once and counts twice there.
  int count = 0;
  for (int i = 1; i <= N; ++i) {
    for (int p = IA(i) + 1; p < IA(i + 1); ++p) {
      const int j = JA(p);
      const int q = find(j, i);
      const double aji = q != 0 ? A(q) : 0.0;
      const double rel = std::abs(A(p) - aji) / mean;
      if (rel <= bound) continue;
      count += q != 0 ? 1 : 2;
      WRITE(IUNIT, "(2I7,3(2X,D14.7))", i, j, A(p), aji, rel);
    }
  }
  for (const int unit : {IUNIT, kScreen}) {
    if (count > 0)
      WRITE(unit, "*", "NUMBER OF NON-SYMMETRIC PAIRS: ", count / 2);
    else
      WRITE(unit, "*", "SYMMETRIC MATRIX. ");
    if (IUNIT == kScreen) break;
  }
}

}  // namespace amg
