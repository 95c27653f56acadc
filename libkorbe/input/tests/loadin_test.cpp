// The load-case input inside the whole input phase: the program's own engine input files (face
// loads as edge sets of tetrahedron faces, nodal forces, prescribed displacements) with their
// sums of loads against the totals of the applied loads; and hand-written load sections for the
// control records, the dispatch of the initial-state readers, the load factors, the time
// curves of a dynamic analysis, the titles, the load file's blocks and the summary copy.
#include "input/loadin.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/partition.h"
#include "control/randio.h"
#include "input/tests/phasefix.h"

namespace {

using kortest::fmt;
using kortest::Header;

// The three numbers of the line after the sum-of-loads heading of `text` (the n-th heading).
std::array<double, 3> sumOfLoads(const std::string& text, int n = 1) {
  size_t p = 0;
  for (int k = 0; k < n; ++k) {
    p = text.find("* SUM OF LOADS *", p);
    if (p == std::string::npos) return {NAN, NAN, NAN};
    ++p;
  }
  p = text.find("---", p);
  std::vector<std::string> w;
  while (w.empty() && (p = text.find('\n', p)) != std::string::npos) {
    ++p;
    std::istringstream in(text.substr(p, text.find('\n', p) - p));
    for (std::string t; in >> t;) w.push_back(t);
  }
  const size_t first = !w.empty() && w[0] == "LOAD" ? 3 : 0;  // the summary's " LOAD CASE    k"
  if (w.size() < first + 3) return {NAN, NAN, NAN};
  return {std::stod(w[first]), std::stod(w[first + 1]), std::stod(w[first + 2])};
}

class LoadCases : public kortest::InputPhase {
 protected:
  void SetUp() override {
    InputPhase::SetUp();
    setInputPhaseCallsForTest(nullptr);
  }
  void TearDown() override {
    setLoadInputCallsForTest(nullptr);
    InputPhase::TearDown();
  }

