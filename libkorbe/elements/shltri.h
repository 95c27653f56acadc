// Kernels of the flat 3-node triangular shells: the local frame and corner coordinates, the
// membrane kernel with drilling rotations and its higher-order strain modes, the expansion of
// the local kernel arrays into global components, the assumed transverse-shear coefficients,
// the strain-displacement and displacement-gradient matrices, and the nodal-normal test.
//
// The routines keep no state, allocate nothing and write only their outputs, so element
// threads may call them side by side. All arrays are column-major and 1-based in the views.
//
// Local frame of a triangle: node 1 at the origin, node 2 at (X2, 0), node 3 at (X3, Y3),
// X23 = X2 - X3 and TWOA twice the area. Area coordinates L1, L2, L3 are the shape functions.
//
// P15 (15 values): a_i = P15(i) and b_i = P15(3 + i) are dL_i/dx and dL_i/dy; c_i = P15(6 + i),
// d_i = P15(9 + i) and f_i = P15(12 + i) the membrane strains (e11, e22, g12) of a unit drilling
// rotation at node i.
//
// H1, H2, H3: 6 x 3 each, stored row after row (entry (m, q) at 3(m - 1) + q). RA and RC: 9 x 6,
// column m holding for node k and global component j, at 3(k - 1) + j,
// RA = H1(m, k) e1_j + H2(m, k) e2_j and RC = H3(m, k) n_j.
//
// S12: the assumed transverse-shear coefficients, four triples of one value per node.
//
// B and G: 8 rows per element freedom (column-major 8 x 18), freedoms node after node,
// translations along X, Y, Z then rotations about X, Y, Z. Rows of B: e11, e22, g12, k11, k22,
// k12, g13, g23. Rows of G: e1.du/dx, e2.du/dx, n.du/dx, e1.du/dy, e2.du/dy, n.du/dy, and the
// interpolated rotation's components e1.theta and e2.theta.
#pragma once

// Frame of the triangle X (3 x 3, the corners point by point): EN the unit normal of
// d1 x d2 (d1 = P2 - P1, d2 = P3 - P1), TWOA = |d1 x d2|, E1 = d1 / |d1|, L12 = |d1|, E2 = EN x E1.
// ICOOR 1 also gives the corner coordinates in that edge 1-2 frame: X2 = L12, X3 = d2.E1,
// Y3 = d2.E2, X23 = X2 - X3. IOPT 2 then turns E1 along P2 -> P3 (L12 its length), IOPT 3 along
// P3 -> P1; any other IOPT keeps the edge 1-2 frame. The corner coordinates always belong to
// the edge 1-2 frame. A triangle without area leaves the axes as VNORML leaves a zero vector:
// callers test TWOA first.
void LOCSYS(const double* X, double* E1, double* E2, double* EN, double& X2, double& X3,
            double& X23, double& Y3, double& TWOA, double& L12, const int& IOPT, const int& ICOOR);

// The edge 1-2 frame of LOCSYS without coordinates, and the two edge vectors D1 = P2 - P1,
// D2 = P3 - P1.
void TRIAXS(const double* X, double* D1, double* D2, double* E1, double* E2, double* EN,
            double& TWOA, double& L12);

// The higher-order membrane arrays H1, H2, H3 of the triangle (X2, X3, X23, Y3, TWOA), scaled
// by ALPHA; D = 1 / sqrt(area). IFLAG 1 also forms P15, the drilling columns scaled by SC.
// TWOA must be positive.
void PLSFLW(double* P15, double* H1, double* H2, double* H3, const double& X2, const double& X3,
            const double& X23, const double& Y3, const double& TWOA, double& D, const double& SC,
            const double& ALPHA, const int& IFLAG);

// RA and RC from H1, H2, H3 and the frame E1, E2, EN.
void SHLROT(const double* H1, const double* H2, const double* H3, double* RA, double* RC,
            const double* E1, const double* E2, const double* EN);

// S12 at the area coordinates L (L2 and L3 read; L1 = 1 - L2 - L3 is formed here).
void TRISHR(double* S12, const double* L, const double& X2, const double& X3, const double& X23,
            const double& Y3, const double& TWOA);

