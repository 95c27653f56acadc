// NSOLVE 3: the hand-over of an assembled system to the multigrid library, with the
// penalty-fixed equations squeezed out of the matrix in place and solved directly.
#include "equations/solamg.h"

#include <omp.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/errmsg.h"
#include "control/msgstop.h"
#include "equations/amgexport.h"
#include "equations/solext.h"
#include "shell/exitrun.h"
#include "shell/msgvw.h"
#include "unitio/fview.h"

namespace {

ApamgEntry gEntry = APAMG;


// The engine's freedom table of the coming solves (SolamgFreedoms), or none.
struct FreedomTable {
  const int* ID = nullptr;
  int NSF = 0, NSN = 0;
} gFreedoms;

// The component and the node of every uncompressed equation 1..N into IU and NODENO, and the
// component count. From the freedom table when it numbers exactly the equations 1..N: every
// freedom that carries a free equation (MAP > 0) anywhere is one component, in freedom order
// (a seventh shares the sixth: the library takes at most six), and the equations of one node
// get one node number, counted in equation order. Otherwise the equations are
// taken to come node by node with 6 per node below model class 3, else 3; a system that is
// not whole nodes of that size is one component.
int componentsAndNodes(int KMODEL, int N, F1<const int> MAP, F1<int> IU, F1<int> NODENO) {
  const FreedomTable& t = gFreedoms;
  if (t.ID && t.NSF >= 1 && t.NSF <= 7 && t.NSN >= 1) {
    F2<const int> ID(t.ID, t.NSF, t.NSN);
    std::vector<int> owner(static_cast<size_t>(N) + 1, 0);
    int used = 0, numbered = 0;
    bool whole = true;
    for (int n = 1; n <= t.NSN && whole; ++n)
      for (int j = 1; j <= t.NSF; ++j)
        if (const int e = ID(j, n); e != 0) {
          if (e < 1 || e > N || owner[e] != 0) {
            whole = false;
            break;
          }
          owner[e] = n;
          IU(e) = j;
          if (MAP(e) > 0) used |= 1 << (j - 1);
          ++numbered;
        }
    if (whole && numbered == N) {
      int rank[8] = {}, k = 0;
      for (int j = 1; j <= t.NSF; ++j)
        rank[j] = std::max(std::min(used & (1 << (j - 1)) ? ++k : k, 6), 1);
      int node = 0;
      for (int e = 1; e <= N; ++e) {
        if (e == 1 || owner[e] != owner[e - 1]) ++node;
        IU(e) = rank[IU(e)];
        NODENO(e) = node;
      }
      return std::max(std::min(k, 6), 1);
    }
  }
  int nsys = KMODEL < 3 ? 6 : 3;
  if (N % nsys != 0) nsys = 1;
  for (int e = 1; e <= N; ++e) {
    IU(e) = (e - 1) % nsys + 1;
    NODENO(e) = (e - 1) / nsys + 1;
  }
  return nsys;
}

}  // namespace

int solamgInfoLevel(int level) {
  return level == -99 || level == 0 ? level : level > 0 ? 1 : -99;
}

SolamgFreedoms::SolamgFreedoms(const int* ID, int NSF, int NSN) {
  gFreedoms = FreedomTable{ID, NSF, NSN};
}
SolamgFreedoms::~SolamgFreedoms() { gFreedoms = FreedomTable{}; }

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

  ExtSavedArrays saved;
  saved.save(MODEX, ITOPT, NLC, N, NNZ, IA_, JA_, AK_);
  std::vector<int> iu, nodes;
  extAlloc(iu, N);
  extAlloc(nodes, N);
  F1<int> IU(iu.data()), NODENO(nodes.data());
  const int nsys = componentsAndNodes(KMODEL, N, MAP, IU, NODENO);

  // Compression in place: a free row keeps its free columns, renumbered, and moves down to its
  // rank; every coupling to a fixed value goes to the right-hand side of the free equation.
  // A rank never exceeds its equation number, and the upper triangle reaches only later rows,
  // so nothing is overwritten before it is read.
  // Component and node move down with their row, like the right-hand side.
  int w = 1;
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
      IU(r) = IU(j);
      NODENO(r) = NODENO(j);
    } else {
      const double f = FIX(-MAP(j));
      for (int p = first + 1; p < end; ++p)
        if (const int c = MAP(JA(p)); c > 0) B(JA(p)) -= AK(p) * f;
    }
  }
  const int nfree = N - nfix;
  IA(nfree + 1) = w;
  const int nnzFree = w - 1;

  if (NTHRD < 1) NTHRD = 1;
#ifdef TETSOLVE_AMG_EXPORT
  solamgExport(nfree, nnzFree, nsys, IA_, JA_, AK_, B_, iu.data(), nodes.data());
#endif
  apamgSetStopHook(solamgAllocStop);
  for (int j = 1; j <= N; ++j) X(j) = 0.0;
  using S = SolamgSettings;
  int maxIter = S::MAXITER, halfMatrix = S::IHALFMX, error = 0;
  double residual = S::TOLRRSD, change = 0.0, setUp = S::REVLOPT;
  const int iterinf = solamgInfoLevel(E.SOLOPT.IAMGIN);
  gEntry(AK_, X_, B_, IA_, JA_, nfree, nnzFree, iu.data(), nodes.data(), maxIter, residual,
         change, S::ISOLVER, iterinf, S::IDIFFP1, S::IDIFFP2, setUp, nsys, S::IAMGPRE,
         halfMatrix, NTHRD, S::IPSETUP, S::ICNVTST, S::ICNVCRT, error);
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
