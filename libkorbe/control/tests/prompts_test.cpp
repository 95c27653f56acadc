// Prompts and menus on a scripted keyboard, the line reader and the searches of a text unit.
#include "control/prompts.h"

#include <gtest/gtest.h>

#include <string>

#include "control/engstop.h"
#include "control/tests/consolefix.h"
#include "control/textnum.h"

namespace {

using kortest::Console;

// Drives the prompt routines and text searches with prepared input, then checks three things
// together: the returned value, the status word and the exact screen text. Calls within a test
// share one input position, so a refused or repeated answer uses up lines that later calls would
// otherwise get. The screen text also accumulates over a test, which is why the expected strings
// hold the prompts of earlier calls as well. Inserting or reordering a call therefore changes what
// the calls after it read and print.
constexpr int kKey = 5;
// Results of RDMENU are positions in this blank-separated list counted from 1, so X gives 13 and ?
// gives 14; 0 means no choice. Reordering the entries changes the numbers expected below.
constexpr std::string_view kMenu = "K S C D A P T M N F L I X ?";

TEST_F(Console, MenuWithoutTheListShown) {
  keyboard("\nx\nQ\nst\n?\n");
  int st = 0;
  EXPECT_EQ(RDMENU(kKey, " ", kMenu, "K", 3, 0, st), 1);  // empty answer: the default
  EXPECT_EQ(st, 0);
  EXPECT_EQ(RDMENU(kKey, " ", kMenu, "K", 3, 0, st), 13);
  // Option 3 is 1 (ask again after a refusal) plus 2 (leave out the list). This one call therefore
  // reads three lines and prints three of the five prompts expected below.
  EXPECT_EQ(RDMENU(kKey, " ", kMenu, "K", 3, 0, st), 14);  // Q and ST refused, then ?
  const std::string p = "Select <default=K> : ";
  EXPECT_EQ(screen(), p + p + p + "Invalid entry.\n" + p + "Invalid entry.\n" + p);
}

TEST_F(Console, MenuLayouts) {
  keyboard("k\nk\nk\nk\n");
  int st = 0;
  EXPECT_EQ(RDMENU(kKey, " ", kMenu, "K", 1, 0, st), 1);
  // With the list, this 54-character text would make a prompt of 99 characters, so the list is
  // dropped and the default shrinks to <K>.
  EXPECT_EQ(
      RDMENU(kKey, "Choose the next action for this restarted analysis run", kMenu, "K", 1, 0, st),
      1);
  EXPECT_EQ(RDMENU(kKey, "Next", "ALPHA BETA", " ", 0, 0, st), 0);  // no default, no match
  EXPECT_EQ(st, -2);
  // The text is cut to 57 characters; with the 15 of the default and colon the prompt ends at 72.
  EXPECT_EQ(RDMENU(kKey, std::string(80, 'p'), kMenu, "K", 3, 0, st), 1);
  EXPECT_EQ(screen(),
            "Select (K S C D A P T M N F L I X ?) <default=K> : "
            "Choose the next action for this restarted analysis run <K> : "
            "Next (ALPHA BETA) : Invalid entry.\n" +
                std::string(57, 'p') + " <default=K> : ");
}

TEST_F(Console, MenuFailures) {
  keyboard("\n");
  int st = 0;
  // A blank menu fails before anything is read, so the single empty line is still there for the
  // next call.
  EXPECT_EQ(RDMENU(kKey, " ", "   ", "K", 1, 0, st), 0);
  EXPECT_EQ(st, -1);
  EXPECT_EQ(RDMENU(kKey, " ", "A B", " ", 0, 99, st), 0);  // empty answer, no default, quiet
  EXPECT_EQ(st, -3);
  // End of input is not an empty answer: default A is not taken and the result is 0.
  EXPECT_EQ(RDMENU(kKey, " ", "A B", "A", 3, 0, st), 0);  // end of input ends the repetition
  EXPECT_EQ(st, -2);
  EXPECT_EQ(screen(),
            "ERROR-RDMENU-1, invalid menu, contact Zikwaren\n"
            "Select (A B) : "
            "Select <default=A> : Invalid entry.\n");
}

TEST_F(Console, YesNoAnswers) {
  keyboard("y\nY\nyes\nno\nn\n\n\n");
  int st = 0;
  for (bool want : {true, true, true, false, false})
    EXPECT_EQ(YESNO(kKey, "Continue", "N", 1, 0, st), want);
  // The default is matched like an answer and shown spelled out, so "yes" appears as Yes, just as
  // "N" appears as No.
  EXPECT_TRUE(YESNO(kKey, "Continue", "yes", 1, 0, st));  // empty: the default
  EXPECT_FALSE(YESNO(kKey, "Continue", "", 0, 99, st));   // no default
  EXPECT_EQ(st, -3);
  const std::string s = screen();
  // The first prompt has 33 characters and typed input is not echoed, so the second prompt follows
  // directly with its first 7.
  EXPECT_EQ(s.substr(0, 40), "Continue (Yes No) <default=No> : Continu");
  EXPECT_NE(s.find("Continue (Yes No) <default=Yes> : "), std::string::npos);
}

TEST_F(Console, RealsWithinBounds) {
  keyboard("1.5\n1.0000001\n0.2 0.3\n\n0\n1\n0.5\n");
  int st = 0;
  // 1.5 is refused and asked again, but 1.0000001, one float step above the limit, passes: the
  // bounds carry a small tolerance.
  EXPECT_FLOAT_EQ(RDREAL(kKey, "Enter Value", 0.0f, 1.0f, 0.5f, 1, 0, st), 1.0000001f);
  EXPECT_EQ(st, 0);
  EXPECT_FLOAT_EQ(RDREAL(kKey, "Enter Value", 0.0f, 1.0f, 0.5f, 0, 0, st), 0.5f);
  EXPECT_EQ(st, -1);  // two numbers refused
  EXPECT_FLOAT_EQ(RDREAL(kKey, "Enter Value", 0.0f, 1.0f, 0.5f, 0, 0, st), 0.5f);
  EXPECT_EQ(st, 0);  // empty line: the default
  // Exclusive bounds (4 + 8) repeating: 0 and 1 are refused.
  EXPECT_FLOAT_EQ(RDREAL(kKey, "x", 0.0f, 1.0f, kUndefReal, 13, 0, st), 0.5f);
  const std::string p = "Enter Value [0.0:1.0] <default=0.5> : ";
  EXPECT_EQ(screen(), p + "Invalid entry.\n" + p + p + "Invalid entry.\n" + p +
                          "x (0.0:1.0) : Invalid entry.\nx (0.0:1.0) : Invalid entry.\n"
                          "x (0.0:1.0) : ");
}

TEST_F(Console, RealPromptForms) {
  keyboard("\n\n\n5\n");
  int st = 0;
  // An undefined bound prints as a blank beside a round bracket, and an undefined default leaves
  // an empty answer nothing to fall back on, hence status -3.
  EXPECT_FLOAT_EQ(RDREAL(kKey, " ", 1.0f, kUndefReal, kUndefReal, 0, 0, st), kUndefReal);
  EXPECT_EQ(st, -3);
  EXPECT_FLOAT_EQ(RDREAL(kKey, "Tol", kUndefReal, kUndefReal, 2.0e10f, 2, 99, st), 2.0e10f);
  EXPECT_FLOAT_EQ(RDREAL(kKey, "Tol", 0.0f, 1.0f, 0.25f, 2, 99, st), 0.25f);  // range left out
  EXPECT_FLOAT_EQ(RDREAL(kKey, "Big", kUndefReal, 1.0f, kUndefReal, 0, 0, st), 5.0f);
  EXPECT_EQ(st, -2);  // out of range: the value is returned all the same
  EXPECT_EQ(screen(),
            "Enter [1.0: ) : Invalid entry.\n"
            "Tol <default=2.0000D+10> : "
            "Tol <default=0.25> : "
            "Big ( :1.0] : Invalid entry.\n");
}

TEST_F(Console, IntegersRoundedAndBounded) {
  keyboard("-1\n3.6\n7\n");
  int st = 0;
  // -1 is below the minimum and asked again; 3.6 is rounded to the nearest integer, not truncated.
  EXPECT_EQ(RDINTG(kKey, "Step", 0, kUndefInt, kUndefInt, 1, 0, st), 4);
  EXPECT_EQ(st, 0);
  // The result is the refused 7, not the default 2, so only the status tells a caller that the
  // value is not valid.
  EXPECT_EQ(RDINTG(kKey, "Step", 0, 7, 2, 8 + 1, 0, st), 7);  // 7 excluded, then end of input
  EXPECT_EQ(st, -2);
  EXPECT_EQ(screen(),
            "Step [0: ) : Invalid entry.\nStep [0: ) : "
            "Step [0:7) <default=2> : Invalid entry.\nStep [0:7) <default=2> : Invalid entry.\n");
}

// RDINT2 prompts with the given length of its text: "Step 2" cut to 4 reads as "Step".
TEST_F(Console, IntegerWithThePromptLengthGiven) {
  keyboard("5\n");
  int st = 0;
  EXPECT_EQ(RDINT2(kKey, "Step 2", 4, 0, 9, kUndefInt, 1, 0, st), 5);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(screen(), "Step [0:9] : ");
}

TEST_F(Console, TextAnswers) {
  keyboard("much too long\nshort\n");
  char a[80];
  int st = 0;
  // An answer longer than the 8 characters allowed is refused, not cut.
  EXPECT_EQ(RDTEXT(kKey, " ", 8, 1, 0, st, a), 5);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(std::string(a, 5), "short");
  EXPECT_EQ(screen(), "Enter: Invalid entry.\nEnter: ");
}

TEST_F(Console, StopAtAnyPrompt) {
  keyboard("STOP please\n");
  int st = 0;
  // The stop leaves RDMENU as an exception, so the repeat option never sees the answer. Only the
  // first four columns count; the text after STOP is ignored.
  EXPECT_THROW(RDMENU(kKey, " ", kMenu, "K", 3, 0, st), EngineStop);
  EXPECT_EQ(screen(), "Select <default=K> : STOP READ\n");
  keyboard("stop\n");
  char a[10];
  try {
    RDLINE(kKey, st, a);
    ADD_FAILURE() << "no stop";
  } catch (const EngineStop& s) {
    EXPECT_EQ(s.status(), 1);
  }
  keyboard(" STOP\nStop\n");  // not in columns 1 to 4, other case
  EXPECT_EQ(RDLINE(kKey, st, a), 5);
  EXPECT_EQ(RDLINE(kKey, st, a), 4);
}

TEST_F(Console, LineReader) {
  keyboard("a\tb \r\n" + std::string(90, 'z') + "\n");
  char a[100];
  int st = 0;
  // The tab becomes a blank, while the carriage return and trailing blank are not counted. On
  // success RDLINE sets the status to the length, whereas GETLIN sets it to 0.
  EXPECT_EQ(RDLINE(kKey, st, a), 3);
  EXPECT_EQ(st, 3);
  EXPECT_EQ(std::string(a, 4), "a b ");
  EXPECT_EQ(RDLINE(kKey, st, a), 90);  // still returned after the warning
  EXPECT_EQ(RDLINE(kKey, st, a), 0);
  EXPECT_EQ(st, -1);
  EXPECT_EQ(screen(), " *****TOO MANY CHARACTERS, POSSIBLE ERRORS MAY OCCUR RE-ENTER\n");
  textFile(51, "long.txt", std::string(90, 'z') + "\n");
  EXPECT_EQ(RDLINE(51, st, a), 90);  // no warning for other units
  char small[5];
  textFile(51, "cut.txt", "abcdefgh\n");
  // A line longer than the caller's array is cut to its size, here 5 of 8 characters.
  EXPECT_EQ(RDLINE(51, st, small), 5);
  EXPECT_EQ(RDLINE(52, st, small), 0);  // not connected: a read error
  EXPECT_EQ(st, -2);
}

TEST_F(Console, VerifyEchoesKeyboardLines) {
  engineState().LIBSTA.IVERIF = kTrue;
  keyboard("typed   \n");
  char a[20];
  int st = 0;
  GETLIN(kKey, a, st);
  EXPECT_EQ(st, 0);
  textFile(51, "other.txt", "not echoed\n");
  GETLIN(51, a, st);
  EXPECT_EQ(screen(), "typed\n");
}

TEST_F(Console, FindPattern) {
  textFile(51, "listing.txt",
           " LOAD STEP  . . 1\n"
           " load step  . . x\n"
           " LOAD STEP  . . 2 , 7.5\n"
           " LOWEST 0 0 3.5 4\n"
           " only words LOWEST\n");
  float v[kMaxNums];
  char line[40];
  int st = 0;
  // Number -2 asks for the last number on the matching line, -1 for the first that is not zero,
  // and a positive n for the nth. Each search goes on after the line matched before.
  EXPECT_FLOAT_EQ(FNDPAT(51, "LOAD STEP  . .", "CD", -2, v, line, 999, st), 1.0f);
  // Without CD the lower-case line matches too, but holds no number: passed over.
  EXPECT_FLOAT_EQ(FNDPAT(51, "load step", " ", -2, v, line, 999, st), 7.5f);
  EXPECT_FLOAT_EQ(v[0], 2.0f);
  EXPECT_FLOAT_EQ(FNDPAT(51, "LOWEST", "CD", -1, v, line, 999, st), 3.5f);
  EXPECT_EQ(std::string(line, 17), " LOWEST 0 0 3.5 4");
  EXPECT_FLOAT_EQ(FNDPAT(51, "LOWEST", "CD", 2, v, line, 999, st), 0.0f);
  EXPECT_EQ(st, 0);  // the next line has no number 2: 0.0
  EXPECT_EQ(screen(), "");
  // The line with the numbers has already been passed, so without the rewind this search would not
  // find it again.
  unitio::unitRewind(51);
  EXPECT_FLOAT_EQ(FNDPAT(51, "LOWEST", "CD", 4, v, line, 999, st), 4.0f);
  EXPECT_FLOAT_EQ(FNDPAT(51, "x", "", 21, v, line, 0, st), 0.0f);
  EXPECT_EQ(st, -10);
  EXPECT_FLOAT_EQ(FNDPAT(51, "x", "", 0, v, line, 4000 + 500, st), 0.0f);
  EXPECT_EQ(st, 0);  // negative H: status reset, message still written
  EXPECT_EQ(screen(),
            " Error code:      -10 searching for pattern:\nx\n"
            " Error code:       -1 searching for pattern:\nx\n");
}

TEST_F(Console, FindPatternWithoutNumbersReachesTheEnd) {
  textFile(51, "words.txt", "MARK one\nMARK two\nother\n");
  float v[kMaxNums];
  char line[40];
  int st = 0;
  EXPECT_FLOAT_EQ(FNDPAT(51, "MARK", "CD", -2, v, line, 0, st), 0.0f);
  EXPECT_EQ(st, -1);
  EXPECT_FLOAT_EQ(FNDPAT(51, "MARK", "CD", -1, v, line, 0, st), 0.0f);
  EXPECT_EQ(st, -1);
  // A matching line whose numbers are all zero ends the search with -300, which keeps it apart
  // from reaching the end of the file, -1.
  textFile(51, "zeros.txt", "MARK 0 0.0\n");
  EXPECT_FLOAT_EQ(FNDPAT(51, "MARK", "CD", -1, v, line, 0, st), 0.0f);
  EXPECT_EQ(st, -300);
}

TEST_F(Console, NextLineWithNumbers) {
  textFile(54, "summary.txt",
           "  STEP  LOAD  ITER\n"
           "\n"
           "1 2 3\n"
           "1 2 3 4 x y z\n"
           "5 6 7 8 9 z\n"
           "5\n");
  float v[kMaxNums];
  int nums = 0, st = 0;
  // The line needs at least 4 numbers and at most 1 word. "1 2 3" has too few numbers and "1 2 3 4
  // x y z" too many words, so "5 6 7 8 9 z" is taken and its length 11 returned.
  EXPECT_EQ(RDNXTN(54, " ", 4, 1, nums, v, 999, st), 11);
  EXPECT_EQ(nums, 5);
  EXPECT_FLOAT_EQ(v[4], 9.0f);
  EXPECT_EQ(RDNXTN(54, " ", 1, 0, nums, v, 999, st), 1);  // "5": one number, no word
  EXPECT_EQ(nums, 1);
  EXPECT_EQ(RDNXTN(54, " ", 1, 0, nums, v, 0, st), 0);
  EXPECT_EQ(st, -1);
  EXPECT_EQ(screen(), " Unexpected EOF, aborting\n");
}

}  // namespace
