// Kernels of the space-frame element, shared by the element routine, the fibre integration,
// the stress listing and the load-conversion helpers: the reader of a geometric set, the
// element set-up, the station frame with its co-rotational kinematics, the strain and
// gradient matrices, the section stiffness, the stress resultants, the geometric stiffness
// and the mass.
//
// Generalised strains (7): axial strain, the two shear strains at the pole, the two curvature
// changes, the rate of twist and the warping strain. Resultants (8): N, Q_s, Q_t, M_s, M_t,
// T_sv, B, W. The section stiffness D (7 x 7, column by column) and the second-order terms
// W1..W4 carry the station weight w J of the station they were formed for.
#pragma once

#include <cmath>
#include <cstdint>

#include "unitio/fview.h"

namespace frame {

// Single-precision constants of the element, widened.
inline constexpr double kInvSqrt3 = static_cast<double>(0.5773502588272095f);
inline constexpr double kHalfSqrt3 = static_cast<double>(0.8660253882408142f);
inline constexpr double kPi = static_cast<double>(3.1415927410125732f);
inline constexpr double kTwoPi = static_cast<double>(6.2831854820251465f);
inline constexpr double kDegree = static_cast<double>(57.295780181884766f);
inline constexpr double kLocking = static_cast<double>(14.399999618530273f);
inline constexpr double kFiveSixths = static_cast<double>(0.8333333134651184f);
inline constexpr double kStrip = static_cast<double>(2.3127999305725098f);
inline constexpr double kReturnA = static_cast<double>(1.2680000066757202f);
inline constexpr double kReturnB = static_cast<double>(0.2680000066757202f);
inline constexpr double kOuterLayer = static_cast<double>(0.9990000128746033f);
inline constexpr double kYieldMark = static_cast<double>(0.9950000047683716f);
// The shear factor stored with a median-line section: the square root of 5/6 as a single.
inline constexpr double kShearFactor = 0.9128709182930073;
// Double constants.
inline constexpr double kTurnMargin = 3.125962941212265;
inline constexpr double kChord = 2.18e-5;
inline constexpr double kTinyRotation = 1e-20;
inline constexpr double kThin = 1e-40;

// A stored integer word, rounded to the nearest integer (huge or undefined values clamp).
int roundWord(double v);

// Reader of one geometric set (1-based positions as documented in frame.h).
class Section {
 public:
  Section(const double* set, int ngq);

  int ngq() const { return ngq_; }
  double word(int k) const { return g_(k); }
  int iwrp() const { return iwrp_; }  // 0 or 1 as the element reads it (rounded)
  int iwrpWord() const { return roundWord(g_(5)); }
  int nmd() const { return nmd_; }
  int nsg() const { return nsg_; }
  bool direct() const { return nsg_ == 0; }
  int ior() const { return roundWord(g_(8)); }
  double rmul() const { return g_(9); }
  double pt1() const { return g_(10); }
  double pt2() const { return g_(11); }
  int computed() const { return P_; }  // start of the computed block

  double ssc() const { return direct() ? g_(12) : g_(P_); }
  double tsc() const { return direct() ? g_(13) : g_(P_ + 1); }
  double area() const { return direct() ? g_(14) : g_(P_ + 6); }
  double as() const { return direct() ? g_(15) : g_(P_ + 3); }
  double at() const { return direct() ? g_(16) : g_(P_ + 4); }
  double ast() const { return direct() ? g_(22) : g_(P_ + 5); }
  double ss() const { return direct() ? g_(20) : g_(P_ + 7); }
  double st() const { return direct() ? g_(21) : g_(P_ + 8); }
  double iss() const { return direct() ? g_(17) : g_(P_ + 10); }
  double itt() const { return direct() ? g_(18) : g_(P_ + 11); }
  double ist() const { return direct() ? g_(23) : g_(P_ + 12); }
  double c5() const { return g_(P_ + 2); }

