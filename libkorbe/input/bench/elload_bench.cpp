// Element load sets of one group of 10,000 tetrahedra (the largest group the program writes),
// 4-node and 10-node: 10,000 face sets of one element each, as the program writes a pressure
// on the free faces of a large part (the listed elements are found through the group's index,
// not by a search per number), and one volume set listing every element. Each run reads the
// sets from the input unit and forms the nodal loads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "input/elload.h"
#include "testsupport/tempdir.h"
#include "unitio/units.h"

namespace {

constexpr int kElements = 10000;
constexpr int kIn = 51, kOut = 8, kSum = 54;

// A file of the benchmark's temporary folder, removed when the program ends.
std::string tempPath(const std::string& tag) {
  static const testsupport::TempDir dir("elload_bench_");
  return dir.file(tag);
}

// The group: element e is the reference tetrahedron moved by e along x, with its own nodes
// and equations.
struct Group {
  int nnm;
  std::vector<int> infel, nodex, lm, id, idset;
  std::vector<double> xyz, propm = std::vector<double>(5, 0.0), propg = std::vector<double>(1, 1.0);
  int neq = 0;

  explicit Group(bool ten) : nnm(ten ? 10 : 4) {
    const double c[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const int edges[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
    infel.assign(10 * static_cast<size_t>(kElements), 0);
    nodex.assign(static_cast<size_t>(ten ? 6 : 1) * kElements, 0);
    for (int e = 1; e <= kElements; ++e) {
      auto inf = [&](int k) -> int& {
        return infel[static_cast<size_t>((k - 1) * kElements + e - 1)];
      };
      inf(1) = e;
      inf(8) = nnm;
      inf(9) = 3;
      std::vector<std::array<double, 3>> p;
      for (const auto& q : c) p.push_back({q[0] + 2.0 * e, q[1], q[2]});
      if (ten) {
        for (int m = 0; m < 6; ++m) {
          const auto& a = p[static_cast<size_t>(edges[m][0])];
          const auto& b = p[static_cast<size_t>(edges[m][1])];
          p.push_back({0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1]), 0.5 * (a[2] + b[2])});
          nodex[static_cast<size_t>(e - 1) * 6 + m] = 5 + m;
        }
      }
      for (const auto& q : p)
        for (double v : q) xyz.push_back(v);
      for (int k = 0; k < 3 * nnm; ++k) {
        lm.push_back(++neq);
        id.push_back(neq);
      }
    }
    idset.assign(static_cast<size_t>(neq / 3), 0);
  }
};

// The sets on a file of their own: `faces` face sets of one element each, or one volume set
// of every element.
std::string writeSets(bool faces) {
  const std::string path = tempPath(faces ? "faces.inp" : "volume.inp");
  FILE* f = std::fopen(path.c_str(), "wb");
  if (faces) {
    for (int e = 1; e <= kElements; ++e)
      std::fprintf(f, "    1 \n%19.10e %19.10e %19.10e \n%7d\n", 0.0, 0.0, 0.2, e);
  } else {
    std::fprintf(f, "    1 \n%19.10e %19.10e %19.10e \n", 0.0, 0.0, -1e-5);
    for (int e = 1; e <= kElements; ++e) std::fprintf(f, e % 15 == 0 ? "%10d\n" : "%10d", e);
    std::fprintf(f, "%10d\n", 0);
  }
  std::fclose(f);
  return path;
}

void openUnit(int unit, const std::string& path, bool read) {
  unitio::OpenRequest req;
  req.file = path;
  req.status = read ? unitio::FileStatus::Old : unitio::FileStatus::Unknown;
  req.readOnly = read;
  unitio::unitOpen(unit, req);
}

void convert(benchmark::State& state, bool ten, bool faces) {
  resetEngineState();
  EngineState& E = engineState();
  E.RUNOPT.IXTOUT = 0;
  E.IOUNIT.IUINP = kIn;
  E.IOUNIT.IUOUT = kOut;
  E.IOUNIT.IUSUM = kSum;
  E.STDUNI.at(5) = kSum;
  E.STDUNI.at(8) = kOut;
  const std::string sets = writeSets(faces);
  openUnit(kIn, sets, true);
  openUnit(kOut, "/dev/null", false);
  openUnit(kSum, "/dev/null", false);
  Group g(ten);
  E.MODSIZ.NEQ = g.neq;
  const int nsets = faces ? kElements : 1;
  const int edge = faces ? 1 : 0, kind = faces ? 3 : 4;
  const int block = 3 * (faces ? std::max(g.nnm, 8) : g.nnm);
  std::vector<double> r(static_cast<size_t>(g.neq)), r2(r),
      values(static_cast<size_t>(block) * nsets);
  std::vector<double> es(10000), et(10000), sums(7);
  std::vector<int> marks(kElements);
  const int idof[7] = {1, 2, 3, 4, 5, 6, 7};
  const double dircos[9] = {};
  const int nsn = g.neq / 3, nla = 0, nsf = 3, itype = 10, istyp = ten ? 3 : 4, link = 123,
            mtmod = 1, nele = kElements, nmp = 5, ngq = 1, nex = ten ? 6 : 1, nnf = 3,
            ndf = 3 * g.nnm, ioff = 0;
  for (auto _ : state) {
    unitio::unitRewind(kIn);
    std::fill(values.begin(), values.end(), 0.0);
    std::fill(marks.begin(), marks.end(), 0);
    LODCV1(g.id.data(), g.idset.data(), dircos, g.infel.data(), g.propm.data(), g.propg.data(),
           g.xyz.data(), g.nodex.data(), g.lm.data(), r.data(), marks.data(), values.data(),
           r2.data(), sums.data(), kIn, nsets, nsn, nla, nsf, idof, itype, istyp, link, mtmod, nele,
           nmp, ngq, g.nnm, nex, nnf, ndf, block, kOut, edge, kind, ioff, es.data(), et.data());
    benchmark::DoNotOptimize(r.data());
  }
  state.SetItemsProcessed(state.iterations() * kElements);
  for (int u : {kIn, kOut, kSum}) unitio::unitClose(u);
  std::filesystem::remove(sets);
}

void BM_FaceSets4(benchmark::State& s) {
  convert(s, false, true);
}
void BM_FaceSets10(benchmark::State& s) {
  convert(s, true, true);
}
void BM_VolumeSet4(benchmark::State& s) {
  convert(s, false, false);
}
void BM_VolumeSet10(benchmark::State& s) {
  convert(s, true, false);
}
BENCHMARK(BM_FaceSets4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FaceSets10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VolumeSet4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VolumeSet10)->Unit(benchmark::kMillisecond);

}  // namespace
