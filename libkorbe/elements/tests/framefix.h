// Test fixtures of the space-frame element: geometric sets laid out as the input leaves them,
// an element context with its own arrays, and a dense solve written in the test (independent
// of the code under test).
#pragma once

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "control/blocks.h"
#include "elements/elcontext.h"
#include "elements/frame.h"
#include "solidfix.h"

namespace framefix {

// A median-line section as read: points (label, s, t) and segments (IA, IB, thickness,
// NSTAT, NLAYR).
struct Point {
  double s, t;
};
struct Segment {
  int ia, ib;
  double h;
  int nstat = 3, nlayr = 1;
};

inline int medianWords(int nmd, int nsg) {
  return 3 * nmd + 10 * nsg + 28;
}

// A geometric set of NGQ words: attitude node, warping code, pretwist in degrees, points and
// segments (IOR the sectorial origin, a position in the point list).
inline std::vector<double> medianSet(const std::vector<Point>& pts, const std::vector<Segment>& segs,
                                     int iwrp = 0, int ior = 1, int ngq = 0,
                                     const double (&att)[3] = {0.0, 1.0, 0.0}) {
  const int nmd = static_cast<int>(pts.size()), nsg = static_cast<int>(segs.size());
  std::vector<double> g(static_cast<size_t>(std::max(ngq, medianWords(nmd, nsg))), 0.0);
  g[1] = att[0], g[2] = att[1], g[3] = att[2];
  g[4] = iwrp, g[5] = nmd, g[6] = nsg, g[7] = ior, g[8] = 1.0;
  int k = 11;
  for (int p = 0; p < nmd; ++p, k += 3) {
    g[k] = 101 + p;
    g[k + 1] = pts[p].s;
    g[k + 2] = pts[p].t;
  }
  for (const Segment& s : segs) {
    g[k] = s.ia, g[k + 1] = s.ib, g[k + 2] = s.h, g[k + 3] = s.nstat, g[k + 4] = s.nlayr;
    k += 5;
  }
  return g;
}

// Computed value k (0: SSC .. 16: KSV) of a median-line set.
inline double computed(const std::vector<double>& g, int k) {
  const int nmd = static_cast<int>(std::lround(g[5])), nsg = static_cast<int>(std::lround(g[6]));
  return g[3 * nmd + 5 * nsg + 11 + k];
}
enum { kSSC, kTSC, kC5, kAS, kAT, kAST, kA, kSS, kST, kSW, kISS, kITT, kIST, kISW, kITW, kIWW, kKSV };

// A direct set of 31 words.
struct Direct {
  double A = 0, AS = 0, AT = 0, ISS = 0, ITT = 0, KSV = 0, IWW = 0;
  double SSC = 0, TSC = 0;
  int iwrp = 0;
  double pt1 = 0, pt2 = 0;  // radians (as after BMSECT)
};
inline std::vector<double> directSet(const Direct& d, const double (&att)[3] = {0.0, 1.0, 0.0}) {
  std::vector<double> g(31, 0.0);
  g[1] = att[0], g[2] = att[1], g[3] = att[2];
  g[4] = d.iwrp, g[8] = 1.0, g[9] = d.pt1, g[10] = d.pt2;
  g[11] = d.SSC, g[12] = d.TSC, g[13] = d.A, g[14] = d.AS, g[15] = d.AT, g[16] = d.ISS;
  g[17] = d.ITT, g[18] = d.KSV, g[23] = d.IWW;
  return g;
}

// Runs BMSECT on one set without listing; the group words say whether a space-frame group
// is being completed (mtmod 0: none).
inline void completeSet(std::vector<double>& g, int mtmod = 0, int nwg = 25, int ngr = 2) {
  resetEngineState();
  EngineState& S = engineState();
  S.RUNOPT.IXTOUT = 0;
  if (mtmod > 0) {
    S.GRPCTL.ITYPE = 5;
    S.GRPCTL.MTMOD = mtmod;
    S.GRPCTL.NWG = nwg;
    S.GRPCTL.IGRP = 1;
    S.MPCPTR.NGR = ngr;
  }
  const int one = 1, ngq = static_cast<int>(g.size()), unit = 6;
  BMSECT(g.data(), one, ngq, unit);
}

// One element with its own arrays (up to 3 nodes, 10 stations of up to 100 words).
struct Beam {
  std::vector<double> S = std::vector<double>(kMaxElementMatrix + 1, 0.0);
  std::vector<double> COORD = std::vector<double>(9, 0.0);
  std::vector<double> EDIS = std::vector<double>(21, 0.0);
  std::vector<double> EDINC = std::vector<double>(21, 0.0);
  std::vector<double> ELOD = std::vector<double>(21, 0.0);
  std::vector<double> ELODI = std::vector<double>(21, 0.0);
  std::vector<double> PROPM = {2.1e5, 0.3, 240.0, 0.0, 7.85e-9};
  std::vector<double> PROPG;
  std::vector<double> WA;
  ElementContext E;

