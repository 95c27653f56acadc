// Fixture of the element-pass tests and benchmark: a generated box of tetrahedra in two
// groups (4-node and 10-node), laid out in a work array the way the input phase leaves it,
// with its group blocks on the element-group file; and the dense tools of the reference.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/randio.h"
#include "control/workarr.h"
#include "elements/elcontext.h"
#include "elements/solid3d.h"
#include "elements/tests/elemfix.h"
#include "solution/skyasm.h"
#include "solution/solhlp.h"
#include "unitio/units.h"

namespace passfix {

// ---- the mesh ----

// A box of NX x NY x NZ unit cubes, each cut into six tetrahedra around its main diagonal.
// Nodes lie on the half-step grid, so that every edge has its middle node; node numbers are
// 1-based. tets[e] holds the four corners (positive volume) and then the six middle nodes in
// the element's order (edges 1-2, 2-3, 3-1, 1-4, 2-4, 3-4).
struct Mesh {
  int nx = 0, ny = 0, nz = 0;
  int nsn = 0;
  std::vector<double> xyz;  // 3 per node
  std::vector<std::array<int, 10>> tets;

  int node(int i, int j, int k) const {
    return 1 + i + (2 * nx + 1) * (j + (2 * ny + 1) * k);
  }
  double x(int n, int d) const { return xyz[3 * (n - 1) + d]; }
};

inline Mesh boxMesh(int nx, int ny, int nz, double distort = 0.0) {
  Mesh m;
  m.nx = nx;
  m.ny = ny;
  m.nz = nz;
  m.nsn = (2 * nx + 1) * (2 * ny + 1) * (2 * nz + 1);
  m.xyz.resize(3 * static_cast<size_t>(m.nsn));
  for (int k = 0; k <= 2 * nz; ++k)
    for (int j = 0; j <= 2 * ny; ++j)
      for (int i = 0; i <= 2 * nx; ++i) {
        const int n = m.node(i, j, k);
        const double x = 0.5 * i, y = 0.5 * j, z = 0.5 * k;
        // A smooth distortion keeps the elements general (no equal matrices).
        m.xyz[3 * (n - 1)] = x + distort * std::sin(1.1 * y + 0.3 * z);
        m.xyz[3 * (n - 1) + 1] = y + distort * std::sin(0.7 * x - 0.4 * z);
        m.xyz[3 * (n - 1) + 2] = z + distort * std::sin(0.5 * x + 0.9 * y);
      }
  static constexpr int kPerm[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2},
                                      {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (int ck = 0; ck < nz; ++ck)
    for (int cj = 0; cj < ny; ++cj)
      for (int ci = 0; ci < nx; ++ci)
        for (const auto& p : kPerm) {
          int c[4][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}};
          c[1][p[0]] = 1;
          for (int d = 0; d < 3; ++d) c[2][d] = c[1][d];
          c[2][p[1]] = 1;
          // Orientation: swap corners 2 and 3 when the volume is negative.
          double a[3][3];
          for (int r = 0; r < 3; ++r)
            for (int d = 0; d < 3; ++d) a[r][d] = c[r + 1][d] - c[0][d];
          const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                             a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                             a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
          if (det < 0)
            for (int d = 0; d < 3; ++d) std::swap(c[1][d], c[2][d]);
          auto at = [&](int q) {
            return m.node(2 * (ci + c[q][0]), 2 * (cj + c[q][1]), 2 * (ck + c[q][2]));
          };
          auto mid = [&](int q, int r) {
            return m.node(2 * ci + c[q][0] + c[r][0], 2 * cj + c[q][1] + c[r][1],
                          2 * ck + c[q][2] + c[r][2]);
          };
          m.tets.push_back({at(0), at(1), at(2), at(3), mid(0, 1), mid(1, 2), mid(2, 0),
                            mid(0, 3), mid(1, 3), mid(2, 3)});
        }
  return m;
}

// ---- the model ----

struct GroupLayout {
  int istyp = 4;             // 4: 4-node, 3: 10-node tetrahedra
  int ngt = 4;               // integration order (points)
  std::vector<int> elems;    // tetrahedra of the mesh (0-based)
  std::vector<int> death;    // INFEL word 5 per element (501 when empty)
};

struct Model {
  Mesh mesh;
  std::vector<GroupLayout> groups;
  int nsf = 3;
  std::vector<int> id;                  // NSF x NSN
  int neq = 0;
  std::vector<int> klt;                 // support set per node
  std::vector<double> spring;           // NSF x NBS
  int nbs = 0;
  std::vector<int> idset;               // local axes set per node
  std::vector<double> dircos;           // 9 x NLA
  int nla = 0;
  double E = 2000.0, nu = 0.3, density = 1.2e-9;

