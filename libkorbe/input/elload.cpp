// Element load sets: the set reader and the nodal equivalents of tractions and volume loads.
#include "input/elload.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "control/blocks.h"
#include "control/errmsg.h"
#include "control/geomops.h"
#include "control/msgstop.h"
#include "control/skew.h"
#include "control/textnum.h"
#include "control/vecops.h"
#include "elements/frame.h"
#include "elements/plane2d.h"
#include "elements/rules2d.h"
#include "elements/shlgeo.h"
#include "elements/shltri.h"
#include "elements/solid3d.h"
#include "elements/trirule.h"
#include "input/inperr.h"
#include "shell/msgvw.h"
#include "unitio/fio.h"
#include "unitio/fview.h"

using unitio::arr;

namespace {

constexpr int kMaxSets = 10000;    // entries of the ES and ET tables
constexpr int kMaxNodes = 21;      // node positions of the largest element
constexpr int kEdgePositions = 8;  // node positions an edge set needs
constexpr int kMsgShellPoisson = 200470;

// Each title fills exactly 16 characters because the listing header prints it through an A16
// field; setRecord trims the padding for messages. The index is KIND, and entries 0 and 1 are
// blank.
constexpr const char* kTitles[9] = {"                ", "                ", "GLOBAL TRACTIONS",
                                    "LOCAL TRACTIONS ", "  VOLUME LOADS  ", "INITIAL STRESSES",
                                    "INITIAL STRAINS ", "CONST.IN.STRAINS", "CONST.INI.STRESS"};

// Node positions of quadrilateral edge n that receive points 1, 2, 3 of an edge set.
constexpr int kEdgePos[5][3] = {{}, {1, 2, 5}, {2, 3, 6}, {3, 4, 7}, {4, 1, 8}};
// The same positions on a triangle.
constexpr int kTriEdgePos[4][3] = {{}, {1, 2, 4}, {2, 3, 5}, {3, 1, 6}};
// Corners of tetrahedron face n (opposite corner n), in the order of the element record.
constexpr int kFaceCorner[5][3] = {{}, {2, 3, 4}, {1, 3, 4}, {1, 2, 4}, {1, 2, 3}};

std::string str(long long v) {
  return std::to_string(v);
}

// The clamp keeps an out-of-range KIND from reading outside kTitles while the message is being
// built. Since this never returns, the code after a failed check may rely on the condition it
// tested.
[[noreturn]] void refuseSet(int kind, int set, const std::string& what) {
  refuseInput(1, "LOAD SET",
              std::string(kTitles[std::clamp(kind, 0, 8)]) + " SET " + str(set) + ": " + what);
}

// "LOAD SET s OF GLOBAL TRACTIONS" and the like.
std::string setRecord(int kind, int set) {
  return "LOAD SET " + str(set) + " OF " + std::string(trimmedText(kTitles[std::clamp(kind, 0, 8)]));
}

// Tetrahedron edge code (5 to 10, as the element library numbers the mid-side nodes) of the
// edge between corners a and b.
int tetEdgeCode(int a, int b) {
  // Ordering the corners first makes the result independent of the direction in which a side is
  // walked. Side 3 of face 2 asks for (4,1), which becomes (1,4) and gives 8; (3,1) becomes (1,3)
  // and gives 7.
  if (a > b) std::swap(a, b);
  if (b == 4) return 7 + a;  // (1,4) 8, (2,4) 9, (3,4) 10
  if (a == 1) return b == 2 ? 5 : 7;
  return 6;  // (2,3)
}

// The initialisers are positional, so their order must follow the member order of
// ElementLoadCalls. Triangle points and the solid shape routines are called directly and cannot be
// replaced through this table.
const ElementLoadCalls kDefaultCalls = {GAUSPT, JACB2D, BMSHAP, SHLJAC, LOCSYS, PLSFLW, SHLROT};
const ElementLoadCalls* gCalls = &kDefaultCalls;

// ---- small vector helpers (3-vectors) ----

double dot3(const double* a, const double* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
double norm3(const double* a) {
  return std::sqrt(dot3(a, a));
}

// The nodal load vector of one element: six components per node (forces along x, y, z, then
// moments about x, y, z), addressed by the global freedom code 1..6.
struct NodalLoads {
  // Node after node, six values each, with room for the largest element. LODCV1 hands this array
  // to SKWTRN as it stands, so the layout cannot change on its own.
  double v[6 * kMaxNodes] = {};
  // Both indices start at 1: d = 4, k = 2 (the moment about x at node 2) is v[9].
  double& operator()(int d, int k) { return v[6 * (k - 1) + d - 1]; }
  double* node(int k) { return &v[6 * (k - 1)]; }
  // Node k receives N times the force F and the moment M (M may be null).
  void add(int k, double N, const double* F, const double* M) {
    for (int d = 1; d <= 3; ++d) (*this)(d, k) += N * F[d - 1];
    if (M)
      for (int d = 1; d <= 3; ++d) (*this)(3 + d, k) += N * M[d - 1];
  }
};

// Everything one element's conversion needs.
struct Element {
  int e = 0;                                                 // position in the group
  int label = 0;                                             // element number
  int nnod = 0;                                              // nodes present
  int shape = 0;                                             // shape code
  int set = 0;                                               // set number
  const double* coord = nullptr;                             // COORD(3, nnod)
  const int* nodex = nullptr;                                // excess-node codes
  // Positions beyond the element's node count can hold data too: edge 4 of a 4-node quadrilateral
  // stores its third point at position 8. Entries the set does not fill stay zero.
  double val[3 * std::max(kMaxNodes, kEdgePositions)] = {};  // values at node positions
  const double* value(int l) const { return &val[3 * (l - 1)]; }
};

// The conversion of one call of LODCV1: group words and the arrays it reads.
struct Conversion {
  // LODCV1 fills this struct by position, so a new or moved member has to be matched in that
  // initialiser. The pointers refer to the caller's arrays and nothing here owns them.
  int ITYPE, ISTYP, MTMOD, NMP, NGQ, NNM, IEDGE, KIND, IOUT;
  const double* PROPM;
  const double* PROPG;
  const int* INFEL;
  int NELE;
  const double* ES;
  const double* ET;
  // Counts the Poisson messages, so that one call of LODCV1 issues at most one however many shells
  // have a bad ratio.
  int msgCount = 0;

  // INFEL is stored by columns, one word for all elements after another. With NELE = 10, word 2 of
  // element 3 is at offset 12. The words read here are 1 (label), 2 (material set), 3 (geometric
  // set), 7 (local axes flag), 8 (node count) and 9 (shape).
  int infel(int e, int k) const { return INFEL[static_cast<size_t>(k - 1) * NELE + e - 1]; }

  void solidVolume(const Element& el, NodalLoads& F) const;
  void tetFace(const Element& el, NodalLoads& F) const;
  void plane(Element& el, NodalLoads& F);
  void beam(const Element& el, NodalLoads& F) const;
  double thickness(const Element& el, const double* H) const;
  double poisson(const Element& el) const;
};

// Volume loads on a tetrahedron (4-point rule), a wedge (7 triangle points times 3 through
// the thickness) or a hexahedron (3 x 3 x 3 points).
void Conversion::solidVolume(const Element& el, NodalLoads& F) const {
  const int n = el.nnod;
  auto point = [&](const double* H, const double* HD, double W) {
    double xji[9], det = 0.0;
    JACB3D(el.coord, HD, xji, det, el.label, n);
    double f[3] = {0, 0, 0};
    // The load is first interpolated from the nodes to the integration point, scaled by weight and
    // determinant, and then spread with the same shape values. This gives the consistent nodal
    // loads, not equal shares.
    for (int l = 1; l <= n; ++l)
      for (int i = 0; i < 3; ++i) f[i] += H[l - 1] * el.value(l)[i];
    for (int i = 0; i < 3; ++i) f[i] *= W * det;
    for (int k = 1; k <= n; ++k) F.add(k, H[k - 1], f, nullptr);
  };
  double H[21], HD[63], W = 0.0;
  auto clear = [&] {
    // The arrays are reset before each point so that nothing from the previous point can remain in
    // entries the shape routine leaves alone.
    std::fill(H, H + 21, 0.0);
    std::fill(HD, HD + 63, 0.0);
  };
  if (el.shape == 3) {
    const int rule = 2;
    for (int ip = 1; ip <= 4; ++ip) {
      clear();
      SHPTET(el.nodex, H, HD, W, n, ip, rule);
      point(H, HD, W);
    }
  } else if (el.shape == 4) {
    const int rule = 3, nt = 3;
    for (int ip = 1; ip <= kTrianglePoints[rule]; ++ip)
      for (int it = 1; it <= nt; ++it) {
        clear();
        SHPWDG(el.nodex, H, HD, W, n, nt, it, ip, rule);
        point(H, HD, W);
      }
  } else {
    const int order = 3;
    for (int i = 1; i <= order; ++i)
      for (int j = 1; j <= order; ++j)
        for (int k = 1; k <= order; ++k) {
          clear();
          SHPHEX(el.nodex, H, HD, W, n, order, order, order, i, j, k);
          point(H, HD, W);
        }
  }
}

// A load on face IEDGE of a tetrahedron: the face is a triangle of the face's corners and the
// mid-side nodes on its sides that the element has, integrated with triangle rule 2 (3 nodes)
// or 3 (more) and the face's own area factor |x,r x x,s|.
void Conversion::tetFace(const Element& el, NodalLoads& F) const {
  const int n = IEDGE;
  F2<const double> X(el.coord, 3);
  int slot[7] = {0, 0, 0, 0, 0, 0, 0};  // element node of face node 1..6
  // Packed without gaps, in step with slot[4] onwards. If only the second side has a mid-side
  // node, nfn becomes 4, mids[0] is 5 and slot[4] is that element node.
  int mids[3] = {0, 0, 0};              // face mid-side nodes present (4..6)
  double fv[7][3] = {};                 // load at face node 1..6
  for (int j = 1; j <= 3; ++j) {
    slot[j] = kFaceCorner[n][j - 1];
    // The set reader stores the three values at the positions of quadrilateral edge n, so they are
    // fetched from there. For face 1, positions 1, 2, 5 hold the loads at corners 2, 3, 4.
    for (int i = 0; i < 3; ++i) fv[j][i] = el.value(kEdgePos[n][j - 1])[i];
  }
  int nfn = 3;
  for (int m = 4; m <= 6; ++m) {
    // The remainder closes the triangle: m = 4 joins face corners 1 and 2, m = 5 corners 2 and 3,
    // m = 6 corners 3 and 1.
    const int a = kFaceCorner[n][m - 4], b = kFaceCorner[n][(m - 3) % 3];
    const int code = tetEdgeCode(a, b);
    // The excess-node codes start after the four corners, so entry i describes element node 4 + i.
    // A side whose code is not found simply has no mid-side node, and the face keeps fewer nodes.
    for (int i = 1; i <= el.nnod - 4; ++i) {
      if (el.nodex[i - 1] != code) continue;
      ++nfn;
      slot[nfn] = 4 + i;
      mids[nfn - 4] = m;
      const int ja = m - 3, jb = (m - 3) % 3 + 1;  // face corners of side m
      for (int c = 0; c < 3; ++c) fv[nfn][c] = 0.5 * (fv[ja][c] + fv[jb][c]);
      break;
    }
  }

  // The inward side of the face: towards the corner opposite it.
  const double* p1 = &X(1, slot[1]);
  const double* p2 = &X(1, slot[2]);
  const double* p3 = &X(1, slot[3]);
  const double* po = &X(1, n);
  double d21[3], d31[3], d41[3], nc[3];
  for (int i = 0; i < 3; ++i) {
    d21[i] = p2[i] - p1[i];
    d31[i] = p3[i] - p1[i];
    d41[i] = po[i] - p1[i];
  }
  CROSSP(d21, d31, nc);
  // The triple product is six times the signed volume of the corner tetrahedron; its sign tells
  // whether the corner order of the face gives a normal pointing into the element.
  const double side = dot3(d41, nc);
  // The sign differs from face to face. With corners at the origin and at unit x, y and z, face 4
  // (1,2,3) has normal +z towards corner 4, giving +1; face 3 (1,2,4) has normal -y, away from
  // corner 3, giving -1.
  const double inward = side > 0.0 ? 1.0 : -1.0;
  const bool local = KIND == 3;
  static constexpr double kRelTol = 1.0e-10;
  // Only local loads need the inward direction, so a flat element is reported only for them. The
  // tolerance is relative to the lengths, which makes it independent of units, and the negated
  // comparison also catches a NaN.
  if (local && !(std::abs(side) > kRelTol * norm3(d41) * norm3(nc)))
    ERRMSG(56, el.label, 0, side, 0.0, "JACOBIAN DETERMINANT", 3);

  const int rule = nfn > 3 ? 3 : 2;
  for (int ip = 1; ip <= kTrianglePoints[rule]; ++ip) {
    double H[6] = {}, HD[12] = {}, r = 0, s = 0, t = 0, W = 0;
    TRIPNT(mids, H, HD, r, s, t, W, nfn, rule, ip, 0);
    F2<const double> D(HD, 2);
    double xr[3] = {0, 0, 0}, xs[3] = {0, 0, 0}, g[3] = {0, 0, 0};
    for (int k = 1; k <= nfn; ++k)
      for (int i = 0; i < 3; ++i) {
        // The tangents use all face nodes, mid-side ones included, so a curved face gets its own
        // normal and area factor at each point.
        xr[i] += D(1, k) * X(i + 1, slot[k]);
        xs[i] += D(2, k) * X(i + 1, slot[k]);
        g[i] += H[k - 1] * fv[k][i];
      }
    double nv[3];
    CROSSP(xr, xs, nv);
    const double J = norm3(nv);
    // The absolute limit catches a collapsed face, the relative one nearly parallel tangents. This
    // must come before the division by J below; the negated form also catches a NaN.
    if (!(J > 1.0e-25 && J > kRelTol * norm3(xr) * norm3(xs)))
      ERRMSG(56, el.label, 0, J, 0.0, "JACOBIAN DETERMINANT", 3);
    double f[3];
    if (local) {
      double e1[3], e2[3], e3[3];
      for (int i = 0; i < 3; ++i) e3[i] = inward * nv[i] / J;
      // The normal part of the tangent is zero apart from rounding. Removing it keeps e1 square to
      // e3, so e2 from the cross product has unit length.
      const double c = dot3(xr, e3);
      for (int i = 0; i < 3; ++i) e1[i] = xr[i] - c * e3[i];
      const double l1 = norm3(e1);
      for (int i = 0; i < 3; ++i) e1[i] /= l1;
      CROSSP(e3, e1, e2);
      for (int i = 0; i < 3; ++i) f[i] = g[0] * e1[i] + g[1] * e2[i] + g[2] * e3[i];
    } else {
      for (int i = 0; i < 3; ++i) f[i] = g[i];
    }
    // The area factor J is applied here once. The direction vectors above are unit vectors, so the
    // local components keep their magnitude until this point.
    for (int i = 0; i < 3; ++i) f[i] *= W * J;
    for (int k = 1; k <= nfn; ++k) F.add(slot[k], H[k - 1], f, nullptr);
  }
}

// Thickness at a point of a plate or shell: the geometric set's node values interpolated.
double Conversion::thickness(const Element& el, const double* H) const {
  // Without a geometric set the thickness is 0, and a volume load then adds nothing for this
  // element. Nodes beyond the NGQ stored values are left out of the sum.
  const int gps = infel(el.e, 3);
  if (gps < 1 || NGQ < 1) return 0.0;
  F2<const double> G(PROPG, NGQ);
  double a = 0.0;
  for (int l = 1; l <= std::min(el.nnod, NGQ); ++l) a += H[l - 1] * G(l, gps);
  return a;
}

// Poisson's ratio of a 3-node shell from its material set.
double Conversion::poisson(const Element& el) const {
  const int mps = infel(el.e, 2);
  if (mps < 1 || NMP < 1) return 0.0;
  F2<const double> M(PROPM, NMP);
  // The place of the ratio depends on the material model: word 26 for models 5 and 6, the last
  // word for 7 and 8, word 2 otherwise. A place past the end gives 0: with NMP = 20, model 5 asks
  // for word 26 and gets 0.
  const int word = (MTMOD == 5 || MTMOD == 6) ? 26 : (MTMOD == 7 || MTMOD == 8) ? NMP : 2;
  return word <= NMP ? M(word, mps) : 0.0;
}

// Triangles and quadrilaterals of plane, plate and shell groups (ITYPE 6 to 9).
void Conversion::plane(Element& el, NodalLoads& F) {
  const ElementLoadCalls& C = *gCalls;
  const int n = el.nnod;
  const bool tri = el.shape == 1;
  const bool shell = ITYPE == 9;
  // These flat shells take a separate path: one frame for the whole element, a constant Jacobian
  // factor, and extra nodal terms on top of the interpolated load.
  const bool shell3 = shell && tri && n == 3 && ISTYP >= 3 && ISTYP <= 6;
  const bool edge = IEDGE >= 1;
  if (tri && IEDGE > 3)
    refuseSet(KIND, el.set, "EDGE " + str(IEDGE) + " OF TRIANGLE " + str(el.label));

  // An edge set on a triangle: from the quadrilateral positions to the triangle's.
  if (tri && edge) {
    // For edge 3 the values at positions 3, 4, 7 go to 3, 1, 6. This has to happen before any
    // integration, and the edge moments at the end also read the moved values. Only the element's
    // own copy changes, so the set stays intact for other elements.
    double moved[9];
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) moved[3 * j + i] = el.value(kEdgePos[IEDGE][j])[i];
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) el.val[3 * (kTriEdgePos[IEDGE][j] - 1) + i] = moved[3 * j + i];
  }

