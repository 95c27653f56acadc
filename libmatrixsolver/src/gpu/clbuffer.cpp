// OpenCL buffers, launchers and reductions.
#include "gpu/clbuffer.h"

#include <cmath>
#include <vector>

#include "gpu/eqsolveropenclkernel.h"

namespace {

// The two objects are created with new and not deleted here, so other static objects can still use
// them while the process shuts down.
struct ProcessCl {
  OpenClEnvironment* env = nullptr;
  OpenClKernelTable* table = nullptr;
};

// Made once, on the first call, and kept until the process ends.
ProcessCl& processCl() {
  // Initialisation of a local static runs once even when several threads arrive together. The
  // table is created even if Open fails, but Init is then skipped, so callers get non-null
  // pointers and find out about a missing device through the queue or the kernel lookup.
  static ProcessCl cl = [] {
    ProcessCl p;
    p.env = new OpenClEnvironment;
    const bool opened = p.env->Open() == 1;
    p.table = new OpenClKernelTable;
    if (opened) p.table->Init(p.env);
    return p;
  }();
  return cl;
}

// A local-memory argument of the given size.
struct Local {
  // A type of its own lets overload resolution choose LocalArg; a bare size_t would be ambiguous
  // between the int and double versions of setArg.
  size_t bytes;
};

cl_int setArg(ClLaunch& k, const ClBuffer& b) { return k.Arg(b.mem); }
cl_int setArg(ClLaunch& k, int v) { return k.Arg(v); }
cl_int setArg(ClLaunch& k, double v) { return k.Arg(v); }
cl_int setArg(ClLaunch& k, Local l) { return k.LocalArg(l.bytes); }

// Looks the kernel up, sets the arguments in order and runs it; the first failing status.
template <class... Args>
cl_int run(const char* name, size_t global, size_t local, const Args&... args) {
  cl_command_queue queue = clProcessQueue();
  if (!queue) return CL_INVALID_COMMAND_QUEUE;
  ClLaunch k = clProcessKernelTable()->Lookup(name);
  if (!k.kernel) return CL_INVALID_KERNEL;
  // The fold runs from left to right and keeps the first failing status: later arguments are then
  // not set and the kernel is not launched.
  cl_int status = CL_SUCCESS;
  ((status = status == CL_SUCCESS ? setArg(k, args) : status), ...);
  return status == CL_SUCCESS ? k.Run(queue, global, local) : status;
}

// Work-items of a launch over n rows or values: n rounded down to 128, plus 128.
size_t paddedGlobal(int n) {
  // The result is a multiple of the group size, as a launch with explicit groups needs. For n =
  // 1000 it is 1000 - 104 + 128 = 1024; an exact multiple gains a whole group, so 256 gives 384.
  // The launches pass the true count as a kernel argument beside it.
  return static_cast<size_t>(n - n % gpu::kNoThreads + gpu::kNoThreads);
}

// The first n values of a buffer on the host; false when the read fails.
bool readValues(int n, const ClBuffer& b, std::vector<double>& out) {
  out.resize(n);
  return b.Read(out.data(), n * sizeof(double), clProcessQueue()) == CL_SUCCESS;
}

// The two-stage device sum into total (Norm2Kernal with one buffer, DotKernel with two); false
// when anything fails.
bool deviceSum(int n, const ClBuffer& a, const ClBuffer* b, double& total) {
  const size_t global = paddedGlobal(n);
  // One partial sum per work-group: n = 1000 gives 1024 / 128 = 8 doubles. The destructor of
  // partials frees the buffer on every return path.
  const int groups = static_cast<int>(global / gpu::kNoThreads);
  ClBuffer partials;
  if (partials.Allocate(nullptr, groups * sizeof(double), CL_MEM_READ_WRITE, clProcessQueue(),
                        clProcessContext()) != CL_SUCCESS)
    return false;
  const Local scratch{gpu::kNoThreads * sizeof(double)};
  cl_int status = b ? run("DotKernel", global, gpu::kNoThreads, n, a, *b, partials, scratch)
                    : run("Norm2Kernal", global, gpu::kNoThreads, n, a, partials, scratch);
  if (status == CL_SUCCESS)
    status = run("FinalSumKernal", gpu::kFinalNoThreadR, gpu::kFinalNoThreadR, groups, partials,
                 Local{gpu::kFinalNoThreadR * sizeof(double)});
  // The final stage leaves the total in the first double of partials, so only that one value is
  // read back.
  if (status == CL_SUCCESS) status = partials.Read(&total, sizeof total, clProcessQueue());
  return status == CL_SUCCESS;
}

}  // namespace

