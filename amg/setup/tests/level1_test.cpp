// The level-1 matrices of the solution components, both families, against an independent
// extraction written densely here; the edge cases of the matrix utilities; room checks.
#include "setup/level1.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "front/checks.h"
#include "setup/appmtx.h"
#include "setup/splitiu.h"
#include "setup/storage.h"
#include "setup/tests/families.h"
#include "testsupport/sparsegen.h"

namespace {

using amg::amgContext;
using amgtest::kSingle;
using amgtest::values;
using testsupport::SparseRows;

// ---- the independent extraction ----

struct Entry {
  // Column in the component's own numbering, which starts at 1, so it compares directly with JA.
  int col;
  double value;
  bool lumped;  // a diagonal that received positive couplings
  double scale;  // |diagonal| + the magnitudes summed into it
};
using Rows = std::vector<std::vector<Entry>>;

// The level-1 matrix of component k (all equations when nsys is 1) of the symmetric matrix
// `full`: rows and columns of the component renumbered in order; the diagonal first, then the
// couplings by increasing column; magnitudes up to 1e-38 dropped; positive ones summed into
// the diagonal unless kept.
Rows referenceLevel1(const SparseRows& full, const std::vector<int>& iu, int nsys, int k,
                     int keeppos) {
  const int n = full.n;
  // The matrix goes through a dense n by n array, so the reference shares no sparse walk with the
  // code under test. An absent coupling reads as 0 and falls to the drop test below.
  const std::vector<double> dense = testsupport::denseOf(full);
  std::vector<int> members;
  // Collects the component's equations in increasing order; the position in this list plus one is
  // the new number. With iu = {2, 1, 2, 1} and k = 2 the list is {1, 3}, so equation 3 becomes row
  // and column 2. With nsys 1 the component numbers are not consulted.
  for (int i = 1; i <= n; ++i)
    if (nsys == 1 || iu[static_cast<size_t>(i - 1)] == k) members.push_back(i);
  Rows rows;
  for (size_t r = 0; r < members.size(); ++r) {
    const size_t i = static_cast<size_t>(members[r] - 1);
    // The diagonal goes in whatever its size or sign; the drop threshold applies to couplings
    // only. Its scale is set right after, so that a large negative diagonal still gives a positive
    // tolerance.
    Entry d{static_cast<int>(r) + 1, dense[i + i * static_cast<size_t>(n)], false, 0.0};
    d.scale = std::abs(d.value);
    std::vector<Entry> row = {d};
    for (size_t c = 0; c < members.size(); ++c) {
      const size_t j = static_cast<size_t>(members[c] - 1);
      if (j == i) continue;
      // Row i is read with j as the column stride. As the matrix is symmetric, it makes no
      // difference whether the dense array is stored by rows or by columns.
      const double v = dense[i + j * static_cast<size_t>(n)];
      // The negated comparison drops a magnitude of exactly 1e-38, and a NaN as well, since a
      // comparison with NaN is false.
      if (!(std::abs(v) > 1e-38)) continue;
      if (v > 0 && keeppos == 0) {
        // The sum is formed in double precision and by increasing column, which need not be the
        // order or the precision of the tested code. That is why a diagonal marked as lumped is
        // compared with a tolerance.
        row[0].value += v;
        row[0].lumped = true;
        row[0].scale += v;
      } else {
        // The column is the position within the component, not the equation number. Couplings to
        // equations of other components never get here, because the inner loop visits members
        // only.
        row.push_back({static_cast<int>(c) + 1, v, false, 0.0});
      }
    }
    rows.push_back(row);
  }
  return rows;
}

// Component k's level 1 in the hierarchy arrays equals the reference: positions, columns and
// every value as the double rounded into the family's type; a diagonal with couplings summed
// into it within the rounding of the sum.
template <class T>
void expectLevel1(int k, const Rows& want, int count) {
  const amg::Alloc1<int32_t>& IA = amgContext().AMGHIERIDX.IA(k);
  const amg::Alloc1<int32_t>& JA = amgContext().AMGHIERIDX.JA(k);
  const amg::Alloc1<T>& A = values<T>().A(k);
  // A relative tolerance, multiplied by the entry's scale. A diagonal of 4 with 0.5 and 0.25
  // summed in has scale 4.75, so the single family may differ by 4.75 times 4e-6.
  const double eps = kSingle<T> ? 4e-6 : 1e-14;
  // Row starts need one element more than there are rows. This is a fatal check because the loop
  // below reads IA up to that last element.
  ASSERT_GE(IA.size(), static_cast<int64_t>(want.size()) + 1);
  // A running position over the whole component, counted from 1. As each row must start exactly
  // where the previous one ended, a gap or an overlap between rows fails at the next row start.
  int p = 1;
  for (size_t r = 0; r < want.size(); ++r) {
    SCOPED_TRACE(testing::Message() << "component " << k << " row " << r + 1);
    ASSERT_EQ(IA(static_cast<int64_t>(r) + 1), p);
    for (const Entry& e : want[r]) {
      // A fatal check: after a wrong column the positions no longer correspond, and the value
      // comparisons that follow would mean nothing.
      ASSERT_EQ(JA(p), e.col);
      if (e.lumped)
        EXPECT_NEAR(A(p), e.value, eps * e.scale);
      else
        EXPECT_EQ(A(p), amg::AmgPrec<T>::fromDouble(e.value));
      ++p;
    }
  }
  EXPECT_EQ(IA(static_cast<int64_t>(want.size()) + 1), p);
  // After the last entry p stands one past the end, so p - 1 is the number of entries, which must
  // agree with the count the construction reported.
  EXPECT_EQ(count, p - 1);
}

// ---- a whole construction through GENAPPMTX ----

// The counts the front end hands the set-up, from the matrix itself.
struct Counts {
  int n[6] = {1, 1, 1, 1, 1, 1}, nnz[6] = {}, nnzf[6] = {}, nnzb[6] = {}, nnzh[6] = {};
};

// Takes the full symmetric matrix even when the construction itself is fed the upper half, because
// the counts describe full rows. The half has its own count in nnzh.
Counts countsOf(const SparseRows& full, const std::vector<int>& iu, int nsys) {
  const testsupport::ComponentCounts t = testsupport::countByComponent(full, iu, nsys);
  Counts c;
  for (size_t x = 0; x < 6; ++x) {
    // The size check's placeholder count 1 for a component without equations.
    c.n[x] = (t.n[x] == 0 && x > 0) ? 1 : t.n[x];
    // The same count goes into nnz and nnzf; the block count nnzb is separate. A later test checks
    // the ratio of nnzb to nnzf that the construction returns.
    c.nnz[x] = t.rows[x];
    c.nnzf[x] = t.rows[x];
    c.nnzb[x] = t.block[x];
    c.nnzh[x] = t.half[x];
  }
  return c;
}

// One construction with its arguments and results. The argument groups refer to the arrays of this
// struct, so after a call a test reads the statuses, counts and lengths from here. The usual way
// in is run; a test that must alter counts between the steps fills the arrays itself, calls
// ALLCAMGPRE and then runOnly.
template <class T>
struct Build {
  using S = typename amg::AmgPrec<T>::Sizing;
  Counts c;
  int lenr[6] = {}, lena[6] = {}, lba[6] = {}, status[6] = {}, lbia1 = 0;
  S faca[6] = {}, ratb[6] = {};
  // These two have no initial values and must be filled from c before runOnly. They are copies
  // because the construction overwrites nnzb with the number of entries it kept, while c still
  // holds the counts as handed in.
  int nnzb[6], nnzh[6];

