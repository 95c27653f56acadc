// The team of one partition-parallel cycle. The side-by-side applier runs each component's
// cycle on a group of the threads of its one region (a sub-team, kernels/subteam.h); a cycle
// on two or more threads called inside some other region opens one nested region for the whole
// cycle. Either way the steps share the team's threads: the smoothers and transfers run their
// loops over the team (every thread of the team calls the step) instead of opening a region
// each. Outside a region the steps open their own regions, whose threads the runtime keeps.
//
//   onTeam(nth, body)     body on every thread of the cycle's team, or in a region of its own
//                         of nth threads when the caller is not in a cycle's team; body's
//                         loops (teamLoop) bind to whichever team that is
//   onOneThread(body)     body on one thread (the team's first, then the team's barrier; else
//                         on the calling thread); steps called inside it open their own
//                         regions or run serially, as outside a team
//   teamBarrier()         a barrier of the cycle's team (nothing outside one)
//   oneThreadDecides(f)   f() on one thread, its value handed to every thread of the team
//
// Which thread does which part never decides a value: each part is done by one thread in its
// order, as it is outside a team.
#pragma once

#include <omp.h>

#include "kernels/subteam.h"

namespace amg {

inline bool inCycleTeam() { return inKernelTeam(); }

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
  if (SubTeam* t = subTeam()) {
    if (kernelteam::rank == 0) {
      const KernelTeamScope solo(false);
      body();
    }
    t->wait();
    return;
  }
#pragma omp single
  {
    const KernelTeamScope solo(false);
    body();
  }
}

inline void teamBarrier() {
  if (inCycleTeam()) teamWait();
}

template <class F>
auto oneThreadDecides(const F& f) {
  if (!inCycleTeam()) return f();
  decltype(f()) value{};
  if (SubTeam* t = subTeam()) {
    if (kernelteam::rank == 0) {
      {
        const KernelTeamScope solo(false);
        value = f();
      }
      t->slot = &value;
    }
    t->wait();
    if (kernelteam::rank != 0) value = *static_cast<const decltype(value)*>(t->slot);
    t->wait();  // the first member's value lives until every member has its copy
    return value;
  }
#pragma omp single copyprivate(value)
  {
    const KernelTeamScope solo(false);
    value = f();
  }
  return value;
}

}  // namespace amg
