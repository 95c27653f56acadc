// Results catalogue: keyword table, grammar and recovery, merging, search and PLTD queries.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "rltdb/resultsdat.h"
#include "rltdb/rltdbcalls.h"
#include "rltdb/rltdb.h"
#include "rltdb/resultsdat_internal.h"
#include "shell/kvtree.h"
#include "testsupport/files.h"
#include "testsupport/tempdir.h"

namespace fs = std::filesystem;

namespace {

// The catalogue directories are fixed for the whole process: the environment library reads
// the product's directory variables once.
const fs::path& baseDir() {
  // Built on first use, because gEnvironment calls this while globals are still being initialised.
  // Being static, the directory stays in place until the process exits, which the variables
  // pointing into it need.
  static const testsupport::TempDir dir("resultsdat_");
  static const fs::path path = dir.path();
  return path;
}
// A global initialiser runs before main and so before any test can make the library read its
// variables. The last two are cleared so that values inherited from the calling shell cannot
// change the results.
const bool gEnvironment = [] {
  fs::create_directories(baseDir() / "user");
  fs::create_directories(baseDir() / "product");
  setenv("TETSOLVE_USER_DAT", (baseDir() / "user").c_str(), 1);
  setenv("TETSOLVE_DAT", (baseDir() / "product").c_str(), 1);
  unsetenv("ZIKWAREN_RESULTS_DAT_DONT_PRINT_ERROR");
  unsetenv("PRODUCT_DAT_PREFIX");
  return true;
}();

const auto& writeText = testsupport::writeFile;

struct Loaded {
  int result = 0;
  // The copies are shallow: their text pointers lead into `tree`, so they may be read only while
  // the tree exists.
  std::vector<ResultsDatRecord> records;  // copies of the headers; texts stay in the tree
  kvTree* tree = nullptr;
  std::string errors;
  ~Loaded() { resultsDatUnloadTree(&tree); }
  static void resultsDatUnloadTree(kvTree** t) {
    if (*t) kvTreeDestroyWithItems(t, resultsDatFreeRecord);
  }
  // The low four bits of the flags hold the record type. Higher bits are masked off because ELDT
  // records also use 0x10. The pointer is valid until the next load refills `records`.
  const ResultsDatRecord* find(int type, int id) const {
    for (const auto& r : records)
      if ((r.flags & 0x0F) == type && r.resultId == id) return &r;
    return nullptr;
  }
};

class ResultsDat : public ::testing::Test {
 protected:
  // Parses the text as one catalogue file into a tree of its own.
  void load(const std::string& text, Loaded* out, const std::string& name = "results.dat") {
    const fs::path p = dir_ / name;
    writeText(p, text);
    loadInto(p, out);
  }
  // Passing an Loaded that already has a tree merges the file into it, which the merging test
  // uses. The result is replaced on each call, error text accumulates, and the records are rebuilt
  // from whatever the tree holds afterwards, even when the load failed.
  static void loadInto(const fs::path& p, Loaded* out) {
    ::testing::internal::CaptureStderr();
    out->result = resultsDatLoad(p.c_str(), &out->tree);
    out->errors += ::testing::internal::GetCapturedStderr();
    out->records.clear();
    if (out->tree) {
      kvTreeForEachWithData(
          out->tree,
          [](void* item, void* data) {
            static_cast<std::vector<ResultsDatRecord>*>(data)->push_back(
                *static_cast<ResultsDatRecord*>(item));
            return 0;
          },
          &out->records);
    }
  }
  const testsupport::TempDir tmp_{"resultsdat_test_"};
  const fs::path dir_ = tmp_.path();
};

// Nearly every text starts with this, since a catalogue that opens with another record is refused
// with -21, as the "no title" case shows.
const std::string kTitle = "TITL { VRSN { \"1\" } }\n";

TEST(ResultsDatKeywords, SlotsFollowTheHashRule) {
  const struct {
    const char* word;
    int slot;
    int token;
  } table[] = {
      {"INDP", 0, 276},   {"TITL", 44, 272},  {"PLTD", 48, 277},  {"NDDT", 50, 278},
      {"HLDT", 56, 282},  {"ELDT", 59, 279},  {"NAME", 82, 283},  {"DEPT", 128, 275},
      {"DATE", 160, 274}, {"VRSN", 192, 273}, {"TXDT", 216, 281}, {"NMDT", 228, 280},
  };
  for (const auto& k : table) {
    EXPECT_EQ(resultsDatKeywordSlot(k.word), k.slot) << k.word;
    EXPECT_EQ(resultsDatKeyword(k.word), k.token) << k.word;
  }
  // Case does not matter, but the whole word must match: one letter less or more gives 0, the
  // value for "not a keyword".
  EXPECT_EQ(resultsDatKeyword("nddt"), 278);
  EXPECT_EQ(resultsDatKeyword("NdDt"), 278);
  EXPECT_EQ(resultsDatKeyword("NDD"), 0);
  EXPECT_EQ(resultsDatKeyword("NDDTX"), 0);
  EXPECT_EQ(resultsDatKeyword(""), 0);
  // A first byte whose step cycles through few slots, over many texts: the search ends.
  std::string s = "\x80xyz";
  for (int c = 0; c < 256; ++c) {
    s[1] = static_cast<char>(c);
    EXPECT_EQ(resultsDatKeyword(s.c_str()), 0);
  }
}

// Checks that entries inside a record may come in any order, that INDP may repeat, and that
// numbers are narrowed rather than refused: 12.9 becomes id 12, -1 becomes 0xFF in the one-byte
// field, and 0.7 is cut to 0 before it is taken as a flag.
TEST_F(ResultsDat, RecordsOfEveryKind) {
  Loaded c;
  load("// catalogue\nTITL { DATE { \"d1\" } VRSN { \"7\" } }\n"
       "NDDT { 6250 3 INDP { \"time\" \"s\" } DEPT { \"a\" \"b\" } PLTD { \"XY\" }\n"
       "       INDP { \"step\" \"-\" } NAME { \"Displacement\" } INDP { \"x\" \"y\" } }\n"
       "nddt { 6251 300 NAME { \"n\" } DEPT { \"c\" \"d\" } }\n"
       "ELDT { 6160 1 0.7 DEPT { \"e\" \"f\" } }\n"
       "ELDT { 6161 1 2 DEPT { \"e\" \"f\" } }\n"
       "NMDT { 3005 -1 DEPT { \"g\" \"h\" } }\n"
       "TXDT { 11 DEPT { \"t\" } PLTD { \"p\" } }\n"
       "HLDT { 12.9 INDP { \"i\" \"j\" } DEPT { \"h\" } }\n",
       &c);
  ASSERT_EQ(c.result, 0) << c.errors;
  EXPECT_EQ(c.errors, "");
  ASSERT_EQ(c.records.size(), 8u);
  const ResultsDatRecord* t = c.find(RESULTSDAT_TITL, 0);
  ASSERT_NE(t, nullptr);
  // The title record reuses the DEPT fields: VRSN lands in the name and DATE in the text, whatever
  // their order in the file.
  EXPECT_STREQ(t->deptName, "7");
  EXPECT_STREQ(t->deptText, "d1");
  const ResultsDatRecord* n = c.find(RESULTSDAT_NDDT, 6250);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->second, 3);
  EXPECT_STREQ(n->deptName, "a");
  EXPECT_STREQ(n->deptText, "b");
  EXPECT_STREQ(n->pltd, "XY");
  EXPECT_STREQ(n->name, "Displacement");
  // Fatal on a mismatch, because the lines below index the array up to element 2.
  ASSERT_EQ(n->indpCount, 3);
  EXPECT_EQ(n->indpCapacity, 3);
  EXPECT_STREQ(n->indp[0].name, "time");
  EXPECT_STREQ(n->indp[1].name, "step");
  EXPECT_STREQ(n->indp[2].text, "y");
  EXPECT_EQ(c.find(RESULTSDAT_NDDT, 6251)->second, 44);  // low 8 bits of 300
  EXPECT_EQ(c.find(RESULTSDAT_NDDT, 6251)->pltd, nullptr);
  EXPECT_EQ(c.find(RESULTSDAT_ELDT, 6160)->flags, RESULTSDAT_ELDT);  // 0.7 is false
  // The third number of an ELDT record is a truth value kept as bit 0x10 beside the type, so 2
  // sets it just as 1 would.
  EXPECT_EQ(c.find(RESULTSDAT_ELDT, 6161)->flags, RESULTSDAT_ELDT | 0x10);
  EXPECT_EQ(c.find(RESULTSDAT_NMDT, 3005)->second, 0xFF);
  EXPECT_STREQ(c.find(RESULTSDAT_TXDT, 11)->deptText, "");
  EXPECT_STREQ(c.find(RESULTSDAT_TXDT, 11)->pltd, "p");
  EXPECT_EQ(c.find(RESULTSDAT_HLDT, 12)->indpCount, 1);
  // Ordered by type, then result id.
  for (size_t i = 1; i < c.records.size(); ++i) {
    EXPECT_LE(c.records[i - 1].flags & 0x0F, c.records[i].flags & 0x0F);
  }
}