  int nnod(const GroupLayout& g) const { return g.istyp == 3 ? 10 : 4; }
  // Equation numbers of element e of group g (node by node).
  std::vector<int> lm(const GroupLayout& g, int e) const {
    std::vector<int> v;
    for (int k = 0; k < nnod(g); ++k)
      for (int d = 0; d < nsf; ++d) v.push_back(id[nsf * (mesh.tets[e][k] - 1) + d]);
    return v;
  }
  bool skewElement(const GroupLayout& g, int e) const {
    for (int k = 0; k < nnod(g); ++k)
      if (idset[mesh.tets[e][k] - 1] > 0) return true;
    return false;
  }
};

// A rotation matrix Q (column by column) about the axis (a, b, c) by angle t.
inline std::array<double, 9> rotation(double a, double b, double c, double t) {
  const double n = std::sqrt(a * a + b * b + c * c);
  a /= n;
  b /= n;
  c /= n;
  const double co = std::cos(t), si = std::sin(t), v = 1 - co;
  const double r[3][3] = {{a * a * v + co, a * b * v - c * si, a * c * v + b * si},
                          {a * b * v + c * si, b * b * v + co, b * c * v - a * si},
                          {a * c * v - b * si, b * c * v + a * si, c * c * v + co}};
  std::array<double, 9> q{};
  for (int col = 0; col < 3; ++col)
    for (int row = 0; row < 3; ++row) q[3 * col + row] = r[row][col];
  return q;
}

// The two-group model: the tetrahedra of the even cubes in a 4-node group, those of the odd
// cubes in a 10-node group; nodes at x = 0 fixed, the free nodes numbered in a shuffled order;
// springs on a few nodes, local axes on a few others.
// ONLY 4 or 3 puts every tetrahedron into one group of 4-node or of 10-node elements.
inline Model twoGroupModel(int nx, int ny, int nz, unsigned seed = 7, bool skew = true,
                           bool springs = true, int only = 0) {
  Model m;
  m.mesh = boxMesh(nx, ny, nz, 0.06);
  GroupLayout g4, g10;
  g4.istyp = 4;
  g10.istyp = 3;
  for (size_t e = 0; e < m.mesh.tets.size(); ++e) {
    const size_t cube = e / 6;
    const bool four = only == 4 || (only == 0 && cube % 2 == 0);
    (four ? g4 : g10).elems.push_back(static_cast<int>(e));
  }
  if (only == 4) m.groups = {g4};
  else if (only == 3) m.groups = {g10};
  else m.groups = {g4, g10};
  const int nsn = m.mesh.nsn;
  std::vector<char> used(static_cast<size_t>(nsn) + 1, 0);
  for (const GroupLayout& g : m.groups)
    for (int e : g.elems)
      for (int k = 0; k < m.nnod(g); ++k) used[m.mesh.tets[e][k]] = 1;
  std::vector<int> order(static_cast<size_t>(nsn));
  std::iota(order.begin(), order.end(), 1);
  std::mt19937 rng(seed);
  std::shuffle(order.begin(), order.end(), rng);
  m.id.assign(3 * static_cast<size_t>(nsn), 0);
  const int rowLength = 2 * nx + 1;
  for (int n : order) {
    const bool onFixedFace = (n - 1) % rowLength == 0;  // grid index i = 0: the face x = 0
    if (!used[n] || onFixedFace) continue;
    for (int d = 0; d < 3; ++d) m.id[3 * (n - 1) + d] = ++m.neq;
  }
  m.klt.assign(static_cast<size_t>(nsn), 0);
  m.idset.assign(static_cast<size_t>(nsn), 0);
  int count = 0;
  for (int n = 1; n <= nsn; ++n) {
    if (m.id[3 * (n - 1)] == 0) continue;
    ++count;
    if (springs && count % 7 == 3) m.klt[n - 1] = 1 + count % 2;
    if (skew && count % 5 == 1) m.idset[n - 1] = 1 + count % 2;
  }
  if (springs) {
    m.nbs = 2;
    m.spring = {10.0, 20.0, 30.0, 5.0, 0.0, 7.5};
  }
  m.nla = 2;
  const auto q1 = rotation(1, 2, 3, 0.7), q2 = rotation(-2, 1, 0.5, 1.9);
  m.dircos.assign(q1.begin(), q1.end());
  m.dircos.insert(m.dircos.end(), q2.begin(), q2.end());
  return m;
}

// ---- the work array ----

struct Layout {
  std::vector<double> store;  // the work array, 8-byte aligned
  int32_t* IA = nullptr;
  double* A = nullptr;
  int64_t mamax = 0;
  int64_t top = 1;