  // Block `krec` of the load file, n reals.
  std::vector<double> lo7(int krec, int n) {
    EngineState& E = engineState();
    std::vector<double> out(static_cast<size_t>(std::max(n, 1)));
    RANDRD(out.data(), E.LODCTL.INDLO.data(), E.IOUNIT.IULO, E.IOUNIT.IUOUT, krec, 2 * n,
           E.IOUNIT.LINDLO);
    out.resize(static_cast<size_t>(n));
    return out;
  }
  // Block `krec` of the element-data file, n words.
  std::vector<int32_t> el7(int krec, int n) {
    EngineState& E = engineState();
    std::vector<int32_t> out(static_cast<size_t>(std::max(n, 1)));
    RANDRD(out.data(), work().ints(E.POINTR.LEB, E.IOUNIT.LINDEL), E.IOUNIT.IUEL, E.IOUNIT.IUOUT,
           krec, n, E.IOUNIT.LINDEL);
    out.resize(static_cast<size_t>(n));
    return out;
  }
};

// ---- the program's own files ----

struct ProgramCase {
  const char* file;
  std::array<double, 3> total;  // N: the applied loads, summed by hand
  bool prescribed;              // nodal loads held by the prescribed-displacement marker
  double factor;                // the first load factor
};

class ProgramLoads : public LoadCases, public testing::WithParamInterface<ProgramCase> {};

// The sums of loads equal the applied totals, in the listing and on the summary file: a
// pressure p on the free faces of the loaded tetrahedra (p A along each face's inward normal:
// on the end face and on the faces at the box's edges that the same tetrahedra have free), a
// traction t times its faces' area, nodal forces as given. The loads of prescribed
// displacements stay out of the sums and of R2 but are in R.
TEST_P(ProgramLoads, SumsOfLoadsAreTheAppliedTotals) {
  const ProgramCase& c = GetParam();
  ASSERT_EQ(run(kortest::goldenInput(c.file)), "done") << summary() << screen();
  const std::array<double, 3> sums = sumOfLoads(listing()), jsu = sumOfLoads(summary());
  for (int d = 0; d < 3; ++d) {
    EXPECT_NEAR(sums[d], c.total[d], 1e-6) << d;
    EXPECT_NEAR(jsu[d], c.total[d], 1e-6) << d;
  }
  // R and R2 of the single load case, against the equation table.
  const EngineState& E = engineState();
  const int neq = E.MODSIZ.NEQ, nsn = E.MODSIZ.NSN;
  const std::vector<double> R = lo7(1, neq), R2 = lo7(1 + 1 + 2, neq);
  const std::vector<int32_t> id = po7(5, 3 * nsn);
  std::array<double, 3> r2sum = {0, 0, 0};
  bool held = false;
  for (int n = 0; n < nsn; ++n)
    for (int d = 0; d < 3; ++d) {
      const int q = id[static_cast<size_t>(3 * n + d)];
      if (q <= 0) continue;
      r2sum[d] += R2[static_cast<size_t>(q - 1)];
      if (R[static_cast<size_t>(q - 1)] != R2[static_cast<size_t>(q - 1)]) held = true;
    }
  for (int d = 0; d < 3; ++d) EXPECT_NEAR(r2sum[d], c.total[d], 1e-6) << d;
  EXPECT_EQ(held, c.prescribed);
  // The first load factor, and the pre-processor summary behind its box.
  EXPECT_EQ(lo7(1 + 1, 1)[0], c.factor);
  const std::string s = summary();
  const size_t box = s.find("* PRE-PROCESSOR SUMMARY *");
  ASSERT_NE(box, std::string::npos) << s;
  EXPECT_NE(s.find(std::string(61, '='), box), std::string::npos);
  EXPECT_NE(s.find("UDM Name", box), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Studies, ProgramLoads,
    testing::Values(
        // Pressure 0.2 MPa on the end x = 4 mm (2 x 2 mm), and on the free faces at y = 0 and
        // z = 0 of the loaded tetrahedra at the box's edges (4 and 4 triangles of 0.5 mm2).
        ProgramCase{"pressbox_k.inp", {-0.8, 0.2, 0.2}, false, 1.0},
        // Pressure 0.1 MPa on the top (4 mm2) and on one side triangle (2 mm2) of each of the
        // two loaded tetrahedra of a single cell; a prescribed displacement at x = 2 mm.
        ProgramCase{"cube10_k.inp", {0.2, 0.2, -0.4}, true, 1.0},
        // Traction 0.1 MPa along x on 10-node tetrahedra: the end (2.4 mm2), the bottom faces
        // of the same tetrahedra (4 mm2) and one side face (0.6 mm2); a nonlinear analysis
        // with a first increment of 0.5.
        ProgramCase{"thin_k.inp", {0.7, 0.0, 0.0}, false, 0.5},
        // Nodal forces only: -3 N along z.
        ProgramCase{"plate4_k.inp", {0.0, 0.0, -3.0}, false, 1.0}),
    [](const auto& info) {
      std::string n = info.param.file;
      return n.substr(0, n.find('_'));
    });

// ---- hand-written load sections on one 4-node tetrahedron ----

// The model before its load section: four free nodes, one spring set, one group of one
// tetrahedron.
std::string model(Header h, int nlc = 1) {
  h.a[2] = 4;  // NSN
  h.a[3] = 1;  // NELTOT
  h.a[4] = 4;  // NSNMAX
  h.a[5] = 1;  // NELMAX
  h.a[6] = 3;  // KMODEL
  h.b[0] = 1;  // NEG
  h.b[1] = 1;  // NBS
  h.b[3] = nlc;
  std::string t = h.text();
  const double x[4][3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}};
  for (int i = 0; i < 4; ++i)
    t += fmt("%10d%20.11e%20.11e%20.11e%5d%5d%5d\n", i + 1, x[i][0], x[i][1], x[i][2], 0, 0, 3);
  t += fmt("%20.10e%20.10e%20.10e\n%20.10e%20.10e%20.10e%20.10e\n", 1e49, 1e49, 1e49, 0.0, 0.0, 0.0,
           0.0);
  t += "   10    4    0    1    1    1    1    1    5    0    1    1    4    0\n";
  t += "                             0    0    0    0    0    0\n";
  t += fmt("%16.8e%16.8e%16.8e%16.8e%16.8e\n", 2400.0, 0.38, 0.0, 0.0, 1e-9);
  t += "    1    1    0    0    0    1    1    2    3    4\n";
  return t;
}

// A group control record: NCLOAD, the five set counts, the eight edge counts, KMORE.
std::string control(int ncload, std::array<int, 5> counts = {}, std::array<int, 8> edges = {},
                    int kmore = 0) {
  std::string t = fmt("%7d%5d", ncload, 0);
  for (int v : counts) t += fmt("%5d", v);
  for (int v : edges) t += fmt("%5d", v);
  return t + fmt("%2d\n", kmore);
}
const std::string kBanner =
    "\n" + std::string(61, '=') + "\n TITLE\n" + std::string(61, '=') + "\n";

// Titles: the heading line ends at the title's last non-blank character, or at the load-case
// number for a blank one; a load case without loads writes no sums to the summary file, and a
// file without a "====" line no summary box.
TEST_F(LoadCases, TitlesEmptyCasesAndNoSummaryBox) {
  Header h;
  std::string t = model(h, 2);
  t += " First case\n" + control(0) + "\n" + control(0);
  t += fmt("  %18.8e  %18.8e\n", 1.0, 2.0) + "\n";
  ASSERT_EQ(run(t), "done") << summary() << screen();
  const std::string l = listing();
  EXPECT_NE(l.find("\n LOAD CASE   1  First case\n"), std::string::npos) << l;
  EXPECT_NE(l.find("\n LOAD CASE   2\n"), std::string::npos) << l;
  EXPECT_EQ(summary().find("SUM OF LOADS"), std::string::npos);
  EXPECT_EQ(summary().find("PRE-PROCESSOR SUMMARY"), std::string::npos);
  EXPECT_EQ(engineState().MPCPTR.LCTITL(1).view().substr(0, 12), " First case ");
  // Blocks: R of both cases (zero), RFAC with the two factors, PREDEF, R2 of both.
  const int neq = engineState().MODSIZ.NEQ;
  EXPECT_EQ(neq, 12);
  EXPECT_EQ(lo7(1, neq), std::vector<double>(12, 0.0));
  EXPECT_EQ(lo7(3, 3), (std::vector<double>{1.0, 2.0, 0.0}));
  EXPECT_EQ(lo7(4, neq), std::vector<double>(12, 0.0));
  EXPECT_EQ(lo7(6, neq), std::vector<double>(12, 0.0));
  EXPECT_EQ(engineState().IOUNIT.LINDLO, 13);
}

// Load factors: a 0 ends the list; otherwise whole records are read until max(NLC, NFAC)
// values are stored.
TEST_F(LoadCases, LoadFactorRecords) {
  struct Case {
    int nfac;
    std::string records;
    std::vector<double> want;
  };
  const std::string four = fmt("  %18.8e  %18.8e  %18.8e  %18.8e\n", 0.1, 0.2, 0.3, 0.4);
  const Case cases[] = {
      {1, fmt("  %18.8e  %18.8e\n", 1.0, 0.0), {1.0, 0.0}},
      {5, four + four + four, {0.1, 0.2, 0.3, 0.4, 0.1, 0.2, 0.3, 0.4, 0.0}},
      {3, "", {0.0}},  // end of file: no error
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nfac);
    fresh();
    setInputPhaseCallsForTest(nullptr);
    Header h;
    h.d[14] = c.nfac;
    ASSERT_EQ(run(model(h) + "\n" + control(0) + c.records), "done") << summary() << screen();
    EXPECT_EQ(lo7(2, static_cast<int>(c.want.size())), c.want);
  }
}