  // 3-node shells: the frame, the local coordinates and the higher-order blocks once.
  double e1[3] = {1, 0, 0}, e2[3] = {0, 1, 0}, e3[3] = {0, 0, 1};
  double x2 = 0, x3 = 0, x23 = 0, y3 = 0, area2 = 0, elen = 0, h = 0;
  double A[54] = {}, B[54] = {};
  if (shell3) {
    const int flag = 1;
    // With an edge number the frame is turned so that e1 runs along that edge; with 0 it is based
    // on the first one. The edge moments below rely on this.
    C.locsys(el.coord, e1, e2, e3, x2, x3, x23, y3, area2, elen, IEDGE, flag);
    if (!edge) {
      const double nu = poisson(el);
      // An odd ratio only gives a message and the conversion goes on with it. The polynomial under
      // the root below is positive for every real value, so the root still exists.
      if ((nu < 0.0 || nu > 0.5) && msgCount == 0) {
        int length = 0;
        MSGPUT(kMsgShellPoisson, 1, length, " ", 0, nullptr);
        ++msgCount;
      }
      // For nu = 0.3 this is sqrt(0.3 (0.0192 - 0.2) + 0.521) = sqrt(0.46676), about 0.683.
      const double phi = std::sqrt(nu * (0.064 * nu - 0.2) + 0.521);
      double work[64] = {}, b1[18] = {}, b2[18] = {}, b3[18] = {};
      const double one = 1.0;
      const int option = 2;
      C.plsflw(work, b1, b2, b3, x2, x3, x23, y3, area2, h, one, phi, option);
      C.shlrot(b1, b2, b3, A, B, e1, e2, e3);
    }
  }
  F2<const double> FA(A, 9), FB(B, 9);
  // A factor that switches off the moments from the normal load for subtypes 5 and 6; the in-plane
  // terms are kept for all 3-node shells.
  const double delta = ISTYP == 5 || ISTYP == 6 ? 0.0 : 1.0;  // 6 as 5
  const double es = ES[el.set - 1], et = ET[el.set - 1];

