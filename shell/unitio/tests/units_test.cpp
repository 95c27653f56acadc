// The unit table on temporary files: open status matrix, close, inquiry, positioning and the
// three record forms.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/envguard.h"
#include "testsupport/files.h"
#include "testsupport/tempdir.h"
#include "unitio/fio.h"
#include "unitio/units.h"

using namespace unitio;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

class Units : public ::testing::Test {
 protected:
  void TearDown() override { unitCloseAll(); }
  testsupport::TempDir dir{"unitio_test."};
  bool exists(const std::string& f) { return std::filesystem::exists(f); }
  int openText(int unit, const std::string& f, FileStatus st = FileStatus::Unknown) {
    OpenRequest s;
    s.file = f;
    s.status = st;
    return unitOpen(unit, s);
  }
  // How to open a new unformatted direct-access file of records of `recl` words.
  OpenRequest directFile(const std::string& name, int recl) {
    OpenRequest s;
    s.file = dir.file(name);
    s.form = FileForm::Unformatted;
    s.access = FileAccess::Direct;
    s.recl = recl;
    return s;
  }
  std::vector<std::string> readAll(int unit) {
    std::vector<std::string> out;
    std::string_view rec;
    while (unitReadLine(unit, rec) == 0) out.emplace_back(rec);
    return out;
  }
};

}  // namespace

