// Structure set-up and assembly of a 10-node tetrahedron box of about a million nodes (model
// class 4, one element group): SPSTRU through the scratch files (numbering, compressed
// connection rows, element equation lists), the rows of SPCNT2, the colours of elements and of
// element blocks, and the assembly of one packed element matrix per element colour by
// colour; on 1 and 8 threads. The structure set-up also runs with the nodes numbered as the
// pre-processing numbers them: the corner nodes first, then the mid-side nodes.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/randio.h"
#include "control/vecops.h"
#include "equations/sparsk.h"
#include "equations/tests/tetbox.h"
#include "testsupport/tempdir.h"
#include "unitio/fview.h"

namespace {

namespace fs = std::filesystem;

constexpr int kEl = 7, kPo = 9, kOut = 8;
constexpr int kCells = 50;   // 50 x 50 x 50 cubes: 1.03 million nodes, 750000 elements
constexpr int kLmOff = 101;  // LM starts this many words after the block start

struct Model {
  const testsupport::TempDir tmp{"sparsk_bench."};
  const fs::path dir = tmp.path();
  tetbox::Mesh mesh;
  int nsn = 0, nele = 0, ndf = 30, lest = 0, lindel = 7 * 1502, neq = 0;
  std::vector<int> counts;  // connection count of every node (the node input's words)
  std::vector<int> codes;   // ID before numbering
  std::vector<int> block;   // the group block with node numbers
  std::vector<int> inde, indpp;
  std::vector<int> mht, id;  // after SPSTRU
  std::vector<int32_t> a;    // NODEXT and the block area
  std::vector<int> ia, ja;
  std::vector<double> ak, se;

  explicit Model(bool cornersFirst) {
    mesh = tetbox::box(kCells, kCells, kCells, 10);
    if (cornersFirst) mesh = tetbox::relabel(mesh, cornersFirstLabels(mesh));
    nsn = mesh.nsn;
    nele = mesh.nele;

    counts = tetbox::connectionCounts(mesh);
    int maxc = 0;
    for (const int c : counts) maxc = std::max(maxc, c);

    resetEngineState();
    EngineState& E = engineState();
    ModsizBlock& M = E.MODSIZ;
    M.NSN = nsn;
    M.NSF = 3;
    M.NEG = 1;
    M.KMODEL = 4;
    for (int j = 1; j <= 3; ++j) M.IDOF(j) = j;
    E.RENCTL.MAXCON = maxc + 4;
    E.IOUNIT.IUOUT = kOut;
    E.IOUNIT.IUEL = kEl;
    E.IOUNIT.IUPO = kPo;
    E.ENGFIL.EL7NAM.set((dir / "bench.el7").string());
    E.ENGFIL.PO7NAM.set((dir / "bench.po7").string());

    codes.assign(static_cast<size_t>(nsn) * 3, 0);
    F2<int> CODE(codes.data(), 3, nsn);
    for (int n = 1; n <= nsn; ++n)
      if (mesh.xyz[n - 1][0] == 0.0)
        for (int j = 1; j <= 3; ++j) CODE(j, n) = 1;

    lest = kLmOff - 1 + ndf * nele;
    block.assign(lest, 0);
    F1<int> B(block.data());
    B(6) = 10, B(8) = 123, B(11) = nele, B(16) = 10, B(19) = 3, B(20) = ndf;
    a.assign(static_cast<size_t>(nsn) + lest + 16, 0);
    E.POINTR.MAMAX = static_cast<int>(a.size());
    E.POINTR.LNN = 1;
    E.POINTR.LNU = NXTADR(1, nsn);
    B(36) = E.POINTR.LNU;
    B(43) = E.POINTR.LNU + kLmOff - 1;
    for (int e = 1; e <= nele; ++e)
      for (int k = 1; k <= 10; ++k) B(kLmOff - 1 + ndf * (e - 1) + k) = mesh.node(e, k);
    F1<int32_t> A(a.data());
    for (int n = 1; n <= nsn; ++n) A(n) = n;
    inde.assign(lindel, 0);
    indpp.assign(3015, 0);
    RANDIO(a.data(), inde.data(), kEl, kOut, lest, lindel);
    RANDIO(a.data(), indpp.data(), kPo, kOut, 3 * nsn, 3015);

    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    se.resize(static_cast<size_t>(ndf) * (ndf + 1) / 2);
    for (double& v : se) v = u(rng);
  }

