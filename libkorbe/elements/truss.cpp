// The space truss and the bar: line shape functions, the bilinear elastic-plastic law and the
// two element routines.
//
// In a geometrically linear group (NLOPT 0 or 1) the strains are linear in the displacements,
// also the bar's, which takes the elongation along its undeformed axis.
//
// Both elements are written for the current geometry in a geometrically nonlinear group: the
// truss strain B u - |du/ds|^2 / 2 is the Almansi strain of the current tangent, and the bar
// takes its direction from the current end-to-end vector. The element loop hands over the
// current coordinates only from NLOPT 3 on; a group of NLOPT 2 (the largest option a truss
// group keeps after its input) gets its current positions here, from the input coordinates
// and the displacements.
#include "elements/truss.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "control/errmsg.h"
#include "control/vecops.h"
#include "control/workarr.h"
#include "elements/gaussrule.h"
#include "elements/solid3d.h"
#include "unitio/fview.h"

namespace {

constexpr int kJacobian = 56, kPlasticity = 58, kUnits = 3;
constexpr double kNoReal = 0.0;

bool elastoPlastic(int MTMOD) {
  return MTMOD == 3 || MTMOD == 4;
}

// Words of a Gauss-point record the pass writes: 3, or 6 for the elastic-plastic codes.
int recordWords(int MTMOD) {
  return elastoPlastic(MTMOD) ? 6 : 3;
}

// Current node positions, x y z per node: COORD, plus the displacements when the group is
// geometrically nonlinear and the loop has not added them (NLOPT 2). M values per node in
// EDIS.
void currentPositions(const ElementContext& E, int M, double* X_) {
  F2<const double> COORD(E.COORD, 3);
  F1<const double> EDIS(E.EDIS);
  F2<double> X(X_, 3);
  const bool add = E.NLOPT == 2 && E.KPASS != 5;
  for (int k = 1; k <= E.NNOD; ++k)
    for (int i = 1; i <= 3; ++i)
      X(i, k) = COORD(i, k) + (add && i <= M ? EDIS(M * (k - 1) + i) : 0.0);
}

// What makes a truss element unusable, or an empty text.
std::string trussCheck(const ElementContext& E) {
  if (E.NNOD != 2 && E.NNOD != 3) return text("%d NODES, A TRUSS HAS 2 OR 3", E.NNOD);
  if (E.NDOFE != 3 * E.NNOD) return text("%d DEGREES OF FREEDOM FOR %d NODES", E.NDOFE, E.NNOD);
  if (E.NGR < 1 || E.NGR > kGaussMaxOrder)
    return text("INTEGRATION ORDER NGR %d IS NOT 1 TO 10", E.NGR);
  if (E.NGQ < 1 || (E.NGQ > 1 && E.NGQ < E.NNOD))
    return text("%d GEOMETRIC WORDS FOR THE AREAS OF %d NODES", E.NGQ, E.NNOD);
  const int need = E.KPASS == 5 ? 5 : elastoPlastic(E.MTMOD) ? 4 : 1;
  if (E.NMP < need) return text("%d MATERIAL WORDS, %d NEEDED", E.NMP, need);
  if (E.KPASS >= 1 && E.KPASS <= 3 && E.KLIN != 1) {
    return pointWords(E, E.NGR, recordWords(E.MTMOD));
  }
  return {};
}

std::string barCheck(const ElementContext& E) {
  const int m = E.NNOD > 0 ? E.NDOFE / E.NNOD : 0;
  if (E.NNOD != 2) return text("%d NODES, A BAR HAS 2", E.NNOD);
  if (m < 2 || m > 3 || E.NDOFE != m * E.NNOD)
    return text("%d DEGREES OF FREEDOM FOR %d NODES", E.NDOFE, E.NNOD);
  if (E.NGQ < 1) return text("%d GEOMETRIC WORDS, THE AREA IS WORD 1", E.NGQ);
  const int need = elastoPlastic(E.MTMOD) ? 4 : 1;
  if (E.NMP < need) return text("%d MATERIAL WORDS, %d NEEDED", E.NMP, need);
  if (E.KPASS >= 1 && E.KPASS <= 3 && E.KLIN != 1 && E.NWA < recordWords(E.MTMOD))
    return text("%d RECORD WORDS PER ELEMENT, %d NEEDED", E.NWA, recordWords(E.MTMOD));
  return {};
}

}  // namespace

