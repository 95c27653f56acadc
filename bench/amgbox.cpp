// The default solver of the engine (type 33: coupled multigrid PCG) against a peer multigrid
// solver on the same matrix. For each box size the program assembles the engine's system of a
// clamped box of 10-node tetrahedra (the engine's structure, support and assembly routines,
// face x = 0 held by penalties, a force on the top face), takes the penalty-held equations out
// as the engine's hand-over to the family does, writes the free system to Matrix Market files
// with the node coordinates, and then, interleaved and repeated, solves it with type 33 on
// each thread count and, when the peer program is there, with BoomerAMG-PCG on each rank
// count. Both stop at a residual of 2.5e-8 times that of the zero start. Every run is printed
// (set-up, solve, iterations, the true relative residual computed here), then the minimum of
// each kind and the ratios between them.
//
//   tetsolve_amgbox [--sizes small,large,huge] [--threads 1,8] [--ranks 1,8] [--repeat 3]
//                   [--dir DIR] [--peer PROGRAM] [--peer-max EQUATIONS] [--no-write]
//
// Sizes: small 17x17x16 cubes (about 121 thousand equations), large 28x28x26 (517 thousand),
// huge 50x50x50 (3.1 million); or NXxNYxNZ. The peer runs only on sizes of at most --peer-max
// equations (default 1 million) and needs the written files.
//
// The OpenMP threads wait as in the program, a short spin and then sleep (shell/ompwait.h),
// unless OMP_WAIT_POLICY or GOMP_SPINCOUNT is set. The peer's ranks wait as Open MPI lets them
// (OMPI_MCA_mpi_yield_when_idle=1 in the environment makes them yield).
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "equations/tests/solvfix.h"
#include "equations/tests/tetbox.h"
#include "benchsys.h"
#include "shell/ompwait.h"

