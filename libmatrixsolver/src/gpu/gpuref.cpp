// Host reference of the device kernel set. Built without contraction of products and sums, as
// the kernels are, so every operation rounds as it does on the device.
#include "gpu/gpuref.h"

#include <algorithm>
#include <cassert>

#include "gpu/eqsolveropenclkernel.h"

namespace gpuref {

namespace {

// Replays the device kernels as plain loops over groups and work-items, so that sums pair up as on
// the device. For a segmented product, BuildSegmented lays the matrix out once, PrescanMtx leaves
// segment sums in sumAV and suffix sums at the markers in a, and MtxVectPS combines them into row
// sums; a new v needs a new prescan first. Reductions take two stages: Dot or Norm2 gives one
// partial per group, then FinalSum adds the partials.
constexpr int kSeg = gpu::kSegmentLen;
constexpr int kThreads = gpu::kNoThreads;

// The in-group fold of the reductions: slot t takes slot t + s, for s = 256 and 128 when the
// group is that large, 64, then 32 down to 2; the result is slot 0 plus slot 1.
double fold(std::vector<double>& s) {
  // Works for 64, 128, 256 and 512 slots: the steps from 32 down need 64 slots, and with 192 the
  // slots 128 to 191 would never be added.
  const int size = static_cast<int>(s.size());
  for (int half : {256, 128, 64}) {
    if (size < 2 * half) continue;
    for (int t = 0; t < half; ++t) s[t] += s[t + half];
  }
  for (int half = 32; half > 1; half >>= 1)
    for (int t = 0; t < half; ++t) s[t] += s[t + half];
  return s[0] + s[1];
}

// The suffix sum of a segment from lane l to lane 15, from the partial sums of the tree.
double suffix(const double* s, int l) {
  // After the prescan's three steps s[2] holds lanes 2-3, s[4] lanes 4-7, s[8] lanes 8-15 and
  // s[12] lanes 12-15, while an odd slot holds only its own lane. Lane 5 is thus s[5] + s[6] +
  // s[8], and lanes 8, 12, 14 and 15 are already complete.
  switch (l) {
    case 1: return s[1] + s[2] + s[4] + s[8];
    case 2: return s[2] + s[4] + s[8];
    case 3: return s[3] + s[4] + s[8];
    case 4: return s[4] + s[8];
    case 5: case 9: return s[l] + s[l + 1] + s[l + 3];
    case 6: case 10: return s[l] + s[l + 2];
    case 7: case 11: case 13: return s[l] + s[l + 1];
    default: return s[l];
  }
}

// Adds from the row's marker to the end of its last segment, less the part from the next marker
// on. A row from 5 to 20 is -a[20] + a[5] + sumAV[1]: positions 5-15 and 16-31 without 20-31. A
// marker at lane 0 has no suffix in a, so sumAV stands in for it.
double rowSum(const double* a, const double* sumAV, const int* rowInd, int r) {
  int s = rowInd[r];
  const int e = rowInd[r + 1];
  double sum = (e % kSeg) ? -a[e] : 0.0;
  if (s % kSeg) {
    sum += a[s];
    s -= s % kSeg;
  } else {
    sum += sumAV[s / kSeg];
  }
  for (s += kSeg; s < e; s += kSeg) sum += sumAV[s / kSeg];
  return sum;
}

}  // namespace

// Leaves room for the padded lanes of the last group, which write sums too: 130 positions get 16
// sums, though only 9 segments hold entries.
int SegmentSumCount(int entries) { return (entries - entries % kThreads + kThreads) / kSeg; }

// Rows of 2 and 1 entries give rowInd {0, 3, 5} and 6 positions. An empty row still gets its
// marker, so the prescan has a place for its suffix sum.
SegmentedMatrix BuildSegmented(int rows, const int* rowStart, const int* cols, const double* vals) {
  SegmentedMatrix m;
  m.rows = rows;
  m.rowInd.resize(rows + 1);
  for (int r = 0; r < rows; ++r) {
    m.rowInd[r] = m.entries();
    m.a.push_back(0.0);
    m.cols.push_back(-1);
    for (int p = rowStart[r]; p < rowStart[r + 1]; ++p) {
      m.a.push_back(vals[p]);
      m.cols.push_back(cols[p]);
    }
  }
  m.rowInd[rows] = m.entries();
  m.a.push_back(0.0);
  m.cols.push_back(-1);
  m.sumAV.assign(SegmentSumCount(m.entries()), 0.0);
  return m;
}

void PrescanMtx(const Launch& l, int startPos, int endPos, const double* v, double* a,
                const int* cols, double* sumAV) {
  // startPos must be a multiple of 16 as well, because lanes are counted from base but segments
  // from p.
  assert(l.groupSize % kSeg == 0);
  std::vector<double> prod(l.groupSize);
  std::vector<int> col(l.groupSize);
  for (int g = 0; g < l.groups; ++g) {
    for (int base = startPos + g * l.groupSize; base < endPos; base += l.global()) {
      for (int t = 0; t < l.groupSize; ++t) {
        const int p = base + t;
        // Lanes past endPos keep column 0, not -1, so the last pass never writes a beyond the end.
        col[t] = 0;
        prod[t] = 0.0;
        if (p < endPos) {
          col[t] = cols[p];
          if (col[t] >= 0) prod[t] = a[p] * v[col[t]];
        }
      }
      for (int step : {1, 2, 4})
        for (int t = 0; t < l.groupSize; ++t)
          if ((t % kSeg) % (2 * step) == 0) prod[t] += prod[t + step];
      // Overwriting markers in a is repeatable: their column -1 keeps the old suffix sums out of
      // the next prescan's products.
      for (int t = 0; t < l.groupSize; ++t) {
        const int lane = t % kSeg;
        const int p = base + t;
        if (lane == 0)
          sumAV[p / kSeg] = prod[t] + prod[t + 8];
        else if (col[t] < 0)
          a[p] = suffix(&prod[t - lane], lane);
      }
    }
  }
}

// Every row is visited once whatever the grid, so the launch does not change the sums.
void MtxVectPS(const Launch& /*l*/, int rows, double* mv, const double* a, const double* sumAV,
               const int* rowInd, bool plus) {
  for (int r = 0; r < rows; ++r) {
    const double s = rowSum(a, sumAV, rowInd, r);
    mv[r] = plus ? mv[r] + s : s;
  }
}

// The grid follows the rows, not the entries; the strides in PrescanMtx cover what is left. 100
// rows give 2 groups of 64, 300 rows 3 groups of 128.
Launch ClPrescanLaunch(int rows) {
  const int g = rows - rows % kThreads + kThreads;
  const int size = g == kThreads ? kThreads / 2 : kThreads;
  return {g / size, size};
}

Launch ClRowSumLaunch(int rows) { return {(rows - rows % kThreads + kThreads) / kThreads, kThreads}; }

void ClPrescanMtxVect(int entries, int rows, double* result, const double* v, double* sumAV,
                      double* a, const int* cols, const int* rowInd) {
  PrescanMtx(ClPrescanLaunch(rows), 0, entries, v, a, cols, sumAV);
  MtxVectPS(ClRowSumLaunch(rows), rows, result, a, sumAV, rowInd);
}

void CudaPrescanMtxVect(int entries, int rows, double* result, const double* v, double* sumAV,
                        double* a, const int* cols, const int* rowInd) {
  // The cut falls on a segment boundary, so no segment is split: 300 positions become 0-255 and
  // 256-299. A row may cross it, hence the row sums come last.
  const int e = entries - entries % kThreads;
  if (entries >= kThreads)
    PrescanMtx({std::min(entries / kThreads, gpu::kNoBlocks), kThreads}, 0, e, v, a, cols, sumAV);
  if (e < entries) PrescanMtx({1, kThreads}, e, entries, v, a, cols, sumAV);
  MtxVectPS({std::min(std::max(rows / kThreads, 1), gpu::kNoBlocks), kThreads}, rows, result, a,
            sumAV, rowInd);
}

void Norm2(const Launch& l, int n, const double* x, double* out) { Dot(l, n, x, x, out); }

void Dot(const Launch& l, int n, const double* x, const double* y, double* out) {
  std::vector<double> s(l.groupSize);
  for (int g = 0; g < l.groups; ++g) {
    for (int t = 0; t < l.groupSize; ++t) {
      double sum = 0.0;
      for (int i = g * l.groupSize + t; i < n; i += l.global()) sum += x[i] * y[i];
      s[t] = sum;
    }
    out[g] = fold(s);
  }
}

void FinalSum(int groupSize, int partials, double* x) {
  std::vector<double> s(groupSize);
  for (int t = 0; t < groupSize; ++t) {
    double sum = 0.0;
    for (int i = t; i < partials; i += groupSize) sum += x[i];
    s[t] = sum;
  }
  // Written after all partials are read, so the result can replace the first of them.
  x[0] = fold(s);
}

// An exact multiple still gets an extra group: n = 128 gives 2, the second adding 0.
Launch ClReductionLaunch(int n) { return {(n - n % kThreads + kThreads) / kThreads, kThreads}; }

// With n = 1000 there are 7 groups, and elements 896 to 999 wrap round to group 0. Below 128 there
// is no group, and Dot writes no partial.
Launch CudaReductionLaunch(int n) { return {std::min(n / kThreads, gpu::kNoBlocksR), kThreads}; }

void MtxVect(int rows, double* mv, const double* v, const double* a, const int* cols,
             const int* rowInd) {
  for (int r = 0; r < rows; ++r) {
    double sum = 0.0;
    for (int p = rowInd[r]; p < rowInd[r + 1]; ++p) sum = a[p] * v[cols[p]] + sum;
    mv[r] = sum;
  }
}

void AddVectors(int n, const double* src, double* dest) {
  for (int i = 0; i < n; ++i) dest[i] += src[i];
}
void AddVectors2(int n, const double* src1, const double* src2, double* dest) {
  for (int i = 0; i < n; ++i) dest[i] = src1[i] + src2[i];
}
void CopyVectors(int n, const double* from, double* to) {
  for (int i = 0; i < n; ++i) to[i] = from[i];
}
void Axpy(int n, double scale, const double* v1, const double* v2, double* ret) {
  for (int i = 0; i < n; ++i) ret[i] = scale * v1[i] + v2[i];
}
void MapAxpy(int n, const int* map, double scale, const double* v1, const double* v2, double* ret) {
  for (int i = 0; i < n; ++i) ret[i] = scale * v1[i] + v2[map[i]];
}
void VplusV1xV2(int n, const double* v, const double* v1, const double* v2, double* ret) {
  for (int i = 0; i < n; ++i) ret[i] = v[i] + v1[i] * v2[i];
}
void CalcInvD(int n, const double* d, double* dr) {
  for (int i = 0; i < n; ++i) dr[i] = 1.0 / d[i];
}
void Jacobi(int n, const double* r, const double* dr, double* x) {
  for (int i = 0; i < n; ++i) x[i] = r[i] * dr[i];
}
void SORJacobiSmooth(int n, double factor, const double* r, const double* dr, double* x) {
  // The product with factor is rounded first, then the one with dr; regrouping could change the
  // last bits.
  for (int i = 0; i < n; ++i) x[i] = factor * r[i] * dr[i];
}
void SORJacobiSmoothInc(int n, double factor, const double* r, const double* dr, double* x) {
  for (int i = 0; i < n; ++i) x[i] += factor * r[i] * dr[i];
}
void InitialDVector(int n, double* x, double value) {
  for (int i = 0; i < n; ++i) x[i] = value;
}
void MapVectorGL(int n, const int* map, const double* from, double* to) {
  for (int i = 0; i < n; ++i) to[i] = from[map[i]];
}
// Elements of to that map does not name keep their values; if an index repeats, the last i wins
// here.
void MapVectorLG(int n, const int* map, const double* from, double* to) {
  for (int i = 0; i < n; ++i) to[map[i]] = from[i];
}

}  // namespace gpuref
