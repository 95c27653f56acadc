// The team a step's loops are shared over. Three cases:
//   - no team: a step opens a region of its own and its worksharing loops bind to it;
//   - a region's team: every thread of an enclosing region calls the step (kernelteam::member)
//     and the loops are worksharing loops of that region;
//   - a sub-team: a group of the threads of one enclosing region (SubTeam, the side-by-side
//     applier's components), with its own static split, barrier and hand-over of a value. The
//     groups of one region work at the same time without starting threads of their own: a
//     nested region starts its threads anew, which costs more than a whole step on a loaded
//     machine.
// The primitives below do the same for the last two cases: which thread does which block never
// decides a value.
//
//   teamRank(), teamSize()   the calling thread's number in its team and the team's size
//   teamLoop(lo, hi, body)   body(i) for i = lo .. hi split statically over the team, then a
//                            barrier (teamLoopNoWait: without the barrier)
//   teamWait()               a barrier of the team
//   KernelTeamScope          the calling thread in a team, or in none, while the object lives
#pragma once

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>

namespace amg {

// Waits until done() holds: spins a little, then yields, so that a machine with more threads
// than free cores still moves on.
template <class Done>
void spinUntil(const Done& done) {
  for (int spins = 0; !done(); ++spins) {
    if (spins < 128) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    } else {
      std::this_thread::yield();
    }
  }
}

// A group of threads of one region: SIZE members numbered 0 .. SIZE - 1, each joining with a
// KernelTeamScope.
class SubTeam {
 public:
  explicit SubTeam(int size) : size_(std::max(size, 1)) {}
  SubTeam(const SubTeam&) = delete;
  SubTeam& operator=(const SubTeam&) = delete;

  int size() const { return size_; }

  void wait() {
    if (size_ == 1) return;
    const int s = sense_.load(std::memory_order_acquire);
    if (count_.fetch_add(1, std::memory_order_acq_rel) == size_ - 1) {
      count_.store(0, std::memory_order_relaxed);
      sense_.store(s ^ 1, std::memory_order_release);
      return;
    }
    spinUntil([&] { return sense_.load(std::memory_order_acquire) != s; });
  }

  // The hand-over slot: written by member 0 between two barriers.
  const void* slot = nullptr;

 private:
  int size_;
  alignas(64) std::atomic<int> count_{0};
  alignas(64) std::atomic<int> sense_{0};
};

namespace kernelteam {
inline thread_local bool member = false;         // a member of a region's team or a sub-team
inline thread_local SubTeam* sub = nullptr;      // the sub-team, if any
inline thread_local int rank = 0;                // the number in the sub-team
}  // namespace kernelteam

// Whether the calling thread is a member of a team whose threads call the steps together.
inline bool inKernelTeam() { return kernelteam::member; }
inline SubTeam* subTeam() { return kernelteam::member ? kernelteam::sub : nullptr; }

inline int teamRank() { return subTeam() != nullptr ? kernelteam::rank : omp_get_thread_num(); }
inline int teamSize() {
  if (SubTeam* t = subTeam()) return t->size();
  return omp_get_num_threads();
}

// The calling thread outside any team (a region's or a sub-team) while the object lives, as a
// member of the enclosing region's team for MEMBER = true, or as member RANK of sub-team T.
class KernelTeamScope {
 public:
  explicit KernelTeamScope(bool member) : KernelTeamScope(member, nullptr, 0) {}
  KernelTeamScope(SubTeam& t, int rank) : KernelTeamScope(true, &t, rank) {}
  ~KernelTeamScope() {
    kernelteam::member = member_;
    kernelteam::sub = sub_;
    kernelteam::rank = rank_;
  }
  KernelTeamScope(const KernelTeamScope&) = delete;
  KernelTeamScope& operator=(const KernelTeamScope&) = delete;

 private:
  KernelTeamScope(bool member, SubTeam* t, int rank)
      : member_(kernelteam::member), sub_(kernelteam::sub), rank_(kernelteam::rank) {
    kernelteam::member = member;
    kernelteam::sub = t;
    kernelteam::rank = rank;
  }
  bool member_;
  SubTeam* sub_;
  int rank_;
};

inline void teamWait() {
  if (SubTeam* t = subTeam()) {
    t->wait();
    return;
  }
#pragma omp barrier
}

// body(i) for this member's share of lo .. hi: contiguous shares in member order.
template <class I, class Body>
void subTeamShare(const SubTeam& t, I lo, I hi, const Body& body) {
  const int64_t n = int64_t(hi) - int64_t(lo) + 1;
  if (n <= 0) return;
  const int64_t chunk = (n + t.size() - 1) / t.size();
  const int64_t first = int64_t(lo) + chunk * kernelteam::rank;
  const int64_t last = std::min<int64_t>(int64_t(hi), first + chunk - 1);
  Body f(body);  // a local copy: its views stay in registers
  for (int64_t i = first; i <= last; ++i) f(static_cast<I>(i));
}

template <class I, class Body>
void teamLoopNoWait(I lo, I hi, const Body& body) {
  if (SubTeam* t = subTeam()) {
    subTeamShare(*t, lo, hi, body);
    return;
  }
  Body f(body);
#pragma omp for schedule(static) nowait
  for (I i = lo; i <= hi; ++i) f(i);
}

template <class I, class Body>
void teamLoop(I lo, I hi, const Body& body) {
  teamLoopNoWait(lo, hi, body);
  teamWait();
}

}  // namespace amg
