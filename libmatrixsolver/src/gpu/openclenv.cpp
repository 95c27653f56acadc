// The OpenCL environment, program and kernel table.
#include "gpu/openclenv.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

#include "gpu/eqsolveropenclkernel.h"

namespace {

// Opens an OpenCL platform, context and queue that the acceptance in force allows, then builds the
// kernel program and hands out launches by kernel name. Open has to succeed before the kernel
// table's Init does anything, because Init needs a current device. The table then supplies a
// ClLaunch, which collects arguments and enqueues on a queue passed by the caller. Calls go
// through the function table from clRuntime(), and the test overrides and the open-context counter
// are process-wide.
const ClAcceptance* gAcceptance = nullptr;
std::atomic<int> gOpenContexts{0};
std::optional<std::string> gSourceOverride;

// A text property of `size` bytes at most read through `query`; empty on failure. The size is
// asked first, so a long value (an extension list) is read whole.
template <class Query>
std::string infoText(Query query) {
  // The reported size counts the closing zero: "AMD" reports 4, so four characters are read and
  // the cut at the first zero leaves 3.
  size_t size = 0;
  if (query(0, nullptr, &size) != CL_SUCCESS || size == 0) return {};
  std::string text(size, '\0');
  if (query(size, text.data(), nullptr) != CL_SUCCESS) return {};
  text.resize(std::strlen(text.c_str()));
  return text;
}

std::string platformName(const ClRuntime& rt, cl_platform_id p) {
  return infoText([&](size_t n, void* v, size_t* r) {
    return rt.GetPlatformInfo(p, CL_PLATFORM_NAME, n, v, r);
  });
}

std::string deviceText(const ClRuntime& rt, cl_device_id d, cl_device_info what) {
  return infoText([&](size_t n, void* v, size_t* r) { return rt.GetDeviceInfo(d, what, n, v, r); });
}

// Whether the blank-separated list holds the name exactly.
bool listHas(const std::string& list, const std::string& name) {
  // Comparing whole words keeps a longer extension name from matching its prefix. In "cl_khr_fp64
  // cl_amd_fp64" the first word ends at 11, the search resumes at 12, and the last word ends at
  // the list size 23 because find returns npos.
  size_t pos = 0;
  while (pos < list.size()) {
    const size_t end = std::min(list.find(' ', pos), list.size());
    if (list.compare(pos, end - pos, name) == 0) return true;
    pos = end + 1;
  }
  return false;
}

}  // namespace

const ClAcceptance& ClDefaultAcceptance() {
  static const ClAcceptance kDefault{{"AMD", "ATI"},
                                     CL_DEVICE_TYPE_GPU,
                                     "cl_amd_fp64",
                                     "#pragma OPENCL EXTENSION cl_amd_fp64:enable"};
  return kDefault;
}

const ClAcceptance& clAcceptance() { return gAcceptance ? *gAcceptance : ClDefaultAcceptance(); }

// Only the pointer is kept, so the acceptance must outlive its use here.
void setClAcceptanceForTest(const ClAcceptance* acceptance) { gAcceptance = acceptance; }

void setClProgramSourceForTest(const char* source) {
  // The text is copied, so the caller's buffer may go away; a program already built is unaffected.
  if (source)
    gSourceOverride = source;
  else
    gSourceOverride.reset();
}

// ---------------------------------------------------------------------------------------------

OpenClDevice::~OpenClDevice() {
  if (queue) clRuntime()->ReleaseCommandQueue(queue);
}

// The context is borrowed: the destructor releases only the queue, so the environment must outlive
// this entry's use of it.
cl_int OpenClDevice::Init(cl_device_id dev, cl_context ctx, cl_int image) {
  const ClRuntime& rt = *clRuntime();
  device = dev;
  context = ctx;
  imageSupport = image;
  const std::string n = deviceText(rt, dev, CL_DEVICE_NAME);
  // A name longer than 511 characters is cut to fit with its closing zero.
  std::snprintf(name, sizeof name, "%s", n.c_str());
  cl_int status = CL_SUCCESS;
  queue = rt.CreateCommandQueue(ctx, dev, 0, &status);
  // A null queue tells the destructor that there is nothing to release.
  if (status != CL_SUCCESS) queue = nullptr;
  return status;
}

bool OpenClDevice::HasGlobalMemory(int64_t n) const {
  cl_ulong most = 0;
  if (!device || n < 0 ||
      clRuntime()->GetDeviceInfo(device, CL_DEVICE_MAX_MEM_ALLOC_SIZE, sizeof most, &most,
                                 nullptr) != CL_SUCCESS)
    return false;
  // Dividing the limit avoids overflow in 8 * n. A limit of 1007 bytes gives 125, so 125 doubles
  // fit and 126 do not.
  return static_cast<uint64_t>(n) <= most / 8;
}

