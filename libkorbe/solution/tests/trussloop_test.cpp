// The element loop and the listing dispatch on truss, bar and 2-D solid groups: type 1 and
// every type code outside 1 to 10 are bars, type 2 the space truss, type 6 the 2-D solid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "elements/tests/listfix.h"
#include "solution/elloop.h"
#include "solution/gather.h"

namespace {

// A group of one element with nodes at XYZ, the first node fixed and the others free,
// assembled by the loop into a full skyline of their NNF (NNOD - 1) equations.
struct OneElement {
  GrpctlBlock G;
  std::vector<int> INFEL;
  std::vector<double> PROPM = {10.0, 0.0, 0.0, 0.0, 1.0}, PROPG = {0.5, 0.5, 0.5, 0.5};
  std::vector<double> XYZ, WA = std::vector<double>(40, 0.0);
  std::vector<int> NODEX = {0, 0, 0, 0};
  int NGR = 2, NGS = 1;
  // Pass, geometric-stiffness mode and the displacements of the free equations (current and
  // reference state); empty vectors are zeros.
  int KPASS = 1, KDIFF = 0;
  std::vector<double> DISP, REXT;

  OneElement(int ITYPE, int NNF, std::vector<double> xyz, int kshape) : XYZ(std::move(xyz)) {
    const int nnod = static_cast<int>(XYZ.size()) / 3;
    G.MODNAM.set("    PLANE TRUSS     ");
    G.ITYPE = ITYPE;
    G.LINK = NNF == 2 ? 12 : 123;
    G.MTMOD = 1;
    G.NELE = 1;
    G.NMPS = 1;
    G.NGPS = 1;
    G.NMP = 5;
    G.NGQ = ITYPE == 6 ? 4 : 1;
    G.NNM = nnod;
    G.NEX = 4;
    G.NNF = NNF;
    G.NDF = NNF * nnod;
    G.NWG = ITYPE == 6 ? 10 : 6;
    G.NPT = ITYPE == 6 ? 4 : 2;
    G.NWA = 40;
    G.NWS = G.NDF * (G.NDF + 1) / 2;
    INFEL = {101, 1, 1, 0, 501, 0, 0, nnod, kshape, 0};
  }

