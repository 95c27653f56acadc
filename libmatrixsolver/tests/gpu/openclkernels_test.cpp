// Every OpenCL kernel run on the PoCL device against the host reference, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "gpu/clfixture.h"
#include "gpu/eqsolveropenclkernel.h"
#include "gpu/gpuref.h"
#include "gpu/segcases.h"

namespace {

using gputest::DeviceBuffer;
using gputest::firstBitDifference;

// Each test computes the expected result on the host with gpuref, runs the kernel of the same
// operation on copies of the same inputs, and compares the downloaded bits, where -1 means no
// difference. Group sizes and global sizes come from gpuref's launch shapes, so both sides split a
// sum the same way; floating-point addition is not associative, and another grouping could change
// the last bits. Kernels come from the fixture's table by exact name, and their arguments are
// positional, so the order of the Arg calls has to follow the kernel's parameters.
class ClKernels : public gputest::ClDeviceTest {
 protected:
  // The seed alone decides the values, so a failing size can be run again with the same data.
  // Values lie in [lo, hi).
  static std::vector<double> randomVector(int n, unsigned seed, double lo = -1.0,
                                          double hi = 1.0) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> d(lo, hi);
    std::vector<double> v(n);
    for (double& x : v) x = d(gen);
    return v;
  }
  // Shuffles 0..n-1, so each index occurs exactly once. A kernel that writes through such a map
  // hits every slot once, and the result cannot depend on the order in which work-items run; a
  // repeated index would let two of them write the same slot.
  static std::vector<int> permutation(int n, unsigned seed) {
    std::vector<int> p(n);
    std::iota(p.begin(), p.end(), 0);
    std::shuffle(p.begin(), p.end(), std::mt19937(seed));
    return p;
  }
  // The segmented product on the device with the launches of the OpenCL launcher.
  void prescanProduct(int entries, int rows, const DeviceBuffer& result, const DeviceBuffer& v,
                      const DeviceBuffer& sums, const DeviceBuffer& a, const DeviceBuffer& cols,
                      const DeviceBuffer& rowInd, const char* rowKernel = "MtxVectPSKernal") {
    // The shape of this launch follows from the row count, while the kernel itself is told the
    // entry count.
    const gpuref::Launch pre = gpuref::ClPrescanLaunch(rows);
    ClLaunch k = table().Lookup("PrescanMtx");
    const int start = 0;
    k.Arg(start);
    k.Arg(entries);
    k.Arg(v.mem);
    k.Arg(a.mem);
    k.Arg(cols.mem);
    k.Arg(sums.mem);
    // A local argument carries a size in bytes and no data: every work-group gets its own
    // uninitialised scratch, here one double and one int per thread of the group.
    k.LocalArg(gpu::kNoThreads * sizeof(double));
    k.LocalArg(gpu::kNoThreads * sizeof(int));
    // A failed ASSERT leaves only this helper. The calling test goes on to its comparisons, which
    // may then report further differences caused by the launch that failed here.
    ASSERT_EQ(k.Run(queue(), pre.global(), pre.groupSize), CL_SUCCESS);
    const gpuref::Launch row = gpuref::ClRowSumLaunch(rows);
    // The second pass needs the segment sums and the values as the prescan left them, so it must
    // come after it. Both row kernels take the same six arguments; only the name decides whether
    // result is overwritten or added to.
    ClLaunch s = table().Lookup(rowKernel);
    s.Arg(rows);
    s.Arg(result.mem);
    s.Arg(v.mem);
    s.Arg(a.mem);
    s.Arg(sums.mem);
    s.Arg(rowInd.mem);
    ASSERT_EQ(s.Run(queue(), row.global(), row.groupSize), CL_SUCCESS);
  }
};

