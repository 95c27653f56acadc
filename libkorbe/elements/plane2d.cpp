// The 2-D solid element: one routine for quadrilaterals and triangles with any subset of their
// mid-side nodes, for every element pass, and its kernels.
//
// Per integration point the routine forms the shape functions, the Jacobian and B, the strain,
// the stress of the material model, and adds the mass, the internal forces and the material
// and geometric stiffness of the pass.
//
// Geometrically nonlinear groups (NLOPT 2 and up) are written for the current geometry: the
// strains u,x - (u,x^2 + v,x^2) / 2, ... and the hoop strain u/r - (u/r)^2 / 2 are the Almansi
// strains of the current configuration, the forces and the geometric stiffness those of the
// current stresses and volume. The element loop hands over the current coordinates only from
// NLOPT 3 on; a group of NLOPT 2 (the largest option a 2-D group keeps after its input) gets
// its current positions here, from the input coordinates and the displacements. The current
// thickness of a plane-stress point is the initial one times the stretch 1 / sqrt(1 - 2 ez)
// of its (Almansi) thickness strain ez.
//
// The elastic materials update their stress by D times the strain change since the stored
// strain, and store the new strain with it: a second call with the same displacements adds
// nothing, however often the element runs on the same records.
#include "elements/plane2d.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "control/vecops.h"
#include "control/workarr.h"
#include "elements/rules2d.h"
#include "elements/solid3d.h"
#include "unitio/fview.h"

namespace {

bool orthotropic(int MTMOD) {
  return MTMOD == 2 || MTMOD == 7 || MTMOD == 8;
}
bool plastic(int MTMOD) {
  return MTMOD == 3 || MTMOD == 4;
}

// What makes the element unusable, or an empty text.
std::string planeCheck(const ElementContext& E) {
  if (E.ISTYP < 0 || E.ISTYP > 2) return text("SUBTYPE %d IS NOT 0, 1 OR 2", E.ISTYP);
  const bool quad = E.KSHAPE == 2;
  const int corners = quad ? 4 : 3, first = quad ? 5 : 4, last = quad ? 8 : 6;
  if (E.NNOD < corners || E.NNOD > last)
    return text("%d NODES FOR A %s", E.NNOD, quad ? "QUADRILATERAL" : "TRIANGLE");
  if (E.NDOFE != 2 * E.NNOD) return text("%d DEGREES OF FREEDOM FOR %d NODES", E.NDOFE, E.NNOD);
  if (E.NEX < E.NNOD - corners) return text("%d MID-SIDE CODES FOR %d NODES", E.NEX, E.NNOD);
  F1<const int> NODEX(E.NODEX);
  for (int i = 1, prev = first - 1; i <= E.NNOD - corners; ++i) {
    const int m = NODEX(i);
    if (m <= prev || m > last) return text("MID-SIDE CODE %d IN SLOT %d", m, corners + i);
    prev = m;
  }
  const bool mass = E.KPASS == 5;
  int need = orthotropic(E.MTMOD) ? 7 : E.MTMOD == 4 ? 4 : 2;
  if (mass && need < 5) need = 5;
  if (E.NMP < need) return text("%d MATERIAL WORDS, %d NEEDED", E.NMP, need);
  if (E.ISTYP != 0 && E.NGQ < E.NNOD) return text("%d THICKNESS WORDS FOR %d NODES", E.NGQ, E.NNOD);
  if (E.NWG < 1) return text("%d WORDS PER GAUSS POINT", E.NWG);
  if (mass) return {};
  int points = 0;
  if (std::string why = rulePoints(E, quad, points); !why.empty()) return why;
  if (E.KPASS >= 1 && E.KPASS <= 3) {
    return pointWords(E, points, plastic(E.MTMOD) ? 10 : 8);
  }
  return {};
}

}  // namespace

void BMAT2D(const double* COORD_, const double* H_, const double* HD_, const double* XJI_,
            double* B_, const int& ISTYP, double& RAD, const int& NNOD) {
  F2<const double> COORD(COORD_, 3), HD(HD_, 2), XJI(XJI_, 2, 2);
  F1<const double> H(H_);
  F2<double> B(B_, 4, 16);
  static constexpr int k64 = 64;
  ZEROD(B_, k64);
  for (int k = 1; k <= NNOD; ++k) {
    const double dx = XJI(1, 1) * HD(1, k) + XJI(1, 2) * HD(2, k);
    const double dy = XJI(2, 1) * HD(1, k) + XJI(2, 2) * HD(2, k);
    B(1, 2 * k - 1) = B(3, 2 * k) = dx;
    B(2, 2 * k) = B(3, 2 * k - 1) = dy;
  }
  if (ISTYP != 0) return;
  RAD = 0.0;
  for (int k = 1; k <= NNOD; ++k) RAD += H(k) * COORD(1, k);
  // A point on the axis takes the x-derivative row as its hoop row.
  const bool axis = !(std::fabs(RAD) > 1.0e-7);
  for (int k = 1; k <= NNOD; ++k) B(4, 2 * k - 1) = axis ? B(1, 2 * k - 1) : H(k) / RAD;
}

