// Engine listing reader: joint tables of large models, and the element label index of the
// optical traces.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "post/wptrace.h"
#include "prepost/wpglobals.h"
#include "post/wplisting.h"
#include "testsupport/tempdir.h"

namespace {

std::string benchPath(int rows) {
  static const testsupport::TempDir dir("wplisting_bench_");
  return dir.file(std::to_string(rows) + "_k.out");
}

// The listing file of the benchmark, removed when the program ends.
struct ListingFile {
  std::string path;
  int rows = 0;
  ~ListingFile() {
    if (!path.empty()) std::remove(path.c_str());
  }
};

// A listing whose joint table has `rows` rows of the wide form, seven values each.
const std::string& listing(int rows) {
  static ListingFile file;
  std::string& path = file.path;
  if (file.rows == rows) return path;
  if (!path.empty()) std::remove(path.c_str());
  path = benchPath(rows);
  std::FILE* f = std::fopen(path.c_str(), "w");
  std::fputs(" JOINT     X-DISP          Y-DISP          Z-DISP\n", f);
  std::fprintf(f, " %s\n\n\n", std::string(117, '-').c_str());
  for (int i = 1; i <= rows; ++i)
    std::fprintf(f, "%10d  %18.8E%18.8E%18.8E%18.8E%18.8E%18.8E%18.8E\n", i, 1e-3 * i, -2e-3,
                 0.5 + i, 0.0, 0.0, 0.0, 0.0);
  std::fclose(f);
  file.rows = rows;
  return path;
}

void BM_ReadJointTable(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const std::string& path = listing(rows);
  wpGlobalsReset();
  wpGlobals.elementOrder = 1;
  wpGlobals.analysisKind = 1;
  std::vector<int32_t> labels(static_cast<size_t>(rows));
  std::vector<float> t(3 * static_cast<size_t>(rows)), r = t;
  for (auto _ : state) {
    WpListingFile l;
    wpListingOpen(l, path.c_str());
    int32_t n = rows;
    read_nodal_displacements(l, 0, &n, labels.data(), t.data(), r.data());
    wpListingClose(l);
    benchmark::DoNotOptimize(t.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t{rows});
  state.SetBytesProcessed(state.iterations() * int64_t{rows} * 139);
}
BENCHMARK(BM_ReadJointTable)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Build the index of n element labels (in reverse order) and look each of them up once.
void BM_LabelIndex(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<int32_t> labels(static_cast<size_t>(n));
  std::iota(labels.rbegin(), labels.rend(), 1);
  for (auto _ : state) {
    const WpLabelIndex index(labels.data(), n);
    int64_t sum = 0;
    for (int32_t label = 1; label <= n; ++label) sum += find_label_index(index, label);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * int64_t{n});
}
BENCHMARK(BM_LabelIndex)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
