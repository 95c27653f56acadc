// The peer of the type-33 benchmark (amgbox.cpp) and of the engine's multigrid solve
// (amgexport.cpp): BoomerAMG-preconditioned conjugate gradients of hypre on a symmetric Matrix
// Market system (the lower triangle, or the mirrored upper half the engine's export writes),
// under MPI, one V-cycle per preconditioner application. The iteration stops when
// |r| <= 2.5e-8 |b| (zero start, two-norm test). Each rank holds a contiguous slab of whole
// nodes: of the --nodes file (one node number per equation) when given, else of three
// equations each in the file's order.
//
// The default configuration is the engine's: three functions coarsened by nodes (nodal
// strength from the Frobenius norm of the 3 x 3 node blocks), strong threshold 0.5, HMIS
// coarsening, extended+i interpolation of at most 4 entries. --plain 1 leaves BoomerAMG at its
// own defaults (one function) and applies only the options given; --functions K with --dofmap
// (the component 1..K of every equation, for example the export's _iu file) makes it a
// systems AMG of K functions. --stats 1 prints hypre's set-up statistics (levels, grid and
// operator complexity). Rank 0 prints
// "peer <set-up s> <solve s> <iterations> <true relative residual> <peak GB of all ranks>".
//
//   mpirun -np R tetsolve_hyprebox A.mtx B.mtx [--plain 1] [--theta 0.5] [--nodal 1]
//          [--agg 0] [--pmax 4] [--coarsen 10] [--interp 6] [--functions 3]
//          [--dofmap IU.mtx] [--nodes NODE.mtx] [--stats 1]
#include <HYPRE.h>
#include <HYPRE_krylov.h>
#include <HYPRE_parcsr_ls.h>
#include <fcntl.h>
#include <mpi.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A read-only view of a whole file.
struct Mapped {
  const char* data = nullptr;
  size_t size = 0;
  explicit Mapped(const char* path) {
    const int fd = open(path, O_RDONLY);
    if (fd < 0) return;
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
      void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (p != MAP_FAILED) data = static_cast<const char*>(p), size = static_cast<size_t>(st.st_size);
    }
    close(fd);
  }
  ~Mapped() {
    if (data) munmap(const_cast<char*>(data), size);
  }
};

// The data lines of a Matrix Market file: comments skipped; `line` moves past each one.
const char* nextDataLine(const char* p, const char* end) {
  while (p < end && (*p == '%' || *p == '\n')) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    p = nl ? nl + 1 : end;
  }
  return p;
}

struct Triplet {
  int row, col;
  double v;
};

[[noreturn]] void fail(const char* what, const char* path) {
  std::fprintf(stderr, "tetsolve_hyprebox: %s: %s\n", path, what);
  MPI_Abort(MPI_COMM_WORLD, 1);
  std::abort();
}

