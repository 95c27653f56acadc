// The subspace-iteration eigenvalue analysis and its results: iteration vectors reduced with
// the factor of the (shifted) stiffness and multiplied with B, projections solved by the
// generalized Jacobi method, the convergence test and the automatic shift; then the
// normalised eigenvectors, the eigenvalues by problem kind, their listings and records, the
// error norms, the Sturm-sequence check and the unshifted stiffness on the file again.
#include "solution/sspace.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/errmsg.h"
#include "control/msgstop.h"
#include "control/randio.h"
#include "control/runhead.h"
#include "control/skew.h"
#include "control/vecops.h"
#include "control/workarr.h"
#include "solution/mpcsteps.h"
#include "solution/skysol.h"
#include "solution/solmsg.h"
#include "unitio/fio.h"
#include "unitio/fview.h"
#include "unitio/units.h"

namespace {

constexpr int kMsgStart = 200660, kMsgLowest = 200740, kMsgNoConvergence = 200760,
              kMsgFrequencyHead = 200762, kMsgFrequency = 200764, kMsgLambda = 200770;
constexpr int kUnits = 3;
// Shifts and increments of this size or less are no shift.
constexpr double kNoShift = 1.0e-20;
constexpr double kTwoPi = 6.2831853071796;
// The Jacobi solution of the projections.
constexpr double kJacobiTol = 1.0e-12;
constexpr int kJacobiSweeps = 12;
// The automatic shift: the part of the lowest eigenvalue moved to, and the start of its scan.
constexpr double kShiftPart = 0.98;
constexpr double kNoMinimum = 1.0e20;
// Eigenvalues whose changes are within this multiple of EPS are nearly converged.
constexpr double kNearFactor = 5.0;
// The largest component of a listed eigenvector.
constexpr double kScale = 100.0;
// Records of the post-processing file: the eigenvalues, and the eigenvector of mode i.
constexpr int kRecValues = 9;
int vectorRecord(int i) { return 6 * i + 10; }

// Convergence states of a pass.
enum State { kIterating = 0, kConverged = 1, kLimit = 2 };

// The packed entries (j, i), i = j .. NC, of X^T Y, column by column (X and Y LD x NC); with
// COPY, column j of X becomes column j of Y once its row is done.
void project(F2<double>& X, const F2<double>& Y, F1<double>& P, int LD, int NC, bool copy) {
  int k = 0;
  for (int j = 1; j <= NC; ++j) {
    for (int i = j; i <= NC; ++i) {
      double s = 0.0;
      DOTACC(&X(1, i), &Y(1, j), s, LD);
      P(++k) = s;
    }
    if (copy) VECCPY(&Y(1, j), &X(1, j), LD);
  }
}

void swapColumns(F2<double>& V, int a, int b, int n) {
  for (int r = 1; r <= n; ++r) std::swap(V(r, a), V(r, b));
}

// Bubble passes over the first n eigenvalues by the key, until one pass exchanges nothing;
// every exchange also swaps the columns of VEC (and, with BR, the diagonal entries of BR).
template <class Key>
void order(F1<double>& EIGV, F2<double>& VEC, F1<double>* BR, int n, int NC, Key key) {
  auto diag = [NC](int i) { return (i - 1) * NC - (i - 1) * (i - 2) / 2 + 1; };
  for (bool exchanged = true; exchanged;) {
    exchanged = false;
    for (int i = 1; i <= n - 1; ++i) {
      if (!(key(EIGV(i + 1)) < key(EIGV(i)))) continue;
      std::swap(EIGV(i), EIGV(i + 1));
      if (BR) std::swap((*BR)(diag(i)), (*BR)(diag(i + 1)));
      swapColumns(VEC, i, i + 1, NC);
      exchanged = true;
    }
  }
}

// RE := RE VEC, row by row (ROW: NC values of scratch).
void rotate(F2<double>& RE, const F2<double>& VEC, F1<double>& ROW, int LD, int NC) {
  for (int n = 1; n <= LD; ++n) {
    for (int j = 1; j <= NC; ++j) {
      double s = 0.0;
      for (int k = 1; k <= NC; ++k) s += RE(n, k) * VEC(k, j);
      ROW(j) = s;
    }
    for (int j = 1; j <= NC; ++j) RE(n, j) = ROW(j);
  }
}

// Each column divided by the magnitude of its largest component and times 100, so that the
// largest is +-100 (a zero column stays zero).
void normalise(F2<double>& RE, int LD, int NC) {
  for (int j = 1; j <= NC; ++j) {
    double big = 0.0;
    for (int n = 1; n <= LD; ++n) big = std::max(big, std::fabs(RE(n, j)));
    if (big == 0.0) continue;
    for (int n = 1; n <= LD; ++n) RE(n, j) = RE(n, j) / big * kScale;
  }
}

// The auxiliary unit, when it is not connected yet: a file beside the output listing.
void openAuxiliary(int IUAUX, int IOUT) {
  unitio::UnitInfo info;
  if (unitio::unitInquire(IUAUX, info) == 0 && info.opened) return;
  FixedText<255> name;
  UNITNM(IOUT, name);
  std::string file(name.view());
  while (!file.empty() && file.back() == ' ') file.pop_back();
  const size_t dot = file.find_last_of('.');
  const size_t slash = file.find_last_of("/\\");
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) file.resize(dot);
  unitio::OpenRequest req;
  // A listing without a file name (an unnamed unit) has nothing to put the file beside: the
  // values go to a scratch file rather than to ".AUX" in the working folder.
  if (file.empty()) {
    req.status = unitio::FileStatus::Scratch;
  } else {
    req.file = file + ".AUX";
    req.status = unitio::FileStatus::Unknown;
  }
  unitio::unitOpen(IUAUX, req);
}

}  // namespace