  void allocate(int64_t words) {
    store.assign(static_cast<size_t>(words / 2 + 2), 0.0);
    IA = reinterpret_cast<int32_t*>(store.data());
    A = store.data();
    mamax = words;
    top = 1;
  }
  // An odd start for `words` words.
  int place(int64_t words) {
    const int64_t s = top;
    top = nextStart(s, std::max<int64_t>(words, 1));
    if (top > mamax) throw std::runtime_error("fixture work array too small");
    return static_cast<int>(s);
  }
  int32_t* ints(int64_t s) { return IA + (s - 1); }
  double* reals(int64_t s) { return reinterpret_cast<double*>(IA + (s - 1)); }
};

// Sizes of a tetrahedron group.
struct GroupWords {
  int NNM, NEX, NDF, NWS, NWG, NPT, NWA;
};
inline GroupWords groupWords(int istyp, int ngt) {
  GroupWords w{};
  w.NNM = istyp == 3 ? 10 : 4;
  w.NEX = istyp == 3 ? 6 : 1;
  w.NDF = 3 * w.NNM;
  w.NWS = w.NDF * (w.NDF + 1) / 2;
  w.NWG = 14;
  w.NPT = ngt > 1 ? ngt : (istyp == 3 ? 4 : 1);
  w.NWA = w.NWG * w.NPT;
  return w;
}

inline constexpr int kNmp = 8;

// Lays out group g's block at LNU and fills it: header, INFEL, PROPM, PROPG, XYZ, NODEX, LM
// (equation numbers), WA, then the one-element arrays. Returns its length LEST.
inline int fillGroupBlock(Layout& L, const Model& m, int g, int LNU) {
  const GroupLayout& gs = m.groups[static_cast<size_t>(g - 1)];
  const GroupWords w = groupWords(gs.istyp, gs.ngt);
  const int nele = static_cast<int>(gs.elems.size());
  const int nmps = 1, ngps = 1, nmp = kNmp, ngq = 1;
  int s = LNU;
  auto next = [&](int64_t words) {
    const int at = s;
    s = static_cast<int>(nextStart(s, std::max<int64_t>(words, 1)));
    return at;
  };
  const int lnu = next(100), lms = next(10 * int64_t{nele}), lmp = next(2 * nmp * nmps),
            lgp = next(2 * ngq * ngps), lco = next(2 * 3 * int64_t{w.NNM} * nele),
            lex = next(int64_t{w.NEX} * nele), llm = next(int64_t{w.NDF} * nele),
            lwa = next(2 * int64_t{w.NWA} * nele), les = next(2 * w.NWS),
            lec = next(2 * 3 * w.NNM), led = next(2 * w.NDF), lei = next(2 * w.NDF),
            lee = next(2 * w.NDF);
  if (s > L.mamax) throw std::runtime_error("fixture work array too small for the group");
  std::fill(L.ints(LNU), L.ints(s), 0);
  F1<int32_t> H(L.ints(lnu), 100);
  GrpctlBlock G;
  G.MODNAM.set("    CURVED 3-D SOLID");
  G.ITYPE = 10;
  G.ISTYP = gs.istyp;
  G.LINK = 123;
  G.NLOPT = 0;
  G.MTMOD = 1;
  G.NELE = nele;
  G.NMPS = nmps;
  G.NGPS = ngps;
  G.NMP = nmp;
  G.NGQ = ngq;
  G.NNM = w.NNM;
  G.NEX = w.NEX;
  G.NCO = 0;
  G.NNF = 3;
  G.NDF = w.NDF;
  G.NWG = w.NWG;
  G.NPT = w.NPT;
  G.NWA = w.NWA;
  G.NWS = w.NWS;
  G.getWords(H.data(), 24);
  H(31) = 1;
  H(32) = 1;
  H(33) = gs.ngt;
  const int starts[14] = {lnu, lmp, lgp, lgp, lms, lco, lex, llm, lwa, les, lec, led, lei, lee};
  for (int k = 0; k < 14; ++k) H(36 + k) = starts[k];

  F2<int32_t> INFEL(L.ints(lms), nele, 10);
  F2<double> XYZ(L.reals(lco), 3 * w.NNM, nele);
  F2<int32_t> NODEX(L.ints(lex), w.NEX, nele);
  F2<int32_t> LM(L.ints(llm), w.NDF, nele);
  F1<double> PROPM(L.reals(lmp), nmp);
  PROPM(1) = m.E;
  PROPM(2) = m.nu;
  PROPM(5) = m.density;
  *L.reals(lgp) = 1.0;
  for (int i = 1; i <= nele; ++i) {
    const int e = gs.elems[static_cast<size_t>(i - 1)];
    INFEL(i, 1) = 1000 * g + i;
    INFEL(i, 2) = 1;
    INFEL(i, 3) = 1;
    INFEL(i, 4) = 0;
    INFEL(i, 5) = gs.death.empty() ? 501 : gs.death[static_cast<size_t>(i - 1)];
    INFEL(i, 7) = m.skewElement(gs, e) ? 1 : 0;
    INFEL(i, 8) = w.NNM;
    INFEL(i, 9) = 3;
    for (int k = 1; k <= w.NNM; ++k)
      for (int d = 1; d <= 3; ++d) XYZ(3 * (k - 1) + d, i) = m.mesh.x(m.mesh.tets[e][k - 1], d - 1);
    if (gs.istyp == 3)
      for (int k = 1; k <= 6; ++k) NODEX(k, i) = 4 + k;
    const std::vector<int> lm = m.lm(gs, e);
    for (int k = 1; k <= w.NDF; ++k) LM(k, i) = lm[static_cast<size_t>(k - 1)];
  }
  return les - lnu;
}

// Record length of the fixture's scratch files.
inline constexpr int kRecordWords = 512;

// ---- dense tools of the reference ----

using Dense = std::vector<std::vector<double>>;

inline Dense zeros(int n, int m) { return Dense(n, std::vector<double>(m, 0.0)); }

inline Dense unpack(const double* s, int n) {
  Dense a = zeros(n, n);
  int k = 0;
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) a[i][j] = a[j][i] = s[k++];
  return a;
}

