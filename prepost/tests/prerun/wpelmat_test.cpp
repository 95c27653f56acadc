// Element materials: the anisotropy rule (isotropic or transversely isotropic constants), the
// part's constants from the interface results, inserts with elastic item 8300, and per-element
// residual-stress data read from results databases written here through the database calls.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "model/wpmesh.h"
#include "model/wpreadudm.h"
#include "prepost/wpglobals.h"
#include "prerun/wpelmat.h"
#include "rltdb/rltdb.h"
#include "rltdb/rltdbcalls.h"
#include "rltdb/rltdbxdr.h"
#include "testsupport/tempdir.h"
#include "udm/udmentity.h"
#include "wpboxes.h"
#include "wpfixture.h"
#include "wpmsg.h"

namespace fs = std::filesystem;

namespace {

// Each tetrahedron contains corners 1 and 8, so the six share that diagonal of the cube.
constexpr int32_t kCubeTets[6][4] = {{1, 2, 4, 8}, {1, 2, 6, 8}, {1, 3, 4, 8},
                                     {1, 3, 7, 8}, {1, 5, 6, 8}, {1, 5, 7, 8}};

// Ids of a data-set group after its first: the twelve scalar quantities of the tetrahedra.
constexpr int kOffsets[12] = {0, 2, 4, 10, 12, 14, 20, 22, 24, 30, 32, 34};

// Writes results databases for the tests.
class DbWriter {
 public:
  // The result is stored because a fatal assertion cannot be used in a constructor; callers ask
  // `ok()`. Tests keep the writer in a block of its own, so the database object is destroyed
  // before the code under test reads the file.
  explicit DbWriter(const std::string& path) {
    ok_ = db_.Open(path.c_str(), 1) == -2;
  }
  bool ok() const { return ok_; }
  // Returns the handle that `element` takes as `idBlock`. A label's position in the list pairs it
  // with the value at the same position.
  int ids(const std::vector<int>& labels) {
    return db_.WriteIdBlock(0, static_cast<int>(labels.size()), labels.data());
  }
  // Writes one block with a single independent value, `step`. Calling it again with the same id
  // adds a further block to that data set, which the tests use to check which block counts.
  void element(int id, int idBlock, const std::vector<float>& values, float step = 0.0f) {
    const float indp[1] = {step};
    EXPECT_GT(db_.WriteEldt(id, 0, 1, indp, static_cast<int>(values.size()), values.data(),
                            idBlock, 0),
              0);
  }
  // The index entry comes first, then the seek, then the block itself. Each step relies on the one
  // before, hence the fatal assertions.
  void nonMesh(int id, const std::vector<float>& values) {
    ASSERT_NE(db_.AddIndexEntry(0, RLT_BLOCK_NMDT, id), nullptr);
    ASSERT_EQ(rltXdrSeek(db_.Stream(), 0, 2), -2);
    const float indp[1] = {0.0f};
    CNmdtDataBlock blk(&db_, 1, indp, static_cast<int>(values.size()), values.data());
    ASSERT_EQ(blk.Write(), -2);
  }
  // A whole group from `first`: value of quantity q at position j is first + offset(q) + j,
  // axes (2, 0, 0) and (1, 1, 0) per position; `skip` leaves one id out.
  void group(int first, int axes, int idBlock, int n, int skip = 0) {
    // Each value names its own source: id 3112 at position 1 holds 3113, so a mix-up of data sets
    // or positions shows in the number. The default `skip` of 0 matches none of the ids used here.
    for (int q = 0; q < 12; ++q) {
      const int id = first + kOffsets[q];
      if (id == skip) continue;
      std::vector<float> v;
      for (int j = 0; j < n; ++j) v.push_back(static_cast<float>(id + j));
      element(id, idBlock, v);
    }
    if (axes == skip) return;
    std::vector<float> a;
    // Six numbers per position, two axes of lengths 2 and sqrt(2). They are deliberately not unit
    // vectors, so the reader has to normalise them.
    for (int j = 0; j < n; ++j) a.insert(a.end(), {2, 0, 0, 1, 1, 0});
    element(axes, idBlock, a);
  }