  auto point = [&](const double* H, const double* HD, double W) {
    double J = 0.0;
    double p1[3] = {1, 0, 0}, p2[3] = {0, 1, 0}, p3[3] = {0, 0, 1};
    F2<const double> D(HD, 2);
    F2<const double> X(el.coord, 3);
    if (shell3) {
      // Neither the edge length nor twice the area varies over a flat 3-node triangle, so the
      // values from locsys serve every point.
      J = edge ? elen : area2;
      std::copy(e1, e1 + 3, p1);
      std::copy(e2, e2 + 3, p2);
      std::copy(e3, e3 + 3, p3);
    } else if (shell) {
      double xji[4] = {}, g1len = 0, g2len = 0, sinv = 0;
      const int two = 2;
      C.shljac(el.coord, HD, p1, p2, p3, xji, J, g1len, g2len, sinv, el.shape, ISTYP, n, IEDGE,
               two);
    } else if (edge) {
      // Plane and plate edges: the length factor of the edge's own parameter.
      double tr = 0, ts = 0;
      if (tri) {
        // Direction of the edge in the triangle's parameters: edge 1 runs along r, edge 2 along s
        // - r, edge 3 along s. The sense does not matter, because only the length of the tangent
        // is used.
        tr = IEDGE == 1 ? 1.0 : IEDGE == 2 ? -1.0 : 0.0;
        ts = IEDGE == 1 ? 0.0 : 1.0;
      } else {
        // Edges 1 and 3 of a quadrilateral run along r, edges 2 and 4 along s, so exactly one of
        // the two factors is 1.
        tr = (IEDGE == 1 || IEDGE == 3) ? 1.0 : 0.0;
        ts = 1.0 - tr;
      }
      double t[3] = {0, 0, 0};
      for (int k = 1; k <= n; ++k)
        for (int i = 0; i < 3; ++i) t[i] += (tr * D(1, k) + ts * D(2, k)) * X(i + 1, k);
      J = norm3(t);
    } else {
      double xji[4];
      C.jacb2d(el.coord, HD, xji, J, el.label, n);
    }
    double a = KIND == 4 ? thickness(el, H) : 1.0;
    // An axisymmetric 2-D solid integrates over the angle of its element: the radius of the
    // point times that angle.
    if (ITYPE == 6 && ISTYP == 0) {
      double radius = 0.0;
      for (int l = 1; l <= n; ++l) radius += H[l - 1] * X(1, l);
      a *= radius * kPlaneDegree;
    }
    double f[3] = {0, 0, 0};
    for (int l = 1; l <= n; ++l)
      for (int i = 0; i < 3; ++i) f[i] += H[l - 1] * el.value(l)[i];
    for (int i = 0; i < 3; ++i) f[i] *= a * W * J;
    if (!shell) {
      for (int k = 1; k <= n; ++k) F.add(k, H[k - 1], f, nullptr);
      return;
    }
    // From here on the load is in global components. Local sets (KIND 3) are turned with the frame
    // at this very point, which on a curved shell differs from point to point.
    double Fg[3];
    for (int i = 0; i < 3; ++i)
      Fg[i] = KIND == 3 ? f[0] * p1[i] + f[1] * p2[i] + f[2] * p3[i] : f[i];
    double M[3] = {0, 0, 0};
    if (KIND == 2 || KIND == 3) {
      double r[3];
      // The load acts at a distance es along the second axis and et along the third, and the
      // moment is arm times force. With es = 0, et = 0.1 and a force of 10 along the first axis,
      // the moment is 1 about the second.
      for (int i = 0; i < 3; ++i) r[i] = es * p2[i] + et * p3[i];
      CROSSP(r, Fg, M);
    }
    for (int k = 1; k <= n; ++k) F.add(k, H[k - 1], Fg, KIND == 4 ? nullptr : M);
    // The terms below hold for loads over the surface. A loaded edge gets its extra terms in
    // closed form after the integration loop.
    if (!shell3 || edge) return;

    // Point terms of the higher-order modes and of the normal load.
    const double L1 = H[0], L2 = H[1], L3 = H[2];
    const double Fl1 = dot3(Fg, e1), Fl2 = dot3(Fg, e2), Fl3 = dot3(Fg, e3);
    // Distance of the point from the centroid in the element's plane, scaled by h. Both distances
    // are zero when L1 = L2 = L3 = 1/3, so the quadratic terms vanish there.
    const double xb = (L2 * x2 + L3 * x3 - (x2 + x3) / 3.0) * h;
    const double yb = (L3 * y3 - y3 / 3.0) * h;
    const double T1 = xb * xb / 2.0, T2 = yb * yb / 2.0, T3 = xb * yb;
    for (int k = 1; k <= 3; ++k)
      for (int d = 1; d <= 3; ++d) {
        // Row of node k and direction d in the 9-row blocks: node 2, direction 3 is row 6.
        const int r = 3 * (k - 1) + d;
        F(d, k) += (FA(r, 1) * T1 + FA(r, 6) * T2 + FA(r, 2) * T3) * Fl1 +
                   (FA(r, 5) * T1 + FA(r, 4) * T2 + FA(r, 3) * T3) * Fl2;
        F(3 + d, k) += (FB(r, 1) * T1 + FB(r, 6) * T2 + FB(r, 2) * T3) * Fl1 +
                       (FB(r, 5) * T1 + FB(r, 4) * T2 + FB(r, 3) * T3) * Fl2;
      }
    // Half products of the area coordinates; they are zero at the corners, so a normal load right
    // at a corner causes no moments.
    const double al = L1 * L2 / 2.0, be = L2 * L3 / 2.0, ga = L3 * L1 / 2.0;
    const double mu[3] = {y3 * ga, y3 * be, -y3 * (be + ga)};
    double la[3] = {-x3 * ga - x2 * al, x2 * al + (x2 - x3) * be, 0.0};
    // The third factor is formed from the other two so that the three add up to zero, as those in
    // mu do. The normal-load moments therefore add nothing to the element's total.
    la[2] = -(la[0] + la[1]);
    for (int k = 1; k <= 3; ++k)
      for (int i = 0; i < 3; ++i)
        F(4 + i, k) += delta * Fl3 * (mu[k - 1] * e1[i] + la[k - 1] * e2[i]);
  };

