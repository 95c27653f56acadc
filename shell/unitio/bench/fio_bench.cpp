// Node records "I10,3D20.14,3I5": one million lines written and read back through the unit
// layer, against a plain snprintf / strtod equivalent with the same buffering.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "unitio/fio.h"
#include "testsupport/tempdir.h"
#include "unitio/units.h"

using namespace unitio;

namespace {

// Times the unit layer against C library code doing the same job, in three pairs: writing a file,
// reading it back, and formatting one record in memory. The pairs share one set of generated node
// data, built once and kept. Both readers parse files produced by writeUnitio, so they see the
// same bytes. File creation for the readers and removal of the files stay outside the timed loops.
constexpr int kLines = 1000000;

struct Nodes {
  std::vector<int> id, klt, idset, conn;
  std::vector<double> x, y, z;
  // The fixed seed repeats the same data from run to run. The scaling of z gives magnitudes up to
  // 0.01 and so negative exponents, while the integers stay within their columns: id reaches
  // 1,000,000 in ten, conn 16 in five.
  Nodes() {
    std::mt19937_64 g(7);
    std::uniform_real_distribution<double> u(-1e3, 1e3);
    for (int i = 0; i < kLines; ++i) {
      id.push_back(i + 1);
      x.push_back(u(g));
      y.push_back(u(g));
      z.push_back(u(g) * 1e-5);
      klt.push_back(i % 3);
      idset.push_back(0);
      conn.push_back(i % 17);
    }
  }
};

const Nodes& nodes() {
  static Nodes n;
  return n;
}

// A file of the benchmark's temporary folder, removed when the program ends.
std::string tempName(const char* tag) {
  static const testsupport::TempDir dir("unitio_bench_");
  return dir.file(tag);
}

void writeUnitio(const std::string& path) {
  const Nodes& n = nodes();
  OpenRequest s;
  s.file = path;
  unitOpen(40, s);
  // Looked up once, so the loop does not search the cache for each of its lines. The entry belongs
  // to the thread that parsed it and must not be used after that thread ends.
  static const EditList& fmt = editList("(I10,3D20.14,3I5)");
  for (int i = 0; i < kLines; ++i)
    WRITE(40, fmt, n.id[i], n.x[i], n.y[i], n.z[i], n.klt[i], n.idset[i], n.conn[i]);
  unitClose(40);
}

void writeSnprintf(const std::string& path) {
  const Nodes& n = nodes();
  FILE* f = std::fopen(path.c_str(), "w");
  // The buffer has to outlive the stream and be set before the first transfer. Being static, it
  // also keeps a megabyte off the stack.
  static char buf[1 << 20];
  setvbuf(f, buf, _IOFBF, sizeof buf);
  char line[160];
  for (int i = 0; i < kLines; ++i) {
    // 13 decimals here match the 14 of D20.14, because E puts one digit before the point: 123.456
    // becomes 1.2345600000000E+02 here and 0.12345600000000D+03 there. A line is 10 + 3 x 20 + 3 x
    // 5 = 85 characters plus its end.
    int len = std::snprintf(line, sizeof line, "%10d%20.13E%20.13E%20.13E%5d%5d%5d\n", n.id[i],
                            n.x[i], n.y[i], n.z[i], n.klt[i], n.idset[i], n.conn[i]);
    std::fwrite(line, 1, static_cast<size_t>(len), f);
  }
  std::fclose(f);
}

void BM_WriteNodes_unitio(benchmark::State& st) {
  // Builds the data before timing starts; otherwise the first pass would pay for it.
  nodes();
  std::string path = tempName("w1");
  for (auto _ : st) writeUnitio(path);
  unlink(path.c_str());
  st.SetItemsProcessed(st.iterations() * kLines);
}
BENCHMARK(BM_WriteNodes_unitio)->Unit(benchmark::kMillisecond);

void BM_WriteNodes_snprintf(benchmark::State& st) {
  nodes();
  std::string path = tempName("w2");
  for (auto _ : st) writeSnprintf(path);
  unlink(path.c_str());
  st.SetItemsProcessed(st.iterations() * kLines);
}
BENCHMARK(BM_WriteNodes_snprintf)->Unit(benchmark::kMillisecond);

void BM_ReadNodes_unitio(benchmark::State& st) {
  std::string path = tempName("r1");
  writeUnitio(path);
  static const EditList& fmt = editList("(I10,3D20.14,3I5)");
  double sum = 0;
  // Opening the file anew starts each pass at the first record. The read loop stops at the first
  // nonzero status, normally the end of the file.
  for (auto _ : st) {
    OpenRequest s;
    s.file = path;
    s.status = FileStatus::Old;
    s.readOnly = true;
    unitOpen(41, s);
    int id, klt, idset, conn;
    double x, y, z;
    while (READ(41, fmt, id, x, y, z, klt, idset, conn) == 0) sum += x + id;
    unitClose(41);
  }
  benchmark::DoNotOptimize(sum);
  unlink(path.c_str());
  st.SetItemsProcessed(st.iterations() * kLines);
}
BENCHMARK(BM_ReadNodes_unitio)->Unit(benchmark::kMillisecond);

// Fixed columns cut out of each line and converted with strtol / strtod.
void BM_ReadNodes_strtod(benchmark::State& st) {
  std::string path = tempName("r2");
  writeUnitio(path);
  double sum = 0;
  for (auto _ : st) {
    FILE* f = std::fopen(path.c_str(), "r");
    static char buf[1 << 20];
    setvbuf(f, buf, _IOFBF, sizeof buf);
    char line[256], field[32];
    // Copies one column and ends it, so that a number cannot run on into its neighbour. strtod
    // knows no D exponent: without the change to E, 0.12345600000000D+03 would read as 0.123456
    // instead of 123.456. The result lies in the shared field and must be converted before the
    // next cut.
    auto cut = [&](int from, int w) {
      std::memcpy(field, line + from, static_cast<size_t>(w));
      field[w] = '\0';
      for (int k = 0; k < w; ++k)
        if (field[k] == 'D') field[k] = 'E';
      return field;
    };
    while (std::fgets(line, sizeof line, f)) {
      long id = std::strtol(cut(0, 10), nullptr, 10);
      double x = std::strtod(cut(10, 20), nullptr);
      double y = std::strtod(cut(30, 20), nullptr);
      double z = std::strtod(cut(50, 20), nullptr);
      long klt = std::strtol(cut(70, 5), nullptr, 10);
      long idset = std::strtol(cut(75, 5), nullptr, 10);
      long conn = std::strtol(cut(80, 5), nullptr, 10);
      // The terms times zero use the other five columns yet leave the sum at x + id, as in the
      // unitio reader.
      sum += x + static_cast<double>(id) + y * 0 + z * 0 + static_cast<double>(klt + idset + conn) * 0;
    }
    std::fclose(f);
  }
  benchmark::DoNotOptimize(sum);
  unlink(path.c_str());
  st.SetItemsProcessed(st.iterations() * kLines);
}
BENCHMARK(BM_ReadNodes_strtod)->Unit(benchmark::kMillisecond);

// The formatting alone, into memory.
void BM_FormatNode_unitio(benchmark::State& st) {
  const Nodes& n = nodes();
  std::string text;
  static const EditList& fmt = editList("(I10,3D20.14,3I5)");
  int i = 0;
  for (auto _ : st) {
    WRITE(text, fmt, n.id[i], n.x[i], n.y[i], n.z[i], n.klt[i], n.idset[i], n.conn[i]);
    benchmark::DoNotOptimize(text.data());
    // Wraps around, since the number of iterations may exceed the number of nodes.
    if (++i == kLines) i = 0;
  }
}
BENCHMARK(BM_FormatNode_unitio);

void BM_FormatNode_snprintf(benchmark::State& st) {
  const Nodes& n = nodes();
  char line[160];
  int i = 0;
  for (auto _ : st) {
    std::snprintf(line, sizeof line, "%10d%20.13E%20.13E%20.13E%5d%5d%5d", n.id[i], n.x[i],
                  n.y[i], n.z[i], n.klt[i], n.idset[i], n.conn[i]);
    benchmark::DoNotOptimize(line);
    if (++i == kLines) i = 0;
  }
}
BENCHMARK(BM_FormatNode_snprintf);

}  // namespace
