// Generated meshes and index structures for the tests and benchmarks of the refinement library.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "meshops/tetrefine.h"

namespace refinetest {

// A tetrahedral mesh in the library's array form (1-based numbers stored 0-based).
struct Mesh {
  std::vector<float> x, y, z;
  std::vector<int> elem;  // 4 per element
  std::vector<int> ncls;  // node classes
  int nn() const { return static_cast<int>(x.size()); }
  int ne() const { return static_cast<int>(elem.size() / 4); }
  int corner(int e, int k) const { return elem[4 * (e - 1) + (k - 1)]; }
  std::array<float, 3> point(int n) const { return {x[n - 1], y[n - 1], z[n - 1]}; }
};

// Local faces (face k opposite corner k) and a face's nodes in ascending order.
constexpr int kFaceCorners[4][3] = {{2, 3, 4}, {1, 3, 4}, {1, 2, 4}, {1, 2, 3}};
using Triple = std::array<int, 3>;
inline Triple sorted(int a, int b, int c) {
  Triple t = {a, b, c};
  std::sort(t.begin(), t.end());
  return t;
}

// Signed volume det[a-d, b-d, c-d] / 6 in double, written out here independently of the
// library.
inline double volume6(const std::array<double, 3>& a, const std::array<double, 3>& b,
                      const std::array<double, 3>& c, const std::array<double, 3>& d) {
  const double u[3] = {a[0] - d[0], a[1] - d[1], a[2] - d[2]};
  const double v[3] = {b[0] - d[0], b[1] - d[1], b[2] - d[2]};
  const double w[3] = {c[0] - d[0], c[1] - d[1], c[2] - d[2]};
  return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
         u[2] * (v[0] * w[1] - v[1] * w[0]);
}
inline double elementVolume(const Mesh& m, int e) {
  std::array<double, 3> p[4];
  for (int k = 1; k <= 4; ++k) {
    const int n = m.corner(e, k);
    p[k - 1] = {m.x[n - 1], m.y[n - 1], m.z[n - 1]};
  }
  return volume6(p[0], p[1], p[2], p[3]) / 6.0;
}

inline double totalVolume(const Mesh& m) {
  double v = 0;
  for (int e = 1; e <= m.ne(); ++e) v += std::fabs(elementVolume(m, e));
  return v;
}

// Points p[v] given the node numbers label[v], v = 0..n-1 (class 0).
inline Mesh labelled(const float (*p)[3], const int* label, int n) {
  Mesh m;
  m.x.resize(n);
  m.y.resize(n);
  m.z.resize(n);
  m.ncls.assign(n, 0);
  for (int v = 0; v < n; ++v) {
    m.x[label[v] - 1] = p[v][0];
    m.y[label[v] - 1] = p[v][1];
    m.z[label[v] - 1] = p[v][2];
  }
  return m;
}

// A box of nx x ny x nz cubes of edge h, each cut into six tetrahedra around its main diagonal
// (the same cut in every cube, so the mesh is conforming), all positively oriented. Node
// (i, j, k) is number 1 + i + (nx+1)(j + (ny+1)k). Classes: 1 on the planes k = 0 and k = nz
// ("walls"), 0 elsewhere.
inline Mesh box(int nx, int ny, int nz, double h = 1.0) {
  Mesh m;
  auto id = [&](int i, int j, int k) { return 1 + i + (nx + 1) * (j + (ny + 1) * k); };
  for (int k = 0; k <= nz; ++k) {
    for (int j = 0; j <= ny; ++j) {
      for (int i = 0; i <= nx; ++i) {
        m.x.push_back(static_cast<float>(i * h));
        m.y.push_back(static_cast<float>(j * h));
        m.z.push_back(static_cast<float>(k * h));
        m.ncls.push_back(k == 0 || k == nz ? 1 : 0);
      }
    }
  }
  static constexpr int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2},
                                      {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  m.elem.reserve(static_cast<size_t>(24) * nx * ny * nz);
  for (int k = 0; k < nz; ++k) {
    for (int j = 0; j < ny; ++j) {
      for (int i = 0; i < nx; ++i) {
        for (const auto& p : perms) {
          int c[3] = {i, j, k};
          int t[4];
          t[0] = id(c[0], c[1], c[2]);
          for (int s = 0; s < 3; ++s) {
            ++c[p[s]];
            t[s + 1] = id(c[0], c[1], c[2]);
          }
          m.elem.insert(m.elem.end(), t, t + 4);
          if (elementVolume(m, m.ne()) < 0)
            std::swap(m.elem[m.elem.size() - 1], m.elem[m.elem.size() - 2]);
        }
      }
    }
  }
  return m;
}

// Plane index (k) of node n of a box with nx x ny cubes a plane.
inline int planeOf(int n, int nx, int ny) {
  return (n - 1) / ((nx + 1) * (ny + 1));
}

// Faces of the box's elements whose three nodes lie on one wall plane, 3 nodes each.
inline std::vector<int> wallFaces(const Mesh& m, int nx, int ny, int nz) {
  static constexpr int face[4][3] = {{2, 3, 4}, {1, 3, 4}, {1, 2, 4}, {1, 2, 3}};
  std::vector<int> faces;
  for (int e = 1; e <= m.ne(); ++e) {
    for (const auto& f : face) {
      int planes[3];
      for (int s = 0; s < 3; ++s) planes[s] = planeOf(m.corner(e, f[s]), nx, ny);
      if (planes[0] == planes[1] && planes[1] == planes[2] && (planes[0] == 0 || planes[0] == nz)) {
        for (int s = 0; s < 3; ++s) faces.push_back(m.corner(e, f[s]));
      }
    }
  }
  return faces;
}

// The distinct edges of the elements, as (smaller, larger) node pairs.
inline std::set<std::pair<int, int>> edges(const Mesh& m) {
  static constexpr int edge[6][2] = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
  std::set<std::pair<int, int>> s;
  for (int e = 1; e <= m.ne(); ++e) {
    for (const auto& d : edge) {
      const int a = m.corner(e, d[0]), b = m.corner(e, d[1]);
      s.insert({std::min(a, b), std::max(a, b)});
    }
  }
  return s;
}

// The node->element list and the adjacency of an element (NPER 4) or face (NPER 3) array over
// nodes 1..NN, built by the library's own routines.
struct Index {
  std::vector<int> lmnd, lmndad, rowbeg, col;
  int nnz = 0;
  int ierr = 0;
};
inline Index buildIndex(const std::vector<int>& elem, int nn, int nper) {
  Index ix;
  const int ne = static_cast<int>(elem.size()) / nper;
  const int one = 1, lptr = nn + 1, nlist = std::max(nper * ne, 1);
  ix.lmnd.assign(static_cast<size_t>(nlist), 0);
  ix.lmndad.assign(static_cast<size_t>(lptr), 0);
  std::vector<int> work(static_cast<size_t>(std::max(nn, 1)));
  const int* el = elem.empty() ? &one : elem.data();
  PLMND(ix.lmnd.data(), ix.lmndad.data(), work.data(), el, one, nn, one, ne, nlist, lptr, nper,
        ix.ierr);
  if (ix.ierr) return ix;
  int iblk = 0;
  MNGC(el, ix.lmnd.data(), ix.lmndad.data(), &iblk, ix.nnz, nlist, lptr, one, nn, one, nper,
       std::max(ne, 1), nper, ix.ierr);
  if (ix.ierr) return ix;
  ix.rowbeg.assign(static_cast<size_t>(lptr), 0);
  ix.col.assign(static_cast<size_t>(ix.nnz), 0);
  MNG(el, ix.rowbeg.data(), ix.col.data(), ix.lmnd.data(), ix.lmndad.data(), &iblk, lptr, ix.nnz,
      nlist, lptr, one, nn, one, ne, std::max(ne, 1), nper, ix.ierr);
  return ix;
}

// INVCHK's status on the mesh.
inline int inversionStatus(const Mesh& m) {
  const Index ix = buildIndex(m.elem, m.nn(), 4);
  std::vector<int> work(static_cast<size_t>(std::max(m.ne(), 1)));
  int ierr = -1;
  const int nlist = static_cast<int>(ix.lmnd.size()), nn = m.nn(), ne = m.ne();
  INVCHK(ix.lmndad.data(), ix.lmnd.data(), m.elem.data(), work.data(), m.x.data(), m.y.data(),
         m.z.data(), nn, nlist, ne, ne, ierr);
  return ierr;
}

// Position in `col` (1-based) of the entry for j in row i, or 0.
inline int entryOf(const Index& ix, int i, int j) {
  for (int k = ix.rowbeg[i - 1] + 1; k < ix.rowbeg[i]; ++k) {
    if (ix.col[k - 1] == j) return k;
  }
  return 0;
}

}  // namespace refinetest
