// Material and process readers: the residual-stress switch, insert materials and their
// failures, the second-shot part, the part material's specific-volume record, density,
// stress-optical coefficients and the deactivation of flagged and unused elements.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "model/wpmesh.h"
#include "model/wpreadudm.h"
#include "prepost/wpglobals.h"
#include "prerun/wpmaterial.h"
#include "rltdb/rltdb.h"
#include "rltdb/rltdbxdr.h"
#include "testsupport/tempdir.h"
#include "udm/udmentity.h"
#include "wpboxes.h"
#include "wpfixture.h"
#include "wpmsg.h"

namespace fs = std::filesystem;

namespace {

// The six tetrahedra of the unit cube around its diagonal from node 1 to node 8.
constexpr int32_t kCubeTets[6][4] = {{1, 2, 4, 8}, {1, 2, 6, 8}, {1, 3, 4, 8},
                                     {1, 3, 7, 8}, {1, 5, 6, 8}, {1, 5, 7, 8}};

// Specific-volume coefficients (b5, b6, b1m, b2m, b3m, b4m, b1s, b2s, b3s, b4s, b7, b8, b9).
const std::vector<double> kTait = {423.15, 2.2e-7, 1.29e-3, 9.2e-7, 7.5e7, 4.6e-3, 1.16e-3,
                                   4.0e-7, 1.5e8,  3.5e-3,  1.0e-4, 0.05,  1.0e-8};

// Fixture that builds small studies record by record. cubeStudy must run before readModel, since
// the model is read from whichever study is current, and sets added after the reading reach only
// the readers that go back to the study.
class WpMaterial : public WpStudyTest {
 protected:
  // A cube of six tetrahedra of the given (type, set) in the study, and the process set
  // (40000, 1) named by NDBC 1 with a link to material (10020, 1).
  void cubeStudy(const std::vector<std::pair<int32_t, int32_t>>& kinds) {
    cubeNodes(1);
    for (int t = 0; t < 6; ++t) {
      // The list is indexed without a size check, so callers must pass at least six pairs, one for
      // each tetrahedron.
      const auto& k = kinds[static_cast<size_t>(t)];
      tet(t + 1, k.first, k.second, kCubeTets[t][0], kCubeTets[t][1], kCubeTets[t][2],
          kCubeTets[t][3]);
    }
    // Neither linked set is created here. A test adds (10020, 1) or (10080, 1) itself when it
    // needs one, and uses process_ to add or redirect links afterwards.
    process_ = tset(40000, 1, {{20020, {10020, 1}}, {20032, {10080, 1}}});
    ndbc(1, 40000, 1, 1);
  }
  void readModel() {
    // The old pointer is overwritten, not freed, so a test that reads a second model must call
    // free_model first. A failed assertion here leaves only this helper; the test body goes on.
    model_ = wpReadCurrentModel();
    ASSERT_NE(model_, nullptr);
  }
  // Raw message records written on standard output by `f`.
  static std::string messagesOf(const std::function<void()>& f) {
    // Raw mode has to be on before `f` runs, because the expected texts are plain records: id,
    // string count, strings, value count, values, one per line. "98115\n0\n0\n" is message 98115
    // with no strings and no values.
    wpRawMessages();
    testing::internal::CaptureStdout();
    f();
    const std::string out = testing::internal::GetCapturedStdout();
    wpMessagesReset();
    return out;
  }
  // Works only while labels run from 1 without gaps, as cubeStudy numbers them.
  iTetEP* tetAt(int label) const { return model_->tets[label - 1]; }

