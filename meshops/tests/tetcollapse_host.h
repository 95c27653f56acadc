// A collapse host over plain arrays, and a generator of structured boxes and plates cut into
// tetras, for the tests and the benchmarks of the collapse library (header only).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <vector>

#include "meshops/tetcollapse.h"

using Point3 = std::array<double, 3>;
using Corners = std::array<int, 4>;

// Node positions by label, with gaps: a vector indexed by label, so that the host's answers
// cost the same for any size.
class NodeTable {
 public:
  NodeTable() = default;
  NodeTable(std::initializer_list<std::pair<int, Point3>> items) {
    for (const auto& [label, p] : items) (*this)[label] = p;
  }
  Point3& operator[](int label) {
    if (label >= static_cast<int>(present_.size())) {
      present_.resize(label + 1, 0);
      coords_.resize(label + 1);
    }
    if (!present_[label]) ++size_;
    present_[label] = 1;
    return coords_[label];
  }
  const Point3& at(int label) const { return coords_.at(count(label) ? label : -1); }
  Point3& at(int label) { return coords_.at(count(label) ? label : -1); }
  int count(int label) const {
    return label >= 0 && label < static_cast<int>(present_.size()) && present_[label] ? 1 : 0;
  }
  int size() const { return size_; }
  // The largest label, 0 for an empty table.
  int largest() const {
    for (int l = static_cast<int>(present_.size()) - 1; l > 0; --l)
      if (present_[l]) return l;
    return 0;
  }
  // (label, position) in label order.
  std::vector<std::pair<int, Point3>> items() const {
    std::vector<std::pair<int, Point3>> out;
    for (int l = 0; l < static_cast<int>(present_.size()); ++l)
      if (present_[l]) out.push_back({l, coords_[l]});
    return out;
  }

 private:
  std::vector<Point3> coords_;
  std::vector<char> present_;
  int size_ = 0;
};

// Nodes by label (gaps allowed) and tetras labelled 1, 2, ... with an active flag; what the
// library hands back goes to separate lists in call order.
struct ArrayHost {
  NodeTable nodes;
  std::vector<Corners> tets;  // label = index + 1
  std::vector<bool> active;
  std::vector<std::pair<int, Point3>> added;  // addNode calls (label, position)
  std::vector<Corners> addedTets;             // addTetra calls
  std::map<int, Point3> updated;              // updateNode calls
  int largestTet = -1;                        // set by setLargestTetraLabel
  int largestNode = 0;                        // the answer of largestNodeLabel (0: the largest key)

  static ArrayHost& of(TetCollapseHost* h) { return *static_cast<ArrayHost*>(h->hostData); }
  // Binds the callbacks of the coarse-mesh host (every slot but the interactive ones).
  void bind(TetCollapseHost* h);
  int tetraLabel(int index) const { return index + 1; }
  // Appends a tetra (active) and answers its label.
  int addTet(const Corners& c);
};

// A box of nx x ny x nz cells of size hx x hy x hz from the origin, each cell cut into six tetras
// around its main diagonal (the cut matches across cells). Node (i, j, k) gets the label
// 1 + labelStride * (i + (nx + 1) * (j + (ny + 1) * k)), so a stride above 1 leaves gaps. With
// jitter > 0 every node off the boundary moves by up to jitter cells along each axis, from a
// fixed seed.
struct BoxShape {
  int nx = 2, ny = 2, nz = 2;
  double hx = 1, hy = 1, hz = 1;
  double jitter = 0;
  int labelStride = 1;
  uint64_t seed = 1;
  // Cells (i, j, k) it refuses are left out, with the nodes only they use; empty keeps all.
  // Only nodes whose eight cells are all kept count as off the boundary.
  std::function<bool(int, int, int)> keepCell;
};

// Unit cells, nx x ny x nz of them.
inline BoxShape boxCells(int nx, int ny, int nz) {
  BoxShape s;
  s.nx = nx;
  s.ny = ny;
  s.nz = nz;
  return s;
}

