// Shape functions of the 3-D solids with variable further nodes, their integration rules and
// node positions, and the Jacobian.
//
// An element has all its corner nodes and any subset of the further nodes. NODEX lists, for
// the slots after the corners, the position code of the node in each slot (ascending, 0 for an
// empty slot). Each further node's function is stored in its slot and half of it is taken from
// the two corner functions of its edge, so that every corner function stays 1 at its corner
// and 0 at the other nodes present.
//
// The rule tables and node positions are single-precision constants used in double-precision
// arithmetic; they are stored as floats and widened where they are read. Tables are padded so
// that they are indexed from 1.
#include <cmath>

#include "control/errmsg.h"
#include "control/matops.h"
#include "elements/gaussrule.h"
#include "elements/solid3d.h"
#include "elements/trirule.h"
#include "unitio/fview.h"

namespace {

constexpr float kMark = 1.0e9f;  // a position the shape does not have

// ---- integration rules ----

// Tetrahedron rules 1 to 3, five slots each: r, s, t and the tabulated weight (the weight is
// divided by 6, the volume of the reference tetrahedron).
constexpr float kTetRule[4][6][5] = {
    {},
    {{}, {0, 0.25f, 0.25f, 0.25f, 1.0f}, {}, {}, {}, {}},
    {{},
     {0, 0.13819660246372223f, 0.13819660246372223f, 0.13819660246372223f, 0.25f},
     {0, 0.5854101777076721f, 0.13819660246372223f, 0.13819660246372223f, 0.25f},
     {0, 0.13819660246372223f, 0.5854101777076721f, 0.13819660246372223f, 0.25f},
     {0, 0.13819660246372223f, 0.13819660246372223f, 0.5854101777076721f, 0.25f},
     {}},
    {{},
     {0, 0.1666666716337204f, 0.1666666716337204f, 0.1666666716337204f, 0.44999998807907104f},
     {0, 0.5f, 0.1666666716337204f, 0.1666666716337204f, 0.44999998807907104f},
     {0, 0.1666666716337204f, 0.5f, 0.1666666716337204f, 0.44999998807907104f},
     {0, 0.1666666716337204f, 0.1666666716337204f, 0.5f, 0.44999998807907104f},
     {0, 0.25f, 0.25f, 0.25f, -0.800000011920929f}},
};

// ---- node positions (r, s, t) by position number 1 to 21 ----

constexpr float kThird = 0.3333333432674408f;

// clang-format off
constexpr float kTetPos[22][4] = {
    {},
    {0, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1},
    {0, kMark, kMark, kMark}, {0, kMark, kMark, kMark}, {0, kMark, kMark, kMark},
    {0, kMark, kMark, kMark},
    {0, 0.5f, 0, 0}, {0, 0.5f, 0.5f, 0}, {0, 0, 0.5f, 0},
    {0, 0, 0, 0.5f}, {0, 0.5f, 0, 0.5f}, {0, 0, 0.5f, 0.5f},
    {0, kMark, kMark, kMark}, {0, kMark, kMark, kMark}, {0, kMark, kMark, kMark},
    {0, kMark, kMark, kMark}, {0, kMark, kMark, kMark}, {0, kMark, kMark, kMark},
    {0, kThird, kThird, kThird},
};

constexpr float kWdgPos[22][4] = {
    {},
    {0, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {0, 0, 0, -1}, {0, 1, 0, -1}, {0, 0, 1, -1},
    {0, kMark, kMark, kMark}, {0, kMark, kMark, kMark},
    {0, 0.5f, 0, 1}, {0, 0.5f, 0.5f, 1}, {0, 0, 0.5f, 1},
    {0, 0.5f, 0, -1}, {0, 0.5f, 0.5f, -1}, {0, 0, 0.5f, -1},
    {0, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0},
    {0, kMark, kMark, kMark}, {0, kMark, kMark, kMark}, {0, kMark, kMark, kMark},
    {0, kThird, kThird, kThird},
};

// Hexahedron nodes 1 to 20 and the centre; also the node coordinates of the shape functions.
constexpr float kHexPos[22][4] = {
    {},
    {0, 1, 1, 1}, {0, -1, 1, 1}, {0, -1, -1, 1}, {0, 1, -1, 1},
    {0, 1, 1, -1}, {0, -1, 1, -1}, {0, -1, -1, -1}, {0, 1, -1, -1},
    {0, 0, 1, 1}, {0, -1, 0, 1}, {0, 0, -1, 1}, {0, 1, 0, 1},
    {0, 0, 1, -1}, {0, -1, 0, -1}, {0, 0, -1, -1}, {0, 1, 0, -1},
    {0, 1, 1, 0}, {0, -1, 1, 0}, {0, -1, -1, 0}, {0, 1, -1, 0},
    {0, 0, 0, 0},
};

// ---- edges of the further nodes: the two corners each one sits between ----

constexpr int kTetEdge[11][3] = {{}, {}, {}, {}, {}, {0, 1, 2}, {0, 2, 3}, {0, 3, 1},
                                 {0, 1, 4}, {0, 2, 4}, {0, 3, 4}};
constexpr int kWdgEdge[16][3] = {{}, {}, {}, {}, {}, {}, {},
                                 {0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {0, 4, 5}, {0, 5, 6},
                                 {0, 6, 4}, {0, 1, 4}, {0, 2, 5}, {0, 3, 6}};
constexpr int kHexEdge[21][3] = {{}, {}, {}, {}, {}, {}, {}, {}, {},
                                 {0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1},
                                 {0, 5, 6}, {0, 6, 7}, {0, 7, 8}, {0, 8, 5},
                                 {0, 1, 5}, {0, 2, 6}, {0, 3, 7}, {0, 4, 8}};
// clang-format on

// One node function and its derivatives by r, s, t.
struct NodeFn {
  double h;
  double d[4];  // d[1..3]
};

// Tetrahedron function of node m (1 to 10) at (r, s, t).
NodeFn tetNode(int m, double r, double s, double t) {
  const double L = 1.0 - r - s - t;
  switch (m) {
    case 1:
      return {L, {0, -1, -1, -1}};
    case 2:
      return {r, {0, 1, 0, 0}};
    case 3:
      return {s, {0, 0, 1, 0}};
    case 4:
      return {t, {0, 0, 0, 1}};
    case 5:
      return {4 * r * L, {0, 4 * (L - r), -4 * r, -4 * r}};
    case 6:
      return {4 * r * s, {0, 4 * s, 4 * r, 0}};
    case 7:
      return {4 * s * L, {0, -4 * s, 4 * (L - s), -4 * s}};
    case 8:
      return {4 * t * L, {0, -4 * t, -4 * t, 4 * (L - t)}};
    case 9:
      return {4 * r * t, {0, 4 * t, 0, 4 * r}};
    default:
      return {4 * s * t, {0, 0, 4 * t, 4 * s}};  // 10
  }
}

// Wedge function of node m (1 to 15): a triangle factor in (r, s) times a line factor in t.
NodeFn wdgNode(int m, double r, double s, double t) {
  // Triangle factors 1 L, 2 r, 3 s, 4 4rL, 5 4rs, 6 4sL; line factors 1 (1+t)/2, 2 (1-t)/2,
  // 3 1-t^2.
  static constexpr int kFactors[16][3] = {
      {},        {0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {0, 1, 2}, {0, 2, 2}, {0, 3, 2}, {0, 4, 1},
      {0, 5, 1}, {0, 6, 1}, {0, 4, 2}, {0, 5, 2}, {0, 6, 2}, {0, 1, 3}, {0, 2, 3}, {0, 3, 3}};
  double a = 0, ar = 0, as = 0;
  triangleFunction(kFactors[m][1], r, s, a, ar, as);
  double b = 0, bt = 0;
  switch (kFactors[m][2]) {
    case 1:
      b = 0.5 * (1 + t);
      bt = 0.5;
      break;
    case 2:
      b = 0.5 * (1 - t);
      bt = -0.5;
      break;
    default:
      b = 1 - t * t;
      bt = -2 * t;
      break;
  }
  return {a * b, {0, ar * b, as * b, a * bt}};
}

// Hexahedron function of node m (1 to 21): per direction (1 + x xm)/2 where the node's
// coordinate xm is +-1, and 1 - x^2 where it is 0.
NodeFn hexNode(int m, double r, double s, double t) {
  const double x[4] = {0, r, s, t};
  double f[4], d[4];
  for (int j = 1; j <= 3; ++j) {
    const double c = kHexPos[m][j];
    if (c == 0) {
      f[j] = 1 - x[j] * x[j];
      d[j] = -2 * x[j];
    } else {
      f[j] = 0.5 * (1 + c * x[j]);
      d[j] = 0.5 * c;
    }
  }
  return {f[1] * f[2] * f[3], {0, d[1] * f[2] * f[3], f[1] * d[2] * f[3], f[1] * f[2] * d[3]}};
}

void store(F1<double> H, F2<double> HD, int k, const NodeFn& f) {
  H(k) = f.h;
  for (int j = 1; j <= 3; ++j) HD(j, k) = f.d[j];
}

// The slots after the corners: for each NODEX entry in list order the node with that code goes
// into its slot and half of it is taken from the two corners of its edge; code 0 (or a code the
// shape does not have) leaves the slot empty. The list ends at the code `stop` (the
// hexahedron's centre node, handled by the caller), whose entry is returned (0 when absent).
template <class Fn>
int fillSlots(F1<const int> NODEX, F1<double> H, F2<double> HD, int ncorner, int NNOD,
              int firstCode, int lastCode, const int (*edge)[3], int stop, Fn node) {
  for (int i = 1; i <= NNOD - ncorner; ++i) {
    const int slot = ncorner + i;
    const int m = NODEX(i);
    if (stop != 0 && m == stop) return i;
    if (m < firstCode || m > lastCode) {
      store(H, HD, slot, NodeFn{0, {0, 0, 0, 0}});
      continue;
    }
    const NodeFn f = node(m);
    const int a = edge[m][1], b = edge[m][2];
    H(a) -= 0.5 * f.h;
    H(b) -= 0.5 * f.h;
    for (int j = 1; j <= 3; ++j) {
      HD(j, a) -= 0.5 * f.d[j];
      HD(j, b) -= 0.5 * f.d[j];
    }
    store(H, HD, slot, f);
  }
  return 0;
}

}  // namespace

void SHPTET(const int* NODEX_, double* H_, double* HD_, double& W, const int& NNOD, const int& IP,
            const int& IRULE) {
  F1<const int> NODEX(NODEX_);
  F1<double> H(H_, 21);
  F2<double> HD(HD_, 3, 21);
  double r, s, t;
  if (IRULE >= 1) {
    r = kTetRule[IRULE][IP][1];
    s = kTetRule[IRULE][IP][2];
    t = kTetRule[IRULE][IP][3];
    W = static_cast<double>(kTetRule[IRULE][IP][4]) / 6.0;
  } else {
    r = kTetPos[IP][1];
    s = kTetPos[IP][2];
    t = kTetPos[IP][3];
    W = 0.0;
  }
  for (int m = 1; m <= 4; ++m) store(H, HD, m, tetNode(m, r, s, t));
  if (NNOD <= 4) return;
  fillSlots(NODEX, H, HD, 4, NNOD, 5, 10, kTetEdge, 0, [&](int m) { return tetNode(m, r, s, t); });
}

void SHPWDG(const int* NODEX_, double* H_, double* HD_, double& W, const int& NNOD, const int& NT,
            const int& IT, const int& IP, const int& IRULE) {
  F1<const int> NODEX(NODEX_);
  F1<double> H(H_, 21);
  F2<double> HD(HD_, 3, 21);
  double r, s, t;
  if (IRULE >= 1) {
    r = kTriangleRule[IRULE][IP][1];
    s = kTriangleRule[IRULE][IP][2];
    t = kGaussPoint[NT][IT];
    W = static_cast<double>(kGaussWeight[NT][IT]) *
        static_cast<double>(kTriangleRule[IRULE][IP][3]) * 0.5;
  } else {
    r = kWdgPos[IP][1];
    s = kWdgPos[IP][2];
    t = kWdgPos[IP][3];
    W = 0.0;
  }
  for (int m = 1; m <= 6; ++m) store(H, HD, m, wdgNode(m, r, s, t));
  if (NNOD <= 6) return;
  fillSlots(NODEX, H, HD, 6, NNOD, 7, 15, kWdgEdge, 0, [&](int m) { return wdgNode(m, r, s, t); });
}

void SHPHEX(const int* NODEX_, double* H_, double* HD_, double& W, const int& NNOD, const int& NR,
            const int& NS, const int& NT, const int& IR, const int& IS, const int& IT) {
  F1<const int> NODEX(NODEX_);
  F1<double> H(H_, 21);
  F2<double> HD(HD_, 3, 21);
  double r, s, t;
  if (NR != 0) {
    r = kGaussPoint[NR][IR];
    s = kGaussPoint[NS][IS];
    t = kGaussPoint[NT][IT];
    W = static_cast<double>(kGaussWeight[NR][IR]) * kGaussWeight[NS][IS] * kGaussWeight[NT][IT];
  } else {
    r = kHexPos[IR][1];
    s = kHexPos[IS][2];
    t = kHexPos[IT][3];
    W = 0.0;
  }
  for (int m = 1; m <= 8; ++m) store(H, HD, m, hexNode(m, r, s, t));
  if (NNOD <= 8) return;
  const int ncentre = fillSlots(NODEX, H, HD, 8, NNOD, 9, 20, kHexEdge, 21,
                                [&](int m) { return hexNode(m, r, s, t); });
  if (ncentre == 0) return;

  // The centre node (its entry ends the list): an eighth of it goes back to both corners of
  // every listed edge node and is taken from every corner, a quarter is taken from every edge
  // node present, and its own function goes into its slot. Empty slots stay empty.
  const NodeFn c = hexNode(21, r, s, t);
  for (int i = 1; i < ncentre; ++i) {
    const int m = NODEX(i);
    if (m < 9 || m > 20) continue;
    for (const int k : {kHexEdge[m][1], kHexEdge[m][2]}) {
      H(k) += 0.125 * c.h;
      for (int j = 1; j <= 3; ++j) HD(j, k) += 0.125 * c.d[j];
    }
  }
  for (int k = 1; k <= 8; ++k) {
    H(k) -= 0.125 * c.h;
    for (int j = 1; j <= 3; ++j) HD(j, k) -= 0.125 * c.d[j];
  }
  for (int i = 1; i < ncentre; ++i) {
    const int m = NODEX(i);
    if (m < 9 || m > 20) continue;
    H(8 + i) -= 0.25 * c.h;
    for (int j = 1; j <= 3; ++j) HD(j, 8 + i) -= 0.25 * c.d[j];
  }
  store(H, HD, 8 + ncentre, c);
}

void JACB3D(const double* COORD_, const double* HD_, double* XJI, double& DET, const int& IEL,
            const int& NNOD) {
  F2<const double> COORD(COORD_, 3);
  F2<const double> HD(HD_, 3);
  double xj[9];
  F2<double> J(xj, 3, 3);
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) {
      double sum = 0.0;
      for (int k = 1; k <= NNOD; ++k) sum += HD(i, k) * COORD(j, k);
      J(i, j) = sum;
    }
  }
  DET = J(1, 1) * (J(2, 2) * J(3, 3) - J(3, 2) * J(2, 3)) +
        J(2, 1) * (J(3, 2) * J(1, 3) - J(3, 3) * J(1, 2)) +
        J(3, 1) * (J(2, 3) * J(1, 2) - J(2, 2) * J(1, 3));

  // An inverted, flat or badly curved element is never integrated: the determinant must be
  // positive and not negligible against the product of the lengths of the rows of J.
  double scale = 1.0;
  for (int i = 1; i <= 3; ++i)
    scale *= std::sqrt(J(i, 1) * J(i, 1) + J(i, 2) * J(i, 2) + J(i, 3) * J(i, 3));
  constexpr double kRelTol = 1.0e-10;
  if (!(DET > 1.0e-25 && DET > kRelTol * scale)) {
    static constexpr int kCode = 56, kZero = 0, kUnits = 3;
    static constexpr double kNone = 0.0;
    ERRMSG(kCode, IEL, kZero, DET, kNone, "JACOBIAN DETERMINANT", kUnits);
    return;
  }
  INV3X3(xj, XJI);
}

// ---- extrapolation of Gauss-point values to node positions ----

namespace {

// The single-precision 1/sqrt(3), the abscissa of the 2-point rule.
constexpr double kGauss2 = 0.5773502588272095;
// The triangle coordinate of the 3-point rule's points near the corners.
constexpr double kTri3 = 0.1666666716337204;

}  // namespace

void EXTH8(double* WX_, const int& KPOS) {
  F1<double> WX(WX_, 8);
  const double X = kHexPos[KPOS][1] / kGauss2, Y = kHexPos[KPOS][2] / kGauss2,
               Z = kHexPos[KPOS][3] / kGauss2;
  int k = 0;
  for (const double x : {1.0 - X, 1.0 + X})
    for (const double y : {1.0 - Y, 1.0 + Y})
      for (const double z : {1.0 - Z, 1.0 + Z}) WX(++k) = 0.125 * x * y * z;
}

void EXTW6(double* WX_, const int& KPOS) {
  F1<double> WX(WX_, 6);
  const double a = 2.0 * (kWdgPos[KPOS][1] - kTri3), b = 2.0 * (kWdgPos[KPOS][2] - kTri3);
  const double e = 0.5 * (1.0 - a - b), d = kWdgPos[KPOS][3] / kGauss2;
  WX(1) = e * (1.0 - d);
  WX(2) = e * (1.0 + d);
  WX(3) = 0.5 * a * (1.0 - d);
  WX(4) = 0.5 * a * (1.0 + d);
  WX(5) = 0.5 * b * (1.0 - d);
  WX(6) = 0.5 * b * (1.0 + d);
}

void EXTT4(double* WX_, const int& KPOS) {
  F1<double> WX(WX_, 4);
  const double r = kTetPos[KPOS][1], s = kTetPos[KPOS][2], t = kTetPos[KPOS][3];
  WX(1) = 1.0 - r - s - t;
  WX(2) = r;
  WX(3) = s;
  WX(4) = t;
}
