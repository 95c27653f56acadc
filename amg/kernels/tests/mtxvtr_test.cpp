// The matrix-vector products over full rows, upper halves and the whole-matrix partition.
#include "kernels/mtxvtr.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <vector>

#include "front/context.h"
#include "front/release.h"
#include "front/tests/amgfix.h"
#include "partitions/tests/wholefix.h"

namespace {

class AmgProducts : public amgtest::AmgTest {};

// Only the upper half is stored, so an off-diagonal entry has to act twice: a12 = 1 adds to Y(1)
// through X(2) and to Y(2) through X(1). With X all ones this gives 4+1+2 = 7, 1+5+3 = 9 and 2+3+6
// = 11.
TEST_F(AmgProducts, UpperHalfExampleAndAddition) {
  // a11 = 4, a12 = 1, a13 = 2, a22 = 5, a23 = 3, a33 = 6.
  const std::vector<int> ia = {1, 4, 6, 7}, ja = {1, 2, 3, 2, 3, 3};
  const std::vector<double> a = {4, 1, 2, 5, 3, 6}, x = {1, 1, 1};
  std::vector<double> y(3, 0.0);
  amg::MTXVTRMH(3, a.data(), ja.data(), ia.data(), x.data(), y.data());
  EXPECT_EQ(y, (std::vector<double>{7, 9, 11}));
  // Y is not cleared between the calls, so the doubled values show that the product is added to
  // what Y holds.
  amg::MTXVTRMH(3, a.data(), ja.data(), ia.data(), x.data(), y.data());
  EXPECT_EQ(y, (std::vector<double>{14, 18, 22}));
  // A diagonal matrix: Y(i) + a_ii X(i) only.
  const std::vector<int> di = {1, 2, 3, 4}, dj = {1, 2, 3};
  const std::vector<double> da = {2, 3, 4}, dx = {1, -1, 0.5};
  std::vector<double> dy = {1, 1, 1};
  amg::MTXVTRMH(3, da.data(), dj.data(), di.data(), dx.data(), dy.data());
  // 1 + 2·1 = 3, 1 + 3·(-1) = -2 and 1 + 4·0.5 = 3.
  EXPECT_EQ(dy, (std::vector<double>{3, -2, 3}));
}

TEST_F(AmgProducts, FullRowsSerialAndParallelGiveTheSameBits) {
  for (int nx : {100, 10001}) {
    // 10000 rows (serial whatever the threads), and 10001 rows in a line (parallel).
    const fx::Rows m = nx == 100 ? fx::Poisson2D(100, 100) : fx::Poisson2D(nx, 1);
    const fx::AmgForm f = fx::ToAmg(m, false);
    const std::vector<double> x = fx::RandomVector(f.n, 3);
    // The two vectors start from different values, 0 and 9, so they can agree only if MTXVTRMLT
    // overwrites Y, unlike MTXVTRMH above.
    std::vector<double> serial(f.n), parallel(f.n, 9.0);
    amg::MTXVTRMLT(f.n, f.a.data(), f.ja.data(), f.ia.data(), x.data(), serial.data(), 1);
    amg::MTXVTRMLT(f.n, f.a.data(), f.ja.data(), f.ia.data(), x.data(), parallel.data(), 4);
    EXPECT_EQ(serial, parallel) << f.n << " rows";
    // Against the rows of the generator.
    const std::vector<double> want = fx::Apply(m, x);
    for (int i = 0; i < f.n; ++i) ASSERT_NEAR(serial[i], want[i], 1e-13) << i;
  }
}

// The largest absolute difference divided by the largest absolute wanted value, so one tolerance
// serves matrices of different scale. The wanted vector must be at least as long as y and hold a
// non-zero entry: 0/0 would be a NaN, which fails EXPECT_LT.
double relativeError(const std::vector<double>& y, const std::vector<double>& want) {
  double err = 0, scale = 0;
  for (size_t i = 0; i < y.size(); ++i) {
    err = std::max(err, std::fabs(y[i] - want[i]));
    scale = std::max(scale, std::fabs(want[i]));
  }
  return err / scale;
}

TEST_F(AmgProducts, PartitionProductsOnGeneratedMatrices) {
  const fx::Elasticity el = fx::ElasticityBox(6, 5, 4);
  const wholefix::System systems[] = {wholefix::systemOf(fx::Poisson3D(14, 12, 10), 1),
                                      wholefix::systemOf(el.m, 3)};
  for (const wholefix::System& s : systems)
    for (int np : {2, 4, 8}) {
      SCOPED_TRACE(testing::Message()
                   << s.full.n << " rows, " << s.nc << " per node, " << np << " parts");
      int imvprod = 1, ierr = 0;
      // This has to run before the products, which receive np but not the part vector. One
      // partition then serves all three thread counts, and imvprod goes in as 1 and comes back as
      // 8.
      const std::vector<int> part = wholefix::partitionWhole(s, np, imvprod, ierr);
      ASSERT_EQ(ierr, 0);
      ASSERT_EQ(imvprod, 8);
      wholefix::expectInvariant(s, part, wholefix::listsNow(np), np);

      const std::vector<double> x = fx::RandomVector(s.full.n, 11);
      const std::vector<double> want = fx::Apply(s.m, x);
      const std::vector<double> y0 = fx::RandomVector(s.full.n, 12);
      std::vector<double> wantPlus(s.full.n);
      for (int i = 0; i < s.full.n; ++i) wantPlus[i] = y0[i] + want[i];
      const fx::AmgForm& u = s.upper;
      std::vector<std::vector<double>> lth, p8;
      for (int threads : {1, 2, 8}) {
        omp_set_num_threads(threads);
        // y, z and t start from zero to give the plain product; w starts from y0, so its result
        // must be y0 plus the product.
        std::vector<double> y(s.full.n, 0.0), z(s.full.n, 0.0), t(s.full.n, 0.0), w = y0;
        amg::MTXVTRMLTH_P8(u.n, u.a.data(), u.ja.data(), u.ia.data(), x.data(), y.data(), np, 129);
        amg::MTXVTRM_P8(u.n, u.a.data(), u.ja.data(), u.ia.data(), x.data(), z.data(), np);
        amg::MTXVTRM_P8_TMP(u.n, u.a.data(), u.ja.data(), u.ia.data(), x.data(), t.data(), np);
        amg::MTXVTRM_P8(u.n, u.a.data(), u.ja.data(), u.ia.data(), x.data(), w.data(), np);
        EXPECT_LT(relativeError(y, want), 1e-14);
        EXPECT_LT(relativeError(z, want), 1e-14);
        EXPECT_LT(relativeError(t, want), 1e-14);
        EXPECT_LT(relativeError(w, wantPlus), 1e-14) << "adds to Y";
        lth.push_back(y);
        p8.push_back(z);
      }
      // Indices 0, 1 and 2 are the runs on 1, 2 and 8 threads. Exact equality demands that the
      // order of additions depends on np alone, while the comparison with want above allows for
      // rounding.
      EXPECT_EQ(lth[0], lth[1]);
      EXPECT_EQ(lth[0], lth[2]);
      EXPECT_EQ(p8[0], p8[1]);
      EXPECT_EQ(p8[0], p8[2]);
      // Ends the round for this np, before the next pass partitions again.
      amg::DFREEALL();
    }
}

}  // namespace
