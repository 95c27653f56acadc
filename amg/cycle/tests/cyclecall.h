// Calls of the family's cycle routines on a test hierarchy (component 1's factors).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cycle/standalone.h"
#include "cycle/tests/hierbuild.h"
#include "cycle/vcycle.h"
#include "front/context.h"
#include "setup/coarselu.h"
#include "setup/tests/families.h"

namespace amgtest {

// Factorises the coarsest level into component 1's factor arrays; the zero-pivot result.
template <class T>
int factorCoarsest(TestHier<T>& h) {
  // The status starts at 0 and goes in by name, so the check below sees what the factorisation
  // wrote. Passing data() + 1 skips element 0, because the test hierarchy's arrays are used from
  // index 1.
  int izpiv = -1, iderror = 0;
  const int istup = 0, k = 1, iterinf = 0;
  if constexpr (kSingle<T>)
    amg::SCMLUDECOMP(h.a.data() + 1, h.ia.data() + 1, h.ja.data() + 1, h.imna0.data() + 1,
                     h.imxa0.data() + 1, istup, h.nlev, k, izpiv, iterinf, iderror);
  else
    amg::DCMLUDECOMP(h.a.data() + 1, h.ia.data() + 1, h.ja.data() + 1, h.imna0.data() + 1,
                     h.imxa0.data() + 1, istup, h.nlev, k, izpiv, iterinf, iderror);
  // EXPECT_EQ records a failure without leaving the function, so the caller still gets izpiv after
  // a failed factorisation.
  EXPECT_EQ(iderror, 0);
  return izpiv;
}

struct CycleOptions {
  // With nsys = 1 the lower-part forward sweep of the stand-alone iteration stays off, since it
  // needs NSYS >= 2; a test of that sweep raises nsys and leaves iamgpre at 0.
  int luflag = 2, itrmod = 0, nsys = 1, iamgpre = 0;
};

// One SOL_AMG cycle; the status word.
template <class T>
int solAmg(TestHier<T>& h, const CycleOptions& o) {
  // The factors come from slot 1 of the context, the same component number factorCoarsest passes
  // as k, so that call has to come first for a cycle that solves with them.
  amg::AmgLuFacGroup& lu = amg::amgContext().AMGLUFAC;
  int status = 0;
  // Both constants go to the float routine, whose argument list is longer; the double call passes
  // neither of them.
  const int unread = 0, iterinf = 0;
  if constexpr (kSingle<T>)
    amg::SSOL_AMG(h.a.data() + 1, h.ia.data() + 1, h.ja.data() + 1, h.uval.data() + 1,
                  h.rhs.data() + 1, h.iwf.data() + 1, o.luflag, h.lend.data() + 1, h.nlev, o.nsys,
                  unread, o.itrmod, h.imna0.data() + 1, h.imxa0.data() + 1, h.imnaw.data() + 1,
                  h.imxaw.data() + 1, h.imapoff, o.iamgpre, lu.AU(1).data(), lu.AL(1).data(),
                  lu.IAU(1).data(), lu.JAU(1).data(), lu.IAL(1).data(), lu.JAL(1).data(),
                  lu.IPVT(1).data(), iterinf, status);
  else
    amg::DSOL_AMG(h.a.data() + 1, h.ia.data() + 1, h.ja.data() + 1, h.uval.data() + 1,
                  h.rhs.data() + 1, h.iwf.data() + 1, o.luflag, h.lend.data() + 1, h.nlev, o.nsys,
                  o.itrmod, h.imna0.data() + 1, h.imxa0.data() + 1, h.imnaw.data() + 1,
                  h.imxaw.data() + 1, h.imapoff, o.iamgpre, lu.AU(1).data(), lu.AL(1).data(),
                  lu.IAU(1).data(), lu.JAU(1).data(), lu.IAL(1).data(), lu.JAL(1).data(),
                  lu.IPVT(1).data(), status);
  return status;
}

// The stand-alone iteration; NCYC goes in as `ncyc` and comes back.
template <class T>
int standAlone(TestHier<T>& h, const CycleOptions& o, int& ncyc, double& rate) {
  amg::AmgLuFacGroup& lu = amg::amgContext().AMGLUFAC;
  int status = 0;
  const int iterinf = 0;
  if constexpr (kSingle<T>) {
    // The float routine needs a float to write to. If it returns without a rate, the caller reads
    // -1 here, while the double branch leaves the caller's own value in place.
    float r = -1;
    amg::SAMGVCYC(h.a.data() + 1, h.ia.data() + 1, h.ja.data() + 1, h.uval.data() + 1,
                  h.rhs.data() + 1, h.iwf.data() + 1, o.luflag, h.lend.data() + 1, h.nlev, o.nsys,
                  ncyc, o.itrmod, h.imna0.data() + 1, h.imxa0.data() + 1, h.imnaw.data() + 1,
                  h.imxaw.data() + 1, h.imapoff, o.iamgpre, lu.AU(1).data(), lu.AL(1).data(),
                  lu.IAU(1).data(), lu.JAU(1).data(), lu.IAL(1).data(), lu.JAL(1).data(),
                  lu.IPVT(1).data(), iterinf, r, status);
    rate = r;
  } else {
    amg::DAMGVCYCDRV(h.a.data() + 1, h.ia.data() + 1, h.ja.data() + 1, h.uval.data() + 1,
                     h.rhs.data() + 1, h.iwf.data() + 1, o.luflag, h.lend.data() + 1, h.nlev,
                     o.nsys, ncyc, o.itrmod, h.imna0.data() + 1, h.imxa0.data() + 1,
                     h.imnaw.data() + 1, h.imxaw.data() + 1, h.imapoff, o.iamgpre, lu.AU(1).data(),
                     lu.AL(1).data(), lu.IAU(1).data(), lu.JAU(1).data(), lu.IAL(1).data(),
                     lu.JAL(1).data(), lu.IPVT(1).data(), rate, status);
  }
  return status;
}

template <class T>
void setRhs(TestHier<T>& h, const std::vector<double>& f) {
  // Moves 0-based f to the 1-based rhs: f[0] lands in rhs[1]. Entries past f.size() keep what they
  // held, so coarser levels are not cleared.
  for (size_t i = 0; i < f.size(); ++i) h.rhs[i + 1] = T(f[i]);
}

template <class T>
std::vector<double> levelOne(const TestHier<T>& h) {
  // Level 1 comes first in uval, so its h.n(1) unknowns start at index 1; float values are widened
  // to double here.
  return std::vector<double>(h.uval.begin() + 1, h.uval.begin() + 1 + h.n(1));
}

// Largest entry difference divided by the largest |y|, so y is the reference and needs a nonzero
// entry and at least x.size() elements. For x = {1, 2.1} and y = {1, 2}, d = 0.1 and s = 2 give
// 0.05.
inline double maxRelDiff(const std::vector<double>& x, const std::vector<double>& y) {
  double d = 0, s = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    d = std::max(d, std::abs(x[i] - y[i]));
    s = std::max(s, std::abs(y[i]));
  }
  return d / s;
}

// Plain Euclidean norm without scaling: {3, 4} gives sqrt(25) = 5, and an empty vector gives 0.
inline double norm2(const std::vector<double>& x) {
  double s = 0;
  for (double v : x) s += v * v;
  return std::sqrt(s);
}

// Relative tolerance by value type; float carries only about seven decimal digits, hence the much
// looser bound.
template <class T>
constexpr double kCycleTol = kSingle<T> ? 1e-4 : 1e-10;

}  // namespace amgtest