  // SPSTRU from the node numbers: the block and the node words are put back first.
  void numbering() {
    const int krec = 1;
    RANDWR(block.data(), inde.data(), kEl, kOut, krec, lest, lindel);
    mht.assign(static_cast<size_t>(nsn) * engineState().RENCTL.MAXCON, 0);
    std::copy(counts.begin(), counts.end(), mht.begin());
    id = codes;
    std::vector<int> order(nsn);
    std::iota(order.begin(), order.end(), 1);
    int neq1 = 0;
    const int mcon = engineState().RENCTL.MAXCON, idum = 0, lindpo = 3015, lestv[1] = {lest};
    SPSTRU(mht.data(), order.data(), id.data(), mcon, a.data(), neq, neq1, idum, lindel,
           inde.data(), lestv, kOut, kEl, lindpo, indpp.data(), kPo);
  }

  void rows() {
    ModsizBlock& M = engineState().MODSIZ;
    M.NAW = 2000000000;
    const int neq1 = neq + 1, idum = 0;
    ia.assign(neq1, 0);
    if (ja.empty()) ja.resize(static_cast<size_t>(neq) * 64);
    M.NAW = static_cast<int>(ja.size());
    SPCNT2(mht.data(), id.data(), ja.data(), ia.data(), idum, neq1);
  }

  const int* lm() const { return &F1<const int32_t>(a.data())(engineState().POINTR.LLM); }

  // New labels: the corner nodes (the first four of an element) in their order, then the others.
  static std::vector<int> cornersFirstLabels(const tetbox::Mesh& m) {
    std::vector<char> corner(m.nsn, 0);
    for (int e = 1; e <= m.nele; ++e)
      for (int k = 1; k <= 4; ++k) corner[m.node(e, k) - 1] = 1;
    std::vector<int> perm(m.nsn);
    int next = 0;
    for (const bool pass : {true, false})
      for (int n = 0; n < m.nsn; ++n)
        if (static_cast<bool>(corner[n]) == pass) perm[n] = ++next;
    return perm;
  }
};

Model& model(bool cornersFirst = false) {
  static std::unique_ptr<Model> m[2];
  std::unique_ptr<Model>& p = m[cornersFirst ? 1 : 0];
  if (!p) {
    p = std::make_unique<Model>(cornersFirst);
    p->numbering();
    p->rows();
  }
  return *p;
}

void threads(benchmark::State& st) {
  omp_set_num_threads(static_cast<int>(st.range(0)));
}

// range(1): 0 nodes in grid order, 1 corner nodes first.
void BM_Spstru(benchmark::State& st) {
  Model& m = model(st.range(1) != 0);
  threads(st);
  for (auto _ : st) m.numbering();
  st.counters["nodes"] = m.nsn;
  st.counters["equations"] = m.neq;
}

void BM_Spcnt2(benchmark::State& st) {
  Model& m = model();
  threads(st);
  for (auto _ : st) m.rows();
  st.counters["nnz"] = engineState().MODSIZ.NNZ;
}

// The assembly of one packed element matrix per element, colour by colour over blocks of
// range(1) consecutive elements (1: element by element), on range(0) threads.
void BM_AssemblyBlocks(benchmark::State& st) {
  Model& m = model();
  threads(st);
  BlockColours c;
  colourElementBlocks(m.lm(), m.ndf, m.nele, m.ndf, m.neq, 0, static_cast<int>(st.range(1)), c);
  const int nnz = engineState().MODSIZ.NNZ;
  if (m.ak.empty()) m.ak.resize(nnz);
  const F2<const int> LM(m.lm(), m.ndf);
  for (auto _ : st) {
    ZEROD(m.ak.data(), nnz);
    for (int k = 0; k < c.count(); ++k) {
#pragma omp parallel for schedule(dynamic, 1)
      for (int q = c.start[k]; q < c.start[k + 1]; ++q) {
        const int b = c.blocks[q];
        for (int e = c.first(b); e <= c.last(b); ++e)
          SPADDM(&LM(1, e), m.se.data(), m.ia.data(), m.ja.data(), m.ak.data(), m.ndf);
      }
    }
    benchmark::DoNotOptimize(m.ak.data());
  }
  st.counters["colours"] = c.count();
  st.counters["elements/s"] = benchmark::Counter(static_cast<double>(m.nele) * st.iterations(),
                                                 benchmark::Counter::kIsRate);
}

void BM_BlockColours(benchmark::State& st) {
  Model& m = model();
  BlockColours c;
  for (auto _ : st)
    colourElementBlocks(m.lm(), m.ndf, m.nele, m.ndf, m.neq, 0, static_cast<int>(st.range(0)), c);
  st.counters["colours"] = c.count();
}

BENCHMARK(BM_Spstru)
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({1, 1})
    ->Args({8, 1})
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Spcnt2)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_BlockColours)
    ->Arg(1)
    ->Arg(256)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();
BENCHMARK(BM_AssemblyBlocks)
    ->Args({1, 1})
    ->Args({8, 1})
    ->Args({1, 256})
    ->Args({8, 256})
    ->Args({8, 1024})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace
