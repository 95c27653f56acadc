// Results database throughput: writing and reading nodal data sets of a large mesh.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "rltdb/rltdb.h"
#include "rltdb/rltdbcalls.h"
#include "testsupport/tempdir.h"

namespace {

// The database of the benchmark, in a temporary folder removed when the program ends.
std::string benchPath() {
  // The folder is made on the first call and shared by both benchmarks, which therefore use the
  // same file name in turn and remove the file when done.
  static const testsupport::TempDir dir("rltdb_bench_");
  return dir.file("bench.ow4");
}

// One ID block and `steps` displacement blocks of three values per node.
void writeFile(const std::string& path, int nodes, int steps) {
  std::vector<int> labels(static_cast<size_t>(nodes));
  std::iota(labels.begin(), labels.end(), 1);
  std::vector<float> values(static_cast<size_t>(nodes) * 3, 0.25f);
  CRltDatabase* db = RltDbOpen(path.c_str(), 1);
  // The returned id goes into the displacement blocks below, so the ID block has to be written
  // first.
  const int id = RltDbWriteIdBlock(db, 0, nodes, labels.data());
  for (int s = 0; s < steps; ++s) {
    const float factor = static_cast<float>(s);
    RltDbWriteNddt(db, 6250, 0, 1, &factor, nodes * 3, values.data(), id, 0);
  }
  RltDbClose(db);
}

void BM_WriteNodal(benchmark::State& state) {
  const int nodes = static_cast<int>(state.range(0));
  const std::string path = benchPath();
  for (auto _ : state) writeFile(path, nodes, 10);
  // 31 values of 4 bytes per node: one label plus 10 steps of three displacements. With 10000
  // nodes that is 1,240,000 bytes per iteration. The 31 must follow the step count passed to
  // writeFile.
  state.SetBytesProcessed(state.iterations() * int64_t{nodes} * 4 * 31);
  std::remove(path.c_str());
}
BENCHMARK(BM_WriteNodal)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_ReadNodal(benchmark::State& state) {
  const int nodes = static_cast<int>(state.range(0));
  const std::string path = benchPath();
  writeFile(path, nodes, 10);
  for (auto _ : state) {
    CRltDatabase* db = RltDbOpen(path.c_str(), 0);
    CDataset* ds = RltDbGetDataset(db, 6250);
    for (int i = 0; i < RltDatasetBlockCount(ds); ++i) {
      RltBlockRecord r{};
      // A result of -2 is taken as success, here and for the ID block below; the record is read
      // and released only after it.
      if (RltDatasetGetNddtBlock(ds, i, &r) == -2) {
        benchmark::DoNotOptimize(r.values[r.valueCount - 1]);
        RltBlockRelease(&r);
      }
    }
    int n = 0;
    int* labels = nullptr;
    if (RltDbReadIdBlock(db, 1, &n, &labels) == -2) RltFree(labels);
    // The data set is closed before the database it was taken from, with the same call.
    RltDbClose(ds);
    RltDbClose(db);
  }
  state.SetBytesProcessed(state.iterations() * int64_t{nodes} * 4 * 31);
  std::remove(path.c_str());
}
BENCHMARK(BM_ReadNodal)->Arg(10000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
