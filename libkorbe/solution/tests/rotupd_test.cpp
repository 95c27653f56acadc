// The rotation updates of a large-rotation iteration on a small equation table: which entries
// they read and write (free equations, constraint slaves behind the condensed ones, freedoms
// without an equation), against compositions of quarter turns known in closed form.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "control/blocks.h"
#include "solution/rotupd.h"

namespace {

constexpr int kNsf = 6, kNsn = 3;
// 8 condensed equations and one constraint slave behind them.
constexpr int kNeqs = 8, kNeq = 9;

// ID: node 1 all six freedoms (1..6); node 2 rotations only, x and y free (7, 8), z the slave
// -1 (entry 9); node 3 translations fixed and no rotational equation.
const std::array<int, kNsf * kNsn> kId = {1, 2, 3, 4, 5, 6,  0, 0, 0, 7, 8, -1,  0, 0, 0, 0, 0, 0};

class RotationUpdates : public testing::Test {
 protected:
  void SetUp() override {
    resetEngineState();
    EngineState& E = engineState();
    E.MODSIZ.MPC = 1;
    E.MPCPTR.NEQCON = kNeqs;
    E.MPCPTR.NEQMPC = kNeq;
  }
  void TearDown() override { resetEngineState(); }
};

// A quarter turn about x followed by one about y is the turn of 2 pi / 3 about (1, 1, -1) / sqrt 3;
// the cyclic relabelling x -> z -> y -> x turns the same pair into z followed by x, about
// (1, -1, 1) / sqrt 3.
TEST_F(RotationUpdates, DisplacementsHoldTheComposedRotations) {
  const double q = M_PI / 2, f = 2.0 * M_PI / 3.0 / std::sqrt(3.0);
  std::vector<double> disp(kNeq, 0.0), dispi(kNeq, 0.0), disli(kNeq, 0.0);
  auto at = [](std::vector<double>& v, int e) -> double& { return v[static_cast<size_t>(e - 1)]; };
  // Translations of node 1: a step increment that must stay as it is.
  for (int e = 1; e <= 3; ++e) {
    at(disp, e) = 0.1 * e;
    at(dispi, e) = 0.2 * e;
    at(disli, e) = 0.05 * e;
  }
  // Node 1: the total before the correction a = (q, 0, 0), split between the step start and the
  // increment; the correction b = (0, q, 0). DISPI already holds the correction added.
  at(disp, 4) = 0.25 * q;
  at(dispi, 4) = 0.75 * q;
  at(disli, 5) = q;
  at(dispi, 5) = q;
  // Node 2: a = (0, 0, q) on the slave, b = (q, 0, 0).
  at(disp, 9) = q;
  at(disli, 7) = q;
  at(dispi, 7) = q;
  const std::vector<double> translations(dispi.begin(), dispi.begin() + 3);

  ROTUPD(kId.data(), disp.data(), dispi.data(), disli.data(), kNeq, kNsn, kNsf);

  auto total = [&](int e) { return at(disp, e) + at(dispi, e); };
  EXPECT_NEAR(total(4), f, 1e-12);
  EXPECT_NEAR(total(5), f, 1e-12);
  EXPECT_NEAR(total(6), -f, 1e-12);
  EXPECT_NEAR(total(7), f, 1e-12);
  EXPECT_NEAR(total(8), -f, 1e-12);
  EXPECT_NEAR(total(9), f, 1e-12);
  for (int e = 1; e <= 3; ++e) EXPECT_EQ(at(dispi, e), translations[static_cast<size_t>(e - 1)]);
  // DISP is the step start and is not changed.
  EXPECT_EQ(at(disp, 4), 0.25 * q);
  EXPECT_EQ(at(disp, 9), q);
}

// Rotations about one axis add; models without rotational freedoms are left alone, and a slave
// number beyond the vectors is not used as an index.
TEST_F(RotationUpdates, ParallelRotationsAddAndOtherTablesAreLeftAlone) {
  std::vector<double> disp(kNeq, 0.0), dispi(kNeq, 0.0), disli(kNeq, 0.0);
  disp[5] = 0.3;   // equation 6: z rotation of node 1
  disli[5] = 0.4;
  dispi[5] = 0.5;  // 0.1 of the step before the correction
  ROTUPD(kId.data(), disp.data(), dispi.data(), disli.data(), kNeq, kNsn, kNsf);
  EXPECT_NEAR(disp[5] + dispi[5], 0.8, 1e-15);

  // Three freedoms per node: nothing changes.
  const std::vector<double> before = dispi;
  ROTUPD(kId.data(), disp.data(), dispi.data(), disli.data(), kNeq, kNsn, 3);
  EXPECT_EQ(dispi, before);

  // A slave whose entry lies beyond NEQ (here the table of a system without its slave part).
  std::array<int, kNsf * kNsn> id = kId;
  id[11] = -5;
  std::vector<double> d(kNeq, 0.0), di(kNeq, 0.0), dl(kNeq, 0.0);
  dl[6] = di[6] = 0.2;
  ROTUPD(id.data(), d.data(), di.data(), dl.data(), kNeq, kNsn, kNsf);
  EXPECT_NEAR(di[6], 0.2, 1e-15);
}

// ROTS gathers the rotational corrections of the nodes with a support set, column by column in
// node order, at freedoms whose spring is stiff; freedoms without an equation or spring add
// nothing.
TEST_F(RotationUpdates, SpringRotationsAccumulate) {
  const std::array<int, kNsn> klt = {1, 0, 2};
  // Set 1: springs on the x and y rotations; set 2: springs everywhere.
  const std::array<double, kNsf * 2> spring = {0, 0, 0, 5.0, 1e49, 0.0, 1, 1, 1, 1, 1, 1};
  std::vector<double> disli(kNeq);
  for (int e = 1; e <= kNeq; ++e) disli[static_cast<size_t>(e - 1)] = 0.01 * e;
  std::array<double, 3 * 2> rots = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
  for (int pass = 1; pass <= 2; ++pass)
    ROTACC(kId.data(), klt.data(), spring.data(), rots.data(), disli.data(), kNeq, kNsn, 2, 2,
           kNsf);
  EXPECT_NEAR(rots[0], 1.0 + 2 * 0.04, 1e-15);
  EXPECT_NEAR(rots[1], 2.0 + 2 * 0.05, 1e-15);
  EXPECT_EQ(rots[2], 3.0);
  // Node 3 (the second supported node) has no rotational equation.
  EXPECT_EQ(rots[3], 4.0);
  EXPECT_EQ(rots[4], 5.0);
  EXPECT_EQ(rots[5], 6.0);
}

}  // namespace
