// The row operations of every smoother, residual and transfer of the solution phase, serial
// and parallel alike: one product at a time in position order, each product rounded before it
// is subtracted from (or added to) the running value. Written once so that a cycle built from
// any of the kernels gives the same bits.
//
//   rowSubtract(x, A, JA, U, first, last)   x - A(e)·U(JA(e)), e = first .. last
//   rowAdd(x, A, JA, U, first, last)        x + A(e)·U(JA(e)), e = first .. last
//
// A Gauss-Seidel update of row j is rowSubtract(F(j), .., IA(j)+1, end) / A(IA(j)); a
// residual is rowSubtract(F(j), .., IA(j), IA(j+1)-1); an interpolated value is rowAdd over
// the weight row. The views may be F1 or shifted views of any element type.
#pragma once

namespace amg {

template <class X, class AV, class JV, class UV>
inline X rowSubtract(X x, const AV& A, const JV& JA, const UV& U, int first, int last) {
  for (int e = first; e <= last; ++e) x = x - A(e) * U(JA(e));
  return x;
}

template <class X, class AV, class JV, class UV>
inline X rowAdd(X x, const AV& A, const JV& JA, const UV& U, int first, int last) {
  for (int e = first; e <= last; ++e) x = x + A(e) * U(JA(e));
  return x;
}

}  // namespace amg
