// The whole run of the program, study to results database, on generated boxes of n x n x n
// cells of six 10-node tetrahedra ((2n + 1)^3 nodes: n = 27 gives 166k nodes, n = 50 about a
// million), clamped at the bottom with a force on top, on 1 and 8 threads. The phases are timed
// from the program's screen lines (unbuffered, read through a pipe as they come):
//   read     start to "Reading the study file" (the probe parses the study)
//   pre      to "Writing the engine input file." (materials, mesh check, order, constraints, loads)
//   input    to "Starting the finite-element engine." (the engine input file)
//   engine   to "forming the element matrices." (the engine reads its input, numbers, sizes)
//   elements to "factorising the stiffness matrix." (element matrices and assembly)
//   solve    to "Job progress by load step"
//   listing  to "Reading the results of the engine." (step listing, engine end)
//   post     to the end of the process (results database, clean-up)
// Reported per run: those seconds, the wall time, the processor seconds and the peak resident
// memory of the process, the wall microseconds per node, and the one-minute load average of the
// machine as the run started (figures from a machine shared with other jobs are slower, on many
// threads most). The third argument 1 runs with
// OMP_WAIT_POLICY=ACTIVE instead of the program's own short spin.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "benchrun.h"
#include "testsupport/tempdir.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The folder of the generated studies and the runs, removed when the program ends.
const fs::path& workDir() {
  static const testsupport::TempDir dir("fullrun_bench_");
  static const fs::path path = dir.path();
  return path;
}

std::string study(int n) { return benchrun::boxStudy(workDir(), n); }

// The screen lines that open each phase after the first, in order.
const char* const kMarks[] = {"Reading the study file",
                              "Writing the engine input file.",
                              "Starting the finite-element engine.",
                              "forming the element matrices.",
                              "factorising the stiffness matrix.",
                              "Job progress by load step",
                              "Reading the results of the engine."};
const char* const kPhases[] = {"read", "pre", "input", "engine", "elements", "solve", "listing",
                               "post"};
constexpr int kMarkCount = sizeof kMarks / sizeof kMarks[0];

// The one-minute load average of the machine.
double loadAverage() {
  double load = 0.0;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = 0.0;
    std::fclose(f);
  }
  return load;
}

struct Run {
  int status = -1;
  double load = 0;
  double wall = 0, cpu = 0, peakMiB = 0;
  long nodes = 0;
  double phase[kMarkCount + 1] = {};
  bool complete = false;  // every mark seen
};

Run fullRun(const std::string& path, int threads, bool activeWait) {
  Run r;
  int out[2];
  if (pipe(out) != 0) return r;
  r.load = loadAverage();
  const Clock::time_point t0 = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    if (chdir(fs::path(path).parent_path().c_str()) != 0) _exit(127);
    setenv("OMP_NUM_THREADS", std::to_string(threads).c_str(), 1);
    if (activeWait) setenv("OMP_WAIT_POLICY", "ACTIVE", 1);
    dup2(out[1], 1);
    close(out[1]);
    const std::string name = fs::path(path).filename().string();
    execl(TETSOLVE_EXE, TETSOLVE_EXE, name.c_str(), "-tet10", "-output", "job",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  FILE* in = fdopen(out[0], "r");
  std::vector<Clock::time_point> at(kMarkCount + 1, t0);
  int next = 0;
  char line[4096];
  while (in && std::fgets(line, sizeof line, in)) {
    const Clock::time_point now = Clock::now();
    const std::string text = line;
    long nodes = 0;
    if (std::sscanf(line, " 10-node tetrahedra: %*d active nodes and %*d mid-side nodes, %ld", &nodes) == 1)
      r.nodes = nodes;
    if (next < kMarkCount && text.find(kMarks[next]) != std::string::npos) at[++next] = now;
  }
  if (in) std::fclose(in);
  int st = 0;
  rusage use{};
  wait4(pid, &st, 0, &use);
  const Clock::time_point end = Clock::now();
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.complete = next == kMarkCount;
  r.wall = std::chrono::duration<double>(end - t0).count();
  r.cpu = benchrun::cpuSeconds(use);
  r.peakMiB = benchrun::peakMiB(use);
  for (int k = 0; k <= kMarkCount; ++k) {
    const Clock::time_point until = k < kMarkCount ? at[k + 1] : end;
    r.phase[k] = std::chrono::duration<double>(until - at[k]).count();
  }
  return r;
}

// Arguments: cells per edge, threads, active waiting (0 or 1).
void BM_FullRun(benchmark::State& state) {
  const std::string path = study(static_cast<int>(state.range(0)));
  if (path.empty()) {
    state.SkipWithError("study generator failed");
    return;
  }
  Run last;
  for (auto _ : state) {
    last = fullRun(path, static_cast<int>(state.range(1)), state.range(2) != 0);
    if (last.status != 4 || !last.complete) {
      state.SkipWithError("the run did not end as a full run");
      return;
    }
    state.SetIterationTime(last.wall);
  }
  for (int k = 0; k <= kMarkCount; ++k) state.counters[kPhases[k]] = last.phase[k];
  state.counters["cpu_s"] = last.cpu;
  state.counters["peak_MiB"] = last.peakMiB;
  state.counters["nodes"] = static_cast<double>(last.nodes);
  state.counters["load"] = last.load;
  if (last.nodes > 0) state.counters["us_per_node"] = 1e6 * last.wall / last.nodes;
}

BENCHMARK(BM_FullRun)
    ->Args({27, 1, 0})
    ->Args({27, 8, 0})
    ->Args({27, 8, 1})
    ->Args({50, 1, 0})
    ->Args({50, 8, 0})
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
