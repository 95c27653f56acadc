// Solver names.
#include "front/solvers.h"

namespace amg {

std::string_view solverName(int ISOLVER) {
  static constexpr std::string_view kNames[7] = {
      "               ", "JACOBI-CG      ", "SSOR-CG        ", "AMG-CG         ",
      "JACOBI-BICGSTAB", "SSOR-BICGSTAB  ", "AMG-BICGSTAB   "};
  // Slot 0 holds 15 blanks, so a code such as 0 or 7 lands there, never outside the table.
  return kNames[isSolverCode(ISOLVER) ? ISOLVER : 0];
}

}  // namespace amg
