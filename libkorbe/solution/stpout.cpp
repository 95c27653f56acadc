// The step results listing: headings, step data, joint tables with their extremes, the support
// reactions with the current external loads, and the post-processing records.
#include "solution/stpout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "control/blocks.h"
#include "control/geomops.h"
#include "control/randio.h"
#include "control/runhead.h"
#include "control/textnum.h"
#include "control/vecops.h"
#include "solution/solmsg.h"
#include "control/skew.h"
#include "solution/timfun.h"
#include "unitio/fio.h"
#include "unitio/fview.h"
#include "unitio/units.h"

namespace {

// Message ids of the two boxes: displacements send a box, one row per direction and an end.
// Reactions send a head, up to kMaxSummaryReactions rows and the sum, which closes the box.
constexpr int kMsgDispBox = 201030, kMsgDispRow = 201040, kMsgDispEnd = 201045;
constexpr int kMsgReactHead = 201050, kMsgReactRow = 201060, kMsgReactSum = 201070;

// Values below this are listed as 0 (1.0e-30 in single precision).
constexpr double kFlush = static_cast<double>(1.0e-30f);
// A reaction from the spring formula beyond this has overflowed: the internal force is taken.
constexpr double kOverflow = 5.0e34;
// Seed of the extremes: minima start at +1e50 and maxima at -1e50, so the first ordinary value
// replaces both.
constexpr double kNoExtreme = 1.0e50;
// Records of step k on the post-processing file: 6k + offset.
constexpr int kRecDisp = 5, kRecVel = 6, kRecAcc = 7, kRecReact = 8;

// The translations projected onto the plane normal to the axis a: the in-plane unit vectors
// e1, e2 of the axis, or none when the axis is zero.
struct Projection {
  // Stays false for a zero axis; JNTOUT then leaves the translations unprojected.
  bool active = false;
  double e1[3] = {}, e2[3] = {};