TEST_F(Units, OpenStatusMatrix) {
  struct Case {
    FileStatus status;
    bool fileThere;
    int ios;
    bool fileAfterClose;
  } cases[] = {
      {FileStatus::Old, true, 0, true},
      {FileStatus::Old, false, IOS_NOTFOUND, false},
      {FileStatus::New, true, IOS_EXISTS, true},
      {FileStatus::New, false, 0, true},
      {FileStatus::Unknown, true, 0, true},
      {FileStatus::Unknown, false, 0, true},
      {FileStatus::Scratch, true, 0, true},   // the name is not used
      {FileStatus::Scratch, false, 0, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string f = dir.file("m" + std::to_string(n++));
    if (c.fileThere) writeFile(f, "keep me\n");
    OpenRequest s;
    s.file = f;
    s.status = c.status;
    EXPECT_EQ(unitOpen(10, s), c.ios) << n;
    UnitInfo ui;
    unitInquire(10, ui);
    EXPECT_EQ(ui.opened, c.ios == 0) << n;
    EXPECT_EQ(unitClose(10), 0) << n;
    EXPECT_EQ(exists(f), c.fileAfterClose) << n;
    if (c.fileThere) {
      EXPECT_EQ(readFile(f), "keep me\n") << n;  // open and close change nothing
    }
  }
  OpenRequest blank;
  blank.file = "   ";
  EXPECT_EQ(unitOpen(10, blank), IOS_BADNAME);
  OpenRequest direct;
  direct.file = dir.file("d");
  direct.access = FileAccess::Direct;
  direct.form = FileForm::Unformatted;
  EXPECT_EQ(unitOpen(10, direct), IOS_BADRECL);
  EXPECT_FALSE(exists(dir.file("d")));
  OpenRequest dirAsFile;
  std::string dirName = dir.path();
  dirAsFile.file = dirName;
  dirAsFile.readOnly = true;
  dirAsFile.status = FileStatus::Old;
  EXPECT_EQ(unitOpen(10, dirAsFile), IOS_OPENFAIL);
  EXPECT_EQ(unitOpen(-1, blank), IOS_BADUNIT);
  EXPECT_EQ(unitOpen(kMaxUnit + 1, blank), IOS_BADUNIT);
}

TEST_F(Units, CloseKeepDeleteAndScratch) {
  std::string f = dir.file("job.out");
  ASSERT_EQ(openText(8, f, FileStatus::New), 0);
  WRITE(8, "(A)", "line");
  EXPECT_EQ(unitClose(8, CloseDisp::Keep), 0);
  EXPECT_EQ(readFile(f), "line\n");
  ASSERT_EQ(openText(8, f, FileStatus::Old), 0);
  EXPECT_EQ(unitClose(8, CloseDisp::Delete), 0);
  EXPECT_FALSE(exists(f));
  EXPECT_EQ(unitClose(8), 0);  // not connected: nothing to do
  EXPECT_EQ(unitClose(8, CloseDisp::Delete), 0);

  // A scratch file leaves nothing behind in the temporary directory, even while open.
  OpenRequest s;
  s.status = FileStatus::Scratch;
  s.form = FileForm::Unformatted;
  {
    const testsupport::EnvGuard tmp("TMPDIR", dir.path());
    ASSERT_EQ(unitOpen(30, s), 0);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  int words[3] = {1, 2, 3}, back[3] = {};
  ASSERT_EQ(unitWriteUnf(30, words, sizeof words), 0);
  ASSERT_EQ(unitRewind(30), 0);
  ASSERT_EQ(unitReadUnf(30, back, sizeof back), 0);
  EXPECT_EQ(back[2], 3);
  UnitInfo ui;
  unitInquire(30, ui);
  EXPECT_TRUE(ui.scratch);
  EXPECT_EQ(ui.name, "");
  EXPECT_EQ(unitClose(30, CloseDisp::Keep), IOS_SCRATCHKEEP);
  unitInquire(30, ui);
  EXPECT_FALSE(ui.opened);
}

TEST_F(Units, InquireByUnitAndByName) {
  std::filesystem::create_directory(dir.file("sub"));
  std::string f = dir.file("sub/a.dat");
  ASSERT_EQ(openText(21, f + "   "), 0);  // trailing blanks of a fixed-length name
  UnitInfo ui;
  ASSERT_EQ(unitInquire(21, ui), 0);
  EXPECT_TRUE(ui.exists);
  EXPECT_TRUE(ui.opened);
  EXPECT_EQ(ui.name, f);
  EXPECT_EQ(ui.canonical, std::filesystem::canonical(f).string());
  ASSERT_EQ(unitInquire(22, ui), 0);
  EXPECT_TRUE(ui.exists);
  EXPECT_FALSE(ui.opened);
  unitInquire(-3, ui);
  EXPECT_FALSE(ui.exists);
  unitInquire(6, ui);
  EXPECT_TRUE(ui.opened);  // preconnected

  FileInfo fi;
  // Another spelling of the same file.
  ASSERT_EQ(fileInquire(dir.file("sub/../sub/./a.dat"), fi), 0);
  EXPECT_TRUE(fi.exists);
  EXPECT_TRUE(fi.opened);
  EXPECT_EQ(fi.unit, 21);
  ASSERT_EQ(fileInquire(dir.file("sub/b.dat"), fi), 0);
  EXPECT_FALSE(fi.exists);
  EXPECT_FALSE(fi.opened);
  EXPECT_EQ(fi.unit, -1);
  EXPECT_EQ(fileInquire("   ", fi), IOS_BADNAME);

  // The same file on a second unit is refused; on the same unit it is re-opened.
  EXPECT_EQ(openText(23, dir.file("sub/./a.dat")), IOS_INUSE);
  EXPECT_EQ(openText(21, f), 0);

  // A connected file removed behind the table's back: gone, but still connected.
  std::filesystem::remove(f);
  ASSERT_EQ(fileInquire(f, fi), 0);
  EXPECT_FALSE(fi.exists);
  EXPECT_TRUE(fi.opened);
  EXPECT_EQ(fi.unit, 21);
}

TEST_F(Units, ReadWriteRewindAndEndOfFile) {
  std::string f = dir.file("t.txt");
  ASSERT_EQ(openText(9, f), 0);
  for (int i = 1; i <= 3; ++i) ASSERT_EQ(WRITE(9, "(I3)", i), 0);
  ASSERT_EQ(unitRewind(9), 0);
  int v = 0;
  EXPECT_EQ(READ(9, "(I3)", v), 0);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(readAll(9), (std::vector<std::string>{"  2", "  3"}));
  std::string_view rec;
  EXPECT_EQ(unitReadLine(9, rec), IOS_END);
  EXPECT_EQ(READ(9, "(I3)", v), IOS_END);

  // Read-only units refuse writes; transfers of the wrong kind are refused.
  unitClose(9);
  OpenRequest ro;
  ro.file = f;
  ro.status = FileStatus::Old;
  ro.readOnly = true;
  ASSERT_EQ(unitOpen(9, ro), 0);
  EXPECT_EQ(WRITE(9, "(I3)", 4), IOS_READONLY);
  EXPECT_EQ(unitWriteUnf(9, &v, 4), IOS_WRONGFORM);
  EXPECT_EQ(unitReadDirect(9, 1, &v, 4), IOS_WRONGACCESS);
  EXPECT_EQ(WRITE(44, "(I3)", 4), IOS_NOTCONN);
  EXPECT_EQ(readFile(f), "  1\n  2\n  3\n");

  // Carriage returns of foreign line ends are dropped.
  writeFile(f, "a\r\nb\r\n");
  unitClose(9);
  ASSERT_EQ(openText(9, f, FileStatus::Old), 0);
  EXPECT_EQ(readAll(9), (std::vector<std::string>{"a", "b"}));
}

// A write after a rewind, a backspace or a read cuts the file behind the new record.
TEST_F(Units, WriteTruncatesBehindTheNewRecord) {
  std::string f = dir.file("trunc.txt");
  auto fill = [&](int n) {
    unitClose(9);
    std::string text;
    for (int i = 1; i <= n; ++i) text += "line" + std::to_string(i) + "\n";
    writeFile(f, text);
    ASSERT_EQ(openText(9, f, FileStatus::Old), 0);
  };
  std::string_view rec;

  fill(5);  // read two, backspace one, write
  unitReadLine(9, rec);
  unitReadLine(9, rec);
  ASSERT_EQ(unitBackspace(9), 0);
  ASSERT_EQ(WRITE(9, "(A)", "X"), 0);
  unitFlush(9);
  EXPECT_EQ(readFile(f), "line1\nX\n");

  fill(5);  // to the end, then back twice over records, write
  while (unitReadLine(9, rec) == 0) {
  }
  ASSERT_EQ(unitBackspace(9), 0);  // over the end of file
  ASSERT_EQ(unitBackspace(9), 0);  // over line5
  ASSERT_EQ(unitBackspace(9), 0);  // over line4
  ASSERT_EQ(WRITE(9, "(A)", "Y"), 0);
  unitFlush(9);
  EXPECT_EQ(readFile(f), "line1\nline2\nline3\nY\n");

  fill(3);  // rewind, write
  ASSERT_EQ(unitRewind(9), 0);
  ASSERT_EQ(WRITE(9, "(A)", "Z"), 0);
  unitFlush(9);
  EXPECT_EQ(readFile(f), "Z\n");

  fill(3);  // read one, write: the rest goes
  unitReadLine(9, rec);
  ASSERT_EQ(WRITE(9, "(A)", "W"), 0);
  unitFlush(9);
  EXPECT_EQ(readFile(f), "line1\nW\n");

  fill(3);  // a write right after the open of an existing file starts it afresh
  ASSERT_EQ(WRITE(9, "(A)", "V"), 0);
  unitFlush(9);
  EXPECT_EQ(readFile(f), "V\n");

  fill(3);  // backspace after writes, then read the record again
  unitAppend(9);
  WRITE(9, "(A)", "line4");
  ASSERT_EQ(unitBackspace(9), 0);
  ASSERT_EQ(unitReadLine(9, rec), 0);
  EXPECT_EQ(rec, "line4");
}

TEST_F(Units, AppendAfterTheLastRecord) {
  std::string f = dir.file("app.txt");
  // Reading to the end and backspacing over the end of file: the next line is the fourth.
  writeFile(f, "1\n2\n3\n");
  ASSERT_EQ(openText(54, f, FileStatus::Old), 0);
  EXPECT_EQ(readAll(54).size(), 3u);
  ASSERT_EQ(unitBackspace(54), 0);
  ASSERT_EQ(WRITE(54, "(A)", "4"), 0);
  unitClose(54);
  EXPECT_EQ(readFile(f), "1\n2\n3\n4\n");
  // Seeking to the end without reading.
  OpenRequest s;
  s.file = f;
  s.append = true;
  ASSERT_EQ(unitOpen(54, s), 0);
  ASSERT_EQ(WRITE(54, "(A)", "5"), 0);
  ASSERT_EQ(unitAppend(54), 0);
  ASSERT_EQ(WRITE(54, "(A)", "6"), 0);
  unitClose(54);
  EXPECT_EQ(readFile(f), "1\n2\n3\n4\n5\n6\n");
}

TEST_F(Units, BackspaceOverManyAndLongRecords) {
  std::string f = dir.file("long.txt");
  std::string text;
  for (int i = 1; i <= 100; ++i) {
    // Record 90 is the longest a read takes, longer than the backspace scan block, and it
    // straddles the end of the first 1 MiB that the read-only buffer holds (records 2 to 79
    // and 89 fill the space before it).
    std::string body;
    if (i >= 2 && i <= 79) body.assign(13000, 'y');
    if (i == 89) body.assign((1u << 20) - 30000 - text.size() - 3, 'y');
    ASSERT_LE(body.size() + 3, kMaxLineLength);
    if (i == 90) body.assign(kMaxLineLength - 2, 'x');
    text += std::to_string(i) + body + "\n";
  }
  text += "last-without-line-end";
  for (bool readOnly : {false, true}) {  // through the C library, and through our own buffer
    SCOPED_TRACE(readOnly ? "read-only" : "read-write");
    writeFile(f, text);
    OpenRequest s;
    s.file = f;
    s.status = FileStatus::Old;
    s.readOnly = readOnly;
    ASSERT_EQ(unitOpen(8, s), 0);
    std::string_view rec;
    for (int i = 0; i < 95; ++i) ASSERT_EQ(unitReadLine(8, rec), 0);
    EXPECT_EQ(rec, "95");
    for (int i = 0; i < 16; ++i) ASSERT_EQ(unitBackspace(8), 0);
    ASSERT_EQ(unitReadLine(8, rec), 0);
    EXPECT_EQ(rec, "80");
    for (int i = 81; i <= 100; ++i) ASSERT_EQ(unitReadLine(8, rec), 0);
    EXPECT_EQ(rec, "100");
    ASSERT_EQ(unitReadLine(8, rec), 0);
    EXPECT_EQ(rec, "last-without-line-end");
    EXPECT_EQ(unitReadLine(8, rec), IOS_END);
    unitBackspace(8);  // end of file
    unitBackspace(8);  // the last record, which has no line end
    ASSERT_EQ(unitReadLine(8, rec), 0);
    EXPECT_EQ(rec, "last-without-line-end");
    unitRewind(8);
    EXPECT_EQ(unitBackspace(8), 0);  // at the start: no effect
    ASSERT_EQ(unitReadLine(8, rec), 0);
    EXPECT_EQ(rec, "1");
    for (int i = 2; i <= 90; ++i) ASSERT_EQ(unitReadLine(8, rec), 0);
    EXPECT_EQ(rec.size(), kMaxLineLength);
    unitAppend(8);
    EXPECT_EQ(unitReadLine(8, rec), IOS_END);
    EXPECT_EQ(WRITE(8, "(A)", "x"), readOnly ? IOS_READONLY : 0);
    unitClose(8);
    // The new record does not run into the last one, which had no line end.
    EXPECT_EQ(readFile(f), readOnly ? text : text + "\nx\n");
  }
}

// A line longer than the longest a read takes is refused, naming the file and the line; the
// reads go on after it. A file without any line end is one such line.
TEST_F(Units, LinesLongerThanTheLimitAreRefused) {
  const std::string f = dir.file("lines.txt");
  const std::string longest(kMaxLineLength, 'a');
  const std::string text = "first\n" + longest + "a\n" + longest + "\r\nafter\n" +
                           std::string(3 * kMaxLineLength, 'b') + "\nlast\n" +
                           std::string(5000000, 'c');
  writeFile(f, text);
  for (bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "read-only" : "read-write");
    OpenRequest s;
    s.file = f;
    s.status = FileStatus::Old;
    s.readOnly = readOnly;
    ASSERT_EQ(unitOpen(8, s), 0);
    const auto refused = [&](int line) {
      std::string_view rec;
      EXPECT_EQ(unitReadLine(8, rec), IOS_LONGLINE);
      EXPECT_EQ(unitLastError(), "unit 8: line " + std::to_string(line) + " of \"" + f +
                                     "\" is longer than 65536 characters");
    };
    std::string_view rec;
    ASSERT_EQ(unitReadLine(8, rec), 0);
    EXPECT_EQ(rec, "first");
    refused(2);
    ASSERT_EQ(unitReadLine(8, rec), 0);  // a carriage return is no part of the line
    EXPECT_EQ(rec, longest);
    ASSERT_EQ(unitReadLine(8, rec), 0);
    EXPECT_EQ(rec, "after");
    // Through an edit list as well.
    char word[8];
    EXPECT_EQ(READ(8, "(A8)", ftext(word, 8)), IOS_LONGLINE);
    ASSERT_EQ(unitReadLine(8, rec), 0);
    EXPECT_EQ(rec, "last");
    refused(7);
    EXPECT_EQ(unitReadLine(8, rec), IOS_END);
    // The count starts again at a rewind and steps back with a backspace.
    ASSERT_EQ(unitRewind(8), 0);
    ASSERT_EQ(unitReadLine(8, rec), 0);
    refused(2);
    ASSERT_EQ(unitBackspace(8), 0);
    refused(2);
    unitClose(8);
  }
  // A file that is one line without a line end.
  writeFile(f, std::string(2 * kMaxLineLength, 'z'));
  ASSERT_EQ(openText(9, f, FileStatus::Old), 0);
  std::string_view rec;
  EXPECT_EQ(unitReadLine(9, rec), IOS_LONGLINE);
  EXPECT_EQ(unitLastError(),
            "unit 9: line 1 of \"" + f + "\" is longer than 65536 characters");
  EXPECT_EQ(unitReadLine(9, rec), IOS_END);
}

TEST_F(Units, PromptsWithoutLineEnd) {
  std::string f = dir.file("screen.txt");
  ASSERT_EQ(openText(6, f), 0);  // the screen unit redirected to a file
  ASSERT_EQ(WRITENA(6, "(A)", "Select <default=K> : "), 0);
  EXPECT_EQ(readFile(f), "Select <default=K> : ");  // flushed at once
  ASSERT_EQ(WRITE(6, "(A)", "K"), 0);
  ASSERT_EQ(unitClose(6), 0);
  EXPECT_EQ(readFile(f), "Select <default=K> : K\n");
  UnitInfo ui;
  unitInquire(6, ui);
  EXPECT_TRUE(ui.opened);  // back on standard output
  EXPECT_EQ(ui.name, "");

  testing::internal::CaptureStdout();
  WRITE(6, "(1X,A,I3)", "screen", 7);
  unitFlush(6);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " screen  7\n");

  // Keyboard answers scripted through unit 5.
  std::string keys = dir.file("keys.txt");
  writeFile(keys, "x\nSTOP\n");
  ASSERT_EQ(openText(5, keys, FileStatus::Old), 0);
  EXPECT_EQ(readAll(5), (std::vector<std::string>{"x", "STOP"}));
  unitClose(5);
  unitInquire(5, ui);
  EXPECT_TRUE(ui.opened && ui.readOnly);
}