OpenClEnvironment* clProcessEnvironment() { return processCl().env; }
OpenClKernelTable* clProcessKernelTable() { return processCl().table; }

// Null when there is no current device; run turns this into CL_INVALID_COMMAND_QUEUE and
// ClBuffer::Read into CL_INVALID_MEM_OBJECT.
cl_command_queue clProcessQueue() {
  OpenClDevice* d = processCl().env->CurrentDevice();
  return d ? d->queue : nullptr;
}

cl_context clProcessContext() { return processCl().env->context; }

// ---------------------------------------------------------------------------------------------

ClBuffer::~ClBuffer() {
  if (mem) clRuntime()->ReleaseMemObject(mem);
}

// On success the holder owns a new object with a use count of 1; on any failure it is left empty
// with a count of 0, because the old object is given up before the new one is tried. Null hostData
// leaves the contents unset.
cl_int ClBuffer::Allocate(const void* hostData, size_t bytes, cl_mem_flags memFlags,
                          cl_command_queue queue, cl_context context) {
  // A holder keeps one memory object: the old one goes, whatever its count.
  if (mem) clRuntime()->ReleaseMemObject(mem);
  mem = nullptr;
  size = 0;
  flags = 0;
  useCount = 0;
  const ClRuntime* rt = clRuntime();
  // This preset is the status returned when the runtime or the context is missing and CreateBuffer
  // is not called.
  cl_int status = CL_INVALID_CONTEXT;
  cl_mem made = rt && context ? rt->CreateBuffer(context, memFlags, bytes, nullptr, &status)
                              : nullptr;
  // The write blocks (CL_TRUE), so the caller may free or change hostData as soon as Allocate
  // returns.
  if (status == CL_SUCCESS && hostData)
    status = rt->EnqueueWriteBuffer(queue, made, CL_TRUE, 0, bytes, hostData, 0, nullptr,
                                    nullptr);
  // The new object is still held by the local variable alone, so it has to be released here when
  // the write failed.
  if (status != CL_SUCCESS) {
    if (made) rt->ReleaseMemObject(made);
    return status;
  }
  mem = made;
  size = bytes;
  flags = memFlags;
  useCount = 1;
  return status;
}

// The source is tested first: null data gives kNoData even when the holder is empty. The write
// blocks, so hostData is free for reuse on return.
cl_int ClBuffer::Write(const void* hostData, size_t bytes, cl_command_queue queue) {
  if (!hostData) return kNoData;
  if (!mem) return CL_INVALID_MEM_OBJECT;
  return clRuntime()->EnqueueWriteBuffer(queue, mem, CL_TRUE, 0, bytes, hostData, 0, nullptr,
                                         nullptr);
}

// A read of zero bytes succeeds without reaching the runtime, but it still needs a memory object
// and a queue.
cl_int ClBuffer::Read(void* hostData, size_t bytes, cl_command_queue queue) const {
  if (!mem || !queue) return CL_INVALID_MEM_OBJECT;
  if (bytes == 0) return CL_SUCCESS;
  return clRuntime()->EnqueueReadBuffer(queue, mem, CL_TRUE, 0, bytes, hostData, 0, nullptr,
                                        nullptr);
}