// Checks the final row sums and also what the prescan leaves behind in the values and the segment
// sums, so a mismatch can be traced to the pass that caused it.
TEST_F(ClKernels, SegmentedProductMatchesTheReference) {
  for (const gputest::OffDiagonalRows& m : gputest::segmentedCases()) {
    SCOPED_TRACE(m.name);
    gpuref::SegmentedMatrix s = gputest::segmented(m);
    // The count includes the markers, one per row and a closing one: a single row of 254
    // off-diagonals gives 254 + 1 + 1 = 256 entries.
    const int e = s.entries();
    // The upload has to come before the reference call below, which writes its markers into s.a
    // and its sums into s.sumAV. The device thus starts from the matrix as it was built.
    DeviceBuffer a = upload(s.a), cols = upload(s.cols), rowInd = upload(s.rowInd);
    DeviceBuffer sums = upload(std::vector<double>(s.sumAV.size(), 0.0));
    // The result starts at 7.0 and not at zero, so that a row the kernel skips stands out, even a
    // row without off-diagonals.
    DeviceBuffer v = upload(m.v), result = upload(std::vector<double>(m.rows, 7.0));
    std::vector<double> expected(m.rows);
    gpuref::ClPrescanMtxVect(e, m.rows, expected.data(), m.v.data(), s.sumAV.data(), s.a.data(),
                             s.cols.data(), s.rowInd.data());
    // The product repeated on the same matrix: the markers the prescan wrote never enter.
    for (int round = 0; round < 2; ++round) {
      prescanProduct(e, m.rows, result, v, sums, a, cols, rowInd);
      EXPECT_EQ(firstBitDifference(download<double>(result, m.rows), expected), -1) << round;
    }
    // By now s.a holds what one reference run wrote, while the device has run the prescan twice.
    // Equality therefore also shows that repeating it leaves the values unchanged.
    EXPECT_EQ(firstBitDifference(download<double>(a, e), s.a), -1) << "marker suffixes";
    EXPECT_EQ(firstBitDifference(download<double>(sums, s.sumAV.size()), s.sumAV), -1)
        << "segment sums";
    // The plus form adds the same row sums.
    std::vector<double> plus = expected;
    // Host and device both start the plus form from the plain product, still held in result after
    // the second round. A row whose sum is 2.5 must end at 5.0, so nothing may overwrite result
    // before this launch.
    gpuref::MtxVectPS(gpuref::ClRowSumLaunch(m.rows), m.rows, plus.data(), s.a.data(),
                      s.sumAV.data(), s.rowInd.data(), true);
    prescanProduct(e, m.rows, result, v, sums, a, cols, rowInd, "MtxVectPSKernalPlus");
    EXPECT_EQ(firstBitDifference(download<double>(result, m.rows), plus), -1) << "plus";
  }
}

// A reduction has two stages: one partial per work-group, then a single group that adds the
// partials. Each stage is compared by itself. The sizes include one element, both neighbours of
// 128, and counts that need many groups.
TEST_F(ClKernels, ReductionsMatchTheReference) {
  for (int n : {1, 127, 128, 129, 300, 7000, 30000}) {
    SCOPED_TRACE(n);
    const std::vector<double> x = randomVector(n, 31 + n), y = randomVector(n, 32 + n);
    const gpuref::Launch l = gpuref::ClReductionLaunch(n);
    DeviceBuffer bx = upload(x), by = upload(y);
    for (const char* name : {"Norm2Kernal", "DotKernel"}) {
      SCOPED_TRACE(name);
      // The first letter tells the two names apart; the dot product has one more input buffer.
      const bool dot = name[0] == 'D';
      std::vector<double> expected(l.groups);
      if (dot)
        gpuref::Dot(l, n, x.data(), y.data(), expected.data());
      else
        gpuref::Norm2(l, n, x.data(), expected.data());
      DeviceBuffer partials = upload(std::vector<double>(l.groups, 0.0));
      ClLaunch k = table().Lookup(name);
      k.Arg(n);
      k.Arg(bx.mem);
      // Bound between x and the partials, because positions count: for the norm the partials are
      // the third argument, for the dot product the fourth.
      if (dot) k.Arg(by.mem);
      k.Arg(partials.mem);
      k.LocalArg(gpu::kNoThreads * sizeof(double));
      ASSERT_EQ(k.Run(queue(), l.global(), l.groupSize), CL_SUCCESS);
      EXPECT_EQ(firstBitDifference(download<double>(partials, l.groups), expected), -1);
      // Runs only after the partials were compared, since the final sum overwrites the first slot
      // on the host as well as on the device.
      gpuref::FinalSum(gpu::kFinalNoThreadR, l.groups, expected.data());
      ClLaunch f = table().Lookup("FinalSumKernal");
      f.Arg(l.groups);
      f.Arg(partials.mem);
      f.LocalArg(gpu::kFinalNoThreadR * sizeof(double));
      // Global size and group size are equal, which makes exactly one work-group. Its threads
      // share the one local array, so the total needs no further pass.
      ASSERT_EQ(f.Run(queue(), gpu::kFinalNoThreadR, gpu::kFinalNoThreadR), CL_SUCCESS);
      EXPECT_EQ(firstBitDifference(download<double>(partials, 1), {expected[0]}), -1);
    }
  }
}

