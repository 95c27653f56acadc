// Reordering of the rows by solution component.
#include "kernels/reorder.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "amg/apamg.h"
#include "front/alloc.h"
#include "kernels/blocks.h"
#include "unitio/fview.h"

namespace amg {

// Splits the entries of each row into three groups by comparing the component of the column with
// that of the row, in parallel over blocks of rows. A first pass copies the off-diagonal entries
// into scratch and counts the groups. The counts give the two bounds, and a second pass writes the
// row back from scratch only if it was out of order. A block writes only to the positions of its
// own rows, so the threads need no locking.
void REARRMTX(double* A_, const int* IA_, int* JA_, const int& N, const int* IU_, int* ILOEND_,
              int* IUPSTR_, const int& NTHRW, const int& ITERINF, int& IDERROR,
              const int* /*IOPT*/) {
  const F1<double> A(A_);
  const F1<const int> IA(IA_), IU(IU_);
  const F1<int> JA(JA_), ILOEND(ILOEND_), IUPSTR(IUPSTR_);
  if (N < 1) return;
  int longest = 0;
  for (int i = 1; i <= N; ++i) longest = std::max(longest, IA(i + 1) - IA(i));
  const BlockSplit split = splitRange(1, N, NTHRW);
  // Shared by the team; threads only ever set it. IDERROR itself is written once, after the region
  // has joined.
  std::atomic<bool> failed{false};
  constexpr const char* kLabel = "REARRMTX ASM1 ALW1 AUP1 SAME1 LOWER1 UPPER1";

#pragma omp parallel num_threads(teamFor(split.nb))
  {
    // The off-diagonal entries of the current row: value, column and group (0 lower, 1 same,
    // 2 higher).
    Alloc1<double> value;
    Alloc1<int32_t> column, group;
    int err = 0;
    const bool ready = allocChecked(value, longest, kLabel, ITERINF, err) &&
                       allocChecked(column, longest, kLabel, ITERINF, err) &&
                       allocChecked(group, longest, kLabel, ITERINF, err);
    if (!ready) failed.store(true, std::memory_order_relaxed);
#pragma omp for schedule(static) nowait
    for (int64_t b = 1; b <= split.nb; ++b) {
      // A thread without scratch still has to enter the work-shared loop like the rest of its
      // team, so it passes over its blocks here.
      if (!ready) continue;
      for (int64_t i = split.lo(b); i <= split.hi(b); ++i) {
        const int k = IU(i), first = IA(i), n = IA(i + 1) - first - 1;
        int countBuf[3] = {0, 0, 0};
        const F1<int> counts(countBuf, 3);  // entries of the lower, same and higher group
        bool grouped = true;
        int last = 0;
        for (int q = 1; q <= n; ++q) {
          const int p = first + q, m = IU(JA(p));
          const int g = m < k ? 0 : (m == k ? 1 : 2);
          value(q) = A(p);
          column(q) = JA(p);
          group(q) = g;
          ++counts(g + 1);
          // Stays true while the group numbers never decrease along the row, so 0 0 1 2 passes and
          // 0 2 1 does not.
          grouped = grouped && g >= last;
          last = g;
        }
        // With first = 10 and 2 lower, 1 same and 2 higher entries, ILOEND is 12 and IUPSTR is 14.
        // Both are set before the early exit below, because rows already in order need them too.
        ILOEND(i) = first + counts(1);
        IUPSTR(i) = first + counts(1) + counts(2) + 1;
        if (grouped) continue;
        int p = first + 1;
        // One scan of the scratch per group keeps the old order within each group. Reading from
        // scratch matters, as A and JA are being overwritten.
        for (int g = 0; g <= 2; ++g) {
          for (int q = 1; q <= n; ++q) {
            if (group(q) != g) continue;
            A(p) = value(q);
            JA(p) = column(q);
            ++p;
          }
        }
      }
    }
  }
  if (failed.load()) IDERROR = kApamgAllocFailed;
}

}  // namespace amg
