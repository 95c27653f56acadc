// The OpenCL buffers, launchers and reductions over the process-wide environment on PoCL,
// against the host reference and sums written here.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gpu/clbuffer.h"
#include "gpu/clfixture.h"
#include "gpu/gpuref.h"
#include "gpu/segcases.h"

namespace {

// Checks the buffer holder, the reductions, the coupling product and the vector launchers by
// uploading host vectors with put, making the call on the process-wide queue and comparing with
// values computed on the host. The comparisons are exact rather than within a tolerance, so the
// host side has to add in the same order and grouping as the code under test.
class ClLayer : public gputest::ClDeviceTest {
 protected:
  template <class T>
  static void put(ClBuffer& b, const std::vector<T>& v) {
    // An empty vector still asks for the bytes of one element, so the requested size is never
    // zero. A failed assertion leaves only put, not the test that called it.
    ASSERT_EQ(b.Allocate(v.data(), std::max<size_t>(v.size(), 1) * sizeof(T), CL_MEM_READ_WRITE,
                         clProcessQueue(), clProcessContext()),
              CL_SUCCESS);
  }
  template <class T>
  static std::vector<T> get(const ClBuffer& b, size_t n) {
    std::vector<T> v(n);
    EXPECT_EQ(b.Read(v.data(), n * sizeof(T), clProcessQueue()), CL_SUCCESS);
    return v;
  }
  static cl_uint references(cl_mem m) {
    cl_uint count = 0;
    EXPECT_EQ(clRuntime()->GetMemObjectInfo(m, CL_MEM_REFERENCE_COUNT, sizeof count, &count,
                                            nullptr),
              CL_SUCCESS);
    return count;
  }
};

TEST_F(ClLayer, BufferUsesAndReleases) {
  ClBuffer b;
  EXPECT_EQ(b.useCount, 0);
  const std::vector<double> v = {1.0, 2.0, 3.0};
  put(b, v);
  EXPECT_EQ(b.useCount, 1);
  EXPECT_EQ(b.size, 24u);
  EXPECT_EQ(b.flags, static_cast<cl_mem_flags>(CL_MEM_READ_WRITE));
  EXPECT_EQ(get<double>(b, 3), v);
  cl_mem first = b.mem;
  clRuntime()->RetainMemObject(first);  // watch the object past the holder
  // One reference belongs to b and one to this test, so the handle can still be queried after the
  // holder lets go and the count falls to 1.
  EXPECT_EQ(references(first), 2u);
  // Re-allocating drops the old object.
  put(b, std::vector<double>{4.0});
  EXPECT_EQ(references(first), 1u);
  EXPECT_NE(b.mem, first);
  clRuntime()->ReleaseMemObject(first);
  // Released twice after one allocation: the object goes once.
  cl_mem second = b.mem;
  clRuntime()->RetainMemObject(second);
  b.Release();
  b.Release();
  // A second real release would have taken the test's own reference too and left no object to
  // query.
  EXPECT_EQ(references(second), 1u);
  EXPECT_EQ(b.mem, nullptr);
  EXPECT_EQ(b.useCount, 0);
  clRuntime()->ReleaseMemObject(second);
  // A write without data is refused.
  put(b, v);
  EXPECT_EQ(b.Write(nullptr, 8, clProcessQueue()), ClBuffer::kNoData);
  const double one = -9.0;
  EXPECT_EQ(b.Write(&one, 8, clProcessQueue()), CL_SUCCESS);
  EXPECT_EQ(get<double>(b, 1)[0], -9.0);
}

TEST_F(ClLayer, Reductions) {
  // The sizes straddle the switch at 128: 127 and 128 take the host path, 129 is the first tested
  // size that launches groups. Sizes 1 and 127 also leave products over after the blocks of four
  // (127 = 31 * 4 + 3).
  for (int n : {1, 127, 128, 129, 300, 30000}) {
    SCOPED_TRACE(n);
    std::vector<double> x(n), y(n);
    for (int i = 0; i < n; ++i) {
      x[i] = std::sin(0.3 * i) - 0.2;
      y[i] = std::cos(0.7 * i);
    }
    ClBuffer bx, by;
    put(bx, x);
    put(by, y);
    double nn = 0.0, dd = 0.0;
    if (n <= 128) {  // the host path: the sums in index order, four products at a time
      for (int i = 0; i < n; ++i) nn += x[i] * x[i];
      int i = 0;
      // The four products are added to each other before they join dd; adding them one at a time
      // could round differently and fail the exact comparison below.
      for (; i + 4 <= n; i += 4)
        dd += x[i] * y[i] + x[i + 1] * y[i + 1] + x[i + 2] * y[i + 2] + x[i + 3] * y[i + 3];
      for (; i < n; ++i) dd += x[i] * y[i];
    } else {  // per-group partials, then the final sum
      const gpuref::Launch l = gpuref::ClReductionLaunch(n);
      // There is one group more than there are full blocks of 128: 129 gives 2, 300 gives 3 and
      // 30000 gives 235, with one partial sum for each.
      EXPECT_EQ(l.groups, n / 128 + 1);
      std::vector<double> p(l.groups);
      gpuref::Norm2(l, n, x.data(), p.data());
      gpuref::FinalSum(64, l.groups, p.data());
      nn = p[0];
      // The partials in p are overwritten here, so the norm's total has to be taken from p[0]
      // first.
      gpuref::Dot(l, n, x.data(), y.data(), p.data());
      gpuref::FinalSum(64, l.groups, p.data());
      dd = p[0];
    }
    EXPECT_EQ(ClDeviceNormL2(n, bx), std::sqrt(nn));
    EXPECT_EQ(ClDeviceDot(n, bx, by), dd);
  }
  // A zero vector's norm is 0 on both paths, never the failure value.
  for (int n : {100, 1000}) {
    ClBuffer z;
    put(z, std::vector<double>(n, 0.0));
    EXPECT_EQ(ClDeviceNormL2(n, z), 0.0) << n;
  }
  ClBuffer empty;
  EXPECT_EQ(ClDeviceDot(0, empty, empty), 0.0);
  EXPECT_EQ(ClDeviceNormL2(5, empty), kClFailure);  // no buffer to read
}

TEST_F(ClLayer, PrescanProductMatchesTheReference) {
  for (const gputest::OffDiagonalRows& m : gputest::segmentedCases()) {
    SCOPED_TRACE(m.name);
    gpuref::SegmentedMatrix s = gputest::segmented(m);
    ClBuffer a, cols, rowInd, sums, v, result;
    put(a, s.a);
    put(cols, s.cols);
    put(rowInd, s.rowInd);
    put(sums, s.sumAV);
    put(v, m.v);
    put(result, std::vector<double>(m.rows, 0.0));
    std::vector<double> expected(m.rows);
    gpuref::ClPrescanMtxVect(s.entries(), m.rows, expected.data(), m.v.data(), s.sumAV.data(),
                             s.a.data(), s.cols.data(), s.rowInd.data());
    ASSERT_EQ(ClCouplingMatVec(s.entries(), m.rows, rowInd, cols, a, sums, v, result),
              CL_SUCCESS);
    // Bit patterns are compared, so 0.0 against -0.0 counts as a difference although == would
    // accept it; -1 means that none was found.
    EXPECT_EQ(gputest::firstBitDifference(get<double>(result, m.rows), expected), -1);
  }
}

TEST_F(ClLayer, ElementLaunchers) {
  const int n = 300;
  std::vector<double> x(n), y(n);
  for (int i = 0; i < n; ++i) {
    x[i] = 0.25 * i;
    y[i] = 1.0 - i;
  }
  std::vector<double> sum(n);
  gpuref::AddVectors2(n, x.data(), y.data(), sum.data());
  // out = a + b whether out is a, b or a third buffer.
  for (int form = 0; form < 3; ++form) {
    SCOPED_TRACE(form);
    // The buffers are filled afresh for each form because forms 0 and 1 write the sum over an
    // input: after form 0, a holds x + y and no longer x.
    ClBuffer a, b, c;
    put(a, x);
    put(b, y);
    put(c, std::vector<double>(n, 0.0));
    const ClBuffer& out = form == 0 ? a : form == 1 ? b : c;
    ASSERT_EQ(ClLaunchAddVectors(n, a, b, out), CL_SUCCESS);
    EXPECT_EQ(get<double>(out, n), sum);
  }
  ClBuffer a, b, out;
  put(a, x);
  put(b, y);
  put(out, std::vector<double>(n, 0.0));
  ASSERT_EQ(ClLaunchCopyBuffer(n, a, out), CL_SUCCESS);
  EXPECT_EQ(get<double>(out, n), x);
  std::vector<double> axpy(n);
  gpuref::Axpy(n, -2.0, x.data(), y.data(), axpy.data());
  ASSERT_EQ(ClLaunchAxpyKernal(n, -2.0, a, b, out), CL_SUCCESS);
  EXPECT_EQ(get<double>(out, n), axpy);
  ASSERT_EQ(ClLaunchInitialDVectorKernal(n, out, 3.5), CL_SUCCESS);
  EXPECT_EQ(get<double>(out, n), std::vector<double>(n, 3.5));
  EXPECT_EQ(ClLaunchInitialDVectorKernal(0, out, 1.0), CL_SUCCESS);  // nothing to launch
}

}  // namespace
