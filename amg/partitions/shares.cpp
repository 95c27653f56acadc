// Thread shares of the solution components and the part counts.
#include "partitions/shares.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>

#include "unitio/fview.h"

namespace amg {

namespace {

// Six working values, 1-based.
using Six = std::array<int64_t, 7>;

// Ranks W(1 .. N) (sizes, at least 0): when the smallest is at most N every size is shifted by
// N + 1 so that it exceeds every rank; then rank i = 1 .. N goes to the largest entry above i,
// the lowest component on ties. IPORD(rank) = component.
void rankBySize(int N, Six& W, F1<int> IPORD) {
  int64_t smallest = W[1];
  for (int k = 2; k <= N; ++k) smallest = std::min(smallest, W[k]);
  if (smallest <= N)
    for (int k = 1; k <= N; ++k) W[k] += N + 1;
  for (int i = 1; i <= N; ++i) {
    int best = 0;
    for (int k = 1; k <= N; ++k)
      if (W[k] > i && (best == 0 || W[k] > W[best])) best = k;
    assert(best != 0);
    W[best] = i;
  }
  for (int i = 1; i <= N; ++i) IPORD(i) = 0;
  for (int k = 1; k <= N; ++k) IPORD(static_cast<int>(W[k])) = k;
}

// The first shares of N components (N >= 2) on T threads in component order; returns the part
// count d before the cap.
int firstShares(int N, int T, F1<int> NTHBK) {
  for (int k = 1; k <= N; ++k) NTHBK(k) = 0;
  if (N < T) {
    const int e = T / N, r = T % N;
    NTHBK(1) = e + r;
    for (int k = 2; k <= N; ++k) NTHBK(k) = e;
    if (r == 0) return e;
    const int h = (e + r) / (N - 1);
    if (h > 0) return std::max(e + h, e + r);
    NTHBK(1) = e;
    for (int k = 1; k <= r; ++k) NTHBK(k) += 1;
    return e + 1;
  }
  const int r = N % T, q = N - r;
  for (int k = 1; k <= q; ++k) NTHBK(k) = 1;
  if (r > 0) {
    const int e = T / r, s = T % r;
    for (int k = q + 1; k <= q + s; ++k) NTHBK(k) = e + 1;
    for (int k = q + s + 1; k <= N; ++k) NTHBK(k) = e;
  }
  int d = 0;
  for (int k = 1; k <= N; ++k) d = std::max(d, NTHBK(k));
  return d;
}

// The grouping numbers of the final shares.
struct Grouping {
  int NCLAST = 0, NCBASE = 0, NTHBASE = 0, NTHADD = 0;
};

// The final shares of N ranked components (N >= 2) on T threads; returns d before the cap.
int finalShares(int N, int T, F1<const int> IPORD, F1<int> NTHBK, Grouping& g) {
  if (N >= T) {
    g = {N % T, N, 1, 0};
    const int r = g.NCLAST;
    for (int i = 1; i <= N - r; ++i) NTHBK(IPORD(i)) = 1;
    if (r > 0) {
      const int h = T / r, s = T % r;
      for (int i = N - r + 1; i <= N - r + s; ++i) NTHBK(IPORD(i)) = h + 1;
      for (int i = N - r + s + 1; i <= N; ++i) NTHBK(IPORD(i)) = h;
    }
    int d = 0;
    for (int k = 1; k <= N; ++k) d = std::max(d, NTHBK(k));
    return d;
  }
  const int gsh = T / N;
  g = {0, N - 1, gsh, 0};
  const int a = T - (N - 1) * gsh;
  NTHBK(IPORD(1)) = a;
  for (int i = 2; i <= N; ++i) NTHBK(IPORD(i)) = gsh;
  if (T % N == 0) return gsh;
  const int h = a / (N - 1);
  g.NTHADD = h;
  if (h > 0) return std::max(gsh + h, a);
  NTHBK(IPORD(1)) = gsh;
  for (int i = 1; i <= a - gsh; ++i) NTHBK(IPORD(i)) += 1;
  return gsh + 1;
}

}  // namespace

int NOMINALTHREADS(int NEQ) {
  return NEQ >= 1000 ? 16 : 1;
}

void NPARTMIN(const int& NREQ, const int& NTHREAD, int& NPART, const int& NPMAX) {
  NPART = NREQ <= 0 ? 1 : std::min(NTHREAD, NPMAX);
}

void NTHSPLIT(const int& NCOMP, const int& NTHREAD, const int& NPMAX, int* NTHBK_, const int& NPART,
              int& NP, const int& IAMGPRE, const int& NTHNOM) {
  assert(NCOMP >= 1 && NCOMP <= 6 && NTHREAD >= 1 && NTHNOM >= 1);
  F1<int> NTHBK(NTHBK_);
  if (IAMGPRE > 0 || NCOMP == 1) {
    for (int k = 1; k <= NCOMP; ++k) NTHBK(k) = 0;
    NP = std::min(NPMAX, NPART);
    return;
  }
  std::array<int, 6> nominal{};
  const int d = firstShares(NCOMP, NTHNOM, F1<int>(nominal.data()));
  firstShares(NCOMP, NTHREAD, NTHBK);
  NP = std::min(d, NPMAX);
}

void NTHBKORD(const int& NCOMP, const int& NTHREAD, int* NTHSTUP_, int* IPORD_, const int& NSIZE1,
              const int& NSIZE2, const int& NSIZE3, const int& NSIZE4, const int& NSIZE5,
              const int& NSIZE6) {
  assert(NCOMP >= 1 && NCOMP <= 6 && NTHREAD >= 1);
  F1<int> NTHSTUP(NTHSTUP_), IPORD(IPORD_);
  const int N = NCOMP;
  const int sizes[6] = {NSIZE1, NSIZE2, NSIZE3, NSIZE4, NSIZE5, NSIZE6};
  Six W{};
  for (int k = 1; k <= N; ++k) W[k] = std::max(sizes[k - 1], 0);
  rankBySize(N, W, IPORD);
  const int M = NTHREAD - 1;
  if (N >= M) {
    for (int k = 1; k <= N; ++k) NTHSTUP(k) = 1;
    return;
  }
  const int q = M / N;
  NTHSTUP(IPORD(1)) = M - (N - 1) * q;
  for (int i = 2; i <= N; ++i) NTHSTUP(IPORD(i)) = q;
}

void NTHBKORD2(const int& NCOMP, const int& NTHREAD, const int& NPMAX, int* IPORD_, int* NTHBK_,
               int& NCLAST, int& NCBASE, int& NTHBASE, int& NTHADD, const int& NPART, int& NP,
               const int& IAMGPRE, const int& NTHNOM) {
  assert(NCOMP >= 1 && NCOMP <= 6 && NTHREAD >= 1 && NTHNOM >= 1);
  F1<int> IPORD(IPORD_), NTHBK(NTHBK_);
  const int N = NCOMP;
  if (IAMGPRE > 0 || N == 1) {
    NP = std::min(NPMAX, NPART);
    for (int k = 1; k <= N; ++k) NTHBK(k) = NTHREAD;
    return;
  }
  Six W{};
  for (int k = 1; k <= N; ++k) W[k] = std::max(NTHBK(k), 0);
  rankBySize(N, W, IPORD);
  std::array<int, 6> nominal{};
  Grouping unused, g;
  const int d = finalShares(N, NTHNOM, F1<const int>(IPORD_), F1<int>(nominal.data()), unused);
  finalShares(N, NTHREAD, F1<const int>(IPORD_), NTHBK, g);
  NCLAST = g.NCLAST;
  NCBASE = g.NCBASE;
  NTHBASE = g.NTHBASE;
  NTHADD = g.NTHADD;
  NP = std::min(d, NPMAX);
}

}  // namespace amg
