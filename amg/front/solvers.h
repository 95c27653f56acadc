// The solver codes of ISOLVER and the answer of a solver that is not built yet.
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

// A solver or multigrid test that is not built yet: IDERROR (or the test's status) 999 and,
// unless ITERINF is -99, the line "SOLVER NOT AVAILABLE (IDERROR=999): " with the solver's name.
void solverNotAvailable(const int& ISOLVER, const int& ITERINF, int& IDERROR);

}  // namespace amg