TEST_F(Units, UnformattedSequentialRecords) {
  OpenRequest s;
  s.file = dir.file("job.rs7");
  s.form = FileForm::Unformatted;
  ASSERT_EQ(unitOpen(52, s), 0);
  std::vector<int32_t> ibuf(560);
  std::iota(ibuf.begin(), ibuf.end(), 1);
  for (int r = 0; r < 14; ++r) ASSERT_EQ(unitWriteUnf(52, ibuf.data() + 40 * r, 160), 0);
  ASSERT_EQ(unitWriteUnf(52, nullptr, 0), 0);  // an empty record
  std::vector<double> big(100000, 0.5);
  ASSERT_EQ(unitWriteUnf(52, big.data(), big.size() * 8), 0);
  EXPECT_EQ(WRITE(52, "(I5)", 1), IOS_WRONGFORM);

  ASSERT_EQ(unitRewind(52), 0);
  std::vector<int32_t> back(560, 0);
  size_t got = 0;
  for (int r = 0; r < 14; ++r) {
    ASSERT_EQ(unitReadUnf(52, back.data() + 40 * r, 160, &got), 0);
    EXPECT_EQ(got, 160u);
  }
  EXPECT_EQ(back, ibuf);
  ASSERT_EQ(unitReadUnf(52, nullptr, 0, &got), 0);
  EXPECT_EQ(got, 0u);
  double first[2];
  ASSERT_EQ(unitReadUnf(52, first, sizeof first, &got), 0);  // part of a record
  EXPECT_EQ(got, 800000u);
  EXPECT_EQ(first[1], 0.5);
  EXPECT_EQ(unitReadUnf(52, first, 8), IOS_END);

  // Backspace over the last two records, read the empty one again, then a longer read of
  // a short record, then truncation by a write.
  unitBackspace(52);  // the end of file
  unitBackspace(52);
  unitBackspace(52);
  ASSERT_EQ(unitReadUnf(52, nullptr, 0, &got), 0);
  EXPECT_EQ(got, 0u);
  unitBackspace(52);
  unitBackspace(52);
  int32_t more[41];
  EXPECT_EQ(unitReadUnf(52, more, sizeof more, &got), IOS_SHORTREC);
  EXPECT_EQ(more[39], 560);
  int32_t marker = -7;
  ASSERT_EQ(unitWriteUnf(52, &marker, 4), 0);
  unitClose(52);
  EXPECT_EQ(std::filesystem::file_size(s.file), 14u * 168 + 12);

  // A damaged file: the last record cut short.
  std::filesystem::resize_file(s.file, 14u * 168 + 6);
  OpenRequest old = s;
  old.status = FileStatus::Old;
  ASSERT_EQ(unitOpen(52, old), 0);
  for (int r = 0; r < 14; ++r) ASSERT_EQ(unitReadUnf(52, more, 160), 0);
  EXPECT_EQ(unitReadUnf(52, more, 4), IOS_FRAME);
}