void SHPLIN(double* H_, double* P_, double& W, const int& NNOD, const int& N, const int& I) {
  F1<double> H(H_, 3), P(P_, 3);
  const double r = kGaussPoint[N][I];
  W = kGaussWeight[N][I];
  if (NNOD == 3) {
    H(3) = 1.0 - r * r;
    H(1) = 0.5 * (1.0 - r) - 0.5 * H(3);
    H(2) = 0.5 * (1.0 + r) - 0.5 * H(3);
    P(1) = r - 0.5;
    P(2) = r + 0.5;
    P(3) = -2.0 * r;
  } else {
    H(1) = 0.5 * (1.0 - r);
    H(2) = 0.5 * (1.0 + r);
    P(1) = -0.5;
    P(2) = 0.5;
  }
}

void TRSPLS(const double& E, const double& ET, double& SIGY, double& EPSC, const int& MODEX,
            const double& A, const double& EPS, const double& F0, double& SIG, double& FORCE,
            double& ET_OUT, const int& IEL, int& ISTATE) {
  if (MODEX <= 2) {
    SIG = E * (EPS - EPSC);
    ET_OUT = E;
    ISTATE = 1;
  } else {
    const double h = SIGY / E;
    if (EPS < EPSC - h) {
      SIGY -= ET * (EPS - (EPSC - h));
      SIG = -SIGY;
      EPSC = EPS + SIGY / E;
      ET_OUT = ET;
      ISTATE = 2;
    } else if (EPS > EPSC + h) {
      SIGY += ET * (EPS - (EPSC + h));
      SIG = SIGY;
      EPSC = EPS - SIGY / E;
      ET_OUT = ET;
      ISTATE = 2;
    } else {
      SIG = E * (EPS - EPSC);
      ET_OUT = E;
      ISTATE = 1;
    }
  }
  if (std::fabs(EPSC) >= 0.999) {
    static constexpr int kNoInt = 0;
    ERRMSG(kPlasticity, IEL, kNoInt, kNoReal, kNoReal, "TRUSS PLASTICITY", kUnits);
  }
  FORCE = SIG * A + F0;
}

// ---- kernels of the element steps ----

double trussJacobian(const double* G_, const int& IEL) {
  F1<const double> g(G_, 3);
  const double J = std::sqrt(g(1) * g(1) + g(2) * g(2) + g(3) * g(3));
  if (!(J > 0.0)) {
    static constexpr int kNoInt = 0;
    ERRMSG(kJacobian, IEL, kNoInt, kNoReal, kNoReal, "JACOBIAN DETERMINANT", kUnits);
    return 0.0;
  }
  return J;
}

void trussStrainVector(double* B_, const double* P_, const double* G_, const double& J,
                       const int& NNOD) {
  F1<double> B(B_, 9);
  F1<const double> P(P_, 3), g(G_, 3);
  ZEROD(B_, 9);
  const double J2 = J * J;
  for (int k = 1; k <= NNOD; ++k)
    for (int i = 1; i <= 3; ++i) B(3 * (k - 1) + i) = P(k) * g(i) / J2;
}

void trussMaterialStiffness(double* S_, const double* B_, const double& DV, const double& ET,
                            const int& NDOFE) {
  F1<double> S(S_);
  F1<const double> B(B_, NDOFE);
  const double f = DV * ET;
  for (int i = 1; i <= NDOFE; ++i) {
    const double bi = B(i) * f;
    for (int j = i; j <= NDOFE; ++j) S(packedIndex(i, j, NDOFE)) += bi * B(j);
  }
}