 private:
  CRltDatabase db_;
  bool ok_ = false;
};

class WpElementMaterials : public WpStudyTest {
 protected:
  // Sets the two paths without creating files. A test writes them with `DbWriter` and names them
  // to the code under test through `useInterface`.
  void SetUp() override {
    WpStudyTest::SetUp();
    lsp_ = dir_.file("iface.lsp");
    oo1_ = dir_.file("iface.oo1");
  }
  // The cube of six tetrahedra (types as given, set 1) with the part material (10020, 1).
  void cubeStudy(const std::vector<Item>& material, std::vector<int32_t> types = {}) {
    // A short or empty type list is filled up to six with 50400. The previous model is not freed
    // here, so a test that calls this twice must free it first. Sets added after the call are not
    // part of the model read here, but the material assignment still finds them in the study.
    cubeNodes(1);
    types.resize(6, 50400);
    for (int t = 0; t < 6; ++t)
      tet(t + 1, types[static_cast<size_t>(t)], 1, kCubeTets[t][0], kCubeTets[t][1],
          kCubeTets[t][2], kCubeTets[t][3]);
    tset(40000, 1, {{20020, {10020, 1}}});
    ndbc(1, 40000, 1, 1);
    void* m = tset(10020, 1);
    for (const Item& it : material) put(m, it.code, it.values);
    model_ = wpReadCurrentModel();
    ASSERT_NE(model_, nullptr);
  }
  void useInterface(bool withFallback = true) {
    // Has to follow any `wpGlobalsReset`, which clears the file names. Without the fallback the
    // second name is left as it is.
    wpSetName(wpGlobals.interfaceResultsFile, lsp_.c_str());
    if (withFallback) wpSetName(wpGlobals.secondInterfaceFile, oo1_.c_str());
  }
  // Tetrahedra 1..12 of two cells, states not yet set (with interface results the part's
  // tetrahedra become active only through their data).
  void boxModel() {
    // Two cells of six tetrahedra each give labels 1 to 12.
    WpBoxModel boxes;
    boxes.add(2, 1, 1, 0.01, 0, 0, 0, WP_UNSET);
    model_ = boxes.build();
  }
  // Relies on labels running from 1 without gaps. There is no range check, so a label beyond the
  // model must not be passed.
  iTetEP* tetAt(int label) const { return model_->tets[label - 1]; }
  // Whether tetrahedron `label` holds the group's values of position j.
  void expectGroupValues(int label, int first, int j) const {
    SCOPED_TRACE(label);
    const iTetEP* t = tetAt(label);
    const wpTetMaterial& m = *t->mat;
    const double* q[12] = {&m.E[0], &m.E[1], &m.E[2], &m.nu[0],    &m.nu[1],    &m.nu[2],
                           &m.G[0], &m.G[1], &m.G[2], &m.alpha[0], &m.alpha[1], &m.alpha[2]};
    // Exact comparison is possible because these whole numbers fit a float without rounding. For
    // first = 3110 and j = 1, E[0] is 3111 and alpha[2] is 3145.
    for (int k = 0; k < 12; ++k)
      EXPECT_EQ(*q[k], static_cast<double>(static_cast<float>(first + kOffsets[k] + j))) << k;
    // The first two rows are the stored axes scaled to unit length. The third is their cross
    // product, (1, 0, 0) x (r, r, 0) = (0, 0, r), which keeps length r because the axes are 45
    // degrees apart.
    const double r = std::sqrt(0.5);
    const double axes[3][3] = {{1, 0, 0}, {r, r, 0}, {0, 0, r}};
    // Row i of `orient` holds axis i here; in the debug-switch test the axes are the columns.
    for (int i = 0; i < 3; ++i)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(t->mat->orient[i][c], axes[i][c], 1e-15) << i << c;
  }

