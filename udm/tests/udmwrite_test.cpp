// Study-file writer: the text of single records and data sets, the compact form, the driver's
// frame and its failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include <unistd.h>

#include "shell/vekstream.h"
#include "testsupport/tempdir.h"
#include "udm/udmentity.h"
#include "udm/udmprop.h"
#include "udm/udmwrite.h"
#include "udmfixture.h"

namespace {

// Runs `body` on a writer stream of the given form over a memory file; gives the bytes.
std::string render(const std::function<void(VekStream*)>& body, int form = VekFORM_TEXT) {
  // open_memstream guarantees buffer and length after a flush or close of the file, so the string
  // is built after fclose. The stream writes into the file and has to be finished and closed
  // before it. The buffer then belongs to the caller and is released with free. Passing the length
  // keeps zero bytes of a binary form.
  char* buffer = nullptr;
  size_t length = 0;
  FILE* file = open_memstream(&buffer, &length);
  VekStream* stream = VekStreamCreate("memory", form, file);
  EXPECT_NE(stream, nullptr);
  body(stream);
  EXPECT_EQ(VekStreamFinish(stream), 0);
  EXPECT_EQ(VekStreamError(stream), 0);
  VekStreamClose(stream);
  std::fclose(file);
  std::string out(buffer, length);
  std::free(buffer);
  return out;
}

std::string record(void* handle) {
  _UdmEntHeader* block = udmEntityOfRecord(handle);
  // The low six bits of typeByte are the type; the mask is needed because the remaining bits would
  // give a wrong index. The record writer is called directly, so the output has neither the data
  // set's comment nor any other record.
  return render([&](VekStream* s) { udmRecordWriter(block->typeByte & 0x3f)(block, s); });
}

// The flag lives in the header of the current model and not in the stream, so it must be set
// before the writer runs.
void setCompact(int flag) { udmCurrentModel()->header->compactWrite = flag; }

using UdmWriteTest = UdmModelTest;

TEST_F(UdmWriteTest, ElementRecordsFollowTheCreateOrder) {
  void* tri = nullptr;
  ASSERT_EQ(udmTri3Create(7, 1, 1, 3, 0, nullptr, 40800, 1, 1, 2, 3, &tri), UDM_OK);
  // A record starts with its own line end and closes without one. The null text is written as an
  // empty string, so the number of fields stays the same.
  EXPECT_EQ(record(tri), "\nTRI3{7 1 1 3 0 \"\" 40800 1 1 2 3}");

  void* tet = nullptr;
  // 65535 and 255 are the largest 16-bit and 8-bit values; read as signed they would come out as
  // -1. The quotes inside the text are written with a backslash, so they do not end the string.
  ASSERT_EQ(udmTet4Create(8, 0, 2, 65535, 255, "grp \"a\"", 50400, 3, 4, 5, 6, 7, &tet), UDM_OK);
  EXPECT_EQ(record(tet), "\nTET4{8 0 2 65535 255 \"grp \\\"a\\\"\" 50400 3 4 5 6 7}");

  void* det = nullptr;
  ASSERT_EQ(udm1DetCreate(9, 0, 1, 0, 1, "g", 40420, 1, 10, 11, &det), UDM_OK);
  EXPECT_EQ(record(det), "\n1DET{9 0 1 0 1 \"g\" 40420 1 10 11}");

  const int32_t six[6] = {1, 2, 3, 4, 5, 6};
  void* wedge = nullptr;
  ASSERT_EQ(udmWedgCreate(10, 0, 1, 0, 0, "", 40800, 1, six, &wedge), UDM_OK);
  EXPECT_EQ(record(wedge), "\nWEDG{10 0 1 0 0 \"\" 40800 1 1 2 3 4 5 6}");
}

TEST_F(UdmWriteTest, InteWritesFiveLabelsPerLine) {
  const int32_t nodes[7] = {11, 12, 13, 14, 15, 16, 17};
  void* inte = nullptr;
  ASSERT_EQ(udmInteCreate(3, 0, 1, 0, 0, "", 40800, 1, 7, nodes, &inte), UDM_OK);
  // The count 7 is not written: after 40800 1 the labels simply run up to the closing brace. Seven
  // labels make one line of five and one of two.
  EXPECT_EQ(record(inte), "\nINTE{3 0 1 0 0 \"\" 40800 1\n  11 12 13 14 15\n  16 17}");
}

TEST_F(UdmWriteTest, ConditionsWriteTheirTransformationOnlyWhenPresent) {
  void* plain = nullptr;
  ASSERT_EQ(udmNdbcCreate(1, 0, 1, 0, 0, 40104, 1, 5, nullptr, &plain), UDM_OK);
  EXPECT_EQ(record(plain), "\nNDBC{1 0 1 0 0 40104 1 5}");

  double m[16];
  // The sixteen values differ and are exact in binary, so a swapped row or column shows up and the
  // text stays short.
  for (int k = 0; k < 16; ++k) m[k] = k + 0.5;
  void* turned = nullptr;
  ASSERT_EQ(udmNdbcCreate(2, 1, 1, 0, 0, 40100, 2, 6, m, &turned), UDM_OK);
  // The first brace at the end closes TRAN, the second NDBC.
  EXPECT_EQ(record(turned),
            "\nNDBC{2 1 1 0 0 40100 2 6\n  TRAN{"
            "\n    0.5 1.5 2.5 3.5\n    4.5 5.5 6.5 7.5"
            "\n    8.5 9.5 10.5 11.5\n    12.5 13.5 14.5 15.5}}");

  void* subc = nullptr;
  ASSERT_EQ(udmSubcCreate(3, 0, 1, 0, 0, 40110, 1, 0, 42, nullptr, &subc), UDM_OK);
  EXPECT_EQ(record(subc), "\nSUBC{3 0 1 0 0 40110 1 0 42}");
}

TEST_F(UdmWriteTest, OtherRecordLayouts) {
  void* node = nullptr;
  ASSERT_EQ(udmNodeCreate(4, 1, 1, 2, 0.5, 1.0, -2.0, 3.25, &node), UDM_OK);
  // Whole reals keep a ".0", which keeps them apart from integers such as the leading label.
  EXPECT_EQ(record(node), "\nNODE{4 1 1 2 0.5 1.0 -2.0 3.25}");

  void* colr = nullptr;
  ASSERT_EQ(udmColrCreate(33, "red", 1.0, 0.0, 0.25, &colr), UDM_OK);
  EXPECT_EQ(record(colr), "\nCOLR{33 \"red\" 1.0 0.0 0.25}");

  void* ctpl = nullptr;
  ASSERT_EQ(udmCtplCreate(2, "cut", 1, 0.0, 0.0, 1.0, -0.5, &ctpl), UDM_OK);
  // The four plane numbers go into a nested PLNE block of their own.
  EXPECT_EQ(record(ctpl), "\nCTPL{2 \"cut\" 1\n  PLNE{0.0 0.0 1.0 -0.5}}");

  double id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  void* locs = nullptr;
  // Between the name and the matrix, create takes the five numbers 0 1 1 1 7, but the record holds
  // four, 0 3 1 7. The fields of this record therefore do not follow the create arguments one to
  // one.
  ASSERT_EQ(udmLocsCreate(5, "plane", 0, 1, 1, 1, 7, id, &locs), UDM_OK);
  const std::string tran =
      "\n  TRAN{\n    1.0 0.0 0.0 0.0\n    0.0 1.0 0.0 0.0\n    0.0 0.0 1.0 0.0"
      "\n    0.0 0.0 0.0 1.0}";
  // An enabled modelling plane writes 3.
  EXPECT_EQ(record(locs), "\nLOCS{5 \"plane\" 0 3 1 7" + tran + "}");

  void* view = nullptr;
  ASSERT_EQ(udmViewCreate(1, nullptr, id, &view), UDM_OK);
  EXPECT_EQ(record(view), "\nVIEW{1 \"\"" + tran + "}");

  const double a[3] = {1, 2, 3}, b[3] = {4, 5, 6.5};
  void* text = nullptr;
  ASSERT_EQ(udmTextCreate(6, 1, 1, 0, "note", 12, "Arial", a, b, &text), UDM_OK);
  EXPECT_EQ(record(text),
            "\nTEXT{6 1 1 0 \"note\" 12 \"Arial\"\n  1.0 2.0 3.0\n  4.0 5.0 6.5}");

  // Two facets of nine numbers each give two lines. The facet count stands before them, and the
  // closing brace gets its own line.
  const double facets[18] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
  void* stlr = nullptr;
  ASSERT_EQ(udmStlrCreate(7, 0, 1, 0, 0, 40800, 1, 0.25, 2, facets, &stlr), UDM_OK);
  EXPECT_EQ(record(stlr),
            "\nSTLR{7 0 1 0 0 40800 1 0.25 2"
            "\n 0.0 0.0 0.0 1.0 0.0 0.0 0.0 1.0 0.0"
            "\n 1.0 1.0 1.0 2.0 2.0 2.0 3.0 3.0 3.0\n}");
}

TEST_F(UdmWriteTest, TsetWritesItsCodesInOrderFiveValuesPerLine) {
  const double six[6] = {1, 2, 3, 4, 5, 6};
  _UdmTcod* list = nullptr;
  ASSERT_EQ(udmTcodNew(30430, "pressure", 1, six, nullptr, &list), UDM_OK);
  _UdmTcod* first = nullptr;
  // The fifth argument is the entry that follows, so the chain is built from the back: 30430
  // first, then 1602 in front of it. udmTcodNew only links and does not sort, so the order has to
  // be right here.
  ASSERT_EQ(udmTcodNew(1602, nullptr, 6, six, list, &first), UDM_OK);
  void* tset = nullptr;
  ASSERT_EQ(udmTsetCreate(40110, 2, "load", first, &tset), UDM_OK);
  // 30430 has count 1 and therefore takes just the first of the six shared values. The six values
  // of 1602 break after the fifth.
  EXPECT_EQ(record(tset),
            "\nTSET{40110 2 \"load\""
            "\n  TCOD{1602 \"\"\n    1.0 2.0 3.0 4.0 5.0\n    6.0}"
            "\n  TCOD{30430 \"pressure\"\n    1.0}}");
}

TEST_F(UdmWriteTest, LayerWritesEverySlotWithItsComment) {
  void* layer = nullptr;
  ASSERT_EQ(udmLyerCreate(2, "Part", 1, 0, &layer), UDM_OK);
  const int on = 1, colour = 200, display = 3;
  // A null pointer leaves that attribute as it was: the TET4 line below keeps the 1 that the
  // untouched NODE line also shows, while colour and display change to 200 and 3.
  ASSERT_EQ(udmLyerSetTypeAttributes(layer, UDM_TET4, &on, nullptr, &colour, &display), UDM_OK);
  const std::string text = record(layer);
  // 21 is the length of the expected start, including both line ends and the two blanks that
  // indent the first slot.
  EXPECT_EQ(text.substr(0, 21), "\nLYER{2 \"Part\" 1 0\n  ");
  EXPECT_NE(text.find("\n  /* NODE */ 4 1 1 0 0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n  /* TET4 */ 15 1 1 200 3\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n  /* INTE */ 19 1 1 0 0\n}"), std::string::npos) << text;
}

TEST_F(UdmWriteTest, BlobWritesNamesAndEveryCell) {
  const char* strings[] = {"s"};
  const char* ints[] = {"i", "j"};
  void* blob = nullptr;
  ASSERT_EQ(udmBlobCreate(900, 7, "table", 2, 1, 2, 0, strings, ints, nullptr, &blob), UDM_OK);
  // The row comes first, then the column: "x" lands in the second row of strings, and the 5 in the
  // first row, second column, of the integers.
  ASSERT_EQ(udmBlobSetString(blob, 1, 0, "x"), UDM_OK);
  ASSERT_EQ(udmBlobSetInt(blob, 0, 1, 5), UDM_OK);
  EXPECT_EQ(record(blob),
            "\nBLOB{900 1 \"table\"\n  2 1 2 0"
            "\n  { \"s\" }\n  { \"i\" \"j\" }\n  { }"
            "\n  {\n    \"\"\n    \"x\"\n  }"
            "\n  {\n    0 5\n    0 0\n  }"
            "\n  {\n  }"
            "\n}");
}

TEST_F(UdmWriteTest, CompactFormHasOnlyDataTokens) {
  void* tri = nullptr;
  ASSERT_EQ(udmTri3Create(7, 1, 1, 3, 0, nullptr, 40800, 1, 1, 2, 3, &tri), UDM_OK);
  const int32_t nodes[7] = {1, 2, 3, 4, 5, 6, 7};
  ASSERT_EQ(udmInteCreate(8, 0, 1, 0, 0, "", 40800, 1, 7, nodes, nullptr), UDM_OK);
  setCompact(1);
  const std::string text = render([&](VekStream* s) {
    // A data-set writer takes no stream argument but finds it in the current model's slot for its
    // type. The slots are cleared inside the body, because render() closes the stream right
    // afterwards and would leave them pointing to a closed one.
    udmCurrentModel()->writerSlots[UDM_TRI3] = s;
    udmCurrentModel()->writerSlots[UDM_INTE] = s;
    udmTri3WriteDataSet();
    udmInteWriteDataSet();
    udmCurrentModel()->writerSlots[UDM_TRI3] = nullptr;
    udmCurrentModel()->writerSlots[UDM_INTE] = nullptr;
  });
  // The stream keeps neighbouring words apart with one blank; nothing else is between tokens.
  EXPECT_EQ(text, "TRI3{7 1 1 3 0\"\"40800 1 1 2 3}INTE{8 0 1 0 0\"\"40800 1 1 2 3 4 5 6 7}");
}

TEST_F(UdmWriteTest, DataSetPutsItsCommentThenRecordsInLabelOrder) {
  ASSERT_EQ(udmNodeCreate(9, 0, 1, 0, 1.0, 0, 0, 0, nullptr), UDM_OK);
  ASSERT_EQ(udmNodeCreate(2, 0, 1, 0, 1.0, 1, 1, 1, nullptr), UDM_OK);
  const std::string text = render([&](VekStream* s) {
    udmCurrentModel()->writerSlots[UDM_NODE] = s;
    udmNodeWriteDataSet();
    udmCurrentModel()->writerSlots[UDM_NODE] = nullptr;
  });
  // Node 9 was created first but is written second, so the order comes from the labels and not
  // from the creation.
  EXPECT_EQ(text,
            "\n//  Beginning of node data set."
            "\n//  NODE{LABEL LABEL_ON(0:FALSE,1:TRUE) LAYER COLOR MESH_SIZE X Y Z}"
            "\nNODE{2 0 1 0 1.0 1.0 1.0 1.0}"
            "\nNODE{9 0 1 0 1.0 0.0 0.0 0.0}");
  // Without a stream in its slot a data-set writer writes nothing (and does not crash).
  udmNodeWriteDataSet();
}

TEST_F(UdmWriteTest, EveryTypeHasWritersAndAComment) {
  for (int type = 0; type < UDM_TYPE_COUNT; ++type) {
    EXPECT_NE(udmRecordWriter(type), nullptr) << type;
    EXPECT_NE(udmDataSetWriter(type), nullptr) << type;
    const char* comment = udmDataSetComment(type);
    ASSERT_NE(comment, nullptr) << type;
    // 18 is the length of the common start, counting its line end and the blank after "of".
    EXPECT_EQ(std::strncmp(comment, "\n//  Beginning of ", 18), 0) << type;
    // Records begin with their own line end, so one at the end of the comment would give an empty
    // line.
    EXPECT_NE(comment[std::strlen(comment) - 1], '\n') << type;
  }
  // A number outside the types yields null. The loop above needs a comment for each type, so 21 is
  // not a type.
  EXPECT_EQ(udmRecordWriter(-1), nullptr);
  EXPECT_EQ(udmDataSetWriter(UDM_TYPE_COUNT), nullptr);
  EXPECT_EQ(udmDataSetComment(21), nullptr);
}

TEST_F(UdmWriteTest, GeometryWritersIgnoreNullHandles) {
  // A curve can be created without its geometry. Its record then ends after the 0.5, as the last
  // check shows, instead of holding an empty block.
  ASSERT_EQ(udmCurvCreate(1, 0, 1, 0, 0, 40800, 1, 0.5, nullptr, nullptr, nullptr), UDM_OK);
  const std::string geometry = render([](VekStream* s) {
    udmPutCurve(s, nullptr, 2);
    udmPutSurface(s, nullptr);
    udmPutCurvePoint(s, nullptr, 2);
    udmPutCurvePoints(s, nullptr, 2);
    udmPutLoop(s, nullptr, 1);
    udmPutInnerLoops(s, nullptr);
    udmPutPoint(s, nullptr, 3);
    udmPutPoints(s, nullptr, 2);
    udmPutTrimmedSurface(s, nullptr);
    udmPutRegion(s, nullptr);
    udmPutInteriorCurve(s, nullptr, 2);
    udmPutInteriorCurves(s, nullptr, 2);
  });
  EXPECT_EQ(geometry, "");
  EXPECT_EQ(record(udmFindEntity(UDM_CURV, 1, 0)), "\nCURV{1 0 1 0 0 40800 1 0.5}");
}

TEST_F(UdmWriteTest, LayoutPrimitivesSkipNothingToPut) {
  const std::string text = render([](VekStream* s) {
    EXPECT_EQ(udmPutSpaces(s, 0), 0);
    EXPECT_EQ(udmPutSpaces(s, -3), 0);
    EXPECT_EQ(udmPutNewlines(s, 0), 0);
    EXPECT_EQ(udmPutText(s, nullptr), 0);
    // Unlike udmPutText, which writes nothing for null, this one writes an empty string, so a
    // field is not lost.
    udmPutString(s, nullptr);
    udmPutSpaces(s, 2);
    // The value is cut to 16 bits: 0x12345 becomes 0x2345, which is 9029.
    udmPutShort(s, 0x12345);
    udmPutNewlines(s, 2);
    udmPutBool(s, 7);
    udmPutBool(s, 0);
    // A keyword is cut to four characters, the same length the lexer keeps, so ENDFILE is written
    // as ENDF.
    udmPutKeyword(s, 0, "ENDFILE");
  });
  EXPECT_EQ(text, "\"\"  9029\n\n1 0 ENDF");
}

TEST_F(UdmWriteTest, DriverWritesTheFrameAndRestoresTheSlots) {
  udmHeaderSetStrings("Plate", nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(udmSetProperty("LUDM", "Active Layer", "1.000000E+00"), UDM_OK);
  // Neither this group nor the next would read back as itself: the lexer cuts LUDMX to LUDM and
  // gives NODE its own token. The driver leaves both out.
  ASSERT_EQ(udmSetProperty("LUDMX", "long name", "kept out"), UDM_OK);  // stored as "LUDMX"
  ASSERT_EQ(udmSetProperty("NODE", "keyword", "kept out"), UDM_OK);
  // A null value is kept and written as an empty string.
  ASSERT_EQ(udmSetProperty("ABCD", "empty", nullptr), UDM_OK);
  ASSERT_EQ(udmNodeCreate(1, 0, 1, 0, 1.0, 0, 0, 0, nullptr), UDM_OK);
  const std::string text = render([](VekStream* s) { EXPECT_EQ(udmWriteStudy(s), UDM_OK); });
  // rfind with position 0 can match only at the very start, so this tests how the text begins
  // without searching the rest.
  EXPECT_EQ(text.rfind("TITL{\n  UDMV{\"UDM V4\"}\n  NAME{\"Plate\"}", 0), 0u) << text;
  EXPECT_NE(text.find("\n  VRSN{\"ZIKWAREN\"}"), std::string::npos) << text;
  // ABCD comes before LUDM although it was set later.
  EXPECT_NE(text.find("\nGLBL{\n  ABCD{ \"empty\" \"\"}\n  LUDM{ \"Active Layer\" \"1.000000E+00\"}\n}"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("kept out"), std::string::npos) << text;
  EXPECT_NE(text.find("\nNODE{1 0 1 0 1.0 0.0 0.0 0.0}\nENDF\n"), std::string::npos) << text;
  // No comment block of a type without entities.
  EXPECT_EQ(text.find("tset data set"), std::string::npos) << text;
  // The driver fills the slots while it writes and has to empty them again, since the stream does
  // not outlive the call.
  for (int type = 0; type < UDM_TYPE_COUNT; ++type) EXPECT_EQ(udmWriterSlot(type), nullptr);
}

TEST_F(UdmWriteTest, DriverFailures) {
  EXPECT_EQ(udmWriteStudy(nullptr), UDM_BADARG);
  EXPECT_EQ(udmWriteStudyFile(nullptr, VekFORM_TEXT), UDM_BADARG);
  EXPECT_EQ(udmWriteStudyFile("/nonexistent-dir/x.udm", VekFORM_TEXT), UDM_BADARG);
  const testsupport::TempDir dir("udmwrite");
  // The file is created beforehand, so the access checks below prove that a failed write removes
  // it and not merely that none was made.
  const std::string file = dir.write("x.udm", "");
  const char* path = file.c_str();
  // Form 0 is no writer form: nothing is left behind.
  EXPECT_EQ(udmWriteStudyFile(path, 0), UDM_BADARG);
  EXPECT_NE(access(path, F_OK), 0);
  // A text that the stream cannot carry (non-finite real) fails the write.
  ASSERT_EQ(udmNodeCreate(1, 0, 1, 0, 1.0, 0, 0, std::numeric_limits<double>::infinity(), nullptr), UDM_OK);
  // The forms are in order this time, and the failure comes from the infinite coordinate while the
  // record is written. The partly written file must be gone as well.
  EXPECT_EQ(udmWriteStudyFile(path, VekFORM_TEXT), UDM_BADARG);
  EXPECT_NE(access(path, F_OK), 0);

  // The fixture's model is set aside and made current again at the end, so the code that cleans up
  // after the test finds it.
  _UdmModel* current = udmCurrentModel();
  udmSetCurrentModel(nullptr);
  EXPECT_EQ(udmWriteStudyFile(path, VekFORM_TEXT), UDM_NO_MODEL);
  // Without a model the driver stops before the first token, so not even the frame is written.
  const std::string none = render([](VekStream* s) { EXPECT_EQ(udmWriteStudy(s), UDM_NO_MODEL); });
  EXPECT_EQ(none, "");
  udmSetCurrentModel(current);
}

}  // namespace
