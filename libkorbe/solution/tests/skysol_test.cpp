// The skyline solver on random symmetric positive-definite systems in 1, 2 and 5 blocks on
// the stiffness file, against a dense Cholesky solve written here; the in-memory single block;
// the pivot rules of KPOSD 0, 1 and 2; the determinant against its reference; the file-status
// words; the product with a skyline and a diagonal matrix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/engstop.h"
#include "control/randio.h"
#include "control/tests/consolefix.h"
#include "equations/skyset.h"
#include "solution/skysol.h"
#include "unitio/fview.h"
#include "unitio/units.h"

namespace {

constexpr int kOut = 8, kSum = 54, kKf = 56;

// A symmetric matrix in skyline storage, with its dense copy.
struct Skyline {
  int neq = 0;
  std::vector<int> maxa;           // MAXA(1..NEQ+1)
  std::vector<double> dense;       // column-major NEQ x NEQ
  int nblock = 1, istor = 0, nwk = 0, mk = 0;
  std::vector<int> ncol, ncop;

  double& at(int i, int j) { return dense[static_cast<size_t>(j - 1) * neq + (i - 1)]; }
  double at(int i, int j) const { return dense[static_cast<size_t>(j - 1) * neq + (i - 1)]; }
  int top(int n) const { return n - (maxa[n] - maxa[n - 1] - 1); }
  int first(int j) const {
    int f = 1;
    for (int b = 1; b < j; ++b) f += ncol[b - 1];
    return f;
  }
  // Block j as the solver holds it: ISTOR values, column n of the block from its diagonal up.
  std::vector<double> block(int j) const {
    std::vector<double> aa(static_cast<size_t>(std::max(istor, 1)), 0.0);
    const int f = first(j), ma0 = maxa[f - 1] - 1;
    for (int n = f; n < f + ncol[j - 1]; ++n)
      for (int i = top(n); i <= n; ++i) aa[maxa[n - 1] + (n - i) - ma0 - 1] = at(i, n);
    return aa;
  }
};

// Random column heights (a few columns reaching far up, so that blocks couple over several
// others) and a diagonally dominant matrix inside the skyline.
Skyline randomSkyline(int neq, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::uniform_int_distribution<int> h(0, 6);
  Skyline s;
  s.neq = neq;
  s.dense.assign(static_cast<size_t>(neq) * neq, 0.0);
  s.maxa.assign(static_cast<size_t>(neq) + 1, 1);
  for (int n = 1; n <= neq; ++n) {
    int height = std::min(n - 1, n % 9 == 0 ? 3 * h(rng) + 12 : h(rng));
    s.maxa[n] = s.maxa[n - 1] + height + 1;
    for (int i = n - height; i < n; ++i) s.at(i, n) = s.at(n, i) = u(rng);
  }
  for (int n = 1; n <= neq; ++n) {
    double sum = 1.0;
    for (int i = 1; i <= neq; ++i)
      if (i != n) sum += std::fabs(s.at(i, n));
    s.at(n, n) = sum * (1.0 + 0.5 * (u(rng) + 1.0));
  }
  s.nwk = s.maxa[neq] - 1;
  for (int n = 1; n <= neq; ++n) s.mk = std::max(s.mk, s.maxa[n] - s.maxa[n - 1]);
  return s;
}

// x = K^-1 b by a dense Cholesky factorisation.
std::vector<double> denseSolve(const Skyline& s, std::vector<double> b) {
  const int n = s.neq;
  std::vector<double> L(static_cast<size_t>(n) * n, 0.0);
  const auto l = [&](int i, int j) -> double& { return L[static_cast<size_t>(j) * n + i]; };
  for (int j = 0; j < n; ++j) {
    double d = s.at(j + 1, j + 1);
    for (int k = 0; k < j; ++k) d -= l(j, k) * l(j, k);
    l(j, j) = std::sqrt(d);
    for (int i = j + 1; i < n; ++i) {
      double v = s.at(i + 1, j + 1);
      for (int k = 0; k < j; ++k) v -= l(i, k) * l(j, k);
      l(i, j) = v / l(j, j);
    }
  }
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < i; ++k) b[i] -= l(i, k) * b[k];
    b[i] /= l(i, i);
  }
  for (int i = n - 1; i >= 0; --i) {
    for (int k = i + 1; k < n; ++k) b[i] -= l(k, i) * b[k];
    b[i] /= l(i, i);
  }
  return b;
}

