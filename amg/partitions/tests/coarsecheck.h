// Checks of the row lists of a component against its hierarchy and level partitions, shared by
// the tests of the marking, the lists and the driver.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "front/context.h"
#include "front/tests/amgfix.h"
#include "partitions/tests/hierfix.h"

namespace amgtest {

inline size_t ix(int oneBased) { return static_cast<size_t>(oneBased) - 1; }
using Lvcc = std::array<int, 5>;

// Rows of level L that have a stored coupling (within the level's own entries) to a row of
// another part: the boundary rows of a structurally symmetric pattern.
inline std::set<int> crossRows(const amgtest::SynthComponent& c, int L, const std::vector<int>& part) {
  const int r0 = c.IMNA0[ix(L)], r1 = c.IMXA0[ix(L)];
  const int end = c.levelEnd(L);
  std::set<int> out;
  for (int r = r0; r <= r1; ++r) {
    const int stop = std::min(c.IA[ix(r + 1)], end);
    for (int q = c.IA[ix(r)] + 1; q < stop; ++q) {
      const int col = c.JA[ix(q)];
      EXPECT_GE(col, r0);
      EXPECT_LE(col, r1);
      if (part[ix(r - r0 + 1)] != part[ix(col - r0 + 1)]) {
        out.insert(r - r0 + 1);
        out.insert(col - r0 + 1);
      }
    }
  }
  return out;
}

// The lists of component b against the level partitions: every row of every listed level once,
// in its part's column or in the boundary list, ascending, in the stored numbering; the boundary
// rows are exactly the rows with a coupling across parts; stepped-over levels empty; the slots
// after the last listed level 0.
inline void checkLists(const amgtest::SynthSystem& s, int b, int NP, const Lvcc& lvcc, int nrowlim,
                const std::map<std::pair<int, int>, std::vector<int>>& parts) {
  SCOPED_TRACE("component " + std::to_string(b));
  const amg::AmgPartnGroup& P = amg::amgContext().AMGPARTN;
  const amgtest::SynthComponent& c = s.comp[ix(b)];
  const int NLEV = lvcc[4];
  ASSERT_EQ(P.NBP(b).ld(), NLEV + 1);
  ASSERT_EQ(P.NBP(b).columns(), NP);
  std::vector<int> listed;
  if (c.nF > nrowlim) {
    listed.push_back(1);
    for (int k = 1; k <= 5 && c.rows(lvcc[ix(k)]) > nrowlim; ++k) listed.push_back(lvcc[ix(k)]);
  }
  int nmax = 0;
  for (int p = 1; p <= NP; ++p) {
    int own = 0;
    for (int L : listed) own += P.NBP(b)(L + 1, p) - P.NBP(b)(L, p);
    nmax = std::max(nmax, own);
  }
  EXPECT_GE(P.NMAX(b), nmax);
  if (listed.empty()) {
    for (int L = 1; L <= NLEV + 1; ++L) EXPECT_EQ(P.NBPL(b)(L), 0);
    return;
  }
  for (size_t li = 0; li < listed.size(); ++li) {
    const int L = listed[li];
    SCOPED_TRACE("level " + std::to_string(L));
    std::vector<int> part(static_cast<size_t>(c.rows(L)));
    if (L == 1) {
      for (int i = 1; i <= c.nF; ++i) part[ix(i)] = s.finePart(b, i);
    } else {
      const int k = static_cast<int>(std::find(lvcc.begin(), lvcc.end(), L) - lvcc.begin()) + 1;
      part = parts.at({k, b});
    }
    const int shift = L == 1 ? 0 : c.IMNA0[ix(L)] - 1;
    std::vector<int> seen(part.size(), 0);
    for (int p = 1; p <= NP; ++p) {
      int prev = 0;
      for (int q = P.NBP(b)(L, p); q < P.NBP(b)(L + 1, p); ++q) {
        const int i = P.IDBP(b)(q, p) - shift;
        ASSERT_GE(i, 1);
        ASSERT_LE(i, static_cast<int>(part.size()));
        EXPECT_GT(i, prev);
        prev = i;
        EXPECT_EQ(part[ix(i)], p);
        ++seen[ix(i)];
      }
    }
    std::set<int> boundary;
    int prev = 0;
    for (int q = P.NBPL(b)(L); q < P.NBPL(b)(L + 1); ++q) {
      const int i = P.IDBPL(b)(q) - shift;
      ASSERT_GE(i, 1);
      ASSERT_LE(i, static_cast<int>(part.size()));
      EXPECT_GT(i, prev);
      prev = i;
      boundary.insert(i);
      ++seen[ix(i)];
    }
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], 1) << "row " << i + 1;
    EXPECT_EQ(boundary, crossRows(c, L, part));
    // A level the list steps over has empty ranges.
    if (li + 1 < listed.size() && listed[li + 1] == L + 2) {
      for (int p = 1; p <= NP; ++p) EXPECT_EQ(P.NBP(b)(L + 1, p), P.NBP(b)(L + 2, p));
      EXPECT_EQ(P.NBPL(b)(L + 1), P.NBPL(b)(L + 2));
    }
  }
  for (int L = listed.back() + 2; L <= NLEV + 1; ++L) {
    EXPECT_EQ(P.NBPL(b)(L), 0) << "slot " << L;
    for (int p = 1; p <= NP; ++p) EXPECT_EQ(P.NBP(b)(L, p), 0) << "slot " << L;
  }
}

// The lists of component b as plain vectors, to compare two runs.
struct ListsCopy {
  std::vector<int> nbp, idbp, nbpl, idbpl;
  int nmax = 0;
  bool operator==(const ListsCopy&) const = default;
};
template <class A>
std::vector<int> copyOf(const A& a) {
  return std::vector<int>(a.data(), a.data() + a.size());
}
inline ListsCopy listsOf(int b) {
  const amg::AmgPartnGroup& P = amg::amgContext().AMGPARTN;
  return {copyOf(P.NBP(b)), copyOf(P.IDBP(b)), copyOf(P.NBPL(b)), copyOf(P.IDBPL(b)),
          P.NMAX.allocated() ? P.NMAX(b) : -1};
}

// Runs RUN() with the NTH allocation labelled LABEL failing, then checks that the status word
// reads 2001 and that the stop was reached exactly once, with that label.
template <class Run>
void expectOneFailure(const StopHookStub& stub, const char* LABEL, int NTH, Run run,
                      const int& IDERROR) {
  const size_t before = stub.count();
  {
    FailNext f(LABEL, NTH);
    run();
  }
  EXPECT_EQ(IDERROR, 2001);
  ASSERT_EQ(stub.count(), before + 1);
  EXPECT_EQ(stub.stops().back().label, LABEL);
}

}  // namespace amgtest
