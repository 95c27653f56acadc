// Fibre plasticity of the space-frame sections: an incremental update of every fibre with a
// radial return on the von Mises condition sigma^2 + 3 tau^2 = sigma_y^2 and linear isotropic
// hardening, the section resultants and the consistent tangent.
#include <algorithm>
#include <cmath>

#include "elements/framekern.h"

namespace frame {

namespace {

// The metric factor 1 / sqrt(m^2 + tau^2 r^2) of a fibre (0 where it is undefined).
double metric(double m, double tau, double r2) {
  const double v = m * m + tau * tau * r2;
  return v > 0.0 ? 1.0 / std::sqrt(v) : 0.0;
}

}  // namespace

void BMFGEO(const Section& sec, const int& J, FibreGroup& G) {
  G.wall = sec.wall(J);
  const Section::Wall& wl = G.wall;
  const double h = wl.h;
  const int nst = wl.nst, nly = wl.nly;
  G.dl = nly > 1 ? h / (nly - 1) : h;
  G.z0 = nly > 1 ? -h / 2.0 : 0.0;
  G.ws = sec.rmul() * wl.L * G.dl / (nst - 1);
  G.ds = (wl.sB - wl.sA) / (nst - 1);
  G.dt = (wl.tB - wl.tA) / (nst - 1);
  G.dw = (wl.wB - wl.wA) / (nst - 1);
}

Plastic BMFRET(const FibreStation& fs, const double& str, const double& ttr, double& SIG,
               double& TAU, double& SIGY) {
  Plastic p;
  p.on = true;
  const double E = fs.E, G = fs.G, H = fs.H;
  const double sy = SIGY;
  const double q = std::sqrt(str * str + 3.0 * ttr * ttr);
  const double soft = H / E + 1.0;
  double lam = 0.0;
  if (3.0 * G + H > 0.0 && soft != 0.0)
    lam = (kReturnA - (H / soft) * kReturnB / E) * (q - sy) / (3.0 * G + H);
  double as = 1.0, at = 1.0, fp = 0.0, syn = sy;
  bool weak = false;
  for (int it = 0; it < 10; ++it) {
    syn = sy + H * lam;
    SIGY = syn;
    if (!(syn > 0.0)) {
      weak = true;
      break;
    }
    as = E * lam / syn + 1.0;
    at = 3.0 * G * lam / syn + 1.0;
    SIG = str / as;
    TAU = ttr / at;
    const double f = SIG * SIG + 3.0 * TAU * TAU - syn * syn;
    fp = -(2.0 * sy / (syn * syn)) * (E * SIG * SIG / as + 9.0 * G * TAU * TAU / at) -
         2.0 * syn * H;
    if (fp == 0.0) break;
    lam -= f / fp;
    if (std::fabs(f) < 1e-12 * syn * syn) break;
  }
  if (weak || fp == 0.0) {
    // A fibre without strength carries nothing: its whole elastic share leaves the tangent.
    if (weak) SIG = TAU = 0.0;
    p.dss = E;
    p.dtt = G;
    return p;
  }
  const double Ep = E / as, Gp = G / at;
  const double g = -(2.0 * sy / (syn * syn)) / fp;
  p.dss = Ep * ((as - 1.0) + g * Ep * SIG * SIG);
  p.dst = 3.0 * Ep * Gp * g * SIG * TAU;
  p.dtt = Gp * ((at - 1.0) + 9.0 * g * Gp * TAU * TAU);
  return p;
}


void fibreSection(const Section& sec, const FibreStation& fs, double* FIB_, double* EPSP_,
                  const double* EPSC_, double EWC, double* RES_, double* D_, double* SIG_) {
  F1<double> FIB(FIB_), EPSP(EPSP_, 8), RES(RES_, 8), SIG(SIG_, 8);
  F1<const double> EC(EPSC_, 7);
  F2<double> D(D_, 7);
  const bool warp = sec.iwrp() != 0;
  const int iw = warp ? 1 : 0;
  const double E = fs.E, G = fs.G;
  const double sqkT = std::sqrt(std::max(fs.kT, 0.0));
  const double c5 = sec.c5();
  const double RMUL = sec.rmul();
  const double wJ = fs.wJ;

  // Previous geometry: the strains of the last call on the geometry rule of the current one
  // (initial geometry alone unless rotations are large), so that unchanged strains give no
  // increment.
  double EP_[7];
  F1<double> EP(EP_);
  for (int i = 1; i <= 7; ++i) EP(i) = EPSP(i);
  const bool large = fs.NLOPT > 1;
  const double taup = large ? fs.tau0 + EP(6) : fs.tau0;
  const double k1p = large ? fs.k1 + EP(4) : fs.k1;
  const double k2p = large ? fs.k2 + EP(5) : fs.k2;
  const double chip = large ? EP(7) : 0.0;
  const double ewp = large ? (taup * taup - fs.tau0 * fs.tau0) / 2.0 : 0.0;
  const double dth = EC(6) - EP(6), dgs = EC(2) - EP(2), dgt = EC(3) - EP(3);

  double N = 0.0, Qs = 0.0, Qt = 0.0, Ms = 0.0, Mt = 0.0, T = 0.0, B = 0.0, W = 0.0;
  int fibre = 0;
  for (int j = 1; j <= sec.nsg(); ++j) {
    if (!sec.carries(j)) continue;
    FibreGroup grp;
    BMFGEO(sec, j, grp);
    const Section::Wall& wl = grp.wall;
    const double h = wl.h, L = wl.L, Q = wl.Q, R = wl.R, d = wl.d;
    const double sA = wl.sA, tA = wl.tA, wA = wl.wA;
    const int nst = wl.nst, nly = wl.nly;
    const double dl = grp.dl, z0 = grp.z0, ws = grp.ws;
    const double ds = grp.ds, dt = grp.dt, dw = grp.dw;

    // A strip of one layer carries its St. Venant torque elastically.
    if (nly == 1) T += G * fs.kT * EC(6) * ws * (nst - 1) * (L < h ? L * L : h * h) / 12.0;

    // Shear across the wall, elastically from the total strains, with the stiffness of the
    // elastic section (the wall's area and the rigidity multiplier).
    const double k = G * RMUL * L * h * wl.across;
    double p1, p2, u;
    lockingFactors(fs.lk, fs.NNOD, R, p1, p2, u);
    const double gs = EC(2), gt = EC(3);
    Qs += k * (p1 * (R * R * gs + Q * R * gt) + u * ((R * R - Q * Q) * gt - 2.0 * Q * R * gs));
    Qt += k * (p1 * (Q * R * gs + Q * Q * gt) + u * ((R * R - Q * Q) * gs + 2.0 * Q * R * gt));

    // Shear along the wall at the median line.
    const double dgam = c5 * (R * dgt - Q * dgs) * p2;
    const double bq = -c5 * Q * p2, br = c5 * R * p2;

    for (int m = 1; m <= nst; ++m) {
      const double s = sA + (m - 1) * ds, t = tA + (m - 1) * dt, w = wA + (m - 1) * dw;
      double r2 = iw * (s * s + t * t) + (warp ? d : 0.0);
      const double n = warp ? R * t - Q * s : 0.0;
      const double cc = metric(1.0 - fs.k2c * s + fs.k1c * t + fs.chi * w, fs.tau, r2);
      const double cp = metric(1.0 - k2p * s + k1p * t + chip * w, taup, r2);
      double de0 = (EC(1) + EC(4) * t - EC(5) * s) * cc - (EP(1) + EP(4) * t - EP(5) * s) * cp;
      double de1 = (Q * EC(4) - R * EC(5)) * cc - (Q * EP(4) - R * EP(5)) * cp;
      if (warp) {
        de0 += (w * EC(7) + EWC * r2) * cc - (w * EP(7) + ewp * r2) * cp;
        de1 += (EC(7) * cc - EP(7) * cp) * n;
      }
      // End stations: the resultant point moves a third of a step into the segment.
      double sx = s, tx = t, wx = w, nx = n, wst = ws;
      if (m == 1 || m == nst) {
        const double sg = m == 1 ? 1.0 : -1.0;
        sx = s + sg * ds / 3.0;
        tx = t + sg * dt / 3.0;
        wx = w + sg * dw / 3.0;
        if (warp) {
          nx = R * tx - Q * sx;
          const double s1 = s + sg * ds, t1 = t + sg * dt;
          r2 = (2.0 * r2 + s1 * s1 + t1 * t1 + d) / 3.0;
        }
        wst = ws / 2.0;
      }
      for (int l = 1; l <= nly; ++l) {
        const double zu = z0 + (l - 1) * dl;
        const double lw = (nly > 1 && (l == 1 || l == nly)) ? 0.5 : 1.0;
        double z = zu;
        if (lw <= kOuterLayer) z = l == 1 ? zu + dl / 3.0 : zu - dl / 3.0;
        const double sf = sx + R * z, tf = tx + Q * z, wf = wx + nx * z;
        const double su = sx + R * zu, tu = tx + Q * zu, wu = wx + nx * zu;
        ++fibre;
        double& sig = FIB(3 * fibre - 2);
        double& tau = FIB(3 * fibre - 1);
        double& sigy = FIB(3 * fibre);
        // A fibre whose yield stress was never set starts from the material's.
        if (!(sigy > 0.0)) sigy = fs.sigy0;
        const double str = sig + E * (de0 + zu * de1);
        const double ttr = tau + G * (dgam + sqkT * zu * dth);
        Plastic pl;
        if (fs.MODEX != 2 && str * str + 3.0 * ttr * ttr >= sigy * sigy) {
          pl = BMFRET(fs, str, ttr, sig, tau, sigy);
        } else {
          sig = str;
          tau = ttr;
        }
        const double wfib = lw * wst;
        N += sig * wfib;
        Ms += tf * sig * wfib;
        Mt -= sf * sig * wfib;
        Qs -= c5 * Q * tau * wfib;
        Qt += c5 * R * tau * wfib;
        T += sqkT * z * tau * wfib;
        B += wf * sig * wfib;
        W += r2 * sig * wfib;

        if (pl.on && fs.NOMAT1 == 0) {
          // The fibre's share of the tangent, each product of two coordinates taken once at
          // the shifted and once at the unshifted point.
          const double f = wfib * wJ;
          const double dss = pl.dss * cc * f, dst = pl.dst * f, dtt = pl.dtt * f;
          const double b6 = sqkT * z, b6u = sqkT * zu;
          D(1, 1) -= dss;
          D(1, 4) -= dss * tf;
          D(1, 5) += dss * sf;
          D(4, 4) -= dss * tu * tf;
          D(4, 5) += dss * tu * sf;
          D(5, 5) -= dss * su * sf;
          D(1, 2) -= dst * bq;
          D(1, 3) -= dst * br;
          D(1, 6) -= dst * b6;
          D(2, 4) -= dst * bq * tf;
          D(2, 5) += dst * bq * sf;
          D(3, 4) -= dst * br * tf;
          D(3, 5) += dst * br * sf;
          D(4, 6) -= dst * tf * b6u;
          D(5, 6) += dst * sf * b6u;
          D(2, 2) -= dtt * bq * bq;
          D(2, 3) -= dtt * bq * br;
          D(3, 3) -= dtt * br * br;
          D(2, 6) -= dtt * bq * b6;
          D(3, 6) -= dtt * br * b6;
          D(6, 6) -= dtt * b6 * b6u;
          if (warp) {
            D(1, 7) -= dss * wf;
            D(4, 7) -= dss * tf * wu;
            D(5, 7) += dss * sf * wu;
            D(7, 7) -= dss * wu * wf;
            D(2, 7) -= dst * bq * wf;
            D(3, 7) -= dst * br * wf;
            D(6, 7) -= dst * wf * b6u;
          }
        }
      }
    }
  }
  if (warp && fs.NLOPT >= 2) {
    Qs += (fs.pt * N - Ms) * fs.tau;
    Qt -= (fs.ps * N + Mt) * fs.tau;
  }
  for (int i = 1; i <= 7; ++i) EPSP(i) = EC(i);
  EPSP(8) = EWC;
  SIG(1) = N, SIG(2) = Qs, SIG(3) = Qt, SIG(4) = Ms, SIG(5) = Mt, SIG(6) = T, SIG(7) = B;
  SIG(8) = W;
  for (int i = 1; i <= 8; ++i) RES(i) = SIG(i);
  if (fs.NOMAT1 == 0)
    for (int jj = 1; jj <= 7; ++jj)
      for (int i = jj + 1; i <= 7; ++i) D(i, jj) = D(jj, i);
}

}  // namespace frame