inline void ArrayHost::bind(TetCollapseHost* h) {
  h->hostData = this;
  h->hostKind = 1;
  h->nodeCoords = [](TetCollapseHost* h, int label, int* out) {
    *out = label;
    return of(h).nodes.at(label).data();
  };
  h->tetraNode = [](TetCollapseHost* h, int t, int k) {
    const auto& tets = of(h).tets;
    return t >= 1 && t <= static_cast<int>(tets.size()) ? tets[t - 1][k] : 0;
  };
  h->countNodes = [](TetCollapseHost* h) { return of(h).nodes.size(); };
  h->countTetras = [](TetCollapseHost* h) { return static_cast<int>(of(h).tets.size()); };
  h->largestNodeLabel = [](TetCollapseHost* h) {
    const ArrayHost& a = of(h);
    if (a.largestNode) return a.largestNode;
    return a.nodes.largest();
  };
  h->largestTetraLabel = [](TetCollapseHost* h) { return static_cast<int>(of(h).tets.size()); };
  h->setLargestTetraLabel = [](TetCollapseHost* h, int v) { of(h).largestTet = v; };
  h->nodeExists = [](TetCollapseHost* h, int label) {
    return of(h).nodes.count(label) ? label : 0;
  };
  h->tetraActive = [](TetCollapseHost* h, int t) {
    const auto& active = of(h).active;
    return t >= 1 && t <= static_cast<int>(active.size()) && active[t - 1] ? t : 0;
  };
  h->addNode = [](TetCollapseHost* h, int label, double x, double y, double z, int) {
    of(h).added.push_back({label, {x, y, z}});
    return label;
  };
  h->addTetra = [](TetCollapseHost* h, int a, int b, int c, int d) {
    of(h).addedTets.push_back({a, b, c, d});
    return ++of(h).largestTet;
  };
}

inline int ArrayHost::addTet(const Corners& c) {
  tets.push_back(c);
  active.push_back(true);
  return static_cast<int>(tets.size());
}

// The label of grid node (i, j, k) of a box made from shape.
inline int boxNodeLabel(const BoxShape& s, int i, int j, int k) {
  return 1 + s.labelStride * (i + (s.nx + 1) * (j + (s.ny + 1) * k));
}

namespace collapsetest {

// A uniform number in [-1, 1) from a 64-bit mixer (splitmix64).
inline double jitterValue(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<double>(z >> 11) * 0x1.0p-52 - 1.0;
}

}  // namespace collapsetest

inline bool boxCellKept(const BoxShape& s, int i, int j, int k) {
  if (i < 0 || i >= s.nx || j < 0 || j >= s.ny || k < 0 || k >= s.nz) return false;
  return !s.keepCell || s.keepCell(i, j, k);
}

inline ArrayHost makeBox(const BoxShape& s) {
  ArrayHost host;
  uint64_t state = s.seed;
  for (int k = 0; k <= s.nz; ++k) {
    for (int j = 0; j <= s.ny; ++j) {
      for (int i = 0; i <= s.nx; ++i) {
        int cells = 0;
        for (int c = 0; c < 8; ++c)
          cells += boxCellKept(s, i - 1 + (c & 1), j - 1 + ((c >> 1) & 1), k - 1 + (c >> 2));
        if (cells == 0) continue;
        Point3 p = {i * s.hx, j * s.hy, k * s.hz};
        const bool inside = cells == 8;
        if (s.jitter > 0 && inside) {
          p[0] += s.jitter * s.hx * collapsetest::jitterValue(state);
          p[1] += s.jitter * s.hy * collapsetest::jitterValue(state);
          p[2] += s.jitter * s.hz * collapsetest::jitterValue(state);
        }
        host.nodes[boxNodeLabel(s, i, j, k)] = p;
      }
    }
  }
  // The six tetras of a cell share its main diagonal from corner 0 to corner 7; each follows
  // one order of the three axes from corner 0.
  const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (int k = 0; k < s.nz; ++k) {
    for (int j = 0; j < s.ny; ++j) {
      for (int i = 0; i < s.nx; ++i) {
        if (!boxCellKept(s, i, j, k)) continue;
        for (const auto& o : orders) {
          int at[3] = {i, j, k};
          Corners c;
          c[0] = boxNodeLabel(s, at[0], at[1], at[2]);
          for (int step = 0; step < 3; ++step) {
            ++at[o[step]];
            c[step + 1] = boxNodeLabel(s, at[0], at[1], at[2]);
          }
          host.addTet(c);
        }
      }
    }
  }
  return host;
}

// Signed volume of a tetra, one sixth of (a - d) . ((b - d) x (c - d)): positive for the corner
// tetra (1,0,0), (0,1,0), (0,0,1), (0,0,0).
inline double tetVolume(const Point3& a, const Point3& b, const Point3& c, const Point3& d) {
  const double u[3] = {a[0] - d[0], a[1] - d[1], a[2] - d[2]};
  const double v[3] = {b[0] - d[0], b[1] - d[1], b[2] - d[2]};
  const double w[3] = {c[0] - d[0], c[1] - d[1], c[2] - d[2]};
  return (u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
          u[2] * (v[0] * w[1] - v[1] * w[0])) /
         6.0;
}
