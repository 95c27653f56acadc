// The transformation between global axes and the local axes of skew nodes.
#include "control/skew.h"

#include <algorithm>

#include "control/matops.h"
#include "unitio/fview.h"

namespace {

constexpr int kMaxCodes = 7;

// The freedom codes of LINK's NNF digits, first digit first, and the size of the rotated
// block (a warping code is not rotated). False when NNF is outside 1..7.
bool linkCodes(int LINK, int NNF, int* c_, int& nb) {
  if (NNF < 1 || NNF > kMaxCodes) return false;
  F1<int> c(c_, kMaxCodes);
  int rest = LINK < 0 ? -LINK : LINK;
  for (int j = NNF; j >= 1; --j) {
    c(j) = rest % 10;
    rest /= 10;
  }
  nb = NNF;
  for (int j = 1; j <= NNF; ++j)
    if (c(j) > 6) nb = NNF - 1;
  return true;
}

// R (NB x NB, column by column) of axes set SET for the codes c(1..NB).
void rotationBlock(const double* DIRCOS_, int SET, const int* c_, int NB, double* R_) {
  F2<const double> DIRCOS(DIRCOS_, 9);
  F1<const int> c(c_);
  F2<double> R(R_, NB);
  auto Q = [&](int r, int col) { return DIRCOS(3 * (col - 1) + r, SET); };
  for (int l = 1; l <= NB; ++l) {
    for (int m = 1; m <= NB; ++m) {
      const int cl = c(l), cm = c(m);
      double v = 0.0;
      if (cl >= 1 && cl <= 3 && cm >= 1 && cm <= 3) v = Q(cm, cl);
      else if (cl >= 4 && cl <= 6 && cm >= 4 && cm <= 6) v = Q(cm - 3, cl - 3);
      R(l, m) = v;
    }
  }
}

// v(1..n) := M v (TRANS false) or M^T v (TRANS true), M n x n column by column.
void rotate(const double* M_, int n, double* v_, bool TRANS) {
  F2<const double> M(M_, n);
  F1<double> v(v_);
  double t[kMaxCodes];
  for (int l = 1; l <= n; ++l) {
    double s = 0.0;
    for (int m = 1; m <= n; ++m) s += (TRANS ? M(m, l) : M(l, m)) * v(m);
    t[l - 1] = s;
  }
  for (int l = 1; l <= n; ++l) v(l) = t[l - 1];
}

// The structure node of LM entry lm: the map, or a scan of ID.
int nodeOf(int lm, const int* ID_, int NSF, int NSN, const EquationNodes* EQN) {
  if (lm == 0) return 0;
  if (EQN) return EQN->node(lm);
  F2<const int> ID(ID_, NSF);
  for (int n = 1; n <= NSN; ++n)
    for (int p = 1; p <= NSF; ++p)
      if (ID(p, n) == lm) return n;
  return 0;
}

}  // namespace

void EquationNodes::build(const int* ID_, int NSF, int NSN) {
  F2<const int> ID(ID_, NSF);
  int nfree = 0, nslave = 0;
  for (int n = 1; n <= NSN; ++n)
    for (int p = 1; p <= NSF; ++p) {
      const int e = ID(p, n);
      if (e > 0) nfree = std::max(nfree, e);
      if (e < 0) nslave = std::max(nslave, -e);
    }
  free.assign(static_cast<size_t>(nfree) + 1, 0);
  slave.assign(static_cast<size_t>(nslave) + 1, 0);
  for (int n = 1; n <= NSN; ++n)
    for (int p = 1; p <= NSF; ++p) {
      const int e = ID(p, n);
      if (e > 0) free[e] = n;
      if (e < 0) slave[-e] = n;
    }
}

int EquationNodes::node(int lm) const {
  if (lm > 0) return lm < static_cast<int>(free.size()) ? free[lm] : 0;
  if (lm < 0) return -lm < static_cast<int>(slave.size()) ? slave[-lm] : 0;
  return 0;
}

