// Reading study files: every entity keyword, the header sets, the older forms by format
// version, error recovery, the open modes and forms, gzip copies, the model-type probe.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "shell/vekstream.h"
#include "udm/udmwrite.h"
#include "udmreadtest.h"

using namespace udmtest;

namespace {


// Sub-id 0 will do for types where the label alone is the key; a TSET or BLOB needs its real
// sub-id, so the tests look those up with udmFindEntity.
void* find(int type, int32_t label, int32_t subId = 0) { return udmFindEntity(type, label, subId); }

// Null means either no such pair or a pair with a null value; EXPECT_STREQ takes a null and
// reports a mismatch instead of reading through it.
const char* property(const char* group, const char* key) {
  const char* v = nullptr;
  return udmGetProperty(group, key, &v) == UDM_OK ? v : nullptr;
}

TEST(UdmRead, EveryEntityKeywordOfAVersionFourFile) {
  // The expected values below are those written in entities_v4.udm, so the fixture and this test
  // change together. The records found here belong to the model and are used only while m is in
  // scope.
  OpenedModel m(dataPath("entities_v4.udm"));
  ASSERT_EQ(m.status, UDM_OK);
  EXPECT_EQ(udmCurrentModel(), m.model);

  const UdmHeader* h = udmCurrentHeader();
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(h->title, "bracket");
  EXPECT_STREQ(h->versionString, "ZIKWAREN 2.0");
  EXPECT_STREQ(h->keywords, "part");
  EXPECT_STREQ(h->date, "JAN-02-2020");
  EXPECT_STREQ(h->time, "12:34:56");
  EXPECT_EQ(h->formatVersion, 4);

  // GLBL pairs become properties; the active layer comes from them.
  EXPECT_STREQ(property("PRJT", "units"), "mm");
  EXPECT_STREQ(property("PRJT", "owner"), "someone");
  EXPECT_EQ(udmActiveLayer(), 2);

  auto* colr = static_cast<_UdmColr*>(find(UDM_COLR, 33));
  ASSERT_NE(colr, nullptr);
  EXPECT_STREQ(colr->name, "steel");
  EXPECT_EQ(colr->green, 0.25);
  EXPECT_EQ(colr->blue, 1.0);

  auto* lyer = static_cast<_UdmLyer*>(find(UDM_LYER, 1));
  ASSERT_NE(lyer, nullptr);
  EXPECT_STREQ(lyer->name, "Default");
  // NODE slot: visible 1, label on 0, colour 7, display 2.
  const uint32_t nodeSlot = *udmLyerTypeSlot(lyer, UDM_NODE);
  EXPECT_EQ(nodeSlot & 0x3f, 4u);
  EXPECT_EQ((nodeSlot >> 6) & 1, 1u);
  EXPECT_EQ((nodeSlot >> 7) & 1, 0u);
  EXPECT_EQ((nodeSlot >> 8) & 0xff, 2u);
  EXPECT_EQ(nodeSlot >> 16, 7u);
  const uint32_t triSlot = *udmLyerTypeSlot(lyer, UDM_TRI3);
  EXPECT_EQ((triSlot >> 6) & 1, 0u);
  EXPECT_EQ((triSlot >> 7) & 1, 1u);
  EXPECT_NE(find(UDM_LYER, 2), nullptr);

  void* tset = udmFindEntity(UDM_TSET, 40800, 1);
  ASSERT_NE(tset, nullptr);
  EXPECT_STREQ(static_cast<_UdmTset*>(tset)->description, "part");
  _UdmTcod* thickness = udmTsetFindCode(tset, 20040, 0);
  ASSERT_NE(thickness, nullptr);
  EXPECT_EQ(udmTcodValue(thickness, 0), 0.002);
  _UdmTcod* list = udmTsetFindCode(tset, 30100, 0);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count, 6);
  EXPECT_EQ(udmTcodValue(list, 5), 6.5);
  EXPECT_NE(udmFindEntity(UDM_TSET, 40900, 1), nullptr);

  auto* view = static_cast<_UdmView*>(find(UDM_VIEW, 1));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->matrix[0], 1.0);
  EXPECT_EQ(view->matrix[5], 1.0);
  EXPECT_EQ(view->matrix[1], 0.0);

  EXPECT_EQ(udmEntityCount(UDM_NODE, 0), 6);
  void* n1 = find(UDM_NODE, 1);
  ASSERT_NE(n1, nullptr);
  EXPECT_EQ(static_cast<_UdmNode*>(n1)->meshSize, 0.5);
  EXPECT_EQ(udmNodeX(n1), 1.0);
  EXPECT_EQ(udmNodeY(n1), 2.0);
  EXPECT_EQ(udmNodeZ(n1), 3.0);
  // Layer 0 takes the active layer; label on and colour from the data set.
  const _UdmEntHeader* b2 = udmEntityOfRecord(find(UDM_NODE, 2));
  EXPECT_EQ(b2->layer, 2);
  EXPECT_EQ(b2->colour, 5);
  EXPECT_TRUE(udmEntLabelOn(b2));

  auto* text = static_cast<_UdmText*>(find(UDM_TEXT, 1));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text->text, "hello");
  EXPECT_STREQ(text->font, "Arial");
  EXPECT_EQ(text->size, 12);
  EXPECT_EQ(text->end[2], 3.5);

  auto* det = static_cast<_Udm1Det*>(find(UDM_1DET, 10));
  ASSERT_NE(det, nullptr);
  EXPECT_STREQ(det->group, "grpA");
  // The numbered accessors read whatever the record type keeps at that place: 1 and 2 are the node
  // labels of this 1DET, while for the SUBC further down the same two calls give the referred
  // label and the kind of entity referred to.
  EXPECT_EQ(udmRecordInt8(det), 1);
  EXPECT_EQ(udmRecordInt12(det), 2);

  void* tri = find(UDM_TRI3, 11);
  ASSERT_NE(tri, nullptr);
  EXPECT_EQ(udmRecordInt0(tri), 40800);
  EXPECT_EQ(udmRecordInt4(tri), 1);
  EXPECT_EQ(udmRecordArray8(tri)[2], 3);
  EXPECT_EQ(udmEntColour(udmEntityOfRecord(tri)), 3);

  void* tet = find(UDM_TET4, 12);
  ASSERT_NE(tet, nullptr);
  EXPECT_EQ(udmRecordArray8(tet)[3], 4);
  void* wedg = find(UDM_WEDG, 13);
  ASSERT_NE(wedg, nullptr);
  EXPECT_EQ(udmRecordArray8(wedg)[5], 6);

  auto* inte = static_cast<_UdmInte*>(find(UDM_INTE, 14));
  ASSERT_NE(inte, nullptr);
  EXPECT_EQ(inte->nodeCount, 9);
  EXPECT_EQ(inte->nodes[8], 9);

  auto* stlr = static_cast<_UdmStlr*>(find(UDM_STLR, 1));
  ASSERT_NE(stlr, nullptr);
  EXPECT_EQ(stlr->facetCount, 1);
  EXPECT_EQ(stlr->facets[7], 1.0);
  EXPECT_EQ(stlr->meshSize, 0.1);

  void* ndbc1 = find(UDM_NDBC, 1);
  ASSERT_NE(ndbc1, nullptr);
  EXPECT_EQ(udmRecordInt8(ndbc1), 1);
  // A null pointer stands for a condition without a transformation; the second NDBC has one, and
  // the first value of its matrix is 2.0.
  EXPECT_EQ(udmRecordPtr16(ndbc1), nullptr);
  void* ndbc2 = find(UDM_NDBC, 2);
  ASSERT_NE(ndbc2, nullptr);
  ASSERT_NE(udmRecordPtr16(ndbc2), nullptr);
  EXPECT_EQ(static_cast<const double*>(udmRecordPtr16(ndbc2))[0], 2.0);

  void* subc = find(UDM_SUBC, 1);
  ASSERT_NE(subc, nullptr);
  EXPECT_EQ(udmRecordInt8(subc), 11);  // referred label
  EXPECT_EQ(udmRecordInt12(subc), 0);  // referred by TRI3

  auto* ctpl = static_cast<_UdmCtpl*>(find(UDM_CTPL, 1));
  ASSERT_NE(ctpl, nullptr);
  EXPECT_STREQ(ctpl->name, "cut");
  EXPECT_EQ(ctpl->plane[3], -0.5);
  EXPECT_TRUE(udmRecordEnabled(ctpl));

  auto* locs = static_cast<_UdmLocs*>(find(UDM_LOCS, 1));
  ASSERT_NE(locs, nullptr);
  EXPECT_EQ(locs->matrix[12], 5.0);
  EXPECT_TRUE(udmRecordEnabled(locs));
  EXPECT_EQ(udmEntDisplay(udmEntityOfRecord(locs)), 1);  // modelling plane
  EXPECT_EQ(udmEntityOfRecord(locs)->colour, 6);

  // A BLOB is stored under (type code, 1), whatever its label.
  auto* blob = static_cast<_UdmBlob*>(udmFindEntity(UDM_BLOB, 70, 1));
  ASSERT_NE(blob, nullptr);
  EXPECT_STREQ(blob->description, "table");
  EXPECT_EQ(blob->structCount, 2);
  EXPECT_STREQ(blob->stringNames[0], "sname");
  EXPECT_STREQ(blob->intNames[0], "iname");
  EXPECT_STREQ(blob->doubleNames[0], "dname");
  // The cell arrays are bounded by their own lengths and not by structCount, so the length is
  // checked before an index is used.
  ASSERT_GE(blob->stringLen, 2);
  EXPECT_STREQ(blob->strings[1], "b");
  ASSERT_GE(blob->intLen, 2);
  EXPECT_EQ(blob->ints[0], 5);
  EXPECT_EQ(blob->ints[1], 6);
  ASSERT_GE(blob->doubleLen, 2);
  EXPECT_EQ(blob->doubles[1], 1.5);

  // The geometry kernel builds nothing: curves, surfaces and regions are read and dropped.
  EXPECT_EQ(udmEntityCount(UDM_CURV, 0), 0);
  EXPECT_EQ(udmEntityCount(UDM_SURF, 0), 0);
  EXPECT_EQ(udmEntityCount(UDM_REGN, 0), 0);
}

