// One component's coarsening for the level-loop tests: a level-1 matrix loaded into the
// context arrays of component k with chosen capacities, the component's words, the run with
// repairs, a snapshot of the finished hierarchy for bit-for-bit comparisons, and the reading of
// its levels (matrix rows and interpolation rows) for the independent checks.
#pragma once

#include <bit>
#include <cstdint>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

#include "setup/recovery.h"
#include "setup/tests/families.h"
#include "setup/tests/level1load.h"

namespace amgtest {

template <class T>
using Bits = std::conditional_t<std::is_same_v<T, float>, uint32_t, uint64_t>;

// The finished hierarchy's contents that the solution phase reads.
struct Snapshot {
  int nlev = 0, istup = 0, luflag = 0;
  std::vector<int> ranges, ia, ja, iwf, rowSection, marks, istrfp;
  std::vector<uint64_t> values;
  bool operator==(const Snapshot&) const = default;
};

template <class T>
struct Component {
  amg::ComponentCoarsening<T> c;
  std::vector<T> estr = std::vector<T>(20, T(0)), esdp = std::vector<T>(20, T(0));
  int nnz = 0;

  // Level 1 of component k from m; A/JA hold capA positions, IA capR rows.
  Component(const testsupport::SparseRows& m, int capA, int capR, int muliwf = 6, int k = 1) {
    nnz = m.nnz();
    c.k = k;
    c.N = m.n;
    c.NNZ = nnz;
    c.NNZT = capA;
    c.NROWT = capR;
    c.MULIWF = muliwf;
    c.ESTR = estr.data();
    c.ESDP = esdp.data();
    c.CMPLXLM = T(c.REVLOPT);
    c.IOPT = iopt;
    EXPECT_TRUE(loadLevel1<T>(m, capA, capR, k));
  }

  // Work arrays and every pass with its repairs.
  void run() {
    ASSERT_TRUE(amg::createWorkArrays(c));
    amg::coarsenComponent(c);
  }
  // One driver call on the current state.
  void pass() { amg::CRSNGDRV<T>(amg::coarsenArgs(c)); }

  amg::AmgHierIdxGroup& X() const { return amg::amgContext().AMGHIERIDX; }
  int ia(int i) const { return X().IA(c.k)(i); }
  int ja(int p) const { return X().JA(c.k)(p); }
  T a(int p) const { return values<T>().A(c.k)(p); }
  int iwf(int i) const { return X().IWF(c.k)(i); }
  int R(int x) const { return iwf(c.IMAPOFF + x - 1); }
  int imna0(int l) const { return X().IMNA0(c.k)(l); }
  int imxa0(int l) const { return X().IMXA0(c.k)(l); }
  int imnaw(int l) const { return X().IMNAW(c.k)(l); }
  int imxaw(int l) const { return X().IMXAW(c.k)(l); }
  int rows(int l) const { return imxa0(l) - imna0(l) + 1; }

  // One past the last matrix entry of row i of level l (the last row of a level above the
  // coarsest ends at the end kept in IWF).
  int rowEnd(int l, int i) const {
    return (i == imxa0(l) && l < c.NLEV) ? iwf(imnaw(l)) : ia(i + 1);
  }
  int entries(int l) const { return rowEnd(l, imxa0(l)) - ia(imna0(l)); }
  // The entries of row i as (column, value).
  std::map<int, double> row(int l, int i) const {
    std::map<int, double> r;
    for (int p = ia(i); p < rowEnd(l, i); ++p) r[ja(p)] += static_cast<double>(a(p));
    return r;
  }
  // The interpolation of level l: fine row -> (coarse row, weight); C points weight 1.
  std::map<int, std::map<int, double>> prolongation(int l) const {
    std::map<int, std::map<int, double>> P;
    for (int i = imna0(l); i <= imxa0(l); ++i)
      if (c.ICLR(i) > 0) P[i][c.ICLR(i)] = 1.0;
    for (int w = imnaw(l); w <= imxaw(l); ++w) {
      const int end = w == imxaw(l) ? ia(imna0(l + 1)) : iwf(w + 1);
      for (int p = iwf(w); p < end; ++p) P[R(w)][ja(p)] += static_cast<double>(a(p));
    }
    return P;
  }

  Snapshot snapshot() const {
    Snapshot s;
    s.nlev = c.NLEV;
    s.istup = c.ISTUP;
    s.luflag = c.LUFLAG;
    const int L = c.NLEV, last = imxa0(L);
    for (int l = 1; l <= 20; ++l)
      for (int v : {imna0(l), imxa0(l), imnaw(l), imxaw(l)}) s.ranges.push_back(v);
    for (int i = 1; i <= last + 1; ++i) s.ia.push_back(ia(i));
    for (int p = 1; p < ia(last + 1); ++p) {
      s.ja.push_back(ja(p));
      s.values.push_back(std::bit_cast<Bits<T>>(a(p)));
    }
    for (int i = 1; i < c.IMAPOFF; ++i) s.iwf.push_back(iwf(i));
    for (int x = 1; x <= last; ++x) s.rowSection.push_back(R(x));
    for (int i = 1; i <= last; ++i) s.marks.push_back(c.ICLR(i));
    for (int l = 1; l <= 20; ++l) s.istrfp.push_back(c.ISTRFP(l));
    return s;
  }

  int iopt[5] = {0, 0, 0, 0, 0};
};

}  // namespace amgtest