TEST_F(Units, DirectSpanFillsItsLastRecord) {
  // Records of 20000 words: the filler of a short span is longer than one zero buffer, and it
  // overwrites what the records held before.
  const OpenRequest s = directFile("job.kf7", 20000);
  ASSERT_EQ(unitOpen(56, s), 0);
  std::vector<int32_t> ones(40000, -1);
  ASSERT_EQ(unitWriteDirectSpan(56, 1, ones.data(), ones.size() * 4), 0);
  const int32_t three[3] = {7, 8, 9};
  ASSERT_EQ(unitWriteDirectSpan(56, 2, three, sizeof three), 0);
  ASSERT_EQ(unitWriteDirectSpan(56, 4, three, 0), 0);  // no data: one record of filler
  EXPECT_EQ(std::filesystem::file_size(s.file), 4u * 80000);
  std::vector<int32_t> back(80000, 5);
  ASSERT_EQ(unitReadDirectSpan(56, 1, back.data(), back.size() * 4), 0);
  for (int i = 0; i < 20000; ++i) ASSERT_EQ(back[i], -1) << i;
  EXPECT_EQ(back[20000], 7);
  EXPECT_EQ(back[20002], 9);
  for (int i = 20003; i < 40000; ++i) ASSERT_EQ(back[i], 0) << i;
  for (int i = 40000; i < 80000; ++i) ASSERT_EQ(back[i], 0) << i;
  unitClose(56);
}