TEST(UdmRead, GeometryDiagnostics) {
  // The collector is created before the open, because it has to be there while the file is parsed.
  Diagnostics d;
  OpenedModel m(dataPath("entities_v4.udm"));
  ASSERT_EQ(m.status, UDM_OK);
  // The refusals build on each other: without its GCRV a CURV cannot be made, and without a GSRF
  // neither the TSRF nor the SURF that needs it, so one missing kernel object gives a message at
  // each level. The zero counts at the end show that the text itself was read without complaint.
  EXPECT_EQ(d.count("bad GCRV memory"), 4);
  EXPECT_EQ(d.count("bad CURV without GCRV"), 1);
  EXPECT_EQ(d.count("bad GSRF memory"), 1);
  EXPECT_EQ(d.count("bad TSRF without GSRF"), 1);
  EXPECT_EQ(d.count("bad SURF without TSRF"), 1);
  EXPECT_EQ(d.count("bad GRGN without OTLP"), 1);
  EXPECT_EQ(d.count("bad REGN without GRGN"), 1);
  EXPECT_EQ(d.count("parse error"), 0);
  EXPECT_EQ(d.count("syntax error"), 0);
}

TEST(UdmRead, FormatVersionZeroForms) {
  // A form that does not belong to the file's version is reported as a syntax error but does not
  // cost the entity: the QUAD with its integer colour and display draws two messages and becomes a
  // TRI3 all the same.
  Diagnostics d;
  OpenedModel m(dataPath("older_v0.udm"));
  ASSERT_EQ(m.status, UDM_OK);
  EXPECT_EQ(udmHeaderVersion(), 0);
  EXPECT_STREQ(udmCurrentHeader()->title, "old");
  // GLBL item with one number: group and key are the word.
  EXPECT_STREQ(property("LUDM", "LUDM"), "2.000000E+00");
  // Older LYER: label on 0, attributes applied.
  auto* lyer = static_cast<_UdmLyer*>(find(UDM_LYER, 1));
  ASSERT_NE(lyer, nullptr);
  EXPECT_EQ(*udmLyerTypeSlot(lyer, UDM_NODE) >> 16, 7u);
  // Colours given as texts read as 0.
  EXPECT_EQ(udmEntityOfRecord(find(UDM_NODE, 1))->colour, 0);
  // QUAD becomes a TRI3 on its first three nodes without a group.
  auto* quad = static_cast<_UdmTri3*>(find(UDM_TRI3, 7));
  ASSERT_NE(quad, nullptr);
  EXPECT_EQ(quad->node[0], 1);
  EXPECT_EQ(quad->node[2], 3);
  EXPECT_EQ(quad->tsetType, 40800);
  EXPECT_EQ(quad->group, nullptr);
  // Display as text: "shaded" is 1.
  EXPECT_EQ(udmEntDisplay(udmEntityOfRecord(find(UDM_TRI3, 8))), 1);
  // Oldest NDBC and SUBC: no display; referred-by as text ("surf..." is 1).
  void* ndbc = find(UDM_NDBC, 1);
  ASSERT_NE(ndbc, nullptr);
  EXPECT_EQ(udmRecordInt8(ndbc), 3);
  void* s1 = find(UDM_SUBC, 1);
  ASSERT_NE(s1, nullptr);
  EXPECT_EQ(udmRecordInt12(s1), 1);
  EXPECT_EQ(udmRecordInt8(s1), 8);
  EXPECT_EQ(udmRecordInt12(find(UDM_SUBC, 2)), 0);
  // Only the integer colour and display of the QUAD are not version-0 forms.
  EXPECT_EQ(d.count("syntax error"), 2) << d.text();
  EXPECT_EQ(d.count("Line 10"), 2) << d.text();
}

TEST(UdmRead, FormatVersionOneAndThreeForms) {
  {
    Diagnostics d;
    OpenedModel m(dataPath("older_v1.udm"));
    ASSERT_EQ(m.status, UDM_OK);
    EXPECT_EQ(udmHeaderVersion(), 1);
    EXPECT_STREQ(property("PRJT", "units"), "mm");
    EXPECT_NE(find(UDM_LYER, 3), nullptr);
    EXPECT_EQ(udmEntDisplay(udmEntityOfRecord(find(UDM_TRI3, 5))), 1);
    // Current NDBC with a text display; with a TRAN block below version 2 it is not created.
    EXPECT_NE(find(UDM_NDBC, 1), nullptr);
    EXPECT_EQ(find(UDM_NDBC, 2), nullptr);
    void* subc = find(UDM_SUBC, 1);
    ASSERT_NE(subc, nullptr);
    EXPECT_EQ(udmRecordInt12(subc), 1);
    EXPECT_EQ(d.count("syntax error"), 1) << d.text();
  }
  {
    Diagnostics d;
    OpenedModel m(dataPath("older_v3.udm"));
    ASSERT_EQ(m.status, UDM_OK);
    EXPECT_NE(find(UDM_LYER, 4), nullptr);
    void* ndbc = find(UDM_NDBC, 1);
    ASSERT_NE(ndbc, nullptr);
    EXPECT_NE(udmRecordPtr16(ndbc), nullptr);
    EXPECT_EQ(udmRecordInt12(find(UDM_SUBC, 1)), 3);
    EXPECT_EQ(d.count("syntax error"), 0) << d.text();
  }
}