  // ALLCAMGPRE and GENAPPMTX for the system (full rows, or its upper half).
  void run(const SparseRows& m, const std::vector<int>& iu, int nsys, int ihalfmx, int keeppos,
           int threads, const SparseRows& full) {
    c = countsOf(full, iu, nsys);
    std::memcpy(nnzb, c.nnzb, sizeof nnzb);
    std::memcpy(nnzh, c.nnzh, sizeof nnzh);
    // Separate from the members lena and lenr, so that the allocation step leaves those at zero
    // and a test can tell whether GENAPPMTX sized a component.
    int lena0[6], lenr0[6], iderror = 0;
    const int iterinf = 0, mxlev = 20, iamgpre = 0, n = m.n;
    amg::ALLCAMGPRE<T>(iu.data(), nsys, iamgpre, mxlev, n,
                       {c.n[0], c.n[1], c.n[2], c.n[3], c.n[4], c.n[5]},
                       {lena0[0], lena0[1], lena0[2], lena0[3], lena0[4], lena0[5]},
                       {lenr0[0], lenr0[1], lenr0[2], lenr0[3], lenr0[4], lenr0[5]}, iterinf,
                       iderror);
    // A failed fatal check returns from run alone: the construction is skipped, but the calling
    // test goes on to its own checks.
    ASSERT_EQ(iderror, 0);
    runOnly(m, iu, nsys, ihalfmx, keeppos, threads);
  }
  // Expects nnzb and nnzh to be filled and the hierarchy arrays to be prepared by ALLCAMGPRE for
  // the same iu and nsys. It checks nothing itself, so it also serves the test in which the
  // construction has to fail.
  void runOnly(const SparseRows& m, const std::vector<int>& iu, int nsys, int ihalfmx,
               int keeppos, int threads, int iterinf = 0) {
    const amg::Level1Groups<S> G{{c.n[0], c.n[1], c.n[2], c.n[3], c.n[4], c.n[5]},
                                 {c.nnz[0], c.nnz[1], c.nnz[2], c.nnz[3], c.nnz[4], c.nnz[5]},
                                 {c.nnzf[0], c.nnzf[1], c.nnzf[2], c.nnzf[3], c.nnzf[4],
                                  c.nnzf[5]},
                                 {nnzb[0], nnzb[1], nnzb[2], nnzb[3], nnzb[4], nnzb[5]},
                                 {nnzh[0], nnzh[1], nnzh[2], nnzh[3], nnzh[4], nnzh[5]},
                                 {lenr[0], lenr[1], lenr[2], lenr[3], lenr[4], lenr[5]},
                                 {lena[0], lena[1], lena[2], lena[3], lena[4], lena[5]},
                                 {lba[0], lba[1], lba[2], lba[3], lba[4], lba[5]},
                                 {faca[0], faca[1], faca[2], faca[3], faca[4], faca[5]},
                                 {ratb[0], ratb[1], ratb[2], ratb[3], ratb[4], ratb[5]},
                                 {status[0], status[1], status[2], status[3], status[4],
                                  status[5]}};
    // One factor is float in both families, while the other has the family's sizing type.
    const float facta = 2.2f;
    const S factr = static_cast<S>(2.5);
    const int nsmall = 300, i1d = 0, nnz = m.nnz();
    amg::GENAPPMTX<T>(m.a.data(), m.ia.data(), m.ja.data(), iu.data(), facta, factr, nsys,
                      ihalfmx, nsmall, threads, i1d, keeppos, m.n, nnz, G, lbia1, nullptr,
                      iterinf);
  }
};

// An elasticity system with a few couplings replaced (on both sides) by values at the
// thresholds: ±1e-39 and ±1e-38 are dropped, 2e-38 and -2e-38 are couplings.
testsupport::GridSystem elasticity(int nx, int ny, int nz) {
  testsupport::GridSystem s = testsupport::boxElasticity(nx, ny, nz, 1.0, 210.0, 0.3);
  // Each value is used at most once. The pairs of opposite sign show that the threshold looks at
  // the magnitude, and the last two lie just above it.
  const double tiny[] = {1e-39, -1e-39, 1e-38, -1e-38, 2e-38, -2e-38};
  SparseRows& m = s.m;
  int t = 0;
  // Steps of seven rows spread the replacements over the matrix. A row without a suitable coupling
  // uses up no value, since t advances only after a replacement; a small grid may run out of rows
  // before all six are placed.
  for (int i = 1; i <= m.n && t < 6; i += 7) {
    // The last coupling of the row with a column of the same component.
    const size_t end = static_cast<size_t>(m.ia[static_cast<size_t>(i)] - 1);
    // Walks the row backwards and leaves out the diagonal at its front. For a row with starts 1
    // and 5, end is 4 and p takes 3, 2 and 1 as zero-based indices; index 0, the diagonal, is not
    // reached.
    for (size_t p = end; p-- > static_cast<size_t>(m.ia[static_cast<size_t>(i - 1)]);) {
      const int j = m.ja[p];
      // Restricting the choice to columns right of the diagonal means a pair is picked from one
      // side only, so a value set earlier is not replaced again from its mirror. Couplings across
      // components are passed over because the extraction would leave them out anyway.
      if (j <= i || s.iu[static_cast<size_t>(j - 1)] != s.iu[static_cast<size_t>(i - 1)]) continue;
      m.a[p] = tiny[t];
      // Finds the mirror entry in row j and gives it the same value. Without this the matrix would
      // lose its symmetry, and the full form and the upper half would describe different systems.
      for (int q = m.ia[static_cast<size_t>(j - 1)]; q < m.ia[static_cast<size_t>(j)]; ++q)
        if (m.ja[static_cast<size_t>(q - 1)] == i) m.a[static_cast<size_t>(q - 1)] = tiny[t];
      ++t;
      break;
    }
  }
  // One negative coupling per component turned positive (both sides), so that every
  // component has positive couplings to keep or to sum into its diagonals.
  for (int k = 1; k <= 3; ++k) {
    bool done = false;
    // Starts in the middle of the matrix and stops at the first match, so one pair per component
    // is changed.
    for (int i = m.n / 2; i <= m.n && !done; ++i) {
      if (s.iu[static_cast<size_t>(i - 1)] != k) continue;
      for (int p = m.ia[static_cast<size_t>(i - 1)] + 1; p < m.ia[static_cast<size_t>(i)]; ++p) {
        const int j = m.ja[static_cast<size_t>(p - 1)];
        const double v = m.a[static_cast<size_t>(p - 1)];
        // The bound of -1e-3 passes over the tiny values placed above as well as couplings that
        // are already positive, so the sign change always yields a coupling far above the drop
        // threshold.
        if (j <= i || s.iu[static_cast<size_t>(j - 1)] != k || v > -1e-3) continue;
        m.a[static_cast<size_t>(p - 1)] = -v;
        for (int q = m.ia[static_cast<size_t>(j - 1)]; q < m.ia[static_cast<size_t>(j)]; ++q)
          if (m.ja[static_cast<size_t>(q - 1)] == i) m.a[static_cast<size_t>(q - 1)] = -v;
        done = true;
        break;
      }
    }
  }
  return s;
}

// Typed over the number families, so each of these tests runs once per family with its own storage
// and tolerances.
template <class T>
class AmgLevel1 : public amgtest::AmgTest {};
TYPED_TEST_SUITE(AmgLevel1, amgtest::Families);

TYPED_TEST(AmgLevel1, EveryComponentMatchesTheDenseExtraction) {
  using T = TypeParam;
  const testsupport::GridSystem s = elasticity(3, 2, 2);
  const SparseRows half = testsupport::upperHalf(s.m);
  // A component vector of ones for the runs with a single system, where all equations belong to
  // component 1.
  const std::vector<int> one(s.iu.size(), 1);
  // Counts the couplings above the threshold within a component. If there were none, keeping and
  // lumping would give the same result and the KEEPPOS loop would prove nothing.
  int positives = 0;
  for (int i = 1; i <= s.m.n; ++i)
    for (int p = s.m.ia[static_cast<size_t>(i - 1)] + 1; p < s.m.ia[static_cast<size_t>(i)]; ++p)
      positives += s.m.a[static_cast<size_t>(p - 1)] > 1e-38 &&
                   s.iu[static_cast<size_t>(s.m.ja[static_cast<size_t>(p - 1)] - 1)] ==
                       s.iu[static_cast<size_t>(i - 1)];
  ASSERT_GT(positives, 0);  // the lumping has work to do
  for (int nsys : {1, 3})
    for (int ihalfmx : {0, 1})
      for (int keeppos : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "NSYS " << nsys << " IHALFMX " << ihalfmx
                                        << " KEEPPOS " << keeppos);
        // The hierarchy arrays belong to the shared context, so each combination starts from an
        // empty one instead of the arrays of the previous run.
        amg::amgContextReset();
        const std::vector<int>& iu = nsys == 1 ? one : s.iu;
        Build<T> b;
        // The last argument stays the full matrix for both forms, as the counts come from it. The
        // reference below is also taken from the full matrix, so both input forms are held to the
        // same result.
        b.run(ihalfmx ? half : s.m, iu, nsys, ihalfmx, keeppos, 2, s.m);
        for (int k = 1; k <= nsys; ++k) {
          EXPECT_EQ(b.status[k - 1], 0);
          expectLevel1<T>(k, referenceLevel1(s.m, iu, nsys, k, keeppos), b.nnzb[k - 1]);
        }
      }
}