  double H[8], HD[16], r = 0, s = 0, t = 0, W = 0;
  auto clear = [&] {
    std::fill(H, H + 8, 0.0);
    std::fill(HD, HD + 16, 0.0);
  };
  if (tri) {
    const int rule = n > 3 ? 3 : 2;
    // An edge takes two points along its length, whatever the number of nodes; a loaded surface
    // takes all points of the triangle rule.
    const int npts = edge ? 2 : kTrianglePoints[rule];
    for (int ip = 1; ip <= npts; ++ip) {
      clear();
      TRIPNT(el.nodex, H, HD, r, s, t, W, n, rule, ip, IEDGE);
      point(H, HD, W);
    }
  } else if (edge) {
    const int order = 3, one = 1;
    for (int ip = 1; ip <= 2; ++ip) {
      clear();
      C.gauspt(el.nodex, H, HD, r, s, W, n, order, order, one, ip, IEDGE);
      point(H, HD, W);
    }
  } else {
    const int order = 3, none = 0;
    for (int i = 1; i <= order; ++i)
      for (int j = 1; j <= order; ++j) {
        clear();
        C.gauspt(el.nodex, H, HD, r, s, W, n, order, order, i, j, none);
        point(H, HD, W);
      }
  }

  // Edge moments of a 3-node shell.
  if (!(shell3 && edge)) return;
  // The two end nodes of the edge; the remainder makes edge 3 run from node 3 to node 1.
  const int i = IEDGE, j = IEDGE % 3 + 1;
  const double* vi = el.value(i);
  const double* vj = el.value(j);
  // Components across the edge in its own frame. Global sets are projected on e2 and e3, local
  // ones already hold them as second and third value. The component along the edge gets no extra
  // terms.
  const double q2i = KIND == 2 ? dot3(vi, e2) : vi[1], q3i = KIND == 2 ? dot3(vi, e3) : vi[2];
  const double q2j = KIND == 2 ? dot3(vj, e2) : vj[1], q3j = KIND == 2 ? dot3(vj, e3) : vj[2];
  // P and Q are L²/60 and L²/20, the factors of a linearly varying line load.
  const double L = elen, P = L * L / 60.0, Q = 3.0 * P;
  // Depends only on the difference of the end values, so it is zero for a uniform load. With q2i =
  // 60, q2j = 0 and L = 2, a force of 2 is added at node i and taken off at node j, leaving the
  // total unchanged; m1 is the moment of that force at offset et.
  const double f = (q2i - q2j) * L / 60.0, m1 = et * f;
  double g = 0.0, ai = 0.0, aj = 0.0;
  if (ISTYP == 5 || ISTYP == 6) {
    // Subtypes 5 and 6 get the end forces and moments of a beam with cubic deflection. For a
    // uniform load q the force is zero and the moments are -5Pq and 5Pq, that is qL²/12 in size.
    g = (q3i - q3j) * L / 60.0;
    ai = -Q * q3i - 2.0 * P * q3j;
    aj = 2.0 * P * q3i + Q * q3j;
  } else {
    // Here the end moments use the mean of the two loads: for a uniform q they are again qL²/12,
    // equal and opposite, and no force is added.
    aj = 2.5 * P * (q3i + q3j);
    ai = -aj;
  }
  const double bi = 4.5 * P * q2i + Q * q2j, bj = -Q * q2i - 4.5 * P * q2j;
  for (int c = 0; c < 3; ++c) {
    const double force = f * e2[c] + g * e3[c];
    F(1 + c, i) += force;
    F(4 + c, i) += -m1 * e1[c] + ai * e2[c] + bi * e3[c];
    F(1 + c, j) -= force;
    F(4 + c, j) += m1 * e1[c] + aj * e2[c] + bj * e3[c];
  }
}

