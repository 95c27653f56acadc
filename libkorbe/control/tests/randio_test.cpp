// Direct-access scratch-file blocks: the record layout on disk, the index words, rewrites
// shorter and longer than the first writing, the open's three paths (fresh, stale file,
// reuse on a restart), the finish options, and every fatal line.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "control/blocks.h"
#include "control/engstop.h"
#include "control/randio.h"
#include "control/tests/consolefix.h"
#include "unitio/units.h"

namespace {

namespace fs = std::filesystem;
using kortest::slurp;

constexpr int kOut = 8, kSum = 54, kEl = 7, kPo = 9, kLo = 50, kKf = 56;

// The words of a file.
std::vector<int32_t> fileWords(const std::string& p) {
  const std::string b = slurp(p);
  std::vector<int32_t> w(b.size() / 4);
  std::memcpy(w.data(), b.data(), w.size() * 4);
  return w;
}

std::vector<int32_t> iota(int n, int32_t from) {
  std::vector<int32_t> v(static_cast<size_t>(n));
  std::iota(v.begin(), v.end(), from);
  return v;
}

// The screen on a file; the engine's units and file names in a temporary folder.
class Randio : public kortest::Console {
 protected:
  void SetUp() override {
    Console::SetUp();
    fresh();
  }

  // A reset engine with its units and file names; listing and summary on new files.
  void fresh() {
    resetEngineState();
    IounitBlock& U = E.IOUNIT;
    U.IUOUT = kOut;
    U.IUSUM = kSum;
    U.IUINP = 51;
    U.IUKE = 3;
    U.IUKF = kKf;
    U.IUEL = kEl;
    U.IUPO = kPo;
    U.IURS = 52;
    U.IULO = kLo;
    EngfilBlock& F = E.ENGFIL;
    F.OUTNAM.set(file("job_k.out"));
    F.JSUNAM.set(file("job_k.jsu"));
    F.EL7NAM.set(file("job.el7"));
    F.PO7NAM.set(file("job.po7"));
    F.LO7NAM.set(file("job.lo7"));
    F.KF7NAM.set(file("job.kf7"));
    for (int u : {kOut, kSum}) {
      unitio::OpenRequest s;
      s.file = file(u == kOut ? "job_k.out" : "job_k.jsu");
      fs::remove(s.file);
      s.status = unitio::FileStatus::New;
      ASSERT_EQ(unitio::unitOpen(u, s), 0);
    }
  }
  // Runs f, which must stop the run, and returns the fatal line of the listing; the summary
  // file must hold the same line.
  template <class F>
  std::string fatalLine(F&& f) {
    try {
      f();
    } catch (const EngineStop& s) {
      EXPECT_NE(s.status(), 0);
      const std::string out = slurp(file("job_k.out")), sum = slurp(file("job_k.jsu"));
      EXPECT_EQ(out, sum);
      const size_t end = out.find_last_not_of('\n');
      if (end == std::string::npos) return "";
      const size_t start = out.rfind('\n', end);
      return out.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
    }
    ADD_FAILURE() << "no stop";
    return "";
  }

  void open(int unit, int nw, std::vector<int32_t>& indx) {
    const int lind = static_cast<int>(indx.size());
    RANDIO(nullptr, indx.data(), unit, kOut, nw, lind);
  }
  void write(int unit, int krec, std::vector<int32_t>& data, std::vector<int32_t>& indx) {
    RANDWR(data.data(), indx.data(), unit, kOut, krec, static_cast<int>(data.size()),
           static_cast<int>(indx.size()));
  }
  std::vector<int32_t> read(int unit, int krec, int nw, std::vector<int32_t>& indx) {
    std::vector<int32_t> a(static_cast<size_t>(nw), -7);
    RANDRD(a.data(), indx.data(), unit, kOut, krec, nw, static_cast<int>(indx.size()));
    return a;
  }
  // Finishes with option 3 (index in the head, file kept) or 4 (file deleted).
  void finish(int unit, std::vector<int32_t>& indx, int iopt) {
    const int lind = static_cast<int>(indx.size());
    RANDGN(indx.data(), indx.data(), unit, kOut, lind, lind, iopt);
  }

  EngineState& E = engineState();
};

TEST_F(Randio, RecordLayoutOfTheSmallExample) {
  std::vector<int32_t> indx(10, 99);
  open(kEl, 4, indx);
  EXPECT_EQ(indx, (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 0, 4, 10, 4}));