TYPED_TEST(AmgLevel1, ANegativeDiagonalComponentOfTheSplitIsExtractedAsItStands) {
  using T = TypeParam;
  // The block of a few equations negated (a symmetric matrix with negative diagonals there);
  // the front end's split (NDIAGS, sign flags) moves each of them to the component NSYS + its
  // direction.
  testsupport::GridSystem s = elasticity(3, 2, 1);
  SparseRows& m = s.m;
  std::vector<bool> negated(static_cast<size_t>(m.n), false);
  // Equations 4 to 9 give two equations to each of the three directions; the size check near the
  // end of this test relies on that.
  for (int i = 4; i <= 9; ++i) negated[static_cast<size_t>(i - 1)] = true;
  // An entry changes sign only if both its row and its column are in the negated set. Couplings
  // between the set and the rest keep their sign, and the matrix stays symmetric because the
  // condition is the same for both mirrors.
  for (int i = 1; i <= m.n; ++i)
    for (int p = m.ia[static_cast<size_t>(i - 1)]; p < m.ia[static_cast<size_t>(i)]; ++p)
      if (negated[static_cast<size_t>(i - 1)] &&
          negated[static_cast<size_t>(m.ja[static_cast<size_t>(p - 1)] - 1)])
        m.a[static_cast<size_t>(p - 1)] = -m.a[static_cast<size_t>(p - 1)];
  std::vector<int> iu = s.iu, iunknew(static_cast<size_t>(m.n), 1), idngtv(12, 0);
  std::vector<double> rhs(static_cast<size_t>(m.n), 1.0);
  int nsys = 3, inegflg = 0, iderror = 0;
  // The number of negative diagonals must agree with the six equations negated above. The split
  // also needs the count of components before it, which is passed apart from nsys because nsys is
  // updated to 6.
  const int nnegdg = 6, isolver = 3, nsysIn = 3;
  amg::NDIAGS(m.a.data(), rhs.data(), m.ia.data(), iu.data(), iunknew.data(), idngtv.data(), m.n,
              m.nnz(), isolver, nsysIn, nsys, nnegdg, inegflg, 0, iderror);
  ASSERT_EQ(iderror, 0);
  EXPECT_EQ(inegflg, 2);
  // The flags of components 4 to 6 are set and those of the original three are not: the negated
  // equations of direction 1 are now component 4, and so on.
  std::vector<int> flag(idngtv.begin(), idngtv.begin() + 6);
  EXPECT_EQ(flag, (std::vector<int>{0, 0, 0, 1, 1, 1}));
  ASSERT_EQ(nsys, 6);
  // With positive couplings kept nothing is summed into a diagonal, so each value, the negative
  // diagonals included, is compared exactly and not within a tolerance.
  const int keeppos = 1;
  Build<T> b;
  // Uses iu and nsys as the split left them, so that counts, construction and reference agree on
  // six components.
  b.run(testsupport::upperHalf(m), iu, nsys, 1, keeppos, 3, m);
  for (int k = 1; k <= 6; ++k) {
    EXPECT_EQ(b.status[k - 1], 0);
    const Rows want = referenceLevel1(m, iu, nsys, k, keeppos);
    if (flag[static_cast<size_t>(k - 1)]) {
      ASSERT_EQ(want.size(), 2u);
      EXPECT_LT(want[0][0].value, 0.0);
    }
    expectLevel1<T>(k, want, b.nnzb[k - 1]);
  }
}

TYPED_TEST(AmgLevel1, TheComponentLoopGivesTheSameBitsOnAnyThreadCount) {
  using T = TypeParam;
  const testsupport::GridSystem s = elasticity(4, 3, 3);
  const SparseRows half = testsupport::upperHalf(s.m);
  for (int ihalfmx : {0, 1}) {
    // Holds the arrays of the single-thread run, which comes first in the list; the runs with more
    // threads are compared with it.
    std::vector<std::vector<char>> first;
    for (int threads : {1, 2, 3, 8}) {
      SCOPED_TRACE(testing::Message() << "IHALFMX " << ihalfmx << " threads " << threads);
      amg::amgContextReset();
      Build<T> b;
      // Positive couplings are summed into diagonals here, so a change in the order of summation
      // between thread counts would show up in the last bits.
      b.run(ihalfmx ? half : s.m, s.iu, 3, ihalfmx, 0, threads, s.m);
      std::vector<std::vector<char>> bytes;
      for (int k = 1; k <= 3; ++k) {
        // Copies the whole allocated length, not just the entries in use, so the tail has to agree
        // as well. Comparing bytes is stricter than comparing numbers: 0.0 and -0.0 are equal as
        // values but differ here.
        const auto add = [&](const auto& a) {
          const char* p = reinterpret_cast<const char*>(a.data());
          bytes.emplace_back(p, p + a.size() * static_cast<int64_t>(sizeof(*a.data())));
        };
        add(values<T>().A(k));
        add(amgContext().AMGHIERIDX.JA(k));
        add(amgContext().AMGHIERIDX.IA(k));
      }
      if (first.empty())
        first = bytes;
      else
        EXPECT_TRUE(bytes == first);
    }
  }
}

