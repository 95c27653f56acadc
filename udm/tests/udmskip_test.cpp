// What the error recovery of the study-file reader skips is recorded: the data set's keyword
// and line, the item inside it, data sets dropped for a label in use, and nothing for sound
// files, whether or not diagnostics are printed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "udmreadtest.h"

namespace {

using udmtest::OpenedModel;
using udmtest::TempDir;

struct Skip {
  std::string keyword, item;
  int line;
  bool operator==(const Skip&) const = default;
};

void PrintTo(const Skip& s, std::ostream* os) {
  *os << s.keyword << "/" << s.item << "@" << s.line;
}

std::vector<Skip> skips() {
  std::vector<Skip> out;
  for (int i = 0; const UdmSkipped* s = udmSkippedAt(i); ++i)
    out.push_back({s->keyword, s->item, s->line});
  return out;
}

const std::string kHead = "TITL{UDMV{\"UDM V4\"}}\n";  // line 1
const std::string kNodes =
    "NODE{1 0 1 0 0.5 0 0 0}\n"  // line 2
    "NODE{2 0 1 0 0.5 1 0 0}\n";

TEST(UdmSkip, EachSkipNamesItsDataSetAndLine) {
  struct Case {
    const char* name;
    std::string body;  // after the header and two nodes (line 4 on)
    std::vector<Skip> want;
  };
  const Case cases[] = {
      {"sound file", "TET4{1 0 1 0 0 \"\" 5 1 1 2 1 2}\n", {}},
      {"a real where a label is expected",
       "TET4{1 0 1 0 0 \"\" 5 1 1 2 1 2.5}\nNODE{3 0 1 0 0.5 1 1 0}\n", {{"TET4", "", 4}}},
      {"a damaged value over two lines",
       "NDBC{1 0 1 0 0 40104 1\n x1}\nNODE{3 0 1 0 0.5 1 1 0}\n", {{"NDBC", "", 4}}},
      {"an item of a property set",
       "TSET{40100 1 \"force\"\n TCOD{30330 \"Fz\" -2.5x}\n TCOD{30310 \"Fx\" 1}}\n",
       {{"TSET", "TCOD", 4}}},
      {"a label in use", "NODE{2 0 1 0 0.5 2 0 0}\n", {{"NODE", "label", 4}}},
      {"an unknown keyword swallows the data set after it",
       "TEU4{1 0 1 0 0 \"\" 5 1 1 2 1 2}\nNODE{3 0 1 0 0.5 1 1 0}\n", {{"TEU4", "", 4}}},
      {"two damaged data sets",
       "TET4{1 x}\nNODE{3 0 1 0 0.5 1 1 y}\nNODE{4 0 1 0 0.5 1 1 1}\n",
       {{"TET4", "", 4}, {"NODE", "", 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    OpenedModel m(dir.write("s.udm", kHead + kNodes + c.body + "ENDF\n"));
    ASSERT_EQ(m.status, UDM_OK);
    EXPECT_EQ(skips(), c.want);
    EXPECT_EQ(udmSkippedCount(), static_cast<int>(c.want.size()));
  }
}

TEST(UdmSkip, RecordsBelongToTheModelThatWasRead) {
  TempDir dir;
  {
    OpenedModel damaged(dir.write("d.udm", kHead + "NODE{1 x}\nENDF\n"));
    ASSERT_EQ(damaged.status, UDM_OK);
    EXPECT_EQ(udmSkippedCount(), 1);
    // Another model made current has no skips; the damaged one keeps its own.
    _UdmModel* other = nullptr;
    ASSERT_EQ(udmOpenModel(nullptr, UDM_READ_ANY, &other), UDM_OK);
    EXPECT_EQ(udmSkippedCount(), 0);
    EXPECT_EQ(udmSkippedAt(0), nullptr);
    udmCloseModel(&other);
    udmSetCurrentModel(damaged.model);
    EXPECT_EQ(udmSkippedCount(), 1);
  }
  // A model built in memory after the damaged one was freed has none.
  _UdmModel* fresh = nullptr;
  ASSERT_EQ(udmOpenModel(nullptr, UDM_READ_ANY, &fresh), UDM_OK);
  EXPECT_EQ(udmSkippedCount(), 0);
  udmCloseModel(&fresh);
  udmSetCurrentModel(nullptr);
}

TEST(UdmSkip, ManySkipsAreCountedBeyondThoseKept) {
  std::string body;
  const int n = kUdmSkippedKept + 5;
  for (int i = 0; i < n; ++i) body += "NODE{x}\n";
  TempDir dir;
  OpenedModel m(dir.write("many.udm", kHead + body + "ENDF\n"));
  ASSERT_EQ(m.status, UDM_OK);
  EXPECT_EQ(udmSkippedCount(), n);
  ASSERT_NE(udmSkippedAt(kUdmSkippedKept - 1), nullptr);
  EXPECT_EQ(udmSkippedAt(kUdmSkippedKept - 1)->line, kUdmSkippedKept + 1);
  EXPECT_EQ(udmSkippedAt(kUdmSkippedKept), nullptr);
}

TEST(UdmSkip, FixturesOfTheTestsReadWithoutSkips) {
  for (const char* name : {"entities_v4.udm", "roundtrip_v4.udm", "older_v3.udm"}) {
    SCOPED_TRACE(name);
    OpenedModel m(udmtest::dataPath(name));
    ASSERT_EQ(m.status, UDM_OK);
    EXPECT_EQ(skips(), std::vector<Skip>{});
  }
}

}  // namespace
