// The space-frame element against closed forms: cantilever deflections under end loads, the
// twist under an end torque with free and with restrained warping, rigid motions under the
// large-rotation option, mass, the elastic and fibre paths side by side, the plastic moment of
// a rectangle, and the elements that stop the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "control/engstop.h"
#include "elements/frame.h"
#include "elements/framekern.h"
#include "elements/gaussrule.h"
#include "framefix.h"

using namespace framefix;

namespace {

constexpr double kE = 2.1e5, kNu = 0.3, kG = kE / (2.0 * (1.0 + kNu));
// The element's Gauss rules and several constants are single-precision values: results that
// are exact in theory agree to this relative tolerance.
constexpr double kTol = 1e-7;

// A straight beam of n elements of NNOD nodes from P0 to P1 (element nodes 1 and 2 at its
// ends, node 3 in the middle), assembled into a dense matrix of 7 freedoms per node.
struct Line {
  int n, nnod, nodes;
  double P0[3], P1[3];
  Line(int n_, int nnod_, std::array<double, 3> a, std::array<double, 3> b)
      : n(n_), nnod(nnod_), nodes((nnod_ - 1) * n_ + 1) {
    for (int c = 0; c < 3; ++c) P0[c] = a[c], P1[c] = b[c];
  }
  // Global node of element k's node j.
  int global(int k, int j) const {
    const int first = (nnod - 1) * k;
    return j == 1 ? first : j == 2 ? first + nnod - 1 : first + 1;
  }
  void place(Beam& b, int k) const {
    for (int j = 1; j <= nnod; ++j) {
      const double f = static_cast<double>(global(k, j)) / (nodes - 1);
      b.node(j, P0[0] + f * (P1[0] - P0[0]), P0[1] + f * (P1[1] - P0[1]), P0[2] + f * (P1[2] - P0[2]));
    }
  }
  Mat stiffness(const std::vector<double>& set, int ngr) const {
    const int nd = 7 * nodes;
    Mat K(nd, std::vector<double>(nd, 0.0));
    for (int k = 0; k < n; ++k) {
      Beam b(set, nnod, ngr);
      place(b, k);
      b.run();
      const Mat Ke = b.matrix();
      for (int j1 = 1; j1 <= nnod; ++j1)
        for (int j2 = 1; j2 <= nnod; ++j2)
          for (int a = 0; a < 7; ++a)
            for (int c = 0; c < 7; ++c)
              K[7 * global(k, j1) + a][7 * global(k, j2) + c] += Ke[7 * (j1 - 1) + a][7 * (j2 - 1) + c];
    }
    return K;
  }
  // Freedoms with node 0 fixed (and, when asked, the warping freedom of every node).
  std::vector<double> solveFixed(const Mat& K, const std::vector<double>& f) const {
    const int nd = static_cast<int>(f.size()) - 7;
    Mat Kr(nd, std::vector<double>(nd));
    std::vector<double> fr(nd);
    for (int i = 0; i < nd; ++i) {
      fr[i] = f[i + 7];
      for (int j = 0; j < nd; ++j) Kr[i][j] = K[i + 7][j + 7];
    }
    std::vector<double> u = solve(Kr, fr);
    u.insert(u.begin(), 7, 0.0);
    return u;
  }
};

// Tip displacements of a cantilever with the end force F (3 global components) at its last
// node.
std::vector<double> cantilever(const Line& line, const std::vector<double>& set, int ngr,
                               std::array<double, 3> F, std::array<double, 3> M = {0, 0, 0}) {
  const Mat K = line.stiffness(set, ngr);
  std::vector<double> f(7 * line.nodes, 0.0);
  const int tip = 7 * (line.nodes - 1);
  for (int c = 0; c < 3; ++c) f[tip + c] = F[c], f[tip + 3 + c] = M[c];
  const std::vector<double> u = line.solveFixed(K, f);
  return std::vector<double>(u.begin() + tip, u.begin() + tip + 7);
}

Direct channelish() {
  Direct d;
  d.A = 100.0;
  d.AS = d.AT = 5.0 / 6.0 * d.A;
  d.ISS = 5000.0;
  d.ITT = 1200.0;
  d.KSV = 300.0;
  return d;
}

// Rotation matrix (by rows) of the rotation vector r.
std::array<double, 9> rotation(const double* r) {
  const double a = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  std::array<double, 9> R = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  if (a == 0.0) return R;
  const double k[3] = {r[0] / a, r[1] / a, r[2] / a};
  const double c = std::cos(a), s = std::sin(a), v = 1.0 - c;
  R = {c + k[0] * k[0] * v,        k[0] * k[1] * v - k[2] * s, k[0] * k[2] * v + k[1] * s,
       k[1] * k[0] * v + k[2] * s, c + k[1] * k[1] * v,        k[1] * k[2] * v - k[0] * s,
       k[2] * k[0] * v - k[1] * s, k[2] * k[1] * v + k[0] * s, c + k[2] * k[2] * v};
  return R;
}
// Rotation vector of a rotation matrix (by rows), for angles below pi.
std::array<double, 3> rotationVector(const std::array<double, 9>& R) {
  const double c = std::clamp((R[0] + R[4] + R[8] - 1.0) / 2.0, -1.0, 1.0);
  const double a = std::acos(c);
  if (a < 1e-14) return {0, 0, 0};
  const double f = a / (2.0 * std::sin(a));
  return {(R[7] - R[5]) * f, (R[2] - R[6]) * f, (R[3] - R[1]) * f};
}
std::array<double, 9> product(const std::array<double, 9>& A, const std::array<double, 9>& B) {
  std::array<double, 9> C{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) C[3 * i + j] += A[3 * i + k] * B[3 * k + j];
  return C;
}

}  // namespace

