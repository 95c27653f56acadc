// Synthetic multigrid hierarchies for the tests of the coarse-level partitions.
#include "partitions/tests/hierfix.h"

#include <cassert>
#include <algorithm>
#include <random>

namespace amgtest {

namespace {

// Lays out grid hierarchies in one-based concatenated arrays and derives part numbers for their
// rows. buildComponent fixes the grids of the levels first, then numbers the rows level after
// level, and then fills IA, JA and IWF in one pass, because level L's interpolation entries
// already need the row numbers of level L + 1. buildSystem joins several components under one
// equation numbering and cuts their fine grids into parts. levelParts follows the coarse-to-fine
// map in IWF back to a fine row and reads that row's part.
constexpr int kLevMax = 20;

int points(const std::array<int, 3>& d) { return d[0] * d[1] * d[2]; }

// One-based with x fastest: on a 3 × 2 × 1 grid the point (2, 2, 1) gets 1 + 1 + 3 * 1 = 5.
int pointIndex(const std::array<int, 3>& d, int x, int y, int z) {
  return 1 + (x - 1) + d[0] * ((y - 1) + d[1] * (z - 1));
}

// The direction the coarsening of level L halves: x, y, z in turn, skipping extents of 1.
int coarseDirection(const std::array<int, 3>& d, int L) {
  for (int t = 0; t < 3; ++t) {
    const int dir = (L - 1 + t) % 3;
    if (d[static_cast<size_t>(dir)] > 1) return dir;
  }
  return -1;
}

}  // namespace

int SynthComponent::rows(int L) const {
  const size_t l = static_cast<size_t>(L) - 1;
  return IMXA0.at(l) - IMNA0.at(l) + 1;
}

// The IA slot after the level's last row lies beyond the interpolation entries, so the smaller
// value is the level's own end. For 3 × 1 × 1 points and depth 2, level 1 gives min(10, 8) = 8.
// Beyond the depth IMNAW is 0, the index wraps and at() throws.
int SynthComponent::levelEnd(int L) const {
  const size_t l = static_cast<size_t>(L) - 1;
  return std::min(IA.at(static_cast<size_t>(IMXA0.at(l))),
                  IWF.at(static_cast<size_t>(IMNAW.at(l)) - 1));
}

// The pointers refer to this component's own vectors, so it must outlive the result and the
// vectors must not reallocate meanwhile.
amg::HierComponent SynthComponent::view(int status) {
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

SynthComponent buildComponent(std::array<int, 3> grid, int depth, int eqOffset) {
  SynthComponent c;
  c.IMXA0.assign(kLevMax, 0);
  c.IMNA0.assign(kLevMax, 0);
  c.IMNAW.assign(kLevMax, 0);
  c.dims.push_back(grid);
  while (static_cast<int>(c.dims.size()) < depth) {
    std::array<int, 3> d = c.dims.back();
    const int dir = coarseDirection(d, static_cast<int>(c.dims.size()));
    // A grid shrunk to a single point ends the coarsening, so c.depth can be smaller than the
    // depth asked for.
    if (dir < 0) break;
    // Rounds up to the count of odd coordinates: extent 5 keeps 1, 3, 5 and gives 3, extent 4
    // keeps 1, 3 and gives 2.
    d[static_cast<size_t>(dir)] = (d[static_cast<size_t>(dir)] + 1) / 2;
    c.dims.push_back(d);
  }
  c.depth = static_cast<int>(c.dims.size());
  c.nF = points(grid);
  int first = 1;
  for (int L = 1; L <= c.depth; ++L) {
    c.IMNA0[static_cast<size_t>(L) - 1] = first;
    c.IMXA0[static_cast<size_t>(L) - 1] = first + points(c.dims[static_cast<size_t>(L) - 1]) - 1;
    first += points(c.dims[static_cast<size_t>(L) - 1]);
  }
  const int total = first - 1;
  c.IA.assign(static_cast<size_t>(total) + 1, 0);
  // Interpolation row starts use the slots up to nF and the coarse-to-fine map those from nF + 1 +
  // row on, so the two never overlap.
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
          const int r = r0 - 1 + pointIndex(d, x, y, z);
          c.IA[static_cast<size_t>(r) - 1] = static_cast<int>(c.JA.size()) + 1;
          c.JA.push_back(r);
          // This order makes the columns ascend: the row offsets are -nx * ny, -nx, -1, +1, +nx,
          // +nx * ny.
          const std::array<std::array<int, 3>, 6> nb = {{{x, y, z - 1},
                                                         {x, y - 1, z},
                                                         {x - 1, y, z},
                                                         {x + 1, y, z},
                                                         {x, y + 1, z},
                                                         {x, y, z + 1}}};
          for (const auto& q : nb)
            if (q[0] >= 1 && q[0] <= d[0] && q[1] >= 1 && q[1] <= d[1] && q[2] >= 1 &&
                q[2] <= d[2])
              c.JA.push_back(r0 - 1 + pointIndex(d, q[0], q[1], q[2]));
        }
    // IWF(IMNAW(L)): the end of level L's own entries (where its interpolation rows start).
    c.IMNAW[static_cast<size_t>(L) - 1] = interp;
    // Set before the break, so that the coarsest level, which has no interpolation rows, still
    // gets its end recorded.
    c.IWF[static_cast<size_t>(interp) - 1] = static_cast<int>(c.JA.size()) + 1;
    if (L == c.depth) break;
    // Interpolation rows of the dropped points, and the coarse-to-fine map of level L + 1.
    const std::array<int, 3> dc = c.dims[static_cast<size_t>(L)];
    // Must be the direction the dims loop chose for this level; the same grid and the same L
    // guarantee it.
    const int dir = coarseDirection(d, L);
    const int rc0 = c.IMNA0[static_cast<size_t>(L)];
    for (int z = 1; z <= d[2]; ++z)
      for (int y = 1; y <= d[1]; ++y)
        for (int x = 1; x <= d[0]; ++x) {
          const std::array<int, 3> p = {x, y, z};
          const int v = p[static_cast<size_t>(dir)];
          if (v % 2 == 1) {
            std::array<int, 3> q = p;
            q[static_cast<size_t>(dir)] = (v + 1) / 2;
            const int rc = rc0 - 1 + pointIndex(dc, q[0], q[1], q[2]);
            c.IWF[static_cast<size_t>(c.nF + rc)] = r0 - 1 + pointIndex(d, x, y, z);
            continue;
          }
          c.IWF[static_cast<size_t>(interp) - 1] = static_cast<int>(c.JA.size()) + 1;
          // A dropped point at even v lies between the kept points v - 1 and v + 1, whose coarse
          // coordinates are v / 2 and v / 2 + 1. For v = 4 these are 2 and 3; if the fine extent
          // is 4, the coarse one is 2 and the row gets a single entry.
          for (int t : {v / 2, v / 2 + 1}) {
            if (t > dc[static_cast<size_t>(dir)]) continue;
            std::array<int, 3> q = p;
            q[static_cast<size_t>(dir)] = t;
            c.JA.push_back(rc0 - 1 + pointIndex(dc, q[0], q[1], q[2]));
          }
          ++interp;
        }
    c.IWF[static_cast<size_t>(interp) - 1] = static_cast<int>(c.JA.size()) + 1;
  }
  c.IA[static_cast<size_t>(total)] = static_cast<int>(c.JA.size()) + 1;
  return c;
}

