// The host reference of the kernel set against plain double computations written here.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "gpu/gpuref.h"
#include "gpu/segcases.h"

namespace {

using gputest::OffDiagonalRows;

// |got - exact| <= 1e-14 * scale, scale the sum of the magnitudes of the terms.
void expectClose(double got, double exact, double scale, const std::string& what) {
  EXPECT_LE(std::abs(got - exact), 1e-14 * std::max(scale, 1e-300)) << what << ": " << got
                                                                    << " vs " << exact;
}

TEST(GpuReference, SegmentedProductEqualsRowSums) {
  int emptyRows = 0, oneSegment = 0, alignedStart = 0, alignedEnd = 0;
  for (const OffDiagonalRows& m : gputest::segmentedCases()) {
    SCOPED_TRACE(m.name);
    gpuref::SegmentedMatrix s = gputest::segmented(m);
    const int e = s.entries();
    ASSERT_EQ(s.rowInd[m.rows], e - 1);
    std::vector<double> cl(m.rows), cuda(m.rows);
    // Twice with the OpenCL launches: the markers written by the first product never enter.
    for (int round = 0; round < 2; ++round)
      gpuref::ClPrescanMtxVect(e, m.rows, cl.data(), m.v.data(), s.sumAV.data(), s.a.data(),
                               s.cols.data(), s.rowInd.data());
    gpuref::CudaPrescanMtxVect(e, m.rows, cuda.data(), m.v.data(), s.sumAV.data(), s.a.data(),
                               s.cols.data(), s.rowInd.data());
    // |product| of every position of the segmented array (markers 0).
    std::vector<double> mag(e + 16, 0.0);
    for (int r = 0; r < m.rows; ++r)
      for (int p = m.start[r]; p < m.start[r + 1]; ++p)
        mag[s.rowInd[r] + 1 + p - m.start[r]] = std::abs(m.vals[p] * m.v[m.cols[p]]);
    for (int r = 0; r < m.rows; ++r) {
      double exact = 0.0;
      for (int p = m.start[r]; p < m.start[r + 1]; ++p) exact += m.vals[p] * m.v[m.cols[p]];
      // A row's sum is formed from the sums of the segments it touches, its neighbours' products
      // in them included (a row inside one segment is a difference of two suffix sums): the
      // error scale is the magnitude of all those products.
      double scale = 0.0;
      const int first = s.rowInd[r] - s.rowInd[r] % 16, last = s.rowInd[r + 1] | 15;
      for (int p = first; p <= last && p < e; ++p) scale += mag[p];
      expectClose(cl[r], exact, scale, "row " + std::to_string(r));
      // Both launch plans form each segment's sums alike.
      EXPECT_EQ(cl[r], cuda[r]) << "row " << r;
      const int a = s.rowInd[r], b = s.rowInd[r + 1];
      emptyRows += b == a + 1;
      oneSegment += a / 16 == b / 16 && b > a + 1;
      alignedStart += a % 16 == 0;
      alignedEnd += b % 16 == 0;
    }
  }
  // The table holds every row shape the product distinguishes.
  EXPECT_GT(emptyRows, 0);
  EXPECT_GT(oneSegment, 0);
  EXPECT_GT(alignedStart, 0);
  EXPECT_GT(alignedEnd, 0);
}

TEST(GpuReference, PlusFormAddsTheRowSums) {
  const OffDiagonalRows m = gputest::makeRows("plus", gputest::randomLengths(200, 30, 21), 21);
  gpuref::SegmentedMatrix s = gputest::segmented(m);
  std::vector<double> y(m.rows), z(m.rows, 2.5);
  gpuref::ClPrescanMtxVect(s.entries(), m.rows, y.data(), m.v.data(), s.sumAV.data(),
                           s.a.data(), s.cols.data(), s.rowInd.data());
  gpuref::MtxVectPS(gpuref::ClRowSumLaunch(m.rows), m.rows, z.data(), s.a.data(), s.sumAV.data(),
                    s.rowInd.data(), true);
  for (int r = 0; r < m.rows; ++r) EXPECT_EQ(z[r], 2.5 + y[r]);
}

TEST(GpuReference, Reductions) {
  for (int n : {1, 127, 128, 129, 300, 7000, 30000}) {
    SCOPED_TRACE(n);
    std::vector<double> x(n), y(n);
    for (int i = 0; i < n; ++i) {
      x[i] = std::sin(0.37 * i) + 0.01;
      y[i] = std::cos(0.11 * i);
    }
    double xx = 0.0, xy = 0.0, sxy = 0.0;
    for (int i = 0; i < n; ++i) {
      xx += x[i] * x[i];
      xy += x[i] * y[i];
      sxy += std::abs(x[i] * y[i]);
    }
    for (const gpuref::Launch& l : {gpuref::ClReductionLaunch(n), gpuref::CudaReductionLaunch(n)}) {
      if (l.groups == 0) continue;  // the CUDA plan reduces n < 128 on the host
      std::vector<double> p(l.groups);
      gpuref::Norm2(l, n, x.data(), p.data());
      gpuref::FinalSum(64, l.groups, p.data());
      expectClose(p[0], xx, xx, "norm");
      gpuref::Dot(l, n, x.data(), y.data(), p.data());
      gpuref::FinalSum(64, l.groups, p.data());
      expectClose(p[0], xy, sxy, "dot");
    }
  }
  // The first-stage plans of the two back ends.
  EXPECT_EQ(gpuref::ClReductionLaunch(128).groups, 2);
  EXPECT_EQ(gpuref::ClReductionLaunch(300).groups, 3);
  EXPECT_EQ(gpuref::CudaReductionLaunch(200000).groups, 60);
  EXPECT_EQ(gpuref::CudaReductionLaunch(7000).groups, 54);
}

TEST(GpuReference, FinalSumTakesExactlyThePartials) {
  for (int count : {1, 59, 60, 64, 65, 200}) {
    std::vector<double> p(count + 8, 1e6);  // values past the count must not enter
    double exact = 0.0;
    for (int i = 0; i < count; ++i) exact += p[i] = 0.5 + i;
    gpuref::FinalSum(64, count, p.data());
    EXPECT_EQ(p[0], exact) << count;  // sums of small integers are exact
  }
}

TEST(GpuReference, PrescanGeometry) {
  struct Case {
    int rows, groups, size;
  } cases[] = {{1, 2, 64}, {127, 2, 64}, {128, 2, 128}, {129, 2, 128}, {1000, 8, 128}};
  for (const Case& c : cases) {
    const gpuref::Launch l = gpuref::ClPrescanLaunch(c.rows);
    EXPECT_EQ(l.groups, c.groups) << c.rows;
    EXPECT_EQ(l.groupSize, c.size) << c.rows;
  }
  EXPECT_EQ(gpuref::SegmentSumCount(1), 8);
  EXPECT_EQ(gpuref::SegmentSumCount(128), 16);
  EXPECT_EQ(gpuref::SegmentSumCount(300), 24);
}

}  // namespace
