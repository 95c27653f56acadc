// The curved 3-D solid element: one routine for tetrahedra, wedges and hexahedra with any
// subset of their further nodes, for every element pass.
//
// Per integration point the routine forms the shape functions and the Jacobian, the global
// derivatives G, the displacement gradient and the strain (linear or Green-Lagrange), the
// stress (elastic with initial strains, or the elastic-perfectly plastic update), and adds the
// internal forces and the matrices of the pass. The linear path (NLOPT 0, elastic materials)
// never forms B: it adds the gradient-product integrals dV g g^T per point and turns them into
// the stiffness once per element (KLIN3D).
#include "elements/solid3d.h"

#include <cstdio>
#include <string>

#include "control/matops.h"
#include "unitio/fview.h"

namespace {

// Integration loop counts c1 (outer), c2, c3 (inner) and the rule number.
struct Rule {
  int c1, c2, c3, irule;
};

Rule chooseRule(const ElementContext& E) {
  const bool mass = E.KPASS == 5;
  Rule r{1, 1, 1, 1};
  switch (E.KSHAPE) {
    case 3:  // tetrahedron
      if (E.NNOD <= 4)
        r = mass ? Rule{1, 1, 4, 2} : Rule{1, 1, 1, 1};
      else
        r = mass ? Rule{1, 1, 5, 3} : Rule{1, 1, 4, 2};
      break;
    case 4:  // wedge
      r = (mass && E.NNOD > 6) ? Rule{1, 7, 3, 3} : Rule{1, 3, 2, 2};
      break;
    case 5:  // hexahedron
      r = mass ? Rule{3, 3, 3, 0} : Rule{2, 2, 2, 0};
      break;
  }
  if (mass || E.NGR == 0 || E.NGS == 0 || E.NGT == 0) return r;
  switch (E.KSHAPE) {
    case 3:
      r.c1 = E.NGR;
      r.c2 = E.NGS;
      r.c3 = E.NGT;
      if (E.NGT == 1)
        r.irule = 1;
      else if (E.NGT == 4)
        r.irule = 2;
      else if (E.NGT == 5)
        r.irule = 3;
      break;
    case 4:
      r.c1 = 1;
      if (E.NGR == 1)
        r.c2 = 1;
      else if (E.NGR == 2)
        r.c2 = 3;
      else if (E.NGR == 3)
        r.c2 = 7;
      r.c3 = E.NGT;
      r.irule = E.NGR;
      break;
    case 5:
      r.c1 = E.NGR;
      r.c2 = E.NGS;
      r.c3 = E.NGT;
      break;
  }
  return r;
}

// What makes the element unusable, or an empty text: the shape, node counts, further-node codes,
// material model, integration orders and Gauss-point storage the routine is defined for.
std::string checkElement(const ElementContext& E, const Rule& r, bool initialStrains) {
  char buf[96];
  auto text = [&](const char* fmt, auto... v) {
    std::snprintf(buf, sizeof buf, fmt, v...);
    return std::string(buf);
  };
  int ncorner = 0, nmax = 0, first = 0, last = 0;
  switch (E.KSHAPE) {
    case 3:
      ncorner = 4;
      nmax = 10;
      first = 5;
      last = 10;
      break;
    case 4:
      ncorner = 6;
      nmax = 15;
      first = 7;
      last = 15;
      break;
    case 5:
      ncorner = 8;
      nmax = 21;
      first = 9;
      last = 21;
      break;
    default:
      return text("SHAPE CODE %d IS NOT A SOLID SHAPE", E.KSHAPE);
  }
  if (E.NNOD < ncorner || E.NNOD > nmax)
    return text("%d NODES FOR SHAPE CODE %d", E.NNOD, E.KSHAPE);
  if (E.NDOFE != 3 * E.NNOD) return text("%d DEGREES OF FREEDOM FOR %d NODES", E.NDOFE, E.NNOD);
  F1<const int> NODEX(E.NODEX);
  for (int i = 1; i <= E.NNOD - ncorner; ++i) {
    const int m = NODEX(i);
    if (m != 0 && (m < first || m > last))
      return text("NODE POSITION CODE %d IN SLOT %d", m, ncorner + i);
    if (m == 21 && i != E.NNOD - ncorner) return text("CENTRE NODE IN SLOT %d", ncorner + i);
  }
  if (E.MTMOD != 1 && E.MTMOD != 3 && E.MTMOD != 10 && E.MTMOD != 11)
    return text("MATERIAL MODEL %d", E.MTMOD);
  if (E.KPASS == 5) {
    const int dw = densityWord(10, E.MTMOD);
    if (E.NMP < dw) return text("%d MATERIAL WORDS, THE DENSITY IS WORD %d", E.NMP, dw);
    return {};
  }
  if ((E.MTMOD == 10 || E.MTMOD == 11) && E.NMP < 21)
    return text("%d MATERIAL WORDS FOR MATERIAL MODEL %d", E.NMP, E.MTMOD);
  const bool orders =
      (E.KSHAPE == 3 && (r.c1 != 1 || r.c2 != 1 || r.c3 < 1 || r.c3 > 5)) ||
      (E.KSHAPE == 4 && (r.irule < 1 || r.irule > 3 || r.c3 < 1 || r.c3 > 10)) ||
      (E.KSHAPE == 5 && (r.c1 < 1 || r.c1 > 10 || r.c2 < 1 || r.c2 > 10 || r.c3 < 1 || r.c3 > 10));
  if (orders) return text("INTEGRATION ORDERS NGR %d NGS %d NGT %d", E.NGR, E.NGS, E.NGT);
  const int need = E.MTMOD == 3 ? 13 : (initialStrains ? 12 : 6);
  if (E.NWG < need) return text("%d WORDS PER GAUSS POINT, %d NEEDED", E.NWG, need);
  const long long points = static_cast<long long>(r.c1) * r.c2 * r.c3;
  if (points * E.NWG > E.NWA)
    return text("%d GAUSS POINT WORDS PER ELEMENT, %d NEEDED", E.NWA,
                static_cast<int>(points * E.NWG));
  return {};
}

void stopElement(const ElementContext& E, const std::string& what) {
  elementError(E, "3-D SOLID", what);
}

}  // namespace