// Beams (ITYPE 5): the Gauss-Legendre stations of the element's own node count.
void Conversion::beam(const Element& el, NodalLoads& F) const {
  const ElementLoadCalls& C = *gCalls;
  const int n = el.nnod;
  const int gps = infel(el.e, 3);
  const double* geo = NGQ >= 1 && gps >= 1 ? PROPG + static_cast<size_t>(gps - 1) * NGQ : PROPG;
  for (int j = 1; j <= n; ++j) {
    double H[3] = {}, e1[3] = {}, e2[3] = {}, e3[3] = {};
    // The offsets are copied anew for each station because bmshap takes them by reference and may
    // replace them; the set's own values in ES and ET remain for the next beam.
    double es = ES[el.set - 1], et = ET[el.set - 1], fact = 0.0, W = 0.0, J = 0.0;
    C.bmshap(el.coord, geo, H, e1, e2, e3, es, et, fact, W, J, n, NGQ, j, n, KIND);
    const double a = KIND == 4 ? fact : 1.0;
    double f[3] = {0, 0, 0};
    for (int l = 1; l <= n; ++l)
      for (int i = 0; i < 3; ++i) f[i] += H[l - 1] * el.value(l)[i];
    for (int i = 0; i < 3; ++i) f[i] *= a * W * J;
    double Fg[3];
    for (int i = 0; i < 3; ++i)
      Fg[i] = KIND == 3 ? f[0] * e1[i] + f[1] * e2[i] + f[2] * e3[i] : f[i];
    double M[3] = {0, 0, 0};
    // Volume loads pass no moment on to the nodes, so the offsets count for tractions only.
    if (KIND != 4) {
      double r[3];
      for (int i = 0; i < 3; ++i) r[i] = es * e2[i] + et * e3[i];
      CROSSP(r, Fg, M);
    }
    for (int k = 1; k <= n; ++k) F.add(k, H[k - 1], Fg, KIND == 4 ? nullptr : M);
  }
}

}  // namespace