  // VNORML gives the unit axis and its length. The test is written as a negation so that a NaN
  // length also ends here, with active still false.
  explicit Projection(const double* axis) {
    double a[3], norm = 0.0;
    const int three = 3;
    VNORML(axis, a, norm, three);
    if (!(norm > 0.0)) return;
    // The in-plane direction from the largest component (X wins ties, then Y).
    const double ax = std::fabs(a[0]), ay = std::fabs(a[1]), az = std::fabs(a[2]);
    // Both branches give a vector normal to a, and one that cannot vanish: the Z branch needs a[2]
    // largest, the other has a[0] or a[1] at least as large as a[2]. For the axis (0,0,1) e is
    // (1,0,0); for (1,0,0) it is (0,-1,0).
    double e[3];
    if (az > ax && az > ay) {
      e[0] = a[2];
      e[1] = 0.0;
      e[2] = -a[0];
    } else {
      e[0] = a[1];
      e[1] = -a[0];
      e[2] = 0.0;
    }
    // e is not of unit length yet. The sign of e2 does not matter, because apply uses it twice and
    // it cancels.
    double len = 0.0;
    VNORML(e, e1, len, three);
    CROSSP(a, e1, e2);
    active = len > 0.0;
  }
  // Replaces the three translations by their in-plane part; rotations and warping are not touched.
  // With the axis (0,0,1), (3,4,5) becomes (3,4,0). Both products are formed before v is
  // overwritten, since each needs all three old components.
  void apply(double* v_) const {
    F1<double> v(v_, 3);
    const double s1 = e1[0] * v(1) + e1[1] * v(2) + e1[2] * v(3);
    const double s2 = e2[0] * v(1) + e2[1] * v(2) + e2[2] * v(3);
    for (int i = 1; i <= 3; ++i) v(i) = s1 * e1[i - 1] + s2 * e2[i - 1];
  }
};

// v(1..6) of node n from its local axes into global axes.
void toGlobal(const int* ID, const int* IDSET, const double* DIRCOS, double* v, int NSN,
              int NLA, int NSF, const int* IDOF, int n) {
  // v is changed in place. JNTOUT calls this just for nodes with a nonzero IDSET, supportReactions
  // for each supported node with a reaction as soon as NLA > 0.
  static constexpr int kNodeMode = 3, kNone = 0;
  SKWTRN(ID, IDSET, DIRCOS, nullptr, nullptr, v, nullptr, nullptr, NSN, NLA, NSF, IDOF, n, kNone,
         kNone, kNone, kNone, kNone, kNone, kNone, kNodeMode);
}

// One kind of joint table: its headings, the box of extremes and the labels of the box rows.
struct TableKind {
  // wide heads the tables of the last step, listed with 8 decimals, and narrow those of the other
  // steps, with 4. The row format takes twelve values, in the order in which Extremes::write
  // passes them.
  const char* wide;
  const char* narrow;
  const char* box;
  const char* rows;
};

constexpr TableKind kDisplacements = {
    "(///28X,23('*')/28X,'*',21X,'*'/28X,'* JOINT DISPLACEMENTS *'/28X,'*',21X,'*'/28X,23('*')"
    "///1X,'JOINT',5X,'X-DISP',10X,'Y-DISP',10X,'Z-DISP',10X,'X-ROTA',10X,'Y-ROTA',10X,'Z-ROTA',"
    "10X,'WARP'/1X,117('-')//)",
    "(///28X,23('*')/28X,'*',21X,'*'/28X,'* JOINT DISPLACEMENTS *'/28X,'*',21X,'*'/28X,23('*')"
    "///1X,'JOINT',5X,'X-DISP',6X,'Y-DISP',6X,'Z-DISP',6X,'X-ROTA',6X,'Y-ROTA',6X,'Z-ROTA',7X,"
    "'WARP'/1X,90('-')//)",
    "(//28X,25('*')/28X,'*',23X,'*'/28X,'* MIN/MAX DISPLACEMENTS *'/28X,'*      (LAST STEP)      "
    "*'/28X,'*',23X,'*'/28X,25('*')//25X,'NODE',6X,'MIN.',10X,'NODE',6X,'MAX.'/13X,53('-')/)",
    "(13X,'TRANS-X',I9,E18.4,I11,E18.4/13X,'TRANS-Y',I9,E18.4,I11,E18.4/13X,'TRANS-Z',I9,E18.4,"
    "I11,E18.4/)"};
constexpr TableKind kVelocities = {
    "(///28X,23('*')/28X,'*',21X,'*'/28X,'*  JOINT VELOCITIES   *'/28X,'*',21X,'*'/28X,23('*')"
    "///1X,'JOINT',5X,'X-VELO',10X,'Y-VELO',10X,'Z-VELO',10X,'X-RVEL',10X,'Y-RVEL',10X,'Z-RVEL',"
    "10X,'WRPV'/1X,117('-')//)",
    "(///28X,23('*')/28X,'*',21X,'*'/28X,'*  JOINT VELOCITIES   *'/28X,'*',21X,'*'/28X,23('*')"
    "///1X,'JOINT',5X,'X-VELO',6X,'Y-VELO',6X,'Z-VELO',6X,'X-RVEL',6X,'Y-RVEL',6X,'Z-RVEL',7X,"
    "'WRPV'/1X,90('-')//)",
    "(//28X,25('*')/28X,'*',23X,'*'/28X,'*  MIN/MAX VELOCITIES   *'/28X,'*      (LAST STEP)      "
    "*'/28X,'*',23X,'*'/28X,25('*')//25X,'NODE',6X,'MIN.',10X,'NODE',6X,'MAX.'/13X,53('-')/)",
    "(13X,'VELOC-X',I9,E18.4,I11,E18.4/13X,'VELOC-Y',I9,E18.4,I11,E18.4/13X,'VELOC-Z',I9,E18.4,"
    "I11,E18.4/)"};
constexpr TableKind kAccelerations = {
    "(///28X,23('*')/28X,'*',21X,'*'/28X,'* JOINT ACCELERATIONS *'/28X,'*',21X,'*'/28X,23('*')"
    "///1X,'JOINT',5X,'X-ACCE',10X,'Y-ACCE',10X,'Z-ACCE',10X,'X-RACC',10X,'Y-RACC',10X,'Z-RACC',"
    "10X,'WRPA'/1X,117('-')//)",
    "(///28X,23('*')/28X,'*',21X,'*'/28X,'* JOINT ACCELERATIONS *'/28X,'*',21X,'*'/28X,23('*')"
    "///1X,'JOINT',5X,'X-ACCE',6X,'Y-ACCE',6X,'Z-ACCE',6X,'X-RACC',6X,'Y-RACC',6X,'Z-RACC',7X,"
    "'WRPA'/1X,90('-')//)",
    "(//28X,25('*')/28X,'*',23X,'*'/28X,'* MIN/MAX ACCELERATIONS *'/28X,'*      (LAST STEP)      "
    "*'/28X,'*',23X,'*'/28X,25('*')//25X,'NODE',6X,'MIN.',10X,'NODE',6X,'MAX.'/13X,53('-')/)",
    "(13X,'ACCEL-X',I9,E18.4,I11,E18.4/13X,'ACCEL-Y',I9,E18.4,I11,E18.4/13X,'ACCEL-Z',I9,E18.4,"
    "I11,E18.4/)"};

// The box of extremes and its rows.
struct Extremes {
  // Filled by JNTOUT for the three translations. The node numbers are the external ones from
  // NODEXT, with 0 where no node has set an extreme.
  int minnod[3] = {}, maxnod[3] = {};
  double minval[3] = {}, maxval[3] = {};

