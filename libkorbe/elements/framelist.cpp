// Stress listing of a space-frame group: local resultants and fibre stresses at the output
// points -1/sqrt(3) and +1/sqrt(3), interpolated from the axial stations.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "control/errmsg.h"
#include "control/geomops.h"
#include "elements/frame.h"
#include "elements/framekern.h"
#include "unitio/fio.h"
#include "unitio/fview.h"

using namespace frame;
using unitio::editList;
using unitio::ftextarr;
using unitio::WRITE;

namespace {

// Start of the value weights of order n in the station-to-point table.
constexpr int kTableStart[6] = {0, 1, 2, 6, 12, 20};
// The derivative weights of order n stand this far after the value weights (orders 3 to 5).
constexpr int kDerivativeOffset = 24;

// Station words of one element at one output point.
class Points {
 public:
  // The offset points at the first weight for point g, as each point of order NGR takes NGR
  // weights in a row. For NGR = 3 and g = 2 it is 6 + 3 = 9, so weights 9 to 11 apply. Order 1 has
  // a single weight, so g must be 1 there.
  Points(const double* wa, int NWG, int NGR, int g)
      : wa_(wa), nwg_(NWG), ngr_(NGR), ioff_(kTableStart[NGR] + (g - 1) * NGR) {}
  // Words k .. k + n - 1 (n <= 7) of the station blocks at the point.
  void values(int k, int n, double* out) const { TABACC(wa_ + k - 1, out, nwg_, ngr_, ioff_, n); }
  double value(int k) const {
    double r[7];
    values(k, 1, r);
    return r[0];
  }
  // d/dxi of word k at the point.
  double derivative(int k) const {
    if (ngr_ == 1) return 0.0;
    // Two stations define a straight line, so the slope is the same at both points. The Gauss
    // stations lie 2/sqrt(3) apart, which makes the slope their difference times sqrt(3)/2.
    if (ngr_ == 2) return kHalfSqrt3 * (wa_[k - 1 + nwg_] - wa_[k - 1]);
    double r[7];
    const int ioff = ioff_ + kDerivativeOffset;
    TABACC(wa_ + k - 1, r, nwg_, ngr_, ioff, 1);
    return r[0];
  }

 private:
  const double* wa_;
  int nwg_, ngr_, ioff_;
};

struct Fibre {
  double sig, tau, sigy;
};

// Fibre numbers start at 1 and each fibre takes three words from word 9 on, so fibre 2 is read
// from words 12 to 14. The yield stress is interpolated between the stations just like the two
// stresses.
Fibre fibreAt(const Points& pt, int f) {
  double r[7];
  pt.values(9 + 3 * (f - 1), 3, r);
  return {r[0], r[1], r[2]};
}

// The corner stations and layers of a segment (the first only when there is one layer).
int corners(int n) {
  return n > 1 ? 2 : 1;
}

}  // namespace