  std::vector<int32_t> blk = iota(9, 101);
  write(kEl, 2, blk, indx);
  EXPECT_EQ(indx[1], 4);
  EXPECT_EQ(indx[7], 7);
  unitio::unitFlush(kEl);
  // Records 4, 5 and 6 of 4 words (16 bytes) each: 4, 4 and 1 words of data, the rest of the
  // last record zero; nothing in the head before the finish.
  const std::vector<int32_t> words = fileWords(file("job.el7"));
  ASSERT_EQ(words.size(), 24u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(words[i], 0) << i;
  for (int j = 0; j < 9; ++j) EXPECT_EQ(words[12 + j], 101 + j) << j;
  for (int j = 21; j < 24; ++j) EXPECT_EQ(words[j], 0) << j;

  EXPECT_EQ(read(kEl, 2, 9, indx), blk);
  EXPECT_EQ(read(kEl, 2, 5, indx), iota(5, 101));  // a shorter read takes the first words

  // Reading 17 words would need records 4 .. 8 of which 7 and 8 were never written.
  const std::string f5 = fatalLine([&] { read(kEl, 2, 17, indx); });
  EXPECT_EQ(f5,
            " FATAL ERROR IN ROUTINE RANDIO BLOCK TO BE READ EXCEEDS LARGEST INDEX ADDRESS "
            " IUNIT =  7 IOPT = 2 KREC =    2 ILREC =    8 INREC =    7");
  EXPECT_EQ(f5.size(), 136u);
}

TEST_F(Randio, ReadEndingOnTheNextFreeRecordStops) {
  std::vector<int32_t> indx(10);
  open(kEl, 4, indx);
  std::vector<int32_t> blk = iota(9, 1);
  write(kEl, 2, blk, indx);
  // 13 words take records 4 .. 7; record 7 is the next free one, never written.
  EXPECT_EQ(fatalLine([&] { read(kEl, 2, 13, indx); }),
            " FATAL ERROR IN ROUTINE RANDIO BLOCK TO BE READ EXCEEDS LARGEST INDEX ADDRESS "
            " IUNIT =  7 IOPT = 2 KREC =    2 ILREC =    7 INREC =    7");
}

TEST_F(Randio, FatalLinesOfIndexMisuse) {
  struct Case {
    const char* what;
    int lind, nw, krec, iopt;  // iopt 0 open, 1 write, 2 read on a file opened with LIND 20
    const char* line;
  };
  const Case cases[] = {
      {"request of no words", 20, 0, 1, 0,
       " FATAL ERROR IN ROUTINE RANDIO RECORD SIZE INCORRECTLY DEFINED IUNIT =  7 IOPT =  0"
       " LRS =     0"},
      {"no index", 0, 4, 1, 0,
       " FATAL ERROR IN ROUTINE RANDIO INCORRECT DIMENSION OF INDEX ARRAY IUNIT =  7 IOPT =  0"
       " LIND=     0"},
      {"index without room for its control words", 2, 4, 1, 0,
       " FATAL ERROR IN ROUTINE RANDIO INCORRECT DIMENSION OF INDEX ARRAY IUNIT =  7 IOPT =  0"
       " LIND=     2"},
      {"write to KREC = LIND - 2", 20, 4, 18, 1,
       " FATAL ERROR IN ROUTINE RANDIO BLOCK TO BE WRITTEN IS OUTSIDE INDEX BOUNDS IUNIT = 7"
       " IOPT = 1 KREC =   18 LIND =   20"},
      {"read of KREC = LIND - 2", 20, 4, 18, 2,
       " FATAL ERROR IN ROUTINE RANDIO BLOCK TO BE WRITTEN IS OUTSIDE INDEX BOUNDS IUNIT = 7"
       " IOPT = 2 KREC =   18 LIND =   20"},
      {"read of block 0", 20, 4, 0, 2,
       " FATAL ERROR IN ROUTINE RANDIO BLOCK TO BE WRITTEN IS OUTSIDE INDEX BOUNDS IUNIT = 7"
       " IOPT = 2 KREC =    0 LIND =   20"},
      {"read of a block never written", 20, 4, 12, 2,
       " FATAL ERROR IN ROUTINE RANDIO THE DESIRED BLOCK WAS NEVER WRITTEN TO DISK IUNIT =  7"
       " IOPT = 2 KREC =   12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    std::vector<int32_t> indx(static_cast<size_t>(std::max(c.lind, 1)));
    std::vector<int32_t> a(8, 1);
    const std::string line = fatalLine([&] {
      if (c.iopt == 0) {
        RANDIO(nullptr, indx.data(), kEl, kOut, c.nw, c.lind);
      } else {
        open(kEl, 4, indx);
        RANDIO(a.data(), indx.data(), kEl, kOut, c.krec, c.nw, c.lind, c.iopt);
      }
    });
    EXPECT_EQ(line, c.line);
  }
}

TEST_F(Randio, IndexWordsOfTheOpen) {
  std::vector<int32_t> indx(3015);
  open(kPo, 5000, indx);  // records of at most 4095 words
  EXPECT_EQ(indx[3014], 4095);
  EXPECT_EQ(indx[3013], 3015);
  EXPECT_EQ(indx[3012], 2);  // the head is one record

  // A check word that no longer matches, and a damaged record length.
  std::vector<int32_t> a(4, 0);
  indx[3013] = 3000;
  EXPECT_EQ(fatalLine([&] { RANDWR(a.data(), indx.data(), kPo, kOut, 1, 4, 3015); }),
            " FATAL ERROR IN ROUTINE RANDIO INCORRECT DIMENSION OF INDEX ARRAY IUNIT =  9"
            " IOPT =  1 LIND=  3015");
  fresh();
  indx.assign(3015, 0);
  open(kPo, 100, indx);
  indx[3014] = 0;
  EXPECT_EQ(fatalLine([&] { RANDRD(a.data(), indx.data(), kPo, kOut, 1, 4, 3015); }),
            " FATAL ERROR IN ROUTINE RANDIO RECORD SIZE INCORRECTLY DEFINED IUNIT =  9"
            " IOPT =  2 LRS =     0");

  // Fields too narrow for their values are filled with asterisks.
  fresh();
  std::vector<int32_t> big(100000);
  open(kPo, 100, big);
  EXPECT_EQ(fatalLine([&] { RANDWR(a.data(), big.data(), kPo, kOut, 0, 4, 100000); }),
            " FATAL ERROR IN ROUTINE RANDIO BLOCK TO BE WRITTEN IS OUTSIDE INDEX BOUNDS IUNIT = 9"
            " IOPT = 1 KREC =    0 LIND =*****");
}

TEST_F(Randio, RewritesKeepTheirNeighbours) {
  std::vector<int32_t> indx(10);
  open(kEl, 4, indx);
  std::vector<int32_t> b1 = iota(9, 100), b2 = iota(6, 200), b3 = iota(3, 300);
  write(kEl, 1, b1, indx);  // records 4 .. 6
  write(kEl, 2, b2, indx);  // 7 .. 8
  write(kEl, 3, b3, indx);  // 9
  const std::vector<int32_t> before = indx;
  EXPECT_EQ(indx[7], 10);

  // The same length, and a shorter block, go back into the same records.
  std::vector<int32_t> b2same = iota(6, 250), b2short = iota(3, 270);
  write(kEl, 2, b2same, indx);
  EXPECT_EQ(indx, before);
  EXPECT_EQ(read(kEl, 2, 6, indx), b2same);
  write(kEl, 2, b2short, indx);
  EXPECT_EQ(indx, before);
  EXPECT_EQ(read(kEl, 2, 3, indx), b2short);
  // Up to the records it first received: 8 words still fit into its two records.
  std::vector<int32_t> b2full = iota(8, 280);
  write(kEl, 2, b2full, indx);
  EXPECT_EQ(indx, before);

  // A longer block moves to the end of the file; the blocks around it stay intact.
  std::vector<int32_t> b2long = iota(11, 400);
  write(kEl, 2, b2long, indx);
  EXPECT_EQ(indx[1], 10);
  EXPECT_EQ(indx[7], 13);
  EXPECT_EQ(indx[0], 4);
  EXPECT_EQ(indx[2], 9);
  EXPECT_EQ(read(kEl, 1, 9, indx), b1);
  EXPECT_EQ(read(kEl, 2, 11, indx), b2long);
  EXPECT_EQ(read(kEl, 3, 3, indx), b3);

  // Once moved it has its new records; the block before the hole may grow into it.
  write(kEl, 2, b2long, indx);
  EXPECT_EQ(indx[7], 13);
  std::vector<int32_t> b3long = iota(8, 500);
  write(kEl, 3, b3long, indx);
  EXPECT_EQ(indx[2], 13);
  EXPECT_EQ(indx[7], 15);
  EXPECT_EQ(read(kEl, 2, 11, indx), b2long);
  EXPECT_EQ(read(kEl, 3, 8, indx), b3long);
  EXPECT_EQ(read(kEl, 1, 9, indx), b1);
}

TEST_F(Randio, PartsOfABlockInPlace) {
  std::vector<int32_t> indx(10);
  open(kEl, 4, indx);
  std::vector<int32_t> b1 = iota(9, 100), b2 = iota(6, 200);
  write(kEl, 1, b1, indx);  // records 4 .. 6 (12 words of room)
  write(kEl, 2, b2, indx);  // 7 .. 8
  const std::vector<int32_t> before = indx;
  const int lind = static_cast<int>(indx.size());

  // Words 4 .. 8 of block 1, across a record boundary: read, then rewritten alone.
  std::vector<int32_t> part(5, -1);
  readBlockPart(part.data(), indx.data(), kEl, kOut, 1, 3, 5, lind);
  EXPECT_EQ(part, iota(5, 103));
  const std::vector<int32_t> put = iota(5, 900);
  writeBlockPart(put.data(), indx.data(), kEl, kOut, 1, 3, 5, lind);
  EXPECT_EQ(indx, before);
  std::vector<int32_t> want = b1;
  std::copy(put.begin(), put.end(), want.begin() + 3);
  EXPECT_EQ(read(kEl, 1, 9, indx), want);
  EXPECT_EQ(read(kEl, 2, 6, indx), b2);
  // The room of the block's last record takes a part too; nothing of block 2 moves.
  const std::vector<int32_t> tail = {7, 8, 9};
  writeBlockPart(tail.data(), indx.data(), kEl, kOut, 1, 9, 3, lind);
  std::vector<int32_t> all(12, -1);
  readBlockPart(all.data(), indx.data(), kEl, kOut, 1, 0, 12, lind);
  want.insert(want.end(), tail.begin(), tail.end());
  EXPECT_EQ(all, want);
  EXPECT_EQ(read(kEl, 2, 6, indx), b2);

  // A part of a block never written cannot be read; one past the block's records would
  // write into block 2 (each stops the run).
  std::vector<int32_t> none(2);
  EXPECT_NE(fatalLine([&] {
              readBlockPart(none.data(), indx.data(), kEl, kOut, 3, 0, 2, lind);
            }).find("NEVER WRITTEN"),
            std::string::npos);
  fresh();
  open(kEl, 4, indx);
  write(kEl, 1, b1, indx);
  write(kEl, 2, b2, indx);
  const std::vector<int32_t> over(2, 1);
  EXPECT_EQ(fatalLine([&] {
              writeBlockPart(over.data(), indx.data(), kEl, kOut, 1, 11, 2, lind);
            }),
            " FATAL ERROR IN ROUTINE RANDIO PART OF BLOCK EXCEEDS ITS RECORDS IUNIT = 7 IOPT = 1"
            " KREC =    1");
}

TEST_F(Randio, StaleFileOfAnEarlierRunIsReplaced) {
  kortest::spit(file("job.el7"), std::string(1000, 'x'));
  std::vector<int32_t> indx(10);
  open(kEl, 4, indx);
  EXPECT_EQ(indx, (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 0, 4, 10, 4}));
  unitio::unitFlush(kEl);
  EXPECT_EQ(fs::file_size(file("job.el7")), 0u);
}

TEST_F(Randio, RestartReopensWithTheStoredIndex) {
  std::vector<int32_t> indx(12);
  open(kLo, 5, indx);
  std::vector<int32_t> b1 = iota(12, 10), b4 = iota(7, 40), b2 = iota(0, 0);
  write(kLo, 1, b1, indx);
  write(kLo, 4, b4, indx);
  write(kLo, 2, b2, indx);  // a block of no words takes one record
  const std::vector<int32_t> saved = indx;
  EXPECT_EQ(saved[9], 4 + 3 + 2 + 1);

  finish(kLo, indx, 3);
  EXPECT_EQ(indx, std::vector<int32_t>(12, 0));
  ASSERT_TRUE(fs::exists(file("job.lo7")));
  const std::vector<int32_t> head = fileWords(file("job.lo7"));
  EXPECT_EQ(std::vector<int32_t>(head.begin(), head.begin() + 12), saved);

  E.MODSIZ.RSTRT = -1;
  open(kLo, 5, indx);
  EXPECT_EQ(indx, saved);
  EXPECT_EQ(read(kLo, 1, 12, indx), b1);
  EXPECT_EQ(read(kLo, 4, 7, indx), b4);

  // After the input phase a unit that is still connected keeps the index held in memory.
  E.MODSIZ.RSTRT = 0;
  E.MODSIZ.INPDON = 1;
  std::vector<int32_t> b3 = iota(3, 70);
  write(kLo, 3, b3, indx);
  const std::vector<int32_t> now = indx;
  open(kLo, 5, indx);
  EXPECT_EQ(indx, now);
  EXPECT_EQ(read(kLo, 3, 3, indx), b3);

  // A block rewritten after the reopen knows its records from the index alone: block 1 has
  // three, so four move it, and block 4 behind it stays intact.
  std::vector<int32_t> b1long = iota(16, 90);
  write(kLo, 1, b1long, indx);
  EXPECT_EQ(indx[0], now[9]);
  EXPECT_EQ(read(kLo, 4, 7, indx), b4);
  EXPECT_EQ(read(kLo, 1, 16, indx), b1long);
}

TEST_F(Randio, ReuseChecksRecordLengthBeforeBlockCount) {
  std::vector<int32_t> indx(10);
  open(kEl, 4, indx);
  std::vector<int32_t> b = iota(5, 1);
  write(kEl, 1, b, indx);
  finish(kEl, indx, 3);
  E.MODSIZ.RSTRT = -1;

  // Both changed: the record length is checked first (the word read there is filler).
  std::vector<int32_t> other(12);
  EXPECT_EQ(fatalLine([&] { open(kEl, 5, other); }),
            " FATAL ERROR IN ROUTINE RANDIO RECORD SIZE CANNOT BE CHANGED FOR RESTARTS "
            " IUNIT =  7 IOPT = 0 LIND =   12 LRS =    0");
  // The record length alone.
  fresh();
  E.MODSIZ.RSTRT = -1;
  EXPECT_EQ(fatalLine([&] { open(kEl, 6, indx); }),
            " FATAL ERROR IN ROUTINE RANDIO RECORD SIZE CANNOT BE CHANGED FOR RESTARTS "
            " IUNIT =  7 IOPT = 0 LIND =   10 LRS =    4");
}

TEST_F(Randio, ReuseChecksTheStoredCheckWord) {
  std::vector<int32_t> indx(10);
  open(kEl, 4, indx);
  // A head whose check word does not match its length.
  std::vector<int32_t> head = indx;
  head[8] = 11;
  RANDGN(head.data(), indx.data(), kEl, kOut, 10, 10, 3);
  E.MODSIZ.RSTRT = -1;
  EXPECT_EQ(fatalLine([&] { open(kEl, 4, indx); }),
            " FATAL ERROR IN ROUTINE RANDIO NUMBER OF BLOCKS CANNOT BE CHANGED FOR RESTARTS "
            " IUNIT =  7 IOPT = 0 LIND =   10 NBLOCK =   11");
}

TEST_F(Randio, FinishOptions) {
  std::vector<int32_t> indx(10);
  open(kEl, 4, indx);
  std::vector<int32_t> b = iota(4, 1);
  write(kEl, 1, b, indx);

  // Option 4 checks, deletes the file and clears the index.
  finish(kEl, indx, 4);
  EXPECT_FALSE(fs::exists(file("job.el7")));
  EXPECT_EQ(indx, std::vector<int32_t>(10, 0));

  // Option 4 with a damaged first word.
  open(kEl, 4, indx);
  indx[0] = -3;
  EXPECT_EQ(fatalLine([&] { finish(kEl, indx, 4); }),
            " FATAL ERROR IN ROUTINE RANDIO BLOCK TO BE WRITTEN IS OUTSIDE INDEX BOUNDS IUNIT = 7"
            " IOPT = 4 KREC =    1 LIND =   10");

  // Option 5 on a unit that is not connected: nothing to close, the index is cleared.
  fresh();
  std::vector<int32_t> junk(10, 5);
  RANDGN(junk.data(), junk.data(), kEl, kOut, 10, 10, 5);
  EXPECT_EQ(junk, std::vector<int32_t>(10, 0));

  // RANDGN with no index does nothing, not even the close.
  open(kEl, 4, indx);
  RANDGN(indx.data(), indx.data(), kEl, kOut, 0, 0, 4);
  EXPECT_EQ(indx[9], 4);
  unitio::UnitInfo info;
  unitio::unitInquire(kEl, info);
  EXPECT_TRUE(info.opened);

  // Any other option acts as 4.
  RANDGN(indx.data(), indx.data(), kEl, kOut, 10, 10, 9);
  EXPECT_FALSE(fs::exists(file("job.el7")));

  // Option 3 cannot store more than the head holds.
  open(kEl, 4, indx);
  std::vector<int32_t> many(13, 1);
  EXPECT_EQ(fatalLine([&] { RANDGN(many.data(), indx.data(), kEl, kOut, 13, 10, 3); }),
            " FATAL ERROR IN ROUTINE RANDIO INCORRECT DIMENSION OF INDEX ARRAY IUNIT =  7"
            " IOPT =  3 LIND=    10");
}

TEST_F(Randio, FailedTransfersStop) {
  // A write the file layer refuses: the unit reconnected to its file for reading only.
  std::vector<int32_t> indx(10);
  open(kKf, 4, indx);
  unitio::OpenRequest s;
  s.file = file("job.kf7");
  s.status = unitio::FileStatus::Old;
  s.form = unitio::FileForm::Unformatted;
  s.access = unitio::FileAccess::Direct;
  s.recl = 4;
  s.readOnly = true;
  ASSERT_EQ(unitio::unitOpen(kKf, s), 0);
  std::vector<int32_t> b = iota(6, 1);
  EXPECT_EQ(fatalLine([&] { write(kKf, 1, b, indx); }),
            " FATAL ERROR IN ROUTINE RANDIO AVAILABLE DISK SPACE MAY HAVE BEEN EXCEEDED"
            " IUNIT = 56");

  // A read of records that are no longer in the file.
  fresh();
  indx.assign(10, 0);
  open(kEl, 4, indx);
  write(kEl, 1, b, indx);
  unitio::unitFlush(kEl);
  fs::resize_file(file("job.el7"), 4 * 4 * 4);  // the head and the block's first record
  EXPECT_EQ(fatalLine([&] { read(kEl, 1, 6, indx); }),
            " FATAL ERROR IN ROUTINE RANDIO THE DESIRED BLOCK WAS NEVER WRITTEN TO DISK IUNIT =  7"
            " IOPT = 2 KREC =    1");
}

TEST_F(Randio, OpenFailuresStop) {
  // The open's lines go to the screen, followed by the stop's line.
  const auto screenOf = [&](auto&& f) {
    const size_t before = screen().size();
    EXPECT_THROW(f(), EngineStop);
    return screen().substr(before);
  };
  std::vector<int32_t> indx(10);
  // No name for the unit: the inquiry fails.
  E.ENGFIL.PO7NAM.set("");
  EXPECT_EQ(screenOf([&] { open(kPo, 4, indx); }),
            "*** Error inquiring on binary file, unit =        9\nSTOP STOP\n");
  // A folder that does not exist: the file cannot be created.
  fresh();
  E.ENGFIL.PO7NAM.set(file("missing/job.po7"));
  EXPECT_EQ(screenOf([&] { open(kPo, 4, indx); }),
            "*** Error opening new binary file, unit =        9\nSTOP STOP\n");
  // A reused file that is too short to hold the index in its head.
  fresh();
  kortest::spit(file("job.po7"), "abcd");
  E.MODSIZ.INPDON = 1;
  EXPECT_EQ(screenOf([&] { open(kPo, 4, indx); }),
            "*** Error opening old binary file, unit =        9\nSTOP STOP\n");
  // A stale "file" that does not open (a folder): its line, then the new file cannot be made.
  fresh();
  fs::create_directory(file("job.po7"));
  EXPECT_EQ(screenOf([&] { open(kPo, 4, indx); }),
            "*** Error opening old binary file, unit =        9\n"
            "*** Error opening new binary file, unit =        9\nSTOP STOP\n");
}

TEST_F(Randio, UnitsOnTwoThreads) {
  // Each thread writes, rewrites longer and reads back blocks of its own unit.
  std::vector<int32_t> ia(40), ib(40);
  open(kEl, 16, ia);
  open(kPo, 16, ib);
  const auto work = [&](int unit, std::vector<int32_t>& indx, int32_t base) {
    for (int round = 1; round <= 3; ++round)
      for (int k = 1; k <= 30; ++k) {
        std::vector<int32_t> blk = iota(10 * round + k, base + 1000 * k + round);
        write(unit, k, blk, indx);
      }
    bool same = true;
    for (int k = 1; k <= 30; ++k) same = same && read(unit, k, 30 + k, indx) == iota(30 + k, base + 1000 * k + 3);
    return same;
  };
  bool okA = false, okB = false;
  std::thread ta([&] { okA = work(kEl, ia, 0); });
  std::thread tb([&] { okB = work(kPo, ib, 500000); });
  ta.join();
  tb.join();
  EXPECT_TRUE(okA);
  EXPECT_TRUE(okB);
}

TEST_F(Randio, LargeBlockInOneCall) {
  // 3 MB of words and reals through records of 4095 words, both ways in one call each.
  std::vector<int32_t> indx(3015);
  open(kPo, 4095, indx);
  const int nw = 3 << 18;
  std::vector<int32_t> big = iota(nw, -123456);
  std::vector<double> reals(nw / 4);
  for (size_t i = 0; i < reals.size(); ++i) reals[i] = 0.5 * static_cast<double>(i) - 3.0;
  write(kPo, 7, big, indx);
  RANDWR(reals.data(), indx.data(), kPo, kOut, 8, nw / 2, 3015);
  const int nr = (nw - 1) / 4095 + 1;
  EXPECT_EQ(indx[6], 2);
  EXPECT_EQ(indx[7], 2 + nr);
  EXPECT_EQ(indx[3012], 2 + nr + ((nw / 2 - 1) / 4095 + 1));
  EXPECT_EQ(read(kPo, 7, nw, indx), big);
  std::vector<double> back(reals.size(), 0.0);
  RANDRD(back.data(), indx.data(), kPo, kOut, 8, nw / 2, 3015);
  EXPECT_EQ(back, reals);
}

TEST(RandioNames, UnitsOfTheFileNameTable) {
  resetEngineState();
  EngineState& E = engineState();
  IounitBlock& U = E.IOUNIT;
  U.IUOUT = 8;
  U.IUINP = 51;
  U.IUKE = 3;
  U.IUKF = 56;
  U.IUEL = 7;
  U.IUPO = 9;
  U.IURS = 52;
  U.IULO = 50;
  U.IUSUM = 54;
  EngfilBlock& F = E.ENGFIL;
  const struct { int unit; FixedText<255>* name; const char* text; } rows[] = {
      {8, &F.OUTNAM, "/w/job_k.out"}, {51, &F.INPNAM, "/w/job_k.inp"}, {3, &F.KE7NAM, "/t/job.ke7"},
      {56, &F.KF7NAM, "/t/job.kf7"},  {7, &F.EL7NAM, "/t/job.el7"},    {9, &F.PO7NAM, "/t/job.po7"},
      {52, &F.RS7NAM, "/t/job.rs7"},  {50, &F.LO7NAM, "/t/job.lo7"},   {54, &F.JSUNAM, "/w/job_k.jsu"}};
  for (const auto& r : rows) r.name->set(r.text);
  FixedText<255> name('?');
  for (const auto& r : rows) {
    UNITNM(r.unit, name);
    EXPECT_EQ(name.view().substr(0, name.view().find_last_not_of(' ') + 1), r.text) << r.unit;
  }
  for (int unit : {21, 53, 0}) {
    UNITNM(unit, name);
    std::string want = "K7TEMP.TF7";
    want.resize(255, ' ');
    EXPECT_EQ(name.view(), want) << unit;
  }
  // The first matching word wins.
  U.IUEL = 9;
  UNITNM(9, name);
  EXPECT_EQ(name.view().substr(0, 10), "/t/job.el7");
  resetEngineState();
}

}  // namespace
