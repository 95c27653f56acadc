// The space-frame helpers of the element-load conversion: shape functions and section frame
// at a Gauss point, and the initial fibre yield stresses and initial states of a group.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "control/errmsg.h"
#include "control/geomops.h"
#include "elements/frame.h"
#include "elements/framekern.h"
#include "elements/gaussrule.h"
#include "elements/truss.h"
#include "unitio/fview.h"

using namespace frame;

namespace {

// The abort keeps the promise of no return, and the callers rely on it: they go on without testing
// the failed condition again.
[[noreturn]] void stop(const std::string& what, int i1 = 0) {
  static constexpr int kCode = 1, kUnits = 3;
  static constexpr double kNone = 0.0;
  ERRMSG(kCode, i1, 0, kNone, kNone, what, kUnits);
  std::abort();  // error 1 stops the run
}

}  // namespace

void BMSHAP(const double* X_, const double* PROPG, double* H, double* E1, double* E2, double* E3,
            double& SC, double& TC, double& AREA, double& W, double& DETJ, const int& NNOD,
            const int& NGQ, const int& I, const int& N, const int& MODE) {
  if ((NNOD != 2 && NNOD != 3) || N < 1 || N > kGaussMaxOrder || I < 1 || I > N)
    stop("SPACE FRAME LOAD CONVERSION: POINT " + std::to_string(I) + " OF " + std::to_string(N) +
         " ON AN ELEMENT OF " + std::to_string(NNOD) + " NODES");
  F2<const double> X(X_, 3);
  double DN[3] = {};
  SHPLIN(H, DN, W, NNOD, N, I);
  const double xi = kGaussPoint[N][I];
  double xd[3] = {};
  for (int j = 1; j <= NNOD; ++j)
    for (int c = 1; c <= 3; ++c) xd[c - 1] += DN[j - 1] * X(c, j);
  // The length of dX/dxi is the Jacobian of the axis. With linear shape functions, whose
  // derivatives are -1/2 and +1/2, a straight element 4 long gives 2.
  DETJ = std::sqrt(dot3(xd, xd));
  const Section sec(PROPG, std::max(NGQ, 11));
  Setup su;
  const double none[21] = {};
  const int linear = 0;
  // Written as a negated comparison, the test also catches a NaN length. It stands first so that
  // coincident nodes stop the run before the section frame is set up.
  if (!(DETJ > 0.0) || !frameSetup(sec, X_, none, NNOD, linear, su))
    stop("SPACE FRAME LOAD CONVERSION: COINCIDENT NODES OR ATTITUDE NODE ON THE ELEMENT AXIS");
  for (int c = 0; c < 3; ++c) E1[c] = xd[c] / DETJ;
  // The section angle varies linearly from pt1 at xi = -1 to pt2 at xi = +1. Angles of 10 and 30
  // give 20 at the middle.
  const double phi = ((1.0 - xi) * sec.pt1() + (1.0 + xi) * sec.pt2()) / 2.0;
  ROTAXS(E1, su.e, E2, E3, phi);
  // Other modes return the shape functions and axes but leave AREA, SC and TC as the caller passed
  // them.
  if (MODE != 4) return;
  AREA = sec.area();
  // The offsets are first moments divided by the area. A section without area gets zero offsets
  // instead of a division by zero.
  SC = AREA > 0.0 ? sec.st() / AREA : 0.0;
  TC = AREA > 0.0 ? sec.ss() / AREA : 0.0;
}

