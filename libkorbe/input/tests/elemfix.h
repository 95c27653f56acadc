// Fixture of the element-group input tests: a reset engine with its listing, summary, screen
// and element-data units in a temporary folder, a node set laid out by the work-array
// partition, the element-group section of an engine input file on the input unit, and the
// group blocks read back from the element-data file.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/engstop.h"
#include "control/randio.h"
#include "control/tests/consolefix.h"
#include "control/workarr.h"
#include "input/tests/elmodel.h"
#include "unitio/units.h"

namespace eltest {

// Fixed-column fields as the engine input file holds them.
inline std::string I(long long v, int w) {
  char b[32];
  std::snprintf(b, sizeof b, "%*lld", w, v);
  return b;
}
inline std::string Is(std::initializer_list<long long> v, int w = 5) {
  std::string s;
  for (long long x : v) s += I(x, w);
  return s;
}
inline std::string D(double v, int w = 16, int d = 8) {
  char b[64];
  std::snprintf(b, sizeof b, "%*.*e", w, d, v);
  return b;
}

// One group block read back: the header, then slices addressed by their stored starts.
struct Block {
  std::vector<int32_t> w;  // the block, word 1 at w[0]
  int32_t lnu = 0;

  int32_t nume(int k) const { return w[static_cast<size_t>(k - 1)]; }
  int32_t word(int32_t absolute) const { return w[static_cast<size_t>(absolute - lnu)]; }
  double real(int32_t absolute) const {
    return realFromWords(&w[static_cast<size_t>(absolute - lnu)]);
  }
  // Header words 36 .. 49: LNU, LMP, LGP, LGP2, LMS, LCO, LEX, LLM, LWA, LES, ...
  int32_t start(int k) const { return nume(35 + k); }
  int32_t infel(int e, int k) const { return word(start(5) + (k - 1) * nele() + e - 1); }
  int32_t lm(int j, int e) const { return word(start(8) + (e - 1) * nume(20) + j - 1); }
  int32_t nodex(int j, int e) const { return word(start(7) + (e - 1) * nume(17) + j - 1); }
  double propm(int i, int s) const { return real(start(2) + 2 * ((s - 1) * nume(14) + i - 1)); }
  double propg(int i, int s) const { return real(start(3) + 2 * ((s - 1) * nume(15) + i - 1)); }
  double xyz(int i, int e) const {
    return real(start(6) + 2 * ((e - 1) * 3 * nume(16) + i - 1));
  }
  double wa(int i, int e) const { return real(start(9) + 2 * ((e - 1) * nume(23) + i - 1)); }
  int32_t nele() const { return nume(11); }
  std::string name() const {
    return std::string(reinterpret_cast<const char*>(w.data()), 20);
  }
};

class ElementInput : public kortest::Console {
 protected:
  void SetUp() override {
    Console::SetUp();
    for (int u : {kOut, kSum}) {
      unitio::OpenRequest s;
      s.file = file(u == kOut ? "job.out" : "job.jsu");
      s.status = unitio::FileStatus::New;
      ASSERT_EQ(unitio::unitOpen(u, s), 0);
    }
  }

  // The model: the nodes (every freedom free, code 2) and the control words of a solid model
  // without supports; the work array is not cleared (nothing may rely on it).
  void model(const Nodes& n, int nsnmax, int nelmax, int neg, int nsf = 3) {
    ModelWords w;
    w.nsnmax = nsnmax;
    w.nelmax = nelmax;
    w.neg = neg;
    w.nsf = nsf;
    w.kmodel = kmodel;
    w.nsolve = nsolve;
    w.maxcon = maxcon;
    w.iredu = iredu;
    em.layout(n, w, file("job.el7"), words_, -7.0);
  }

  // The element-group section (and what follows it) on the input unit, `skip` lines in.
  void input(const std::string& text, int skip = 0) {
    kortest::spit(file("job_k.inp"), text);
    unitio::OpenRequest s;
    s.file = file("job_k.inp");
    s.status = unitio::FileStatus::Old;
    s.readOnly = true;
    ASSERT_EQ(unitio::unitOpen(kInp, s), 0);
    std::string_view line;
    for (int k = 0; k < skip; ++k) ASSERT_EQ(unitio::unitReadLine(kInp, line), 0);
    engineState().SOLOPT.LINECT = skip;
  }

  // ELEMIN as the input phase calls it; an unexpected stop fails the test with what the run
  // wrote.
  void run() {
    try {
      call();
    } catch (const EngineStop&) {
      ADD_FAILURE() << "the run stopped:\n" << text(kSum) << screen() << text(kOut);
      throw;
    }
  }
  void call() { em.call(nwsmax); }
  // Runs ELEMIN and returns true when it stopped the run.
  bool stops() {
    try {
      call();
    } catch (const EngineStop&) {
      return true;
    }
    return false;
  }

  // Block g of the element-data file (LEST words), read through the index in A.
  Block block(int g) {
    EngineState& E = engineState();
    const PointrBlock& P = E.POINTR;
    WorkArray a = em.work();
    const int lind = E.IOUNIT.LINDEL;
    Block b;
    b.w.assign(static_cast<size_t>(lest(g)), 0);
    RANDRD(b.w.data(), a.ints(P.LEB, lind), kEl7, kOut, g, lest(g), lind);
    b.lnu = b.nume(36);
    return b;
  }
  // The block lengths as written after the last group.
  std::vector<int32_t> storedLengths() {
    EngineState& E = engineState();
    WorkArray a = em.work();
    const int lind = E.IOUNIT.LINDEL, neg = E.MODSIZ.NEG;
    std::vector<int32_t> v(static_cast<size_t>(std::max(neg, 1)), 0);
    RANDRD(v.data(), a.ints(E.POINTR.LEB, lind), kEl7, kOut, lind - 4, neg, lind);
    v.resize(static_cast<size_t>(neg));
    return v;
  }
  int lest(int g) {
    WorkArray a = em.work();
    return a.I(engineState().POINTR.LEL + g - 1);
  }
  // ID(k, i) and the connection table entry k of internal node n after the run.
  int id(int k, int i) {
    const EngineState& E = engineState();
    WorkArray a = em.work();
    return a.I(E.POINTR.LID + (i - 1) * E.MODSIZ.NSF + k - 1);
  }
  int mht(int n, int k) {
    const EngineState& E = engineState();
    WorkArray a = em.work();
    return a.I(E.POINTR.LCH + (k - 1) * E.MODSIZ.NSN + n - 1);
  }
  // The text written to a unit so far.
  std::string text(int unit) {
    unitio::unitFlush(unit);
    return kortest::slurp(file(unit == kOut ? "job.out" : unit == kSum ? "job.jsu" : "screen.txt"));
  }

  int32_t* ia() { return em.ia(); }

  // Control words a test may change before model().
  int kmodel = 3, nsolve = 2, maxcon = 180, iredu = 1;
  int nwsmax = -1;
  int words_ = 300000;
  ElementModel em;
};

}  // namespace eltest