SynthSystem buildSystem(const std::vector<std::array<int, 3>>& grids, int depth, int NP) {
  SynthSystem s;
  s.NSYS = static_cast<int>(grids.size());
  for (const auto& g : grids) {
    s.comp.push_back(buildComponent(g, depth, s.NEQ));
    s.NEQ += points(g);
  }
  s.GPGRAPH.assign(static_cast<size_t>(s.NEQ), 0);
  for (int b = 1; b <= s.NSYS; ++b) {
    const SynthComponent& c = s.comp[static_cast<size_t>(b) - 1];
    const int nx = c.dims[0][0];
    for (int i = 1; i <= c.nF; ++i) {
      const int x = (i - 1) % nx + 1;
      // With nx = 5 and NP = 2, x = 1 .. 5 gives parts 1, 1, 1, 2, 2. The product is taken in 64
      // bits so that it cannot overflow int. If NP exceeds nx, some parts stay empty.
      s.GPGRAPH[static_cast<size_t>(c.ID[static_cast<size_t>(i) - 1]) - 1] =
          1 + static_cast<int>(static_cast<int64_t>(x - 1) * NP / nx);
    }
  }
  // Needs at least one grid.
  const SynthComponent& c1 = s.comp[0];
  s.IASYS.assign(c1.IA.begin(), c1.IA.begin() + c1.nF + 1);
  // The copied last entry points past the interpolation entries; replacing it keeps their coarse
  // columns out of JASYS.
  s.IASYS.back() = c1.levelEnd(1);
  s.JASYS.assign(c1.JA.begin(), c1.JA.begin() + (s.IASYS.back() - 1));
  return s;
}

amg::HierComponents SynthSystem::views(const std::vector<int>& status) {
  amg::HierComponents H;
  for (int b = 1; b <= NSYS; ++b)
    H(b) = comp[static_cast<size_t>(b) - 1].view(
        status.empty() ? 0 : status.at(static_cast<size_t>(b) - 1));
  return H;
}

int SynthSystem::finePart(int b, int i) const {
  const SynthComponent& c = comp.at(static_cast<size_t>(b) - 1);
  return GPGRAPH.at(static_cast<size_t>(c.ID.at(static_cast<size_t>(i) - 1)) - 1);
}

std::vector<int> levelParts(const SynthSystem& s, int b, int L, int NP, unsigned salt) {
  const SynthComponent& c = s.comp.at(static_cast<size_t>(b) - 1);
  const int n = c.rows(L);
  std::vector<int> part(static_cast<size_t>(std::max(n, 0)));
  if (salt != 0) {
    // The seed depends on salt, b and L, so repeated calls agree while levels and components draw
    // from different seeds.
    std::mt19937 gen(salt * 7919u + static_cast<unsigned>(b * 31 + L));
    std::uniform_int_distribution<int> pick(1, NP);
    for (int& v : part) v = pick(gen);
    return part;
  }
  const int first = c.IMNA0.at(static_cast<size_t>(L) - 1);
  for (int i = 1; i <= n; ++i) {
    // Each step leads to a lower-numbered row one level finer, so the loop ends at a fine row.
    // With 3 × 1 × 1 points, coarse row 5 maps to row 3.
    int r = first + i - 1;
    while (r > c.nF) r = c.fineOf(r);
    part[static_cast<size_t>(i) - 1] = s.finePart(b, r);
  }
  return part;
}

}  // namespace amgtest