double maxRelDiff(const std::vector<double>& a, const std::vector<double>& b) {
  double big = 0.0, d = 0.0;
  for (size_t i = 0; i < a.size(); ++i) {
    big = std::max(big, std::fabs(b[i]));
    d = std::max(d, std::fabs(a[i] - b[i]));
  }
  return d / big;
}

class Skysol : public kortest::Console {
 protected:
  void SetUp() override {
    Console::SetUp();
    IounitBlock& U = engineState().IOUNIT;
    U.IUOUT = kOut;
    U.IUSUM = kSum;
    U.IUKF = kKf;
    engineState().ENGFIL.KF7NAM.set(file("job.kf7"));
    for (int unit : {kOut, kSum}) {
      unitio::OpenRequest req;
      req.file = file(unit == kOut ? "job_k.out" : "job_k.jsu");
      req.status = unitio::FileStatus::New;
      ASSERT_EQ(unitio::unitOpen(unit, req), 0);
    }
  }

  std::string listing() {
    unitio::unitFlush(kOut);
    return kortest::slurp(file("job_k.out"));
  }

  // Divides the skyline into exactly `blocks` blocks (the largest ISTOR that gives them) and
  // finds the coupling blocks; opens the stiffness file with its index.
  void divide(Skyline& s, int blocks) {
    int neq = s.neq, nb = 0, idum = 0, nwdbl = 2, nlt = 0, ieig = 0;
    std::vector<int> ncol(static_cast<size_t>(neq));
    for (int istor = s.nwk; istor >= s.mk; --istor) {
      int is = istor;
      STOSIZ(s.maxa.data(), ncol.data(), neq, idum, nb, s.mk, s.nwk, nwdbl, is, idum, nlt, ieig);
      if (nb == blocks) {
        s.istor = is;
        break;
      }
    }
    ASSERT_EQ(nb, blocks);
    s.nblock = nb;
    s.ncol.assign(ncol.begin(), ncol.begin() + nb);
    s.ncop.assign(static_cast<size_t>(nb), 0);
    openFile(nb);
    int neq1 = neq + 1, iprt = 0;
    BLKOUT(index_.data(), s.maxa.data(), s.ncol.data(), s.ncop.data(), idum, kOut, kKf, iprt, neq1,
           nb);
  }
  void openFile(int nblock) {
    lind_ = 4 * nblock + 9;
    index_.assign(static_cast<size_t>(lind_), 0);
    const int lrs = 128;
    RANDIO(index_.data(), index_.data(), kKf, kOut, lrs, lind_);
  }
  void writeBlocks(const Skyline& s, int ioffa) {
    for (int j = 1; j <= s.nblock; ++j) {
      const std::vector<double> aa = s.block(j);
      const int rec = ioffa + j, nw = 2 * s.istor;
      RANDWR(aa.data(), index_.data(), kKf, kOut, rec, nw, lind_);
    }
  }