void SPRFRM(const int* INFEL_, const double* PROPG, const int* GPS_, const double* WA_,
            std::string_view MODNAM, const int& MTMOD, const int& NELE, const int& /*NGPS*/,
            const int& NGQ, const int& NWG, const int& NWA, const int& IGRP, const int& IOUT,
            const int& LSTCTL, const int& NGR, const int& MODEX) {
  // Orders outside 1 to 5 have no entry in the weight table, and the words counted back from NWG
  // need a block of at least 25. The product is formed in 64 bits so that it cannot overflow
  // before the comparison with NWA.
  if (NGR < 1 || NGR > 5 || NWG < 25 || int64_t{NGR} * NWG > NWA || NGQ < 11) {
    static constexpr int kCode = 1, kUnits = 3;
    static constexpr double kNone = 0.0;
    ERRMSG(kCode, IGRP, NGR, kNone, kNone,
           "STRESS LISTING OF ELEMENT GROUP " + std::to_string(IGRP) +
               " (SPACE FRAME): INTEGRATION ORDER " + std::to_string(NGR) +
               " OR STATION BLOCKS OF " + std::to_string(NWG) + " WORDS NOT SERVED",
           kUnits);
    std::abort();  // error 1 stops the run
  }
  const int v = LSTCTL;
  const bool fibreMat = MTMOD >= 3;
  // Materials without fibres get the resultant table whatever LSTCTL says. With fibres, 2 gives
  // resultants alone, 0 and 1 fibre stresses alone, 3 and 4 both tables, and -1 neither; 1 and 4
  // list each fibre instead of the corners.
  const bool resultTable = !fibreMat || v == 2 || v >= 3;
  const bool fibreTable = fibreMat && v != -1 && v != 2;
  const bool allFibres = v == 1 || v == 4;
  std::string name(MODNAM.substr(0, 20));
  // The titles print the name as five items of four characters, so a shorter name is padded with
  // blanks to the full 20.
  name.resize(20, ' ');
  F1<const int> INFEL(INFEL_), GPS(GPS_);
  F2<const double> WA(WA_, NWA);
  const int npts = std::min(NGR, 2);
  const auto section = [&](int e) {
    return Section(PROPG + static_cast<int64_t>(GPS(e) - 1) * NGQ, NGQ);
  };
  // Fibres are read only when the station blocks hold them all.
  const auto fibresFit = [&](const Section& sec) {
    // A block needs 25 words besides three for each fibre: 12 fibres fit when NWG is at least 61.
    return !sec.direct() && 25 + 3 * sec.fibreCount() <= NWG;
  };

  if (resultTable) {
    WRITE(IOUT,
          "('1'///28X,27('*')/28X,'*',25X,'*'/28X,'* LOCAL STRESS RESULTANTS *'/"
          "28X,'*  FOR ELEMENT GROUP',I3,'   *'/28X,'*  ',5A4,'   *'/28X,'*',25X,'*'/"
          "28X,27('*')//)",
          IGRP, ftextarr(name.data(), 4, 5));
    WRITE(IOUT,
          "(1X,'ELEM GPT  STATE',4X,'AXIAL-PR',5X,'SHEAR-QS',4X,'SHEAR-QT',4X,'MOMENT-MS',3X,"
          "'MOMENT-MT'/20X,'MOMENT-MWPG',2X,'TWIST-TSV',3X,'TWIST-TWPG',2X,'TWIST-TWAG',2X,"
          "'TOTAL-TR'/1X,77('-')//)");
    const unitio::EditList& elementLine = editList("(I10)");
    const unitio::EditList& row =
        editList("(6X,I2,1X,10A1,E11.4,4E12.4/9X,10A1,E11.4,4E12.4)");
    char flags[20];
    std::fill(flags, flags + 20, ' ');
    for (int e = 1; e <= NELE; ++e) {
      WRITE(IOUT, elementLine, INFEL(e));
      const Section sec = section(e);
      const double ps = sec.ssc(), pt = sec.tsc();
      const bool fit = fibresFit(sec);
      for (int g = 1; g <= npts; ++g) {
        const Points at(&WA(1, e), NWG, NGR, g);
        if (fibreMat && fit) {
          int base = 0;  // fibres before the segment
          for (int k = 1; k <= sec.nsg(); ++k) {
            // A segment that carries nothing has no fibres in the station block, so it is passed
            // over without moving base.
            if (!sec.carries(k)) continue;
            const int nst = sec.nstat(k), nly = sec.nlayr(k);
            if (k <= 20) {
              char flag = '.';
              if (MODEX != 2) {
                for (int cm = 1; cm <= 2; ++cm)
                  for (int cl = 1; cl <= 2; ++cl) {
                    const int m = cm == 1 ? 1 : nst, l = cl == 1 ? 1 : nly;
                    // Layers run fastest in the fibre numbering. With 3 layers, layer 1 of station
                    // 2 is fibre base + 4.
                    const Fibre f = fibreAt(at, base + (m - 1) * nly + l);
                    if (std::sqrt(f.sig * f.sig + 3.0 * f.tau * f.tau) > kYieldMark * f.sigy)
                      flag = 'P';
                  }
              }
              flags[k - 1] = flag;
            }
            // The count moves on for segments past the 20th too, although they have no flag.
            base += nst * nly;
          }
        }
        double r[7];
        // One call fetches the seven words NWG - 8 to NWG - 2; the last of them is the one
        // differentiated below.
        at.values(NWG - 8, 7, r);
        const double N = r[0], Qs = r[1], Qt = r[2], Ms = r[3], Mt = r[4], Tsv = r[5], Bm = r[6];
        const double dB = at.derivative(NWG - 2);
        const double Wword = at.value(NWG - 1), J0 = at.value(NWG);
        // The moment of the two shear forces with the lever arms pt and ps is taken into the first
        // twisting part.
        const double TSV = Tsv - Qs * pt + Qt * ps;
        // Dividing by the last station word turns the derivative in xi into one along the axis. A
        // zero word gives 0 instead of a division by zero.
        const double TWPG = J0 != 0.0 && dB != 0.0 ? -dB / J0 : 0.0;
        const double TWAG = fibreMat ? Wword * at.value(NWG - 11) : Wword;
        const double TR = TSV + TWPG + TWAG;
        WRITE(IOUT, row, g, ftextarr(flags, 1, 10), N, Qs, Qt, Ms, Mt, ftextarr(flags + 10, 1, 10),
              Bm, TSV, TWPG, TWAG, TR);
      }
    }
  }

  if (!fibreTable) return;
  WRITE(IOUT,
        "('1'///28X,24('*')/28X,'*',22X,'*'/28X,'*   LOCAL  STRESSES    *'/"
        "28X,'* FOR ELEMENT GROUP',I3,' *'/28X,'* ',5A4,' *'/28X,'*',22X,'*'/28X,24('*')//)",
        IGRP, ftextarr(name.data(), 4, 5));
  WRITE(IOUT,
        "(1X,'ELEM   GPT  SEG STAT LAYR STATE',6X,'AXIAL',9X,'SHEAR',8X,'EFFECTIVE'/1X,"
        "73('-')/)");
  const unitio::EditList& pointLine = editList("(I5,3X,I2)");
  const unitio::EditList& segLine = editList("(13X,I2)");
  const unitio::EditList& fibreLine = editList("(5X,10X,2(3X,I2),4X,A1,2X,3E14.6)");
  for (int e = 1; e <= NELE; ++e) {
    const Section sec = section(e);
    const bool fit = fibresFit(sec);
    for (int g = 1; g <= npts; ++g) {
      WRITE(IOUT, pointLine, INFEL(e), g);
      // An element whose fibres are not all held in its blocks still gets its point line, but no
      // segment or fibre lines.
      if (!fit) continue;
      const Points at(&WA(1, e), NWG, NGR, g);
      int base = 0;
      for (int k = 1; k <= sec.nsg(); ++k) {
        if (!sec.carries(k)) continue;
        const int nst = sec.nstat(k), nly = sec.nlayr(k);
        WRITE(IOUT, segLine, k);
        // The first two arguments pick the fibre and the last two are the numbers printed. In the
        // corner listing these are 1 or 2, not the true station and layer. The fibre index also
        // uses base, captured by reference.
        const auto row = [&](int m, int l, int statNo, int layrNo) {
          const Fibre f = fibreAt(at, base + (m - 1) * nly + l);
          double sig = f.sig, tau = f.tau, eff = std::sqrt(sig * sig + 3.0 * tau * tau);
          char state = '.';
          if (MODEX == 3 && eff > kYieldMark * f.sigy) {
            // Both components shrink by the same factor, which puts the point back on the yield
            // surface. With a yield stress of 200 and an effective stress of 250 the factor is 0.8
            // and 200 is printed.
            const double scale = f.sigy / eff;
            sig *= scale;
            tau *= scale;
            eff = f.sigy;
            state = 'P';
          }
          WRITE(IOUT, fibreLine, statNo, layrNo, ftextarr(&state, 1, 1), sig, tau, eff);
        };
        if (allFibres) {
          for (int m = 1; m <= nst; ++m)
            for (int l = 1; l <= nly; ++l) row(m, l, m, l);
        } else {
          // For 5 stations and 1 layer this lists stations 1 and 5 of layer 1, printed as 1 1 and
          // 2 1.
          for (int cm = 1; cm <= corners(nst); ++cm)
            for (int cl = 1; cl <= corners(nly); ++cl)
              row(cm == 1 ? 1 : nst, cl == 1 ? 1 : nly, cm, cl);
        }
        // This has to follow the rows of the segment, since they still count from the old base.
        base += nst * nly;
      }
    }
  }
}
