// Nodal masses, dampers, initial motion and concentrated nodal loads.
#include "input/nodalo.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "control/blocks.h"
#include "control/vecops.h"
#include "input/inperr.h"
#include "control/skew.h"
#include "unitio/fio.h"
#include "unitio/fview.h"

using unitio::arr;

namespace {

// Reads the nodal records of one KIND, lists the nodes they name and adds their values into the
// equation vectors, in two passes. The first stores record i in column i of VALUES and, through
// NodeLookup, writes i into NODMAP for each node named. The second walks the nodes in internal
// order and uses NODMAP to find the column, so it has to wait for the last record, which may still
// take a node over from an earlier one. LINECT moves before each read, and KIND 5 alone reaches R2
// and SUMS.
constexpr const char* kHeadings[6] = {
    "",
    R"f((/,/,/,26X,29("*"),/,26X,"*",27X,"*",/,26X,"* CONCENTRATED NODAL MASSES *",/,26X,"*",27X,"*",/,26X,29("*"),/,/,29X,"G = GLOBAL, L = LOCAL",/,/,/," NODE","  G/L",5X,"X-MASS ",5X,"Y-MASS ",5X,"Z-MASS ",4X,"XX-MASS ",4X,"YY-MASS ",4X,"ZZ-MASS ",/,1X,82("-"),/,/))f",
    R"f((/,/,/,26X,30("*"),/,28X,"*",28X,"*",/,26X,"* CONCENTRATED NODAL DAMPERS *",/,26X,"*",28X,"*",/,28X,30("*"),/,/,29X,"G = GLOBAL, L = LOCAL",/,/,/," NODE","  G/L",5X,"X-DAMP ",5X,"Y-DAMP ",5X,"Z-DAMP ",4X,"XX-DAMP ",4X,"YY-DAMP ",4X,"ZZ-DAMP ",/,1X,82("-"),/,/))f",
    R"f((/,/,/,26X,28("*"),/,26X,"*",26X,"*",/,26X,"* INITIAL NODAL VELOCITIES *",/,26X,"*",26X,"*",/,26X,28("*"),/,/,29X,"G = GLOBAL, L = LOCAL",/,/,/," NODE","  G/L",5X,"X-VELO ",5X,"Y-VELO ",5X,"Z-VELO ",4X,"XX-RVEL ",4X,"YY-RVEL ",4X,"ZZ-RVEL ",/,1X,82("-"),/,/))f",
    R"f((/,/,/,26X,31("*"),/,26X,"*",29X,"*",/,26X,"* INITIAL NODAL ACCELERATIONS *",/,26X,"*",29X,"*",/,26X,31("*"),/,/,29X,"G = GLOBAL, L = LOCAL",/,/,/," NODE","  G/L",5X,"X-ACCE ",5X,"Y-ACCE ",5X,"Z-ACCE ",4X,"XX-RACC ",4X,"YY-RACC ",4X,"ZZ-RACC ",/,1X,102("-"),/,/))f",
    R"f((/,/,/,26X,28("*"),/,26X,"*",26X,"*",/,26X,"* CONCENTRATED NODAL LOADS *",/,26X,"*",26X,"*",/,26X,28("*"),/,/,29X,"G = GLOBAL, L = LOCAL",/,/,/,4X,"NODE",4X,"G/L",5X,"X-FORCE",7X,"Y-FORCE",7X,"Z-FORCE",7X,"X-MOMENT",7X,"Y-MOMENT",7X,"Z-MOMENT",/,1X,82("-"),/,/))f",
};

// The records of each kind, as the refusals name them.
constexpr std::string_view kRecordName[6] = {"",
                                             "NODAL MASS RECORD",
                                             "NODAL DAMPER RECORD",
                                             "INITIAL VELOCITY RECORD",
                                             "INITIAL ACCELERATION RECORD",
                                             "NODAL LOAD RECORD"};

// Internal node numbers by external number 1..NSNMAX; when the table cannot be had, every
// node with the number is found by a search (as many as carry it).
class NodeLookup {
 public:
  NodeLookup(const int* NODEXT, int NSN, int NSNMAX) : nodext_(NODEXT), nsn_(NSN) {
    try {
      // One entry more than NSNMAX lets a label index the table directly; a 0 in an entry means
      // that no node carries that label.
      table_.assign(static_cast<size_t>(std::max(NSNMAX, 0)) + 1, 0);
      for (int n = 1; n <= NSN; ++n) {
        const int label = NODEXT[n - 1];
        if (label >= 1 && label <= NSNMAX) table_[static_cast<size_t>(label)] = n;
      }
      ok_ = true;
    } catch (const std::bad_alloc&) {
      table_.clear();
    }
  }
  // Calls f(n) for the internal node(s) of external number `label`; false when no node has it.
  template <class Fn>
  bool each(int label, Fn f) const {
    if (ok_) {
      if (label >= 1 && static_cast<size_t>(label) < table_.size() &&
          table_[static_cast<size_t>(label)] > 0) {
        f(table_[static_cast<size_t>(label)]);
        return true;
      }
      return false;
    }
    bool found = false;
    for (int n = 1; n <= nsn_; ++n)
      if (nodext_[n - 1] == label) {
        f(n);
        found = true;
      }
    return found;
  }

