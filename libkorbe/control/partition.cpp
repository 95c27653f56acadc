// The work-array partition.
#include "control/partition.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "control/blocks.h"
#include "control/errmsg.h"
#include "control/msgstop.h"
#include "control/printrt.h"
#include "control/workarr.h"
#include "unitio/fio.h"

namespace {

using unitio::WRITE;

// Words taken by n reals.
constexpr int64_t rw(int64_t n) { return realWords(n); }

// The storage listing: heading, sections, and at full length the two closing lines.
// A diagonal second matrix (a lumped mass, or the identity of the standard eigenproblem) is
// read whole into BB, and a lumped mass pass gathers the whole vector in AA: with blocks
// shorter than the equation count both slices take the NEQ values.
int64_t aaSlots(const EngineState& E) {
  const ModsizBlock& M = E.MODSIZ;
  const int32_t imass = E.DYNDAT.IMASS;
  // IMASS 1 or 2 counts as lumped here. With NEQ 5000, ISTOR 2000 and IMASS 1 the slice takes 5000
  // values; with IMASS 3 it stays at 2000.
  const bool lumped = imass != 0 && imass < 3;
  // The lumped mass pass gathers NEQ values in AA whatever NWM says (a dynamic run keeps NWM at
  // the skyline size).
  return lumped ? std::max(M.ISTOR, M.NEQ) : M.ISTOR;
}
int64_t bbBlocks(const EngineState& E) {
  const ModsizBlock& M = E.MODSIZ;
  // NWM equal to NEQ means one value per equation, which marks the second matrix as diagonal. The
  // NROOT and IMASS tests keep a run without a second matrix at the plain block length ISTOR.
  const bool diagonal = (E.EIGCTL.NROOT > 0 || E.DYNDAT.IMASS > 0) && M.NWM == M.NEQ;
  return diagonal ? std::max(M.ISTOR, M.NWM) : M.ISTOR;
}

class StorageListing {
 public:
  // Holds references into the engine state and copies only the unit number, so the rows show the
  // pointers as they stand when write runs.
  explicit StorageListing(const EngineState& e) : E(e), P(e.POINTR), S(e.MODSIZ), iout(e.IOUNIT.IUOUT) {}

  // The short form stops after the sections whose pointers phases 1 and 2 have set. The value of
  // mam is printed only at full length; after an overflow it is the size needed, not the size in
  // use.
  void write(bool full, int64_t mam) const {
    WRITE(iout,
          "('1',/,/,/,23X,33('*'),/,23X,'*',31X,'*',/,23X,'* STORAGE LOCATIONS OF FLEXIBLE *',/,"
          "23X,'* ARRAYS IN COMMON BLOCK A(MAX) *',/,23X,'*',31X,'*',/,23X,33('*'),/,/,"
          "' ARRAY DIMENSION ADDRESS',22X,'CONTENTS',/,1X,67('-'),/)");
    nodeSection();
    groupSection();
    interfaceSection();
    if (!full) return;
    blockSection();
    nonlinearSection();
    matrixSection();
    eigenSection();
    WRITE(iout,
          "(/,' LAST ADDRESS USED IN COMMON BLOCK A      MAM = ',I9,/,"
          "' LAST ADMISSIBLE ADDRESS IN A           MAMAX = ',I9)",
          mam, P.MAMAX);
  }

 private:
  // A value no real dimension can have. Zero would not do as the mark, since a second dimension
  // such as NBS or NLA may be 0 and must still be printed.
  static constexpr int64_t kOne = INT64_MIN;  // no second dimension

  void title(std::string_view t) const { WRITE(iout, "(/,A)", t); }
  // One row: the name padded to `width`, its dimensions, the pointer and the contents.
  void row(int width, std::string_view name, int64_t d1, int64_t d2, std::string_view ptr,
           int32_t start, std::string_view contents) const {
    std::string n(name);
    // The larger of the two widths makes this pad but never cut a name that is longer than the
    // column.
    n.resize(static_cast<size_t>(std::max<int>(width, static_cast<int>(n.size()))), ' ');
    if (d2 == kOne)
      WRITE(iout, "(1X,A,'(',I6,6X,') ',A,'=',I8,9X,A)", n, d1, ptr, start, contents);
    else
      WRITE(iout, "(1X,A,'(',I6,I6,') ',A,'=',I8,9X,A)", n, d1, d2, ptr, start, contents);
  }