TEST(UdmRead, BadDataSetBetweenTwoGoodOnesIsSkipped) {
  Diagnostics d;
  OpenedModel m(dataPath("recovery.udm"));
  ASSERT_EQ(m.status, UDM_OK);
  // Node 1 stands before the bad set and node 3 after it; finding both shows that reading resumed
  // at the next data set without losing what had been read.
  EXPECT_NE(find(UDM_NODE, 1), nullptr);
  EXPECT_NE(find(UDM_NODE, 3), nullptr);
  EXPECT_EQ(udmNodeZ(find(UDM_NODE, 3)), 9.0);
  // The label 1.0 is a DOUBLE where an integer is expected; nothing after ENDF is read.
  EXPECT_EQ(udmEntityCount(UDM_NODE, 0), 2);
  EXPECT_EQ(d.count("parse error"), 1) << d.text();
  EXPECT_NE(d.text().find("recovery.udm"), std::string::npos);
}

TEST(UdmRead, MissingEndfFailsTheOpen) {
  // A null path opens an empty model, which becomes current. The failing opens after it must leave
  // it current and set model to null; the value 1 is there so that a pointer left alone would
  // show.
  _UdmModel* before = nullptr;
  ASSERT_EQ(udmOpenModel(nullptr, UDM_READ_ANY, &before), UDM_OK);
  _UdmModel* model = reinterpret_cast<_UdmModel*>(1);
  EXPECT_EQ(udmOpenModel(dataPath("no_endf.udm").c_str(), UDM_READ_ANY, &model),
            UDM_PARSE_FAILED);
  EXPECT_EQ(model, nullptr);
  EXPECT_EQ(udmCurrentModel(), before);
  EXPECT_EQ(udmOpenModel("/nonexistent/file.udm", UDM_READ_ANY, &model), UDM_BADARG);
  EXPECT_EQ(udmCurrentModel(), before);
  EXPECT_EQ(udmOpenModel(nullptr, UDM_READ_ANY, nullptr), UDM_BADARG);
  udmCloseModel(&before);
  EXPECT_EQ(udmCurrentModel(), nullptr);
}

TEST(UdmRead, WithoutEndfTheEntitiesReadSoFarStayInTheModel) {
  _UdmModel* model = nullptr;
  ASSERT_EQ(udmOpenModel(nullptr, UDM_READ_ANY, &model), UDM_OK);
  // Unlike udmOpenModel, which hands back no model when the file has no ENDF, udmReadFile adds to
  // the current model and undoes nothing on failure, so a caller must expect a partly filled model
  // along with UDM_PARSE_FAILED.
  EXPECT_EQ(udmReadFile(dataPath("no_endf.udm").c_str(), UDM_READ_ANY), UDM_PARSE_FAILED);
  EXPECT_NE(find(UDM_NODE, 1), nullptr);
  EXPECT_EQ(udmReadFile(nullptr, UDM_READ_ANY), UDM_BADARG);
  EXPECT_EQ(udmReadStream(nullptr, "x", UDM_READ_ANY), UDM_BADARG);
  udmCloseModel(&model);
}