TYPED_TEST(AmgLevel1, AComponentWithoutEquationsIsSkipped) {
  using T = TypeParam;
  // Three components, none of direction 2: its count is the placeholder 1 and its other counts
  // are what the size check makes of an empty component.
  testsupport::GridSystem s = testsupport::gridLaplacian(3, 2, 1, 3, -0.2);
  // Moving the equations of direction 2 to component 3 leaves component 2 empty while nsys stays
  // 3, so the component loop still comes to it.
  std::vector<int> iu = s.iu;
  for (int& c : iu)
    if (c == 2) c = 3;
  Build<T> b;
  // The steps of run are written out here because two counts have to be changed between counting
  // and construction.
  b.c = countsOf(s.m, iu, 3);
  ASSERT_EQ(b.c.n[1], 1);
  b.c.nnzf[1] = -1;
  b.c.nnzb[1] = -1;
  std::memcpy(b.nnzb, b.c.nnzb, sizeof b.nnzb);
  std::memcpy(b.nnzh, b.c.nnzh, sizeof b.nnzh);
  int lena0[6], lenr0[6], iderror = 0;
  amg::ALLCAMGPRE<T>(iu.data(), 3, 0, 20, s.m.n,
                     {b.c.n[0], b.c.n[1], b.c.n[2], b.c.n[3], b.c.n[4], b.c.n[5]},
                     {lena0[0], lena0[1], lena0[2], lena0[3], lena0[4], lena0[5]},
                     {lenr0[0], lenr0[1], lenr0[2], lenr0[3], lenr0[4], lenr0[5]}, 0, iderror);
  b.runOnly(testsupport::upperHalf(s.m), iu, 3, 1, 1, 2);
  EXPECT_EQ(b.status[1], amg::kStatDiagonal);
  EXPECT_EQ(b.nnzb[1], 0);
  EXPECT_EQ(b.lena[1], 0);  // not sized
  EXPECT_EQ(values<T>().A(2).size(), 1);  // its placeholder
  EXPECT_EQ(b.status[0], 0);
  EXPECT_EQ(b.status[2], 0);
  expectLevel1<T>(3, referenceLevel1(s.m, iu, 3, 3, 1), b.nnzb[2]);
  // The estimates start at -1, so the 0 expected for component 2 must have been written by the
  // call: a diagonal component is estimated at its entry count, which is 0 here.
  int est[3] = {-1, -1, -1};
  const T cx = static_cast<T>(1.5);
  amg::BKSIZEEST<T>({cx, cx, cx, cx, cx, cx}, {b.nnzb[0], b.nnzb[1], b.nnzb[2], 0, 0, 0},
                    {0, amg::kStatDiagonal, 0, 0, 0, 0}, 3, est);
  EXPECT_EQ(est[1], 0);
}

TYPED_TEST(AmgLevel1, AMatrixOneEntryShortOfItsRoomStopsWithTheMessage) {
  using T = TypeParam;
  const testsupport::GridSystem s = elasticity(2, 2, 1);
  const SparseRows half = testsupport::upperHalf(s.m);
  // The temporaries of component 2 one entry short: the caller's estimate of its upper half.
  {
    Build<T> b;
    // The steps are again done by hand, since the room of component 2 has to be cut after the
    // counts are taken and before the construction runs.
    b.c = countsOf(s.m, s.iu, 3);
    amg::amgContextReset();
    int lena0[6], lenr0[6], iderror = 0;
    amg::ALLCAMGPRE<T>(s.iu.data(), 3, 0, 20, s.m.n,
                       {b.c.n[0], b.c.n[1], b.c.n[2], b.c.n[3], b.c.n[4], b.c.n[5]},
                       {lena0[0], lena0[1], lena0[2], lena0[3], lena0[4], lena0[5]},
                       {lenr0[0], lenr0[1], lenr0[2], lenr0[3], lenr0[4], lenr0[5]}, 0, iderror);
    std::memcpy(b.nnzb, b.c.nnzb, sizeof b.nnzb);
    std::memcpy(b.nnzh, b.c.nnzh, sizeof b.nnzh);
    // The extracted upper half holds what is not dropped: count it.
    const Rows want = referenceLevel1(s.m, s.iu, 3, 2, 1);
    int upper = 0;
    for (size_t r = 0; r < want.size(); ++r)
      for (const Entry& e : want[r]) upper += e.col >= static_cast<int>(r) + 1;
    // nnzh serves as the room for the extracted half, so one less than the need is the closest
    // case that must fail.
    b.nnzh[1] = upper - 1;
    amgtest::Screen screen;
    b.runOnly(half, s.iu, 3, 1, 0, 3);
    EXPECT_EQ(b.status[1], kApamgAllocFailed);
    const std::string want2 = "LEVEL-1 MATRIX OF COMPONENT 2: " + std::to_string(upper) +
                              " ENTRIES DO NOT FIT INTO A2H JA2H OF " +
                              std::to_string(upper - 1) + " (IDERROR=2001)";
    EXPECT_NE(screen.text().find(want2), std::string::npos) << screen.text();
  }
  // The utilities on arrays of exactly the room they are given.
  const int n = s.m.n;
  // With a component vector of ones the utilities treat the whole system as component 1, so no
  // coupling is left out for belonging to another component.
  std::vector<int> icid(static_cast<size_t>(n)), iu1(static_cast<size_t>(n), 1);
  int full = 0;
  {
    // The count of the whole extraction first, with ample room.
    std::vector<T> a(static_cast<size_t>(s.m.nnz()));
    std::vector<int> ja(a.size()), ia(static_cast<size_t>(n) + 1);
    // The room states the capacity for entries and for row starts, then the component number and
    // the two array names that a message quotes.
    amg::Room room{static_cast<int64_t>(a.size()), n + 1, 1, "A1 JA1", "IA1"};
    int iderror = 0;
    amg::EXTAMGMTX<T>(s.m.a.data(), s.m.ia.data(), s.m.ja.data(), a.data(), ja.data(), ia.data(),
                      icid.data(), full, iu1.data(), n, n, 1, 1, 1, room, 0, iderror);
    ASSERT_EQ(iderror, 0);
  }
  struct Case {
    const char* what;
    // Chooses between EXTAMGMTX on the full rows and GENFULLMTX0 on the upper half. Both should
    // need the same number of entries, so one value of full serves the two.
    bool extraction;
    bool rowsShort;
  };
  for (const Case& c : {Case{"extraction, entries", true, false}, Case{"extraction, rows", true, true},
                        Case{"full rows, entries", false, false},
                        Case{"full rows, rows", false, true}}) {
    SCOPED_TRACE(c.what);
    // Full rows from the half: as many entries as the extraction keeps.
    const int entries = c.rowsShort ? full : full - 1;
    // Only one limit is short per case, so the message shows which was hit: either the entries
    // lack one and the n + 1 row starts fit, or the entries fit exactly and there is room for n
    // row starts.
    const int rows = c.rowsShort ? n : n + 1;
    // The vectors have exactly the length stated in the room, so a write beyond the room would
    // also be a write beyond the vector.
    std::vector<T> a(static_cast<size_t>(entries));
    std::vector<int> ja(a.size()), ia(static_cast<size_t>(rows));
    amg::Room room{entries, rows, 1, "A1 JA1", "IA1"};
    int iderror = 0, count = 0;
    amgtest::Screen screen;
    if (c.extraction)
      amg::EXTAMGMTX<T>(s.m.a.data(), s.m.ia.data(), s.m.ja.data(), a.data(), ja.data(),
                        ia.data(), icid.data(), count, iu1.data(), n, n, 1, 1, 1, room, 0,
                        iderror);
    else
      amg::GENFULLMTX0<T>(half.a.data(), half.ja.data(), half.ia.data(), half.nnz(), a.data(),
                          ja.data(), ia.data(), n, count, room, 0, iderror);
    EXPECT_EQ(iderror, kApamgAllocFailed);
    const std::string line =
        c.rowsShort ? "LEVEL-1 MATRIX OF COMPONENT 1: " + std::to_string(n + 1) +
                          " ROW STARTS DO NOT FIT INTO IA1 OF " + std::to_string(n)
                    : "LEVEL-1 MATRIX OF COMPONENT 1: " + std::to_string(full) +
                          " ENTRIES DO NOT FIT INTO A1 JA1 OF " + std::to_string(full - 1);
    EXPECT_NE(screen.text().find(line), std::string::npos) << screen.text();
  }
}

