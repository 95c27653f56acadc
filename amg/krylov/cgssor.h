// The Jacobi/SSOR CG (CG_SSOR, declared with the other drivers in krylov/drivers.h): its seam
// for tests.
#pragma once

namespace amg {

// Called, when set, once per iteration after the search direction is formed: the iteration
// over all cycles, the iteration of the current cycle (1 after a restart) and whether beta
// entered the direction (false: p = z).
using CgSsorProbe = void (*)(int ITOTAL, int k, bool withBeta);
CgSsorProbe& cgSsorProbe();

}  // namespace amg