  const testsupport::TempDir dir_{"wpelmat_"};
  std::string lsp_, oo1_;
};

TEST_F(WpElementMaterials, AnisotropyRule) {
  struct Case {
    const char* name;
    double e1, e2, a1, a2;
    int residual;
    bool isotropic;
  };
  // One pair differing by 12% or 13% is enough for averaged constants, whereas 6% to 8% counts
  // only if moduli and expansion both reach it. Residual-stress data switch the averaging off, and
  // a first expansion coefficient of 0 leaves the constants separate.
  const Case cases[] = {
      {"expansion differs by 12%", 3.0e9, 2.9e9, 5e-5, 5.6e-5, 0, true},
      {"the same with residual-stress data", 3.0e9, 2.9e9, 5e-5, 5.6e-5, 1, false},
      {"moduli differ by 4%", 3.0e9, 2.88e9, 5e-5, 5e-5, 0, false},
      {"moduli differ by 13%", 3.4e9, 3.0e9, 5e-5, 5e-5, 0, true},
      {"both differ by 6% to 8%", 3.2e9, 3.0e9, 5e-5, 5.4e-5, 0, true},
      {"only the moduli differ by 6%", 3.2e9, 3.0e9, 5e-5, 5e-5, 0, false},
      {"first expansion coefficient 0", 3.0e9, 3.0e9, 0.0, 1e-4, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshStudy();
    free_model(model_);
    wpGlobalsReset();
    // Set after the reset, which would clear it.
    wpGlobals.residualStressModel = c.residual;
    cubeStudy({{1602, {c.e1, c.e2, 0.35, 0.4, 1.1e9}}, {1702, {c.a1, c.a2}}},
              {50400, 40905, 50400, 50400, 50400, 50402});
    // Tetrahedra 2 and 6 are not part material: the 7.0 is a marker that must survive, and the
    // second-shot element must keep its 0. The loop below therefore checks labels 1, 3, 4 and 5.
    tetAt(2)->state = WP_INSERT;
    wpEditMaterial(tetAt(2)).E[0] = 7.0;
    tetAt(6)->state = WP_SECOND_SHOT;
    assign_element_materials(model_);
    for (int label : {1, 3, 4, 5}) {
      const iTetEP* t = tetAt(label);
      double e[3], nu[3], g[3], a[3];
      if (c.isotropic) {
        // The isotropic set takes the means of E and alpha, the first Poisson ratio, and G = E /
        // (2 (1 + 0.35)) = E / 2.7. For 3.0e9 and 2.9e9 this gives E = 2.95e9 and G of about
        // 1.093e9; the study's 1.1e9 is not used.
        const double em = (c.e1 + c.e2) / 2.0, am = (c.a1 + c.a2) / 2.0;
        for (int k = 0; k < 3; ++k) {
          e[k] = em;
          nu[k] = 0.35;
          g[k] = em / 2.7;
          a[k] = am;
        }
      } else {
        // Index 0 takes the first constants, 1 and 2 the second. G[1] is derived from the second
        // pair, e2 / (2 (1 + 0.4)) = e2 / 2.8, while the other two shear moduli are the study's
        // 1.1e9.
        const double et[3] = {c.e1, c.e2, c.e2}, nut[3] = {0.35, 0.4, 0.35},
                     gt[3] = {1.1e9, c.e2 / 2.8, 1.1e9}, at[3] = {c.a1, c.a2, c.a2};
        for (int k = 0; k < 3; ++k) {
          e[k] = et[k];
          nu[k] = nut[k];
          g[k] = gt[k];
          a[k] = at[k];
        }
      }
      for (int k = 0; k < 3; ++k) {
        EXPECT_DOUBLE_EQ(t->mat->E[k], e[k]) << label << " " << k;
        EXPECT_DOUBLE_EQ(t->mat->nu[k], nu[k]) << label << " " << k;
        EXPECT_DOUBLE_EQ(t->mat->G[k], g[k]) << label << " " << k;
        EXPECT_DOUBLE_EQ(t->mat->alpha[k], a[k]) << label << " " << k;
      }
    }
    EXPECT_EQ(tetAt(2)->mat->E[0], 7.0);
    EXPECT_EQ(tetAt(6)->mat->E[0], 0.0);
  }
}

// Nearly isotropic constants are averaged: E = 2.95e9 Pa and alpha = 5.3e-5 for every part
// tetrahedron.
TEST_F(WpElementMaterials, IsotropicExampleAndModalDensity) {
  wpGlobals.analysisKind = 4;
  cubeStudy({{1602, {3.0e9, 2.9e9, 0.35, 0.4, 1.1e9}}, {1702, {5e-5, 5.6e-5}}, {1001, {1180.0}}});
  // The value is in place both while the model is read and when the constants are assigned. With
  // it, the density of item 1001 reaches the tetrahedra.
  wpGlobals.analysisKind = 4;
  assign_element_materials(model_);
  for (int label = 1; label <= 6; ++label) {
    EXPECT_DOUBLE_EQ(tetAt(label)->mat->E[1], 2.95e9);
    EXPECT_DOUBLE_EQ(tetAt(label)->mat->alpha[2], 5.3e-5);
    EXPECT_EQ(tetAt(label)->mat->density, 1180.0);
  }
}

TEST_F(WpElementMaterials, PartConstantsFromTheInterfaceResults) {
  {
    DbWriter w(lsp_);
    ASSERT_TRUE(w.ok());
    w.nonMesh(3005, {2.0e9f, 2.5e9f, 0.0f});
    w.nonMesh(3006, {0.3f, 0.45f, 0.0f});
    w.nonMesh(3007, {8.0e8f, 9.0e8f, 0.0f});
    w.nonMesh(3008, {6e-5f, 6e-5f, 1.0f});
  }
  useInterface();
  cubeStudy({{1602, {3.0e9, 3.0e9, 0.35, 0.35, 1.1e9}}, {1702, {5e-5, 5e-5}}});
  double e[3], nu[3], g[3], a[3];
  // Returns 0 when the four data sets 3005 to 3008 are found, 1 otherwise. The three values of a
  // data set come back as stored, so a[2] is the 1.0 written as the third value of 3008.
  ASSERT_EQ(read_interface_elastic_constants(e, nu, g, a), 0);
  EXPECT_EQ(a[2], 1.0);
  assign_element_materials(model_);
  // f = 0.2: isotropic from the interface values.
  const double em = (2.0e9 + static_cast<double>(2.5e9f)) / 2.0;
  // The mean is 2.25e9. G follows from it as 2.25e9 / 2.6, about 8.65e8, and not from the 8.0e8 in
  // data set 3007. Expected values pass through float because the database stores floats: 0.3f is
  // not 0.3 in double.
  EXPECT_DOUBLE_EQ(tetAt(1)->mat->E[2], em);
  EXPECT_DOUBLE_EQ(tetAt(1)->mat->nu[1], static_cast<double>(0.3f));
  EXPECT_DOUBLE_EQ(tetAt(1)->mat->G[0], em / (2.0 * (static_cast<double>(0.3f) + 1.0)));

  // Without data set 3008 the study's material counts.
  fs::remove(lsp_);
  {
    DbWriter w(lsp_);
    w.nonMesh(3005, {2.0e9f, 2.5e9f, 0.0f});
    w.nonMesh(3006, {0.3f, 0.45f, 0.0f});
    w.nonMesh(3007, {8.0e8f, 9.0e8f, 0.0f});
  }
  EXPECT_EQ(read_interface_elastic_constants(e, nu, g, a), 1);
  assign_element_materials(model_);
  // Replaces the 2.25e9 of the first assignment. The study's two moduli are equal, so the result
  // is 3.0e9 with or without averaging.
  EXPECT_EQ(tetAt(1)->mat->E[2], 3.0e9);
}

TEST_F(WpElementMaterials, InsertsWithElasticItem8300) {
  cubeStudy({{1602, {3.0e9, 3.0e9, 0.35, 0.35, 1.1e9}}, {1702, {5e-5, 5e-5}}},
            {40905, 40911, 50400, 40905, 40905, 40905});
  // With 2.0 in item 20019 the reference in item 20023 counts, which leads to material (10030, 1).
  // The set (10030, 9) named by item 20020 is not defined, so following that one would find no
  // constants. The next set has 1.0 and uses item 20020.
  tset(40905, 1, {{20019, {2.0}}, {20023, {10030, 1}}, {20020, {10030, 9}}});
  tset(40911, 1, {{20019, {1.0}}, {20020, {10030, 2}}});
  tset(10030, 1, {{8300, {2.0e11, 0.25}}});
  tset(10030, 2, {{8300, {1.0e11, 0.3}}});
  for (int t = 1; t <= 6; ++t) {
    // Tetrahedron 3 is the part element among inserts. The 9.0 marks the expansion coefficient,
    // which item 8300 does not supply.
    tetAt(t)->state = t == 3 ? WP_ACTIVE : WP_INSERT;
    wpEditMaterial(tetAt(t)).alpha[0] = 9.0;
  }
  assign_element_materials(model_);
  EXPECT_EQ(tetAt(1)->mat->E[2], 2.0e11);
  EXPECT_EQ(tetAt(1)->mat->nu[0], 0.25);
  // Item 8300 gives E and nu; G follows as 2.0e11 / (2 (1 + 0.25)) = 8.0e10.
  EXPECT_DOUBLE_EQ(tetAt(1)->mat->G[1], 8.0e10);
  EXPECT_EQ(tetAt(1)->mat->alpha[0], 9.0);  // the expansion stays
  EXPECT_EQ(tetAt(2)->mat->E[0], 1.0e11);
  EXPECT_EQ(tetAt(3)->mat->E[0], 3.0e9);

  // An item 8300 with three values ends the pass: later inserts keep their constants.
  freshStudy();
  free_model(model_);
  cubeStudy({{1602, {3.0e9, 3.0e9, 0.35, 0.35, 1.1e9}}, {1702, {5e-5, 5e-5}}},
            {40905, 40911, 40905, 40905, 40905, 40905});
  tset(40905, 1, {{20019, {1.0}}, {20020, {10030, 1}}});
  tset(40911, 1, {{20019, {1.0}}, {20020, {10030, 2}}});
  tset(10030, 1, {{8300, {2.0e11, 0.25, 1.0}}});
  tset(10030, 2, {{8300, {1.0e11, 0.3}}});
  // Tetrahedron 1 meets the three-value item first. Tetrahedron 2 has a valid one, yet it also
  // keeps E = 0, which shows that the pass stopped.
  for (int t = 1; t <= 6; ++t) tetAt(t)->state = WP_INSERT;
  assign_element_materials(model_);
  EXPECT_EQ(tetAt(1)->mat->E[0], 0.0);
  EXPECT_EQ(tetAt(2)->mat->E[0], 0.0);
}

using WpElementMaterialsDeath = WpElementMaterials;

TEST_F(WpElementMaterialsDeath, NoElasticConstants) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  struct Case {
    const char* name;
    std::vector<Item> material;
  };
  // Each case breaks one requirement: five elastic values in item 1602 and two expansion values in
  // item 1702.
  const Case cases[] = {
      {"no elastic item", {{1702, {5e-5, 5e-5}}}},
      {"four elastic values", {{1602, {3e9, 3e9, 0.3, 0.3}}, {1702, {5e-5, 5e-5}}}},
      {"one expansion value", {{1602, {3e9, 3e9, 0.3, 0.3, 1e9}}, {1702, {5e-5}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshStudy();
    free_model(model_);
    cubeStudy(c.material);
    // The redirection runs inside the statement, so it affects the child process alone. The
    // pattern is anchored at both ends: this message must be the whole error output.
    EXPECT_EXIT(
        {
          wpRawMessagesToStderr();
          assign_element_materials(model_);
        },
        testing::ExitedWithCode(1), "^200410\n0\n0\n$");
  }
}

TEST_F(WpElementMaterials, ResidualStressDataReplaceTheConstants) {
  boxModel();
  // Tetrahedra 11 and 12 get no data. The insert must keep its state, while the unset one must
  // become inactive and still keep its marked modulus of 5.0.
  tetAt(11)->state = WP_INSERT;
  wpEditMaterial(tetAt(12)).E[0] = 5.0;
  {
    DbWriter w(lsp_);
    ASSERT_TRUE(w.ok());
    // Tetrahedra 1..10 and a label beyond the model; data set 3110 has two blocks, of which
    // the last counts.
    const int ids = w.ids({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 99});
    // Written before the group, so the group's block of 3110 is the last one. If the first block
    // were taken, E[0] would read -1.
    w.element(3110, ids, std::vector<float>(11, -1.0f), 1.0f);
    w.group(3110, 4008, ids, 11);
  }
  useInterface();
  wpGlobals.residualStressModel = 1;
  EXPECT_EQ(read_residual_stress_model(model_), 0);
  for (int label = 1; label <= 10; ++label) {
    expectGroupValues(label, 3110, label - 1);
    EXPECT_EQ(tetAt(label)->state, WP_ACTIVE);
  }
  EXPECT_EQ(tetAt(11)->state, WP_INSERT);
  EXPECT_EQ(tetAt(12)->state, WP_INACTIVE);
  EXPECT_EQ(tetAt(12)->mat->E[0], 5.0);
}

TEST_F(WpElementMaterials, FirstDataSetFromTheFallbackFile) {
  boxModel();
  {
    DbWriter w(lsp_);
    ASSERT_TRUE(w.ok());
    // The first file exists and can be read but lacks data set 3110, which sends the reader to the
    // second file.
    w.nonMesh(3005, {1.0f, 1.0f, 1.0f});
  }
  {
    DbWriter w(oo1_);
    // Labels run downwards, so values must be placed by label: position 0 belongs to 12 and
    // position 2 to 10.
    const int ids = w.ids({12, 11, 10});
    w.group(3110, 4008, ids, 3);  // block 0 counts here
    w.element(3110, ids, std::vector<float>(3, -1.0f), 1.0f);
  }
  useInterface();
  wpGlobals.residualStressModel = 1;
  EXPECT_EQ(read_residual_stress_model(model_), 0);
  expectGroupValues(12, 3110, 0);
  expectGroupValues(10, 3110, 2);
  for (int label = 1; label <= 9; ++label) EXPECT_EQ(tetAt(label)->state, WP_INACTIVE) << label;
}

TEST_F(WpElementMaterials, UnreadableDataStopTheStep) {
  struct Case {
    const char* name;
    std::vector<int> labels;
    int values;          // values per data set
    int skip;            // a data set left out
    bool fallback;       // the second interface file is named
  };
  // 3134 is 3110 + 24, the third shear modulus, so the failure comes after eight quantities were
  // found. In the last case the first data set itself is absent and no second file is named.
  const Case cases[] = {
      {"a later data set missing", {1, 2, 3}, 3, 3134, true},
      {"the axes missing", {1, 2, 3}, 3, 4008, true},
      {"fewer labels than values", {1, 2}, 3, 0, true},
      {"no first data set and no fallback", {1, 2, 3}, 3, 3110, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    free_model(model_);
    boxModel();
    fs::remove(lsp_);
    {
      DbWriter w(lsp_);
      const int ids = w.ids(c.labels);
      w.group(3110, 4008, ids, c.values, c.skip);
    }
    // The reset also clears the file names and the switch, so both are set again after it for each
    // case.
    wpGlobalsReset();
    useInterface(c.fallback);
    wpGlobals.residualStressModel = 1;
    EXPECT_EQ(read_residual_stress_model(model_), 1);
    // The state reset did not run.
    EXPECT_EQ(tetAt(12)->state, WP_UNSET);
  }
  // A later data set with fewer values than the first.
  free_model(model_);
  boxModel();
  fs::remove(lsp_);
  {
    DbWriter w(lsp_);
    const int ids = w.ids({1, 2, 3});
    // Two values where 3110 has three. The group leaves out its own 3112, so this short block is
    // the one found.
    w.element(3112, ids, {1.0f, 2.0f});
    w.group(3110, 4008, ids, 3, 3112);
  }
  wpGlobalsReset();
  useInterface();
  wpGlobals.residualStressModel = 1;
  EXPECT_EQ(read_residual_stress_model(model_), 1);
  EXPECT_EQ(tetAt(1)->mat->E[0], 3110.0);  // values read before the failure stay
  EXPECT_EQ(tetAt(1)->state, WP_ACTIVE);
  EXPECT_EQ(tetAt(12)->state, WP_UNSET);

  wpGlobalsReset();
  // After the reset neither switch is set, so nothing is read and the step succeeds. With the
  // second-shot switch on, data are required and the missing file name becomes an error.
  EXPECT_EQ(read_residual_stress_model(model_), 0);  // not needed
  wpGlobals.secondShotData = 1;
  EXPECT_EQ(read_residual_stress_model(model_), 1);  // no database named
}

// An ID block with more labels than values pairs labels and values up to the value count.
TEST_F(WpElementMaterials, ExtraLabelsAreNotUsed) {
  boxModel();
  {
    DbWriter w(lsp_);
    const int ids = w.ids({4, 5, 6, 7});
    // Two values for four labels: 4 and 5 are paired, while 6 and 7 count as having no data and
    // become inactive.
    w.group(3110, 4008, ids, 2);
  }
  useInterface();
  wpGlobals.residualStressModel = 1;
  EXPECT_EQ(read_residual_stress_model(model_), 0);
  expectGroupValues(4, 3110, 0);
  expectGroupValues(5, 3110, 1);
  EXPECT_EQ(tetAt(6)->state, WP_INACTIVE);
  EXPECT_EQ(tetAt(7)->state, WP_INACTIVE);
}

TEST_F(WpElementMaterials, SecondShotPartData) {
  boxModel();
  for (int label = 7; label <= 12; ++label) tetAt(label)->state = WP_SECOND_SHOT;
  {
    DbWriter w(lsp_);
    const int ids = w.ids({7, 8, 9, 10, 11});
    // As with the part's data, the block written last counts, so these -1 values must not appear.
    w.element(11910, ids, std::vector<float>(5, -1.0f), 1.0f);
    w.group(11910, 11945, ids, 5);
  }
  useInterface();
  wpGlobals.secondShotData = 1;
  EXPECT_EQ(read_residual_stress_model(model_), 0);
  for (int label = 7; label <= 11; ++label) {
    expectGroupValues(label, 11910, label - 7);
    EXPECT_EQ(tetAt(label)->state, WP_SECOND_SHOT);
    EXPECT_EQ(tetAt(label)->pending, 0);
  }
  // A second-shot tetrahedron without data becomes inactive, while those with data keep their
  // state instead of turning active.
  EXPECT_EQ(tetAt(12)->state, WP_INACTIVE);
  EXPECT_EQ(tetAt(12)->pending, 0);
  for (int label = 1; label <= 6; ++label) {
    EXPECT_EQ(tetAt(label)->state, WP_UNSET);  // without the part's data nothing changes
    EXPECT_EQ(tetAt(label)->mat->E[0], 0.0);
  }
}

// With the debug switch the tensor of each tetrahedron gives its principal values and axes.
TEST_F(WpElementMaterials, PrincipalValuesWithTheDebugSwitch) {
  boxModel();
  // Six numbers per tetrahedron in the order xx, yy, zz, xy, xz, yz. The second tensor has the
  // block (2 1; 1 2) with eigenvalues 3 and 1 beside zz = 5, so its sorted values are 5, 3, 1.
  const std::vector<float> tensors = {1, 3, 2, 0, 0, 0,      // diagonal
                                      2, 2, 5, 1, 0, 0};     // xy coupling
  {
    DbWriter w(lsp_);
    const int ids = w.ids({1, 2});
    w.group(3110, 4008, ids, 2);
  }
  {
    DbWriter w(oo1_);
    const int ids = w.ids({1, 2});
    // The tensors are stored in the second interface file, while the constants come from the
    // first.
    w.element(4009, ids, tensors);
  }
  useInterface();
  wpGlobals.residualStressModel = 1;
  wpGlobals.debug = 1;
  EXPECT_EQ(read_residual_stress_model(model_), 0);
  for (int j = 0; j < 2; ++j) {
    SCOPED_TRACE(j);
    const iTetEP* t = tetAt(j + 1);
    const float* s = tensors.data() + 6 * j;
    const double a[3][3] = {{s[0], s[3], s[4]}, {s[3], s[1], s[5]}, {s[4], s[5], s[2]}};
    EXPECT_GE(t->mat->principal[0], t->mat->principal[1]);
    EXPECT_GE(t->mat->principal[1], t->mat->principal[2]);
    // Column k of the orientation is the unit eigenvector of principal value k.
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 3; ++i) {
        double av = 0.0;
        for (int m = 0; m < 3; ++m) av += a[i][m] * t->mat->orient[m][k];
        // Tests A v = p v, which holds for either sign of an eigenvector, so the sign of the axes
        // stays open.
        EXPECT_NEAR(av, t->mat->principal[k] * t->mat->orient[i][k], 1e-12) << k << i;
      }
  }
  // The diagonal tensor (1, 3, 2) needs sorting but no rotation, so its values are compared
  // exactly; the coupled one is allowed rounding error.
  EXPECT_EQ(tetAt(1)->mat->principal[0], 3.0);
  EXPECT_EQ(tetAt(1)->mat->principal[2], 1.0);
  EXPECT_NEAR(tetAt(2)->mat->principal[0], 5.0, 1e-12);
  EXPECT_NEAR(tetAt(2)->mat->principal[1], 3.0, 1e-12);
  EXPECT_NEAR(tetAt(2)->mat->principal[2], 1.0, 1e-12);
}

}  // namespace