// ---- the edge cases of the utilities ----

// A matrix from rows of (column, value), diagonal first.
SparseRows rowsOf(const std::vector<std::vector<std::pair<int, double>>>& rows) {
  SparseRows m;
  m.n = static_cast<int>(rows.size());
  // Row starts count from 1, and each row then adds the position after its last entry. Rows of
  // three and two entries give {1, 4, 6}.
  m.ia.push_back(1);
  for (const auto& r : rows) {
    for (const auto& [c, v] : r) {
      m.ja.push_back(c);
      m.a.push_back(v);
    }
    m.ia.push_back(m.nnz() + 1);
  }
  return m;
}

// Turns the three arrays back into row lists, reading as far as the last row start and ignoring
// any tail. Going from the family's type to double is exact, so the lists can be compared with ==.
template <class T>
std::vector<std::vector<std::pair<int, double>>> rowsBack(const std::vector<T>& a,
                                                          const std::vector<int>& ja,
                                                          const std::vector<int>& ia, int n) {
  std::vector<std::vector<std::pair<int, double>>> out(static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i)
    for (int p = ia[static_cast<size_t>(i - 1)]; p < ia[static_cast<size_t>(i)]; ++p)
      out[static_cast<size_t>(i - 1)].emplace_back(ja[static_cast<size_t>(p - 1)],
                                                   static_cast<double>(a[static_cast<size_t>(p - 1)]));
  return out;
}

template <class T>
std::vector<std::vector<std::pair<int, double>>> extract(const SparseRows& m, int keeppos) {
  // Extraction can drop or merge entries but adds none, so the input's entry count is enough room.
  const size_t cap = static_cast<size_t>(m.nnz());
  std::vector<T> a(cap);
  std::vector<int> ja(cap), ia(static_cast<size_t>(m.n) + 1), icid(static_cast<size_t>(m.n)),
      iu(static_cast<size_t>(m.n), 1);
  int count = 0, iderror = 0;
  amg::Room room{static_cast<int64_t>(cap), m.n + 1, 1, "A", "IA"};
  // Mind the order of arguments: the input goes in as values, row starts, columns, but the output
  // as values, columns, row starts. The full-row utilities take columns before row starts on both
  // sides.
  amg::EXTAMGMTX<T>(m.a.data(), m.ia.data(), m.ja.data(), a.data(), ja.data(), ia.data(),
                    icid.data(), count, iu.data(), m.n, m.n, keeppos, 1, 1, room, 0, iderror);
  EXPECT_EQ(iderror, 0);
  return rowsBack(a, ja, ia, m.n);
}

template <class T>
std::vector<std::vector<std::pair<int, double>>> lump(const SparseRows& m) {
  // The values are rounded to the family's type before the call, because CMATRIX works in place on
  // arrays of that type. Thresholds are therefore met by the rounded numbers.
  std::vector<T> a;
  for (double v : m.a) a.push_back(static_cast<T>(v));
  std::vector<int> ja = m.ja, ia = m.ia;
  // Goes in as the present number of entries and comes back as the number left after lumping; the
  // entries between the two are the freed tail.
  int count = m.nnz(), iderror = 0;
  amg::CMATRIX<T>(a.data(), ja.data(), ia.data(), m.n, count, 0, iderror);
  EXPECT_EQ(iderror, 0);
  // The freed tail is zeroed.
  for (size_t p = static_cast<size_t>(count); p < a.size(); ++p) {
    EXPECT_EQ(a[p], 0);
    EXPECT_EQ(ja[p], 0);
  }
  return rowsBack(a, ja, ia, m.n);
}

template <class T, bool Drop>
std::vector<std::vector<std::pair<int, double>>> fullOf(const SparseRows& half) {
  // Each coupling of the half appears twice in the full rows and each diagonal once. Ten stored
  // entries in five rows give 2 * 10 - 5 = 15.
  const size_t cap = static_cast<size_t>(2 * half.nnz() - half.n);
  std::vector<T> a(cap);
  std::vector<int> ja(cap), ia(static_cast<size_t>(half.n) + 1);
  int count = 0, iderror = 0;
  amg::Room room{static_cast<int64_t>(cap), half.n + 1, 1, "A", "IA"};
  // The dropping form reads the half in double precision and converts on the way; the other needs
  // a half that is already in the family's type, so that one is built first.
  if constexpr (Drop) {
    amg::GENFULLMTX0<T>(half.a.data(), half.ja.data(), half.ia.data(), half.nnz(), a.data(),
                        ja.data(), ia.data(), half.n, count, room, 0, iderror);
  } else {
    std::vector<T> h;
    for (double v : half.a) h.push_back(static_cast<T>(v));
    amg::GENFULLMTX<T>(h.data(), half.ja.data(), half.ia.data(), half.nnz(), a.data(), ja.data(),
                       ia.data(), half.n, count, room, 0, iderror);
  }
  EXPECT_EQ(iderror, 0);
  return rowsBack(a, ja, ia, half.n);
}

using RowList = std::vector<std::vector<std::pair<int, double>>>;

