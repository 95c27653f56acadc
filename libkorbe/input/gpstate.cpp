// Initial stress and strain sets placed at the Gauss points of an element group.
//
// Slots: each Gauss point of an element owns NWG words of the element's column of WA, point q
// from word (q - 1) NWG + 1, the points counted in the order of the element routine's loops.
// Solids take the six components in words 7 to 12, the words the element reads as its
// initial strain. Plane, plate and shell elements add their values at an offset of the slot
// by kind; layered groups (MTMOD 4) split an in-plane slot into layer slots of 8 words whose
// first three receive the layer's stresses. 3-node shells keep section resultants behind the
// words of a group without initial states, and beams are placed by the beam routine BMGATH.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "control/blocks.h"
#include "control/vecops.h"
#include "control/workarr.h"
#include "elements/frame.h"
#include "elements/pltsec.h"
#include "elements/rules2d.h"
#include "elements/solid3d.h"
#include "elements/trirule.h"
#include "elements/truss.h"
#include "input/elload.h"
#include "input/initst.h"
#include "input/inperr.h"
#include "unitio/fview.h"

namespace {

// Default values per node position (NVAL) and stress components (NSTR) by ITYPE 1..10.
constexpr int kNval[11] = {0, 1, 1, 3, 3, 6, 4, 3, 6, 6, 6};
// Entry 0 is padding, so ITYPE indexes both tables directly; LODCV2 refuses types outside 1 to 10
// before either is read.
constexpr int kNstr[11] = {0, 1, 1, 3, 3, 7, 4, 3, 8, 8, 6};
constexpr int kMaxNodes = 21;
constexpr int kLayerSlot = 8;
constexpr int kMaxOrder = 10;  // the longest Gauss-Legendre rule of the element library
constexpr double kDegree = 57.295779513082;

// The ELACON entry wraps the library routine, whose last seven results are received in locals and
// dropped because no placement needs them.
const InitialStateCalls kDefaultCalls = {
    SHPLIN,
    [](const double& ANGLE, const double* PROPM, const int& ISTYP, const int& MTMOD,
       double* DMAT, double& D11, double& D12, double& G, double& GS) {
      double A10 = 0, A11 = 0, A12 = 0, A13 = 0, A14 = 0, A15 = 0, A16 = 0;
      ELACON(ANGLE, PROPM, ISTYP, MTMOD, DMAT, D11, D12, G, GS, A10, A11, A12, A13, A14, A15, A16);
    },
    PLTSEC,
    BMGATH,
};
// Shared by the whole process: shell3, general and beams go through this pointer, so a replaced
// table acts on later calls until it is set back.
const InitialStateCalls* gCalls = &kDefaultCalls;

std::string str(long long v) {
  return std::to_string(v);
}

const char* familyName(int kind) {
  switch (kind) {
    case 5:
      return "INITIAL STRESSES";
    case 6:
      return "INITIAL STRAINS";
    case 7:
      return "CONSTANT INITIAL STRAINS";
    default:
      return "CONSTANT INITIAL STRESSES";
  }
}

// The arguments of one call and the views of its arrays.
struct Placement {
  // LODCV2 fills this struct by position. The order of the fields must match its initializer list,
  // since two swapped integers would still compile.
  int ITYPE, ISTYP, MTMOD, NELE, NMPS, NGPS, NMP, NGQ, NNM, NEX, NWG, NWA, NGR, NGS, NGT;
  int BLKLEN, NSETS, KIND;
  F2<const int> INFEL;
  F2<const double> PROPM, PROPG;
  F2<double> WA;
  F1<const int> MARKS;
  F2<const double> V;
  const int* NODEX;
  const double* propm;
  const double* propg;

  int label(int e) const { return INFEL(e, 1); }
  // Each element owns a run of NEX entries. The offset is widened before the multiplication so
  // that large groups do not overflow an int.
  const int* nodex(int e) const { return NODEX + static_cast<size_t>(e - 1) * std::max(NEX, 1); }

