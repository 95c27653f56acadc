/*
 * Suggests a number of OpenMP threads from the physical core count, the current processor load and
 * OMP_THREAD_LIMIT. ompAdvisedThreads gathers these inputs into a ThreadAdvisor, and ompAdvise
 * samples the load and does the arithmetic. The sampler keeps the previous counters, so a load
 * figure needs at least two successful readings from the same object.
 */
#include "shell/ompadvice.h"

#include <omp.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "systopo.h"

namespace {

constexpr int kSamples = 3;
constexpr int kSamplePauseMs = 500;

void sleepMs(int ms) {
  timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  // nanosleep stores the unslept time back in left, so a signal only splits the wait and does not
  // shorten it.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace

ProcStatLoadSampler::ProcStatLoadSampler(const char* statPath) : path_(statPath ? statPath : "") {}

double ProcStatLoadSampler::Sample() {
  bool first = first_;
  first_ = false;
  FILE* f = std::fopen(path_.c_str(), "r");
  if (!f) return -1;
  char line[512];
  bool ok = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  // cpu user nice system idle iowait irq softirq steal ...
  unsigned long long v[8] = {};
  int n = ok && std::strncmp(line, "cpu ", 4) == 0
              ? std::sscanf(line + 4, "%llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2],
                            &v[3], &v[4], &v[5], &v[6], &v[7])
              : 0;
  // The first four columns are required; later ones that are absent stay zero in the sum.
  if (n < 4) return -1;
  unsigned long long total = 0;
  for (unsigned long long x : v) total += x;
  unsigned long long idle = v[3] + v[4];
  unsigned long long busy = total - idle;
  double load = -1;
  // The counters are unsigned, so these checks prevent wraparound and division by zero. If total
  // grows by 100 and busy by 40, the load is 40.
  if (!first && havePrevious_ && total > total_ && busy >= busy_) {
    load = 100.0 * static_cast<double>(busy - busy_) / static_cast<double>(total - total_);
    if (load < 0 || load > 100) load = -1;
  }
  busy_ = busy;
  total_ = total;
  havePrevious_ = true;
  return load;
}

// Clamps the setting to 1..cores: with 4 cores, "8" gives 4, "0" gives 1 and "abc" gives 4.
int32_t ompLimitFor(int32_t cores, const char* limitText) {
  if (cores < 1) cores = 1;
  if (!limitText) return cores;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(limitText, &end, 10);
  if (end == limitText) return cores;  // no integer: the setting is ignored
  if (errno == ERANGE) v = v < 0 ? 1 : cores;
  if (v < 1) v = 1;
  return v < cores ? static_cast<int32_t>(v) : cores;
}

int32_t ompAdvise(ThreadAdvisor& advisor, AdvisorPause pause) {
  int32_t cores = advisor.cores < 1 ? 1 : advisor.cores;
  int32_t advice = 1;
  if (cores > 1) {
    double load = -1;
    for (int i = 0; i < kSamples; ++i) {
      // Each reading replaces the one before, so only the last interval counts.
      load = advisor.sampler ? advisor.sampler->Sample() : -1;
      if (i + 1 < kSamples && pause) pause(kSamplePauseMs);
    }
    if (load >= 0 && load <= 100) {
      // Rounds the idle share to whole cores: 8 cores at 30 percent load give 5.6 + 0.5, cut to 6.
      // Without a usable load the advice stays 1.
      auto b = static_cast<int32_t>((1.0 - load / 100.0) * cores + 0.5);
      if (b <= 0) b = 1;
      advice = b < cores ? b : cores;
    }
  }
  int32_t limit = advisor.threadLimit < 1 ? 1 : advisor.threadLimit;
  advisor.advised = limit < advice ? limit : advice;
  return advisor.advised;
}

void SysPhysicalCores(int32_t* cores) {
  if (!cores) return;
  *cores = 1;
  int32_t n = sysCountPhysicalCores(kSysCpuDir, true);
  // This fallback counts the processors available to OpenMP, which may be hardware threads rather
  // than cores.
  if (n <= 0) n = omp_get_num_procs();
  *cores = n < 1 ? 1 : n;
}

void ompThreadLimit(int32_t* limit) {
  if (!limit) return;
  int32_t cores = 1;
  SysPhysicalCores(&cores);
  *limit = ompLimitFor(cores, std::getenv("OMP_THREAD_LIMIT"));
}

// Blocks for about one second when there is more than one core, because of the two pauses between
// samples.
void ompAdvisedThreads(int32_t* threads) {
  if (!threads) return;
  ProcStatLoadSampler sampler;
  ThreadAdvisor advisor;
  SysPhysicalCores(&advisor.cores);
  advisor.threadLimit = ompLimitFor(advisor.cores, std::getenv("OMP_THREAD_LIMIT"));
  advisor.sampler = &sampler;
  *threads = ompAdvise(advisor, sleepMs);
}
