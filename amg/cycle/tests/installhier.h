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

// Component 1 in the double-finest layout: level 1 is m itself (double, the caller's matrix),
// the float levels 2 .. of h (built from m, installed as by install()) behind it: IA1's first
// element is row n1 + 1, A1's and JA1's first element is position nnz(m) + 1 (h's level 1
// must hold m's pattern). The coarsest float level is factorised from that layout; with one
// level, m itself in double.
inline bool installMixed(TestHier<float>& h, const testsupport::SparseRows& m, Components& c) {
  std::vector<int> id(size_t(h.n(1)));
  for (int i = 1; i <= h.n(1); ++i) id[size_t(i - 1)] = i;
  if (!install(1, h, id, c)) return false;
  amg::AmgContext& C = amg::amgContext();
  amg::AmgHierIdxGroup& x = C.AMGHIERIDX;
  const int n1 = h.n(1), e1 = m.nnz();
  // Level 1's weight rows (or level 2, without F points) begin right behind its matrix.
  const int behind = h.imnaw[1] <= h.imxaw[1] ? h.iwf[h.imnaw[1]] : h.ia[n1 + 1];
  if (m.n != n1 || (h.nlev > 1 && behind != e1 + 1)) return false;
  c.nnz[0] = e1;
  x.LEVEL1D = 1;
  int izpiv = -1, iderror = 0;
  const int istup = 0, iterinf = 0, k = 1, unread = 0;
  if (h.nlev == 1) {
    amg::DCMLUDECOMP(m.a.data(), m.ia.data(), m.ja.data(), x.IMNA0(1).data(), x.IMXA0(1).data(),
                     istup, h.nlev, k, izpiv, iterinf, iderror);
    return izpiv == 0 && iderror == 0;
  }
  const std::vector<float> a1(h.a.begin() + e1, h.a.end());
  const std::vector<int> ja1(h.ja.begin() + e1, h.ja.end()), ia1(h.ia.begin() + n1, h.ia.end());
  if (!copyInto(C.SAMGHIER.A(1), a1) || !copyInto(x.JA(1), ja1) || !copyInto(x.IA(1), ia1))
    return false;
  amg::SCMLUDECOMP1D(C.SAMGHIER.A(1).data(), x.IA(1).data(), x.JA(1).data(), x.IMNA0(1).data(),
                     x.IMXA0(1).data(), istup, h.nlev, k, e1, unread, n1, unread, izpiv, iterinf,
                     iderror);
  return izpiv == 0 && iderror == 0;
}

// One application with the caller's matrix (null for the block paths, which do not read it).
// W is poisoned first unless it already has n entries.
inline int apply(const Components& c, int nsys, int n, const std::vector<double>& r,
                 std::vector<double>& w, int ihalfmx = 1, int i1dform = 1,
                 const testsupport::SparseRows* m = nullptr, int itrans = 2) {
  const int unread = 0, iamgpre = 0, icyc = 0, nthread = 1, isolver = 3, iterinf = 0;
  int status = 0;
  if (int(w.size()) != n) w.assign(n, -99.0);
  amg::SPAMGINTR(m ? m->a.data() : nullptr, m ? m->ia.data() : nullptr,
                 m ? m->ja.data() : nullptr, w.data(), r.data(), n, c.n[0], c.n[1], c.n[2], c.n[3],
                 c.n[4], c.n[5], unread, unread, c.nnz[0], c.nnz[1], c.nnz[2], c.nnz[3], c.nnz[4],
                 c.nnz[5], c.istup[0], c.istup[1], c.istup[2], c.istup[3], c.istup[4], c.istup[5],
                 c.luflag[0], c.luflag[1], c.luflag[2], c.luflag[3], c.luflag[4], c.luflag[5],
                 c.nlev[0], c.nlev[1], c.nlev[2], c.nlev[3], c.nlev[4], c.nlev[5], c.imapoff[0],
                 c.imapoff[1], c.imapoff[2], c.imapoff[3], c.imapoff[4], c.imapoff[5], ihalfmx,
                 c.isign, iamgpre, nsys, icyc, itrans, nthread, i1dform, isolver, iterinf, status);
  return status;
}

}  // namespace amgtest