TEST(Elfram, CantileverTipLoadsMatchBendingPlusShear) {
  // Along x with the attitude node on +y: the section axis S is global z, T is -y. A load
  // along z bends about T (ITT, AS), a load along y about S (ISS, AT). Two-node elements with
  // the shear-locking correction and three-node elements are exact at the nodes, up to the
  // single-precision constants of the element (the Gauss rules, 14.4).
  const Direct d = channelish();
  const std::vector<double> set = directSet(d);
  const double L = 1000.0, P = 10.0;
  const double dz = P * L * L * L / (3 * kE * d.ITT) + P * L / (kG * d.AS);
  const double dy = P * L * L * L / (3 * kE * d.ISS) + P * L / (kG * d.AT);
  struct Case {
    int n, nnod, ngr;
  };
  for (const Case c : {Case{1, 2, 2}, Case{4, 2, 1}, Case{2, 3, 2}, Case{3, 3, 3}}) {
    SCOPED_TRACE(testing::Message() << c.n << " elements of " << c.nnod << " nodes, NGR " << c.ngr);
    const Line line(c.n, c.nnod, {0, 0, 0}, {L, 0, 0});
    const auto uz = cantilever(line, set, c.ngr, {0, 0, P});
    EXPECT_NEAR(uz[2] / dz, 1.0, kTol);
    EXPECT_NEAR(uz[4], -P * L * L / (2 * kE * d.ITT), kTol * dz / L);  // theta_y
    EXPECT_NEAR(uz[1], 0.0, kTol * dz);
    const auto uy = cantilever(line, set, c.ngr, {0, P, 0});
    EXPECT_NEAR(uy[1] / dy, 1.0, kTol);
    EXPECT_NEAR(uy[5], P * L * L / (2 * kE * d.ISS), kTol * dy / L);  // theta_z
    EXPECT_NEAR(uy[2], 0.0, kTol * dy);
    // Axial load.
    const auto ux = cantilever(line, set, c.ngr, {P, 0, 0});
    EXPECT_NEAR(ux[0] / (P * L / (kE * d.A)), 1.0, kTol);
  }
}

TEST(Elfram, CantileverAlongAnInclinedAxis) {
  // The same cantilever along an inclined axis with an attitude node that puts S along the
  // global direction n: a load along n deflects it as the z load above.
  const Direct d = channelish();
  const double L = 1000.0, P = 10.0;
  const double a[3] = {2.0 / 3.0, 1.0 / 3.0, 2.0 / 3.0};  // axis
  const double n[3] = {-1.0 / std::sqrt(2.0), 0.0, 1.0 / std::sqrt(2.0)};  // normal to a
  // S = unit(axis x (attitude - node 1)): the attitude node at node 1 + n x axis.
  const double att[3] = {n[1] * a[2] - n[2] * a[1], n[2] * a[0] - n[0] * a[2], n[0] * a[1] - n[1] * a[0]};
  const std::vector<double> set = directSet(d, {100 + att[0], 50 + att[1], -20 + att[2]});
  const Line line(3, 2, {100, 50, -20}, {100 + L * a[0], 50 + L * a[1], -20 + L * a[2]});
  const auto u = cantilever(line, set, 2, {P * n[0], P * n[1], P * n[2]});
  const double along = u[0] * n[0] + u[1] * n[1] + u[2] * n[2];
  EXPECT_NEAR(along / (P * L * L * L / (3 * kE * d.ITT) + P * L / (kG * d.AS)), 1.0, kTol);
  EXPECT_NEAR(u[0] * a[0] + u[1] * a[1] + u[2] * a[2], 0.0, kTol * std::fabs(along));
}