void SKWMAT(double* K_, const double* R_, const double* RT_, const int& NNF, const int& NB,
            const int& NNOD, const int& I, double* W1_, double* W2_) {
  const int n = NNF * NNOD;
  F1<double> K(K_);
  F2<const double> R(R_, NB), RT(RT_, NB);
  F2<double> W1(W1_, NB), W2(W2_, NB);
  auto k = [&](int r, int c) -> double& { return K(packedIndex(std::min(r, c), std::max(r, c), n)); };
  const int b = (I - 1) * NNF;

  // The node's own block: R B R^T.
  for (int l = 1; l <= NB; ++l)
    for (int m = 1; m <= NB; ++m) {
      double s = 0.0;
      for (int q = 1; q <= NB; ++q) s += k(b + l, b + q) * RT(q, m);
      W1(l, m) = s;
    }
  for (int l = 1; l <= NB; ++l)
    for (int m = l; m <= NB; ++m) {
      double s = 0.0;
      for (int q = 1; q <= NB; ++q) s += R(l, q) * W1(q, m);
      W2(l, m) = s;
    }
  for (int l = 1; l <= NB; ++l)
    for (int m = l; m <= NB; ++m) k(b + l, b + m) = W2(l, m);

  // Rows of earlier freedoms against the node's block: times R^T. Rows of the block against
  // later freedoms (the node's own unrotated warping freedom among them): R times.
  F1<double> t(W1_, NB);
  for (int r = 1; r <= b; ++r) {
    for (int m = 1; m <= NB; ++m) {
      double s = 0.0;
      for (int q = 1; q <= NB; ++q) s += k(r, b + q) * RT(q, m);
      t(m) = s;
    }
    for (int m = 1; m <= NB; ++m) k(r, b + m) = t(m);
  }
  for (int c = b + NB + 1; c <= n; ++c) {
    for (int l = 1; l <= NB; ++l) {
      double s = 0.0;
      for (int q = 1; q <= NB; ++q) s += R(l, q) * k(b + q, c);
      t(l) = s;
    }
    for (int l = 1; l <= NB; ++l) k(b + l, c) = t(l);
  }
}

void SKWTRN(const int* ID, const int* IDSET_, const double* DIRCOS, const int* LM_, double* S,
            double* V6_, double* V7_, double* V8_, const int& NSN, const int& /*NLA*/,
            const int& NSF, const int* /*IDOF*/, const int& LINK, const int& NNF,
            const int& /*NDF*/, const int& NNOD, const int& NOMAT1, const int& NOMAT3,
            const int& KPASS, const int& KINIT, const int& MODE, const EquationNodes* EQN) {
  F1<const int> IDSET(IDSET_);
  double R[36], RT[36], W1[36], W2[36];

  if (MODE == 3 || MODE == -3) {
    const int set = IDSET(LINK);
    if (set == 0) return;
    const int codes[6] = {1, 2, 3, 4, 5, 6};
    rotationBlock(DIRCOS, set, codes, 6, R);
    rotate(R, 6, V6_, MODE == 3);
    return;
  }

  if (KPASS == 5) return;
  if (MODE == 1 && KINIT == 0 && KPASS != 3) return;
  int c[kMaxCodes] = {};
  int nb = 0;
  if (MODE == 4) {
    for (int j = 0; j < 6; ++j) c[j] = j + 1;
    nb = 6;
  } else if (!linkCodes(LINK, NNF, c, nb)) {
    return;
  }
  const int matrixSwitch = KPASS > 2 ? NOMAT3 : NOMAT1;
  F1<const int> LM(LM_);

  for (int i = 1; i <= NNOD; ++i) {
    const int b = (i - 1) * NNF;
    int lm = 0;
    for (int j = 1; j <= NNF && lm == 0; ++j) lm = LM(b + j);
    const int node = nodeOf(lm, ID, NSF, NSN, EQN);
    if (node == 0 || IDSET(node) == 0) continue;
    rotationBlock(DIRCOS, IDSET(node), c, nb, R);
    switch (MODE) {
      case 1:
        if (V6_) rotate(R, nb, V6_ + b, true);
        if (KPASS == 2 && V7_) rotate(R, nb, V7_ + b, true);
        break;
      case 2:
        if (KPASS <= 3) {
          if (V8_) rotate(R, nb, V8_ + b, false);
          if (V7_) rotate(R, nb, V7_ + b, false);
        }
        if (matrixSwitch == 0 && S) {
          F2<const double> r(R, nb);
          F2<double> rt(RT, nb);
          for (int l = 1; l <= nb; ++l)
            for (int m = 1; m <= nb; ++m) rt(l, m) = r(m, l);
          SKWMAT(S, R, RT, NNF, nb, NNOD, i, W1, W2);
        }
        break;
      case 4:
        if (V8_) rotate(R, 6, V8_ + (i - 1) * 6, false);
        break;
      default:
        return;
    }
  }
}