namespace {

using namespace bench;

// A diagonal above this holds a penalty support (1e28 in single precision), as in the engine.
constexpr double kPenaltyDiagonal = 9.99999944211969e27;

// The equations without a penalty, their couplings to held equations moved to the right-hand
// side with the held values b / diagonal.
FreeSystem freeSystem(const solvfix::System& s) {
  const int n = s.n;
  std::vector<int32_t> map(n, -1);
  std::vector<double> held(n, 0.0);
  FreeSystem f;
  for (int i = 0; i < n; ++i) {
    const double d = s.ak[s.ia[i] - 1];
    if (d > kPenaltyDiagonal) {
      const double v = s.b[i] / d;
      held[i] = std::fabs(v) < 9.999999682655225e-21 ? 0.0 : v;
    } else {
      map[i] = f.n++;
      f.b.push_back(s.b[i]);
      f.node.push_back(i / 3);
    }
  }
  f.rowStart.reserve(static_cast<size_t>(f.n) + 1);
  f.cols.reserve(static_cast<size_t>(s.ia[n] - 1));
  f.vals.reserve(static_cast<size_t>(s.ia[n] - 1));
  f.rowStart.push_back(0);
  for (int i = 0; i < n; ++i) {
    for (int p = s.ia[i] - 1; p < s.ia[i + 1] - 1; ++p) {
      const int j = s.ja[p] - 1;
      const double a = s.ak[p];
      if (map[i] >= 0 && map[j] >= 0) {
        f.cols.push_back(map[j]);
        f.vals.push_back(a);
      } else if (i != j && map[i] >= 0) {
        f.b[map[i]] -= a * held[j];
      } else if (i != j && map[j] >= 0) {
        f.b[map[j]] -= a * held[i];
      }
    }
    if (map[i] >= 0) f.rowStart.push_back(static_cast<int32_t>(f.cols.size()));
  }
  return f;
}

// --- Matrix Market files

class BigWriter {
 public:
  explicit BigWriter(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {
    buf_.reserve(kChunk + 256);
  }
  ~BigWriter() { close(); }
  bool ok() const { return file_ != nullptr; }
  void text(const char* t) { buf_ += t; spill(); }
  void integer(int64_t v) {
    char tmp[24];
    buf_.append(tmp, std::to_chars(tmp, tmp + sizeof tmp, v).ptr);
  }
  // Shortest text that reads back to the same double.
  void real(double v) {
    char tmp[32];
    buf_.append(tmp, std::to_chars(tmp, tmp + sizeof tmp, v).ptr);
  }
  void ch(char c) {
    buf_ += c;
    spill();
  }
  void close() {
    if (!file_) return;
    std::fwrite(buf_.data(), 1, buf_.size(), file_);
    std::fclose(file_);
    file_ = nullptr;
  }

 private:
  static constexpr size_t kChunk = size_t{1} << 24;
  void spill() {
    if (buf_.size() < kChunk) return;
    std::fwrite(buf_.data(), 1, buf_.size(), file_);
    buf_.clear();
  }
  std::FILE* file_;
  std::string buf_;
};

// box.mtx (the lower triangle of the symmetric matrix), box_rhs.mtx (n x 1), box_coord.mtx
// (the coordinates of the free nodes, one node per row in the order of the equations).
bool writeMatrixMarket(const std::string& dir, const FreeSystem& f, const tetbox::Mesh& mesh) {
  {
    BigWriter w(dir + "/box.mtx");
    if (!w.ok()) return false;
    w.text("%%MatrixMarket matrix coordinate real symmetric\n");
    w.text("% engine system of a clamped box of 10-node tetrahedra, penalty-held equations "
           "removed; equations 3k-2..3k are x, y, z of node k of box_coord.mtx\n");
    w.integer(f.n), w.ch(' '), w.integer(f.n), w.ch(' '), w.integer(f.stored()), w.ch('\n');
    for (int i = 0; i < f.n; ++i)
      for (int p = f.rowStart[i]; p < f.rowStart[i + 1]; ++p) {
        w.integer(f.cols[p] + 1), w.ch(' '), w.integer(i + 1), w.ch(' ');
        w.real(f.vals[p]), w.ch('\n');
      }
  }
  {
    BigWriter w(dir + "/box_rhs.mtx");
    if (!w.ok()) return false;
    w.text("%%MatrixMarket matrix array real general\n");
    w.integer(f.n), w.text(" 1\n");
    for (double v : f.b) w.real(v), w.ch('\n');
  }
  {
    BigWriter w(dir + "/box_coord.mtx");
    if (!w.ok()) return false;
    std::vector<int> nodes;
    for (int i = 0; i < f.n; ++i)
      if (nodes.empty() || nodes.back() != f.node[i]) nodes.push_back(f.node[i]);
    w.text("%%MatrixMarket matrix array real general\n% node coordinates x, y, z (columns)\n");
    w.integer(static_cast<int64_t>(nodes.size())), w.text(" 3\n");
    for (int d = 0; d < 3; ++d)
      for (int k : nodes) w.real(mesh.xyz[k][d]), w.ch('\n');
  }
  return true;
}

// --- the runs

#ifdef TETSOLVE_HAVE_PEER
// The peer program: the one given, else the comparator built beside this benchmark.
std::string peerProgram(const std::string& given) {
  if (!given.empty()) return given;
  char self[4096];
  const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  if (len <= 0) return "";
  std::string p(self, static_cast<size_t>(len));
  return p.substr(0, p.rfind('/') + 1) + "tetsolve_hyprebox";
}
#endif

// The peer on `ranks` MPI ranks (one thread each); its result line is
// "peer <setup> <solve> <iterations> <relres>".
Run solvePeer(const std::string& program, const std::string& dir, int ranks) {
  Run run;
  run.solver = "peer";
  run.workers = ranks;
  run.load = loadAverage();
  const std::string cmd = "OMP_NUM_THREADS=1 mpirun --allow-run-as-root --bind-to none -np " +
                          std::to_string(ranks) + " -x OMP_NUM_THREADS " + program + " " + dir +
                          "/box.mtx " + dir + "/box_rhs.mtx 2>&1";
  std::FILE* p = popen(cmd.c_str(), "r");
  if (!p) return run;
  char line[1024];
  std::string out;
  while (std::fgets(line, sizeof line, p)) {
    out += line;
    double su = 0, so = 0, rr = 0;
    int it = 0;
    if (std::sscanf(line, "peer %lf %lf %d %lf", &su, &so, &it, &rr) == 4) {
      run.setup = su, run.solve = so, run.iterations = it, run.relres = rr;
      run.ok = rr <= 2.5e-8 * 1.0001;
    }
  }
  const int status = pclose(p);
  if (status != 0 || run.iterations == 0) {
    std::fprintf(stderr, "peer run failed (%s):\n%s\n", cmd.c_str(), out.c_str());
    run.ok = false;
  }
  return run;
}

struct Size {
  std::string name;
  int nx, ny, nz;
};

bool parseSize(const std::string& t, Size& s) {
  static const std::map<std::string, Size> named = {{"small", {"small", 17, 17, 16}},
                                                    {"large", {"large", 28, 28, 26}},
                                                    {"huge", {"huge", 50, 50, 50}}};
  const auto it = named.find(t);
  if (it != named.end()) {
    s = it->second;
    return true;
  }
  s.name = t;
  return std::sscanf(t.c_str(), "%dx%dx%d", &s.nx, &s.ny, &s.nz) == 3 && s.nx > 0 && s.ny > 0 &&
         s.nz > 0;
}

void printRun(const Run& r) {
  std::printf("  %-7s %3d  %9.3f %9.3f %9.3f %9.3f %9.3f %6d  %.3e %5.1f %s\n",
              r.solver.c_str(), r.workers, r.renumber, r.hierarchy, r.setup, r.solve, r.total(),
              r.iterations, r.relres, r.load, r.ok ? "" : "FAILED");
  std::fflush(stdout);
}


}  // namespace

int main(int argc, char** argv) {
  restartWithShortSpin(argv);
  std::printf("OpenMP wait policy %s, spin count %s, peer ranks yielding when idle: %s\n",
              std::getenv("OMP_WAIT_POLICY") ? std::getenv("OMP_WAIT_POLICY") : "(default)",
              std::getenv("GOMP_SPINCOUNT") ? std::getenv("GOMP_SPINCOUNT") : "(default)",
              std::getenv("OMPI_MCA_mpi_yield_when_idle") ? std::getenv("OMPI_MCA_mpi_yield_when_idle") : "(default)");
  std::vector<std::string> sizes = {"small", "large"};
  std::vector<int> threads = {1, 8}, ranks = {1, 8};
  int repeat = 3;
  std::string dir = ".", peer;
  int64_t peerMax = 1000000;
  bool write = true;
  for (int a = 1; a < argc; ++a) {
    const std::string o = argv[a];
    const bool more = a + 1 < argc;
    if (o == "--sizes" && more) {
      sizes.clear();
      for (const char* p = argv[++a]; *p;) {
        const char* e = std::strchr(p, ',');
        sizes.emplace_back(p, e ? e : p + std::strlen(p));
        p = e ? e + 1 : p + std::strlen(p);
      }
    } else if (o == "--threads" && more) {
      threads = intList(argv[++a]);
    } else if (o == "--ranks" && more) {
      ranks = intList(argv[++a]);
    } else if (o == "--repeat" && more) {
      repeat = std::max(1, std::atoi(argv[++a]));
    } else if (o == "--dir" && more) {
      dir = argv[++a];
    } else if (o == "--peer" && more) {
      peer = argv[++a];
    } else if (o == "--peer-max" && more) {
      peerMax = std::atoll(argv[++a]);
    } else if (o == "--no-write") {
      write = false;
    } else {
      std::fprintf(stderr, "unknown or incomplete option %s (see the head of amgbox.cpp)\n",
                   o.c_str());
      return 2;
    }
  }
#ifdef TETSOLVE_HAVE_PEER
  peer = peerProgram(peer);
#endif
  if (peer.empty() || access(peer.c_str(), X_OK) != 0) {
    if (!ranks.empty()) std::printf("peer program not available: type 33 only\n");
    peer.clear();
  }

  struct Summary {
    std::string size;
    int n;
    std::map<std::pair<std::string, int>, Run> best;
  };
  std::vector<Summary> summaries;
  for (const std::string& sizeText : sizes) {
    Size sz;
    if (!parseSize(sizeText, sz)) {
      std::fprintf(stderr, "size %s is neither small, large, huge nor NXxNYxNZ\n",
                   sizeText.c_str());
      return 2;
    }
    const Clock::time_point g0 = Clock::now();
    FreeSystem f;
    tetbox::Mesh mesh;
    {
      const solvfix::System s = solvfix::largeElasticBox(sz.nx, sz.ny, sz.nz, 10);
      f = freeSystem(s);
    }
    const double generated = secondsSince(g0);
    const bool withPeer = !peer.empty() && !ranks.empty() && f.n <= peerMax;
    if (write || withPeer) {
      mesh = tetbox::box(sz.nx, sz.ny, sz.nz, 10);
      if (!writeMatrixMarket(dir, f, mesh)) {
        std::fprintf(stderr, "cannot write the Matrix Market files in %s\n", dir.c_str());
        return 1;
      }
      mesh = tetbox::Mesh();
    }
    std::printf("\n%s: %dx%dx%d cubes, %zu nodes, %d free equations, %lld stored entries "
                "(upper), generated in %.1f s%s (peak memory %.2f GB)\n",
                sz.name.c_str(), sz.nx, sz.ny, sz.nz,
                static_cast<size_t>((2 * sz.nx + 1)) * (2 * sz.ny + 1) * (2 * sz.nz + 1), f.n,
                static_cast<long long>(f.stored()), generated,
                write || withPeer ? ", written" : "", peakRssGb());
    std::printf("  solver  wrk  renumber hierarchy     setup     solve     total  iters  "
                "true relres  load\n");
    Summary sum{sz.name, f.n, {}};
    for (int rep = 0; rep < repeat; ++rep) {
      std::vector<Run> runs;
      for (int t : threads) runs.push_back(solveType33(f, t)), printRun(runs.back());
      if (withPeer)
        for (int r : ranks) runs.push_back(solvePeer(peer, dir, r)), printRun(runs.back());
      for (const Run& r : runs) {
        Run& b = sum.best.try_emplace({r.solver, r.workers}, r).first->second;
        // Minimum of each stage on its own.
        b.renumber = std::min(b.renumber, r.renumber);
        b.hierarchy = std::min(b.hierarchy, r.hierarchy);
        b.setup = std::min(b.setup, r.setup);
        b.solve = std::min(b.solve, r.solve);
        b.ok = b.ok && r.ok;
      }
    }
    std::printf("  minimum of %d runs (each stage on its own):\n", repeat);
    for (auto& [key, r] : sum.best) printRun(r);
    std::printf("  peak memory of this program so far: %.2f GB\n", peakRssGb());
    auto get = [&](const char* s, int w) -> const Run* {
      const auto it = sum.best.find({s, w});
      return it == sum.best.end() ? nullptr : &it->second;
    };
    const Run* t1 = get("type33", 1);
    const Run* t8 = get("type33", 8);
    const Run* p1 = get("peer", 1);
    const Run* p8 = get("peer", 8);
    if (t1 && t8)
      std::printf("  type 33, 1 over 8 threads: set-up %.2fx, solve %.2fx, total %.2fx\n",
                  t1->setup / t8->setup, t1->solve / t8->solve, t1->total() / t8->total());
    if (t8 && p8)
      std::printf("  type 33 (8 threads) over peer (8 ranks): set-up %.2f, solve %.2f, "
                  "set-up+solve %.2f; per iteration %.1f ms against %.1f ms\n",
                  t8->setup / p8->setup, t8->solve / p8->solve, t8->total() / p8->total(),
                  1e3 * t8->solve / t8->iterations, 1e3 * p8->solve / p8->iterations);
    if (t1 && p1)
      std::printf("  type 33 (1 thread) over peer (1 rank): set-up+solve %.2f\n",
                  t1->total() / p1->total());
    summaries.push_back(sum);
  }

  if (summaries.size() > 1) {
    std::printf("\ncost per unknown (minimum set-up + solve, microseconds per equation):\n");
    std::printf("  %-8s %10s", "size", "equations");
    for (int t : threads) std::printf("  type33/%d", t);
    std::printf("\n");
    for (const Summary& s : summaries) {
      std::printf("  %-8s %10d", s.size.c_str(), s.n);
      for (int t : threads) {
        const auto it = s.best.find({"type33", t});
        std::printf("  %9.3f", it == s.best.end() ? 0.0 : 1e6 * it->second.total() / s.n);
      }
      std::printf("\n");
    }
  }
  return 0;
}