TEST_F(ClKernels, FinalSumTakesExactlyThePartials) {
  for (int count : {1, 59, 60, 200}) {
    SCOPED_TRACE(count);
    // Five surplus random values follow the partials. With count 60, 65 values are uploaded, and a
    // kernel that also added p[60] to p[64] would give a different total.
    std::vector<double> p = randomVector(count + 5, 40 + count);
    std::vector<double> expected = p;
    gpuref::FinalSum(gpu::kFinalNoThreadR, count, expected.data());
    DeviceBuffer b = upload(p);
    ClLaunch f = table().Lookup("FinalSumKernal");
    f.Arg(count);
    f.Arg(b.mem);
    f.LocalArg(gpu::kFinalNoThreadR * sizeof(double));
    ASSERT_EQ(f.Run(queue(), gpu::kFinalNoThreadR, gpu::kFinalNoThreadR), CL_SUCCESS);
    // The total lands in the first slot; the values past the count stay as they were.
    EXPECT_EQ(firstBitDifference(download<double>(b, p.size()), expected), -1);
  }
}

// Plain row storage without markers: row i owns the entries from start[i] up to start[i + 1].
// Lengths are drawn from 0 to 25, so empty rows can occur.
TEST_F(ClKernels, PlainRowProductMatchesTheReference) {
  for (int rows : {1, 128, 129, 3000}) {
    SCOPED_TRACE(rows);
    const gputest::OffDiagonalRows m =
        gputest::makeRows("plain", gputest::randomLengths(rows, 25, 50 + rows), 50 + rows);
    std::vector<double> expected(rows);
    gpuref::MtxVect(rows, expected.data(), m.v.data(), m.vals.data(), m.cols.data(),
                    m.start.data());
    DeviceBuffer out = upload(std::vector<double>(rows, 0.0)), v = upload(m.v),
                 a = upload(m.vals), cols = upload(m.cols), start = upload(m.start);
    ClLaunch k = table().Lookup("MtxVectKernel");
    k.Arg(out.mem);
    k.Arg(v.mem);
    k.Arg(a.mem);
    k.Arg(cols.mem);
    k.Arg(start.mem);
    // The kernel gets no row count; the global size alone decides how many rows are computed.
    ASSERT_EQ(k.Run(queue(), rows, 0), CL_SUCCESS);
    EXPECT_EQ(firstBitDifference(download<double>(out, rows), expected), -1);
  }
}

