// Collapse library records: option defaults, the hook slots, printing and numbered messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/vekmem.h"
#include "tetcollapse_internal.h"
#include "tetcollapse_msgsink.h"

namespace {

// Checks what new option, result and host records hold, how they are freed, and how text and
// numbered messages leave the library. Printed text goes through a hook table shared by the whole
// program, so the printing fixture saves it before each test and puts it back afterwards. A
// recording hook collects the calls in a global list that the fixture empties first. Numbered
// messages take another path, through the message system, and are read back with a sink that must
// exist before they are sent.
TEST(TetCollapseRecords, OptionDefaults) {
  TetCollapseOptions* o = TetCollapseOptionsNew();
  ASSERT_NE(o, nullptr);
  struct Row {
    const char* field;
    double value, expected;
  };
  // Integers are cast to double so that one loop can compare all rows, and values of this size
  // convert exactly. The angle limits are in radians: 0.01745 is 1 degree and 3.10669 is 178
  // degrees.
  const Row rows[] = {
      {"interactive", static_cast<double>(o->interactive), 0},
      {"mode", static_cast<double>(o->mode), 2},
      {"chainLength", static_cast<double>(o->chainLength), 6},
      {"highlightLayer", static_cast<double>(o->highlightLayer), 0},
      {"printBoundaryCounts", static_cast<double>(o->printBoundaryCounts), 0},
      {"maxAspect", o->maxAspect, 200.0},
      {"checkNodeLabel", static_cast<double>(o->checkNodeLabel), 0},
      {"checkEdgeRatio", static_cast<double>(o->checkEdgeRatio), 0},
      {"maxEdgeRatio", o->maxEdgeRatio, 2.0},
      {"workingMaxAspect", o->workingMaxAspect, 0.0},
      {"minInterfacialAngle", o->minInterfacialAngle, 0.017453292519943295},
      {"maxInterfacialAngle", o->maxInterfacialAngle, 3.106686068549907},
      {"elementTypeCode", static_cast<double>(o->elementTypeCode), 50400},
      {"first unread double", o->real1, 1.5},
      {"second unread double", o->real2, 1.0},
      {"unread doubles 15", o->reals1[0], 15.0},
      {"unread doubles 100", o->reals1[1], 100.0},
      {"unread double 10", o->real3, 10.0},
      {"unread double -1", o->real4, -1.0},
      {"unread int after the type code", static_cast<double>(o->int9), 1},
  };
  for (const Row& r : rows) EXPECT_EQ(r.value, r.expected) << r.field;
  // Copying the arrays into vectors makes a failure print the whole array and not just one
  // element.
  EXPECT_EQ(std::vector<int>(o->ints1, o->ints1 + 7), (std::vector<int>{1, 1, 1, 0, 0, 0, 1}));
  EXPECT_EQ(std::vector<int>(o->ints2, o->ints2 + 6), (std::vector<int>{0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(std::vector<int>(o->ints3, o->ints3 + 8),
            (std::vector<int>{-1, -1, -1, 6, 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<int>(o->ints4, o->ints4 + 2), (std::vector<int>{-1, 0}));
  EXPECT_EQ(std::vector<int>(o->ints5, o->ints5 + 4), (std::vector<int>{0, 1, 1, 0}));
  EXPECT_STREQ(o->meshFileName, "aMesh.udm");
  EXPECT_STREQ(o->diagnosticLayerName, "Diagnostic results");
  EXPECT_STREQ(o->oldDiagnosticLayerName, "Old diagnostic entities");
  EXPECT_STREQ(o->text, "");
  EXPECT_EQ(o->hookArgument, nullptr);
  // The hook slots carry the default hooks, and the current hooks are the defaults too.
  EXPECT_EQ(o->printHook, &TetCollapseDefaultPrint);
  EXPECT_EQ(o->secondHook, &TetCollapseDefaultPrint);
  EXPECT_EQ(o->thirdHook, &TetCollapseDefaultPrint);
  EXPECT_EQ(o->lineHook, &TetCollapseDefaultPrintLine);
  EXPECT_EQ(o->lineHook2, &TetCollapseDefaultPrintLine);
  EXPECT_EQ(o->newlineHook, &TetCollapseDefaultNewline);
  // The default flush hook is not compared by name; the test asks only that it is set and, below,
  // that the current hook is the same one.
  EXPECT_NE(o->flushHook, nullptr);
  const TetCollapseHooks& h = TetCollapseCurrentHooks();
  EXPECT_EQ(h.print, &TetCollapseDefaultPrint);
  EXPECT_EQ(h.second, &TetCollapseDefaultPrint);
  EXPECT_EQ(h.newline, &TetCollapseDefaultNewline);
  EXPECT_EQ(h.flush, o->flushHook);
  TetCollapseOptionsFree(o);

  TetCollapseResult* r = TetCollapseResultNew();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->maxEdgeRatio, -1.0);
  EXPECT_EQ(r->real1, -1.0);
  EXPECT_EQ(r->nodeCount, 0);
  EXPECT_EQ(r->labels, nullptr);
  TetCollapseResultFree(r);
}

TEST(TetCollapseRecords, ResultArraysAndHostListAreFreed) {
  TetCollapseResult* r = TetCollapseResultNew();
  ASSERT_NE(r, nullptr);
  // The library frees these arrays, so they come from vekCalloc and not from new or malloc.
  r->labels = static_cast<int*>(vekCalloc(4, sizeof(int)));
  r->values = static_cast<double*>(vekCalloc(4, sizeof(double)));
  r->extra = vekCalloc(1, 200);  // a heap block behind the pool's size classes
  // Clearing frees the arrays and nulls the pointers, so the record can be filled again and a
  // later free does not release them twice.
  TetCollapseResultClearArrays(r);
  EXPECT_EQ(r->labels, nullptr);
  EXPECT_EQ(r->values, nullptr);
  EXPECT_EQ(r->extra, nullptr);
  // A fresh array is attached so that freeing the record has something to release with it.
  r->labels = static_cast<int*>(vekCalloc(2, sizeof(int)));
  TetCollapseResultFree(r);  // the sanitizer's leak check sees the arrays go with it
  // Null is accepted by the clear call and by the free calls, so callers need no test of their
  // own.
  TetCollapseResultClearArrays(nullptr);
  TetCollapseResultFree(nullptr);
  TetCollapseOptionsFree(nullptr);

  TetCollapseHost* host = TetCollapseHostNew();
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->nodeCoords, nullptr);
  EXPECT_EQ(host->addTetra, nullptr);
  EXPECT_EQ(host->hostData, nullptr);
  int items[3];
  // The items are local variables, so freeing the host may release only the links of the list and
  // not what they point to.
  for (int& i : items) host->nodeList = TetCollapseListPush(&i, host->nodeList);
  TetCollapseHostFree(host);
  TetCollapseHostFree(nullptr);
}

// The text is copied into a string, so it stays valid even if the caller's buffer is gone after
// the hook returns.
struct HookCall {
  std::string text;
  void* argument;
};
std::vector<HookCall> gCalls;

void recordingHook(const char* text, void* argument) { gCalls.push_back({text, argument}); }

class TetCollapsePrinting : public testing::Test {
 protected:
  void SetUp() override {
    options_ = TetCollapseOptionsNew();
    ASSERT_NE(options_, nullptr);
    // The whole table is copied, so a test may replace any slot without restoring it itself.
    saved_ = TetCollapseCurrentHooks();
    gCalls.clear();
  }
  void TearDown() override {
    TetCollapseCurrentHooks() = saved_;
    TetCollapseOptionsFree(options_);
  }
  TetCollapseOptions* options_ = nullptr;
  TetCollapseHooks saved_{};
};

TEST_F(TetCollapsePrinting, LinesReachTheHookWithTheHookArgument) {
  int argument = 0;
  options_->hookArgument = &argument;
  TetCollapseCurrentHooks().print = recordingHook;
  // The hook gets the finished text in one call, with the argument taken from the options record.
  TetCollapsePrintf(options_, "Merged internal nodes = %d / %d\n", 12, 40);
  // The plain call formats nothing, and the null given here arrives at the hook as a null
  // argument.
  TetCollapsePrint("plain line\n", nullptr);
  ASSERT_EQ(gCalls.size(), 2u);
  EXPECT_EQ(gCalls[0].text, "Merged internal nodes = 12 / 40\n");
  EXPECT_EQ(gCalls[0].argument, &argument);
  EXPECT_EQ(gCalls[1].text, "plain line\n");
  EXPECT_EQ(gCalls[1].argument, nullptr);
}

TEST_F(TetCollapsePrinting, NothingWithoutAHook) {
  // A null hook turns printing off: the text must not fall back to standard output.
  TetCollapseCurrentHooks().print = nullptr;
  testing::internal::CaptureStdout();
  TetCollapsePrintf(options_, "Created nodes on brims: %d.\n", 3);
  TetCollapsePrint("text\n", nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(gCalls.empty());
}

TEST_F(TetCollapsePrinting, DefaultHooksWriteToStandardOutput) {
  testing::internal::CaptureStdout();
  TetCollapsePrintf(options_, "Mesh has no tetras.\n");
  TetCollapseDefaultPrintLine("line");
  TetCollapseDefaultNewline();
  // The line hook adds its own line end and the newline hook adds one more, which makes the empty
  // line at the end. The formatted text brings its own.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Mesh has no tetras.\nline\n\n");
}

TEST(TetCollapseMessages, ReportsReachTheMessageSystemAsSinglePrecision) {
  // The capture starts when the sink is made, so it stands before the first report.
  CollapseMessageSink sink;
  TetCollapseReport(kMsgCollapseLoading);
  TetCollapseReportValue(kMsgCollapseVolume, 1.0 / 3);
  // The first value is 2^24 + 1, the smallest positive integer that single precision cannot hold,
  // so it shows the conversion; 89 passes unchanged.
  const double counts[2] = {16777217, 89};
  TetCollapseReportValues(kMsgCollapseCounts, 2, counts);
  const std::vector<CollapseMessage> got = sink.take();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].id, 1904014);
  // A message sent without values is still recorded, with its id and an empty list.
  EXPECT_TRUE(got[0].values.empty());
  EXPECT_EQ(got[1].id, 1904010);
  // In single precision: 1/3 prints as 0.33333334, and 2^24 + 1 rounds to 2^24.
  EXPECT_EQ(got[1].values, (std::vector<std::string>{"0.33333334"}));
  EXPECT_EQ(got[2].id, 1904005);
  EXPECT_EQ(got[2].values, (std::vector<std::string>{"16777216", "89"}));
}

}  // namespace
