// The library-wide storage of the multigrid library: one process-wide object that holds the
// module arrays, grouped by type, and the values that live as long as the program.
//
//   AmgContext& C = amgContext();
//   allocChecked(C.AMGHIERIDX.ILOEND, N, "ACG_DBLBK ILOEND IUPSTR", ITERINF, IDERROR);
//   C.DAMGHIER.A(k)(i) = ...;             // per-component arrays are read as X(k)
//
// A group walks its own arrays (ArrayGroup::release), so the release routines name groups, not
// fields: a new array of a group is one line in its struct. amgContextReset() is the program
// start: every array released, every value at its initial value; tests call it between cases.
#pragma once

#include <string>
#include <vector>

#include "front/alloc.h"

namespace amg {

// DAMGHIER (double) and SAMGHIER (float): the values of the hierarchy.
template <class T>
struct HierValuesGroup : ArrayGroup {
  explicit HierValuesGroup(const char* name) : ArrayGroup(name) {}
  Comp6<Alloc1<T>> A{*this, "A"};         // values of all levels and weights, component k
  Comp6<Alloc1<T>> RHS{*this, "RHS"};     // right-hand sides of all levels
  Comp6<Alloc1<T>> UVALK{*this, "UVAL"};  // UVAL1 .. UVAL6: solution and corrections
  Alloc1<T> UVAL{*this, "UVAL"};          // all equations, global numbering
  Alloc1<T> FSUM{*this, "FSUM"};
  Alloc1<T> ESTR{*this, "ESTR"};
  Alloc1<T> ESDP{*this, "ESDP"};
};

// AMGHIERIDX: the index arrays of the hierarchy, shared by both precisions.
struct AmgHierIdxGroup : ArrayGroup {
  AmgHierIdxGroup() : ArrayGroup("AMGHIERIDX") {}
  Comp6<Alloc1<int32_t>> IA{*this, "IA"};
  Comp6<Alloc1<int32_t>> JA{*this, "JA"};
  Comp6<Alloc1<int32_t>> IWF{*this, "IWF"};
  Comp6<Alloc1<int32_t>> LEND{*this, "LEND"};
  Comp6<Alloc1<int32_t>> IMNA0{*this, "IMNA0"};
  Comp6<Alloc1<int32_t>> IMXA0{*this, "IMXA0"};
  Comp6<Alloc1<int32_t>> IMNAW{*this, "IMNAW"};
  Comp6<Alloc1<int32_t>> IMXAW{*this, "IMXAW"};
  Comp6<Alloc1<int32_t>> ID{*this, "ID"};  // global equation numbers of component k
  Alloc1<int32_t> ICID{*this, "ICID"};     // place of each equation within its component
  // Per global row of the matrix reordered by component: end of the lower-component part and
  // start of the higher-component part.
  Alloc1<int32_t> ILOEND{*this, "ILOEND"};
  Alloc1<int32_t> IUPSTR{*this, "IUPSTR"};
  std::array<int32_t, 6> NEQSPLIT{};  // equations the split found per component (0: none)
  // Set by the single-precision set-up: 1 when component 1's hierarchy keeps level 1 in the
  // double system matrix (levels 2 .. in IA1 from row N1+1, A1/JA1 from position NNZ1+1).
  int32_t LEVEL1D = 0;
};

// AMGLUFAC: the coarsest-level LU factors (double precision in both families).
struct AmgLuFacGroup : ArrayGroup {
  AmgLuFacGroup() : ArrayGroup("AMGLUFAC") {}
  Comp6<Alloc1<double>> AU{*this, "AU"};
  Comp6<Alloc1<double>> AL{*this, "AL"};
  Comp6<Alloc1<int32_t>> IAU{*this, "IAU"};
  Comp6<Alloc1<int32_t>> JAU{*this, "JAU"};
  Comp6<Alloc1<int32_t>> IAL{*this, "IAL"};
  Comp6<Alloc1<int32_t>> JAL{*this, "JAL"};
  Comp6<Alloc1<int32_t>> IPVT{*this, "IPVT"};
};

// AMGTRANSF: interpolation and restriction operators in partition order.
struct AmgTransfGroup : ArrayGroup {
  AmgTransfGroup() : ArrayGroup("AMGTRANSF") {}
  Comp6<Alloc1<int32_t>> IWT{*this, "IWT"};
  Comp6<Alloc1<int32_t>> JRC{*this, "JRC"};
  Comp6<Alloc1<int32_t>> IKF{*this, "IKF"};
  Alloc1<int32_t> IWTSTR{*this, "IWTSTR"};
  Alloc1<int32_t> IWTEND{*this, "IWTEND"};
  Comp6<Alloc1<float>> ARC{*this, "ARC"};
  Comp6<Alloc1<double>> AARC{*this, "AARC"};
};

// AMGBLKMTX: the boundary-point block matrices of the partition-parallel smoothers.
struct AmgBlkMtxGroup : ArrayGroup {
  AmgBlkMtxGroup() : ArrayGroup("AMGBLKMTX") {}
  Comp6<Alloc1<double>> AADLBK{*this, "AADLBK"};
  Comp6<Alloc1<float>> ADLBK{*this, "ADLBK"};
  Comp6<Alloc1<int32_t>> IADLBK{*this, "IADLBK"};
  Comp6<Alloc1<int32_t>> JADLBK{*this, "JADLBK"};
  Alloc1<double> ADLBK1D{*this, "ADLBK1D"};
  Alloc1<int32_t> IADLBK1D{*this, "IADLBK1D"};
  Alloc1<int32_t> JADLBK1D{*this, "JADLBK1D"};
  // First and last index of IADLBK1 and of ADLBK1/JADLBK1 (1 until component 1 has a block).
  int32_t LBIADLBK = 1, LBADLBK = 1, UBIADLBK = 1, UBADLBK = 1;
};

// AMGPARTN: the thread partitions of the hierarchy's levels.
struct AmgPartnGroup : ArrayGroup {
  AmgPartnGroup() : ArrayGroup("AMGPARTN") {}
  Alloc1<int32_t> NTHBK{*this, "NTHBK"};  // threads of each component
  Alloc1<int32_t> IPORD{*this, "IPORD"};  // component order
  Comp6<Alloc1<int32_t>> IBKEND{*this, "IBKEND"};
  Alloc1<int32_t> NMAX{*this, "NMAX"};
  Alloc1<int32_t> NMAXL{*this, "NMAXL"};
  Comp6<Alloc2<int32_t>> NBP{*this, "NBP"};    // interior-row pointers (level, part)
  Comp6<Alloc2<int32_t>> IDBP{*this, "IDBP"};  // interior rows (position, part)
  Comp6<Alloc1<int32_t>> NBPL{*this, "NBPL"};  // boundary-row pointers per level
  Comp6<Alloc1<int32_t>> IDBPL{*this, "IDBPL"};
  Comp6<Alloc2<int32_t>> NBPX{*this, "NBPX"};  // the partition of the boundary rows
  Comp6<Alloc2<int32_t>> IDBPX{*this, "IDBPX"};
  Comp6<Alloc1<int32_t>> NBPXL{*this, "NBPXL"};
  Comp6<Alloc1<int32_t>> IDBPXL{*this, "IDBPXL"};
};

// AMGCYCWORK: the work vectors of the partition-parallel cycle of each component (the F-point
// residuals of a restriction and the residuals of the finer level's rows), sized once per
// set-up instead of once per call, and the order in which a team relaxes the component's
// remaining boundary positions (cycle/remorder.h), made at the first parallel cycle of a
// set-up; released with the hierarchy at the end of a solve and when a set-up makes new
// partitions.
struct CycleWorkGroup : ArrayGroup {
  CycleWorkGroup() : ArrayGroup("AMGCYCWORK") {}
  Comp6<Alloc1<double>> RSDF{*this, "RSDF"};
  Comp6<Alloc1<int32_t>> IRDEP{*this, "IRDEP"};    // per remaining position: start in JRDEP
  Comp6<Alloc1<int32_t>> JRDEP{*this, "JRDEP"};    // its coupled remaining positions, ascending
  Comp6<Alloc1<int32_t>> IRORD{*this, "IRORD"};    // the positions of each level by depth
  Comp6<Alloc1<int32_t>> IRDONE{*this, "IRDONE"};  // per remaining position: the sweep parity
  // The arrays each component's order was made from (its key while IRDEP<k> is allocated).
  struct OrderKey {
    const int* list = nullptr;
    const int* fine = nullptr;
    const int* coarse = nullptr;
    int levels = 0, fineStart = 0, coarseStart = 0;
    bool operator==(const OrderKey&) const = default;
  };
  std::array<OrderKey, 6> ORDERKEY{};
  // The part rows and remaining boundary rows of each component's partitioned levels copied in
  // the sweeps' order (cycle/p8.h, packSweepRows): the values (float or double family), the
  // column numbers, per packed row its first entry and the length of its lower part (of its
  // entries behind IBKEND for a split row), and per (level, list) its first packed row. Made at
  // the first parallel cycle of a set-up, with the key of the arrays. Slots 1 .. 6 are the
  // components'; slot kPackFloatLevels1D holds the float levels of the double-finest hierarchy,
  // whose double level 1 is in component 1's.
  static constexpr int kPackSlots = 7, kPackFloatLevels1D = 7;
  Copies<Alloc1<float>, kPackSlots> PKAS{*this, "PKAS"};
  Copies<Alloc1<double>, kPackSlots> PKAD{*this, "PKAD"};
  Copies<Alloc1<int32_t>, kPackSlots> PKJA{*this, "PKJA"};
  Copies<Alloc1<int32_t>, kPackSlots> PKST{*this, "PKST"};
  Copies<Alloc1<int32_t>, kPackSlots> PKLE{*this, "PKLE"};
  Copies<Alloc2<int32_t>, kPackSlots> PKBASE{*this, "PKBASE"};
  struct PackKey {
    const void* A = nullptr;
    const int* IA = nullptr;
    const int* IDBP = nullptr;
    const void* B = nullptr;  // the boundary block
    int first = 1, levels = 0, parts = 0;
    bool operator==(const PackKey&) const = default;
  };
  std::array<PackKey, kPackSlots> PACKKEY{};
};

// JSGRAPH: the whole-matrix partition (interior rows per part, boundary rows) and the boundary
// block of the partition-parallel product.
struct JsGraphGroup : ArrayGroup {
  JsGraphGroup() : ArrayGroup("JSGRAPH") {}
  Alloc1<int32_t> NGP{*this, "NGP"};      // interior rows per part
  Alloc2<int32_t> IDGPF{*this, "IDGPF"};  // interior rows of part p in column p
  Alloc1<int32_t> IDGPL{*this, "IDGPL"};  // boundary rows
  int32_t NBKCG = 0;                      // rows of the boundary block
  Alloc1<int32_t> IDABKCG{*this, "IDABKCG"};
  Alloc1<int32_t> IABKCG{*this, "IABKCG"};
  Alloc1<int32_t> JABKCG{*this, "JABKCG"};
  Alloc1<double> ABKCG{*this, "ABKCG"};
  Alloc1<int32_t> ILBKSCG{*this, "ILBKSCG"};
};

// AMGSAVSET: the scalars of a saved set-up.
struct AmgSavSetGroup : ArrayGroup {
  AmgSavSetGroup() : ArrayGroup("AMGSAVSET") {}
  Alloc1<int32_t> INTSET{*this, "INTSET"};
  Alloc1<double> DREASET{*this, "DREASET"};  // REASET of the double-precision drivers
  Alloc1<float> SREASET{*this, "SREASET"};   // REASET of the single-precision drivers
  // The tag of an AMG record (front/savset.h): the solve that saved it; TAGSET while held.
  std::array<int32_t, 7> TAG{};
  bool TAGSET = false;
};

// The level-1 pattern of one component for the whole-system partition: the set-up copies it and
// the partition releases it (no release routine of the families does).
struct PatternGroup : ArrayGroup {
  PatternGroup() : ArrayGroup("AMGPATTERN") {}
  Alloc1<int32_t> IAII{*this, "IAII"};
  Alloc1<int32_t> JAII{*this, "JAII"};
};

// The double-precision copies with which the single-precision preconditioner smooths a
// component unfit for multigrid (set-up status -111): the level-1 values AD<k>, solution
// UVALD<k> and right-hand side RHSD<k>. Made at the first application of a solve and released
// with the single-precision set-up (SFREEAMG).
struct SgsWorkGroup : ArrayGroup {
  SgsWorkGroup() : ArrayGroup("AMGSGSWORK") {}
  Comp6<Alloc1<double>> AD{*this, "AD"};
  Comp6<Alloc1<double>> UVALD{*this, "UVALD"};
  Comp6<Alloc1<double>> RHSD{*this, "RHSD"};
};

// The saved adaptation value of each AMG driver and stand-alone test, kept for the life of the
// program and raised by the set-up.
struct SavedAdaptation {
  double ACG_DBLBK = 2.5;
  float ACG_SGLBK = 2.5f;
  double ABICGSDBLBK = 2.5;
  float ABICGSSGLBK = 2.5f;
  double DAMGSTDALONE = 2.5;
  float SAMGSTDALONE = 2.5f;
};

class AmgContext {
 public:
  HierValuesGroup<double> DAMGHIER{"DAMGHIER"};
  HierValuesGroup<float> SAMGHIER{"SAMGHIER"};
  AmgHierIdxGroup AMGHIERIDX;
  AmgLuFacGroup AMGLUFAC;
  AmgTransfGroup AMGTRANSF;
  AmgBlkMtxGroup AMGBLKMTX;
  AmgPartnGroup AMGPARTN;
  CycleWorkGroup AMGCYCWORK;
  JsGraphGroup JSGRAPH;
  AmgSavSetGroup AMGSAVSET;
  PatternGroup AMGPATTERN;
  SgsWorkGroup AMGSGSWORK;
  SavedAdaptation ADAPT;

  // Set while APAMG runs: one solve at a time.
  bool inEntry = false;

  std::vector<ArrayGroup*> groups();
  // "GROUP.NAME" of every allocated array, in group order.
  std::vector<std::string> allocatedArrays();
};

AmgContext& amgContext();
// Program start: a fresh context (no solve may be running).
void amgContextReset();

}  // namespace amg
