// Node->element list and adjacency of generated boxes of about 1e5 and 1e6 tetrahedra: the time
// per element should not grow with the mesh.
#include <benchmark/benchmark.h>

#include <vector>

#include "meshops/tetrefine.h"
#include "tetrefine_meshgen.h"

namespace {

void BM_IndexStructures(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const refinetest::Mesh m = refinetest::box(n, n, n - 1);
  const int nn = m.nn(), ne = m.ne(), one = 1, four = 4, lptr = nn + 1, nlist = 4 * ne;
  std::vector<int> lmnd(nlist), lmndad(lptr), work(nn), rowbeg(lptr);
  std::vector<int> col;
  int iblk = 0, nnz = 0, ierr = 0;
  for (auto _ : state) {
    PLMND(lmnd.data(), lmndad.data(), work.data(), m.elem.data(), one, nn, one, ne, nlist, lptr,
          four, ierr);
    MNGC(m.elem.data(), lmnd.data(), lmndad.data(), &iblk, nnz, nlist, lptr, one, nn, one, four, ne,
         four, ierr);
    state.PauseTiming();
    col.resize(static_cast<size_t>(nnz));
    state.ResumeTiming();
    MNG(m.elem.data(), rowbeg.data(), col.data(), lmnd.data(), lmndad.data(), &iblk, lptr, nnz,
        nlist, lptr, one, nn, one, ne, ne, four, ierr);
    benchmark::DoNotOptimize(col.data());
  }
  if (ierr != 0) state.SkipWithError("index structures failed");
  state.SetItemsProcessed(state.iterations() * ne);
  state.counters["elements"] = ne;
}
// 26 x 26 x 25 cubes: 101400 tetrahedra; 56 x 56 x 55: 1034880.
BENCHMARK(BM_IndexStructures)->Arg(26)->Arg(56)->Unit(benchmark::kMillisecond);

}  // namespace
