// The SSOR kernels against dense sweeps written from the textbook definition.
#include "krylov/ssor.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <vector>

#include "front/context.h"
#include "front/release.h"
#include "front/tests/amgfix.h"
#include "krylov/jsprep.h"
#include "testsupport/matrixrows.h"

namespace {

// z = (D + w U)^-1 D (D + w L)^-1 w r on the dense matrix: the SSOR step with factor w.
std::vector<double> denseSsor(const fx::Rows& m, const std::vector<double>& r, double w) {
  // Two triangular solves stand in for the inverses. The forward loop solves (D + w L) v = w r,
  // taking rows in ascending order because row i needs every v[j] with j < i; the backward loop
  // then solves (D + w U) z = D v in descending order.
  const fx::Dense d = fx::ToDense(m);
  const int n = m.n;
  std::vector<double> v(n), z(n);
  for (int i = 0; i < n; ++i) {
    double s = w * r[i];
    for (int j = 0; j < i; ++j) s -= w * d(i, j) * v[j];
    v[i] = s / d(i, i);
  }
  for (int i = n - 1; i >= 0; --i) {
    // Multiplying by the diagonal here is the middle D of the formula; without it z would come out
    // scaled by the inverse diagonal.
    double s = d(i, i) * v[i];
    for (int j = i + 1; j < n; ++j) s -= w * d(i, j) * z[j];
    z[i] = s / d(i, i);
  }
  return z;
}

// Largest absolute difference divided by the largest magnitude in b, so b is the reference and
// must be at least as long as a. If a and b are both all zero the quotient is NaN, which fails an
// EXPECT_LT.
double maxRelDiff(const std::vector<double>& a, const std::vector<double>& b) {
  double e = 0, s = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    e = std::max(e, std::fabs(a[i] - b[i]));
    s = std::max(s, std::fabs(b[i]));
  }
  return e / s;
}

class AmgSsor : public amgtest::AmgTest {};

std::vector<double> ssor(const fx::AmgForm& f, const std::vector<double>& r, bool relaxed) {
  // Both arrays start at 7.0 rather than zero, so a kernel that added to old contents instead of
  // overwriting them would miss the expected result.
  std::vector<double> z(f.n, 7.0), zvec(f.n, 7.0);
  const int np1 = f.n + 1, nnz = f.nnz();
  if (relaxed)
    amg::SSORAPLY13(z.data(), r.data(), f.n, f.a.data(), np1, nnz, f.ja.data(), f.ia.data(),
                    zvec.data());
  else
    amg::SSORAPLY(z.data(), r.data(), f.n, f.a.data(), np1, nnz, f.ja.data(), f.ia.data(),
                  zvec.data());
  return z;
}

std::vector<double> ssorHalf(const fx::AmgForm& u, const std::vector<double>& r) {
  // rsum starts at zero, unlike the two arrays filled with 7.0. The form passed in must hold the
  // upper half only, or be diagonal, where both forms hold the same entries.
  std::vector<double> z(u.n, 7.0), zvec(u.n, 7.0), rsum(u.n, 0.0);
  amg::SSORAPLYH(z.data(), r.data(), u.n, u.a.data(), u.n + 1, u.nnz(), u.ja.data(), u.ia.data(),
                 zvec.data(), rsum.data());
  return z;
}

TEST_F(AmgSsor, AgainstDenseSweeps) {
  const fx::Rows mats[] = {fx::Poisson3D(5, 4, 3), fx::ElasticityBox(2, 2, 1).m,
                           fx::ConvectionDiffusion2D(6, 5, 40.0, -20.0)};
  for (const fx::Rows& m : mats) {
    const fx::AmgForm f = fx::ToAmg(m, false);
    const std::vector<double> r = fx::RandomVector(m.n, 5);
    EXPECT_LT(maxRelDiff(ssor(f, r, false), denseSsor(m, r, 1.0)), 1e-13) << m.n;
    EXPECT_LT(maxRelDiff(ssor(f, r, true), denseSsor(m, r, 1.3)), 1e-13) << m.n;
  }
  // The upper half of a symmetric matrix gives the full form's result to rounding.
  for (const fx::Rows& m : {mats[0], mats[1]}) {
    // The convection-diffusion matrix is left out because it is not symmetric: its lower half
    // cannot be recovered from the upper one.
    const std::vector<double> r = fx::RandomVector(m.n, 6);
    EXPECT_LT(maxRelDiff(ssorHalf(fx::ToAmg(m, true), r), ssor(fx::ToAmg(m, false), r, false)),
              1e-14);
  }
}