  void write(int unit, const TableKind& kind) const {
    unitio::WRITE(unit, kind.box);
    unitio::WRITE(unit, kind.rows, minnod[0], minval[0], maxnod[0], maxval[0], minnod[1],
                  minval[1], maxnod[1], maxval[1], minnod[2], minval[2], maxnod[2], maxval[2]);
  }
};

// The analysis titles by IDYN (0, 1, 2 and more) and linearity.
constexpr const char* kLinearTitle[3] = {
    "('1'////1X,79('X')//6X,'S O L U T I O N   O F   ','L I N E A R   S T A T I C   A N A L Y S "
    "I S'//1X,79('X')//)",
    "('1'////1X,79('X')//22X,'S O L U T I O N   O F   ','L I N E A R   '//17X,'P S U E D O - D "
    "Y N A M I C   A N A L Y S I S'//1X,79('X')//)",
    "('1'////1X,79('X')//5X,'S O L U T I O N   O F   ','L I N E A R   D Y N A M I C   A N A L Y "
    "S I S'//1X,79('X')//)"};
// Unlike the linear titles, these end without the lower rule of X's; the kBehaviour text written
// after them for KINIT 1 to 3 supplies it.
constexpr const char* kNonlinearTitle[3] = {
    "('1'////1X,79('X')//13X,'S O L U T I O N   O F   ','S T A T I C   A N A L Y S I S'/)",
    ("('1'////1X,79('X')//5X,'S O L U T I O N   O F   ','P S U E D O - D Y N A M I C   A N A L Y "
     "S I S'/)"),
    "('1'////1X,79('X')//11X,'S O L U T I O N   O F   ','D Y N A M I C   A N A L Y S I S'/)"};
// Indexed by KINIT - 1: 1 material, 2 geometrical, 3 both. KINIT 2 and 3 are also the cases in
// which supportReactions takes rotations from ROTS.
constexpr const char* kBehaviour[3] = {
    "(10X,'M A T E R I A L L Y   N O N L I N E A R   ','B E H A V I O U R'//1X,79('X')//)",
    "(7X,'G E O M E T R I C A L L Y   N O N L I N E A R   ','B E H A V I O U R'//1X,79('X')//)",
    ("(1X,'M A T E R I A L   A N D   G E O M E T R I C A L   ','N O N L I N E A R I T I E S'//1X,"
     "79('X')//)")};
// Takes four integers and then three reals, so the argument order in STPOUT must stay KSTEP,
// KSTRA, NREF, NITE, DETK, RHO, TIME.
constexpr const char* kStepBlock =
    "(' LOAD STEP  . . . . . . . . . . . KSTEP = ',I4/' ITERATION STRATEGY . . . . . . . KSTRA = "
    "',I4/' NUMBER OF REFORMATIONS . . . . .  NREF = ',I4/' NUMBER OF ITERATIONS . . . . . .  NITE "
    "= ',I4/' DET [K] AT START OF STEP . . . .  DETK = ',E12.5/' CURRENT LOAD FACTOR. . . . . . .  "
    "RFAC = ',E12.5/' CURRENT SOLUTION TIME. . . . . .  TIME = ',E12.5//)";

constexpr const char* kReactHeading =
    "('1'///29X,21('*')/29X,'*',19X,'*'/29X,'* SUPPORT REACTIONS *'/29X,'*',19X,'*'/29X,21('*')//"
    "29X,'G = GLOBAL, L = LOCAL'///1X,'NODE','  G/L',5X,'TRANS-X',5X,'TRANS-Y',5X,'TRANS-Z',6X,"
    "'ROTA-X',6X,'ROTA-Y',6X,'ROTA-Z',7X,'WARP'/1X,95('-')//)";
constexpr const char* kReactSummaryHeading =
    "(//29X,21('*')/29X,'*',19X,'*'/29X,'* SUPPORT REACTIONS *'/29X,'*    (LAST STEP)    *'/29X,"
    "'*',19X,'*'/29X,21('*')//29X,'G = GLOBAL, L = LOCAL'//15X,'NODE','  G/L',5X,'TRANS-X',5X,"
    "'TRANS-Y',5X,'TRANS-Z'/15X,47('-')/)";
constexpr const char* kReactUnavailable =
    "(//23X,33('*')/23X,'*',31X,'*'/23X,'* SUPPORT REACTIONS UNAVAILABLE *'/23X,'*',31X,'*'/23X,"
    "33('*')/)";

// The support-reaction section of a step.
void supportReactions(int* INDPP, const int* NODEXT_, const int* ID_, const int* KLT_,
                      const double* SPRING_, const int* IDSET_, const double* DIRCOS, double* B_,
                      const double* DISP_, const double* DEFINI_, double* FINT, double* TCURVE,
                      const double* ROTS_, int MODEX, bool LSTOP, int NSN, int NBS, int NLA,
                      int NSF, const int* IDOF_, int IOUT, int IULO, int IUPO, int LINDPO,
                      int LINDLO, int NEQ, double& RHO, int KINIT, int NSTEP, int KSTEP,
                      int NWPR, int IEIG, int NLC, int* INDLO, int INCIS, int IDYN, double TIME,
                      int NPTC, int KMODEL, int NSOLVE) {
  const int IUSUM = engineState().IOUNIT.IUSUM;
  const bool summary = LSTOP || MODEX == 2;
  // Headings are written with the first row that needs them. A flag still false at the end
  // therefore means that nothing was listed on that unit, and the notice of unavailable reactions
  // takes the table's place.
  bool outHead = false, sumHead = false;
  if (NBS >= 1) {
    // Leaves without a heading, a notice or a record on the post-processing file.
    if (NSOLVE > 1 || KMODEL == 2) return;
    F1<const int> NODEXT(NODEXT_, NSN), KLT(KLT_, NSN), IDSET(IDSET_), IDOF(IDOF_, 7);
    F2<const int> ID(ID_, NSF, NSN);
    F2<const double> SPRING(SPRING_, NSF, NBS);
    F1<const double> DISP(DISP_, NEQ), U0(DEFINI_, NEQ), F(FINT, NEQ);
    F2<const double> ROT(ROTS_, 3);
    F2<double> B(B_, NSF, NSN);
    double sum[7] = {};
    // B serves first as the buffer for the load vectors, so this call must come before B is
    // cleared for the reactions. It also changes FINT in place: F(e) below is the force after the
    // loads have been combined into it.
    LDVTIM(B_, FINT, TCURVE, INDLO, LINDLO, IULO, NEQ, NWPR, NLC, IDYN, TIME, NPTC, KSTEP, RHO,
           IOUT, INCIS);
    ZEROD(B_, NSN * NSF);
    // Holds back the listed rows but not the sums or the stored record. Since no heading is
    // written then, the notice of unavailable reactions appears instead.
    const bool suppress = KINIT > 0 && LSTOP && IEIG == 2 && NSTEP > 1;
    const int m = IDOF(7) != 0 ? 7 : 6;
    // j counts the nodes with a positive KLT and is the column of both B and ROT. It must advance
    // for each such node, even one without a reaction, or later nodes would read the rotations of
    // another node.
    int j = 0, rows = 0;
    for (int n = 1; n <= NSN; ++n) {
      const int set = KLT(n);
      if (set <= 0) continue;
      ++j;
      double r[7] = {}, g[7] = {};
      bool any = false;
      for (int k = 1; k <= NSF; ++k) {
        // A negative ID refers to the equation of its absolute value, as in JNTOUT. A freedom with
        // no equation, one beyond NEQ, or one without a positive spring stiffness gives no
        // reaction and keeps its 0.
        const int e = std::abs(ID(k, n));
        const double s = set <= NBS ? SPRING(k, set) : 0.0;
        if (e == 0 || e > NEQ || !(s > 0.0)) continue;
        any = true;
        // ROT has one column per supported node, not per node of the model, hence j and not n.
        const double u = KINIT > 1 && k >= 4 && k <= 6 ? ROT(k - 3, j) : DISP(e);
        // The support acts as a spring against the movement from the initial value U0. With s =
        // 1e6, U0 = 0 and u = -0.002 the reaction is +2000.
        r[k - 1] = -s * (u - U0(e));
        if (std::fabs(r[k - 1]) > kOverflow) r[k - 1] = F(e);
      }
      // Tells the reader in which axes the row is given: L when the node has a local axis set, G
      // otherwise.
      const char* mark = "G";
      if (any) {
        // r keeps the node's own axes for the listing and the record; the copy g is turned to
        // global axes for the sums, because components along different local axes cannot be added.
        std::copy(r, r + 7, g);
        if (NLA > 0) {
          if (IDSET(n) > 0) mark = "L";
          toGlobal(ID_, IDSET_, DIRCOS, g, NSN, NLA, NSF, IDOF_, n);
        }
        for (int k = 1; k <= NSF; ++k) {
          const int pos = IDOF(k);
          if (ID(k, n) != 0 && pos >= 1 && pos <= 7) sum[pos - 1] += g[pos - 1];
        }
      }
      // Stored before the row can be skipped, so the record keeps a column, possibly of zeros, for
      // each counted node.
      for (int k = 1; k <= NSF; ++k) B(k, j) = r[k - 1];
      if (!any || suppress) continue;
      if (!outHead) unitio::WRITE(IOUT, kReactHeading);
      outHead = true;
      unitio::WRITE(IOUT, "(I10,A4,3X,7E18.4)", NODEXT(n), mark, unitio::arr(r, m));
      if (!summary) continue;
      if (!sumHead) {
        unitio::WRITE(IUSUM, kReactSummaryHeading);
        if (NLC == 1) solutionMessage(kMsgReactHead);
      }
      sumHead = true;
      // The limit applies to the rows of the summary unit and the messages alone. The main listing
      // and the sums go on, so the summary's sum can include nodes it does not show.
      if (rows < kMaxSummaryReactions) {
        ++rows;
        unitio::WRITE(IUSUM, "(17X,I10,A4,3X,3E18.4)", NODEXT(n), mark, r[0], r[1], r[2]);
        if (NLC == 1) {
          const float v[4] = {static_cast<float>(NODEXT(n)), static_cast<float>(r[0]),
                              static_cast<float>(r[1]), static_cast<float>(r[2])};
          solutionMessage(kMsgReactRow, mark, 4, v);
        }
      }
    }
    // Six sums are listed even when the rows above have a seventh column; warping is summed but
    // not printed.
    if (outHead)
      unitio::WRITE(IOUT, "(/1X,83('-')/'  SUM','   G',3X,6E18.4)", unitio::arr(sum, 6));
    if (sumHead) {
      unitio::WRITE(IUSUM, "(/15X,47('-')/16X,'SUM','   G',3X,3E18.4/)", sum[0], sum[1], sum[2]);
      if (NLC == 1) {
        const float v[3] = {static_cast<float>(sum[0]), static_cast<float>(sum[1]),
                            static_cast<float>(sum[2])};
        solutionMessage(kMsgReactSum, {}, 3, v);
      }
    }
    if (j > 0) {
      // Record 14 for step 1, 20 for step 2. The length covers the j columns in use, so a reader
      // must count the nodes with a positive KLT in the same order to assign them.
      const int record = 6 * KSTEP + kRecReact;
      RANDWR(B_, INDPP, IUPO, IOUT, record, j * NSF * NWPR, LINDPO);
    }
  }
  // Reached with NBS < 1, with no supported node that has a reaction, or with the rows held back.
  // The summary unit gets the notice on the last step or with MODEX 2.
  if (!outHead) {
    unitio::WRITE(IOUT, kReactUnavailable);
    if (summary && !sumHead) unitio::WRITE(IUSUM, kReactUnavailable);
  }
}

// The joint table's lines, one per node: label, then the first m of its 7 values. The team
// formats blocks of nodes into texts of their own; the lines go to the unit in node order,
// so the listing does not depend on the thread count.
void writeJointLines(const int IOUT, const unitio::EditList& fmt, const int* label,
                     const double* values, const int nsn, const int m) {
  constexpr int kBlock = 2048;
  // Rounded up: 5000 nodes give (5000 + 2047) / 2048 = 3 blocks, which one thread formats. The
  // team starts at 4 blocks, that is from 6145 nodes.
  const int blocks = (nsn + kBlock - 1) / kBlock;
  std::vector<std::string> text(static_cast<size_t>(blocks));
#pragma omp parallel for schedule(dynamic, 1) if (blocks >= 4)
  // Each pass writes just its own element of text, whose size is fixed beforehand, so the threads
  // need no lock.
  for (int b = 0; b < blocks; ++b) {
    std::string line, &out = text[static_cast<size_t>(b)];
    for (int n = b * kBlock; n < std::min(nsn, (b + 1) * kBlock); ++n) {
      // The offset is formed in 64 bits, as 7 * n may exceed an int in a very large model.
      unitio::WRITE(line, fmt, label[n], unitio::arr(values + 7 * int64_t{n}, m));
      out += line;
      out += '\n';
    }
  }
  for (const std::string& t : text) {
    // Each line was stored with a closing newline, so find succeeds for each one and at moves past
    // it.
    for (size_t at = 0; at < t.size();) {
      const size_t end = t.find('\n', at);
      unitio::unitWriteLine(IOUT, std::string_view(t).substr(at, end - at));
      at = end + 1;
    }
  }
}

}  // namespace

