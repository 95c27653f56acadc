// The diagnostic files: geometric data of the free faces, the PATRAN neutral files of the
// boundary mesh and the model, the boundary displacements and the boundary-mesh "zq" files.
#include "prerun/wpdiag.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "model/wpmesh.h"
#include "model/wptopo.h"
#include "prepost/wpboundary.h"
#include "prepost/wpglobals.h"
#include "testsupport/tempdir.h"
#include "wpordermodel.h"

namespace fs = std::filesystem;

namespace {

// `compare` clamps the count to the length of `s`, so a string shorter than the prefix simply
// compares unequal and needs no size check.
bool startsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}
// The size test has to come first: the sizes are unsigned, so for a short `s` the difference would
// wrap to a huge position and `compare` would throw `std::out_of_range`.
bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Runs in a scratch folder of its own (the "zq" files go to the working directory).
class WpDiag : public testing::Test {
 protected:
  // The old working directory is saved before the change, as `TearDown` needs it. The folder
  // "run.v1" has a dot in its name for the file-name test.
  void SetUp() override {
    wpGlobalsReset();
    fs::create_directories(dir_ / "run.v1");
    cwd_ = fs::current_path();
    fs::current_path(dir_);
  }
  // Leaves the scratch folder before `tmp_` is destroyed. The mesh goes before the model because
  // its node pointers can point at the model's nodes. Tests that build no mesh pass null here.
  void TearDown() override {
    fs::current_path(cwd_);
    free_boundary_mesh(mesh_);
    free_model(model_);
    wpGlobalsReset();
  }
  // The full path is stored, so files named after the study land in the scratch folder.
  void study(const std::string& name) { wpSetName(wpGlobals.studyFile, (dir_ / name).c_str()); }
  std::string file(const std::string& name) const { return tmp_.read(name); }

  // Must stay declared before `dir_`: members are initialised in declaration order and `dir_`
  // reads `tmp_.path()`.
  const testsupport::TempDir tmp_{"wpdiag_"};
  const fs::path dir_ = tmp_.path();
  fs::path cwd_;
  wpMesh* model_ = nullptr;
  bdMesh* mesh_ = nullptr;
};

// The unit tetrahedron (1 at the origin, 2, 3, 4 on the axes); its free faces, outwards, are
// (2 3 4), (3 1 4), (1 2 4), (2 1 3) and their nodes in first use 2, 3, 4, 1.
const char* const kOneTetEla =
    "     -1      2      3      4\n"
    "     -2      3      1      4\n"
    "     -3      1      2      4\n"
    "     -4      2      1      3\n";
// Rows follow first use, not label order: face (2 3 4) brings 2, 3 and 4, and label 1 first turns
// up in the second face, so the origin comes last.
const char* const kOneTetNda =
    "      2   1.000000E+00   0.000000E+00   0.000000E+00\n"
    "      3   0.000000E+00   1.000000E+00   0.000000E+00\n"
    "      4   0.000000E+00   0.000000E+00   1.000000E+00\n"
    "      1   0.000000E+00   0.000000E+00   0.000000E+00\n";

// `highest` is the largest node label and can exceed the node count when labels have gaps. Faces
// are numbered 1, 2, ... without gaps, so their count is printed twice.
std::string pdxHeader(int nodes, int highest, int elements) {
  char tail[200];
  std::snprintf(tail, sizeof tail, " %6d nodes,    highest no.=%6d\n %6d elements, highest no.=%6d\n",
                nodes, highest, elements, elements);
  return std::string(
             "FINITE ELEMENT GEOMETRIC DATA. \n\nVersion Number  1.0.1\nFile Format  ASCII\n"
             "Preferred Units  METRIC\nScaling Factor  1.0\n"
             "Origin      0.000000     0.000000     0.000000\n"
             "Total Mesh Volume         0.00000 [cu.cm]\n") +
         tail;
}

TEST_F(WpDiag, GeometricDataOfTheFreeFaces) {
  model_ = wpOneTet();
  check_tet_mesh(model_);
  study("part.udm");
  write_boundary_pdx(model_, WP_BODY_ANY);
  // Whole files are compared as text, so column widths and number formats are fixed as well as the
  // values.
  EXPECT_EQ(file("part.nda"), kOneTetNda);
  EXPECT_EQ(file("part.ela"), kOneTetEla);
  EXPECT_EQ(file("part.pdx"), pdxHeader(4, 4, 4));
}