// One element-wise kernel: its arguments after the buffers are set, and the reference.
struct ElementCase {
  // Must match the table's name exactly, including whether it ends in Kernel or Kernal.
  const char* kernel;
  // Sets the arguments from the inputs u, w, z (doubles), map (ints) and the output buffer,
  // and computes the reference output from the same host vectors.
  void (*args)(ClLaunch&, const DeviceBuffer* in, const DeviceBuffer& map, const DeviceBuffer& out);
  // On entry out holds the same start values as the device's output buffer, so operations that
  // update their output in place can be compared too.
  void (*reference)(int n, const std::vector<double>* in, const std::vector<int>& map,
                    std::vector<double>& out);
};

// Serves as factor, relaxation weight and fill value. Host and device receive the same double, so
// its rounding cannot cause a difference.
constexpr double kScale = -0.7303;

// The lambdas capture nothing, which lets them convert to plain function pointers. No case passes
// n to its kernel; the global size carries it.
const ElementCase kElementCases[] = {
    {"AddVectorsKernel",
     [](ClLaunch& k, const DeviceBuffer* in, const DeviceBuffer&, const DeviceBuffer& out) {
       k.Arg(in[0].mem); k.Arg(out.mem);
     },
     [](int n, const std::vector<double>* in, const std::vector<int>&, std::vector<double>& out) {
       gpuref::AddVectors(n, in[0].data(), out.data());
     }},
    {"AddVectorsKernel2",
     [](ClLaunch& k, const DeviceBuffer* in, const DeviceBuffer&, const DeviceBuffer& out) {
       k.Arg(in[0].mem); k.Arg(in[1].mem); k.Arg(out.mem);
     },
     [](int n, const std::vector<double>* in, const std::vector<int>&, std::vector<double>& out) {
       gpuref::AddVectors2(n, in[0].data(), in[1].data(), out.data());
     }},
    {"AxpyKernal",
     [](ClLaunch& k, const DeviceBuffer* in, const DeviceBuffer&, const DeviceBuffer& out) {
       k.Arg(kScale); k.Arg(in[0].mem); k.Arg(in[1].mem); k.Arg(out.mem);
     },
     [](int n, const std::vector<double>* in, const std::vector<int>&, std::vector<double>& out) {
       gpuref::Axpy(n, kScale, in[0].data(), in[1].data(), out.data());
     }},
    {"MapAxpyKernal",
     [](ClLaunch& k, const DeviceBuffer* in, const DeviceBuffer& map, const DeviceBuffer& out) {
       k.Arg(map.mem); k.Arg(kScale); k.Arg(in[0].mem); k.Arg(in[1].mem); k.Arg(out.mem);
     },
     [](int n, const std::vector<double>* in, const std::vector<int>& map,
        std::vector<double>& out) {
       gpuref::MapAxpy(n, map.data(), kScale, in[0].data(), in[1].data(), out.data());
     }},
    {"VplusV1xV2Kernal",
     [](ClLaunch& k, const DeviceBuffer* in, const DeviceBuffer&, const DeviceBuffer& out) {
       k.Arg(in[0].mem); k.Arg(in[1].mem); k.Arg(in[2].mem); k.Arg(out.mem);
     },
     [](int n, const std::vector<double>* in, const std::vector<int>&, std::vector<double>& out) {
       gpuref::VplusV1xV2(n, in[0].data(), in[1].data(), in[2].data(), out.data());
     }},
    {"CalcInvDKernal",
     [](ClLaunch& k, const DeviceBuffer* in, const DeviceBuffer&, const DeviceBuffer& out) {
       // Takes in[2], the one input drawn from [0.5, 4), so no diagonal is zero or close to it and
       // the reciprocals stay within (0.25, 2].
       k.Arg(in[2].mem); k.Arg(out.mem);
     },
     [](int n, const std::vector<double>* in, const std::vector<int>&, std::vector<double>& out) {
       gpuref::CalcInvD(n, in[2].data(), out.data());
     }},
    {"JacobiKernal",
     [](ClLaunch& k, const DeviceBuffer* in, const DeviceBuffer&, const DeviceBuffer& out) {
       k.Arg(in[0].mem); k.Arg(in[1].mem); k.Arg(out.mem);
     },
     [](int n, const std::vector<double>* in, const std::vector<int>&, std::vector<double>& out) {
       gpuref::Jacobi(n, in[0].data(), in[1].data(), out.data());
     }},
    {"SORJacobiSmoothKernal",
     [](ClLaunch& k, const DeviceBuffer* in, const DeviceBuffer&, const DeviceBuffer& out) {
       k.Arg(kScale); k.Arg(in[0].mem); k.Arg(in[1].mem); k.Arg(out.mem);
     },
     [](int n, const std::vector<double>* in, const std::vector<int>&, std::vector<double>& out) {
       gpuref::SORJacobiSmooth(n, kScale, in[0].data(), in[1].data(), out.data());
     }},
    {"SORJacobiSmoothIncKernal",
     [](ClLaunch& k, const DeviceBuffer* in, const DeviceBuffer&, const DeviceBuffer& out) {
       k.Arg(kScale); k.Arg(in[0].mem); k.Arg(in[1].mem); k.Arg(out.mem);
     },
     [](int n, const std::vector<double>* in, const std::vector<int>&, std::vector<double>& out) {
       gpuref::SORJacobiSmoothInc(n, kScale, in[0].data(), in[1].data(), out.data());
     }},
    {"InitialDVectorKernal",
     [](ClLaunch& k, const DeviceBuffer*, const DeviceBuffer&, const DeviceBuffer& out) {
       // Here the output comes first and the value second, unlike the other cases, which bind the
       // output last.
       k.Arg(out.mem); k.Arg(kScale);
     },
     [](int n, const std::vector<double>*, const std::vector<int>&, std::vector<double>& out) {
       gpuref::InitialDVector(n, out.data(), kScale);
     }},
    {"MapVectorGLKernal",
     [](ClLaunch& k, const DeviceBuffer* in, const DeviceBuffer& map, const DeviceBuffer& out) {
       k.Arg(map.mem); k.Arg(in[0].mem); k.Arg(out.mem);
     },
     [](int n, const std::vector<double>* in, const std::vector<int>& map,
        std::vector<double>& out) { gpuref::MapVectorGL(n, map.data(), in[0].data(), out.data()); }},
    {"MapVectorLGKernal",
     [](ClLaunch& k, const DeviceBuffer* in, const DeviceBuffer& map, const DeviceBuffer& out) {
       k.Arg(map.mem); k.Arg(in[0].mem); k.Arg(out.mem);
     },
     [](int n, const std::vector<double>* in, const std::vector<int>& map,
        std::vector<double>& out) { gpuref::MapVectorLG(n, map.data(), in[0].data(), out.data()); }},
};

