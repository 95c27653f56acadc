// Constraint equations through the whole analysis: the two tied boxes read by the input phase
// and solved by the solution phase (the element pass with its zones, the condensation, the
// solver, the slave values), the listing against T (T^T K T)^-1 T^T f formed densely with the
// textbook tetrahedron stiffness, every tie holding in the listed displacements, the same
// listing on one and four threads; the program's own insert model taking the constraint path.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "equations/mpc.h"
#include "equations/tests/mpcfix.h"
#include "solution/mpcsteps.h"
#include "solution/tests/solvefix.h"
#include "solution/tests/tetref.h"

namespace {

using mpcfix::full;
using mpcfix::Tie;

struct Case {
  const char* name;
  int kmodel, nsolve;
};

class TiedSolve : public solvefix::SolutionPhase, public testing::WithParamInterface<Case> {
 protected:
  // Forces on the top of the upper box: down and a little sideways.
  solvefix::Loads loads(const mpcfix::Model& m) const {
    solvefix::Loads f(static_cast<size_t>(m.nsn), {0.0, 0.0, 0.0});
    double top = 0.0;
    for (const auto& x : m.xyz) top = std::max(top, x[2]);
    for (int n = 1; n <= m.nsn; ++n)
      if (m.xyz[n - 1][2] == top) f[n - 1] = {0.5, -0.25, -1.0};
    return f;
  }