  // Does not return, so code after a failed check may rely on the checked value. The message
  // carries the element's label from INFEL, not its running index.
  [[noreturn]] void refuse(int e, const std::string& what) const {
    refuseInput(1, "INITIAL STATE SET",
                std::string(familyName(KIND)) + ", ELEMENT " + str(label(e)) + ": " + what);
  }
  // The element's node count, checked against the group and the set blocks.
  int nodes(int e, int perNode) const {
    const int n = INFEL(e, 8);
    // The kMaxNodes limit keeps n within the shape function arrays of solids, whatever NNM says.
    if (n < 1 || n > std::min(NNM, kMaxNodes))
      refuse(e, str(n) + " NODES IN A GROUP OF " + str(NNM));
    // Needed only when the element has a set. For example, 20 nodes of 6 values require BLKLEN to
    // be at least 120.
    if (MARKS(e) > 0 && int64_t{n} * perNode > BLKLEN)
      refuse(e, str(n) + " NODES OF " + str(perNode) + " VALUES DO NOT FIT A SET BLOCK OF " +
                    str(BLKLEN));
    return n;
  }
  // Word k of the element's material set.
  double material(int e, int k) const {
    const int m = INFEL(e, 2);
    // The set number is checked before PROPM is indexed with it; the word is checked only against
    // the upper end, so callers pass k from 1 up.
    if (m < 1 || m > NMPS || k > NMP)
      refuse(e, "MATERIAL SET " + str(m) + " HAS NO WORD " + str(k));
    return PROPM(k, m);
  }
  const double* materialSet(int e, int words) const {
    // Checking the last word covers the whole run, and the floor of 1 still validates the set
    // number when no words are asked for.
    material(e, std::max(words, 1));
    return &PROPM(1, INFEL(e, 2));
  }
  double geometric(int e, int k) const {
    const int g = INFEL(e, 3);
    if (g < 1 || g > NGPS || k > NGQ)
      refuse(e, "GEOMETRIC SET " + str(g) + " HAS NO WORD " + str(k));
    return PROPG(k, g);
  }
  // Word `last` of the element's column must exist.
  void fits(int e, int64_t last, const std::string& what) const {
    // Callers form the word number in 64 bits, so a product too large for an int is refused here
    // instead of wrapping to a small value.
    if (last > NWA)
      refuse(e,
             what + " REACH WORD " + str(last) + " OF THE " + str(NWA) + " WORDS OF THE ELEMENT");
  }

