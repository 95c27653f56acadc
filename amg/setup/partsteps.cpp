/*
 * Runs five set-up routines in a fixed order: COARSEGP, RPPGSSLDB, GENABKC, CRSGPGSLDB and
 * PPRESTC. Each gets a control record filled from the caller's arguments, and much of the matrix
 * data is reached through the shared AMG context. The work tables LVCC and NSLC link the earlier
 * steps and are released before the last. An allocation failure ends the sequence at once, with
 * the status left in IDERROR.
 */
#include "setup/partsteps.h"

#include <string>

#include "front/context.h"
#include "partitions/coarsegp.h"
#include "partitions/extbound.h"
#include "setup/bkblocks.h"
#include "setup/bkreorder.h"
#include "setup/pprestc.h"
#include "setup/prec.h"

namespace amg {

namespace {

// The view takes the array's pointer and its own lower and upper bounds, so it must not be used
// after the array is released or allocated anew.
BoundedView<int> viewOf(Alloc1<int32_t>& x) {
  return BoundedView<int>(x.data(), x.lbound(), x.ubound());
}
BoundedView<const int> constViewOf(const Alloc1<int32_t>& x) {
  return BoundedView<const int>(x.data(), x.lbound(), x.ubound());
}

// Collects the hierarchy arrays of components 1 .. NSYS. IA is handed over writable, JA read-only.
HierComponents hierarchyViews(const PartitionStepsArgs& S) {
  AmgHierIdxGroup& H = amgContext().AMGHIERIDX;
  HierComponents V;
  for (int k = 1; k <= S.NSYS; ++k) {
    HierComponent& h = V(k);
    h.IA = viewOf(H.IA(k));
    h.JA = constViewOf(H.JA(k));
    h.IMXA0 = H.IMXA0(k).data();
    h.IMNA0 = H.IMNA0(k).data();
    h.IWF = H.IWF(k).data();
    h.IMNAW = H.IMNAW(k).data();
    // A single component has no ID array to offer, and the null pointer says so.
    h.ID = S.NSYS >= 2 ? H.ID(k).data() : nullptr;
    h.status = S.ISTAT.at(static_cast<size_t>(k) - 1);
  }
  return V;
}

}  // namespace

// With fewer than two threads or an unknown transfer mode it returns at once, leaving LEVPAR and
// IDERROR unchanged.
template <class T>
void PARTITIONSTEPS(const PartitionStepsArgs& S, int& LEVPAR, int& IDERROR) {
  if (S.NTHMAX < 2 || !transferModeKnown(S.ITRMODE)) return;
  AmgContext& X = amgContext();
  std::array<Alloc1<int32_t>, 5> NSLC;
  const std::string nslcLabel = familyLabel<T>("SETUPAMG NSLC1-5");
  for (Alloc1<int32_t>& v : NSLC)
    if (!allocChecked(v, 6, nslcLabel, S.ITERINF, IDERROR)) return;
  Alloc1<int32_t> LVCC;
  if (!allocChecked(LVCC, 5, familyLabel<T>("SETUPAMG LVCC"), S.ITERINF, IDERROR)) return;
  // Has to come before the control records, which copy LEVPAR and point at LVCC.
  coarseLevelTable(S.ITRMODE, LVCC.data(), LEVPAR);

  CoarseControls CC;
  CC.GPGRAPH = S.GPGRAPH;
  CC.GPGRAPH2 = S.GPGRAPH2;
  CC.NSYS = S.NSYS;
  CC.LVCC = LVCC.data();
  CC.NLEV = LEVPAR;
  CC.NTHMRK = S.NTHCMP;
  CC.NPGP = S.NPART;
  CC.NP = S.NTHMAX;
  CC.NTHREAD = S.NTHREAD;
  CC.NTHBK = X.AMGPARTN.NTHBK.data();
  CC.IASYS = S.IASYS;
  CC.JASYS = S.JASYS;
  CC.IHALFMX = S.IHALFMX;
  CC.IFINEDP = S.level1Outside ? 1 : 0;
  CC.NEQ1 = S.N.at(0);
  CC.NROWLIM = S.NROWLIM;
  CC.IOPT = S.IOPT;
  CC.ITERINF = S.ITERINF;
  // The record borrows the tables, it does not own them; c counts from 1 while the arrays count
  // from 0.
  for (int c = 1; c <= 5; ++c) CC.NSLC.at(static_cast<size_t>(c) - 1) = NSLC.at(static_cast<size_t>(c) - 1).data();
  const HierComponents H = hierarchyViews(S);
  CC.IA1LB = static_cast<int>(X.AMGHIERIDX.IA(1).lbound());
  CC.IA1UB = static_cast<int>(X.AMGHIERIDX.IA(1).ubound());
  CC.JA1LB = static_cast<int>(X.AMGHIERIDX.JA(1).lbound());
  CC.JA1UB = static_cast<int>(X.AMGHIERIDX.JA(1).ubound());
  COARSEGP(CC, H, IDERROR);
  // Just the allocation status stops the sequence; any other value of IDERROR is carried into the
  // next step.
  if (IDERROR == kApamgAllocFailed) return;

  ReorderControls RC;
  RC.NP = S.NTHMAX;
  RC.NSYS = S.NSYS;
  RC.ITRMODE = S.ITRMODE;
  RC.LVCC = LVCC.data();
  RC.NTHREAD = S.NTHREAD;
  RC.NROWLIM = S.NROWLIM;
  RC.NBPLIM = S.NBPLIM;
  RC.N = S.N;
  RC.ISTAT = S.ISTAT;
  for (int c = 1; c <= 5; ++c) RC.NSLC.at(static_cast<size_t>(c) - 1) = NSLC.at(static_cast<size_t>(c) - 1).data();
  RC.ITERINF = S.ITERINF;
  RC.oneThread = S.IOPT != nullptr && F1<const int>(S.IOPT)(2) == 1;
  RC.level1Outside = S.level1Outside;
  // When level 1 lives outside the hierarchy, its matrix is the caller's. Its columns come from
  // JA1D here, whereas COARSEGP was given JASYS.
  if (S.level1Outside) {
    RC.A1D = S.A1D;
    RC.IA1D = S.IASYS;
    RC.JA1D = S.JA1D;
  }
  RPPGSSLDB<T>(RC, IDERROR);
  if (IDERROR == kApamgAllocFailed) return;

  BlockControls BC;
  BC.NSYS = S.NSYS;
  BC.NBPLIM = S.NBPLIM;
  BC.ITRMODE = S.ITRMODE;
  BC.LEVPAR = LEVPAR;
  BC.NP = S.NTHMAX;
  BC.ISTAT = S.ISTAT;
  BC.NLEV = S.NLEV;
  BC.ITERINF = S.ITERINF;
  BC.level1Outside = S.level1Outside;
  if (S.level1Outside) {
    BC.A1D = S.A1D;
    BC.IA1D = S.IASYS;
    BC.JA1D = S.JA1D;
  }
  GENABKC<T>(BC, IDERROR);
  if (IDERROR == kApamgAllocFailed) return;

  // The same tables served the first two steps, so they are cleared before CRSGPGSLDB gets them.
  for (Alloc1<int32_t>& v : NSLC) v.fill(0);
  const AmgBlkMtxGroup& B = X.AMGBLKMTX;
  BoundaryControls XC;
  XC.NSYS = S.NSYS;
  XC.LVCC = LVCC.data();
  XC.LVMAX = LEVPAR;
  XC.NTHMRK = S.NTHCMP;
  XC.NP = S.NTHMAX;
  XC.NTHREAD = S.NTHREAD;
  XC.NTHBK = X.AMGPARTN.NTHBK.data();
  // Pointers and bounds of the block matrix are read after GENABKC has returned, so they describe
  // the arrays as it left them.
  XC.IA1D = B.IADLBK1D.data();
  XC.JA1D = B.JADLBK1D.data();
  XC.IHALFMX = S.IHALFMX;
  XC.IHIER1D = S.level1Outside ? 1 : 0;
  XC.NBPLIM = S.NBPLIM;
  XC.ITERINF = S.ITERINF;
  XC.IOPT = S.IOPT;
  for (int c = 1; c <= 5; ++c) XC.NSLC.at(static_cast<size_t>(c) - 1) = NSLC.at(static_cast<size_t>(c) - 1).data();
  BoundaryComponents BB;
  for (int k = 1; k <= S.NSYS; ++k) {
    BB(k).IA = constViewOf(B.IADLBK(k));
    BB(k).JA = constViewOf(B.JADLBK(k));
    BB(k).NBPL = X.AMGPARTN.NBPL(k).data();
    BB(k).status = S.ISTAT.at(static_cast<size_t>(k) - 1);
  }
  CRSGPGSLDB(XC, BB, IDERROR);
  if (IDERROR == kApamgAllocFailed) return;
  // XC holds raw pointers into these tables, so they can go only once CRSGPGSLDB is finished.
  // PPRESTC gets neither.
  LVCC.release();
  for (Alloc1<int32_t>& v : NSLC) v.release();

  RestrictControls TC;
  TC.NSYS = S.NSYS;
  TC.NP = S.NTHMAX;
  TC.NTRLIM = S.NTRLIM;
  TC.NLEV = S.NLEV;
  TC.OFF = S.OFF;
  TC.ISTAT = S.ISTAT;
  TC.ITERINF = S.ITERINF;
  // As the last step it needs no test: its status reaches the caller directly through IDERROR.
  PPRESTC<T>(TC, IDERROR);
}

template void PARTITIONSTEPS<float>(const PartitionStepsArgs&, int&, int&);
template void PARTITIONSTEPS<double>(const PartitionStepsArgs&, int&, int&);

}  // namespace amg
