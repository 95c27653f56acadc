// The SSOR preconditioner kernels.
#include "krylov/ssor.h"

#include <omp.h>

#include <algorithm>
#include <mutex>

#include "front/alloc.h"
#include "front/screen.h"

namespace amg {

namespace {

// Applies a symmetric Gauss-Seidel preconditioner in three forms: full rows in natural order, the
// upper half of a symmetric matrix, and full rows in partition order with threads. The
// natural-order form keeps its forward result in ZVEC and tells the triangles apart by column,
// while the partitioned form relaxes ZOUT in place through relaxRow. All of them divide by the
// first stored entry of a row, so the diagonal must stand there and be nonzero.
struct Rows {
  F1<const double> A;
  F1<const int> JA, IA;
};

// The forward and backward sweeps of full rows with the relaxation factor OMEGA (1 or 1.3).
void ssorFull(double* ZOUT_, const double* R_, int N, const Rows& M, double* ZVEC_, double OMEGA) {
  F1<double> ZOUT(ZOUT_), ZVEC(ZVEC_);
  F1<const double> R(R_);
  const bool relaxed = OMEGA != 1.0;
  for (int i = 1; i <= N; ++i) {
    double s = 0.0;
    // The whole row is scanned because the entries after the diagonal need not be sorted; columns
    // below i already have their ZVEC.
    for (int k = M.IA(i); k <= M.IA(i + 1) - 1; ++k)
      if (M.JA(k) < i) s = s + M.A(k) * ZVEC(M.JA(k));
    // With R(i) = 10, s = 4 and a diagonal of 2 the plain result is 3, and the factor 1.3 makes it
    // 3.9.
    ZVEC(i) = relaxed ? ((R(i) - s) * OMEGA) / M.A(M.IA(i)) : (R(i) - s) / M.A(M.IA(i));
  }
  for (int i = N; i >= 1; --i) {
    double s = 0.0;
    for (int k = M.IA(i); k <= M.IA(i + 1) - 1; ++k)
      if (M.JA(k) > i) s = s + M.A(k) * ZOUT(M.JA(k));
    // From ZVEC(i) = 3.9, s = 2 and a diagonal of 2, the plain step gives 2.9; with 1.3 it is -0.3
    // * 3.9 + 2.9 * 1.3 = 2.6.
    ZOUT(i) = relaxed ? (1.0 - OMEGA) * ZVEC(i) + (ZVEC(i) - s / M.A(M.IA(i))) * OMEGA
                      : ZVEC(i) - s / M.A(M.IA(i));
  }
}

// The relaxation of row i with every off-diagonal entry; returns the row's sum.
double relaxRow(const Rows& M, F1<const double> R, F1<double> ZOUT, int i) {
  double s = 0.0;
  for (int k = M.IA(i) + 1; k <= M.IA(i + 1) - 1; ++k) s = s + M.A(k) * ZOUT(M.JA(k));
  ZOUT(i) = (R(i) - s) / M.A(M.IA(i));
  return s;
}

}  // namespace

void SSORAPLY(double* ZOUT, const double* R, const int& N, const double* A, const int& /*NP1*/,
              const int& /*NNZ*/, const int* JA, const int* IA, double* ZVEC) {
  // The braces follow the field order of Rows: JA comes before IA, and swapping them would still
  // compile.
  ssorFull(ZOUT, R, N, {F1<const double>(A), F1<const int>(JA), F1<const int>(IA)}, ZVEC, 1.0);
}

void SSORAPLY13(double* ZOUT, const double* R, const int& N, const double* A, const int& /*NP1*/,
                const int& /*NNZ*/, const int* JA, const int* IA, double* ZVEC) {
  ssorFull(ZOUT, R, N, {F1<const double>(A), F1<const int>(JA), F1<const int>(IA)}, ZVEC, 1.3);
}

void SSORAPLYH(double* ZOUT_, const double* R_, const int& N, const double* A_, const int& /*NP1*/,
               const int& /*NNZ*/, const int* JA_, const int* IA_, double* ZVEC_, double* RSUM_) {
  F1<double> ZOUT(ZOUT_), ZVEC(ZVEC_), RSUM(RSUM_);
  F1<const double> R(R_), A(A_);
  F1<const int> JA(JA_), IA(IA_);
  // Row 1 and row N are handled outside the loops, so an empty system has to leave first.
  if (N < 1) return;
  ZVEC(1) = R(1) / A(IA(1));
  for (int i = 1; i <= N - 1; ++i) {
    // Once ZVEC(i) is known, its products are pushed to the later rows. RSUM(i + 1) is therefore
    // complete when the next line reads it, as its contributions come from rows 1 to i.
    for (int k = IA(i) + 1; k <= IA(i + 1) - 1; ++k) RSUM(JA(k)) = A(k) * ZVEC(i) + RSUM(JA(k));
    ZVEC(i + 1) = (R(i + 1) - RSUM(i + 1)) / A(IA(i + 1));
  }
  ZOUT(N) = ZVEC(N);
  for (int i = N - 1; i >= 1; --i) {
    double s = 0.0;
    for (int k = IA(i) + 1; k <= IA(i + 1) - 1; ++k) s = s + A(k) * ZOUT(JA(k));
    ZOUT(i) = ZVEC(i) - s / A(IA(i));
  }
}

void PRSSOR_P8(double* ZOUT_, const double* R_, const int& N, const double* A, const int& /*NP1*/,
               const int& /*NNZ*/, const int* JA, const int* IA, double* /*ZVEC*/, const int* NGP_,
               const int* IDGPF_, const int* IDGPL_, const int& LDG, const int& NPART,
               const int& NBSLOT, const int& ITERINF, int& IDERROR) {
  const Rows M{F1<const double>(A), F1<const int>(JA), F1<const int>(IA)};
  F1<double> ZOUT(ZOUT_);
  F1<const double> R(R_);
  F1<const int> NGP(NGP_), IDGPL(IDGPL_);
  F2<const int> IDGPF(IDGPF_, LDG);
  // relaxRow reads all off-diagonal columns, so rows not yet visited must count as zero in the
  // forward pass.
  for (int i = 1; i <= N; ++i) ZOUT(i) = 0.0;
  Alloc1<double> SUMY;
  if (!allocChecked(SUMY, NPART, "PRSSOR_P8 SUMY", ITERINF, IDERROR)) return;
  // The lower bound of 1 keeps the team size valid when NPART is 0.
  const int team = std::max(1, std::min(NPART, omp_get_max_threads()));
  std::mutex screen;

  // Forward over the interiors, one part per thread (the parts are uncoupled).
#pragma omp parallel for num_threads(team) schedule(static)
  for (int p = 1; p <= NPART; ++p)
    for (int j = 1; j <= NGP(p); ++j) {
      const int i = IDGPF(j, p);
      // Zero is skipped as well as negative rows. The lock keeps messages from several threads
      // apart.
      if (i < 1) {
        std::lock_guard<std::mutex> lock(screen);
        WRITE(kScreen, "*", j, p);
        continue;
      }
      SUMY(p) = relaxRow(M, R, ZOUT, i);
    }
  // The boundary rows forward, then backward.
  for (int j = 1; j <= NGP(NBSLOT); ++j) relaxRow(M, R, ZOUT, IDGPL(j));
  // The last boundary row is relaxed twice in a row; nothing it reads has changed in between, so
  // the second time repeats its value.
  for (int j = NGP(NBSLOT); j >= 1; --j) relaxRow(M, R, ZOUT, IDGPL(j));
    // Backward over the interiors.
#pragma omp parallel for num_threads(team) schedule(static)
  for (int p = 1; p <= NPART; ++p)
    for (int j = NGP(p); j >= 1; --j) {
      const int i = IDGPF(j, p);
      // The forward pass has already reported these positions, so they are passed over silently.
      if (i < 1) continue;
      SUMY(p) = relaxRow(M, R, ZOUT, i);
    }
}

}  // namespace amg
