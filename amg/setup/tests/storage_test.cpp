// The hierarchy storage of both precision families: placeholders and equation lists, first
// sizes, diagonal components, IWF regrowth and the release at the end of a solve.
#include "setup/storage.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <set>
#include <string>
#include <vector>

#include "front/release.h"
#include "setup/tests/families.h"

namespace {

using amg::amgContext;
using amgtest::kSingle;
using amgtest::values;

// The named routines of family T, so that the tests reach them through their own argument
// lists.
template <class T>
void allcamgpre(const std::vector<int>& iu, int nsys, int iamgpre, const int (&neq)[6],
                int (&lena)[6], int (&lenr)[6], int& iderror) {
  // The level limit of 20 comes back as the expected length of ESTR and ESDP, and of the range
  // arrays of the components in use. N is taken from the length of the component vector, so a test
  // cannot pass the two out of step.
  const int n = static_cast<int>(iu.size()), mxlev = 20, iterinf = 0;
  auto f = kSingle<T> ? amg::SALLCAMGPRE : amg::DALLCAMGPRE;
  f(iu.data(), nsys, iamgpre, mxlev, n, neq[0], neq[1], neq[2], neq[3], neq[4], neq[5], lena[0],
    lena[1], lena[2], lena[3], lena[4], lena[5], lenr[0], lenr[1], lenr[2], lenr[3], lenr[4],
    lenr[5], iterinf, iderror);
}

// The sizes start at -1, a value no successful sizing here returns, so an output that the routine
// leaves unwritten shows up in the comparisons.
struct SizingOut {
  int lenr = -1, lena = -1, lbia = -1, lba = -1, iderror = -1;
  double faca = -1, ratb = -1;
};

// The defaults describe component 1 of three with level 1 inside the arrays. A test sets just what
// it varies. FACTA is float in both families, which is why a factor such as 1.3 reaches the double
// family already rounded.
struct SizingIn {
  int k = 1, nsys = 3, n = 0, ihalfmx = 1, nsmall = 300, i1d = 0, keeppos = 0, nnz1 = 0;
  int nnzf = 0, nnzb = 0;
  float facta = 2.0f;
  double factr = 2.5;  // rounded to float for the single family
  double ratb = 1.0;
};

// Hides that the two sizing routines have different argument lists and real types. The factor and
// the ratio travel through locals of the family's own precision and are widened to double
// afterwards. Widening is exact, so callers can compare the results with ==.
template <class T>
SizingOut allcbkmtrx(const SizingIn& in) {
  SizingOut o;
  const int iterinf = 0;
  // A successful sizing has to overwrite this with 0. ALLCAMGPRE behaves differently: it leaves
  // IDERROR as it was on success, which the placeholder test checks with -5.
  o.iderror = 12345;
  if constexpr (kSingle<T>) {
    float faca = 0.0f, ratb = static_cast<float>(in.ratb);
    const float factr = static_cast<float>(in.factr);
    amg::SALLCBKMTRX(in.k, in.nsys, in.n, in.ihalfmx, in.nsmall, in.i1d, in.keeppos, in.nnz1,
                     in.nnzf, in.nnzb, o.lenr, o.lena, o.lbia, o.lba, in.facta, factr, faca, ratb,
                     iterinf, o.iderror);
    o.faca = faca;
    o.ratb = ratb;
  } else {
    // The double routine has neither I1D nor NNZ1 among its arguments, so setting them in SizingIn
    // has no effect in this family.
    double s = 0.0, h = in.ratb;
    amg::DALLCBKMTRX(in.k, in.nsys, in.n, in.ihalfmx, in.nsmall, in.keeppos, in.nnzf, in.nnzb,
                     o.lenr, o.lena, o.lbia, o.lba, in.facta, in.factr, s, h, iterinf, o.iderror);
    o.faca = s;
    o.ratb = h;
  }
  return o;
}

template <class T>
class AmgHierStorage : public amgtest::AmgTest {};
TYPED_TEST_SUITE(AmgHierStorage, amgtest::Families);

// ---- placeholders ----

TYPED_TEST(AmgHierStorage, PlaceholdersListsAndVectorsHaveTheirLengths) {
  using T = TypeParam;
  // One call of ALLCAMGPRE with the lengths it must produce. The expected values are written out
  // rather than computed, so a change of the length rules has to be made here by hand.
  struct Case {
    const char* what;
    std::vector<int> iu;
    int nsys, iamgpre;
    // Equations per component as the caller counts them. A component nobody uses is passed as 1,
    // not 0, so a 1 alone does not tell a placeholder from a real component of one equation. The
    // exception below is component 1, which is passed as 0 when it is empty.
    int neq[6];
    // ICID and UVAL have N entries as soon as there is more than one component, otherwise 1. FSUM
    // has N entries just for the two sweep modes of IAMGPRE: for the ten equations below it is 1
    // with mode 0, and 10 with modes 1 and 2.
    int icid, uval, fsum;  // lengths
    int id[6], ranges[6];
  };
  // Ten equations give component 1 the equations 1, 4, 7, 10 and the others three each, hence the
  // counts 4, 3, 3. In noTwo, component 1 has equations 1 and 3, component 3 has 2, 4 and 5, and
  // component 2 has none.
  const std::vector<int> three = {1, 2, 3, 1, 2, 3, 1, 2, 3, 1};
  const std::vector<int> noTwo = {1, 3, 1, 3, 3};
  const Case cases[] = {
      {"one component", {1, 1, 1, 1}, 1, 0, {4, 1, 1, 1, 1, 1}, 1, 1, 1, {1, 1, 1, 1, 1, 1},
       {20, 1, 1, 1, 1, 1}},
      {"three, block Jacobi", three, 3, 0, {4, 3, 3, 1, 1, 1}, 10, 10, 1, {4, 3, 3, 1, 1, 1},
       {20, 20, 20, 1, 1, 1}},
      // The block sweep clears and fills N entries of FSUM, forward and backward (1) or
      // forward only (2).
      {"three, two sweeps", three, 3, 1, {4, 3, 3, 1, 1, 1}, 10, 10, 10, {4, 3, 3, 1, 1, 1},
       {20, 20, 20, 1, 1, 1}},
      {"three, forward sweep", three, 3, 2, {4, 3, 3, 1, 1, 1}, 10, 10, 10, {4, 3, 3, 1, 1, 1},
       {20, 20, 20, 1, 1, 1}},
      {"component 2 empty", noTwo, 3, 0, {2, 1, 3, 1, 1, 1}, 5, 5, 1, {2, 1, 3, 1, 1, 1},
       {20, 1, 20, 1, 1, 1}},
      {"component 1 empty", {2, 2, 2}, 2, 0, {0, 3, 1, 1, 1, 1}, 3, 3, 1, {0, 3, 1, 1, 1, 1},
       {20, 20, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Needed between the cases: ALLCAMGPRE refuses to run while the arrays of an earlier call are
    // still allocated.
    amg::amgContextReset();
    int lena[6] = {7, 7, 7, 7, 7, 7}, lenr[6] = {7, 7, 7, 7, 7, 7}, iderror = -5;
    allcamgpre<T>(c.iu, c.nsys, c.iamgpre, c.neq, lena, lenr, iderror);
    // IDERROR is not cleared on success, so a caller must set it before the call and cannot read
    // an old value as the result of this one.
    EXPECT_EQ(iderror, -5);
    const amg::AmgHierIdxGroup& X = amgContext().AMGHIERIDX;
    const amg::AmgLuFacGroup& LU = amgContext().AMGLUFAC;
    amg::HierValuesGroup<T>& V = values<T>();
    EXPECT_EQ(X.ICID.size(), c.icid);
    EXPECT_EQ(V.UVAL.size(), c.uval);
    EXPECT_EQ(V.FSUM.size(), c.fsum);
    EXPECT_EQ(V.ESTR.size(), 20);
    EXPECT_EQ(V.ESDP.size(), 20);
    EXPECT_EQ(X.ILOEND.size(), 1);
    EXPECT_EQ(X.IUPSTR.size(), 1);
    for (int k = 1; k <= 6; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(lena[k - 1], 1);
      EXPECT_EQ(lenr[k - 1], 1);
      EXPECT_EQ(X.ID(k).size(), c.id[k - 1]);
      // The four range arrays have the same length within a component and start zeroed over their
      // full length, including the one-element placeholders.
      for (const auto* r : {&X.IMNA0, &X.IMXA0, &X.IMNAW, &X.IMXAW}) {
        EXPECT_EQ((*r)(k).size(), c.ranges[k - 1]);
        for (int l = 1; l <= (*r)(k).size(); ++l) EXPECT_EQ((*r)(k)(l), 0);
      }
      EXPECT_EQ(V.A(k).size(), 1);
      EXPECT_EQ(V.RHS(k).size(), 1);
      EXPECT_EQ(V.UVALK(k).size(), 1);
      // IA is the one placeholder with two entries, enough for the start and the end of a single
      // row.
      EXPECT_EQ(X.IA(k).size(), 2);
      EXPECT_EQ(X.JA(k).size(), 1);
      EXPECT_EQ(X.IWF(k).size(), 1);
      EXPECT_EQ(X.LEND(k).size(), 1);
      for (const auto* f : {&LU.IAU, &LU.JAU, &LU.IAL, &LU.JAL, &LU.IPVT})
        EXPECT_EQ((*f)(k).size(), 1);
      EXPECT_EQ(LU.AU(k).size(), 1);
      EXPECT_EQ(LU.AL(k).size(), 1);
    }
    for (int i = 1; i <= V.UVAL.size(); ++i) EXPECT_EQ(V.UVAL(i), 0);
    for (int i = 1; i <= V.FSUM.size(); ++i) EXPECT_EQ(V.FSUM(i), 0);
    // With a single component ICID and the lists ID are placeholders of length 1, so this lookup
    // by equation number would run past them.
    if (c.nsys >= 2) {
      // Every equation sits at its place in its component's list.
      for (int i = 1; i <= static_cast<int>(c.iu.size()); ++i)
        EXPECT_EQ(X.ID(c.iu[i - 1])(X.ICID(i)), i);
    }
    // The other family's values are not touched.
    auto& other = values<amgtest::OtherFamily<T>>();
    // The index arrays are shared by both families, but the values are not. A call for one family
    // must therefore leave all value arrays of the other unallocated.
    for (amg::ArrayBase* a : other.arrays()) EXPECT_FALSE(a->allocated()) << a->name();
  }
}

TYPED_TEST(AmgHierStorage, SplitFillsTheListsOfEachComponent) {
  int lena[6], lenr[6], iderror = 0;
  allcamgpre<TypeParam>({2, 1, 2, 1}, 2, 0, {2, 2, 1, 1, 1, 1}, lena, lenr, iderror);
  const amg::AmgHierIdxGroup& X = amgContext().AMGHIERIDX;
  const auto list = [](const amg::Alloc1<int32_t>& a) {
    std::vector<int> v;
    for (int i = 1; i <= a.size(); ++i) v.push_back(a(i));
    return v;
  };
  // ICID gives the place of an equation within its own component: equation 3 is the second
  // equation of component 2, so ICID(3) is 2 and ID(2)(2) is 3. The two arrays are inverse to each
  // other.
  EXPECT_EQ(list(X.ICID), (std::vector<int>{1, 1, 2, 2}));
  EXPECT_EQ(list(X.ID(1)), (std::vector<int>{2, 4}));
  EXPECT_EQ(list(X.ID(2)), (std::vector<int>{1, 3}));
}

TYPED_TEST(AmgHierStorage, ASecondAllocationWithoutReleaseReachesTheStop) {
  using T = TypeParam;
  using Other = amgtest::OtherFamily<T>;
  const int neq[6] = {3, 1, 1, 1, 1, 1};
  int lena[6], lenr[6];
  // A hierarchy of either family holds the shared index arrays.
  for (bool sameFamily : {true, false}) {
    SCOPED_TRACE(sameFamily);
    amg::amgContextReset();
    amgtest::StopHookStub stub;
    int iderror = 0;
    if (sameFamily)
      allcamgpre<T>({1, 1, 1}, 1, 0, neq, lena, lenr, iderror);
    else
      allcamgpre<Other>({1, 1, 1}, 1, 0, neq, lena, lenr, iderror);
    ASSERT_EQ(iderror, 0);
    const std::vector<std::string> before = amgtest::allocatedArrays();
    int lena2[6] = {9, 9, 9, 9, 9, 9}, lenr2[6] = {9, 9, 9, 9, 9, 9};
    // The refusal does not depend on which family came first, because ILOEND and IUPSTR are common
    // to both. The list of allocated arrays must be the same afterwards: the refused call neither
    // adds an array nor releases one that the first hierarchy still holds.
    allcamgpre<T>({1, 1, 1}, 1, 0, neq, lena2, lenr2, iderror);
    EXPECT_EQ(iderror, kApamgAllocFailed);
    ASSERT_EQ(stub.count(), 1u);
    EXPECT_EQ(stub.stops()[0].label, amg::familyLabel<T>("ALLCAMGPRE ILOEND IUPSTR"));
    EXPECT_EQ(lena2[0], 9);
    EXPECT_EQ(amgtest::allocatedArrays(), before);
  }
}

TYPED_TEST(AmgHierStorage, EachAllocationFailureStopsOnceWithTheCountersUnset) {
  using T = TypeParam;
  const std::vector<int> iu = {1, 2, 3, 1, 2, 3};
  const int neq[6] = {2, 2, 2, 1, 1, 1};
  int lena[6], lenr[6], iderror = 0;
  // A first run without failures measures how many allocations one call makes. The loop below then
  // fails the first, the second and so on, so that each allocation has its error path run once.
  const int64_t before = amg::allocCount();
  allcamgpre<T>(iu, 3, 1, neq, lena, lenr, iderror);
  const int64_t count = amg::allocCount() - before;
  // The sum is 121. The 24 are the four range arrays of six components. The last two products are
  // the seven level arrays and the seven factor arrays of each component. An array added to
  // ALLCAMGPRE changes this sum, and may move the limit used for the counters below.
  ASSERT_EQ(count, 2 + 1 + 2 + 24 + 6 + 2 + 6 * 7 + 6 * 7);
  for (int64_t k = 1; k <= count; ++k) {
    SCOPED_TRACE(k);
    amg::amgContextReset();
    amgtest::StopHookStub stub;
    int lena2[6] = {9, 9, 9, 9, 9, 9}, lenr2[6] = {9, 9, 9, 9, 9, 9};
    // Cleared by hand because a successful call would leave the failure code of the previous round
    // standing, and the check below would then pass without a failure.
    iderror = 0;
    {
      // The inner block ends the failure injection before the checks run.
      amgtest::FailNext fail(k);
      allcamgpre<T>(iu, 3, 1, neq, lena2, lenr2, iderror);
    }
    EXPECT_EQ(iderror, kApamgAllocFailed);
    ASSERT_EQ(stub.count(), 1u);
    // The names of the arrays after the routine name change with k, so the comparison stops after
    // the first 12 characters: the 11 written here plus the one that familyLabel adds.
    EXPECT_EQ(stub.stops()[0].label.substr(0, 12), amg::familyLabel<T>("ALLCAMGPRE "));
    // The counters are set only after the level matrices' placeholders.
    EXPECT_EQ(lena2[0], k <= 2 + 1 + 2 + 24 + 6 + 2 + 6 * 7 ? 9 : 1);
    // LENA(1) and LENR(6) stand for the whole two sets. For k up to 79 both keep the 9 from above;
    // from 80 on, in the factor arrays, both are already 1.
    EXPECT_EQ(lenr2[5], lena2[0]);
  }
}

// ---- release at the end of a solve ----

TYPED_TEST(AmgHierStorage, TheStorageGoesAfterASolveWithSetUpModeZeroOrThree) {
  using T = TypeParam;
  const int neq[6] = {3, 1, 1, 1, 1, 1};
  // Modes 0 and 3 release the storage after the solve; modes 1 and 2 keep it for a later solve.
  // The second allocation at the end of the loop shows the consequence for the next caller.
  for (int ipsetup = 0; ipsetup <= 3; ++ipsetup) {
    SCOPED_TRACE(ipsetup);
    amg::amgContextReset();
    amgtest::StopHookStub stub;
    int lena[6], lenr[6], iderror = 0;
    allcamgpre<T>({1, 1, 1}, 1, 0, neq, lena, lenr, iderror);
    // What the partition allocation adds before the set-up.
    amg::AmgContext& C = amgContext();
    // One element per array is enough, since the release is judged by which arrays are still
    // allocated and not by their sizes.
    for (amg::ArrayGroup* g : {static_cast<amg::ArrayGroup*>(&C.AMGPARTN),
                               static_cast<amg::ArrayGroup*>(&C.AMGBLKMTX),
                               static_cast<amg::ArrayGroup*>(&C.AMGTRANSF)})
      for (amg::ArrayBase* a : g->arrays()) ASSERT_EQ(a->allocateElements(1, "T"), 0);
    // NGP belongs to no group of the hierarchy, so it must survive in every mode. It is the extra
    // 1 in the count of held arrays.
    ASSERT_EQ(C.JSGRAPH.NGP.allocate(2, "T"), 0);
    const size_t held = amgtest::allocatedArrays().size();
    amg::freeAfterSolve<T>(ipsetup);
    const bool released = ipsetup == 0 || ipsetup == 3;
    if (released) {
      // The 238 arrays of the family go; the partition of the Jacobi/SSOR solvers stays.
      EXPECT_EQ(held, 238u + 1u);
      EXPECT_EQ(amgtest::allocatedArrays(), std::vector<std::string>{"JSGRAPH.NGP"});
    } else {
      EXPECT_EQ(amgtest::allocatedArrays().size(), held);
    }
    // After a release the same call succeeds and IDERROR keeps its 0. With the storage kept, the
    // call is refused and the stop is reached once, so a caller in modes 1 and 2 must not allocate
    // again.
    allcamgpre<T>({1, 1, 1}, 1, 0, neq, lena, lenr, iderror);
    EXPECT_EQ(iderror, released ? 0 : kApamgAllocFailed);
    EXPECT_EQ(stub.count(), released ? 0u : 1u);
  }
}

// ---- first sizes ----

TYPED_TEST(AmgHierStorage, FirstSizesFollowTheFactorsAndTruncate) {
  using T = TypeParam;
  // LENA has one column per family because the product is truncated to an integer after rounding
  // in the family's precision, and the two can fall on different sides of a whole number.
  struct Case {
    const char* what;
    SizingIn in;
    int lenr, lenaS, lenaD;
    double faca;  // -1: not checked
    double ratb;
  };
  // Component 1 of three with IHALFMX 1 stays as defaulted, which keeps the lower bounds at 1 in
  // all these cases.
  const auto in = [](int n, int nsmall, float facta, double factr, int keeppos, int nnzf,
                     int nnzb) {
    SizingIn s;
    s.n = n;
    s.nsmall = nsmall;
    s.facta = facta;
    s.factr = factr;
    s.keeppos = keeppos;
    s.nnzf = nnzf;
    s.nnzb = nnzb;
    return s;
  };
  // First row traced: LENR = 299·5.0 = 1495. The ratio is 1500/2000 = 0.75. With fewer rows than
  // NSMALL the factor is tripled, so FACA = 1.5·3/0.75 = 6.0 and LENA = 6.0·1500 = 9000. At
  // exactly 300 rows the tripling stops: FACA = 1.5/0.75 = 2.0 and LENA = 3000. With KEEPPOS 1 the
  // ratio stays 1.0, so the fourth row gives 4.5·1500 = 6750.
  const Case cases[] = {
      // The double-precision first sizes, row factor 5.0 as its argument.
      {"below the row limit", in(299, 300, 1.5f, 5.0, 0, 2000, 1500), 1495, 9000, 9000, 6.0, 0.75},
      {"at the row limit", in(300, 300, 1.5f, 5.0, 0, 2000, 1500), 1500, 3000, 3000, 2.0, 0.75},
      // 1.3f widens to 1.2999999523162842: 7799.99.. truncates to 7799.
      {"factor 1.3", in(299, 300, 1.3f, 5.0, 0, 2000, 1500), 1495, 7799, 7799, -1, 0.75},
      {"block fraction kept", in(299, 300, 1.5f, 5.0, 1, 2000, 1500), 1495, 6750, 6750, 4.5, 1.0},
      // The per-component example: FACTA 2.0, FACTR 2.5, NSMALL 1000.
      {"2000 rows", in(2000, 1000, 2.0f, 2.5, 0, 10000, 9000), 5000, 20000, 20000, -1, -1},
      // 2.0·3.0/0.9·9000 is 60000 in float, and just below it in double.
      {"500 rows", in(500, 1000, 2.0f, 2.5, 0, 10000, 9000), 1250, 60000, 59999, -1, -1},
      {"positives kept", in(2000, 1000, 2.0f, 2.5, 1, 10000, 9000), 5000, 18000, 18000, 2.0, 1.0},
      // The single-precision first sizes, estimate switch 1 (ratio 1.0).
      {"299 rows", in(299, 300, 2.0f, 2.5, 1, 1000, 1000), 747, 6000, 6000, 6.0, 1.0},
      {"300 rows", in(300, 300, 2.0f, 2.5, 1, 1000, 1000), 750, 2000, 2000, 2.0, 1.0},
      // Estimate switch 0: the ratio 0.5 doubles the factor.
      {"ratio 0.5", in(1000, 300, 2.0f, 2.5, 0, 2000, 1000), 2500, 4000, 4000, 4.0, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    amg::amgContextReset();
    const SizingOut o = allcbkmtrx<T>(c.in);
    EXPECT_EQ(o.iderror, 0);
    EXPECT_EQ(o.lenr, c.lenr);
    EXPECT_EQ(o.lena, kSingle<T> ? c.lenaS : c.lenaD);
    if (c.faca >= 0) {
      // The expected factor is rounded to the family's type first, since the comparison is exact.
      EXPECT_EQ(o.faca, static_cast<T>(c.faca));
    }
    if (c.ratb >= 0) {
      EXPECT_EQ(o.ratb, static_cast<T>(c.ratb));
    }
    // For these rows the ratio is 0.9, which has no exact binary form. The expected value is
    // therefore formed by the same division in the family's precision instead of being written as
    // a literal.
    if (c.in.keeppos == 0 && c.ratb < 0) {
      EXPECT_EQ(o.ratb, static_cast<T>(static_cast<T>(c.in.nnzb) / static_cast<T>(c.in.nnzf)));
    }
    EXPECT_EQ(o.lbia, 1);
    EXPECT_EQ(o.lba, 1);
    // The arrays of the component: zeroed, from 1 to the limits.
    const amg::Alloc1<int32_t>& IA = amgContext().AMGHIERIDX.IA(1);
    const amg::Alloc1<int32_t>& JA = amgContext().AMGHIERIDX.JA(1);
    const amg::Alloc1<T>& A = values<T>().A(1);
    EXPECT_EQ(IA.size(), o.lenr);
    EXPECT_EQ(JA.size(), o.lena);
    EXPECT_EQ(A.size(), o.lena);
    // Samples every 97th value, as A has up to 60000 entries.
    for (int i = 1; i <= o.lena; i += 97) EXPECT_EQ(A(i), 0) << i;
  }
  // The 1.3 case in full: the storage factor is the widened 1.3f tripled over the fraction.
  SizingIn f13 = in(299, 300, 1.3f, 5.0, 0, 2000, 1500);
  // 1.2999999523162842·3/0.75 gives this number, which is also exactly a float, so one literal
  // serves both families.
  EXPECT_EQ(allcbkmtrx<T>(f13).faca, 5.199999809265137);
}

TYPED_TEST(AmgHierStorage, Level1OutsideTheArraysMovesTheLowerBounds) {
  using T = TypeParam;
  // N = 100 and NNZ1 = 700 are the rows and entries of level 1. When that level is held elsewhere,
  // the arrays begin just behind it, at row 101 and position 701.
  SizingIn in;
  in.k = 1;
  in.nsys = 1;
  in.ihalfmx = 0;
  in.n = 100;
  in.nnz1 = 700;
  in.nnzf = 700;
  in.nnzb = 700;
  in.keeppos = 1;
  struct Case {
    int i1d, ihalfmx, nsys;
    bool outside;  // in the single family
  };
  // The first case meets all three conditions: I1D 1, IHALFMX 0 and a single component. Each of
  // the others breaks exactly one of them, and the bounds then go back to 1.
  for (const Case& c : {Case{1, 0, 1, true}, Case{0, 0, 1, false}, Case{1, 1, 1, false},
                        Case{1, 0, 2, false}}) {
    SCOPED_TRACE(testing::Message() << c.i1d << c.ihalfmx << c.nsys);
    amg::amgContextReset();
    in.i1d = c.i1d;
    in.ihalfmx = c.ihalfmx;
    in.nsys = c.nsys;
    const SizingOut o = allcbkmtrx<T>(in);
    const bool outside = kSingle<T> && c.outside;
    EXPECT_EQ(o.lbia, outside ? 101 : 1);
    EXPECT_EQ(o.lba, outside ? 701 : 1);
    const amg::AmgHierIdxGroup& X = amgContext().AMGHIERIDX;
    // The upper bounds must equal the returned LENR and LENA, so these are last indices and not
    // numbers of elements once the lower bounds have moved.
    EXPECT_EQ(X.IA(1).lbound(), o.lbia);
    EXPECT_EQ(X.IA(1).ubound(), o.lenr);
    EXPECT_EQ(X.JA(1).lbound(), o.lba);
    EXPECT_EQ(X.JA(1).ubound(), o.lena);
    EXPECT_EQ(values<T>().A(1).lbound(), o.lba);
    EXPECT_EQ(values<T>().A(1).ubound(), o.lena);
  }
}

TYPED_TEST(AmgHierStorage, AComponentOutsideOneToSixGetsItsSizesOnly) {
  using T = TypeParam;
  SizingIn in;
  // There are arrays for components 1 to 6 only. The limits are still computed for 7: the ratio
  // 1000/2000 = 0.5 makes the factor 2.0/0.5 = 4.0, so LENA = 4.0·1000 = 4000, and LENR = 2.5·1000
  // = 2500.
  in.k = 7;
  in.n = 1000;
  in.nnzf = 2000;
  in.nnzb = 1000;
  const SizingOut o = allcbkmtrx<T>(in);
  EXPECT_EQ(o.lenr, 2500);
  EXPECT_EQ(o.lena, 4000);
  EXPECT_EQ(o.ratb, 0.5);
  EXPECT_EQ(o.faca, 4.0);
  int istat = 0, lena = 0, lenr = 0, iderror = 0, lenclr = 0;
  // The matrix has one row although five equations are claimed below. For component 7 no diagonal
  // is stored, so none of the missing rows may be read.
  const double a[1] = {1.0};
  const int ia[2] = {1, 2};
  amg::DBKMMALLC<T>(a, ia, 7, 1, istat, 5, lena, lenr, 0, iderror);
  EXPECT_EQ(istat, amg::kStatDiagonal);
  EXPECT_EQ(lena, 5);
  amg::IWFREALLC(7, 1000, 6, lenclr, 0, iderror);
  EXPECT_EQ(lenclr, 4999);
  EXPECT_TRUE(amgtest::allocatedArrays().empty());
}

TYPED_TEST(AmgHierStorage, AFailedFirstSizingReachesTheStopWithItsLabel) {
  using T = TypeParam;
  SizingIn in;
  in.k = 4;
  in.n = 1000;
  in.nnzf = 2000;
  in.nnzb = 1000;
  for (const char* label : {"ALLCBKMTRX A4", "ALLCBKMTRX IA4 JA4"}) {
    for (int nth : {1, 2}) {
      // The label of IA4 and JA4 covers two allocations, so its second occurrence is the one of
      // JA. A4 has a label of its own and occurs once.
      if (std::string(label).find("IA") == std::string::npos && nth == 2) continue;
      SCOPED_TRACE(testing::Message() << label << nth);
      amg::amgContextReset();
      amgtest::StopHookStub stub;
      SizingOut o;
      {
        amgtest::FailNext fail(amg::familyLabel<T>(label), nth);
        o = allcbkmtrx<T>(in);
      }
      EXPECT_EQ(o.iderror, kApamgAllocFailed);
      ASSERT_EQ(stub.count(), 1u);
      EXPECT_EQ(stub.stops()[0].label, amg::familyLabel<T>(label));
      // The limits are set before the allocation, so they are valid even after a failure. The
      // caller has to go by IDERROR and not by LENA.
      EXPECT_EQ(o.lena, 4000);
    }
  }
}

// ---- diagonal components ----

TYPED_TEST(AmgHierStorage, ADiagonalComponentKeepsItsDiagonalAsOneLevel) {
  using T = TypeParam;
  // One component: rows whose first entries are 4, 5, 6.
  {
    // The diagonal is taken as the first entry of each row, at positions 1, 3 and 4 by the row
    // starts below. The second entries are negative, so a wrong position would show.
    const std::vector<double> a = {4.0, -1.0, 5.0, 6.0, -2.0};
    const std::vector<int> ia = {1, 3, 4, 6};
    int istat = 0, lena = 0, lenr = 0, iderror = -7;
    const int k = 1, nsys = 1, neq = 3;
    if constexpr (kSingle<T>)
      amg::SDBKMMALLC(a.data(), ia.data(), k, nsys, istat, neq, lena, lenr, 0, iderror);
    else
      amg::DDBKMMALLC(a.data(), ia.data(), k, nsys, istat, neq, lena, lenr, iderror);
    EXPECT_EQ(iderror, -7);
    EXPECT_EQ(istat, -110);
    EXPECT_EQ(lena, 3);
    EXPECT_EQ(lenr, 3);
    const amg::AmgHierIdxGroup& X = amgContext().AMGHIERIDX;
    ASSERT_EQ(values<T>().A(1).size(), 3);
    // IA and JA get the length of A and hold 1 throughout, so they carry no row structure.
    for (int i = 1; i <= 3; ++i) {
      EXPECT_EQ(values<T>().A(1)(i), static_cast<T>(3 + i));
      EXPECT_EQ(X.IA(1)(i), 1);
      EXPECT_EQ(X.JA(1)(i), 1);
    }
    ASSERT_EQ(X.IWF(1).size(), 1);
    EXPECT_EQ(X.IWF(1)(1), 0);
  }
  // Component 2 of five equations among eight: the diagonals of its global rows, rounded in
  // the single family; values beyond the float range stay finite there.
  {
    amg::amgContextReset();
    // Component 2 owns the global equations 1, 3, 4, 6 and 8. These select 1/3, 2/7, big, -big and
    // 0.1 from the diagonals below.
    const std::vector<int> iu = {2, 1, 2, 2, 1, 2, 1, 2};
    const double big = 1e39;
    const std::vector<double> diag = {1.0 / 3.0, 9.0, 2.0 / 7.0, big, 8.0, -big, 7.0, 0.1};
    std::vector<double> a;
    std::vector<int> ia = {1};
    // Every row is its diagonal followed by -0.5, so global row i starts at position 2i-1, and a
    // lookup with a wrong row or offset returns a value that is not expected.
    for (double d : diag) {
      a.push_back(d);
      a.push_back(-0.5);
      ia.push_back(static_cast<int>(a.size()) + 1);
    }
    int lena[6], lenr[6], iderror = 0;
    // This has to come first: it builds the list ID(2), through which the diagonal store finds the
    // global rows of the component.
    allcamgpre<T>(iu, 2, 0, {3, 5, 1, 1, 1, 1}, lena, lenr, iderror);
    int istat = 0;
    amg::DBKMMALLC<T>(a.data(), ia.data(), 2, 2, istat, 5, lena[1], lenr[1], 0, iderror);
    EXPECT_EQ(istat, -110);
    EXPECT_EQ(lena[1], 5);
    const std::vector<double> want = {1.0 / 3.0, 2.0 / 7.0, big, -big, 0.1};
    const amg::Alloc1<T>& A2 = values<T>().A(2);
    ASSERT_EQ(A2.size(), 5);
    for (int i = 1; i <= 5; ++i) {
      const double w = want[static_cast<size_t>(i) - 1];
      // 1e39 lies outside the float range, so the single family must store the largest finite
      // float with the sign kept.
      if (kSingle<T> && std::abs(w) > FLT_MAX)
        EXPECT_EQ(A2(i), w > 0 ? FLT_MAX : -FLT_MAX);
      else
        EXPECT_EQ(A2(i), static_cast<T>(w));
    }
  }
}

TYPED_TEST(AmgHierStorage, AComponentWithoutEquationsHasNoRowsAndReadsNothing) {
  using T = TypeParam;
  // Three components, none of type 2: the size check gives it the count 1, its list and
  // level ranges are placeholders, and the system rows are exactly as long as given, so a
  // read through the placeholder (row 0) would be caught by the address checks.
  const std::vector<int> iu = {1, 3, 1, 3};
  const std::vector<double> a = {4.0, 5.0, 6.0, 7.0};
  const std::vector<int> ia = {1, 2, 3, 4, 5};
  int lena[6], lenr[6], iderror = 0;
  allcamgpre<T>(iu, 3, 0, {2, 1, 2, 1, 1, 1}, lena, lenr, iderror);
  ASSERT_EQ(iderror, 0);
  // The count 1 is ambiguous, so componentRows has to look at the component's list as well. It can
  // therefore be called only after ALLCAMGPRE has built the lists.
  EXPECT_EQ(amg::componentRows(2, 3, 1), 0);
  EXPECT_EQ(amg::componentRows(1, 3, 2), 2);
  int istat = 0;
  // The count passed is 1, yet the arrays and limits come out with length 0. IWF still gets its
  // single element.
  amg::DBKMMALLC<T>(a.data(), ia.data(), 2, 3, istat, 1, lena[1], lenr[1], 0, iderror);
  EXPECT_EQ(istat, -110);
  EXPECT_EQ(lena[1], 0);
  EXPECT_EQ(lenr[1], 0);
  EXPECT_EQ(values<T>().A(2).size(), 0);
  EXPECT_EQ(amgContext().AMGHIERIDX.IA(2).size(), 0);
  EXPECT_EQ(amgContext().AMGHIERIDX.IWF(2).size(), 1);
  // A component of exactly one equation is a component.
  amg::amgContextReset();
  // Now equation 2 belongs to component 2 while the count is the same 1. The stored value must be
  // the diagonal of global row 2, which is 5.0.
  allcamgpre<T>({1, 2, 1, 3}, 3, 0, {2, 1, 1, 1, 1, 1}, lena, lenr, iderror);
  EXPECT_EQ(amg::componentRows(2, 3, 1), 1);
  amg::DBKMMALLC<T>(a.data(), ia.data(), 2, 3, istat, 1, lena[1], lenr[1], 0, iderror);
  ASSERT_EQ(values<T>().A(2).size(), 1);
  EXPECT_EQ(values<T>().A(2)(1), static_cast<T>(5.0));
}

TYPED_TEST(AmgHierStorage, AFailedDiagonalStoreStopsWithItsLabel) {
  using T = TypeParam;
  const std::vector<double> a = {4.0, 5.0};
  const std::vector<int> ia = {1, 2, 3};
  const int64_t before = amg::allocCount();
  int istat = 0, lena = 0, lenr = 0, iderror = 0;
  amg::DBKMMALLC<T>(a.data(), ia.data(), 3, 1, istat, 2, lena, lenr, 0, iderror);
  const int64_t count = amg::allocCount() - before;
  ASSERT_EQ(count, 4);
  // In the order of the allocations: A, IA, JA, IWF. IA and JA share one label, so it appears
  // twice.
  const char* labels[] = {"DBKMMALLC A3", "DBKMMALLC IA3 JA3", "DBKMMALLC IA3 JA3",
                          "DBKMMALLC IWF3"};
  for (int64_t k = 1; k <= count; ++k) {
    amg::amgContextReset();
    amgtest::StopHookStub stub;
    iderror = 0;
    istat = 0;
    {
      amgtest::FailNext fail(k);
      amg::DBKMMALLC<T>(a.data(), ia.data(), 3, 1, istat, 2, lena, lenr, 0, iderror);
    }
    EXPECT_EQ(iderror, kApamgAllocFailed);
    EXPECT_EQ(istat, -110);  // written before any allocation
    ASSERT_EQ(stub.count(), 1u);
    EXPECT_EQ(stub.stops()[0].label, amg::familyLabel<T>(labels[k - 1]));
  }
}

// ---- IWF ----

class AmgHierIwf : public amgtest::AmgTest {};

TEST_F(AmgHierIwf, RegrowthZeroesAndGivesTheSecondRowLimit) {
  amg::Alloc1<int32_t>& IWF = amgContext().AMGHIERIDX.IWF(2);
  // The old content is 7 so that the zeros found afterwards must come from the regrowth.
  ASSERT_EQ(IWF.allocate(10, "T"), 0);
  IWF.fill(7);
  int lenclr = -1, status = 0;
  // The new size is 1000·6 = 6000. The second row limit is one factor less and one entry short:
  // 1000·(6-1) - 1 = 4999.
  amg::IWFREALLC(2, 1000, 6, lenclr, 0, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(lenclr, 4999);
  ASSERT_EQ(IWF.size(), 6000);
  for (int i = 1; i <= 6000; ++i) ASSERT_EQ(IWF(i), 0);
  // No room at all: an empty array.
  amg::IWFREALLC(2, 0, 6, lenclr, 0, status);
  EXPECT_EQ(IWF.size(), 0);
  EXPECT_EQ(lenclr, -1);
}

TEST_F(AmgHierIwf, AFailedRegrowthReportsWithoutTheStop) {
  int lenclr = 123, status = 0;
  {
    amgtest::FailNext fail("IWFREALLC IWF5");
    // Unlike the other allocations, a failed regrowth does not reach the stop. The caller has to
    // test the status, and LENCLR keeps its former value.
    amg::IWFREALLC(5, 1000, 4, lenclr, 0, status);
  }
  EXPECT_EQ(status, kApamgAllocFailed);
  EXPECT_EQ(lenclr, 123);
  EXPECT_EQ(stub.count(), 0u);
  // A size beyond 32-bit positions is refused the same way.
  status = 0;
  // 2^30·4 = 2^32 entries are more than a 32-bit index can number, so the request must be refused
  // without wrapping to a small size.
  amg::IWFREALLC(5, 1 << 30, 4, lenclr, 0, status);
  EXPECT_EQ(status, kApamgAllocFailed);
  EXPECT_EQ(lenclr, 123);
}

}  // namespace
