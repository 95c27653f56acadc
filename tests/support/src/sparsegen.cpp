/*
 * Builds sparse matrices in 1-based compressed rows and derives counts, blocks, halves, dense
 * copies and products from them. The two Laplacian generators walk the grid point by point; the
 * elasticity generator first computes the stiffness of one cube's tetrahedra, then gathers it node
 * by node. Each generator appends a row's diagonal, then its other entries, then the start of the
 * next row, so nnz() + 1 is the right start at that moment. The functions that read a matrix do so
 * through Rows, which hides the shift between 1-based numbers and 0-based vectors.
 */
#include "testsupport/sparsegen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

namespace testsupport {

namespace {

// 1-based reads of the three arrays.
struct Rows {
  // A reference, not a copy: the matrix must outlive this view.
  const SparseRows& m;
  int ia(int i) const { return m.ia[static_cast<size_t>(i - 1)]; }
  int ja(int p) const { return m.ja[static_cast<size_t>(p - 1)]; }
  double a(int p) const { return m.a[static_cast<size_t>(p - 1)]; }
};

}  // namespace

double SparseRows::at(int i, int j) const {
  const Rows r{*this};
  // A linear scan, because the diagonal at the front breaks the column order that a binary search
  // would need.
  for (int p = r.ia(i); p < r.ia(i + 1); ++p)
    if (r.ja(p) == j) return r.a(p);
  return 0.0;
}

GridSystem gridLaplacian(int nx, int ny, int nz, int ncomp, double coupling) {
  nx = std::max(nx, 1);
  ny = std::max(ny, 1);
  nz = std::max(nz, 1);
  ncomp = std::max(ncomp, 1);
  // A 5 × 4 × 1 grid gives 2 and so a diagonal of 4; a single point is raised to 1 and gets 2.
  const int dims = std::max((nx > 1) + (ny > 1) + (nz > 1), 1);
  const int points = nx * ny * nz;
  GridSystem s;
  s.m.n = points * ncomp;
  s.m.ia.push_back(1);
  const auto point = [&](int x, int y, int z) { return x + nx * (y + ny * z); };  // 0-based
  std::vector<std::pair<int, double>> row;
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) {
        const int p = point(x, y, z);
        std::vector<int> neighbours;
        if (x > 0) neighbours.push_back(point(x - 1, y, z));
        if (x + 1 < nx) neighbours.push_back(point(x + 1, y, z));
        if (y > 0) neighbours.push_back(point(x, y - 1, z));
        if (y + 1 < ny) neighbours.push_back(point(x, y + 1, z));
        if (z > 0) neighbours.push_back(point(x, y, z - 1));
        if (z + 1 < nz) neighbours.push_back(point(x, y, z + 1));
        for (int c = 0; c < ncomp; ++c) {
          // With ncomp = 3, component c = 1 of point p = 4 is equation 4 * 3 + 1 + 1 = 14.
          const int eq = p * ncomp + c + 1;
          row.clear();
          for (int q : neighbours) row.emplace_back(q * ncomp + c + 1, -1.0);
          // Zero coupling stores no entries at all, so the pattern then holds only the grid
          // neighbours.
          if (coupling != 0.0)
            for (int c2 = 0; c2 < ncomp; ++c2)
              if (c2 != c) row.emplace_back(p * ncomp + c2 + 1, coupling);
          // Neighbours were collected by direction and couplings appended after them, so the
          // columns are out of order until here. The columns are distinct, so values do not affect
          // the order.
          std::sort(row.begin(), row.end());
          s.m.ja.push_back(eq);
          s.m.a.push_back(2.0 * dims);
          for (const auto& [col, v] : row) {
            s.m.ja.push_back(col);
            s.m.a.push_back(v);
          }
          // After the last row this adds the closing entry n + 1 that readers need as the end of
          // row n.
          s.m.ia.push_back(s.m.nnz() + 1);
          s.iu.push_back(c + 1);
          s.node.push_back(p + 1);
        }
      }
  return s;
}

