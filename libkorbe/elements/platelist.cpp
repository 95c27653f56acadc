// Gauss-point listing of the membrane-plate and shell groups on the engine output listing.
#include <algorithm>
#include <cmath>
#include <string>

#include "control/blocks.h"
#include "control/geomops.h"
#include "control/workarr.h"
#include "elements/plate.h"
#include "elements/pltsec.h"
#include "unitio/fio.h"
#include "unitio/fview.h"

using unitio::editList;
using unitio::WRITE;

namespace {

constexpr double kDegree = 57.295780181884766;     // 57.29578 in single precision
constexpr double kSmallE = 9.999999682655225e-21;  // 1e-20 in single precision

// State character of a plastic point's state word: blank before any evaluation, "." elastic,
// "P" plastic.
char stateChar(const double& word) {
  // The word carries an integer put there by setIntInReal, so it has to be read back with
  // intInReal; its value as a double is not the state number.
  const int s = intInReal(word);
  return s == 1 ? '.' : s == 2 ? 'P' : ' ';
}

// The code text of a surface record's state word.
const char* surfaceCode(double word) {
  // Here the code is an ordinary number, unlike the word stateChar reads, so it is rounded to the
  // nearest integer. Each text is three characters long because the row prints it as 3A1.
  switch (static_cast<int>(std::lround(word))) {
    case 1:
      return "EL ";
    case 2:
      return "HY ";
    case 3:
      return "FT ";
    case 4:
      return "FC ";
    default:
      return "   ";
  }
}

}  // namespace