TEST(Elfram, EndTorqueTwistsAsStVenantAndVlasov) {
  const double L = 1000.0, T = 1.0e4;
  Direct d = channelish();
  // Free warping: theta = T L / (G J).
  {
    const Line line(4, 2, {0, 0, 0}, {L, 0, 0});
    const auto u = cantilever(line, directSet(d), 2, {0, 0, 0}, {T, 0, 0});
    EXPECT_NEAR(u[3] / (T * L / (kG * d.KSV)), 1.0, 1e-9);
    EXPECT_EQ(u[6], 0.0);
  }
  // Warping restrained at the root and free at the tip:
  // theta(L) = T / (G J) (L - tanh(k L) / k), k = sqrt(G J / (E Iw)).
  d.iwrp = 1;
  d.IWW = 4.0e6;
  const double k = std::sqrt(kG * d.KSV / (kE * d.IWW));
  const double theta = T / (kG * d.KSV) * (L - std::tanh(k * L) / k);
  // The rate of twist at the tip: T / (G J) (1 - 1 / cosh(k L)).
  const double rate = T / (kG * d.KSV) * (1.0 - 1.0 / std::cosh(k * L));
  struct Case {
    int n, nnod;
  };
  for (const Case c : {Case{40, 2}, Case{20, 3}}) {
    SCOPED_TRACE(c.nnod);
    const Line line(c.n, c.nnod, {0, 0, 0}, {L, 0, 0});
    const auto u = cantilever(line, directSet(d), 3, {0, 0, 0}, {T, 0, 0});
    EXPECT_NEAR(u[3] / theta, 1.0, 1e-4);
    EXPECT_NEAR(u[6] / rate, 1.0, 1e-4);
  }
}

TEST(Elfram, PassesAndTheWarpingFreedom) {
  // Without warping the psi freedoms get 1e-20 on the diagonal in passes 1 and 2 only, and
  // nothing else reaches them.
  Beam b(directSet(channelish()), 2, 2);
  b.node(1, 0, 0, 0);
  b.node(2, 100, 0, 0);
  for (int kpass : {1, 2, 3}) {
    b.E.KPASS = kpass;
    b.E.NOMAT3 = 0;
    b.run();
    const Mat K = b.matrix();
    for (int i = 0; i < 14; ++i)
      for (int j = 0; j < 14; ++j)
        if (i == 6 || i == 13 || j == 6 || j == 13) {
          EXPECT_EQ(K[i][j], i == j && kpass <= 2 ? 1e-20 : 0.0) << kpass << " " << i << " " << j;
        }
  }
  // Pass 3 of a linear group: the stresses of the displacements stored, the W word cleared,
  // the reference Jacobian written.
  b.E.KPASS = 3;
  b.E.KLIN = 0;
  b.EDIS[7] = 0.01;  // node 2 u_x
  b.wa(1, 24) = 5.0;
  b.run();
  for (int ip = 1; ip <= 2; ++ip) {
    EXPECT_NEAR(b.wa(ip, 17), kE * 100.0 * 0.01 / 100.0, 1e-9);  // N
    EXPECT_EQ(b.wa(ip, 24), 0.0);
    EXPECT_DOUBLE_EQ(b.wa(ip, 25), 50.0);
  }
  EXPECT_NEAR(b.ELOD[7], kE * 100.0 * 0.01 / 100.0, 1e-9);
  EXPECT_NEAR(b.ELOD[0], -kE * 100.0 * 0.01 / 100.0, 1e-9);
}