GridSystem anisotropicLaplacian(int nx, int ny, int nz, double wx, double wy, double wz) {
  nx = std::max(nx, 1);
  ny = std::max(ny, 1);
  nz = std::max(nz, 1);
  // A 3 × 1 × 4 grid with wx = 1 and wz = 10 gives 2 * (1 + 10) = 22; wy does not count.
  const double diag = 2.0 * ((nx > 1 ? wx : 0.0) + (ny > 1 ? wy : 0.0) + (nz > 1 ? wz : 0.0));
  GridSystem s;
  s.m.n = nx * ny * nz;
  s.m.ia.push_back(1);
  const auto point = [&](int x, int y, int z) { return x + nx * (y + ny * z) + 1; };
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x) {
        // Neighbours by increasing number: z-1, y-1, x-1, x+1, y+1, z+1.
        const std::pair<bool, std::pair<int, double>> row[] = {
            {z > 0, {point(x, y, z - 1), -wz}},      {y > 0, {point(x, y - 1, z), -wy}},
            {x > 0, {point(x - 1, y, z), -wx}},      {x + 1 < nx, {point(x + 1, y, z), -wx}},
            {y + 1 < ny, {point(x, y + 1, z), -wy}}, {z + 1 < nz, {point(x, y, z + 1), -wz}}};
        s.m.ja.push_back(point(x, y, z));
        // A single point has no direction to sum, so it falls back to 2, as in gridLaplacian.
        s.m.a.push_back(diag > 0.0 ? diag : 2.0);
        // Numbers of points outside the grid are computed too, but their flag is false and they
        // are not stored.
        for (const auto& [present, entry] : row)
          if (present) {
            s.m.ja.push_back(entry.first);
            s.m.a.push_back(entry.second);
          }
        s.m.ia.push_back(s.m.nnz() + 1);
        s.iu.push_back(1);
        s.node.push_back(point(x, y, z));
      }
  return s;
}

namespace {

using Mat12 = std::array<std::array<double, 12>, 12>;

// The stiffness matrices of the six tetrahedra of one cube (corners numbered by the bits x, y,
// z: corner c is at ((c & 1), (c >> 1) & 1, (c >> 2) & 1) · h), each with its four corners.
struct CubeTets {
  std::array<std::array<int, 4>, 6> corner;
  std::array<Mat12, 6> k;
};

// Rows and columns of each matrix run corner by corner in the order of `corner`, three
// displacements each: entry 3 * v + d is direction d at the tetrahedron's corner v.
CubeTets cubeTets(double h, double e, double nu) {
  CubeTets t{};
  // The Lamé constants; nu = 0.5 would divide by zero. For e = 1 and nu = 0.25 both are 0.4.
  const double lambda = e * nu / ((1.0 + nu) * (1.0 - 2.0 * nu)), mu = e / (2.0 * (1.0 + nu));
  const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (int q = 0; q < 6; ++q) {
    // The path 000 -> e_a -> e_a + e_b -> 111.
    const int a = 1 << perms[q][0], b = 1 << perms[q][1];
    // For q = 1 the axes are x, z, y, so a = 1, b = 4 and the corners are 0, 1, 5, 7.
    t.corner[static_cast<size_t>(q)] = {0, a, a | b, 7};
    double x[4][3];
    for (int v = 0; v < 4; ++v)
      for (int d = 0; d < 3; ++d) x[v][d] = ((t.corner[static_cast<size_t>(q)][static_cast<size_t>(v)] >> d) & 1) * h;
    // J has the edges from corner 0 as columns; the gradients of the barycentric coordinates
    // 1..3 are the rows of its inverse, that of coordinate 0 minus their sum.
    double J[3][3];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) J[r][c] = x[c + 1][r] - x[0][r];
    // Its size is h³, but its sign follows the permutation: odd ones give a negative value. The
    // inverse needs the signed value, the volume the absolute one.
    const double det = J[0][0] * (J[1][1] * J[2][2] - J[1][2] * J[2][1]) -
                       J[0][1] * (J[1][0] * J[2][2] - J[1][2] * J[2][0]) +
                       J[0][2] * (J[1][0] * J[2][1] - J[1][1] * J[2][0]);
    double inv[3][3];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        // Cofactor of J(c, r) over det.
        const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
        // The cyclic indices already carry the cofactor's sign, so no alternating factor appears.
        inv[r][c] = (J[r1][c1] * J[r2][c2] - J[r1][c2] * J[r2][c1]) / det;
      }
    double g[4][3];
    for (int d = 0; d < 3; ++d) {
      g[0][d] = 0.0;
      for (int v = 1; v < 4; ++v) {
        g[v][d] = inv[v - 1][d];
        // The barycentric coordinates sum to 1, so their gradients sum to 0; a rigid shift
        // therefore causes no strain.
        g[0][d] -= g[v][d];
      }
    }
    // B (6 × 12, strains xx, yy, zz, xy, yz, zx), D isotropic, K = V Bt D B.
    double B[6][12] = {};
    for (int v = 0; v < 4; ++v) {
      const int c = 3 * v;
      B[0][c] = g[v][0];
      B[1][c + 1] = g[v][1];
      B[2][c + 2] = g[v][2];
      // Shear rows hold the full sum du/dy + dv/dx, not half of it, which is why D has mu and not
      // 2 mu there.
      B[3][c] = g[v][1];
      B[3][c + 1] = g[v][0];
      B[4][c + 1] = g[v][2];
      B[4][c + 2] = g[v][1];
      B[5][c] = g[v][2];
      B[5][c + 2] = g[v][0];
    }
    double D[6][6] = {};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) D[i][j] = lambda;
      D[i][i] = lambda + 2.0 * mu;
      D[i + 3][i + 3] = mu;
    }
    const double vol = std::abs(det) / 6.0;
    Mat12& K = t.k[static_cast<size_t>(q)];
    for (int i = 0; i < 12; ++i)
      for (int j = 0; j < 12; ++j) {
        // The gradients are constant within a tetrahedron, so the integral is just the product
        // times the volume.
        double s = 0.0;
        for (int p = 0; p < 6; ++p)
          for (int r = 0; r < 6; ++r) s += B[p][i] * D[p][r] * B[r][j];
        K[static_cast<size_t>(i)][static_cast<size_t>(j)] = vol * s;
      }
  }
  return t;
}

}  // namespace

