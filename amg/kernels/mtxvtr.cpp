// Matrix-vector products over full rows, upper halves and the whole-matrix partition.
#include "kernels/mtxvtr.h"

#include <omp.h>

#include <algorithm>

#include "front/context.h"

namespace amg {

namespace {

// Rows above this count are shared among the threads in MTXVTRMLT.
constexpr int kSerialRows = 10000;

struct Matrix {
  F1<const double> A;
  F1<const int> JA, IA;
};

// The gather of row i: A(IA(i)) X(i) + the other entries times X at their columns.
double gatherRow(const Matrix& M, F1<const double> X, int i) {
  double s = M.A(M.IA(i)) * X(i);
  for (int p = M.IA(i) + 1; p <= M.IA(i + 1) - 1; ++p) s = s + M.A(p) * X(M.JA(p));
  return s;
}

// The symmetric row i of an upper half: each entry adds its mirror into Y at its column, then
// the row sum into Y(i). The views and the row's bounds are read once into locals: under
// -fno-strict-aliasing each store into Y might otherwise change them, and they were read again
// for every entry.
void symmetricRow(const Matrix& M, F1<const double> X, F1<double> Y, int i) {
  const F1<const double> A = M.A;
  const F1<const int> JA = M.JA;
  const int first = M.IA(i), last = M.IA(i + 1) - 1;
  const double xi = X(i);
  double s = A(first) * xi;
  for (int p = first + 1; p <= last; ++p) {
    const int c = JA(p);
    const double a = A(p);
    Y(c) = Y(c) + a * xi;
    s = s + X(c) * a;
  }
  Y(i) = Y(i) + s;
}

// The interior rows of part p in list order.
void partRows(const Matrix& M, F1<const double> X, F1<double> Y, F1<const int> NGP,
              F2<const int> IDGPF, int p) {
  for (int k = 1; k <= NGP(p); ++k) symmetricRow(M, X, Y, IDGPF(k, p));
}

// Block row j of the boundary block: its diagonal (local column) and its other entries (global
// columns) times X, into Y at the block row's equation.
void blockRow(const JsGraphGroup& G, F1<const double> X, F1<double> Y, int j) {
  F1<const double> ABKCG(G.ABKCG.data());
  F1<const int> IABKCG(G.IABKCG.data()), JABKCG(G.JABKCG.data()), IDABKCG(G.IDABKCG.data());
  const int r = IDABKCG(j);
  double s = ABKCG(IABKCG(j)) * X(r);
  for (int q = IABKCG(j) + 1; q <= IABKCG(j + 1) - 1; ++q) s = s + ABKCG(q) * X(JABKCG(q));
  Y(r) = Y(r) + s;
}

// The team of a partition product: one thread per part, at most the current thread count (a
// part count fixed by the problem does not oversubscribe a smaller run; the parts are dealt out
// statically, so the result is the same on any team).
int partTeam(int NPART) {
  return std::max(1, std::min(NPART, omp_get_max_threads()));
}

struct PartLists {
  F1<const int> NGP;
  F2<const int> IDGPF;
};

PartLists partLists(const JsGraphGroup& G) {
  return {F1<const int>(G.NGP.data()), F2<const int>(G.IDGPF.data(), G.IDGPF.ld())};
}

}  // namespace

void MTXVTRMLT(const int& N, const double* A, const int* JA, const int* IA, const double* X_,
               double* Y_, const int& NTHRW) {
  const Matrix M{F1<const double>(A), F1<const int>(JA), F1<const int>(IA)};
  F1<const double> X(X_);
  F1<double> Y(Y_);
  if (N <= kSerialRows || NTHRW == 1) {
    for (int i = 1; i <= N; ++i) Y(i) = gatherRow(M, X, i);
    return;
  }
#pragma omp parallel for num_threads(NTHRW) schedule(static)
  for (int i = 1; i <= N; ++i) Y(i) = gatherRow(M, X, i);
}

void MTXVTRMH(const int& N, const double* A, const int* JA, const int* IA, const double* X_,
              double* Y_) {
  const Matrix M{F1<const double>(A), F1<const int>(JA), F1<const int>(IA)};
  F1<const double> X(X_);
  F1<double> Y(Y_);
  for (int i = 1; i <= N; ++i) symmetricRow(M, X, Y, i);
}

void MTXVTRMLTH_P8(const int& /*N*/, const double* A, const int* JA, const int* IA,
                   const double* X_, double* Y_, const int& NPART, const int& NBSLOT) {
  const Matrix M{F1<const double>(A), F1<const int>(JA), F1<const int>(IA)};
  F1<const double> X(X_);
  F1<double> Y(Y_);
  const JsGraphGroup& G = amgContext().JSGRAPH;
  const PartLists L = partLists(G);
  const int team = partTeam(NPART);
#pragma omp parallel for num_threads(team) schedule(static)
  for (int p = 1; p <= NPART; ++p) partRows(M, X, Y, L.NGP, L.IDGPF, p);
  F1<const int> IDGPL(G.IDGPL.data());
  for (int k = 1; k <= L.NGP(NBSLOT); ++k) symmetricRow(M, X, Y, IDGPL(k));
}

void MTXVTRM_P8(const int& /*N*/, const double* A, const int* JA, const int* IA, const double* X_,
                double* Y_, const int& NPART) {
  const Matrix M{F1<const double>(A), F1<const int>(JA), F1<const int>(IA)};
  F1<const double> X(X_);
  F1<double> Y(Y_);
  const JsGraphGroup& G = amgContext().JSGRAPH;
  const PartLists L = partLists(G);
  F1<const int> ILBKSCG(G.ILBKSCG.data());
  const int groups = NPART < G.NBKCG ? NPART : G.NBKCG;
  const int team = partTeam(NPART);
#pragma omp parallel num_threads(team)
  {
#pragma omp for schedule(static)
    for (int p = 1; p <= NPART; ++p) partRows(M, X, Y, L.NGP, L.IDGPF, p);
#pragma omp for schedule(static)
    for (int g = 1; g <= groups; ++g)
      for (int j = ILBKSCG(g); j <= ILBKSCG(g + 1) - 1; ++j) blockRow(G, X, Y, j);
  }
}

void MTXVTRM_P8_TMP(const int& /*N*/, const double* A, const int* JA, const int* IA,
                    const double* X_, double* Y_, const int& NPART) {
  const Matrix M{F1<const double>(A), F1<const int>(JA), F1<const int>(IA)};
  F1<const double> X(X_);
  F1<double> Y(Y_);
  const JsGraphGroup& G = amgContext().JSGRAPH;
  const PartLists L = partLists(G);
  const int rows = G.NBKCG;
#pragma omp parallel
  {
#pragma omp for schedule(static)
    for (int p = 1; p <= NPART; ++p) partRows(M, X, Y, L.NGP, L.IDGPF, p);
#pragma omp for schedule(static)
    for (int j = 1; j <= rows; ++j) blockRow(G, X, Y, j);
  }
}

}  // namespace amg