inline Dense mul(const Dense& a, const Dense& b) {
  Dense c = zeros(static_cast<int>(a.size()), static_cast<int>(b[0].size()));
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t k = 0; k < b.size(); ++k)
      if (a[i][k] != 0.0)
        for (size_t j = 0; j < b[0].size(); ++j) c[i][j] += a[i][k] * b[k][j];
  return c;
}

inline Dense transpose(const Dense& a) {
  Dense t = zeros(static_cast<int>(a[0].size()), static_cast<int>(a.size()));
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j < a[0].size(); ++j) t[j][i] = a[i][j];
  return t;
}

// The element stiffness of element e of group gs in global axes, from the element routine;
// with IMASS the lumped mass vector (pass 5) in its first row.
inline Dense elementStiffness(const Model& m, const GroupLayout& gs, int e, int IMASS = 0) {
  const GroupWords w = groupWords(gs.istyp, gs.ngt);
  elemfix::CallArrays c(kMaxElementMatrix + 1, kMaxElementNodes, kMaxElementDof, kNmp, 1, w.NWA,
                       w.NEX);
  std::vector<double>& S = c.S;
  std::vector<double>& COORD = c.COORD;
  std::vector<double>& PROPM = c.PROPM;
  std::vector<int>& NODEX = c.NODEX;
  c.PROPG[0] = 1.0;
  if (gs.istyp == 3)
    for (int k = 0; k < 6; ++k) NODEX[k] = 5 + k;
  PROPM[0] = m.E;
  PROPM[1] = m.nu;
  PROPM[4] = m.density;
  for (int k = 0; k < w.NNM; ++k)
    for (int d = 0; d < 3; ++d) COORD[3 * k + d] = m.mesh.x(m.mesh.tets[e][k], d);
  c.bind();
  ElementContext& E = c.E;
  E.ITYPE = 10;
  E.ISTYP = gs.istyp;
  E.LINK = 123;
  E.MTMOD = 1;
  E.NMP = kNmp;
  E.NGQ = 1;
  E.NEX = w.NEX;
  E.NNF = 3;
  E.NWG = w.NWG;
  E.NWA = w.NWA;
  E.NWS = w.NWS;
  E.NGR = 1;
  E.NGS = 1;
  E.NGT = gs.ngt;
  E.NNOD = w.NNM;
  E.NDOFE = w.NDF;
  E.KSHAPE = 3;
  E.KPASS = IMASS ? 5 : 1;
  E.IMASS = IMASS;
  E.KLIN = 1;
  E.MODEX = 2;
  E.FACPRV = E.FACCUR = 1.0;
  ELSOLD(E);
  if (IMASS) return Dense{std::vector<double>(S.begin(), S.begin() + w.NDF)};
  return unpack(S.data(), w.NDF);
}