TEST_F(ClKernels, ElementWiseKernelsMatchTheReference) {
  for (int n : {1, 128, 129, 30000}) {
    const std::vector<double> in[3] = {randomVector(n, 60 + n), randomVector(n, 61 + n),
                                       randomVector(n, 62 + n, 0.5, 4.0)};
    const std::vector<int> map = permutation(n, 63 + n);
    const std::vector<double> start = randomVector(n, 64 + n);
    // The inputs are uploaded once per size and shared by all cases; only the output buffer is
    // made anew for each case.
    const DeviceBuffer bin[3] = {upload(in[0]), upload(in[1]), upload(in[2])};
    const DeviceBuffer bmap = upload(map);
    for (const ElementCase& c : kElementCases) {
      SCOPED_TRACE(testing::Message() << c.kernel << ", n " << n);
      std::vector<double> expected = start;
      c.reference(n, in, map, expected);
      DeviceBuffer out = upload(start);
      ClLaunch k = table().Lookup(c.kernel);
      c.args(k, bin, bmap, out);
      ASSERT_EQ(k.Run(queue(), n, 0), CL_SUCCESS);
      EXPECT_EQ(firstBitDifference(download<double>(out, n), expected), -1);
    }
  }
}

TEST_F(ClKernels, TableHoldsTheProgramsKernelsInOrder) {
  // Stops the test on a wrong count, because the loop below uses table().count to index the list
  // of names.
  ASSERT_EQ(table().count, gpu::kClKernelCount);
  for (int i = 0; i < table().count; ++i) {
    EXPECT_EQ(table().names[i], gpu::kClKernelNames[i]);
    EXPECT_NE(table().kernels[i], nullptr) << gpu::kClKernelNames[i];
    EXPECT_EQ(table().FindKernel(gpu::kClKernelNames[i]), i);
  }
  size_t programKernels = 0;
  ASSERT_EQ(clRuntime()->GetProgramInfo(table().program, CL_PROGRAM_NUM_KERNELS,
                                        sizeof(size_t), &programKernels, nullptr),
            CL_SUCCESS);
  // A literal, so adding or removing a kernel fails here until the number is updated. It is also
  // the first index past the end in the CreateKernel call below, where valid ones run from 0 to
  // 18.
  EXPECT_EQ(programKernels, 19u);
  // Names are exact: the CUDA spelling and a prefix are not found, and give no kernel.
  for (const char* other : {"AddVectorsKernal", "DotKernal", "MtxVectKernal", "Prescan", ""}) {
    EXPECT_EQ(table().FindKernel(other), -1) << other;
    EXPECT_EQ(table().Lookup(other).kernel, nullptr) << other;
  }
  EXPECT_EQ(table().CreateKernel("PrescanMtx", 19), OpenClKernelTable::kBeyondCount);
  // A failed lookup still yields a launch object. Its null kernel shows up as an error code from
  // Arg and Run, so callers that check those codes notice a misspelt name.
  ClLaunch missing = table().Lookup("AddVectorsKernal");
  EXPECT_EQ(missing.Arg(1), CL_INVALID_KERNEL);
  EXPECT_EQ(missing.Run(queue(), 1, 0), CL_INVALID_KERNEL);
}

