// The input-error reporter of the engine input and the record reader that the input routines
// share.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "control/blocks.h"
#include "unitio/fio.h"
#include "unitio/units.h"

// Reports a failed read of the engine input file: "[NAME-III]" with the item's text and the
// line LINECT, on the summary file and on the screen. KIND 2 then closes the summary file
// (kept), the listing, the input and the restart file (deleted) and stops the run; any other
// kind returns. Items outside 1 .. 33 are reported with the text of item 1.
void INPERR(const int& KIND, std::string_view NAME, const int& LINECT, const int& ITEM);

// The text of input-error item ITEM (the text of item 1 for codes outside 1 .. 33).
std::string_view inputErrorText(int item);

// A failed read of the engine input with status IOS: a line longer than the record reader
// takes is named first (file and line, on the summary file and the screen), then INPERR with
// kind 2 stops the run with ROUTINE, the current input line LINECT and ITEM.
[[noreturn]] void inputReadStop(std::string_view ROUTINE, int ITEM, int IOS);
// For a read of status IOS that met a line longer than the record reader takes: the line
// naming the file and the line number (unitio's account of it), on the summary file and the
// screen. Any other status writes nothing.
void noteLongLine(int IOS);

// Reads one record of the engine input on unit IUNIT with the edit list FMT (a text or a
// parsed unitio::EditList). An end of file or a field that cannot be read ends the run through
// inputReadStop with the routine name ROUTINE and ITEM. The caller counts the lines before.
template <class F, class... A>
void readInputRecord(std::string_view ROUTINE, int ITEM, int IUNIT, const F& FMT, A&&... items) {
  const int ios = unitio::READ(IUNIT, FMT, std::forward<A>(items)...);
  if (ios != 0) inputReadStop(ROUTINE, ITEM, ios);
}

// Reads COUNT records of the engine input on unit IUNIT, one line each, as readInputRecord
// would one after the other, with the parsing on the team: the lines are taken in order on
// this thread, a block at a time; PARSE(j, line) turns record j (1 .. COUNT) into its values
// (with unitio::READ from the line) and returns the read status, on any thread and touching
// only what belongs to record j; then, in record order on this thread, LINECT advances by
// LINES, a failed read or a line that could not be taken stops the run through inputReadStop
// with ROUTINE and ITEM, and CHECK(j) takes the record. Messages, their order and the line
// numbers in them are those of the record-by-record reading.
template <class Parse, class Check>
void readInputRecords(std::string_view ROUTINE, int ITEM, int IUNIT, int COUNT, int LINES,
                      int& LINECT, const Parse& PARSE, const Check& CHECK) {
  constexpr int kBlock = 16384;
  std::string text;
  std::vector<size_t> start;
  std::vector<int> status;
  for (int first = 1; first <= COUNT; first += kBlock) {
    const int n = std::min(kBlock, COUNT - first + 1);
    text.clear();
    start.assign(1, 0);
    int taken = 0, failed = 0;
    for (; taken < n; ++taken) {
      std::string_view rec;
      if (const int ios = unitio::unitReadLine(IUNIT, rec); ios != 0) {
        failed = ios;
        break;
      }
      text.append(rec);
      start.push_back(text.size());
    }
    status.assign(static_cast<size_t>(taken), 0);
    const std::string_view all = text;
#pragma omp parallel for schedule(dynamic, 512) if (taken >= 2048)
    for (int k = 0; k < taken; ++k)
      status[k] = PARSE(first + k, all.substr(start[k], start[k + 1] - start[k]));
    for (int k = 0; k < n; ++k) {
      LINECT += LINES;
      if (const int ios = k < taken ? status[k] : failed; ios != 0)
        inputReadStop(ROUTINE, ITEM, ios);
      CHECK(first + k);
    }
  }
}

// Stops the run with engine error CODE for input that the engine cannot use: the context
// names the record, its line (the current LINECT) and what is wrong, for example
// "NODE RECORD (LINE 12): LABEL 0 OUTSIDE 1 .. 18".
[[noreturn]] void refuseInput(int CODE, std::string_view RECORD, std::string_view WHAT);

// Stops the run with engine error 1 for the value VALUE of the input on line LINE: the context
// names the record, the line, what the value is and why it is refused, for example
// "MATERIAL SET 1 OF ELEMENT GROUP 2 (LINE 40): YOUNG'S MODULUS = -2400, MUST BE ABOVE 0".
[[noreturn]] void refuseValue(std::string_view RECORD, int LINE, std::string_view WHAT,
                              double VALUE, std::string_view WHY);

// Refuses (refuseValue) the first of the N values V that is not a finite number, as "WHAT k"
// (k = 1 .. N). The values stand PERLINE to a line, the first on line FIRSTLINE.
void requireFinite(std::string_view RECORD, std::string_view WHAT, const double* V, int N,
                   int FIRSTLINE, int PERLINE);
