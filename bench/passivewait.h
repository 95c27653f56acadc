// The OpenMP threads of a benchmark program wait passively, as in the program (which restarts
// itself for it), unless OMP_WAIT_POLICY or GOMP_SPINCOUNT is set: the runtime reads the
// policy as it loads, so the program starts itself again with it.
#pragma once

#include <unistd.h>

#include <cstdlib>

inline void restartWithPassiveWait(char** argv) {
  if (!std::getenv("OMP_WAIT_POLICY") && !std::getenv("GOMP_SPINCOUNT") &&
      setenv("OMP_WAIT_POLICY", "PASSIVE", 1) == 0)
    execv("/proc/self/exe", argv);
}
