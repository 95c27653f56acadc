// The input-error reporter of the engine input and the record reader that the input routines
// share.
#pragma once

#include <string_view>
#include <utility>

#include "control/blocks.h"
#include "unitio/fio.h"

// Reports a failed read of the engine input file: "[NAME-III]" with the item's text and the
// line LINECT, on the summary file and on the screen. KIND 2 then closes the summary file
// (kept), the listing, the input and the restart file (deleted) and stops the run; any other
// kind returns. Items outside 1 .. 33 are reported with the text of item 1.
void INPERR(const int& KIND, std::string_view NAME, const int& LINECT, const int& ITEM);

// The text of input-error item ITEM (the text of item 1 for codes outside 1 .. 33).
std::string_view inputErrorText(int item);

// Reads one record of the engine input on unit IUNIT with the edit list FMT (a text or a
// parsed unitio::EditList). An end of file or a field that cannot be read ends the run through
// INPERR with kind 2, the routine name ROUTINE, the current input line LINECT and ITEM. The
// caller counts the lines before.
template <class F, class... A>
void readInputRecord(std::string_view ROUTINE, int ITEM, int IUNIT, const F& FMT, A&&... items) {
  const int ios = unitio::READ(IUNIT, FMT, std::forward<A>(items)...);
  if (ios != 0) INPERR(2, ROUTINE, engineState().SOLOPT.LINECT, ITEM);
}

// Stops the run with engine error CODE for input that the engine cannot use: the context
// names the record, its line (the current LINECT) and what is wrong, for example
// "NODE RECORD (LINE 12): LABEL 0 OUTSIDE 1 .. 18".
[[noreturn]] void refuseInput(int CODE, std::string_view RECORD, std::string_view WHAT);
