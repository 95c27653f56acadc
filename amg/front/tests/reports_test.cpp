// The accelerators' end-of-solve reports and the final report.
#include "front/reports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front/tests/amgfix.h"

namespace {

using amgtest::Screen;
using Lines = std::vector<std::string>;

// The parentheses matter: with braces, 50 and '-' would be taken as a list of two characters
// instead of a count and a fill character.
const std::string kDashes(50, '-');

enum class Report { CG, ACG, BICG, ABICG };

// Runs one report under a Screen and hands back the lines it printed. revlopw reaches only
// ACGERRPR and ABICGERRPR, as the other two take no such argument, so passing it for CG or BICG
// has no effect.
Lines report(Report r, int code, int level, float revlopw = 2.2f) {
  // Fixed values that the 1002 rows of the table depend on: they must print as 1.5000000D-03 and
  // 2.2500000D-09. Changing them means changing the expected lines too.
  const double restrue = 1.5e-3, resquasi = 2.25e-9;
  Screen screen;
  switch (r) {
    case Report::CG:
      amg::CGERRPR(code, level, restrue, resquasi);
      break;
    case Report::ACG:
      amg::ACGERRPR(code, level, restrue, resquasi, revlopw);
      break;
    case Report::BICG:
      amg::BICGERRPR(code, level, restrue, resquasi);
      break;
    case Report::ABICG:
      amg::ABICGERRPR(code, level, restrue, resquasi, revlopw);
      break;
  }
  return screen.lines();
}

TEST(AmgReports, ByReportCodeAndPrintLevel) {
  // The range runs from revlopw to 1.1 times revlopw: the default 2.2 of report() gives 2.20 and
  // 2.42.
  const std::string advice = "RECOMMENDED VALUE FOR REVLOPT :  2.20 -  2.42";
  // The stop lines differ by report: CG and BICG print an exclamation mark after STOP, ACG and
  // ABICG do not. The expected text therefore also tells which routine wrote it.
  const std::string cgStop = "*** ERROR: CG STOP ! ***", acgStop = "*** ERROR: CG STOP ***";
  const std::string bStop = "*** ERROR: BICGSTAB STOP ! ***";
  const std::string abStop = "*** ERROR: BICGSTAB STOP ***";
  const std::string limit = "REACHED TO THE MAX. NUMBER OF ITERATIONS ALLOWED (IDERROR=1001).";
  // The empty last string stands for the blank line printed after the residuals; the 1001 message
  // is followed by one as well.
  const Lines apart = {"REAL AND QUASI RESIDUALS ARE TOO DIFFERENT (IDERROR=1002):",
                       "REAL RELATIVE RESIDUAL = 1.5000000D-03",
                       "QUASI RELATIVE RESIDUAL= 2.2500000D-09", ""};
  const std::string rho = "CG BREAKDOWN (IDERROR=1003): RHO TOO SMALL";
  const std::string omega = "BICGSTAB BREAKDOWN (IDERROR=1003): OMEGA TOO SMALL";
  const std::string unsuitable = " A MATRIX IS NOT SUITABLE FOR AMG (IDERROR=604)";
  const std::string increase = "*** WARNING: INCREASE REVLOPT ***";
  // Takes its first list by value, so joining never changes the shared expected lines, which
  // several rows use again.
  const auto cat = [](Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    Report r;
    int code, level;
    Lines lines;
  };
  // At level 0 only the message appears. At level 1 code 0 gives one dashed line, while other
  // codes open with two and normally close with one, after the advice for ACG and ABICG. ACG with
  // 604 breaks the pattern: it ends at its message, with neither advice nor a closing line. CG has
  // no text for 604, so only its three dashed lines are left at level 1 and nothing at level 0.
  const Case cases[] = {
      {Report::CG, 0, 1, {kDashes}},
      {Report::CG, 0, 0, {}},
      {Report::ACG, 0, 1, {kDashes, advice}},
      {Report::ACG, 0, 0, {}},
      {Report::ABICG, 0, 1, {kDashes, advice}},
      {Report::CG, 1001, 0, {cgStop, limit, ""}},
      {Report::CG, 1001, 1, {kDashes, kDashes, cgStop, limit, "", kDashes}},
      {Report::ACG, 1001, 0, {acgStop, limit, ""}},
      {Report::ACG, 1001, 1, {kDashes, kDashes, acgStop, limit, "", advice, kDashes}},
      {Report::BICG, 1001, 0, {bStop, limit, ""}},
      {Report::ABICG, 1001, 0, {abStop, limit, ""}},
      {Report::CG, 1002, 0, cat({cgStop}, apart)},
      {Report::ACG, 1002, 1, cat(cat({kDashes, kDashes, acgStop}, apart), {advice, kDashes})},
      {Report::BICG, 1002, 0, cat({bStop}, apart)},
      {Report::ABICG, 1002, 0, cat({abStop}, apart)},
      {Report::CG, 1003, 0, {rho}},
      {Report::ACG, 1003, 0, {rho}},
      {Report::BICG, 1003, 1, {kDashes, kDashes, omega, kDashes}},
      {Report::ABICG, 1003, 0, {omega}},
      {Report::ACG, 604, 1, {kDashes, kDashes, unsuitable}},
      {Report::ACG, 604, 0, {unsuitable}},
      {Report::ABICG, 604, 0, {unsuitable}},
      {Report::CG, 604, 1, {kDashes, kDashes, kDashes}},
      {Report::CG, 604, 0, {}},
      {Report::ACG, -1001, 0, {increase}},
      {Report::ABICG, -1001, 1, {kDashes, kDashes, increase, advice, kDashes}},
      {Report::BICG, -1001, 0, {}},
      {Report::ACG, 2001, 0, {}},
      {Report::ACG, 2001, 1, {kDashes, kDashes, advice, kDashes}},
  };
  for (const Case& c : cases) {
    // The report shows up as its enum number, so a failure of the ACG row for 1002 at level 1 is
    // traced as "1: 1002 at 1".
    SCOPED_TRACE(std::to_string(static_cast<int>(c.r)) + ": " + std::to_string(c.code) + " at " +
                 std::to_string(c.level));
    EXPECT_EQ(report(c.r, c.code, c.level), c.lines);
  }
  // Nothing at all for -99.
  for (Report r : {Report::CG, Report::ACG, Report::BICG, Report::ABICG})
    for (int code : {0, 1001, 1002, 1003, 604, -1001}) EXPECT_EQ(report(r, code, -99), Lines{});
}

TEST(AmgReports, RecommendedRange) {
  struct Case {
    float revlopw;
    const char* line;
  };
  // Both bounds are printed five characters wide with two decimals, and a number that does not fit
  // becomes five asterisks. For 95.0 the upper bound is 104.50, six characters long, so only that
  // one is starred; for 100.5 both are.
  const Case cases[] = {
      {2.2f, "RECOMMENDED VALUE FOR REVLOPT :  2.20 -  2.42"},
      {1.3f, "RECOMMENDED VALUE FOR REVLOPT :  1.30 -  1.43"},
      {95.0f, "RECOMMENDED VALUE FOR REVLOPT : 95.00 - *****"},
      {100.5f, "RECOMMENDED VALUE FOR REVLOPT : ***** - *****"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(report(Report::ACG, 0, 1, c.revlopw), (Lines{kDashes, c.line})) << c.revlopw;
}

TEST(AmgReports, FinalReport) {
  // The times and the residual use different exponent forms: 1.25 prints with a zero before the
  // point, as 0.1250000D+01, but 2.3456789e-8 with its first digit there.
  const Lines head = {kDashes, " ELAPSED CPU TIME (SEC)        = 0.1250000D+01",
                      " ELAPSED WALL CLOCK TIME (SEC) = 0.3000000D-02",
                      " RELATIVE RESIDUAL             = 2.3456789D-08"};
  const Lines tail = {" NO. OF SWEEPS                 =       42", kDashes, " "};
  // The second argument selects the two lines on the change of X, which belong between the
  // residual and the sweep count. With 0 they are left out, although 1e-5 is still passed.
  for (const int crit : {0, 1}) {
    SCOPED_TRACE(crit);
    Lines want = head;
    if (crit == 1) {
      want.push_back(" MAX[|XNEW(I)-XOLD(I)|/");
      want.push_back(" MAX{|XNEW(I)|,|XOLD(I)|}] = 1.0000000D-05");
    }
    want.insert(want.end(), tail.begin(), tail.end());
    Screen screen;
    amg::PRTTIME(0, crit, 42, 1.25f, 0.003f, 2.3456789e-8, 1e-5);
    EXPECT_EQ(screen.lines(), want);
  }
  Screen screen;
  // A first argument of -99 silences the report even with criterion 1, the case that prints the
  // most lines.
  amg::PRTTIME(-99, 1, 42, 1.25f, 0.003f, 2.3456789e-8, 1e-5);
  EXPECT_EQ(screen.text(), "");
}

}  // namespace
