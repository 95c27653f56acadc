// NSOLVE 3: the hand-over of an assembled system to the multigrid library, with the
// penalty-fixed equations squeezed out of the matrix in place and solved directly.
#include "equations/solamg.h"

#include <omp.h>

#include <mutex>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/errmsg.h"
#include "control/msgstop.h"
#include "equations/solext.h"
#include "shell/exitrun.h"
#include "shell/msgvw.h"
#include "unitio/fview.h"

namespace {

ApamgEntry gEntry = APAMG;

// The library's settings for the engine: AMG-preconditioned conjugate gradients, the
// coarsening selector, the double-precision hierarchy for BiCGStab and the set-up parameter
// (2.2 in single precision), upper triangle only, nothing kept between solves, the
// relative-residual test alone.
constexpr int kMaxIter = 1000000;
constexpr int kSolver = 3;
constexpr int kCoarsening = 35;
constexpr int kDoubleHierarchy = 1;
constexpr double kSetUp = 2.200000047683716;

// The library prints -99 nothing, 0 its normal lines, 1 detail lines; higher levels of the
// engine's setting ask for the most it has.
int infoLevel(int level) { return level == -99 || level == 0 ? level : level > 0 ? 1 : -99; }

}  // namespace

void solamgAllocStop(const char* /*label*/, int /*status*/) {
  if (omp_get_level() == 0) ALCSTP();
  static std::mutex closing;
  closing.lock();  // never unlocked: the process ends below
  allocStopOutput();
  exit_run_quick(1);
}

ApamgEntry solamgSetEntry(ApamgEntry entry) {
  const ApamgEntry before = gEntry;
  gEntry = entry ? entry : APAMG;
  return before;
}

void SOLAMG(const int& /*NSOLVE*/, const int& MODEX, const int& ITOPT, const int& KMODEL,
            const int& NLC, const int& N, const int& NNZ, int* IA_, int* JA_, double* AK_,
            double* B_, double* X_, int& NTHRD) {
  F1<int> IA(IA_), JA(JA_);
  F1<double> AK(AK_), B(B_), X(X_);
  const EngineState& E = engineState();

  std::vector<int> map;
  double sum = 0.0;
  const int nfix = extClassify(N, IA_, AK_, B_, map, sum);
  F1<const int> MAP(map.data());
  if (nfix == 0 && sum < kExtEmptyRhs) {
    for (int j = 1; j <= N; ++j) X(j) = 0.0;
    return;
  }
  std::vector<double> fixed;
  extFixedValues(N, IA_, AK_, B_, map, nfix, fixed);
  F1<const double> FIX(fixed.data());
  // Fixed equations only: nothing is left for the library.
  if (nfix == N) {
    for (int j = 1; j <= N; ++j) X(j) = FIX(-MAP(j));
    return;
  }

  // Equations come node by node, NSYS per node; a system that is not whole nodes has no
  // components to tell apart.
  int nsys = KMODEL < 3 ? 6 : 3;
  if (N % nsys != 0) nsys = 1;

  ExtSavedArrays saved;
  saved.save(MODEX, ITOPT, NLC, N, NNZ, IA_, JA_, AK_);
  std::vector<int> iu, nodes;
  extAlloc(iu, N);
  extAlloc(nodes, N);
  F1<int> IU(iu.data()), NODENO(nodes.data());

  // Compression in place: a free row keeps its free columns, renumbered, and moves down to its
  // rank; every coupling to a fixed value goes to the right-hand side of the free equation.
  // A rank never exceeds its equation number, and the upper triangle reaches only later rows,
  // so nothing is overwritten before it is read.
  int w = 1, comp = 1, node = 1;
  for (int j = 1; j <= N; ++j) {
    const int first = IA(j), end = IA(j + 1);
    if (MAP(j) > 0) {
      const int start = w;
      double b = B(j);
      for (int p = first; p < end; ++p) {
        const int c = MAP(JA(p));
        if (c > 0) {
          AK(w) = AK(p);
          JA(w) = c;
          ++w;
        } else {
          b -= AK(p) * FIX(-c);
        }
      }
      const int r = MAP(j);
      B(r) = b;
      IA(r) = start;
      IU(r) = comp;
      NODENO(r) = node;
    } else {
      const double f = FIX(-MAP(j));
      for (int p = first + 1; p < end; ++p)
        if (const int c = MAP(JA(p)); c > 0) B(JA(p)) -= AK(p) * f;
    }
    if (++comp > nsys) {
      comp = 1;
      ++node;
    }
  }
  const int nfree = N - nfix;
  IA(nfree + 1) = w;
  const int nnzFree = w - 1;

  if (NTHRD < 1) NTHRD = 1;
  apamgSetStopHook(solamgAllocStop);
  for (int j = 1; j <= N; ++j) X(j) = 0.0;
  int maxIter = kMaxIter, halfMatrix = 1, error = 0;
  double residual = kExtResidualFactor, change = 0.0, setUp = kSetUp;
  const int iterinf = infoLevel(E.SOLOPT.IAMGIN), precondDouble = 0, keep = 0, test = 0,
            criterion = 0;
  gEntry(AK_, X_, B_, IA_, JA_, nfree, nnzFree, iu.data(), nodes.data(), maxIter, residual,
         change, kSolver, iterinf, kCoarsening, kDoubleHierarchy, setUp, nsys, precondDouble,
         halfMatrix, NTHRD, keep, test, criterion, error);
  if (error > 0) {
    msgSetScreen(1);
    std::string name("AMG-CG of the multigrid library (error code ");
    name.append(std::to_string(error)).append(")");
    const float values[3] = {static_cast<float>(maxIter), static_cast<float>(residual),
                             static_cast<float>(kExtResidualFactor)};
    int length = static_cast<int>(name.size());
    MSGPUT(200054, 1, length, name.c_str(), 3, values);
    int none = 0;
    MSGPUT(306080, 1, none, " ", 0, nullptr);
    STPRUN(" ");
  }

  // Expansion downwards: position MAP(j) <= j is read before anything lands on it.
  for (int j = N; j >= 1; --j) X(j) = MAP(j) > 0 ? X(MAP(j)) : FIX(-MAP(j));
  saved.restore(IA_, JA_, AK_);
}
