// The engine state around the element-group input, for its tests and its benchmark: a reset
// engine whose node slices are laid out by the work-array partition and filled from a node
// list, and ELEMIN called with the words of the state as the input phase passes them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/partition.h"
#include "control/workarr.h"
#include "input/elemin.h"

namespace eltest {

constexpr int kOut = 8, kSum = 54, kInp = 51, kEl7 = 7;

// Node labels, coordinates (x, y, z of node i) and local-axes sets (empty: none).
struct Nodes {
  std::vector<int> labels;
  std::vector<std::array<double, 3>> xyz;
  std::vector<int> idset;
};

// Control words of a model without supports, constraints or load cases.
struct ModelWords {
  int nsnmax = 0, nelmax = 0, neg = 0;
  int nsf = 3, kmodel = 3, nsolve = 2, maxcon = 180, iredu = 1;
};

class ElementModel {
 public:
  // Resets the engine, sets the control words and the units (listing, summary, input and
  // element-data units; the element-data file at `el7`), lays out a work array of `words`
  // words filled with `fill`, and stores the nodes with every freedom free (code 2).
  void layout(const Nodes& n, const ModelWords& m, const std::string& el7, int64_t words,
              double fill) {
    resetEngineState();
    EngineState& E = engineState();
    ModsizBlock& M = E.MODSIZ;
    M.NSN = static_cast<int>(n.labels.size());
    M.NSF = m.nsf;
    M.NEG = m.neg;
    M.NSNMAX = m.nsnmax;
    M.NELMAX = m.nelmax;
    M.KMODEL = m.kmodel;
    M.NSOLVE = m.nsolve;
    M.MODEX = 2;
    for (int j = 1; j <= 7; ++j) M.IDOF(j) = j;
    E.RENCTL.MAXCON = m.maxcon;
    E.RENCTL.IREDU = m.iredu;
    E.SOLCTL.NSTEP = 1;
    E.RSTCTL.IFVERS = 6;
    IounitBlock& U = E.IOUNIT;
    U.IUOUT = kOut;
    U.IUSUM = kSum;
    U.IUINP = kInp;
    U.IUEL = kEl7;
    U.LINDEL = 1502 * m.neg + 5;
    E.ENGFIL.EL7NAM.set(el7);
    words_ = static_cast<int>(words);
    a_.assign(static_cast<size_t>(words / 2 + 1), fill);
    const int nmaxel = 10000;
    LOCATI(1, words_, ia(), a_.data(), nmaxel);
    const PointrBlock& P = E.POINTR;
    WorkArray a = work();
    const int64_t nsn = M.NSN;
    for (int64_t i = 1; i <= nsn; ++i) {
      const size_t k = static_cast<size_t>(i - 1);
      a.I(P.LNN + i - 1) = n.labels[k];
      for (int d = 0; d < 3; ++d) a.R(P.LXY + 2 * (d * nsn + i - 1)) = n.xyz[k][d];
      for (int q = 0; q < m.nsf; ++q) a.I(P.LID + (i - 1) * m.nsf + q) = 2;
      a.I(P.LDS + i - 1) = n.idset.empty() ? 0 : n.idset[k];
    }
    angmos_.assign(10000, 0.0);
    anglay_.assign(200000, 0.0);
  }

  // ELEMIN as the input phase calls it.
  void call(int& nwsmax) {
    EngineState& E = engineState();
    ModsizBlock& M = E.MODSIZ;
    const PointrBlock& P = E.POINTR;
    MpcptrBlock& Q = E.MPCPTR;
    WorkArray a = work();
    const int nmaxel = 10000;
    ELEMIN(M.NSN, M.NEG, M.NSF, E.IOUNIT.IUOUT, E.IOUNIT.IUINP, E.IOUNIT.IUEL,
           E.IOUNIT.LINDEL, E.RSTCTL.IFVERS, M.MPC, M.KMODEL, E.RENCTL.MCON, E.RENCTL.MAXCON,
           E.RENCTL.IREDU, E.SOLCTL.NSTEP, E.SOLCTL.NLT, E.EIGCTL.IEIG, Q.NGR, Q.NGS, Q.NGT,
           nwsmax, M.MODEX, M.NSOLVE, E.SOLCTL.INCIS, M.IMPRUN, M.NSNMAX, M.NELMAX, words_,
           M.IDOF.data(), ia(), a.ints(P.LEL, std::max(M.NEG, 1)), a.ints(P.LINV, M.NSNMAX),
           a.ints(P.LNN, M.NSN), a_.data(), nmaxel, angmos_.data(), anglay_.data(),
           a.ints(P.LDS, M.NSN));
  }

  int32_t* ia() { return wordsOf(a_.data()); }
  WorkArray work() { return WorkArray(ia(), words_); }
  int words() const { return words_; }

  std::vector<double> a_, angmos_, anglay_;

 private:
  int words_ = 0;
};

}  // namespace eltest
