// Fixture of the engine-run tests: KORRUN on an engine input of the program's own kind in a
// temporary directory (job_k.inp, listing job.out, summary job.jsu), with a work array and a
// double of the load-case input that leaves what the load input and the buckling solution
// leave for the end of a run.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/randio.h"
#include "control/workarr.h"
#include "input/inphas.h"
#include "input/tests/inputfix.h"
#include "korbe/korrun.h"
#include "unitio/fio.h"
#include "unitio/fview.h"
#include "unitio/units.h"

namespace kortest {

// What the load-input double writes, and what it saw.
struct LoadScript {
  std::vector<double> factors;  // buckling load factors for record 9 of ".PO7" (none: not written)
  double mode = 0.5;            // x value of every node in the mode of a two-run analysis
  std::vector<int> imprun;      // IMPRUN at each call
};
inline LoadScript gLoad;

inline constexpr const char* kCaseTitle = "FIRST LOAD CASE OF THE CUBE";

// The load input as far as the end of a run needs it: the load file with the load vector of
// case 1 (R(k) = k, also as the vector of its support reactions) and the initial deflections
// (none), the case's title; the buckling load
// factors of the script on ".PO7"; in the first run of a two-run imperfection analysis the
// mode file (one mode moving every node by the script's value in x); a line naming the run on
// the listing.
inline void loadinDouble(const int& MAMAX, int32_t* IA, double* /*A*/, double*, double*) {
  EngineState& E = engineState();
  IounitBlock& U = E.IOUNIT;
  LodctlBlock& L = E.LODCTL;
  const ModsizBlock& M = E.MODSIZ;
  const PointrBlock& P = E.POINTR;
  const WorkArray w(IA, MAMAX);
  gLoad.imprun.push_back(M.IMPRUN);
  U.LINDLO = 3 * L.NLC + 7;
  const int lrs = std::min(2 * std::max(M.NEQ, 1000), 4095);
  RANDIO(IA, L.INDLO.data(), U.IULO, U.IUOUT, lrs, U.LINDLO);
  F1<double> R = w.realSlice(P.LLV, M.NEQ);
  for (int k = 1; k <= M.NEQ; ++k) R(k) = k;
  RANDWR(R.data(), L.INDLO.data(), U.IULO, U.IUOUT, 1, 2 * M.NEQ, U.LINDLO);
  RANDWR(R.data(), L.INDLO.data(), U.IULO, U.IUOUT, L.NLC + 3, 2 * M.NEQ, U.LINDLO);
  std::vector<double> predef(static_cast<size_t>(M.NEQ) + 1, 0.0);
  RANDWR(predef.data(), L.INDLO.data(), U.IULO, U.IUOUT, L.NLC + 2, 2 * M.NEQ, U.LINDLO);
  E.MPCPTR.LCTITL(1).set(kCaseTitle);
  if (!gLoad.factors.empty()) {
    RANDWR(gLoad.factors.data(), w.ints(P.LPP, U.LINDPO), U.IUPO, U.IUOUT, 9,
           2 * static_cast<int>(gLoad.factors.size()), U.LINDPO);
  }
  if (M.IMPRUN == 1) {
    unitio::WRITE(U.IUPF, "(D20.10)", 1.0);
    for (int i = 1; i <= M.NSN; ++i) unitio::WRITE(U.IUPF, "(I10,3D20.10)", i, gLoad.mode, 0.0, 0.0);
  }
  unitio::WRITE(U.IUOUT, "(A,I2)", " LOAD INPUT OF THE RUN WITH IMPRUN", M.IMPRUN);
}

// The load input double with the same load factor for each of the first `steps` steps on the
// load file (the step table of a nonlinear analysis).
struct StepFactors {
  int steps = 0;
  double factor = 0.0;
};
inline StepFactors gStepFactors;
inline void loadinWithFactors(const int& MAMAX, int32_t* IA, double* A, double* W1, double* W2) {
  loadinDouble(MAMAX, IA, A, W1, W2);
  EngineState& E = engineState();
  const IounitBlock& U = E.IOUNIT;
  LodctlBlock& L = E.LODCTL;
  const WorkArray w(IA, MAMAX);
  F1<double> RFAC = w.realSlice(E.POINTR.LLF, 1000);
  for (int k = 1; k <= 1000; ++k) RFAC(k) = k <= gStepFactors.steps ? gStepFactors.factor : 0.0;
  RANDWR(RFAC.data(), L.INDLO.data(), U.IULO, U.IUOUT, L.NLC + 1, 2000, U.LINDLO);
}

// A fixed-column line with field k (1-based) of width w replaced by `value`.
inline std::string withField(std::string line, int k, int w, long value) {
  const std::string v = std::to_string(value);
  const std::string f = std::string(static_cast<size_t>(w) - v.size(), ' ') + v;
  line.resize(std::max(line.size(), static_cast<size_t>(k * w)), ' ');
  line.replace(static_cast<size_t>((k - 1) * w), static_cast<size_t>(w), f);
  return line;
}

class EngineRun : public InputUnits {
 protected:
  static constexpr int kWords = 4000000;  // the element loop of the input phase takes 3 million