// T K T^T for the element's skew nodes: T is the identity except Q^T (the rotation block of
// the codes 1 2 3) on the freedoms of a node with local axes.
inline Dense toLocal(const Model& m, const GroupLayout& gs, int e, const Dense& k) {
  const int n = static_cast<int>(k.size());
  Dense t = zeros(n, n);
  for (int i = 0; i < n; ++i) t[i][i] = 1.0;
  for (int a = 0; a < m.nnod(gs); ++a) {
    const int set = m.idset[m.mesh.tets[e][a] - 1];
    if (set == 0) continue;
    const double* q = &m.dircos[9 * static_cast<size_t>(set - 1)];
    // R(l, c) = Q(c, l) = q[3 (l - 1) + (c - 1)]
    for (int l = 0; l < 3; ++l)
      for (int c = 0; c < 3; ++c) t[3 * a + l][3 * a + c] = q[3 * l + c];
  }
  return mul(mul(t, k), transpose(t));
}

// The assembled stiffness of the active elements in equation space (springs not included).
inline Dense denseStiffness(const Model& m, int kstep = 1) {
  Dense K = zeros(m.neq + 1, m.neq + 1);
  for (const GroupLayout& gs : m.groups)
    for (size_t i = 0; i < gs.elems.size(); ++i) {
      const int death = gs.death.empty() ? 501 : gs.death[i];
      if (!(0 <= kstep && kstep < death)) continue;
      const int e = gs.elems[i];
      const Dense ke = toLocal(m, gs, e, elementStiffness(m, gs, e));
      const std::vector<int> lm = m.lm(gs, e);
      for (size_t a = 0; a < lm.size(); ++a)
        for (size_t b = 0; b < lm.size(); ++b)
          if (lm[a] > 0 && lm[b] > 0) K[lm[a]][lm[b]] += ke[a][b];
    }
  return K;
}

// Column heights (first row) of the skyline and the sparse rows of the model.
inline std::vector<int> firstRows(const Model& m) {
  std::vector<int> first(static_cast<size_t>(m.neq) + 1);
  std::iota(first.begin(), first.end(), 0);
  for (const GroupLayout& gs : m.groups)
    for (int e : gs.elems) {
      const std::vector<int> lm = m.lm(gs, e);
      int lo = m.neq + 1;
      for (int v : lm)
        if (v > 0) lo = std::min(lo, v);
      for (int v : lm)
        if (v > 0) first[v] = std::min(first[v], lo);
    }
  return first;
}
inline std::vector<std::vector<int>> sparseRows(const Model& m) {
  // Nodes sharing an element, then the equations of those nodes.
  std::vector<std::vector<int>> adj(static_cast<size_t>(m.mesh.nsn) + 1);
  for (const GroupLayout& gs : m.groups)
    for (int e : gs.elems)
      for (int a = 0; a < m.nnod(gs); ++a)
        for (int b = 0; b < m.nnod(gs); ++b) adj[m.mesh.tets[e][a]].push_back(m.mesh.tets[e][b]);
  std::vector<std::vector<int>> rows(static_cast<size_t>(m.neq) + 1);
  for (int n = 1; n <= m.mesh.nsn; ++n) {
    std::vector<int>& nb = adj[n];
    if (nb.empty()) continue;
    std::sort(nb.begin(), nb.end());
    nb.erase(std::unique(nb.begin(), nb.end()), nb.end());
    std::vector<int> cols;
    for (int q : nb)
      for (int d = 0; d < m.nsf; ++d)
        if (const int c = m.id[m.nsf * (q - 1) + d]; c > 0) cols.push_back(c);
    std::sort(cols.begin(), cols.end());
    for (int d = 0; d < m.nsf; ++d) {
      const int r = m.id[m.nsf * (n - 1) + d];
      if (r <= 0) continue;
      rows[r].push_back(r);
      for (int c : cols)
        if (c > r) rows[r].push_back(c);
    }
    std::vector<int>().swap(nb);
  }
  return rows;
}