// A load factor or a time-curve value that is not a finite number stops the run naming its
// line; a line of the pre-processor summary longer than a read takes ends the copy there,
// named with its file and number, and the run goes on.
TEST_F(LoadCases, FactorsCurvesAndSummaryLines) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Header statics;
  Header dynamics;  // one time curve of two points
  dynamics.d[0] = 2;
  dynamics.b[4] = 3;
  dynamics.g[2] = 1;
  dynamics.h[2] = 0.5;
  dynamics.h[3] = 0.25;
  const std::string head = model(statics) + "\n" + control(0);
  const std::string dynamic =
      model(dynamics) + " Dynamic\n" + control(0) + fmt("  %18.8e  %18.8e\n", 1.0, 1.0);
  const struct {
    const char* name;
    std::string before;  // the lines before the one named
    std::string rest;    // that line and what follows it
    const char* status;
    const char* shown;  // on the summary file, with "%d" for the line named ("%s": the file)
  } cases[] = {
      {"a load factor", head, fmt("  %18.8e  %18.8e\n", 1.0, nan), "stopped",
       "LOAD FACTORS (LINE %d): VALUE 2 = NAN, NOT A FINITE NUMBER"},
      {"a time-curve point", dynamic + fmt("%20.12e%20.12e\n", 0.0, 0.0),
       fmt("%20s%20.12e\n", "-inf", 1.0) + kBanner, "stopped",
       "TIME CURVE 1 (LINE %d): VALUE 1 = -INF, NOT A FINITE NUMBER"},
      {"a summary line", head + fmt("  %18.8e\n", 1.0) + kBanner,
       std::string(70000, 'x') + "\n NOT COPIED\n", "done",
       "line %d of \"%s\" is longer than 65536 characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    setInputPhaseCallsForTest(nullptr);
    const int line = static_cast<int>(kortest::splitLines(c.before).size()) + 1;
    ASSERT_EQ(run(c.before + c.rest), c.status) << summary();
    const std::string sum = summary();
    EXPECT_NE(sum.find(fmt(c.shown, line, file("job_k.inp").c_str())), std::string::npos) << sum;
    EXPECT_EQ(sum.find("NOT COPIED"), std::string::npos);
  }
  // The copy of the summary goes as far as the long line.
  EXPECT_NE(summary().find("* PRE-PROCESSOR SUMMARY *"), std::string::npos);
  EXPECT_NE(summary().find(" TITLE"), std::string::npos);
}

