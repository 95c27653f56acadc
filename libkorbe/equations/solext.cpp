// NSOLVE 5: the hand-over of an assembled system to the equation-solver class family, with
// the penalty-fixed equations solved directly and the engine's arrays restored for reuse.
#include "equations/solext.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/errmsg.h"
#include "control/msgstop.h"
#include "equations/cgutil.h"
#include "matrixsolver/eqsolverentry.h"
#include "shell/msgvw.h"
#include "unitio/fview.h"

namespace {

// Print flags of the family from the multigrid information level.
int printFlags(int level) {
  switch (level) {
    case 1:
      return 19;
    case 2:
      return -1;
    case 3:
      return -20;
    default:
      return 0;
  }
}

// The failed solve: what the family reports of it (solver, iterations, residual norm and
// tolerance), the solver-failure message and the stop.
[[noreturn]] void failedSolve(const char* why) {
  EqSolverReport r{};
  EqSolverLastReport(&r);
  std::string name = r.solverName[0] ? r.solverName : "of type " + std::to_string(r.type);
  name += " (";
  name += why ? why : r.reason;
  name += ")";
  const float values[3] = {static_cast<float>(r.iterations), static_cast<float>(r.residualNorm),
                           static_cast<float>(r.residualTol)};
  int length = static_cast<int>(name.size());
  MSGPUT(200054, 1, length, name.c_str(), 3, values);
  // A hierarchy without coarse points or with a singular coarsest matrix, a solve that does
  // not converge or that meets values that are not numbers: most often the model is not held.
  switch (r.code) {
    case -102:
    case -103:
    case -104:
    case kEqSolverNotConverged:
    case kEqSolverNotFinite: supportHint(); break;
    default: break;
  }
  int none = 0;
  MSGPUT(306080, 1, none, " ", 0, nullptr);
  STPRUN(" ");
}

}  // namespace

int extClassify(int N, const int* IA_, const double* AK_, const double* B_, std::vector<int>& map,
                double& SUM) {
  F1<const int> IA(IA_);
  F1<const double> AK(AK_), B(B_);
  extAlloc(map, N);
  F1<int> MAP(map.data());
  int nfix = 0;
  SUM = 0.0;
  for (int j = 1; j <= N; ++j) {
    if (AK(IA(j)) > kExtFixedDiag) {
      MAP(j) = -(++nfix);
    } else {
      MAP(j) = j - nfix;
      SUM += B(j) * B(j);
    }
  }
  return nfix;
}

void extFixedValues(int N, const int* IA_, const double* AK_, const double* B_,
                    const std::vector<int>& map, int NFIX, std::vector<double>& fixed) {
  F1<const int> IA(IA_), MAP(map.data());
  F1<const double> AK(AK_), B(B_);
  extAlloc(fixed, NFIX);
  F1<double> FIX(fixed.data());
  for (int j = 1; j <= N; ++j)
    if (MAP(j) < 0) {
      const double v = B(j) / AK(IA(j));
      FIX(-MAP(j)) = std::fabs(v) < kExtZeroValue ? 0.0 : v;
    }
}

void ExtSavedArrays::save(int MODEX, int ITOPT, int NLC, int N, int NNZ, const int* IA,
                          const int* JA, const double* AK) {
  if (extKeepIndexArrays(MODEX, NLC)) {
    extAlloc(ia, int64_t{N} + 1);
    extAlloc(ja, NNZ);
    std::memcpy(ia.data(), IA, sizeof(int) * ia.size());
    std::memcpy(ja.data(), JA, sizeof(int) * ja.size());
  }
  if (extKeepCoefficients(MODEX, ITOPT)) {
    extAlloc(ak, NNZ);
    std::memcpy(ak.data(), AK, sizeof(double) * ak.size());
  }
}

void ExtSavedArrays::restore(int* IA, int* JA, double* AK) const {
  if (!ia.empty()) std::memcpy(IA, ia.data(), sizeof(int) * ia.size());
  if (!ja.empty()) std::memcpy(JA, ja.data(), sizeof(int) * ja.size());
  if (!ak.empty()) std::memcpy(AK, ak.data(), sizeof(double) * ak.size());
}

bool extKeepIndexArrays(int MODEX, int NLC) {
  const EngineState& E = engineState();
  return MODEX > 2 || NLC > 1 || E.DYNDAT.IDYN != 0 || E.EIGCTL.IEIG != 0 || E.MODSIZ.IBUCKL != 0;
}