  std::vector<double> run() {
    resetEngineState();
    const int neq = G.NDF - G.NNF;
    std::vector<int> LM(static_cast<size_t>(G.NDF), 0), ID(static_cast<size_t>(3 * G.NNM), 0);
    for (int i = 1; i <= neq; ++i) LM[static_cast<size_t>(G.NNF + i - 1)] = i;
    const int IDOF[7] = {1, 2, 3, 0, 0, 0, 0};
    std::vector<int> MAXA(static_cast<size_t>(neq) + 1, 1);
    for (int n = 1; n <= neq; ++n) MAXA[static_cast<size_t>(n)] = MAXA[n - 1] + n;
    std::vector<double> AA(static_cast<size_t>(MAXA[neq] - 1), 0.0), v0(neq, 0.0), RE(neq, 0.0),
        R(neq, 0.0), FINT(neq, 0.0), CPUREC(20, 0.0);
    int KFILST[3] = {0, 0, 0}, KFLAG[3] = {0, 0, 0}, NELCNT = 0;
    ElementLoopArgs L;
    L.ID = ID.data();
    L.NSN = G.NNM;
    L.NSF = 3;
    L.IDOF = IDOF;
    L.G = &G;
    L.NGR = NGR;
    L.NGS = NGS;
    L.NGT = 1;
    L.INFEL = INFEL.data();
    L.PROPM = PROPM.data();
    L.PROPG = PROPG.data();
    L.XYZ = XYZ.data();
    L.NODEX = NODEX.data();
    L.LM = LM.data();
    L.WA = WA.data();
    L.RE = RE.data();
    L.DISLI = L.DISPI = L.DISP = L.REXT = v0.data();
    if (!DISP.empty()) L.DISP = DISP.data();
    if (!REXT.empty()) L.REXT = REXT.data();
    L.KDIFF = KDIFF;
    L.R = R.data();
    L.FINT = FINT.data();
    L.AA = AA.data();
    L.MAXA = MAXA.data();
    L.NEQ = L.NEQS = neq;
    L.NFIRST = 1;
    L.NLAST = neq;
    L.KPSTAT[2] = KPASS;
    L.KPSTAT[3] = 1;  // KSTEP
    L.KPSTAT[4] = 2;
    L.KPSTAT[6] = 1;
    L.KPSTAT[8] = 1;
    L.MODEX = 2;
    L.KFILST = KFILST;
    L.KFLAG = KFLAG;
    L.LFORM = true;
    L.NELCNT = &NELCNT;
    L.CPUREC = CPUREC.data();
    ELLOOP(L);
    return AA;
  }
};

void expectNear(const std::vector<double>& got, const std::vector<double>& want, double tol,
                const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " " << i;
}

// A bar from (0, 0, 0) to (3, 4, 0) with EA = 5: the stiffness t t^T, t = (0.6, 0.8, 0).
// Skyline columns: (1,1); (2,2), (1,2); (3,3), (2,3), (1,3).
TEST(ElementLoopTypes, BarsServeTypeOneAndEveryCodeOutsideOneToTen) {
  const std::vector<double> bar = {0, 0, 0, 3, 4, 0};
  const std::vector<double> plane = {0.36, 0.64, 0.48};
  for (int itype : {1, 11, 0, -4})
    expectNear(OneElement(itype, 2, bar, 6).run(), plane, 1e-15, "ITYPE " + std::to_string(itype));
  // A space bar, and the space truss (two Gauss points) with the same stiffness.
  const std::vector<double> space = {0.36, 0.64, 0.48, 0.0, 0.0, 0.0};
  expectNear(OneElement(11, 3, bar, 6).run(), space, 1e-15, "space bar");
  expectNear(OneElement(2, 3, bar, 6).run(), space, 1e-15, "space truss");
}

// The textbook stiffness of the unit square [0, 1]^2 of thickness t for E and nu = 0 (the
// plane states agree then), nodes (1, 1), (0, 1), (0, 0), (1, 0): the 2 x 2 Gauss sum of
// B^T D B t det, D = diag(E, E, E / 2).
std::vector<std::vector<double>> unitSquare(double E, double t) {
  std::vector<std::vector<double>> K(8, std::vector<double>(8, 0.0));
  const double rn[4] = {1, -1, -1, 1}, sn[4] = {1, 1, -1, -1}, g = 1 / std::sqrt(3.0);
  for (double r : {-g, g})
    for (double s : {-g, g}) {
      double B[3][8] = {};
      for (int k = 0; k < 4; ++k) {
        const double dx = 2 * 0.25 * rn[k] * (1 + sn[k] * s),
                     dy = 2 * 0.25 * sn[k] * (1 + rn[k] * r);
        B[0][2 * k] = B[2][2 * k + 1] = dx;
        B[1][2 * k + 1] = B[2][2 * k] = dy;
      }
      const double D[3] = {E, E, E / 2};
      for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
          for (int a = 0; a < 3; ++a) K[i][j] += B[a][i] * D[a] * B[a][j] * t * 0.25;
    }
  return K;
}

// A 2-D solid group through its element routine: plane strain (material 4 settled to 3 in the
// group word before the pass) and plane stress (the hardening law), both elastic in a linear
// run, assemble the textbook square; node 1 is fixed, so equation n is freedom n + 2.
TEST(ElementLoopTypes, PlaneSolidGroups) {
  const std::vector<double> square = {1, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0};
  const auto K = unitSquare(10.0, 0.5);
  std::vector<double> want;  // skyline columns: the diagonal, then upwards
  for (int n = 1; n <= 6; ++n)
    for (int m = n; m >= 1; --m)
      want.push_back(K[static_cast<size_t>(m + 1)][static_cast<size_t>(n + 1)]);
  for (int istyp : {1, 2}) {
    OneElement e(6, 2, square, 2);
    e.G.ISTYP = istyp;
    e.G.MTMOD = 4;
    e.NGS = 2;
    e.WA[8] = e.WA[18] = e.WA[28] = e.WA[38] = 1.0;  // yield stresses
    const std::vector<double> aa = e.run();
    EXPECT_EQ(e.G.MTMOD, istyp == 2 ? 4 : 3) << istyp;
    expectNear(aa, want, 1e-6, "ISTYP " + std::to_string(istyp));
  }
}

// A difference pass (the pass-3 geometric stiffness of a linear buckling analysis in an
// incremental run) calls the 2-D solid twice on the same records, at the reference state and
// at the current one: the records end with the current stress, not the sum of both updates,
// and the matrix is the difference of the two states' geometric stiffness, the textbook
// t (G_a^T (sigma_cur - sigma_ref) G_b) of the unit square on u and v.
TEST(ElementLoopTypes, PlaneSolidDifferencePass) {
  const std::vector<double> square = {1, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0};
  // Linear fields that vanish at the fixed node 1 (1, 1): u = a (x - 1) + c (y - 1),
  // v = b (y - 1); strains (a, b, c). Free freedoms: u, v of nodes 2 to 4.
  auto field = [&](double a, double b, double c) {
    std::vector<double> d;
    for (int k = 1; k < 4; ++k) {
      const double x = square[3 * k], y = square[3 * k + 1];
      d.push_back(a * (x - 1) + c * (y - 1));
      d.push_back(b * (y - 1));
    }
    return d;
  };
  const double ref[3] = {0.001, 0.002, 0.0}, cur[3] = {0.003, -0.001, 0.002};
  OneElement e(6, 2, square, 2);
  e.G.ISTYP = 2;
  e.NGS = 2;
  e.KPASS = 3;
  e.KDIFF = 3;
  e.REXT = field(ref[0], ref[1], ref[2]);
  e.DISP = field(cur[0], cur[1], cur[2]);
  const std::vector<double> aa = e.run();
  // E 10, nu 0: sigma = (10 ex, 10 ey, 5 gxy).
  const double sc[3] = {10 * cur[0], 10 * cur[1], 5 * cur[2]};
  const double sr[3] = {10 * ref[0], 10 * ref[1], 5 * ref[2]};
  for (int q = 0; q < 4; ++q)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(e.WA[10 * q + c], sc[c], 1e-12) << q << " " << c;

  // G(sigma) = t sum over the 2 x 2 points of det (dN_a . sigma dN_b), det 1/4.
  const double rn[4] = {1, -1, -1, 1}, sn[4] = {1, 1, -1, -1}, g = 1 / std::sqrt(3.0);
  std::vector<std::vector<double>> K(8, std::vector<double>(8, 0.0));
  for (double r : {-g, g})
    for (double s : {-g, g})
      for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) {
          const double ax = 0.5 * rn[a] * (1 + sn[a] * s), ay = 0.5 * sn[a] * (1 + rn[a] * r);
          const double bx = 0.5 * rn[b] * (1 + sn[b] * s), by = 0.5 * sn[b] * (1 + rn[b] * r);
          const double v = ax * ((sc[0] - sr[0]) * bx + (sc[2] - sr[2]) * by) +
                           ay * ((sc[2] - sr[2]) * bx + (sc[1] - sr[1]) * by);
          for (int d = 0; d < 2; ++d) K[2 * a + d][2 * b + d] += 0.5 * 0.25 * v;
        }
  std::vector<double> want;
  for (int n = 1; n <= 6; ++n)
    for (int m = n; m >= 1; --m)
      want.push_back(K[static_cast<size_t>(m + 1)][static_cast<size_t>(n + 1)]);
  // The element's Gauss points are single-precision values.
  expectNear(aa, want, 1e-9, "difference of the geometric stiffness");
}

