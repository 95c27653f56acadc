// The step results listing on small node sets: joint tables (flush of tiny values, extremes and
// their ties, local axes, the projection axis), the headings by analysis kind, and the support
// reactions with their summary copy, messages and post-processing record.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/randio.h"
#include "input/tests/inputfix.h"
#include "solution/stpout.h"

namespace {

using kortest::fmt;

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// NSN nodes of three freedoms numbered node by node (equation 3 (i - 1) + d), labels 101, 102,
// ...; optional support sets, local axes and loads.
struct Nodes {
  int nsn = 0, nsf = 3, nbs = 0, nla = 0, neq = 0;
  std::vector<int> nodext, id, klt, idset;
  std::vector<double> spring, dircos, disp, dispi, fint, defini;
  int idof[7] = {1, 2, 3, 0, 0, 0, 0};

  explicit Nodes(int n) : nsn(n), neq(3 * n) {
    for (int i = 1; i <= n; ++i) nodext.push_back(100 + i);
    for (int e = 1; e <= neq; ++e) id.push_back(e);
    klt.assign(static_cast<size_t>(n), 0);
    idset.assign(static_cast<size_t>(n), 0);
    disp.assign(static_cast<size_t>(neq), 0.0);
    dispi.assign(static_cast<size_t>(neq), 0.0);
    fint.assign(static_cast<size_t>(neq), 0.0);
    defini.assign(static_cast<size_t>(neq), 0.0);
    dircos.assign(9, 0.0);
  }
};

class Listing : public kortest::InputUnits {
 protected:
  void SetUp() override {
    InputUnits::SetUp();
    EngineState& E = engineState();
    E.ENGFIL.PO7NAM.set(file("job.po7"));
    E.ENGFIL.LO7NAM.set(file("job.lo7"));
    IounitBlock& U = E.IOUNIT;
    U.LINDPO = 3015;
    indpp_.assign(static_cast<size_t>(U.LINDPO), 0);
    int32_t none = 0;
    const int lrs = 512;
    RANDIO(&none, indpp_.data(), U.IUPO, U.IUOUT, lrs, U.LINDPO);
    for (int k = 1; k <= 10; ++k) E.MPCPTR.LCTITL(k).set(fmt("CASE %d TITLE   ", k));
  }
  // The load file with the load vector R of each of the NLC cases (the reaction copies).
  void loads(int nlc, const std::vector<double>& r) {
    EngineState& E = engineState();
    IounitBlock& U = E.IOUNIT;
    E.LODCTL.NLC = nlc;
    U.LINDLO = 3 * nlc + 7;
    int32_t none = 0;
    const int lrs = 512;
    RANDIO(&none, E.LODCTL.INDLO.data(), U.IULO, U.IUOUT, lrs, U.LINDLO);
    for (int k = 1; k <= nlc; ++k) {
      std::vector<double> v = r;
      for (double& x : v) x *= k;
      RANDWR(v.data(), E.LODCTL.INDLO.data(), U.IULO, U.IUOUT, nlc + 2 + k,
             2 * static_cast<int>(v.size()), U.LINDLO);
    }
  }