void JNTOUT(const int* NODEXT_, const int* ID_, const int* IDSET_, const double* DIRCOS,
            const double* V_, double* B_, const int* IDOF_, int* MINNOD_, double* MINVAL_,
            int* MAXNOD_, double* MAXVAL_, const int& MODEX, const int& LSTOP, const int& NSN,
            const int& NLA, const int& NSF, const int& M, const int& IOUT, const int& IPRSUP) {
  // Static, so that the format texts are turned into edit lists once and not on each call.
  static const unitio::EditList kWide("(I10,2X,7E18.8)");
  static const unitio::EditList kNarrow("(I10,2X,7E18.4)");
  EngineState& E = engineState();
  F1<int> MINNOD(MINNOD_, 3), MAXNOD(MAXNOD_, 3);
  F1<double> MINVAL(MINVAL_, 3), MAXVAL(MAXVAL_, 3);
  // The buffer and the extremes are set before the return for an empty model, so the caller gets
  // defined values. When no summary is wanted the extremes keep these seeds.
  ZEROD(B_, NSN * NSF);
  for (int d = 1; d <= 3; ++d) {
    MINVAL(d) = kNoExtreme;
    MAXVAL(d) = -kNoExtreme;
    MINNOD(d) = 0;
    MAXNOD(d) = 0;
  }
  if (NSN < 1) return;
  F1<const int> NODEXT(NODEXT_, NSN), IDSET(IDSET_), IDOF(IDOF_, 7);
  F2<const int> ID(ID_, NSF, NSN);
  F1<const double> V(V_);
  F2<double> B(B_, NSF, NSN);
  const bool summary = isTrue(LSTOP) || MODEX == 2;
  const int m = std::clamp(M, 1, 7);
  const Projection projection(E.DYNDAT.OUTDIR.data());
  // Needs both the switch IOUTDR and an axis of nonzero length in OUTDIR.
  const bool project = E.MPCPTR.IOUTDR == 1 && projection.active;
  double v_[7] = {};
  F1<double> v(v_, 7);
  // The values of each node's line, formatted after the pass.
  std::vector<double> lines(IPRSUP == 0 ? 7 * static_cast<size_t>(NSN) : 0);
  // lines is empty when the table is suppressed; this view may then not be used, which the same
  // IPRSUP test below ensures.
  F2<double> line(lines.data(), 7, NSN);
  for (int n = 1; n <= NSN; ++n) {
    for (int k = 1; k <= NSF; ++k) {
      // IDOF maps the node's k-th freedom to its place among the seven components, 1 to 3 being
      // translations, 4 to 6 rotations and 7 warping. A freedom without an equation is listed as
      // 0.
      const int pos = IDOF(k);
      if (pos < 1 || pos > 7) continue;
      const int e = ID(k, n);
      v(pos) = e != 0 ? V(std::abs(e)) : 0.0;
    }
    // The order matters: the projection combines components in global axes, so local values must
    // be turned first, and the flush comes last to remove the tiny residues that both steps can
    // leave.
    if (NLA >= 1 && IDSET(n) != 0) toGlobal(ID_, IDSET_, DIRCOS, v_, NSN, NLA, NSF, IDOF_, n);
    if (project) projection.apply(v_);
    for (int i = 1; i <= m; ++i)
      if (std::fabs(v(i)) < kFlush) v(i) = 0.0;
    if (summary) {
      for (int d = 1; d <= 3; ++d) {
        // The comparisons are strict, so of several nodes with the same value the first one is
        // reported. The values are those after rotation, projection and flush, and agree with the
        // table.
        if (v(d) > MAXVAL(d)) {
          MAXVAL(d) = v(d);
          MAXNOD(d) = NODEXT(n);
        }
        if (v(d) < MINVAL(d)) {
          MINVAL(d) = v(d);
          MINNOD(d) = NODEXT(n);
        }
      }
    }
    if (IPRSUP == 0) std::copy(v_, v_ + 7, &line(1, n));
    for (int k = 1; k <= NSF; ++k) B(k, n) = v(k);
  }
  // The table is written even when its heading came from the caller, so STPOUT must write the
  // heading before it calls JNTOUT.
  if (IPRSUP == 0) writeJointLines(IOUT, summary ? kWide : kNarrow, NODEXT_, lines.data(), NSN, m);
}