// The membrane rows 1 to 3 of B with the higher-order amplitudes DX and DY; the other rows
// are left as they are. N (3) is the node count.
void TRIMEM(double* B, const double* P15, const double* RA, const double* RC, const double* E1,
            const double* E2, const double* EN, const double& DX, const double& DY,
            const int& N);

// B at the point L with the higher-order amplitudes DX and DY; S12 is formed as by TRISHR.
// IOFF not 0 adds OFFSET times the curvature rows to the membrane rows. N (3) is the node count.
void TRIBMT(double* B, const double* L, const double* P15, const double* RA, const double* RC,
            double* S12, const double* E1, const double* E2, const double* EN, const double& X2,
            const double& X3, const double& X23, const double& Y3, const double& DX,
            const double& DY, const double& TWOA, const double& OFFSET, const int& IOFF,
            const int& N);

// G at the point L with the amplitudes DX and DY and the shear coefficients S12 of TRIBMT. IOFF
// not 0 adds the offset terms of the rotation columns.
void TRIGMT(double* G, const double* L, const double* P15, const double* RA, const double* RC,
            const double* S12, const double* E1, const double* E2, const double* EN,
            const double& DX, const double& DY, const double& OFFSET, const int& IOFF,
            const int& N);

// Nodal-normal test of the triangle X (3 x N): direction d_k of node k by the code NGQ (18 the
// normal words PG(10 + 3(k - 1)) .. PG(12 + 3(k - 1)) of the geometric set, 10 (X, 0, Z) and
// 11 (X, Y, Z) of the node, normalised). IFLAG becomes 1 when some |EN.d_k| < 1; W is formed
// only then, W = ((sum a_k B_k - sum b_k A_k) FAC)^2 with A_k = E1.(EN x d_k) and
// B_k = E2.(EN x d_k). Other codes give no directions and leave IFLAG and W alone.
void SHLNRM(const double* X, const double* PG, const double* P15, const double* E1,
            const double* E2, const double* EN, const double& FAC, double& W, int& IFLAG,
            const int& NGQ, const int& N);

// W = T(4..6, 1..3) V for the 6 x 3 matrix T.
void TRIRMV(const double* T, const double* V, double* W);

// The built-in rules of the flat triangular shells, row (NPT + 5) / 4 of 1, 3 or 7 points: area
// coordinates L2, L3 and the weight of each point (single precision), the entries beyond a
// row's own points at L2 = L3 = 0 with weight 0. NPT outside 1 to 7 takes the nearest row.
struct ShellTriangleRule {
  float l2[7], l3[7], w[7];
};
inline constexpr float kShellSixth = 1.0f / 6.0f, kShellTwoThirds = 2.0f / 3.0f,
                       kShellThirdF = 1.0f / 3.0f;
inline constexpr ShellTriangleRule kShellTriangleRules[3] = {
    {{kShellThirdF, 0, 0, 0, 0, 0, 0}, {kShellThirdF, 0, 0, 0, 0, 0, 0}, {1.0f, 0, 0, 0, 0, 0, 0}},
    {{kShellSixth, kShellTwoThirds, kShellSixth, 0, 0, 0, 0},
     {kShellSixth, kShellSixth, kShellTwoThirds, 0, 0, 0, 0},
     {kShellThirdF, kShellThirdF, kShellThirdF, 0, 0, 0, 0}},
    {{0.1012865081f, 0.7974269986f, 0.1012865081f, 0.4701420665f, 0.4701420665f, 0.0597158708f,
      kShellThirdF},
     {0.1012865081f, 0.1012865081f, 0.7974269986f, 0.0597158708f, 0.4701420665f, 0.4701420665f,
      kShellThirdF},
     {0.1259391755f, 0.1259391755f, 0.1259391755f, 0.1323941499f, 0.1323941499f, 0.1323941499f,
      0.225f}},
};
inline const ShellTriangleRule& shellTriangleRule(int NPT) {
  const int row = (NPT + 5) / 4;
  return kShellTriangleRules[row < 1 ? 0 : row > 3 ? 2 : row - 1];
}
// 1/3 in single precision (0.3333333432674408), the centroid of the higher-order amplitudes.
inline constexpr double kShellThird = static_cast<double>(1.0f / 3.0f);