bool extKeepCoefficients(int MODEX, int ITOPT) {
  // The step loop solves the reference load on the same matrix whenever the run is
  // incremental (NLT, also KINIT, nonzero) and not under load control.
  return ITOPT > 1 && (MODEX > 2 || engineState().SOLCTL.NLT != 0);
}

void SOLEXT(const int& /*NSOLVE*/, const int& MODEX, const int& ITOPT, const int& KMODEL,
            const int& NLC, const int& N, const int& NNZ, int* IA_, int* JA_, double* AK_,
            double* B_, double* X_, int& NTHRD) {
  F1<int> IA(IA_), JA(JA_);
  F1<double> AK(AK_), B(B_), X(X_);
  const EngineState& E = engineState();
  const int components = KMODEL < 3 ? 6 : 3;

  // Penalty-fixed equations: MAP(j) is the rank among the free equations, or minus the rank
  // among the fixed ones.
  std::vector<int> map;
  double sum = 0.0;
  const int nfix = extClassify(N, IA_, AK_, B_, map, sum);
  F1<int> MAP(map.data());
  if (nfix == 0 && sum < kExtEmptyRhs) {
    for (int j = 1; j <= N; ++j) X(j) = 0.0;
    return;
  }

  // Fixed values, and their couplings moved to the right-hand side of the free equations in
  // both directions of the coupling stored once.
  std::vector<double> fixed;
  extFixedValues(N, IA_, AK_, B_, map, nfix, fixed);
  F1<double> FIX(fixed.data());
  // Every term a fixed row j sends to a free row k > j comes before row k's own terms in the
  // row order, so the fixed rows go first (few, in order) and the free rows then take theirs
  // on the team: the same subtractions in the same order for every right-hand side entry.
  for (int j = 1; j <= N; ++j) {
    if (MAP(j) >= 0) continue;
    const double f = FIX(-MAP(j));
    for (int p = IA(j) + 1; p < IA(j + 1); ++p)
      if (MAP(JA(p)) > 0) B(JA(p)) -= AK(p) * f;
  }
#pragma omp parallel for schedule(dynamic, 4096) if (N >= 65536)
  for (int j = 1; j <= N; ++j) {
    if (MAP(j) < 0) continue;
    for (int p = IA(j) + 1; p < IA(j + 1); ++p)
      if (MAP(JA(p)) < 0) B(j) -= AK(p) * FIX(-MAP(JA(p)));
  }
  // The tolerance scales with the corrected right-hand side: a run driven by prescribed
  // displacements alone has a zero free right-hand side before the correction.
  double corrected = 0.0;
  for (int j = 1; j <= N; ++j)
    if (MAP(j) > 0) corrected += B(j) * B(j);
  const double tolerance = kExtResidualFactor * std::sqrt(corrected);

  // What the engine needs again after the solve.
  ExtSavedArrays saved;
  saved.save(MODEX, ITOPT, NLC, N, NNZ, IA_, JA_, AK_);

  // The free equations by their 0-based numbers.
  const int nfree = N - nfix;
  std::vector<int> active;
  try {
    active.assign(static_cast<size_t>(nfree), 0);
  } catch (const std::bad_alloc&) {
    failedSolve("no memory for the list of active equations");
  }
  F1<int> ACT(active.data());
  for (int j = 1; j <= N; ++j)
    if (MAP(j) > 0) ACT(MAP(j)) = j - 1;

  // 0-based storage for the family, in place.
  for (int i = 1; i <= N + 1; ++i) IA(i) -= 1;
#pragma omp parallel for schedule(static) if (NNZ >= 1048576)
  for (int p = 1; p <= NNZ; ++p) JA(p) -= 1;
  for (int j = 1; j <= N; ++j) X(j) = 0.0;
  if (NTHRD < 1) NTHRD = 1;

  const int type = E.SOLOPT.ISOLID;
  const int flags = printFlags(E.SOLOPT.IAMGIN);
  const double fraction = 1e-6;
  const int unused = 10000;
  int result = 0;
  EqSolverEngineEntry(&type, AK_, X_, B_, &N, IA_, JA_, &NNZ, &components, &nfree, active.data(),
                      &tolerance, &fraction, &flags, &NTHRD, &unused, &result);
  if (result != 0) failedSolve(nullptr);

  for (int j = N; j >= 1; --j)
    if (MAP(j) < 0) X(j) = FIX(-MAP(j));
  saved.restore(IA_, JA_, AK_);
}
