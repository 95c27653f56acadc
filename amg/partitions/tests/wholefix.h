// Whole-matrix partitions of generated matrices for the tests of the row lists, the boundary
// block and the partition products.
#pragma once

#include <vector>

#include "testsupport/matrixrows.h"

namespace wholefix {

// A symmetric matrix of rows with nc unknowns per node, in the library's full and upper-half
// forms.
struct System {
  fx::Rows m;
  fx::AmgForm full, upper;
  int nc = 1;
};
System systemOf(const fx::Rows& m, int nc);

// The lists of JSGRAPH and the boundary block as they stand, copied out.
struct Lists {
  std::vector<int> ngp;                    // 129 slots
  std::vector<std::vector<int>> interior;  // per part 1 .. np (index 0 unused)
  std::vector<int> boundary;
};
Lists listsNow(int np);

// One component: KMETBK of the full pattern into np parts, then GLGRPHPART1 on the upper half
// and GENCGMTRXABK with np groups. Several: GLGRPHPART (component 1's pattern, the node
// mapping) and GENCGMTRXABK. Returns the part vector of the rows; IMVPROD and IDERROR are set.
std::vector<int> partitionWhole(const System& s, int np, int& IMVPROD, int& IDERROR);

// Every row in one list; every stored entry of an interior row of part p in part p.
void expectInvariant(const System& s, const std::vector<int>& part, const Lists& l, int np);

}  // namespace wholefix
