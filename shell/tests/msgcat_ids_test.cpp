// The shipped catalogue against the message sends of the sources: every id the program sends
// has a record, and the record of a message sent with values formats exactly the values that
// its senders pass.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "msgfmt_internal.h"
#include "msgsends.h"
#include "shell/msgcat.h"
#include "shell/msgfmt.h"
#include "testsupport/tempdir.h"

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kLibraries = {"shell",           "udm", "prepost", "libkorbe",
                                             "libmatrixsolver", "amg", "meshops", "app"};

const MsgSendScan& scan() {
  static const MsgSendScan s = scanMessageSends(TETSOLVE_SOURCE_DIR, kLibraries);
  return s;
}

class MsgCatalogueIds : public testing::Test {
 protected:
  void SetUp() override {
    msgCatalogueReset();
    msgResetUnitSystem();
    const std::string cat = std::string(TETSOLVE_SOURCE_DIR) + "/data/dat/kvmesage.dat";
    msgCatalogueSetPath(cat.c_str());
    msgClassOf(-1);
  }
  void TearDown() override { msgCatalogueReset(); }
};

const char* const kStrings[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta"};
constexpr int kStringCount = 6;

// Value i of a test message: a whole number that no other value's text contains.
int sentinel(int i) {
  return 1001 + i;
}

// The number of value directives that the record's parts expand for `n` values, counted by
// the formatter's own value counter, the parts taken in the order msgFormat takes them.
int valueDirectives(int id, int n) {
  msgClass* rec = msgCatalogueLookup(id);
  const int reps = rec->repeatLines != 0 && rec->valuesPerRepeat != 0
                       ? (n - rec->fixedValues) / rec->valuesPerRepeat
                       : 0;
  std::vector<std::string> labels(static_cast<size_t>(n) + 1, " ");
  std::vector<int> index(static_cast<size_t>(n) + 1, 0), modes(static_cast<size_t>(n) + 1, 0);
  std::vector<double> values(static_cast<size_t>(n) + 1, 0.0);
  int valueCounter = 0, stringCounter = 0;
  std::string out;
  auto expand = [&](const char* part, int times) {
    if (!part) return;
    const std::string text = part;  // the part buffer is reused by the next extraction
    for (int r = 0; r < times; ++r)
      msgFormatPart(text.c_str(), labels.data(), index.data(), modes.data(), valueCounter,
                    stringCounter, n, values.data(), kStringCount, kStrings, out);
  };
  rec->specPart();
  expand(rec->headerPart(), 1);
  if (rec->repeatLines != 0) expand(rec->repeatPart(), reps);
  if (rec->trailerLines != 0) expand(rec->trailerPart(), 1);
  return valueCounter;
}

// The scan on a small source tree: functions that pass their parameters on (a wrapper of a
// wrapper, visible in other files only when a header declares it), conditional ids and counts
// that choose together, a count named in a block that has ended, a count changed after it was
// set, null values, and a declaration that is not a call.
TEST(MsgSends, ScanOfASmallTree) {
  const testsupport::TempDir tmp("msgsends_");
  const fs::path root = tmp.path();
  fs::create_directories(root / "lib");
  std::ofstream(root / "lib/a.h") << "inline constexpr int kMsgShared = 500;\n"
                                     "void report(int id, int n, const float* v);\n";
  std::ofstream(root / "lib/a.cpp")
      << "#include \"a.h\"\n"
         "namespace { constexpr int kMsgOne = 501, kMsgTwo = 502; }\n"
         "void report(int id, int n, const float* v) { msgPutSimple(id, nullptr, n, v); }\n"
         "void twice(int id, const float* v) { report(id, 2, v); }\n"
         "void f(bool c) {\n"
         "  const float v[3] = {1, 2, 3};\n"
         "  twice(kMsgShared, v);\n"                         // line 7: 500, 2 values
         "  report(c ? kMsgOne : kMsgTwo, c ? 1 : 3, v);\n"  // line 8: 501/1, 502/3
         "  { const int n = 2; (void)n; }\n"
         "  const int n = 3;\n"
         "  msgPutSimple(kMsgOne, nullptr, n, v);\n"  // line 11: 501, 3
         "  int m = 1; m++;\n"
         "  msgPutSimple(kMsgOne, nullptr, m, v);\n"        // line 13: not read
         "  MSGPUT(kMsgTwo, 1, m, \" (,\", 4, nullptr);\n"  // line 14: no values
         "}\n";
  std::ofstream(root / "lib/b.cpp")
      << "void twice(int id, float x);\n"
         "void g() { float x = 1; twice(7, x); report(kMsgShared, 1, &x); }\n";
  const MsgSendScan s = scanMessageSends(root.string(), {"lib"});
  std::set<std::string> sends;
  for (const MsgSend& m : s.sends)
    sends.insert(m.where + " " + std::to_string(m.id) + " " + std::to_string(m.count));
  const std::set<std::string> expected = {"lib/a.cpp:7 500 2",  "lib/a.cpp:8 501 1",
                                          "lib/a.cpp:8 502 3",  "lib/a.cpp:11 501 3",
                                          "lib/a.cpp:14 502 0", "lib/b.cpp:2 500 1"};
  EXPECT_EQ(sends, expected);
  ASSERT_EQ(s.unread.size(), 1u);
  EXPECT_EQ(s.unread[0].substr(0, 13), "lib/a.cpp:13:");
  EXPECT_EQ(s.idConstants.count(501), 1u);
}

// The sources as the scan reads them: it must read every send that passes values.
TEST(MsgSends, TheScanReadsEverySendWithValues) {
  const MsgSendScan& s = scan();
  for (const std::string& call : s.unread) ADD_FAILURE() << "cannot read the send " << call;
  // Sends of every kind the sources use: a binding called with a named id, an engine
  // routine's wrapper, a conditional id, a function passing its parameters on, repeated groups.
  auto sent = [&](int id, int count, bool multiple) {
    for (const MsgSend& m : s.sends)
      if (m.id == id && m.count == count && m.multiple == multiple) return true;
    return false;
  };
  EXPECT_TRUE(sent(200740, 1, false));  // solutionMessage(kMsgLowest, {}, 1, &v)
  EXPECT_TRUE(sent(99810, 2, false));   // cgMessage(99810, 2, v)
  EXPECT_TRUE(sent(15, 2, false));      // msgHostInfo(hyper-threading ? 15 : 11)
  EXPECT_TRUE(sent(11, 2, false));
  EXPECT_TRUE(sent(200736, 2, false));   // stopLoadStep(line, attempts, kMsgNoStrategyLeft)
  EXPECT_TRUE(sent(9999989, 1, false));  // putStrings(kMsgEngineEnd, {..}, {cpu})
  EXPECT_TRUE(sent(201010, 10, false));  // skyline rows: 10 values, the others 8
  EXPECT_TRUE(sent(201024, 8, false));
  EXPECT_TRUE(sent(98000, 2, true));  // pairs of (id, count)
  EXPECT_FALSE(sent(201010, 8, false));
}

TEST_F(MsgCatalogueIds, EverySentIdHasARecord) {
  const MsgSendScan& s = scan();
  EXPECT_FALSE(s.sends.empty());
  for (const MsgSend& m : s.sends)
    EXPECT_NE(msgCatalogueLookup(m.id), nullptr) << "message " << m.id << " sent at " << m.where;
  for (const auto& [id, where] : s.idConstants)
    EXPECT_NE(msgCatalogueLookup(id), nullptr) << "message " << id << " named in " << where;
}

// Formatted with the values a sender passes, the text shows each of them, the record expands
// as many value directives as there are values, and the value specifications name no value
// beyond them (which the formatter reports on the standard error stream).
TEST_F(MsgCatalogueIds, EveryRecordFormatsTheValuesItsSendersPass) {
  std::set<std::tuple<int, int, bool>> checked;
  for (const MsgSend& m : scan().sends) {
    if (!checked.insert({m.id, m.count, m.multiple}).second) continue;
    if (!msgCatalogueLookup(m.id)) continue;  // reported by EverySentIdHasARecord
    std::vector<int> counts{m.count};
    if (m.multiple) counts = {m.count, 2 * m.count, 3 * m.count};
    for (int n : counts) {
      SCOPED_TRACE("message " + std::to_string(m.id) + " with " + std::to_string(n) +
                   " values, sent at " + m.where);
      std::vector<float> values;
      for (int i = 0; i < n; ++i) values.push_back(static_cast<float>(sentinel(i)));
      testing::internal::CaptureStderr();
      const char* text = msgFormat(m.id, n, values.data(), kStringCount, kStrings, false);
      const std::string shown = text ? text : "";
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
      ASSERT_NE(text, nullptr);
      for (int i = 0; i < n; ++i)
        EXPECT_NE(shown.find(std::to_string(sentinel(i))), std::string::npos)
            << "value " << i + 1 << " is not shown: " << shown;
      EXPECT_EQ(valueDirectives(m.id, n), n) << shown;
    }
  }
}

TEST_F(MsgCatalogueIds, ShippedRecordsAreWellFormed) {
  // Formatting each shipped message with two strings and eight values must give text.
  const char* strings[] = {"a", "b", "c", "d"};
  const float values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  testing::internal::CaptureStderr();
  for (int id : {0, 1, 2, 3, 10, 11, 14, 15, 200005, 302134, 221056, 98000, 201290, 9999989}) {
    EXPECT_NE(msgFormat(id, 8, values, 4, strings, false), nullptr) << id;
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