// MTMOD picks the table: 5 and 6 print the surface records, 4 the layered stresses, and both
// branches return early. The other codes print a membrane table and then a second table of moments
// and shear forces. The group words come from the engine's control blocks, so these must describe
// the same group as the WA passed in.
void SPRSHL(const int* LABELS_, const double* PROPM_, const double* PROPG_, const int* MPS_,
            const int* GPS_, const double* WA_, const int& NMP, const int& NGQ, const int& NWA) {
  const EngineState& S = engineState();
  const GrpctlBlock& G = S.GRPCTL;
  const int IOUT = S.IOUNIT.IUOUT, MTMOD = G.MTMOD, NELE = G.NELE, NWG = G.NWG;
  const int NGT = S.MPCPTR.NGT;
  // Never more points than an element's WA column holds.
  const int npt = NWG > 0 ? std::min(G.NPT, NWA / NWG) : 0;
  F1<const int> LABELS(LABELS_, NELE), MPS(MPS_, NELE), GPS(GPS_, NELE);
  F2<const double> WA(WA_, NWA);

  // 1. The group header.
  std::string name(G.MODNAM.view().substr(0, 20));
  // The title prints the name as 4A5 and so reads exactly 20 characters; a shorter name is filled
  // up with blanks.
  name.resize(20, ' ');
  WRITE(IOUT,
        "('1'///27X,24('*')/27X,'*',22X,'*'/27X,'* GAUSS POINT STRESSES *'/"
        "27X,'* FOR ELEMENT GROUP',I3,' *'/27X,'* ',4A5,' *'/27X,'*',22X,'*'/27X,24('*')///)",
        G.IGRP, unitio::ftextarr(name.data(), 5, 4));
  const unitio::EditList& elementLine = editList("(I10)");
  // With NWG = 16, point 3 starts at word 2 * 16 + 1 = 33 of the element's column.
  auto point = [&](int p, int e) { return &WA((p - 1) * NWG + 1, e); };

  // The surface records of the curve-based shell materials.
  if (MTMOD == 5 || MTMOD == 6) {
    WRITE(IOUT,
          "(' EL.  GPT. T/B    ANGM       SIG1       SIG2',7X,"
          "'TAU       SIGP1      SIGP2       ANG     FSI',7X,'MS'/1X,104('-')//)");
    const unitio::EditList& row =
        editList("(3X,I5,4X,A1,F9.2,3X,5(1PE11.3),0PF8.2,2X,1PE10.3,2X,3A1)");
    for (int e = 1; e <= NELE; ++e) {
      WRITE(IOUT, elementLine, LABELS(e));
      const double angm = NWG >= 1 ? WA(NWG, e) : 0.0;
      // A point holds two records of five words, the top one first. With NWG below 10 only the
      // element labels are printed.
      for (int p = 1; p <= npt && NWG >= 10; ++p)
        for (int side = 0; side < 2; ++side) {
          F1<const double> R(point(p, e) + 5 * side, 5);
          double p1 = 0, p2 = 0, phi = 0;
          ANGLE(&R(1), p1, p2, phi);
          WRITE(IOUT, row, p, side == 0 ? "T" : "B", angm, R(1), R(2), R(3), p1, p2,
                phi * kDegree + angm, R(4), unitio::ftextarr(surfaceCode(R(5)), 1, 3));
        }
    }
    return;
  }

  // Stresses at the bottom and the top thickness point of the layered plates.
  if (MTMOD == 4) {
    WRITE(IOUT,
          "(' ELEM. GPT.  STR.STATE',14X,'SIGMA-X1    SIGMA-X2',4X,'TAU-X12    EQ.STRESS'/"
          "1X,79('-')//)");
    const unitio::EditList& first = editList("(4X,I5,3X,A20,4E12.4)");
    const unitio::EditList& further = editList("(32X,4E12.4)");
    // Stepping by ngt - 1 visits just the two outer points: ngt = 5 gives k = 1 and 5. A single
    // point needs a step of 1, since a step of 0 would never leave the loop.
    const int ngt = std::max(NGT, 1), step = ngt == 1 ? 1 : ngt - 1;
    const int words = 8 * ngt;
    for (int e = 1; e <= NELE; ++e) {
      WRITE(IOUT, elementLine, LABELS(e));
      for (int p = 1; p <= npt && NWG >= words; ++p) {
        F2<const double> L(point(p, e), 8, ngt);
        std::string states(20, ' ');
        // The text has room for 20 states, the width of the A20 field; states of further thickness
        // points are not shown.
        for (int k = 0; k < std::min(ngt, 20); ++k) states[k] = stateChar(L(8, k + 1));
        for (int k = 1; k <= ngt; k += step) {
          const double sx = L(1, k), sy = L(2, k), txy = L(3, k);
          // The plane-stress von Mises value: a pure shear of 10 gives sqrt(300), about 17.3.
          const double seq = std::sqrt(sx * sx + sy * sy - sx * sy + 3.0 * txy * txy);
          if (k == 1)
            WRITE(IOUT, first, p, unitio::ftext(states.data(), 20), sx, sy, txy, seq);
          else
            WRITE(IOUT, further, sx, sy, txy, seq);
        }
      }
    }
    return;
  }

  // Membrane resultants, with the state and the yield function of the resultant plasticity.
  F2<const double> PROPM(PROPM_, std::max(NMP, 1)), PROPG(PROPG_, std::max(NGQ, 1));
  const bool ivanovTable = MTMOD == 3;
  if (ivanovTable) {
    WRITE(IOUT,
          "(' ELEM. GPT.  STR.STATE    NORMAL-X    NORMAL-Y  ','  SHEAR-XY    YIELD FUNCT.'/"
          "1X,79('-')//)");
  } else {
    WRITE(IOUT, "(' EL.  GPT.    NORMAL-X    NORMAL-Y    SHEAR-XY'/1X,46('-')//)");
  }
  const unitio::EditList& membrane =
      editList(ivanovTable ? "(4X,I5,5X,A1,7X,3E12.4,3X,E12.4)" : "(3X,I5,3X,3E12.4)");
  for (int e = 1; e <= NELE; ++e) {
    WRITE(IOUT, elementLine, LABELS(e));
    // These stay at zero when the property sets are too short, and SECYLD then returns -1 rather
    // than dividing by zero.
    double N0 = 0.0, M0 = 0.0;
    if (ivanovTable && NMP >= 3 && NGQ >= 2) {
      N0 = PROPM(3, MPS(e)) * PROPG(2, GPS(e));
      // This equals yield stress times thickness squared over 4, as in the section kernels: 240
      // and 10 give N0 = 2400 and M0 = 6000.
      M0 = 0.25 * PROPG(2, GPS(e)) * N0;
    }
    for (int p = 1; p <= npt && NWG >= 8; ++p) {
      F1<const double> R(point(p, e), NWG);
      if (ivanovTable) {
        const char state[2] = {stateChar(R(NWG)), '\0'};
        WRITE(IOUT, membrane, p, state, R(1), R(2), R(3), SECYLD(&R(1), N0, M0, kSmallE));
      } else {
        WRITE(IOUT, membrane, p, R(1), R(2), R(3));
      }
    }
  }

  // Moments and shear forces.
  WRITE(IOUT,
        "('1'///' EL.  GPT.    MOMENT-X    MOMENT-Y    TWIST-XY','    SHEAR-XZ    SHEAR-YZ'/"
        "1X,70('-')//)");
  const unitio::EditList& moments = editList("(3X,I5,3X,5E12.4)");
  for (int e = 1; e <= NELE; ++e) {
    WRITE(IOUT, elementLine, LABELS(e));
    for (int p = 1; p <= npt && NWG >= 8; ++p) {
      F1<const double> R(point(p, e), 8);
      WRITE(IOUT, moments, p, R(4), R(5), R(6), R(7), R(8));
    }
  }
}
