// The input-error reporter.
#include "input/inperr.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "control/blocks.h"
#include "control/engfiles.h"
#include "control/errmsg.h"
#include "control/fileopen.h"
#include "control/msgstop.h"
#include "control/textnum.h"
#include "unitio/fio.h"
#include "unitio/fview.h"

namespace {

// Reports input that cannot be read or used, with the line it stands on, and stops the run. A
// failed read goes through inputReadStop to INPERR, which picks its text from this table by item
// number. Values that were read but cannot be accepted go from requireFinite through refuseValue
// to refuseInput, which hands the message to ERRMSG. Both paths print SOLOPT.LINECT, so a reader
// must advance that counter before it reads. The position in the table is the item number callers
// pass, so an entry inserted in the middle shifts those behind it.
constexpr std::array<std::string_view, 33> kItemText = {
    " Premature EOF in reading the header line",
    " Problem reading the header line",
    " Problem reading control parameters for a structure",
    " Problem reading control parameters for stiffness matrix",
    " Problem reading control parameters for solution (first line)",
    " Problem reading control parameters for solution (second line)",
    " Problem reading control parameters for eigenvalue analysis",
    " Problem reading old dynamics data format",
    " Problem reading new dynamics data format (first line)",
    " Problem reading new dynamics data format (second line)",
    " Problem reading direction cosines (2 lines)",
    " Problem reading nodal information",
    " Problem reading spring stiffnesses (2 lines)",
    " Problem reading control parameters for element group",
    " Problem reading user supplied element parameters",
    " Problem reading control terms for the strain-stress data",
    " Problem reading material properties",
    " Problem reading geometric properties for shell elements",
    " Problem reading material orientation angles",
    " Problem reading geometric data for beams",
    " Problem reading connectivities",
    " Problem reading hyperelastic material data",
    " Problem reading stress-strain data",
    " Problem reading load case title",
    " Problem reading control terms for initial deflections",
    " Problem reading step increments",
    " Problem reading time curve data",
    " Problem reading initial deflections",
    " Problem reading load information",
    " Problem reading control terms for initial stresses (strains)",
    " Problem reading initial stresses (strains)",
    " Problem reading control terms for load data",
    " Problem reading element numbers to which load set applies",
};

}  // namespace

// Items count from 1, so item 28 is entry 27. A number outside 1 to 33 gets the first text instead
// of reading past the table.
std::string_view inputErrorText(int item) {
  return kItemText[item >= 1 && item <= 33 ? item - 1 : 0];
}

// Writes the message to two units and returns, unless KIND is 2, which closes the files and ends
// the run.
void INPERR(const int& KIND, std::string_view NAME, const int& LINECT, const int& ITEM) {
  EngineState& E = engineState();
  const IounitBlock& U = E.IOUNIT;

  // "[NAME-III]", then the item's text behind its last non-blank column.
  char line[132];
  // Routine INISWA with item 31 gives "[INISWA- 31]", as I3 pads the number to three columns.
  unitio::WRITE(unitio::ftext(line, 132), "('[',A,'-',I3,']')", NAME, ITEM);
  int p = 0;
  LSTNBL(std::string_view(line, 132), 1, p);
  const std::string_view text = inputErrorText(ITEM);
  // The texts begin with a blank, which separates them from the bracket. What would pass column
  // 132 is cut off.
  for (size_t k = 0; k < text.size() && p + static_cast<int>(k) < 132; ++k) line[p + k] = text[k];
  int q = 0;
  LSTNBL(std::string_view(line, 132), 1, q);
  const std::string_view shown(line, static_cast<size_t>(q));

  unitio::WRITE(U.IUSUM, "(/,A,/,' Problem in the input file at line #',I10)", shown, LINECT);
  const int scr = E.STDUNI.SCRUNI;
  unitio::WRITE(scr, "(A,/,' Problem in the input file at line #',I10)", shown, LINECT);

  if (KIND != 2) return;
  // The files are closed only after both messages are written, since the first goes to IUSUM.
  CLSUNI(U.IUSUM, " ", "K");
  CLSFIL(U.IUOUT, U.IUINP, U.IURS, 4);
  STPRUN(" ");
}

// Adds the unit's own error text when a line was too long; any other status writes nothing.
void noteLongLine(int IOS) {
  if (IOS != unitio::IOS_LONGLINE) return;
  const EngineState& E = engineState();
  const std::string& what = unitio::unitLastError();
  unitio::WRITE(E.IOUNIT.IUSUM, "(/,1X,A)", what);
  unitio::WRITE(E.STDUNI.SCRUNI, "(1X,A)", what);
}

void inputReadStop(std::string_view ROUTINE, int ITEM, int IOS) {
  // Must come before INPERR, which does not return for kind 2.
  noteLongLine(IOS);
  INPERR(2, ROUTINE, engineState().SOLOPT.LINECT, ITEM);
  std::abort();  // kind 2 stops the run; INPERR does not return for it
}

void refuseInput(int CODE, std::string_view RECORD, std::string_view WHAT) {
  const std::string ctx = std::string(RECORD) + " (LINE " +
                          std::to_string(engineState().SOLOPT.LINECT) + "): " + std::string(WHAT);
  ERRMSG(CODE, 0, 0, 0.0, 0.0, ctx, 3);
  // Every code used here is fatal; ERRMSG does not return for it.
  std::abort();
}

void refuseValue(std::string_view RECORD, int LINE, std::string_view WHAT, double VALUE,
                 std::string_view WHY) {
  char v[32];
  std::snprintf(v, sizeof v, "%.7G", VALUE);
  // After a record of several lines the counter stands on its last one. It is set back to the line
  // of the value because refuseInput prints the counter.
  engineState().SOLOPT.LINECT = LINE;
  refuseInput(1, RECORD, std::string(WHAT) + " = " + v + ", " + std::string(WHY));
}

// Stops at the first NaN or infinity, and with N = 0 checks nothing. The line follows from the
// position: with FIRSTLINE 40 and PERLINE 3, value 4 lies on 40 + 3 / 3 = 41. A PERLINE below 1
// counts as 1, which avoids a division by zero.
void requireFinite(std::string_view RECORD, std::string_view WHAT, const double* V_, int N,
                   int FIRSTLINE, int PERLINE) {
  F1<const double> V(V_, N);
  for (int k = 1; k <= N; ++k)
    if (!std::isfinite(V(k)))
      refuseValue(RECORD, FIRSTLINE + (k - 1) / std::max(PERLINE, 1),
                  std::string(WHAT) + " " + std::to_string(k), V(k), "NOT A FINITE NUMBER");
}