// Without load steps only masses, dampers and initial motion are read: no title, no case.
TEST_F(LoadCases, NoStepsReadsNoLoadCase) {
  Header h;
  h.d[0] = 0;
  ASSERT_EQ(run(model(h) + "this line is not read\n"), "done") << summary() << screen();
  EXPECT_EQ(listing().find("\n LOAD CASE "), std::string::npos);
  EXPECT_EQ(engineState().SOLOPT.LINECT, 20);  // the lines up to the element group
}

// Nodal loads, a volume load and face loads in one case, with the loads of each in R and the
// sums of all of them.
TEST_F(LoadCases, NodalVolumeAndFaceLoadsTogether) {
  Header h;
  std::string t = model(h) + " Loads\n";
  t += control(1, {0, 0, 1, 0, 0}, {0, 0, 0, 0, 1, 0, 0, 0});
  t += fmt("%20.11e%20.11e%20.11e\n%7d\n", 1.0, 2.0, 3.0, 4);
  t +=
      fmt("%5d%5d%20.12e%20.12e\n%20.12e%20.12e%20.12e\n%10d\n", 1, 0, 0.0, 0.0, 0.0, 0.0, -6.0, 1);
  t += fmt("%5d%5d%20.12e%20.12e\n%20.12e%20.12e%20.12e\n%10d\n", 1, 0, 0.0, 0.0, 0.0, 0.0, 0.5, 1);
  t += fmt("  %18.8e\n", 1.0) + kBanner;
  ASSERT_EQ(run(t), "done") << summary() << screen();
  // Volume 4/3: -8 along z in all, a quarter at each corner; the pressure 0.5 on face 1 (the
  // face x + y + z = 2, area 2 sqrt 3) pushes along -(1, 1, 1) / sqrt 3: -1 per component.
  const double p = -1.0;
  const std::array<double, 3> want = {1.0 + p, 2.0 + p, 3.0 - 8.0 + p};
  const std::array<double, 3> got = sumOfLoads(listing());
  for (int d = 0; d < 3; ++d) EXPECT_NEAR(got[d], want[d], 1e-6) << d;
  const std::vector<double> R = lo7(1, 12);
  EXPECT_NEAR(R[2], -2.0, 1e-6);                // node 1: volume only
  EXPECT_NEAR(R[11], 3.0 - 2.0 + p / 3, 1e-6);  // node 4: nodal, volume, pressure
  EXPECT_EQ(lo7(1 + 1 + 2, 12), R);
  EXPECT_NE(summary().find(" LOAD CASE    1"), std::string::npos) << summary();
  EXPECT_NE(summary().find("TOTAL NUMBER OF INITIAL STRESS SETS"), std::string::npos);
}