  struct Run {
    int modex = 2, lstop = kTrue, kinit = 0, nstep = 1, kstep = 1, idyn = 0, nlc = 1, nsolve = 1,
        kmodel = 3, mode = 1, knotst = 0, kstra = 1, ieig = 0;
    double rho = 1.0;
  };
  void stpout(Nodes& n, const Run& r) {
    EngineState& E = engineState();
    const IounitBlock& U = E.IOUNIT;
    double tprint = 0.0, rho = r.rho, detk = 0.0, time = 0.0;
    const int nref = 1, nite = 0, nwpr = 2, incis = 0, nptc = 0, nprv = 0, npra = 0;
    std::vector<double> vel(static_cast<size_t>(n.neq), 0.0), acc = vel, tcurve(6, 0.0),
        rots(3 * static_cast<size_t>(n.nsn), 0.0);
    STPOUT(indpp_.data(), n.nodext.data(), n.id.data(), n.klt.data(), n.spring.data(),
           n.idset.data(), n.dircos.data(), n.dispi.data(), n.disp.data(), vel.data(),
           acc.data(), n.defini.data(), n.fint.data(), tcurve.data(), rots.data(),
           E.MPCPTR.LCTITL.data(), r.modex, r.lstop, n.nsn, n.nbs, n.nla, n.nsf, n.idof,
           U.IUOUT, U.IULO, U.IUPO, U.LINDPO, U.LINDLO, n.neq, detk, nref, nite, rho, r.kinit,
           r.nstep, r.kstep, tprint, nwpr, r.kstra, r.ieig, r.nlc, E.LODCTL.INDLO.data(), incis,
           r.idyn, time, nptc, nprv, npra, r.kmodel, r.nsolve, r.mode, r.knotst);
  }
  std::vector<double> po7(int record, int n) {
    const IounitBlock& U = engineState().IOUNIT;
    std::vector<double> v(static_cast<size_t>(n));
    RANDRD(v.data(), indpp_.data(), U.IUPO, U.IUOUT, record, 2 * n, U.LINDPO);
    return v;
  }
  // The rows of the text after its first line holding `head` (label -> values).
  static std::vector<std::vector<double>> rows(const std::string& text, const std::string& head,
                                               int skip) {
    std::vector<std::vector<double>> out;
    size_t p = text.find(head);
    if (p == std::string::npos) return out;
    std::istringstream in(text.substr(p));
    std::string line;
    for (int i = 0; i <= skip; ++i) std::getline(in, line);
    while (std::getline(in, line)) {
      std::istringstream l(line);
      std::vector<double> v;
      std::string tok;
      while (l >> tok) {
        try {
          size_t used = 0;
          v.push_back(std::stod(tok, &used));
          if (used != tok.size()) v.pop_back();
        } catch (const std::exception&) {
        }
      }
      if (v.empty()) break;
      out.push_back(v);
    }
    return out;
  }

  // The values after "SUM   G" in the text.
  static std::vector<double> sums(const std::string& text) {
    std::vector<double> v;
    const size_t p = text.find("SUM   G");
    if (p == std::string::npos) return v;
    std::istringstream in(text.substr(p + 7, text.find('\n', p) - p - 7));
    double x = 0.0;
    while (in >> x) v.push_back(x);
    return v;
  }

