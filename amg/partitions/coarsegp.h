// Thread partitions of the coarse levels (COARSEGP and its steps): the records that carry its
// arguments, its local arrays and the steps that work on them.
//
// A component's hierarchy is one concatenated numbering: level L holds rows IMNA0(L) ..
// IMXA0(L), row r's entries are JA(IA(r) .. IA(r + 1) - 1), the diagonal first, and the columns
// of a row of level L are rows of level L. The entries of level L's own matrix end before
// min(IA(IMXA0(L) + 1), IWF(IMNAW(L))): the slot after a level's last row may point past the
// level's interpolation entries, so a step that works on level L lowers that slot for the
// length of its work and puts it back (LoweredEnd). Coarse level k = 1 .. 5 is hierarchy level
// LVCC(k), one of (2,3,4,5,6), (3,4,5,6,7), (3,5,7,9,11), and NLEV = LVCC(5).
//
// Marks: a row of part p is p when it is interior, p + NSLOT when it is a boundary row (a row
// with a coupling to a row of another part); NSLOT = 129, parts 1 .. 128.
//
// Map from the 77 arguments of COARSEGP to the records (b = 1 .. 6, k = 1 .. 5):
//
//   position          record field                 position        record field
//   1  GPGRAPH        CoarseControls::GPGRAPH      61  IHALFMX     CoarseControls::IHALFMX
//   2  GPGRAPH2       CoarseControls::GPGRAPH2     62  fine in DP  CoarseControls::IFINEDP
//   3  NSYS           CoarseControls::NSYS         63  rows of 1   CoarseControls::NEQ1
//   4  LVCC           CoarseControls::LVCC         64  IA1 upper   CoarseControls::IA1UB
//   5  NLEV           CoarseControls::NLEV         65  JA1 upper   CoarseControls::JA1UB
//   6  marking team   CoarseControls::NTHMRK       66  IA1 lower   CoarseControls::IA1LB
//   7  parts of GP    CoarseControls::NPGP         67  JA1 lower   CoarseControls::JA1LB
//   8  NP             CoarseControls::NP           68  threshold   CoarseControls::NROWLIM
//   9  threads        CoarseControls::NTHREAD      69  IOPT        CoarseControls::IOPT
//   10 NTHBK          CoarseControls::NTHBK        69+b ID<b>      HierComponent::ID
//   11 system IA      CoarseControls::IASYS        76  ITERINF     CoarseControls::ITERINF
//   12 system JA      CoarseControls::JASYS        77  status      the IDERROR argument
//   13+6(b-1) IA<b>   HierComponent::IA            48+k NSLC<k>    CoarseControls::NSLC[k-1]
//   14+6(b-1) JA<b>   HierComponent::JA            53+b status     HierComponent::status
//   15+6(b-1) IMXA0   HierComponent::IMXA0         60  equal share not read, not carried
//   16+6(b-1) IMNA0   HierComponent::IMNA0
//   17+6(b-1) IWF<b>  HierComponent::IWF
//   18+6(b-1) IMNAW   HierComponent::IMNAW
// Component 1's IA and JA arrive as pointers to their elements IA1LB and JA1LB; COARSEGP views
// them with those first indices (element i is the caller's element i).
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>

#include "front/alloc.h"
#include "partitions/levelwork.h"

namespace amg {

inline constexpr int kCoarseLevels = 5;

// A 1-based view of an array whose valid indices are LB .. UB (UB < LB: no upper bound known):
// element i is element i of the caller's array, which arrives as a pointer to element LB. The
// bounds are checked in debug builds.
template <class T>
class BoundedView {
 public:
  BoundedView() = default;
  explicit BoundedView(T* first, int64_t lb = 1, int64_t ub = 0) : p_(first), lb_(lb), ub_(ub) {}
  T& operator()(int64_t i) const {
    assert(p_ != nullptr && i >= lb_ && (ub_ < lb_ || i <= ub_));
    return p_[i - lb_];
  }
  explicit operator bool() const { return p_ != nullptr; }
  // The same first element with other valid indices.
  BoundedView rebound(int64_t lb, int64_t ub) const { return BoundedView(p_, lb, ub); }