// The initial-state readers in the order of the record list, the marks cleared before each,
// and the group's analysis indicator NCO set by the last positive family; the group block goes
// back to the element-data file with it after load case 1, the working array to its block.
struct Log {
  static inline std::vector<std::string> calls;
};
void logIniswa(const int*, double*, const int&, const int&, const int&, const int& n, const int&,
               const int&, const int&, const int& kind) {
  Log::calls.push_back("INISWA " + std::to_string(kind) + " " + std::to_string(n));
}
void logInisg2(const int*, double*, const int&, const int&, const int&, const int&, const int&) {
  Log::calls.push_back("INISG2 NCO " + std::to_string(engineState().GRPCTL.NCO));
}
void logFirdef(const int*, const int*, const double*, double*, const int*, const int&, const int&,
               const int&, const int&, const int&, const int&) {
  Log::calls.push_back("FIRDEF");
}
void logLodcv2(const int*, const double*, const double*, const int*, const int*, double*, int*,
               double*, const int&, const int& n, const int&, const int&, const int&, const int&,
               const int&, const int&, const int&, const int&, const int&, const int&, const int&,
               const int&, const int&, const int&, const int&, const int&, const int& blk,
               const int&, const int&, const int& kind, double*, double*) {
  Log::calls.push_back("LODCV2 " + std::to_string(kind) + " " + std::to_string(n) + " block " +
                       std::to_string(blk) + " NCO " + std::to_string(engineState().GRPCTL.NCO));
}

TEST_F(LoadCases, InitialStateReadersInRecordOrder) {
  Log::calls.clear();
  const LoadInputCalls doubles = {logIniswa, logInisg2, logFirdef, logLodcv2};
  setLoadInputCallsForTest(&doubles);
  Header h;
  std::string t = model(h) + " States\n";
  t += control(0, {0, 0, 0, 2, 3}, {}, 1) + "    1   -4    5\n";
  t += fmt("  %18.8e\n", 1.0) + kBanner;
  ASSERT_EQ(run(t), "done") << summary() << screen();
  EXPECT_EQ(Log::calls,
            (std::vector<std::string>{"FIRDEF", "LODCV2 5 2 block 24 NCO 4",
                                      "LODCV2 8 5 block 24 NCO 2", "INISG2 NCO 3", "INISWA 7 4"}));
  EXPECT_NE(listing().find("NUMBER OF CONSTANT INITIAL STRAIN SETS =    4"), std::string::npos);
  EXPECT_NE(listing().find("INITIAL DISPLACEMENTS FLAG (0=NONE)    =    1"), std::string::npos);
  // The group block's word 18 is NCO; the working array is block LOCIDX(1, 1, 1, NPRIN < 0).
  const EngineState& E = engineState();
  const std::vector<int32_t> lest = el7(E.IOUNIT.LINDEL - 4, 1);
  EXPECT_EQ(el7(1, lest[0])[17], 3);
  const int nwa = el7(1, lest[0])[22];
  EXPECT_EQ(nwa, 56);
  el7(3, 2 * nwa);  // present: the read stops the run otherwise
}