  void SetUp() override {
    InputUnits::SetUp();
    // The engine connects its units itself.
    const IounitBlock& U = engineState().IOUNIT;
    unitio::unitClose(U.IUOUT);
    unitio::unitClose(U.IUSUM);
    gLoad = LoadScript{};
    gStepFactors = StepFactors{};
    calls_ = inputPhaseCalls();
    calls_.loadin = loadinDouble;
    setInputPhaseCallsForTest(&calls_);
    cube_ = splitLines(slurp(KORBE_TEST_DATA_DIR "/input/tests/data/cube4_k.inp"));
    // One thread (thread mode 3 with one thread asked for): the run sequence is serial, and
    // the waits of idle threads only slow the tests down.
    line(4) = withField(line(4), 7, 10, 3);
  }
  void TearDown() override {
    setInputPhaseCallsForTest(nullptr);
    InputUnits::TearDown();
  }

  // The engine input: the cube of 27 nodes and 48 4-node tetrahedra with the given lines.
  std::string text() const {
    std::string t;
    for (const std::string& l : cube_) t += l + "\n";
    return t;
  }
  // 1-based lines of the input.
  std::string& line(int n) { return cube_[static_cast<size_t>(n - 1)]; }
  // A buckling analysis with preload (MODEX -2 and IEIG 2) with NSTEP steps and 2 roots; or,
  // with a scale factor, a two-run imperfection analysis.
  void buckling(int nstep, double scale = 0.0) {
    line(3) = withField(line(3), 1, 10, -2);
    line(6) = withField(line(6), 1, 5, nstep);
    char impscl[80];
    std::snprintf(impscl, sizeof impscl, "%20.8e%20.8e%20.8e", scale, 0.0, 0.0);
    cube_.insert(cube_.begin() + 7, impscl);
    // Card F, now line 9: IEIG, NSEIG, NROOT, NC.
    if (scale == 0.0) {
      line(9) = withField(line(9), 1, 5, 2);
      line(9) = withField(line(9), 3, 5, 2);
    }
  }

  int32_t* A() { return reinterpret_cast<int32_t*>(work_.data()); }
  WorkArray work() { return WorkArray(A(), kWords); }

  // KORRUN on the input job_k.inp with the listing job.out (a restart run: on job.out):
  // "done" or "stopped"; the message records of the run in messages().
  std::string run(int ikeep = 0, bool restart = false) {
    if (!restart) {
      input(text());
      unitio::unitClose(engineState().IOUNIT.IUINP);
    }
    const std::string in = file(restart ? "job.out" : "job_k.inp");
    const std::string out = file("job.out");
    const int linp = static_cast<int>(in.size()), lout = static_cast<int>(out.size());
    std::string result = "done";
    testing::internal::CaptureStdout();
    try {
      KORRUN(kWords, ikeep, A(), work_.data(), in.c_str(), out.c_str(), linp, lout);
    } catch (const EngineStop&) {
      result = "stopped";
    }
    stdout_ = testing::internal::GetCapturedStdout();
    return result;
  }
  // A fresh work array (a second process).
  void freshWork() { work_.assign(kWords / 2 + 1, 0.0); }
  const std::string& messages() const { return stdout_; }
  // The load input of a nonlinear analysis in `steps` steps of `factor` each.
  void stepFactors(int steps, double factor) {
    gStepFactors = {steps, factor};
    calls_.loadin = loadinWithFactors;
  }

  std::vector<double> work_ = std::vector<double>(kWords / 2 + 1, 0.0);
  std::vector<std::string> cube_;

 private:
  InputPhaseCalls calls_{};
  std::string stdout_;
};

inline int countOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

}  // namespace kortest