// Gives up one use; the memory goes with the last. With a count of 2 the first call only lowers it
// to 1, the second frees the object, and a third does nothing. The destructor, in contrast,
// releases whatever the count is.
void ClBuffer::Release() {
  if (useCount <= 0) return;
  if (--useCount > 0) return;
  if (mem) clRuntime()->ReleaseMemObject(mem);
  mem = nullptr;
  size = 0;
  flags = 0;
}

// ---------------------------------------------------------------------------------------------

cl_int ClLaunchMtxVectKernel(int n, const ClBuffer& result, const ClBuffer& v,
                             const ClBuffer& values, const ClBuffer& columns,
                             const ClBuffer& rowIndex) {
  // An empty range counts as success, here and in the launchers below. The test must come before
  // run, whose global size is a size_t: a negative n would become a huge number there.
  return n <= 0 ? CL_SUCCESS : run("MtxVectKernel", n, 0, result, v, values, columns, rowIndex);
}

cl_int ClLaunchAxpyKernal(int n, double s, const ClBuffer& x, const ClBuffer& y,
                          const ClBuffer& out) {
  return n <= 0 ? CL_SUCCESS : run("AxpyKernal", n, 0, s, x, y, out);
}

cl_int ClLaunchMapAxpyKernal(int n, const ClBuffer& map, double s, const ClBuffer& x,
                             const ClBuffer& y, const ClBuffer& out) {
  return n <= 0 ? CL_SUCCESS : run("MapAxpyKernal", n, 0, map, s, x, y, out);
}

cl_int ClLaunchVplusV1xV2Kernal(int n, const ClBuffer& v, const ClBuffer& a, const ClBuffer& b,
                                const ClBuffer& out) {
  return n <= 0 ? CL_SUCCESS : run("VplusV1xV2Kernal", n, 0, v, a, b, out);
}

// The memory objects are compared, not the holders, so two holders of the same object also count
// as in place. When out is b, the kernel with two buffers is used and the sum lands in b; out
// equal to a still takes the kernel with three.
cl_int ClLaunchAddVectors(int n, const ClBuffer& a, const ClBuffer& b, const ClBuffer& out) {
  if (n <= 0) return CL_SUCCESS;
  if (out.mem == b.mem) return run("AddVectorsKernel", n, 0, a, b);
  return run("AddVectorsKernel2", n, 0, a, b, out);
}

// The kernel takes d before invD, the reverse of this function's parameters.
cl_int ClLaunchCalcInvDKernal(int n, const ClBuffer& invD, const ClBuffer& d) {
  return n <= 0 ? CL_SUCCESS : run("CalcInvDKernal", n, 0, d, invD);
}

cl_int ClLaunchSORJacobiSmoothKernal(int n, double w, const ClBuffer& r, const ClBuffer& invD,
                                     const ClBuffer& x) {
  return n <= 0 ? CL_SUCCESS : run("SORJacobiSmoothKernal", n, 0, w, r, invD, x);
}

cl_int ClLaunchSORJacobiSmoothIncKernal(int n, double w, const ClBuffer& r,
                                        const ClBuffer& invD, const ClBuffer& x) {
  return n <= 0 ? CL_SUCCESS : run("SORJacobiSmoothIncKernal", n, 0, w, r, invD, x);
}

cl_int ClLaunchInitialDVectorKernal(int n, const ClBuffer& x, double value) {
  return n <= 0 ? CL_SUCCESS : run("InitialDVectorKernal", n, 0, x, value);
}

cl_int ClLaunchMapVectorGLKernal(int n, const ClBuffer& map, const ClBuffer& from,
                                 const ClBuffer& to) {
  return n <= 0 ? CL_SUCCESS : run("MapVectorGLKernal", n, 0, map, from, to);
}

cl_int ClLaunchMapVectorLGKernal(int n, const ClBuffer& map, const ClBuffer& from,
                                 const ClBuffer& to) {
  return n <= 0 ? CL_SUCCESS : run("MapVectorLGKernal", n, 0, map, from, to);
}