void trussGeometricStiffness(double* S_, const double* P_, const double& F, const int& NNOD) {
  F1<double> S(S_);
  F1<const double> P(P_, 3);
  const int NDOFE = 3 * NNOD;
  for (int a = 1; a <= NNOD; ++a)
    for (int b = a; b <= NNOD; ++b) {
      const double v = P(a) * P(b) * F;
      for (int i = 1; i <= 3; ++i) S(packedIndex(3 * (a - 1) + i, 3 * (b - 1) + i, NDOFE)) += v;
    }
}

void trussMassPoint(double* S_, double& MASS, const double* H_, const double& DM,
                    const int& NNOD, const int& IMASS) {
  F1<double> S(S_);
  F1<const double> H(H_, 3);
  const int NDOFE = 3 * NNOD;
  switch (IMASS) {
    case 1:
      MASS += DM;
      break;
    case 2:
      MASS += DM;
      for (int k = 1; k <= NNOD; ++k) S(3 * (k - 1) + 1) += H(k) * H(k);
      break;
    case 3:
      for (int a = 1; a <= NNOD; ++a)
        for (int b = a; b <= NNOD; ++b)
          for (int i = 1; i <= 3; ++i)
            S(packedIndex(3 * (a - 1) + i, 3 * (b - 1) + i, NDOFE)) += H(a) * H(b) * DM;
      break;
    default:
      break;
  }
}

void trussMassLumping(double* S_, const double& MASS, const int& NNOD, const int& IMASS) {
  F1<double> S(S_);
  const int NDOFE = 3 * NNOD;
  if (IMASS == 1) {
    for (int j = 1; j <= NDOFE; ++j) S(j) = MASS / NNOD;
  } else if (IMASS == 2) {
    double sum = 0.0;
    for (int k = 1; k <= NNOD; ++k) sum += S(3 * (k - 1) + 1);
    for (int k = 1; k <= NNOD; ++k) {
      const double v = sum > 0.0 ? S(3 * (k - 1) + 1) * MASS / sum : 0.0;
      for (int i = 1; i <= 3; ++i) S(3 * (k - 1) + i) = v;
    }
  }
}

void barAxialStiffness(double* S_, const double* T_, const double& E, const double& A,
                       const double& L, const int& M) {
  F1<double> S(S_);
  F1<const double> t(T_, 3);
  const int NDOFE = 2 * M;
  double b_[6];
  F1<double> b(b_, 6);
  for (int i = 1; i <= M; ++i) {
    b(i) = t(i);
    b(M + i) = -t(i);
  }
  const double f = E * A / L;
  for (int j = 1; j <= NDOFE; ++j)
    for (int k = j; k <= NDOFE; ++k) S(packedIndex(j, k, NDOFE)) = b(j) * b(k) * f;
}

void barGeometricStiffness(double* S_, const double& F, const int& M) {
  F1<double> S(S_);
  const int NDOFE = 2 * M;
  // c = (1, -1) for the two nodes: + F on the diagonal blocks, - F off them.
  for (int a = 1; a <= 2; ++a)
    for (int bb = a; bb <= 2; ++bb)
      for (int i = 1; i <= M; ++i)
        S(packedIndex(M * (a - 1) + i, M * (bb - 1) + i, NDOFE)) += (a == bb ? F : -F);
}