  void solids();
  void general();
  void shell3();
  void beams(const int* LM, int NDF);
};

// ---- solids ----

// The element routine's loops over the points of a solid: counts c1, c2, c3 (innermost) and
// the rule; any order 0 takes the element's own default.
struct SolidRule {
  int c1 = 1, c2 = 1, c3 = 1, rule = 1;
};

void Placement::solids() {
  // Point values are summed into WA node by node below, so the words must start at zero. Elements
  // without a set are left with zeros.
  ZEROD(WA.data(), clampWord(int64_t{NWA} * NELE));
  for (int e = 1; e <= NELE; ++e) {
    // A positive mark is the column of V holding the element's set; zero or less means that the
    // element has none.
    const int s = MARKS(e);
    if (s <= 0) continue;
    const int n = nodes(e, 6);
    const int shape = INFEL(e, 9);
    // One zero order discards all three given orders, not just the missing one.
    const bool defaults = NGR == 0 || NGS == 0 || NGT == 0;
    SolidRule r;
    if (shape == 3) {
      if (defaults) {
        // Tetrahedra run all their points through the innermost count: one point up to 4 nodes,
        // four points above that.
        r.c3 = n <= 4 ? 1 : 4;
        r.rule = n <= 4 ? 1 : 2;
      } else {
        // The point count NGT selects the rule: 1, 4 or 5 points give rule 1, 2 or 3. Other counts
        // give 0, which is refused below.
        r = {NGR, NGS, NGT, NGT == 1 ? 1 : NGT == 4 ? 2 : NGT == 5 ? 3 : 0};
        if (r.rule == 0 || NGR != 1 || NGS != 1)
          refuse(e, "ORDERS " + str(NGR) + ", " + str(NGS) + ", " + str(NGT) +
                        " FIT NO TETRAHEDRON RULE");
      }
    } else if (shape == 4) {
      if (defaults) {
        r = {1, 3, 2, 2};
      } else {
        // NGR is checked before it indexes kTrianglePoints. NGS takes no part here beyond the test
        // for zero orders.
        if (NGR < 1 || NGR > 3 || NGT > kMaxOrder)
          refuse(e, "ORDERS " + str(NGR) + " AND " + str(NGT) + " FIT NO WEDGE RULE");
        r = {1, kTrianglePoints[NGR], NGT, NGR};
      }
    } else if (shape == 5) {
      r = defaults ? SolidRule{2, 2, 2, 0} : SolidRule{NGR, NGS, NGT, 0};
      if (r.c1 > kMaxOrder || r.c2 > kMaxOrder || r.c3 > kMaxOrder)
        refuse(e, "ORDERS " + str(NGR) + ", " + str(NGS) + ", " + str(NGT) +
                      " FIT NO HEXAHEDRON RULE");
    } else {
      refuse(e, "SHAPE CODE " + str(shape) + " IS NOT A SOLID");
    }
    const int64_t npts = int64_t{r.c1} * r.c2 * r.c3;
    // The loops below write up to word 12 of a slot; with a shorter slot they would run into the
    // next point.
    if (NWG < 12) refuse(e, "A GAUSS POINT OF " + str(NWG) + " WORDS HAS NO WORDS 7 TO 12");
    fits(e, npts * NWG, str(npts) + " GAUSS POINTS");

    F1<const double> v(&V(1, s), BLKLEN);
    int q = 0;
    for (int i1 = 1; i1 <= r.c1; ++i1)
      for (int i2 = 1; i2 <= r.c2; ++i2)
        for (int i3 = 1; i3 <= r.c3; ++i3) {
          double H[kMaxNodes] = {}, HD[3 * kMaxNodes] = {}, W = 0.0;
          // SHPWDG takes the index of the NGT points (i3) before that of the triangle points (i2),
          // the reverse of the loop nesting. Swapping them would assign values to the wrong slots.
          if (shape == 5)
            SHPHEX(nodex(e), H, HD, W, n, r.c1, r.c2, r.c3, i1, i2, i3);
          else if (shape == 4)
            SHPWDG(nodex(e), H, HD, W, n, r.c3, i3, i2, r.rule);
          else
            SHPTET(nodex(e), H, HD, W, n, i3, r.rule);
          // q counts from 0 here. With NWG = 12 the third point has q = 2 and base = 30, so its
          // components go to words 31 to 36.
          const int base = q * NWG + 6;
          for (int l = 1; l <= n; ++l)
            for (int m = 1; m <= 6; ++m) WA(base + m, e) += H[l - 1] * v((l - 1) * 6 + m);
          // The slot number follows the loop order alone, so changing the nesting of the loops
          // would move values to other points.
          ++q;
        }
  }
}

// ---- plane, plate and shell elements, trusses ----

void Placement::general() {
  const bool layered = (ITYPE >= 7 && ITYPE <= 9) && MTMOD == 4;
  // nvdef is the stride between nodes in the set block, nv the number of words written per point.
  // They differ in layered groups of types 8 and 9, which read six values per node but write three
  // stresses.
  const int nvdef = kNval[ITYPE], nv = layered ? 3 : nvdef;
  if (layered && (KIND == 6 || KIND == 7)) {
    for (int e = 1; e <= NELE; ++e)
      if (MARKS(e) > 0) refuse(e, "A LAYERED ELASTOPLASTIC GROUP TAKES NO INITIAL STRAINS");
  }
  // Initial strains go behind one block of kNstr words, constant initial strains behind two. For
  // ITYPE 8 that is words 9 to 14 for KIND 6 and 17 to 22 for KIND 7; MTMOD 5 or 6 shifts them by
  // 10, to 19 to 24 and 27 to 32.
  int o = 0;
  if (MTMOD <= 6) {
    o = KIND == 6 ? kNstr[ITYPE] : KIND == 7 ? 2 * kNstr[ITYPE] : 0;
    if (MTMOD == 5 || MTMOD == 6) o += 10;
  }
  const int T = layered ? NGT : 1;
  // The step from one call of point to the next: a layer slot in layered groups, otherwise a whole
  // Gauss point.
  const int slot = layered ? kLayerSlot : NWG;
  const bool yieldWords = MTMOD == 3 || MTMOD == 4;
  const ElementLoadCalls& EC = elementLoadCalls();

  for (int e = 1; e <= NELE; ++e) {
    const int s = MARKS(e);
    // MTMOD 3 and 4 need their yield words in every element, so elements without a set still go
    // through the point loops.
    if (s <= 0 && !yieldWords) continue;
    const int n = nodes(e, nvdef);
    const int shape = INFEL(e, 9);
    const bool line = shape == 6 && ITYPE <= 4;
    const bool quad = shape == 2 && ITYPE >= 6;
    const bool tri = shape == 1 && ITYPE >= 6;
    if (!line && !quad && !tri)
      refuse(e, "SHAPE CODE " + str(shape) + " IN A GROUP OF ELEMENT TYPE " + str(ITYPE));
    // The order must be in range before it indexes kTrianglePoints below.
    if (tri && (NGR < 1 || NGR > 4)) refuse(e, "ORDER " + str(NGR) + " FITS NO TRIANGLE RULE");
    // For line elements NGS is a repeat count and not a rule order, so only quadrilaterals limit
    // it to kMaxOrder.
    if (!tri && (NGR < 1 || NGR > kMaxOrder || NGS < 1 || (quad && NGS > kMaxOrder)))
      refuse(e, "ORDERS " + str(NGR) + " AND " + str(NGS) + " FIT NO GAUSS RULE");
    const int64_t inPlane = line   ? int64_t{NGR} * NGS
                            : quad ? int64_t{NGR} * NGS
                                   : kTrianglePoints[NGR];
    // Five layer points, for example, need a Gauss point of at least 40 words.
    if (layered && int64_t{T} * kLayerSlot > NWG)
      refuse(e, str(T) + " LAYER POINTS OF 8 WORDS DO NOT FIT A GAUSS POINT OF " + str(NWG));
    if (!layered && o + nv > NWG)
      refuse(e, "WORDS " + str(o + 1) + " TO " + str(o + nv) + " LEAVE A GAUSS POINT OF " +
                    str(NWG) + " WORDS");
    fits(e, inPlane * NWG, str(inPlane) + " GAUSS POINTS");

    const double yield = yieldWords ? material(e, 3) : 0.0;
    const double* v = s > 0 ? &V(1, s) : nullptr;
    // Words of the column that lie before the current slot; point advances it.
    int pos = 0;
    // One point of the inner loop: the values at its words, then the yield words.
    auto point = [&](const double* H, int k) {
      // The values are added to what WA already holds. Unlike solids, this routine does not clear
      // the array first.
      if (v && !layered) {
        for (int m = 1; m <= nv; ++m) {
          double a = 0.0;
          for (int l = 1; l <= n; ++l) a += H[l - 1] * v[(l - 1) * nvdef + m - 1];
          WA(pos + o + m, e) += a;
        }
      } else if (v) {
        double t = 0.0;
        // With NGQ 1 the element has a single thickness; otherwise the words of the geometric set
        // are nodal thicknesses, interpolated with the same H as the values.
        if (NGQ == 1) {
          t = geometric(e, 1);
        } else {
          for (int l = 1; l <= std::min(n, NGQ); ++l) t += H[l - 1] * geometric(e, l);
        }
        // Written as a negated comparison so that a NaN is refused too; t is a divisor below.
        if (!(t > 0.0)) refuse(e, "THICKNESS " + std::to_string(t) + " AT A GAUSS POINT");
        // Layer points are evenly spaced and include both faces: t = 2 and NGT = 5 give z = -1,
        // -0.5, 0, 0.5 and 1. A single layer lies at mid-thickness, which also avoids dividing by
        // zero.
        const double z = NGT == 1 ? 0.0 : -t / 2.0 + (k - 1) * t / (NGT - 1);
        for (int m = 1; m <= 3; ++m) {
          double a = 0.0;
          for (int l = 1; l <= n; ++l) {
            // A plate's three values per node are its moments; plates and shells of six give
            // the membrane forces first, then the moments.
            const double* node = v + (l - 1) * nvdef;
            const double nl = ITYPE == 7 ? 0.0 : node[m - 1];
            const double ml = ITYPE == 7 ? node[m - 1] : node[m + 2];
            // KIND 5 turns resultants into a stress. With t = 2, a force of 4 and a moment of 1,
            // the face z = 1 receives 4/2 + 12/8 = 3.5. Other kinds take the values as a
            // mid-surface part and a gradient over z.
            a += H[l - 1] * (KIND == 5 ? nl / t + 12.0 * z * ml / (t * t * t) : nl + z * ml);
          }
          // The offset o is not needed: it is zero for MTMOD 4 unless KIND is 6 or 7, and those
          // kinds were refused above for marked elements.
          WA(pos + m, e) += a;
        }
      }
      if (yieldWords) {
        // The yield value takes the last word but one of the slot and the flag the last, words 7
        // and 8 of a layer slot. The flag is written through wordsOf, not assigned as a double.
        WA(pos + slot - 1, e) = yield;
        wordsOf(&WA(pos + slot, e))[0] = 1;
      }
      pos += slot;
    };

    double H[8], HD[16];
    // H and HD are shared by all points of the element, so they are cleared before each shape call
    // to keep out values of the previous point.
    auto clear = [&] {
      std::fill(H, H + 8, 0.0);
      std::fill(HD, HD + 16, 0.0);
    };
    int ip = 0;
    if (line) {
      // The NGS points at one station r share the same shape functions. Line elements are never
      // layered, so point alone moves pos on by NWG.
      for (int r = 1; r <= NGR; ++r)
        for (int m = 1; m <= NGS; ++m) {
          clear();
          double W = 0.0;
          gCalls->shplin(H, HD, W, n, NGR, r);
          point(H, 1);
        }
    } else if (quad) {
      for (int r = 1; r <= NGR; ++r)
        for (int js = 1; js <= NGS; ++js) {
          clear();
          double rr = 0, ss = 0, W = 0;
          const int none = 0;
          EC.gauspt(nodex(e), H, HD, rr, ss, W, n, NGR, NGS, r, js, none);
          for (int k = 1; k <= T; ++k) point(H, k);
          // The layers may fill less than the Gauss point, so pos is set anew. With NWG = 50 and
          // five layers it stands at 40 and must go on to 50.
          pos = ++ip * NWG;
        }
    } else {
      for (int js = 1; js <= kTrianglePoints[NGR]; ++js) {
        clear();
        double rr = 0, ss = 0, tt = 0, W = 0;
        const int none = 0;
        TRIPNT(nodex(e), H, HD, rr, ss, tt, W, n, NGR, js, none);
        for (int k = 1; k <= T; ++k) point(H, k);
        pos = ++ip * NWG;
      }
    }
  }
}

// ---- 3-node shells: section resultants ----

void Placement::shell3() {
  // Words in front of the initial resultants in each point's slot. Material models outside these
  // cases return without placing anything.
  int o0 = 0;
  switch (MTMOD) {
    case 1:
    case 2:
    case 8:
      o0 = 8;
      break;
    case 5:
      o0 = 18;
      break;
    case 7:
      o0 = 5 * NGT + 8;
      break;
    default:
      return;
  }
  const bool layered = MTMOD == 7;
  // For a layered section this is 5 NGT + 8 words, enough to take in the 8 resultants and 3 NGT
  // layer stresses. With NGT = 4, o0 and copied are both 28 and need is 56.
  const int copied = layered ? o0 : 6;
  const int need = layered ? std::max(o0 + 8 + 3 * NGT, o0 + copied) : o0 + 6;
  const bool strains = KIND == 6 || KIND == 7;
  for (int e = 1; e <= NELE; ++e) {
    const int s = MARKS(e);
    if (s <= 0) continue;
    if (need > NWG)
      refuse(e, "THE GROUP HOLDS NO INITIAL-STATE WORDS: " + str(NWG) + " WORDS PER GAUSS POINT, " +
                    str(need) + " NEEDED (A GROUP DEFINED WITH NCO 0)");
    // Three points are filled, and the last needs only its first `need` words.
    fits(e, 2 * int64_t{NWG} + need, "3 GAUSS POINTS");
    // The set holds values for the element as a whole, three per layer or six in all, so nothing
    // is interpolated from nodes.
    const int perSet = layered ? 3 * NGT : 6;
    if (perSet > BLKLEN)
      refuse(e, str(perSet) + " VALUES DO NOT FIT A SET BLOCK OF " + str(BLKLEN));
    F1<const double> v(&V(1, s), BLKLEN);
    const double t = geometric(e, 1);
    const int option = 2;

    // Given resultants replace the words, while the strain branch below subtracts from what they
    // hold.
    if (!layered && !strains) {
      for (int j = 1; j <= 6; ++j) WA(o0 + j, e) = v(j);
    } else if (!layered) {
      double ds[64] = {};
      // For MTMOD 8 the material set is the 8 by 8 section matrix itself, so no section has to be
      // built.
      if (MTMOD == 8) {
        const double* m = materialSet(e, 64);
        std::copy(m, m + 64, ds);
      } else {
        // The section of the point at factor 1 and full shear.
        double dmat[9] = {}, d11 = 0, d12 = 0, g = 0, gs = 0;
        // The material angle lies behind the slots of the three points, in degrees; ELACON is
        // handed radians.
        const double angle = WA(3 * NWG + 1, e) / kDegree, one = 1.0;
        gCalls->elacon(angle, materialSet(e, NMP), option, MTMOD, dmat, d11, d12, g, gs);
        gCalls->pltsec(ds, dmat, one, one, one, d11, d12, g, gs, t, MTMOD);
      }
      F2<const double> D(ds, 8, 8);
      for (int j = 1; j <= 6; ++j) {
        double a = 0.0;
        for (int m = 1; m <= 6; ++m) a += D(j, m) * v(m);
        // A restrained initial strain acts as the opposite resultant: a stiffness of 100 and a
        // strain of 0.01 contribute -1. Rows 7 and 8 of D are not used.
        WA(o0 + j, e) -= a;
      }
    } else {
      const double* mset = materialSet(e, 10 * NGT);
      // Entries 1 to 3 gather forces and 4 to 6 moments. The last two stay zero but are stored as
      // well, which clears their words.
      double res[8] = {};
      const double h = t * mset[10 * NGT - 1] / 2.0;
      double z = -t / 2.0;
      for (int k = 1; k <= NGT; ++k) {
        double sk[3];
        if (!strains) {
          for (int i = 0; i < 3; ++i) sk[i] = v(3 * k - 2 + i);
        } else {
          double q[9] = {}, d11 = 0, d12 = 0, g = 0, gs = 0;
          const double angle = WA(3 * NWG + k, e) / kDegree;
          gCalls->elacon(angle, mset + 10 * (k - 1), option, MTMOD, q, d11, d12, g, gs);
          // The six constants are the upper triangle of a symmetric matrix, row by row.
          const double Q[3][3] = {{q[0], q[1], q[2]}, {q[1], q[3], q[4]}, {q[2], q[4], q[5]}};
          // The sign is turned here, so the sums and stored layer stresses below treat given
          // stresses and strains alike.
          for (int i = 0; i < 3; ++i)
            sk[i] = -(Q[i][0] * v(3 * k - 2) + Q[i][1] * v(3 * k - 1) + Q[i][2] * v(3 * k));
        }
        const double zmid = z + h / 2.0;
        for (int i = 0; i < 3; ++i) {
          res[i] += h * sk[i];
          res[3 + i] += zmid * h * sk[i];
          // Layer stresses follow the 8 resultants: with NGT = 4 and o0 = 28, layer 2 takes words
          // 40 to 42.
          WA(o0 + 9 + 3 * (k - 1) + i, e) = sk[i];
        }
        z += h;
      }
      for (int j = 1; j <= 8; ++j) WA(o0 + j, e) = res[j - 1];
    }
    // The state is constant over the element, so points 2 and 3 are copies of point 1. This must
    // come after point 1 is complete.
    for (int p = 2; p <= 3; ++p)
      for (int j = 1; j <= copied; ++j) WA((p - 1) * NWG + o0 + j, e) = WA(o0 + j, e);
  }
}

// ---- beams ----

void Placement::beams(const int* LM, int NDF) {
  // The words BMGATH writes: yield values at (j - 1)(3 NGT + 25) + 11 + 3 (k - 1) for the NGR
  // points j and the NGT section points k, interpolated states at o + 1 .. o + 6 of a point's
  // slot, section-point stresses from word 9 of each slot.
  if (MTMOD >= 3 && NELE >= 1 && NGR >= 1 && NGT >= 1) {
    // The formula above at its last j and k: NGR = 2 and NGT = 4 give 37 + 11 + 9 = 57, which is 2
    // * 37 - 17. Every column has NWA words, so checking element 1 covers the group.
    const int64_t last = int64_t{NGR} * (3 * int64_t{NGT} + 25) - 17;
    fits(1, last, "THE YIELD VALUES OF " + str(NGR) + " POINTS OF " + str(NGT) + " SECTION POINTS");
  }
  if (NSETS > 0 && (MTMOD < 3 || KIND >= 6)) {
    // The state's place is counted from the end of the slot except for KIND 7. With NWG = 40, KIND
    // 5 uses words 32 to 37 and KIND 6 words 24 to 29; a short slot makes o negative and is
    // refused.
    const int o = KIND == 5 ? NWG - 9 : KIND == 7 ? 0 : NWG - 17;
    for (int e = 1; e <= NELE; ++e) {
      if (MARKS(e) <= 0) continue;
      if (o < 0 || o + 6 > NWG)
        refuse(e, "WORDS " + str(o + 1) + " TO " + str(o + 6) + " LEAVE A GAUSS POINT OF " +
                      str(NWG) + " WORDS");
      fits(e, int64_t{NGR} * NWG, str(NGR) + " GAUSS POINTS");
    }
  }
  if (NSETS > 0 && MTMOD == 4 && KIND == 5) {
    for (int e = 1; e <= NELE; ++e) {
      if (MARKS(e) <= 0) continue;
      // Counts are kept as doubles in the geometric set, so they are rounded rather than
      // truncated.
      const int npt = static_cast<int>(std::lround(geometric(e, 6)));
      const int nsg = static_cast<int>(std::lround(geometric(e, 7)));
      int64_t count = 0;
      for (int g = 1; g <= nsg; ++g) {
        // The offset passes 3 words for each of the npt entries and 5 for each earlier g. With npt
        // = 4 and g = 2 it is 17, so the two factors are words 32 and 33.
        const int b = 3 * npt + 5 * (g - 1);
        count += std::lround(geometric(e, b + 15)) * std::lround(geometric(e, b + 16));
      }
      // The section points implied by the geometric set must equal the NGT stored per Gauss point,
      // or the stresses would not match the slot layout.
      if (count != NGT)
        refuse(e, "ITS SECTION HAS " + str(count) + " SECTION POINTS, THE GROUP STORES " +
                      str(NGT) + " PER GAUSS POINT");
      fits(e, int64_t{NGR} * NWG, str(NGR) + " GAUSS POINTS");
    }
  }
  const int nvpn = 6;
  // BMGATH receives bare pointers, so the checks above have to come first. INFEL runs over
  // elements first, which makes &INFEL(1, 2) and &INFEL(1, 3) contiguous lists of set numbers.
  gCalls->bmgath(propm, propg, &INFEL(1, 2), &INFEL(1, 3), LM, WA.data(), &MARKS(1), &V(1, 1),
                 MTMOD, NELE, NMPS, NGPS, NMP, NGQ, NNM, NDF, NWG, NWA, NGR, NGT, nvpn, BLKLEN,
                 NSETS, KIND);
}

}  // namespace

