// Writing mode of the template split on generated boxes of about 1e5 and 1e6 tetrahedra with
// the same share of marked edges (one edge in three): the time per element should not grow
// with the mesh.
#include <benchmark/benchmark.h>

#include <vector>

#include "meshops/tetrefine.h"
#include "tetrefine_meshgen.h"

namespace {

void BM_SplitWrite(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  refinetest::Mesh m = refinetest::box(n, n, n - 1);
  const int nn = m.nn(), ne = m.ne(), lrow = nn + 1;
  const refinetest::Index ix = refinetest::buildIndex(m.elem, nn, 4);
  const int nnz = ix.nnz, nlist = static_cast<int>(ix.lmnd.size());
  // Every third edge, in the row of its lower end, with its mid node.
  std::vector<int> mark(nnz, 0);
  int total = nn;
  for (int i = 1; i <= nn; ++i) {
    for (int q = ix.rowbeg[i - 1] + 1; q < ix.rowbeg[i]; ++q) {
      const int j = ix.col[q - 1];
      if (j < i || (i + j) % 3 != 0) continue;
      mark[q - 1] = ++total;
      m.x.push_back(0.5f * (m.x[i - 1] + m.x[j - 1]));
      m.y.push_back(0.5f * (m.y[i - 1] + m.y[j - 1]));
      m.z.push_back(0.5f * (m.z[i - 1] + m.z[j - 1]));
      m.ncls.push_back(0);
    }
  }
  std::vector<int> code(ne);
  int naddel = 0, ierr = 0;
  EDGCOD(3, naddel, mark.data(), ix.col.data(), ix.rowbeg.data(), m.elem.data(), code.data(),
         ix.lmnd.data(), ix.lmndad.data(), nnz, lrow, nn, ne, nlist, ne, ierr);
  const int nemax = ne + naddel, one = 1, noPrint = 0;
  std::vector<int> elout(static_cast<size_t>(4) * nemax);
  int noClass = 0, nnew = total - nn;
  const float armax = 1e30f;
  for (auto _ : state) {
    SPLELM(one, nnew, m.elem.data(), elout.data(), code.data(), mark.data(), ix.rowbeg.data(),
           ix.col.data(), m.x.data(), m.y.data(), m.z.data(), m.ncls.data(), &noClass, &noClass,
           one, one, lrow, nnz, ne, nemax, total, total, armax, armax, noPrint, ierr);
    benchmark::DoNotOptimize(elout.data());
  }
  if (ierr != 0) state.SkipWithError("split failed");
  state.SetItemsProcessed(state.iterations() * ne);
  state.counters["elements"] = ne;
  state.counters["pieces"] = nemax;
}
// 26 x 26 x 25 cubes: 101400 tetrahedra; 56 x 56 x 55: 1034880.
BENCHMARK(BM_SplitWrite)->Arg(26)->Arg(56)->Unit(benchmark::kMillisecond);

}  // namespace