 private:
  T* p_ = nullptr;
  int64_t lb_ = 1, ub_ = 0;
};

// One solution component's hierarchy as the coarse-level steps see it.
struct HierComponent {
  BoundedView<int> IA;         // row pointers of all levels; one slot lowered and put back
  BoundedView<const int> JA;   // column numbers of all levels
  const int* IMXA0 = nullptr;  // last row of each level
  const int* IMNA0 = nullptr;  // first row of each level
  const int* IWF = nullptr;    // coarse-to-fine map from n_F + 2 on; level end at IMNAW(L)
  const int* IMNAW = nullptr;  // index into IWF per level
  const int* ID = nullptr;     // global equation of each fine row (not read for one component)
  int status = 0;              // set-up status: -110 diagonal, -111 not suitable for AMG
};

// The six components' hierarchies; component b is H(b).
struct HierComponents {
  std::array<HierComponent, 6> comp{};
  HierComponent& operator()(int b) { return comp.at(static_cast<size_t>(b) - 1); }
  const HierComponent& operator()(int b) const { return comp.at(static_cast<size_t>(b) - 1); }
};

// The scalar and shared arguments of COARSEGP.
struct CoarseControls {
  const int* GPGRAPH = nullptr;   // whole-system partition into NPGP parts
  const int* GPGRAPH2 = nullptr;  // a second one into NP parts, read when NP != NPGP
  int NSYS = 0;
  const int* LVCC = nullptr;
  int NLEV = 0;
  int NTHMRK = 1;                 // team of the marking
  int NPGP = 1;                   // parts of GPGRAPH
  int NP = 1;                     // parts of every coarse level; the marking bound
  int NTHREAD = 1;                // the set-up's thread count
  const int* NTHBK = nullptr;     // threads of each component (team sizes only)
  const int* IASYS = nullptr;     // pattern of the whole system (one-component lists only)
  const int* JASYS = nullptr;
  int IHALFMX = 0;
  int IFINEDP = 0;                // the one-component hierarchy with its fine level in double
  int NEQ1 = 0;                   // fine rows of component 1
  int IA1UB = 0, JA1UB = 0;       // valid indices of IA1 and JA1 (0: no upper bound known)
  int IA1LB = 1, JA1LB = 1;
  int NROWLIM = 0;                // a level takes part only with more rows than this
  const int* IOPT = nullptr;      // (1) inheritance for all, (2) = 1 one thread
  int ITERINF = 0;
  std::array<int*, kCoarseLevels> NSLC{};  // NSLC<k>(b): rows of coarse level k of b
};

// A component takes part in the coarse-level partitions, marking and lists: its levels are cut
// into NP >= 2 parts and its set-up found a hierarchy (status -109 or above). The part count,
// not the thread count, decides, so the lists do not depend on the threads of the run.
inline bool componentTakesPart(int NP, int status) { return NP >= 2 && status >= -109; }

// The end of level L's own entries: IA(IMXA0(L) + 1), or IWF(IMNAW(L)) when that is smaller
// (the level's weight rows follow its last row).
inline int levelOwnEnd(const HierComponent& H, int L) {
  return std::min(H.IA(F1<const int>(H.IMXA0)(L) + 1),
                  F1<const int>(H.IWF)(F1<const int>(H.IMNAW)(L)));
}

// Lowers IA(IMXA0(L) + 1) to the end of the level's own entries, so that level L's last row
// ends with them, and puts the old value back when it goes out of scope (or at restore()).
class LoweredEnd {
 public:
  LoweredEnd(const HierComponent& H, int L)
      : ia_(H.IA), slot_(F1<const int>(H.IMXA0)(L) + 1), saved_(ia_(slot_)) {
    const int end = levelOwnEnd(H, L);
    if (end < saved_) ia_(slot_) = end;
  }
  ~LoweredEnd() { restore(); }
  LoweredEnd(const LoweredEnd&) = delete;
  LoweredEnd& operator=(const LoweredEnd&) = delete;
  void restore() {
    if (active_) ia_(slot_) = saved_;
    active_ = false;
  }

