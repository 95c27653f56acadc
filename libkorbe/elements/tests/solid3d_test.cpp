// The 3-D solid element routine: stiffness against closed forms and against each other,
// rigid-body modes, patch tests, Green-Lagrange consistency, initial strains, mass, the
// elastic-perfectly plastic cube, and the checks that stop the run.
#include "elements/solid3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "control/engstop.h"
#include "solidfix.h"

using namespace solidfix;

namespace {

const std::vector<int> kTet10 = {5, 6, 7, 8, 9, 10};
const std::vector<int> kWdg15 = {7, 8, 9, 10, 11, 12, 13, 14, 15};
const std::vector<int> kHex20 = {9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
const std::vector<int> kHex21 = {9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};

// Gradients of the linear shape functions of a 4-node tetrahedron (rows 1 to 3 of the inverse
// of [1 x y z]: grad N_k = (Ci[1][k], Ci[2][k], Ci[3][k])) and its volume.
struct Tet4 {
  Mat Ci;
  double V;
};
Tet4 tet4(const Solid& e) {
  Mat C = zeros(4, 4);
  double J[3][3];
  for (int i = 0; i < 4; ++i) {
    C[i][0] = 1.0;
    for (int j = 0; j < 3; ++j) C[i][j + 1] = e.x(i + 1, j + 1);
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) J[i][j] = C[i + 1][j + 1] - C[0][j + 1];
  return {inverse(C), det3(J) / 6.0};
}

// Linear stiffness of a 4-node tetrahedron from textbook formulas: B (6 x 12) from the
// gradients, K = B^T D B V.
Mat tet4ClosedForm(const Solid& e, const Mat& D) {
  const auto [Ci, V] = tet4(e);
  Mat B = zeros(6, 12);
  for (int k = 0; k < 4; ++k) {
    const double nx = Ci[1][k], ny = Ci[2][k], nz = Ci[3][k];
    B[0][3 * k] = nx;
    B[1][3 * k + 1] = ny;
    B[2][3 * k + 2] = nz;
    B[3][3 * k] = ny;
    B[3][3 * k + 1] = nx;
    B[4][3 * k] = nz;
    B[4][3 * k + 2] = nx;
    B[5][3 * k + 1] = nz;
    B[5][3 * k + 2] = ny;
  }
  Mat K = mul(transpose(B), mul(D, B));
  for (auto& r : K)
    for (double& v : r) v *= V;
  return K;
}

// The six rigid-body modes at the element's nodes.
std::vector<std::vector<double>> rigidModes(const Solid& e) {
  std::vector<std::vector<double>> m(6, std::vector<double>(e.E.NDOFE, 0.0));
  for (int k = 1; k <= e.E.NNOD; ++k) {
    const double x = e.x(k, 1), y = e.x(k, 2), z = e.x(k, 3);
    const int u = 3 * (k - 1);
    for (int d = 0; d < 3; ++d) m[d][u + d] = 1.0;
    m[3][u + 1] = -z, m[3][u + 2] = y;  // about x
    m[4][u] = z, m[4][u + 2] = -x;      // about y
    m[5][u] = -y, m[5][u + 1] = x;      // about z
  }
  return m;
}

std::vector<double> times(const Mat& K, const std::vector<double>& v) {
  std::vector<double> r(K.size(), 0.0);
  for (size_t i = 0; i < K.size(); ++i)
    for (size_t j = 0; j < v.size(); ++j) r[i] += K[i][j] * v[j];
  return r;
}

Mat stiffness(Solid& e) {
  e.clearOutputs();
  ELSOLD(e.E);
  return e.matrix();
}

void setAnisotropic(Solid& e, const Mat& D, int mtmod = 10) {
  e.E.MTMOD = mtmod;
  packD(D, e.PROPM.data());
}

}  // namespace

TEST(Solid3d, Tet4StiffnessIsTheConstantStrainClosedForm) {
  for (const bool aniso : {false, true}) {
    Solid e(3, {});
    const Mat D = aniso ? randomSpd(5) : isotropicD(2000.0, 0.3);
    if (aniso) setAnisotropic(e, D);
    const Mat K = stiffness(e);
    const Mat ref = tet4ClosedForm(e, D);
    EXPECT_LT(maxDiff(K, ref), 1e-12 * maxAbs(ref)) << (aniso ? "MTMOD 10" : "MTMOD 1");
    EXPECT_EQ(e.E.ISTYP, 0);
  }
}

TEST(Solid3d, LinearPathEqualsBMatrixPath) {
  // Gradient-product integrals turned into the stiffness once per element (NLOPT 0) against
  // B^T D B at every point (NLOPT 1 with zero displacements), on curved elements; and the
  // 21 coefficients of an isotropic material against the isotropic model.
  struct Case {
    int kshape;
    std::vector<int> nodex;
  };
  const Case cases[] = {{3, kTet10}, {3, {5, 7, 10}}, {4, kWdg15}, {5, kHex20}, {5, kHex21}};
  for (const Case& c : cases) {
    for (const int mtmod : {1, 10}) {
      Solid e(c.kshape, c.nodex, 0.05);
      const Mat D = mtmod == 1 ? isotropicD(2000.0, 0.3) : randomSpd(11);
      if (mtmod == 10) setAnisotropic(e, D);
      const Mat k0 = stiffness(e);
      e.E.NLOPT = 1;
      const Mat k1 = stiffness(e);
      EXPECT_LT(maxDiff(k0, k1), 1e-12 * maxAbs(k1)) << "shape " << c.kshape << " MTMOD " << mtmod;
    }
    Solid iso(c.kshape, c.nodex, 0.05);
    const Mat kIso = stiffness(iso);
    Solid as10(c.kshape, c.nodex, 0.05);
    setAnisotropic(as10, isotropicD(2000.0, 0.3));
    const Mat kAs10 = stiffness(as10);
    EXPECT_LT(maxDiff(kIso, kAs10), 1e-12 * maxAbs(kIso)) << "shape " << c.kshape;
  }
}

TEST(Solid3d, PlasticMaterialInALinearRunHasTheElasticStiffness) {
  // MTMOD 3 with MODEX 2 on the linear path (and on the B path) gives the stiffness of its
  // Lame constants, the same as the elastic model.
  for (const int nlopt : {0, 1}) {
    Solid el(3, kTet10, 0.05), pl(3, kTet10, 0.05);
    for (int p = 0; p < 4; ++p) pl.WA[p * pl.E.NWG + 12] = 20.0;
    pl.E.MTMOD = 3;
    el.E.NLOPT = pl.E.NLOPT = nlopt;
    const Mat ke = stiffness(el), kp = stiffness(pl);
    EXPECT_LT(maxDiff(ke, kp), 1e-12 * maxAbs(ke)) << "NLOPT " << nlopt;
    // Pass 2 on the linear path delivers the stiffness as well.
    el.E.KPASS = 2;
    EXPECT_LT(maxDiff(ke, stiffness(el)), 1e-12 * maxAbs(ke)) << "NLOPT " << nlopt;
  }
}

TEST(Solid3d, RigidBodyModesAndRank) {
  // The rigid-body modes carry no force. Six zero eigenvalues and no spurious mode: rank 6 for
  // the 4-node tetrahedron (1 point), 24 for the 10-node tetrahedron (4 points), the number of
  // freedoms less 6 for the 6-node wedge and the 8-node hexahedron. The default rules of the
  // 15-node wedge (6 points) and the 20-node hexahedron (8 points) limit their rank to six
  // strains per point, 36 and 48; the 20-node hexahedron with 3 x 3 x 3 points has rank 54.
  struct Case {
    int kshape;
    std::vector<int> nodex;
    int rank, order;
  };
  const Case cases[] = {{3, {}, 6, 0},  {3, kTet10, 24, 0}, {4, {}, 12, 0},    {4, kWdg15, 36, 0},
                        {5, {}, 18, 0}, {5, kHex20, 48, 0}, {5, kHex20, 54, 3}};
  for (const Case& c : cases) {
    Solid e(c.kshape, c.nodex, 0.05);
    e.E.NGR = e.E.NGS = e.E.NGT = c.order;
    const Mat K = stiffness(e);
    const double scale = maxAbs(K);
    for (const auto& mode : rigidModes(e))
      for (double f : times(K, mode)) ASSERT_NEAR(f, 0.0, 1e-10 * scale) << "shape " << c.kshape;
    const std::vector<double> ev = eigenvalues(K);
    int zero = 0;
    for (double v : ev) zero += std::fabs(v) < 1e-9 * ev.back();
    EXPECT_EQ(zero, e.E.NDOFE - c.rank) << "shape " << c.kshape << " nodes " << e.E.NNOD;
    EXPECT_EQ(static_cast<int>(ev.size()) - zero, c.rank);
    EXPECT_GT(ev.front(), -1e-9 * ev.back());
  }
}

TEST(Solid3d, UniaxialPatchGivesTheExactStressAtEveryPoint) {
  // u = e0 x, v = w = -nu e0 (y, z): every point of a curved element carries sigma_xx = E e0
  // and nothing else, and the internal forces are K u.
  struct Case {
    int kshape;
    std::vector<int> nodex;
    int points;
  };
  const Case cases[] = {{3, kTet10, 4}, {4, kWdg15, 6}, {5, kHex20, 8}, {5, kHex21, 8}};
  const double E = 2000.0, nu = 0.3, e0 = 1.0e-3;
  for (const Case& c : cases) {
    Solid e(c.kshape, c.nodex, 0.08);
    for (int k = 1; k <= e.E.NNOD; ++k) {
      e.EDIS[3 * k - 3] = e0 * e.x(k, 1);
      e.EDIS[3 * k - 2] = -nu * e0 * e.x(k, 2);
      e.EDIS[3 * k - 1] = -nu * e0 * e.x(k, 3);
    }
    const Mat K = stiffness(e);
    for (int p = 0; p < c.points; ++p)
      for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(e.WA[p * e.E.NWG + i], i == 0 ? E * e0 : 0.0, 1e-11)
            << "shape " << c.kshape << " point " << p + 1 << " component " << i + 1;
    const std::vector<double> f =
        times(K, std::vector<double>(e.EDIS.begin(), e.EDIS.begin() + e.E.NDOFE));
    for (int j = 0; j < e.E.NDOFE; ++j) EXPECT_NEAR(e.ELOD[j], f[j], 1e-12 * E);
  }
}

TEST(Solid3d, IntegrationRuleChoice) {
  // Points written by a step pass: a 4-node tetrahedron 1, with the group orders 1 x 1 x 5
  // five, a 10-node tetrahedron 4, a wedge 6, a hexahedron 8 (or the group orders).
  struct Case {
    int kshape;
    std::vector<int> nodex;
    int ngr, ngs, ngt, points;
  };
  const Case cases[] = {{3, {}, 0, 0, 0, 1},      {3, {}, 1, 1, 5, 5},     {3, {}, 1, 1, 4, 4},
                        {3, kTet10, 0, 0, 0, 4},  {3, {5, 9}, 0, 0, 0, 4}, {4, {}, 0, 0, 0, 6},
                        {4, kWdg15, 3, 1, 2, 14}, {5, {}, 0, 0, 0, 8},     {5, {}, 3, 2, 1, 6}};
  for (const Case& c : cases) {
    Solid e(c.kshape, c.nodex);
    e.E.NGR = c.ngr, e.E.NGS = c.ngs, e.E.NGT = c.ngt;
    std::fill(e.WA.begin(), e.WA.end(), -7.0);
    e.EDIS[0] = 1e-3;  // a nonzero stress at every point
    stiffness(e);
    int written = 0;
    for (int p = 0; p < 20; ++p) written += e.WA[p * e.E.NWG] != -7.0;
    EXPECT_EQ(written, c.points) << "shape " << c.kshape << " orders " << c.ngr << c.ngs << c.ngt;
  }
}

TEST(Solid3d, KlinOneGivesZeroStrainsAndStillTheStiffness) {
  Solid e(3, kTet10, 0.05);
  const Mat K = stiffness(e);
  for (int j = 0; j < e.E.NDOFE; ++j) e.EDIS[j] = 1e-3 * std::sin(j + 1.0);
  std::fill(e.WA.begin(), e.WA.end(), 5.0);
  e.E.KLIN = 1;
  const Mat K1 = stiffness(e);
  EXPECT_LT(maxDiff(K, K1), 1e-12 * maxAbs(K));
  for (int p = 0; p < 4; ++p)
    for (int i = 0; i < 6; ++i) EXPECT_EQ(e.WA[p * e.E.NWG + i], 0.0);
}

TEST(Solid3d, GreenLagrangeTangentIsTheDerivativeOfTheForces) {
  // NLOPT 2: the tangent (material plus geometric stiffness) against central differences of
  // the internal forces, on a curved 10-node tetrahedron and a 20-node hexahedron.
  for (const auto& [kshape, nodex] : {std::pair{3, kTet10}, std::pair{5, kHex20}}) {
    Solid e(kshape, nodex, 0.05);
    e.E.NLOPT = 2;
    const int n = e.E.NDOFE;
    for (int j = 0; j < n; ++j) e.EDIS[j] = 0.02 * std::sin(1.7 * j + 0.3);
    const Mat K = stiffness(e);
    const std::vector<double> u0(e.EDIS.begin(), e.EDIS.end());
    const double h = 1e-6;
    double worst = 0.0, scale = maxAbs(K);
    for (int j = 0; j < n; ++j) {
      std::vector<double> fp, fm;
      for (const double sgn : {1.0, -1.0}) {
        e.EDIS = u0;
        e.EDIS[j] += sgn * h;
        e.E.NOMAT1 = 1;
        e.clearOutputs();
        ELSOLD(e.E);
        (sgn > 0 ? fp : fm).assign(e.ELOD.begin(), e.ELOD.begin() + n);
      }
      for (int i = 0; i < n; ++i)
        worst = std::max(worst, std::fabs((fp[i] - fm[i]) / (2 * h) - K[i][j]));
    }
    EXPECT_LT(worst, 1e-6 * scale) << "shape " << kshape;
    // The geometric part is there: the tangent differs from the material stiffness alone.
    e.EDIS = u0;
    e.E.NOMAT1 = 0;
    e.E.NLOPT = 1;
    EXPECT_GT(maxDiff(stiffness(e), K), 1e-4 * scale);
  }
}

TEST(Solid3d, GreenLagrangeAtZeroDisplacementIsTheBPath) {
  Solid e(5, kHex20, 0.05);
  e.E.NLOPT = 1;
  const Mat k1 = stiffness(e);
  e.E.NLOPT = 2;
  const Mat k2 = stiffness(e);
  EXPECT_LT(maxDiff(k1, k2), 1e-12 * maxAbs(k1));
}

TEST(Solid3d, InitialStrains) {
  const Mat D = isotropicD(2000.0, 0.3);
  const double e0[6] = {1e-3, -2e-4, 5e-4, 3e-4, -1e-4, 2e-4};
  auto setE0 = [&](Solid& e) {
    for (int p = 0; p < 4; ++p)
      for (int i = 0; i < 6; ++i) e.WA[p * e.E.NWG + 6 + i] = e0[i];
  };
  // NCO 1 with FACEPS 1 and no displacement: sigma = -D e0; with FACEPS 0 no effect.
  for (const double faceps : {1.0, 0.0}) {
    Solid e(3, kTet10, 0.05);
    setE0(e);
    e.E.NCO = 1;
    e.E.FACEPS = faceps;
    e.E.KPASS = 3;
    e.E.NOMAT3 = 1;
    stiffness(e);
    for (int p = 0; p < 4; ++p)
      for (int i = 0; i < 6; ++i) {
        double ref = 0;
        for (int j = 0; j < 6; ++j) ref -= faceps * D[i][j] * e0[j];
        EXPECT_NEAR(e.WA[p * e.E.NWG + i], ref, 1e-12) << faceps << " " << p << " " << i;
      }
  }
  // NCO 3 with ITOPT 2 splits the forces of the B path into a total-strain part (ELOD) and an
  // initial-strain part (ELODI): ELOD - FACCUR ELODI is the force of the unsplit stress.
  Solid a(3, kTet10, 0.05), b(3, kTet10, 0.05);
  for (Solid* e : {&a, &b}) {
    setE0(*e);
    e->E.NCO = 3;
    e->E.NLOPT = 1;
    e->E.FACCUR = 0.7;
    e->E.FACPRV = 0.4;
    for (int j = 0; j < e->E.NDOFE; ++j) e->EDIS[j] = 1e-3 * std::cos(j + 0.5);
  }
  a.E.ITOPT = 1;
  b.E.ITOPT = 2;
  stiffness(a);
  stiffness(b);
  for (int j = 0; j < a.E.NDOFE; ++j) {
    EXPECT_EQ(a.ELODI[j], 0.0);
    EXPECT_NEAR(b.ELOD[j] - 0.7 * b.ELODI[j], a.ELOD[j], 1e-10);
  }
  EXPECT_GT(maxAbs({b.ELODI}), 1e-3);
}

TEST(Solid3d, GeometricStiffnessPasses) {
  // Pass 3 adds the geometric stiffness of the new stresses; pass 4 that of the stored ones.
  // With a hydrostatic stress p the u-u block of nodes k, n is p V (G_k . G_n) on a 4-node
  // tetrahedron, and the u-v entries stay zero.
  Solid e(3, {});
  const double p = 3.0;
  for (int i = 0; i < 3; ++i) e.WA[i] = p;
  e.E.KPASS = 4;
  const Mat KG = stiffness(e);
  const auto [Ci, V] = tet4(e);
  for (int k = 0; k < 4; ++k)
    for (int n = 0; n < 4; ++n) {
      const double gg = Ci[1][k] * Ci[1][n] + Ci[2][k] * Ci[2][n] + Ci[3][k] * Ci[3][n];
      for (int d = 0; d < 3; ++d) EXPECT_NEAR(KG[3 * k + d][3 * n + d], p * V * gg, 1e-12);
      EXPECT_EQ(KG[3 * k][3 * n + 1], 0.0);
    }
  // Pass 3 forms the stresses from the displacements first and lists them in WA.
  Solid f(3, {});
  for (int k = 1; k <= 4; ++k)
    for (int d = 0; d < 3; ++d) f.EDIS[3 * k - 3 + d] = 1e-3 * f.x(k, d + 1);  // sigma = 3K e I
  f.E.KPASS = 3;
  const Mat KG3 = stiffness(f);
  const auto [Cf, Vf] = tet4(f);
  const double hydro = 2000.0 / (1 - 2 * 0.3) * 1e-3;
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(f.WA[i], hydro, 1e-10);
  EXPECT_NEAR(KG3[0][3],
              hydro * Vf * (Cf[1][0] * Cf[1][1] + Cf[2][0] * Cf[2][1] + Cf[3][0] * Cf[3][1]),
              1e-10);
  // NOMAT3 asks for the stresses only.
  f.E.NOMAT3 = 1;
  EXPECT_EQ(maxAbs(stiffness(f)), 0.0);
}

TEST(Solid3d, MassPass) {
  const double rho = 1.2e-9;
  // Consistent mass of a 4-node tetrahedron: rho V / 20 (1 + delta_ij) per direction.
  {
    Solid e(3, {});
    e.E.KPASS = 5;
    e.E.IMASS = 3;
    const Mat M = stiffness(e);
    const double V = tet4(e).V;
    for (int i = 0; i < 12; ++i)
      for (int j = 0; j < 12; ++j) {
        const double ref = i % 3 == j % 3 ? rho * V / 20.0 * (i / 3 == j / 3 ? 2.0 : 1.0) : 0.0;
        EXPECT_NEAR(M[i][j], ref, 1e-7 * ref + 1e-20);  // single-precision rule points
      }
  }
  // Every lumping sums to three times the element mass rho V; the consistent matrix too.
  struct Case {
    int kshape;
    std::vector<int> nodex;
  };
  const Case cases[] = {{3, kTet10}, {4, kWdg15}, {5, kHex20}, {5, kHex21}};
  for (const Case& c : cases) {
    const double V = fixtureVolume(c.kshape);  // straight elements
    for (const int imass : {1, 2, 3}) {
      Solid e(c.kshape, c.nodex);
      e.E.KPASS = 5;
      e.E.IMASS = imass;
      e.E.NGR = e.E.NGS = e.E.NGT = 1;  // the mass pass keeps its own rules
      stiffness(e);
      double sum = 0;
      if (imass == 3) {
        for (const auto& r : e.matrix())
          for (double v : r) sum += v;
      } else {
        for (int j = 0; j < e.E.NDOFE; ++j) {
          sum += e.S[j];
          EXPECT_GT(e.S[j], 0.0);
          if (imass == 1) {
            EXPECT_DOUBLE_EQ(e.S[j], e.S[0]);
          }
        }
        EXPECT_EQ(e.S[e.E.NDOFE], 0.0);  // the running mass is not left behind
      }
      EXPECT_NEAR(sum, 3.0 * rho * V, 1e-6 * rho * V) << "shape " << c.kshape << " IMASS " << imass;
    }
  }
  // The anisotropic models take the density from word 22.
  Solid e(3, kTet10);
  setAnisotropic(e, isotropicD(2000.0, 0.3));
  e.PROPM[21] = 2.0 * rho;
  e.E.KPASS = 5;
  e.E.IMASS = 1;
  stiffness(e);
  EXPECT_NEAR(e.S[0], 2.0 * rho * fixtureVolume(3) / 10.0, 1e-6 * e.S[0]);
}

TEST(Solid3d, ElasticPerfectlyPlasticCubePlateausAtTheYieldStress) {
  // A unit cube (8-node hexahedron) on symmetry supports pulled at x = 1: the axial stress
  // follows E eps up to the yield stress and stays there. Newton iterations on the free
  // freedoms with the element's tangent and internal forces, in both kinematics paths.
  const double E = 2000.0, nu = 0.3, sy = 20.0;
  for (const int nlopt : {0, 1}) {
    Solid e(5, {});
    const auto ref = referenceNodes(5);
    for (int k = 0; k < 8; ++k)
      for (int i = 0; i < 3; ++i) e.COORD[3 * k + i] = 0.5 * (ref[k][i] + 1.0);
    e.E.MTMOD = 3;
    e.E.MODEX = 3;
    e.E.NLOPT = nlopt;
    e.PROPM[0] = E;
    e.PROPM[1] = nu;
    for (int p = 0; p < 8; ++p) e.WA[p * e.E.NWG + 12] = sy;
    // Fixed: u at x = 0, v at y = 0, w at z = 0; prescribed u at x = 1.
    std::vector<int> fixed, pulled, freeDof;
    for (int k = 0; k < 8; ++k)
      for (int d = 0; d < 3; ++d) {
        const double c = e.COORD[3 * k + d];
        const int dof = 3 * k + d;
        if (c == 0.0)
          fixed.push_back(dof);
        else if (d == 0)
          pulled.push_back(dof);
        else
          freeDof.push_back(dof);
      }
    const double ey = sy / E;
    for (int step = 1; step <= 30; ++step) {
      const double strain = step * 0.1 * ey;
      for (int dof : pulled) e.EDIS[dof] = strain;
      for (int it = 0; it < 30; ++it) {
        e.E.KPASS = 2;
        const Mat K = stiffness(e);
        double res = 0;
        for (int i : freeDof) res = std::max(res, std::fabs(e.ELOD[i]));
        if (res < 1e-10 * sy) break;
        Mat Kff = zeros(static_cast<int>(freeDof.size()), static_cast<int>(freeDof.size()));
        for (size_t a = 0; a < freeDof.size(); ++a)
          for (size_t b = 0; b < freeDof.size(); ++b) Kff[a][b] = K[freeDof[a]][freeDof[b]];
        const Mat Ki = inverse(Kff);
        for (size_t a = 0; a < freeDof.size(); ++a) {
          double du = 0;
          for (size_t b = 0; b < freeDof.size(); ++b) du -= Ki[a][b] * e.ELOD[freeDof[b]];
          e.EDIS[freeDof[a]] += du;
        }
      }
      double force = 0;
      for (int dof : pulled) force += e.ELOD[dof];
      const double expected = std::min(E * strain, sy);
      ASSERT_NEAR(force, expected, 1e-6 * sy) << "NLOPT " << nlopt << " step " << step;
    }
  }
}

TEST(Solid3d, BadElementsStopTheRun) {
  struct Case {
    const char* what;
    int kshape;
    std::vector<int> nodex;
    void (*edit)(Solid&);
  };
  const Case cases[] = {
      {"shape code 6", 3, {}, [](Solid& e) { e.E.KSHAPE = 6; }},
      {"11 nodes on a tetrahedron", 3, kTet10, [](Solid& e) { e.E.NNOD = 11, e.E.NDOFE = 33; }},
      {"code 11 on a tetrahedron", 3, {5, 6}, [](Solid& e) { e.NODEX[1] = 11; }},
      {"centre node before the last slot", 5, {9, 21, 10}, [](Solid&) {}},
      {"material model 2", 3, {}, [](Solid& e) { e.E.MTMOD = 2; }},
      {"tetrahedron with NGR 2", 3, {}, [](Solid& e) { e.E.NGR = 2, e.E.NGS = 1, e.E.NGT = 4; }},
      {"wedge with NGR 4", 4, {}, [](Solid& e) { e.E.NGR = 4, e.E.NGS = 1, e.E.NGT = 2; }},
      {"hexahedron order 11", 5, {}, [](Solid& e) { e.E.NGR = 11, e.E.NGS = 2, e.E.NGT = 2; }},
      {"WA too short", 5, {}, [](Solid& e) { e.E.NWA = 7 * e.E.NWG; }},
      {"plastic point without yield word", 3, {}, [](Solid& e) { e.E.MTMOD = 3, e.E.NWG = 12; }},
      {"initial strains without their words", 3, {}, [](Solid& e) { e.E.NCO = 1, e.E.NWG = 6; }},
      {"density word beyond the set",
       3,
       {},
       [](Solid& e) { e.E.MTMOD = 10, e.E.KPASS = 5, e.E.NMP = 21; }},
      {"coincident nodes",
       3,
       {},
       [](Solid& e) { e.COORD[3] = e.COORD[0], e.COORD[4] = e.COORD[1], e.COORD[5] = e.COORD[2]; }},
  };
  for (const Case& c : cases) {
    Solid e(c.kshape, c.nodex);
    c.edit(e);
    EXPECT_THROW(stiffness(e), EngineStop) << c.what;
  }
  // The same elements are fine without the fault.
  Solid ok(3, {5, 6});
  EXPECT_NO_THROW(stiffness(ok));
}
