// The matrix check (structure, IU, zero diagonals, the double-precision demand, the upper-half
// test), its serial and parallel forms, the negative-diagonal handling, and the checks as the
// entry runs them.
#include "front/checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "amg/apamg.h"
#include "front/tests/amgfix.h"
#include "testsupport/sparsegen.h"

namespace {

using amgtest::ApamgCall;
using amgtest::Screen;
using Lines = std::vector<std::string>;
using testsupport::SparseRows;

// Fifty dashes, the last line of the IHALFMX warning; screens are compared line by line as whole
// strings, so the length counts.
const std::string kDashes(50, '-');
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Rows given as (column, value) lists, stored as they are given.
SparseRows rowsOf(const std::vector<std::vector<std::pair<int, double>>>& rows) {
  SparseRows m;
  m.n = static_cast<int>(rows.size());
  // IA holds 1-based starts: row i lies at positions IA(i) to IA(i+1)-1. A row given as {} repeats
  // the start before it, so one entry, none, one entry gives IA = 1, 2, 2, 3.
  m.ia.push_back(1);
  for (const auto& row : rows) {
    for (const auto& [c, v] : row) {
      m.ja.push_back(c);
      m.a.push_back(v);
    }
    m.ia.push_back(m.nnz() + 1);
  }
  return m;
}

// The tridiagonal matrix (2 on the diagonal, -1 beside it) of order n in full rows.
SparseRows tridiagonal(int n) {
  std::vector<std::vector<std::pair<int, double>>> rows(static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i) {
    auto& r = rows[static_cast<size_t>(i - 1)];
    // The diagonal goes in first because the check refuses a row that begins with another column.
    // For order 4 the columns are 1 2 | 2 1 3 | 3 2 4 | 4 3 and IA = 1, 3, 6, 9, 11; the positions
    // quoted in the expected messages follow from this layout.
    r.push_back({i, 2.0});
    if (i > 1) r.push_back({i - 1, -1.0});
    if (i < n) r.push_back({i + 1, -1.0});
  }
  return rowsOf(rows);
}

// The position of (i, j) in m, 1-based.
int positionOf(const SparseRows& m, int i, int j) {
  for (int p = m.ia[i - 1]; p < m.ia[i]; ++p)
    if (m.ja[p - 1] == j) return p;
  // A missing entry fails the test but still yields position 1, so callers that subtract 1 go on
  // to index inside the array.
  ADD_FAILURE() << "no entry (" << i << ", " << j << ")";
  return 1;
}

// One direct call of the check with its inputs and results.
struct Check {
  // The vectors take their lengths from m, which works because members are initialised in the
  // order of their declaration and m comes first. A case that replaces m later must keep the same
  // order of matrix, since the vectors are not resized.
  explicit Check(SparseRows matrix)
      : m(std::move(matrix)),
        b(static_cast<size_t>(m.n), 1.0),
        node(static_cast<size_t>(m.n), 1),
        iu(static_cast<size_t>(m.n), 1) {}
  SparseRows m;
  std::vector<double> b;
  std::vector<int> node, iu;
  int n = -1, nnz = -1;  // -1: those of m
  // Several of these are input and result at once: a case may preset them, the call changes them,
  // and the test reads them afterwards. An ITERINF of -99 silences the lines.
  int nsys = 1, ihalfmx = 0, iprec = 0, nnegdg = 0, iderror = 0, iterinf = 0, nthread = 1;
  Lines lines;
  void run() {
    // Zero is a real override, which is why the marker is -1: the case "N 0" passes N = 0 although
    // the arrays hold four rows.
    const int N = n >= 0 ? n : m.n, NNZ = nnz >= 0 ? nnz : m.nnz();
    // The capture must exist before the call, or the lines the call prints would not be in it.
    Screen screen;
    amg::CHCKMATRIX(m.a.data(), m.ia.data(), m.ja.data(), N, ihalfmx, iprec, nnegdg, iterinf,
                    iderror, nthread, b.data(), NNZ, node.data(), iu.data(), nsys);
    lines = screen.lines();
  }
};

class AmgMatrixCheck : public amgtest::AmgTest {};

// Each case alters the tridiagonal matrix of order 4 or the inputs beside it, then compares the
// code, the three values handed back and the complete screen. An empty list of lines therefore
// demands that nothing is printed.
TEST_F(AmgMatrixCheck, CodesLinesAndFlags) {
  const auto line606 = [](const std::string& s) { return " MATRIX ERROR (IDERROR=606): " + s; };
  const Lines warning = {" ", " *** WARNING ***", " IHALFMX HAS BEEN CHANGED TO 0 (ZERO).",
                         kDashes};
  struct Case {
    const char* name;
    std::function<void(Check&)> change;
    // The values expected after the call, not inputs; inputs are set by the change function and
    // otherwise keep the defaults of Check.
    int code, iprec, nnegdg, ihalfmx;
    Lines lines;
  };
  const Case cases[] = {
      {"a clean matrix", [](Check&) {}, 0, 0, 0, 0, {}},
      {"diagonal 1e-101",
       [](Check& c) { c.m.a[positionOf(c.m, 2, 2) - 1] = 1e-101; },
       603,
       0,
       0,
       0,
       {" ZERO DIAGONAL TERM (IDERROR=603) !"}},
      {"diagonal -1e-101",
       [](Check& c) { c.m.a[positionOf(c.m, 3, 3) - 1] = -1e-101; },
       603,
       0,
       0,
       0,
       {" ZERO DIAGONAL TERM (IDERROR=603) !"}},
      {"diagonal 1e-31 passes and demands double precision",
       [](Check& c) { c.m.a[positionOf(c.m, 2, 2) - 1] = 1e-31; },
       0,
       2,
       0,
       0,
       {}},
      {"diagonal 1e11 coupled by -1",
       [](Check& c) { c.m.a[positionOf(c.m, 2, 2) - 1] = 1e11; },
       0,
       2,
       0,
       0,
       {}},
      {"diagonal 1e11 coupled by 1e-30 only",
       [](Check& c) {
         // With the couplings shrunk to 1e-30 the same diagonal raises no demand, while the case
         // before, with couplings of -1, ends with IPREC 2. So it is not the size of the diagonal
         // alone that decides.
         c.m.a[positionOf(c.m, 2, 2) - 1] = 1e11;
         c.m.a[positionOf(c.m, 2, 1) - 1] = 1e-30;
         c.m.a[positionOf(c.m, 2, 3) - 1] = -1e-30;
       },
       0,
       0,
       0,
       0,
       {}},
      {"the demand is never lowered", [](Check& c) { c.iprec = 2; }, 0, 2, 0, 0, {}},
      {"two negative diagonals",
       [](Check& c) {
         // Negative diagonals are counted and are no error by themselves: two of them give NNEGDG
         // 2 and code 0.
         c.m.a[positionOf(c.m, 1, 1) - 1] = -2.0;
         c.m.a[positionOf(c.m, 4, 4) - 1] = -3.0;
       },
       0,
       0,
       2,
       0,
       {}},
      {"counts add to NNEGDG",
       [](Check& c) {
         // The count is added to what the caller passes in, 5 + 1 = 6, so a caller that wants the
         // plain number has to start from 0.
         c.nnegdg = 5;
         c.m.a[positionOf(c.m, 1, 1) - 1] = -2.0;
       },
       0,
       0,
       6,
       0,
       {}},
      {"N 0",
       [](Check& c) { c.n = 0; },
       606,
       0,
       0,
       0,
       {line606("N = 0: THE SYSTEM HAS NO EQUATIONS")}},
      {"IA(1) 2",
       [](Check& c) { c.m.ia[0] = 2; },
       606,
       0,
       0,
       0,
       {line606("IA(1) = 2: THE FIRST ROW MUST START AT 1")}},
      {"NNZ one too many",
       [](Check& c) { c.nnz = c.m.nnz() + 1; },
       606,
       0,
       0,
       0,
       {line606("IA(N+1)-1 = 10 DIFFERS FROM NNZ = 11")}},
      {"a row without entries",
       [](Check& c) {
         c.m = rowsOf({{{1, 2.0}}, {}, {{3, 2.0}}, {{4, 2.0}}});
       },
       606,
       0,
       0,
       0,
       {line606("ROW 2: THE ROW HOLDS NO ENTRY (IA(2) = 2, IA(3) = 2)")}},
      {"a row reaching past NNZ",
       [](Check& c) {
         // One entry per row gives IA = 1, 2, 3, 4, 5. Changing IA(3) leaves IA(5)-1 = 4 equal to
         // NNZ, so the comparison of the totals passes and the fault has to be found in the row
         // itself.
         c.m = rowsOf({{{1, 2.0}}, {{2, 2.0}}, {{3, 2.0}}, {{4, 2.0}}});
         c.m.ia[2] = 7;  // row 2 runs to 6, row 3 would start past the end
       },
       606,
       0,
       0,
       0,
       {line606("ROW 2: POSITIONS 2..6 LIE OUTSIDE 1..NNZ (NNZ = 4)")}},
      {"column 0",
       [](Check& c) { c.m.ja[positionOf(c.m, 2, 3) - 1] = 0; },
       606,
       0,
       0,
       0,
       {line606("ROW 2: COLUMN JA(5) = 0 IS OUTSIDE 1..N (N = 4)")}},
      {"column N+1",
       [](Check& c) { c.m.ja[positionOf(c.m, 4, 3) - 1] = 5; },
       606,
       0,
       0,
       0,
       {line606("ROW 4: COLUMN JA(10) = 5 IS OUTSIDE 1..N (N = 4)")}},
      {"the diagonal second",
       [](Check& c) {
         const int p = c.m.ia[2] - 1;  // row 3: (3, 2.0), (2, -1.0) become (2, -1.0), (3, 2.0)
         std::swap(c.m.ja[p], c.m.ja[p + 1]);
         std::swap(c.m.a[p], c.m.a[p + 1]);
       },
       606,
       0,
       0,
       0,
       {line606("ROW 3: DIAGONAL IS NOT THE FIRST ENTRY")}},
      {"a NaN",
       [](Check& c) { c.m.a[positionOf(c.m, 3, 4) - 1] = kNaN; },
       606,
       0,
       0,
       0,
       {line606("ROW 3: A(8) IS NOT FINITE")}},
      {"an infinite diagonal",
       [](Check& c) { c.m.a[positionOf(c.m, 1, 1) - 1] = -kInf; },
       606,
       0,
       0,
       0,
       {line606("ROW 1: A(1) IS NOT FINITE")}},
      {"an infinite right-hand side",
       [](Check& c) { c.b[3] = kInf; },
       606,
       0,
       0,
       0,
       {line606("ROW 4: B(4) IS NOT FINITE")}},
      {"a negative node",
       [](Check& c) { c.node[1] = -7; },
       606,
       0,
       0,
       0,
       {line606("ROW 2: NODENO(2) = -7 IS NEGATIVE")}},
      {"IU 0 with NSYS 3",
       [](Check& c) {
         // The 0 lies below the range 1..3; the next case has 4, just above it. Both give the same
         // two lines, which name no row.
         c.nsys = 3;
         c.iu = {1, 2, 0, 3};
       },
       605,
       0,
       0,
       0,
       {" IU ERROR (IDERROR=605): IU IS NOT CORRECT.", " IU MUST BE 1..NSYS"}},
      {"IU 4 with NSYS 3",
       [](Check& c) {
         c.nsys = 3;
         c.iu = {1, 4, 2, 3};
       },
       605,
       0,
       0,
       0,
       {" IU ERROR (IDERROR=605): IU IS NOT CORRECT.", " IU MUST BE 1..NSYS"}},
      {"IU is not read with NSYS 1",
       [](Check& c) {
         // None of these values lies in 1..1, yet the call passes: with a single component IU
         // plays no part, and a caller may leave it unset.
         c.iu = {0, 9, -1, 7};
       },
       0,
       0,
       0,
       0,
       {}},
      {"the lowest row decides: a NaN in row 2 before a zero diagonal in row 3",
       [](Check& c) {
         // Both faults are present, but row 2 comes before row 3, so 606 is reported and not the
         // 603 of the zero diagonal. The row decides, not the kind of fault.
         c.m.a[positionOf(c.m, 3, 3) - 1] = 0.0;
         c.m.a[positionOf(c.m, 2, 1) - 1] = kNaN;
       },
       606,
       0,
       0,
       0,
       {line606("ROW 2: A(4) IS NOT FINITE")}},
      {"the counts stop at the fault",
       [](Check& c) {
         // Row 1 is counted, row 2 raises IPREC to 2, and row 3 stops the check. Row 4 is negative
         // too but lies behind the fault, so NNEGDG is 1 and not 2.
         c.m.a[positionOf(c.m, 1, 1) - 1] = -2.0;
         c.m.a[positionOf(c.m, 2, 2) - 1] = 1e-31;
         c.m.a[positionOf(c.m, 3, 3) - 1] = 0.0;
         c.m.a[positionOf(c.m, 4, 4) - 1] = -2.0;
       },
       603,
       2,
       1,
       0,
       {" ZERO DIAGONAL TERM (IDERROR=603) !"}},
      {"IHALFMX 1 with full rows becomes 0", [](Check& c) { c.ihalfmx = 1; }, 0, 0, 0, 0, warning},
      {"IHALFMX 1 with full rows, silently",
       [](Check& c) {
         // The flag is corrected to 0 as in the case before; the print level takes away the
         // warning, not the change.
         c.ihalfmx = 1;
         c.iterinf = -99;
       },
       0,
       0,
       0,
       0,
       {}},
      {"IHALFMX 1 with an upper half stays",
       [](Check& c) {
         // No entry is left of the diagonal, so the caller's IHALFMX of 1 is confirmed and no
         // warning appears.
         c.m = testsupport::upperHalf(c.m);
         c.ihalfmx = 1;
       },
       0,
       0,
       0,
       1,
       {}},
      {"IHALFMX 1 with one stray lower entry",
       [](Check& c) {
         // The entry (3, 1) breaks the upper half, and the partners (2, 1), (3, 2) and (4, 3) that
         // full rows would need are absent. Neither form fits, so the flag is left at 1 and 602 is
         // returned.
         c.m = rowsOf({{{1, 2.0}, {2, -1.0}},
                       {{2, 2.0}, {3, -1.0}},
                       {{3, 2.0}, {1, -0.5}, {4, -1.0}},
                       {{4, 2.0}}});
         c.ihalfmx = 1;
       },
       602,
       0,
       0,
       1,
       {" IHALFMX ERROR (IDERROR=602): THE MATRIX IS NEITHER AN UPPER HALF NOR FULL ROWS"}},
      {"IHALFMX 0 is not tested",
       [](Check& c) {
         // The entry (2, 1) has no partner (1, 2). With IHALFMX 0 the form of the matrix is taken
         // as the caller states it, and one-sided entries pass.
         c.m = rowsOf({{{1, 2.0}}, {{2, 2.0}, {1, -1.0}}, {{3, 2.0}}, {{4, 2.0}}});
       },
       0,
       0,
       0,
       0,
       {}},
      {"IHALFMX 1 stays after a fault",
       [](Check& c) {
         // These are full rows, which would normally turn the flag to 0. The zero diagonal ends
         // the check first, so IHALFMX keeps its 1 and no warning is printed.
         c.ihalfmx = 1;
         c.m.a[positionOf(c.m, 4, 4) - 1] = 0.0;
       },
       603,
       0,
       0,
       1,
       {" ZERO DIAGONAL TERM (IDERROR=603) !"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int nthread : {1, 3}) {
      // A new Check for each thread count, since a run changes the flags and adds to the negative
      // count; reusing one would carry the first result into the second.
      Check check(tridiagonal(4));
      check.nthread = nthread;
      c.change(check);
      check.run();
      EXPECT_EQ(check.iderror, c.code) << nthread << " threads";
      EXPECT_EQ(check.iprec, c.iprec) << nthread << " threads";
      EXPECT_EQ(check.nnegdg, c.nnegdg) << nthread << " threads";
      EXPECT_EQ(check.ihalfmx, c.ihalfmx) << nthread << " threads";
      EXPECT_EQ(check.lines, c.lines) << nthread << " threads";
    }
  }
}

// Faults and flags spread over the row blocks: every thread count gives what one thread gives.
TEST_F(AmgMatrixCheck, ParallelFormEqualsTheSerialOne) {
  struct Variant {
    const char* name;
    std::function<void(Check&, int n)> change;
  };
  // Relies on the diagonal being the first entry of its row, so IA(i) is its position; the outer
  // -1 turns that into an array index.
  const auto diag = [](Check& c, int i, double v) { c.m.a[c.m.ia[i - 1] - 1] = v; };
  const Variant variants[] = {
      {"clean", [](Check&, int) {}},
      {"negative diagonals in every block",
       [&](Check& c, int n) {
         // Every odd row: for N 5 these are rows 1, 3 and 5. The counts of the separate threads
         // have to add up to the same total as one pass over the rows.
         for (int i = 1; i <= n; i += 2) diag(c, i, -2.0);
       }},
      {"a zero diagonal in the last row", [&](Check& c, int n) { diag(c, n, 0.0); }},
      {"zero diagonals in the first and the last block, negatives before",
       [&](Check& c, int n) {
         // One thread stops at row 2 with one negative counted. In the parallel form another
         // thread may meet row N as well, and that fault and any counts behind row 2 must not show
         // in the result.
         diag(c, 1, -2.0);
         diag(c, n, 0.0);
         diag(c, 2, 0.0);
       }},
      {"a bad column late, a zero diagonal early",
       [&](Check& c, int n) {
         // The zero diagonal is in row 3 of 5, or row 5001 of 10001. The bad column replaces the
         // second entry of the last row, as IA(N) used as a 0-based index points one place behind
         // the diagonal.
         diag(c, n / 2 + 1, 0.0);
         c.m.ja[c.m.ia[n - 1]] = n + 3;
       }},
      {"a bad column early, a zero diagonal late",
       [&](Check& c, int n) {
         // The mirror image of the variant before: the bad column is now in row 2 and the zero
         // diagonal in row N, so a result that prefers one kind of fault over the other fails in
         // one of the two.
         diag(c, n, 0.0);
         c.m.ja[c.m.ia[1]] = -1;
       }},
      {"the demand from the last row", [&](Check& c, int n) { diag(c, n, 1e-31); }},
      {"full rows under IHALFMX 1", [](Check& c, int) { c.ihalfmx = 1; }},
      {"an upper half with one stray entry in the last row",
       [](Check& c, int n) {
         c.m = testsupport::upperHalf(c.m);
         c.ihalfmx = 1;
         c.m.ja[c.m.ia[n - 2]] = 1;  // row n-1's entry right of the diagonal goes left
       }},
  };
  // Order 5 gives fewer rows than the 8 threads asked for. Order 10001 leaves a remainder of 1
  // when divided by 4 or by 8, so equal blocks cannot cover it.
  for (int n : {5, 10001}) {
    for (const Variant& v : variants) {
      SCOPED_TRACE(std::string(v.name) + ", N " + std::to_string(n));
      Check serial(tridiagonal(n));
      v.change(serial, n);
      serial.run();
      for (int nthread : {4, 8}) {
        // Built and changed anew in the same way as the serial one, because its run writes to the
        // flags that are compared.
        Check parallel(tridiagonal(n));
        v.change(parallel, n);
        parallel.nthread = nthread;
        parallel.run();
        EXPECT_EQ(parallel.iderror, serial.iderror) << nthread;
        EXPECT_EQ(parallel.nnegdg, serial.nnegdg) << nthread;
        EXPECT_EQ(parallel.ihalfmx, serial.ihalfmx) << nthread;
        EXPECT_EQ(parallel.iprec, serial.iprec) << nthread;
        EXPECT_EQ(parallel.lines, serial.lines) << nthread;
      }
    }
  }
}

// NDIAGS on its own: the examples of the moves and the renumbering.
TEST_F(AmgMatrixCheck, NegativeDiagonalsGetTypesOfTheirOwn) {
  struct Case {
    const char* name;
    // NSYS and IU go in. A negative row of type t first moves to type t + NSYS, then the types in
    // use are renumbered without gaps: with NSYS 3 and negatives in type 2, the types 1, 2, 3, 5
    // become 1, 2, 3, 4.
    int isolver, nsys;
    std::vector<int> iu;
    std::vector<int> negative;  // rows whose diagonal is negative
    std::vector<int> iuAfter, iunknewAfter, idngtv;
    // In these cases INEGFLG is 2 when the split went into IU, 1 when it went into IUNKNEW because
    // NSYS is 1, and 0 when nothing was split. NSYSW is the number of types after the split.
    int nsysw, inegflg;
  };
  // Twelve flags suffice for the largest case, six types and six more for their negative rows.
  const std::vector<int> none(12, 0);
  const auto flags = [](std::vector<int> ones) {
    // The types in the list are 1-based, so flags({4}) sets the fourth of the twelve values.
    std::vector<int> f(12, 0);
    for (int t : ones) f[static_cast<size_t>(t - 1)] = 1;
    return f;
  };
  const Case cases[] = {
      {"NSYS 3, negatives in type 2: type 5 becomes 4",
       3,
       3,
       {1, 2, 3, 2, 1, 2},
       {2, 6},
       {1, 4, 3, 2, 1, 4},
       std::vector<int>(6, 1),
       flags({4}),
       4,
       2},
      {"NSYS 3, negatives in types 1 and 3: 4 stays, 6 becomes 5",
       6,
       3,
       {1, 2, 3, 1, 3, 2},
       {4, 5},
       {1, 2, 3, 4, 5, 2},
       std::vector<int>(6, 1),
       flags({4, 5}),
       5,
       2},
      {"NSYS 2 with an empty type 1 after the move",
       3,
       2,
       {1, 2, 1, 2},
       {1, 3},
       {2, 1, 2, 1},
       std::vector<int>(4, 1),
       flags({2}),
       2,
       2},
      {"NSYS 1, 3 negatives among 10",
       3,
       1,
       std::vector<int>(10, 1),
       {2, 5, 9},
       std::vector<int>(10, 1),
       {1, 2, 1, 1, 2, 1, 1, 1, 2, 1},
       flags({2}),
       2,
       1},
      {"Jacobi: nothing moves",
       1,
       3,
       {1, 2, 3, 2},
       {2},
       {1, 2, 3, 2},
       std::vector<int>(4, 1),
       none,
       3,
       0},
      {"no negative diagonal", 3, 3, {1, 2, 3}, {}, {1, 2, 3}, std::vector<int>(3, 1), none, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.iu.size());
    SparseRows m = tridiagonal(n);
    std::vector<double> b(static_cast<size_t>(n), 1.0);
    for (int i : c.negative) m.a[m.ia[i - 1] - 1] = -2.0;
    // IDNGTV starts at 7 throughout while the expected flags are 0 or 1, so the comparison also
    // shows that all twelve are written, even when nothing moves.
    std::vector<int> iu = c.iu, iunknew(static_cast<size_t>(n), 1), idngtv(12, 7);
    int nsysw = c.nsys, inegflg = 0, iderror = 0;
    const int nnegdg = static_cast<int>(c.negative.size());
    // Kept to show that this routine sorts rows into types and leaves the values of A as they
    // were.
    const SparseRows before = m;
    amg::NDIAGS(m.a.data(), b.data(), m.ia.data(), iu.data(), iunknew.data(), idngtv.data(), n,
                m.nnz(), c.isolver, c.nsys, nsysw, nnegdg, inegflg, 0, iderror);
    EXPECT_EQ(iu, c.iuAfter);
    EXPECT_EQ(iunknew, c.iunknewAfter);
    EXPECT_EQ(idngtv, c.idngtv);
    EXPECT_EQ(nsysw, c.nsysw);
    EXPECT_EQ(inegflg, c.inegflg);
    EXPECT_EQ(iderror, 0);
    EXPECT_EQ(m.a, before.a);
  }
}

// The checks as the entry runs them, in front of the solvers that answer 999.
TEST_F(AmgMatrixCheck, ThroughTheEntry) {
  struct Case {
    const char* name;
    std::function<void(ApamgCall&)> change;
    int code;
    Lines expected;  // lines that must be there (once each)
    int points = 4;  // of the grid
  };
  const Case cases[] = {
      {"a zero diagonal",
       [](ApamgCall& c) { c.m.a[c.m.ia[2] - 1] = 1e-101; },
       603,
       {" ZERO DIAGONAL TERM (IDERROR=603) !"}},
      {"a diagonal of 1e-31 passes", [](ApamgCall& c) { c.m.a[c.m.ia[2] - 1] = 1e-31; }, 999, {}},
      {"the diagonal second",
       [](ApamgCall& c) {
         // IA(2) is the 1-based start of row 2, so these two indices are its first and second
         // entries; the column and the value must be exchanged together to keep the matrix the
         // same.
         std::swap(c.m.ja[c.m.ia[1] - 1], c.m.ja[c.m.ia[1]]);
         std::swap(c.m.a[c.m.ia[1] - 1], c.m.a[c.m.ia[1]]);
       },
       606,
       {" MATRIX ERROR (IDERROR=606): ROW 2: DIAGONAL IS NOT THE FIRST ENTRY"}},
      {"full rows under IHALFMX 1",
       [](ApamgCall& c) {
         // Full rows replace the call's matrix while IHALFMX stays 1. They hold more entries than
         // the upper half, so NNZ must be set again or the call would fail on the totals instead.
         c.m = testsupport::gridLaplacian(4, 1, 1).m;
         c.NNZ = c.m.nnz();
       },
       999,
       {" *** WARNING ***", " IHALFMX HAS BEEN CHANGED TO 0 (ZERO)."}},
      {"a stray lower entry under IHALFMX 1",
       [](ApamgCall& c) { c.m.ja[c.m.ia[2]] = 1; },
       602,
       {" IHALFMX ERROR (IDERROR=602): THE MATRIX IS NEITHER AN UPPER HALF NOR FULL ROWS"}},
      {"BiCGStab with IHALFMX 1",
       [](ApamgCall& c) { c.ISOLVER = 4; },
       602,
       {" IHALFMX ERROR (IDERROR=602): BICGSTAB SOLVERS NEED FULL ROWS (IHALFMX 0)."}},
      {"IU 0 with NSYS 3",
       [](ApamgCall& c) {
         c.NSYS = 3;
         c.iu = {1, 2, 3, 0};
       },
       605,
       {" IU ERROR (IDERROR=605): IU IS NOT CORRECT.", " IU MUST BE 1..NSYS"}},
      {"IU 4 with NSYS 3",
       [](ApamgCall& c) {
         c.NSYS = 3;
         c.iu = {4, 2, 3, 1};
       },
       605,
       {" IU ERROR (IDERROR=605): IU IS NOT CORRECT.", " IU MUST BE 1..NSYS"}},
      {"NSYS 6 with one negative diagonal",
       [](ApamgCall& c) {
         // Row 1 turns negative and moves from type 1 to type 7, but row 7 still holds type 1.
         // Seven types are in use, one more than allowed.
         c.NSYS = 6;
         c.iu = {1, 2, 3, 4, 5, 6, 1};
         c.m.a[c.m.ia[0] - 1] = -2.0;
       },
       601,
       {" NSYS ERROR (IDERROR=601): MORE THAN 6 SOLUTION COMPONENTS AFTER SEPARATING NEGATIVE "
        "DIAGONALS"},
       7},
      {"NSYS 6 with a negative diagonal that leaves its type empty",
       [](ApamgCall& c) {
         // Here row 1 was the sole row of type 1. Its move to type 7 leaves type 1 empty, the
         // renumbering closes the gap, and six types remain.
         c.NSYS = 6;
         c.iu = {1, 2, 3, 4, 5, 6, 2};
         c.m.a[c.m.ia[0] - 1] = -2.0;
       },
       0,  // passes the check and is solved
       {},
       7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int iterinf : {0, -99}) {
      ApamgCall call(testsupport::gridLaplacian(c.points, 1, 1));
      // The code must be the same at both print levels; the level decides about the lines alone.
      call.ITERINF = iterinf;
      c.change(call);
      Screen screen;
      call.run();
      const Lines lines = screen.lines();
      EXPECT_EQ(call.IDERROR, c.code);
      if (iterinf == -99) {
        EXPECT_TRUE(lines.empty());
        continue;
      }
      // Other lines, such as the echo of the parameters, may surround these, so each expected line
      // is counted instead of comparing the complete screen.
      for (const std::string& l : c.expected)
        EXPECT_EQ(std::count(lines.begin(), lines.end(), l), 1) << l;
    }
  }
}

// Every diagonal negative: solved negated, and A and B come back bit for bit.
TEST_F(AmgMatrixCheck, AllNegativeDiagonalsComeBackUnchanged) {
  for (int solver : {1, 3}) {
    ApamgCall call(testsupport::gridLaplacian(3, 2, 1));
    // All entries change sign, not the diagonals alone, so negating the system gives back the grid
    // matrix.
    for (double& v : call.m.a) v = -v;
    for (size_t i = 0; i < call.b.size(); ++i) call.b[i] = 0.25 * static_cast<double>(i) - 1.0;
    // A negative zero equals a positive one under ==, but its bits differ. It would come back as
    // +0.0 if the sign were restored by subtracting from zero, and the byte comparison below
    // notices that.
    call.b[1] = -0.0;
    // Copies taken before the call, since the entry works on the caller's own arrays.
    const std::vector<double> a = call.m.a, b = call.b;
    call.ISOLVER = solver;
    call.ITERINF = -99;
    call.run();
    EXPECT_EQ(call.IDERROR, solver == 1 ? 0 : 999);  // one component: no AMG set-up yet
    EXPECT_EQ(std::memcmp(call.m.a.data(), a.data(), a.size() * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(call.b.data(), b.data(), b.size() * sizeof(double)), 0);
  }
}

// A symmetric matrix yields a single line. Otherwise each entry without an equal partner gets its
// own line, and the last line counts pairs.
TEST_F(AmgMatrixCheck, SymmetryReport) {
  int unit = 6;
  {
    // The inner block ends this capture before the second one is opened, so the two screens stay
    // apart.
    const SparseRows m = tridiagonal(5);
    Screen screen;
    amg::SYMMCHK(m.a.data(), m.ia.data(), m.ja.data(), m.n, unit);
    EXPECT_EQ(screen.lines(), (Lines{" SYMMETRIC MATRIX. "}));
  }
  // (1,2) differs from (2,1) by 1e-10 of the mean diagonal 2; (3,1) has no partner.
  SparseRows m =
      rowsOf({{{1, 2.0}, {2, -1.0 + 2e-10}}, {{2, 2.0}, {1, -1.0}}, {{3, 2.0}, {1, 0.5}}});
  Screen screen;
  amg::SYMMCHK(m.a.data(), m.ia.data(), m.ja.data(), m.n, unit);
  const Lines lines = screen.lines();
  // The pair (1, 2) is listed from both sides and (3, 1) once, which with the count makes four
  // lines but two pairs. The assertion stops the test here if lines are missing, as the indices
  // below would run past the end.
  ASSERT_EQ(lines.size(), 4u);
  // Row and column take seven characters each; the numbers behind them are not compared for this
  // pair.
  EXPECT_EQ(lines[0].substr(0, 14), "      1      2");
  EXPECT_EQ(lines[1].substr(0, 14), "      2      1");
  // The columns after the indices are the entry, its partner (0 when there is none) and the
  // difference relative to the mean diagonal: 0.5 / 2 = 0.25.
  EXPECT_EQ(lines[2], "      3      1   0.5000000D+00   0.0000000D+00   0.2500000D+00");
  EXPECT_EQ(lines[3], " NUMBER OF NON-SYMMETRIC PAIRS:  2");
}

}  // namespace
