// The library-wide storage and the release routines.
#include "front/context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "front/release.h"
#include "front/tests/amgfix.h"

namespace {

using amg::AmgContext;
using amg::amgContext;

// The tests compare sets of names of the form GROUP.ARRAY: allArrays gives what the registration
// promises for some groups, allocated gives what holds storage at the moment. Both read the one
// context that the whole program shares, so a test must not rely on storage left by another.
class AmgStorage : public amgtest::AmgTest {
 protected:
  // Every array of the context allocated with one element.
  static void allocateEverything() {
    // An ASSERT inside a helper returns from the helper alone; the test that called it is marked
    // as failed but carries on.
    for (amg::ArrayGroup* g : amgContext().groups())
      for (amg::ArrayBase* a : g->arrays()) ASSERT_EQ(a->allocateElements(1, "TEST"), 0);
  }
  static std::set<std::string> allArrays(const std::vector<const char*>& groups) {
    std::set<std::string> names;
    for (amg::ArrayGroup* g : amgContext().groups())
      if (std::find_if(groups.begin(), groups.end(),
                       [&](const char* n) { return std::string(n) == g->name(); }) != groups.end())
        for (amg::ArrayBase* a : g->arrays())
          names.insert(std::string(g->name()) + "." + a->name());
    return names;
  }
  // Turned into a set so that the order in which the arrays are listed does not matter.
  static std::set<std::string> allocated() {
    const std::vector<std::string> v = amgtest::allocatedArrays();
    return {v.begin(), v.end()};
  }
};

// Arrays are listed by their group whether or not they hold storage, so the counts and names can
// be checked while nothing is allocated. A group missing from the table makes at() throw, which
// fails the test.
TEST_F(AmgStorage, GroupsHoldTheirArrays) {
  const std::map<std::string, size_t> sizes = {
      {"DAMGHIER", 22},  {"SAMGHIER", 22}, {"AMGHIERIDX", 57}, {"AMGLUFAC", 42}, {"AMGTRANSF", 32},
      {"AMGBLKMTX", 27}, {"AMGPARTN", 58}, {"AMGCYCWORK", 72}, {"JSGRAPH", 8},
      {"AMGSAVSET", 3},  {"AMGPATTERN", 2}, {"AMGSGSWORK", 18}};
  // Collects the full names; insert reports false for a name seen before, which exposes two arrays
  // registered alike.
  std::set<std::string> names;
  for (amg::ArrayGroup* g : amgContext().groups()) {
    EXPECT_EQ(g->arrays().size(), sizes.at(g->name())) << g->name();
    for (amg::ArrayBase* a : g->arrays())
      EXPECT_TRUE(names.insert(std::string(g->name()) + "." + a->name()).second) << a->name();
  }
  EXPECT_EQ(names.count("DAMGHIER.UVAL6"), 1u);
  EXPECT_EQ(names.count("DAMGHIER.UVAL"), 1u);
  EXPECT_EQ(names.count("AMGPARTN.IDBPXL3"), 1u);
  EXPECT_TRUE(allocated().empty());
}

TEST_F(AmgStorage, ReleaseRoutinesEmptyTheirGroups) {
  const std::vector<const char*> shared = {"AMGHIERIDX", "AMGLUFAC",  "AMGPARTN",  "AMGBLKMTX",
                                           "AMGTRANSF",  "AMGCYCWORK", "JSGRAPH"};
  struct Case {
    const char* name;
    void (*release)();
    const char* family;  // the value group it releases
    const char* kept;    // the other one
    bool work;           // releases the single family's double copies (AMGSGSWORK)
  };
  const Case cases[] = {{"DFREEALL", amg::DFREEALL, "DAMGHIER", "SAMGHIER", false},
                        {"SFREEALL", amg::SFREEALL, "SAMGHIER", "DAMGHIER", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    allocateEverything();
    // With the family's 22 arrays the seven shared groups give 22 + 57 + 42 + 58 + 27 + 32 + 72 +
    // 8 = 318, the total of the sum below.
    std::vector<const char*> released = shared;
    released.push_back(c.family);
    // The 246 arrays of the hierarchy, the six work vectors of the cycle, the four arrays of
    // each component's order of the remainder and the six of each of the seven packed copies.
    EXPECT_EQ(allArrays(released).size(), 246u + 6u + 24u + 42u);
    c.release();
    // The saved settings, the pattern and the other family's values survive either routine. The
    // comparison is for equality, so releasing too much fails as well as releasing too little.
    std::vector<const char*> kept = {c.kept, "AMGSAVSET", "AMGPATTERN"};
    if (!c.work) kept.push_back("AMGSGSWORK");
    EXPECT_EQ(allocated(), allArrays(kept));
    // These groups are emptied by hand so the next case starts with no storage. The list includes
    // the family just released, so releasing an empty group must do no harm.
    amg::ArrayGroup* const all[] = {&amgContext().DAMGHIER, &amgContext().SAMGHIER,
                                    &amgContext().AMGSAVSET, &amgContext().AMGPATTERN,
                                    &amgContext().AMGSGSWORK};
    for (amg::ArrayGroup* g : all) g->release();
    EXPECT_TRUE(allocated().empty());
  }
}

TEST_F(AmgStorage, JacobiReleaseTakesItsTwentyOneArrays) {
  allocateEverything();
  const std::set<std::string> before = allocated();
  amg::FREEJSALL();
  // Set difference needs sorted ranges, which std::set provides; the result holds the names
  // present before the call and absent after it.
  std::set<std::string> gone;
  const std::set<std::string> after = allocated();
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                      std::inserter(gone, gone.begin()));
  // Three arrays of the graph plus ID, IA and JA for each k from 1 to 6 make 3 + 18 = 21.
  std::set<std::string> want = {"JSGRAPH.NGP", "JSGRAPH.IDGPF", "JSGRAPH.IDGPL"};
  for (int k = 1; k <= 6; ++k)
    for (const char* f : {"ID", "IA", "JA"})
      want.insert("AMGHIERIDX." + std::string(f) + std::to_string(k));
  EXPECT_EQ(gone, want);
  EXPECT_EQ(gone.size(), 21u);
  // Releasing again does nothing.
  amg::FREEJSALL();
  EXPECT_EQ(allocated(), after);
}

TEST_F(AmgStorage, ResetIsTheProgramStart) {
  AmgContext& C = amgContext();
  // One array is allocated and values of several kinds are changed first, so the checks after the
  // reset cannot pass merely because nothing had been touched.
  ASSERT_EQ(C.AMGHIERIDX.IA(2).allocate(5, "T"), 0);
  C.ADAPT.ACG_SGLBK = 3.5f;
  C.ADAPT.DAMGSTDALONE = 4.0;
  C.JSGRAPH.NBKCG = 17;
  amg::amgContextReset();
  // The reference is fetched again, so the test does not depend on the reset keeping the same
  // object.
  AmgContext& D = amgContext();
  EXPECT_TRUE(allocated().empty());
  EXPECT_EQ(D.JSGRAPH.NBKCG, 0);
  // The single-precision values are widened for the loop. Since 2.5 is exact in both precisions,
  // comparing for equality is sound.
  for (double v : {D.ADAPT.ACG_DBLBK, static_cast<double>(D.ADAPT.ACG_SGLBK), D.ADAPT.ABICGSDBLBK,
                   static_cast<double>(D.ADAPT.ABICGSSGLBK), D.ADAPT.DAMGSTDALONE,
                   static_cast<double>(D.ADAPT.SAMGSTDALONE)})
    EXPECT_EQ(v, 2.5);
}

}  // namespace