const InitialStateCalls& initialStateCalls() {
  return *gCalls;
}
void setInitialStateCallsForTest(const InitialStateCalls* calls) {
  // Only the pointer is kept, so the table must outlive its use; null brings back the library
  // routines.
  gCalls = calls ? calls : &kDefaultCalls;
}

void LODCV2(const int* INFEL, const double* PROPM, const double* PROPG, const int* NODEX,
            const int* LM, double* WA, int* MARKS, double* VALUES, const int& IIN, const int& NSETS,
            const int& ITYPE, const int& ISTYP, const int& MTMOD, const int& NELE, const int& NMPS,
            const int& NGPS, const int& NMP, const int& NGQ, const int& NNM, const int& NEX,
            const int& NDF, const int& NWG, const int& NWA, const int& NGR, const int& NGS,
            const int& NGT, const int& BLKLEN, const int& IOUT, const int& IEDGE, const int& KIND,
            double* ES, double* ET) {
  // This check must precede the lookup in kNval.
  if (ITYPE < 1 || ITYPE > 10)
    refuseInput(1, "INITIAL STATE SET",
                std::string(familyName(KIND)) + ": ELEMENT TYPE " + str(ITYPE) +
                    " TAKES NO INITIAL STATES");
  // PROLID takes MARKS and VALUES as writable arrays and runs before the placement reads them.
  // Without sets it is skipped, but placement still runs to clear solids and set yield words.
  if (NSETS > 0)
    PROLID(VALUES, ES, ET, INFEL, MARKS, NNM, kNval[ITYPE], BLKLEN, NSETS, NELE, ITYPE, IIN, IOUT,
           IEDGE, KIND);
  const int nele = std::max(NELE, 0);
  // Extents are raised to at least 1 where a count may be zero, so the views keep a valid leading
  // dimension.
  Placement p{ITYPE,
              ISTYP,
              MTMOD,
              nele,
              NMPS,
              NGPS,
              NMP,
              NGQ,
              NNM,
              NEX,
              NWG,
              NWA,
              NGR,
              NGS,
              NGT,
              BLKLEN,
              NSETS,
              KIND,
              F2<const int>(INFEL, std::max(nele, 1), 10),
              F2<const double>(PROPM, std::max(NMP, 1), std::max(NMPS, 0)),
              F2<const double>(PROPG, std::max(NGQ, 1), std::max(NGPS, 0)),
              F2<double>(WA, std::max(NWA, 1), nele),
              F1<const int>(MARKS, std::max(nele, 1)),
              F2<const double>(VALUES, std::max(BLKLEN, 1), std::max(NSETS, 1)),
              NODEX,
              PROPM,
              PROPG};
  // Type 9 goes to shell3 only for ISTYP 4 to 6; its other subtypes share general with types 1 to
  // 4 and 6 to 8.
  if (ITYPE == 5)
    p.beams(LM, NDF);
  else if (ITYPE == 10)
    p.solids();
  else if (ITYPE == 9 && ISTYP >= 4 && ISTYP <= 6)
    p.shell3();
  else
    p.general();
}
