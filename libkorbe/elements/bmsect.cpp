// Cross-section properties of the space-frame groups: the checks of every geometric set, the
// pretwist in radians, the thin-walled integration of median-line sections and the listing.
#include <cmath>
#include <cstdlib>
#include <string>

#include "control/blocks.h"
#include "control/errmsg.h"
#include "elements/frame.h"
#include "elements/framekern.h"
#include "unitio/fio.h"
#include "unitio/fview.h"

using namespace frame;
using unitio::WRITE;

namespace {

// Turns the raw geometric sets of a space-frame group into sets ready for the elements, working in
// place on the caller's array. Each set is checked first, then listed as given if the listing is
// on, then has its pretwist converted and its properties integrated or, for a direct set, taken
// from its own words. The integration relies on the checks for non-zero lengths and area, and it
// writes its results back into the set, from where the final listing reads them. A set that fails
// a check stops the run.
std::string str(long long v) {
  return std::to_string(v);
}

[[noreturn]] void refuse(int set, int group, const std::string& what) {
  const std::string text =
      "GEOMETRIC SET " + str(set) + " OF ELEMENT GROUP " + str(group) + " (SPACE FRAME): " + what;
  static constexpr int kCode = 1, kUnits = 3;
  static constexpr double kNone = 0.0;
  ERRMSG(kCode, set, group, kNone, kNone, text, kUnits);
  std::abort();  // error 1 stops the run; ERRMSG does not return for it
}

// The words of the group being completed, when the input is completing a space-frame group.
struct GroupWords {
  bool known = false;
  int IGRP = 0, MTMOD = 0, NWG = 0, NGR = 0;
};

// The group number is filled in even when the current group is of another type, so that messages
// can name it; known stays false then, and the checks that depend on the group's words are
// skipped.
GroupWords groupWords() {
  const EngineState& S = engineState();
  GroupWords g;
  g.IGRP = S.GRPCTL.IGRP;
  if (S.GRPCTL.ITYPE != 5) return g;
  g.known = true;
  g.MTMOD = S.GRPCTL.MTMOD;
  g.NWG = S.GRPCTL.NWG;
  g.NGR = S.MPCPTR.NGR;
  return g;
}

bool fibreMaterial(int MTMOD) {
  return !(MTMOD < 3 || MTMOD == 5 || MTMOD == 6);
}

// Problems of the group itself are reported as set 0, since real sets count from 1.
void checkGroup(const GroupWords& g) {
  if (!g.known) return;
  if (g.NGR < 1 || g.NGR > 5)
    refuse(0, g.IGRP, "INTEGRATION ORDER NGR " + str(g.NGR) + " (1 TO 5 SERVED)");
  if (g.MTMOD == 5 || g.MTMOD == 6)
    refuse(0, g.IGRP, "MATERIAL CODE " + str(g.MTMOD) + " IS NOT SERVED");
  if (g.NWG < 25) refuse(0, g.IGRP, "STATION BLOCKS OF " + str(g.NWG) + " WORDS (25 NEEDED)");
}

// Checks one set before anything is computed from it.
void checkSet(const double* set_, int NGQ, int s, const GroupWords& g) {
  if (NGQ < 11) refuse(s, g.IGRP, "SETS OF " + str(NGQ) + " WORDS (11 NEEDED)");
  const Section sec(set_, NGQ);
  const int NMD = sec.nmd(), NSG = sec.nsg();
  if (NMD < 0 || NSG < 0) refuse(s, g.IGRP, "NEGATIVE POINT OR SEGMENT COUNT");
  if (NSG > 20) refuse(s, g.IGRP, str(NSG) + " SEGMENTS (20 SERVED)");
  // A median-line set takes 11 header words, 3 per point, 10 per segment and 17 computed values,
  // so 4 points and 3 segments need 12 + 30 + 28 = 70. The 64-bit sum keeps a huge point count
  // from overflowing.
  const int64_t need = NSG == 0 ? 31 : 3 * int64_t{NMD} + 10 * int64_t{NSG} + 28;
  if (need > NGQ) refuse(s, g.IGRP, str(need) + " WORDS NEEDED, " + str(NGQ) + " GIVEN");
  if (NSG > 0) {
    double area = 0.0;
    for (int j = 1; j <= NSG; ++j) {
      const int IA = sec.ia(j), IB = sec.ib(j);
      const std::string seg = "SEGMENT " + str(j) + ": ";
      if (IA < 1 || IA > NMD || IB < 1 || IB > NMD)
        refuse(s, g.IGRP, seg + "END POINTS " + str(IA) + ", " + str(IB) + " OUTSIDE 1 .. " + str(NMD));
      const double L = std::hypot(sec.s(IA) - sec.s(IB), sec.t(IA) - sec.t(IB));
      // Written as a negated comparison so that a NaN length is refused too; the thickness and
      // area tests do the same.
      if (!(L > 0.0)) refuse(s, g.IGRP, seg + "ITS END POINTS COINCIDE");
      const double h = sec.thickness(j);
      if (!(h >= 0.0)) refuse(s, g.IGRP, seg + "NEGATIVE THICKNESS");
      if (sec.carries(j) && (sec.nstat(j) < 2 || sec.nlayr(j) < 1))
        refuse(s, g.IGRP, seg + str(sec.nstat(j)) + " STATIONS AND " + str(sec.nlayr(j)) +
                              " LAYERS (AT LEAST 2 AND 1)");
      area += L * h;
    }
    // Single walls may have zero thickness, but the total area divides the static moments in
    // integrate, so it must be positive.
    if (!(area > 0.0)) refuse(s, g.IGRP, "THE SEGMENTS HAVE NO AREA");
    if (sec.iwrpWord() != 0 && (sec.ior() < 1 || sec.ior() > NMD))
      refuse(s, g.IGRP, "SECTORIAL ORIGIN " + str(sec.ior()) + " OUTSIDE 1 .. " + str(NMD));
  }
  if (g.known && fibreMaterial(g.MTMOD)) {
    if (NSG == 0) refuse(s, g.IGRP, "A FIBRE MATERIAL NEEDS A MEDIAN-LINE SECTION");
    const int64_t nf = sec.fibreCount();
    // Each fibre takes 3 words after the first 25 of a station block, so a block of 100 words
    // holds at most 25 fibres.
    if (25 + 3 * nf > g.NWG)
      refuse(s, g.IGRP, str(nf) + " FIBRES DO NOT FIT STATION BLOCKS OF " + str(g.NWG) + " WORDS");
  }
}

// The 17 computed values of a median-line section, in their stored order.
struct Props {
  double SSC = 0, TSC = 0, C5 = 0, AS = 0, AT = 0, AST = 0, A = 0, SS = 0, ST = 0, SW = 0,
         ISS = 0, ITT = 0, IST = 0, ISW = 0, ITW = 0, IWW = 0, KSV = 0;
};

// Integrates a median-line set and stores its computed block and segment values.
void integrate(double* set_, int NGQ, double& SC, double& TC) {
  F1<double> P_(set_, NGQ);
  const Section sec(set_, NGQ);
  const int NSG = sec.nsg();
  const int P = sec.computed();
  const auto segWord = [&](int j, int k) -> double& { return P_(sec.segComputed(j) + k); };
  Props p;

  // a. Area and static moments; the centroid.
  for (int j = 1; j <= NSG; ++j) {
    const int a1 = sec.ia(j), b1 = sec.ib(j);
    const double L = std::hypot(sec.s(a1) - sec.s(b1), sec.t(a1) - sec.t(b1));
    const double a = L * sec.thickness(j);
    p.A += a;
    p.SS += a * (sec.t(a1) + sec.t(b1)) / 2.0;
    p.ST += a * (sec.s(a1) + sec.s(b1)) / 2.0;
    // Words 3 and 4 hold the sectorial coordinates at the segment's ends and must start at zero,
    // because the next pass reads word 3 before it has a value of its own.
    segWord(j, 3) = segWord(j, 4) = 0.0;
  }
  SC = p.ST / p.A;
  TC = p.SS / p.A;

  // b. Segment by segment: direction, centroidal sectorial coordinate, inertias, torsion,
  // shear areas and the shear-centre sums.
  double Ft = 0.0, Fs = 0.0;
  for (int j = 1; j <= NSG; ++j) {
    SegmentGeometry geo;
    BMSGEO(sec, j, SC, TC, geo);
    const double sA = geo.sA, tA = geo.tA, sB = geo.sB, tB = geo.tB;
    const double h = sec.thickness(j);
    const double L = geo.L, Q = geo.Q, R = geo.R;
    segWord(j, 0) = L;
    segWord(j, 1) = Q;
    segWord(j, 2) = R;
    const double wA = segWord(j, 3);
    // The sectorial coordinate grows by twice the area swept from the centroid: going from (1, 0)
    // to (1, 2) adds 1 * 2 - 1 * 0 = 2.
    const double wB = wA + sA * tB - sB * tA;
    BMSPRP(set_, NGQ, j, wB);
    const double a = L * h, c = L * L / 12.0, d = h * h / 12.0;
    const double tm = geo.tm, sm = geo.sm;
    const double Gq = a * Q * Q, Hq = a * R * R, I = a * Q * R, N = a * d * (R * tm - Q * sm);
    // c is the wall's inertia per unit area along its length and d the one across its thickness; Q
    // and R turn both into the section axes, and the tm and sm terms move them to the centroid.
    p.ISS += c * Hq + a * tm * tm + d * Gq;
    p.ITT += c * Gq + a * sm * sm + d * Hq;
    p.IST += a * tm * sm + (d - c) * I;
    // 4 * d * a is the thin-strip constant L * h^3 / 3: L = 10 and h = 0.5 give 0.4167. Only a
    // lone rectangle gets the end correction, with the roles of L and h swapped when it is thicker
    // than long.
    double kt = 4.0 * d;
    if (NSG == 1) kt = h <= L ? (4.0 - kStrip * h / L) * d : (4.0 - kStrip * L / h) * c;
    p.KSV += kt * a;
    // A wall without thickness adds no shear area (and must not divide by zero).
    if (a > 0.0) {
      // For a section of one wall the denominator reduces to a * a * d, so D is 1, the coupling
      // term AST vanishes and both shear areas become kFiveSixths * a whatever the wall's
      // direction.
      const double D = a * a * d / (Gq * p.ISS + Hq * p.ITT + 2.0 * p.IST * I);
      p.AS += (Hq * D + Gq) * kFiveSixths;
      p.AT += (Hq + Gq * D) * kFiveSixths;
      p.AST += (D - 1.0) * kFiveSixths * I;
    }
    // Both coordinates vary linearly along the wall, which makes the weights 2, 1, 1, 2 over 6
    // exact for their product; the N term adds the share of the thickness.
    Ft += a / 6.0 * ((2.0 * tA + tB) * wA + (tA + 2.0 * tB) * wB) - Q * N;
    Fs += a / 6.0 * ((2.0 * sA + sB) * wA + (sA + 2.0 * sB) * wB) - R * N;
  }

  // c. Pole.
  const double delta = std::fabs(p.ISS * p.ITT - p.IST * p.IST);
  // Solves the 2 x 2 system for the pole's offset from the centroid. A single wall or a nearly
  // singular inertia matrix has no usable solution, so the pole falls back to the centroid.
  if (NSG > 1 && delta / (p.ISS + p.ITT) > 1e-20) {
    p.SSC = (p.ITT * Ft - p.IST * Fs) / delta + SC;
    p.TSC = (p.IST * Ft - p.ISS * Fs) / delta + TC;
  } else {
    p.SSC = SC;
    p.TSC = TC;
  }

  // d. Shear factor; inertias about the section origin.
  p.C5 = kShearFactor;
  // The shift by A times the squared distance has to wait until here, as the pole equations above
  // need the centroidal inertias.
  p.ISS += p.A * TC * TC;
  p.ITT += p.A * SC * SC;
  p.IST += p.A * SC * TC;

  // e. Warping about the section origin, with the sectorial origin IOR at zero.
  if (sec.iwrpWord() != 0) {
    // The sectorial coordinates are now measured about the section origin, so the pole moves there
    // as well, replacing the one just solved for.
    p.SSC = p.TSC = 0.0;
    const int IOR = sec.ior();
    // The centroidal values of the earlier pass are still in these words and would otherwise be
    // carried into the new ones.
    for (int j = 1; j <= NSG; ++j) segWord(j, 3) = segWord(j, 4) = 0.0;
    double wO = 0.0;
    for (int j = 1; j <= NSG; ++j) {
      const int ia = sec.ia(j), ib = sec.ib(j);
      const double wA = segWord(j, 3);
      const double wB = wA + sec.s(ia) * sec.t(ib) - sec.t(ia) * sec.s(ib);
      BMSPRP(set_, NGQ, j, wB);
      if (ib == IOR) wO = wB;
      else if (ia == IOR) wO = wA;
    }
    // A second loop is needed because wO is known only once all segments have been walked. The
    // stored value is wO minus the raw one, which makes it zero at IOR: with wO = 3, a raw 5
    // becomes -2.
    for (int j = 1; j <= NSG; ++j) {
      const double sA = sec.s(sec.ia(j)), tA = sec.t(sec.ia(j));
      const double sB = sec.s(sec.ib(j)), tB = sec.t(sec.ib(j));
      const double wA = wO - segWord(j, 3), wB = wO - segWord(j, 4);
      segWord(j, 3) = wA;
      segWord(j, 4) = wB;
      const double L = segWord(j, 0), Q = segWord(j, 1), R = segWord(j, 2);
      const double h = sec.thickness(j);
      const double a = L * h, d = h * h / 12.0;
      const double nA = tA * R - sA * Q, nB = tB * R - sB * Q;
      const double X = a * d * (R * (tA + tB) / 2.0 - Q * (sA + sB) / 2.0);
      p.SW += a / 2.0 * (wA + wB);
      p.ISW += a / 6.0 * ((2.0 * tA + tB) * wA + (tA + 2.0 * tB) * wB) + Q * X;
      p.ITW += a / 6.0 * ((2.0 * sA + sB) * wA + (sA + 2.0 * sB) * wB) + R * X;
      p.IWW += a / 3.0 * (wA * wA + wA * wB + wB * wB + d * (nA * nA + nA * nB + nB * nB));
    }
  } else {
    // Without warping the centroidal coordinates were only an aid for the pole, so they are
    // cleared and not left in the set.
    for (int j = 1; j <= NSG; ++j) segWord(j, 3) = segWord(j, 4) = 0.0;
  }

  // f. The computed block.
  const double v[17] = {p.SSC, p.TSC, p.C5, p.AS,  p.AT,  p.AST, p.A,   p.SS, p.ST,
                        p.SW,  p.ISS, p.ITT, p.IST, p.ISW, p.ITW, p.IWW, p.KSV};
  // BMSECT reads these 17 words back through a pointer table in the same order, so the two lists
  // must change together.
  for (int k = 0; k < 17; ++k) P_(P + k) = v[k];
}

void listInput(int IOUT, int s, const Section& sec) {
  WRITE(IOUT, "(///20X,'GEOMETRIC PROPERTIES FOR SET NUMBER',I5/20X,38('-')/)", s);
  WRITE(IOUT,
        "(15X,'X-COORD OF ATTITUDE NODE  . . . . . XATT =',E14.6/"
        "15X,'Y-COORD OF ATTITUDE NODE  . . . . . YATT =',E14.6/"
        "15X,'Z-COORD OF ATTITUDE NODE  . . . . . ZATT =',E14.6/"
        "15X,'WARPING CODE  . . . . . . . . . . . IWRP =',I3/"
        "15X,'NUMBER OF MEDIAN LINE POINTS  . . . NMD  =',I3/"
        "15X,'NUMBER OF SEGMENTS  . . . . . . . . NSG  =',I3/"
        "15X,'SECTORIAL (WARPING) ORIGIN  . . . . IOR  =',I3/"
        "15X,'RIGIDITY MULTIPLIER . . . . . . . . RMUL =',E14.6/"
        "15X,'PRETWIST AT NODE 1 (DEG)  . . . . . PT1  =',F9.3/"
        "15X,'PRETWIST AT NODE 2 (DEG)  . . . . . PT2  =',F9.3/)",
        sec.word(2), sec.word(3), sec.word(4), sec.iwrpWord(), sec.nmd(), sec.nsg(), sec.ior(),
        sec.rmul(), sec.pt1(), sec.pt2());
}

void listProps(int IOUT, double SC, double TC, const Props& p) {
  WRITE(IOUT,
        "(15X,'S-COORD OF CENTROID . . . . . . . . SC   =',D14.6/"
        "15X,'T-COORD OF CENTROID . . . . . . . . TC   =',E14.6/"
        "15X,'S-COORD OF POLE . . . . . . . . . . SSC  =',E14.6/"
        "15X,'T-COORD OF POLE . . . . . . . . . . TSC  =',E14.6/"
        "15X,'EFFECTIVE SHEAR AREA (S)  . . . . . AS   =',E14.6/"
        "15X,'EFFECTIVE SHEAR AREA (T)  . . . . . AT   =',E14.6/"
        "15X,'EFFECTIVE SHEAR AREA (ST) . . . . . AST  =',E14.6/"
        "15X,'CROSS-SECTIONAL AREA  . . . . . . . A    =',E14.6/"
        "15X,'STATIC MOMENT (S) . . . . . . . . . SS   =',E14.6/"
        "15X,'STATIC MOMENT (T) . . . . . . . . . ST   =',E14.6/"
        "15X,'STATIC MOMENT (W) . . . . . . . . . SW   =',E14.6/"
        "15X,'MOMENT OF INERTIA (SS)  . . . . . . ISS  =',E14.6/"
        "15X,'MOMENT OF INERTIA (TT)  . . . . . . ITT  =',E14.6/"
        "15X,'MOMENT OF INERTIA (ST)  . . . . . . IST  =',E14.6/"
        "15X,'MOMENT OF INERTIA (SW)  . . . . . . ISW  =',E14.6/"
        "15X,'MOMENT OF INERTIA (TW)  . . . . . . ITW  =',E14.6/"
        "15X,'MOMENT OF INERTIA (WW) . . . . . . .IWW  =',E14.6/"
        "15X,'ST.VENANTS TORSION CONSTANT . . . . KSV  =',E14.6/)",
        SC, TC, p.SSC, p.TSC, p.AS, p.AT, p.AST, p.A, p.SS, p.ST, p.SW, p.ISS, p.ITT, p.IST,
        p.ISW, p.ITW, p.IWW, p.KSV);
}

void listTables(int IOUT, const Section& sec) {
  WRITE(IOUT, "(///1X,'MEDIAN PT       S-COORD          T-COORD'/)");
  for (int k = 1; k <= sec.nmd(); ++k)
    WRITE(IOUT, "(1X,I5,3X,2(3X,E14.6))", roundWord(sec.word(3 * k + 9)), sec.s(k), sec.t(k));
  WRITE(IOUT,
        "(//1X,'SEG  IA   IB  NSTAT NLAYR    ANGLE    THICKNESS     WPGA         WPGB'/)");
  for (int j = 1; j <= sec.nsg(); ++j)
    WRITE(IOUT, "(I3,3I5,I6,F11.2,3E14.6)", j, sec.ia(j), sec.ib(j), sec.nstat(j), sec.nlayr(j),
          std::atan2(sec.q(j), sec.r(j)) * kDegree, sec.thickness(j), sec.wa(j), sec.wb(j));
}

}  // namespace

