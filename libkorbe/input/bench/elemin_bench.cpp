// About a million tetrahedra (a 55 x 55 x 55 box of cells, six tetrahedra each) in groups of
// 10,000 elements with wide records, as the program writes models of this size: the whole
// element-group input (records, node map, coordinates and activation, connection lists, the
// blocks on the element-data file) for 4-node tetrahedra with connection lists, and for 10-node
// tetrahedra of a large solid model; and the connection lists alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "control/blocks.h"
#include "input/elemin.h"
#include "testsupport/tempdir.h"
#include "input/tests/elmodel.h"
#include "unitio/units.h"

namespace {

constexpr int kCells = 55;
constexpr int kGroupSize = 10000;  // the largest group the program writes

struct Mesh {
  int nsn = 0;
  std::vector<std::array<double, 3>> xyz;
  std::vector<std::array<int, 10>> tets;  // corners, then the six mid-side nodes
};

// Grid nodes first, then one mid-side node per edge (numbered as met).
Mesh box(bool tenNode) {
  Mesh m;
  const int n = kCells + 1;
  auto label = [&](int i, int j, int k) { return 1 + i + n * (j + n * k); };
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) m.xyz.push_back({double(i), double(j), double(k)});
  m.nsn = n * n * n;
  std::map<std::pair<int, int>, int> mid;
  const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (int k = 0; k < kCells; ++k)
    for (int j = 0; j < kCells; ++j)
      for (int i = 0; i < kCells; ++i)
        for (const auto& perm : perms) {
          std::array<int, 10> t{};
          int p[3] = {i, j, k};
          t[0] = label(p[0], p[1], p[2]);
          for (int c = 0; c < 3; ++c) {
            ++p[perm[c]];
            t[c + 1] = label(p[0], p[1], p[2]);
          }
          if (tenNode) {
            const int edges[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
            for (int e = 0; e < 6; ++e) {
              const auto key = std::minmax(t[edges[e][0]], t[edges[e][1]]);
              auto [it, fresh] = mid.emplace(key, 0);
              if (fresh) {
                it->second = static_cast<int>(m.xyz.size()) + 1;
                const auto& a = m.xyz[static_cast<size_t>(key.first - 1)];
                const auto& b = m.xyz[static_cast<size_t>(key.second - 1)];
                m.xyz.push_back({0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1]), 0.5 * (a[2] + b[2])});
              }
              t[4 + e] = it->second;
            }
          }
          m.tets.push_back(t);
        }
  m.nsn = static_cast<int>(m.xyz.size());
  return m;
}

// A file of the benchmark's temporary folder, removed when the program ends.
std::string tempPath(const std::string& tag) {
  static const testsupport::TempDir dir("elemin_bench_");
  return dir.file(tag);
}

// The element groups as the program writes them: per group its group line, override line and
// one material, then one wide record per element.
std::string writeGroups(const Mesh& m, bool tenNode) {
  const std::string path = tempPath(tenNode ? "tet10_k.inp" : "tet4_k.inp");
  FILE* f = std::fopen(path.c_str(), "wb");
  std::vector<char> buf(1 << 22);
  std::setvbuf(f, buf.data(), _IOFBF, buf.size());
  const int nnm = tenNode ? 10 : 4;
  const size_t nele = m.tets.size();
  for (size_t first = 0; first < nele; first += kGroupSize) {
    const size_t last = std::min(nele, first + kGroupSize);
    std::fprintf(f, "%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d%5d\n", 10, tenNode ? 3 : 4, 0, 1,
                 static_cast<int>(last - first), 1, 1, 1, 5, 0, 1, 1, 4, 0);
    std::fprintf(f, "                             0    0    0    0    0    0\n");
    std::fprintf(f, "%16.8e%16.8e%16.8e%16.8e%16.8e\n", 2400.0, 0.38, 0.0, 0.0, 1.0e-9);
    for (size_t e = first; e < last; ++e) {
      std::fprintf(f, "%10d%5d%5d%5d%5d%5d", static_cast<int>(e + 1), 1, 0, 0, 0, 1);
      for (int j = 0; j < nnm; ++j) std::fprintf(f, "%10d", m.tets[e][static_cast<size_t>(j)]);
      std::fputc('\n', f);
    }
  }
  std::fclose(f);
  return path;
}

int groupCount(const Mesh& m) {
  return static_cast<int>((m.tets.size() + kGroupSize - 1) / kGroupSize);
}