 private:
  BoundedView<int> ia_;
  int slot_;
  int saved_;
  bool active_ = true;
};

// The local arrays of one COARSEGP call: the partition vectors BKPGRAC<k>B<b> and their
// temporary, the marked vectors IDC<k>B<b> and the counts NPC<k> (NSLOT × 6, column b for
// component b). Indexed BKPGRAC(k, b), IDC(k, b), NPC(k).
struct CoarseLocals {
  std::array<std::array<Alloc1<int32_t>, 6>, kCoarseLevels> bkpgrac, idc;
  Alloc1<int32_t> BKPGRACTMP;
  std::array<Alloc2<int32_t>, kCoarseLevels> npc;

  Alloc1<int32_t>& BKPGRAC(int k, int b) { return bkpgrac.at(ix(k)).at(ix(b)); }
  Alloc1<int32_t>& IDC(int k, int b) { return idc.at(ix(k)).at(ix(b)); }
  Alloc2<int32_t>& NPC(int k) { return npc.at(ix(k)); }
  const Alloc1<int32_t>& IDC(int k, int b) const { return idc.at(ix(k)).at(ix(b)); }
  const Alloc2<int32_t>& NPC(int k) const { return npc.at(ix(k)); }
  // The clean-up of the driver: the partition vectors (level by level, component by component
  // within a level), the temporary, the marked vectors in the same order, the counts.
  void release();

 private:
  static size_t ix(int one_based) { return static_cast<size_t>(one_based) - 1; }
};

// The marking of the coarse levels, run after the partition vectors exist: creates the 30
// marked vectors with one element and NPC1 .. NPC5 zero-filled, then in one parallel loop over
// the components (a team of NTHMRK threads, one with IOPT(2) = 1) marks every coarse level of a
// taking-part component with more than NROWLIM rows (NSLC<k>(b)) into IDC<k>B<b> and column b
// of NPC<k> and releases its partition vector. IA<b> is as before on every return. A failed
// creation before the loop: false, IDERROR 2001 (the check has been called). A failed
// re-creation in the loop is reported by its thread, which stores 2001 and passes over the
// component's remaining levels; false after the loop.
bool markCoarseLevels(const CoarseControls& C, const HierComponents& H,
                      CoarseLocals& W, int& IDERROR);

// Fills the partition vector OUT(1 .. rows of level L) from the partition IN(LO .. HI) of level
// F one or two levels below, through the coarse-to-fine map MAP (indexed by concatenated row,
// IWF from element n_F + 2): a coarse row takes the part of the row it came from. Levels of
// 10000 rows or fewer are done on the calling thread, larger ones on a team of NTHR. Two levels
// down the stepped-over level lives in GRAPHTMP ("GRPTNOMET GRAPHTMP"); IDERROR is 2001 after a
// failed allocation of it, with OUT unwritten. Any other distance writes nothing.
void GRPTNOMET(const int& LO, const int& HI, const int* IFIRST, const int* ILAST, const int* MAP,
               const int* IN, int* OUT, const int& F, const int& L, const int& NTHR,
               const int& ITERINF, int& IDERROR);

// The coarse-level partitions, markings and row lists of every component (see the map above).
// Phase 1 gives every coarse level of a taking-part component with more than NROWLIM rows a
// partition vector: inherited from the whole-system partition through the coarse-to-fine maps
// (one component, or IOPT(1) != 0), or cut from the level's own graph by KMETBK into NP parts;
// NSLC<k>(b) receives the rows of coarse level k of every taking-part component. Phase 2 marks
// them, phase 3 rebuilds the AMGPARTN lists (ANBPIDBPDRV; for one component ANBPIDBP, or
// ANBPIDBP01 on the system pattern when IHALFMX != 1 and IFINEDP = 1). A component passed over
// by the test of componentTakesPart gets nothing, also when it is the only one. IA<b> and JA<b>
// are as before on every return. IDERROR is 2001 after an allocation failure (reported once),
// with the local arrays released and no later phase run; otherwise it is not touched.
void COARSEGP(const CoarseControls& C, const HierComponents& H, int& IDERROR);

}  // namespace amg
