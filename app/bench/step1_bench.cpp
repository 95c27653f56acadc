// The whole pre-processing run, "-step1": the program itself on a generated box study of
// n x n x n cells of six tetrahedra (n = 55 gives about a million, a 66 MB study file), clamped
// at the bottom with a force on top, with "-tet4" or "-tet10" and 1 or 8 threads. The box is
// meshed as a grid in label order, as the same grid made to look unstructured (scrambled), or
// by tetgen (skipped without it). Reported: wall time per run, and per run the child's
// processor seconds, peak memory and the microseconds per tetrahedron.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "benchrun.h"
#include "testsupport/tempdir.h"

namespace fs = std::filesystem;

namespace {

// The folder of the generated studies and the runs, removed when the program ends.
const fs::path& workDir() {
  static const testsupport::TempDir dir("step1_bench_");
  static const fs::path path = dir.path();
  return path;
}

std::string study(int n, benchrun::Mesh mesh) {
  return benchrun::boxStudy(workDir(), n, mesh);
}

// The tetrahedron records of a study file.
int64_t tetCount(const std::string& path) {
  std::ifstream in(path);
  int64_t n = 0;
  for (std::string line; std::getline(in, line);) n += line.rfind("TET4{", 0) == 0;
  return n;
}

struct Child {
  int status = -1;
  double cpuSeconds = 0;
  double peakMiB = 0;
};

Child runStep1(const std::string& path, const char* order, int threads) {
  Child c;
  const fs::path dir = fs::path(path).parent_path();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    setenv("OMP_NUM_THREADS", std::to_string(threads).c_str(), 1);
    if (!std::freopen("/dev/null", "w", stdout)) _exit(127);
    const std::string name = fs::path(path).filename().string();
    execl(TETSOLVE_EXE, TETSOLVE_EXE, name.c_str(), "-step1", order, static_cast<char*>(nullptr));
    _exit(127);
  }
  int st = 0;
  rusage use{};
  wait4(pid, &st, 0, &use);
  c.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  c.cpuSeconds = benchrun::cpuSeconds(use);
  c.peakMiB = benchrun::peakMiB(use);
  return c;
}

// Arguments: cells per edge, 4 or 10 nodes, threads, mesh (0 grid, 1 scrambled, 2 tetgen).
void BM_Step1(benchmark::State& state) {
  const auto mesh = static_cast<benchrun::Mesh>(state.range(3));
  const std::string path = study(static_cast<int>(state.range(0)), mesh);
  if (path.empty()) {
    state.SkipWithError("study generator failed");
    return;
  }
  state.SetLabel(mesh == benchrun::Mesh::kGrid        ? "grid"
                 : mesh == benchrun::Mesh::kScrambled ? "scrambled"
                                                      : "tetgen");
  const char* order = state.range(1) == 10 ? "-tet10" : "-tet4";
  double cpu = 0, peak = 0;
  double wall = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    const Child c = runStep1(path, order, static_cast<int>(state.range(2)));
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (c.status != 0) {
      state.SkipWithError("the run failed");
      break;
    }
    cpu += c.cpuSeconds;
    peak = std::max(peak, c.peakMiB);
  }
  state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
  state.counters["peak_MiB"] = peak;
  state.counters["study_MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
  // Per tetrahedron of the study (its tetrahedron records).
  state.counters["us_per_tet"] = benchmark::Counter(
      1e6 * wall / static_cast<double>(std::max<int64_t>(1, state.iterations())) /
      static_cast<double>(std::max<int64_t>(1, tetCount(path))));
}

BENCHMARK(BM_Step1)
    ->ArgsProduct({{20, 55}, {4, 10}, {1, 8}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