// ---- ElementIndex ----

void ElementIndex::build(const int* NUMS, int NELE) {
  byLabel_.clear();
  byLabel_.reserve(static_cast<size_t>(std::max(NELE, 0)));
  for (int j = 1; j <= NELE; ++j) byLabel_.emplace_back(NUMS[j - 1], j);
  // Pairs sort by label and then by position, so among equal labels the lowest position comes
  // first; find depends on this.
  std::sort(byLabel_.begin(), byLabel_.end());
}

int ElementIndex::find(int label) const {
  // Positions start at 1, so (label, 0) lies just before the first entry of that label. Labels 7,
  // 3, 7 sort to (3,2), (7,1), (7,3): 7 gives position 1, while 5 lands on (7,1) and gives 0.
  const auto it = std::lower_bound(byLabel_.begin(), byLabel_.end(), std::make_pair(label, 0));
  return it != byLabel_.end() && it->first == label ? it->second : 0;
}

const ElementLoadCalls& elementLoadCalls() {
  return *gCalls;
}
void setElementLoadCallsForTest(const ElementLoadCalls* calls) {
  // Only the pointer is kept, so the table passed in must outlive its use. It is one setting for
  // the whole program.
  gCalls = calls ? calls : &kDefaultCalls;
}

// ---- PROLID ----

