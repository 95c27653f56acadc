// The split of the equations by solution component.
#include "setup/splitiu.h"

#include "setup/prec.h"
#include "unitio/fview.h"

namespace amg {

void SPLITIU(const int* IU_, const int& N, int* ICID_, int* ID1, int* ID2, int* ID3, int* ID4,
             int* ID5, int* ID6) {
  F1<const int> IU(IU_);
  F1<int> ICID(ICID_);
  Six<int*> ID(ID1, ID2, ID3, ID4, ID5, ID6);
  int c1 = 0, c2 = 0, c3 = 0, c4 = 0, c5 = 0, c6 = 0;
  Six<int> count(c1, c2, c3, c4, c5, c6);
  for (int i = 1; i <= N; ++i) {
    const int k = IU(i);
    if (k < 1 || k > 6) continue;
    // The count is raised before it is used, so list positions start at 1: IU = 2, 1, 2 gives ICID
    // = 1, 1, 2, with ID1 = 2 and ID2 = 1, 3.
    const int j = ++count(k);
    ICID(i) = j;
    F1<int>(ID(k))(j) = i;
  }
}

}  // namespace amg
