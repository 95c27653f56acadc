// Teams made of the threads of one region: their loops, barriers, one-thread steps and handed
// values, with several teams at work side by side.
#include "cycle/team.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>
#include <memory>
#include <vector>

#include "kernels/copy.h"

namespace {

// Teams of 1, 3 and 4 threads of one region of 8, over many rounds: each round every team's
// loops (with and without the barrier) and a copy kernel called by all its members take every
// index once, the barrier orders the writes before the reads of the next step, a one-thread
// step runs once, and the value its first member decides reaches every member.
TEST(AmgSubTeams, TeamsOfOneRegionShareTheirLoopsAndMeetAtTheirBarriers) {
  const std::vector<int> sizes = {1, 3, 4};
  const int n = 20011, rounds = 100;
  const size_t nt = sizes.size();
  std::vector<std::vector<int>> hits(nt, std::vector<int>(n, 0));
  std::vector<std::vector<double>> y(nt, std::vector<double>(n, 0.0));
  std::vector<std::atomic<int>> bad(nt);
  std::vector<int> once(nt, 0);
  std::vector<std::unique_ptr<amg::SubTeam>> teams;
  for (int s : sizes) teams.push_back(std::make_unique<amg::SubTeam>(s));
  std::vector<double> x(n);
  for (int i = 0; i < n; ++i) x[size_t(i)] = i + 0.5;
  int granted = 0;
#pragma omp parallel num_threads(8)
  {
#pragma omp single
    granted = omp_get_num_threads();
    int rank = omp_get_thread_num(), team = -1;
    for (int t = 0, first = 0; t < int(nt); first += sizes[size_t(t)], ++t)
      if (rank >= first && rank < first + sizes[size_t(t)]) {
        team = t;
        rank -= first;
        break;
      }
    if (team >= 0 && granted == 8) {
      const size_t t = size_t(team);
      const amg::KernelTeamScope member(*teams[t], rank);
      std::vector<int>& h = hits[t];
      for (int round = 1; round <= rounds; ++round) {
        if (!amg::inCycleTeam() || amg::teamSize() != sizes[t] || amg::teamRank() != rank)
          ++bad[t];
        amg::teamLoopNoWait(0, n / 2, [&](int i) { ++h[size_t(i)]; });
        amg::teamLoop(n / 2 + 1, n - 1, [&](int i) { ++h[size_t(i)]; });
        amg::teamLoop(0, n - 1, [&](int i) {
          if (h[size_t(i)] != round) ++bad[t];
        });
        int err = 0;
        amg::DPCOPY(1, n, y[t].data(), x.data(), 4, 0, err);
        amg::onOneThread([&] {
          ++once[t];
          if (amg::inCycleTeam()) ++bad[t];  // a one-thread step is outside the team
        });
        const int decided = amg::oneThreadDecides([&] { return round * 7; });
        if (decided != round * 7) ++bad[t];
        amg::teamBarrier();
      }
    }
  }
  ASSERT_EQ(granted, 8);
  for (size_t t = 0; t < nt; ++t) {
    SCOPED_TRACE(sizes[t]);
    EXPECT_EQ(bad[t].load(), 0);
    EXPECT_EQ(once[t], rounds);
    EXPECT_EQ(y[t], x);
  }
}

}  // namespace
