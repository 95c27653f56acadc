/*
 * Builds small multigrid hierarchies from a level-1 sparse matrix and computes a dense reference
 * V-cycle to hold against the cycle routines' results. buildHier coarsens level by level, then
 * lays matrices, weights, partition lists, transposed tables and the coarsest LU factors into
 * concatenated 1-based arrays. The same hierarchy can then be run through HierRun, which supplies
 * the values in type T and an argument block, or through installComponent, which copies it into a
 * component slot of the global context. refCycle works from the dense matrices Al and Pl instead,
 * so it needs a hierarchy built with denseRefs.
 */
#include "cycle/tests/cyclefix.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <random>
#include <type_traits>
#include <utility>

#include "cycle/solamgp.h"
#include "front/context.h"
#include "kernels/denselu.h"
#include "setup/prec.h"
#include "partitions/graph.h"

namespace cyctest {

namespace {

using Row = std::vector<std::pair<int, double>>;  // (local column, value), diagonal first

// Columns are 1-based and local to the level. Entry 0 of a row must be its diagonal, because the
// loops over couplings start at e = 1.
struct LevelRows {
  int n = 0;
  std::vector<Row> rows;  // rows[i - 1]
};

// Entries keep the order they have in m, so m itself has to store the diagonal first in each row.
LevelRows fromSparse(const testsupport::SparseRows& m) {
  LevelRows L;
  L.n = m.n;
  L.rows.resize(m.n);
  for (int i = 1; i <= m.n; ++i)
    for (int e = m.ia[i - 1]; e < m.ia[i]; ++e) L.rows[i - 1].push_back({m.ja[e - 1], m.a[e - 1]});
  return L;
}

// A row of the level is in exactly one of cpts and fpts; weights runs parallel to fpts, not to the
// row numbers.
struct Coarsening {
  std::vector<int> cidx;     // cidx[i - 1]: coarse row of a C point, 0 for an F point
  std::vector<int> cpts;     // C points in order (local fine rows)
  std::vector<int> fpts;     // F points in order
  std::vector<Row> weights;  // weights[f]: (coarse local row, weight) of F point fpts[f]
};

// One greedy pass in row order: an unmarked row becomes C and its still unmarked neighbours become
// F, whatever the size of the couplings. On a chain of 5 rows, row 1 takes 2, row 3 takes 4, and
// row 5 is left, so C = {1, 3, 5}.
Coarsening coarsen(const LevelRows& L) {
  Coarsening c;
  std::vector<int> mark(L.n, 0);  // 1 C, -1 F
  for (int i = 1; i <= L.n; ++i) {
    if (mark[i - 1] != 0) continue;
    mark[i - 1] = 1;
    for (size_t e = 1; e < L.rows[i - 1].size(); ++e) {
      const int j = L.rows[i - 1][e].first;
      if (mark[j - 1] == 0) mark[j - 1] = -1;
    }
  }
  c.cidx.assign(L.n, 0);
  for (int i = 1; i <= L.n; ++i)
    if (mark[i - 1] == 1) {
      c.cpts.push_back(i);
      c.cidx[i - 1] = static_cast<int>(c.cpts.size());
    } else {
      c.fpts.push_back(i);
    }
  for (int i : c.fpts) {
    const Row& r = L.rows[i - 1];
    // Dividing by the sum of the C couplings makes a row's weights add up to 1, so constants are
    // interpolated exactly: couplings -1 and -1 give 0.5 and 0.5. If the sum is 0 the diagonal is
    // used instead: 1 and -1 with diagonal 4 give -0.25 and 0.25. An F point without C neighbours
    // gets an empty row.
    double sum = 0.0;
    for (size_t e = 1; e < r.size(); ++e)
      if (c.cidx[r[e].first - 1] > 0) sum += r[e].second;
    Row w;
    for (size_t e = 1; e < r.size(); ++e) {
      const int j = r[e].first;
      if (c.cidx[j - 1] == 0) continue;
      w.push_back({c.cidx[j - 1], sum != 0.0 ? r[e].second / sum : -r[e].second / r[0].second});
    }
    c.weights.push_back(w);
  }
  return c;
}

// A_c = Pᵀ (A P) row by row with a dense accumulator over the coarse columns.
LevelRows galerkin(const LevelRows& L, const Coarsening& c) {
  // Worked case: the chain with rows (2, -1), (-1, 2, -1), (-1, 2) has C = {1, 3} and weights 0.5,
  // 0.5 for row 2. A P has the rows (1.5, -0.5), (0, 0), (-0.5, 1.5), and the coarse matrix
  // becomes (1.5, -0.5), (-0.5, 1.5).
  const int nc = static_cast<int>(c.cpts.size());
  std::vector<Row> P(L.n), Pt(nc);
  for (int i = 1; i <= L.n; ++i)
    if (c.cidx[i - 1] > 0) P[i - 1] = {{c.cidx[i - 1], 1.0}};
  // F rows of P take their interpolation weights; the C rows above already hold a single 1 on
  // their own coarse column.
  for (size_t f = 0; f < c.fpts.size(); ++f) P[c.fpts[f] - 1] = c.weights[f];
  for (int i = 1; i <= L.n; ++i)
    for (const auto& [J, p] : P[i - 1]) Pt[J - 1].push_back({i, p});
  std::vector<double> acc(nc + 1, 0.0);
  std::vector<int> seen(nc + 1, 0), cols;
  // Emits the gathered columns in ascending order and resets just those entries of acc and seen,
  // which leaves both ready for the next row without clearing whole arrays.
  const auto take = [&](Row& out) {
    std::sort(cols.begin(), cols.end());
    for (int J : cols) {
      out.push_back({J, acc[J]});
      acc[J] = 0.0;
      seen[J] = 0;
    }
    cols.clear();
  };
  std::vector<Row> AP(L.n);
  for (int i = 1; i <= L.n; ++i) {
    for (const auto& [j, a] : L.rows[i - 1])
      for (const auto& [J, p] : P[j - 1]) {
        // A separate flag is needed because acc[J] may cancel to 0 halfway through a row; testing
        // acc would then list the column twice.
        if (!seen[J]) {
          seen[J] = 1;
          cols.push_back(J);
        }
        acc[J] += a * p;
      }
    take(AP[i - 1]);
  }
  LevelRows C;
  C.n = nc;
  C.rows.resize(nc);
  for (int I = 1; I <= nc; ++I) {
    for (const auto& [i, p] : Pt[I - 1])
      for (const auto& [J, v] : AP[i - 1]) {
        if (!seen[J]) {
          seen[J] = 1;
          cols.push_back(J);
        }
        acc[J] += p * v;
      }
    // Forces the diagonal into the list even when no product reaches it, since entry 0 of the
    // finished row must be the diagonal.
    if (!seen[I]) {
      seen[I] = 1;
      cols.push_back(I);
    }
    Row r;
    take(r);
    Row& out = C.rows[I - 1];
    // The diagonal goes first and stays even when it is 0. The other columns follow in ascending
    // order with exact zeros dropped, which is also the order the LEND computation in buildHier
    // relies on.
    for (const auto& e : r)
      if (e.first == I) out.push_back(e);
    for (const auto& e : r)
      if (e.first != I && e.second != 0.0) out.push_back(e);
  }
  return C;
}

// Adds instead of assigning, so a column that occurs twice in a row counts with its sum.
Dense denseOf(const LevelRows& L) {
  Dense d(L.n, L.n);
  for (int i = 1; i <= L.n; ++i)
    for (const auto& [j, a] : L.rows[i - 1]) d(i, j) += a;
  return d;
}

// The partition of one level: part per row, interior rows per part, boundary rows; the
// boundary parts and the remainder (indices into the level's boundary list, 1-based).
struct LevelParts {
  std::vector<std::vector<int>> interior;   // [p - 1]: local rows
  std::vector<int> boundary;                // local rows
  std::vector<int> isBoundary;              // [i - 1]: index into boundary (1-based) or 0
  std::vector<std::vector<int>> xinterior;  // [p - 1]: boundary indices
  // Boundary rows coupled to a boundary row of a different boundary part; they are kept out of
  // xinterior.
  std::vector<int> remainder;               // boundary indices
};

// The partitioner's parts of the rows of L whose keep flag is set (renumbered in order), with
// the couplings among them.
std::vector<int> metisParts(const LevelRows& L, const std::vector<int>& keep, int np) {
  // Kept rows are renumbered 1..m in ascending order and local stays 0 for the others, which is
  // how couplings to dropped rows are left out. The result is indexed by this new number, not by
  // the row of L.
  std::vector<int> local(L.n + 1, 0);
  int m = 0;
  for (int i = 1; i <= L.n; ++i)
    if (keep[i - 1]) local[i] = ++m;
  std::vector<int> ia{1}, ja;
  for (int i = 1; i <= L.n; ++i) {
    if (!keep[i - 1]) continue;
    ja.push_back(local[i]);
    for (size_t e = 1; e < L.rows[i - 1].size(); ++e)
      if (local[L.rows[i - 1][e].first] > 0) ja.push_back(local[L.rows[i - 1][e].first]);
    ia.push_back(static_cast<int>(ja.size()) + 1);
  }
  // Starts with everything in part 1, which is the answer when there are fewer than two rows or
  // parts; at least one element is kept even for m = 0.
  std::vector<int> part(std::max(m, 1), 1);
  if (m < 2 || np < 2) return part;
  const int one = 1, nnz = static_cast<int>(ja.size()), iterinf = 0;
  int memreq = 0, ierr = 0;
  const int iopt[10] = {};
  amg::KMETBK(m, one, one, ia.data(), ja.data(), nnz, part.data(), np, one, memreq, iterinf, ierr,
              iopt);
  assert(ierr == 0);
  return part;
}

// A row goes to the part named by the given function if there is one, else by the graph
// partitioner's cut, else by equal contiguous blocks. Rows are then split into interiors and
// boundary, and the boundary is split once more in the same way.
LevelParts partition(const LevelRows& L, int np, const std::function<int(int)>& given, bool metis) {
  LevelParts P;
  std::vector<int> cut;
  if (metis && !given) cut = metisParts(L, std::vector<int>(L.n, 1), np);
  const auto part = [&](int i) {
    if (given) return given(i);
    if (!cut.empty()) return cut[i - 1];
    // Contiguous blocks: 10 rows in 3 parts give rows 1-4, 5-7 and 8-10. The product is formed in
    // 64 bits so that it cannot overflow int.
    return 1 + static_cast<int>((int64_t(i - 1) * np) / L.n);
  };
  P.interior.resize(np);
  P.isBoundary.assign(L.n, 0);
  for (int i = 1; i <= L.n; ++i) {
    bool bnd = false;
    for (size_t e = 1; e < L.rows[i - 1].size(); ++e)
      if (part(L.rows[i - 1][e].first) != part(i)) bnd = true;
    // One coupling into another part makes the row a boundary row, so the interior rows of
    // different parts are not coupled to each other.
    if (bnd) {
      P.boundary.push_back(i);
      P.isBoundary[i - 1] = static_cast<int>(P.boundary.size());
    } else {
      P.interior[part(i) - 1].push_back(i);
    }
  }
  const int nb = static_cast<int>(P.boundary.size());
  std::vector<int> xcut;
  if (metis) {
    // P.boundary was filled in ascending row order, the order in which metisParts renumbers kept
    // rows. That makes xcut[b - 1] the part of boundary index b.
    std::vector<int> keep(L.n, 0);
    for (int i : P.boundary) keep[i - 1] = 1;
    xcut = metisParts(L, keep, np);
  }
  const auto xpart = [&](int b) {
    if (metis) return xcut[b - 1];
    // Called just for b from 1 to nb, so an empty boundary does not lead to a division by 0.
    return 1 + static_cast<int>((int64_t(b - 1) * np) / nb);
  };
  P.xinterior.resize(np);
  for (int b = 1; b <= nb; ++b) {
    bool rem = false;
    for (size_t e = 1; e < L.rows[P.boundary[b - 1] - 1].size(); ++e) {
      // c is 0 for a coupling to an interior row. Those are ignored here, because this second
      // split concerns couplings among boundary rows.
      const int c = P.isBoundary[L.rows[P.boundary[b - 1] - 1][e].first - 1];
      if (c > 0 && xpart(c) != xpart(b)) rem = true;
    }
    if (rem) {
      P.remainder.push_back(b);
    } else {
      P.xinterior[xpart(b) - 1].push_back(b);
    }
  }
  return P;
}

// 1-based access to a 0-based vector, so the index arithmetic below can follow the cycle routines'
// numbering.
int& at(std::vector<int>& v, int i) {
  return v[static_cast<size_t>(i) - 1];
}
double& at(std::vector<double>& v, int i) {
  return v[static_cast<size_t>(i) - 1];
}

}  // namespace

// The order of the steps matters: partitioning regroups the entries of boundary rows, so it has to
// come before the rows are written to A and JA, and the block rows and transposed tables read
// those finished arrays.
Hier buildHier(const testsupport::SparseRows& level1, const HierOptions& o) {
  std::vector<LevelRows> levels{fromSparse(level1)};
  std::vector<Coarsening> cs;
  while (static_cast<int>(levels.size()) < o.nlev && levels.back().n >= 2 &&
         levels.back().n > o.minCoarse) {
    Coarsening c = coarsen(levels.back());
    // Stops when coarsening makes no progress, for example on a diagonal matrix, where each row
    // becomes C and the next level would be no smaller. It also ensures that a level with a
    // successor has at least one weight row.
    if (c.cpts.empty() || static_cast<int>(c.cpts.size()) == levels.back().n) break;
    levels.push_back(galerkin(levels.back(), c));
    cs.push_back(std::move(c));
  }
  Hier h;
  const int NLEV = static_cast<int>(levels.size());
  h.NLEV = NLEV;
  h.n.assign(NLEV + 1, 0);
  std::vector<int> off(NLEV + 2, 0), woff(NLEV + 1, 0);
  for (int l = 1; l <= NLEV; ++l) {
    h.n[l] = levels[l - 1].n;
    // off[l] is the number of rows before level l. Levels of 5 and 3 rows give off[1] = 0, off[2]
    // = 5 and NR = off[3] = 8.
    off[l + 1] = off[l] + h.n[l];
  }
  h.NR = off[NLEV + 1];
  int nw = 0;
  for (int l = 1; l <= NLEV; ++l) {
    // Weight rows are numbered after the matrix rows of all levels. With NR = 8 and 2 F points on
    // level 1, they are rows 9 and 10; the last level gets the empty range IMNAW = 11, IMXAW = 10.
    woff[l] = h.NR + nw;
    if (l < NLEV) nw += static_cast<int>(cs[l - 1].fpts.size());
  }
  // The four tables have 20 entries whatever NLEV is, so a hierarchy may not have more than 20
  // levels.
  h.IMNA0.assign(20, 0);
  h.IMXA0.assign(20, 0);
  h.IMNAW.assign(20, 0);
  h.IMXAW.assign(20, 0);
  for (int l = 1; l <= NLEV; ++l) {
    at(h.IMNA0, l) = off[l] + 1;
    at(h.IMXA0, l) = off[l] + h.n[l];
    at(h.IMNAW, l) = woff[l] + 1;
    at(h.IMXAW, l) = woff[l] + (l < NLEV ? static_cast<int>(cs[l - 1].fpts.size()) : 0);
  }
  // Dense copies for refCycle. They are indexed from 1 like the levels, and Pl[l] maps level l + 1
  // to level l, so there is none for the last level.
  if (o.denseRefs) {
    h.Al.resize(NLEV + 1);
    h.Pl.resize(NLEV + 1);
    for (int l = 1; l <= NLEV; ++l) h.Al[l] = denseOf(levels[l - 1]);
    for (int l = 1; l < NLEV; ++l) {
      Dense P(h.n[l], h.n[l + 1]);
      const Coarsening& c = cs[l - 1];
      for (int i : c.cpts) P(i, c.cidx[i - 1]) = 1.0;
      for (size_t f = 0; f < c.fpts.size(); ++f)
        for (const auto& [J, w] : c.weights[f]) P(c.fpts[f], J) = w;
      h.Pl[l] = P;
    }
  }

  // Partitions and the boundary rows' new order.
  h.NLVPT = o.nparts > 0 ? std::min(o.nlvpt, NLEV) : 0;
  h.NPART = h.NLVPT > 0 ? o.nparts : 0;
  std::vector<LevelParts> parts;
  // The caller's part function applies to level 1 only, as its row numbers mean nothing on coarser
  // levels.
  for (int l = 1; l <= h.NLVPT; ++l)
    parts.push_back(partition(levels[l - 1], h.NPART, l == 1 ? o.part1 : nullptr, o.metis));
  // Boundary rows: couplings to boundary rows of the level first.
  std::vector<int> nsame(h.NR + 1, -1);
  for (int l = 1; l <= h.NLVPT; ++l) {
    const LevelParts& P = parts[l - 1];
    for (int i : P.boundary) {
      Row& r = levels[l - 1].rows[i - 1];
      // Starting at begin() + 1 leaves the diagonal in front; the stable partition keeps the
      // previous order within both groups.
      std::stable_partition(r.begin() + 1, r.end(), [&](const std::pair<int, double>& e) {
        return P.isBoundary[e.first - 1] > 0;
      });
      int k = 0;
      for (size_t e = 1; e < r.size(); ++e) k += P.isBoundary[r[e].first - 1] > 0 ? 1 : 0;
      // The count of couplings to boundary rows. Rows that are not boundary rows of a partitioned
      // level keep -1, and LEND below tells the two kinds apart by that.
      nsame[off[l] + i] = k;
    }
  }

  // The concatenated arrays.
  h.IA.assign(h.NR + 1, 0);
  h.LEND.assign(h.NR, 0);
  const int NW = nw;
  h.MAPOFF = h.NR + NW + 2;
  // IWF holds the weight-row pointers first, then the map from MAPOFF on, where entry MAPOFF + g -
  // 1 gives the fine row of coarse or weight row g. With NR = 8 and NW = 2, MAPOFF is 12, the map
  // ends at 21, and slots 12 to 16 for level 1 stay 0.
  h.IWF.assign(static_cast<size_t>(h.NR + NW + 1 + h.NR + NW), 0);
  int pos = 1;
  for (int l = 1; l <= NLEV; ++l) {
    for (int i = 1; i <= h.n[l]; ++i) {
      const int g = off[l] + i;
      // IA(g + 1) ends row g except on the last row of a level that has weight rows: these are
      // stored right behind it, so that row ends where the first of them begins.
      at(h.IA, g) = pos;
      // LEND is the last entry with a column below the row's own, or the diagonal if there is
      // none. A diagonal at 10, lower columns at 11 and 12 and an upper one at 13 give 12; a
      // boundary row of a partitioned level gets its last entry, 13.
      int lend = pos;
      for (const auto& [j, a] : levels[l - 1].rows[i - 1]) {
        h.A.push_back(a);
        h.JA.push_back(off[l] + j);
        if (j < i) lend = pos;
        ++pos;
      }
      at(h.LEND, g) = nsame[g] >= 0 ? pos - 1 : lend;
    }
    if (l == NLEV) break;
    const Coarsening& c = cs[l - 1];
    for (size_t f = 0; f < c.fpts.size(); ++f) {
      const int m = woff[l] + static_cast<int>(f) + 1;
      at(h.IWF, m) = pos;
      at(h.IWF, h.MAPOFF + m - 1) = off[l] + c.fpts[f];
      for (const auto& [J, w] : c.weights[f]) {
        h.A.push_back(w);
        // Weight columns are global row numbers of level l + 1, so they index the concatenated
        // solution directly.
        h.JA.push_back(off[l + 1] + J);
        ++pos;
      }
    }
    for (size_t k = 0; k < c.cpts.size(); ++k)
      at(h.IWF, h.MAPOFF + off[l + 1] + static_cast<int>(k)) = off[l] + c.cpts[k];
  }
  at(h.IA, h.NR + 1) = pos;
  at(h.IWF, h.NR + NW + 1) = pos;

  // Partition lists.
  if (h.NLVPT > 0) {
    // NBP and NBPX are stored by columns, one column per part, with an extra row for the end: part
    // p's rows of level l are entries NBP(l, p) to NBP(l + 1, p) - 1 of its column in IDBP.
    const int NP = h.NPART, LD = h.NLVPT + 1;
    h.NBP.assign(static_cast<size_t>(LD) * NP, 0);
    h.NBPX.assign(static_cast<size_t>(LD) * NP, 0);
    std::vector<std::vector<int>> cols(NP), xcols(NP);
    h.NBPL.assign(LD, 0);
    h.NBPXL.assign(LD, 0);
    // Position in IDBPL of a global row, 0 for a row that is not on a boundary; the block rows
    // below take their column numbers from it.
    std::vector<int> bpos(h.NR + 1, 0);
    for (int l = 1; l <= h.NLVPT; ++l) {
      const LevelParts& P = parts[l - 1];
      for (int p = 1; p <= NP; ++p) {
        h.NBP[(l - 1) + static_cast<size_t>(p - 1) * LD] = static_cast<int>(cols[p - 1].size()) + 1;
        for (int i : P.interior[p - 1]) cols[p - 1].push_back(off[l] + i);
      }
      at(h.NBPL, l) = static_cast<int>(h.IDBPL.size()) + 1;
      // Shifts a level's own boundary index to a position in the concatenated list: after 4
      // boundary rows on level 1, index 2 of level 2 becomes 6. IDBPX and IDBPXL therefore hold
      // positions in IDBPL, not row numbers.
      const int b0 = static_cast<int>(h.IDBPL.size());
      for (int i : P.boundary) {
        h.IDBPL.push_back(off[l] + i);
        bpos[off[l] + i] = static_cast<int>(h.IDBPL.size());
      }
      for (int p = 1; p <= NP; ++p) {
        h.NBPX[(l - 1) + static_cast<size_t>(p - 1) * LD] =
            static_cast<int>(xcols[p - 1].size()) + 1;
        for (int b : P.xinterior[p - 1]) xcols[p - 1].push_back(b0 + b);
      }
      at(h.NBPXL, l) = static_cast<int>(h.IDBPXL.size()) + 1;
      for (int b : P.remainder) h.IDBPXL.push_back(b0 + b);
    }
    for (int p = 1; p <= NP; ++p) {
      h.NBP[h.NLVPT + static_cast<size_t>(p - 1) * LD] = static_cast<int>(cols[p - 1].size()) + 1;
      h.NBPX[h.NLVPT + static_cast<size_t>(p - 1) * LD] = static_cast<int>(xcols[p - 1].size()) + 1;
      h.NMAX = std::max(h.NMAX, static_cast<int>(cols[p - 1].size()));
      h.NMAXL = std::max(h.NMAXL, static_cast<int>(xcols[p - 1].size()));
    }
    at(h.NBPL, LD) = static_cast<int>(h.IDBPL.size()) + 1;
    at(h.NBPXL, LD) = static_cast<int>(h.IDBPXL.size()) + 1;
    // Columns are padded with zeros to the longest part; the NBP and NBPX pointers say how much of
    // a column counts.
    h.IDBP.assign(static_cast<size_t>(h.NMAX) * NP, 0);
    h.IDBPX.assign(static_cast<size_t>(h.NMAXL) * NP, 0);
    for (int p = 1; p <= NP; ++p) {
      for (size_t q = 0; q < cols[p - 1].size(); ++q)
        h.IDBP[q + static_cast<size_t>(p - 1) * h.NMAX] = cols[p - 1][q];
      for (size_t q = 0; q < xcols[p - 1].size(); ++q)
        h.IDBPX[q + static_cast<size_t>(p - 1) * h.NMAXL] = xcols[p - 1][q];
    }
    // Placeholders so that the lists are not empty. They come after the closing pointers are set,
    // which still describe zero rows.
    if (h.IDBPL.empty()) h.IDBPL.push_back(0);
    if (h.IDBPXL.empty()) h.IDBPXL.push_back(0);
    // IBKEND and the block rows.
    const int NB = static_cast<int>(bpos.size());
    (void)NB;
    // Taken from the pointer, because IDBPL.size() may include the placeholder.
    const int nbt = at(h.NBPL, LD) - 1;
    h.IBKEND.assign(std::max(nbt, 1), 0);
    h.IADLBK.assign(nbt + 1, 0);
    for (int b = 1; b <= nbt; ++b) {
      const int g = at(h.IDBPL, b);
      // The diagonal sits at IA(g) and the nsame[g] boundary couplings follow it, so IA(g) = 20
      // with two of them gives IBKEND = 22.
      at(h.IBKEND, b) = at(h.IA, g) + nsame[g];
      at(h.IADLBK, b) = static_cast<int>(h.ADLBK.size()) + 1;
      h.ADLBK.push_back(at(h.A, at(h.IA, g)));
      h.JADLBK.push_back(b);
      // Copies the couplings to boundary rows with columns renumbered to boundary positions. bpos
      // is nonzero for them, since the regrouping put exactly these entries before IBKEND.
      for (int e = at(h.IA, g) + 1; e <= at(h.IBKEND, b); ++e) {
        h.ADLBK.push_back(at(h.A, e));
        h.JADLBK.push_back(bpos[at(h.JA, e)]);
      }
    }
    at(h.IADLBK, nbt + 1) = static_cast<int>(h.ADLBK.size()) + 1;
    if (h.ADLBK.empty()) {
      h.ADLBK.push_back(0.0);
      h.JADLBK.push_back(0);
    }
  }

  // Transposed tables over every coarse row.
  if (o.coverTables && NLEV >= 2) {
    // The tables cover the rows of level 2 up to the coarsest, so the bucket of global row g is g
    // - IWTSTR.
    h.IWTSTR = at(h.IMNA0, 2);
    h.IWTEND = at(h.IMXA0, NLEV);
    std::vector<std::vector<int>> bucket(h.IWTEND - h.IWTSTR + 1);  // entries e
    std::vector<int> rowOf(h.A.size() + 1, 0);
    for (int l = 1; l < NLEV; ++l)
      for (int m = at(h.IMNAW, l); m <= at(h.IMXAW, l); ++m) {
        // The level's last weight row ends where level l + 1 begins.
        const int end = m == at(h.IMXAW, l) ? at(h.IA, at(h.IMXA0, l) + 1) : at(h.IWF, m + 1);
        for (int e = at(h.IWF, m); e < end; ++e) {
          // Groups the weights by coarse column. Entries are visited in storage order, so within a
          // bucket the weight rows ascend.
          bucket[at(h.JA, e) - h.IWTSTR].push_back(e);
          rowOf[e] = m;
        }
      }
    h.IWT.push_back(1);
    for (const auto& b : bucket) {
      for (int e : b) {
        // Stores the weight, its weight row and the fine row that the map gives for it, so a
        // restriction can gather one coarse row at a time.
        h.ARC.push_back(at(h.A, e));
        h.JRC.push_back(rowOf[e]);
        h.IKF.push_back(at(h.IWF, h.MAPOFF + rowOf[e] - 1));
      }
      h.IWT.push_back(static_cast<int>(h.ARC.size()) + 1);
    }
  } else {
    // IWTSTR = 1 above IWTEND = 0 marks an empty range, so no coarse row counts as covered.
    h.IWT = {1, 1};
    h.IWTSTR = 1;
    h.IWTEND = 0;
  }
  if (h.ARC.empty()) {
    h.ARC.push_back(0.0);
    h.JRC.push_back(0);
    h.IKF.push_back(0);
  }

  // Coarsest-level LU factors.
  h.LUFLAG = o.luflag;
  {
    const int N = h.n[NLEV];
    // Dense column-major copy, because the factorisation overwrites its input; levels keeps the
    // matrix itself.
    std::vector<double> alu(static_cast<size_t>(N) * N, 0.0);
    const LevelRows& L = levels[NLEV - 1];
    for (int i = 1; i <= N; ++i)
      for (const auto& [j, a] : L.rows[i - 1]) alu[(i - 1) + static_cast<size_t>(j - 1) * N] = a;
    h.IPVT.assign(N, 0);
    int nnzu = 0, nnzl = 0, info = 0;
    amg::DENSELU(alu.data(), N, h.IPVT.data(), nnzu, nnzl, info);
    assert(info == 0);
    // The array sizes come from the counts DENSELU returns, so packing has to follow it. A 1 x 1
    // level has no lower entries, hence the minimum of 1 for AL and JAL.
    h.AU.assign(nnzu + N, 0.0);
    h.JAU.assign(nnzu + N, 0);
    h.AL.assign(std::max(nnzl, 1), 0.0);
    h.JAL.assign(std::max(nnzl, 1), 0);
    h.IAU.assign(N + 1, 0);
    h.IAL.assign(N, 0);
    amg::LUCRSPACK(alu.data(), h.AU.data(), h.AL.data(), h.IAU.data(), h.JAU.data(), h.IAL.data(),
                   h.JAL.data(), N);
  }
  return h;
}

// Global rows in the order of a partitioned forward sweep: the interiors part by part, then the
// boundary. l must not exceed NLVPT, as the pointers for l + 1 are read too.
std::vector<int> Hier::p8Order(int l, int nbndser) const {
  std::vector<int> order;
  const int LD = NLVPT + 1;
  for (int p = 1; p <= NPART; ++p) {
    const int q0 = NBP[(l - 1) + static_cast<size_t>(p - 1) * LD];
    const int q1 = NBP[l + static_cast<size_t>(p - 1) * LD] - 1;
    for (int q = q0; q <= q1; ++q)
      order.push_back(IDBP[(q - 1) + static_cast<size_t>(p - 1) * NMAX]);
  }
  const int b0 = NBPL[l - 1], b1 = NBPL[l] - 1;
  // At or below nbndser the boundary is taken as one list: 4 boundary rows are serial for nbndser
  // = 4, but for 3 they go by boundary parts with the remainder last.
  if (b1 - b0 + 1 <= nbndser) {
    for (int b = b0; b <= b1; ++b) order.push_back(IDBPL[b - 1]);
    return order;
  }
  for (int p = 1; p <= NPART; ++p) {
    const int q0 = NBPX[(l - 1) + static_cast<size_t>(p - 1) * LD];
    const int q1 = NBPX[l + static_cast<size_t>(p - 1) * LD] - 1;
    for (int q = q0; q <= q1; ++q)
      order.push_back(IDBPL[IDBPX[(q - 1) + static_cast<size_t>(p - 1) * NMAXL] - 1]);
  }
  for (int r = NBPXL[l - 1]; r <= NBPXL[l] - 1; ++r) order.push_back(IDBPL[IDBPXL[r - 1] - 1]);
  return order;
}

// Converts the double values of the hierarchy to T and starts with zero solution and right-hand
// side for the rows of all levels.
template <class T>
HierRun<T>::HierRun(const Hier& hier)
    : h(hier),
      A(hier.A.begin(), hier.A.end()),
      ADLBK(hier.ADLBK.begin(), hier.ADLBK.end()),
      ARC(hier.ARC.begin(), hier.ARC.end()),
      UVAL(hier.NR, T(0)),
      RHS(hier.NR, T(0)),
      IA(hier.IA),
      IWF(hier.IWF) {
  if (ADLBK.empty()) ADLBK.push_back(T(0));
}

// The block holds raw pointers into this object and its hierarchy, so it may be used only while
// both exist and their vectors are not resized.
template <class T>
amg::SolAmgpArgs<T> HierRun<T>::args(int nthbk, int iparsw) {
  amg::SolAmgpArgs<T> a;
  a.A = A.data();
  a.IA = IA.data();
  a.JA = h.JA.data();
  a.UVAL = UVAL.data();
  a.RHS = RHS.data();
  a.IWF = IWF.data();
  a.LUFLAG = h.LUFLAG;
  a.LEND = h.LEND.data();
  a.IBKEND = h.IBKEND.data();
  a.NLEV = h.NLEV;
  a.NSYS = 3;
  a.ITRANS = 0;
  a.IMNA0 = h.IMNA0.data();
  a.IMXA0 = h.IMXA0.data();
  a.IMNAW = h.IMNAW.data();
  a.IMXAW = h.IMXAW.data();
  a.MAPOFF = h.MAPOFF;
  a.IAMGPRE = 0;
  a.NTHBK = nthbk;
  a.IDBP = h.IDBP.data();
  a.IDBPL = h.IDBPL.data();
  a.NBP = h.NBP.data();
  a.NBPL = h.NBPL.data();
  a.NMAX = h.NMAX;
  a.NLVPT = h.NLVPT;
  a.NPART = h.NPART;
  a.IPARSW = iparsw;
  a.AU = h.AU.data();
  a.AL = h.AL.data();
  a.IAU = h.IAU.data();
  a.JAU = h.JAU.data();
  a.IAL = h.IAL.data();
  a.JAL = h.JAL.data();
  a.IPVT = h.IPVT.data();
  a.JRESUME = &JRESUME;
  a.KSKIP = &KSKIP;
  a.NTHSTOP = nthbk;
  a.ADLBK = ADLBK.data();
  a.IADLBK = h.IADLBK.data();
  a.JADLBK = h.JADLBK.data();
  a.IDBPX = h.IDBPX.data();
  a.IDBPXL = h.IDBPXL.data();
  a.NBPX = h.NBPX.data();
  a.NBPXL = h.NBPXL.data();
  a.NMAXL = h.NMAXL;
  a.ARC = ARC.data();
  a.IWT = h.IWT.data();
  a.JRC = h.JRC.data();
  a.IKF = h.IKF.data();
  a.IWTSTR = h.IWTSTR;
  a.IWTEND = h.IWTEND;
  a.NPARMIN = 0;
  // Corresponds to the nbndser argument of refCycle; keep the two equal when comparing, or the
  // boundary rows are relaxed in a different order.
  a.NBNDSER = 0;
  a.NRSTMIN = 0;
  a.ITERINF = 0;
  a.IDERROR = &IDERROR;
  a.K = 1;
  return a;
}

// Clears the rows of all levels, not just level 1, so that nothing from an earlier run carries
// over; f then fills the front, where level 1 lies.
template <class T>
void HierRun<T>::setRhs(const std::vector<double>& f) {
  std::fill(RHS.begin(), RHS.end(), T(0));
  std::fill(UVAL.begin(), UVAL.end(), T(0));
  for (size_t i = 0; i < f.size(); ++i) RHS[i] = static_cast<T>(f[i]);
}

template <class T>
std::vector<double> HierRun<T>::result() const {
  return std::vector<double>(UVAL.begin(), UVAL.begin() + h.n[1]);
}

// The member templates are defined in this source file, so other files can link only against the
// types instantiated here.
template struct HierRun<float>;
template struct HierRun<double>;

namespace {

// Allocates at least one element even for an empty v and converts each value to the target type,
// which is how double data reaches float arrays.
template <class V, class W>
void copyInto(amg::Alloc1<V>& x, const std::vector<W>& v) {
  const int st = x.allocate(std::max<int64_t>(static_cast<int64_t>(v.size()), 1), "TEST");
  assert(st == 0);
  (void)st;
  for (size_t i = 0; i < v.size(); ++i) x(static_cast<int64_t>(i) + 1) = static_cast<V>(v[i]);
}

// v must be stored by columns with leading dimension ld, since it is copied straight through.
// Testing for an empty v first avoids dividing by an ld of 0, which an NMAX of 0 would give.
void copyInto(amg::Alloc2<int32_t>& x, const std::vector<int>& v, int ld) {
  const int64_t cols = v.empty() ? 1 : static_cast<int64_t>(v.size()) / ld;
  const int st = x.allocate(ld, std::max<int64_t>(cols, 1), "TEST");
  assert(st == 0);
  (void)st;
  for (size_t i = 0; i < v.size(); ++i) x.data()[i] = v[i];
}

// Allocates only once, so installing a second component keeps the entries the first one set.
void six(amg::Alloc1<int32_t>& x) {
  if (!x.allocated()) {
    const int st = x.allocate(6, "TEST");
    assert(st == 0);
    (void)st;
  }
}

}  // namespace

template <class T>
void installComponent(int K, const Hier& h, const std::vector<int>& id) {
  amg::AmgContext& C = amg::amgContext();
  auto& V = amg::AmgPrec<T>::values(C);
  copyInto(V.A(K), h.A);
  copyInto(V.RHS(K), std::vector<T>(h.NR, T(0)));
  copyInto(V.UVALK(K), std::vector<T>(h.NR, T(0)));
  amg::AmgHierIdxGroup& X = C.AMGHIERIDX;
  copyInto(X.IA(K), h.IA);
  copyInto(X.JA(K), h.JA);
  copyInto(X.IWF(K), h.IWF);
  copyInto(X.LEND(K), h.LEND);
  copyInto(X.IMNA0(K), h.IMNA0);
  copyInto(X.IMXA0(K), h.IMXA0);
  copyInto(X.IMNAW(K), h.IMNAW);
  copyInto(X.IMXAW(K), h.IMXAW);
  copyInto(X.ID(K), id);
  amg::AmgPartnGroup& P = C.AMGPARTN;
  // These tables have one scalar per component and must exist before the assignments below. NTHBK
  // and IPORD get no value here.
  for (amg::Alloc1<int32_t>* x : {&P.NMAX, &P.NMAXL, &P.NTHBK, &P.IPORD, &C.AMGTRANSF.IWTSTR,
                                  &C.AMGTRANSF.IWTEND})
    six(*x);
  P.NMAX(K) = h.NMAX;
  P.NMAXL(K) = h.NMAXL;
  copyInto(P.IBKEND(K), h.IBKEND);
  const int ld = h.NLVPT + 1;
  copyInto(P.NBP(K), h.NBP, ld);
  copyInto(P.IDBP(K), h.IDBP, h.NMAX);
  copyInto(P.NBPL(K), h.NBPL);
  copyInto(P.IDBPL(K), h.IDBPL);
  copyInto(P.NBPX(K), h.NBPX, ld);
  copyInto(P.IDBPX(K), h.IDBPX, h.NMAXL);
  copyInto(P.NBPXL(K), h.NBPXL);
  copyInto(P.IDBPXL(K), h.IDBPXL);
  // Float and double values live in different context arrays, while the index arrays that go with
  // them are shared by both types.
  if constexpr (std::is_same_v<T, float>) {
    copyInto(C.AMGBLKMTX.ADLBK(K), h.ADLBK);
    copyInto(C.AMGTRANSF.ARC(K), h.ARC);
  } else {
    copyInto(C.AMGBLKMTX.AADLBK(K), h.ADLBK);
    copyInto(C.AMGTRANSF.AARC(K), h.ARC);
  }
  copyInto(C.AMGBLKMTX.IADLBK(K), h.IADLBK);
  copyInto(C.AMGBLKMTX.JADLBK(K), h.JADLBK);
  copyInto(C.AMGTRANSF.IWT(K), h.IWT);
  copyInto(C.AMGTRANSF.JRC(K), h.JRC);
  copyInto(C.AMGTRANSF.IKF(K), h.IKF);
  C.AMGTRANSF.IWTSTR(K) = h.IWTSTR;
  C.AMGTRANSF.IWTEND(K) = h.IWTEND;
  amg::AmgLuFacGroup& L = C.AMGLUFAC;
  copyInto(L.AU(K), h.AU);
  copyInto(L.AL(K), h.AL);
  copyInto(L.IAU(K), h.IAU);
  copyInto(L.JAU(K), h.JAU);
  copyInto(L.IAL(K), h.IAL);
  copyInto(L.JAL(K), h.JAL);
  copyInto(L.IPVT(K), h.IPVT);
  // Drops the residual work array, whose size may belong to a hierarchy installed here earlier.
  C.AMGCYCWORK.RSDF(K).release();
}

template void installComponent<float>(int, const Hier&, const std::vector<int>&);
template void installComponent<double>(int, const Hier&, const std::vector<int>&);

// Takes the first entry of each row, which is the diagonal only if m stores it there.
testsupport::SparseRows diagonalOf(const testsupport::SparseRows& m) {
  testsupport::SparseRows d;
  d.n = m.n;
  for (int i = 1; i <= m.n; ++i) {
    d.ia.push_back(i);
    d.ja.push_back(i);
    d.a.push_back(m.a[m.ia[i - 1] - 1]);
  }
  d.ia.push_back(m.n + 1);
  return d;
}

// Each row uses the values already updated in this sweep, so the result depends on order. For rows
// (2, -1), (-1, 2), f = (1, 1), u = 0 and order 1, 2, u becomes 0.5 and then (1 + 0.5) / 2 = 0.75.
void gsSweep(const Dense& A, std::vector<double>& u, const std::vector<double>& f,
             const std::vector<int>& order) {
  for (int i : order) {
    double s = f[i - 1];
    for (int j = 1; j <= A.cols; ++j)
      if (j != i) s -= A(i, j) * u[j - 1];
    u[i - 1] = s / A(i, i);
  }
}

// Gaussian elimination with row pivoting, then back substitution. A and b are taken by value
// because both are overwritten; A must be square and nonsingular.
std::vector<double> solveDense(Dense A, std::vector<double> b) {
  const int n = A.rows;
  for (int k = 1; k <= n; ++k) {
    int p = k;
    for (int i = k + 1; i <= n; ++i)
      if (std::fabs(A(i, k)) > std::fabs(A(p, k))) p = i;
    for (int j = 1; j <= n; ++j) std::swap(A(k, j), A(p, j));
    std::swap(b[k - 1], b[p - 1]);
    for (int i = k + 1; i <= n; ++i) {
      const double m = A(i, k) / A(k, k);
      for (int j = k; j <= n; ++j) A(i, j) -= m * A(k, j);
      b[i - 1] -= m * b[k - 1];
    }
  }
  std::vector<double> x(n);
  for (int i = n; i >= 1; --i) {
    double s = b[i - 1];
    for (int j = i + 1; j <= n; ++j) s -= A(i, j) * x[j - 1];
    x[i - 1] = s / A(i, i);
  }
  return x;
}

std::vector<double> residual(const Dense& A, const std::vector<double>& u,
                             const std::vector<double>& f) {
  std::vector<double> r(f);
  for (int i = 1; i <= A.rows; ++i)
    for (int j = 1; j <= A.cols; ++j) r[i - 1] -= A(i, j) * u[j - 1];
  return r;
}

// Forms the transposed product from P itself, so restriction here is the exact transpose of
// applyP.
std::vector<double> applyPT(const Dense& P, const std::vector<double>& r) {
  std::vector<double> y(P.cols, 0.0);
  for (int j = 1; j <= P.cols; ++j)
    for (int i = 1; i <= P.rows; ++i) y[j - 1] += P(i, j) * r[i - 1];
  return y;
}

std::vector<double> applyP(const Dense& P, const std::vector<double>& x) {
  std::vector<double> y(P.rows, 0.0);
  for (int i = 1; i <= P.rows; ++i)
    for (int j = 1; j <= P.cols; ++j) y[i - 1] += P(i, j) * x[j - 1];
  return y;
}

// kpar is the number of levels swept in partition order and may not exceed h.NLVPT; the levels
// below use plain row order. The return value is the level-1 iterate after one cycle from zero.
std::vector<double> refCycle(const Hier& h, const std::vector<double>& f1, int kpar, int nbndser,
                             int itrans) {
  const int NLEV = h.NLEV;
  std::vector<std::vector<double>> u(NLEV + 1), f(NLEV + 1);
  std::vector<std::vector<int>> order(NLEV + 1);
  for (int l = 1; l <= NLEV; ++l) {
    u[l].assign(h.n[l], 0.0);
    if (l <= kpar) {
      // p8Order gives global row numbers, while the dense matrices are numbered from 1 on each
      // level, hence the offset.
      for (int g : h.p8Order(l, nbndser)) order[l].push_back(g - h.offset(l));
    } else {
      for (int i = 1; i <= h.n[l]; ++i) order[l].push_back(i);
    }
  }
  // Levels passed through without smoothing: level 2 for itrans = 1, every even level for itrans =
  // 2. Their solution is still zero on the way down, so the right-hand side is the residual and is
  // restricted as it is.
  const auto inj = [&](int l) { return (itrans == 1 && l == 2) || (itrans == 2 && l % 2 == 0); };
  f[1] = f1;
  for (int l = 1; l < NLEV; ++l) {
    if (inj(l)) {
      f[l + 1] = applyPT(h.Pl[l], f[l]);
      continue;
    }
    gsSweep(h.Al[l], u[l], f[l], order[l]);
    f[l + 1] = applyPT(h.Pl[l], residual(h.Al[l], u[l], f[l]));
  }
  if (h.LUFLAG == 2) {
    u[NLEV] = solveDense(h.Al[NLEV], f[NLEV]);
  } else {
    // Without the direct solve, 100 rounds of four sweeps run forward, backward, backward,
    // forward.
    std::vector<int> down = order[NLEV], upo(down.rbegin(), down.rend());
    for (int pair = 0; pair < 100; ++pair) {
      gsSweep(h.Al[NLEV], u[NLEV], f[NLEV], down);
      gsSweep(h.Al[NLEV], u[NLEV], f[NLEV], upo);
      gsSweep(h.Al[NLEV], u[NLEV], f[NLEV], upo);
      gsSweep(h.Al[NLEV], u[NLEV], f[NLEV], down);
    }
  }
  for (int l = NLEV - 1; l >= 1; --l) {
    const std::vector<double> c = applyP(h.Pl[l], u[l + 1]);
    if (inj(l)) {
      u[l] = c;
      continue;
    }
    for (size_t i = 0; i < c.size(); ++i) u[l][i] += c[i];
    // The upward sweep runs through the rows in exactly the reverse of the downward order.
    std::vector<int> back(order[l].rbegin(), order[l].rend());
    gsSweep(h.Al[l], u[l], f[l], back);
  }
  return u[1];
}

// A fixed seed repeats the same vector within one standard library; the distribution's algorithm
// is left to the implementation, so exact values may differ between libraries.
std::vector<double> randomVector(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  std::vector<double> v(n);
  for (double& x : v) x = d(gen);
  return v;
}

// Scales by the largest |y|, and falls back to the absolute difference when y is all zero. Only
// y.size() entries are compared, so x may be longer but not shorter.
double relDiff(const std::vector<double>& x, const std::vector<double>& y) {
  double dmax = 0.0, ymax = 0.0;
  for (size_t i = 0; i < y.size(); ++i) {
    dmax = std::max(dmax, std::fabs(x[i] - y[i]));
    ymax = std::max(ymax, std::fabs(y[i]));
  }
  return ymax > 0.0 ? dmax / ymax : dmax;
}

}  // namespace cyctest
