// Fixture of the element-load tests: one element group built by hand (elements, coordinates,
// equation lists with a distinct equation for every freedom of every element node), the load
// sets as the engine input holds them, and LODCV1 called as the load-case input calls it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/engstop.h"
#include "input/elload.h"
#include "input/tests/inputfix.h"

namespace eltest {

using Vec = std::array<double, 3>;

inline Vec sub(const Vec& a, const Vec& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double dot(const Vec& a, const Vec& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline double norm(const Vec& a) {
  return std::sqrt(dot(a, a));
}
inline Vec scale(const Vec& a, double f) {
  return {a[0] * f, a[1] * f, a[2] * f};
}
inline Vec mid(const Vec& a, const Vec& b) {
  return scale({a[0] + b[0], a[1] + b[1], a[2] + b[2]}, 0.5);
}

// One load set as the engine input holds it.
struct Set {
  std::vector<double> values;  // NPTS x NVAL
  int npts = 1, nval = 0;
  double es = 0.0, et = 0.0;
  std::vector<int> elements;
};
inline std::string setText(const Set& s) {
  std::string t = kortest::fmt("%5d%5d%20.12e%20.12e\n", s.npts, s.nval, s.es, s.et);
  for (size_t i = 0; i < s.values.size(); ++i) {
    t += kortest::fmt("%20.12e", s.values[i]);
    if (i % 3 == 2 || i + 1 == s.values.size()) t += "\n";
  }
  const size_t n = s.elements.size();
  for (size_t i = 0; i < n; i += 15) {
    for (size_t k = i; k < std::min(n, i + 15); ++k) t += kortest::fmt("%10d", s.elements[k]);
    t += "\n";
  }
  // A full record of 15 numbers (or none at all) is followed by the record that ends the list.
  if (n % 15 == 0) t += kortest::fmt("%10d\n", 0);
  return t;
}

// One element of the group.
struct Element {
  int label = 1;
  int shape = 3;
  std::vector<Vec> nodes;  // present nodes, in element order
  std::vector<int> nodex;  // excess-node codes
  int skew = 0;            // local-axes flag
  int mps = 1, gps = 1;
};

class Group {
 public:
  int ITYPE = 10, ISTYP = 4, LINK = 123, MTMOD = 1, NMP = 5, NGQ = 1, NNM = 4, NEX = 1, NNF = 3;
  std::vector<Element> elements;
  std::vector<double> propm = std::vector<double>(64, 0.0), propg = std::vector<double>(16, 1.0);

  int ndf() const { return NNF * NNM; }
  // The equation of freedom m (1..NNF) of node k of element e (1-based).
  int equation(int e, int k, int m) const { return base_[e - 1] + (k - 1) * NNF + m; }

  void build() {
    const int nele = static_cast<int>(elements.size());
    infel_.assign(10 * static_cast<size_t>(nele), 0);
    xyz_.assign(3 * static_cast<size_t>(NNM) * nele, 0.0);
    nodex_.assign(static_cast<size_t>(std::max(NEX, 1)) * nele, 0);
    lm_.assign(static_cast<size_t>(ndf()) * nele, 0);
    base_.assign(static_cast<size_t>(nele), 0);
    id_.clear();
    int next = 0;
    for (int e = 1; e <= nele; ++e) {
      const Element& el = elements[static_cast<size_t>(e - 1)];
      auto inf = [&](int k) -> int& { return infel_[static_cast<size_t>((k - 1) * nele + e - 1)]; };
      inf(1) = el.label;
      inf(2) = el.mps;
      inf(3) = el.gps;
      inf(7) = el.skew;
      inf(8) = static_cast<int>(el.nodes.size());
      inf(9) = el.shape;
      for (size_t k = 0; k < el.nodes.size(); ++k)
        for (int d = 0; d < 3; ++d)
          xyz_[static_cast<size_t>(e - 1) * 3 * NNM + 3 * k + d] = el.nodes[k][d];
      for (size_t i = 0; i < el.nodex.size(); ++i)
        nodex_[static_cast<size_t>(e - 1) * std::max(NEX, 1) + i] = el.nodex[i];
      base_[static_cast<size_t>(e - 1)] = next;
      for (size_t k = 0; k < el.nodes.size(); ++k)
        for (int m = 1; m <= NNF; ++m) {
          lm_[static_cast<size_t>(e - 1) * ndf() + k * NNF + m - 1] = ++next;
          id_.push_back(next);
        }
    }
    neq_ = next;
    nsn_ = neq_ / NNF;
    idset.assign(static_cast<size_t>(nsn_), 0);
  }

  // LODCV1 on the sets of the input unit: kind, number of sets, edge number; fills R, R2 and
  // the sums (added to what they hold when `keep`, as for the families of one load case).
  void convert(int kind, int nsets, int edge, bool keep = false) {
    EngineState& E = engineState();
    E.MODSIZ.NEQ = neq_;
    const int nele = static_cast<int>(elements.size());
    const int block = 3 * (edge >= 1 ? std::max(NNM, 8) : NNM);
    if (!keep || r.empty()) {
      r.assign(static_cast<size_t>(neq_), 0.0);
      r2.assign(static_cast<size_t>(neq_), 0.0);
      sums.assign(7, 0.0);
    }
    marks_.assign(static_cast<size_t>(nele), 0);
    values_.assign(static_cast<size_t>(block) * std::max(nsets, 1), 0.0);
    es_.assign(10000, 0.0);
    et_.assign(10000, 0.0);
    const int nla = static_cast<int>(dircos.size() / 9), ioff = 0;
    const int idof[7] = {1, 2, 3, 4, 5, 6, 7};
    const IounitBlock& U = E.IOUNIT;
    LODCV1(id_.data(), idset.data(), dircos.empty() ? nullptr : dircos.data(), infel_.data(),
           propm.data(), propg.data(), xyz_.data(), nodex_.data(), lm_.data(), r.data(),
           marks_.data(), values_.data(), r2.data(), sums.data(), U.IUINP, nsets, nsn_, nla, NNF,
           idof, ITYPE, ISTYP, LINK, MTMOD, nele, NMP, NGQ, NNM, NEX, NNF, ndf(), block, U.IUOUT,
           edge, kind, ioff, es_.data(), et_.data());
  }

  // Every element node is a structure node of its own (numbered element by element), with the
  // equations of its freedoms in ID; IDSET gives a node local axes set k of DIRCOS (9 each).
  std::vector<int> idset;
  std::vector<double> dircos;

  // Force (d 1..3) or moment (d 4..6) on node k of element e, from R through the equation of
  // freedom code d (the position of d among the LINK digits).
  double at(int e, int k, int d) const {
    const std::string digits = std::to_string(LINK);
    const size_t m = digits.find(static_cast<char>('0' + d));
    if (m == std::string::npos) return 0.0;
    return r[static_cast<size_t>(equation(e, k, static_cast<int>(m) + 1) - 1)];
  }
  Vec force(int e, int k) const { return {at(e, k, 1), at(e, k, 2), at(e, k, 3)}; }
  Vec moment(int e, int k) const { return {at(e, k, 4), at(e, k, 5), at(e, k, 6)}; }
  const std::vector<int>& marks() const { return marks_; }
  // The group's arrays as build() laid them out: INFEL, NODEX and LM.
  const std::vector<int>& infel() const { return infel_; }
  const std::vector<int>& nodexArray() const { return nodex_; }
  const std::vector<int>& lm() const { return lm_; }
  const std::vector<double>& es() const { return es_; }

  std::vector<double> r, r2, sums;

 private:
  std::vector<int> infel_, nodex_, lm_, base_, marks_, id_;
  std::vector<double> xyz_, values_, es_, et_;
  int neq_ = 0, nsn_ = 0;
};

// A general tetrahedron (positive orientation) and its 10-node form with straight edges.
inline std::vector<Vec> tet4() {
  return {Vec{0.1, -0.2, 0.05}, Vec{2.0, 0.3, -0.1}, Vec{0.6, 1.7, 0.2}, Vec{0.4, 0.5, 1.3}};
}
inline std::vector<Vec> tet10() {
  std::vector<Vec> p = tet4();
  const int edges[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
  for (const auto& e : edges)
    p.push_back(mid(p[static_cast<size_t>(e[0])], p[static_cast<size_t>(e[1])]));
  return p;
}
inline double tetVolume(const std::vector<Vec>& p) {
  return dot(sub(p[1], p[0]), cross(sub(p[2], p[0]), sub(p[3], p[0]))) / 6.0;
}
// Corners (0-based) of face n (1..4), the face opposite corner n.
inline std::array<int, 3> faceCorners(int n) {
  const int c[5][3] = {{}, {1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};
  return {c[n][0], c[n][1], c[n][2]};
}

class ElementLoads : public kortest::InputUnits {
 protected:
  // The load sets on the input unit.
  void sets(const std::vector<Set>& s) {
    std::string t;
    for (const Set& x : s) t += setText(x);
    input(t);
  }
  // Runs `f`; "done" or "stopped" (an EngineStop).
  template <class F>
  std::string run(F&& f) {
    try {
      f();
    } catch (const EngineStop&) {
      return "stopped";
    }
    return "done";
  }
};

}  // namespace eltest