void PROLID(double* VALUES_, double* ES_, double* ET_, const int* NUMS, int* MARKS_,
            const int& NCONST, const int& NVDEF, const int& BLKLEN, const int& NSETS,
            const int& NELE, const int& ITYPE, const int& IIN, const int& IOUT, const int& IEDGE,
            const int& KIND, const ElementIndex* INDEX) {
  EngineState& E = engineState();
  int& LINECT = E.SOLOPT.LINECT;
  if (NSETS <= 0) return;
  const int kind = std::clamp(KIND, 0, 8);
  if (NSETS > kMaxSets)
    refuseInput(1, "LOAD CONTROL RECORD",
                str(NSETS) + " SETS OF " + kTitles[kind] + " ARE MORE THAN " + str(kMaxSets));
  // At least one value per position, so that the division below is defined. A block of 24 reals
  // with 3 values gives 8 positions.
  const int nv = std::max(NVDEF, 1);
  const int npos = BLKLEN / nv;
  F2<double> V(VALUES_, BLKLEN, NSETS);
  F1<double> ES(ES_, kMaxSets), ET(ET_, kMaxSets);
  F1<int> MARKS(MARKS_, NELE);
  ElementIndex own;
  if (!INDEX) {
    own.build(NUMS, NELE);
    INDEX = &own;
  }
  const bool listing = E.RUNOPT.IXTOUT == 2;
  if (listing) {
    static const unitio::EditList head(
        R"f(("1",/,/,/,29X,20("*"),/,29X,"*",18X,"*",/,29X,"* ",A16," *",/,29X,"*",18X,"*",/,29X,20("*"),/,/,9X,"Cn = CONSTANT, Ln = LINEAR, Qn = QUADRATIC, ","n = EDGE NUMBER",/,/,/,"  SET  CODE      ES          ET      LOCN",14X,". . VALUES . .",/,1X,79("-"),/))f");
    unitio::WRITE(IOUT, head, kTitles[kind]);
  }
  static const unitio::EditList setLine(
      "(1X,I4,3X,A1,I1,1X,2E12.4E3,' 1',1X,3E14.6E3,:,/,(38X,3E14.6E3))");
  static const unitio::EditList pointLine("(35X,I2,1X,3E14.6E3,:,/,(38X,3E14.6E3))");

  std::vector<double> pts;
  for (int s = 1; s <= NSETS; ++s) {
    int NPTS = 0, NVAL = 0;
    // The count is kept in step with the records read, so each read and its increment belong
    // together; refused values are reported with it.
    LINECT += 1;
    readInputRecord("PROLID", 32, IIN, "(2I5,2D20.14)", NPTS, NVAL, ES(s), ET(s));
    const std::string record = setRecord(kind, s);
    for (const auto& [v, what] : {std::pair{ES(s), "ES"}, std::pair{ET(s), "ET"}})
      if (!std::isfinite(v)) refuseValue(record, LINECT, what, v, "NOT A FINITE NUMBER");
    // A blank or zero count means the family's default number of values.
    if (NVAL == 0) NVAL = NVDEF;
    // These limits protect the block, because put does not check the position itself. Edge sets
    // write up to position 8 for edge 4, so their BLKLEN has to cover 8 positions.
    const int maxPts = IEDGE >= 1 ? 3 : npos;
    if (NPTS < 1 || NPTS > maxPts)
      refuseSet(kind, s, str(NPTS) + " POINTS (1 TO " + str(maxPts) + " FIT THE ELEMENTS)");
    if (NVAL < 1 || NVAL > nv)
      refuseSet(kind, s, str(NVAL) + " VALUES PER POINT (AT MOST " + str(nv) + ")");
    const int count = NVAL * NPTS;
    pts.assign(static_cast<size_t>(count), 0.0);
    const int first = LINECT + 1;
    // Three values fit one record, rounded up: 7 values take 3 records.
    LINECT += (count + 2) / 3;
    readInputRecord("PROLID", 29, IIN, "(3D20.14)", arr(pts.data(), count));
    requireFinite(record, "VALUE", pts.data(), count, first, 3);

    // Point k's values at node position pos; the mean of two positions at a third.
    auto put = [&](int pos, int k) {
      // When a set gives fewer values than the block holds per position, the remaining ones are
      // not written and keep the zeros the caller put there.
      for (int m = 1; m <= NVAL; ++m)
        V((pos - 1) * nv + m, s) = pts[static_cast<size_t>((k - 1) * NVAL + m - 1)];
    };
    auto copy = [&](int to, int from) {
      // Positions the block does not have are skipped, so the same fill rules serve elements with
      // fewer nodes; mean does likewise.
      if (to > npos) return;
      for (int m = 1; m <= nv; ++m) V((to - 1) * nv + m, s) = V((from - 1) * nv + m, s);
    };
    auto mean = [&](int to, int a, int b) {
      if (to > npos) return;
      for (int m = 1; m <= nv; ++m)
        V((to - 1) * nv + m, s) = 0.5 * (V((a - 1) * nv + m, s) + V((b - 1) * nv + m, s));
    };
    char code = 'Q';
    if (IEDGE >= 1) {
      const int* p = kEdgePos[std::clamp(IEDGE, 1, 4)];
      for (int k = 1; k <= NPTS; ++k) put(p[k - 1], k);
      // Three points fill the edge directly and keep the code Q; fewer points are completed here.
      if (NPTS == 1) {
        code = 'C';
        copy(p[1], p[0]);
        copy(p[2], p[0]);
      } else if (NPTS == 2) {
        code = 'L';
        mean(p[2], p[0], p[1]);
      }
    } else {
      for (int k = 1; k <= NPTS; ++k) put(k, k);
      if (NPTS == 1) {
        code = 'C';
        // Starts at 2 because position 1 already holds the only point.
        for (int pos = 2; pos <= std::min(NCONST, npos); ++pos) copy(pos, 1);
      } else if (NPTS == 2) {
        code = 'L';
        // Two points are the ends of a line, and the third position is its middle.
        mean(3, 1, 2);
      } else if (NPTS == 3 && ITYPE > 5) {
        // Three points on types above 5 are taken as triangle corners, and the sides follow at
        // positions 4 to 6. On other types three points stay as read, with code Q.
        code = 'L';
        mean(4, 1, 2);
        mean(5, 2, 3);
        mean(6, 3, 1);
      } else if (NPTS == 4 && ITYPE == 10 && npos == 10) {
        // A 10-node tetrahedron: the mid-side nodes of its six edges.
        code = 'L';
        for (int m = 5; m <= 10; ++m) {
          // Indexed by node position, with the same edge numbering as tetEdgeCode. This case has
          // to be tested before the general one for four points, which would fill the sides of a
          // quadrilateral instead.
          static constexpr int kEnds[11][2] = {{},     {},     {},     {},     {},    {1, 2},
                                               {2, 3}, {3, 1}, {1, 4}, {2, 4}, {3, 4}};
          mean(m, kEnds[m][0], kEnds[m][1]);
        }
      } else if (NPTS == 4) {
        code = 'L';
        mean(5, 1, 2);
        mean(6, 2, 3);
        mean(7, 3, 4);
        mean(8, 4, 1);
      }
    }
    if (listing) {
      const char letter[2] = {code, 0};
      const int edgeNo = std::max(IEDGE, 0);
      unitio::WRITE(IOUT, setLine, s, letter, edgeNo, ES(s), ET(s), arr(pts.data(), NVAL));
      for (int k = 2; k <= NPTS; ++k)
        unitio::WRITE(IOUT, pointLine, k, arr(&pts[static_cast<size_t>((k - 1) * NVAL)], NVAL));
    }

    // The elements: records of 15 numbers, a 0 (or a blank) ends the list.
    for (;;) {
      int list[15] = {};
      LINECT += 1;
      readInputRecord("PROLID", 33, IIN, "(15I10)", arr(list, 15));
      if (listing) unitio::WRITE(IOUT, "(5X,15I10)", arr(list, 15));
      bool full = true;
      for (const int label : list) {
        // Numbers after the 0 on the same record are ignored. A list that fills its last record
        // exactly needs one more record: 30 labels take a third one starting with 0.
        if (label == 0) {
          full = false;
          break;
        }
        // A label that is not in this group is passed over without a message.
        if (const int j = INDEX->find(label); j > 0) MARKS(j) = s;
      }
      if (!full) break;
    }
  }
}

// ---- LODCV1 ----

