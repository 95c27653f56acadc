// Node->element lists and node adjacency of an element or face array.
#include <algorithm>
#include <array>
#include <cstdint>

#include "meshops/tetrefine.h"
#include "tetrefine_int.h"

using namespace tetrefine;

namespace {

// Neighbour limit of one node.
constexpr int kMaxNeighbours = 1000;

// 1-based view of a node-indexed array over nodes NF.. : v(n) is position n-NF+1.
class NodeView {
 public:
  NodeView(const int* p, int nf, int64_t len) : v_(p, len), nf_(nf) {}
  int operator()(int n) const { return v_(n - nf_ + 1); }

 private:
  F1<const int> v_;
  int nf_;
};

// The elements of every node through the node->element list.
struct NodeElements {
  F1<const int> list;
  // Holds one entry more than there are nodes, so that first(n + 1) is valid as the end of the
  // last node's list.
  NodeView first;
  F2<const int> elem;
  int ef, nper;
  // f(m) for every corner m other than n of the elements of n, in list and corner order.
  template <class F>
  void otherCorners(int n, F&& f) const {
    for (int p = first(n); p < first(n + 1); ++p) {
      // The list holds element numbers counted from ef, while the columns of elem start at 1: with
      // ef = 201, element 203 is column 3.
      const int col = list(p) - ef + 1;
      for (int k = 1; k <= nper; ++k) {
        const int m = elem(k, col);
        // A neighbour shared by several elements is passed on once for each, so callers must drop
        // the repeats themselves.
        if (m != n) f(m);
      }
    }
  }
};

// A length argument that differs from what it must be: TEXT and ierr = 3.
bool lengthWrong(int64_t need, int len, const char* text, int& ierr) {
  if (need == len) return false;
  RMSGE(text);
  ierr = 3;
  return true;
}

}  // namespace

// Builds the lists in two passes: count the elements of each node, turn the counts into start
// positions, then place the elements. Every corner must be a node in NF..NL, because it indexes
// WORK directly.
void PLMND(int* LMND, int* LMNDAD, int* WORK, const int* ELEM, const int& NF, const int& NL,
           const int& EF, const int& EL, const int& NLMND, const int& LLMNDAD, const int& NPER,
           int& ierr) {
  ierr = 0;
  const int64_t nnode = int64_t{NL} - NF + 1;
  if (lengthWrong(nnode + 1, LLMNDAD, text::kPlmndLlmndad, ierr)) return;
  // An empty range, with EL below EF, counts as no elements and leaves every list empty.
  const int64_t nel = std::max<int64_t>(int64_t{EL} - EF + 1, 0);
  // A list shorter than the corners it must hold would be overrun.
  if (int64_t{NLMND} < int64_t{NPER} * nel) {
    RMSGE(text::kPlmndList);
    ierr = 3;
    return;
  }
  F1<int> list(LMND, NLMND);
  F1<int> first(LMNDAD, LLMNDAD);
  F1<int> work(WORK, nnode);
  F2<const int> elem(ELEM, NPER, nel);
  auto at = [&](int n) -> int& { return work(n - NF + 1); };
  for (int n = NF; n <= NL; ++n) at(n) = 0;
  for (int e = EF; e <= EL; ++e) {
    for (int k = 1; k <= NPER; ++k) at(elem(k, e - EF + 1)) += 1;
  }
  first(1) = 1;
  for (int n = NF; n <= NL; ++n) {
    const int i = n - NF + 1;
    // Counts of 2, 1 and 3 give the starts 1, 3, 4 and 7, the last being one past the end of the
    // list.
    first(i + 1) = first(i) + work(i);
    // Cleared for its second use, as the number of elements already placed for the node.
    work(i) = 0;
  }
  for (int e = EF; e <= EL; ++e) {
    for (int k = 1; k <= NPER; ++k) {
      const int n = elem(k, e - EF + 1);
      // Elements are visited in rising order, so each node's list comes out sorted by element
      // number.
      list(first(n - NF + 1) + at(n)) = e;
      at(n) += 1;
    }
  }
}

// Computes the number of entries MNG will write, so that COL can be sized beforehand. A single
// tetra gives 4 rows of 4, hence NTOT = 16. NTOT is not set on an error.
void MNGC(const int* ELEM, const int* LMND, const int* LMNDAD, int* IBLK, int& NTOT,
          const int& NLMND, const int& LLMNDAD, const int& NF, const int& NL, const int& EF,
          const int& MDEL, const int& NELEM, const int& NPER, int& ierr) {
  (void)MDEL;
  ierr = 0;
  if (lengthWrong(int64_t{NL} - NF + 2, LLMNDAD, text::kMngcLlmndad, ierr)) return;
  const NodeElements around{F1<const int>(LMND, NLMND), NodeView(LMNDAD, NF, LLMNDAD),
                            F2<const int>(ELEM, NPER, NELEM), EF, NPER};
  std::array<int, kMaxNeighbours> seen;
  int64_t total = 0;
  for (int n = NF; n <= NL; ++n) {
    int count = 0;
    bool tooMany = false;
    around.otherCorners(n, [&](int m) {
      for (int q = 0; q < count; ++q) {
        if (seen[q] == m) return;
      }
      if (count == kMaxNeighbours) {
        // The lambda cannot end the walk over the corners, so it leaves a flag that is tested
        // afterwards. Exactly kMaxNeighbours different neighbours still pass.
        tooMany = true;
      } else {
        seen[count++] = m;
      }
    });
    if (tooMany) {
      RMSGE(text::kMngcTooMany);
      ierr = 3;
      return;
    }
    // The extra one is the node itself, which MNG stores at the head of its row.
    total += count + 1;
  }
  F1<int>(IBLK, 1)(1) = 1;
  NTOT = static_cast<int>(total);
}

// Writes one row per node: the node first, then its distinct neighbours in the order they are met,
// unsorted. IBLK, as set by MNGC, gives the position of the first row.
void MNG(const int* ELEM, int* ROWBEG, int* COL, const int* LMND, const int* LMNDAD,
         const int* IBLK, const int& LIRN, const int& NCOL, const int& NLMND, const int& LLMNDAD,
         const int& NF, const int& NL, const int& EF, const int& EL, const int& NELEM,
         const int& NPER, int& ierr) {
  (void)EL;
  ierr = 0;
  const int64_t need = int64_t{NL} - NF + 2;
  if (lengthWrong(need, LLMNDAD, text::kMngLlmndad, ierr)) return;
  if (lengthWrong(need, LIRN, text::kMngLirn, ierr)) return;
  const NodeElements around{F1<const int>(LMND, NLMND), NodeView(LMNDAD, NF, LLMNDAD),
                            F2<const int>(ELEM, NPER, NELEM), EF, NPER};
  F1<int> rowbeg(ROWBEG, LIRN);
  F1<int> col(COL, NCOL);
  rowbeg(1) = F1<const int>(IBLK, 1)(1);
  for (int n = NF; n <= NL; ++n) {
    const int r = n - NF + 1;
    const int p = rowbeg(r);
    col(p) = n;
    int len = 1;
    around.otherCorners(n, [&](int m) {
      // The search starts after the row's first entry, since otherCorners does not pass on n
      // itself.
      for (int s = p + 1; s < p + len; ++s) {
        if (col(s) == m) return;
      }
      col(p + len++) = m;
    });
    // Rows follow each other without gaps, so this is both the end of row r and the start of the
    // next. For a single tetra the starts are 1, 5, 9, 13 and 17.
    rowbeg(r + 1) = p + len;
  }
}
