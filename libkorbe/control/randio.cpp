// Direct-access scratch-file blocks.
#include "control/randio.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "control/blocks.h"
#include "control/fileopen.h"
#include "control/msgstop.h"
#include "control/textnum.h"
#include "control/workarr.h"
#include "shell/msgvw.h"
#include "unitio/fio.h"
#include "unitio/fview.h"

namespace {

constexpr int kMaxRecord = 4095;  // words per record at most

// ---- fatal lines ----

// The unit, listing unit and option of the failing call, for its fatal line.
struct Call {
  int iunit, iout, iopt;
};

constexpr int kMsgScratchFile = 200581;

// One fatal line, whole, to the listing unit, the screen and the summary unit; then message
// 200581 naming the file of the unit, its folder and `reason`, and the stop.
[[noreturn]] void fatal(const Call& c, const std::string& line, const std::string& reason) {
  unitio::WRITE(c.iout, "(A)", line);
  WRTMSG(line);
  unitio::WRITE(engineState().IOUNIT.IUSUM, "(A)", line);
  FixedText<255> name;
  UNITNM(c.iunit, name);
  const std::string file(trimmedText(name.view()));
  std::error_code ec;
  const std::string folder = std::filesystem::absolute(file, ec).parent_path().string();
  const char* strings[] = {file.c_str(), folder.c_str(), reason.c_str()};
  const int id = kMsgScratchFile, nstr = 3, nval = 0;
  msgPut(&id, &nstr, strings, &nval, nullptr);
  STPRUN("STOP");
}

template <class... V>
[[noreturn]] void fatal(const Call& c, const std::string& reason, std::string_view fmt,
                        const V&... v) {
  std::string line;
  unitio::WRITE(line, fmt, v...);
  fatal(c, line, reason);
}

std::string blockText(int krec) {
  return "block " + std::to_string(krec);
}

[[noreturn]] void badIndex(const Call& c, int lind) {
  fatal(c, "its block index of " + std::to_string(lind) + " words is damaged",
        "(' FATAL ERROR IN ROUTINE RANDIO',' INCORRECT DIMENSION OF INDEX ARRAY',"
        "' IUNIT = ',I2,' IOPT = ',I2,' LIND= ',I5)",
        c.iunit, c.iopt, lind);
}
[[noreturn]] void badRecordSize(const Call& c, int lrs) {
  fatal(c, "its record length of " + std::to_string(lrs) + " words is not valid",
        "(' FATAL ERROR IN ROUTINE RANDIO',' RECORD SIZE INCORRECTLY DEFINED',"
        "' IUNIT = ',I2,' IOPT = ',I2,' LRS = ',I5)",
        c.iunit, c.iopt, lrs);
}
[[noreturn]] void outsideIndex(const Call& c, int krec, int lind) {
  fatal(c, blockText(krec) + " lies outside its index of " + std::to_string(lind) + " words",
        "(' FATAL ERROR IN ROUTINE RANDIO',' BLOCK TO BE WRITTEN IS OUTSIDE INDEX BOUNDS',"
        "' IUNIT =',I2,' IOPT =',I2,' KREC =',I5,' LIND =',I5)",
        c.iunit, c.iopt, krec, lind);
}
[[noreturn]] void neverWritten(const Call& c, int krec) {
  fatal(c, blockText(krec) + " cannot be read back: it was never written, or the file is damaged",
        "(' FATAL ERROR IN ROUTINE RANDIO',' THE DESIRED BLOCK WAS NEVER WRITTEN TO DISK',"
        "' IUNIT = ',I2,' IOPT =',I2,' KREC =',I5)",
        c.iunit, c.iopt, krec);
}
[[noreturn]] void beyondNextFree(const Call& c, int krec, int64_t ilrec, int inrec) {
  fatal(c, blockText(krec) + " would be read beyond the end of what was written to it",
        "(' FATAL ERROR IN ROUTINE RANDIO',' BLOCK TO BE READ EXCEEDS LARGEST INDEX ADDRESS ',"
        "' IUNIT = ',I2,' IOPT =',I2,' KREC =',I5,' ILREC =',I5,' INREC =',I5)",
        c.iunit, c.iopt, krec, ilrec, inrec);
}
[[noreturn]] void pastItsRecords(const Call& c, int krec, int64_t words, int64_t room) {
  fatal(c,
        blockText(krec) + " has room for " + std::to_string(room) + " words, not the " +
            std::to_string(words) + " of a part written into it",
        "(' FATAL ERROR IN ROUTINE RANDIO',' PART OF BLOCK EXCEEDS ITS RECORDS',"
        "' IUNIT =',I2,' IOPT =',I2,' KREC =',I5)",
        c.iunit, c.iopt, krec);
}
[[noreturn]] void recordSizeChanged(const Call& c, int lind, int stored) {
  fatal(c,
        "it was written with records of " + std::to_string(stored) +
            " words, not those of this restart",
        "(' FATAL ERROR IN ROUTINE RANDIO',' RECORD SIZE CANNOT BE CHANGED FOR RESTARTS ',"
        "' IUNIT = ',I2,' IOPT =',I2,' LIND =',I5,' LRS =',I5)",
        c.iunit, c.iopt, lind, stored);
}
[[noreturn]] void blockCountChanged(const Call& c, int lind, int stored) {
  fatal(c,
        "it was written with an index of " + std::to_string(stored) +
            " words, not that of this restart",
        "(' FATAL ERROR IN ROUTINE RANDIO',' NUMBER OF BLOCKS CANNOT BE CHANGED FOR RESTARTS ',"
        "' IUNIT = ',I2,' IOPT =',I2,' LIND =',I5,' NBLOCK =',I5)",
        c.iunit, c.iopt, lind, stored);
}
[[noreturn]] void diskFull(const Call& c) {
  fatal(c,
        "writing to it failed; the disk may be full or the file larger than the system allows. "
        "Free space in that folder and run the analysis again",
        "(' FATAL ERROR IN ROUTINE RANDIO',' AVAILABLE DISK SPACE MAY HAVE BEEN EXCEEDED',"
        "' IUNIT = ',I2)",
        c.iunit);
}

// An open or inquiry line on the screen.
void openLine(std::string_view text, int iunit) {
  std::string line;
  unitio::WRITE(line, "(A,I8)", text, iunit);
  WRTMSG(line);
}
[[noreturn]] void openStop(std::string_view text, int iunit) {
  openLine(text, iunit);
  STPRUN("STOP");
}

// ---- record counts of the blocks ----

// The records each block of a unit may use, kept while its index is the one last seen here.
// Built from the index on the first rewrite of a unit (a block may use the records up to the
// next block's first record, or up to the next free record), then kept up to date by the
// writes; dropped at the open and the finish, and rebuilt whenever the index changed behind
// our back.
struct BlockMap {
  const int32_t* indx = nullptr;
  int lind = 0;
  int32_t inrec = 0;
  std::vector<int32_t> first, nrec;  // per block
};

std::mutex gMapsLock;
std::map<int, BlockMap> gMaps;

BlockMap* findMap(int unit) {
  std::lock_guard<std::mutex> lock(gMapsLock);
  auto it = gMaps.find(unit);
  return it == gMaps.end() ? nullptr : &it->second;
}

void dropMap(int unit) {
  std::lock_guard<std::mutex> lock(gMapsLock);
  gMaps.erase(unit);
}

bool current(const BlockMap* m, const int32_t* indx, int lind, int krec) {
  F1<const int32_t> ix(indx, lind);
  return m && m->indx == indx && m->lind == lind && m->inrec == ix(lind - 2) &&
         m->first[krec - 1] == ix(krec);
}

BlockMap& buildMap(int unit, const int32_t* indx, int lind) {
  F1<const int32_t> ix(indx, lind);
  const int nblk = lind - 3;
  const int32_t inrec = ix(lind - 2);
  BlockMap m;
  m.indx = indx;
  m.lind = lind;
  m.inrec = inrec;
  m.first.assign(indx, indx + nblk);
  m.nrec.assign(static_cast<size_t>(nblk), 0);
  std::vector<std::pair<int32_t, int>> starts;  // (first record, block) of the written blocks
  for (int k = 1; k <= nblk; ++k)
    if (ix(k) >= 1 && ix(k) < inrec) starts.emplace_back(ix(k), k);
  std::sort(starts.begin(), starts.end());
  for (size_t i = 0; i < starts.size(); ++i) {
    size_t j = i + 1;
    while (j < starts.size() && starts[j].first == starts[i].first) ++j;
    const int32_t end = j < starts.size() ? starts[j].first : inrec;
    m.nrec[static_cast<size_t>(starts[i].second - 1)] = end - starts[i].first;
  }
  std::lock_guard<std::mutex> lock(gMapsLock);
  return gMaps[unit] = std::move(m);
}

// ---- the options ----

EngineState& state() { return engineState(); }

// The checks before a write, read or finish: the index's check word, its record length and
// the block number. Returns LRS.
int commonChecks(const Call& c, const int32_t* indx, int krec, int lind) {
  // An index shorter than its three control words cannot be addressed at all.
  if (lind < 3) badIndex(c, lind);
  F1<const int32_t> ix(indx, lind);
  if (ix(lind - 1) != lind) badIndex(c, lind);
  const int lrs = ix(lind);
  if (lrs < 1) badRecordSize(c, lrs);
  if (krec < 1 || krec > lind - 3) outsideIndex(c, krec, lind);
  return lrs;
}

// Records of a block of nw words (a block of no words still takes one record).
int64_t recordsOf(int64_t nw, int lrs) { return nw <= 0 ? 1 : (nw - 1) / lrs + 1; }

void openFile(int32_t* indx, int iunit, int iout, int nw, int lind) {
  const Call c{iunit, iout, 0};
  const EngineState& E = state();
  FixedText<255> name;
  UNITNM(iunit, name);
  const int lrs = std::min(nw, kMaxRecord);
  const int recl = static_cast<int>(int64_t{lrs} * E.STDUNI.NBITWD / E.STDUNI.NBITRL);
  if (lrs < 1) badRecordSize(c, lrs);
  if (lind < 3) badIndex(c, lind);
  dropMap(iunit);

  int res[1];
  if (INQUNI(-1, name.view(), "E", " ", " ", res) != 0)
    openStop("*** Error inquiring on binary file, unit = ", iunit);
  const bool exists = res[0] == 0;
  if (INQUNI(iunit, " ", "O", " ", " ", res) != 0) openStop("*** Error inquiring on unit ", iunit);
  const bool connected = res[0] == 0;
  const int old[4] = {1, 2, 2, recl};
  F1<int32_t> ix(indx, lind);

  if (exists && !isTrue(E.MODSIZ.RSTRT) && E.MODSIZ.INPDON == 0) {
    // A file left by an earlier run: delete it and start afresh.
    if (OPNMOD(iunit, name.view(), old, "SAFR", " ") != 0)
      openLine("*** Error opening old binary file, unit = ", iunit);
    CLSUNI(iunit, " ", "D");
  } else if (exists) {
    // A restart, or a re-open after the input phase: the index comes from the file's head
    // unless the unit is still connected.
    if (!connected) {
      if (OPNMOD(iunit, name.view(), old, "SAFR", " ") != 0 ||
          unitio::unitReadDirectSpan(iunit, 1, indx, static_cast<size_t>(lind) * 4) != 0)
        openStop("*** Error opening old binary file, unit = ", iunit);
    }
    if (ix(lind) != lrs) recordSizeChanged(c, lind, ix(lind));
    if (ix(lind - 1) != lind) blockCountChanged(c, lind, ix(lind - 1));
    return;
  }

  const int fresh[4] = {2, 2, 2, recl};
  if (OPNMOD(iunit, name.view(), fresh, "SAFR", " ") != 0)
    openStop("*** Error opening new binary file, unit = ", iunit);
  std::fill(indx, indx + lind, 0);
  ix(lind - 2) = (lind - 1) / lrs + 2;  // the first record after the head
  ix(lind - 1) = lind;
  ix(lind) = lrs;
}

void writeBlock(const int32_t* a, int32_t* indx, int iunit, int iout, int krec, int nw, int lind,
                int iopt) {
  const Call c{iunit, iout, iopt};
  const int lrs = commonChecks(c, indx, krec, lind);
  F1<int32_t> ix(indx, lind);
  const int64_t words = std::max(nw, 0);
  const int64_t nr = recordsOf(words, lrs);
  int64_t first = ix(krec);
  if (first < 0) outsideIndex(c, krec, lind);

  BlockMap* m = findMap(iunit);
  bool place = first == 0;  // a new block goes to the end of the file
  if (!place) {
    if (!current(m, indx, lind, krec)) m = &buildMap(iunit, indx, lind);
    place = nr > m->nrec[static_cast<size_t>(krec - 1)];  // longer than its records: move it
  } else if (!current(m, indx, lind, krec)) {
    m = nullptr;  // rebuilt when a rewrite needs it
  }
  if (place) {
    const int64_t inrec = ix(lind - 2);
    if (inrec + nr > INT32_MAX) diskFull(c);  // record numbers would not fit the index
    first = inrec;
    ix(krec) = static_cast<int32_t>(first);
    ix(lind - 2) = static_cast<int32_t>(inrec + nr);
    if (m) {
      m->first[static_cast<size_t>(krec - 1)] = ix(krec);
      m->nrec[static_cast<size_t>(krec - 1)] = static_cast<int32_t>(nr);
      m->inrec = ix(lind - 2);
    } else {
      dropMap(iunit);
    }
  }
  if (unitio::unitWriteDirectSpan(iunit, first, a, static_cast<size_t>(words) * 4) != 0)
    diskFull(c);
}

void readBlock(int32_t* a, int32_t* indx, int iunit, int iout, int krec, int nw, int lind,
               int iopt) {
  const Call c{iunit, iout, iopt};
  const int lrs = commonChecks(c, indx, krec, lind);
  F1<const int32_t> ix(indx, lind);
  const int64_t words = std::max(nw, 0);
  const int32_t first = ix(krec);
  if (first < 1) neverWritten(c, krec);
  // The last record read must have been written: it lies before the next free record.
  const int64_t ilrec = first + recordsOf(words, lrs) - 1;
  if (ilrec >= ix(lind - 2)) beyondNextFree(c, krec, ilrec, ix(lind - 2));
  if (unitio::unitReadDirectSpan(iunit, first, a, static_cast<size_t>(words) * 4) != 0)
    neverWritten(c, krec);  // the records are not in the file, or cannot be read
}

// Words off+1 .. off+nw of block krec, read or rewritten where they lie: the block's records
// must hold them.
int64_t blockPartStart(const Call& c, int32_t* indx, int krec, int64_t off, int nw, int lind,
                       bool write) {
  const int lrs = commonChecks(c, indx, krec, lind);
  F1<const int32_t> ix(indx, lind);
  const int32_t first = ix(krec);
  if (first < 1 || off < 0 || nw < 0) neverWritten(c, krec);
  const int64_t ilrec = first + recordsOf(off + nw, lrs) - 1;
  if (ilrec >= ix(lind - 2)) beyondNextFree(c, krec, ilrec, ix(lind - 2));
  if (write) {
    BlockMap* m = findMap(c.iunit);
    if (!current(m, indx, lind, krec)) m = &buildMap(c.iunit, indx, lind);
    const int64_t room = int64_t{m->nrec[static_cast<size_t>(krec - 1)]} * lrs;
    if (off + nw > room) pastItsRecords(c, krec, off + nw, room);
  }
  return first;
}

void clearIndex(int32_t* indx, int lind) {
  if (lind > 0) std::fill(indx, indx + lind, 0);
}

void finish(const int32_t* a, int32_t* indx, int iunit, int iout, int krec, int nw, int lind,
            int iopt) {
  const Call c{iunit, iout, iopt};
  if (iopt == 3) {
    const int lrs = commonChecks(c, indx, krec, lind);
    // The head holds H records; more words would run into the first blocks.
    const int64_t head = int64_t{(lind - 1) / lrs + 1} * lrs;
    if (nw > head) badIndex(c, lind);
    if (unitio::unitWriteDirectSpan(iunit, 1, a, static_cast<size_t>(std::max(nw, 0)) * 4) != 0)
      diskFull(c);
    if (CLSUNI(iunit, " ", "K") != 0) return;
  } else {
    if (iopt != 5) {
      commonChecks(c, indx, krec, lind);
      if (F1<const int32_t>(indx, lind)(krec) < 0) outsideIndex(c, krec, lind);
    }
    if (CLSUNI(iunit, " ", "D") != 0) return;
  }
  dropMap(iunit);
  clearIndex(indx, lind);
}

}  // namespace