// The integers of a Matrix Market array file of n entries.
std::vector<int> intArray(const char* path, long n) {
  const Mapped m(path);
  if (!m.data) fail("cannot read", path);
  const char* end = m.data + m.size;
  char* q = nullptr;
  const char* p = nextDataLine(m.data, end);
  if (std::strtol(p, &q, 10) != n) fail("not an array of the system's equations", path);
  std::strtol(q, &q, 10);
  std::vector<int> v(static_cast<size_t>(n));
  for (long i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<int>(std::strtol(q, &q, 10));
  return v;
}

// The peak resident memory of this rank in GB (the ranks' sum is what the peer needs).
double peakGb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  double mine = u.ru_maxrss / 1048576.0, all = 0.0;
  MPI_Reduce(&mine, &all, 1, MPI_DOUBLE, MPI_SUM, 0, MPI_COMM_WORLD);
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  int rank = 0, size = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  if (argc < 3) {
    if (rank == 0) std::fprintf(stderr, "usage: tetsolve_hyprebox box.mtx box_rhs.mtx [options]\n");
    MPI_Finalize();
    return 2;
  }
  // The engine configuration (the defaults below) or, with --plain, BoomerAMG's own defaults
  // with one function and only the options given.
  double theta = 0.5;
  int nodal = 1, agg = 0, pmax = 4, coarsen = 10, interp = 6, functions = 3;
  bool plain = false, given[7] = {};
  int stats = 0;
  std::string dofmap, nodefile;
  for (int a = 3; a + 1 < argc; a += 2) {
    const std::string o = argv[a];
    if (o == "--theta") theta = std::atof(argv[a + 1]), given[0] = true;
    else if (o == "--nodal") nodal = std::atoi(argv[a + 1]), given[1] = true;
    else if (o == "--agg") agg = std::atoi(argv[a + 1]), given[2] = true;
    else if (o == "--pmax") pmax = std::atoi(argv[a + 1]), given[3] = true;
    else if (o == "--coarsen") coarsen = std::atoi(argv[a + 1]), given[4] = true;
    else if (o == "--interp") interp = std::atoi(argv[a + 1]), given[5] = true;
    else if (o == "--functions") functions = std::atoi(argv[a + 1]), given[6] = true;
    else if (o == "--plain") plain = std::atoi(argv[a + 1]) != 0;
    else if (o == "--dofmap") dofmap = argv[a + 1];
    else if (o == "--nodes") nodefile = argv[a + 1];
    else if (o == "--stats") stats = std::atoi(argv[a + 1]);
    else fail("unknown option", o.c_str());
  }
  if (plain && !given[6]) functions = 1;
  const auto use = [&](int k) { return !plain || given[k]; };

  // Every rank reads the file and keeps the rows of its slab, both triangles.
  const Mapped m(argv[1]);
  if (!m.data) fail("cannot read", argv[1]);
  const char* end = m.data + m.size;
  const char* p = nextDataLine(m.data, end);
  char* q = nullptr;
  const long n = std::strtol(p, &q, 10);
  std::strtol(q, &q, 10);
  const long entries = std::strtol(q, &q, 10);
  if (n <= 0) fail("holds no equation", argv[1]);
  // Slabs of whole nodes: of the node file when given (a node's equations stay together),
  // else of three equations each.
  std::vector<int> nodeOf;
  if (!nodefile.empty()) nodeOf = intArray(nodefile.c_str(), n);
  else if (functions > 1 && n % 3 != 0) fail("not a system of whole nodes of three equations", argv[1]);
  const auto slabStart = [&](int r) -> long {
    if (nodeOf.empty()) {
      const long unit = functions > 1 ? 3 : 1;
      return unit * ((n / unit) * r / size);
    }
    long t = n * r / size;
    while (t > 0 && t < n && nodeOf[t] == nodeOf[t - 1]) ++t;
    return t;
  };
  const int lo = static_cast<int>(slabStart(rank));
  const int hi = static_cast<int>(slabStart(rank + 1)) - 1;
  std::vector<Triplet> mine;
  mine.reserve(static_cast<size_t>(2 * entries / size + 1024));
  for (long e = 0; e < entries; ++e) {
    const int i = static_cast<int>(std::strtol(q, &q, 10)) - 1;
    const int j = static_cast<int>(std::strtol(q, &q, 10)) - 1;
    const double v = std::strtod(q, &q);
    if (i >= lo && i <= hi) mine.push_back({i, j, v});
    if (i != j && j >= lo && j <= hi) mine.push_back({j, i, v});
  }
  std::sort(mine.begin(), mine.end(), [](const Triplet& a, const Triplet& b) {
    return a.row != b.row ? a.row < b.row : a.col < b.col;
  });
  const int local = hi - lo + 1;
  std::vector<int> ncols(local, 0), rows(local), cols(mine.size()), diag(local, 0), offd(local, 0);
  std::vector<double> vals(mine.size());
  for (size_t k = 0; k < mine.size(); ++k) {
    const int r = mine[k].row - lo;
    ++ncols[r];
    (mine[k].col >= lo && mine[k].col <= hi ? diag : offd)[r]++;
    cols[k] = mine[k].col;
    vals[k] = mine[k].v;
  }
  mine = std::vector<Triplet>();
  for (int r = 0; r < local; ++r) rows[r] = lo + r;

  std::vector<double> b(local);
  {
    const Mapped mb(argv[2]);
    if (!mb.data) fail("cannot read", argv[2]);
    const char* t = nextDataLine(mb.data, mb.data + mb.size);
    std::strtol(t, &q, 10);
    std::strtol(q, &q, 10);
    for (long i = 0; i < n; ++i) {
      const double v = std::strtod(q, &q);
      if (i >= lo && i <= hi) b[i - lo] = v;
    }
  }

  HYPRE_Init();
  HYPRE_IJMatrix A;
  HYPRE_IJMatrixCreate(MPI_COMM_WORLD, lo, hi, lo, hi, &A);
  HYPRE_IJMatrixSetObjectType(A, HYPRE_PARCSR);
  HYPRE_IJMatrixSetDiagOffdSizes(A, diag.data(), offd.data());
  HYPRE_IJMatrixInitialize(A);
  HYPRE_IJMatrixSetValues(A, local, ncols.data(), rows.data(), cols.data(), vals.data());
  HYPRE_IJMatrixAssemble(A);
  HYPRE_ParCSRMatrix parA;
  HYPRE_IJMatrixGetObject(A, reinterpret_cast<void**>(&parA));
  cols = std::vector<int>();
  vals = std::vector<double>();

  auto vector = [&](const double* values, HYPRE_IJVector& v, HYPRE_ParVector& par) {
    HYPRE_IJVectorCreate(MPI_COMM_WORLD, lo, hi, &v);
    HYPRE_IJVectorSetObjectType(v, HYPRE_PARCSR);
    HYPRE_IJVectorInitialize(v);
    HYPRE_IJVectorSetValues(v, local, rows.data(), values);
    HYPRE_IJVectorAssemble(v);
    HYPRE_IJVectorGetObject(v, reinterpret_cast<void**>(&par));
  };
  const std::vector<double> zero(local, 0.0);
  HYPRE_IJVector vb, vx, vr;
  HYPRE_ParVector pb, px, pr;
  vector(b.data(), vb, pb);
  vector(zero.data(), vx, px);
  vector(b.data(), vr, pr);

  HYPRE_Solver pcg, amg;
  HYPRE_ParCSRPCGCreate(MPI_COMM_WORLD, &pcg);
  HYPRE_PCGSetMaxIter(pcg, 2000);
  HYPRE_PCGSetTol(pcg, 2.5e-8);
  HYPRE_PCGSetTwoNorm(pcg, 1);
  HYPRE_PCGSetPrintLevel(pcg, 0);
  HYPRE_PCGSetLogging(pcg, 1);
  HYPRE_BoomerAMGCreate(&amg);
  if (functions > 1) {
    HYPRE_BoomerAMGSetNumFunctions(amg, functions);
    // The function of each local row: its component from the dof map (IU - 1), else the
    // position in its node of three. hypre keeps and frees the array.
    std::vector<int> iu;
    if (!dofmap.empty()) iu = intArray(dofmap.c_str(), n);
    auto* dof = static_cast<HYPRE_Int*>(std::malloc(sizeof(HYPRE_Int) * (local > 0 ? local : 1)));
    for (int r = 0; r < local; ++r) {
      const int f = iu.empty() ? (lo + r) % 3 : iu[lo + r] - 1;
      if (f < 0 || f >= functions) fail("a component outside the functions", dofmap.c_str());
      dof[r] = f;
    }
    HYPRE_BoomerAMGSetDofFunc(amg, dof);
  }
  if (use(1)) HYPRE_BoomerAMGSetNodal(amg, nodal);
  if (use(0)) HYPRE_BoomerAMGSetStrongThreshold(amg, theta);
  if (use(4)) HYPRE_BoomerAMGSetCoarsenType(amg, coarsen);
  if (use(5)) HYPRE_BoomerAMGSetInterpType(amg, interp);
  if (use(3)) HYPRE_BoomerAMGSetPMaxElmts(amg, pmax);
  if (use(2)) HYPRE_BoomerAMGSetAggNumLevels(amg, agg);
  HYPRE_BoomerAMGSetMaxIter(amg, 1);
  HYPRE_BoomerAMGSetTol(amg, 0.0);
  HYPRE_BoomerAMGSetPrintLevel(amg, stats);
  HYPRE_PCGSetPrecond(pcg, reinterpret_cast<HYPRE_PtrToSolverFcn>(HYPRE_BoomerAMGSolve),
                      reinterpret_cast<HYPRE_PtrToSolverFcn>(HYPRE_BoomerAMGSetup), amg);

  MPI_Barrier(MPI_COMM_WORLD);
  const double t0 = MPI_Wtime();
  HYPRE_ParCSRPCGSetup(pcg, parA, pb, px);
  MPI_Barrier(MPI_COMM_WORLD);
  const double t1 = MPI_Wtime();
  HYPRE_ParCSRPCGSolve(pcg, parA, pb, px);
  MPI_Barrier(MPI_COMM_WORLD);
  const double t2 = MPI_Wtime();
  int iterations = 0;
  HYPRE_PCGGetNumIterations(pcg, &iterations);

  // The true residual b - A x.
  HYPRE_ParCSRMatrixMatvec(-1.0, parA, px, 1.0, pr);
  double rr = 0.0, bb = 0.0;
  HYPRE_ParVectorInnerProd(pr, pr, &rr);
  HYPRE_ParVectorInnerProd(pb, pb, &bb);
  const double peak = peakGb();
  if (rank == 0)
    std::printf("peer %.6f %.6f %d %.6e %.4f\n", t1 - t0, t2 - t1, iterations, std::sqrt(rr / bb),
                peak);

  HYPRE_BoomerAMGDestroy(amg);
  HYPRE_ParCSRPCGDestroy(pcg);
  HYPRE_IJVectorDestroy(vr);
  HYPRE_IJVectorDestroy(vx);
  HYPRE_IJVectorDestroy(vb);
  HYPRE_IJMatrixDestroy(A);
  HYPRE_Finalize();
  MPI_Finalize();
  return 0;
}