TEST_F(WpDiag, FileNamesFromTheStudyFile) {
  model_ = wpOneTet();
  check_tet_mesh(model_);
  struct Case {
    const char* study;
    const char* base;
  };
  // Only the last path component loses its extension; a name without one keeps it whole.
  const Case cases[] = {
      {"run.v1/study", "run.v1/study"},
      {"run.v1/study.udm", "run.v1/study"},
      {"two.dots.udm", "two.dots"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.study);
    study(c.study);
    write_boundary_pdx(model_, WP_BODY_ANY);
    write_model_patran(model_);
    for (const char* suffix : {".nda", ".ela", ".pdx", "_3.pat"})
      EXPECT_TRUE(fs::exists(dir_ / (std::string(c.base) + suffix))) << suffix;
  }
}

TEST_F(WpDiag, ModelAsPatranNeutralFile) {
  // No `check_tet_mesh` here, unlike in the free-face tests: this file lists nodes and tetrahedra
  // and needs no faces.
  model_ = wpOneTet();
  study("part.udm");
  write_model_patran(model_);
  // Of the counts in the "26" record, 4 is the number of nodes and the following 1 the number of
  // elements; the boundary mesh below has 4 and 4 there.
  std::string expected =
      "25       0       0       1       0       0       0       0       0\n"
      "Finite Element (3D) Mesh - From Torvex \n"
      "26       0       0       1       4       1       0       1       0\n"
      "00-000-00   00:00:00    2.4\n";
  const char* coords[4] = {"  0.00000000e+00  0.00000000e+00  0.00000000e+00\n",
                           "  1.00000000e+00  0.00000000e+00  0.00000000e+00\n",
                           "  0.00000000e+00  1.00000000e+00  0.00000000e+00\n",
                           "  0.00000000e+00  0.00000000e+00  1.00000000e+00\n"};
  // Each node takes three lines: a heading with its label, the coordinates and a fixed closing
  // line. Index i belongs to label i + 1.
  for (int i = 0; i < 4; ++i)
    expected += " 1       " + std::to_string(i + 1) +
                "       0       2       0       0       0       0       0\n" + coords[i] +
                "1G       6       0       0  000000\n";
  expected +=
      " 2       1       5       2       0       0       0       0       0\n"
      "       4       0       1       0\n"
      "       1       2       3       4\n"
      "99       0       0       1       0       0       0       0       0\n";
  EXPECT_EQ(file("part_3.pat"), expected);
}

TEST_F(WpDiag, LabelsWithGapsKeepTheirLabels) {
  // The four corners get labels 2, 5, 7 and 9 in place of 1 to 4, so face (2 3 4) of the unit
  // tetrahedron becomes (5 7 9).
  model_ = wpOneTet({2, 5, 7, 9});
  // Nodes are stored at label - 1, so `nodes[4]` is label 5, the corner at x = 1. The new x makes
  // its row recognisable.
  model_->nodes[4]->x = 2.5e-3;
  check_tet_mesh(model_);
  study("gaps.udm");
  write_boundary_pdx(model_, WP_BODY_ANY);
  write_model_patran(model_);
  const std::string nda = file("gaps.nda");
  EXPECT_EQ(nda.substr(0, 7), "      5");
  EXPECT_NE(nda.find("      5   2.500000E-03"), std::string::npos) << nda;
  EXPECT_TRUE(startsWith(file("gaps.ela"), "     -1      5      7      9\n"));
  // Four nodes, but 9 as the highest label: count and highest number differ here.
  EXPECT_EQ(file("gaps.pdx"), pdxHeader(4, 9, 4));
  const std::string pat = file("gaps_3.pat");
  // The blank after each label keeps a longer number that starts with the same digit from
  // matching.
  for (const char* label : {" 1       2 ", " 1       5 ", " 1       7 ", " 1       9 "})
    EXPECT_NE(pat.find(label), std::string::npos) << label;
  EXPECT_NE(pat.find("       2       5       7       9\n"), std::string::npos) << pat;
}

TEST_F(WpDiag, BoundaryMeshFiles) {
  model_ = wpOneTet();
  check_tet_mesh(model_);
  mesh_ = build_part_boundary_mesh(model_);
  // Fatal on failure, since the texts expected below are written for four triangles.
  ASSERT_EQ(mesh_->triCount, 4);
  study("part.udm");
  write_boundary_patran(mesh_);
  const std::string pat = file("part_2.pat");
  EXPECT_TRUE(startsWith(pat,
            "25       0       0       1       0       0       0       0       0\n"
            "Finite Element (Dravon) Mesh - From Torvex \n"
            "26       0       0       1       4       4       0       1       0\n"))
      << pat;
  // Nodes in boundary-mesh order, triangles by position with their corner labels.
  EXPECT_LT(pat.find(" 1       2 "), pat.find(" 1       1 "));
  // The fourth free face, (2 1 3): 4 is its position in the mesh, and the last line gives model
  // labels, not boundary numbers.
  EXPECT_NE(pat.find(" 2       4       3       2       0       0       0       0       0\n"
                     "       3       0       1       0\n"
                     "       2       1       3\n"),
            std::string::npos)
      << pat;
  EXPECT_TRUE(endsWith(pat, "\n99       0       0       1       0       0       0       0       0\n"));

  // The "zq" files number the boundary nodes 1, 2, ... in mesh order.
  write_zq_pdx_files(model_, mesh_);
  // Mesh order 2, 3, 4, 1 gives these labels the numbers 1, 2, 3, 4. Face (3 1 4) therefore
  // becomes 2 4 3, and (2 1 3) becomes 1 4 2.
  EXPECT_EQ(file("zq.ela"),
            "     -1      1      2      3\n"
            "     -2      2      4      3\n"
            "     -3      4      1      3\n"
            "     -4      1      4      2\n");
  EXPECT_TRUE(startsWith(file("zq.nda"), "      1   1.000000E+00   0.000000E+00   0.000000E+00\n"));
  EXPECT_EQ(file("zq.pdx"), pdxHeader(4, 4, 4));
}

