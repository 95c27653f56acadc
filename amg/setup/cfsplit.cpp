// The C/F splitting of a level (both families, pattern only).
#include "setup/cfsplit.h"

#include <omp.h>

#include <algorithm>
#include <string>

namespace amg {

namespace {

// Circular doubly linked bucket lists over first .. top: LNK1 runs from a head to its newest
// member, LNK2 back (LNK2(h) is the oldest member); an empty bucket points to itself.
struct Buckets {
  // Rows and bucket heads are nodes of the same two arrays, so moving a row changes links only and
  // no list has a fixed capacity.
  Shifted<int> L1, L2;
  // Inserts i right behind the head. In an empty bucket L1(h) is h itself, so the second
  // assignment sets L2(h) = i and i becomes the oldest member as well. L1(h) must be overwritten
  // only after both reads of it.
  void file(int i, int h) const {
    L1(i) = L1(h);
    L2(L1(h)) = i;
    L1(h) = i;
    L2(i) = h;
  }
  // Needs no bucket number, so a row can leave its list after its measure R has already changed.
  // The row must be filed at the time; its own links stay stale until the next file().
  void unlink(int i) const {
    L1(L2(i)) = L1(i);
    L2(L1(i)) = L2(i);
  }
};

}  // namespace

void splitCF(Shifted<const int> IA, Shifted<const int> JA, const int* IWF_, Shifted<int> ICLR,
             Shifted<int> R, const int& S, const int& o, const int& first, const int& last,
             const int& threshold, const int& base, const int& top, const int& threads,
             const char* name, const int& ITERINF, int& IDERROR) {
  F1<const int> IWF(IWF_);
  const int n = last - first + 1;
  if (n <= 0) return;
  const std::string label(name);
  Alloc1<int32_t> JTRSPSI, LNK1, LNK2, MAXTMP, IBKS, IFSUC, IDSUC;
  // The last strong position of row i (none when below IA(i)+1).
  const auto strongEnd = [&](int i) { return JA(IA(i)); };

  // Transposed lists: the dependents of row j at JTRSPSI(IWF(j+o)) .., ascending.
  if (!allocChecked(JTRSPSI, std::max(S, 0), label + " JTRSPSI", ITERINF, IDERROR)) return;
  {
    // R(j) is the running write position of list j, which is 1-based, hence the -1. The loop stays
    // serial because rows share these cursors, and ascending i gives ascending lists. The cursors
    // are spent afterwards, and R is reused for bucket numbers.
    int32_t* jt = JTRSPSI.data();
    for (int i = first; i <= last; ++i)
      for (int p = IA(i) + 1; p <= strongEnd(i); ++p) {
        const int j = JA(p);
        jt[R(j) - 1] = i;
        ++R(j);
      }
  }
  const std::string links = label + " LNK1 LNK2";
  // One index space covers rows and heads, with the heads numbered above the rows. The selection
  // loop relies on that to recognise an empty bucket.
  const int64_t nodes = static_cast<int64_t>(top) - first + 1;
  if (!allocChecked(LNK1, nodes, links, ITERINF, IDERROR) ||
      !allocChecked(LNK2, nodes, links, ITERINF, IDERROR))
    return;
  const Buckets B{Shifted<int>(LNK1.data(), first - 1, nodes),
                  Shifted<int>(LNK2.data(), first - 1, nodes)};
  for (int h = base; h <= top; ++h) B.L1(h) = B.L2(h) = h;

  // Initial measures over the row blocks.
  const BlockSplit b = splitRange(first, last, std::max(threads, 1));
  if (!allocChecked(MAXTMP, b.nb, label + " MAXTMP", ITERINF, IDERROR) ||
      !allocChecked(IBKS, b.nb + 1, label + " IBKS", ITERINF, IDERROR))
    return;
  // Block starts are stored shifted by o, as IWF is indexed; the loop below subtracts o again to
  // get the row.
  for (int64_t m = 1; m <= b.nb; ++m) IBKS(m) = static_cast<int32_t>(b.lo(m) + o);
  IBKS(b.nb + 1) = last + o + 1;
  {
    const int32_t* starts = IBKS.data();
    int32_t* maxtmp = MAXTMP.data();
#pragma omp parallel for num_threads(teamFor(b.nb)) schedule(static, 1)
    for (int m = 1; m <= b.nb; ++m)
      for (int p = starts[m - 1]; p < starts[m]; ++p) {
        const int i = p - o;
        // Such a row is never filed and its R keeps the old cursor. That does no harm, since R is
        // read only for rows marked -9.
        if (strongEnd(i) - IA(i) < 1) {
          ICLR(i) = 0;
          continue;
        }
        // The length of the row's transposed list, that is, how many rows depend on it. With base
        // 20, top 40 and threshold 10, a count of 3 gives bucket 23 and a count of 11 gives bucket
        // 40.
        const int count = IWF(i + o + 1) - IWF(i + o);
        ICLR(i) = -9;
        // (base + count stays below top for the caller's top = last + M + 11; the bound only
        // keeps a wrong top from sending a row past the heads.)
        const int bucket = count > threshold || count >= top - base ? top : base + count;
        R(i) = bucket;
        // Each block writes only its own slot, so the maximum needs no lock.
        maxtmp[m - 1] = std::max(maxtmp[m - 1], bucket);
      }
  }
  IBKS.release();
  int t = 0;
  for (int64_t m = 1; m <= b.nb; ++m) t = std::max(t, MAXTMP(m));
  MAXTMP.release();

  // Filing is serial so that the oldest member of a bucket is at first its lowest row, whatever
  // the number of threads.
  for (int i = first; i <= last; ++i)
    if (ICLR(i) == -9) B.file(i, R(i));

  const std::string queue = label + " IFSUC IDSUC";
  if (!allocChecked(IFSUC, n, queue, ITERINF, IDERROR) ||
      !allocChecked(IDSUC, n, queue, ITERINF, IDERROR))
    return;
  // A flag for each row keeps it from being queued twice in one step, so n entries are enough for
  // the queue.
  const Shifted<int> inQueue(IFSUC.data(), first - 1, n);
  int32_t* changed = IDSUC.data();
  const int32_t* dependents = JTRSPSI.data();
  int z = 0;
  const auto enqueue = [&](int l) {
    if (inQueue(l) == 0) {
      inQueue(l) = 1;
      changed[z++] = l;
    }
  };

  // Selection: the oldest member of the highest bucket above the base.
  while (t > base) {
    const int i = B.L2(t);
    // Row numbers lie below the heads, so i >= t means L2(t) points back to the head: the bucket
    // is empty and the search moves one down.
    if (i >= t) {
      --t;
      continue;
    }
    B.unlink(i);
    ICLR(i) = 1;
    z = 0;
    if (t < top)
      for (int q = IWF(i + o); q < IWF(i + o + 1); ++q) {
        const int j = dependents[q - 1];
        // Rows already decided are no longer in any list, so they must not be unlinked again.
        if (ICLR(j) != -9) continue;
        B.unlink(j);
        ICLR(j) = -1;
        for (int p = IA(j) + 1; p <= strongEnd(j); ++p) {
          const int l = JA(p);
          // The measure stops at top, the last head. The row stays linked in its old bucket until
          // the re-filing below.
          if (ICLR(l) == -9 && R(l) < top) {
            ++R(l);
            enqueue(l);
          }
        }
      }
    for (int p = IA(i) + 1; p <= strongEnd(i); ++p) {
      const int l = JA(p);
      if (ICLR(l) == -9) {
        // The new C point was itself counted among the dependents of l. A row that started at base
        // + count loses at most one for each of them and so does not drop below base.
        --R(l);
        enqueue(l);
      }
    }
    // Re-filing, the last changed row first.
    for (int k = z - 1; k >= 0; --k) {
      const int l = changed[k];
      inQueue(l) = 0;
      // A row queued early in the step may have become an F point later in it. It is already
      // unlinked, and filing it again would let it be selected.
      if (ICLR(l) == -9) {
        B.unlink(l);
        B.file(l, R(l));
        // A raised measure can lie above the current bucket, so the search has to go back up.
        t = std::max(t, R(l));
      }
      changed[k] = 0;
    }
  }
}

// ---- the named routines of both families ----

void DPRCLR01(const int* IA, const int* JA, const int* IWF, const int* /*IMNA0*/,
              const int* /*IMXA0*/, int* ICLR, int* X, const int& NS, const int& O,
              const int& I0, const int& I1, const int& AVG, const int& LO, const int& HI,
              const int& NTHREAD, const int& ITERINF, int& IDERROR) {
  splitCF(Shifted<const int>(IA), Shifted<const int>(JA), IWF, Shifted<int>(ICLR),
          Shifted<int>(X), NS, O, I0, I1, AVG, LO, HI, NTHREAD, "DPRCLR01", ITERINF, IDERROR);
}

void SPRCLR01(const int* IA, const int* JA, const int* IWF, const int* /*IMNA0*/,
              const int* /*IMXA0*/, int* ICLR, int* R, const int& S, const int& O,
              const int& FIRST, const int& LAST, const int& THRESHOLD, const int& BASE,
              const int& TOP, const int& NTHREAD, const int& ITERINF, int& IDERROR) {
  splitCF(Shifted<const int>(IA), Shifted<const int>(JA), IWF, Shifted<int>(ICLR),
          Shifted<int>(R), S, O, FIRST, LAST, THRESHOLD, BASE, TOP, NTHREAD, "SPRCLR01",
          ITERINF, IDERROR);
}

void SPRCLR01D(const int* IA, const int* JA, const int* IWF, const int* IMNA0,
               const int* IMXA0, int* ICLR, int* R, const int& S, const int& O,
               const int& FIRST, const int& LAST, const int& THRESHOLD, const int& BASE,
               const int& TOP, const int& NTHREAD, const int& ITERINF, int& IDERROR) {
  // Passes everything on unchanged, so allocation labels read SPRCLR01 here too.
  SPRCLR01(IA, JA, IWF, IMNA0, IMXA0, ICLR, R, S, O, FIRST, LAST, THRESHOLD, BASE, TOP,
           NTHREAD, ITERINF, IDERROR);
}

void SPRCLR01C(const int* IA, const int* JA, const int* IWF, const int* /*IMNA0*/,
               const int* /*IMXA0*/, int* ICLR, int* R, const int& S, const int& O,
               const int& FIRST, const int& LAST, const int& THRESHOLD, const int& BASE,
               const int& TOP, const int& R0, const int& R1, const int& P0, const int& P1,
               const int& NTHREAD, const int& ITERINF, int& IDERROR) {
  // The views move only the origin: with R0 = 100, row 101 is the first element of IA. Row numbers
  // and positions stored in the arrays stay in the hierarchy's numbering.
  splitCF(Shifted<const int>(IA, R0, R1 - R0), Shifted<const int>(JA, P0, P1 - P0), IWF,
          Shifted<int>(ICLR), Shifted<int>(R), S, O, FIRST, LAST, THRESHOLD, BASE, TOP,
          NTHREAD, "SPRCLR01", ITERINF, IDERROR);
}

}  // namespace amg
