// File opening, inquiry and closing on real files; file-name routines.
#include "control/fileopen.h"

#include <gtest/gtest.h>

#include <string>

#include "control/tests/consolefix.h"
#include "control/textnum.h"
#include "unitio/fio.h"

namespace {

using kortest::Console;
using kortest::slurp;
using kortest::spit;

// The inquiry results of LETTERS for a unit or a name.
std::string inquire(int unit, const std::string& name, std::string_view letters) {
  // The sevens mark results that INQUNI leaves unwritten, so a skipped letter would show up as a 7
  // in the string. The array bounds LETTERS to four characters.
  int r[4] = {7, 7, 7, 7};
  const int ios = INQUNI(unit, name, letters, " ", " ", r);
  std::string s = std::to_string(ios) + ":";
  for (size_t k = 0; k < letters.size(); ++k) s += std::to_string(r[k]);
  return s;
}

// Zero means yes and one means no: "0:01" for "EO" reads as a successful inquiry, exists, not
// open. The digits follow the order of the letters, and the unknown letter X gives 0 just as a yes
// does. With neither a unit nor a name the results are 0 too, so only the status -1 tells that
// case apart.
TEST_F(Console, InquiryResultsHaveAnInvertedSense) {
  spit(file("a.txt"), "x\n");
  EXPECT_EQ(inquire(-1, "   ", "EO"), "-1:00");
  EXPECT_EQ(inquire(-1, file("a.txt"), "EOX"), "0:010");
  EXPECT_EQ(inquire(-1, "  " + file("a.txt") + "  ", "OE"), "0:10");
  EXPECT_EQ(inquire(-1, file("none.txt"), "EO"), "0:11");
  EXPECT_EQ(inquire(30, " ", "EO"), "0:01");
  const int s[1] = {1};
  ASSERT_EQ(OPNMOD(30, file("a.txt"), s, "S", " "), 0);
  EXPECT_EQ(inquire(30, " ", "EO"), "0:00");
  // The inquiry by name finds the connection that was made through unit 30.
  EXPECT_EQ(inquire(-1, file("a.txt"), "EO"), "0:00");
  EXPECT_EQ(inquire(100000, " ", "EO"), "0:11");  // no such unit number
  CLSUNI(30, " ", " ");
}

TEST_F(Console, CloseDispositions) {
  // Status 4 (UNKNOWN) lets each round open c.txt whether the round before kept it or deleted it.
  const int s[1] = {4};
  const struct {
    const char* disp;
    int result;
    bool open, kept;
  } cases[] = {{" ", 0, false, true},  {"", 0, false, true},  {"K", 0, false, true},
               {"D", 0, false, false}, {"k", -1, true, true}, {"X", -1, true, true}};
  for (const auto& c : cases) {
    ASSERT_EQ(OPNMOD(31, file("c.txt"), s, "S", " "), 0);
    EXPECT_EQ(CLSUNI(31, " ", c.disp), c.result) << '"' << c.disp << '"';
    EXPECT_EQ(inquire(31, " ", "O"), c.open ? "0:0" : "0:1") << c.disp;
    EXPECT_EQ(exists("c.txt"), c.kept) << c.disp;
    // A rejected disposition leaves the unit connected, so this second close frees unit 31 for the
    // next round. After a successful close it does nothing.
    CLSUNI(31, " ", " ");
  }
  EXPECT_EQ(CLSUNI(32, " ", "D"), 0);  // not open: nothing to do
}

TEST_F(Console, ModeLetters) {
  spit(file("old.txt"), "old\n");
  // Each letter takes the value at its own position in v: "SAFR" with {4, 2, 2, 4} gives S = 4, A
  // = 2, F = 2 and R = 4. The lower-case "s" case shows that its value 2 is not applied, since NEW
  // would fail on the existing old.txt.
  const struct {
    const char* letters;
    int v[4];
    const char* name;
    int result;
  } cases[] = {
      {"A", {2}, "old.txt", -1},  // direct without a record length
      {"S", {3}, "", 0},          // scratch: no name needed
      {"S", {5}, "old.txt", 0},   // ignored: OLD
      {"S", {5}, "missing.txt", -1},
      {"S", {2}, "old.txt", -1},  // NEW on an existing file
      {"S", {4}, "new.txt", 0},   // UNKNOWN creates
      {"s", {2}, "old.txt", 0},   // lower-case letters are ignored
      {"S", {1}, "", -1},         // a name is needed
      {"SAFR", {4, 2, 2, 4}, "direct.bin", 0},
      {"SAFR", {4, 3, 3, 0}, "old.txt", 0},  // values out of range are ignored
  };
  for (const auto& c : cases) {
    // An empty name in the table is passed as one blank, the form in which the routines take a
    // missing name.
    const std::string name = *c.name ? file(c.name) : std::string(" ");
    EXPECT_EQ(OPNMOD(33, name, c.v, c.letters, " "), c.result) << c.letters << " " << c.name;
    CLSUNI(33, " ", " ");
  }
  EXPECT_TRUE(exists("new.txt"));
  // Direct records of 4 words, and read-only sharing.
  const int d[4] = {4, 2, 2, 4};
  ASSERT_EQ(OPNMOD(33, file("direct.bin"), d, "SAFR", " "), 0);
  const int32_t rec[4] = {1, 2, 3, 4};
  // Writing record 2 alone extends the file over record 1 as well: two records of 4 words of 4
  // bytes make the 32 bytes checked below.
  EXPECT_EQ(unitio::unitWriteDirect(33, 2, rec, sizeof rec), 0);
  CLSUNI(33, " ", " ");
  EXPECT_EQ(std::filesystem::file_size(file("direct.bin")), 32u);
  const int o[1] = {1};
  ASSERT_EQ(OPNMOD(33, file("old.txt"), o, "S", "R"), 0);
  EXPECT_NE(unitio::WRITE(33, "(A)", "no"), 0);
  CLSUNI(33, " ", " ");
  EXPECT_EQ(slurp(file("old.txt")), "old\n");
}

TEST_F(Console, OpenExisting) {
  spit(file("in.txt"), "line 1\n");
  EXPECT_EQ(OPNOLD(34, file("missing.txt"), 0, 0), -8);
  // The third argument changes how the failure is reported: 1001 turns -8 into -1 but still prints
  // the message, while 999 keeps -8 and prints nothing. The screen check at the end therefore
  // expects two "not found" lines for three failed calls.
  EXPECT_EQ(OPNOLD(34, file("missing.txt"), 1001, 0), -1);  // negative U digit
  EXPECT_EQ(OPNOLD(34, file("missing.txt"), 999, 0), -8);   // silent
  EXPECT_EQ(OPNOLD(34, file("in.txt"), 0, 0), 0);
  EXPECT_NE(unitio::WRITE(34, "(A)", "read-only"), 0);
  EXPECT_EQ(OPNOLD(35, file("in.txt"), 0, 0), -4);  // held by unit 34
  EXPECT_EQ(OPNOLD(34, file("in.txt"), 0, 0), -4);  // also by the unit itself
  CLSUNI(34, " ", " ");
  // With kUndefInt instead of 0 as the last argument the unit accepts writes, and the first one
  // replaces the old contents.
  EXPECT_EQ(OPNOLD(34, file("in.txt"), 0, kUndefInt), 0);
  EXPECT_EQ(unitio::WRITE(34, "(A)", "rewritten"), 0);
  CLSUNI(34, " ", " ");
  EXPECT_EQ(slurp(file("in.txt")), "rewritten\n");
  EXPECT_EQ(screen(), " File not found\n File not found\n File is in use\n File is in use\n");
}

TEST_F(Console, CreateWithTheOverWriteQuestion) {
  const std::string f = file("out.txt");
  const std::string ask = "New files will over-write existing file(s), continue ";
  spit(f, "old\n");
  // The answers are used up in order by the six questions below, the empty first line being the
  // default. Adding or moving a call shifts every later answer.
  keyboard("\nno\nmaybe\ny\nyes\nno\n");
  int mode = 5;  // asks, default Yes; the empty answer over-writes
  EXPECT_EQ(OPNNEW(36, f, mode, 0, 0), 0);
  EXPECT_EQ(mode, 0);
  unitio::WRITE(36, "(A)", "new");
  CLSUNI(36, " ", " ");
  EXPECT_EQ(slurp(f), "new\n");
  mode = 1;
  EXPECT_EQ(OPNNEW(36, f, mode, 0, 0), -1);  // "no"
  EXPECT_EQ(mode, 1);
  mode = 1;
  EXPECT_EQ(OPNNEW(36, f, mode, 0, 0), 0);  // "maybe" asked again, then "y"
  CLSUNI(36, " ", " ");
  // Nothing was written after the open, so the agreed over-write alone has emptied the file.
  EXPECT_EQ(slurp(f), "");
  spit(f, "kept\n");
  mode = 2;
  EXPECT_EQ(OPNNEW(36, f, mode, 0, 0), -16);  // "yes" in mode 2: nothing done
  EXPECT_EQ(mode, 0);
  mode = 2;
  EXPECT_EQ(OPNNEW(36, f, mode, 0, 0), -2);  // "no" in mode 2
  EXPECT_EQ(slurp(f), "kept\n");
  EXPECT_EQ(screen(), ask + "<default=Yes> : " + ask + "<default=No> : " + ask +
                          "<default=No> : " + ask + "<default=No> : " + ask +
                          "<default=No> : " + ask + "<default=No> : ");
}

TEST_F(Console, CreateWithoutAsking) {
  const std::string f = file("out.txt");
  spit(f, "old\n");
  int mode = 4;  // over-writes without asking
  EXPECT_EQ(OPNNEW(36, f, mode, 0, 0), 0);
  EXPECT_EQ(mode, 0);
  // The refusal comes from the connection on unit 36, which must stay open until after this call.
  EXPECT_EQ(OPNNEW(37, f, mode, 0, 0), -4);  // held by unit 36
  CLSUNI(36, " ", " ");
  EXPECT_EQ(slurp(f), "");
  mode = -1;
  EXPECT_EQ(OPNNEW(36, f, mode, 0, 0), -8);
  mode = 2;
  EXPECT_EQ(OPNNEW(36, file("fresh.txt"), mode, 0, 0), 0);  // mode 2, no file: only told
  EXPECT_EQ(mode, 1);
  EXPECT_FALSE(exists("fresh.txt"));
  mode = 0;
  EXPECT_EQ(OPNNEW(36, file("fresh.bin"), mode, 0, 8), 0);  // direct, unformatted
  const int32_t rec[2] = {5, 6};
  EXPECT_EQ(unitio::unitWriteDirect(36, 1, rec, sizeof rec), 0);
  CLSUNI(36, " ", " ");
  // The record length 8 counts words, so the 8 bytes written still fill a whole record of 8 * 4 =
  // 32 bytes.
  EXPECT_EQ(std::filesystem::file_size(file("fresh.bin")), 32u);
  EXPECT_EQ(OPNNEW(36, file("no/such/dir/x.txt"), mode, 0, 0), -1);
  EXPECT_EQ(screen(),
            " File is in use\n File exists, not allowed to over-write, re-enter\n"
            "Unable to open file, check access rights and disk space\n");
}

TEST_F(Console, AppendAfterTheLastRecord) {
  const std::string f = file("log.txt");
  spit(f, "one\ntwo\nthree\n");
  EXPECT_EQ(OPNAPN(38, f, 0, 0, 1), 0);
  unitio::WRITE(38, "(A)", "four");
  // Unit 38 is deliberately not closed first; "four" must survive the reopening and "five" must
  // follow it.
  EXPECT_EQ(OPNAPN(38, f, 0, 0, 1), 0);  // open on this unit: closed and opened again
  unitio::WRITE(38, "(A)", "five");
  EXPECT_EQ(OPNAPN(39, f, 0, 0, 1), -4);  // held by another unit: bounded
  CLSUNI(38, " ", " ");
  EXPECT_EQ(slurp(f), "one\ntwo\nthree\nfour\nfive\n");
  // The last line lacks its line end, and the append has to supply it so that "next" starts a
  // record of its own.
  spit(f, "no line end");
  EXPECT_EQ(OPNAPN(38, f, 0, 0, 1), 0);
  unitio::WRITE(38, "(A)", "next");
  CLSUNI(38, " ", " ");
  EXPECT_EQ(slurp(f), "no line end\nnext\n");
  EXPECT_EQ(OPNAPN(38, file("missing.txt"), 0, 0, 1), -8);
  // The result is 0 although the file is missing, but the message is still printed: it is the
  // third of the three expected on the screen. The last argument 1 demands an existing file, and 0
  // in the next call creates one.
  EXPECT_EQ(OPNAPN(38, file("missing.txt"), 4100, 0, 1), 0);  // negative H
  EXPECT_EQ(OPNAPN(38, file("created.txt"), 0, 0, 0), 0);
  unitio::WRITE(38, "(A)", "first");
  CLSUNI(38, " ", " ");
  EXPECT_EQ(slurp(file("created.txt")), "first\n");
  EXPECT_EQ(screen(),
            "ERROR-OPNAPN-1: Could not open file\nERROR-OPNAPN-1: Could not open file\n"
            "ERROR-OPNAPN-1: Could not open file\n");
}

TEST(FileNames, BaseName) {
  // Positions count from 1 and cover the name without directory and extension, which starts at the
  // first dot after the last separator: "name.x.y" at 10 gives 10 to 13. An empty base name gives
  // last = first - 1, as 5 and 4 for "dir/.ext", but an empty path gives 1 and 1.
  const struct {
    const char* path;
    int first, last;
  } cases[] = {{"/a.b/c.d/name.x.y", 10, 13},
               {"name", 1, 4},
               {"dir\\sub\\f.txt", 9, 9},
               {"  name.txt  ", 3, 6},
               {"dir/.ext", 5, 4},
               {"a.b/", 5, 4},
               {"", 1, 1},
               {"job_k.out", 1, 5}};
  for (const auto& c : cases) {
    int first = 0, last = 0;
    FILBAS(c.path, first, last);
    EXPECT_EQ(first, c.first) << c.path;
    EXPECT_EQ(last, c.last) << c.path;
  }
}

TEST(FileNames, CheckAndLowerCase) {
  // Only the part after the last separator is lower-cased, and a nonzero status does not prevent
  // it: "/Abs/Job" returns -2 and still becomes "/Abs/job". Flag 1 admits the leading digit that
  // flag 0 rejects with -1.
  const struct {
    int flags;
    const char* name;
    const char* after;
    int status;
  } cases[] = {{2, "Dir/File.TXT", "Dir/file.txt", 0},
               {2, "/Abs/Job", "/Abs/job", -2},
               {2, "job.", "job.", -16},
               {2, "a.b.c", "a.b.c", -4},
               {2, "dir/.ext", "dir/.ext", -8},
               {0, "1abc", "1abc", -1},
               {1, "1abc", "1abc", 0},
               {0, "$X", "$x", 0},
               {0, ".Hidden", ".hidden", 0},
               {2, "C:\\Work\\Job.OUT", "C:\\Work\\job.out", 0},
               {0, "  Name", "  name", 0}};
  for (const auto& c : cases) {
    std::string name = c.name;
    // No case expects 9, so a status left unset fails the check.
    int st = 9;
    CHKFNM(c.flags, std::span<char>(name.data(), name.size()), st);
    EXPECT_EQ(name, c.after) << c.name;
    EXPECT_EQ(st, c.status) << c.name;
  }
}

TEST(FileNames, SeparatorAppended) {
  char t[8] = {'d', 'i', 'r', ' ', ' ', ' ', ' ', ' '};
  int len = 3;
  ADDBSL(t, len);
  EXPECT_EQ(len, 4);
  EXPECT_EQ(std::string(t, 4), "dir/");
  ADDBSL(t, len);
  EXPECT_EQ(len, 4);
  // A backslash counts as a separator too, so nothing is added after it.
  t[3] = '\\';
  ADDBSL(t, len);
  EXPECT_EQ(len, 4);
  // The last character is a blank, not a separator, so only the full buffer keeps the length at 8.
  len = 8;
  ADDBSL(t, len);  // no room left
  EXPECT_EQ(len, 8);
}

}  // namespace
