// Fixture of the engine-input tests: the engine's units connected as a run connects them (the
// listing job.out, the summary job.jsu, the input job_k.inp) in a temporary directory, and the
// head of an engine input file in the layout of the program's own pre-processing, with every
// value settable.
#pragma once

#include <gtest/gtest.h>
#include <omp.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/engfiles.h"
#include "control/engstop.h"
#include "control/tests/consolefix.h"
#include "control/tests/rawmsg.h"
#include "unitio/units.h"

namespace kortest {

// printf into a std::string.
template <class... A>
std::string fmt(const char* f, A... a) {
  char buf[512];
  std::snprintf(buf, sizeof buf, f, a...);
  return buf;
}

// The version line, the title and the control cards, written with the formats of the
// program's engine-input writer. The defaults are those of a linear 4-node study.
struct Header {
  std::string version = "KORBE  V.6.0.0";
  std::string title = " Warpage analysis using Tetrahedral elements";
  // Card A: MODEX, NSOLVE, NSN, NELTOT, NSNMAX, NELMAX, KMODEL, MAXCON, NCNODE.
  int a[9] = {2, 5, 18, 24, 18, 24, 3, 10, 6};
  // Card B: NEG, NBS, NLA, NLC, NTCP, MPC, IRUNTH, NRTHRD, IGPU.
  int b[9] = {13, 1, 0, 1, 0, 0, 0, 1, 0};
  // Card C: IREDU, KPOSD, ISTOR; STOL, ETOL, CTOL, RELAX.
  int c[3] = {2, 1, -1};
  double cr[4] = {1e-50, 1e-6, 1e-8, 1.0};
  // Card D: NSTEP, NPRIN, NIREF, ITOPT, INCIS, ITEMAX, LIMEQ1, LIMEQ2, KSTEP, NRE, NSAVWA,
  // ITEMIN, NPRV, NPRA, NFAC.
  int d[15] = {1, -1, 2, 1, 0, 50, 0, 0, 1, 0, 1, 1, 0, 0, 1};
  // Card E: RTOL, DLMAX, RHOMAX.
  double e[3] = {2.5e-3, 1.0, 1.0};
  // The imperfection scale factors, written when MODEX is negative.
  double impscl[3] = {0.0, 0.0, 0.0};
  // Card F: IEIG, NSEIG, NROOT, NC, NITEM, IFSS; EPS, SHIFT0; INEIG.
  int f[6] = {0, 1, 0, 5, 50, 0};
  double fr[2] = {1e-3, 0.0};
  int fineig = 2;
  // Card G: IMASS, IDAMP, IDYN, IMASSN, IDAMPN, IVELN, IACCN.
  int g[7] = {0, 0, 0, 0, 0, 0, 0};
  // Card H: ADAMP, BDAMP (or OUTDIR 1, 2), DELTA (or OUTDIR 3), ALPHA.
  double h[4] = {0.0, 0.0, 0.0, 0.0};

  std::string text() const {
    std::string s = version + "\n" + title + "\n";
    for (int k = 0; k < 7; ++k) s += fmt("%10d", a[k]);
    s += fmt("%5d%5d\n", a[7], a[8]);
    for (int v : b) s += fmt("%10d", v);
    s += "\n";
    s += fmt("%10d%10d%10d%20.7e%11.3e%11.3e%8.4f\n", c[0], c[1], c[2], cr[0], cr[1], cr[2],
             cr[3]);
    for (int v : d) s += fmt("%5d", v);
    s += "\n";
    s += fmt("%20.8e%20.8e%20.8e\n", e[0], e[1], e[2]);
    if (a[0] < 0) s += fmt("%20.8e%20.8e%20.8e\n", impscl[0], impscl[1], impscl[2]);
    s += fmt("%5d%5d%5d%5d%5d%5d%20.10e%20.10e%5d\n", f[0], f[1], f[2], f[3], f[4], f[5], fr[0],
             fr[1], fineig);
    for (int v : g) s += fmt("%5d", v);
    s += "\n";
    s += fmt("%15.7e%15.7e%9.4f %9.4f\n", h[0], h[1], h[2], h[3]);
    return s;
  }
  // Number of lines of text().
  int lines() const { return a[0] < 0 ? 11 : 10; }
};

// The lines of a text.
inline std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  size_t p = 0;
  while (p < text.size()) {
    const size_t q = text.find('\n', p);
    out.push_back(text.substr(p, q == std::string::npos ? std::string::npos : q - p));
    if (q == std::string::npos) break;
    p = q + 1;
  }
  return out;
}

inline std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

inline std::string goldenInput(const std::string& name) {
  return slurp(std::string(TETSOLVE_SOURCE_DIR) + "/prepost/tests/data/korbe/" + name);
}

class InputUnits : public Console {
 protected:
  void SetUp() override {
    Console::SetUp();
    threads_ = omp_get_max_threads();
    dynamic_ = omp_get_dynamic();
    IounitBlock& U = engineState().IOUNIT;
    GETUNI(U.IUKEY, U.IUSCR, U.IUOUT, U.IUSUM, U.IUINP, U.IUKE, U.IUKF, U.IUEL, U.IUPO, U.IURS,
           U.IULO, U.IUPF);
    create(U.IUOUT, "job.out");
    create(U.IUSUM, "job.jsu");
    messages_ = std::make_unique<RawMessages>();
  }
  void TearDown() override {
    messages_.reset();
    omp_set_num_threads(threads_);
    omp_set_dynamic(dynamic_);
    Console::TearDown();
  }

  // A fresh fixture for the next case of a table.
  void fresh() {
    TearDown();
    SetUp();
  }

  void create(int unit, const std::string& name) {
    unitio::OpenRequest req;
    req.file = file(name);
    req.status = unitio::FileStatus::Unknown;
    ASSERT_EQ(unitio::unitOpen(unit, req), 0);
  }
  // The engine input file job_k.inp holding `text`, on the input unit.
  void input(const std::string& text) { textFile(engineState().IOUNIT.IUINP, "job_k.inp", text); }

  std::string listing() { return written(engineState().IOUNIT.IUOUT, "job.out"); }
  std::string summary() { return written(engineState().IOUNIT.IUSUM, "job.jsu"); }

 private:
  std::string written(int unit, const std::string& name) {
    unitio::unitFlush(unit);
    return slurp(file(name));
  }
  std::unique_ptr<RawMessages> messages_;
  int threads_ = 1;
  int dynamic_ = 0;
};

}  // namespace kortest