TEST_F(Units, DirectSpansOfZerosReadBackAsWritten) {
  // Records of 20000 words (not a multiple of the stretches a write may leave out). Zeros of a
  // span that land past the end of the file or where an earlier span left zeros out may be left
  // unwritten: what is read back, and the file's length, are those of the writes all the same;
  // zeros over earlier data replace it, data in a left-out stretch is kept.
  const OpenRequest s = directFile("job.el7", 20000);
  ASSERT_EQ(unitOpen(57, s), 0);
  const std::vector<int32_t> zeros(60000, 0), data(60000, 3);
  // Data, a long run of zeros, data.
  std::vector<int32_t> mixed(60000, 0);
  std::fill_n(mixed.begin(), 5000, 7);
  std::fill(mixed.begin() + 45000, mixed.end(), -4);
  std::vector<int32_t> back(40000, 5);
  struct Step {
    int64_t rec;
    const std::vector<int32_t>* span;
    size_t words;
    uintmax_t length;  // of the file after the write, in records
  };
  const Step steps[] = {
      {3, &zeros, 40000, 4},   // past the end of an empty file
      {1, &data, 20000, 4},    // data before it
      {1, &zeros, 30000, 4},   // zeros over the data and into record 2
      {7, &zeros, 10, 7},      // a short span past the end: its filler too
      {5, &data, 20000, 7},    // data in the gap
      {9, &mixed, 60000, 11},  // zeros inside data, past the end after a gap
      {10, &data, 20000, 11},  // data over the zeros left out
      {9, &mixed, 30000, 11},  // zeros over that data again, and over left-out zeros
      {3, &mixed, 60000, 11},  // over the zeros the first span left out and the data after
      {12, &zeros, 60000, 14}, // zeros from inside the file to past its end
      {13, &mixed, 40000, 14}, // data into that stretch
  };
  std::vector<int32_t> want(14 * 20000, 0);
  for (const Step& st : steps) {
    SCOPED_TRACE(st.rec);
    ASSERT_EQ(unitWriteDirectSpan(57, st.rec, st.span->data(), st.words * 4), 0);
    const size_t at = static_cast<size_t>(st.rec - 1) * 20000;
    const size_t records = (st.words + 19999) / 20000;
    std::fill(want.begin() + at, want.begin() + at + records * 20000, 0);
    std::copy_n(st.span->begin(), st.words, want.begin() + at);
    EXPECT_EQ(std::filesystem::file_size(s.file), st.length * 80000);
    for (int64_t r = 1; r <= static_cast<int64_t>(st.length); ++r) {
      ASSERT_EQ(unitReadDirectSpan(57, r, back.data(), 80000), 0);
      for (size_t i = 0; i < 20000; ++i)
        ASSERT_EQ(back[i], want[static_cast<size_t>(r - 1) * 20000 + i]) << r << " " << i;
    }
  }
  unitClose(57);
}