// ---- one element pass of a model ----

// The model laid out in a work array as the input phase leaves it, its group blocks on the
// element-group file (unit 7), the element-matrix file (unit 3) and the stiffness file (unit
// 56) open in DIR; the listing on unit 8. NSOLVE 0: skyline in NBLOCK blocks; NSOLVE 2: the
// sparse structure.
struct PassRun {
  const Model& m;
  std::string dir;
  int nsolve = 0, nblock = 1, neg = 0, neltot = 0;
  int istor = 0, nwk = 0, nnz = 0;
  std::vector<int> maxa, ncol, spia, spja;
  Layout L;
  int LEL = 0, LMA = 0, LNC = 0;
  std::vector<int> lest;
  int kfilst[3] = {0, 0, 0};
  int kflag[3] = {0, 0, 0};

  // Words of the work array: the model's slices, the matrix of ENTRIES values and the largest
  // group block.
  static int64_t wordsFor(const Model& m, int64_t entries) {
    int64_t w = 400000 + 40 * int64_t{m.mesh.nsn} + 30 * int64_t{m.neq} + 3 * entries;
    int64_t block = 0;
    for (const GroupLayout& g : m.groups) {
      const GroupWords gw = groupWords(g.istyp, g.ngt);
      block = std::max<int64_t>(
          block, 2 * (int64_t{gw.NNM} * 4 + gw.NDF + 2 * gw.NWA + 12) * int64_t(g.elems.size()) +
                     2 * gw.NWS + 2000);
    }
    return w + block;
  }