  void nodeSection() const {
    const int64_t nsn = S.NSN, nsf = S.NSF;
    const int64_t maxcon = E.RENCTL.MAXCON;
    title(" FOR ID-ARRAY AND ELEMENT INPUT PHASE");
    row(6, "INDPP", 3015, kOne, "LPP", P.LPP, "INDEX FOR POST PROCESSING TAPE");
    row(6, "NODEXT", nsn, kOne, "LNN", P.LNN, "EXTERNAL NODE NUMBERS");
    row(6, "ID", nsf, nsn, "LID", P.LID, "BOUNDARY CODES AND EQN. NOS.");
    row(6, "KLT", nsn, kOne, "LST", P.LST, "SUPPORT SET NUMBERS");
    row(6, "SPRING", 7, S.NBS, "LSP", P.LSP, "SPRING STIFFNESSES");
    row(6, "IDSET", nsn, kOne, "LDS", P.LDS, "LOCAL AXES SET NUMBERS");
    row(6, "DIRCOS", 9, S.NLA, "LDC", P.LDC, "LOCAL DIRECTION COSINES");
    row(6, "INDE", E.IOUNIT.LINDEL, kOne, "LEB", P.LEB, "INDEX FOR EL. GROUP DATA");
    row(6, "LEST", S.NEG, kOne, "LEL", P.LEL, "BLOCK SIZE OF EL. GROUP DATA");
    row(6, "PREDEF", nsf * nsn, kOne, "LDP", P.LDP, "PREVIOUS DEFLECTIONS");
    // Must stay equal to the length phase 1 reserves: per node either three reals and one word, or
    // NSF words if that is more. With kNWDBL 2 and NSF 6 this is 7 words a node.
    row(6, "XY", std::max((3 * kNWDBL + 1) * nsn, nsf * nsn), kOne, "LXY", P.LXY,
        "NODAL COORDINATES");
    row(6, "MHT", std::max(nsf, maxcon), nsn, "LCH", P.LCH, "NODAL CONNECTS./COLUMN HEIGHTS");
  }

  void groupSection() const {
    const GrpctlBlock& G = E.GRPCTL;
    const int64_t nele = G.NELE;
    title(" FOR ELEMENT GROUP INFORMATION");
    WRITE(iout, "(1X,A,'(','  100',6X,') ',A,'=',I8,9X,A)", "NUME ", "LNU", P.LNU,
          "NUM/ADDRS. OF EL. GROUP DATA");
    row(5, "INFEL", 10 * nele, kOne, "LMS", P.LMS, "MORE ELEMENT INFORMATION");
    row(5, "PROPM", G.NMP, G.NMPS, "LMP", P.LMP, "MATERIAL PROPERTIES");
    row(5, "PROPG", G.NGQ, G.NGPS, "LGP", P.LGP, "GEOMETRIC PROPERTIES");
    row(5, "XYZ", 3 * int64_t{G.NNM}, nele, "LCO", P.LCO, "COORDINATES FOR ELEMENT GROUP");
    row(5, "NODEX", G.NEX, nele, "LEX", P.LEX, "POSITIONS OF EXCESSIVE NODES");
    row(5, "LM", G.NDF, nele, "LLM", P.LLM, "GLOBAL EQN. NOS. FOR ELEM. DOF");
    row(5, "WA", G.NWA, nele, "LWA", P.LWA, "WORKING ARRAY STRESS,STRAIN,FLAG");
  }

  void interfaceSection() const {
    const GrpctlBlock& G = E.GRPCTL;
    title(" FOR INTERFACE WITH ELEMENT MODULES");
    row(5, "S", G.NWS, kOne, "LES", P.LES, "ELEMENT STIFFNESS/MASS MATRIX");
    row(5, "COORD", 3 * int64_t{G.NNM}, kOne, "LEC", P.LEC, "NODAL COORDINATES OF ELEMENT");
    row(5, "EDIS", G.NDF, kOne, "LED", P.LED, "NODAL DISPLACEMENTS OF ELEMENT");
    row(5, "EDISI", G.NDF, kOne, "LEI", P.LEI, "DISP. INCREMENTS OF ELEMENTS");
    row(5, "ELOD", G.NDF, kOne, "LEE", P.LEE, "ELEMENT EQUILIBRIUM LOADS");
  }

  void blockSection() const {
    title(" FOR STIF. BLOCK INFORMATION AND LOADS");
    row(6, "MAXA", S.NMAXA, kOne, "LMA", P.LMA, "ADDRESS OF DIAG. TERMS IN AA ");
    row(6, "NCOL", S.NBLOCK, kOne, "LNC", P.LNC, "NUMBER OF COLS. IN STIF. BLOCKS");
    row(6, "NCOP", S.NBLOCK, kOne, "LIC", P.LIC, "FIRST COUPLING BLOCKS");
    row(6, "INDEX", 4 * int64_t{S.NBLOCK} + 9, kOne, "LIN", P.LIN,
        "INDEX FOR BLOCKS AND GL. STIFF.");
    row(6, "INDEX", 2 * int64_t{E.GRPCTL.NELTOT} + 4, kOne, "LKE", P.LKE,
        "INDEX FOR BLOCKS AND EL. STIFF.");
    row(6, "RFAC", 500, kOne, "LLF", P.LLF, "FACTORS TO DEFINE LOAD LEVEL");
    row(6, "RHOL", 500, kOne, "LRH", P.LRH, "LOAD LEVELS FOR EACH STEP");
    row(6, "TCURVE", 2, E.LODCTL.NTCP, "LTC", P.LTC, "TIME CURVES");
    row(6, "R", S.NEQ, kOne, "LLV", P.LLV, "LOAD VECTOR");
  }