TEST(Elfram, RigidMotionsUnderLargeRotations) {
  // A bent and twisted element moved rigidly through a large rotation keeps its strains: the
  // co-rotational resultants equal those of the small state.
  const Direct d = channelish();
  Beam ref(directSet(d), 2, 2);
  ref.node(1, 0, 0, 0);
  ref.node(2, 100, 0, 0);
  ref.E.KPASS = 1;
  ref.E.KLIN = 0;
  ref.E.MODEX = 3;
  // A small deformation: stretch, bending both ways, twist.
  const double eps = 1e-6;
  const double small[14] = {0, 0, 0, 0, 0, 0, 0, 100 * eps, 30 * eps, -20 * eps, 2 * eps, 0.4 * eps, 0.6 * eps, 0};
  for (int i = 0; i < 14; ++i) ref.EDIS[i] = small[i];
  ref.run();

  const double rv[3] = {0.6, -0.9, 1.1};
  const auto R = rotation(rv);
  Beam big(directSet(d), 2, 2);
  big.E = ref.E;
  big.E.NLOPT = 3;
  for (int j = 0; j < 2; ++j) {
    const double X0[3] = {100.0 * j, 0, 0};
    const double u[3] = {small[7 * j], small[7 * j + 1], small[7 * j + 2]};
    double x[3];
    for (int i = 0; i < 3; ++i)
      x[i] = R[3 * i] * (X0[0] + u[0]) + R[3 * i + 1] * (X0[1] + u[1]) + R[3 * i + 2] * (X0[2] + u[2]);
    big.node(j + 1, x[0], x[1], x[2]);
    for (int i = 0; i < 3; ++i) big.EDIS[7 * j + i] = x[i] - X0[i];
    const auto Rj = product(R, rotation(&small[7 * j + 3]));
    const auto r = rotationVector(Rj);
    for (int i = 0; i < 3; ++i) big.EDIS[7 * j + 3 + i] = r[i];
  }
  // The attitude node turns with the element: the reference frame is that of the start.
  big.run();
  for (int k = 17; k <= 22; ++k) {
    const double scale = std::fabs(ref.wa(1, k)) + kE * d.A * eps;
    EXPECT_NEAR(big.wa(1, k), ref.wa(1, k), 2e-3 * scale) << "word " << k;
  }
  EXPECT_GT(std::fabs(ref.wa(1, 17)), 0.0);

  // The pure rigid motion leaves no forces.
  Beam rigid = big;
  for (int j = 0; j < 2; ++j) {
    const double X0[3] = {100.0 * j, 0, 0};
    double x[3];
    for (int i = 0; i < 3; ++i) x[i] = R[3 * i] * X0[0];
    rigid.node(j + 1, x[0], x[1], x[2]);
    for (int i = 0; i < 3; ++i) {
      rigid.EDIS[7 * j + i] = x[i] - X0[i];
      rigid.EDIS[7 * j + 3 + i] = rv[i];
    }
  }
  rigid.WA.assign(rigid.WA.size(), 0.0);
  rigid.run();
  for (int i = 0; i < 14; ++i) EXPECT_NEAR(rigid.ELOD[i], 0.0, 1e-6) << i;
}

TEST(Elfram, LumpedAndConsistentMass) {
  const Direct d = channelish();
  const double rho = 7.85e-9, L = 300.0;
  for (int nnod : {2, 3}) {
    Beam b(directSet(d), nnod, 3);
    b.node(1, 0, 0, 0);
    b.node(2, L, 0, 0);
    if (nnod == 3) b.node(3, L / 2, 0, 0);
    b.E.KPASS = 5;
    b.E.IMASS = 1;
    b.run();
    const double m = rho * d.A * L;
    for (int j = 1; j <= nnod; ++j)
      for (int c = 1; c <= 7; ++c) {
        const double share = nnod == 2 ? 0.5 : j == 3 ? 0.5 : 0.25;
        EXPECT_NEAR(b.S[7 * (j - 1) + c - 1], c <= 3 ? share * m : 0.0, kTol * m) << nnod << j << c;
      }
    // The consistent mass of a rigid translation is the element's mass.
    b.E.IMASS = 3;
    b.run();
    const Mat M = b.matrix();
    double total = 0.0;
    for (int i = 0; i < 7 * nnod; ++i)
      for (int j = 0; j < 7 * nnod; ++j)
        if (i % 7 == 1 && j % 7 == 1) total += M[i][j];
    EXPECT_NEAR(total / m, 1.0, kTol);
  }
}

