// Synthetic multigrid hierarchies for the tests and benchmarks of the coarse-level partitions
// (header only, so that the benchmarks build them too).
//
// A component is a grid of nx × ny × nz points (x fastest) with the 7-point pattern (5-point
// for nz = 1), diagonal first, columns ascending. Each coarser level keeps the points with an
// odd coordinate along one direction (x, y, z in turn, directions of extent 1 skipped) and has
// the pattern of its own smaller grid. The levels are stored as the set-up stores them: level
// L's matrix, then one interpolation row per dropped point (two entries, columns the
// neighbouring kept points in level L + 1's numbering), then level L + 1's matrix, so the slot
// IA(IMXA0(L) + 1) points past the interpolation entries and IWF(IMNAW(L)) holds the end of
// level L's own entries. IWF(n_F + 1 + j) is the row of the level below that coarse row j
// stands for, and IWF(n_F + 1 + w) the F point of interpolation row w (one map from n_F + 2
// on: interpolation rows number below n_F, coarse rows above). IMXAW(L) is the last
// interpolation row of level L. IMNA0, IMXA0, IMNAW hold 20 entries, zero beyond the depth.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include <map>
#include <set>

#include "front/context.h"
#include "partitions/coarsegp.h"
#include "partitions/storage.h"

namespace amgtest {

struct SynthComponent {
  int nF = 0, depth = 0;
  std::vector<int> IA, JA, IMXA0, IMNA0, IWF, IMNAW, IMXAW, ID;
  std::vector<std::array<int, 3>> dims;  // grid of each level 1 .. depth
  // The end (one past) of level L's own entries, and a row's level-local number.
  int levelEnd(int L) const;
  int rows(int L) const;  // 0 .. beyond the depth reads the zeros: 1
  // The concatenated row of the finer level that coarse row r came from.
  int fineOf(int r) const { return IWF.at(static_cast<size_t>(nF + r)); }
  amg::HierComponent view(int status = 0);
};

// NSYS components (grids given per component), equations numbered component after component
// (ID<b>(i) = offset of b + i); GPGRAPH cuts every component's fine grid into NP slabs along
// x. IASYS/JASYS: component 1's fine pattern on its own.
struct SynthSystem {
  int NSYS = 0, NEQ = 0;
  std::vector<SynthComponent> comp;
  std::vector<int> GPGRAPH, IASYS, JASYS;
  amg::HierComponents views(const std::vector<int>& status = {});
  // The part of fine row i of component b under GPGRAPH.
  int finePart(int b, int i) const;
};

SynthComponent buildComponent(std::array<int, 3> grid, int depth, int eqOffset);
SynthSystem buildSystem(const std::vector<std::array<int, 3>>& grids, int depth, int NP);

// The part vector of level L of component b: the fine part carried down the coarse-to-fine
// map (what the inheritance gives), or, with salt != 0, pseudo-random parts 1 .. NP.
std::vector<int> levelParts(const SynthSystem& s, int b, int L, int NP, unsigned salt = 0);

// The LVCC patterns of the set-up.
inline const std::array<std::array<int, 5>, 3> kLvccPatterns = {
    {{2, 3, 4, 5, 6}, {3, 4, 5, 6, 7}, {3, 5, 7, 9, 11}}};

// ---- definitions ----


namespace hierfix_detail {

inline constexpr int kLevMax = 20;

inline int points(const std::array<int, 3>& d) { return d[0] * d[1] * d[2]; }
inline size_t ix(int oneBased) { return static_cast<size_t>(oneBased) - 1; }

inline int pointIndex(const std::array<int, 3>& d, int x, int y, int z) {
  return 1 + (x - 1) + d[0] * ((y - 1) + d[1] * (z - 1));
}

// The direction the coarsening of level L halves: x, y, z in turn, skipping extents of 1.
inline int coarseDirection(const std::array<int, 3>& d, int L) {
  for (int t = 0; t < 3; ++t) {
    const int dir = (L - 1 + t) % 3;
    if (d[static_cast<size_t>(dir)] > 1) return dir;
  }
  return -1;
}

}  // namespace hierfix_detail


inline int SynthComponent::rows(int L) const {
  const size_t l = static_cast<size_t>(L) - 1;
  return IMXA0.at(l) - IMNA0.at(l) + 1;
}

inline int SynthComponent::levelEnd(int L) const {
  const size_t l = static_cast<size_t>(L) - 1;
  return std::min(IA.at(static_cast<size_t>(IMXA0.at(l))),
                  IWF.at(static_cast<size_t>(IMNAW.at(l)) - 1));
}

inline amg::HierComponent SynthComponent::view(int status) {
  amg::HierComponent h;
  h.IA = amg::BoundedView<int>(IA.data(), 1, static_cast<int64_t>(IA.size()));
  h.JA = amg::BoundedView<const int>(JA.data(), 1, static_cast<int64_t>(JA.size()));
  h.IMXA0 = IMXA0.data();
  h.IMNA0 = IMNA0.data();
  h.IWF = IWF.data();
  h.IMNAW = IMNAW.data();
  h.ID = ID.data();
  h.status = status;
  return h;
}

inline SynthComponent buildComponent(std::array<int, 3> grid, int depth, int eqOffset) {
  SynthComponent c;
  c.IMXA0.assign(hierfix_detail::kLevMax, 0);
  c.IMNA0.assign(hierfix_detail::kLevMax, 0);
  c.IMNAW.assign(hierfix_detail::kLevMax, 0);
  c.dims.push_back(grid);
  while (static_cast<int>(c.dims.size()) < depth) {
    std::array<int, 3> d = c.dims.back();
    const int dir = hierfix_detail::coarseDirection(d, static_cast<int>(c.dims.size()));
    if (dir < 0) break;
    d[static_cast<size_t>(dir)] = (d[static_cast<size_t>(dir)] + 1) / 2;
    c.dims.push_back(d);
  }
  c.depth = static_cast<int>(c.dims.size());
  c.nF = hierfix_detail::points(grid);
  int first = 1;
  for (int L = 1; L <= c.depth; ++L) {
    c.IMNA0[static_cast<size_t>(L) - 1] = first;
    c.IMXA0[static_cast<size_t>(L) - 1] = first + hierfix_detail::points(c.dims[static_cast<size_t>(L) - 1]) - 1;
    first += hierfix_detail::points(c.dims[static_cast<size_t>(L) - 1]);
  }
  const int total = first - 1;
  c.IA.assign(static_cast<size_t>(total) + 1, 0);
  c.IWF.assign(static_cast<size_t>(c.nF + 1 + total), 0);
  for (int i = 1; i <= c.nF; ++i) c.ID.push_back(eqOffset + i);

  int interp = 1;  // next interpolation row
  for (int L = 1; L <= c.depth; ++L) {
    const std::array<int, 3> d = c.dims[static_cast<size_t>(L) - 1];
    const int r0 = c.IMNA0[static_cast<size_t>(L) - 1];
    // The level's matrix.
    for (int z = 1; z <= d[2]; ++z)
      for (int y = 1; y <= d[1]; ++y)
        for (int x = 1; x <= d[0]; ++x) {
          const int r = r0 - 1 + hierfix_detail::pointIndex(d, x, y, z);
          c.IA[static_cast<size_t>(r) - 1] = static_cast<int>(c.JA.size()) + 1;
          c.JA.push_back(r);
          const std::array<std::array<int, 3>, 6> nb = {{{x, y, z - 1},
                                                         {x, y - 1, z},
                                                         {x - 1, y, z},
                                                         {x + 1, y, z},
                                                         {x, y + 1, z},
                                                         {x, y, z + 1}}};
          for (const auto& q : nb)
            if (q[0] >= 1 && q[0] <= d[0] && q[1] >= 1 && q[1] <= d[1] && q[2] >= 1 &&
                q[2] <= d[2])
              c.JA.push_back(r0 - 1 + hierfix_detail::pointIndex(d, q[0], q[1], q[2]));
        }
    // IWF(IMNAW(L)): the end of level L's own entries (where its interpolation rows start).
    c.IMNAW[static_cast<size_t>(L) - 1] = interp;
    c.IWF[static_cast<size_t>(interp) - 1] = static_cast<int>(c.JA.size()) + 1;
    if (L == c.depth) break;
    // Interpolation rows of the dropped points, and the coarse-to-fine map of level L + 1.
    const std::array<int, 3> dc = c.dims[static_cast<size_t>(L)];
    const int dir = hierfix_detail::coarseDirection(d, L);
    const int rc0 = c.IMNA0[static_cast<size_t>(L)];
    for (int z = 1; z <= d[2]; ++z)
      for (int y = 1; y <= d[1]; ++y)
        for (int x = 1; x <= d[0]; ++x) {
          const std::array<int, 3> p = {x, y, z};
          const int v = p[static_cast<size_t>(dir)];
          if (v % 2 == 1) {
            std::array<int, 3> q = p;
            q[static_cast<size_t>(dir)] = (v + 1) / 2;
            const int rc = rc0 - 1 + hierfix_detail::pointIndex(dc, q[0], q[1], q[2]);
            c.IWF[static_cast<size_t>(c.nF + rc)] = r0 - 1 + hierfix_detail::pointIndex(d, x, y, z);
            continue;
          }
          c.IWF[static_cast<size_t>(interp) - 1] = static_cast<int>(c.JA.size()) + 1;
          c.IWF[static_cast<size_t>(c.nF + interp)] = r0 - 1 + hierfix_detail::pointIndex(d, x, y, z);
          for (int t : {v / 2, v / 2 + 1}) {
            if (t > dc[static_cast<size_t>(dir)]) continue;
            std::array<int, 3> q = p;
            q[static_cast<size_t>(dir)] = t;
            c.JA.push_back(rc0 - 1 + hierfix_detail::pointIndex(dc, q[0], q[1], q[2]));
          }
          ++interp;
        }
    c.IWF[static_cast<size_t>(interp) - 1] = static_cast<int>(c.JA.size()) + 1;
  }
  c.IA[static_cast<size_t>(total)] = static_cast<int>(c.JA.size()) + 1;
  c.IMXAW.assign(hierfix_detail::kLevMax, 0);
  for (int L = 1; L <= c.depth; ++L)
    c.IMXAW[static_cast<size_t>(L) - 1] =
        (L < c.depth ? c.IMNAW[static_cast<size_t>(L)] : c.IMNAW[static_cast<size_t>(L) - 1]) - 1;
  return c;
}

inline SynthSystem buildSystem(const std::vector<std::array<int, 3>>& grids, int depth, int NP) {
  SynthSystem s;
  s.NSYS = static_cast<int>(grids.size());
  for (const auto& g : grids) {
    s.comp.push_back(buildComponent(g, depth, s.NEQ));
    s.NEQ += hierfix_detail::points(g);
  }
  s.GPGRAPH.assign(static_cast<size_t>(s.NEQ), 0);
  for (int b = 1; b <= s.NSYS; ++b) {
    const SynthComponent& c = s.comp[static_cast<size_t>(b) - 1];
    const int nx = c.dims[0][0];
    for (int i = 1; i <= c.nF; ++i) {
      const int x = (i - 1) % nx + 1;
      s.GPGRAPH[static_cast<size_t>(c.ID[static_cast<size_t>(i) - 1]) - 1] =
          1 + static_cast<int>(static_cast<int64_t>(x - 1) * NP / nx);
    }
  }
  const SynthComponent& c1 = s.comp[0];
  s.IASYS.assign(c1.IA.begin(), c1.IA.begin() + c1.nF + 1);
  s.IASYS.back() = c1.levelEnd(1);
  s.JASYS.assign(c1.JA.begin(), c1.JA.begin() + (s.IASYS.back() - 1));
  return s;
}

inline amg::HierComponents SynthSystem::views(const std::vector<int>& status) {
  amg::HierComponents H;
  for (int b = 1; b <= NSYS; ++b)
    H(b) = comp[static_cast<size_t>(b) - 1].view(
        status.empty() ? 0 : status.at(static_cast<size_t>(b) - 1));
  return H;
}

inline int SynthSystem::finePart(int b, int i) const {
  const SynthComponent& c = comp.at(static_cast<size_t>(b) - 1);
  return GPGRAPH.at(static_cast<size_t>(c.ID.at(static_cast<size_t>(i) - 1)) - 1);
}

inline std::vector<int> levelParts(const SynthSystem& s, int b, int L, int NP, unsigned salt) {
  const SynthComponent& c = s.comp.at(static_cast<size_t>(b) - 1);
  const int n = c.rows(L);
  std::vector<int> part(static_cast<size_t>(std::max(n, 0)));
  if (salt != 0) {
    std::mt19937 gen(salt * 7919u + static_cast<unsigned>(b * 31 + L));
    std::uniform_int_distribution<int> pick(1, NP);
    for (int& v : part) v = pick(gen);
    return part;
  }
  const int first = c.IMNA0.at(static_cast<size_t>(L) - 1);
  for (int i = 1; i <= n; ++i) {
    int r = first + i - 1;
    while (r > c.nF) r = c.fineOf(r);
    part[static_cast<size_t>(i) - 1] = s.finePart(b, r);
  }
  return part;
}

// ---- row lists ----

// The AMGPARTN row lists of every component of s (after a fresh minimal allocation): COARSEGP
// by inheritance into NP parts above NROWLIM rows. The status word: 0 unless a failure.
inline int listByInheritance(SynthSystem& s, const std::array<int, 5>& lvcc, int NP,
                             int NROWLIM) {
  amg::amgContextReset();
  int err = 0;
  amg::DMALLOCPARA(0, err);
  std::array<std::array<int, 6>, 5> nslc{};
  std::array<int, 5> iopt = {1, 0, 0, 0, 0};
  std::array<int, 6> nthbk{};
  nthbk.fill(2);
  amg::CoarseControls C;
  C.GPGRAPH = C.GPGRAPH2 = s.GPGRAPH.data();
  C.NSYS = s.NSYS;
  C.LVCC = lvcc.data();
  C.NLEV = lvcc[4];
  C.NTHMRK = std::min(s.NSYS, 4);
  C.NPGP = C.NP = NP;
  C.NTHREAD = 4;
  C.NTHBK = nthbk.data();
  C.NROWLIM = NROWLIM;
  C.IOPT = iopt.data();
  for (int k = 1; k <= 5; ++k)
    C.NSLC.at(hierfix_detail::ix(k)) = nslc.at(hierfix_detail::ix(k)).data();
  amg::HierComponents H = s.views();
  if (s.NSYS == 1) H(1).ID = nullptr;
  amg::COARSEGP(C, H, err);
  return err;
}

// ---- boundary-point matrices ----

// The boundary-point matrix of one component, built from its row lists: row r is list
// position r of IDBPL, its columns the positions of the boundary rows of the same level it
// couples to (within the level's own entries), diagonal first, ascending.
struct BoundaryMatrix {
  std::vector<int> NBPL, IA, JA;
};

inline BoundaryMatrix boundaryMatrix(const amgtest::SynthComponent& c, int k, int LVMAX) {
  const amg::AmgPartnGroup& P = amg::amgContext().AMGPARTN;
  BoundaryMatrix m;
  for (int L = 1; L <= LVMAX + 1; ++L) m.NBPL.push_back(P.NBPL(k)(L));
  const int npos = static_cast<int>(P.IDBPL(k).size());
  std::vector<int> levelOf(hierfix_detail::ix(npos + 1), 0);
  for (int L = 1; L <= LVMAX; ++L)
    for (int q = m.NBPL[hierfix_detail::ix(L)]; q < m.NBPL[hierfix_detail::ix(L + 1)]; ++q)
      levelOf[hierfix_detail::ix(q)] = L;
  // Position of each boundary row of each level.
  std::vector<std::map<int, int>> posOf(hierfix_detail::ix(LVMAX + 1));
  for (int q = 1; q <= npos; ++q)
    if (levelOf[hierfix_detail::ix(q)] != 0)
      posOf[hierfix_detail::ix(levelOf[hierfix_detail::ix(q)])][P.IDBPL(k)(q)] = q;
  for (int q = 1; q <= npos; ++q) {
    m.IA.push_back(static_cast<int>(m.JA.size()) + 1);
    m.JA.push_back(q);
    const int L = levelOf[hierfix_detail::ix(q)];
    if (L == 0) continue;
    const std::map<int, int>& pos = posOf[hierfix_detail::ix(L)];
    const int r = P.IDBPL(k)(q);
    std::set<int> cols;
    for (int e = c.IA[hierfix_detail::ix(r)] + 1;
         e < std::min(c.IA[hierfix_detail::ix(r + 1)], c.levelEnd(L)); ++e) {
      auto it = pos.find(c.JA[hierfix_detail::ix(e)]);
      if (it != pos.end()) cols.insert(it->second);
    }
    m.JA.insert(m.JA.end(), cols.begin(), cols.end());
  }
  m.IA.push_back(static_cast<int>(m.JA.size()) + 1);
  return m;
}

}  // namespace amgtest
