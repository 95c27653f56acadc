// A call of the set-up driver as the multigrid solvers make it: the counts of the size check,
// the hierarchy and partition storage, the driver's arguments around a generated system (no
// test framework: the benchmarks use it too).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "kernels/sizecheck.h"
#include "partitions/storage.h"
#include "setup/coarsen.h"
#include "setup/setupamg.h"
#include "setup/storage.h"
#include "setup/tests/level1load.h"
#include "testsupport/sparsegen.h"

namespace amgtest {

// A system of several components with its component and node per equation.
struct ComponentSystem {
  testsupport::SparseRows m;  // as stored (upper half when IHALFMX is 1)
  std::vector<int> iu, node;
  int nsys = 1;
  int ihalfmx = 0;
};

// Components stacked one after the other (no couplings between them); component k's
// equations are numbered after those of component k - 1, each on nodes of its own.
inline ComponentSystem stacked(const std::vector<testsupport::SparseRows>& blocks) {
  ComponentSystem s;
  s.nsys = static_cast<int>(blocks.size());
  s.m.ia.push_back(1);
  int off = 0;
  for (int k = 1; k <= s.nsys; ++k) {
    const testsupport::SparseRows& b = blocks[static_cast<size_t>(k) - 1];
    for (int i = 1; i <= b.n; ++i) {
      for (int p = b.ia[static_cast<size_t>(i) - 1]; p < b.ia[static_cast<size_t>(i)]; ++p) {
        s.m.ja.push_back(b.ja[static_cast<size_t>(p) - 1] + off);
        s.m.a.push_back(b.a[static_cast<size_t>(p) - 1]);
      }
      s.m.ia.push_back(s.m.nnz() + 1);
      s.iu.push_back(k);
      s.node.push_back(off + i);
    }
    off += b.n;
  }
  s.m.n = off;
  return s;
}

// The elasticity system of a box of nx x ny x nz cubes (three components, node by node).
inline ComponentSystem elasticity(int nx, int ny, int nz, bool upperHalf) {
  const testsupport::GridSystem e = testsupport::boxElasticity(nx, ny, nz);
  ComponentSystem s;
  s.m = upperHalf ? testsupport::upperHalf(e.m) : e.m;
  s.iu = e.iu;
  s.node = e.node;
  s.nsys = 3;
  s.ihalfmx = upperHalf ? 1 : 0;
  return s;
}

template <class T>
struct SetupCall {
  const ComponentSystem& sys;
  // The matrix the driver works on: a copy, which the double-finest form reorders in its rows.
  std::vector<double> values;
  std::vector<int> columns;
  amg::SetupAmgArgs<T> X;
  std::vector<int> idngtv = std::vector<int>(12, 0);
  int iopt[5] = {0, 0, 0, 0, 0};
  int prepared = -1;  // IDERROR of the preparation
  // The counts computed here instead of by the size check (which refuses a component
  // without equations): the placeholders 1 for such a component.
  bool countsByHand = false;

  // The solvers' settings: strategy 5, transfer mode 2, IWF factor 4, minimum level 300, the
  // thread count and the partition switch as given, positive couplings lumped unless kept.
  SetupCall(const SetupCall&) = delete;
  SetupCall& operator=(const SetupCall&) = delete;
  SetupCall(const ComponentSystem& s, int threads, int npreq = 0, int iposcpl = 0)
      : sys(s), values(s.m.a), columns(s.m.ja) {
    X.A = values.data();
    X.IA = s.m.ia.data();
    X.JA = columns.data();
    X.IU = s.iu.data();
    X.NODENO = s.node.data();
    X.IDNGTV = idngtv.data();
    X.IOPT = iopt;
    X.N = s.m.n;
    X.NNZ = s.m.nnz();
    X.NSYS = s.nsys;
    X.IHALFMX = s.ihalfmx;
    X.IPOSCPL = iposcpl;
    X.ITRMOD = 2;
    X.NTHREAD = X.N < 1000 ? 1 : threads;
    X.NTEAM1 = std::min(X.NSYS, X.NTHREAD);
    X.NPREQ = npreq;
    X.LUFLAG.fill(2);
    X.REVLOPT = 2.5f;
  }

  // The size check, the hierarchy storage and the partition storage, as the solvers run them
  // before the set-up. Returns the IDERROR of these steps (0 expected).
  int prepare() {
    int err = 0;
    std::array<int, 6> neq{}, nnzc{}, npos{};
    if (countsByHand) {
      const testsupport::SparseRows& m = sys.m;
      for (int i = 1; i <= m.n; ++i) {
        const int k = sys.iu[static_cast<size_t>(i) - 1];
        ++neq[static_cast<size_t>(k) - 1];
        for (int p = m.ia[static_cast<size_t>(i) - 1]; p < m.ia[static_cast<size_t>(i)]; ++p) {
          const int j = m.ja[static_cast<size_t>(p) - 1];
          const double v = m.a[static_cast<size_t>(p) - 1];
          if (sys.iu[static_cast<size_t>(j) - 1] != k || std::abs(v) <= 1e-40) continue;
          ++nnzc[static_cast<size_t>(k) - 1];
          if (X.IPOSCPL == 0 && p != m.ia[static_cast<size_t>(i) - 1] && v > 1e-40)
            ++npos[static_cast<size_t>(k) - 1];
        }
      }
      for (size_t k = 1; k < 6; ++k) {
        neq[k] = std::max(neq[k], 1);
        nnzc[k] = std::max(nnzc[k], 1);
      }
    } else {
      amg::MSIZECHK(X.A, X.JA, X.IA, X.IU, X.NNZ, X.NSYS, X.N, neq[0], neq[1], neq[2], neq[3],
                  neq[4], neq[5], nnzc[0], nnzc[1], nnzc[2], nnzc[3], nnzc[4], nnzc[5],
                  X.IPOSCPL, npos[0], npos[1], npos[2], npos[3], npos[4], npos[5],
                  std::is_same_v<T, float> ? X.I1D : 0, X.NTHREAD, 0, err);
      if (err != 0) return err;
    }
    X.NEQ = neq;
    X.NNZC = nnzc;
    X.NPOS = npos;
    auto& T6 = X.NNZT;
    auto& R6 = X.NROWT;
    amg::ALLCAMGPRE<T>(X.IU, X.NSYS, X.IAMGPRE, X.NLEVMX, X.N,
                       amg::Six<const int>(neq[0], neq[1], neq[2], neq[3], neq[4], neq[5]),
                       amg::Six<int>(T6[0], T6[1], T6[2], T6[3], T6[4], T6[5]),
                       amg::Six<int>(R6[0], R6[1], R6[2], R6[3], R6[4], R6[5]), 0, err);
    if (err != 0) return err;
    amg::DMALLOCPARA(0, err);
    return err;
  }

  // The preparation, then the driver; a failed preparation is left in IDERROR.
  void run() {
    prepared = prepare();
    if (prepared != 0) {
      X.IDERROR = prepared;
      return;
    }
    amg::SETUPAMG<T>(X);
  }
};

}  // namespace amgtest
