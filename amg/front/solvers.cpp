// Solver names and the answer of a solver that is not built yet.
#include "front/solvers.h"

#include <string>

#include "amg/apamg.h"
#include "front/screen.h"

namespace amg {

std::string_view solverName(int ISOLVER) {
  static constexpr std::string_view kNames[7] = {
      "               ", "JACOBI-CG      ", "SSOR-CG        ", "AMG-CG         ",
      "JACOBI-BICGSTAB", "SSOR-BICGSTAB  ", "AMG-BICGSTAB   "};
  return kNames[isSolverCode(ISOLVER) ? ISOLVER : 0];
}

void solverNotAvailable(const int& ISOLVER, const int& ITERINF, int& IDERROR) {
  IDERROR = kApamgNotAvailable;
  if (ITERINF == -99) return;
  std::string line("SOLVER NOT AVAILABLE (IDERROR=999): ");
  line.append(solverName(ISOLVER));
  screenText(line);
}

}  // namespace amg
