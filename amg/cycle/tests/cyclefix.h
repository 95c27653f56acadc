// Hand-made hierarchies of one component for the tests of the solution phase, in the
// library's layout, with strip partitions, boundary blocks, transposed tables and coarsest LU
// factors built here from their definitions; and the dense reference computations the tests
// compare with (Gauss-Seidel in a given row order, Pᵀ, P, an exact coarsest solve).
//
// Coarsening of a level (local rows 1 .. n): rows in ascending order, a row not yet marked
// becomes a C point and marks its neighbours F; the coarse rows are the C points in order. F
// point i interpolates from its C neighbours j with weight a_ij / sum of its C couplings (when
// that sum is 0: -a_ij / a_ii). A_c = Pᵀ A P with its diagonal first and the rest ascending.
// Partitioned levels (1 .. NLVPT): part of row i = 1 + (i - 1) NP / n (or by the partitioner);
// a row coupled to another part is a boundary row; the boundary positions of the level are cut
// the same way into NP boundary parts (or the partitioner cuts the graph of their couplings),
// and a position coupled to a boundary row of another boundary part goes to the remainder. Boundary
// rows are stored diagonal, couplings to boundary rows of the level, the rest (IBKEND at the end of
// the first group, LEND at the row's end).
#pragma once

#include <functional>
#include <vector>

#include "cycle/solamgp.h"
#include "testsupport/sparsegen.h"

namespace cyctest {

// A dense column-major matrix, 1-based.
struct Dense {
  int rows = 0, cols = 0;
  std::vector<double> v;
  Dense() = default;
  Dense(int r, int c) : rows(r), cols(c), v(static_cast<size_t>(r) * c, 0.0) {}
  double& operator()(int i, int j) { return v[(i - 1) + static_cast<size_t>(j - 1) * rows]; }
  double operator()(int i, int j) const { return v[(i - 1) + static_cast<size_t>(j - 1) * rows]; }
};

struct HierOptions {
  int nlev = 3;    // levels wanted (fewer when the coarsening stops first)
  int nparts = 0;  // parts of the partitioned levels (0: no partitions)
  int nlvpt = 0;   // levels 1 .. nlvpt carry partitions
  bool coverTables = true;
  int luflag = 2;
  bool denseRefs = true;  // keep the dense level matrices and interpolations
  int minCoarse = 0;      // no coarsening of a level of at most this many rows
  // The part of level-1 row i (1 .. nparts); empty: strips of the row numbers.
  std::function<int(int i)> part1;
  // Every partitioned level and its boundary rows cut by the library's partitioner adapter
  // (KMETBK) instead of strips (part1 still decides level 1 when given).
  bool metis = false;
};

// The benchmarks' hierarchy: up to 20 levels, no coarsening below 400 rows, 16 parts cut by the
// partitioner on levels 1 .. 6, no dense copies.
inline HierOptions benchHierOptions() {
  HierOptions o;
  o.nlev = 20;
  o.nparts = 16;
  o.nlvpt = 6;
  o.minCoarse = 400;
  o.denseRefs = false;
  o.metis = true;
  return o;
}

// The remainder tests' hierarchy: 8 parts cut by the partitioner on levels 1 .. nlvpt, no
// dense copies (3-D Poisson, 14^3, in the tests that use it).
inline HierOptions remainderHierOptions(int nlev, int nlvpt) {
  HierOptions o;
  o.nlev = nlev;
  o.nparts = 8;
  o.nlvpt = nlvpt;
  o.metis = true;
  o.denseRefs = false;
  return o;
}

struct Hier {
  int NLEV = 0, MAPOFF = 1, NR = 0;
  std::vector<int> n;  // n[l]: rows of level l (n[0] unused)
  std::vector<int> IA, JA, IWF, LEND, IMNA0, IMXA0, IMNAW, IMXAW;
  std::vector<double> A;
  std::vector<Dense> Al, Pl;  // Al[l] n_l x n_l, Pl[l] n_l x n_{l+1}
  int NPART = 0, NLVPT = 0, NMAX = 1, NMAXL = 1;
  std::vector<int> NBP, IDBP, NBPL, IDBPL, NBPX, IDBPX, NBPXL, IDBPXL, IBKEND, IADLBK, JADLBK;
  std::vector<double> ADLBK;
  std::vector<int> IWT, JRC, IKF;
  std::vector<double> ARC;
  int IWTSTR = 1, IWTEND = 0;
  std::vector<double> AU, AL;
  std::vector<int> IAU, JAU, IAL, JAL, IPVT;
  int LUFLAG = 2;

  // Per-level and per-position arrays hold element i at [i - 1], as the routines read them.
  int offset(int l) const { return IMNA0[l - 1] - 1; }
  // The rows of level l in the order of a forward P8 sweep (global numbers): the interiors of
  // parts 1 .. NP, then the boundary rows (NB <= nbndser) or the boundary parts and the
  // remainder.
  std::vector<int> p8Order(int l, int nbndser) const;
  // The number of boundary rows of a partitioned level l.
  int boundaryCount(int l) const { return NBPL[l] - NBPL[l - 1]; }
};

Hier buildHier(const testsupport::SparseRows& level1, const HierOptions& o);

// The arrays of one run in the family's type, the slots and vectors the cycle writes, and the
// argument record over them.
template <class T>
struct HierRun {
  explicit HierRun(const Hier& h);
  const Hier& h;
  std::vector<T> A, ADLBK, ARC, UVAL, RHS;
  std::vector<int> IA, IWF;
  int JRESUME = 0, KSKIP = 0, IDERROR = 0;
  amg::SolAmgpArgs<T> args(int nthbk, int iparsw = 1);
  // Level-1 right-hand side set from doubles, rest of RHS and UVAL cleared.
  void setRhs(const std::vector<double>& f);
  std::vector<double> result() const;  // level-1 UVAL as doubles
};

// Copies the hierarchy into component K's arrays of the library context (family T), with its
// equation list ID (n[1] equation numbers) and its work vector left unallocated. NMAX, NMAXL,
// IWTSTR, IWTEND, NTHBK and IPORD are created (six entries) when they are not there yet.
template <class T>
void installComponent(int K, const Hier& h, const std::vector<int>& id);

// Dense reference steps, local numbering of a level (order: local rows).
void gsSweep(const Dense& A, std::vector<double>& u, const std::vector<double>& f,
             const std::vector<int>& order);
std::vector<double> solveDense(Dense A, std::vector<double> b);
std::vector<double> residual(const Dense& A, const std::vector<double>& u,
                             const std::vector<double>& f);
std::vector<double> applyPT(const Dense& P, const std::vector<double>& r);  // Pᵀ r
std::vector<double> applyP(const Dense& P, const std::vector<double>& x);   // P x

// The V-cycle of the hierarchy in double on dense matrices: levels 1 .. kpar are swept in the
// P8 order (nbndser), deeper ones in ascending order; injection levels of itrans; exact
// coarsest solve.
std::vector<double> refCycle(const Hier& h, const std::vector<double>& f, int kpar, int nbndser,
                             int itrans);

// The diagonal of m alone (one stored entry per row): a component the set-up finds diagonal.
testsupport::SparseRows diagonalOf(const testsupport::SparseRows& m);

// A reproducible vector of n values in (-1, 1).
std::vector<double> randomVector(int n, unsigned seed);

// The largest |x - y| relative to the largest |y|.
double relDiff(const std::vector<double>& x, const std::vector<double>& y);

}  // namespace cyctest