  // The factorisation with the words of the engine; returns the pivots.
  struct Fac {
    int kposd = 0, kpass = 2, kstep = 1, ioffa = 0, iofff = 0, iwrite = kTrue;
    double stol = 0.0, detk = 0.0, detlog = 0.0, tfac = 0.0;
    int nfact = 0, negpv = -1;
    int kfilst[3] = {kTrue, kFalse, kFalse};
  };
  std::vector<double> factor(const Skyline& s, Fac& f, std::vector<double>& aa,
                             std::vector<int> id = {}, std::vector<int> nodext = {}) {
    std::vector<double> dd(static_cast<size_t>(s.neq), -7.0);
    factorInto(s, f, aa, dd, id, nodext);
    return dd;
  }
  // The same into the pivot array DD.
  void factorInto(const Skyline& s, Fac& f, std::vector<double>& aa, std::vector<double>& dd,
                  std::vector<int> id = {}, std::vector<int> nodext = {}) {
    int nsn = 1, nsf = s.neq;
    if (id.empty()) {
      id.resize(static_cast<size_t>(s.neq));
      for (int i = 0; i < s.neq; ++i) id[i] = i + 1;
      nodext = {1};
    } else {
      nsf = 2;
      nsn = static_cast<int>(id.size()) / 2;
    }
    std::vector<double> bb(aa.size());
    int neq1 = s.neq + 1, nwpr = 2;
    SKYFAC(nodext.data(), id.data(), s.maxa.data(), s.ncol.data(), s.ncop.data(), index_.data(),
           dd.data(), aa.data(), bb.data(), nsn, nsf, f.ioffa, f.iofff, s.neq, neq1, s.nblock,
           s.istor, f.stol, f.nfact, f.kposd, f.detk, f.detlog, f.negpv, f.kstep, kOut, kKf,
           f.tfac, f.kpass, nwpr, lind_, f.kfilst, f.iwrite);
  }
  // NV right-hand sides solved in one call into V.
  std::vector<double> solve(const Skyline& s, const Fac& f, const std::vector<double>& dd,
                            std::vector<double>& aa, const std::vector<double>& r, int nv) {
    std::vector<double> v(r.size(), 0.0);
    int kcopy = 0, nreds = 0, nwpr = 2, neq1 = s.neq + 1, ncopy = s.neq * nv, kpass = f.kpass;
    double tsol = 0.0;
    int kfilst[3] = {f.kfilst[0], f.kfilst[1], f.kfilst[2]};
    SKYSOL(s.maxa.data(), s.ncol.data(), index_.data(), dd.data(), aa.data(), r.data(), v.data(),
           kcopy, kOut, kKf, f.iofff, nreds, kpass, nwpr, tsol, neq1, s.nblock, s.neq, nv, ncopy,
           s.istor, lind_, kfilst);
    EXPECT_EQ(nreds, kpass >= 3 ? 0 : 1);
    return v;
  }

  std::vector<int> index_;
  int lind_ = 0;
};

std::vector<double> randomVectors(int n, int nv, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> r(static_cast<size_t>(n) * nv);
  for (double& x : r) x = u(rng);
  return r;
}

// ---- solutions against the dense solve ----

struct BlockCase {
  int blocks;
  int ioffa, iofff;  // equal offsets: the factor replaces the assembled blocks on the file
};

class SkysolBlocks : public Skysol, public testing::WithParamInterface<BlockCase> {};