 private:
  const int* nodext_;
  int nsn_;
  bool ok_ = false;
  std::vector<int> table_;
};

}  // namespace

void NODALO(const int* NODEXT, const int* ID_, const int* IDSET_, const double* DIRCOS,
            const int* KLT_, const double* SPRING_, double* R2_, double* TARGET_, int* NODMAP_,
            double* VALUES_, double* SUMS_, const int* IDOF_, const int& NSN, const int& NSF,
            const int& NBS, const int& NLA, const int& IOUT, const int& IIN, const int& NEQ,
            const int& COUNT, const int& NSNMAX, const int& KIND) {
  EngineState& E = engineState();
  int& LINECT = E.SOLOPT.LINECT;
  const int count = std::max(COUNT, 0);
  // A record holds at most six values even when NSF is 7; row 7 of VALUES then keeps the 0 from
  // ZEROD and adds nothing at the seventh freedom.
  const int D = std::min(NSF, 6);
  F2<const int> ID(ID_, NSF, NSN);
  F1<const int> IDSET(IDSET_, NSN), KLT(KLT_, NSN), IDOF(IDOF_, 7);
  F2<const double> SPRING(SPRING_, NSF, std::max(NBS, 1));
  F1<double> TARGET(TARGET_, NEQ), SUMS(SUMS_, 3);
  F1<int> NODMAP(NODMAP_, NSN);
  F2<double> VALUES(VALUES_, NSF, std::max(count, 1));
  const bool loads = KIND == 5;

  // 1. to 4. The records.
  {
    const NodeLookup lookup(NODEXT, NSN, NSNMAX);
    ZEROD(VALUES_, NSF * count);
    ZEROI(NODMAP_, NSN);
    const std::string_view what = kRecordName[std::clamp(KIND, 1, 5)];
    for (int i = 1; i <= count; ++i) {
      const std::string record = std::string(what) + " " + std::to_string(i);
      const int first = LINECT + 1;
      // Three values fit on a line, so the line count is rounded up: D = 6 gives (6 + 2) / 3 = 2
      // lines, D = 3 gives 1.
      LINECT += (D + 2) / 3;
      readInputRecord("NODALO", 29, IIN, "(3D20.14)", arr(&VALUES(1, i), D));
      requireFinite(record, "VALUE", &VALUES(1, i), D, first, 3);
      // The node list runs on in lines of 15 until a 0 appears, so exactly 15 nodes need one more
      // line that starts with 0. Labels after the first 0 on a line are not looked at.
      for (;;) {
        int list[15] = {};
        LINECT += 1;
        readInputRecord("NODALO", 29, IIN, "(15I10)", arr(list, 15));
        bool full = true;
        for (const int label : list) {
          if (label == 0) {
            full = false;
            break;
          }
          // Values for a node the model does not have would be dropped unseen.
          if (!lookup.each(label, [&](int n) { NODMAP(n) = i; }))
            refuseInput(2, record, "NODE " + std::to_string(label) + " IS NO NODE OF THE MODEL");
        }
        if (!full) break;
      }
    }
  }

  // 5. and 6. The listing in internal node order, and the values into the vectors.
  unitio::WRITE(IOUT, kHeadings[std::clamp(KIND, 1, 5)]);
  static const unitio::EditList line("(I10,A4,2X,6E14.4E3)");
  F1<double> R2(R2_, loads ? NEQ : 0);
  for (int n = 1; n <= NSN; ++n) {
    const int r = NODMAP(n);
    if (r <= 0) continue;
    double p[6] = {0, 0, 0, 0, 0, 0};
    double c[7] = {0, 0, 0, 0, 0, 0, 0};
    for (int j = 1; j <= NSF; ++j) {
      // The magnitude of ID is the equation number. A freedom without an equation in 1 .. NEQ is
      // skipped before p is filled, so the listing shows 0 there even when the record gave a
      // value.
      const int eq = std::abs(ID(j, n));
      if (eq == 0 || eq > NEQ) continue;
      const double v = VALUES(j, r);
      if (j <= 6) p[j - 1] = v;
      TARGET(eq) += v;
      if (!loads) continue;
      const int d = IDOF(j);
      // The range test on KLT must come before SPRING is read, because KLT is its column index. A
      // held force has already entered TARGET; it is kept out of R2 and, through c, out of SUMS.
      const bool held =
          d <= 3 && KLT(n) >= 1 && KLT(n) <= NBS && prescribedMarker(SPRING(j, KLT(n)));
      if (d >= 1 && d <= 7) c[d - 1] = d > 3 || held ? 0.0 : v;
      if (!held) R2(eq) += v;
    }
    unitio::WRITE(IOUT, line, n, IDSET(n) > 0 ? "   L" : "   G", arr(p, D));
    if (!loads) continue;
    // Components along the axes of different nodes cannot be summed, so c goes through SKWTRN
    // first when the node has an axes set. Moments and held forces are already 0 in it.
    if (IDSET(n) > 0) {
      const int zero = 0, mode = 3;
      SKWTRN(ID_, IDSET_, DIRCOS, nullptr, nullptr, c, nullptr, nullptr, NSN, NLA, NSF, IDOF_, n,
             zero, zero, zero, zero, zero, zero, zero, mode);
    }
    for (int d = 1; d <= 3; ++d) SUMS(d) += c[d - 1];
  }
}
