// A system that the engine's multigrid hand-over exported during a run (a build with
// TETSOLVE_AMG_EXPORT; equations/amgexport.h) solved again by hand: with the multigrid library's
// APAMG called with SOLAMG's arguments, and with type 33 (the engine's default solver) on the
// same free system. For each thread count and solver one line:
//
//   amg    <threads> setup <s> solve <s> total <s> iterations <n> relres <r> complexity <c>
//   type33 <threads> setup <s> solve <s> total <s> iterations <n> relres <r>
//
// and at the end "peak <GB>", the process's peak resident memory (run one solver per process
// for the peak of each). The AMG total is the timed call with SOLAMG's arguments (a new
// set-up, nothing kept); its solve is a second call from a kept set-up (IPSETUP 1, then 3) and
// its set-up the difference. relres is |b - A x| / |b| recomputed here in double; complexity
// is what the library returns in REVLOPT. The first line names the system read: its sizes and
// the checksum of the hand-over, to compare with the run's export line.
//
//   tetsolve_amgexport BASE [--threads 1,8] [--solvers amg,type33] [--info LEVEL]
//
// BASE is the export without extension (for example job/solamg_1).
#include <omp.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "amg/apamg.h"
#include "benchsys.h"
#include "equations/amgexport.h"
#include "equations/solamg.h"
#include "shell/ompwait.h"

namespace {

using namespace bench;

// The library's 1-based upper rows as the family's 0-based ones.
FreeSystem freeSystemOf(const AmgSystem& s) {
  FreeSystem f;
  f.n = s.n;
  f.rowStart.reserve(s.ia.size());
  for (int v : s.ia) f.rowStart.push_back(v - 1);
  f.cols.reserve(s.ja.size());
  for (int v : s.ja) f.cols.push_back(v - 1);
  f.vals = s.a;
  f.b = s.b;
  f.node = s.node;
  return f;
}

struct AmgRun {
  double setup = 0, solve = 0, total = 0, relres = 0, complexity = 0;
  int iterations = 0, error = 0;
};

// One APAMG call with SOLAMG's arguments and the given IPSETUP, on fresh copies of the
// arrays; its time, and the solution in `x`.
double callApamg(const AmgSystem& s, int threads, int keep, int info, std::vector<double>& x,
                 AmgRun& r) {
  using S = SolamgSettings;
  std::vector<double> a = s.a, b = s.b;
  std::vector<int> ia = s.ia, ja = s.ja, iu = s.iu;
  x.assign(static_cast<size_t>(s.n), 0.0);
  int maxIter = S::MAXITER, half = S::IHALFMX, error = 0;
  double tol = S::TOLRRSD, change = 0.0, revlopt = S::REVLOPT;
  const Clock::time_point t0 = Clock::now();
  APAMG(a.data(), x.data(), b.data(), ia.data(), ja.data(), s.n, s.nnz, iu.data(), s.node.data(),
        maxIter, tol, change, S::ISOLVER, info, S::IDIFFP1, S::IDIFFP2, revlopt, s.nsys,
        S::IAMGPRE, half, threads, keep, S::ICNVTST, S::ICNVCRT, error);
  const double t = secondsSince(t0);
  if (keep == S::IPSETUP) {
    r.iterations = maxIter;
    r.complexity = revlopt;
  }
  if (error > 0) r.error = error;
  return t;
}

AmgRun solveAmg(const AmgSystem& s, const FreeSystem& f, int threads, int info) {
  AmgRun r;
  std::vector<double> x;
  r.total = callApamg(s, threads, SolamgSettings::IPSETUP, info, x, r);
  r.relres = trueRelativeResidual(f, x);
  std::vector<double> y;
  const double kept = callApamg(s, threads, 1, -99, y, r);
  r.solve = callApamg(s, threads, 3, -99, y, r);
  r.setup = kept - r.solve;
  return r;
}

bool has(const std::string& list, const char* name) {
  return ("," + list + ",").find(std::string(",") + name + ",") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  restartWithShortSpin(argv);
  if (argc < 2 || argv[1][0] == '-') {
    std::fprintf(stderr,
                 "usage: tetsolve_amgexport BASE [--threads 1,8] [--solvers amg,type33] "
                 "[--info LEVEL]\n");
    return 2;
  }
  const std::string base = argv[1];
  std::vector<int> threads = {1, 8};
  std::string solvers = "amg,type33";
  int info = -99;
  for (int a = 2; a + 1 < argc; a += 2) {
    const std::string o = argv[a];
    if (o == "--threads") {
      threads = intList(argv[a + 1]);
    } else if (o == "--solvers") {
      solvers = argv[a + 1];
    } else if (o == "--info") {
      info = std::atoi(argv[a + 1]);
    } else {
      std::fprintf(stderr, "tetsolve_amgexport: unknown option %s\n", o.c_str());
      return 2;
    }
  }
  std::string error;
  const AmgSystem s = readAmgSystem(base, error);
  if (!error.empty()) {
    std::fprintf(stderr, "tetsolve_amgexport: %s\n", error.c_str());
    return 1;
  }
  std::printf("system %s n %d nnz %d nsys %d checksum %016" PRIx64 "\n", base.c_str(), s.n, s.nnz,
              s.nsys,
              amgSystemChecksum(s.n, s.nnz, s.ia.data(), s.ja.data(), s.a.data(), s.b.data(),
                                s.iu.data(), s.node.data()));
  std::fflush(stdout);
  const FreeSystem f = freeSystemOf(s);
  int failures = 0;
  for (int t : threads) {
    if (has(solvers, "amg")) {
      const AmgRun r = solveAmg(s, f, t, info);
      std::printf("amg    %3d setup %.3f solve %.3f total %.3f iterations %d relres %.3e "
                  "complexity %.3f%s\n",
                  t, r.setup, r.solve, r.total, r.iterations, r.relres, r.complexity,
                  r.error ? (" FAILED " + std::to_string(r.error)).c_str() : "");
      failures += r.error != 0;
      std::fflush(stdout);
    }
    if (has(solvers, "type33")) {
      const Run r = solveType33(f, t);
      std::printf("type33 %3d setup %.3f solve %.3f total %.3f iterations %d relres %.3e%s\n", t,
                  r.setup, r.solve, r.total(), r.iterations, r.relres, r.ok ? "" : " FAILED");
      failures += !r.ok;
      std::fflush(stdout);
    }
  }
  std::printf("peak %.3f\n", peakRssGb());
  return failures ? 1 : 0;
}
