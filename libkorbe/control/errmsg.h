// Engine error and warning messages by code, and the stop after a failed allocation.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string_view>

// Reports engine error ICODE (1 to 71; 0 and below count as 1) with its two integers, two
// reals and the context text CONTXT (written in its full length; "none" leaves the context
// line out) as a box on the first NUNIT of the summary unit, the screen and the output
// listing. Codes up to 50 read "INPUT OF" the context, the others "COMPUTATION OF". Warnings
// return; codes 44 to 49 write the heading and context to the summary unit only and return;
// every other code, and any code above 71 (an unknown code), puts message 200582 (the code and
// the engine listing) after the box, closes the engine's files by its class and stops the run
// through STPRUN (EngineStop).
void ERRMSG(const int& ICODE, const int& INT1, const int& INT2, const double& REAL1,
            const double& REAL2, std::string_view CONTXT, const int& NUNIT);
// Inside a parallel region ERRMSG writes warnings under a lock, and throws a fatal error
// instead of writing it: an EngineStop that carries the error. The owner of the region keeps
// the exception it chooses (FirstFailure) and passes it (CAUGHT) to ERRMSGREPLAY after the
// region: for an error thrown so, it reports the error as ERRMSG does and stops the run; it
// returns at once for any other exception or none.
void ERRMSGREPLAY(const std::exception_ptr& CAUGHT);

// The failure of a parallel loop that comes first in the loop's order, whichever thread met
// it first, so that the error reported is the one a run on one thread reports. The items are
// numbered in loop order; an item is skipped once an earlier one has failed, and keep(), in
// a failing item's catch block, keeps its exception when it comes before the one kept.
class FirstFailure {
 public:
  bool skip(int64_t at) const { return at > first_.load(std::memory_order_relaxed); }
  void keep(int64_t at);
  bool failed() const { return first_.load() != kNone; }
  // The exception kept (null when nothing failed); read after the loop.
  const std::exception_ptr& error() const { return error_; }

 private:
  static constexpr int64_t kNone = INT64_MAX;
  std::atomic<int64_t> first_{kNone};
  std::mutex mutex_;
  std::exception_ptr error_;
};
// The fatal stop after a failed allocation of working storage: message 302137, the job
// manager told, EngineStop with status 1.
[[noreturn]] void ALCSTP();
// ALCSTP's closing output without the stop: message 302137, the job manager told, the
// check-mode notice.
void allocStopOutput();
