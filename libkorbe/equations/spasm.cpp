// Assembly of packed element matrices into the sparse matrix, the constraint zones and
// skyline blocks, and the support values on the sparse diagonal.
//
// The adding routines keep no state and take no lock: they may run on several threads at
// once for elements that share no equation (colourElements).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "control/msgstop.h"
#include "equations/sparsk.h"
#include "unitio/fview.h"

namespace {

[[noreturn]] void searchFailed() {
  WRTMSG("ERROR IN SEARCH FOR SPARSE ADDRESS");
  STPRUN("STOP ");
}

// Local freedoms of one element, on the stack for ordinary elements.
constexpr int kLocal = 256;

// Puts (key, loc) among the first n entries of KEY and LOC, ascending by key and behind the
// entries of an equal key (an insertion sort: an element's numbers are nearly ascending).
void insertSorted(const F1<int>& KEY, const F1<int>& LOC, int& n, int key, int loc) {
  int k = ++n;
  while (k > 1 && KEY(k - 1) > key) {
    KEY(k) = KEY(k - 1);
    LOC(k) = LOC(k - 1);
    --k;
  }
  KEY(k) = key;
  LOC(k) = loc;
}

// The element's view: start of each packed row, and its freedoms with a positive equation
// sorted by (equation, local number), so that every row's columns are visited in the order
// of the sparse row.
class ElementIndex {
 public:
  ElementIndex(const ElementIndex&) = delete;
  ElementIndex& operator=(const ElementIndex&) = delete;
  ElementIndex(const int* LM_, int ND) {
    if (ND > kLocal) heap_.resize(3 * static_cast<size_t>(ND));
    int* base = ND > kLocal ? heap_.data() : stack_;
    row_ = base;
    eq_ = base + ND;
    loc_ = base + 2 * ND;
    F1<const int> LM(LM_, ND);
    F1<int> row(row_, ND);
    for (int i = 1; i <= ND; ++i) row(i) = (i - 1) * ND - i * (i - 1) / 2;
    const F1<int> eq(eq_, ND), loc(loc_, ND);
    for (int i = 1; i <= ND; ++i)
      if (LM(i) > 0) insertSorted(eq, loc, n_, LM(i), i);
  }
  int count() const { return n_; }
  int eq(int k) const { return F1<const int>(eq_)(k); }
  int loc(int k) const { return F1<const int>(loc_)(k); }
  // Position of (i, j) in the packed matrix.
  int packed(int i, int j) const {
    F1<const int> row(row_);
    return i <= j ? row(i) + j : row(j) + i;
  }

 private:
  int n_ = 0;
  int stack_[3 * kLocal];
  std::vector<int> heap_;
  int* row_;
  int* eq_;
  int* loc_;
};

// Adds the rows of the element's positive equations into the sparse matrix: the columns of
// row I are the equations from I on, visited ascending with one walk along the row.
void addSparse(const ElementIndex& x, const double* SE_, const int* IA_, const int* JA_,
               double* AK_) {
  F1<const double> SE(SE_);
  F1<const int> IA(IA_), JA(JA_);
  F1<double> AK(AK_);
  const int n = x.count();
  int first = 1;  // first entry of the current equation's run
  for (int a = 1; a <= n; ++a) {
    const int I = x.eq(a), i = x.loc(a);
    if (a > 1 && x.eq(a - 1) != I) first = a;
    int64_t p = IA(I);
    const int64_t last = int64_t{IA(I + 1)} - 1;
    for (int b = first; b <= n; ++b) {
      const int J = x.eq(b);
      while (p <= last && JA(p) < J) ++p;
      if (p > last || JA(p) != J) searchFailed();
      AK(p) += SE(x.packed(i, x.loc(b)));
    }
  }
}

// Adds the couplings of the element's slave rows into the SM and SS zones. The columns of a
// zone run ascend, and the element's retained equations (and slaves) are visited ascending,
// so each run is walked once per slave row.
void addSlaves(const int* LM_, const ElementIndex& x, const double* SE_, const int& ND,
               const int& LSMZ, const int* ISMZ_, const int* ISMZP_, double* SMZ_, const int* ISSZ_,
               const int* ISSZP_, double* SSZ_) {
  F1<const int> LM(LM_, ND);
  F1<const double> SE(SE_);
  F1<const int> ISMZ(ISMZ_), ISMZP(ISMZP_), ISSZ(ISSZ_), ISSZP(ISSZP_);
  F1<double> SMZ(SMZ_), SSZ(SSZ_);
  const bool smEmpty = LSMZ == 1 && ISMZ(1) == 0;

  // The slave freedoms sorted by (slave, local number).
  int sbuf[2 * kLocal];  // slaves, then their local numbers
  std::vector<int> sheap;
  if (ND > kLocal) sheap.resize(2 * static_cast<size_t>(ND));
  int* sbase = ND > kLocal ? sheap.data() : sbuf;
  const F1<int> sl(sbase, ND), sloc(sbase + ND, ND);
  int ns = 0;
  for (int j = 1; j <= ND; ++j)
    if (LM(j) < 0) insertSorted(sl, sloc, ns, -LM(j), j);

  for (int i = 1; i <= ND; ++i) {
    if (LM(i) >= 0) continue;
    const int s = -LM(i);
    if (!smEmpty) {
      int64_t p = s == 1 ? 1 : int64_t{ISMZP(s - 1)} + 1;
      const int64_t last = ISMZP(s);
      for (int b = 1; b <= x.count(); ++b) {
        const int J = x.eq(b);
        while (p <= last && ISMZ(p) < J) ++p;
        if (p > last || ISMZ(p) != J) searchFailed();
        SMZ(p) += SE(x.packed(i, x.loc(b)));
      }
    }
    int64_t p = s == 1 ? 1 : int64_t{ISSZP(s - 1)} + 1;
    const int64_t last = ISSZP(s);
    for (int b = 1; b <= ns; ++b) {
      const int t = sl(b);
      while (p <= last && ISSZ(p) < t) ++p;
      if (p > last || ISSZ(p) != t) searchFailed();
      SSZ(p) += SE(x.packed(i, sloc(b)));
    }
  }
}

}  // namespace