  void nonlinearSection() const {
    title(" FOR NONLINEAR ANALYSIS ONLY");
    row(5, "RE", S.NEQ, kOne, "LRE", P.LRE, "EQUILIBRIUM LOADS");
    row(5, "DISPI", int64_t{S.NSF} * S.NSN, kOne, "LDI", P.LDI, "SUM OF DISP.INCREMENTS FOR STEP");
    row(5, "DISLI", S.NEQ, kOne, "LDL", P.LDL, "LAST LOAD AND DISP. INCREMENT");
    row(5, "DISP", S.NEQ, kOne, "LDT", P.LDT, "TOTAL DISPLACEMENTS");
    row(5, "VEL", S.NEQ, kOne, "LVL", P.LVL, "NODAL VELOCITIES");
    row(5, "IPD", S.NEQ, kOne, "LPD", P.LPD, "PRESCRIBED MOTION ARRAY");
    WRITE(iout, "(A)", "");
  }

  // The printed length of BB.
  int64_t bbLength() const {
    // The order of the tests matters. MODEX 1 prints no BB at all, two or more blocks use the same
    // length as phase 7, and a single block has a BB only with a mass matrix or an eigenvalue run.
    // The last return is reached only when NROOT or IMASS is negative and neither is positive.
    if (S.MODEX == 1) return 0;
    if (S.NBLOCK >= 2) return bbBlocks(E);
    const int32_t nroot = E.EIGCTL.NROOT, imass = E.DYNDAT.IMASS;
    if (nroot > 0 || imass > 0) return std::max(S.NWM, S.ISTOR);
    if (nroot == 0 && imass == 0) return 0;
    return S.ISTOR;
  }

  void matrixSection() const {
    title(" FOR GLOBAL COMPACTED STIFFNESS OR MASS MATRIX");
    row(5, "DD", S.NEQ, kOne, "LDK", P.LDK, "DIAGONAL COEFFICIENTS");
    row(5, "AA", aaSlots(E), kOne, "LAA", P.LAA, "BLOCK TO BE ASSEMBLED/REDUCED");
    row(5, "BB", bbLength(), kOne, "LBB", P.LBB, "COUPLING OR MASS/GEOM BLOCK");
  }

  void eigenSection() const {
    const EigctlBlock& V = E.EIGCTL;
    title(" FOR EIGENVALUE ANALYSIS ONLY");
    row(5, "RE", S.NEQ, V.NC, "LER", P.LER, "CURRENT APPROXIMATE EIGENVECTORS");
    row(5, "TT", S.NEQ, V.NC, "LTT", P.LTT, "EIGENVECTOR DURING BACK-SUB.");
    row(5, "W", S.NEQ, kOne, "LWV", P.LWV, "SCRATCH STORAGE IN EIGENSOLVE");
    row(5, "AR", V.NNC, kOne, "LAR", P.LAR, "PROJECTIONS OF AA");
    row(5, "BR", V.NNC, kOne, "LBR", P.LBR, "PROJECTIONS OF BB");
    row(5, "VEC", V.NC, V.NC, "LVE", P.LVE, "EIGENVECTOR APPROX. IN JACOBI");
    row(5, "EIGV", V.NC, kOne, "LEV", P.LEV, "CURRENT APPROX. EIGENVALUES");
    row(5, "DD", V.NC, kOne, "LDD", P.LDD, "PREVIOUS EIGENV. APPROXIMATIONS");
    WRITE(iout, "(42X,'UPPER-BOUND OF EIGENV. CLUSTERS')");
    row(5, "RTOLV", V.NC, kOne, "LRT", P.LRT, "RELATIVE TOLERANCE ON EIGENVAL.");
    row(5, "NEIL", V.NC, kOne, "LNL", P.LNL, "NO. OF EIGENV. BELOW UPPER-BOUND");
    row(5, "NEIV", V.NC, kOne, "LNV", P.LNV, "NUMBER OF EIGENVALUES IN CLUSTER");
  }

