// The refinement chain of the library on a generated slab, for the tests.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "meshops/tetrefine.h"
#include "tetrefine_meshgen.h"

namespace refinetest {

// The refinement chain on a slab between two walls: layers and through-thickness marks, then
// mid nodes, codes and checking passes until no node is added, then the writing pass.
struct Refined {
  Mesh out;
  int nn0 = 0;  // nodes of the slab before refinement
  // passes counts the SPLELM checking calls, including a last one that adds nothing. closureNodes
  // sums the nodes those calls add, and nadd is what LAYSPL adds before the loop, so out.x ends
  // with nn0 + nadd + closureNodes entries.
  int passes = 0, closureNodes = 0, nadd = 0;
};
inline Refined refineSlab(int nx, int ny, int k, int nt, float armax0, int maxPasses = 20) {
  const Mesh m = refinetest::box(nx, ny, k);
  const int nn = m.nn(), ne = m.ne(), lrow = nn + 1;
  const Index ix = buildIndex(m.elem, nn, 4);
  const int nnz = ix.nnz, nlist = static_cast<int>(ix.lmnd.size());
  std::vector<int> mid(nn), layer(nn), tag(nn), mark(nnz);
  LAYNUM(mid.data(), layer.data(), ix.col.data(), ix.rowbeg.data(), m.ncls.data(), nnz, lrow, nn);
  Refined r;
  r.nn0 = nn;
  LAYSPL(nt, 0, r.nadd, mid.data(), mark.data(), tag.data(), layer.data(), ix.col.data(),
         ix.rowbeg.data(), m.ncls.data(), nnz, lrow, nn);
  // The wall-edge graph from the wall faces.
  const std::vector<int> faces = refinetest::wallFaces(m, nx, ny, k);
  const Index wall = buildIndex(faces, nn, 3);
  int total = nn + r.nadd;
  std::vector<float> x, y, z;
  std::vector<int> ncls, flag, code(ne);
  std::vector<int> ecin(ne, 0), ecout;
  const int lci = ne;
  int naddel = 0, ierr = 0;
  const float armax1 = armax0;
  for (;;) {
    // These arrays are rebuilt at the current total each round, because the previous check may
    // have raised it. mark is not reset, so whatever a round leaves in it carries into the next.
    x.assign(total, 0);
    y.assign(total, 0);
    z.assign(total, 0);
    ncls = m.ncls;
    ncls.resize(total, 0);
    flag.assign(total, 0);
    MIDCRD(wall.rowbeg.data(), wall.col.data(), m.x.data(), m.y.data(), m.z.data(), x.data(),
           y.data(), z.data(), mark.data(), ix.rowbeg.data(), ix.col.data(), flag.data(),
           ncls.data(), wall.nnz, nnz, total, nn, nn);
    EDGCOD(3, naddel, mark.data(), ix.col.data(), ix.rowbeg.data(), m.elem.data(), code.data(),
           ix.lmnd.data(), ix.lmndad.data(), nnz, lrow, nn, ne, nlist, ne, ierr);
    EXPECT_EQ(ierr, 0);
    // The limit is tested after MIDCRD and EDGCOD, so on this exit too the arrays and codes
    // already fit the current total when the writing pass uses them.
    if (r.passes == maxPasses) break;
    int nnew = 0, check = 2, noPrint = 0, one = 1;
    // The checking call gets room for a single element of four corners, and passes one where the
    // writing call passes nemax.
    std::vector<int> none(4);
    SPLELM(check, nnew, m.elem.data(), none.data(), code.data(), mark.data(), ix.rowbeg.data(),
           ix.col.data(), x.data(), y.data(), z.data(), ncls.data(), ecin.data(), ecout.data(), lci,
           one, lrow, nnz, ne, one, total, total, armax0, armax1, noPrint, ierr);
    EXPECT_EQ(ierr, 0);
    ++r.passes;
    if (nnew == 0) break;
    total += nnew;
    r.closureNodes += nnew;
  }
  // naddel comes from the last EDGCOD call, so the output size matches the codes handed to the
  // writing pass.
  const int nemax = ne + naddel;
  std::vector<int> elout(static_cast<size_t>(4) * nemax);
  ecout.assign(nemax, -1);
  // Unlike in the checking calls, which start it at 0, nnew goes in as the number of nodes added
  // to the slab so far.
  int nnew = total - nn, write = 1, noPrint = 0;
  SPLELM(write, nnew, m.elem.data(), elout.data(), code.data(), mark.data(), ix.rowbeg.data(),
         ix.col.data(), x.data(), y.data(), z.data(), ncls.data(), ecin.data(), ecout.data(), lci,
         nemax, lrow, nnz, ne, nemax, total, total, armax0, armax1, noPrint, ierr);
  EXPECT_EQ(ierr, 0);
  r.out.x = x;
  r.out.y = y;
  r.out.z = z;
  r.out.ncls = ncls;
  r.out.elem = elout;
  return r;
}

}  // namespace refinetest