void ELTRUS(ElementContext& E) {
  const int NNOD = E.NNOD, NDOFE = E.NDOFE, NGR = E.NGR, KPASS = E.KPASS, MTMOD = E.MTMOD;
  const int NLOPT = E.NLOPT, NWG = E.NWG;
  if (const std::string bad = trussCheck(E); !bad.empty()) {
    elementError(E, "SPACE TRUSS", bad);
    return;
  }
  ZEROD(E.S, E.NWS);
  ZEROD(E.ELOD, NDOFE);
  if (KPASS != 5 && (KPASS < 1 || KPASS > 3)) return;

  F1<double> ELOD(E.ELOD, NDOFE), WA(E.WA);
  F1<const double> EDIS(E.EDIS, NDOFE), PROPM(E.PROPM, E.NMP), PROPG(E.PROPG, E.NGQ);
  double x_[9];
  currentPositions(E, 3, x_);
  F2<const double> X(x_, 3);
  const double YOUNG = PROPM(1);

  double h_[3] = {}, p_[3] = {}, b_[9];
  F1<double> H(h_, 3), P(p_, 3), B(b_, 9);
  double mass = 0.0;
  for (int ip = 1; ip <= NGR; ++ip) {
    double w = 0.0;
    SHPLIN(h_, p_, w, NNOD, NGR, ip);
    double g_[3] = {0.0, 0.0, 0.0};
    F1<double> g(g_, 3);
    for (int k = 1; k <= NNOD; ++k)
      for (int i = 1; i <= 3; ++i) g(i) += P(k) * X(i, k);
    const double J = trussJacobian(g_, E.IEL);
    if (!(J > 0.0)) return;
    const double J2 = J * J;
    trussStrainVector(b_, p_, g_, J, NNOD);
    double area = PROPG(1);
    if (E.NGQ > 1) {
      area = 0.0;
      for (int k = 1; k <= NNOD; ++k) area += H(k) * PROPG(k);
    }
    const double dV = w * J * area;

    if (KPASS == 5) {
      // Mass of the point.
      const double dm = dV * PROPM(5);
      trussMassPoint(E.S, mass, h_, dm, NNOD, E.IMASS);
      continue;
    }

    double Et = YOUNG, force = 0.0;
    bool material = true, geometric = false;
    if (E.KLIN != 1) {
      // State update at the point's strain.
      double e = 0.0;
      for (int j = 1; j <= NDOFE; ++j) e += B(j) * EDIS(j);
      if (NLOPT > 1) {
        double q = 0.0;
        for (int i = 1; i <= 3; ++i) {
          double du = 0.0;
          for (int k = 1; k <= NNOD; ++k) du += P(k) * EDIS(3 * (k - 1) + i);
          q += du * du;
        }
        e -= 0.5 * q / J2;
      }
      F1<double> R(&WA((ip - 1) * NWG + 1), NWG);
      double sigma = 0.0;
      if (elastoPlastic(MTMOD)) {
        static constexpr double kNoForce = 0.0;
        int state = 1;
        double f = 0.0;
        TRSPLS(YOUNG, PROPM(4), R(5), R(4), E.MODEX, area, e, kNoForce, sigma, f, Et, E.IEL, state);
        R(1) = sigma;
        R(2) = e;
        R(3) = area * sigma;
        setIntInReal(R(6), state);
      } else if (MTMOD != 5) {
        sigma = R(1) + YOUNG * (e - R(2));
        R(1) = sigma;
        R(2) = e;
        R(3) = area * sigma;
      }
      force = area * sigma;
      if (KPASS == 3) {
        material = false;
        geometric = E.NOMAT3 == 0;
      } else {
        for (int j = 1; j <= NDOFE; ++j) ELOD(j) += sigma * B(j) * dV;
        material = E.NOMAT1 == 0;
        geometric = material && NLOPT > 1;
      }
    }
    if (material) trussMaterialStiffness(E.S, b_, dV, Et, NDOFE);
    if (geometric) {
      const double f = w * force / J;
      trussGeometricStiffness(E.S, p_, f, NNOD);
    }
  }

  // Lumping of the mass after the last point.
  if (KPASS == 5) trussMassLumping(E.S, mass, NNOD, E.IMASS);
}