TEST(Elfram, FibrePathMatchesTheElasticSectionBelowYield) {
  // A channel with warping, sampled by fibres: below yield its resultants, forces and
  // stiffness are those of the elastic median-line section (whose two points per wall sit at
  // the single-precision 1/sqrt(3)).
  const double b = 50, h = 100, t = 4;
  const std::vector<Segment> segs = {{1, 2, t, 5, 3}, {1, 3, t, 5, 3}, {2, 4, t, 4, 2}, {3, 5, t, 4, 2}};
  std::vector<double> set = medianSet({{10, 0}, {10, h / 2}, {10, -h / 2}, {10 + b, h / 2}, {10 + b, -h / 2}},
                                      segs, 1, 1);
  completeSet(set);
  const int nf = 2 * 15 + 2 * 8, nwg = 25 + 3 * nf;
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  double dis[14];
  for (double& v : dis) v = 1e-5 * u(rng);
  Beam el(set, 2, 3, nwg, 1), fi(set, 2, 3, nwg, 4);
  for (Beam* x : {&el, &fi}) {
    x->node(1, 0, 0, 0);
    x->node(2, 400, 0, 0);
    x->E.KPASS = 1;
    x->E.KLIN = 0;
    x->E.MODEX = 3;
    for (int i = 0; i < 14; ++i) x->EDIS[i] = dis[i];
    x->run();
  }
  for (int ip = 1; ip <= 3; ++ip)
    for (int k = nwg - 8; k <= nwg - 2; ++k)
      EXPECT_NEAR(fi.wa(ip, k), el.wa(ip, k), kTol * (std::fabs(el.wa(ip, k)) + 1.0)) << ip << " " << k;
  for (int i = 0; i < 14; ++i) EXPECT_NEAR(fi.ELOD[i], el.ELOD[i], kTol * (std::fabs(el.ELOD[i]) + 1.0)) << i;
  for (int i = 0; i < 105; ++i) EXPECT_DOUBLE_EQ(fi.S[i], el.S[i]) << i;
}

TEST(Elfram, RectangleReachesItsPlasticMoment) {
  // A b x h rectangle as one wall along T with 21 stations, bent about S by a growing
  // curvature (node 2 turned about global y, with the deflection that keeps the shear zero):
  // the moment approaches sigma_y b h^2 / 4 and stays there, never above it.
  const double b = 10, h = 40, sy = 240.0, L = 100.0;
  const int nst = 41, nly = 1;
  std::vector<double> set = medianSet({{0, -h / 2}, {0, h / 2}}, {{1, 2, b, nst, nly}}, 0, 1, 0, {0, 0, 1});
  completeSet(set, 4, 25 + 3 * nst * nly, 1);
  const int nwg = 25 + 3 * nst * nly;
  Beam x(set, 2, 1, nwg, 4);
  x.PROPM = {kE, kNu, sy, 0.0, 7.85e-9};
  x.node(1, 0, 0, 0);
  x.node(2, L, 0, 0);
  // Initial yield stresses as the input leaves them.
  {
    const int mps = 1, gps = 1, lm[21] = {}, marks = 0, nele = 1, nmp = 5, ngq = static_cast<int>(set.size());
    const int nnm = 3, ndf = 21, nwa = nwg, ngr = 1, ngt = nst * nly, nv = 6, blk = 18, nsets = 0, kind = 5;
    const double none = 0.0;
    x.bind();
    BMGATH(x.PROPM.data(), set.data(), &mps, &gps, lm, x.WA.data(), &marks, &none, 4, nele, 1, 1, nmp, ngq,
           nnm, ndf, nwg, nwa, ngr, ngt, nv, blk, nsets, kind);
  }
  EXPECT_EQ(x.wa(1, 11), sy);
  x.E.KPASS = 2;
  x.E.KLIN = 0;
  x.E.MODEX = 3;
  // With the attitude node on +z, S is global -y; bending about S turns about -y: theta_y =
  // -kappa L with u_z = kappa L^2 / 2 keeps the shear at the pole zero.
  const double ky = sy / (kE * h / 2);  // first yield
  const double Mp = sy * b * h * h / 4, My = sy * b * h * h / 6;
  double last = 0.0;
  for (double f : {0.5, 1.0, 2.0, 5.0, 20.0, 100.0, 400.0}) {
    const double kappa = f * ky;
    x.EDIS[7 + 4] = -kappa * L;
    x.EDIS[7 + 2] = kappa * L * L / 2;
    x.run();
    const double M = std::fabs(x.wa(1, nwg - 5));
    EXPECT_NEAR(x.wa(1, nwg - 7), 0.0, 1e-6 * Mp / h);  // no shear forces
    EXPECT_NEAR(x.wa(1, nwg - 6), 0.0, 1e-6 * Mp / h);
    if (f <= 1.0) {
      EXPECT_NEAR(M, kE * b * h * h * h / 12 * kappa, 1e-6 * My);
    }
    EXPECT_LE(M, Mp * (1 + 1e-9));
    EXPECT_GE(M, last - 1e-9 * Mp);
    last = M;
  }
  EXPECT_NEAR(last / Mp, 1.0, 2e-3);

  // With MODEX 2 every fibre stays elastic.
  Beam lin(set, 2, 1, nwg, 4);
  lin.PROPM = x.PROPM;
  lin.node(1, 0, 0, 0);
  lin.node(2, L, 0, 0);
  lin.E.KPASS = 2;
  lin.E.KLIN = 0;
  lin.E.MODEX = 2;
  lin.EDIS[7 + 4] = -5 * ky * L;
  lin.EDIS[7 + 2] = 5 * ky * L * L / 2;
  lin.run();
  EXPECT_NEAR(std::fabs(lin.wa(1, nwg - 5)), kE * b * h * h * h / 12 * 5 * ky, 1e-6 * My);
}