// ---------------------------------------------------------------------------------------------

int OpenClEnvironment::FindAmdPlatform(cl_platform_id& out) {
  const ClRuntime* rt = clRuntime();
  if (!rt || rt->GetPlatformIDs(0, nullptr, &platformCount) != CL_SUCCESS) return -1000;
  if (platformCount == 0) return -2000;
  std::vector<cl_platform_id> ids;
  try {
    ids.resize(platformCount);
  } catch (const std::bad_alloc&) {
    return -3000;
  }
  if (rt->GetPlatformIDs(platformCount, ids.data(), nullptr) != CL_SUCCESS) return -1000;
  // Platform order decides before part order: an earlier platform matching the second part wins
  // over a later one matching the first.
  for (cl_platform_id p : ids) {
    const std::string name = platformName(*rt, p);
    for (const std::string& part : clAcceptance().platformNameParts) {
      if (name.find(part) != std::string::npos) {
        out = p;
        return 0;
      }
    }
  }
  return -5000;
}

int OpenClEnvironment::Open() {
  const ClRuntime* rt = clRuntime();
  if (!rt) return -1;
  // The separate failure codes of the platform search all become 0 here; -1 is kept for a runtime
  // that is absent.
  if (FindAmdPlatform(platform) != 0) return 0;
  const ClAcceptance& accept = clAcceptance();
  if (rt->GetDeviceIDs(platform, accept.deviceType, 0, nullptr, &deviceCount) != CL_SUCCESS ||
      deviceCount == 0)
    return 0;
  deviceIds.resize(deviceCount);
  if (rt->GetDeviceIDs(platform, accept.deviceType, deviceCount, deviceIds.data(), nullptr) !=
      CL_SUCCESS)
    return 0;
  cl_int status = CL_SUCCESS;
  context = rt->CreateContext(nullptr, deviceCount, deviceIds.data(), nullptr, nullptr, &status);
  if (status != CL_SUCCESS || !context) {
    context = nullptr;
    return 0;
  }
  // Counted only once the context exists, which pairs with the decrement in Release. The failure
  // returns below leave the context open until Release or the destructor runs.
  ++gOpenContexts;
  for (cl_device_id d : deviceIds) {
    cl_bool image = CL_FALSE;
    if (rt->GetDeviceInfo(d, CL_DEVICE_IMAGE_SUPPORT, sizeof image, &image, nullptr) ==
            CL_SUCCESS &&
        image) {
      imageSupport = 1;
      break;
    }
  }
  // Only the first device is tested and used, even when the context spans several.
  if (!listHas(deviceText(*rt, deviceIds[0], CL_DEVICE_EXTENSIONS), accept.fp64Extension))
    return 0;
  device = deviceIds[0];
  deviceIndex = 0;
  auto entry = std::make_unique<OpenClDevice>();
  if (entry->Init(device, context, imageSupport) != CL_SUCCESS) return 0;
  devices.push_back(std::move(entry));
  usable = true;
  return 1;
}

OpenClDevice* OpenClEnvironment::CurrentDevice() {
  return deviceIndex >= 0 && deviceIndex < static_cast<int>(devices.size())
             ? devices[deviceIndex].get()
             : nullptr;
}

const char* OpenClEnvironment::DeviceName() {
  static char buffer[10240];
  // Emptied first, so without a device the text of an earlier call is not returned. Each call
  // overwrites the buffer that earlier results point to.
  buffer[0] = '\0';
  if (device && clRuntime()->GetDeviceInfo(device, CL_DEVICE_NAME, sizeof buffer, buffer,
                                           nullptr) != CL_SUCCESS)
    buffer[0] = '\0';
  buffer[sizeof buffer - 1] = '\0';
  return buffer;
}

std::string OpenClEnvironment::DriverVersion() {
  return device ? deviceText(*clRuntime(), device, CL_DRIVER_VERSION) : std::string();
}

int OpenClEnvironment::OpenContexts() { return gOpenContexts; }

bool OpenClEnvironment::HasGlobalMemory(int64_t n) {
  OpenClDevice* d = CurrentDevice();
  return d && d->HasGlobalMemory(n);
}

void OpenClEnvironment::Release() {
  // The entries go first so that their queues are released before the context they were created
  // in.
  devices.clear();
  // The null test makes a repeated Release harmless to the counter.
  if (context) {
    clRuntime()->ReleaseContext(context);
    --gOpenContexts;
  }
  context = nullptr;
  deviceIds.clear();
  device = nullptr;
  deviceIndex = -1;
  deviceCount = 0;
  usable = false;
}