  PassRun(const Model& model, std::string d, int NSOLVE, int NBLOCK)
      : m(model), dir(std::move(d)), nsolve(NSOLVE), nblock(NBLOCK) {
    std::filesystem::create_directories(dir);
    // The matrix structure first: it sizes the work array.
    std::vector<int> first;
    std::vector<std::vector<int>> rows;
    if (nsolve > 0) {
      rows = sparseRows(m);
      for (size_t i = 1; i < rows.size(); ++i) nnz += static_cast<int>(rows[i].size());
    } else {
      first = firstRows(m);
      for (int n = 1; n <= m.neq; ++n) nwk += n - first[n] + 1;
    }
    L.allocate(wordsFor(m, nsolve > 0 ? nnz : nwk));
    EngineState& E = engineState();
    neg = static_cast<int>(m.groups.size());
    for (const GroupLayout& g : m.groups) neltot += static_cast<int>(g.elems.size());
    const int nsn = m.mesh.nsn, neq = m.neq;

    IounitBlock& U = E.IOUNIT;
    U.IUOUT = 8;
    U.IUSUM = 54;
    U.IUKE = 3;
    U.IUKF = 56;
    U.IUEL = 7;
    U.LINDEL = 12 * neg + 16;
    U.LINDKE = 2 * neltot + 4;
    U.LINDKF = 4 * nblock + 9;
    E.ENGFIL.EL7NAM.set(dir + "/job.el7");
    E.ENGFIL.KE7NAM.set(dir + "/job.ke7");
    E.ENGFIL.KF7NAM.set(dir + "/job.kf7");
    E.ENGFIL.OUTNAM.set(dir + "/job_k.out");
    E.ENGFIL.JSUNAM.set(dir + "/job_k.jsu");
    for (int u : {8, 54}) {
      unitio::OpenRequest req;
      req.file = dir + (u == 8 ? "/job_k.out" : "/job_k.jsu");
      req.status = unitio::FileStatus::Unknown;
      unitio::unitOpen(u, req);
    }

    ModsizBlock& M = E.MODSIZ;
    M.NEQ = neq;
    M.NMAXA = neq + 1;
    M.NSN = nsn;
    M.NSF = m.nsf;
    M.IDOF(1) = 1;
    M.IDOF(2) = 2;
    M.IDOF(3) = 3;
    M.NLA = m.nla;
    M.NBS = m.nbs;
    M.NEG = neg;
    M.MODEX = 2;
    M.NSOLVE = nsolve;
    M.KMODEL = 3;
    M.NBLOCK = nblock;
    E.GRPCTL.NELTOT = neltot;

    PointrBlock& P = E.POINTR;
    P.MAMAX = static_cast<int32_t>(L.mamax);
    P.LID = L.place(int64_t{m.nsf} * nsn);
    P.LST = L.place(nsn);
    P.LSP = L.place(2 * int64_t{m.nsf} * std::max(m.nbs, 1));
    P.LDS = L.place(nsn);
    P.LDC = L.place(2 * 9 * int64_t{m.nla});
    P.LEB = L.place(U.LINDEL);
    LEL = P.LEL = L.place(neg);
    P.LDP = L.place(2 * int64_t{m.nsf} * nsn);
    LMA = P.LMA = L.place(neq + 1);
    LNC = P.LNC = L.place(nblock);
    P.LIN = L.place(U.LINDKF);
    P.LKE = L.place(U.LINDKE);
    P.LLF = L.place(2 * 1000);
    P.LLV = L.place(2 * int64_t{neq});
    P.LRE = L.place(2 * int64_t{neq});
    P.LDL = L.place(2 * int64_t{neq});
    P.LDT = L.place(2 * int64_t{neq});
    P.LDI = L.place(2 * int64_t{m.nsf} * nsn);
    P.LWK1 = L.place(2 * int64_t{neq});
    P.LWK2 = L.place(2 * int64_t{neq});
    P.LRO = L.place(2 * 3 * int64_t{nsn});

    std::copy(m.id.begin(), m.id.end(), L.ints(P.LID));
    std::copy(m.klt.begin(), m.klt.end(), L.ints(P.LST));
    std::copy(m.spring.begin(), m.spring.end(), L.reals(P.LSP));
    std::copy(m.idset.begin(), m.idset.end(), L.ints(P.LDS));
    std::copy(m.dircos.begin(), m.dircos.end(), L.reals(P.LDC));

    // Skyline addresses and blocks, or the sparse structure.
    maxa.assign(static_cast<size_t>(neq) + 2, 1);
    if (nsolve == 0)
      for (int n = 1; n <= neq; ++n) maxa[n + 1] = maxa[n] + n - first[n] + 1;
    std::copy(maxa.begin() + 1, maxa.end(), L.ints(P.LMA));
    ncol.assign(static_cast<size_t>(nblock), 0);
    for (int b = 0; b < nblock; ++b) ncol[b] = neq / nblock + (b < neq % nblock ? 1 : 0);
    std::copy(ncol.begin(), ncol.end(), L.ints(P.LNC));
    istor = 0;
    for (int b = 0, c = 1; b < nblock; ++b) {
      istor = std::max(istor, maxa[c + ncol[b]] - maxa[c]);
      c += ncol[b];
    }
    if (nsolve > 0) {
      spia.assign(1, 0);
      spja.assign(1, 0);
      for (int i = 1; i <= neq; ++i) {
        spia.push_back(static_cast<int>(spja.size()));
        spja.insert(spja.end(), rows[i].begin(), rows[i].end());
      }
      spia.push_back(static_cast<int>(spja.size()));
      M.NNZ = nnz;
      istor = nnz;
      P.LIA = L.place(neq + 1);
      P.LIAC = L.place(nnz);
      std::copy(spia.begin() + 1, spia.end(), L.ints(P.LIA));
      std::copy(spja.begin() + 1, spja.end(), L.ints(P.LIAC));
    }
    M.ISTOR = istor;
    M.NWK = nwk;
    P.LAA = L.place(2 * int64_t{istor});
    P.LNU = L.place(L.mamax - L.top - 8);

    // The group blocks on the element-group file.
    int32_t* inde = L.ints(P.LEB);
    lest.assign(static_cast<size_t>(neg), 0);
    for (int g = 1; g <= neg; ++g) {
      lest[g - 1] = fillGroupBlock(L, m, g, P.LNU);
      if (g == 1) RANDIO(L.IA, inde, U.IUEL, U.IUOUT, kRecordWords, U.LINDEL);
      RANDWR(L.ints(P.LNU), inde, U.IUEL, U.IUOUT, g, lest[g - 1], U.LINDEL);
    }
    std::copy(lest.begin(), lest.end(), L.ints(P.LEL));
    RANDIO(L.IA, L.ints(P.LKE), U.IUKE, U.IUOUT, kRecordWords, U.LINDKE);
    RANDIO(L.IA, L.ints(P.LIN), U.IUKF, U.IUOUT, kRecordWords, U.LINDKF);
  }

  ~PassRun() {
    for (int u : {3, 7, 8, 54, 56}) unitio::unitClose(u);
  }