GridSystem boxElasticity(int nx, int ny, int nz, double h, double e, double nu) {
  nx = std::max(nx, 1);
  ny = std::max(ny, 1);
  nz = std::max(nz, 1);
  // The cubes are equal, so one set of matrices serves the whole box.
  const CubeTets tets = cubeTets(h, e, nu);
  const int px = nx + 1, py = ny + 1, pz = nz + 1;
  // Free nodes (x > 0) numbered from 0, x fastest; -1 for a clamped node.
  const auto freeNode = [&](int x, int y, int z) {
    // With nx = 2 and py = 3, node (1, 1, 0) is 0 + 2 * 1 = 2.
    return x == 0 ? -1 : (x - 1) + nx * (y + py * z);
  };
  GridSystem s;
  s.m.n = 3 * nx * py * pz;
  s.m.ia.push_back(1);
  // The rows of one node: 27 neighbour slots (offsets -1..1 per direction) of 3 × 3 blocks.
  std::array<std::array<double, 9>, 27> block;
  // Records which slots share a tetrahedron with the node, so an entry that sums to zero is still
  // stored. Offset (1, -1, 0), for example, stays unused because a tetrahedron's corners are
  // nested bit sets.
  std::array<bool, 27> used;
  for (int z = 0; z < pz; ++z)
    for (int y = 0; y < py; ++y)
      for (int x = 1; x < px; ++x) {
        for (auto& b : block) b.fill(0.0);
        used.fill(false);
        for (int cz = z - 1; cz <= z; ++cz)
          for (int cy = y - 1; cy <= y; ++cy)
            for (int cx = x - 1; cx <= x; ++cx) {
              // Nodes on the surface touch fewer than eight cubes.
              if (cx < 0 || cy < 0 || cz < 0 || cx >= nx || cy >= ny || cz >= nz) continue;
              // The node's corner number within this cube: the cube at (x - 1, y, z) sees it as
              // corner 1.
              const int mine = (x - cx) | ((y - cy) << 1) | ((z - cz) << 2);
              for (size_t q = 0; q < 6; ++q) {
                const auto& corners = tets.corner[q];
                const auto at = std::find(corners.begin(), corners.end(), mine);
                if (at == corners.end()) continue;
                const size_t vi = static_cast<size_t>(at - corners.begin());
                for (size_t vj = 0; vj < 4; ++vj) {
                  const int c = corners[vj];
                  const int ox = cx + (c & 1) - x, oy = cy + ((c >> 1) & 1) - y,
                            oz = cz + ((c >> 2) & 1) - z;
                  // The displacement there is zero, so its column drops out; freeNode would give
                  // -1 and an invalid column number.
                  if (cx + (c & 1) == 0) continue;  // clamped neighbour
                  // Offset (0, 0, 0), the node itself, is slot 13 and (1, 0, 0) is slot 14.
                  const size_t slot = static_cast<size_t>((ox + 1) + 3 * (oy + 1) + 9 * (oz + 1));
                  used[slot] = true;
                  for (size_t di = 0; di < 3; ++di)
                    for (size_t dj = 0; dj < 3; ++dj)
                      block[slot][3 * di + dj] += tets.k[q][3 * vi + di][3 * vj + dj];
                }
              }
            }
        const int me = freeNode(x, y, z);
        for (size_t di = 0; di < 3; ++di) {
          const int eq = 3 * me + static_cast<int>(di) + 1;
          // Diagonal first, then the columns in increasing order (slots are ordered by node).
          s.m.ja.push_back(eq);
          // Steps of 4 pick entries 0, 4 and 8, the diagonal of the node's own 3 × 3 block.
          s.m.a.push_back(block[13][4 * di]);
          for (size_t slot = 0; slot < 27; ++slot) {
            if (!used[slot]) continue;
            const int ox = static_cast<int>(slot % 3) - 1, oy = static_cast<int>(slot / 3 % 3) - 1,
                      oz = static_cast<int>(slot / 9) - 1;
            // A used slot came from a cube inside the box and an unclamped corner, so this number
            // is valid.
            const int other = freeNode(x + ox, y + oy, z + oz);
            for (size_t dj = 0; dj < 3; ++dj) {
              const int col = 3 * other + static_cast<int>(dj) + 1;
              if (col == eq) continue;
              s.m.ja.push_back(col);
              s.m.a.push_back(block[slot][3 * di + dj]);
            }
          }
          s.m.ia.push_back(s.m.nnz() + 1);
          s.iu.push_back(static_cast<int>(di) + 1);
          s.node.push_back(me + 1);
        }
      }
  return s;
}