  // Input and solution phase on `threads` threads: "done" or why not.
  std::string solve(const mpcfix::Model& m, const solvefix::Loads& f, int threads) {
    const Case& c = GetParam();
    solvefix::gLoads.cases = {f};
    return solveInput(mpcfix::engineInput(m, c.nsolve, c.kmodel, [&](kortest::Header& h) {
      h.cr[2] = 1e-12;  // CTOL
      h.b[6] = 3;       // thread mode: the given count
      h.b[7] = threads;
      h.d[9] = 2;       // listings of the step
    }));
  }
};

TEST_P(TiedSolve, ListingMatchesTheCondensedDenseSolve) {
  const mpcfix::Model m = mpcfix::tiedBoxes(2, 2, 3, 3, 0.85);
  const solvefix::Loads f = loads(m);
  ASSERT_EQ(solve(m, f, 1), "done") << screen() << summary();
  const std::string text = listing();
  const auto rows = solvefix::jointTable(text);
  ASSERT_EQ(static_cast<int>(rows.size()), m.nsn);

  // The reference: K of the elements, u = T x with (T^T K T) x = T^T f.
  const mpcfix::Numbering q = mpcfix::numbering(m);
  const int ndof = 3 * m.nsn;
  mpcfix::Dense K(ndof, ndof);
  for (const auto& g : m.tets)
    for (const auto& e : g) {
      std::vector<tetref::Vec3> x;
      for (int n : e) x.push_back(m.xyz[n - 1]);
      const tetref::Matrix ke = tetref::elementStiffness(x, 1000.0, 0.3);
      for (int a = 0; a < 12; ++a)
        for (int b = 0; b < 12; ++b)
          K(full(e[a / 3], a % 3 + 1), full(e[b / 3], b % 3 + 1)) += ke[a][b];
    }
  const mpcfix::Dense T = mpcfix::transformation(m, q);
  std::vector<double> ft(q.nmeq, 0.0);
  for (int r = 1; r <= ndof; ++r)
    for (int j = 1; j <= q.nmeq; ++j) ft[j - 1] += T(r, j) * f[(r - 1) / 3][(r - 1) % 3];
  const std::vector<double> x = mpcfix::cholesky(mpcfix::triple(T, K, T), ft);
  std::vector<double> u(ndof + 1, 0.0);
  double big = 0.0;
  for (int r = 1; r <= ndof; ++r) {
    for (int j = 1; j <= q.nmeq; ++j) u[r] += T(r, j) * x[j - 1];
    big = std::max(big, std::abs(u[r]));
  }
  ASSERT_GT(big, 0.0);
  double err = 0.0;
  for (int n = 1; n <= m.nsn; ++n)
    for (int d = 1; d <= 3; ++d) err = std::max(err, std::abs(rows.at(n)[d - 1] - u[full(n, d)]));
  EXPECT_LT(err / big, 1e-5) << "largest displacement " << big;

  // Every tie holds in the listed displacements.
  for (const Tie& t : m.ties)
    for (int d = 1; d <= 3; ++d) {
      double s = 0.0;
      for (int k = 0; k < 4; ++k) s += mpcfix::kept(t.L[k]) * rows.at(t.master[k])[d - 1];
      EXPECT_NEAR(rows.at(t.slave)[d - 1], s, 1e-5 * big) << "node " << t.slave << " freedom " << d;
    }
}

// The elements that share a slave are kept apart in the parallel assembly, and the solvers sum
// in a fixed order: one thread and four give the same listing.
TEST_P(TiedSolve, ThreadCountDoesNotChangeTheListing) {
  const mpcfix::Model m = mpcfix::tiedBoxes(2, 2, 3, 3, 0.85);
  const solvefix::Loads f = loads(m);
  std::vector<std::map<int, std::array<double, 6>>> tables;
  for (const int threads : {1, 4}) {
    fresh();
    ASSERT_EQ(solve(m, f, threads), "done") << screen();
    tables.push_back(solvefix::jointTable(listing()));
    ASSERT_EQ(static_cast<int>(tables.back().size()), m.nsn);
  }
  EXPECT_EQ(tables[0], tables[1]);
}

const Case kCases[] = {
    {"JacobiCg", 3, 2}, {"IncompleteCg", 3, 1}, {"SolverFamily", 4, 5}, {"Skyline", 3, 0}};
INSTANTIATE_TEST_SUITE_P(Solvers, TiedSolve, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The constraint constants of the load cases: input version 4 clears them in case 1 (saving
// them and the projection flag) and 3, restores both in case 2; versions 5 and 6 save them in
// case 1 and clear them in cases 3 and 4.
class LoadCaseConstants : public kortest::Console {};

TEST_F(LoadCaseConstants, SavedClearedAndRestored) {
  struct Step {
    int kstep;
    std::vector<double> constants, saved;
    int flag;
  };
  struct Case {
    int version;
    std::vector<Step> steps;
  };
  const std::vector<double> c = {1.5, -2.0, 0.25}, zero = {0.0, 0.0, 0.0};
  const Case cases[] = {
      {4, {{1, zero, c, 0}, {2, c, c, 1}, {3, zero, c, 1}}},
      {5, {{1, c, c, 1}, {2, c, c, 1}, {3, zero, c, 1}, {4, zero, c, 1}, {5, zero, c, 1}}},
      {6, {{1, c, c, 1}, {2, c, c, 1}, {3, zero, c, 1}, {4, zero, c, 1}, {5, zero, c, 1}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.version);
    resetEngineState();
    EngineState& E = engineState();
    std::vector<double> words(64, 0.0);
    int32_t* A = reinterpret_cast<int32_t*>(words.data());
    E.POINTR.MAMAX = 128;
    E.MODSIZ.MPC = 3;
    E.MPCPTR.LMPCC = 11;
    E.MPCPTR.IOUTDR = 1;
    double* con = mpcArrays(A, E.POINTR.MAMAX).MPCCON;
    std::copy(c.begin(), c.end(), con);
    for (const Step& s : k.steps) {
      SCOPED_TRACE(s.kstep);
      mpcLoadCaseConstants(s.kstep, k.version, A, words.data());
      EXPECT_EQ(std::vector<double>(con, con + 3), s.constants);
      EXPECT_EQ(std::vector<double>(con + 3, con + 6), s.saved);
      EXPECT_EQ(E.MPCPTR.IOUTDR, s.flag);
    }
  }
}

// The program's input of a box with an insert: the links at the shared interface nodes tie
// each node to an insert element of its own, so the constraint path runs with no equation:
// every node keeps its three equations, the zones are empty, and numbering and sparse rows are
// those of the same model read without its links.
class ProgramInsert : public kortest::InputPhase {
 protected:
  struct System {
    int neq = 0, nnz = 0;
    std::vector<int> id, ia, ja;
  };
  System read(const std::string& text) {
    setInputPhaseCallsForTest(nullptr);
    InputPhaseCalls calls = inputPhaseCalls();
    calls.loadin = kortest::phasedoubles::loadin;
    setInputPhaseCallsForTest(&calls);
    System s;
    if (run(text) != "done") {
      ADD_FAILURE() << summary() << screen();
      return s;
    }
    const EngineState& E = engineState();
    const WorkArray a = work();
    const auto words = [&](int32_t at, int64_t n) {
      const int32_t* p = a.ints(at, n);
      return std::vector<int>(p, p + n);
    };
    s.neq = E.MODSIZ.NEQ;
    s.nnz = E.MODSIZ.NNZ;
    s.id = words(E.POINTR.LID, 3 * int64_t{E.MODSIZ.NSN});
    s.ia = words(E.POINTR.LIA, int64_t{s.neq} + 1);
    s.ja = words(E.POINTR.LIAC, s.nnz);
    return s;
  }
};

TEST_F(ProgramInsert, SharedInterfaceNodesTieNothing) {
  const std::string text = kortest::goldenInput("insert4_k.inp");
  const System tied = read(text);
  const EngineState& E = engineState();
  EXPECT_EQ(E.MODSIZ.MPC, 48);
  EXPECT_EQ(generatedConstraints(), 0);
  EXPECT_EQ(E.MPCPTR.NSLV, 0);
  EXPECT_EQ(E.MPCPTR.NSEQ, 0);
  EXPECT_EQ(E.MPCPTR.NMEQ, 3 * E.MODSIZ.NSN);
  EXPECT_EQ(tied.neq, 3 * E.MODSIZ.NSN);
  EXPECT_EQ(E.MPCPTR.LSMZ, 1);
  EXPECT_EQ(mpcArrays(A(), kWords).ISMZ[0], 0);
  EXPECT_EQ(E.MPCPTR.LSSZ, 0);
  EXPECT_NE(summary().find("1mpcnup"), std::string::npos);

  // The same model without its links: no constraint count on card B, no link records (the
  // lines of five 10-column integers).
  std::istringstream in(text);
  std::string plain, line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (n == 4) line.replace(50, 10, kortest::fmt("%10d", 0));
    int v[5];
    char rest = 0;
    if (line.size() == 50 &&
        std::sscanf(line.c_str(), "%10d%10d%10d%10d%10d%c", &v[0], &v[1], &v[2], &v[3], &v[4],
                    &rest) == 5)
      continue;
    plain += line + "\n";
  }
  fresh();
  const System free = read(plain);
  EXPECT_EQ(engineState().MODSIZ.MPC, 0);
  EXPECT_EQ(free.neq, tied.neq);
  EXPECT_EQ(free.id, tied.id);
  EXPECT_EQ(free.nnz, tied.nnz);
  EXPECT_EQ(free.ia, tied.ia);
  EXPECT_EQ(free.ja, tied.ja);
}

}  // namespace
