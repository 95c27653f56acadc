// The team of one partition-parallel cycle. A cycle on two or more threads that is called
// inside a region (the side-by-side applier's components) opens one nested region for the
// whole cycle, and its steps share that region's threads: the smoothers and transfers then run
// their loops as worksharing loops of the cycle's team (every thread of the team calls the
// step) instead of opening a region each. Every nested region starts its threads anew, so one
// region per cycle instead of one per step and level is what keeps those starts few. Outside a
// region the steps open their own regions, whose threads the runtime keeps.
//
//   onTeam(nth, body)     body on every thread of the cycle's team, or in a region of its own
//                         of nth threads when the caller is not in a cycle's team; body's
//                         worksharing loops bind to whichever region that is
//   onOneThread(body)     body on one thread (a single construct with its barrier in the team,
//                         else on the calling thread); steps called inside it open their own
//                         regions or run serially, as outside a team
//   teamBarrier()         a barrier of the cycle's team (nothing outside one)
//   oneThreadDecides(f)   f() on one thread, its value handed to every thread of the team
//
// Which thread does which part never decides a value: each part is done by one thread in its
// order, as it is outside a team.
#pragma once

#include <omp.h>

namespace amg {

namespace cycleteam {
inline thread_local bool member = false;
}  // namespace cycleteam

inline bool inCycleTeam() { return cycleteam::member; }

// The calling thread as a member of a cycle's team (or not) while the object lives.
class CycleTeamScope {
 public:
  explicit CycleTeamScope(bool member) : saved_(cycleteam::member) { cycleteam::member = member; }
  ~CycleTeamScope() { cycleteam::member = saved_; }
  CycleTeamScope(const CycleTeamScope&) = delete;
  CycleTeamScope& operator=(const CycleTeamScope&) = delete;

 private:
  bool saved_;
};

template <class Body>
void onTeam(int nth, const Body& body) {
  if (inCycleTeam()) {
    body();
    return;
  }
#pragma omp parallel num_threads(nth)
  body();
}

template <class Body>
void onOneThread(const Body& body) {
  if (!inCycleTeam()) {
    body();
    return;
  }
#pragma omp single
  {
    const CycleTeamScope solo(false);
    body();
  }
}

inline void teamBarrier() {
  if (inCycleTeam()) {
#pragma omp barrier
  }
}

template <class F>
auto oneThreadDecides(const F& f) {
  if (!inCycleTeam()) return f();
  decltype(f()) value{};
#pragma omp single copyprivate(value)
  {
    const CycleTeamScope solo(false);
    value = f();
  }
  return value;
}

}  // namespace amg