// ---------------------------------------------------------------------------------------------

cl_int ClLaunch::setArg(size_t size, const void* value) {
  if (!kernel) return CL_INVALID_KERNEL;
  // The index advances even when the runtime refuses the argument, so later arguments keep their
  // positions.
  return clRuntime()->SetKernelArg(kernel, arg++, size, value);
}

cl_int ClLaunch::Run(cl_command_queue queue, size_t global, size_t local) {
  if (!kernel) return CL_INVALID_KERNEL;
  const ClRuntime& rt = *clRuntime();
  cl_int status = rt.EnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global,
                                          local ? &local : nullptr, 0, nullptr, &event);
  if (status != CL_SUCCESS) return status;
  // On an in-order queue the barrier makes later commands wait for this kernel without blocking
  // the host.
  status = rt.EnqueueBarrierWithWaitList(queue, 1, &event, nullptr);
  rt.ReleaseEvent(event);
  event = nullptr;
  return status;
}

// ---------------------------------------------------------------------------------------------

OpenClKernelTable::~OpenClKernelTable() { clear(); }

void OpenClKernelTable::clear() {
  for (cl_kernel k : kernels)
    if (k) clRuntime()->ReleaseKernel(k);
  if (program) clRuntime()->ReleaseProgram(program);
  program = nullptr;
  kernels.clear();
  names.clear();
  count = 0;
}

void OpenClKernelTable::Init(OpenClEnvironment* environment) {
  if (!environment || !environment->CurrentDevice()) return;
  // The build status can be dropped: a failed build leaves count 0, and CreateKernel then refuses
  // each index before touching the program.
  BuildProgram(*environment->CurrentDevice(), gpu::kClKernelCount);
  CreateKernels();
}

cl_int OpenClKernelTable::BuildProgram(OpenClDevice& device, int n) {
  // The old program and kernels go before the build, so a failure leaves no stale entries.
  clear();
  const ClRuntime& rt = *clRuntime();
  const std::string text =
      gSourceOverride ? *gSourceOverride : gpu::OpenClKernelSource(clAcceptance().pragmaLine);
  const char* source = text.c_str();
  const size_t length = text.size();
  cl_int status = CL_SUCCESS;
  cl_program built = rt.CreateProgramWithSource(device.context, 1, &source, &length, &status);
  if (status != CL_SUCCESS) return status;
  status = rt.BuildProgram(built, 1, &device.device, nullptr, nullptr, nullptr);
  if (status != CL_SUCCESS) {
    static char log[10240];
    // A log query that writes nothing then prints as an empty log.
    log[0] = '\0';
    rt.GetProgramBuildInfo(built, device.device, CL_PROGRAM_BUILD_LOG, sizeof log - 1, log,
                           nullptr);
    log[sizeof log - 1] = '\0';
    std::printf("-------------OpenCL build log start-----------------\n%s\n"
                "-------------OpenCL build log End-------------------\n",
                log);
    std::fflush(stdout);
    rt.ReleaseProgram(built);
    return status;
  }
  program = built;
  count = n;
  kernels.assign(n, nullptr);
  names.assign(n, std::string());
  return status;
}

void OpenClKernelTable::CreateKernels() {
  for (int i = 0; i < gpu::kClKernelCount; ++i) CreateKernel(gpu::kClKernelNames[i], i);
}

cl_int OpenClKernelTable::CreateKernel(const char* name, int index) {
  if (index < 0 || index >= count) return kBeyondCount;
  cl_int status = CL_SUCCESS;
  cl_kernel k = clRuntime()->CreateKernel(program, name, &status);
  // A failed kernel still gets its name with a null handle, so Lookup finds the entry and Run
  // answers CL_INVALID_KERNEL.
  if (status != CL_SUCCESS) k = nullptr;
  if (kernels[index]) clRuntime()->ReleaseKernel(kernels[index]);
  kernels[index] = k;
  names[index] = name;
  return status;
}

int OpenClKernelTable::FindKernel(const char* name) const {
  for (int i = 0; i < count; ++i)
    if (names[i] == name) return i;
  return -1;
}

// Each launch starts at argument 0 but borrows the table's kernel handle, so it must not be used
// after the table is cleared or rebuilt.
ClLaunch OpenClKernelTable::Lookup(const char* name) const {
  ClLaunch launch;
  const int i = FindKernel(name);
  if (i >= 0) launch.kernel = kernels[i];
  return launch;
}
