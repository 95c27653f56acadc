// The convergence test, the iteration history line by line, the split by component, and the
// uncalled norms of the family.
#include "krylov/cnvtest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "amg/apamg.h"
#include "front/tests/amgfix.h"
#include "kernels/norms.h"
#include "setup/splitiu.h"

namespace {

using amgtest::Screen;
using Lines = std::vector<std::string>;

// Checks the convergence test, the printed history, the split by component and two norms by
// calling each routine directly on small hand-made inputs, without a solve. The tests share no
// data: expected values are worked out by hand and mostly compared exactly, so the inputs are
// chosen to give exact results, such as the norm 5 of (3, 4). Outputs often start from values that
// a correct call would not produce, which tells a result that was written from one that was left
// alone. Printed text is captured by a Screen and compared line by line.
class AmgConvergence : public amgtest::AmgTest {};

// One call of either form of the test. The vector length is taken from x, so r and x0 must be
// filled to the same length before run(). RNRM and EPS start at -1, which no norm can be, and
// DELTA at 0.77, so an expected 0.77 means that the call did not recompute the change.
struct TestCall {
  int icnvcrt = 0;
  std::vector<double> r, x, x0;
  double bnrm = 10.0, tolrchg = 0.0, tolrrsd = 0.5;
  double rnrm = -1.0, eps = -1.0, delta = 0.77;
  int iconv = 0, iderror = 0;
  void run(bool second = false) {
    const int n = static_cast<int>(x.size());
    const int nthread = 1, iterinf = 0;
    (second ? amg::CNVTEST2 : amg::CNVTEST)(icnvcrt, n, nullptr, bnrm, tolrchg, tolrrsd, r.data(),
                                            x.data(), x0.data(), rnrm, eps, delta, iconv, nthread,
                                            iterinf, iderror);
  }
};

TEST_F(AmgConvergence, AcceptanceAndChange) {
  // r = (3, 4): ||r|| = 5 and, with ||b|| = 10, EPS = 0.5.
  struct Case {
    // Names the case in the trace, since all cases run through the same expectations.
    const char* name;
    int icnvcrt;
    std::vector<double> x, x0;
    double tolrrsd, tolrchg;
    int iderror;
    double eps, delta;
    int iconv;
    // True where X0 must equal the new x after the call, false where it must keep its old entries.
    bool x0Refreshed;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // TOLRRSD is set around EPS = 0.5. At 0.6 the change is measured; at exactly 0.5 it is not, yet
  // the acceptance still compares DELTA, so the incoming 0.77 decides: TOLRCHG 0.77 accepts and
  // 0.76 refuses. An entry going from 0 to 1 gives |1 - 0| / 1 = 1, just above TOLRCHG 0.99.
  const Case cases[] = {
      {"ICNVCRT 0, EPS = TOLRRSD accepts", 0, {1, 2}, {9, 9}, 0.5, 0.0, 0, 0.5, 0.77, 1, false},
      {"ICNVCRT 0, EPS above TOLRRSD", 0, {1, 2}, {9, 9}, 0.4999, 0.0, 0, 0.5, 0.77, 0, false},
      {"ICNVCRT 1, x unchanged: DELTA 0 accepts",
       1,
       {1, -2},
       {1, -2},
       0.6,
       0.0,
       0,
       0.5,
       0.0,
       1,
       true},
      {"ICNVCRT 1, an entry 0 in both does not count",
       1,
       {0, 2},
       {0, 1},
       0.6,
       0.5,
       0,
       0.5,
       0.5,
       1,
       true},
      {"ICNVCRT 1, a change above TOLRCHG", 1, {0, 2}, {0, 1}, 0.6, 0.4, 0, 0.5, 0.5, 0, true},
      {"ICNVCRT 1, an entry moving from 0 counts 1",
       1,
       {1, 2},
       {0, 2},
       0.6,
       0.99,
       0,
       0.5,
       1.0,
       0,
       true},
      {"ICNVCRT 1, EPS above TOLRRSD: DELTA kept, X0 refreshed",
       1,
       {1, 2},
       {0, 5},
       0.4,
       9.0,
       0,
       0.5,
       0.77,
       0,
       true},
      {"ICNVCRT 1, EPS = TOLRRSD: DELTA kept, accepted by it",
       1,
       {1, 2},
       {0, 5},
       0.5,
       0.77,
       0,
       0.5,
       0.77,
       1,
       true},
      {"ICNVCRT 1, EPS = TOLRRSD: the kept DELTA refuses",
       1,
       {1, 2},
       {0, 5},
       0.5,
       0.76,
       0,
       0.5,
       0.77,
       0,
       true},
      {"a 2001 leaves everything",
       1,
       {1, 2},
       {0, 5},
       0.6,
       9.0,
       kApamgAllocFailed,
       -1.0,
       0.77,
       0,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestCall t;
    t.icnvcrt = c.icnvcrt;
    t.r = {3.0, 4.0};
    t.x = c.x;
    t.x0 = c.x0;
    t.tolrrsd = c.tolrrsd;
    t.tolrchg = c.tolrchg;
    t.iderror = c.iderror;
    t.run();
    // The norm is expected in every case, also with an error code set on entry, where EPS stays at
    // -1.
    EXPECT_EQ(t.rnrm, 5.0);
    EXPECT_EQ(t.eps, c.eps);
    EXPECT_EQ(t.delta, c.delta);
    EXPECT_EQ(t.iconv, c.iconv);
    EXPECT_EQ(t.x0, c.x0Refreshed ? c.x : c.x0);
    EXPECT_EQ(t.iderror, c.iderror);
  }
  // Acceptance is never withdrawn, and a NaN residual is never accepted.
  TestCall kept;
  // EPS is 0.5 against a tolerance of 0.1, so this call would not accept by itself; the 1 can only
  // come from the value passed in.
  kept.r = {3.0, 4.0};
  kept.x = kept.x0 = {1.0, 1.0};
  kept.iconv = 1;
  kept.tolrrsd = 0.1;
  kept.run();
  EXPECT_EQ(kept.iconv, 1);
  for (int icnvcrt : {0, 1}) {
    TestCall t;
    t.icnvcrt = icnvcrt;
    t.r = {nan, 1.0};
    t.x = t.x0 = {1.0, 1.0};
    // Tolerances this large accept any ordinary residual, so only the NaN can cause the refusal.
    // Comparisons with NaN are false, so an acceptance written as "not above the tolerance" would
    // fail here.
    t.tolrrsd = 1e300;
    t.tolrchg = 1e300;
    t.run();
    EXPECT_EQ(t.iconv, 0);
  }
}

TEST_F(AmgConvergence, SecondFormMeasuresTheVectorChange) {
  // Entry changes 0.5 and 1 against magnitudes 1 and 4: CNVTEST takes 0.5/1, CNVTEST2 1/4.
  for (bool second : {false, true}) {
    TestCall t;
    t.icnvcrt = 1;
    t.r = {3.0, 4.0};
    t.x = {1.0, 3.0};
    t.x0 = {0.5, 4.0};
    // Must lie above EPS = 0.5, or the change is not measured and DELTA stays at 0.77.
    t.tolrrsd = 0.6;
    t.run(second);
    EXPECT_EQ(t.delta, second ? 0.25 : 0.5);
  }
  TestCall zeros;
  zeros.icnvcrt = 1;
  zeros.r = {3.0, 4.0};
  zeros.x = zeros.x0 = {0.0, 0.0};
  zeros.tolrrsd = 0.6;
  // With both vectors zero there is no magnitude to divide by, and the second form reports 1e30. A
  // limit above that value shows that it is compared like any other change.
  zeros.tolrchg = 1e31;
  zeros.run(true);
  EXPECT_EQ(zeros.delta, 1e30);
  EXPECT_EQ(zeros.iconv, 1);
}

// The history as the layout reads: I7, then 3 blanks, then each value after 2 blanks in 14
// columns (a positive value has one leading blank).
std::string i7(int v) {
  // The number must have at most 7 characters; a longer one would wrap the unsigned subtraction
  // and ask for a huge string.
  std::string s = std::to_string(v);
  return std::string(7 - s.size(), ' ') + s;
}
// Expects the 13 characters of a positive value, such as 1.5000000D-03; the blank fills the column
// of the sign.
std::string d14(const std::string& digits) {
  return " " + digits;
}
std::string plain(int it, const std::string& a, const std::string& b) {
  return i7(it) + "   " + "  " + d14(a) + "  " + d14(b);
}

TEST_F(AmgConvergence, HistoryLineByLine) {
  const std::string dashes(50, '-');
  const std::string rhs = "RIGHT HAND SIDE NORM:  " + d14("1.5000000D-03");
  const Lines heads0 = {"", "NUMBER OF      RESIDUAL        RELATIVE",
                        "ITERATION        NORM          RESIDUAL "};
  const Lines heads1 = {"", "NUMBER OF      RELATIVE      MAX[|XNEW(I)-XOLD(I)|/",
                        "ITERATION      RESIDUAL     MAX{|XNEW(I)|,|XOLD(I)|}]"};
  // Iteration 0 has no call of its own: its line comes out with iteration 1, and only under
  // ICNVCRT 0.
  const std::string zeroLine = plain(0, "2.0000000D+00", "1.0000000D+00");
  struct Case {
    int icnvcrt, idfp2w;
    double cplxb, delta;
    Lines first, second;  // the output of iterations 1 and 2
  };
  // The range runs from the complexity to 1.1 times it: 2.5 gives 2.75, and 1.8 gives 1.98 below.
  // IDFP2W selects which of the two complexities is used.
  const std::string recB = "RECOMMENDED VALUE FOR REVLOPT :  2.50 -  2.75";
  const std::string recA = "RECOMMENDED VALUE FOR REVLOPT :  1.80 -  1.98";
  // 100.00 needs six characters in a field of five, which is then filled with asterisks.
  const std::string recBig = "RECOMMENDED VALUE FOR REVLOPT : ***** - *****";
  // A null rec leaves out the recommendation but keeps both dashed lines, as IDFP2W 2 expects.
  const auto header = [&](const std::string* rec, const Lines& heads) {
    Lines l = {dashes};
    if (rec) l.push_back(*rec);
    l.push_back(dashes);
    l.push_back(rhs);
    l.insert(l.end(), heads.begin(), heads.end());
    return l;
  };
  // Takes the list by value, so the caller's header is not changed.
  const auto with = [](Lines l, const Lines& more) {
    l.insert(l.end(), more.begin(), more.end());
    return l;
  };
  // The relative residual is printed as passed in: 3e-6 divided by neither 1.5e-3 nor 2.0 gives
  // 1.5e-3.
  const std::string line1r = plain(1, "3.0000000D-06", "1.5000000D-03");
  const std::string line2r = plain(2, "3.0000000D-06", "1.5000000D-03");
  const std::string line1d = plain(1, "1.5000000D-03", "2.5000000D-01");
  // DELTA at most 1e-30: a '-' after 9 blanks in the change column.
  const std::string dash1 = i7(1) + "   " + "  " + d14("1.5000000D-03") + "         -";
  const std::string dash2 = i7(2) + "   " + "  " + d14("1.5000000D-03") + "         -";
  const Case cases[] = {
      {0, 0, 2.5, 0.25, with(header(&recB, heads0), {zeroLine, line1r}), {line2r}},
      {0, 1, 2.5, 0.25, with(header(&recA, heads0), {zeroLine, line1r}), {line2r}},
      {0, 2, 2.5, 0.25, with(header(nullptr, heads0), {zeroLine, line1r}), {line2r}},
      {1,
       0,
       2.5,
       0.25,
       with(header(&recB, heads1), {line1d}),
       {plain(2, "1.5000000D-03", "2.5000000D-01")}},
      {1, 1, 2.5, 1e-31, with(header(&recA, heads1), {dash1}), {dash2}},
      {1,
       0,
       100.0,
       0.25,
       with(header(&recBig, heads1), {line1d}),
       {plain(2, "1.5000000D-03", "2.5000000D-01")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("ICNVCRT " + std::to_string(c.icnvcrt) + ", IDFP2W " + std::to_string(c.idfp2w) +
                 ", v " + std::to_string(c.cplxb));
    for (int it : {1, 2}) {
      // A new capture for each iteration keeps the two outputs apart and shows that the header is
      // not repeated.
      Screen screen;
      amg::PRTITRHIS(it, c.idfp2w, c.icnvcrt, c.cplxb, 1.8, 1.5e-3, 2.0, 1.0, 1.5e-3, 3e-6,
                     c.delta);
      EXPECT_EQ(screen.lines(), it == 1 ? c.first : c.second) << "iteration " << it;
    }
  }
}

TEST_F(AmgConvergence, SplitByComponent) {
  const std::vector<int> iu = {2, 1, 2, 3, 7, 0};
  // The lists have room beyond the expected entries, filled with -1, so a write past the end of a
  // component shows up.
  std::vector<int> icid(6, -1), id1(2, -1), id2(3, -1), id3(2, -1), id4(1, -1), id5(1, -1),
      id6(1, -1);
  amg::SPLITIU(iu.data(), 6, icid.data(), id1.data(), id2.data(), id3.data(), id4.data(),
               id5.data(), id6.data());
  // Each entry is the row's position within its own component: row 3 is the second of type 2, so
  // it gets 2 here and stands second in id2. Rows count from 1.
  EXPECT_EQ(icid, (std::vector<int>{1, 1, 2, 1, -1, -1}));  // types 7 and 0 are skipped
  EXPECT_EQ(id1, (std::vector<int>{2, -1}));
  EXPECT_EQ(id2, (std::vector<int>{1, 3, -1}));
  EXPECT_EQ(id3, (std::vector<int>{4, -1}));
  EXPECT_EQ(id4, (std::vector<int>{-1}));
}

TEST_F(AmgConvergence, UncalledNorms) {
  // The serial norm has the bits of L2NORMV on one thread, above and below the serial bound.
  for (int n : {7, 20001}) {
    std::vector<double> x(static_cast<size_t>(n));
    // Mixed signs and sizes make the last bits of the sum depend on the order of summation, which
    // the exact comparison relies on.
    for (int i = 0; i < n; ++i) x[i] = std::sin(0.37 * i) + 1e-3 * i;
    // Different start values, so the comparison fails if neither routine writes its result.
    double serial = -1.0, one = -2.0;
    int e = 0;
    amg::DL2NORMS(serial, x.data(), n);
    amg::L2NORMV(one, x.data(), n, 1, 0, e);
    EXPECT_EQ(serial, one) << n;
  }
  double s = -1.0;
  const int zero = 0;
  // Length 0 must give 0 without reading the null vector.
  amg::DL2NORMS(s, nullptr, zero);
  EXPECT_EQ(s, 0.0);

  // Rows (2 entries), (the diagonal only), (the diagonal and an entry below 1e-30): only row 1
  // counts; rows 2 and 3 print their number and F, row 3 a second time (|F| > 1e-30).
  const std::vector<int> ia = {1, 3, 4, 6};
  const std::vector<double> a = {4.0, -1.0, 4.0, 4.0, 1e-31};
  // Counting row 3 would give sqrt(9 + 4) instead of 3. Row 2 has F = 0 and so is printed only
  // once, which makes four lines with the heading.
  const std::vector<double> f = {3.0, 0.0, 2.0};
  Screen screen;
  double norm = -1.0;
  amg::L2NORMVTMP(norm, f.data(), a.data(), ia.data(), 3);
  const Lines lines = screen.lines();
  EXPECT_EQ(norm, 3.0);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], " ***** USING L2NORMVTMP TO CALCULATE ||F|| *****");
  EXPECT_EQ(lines[2], lines[3]);
  EXPECT_NE(lines[1], lines[2]);
}

}  // namespace
