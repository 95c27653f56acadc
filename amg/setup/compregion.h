// The side-by-side coarsening of the components of a system of several components (both
// families, one template over the value type T): one region of NTHREAD threads deals the
// components out in IPORD order by a static schedule (each thread one contiguous run); per
// component, a diagonal one is stored as its diagonal (status -110, NTHBK(k) = its rows), any
// other gets its work arrays, its level-1 values negated when its sign flag is 1, and its
// coarsening passes with the check and the repairs on NTHSTUP(k) threads of its own. A
// component without equations is absent and not touched. The single section, when given, runs
// once on the first thread that has finished its run of components (a thread without one at
// once), beside the others' coarsening; it has its own error word. A section that takes two
// threads has a thread of the region more, which waits for the section's tasks.
//
// No word is shared by the components: each has its own status, LU flag, minimum level size,
// factor tables, repair factors, maxima, error word and regrown flag. After the region the
// words are merged in component order: IDERROR by priority 2001 > 604 > 1 > 0 (1 when a
// component's value storage was regrown; 0 when a component is not suitable for AMG and
// nothing ranks higher; otherwise the value on entry), the maxima by max, the driver's working
// row factor by max. The factor tables of the first coarsened component (all are equal) go to
// the context's ESTR/ESDP.
#pragma once

#include <array>
#include <functional>

#include "setup/recovery.h"

namespace amg {

template <class T>
struct ComponentRegion {
  int NSYS = 1;
  int NTHREAD = 1;                       // threads of the region
  std::array<int, 6> NTHSTUP{};          // threads of each component's coarsening
  std::array<int, 6> IDNGTV{};           // sign flags: 1 negates level 1 before the coarsening
  std::array<bool, 6> diagonal{};        // the component's rows hold only their diagonal
  const double* A = nullptr;             // the system matrix (read for diagonal components)
  const int* IA = nullptr;
  std::array<ComponentCoarsening<T>, 6> comp;  // comp[k-1]: component k (N 0 = absent)
  // Work of the single section (not run once an allocation has failed); its arguments are the
  // section's error word, merged with the components' words, its thread count, and what it
  // calls when it no longer needs its second thread (which then goes to the components).
  std::function<void(int& IDERROR, int THREADS, const std::function<void()>& SPARE)> single;
  // The single section can use a second thread (a second partition of its own): the component
  // with most threads, when it has two or more, lends it one for the section's span.
  bool singleTakesTwo = false;
};

// The region, then the merge into IDERROR, CMPLXMX, CMPLXSMX and the working row factor.
template <class T>
void setupComponents(ComponentRegion<T>& r, int& IDERROR, T& CMPLXMX, T& CMPLXSMX,
                     typename AmgPrec<T>::Sizing& FACIAW);

}  // namespace amg