void ELSOLD(ElementContext& E) {
  E.ISTYP = 0;
  const int MTMOD = E.MTMOD, NNOD = E.NNOD, NDOFE = E.NDOFE, KPASS = E.KPASS, NLOPT = E.NLOPT;
  const int NCO = E.NCO, NWG = E.NWG;
  F1<const double> PROPM(E.PROPM);

  // Lame constants of the isotropic models.
  double lam = 0.0, lam2 = 0.0, mu = 0.0;
  if (MTMOD == 1 || MTMOD == 3) LAMECO(PROPM(1), PROPM(2), lam2, lam, mu);

  const Rule rule = chooseRule(E);
  // Words 7 to 12 of a point hold its initial strain, except for the plastic material, whose
  // record keeps the strain of its last update there.
  const bool initialStrains = KPASS >= 1 && KPASS <= 3 && NCO > 0 && MTMOD != 3;
  if (const std::string bad = checkElement(E, rule, initialStrains); !bad.empty()) {
    stopElement(E, bad);
    return;
  }

  F1<double> S(E.S), ELOD(E.ELOD, NDOFE), ELODI(E.ELODI, NDOFE);
  F1<const double> EDIS(E.EDIS, NDOFE);
  F1<double> WA(E.WA, E.NWA);
  for (int j = 1; j <= NDOFE; ++j) ELODI(j) = 0.0;

  double dmat[36];
  if (MTMOD != 3) solidMaterial(MTMOD, lam2, lam, mu, E.PROPM, 1.0, dmat);
  const double density = KPASS == 5 ? PROPM(densityWord(10, MTMOD)) : 0.0;
  const int npts = rule.c1 * rule.c2 * rule.c3;
  const bool elasticLinear = NLOPT == 0 && MTMOD != 3;

  double h_[kMaxElementNodes], hd_[3 * kMaxElementNodes], g_[3 * kMaxElementNodes];
  double xji_[9], dg_[9], b_[6 * kMaxElementDof], dt_[36];
  F1<double> H(h_, kMaxElementNodes);
  F2<double> HD(hd_, 3, kMaxElementNodes), G(g_, 3, kMaxElementNodes), XJI(xji_, 3, 3);
  F1<double> DG(dg_, 9);
  F2<double> B(b_, 6, NDOFE);

  int p = 0;
  for (int i1 = 1; i1 <= rule.c1; ++i1) {
    for (int i2 = 1; i2 <= rule.c2; ++i2) {
      for (int i3 = 1; i3 <= rule.c3; ++i3) {
        ++p;
        for (int k = 1; k <= kMaxElementNodes; ++k) {
          H(k) = 0.0;
          for (int i = 1; i <= 3; ++i) HD(i, k) = 0.0;
        }
        double w = 0.0, det = 0.0;
        if (E.KSHAPE == 5)
          SHPHEX(E.NODEX, h_, hd_, w, NNOD, rule.c1, rule.c2, rule.c3, i1, i2, i3);
        else if (E.KSHAPE == 4)
          SHPWDG(E.NODEX, h_, hd_, w, NNOD, rule.c3, i3, i2, rule.irule);
        else
          SHPTET(E.NODEX, h_, hd_, w, NNOD, i3, rule.irule);
        JACB3D(E.COORD, hd_, xji_, det, E.IEL, NNOD);
        double dV = w * det;

        if (KPASS == 5) {
          MASS3D(E.S, h_, density, dV, NNOD, NDOFE, p, npts, E.IMASS);
          continue;
        }
        GDER3D(xji_, hd_, g_, NNOD);

        double* rec = &WA((p - 1) * NWG + 1);
        F1<double> R(rec, NWG);
        double sig_[6] = {}, sigK_[6] = {}, sigW_[6] = {}, sigT_[6] = {};
        F1<double> sig(sig_), sigK(sigK_), sigW(sigW_), sigT(sigT_);

        if (KPASS == 4) {
          // Geometric stiffness of the stored stresses.
          if (E.NOMAT3 != 0) continue;
          for (int i = 1; i <= 6; ++i) sig(i) = R(i) * dV;
          GSTF3D(E.S, sig_, g_, NDOFE);
          continue;
        }
        if (KPASS < 1 || KPASS > 3) continue;

        // Displacement gradient u,x v,y w,z u,y u,z v,x v,z w,x w,y.
        for (int i = 1; i <= 9; ++i) DG(i) = 0.0;
        for (int k = 1; k <= NNOD; ++k) {
          const double u = EDIS(3 * k - 2), v = EDIS(3 * k - 1), ww = EDIS(3 * k);
          DG(1) += u * G(1, k);
          DG(2) += v * G(2, k);
          DG(3) += ww * G(3, k);
          DG(4) += u * G(2, k);
          DG(5) += u * G(3, k);
          DG(6) += v * G(1, k);
          DG(7) += v * G(3, k);
          DG(8) += ww * G(1, k);
          DG(9) += ww * G(2, k);
        }
        double eps_[6] = {};
        F1<double> eps(eps_);
        if (E.KLIN != 1) {
          eps(1) = DG(1);
          eps(2) = DG(2);
          eps(3) = DG(3);
          eps(4) = DG(4) + DG(6);
          eps(5) = DG(5) + DG(8);
          eps(6) = DG(7) + DG(9);
          if (NLOPT > 1) {
            const double ux = DG(1), vy = DG(2), wz = DG(3), uy = DG(4), uz = DG(5), vx = DG(6),
                         vz = DG(7), wx = DG(8), wy = DG(9);
            eps(1) += 0.5 * (ux * ux + vx * vx + wx * wx);
            eps(2) += 0.5 * (uy * uy + vy * vy + wy * wy);
            eps(3) += 0.5 * (uz * uz + vz * vz + wz * wz);
            eps(4) += ux * uy + vx * vy + wx * wy;
            eps(5) += ux * uz + vx * vz + wx * wz;
            eps(6) += uy * uz + vy * vz + wy * wz;
          }
        }

        // Initial strains e0 of the point: the strain subtracted before the stress update, the
        // reference strain of a step start and the split of the internal forces.
        const bool formK = initialStrains && KPASS == 1 && NCO >= 3;
        const bool split = initialStrains && E.ITOPT >= 2 && NCO >= 3;
        static constexpr int k6 = 6, k1 = 1;
        if (MTMOD == 3) {
          PLAS3D(&R(1), &R(7), R(13), eps_, sig_, dt_, E.MODEX, lam2, lam, mu);
        } else {
          double e_[6];
          F1<double> e(e_);
          if (initialStrains) {
            const double f = NCO >= 3 ? E.FACCUR : E.FACEPS;
            for (int i = 1; i <= 6; ++i) e(i) = eps(i) - f * R(6 + i);
          } else {
            for (int i = 1; i <= 6; ++i) e(i) = eps(i);
          }
          MATPRD(dmat, e_, sig_, k6, k6, k1);
          if (formK) {
            for (int i = 1; i <= 6; ++i) e(i) = eps(i) - E.FACPRV * R(6 + i);
            MATPRD(dmat, e_, sigK_, k6, k6, k1);
          }
          if (split) {
            MATPRD(dmat, &R(7), sigW_, k6, k6, k1);
            MATPRD(dmat, eps_, sigT_, k6, k6, k1);
          }
          for (int i = 1; i <= 6; ++i) R(i) = sig(i);
        }
        if (KPASS == 3 && E.NOMAT3 != 0) continue;

        for (int i = 1; i <= 6; ++i) {
          sig(i) *= dV;
          if (formK) sigK(i) *= dV;
          if (split) {
            sigW(i) *= dV;
            sigT(i) *= dV;
          }
        }
        if (KPASS == 3) {
          GSTF3D(E.S, sig_, g_, NDOFE);
          continue;
        }

        // Internal forces (and, on the B path, the material stiffness B^T dV D B).
        const bool stiff = E.NOMAT1 == 0;
        if (NLOPT == 0) {
          for (int k = 1; k <= NNOD; ++k) {
            const double g1 = G(1, k), g2 = G(2, k), g3 = G(3, k);
            ELOD(3 * k - 2) += g1 * sig(1) + g2 * sig(4) + g3 * sig(5);
            ELOD(3 * k - 1) += g2 * sig(2) + g1 * sig(4) + g3 * sig(6);
            ELOD(3 * k) += g3 * sig(3) + g1 * sig(5) + g2 * sig(6);
          }
        } else {
          const int istif = (stiff && MTMOD != 3) ? 1 : 0;
          BMAT3D(E.S, g_, dg_, NDOFE, NNOD, NLOPT, E.NMP, MTMOD, dV, lam2, lam, mu, E.PROPM, b_,
                 istif);
          for (int j = 1; j <= NDOFE; ++j) {
            if (split) {
              double fw = 0.0, ft = 0.0;
              for (int i = 1; i <= 6; ++i) {
                fw += B(i, j) * sigW(i);
                ft += B(i, j) * sigT(i);
              }
              ELODI(j) += fw;
              ELOD(j) += ft;
            } else {
              double f = 0.0;
              for (int i = 1; i <= 6; ++i) f += B(i, j) * sig(i);
              ELOD(j) += f;
            }
          }
        }
        if (!stiff) continue;

        if (MTMOD == 3) {
          KTAN3D(E.S, dt_, g_, NDOFE, dV);
        } else if (elasticLinear) {
          // dV g g^T, row by row along the packed upper triangle.
          F1<const double> g(g_, NDOFE);
          int idx = 0;
          for (int i = 1; i <= NDOFE; ++i) {
            const double gi = dV * g(i);
            for (int j = i; j <= NDOFE; ++j) S(++idx) += gi * g(j);
          }
        }
        if (NLOPT > 1) GSTF3D(E.S, formK ? sigK_ : sig_, g_, NDOFE);
      }
    }
  }

  // The linear path's gradient-product integrals become the stiffness.
  if ((KPASS == 1 || KPASS == 2) && elasticLinear && E.NOMAT1 == 0)
    KLIN3D(E.S, NDOFE, NNOD, E.NMP, MTMOD, lam2, lam, mu, E.PROPM);
}