void ELBAR(ElementContext& E) {
  const int KPASS = E.KPASS, NDOFE = E.NDOFE, MTMOD = E.MTMOD, NLOPT = E.NLOPT;
  if (KPASS == 5) return;
  if (const std::string bad = barCheck(E); !bad.empty()) {
    elementError(E, "BAR", bad);
    return;
  }
  const int m = NDOFE / 2;
  F1<double> ELOD(E.ELOD, NDOFE);
  F1<const double> EDIS(E.EDIS, NDOFE), PROPM(E.PROPM, E.NMP), PROPG(E.PROPG, E.NGQ);
  F2<const double> COORD(E.COORD, 3);

  // Undeformed and current end-to-end vectors. COORD is the current geometry from NLOPT 3
  // on, the input geometry below.
  double d0_[3] = {}, d_[3] = {};
  F1<double> d0(d0_, 3), d(d_, 3);
  for (int i = 1; i <= m; ++i) {
    const double x = COORD(i, 2) - COORD(i, 1), du = EDIS(m + i) - EDIS(i);
    if (NLOPT > 2) {
      d(i) = x;
      d0(i) = x - du;
    } else {
      d0(i) = x;
      d(i) = x + du;
    }
  }
  double L0 = 0.0, L = 0.0;
  for (int i = 1; i <= m; ++i) {
    L0 += d0(i) * d0(i);
    L += d(i) * d(i);
  }
  L0 = std::sqrt(L0);
  L = std::sqrt(L);
  if (!(L0 > 0.0)) {
    elementError(E, "BAR", "ITS TWO NODES LIE AT THE SAME PLACE");
    return;
  }
  if (!(L > 0.0)) {
    static constexpr int kNoInt = 0;
    ERRMSG(kJacobian, E.IEL, kNoInt, kNoReal, kNoReal, "JACOBIAN DETERMINANT", kUnits);
    return;
  }
  double t_[3] = {};
  F1<double> t(t_, 3);
  for (int i = 1; i <= m; ++i) t(i) = NLOPT >= 2 ? d(i) / L : d0(i) / L0;
  if (KPASS < 1 || KPASS > 3) return;

  const double YOUNG = PROPM(1), area = PROPG(1);
  double modulus = YOUNG, P = 0.0;
  bool axial = true, geometric = false;
  if (E.KLIN != 1) {
    // State update. Small displacements take the strain along the undeformed axis, linear in
    // the displacements as the stiffness is; large ones the change of length.
    double eps = (L - L0) / L0;
    if (NLOPT <= 1) {
      eps = 0.0;
      for (int i = 1; i <= m; ++i) eps += t(i) * (EDIS(m + i) - EDIS(i));
      eps /= L0;
    }
    F1<double> R(E.WA, recordWords(MTMOD));
    if (elastoPlastic(MTMOD)) {
      static constexpr double kNoForce = 0.0;
      int state = 1;
      double sigma = 0.0;
      R(2) = eps;
      TRSPLS(YOUNG, PROPM(4), R(5), R(4), E.MODEX, area, eps, kNoForce, sigma, P, modulus, E.IEL,
             state);
      R(1) = sigma;
      R(3) = area * sigma;
      setIntInReal(R(6), state);
    } else if (MTMOD != 5) {
      const double sigma = R(1) + YOUNG * (eps - R(2));
      R(1) = sigma;
      R(2) = eps;
      P = area * sigma;
      R(3) = P;
    }
    if (KPASS == 3) {
      axial = false;
      geometric = E.NOMAT3 == 0;
    } else {
      for (int i = 1; i <= m; ++i) {
        ELOD(i) = -t(i) * P;
        ELOD(m + i) = t(i) * P;
      }
      axial = E.NOMAT1 == 0;
      geometric = axial && NLOPT >= 2;
    }
  }
  if (axial) barAxialStiffness(E.S, t_, modulus, area, L, m);
  if (geometric) {
    const double f = P / L;
    barGeometricStiffness(E.S, f, m);
  }
}
