// Fixture of the input-phase tests: the engine's units and scratch-file names in a temporary
// directory, a work array, and recording doubles for every routine the input phase calls in
// other parts of the engine. The doubles log their calls in order and leave in the control
// blocks what the real routines would; the element-group double can halt the phase right
// after the node input.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/engstop.h"
#include "control/randio.h"
#include "control/workarr.h"
#include "input/inphas.h"
#include "input/tests/inputfix.h"

namespace kortest {

// Thrown by the element-group double to end the input phase after the node input.
struct Halt {};

// What the doubles log and what they leave behind.
struct PhaseScript {
  std::vector<std::string> calls;
  bool halt = false;      // ELEMIN halts the phase
  int mcon = 2;           // MCON left by ELEMIN
  int nlt = 0;            // NLT left by ELEMIN
  int lastType = 10;      // ITYPE of the last group read
  int nwsmax = 78;        // the largest element stiffness length
  int inpdonAtElemin = -1;
};
inline PhaseScript gPhase;

namespace phasedoubles {

inline void log(const std::string& s) { gPhase.calls.push_back(s); }

inline void elemin(const int&, const int&, const int&, const int&, const int&, const int&,
                   const int&, const int&, const int&, const int&, int& MCON, const int&,
                   const int&, const int&, int& NLT, const int&, int&, int&, int&, int& NWSMAX,
                   const int&, const int&, const int&, const int&, const int&, const int&,
                   const int&, const int*, int*, int*, int*, const int*, double*, const int&,
                   double*, double*, const int*) {
  log("ELEMIN");
  gPhase.inpdonAtElemin = engineState().MODSIZ.INPDON;
  if (gPhase.halt) throw Halt{};
  MCON = gPhase.mcon;
  NLT = gPhase.nlt;
  NWSMAX = gPhase.nwsmax;
  engineState().GRPCTL.ITYPE = gPhase.lastType;
}
inline void loadin(const int&, int32_t*, double*, double*, double*) { log("LOADIN"); }
// Equations: every freedom free, numbered node by node.
inline void numbered() {
  ModsizBlock& M = engineState().MODSIZ;
  M.NEQ = M.NSF * M.NSN;
  M.NMAXA = M.NEQ + 1;
}
inline void spstru(int*, const int*, int*, const int&, int*, int& NEQ, int& NEQ1, const int&,
                   const int&, int*, const int*, const int&, const int&, const int&, int*,
                   const int&) {
  log("SPSTRU");
  numbered();
  NEQ = engineState().MODSIZ.NEQ;
  NEQ1 = NEQ + 1;
}
// A sparse structure of the diagonal only; the structure area must have been laid out.
inline void sparse(const char* name) {
  ModsizBlock& M = engineState().MODSIZ;
  log(std::string(name) + (M.NAW > 0 ? "" : " before the structure area"));
  M.NNZ = M.NEQ;
}
inline void spindx(int*, const int*, const int&, const int&, const int&, int*, int*, int&, int*) {
  sparse("SPINDX");
}
inline void spcnt1(int*, const int*, int*, int*, const int&, const int&) { sparse("SPCNT1"); }
inline void spcnt2(const int*, const int*, int*, int*, const int&, const int&) {
  sparse("SPCNT2");
}
// The order reversed.
inline void gpsren(const int*, int* NORDER, int*, int*, int*, int*, int*, int*, const int& N) {
  log("GPSREN");
  for (int i = 0; i < N; ++i) NORDER[i] = N - i;
}
inline void eqnum0(int*, const int*, int*, const int*, const int*, const int&, const int&,
                   const int*, const int&, const int&, const int&, int&, int&, const int&,
                   const int&) {
  log("EQNUM0");
  numbered();
}
inline void lmskyl(int*, const int*, const int*, int*, int*, const int&, const int&, const int&,
                   const int*, int&, int&, const int&, int&, int&, int&, int&, int&, int&,
                   const int&, const int&, const int&, const int&, const int&) {
  log("LMSKYL");
}
inline void mhtout(const int*, int*, const int&, const int&, const int& NEQ, const int&, int& MK,
                   double&, int& NWK, int&, const int&, const int&) {
  log("MHTOUT");
  MK = 3;
  NWK = 3 * NEQ;
}
inline void stosiz(const int*, int*, const int&, const int&, int& NBLOCK, const int&, const int&,
                   const int&, int&, const int&, const int&, const int&) {
  log("STOSIZ");
  NBLOCK = 1;
}
inline void blkout(int*, const int*, const int*, int*, const int&, const int&, const int&,
                   const int&, const int&, const int&) {
  log("BLKOUT");
}
// The constraint workspace is laid out for real, so that the phase finds its slices.
inline void mpcmem(const int& kode, const int& limit, int32_t* A) {
  log("MPCMEM " + std::to_string(kode));
  MPCMEM(kode, limit, A);
}
inline void mpcinp(const int&, const int&, const int&, const int&, const int&, const int&,
                   const int& nrec, auto...) {
  log("MPCINP " + std::to_string(nrec));
}
// Every freedom a free equation, none a slave.
inline void eqnum12(const char* name, int& NTOT, int& NSEQ, int& NMEQ) {
  log(name);
  numbered();
  NMEQ = NTOT = engineState().MODSIZ.NEQ;
  NSEQ = 0;
  engineState().MODSIZ.NNZ = NMEQ;
}
inline void eqnum1(const int&, const int&, const int&, const int&, const int&, const int&,
                   int& NTOT, int& NSEQ, int& NMEQ, auto...) {
  eqnum12("EQNUM1", NTOT, NSEQ, NMEQ);
}
inline void eqnum2(const int&, const int&, const int&, const int&, const int&, const int&,
                   int& NTOT, int& NSEQ, int& NMEQ, auto...) {
  eqnum12("EQNUM2", NTOT, NSEQ, NMEQ);
}
inline void eqshft(int32_t*, const int&, const int&, const int& IOFF, const int& IDIR) {
  log("EQSHFT " + std::to_string(IOFF) + " " + std::to_string(IDIR));
}

inline const InputPhaseCalls kDoubles = {
    elemin,
    loadin,
    mpcmem,
    mpcinp,
    [](auto...) { log("SMNTAB"); },
    [](auto...) { log("SMNCON"); },
    gpsren,
    eqnum0,
    lmskyl,
    mhtout,
    stosiz,
    blkout,
    spstru,
    spindx,
    spcnt1,
    spcnt2,
    eqnum1,
    eqnum2,
    [](auto...) { log("LMBILD"); },
    [](auto...) { log("SMZONE"); },
    [](auto...) { log("SSZONE"); },
    [](auto...) { log("SMZON2"); },
    [](auto...) { log("SSZON2"); },
    [](auto...) { log("SPCNT3"); },
    [](auto...) { log("SPFILL"); },
    eqshft,
};

}  // namespace phasedoubles

class InputPhase : public InputUnits {
 protected:
  static constexpr int kWords = 4000000;  // the element loop takes 3 million