ComponentCounts countByComponent(const SparseRows& full, const std::vector<int>& iu, int ncomp) {
  const Rows r{full};
  // With ncomp = 1, iu is not read and may be empty.
  const auto comp = [&](int i) { return ncomp == 1 ? 1 : iu[static_cast<size_t>(i - 1)]; };
  ComponentCounts c;
  for (int i = 1; i <= full.n; ++i) {
    const int k = comp(i);
    if (k < 1 || k > 6) continue;
    const size_t x = static_cast<size_t>(k - 1);
    ++c.n[x];
    for (int p = r.ia(i); p < r.ia(i + 1); ++p) {
      ++c.rows[x];
      // rows is counted before this test, block and half after it, so couplings to other
      // components appear in rows only.
      if (comp(r.ja(p)) != k) continue;
      ++c.block[x];
      if (r.ja(p) >= i) ++c.half[x];
    }
  }
  return c;
}

SparseRows componentBlock(const SparseRows& m, const std::vector<int>& iu, int k) {
  const Rows r{m};
  // New number of each equation, 0 for those outside the component. For iu = 1, 2, 1, 2 and k = 2,
  // equations 1 to 4 map to 0, 1, 0, 2.
  std::vector<int> number(static_cast<size_t>(m.n) + 1, 0);
  SparseRows b;
  for (int i = 1; i <= m.n; ++i)
    if (iu[static_cast<size_t>(i - 1)] == k) number[static_cast<size_t>(i)] = ++b.n;
  b.ia.push_back(1);
  for (int i = 1; i <= m.n; ++i) {
    if (number[static_cast<size_t>(i)] == 0) continue;
    for (int p = r.ia(i); p < r.ia(i + 1); ++p) {
      const int j = number[static_cast<size_t>(r.ja(p))];
      if (j == 0) continue;
      // Renumbering keeps the order of equations, so the diagonal stays first and the columns stay
      // increasing.
      b.ja.push_back(j);
      b.a.push_back(r.a(p));
    }
    b.ia.push_back(b.nnz() + 1);
  }
  return b;
}

SparseRows upperHalf(const SparseRows& m) {
  const Rows r{m};
  SparseRows u;
  u.n = m.n;
  u.ia.push_back(1);
  for (int i = 1; i <= m.n; ++i) {
    for (int p = r.ia(i); p < r.ia(i + 1); ++p) {
      // The diagonal passes this test and so still leads its row.
      if (r.ja(p) < i) continue;
      u.ja.push_back(r.ja(p));
      u.a.push_back(r.a(p));
    }
    u.ia.push_back(u.nnz() + 1);
  }
  return u;
}

std::vector<double> denseOf(const SparseRows& m, bool upperHalfStored) {
  const Rows r{m};
  const size_t n = static_cast<size_t>(m.n);
  std::vector<double> d(n * n, 0.0);
  for (int i = 1; i <= m.n; ++i)
    for (int p = r.ia(i); p < r.ia(i + 1); ++p) {
      const size_t row = static_cast<size_t>(i - 1), col = static_cast<size_t>(r.ja(p) - 1);
      // Assigned, not added: a repeated entry would replace the earlier one. For n = 3, entry (1,
      // 3) goes to index 6 and its mirror to 2.
      d[row + col * n] = r.a(p);
      if (upperHalfStored && row != col) d[col + row * n] = r.a(p);
    }
  return d;
}

std::vector<double> multiply(const SparseRows& m, const std::vector<double>& x) {
  const Rows r{m};
  std::vector<double> y(static_cast<size_t>(m.n), 0.0);
  for (int i = 1; i <= m.n; ++i) {
    double s = 0.0;
    // Only stored entries count, so an upperHalf matrix would lose its lower part here.
    for (int p = r.ia(i); p < r.ia(i + 1); ++p) s += r.a(p) * x[static_cast<size_t>(r.ja(p) - 1)];
    y[static_cast<size_t>(i - 1)] = s;
  }
  return y;
}

}  // namespace testsupport