// The count n is in doubles. The copy is only queued, with no wait and no event, so success does
// not mean that the data has arrived.
cl_int ClLaunchCopyBuffer(int n, const ClBuffer& from, const ClBuffer& to) {
  if (n <= 0) return CL_SUCCESS;
  cl_command_queue queue = clProcessQueue();
  if (!queue) return CL_INVALID_COMMAND_QUEUE;
  return clRuntime()->EnqueueCopyBuffer(queue, from.mem, to.mem, 0, 0, n * sizeof(double), 0,
                                        nullptr, nullptr);
}

// A product in two launches: PrescanMtx gets the vector, values and columns and fills sums, which
// MtxVectPSKernal then combines with rowIndex into result. The caller supplies sums as work space,
// and its old contents are lost. Both launches take their global size from the rows, not from the
// entries.
cl_int ClLaunchPrescanMtxVect(int entries, int rows, const ClBuffer& result, const ClBuffer& v,
                              const ClBuffer& sums, const ClBuffer& values,
                              const ClBuffer& columns, const ClBuffer& rowIndex) {
  if (rows <= 0) return CL_SUCCESS;
  const size_t global = paddedGlobal(rows);
  // Halving the group keeps at least two groups in the first launch: 100 rows give a global size
  // of 128 in two groups of 64, while 128 rows already give 256 in two groups of 128.
  const size_t group = global == gpu::kNoThreads ? gpu::kNoThreads / 2 : gpu::kNoThreads;
  const int start = 0;
  cl_int status = run("PrescanMtx", global, group, start, entries, v, values, columns, sums,
                      Local{gpu::kNoThreads * sizeof(double)}, Local{gpu::kNoThreads * sizeof(int)});
  // The second launch reads what the first wrote, so it must not run after a failure.
  if (status != CL_SUCCESS) return status;
  return run("MtxVectPSKernal", global, gpu::kNoThreads, rows, result, v, values, sums, rowIndex);
}

// The same product with the arguments in another order: matrix first, result last.
cl_int ClCouplingMatVec(int entries, int rows, const ClBuffer& rowIndex, const ClBuffer& columns,
                        const ClBuffer& values, const ClBuffer& sums, const ClBuffer& v,
                        const ClBuffer& result) {
  return ClLaunchPrescanMtxVect(entries, rows, result, v, sums, values, columns, rowIndex);
}

// Up to 128 values are read back and summed on the host; from 129 on the device does the sum. A
// failed launch or read gives kClFailure instead of a norm.
double ClDeviceNormL2(int n, const ClBuffer& x) {
  if (n > gpu::kNoThreads) {
    double total = 0.0;
    return deviceSum(n, x, nullptr, total) ? std::sqrt(total) : kClFailure;
  }
  // For n of 0 or less nothing is read, h stays empty and the norm is 0.
  std::vector<double> h;
  if (n > 0 && !readValues(n, x, h)) return kClFailure;
  double sum = 0.0;
  for (double v : h) sum += v * v;
  return std::sqrt(sum);
}

// Same threshold as the norm: 128 values are still summed on the host, which costs two blocking
// reads, and 129 go to the device.
double ClDeviceDot(int n, const ClBuffer& a, const ClBuffer& b) {
  if (n <= 0) return 0.0;
  if (n > gpu::kNoThreads) {
    double total = 0.0;
    return deviceSum(n, a, &b, total) ? total : kClFailure;
  }
  std::vector<double> x, y;
  if (!readValues(n, a, x) || !readValues(n, b, y)) return kClFailure;
  double sum = 0.0;
  int i = 0;
  // Four products are added together before they join the sum, and the rest follow singly: for n =
  // 10 the blocks start at 0 and 4, then 8 and 9 are added. Another grouping could change the last
  // digits through rounding.
  for (; i + 4 <= n; i += 4)
    sum += x[i] * y[i] + x[i + 1] * y[i + 1] + x[i + 2] * y[i + 2] + x[i + 3] * y[i + 3];
  for (; i < n; ++i) sum += x[i] * y[i];
  return sum;
}