TEST_F(AmgSsor, OneRowAndDiagonalMatrices) {
  fx::Rows d;
  d.n = 4;
  d.r = {{{0, 2.0}}, {{1, -4.0}}, {{2, 0.5}}, {{3, 8.0}}};
  const std::vector<double> r = {1.0, 2.0, -3.0, 4.0};
  // Without off-diagonal entries a sweep reduces to r / d: 1 / 2, 2 / -4, -3 / 0.5 and 4 / 8.
  // These quotients are exact in binary, so equality is tested without a tolerance.
  const std::vector<double> want = {0.5, -0.5, -6.0, 0.5};
  const fx::AmgForm f = fx::ToAmg(d, false);
  EXPECT_EQ(ssor(f, r, false), want);
  // The relaxed form scales by its factor: (D + 1.3 U) z = D (1.3 D^-1 r) gives 1.3 r / d.
  const std::vector<double> relaxed = ssor(f, r, true);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(relaxed[i], 1.3 * want[i], 1e-15 * 8) << i;
  EXPECT_EQ(ssorHalf(f, r), want);
  // The partition kernel with the four rows in two parts, no boundary.
  const std::vector<int> ngp = [] {
    // Parts 1 and 2 hold two rows each. The last of the 129 entries is the count of boundary rows,
    // zero here.
    std::vector<int> v(129, 0);
    v[0] = 2;
    v[1] = 2;
    return v;
  }();
  // The row lists are 1-based and stored by part with leading dimension 2: part 1 owns rows 1 and
  // 3, part 2 rows 2 and 4.
  const std::vector<int> idgpf = {1, 3, 2, 4}, idgpl = {0};
  std::vector<double> z(4, 9.0), zvec(4);
  int iterinf = 0, ierr = 0;
  amg::PRSSOR_P8(z.data(), r.data(), 4, f.a.data(), 5, 4, f.ja.data(), f.ia.data(), zvec.data(),
                 ngp.data(), idgpf.data(), idgpl.data(), 2, 2, 129, iterinf, ierr);
  EXPECT_EQ(z, want);
  // One row.
  fx::Rows one;
  one.n = 1;
  one.r = {{{0, 3.0}}};
  const std::vector<double> r1 = {1.5};
  EXPECT_EQ(ssor(fx::ToAmg(one, false), r1, false), std::vector<double>{0.5});
  EXPECT_EQ(ssorHalf(fx::ToAmg(one, true), r1), std::vector<double>{0.5});
}