// Dynamic analysis: masses into their block, time increments with a 0 that repeats the last
// one (T = 0.1 + 0.2 + 8 x 0.2 = 1.9), a piecewise-linear curve stopped at NTCP points without
// a closing record, and a periodic curve whose six values fit its area even with NTCP 1.
TEST_F(LoadCases, DynamicTimeCurves) {
  for (int ntcp : {2, 1}) {
    SCOPED_TRACE(ntcp);
    fresh();
    setInputPhaseCallsForTest(nullptr);
    Header h;
    h.d[0] = 10;  // NSTEP
    h.d[14] = 3;  // NFAC
    h.b[4] = ntcp;
    h.g[0] = 1;  // IMASS
    h.g[2] = 1;  // IDYN
    h.g[3] = 1;  // IMASSN
    h.h[2] = 0.5;
    h.h[3] = 0.25;
    std::string t = model(h);
    t += fmt("%20.14e%20.14e%20.14e\n%10d\n", 2.0, 2.0, 2.0, 3);  // the mass record
    t += " Dynamic\n" + control(0);
    t += fmt("  %18.8e  %18.8e  %18.8e\n", 0.1, 0.2, 0.0);
    if (ntcp == 2)
      t += fmt("%20.12e%20.12e\n%20.12e%20.12e\n%20.12e%20.12e\n", 0.0, 0.0, 1.0, 1.0, 2.0, 0.5);
    else
      t += fmt("%20.12e%20.12e\n%20.12e%20.12e\n%20.12e%20.12e\n", 0.5, 2.0, 0.1, 0.2, 0.3, 0.4);
    t += kBanner;
    ASSERT_EQ(run(t), "done") << summary() << screen();
    const EngineState& E = engineState();
    const int nlc = 1, neq = E.MODSIZ.NEQ;
    const std::vector<double> mass = lo7(3 * nlc + 3, neq);
    EXPECT_EQ(mass[6], 2.0);  // node 3, x
    EXPECT_EQ(mass[8], 2.0);
    EXPECT_EQ(mass[0], 0.0);
    const int nreal = static_cast<int>(timeCurveReals(E.LODCTL.NTCP, 1));
    ASSERT_EQ(nreal, 6);
    const std::vector<double> curve = lo7(2 * nlc + 2 + 1, nreal);
    if (ntcp == 2) {
      EXPECT_EQ(curve, (std::vector<double>{0.0, 0.0, 1.0, 1.0, 2.0, 0.5}));
      EXPECT_NE(listing().find("PIECEWISE LINEAR TIME CURVE"), std::string::npos);
    } else {
      EXPECT_EQ(curve, (std::vector<double>{0.5, 2.0, 0.1, 0.2, 0.3, 0.4}));
      EXPECT_NE(listing().find("PERIODIC TIME START. . . . . = 0.300000E+000"), std::string::npos)
          << listing();
    }
    // The summary copy starts right after the curve: nothing of it was taken as a point.
    EXPECT_NE(summary().find("* PRE-PROCESSOR SUMMARY *"), std::string::npos);
    EXPECT_NE(listing().find("* TIME INCREMENTS *"), std::string::npos);
  }
}

// A piecewise-linear curve that ends before the analysis end time stops the run.
TEST_F(LoadCases, TimeCurveEndingTooEarlyStops) {
  Header h;
  h.d[0] = 4;
  h.d[14] = 4;
  h.b[4] = 5;
  h.g[2] = 1;
  h.h[2] = 0.5;
  h.h[3] = 0.25;
  std::string t = model(h) + " Dynamic\n" + control(0);
  t += fmt("  %18.8e  %18.8e  %18.8e  %18.8e\n", 1.0, 1.0, 1.0, 1.0);
  t += fmt("%20.12e%20.12e\n%20.12e%20.12e\n%20.12e%20.12e\n", 0.0, 0.0, 3.5, 1.0, 0.0, 0.0);
  EXPECT_EQ(run(t + kBanner), "stopped");
  EXPECT_NE(summary().find("UPPER TIME LIMIT MUST BE >="), std::string::npos) << summary();
}

