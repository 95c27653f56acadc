// The skyline solver in a whole engine run: a box of tetrahedra read as a general structure
// (model class 2: seven freedoms per node, those the tetrahedra do not use held), renumbered
// for bandwidth or profile or kept in the given order, set up in one block and in several,
// assembled, factorised and solved by the solution phase; its displacements against the dense
// solve of the test and against the runs of the sparse solvers on the same input.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "solution/solutn.h"
#include "solution/tests/solvefix.h"

namespace {

using solvefix::BoxShape;
using solvefix::Loads;
using solvefix::Model;
using solvefix::RunSettings;

// Replaces columns [from, from + width) (1-based) of line `line` (1-based) by an integer.
std::string setField(const std::string& text, int line, int from, int width, int value) {
  size_t p = 0;
  for (int k = 1; k < line; ++k) p = text.find('\n', p) + 1;
  std::string field = std::to_string(value);
  field.insert(0, static_cast<size_t>(width) - field.size(), ' ');
  std::string out = text;
  out.replace(p + static_cast<size_t>(from) - 1, static_cast<size_t>(width), field);
  return out;
}

class SkylineRun : public solvefix::SolutionPhase {
 protected:
  // The engine input of the model as a general structure with the renumbering option IREDU,
  // block length ISTOR (-1: from the work array) and solver NSOLVE; "done" or why not.
  std::string run(const Model& m, const Loads& load, int nsolve, int iredu, int istor) {
    RunSettings r;
    r.nsolve = nsolve;
    std::string text = solvefix::engineInput(m, r);
    text = setField(text, 3, 61, 10, 2);      // KMODEL
    text = setField(text, 5, 1, 10, iredu);   // IREDU
    text = setField(text, 5, 21, 10, istor);  // ISTOR
    solvefix::gLoads.model = &m;
    solvefix::gLoads.cases = {load};
    solvefix::gLoads.factors = {};
    return solveInput(text);
  }
};

TEST_F(SkylineRun, MatchesDenseAndSparseSolvers) {
  BoxShape s;
  s.nx = 4;
  s.ny = 2;
  s.nz = 2;
  s.perturb = 0.1;
  s.fix[solvefix::XMIN] = 7;
  s.firstLabel = 5;
  s.labelStep = 7;
  const Model m = solvefix::boxModel(s);
  const Loads load = solvefix::traction(m, solvefix::XMAX, {0.3, -2.0, 1.0});
  const Loads ref = solvefix::referenceSolve(m, {load})[0];

  // The sparse solvers on the same general-structure input.
  std::vector<std::map<int, std::array<double, 6>>> sparse;
  for (const int nsolve : {2, 5}) {
    SCOPED_TRACE(nsolve);
    fresh();
    ASSERT_EQ(run(m, load, nsolve, 0, -1), "done") << screen();
    ASSERT_EQ(engineState().MODSIZ.NSF, 7);
    EXPECT_LT(tableError(listing(), 0, m, ref), 1e-6);
    sparse.push_back(solvefix::jointTable(listing()));
  }

  struct Case {
    const char* name;
    int iredu;
    bool blocks;  // several stiffness blocks
  };
  int nwk = 0, mk = 0;
  for (const Case c : {Case{"GivenOrder", 0, false}, Case{"Bandwidth", 1, false},
                       Case{"Profile", 2, false}, Case{"ProfileInBlocks", 2, true},
                       Case{"BandwidthInBlocks", 1, true}}) {
    SCOPED_TRACE(c.name);
    fresh();
    const int istor = c.blocks ? std::max(mk, nwk / 4) : -1;
    ASSERT_EQ(run(m, load, 0, c.iredu, istor), "done") << screen();
    const ModsizBlock& M = engineState().MODSIZ;
    ASSERT_EQ(M.NSOLVE, 0);
    // The renumbering ran when asked for (its level count is set).
    EXPECT_EQ(engineState().RENCTL.IDPTH > 0, c.iredu != 0);
    if (!c.blocks) {
      EXPECT_EQ(M.NBLOCK, 1);
      nwk = M.NWK;
      mk = M.MK;
    } else {
      EXPECT_GE(M.NBLOCK, 3);
    }
    const std::string out = listing();
    EXPECT_LT(tableError(out, 0, m, ref), 1e-7);
    const auto rows = solvefix::jointTable(out);
    for (const auto& other : sparse)
      for (const auto& [label, v] : rows)
        for (int d = 0; d < 3; ++d)
          EXPECT_NEAR(v[d], other.at(label)[d], 1e-6 * solvefix::largest({ref})) << label;
  }
}

}  // namespace