TEST(Elfram, ElementsTheRoutineDoesNotServeStopTheRun) {
  struct Case {
    const char* what;
    std::function<void(Beam&)> edit;
  };
  const std::vector<Case> cases = {
      {"four nodes", [](Beam& b) { b.E.NNOD = 4, b.E.NDOFE = 28; }},
      {"freedoms not 7 per node", [](Beam& b) { b.E.NDOFE = 12; }},
      {"order 11", [](Beam& b) { b.E.NGR = 11; }},
      {"WA too short", [](Beam& b) { b.E.NWA = 40; }},
      {"station blocks too short", [](Beam& b) { b.E.NWG = 24; }},
      {"curve-based material", [](Beam& b) { b.E.MTMOD = 5; }},
      {"fibre material on a direct set", [](Beam& b) { b.E.MTMOD = 4; }},
      {"warping code 2", [](Beam& b) { b.PROPG[4] = 2.0; }},
      {"mass type 4", [](Beam& b) { b.E.KPASS = 5, b.E.IMASS = 4; }},
      {"no Young's modulus", [](Beam& b) { b.PROPM[0] = 0.0; }},
      {"attitude node on the axis", [](Beam& b) { b.PROPG[1] = 50.0, b.PROPG[2] = 0.0; }},
      {"coincident nodes", [](Beam& b) { b.node(2, 0, 0, 0); }},
  };
  for (const Case& c : cases) {
    Beam b(directSet(channelish()), 2, 2);
    b.node(1, 0, 0, 0);
    b.node(2, 100, 0, 0);
    c.edit(b);
    EXPECT_THROW(b.run(), EngineStop) << c.what;
  }
  Beam ok(directSet(channelish()), 2, 2);
  ok.node(1, 0, 0, 0);
  ok.node(2, 100, 0, 0);
  EXPECT_NO_THROW(ok.run());
}