TEST_P(SkysolBlocks, MatchesTheDenseSolve) {
  const BlockCase c = GetParam();
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    Skyline s = randomSkyline(60, seed);
    divide(s, c.blocks);
    ASSERT_FALSE(HasFailure());
    // The blocks couple over more than one block somewhere, else the test shows little.
    if (c.blocks == 5) {
      EXPECT_LT(*std::min_element(s.ncop.begin() + 1, s.ncop.end()), 3);
    }
    writeBlocks(s, c.ioffa);
    Fac f;
    f.ioffa = c.ioffa;
    f.iofff = c.iofff;
    std::vector<double> aa(static_cast<size_t>(s.istor)), dd = factor(s, f, aa);
    EXPECT_EQ(isTrue(f.kfilst[0]), c.ioffa != c.iofff);
    EXPECT_TRUE(isTrue(f.kfilst[1]));
    EXPECT_EQ(f.nfact, 1);
    const int nv = 3;
    const std::vector<double> r = randomVectors(s.neq, nv, seed + 10);
    const std::vector<double> x = solve(s, f, dd, aa, r, nv);
    for (int v = 0; v < nv; ++v) {
      const std::vector<double> rv(r.begin() + v * s.neq, r.begin() + (v + 1) * s.neq);
      const std::vector<double> xv(x.begin() + v * s.neq, x.begin() + (v + 1) * s.neq);
      EXPECT_LT(maxRelDiff(xv, denseSolve(s, rv)), 1e-12) << "vector " << v;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Storage, SkysolBlocks,
                         testing::Values(BlockCase{1, 1, 1}, BlockCase{2, 2, 2},
                                         BlockCase{2, 0, 2}, BlockCase{5, 5, 5},
                                         BlockCase{5, 0, 5}),
                         [](const auto& info) {
                           return std::to_string(info.param.blocks) + "Blocks" +
                                  (info.param.ioffa == info.param.iofff ? "Overwritten" : "Kept");
                         });

// One block in memory: no file is touched (the stiffness unit is not even open), and the
// result is that of the dense solve. The same right-hand side array solved in place.
TEST_F(Skysol, OneBlockInMemory) {
  Skyline s = randomSkyline(40, 7);
  s.istor = s.nwk;
  s.ncol = {s.neq};
  s.ncop = {1};
  Fac f;
  f.kfilst[0] = kFalse;
  f.iwrite = kFalse;
  std::vector<double> aa = s.block(1), dd = factor(s, f, aa);
  EXPECT_FALSE(isTrue(f.kfilst[0]));
  EXPECT_FALSE(isTrue(f.kfilst[1]));
  const int nv = 2;
  std::vector<double> v = randomVectors(s.neq, nv, 8);
  const std::vector<double> r = v;
  int kcopy = 1, nreds = 0, nwpr = 2, neq1 = s.neq + 1, ncopy = s.neq * nv, lind = 0;
  double tsol = 0.0;
  SKYSOL(s.maxa.data(), s.ncol.data(), nullptr, dd.data(), aa.data(), v.data(), v.data(), kcopy,
         kOut, kKf, f.iofff, nreds, f.kpass, nwpr, tsol, neq1, s.nblock, s.neq, nv, ncopy,
         s.istor, lind, f.kfilst);
  for (int k = 0; k < nv; ++k) {
    const std::vector<double> rk(r.begin() + k * s.neq, r.begin() + (k + 1) * s.neq);
    const std::vector<double> xk(v.begin() + k * s.neq, v.begin() + (k + 1) * s.neq);
    EXPECT_LT(maxRelDiff(xk, denseSolve(s, rk)), 1e-12);
  }
  unitio::UnitInfo info;
  unitio::unitInquire(kKf, info);
  EXPECT_FALSE(info.opened);
}

// ---- pivots ----

// MAXA of a diagonal matrix of 8 equations.
std::vector<int> identity9() { return {1, 2, 3, 4, 5, 6, 7, 8, 9}; }

// K = [1 0 0; 0 p c; 0 c 1], column 2 stored with its row 1 (a zero) and column 3 with its
// row 2: the second pivot is p exactly, the third 1 - c^2 / p. Equation 2 is freedom 2 of node 1, whose label
// 100000123 is listed as 123.
Skyline pivotMatrix(double p, double c = 0.5) {
  Skyline s;
  s.neq = 3;
  s.maxa = {1, 2, 4, 6};
  s.dense = {1.0, 0.0, 0.0, 0.0, p, c, 0.0, c, 1.0};
  s.istor = s.nwk = 5;
  s.mk = 2;
  s.ncol = {3};
  s.ncop = {1};
  return s;
}

struct PivotCase {
  const char* name;
  int kposd;
  double stol;
  double p;          // the pivot of equation 2
  bool stops;
  double expected;   // DD(2) after the test
  int negpv;
};

class SkysolPivot : public Skysol, public testing::WithParamInterface<PivotCase> {};

TEST_P(SkysolPivot, Rule) {
  const PivotCase c = GetParam();
  // Without the coupling the third pivot stays 1 (positive) whatever the second becomes.
  const Skyline s = pivotMatrix(c.p, c.stops ? 0.5 : 0.0);
  openFile(1);
  Fac f;
  f.kposd = c.kposd;
  f.stol = c.stol;
  f.kpass = 1;
  f.kfilst[0] = kFalse;
  f.iwrite = kFalse;
  std::vector<double> aa = s.block(1), dd(3, -7.0);
  const std::vector<int> id = {1, 2, 3, 0};
  const std::vector<int> nodext = {100000123, 7};
  if (c.stops) {
    EXPECT_THROW(factorInto(s, f, aa, dd, id, nodext), EngineStop);
    const std::string text = listing();
    EXPECT_NE(text.find("SMALL OR NEGATIVE PIVOT DETECTED IN COLSOL"), std::string::npos) << text;
    EXPECT_NE(text.find("NODE   123, DOF  2"), std::string::npos) << text;
    // Nothing after the failing column is reduced.
    EXPECT_EQ(dd[2], -7.0);
    EXPECT_EQ(aa[4], 0.5);
    return;
  }
  factorInto(s, f, aa, dd, id, nodext);
  EXPECT_EQ(dd[1], c.expected);
  EXPECT_EQ(aa[1], c.expected);  // the diagonal of column 2 in the block
  EXPECT_EQ(f.negpv, c.negpv);
  EXPECT_EQ(f.detk, c.negpv % 2 ? -1.0 : 1.0);
  if (c.kposd > 0) {
    EXPECT_GE(f.stol, 1e-98);
  }
}

constexpr double kStol = 1e-6;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
INSTANTIATE_TEST_SUITE_P(
    Table, SkysolPivot,
    testing::Values(PivotCase{"Posd0AtStol", 0, kStol, kStol, true, 0.0, 0},
                    PivotCase{"Posd0AboveStol", 0, kStol, 2 * kStol, false, 2 * kStol, 0},
                    PivotCase{"Posd0Negative", 0, kStol, -1.0, true, 0.0, 0},
                    PivotCase{"Posd1SmallNegative", 1, kStol, -kStol / 2, false, kStol, 0},
                    PivotCase{"Posd2SmallNegative", 2, kStol, -kStol / 2, false, -kStol, 1},
                    PivotCase{"Posd1Negative", 1, kStol, -2 * kStol, false, -2 * kStol, 1},
                    PivotCase{"Posd2Negative", 2, kStol, -2 * kStol, false, -2 * kStol, 1},
                    PivotCase{"Posd2Zero", 2, kStol, 0.0, false, kStol, 0},
                    PivotCase{"Posd1ZeroStolRaised", 1, 0.0, 0.0, false, 1e-98, 0},
                    PivotCase{"Posd2NegativeStolRaised", 2, -1.0, -1e-99, false, -1e-98, 1},
                    PivotCase{"Posd0ZeroUnderNegativeStol", 0, -1.0, 0.0, true, 0.0, 0},
                    PivotCase{"Posd1NotANumber", 1, kStol, kNaN, true, 0.0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The determinant: +-1 at step 1 (which sets the reference), then 10 ** (log10 |det| - ref),
// at most 1e300; pivots of 1e48 and more take no part; no count or time with KPASS 3.
TEST_F(Skysol, DeterminantAgainstTheReference) {
  Skyline s = pivotMatrix(-0.5);  // pivots 1, -0.5, 1.5
  openFile(1);
  const auto run = [&](double scale, int kstep, int kpass, Fac& f) {
    Skyline t = s;
    for (double& v : t.dense) v *= scale;
    std::vector<double> aa = t.block(1);
    f.kposd = 1;
    f.stol = kStol;
    f.kstep = kstep;
    f.kpass = kpass;
    f.kfilst[0] = kFalse;
    f.iwrite = kFalse;
    return factor(t, f, aa);
  };
  Fac f;
  run(1.0, 1, 1, f);
  const double ref = std::log10(0.5 * 1.5);
  EXPECT_EQ(f.detk, -1.0);
  EXPECT_EQ(f.negpv, 1);
  EXPECT_NEAR(f.detlog, ref, 1e-15);
  EXPECT_EQ(f.nfact, 1);
  // The pivots on the file.
  std::vector<double> pivots(3);
  int rec = 5, nw = 6;
  RANDRD(pivots.data(), index_.data(), kKf, kOut, rec, nw, lind_);
  EXPECT_EQ(pivots, (std::vector<double>{1.0, -0.5, 1.5}));

  run(2.0, 2, 1, f);  // det scales by 2^3
  EXPECT_NEAR(f.detk, -8.0, 1e-12);
  EXPECT_NEAR(f.detlog, ref, 1e-15);
  EXPECT_EQ(f.nfact, 2);

  // KPASS 3: nothing counted, the determinant words left alone.
  const double detk = f.detk, tfac = f.tfac;
  const int nfact = f.nfact;
  run(4.0, 2, 3, f);
  EXPECT_EQ(f.nfact, nfact);
  EXPECT_EQ(f.detk, detk);
  EXPECT_EQ(f.tfac, tfac);

  // 8 pivots of 1e40 against 8 of 1: 10^320 above the reference, reported as 1e300.
  Skyline d;
  d.neq = 8;
  d.maxa = identity9();
  d.dense.assign(64, 0.0);
  for (int i = 1; i <= 8; ++i) d.at(i, i) = 1.0;
  d.istor = d.nwk = 8;
  d.mk = 1;
  d.ncol = {8};
  d.ncop = {1};
  s = d;
  Fac h;
  run(1.0, 1, 1, h);
  EXPECT_EQ(h.detk, 1.0);
  run(1e40, 2, 1, h);
  EXPECT_EQ(h.detk, 1e300);

  // A penalty pivot takes no part in the determinant.
  s = pivotMatrix(-0.5);
  s.dense[8] = 1e50;
  Fac g;
  run(1.0, 1, 1, g);
  EXPECT_EQ(g.detk, -1.0);
  EXPECT_EQ(g.negpv, 1);
  EXPECT_NEAR(g.detlog, std::log10(0.5), 1e-15);
}

// ---- products ----

TEST_F(Skysol, ProductWithSkylineAndDiagonalMatrices) {
  Skyline s = randomSkyline(30, 11);
  divide(s, 2);
  ASSERT_FALSE(HasFailure());
  const int before = 4;  // the matrix's blocks are records 5 and 6
  writeBlocks(s, before);
  const int nv = 2;
  const std::vector<double> x = randomVectors(s.neq, nv, 12);
  std::vector<double> y(x.size(), 100.0), b(static_cast<size_t>(s.istor));
  int kblock = before, idum = 0, ld = s.neq, nclear = s.neq * nv, nwpr = 2, read = kTrue;
  int accum = 0, nwm = s.nwk;
  SKYMUL(s.maxa.data(), s.ncol.data(), index_.data(), b.data(), x.data(), y.data(), kblock, kOut,
         kKf, nwm, nwpr, idum, s.nblock, s.istor, ld, nv, nclear, lind_, read, accum);
  EXPECT_EQ(kblock, before + s.nblock);
  for (int v = 0; v < nv; ++v)
    for (int i = 1; i <= s.neq; ++i) {
      double e = 0.0;
      for (int j = 1; j <= s.neq; ++j) e += s.at(i, j) * x[v * s.neq + j - 1];
      EXPECT_NEAR(y[v * s.neq + i - 1], e, 1e-13 * std::fabs(s.at(i, i)));
    }

  // A diagonal matrix: one record after the counter, added to Y, the counter unchanged.
  std::vector<double> diag(static_cast<size_t>(s.neq));
  for (int i = 0; i < s.neq; ++i) diag[i] = 1.0 + i;
  int rec = 10, nw = 2 * s.neq;
  RANDWR(diag.data(), index_.data(), kKf, kOut, rec, nw, lind_);
  std::vector<double> z = y;
  kblock = 9;
  nwm = ld;
  accum = 1;
  std::vector<double> d(static_cast<size_t>(s.neq));
  SKYMUL(s.maxa.data(), s.ncol.data(), index_.data(), d.data(), x.data(), z.data(), kblock, kOut,
         kKf, nwm, nwpr, idum, s.nblock, s.istor, ld, nv, nclear, lind_, read, accum);
  EXPECT_EQ(kblock, 9);
  for (int v = 0; v < nv; ++v)
    for (int i = 0; i < s.neq; ++i)
      EXPECT_DOUBLE_EQ(z[v * s.neq + i], y[v * s.neq + i] + (1.0 + i) * x[v * s.neq + i]);
}

}  // namespace
