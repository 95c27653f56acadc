// The serial single-precision preconditioner of the block hierarchies.
#include "cycle/sapply.h"

#include <cassert>
#include <string>

#include "amg/apamg.h"
#include "cycle/mixedcycle.h"
#include "cycle/slots.h"
#include "cycle/vcycle.h"
#include "front/alloc.h"
#include "front/context.h"
#include "kernels/copy.h"
#include "kernels/norms.h"
#include "setup/prec.h"
#include "setup/storage.h"
#include "unitio/fview.h"

namespace amg {

namespace {

constexpr int kNotSuitable = -111;  // set-up status of a component unfit for multigrid

// The per-component scalars of one application.
struct ComponentScalars {
  // SPAMGINTR fills these by position and all six have the same type, so reordering them here
  // without reordering the initializer there would still compile and mix up the scalars.
  Six<const int> n, nnz, istup, luflag, nlev, imapoff;
};

// One SSOL_AMG cycle on component k's hierarchy.
void cycle(int k, const ComponentScalars& s, const int& IAMGPRE, const int& NSYS, const int& ICYC,
           const int& ITRANS, const int& ITERINF, int& IDERROR) {
  // The right-hand side must already be in RHS<k>; the caller fetches the result from UVAL<k> and
  // has to test IDERROR itself, since nothing is returned.
  AmgContext& C = amgContext();
  AmgHierIdxGroup& x = C.AMGHIERIDX;
  AmgLuFacGroup& lu = C.AMGLUFAC;
  HierValuesGroup<float>& v = C.SAMGHIER;
  SSOL_AMG(v.A(k).data(), x.IA(k).data(), x.JA(k).data(), v.UVALK(k).data(), v.RHS(k).data(),
           x.IWF(k).data(), s.luflag(k), x.LEND(k).data(), s.nlev(k), NSYS, ICYC, ITRANS,
           x.IMNA0(k).data(), x.IMXA0(k).data(), x.IMNAW(k).data(), x.IMXAW(k).data(), s.imapoff(k),
           IAMGPRE, lu.AU(k).data(), lu.AL(k).data(), lu.IAU(k).data(), lu.JAU(k).data(),
           lu.IAL(k).data(), lu.JAL(k).data(), lu.IPVT(k).data(), ITERINF, IDERROR);
}

// One double-finest step on component 1 (R already rounded into RHS1): W := 0, a forward
// sweep in double, the residual restricted into level 2, one cycle over levels 2 .. NLEV, its
// interpolation added to W, a backward sweep. Level 1's last weight row ends at the start of
// level 2 for each transfer (patched and restored around it).
void doubleFinestStep(const double* A, const int* IA, const int* JA, double* W, const double* R,
                      const int& N1, const int& NNZ1, const int& LUFLAG1, const int& NLEV1,
                      const int& MAPOFF1, const int& NSYS, const int& ICYC, const int& ITRANS,
                      const int& NTHREAD, const int& ITERINF, int& IDERROR) {
  AmgContext& C = amgContext();
  AmgHierIdxGroup& x = C.AMGHIERIDX;
  AmgLuFacGroup& lu = C.AMGLUFAC;
  HierValuesGroup<float>& v = C.SAMGHIER;
  const int one = 1, two = 2;
  // The forward sweep updates W in place, so the zeros are its starting guess; whatever the caller
  // had in W is discarded.
  DPZERO(one, N1, W, NTHREAD, ITERINF, IDERROR);
  if (IDERROR == kApamgAllocFailed) return;
  const int* IMNA = x.IMNA0(1).data();
  const int* IMXA = x.IMXA0(1).data();
  const int* IMNAW = x.IMNAW(1).data();
  const int* IMXAW = x.IMXAW(1).data();
  // With one level there is nothing to restrict to, so the system is solved on the
  // double-precision A and R straight into W, and the rounded copy in RHS1 goes unused.
  if (NLEV1 <= 1) {
    DCRSSOLVE(one, A, W, R, IA, JA, IMNA, IMXA, LUFLAG1, lu.AU(1).data(), lu.AL(1).data(),
              lu.IAU(1).data(), lu.JAU(1).data(), lu.IAL(1).data(), lu.JAL(1).data(),
              lu.IPVT(1).data(), IDERROR);
    return;
  }
  const F1<int> IWF = x.IWF(1).view();
  const int* FINE = &IWF(MAPOFF1);
  // IA1(N1 + 1), its first element: the first position of level 2.
  const int level2 = F1<const int>(x.IA(1).data())(1);
  // Level 1 is not stored in the single-precision arrays, so their first elements carry the
  // positions N1 + 1 and NNZ1 + 1. These are the last positions: with N1 = 100 and 41 stored
  // starts, iaend is 141.
  const int iaend = N1 + int(x.IA(1).size()), aend = NNZ1 + int(v.A(1).size());
  SGSFWLV1D(one, A, W, R, IA, JA, IMNA, IMXA);
  {
    // The patched slot follows the last weight row of level 1. The inner block ends the patch
    // before SSOL_AMG1D gets the same IWF, so the cycle sees the original entry.
    const SlotPatch end(IWF(F1<const int>(IMXAW)(1) + 1), level2);
    SRESRSTLV1DD(two, A, W, R, IA, JA, v.A(1).data(), v.RHS(1).data(), x.JA(1).data(), IWF.data(),
                 IMNA, IMXA, IMNAW, IMXAW, FINE, NNZ1);
  }
  // W is not passed here: the cycle works on the restricted residual and leaves its correction in
  // UVAL1. If it fails, W holds only the result of the forward sweep.
  SSOL_AMG1D(v.A(1).data(), x.IA(1).data(), x.JA(1).data(), v.UVALK(1).data(), v.RHS(1).data(),
             IWF.data(), LUFLAG1, NLEV1, NSYS, ICYC, ITRANS, IMNA, IMXA, IMNAW, IMXAW, MAPOFF1, N1,
             iaend, NNZ1, aend, lu.AU(1).data(), lu.AL(1).data(), lu.IAU(1).data(),
             lu.JAU(1).data(), lu.IAL(1).data(), lu.JAL(1).data(), lu.IPVT(1).data(), NTHREAD,
             ITERINF, IDERROR);
  if (IDERROR == kApamgAllocFailed) return;
  {
    // The first patch was undone before the cycle, so the interpolation needs its own.
    const SlotPatch end(IWF(F1<const int>(IMXAW)(1) + 1), level2);
    SINTRPADDLV1D(one, W, v.A(1).data(), v.UVALK(1).data(), x.JA(1).data(), IWF.data(), IMNA, IMXA,
                  IMNAW, IMXAW, FINE, NNZ1);
  }
  // This runs after the correction is in W, so that it smooths what the interpolation brings in;
  // reversing the two would leave that part unsmoothed on level 1.
  SGSBWLV1D(one, A, W, R, IA, JA, IMNA, IMXA);
}

}  // namespace

// UVAL<k> := RHS<k> / A<k> over the level-1 rows (the values are the diagonals).
void DIVDIAGS(int k, int n) {
  // Needs RHS<k> filled first. A diagonal component has one value per row, so entry i of A<k>
  // belongs to row i and no row starts are looked up. The division is done in single precision.
  AmgContext& C = amgContext();
  const F1<float> U = C.SAMGHIER.UVALK(k).view();
  const F1<const float> F(C.SAMGHIER.RHS(k).data()), D(C.SAMGHIER.A(k).data());
  for (int i = 1; i <= n; ++i) U(i) = F(i) / D(i);
}

// One symmetric Gauss-Seidel step in double precision from zero on the widened level 1 of
// component k, rounded back into UVAL<k>.
bool SGSSTEPD(const char* WHO, int k, int n, int nnz, const int& IAMGPRE, const int& ITERINF,
              int& IDERROR) {
  AmgContext& C = amgContext();
  SgsWorkGroup& wk = C.AMGSGSWORK;
  const std::string d = std::to_string(k);
  const std::string label = std::string(WHO) + " A" + d + "D UVAL" + d + "D RHS" + d + "D";
  // The work arrays stay in the group between calls and are allocated again only when their size
  // no longer equals nnz or n. On false UVAL<k> has not been written, and the caller must stop.
  if (wk.AD(k).size() != nnz && !allocChecked(wk.AD(k), nnz, label, ITERINF, IDERROR)) return false;
  if (wk.UVALD(k).size() != n && !allocChecked(wk.UVALD(k), n, label, ITERINF, IDERROR))
    return false;
  if (wk.RHSD(k).size() != n && !allocChecked(wk.RHSD(k), n, label, ITERINF, IDERROR)) return false;
  const F1<double> AD = wk.AD(k).view(), UD = wk.UVALD(k).view(), FD = wk.RHSD(k).view();
  const F1<const float> A(C.SAMGHIER.A(k).data()), F(C.SAMGHIER.RHS(k).data());
  const F1<float> U(C.SAMGHIER.UVALK(k).data());
  // The values are widened again on every call, even when the arrays are reused, because equal
  // sizes do not mean equal values.
  for (int p = 1; p <= nnz; ++p) AD(p) = double(A(p));
  for (int i = 1; i <= n; ++i) {
    // A reused UVALD still holds the previous call's solution, so without this the step would not
    // start from zero.
    UD(i) = 0.0;
    FD(i) = double(F(i));
  }
  DGSSWEEP(AD.data(), UD.data(), FD.data(), C.AMGHIERIDX.IA(k).data(), C.AMGHIERIDX.JA(k).data(), n,
           nnz, C.AMGHIERIDX.LEND(k).data(), IAMGPRE);
  // Only the result is rounded; the sweep itself runs wholly in double.
  for (int i = 1; i <= n; ++i) U(i) = float(UD(i));
  return true;
}


// H is the component's 1-based place in ISIGN, and any nonzero entry there selects the second
// kernel. R is double and RHSH is float, so precision is lost at this point, before the
// component's solve.
void SSELCOPYID(const double* R, float* RHSH, const int* IDH, const int* ISIGN, const int& NH,
                const int& H, const int& NTHREAD, const int& ITERINF, int& IDERROR) {
  const int one = 1;
  if (F1<const int>(ISIGN)(H) == 0)
    SPCOPYID(one, NH, RHSH, R, IDH, NTHREAD, ITERINF, IDERROR);
  else
    SPCOPYIDNG(one, NH, RHSH, R, IDH, NTHREAD, ITERINF, IDERROR);
}

// Takes the matrix, the previous component's values and FSUM, but reads none of them: the result
// depends on R, IDH and ISIGN alone. A component's right-hand side is therefore independent of the
// components solved before it.
void SFRHS(const double* /*A*/, const double* R, const float* /*UVAL*/, float* RHSH,
           const float* /*FSUM*/, const float* /*UVALH1*/, const int* /*IDH1*/, const int* IDH,
           const int* /*ILOEND*/, const int* /*IUPSTR*/, const int* /*IA*/, const int* /*JA*/,
           const int* ISIGN, const int& /*N*/, const int& /*NH1*/, const int& NH,
           const int& IAMGPRE, const int& /*IHALFMX*/, const int& H, const int& ISTUPH,
           const int& /*NSYS*/, const int& NTHREAD, const int& ITERINF, int& IDERROR) {
  // The coupled right-hand sides of block Gauss-Seidel never reach this family.
  assert(IAMGPRE < 1 || ISTUPH <= kStatDiagonal);
  (void)IAMGPRE;
  (void)ISTUPH;
  SSELCOPYID(R, RHSH, IDH, ISIGN, NH, H, NTHREAD, ITERINF, IDERROR);
}

// Applies the preconditioner once, computing W from R. Each component goes through the same three
// stages: R is rounded into RHS<k>, a solver chosen by the set-up status fills UVAL<k>, and that
// is widened into W. The double-finest form is the exception, as it works on W directly. The
// hierarchies, their work vectors and the status values must come from the same set-up.
void SPAMGINTR(const double* A, const int* IA, const int* JA, double* W, const double* R,
               const int& N, const int& N1, const int& N2, const int& N3, const int& N4,
               const int& N5, const int& N6, const int& /*UNUSED13*/, const int& /*UNUSED14*/,
               const int& NNZ1, const int& NNZ2, const int& NNZ3, const int& NNZ4, const int& NNZ5,
               const int& NNZ6, const int& ISTUP1, const int& ISTUP2, const int& ISTUP3,
               const int& ISTUP4, const int& ISTUP5, const int& ISTUP6, const int& LUFLAG1,
               const int& LUFLAG2, const int& LUFLAG3, const int& LUFLAG4, const int& LUFLAG5,
               const int& LUFLAG6, const int& NLEV1, const int& NLEV2, const int& NLEV3,
               const int& NLEV4, const int& NLEV5, const int& NLEV6, const int& IMAPOFF1,
               const int& IMAPOFF2, const int& IMAPOFF3, const int& IMAPOFF4, const int& IMAPOFF5,
               const int& IMAPOFF6, const int& IHALFMX, const int* ISIGN, const int& IAMGPRE,
               const int& NSYS, const int& ICYC, const int& ITRANS, const int& NTHREAD,
               const int& I1DFORM, const int& /*ISOLVER*/, const int& ITERINF, int& IDERROR) {
  // With IAMGPRE at 0 the check in SFRHS holds for every status, so components are solved without
  // coupling between them.
  assert(IAMGPRE == 0);
  const ComponentScalars s{{N1, N2, N3, N4, N5, N6},
                           {NNZ1, NNZ2, NNZ3, NNZ4, NNZ5, NNZ6},
                           {ISTUP1, ISTUP2, ISTUP3, ISTUP4, ISTUP5, ISTUP6},
                           {LUFLAG1, LUFLAG2, LUFLAG3, LUFLAG4, LUFLAG5, LUFLAG6},
                           {NLEV1, NLEV2, NLEV3, NLEV4, NLEV5, NLEV6},
                           {IMAPOFF1, IMAPOFF2, IMAPOFF3, IMAPOFF4, IMAPOFF5, IMAPOFF6}};
  AmgContext& C = amgContext();
  HierValuesGroup<float>& v = C.SAMGHIER;
  const int one = 1;

  if (NSYS == 1) {
    const int n = s.n(1);
    // A single system uses the caller's own numbering, so R is copied straight through, without ID
    // or ISIGN.
    SPCOPY(one, n, v.RHS(1).data(), R, NTHREAD, ITERINF, IDERROR);
    if (IDERROR == kApamgAllocFailed) return;
    // The form this call takes is the one the set-up built.
    assert(s.istup(1) == kStatDiagonal ||
           (IHALFMX != 1 && I1DFORM == 1) == (C.AMGHIERIDX.LEVEL1D == 1));
    // The diagonal status is tested first and wins over the storage form; only then do IHALFMX and
    // I1DFORM decide which cycle runs.
    if (s.istup(1) == kStatDiagonal) {
      DIVDIAGS(1, n);
    } else if (IHALFMX != 1 && I1DFORM == 1) {
      doubleFinestStep(A, IA, JA, W, R, n, s.nnz(1), s.luflag(1), s.nlev(1), s.imapoff(1), NSYS,
                       ICYC, ITRANS, NTHREAD, ITERINF, IDERROR);
      // W already holds the answer here; falling through to the copy below would overwrite it with
      // UVAL1.
      return;
    } else {
      cycle(1, s, IAMGPRE, NSYS, ICYC, ITRANS, ITERINF, IDERROR);
      if (IDERROR == kApamgAllocFailed) return;
    }
    SDPCOPY(one, n, W, v.UVALK(1).data(), NTHREAD, ITERINF, IDERROR);
    return;
  }

  for (int k = 1; k <= NSYS; ++k) {
    const int n = s.n(k);
    // An empty component is skipped before its arrays are touched, and the second loop has to skip
    // the same ones.
    if (n < 1) continue;
    // The first component takes the plain indexed copy, so its ISIGN entry is not consulted.
    if (k == 1)
      SPCOPYID(one, n, v.RHS(1).data(), R, C.AMGHIERIDX.ID(1).data(), NTHREAD, ITERINF, IDERROR);
    else
      SFRHS(A, R, v.UVAL.data(), v.RHS(k).data(), v.FSUM.data(), v.UVALK(k - 1).data(),
            C.AMGHIERIDX.ID(k - 1).data(), C.AMGHIERIDX.ID(k).data(), C.AMGHIERIDX.ILOEND.data(),
            C.AMGHIERIDX.IUPSTR.data(), IA, JA, ISIGN, N, s.n(k - 1), n, IAMGPRE, IHALFMX, k,
            s.istup(k), NSYS, NTHREAD, ITERINF, IDERROR);
    if (IDERROR == kApamgAllocFailed) return;
    // The status picks the solver: a diagonal component is divided through, one at -111 gets a
    // single double-precision step, and any other runs a multigrid cycle.
    if (s.istup(k) == kStatDiagonal) {
      DIVDIAGS(k, n);
    } else if (s.istup(k) == kNotSuitable) {
      if (!SGSSTEPD("SPAMGINTR", k, n, s.nnz(k), IAMGPRE, ITERINF, IDERROR)) return;
    } else {
      cycle(k, s, IAMGPRE, NSYS, ICYC, ITRANS, ITERINF, IDERROR);
      if (IDERROR == kApamgAllocFailed) return;
    }
  }
  // W is written only after every component has been solved, so a failure in the loop above leaves
  // the caller's W untouched; a failure in this loop can leave it partly filled.
  for (int k = 1; k <= NSYS; ++k) {
    if (s.n(k) < 1) continue;
    SDPIDCOPY(one, s.n(k), W, v.UVALK(k).data(), C.AMGHIERIDX.ID(k).data(), NTHREAD, ITERINF,
              IDERROR);
    if (IDERROR == kApamgAllocFailed) return;
  }
}

}  // namespace amg