  std::vector<int32_t> indpp_;
};

TEST_F(Listing, JointTableFlushesTinyValuesAndFindsTheFirstExtreme) {
  Nodes n(3);
  n.disp = {5e-31, 2.0, -1.0, 4.0, -3.0, 0.5, 4.0, 1.0, -1.0};
  Run r;
  stpout(n, r);
  const std::string out = listing();
  // Wide rows (summary condition), seven values, the tiny one written as 0.
  EXPECT_NE(out.find("       101      0.00000000E+00    0.20000000E+01   -0.10000000E+01    "
                     "0.00000000E+00"),
            std::string::npos)
      << out;
  const auto b = po7(6 * 1 + 5, 9);
  EXPECT_EQ(b[0], 0.0);
  EXPECT_EQ(b[3], 4.0);
  // Of the two largest X the first node is named; Z has its minimum shared by 101 and 103.
  const std::string jsu = summary();
  EXPECT_NE(jsu.find("             TRANS-X      101        0.0000E+00        102        0.4000E+01"),
            std::string::npos)
      << jsu;
  EXPECT_NE(jsu.find("             TRANS-Z      101       -0.1000E+01        102        0.5000E+00"),
            std::string::npos);
}

TEST_F(Listing, JointTableWithoutNodes) {
  int minnod[3], maxnod[3];
  double minval[3], maxval[3];
  const int modex = 2, lstop = kTrue, nsn = 0, nla = 0, nsf = 3, m = 6, iout = 8, print = 0;
  const int id[1] = {0}, idof[7] = {1, 2, 3, 0, 0, 0, 0};
  double b[1] = {7.0};
  const double v[1] = {0.0};
  JNTOUT(id, id, id, v, v, b, idof, minnod, minval, maxnod, maxval, modex, lstop, nsn, nla, nsf, m,
         iout, print);
  for (int d = 0; d < 3; ++d) {
    EXPECT_EQ(minnod[d], 0);
    EXPECT_EQ(maxnod[d], 0);
    EXPECT_EQ(minval[d], 1.0e50);
    EXPECT_EQ(maxval[d], -1.0e50);
  }
}

TEST_F(Listing, LocalAxesAndProjectionAxisGiveGlobalRows) {
  // Node 2 has local axes turned by 90 degrees about Z (local x is global y).
  Nodes n(2);
  n.nla = 1;
  n.idset = {0, 1};
  n.dircos = {0.0, 1.0, 0.0, -1.0, 0.0, 0.0, 0.0, 0.0, 1.0};
  n.disp = {1.0, 2.0, 3.0, 1.0, 0.0, 0.5};
  Run r;
  stpout(n, r);
  auto b = po7(11, 6);
  EXPECT_NEAR(b[3], 0.0, 1e-15);
  EXPECT_NEAR(b[4], 1.0, 1e-15);
  EXPECT_NEAR(b[5], 0.5, 1e-15);
  // A projection axis (not of unit length) removes the translation along it.
  EngineState& E = engineState();
  E.MPCPTR.IOUTDR = 1;
  E.DYNDAT.OUTDIR(3) = 2.0;
  r.kstep = 2;
  stpout(n, r);
  b = po7(17, 6);
  EXPECT_NEAR(b[0], 1.0, 1e-15);
  EXPECT_NEAR(b[1], 2.0, 1e-15);
  EXPECT_NEAR(b[2], 0.0, 1e-15);
}

TEST_F(Listing, HeadingsByAnalysisKind) {
  struct Case {
    int modex, kinit, kstep, idyn, nlc, knotst;
    std::vector<std::string> has, hasNot;
  };
  const Case cases[] = {
      {2, 0, 1, 0, 1, 0,
       {"L I N E A R   S T A T I C   A N A L Y S I S", " LOAD CASE: CASE 1 TITLE\n"},
       {"B E H A V I O U R"}},
      {3, 2, 1, 0, 1, 0,
       {"S O L U T I O N   O F   S T A T I C   A N A L Y S I S",
        "G E O M E T R I C A L L Y   N O N L I N E A R   B E H A V I O U R"},
       {"L I N E A R   S T A T I C"}},
      {2, 0, 3, 0, 3, 0, {"1\n\n\n\n LOAD CASE: CASE 3 TITLE\n"}, {"S O L U T I O N"}},
      {2, 0, 2, 1, 2, 0, {" LOAD CASE: COMBINED LOADS\n"}, {"CASE 2 TITLE"}},
      {3, 1, 2, 0, 1, 1, {" *** STEP ACCEPTED WITHOUT THE EQUILIBRIUM TEST"}, {}},
  };
  for (const Case& c : cases) {
    fresh();
    Nodes n(1);
    Run r;
    r.modex = c.modex;
    r.kinit = c.kinit;
    r.kstep = c.kstep;
    r.nstep = 5;
    r.idyn = c.idyn;
    r.nlc = c.nlc;
    r.knotst = c.knotst;
    r.nsolve = 2;
    stpout(n, r);
    const std::string out = listing();
    for (const std::string& s : c.has) EXPECT_NE(out.find(s), std::string::npos) << s << out;
    for (const std::string& s : c.hasNot) EXPECT_EQ(out.find(s), std::string::npos) << s;
    EXPECT_NE(out.find("LOAD STEP  . . . . . . . . . . . KSTEP =    " + std::to_string(c.kstep)),
              std::string::npos);
  }
}

TEST_F(Listing, NoSupportSetsGiveTheUnavailableBox) {
  Nodes n(2);
  Run r;
  r.mode = 2;
  stpout(n, r);
  EXPECT_EQ(count(listing(), "* SUPPORT REACTIONS UNAVAILABLE *"), 1);
  EXPECT_EQ(count(summary(), "* SUPPORT REACTIONS UNAVAILABLE *"), 1);
  // The iterative solvers list no reactions and no box.
  fresh();
  Nodes s(2);
  s.nbs = 1;
  s.klt = {1, 0};
  s.spring = {1.0, 1.0, 1.0};
  r.nsolve = 2;
  stpout(s, r);
  EXPECT_EQ(listing().find("SUPPORT REACTIONS"), std::string::npos);
}

TEST_F(Listing, ReactionsFromSpringsAndFromTheInternalForces) {
  // Node 101 on a spring of 1000 in x and y (0 in z), node 102 with local axes and a spring of
  // 1e40 in x, whose reaction overflows and comes from FINT less the load; node 103 free.
  Nodes n(3);
  n.nbs = 2;
  n.klt = {1, 2, 0};
  n.spring = {1000.0, 1000.0, 0.0, 1.0e40, 0.0, 0.0};
  n.nla = 1;
  n.idset = {0, 1, 0};
  n.dircos = {0.0, 1.0, 0.0, -1.0, 0.0, 0.0, 0.0, 0.0, 1.0};
  n.disp = {0.01, -0.02, 0.5, 1.0, 0.0, 0.0, 9.0, 9.0, 9.0};
  n.fint = {0.0, 0.0, 0.0, 7.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  loads(1, {0.0, 0.0, 0.0, 2.0, 0.0, 0.0, 0.0, 0.0, 0.0});
  Run r;
  r.mode = 2;
  r.rho = 1.5;
  testing::internal::CaptureStdout();
  stpout(n, r);
  const std::string msgs = testing::internal::GetCapturedStdout();
  const std::string out = listing();
  const auto list = rows(out, "NODE  G/L", 3);
  ASSERT_EQ(list.size(), 2u) << out;
  EXPECT_EQ(list[0][0], 101.0);
  EXPECT_DOUBLE_EQ(list[0][1], -10.0);
  EXPECT_DOUBLE_EQ(list[0][2], 20.0);
  EXPECT_DOUBLE_EQ(list[0][3], 0.0);
  EXPECT_DOUBLE_EQ(list[1][1], 7.0 - 1.5 * 2.0);  // FINT less rho times the load
  EXPECT_NE(out.find("       102   L"), std::string::npos);
  EXPECT_NE(out.find("       101   G"), std::string::npos);
  // The sum in global axes: node 102's local x is global y.
  EXPECT_EQ(sums(out), (std::vector<double>{-10.0, 24.0, 0.0, 0.0, 0.0, 0.0})) << out;
  // The summary copy and, with one load case, the messages.
  const std::string jsu = summary();
  EXPECT_NE(jsu.find("*    (LAST STEP)    *"), std::string::npos);
  EXPECT_EQ(sums(jsu), (std::vector<double>{-10.0, 24.0, 0.0})) << jsu;
  EXPECT_EQ(count("\n" + msgs, "\n201050\n"), 1);
  EXPECT_EQ(count("\n" + msgs, "\n201060\n"), 2);
  EXPECT_EQ(count("\n" + msgs, "\n201070\n"), 1);
  // The record of the step: three values per supported node, in the node's own axes.
  const auto rec = po7(6 * 1 + 8, 6);
  EXPECT_DOUBLE_EQ(rec[0], -10.0);
  EXPECT_DOUBLE_EQ(rec[3], 4.0);
}

TEST_F(Listing, ManyReactionsAndSeveralLoadCases) {
  const int nsn = 150;
  Nodes n(nsn);
  n.nbs = 1;
  n.klt.assign(nsn, 1);
  n.spring = {2.0, 0.0, 0.0};
  for (int i = 0; i < nsn; ++i) n.disp[3 * i] = 1.0;
  loads(2, std::vector<double>(static_cast<size_t>(n.neq), 0.0));
  Run r;
  r.mode = 2;
  r.nlc = 2;
  r.kstep = 2;
  testing::internal::CaptureStdout();
  stpout(n, r);
  const std::string msgs = testing::internal::GetCapturedStdout();
  EXPECT_EQ(rows(listing(), "NODE  G/L", 3).size(), 150u);
  EXPECT_EQ(rows(summary(), "NODE  G/L", 2).size(), 100u);
  EXPECT_EQ(sums(summary()), (std::vector<double>{-300.0, 0.0, 0.0}));
  EXPECT_EQ(msgs.find("201060"), std::string::npos);  // no messages with two load cases
}

}  // namespace