  const EngineState& E;
  const PointrBlock& P;
  const ModsizBlock& S;
  int iout;
};

// One call of the partition. Starts are computed in 64 bits; `mam` is the running top as the
// layout keeps it, `top` the highest word that a slice outside that top needs. A check stops
// the run when either lies beyond MAMAX.
class Partition {
 public:
  // The running top is taken up from the stored MAM, so a phase goes on where the previous call
  // ended. It gets back to the engine state only through check or a direct store of MAM; a phase
  // that leaves without either loses its new top.
  explicit Partition(EngineState& e)
      : E(e), P(e.POINTR), S(e.MODSIZ), M(e.MPCPTR), mam(e.POINTR.MAM) {}

  void phase1(int32_t words);
  void phase2();
  void phase3();
  void phase4();
  void phase5(int32_t* ia);
  void phase6();
  void phase7(int32_t nmaxel);
  void phase8();
  void phase9();

 private:
  void text(std::string_view t) { ctx.set(t); }
  // Stores `start` in the pointer word w and returns the start after n words.
  static int64_t put(int32_t& w, int64_t start, int64_t n) {
    // Only the stored word is clamped. The returned start goes on from the unclamped 64-bit value,
    // so a chain that has outgrown 32 bits is still measured in full when check compares it with
    // MAMAX.
    w = clampWord(start);
    return nextStart(start, n);
  }
  // Word `last` must lie within A at the next check.
  void require(int64_t last) { top = std::max(top, last); }
  bool listingOn() const { return E.IOUNIT.IDBG(4) != 0; }
  bool buckling() const { return isTrue(S.IBUCKL); }

  // Stores MAM and stops the run when the running top or a required word lies beyond A.
  void check() {
    P.MAM = clampWord(mam);
    const int64_t need = std::max(mam, top);
    // Here mam is the start after the last slice, while top holds last words passed to require.
    // Clearing top afterwards limits each requirement to one check, so the room it stands for can
    // be used again by later phases.
    if (need > P.MAMAX) overflow(need);
    top = 0;
  }
  [[noreturn]] void overflow(int64_t need) {
    // MAM takes the size needed before anything is written, and the message carries the text set
    // last. Each phase therefore has to call text before the check it belongs to, or the stop
    // names the wrong part of the layout.
    P.MAM = clampWord(need);
    if (listingOn()) StorageListing(E).write(true, need);
    ERRMSG(50, P.MAMAX, clampWord(need), 0.0, 0.0, ctx.view(), 3);
    STPRUN("STOP");  // error 50 is fatal; never go on with a layout that does not fit
  }

