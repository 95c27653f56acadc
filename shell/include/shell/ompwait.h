// How the OpenMP threads of the program (and of the benchmark programs, which run as it does)
// wait between parallel regions and at barriers. The runtime reads its wait settings once, as
// it loads, so a program that sets them starts itself again.
//
// The runtime's default spins for milliseconds after every region: on a machine shared with
// other jobs the idle threads take the processors from the thread that carries on, and a run on
// 8 threads took twenty times as long as on one. Sleeping at once costs a wake-up (tens of
// microseconds) at every region and barrier, which the many short regions of an engine run pay
// again and again. The threads therefore spin for about as long as a wake-up takes, and then
// sleep.
#pragma once

#include <unistd.h>

#include <cstdlib>

// Spins before a waiting thread sleeps (the runtime counts about 100 to a microsecond).
inline constexpr const char* kOmpSpinCount = "2000";

// Unless the user chose a wait policy or spin count, the process starts itself again with the
// short spin; when that fails it runs on as it is.
inline void restartWithShortSpin(char** argv) {
  if (std::getenv("OMP_WAIT_POLICY") || std::getenv("GOMP_SPINCOUNT")) return;
  if (setenv("GOMP_SPINCOUNT", kOmpSpinCount, 1) != 0) return;
  execv("/proc/self/exe", argv);
}