  // Median-line point k (position in the point list).
  double s(int k) const { return g_(3 * k + 10); }
  double t(int k) const { return g_(3 * k + 11); }
  // Segment j: input and computed values.
  int segInput(int j) const { return 3 * nmd_ + 12 + 5 * (j - 1); }
  int segComputed(int j) const { return P_ + 17 + 5 * (j - 1); }
  int ia(int j) const { return roundWord(g_(segInput(j))); }
  int ib(int j) const { return roundWord(g_(segInput(j) + 1)); }
  double thickness(int j) const { return g_(segInput(j) + 2); }
  int nstat(int j) const { return roundWord(g_(segInput(j) + 3)); }
  int nlayr(int j) const { return roundWord(g_(segInput(j) + 4)); }
  double length(int j) const { return g_(segComputed(j)); }
  double q(int j) const { return g_(segComputed(j) + 1); }
  double r(int j) const { return g_(segComputed(j) + 2); }
  double wa(int j) const { return g_(segComputed(j) + 3); }
  double wb(int j) const { return g_(segComputed(j) + 4); }
  // Segment j carries material (and, in the fibre path, fibres).
  bool carries(int j) const { return thickness(j) >= kThin; }
  // Everything of segment j that the section integrations read.
  struct Wall {
    double h, L, Q, R;   // thickness, length, direction values
    double sA, tA, sB, tB;  // end points
    double wA, wB;       // sectorial coordinates of the ends
    double d;            // h^2 / 12
    int nst, nly;        // stations and layers
    double across;       // c5^2 A d / (ISS Q^2 + ITT R^2 + 2 IST Q R): the shear across the wall per
                         // unit of G times the wall's area (0 where the inertia vanishes)
  };
  Wall wall(int j) const;
  // Fibres of the section: stations times layers over the segments that carry material.
  int64_t fibreCount() const;