// A program that does not compile prints its build log between the two marker lines and
// leaves its table empty; the environment stays usable.
TEST_F(ClKernels, BrokenProgramLeavesAnEmptyTable) {
  // The replacement source stays in force for the process until it is reset with nullptr, which
  // happens before the first assertion so that an early exit cannot leave it behind for later
  // tests.
  setClProgramSourceForTest("__kernel void Broken(__global double* x) { x[0] = undefined_name; }\n");
  OpenClKernelTable broken;
  testing::internal::CaptureStdout();
  broken.Init(&env());
  const std::string out = testing::internal::GetCapturedStdout();
  setClProgramSourceForTest(nullptr);
  const std::string start = "-------------OpenCL build log start-----------------\n";
  const std::string end = "-------------OpenCL build log End-------------------\n";
  const size_t a = out.find(start), b = out.find(end);
  ASSERT_NE(a, std::string::npos) << out;
  ASSERT_NE(b, std::string::npos) << out;
  // Looks only at the text between the markers: it starts after the start line and is b - a -
  // start.size() characters long. Both positions were checked first, since npos would make this
  // arithmetic meaningless.
  EXPECT_NE(out.substr(a + start.size(), b - a - start.size()).find("undefined_name"),
            std::string::npos)
      << out;
  EXPECT_EQ(broken.count, 0);
  EXPECT_EQ(broken.program, nullptr);
  // Index 0 is valid in a full table but already beyond the end of this one: the limit is the
  // table's own count, now 0.
  EXPECT_EQ(broken.CreateKernel("PrescanMtx", 0), OpenClKernelTable::kBeyondCount);
  EXPECT_EQ(broken.Lookup("PrescanMtx").kernel, nullptr);
  EXPECT_TRUE(env().usable);
  EXPECT_NE(env().CurrentDevice(), nullptr);
}

}  // namespace