  void* process_ = nullptr;
};

std::vector<std::pair<int32_t, int32_t>> allPart() { return std::vector(6, std::make_pair(50400, 1)); }

TEST_F(WpMaterial, ResidualStressSwitch) {
  // The data come in blocks of 14, and the last value of a block decides: 2.0 in `hit` passes, 1.0
  // in `miss` does not. In `second` the first block is all zero, so only index 27 = 14 + 13, with
  // 1.5, can raise the flag.
  std::vector<double> hit(14, 0.0), miss(14, 0.0), second(28, 0.0);
  hit[0] = 0.5;
  hit[13] = 2.0;
  miss[0] = 0.5;
  miss[13] = 1.0;
  second[14] = 1.0;
  second[27] = 1.5;
  struct Case {
    const char* name;
    std::vector<Item> material;  // items of (10020, 1)
    std::vector<Item> params;    // items of (10080, 1)
    bool linkMaterial;           // the process set links 20020 to the material
    int flag;
    bool message;
  };
  const Case cases[] = {
      {"one block", {{3001, hit}}, {}, true, 1, false},
      {"switched off", {{3001, hit}}, {{36000, {0.5}}}, true, 0, true},
      {"switch 1 keeps it", {{3001, hit}}, {{36000, {1.0}}}, true, 1, false},
      {"second block", {{3001, second}}, {}, true, 1, false},
      {"value 13 not above 1", {{3001, miss}}, {}, true, 0, false},
      {"13 values", {{3001, std::vector<double>(hit.begin(), hit.end() - 1)}}, {}, true, 0, false},
      {"item 3011", {{3011, hit}}, {}, true, 1, false},
      {"item 3001 decides before 3011", {{3001, miss}, {3011, hit}}, {}, true, 0, false},
      {"process set itself", {}, {}, false, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshStudy();
    if (c.linkMaterial) {
      tset(40000, 1, {{20020, {10020, 1}}, {20032, {10080, 1}}});
    } else {
      tset(40000, 1, {{3001, hit}});
    }
    ndbc(1, 40000, 1, 1);
    void* material = tset(10020, 1);
    for (const Item& it : c.material) put(material, it.code, it.values);
    void* params = tset(10080, 1);
    for (const Item& it : c.params) put(params, it.code, it.values);
    // 7 is neither expected result, so a reader that returned without writing the flag would fail
    // the check.
    wpGlobals.residualStressModel = 7;
    const std::string out = messagesOf([] { read_residual_stress_flag(); });
    EXPECT_EQ(wpGlobals.residualStressModel, c.flag);
    EXPECT_EQ(out.find("98115\n0\n0\n") != std::string::npos, c.message) << out;
  }
  // A link that names no set, and no process set at all.
  freshStudy();
  // The process set holds a block that would pass on its own, yet 0 is expected: a link to a
  // missing set does not fall back on the process set's own items.
  tset(40000, 1, {{20020, {10020, 5}}, {3001, hit}});
  ndbc(1, 40000, 1, 1);
  read_residual_stress_flag();
  EXPECT_EQ(wpGlobals.residualStressModel, 0);
  freshStudy();
  // The set exists but no NDBC names it, so it does not count as the process set.
  tset(40000, 1, {{3001, hit}});
  read_residual_stress_flag();
  EXPECT_EQ(wpGlobals.residualStressModel, 0);
}

TEST_F(WpMaterial, InsertMaterialsOfBothKinds) {
  cubeStudy({{50400, 1}, {40905, 1}, {50400, 1}, {40905, 2}, {50400, 1}, {50400, 1}});
  tset(40905, 1, {{927, {298.15}}, {20019, {1.0}}, {20020, {10030, 1}}});
  // The kind in 20019 selects the link that is followed: 20020 for kind 1, 20023 for kind 2. The
  // value 1.9999 must still be taken as kind 2, so a plain truncation would fail here.
  tset(40905, 2, {{927, {298.15}}, {20019, {1.9999}}, {20023, {10030, 2}}});
  tset(10030, 1, {{1602, {2.0e11, 2.2e11, 0.3, 0.31, 8.0e10}}, {1702, {1.0e-5, 1.4e-5}}});
  tset(10030, 2, {{8300, {2.0e11, 0.25}}, {8420, {1.1e-5}}});
  readModel();
  const std::string out = messagesOf([this] { read_insert_properties(model_); });
  EXPECT_EQ(out, "201406\n0\n0\n");
  // The value is 1 although two tetrahedra from two sets are inserts: it is a flag, not a count.
  EXPECT_EQ(wpGlobals.inserts, 1);
  struct Expect {
    int tet;
    double e, nu, g, alpha;
  };
  // Kind 1 takes the mean of the two moduli, (2.0e11 + 2.2e11) / 2 = 2.1e11, and of the two
  // expansions, 1.2e-5, but the first Poisson ratio and the given shear modulus. Kind 2 has no
  // shear modulus in its data, so it is derived: 2.0e11 / (2 * 1.25) = 8.0e10.
  const Expect expect[] = {{2, 2.1e11, 0.3, 8.0e10, 1.2e-5}, {4, 2.0e11, 0.25, 8.0e10, 1.1e-5}};
  for (const Expect& x : expect) {
    SCOPED_TRACE(x.tet);
    const iTetEP* t = tetAt(x.tet);
    EXPECT_EQ(t->state, WP_INSERT);
    for (const iNodeP* n : t->corner) EXPECT_EQ(n->state, WP_INSERT);
    for (int k = 0; k < 3; ++k) {
      EXPECT_DOUBLE_EQ(t->mat->E[k], x.e);
      EXPECT_DOUBLE_EQ(t->mat->nu[k], x.nu);
      EXPECT_DOUBLE_EQ(t->mat->G[k], x.g);
      EXPECT_DOUBLE_EQ(t->mat->alpha[k], x.alpha);
    }
  }
  // Tetrahedron 1 shares nodes 1, 2 and 8 with insert 2 and still stays unset: the state passes
  // from an element to its nodes, not on to the neighbours.
  EXPECT_EQ(tetAt(1)->state, WP_UNSET);
  EXPECT_EQ(tetAt(1)->mat->E[0], 0.0);
  EXPECT_EQ(model_->nodes[3]->state, WP_UNSET);  // node 4 lies on no insert

  freshStudy();
  free_model(model_);
  // Without the reset, the flag left at 1 by the first half could hide a reader that never clears
  // it or wrongly sets it.
  wpGlobalsReset();
  cubeStudy(allPart());
  readModel();
  EXPECT_EQ(messagesOf([this] { read_insert_properties(model_); }), "");
  EXPECT_EQ(wpGlobals.inserts, 0);
}

// The insert and second-shot records are kept from the reading of the model; once the study's
// tetrahedra change, or another study is current, the steps walk the study itself.
TEST_F(WpMaterial, ListedTetrahedraFollowTheStudy) {
  cubeStudy({{50400, 1}, {40905, 1}, {50400, 1}, {40432, 1}, {50402, 1}, {50400, 1}});
  tset(40905, 1, {{927, {298.15}}, {20019, {1.0}}, {20020, {10030, 1}}});
  tset(10030, 1, {{1602, {2.0e11, 2.2e11, 0.3, 0.31, 8.0e10}}, {1702, {1.0e-5, 1.4e-5}}});
  readModel();
  const std::vector<void*>* listed = wpListedStudyTets();
  ASSERT_NE(listed, nullptr);
  std::vector<int32_t> labels;
  for (void* rec : *listed) labels.push_back(udmEntityLabel(rec));
  // Types 40905 and 40432 are kept in the list; the part tetrahedra and the one of type 50402 are
  // not.
  EXPECT_EQ(labels, (std::vector<int32_t>{2, 4}));

  // A seventh tetrahedron, an insert, after the reading: the walk finds it in the study.
  tet(7, 40905, 1, 1, 2, 4, 8);
  // A null list is the sign that the kept records no longer fit the study. wpForEachListedStudyTet
  // must then still deliver both inserts, labels 2 and 7.
  EXPECT_EQ(wpListedStudyTets(), nullptr);
  int inserts = 0;
  wpForEachListedStudyTet([&](void* rec) { inserts += udmRecordInt0(rec) == 40905; });
  EXPECT_EQ(inserts, 2);
  // model_ was read with six tetrahedra, so the reader meets a study record, label 7, that has no
  // element in the model, and must still finish normally.
  EXPECT_EQ(messagesOf([this] { read_insert_properties(model_); }), "201406\n0\n0\n");
  EXPECT_EQ(tetAt(2)->state, WP_INSERT);

  freshStudy();
  EXPECT_EQ(wpListedStudyTets(), nullptr);
}

using WpMaterialDeath = WpMaterial;

TEST_F(WpMaterialDeath, BadInsertDataEndTheRunWithTheLabel) {
  // In this style the child process starts the test program again and runs this test up to the
  // statement, instead of forking in the middle of a process that may have threads. The set-up
  // before each EXPECT_EXIT must therefore be repeatable.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  struct Case {
    const char* name;
    std::vector<Item> insert;  // items of (40905, 1)
  };
  // Each row breaks one condition. "Kind 3" carries both links, so only the kind can be at fault,
  // and "kind 1 without its link" has the link of kind 2 to an existing set, which must not be
  // used instead.
  const Case cases[] = {
      {"no insert temperature", {{20019, {1}}, {20020, {10030, 1}}}},
      {"no kind", {{927, {300}}, {20020, {10030, 1}}}},
      {"kind 3", {{927, {300}}, {20019, {3}}, {20020, {10030, 1}}, {20023, {10030, 1}}}},
      {"kind 1 without its link", {{927, {300}}, {20019, {1}}, {20023, {10030, 1}}}},
      {"kind 1 link to a missing set", {{927, {300}}, {20019, {1}}, {20020, {10030, 9}}}},
      {"kind 2 material without expansion", {{927, {300}}, {20019, {2}}, {20023, {10030, 2}}}},
      {"kind 1 material without expansion", {{927, {300}}, {20019, {1}}, {20020, {10030, 2}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshStudy();
    cubeStudy({{50400, 1}, {50400, 1}, {50400, 1}, {50400, 1}, {40905, 1}, {50400, 1}});
    void* insert = tset(40905, 1);
    for (const Item& it : c.insert) put(insert, it.code, it.values);
    // Set 1 holds expansion data for both kinds; set 2 holds elastic data for both but no
    // expansion, so the last two rows can fail on nothing else.
    tset(10030, 1, {{1602, {2e11, 2e11, 0.3, 0.3, 8e10}}, {1702, {1e-5, 1e-5}}, {8420, {1e-5}}});
    tset(10030, 2, {{1602, {2e11, 2e11, 0.3, 0.3, 8e10}}, {8300, {2e11, 0.3}}});
    free_model(model_);
    readModel();
    // The reader ends the process, so it runs in a child whose standard error is matched; hence
    // the messages are sent there. The pattern is anchored at both ends: message 200870, no
    // strings, one value, the label of tetrahedron 5, and nothing more.
    EXPECT_EXIT(
        {
          wpRawMessagesToStderr();
          read_insert_properties(model_);
        },
        testing::ExitedWithCode(1), "^200870\n0\n1\n5\n$");
  }
  // The set the insert names does not exist.
  freshStudy();
  cubeStudy({{50400, 1}, {40905, 4}, {50400, 1}, {50400, 1}, {50400, 1}, {50400, 1}});
  free_model(model_);
  readModel();
  EXPECT_EXIT(
      {
        wpRawMessagesToStderr();
        read_insert_properties(model_);
      },
      testing::ExitedWithCode(1), "^200870\n0\n1\n2\n$");
}

TEST_F(WpMaterial, SecondShotPartFromAGeneratedStudy) {
  const testsupport::TempDir tmp("wpmaterial_");
  const fs::path dir = tmp.path();
  const std::string path = (dir / "two.udm").string();
  const std::string cmd = "python3 " TETSOLVE_SOURCE_DIR "/tests/tools/gen_study.py -o '" + path +
                          "' --cells 2 1 1 --second-shot 0.005 0.01 0 0.01 0 0.01";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  ASSERT_EQ(udmCloseModel(&study_), UDM_OK);
  wpSetName(wpGlobals.studyFile, path.c_str());
  model_ = open_study_model(path.c_str());
  ASSERT_NE(model_, nullptr);
  read_material_properties(model_);
  EXPECT_EQ(wpGlobals.secondShot, 1);
  EXPECT_EQ(wpGlobals.secondShotData, 0);
  EXPECT_EQ(wpGlobals.amorphousSecondShot, 0);  // "PP, Semi-crystalline"
  // The generator's "pp" specific-volume data; solid at the reference temperature 393.15 K.
  const WpTaitRecord& r = wpGlobals.taitSecondShot;
  for (int k = 0; k < 13; ++k) EXPECT_EQ(r.coef[k], kTait[static_cast<size_t>(k)]) << k;
  // Solid branch at zero pressure, so b9 plays no part. At 298.15 K this is 1.16e-3 - 5.0e-5 +
  // 1.0e-4 * exp(-6.25), about 1.1102e-3; at 393.15 K about 1.1703e-3. The shrinkage down to
  // ambient is then about 0.0514 from the reference temperature and 0.1189 from the transition,
  // where the volume is 1.26e-3.
  const double vAmb = 1.16e-3 + 4.0e-7 * (298.15 - 423.15) + 1.0e-4 * std::exp(0.05 * (298.15 - 423.15));
  const double vRef = 1.16e-3 + 4.0e-7 * (393.15 - 423.15) + 1.0e-4 * std::exp(0.05 * (393.15 - 423.15));
  EXPECT_NEAR(r.volumeAmbient, vAmb, 1e-15);
  EXPECT_NEAR(r.shrinkTransition, 1.0 - vAmb / (1.16e-3 + 1.0e-4), 1e-12);
  EXPECT_NEAR(r.shrinkReference, 1.0 - vAmb / vRef, 1e-12);
  int second = 0;
  for (int32_t i = 0; i < model_->maxTetENumber; ++i) {
    const iTetEP* t = model_->tets[i];
    SCOPED_TRACE(t->tetraNumber);
    if (t->propertySet != 2) {
      EXPECT_EQ(t->state, WP_UNSET);
      continue;
    }
    ++second;
    EXPECT_EQ(t->state, WP_SECOND_SHOT);
    for (const iNodeP* n : t->corner) EXPECT_EQ(n->state, WP_SECOND_SHOT);
    EXPECT_DOUBLE_EQ(t->mat->E[2], 1.3e9);
    EXPECT_DOUBLE_EQ(t->mat->nu[1], 0.42);
    EXPECT_DOUBLE_EQ(t->mat->G[0], 1.3e9 / (2.0 * 1.42));
    EXPECT_DOUBLE_EQ(t->mat->alpha[2], 1.5e-4);
  }
  EXPECT_EQ(second, 6);
  free_model(model_);
  // Cleared so that the freed model cannot be freed a second time through the fixture's pointer.
  model_ = nullptr;
  close_udm();
}

TEST_F(WpMaterial, SecondShotRules) {
  std::vector<double> hit(14, 0.0);
  hit[0] = 1.0;
  hit[13] = 3.0;
  const std::vector<Item> complete = {{1602, {2.0e9, 2.2e9, 0.4, 0.4, 7e8}},
                                      {1702, {1e-4, 2e-4}},
                                      {1995, {1.0}},
                                      {1004, kTait},
                                      {1550, {400.0}}};
  struct Case {
    const char* name;
    bool marker;                   // NDBC of set type 40001
    bool link;                     // process link 20021
    std::vector<int32_t> leaveOut;  // items left out of the material
    std::vector<Item> extra;       // further items of the material
    std::vector<Item> params;      // items of the analysis-parameter set
    int shot, data;
    bool tetsSet;
  };
  // The marker and the material link alone decide `shot`. When family, reference temperature or
  // expansion is missing it stays 1, but no tetrahedron gets a state or properties.
  const Case cases[] = {
      {"complete", true, true, {}, {}, {}, 1, 0, true},
      {"no marker", false, true, {}, {}, {}, 0, 0, false},
      {"no material", true, false, {}, {}, {}, 0, 0, false},
      {"residual data", true, true, {}, {{3001, hit}}, {}, 1, 1, true},
      {"residual data switched off", true, true, {}, {{3001, hit}}, {{36000, {0}}}, 1, 0, true},
      {"no family", true, true, {1995}, {}, {}, 1, 0, false},
      {"no reference temperature", true, true, {1550}, {}, {}, 1, 0, false},
      {"no expansion", true, true, {1702}, {}, {}, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshStudy();
    free_model(model_);
    // The flags are global, so a 1 from the previous row would otherwise carry over into rows that
    // expect 0.
    wpGlobalsReset();
    // Set (50402, 4) is never created: tetrahedron 4 is second shot by its type alone. Tetrahedron
    // 5 has 1.995 in 30722, which must be read as 2, while tetrahedron 3 with 1.0 stays part.
    cubeStudy({{50400, 1}, {50400, 2}, {50400, 3}, {50402, 4}, {50401, 2}, {50400, 1}});
    if (c.link) put(process_, 20021, {10020, 2});
    // The set exists in every row; only the NDBC that names it is left out for "no marker", which
    // shows that the set by itself is not enough.
    tset(40001, 1);
    if (c.marker) ndbc(2, 40001, 1, 1);
    tset(50400, 2, {{30722, {2.0}}});
    tset(50400, 3, {{30722, {1.0}}});
    tset(50401, 2, {{30722, {1.995}}});
    void* material = tset(10020, 2);
    for (const Item& it : complete) {
      bool skip = false;
      for (int32_t code : c.leaveOut) skip = skip || code == it.code;
      if (!skip) put(material, it.code, it.values);
    }
    for (const Item& it : c.extra) put(material, it.code, it.values);
    void* params = tset(10080, 1);
    for (const Item& it : c.params) put(params, it.code, it.values);
    readModel();
    read_material_properties(model_);
    EXPECT_EQ(wpGlobals.secondShot, c.shot);
    EXPECT_EQ(wpGlobals.secondShotData, c.data);
    // Tetrahedra 2 (30722 = 2), 4 (type 50402) and 5 (type 50401, 30722 = 2) are second shot.
    for (int t = 1; t <= 6; ++t) {
      const bool second = c.tetsSet && (t == 2 || t == 4 || t == 5);
      EXPECT_EQ(tetAt(t)->state, second ? WP_SECOND_SHOT : WP_UNSET) << t;
      EXPECT_DOUBLE_EQ(tetAt(t)->mat->E[0], second ? 2.1e9 : 0.0) << t;
      EXPECT_DOUBLE_EQ(tetAt(t)->mat->alpha[1], second ? 1.5e-4 : 0.0) << t;
    }
  }
}

TEST_F(WpMaterial, AmorphousFamilyText) {
  struct Case {
    const char* text;
    int flag;
  };
  // The word counts anywhere in the text, with a small or a capital first letter, but not in
  // capitals throughout.
  const Case cases[] = {{"ABS, Amorphous", 1},  {"polycarbonate (amorphous grade)", 1},
                        {"PP, Semi-crystalline", 0}, {"AMORPHOUS", 0}, {"", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    freshStudy();
    cubeStudy(allPart());
    void* material = tset(10020, 1, {{1702, {1e-4, 1e-4}}, {1004, kTait}, {1550, {380}}});
    _UdmTcod* family = udmTsetFindCode(material, 1995, 1);
    ASSERT_EQ(udmTcodSetDescription(family, c.text), UDM_OK);
    ASSERT_EQ(read_part_material(), 0);
    EXPECT_EQ(wpGlobals.amorphousPart, c.flag);
  }
}

TEST_F(WpMaterial, PartMaterialRecordAndItsFailures) {
  cubeStudy(allPart());
  tset(10020, 1, {{1995, {1}}, {1702, {1e-4, 1e-4}}, {1004, kTait}, {1550, {380}}});
  ASSERT_EQ(read_part_material(), 0);
  EXPECT_EQ(wpGlobals.partReferenceTemperature, 380.0);
  const WpTaitRecord& r = wpGlobals.taitPart;
  // The expected volume comes from the program's own function, so exact equality is fair here;
  // SecondShotPartFromAGeneratedStudy checks the formula against written-out numbers.
  const double vAmb = wpTaitSolidVolume(kTait.data(), 298.15);
  EXPECT_EQ(r.volumeAmbient, vAmb);
  // 380 K lies below the transition b5 = 423.15 K: the solid branch.
  EXPECT_DOUBLE_EQ(r.shrinkReference, 1.0 - vAmb / wpTaitSolidVolume(kTait.data(), 380.0));

  struct Case {
    const char* name;
    int32_t drop;
    std::vector<Item> replace;
    const char* record;
  };
  const Case cases[] = {
      {"no family", 1995, {}, "200881\n0\n0\n"},
      {"no expansion", 1702, {}, "200879\n0\n0\n"},
      {"one expansion value", 0, {{1702, {1e-4}}}, "200879\n0\n0\n"},
      {"short specific-volume data", 0,
       {{1004, std::vector<double>(kTait.begin(), kTait.end() - 1)}}, "200878\n0\n0\n"},
  };
  int label = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets a new material set, starting at label 3, and the process link is then turned
    // to it. The label may advance only in that link, after the set has been made with it. These
    // sets also lack item 1550, yet only the record for the row's own defect is expected.
    void* m = tset(10020, label, {{1995, {1}}, {1702, {1e-4, 1e-4}}, {1004, kTait}});
    if (c.drop) {
      ASSERT_EQ(udmTsetDeleteCode(m, c.drop), UDM_OK);
    }
    for (const Item& it : c.replace) put(m, it.code, it.values);
    put(process_, 20020, {10020, static_cast<double>(label++)});
    int result = -1;
    EXPECT_EQ(messagesOf([&] { result = read_part_material(); }), c.record);
    EXPECT_EQ(result, 1);
  }
}

// With the second-shot selector the transition moves by the fraction of data set 3160.
TEST_F(WpMaterial, PartMaterialOfTheSecondShotSelector) {
  const testsupport::TempDir tmp("wpmaterial_");
  const fs::path dir = tmp.path();
  const std::string lsp = (dir / "iface.lsp").string();
  {
    // The block scope closes the database before the reader opens the file. The calls compared
    // with -2 report success by that value.
    CRltDatabase db;
    ASSERT_EQ(db.Open(lsp.c_str(), 1), -2);
    ASSERT_NE(db.AddIndexEntry(0, RLT_BLOCK_NMDT, 3160), nullptr);
    ASSERT_EQ(rltXdrSeek(db.Stream(), 0, 2), -2);
    const float indp[1] = {0.0f};
    const float f[1] = {0.25f};
    CNmdtDataBlock blk(&db, 1, indp, 1, f);
    ASSERT_EQ(blk.Write(), -2);
  }
  struct Case {
    const char* name;
    const char* database;
    double fraction;
  };
  const Case cases[] = {{"with data set 3160", lsp.c_str(), 0.25}, {"without database", "", 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshStudy();
    wpGlobalsReset();
    // Selector 2 changes the sources: process set 40002 instead of 40000, and items 1025 and 1026
    // in place of 1550 and 1004. There is no family item here; the part counts as amorphous and
    // the reading still succeeds.
    wpGlobals.shotSelector = 2;
    wpSetName(wpGlobals.interfaceResultsFile, c.database);
    cubeNodes(1);
    tset(40002, 1, {{20020, {10020, 1}}});
    ndbc(1, 40002, 1, 1);
    std::vector<double> t1025(10, 1.0);
    t1025[0] = 380.0;
    void* material = tset(10020, 1, {{1702, {1e-4, 1e-4}}, {1025, t1025}, {1026, kTait}});
    ASSERT_EQ(read_part_material(), 0);
    // With the fraction 0.25 this is 0.75 * 380 + 0.25 * 423.15 = 390.7875 K; with 0 it stays at
    // 380 K.
    const double shifted = (1.0 - c.fraction) * 380.0 + c.fraction * 423.15;
    EXPECT_NEAR(wpGlobals.partReferenceTemperature, shifted, 1e-9);
    EXPECT_EQ(wpGlobals.amorphousPart, 1);
    // The reader also changes the study: item 1026 itself gets the moved transition, and its last
    // three coefficients, b7 to b9, become zero. Later readers of this item see the changed
    // values.
    const double* item = property_values(material, 1026, 13);
    EXPECT_NEAR(item[0], shifted, 1e-9);
    for (int k = 10; k < 13; ++k) {
      EXPECT_EQ(item[k], 0.0) << k;
      EXPECT_EQ(wpGlobals.taitPart.coef[k], 0.0) << k;
    }
    EXPECT_NEAR(wpGlobals.taitPart.coef[0], shifted, 1e-9);
    EXPECT_EQ(wpGlobals.taitPart.coef[6], kTait[6]);
  }
}

TEST_F(WpMaterial, DensityAndStressOpticalCoefficients) {
  cubeStudy(allPart());
  // With both present, the density item 1001 wins over the specific-volume data. The coefficients
  // of 1750 are scaled by 1e-12: 2500 gives 2.5e-9.
  void* material = tset(10020, 1, {{1001, {1050.0}}, {1004, kTait}, {1750, {2500.0, 4000.0}}});
  double density = 0.0, c1 = -1.0, c2 = -1.0;
  EXPECT_EQ(read_density(&density), 0);
  EXPECT_EQ(density, 1050.0);
  EXPECT_EQ(read_stress_optical_coefficients(&c1, &c2), 0);
  EXPECT_DOUBLE_EQ(c1, 2.5e-9);
  EXPECT_DOUBLE_EQ(c2, 4.0e-9);

  // From the specific-volume data at 298.15 K and 0.1 MPa.
  ASSERT_EQ(udmTsetDeleteCode(material, 1001), UDM_OK);
  // Here the pressure terms count: b is about 2.32e8 and v about 1.11015e-3, so the density is
  // close to 900.8.
  const double d = 298.15 - 423.15, b = 1.5e8 * std::exp(-3.5e-3 * d);
  const double v = (1.16e-3 + 4.0e-7 * d) * (1.0 - 0.0894 * std::log(1.0 + 1e5 / b)) +
                   1.0e-4 * std::exp(0.05 * d - 1.0e-8 * 1e5);
  EXPECT_EQ(read_density(&density), 0);
  EXPECT_NEAR(density, 1.0 / v, 1e-9);

  put(material, 1750, {3000.0});
  EXPECT_EQ(read_stress_optical_coefficients(&c1, &c2), 0);
  EXPECT_DOUBLE_EQ(c1, 3.0e-9);
  // With a single value the second coefficient is set to 0 and does not keep the 4.0e-9 of the
  // call before.
  EXPECT_EQ(c2, 0.0);

  ASSERT_EQ(udmTsetDeleteCode(material, 1004), UDM_OK);
  ASSERT_EQ(udmTsetDeleteCode(material, 1750), UDM_OK);
  int result = -1;
  EXPECT_EQ(messagesOf([&] { result = read_density(&density); }), "200880\n0\n0\n");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(read_stress_optical_coefficients(&c1, &c2), 1);
  EXPECT_EQ(c1, 0.0);
}

TEST_F(WpMaterial, DeactivationOfFlaggedTetrahedra) {
  cubeStudy({{50400, 1}, {40432, 1}, {50400, 1}, {50400, 1}, {40432, 1}, {50400, 1}});
  readModel();
  // The tetrahedron lists at the nodes and the active states must exist first: deactivation works
  // on states, and the check at the end walks each node's list.
  wpTestConnect(model_);
  wpTestActivate(model_);
  // Without the switch nothing changes.
  deactivate_flagged_tets(model_);
  EXPECT_EQ(tetAt(2)->state, WP_ACTIVE);

  tset(40010, 1, {{20042, {10000, 1}}});
  ndbc(2, 40010, 1, 1);
  read_deactivation_switch();
  EXPECT_EQ(wpGlobals.deactivation, 0);  // the link names no set
  tset(10000, 1);
  // Set to 1 to show that the skipped reading leaves the switch off, and that the later successful
  // one turns coarseMesh off again.
  wpGlobals.coarseMesh = 1;
  wpGlobals.shotSelector = 2;
  read_deactivation_switch();
  EXPECT_EQ(wpGlobals.deactivation, 0);  // not read with the second-shot selector
  wpGlobals.shotSelector = 0;
  read_deactivation_switch();
  EXPECT_EQ(wpGlobals.deactivation, 1);
  EXPECT_EQ(wpGlobals.coarseMesh, 0);

  deactivate_flagged_tets(model_);
  // Two tetrahedra are switched off, so this too is a flag and not a count.
  EXPECT_EQ(wpGlobals.inactiveElements, 1);
  for (int t = 1; t <= 6; ++t)
    EXPECT_EQ(tetAt(t)->state, t == 2 || t == 5 ? WP_INACTIVE : WP_ACTIVE) << t;
  // Node 6 lies on tetrahedra 2 and 5 only.
  EXPECT_EQ(model_->nodes[5]->state, WP_INACTIVE);
  for (int32_t i = 0; i < model_->maxNodeNumber; ++i) {
    const iNodeP* n = model_->nodes[i];
    bool used = false;
    for (int k = 0; k < n->tetCount; ++k) used = used || n->tets[k]->state != WP_INACTIVE;
    EXPECT_EQ(n->state, used ? WP_ACTIVE : WP_INACTIVE) << n->label;
  }
}

TEST_F(WpMaterial, UnusedInsertsAndSecondShotParts) {
  // Tetrahedron 3 names set (50401, 1), which this study does not hold, and is expected to go
  // inactive as well; the part tetrahedron 4 stays active.
  cubeStudy({{40905, 1}, {40905, 2}, {50401, 1}, {50400, 1}, {50402, 3}, {40905, 4}});
  tset(40905, 1, {{30112, {1.0}}});
  tset(40905, 2, {{30112, {0.0}}});
  tset(50402, 3, {{30112, {1.0, 1.0}}});  // two values: not a switch
  tset(40905, 4, {{30112, {0.9999}}});    // + 0.0001 truncates to 1
  readModel();
  wpTestConnect(model_);
  wpTestActivate(model_);
  deactivate_unused_inserts(model_);
  const int32_t expect[6] = {WP_INACTIVE, WP_ACTIVE, WP_INACTIVE, WP_ACTIVE, WP_ACTIVE,
                             WP_INACTIVE};
  for (int t = 1; t <= 6; ++t) EXPECT_EQ(tetAt(t)->state, expect[t - 1]) << t;
  EXPECT_EQ(wpGlobals.inactiveElements, 1);
}

TEST_F(WpMaterialDeath, NoActiveElementLeft) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  // All six tetrahedra use one insert set marked as unused, so nothing would be left to solve and
  // the run must end with message 201438.
  cubeStudy(std::vector(6, std::make_pair(40905, 1)));
  tset(40905, 1, {{30112, {1.0}}});
  readModel();
  wpTestConnect(model_);
  wpTestActivate(model_);
  EXPECT_EXIT(
      {
        wpRawMessagesToStderr();
        deactivate_unused_inserts(model_);
      },
      testing::ExitedWithCode(1), "^201438\n0\n0\n$");
}

}  // namespace
