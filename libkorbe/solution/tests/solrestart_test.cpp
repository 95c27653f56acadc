// Restart runs through the solution phase: the engine of a kept run started again on its
// listing, restarted at step 1 by the menu, solves the model once more with the sparse
// solvers, whose matrix structure the restart load builds again from the element groups; a
// model with constraint equations, whose workspace the restart cannot build, stops with a
// message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/tests/runfix.h"
#include "equations/tests/mpcfix.h"
#include "solution/tests/solvefix.h"

namespace {

using kortest::splitLines;
using kortest::withField;

struct SolverCase {
  const char* name;
  int nsolve, kmodel;
};

class SolutionRestart : public kortest::EngineRun,
                        public testing::WithParamInterface<SolverCase> {};

TEST_P(SolutionRestart, SolvesTheKeptRunAgain) {
  line(3) = withField(line(3), 2, 10, GetParam().nsolve);
  line(3) = withField(line(3), 7, 10, GetParam().kmodel);
  ASSERT_EQ(run(1), "done") << screen();
  const std::string first = listing();
  const auto rows = solvefix::jointTable(first);
  ASSERT_EQ(rows.size(), 27u);
  double big = 0.0;
  for (const auto& [label, v] : rows)
    for (int d = 0; d < 3; ++d) big = std::max(big, std::fabs(v[d]));
  ASSERT_GT(big, 0.0);

  // The structure the input phase built.
  const auto structure = [&] {
    const ModsizBlock& M = engineState().MODSIZ;
    const PointrBlock& P = engineState().POINTR;
    const int32_t* ia = work().ints(P.LIA, int64_t{M.NEQ} + 1);
    const int32_t* ja = work().ints(P.LIAC, M.NNZ);
    std::vector<int32_t> s(ia, ia + M.NEQ + 1);
    s.insert(s.end(), ja, ja + M.NNZ);
    return s;
  };
  const std::vector<int32_t> built = structure();
  ASSERT_GT(built.size(), 82u);

  freshWork();
  keyboard("K\n1\nX\n");
  ASSERT_EQ(run(1, true), "done") << screen() << messages();
  EXPECT_EQ(structure(), built);
  const std::string again = listing();
  EXPECT_EQ(solvefix::count(again, "JOINT     X-DISP"), 1);
  const auto rerun = solvefix::jointTable(again);
  ASSERT_EQ(rerun.size(), rows.size());
  double worst = 0.0;
  for (const auto& [label, v] : rows)
    for (int d = 0; d < 3; ++d) worst = std::max(worst, std::fabs(rerun.at(label)[d] - v[d]));
  EXPECT_LT(worst / big, 1e-6);
}

// Solid models, and large ones (their sparse values outside the work array).
const SolverCase kSolvers[] = {{"IncompleteCg", 1, 3},
                               {"JacobiCg", 2, 3},
                               {"SolverFamily", 5, 3},
                               {"LargeJacobiCg", 2, 4},
                               {"LargeSolverFamily", 5, 4}};
INSTANTIATE_TEST_SUITE_P(SparseSolvers, SolutionRestart, testing::ValuesIn(kSolvers),
                         [](const auto& info) { return std::string(info.param.name); });

// Two boxes tied by constraint equations: the restart load cannot build the constraint
// workspace again, so the restart run stops with a message before the menu and keeps the
// files of the run for another attempt.
class TiedRestart : public kortest::EngineRun, public testing::WithParamInterface<int> {};

TEST_P(TiedRestart, StopsNamingTheConstraints) {
  const mpcfix::Model m = mpcfix::tiedBoxes(2, 2, 3, 3, 0.85);
  cube_ = splitLines(mpcfix::engineInput(m, GetParam(), 3, [](kortest::Header& h) {
    h.b[6] = 3;  // one thread
    h.b[7] = 1;
  }));
  ASSERT_EQ(run(1), "done") << screen();
  freshWork();
  keyboard("K\n1\nX\n");
  EXPECT_EQ(run(1, true), "stopped");
  EXPECT_NE(screen().find("Restart of a model with constraint equations is not available"),
            std::string::npos)
      << screen();
  EXPECT_EQ(screen().find("RESTAR: NONLINEAR CONTROL PARAMETERS"), std::string::npos);
  for (const char* f : {"job.rs7", "job.po7", "job.el7", "job.lo7"}) EXPECT_TRUE(exists(f)) << f;
}

INSTANTIATE_TEST_SUITE_P(Solvers, TiedRestart, testing::Values(0, 2),
                         [](const auto& info) { return "Nsolve" + std::to_string(info.param); });

}  // namespace