TEST_F(Units, PartsOfDirectSpansInPlace) {
  // A part written or read at an offset into a span moves nothing else: the rest of its
  // records keeps its bytes, and no filler follows the part. A part put where a span of
  // zeros was left out of the file counts as data for the spans written after it.
  const OpenRequest s = directFile("job.el7", 20000);
  ASSERT_EQ(unitOpen(58, s), 0);
  std::vector<int32_t> span(60000, 0);
  std::fill_n(span.begin(), 100, 6);
  ASSERT_EQ(unitWriteDirectSpan(58, 2, span.data(), span.size() * 4), 0);
  const std::vector<int32_t> part(30000, 9);
  // Words 10000 .. 39999 of the span: across record 3, inside the zeros left out.
  ASSERT_EQ(unitWriteDirectAt(58, 2, 10000 * 4, part.data(), part.size() * 4), 0);
  std::vector<int32_t> want = span;
  std::copy(part.begin(), part.end(), want.begin() + 10000);
  std::vector<int32_t> back(60000, 5);
  ASSERT_EQ(unitReadDirectSpan(58, 2, back.data(), back.size() * 4), 0);
  EXPECT_EQ(back, want);
  std::vector<int32_t> mid(7, 5);
  ASSERT_EQ(unitReadDirectAt(58, 2, 39997 * 4, mid.data(), mid.size() * 4), 0);
  EXPECT_EQ(mid, (std::vector<int32_t>{9, 9, 9, 0, 0, 0, 0}));
  EXPECT_EQ(std::filesystem::file_size(s.file), 4u * 80000);
  // Zeros written over the part replace it.
  const std::vector<int32_t> zeros(60000, 0);
  ASSERT_EQ(unitWriteDirectSpan(58, 2, zeros.data(), zeros.size() * 4), 0);
  ASSERT_EQ(unitReadDirectSpan(58, 2, back.data(), back.size() * 4), 0);
  EXPECT_EQ(back, zeros);
  // A part beyond the end of the file is not there to read.
  EXPECT_EQ(unitReadDirectAt(58, 4, 20000 * 4, mid.data(), 4), IOS_PASTEND);
  unitClose(58);
}