  void SetUp() override {
    InputUnits::SetUp();
    gPhase = PhaseScript{};
    work_.assign(kWords / 2 + 1, 0.0);
    EngfilBlock& F = engineState().ENGFIL;
    F.PO7NAM.set(file("job.po7"));
    F.EL7NAM.set(file("job.el7"));
    F.KE7NAM.set(file("job.ke7"));
    F.KF7NAM.set(file("job.kf7"));
    F.LO7NAM.set(file("job.lo7"));
    F.PFCNAM.set(file("job.pfc"));
    setInputPhaseCallsForTest(&phasedoubles::kDoubles);
  }
  void TearDown() override {
    setInputPhaseCallsForTest(nullptr);
    InputUnits::TearDown();
  }

  int32_t* A() { return reinterpret_cast<int32_t*>(work_.data()); }
  WorkArray work() { return WorkArray(A(), kWords); }

  // Runs the input phase on `text`: "done", "halted" (after the node input) or "stopped".
  std::string run(const std::string& text, bool halt = false) {
    input(text);
    gPhase.halt = halt;
    // The scratch tables of the engine's top routine: orientation angles (10000, 20 x 10000)
    // and the offsets of the load sets (10000 each).
    std::vector<double> w1(10000), w2(200000), w3(10000), w4(10000);
    try {
      INPHAS(kWords, A(), work_.data(), 10000, w1.data(), w2.data(), w3.data(), w4.data());
    } catch (const Halt&) {
      return "halted";
    } catch (const EngineStop&) {
      return "stopped";
    }
    return "done";
  }

  // Record `rec` of the post-processing file, `nw` words.
  std::vector<int32_t> po7(int rec, int nw) {
    EngineState& E = engineState();
    std::vector<int32_t> out(static_cast<size_t>(std::max(nw, 1)));
    RANDRD(out.data(), work().ints(E.POINTR.LPP, E.IOUNIT.LINDPO), E.IOUNIT.IUPO, E.IOUNIT.IUOUT,
           rec, nw, E.IOUNIT.LINDPO);
    out.resize(static_cast<size_t>(nw));
    return out;
  }
  std::vector<double> po7reals(int rec, int n) {
    const std::vector<int32_t> w = po7(rec, 2 * n);
    std::vector<double> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) out[static_cast<size_t>(i)] = realFromWords(&w[2 * static_cast<size_t>(i)]);
    return out;
  }

  std::vector<double> work_;
};

}  // namespace kortest
