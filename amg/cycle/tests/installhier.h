// Test hierarchies put where the library keeps them, and one application of the serial
// single-precision preconditioner on them (for the tests and the benchmarks).
#pragma once

#include <vector>

#include "cycle/sapply.h"
#include "cycle/tests/hierbuild.h"
#include "front/context.h"
#include "setup/coarselu.h"

namespace amgtest {

// v[1..] into a (v[0] unused).
template <class T>
bool copyInto(amg::Alloc1<T>& a, const std::vector<T>& v) {
  if (a.allocate(int64_t(v.size()) - 1, "TEST") != 0) return false;
  for (size_t i = 1; i < v.size(); ++i) a(int64_t(i)) = v[i];
  return true;
}

// The per-component arguments of one application.
struct Components {
  int n[6] = {}, nnz[6] = {}, istup[6] = {}, luflag[6] = {2, 2, 2, 2, 2, 2},
      nlev[6] = {1, 1, 1, 1, 1, 1}, imapoff[6] = {1, 1, 1, 1, 1, 1}, isign[6] = {};
};

// Component k's hierarchy (built in the test) put where the library keeps it, its equation
// list, and its coarsest level factorised.
inline bool install(int k, TestHier<float>& h, const std::vector<int>& id, Components& c) {
  amg::AmgContext& C = amg::amgContext();
  amg::AmgHierIdxGroup& x = C.AMGHIERIDX;
  std::vector<int> ids = {0};
  ids.insert(ids.end(), id.begin(), id.end());
  if (!copyInto(C.SAMGHIER.A(k), h.a) || !copyInto(C.SAMGHIER.RHS(k), h.rhs) ||
      !copyInto(C.SAMGHIER.UVALK(k), h.uval) || !copyInto(x.IA(k), h.ia) ||
      !copyInto(x.JA(k), h.ja) || !copyInto(x.IWF(k), h.iwf) || !copyInto(x.LEND(k), h.lend) ||
      !copyInto(x.IMNA0(k), h.imna0) || !copyInto(x.IMXA0(k), h.imxa0) ||
      !copyInto(x.IMNAW(k), h.imnaw) || !copyInto(x.IMXAW(k), h.imxaw) || !copyInto(x.ID(k), ids))
    return false;
  c.n[k - 1] = h.n(1);
  c.nnz[k - 1] = h.ia[h.imxa0[1] + 1] - 1;
  c.nlev[k - 1] = h.nlev;
  c.imapoff[k - 1] = h.imapoff;
  int izpiv = -1, iderror = 0;
  const int istup = 0, iterinf = 0;
  amg::SCMLUDECOMP(C.SAMGHIER.A(k).data(), x.IA(k).data(), x.JA(k).data(), x.IMNA0(k).data(),
                   x.IMXA0(k).data(), istup, h.nlev, k, izpiv, iterinf, iderror);
  return izpiv == 0 && iderror == 0;
}

// W is poisoned first unless it already has n entries.
inline int apply(const Components& c, int nsys, int n, const std::vector<double>& r,
                 std::vector<double>& w, int ihalfmx = 1) {
  const int unread = 0, iamgpre = 0, icyc = 0, itrans = 2, nthread = 1, i1dform = 1, isolver = 3,
            iterinf = 0;
  int status = 0;
  if (int(w.size()) != n) w.assign(n, -99.0);
  amg::SPAMGINTR(nullptr, nullptr, nullptr, w.data(), r.data(), n, c.n[0], c.n[1], c.n[2], c.n[3],
                 c.n[4], c.n[5], unread, unread, c.nnz[0], c.nnz[1], c.nnz[2], c.nnz[3], c.nnz[4],
                 c.nnz[5], c.istup[0], c.istup[1], c.istup[2], c.istup[3], c.istup[4], c.istup[5],
                 c.luflag[0], c.luflag[1], c.luflag[2], c.luflag[3], c.luflag[4], c.luflag[5],
                 c.nlev[0], c.nlev[1], c.nlev[2], c.nlev[3], c.nlev[4], c.nlev[5], c.imapoff[0],
                 c.imapoff[1], c.imapoff[2], c.imapoff[3], c.imapoff[4], c.imapoff[5], ihalfmx,
                 c.isign, iamgpre, nsys, icyc, itrans, nthread, i1dform, isolver, iterinf, status);
  return status;
}

}  // namespace amgtest
