// The split of the equations by solution component.
#pragma once

namespace amg {

// For i = 1..N in order, with k = IU(i) in 1..6: ICID(i) := the count of equations of
// component k met so far (i included) and IDk(ICID(i)) := i. An equation whose IU is outside
// 1..6 is skipped and its ICID entry left as it was. Each list must have room for every
// equation of its component; N <= 0 does nothing.
void SPLITIU(const int* IU, const int& N, int* ICID, int* ID1, int* ID2, int* ID3, int* ID4,
             int* ID5, int* ID6);

}  // namespace amg