TEST(Rotvec, AxisAndAngle) {
  const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double axis[3], angle = -1.0;
  ROTVEC(I, axis, angle);
  EXPECT_EQ(angle, 0.0);
  EXPECT_EQ(axis[0], 1.0);
  // Half a turn about y (column by column).
  const double Y[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
  ROTVEC(Y, axis, angle);
  EXPECT_EQ(angle, 3.1415927410125732);
  EXPECT_EQ(axis[0], 0.0);
  EXPECT_EQ(axis[1], 1.0);
  EXPECT_EQ(axis[2], 0.0);
  // A general rotation gives back its vector.
  const double rv[3] = {0.3, -0.5, 0.8};
  const auto R = rotation(rv);
  const double Rc[9] = {R[0], R[3], R[6], R[1], R[4], R[7], R[2], R[5], R[8]};
  ROTVEC(Rc, axis, angle);
  const double a = std::sqrt(0.98);
  EXPECT_NEAR(angle, a, 1e-12);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(axis[i], rv[i] / a, 1e-12);
}

// EXTL2 carries a linear field from the two Gauss points of the rule's table to either end
// node, up to the table's single-precision point, and gives the weights 1/2 -+ sqrt(3)/2.
TEST(Extl2, LinearFieldReachesBothEnds) {
  auto field = [](double xi) { return 0.75 - 2.5 * xi; };
  const double g = kGaussPoint[2][2];
  ASSERT_EQ(kGaussPoint[2][1], -kGaussPoint[2][2]);
  for (const int node : {1, 2}) {
    double w[2];
    EXTL2(w, node);
    EXPECT_NEAR(w[0] * field(-g) + w[1] * field(g), field(node == 1 ? -1.0 : 1.0), 1e-6) << node;
    EXPECT_NEAR(w[0] + w[1], 1.0, 1e-15) << node;
  }
  double w[2];
  EXTL2(w, 2);
  EXPECT_NEAR(w[0], -0.3660254, 5e-8);
  EXPECT_NEAR(w[1], 1.3660254, 5e-8);
}

// Station strains: the reduced points' strain parts by their weights; with warping the last two
// come from rows 6 and 7 of B and the displacements.
TEST(Bmstrn, ReducedPointsAndWarpingRows) {
  frame::Point red[2];
  for (int i = 0; i < 6; ++i) {
    red[0].strain[i] = 1.0 + i;
    red[1].strain[i] = -2.0 * (i + 1);
  }
  frame::Station st;
  st.nred = 2;
  st.red = red;
  st.h[0] = 0.25;
  st.h[1] = 0.75;
  constexpr int ND = 14;
  double B[7 * ND] = {}, EDIS[ND];
  for (int i = 1; i <= ND; ++i) {
    B[7 * (i - 1) + 5] = 0.5 * i;   // row 6
    B[7 * (i - 1) + 6] = 1.0 / i;   // row 7
    EDIS[i - 1] = i % 3 - 1.0;
  }
  double eps[7];
  for (const bool warp : {false, true}) {
    SCOPED_TRACE(warp);
    st.warp = warp;
    std::fill(eps, eps + 7, 99.0);
    frame::BMSTRN(st, B, EDIS, ND, eps);
    for (int i = 1; i <= 5; ++i) EXPECT_DOUBLE_EQ(eps[i - 1], 0.25 * i - 0.75 * 2.0 * i) << i;
    double twist = 0.25 * 6 - 0.75 * 12, warping = 0.0;
    if (warp) {
      twist = 0.0;
      for (int i = 1; i <= ND; ++i) {
        twist += 0.5 * i * (i % 3 - 1.0);
        warping += (i % 3 - 1.0) / i;
      }
    }
    EXPECT_DOUBLE_EQ(eps[5], twist);
    EXPECT_DOUBLE_EQ(eps[6], warping);
  }
}

// Sectorial propagation: the end value of a segment becomes the start value of the later
// segments that start at its end point, and of no others.
TEST(Bmsprp, EndValueReachesTheSegmentsThatStartThere) {
  // Four points, three segments 1-2, 2-3, 2-4 (words as the set stores them).
  constexpr int NGQ = 80;
  double set[NGQ] = {};
  auto w = [&](int k) -> double& { return set[k - 1]; };
  w(6) = 4;
  w(7) = 3;
  const int seg[3][2] = {{1, 2}, {2, 3}, {2, 4}};
  for (int j = 1; j <= 3; ++j) {
    w(3 * 4 + 12 + 5 * (j - 1)) = seg[j - 1][0];
    w(3 * 4 + 12 + 5 * (j - 1) + 1) = seg[j - 1][1];
  }
  const int P = 3 * 4 + 5 * 3 + 12;
  auto wa = [&](int j) { return w(P + 17 + 5 * (j - 1) + 3); };
  auto wb = [&](int j) { return w(P + 17 + 5 * (j - 1) + 4); };
  frame::BMSPRP(set, NGQ, 1, 5.0);
  EXPECT_EQ(wb(1), 5.0);
  EXPECT_EQ(wa(2), 5.0);
  EXPECT_EQ(wa(3), 5.0);
  EXPECT_EQ(wa(1), 0.0);
  frame::BMSPRP(set, NGQ, 2, 7.0);
  EXPECT_EQ(wb(2), 7.0);
  EXPECT_EQ(wa(3), 5.0) << "segment 3 starts at point 2, not at point 3";
  frame::BMSPRP(set, NGQ, 3, -1.0);
  EXPECT_EQ(wb(3), -1.0);
  EXPECT_EQ(wb(1), 5.0);
  BMNULL();
}

// Orientation vector: from the attitude point, or from the plane of a curved three-node element
// (signed by the attitude vector); a mid node within the chord tolerance keeps the attitude.
TEST(Bmornt, AttitudeOrElementPlane) {
  double set[31] = {};
  const frame::Section sec(set, 31);
  struct Case {
    const char* name;
    int nnod;
    double mid[3], attitude[3], want[3];
  };
  const Case cases[] = {
      {"TwoNodes", 2, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"TwoNodesTilted", 2, {0, 0, 0}, {5, 0, -3}, {0, 1, 0}},
      {"CurvedUp", 3, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}},
      {"CurvedAttitudeBelow", 3, {1, 1, 0}, {0, -1, 0}, {0, 0, -1}},
      {"CurvedOutOfPlane", 3, {1, 0, 1}, {0, 1, 0}, {0, 1, 0}},
      {"StraightWithinTolerance", 3, {1, 1e-6, 0}, {0, 0, 1}, {0, -1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int k = 0; k < 3; ++k) set[1 + k] = c.attitude[k];
    const double X0[9] = {0, 0, 0, 2, 0, 0, c.mid[0], c.mid[1], c.mid[2]};
    double e[3];
    frame::BMORNT(sec, X0, c.nnod, e);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(e[k], c.want[k], 1e-15) << k;
  }
  // An attitude point on the axis leaves no direction.
  set[1] = 7.0, set[2] = set[3] = 0.0;
  const double X0[6] = {0, 0, 0, 2, 0, 0};
  double e[3];
  frame::BMORNT(sec, X0, 2, e);
  EXPECT_EQ(frame::dot3(e, e), 0.0);
}

// Segment geometry about a point: ends, mid values, length and direction values.
TEST(Bmsgeo, SegmentAboutAPoint) {
  // Two points (0, 0) and (3, 4), one segment 2 -> 1.
  double set[60] = {};
  set[5] = 2, set[6] = 1;
  set[12] = 0, set[13] = 0;  // point 1 (s, t)
  set[15] = 3, set[16] = 4;  // point 2
  set[3 * 2 + 12 - 1] = 2, set[3 * 2 + 12] = 1;
  const frame::Section sec(set, 60);
  frame::SegmentGeometry g;
  frame::BMSGEO(sec, 1, 1.0, 1.0, g);
  EXPECT_EQ(g.sA, 2.0);
  EXPECT_EQ(g.tA, 3.0);
  EXPECT_EQ(g.sB, -1.0);
  EXPECT_EQ(g.tB, -1.0);
  EXPECT_EQ(g.sm, 0.5);
  EXPECT_EQ(g.tm, 1.0);
  EXPECT_EQ(g.L, 5.0);
  EXPECT_DOUBLE_EQ(g.Q, 0.6);
  EXPECT_DOUBLE_EQ(g.R, -0.8);
}

// Fibre return mapping against the closed forms of linear hardening: a uniaxial trial stress
// returns to sigma_y + H (s - sigma_y) / (E + H), a pure shear one to tau = sigma_y' / sqrt(3)
// with sigma_y' = sigma_y + H (sqrt(3) t - sigma_y) / (3 G + H); a fibre that softens to no
// strength carries nothing.
TEST(Bmfret, ReturnsOntoTheHardenedYieldSurface) {
  frame::FibreStation fs;
  fs.E = 200000.0, fs.G = 80000.0, fs.H = 2000.0;
  const double sy = 200.0;
  {
    double sig = 0, tau = 0, sigy = sy;
    const frame::Plastic p = frame::BMFRET(fs, 300.0, 0.0, sig, tau, sigy);
    const double want = sy + fs.H * (300.0 - sy) / (fs.E + fs.H);
    EXPECT_TRUE(p.on);
    EXPECT_NEAR(sig, want, 1e-9 * want);
    EXPECT_EQ(tau, 0.0);
    EXPECT_NEAR(sigy, want, 1e-9 * want);
  }
  {
    double sig = 0, tau = 0, sigy = sy;
    const double t = 150.0;
    frame::BMFRET(fs, 0.0, t, sig, tau, sigy);
    const double syn = sy + fs.H * (std::sqrt(3.0) * t - sy) / (3.0 * fs.G + fs.H);
    EXPECT_EQ(sig, 0.0);
    EXPECT_NEAR(tau, syn / std::sqrt(3.0), 1e-9 * syn);
    EXPECT_NEAR(sigy, syn, 1e-9 * syn);
  }
  {
    frame::FibreStation soft = fs;
    soft.H = -100000.0;
    double sig = 5, tau = 5, sigy = 10.0;
    const frame::Plastic p = frame::BMFRET(soft, 1000.0, 0.0, sig, tau, sigy);
    EXPECT_EQ(sig, 0.0);
    EXPECT_EQ(tau, 0.0);
    EXPECT_EQ(p.dss, soft.E);
    EXPECT_EQ(p.dtt, soft.G);
  }
}
