// The measurement and the decision of the stand-alone multigrid test (both families): every
// solution component is iterated on its own finest level from zero with a right-hand side of
// ones, and the factors weighted by the components' equation counts decide pass or fail.
//
//   STDLOOP    CNVF0 (1e20 each) and NSOLBK (0 each) for the NSYSW components, then one region
//              of min(NSYSW, NTHRW) threads over the components in contiguous static blocks:
//              RHS<k>(1 .. n(k)) := 1, then by the set-up status s(k):
//                s(k) >= -109   the V-cycle iteration (DAMGVCYCDRV / SAMGVCYC)
//                s(k) = -110    a diagonal matrix: factor 0
//                s(k) <= -111   Gauss-Seidel (DNSYMMGS / SNSYMMGS) on rows 1 .. n(k), with
//                               IA<k>(n(k)+1) lowered to the first weight position
//                               IWF<k>(IMNAW<k>(1)) for the call and put back by the same thread
//              then STDMARK; after the region STDSUMS. Each component keeps its own status and
//              cycle word (folded after the region in component order: 2001 when any failed;
//              ICYCP1 as the V-cycles left it when any ran), so no shared word is written by
//              several threads. A failed allocation whose stop returned gives ITSTCOD 2001 (labels
//              "<F>AMGSTDALONE CNVF0", "<F>AMGSTDALONE NSOLBK", F the family letter) and no sums.
//   STDMARK    factor < 1: NSOLBK(k) := n(k); factor < 1e20: CNVF0(k) := factor·n(k)/N (both
//              tests in the family's type; a factor that is not a number passes neither)
//   STDSUMS    F := CNVF0(1) + .. + CNVF0(NSYSW) in this order, P := (the sum of NSOLBK) / N
//   decide     the status the sums give (0: the status keeps its value) and whether the
//              warning is printed:
//                F >= 1: F >= 100, NSYSW = 1, ISOLVER = 3 or P < 0.5 fail (1004); else
//                        ISOLVER >= 6 passes with the warning (-1004)
//                F < 1:  ISOLVER = 3 with P < 1 fails (1004)
//   STDDECIDE  decide applied to ITSTCOD; the warning's three lines unless ITERINF is -99
#pragma once

#include <array>
#include <functional>

namespace amg {

// The words of the component loop: the set-up's per-component values and the run words.
struct StdLoopArgs {
  int N = 0, NSYSW = 1, NTHRW = 1, IDFCLS = 0, IAMGPW = 0, ITERINF = 0;
  std::array<int, 6> NEQ{}, ISTUP{}, LUFLAG{}, NLEV{}, IMAPOFF{};
};

// What the loop measured: the factor of every component in the family's type (1e20 where the
// component was not measured), and the sums.
template <class T>
struct StdLoopResult {
  std::array<T, 6> RHO{};
  double F = 0, P = 0;
};

template <class T>
void STDLOOP(const StdLoopArgs& a, int& ICYCP1, StdLoopResult<T>& out, int& ITSTCOD);

template <class T>
void STDMARK(const T& RHO, const int& NK, const int& N, double& CNVF0K, int& NSOLBKK);

void STDSUMS(const double* CNVF0, const int* NSOLBK, const int& NSYSW, const int& N, double& F,
             double& P);

struct StdDecision {
  int status = 0;  // 1004, -1004, or 0 when the status keeps its value
  bool warn = false;
};
StdDecision decide(double F, double P, int NSYSW, int ISOLVER);

void STDDECIDE(const double& F, const double& P, const int& NSYSW, const int& ISOLVER,
               const int& ITERINF, int& ITSTCOD);

// Test seam: when set, called on the thread of component k with its measured factor (widened),
// which it may replace, before the factor is marked.
struct StdTestSeams {
  std::function<void(int k, double& rho)> factor;
};
StdTestSeams& stdTestSeams();

class StdSeamsGuard {
 public:
  StdSeamsGuard() : saved_(stdTestSeams()) {}
  ~StdSeamsGuard() { stdTestSeams() = saved_; }
  StdSeamsGuard(const StdSeamsGuard&) = delete;
  StdSeamsGuard& operator=(const StdSeamsGuard&) = delete;

 private:
  StdTestSeams saved_;
};

}  // namespace amg
