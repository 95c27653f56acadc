/*
 * Builds an adjacency graph from the fine matrix pattern, hands it to METIS and runs that
 * partitioning beside the coarsening. Missing transposes are collected first, so that the graph
 * can be made symmetric; the finished graph is consumed by one partitioner call and then freed.
 * The done flag and the pause level live in FineOverlap across passes, so the graph must be filled
 * before the first overlapped pass and is not partitioned twice. The helpers return false on
 * failure, whereas the pass routine's result says whether the coarsening has ended.
 */
#include "setup/finegraph.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "partitions/graph.h"
#include "partitions/metis4.h"
#include "setup/prec.h"

namespace amg {

// Frees the arrays only; the control words keep their values, and FINEPARTITION still reads
// NUMFLAG afterwards.
void FineGraph::release() {
  for (Alloc1<int32_t>* a : {&XADJT, &VWGTT, &OPTIONST, &ADJNCYT, &ADJWGTT}) a->release();
}

template <class T>
bool ADDEDCOUPLINGS(const int& N, const int* IA1_, const int* JA1_, int& M,
                    Alloc1<int32_t>& IA1ADDT, Alloc1<int32_t>& JA1ADDT, const int& ITERINF,
                    int& IDERROR) {
  F1<const int> IA1(IA1_), JA1(JA1_);
  M = 0;
  // Upper bound on the misses: every stored entry except one diagonal per row. With N = 3 and 7
  // entries, off = 4.
  const int off = std::max(IA1(N + 1) - IA1(1) - N, 0);
  Alloc1<int32_t> IADDT, IADDIDT, JADDIDT;
  const std::string pairs = familyLabel<T>("SETUPAMG IADDIDT JADDIDT");
  if (!allocChecked(IADDT, N, familyLabel<T>("SETUPAMG IADDT"), ITERINF, IDERROR) ||
      !allocChecked(IADDIDT, off, pairs, ITERINF, IDERROR) ||
      !allocChecked(JADDIDT, off, pairs, ITERINF, IDERROR))
    return false;
  for (int i = 1; i <= N; ++i) {
    // The scan starts one past the row start because the diagonal is stored first.
    for (int p = IA1(i) + 1; p < IA1(i + 1); ++p) {
      const int j = JA1(p);
      bool found = false;
      for (int q = IA1(j) + 1; q < IA1(j + 1) && !found; ++q) found = JA1(q) == i;
      if (found) continue;
      ++IADDT(j);
      ++M;
      IADDIDT(M) = i;
      JADDIDT(M) = j;
    }
  }
  // With no misses both output arrays stay unallocated, so callers must test M before using them.
  if (M < 1) return true;
  const std::string rows = familyLabel<T>("SETUPAMG IA1ADDT JA1ADDT");
  if (!allocChecked(IA1ADDT, N + 1, rows, ITERINF, IDERROR) ||
      !allocChecked(JA1ADDT, static_cast<int64_t>(M) + N, rows, ITERINF, IDERROR)) {
    IA1ADDT.release();
    return false;
  }
  IA1ADDT(1) = 1;
  // The extra 1 is the reserved slot. Counts 0, 2, 1 give starts 1, 2, 5, 7, and the last is M + N
  // + 1 = 3 + 3 + 1.
  for (int r = 1; r <= N; ++r) IA1ADDT(r + 1) = IA1ADDT(r) + IADDT(r) + 1;
  // The counts are no longer needed, so the array becomes the fill cursor of each row.
  IADDT.fill(0);
  for (int t = 1; t <= M; ++t) {
    const int j = JADDIDT(t);
    ++IADDT(j);
    // The cursor was raised before this store, so offset 0 is skipped: in a row starting at 2, the
    // first two entries go to 3 and 4.
    JA1ADDT(IA1ADDT(j) + IADDT(j)) = IADDIDT(t);
  }
  return true;
}

template <class T>
bool FINEGRAPHINPUT(const int& N, const int& NNZ1, const int* IA1, const int* JA1,
                    const int& IADDCPL, const int& NTHREAD, FineGraph& G, const int& ITERINF,
                    int& IDERROR) {
  Alloc1<int32_t> IA1ADDT, JA1ADDT;
  G.NADD = 0;
  if (IADDCPL == 1 && !ADDEDCOUPLINGS<T>(N, IA1, JA1, G.NADD, IA1ADDT, JA1ADDT, ITERINF, IDERROR))
    return false;
  const std::string l1 = familyLabel<T>("SETUPAMG XADJT VWGTT OPTIONST"),
                    l2 = familyLabel<T>("SETUPAMG ADJNCYT ADJWGTT");
  // Widened before the arithmetic so that the sum cannot overflow int. With NNZ1 = 7, N = 3 and
  // one added coupling, adj = 5.
  const int64_t adj = std::max<int64_t>(static_cast<int64_t>(NNZ1) - N + G.NADD, 0);
  if (!allocChecked(G.XADJT, N + 1, l1, ITERINF, IDERROR) ||
      !allocChecked(G.VWGTT, N, l1, ITERINF, IDERROR) ||
      !allocChecked(G.OPTIONST, 5, l1, ITERINF, IDERROR) ||
      !allocChecked(G.ADJNCYT, adj, l2, ITERINF, IDERROR) ||
      !allocChecked(G.ADJWGTT, adj, l2, ITERINF, IDERROR)) {
    G.release();
    return false;
  }
  const int threads = NTHREAD;
  if (G.NADD >= 1)
    PREMETIS_ADJ(N, NNZ1, IA1, JA1, G.XADJT.data(), G.ADJNCYT.data(), G.VWGTT.data(),
                 G.ADJWGTT.data(), G.OPTIONST.data(), G.NVTXS, G.WGTFLAG, G.NUMFLAG, G.EDGECUT,
                 threads, IA1ADDT.data(), JA1ADDT.data(), G.NADD, ITERINF, IDERROR);
  else
    PREMETIS(N, NNZ1, IA1, JA1, G.XADJT.data(), G.ADJNCYT.data(), G.VWGTT.data(),
             G.ADJWGTT.data(), G.OPTIONST.data(), G.NVTXS, G.WGTFLAG, G.NUMFLAG, G.EDGECUT,
             threads, ITERINF, IDERROR);
  if (IDERROR == kApamgAllocFailed) {
    G.release();
    return false;
  }
  return true;
}

template <class T>
bool FINEPARTITION(const int& N, const int& NPGLB, FineGraph& G, Alloc1<int32_t>& GPGRAPH,
                   int& DONE, const int& ITERINF, int& IDERROR) {
  // True here means that nothing failed, not that a partition was made; OVERLAPPASS compares DONE
  // to tell the two apart.
  if (NPGLB < 2 || DONE == 1) return true;
  if (!allocChecked(GPGRAPH, N, familyLabel<T>("SETUPAMG GPGRAPH"), ITERINF, IDERROR))
    return false;
  const int kway = 2;
  int bytes = 0;
  metis4::METIS_EstimateMemory(&G.NVTXS, G.XADJT.data(), G.ADJNCYT.data(), &G.NUMFLAG, &kway,
                               &bytes);
  {
    // A probe: the memory the partitioner needs is there.
    Alloc1<int32_t> METISMEMORYREQT;
    // The estimate is in bytes and the array holds 4-byte integers: 4000 bytes become 1000
    // entries.
    if (!allocChecked(METISMEMORYREQT, bytes / 4, familyLabel<T>("SETUPAMG METISMEMORYREQT"),
                      ITERINF, IDERROR))
      return false;
  }
  // The library's one partitioner entry (the partition set-up's).
  const int status = metis4::METIS_PartGraphVKway(
      &G.NVTXS, G.XADJT.data(), G.ADJNCYT.data(), G.VWGTT.data(), G.ADJWGTT.data(), &G.WGTFLAG,
      &G.NUMFLAG, &NPGLB, G.OPTIONST.data(), &G.EDGECUT, GPGRAPH.data());
  // Released before the status is checked, so the input is freed on both outcomes.
  G.release();
  if (!metis4::metisChecked(status, "METIS_PartGraphVKway", ITERINF, IDERROR)) return false;
  F1<int> part(GPGRAPH.data(), N);
  // Zero-based numbering (NUMFLAG 0) is shifted up by 1; one-based numbering is shifted by 0.
  for (int i = 1; i <= N; ++i) part(i) += 1 - G.NUMFLAG;
  DONE = 1;
  return true;
}

void METISOVERLAP(const std::function<void()>& SECTION1, const std::function<void()>& SECTION2) {
  // Section 2 opens regions of its own inside this one.
  const int levels = omp_get_max_active_levels();
  // With a limit of 1, regions opened inside section 2 would get a single thread. A limit of 0 is
  // kept and leads to the sequential path below.
  if (levels >= 1 && levels < 2) omp_set_max_active_levels(2);
  int team = 0;
#pragma omp parallel num_threads(2)
  {
#pragma omp single
    // The implicit barrier after single makes team visible to both threads before they test it.
    team = omp_get_num_threads();
    if (team >= 2) {
      if (omp_get_thread_num() == 0)
        SECTION1();
      else if (omp_get_thread_num() == 1)
        SECTION2();
    }
  }
  if (team < 2) {
    SECTION1();
    SECTION2();
  }
  omp_set_max_active_levels(levels);
}

template <class T>
bool OVERLAPPASS(ComponentCoarsening<T>& c, FineOverlap& o) {
  if (o.NPGLB < 2 || o.STOPLV == 0 || c.IRESTRT > o.STOPLV) {
    c.ISTOPLV = 0;
    coarseningPass(c);
    return false;
  }
  const int threads = c.NTHREAD;
  // One thread is set aside for the partition: 8 threads leave 7, and 1 stays 1.
  c.NTHREAD = std::max(threads - 1, 1);
  // Once the partition is done its thread joins the coarsening, step by step.
  std::atomic<int> live{c.NTHREAD};
  // Points to a local, so it must be cleared before this function returns.
  c.liveThreads = &live;
  // Section 1 reports into its own variable because section 2 may use the component's error word
  // at the same time.
  int err = 0;
  bool ended = false;
  METISOVERLAP(
      [&] {
        const double start = omp_get_wtime();
        const int before = o.DONE;
        if (FINEPARTITION<T>(o.N, o.NPGLB, o.graph, o.GPGRAPH, o.DONE, c.ITERINF, err) &&
            o.DONE != before)
          ++o.partitions;
        o.sectionSeconds[0] += omp_get_wtime() - start;
        // Stored even when the partition failed, since the thread is free either way.
        live.store(threads);
      },
      [&] {
        const double start = omp_get_wtime();
        // A shortage before the pause level is repaired here, beside the partition, and the
        // pass made again: the partition holds up no repair.
        for (;;) {
          c.ISTOPLV = o.STOPLV;
          coarseningPass(c);
          if (c.ISTUP == 0) {
            o.STOPLV = 0;
            break;
          }
          // Only statuses 1 to 6 are repaired here; others leave STOPLV nonzero, which also skips
          // the finishing pass below.
          if (c.ISTUP < 1 || c.ISTUP > 6) break;
          if (!afterPass(c)) {
            ended = true;
            break;
          }
          c.CMPLX = T(0);
          ++c.attempts;
        }
        o.sectionSeconds[1] += omp_get_wtime() - start;
      });
  // The rest of the hierarchy on all threads.
  c.liveThreads = nullptr;
  c.NTHREAD = threads;
  // A failed partition allocation overrides the coarsening's status. If the coarsening has already
  // ended, IDERROR is set as well, because the caller is told that the checks are done.
  if (err == kApamgAllocFailed) {
    c.ISTUP = kApamgAllocFailed;
    if (ended) c.IDERROR = kApamgAllocFailed;
    return ended;
  }
  if (ended) return true;
  // STOPLV was nonzero on entry, so 0 here means that the paused pass succeeded and the levels
  // after the pause remain to be built.
  if (c.ISTUP != kApamgAllocFailed && o.STOPLV == 0) {
    c.ISTOPLV = 0;
    coarseningPass(c);
  }
  return false;
}

#define AMG_FINEGRAPH_INSTANCES(T)                                                            \
  template bool ADDEDCOUPLINGS<T>(const int&, const int*, const int*, int&, Alloc1<int32_t>&, \
                                  Alloc1<int32_t>&, const int&, int&);                        \
  template bool FINEGRAPHINPUT<T>(const int&, const int&, const int*, const int*, const int&,  \
                                  const int&, FineGraph&, const int&, int&);                  \
  template bool FINEPARTITION<T>(const int&, const int&, FineGraph&, Alloc1<int32_t>&, int&,  \
                                 const int&, int&);                                            \
  template bool OVERLAPPASS<T>(ComponentCoarsening<T>&, FineOverlap&);
// The template bodies are in this source file, so other value types need an instantiation here to
// link.
AMG_FINEGRAPH_INSTANCES(float)
AMG_FINEGRAPH_INSTANCES(double)
#undef AMG_FINEGRAPH_INSTANCES

}  // namespace amg