TEST_F(Units, DirectAccessRecords) {
  OpenRequest s;
  s.file = dir.file("job.po7");
  s.form = FileForm::Unformatted;
  s.access = FileAccess::Direct;
  s.recl = 4;  // words
  ASSERT_EQ(unitOpen(9, s), 0);
  int32_t a[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  ASSERT_EQ(unitWriteDirectSpan(9, 4, a, sizeof a), 0);  // records 4, 5 and 6
  EXPECT_EQ(std::filesystem::file_size(s.file), 6u * 16);  // last record padded
  int32_t b[12] = {};
  ASSERT_EQ(unitReadDirectSpan(9, 4, b, sizeof b), 0);
  EXPECT_EQ(b[8], 9);
  EXPECT_EQ(b[9], 0);  // the filler
  int32_t r5[4];
  ASSERT_EQ(unitReadDirect(9, 5, r5, sizeof r5), 0);
  EXPECT_EQ(r5[0], 5);
  ASSERT_EQ(unitReadDirect(9, 2, r5, sizeof r5), 0);  // never written, inside the file
  EXPECT_EQ(r5[0], 0);
  EXPECT_EQ(unitReadDirect(9, 7, r5, 4), IOS_PASTEND);
  EXPECT_EQ(unitReadDirectSpan(9, 6, b, 17), IOS_PASTEND);
  EXPECT_EQ(unitReadDirect(9, 0, r5, 4), IOS_BADREC);
  EXPECT_EQ(unitWriteDirect(9, 1, a, 17), IOS_RECTOOLONG);
  EXPECT_EQ(unitWriteDirect(9, -1, a, 4), IOS_BADREC);
  std::string_view line;
  EXPECT_EQ(unitReadLine(9, line), IOS_WRONGACCESS);
  EXPECT_EQ(unitBackspace(9), IOS_WRONGACCESS);
  EXPECT_EQ(unitRewind(9), 0);
  ASSERT_EQ(unitWriteDirect(9, 5, a + 8, 4), 0);  // rewrite in place, zero-padded
  ASSERT_EQ(unitReadDirect(9, 5, r5, sizeof r5), 0);
  EXPECT_EQ(r5[0], 9);
  EXPECT_EQ(r5[1], 0);

  // Reopen with the same record length: the records are still there.
  unitClose(9);
  s.status = FileStatus::Old;
  ASSERT_EQ(unitOpen(9, s), 0);
  ASSERT_EQ(unitReadDirect(9, 4, r5, sizeof r5), 0);
  EXPECT_EQ(r5[3], 4);
}

TEST_F(Units, DirectRecordsBeyondFourGiB) {
  OpenRequest s;
  s.file = dir.file("big.el7");
  s.form = FileForm::Unformatted;
  s.access = FileAccess::Direct;
  s.recl = 4095;  // 16380 bytes
  ASSERT_EQ(unitOpen(7, s), 0);
  const int64_t rec = 300000;  // starts at 4.9e9 bytes: the file is sparse
  std::vector<double> blk(2047);
  std::iota(blk.begin(), blk.end(), 0.25);
  ASSERT_EQ(unitWriteDirect(7, rec, blk.data(), blk.size() * 8), 0);
  std::vector<double> back(2047);
  ASSERT_EQ(unitReadDirect(7, rec, back.data(), back.size() * 8), 0);
  EXPECT_EQ(back, blk);
  EXPECT_EQ(std::filesystem::file_size(s.file), uint64_t(rec) * 16380);
  double zero = 1;
  ASSERT_EQ(unitReadDirect(7, 1, &zero, 8), 0);
  EXPECT_EQ(zero, 0.0);
  EXPECT_EQ(unitReadDirect(7, rec + 1, &zero, 8), IOS_PASTEND);
  EXPECT_EQ(unitWriteDirect(7, INT64_MAX / 1000, &zero, 8), IOS_BADREC);
  unitClose(7, CloseDisp::Delete);
  EXPECT_FALSE(std::filesystem::exists(s.file));
}

TEST_F(Units, ReopenClosesThePreviousConnection) {
  std::string f1 = dir.file("one"), f2 = dir.file("two");
  ASSERT_EQ(openText(12, f1), 0);
  WRITE(12, "(A)", "first");
  ASSERT_EQ(openText(12, f2), 0);  // closes "one", keeping it
  EXPECT_EQ(readFile(f1), "first\n");
  FileInfo fi;
  fileInquire(f1, fi);
  EXPECT_FALSE(fi.opened);
  fileInquire(f2, fi);
  EXPECT_EQ(fi.unit, 12);
}

TEST_F(Units, FieldErrorsOnUnitsAreReported) {
  std::string f = dir.file("bad.inp");
  writeFile(f, "    1    x\n");
  ASSERT_EQ(openText(51, f, FileStatus::Old), 0);
  int a, b;
  EXPECT_EQ(READ(51, "(2I5)", a, b), IOS_BADFIELD);
  EXPECT_NE(unitLastError().find("unit 51"), std::string::npos) << unitLastError();
  EXPECT_EQ(lastRecordCount(), 1);
  EXPECT_EQ(READ(51, "(I5", a), IOS_BADFORMAT);
  EXPECT_NE(unitLastError().find("column"), std::string::npos) << unitLastError();
}

// Element blocks are written from the parallel element loop: records of one unit from several
// threads at once.
TEST_F(Units, DirectRecordsFromSeveralThreads) {
  OpenRequest s;
  s.file = dir.file("job.ke7");
  s.form = FileForm::Unformatted;
  s.access = FileAccess::Direct;
  s.recl = 78 * 2;  // one 12 x 12 packed element matrix of doubles
  ASSERT_EQ(unitOpen(3, s), 0);
  constexpr int kThreads = 4, kPer = 200;
  std::vector<std::thread> pool;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    pool.emplace_back([&, t] {
      std::vector<double> blk(78);
      for (int i = 0; i < kPer; ++i) {
        int rec = 1 + t + kThreads * i;
        std::fill(blk.begin(), blk.end(), rec + 0.5);
        if (unitWriteDirect(3, rec, blk.data(), blk.size() * 8) != 0) ++failures;
      }
    });
  }
  for (auto& th : pool) th.join();
  pool.clear();
  for (int t = 0; t < kThreads; ++t) {
    pool.emplace_back([&, t] {
      std::vector<double> blk(78);
      for (int i = 0; i < kPer; ++i) {
        int rec = 1 + t + kThreads * i;
        if (unitReadDirect(3, rec, blk.data(), blk.size() * 8) != 0 || blk[0] != rec + 0.5 ||
            blk[77] != rec + 0.5)
          ++failures;
      }
    });
  }
  for (auto& th : pool) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(std::filesystem::file_size(s.file), uint64_t(kThreads * kPer) * 78 * 8);
}