  EngineState& E;
  PointrBlock& P;
  ModsizBlock& S;
  MpcptrBlock& M;
  FixedText<50> ctx;
  int64_t mam;
  int64_t top = 0;
};

// Starts the layout afresh: word 1 is the first word of A, and MAXEL goes back to 0 because phase
// 2 only ever raises it. With MODEX above 3 just these base values and MAMAX are set, and the
// other pointers and MAM keep what they had.
void Partition::phase1(int32_t words) {
  text("COORDINATES");
  P.MAXEL = 0;
  P.LPP = 1;
  P.LBASE = 1;
  P.MAMAX = words;
  if (S.MODEX > 3) return;
  const int64_t nsn = S.NSN, nsf = S.NSF;
  int64_t s = put(P.LPP, 1, 3015);
  s = put(P.LNN, s, nsn);
  s = put(P.LID, s, nsf * nsn);
  s = put(P.LST, s, nsn);
  s = put(P.LSP, s, rw(nsf * S.NBS));
  s = put(P.LDS, s, nsn);
  s = put(P.LDC, s, rw(9 * int64_t{S.NLA}));
  s = put(P.LEB, s, E.IOUNIT.LINDEL);
  s = put(P.LEL, s, S.NEG);
  s = put(P.LDP, s, rw(nsf * nsn));
  s = put(P.LXY, s, std::max((3 * kNWDBL + 1) * nsn, nsf * nsn));
  mam = s;
  check();

  text("CONNECTIVITY");
  // LMPN is set only under this condition; otherwise it keeps its old value and the connectivity
  // table follows the coordinates directly.
  if (S.MPC >= 1 && S.KMODEL >= 4) s = put(M.LMPN, s, nsn);
  s = put(P.LCH, s, std::max<int64_t>(nsf, E.RENCTL.MAXCON) * nsn);
  // The node-number table is not part of the running top, but it must lie within A.
  const int64_t linv = s;
  // With linv 10001 and NSNMAX 500 the table fills words 10001 to 10500, LNU0 becomes 10501 and
  // the running top goes back to 10001. Phase 2 builds from LNU0 and so leaves the table whole,
  // while phases that work from LCH or the running top may lay their data over it.
  s = put(P.LINV, linv, S.NSNMAX);
  M.LNU0 = clampWord(s);
  mam = linv;
  require(linv + int64_t{S.NSNMAX} - 1);
  check();
}

// Lays out one element group, from LNU0 and not from the running top. Repeated calls thus put each
// group in the same place, and only the pointers of the latest one remain.
void Partition::phase2() {
  text("ELEMENT DATA");
  const GrpctlBlock& G = E.GRPCTL;
  const int64_t nele = G.NELE, ndf = G.NDF;
  const int64_t lnu = M.LNU0;
  int64_t s = put(P.LNU, lnu, 100);
  s = put(P.LMS, s, 10 * nele);
  s = put(P.LMP, s, rw(int64_t{G.NMP} * G.NMPS));
  s = put(P.LGP, s, rw(int64_t{G.NGQ} * G.NGPS));
  P.LGP2 = P.LGP;
  s = put(P.LCO, s, rw(3 * int64_t{G.NNM} * nele));
  s = put(P.LEX, s, G.NEX * nele);
  s = put(P.LLM, s, ndf * nele);
  s = put(P.LWA, s, rw(G.NWA * nele));
  const int64_t les = s;
  s = put(P.LES, s, rw(G.NWS));
  s = put(P.LEC, s, rw(3 * int64_t{G.NNM}));
  s = put(P.LED, s, rw(ndf));
  s = put(P.LEI, s, rw(ndf));
  const int64_t lee = s;
  put(P.LEE, lee, rw(ndf));
  // The length of the whole area from NUME to the end of ELOD, kept as the largest over all calls
  // since phase 1. Phases 5, 7 and 9 reserve MAXEL words, so every group has to pass through phase
  // 2 before them.
  P.MAXEL = clampWord(std::max<int64_t>(P.MAXEL, nextStart(lee - lnu, rw(ndf))));
  mam = les;
  // The one-element arrays S .. ELOD lie above the running top; keep them inside A.
  require(lee + rw(ndf) - 1);
  check();
  if (listingOn()) StorageListing(E).write(false, mam);
}

void Partition::phase3() {
  text("BANDWIDTH OPTIMISATION");
  const int64_t nsn = S.NSN;
  // The work area begins at the connectivity table and needs NSF words a node, or MCON + 7 when
  // IREDU is not 0: with 1000 nodes and MCON 20 that is 27000 words. No pointer is set, and the
  // maximum keeps the top from falling below what phase 2 left.
  const int64_t end = E.RENCTL.IREDU == 0 ? nextStart(P.LCH, nsn * S.NSF)
                                          : nextStart(P.LCH, (int64_t{E.RENCTL.MCON} + 7) * nsn);
  mam = std::max(mam, end);
  check();
}

void Partition::phase4() {
  text("DIAGONAL ADDRESSES IN STIFFNESS MATRIX");
  const int64_t nsn = S.NSN, mcon = E.RENCTL.MCON;
  if (S.NSOLVE == 0) {
    // MAXA is laid over the coordinates, and the running top drops to the word behind it. Whatever
    // lay from LXY upward is given up, so it must no longer be needed in A at this point.
    mam = put(P.LMA, P.LXY, S.NMAXA);
    check();
  } else if (S.NSOLVE >= 1) {
    // The sparse layout keeps MCON + 1 words a node from LCH and places its arrays behind them.
    // The adjacency slices exist for NSOLVE 1 only.
    int64_t s = nextStart(P.LCH, (mcon + 1) * nsn);
    if (S.NSOLVE == 1) {
      s = put(P.LADJ1, s, nsn);
      s = put(P.LADJ2, s, (mcon + 1) * nsn);
    }
    s = put(P.LIA, s, S.NMAXA);
    P.LIAC = clampWord(s);
    // The row starts must fit, and the column indices get what is left (NAW >= 0).
    require(s);
    check();
    S.NAW = P.MAMAX - P.LIAC;
  }
  const int iusum = E.IOUNIT.IUSUM;
  WRITE(iusum, "(1X,'MAMAX,LIAC,NAW,Maxel',4(I12,1X))", P.MAMAX, P.LIAC, S.NAW, P.MAXEL);
  WRTI3(iusum, E.GRPCTL.NELTOT, S.NEQ, S.NSN, "Neltot", "NEQ", "NSN");
}

void Partition::phase5(int32_t* ia) {
  text("STIFFNESS BLOCK NUMBERS");
  if (S.NSOLVE <= 0) {
    // The block count is not known yet, so NEQ words are set aside from LNC and LIC is put one
    // word behind it for now. Phase 6 places LIC again once NBLOCK is set.
    const int64_t lnc = mam;
    P.LNC = clampWord(lnc);
    P.LIC = clampWord(nextStart(lnc, 1));
    mam = nextStart(lnc, S.NEQ);
    check();

    text("STIFFNESS BLOCKS");
    int64_t istor = S.ISTOR;
    // A given ISTOR is a wish, 0 asks for the cap, and a negative value has the length worked out
    // from the free space. The cap is 100 columns of height MK but at most 256000: MK 1000 gives
    // 100000, MK 5000 gives 256000.
    if (istor >= 0) {
      const int64_t cap = std::min<int64_t>(100 * int64_t{S.MK}, 256000);
      istor = istor == 0 ? cap : std::min(istor, cap);
    } else {
      const int64_t neq = S.NEQ, nsfn = int64_t{S.NSF} * S.NSN;
      const int32_t nlt = E.SOLCTL.NLT, idyn = E.DYNDAT.IDYN;
      const EigctlBlock& V = E.EIGCTL;
      // An estimate, in words, of what will be in use beside the matrix blocks: the present top,
      // the block index and the vectors that phases 7 and 8 lay out. The conditions below follow
      // the branches of phase 7, so a vector added there needs its term here too. The rest r can
      // be negative.
      int64_t f = rw(4 * neq + 2 * int64_t{E.LODCTL.NTCP} + 1000 + nsfn) +
                  2 * int64_t{E.GRPCTL.NELTOT} + 129 + mam;
      if (nlt > 0 || buckling() || idyn > 1) f += rw(nsfn + 2 * neq);
      if (nlt > 0 || buckling()) f += rw(neq);
      if (nlt > 1 || buckling()) f += rw(3 * int64_t{S.NROTN});
      if (idyn > 0) f += (2 * kNWDBL + 1) * neq;
      if (V.IEIG > 0) f += rw((S.NSF + 2 * neq + V.NC) * V.NC + 2 * int64_t{V.NNC});
      const int64_t r = P.MAMAX - f;
      const bool fits = S.NWK < r / kNWDBL;
      if (fits && S.NWK < (r - P.MAXEL) / kNWDBL && V.NROOT <= 0 && E.DYNDAT.IMASS <= 0) {
        istor = S.NWK;  // the whole matrix is one block
      } else {
        // Leaves room for two blocks and a tenth more, since the length is the free words divided
        // by 2.2 and by kNWDBL. With kNWDBL 2 and 440000 free words this gives 100000, which the
        // rounding below brings down to 99968, a multiple of 128.
        istor = (10 * (fits ? r - P.MAXEL : r)) / (22 * kNWDBL);
        constexpr int64_t kRound = 256 / kNWDBL;
        // Lengths up to kRound stay as they are, because rounding down would turn a short block
        // into one of length 0.
        if (istor > kRound) istor = istor / kRound * kRound;
      }
    }
    S.ISTOR = clampWord(istor);
    if (S.MK > istor) {  // a column does not fit into a block
      // The reported need is set above MAMAX by twice the missing length: MK 800, ISTOR 500 and
      // MAMAX 100000 report about 100600.
      mam = nextStart(P.MAMAX, 2 * (S.MK - istor));
      overflow(mam);
    }
    return;
  }
  if (S.MPC > 0) return;

  // Sparse structure without constraints: IA to the start of XY, JA right behind it.
  const int64_t nmaxa = S.NMAXA, nnz = S.NNZ;
  // Both slices are tested at their present places before a word is moved, so a structure that
  // does not fit stops the run with IA and JA untouched.
  if (!sliceFits(P.LIA, nmaxa, P.MAMAX)) overflow(int64_t{P.LIA} + nmaxa - 1);
  if (!sliceFits(P.LIAC, nnz, P.MAMAX)) overflow(int64_t{P.LIAC} + nnz - 1);
  WorkArray a(ia, P.MAMAX);
  // IA has to move first. With LXY 2001, LIA 9001, NMAXA 5001 and NNZ 60000, IA goes to 2001 and
  // JA to 7002, and JA then runs over the old place of IA. The pointers change after each copy
  // because the copies read from the old ones.
  copyWords(a.ints(P.LXY, nmaxa), a.ints(P.LIA, nmaxa), nmaxa);
  P.LIA = P.LXY;
  const int64_t liac = nextStart(P.LIA, nmaxa);
  copyWords(a.ints(liac, nnz), a.ints(P.LIAC, nnz), nnz);
  P.LIAC = clampWord(liac);
  mam = nextStart(liac, nnz);
  P.MAM = clampWord(mam);
}

void Partition::phase6() {
  text("BLOCK INFORMATION");
  const int64_t nblock = S.NBLOCK;
  // Goes back to LNC, so the NEQ words set aside by phase 5 shrink to two lists of NBLOCK words.
  // With 10 blocks the block index takes 49 words, and with 2000 elements the element index takes
  // 4004.
  int64_t s = nextStart(P.LNC, nblock);
  s = put(P.LIC, s, nblock);
  const int64_t lindkf = 4 * nblock + 9, lindke = 2 * int64_t{E.GRPCTL.NELTOT} + 4;
  E.IOUNIT.LINDKF = clampWord(lindkf);
  s = put(P.LIN, s, lindkf);
  E.IOUNIT.LINDKE = clampWord(lindke);
  mam = put(P.LKE, s, lindke);
  check();
}

// Places the vectors, the matrix blocks and the element area for the solution. It builds on the
// top left by phase 6 and needs NBLOCK, ISTOR, NWM and MAXEL to be final, as the slice lengths
// come from them.
void Partition::phase7(int32_t nmaxel) {
  const int64_t neq = S.NEQ, nsfn = int64_t{S.NSF} * S.NSN;
  const int32_t nlt = E.SOLCTL.NLT, idyn = E.DYNDAT.IDYN;

  // The load vector; in a linear static run RE, DISLI and DISP are the same slice.
  text("LOAD VECTOR");
  int64_t s = put(P.LLF, mam, rw(1000));
  s = put(P.LRH, s, rw(500));
  s = put(P.LTC, s, rw(timeCurveReals(E.LODCTL.NTCP, idyn)));
  const int64_t llv = s;
  s = put(P.LLV, llv, rw(neq));
  P.LRE = P.LDL = P.LDT = P.LLV;
  s = put(P.LDI, s, rw(nsfn));
  s = put(P.LWK1, s, rw(neq));
  s = put(P.LWK2, s, rw(neq));
  P.LRO = clampWord(s);
  mam = s;
  check();

  if (buckling() || nlt > 0 || idyn > 1) {
    text("NON-LINEAR VECTORS");
    s = put(P.LRE, mam, rw(neq));
    // A linear run that comes here only because IDYN is above 1 gets no DISLI of its own; the
    // pointer then shares the slice of DISPI, and a write through one is seen through the other.
    if (nlt != 0 || buckling())
      s = put(P.LDL, s, rw(neq));
    else
      P.LDL = P.LDI;
    s = put(P.LDT, s, rw(neq));
    P.LRO = clampWord(s);
    mam = s;
    // LRO is set in every run, but words are reserved behind it only under this condition.
    // Elsewhere it points at the start of the next slice.
    if (nlt > 1 || buckling()) mam = nextStart(s, rw(3 * int64_t{S.NROTN}));
    check();
  }

  P.LVL = clampWord(mam);
  if (idyn > 0) {
    text("DYNAMIC ANALYSIS");
    s = put(P.LVL, mam, rw(neq));
    s = put(P.LAC, s, rw(neq));
    mam = put(P.LPD, s, neq);
  } else {
    // Without dynamics the three pointers name the same word and own no storage, as the next slice
    // begins there as well.
    P.LAC = P.LPD = P.LVL;
  }
  check();

  text("STIFFNESS/MASS BLOCKS");
  // The smallest distance, in words, between the load vector and the element area. With kNWDBL 2,
  // NMAXEL 1000, NEQ 5000 and NSN 2000 it is 314000 + 2000 + 9 = 316009.
  const int64_t h = rw(147 * int64_t{nmaxel} + 2 * neq) + std::max<int64_t>(S.NSN, nmaxel) + 9;
  int64_t lnu;
  if (S.NSOLVE <= 0) {
    s = put(P.LDK, mam, rw(neq));
    s = put(P.LAA, s, rw(aaSlots(E)));
    const int64_t lbb = s;
    int64_t nbb = 0;
    if (S.NBLOCK > 1)
      nbb = bbBlocks(E);
    else if (E.EIGCTL.NROOT > 0 || E.DYNDAT.IMASS > 0)
      nbb = S.NWM;
    mam = put(P.LBB, lbb, rw(nbb));
    // With MODEX 1 or less the top still counts BB, so a layout that is too large is stopped by
    // the last check of this phase, under the text ELEMENT INFORMATION.
    if (S.MODEX > 1) check();
    lnu = std::max(lbb, nextStart(llv, h));  // the element-group area overlays BB
  } else {
    P.LSPM = clampWord(mam);
    lnu = std::max(mam, nextStart(llv, h));
  }
  P.LNU = clampWord(lnu);
  text("ELEMENT INFORMATION");
  // BB and the element area share words, so the top is the higher of their two ends. If both start
  // at 200001 and BB takes 50000 words against a MAXEL of 80000, the element area sets it.
  mam = std::max(mam, nextStart(lnu, P.MAXEL));
  check();
}

void Partition::phase8() {
  text("EIGENVALUE ANALYSIS");
  const int64_t neq = S.NEQ, nc = E.EIGCTL.NC, nnc = E.EIGCTL.NNC;
  const int64_t nbb = S.NBLOCK == 1 ? std::max(S.ISTOR, S.NWM) : bbBlocks(E);
  // The eigenvalue arrays start right behind BB and not at the running top, so they share words
  // with the element area of phase 7. The maximum below keeps the end of that area counted.
  int64_t s = put(P.LER, nextStart(P.LBB, rw(nbb)), rw(neq * nc));
  s = put(P.LTT, s, rw(neq * nc));
  s = put(P.LWV, s, rw(nc));
  s = put(P.LAR, s, rw(nnc));
  s = put(P.LBR, s, rw(nnc));
  s = put(P.LVE, s, rw(nc * nc));
  s = put(P.LEV, s, rw(nc));
  s = put(P.LDD, s, rw(nc));
  s = put(P.LRT, s, rw(nc));
  P.LRT2 = P.LRT;
  s = put(P.LNL, s, nc);
  s = put(P.LNV, s, nc);
  mam = std::max(mam, s);
  // With MODEX 1 or less the size needed is recorded without stopping the run, even when it lies
  // beyond MAMAX.
  if (S.MODEX > 1)
    check();
  else
    P.MAM = clampWord(mam);
}

void Partition::phase9() {
  text("SOLVER WORKSPACE");
  if (S.NSOLVE <= 0) {
    P.LNU = P.LBB;  // the element area over BB, reserved by phase 7
    if (listingOn()) StorageListing(E).write(true, mam);
    return;
  }
  const int64_t t = S.MPC == 0 ? S.NEQ : M.NEQMPC;
  S.ISTOR = S.NNZ;
  P.LAA = P.LSPM;
  // With KMODEL 4 or more the matrix gets no words of its own in A, and the element area starts at
  // the same word as LAA.
  const int64_t lnu = S.KMODEL >= 4 ? int64_t{P.LSPM} : nextStart(P.LSPM, rw(S.NNZ));
  P.LNU = clampWord(lnu);
  const int32_t nlt = E.SOLCTL.NLT;
  // When this holds, MAXEL words are kept between LNU and the solver vectors, so element data and
  // vectors can be in A together. Otherwise LSV1 starts at LNU and the two overlay each other.
  const bool groupRoom = (E.DYNDAT.IDYN <= 0 && (nlt > 0 || buckling())) ||
                         (E.LODCTL.NLC > 1 && S.NSOLVE == 1);
  int64_t s = put(P.LSV1, groupRoom ? nextStart(lnu, P.MAXEL) : lnu, rw(t));
  s = put(P.LSV2, s, rw(t));
  s = put(P.LSV3, s, rw(t));
  if (S.NSOLVE == 1) {
    s = put(P.LSV4, s, rw(t));
    s = put(P.LSV5, s, t);
    s = put(P.LSV6, s, t);
    s = put(P.LSV7, s, t);
    s = put(P.LSV8, s, t + 1);
    const int64_t lsv9 = s;
    P.LSV9 = clampWord(lsv9);
    // The preconditioner takes 73.5 % of what is left: one index word and one real per entry
    // (computed in single precision).
    const int64_t npfac =
        static_cast<int64_t>(static_cast<float>(P.MAMAX - lsv9) * 0.98f * 0.25f);
    S.NPFAC = clampWord(npfac);
    s = put(P.LSV10, nextStart(lsv9, npfac), rw(npfac));
    P.LSV11 = clampWord(s);
    // Tested by itself because a start beyond MAMAX makes npfac negative, which pulls the end of
    // LSV10 back below lsv9 and would hide the overflow from the next line.
    require(lsv9);
    require(int64_t{P.LSV10} + rw(npfac) - 1);
    // Compares top directly instead of calling check: this branch does not advance mam, and MAM
    // keeps the value from before the call.
    if (top > P.MAMAX) overflow(top);
    top = 0;
    return;
  }
  s = put(P.LSV12, s, rw(t));
  s = put(P.LSV13, s, rw(t));
  mam = put(P.LSV14, s, rw(t));
  // Stored ahead of check so that the summary line shows the new top even when the check then
  // stops the run.
  P.MAM = clampWord(mam);
  WRITE(E.IOUNIT.IUSUM, "(' mam mamax =',2I12)", P.MAM, P.MAMAX);
  check();
}

}  // namespace

// Each call makes a new Partition, so phases pass results on only through the engine state and
// have to be called in an order that sets the pointers they read. IA is used by phase 5 alone,
// NMAXEL by phase 7, and MTOT by phase 1, which any KODE outside 2 to 9 selects.
void LOCATI(const int& KODE, const int& MTOT, int32_t* IA, double* /*A*/, const int& NMAXEL) {
  Partition p(engineState());
  switch (KODE) {
    case 2: p.phase2(); break;
    case 3: p.phase3(); break;
    case 4: p.phase4(); break;
    case 5: p.phase5(IA); break;
    case 6: p.phase6(); break;
    case 7: p.phase7(NMAXEL); break;
    case 8: p.phase8(); break;
    case 9: p.phase9(); break;
    default: p.phase1(MTOT); break;
  }
}
