// Thread-count advisor: physical cores, the OpenMP thread limit and the idle share of the
// processors decide how many OpenMP threads the engine should use.
#pragma once

#include <cstdint>
#include <string>

// Total processor load in percent. The first Sample() only takes the reference reading and
// returns -1; each later one returns the load since the previous call, or -1 when unknown.
class LoadSampler {
 public:
  virtual ~LoadSampler() = default;
  virtual double Sample() = 0;
};

// Load from the summary "cpu" line of /proc/stat (busy share of all processor time).
class ProcStatLoadSampler final : public LoadSampler {
 public:
  explicit ProcStatLoadSampler(const char* statPath = "/proc/stat");
  double Sample() override;

 private:
  std::string path_;
  bool first_ = true;
  bool havePrevious_ = false;
  unsigned long long busy_ = 0;
  unsigned long long total_ = 0;
};

// Waits the given number of milliseconds between two load samples.
using AdvisorPause = void (*)(int milliseconds);

// One advice: created for one call.
struct ThreadAdvisor {
  int32_t cores = 1;         // physical cores, at least 1
  int32_t threadLimit = 1;   // min(cores, OMP_THREAD_LIMIT), at least 1
  int32_t advised = 1;       // last advice
  LoadSampler* sampler = nullptr;
};

// Thread limit for `cores` and the text of OMP_THREAD_LIMIT (null when unset):
// min(cores, max(1, value)); cores when the text is null or holds no integer.
int32_t ompLimitFor(int32_t cores, const char* limitText);

// The advice: 1 on a single core (no sampling); otherwise three load samples 500 ms apart,
// b = (1 - load/100) * cores + 0.5 truncated (at least 1, at most cores), 1 when no load was
// measured; the result is min(threadLimit, b) and is also stored in `advisor.advised`.
int32_t ompAdvise(ThreadAdvisor& advisor, AdvisorPause pause);

// Engine entries (results by pointer): the advised thread count and the thread limit.
void ompAdvisedThreads(int32_t* threads);
void ompThreadLimit(int32_t* limit);
// Physical cores of the processors this process may use (kernel topology; the OpenMP
// processor count when that cannot be read).
void SysPhysicalCores(int32_t* cores);