void STIF2D(double* S_, const double* D_, const double* B_, const int& NDOFE, const double& DV,
            const int& ISTYP) {
  F1<double> S(S_);
  F2<const double> D(D_, 6, 6), B(B_, 4, 16);
  static constexpr int kIndex[5] = {0, 1, 2, 3, 6};
  const int rows = ISTYP == 0 ? 4 : 3;
  // DB(a, r) = sum_b D(a, b) B(b, r) dV.
  double db_[4 * 16];
  F2<double> DB(db_, 4, 16);
  for (int r = 1; r <= NDOFE; ++r)
    for (int a = 1; a <= rows; ++a) {
      double v = 0.0;
      for (int b = 1; b <= rows; ++b) v += D(kIndex[a], kIndex[b]) * B(b, r);
      DB(a, r) = v * DV;
    }
  for (int r = 1; r <= NDOFE; ++r)
    for (int c = r; c <= NDOFE; ++c) {
      double v = 0.0;
      for (int a = 1; a <= rows; ++a) v += B(a, c) * DB(a, r);
      S(packedIndex(r, c, NDOFE)) += v;
    }
}

void GEOM2D(double* S_, const double* SV_, const double* B_, const int& NDOFE, const int& ISTYP) {
  F1<double> S(S_);
  F1<const double> SV(SV_, 4);
  F2<const double> B(B_, 4, 16);
  const int nnod = NDOFE / 2;
  for (int I = 1; I <= nnod; ++I) {
    const double xi = B(1, 2 * I - 1), yi = B(2, 2 * I);
    const double ax = xi * SV(1) + yi * SV(3), ay = xi * SV(3) + yi * SV(2);
    for (int J = I; J <= nnod; ++J) {
      const double g = ax * B(1, 2 * J - 1) + ay * B(2, 2 * J);
      double gu = g;
      if (ISTYP == 0) gu += B(4, 2 * I - 1) * SV(4) * B(4, 2 * J - 1);
      S(packedIndex(2 * I - 1, 2 * J - 1, NDOFE)) += gu;
      S(packedIndex(2 * I, 2 * J, NDOFE)) += g;
    }
  }
}

void MASS2D(double* S_, const double* H_, const double& DENS, double& TOTM, double& DV,
            const int& NNOD, const int& NDOFE, const int& P, const int& IMASS, const int& NMASS) {
  F1<double> S(S_);
  F1<const double> H(H_);
  DV *= DENS;
  if (IMASS <= 2) {
    TOTM += DV;
    if (IMASS == 2)
      for (int k = 1; k <= NNOD; ++k) S(2 * k - 1) += H(k) * H(k);
  } else {
    for (int k = 1; k <= NNOD; ++k)
      for (int l = k; l <= NNOD; ++l)
        S(packedIndex(2 * k - 1, 2 * l - 1, NDOFE)) += H(k) * H(l) * DV;
  }
  if (P < NMASS) return;
  if (IMASS <= 1) {
    for (int j = 1; j <= NDOFE; ++j) S(j) = TOTM / NNOD;
  } else if (IMASS == 2) {
    double sum = 0.0;
    for (int k = 1; k <= NNOD; ++k) sum += S(2 * k - 1);
    for (int k = 1; k <= NNOD; ++k) {
      S(2 * k - 1) *= TOTM / sum;
      S(2 * k) = S(2 * k - 1);
    }
  } else {
    for (int k = 1; k <= NNOD; ++k)
      for (int l = k; l <= NNOD; ++l)
        S(packedIndex(2 * k, 2 * l, NDOFE)) = S(packedIndex(2 * k - 1, 2 * l - 1, NDOFE));
  }
}

