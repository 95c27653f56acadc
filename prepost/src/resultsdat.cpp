// Results catalogue reader (queries; the reader itself follows).
#include "prepost/resultsdat.h"

// Answers PLTD queries without any catalogue behind them: resultsDatInit reports failure, so a
// query with valid arguments empties out and returns RESULTSDAT_FAIL, never a text.
int resultsDatInit(int) { return RESULTSDAT_FAIL; }
int resultsDatNddtPltd(char* out, int capacity, int resultId) {
  if (out && capacity > 0) out[0] = '\0';
  if (resultId == 0 || (capacity > 0 && !out)) return RESULTSDAT_BADARG;
  return resultsDatInit(0) != 0 ? RESULTSDAT_FAIL : RESULTSDAT_NOTFOUND;
}
int resultsDatEldtPltd(char* out, int capacity, int resultId) {
  return resultsDatNddtPltd(out, capacity, resultId);
}