// R is a scratch buffer that ends up with the last vector read; F is updated in place, so a second
// call for the same step would apply the loads twice.
void LDVTIM(double* R, double* F, double* TCURVE, int* INDLO, const int& LINDLO, const int& IULO,
            const int& NEQ, const int& NWPR, const int& NLC, const int& IDYN, const double& TIME,
            const int& NPTC, const int& KSTEP, double& RHO, const int& IOUT, const int& INCIS) {
  const int words = NEQ * NWPR;
  if (IDYN == 0) {
    // A single load case is kept in record 4; with several, each step has its own: NLC = 3 and
    // KSTEP = 2 give record 7.
    const int record = NLC <= 1 ? 4 : NLC + 2 + KSTEP;
    RANDRD(R, INDLO, IULO, IOUT, record, words, LINDLO);
    VECSBF(F, R, F, RHO, NEQ);
    return;
  }
  // The load vectors lie in records NLC + 3 to 2 NLC + 2 and the time curves right after them: for
  // NLC = 3 records 6 to 8 and 9 to 11. With one load case no curve is read, so TCURVE must
  // already hold it.
  for (int i = 1; i <= NLC; ++i) {
    RANDRD(R, INDLO, IULO, IOUT, NLC + 2 + i, words, LINDLO);
    if (NLC > 1)
      RANDRD(TCURVE, INDLO, IULO, IOUT, 2 * NLC + 2 + i, timeCurveWords(NPTC, IDYN, NWPR),
             LINDLO);
    double df = 0.0, d2f = 0.0;
    // RHO, the factor for this case's load vector, is the caller's own variable, and STPOUT passes
    // its own argument down to here.
    TIMFUN(TCURVE, TIME, RHO, df, d2f, NPTC, i);
    // With INCIS 1 the last load case is read and its time function called, but its vector is not
    // combined into F.
    if (!(i == NLC && INCIS == 1)) VECSBF(F, R, F, RHO, NEQ);
  }
}