void LODCV1(const int* ID, const int* IDSET, const double* DIRCOS, const int* INFEL,
            const double* PROPM, const double* PROPG, const double* XYZ, const int* NODEX,
            const int* LM, double* R_, int* MARKS_, double* VALUES, double* R2_, double* SUMS_,
            const int& IIN, const int& NSETS, const int& NSN, const int& NLA, const int& NSF,
            const int* IDOF, const int& ITYPE, const int& ISTYP, const int& LINK, const int& MTMOD,
            const int& NELE, const int& NMP, const int& NGQ, const int& NNM, const int& NEX,
            const int& NNF, const int& NDF, const int& BLKLEN, const int& IOUT, const int& IEDGE,
            const int& KIND, const int& IOFF, double* ES, double* ET, const ElementIndex* INDEX) {
  if (NSETS <= 0) return;
  // The global freedom codes of the element's nodal freedoms, and the components per node.
  int digits[10] = {};
  int ndig = 0;
  // Division yields the last digit first, hence the reversal below. LINK = 123 ends as 1, 2, 3.
  for (int rest = std::abs(LINK); rest > 0 && ndig < 10; rest /= 10) digits[ndig++] = rest % 10;
  std::reverse(digits, digits + ndig);
  // Beams and shells carry forces and moments, other types only the three forces.
  const int ncomp = (ITYPE == 5 || ITYPE == 9) ? 6 : 3;
  int nused = 0;  // digits in use: up to the first above the component count
  while (nused < ndig && nused < NNF && digits[nused] <= ncomp && digits[nused] >= 1) ++nused;

  const int ncon = NNM, nvdef = 3;
  // Everything after this works on what the reader leaves in VALUES, ES, ET and MARKS, so it must
  // run first. Its node count NNM makes a constant set cover all nodes of the largest element.
  PROLID(VALUES, ES, ET, INFEL, MARKS_, ncon, nvdef, BLKLEN, NSETS, NELE, ITYPE, IIN, IOUT, IEDGE,
         KIND, INDEX);

  Conversion cv{ITYPE, ISTYP, MTMOD, NMP,   NGQ,  NNM, IEDGE, KIND,
                IOUT,  PROPM, PROPG, INFEL, NELE, ES,  ET};
  F1<const int> MARKS(MARKS_, NELE);
  F2<const double> V(VALUES, BLKLEN, NSETS);
  F2<const double> X(XYZ, 3 * NNM, NELE);
  F2<const int> LMe(LM, NDF, NELE);
  const int nex = std::max(NEX, 1);
  const int NEQ = engineState().MODSIZ.NEQ;
  F1<double> R(R_, NEQ), R2(R2_, NEQ);
  F1<double> SUMS(SUMS_, 7);
  // Built at the first element with local axes and reused for the rest of the call; a group
  // without such elements never pays for it.
  std::unique_ptr<EquationNodes> eqn;

  for (int e = 1; e <= NELE; ++e) {
    const int s = MARKS(e);
    // Elements no set has listed keep the zero mark from the caller and are skipped.
    if (s <= 0) continue;
    Element el;
    el.e = e;
    el.label = cv.infel(e, 1);
    el.nnod = cv.infel(e, 8);
    el.shape = cv.infel(e, 9);
    el.set = s;
    el.coord = &X(1, e);
    el.nodex = NODEX + static_cast<size_t>(e - 1) * nex;
    // Checked before any conversion, since NodalLoads has room for 21 nodes and the coordinates
    // for NNM.
    if (el.nnod < 1 || el.nnod > std::min(NNM, kMaxNodes))
      refuseSet(KIND, s, "ELEMENT " + str(el.label) + " HAS " + str(el.nnod) + " NODES");
    const int npos = std::min(BLKLEN / 3, static_cast<int>(sizeof el.val / sizeof el.val[0] / 3));
    // The whole block is copied, not just nnod positions, because edge values may lie beyond the
    // element's nodes. The copy also lets plane rearrange them freely.
    for (int i = 1; i <= 3 * npos; ++i) el.val[i - 1] = V(i, s);

    NodalLoads F;
    const bool solid = el.shape >= 3 && el.shape <= 5 && ITYPE == 10;
    if (solid) {
      if (IEDGE >= 1 && el.shape != 3)
        refuseSet(KIND, s,
                  "EDGE " + str(IEDGE) + " OF SOLID ELEMENT " + str(el.label) +
                      ": FACE LOADS ARE DEFINED ON TETRAHEDRA ONLY");
      // Faces are tested before volume loads, so on a tetrahedron an edge number decides the path
      // whatever the KIND.
      if (IEDGE >= 1 && IEDGE <= 4) {
        cv.tetFace(el, F);
      } else if (KIND == 4) {
        cv.solidVolume(el, F);
      } else {
        refuseSet(KIND, s,
                  "SOLID ELEMENT " + str(el.label) +
                      " HAS NO FACE FOR THE TRACTION (GIVE IT AS AN EDGE SET)");
      }
    } else if ((el.shape == 1 || el.shape == 2) && ITYPE >= 6 && ITYPE <= 9) {
      cv.plane(el, F);
    } else if (el.shape == 6 && ITYPE == 5) {
      if (IEDGE >= 1) refuseSet(KIND, s, "EDGE " + str(IEDGE) + " OF BEAM " + str(el.label));
      cv.beam(el, F);
    } else {
      refuseSet(KIND, s,
                "ELEMENT " + str(el.label) + " OF ELEMENT TYPE " + str(ITYPE) + " (SHAPE " +
                    str(el.shape) + ") TAKES NO ELEMENT LOADS");
    }

    // Load sums in global components.
    for (int m = 1; m <= nused; ++m) {
      // Summed before the turn to local axes below; afterwards the components of different nodes
      // could no longer be added.
      const int d = digits[m - 1];
      for (int k = 1; k <= el.nnod; ++k) SUMS(d) += F(d, k);
    }

    // Nodes with local axes take their loads in those axes.
    const int* lme = &LMe(1, e);
    // The turn must precede assembly, because the equations of such nodes belong to the local
    // directions. SKWTRN works on the load array in place.
    if (cv.infel(e, 7) == 1) {
      if (!eqn) {
        eqn = std::make_unique<EquationNodes>();
        eqn->build(ID, NSF, NSN);
      }
      const int zero = 0, mode = 4;
      SKWTRN(ID, IDSET, DIRCOS, lme, nullptr, nullptr, nullptr, F.v, NSN, NLA, NSF, IDOF, LINK, NNF,
             NDF, el.nnod, zero, zero, zero, zero, mode, eqn.get());
    }

    // Assembly into both load vectors.
    for (int k = 1; k <= el.nnod; ++k)
      for (int m = 1; m <= nused; ++m) {
        const int d = digits[m - 1];
        // LM has NNF entries per node even when fewer freedoms are in use. Zero means the freedom
        // has no equation, so its load is not assembled, though it is already in the sums.
        const int q = lme[(k - 1) * NNF + m - 1];
        if (q == 0) continue;
        // With IOFF = 100, an entry of -5 goes to row 105. The 64-bit sum cannot overflow, so the
        // range check below sees the true value.
        const int64_t row = q > 0 ? int64_t{q} : int64_t{IOFF} - q;
        if (row < 1 || row > NEQ)
          refuseSet(KIND, s,
                    "ELEMENT " + str(el.label) + " HAS EQUATION " + str(row) +
                        " OUTSIDE THE LOAD VECTOR OF " + str(NEQ));
        R(static_cast<int>(row)) += F(d, k);
        R2(static_cast<int>(row)) += F(d, k);
      }
  }
}
