/*
 * Tests the message catalogue by writing small catalogue texts to a temporary directory and
 * checking what lookups, classes, part boundaries, show counts and formatting make of them. The
 * fixture's use() writes the text, resets the catalogue, sets the path and forces the load with
 * one throwaway class query, so it has to run before the lookups of a test. The catalogue is
 * shared by the whole process, which is why TearDown resets it again; otherwise counts and records
 * would leak into the next test.
 */
#include "shell/msgcat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "testsupport/tempdir.h"

namespace {

class MsgCatalogue : public testing::Test {
 protected:
  void TearDown() override { msgCatalogueReset(); }
  // Writes a catalogue file and points the catalogue at it.
  void use(const std::string& text) {
    path_ = dir_.write("c.dat", text);
    msgCatalogueReset();
    msgCatalogueSetPath(path_.c_str());
    msgClassOf(-12345);  // loads
  }
  // Constructing a std::string from a null pointer is undefined, so a null part becomes "<null>",
  // which also keeps it apart from an empty part.
  static std::string str(const char* p) { return p ? p : "<null>"; }
  const testsupport::TempDir dir_{"mc"};  // a short path: the reports wrap their lines
  // A member, so that the pointer given to msgCatalogueSetPath stays valid after use() returns.
  std::string path_;
};

TEST_F(MsgCatalogue, HeaderFieldsAndDefaults) {
  use("ignored preamble\nMSCD 100 1 0 0\nText\nMSCD 101 1 0 0 0 0 0 8\nW\n"
      "MSCD 102 1 2 3 4 5 6 16 99\nE\n");
  msgClass* r = msgCatalogueLookup(100);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->fixedValues, -1);
  EXPECT_EQ(r->valuesPerRepeat, -1);
  EXPECT_EQ(r->limit, 1);
  EXPECT_EQ(r->klass, 0);
  r = msgCatalogueLookup(102);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->repeatLines, 2);
  EXPECT_EQ(r->limit, 6);
  EXPECT_EQ(r->klass, 16);
  EXPECT_EQ(msgClassOf(101), 8);
  EXPECT_EQ(msgClassOf(999), 0);
}

TEST_F(MsgCatalogue, PartBoundaries) {
  use("MSCD 1 1 1 0\nA\nBC\n"
      "MSCD 2 0 1 0\nBC\n"
      "MSCD 3 1 1 1\nhead\n----\nrep\ntrail\n,1,1\n");
  msgClass* r = msgCatalogueLookup(1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(str(r->headerPart()), "A\n");
  // The repeated part loses its first character here: the line "BC" comes back as "C".
  EXPECT_EQ(str(r->repeatPart()), "C\n");
  EXPECT_EQ(str(r->specPart()), "<null>");

  r = msgCatalogueLookup(2);
  EXPECT_EQ(str(r->headerPart()), "<null>");
  // No earlier part produced text yet, so the repeated part is refused.
  EXPECT_EQ(str(r->repeatPart()), "<null>");
  // Stands in for text from an earlier part. With it the line comes back whole, as "BC", unlike in
  // record 1.
  r->partBuffer = "x";
  EXPECT_EQ(str(r->repeatPart()), "BC\n");

  r = msgCatalogueLookup(3);
  EXPECT_EQ(r->text, "head\nrep\ntrail\n,1,1\n");  // the separator line is not counted
  EXPECT_EQ(str(r->headerPart()), "head\n");
  EXPECT_EQ(str(r->repeatPart()), "ep\n");
  EXPECT_EQ(str(r->trailerPart()), "rail\n");
  EXPECT_EQ(str(r->specPart()), "1,1\n");
}

TEST_F(MsgCatalogue, FirstOfTwoRecordsWinsAndShowCountsSummarise) {
  std::string text = "MSCD 7 1 0 0 0 0 0 8\nfirst\nMSCD 7 1 0 0 0 0 0 16\nsecond\n"
                     "MSCD 8 1 0 0 0 0 0 19\nerr\nMSCD 9 1 0 0 0 0 0 11\nwarn\n";
  use(text);
  EXPECT_EQ(msgCatalogueLookup(7)->text, "first\n");
  for (int i = 0; i < 21; ++i) msgClassOf(7);
  for (int i = 0; i < 20; ++i) msgClassOf(9);
  for (int i = 0; i < 25; ++i) msgClassOf(8);
  int nw = -1, ne = -1;
  float *w = nullptr, *e = nullptr;
  msgRepeatCounts(&nw, &w, &ne, &e);
  // The array holds pairs of id and count: message 7 with 21 shows is in it, message 9 with 20
  // shows is not.
  ASSERT_EQ(nw, 1);
  EXPECT_EQ(w[0], 7.0f);
  EXPECT_EQ(w[1], 21.0f);
  ASSERT_EQ(ne, 1);
  EXPECT_EQ(e[0], 8.0f);
  EXPECT_EQ(e[1], 25.0f);
  std::free(w);
  std::free(e);
}

TEST_F(MsgCatalogue, DamagedHeaderIsReportedAndReadingGoesOn) {
  testing::internal::CaptureStderr();
  use("MSCD 1 1 0 0\nok\nMSCD seven\nlost text\nMSCD 3 1 0 0\nthree\n");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("line 3: the record header"), std::string::npos) << err;
  EXPECT_NE(err.find("\"MSCD seven\" does not give the message id"), std::string::npos) << err;
  EXPECT_NE(msgCatalogueLookup(1), nullptr);
  ASSERT_NE(msgCatalogueLookup(3), nullptr);
  EXPECT_EQ(msgCatalogueLookup(3)->text, "three\n");
}

