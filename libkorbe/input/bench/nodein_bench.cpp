// The node part of the engine input for models of 100,000 and a million nodes in the layout of
// the program's own pre-processing (a large solid model with connection counts, one support
// set): the input phase from its start up to the element groups, that is the control
// records, the node-level layout, the node records with their checks, the support codes and
// the node tables on the post-processing file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/engfiles.h"
#include "control/engstop.h"
#include "input/inphas.h"
#include "testsupport/tempdir.h"
#include "unitio/units.h"

namespace {

namespace fs = std::filesystem;

struct Halt {};

// The element-group input: the benchmark ends the phase there.
void haltAtGroups(const int&, const int&, const int&, const int&, const int&, const int&,
                  const int&, const int&, const int&, const int&, int&, const int&, const int&,
                  const int&, int&, const int&, int&, int&, int&, int&, const int&, const int&,
                  const int&, const int&, const int&, const int&, const int&, const int*, int*,
                  int*, int*, const int*, double*, const int&, double*, double*, const int*) {
  throw Halt{};
}

// The folder of the input files and the engine's files, removed when the program ends.
const fs::path& dir() {
  static const testsupport::TempDir folder("nodein_bench_");
  static const fs::path path = folder.path();
  return path;
}

// An input file of n nodes on a grid, every tenth on the support set.
std::string inputFile(int n) {
  const fs::path p = dir() / ("nodes" + std::to_string(n) + "_k.inp");
  if (fs::exists(p)) return p.string();
  std::FILE* f = std::fopen(p.c_str(), "w");
  std::fprintf(f, "KORBE  V.6.0.0\n Warpage analysis using Tetrahedral elements\n");
  std::fprintf(f, "%10d%10d%10d%10d%10d%10d%10d%5d%5d\n", 2, 5, n, 6 * n, n, 6 * n, 4, 26, 13);
  std::fprintf(f, "%10d%10d%10d%10d%10d%10d%10d%10d%10d\n", 1, 1, 0, 1, 0, 0, 0, 1, 0);
  std::fprintf(f, "%10d%10d%10d%20.7e%11.3e%11.3e%8.4f\n", 2, 1, -1, 1e-50, 1e-6, 1e-8, 1.0);
  std::fprintf(f, "    1   -1    2    1    0   50    0    0    1    0    1    1    0    0    1\n");
  std::fprintf(f, "%20.8e%20.8e%20.8e\n", 2.5e-3, 1.0, 1.0);
  std::fprintf(f, "    0    1    0    5   50    0    1.0000000000e-03    0.0000000000e+00    2\n");
  std::fprintf(f, "    0    0    0    0    0    0    0\n");
  std::fprintf(f, "  0.0000000e+00  0.0000000e+00   0.0000    0.0000\n");
  for (int i = 1; i <= n; ++i)
    std::fprintf(f, "%10d%20.11e%20.11e%20.11e%5d%5d%5d\n", i, 0.5 * (i % 100),
                 0.5 * ((i / 100) % 100), 0.5 * (i / 10000), i % 10 == 0 ? 1 : 0, 0, 13);
  std::fprintf(f, "%20.10e%20.10e%20.10e\n%20.10e%20.10e%20.10e%20.10e\n", 1e49, 1e49, 1e49,
               0.0, 0.0, 0.0, 0.0);
  std::fclose(f);
  return p.string();
}

void open(int unit, const std::string& name, unitio::FileStatus status) {
  unitio::OpenRequest req;
  req.file = name;
  req.status = status;
  unitio::unitOpen(unit, req);
}

void BM_NodeInput(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string inp = inputFile(n);
  // Control blocks, node slices with 26 connection words per node, the node table.
  const int64_t words = int64_t{46} * n + 200000;
  std::vector<double> work(static_cast<size_t>(words / 2 + 1), 0.0);
  InputPhaseCalls calls = inputPhaseCalls();
  calls.elemin = haltAtGroups;
  setInputPhaseCallsForTest(&calls);
  for (auto _ : state) {
    state.PauseTiming();
    resetEngineState();
    EngineState& E = engineState();
    IounitBlock& U = E.IOUNIT;
    GETUNI(U.IUKEY, U.IUSCR, U.IUOUT, U.IUSUM, U.IUINP, U.IUKE, U.IUKF, U.IUEL, U.IUPO, U.IURS,
           U.IULO, U.IUPF);
    E.ENGFIL.PO7NAM.set((dir() / "job.po7").string());
    open(U.IUOUT, (dir() / "job.out").string(), unitio::FileStatus::Unknown);
    open(U.IUSUM, (dir() / "job.jsu").string(), unitio::FileStatus::Unknown);
    open(U.IUINP, inp, unitio::FileStatus::Old);
    state.ResumeTiming();
    double w[1];
    try {
      INPHAS(static_cast<int>(words), reinterpret_cast<int32_t*>(work.data()), work.data(), 10000,
             w, w, w, w);
    } catch (const Halt&) {
    }
    state.PauseTiming();
    unitio::unitCloseAll();
    state.ResumeTiming();
  }
  setInputPhaseCallsForTest(nullptr);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_NodeInput)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