void ELPLAN(ElementContext& E) {
  if (const std::string bad = planeCheck(E); !bad.empty()) {
    elementError(E, "PLANE MEMBRANE", bad);
    return;
  }
  const int ISTYP = E.ISTYP, NNOD = E.NNOD, NDOFE = E.NDOFE, KPASS = E.KPASS, NWG = E.NWG;
  const int NLOPT = E.NLOPT;
  const bool axisymmetric = ISTYP == 0, planeStress = ISTYP == 2;
  const int nstr = planeStress ? 3 : 4, nstn = axisymmetric ? 4 : 3;
  const double F = axisymmetric ? kPlaneDegree : 1.0;
  if (!planeStress && E.MTMOD == 4) E.MTMOD = 3;
  const int MTMOD = E.MTMOD;

  F1<const double> PROPM(E.PROPM, E.NMP), PROPG(E.PROPG), EDIS(E.EDIS, NDOFE);
  F1<double> ELOD(E.ELOD, NDOFE), WA(E.WA);

  // Elastic constants. The constants of the isotropic law serve the thickness and out-of-plane
  // rows of the orthotropic codes as well.
  const double E1 = PROPM(1), nu = PROPM(2);
  const double G2 = E1 / (1.0 + nu), lambda = nu / (1.0 - 2.0 * nu) * G2;
  const double C1 = (1.0 - nu) / (1.0 - 2.0 * nu), C2 = nu / (1.0 - 2.0 * nu);
  const double bulk = E1 / (3.0 - 6.0 * nu), fac = -nu / (1.0 - nu), GT = 0.0;
  double D11, D12, G, dp_[6] = {0, 0, 0, 0, 0, 0};
  if (orthotropic(MTMOD)) {
    const double theta = WA(NWG) / kPlaneDegree;
    const double Eb = PROPM(6), A = 1.0 - nu * nu * Eb / E1;
    const double C11 = E1 / A, C12 = nu * Eb / A, C22 = Eb / A;
    G = PROPM(7);
    orthotropicPlane(theta, C11, C12, C22, G, dp_);
    D11 = C11;
    D12 = C12;
  } else {
    G = G2 / 2.0;
    if (planeStress) {
      D11 = E1 / (1.0 - nu * nu);
      D12 = nu * D11;
    } else {
      D11 = lambda + G2;
      D12 = lambda;
    }
  }
  double d_[36];
  F2<double> D(d_, 6, 6);
  static constexpr int kElastic = 1;
  double none_[4] = {0, 0, 0, 0};
  DMAT2D(none_, none_, none_, d_, dp_, MTMOD, ISTYP, 1.0, kElastic, nstn, D11, D12, G, GT, C1, C2,
         G2, fac);

  // Integration points: n1 outer (quadrilateral orders in r), n2 inner.
  const bool quad = E.KSHAPE == 2, mass = KPASS == 5;
  int n1 = 1, n2 = 0, rule = 0;
  if (quad) {
    n1 = mass ? 3 : E.NGR;
    n2 = mass ? 3 : E.NGS;
  } else {
    rule = mass ? 3 : (E.NPT + 5) / 4;
    n2 = mass ? 7 : E.NPT;
  }
  if (n1 <= 0) return;
  if (!mass && (KPASS < 1 || KPASS > 3)) return;
  const int nmass = n1 * n2;

  // Current node positions (x, y, z per node).
  double x_[3 * 8];
  F2<double> X(x_, 3, 8);
  F2<const double> COORD(E.COORD, 3);
  const bool current = NLOPT == 2 && !mass;
  for (int k = 1; k <= NNOD; ++k)
    for (int i = 1; i <= 3; ++i)
      X(i, k) = COORD(i, k) + (current && i <= 2 ? EDIS(2 * (k - 1) + i) : 0.0);

  double h_[8], hd_[16], xji_[4], b_[64];
  F1<double> H(h_, 8);
  F2<const double> B(b_, 4, 16);
  double totm = 0.0;
  int p = 0;
  for (int i = 1; i <= n1; ++i) {
    for (int j = 1; j <= n2; ++j) {
      ++p;
      double r = 0.0, s = 0.0, w = 0.0, det = 0.0, rad = 0.0;
      if (quad) {
        static constexpr int kArea = 0;
        GAUSPT(E.NODEX, h_, hd_, r, s, w, NNOD, n1, n2, i, j, kArea);
      } else {
        double L1 = 0.0;
        static constexpr int kArea = 0;
        TRIPNT(E.NODEX, h_, hd_, r, s, L1, w, NNOD, rule, p, kArea);
      }
      JACB2D(x_, hd_, xji_, det, E.IEL, NNOD);
      BMAT2D(x_, h_, hd_, xji_, b_, ISTYP, rad, NNOD);
      double thick = 1.0, dV = 0.0;
      if (axisymmetric) {
        dV = w * det * rad * F;
      } else {
        thick = 0.0;
        for (int k = 1; k <= NNOD; ++k) thick += H(k) * PROPG(k);
        dV = w * det * thick;
      }
      if (mass) {
        MASS2D(E.S, h_, PROPM(5), totm, dV, NNOD, NDOFE, p, E.IMASS, nmass);
        continue;
      }

      // Strains.
      double eps_[4] = {0.0, 0.0, 0.0, 0.0};
      F1<double> eps(eps_, 4);
      if (E.KLIN != 1) {
        double ux = 0.0, vy = 0.0, uy = 0.0, vx = 0.0, ur = 0.0;
        for (int k = 1; k <= (NDOFE + 1) / 2; ++k) {
          const double u = EDIS(2 * k - 1), v = EDIS(2 * k);
          ux += B(1, 2 * k - 1) * u;
          vy += B(2, 2 * k) * v;
          uy += B(3, 2 * k - 1) * u;
          vx += B(3, 2 * k) * v;
          if (axisymmetric) ur += B(4, 2 * k - 1) * u;
        }
        if (NLOPT <= 1) {
          eps(1) = ux;
          eps(2) = vy;
          eps(3) = uy + vx;
          eps(4) = ur;
        } else {
          eps(1) = ux - 0.5 * (ux * ux + vx * vx);
          eps(2) = vy - 0.5 * (uy * uy + vy * vy);
          eps(3) = uy + vx - (ux * uy + vx * vy);
          eps(4) = axisymmetric ? ur - 0.5 * ur * ur : 0.0;
        }
      }

      // Stress of the point.
      F1<double> R(&WA((p - 1) * NWG + 1), NWG);
      double sig_[4] = {0.0, 0.0, 0.0, 0.0}, total_[4];
      F1<double> sig(sig_, 4), total(total_, 4);
      for (int c = 1; c <= 4; ++c) total(c) = eps(c);
      if (MTMOD == 3) {
        PLAS2D(&R(1), &R(5), R(9), R(10), eps_, sig_, d_, dp_, E.MODEX, MTMOD, ISTYP, nstn, nstr,
               E.NOMAT1, D11, D12, G, GT, C1, C2, G2, fac, bulk);
        for (int c = 1; c <= 4; ++c) total(c) = eps(c);
      } else if (MTMOD == 4) {
        int state = 1;
        PSPLAS(&R(1), &R(5), R(9), state, eps_, sig_, d_, dp_, E.MODEX, MTMOD, ISTYP, E1, nu,
               PROPM(4), nstn, nstr, E.NOMAT1, D11, D12, G, fac);
        setIntInReal(R(10), state);
      } else if (MTMOD < 5 || MTMOD > 7) {
        // Elastic: D times the change since the stored strain, which then becomes the new one.
        double de_[4], ds_[4] = {0.0, 0.0, 0.0, 0.0};
        F1<double> de(de_, 4), ds(ds_, 4);
        for (int c = 1; c <= 4; ++c) de(c) = eps(c) - R(4 + c);
        DEPS2D(de_, ds_, ISTYP, MTMOD, dp_, D11, D12, G, fac);
        for (int c = 1; c <= nstn; ++c) R(4 + c) = eps(c);
        if (planeStress && MTMOD != 2) R(8) += de(4);  // the thickness strain
        for (int c = 1; c <= 4; ++c) {
          R(c) += ds(c);
          sig(c) = R(c);
        }
      }

      double sv_[4];
      F1<double> sv(sv_, 4);
      if (KPASS == 3) {
        for (int c = 1; c <= 4; ++c) sv(c) = sig(c) * dV;
        if (E.NOMAT3 == 0) GEOM2D(E.S, sv_, b_, NDOFE, ISTYP);
        continue;
      }
      if (planeStress && NLOPT >= 2) {
        const double ez = -(D(6, 1) * total(1) + D(6, 2) * total(2) + D(6, 3) * total(3)) / D(6, 6);
        dV = w * det * thick / std::sqrt(1.0 - 2.0 * ez);
      }
      for (int c = 1; c <= 4; ++c) sv(c) = sig(c) * dV;
      for (int k = 1; k <= NNOD; ++k) {
        double fu = B(1, 2 * k - 1) * sv(1) + B(3, 2 * k - 1) * sv(3);
        if (axisymmetric) fu += B(4, 2 * k - 1) * sv(4);
        ELOD(2 * k - 1) += fu;
        ELOD(2 * k) += B(2, 2 * k) * sv(2) + B(3, 2 * k) * sv(3);
      }
      if (E.NOMAT1 == 0) {
        STIF2D(E.S, d_, b_, NDOFE, dV, ISTYP);
        if (NLOPT >= 2) GEOM2D(E.S, sv_, b_, NDOFE, ISTYP);
      }
    }
  }
}