TEST_F(WpDiag, BoundaryDisplacements) {
  model_ = wpOneTet();
  // Rows are numbered in boundary order (2, 3, 4, 1), so label 3 fills row 2 and label 1 fills row
  // 4. Labels 2 and 4 have no displacement given and get rows of zeros.
  const int32_t labels[2] = {3, 1};
  const float disp[6] = {1.5e-3f, 0.0f, -2.0e-4f, 0.0f, 0.0f, 1.0f};
  write_boundary_displacements(model_, 2, labels, disp);
  EXPECT_EQ(file("zq.dis"),
            "TORVEX RESULT (NODAL) FEB. 4, 2002 \n"
            "       4        4   0.000000e+00        0        3\n"
            "         DISPLACE.X   DISPLACE.Y   DISPLACE.Z \n"
            "         DEFX,M       DEFY,M       DEFZ,M    \n"
            "       1   0.0000e+00   0.0000e+00   0.0000e+00\n"
            "       2   1.5000e-03   0.0000e+00  -2.0000e-04\n"
            "       3   0.0000e+00   0.0000e+00   0.0000e+00\n"
            "       4   0.0000e+00   0.0000e+00   1.0000e+00\n");
}

// A boundary mesh of two nodes and no triangle still writes all three "zq" files.
TEST_F(WpDiag, BoundaryMeshWithoutTriangles) {
  model_ = wpTwoTets();
  // Zero triangles, two nodes. The node pointers are borrowed from the model, and array order sets
  // the numbers: `nodes[4]` becomes 1 and `nodes[1]` becomes 2.
  mesh_ = new_boundary_mesh(0, 2);
  mesh_->nodes[0] = model_->nodes[4];
  mesh_->nodes[1] = model_->nodes[1];
  write_zq_pdx_files(model_, mesh_);
  EXPECT_EQ(file("zq.nda"),
            "      1   0.000000E+00   0.000000E+00  -1.000000E+00\n"
            "      2   1.000000E+00   0.000000E+00   0.000000E+00\n");
  EXPECT_EQ(file("zq.ela"), "");
  EXPECT_EQ(file("zq.pdx"), pdxHeader(2, 2, 0));
}

using WpDiagDeath = WpDiag;

TEST_F(WpDiagDeath, UnwritableFileEndsTheRun) {
  // In this style the child process runs the test again from its start, `SetUp` included, up to
  // the statement under test.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  model_ = wpOneTet();
  check_tet_mesh(model_);
  // The folder "missing" is never created, so the files cannot be opened.
  study("missing/part.udm");
  const auto toStderr = [] {
    // The message goes to standard output, while a death test matches standard error. Flushing
    // first keeps earlier buffered text out of the captured output.
    std::fflush(stdout);
    dup2(2, 1);
  };
  EXPECT_EXIT(
      {
        toStderr();
        write_boundary_pdx(model_, WP_BODY_ANY);
      },
      testing::ExitedWithCode(1), "fail to open \\*\\.nda file\\.");
  EXPECT_EXIT(
      {
        toStderr();
        write_model_patran(model_);
      },
      testing::ExitedWithCode(1), "fail to open \\*\\.pat file\\.");
}

TEST_F(WpDiagDeath, ZqFileThatCannotBeCreatedEndsTheRun) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  model_ = wpOneTet();
  check_tet_mesh(model_);
  mesh_ = build_part_boundary_mesh(model_);
  // A folder of the file's name: "zq.nda" is written, "zq.ela" cannot be.
  fs::create_directories(dir_ / "zq.ela");
  // The leading ^ requires the message to come first in the captured text, so writing "zq.nda"
  // must print nothing.
  EXPECT_EXIT(
      {
        std::fflush(stdout);
        dup2(2, 1);
        write_zq_pdx_files(model_, mesh_);
      },
      testing::ExitedWithCode(1), "^ fail to open \\*\\.ela file\\.\n");
}

}  // namespace