// Separates three outcomes. A token that cannot start a record ends the catalogue silently and
// keeps what was read. An error inside a record is reported, and parsing may resume at a later
// one. If nothing usable results, the load gives -21.
TEST_F(ResultsDat, EndOfTheCatalogue) {
  struct Case {
    const char* name;
    std::string text;
    int result;
    std::vector<int> ids;  // NDDT records loaded
    const char* error;     // part of the report, or "" for none
  };
  const std::string r1 = "NDDT { 1 0 DEPT { \"a\" \"b\" } }\n";
  const std::string r2 = "NDDT { 2 0 DEPT { \"a\" \"b\" } }\n";
  // Where r2 follows the disturbance, the ids show whether parsing went on. After a stray word
  // only 1 is there, after a doubled PLTD only 2, and after a doubled DEPT neither, though the
  // result is still 0. A bad INDP entry costs only itself, so its record 1 stays.
  const std::vector<Case> cases = {
      {"end of text", kTitle + r1 + r2, 0, {1, 2}, ""},
      {"identifier between records", kTitle + r1 + "stray\n" + r2, 0, {1}, ""},
      {"stray closing brace", kTitle + r1 + "}\n" + r2, 0, {1}, ""},
      {"string between records", kTitle + r1 + "\"s\"\n" + r2, 0, {1}, ""},
      {"title only", kTitle, 0, {}, ""},
      {"two DEPT entries", kTitle + "NDDT { 1 0 DEPT { \"a\" \"b\" } DEPT { \"c\" \"d\" } }\n" + r2,
       0, {}, "syntax error : [DEPT]"},
      {"two PLTD entries",
       kTitle + "NDDT { 1 0 PLTD{\"x\"} DEPT { \"a\" \"b\" } PLTD{\"y\"} }\n" + r2, 0, {2},
       "syntax error"},
      {"record without DEPT", kTitle + "NDDT { 1 0 PLTD { \"x\" } }\n", -21, {}, "syntax error : [}]"},
      {"no title", r1, -21, {}, "syntax error : [NDDT]"},
      {"empty text", "", -21, {}, "syntax error"},
      {"cut inside a record", kTitle + "NDDT { 1 0 DEPT { \"a\"", -21, {}, "syntax error"},
      {"bad record recovers", kTitle + "NDDT { \"x\" 0 } " + r1, 0, {1}, "syntax error : [x]"},
      {"bad integer in INDP recovers",
       kTitle + "NDDT { 1 0 INDP { 5 \"b\" } DEPT { \"a\" \"b\" } }\n" + r2, 0, {1, 2},
       "syntax error : [5]"},
      {"bad version", "TITL { VRSN { 5 } }\n" + r1, 0, {1}, "syntax error : [5]"},
      {"identifier inside a record", kTitle + "NDDT { 1 0 DEPT { \"a\" \"b\" } foo }\n" + r2, 0, {2},
       "syntax error : [foo]"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Loaded c;
    load(k.text, &c);
    EXPECT_EQ(c.result, k.result);
    if (k.result != 0) {
      // Each case starts without a tree, so a failed load must not leave a partly filled one
      // behind.
      EXPECT_EQ(c.tree, nullptr);
    } else {
      std::vector<int> ids;
      for (const auto& r : c.records)
        if ((r.flags & 0x0F) == RESULTSDAT_NDDT) ids.push_back(r.resultId);
      // The comparison includes order; the tree hands records out by ascending id within a type.
      EXPECT_EQ(ids, k.ids);
    }
    if (*k.error) {
      EXPECT_NE(c.errors.find(k.error), std::string::npos) << c.errors;
    } else {
      // With no expected message, stderr must be completely empty, which proves that a silent end
      // really is silent.
      EXPECT_EQ(c.errors, "");
    }
  }
}

TEST_F(ResultsDat, FailedActionsAreReportedAndTheParseGoesOn) {
  std::string many = kTitle + "NDDT { 1 0 DEPT { \"a\" \"b\" }";
  // One INDP more than a record can hold: 255 are kept and the 256th is reported as out of memory,
  // yet the record itself survives.
  for (int i = 0; i < 256; ++i) many += " INDP { \"n\" \"v\" }";
  many += " }\nNDDT { 1 9 DEPT { \"dup\" \"x\" } }\nNDDT { 2 0 DEPT { \"a\" \"b\" } }\n";
  Loaded c;
  load(many, &c);
  ASSERT_EQ(c.result, 0);
  EXPECT_NE(c.errors.find("Out of memory for NDDT"), std::string::npos) << c.errors;
  // The reported token is the closing brace because a record is entered into the tree only once it
  // is complete. The second record differs in its second number, 9 against 0, and still counts as
  // a duplicate, so type and id alone form the key.
  EXPECT_NE(c.errors.find("Duplicate NDDT : [}]"), std::string::npos) << c.errors;
  const ResultsDatRecord* r = c.find(RESULTSDAT_NDDT, 1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->indpCount, 255);
  EXPECT_STREQ(r->deptName, "a");  // the first of the duplicates stays
  EXPECT_NE(c.find(RESULTSDAT_NDDT, 2), nullptr);  // the duplicate's record was reused
}

TEST_F(ResultsDat, FilesThatCannotBeRead) {
  Loaded missing;
  loadInto(dir_ / "none.dat", &missing);
  // The codes differ by cause: -21 for a file that cannot be opened, -24 for compressed content or
  // a null argument.
  EXPECT_EQ(missing.result, -21);
  EXPECT_NE(missing.errors.find("Cannot open file"), std::string::npos);

  // A compressed catalogue is not plain text.
  const fs::path gz = dir_ / "results.gz";
  gzFile g = gzopen(gz.c_str(), "wb");
  ASSERT_NE(g, nullptr);
  const std::string text = kTitle;
  gzwrite(g, text.data(), static_cast<unsigned>(text.size()));
  gzclose(g);
  Loaded packed;
  loadInto(gz, &packed);
  EXPECT_EQ(packed.result, -24);

  EXPECT_EQ(resultsDatLoad(nullptr, &packed.tree), -24);
  EXPECT_EQ(resultsDatParseFile(nullptr, "r", nullptr, nullptr), -24);
  // Path and callback are given here, so the null second argument alone must cause the refusal.
  EXPECT_EQ(resultsDatParseFile("x", nullptr, [](FILE*, const char*, void*) { return 0; }, nullptr),
            -24);
}

// Loads two files into one tree. On a clash the record already there wins, so load order sets
// priority. This covers the title too: both have id 0, which leaves three records, one title and
// two NDDT.
TEST_F(ResultsDat, MergingKeepsTheFirstFilesRecords) {
  Loaded c;
  load(kTitle + "NDDT { 1 0 DEPT { \"user\" \"b\" } }\n", &c, "a.dat");
  load("TITL { VRSN { \"2\" } }\nNDDT { 1 0 DEPT { \"product\" \"b\" } }\n"
       "NDDT { 2 0 DEPT { \"product\" \"b\" } }\n",
       &c, "b.dat");
  ASSERT_EQ(c.result, 0);
  ASSERT_EQ(c.records.size(), 3u);
  EXPECT_STREQ(c.find(RESULTSDAT_TITL, 0)->deptName, "1");
  EXPECT_STREQ(c.find(RESULTSDAT_NDDT, 1)->deptName, "user");
  EXPECT_STREQ(c.find(RESULTSDAT_NDDT, 2)->deptName, "product");
  // A failing file leaves the catalogue as it was.
  load("garbage", &c, "c.dat");
  // The result reports the failure while the three merged records are still there, so callers
  // cannot take a negative result to mean an empty catalogue.
  EXPECT_EQ(c.result, -21);
  EXPECT_EQ(c.records.size(), 3u);
}

// The process-wide catalogue, found in the user's and the product's data directories.
TEST_F(ResultsDat, SearchAndQueries) {
  const fs::path user = baseDir() / "user" / "results.dat";
  const fs::path product = baseDir() / "product" / "results.dat";
  writeText(user, std::string(kTitle) + "NDDT { 6250 3 DEPT { \"a\" \"b\" } PLTD { \"XY\" } }\n");
  writeText(product, std::string(kTitle) +
                         "NDDT { 6250 3 DEPT { \"a\" \"b\" } PLTD { \"product\" } }\n"
                         "NDDT { 6251 0 DEPT { \"a\" \"b\" } PLTD { \"XYZ\" } }\n"
                         "NDDT { 6252 0 DEPT { \"a\" \"b\" } }\n"
                         "ELDT { 6160 0 0 DEPT { \"a\" \"b\" } PLTD { \"Time\" } }\n");
  ASSERT_EQ(resultsDatInit(1), 0);

  // Starts with other text so that the failed query below can be seen to clear the buffer.
  char out[16] = "junk";
  EXPECT_EQ(resultsDatNddtPltd(out, sizeof out, 6250), 0);
  EXPECT_STREQ(out, "XY");  // the user's record wins
  // Id 6250 exists only as NDDT. Lookups go by type as well as id, so the ELDT query finds nothing
  // and returns -22.
  EXPECT_EQ(resultsDatEldtPltd(out, sizeof out, 6250), -22);
  EXPECT_STREQ(out, "");
  // A positive result is the number of bytes the buffer was short. "XYZ" needs 4 with its
  // terminator, so size 2 returns 2 and stores "X", while size 0 returns 4 and writes nothing.
  EXPECT_EQ(resultsDatNddtPltd(out, 2, 6251), 2);
  EXPECT_STREQ(out, "X");
  char untouched[2] = {'q', 0};
  EXPECT_EQ(resultsDatNddtPltd(untouched, 0, 6251), 4);
  EXPECT_EQ(untouched[0], 'q');
  // Null is accepted together with size 0, which lets a caller ask for the needed size first. Null
  // with a size of 4 is refused below.
  EXPECT_EQ(resultsDatNddtPltd(nullptr, 0, 6251), 4);
  EXPECT_EQ(resultsDatNddtPltd(out, sizeof out, 6252), 0);  // no PLTD: the empty text
  EXPECT_STREQ(out, "");
  EXPECT_EQ(resultsDatNddtPltd(out, sizeof out, 0), -24);
  EXPECT_EQ(resultsDatNddtPltd(nullptr, 4, 6250), -24);
  EXPECT_EQ(resultsDatEldtPltd(out, sizeof out, 6160), 0);
  EXPECT_STREQ(out, "Time");

  // A dataset of a result whose PLTD names a time keeps its tuples in written order; others
  // are sorted.
  {
    const fs::path db = dir_ / "t.ow4";
    CRltDatabase* w = RltDbOpen(db.c_str(), 1);
    ASSERT_NE(w, nullptr);
    const float two = 2.0f, one = 1.0f, v = 0;
    // Both ids get the value 2 before 1, so the first tuple read back tells written order from
    // sorted order. This must run while the first catalogue is loaded, as 6160 gets its "Time"
    // from there.
    for (int id : {6160, 6250}) {
      ASSERT_GT(RltDbWriteEldt(w, id, 0, 1, &two, 1, &v, 0, 0), 0);
      ASSERT_GT(RltDbWriteEldt(w, id, 0, 1, &one, 1, &v, 0, 0), 0);
    }
    CDataset* timed = RltDbGetDataset(w, 6160);
    CDataset* sorted = RltDbGetDataset(w, 6250);
    ASSERT_NE(timed, nullptr);
    ASSERT_NE(sorted, nullptr);
    ASSERT_EQ(timed->Tuples().size(), 2u);
    EXPECT_EQ(timed->Tuples()[0].values[0], 2.0f);
    EXPECT_EQ(sorted->Tuples()[0].values[0], 1.0f);
    RltDbClose(timed);
    RltDbClose(sorted);
    RltDbClose(w);
  }

  // A failing product file discards the whole search; the loaded catalogue stays in use.
  writeText(product, "TITL {");
  ::testing::internal::CaptureStderr();
  // The user file is still good here, yet the search fails as a whole. That 6251 still answers
  // "XYZ" shows the old catalogue was not dropped before the new one was complete.
  EXPECT_EQ(resultsDatInit(1), -21);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(resultsDatNddtPltd(out, sizeof out, 6251), 0);
  EXPECT_STREQ(out, "XYZ");
  // A failing user file is skipped when the product file loads.
  writeText(user, "garbage");
  writeText(product, std::string(kTitle) + "NDDT { 6250 0 DEPT { \"a\" \"b\" } PLTD { \"P\" } }\n");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(resultsDatInit(1), 0);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(resultsDatNddtPltd(out, sizeof out, 6250), 0);
  EXPECT_STREQ(out, "P");
  // Id 6251 was only in the earlier catalogue. Its absence shows that a successful search replaces
  // the old contents and does not merge into them.
  EXPECT_EQ(resultsDatNddtPltd(out, sizeof out, 6251), -22);

  // Without any catalogue every query searches again and fails.
  fs::remove(user);
  fs::remove(product);
  // Removing the files is not enough, since queries answer from memory; the unload forces the next
  // one to search.
  resultsDatUnload();
  EXPECT_EQ(resultsDatNddtPltd(out, sizeof out, 6250), -21);
  writeText(product, std::string(kTitle) + "NDDT { 6250 0 DEPT { \"a\" \"b\" } PLTD { \"again\" } }\n");
  // No init call comes before this. The query loads the new file itself, so the failed search just
  // above was not remembered.
  EXPECT_EQ(resultsDatNddtPltd(out, sizeof out, 6250), 0);
  EXPECT_STREQ(out, "again");
  // Leaves neither a loaded catalogue nor a file behind, so tests that run later in this process
  // start without one.
  resultsDatUnload();
  fs::remove(product);
}

}  // namespace
