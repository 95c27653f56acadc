// Whole-matrix partitions of generated matrices.
#include "partitions/tests/wholefix.h"

#include <gtest/gtest.h>

#include "front/context.h"
#include "partitions/graph.h"
#include "partitions/wholepart.h"

namespace wholefix {

// Builds whole-matrix partitions of generated matrices and checks the resulting row lists.
// systemOf prepares the full and upper-half forms, partitionWhole runs the partitioner on them and
// fills the JSGRAPH lists in the shared context, listsNow copies those lists out, and
// expectInvariant tests the copy against the part vector. The lists must be copied before the
// context is released.
System systemOf(const fx::Rows& m, int nc) {
  System s;
  s.m = m;
  s.nc = nc;
  s.full = fx::ToAmg(m, false, nc);
  s.upper = fx::ToAmg(m, true, nc);
  return s;
}

Lists listsNow(int np) {
  const amg::JsGraphGroup& G = amg::amgContext().JSGRAPH;
  Lists l;
  l.ngp.assign(G.NGP.data(), G.NGP.data() + G.NGP.size());
  l.interior.resize(np + 1);
  for (int p = 1; p <= np; ++p)
    for (int k = 1; k <= l.ngp[p - 1]; ++k) l.interior[p].push_back(G.IDGPF(k, p));
  // Slot 129 of NGP, index 128 here, counts the boundary rows, so NGP must already be allocated at
  // its full length.
  for (int k = 1; k <= l.ngp[128]; ++k) l.boundary.push_back(G.IDGPL(k));
  return l;
}

std::vector<int> partitionWhole(const System& s, int np, int& IMVPROD, int& IDERROR) {
  const int n = s.full.n, nmx = 129, iterinf = 0, one = 1;
  const int iopt[5] = {};
  std::vector<int> part(n, 0);
  if (s.nc == 1) {
    int memreq = -1;
    amg::KMETBK(n, one, one, s.full.ia.data(), s.full.ja.data(), s.full.nnz(), part.data(), np, one,
                memreq, iterinf, IDERROR, iopt);
    amg::GLGRPHPART1(s.upper.ia.data(), s.upper.ja.data(), s.upper.node.data(), n, IMVPROD, np, nmx,
                     part.data(), iterinf, IDERROR);
  } else {
    // Component 1's pattern within the component, and its equation list.
    std::vector<int> local(n + 1, 0), id;
    for (int i = 1; i <= n; ++i)
      if (s.full.iu[i - 1] == 1) {
        id.push_back(i);
        // Rows of component 1 get consecutive numbers from 1, and 0 marks the others, whose
        // couplings are dropped below.
        local[i] = static_cast<int>(id.size());
      }
    std::vector<int> iaii = {1}, jaii;
    for (int i : id) {
      for (int p = s.full.ia[i - 1]; p < s.full.ia[i]; ++p)
        if (local[s.full.ja[p - 1]]) jaii.push_back(local[s.full.ja[p - 1]]);
      iaii.push_back(static_cast<int>(jaii.size()) + 1);
    }
    amg::Alloc1<int32_t>& ID = amg::amgContext().AMGHIERIDX.ID(1);
    EXPECT_EQ(ID.allocate(static_cast<int64_t>(id.size()), "T ID1"), 0);
    for (size_t k = 0; k < id.size(); ++k) ID(static_cast<int64_t>(k) + 1) = id[k];
    const int nii = static_cast<int>(id.size()), nnzii = static_cast<int>(jaii.size());
    const int kii = 1, nsys = s.nc, ihalf = 1;
    // Both part counts passed are np, so no second partition is made and this single entry must
    // keep its -5.
    std::vector<int> gp2(1, -5);
    amg::GLGRPHPART(kii, s.upper.ia.data(), s.upper.ja.data(), iaii.data(), jaii.data(), nnzii,
                    s.full.node.data(), n, nii, nsys, ihalf, one, IMVPROD, np, np, nmx, part.data(),
                    gp2.data(), iterinf, IDERROR, iopt);
    EXPECT_EQ(gp2[0], -5);
    ID.release();
  }
  const amg::JsGraphGroup& G = amg::amgContext().JSGRAPH;
  // The value 8 signals that the row lists exist; the boundary block is built from them.
  if (IMVPROD == 8)
    amg::GENCGMTRXABK(s.upper.a.data(), s.upper.ia.data(), s.upper.ja.data(), n, G.IDGPL.data(),
                      G.NGP(129), np, iterinf, IDERROR);
  return part;
}

void expectInvariant(const System& s, const std::vector<int>& part, const Lists& l, int np) {
  const int n = s.full.n;
  std::vector<int> seen(n + 1, 0);
  for (int p = 1; p <= np; ++p)
    for (int i : l.interior[p]) {
      ++seen[i];
      EXPECT_EQ(part[i - 1], p);
      // Entries that cross parts may be stored only in boundary rows.
      for (int q = s.upper.ia[i - 1]; q < s.upper.ia[i]; ++q)
        EXPECT_EQ(part[s.upper.ja[q - 1] - 1], p) << "row " << i << " of part " << p;
    }
  for (int i : l.boundary) ++seen[i];
  // A count of 0 means a lost row, and 2 a row listed twice.
  for (int i = 1; i <= n; ++i) ASSERT_EQ(seen[i], 1) << "row " << i;
  for (int p = np + 1; p <= 128; ++p) EXPECT_EQ(l.ngp[p - 1], 0);
}

}  // namespace wholefix