// The rows of a stress listing after its rule: the numbers of each line (D exponents read as
// E), blank lines left out.
std::vector<std::vector<double>> listedRows(const std::string& text) {
  std::vector<std::vector<double>> rows;
  size_t p = text.find(" -----");
  if (p == std::string::npos) return rows;
  std::istringstream in(text.substr(text.find('\n', p) + 1));
  for (std::string line; std::getline(in, line);) {
    std::replace(line.begin(), line.end(), 'D', 'E');
    std::istringstream words(line);
    std::vector<double> row;
    for (double v; words >> v;) row.push_back(v);
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

// Each row against the expected one: labels and point numbers exactly, values to the four
// digits of the listing.
void expectRows(const std::string& text, const std::vector<std::vector<double>>& want) {
  const auto rows = listedRows(text);
  ASSERT_EQ(rows.size(), want.size()) << text;
  for (size_t r = 0; r < want.size(); ++r) {
    ASSERT_EQ(rows[r].size(), want[r].size()) << "row " << r << "\n" << text;
    EXPECT_EQ(rows[r][0], want[r][0]) << "row " << r;
    for (size_t k = 1; k < want[r].size(); ++k)
      EXPECT_NEAR(rows[r][k], want[r][k], 5e-4 * std::fabs(want[r][k]) + 1e-12)
          << "row " << r << " column " << k << "\n" << text;
  }
}

// The listing dispatch on the records of the loop's stress pass. The bar from (0, 0, 0) to
// (3, 4, 0) (E 10, area 0.5) whose free end moves by d has the strain t.d / 5, t = (0.6, 0.8,
// 0), the stress 10 times that and the force 0.5 times the stress: type 2 lists them at each
// of its NGR points under the element, types 1 and 11 once beside the element. Type 6 lists the
// Gauss-point stresses of the unit square (nu 0) in the linear field u = a (x - 1) + c (y - 1),
// v = b (y - 1): (10 a, 10 b, 5 c) at all four points, with its principal stresses.
TEST(ElementLoopTypes, ListingDispatch) {
  const std::vector<double> bar = {0, 0, 0, 3, 4, 0};
  auto listed = [](OneElement& e, const std::vector<double>& disp) {
    e.KPASS = 3;
    e.DISP = disp;
    e.run();
    const GrpctlBlock& G = e.G;
    return listfix::captured([&](int unit) {
      SPRSEL(e.INFEL.data(), e.PROPM.data(), e.PROPG.data(), &e.INFEL[1], &e.INFEL[2],
             e.WA.data(), "    SPACE TRUSS     ", G.ITYPE, G.MTMOD, G.NELE, G.NMPS, G.NGPS,
             G.NMP, G.NGQ, G.NWG, G.NPT, G.NWA, 4, unit, 0, e.NGR, 2);
    });
  };
  const double dx = 0.03, dy = 0.01, dz = -0.02;
  const double strain = (0.6 * dx + 0.8 * dy) / 5.0, stress = 10.0 * strain,
               force = 0.5 * stress;
  {
    OneElement truss(2, 3, bar, 6);
    const std::string text = listed(truss, {dx, dy, dz});
    expectRows(text, {{101}, {1, stress, strain, force}, {2, stress, strain, force}});
  }
  for (int itype : {1, 11}) {
    SCOPED_TRACE(itype);
    OneElement plane(itype, 2, bar, 6);
    const std::string text = listed(plane, {dx, dy});
    EXPECT_NE(text.find("LOCAL STRESS RESULTANTS"), std::string::npos) << text;
    expectRows(text, {{101, stress, strain, force}});
  }

  const std::vector<double> square = {1, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0};
  const double a = 0.002, b = -0.001, c = 0.003;
  std::vector<double> field;
  for (int k = 1; k < 4; ++k) {
    const double x = square[3 * k], y = square[3 * k + 1];
    field.push_back(a * (x - 1) + c * (y - 1));
    field.push_back(b * (y - 1));
  }
  OneElement solid(6, 2, square, 2);
  solid.G.ISTYP = 2;
  solid.NGS = 2;
  const std::string text = listed(solid, field);
  EXPECT_NE(text.find("GAUSS POINT STRESSES"), std::string::npos) << text;
  const double sx = 10 * a, sy = 10 * b, t = 5 * c;
  const double mid = (sx + sy) / 2, radius = std::hypot((sx - sy) / 2, t);
  std::vector<std::vector<double>> want = {{101}};
  for (int q = 1; q <= 4; ++q)
    want.push_back({double(q), sx, sy, t, mid + radius, mid - radius, 0.0});
  expectRows(text, want);
}

}  // namespace