void PKINDX(const int& ND, const int& I, const int& J, int& K) {
  const int i = std::min(I, J), j = std::max(I, J);
  K = (i - 1) * ND - i * (i - 1) / 2 + j;
}

void SPSRCH(const int* JA_, const int& LOW, const int& HIGH, const int& KEY, int& IPOS) {
  F1<const int> JA(JA_);
  int low = LOW, high = HIGH;
  const int key = KEY;
  while (high - low > 4) {
    const int mid = low + (high - low) / 2;
    const int c = JA(mid);
    if (c == key) {
      IPOS = mid;
      return;
    }
    if (c > key)
      high = mid;
    else
      low = mid + 1;
  }
  for (int p = low; p <= high; ++p) {
    if (JA(p) == key) {
      IPOS = p;
      return;
    }
  }
  IPOS = 0;
  searchFailed();
}

void SPADDM(const int* LM, const double* SE, const int* IA, const int* JA, double* AK,
            const int& ND) {
  const ElementIndex x(LM, ND);
  addSparse(x, SE, IA, JA, AK);
}

void ASMSPA(const int* LM, const double* SE, const int* IA, const int* JA, double* AK,
            const int& ND, const int& /*IDUM1*/, const int& /*IDUM2*/, const int& NSEQ,
            const int& /*IDUM3*/, const int& LSMZ, const int* ISMZ, const int* ISMZP, double* SMZ,
            const int& /*IDUM4*/, const int* ISSZ, const int* ISSZP, double* SSZ) {
  const ElementIndex x(LM, ND);
  addSparse(x, SE, IA, JA, AK);
  if (NSEQ != 0) addSlaves(LM, x, SE, ND, LSMZ, ISMZ, ISMZP, SMZ, ISSZ, ISSZP, SSZ);
}

void ASMSKY(const int& IFIRST, const int& ILAST, const int& IOFF, const int& ND,
            const int& /*IDUM1*/, const int& NSEQ, const int& /*IDUM2*/, const int& /*IDUM3*/,
            const int& IBLOCK, const int& NBLOCK, const int* LM_, const int* MAXA_, double* AA_,
            const double* SE_, const int& LSMZ, const int* ISMZ, const int* ISMZP, double* SMZ,
            const int& /*IDUM4*/, const int* ISSZ, const int* ISSZP, double* SSZ) {
  F1<const int> LM(LM_, ND), MAXA(MAXA_);
  F1<const double> SE(SE_);
  F1<double> AA(AA_);
  const ElementIndex x(LM_, ND);
  for (int i = 1; i <= ND; ++i) {
    const int I = LM(i);
    if (I <= 0 || I < IFIRST || I > ILAST) continue;
    const int64_t diag = int64_t{MAXA(I)} - IOFF;
    for (int j = 1; j <= ND; ++j) {
      const int J = LM(j);
      if (J <= 0 || J > I) continue;
      AA(diag + (I - J)) += SE(x.packed(i, j));
    }
  }
  if (NSEQ != 0 && (NBLOCK < 2 || IBLOCK < 2))
    addSlaves(LM_, x, SE_, ND, LSMZ, ISMZ, ISMZP, SMZ, ISSZ, ISSZP, SSZ);
}

void SCTVEC(const int* ID_, const int* KLT_, const double* SPRING_, double* AK_, const int* IA_,
            const int& /*IDUM1*/, const int& /*IDUM2*/, const int& NSN, const int& NBS,
            const int& NSF) {
  if (NBS <= 0) return;
  F2<const int> ID(ID_, NSF, NSN);
  F1<const int> KLT(KLT_, NSN), IA(IA_);
  F2<const double> SPRING(SPRING_, NSF, NBS);
  F1<double> AK(AK_);
  const int nsn = NSN, nsf = NSF;
  for (int n = 1; n <= nsn; ++n) {
    const int p = KLT(n);
    if (p <= 0) continue;
    for (int d = 1; d <= nsf; ++d) {
      const int e = ID(d, n);
      if (e > 0) AK(IA(e)) = SPRING(d, p);
    }
  }
}