 private:
  F1<const double> g_;
  int ngq_, iwrp_, nmd_, nsg_, P_;
};

// ---- small vector helpers ----
inline double dot3(const double* a, const double* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline void cross3(const double* a, const double* b, double* c) {
  const double c0 = a[1] * b[2] - a[2] * b[1], c1 = a[2] * b[0] - a[0] * b[2],
               c2 = a[0] * b[1] - a[1] * b[0];
  c[0] = c0, c[1] = c1, c[2] = c2;
}
// v := v / |v|; returns |v| (v unchanged when it is zero).
double unit3(double* v);

// ---- element geometry ----

// What the element set-up derives once per element.
struct Setup {
  double X0[9] = {};  // reference coordinates, 3 per node
  double e[3] = {};   // orientation vector
  int iwrp = 0, nsg = 0;
  double ps = 0.0, pt = 0.0;  // pole
  double rbar2 = 0.0;         // (ISS + ITT) / A
  double kT = 4.0;            // torsion factor
};

// Orientation vector E (3) of an element with reference coordinates X0 (3 per node) and NNOD
// nodes: unit((x2 - x1) x (P - x1)), P the attitude point of the set (words 2 to 4); for three
// nodes off the chord (|(x3 - x1) x (x2 - x1)| / |x2 - x1|^2 not below kChord) the unit normal
// of the element's plane, signed so that it does not point against the attitude vector. E has
// no length when the attitude point is on the axis.
void BMORNT(const Section& sec, const double* X0, const int& NNOD, double* E);

// Element set-up: X0 (X less the translations of U when NLOPT > 2), the orientation vector
// from the attitude node (for three nodes off the chord, the normal of the element's plane,
// signed like the attitude vector), the pole, rbar^2 and k_T. Returns false when the
// orientation vector has no length (attitude node on the axis, or coincident nodes).
bool frameSetup(const Section& sec, const double* X, const double* U, int NNOD, int NLOPT,
                Setup& su);

// One sampling point of the element: its frame, shape functions and derived data.
struct Point {
  double e1[3] = {}, e2[3] = {}, e3[3] = {};  // frame (current when rotations are large)
  double t[3] = {};                           // unit current tangent
  double N[3] = {}, dN[3] = {};               // shape functions and dN/ds
  double J = 0.0, J0 = 0.0;                   // current and reference |dx/dxi|
  double k1 = 0.0, k2 = 0.0;                  // initial curvatures
  double strain[6] = {};                      // strain parts (reduced points)
};

// Strain parts at a reduced point P (its frame, N and dN/ds) from the local displacements UL
// (7 per node) with the pole (PS, PT), into P.strain: the axial strain, the two shear strains
// at the pole, the two curvature changes and the rate of twist.
void BMRSTR(Point& P, const double* UL, const int& NNOD, const double& PS, const double& PT);

// Station frame and co-rotational kinematics at a point with shape functions N, dN/dxi DN
// (turned into dN/ds here) and pretwist angle PHI: the frame, J, J0, the initial curvatures
// and, in U (7 per node, overwritten), the local displacements. Returns false for J0 = 0.
bool stationFrame(const double* X, const double* X0, double* U, const double* N, const double* DN,
                  const double* e, double PHI, int NNOD, int NLOPT, Point& p);

// The Hermite twist functions at xi: HT(j), HP(j) the twist and warping functions of node j,
// DHT, DHP their first and DDHT, DDHP their second derivatives by xi.
struct Hermite {
  double HT[3] = {}, HP[3] = {}, DHT[3] = {}, DHP[3] = {}, DDHT[3] = {}, DDHP[3] = {};
};
void hermite(int NNOD, double xi, Hermite& h);

// Shape functions at point I of the N-point Gauss rule of the element's table (orders 1 to
// 10): the abscissa XI, the weight W, H (NNOD values) and DH = dH/dxi; with warping (IWRP 1)
// also the Hermite twist functions in HER (untouched otherwise).
void BMSHPF(const int& NNOD, const int& N, const int& I, const int& IWRP, double& XI,
            double& W, double* H, double* DH, Hermite& HER);
// The same without the Hermite functions from the short table (orders 1 to 4). Returns false,
// leaving everything untouched, for a point outside that table.
bool BMSHPS(const int& NNOD, const int& N, const int& I, double& XI, double& W, double* H,
            double* DH);

// A station: the reduced points and their interpolation weights, and the station's own data.
struct Station {
  int nred = 1;                  // reduced points
  const Point* red = nullptr;    // the reduced points
  double h[2] = {1.0, 0.0};      // interpolation weights of the reduced points
  double J0 = 0.0, jratio = 0.0; // station Jacobian and J_xi / J
  double e1[3] = {};             // station tangent
  bool warp = false;
  Hermite her;
};

// Strains EPS (7) at a station: the reduced-point strain parts 1 to 6 weighted by the
// station's interpolation weights; with warping, the rate of twist and the warping strain
// (6 and 7) from rows 6 and 7 of B (7 x ND) and the element displacements EDIS (ND) instead.
void BMSTRN(const Station& st, const double* B, const double* EDIS, const int& ND, double* EPS);

// Rotation terms of one node at one point: adds to the rotation columns IO + 4 .. IO + 6 of a
// strain-displacement matrix B (7 rows) the shear-strain rows -e3 BW - PT e1 A and
// e2 BW + PS e1 A (e3 = e1 x e2 and e2 = e3 x e1 of the right-handed frame E1, E2, E3: a rotation
// theta tilts the tangent by theta x e1) and the curvature and twist rows e2 A, e3 A, e1 A, with
// A = w dN/ds and BW = w N of the node at the point.
void BMROTT(double* B, const int& IO, const double* E1, const double* E2, const double* E3,
            const double& A, const double& BW, const double& PS, const double& PT);

// Strain-displacement matrix B (7 x 7 NNOD, column by column) at a station, pole (ps, pt).
void strainMatrix(const Station& st, int NNOD, double ps, double pt, double* B);
// Geometric gradient matrix G (9 x 7 NNOD).
void gradientMatrix(const Station& st, int NNOD, double ps, double pt, double* G);
// Interpolation matrix of the consistent mass (7 x 7 NNOD).
void massMatrix(const Station& st, int NNOD, double ps, double pt, double* NM);

// Geometry of segment J of a median-line set about the point (SC, TC): the end coordinates,
// the mid values, the length L and the direction values Q = (sA - sB) / L, R = (tB - tA) / L.
struct SegmentGeometry {
  double sA = 0, tA = 0, sB = 0, tB = 0, sm = 0, tm = 0, L = 0, Q = 0, R = 0;
};
void BMSGEO(const Section& sec, const int& J, const double& SC, const double& TC,
            SegmentGeometry& G);

// Sectorial propagation of a median-line set SET (NGQ words): WB becomes the end sectorial
// value of segment J and the start value of every later segment that starts at J's end point.
void BMSPRP(double* SET, const int& NGQ, const int& J, const double& WB);

// Section properties of one geometric set SET (NGQ words) without listing: for a median-line
// set the thin-walled integration, storing the 17 computed values and the segment values; for
// a direct set nothing is stored. SC, TC receive the centroid (0 for a direct set without
// area). The pretwist is not converted.
void BMSPRO(double* SET, const int& NGQ, double& SC, double& TC);

// ---- section stiffness and resultants ----

// Shear-locking data of two-node elements.
struct Locking {
  bool on = false;
  double eta1 = 1.0, eta2 = 1.0, alpha = 0.0;
};

// Factors of a two-node element's shear-locking correction for a wall of direction value R:
// P1 across the wall, P2 along it and the coupling U (1, 1 and 0 otherwise).
void lockingFactors(const Locking& lk, int NNOD, double R, double& p1, double& p2, double& u);

// Section stiffness of a direct set with E_w = E wJ RMUL, G_w = G wJ RMUL and the shear areas
// AS', AT', AST' (corrected for two-node elements); W(1..4) the second-order terms.
void directSection(const Section& sec, double Ew, double Gw, double as, double at, double ast,
                   double* D, double* W);
// Section stiffness of a median-line set at a station: E, G, the current rate of twist TAU,
// axis curvatures K1, K2, warping strain CHI, torsion factor KT, the station weight WJ.
void medianSection(const Section& sec, double E, double G, double TAU, double K1, double K2,
                   double CHI, double KT, double WJ, const Locking& lk, int NNOD, double* D,
                   double* W);
// Resultants SIG (8) of the strains EPS (7) with the section stiffness D and W1..W4 of a
// station, the strains taken as EPS / DIV; TAU0 the pretwist rate, TAU the current rate of
// twist, NLOPT the kinematic option, (ps, pt) the pole.
void resultants(const double* D, const double* W, const double* EPS, double DIV, double TAU0,
                double TAU, int NLOPT, int IWRP, double ps, double pt, double* SIG);

// K += G^T S G (packed, order ND) with S from the weighted resultants SIG (8) and the pole.
void geometricStiffness(double* K, const double* G, const double* SIG, double ps, double pt,
                        int ND);

// ---- fibre plasticity ----

// What the fibre integration of one station needs besides the set and its state words.
struct FibreStation {
  double E = 0.0, G = 0.0, H = 0.0;   // material
  double sigy0 = 0.0;                 // initial yield stress (material word 3)
  double tau0 = 0.0, k1 = 0.0, k2 = 0.0;  // pretwist rate and initial axis curvatures
  double tau = 0.0, k1c = 0.0, k2c = 0.0, chi = 0.0;  // current geometry of the station
  double kT = 4.0, wJ = 0.0;
  double ps = 0.0, pt = 0.0;
  Locking lk;
  int NNOD = 2, NOMAT1 = 0, NLOPT = 0, MODEX = 0;
};

// The fibre group of segment J of a median-line set: the wall, the layer spacing dl and the
// first layer's position z0 (h / (NLAYR - 1) and -h / 2, or h and 0 for one layer), the
// station weight ws = RMUL L dl / (NSTAT - 1) and the steps from one station to the next along
// the median line.
struct FibreGroup {
  Section::Wall wall;
  double dl = 0.0, z0 = 0.0, ws = 0.0;
  double ds = 0.0, dt = 0.0, dw = 0.0;
};
void BMFGEO(const Section& sec, const int& J, FibreGroup& G);

// Tangent data of a plastic fibre.
struct Plastic {
  bool on = false;
  double dss = 0.0, dst = 0.0, dtt = 0.0;
};

// Radial return of one fibre from its trial stresses STR, TTR on sigma^2 + 3 tau^2 = sigma_y^2
// with the linear hardening H of FS: updates SIG, TAU and the stored yield stress SIGY and
// returns the tangent coefficients (without the metric factor on d_ss). A fibre whose yield
// stress falls to zero or below carries nothing.
Plastic BMFRET(const FibreStation& fs, const double& str, const double& ttr, double& SIG,
               double& TAU, double& SIGY);

// Elasto-plastic fibre integration of a median-line section at one station: FIB the fibre
// triples (axial stress, shear stress, yield stress; updated), EPSP the second strain set (8
// words, the strains of the last call; replaced by EPSC and EWC), EPSC the current strains
// (7), EWC the current second-order strain, RES the resultant words (8, written). SIG
// receives the resultants; with NOMAT1 0 the elastic section stiffness D (symmetric) becomes
// the tangent.
void fibreSection(const Section& sec, const FibreStation& fs, double* FIB, double* EPSP,
                  const double* EPSC, double EWC, double* RES, double* D, double* SIG);

}  // namespace frame

// The frame library's empty routine.
void BMNULL();