void BMGATH(const double* PROPM_, const double* PROPG, const int* MPS_, const int* GPS_,
            const int* LM_, double* WA_, const int* MARKS_, const double* VALUES,
            const int& MTMOD, const int& NELE, const int& /*NMPS*/, const int& /*NGPS*/,
            const int& NMP, const int& NGQ, const int& NNM, const int& NDF, const int& NWG,
            const int& NWA, const int& NGR, const int& NGT, const int& NVPN, const int& BLKLEN,
            const int& NSETS, const int& KIND) {
  if (NELE < 1) return;
  // NWG is tested here because it divides NWA in the station count below.
  if (NGR < 1 || NGR > kGaussMaxOrder || NWG < 1)
    stop("INITIAL STATES OF A SPACE FRAME GROUP: INTEGRATION ORDER " + std::to_string(NGR) +
         " OR " + std::to_string(NWG) + " WORDS PER STATION NOT SERVED");
  F1<const int> MPS(MPS_), GPS(GPS_), MARKS(MARKS_);
  F2<const int> LM(LM_, NDF);
  F2<double> WA(WA_, NWA);
  // Never a word beyond an element's column: the stations its WA holds, and the fibres that
  // fit between word 9 and the second strain set of a station block.
  const int stations = std::min(NGR, NWA / NWG);
  // NWG = 61 leaves room for 12 fibres, and NGT can lower that number. A negative NGT counts as 0,
  // which also keeps the clamp limits in order.
  const int nf = std::clamp(NWG >= 25 ? (NWG - 25) / 3 : 0, 0, std::max(NGT, 0));

  // a. Initial yield stresses of the fibres.
  if (MTMOD > 2) {
    if (NMP < 3) stop("SPACE FRAME MATERIAL SETS OF " + std::to_string(NMP) + " WORDS HOLD NO YIELD STRESS");
    F2<const double> PROPM(PROPM_, NMP);
    for (int e = 1; e <= NELE; ++e) {
      const double sy = PROPM(3, MPS(e));
      // The yield stress is the third word of each fibre's three, so fibre 2 has it in word 14. It
      // is assigned to each fibre slot that fits, whether or not the element's section uses it.
      for (int j = 1; j <= stations; ++j)
        for (int k = 1; k <= nf; ++k) WA((j - 1) * NWG + 11 + 3 * (k - 1), e) = sy;
    }
  }
  if (NSETS < 1) return;

  // b. Initial states from the data records.
  for (int e = 1; e <= NELE; ++e) {
    // The mark is the number of the element's data record, counted from 1. Elements with a smaller
    // mark keep their station words.
    const int set = MARKS(e);
    if (set < 1) continue;
    const std::string where = "INITIAL STATES OF SPACE FRAME ELEMENT " + std::to_string(e) + ": ";
    const int last = NDF >= 1 ? LM(NDF, e) : 0;
    // The node count is NNM, at most 3, unless the last LM entry of the element is -2 or -3, which
    // then gives the count itself.
    int nn = std::min(NNM, 3);
    if (last < 0 && (last == -2 || last == -3)) nn = -last;
    if (nn < 2) stop(where + std::to_string(nn) + " NODES", e);
    F1<const double> rec(VALUES + static_cast<int64_t>(set - 1) * BLKLEN, BLKLEN);
    // A record holds the NVPN values of node 1, then those of node 2 and so on, so it must be long
    // enough for nn such groups.
    if (int64_t{nn} * NVPN > BLKLEN)
      stop(where + std::to_string(NVPN) + " VALUES PER NODE DO NOT FIT RECORDS OF " +
               std::to_string(BLKLEN),
           e);
    if (MTMOD < 3 || KIND > 5) {
      // KIND 7 starts at word 1 and KIND 5 at word NWG - 8, where the stress listing reads its
      // resultants. The remaining kinds start at word NWG - 16.
      const int off = KIND == 7 ? 0 : KIND == 5 ? NWG - 9 : NWG - 17;
      if (off < 0 || off + NVPN > NWG)
        stop(where + std::to_string(NVPN) + " VALUES DO NOT FIT STATION BLOCKS OF " +
                 std::to_string(NWG) + " WORDS",
             e);
      for (int j = 1; j <= stations; ++j) {
        double N[3] = {}, DN[3] = {}, w = 0.0;
        SHPLIN(N, DN, w, nn, NGR, j);
        for (int m = 1; m <= NVPN; ++m) {
          double v = 0.0;
          for (int l = 1; l <= nn; ++l) v += N[l - 1] * rec((l - 1) * NVPN + m);
          // The interpolated value is added to what the station already holds. Nodal values 10 and
          // 30 with shape functions of 1/2 each add 20.
          WA((j - 1) * NWG + off + m, e) += v;
        }
      }
    } else if (MTMOD == 4) {
      // Stresses at the median-line points become the axial stresses of the fibres, in the
      // fibre order of the element (segments without material have no fibres).
      const Section sec(PROPG + static_cast<int64_t>(GPS(e) - 1) * NGQ, NGQ);
      const int npt = sec.nmd();
      // The section's point numbers index the values of a node, so each node must supply at least
      // as many values as there are median-line points.
      if (npt > NVPN)
        stop(where + std::to_string(npt) + " MEDIAN-LINE POINTS FOR " + std::to_string(NVPN) +
                 " VALUES PER NODE",
             e);
      if (sec.fibreCount() > nf)
        stop(where + std::to_string(sec.fibreCount()) + " FIBRES FOR " + std::to_string(nf) +
                 " FIBRE WORDS PER STATION",
             e);
      for (int j = 1; j <= stations; ++j) {
        double N[3] = {}, DN[3] = {}, w = 0.0;
        SHPLIN(N, DN, w, nn, NGR, j);
        const auto stress = [&](int k) {
          double v = 0.0;
          for (int l = 1; l <= nn; ++l) v += N[l - 1] * rec((l - 1) * NVPN + k);
          return v;
        };
        int f = 0;
        for (int g = 1; g <= sec.nsg(); ++g) {
          if (!sec.carries(g)) continue;
          const double vA = stress(sec.ia(g)), vB = stress(sec.ib(g));
          const int nst = sec.nstat(g);
          for (int i = 1; i <= nst; ++i) {
            // The stress runs linearly from end point A to end point B. With 5 stations and end
            // values 10 and 30, station 2 gets 15.
            const double v = vA + (i - 1) * (vB - vA) / (nst - 1);
            // The layers of one station share its stress. Counting f in this loop keeps the order
            // the fibre listing uses, layers fastest.
            for (int l = 1; l <= sec.nlayr(g); ++l) {
              ++f;
              WA((j - 1) * NWG + 9 + 3 * (f - 1), e) = v;
            }
          }
        }
      }
    }
  }
}