TEST_F(AmgSsor, PartitionOrderEqualsThePermutedMatrix) {
  const fx::Rows mats[] = {fx::Poisson3D(12, 10, 9), fx::ConvectionDiffusion2D(40, 30, 50, 20)};
  for (const fx::Rows& m : mats) {
    const fx::AmgForm f = fx::ToAmg(m, false);
    // All rows belong to component 1, and node is the 1-based identity.
    std::vector<int> iu(f.n, 1), node(f.n);
    for (int i = 0; i < f.n; ++i) node[i] = i + 1;
    int iparmode = 0, npart = 0, ldg = 0, ierr = 0, iterinf = 0;
    const int iopt[5] = {1, 0, 0, 0, 0};
    amg::PPREPJSBICG(f.a.data(), f.ja.data(), f.ia.data(), iu.data(), node.data(), f.nnz(), f.n, 1,
                     5, 8, iparmode, npart, 128, 129, ldg, iterinf, ierr, iopt);
    ASSERT_EQ(iparmode, 8);
    ASSERT_EQ(npart, 16);
    // A reference into the library context, so its lists are usable only until FREEJSALL at the
    // end of the pass.
    const amg::JsGraphGroup& G = amg::amgContext().JSGRAPH;
    // The order: interiors of part 1 .. 16, then the boundary rows.
    std::vector<int> order;
    for (int p = 1; p <= npart; ++p)
      for (int k = 1; k <= G.NGP(p); ++k) order.push_back(G.IDGPF(k, p));
    for (int k = 1; k <= G.NGP(129); ++k) order.push_back(G.IDGPL(k));
    ASSERT_EQ(static_cast<int>(order.size()), f.n);
    // Inverse of order, from a 1-based old row to its 0-based new place; entry 0 is unused. If
    // order[0] is 5, then pos[5] is 0 and old row 5 becomes the first row.
    std::vector<int> pos(f.n + 1);
    for (int q = 0; q < f.n; ++q) pos[order[q]] = q;
    fx::Rows perm;
    perm.n = m.n;
    perm.r.resize(m.n);
    for (int i = 0; i < m.n; ++i)
      for (auto [j, v] : m.r[i]) perm.r[pos[i + 1]].push_back({pos[j + 1], v});
    const std::vector<double> r = fx::RandomVector(m.n, 8);
    std::vector<double> rp(m.n);
    for (int i = 0; i < m.n; ++i) rp[pos[i + 1]] = r[i];
    // The plain kernel sweeps the permuted matrix in its natural order, which is the partition
    // order on the original one. Its result is then mapped back to the old numbering for
    // comparison.
    const std::vector<double> zp = ssor(fx::ToAmg(perm, false), rp, false);
    std::vector<double> want(m.n);
    for (int i = 0; i < m.n; ++i) want[i] = zp[pos[i + 1]];

    std::vector<std::vector<double>> got;
    for (int threads : {1, 8}) {
      omp_set_num_threads(threads);
      std::vector<double> z(f.n, 1.0), zvec(f.n);
      amg::PRSSOR_P8(z.data(), r.data(), f.n, f.a.data(), f.n + 1, f.nnz(), f.ja.data(),
                     f.ia.data(), zvec.data(), G.NGP.data(), G.IDGPF.data(), G.IDGPL.data(), ldg,
                     npart, 129, iterinf, ierr);
      EXPECT_LT(maxRelDiff(z, want), 1e-13);
      got.push_back(z);
    }
    EXPECT_EQ(got[0], got[1]) << "the same bits on 1 and 8 threads";
    EXPECT_EQ(ierr, 0);
    amg::FREEJSALL();
  }
}

TEST_F(AmgSsor, PartitionKernelWorkArrayFailure) {
  const fx::AmgForm f = fx::ToAmg(fx::Poisson2D(3, 3), false);
  std::vector<int> ngp(129, 0), idgpf(9), idgpl(1);
  // All nine rows form the interior of a single part, and the zero last entry again means no
  // boundary.
  ngp[0] = 9;
  for (int i = 0; i < 9; ++i) idgpf[i] = i + 1;
  // z starts at 5.0, so the zeros expected below must have been written by the failing call
  // itself.
  std::vector<double> r(9, 1.0), z(9, 5.0), zvec(9);
  int iterinf = 0, ierr = 0;
  {
    amgtest::FailNext fail("PRSSOR_P8 SUMY");
    amg::PRSSOR_P8(z.data(), r.data(), 9, f.a.data(), 10, f.nnz(), f.ja.data(), f.ia.data(),
                   zvec.data(), ngp.data(), idgpf.data(), idgpl.data(), 9, 1, 129, iterinf, ierr);
  }
  EXPECT_EQ(ierr, kApamgAllocFailed);
  EXPECT_EQ(z, std::vector<double>(9, 0.0));
  ASSERT_EQ(stub.count(), 1u);
  EXPECT_EQ(stub.stops()[0].label, "PRSSOR_P8 SUMY");
}

}  // namespace