// A direct set is only read, its centroid being the static moments over the area, or zero without
// a positive area; a median-line set is integrated and overwritten.
void frame::BMSPRO(double* SET, const int& NGQ, double& SC, double& TC) {
  F1<const double> P(SET, NGQ);
  if (Section(SET, NGQ).direct()) {
    SC = TC = 0.0;
    if (P(14) > 0.0) {
      SC = P(21) / P(14);
      TC = P(20) / P(14);
    }
    return;
  }
  integrate(SET, NGQ, SC, TC);
}

void BMSECT(double* PROPG, const int& NGPS, const int& NGQ, const int& IOUT) {
  if (NGPS < 1) return;
  const GroupWords g = groupWords();
  checkGroup(g);
  const bool list = engineState().RUNOPT.IXTOUT == 2;
  for (int s = 1; s <= NGPS; ++s) {
    double* set = PROPG + static_cast<int64_t>(s - 1) * NGQ;
    checkSet(set, NGQ, s, g);
    F1<double> P(set, NGQ);
    {
      const Section sec(set, NGQ);
      if (list) listInput(IOUT, s, sec);
    }
    // Converted after the input listing, which prints degrees, so 90 becomes 1.5708. The change is
    // made in place, and a second call on the same sets would convert again.
    P(10) /= kDegree;
    P(11) /= kDegree;
    const Section sec(set, NGQ);
    double SC = 0.0, TC = 0.0;
    BMSPRO(set, NGQ, SC, TC);
    Props p;
    if (sec.direct()) {
      // A direct set stores its values in another order than the computed block, with the area at
      // word 14 ahead of the shear areas, hence the separate assignments.
      p.SSC = P(12), p.TSC = P(13), p.A = P(14), p.AS = P(15), p.AT = P(16), p.ISS = P(17);
      p.ITT = P(18), p.KSV = P(19), p.SS = P(20), p.ST = P(21), p.AST = P(22), p.IST = P(23);
      p.IWW = P(24), p.SW = P(25), p.ISW = P(26), p.ITW = P(27);
    } else {
      const int c = sec.computed();
      double* v[17] = {&p.SSC, &p.TSC, &p.C5,  &p.AS,  &p.AT,  &p.AST, &p.A,   &p.SS, &p.ST,
                       &p.SW,  &p.ISS, &p.ITT, &p.IST, &p.ISW, &p.ITW, &p.IWW, &p.KSV};
      for (int k = 0; k < 17; ++k) *v[k] = P(c + k);
    }
    if (!list) continue;
    listProps(IOUT, SC, TC, p);
    if (!sec.direct()) listTables(IOUT, sec);
  }
}