// A long span read in pieces by several threads gives the bytes of the one-thread read, and a
// span past the end of the file is refused alike, also when only its last piece falls short.
TEST_F(Units, LongSpanReadsSharedByThreads) {
  OpenRequest s;
  s.file = dir.file("job.el7");
  s.form = FileForm::Unformatted;
  s.access = FileAccess::Direct;
  s.recl = 1000;  // 4000 bytes a record
  ASSERT_EQ(unitOpen(58, s), 0);
  const size_t words = (size_t{5} << 20) / 4 + 777;  // about 5 MiB, not a whole record
  std::vector<int32_t> data(words);
  for (size_t i = 0; i < words; ++i) data[i] = static_cast<int32_t>(i * 2654435761u);
  ASSERT_EQ(unitWriteDirectSpan(58, 3, data.data(), words * 4), 0);
  const int64_t records = static_cast<int64_t>((words * 4 + 3999) / 4000) + 2;
  for (const int threads : {1, 3, 8}) {
    SCOPED_TRACE(threads);
    unitSetReadThreads(threads);
    std::vector<int32_t> back(words + 2000, -5);
    ASSERT_EQ(unitReadDirectSpan(58, 3, back.data(), words * 4), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
    // From record 2: the last 4000 bytes wanted lie past the end.
    EXPECT_EQ(unitReadDirectSpan(58, 2, back.data(), words * 4 + 4000 * 2), IOS_PASTEND);
    EXPECT_EQ(unitReadDirectSpan(58, records + 1, back.data(), 4), IOS_PASTEND);
  }
  unitSetReadThreads(1);
  unitClose(58);
}