struct Case {
  Mesh mesh;
  std::string input;
  ~Case() {
    if (!input.empty()) std::filesystem::remove(input);
  }
};

const Case& meshOf(bool tenNode) {
  static Case c[2];
  Case& k = c[tenNode ? 1 : 0];
  if (k.input.empty()) {
    k.mesh = box(tenNode);
    k.input = writeGroups(k.mesh, tenNode);
  }
  return k;
}

// A fresh engine with the nodes of the mesh laid out and the groups on the input unit.
struct Engine {
  eltest::ElementModel em;

  Engine(const Case& c, int kmodel) {
    const Mesh& m = c.mesh;
    eltest::Nodes nodes;
    nodes.xyz = m.xyz;
    for (int i = 1; i <= m.nsn; ++i) nodes.labels.push_back(i);
    eltest::ModelWords w;
    w.nsnmax = m.nsn;
    w.nelmax = static_cast<int>(m.tets.size());
    w.neg = groupCount(m);
    w.kmodel = kmodel;
    // The connection limits of the control input: fixed for solid models, the writer's mean
    // neighbour count plus a margin for large ones.
    w.maxcon = kmodel >= 4 ? 30 : 180;
    // Room for the nodes, the connection area and one group block.
    const int64_t nnm = kmodel >= 4 ? 10 : 4;
    const int64_t words = int64_t{m.nsn} * (1 + 3 + 1 + 1 + 6 + 7 + w.maxcon + 1) + 10000 +
                          1502 * w.neg + 5 + w.neg +
                          int64_t{kGroupSize} * (10 + 9 * nnm + 6 + 2 * 56) + 100000;
    em.layout(nodes, w, tempPath("job.el7"), words, 0.0);
    for (int u : {eltest::kOut, eltest::kSum}) {
      unitio::OpenRequest s;
      s.file = tempPath(u == eltest::kOut ? "job.out" : "job.jsu");
      unitio::unitOpen(u, s);
    }
    unitio::OpenRequest s;
    s.file = c.input;
    s.status = unitio::FileStatus::Old;
    s.readOnly = true;
    unitio::unitOpen(eltest::kInp, s);
  }

  void run() {
    int nwsmax = 0;
    em.call(nwsmax);
  }

  ~Engine() {
    for (int u : {eltest::kOut, eltest::kSum, eltest::kInp, eltest::kEl7}) unitio::unitClose(u);
    for (const char* f : {"job.el7", "job.out", "job.jsu"}) std::filesystem::remove(tempPath(f));
    resetEngineState();
  }
};

void groupInput(benchmark::State& st, const Case& c, int kmodel) {
  int mcon = 0;
  for (auto _ : st) {
    st.PauseTiming();
    {
      Engine e(c, kmodel);
      st.ResumeTiming();
      e.run();
      st.PauseTiming();
      mcon = engineState().RENCTL.MCON;
    }
    st.ResumeTiming();
  }
  st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(c.mesh.tets.size()));
  st.counters["elements"] = static_cast<double>(c.mesh.tets.size());
  st.counters["groups"] = groupCount(c.mesh);
  st.counters["MCON"] = mcon;
}

void BM_ElementGroupTet4(benchmark::State& st) { groupInput(st, meshOf(false), 3); }
void BM_ElementGroupTet10(benchmark::State& st) { groupInput(st, meshOf(true), 4); }

// The connection lists alone, for the mesh of 4-node tetrahedra in element order.
void BM_Contb0Tet4(benchmark::State& st) {
  const Mesh& m = meshOf(false).mesh;
  const int nele = static_cast<int>(m.tets.size()), maxcon = 180;
  std::vector<int> lm(static_cast<size_t>(12) * nele, 0);
  for (int e = 0; e < nele; ++e)
    for (int j = 0; j < 4; ++j) lm[static_cast<size_t>(12 * e + j)] = m.tets[static_cast<size_t>(e)][static_cast<size_t>(j)];
  std::vector<int> mht(static_cast<size_t>(m.nsn) * maxcon);
  int mcon = 1;
  for (auto _ : st) {
    CONTB0(mht.data(), lm.data(), m.nsn, nele, 4, 12, mcon, maxcon, 250, 1, 2, 1, 0, 3);
    benchmark::DoNotOptimize(mht.data());
  }
  st.SetItemsProcessed(st.iterations() * int64_t{nele});
  st.counters["MCON"] = mcon;
}

BENCHMARK(BM_ElementGroupTet4)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ElementGroupTet10)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Contb0Tet4)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