TEST_F(MsgCatalogue, OverlongLineEndsTheReading) {
  // With its line end the x line has 1024 characters and is kept; the y line has 1025 and stops
  // the reading, after header 3 was already taken.
  use("MSCD 1 1 0 0\nok\nMSCD 2 1 0 0\n" + std::string(1023, 'x') + "\nMSCD 3 1 0 0\n" +
      std::string(1024, 'y') + "\nMSCD 4 1 0 0\nlost\n");
  EXPECT_NE(msgCatalogueLookup(1), nullptr);
  ASSERT_NE(msgCatalogueLookup(2), nullptr);
  EXPECT_EQ(msgCatalogueLookup(2)->text.size(), 1024u);
  ASSERT_NE(msgCatalogueLookup(3), nullptr);
  EXPECT_EQ(msgCatalogueLookup(4), nullptr);
}

TEST_F(MsgCatalogue, MissingFileFindsNothingAndIsNotRetried) {
  msgCatalogueReset();
  msgCatalogueSetPath("/nonexistent/dir/kvmesage.dat");
  EXPECT_EQ(msgClassOf(1), 0);
  int nw = -1, ne = -1;
  float *w = nullptr, *e = nullptr;
  msgRepeatCounts(&nw, &w, &ne, &e);
  EXPECT_EQ(nw, 0);
  EXPECT_EQ(ne, 0);
}

}  // namespace

namespace {

TEST_F(MsgCatalogue, AssemblesRepeatedGroupsAndReportsBrokenRecords) {
  use("MSCD 10 1 1 1 1 3 1 1\n"
      "Total %d:\n"
      "  %d %d %d\n"
      " end\n"
      " ,0,1\n,0,2,3\n,0,3,3\n,0,4,3\n"
      "MSCD 11 0 1 0\nBC\n");
  // One fixed value and three per repetition: 9 goes to the header, and the other six values make
  // (7 - 1) / 3 = 2 repeated lines.
  const float v[] = {9, 1, 2, 3, 4, 5, 6};
  const char* t = msgFormat(10, 7, v, 0, nullptr, false);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t, "Total 9:\n 1 2 3\n 4 5 6\nend\n");
  EXPECT_STREQ(msgFormat(10, 7, v, 0, nullptr, true), "Total 9:\n 1 2 3\n 4 5 6\nend");
  // A broken record is reported once, not on every use.
  for (const char* want : {"ERROR: Error in MSCD \n11\n", ""}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(msgFormat(11, 0, nullptr, 0, nullptr, false), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), want);
  }
}

}  // namespace