void RANDIO(int32_t* A, int32_t* INDX, const int& IUNIT, const int& IOUT, const int& KREC,
            const int& NW, const int& LIND, const int& IOPT) {
  switch (IOPT) {
    case 0: openFile(INDX, IUNIT, IOUT, NW, LIND); break;
    case 1: writeBlock(A, INDX, IUNIT, IOUT, KREC, NW, LIND, IOPT); break;
    case 2: readBlock(A, INDX, IUNIT, IOUT, KREC, NW, LIND, IOPT); break;
    default: finish(A, INDX, IUNIT, IOUT, KREC, NW, LIND, IOPT); break;
  }
}

void RANDIO(int32_t* /*A*/, int32_t* INDX, const int& IUNIT, const int& IOUT, const int& NW,
            const int& LIND) {
  openFile(INDX, IUNIT, IOUT, NW, LIND);
}

void RANDWR(const int32_t* A, int32_t* INDX, const int& IUNIT, const int& IOUT, const int& KREC,
            const int& NW, const int& LIND) {
  writeBlock(A, INDX, IUNIT, IOUT, KREC, NW, LIND, 1);
}

void RANDRD(int32_t* A, int32_t* INDX, const int& IUNIT, const int& IOUT, const int& KREC,
            const int& NW, const int& LIND) {
  readBlock(A, INDX, IUNIT, IOUT, KREC, NW, LIND, 2);
}

