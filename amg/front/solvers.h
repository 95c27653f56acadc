// The solver codes of ISOLVER.
#pragma once

#include <string_view>

namespace amg {

// 1..6 (the codes CHKINPUT accepts).
inline bool isSolverCode(int ISOLVER) {
  return ISOLVER >= 1 && ISOLVER <= 6;
}
// The AMG-preconditioned solvers, 3 and 6.
inline bool isAmgSolver(int ISOLVER) {
  return ISOLVER == 3 || ISOLVER == 6;
}
// The BiCGStab family, 4..6.
inline bool isBicgstab(int ISOLVER) {
  return ISOLVER >= 4 && ISOLVER <= 6;
}
// The printed name of a solver code, 15 characters ("AMG-CG         "); 15 blanks for a code
// outside 1..6.
std::string_view solverName(int ISOLVER);

}  // namespace amg