TYPED_TEST(AmgLevel1, ExtractionDropsGuardsAndLumps) {
  using T = TypeParam;
  // In the single family a diagonal above 1e40 is replaced by 1e35, whereas one that merely
  // exceeds the float range, such as 5e38, becomes FLT_MAX. The double family keeps both as they
  // are.
  const double big = kSingle<T> ? 1e35 : 2e40;  // what a diagonal of 2e40 is stored as
  const double fmax = kSingle<T> ? static_cast<double>(FLT_MAX) : 5e38;
  const double f2 = static_cast<double>(static_cast<T>(2e-38));
  // Row 1: a huge diagonal with positive couplings; row 2: one between the float range and
  // 1e40; row 3: couplings at the drop thresholds; row 4: only positive couplings; row 5 alone.
  const SparseRows m = rowsOf({{{1, 2e40}, {2, 3.0}, {3, 4.0}, {4, -1.0}},
                               {{2, 5e38}, {1, 3.0}},
                               {{3, 6.0}, {1, 4.0}, {2, 1e-38}, {4, -1e-38}, {5, 2e-38}},
                               {{4, 7.0}, {1, -1.0}, {5, 0.5}},
                               {{5, 8.0}, {3, 2e-38}, {4, 0.5}}});
  const RowList lumped = extract<T>(m, 0);
  // The order of additions is part of the expectation, since the lists are compared exactly: the
  // couplings are summed first in the family's type and the diagonal is added last. For row 4 this
  // is 0.5 + 7.0 = 7.5, and the negative coupling stays in place.
  const RowList want0 = {
      {{1, static_cast<double>(static_cast<T>(static_cast<T>(3.0) + static_cast<T>(4.0)) +
                               static_cast<T>(big))},
       {4, -1.0}},
      {{2, static_cast<double>(static_cast<T>(3.0) + static_cast<T>(fmax))}},
      {{3, static_cast<double>(static_cast<T>(static_cast<T>(4.0) + static_cast<T>(2e-38)) +
                               static_cast<T>(6.0))}},
      {{4, 7.5}, {1, -1.0}},
      {{5, static_cast<double>(static_cast<T>(static_cast<T>(2e-38) + static_cast<T>(0.5)) +
                               static_cast<T>(8.0))}}};
  EXPECT_EQ(lumped, want0);
  const RowList kept = extract<T>(m, 1);
  // Nothing is summed here. Row 3 loses its couplings of 1e-38 and -1e-38, which lie on the
  // threshold, and keeps the one of 2e-38 in its rounded form.
  const RowList want1 = {{{1, static_cast<double>(static_cast<T>(big))}, {2, 3.0}, {3, 4.0}, {4, -1.0}},
                         {{2, fmax}, {1, 3.0}},
                         {{3, 6.0}, {1, 4.0}, {5, f2}},
                         {{4, 7.0}, {1, -1.0}, {5, 0.5}},
                         {{5, 8.0}, {3, f2}, {4, 0.5}}};
  EXPECT_EQ(kept, want1);
  // A diagonal-only matrix comes out as its diagonal.
  const SparseRows d = rowsOf({{{1, 2.0}}, {{2, 3.0}}});
  EXPECT_EQ(extract<T>(d, 0), (RowList{{{1, 2.0}}, {{2, 3.0}}}));
}

TYPED_TEST(AmgLevel1, LumpingInPlaceHasTheFamilysThreshold) {
  using T = TypeParam;
  // A coupling counts as positive above 1e-38 in the single family and above 1e-40 in the
  // double one: exactly 1e-38 stays in the first and goes into the diagonal in the second;
  // 1e-40 stays in both, 2e-38 goes in both. Zeros and negative couplings stay.
  const SparseRows m = rowsOf({{{1, 4.0}, {2, 1e-38}, {3, 2e-38}, {4, 1e-40}},
                               {{2, 5.0}, {1, 0.0}, {3, -1.0}, {4, 0.25}},
                               {{3, 6.0}, {1, 0.5}, {2, 0.25}},
                               {{4, 7.0}}});
  const auto v = [](double x) { return static_cast<T>(x); };
  // In both families the tiny additions vanish in the rounding of 4.0, so the diagonal alone would
  // not reveal the threshold. The difference shows in whether column 2 is still listed.
  RowList want;
  if constexpr (kSingle<T>)
    want.push_back({{1, static_cast<double>(v(4.0) + v(2e-38))}, {2, v(1e-38)}, {4, v(1e-40)}});
  else
    want.push_back({{1, (4.0 + 1e-38) + 2e-38}, {4, 1e-40}});
  // Row 2 gains 5.0 + 0.25 and row 3 gains 6.0 + 0.5 + 0.25, which are exact in both types. Of the
  // 12 input entries 7 remain in the double family and 8 in the single one; the helper checks that
  // the rest are zero.
  want.push_back({{2, 5.25}, {1, 0.0}, {3, -1.0}});
  want.push_back({{3, 6.75}});
  want.push_back({{4, 7.0}});
  EXPECT_EQ(lump<T>(m), want);
  // Without positive couplings only the diagonals' columns change.
  const SparseRows neg = rowsOf({{{9, 4.0}, {2, -1.0}}, {{9, 5.0}, {1, -1.0}}});
  // The column 9 in the input shows that the first entry of a row is taken as the diagonal by its
  // position: it comes back as the row number, whatever was stored there.
  EXPECT_EQ(lump<T>(neg), (RowList{{{1, 4.0}, {2, -1.0}}, {{2, 5.0}, {1, -1.0}}}));
}

TYPED_TEST(AmgLevel1, FullRowsFromTheUpperHalf) {
  using T = TypeParam;
  // (1,2) and (1,3): rows 2 and 3 get column 1 after their diagonals; row 3 lists its lower
  // entries (1, 2) before its own upper ones in stored order.
  const SparseRows half = rowsOf({{{1, 4.0}, {2, -1.0}, {3, -2.0}},
                                  {{2, 5.0}, {3, -3.0}},
                                  {{3, 6.0}, {5, -5.0}, {4, -4.0}},
                                  {{4, 7.0}},
                                  {{5, 8.0}}});
  const RowList want = {{{1, 4.0}, {2, -1.0}, {3, -2.0}},
                        {{2, 5.0}, {1, -1.0}, {3, -3.0}},
                        {{3, 6.0}, {1, -2.0}, {2, -3.0}, {5, -5.0}, {4, -4.0}},
                        {{4, 7.0}, {3, -4.0}},
                        {{5, 8.0}, {3, -5.0}}};
  EXPECT_EQ((fullOf<T, true>(half)), want);
  EXPECT_EQ((fullOf<T, false>(half)), want);
  // Explicit zeros and negligible values: dropped with their mirrors from the double half,
  // kept from the family's own half. A value beyond the float range is clipped.
  const double huge = kSingle<T> ? -static_cast<double>(FLT_MAX) : -5e38;
  // Of the three couplings only (1,3) survives the dropping form, clipped where the type requires
  // it, and its mirror in row 3 has the same clipped value. Row 2 is left with its diagonal alone.
  const SparseRows z = rowsOf({{{1, 4.0}, {2, 0.0}, {3, -5e38}}, {{2, 5.0}, {3, 1e-38}}, {{3, 6.0}}});
  EXPECT_EQ((fullOf<T, true>(z)), (RowList{{{1, 4.0}, {3, huge}}, {{2, 5.0}}, {{3, 6.0}, {1, huge}}}));
  const double t = static_cast<double>(static_cast<T>(1e-38));
  // The form without dropping applies no threshold: the zero and the 1e-38 both appear in their
  // own row and, mirrored, in the row of their column.
  EXPECT_EQ((fullOf<T, false>(rowsOf({{{1, 4.0}, {2, 0.0}}, {{2, 5.0}, {3, 1e-38}}, {{3, 6.0}}}))),
            (RowList{{{1, 4.0}, {2, 0.0}}, {{2, 5.0}, {1, 0.0}, {3, t}}, {{3, 6.0}, {2, t}}}));
  // One row, and no couplings at all.
  EXPECT_EQ((fullOf<T, true>(rowsOf({{{1, 3.0}}}))), (RowList{{{1, 3.0}}}));
  EXPECT_EQ((fullOf<T, true>(rowsOf({{{1, 3.0}}, {{2, 2.0}}}))), (RowList{{{1, 3.0}}, {{2, 2.0}}}));
}