// The initial-state readers behind the dispatch: initial deflections in PREDEF on the load
// file at the equations of each node's freedoms, stresses per Gauss point in words 1 to 6 of
// the element's four points of the working array on the element-data file, and a constant
// initial-strain set that replaces them in words 7 to 12 of every point (a solid group's
// working array is cleared for it), with NCO 1 in the group block.
TEST_F(LoadCases, InitialStatesReachTheScratchFiles) {
  for (int strains : {0, 1}) {
    SCOPED_TRACE(strains);
    fresh();
    setInputPhaseCallsForTest(nullptr);
    Header h;
    std::string t = model(h) + " States\n";
    t += control(0, {0, 0, 0, -1, 0}, {}, 1) + fmt("%7d%5d%5d\n", 1, strains, 0);
    for (int i = 1; i <= 4; ++i)
      t += fmt("%16.8e%16.8e%16.8e\n%16.8e%16.8e%16.8e\n", 1.0 * i, 10.0 * i, 100.0 * i, 0.0, 0.0,
               0.0);
    t += fmt("%10d%5d%5d%5d%5d\n", 1, 1, 1, 6, 4);
    t += fmt("%20.12e%20.12e%20.12e%20.12e\n%20.12e%20.12e\n", 1.0, 2.0, 3.0, 4.0, 5.0, 6.0);
    if (strains) {
      t += fmt("%5d%5d%20.12e%20.12e\n", 1, 6, 0.0, 0.0);
      t +=
          fmt("%20.12e%20.12e%20.12e\n%20.12e%20.12e%20.12e\n", 1e-3, 2e-3, 3e-3, 4e-3, 5e-3, 6e-3);
      t += fmt("%10d\n%10d\n", 1, 0);
    }
    t += fmt("  %18.8e\n", 1.0) + kBanner;
    ASSERT_EQ(run(t), "done") << summary() << screen();
    const EngineState& E = engineState();
    const int neq = E.MODSIZ.NEQ, nsn = E.MODSIZ.NSN;
    const std::vector<double> predef = lo7(1 + 2, neq);
    const std::vector<int32_t> id = po7(5, 3 * nsn);
    for (int n = 0; n < nsn; ++n)
      for (int d = 0; d < 3; ++d) {
        const int q = std::abs(id[static_cast<size_t>(3 * n + d)]);
        if (q >= 1 && q <= neq) {
          EXPECT_EQ(predef[static_cast<size_t>(q - 1)], (n + 1) * std::pow(10.0, d)) << n << d;
        }
      }
    const std::vector<int32_t> lest = el7(E.IOUNIT.LINDEL - 4, 1);
    const std::vector<int32_t> block = el7(1, lest[0]);
    EXPECT_EQ(block[17], strains ? 1 : 0);  // NCO
    const int nwa = block[22];
    ASSERT_EQ(nwa, 56);
    const std::vector<int32_t> words = el7(3, 2 * nwa);
    std::vector<double> wa(static_cast<size_t>(nwa));
    std::memcpy(wa.data(), words.data(), sizeof(double) * wa.size());
    for (int p = 0; p < 4; ++p)
      for (int k = 1; k <= 12; ++k) {
        const double want = strains ? (k >= 7 ? 1e-3 * (k - 6) : 0.0) : (k <= 6 ? k : 0.0);
        EXPECT_NEAR(wa[static_cast<size_t>(14 * p + k - 1)], want, 1e-15) << p << " " << k;
      }
  }
}

// The layered triangles (subtypes 4 to 6) clear their three point records and keep the angle
// words behind them; other groups clear the first NWG - 1 words of each point.
TEST(WaZero, LayeredTrianglesClearTheirThreeRecords) {
  const int nwg = 4, nwa = 3 * nwg + 2, nele = 2;
  for (int istyp : {3, 4, 5, 6}) {
    SCOPED_TRACE(istyp);
    std::vector<double> wa(static_cast<size_t>(nwa * nele), 7.0);
    const int npt = 3, itype = 9;
    WAZERO(wa.data(), nwa, nwg, nele, npt, itype, istyp);
    const bool layered = istyp >= 4;
    for (int e = 0; e < nele; ++e)
      for (int w = 1; w <= nwa; ++w) {
        const bool cleared = layered ? w <= 3 * nwg : w <= 3 * nwg && w % nwg != 0;
        EXPECT_EQ(wa[static_cast<size_t>(e * nwa + w - 1)], cleared ? 0.0 : 7.0) << e << " " << w;
      }
  }
}

}  // namespace