void SSPACE(int* INDPP, const int* NODEXT_, const int* ID_, const int* MAXA, const int* NCOL,
            const int* NCOP, int* INDEX, const int* IDSET_, const double* DIRCOS, double* BUF_,
            double* DD, double* AA, double* BB, double* RE_, double* TT_, double* W_,
            double* AR_, double* BR_, double* VEC_, double* EIGV_, double* DPREV_,
            double* RTOLV_, int* NEIL, int* NEIV, const int& NSN, const int& NLA,
            const int& NSF, const int* IDOF_, const int& /*IDUM1*/, const int& /*IUSCR*/,
            const int& IOUT, const int& IUKF, const int& IUPO, const int& KEIGPR,
            const int& LD, const int& NEQ1, const int& NBLOCK, const int& NWK, int& NWM,
            const int& ISTOR, double& STOL, const int& KPOSD, const int& NSEIG,
            const int& NROOT, const int& NC, const int& NEQNC, const int& NNC,
            const int& NITEM, int& IFSS, const double& SHIFT0, const double& EPS,
            const int& IEIG, const int& INEIG, double& TEIG, const int& KPASS,
            const int& NWPR, const double& RHO0, const double& DRHO, int* KFILST_,
            const int& KINIT, const int& /*IDUM2*/, const int& /*IDUM3*/, const int& KAUXOU,
            const int& IUAUX, const int& NSNMAX, int32_t* IA) {
  const IounitBlock& U = engineState().IOUNIT;
  const int LIND = U.LINDKF, LINDPO = U.LINDPO, IUSUM = U.IUSUM;
  F2<double> RE(RE_, LD, NC), TT(TT_, LD, NC), VEC(VEC_, NC, NC);
  F1<double> AR(AR_, NNC), BR(BR_, NNC), EIGV(EIGV_, NC), DPREV(DPREV_, NC),
      RTOLV(RTOLV_, NC), W(W_, NC);
  F1<int> KFILST(KFILST_, 3);
  const int IOFFA = NBLOCK, IOFFF = 0;

  // Set-up.
  solutionMessage(kMsgStart);
  double t0 = 0.0;
  CPUTIM(t0);
  double sigma = 0.0;
  switch (IEIG) {
    case 1:
      unitio::WRITE(IOUT, "('1'////1X,79('X')//12X,'S T A N D A R D','   E I G E N V A L U E   "
                          "A N A L Y S I S'//)");
      break;
    case 2:
      unitio::WRITE(IOUT, "('1'////1X,79('X')//12X,'B U C K L I N G','   E I G E N V A L U E   "
                          "A N A L Y S I S'//)");
      if (std::fabs(DRHO) > kNoShift) sigma = SHIFT0 / DRHO;
      break;
    case 3:
      unitio::WRITE(IOUT, "('1'////1X,79('X')//12X,'V I B R A T I O N','   F R E Q U E N C Y  "
                          " A N A L Y S I S'//)");
      sigma = SHIFT0;
      break;
    default:
      break;
  }
  unitio::WRITE(IOUT,
                "(14X,'STEP NUMBER FOR EIGENVALUE ANALYSIS . . NSEIG = ',I3//14X,'NUMBER OF "
                "EIGENVALUES REQUIRED. . . . . NROOT = ',I3//14X,'NUMBER OF ITERATION VECTORS "
                "USED. . . . .  NC = ',I3//14X,'NO. OF SUBSPACE ITERATIONS PERMITTED. . NITEM = "
                "',I3//14X,'FLAG FOR STURM SEQUENCE CHECK . . . . .  IFSS = ',I3//14X,'CONVERGENCE "
                "TOLERANCE ON EIGENVALUES. . . EPS = ',D9.3//14X,'INITIAL SHIFT TO BE APPLIED. . . "
                ". . . SHIFT0 = ',D9.3///1X,79('X')///)",
                NSEIG, NROOT, NC, NITEM, IFSS, EPS, SHIFT0);
  double pending = sigma;
  int nshift = 0, total = 0, state = kIterating, factored = kFalse;
  int nfact = 0, nreds = 0, negpv = 0;
  double detk = 0.0, detlog = 0.0, tfac = 0.0, tsol = 0.0;

  // Passes: each from fresh starting vectors, until one converges or reaches NITEM.
  for (bool restart = true; restart;) {
    restart = false;
    ZEROD(DPREV_, NC);
    ZEROD(RE_, NEQNC);
    int npass = 0, near = 0;
    state = kIterating;
    if (IEIG == 1) {
      // The standard problem: B is the identity, one diagonal record.
      F1<double> B(BB, LD);
      for (int n = 1; n <= LD; ++n) B(n) = 1.0;
      NWM = LD;
      RANDWR(BB, INDEX, IUKF, IOUT, 2 * NBLOCK + 1, clampWord(int64_t{LD} * NWPR), LIND);
    }
    bool shifted = false;
    if (std::fabs(pending) > kNoShift) {
      ++nshift;
      const int shiftOnly = 0, none = 0;
      STURMC(NODEXT_, ID_, MAXA, NCOL, NCOP, INDEX, DD, AA, BB, NSN, NSF, pending, none,
             shiftOnly, none, IOUT, IUKF, NWM, STOL, KPASS, NWPR, NEQ1, NBLOCK, LD, ISTOR,
             KFILST_);
      pending = 0.0;
      shifted = true;
    }
    const int unused = 0;
    STARTV(MAXA, NCOL, INDEX, AA, BB, RE_, &TT(1, 1), NC >= 2 ? &TT(1, 2) : nullptr, unused, IOUT,
           IUKF, KEIGPR, NWM, NROOT, NEQ1, NBLOCK, ISTOR, LD, NC, ID_, INEIG, NSF, NSN, NWPR, LIND);
    if (!isTrue(KFILST(2)) || KINIT > 0 || shifted) {
      const int KSTEP = 1, IWRITE = kTrue;
      SKYFAC(NODEXT_, ID_, MAXA, NCOL, NCOP, INDEX, DD, AA, BB, NSN, NSF, IOFFA, IOFFF, LD, NEQ1,
             NBLOCK, ISTOR, STOL, nfact, KPOSD, detk, detlog, negpv, KSTEP, IOUT, IUKF, tfac,
             KPASS, NWPR, LIND, KFILST_, IWRITE);
    }
    factored = KFILST(2);

    while (!restart) {
      // 1. to 3.
      ++npass;
      ++total;
      const int copyFirst = 0;
      SKYSOL(MAXA, NCOL, INDEX, DD, AA, RE_, TT_, copyFirst, IOUT, IUKF, IOFFF, nreds, KPASS,
             NWPR, tsol, NEQ1, NBLOCK, LD, NC, NEQNC, ISTOR, LIND, KFILST_);
      // The single factor block stays in AA.
      if (npass == 1 && NBLOCK == 1) KFILST(2) = kFalse;
      project(RE, TT, AR, LD, NC, true);
      // 4. and 5.
      int kblock = 2 * NBLOCK;
      const int readB = NBLOCK > 1 ? kTrue : kFalse, fresh = 0;
      SKYMUL(MAXA, NCOL, INDEX, BB, RE_, TT_, kblock, IOUT, IUKF, NWM, NWPR, unused, NBLOCK, ISTOR,
             LD, NC, NEQNC, LIND, readB, fresh);
      project(RE, TT, BR, LD, NC, state == kIterating);

      // 6. The automatic shift, when every wanted eigenvalue of the last iteration lies at or
      // below the shift.
      if (INEIG < 0 && npass > 3 && near == 1 && !(EIGV(1) - sigma > 0.0)) {
        double m = kNoMinimum;
        bool all = true;
        for (int i = 1; i <= NROOT && all; ++i) {
          if (EIGV(i) - sigma > 0.0) all = false;
          else m = std::min(m, EIGV(i) - sigma);
        }
        if (all) {
          const double next = kShiftPart * (sigma + m);
          pending = next - sigma;
          sigma = next;
          restart = true;
          continue;
        }
      }

      // 7. to 9.
      GJACOB(AR_, BR_, VEC_, EIGV_, W_, kJacobiTol, kJacobiSweeps, IOUT, KEIGPR, KPOSD, NNC, NC);
      order(EIGV, VEC, &BR, NC, NC, [](double v) { return std::fabs(v); });
      if (state != kIterating)
        order(EIGV, VEC, nullptr, NROOT, NC, [sigma](double v) { return std::fabs(v - sigma); });
      rotate(RE, VEC, W, LD, NC);
      if (state != kIterating) break;

      // 10. to 12. A vanishing eigenvalue counts as changed unless it stayed exactly.
      for (int i = 1; i <= NC; ++i) {
        const double change = EIGV(i) - DPREV(i);
        RTOLV(i) = EIGV(i) != 0.0 ? std::fabs(change / EIGV(i))
                                  : (change == 0.0 ? 0.0 : std::numeric_limits<double>::max());
      }
      near = 1;
      bool converged = true;
      for (int i = 1; i <= NROOT; ++i) {
        if (RTOLV(i) > kNearFactor * EPS) near = 0;
        if (RTOLV(i) > EPS) {
          converged = false;
          break;
        }
      }
      if (converged) {
        state = kConverged;
      } else if (npass >= NITEM) {
        state = kLimit;
        IFSS = 0;
      } else {
        VECCPY(EIGV_, DPREV_, NC);
      }
    }
  }

  // ---- results ----

  // 1. to 3.
  normalise(RE, LD, NC);
  unitio::WRITE(IOUT,
                "(///24X,32('*')/24X,'*',30X,'*'/24X,'* LOWEST ',I2,' EIGENVALUE(S) AND  *'/24X,"
                "'* CORRESPONDING EIGENVECTOR(S) *'/24X,'*',30X,'*'/24X,32('*')///)",
                NROOT);
  {
    const float v = static_cast<float>(NROOT);
    solutionMessage(kMsgLowest, {}, 1, &v);
  }
  unitio::WRITE(IUSUM,
                "(/26X,27('*')/26X,'*',25X,'*'/26X,'* LOWEST ',I2,' EIGENVALUE(S) *'/26X,'*',25X,"
                "'*'/26X,27('*')/)",
                NROOT);
  if (state == kConverged) {
    static const unitio::EditList lines(
        "(20X,'CONVERGENCE REACHED FOR  EPS =',E12.4/20X,'NUMBER OF ITERATIONS USED    =',I4/"
        "20X,'NUMBER OF SHIFTS USED        =',I4)");
    unitio::WRITE(IOUT, lines, EPS, total, nshift);
    unitio::WRITE(IUSUM, lines, EPS, total, nshift);
  } else {
    static const unitio::EditList lines(
        "(19X,'NO CONVERGENCE FOR',I3,' PERMITTED ITERATIONS'/19X,'WE ACCEPT CURRENT ITERATION "
        "VALUES'/19X,'THE STURM SEQUENCE CHECK IS NOT PERFORMED')");
    unitio::WRITE(IOUT, lines, NITEM);
    unitio::WRITE(IUSUM, lines, NITEM);
    const float v = static_cast<float>(NITEM);
    solutionMessage(kMsgNoConvergence, {}, 1, &v);
  }

  // 4. to 6.
  static const unitio::EditList frequencyHead(
      "(//7X,'ROOT NO.',15X,'FREQ (rad/sec)  FREQ (Hz)',6X,'PERIOD (sec)'/7X,68('-')/)");
  static const unitio::EditList lambdaLine("(20X,'EIGENVALUE LAMBDA',I4,' = ',E18.10)");
  static const unitio::EditList frequencyLine("(1X,'EIGENVALUE LAMBDA',I5,' = ',3(1P,E16.8))");
  static const unitio::EditList rowNarrow("(I5,3X,7E18.4)"), rowWide("(I10,2X,7E18.4)");
  if (IEIG == 3) {
    solutionMessage(kMsgFrequencyHead);
    unitio::WRITE(IUSUM, frequencyHead);
  } else {
    unitio::WRITE(IUSUM, "(/)");
  }
  const bool aux = KAUXOU == 1;
  if (aux) openAuxiliary(IUAUX, IOUT);
  F2<const int> ID(ID_, NSF, NSN);
  F1<const int> NODEXT(NODEXT_, NSN), IDSET(IDSET_), IDOF(IDOF_, 7);
  F2<double> BUF(BUF_, NSF, NSN);
  const int nodal = clampWord(int64_t{NSN} * NSF);
  // With constraint equations the vectors hold the condensed equations: the slave freedoms
  // (equations LD + s) follow their masters, the scale being that of the retained ones.
  const MpcptrBlock& Q = engineState().MPCPTR;
  const bool slaves = engineState().MODSIZ.MPC >= 1 && Q.NSEQ > 0;
  std::vector<double> full(slaves ? static_cast<size_t>(LD) + Q.NSEQ : 0);
  for (int i = 1; i <= NROOT; ++i) {
    ZEROD(BUF_, nodal);
    const double* mode = &RE(1, i);
    if (slaves) {
      std::copy_n(mode, LD, full.begin());
      mpcSlaveModes(full.data(), IA);
      mode = full.data();
    }
    const int last = slaves ? LD + Q.NSEQ : LD;
    F1<const double> PHI(mode, last);
    double value = EIGV(i) - sigma;
    // A shifted problem finds a zero eigenvalue (a rigid-body mode) only to the accuracy of
    // its convergence: a negative value within it is a zero frequency, not a complex one.
    if (IEIG == 3 && value < 0.0 && -value <= EPS * std::fabs(EIGV(i))) value = 0.0;
    if (IEIG == 2) value = RHO0 + DRHO * value;
    DPREV(i) = value;
    if (aux) unitio::WRITE(IUAUX, "(E20.10)", value);
    if (IEIG != 3) {
      unitio::WRITE(IOUT, "(///)");
      unitio::WRITE(IOUT, lambdaLine, i, value);
      unitio::WRITE(IOUT, "(20X,42('-')/)");
      const float v[2] = {static_cast<float>(i), static_cast<float>(value)};
      solutionMessage(kMsgLambda, {}, 2, v);
      unitio::WRITE(IUSUM, lambdaLine, i, value);
    } else {
      if (value < 0.0) ERRMSG(63, i, 0, value, 0.0, "NATURAL FREQUENCY", kUnits);
      const double omega = std::sqrt(value), f = omega / kTwoPi;
      const double period = f > 0.0 ? 1.0 / f : std::numeric_limits<double>::infinity();
      unitio::WRITE(IOUT, "(/)");
      unitio::WRITE(IOUT, frequencyHead);
      unitio::WRITE(IOUT, frequencyLine, i, omega, f, period);
      const float v[4] = {static_cast<float>(i), static_cast<float>(omega), static_cast<float>(f),
                          static_cast<float>(period)};
      solutionMessage(kMsgFrequency, {}, 4, v);
      unitio::WRITE(IUSUM, frequencyLine, i, omega, f, period);
    }
    unitio::WRITE(IOUT,
                  "(//34X,'EIGENVECTOR'/34X,11('-')///1X,'JOINT',5X,'X-DISP',6X,'Y-DISP',6X,"
                  "'Z-DISP',6X,'X-ROTA',6X,'Y-ROTA',6X,'Z-ROTA',7X,'WARP'/1X,90('-')//)");
    for (int n = 1; n <= NSN; ++n) {
      // The seven components by freedom code; constraint (slave) equations through |ID|.
      double row_[7] = {};
      F1<double> row(row_, 7);
      bool any = false;
      for (int k = 1; k <= NSF; ++k) {
        const int e = std::abs(ID(k, n)), pos = IDOF(k);
        if (e == 0 || e > last || pos < 1 || pos > 7) continue;
        row(pos) = PHI(e);
        any = true;
      }
      if (any) {
        if (NLA >= 1 && IDSET(n) > 0) {
          static constexpr int kNodeMode = 3, kNone = 0;
          SKWTRN(ID_, IDSET_, DIRCOS, nullptr, nullptr, row_, nullptr, nullptr, NSN, NLA, NSF,
                 IDOF_, n, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNodeMode);
        }
        unitio::WRITE(IOUT, NSNMAX <= 99999 ? rowNarrow : rowWide, NODEXT(n),
                      unitio::arr(row_, 7));
      }
      if (aux)
        unitio::WRITE(IUAUX, "(I10,3E20.10)", n, row(1) / kScale, row(2) / kScale,
                      row(3) / kScale);
      for (int k = 1; k <= std::min(NSF, 7); ++k) BUF(k, n) = row(k);
    }
    RANDWR(BUF_, INDPP, IUPO, IOUT, vectorRecord(i), clampWord(int64_t{nodal} * NWPR), LINDPO);
  }
  RANDWR(DPREV_, INDPP, IUPO, IOUT, kRecValues, clampWord(int64_t{NROOT} * NWPR), LINDPO);

  // 7. and 8. The error norms |K phi - mu B phi| / |K phi| with the stiffness on the file.
  KFILST(2) = factored;
  if (NBLOCK == 1) RANDRD(AA, INDEX, IUKF, IOUT, NBLOCK + 1, clampWord(int64_t{NWK} * NWPR), LIND);
  {
    const int readBlocks = NBLOCK > 1 ? kTrue : kFalse, one = 1, fresh = 0, unused = 0;
    for (int i = 1; i <= NROOT; ++i) {
      int kblock = NBLOCK;
      SKYMUL(MAXA, NCOL, INDEX, AA, &RE(1, i), &TT(1, 1), kblock, IOUT, IUKF, NWK, NWPR, unused,
             NBLOCK, ISTOR, LD, one, LD, LIND, readBlocks, fresh);
      double v = 0.0;
      DOTACC(&TT(1, 1), &TT(1, 1), v, LD);
      // B phi in the second column of TT, or with one vector in the nodal buffer (NSN NSF
      // values, at least one per equation).
      double* second = NC >= 2 ? &TT(1, 2) : BUF_;
      F1<double> BX(second, LD);
      kblock = 2 * NBLOCK;
      SKYMUL(MAXA, NCOL, INDEX, BB, &RE(1, i), second, kblock, IOUT, IUKF, NWM, NWPR, unused,
             NBLOCK, ISTOR, LD, one, LD, LIND, readBlocks, fresh);
      for (int n = 1; n <= LD; ++n) TT(n, 1) -= EIGV(i) * BX(n);
      double w = 0.0;
      DOTACC(&TT(1, 1), &TT(1, 1), w, LD);
      // Without K phi the residual itself is the measure.
      DPREV(i) = v > 0.0 ? std::sqrt(w) / std::sqrt(v) : std::sqrt(w);
    }
  }

  // 9.
  static const unitio::EditList normHead("(//25X,'ERROR NORMS ON THE EIGENPROBLEM'/25X,31('-'))");
  static const unitio::EditList normLine("(20X,'FOR   MODE',I4,4X,'D(',I3,') =',E18.10)");
  unitio::WRITE(IOUT, normHead);
  unitio::WRITE(IUSUM, normHead);
  for (int i = 1; i <= NROOT; ++i) unitio::WRITE(IOUT, normLine, i, i, DPREV(i));
  for (int i = 1; i <= NROOT; ++i) unitio::WRITE(IUSUM, normLine, i, i, DPREV(i));
  unitio::WRITE(IOUT, "(/)");
  unitio::WRITE(IUSUM, "(/)");

  // 10. The Sturm-sequence check at the bound of the cluster of the NROOT-th eigenvalue.
  if (IFSS != 0 && IEIG != 1) {
    double bound = 0.0;
    int expected = 0, negative = 0;
    EIGCLU(EIGV_, NEIL, RTOLV_, DPREV_, NEIV, EPS, IOUT, NROOT, bound, expected, NC, negative);
    if (negative == 0 && expected > 0) {
      const double s = -bound;
      const int check = 1, unused = 0;
      STURMC(NODEXT_, ID_, MAXA, NCOL, NCOP, INDEX, DD, AA, BB, NSN, NSF, s, expected, check,
             unused, IOUT, IUKF, NWM, STOL, KPASS, NWPR, NEQ1, NBLOCK, LD, ISTOR, KFILST_);
      sigma -= bound;
    }
  }

  // 11. and 12. The unshifted stiffness on the file again.
  if (std::fabs(sigma) > kNoShift) {
    const double s = -sigma;
    const int shiftOnly = 0, none = 0;
    STURMC(NODEXT_, ID_, MAXA, NCOL, NCOP, INDEX, DD, AA, BB, NSN, NSF, s, none, shiftOnly, none,
           IOUT, IUKF, NWM, STOL, KPASS, NWPR, NEQ1, NBLOCK, LD, ISTOR, KFILST_);
    KFILST(2) = kFalse;
  }
  double t1 = 0.0;
  CPUTIM(t1);
  TEIG += t1 - t0;
}