TEST(AmgLevel1Split, EquationsGoToTheirComponentsInOrder) {
  const int iu[] = {2, 1, 2, 1, 7};
  // The -3 is a marker: equation 5 has a component number outside the range handled, so its
  // element must be left untouched.
  int icid[] = {0, 0, 0, 0, -3};
  int id1[2] = {}, id2[2] = {}, none[1] = {};
  const int n = 5;
  // Components 3 to 6 have no equations in this input, so nothing is written to their lists and
  // one array can be passed for all four.
  amg::SPLITIU(iu, n, icid, id1, id2, none, none, none, none);
  // Each equation gets its rank within its component: equations 1 and 3 are first and second in
  // component 2, equations 2 and 4 first and second in component 1.
  EXPECT_EQ(std::vector<int>(icid, icid + 5), (std::vector<int>{1, 1, 2, 2, -3}));
  EXPECT_EQ(std::vector<int>(id1, id1 + 2), (std::vector<int>{2, 4}));
  EXPECT_EQ(std::vector<int>(id2, id2 + 2), (std::vector<int>{1, 3}));
}

TYPED_TEST(AmgLevel1, SizeEstimates) {
  using T = TypeParam;
  const T c15 = static_cast<T>(1.5), c1 = static_cast<T>(1.0);
  int out[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  amg::BKSIZEEST<T>({c15, c1, c15, c15, c15, c1}, {1000, 100, 1000, 1000, 1000, 20},
                    {0, 0, amg::kStatDiagonal, -111, 1, 0}, 8, out);
  // 1000 entries times 1.5 with one percent on top is 1515, and 100 entries with factor 1 give
  // 101; 20.2 is cut to 20. The statuses for a diagonal and for -111 give the plain count, while a
  // status of 1 is sized like 0. Components 7 and 8 receive the value of the sixth.
  EXPECT_EQ(std::vector<int>(out, out + 8), (std::vector<int>{1515, 101, 1000, 1000, 1515, 20, 20, 20}));
  int three[6] = {-1, -1, -1, -1, -1, -1};
  amg::BKSIZEEST<T>({c15, c1, c15, c15, c15, c1}, {1000, 100, 1000, 1000, 1000, 20},
                    {0, 0, 0, 0, 0, 0}, 3, three);
  // With three components the elements after the third keep their -1, so the call writes no
  // further than nsys.
  EXPECT_EQ(std::vector<int>(three, three + 6), (std::vector<int>{1515, 101, 1515, -1, -1, -1}));
}

// ---- the pattern for the whole-system partition ----

class AmgLevel1Pattern : public amgtest::AmgTest {
 protected:
  // Components of 3, 5 and 5 equations of a grid Laplacian, built in double precision.
  void build() {
    sys = testsupport::gridLaplacian(13, 1, 1);
    // Equations 1, 9 and 13 form component 1; the other ten are shared equally by components 2 and
    // 3. The tie between those two is what the choice of the largest is tested on.
    iu = {1, 2, 3, 2, 3, 2, 3, 2, 1, 3, 2, 3, 1};
    b.run(sys.m, iu, 3, 0, 1, 2, sys.m);
  }
  // The caller must keep n within the size of the array, as the elements are copied without a
  // check.
  std::vector<int> patternOf(const amg::Alloc1<int32_t>& a, int64_t n) {
    return std::vector<int>(a.data(), a.data() + n);
  }
  testsupport::GridSystem sys;
  std::vector<int> iu;
  Build<double> b;
};

TEST_F(AmgLevel1Pattern, TheLargestBuiltComponentIsCopied) {
  build();
  struct Case {
    const char* what;
    int status[6];
    int kmax;
  };
  // The statuses are handed in directly and need not match the real build, whose arrays remain in
  // the context. Changing them moves the choice from component 2 to 3 and then to 1, with a
  // negative status ruling a component out just as the diagonal one does.
  const Case cases[] = {{"all built: the first of the largest", {0, 0, 0, 0, 0, 0}, 2},
                        {"the largest diagonal", {0, amg::kStatDiagonal, 0, 0, 0, 0}, 3},
                        {"only the smallest built", {0, -110, -110, 0, 0, 0}, 1}};
  const amg::AmgHierIdxGroup& X = amgContext().AMGHIERIDX;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The copy stops with an error if the pattern is already allocated, so the one from the
    // previous case has to go first.
    amgContext().AMGPATTERN.release();
    int maxn = 0, kmax = 0, nnzmax = 0, iderror = 0;
    amg::AIAIIJAII(3, 2, maxn, kmax, nnzmax, {b.c.n[0], b.c.n[1], b.c.n[2], 1, 1, 1},
                   {b.nnzb[0], b.nnzb[1], b.nnzb[2], 0, 0, 0},
                   {c.status[0], c.status[1], c.status[2], 0, 0, 0}, 1, 0, iderror);
    EXPECT_EQ(iderror, 0);
    EXPECT_EQ(kmax, c.kmax);
    EXPECT_EQ(maxn, b.c.n[kmax - 1]);
    EXPECT_EQ(nnzmax, b.nnzb[kmax - 1]);
    const amg::PatternGroup& P = amgContext().AMGPATTERN;
    // The sizes are checked fatally because the comparisons below read that many elements. They
    // are exact: one row start more than equations, and no spare room for columns.
    ASSERT_EQ(P.IAII.size(), maxn + 1);
    ASSERT_EQ(P.JAII.size(), nnzmax);
    EXPECT_EQ(patternOf(P.IAII, maxn + 1), patternOf(X.IA(kmax), maxn + 1));
    EXPECT_EQ(patternOf(P.JAII, nnzmax), patternOf(X.JA(kmax), nnzmax));
  }
}

