// Restart runs through the solution phase: the engine of a kept run started again on its
// listing, restarted at step 1 by the menu, solves the model once more with the sparse
// solvers, whose matrix structure the restart load builds again from the element groups; a
// model with constraint equations continues from the constraint data of the restart file.
#include <gtest/gtest.h>

#include <algorithm>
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

// Two boxes tied by constraint equations (an insert and its part), materially nonlinear in
// three load steps, kept
// at the end: restarted at step 1 in a new process, the run rebuilds its constraint workspace
// from the restart file and lists steps 2 and 3 as the run that was never interrupted did.
class TiedRestart : public kortest::EngineRun, public testing::WithParamInterface<int> {};

TEST_P(TiedRestart, ContinuesAsTheUninterruptedRun) {
  const mpcfix::Model m = mpcfix::tiedBoxes(2, 2, 3, 3, 0.85);
  cube_ = splitLines(mpcfix::engineInput(m, GetParam(), 3, [](kortest::Header& h) {
    h.b[6] = 3;  // one thread
    h.b[7] = 1;
    h.a[0] = 3;  // materially nonlinear, in three load steps
    h.d[0] = 3;
  }));
  for (std::string& l : cube_)
    if (l.rfind("   10    4    0    1", 0) == 0) l = withField(l, 3, 5, 1);
  stepFactors(3, 1.0 / 3.0);
  ASSERT_EQ(run(1), "done") << screen();
  const std::string whole = listing();
  ASSERT_EQ(solvefix::count(whole, "JOINT     X-DISP"), 3) << whole;
  for (const char* f : {"job.rs7", "job.po7", "job.el7", "job.lo7"}) ASSERT_TRUE(exists(f)) << f;

  // A new process: fresh work array, engine state and units.
  freshWork();
  resetEngineState();
  keyboard("K\n1\nX\n");
  ASSERT_EQ(run(1, true), "done") << screen() << messages();
  const std::vector<std::string> a = splitLines(whole), b = splitLines(listing());
  const auto end = [](const std::vector<std::string>& l) {
    return std::find(l.begin(), l.end(), "@") - l.begin();
  };
  ASSERT_LT(end(a), static_cast<long>(a.size()));
  ASSERT_EQ(end(b), end(a)) << listing();
  for (long i = 0; i < end(a); ++i) {
    if (a[i].rfind(" Date:", 0) == 0) continue;  // the clock of the run's start
    ASSERT_EQ(b[i], a[i]) << "line " << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Solvers, TiedRestart, testing::Values(0, 2, 5),
                         [](const auto& info) { return "Nsolve" + std::to_string(info.param); });

}  // namespace
