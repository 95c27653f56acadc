// The partitioner entries over METIS 5.
#include "partitions/metis4.h"

#include <metis.h>

#include <signal.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <type_traits>

#include "front/alloc.h"

static_assert(std::is_same_v<idx_t, int32_t>, "the library passes 4-byte indices to METIS");
static_assert(amg::metis4::kMetisErrorInput == METIS_ERROR_INPUT);
static_assert(amg::metis4::kMetisErrorMemory == METIS_ERROR_MEMORY);
static_assert(amg::metis4::kMetisError == METIS_ERROR);

// METIS draws its random numbers from the C library's rand(), whose one stream serves the whole
// process: two partitions at once would interleave their draws, and their results would depend
// on timing. The program therefore defines rand() and srand() with one stream per thread
// (splitmix64). Every partition seeds its thread's stream at its start, so a graph gets the same
// partition on any thread, whatever runs beside it. Nothing else in the program draws from
// rand().
namespace {
thread_local uint64_t tRandState = 1;
}  // namespace

extern "C" void srand(unsigned seed) noexcept { tRandState = seed; }

extern "C" int rand() noexcept {
  uint64_t z = (tRandState += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<int>(z >> 33);  // 0 .. 2^31 - 1 = RAND_MAX
}

static_assert(RAND_MAX == 0x7fffffff);

namespace amg::metis4 {

namespace {

// Each METIS call installs its handlers for SIGABRT and SIGTERM and puts back the ones it found.
// Calls that overlap can put back each other's, so the handlers found before the first of them
// are put back when the last one ends.
class SignalHandlers {
 public:
  void enter() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (active_++ > 0) return;
    sigaction(SIGABRT, nullptr, &abrt_);
    sigaction(SIGTERM, nullptr, &term_);
  }
  void leave() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (--active_ > 0) return;
    sigaction(SIGABRT, &abrt_, nullptr);
    sigaction(SIGTERM, &term_, nullptr);
  }

 private:
  std::mutex mutex_;
  int active_ = 0;
  struct sigaction abrt_ {}, term_{};
};
SignalHandlers gHandlers;

// The seed of every call, so that a graph always gets the same partition.
constexpr idx_t kSeed = 1;

enum class Method { kVolume, kCut, kRecursive };

int partition(Method method, const int* nvtxs, int* xadj, int* adjncy, const int* wgtflag,
              const int* numflag, const int* nparts, int* objval, int* part) {
  assert(*wgtflag == 0);
  (void)wgtflag;
  *objval = 0;
  const idx_t n = *nvtxs;
  if (n <= 0) return 0;
  if (*nparts <= 1) {
    std::fill(part, part + n, *numflag);
    return 0;
  }
  idx_t options[METIS_NOPTIONS];
  METIS_SetDefaultOptions(options);
  options[METIS_OPTION_NUMBERING] = *numflag;
  options[METIS_OPTION_SEED] = kSeed;
  if (method != Method::kRecursive)
    options[METIS_OPTION_OBJTYPE] =
        method == Method::kVolume ? METIS_OBJTYPE_VOL : METIS_OBJTYPE_CUT;
  idx_t nv = n, ncon = 1, np = *nparts, obj = 0;
  gHandlers.enter();
  const int rc =
      method == Method::kRecursive
          ? ::METIS_PartGraphRecursive(&nv, &ncon, xadj, adjncy, nullptr, nullptr, nullptr, &np,
                                       nullptr, nullptr, options, &obj, part)
          : ::METIS_PartGraphKway(&nv, &ncon, xadj, adjncy, nullptr, nullptr, nullptr, &np,
                                  nullptr, nullptr, options, &obj, part);
  gHandlers.leave();
  if (rc != METIS_OK) return rc;
  *objval = obj;
  return 0;
}

}  // namespace

int METIS_PartGraphVKway(const int* nvtxs, int* xadj, int* adjncy, int* /*vwgt*/, int* /*vsize*/,
                         const int* wgtflag, const int* numflag, const int* nparts,
                         int* /*options*/, int* volume, int* part) {
  return partition(Method::kVolume, nvtxs, xadj, adjncy, wgtflag, numflag, nparts, volume, part);
}

int METIS_PartGraphKway(const int* nvtxs, int* xadj, int* adjncy, int* /*vwgt*/, int* /*adjwgt*/,
                        const int* wgtflag, const int* numflag, const int* nparts, int* /*options*/,
                        int* edgecut, int* part) {
  return partition(Method::kCut, nvtxs, xadj, adjncy, wgtflag, numflag, nparts, edgecut, part);
}

int METIS_PartGraphRecursive(const int* nvtxs, int* xadj, int* adjncy, int* /*vwgt*/,
                             int* /*adjwgt*/, const int* wgtflag, const int* numflag,
                             const int* nparts, int* /*options*/, int* edgecut, int* part) {
  return partition(Method::kRecursive, nvtxs, xadj, adjncy, wgtflag, numflag, nparts, edgecut,
                   part);
}

void METIS_EstimateMemory(const int* nvtxs, const int* xadj, const int* /*adjncy*/,
                          const int* /*numflag*/, const int* /*optype*/, int* nbytes) {
  const int64_t n = std::max(*nvtxs, 0);
  const int64_t nadj = n > 0 ? std::max<int64_t>(int64_t{xadj[n]} - xadj[0], 0) : 0;
  const int64_t bytes = 4 * (12 * (n + 1) + 6 * nadj);
  *nbytes = static_cast<int>(std::min<int64_t>(bytes, INT_MAX));
}

bool metisChecked(int status, std::string_view call, const int& ITERINF, int& IDERROR) {
  if (status == 0) return true;
  if (status == kMetisErrorMemory) {
    ALLOCCHK(call, kStatNoMemory, ITERINF);
  } else {
    std::string text(call);
    text.append(" FAILED WITH METIS ERROR CODE ").append(std::to_string(status));
    ALLOCCHK(text, status, ITERINF);
  }
  IDERROR = kApamgAllocFailed;
  return false;
}

}  // namespace amg::metis4