TEST_F(AmgLevel1Pattern, EveryComponentDiagonalGivesTheIdentityPattern) {
  // Diagonal components keep placeholders, which the copy must not read.
  const std::vector<int> iu3 = {1, 2, 3, 2, 3};
  int lena[6], lenr[6], iderror = 0;
  amg::ALLCAMGPRE<double>(iu3.data(), 3, 0, 20, 5, {1, 2, 2, 1, 1, 1},
                          {lena[0], lena[1], lena[2], lena[3], lena[4], lena[5]},
                          {lenr[0], lenr[1], lenr[2], lenr[3], lenr[4], lenr[5]}, 0, iderror);
  int maxn = 0, kmax = 0, nnzmax = 0;
  const int d = amg::kStatDiagonal;
  // With no built component left, the choice falls on the first of the largest by equation count,
  // component 2 with two equations. Its pattern is one diagonal entry per row: row starts 1, 2, 3
  // and columns 1, 2.
  amg::AIAIIJAII(3, 4, maxn, kmax, nnzmax, {1, 2, 2, 1, 1, 1}, {1, 2, 2, 0, 0, 0},
                 {d, d, d, 0, 0, 0}, 1, 0, iderror);
  EXPECT_EQ(kmax, 2);
  EXPECT_EQ(maxn, 2);
  EXPECT_EQ(nnzmax, 2);
  const amg::PatternGroup& P = amgContext().AMGPATTERN;
  EXPECT_EQ(patternOf(P.IAII, 3), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(patternOf(P.JAII, 2), (std::vector<int>{1, 2}));
}

TEST_F(AmgLevel1Pattern, NothingForOneComponentOrOnePartAndNoSecondCopy) {
  build();
  for (const auto& [nsys, npart] : {std::pair{1, 4}, std::pair{3, 1}}) {
    // The outputs start at -1, so the checks below show that the call returned without setting
    // them.
    int maxn = -1, kmax = -1, nnzmax = -1, iderror = 0;
    amg::AIAIIJAII(nsys, npart, maxn, kmax, nnzmax, {3, 5, 5, 1, 1, 1}, {9, 9, 9, 0, 0, 0},
                   {0, 0, 0, 0, 0, 0}, 1, 0, iderror);
    EXPECT_EQ(maxn, -1);
    EXPECT_EQ(kmax, -1);
    EXPECT_FALSE(amgContext().AMGPATTERN.IAII.allocated());
  }
  int maxn = 0, kmax = 0, nnzmax = 0, iderror = 0;
  const auto copy = [&] {
    amg::AIAIIJAII(3, 2, maxn, kmax, nnzmax, {b.c.n[0], b.c.n[1], b.c.n[2], 1, 1, 1},
                   {b.nnzb[0], b.nnzb[1], b.nnzb[2], 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 1, 0,
                   iderror);
  };
  copy();
  ASSERT_EQ(iderror, 0);
  copy();
  // The first copy succeeded, so the failure comes from the second one finding the pattern
  // allocated. The recorded stop is checked as well, since the error has to be reported once and
  // under this label.
  EXPECT_EQ(iderror, kApamgAllocFailed);
  ASSERT_EQ(stub.count(), 1u);
  EXPECT_EQ(stub.stops()[0].label, "AIAIIJAII IAII JAII");
}

// The double family's single-thread form (an option the library never sets): component 1 of
// a full system extracted with the pattern of its block, positive couplings included.
TEST_F(AmgLevel1Pattern, TheSingleThreadFormFillsThePatternOfComponentOne) {
  const testsupport::GridSystem s = elasticity(3, 2, 2);
  Build<double> ref;
  ref.c = countsOf(s.m, s.iu, 3);
  Counts& c = ref.c;
  int lena0[6], lenr0[6], iderror = 0;
  amg::ALLCAMGPRE<double>(s.iu.data(), 3, 0, 20, s.m.n, {c.n[0], c.n[1], c.n[2], 1, 1, 1},
                          {lena0[0], lena0[1], lena0[2], lena0[3], lena0[4], lena0[5]},
                          {lenr0[0], lenr0[1], lenr0[2], lenr0[3], lenr0[4], lenr0[5]}, 0,
                          iderror);
  int nnzb[6], nnzh[6], lenr[6], lena[6], lba[6], kmax = 0, maxn = 0, nnzmax = 0;
  double cmplxlm[6], cscal[6];
  std::memcpy(nnzb, c.nnzb, sizeof nnzb);
  std::memcpy(nnzh, c.nnzh, sizeof nnzh);
  // The second element is the one option switched on; it selects the form this test is about.
  const int iopt[5] = {0, 1, 0, 0, 0};
  const int npart = 2, keeppos = 0;
  amg::DGENAPPMTX(s.m.a.data(), s.m.ia.data(), s.m.ja.data(), s.iu.data(), 2.2f, 2.5, 3, 0, 300,
                  4, keeppos, s.m.n, c.n[0], c.n[1], c.n[2], c.n[3], c.n[4], c.n[5], s.m.nnz(),
                  c.nnz[0], c.nnz[1], c.nnz[2], c.nnz[3], c.nnz[4], c.nnz[5], c.nnzf[0],
                  c.nnzf[1], c.nnzf[2], c.nnzf[3], c.nnzf[4], c.nnzf[5], nnzb[0], nnzb[1],
                  nnzb[2], nnzb[3], nnzb[4], nnzb[5], lenr[0], lenr[1], lenr[2], lenr[3], lenr[4],
                  lenr[5], lena[0], lena[1], lena[2], lena[3], lena[4], lena[5], cmplxlm[0],
                  cmplxlm[1], cmplxlm[2], cmplxlm[3], cmplxlm[4], cmplxlm[5], cscal[0], cscal[1],
                  cscal[2], cscal[3], cscal[4], cscal[5], lba[0], lba[1], lba[2], lba[3], lba[4],
                  lba[5], nnzh[0], nnzh[1], nnzh[2], nnzh[3], nnzh[4], nnzh[5], kmax, maxn,
                  nnzmax, npart, 0, iderror, iopt);
  EXPECT_EQ(iderror, 0);
  // This form takes component 1 whatever the sizes of the others, unlike AIAIIJAII, which looks
  // for the largest.
  EXPECT_EQ(kmax, 1);
  EXPECT_EQ(maxn, c.n[0]);
  // The size reported is the count handed in for component 1, not the number of entries filled.
  // The pattern is therefore compared below over the length of the reference only.
  EXPECT_EQ(nnzmax, c.nnz[0]);
  for (int k = 1; k <= 3; ++k) {
    expectLevel1<double>(k, referenceLevel1(s.m, s.iu, 3, k, keeppos), nnzb[k - 1]);
    // Uses the block count from c, as handed in, because the local nnzb has by now been
    // overwritten with the number of entries kept.
    EXPECT_EQ(cscal[k - 1], static_cast<double>(c.nnzb[k - 1]) / c.nnzf[k - 1]);
  }
  // The pattern: every coupling above 1e-38 of component 1, also those summed into diagonals.
  const Rows all = referenceLevel1(s.m, s.iu, 3, 1, 1);
  // Builds row starts and columns from the reference that keeps positive couplings, although the
  // construction ran with keeppos 0: the pattern is to hold the positions from before the lumping.
  std::vector<int> ia = {1}, ja;
  for (const auto& row : all) {
    for (const Entry& e : row) ja.push_back(e.col);
    ia.push_back(static_cast<int>(ja.size()) + 1);
  }
  const amg::PatternGroup& P = amgContext().AMGPATTERN;
  EXPECT_EQ(patternOf(P.IAII, static_cast<int64_t>(ia.size())), ia);
  EXPECT_EQ(patternOf(P.JAII, static_cast<int64_t>(ja.size())), ja);
  EXPECT_LT(nnzb[0], static_cast<int>(ja.size()));  // some were summed into diagonals
}

}  // namespace