  const PointrBlock& P() const { return engineState().POINTR; }
  double* vec(int start) { return L.reals(start); }
  double* aa() { return L.reals(P().LAA); }

  // One element pass with the shared words as set by the caller (KPSTAT, MODEX, ...).
  void pass(int NTHRD, int KSTEP = 1, int KINIT = 0, int INCIS = 0, double RHO = 1.0,
            int LEVOUT = 0, int NPRIN = 1, int ICONV = 0, int IMASS = 0) {
    EngineState& E = engineState();
    const PointrBlock& p = P();
    const ModsizBlock& M = E.MODSIZ;
    E.SOLCTL.KSTEP = KSTEP;
    const int neq = m.neq, nsn = m.mesh.nsn, nsf = m.nsf, nbs = std::max(m.nbs, 0);
    const int ITOPT = 1, NSTEP = 1, NWPR = 2, NEQ1 = neq + 1, NITE = 0, KFIRST = 1, IDYN = 0,
              NWM = neq, NSAVWA = 0, MTOT = static_cast<int>(L.mamax);
    const double RHOMAX = 1.0, DRHO = 0.0, TIME = 0.0;
    SOLHLP(L.ints(p.LID), L.ints(p.LST), L.reals(p.LSP), L.ints(p.LEL), L.reals(p.LLF),
           L.reals(p.LRE), L.reals(p.LDI), L.reals(p.LDT), L.reals(p.LDP), L.ints(p.LMA),
           L.reals(p.LTC), L.reals(p.LRO), ITOPT, nsn, nbs, nsf, neg, neq, M.NBLOCK, NWM,
           istor, IMASS, NSTEP, ICONV, KINIT, KSTEP, NWPR, RHO, RHOMAX, DRHO, INCIS, NPRIN,
           NSAVWA, kfilst, kflag, NEQ1, NITE, KFIRST, IDYN, TIME, LEVOUT, MTOT, L.IA, L.A,
           NTHRD, aa(), nullptr, nullptr);
  }

  // The skyline blocks assembled from the element-matrix file (the whole matrix, in order).
  std::vector<double> assembleBlocks(int KPASS) {
    EngineState& E = engineState();
    const PointrBlock& p = P();
    const IounitBlock& U = E.IOUNIT;
    double tasm = 0.0;
    const int imass = 0, imassn = 0, nwpr = 2, iwrite = kTrue, lmass = 1, idum = 0;
    const int neq1 = m.neq + 1;
    ASMBLK(L.ints(p.LEL), L.ints(p.LMA), L.ints(p.LNC), aa(), m.mesh.nsn, neg, m.nbs, m.nsf,
           U.IUOUT, U.IUKF, U.IUKE, U.IUEL, m.neq, neq1, nblock, istor, imass, imassn, KPASS,
           tasm, nwpr, kfilst, iwrite, lmass, idum, L.IA, L.A);
    std::vector<double> all(static_cast<size_t>(nwk) + 1, 0.0);
    std::vector<double> block(static_cast<size_t>(istor), 0.0);
    for (int b = 1, c = 1; b <= nblock; ++b) {
      RANDRD(block.data(), L.ints(p.LIN), U.IUKF, U.IUOUT, b + (KPASS < 3 ? nblock : 2 * nblock),
             istor * nwpr, U.LINDKF);
      const int ma0 = maxa[c] - 1;
      for (int a = maxa[c]; a < maxa[c + ncol[b - 1]]; ++a) all[a] = block[a - ma0 - 1];
      c += ncol[b - 1];
    }
    return all;
  }

  // Entry (i, j) of the assembled matrix: skyline or sparse values V.
  double entry(const std::vector<double>& V, int i, int j) const {
    if (i > j) std::swap(i, j);
    if (nsolve == 0) {
      const int height = maxa[j + 1] - maxa[j];
      return j - i < height ? V[maxa[j] + (j - i)] : 0.0;
    }
    for (int k = spia[i]; k < spia[i + 1]; ++k)
      if (spja[k] == j) return V[k];
    return 0.0;
  }
  // The assembled matrix in memory, 1-based.
  std::vector<double> inMemory() {
    const int n = nsolve == 0 ? nwk : nnz;
    std::vector<double> v(static_cast<size_t>(n) + 1, 0.0);
    std::copy(aa(), aa() + n, v.begin() + 1);
    return v;
  }
};

}  // namespace passfix
