/*
 * Checks the text side of the refinement library: how a message is trimmed, which hook slot it
 * reaches, and that an error status comes back whether or not a hook listens. A Capture in scope
 * records what RMSGI, RMSGE and RMSGW deliver, so each test declares it before the calls it
 * observes. LENTRM is tested directly on its in/out length. The status test instead runs DECBIT,
 * PLMND, MNGC and MNG under NoHooks, where the return code is the sole signal.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meshops/tetrefine.h"
#include "tetrefine_capture.h"
#include "tetrefine_int.h"

namespace {

using refinetest::Capture;
using refinetest::Message;

TEST(TetRefineLentrm, TrimsToTheLastNonBlankBeforeTheFirstNul) {
  struct Case {
    std::string name;
    // Cases with a NUL pass an explicit length to std::string, since the plain literal constructor
    // would stop at the NUL.
    std::string text;  // may hold NULs inside
    int l, b, r;
    int expected;
  };
  // When the scan finds only blanks, the result is one below its lowest position: "a" padded to 6
  // with B = 3 gives 2. B above R pulls that position down to R, so "ab  x" with R = 3 gives 2 as
  // well.
  const std::vector<Case> cases = {
      {"NUL at position 1 counts one position", std::string("\0abc", 4), 4, 1, 132, 1},
      {"NUL inside ends the text", std::string("ab  \0cd", 7), 7, 1, 132, 2},
      {"no NUL: trailing blanks go", "abc   ", 6, 1, 132, 3},
      {"all blank gives 0", "      ", 6, 1, 132, 0},
      {"R below 1 is raised to 1", "abc", 3, 1, -5, 1},
      {"R cuts the scan start", "abcdef", 6, 1, 4, 4},
      {"B above R scans R alone: non-blank there", "abc", 3, 9, 3, 3},
      {"B above R scans R alone: blank there", "ab  x", 5, 9, 3, 2},
      {"B bounds the scan from below", "a     ", 6, 3, 6, 2},
      {"the last non-blank above the bound wins", "abc d ", 6, 2, 6, 5},
  };
  for (const Case& c : cases) {
    // LENTRM overwrites its last argument with the trimmed length, so it gets a copy of the const
    // case's value.
    int r = c.r;
    LENTRM(c.text.c_str(), c.l, c.b, r);
    EXPECT_EQ(r, c.expected) << c.name;
  }
}

TEST(TetRefineMessages, EachRoutineReachesItsOwnSlotTrimmedWithItsNul) {
  Capture cap;
  RMSGI("info line   ");
  RMSGE("error line");
  RMSGW("warning line ");
  const std::vector<Message> expected = {
      {'I', "info line", -1}, {'E', "error line", 0}, {'W', "warning line", -1}};
  EXPECT_EQ(cap.messages, expected);
}

TEST(TetRefineMessages, BlankTextsLongTextsAndTextsWithNul) {
  Capture cap;
  // An all-blank text still arrives as one blank, not as an empty string.
  const std::string blanks(132, ' ');
  RMSGI(blanks.c_str());
  // Eight characters over the 132 that are delivered, so the tail must be cut.
  std::string long_text(140, 'x');
  RMSGE(long_text.c_str());
  RMSGW("ERROR mesh corrupt\0 and more");
  ASSERT_EQ(cap.messages.size(), 3u);
  EXPECT_EQ(cap.messages[0].text, " ");
  EXPECT_EQ(cap.messages[1].text, std::string(132, 'x'));
  EXPECT_EQ(cap.messages[2].text.size(), 18u);
  EXPECT_EQ(cap.messages[2].text, "ERROR mesh corrupt");
}

TEST(TetRefineMessages, EmptySlotsDropTheirMessages) {
  Capture cap;
  // Replaces the three slots with null while the context still points at cap, so a message that
  // got through would show up there.
  TetRefineSetHooks(nullptr, nullptr, nullptr, &cap);
  RMSGI("a");
  RMSGE("b");
  RMSGW("c");
  EXPECT_TRUE(cap.messages.empty());
}

// Every text of the library, as a user reads it, through the routine of its slot. The texts the
// routines compose (node number, point, counts) are checked where those routines are tested.
TEST(TetRefineMessages, EveryFixedTextArrivesWhole) {
  namespace t = tetrefine::text;
  struct Row {
    const char* libraryText;
    char slot;
    // Spelled out again rather than taken from the library constant, so a changed constant fails
    // here.
    const char* seen;
  };
  const std::vector<Row> rows = {
      {t::kRctfac, 'E', "ERROR RCTFAC: mesh corruption"},
      {t::kRefelmInput, 'E', "ERROR in inputs to refelm routine"},
      {t::kRefelmDuring, 'E', "ERROR during refelm"},
      {t::kMeshCorrupt, 'E', "ERROR mesh corrupt"},
      {t::kSplelm, 'E', "SPLELM: Mesh refinement programming error"},
      {t::kInterface, 'W', "WARNING: Interface being split."},
      {t::kMngLlmndad, 'E', "ERROR MNG: Length of llmndad incorrect"},
      {t::kMngLirn, 'E', "ERROR MNG: Length of lirn incorrect"},
      {t::kMngcLlmndad, 'E', "ERROR MNGC: Length of llmndad incorrect"},
      {t::kMngcTooMany, 'E', "ERROR TRMNGC: Too many connnected nodes"},
      {t::kPlmndLlmndad, 'E', "ERROR PLMND: Length of llmndad incorrect"},
      {t::kPlmndList, 'E', "ERROR PLMND: Length of list incorrect"},
      {t::kRule, 'I', "--------------------------------------------------"},
      {t::kGenfac, 'E', "PROGRAMMING ERROR: genfac cannot be called if a tet has four wall nodes"},
      {t::kTrrnum, 'E', "ERROR TRRNUM: Duplicate node numbers"},
      {t::kMrgnod, 'E', "ERROR: MRGNOD. Mesh corruption."},
      {t::kDecbit, 'E', "Programming Error: DECBIT, decoding limit exceeded"},
      {t::kEdgcodBoth, 'E', "ERROR EDGCOD: Edge marked in both rows"},
  };
  for (const Row& row : rows) {
    // A new Capture for each row keeps the count at 1 and the message at index 0.
    Capture cap;
    if (row.slot == 'I') RMSGI(row.libraryText);
    if (row.slot == 'E') RMSGE(row.libraryText);
    if (row.slot == 'W') RMSGW(row.libraryText);
    ASSERT_EQ(cap.messages.size(), 1u) << row.seen;
    EXPECT_EQ(cap.messages[0].slot, row.slot) << row.seen;
    EXPECT_EQ(cap.messages[0].text, row.seen);
  }
}

TEST(TetRefineMessages, ComposedTexts) {
  EXPECT_EQ(tetrefine::collapsedNodeText(17),
            "Mesh collapsed at node: " + std::string(8, ' ') + "17");
  // Each coordinate takes 12 columns with a four-digit mantissa below 1: 1.23456 rounds to
  // 0.1235E+01.
  EXPECT_EQ(tetrefine::invertedText(1.23456f, -0.5f, 1e-3f),
            "Inverted element found near point: [  0.1235E+01 -0.5000E+00  0.1000E-02]");
  // The count is right-aligned in 8 columns: six blanks before 42, seven before 7.
  EXPECT_EQ(tetrefine::intLine(tetrefine::text::kNewNodesFmt, 42),
            "Number of new nodes = " + std::string(6, ' ') + "42");
  EXPECT_EQ(tetrefine::intLine(tetrefine::text::kRemovedFmt, 7),
            "Number of nodes removed = " + std::string(7, ' ') + "7");
}

TEST(TetRefineMessages, RoutinesReturnTheirStatusWithNoHookSet) {
  refinetest::NoHooks quiet;
  const int nodes[4] = {1, 2, 3, 4};
  int flags[6], nsub = 0, type = 0, ierr = 0;
  // Codes use six bits, one per edge, so 63 is the largest and 64 the first refused.
  DECBIT(64, nodes, flags, nsub, type, ierr);
  EXPECT_EQ(ierr, 1);
  const int elem[4] = {1, 2, 3, 4}, one = 1, four = 4, five = 5, six = 6;
  int lmnd[4], lmndad[6], work[4];
  // The pointer array for 4 nodes needs length 4 + 1 = 5; passing 6 gives status 3.
  PLMND(lmnd, lmndad, work, elem, one, four, one, one, four, six, four, ierr);
  EXPECT_EQ(ierr, 3);
  PLMND(lmnd, lmndad, work, elem, one, four, one, one, four, five, four, ierr);
  // Must succeed, because the calls below take the lists this one filled.
  ASSERT_EQ(ierr, 0);
  int iblk = 0, ntot = 0;
  MNGC(elem, lmnd, lmndad, &iblk, ntot, four, six, one, four, one, four, one, four, ierr);
  EXPECT_EQ(ierr, 3);
  int rowbeg[5], col[16];
  // Here the length of lmndad is the correct 5, while the length passed ahead of ntot is 6 instead
  // of 5.
  MNG(elem, rowbeg, col, lmnd, lmndad, &iblk, six, ntot, four, five, one, four, one, one, one, four,
      ierr);
  EXPECT_EQ(ierr, 3);
}

}  // namespace
