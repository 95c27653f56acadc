// Fixture of the material-input tests: the engine's units of a run (listing, summary, input,
// screen) in a temporary folder, the material records of one group on the input unit, and one
// element group in plain arrays for the group completion. The neighbour services (beam
// sections, layer integration, curve evaluation) are restored after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/engstop.h"
#include "input/matinp.h"
#include "input/matsvc.h"
#include "input/tests/inputfix.h"
#include "input/tests/matgroup.h"

namespace mattest {

using kortest::fmt;

// Fields as the program's engine-input writer writes them (C formats).
inline std::string E(double v, int w, int d) {
  char b[64];
  std::snprintf(b, sizeof b, "%*.*e", w, d, v);
  return b;
}
inline std::string F(double v, int w, int d) {
  char b[64];
  std::snprintf(b, sizeof b, "%*.*f", w, d, v);
  return b;
}
// Values in D16.10 fields, `per` to a line.
inline std::string lines(const std::vector<double>& v, int per = 5) {
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) {
    s += E(v[i], 16, 8);
    if ((i + 1) % static_cast<size_t>(per) == 0 || i + 1 == v.size()) s += "\n";
  }
  return s;
}

// One element group as the group completion sees it, its elements given one by one.
struct Group : GroupArrays {
  std::vector<std::vector<int>> infel;  // per element: label, MPS, GPS, BIR, DEA, MOS
  std::vector<std::vector<int>> nodes;  // per element: internal node numbers

  // Sizes the arrays (PROPM cleared, PROPG 1.0, WA filled with 7.0).
  void size() {
    propm.assign(static_cast<size_t>(nmp * nmps), 0.0);
    propg.assign(static_cast<size_t>(ngq * ngps), 1.0);
    wa.assign(static_cast<size_t>(nwa) * infel.size(), 7.0);
    angmos.assign(10000, 0.0);
    anglay.assign(200000, 0.0);
  }
  double& P(int i, int s) { return propm[static_cast<size_t>((s - 1) * nmp + i - 1)]; }
  double& WA(int i, int e) { return wa[static_cast<size_t>((e - 1) * nwa + i - 1)]; }

  // INFEL and LM from the elements, then ELGOUT.
  void complete(int iout) {
    const size_t nele = infel.size();
    inf.assign(10 * nele, 0);
    lm.assign(3 * static_cast<size_t>(nnm) * nele, 0);
    for (size_t e = 0; e < nele; ++e) {
      for (size_t k = 0; k < 6; ++k) inf[k * nele + e] = infel[e][k];
      for (size_t j = 0; j < nodes[e].size(); ++j)
        lm[e * 3 * static_cast<size_t>(nnm) + j] = nodes[e][j];
    }
    completeArrays(iout);
  }
};

class MaterialInput : public kortest::InputUnits {
 protected:
  void SetUp() override {
    InputUnits::SetUp();
    engineState().GRPCTL.IGRP = 1;
  }
  void TearDown() override {
    resetMaterialServices();
    InputUnits::TearDown();
  }

  // Reads the sets of `g` from `text` (the material records) with MATINP.
  void read(Group& g, const std::string& text, const int* npcrv = kNone, const int* kcrv = kNone) {
    input(text);
    const EngineState& E = engineState();
    MATINP(g.propm.data(), npcrv, kcrv, g.mtmod, g.nmps, g.nmp, g.ngt, E.IOUNIT.IUINP);
  }

  // Runs f and tells whether it stopped the run.
  template <class Fn>
  static bool stops(Fn f) {
    try {
      f();
    } catch (const EngineStop&) {
      return true;
    }
    return false;
  }
  int out() const { return engineState().IOUNIT.IUOUT; }

  static constexpr int kNone[4] = {0, 0, 0, 0};
};

}  // namespace mattest