  Beam(std::vector<double> set, int nnod, int ngr, int nwg = 25, int mtmod = 1) : PROPG(std::move(set)) {
    WA.assign(static_cast<size_t>(ngr * nwg), 0.0);
    E.ITYPE = 5;
    E.NNF = 7;
    E.NNOD = nnod;
    E.NDOFE = 7 * nnod;
    E.KSHAPE = 6;
    E.MTMOD = mtmod;
    E.NMP = static_cast<int>(PROPM.size());
    E.NGQ = static_cast<int>(PROPG.size());
    E.NWG = nwg;
    E.NGR = ngr;
    E.NPT = ngr;
    E.NWA = ngr * nwg;
    E.NWS = kMaxElementMatrix;
    E.IGRP = 1;
    E.IEL = 1;
    E.IELEXT = 7;
    E.KPASS = 1;
    E.KLIN = 1;
    E.MODEX = 2;
    E.IMASS = 1;
    E.RONE = 1.0;
    E.FACEPS = 0.0;
    bind();
  }
  void bind() {
    E.PROPM = PROPM.data();
    E.PROPG = PROPG.data();
    E.WA = WA.data();
    E.S = S.data();
    E.COORD = COORD.data();
    E.EDIS = EDIS.data();
    E.EDINC = EDINC.data();
    E.ELOD = ELOD.data();
    E.ELODI = ELODI.data();
    E.NGQ = static_cast<int>(PROPG.size());
    E.NMP = static_cast<int>(PROPM.size());
  }
  void node(int j, double x, double y, double z) {
    COORD[3 * (j - 1)] = x, COORD[3 * (j - 1) + 1] = y, COORD[3 * (j - 1) + 2] = z;
  }
  // Clears the outputs and calls the element.
  void run() {
    bind();
    std::fill(S.begin(), S.end(), 0.0);
    std::fill(ELOD.begin(), ELOD.end(), 0.0);
    std::fill(ELODI.begin(), ELODI.end(), 0.0);
    ELFRAM(E);
  }
  // Station block word k of station ip.
  double& wa(int ip, int k) { return WA[static_cast<size_t>((ip - 1) * E.NWG + k - 1)]; }
  // The full element matrix of the packed upper triangle.
  solidfix::Mat matrix() const { return solidfix::unpack(S.data(), E.NDOFE); }
};

using solidfix::Mat;

// x = K^-1 f by Gaussian elimination with partial pivoting.
inline std::vector<double> solve(Mat K, std::vector<double> f) {
  const size_t n = f.size();
  for (size_t c = 0; c < n; ++c) {
    size_t p = c;
    for (size_t r = c + 1; r < n; ++r)
      if (std::fabs(K[r][c]) > std::fabs(K[p][c])) p = r;
    std::swap(K[p], K[c]);
    std::swap(f[p], f[c]);
    for (size_t r = c + 1; r < n; ++r) {
      const double m = K[r][c] / K[c][c];
      if (m == 0.0) continue;
      for (size_t k = c; k < n; ++k) K[r][k] -= m * K[c][k];
      f[r] -= m * f[c];
    }
  }
  std::vector<double> x(n, 0.0);
  for (size_t i = n; i-- > 0;) {
    double s = f[i];
    for (size_t k = i + 1; k < n; ++k) s -= K[i][k] * x[k];
    x[i] = s / K[i][i];
  }
  return x;
}

}  // namespace framefix