void RANDWR(const double* A, int32_t* INDX, const int& IUNIT, const int& IOUT, const int& KREC,
            const int& NW, const int& LIND) {
  writeBlock(wordsOf(A), INDX, IUNIT, IOUT, KREC, NW, LIND, 1);
}

void RANDRD(double* A, int32_t* INDX, const int& IUNIT, const int& IOUT, const int& KREC,
            const int& NW, const int& LIND) {
  readBlock(wordsOf(A), INDX, IUNIT, IOUT, KREC, NW, LIND, 2);
}

void readBlockPart(int32_t* A, int32_t* INDX, int IUNIT, int IOUT, int KREC, int64_t OFF, int NW,
                   int LIND) {
  const Call c{IUNIT, IOUT, 2};
  const int64_t first = blockPartStart(c, INDX, KREC, OFF, NW, LIND, false);
  if (unitio::unitReadDirectAt(IUNIT, first, static_cast<uint64_t>(OFF) * 4, A,
                               static_cast<size_t>(NW) * 4) != 0)
    neverWritten(c, KREC);
}

void writeBlockPart(const int32_t* A, int32_t* INDX, int IUNIT, int IOUT, int KREC, int64_t OFF,
                    int NW, int LIND) {
  const Call c{IUNIT, IOUT, 1};
  const int64_t first = blockPartStart(c, INDX, KREC, OFF, NW, LIND, true);
  if (unitio::unitWriteDirectAt(IUNIT, first, static_cast<uint64_t>(OFF) * 4, A,
                                static_cast<size_t>(NW) * 4) != 0)
    diskFull(c);
}

void RANDGN(int32_t* A, int32_t* INDX, const int& IUNIT, const int& IOUT, const int& NW,
            const int& LIND, const int& IOPT) {
  if (LIND < 1) return;
  RANDIO(A, INDX, IUNIT, IOUT, 1, NW, LIND, IOPT);
}

void UNITNM(const int& IUNIT, FixedText<255>& NAME) {
  const EngineState& E = state();
  const IounitBlock& U = E.IOUNIT;
  const EngfilBlock& F = E.ENGFIL;
  const std::pair<int32_t, const FixedText<255>*> table[] = {
      {U.IUOUT, &F.OUTNAM}, {U.IUINP, &F.INPNAM}, {U.IUKE, &F.KE7NAM},
      {U.IUKF, &F.KF7NAM},  {U.IUEL, &F.EL7NAM},  {U.IUPO, &F.PO7NAM},
      {U.IURS, &F.RS7NAM},  {U.IULO, &F.LO7NAM},  {U.IUSUM, &F.JSUNAM}};
  NAME.set("K7TEMP.TF7");
  for (const auto& [unit, name] : table) {
    if (unit == IUNIT) {
      NAME = *name;
      return;
    }
  }
}