TEST(UdmRead, NothingIsPrintedWithoutTheSwitch) {
  // recovery.udm does hold a parse error, as an earlier test counts, so the empty output is due to
  // the unset variable and not to a file without errors.
  const testsupport::EnvGuard quiet("ZIKWAREN_UDM_PRINT_ERROR", nullptr);
  udmParseErrorResetForTest();
  testing::internal::CaptureStderr();
  {
    OpenedModel m(dataPath("recovery.udm"));
    EXPECT_EQ(m.status, UDM_OK);
  }
  {
    OpenedModel m(dataPath("entities_v4.udm"));
    EXPECT_EQ(m.status, UDM_OK);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  udmParseErrorResetForTest();
}

// Gzip copies of every fixture read into the same model as the text.
TEST(UdmRead, GzipCopiesReadAlike) {
  TempDir dir;
  for (const char* name : {"entities_v4.udm", "older_v0.udm", "older_v1.udm", "older_v3.udm",
                           "recovery.udm", "probe_both.udm"}) {
    SCOPED_TRACE(name);
    std::string textDump, gzipDump;
    {
      OpenedModel m(dataPath(name), UDM_READ_TEXT);
      ASSERT_EQ(m.status, UDM_OK);
      textDump = dumpModel();
    }
    const std::string gz = dir.writeGzip(std::string(name) + ".gz", readFile(dataPath(name)));
    {
      OpenedModel m(gz, UDM_READ_TEXT);
      ASSERT_EQ(m.status, UDM_OK);
      gzipDump = dumpModel();
    }
    // Two empty dumps would also be equal; the size shows that there was something to compare.
    EXPECT_GT(textDump.size(), 40u);
    EXPECT_EQ(textDump, gzipDump);
  }
  // A gzip copy without ENDF fails like the text.
  const std::string gz = dir.writeGzip("no_endf.udm.gz", readFile(dataPath("no_endf.udm")));
  OpenedModel m(gz);
  EXPECT_EQ(m.status, UDM_PARSE_FAILED);
}

// Writes the tokens of a text study file into a token stream of another form.
std::string convert(const TempDir& dir, const std::string& source, int form) {
  const std::string out = dir.path() + "/form" + std::to_string(form) + ".udm";
  FILE* in = std::fopen(source.c_str(), "rb");
  FILE* o = std::fopen(out.c_str(), "wb");
  int inForm = VekFORM_TEXT;
  VekStream* r = VekStreamOpen(source.c_str(), 0, &inForm, in, 0, nullptr);
  VekStream* w = VekStreamCreate(out.c_str(), form, o);
  EXPECT_NE(r, nullptr);
  EXPECT_NE(w, nullptr);
  VekToken t;
  // EXPECT does not leave the function when a stream failed to open, and ASSERT needs a void
  // function, so the loop tests both streams itself.
  while (r && w && VekTokenNext(r, &t) != 0) {
    // Spaces are dropped and a newline is set after END and KEYWORD tokens, so the copy has the
    // tokens of the source but a layout of its own.
    if (t.kind == VekTOKEN_SPACE) continue;
    VekTokenCallback(w, t);
    if (t.kind == VekTOKEN_END || t.kind == VekTOKEN_KEYWORD) {
      VekToken nl{VekTOKEN_NEWLINE, 1, {}};
      VekTokenCallback(w, nl);
    }
  }
  // The streams work on FILE handles opened here, so the output is finished and both streams are
  // closed before the handles are.
  VekStreamFinish(w);
  VekStreamClose(w);
  VekStreamClose(r);
  std::fclose(o);
  std::fclose(in);
  return out;
}

TEST(UdmRead, FormsAcceptedByMode) {
  TempDir dir;
  const std::string src = dataPath("probe_both.udm");
  std::string reference;
  {
    OpenedModel m(src);
    ASSERT_EQ(m.status, UDM_OK);
    reference = dumpModel();
  }
  struct Case {
    int form;
    UdmStatus mode0, mode1, mode2;
  };
  // Mode 0 takes the text and its gzip form, mode 1 the two compressed keystream forms, and mode 2
  // exactly what either of them takes. The uncompressed binary forms and both XOR forms are
  // refused in each mode.
  const Case cases[] = {
      {VekFORM_TEXT, UDM_OK, UDM_BADARG, UDM_OK},
      {VekFORM_BINARY, UDM_BADARG, UDM_BADARG, UDM_BADARG},
      {VekFORM_BINARY_XOR, UDM_BADARG, UDM_BADARG, UDM_BADARG},
      {VekFORM_BINARY_KEYSTREAM, UDM_BADARG, UDM_BADARG, UDM_BADARG},
      {VekFORM_GZIP, UDM_OK, UDM_BADARG, UDM_OK},
      {VekFORM_GZIP_XOR, UDM_BADARG, UDM_BADARG, UDM_BADARG},
      {VekFORM_GZIP_KEYSTREAM, UDM_BADARG, UDM_OK, UDM_OK},
      {VekFORM_GZBINARY_KEYSTREAM, UDM_BADARG, UDM_OK, UDM_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    const std::string path = convert(dir, src, c.form);
    const UdmStatus expected[3] = {c.mode0, c.mode1, c.mode2};
    for (int mode = 0; mode < 3; ++mode) {
      OpenedModel m(path, mode);
      EXPECT_EQ(m.status, expected[mode]) << "mode " << mode;
      if (m.status == UDM_OK) {
        EXPECT_EQ(dumpModel(), reference);
      }
    }
  }
}

// What the writer writes reads back into the same model, in every form the reader accepts.
TEST(UdmRead, WrittenStudiesReadBackAlike) {
  TempDir dir;
  // The first line of a dump is left out, since a written study carries the writer's version while
  // the source may have 0 or 1. Without a newline find gives npos, and npos + 1 is 0, so the whole
  // text would be kept.
  auto entities = [](const std::string& dump) { return dump.substr(dump.find('\n') + 1); };
  for (const char* name : {"entities_v4.udm", "older_v0.udm", "older_v1.udm", "probe_both.udm"}) {
    SCOPED_TRACE(name);
    for (int form : {VekFORM_TEXT, VekFORM_GZIP, VekFORM_GZIP_KEYSTREAM,
                     VekFORM_GZBINARY_KEYSTREAM}) {
      SCOPED_TRACE(form);
      const std::string out = dir.path() + "/written" + std::to_string(form) + ".udm";
      std::string original;
      {
        OpenedModel m(dataPath(name));
        ASSERT_EQ(m.status, UDM_OK);
        original = dumpModel();
        // Writing takes no model argument: the current model, the one m has just opened, is what
        // gets written, so it must still be open here.
        ASSERT_EQ(udmWriteStudyFile(out.c_str(), form), UDM_OK);
      }
      // The collector starts after the source was read, because the older files draw messages of
      // their own; the written copy must draw none.
      Diagnostics d;
      OpenedModel back(out);
      ASSERT_EQ(back.status, UDM_OK);
      EXPECT_EQ(udmHeaderVersion(), kUdmWriteVersion);
      EXPECT_EQ(entities(dumpModel()), entities(original));
      EXPECT_EQ(d.count("error"), 0) << d.text();
    }
  }
}

TEST(UdmRead, ModelTypeProbeFlags) {
  struct Case {
    const char* file;
    int result, first, second, third;
  };
  const Case cases[] = {
      {"probe_tri40801.udm", 0, 0, 1, 0},
      {"probe_1det.udm", 0, 1, 0, 0},
      {"probe_tet.udm", 0, 0, 0, 1},
      {"probe_both.udm", 0, 1, 1, 0},
      {"older_v3.udm", 0, 0, 0, 0},
      {"no_endf.udm", 1, 0, 0, 0},
      {"does_not_exist.udm", 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The start value 7 shows that each flag is written in every case, and set to 0 when the file
    // cannot be read.
    int f1 = 7, f2 = 7, f3 = 7;
    EXPECT_EQ(modelTypeProbe(dataPath(c.file).c_str(), &f1, &f2, &f3), c.result);
    EXPECT_EQ(f1, c.first);
    EXPECT_EQ(f2, c.second);
    EXPECT_EQ(f3, c.third);
    EXPECT_EQ(udmCurrentModel(), nullptr);
  }
}

// The kept probe gives the flags of the plain probe, and the open after it leaves the model,
// the skips and the diagnostics exactly as a second read of the file does.
TEST(UdmRead, KeptProbeModelIsTheModelOfASecondRead) {
  for (const char* file : {"probe_tri40801.udm", "probe_tet.udm", "recovery.udm",
                           "entities_v4.udm", "no_endf.udm", "does_not_exist.udm"}) {
    SCOPED_TRACE(file);
    const std::string path = dataPath(file);
    // One run probes and opens by reading the file twice, the other keeps the probed model and
    // hands it on. Model, skips, status and messages are gathered from both and compared at the
    // end.
    std::string plainDump, plainText, keptDump, keptText;
    int plain[3] = {7, 7, 7}, kept[3] = {7, 7, 7};
    int plainSkips = -1, keptSkips = -1;
    UdmStatus plainStatus, keptStatus;
    {
      Diagnostics d;
      const int result = modelTypeProbe(path.c_str(), &plain[0], &plain[1], &plain[2]);
      OpenedModel m(path);
      EXPECT_EQ(m.status == UDM_OK, result == 0);
      plainStatus = m.status;
      plainSkips = udmSkippedCount();
      if (m.model) plainDump = dumpModel();
      plainText = d.text();
    }
    {
      // The collector spans the probe and the open. The plain run reads the file in both steps,
      // and the kept route has to arrive at the same text although its open can get a model that
      // was already read.
      Diagnostics d;
      const int result = modelTypeProbeKeep(path.c_str(), &kept[0], &kept[1], &kept[2]);
      EXPECT_EQ(udmCurrentModel(), nullptr);
      _UdmModel* model = nullptr;
      keptStatus = udmOpenModelProbed(path.c_str(), UDM_READ_ANY, &model);
      EXPECT_EQ(model != nullptr, result == 0);
      EXPECT_EQ(udmCurrentModel(), model);
      keptSkips = udmSkippedCount();
      if (model) keptDump = dumpModel();
      if (model) udmCloseModel(&model);
      keptText = d.text();
    }
    for (int k = 0; k < 3; ++k) EXPECT_EQ(plain[k], kept[k]);
    EXPECT_EQ(plainStatus, keptStatus);
    EXPECT_EQ(plainSkips, keptSkips);
    EXPECT_EQ(plainDump, keptDump);
    // Probe and open report alike in both runs.
    EXPECT_EQ(plainText, keptText);
  }
}

// A study read ahead (on a thread of its own, as the program does it) reports nothing; the
// open that takes it over leaves the model, the skips and the diagnostics exactly as an open
// reading the file does.
TEST(UdmRead, ReadAheadModelIsTheModelOfAnOpen) {
  bool reported = false;  // some file's parse reports (the recovery one)
  for (const char* file : {"probe_tet.udm", "recovery.udm", "entities_v4.udm", "no_endf.udm",
                           "does_not_exist.udm"}) {
    SCOPED_TRACE(file);
    const std::string path = dataPath(file);
    std::string plainDump, plainText, aheadDump, aheadText;
    int plainSkips = -1, aheadSkips = -1;
    UdmStatus plainStatus, aheadStatus;
    {
      Diagnostics d;
      OpenedModel m(path);
      plainStatus = m.status;
      plainSkips = udmSkippedCount();
      if (m.model) plainDump = dumpModel();
      plainText = d.text();
    }
    {
      Diagnostics d;
      int result = -1;
      // Joining at once keeps the steps in order and makes it correct to read result afterwards.
      // The current model is per thread, so whatever the other thread read must not show up as
      // current on this one.
      std::thread([&] { result = udmReadAhead(path.c_str()); }).join();
      EXPECT_EQ(d.text(), "");
      EXPECT_EQ(result, plainStatus == UDM_OK ? 0 : 1);
      EXPECT_EQ(udmCurrentModel(), nullptr);
    }
    {
      // Messages found while reading ahead were held back; this new collector, placed around the
      // open, has to receive them.
      Diagnostics d;
      _UdmModel* model = nullptr;
      aheadStatus = udmOpenModelProbed(path.c_str(), UDM_READ_ANY, &model);
      EXPECT_EQ(udmCurrentModel(), model);
      aheadSkips = udmSkippedCount();
      if (model) aheadDump = dumpModel();
      if (model) udmCloseModel(&model);
      aheadText = d.text();
    }
    EXPECT_EQ(plainStatus, aheadStatus);
    EXPECT_EQ(plainSkips, aheadSkips);
    EXPECT_EQ(plainDump, aheadDump);
    EXPECT_EQ(plainText, aheadText);
    // At least one file has to draw messages, or comparing the texts would prove nothing.
    reported = reported || !plainText.empty();
  }
  EXPECT_TRUE(reported);
  // The file replaced after the read ahead: the open reads the new one.
  TempDir dir;
  const std::string a = dir.write("a.udm", "NODE{1 0 1 0 0.1 1 2 3}\nENDF\n");
  // The text gives label 1, mesh size 0.1 and the point 1, 2, 3. The file is then replaced under
  // the same path, so a matching path alone must not be enough to hand on the model; node 1
  // turning up would mean that it was.
  ASSERT_EQ(udmReadAhead(a.c_str()), 0);
  dir.write("a.udm", "NODE{3 0 1 0 0.1 1 2 3}\nNODE{4 0 1 0 0.1 1 2 3}\nENDF\n");
  OpenedModel m;
  m.status = udmOpenModelProbed(a.c_str(), UDM_READ_ANY, &m.model);
  ASSERT_EQ(m.status, UDM_OK);
  EXPECT_EQ(udmFindEntity(UDM_NODE, 1, 0), nullptr);
  EXPECT_EQ(udmEntityCount(UDM_NODE, 0), 2);
}

// A kept model is handed on only for the same, unchanged file; anything else reads the file.
TEST(UdmRead, KeptProbeModelIsDroppedForAnotherOrAChangedFile) {
  TempDir dir;
  const std::string a = dir.write("a.udm", "NODE{1 0 1 0 0.1 1 2 3}\nENDF\n");
  const std::string b = dir.write("b.udm", "NODE{2 0 1 0 0.1 1 2 3}\nENDF\n");
  int f[3];
  // The model kept for the first file must not be handed to the open of the second; finding node 2
  // shows that the second file was read.
  ASSERT_EQ(modelTypeProbeKeep(a.c_str(), &f[0], &f[1], &f[2]), 0);
  {
    OpenedModel m;
    m.status = udmOpenModelProbed(b.c_str(), UDM_READ_ANY, &m.model);
    ASSERT_EQ(m.status, UDM_OK);
    EXPECT_NE(udmFindEntity(UDM_NODE, 2, 0), nullptr);
  }
  ASSERT_EQ(modelTypeProbeKeep(a.c_str(), &f[0], &f[1], &f[2]), 0);
  dir.write("a.udm", "NODE{3 0 1 0 0.1 1 2 3}\nNODE{4 0 1 0 0.1 1 2 3}\nENDF\n");
  {
    OpenedModel m;
    m.status = udmOpenModelProbed(a.c_str(), UDM_READ_ANY, &m.model);
    ASSERT_EQ(m.status, UDM_OK);
    EXPECT_EQ(udmFindEntity(UDM_NODE, 1, 0), nullptr);
    EXPECT_EQ(udmEntityCount(UDM_NODE, 0), 2);
  }
  // Another mode reads the file as asked.
  ASSERT_EQ(modelTypeProbeKeep(a.c_str(), &f[0], &f[1], &f[2]), 0);
  _UdmModel* model = nullptr;
  // The kept model came from a text file. Asked for UDM_READ_SCRAMBLED, the same unchanged file
  // must be refused as if it had never been probed, since that mode does not take plain text.
  EXPECT_EQ(udmOpenModelProbed(a.c_str(), UDM_READ_SCRAMBLED, &model), UDM_BADARG);
  EXPECT_EQ(model, nullptr);
  EXPECT_EQ(udmCurrentModel(), nullptr);
}

// Whole records are a shortcut of the reader only: every text reads into the same model, with
// the same skips and diagnostics, with them and without them.
TEST(UdmRead, WholeRecordsReadAsTheirTokens) {
  const std::string v4 = "TITL{ UDMV{\"UDM V4\"} }\n";
  const std::string node = "NODE{1 0 1 0 1e-05 1.5 -2 3.25e-3}\n";
  const std::string tet = "TET4{7 0 1 0 0 \"\" 50400 1 1 2 3 4}\n";
  // Long enough to cross windows of the file and of the decompressed text.
  std::string many = v4;
  for (int i = 1; i <= 1500; ++i)
    many += "NODE{" + std::to_string(i) + " 0 1 0 1.000000000000000e-05 " +
            std::to_string(i * 0.001) + " 0.0 -1.5e+02}\r\nTET4{" + std::to_string(i) +
            " 0 1 0 0 \"g\" 50400 1 1 2 3 " + std::to_string(i % 7 + 4) + "}\n";
  // Layouts that the one-pass scan of a record leaves to the value-by-value reading, with
  // enough text after them to be scanned at all.
  std::string odd =
      v4 + "NODE{1\t0\v1\f0\r1e-05 1.5 -2 3.25e-3}\n" +
      "NODE{2 0 1 0\n1e-05\n1.5 -2\n3.25e-3\n}\n" +
      "NODE{ 3 0 1 0 1e-05 1.5 -2 3.25e-3 }\nNODE{4 0 1 0 1e-05 1.5 -2 +7}NODE{5 0 1 0 1 2 3 4}\n" +
      "TET4{1234567890 0 1 0 0 \"\" 50400 1 1 2 3 4}\nTET4{6 0 1 0 0 \"\" 50400 1 1 2 3 "
      "4294967297}\n" +
      "TET4{2147483647 -2147483648 +1 -0 0 \"\" 50400 1 1 2 3 4}\n" +
      "TET4{12 0 1 0 0 \"a b\" 50400 1 1 2 3 4}\nTET4{13 0 1 0 0 \"a}b\" 50400 1 1 2 3 4}\n" +
      "TET4{14 0 1 0 0 \"\"50400 1 1 2 3 4}\nTET4{15 0 1 0 0 \"{\" 50400 1 1 2 3 4}\n" +
      "TET4{16 0 1 0 0 \"\" 50400 1 1 2 3 00000000004}\nTET4{17 0 1 0 0 \"\" 50400 1 1 2 3 "
      "0000000004}\n" +
      "TET4{18 0 1 0 0 \"\" 50400 1 1 2 3 4 5}\nTET4{19 0 1 0 0 \"\" 50400 1 1 2 3}\n" +
      "TET4{20 0 1 0 0 \"\" 50400 1 1 2 3 -2147483649}\nTET4{24 0 1 0 0 \"\" 50400 1 1 2 3 4\"}\n" +
      "NODE{21 0 1 0 1e-05 1.5 -2 3.25e-3{}\nNODE{23 0 1 0 1e-05 1.5 -2 3\"\"}\n" +
      "NODE{22 0 1 0 1e-05 1.5 -2 " + std::string(65, '1') + "}\n" +
      "NODE{26 0 1 0 1.000000000000000000000000000e-05 1.50000000000000000000000000 " +
      "-2.0000000000000000000000000 3.25000000000000000000000e-3}\n";
  // Ten plain nodes follow the odd layouts, so that none of those stands too close to the end of
  // the text to be scanned in one pass.
  for (int i = 30; i < 40; ++i)
    odd += "NODE{" + std::to_string(i) + " 0 1 0 1e-05 1.5 -2 3.25e-3}\n";
  // The position matters: the entry at index 1, the long one, is the one whose last line is
  // checked below, so new texts go after it. Each entry is read in two ways and compared only with
  // itself, so adding one needs no expected values.
  const std::string texts[] = {
      v4 + node + tet + "ENDF\n",
      many + "ENDF\n",
      odd + "ENDF\n",
      // A missing brace, stray tokens before and between data sets, a keyword without braces.
      v4 + "NODE{1 0 1 0 0.1 1 2 3 NODE{2 0 1 0 0.1 1 2 3}\nNODE{3 0 1 0 0.1 1 2 3}\nENDF\n",
      v4 + "5 NODE{4 0 1 0 0.1 1 2 3} NODE{5 0 1 0 0.1 1 2 3}\nENDF\n",
      v4 + "TITL NODE{6 0 1 0 0.1 1 2 3} NODE{7 0 1 0 0.1 1 2 3}\nENDF\n",
      v4 + "NODE{1 2} NODE{8 0 1 0 0.1 1 2 3} NODE{9 0 1 0 0.1 1 2 3}\nENDF\n",
      v4 + "} NODE{10 0 1 0 0.1 1 2 3} NODE{11 0 1 0 0.1 1 2 3}\nENDF\n",
      // Values the one-step reader leaves to the tokens.
      v4 + "NODE{1 0 1 0 0.1 /* c */ 1 2 3}\nNODE{2 0 1 0 0.1 1 2 3 // c\n}\n" +
          "NODE{2147483648 0 1 0 0.1 1 2 3}\nNODE{+3 -0 1 0 1e999 1e-999 2 3}\n" +
          "NODE{4 0 1 0 0.1 1.5x 2 3}\nNODE{5 0 1 0 0.1 1 2 3 4}\nNODE{6 0 1 0 0.1 1 2}\n" +
          "TET4{8 0 1 0 0 \"a\\\"b\" 50400 1 1 2 3 4}\nTET4{9 0 1 0 0 \"two\nlines\" 1 1 1 2 3 "
          "4}\n" +
          "TET4{10 0 1 0 0 \"\" 50400 1 1 2 3 4.}\nTET4{11 0 1 0 0 x 50400 1 1 2 3 4}\n" +
          "NODE{00000000000000012 0 1 0 0.1 1 2 3}\nNODE{13 0 1 0 .5 5. -2.5e3 1E-3}\nENDF\n",
      // Reals of every form: exact short ones, long digit strings, limits of range and
      // scale, signed zeros.
      v4 + "NODE{14 0 1 0 1e5 -0.0 +.25e-3 123456789012345678901.5}\n" +
          "NODE{15 0 1 0 9007199254740993.0 1e-30 1.7976931348623157e308 4.9e-324}\n" +
          "NODE{16 0 1 0 1e22 1e23 -1.5e-22 0.1}\nNODE{17 0 1 0 1E400 -1e-400 0e5 5.}\n" +
          "NODE{18 0 1 0 1e100001 2.5e+00010 -3.0E-0004 00.000000000000000000000012}\nENDF\n",
      // Integers of every length, signs and the ends of the 32-bit range.
      v4 + "NODE{1234567 0 1 0 0.1 1 2 3}\nNODE{12345678 -0 +1 -22 0.1 1 2 3}\n" +
          "NODE{123456789 0 1 0 0.1 1 2 3}\nNODE{2147483647 0 1 0 0.1 1 2 3}\n" +
          "TET4{99999999 1 -7654321 -2147483648 55 \"\" 50400 1 1 22 333 4444}\n" +
          "TET4{100000000 0 1 0 0 \"\" 50400 1 55555 666666 7777777 88888888}\n" +
          "TET4{100000001 0 1 0 0 \"\" 50400 1 1 2 3 1234567890123}\n" +
          "TET4{100000002 0 1 0 0 \"\" 50400 1 1 2 3 12a}\nTET4{100000003 0 1 0 0 \"\" 50400 1 1 2 "
          "3 1}ENDF\n",
      // Labels in use: the diagnostics name the closing brace and its line.
      v4 + tet + "TRI3{7 0 1 0 0 \"\" 40800 1 1 2 3}\n" + tet + node + node + "ENDF\n",
      // Older files read their own forms.
      "TITL{ UDMV{\"UDM V3\"} }\n" + node + tet + "ENDF\n",
      node + "ENDF\n",
      // A zero byte ends the input in the middle of the data sets.
      v4 + node + std::string(1, '\0') + tet + "ENDF\n",
      v4 + node + tet,
  };
  TempDir dir;
  int i = 0;
  for (const std::string& study : texts) {
    // Text after ENDF is never read, but leaves the records before it room to be scanned in one
    // pass.
    const bool ended = study.size() >= 5 && study.compare(study.size() - 5, 5, "ENDF\n") == 0;
    for (const bool padded : {false, true}) {
      // Without ENDF the blanks would be part of what is read, and such a text is meant to end
      // right after its last record.
      if (padded && !ended) continue;
      const std::string text = padded ? study + std::string(200, ' ') : study;
      SCOPED_TRACE(std::to_string(i) + (padded ? " padded" : ""));
      for (const bool gzip : {false, true}) {
        const std::string name = "s" + std::to_string(i) + (gzip ? ".udm.gz" : ".udm");
        const std::string path = gzip ? dir.writeGzip(name, text) : dir.write(name, text);
        std::string dumps[2], diagnostics[2];
        std::vector<std::string> skips[2];
        UdmStatus status[2];
        // Pass 0 reads value by value, pass 1 with whole records. The switch is not tied to one
        // open, so it is turned on again after the loop for the tests that follow.
        for (int on = 0; on < 2; ++on) {
          udmRecordTokensForTest(on == 1);
          Diagnostics d;
          OpenedModel m(path);
          status[on] = m.status;
          for (int k = 0; const UdmSkipped* sk = udmSkippedAt(k); ++k)
            skips[on].push_back(std::string(sk->keyword) + "|" + sk->item + "|" +
                                std::to_string(sk->line));
          if (m.model) dumps[on] = dumpModel();
          diagnostics[on] = d.text();
          // The long text is read in whole records up to its last one.
          if (on == 1 && i == 1) {
            EXPECT_EQ(udmRecordToken().line, 3001);
          }
        }
        udmRecordTokensForTest(true);
        EXPECT_EQ(status[0], status[1]);
        EXPECT_EQ(dumps[0], dumps[1]);
        EXPECT_EQ(skips[0], skips[1]);
        EXPECT_EQ(diagnostics[0], diagnostics[1]);
      }
    }
    ++i;
  }
}

// Study texts written to a file and read in a fresh model, with diagnostics collected.
class UdmParseText : public testing::Test {
 protected:
  // Each call closes the model of the call before and writes the same file again, so a test can
  // read several texts in turn, but records found earlier must not be used after it. The collected
  // messages are copied out before the collector goes away, for the test to search.
  UdmStatus read(const std::string& text) {
    close();
    const std::string path = dir_.write("study.udm", text);
    Diagnostics d;
    status_ = udmOpenModel(path.c_str(), UDM_READ_ANY, &model_);
    printed_ = d.text();
    return status_;
  }
  // Counts plain substrings, going on one character after each hit; a short needle therefore also
  // counts inside longer messages.
  int printed(const std::string& needle) const {
    int n = 0;
    for (size_t at = printed_.find(needle); at != std::string::npos;
         at = printed_.find(needle, at + 1))
      ++n;
    return n;
  }
  // Runs before each read and again in TearDown. It may find no model, before the first read or
  // after a failed one; udmCloseModel sets model_ to null, so calling this twice in a row does no
  // harm.
  void close() {
    if (model_) udmCloseModel(&model_);
    udmSetCurrentModel(nullptr);
  }
  void TearDown() override { close(); }

  TempDir dir_;
  _UdmModel* model_ = nullptr;
  UdmStatus status_ = -1;
  std::string printed_;
};

// Put in front of texts that use the version-4 forms; a text without a version is read as version
// 0 and judged by other rules.
const char kV4[] = "TITL{UDMV{\"UDM V4\"}}\n";

TEST_F(UdmParseText, NodeOfTheReferenceFile) {
  ASSERT_EQ(read(std::string(kV4) + "NODE{1 0 0 0 0.5 1.0 2.0 3.0}\nENDF\n"), UDM_OK);
  void* n = find(UDM_NODE, 1);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(static_cast<_UdmNode*>(n)->meshSize, 0.5);
  EXPECT_EQ(udmNodeZ(n), 3.0);
  EXPECT_EQ(printed_, "");
}

TEST_F(UdmParseText, GroupReferenceBelongsToVersionTwoAndLater) {
  // The text lacks the group, which version 4 expects before the TSET type: this draws one
  // message, but the element is created, with a null group.
  ASSERT_EQ(read(std::string(kV4) + "TRI3{1 0 1 0 0 40800 1 1 2 3}\nENDF\n"), UDM_OK);
  EXPECT_EQ(printed("syntax error"), 1);
  ASSERT_NE(find(UDM_TRI3, 1), nullptr);
  EXPECT_EQ(static_cast<_UdmTri3*>(find(UDM_TRI3, 1))->group, nullptr);
  ASSERT_EQ(read(std::string(kV4) + "TRI3{1 0 1 0 0 \"g\" 40800 1 1 2 3}\nENDF\n"), UDM_OK);
  EXPECT_EQ(printed_, "");
  ASSERT_EQ(read("TRI3{1 0 1 0 0 \"g\" 40800 1 1 2 3}\nENDF\n"), UDM_OK);
  // Integer colour, integer display and a group in a version-0 file.
  EXPECT_EQ(printed("syntax error"), 3);
}

TEST_F(UdmParseText, RefusedCreatesReportLabelAndGoOn) {
  // TRI3 5 is refused because TET4 5 holds that label in the space shared by the elements, the
  // second NODE 1 because of the first, and the BLOB because its type code is 0. Node 2 at the end
  // shows that a refusal costs its own data set and nothing after it.
  ASSERT_EQ(read(std::string(kV4) +
                 "TET4{5 0 1 0 0 \"\" 40900 1 1 2 3 4}\n"
                 "TRI3{5 0 1 0 0 \"\" 40800 1 1 2 3}\n"
                 "NODE{1 0 1 0 0.5 0 0 0}\nNODE{1 0 1 0 0.5 0 0 0}\n"
                 "BLOB{0 1 \"zero type\" 0 0 0 0 {} {} {} {} {} {}}\n"
                 "NODE{2 0 1 0 0.5 0 0 0}\nENDF\n"),
            UDM_OK);
  EXPECT_EQ(printed("bad TRI3 label"), 1);
  EXPECT_EQ(printed("bad NODE label"), 1);
  EXPECT_EQ(printed("bad BLOB memory"), 1);
  EXPECT_EQ(find(UDM_TRI3, 5), nullptr);
  EXPECT_NE(find(UDM_NODE, 2), nullptr);
}

TEST_F(UdmParseText, StlrFacetCounts) {
  std::string values;
  for (int k = 0; k < 20; ++k) values += " " + std::to_string(k);
  // A facet takes nine values, so 20 of them fill two facets and leave two over. Announced as 3,
  // the count is brought down to 2; announced as 1, the first nine values are kept and the rest is
  // dropped. facets[17] is the last value of the second facet.
  ASSERT_EQ(read(std::string(kV4) + "STLR{1 0 1 0 0 40700 1 0.1 3" + values + "}\n" +
                 "STLR{2 0 1 0 0 40700 1 0.1 1" + values + "}\nENDF\n"),
            UDM_OK);
  EXPECT_EQ(printed("lesser number of facets than specified"), 1);
  EXPECT_EQ(printed("more number of facets than specified"), 1);
  EXPECT_EQ(static_cast<_UdmStlr*>(find(UDM_STLR, 1))->facetCount, 2);
  EXPECT_EQ(static_cast<_UdmStlr*>(find(UDM_STLR, 2))->facetCount, 1);
  EXPECT_EQ(static_cast<_UdmStlr*>(find(UDM_STLR, 1))->facets[17], 17.0);
}

TEST_F(UdmParseText, LyerAttributesInGroupsOfFive) {
  // After two leading values the attributes come as a type and four values. In LYER 1 the group 7
  // 1 1 9 3 gives TRI3, type 7, the colour 9, and 15 0 is cut short, so it is reported; the good
  // group before it still counts.
  ASSERT_EQ(read(std::string(kV4) + "LYER{1 \"L\" 1 1 7 1 1 9 3 15 0}\n"
                                    "LYER{2 \"M\" 1 1 13 1 1 0 0}\nENDF\n"),
            UDM_OK);
  // (The error reporter wraps long lines.)
  EXPECT_EQ(printed("syntax error: LYER 1 attributes for entity type 15 should have 4"), 1)
      << printed_;
  EXPECT_EQ(*udmLyerTypeSlot(find(UDM_LYER, 1), UDM_TRI3) >> 16, 9u);
  // Type 13 (CTPL) has no slot.
  EXPECT_EQ(printed("bad LYER 2 attributes for entity type 13"), 1);
  // The two formatted messages carry no token suffix.
  EXPECT_EQ(printed("should have 4 values :"), 0);
}

TEST_F(UdmParseText, VersionChecksOfConditionsWithTransformation) {
  const std::string tran = " TRAN{1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1}";
  // Below version 2 a TRAN block costs the whole condition: the two of them draw one message each
  // and are not created. In the version-2 text the same block is accepted without a message and
  // the record keeps its matrix.
  ASSERT_EQ(read("TITL{UDMV{\"UDM V1\"}}\nNDBC{1 0 1 0 \"x\" 40500 1 1" + tran +
                 "}\nSUBC{1 0 1 0 \"x\" 40600 1 \"surf\" 1" + tran + "}\nENDF\n"),
            UDM_OK);
  EXPECT_EQ(find(UDM_NDBC, 1), nullptr);
  EXPECT_EQ(find(UDM_SUBC, 1), nullptr);
  EXPECT_EQ(printed("syntax error"), 2);
  ASSERT_EQ(read("TITL{UDMV{\"UDM V2\"}}\nNDBC{1 0 1 0 1 40500 1 1" + tran + "}\nENDF\n"),
            UDM_OK);
  ASSERT_NE(find(UDM_NDBC, 1), nullptr);
  EXPECT_NE(udmRecordPtr16(find(UDM_NDBC, 1)), nullptr);
  EXPECT_EQ(printed_, "");
}

TEST_F(UdmParseText, LaterTcodOfTheSameCodeReplacesTheEarlier) {
  ASSERT_EQ(read(std::string(kV4) +
                 "TSET{40800 1 \"p\" TCOD{20040 \"a\" 1} TCOD{20040 \"b\" 2 3} TCOD{1 \"c\"}}\n"
                 "ENDF\n"),
            UDM_OK);
  void* tset = udmFindEntity(UDM_TSET, 40800, 1);
  ASSERT_NE(tset, nullptr);
  // The description and the two values, 2 and 3, are those of the second TCOD: the earlier one is
  // replaced as a whole, nothing is merged. The TCOD with code 1 has no values and is stored even
  // so.
  _UdmTcod* c = udmTsetFindCode(tset, 20040, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->description, "b");
  EXPECT_EQ(c->count, 2);
  EXPECT_NE(udmTsetFindCode(tset, 1, 0), nullptr);
}

TEST_F(UdmParseText, BadTcodIsSkippedInsideItsTset) {
  ASSERT_EQ(read(std::string(kV4) +
                 "TSET{40800 1 \"p\" TCOD{20040 \"a\" x y} TCOD{30 \"b\" 2}}\nENDF\n"),
            UDM_OK);
  void* tset = udmFindEntity(UDM_TSET, 40800, 1);
  ASSERT_NE(tset, nullptr);
  // Recovery works inside the braces too: x and y spoil one TCOD, which is dropped with one
  // message, while the TSET and its next TCOD are kept.
  EXPECT_EQ(udmTsetFindCode(tset, 20040, 0), nullptr);
  EXPECT_NE(udmTsetFindCode(tset, 30, 0), nullptr);
  EXPECT_EQ(printed("parse error"), 1);
}

TEST_F(UdmParseText, GlblForms) {
  // A bare number is stored with its word as both group and key and is rewritten in %E form, hence
  // 2.000000E+00. The word with two letters is reported, and its pair is stored all the same.
  ASSERT_EQ(read(std::string(kV4) + "GLBL{LUDM{2.0} AB{\"k\" \"v\"}}\nENDF\n"), UDM_OK);
  EXPECT_STREQ(property("LUDM", "LUDM"), "2.000000E+00");
  EXPECT_STREQ(property("AB", "k"), "v");
  EXPECT_EQ(printed("syntax error"), 2);  // a number in version 4, and the short word
  EXPECT_EQ(printed("keyword length is not 4"), 1);
  ASSERT_EQ(read("GLBL{ABCD{\"k\" \"v\"}}\nENDF\n"), UDM_OK);
  EXPECT_EQ(printed("syntax error"), 1);  // pairs in a version-0 file
}

TEST_F(UdmParseText, SumrCountsHaveNoEffect) {
  ASSERT_EQ(read(std::string(kV4) + "SUMR{NOND{7} NOTR{3}}\nNODE{1 0 1 0 0.5 0 0 0}\nENDF\n"),
            UDM_OK);
  EXPECT_EQ(udmEntityCount(UDM_NODE, 0), 1);
  EXPECT_EQ(printed_, "");
}

TEST_F(UdmParseText, BlobCellsAndNames) {
  // BLOB 70 has 2 structs with 1 string, 1 integer and 0 doubles each, so two integer cells: 4 and
  // 5 are kept, 6 is surplus. BLOB 71 has 2 structs with 2 integers and 1 double each, and its
  // label 9 gives way to sub-id 1 in the lookup. Trailing cells without a value may be absent from
  // the arrays, so the checks on them accept a short length too.
  ASSERT_EQ(read(std::string(kV4) +
                 "BLOB{70 1 \"t\" 2 1 1 0 {\"s\" \"extra\"} {\"i\"} {} {\"a\"} {4 5 6} {}}\n"
                 "BLOB{71 9 \"u\" 2 0 2 1 {} {\"i1\"} {\"d\"} {} {8} {0.5 0.25 9}}\nENDF\n"),
            UDM_OK);
  auto* b = static_cast<_UdmBlob*>(udmFindEntity(UDM_BLOB, 70, 1));
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(b->stringNames[0], "s");
  EXPECT_STREQ(b->strings[0], "a");
  EXPECT_TRUE(b->stringLen < 2 || b->strings[1] == nullptr);
  ASSERT_GE(b->intLen, 2);
  EXPECT_EQ(b->ints[0], 4);
  EXPECT_EQ(b->ints[1], 5);  // the third integer is surplus
  auto* u = static_cast<_UdmBlob*>(udmFindEntity(UDM_BLOB, 71, 1));
  ASSERT_NE(u, nullptr);
  EXPECT_STREQ(u->intNames[0], "i1");
  EXPECT_EQ(u->intNames[1], nullptr);  // a missing name is null
  EXPECT_EQ(u->ints[0], 8);
  EXPECT_TRUE(u->intLen < 2 || u->ints[1] == 0);  // a missing integer is 0
  ASSERT_GE(u->doubleLen, 2);
  EXPECT_EQ(u->doubles[1], 0.25);
  EXPECT_EQ(printed_, "");
}

TEST_F(UdmParseText, CurveWithoutKernelAndSetsAfterIt) {
  ASSERT_EQ(read(std::string(kV4) +
                 "CURV{1 0 1 0 0 40000 1 0.1 GCRV{1 2 0 0.0 0 0 0 1 1 1 1 1 0 0 1 1}}\n"
                 "NODE{1 0 1 0 0.5 0 0 0}\nENDF\n"),
            UDM_OK);
  EXPECT_EQ(printed("bad GCRV memory"), 1);
  EXPECT_EQ(printed("bad CURV without GCRV"), 1);
  EXPECT_EQ(udmEntityCount(UDM_CURV, 0), 0);
  // The failed curve costs only itself: the node written after it is read as usual.
  EXPECT_NE(find(UDM_NODE, 1), nullptr);
  // A version-2 GCRV without any capacity (count 0, degree -1).
  ASSERT_EQ(read("TITL{UDMV{\"UDM V2\"}}\nCURV{1 0 1 0 0 40000 1 0.1 GCRV{-1 0 0 1.0}}\nENDF\n"),
            UDM_OK);
  EXPECT_EQ(printed("syntax error"), 1);
}

// Malformed input never crashes: a status and, with the switch on, a message.
TEST_F(UdmParseText, BadInputGivesAStatus) {
  const std::string longWord(5000, 'A');
  const std::string longString = "\"" + std::string(4090, 'x') + "\"";
  struct Case {
    std::string text;
    UdmStatus status;
  };
  // The status tells whether the reader got to ENDF, not whether the data sets were good: broken
  // sets before ENDF still give UDM_OK, while an ENDF that is missing or swallowed by open braces
  // gives UDM_PARSE_FAILED. The 5000-letter word fails although ENDF follows. Huge counts with few
  // values behind them try products that overflow 32 bits, such as 2147483647 times 65536. One
  // text states its length, 12, because the zero byte in it would otherwise end it.
  const std::vector<Case> cases = {
      {"", UDM_PARSE_FAILED},
      {"ENDF", UDM_OK},
      {"}}}} ENDF", UDM_OK},
      {"NODE{{{{ ENDF", UDM_PARSE_FAILED},
      {"NODE{1 0 1 0 0.5 0 0 0", UDM_PARSE_FAILED},
      {"NODE{99999999999999999999 0 1 0 1e999 -1e999 1e-999 0} ENDF", UDM_OK},
      {"TSET{1 2 " + longString + "} ENDF", UDM_OK},
      {longWord + " ENDF", UDM_PARSE_FAILED},
      {"NODE{1 0 1 0 " + longString + "} ENDF", UDM_OK},
      {std::string("\x01\x02\xff\xfe\x00garbage", 12), UDM_PARSE_FAILED},
      {"BLOB{1 1 \"x\" 2147483647 65536 65536 65536 {} {} {} {} {1 2} {3}} ENDF", UDM_OK},
      {"BLOB{1 1 \"x\" 2147483647 -5 1 1 {} {} {} {} {} {}} ENDF", UDM_OK},
      {"BLOB{1 1 \"x\" 1000000000 4 0 0 {\"a\"} {} {} {\"q\"} {} {}} ENDF", UDM_OK},
      {"STLR{1 0 1 0 0 1 1 0.1 2147483647 1 2 3} ENDF", UDM_OK},
      {"STLR{1 0 1 0 0 1 1 0.1 -4 1 2 3} ENDF", UDM_OK},
      {"INTE{1 0 1 0 0 1 1 2147483647 -2147483648} ENDF", UDM_OK},
      {"CURV{1 0 1 0 0 1 1 0.1 GCRV{2147483647 2147483647 0 1 2 3}} ENDF", UDM_OK},
      {"SURF{1 0 1 0 0 1 1 0.1 TSRF{GSRF{2147483647 5 2147483647 2147483647 0 1}}} ENDF",
       UDM_OK},
      {"LYER{1 \"x\" 1 1 2147483647 1 1 1 1 -5 0 0 0 0} ENDF", UDM_OK},
      {"TITL{UDMV{\"UDM V99999999999\"}} ENDF", UDM_OK},
      {"TITL{NAME{", UDM_PARSE_FAILED},
      {"GLBL{" + std::string(4000, 'G') + "{1.5}} ENDF", UDM_OK},
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    // The index stands for the case, since some of the texts are thousands of characters long or
    // not printable.
    SCOPED_TRACE(k);
    EXPECT_EQ(read(cases[k].text), cases[k].status) << printed_;
  }
}

TEST_F(UdmParseText, LongTokenDiagnosticIsCut) {
  // The token alone has 4000 characters, while the collected text must stay below 1400 and still
  // show part of it.
  const std::string big = "\"" + std::string(4000, 'y') + "\"";
  ASSERT_EQ(read(std::string(kV4) + "NODE{" + big + "}\nENDF\n"), UDM_OK);
  EXPECT_EQ(printed("parse error"), 1);
  // The message with its token is cut to the diagnostic buffer.
  EXPECT_LT(printed_.size(), 1400u);
  EXPECT_NE(printed_.find("yyyy"), std::string::npos);
}

TEST_F(UdmParseText, TruncatedCopiesOfAFixtureNeverCrash) {
  const std::string full = readFile(dataPath("entities_v4.udm"));
  // The cut lengths are the multiples of 37 below the full size. A shorter text is refused because
  // it lacks a complete ENDF, so when the fixture changes its length, see that no cut falls right
  // after ENDF; such a text would read as UDM_OK.
  for (size_t cut = 0; cut < full.size(); cut += 37) {
    SCOPED_TRACE(cut);
    const UdmStatus st = read(full.substr(0, cut));
    EXPECT_TRUE(st == UDM_PARSE_FAILED) << st;
  }
  // The whole text must read, or the refusals above could come from something other than the cut.
  EXPECT_EQ(read(full), UDM_OK);
}

}  // namespace