void STPOUT(int* INDPP, const int* NODEXT, const int* ID, const int* KLT, const double* SPRING,
            const int* IDSET, const double* DIRCOS, double* DISPI, double* DISP,
            const double* VEL, const double* ACC, const double* DEFINI, double* FINT,
            double* TCURVE, const double* ROTS, const FixedText<80>* TITLES_, const int& MODEX,
            const int& LSTOP, const int& NSN, const int& NBS, const int& NLA, const int& NSF,
            const int* IDOF_, const int& IOUT, const int& IULO, const int& IUPO,
            const int& LINDPO, const int& LINDLO, const int& NEQ, const double& DETK,
            const int& NREF, const int& NITE, double& RHO, const int& KINIT, const int& NSTEP,
            const int& KSTEP, double& TPRINT, const int& NWPR, const int& KSTRA,
            const int& IEIG, const int& NLC, int* INDLO, const int& INCIS, const int& IDYN,
            const double& TIME, const int& NPTC, const int& NPRV, const int& NPRA,
            const int& KMODEL, const int& NSOLVE, const int& MODE, const int& KNOTST) {
  double t0 = 0.0;
  CPUTIM(t0);
  const int IUSUM = engineState().IOUNIT.IUSUM;
  F1<const int> IDOF(IDOF_, 7);
  const int m = IDOF(7) != 0 ? 7 : 6;
  const bool stop = isTrue(LSTOP);
  const bool summary = stop || MODEX == 2;
  // Words in a full nodal record; unlike the reaction record it covers all nodes.
  const int records = NSN * NSF * NWPR;

  // MODE 2 asks for the reactions alone and leaves DISP as it is; other values produce the heading
  // and the joint tables first.
  if (MODE != 2) {
    // Must stay ahead of the tables: DISPI still holds the increment here, and JNTOUT then clears
    // it and uses it as the nodal buffer. A caller can't rely on DISPI after this routine.
    if (KINIT > 0 && IDYN < 2) VECADD(DISP, DISPI, DISP, NEQ);

    // Heading and load-case line.
    const bool linear = KINIT == 0 || MODEX == 2;
    // Limits IDYN to the three titles: a negative value counts as 0, and 2 or more as dynamic.
    const int kind = std::min(std::max(IDYN, 0), 2);
    if (KSTEP == 1) {
      unitio::WRITE(IOUT, linear ? kLinearTitle[kind] : kNonlinearTitle[kind]);
      if (MODEX > 2 && KINIT >= 1 && KINIT <= 3) unitio::WRITE(IOUT, kBehaviour[KINIT - 1]);
    } else {
      unitio::WRITE(IOUT, "('1'///)");
    }
    int title = 0;
    // In a linear static run each step is a load case, so step 3 takes title 3. A nonlinear static
    // run uses the first title. Beyond the ten titles the line ends after its label.
    if (IDYN == 0) title = linear ? KSTEP : 1;
    else if (NLC == 1) title = 1;
    std::string line = " LOAD CASE: ";
    if (IDYN >= 1 && NLC != 1) {
      line += "COMBINED LOADS";
    } else if (title >= 1 && title <= 10) {
      F1<const FixedText<80>> TITLES(TITLES_, 10);
      line += TITLES(title).view();
    }
    // last is the position of the last nonblank character, used to drop the blanks that fill the
    // fixed-length title.
    int first = 1, last = 0;
    LSTNBL(line, first, last);
    unitio::WRITE(IOUT, "(A)", std::string_view(line).substr(0, static_cast<size_t>(last)));
    unitio::WRITE(IOUT, "(1X,79('=')//)");
    unitio::WRITE(IOUT, kStepBlock, KSTEP, KSTRA, NREF, NITE, DETK, RHO, TIME);
    if (KNOTST == 1)
      unitio::WRITE(IOUT, "(' *** STEP ACCEPTED WITHOUT THE EQUILIBRIUM TEST (ITERATION "
                          "STRATEGY 5) ***'//)");

    // Displacements.
    Extremes x;
    // JNTOUT lists its table when this is 0, so displacements are printed in each step.
    const int print = 0;
    unitio::WRITE(IOUT, summary ? kDisplacements.wide : kDisplacements.narrow);
    JNTOUT(NODEXT, ID, IDSET, DIRCOS, DISP, DISPI, IDOF_, x.minnod, x.minval, x.maxnod, x.maxval,
           MODEX, LSTOP, NSN, NLA, NSF, m, IOUT, print);
    // Step k uses records 6k + 5 to 6k + 8 for displacements, velocities, accelerations and
    // reactions: 11 to 14 for step 1, 17 to 20 for step 2.
    RANDWR(DISPI, INDPP, IUPO, IOUT, 6 * KSTEP + kRecDisp, records, LINDPO);
    if (summary) {
      x.write(IUSUM, kDisplacements);
      if (KMODEL != 5) {
        solutionMessage(kMsgDispBox);
        static constexpr const char* kDir[3] = {"Trans-X", "Trans-Y", "Trans-Z"};
        for (int d = 0; d < 3; ++d) {
          const float v[4] = {static_cast<float>(x.minnod[d]), static_cast<float>(x.minval[d]),
                              static_cast<float>(x.maxnod[d]), static_cast<float>(x.maxval[d])};
          solutionMessage(kMsgDispRow, kDir[d], 4, v);
        }
        solutionMessage(kMsgDispEnd);
      }
    }

    // Velocities and accelerations of a dynamic run.
    if (IDYN >= 2) {
      struct Motion {
        const TableKind& kind;
        int every;
        const double* vector;
        int record;
      };
      const Motion motions[2] = {{kVelocities, NPRV, VEL, kRecVel},
                                 {kAccelerations, NPRA, ACC, kRecAcc}};
      for (const Motion& mo : motions) {
        // Any nonzero value keeps the table out of the listing. An interval of 5 lists steps 1, 6,
        // 11 and so on, and the last step as well; an interval of 0 lists none, not even the last.
        int suppress = 1;
        if (mo.every != 0) {
          const int r = (KSTEP - 1) % mo.every;
          if (stop) {
            unitio::WRITE(IOUT, mo.kind.wide);
            suppress = 0;
          } else {
            suppress = r;
            if (r == 0) unitio::WRITE(IOUT, mo.kind.narrow);
          }
        }
        Extremes e;
        // Called even when the table is suppressed, because it also fills DISPI for the record and
        // finds the extremes.
        JNTOUT(NODEXT, ID, IDSET, DIRCOS, mo.vector, DISPI, IDOF_, e.minnod, e.minval, e.maxnod,
               e.maxval, MODEX, LSTOP, NSN, NLA, NSF, m, IOUT, suppress);
        RANDWR(DISPI, INDPP, IUPO, IOUT, 6 * KSTEP + mo.record, records, LINDPO);
        if (summary) e.write(IUSUM, mo.kind);
      }
    }
  }

  // With MODEX 2 the reactions are left to a call with MODE 2; otherwise they follow the tables in
  // the same call. DISPI is free again by now, as its last table has been written to the file.
  if (MODE == 2 || MODEX != 2)
    supportReactions(INDPP, NODEXT, ID, KLT, SPRING, IDSET, DIRCOS, DISPI, DISP, DEFINI, FINT,
                     TCURVE, ROTS, MODEX, stop, NSN, NBS, NLA, NSF, IDOF_, IOUT, IULO, IUPO,
                     LINDPO, LINDLO, NEQ, RHO, KINIT, NSTEP, KSTEP, NWPR, IEIG, NLC, INDLO, INCIS,
                     IDYN, TIME, NPTC, KMODEL, NSOLVE);

  double t1 = 0.0;
  CPUTIM(t1);
  // Adds to the caller's total, so TPRINT gathers the CPU time of all calls.
  TPRINT += t1 - t0;
}
