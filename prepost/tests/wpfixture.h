// Test fixture of the analysis-model readers: a fresh study model current on the test thread,
// wpGlobals at its start values, and small builders of study entities.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "model/wpmesh.h"
#include "prepost/wpglobals.h"
#include "udm/udmentity.h"
#include "udm/udmmodel.h"
#include "udm/udmtset.h"

// Gives each test an empty study to fill and cleans up behind it. SetUp() resets the globals, then
// creates the study, makes it current and initialises it. The static builders take no study
// argument, so they depend on that current one. A test that makes an analysis model stores it in
// model_, and TearDown() releases it along with the study.
class WpStudyTest : public testing::Test {
 public:
  void SetUp() override {
    wpGlobalsReset();
    ASSERT_EQ(udmNewModel(&study_), UDM_OK);
    udmSetCurrentModel(study_);
    ASSERT_EQ(udmInitModel(), UDM_OK);
  }
  // GoogleTest runs this even after a fatal failure in SetUp(), so study_ is checked before it is
  // closed.
  void TearDown() override {
    free_model(model_);
    model_ = nullptr;
    if (study_) {
      EXPECT_EQ(udmCloseModel(&study_), UDM_OK);
    }
    udmSetCurrentModel(nullptr);
    wpGlobalsReset();
  }

  // Starts again with an empty study model.
  void freshStudy() {
    // Neither model_ nor wpGlobals is reset here, so what a test stored in them outlives the old
    // study.
    ASSERT_EQ(udmCloseModel(&study_), UDM_OK);
    ASSERT_EQ(udmNewModel(&study_), UDM_OK);
    udmSetCurrentModel(study_);
    ASSERT_EQ(udmInitModel(), UDM_OK);
  }
  // A failed ASSERT in this or another builder returns from the builder only; the failure is
  // recorded and the test body goes on.
  static void node(int32_t label, double x, double y, double z) {
    ASSERT_EQ(udmNodeCreate(label, 0, 1, 0, 0.0, x, y, z, nullptr), UDM_OK);
  }
  static void tet(int32_t label, int32_t type, int32_t set, int32_t a, int32_t b, int32_t c,
                  int32_t d) {
    ASSERT_EQ(udmTet4Create(label, 0, 1, 0, 0, nullptr, type, set, a, b, c, d, nullptr), UDM_OK);
  }
  static void tri(int32_t label, int32_t type, int32_t set, int32_t a, int32_t b, int32_t c) {
    ASSERT_EQ(udmTri3Create(label, 0, 1, 0, 0, nullptr, type, set, a, b, c, nullptr), UDM_OK);
  }
  static void beam(int32_t label, int32_t type, int32_t a, int32_t b) {
    ASSERT_EQ(udm1DetCreate(label, 0, 1, 0, 0, nullptr, type, 1, a, b, nullptr), UDM_OK);
  }
  static void ndbc(int32_t label, int32_t type, int32_t set, int32_t node) {
    ASSERT_EQ(udmNdbcCreate(label, 0, 1, 0, 0, type, set, node, nullptr, nullptr), UDM_OK);
  }
  // A property set with items (code, values...).
  struct Item {
    int32_t code;
    std::vector<double> values;
  };
  // EXPECT is used because the ASSERT macros need a function that returns void.
  static void* tset(int32_t type, int32_t label, std::initializer_list<Item> items = {}) {
    void* rec = nullptr;
    EXPECT_EQ(udmTsetCreate(type, label, "set", nullptr, &rec), UDM_OK);
    for (const Item& it : items) put(rec, it.code, it.values);
    return rec;
  }
  static void put(void* set, int32_t code, const std::vector<double>& values) {
    _UdmTcod* entry = udmTsetFindCode(set, code, 1);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(udmTcodSetValues(entry, static_cast<int32_t>(values.size()), values.data()),
              UDM_OK);
  }
  // The unit cube's eight corners, labels 1..8 (x fastest).
  static void cubeNodes(int32_t first = 1) {
    // Bits 0, 1 and 2 of k select x, y and z: k = 5 (binary 101) gives label first + 5 at (1, 0,
    // 1).
    for (int k = 0; k < 8; ++k)
      node(first + k, k & 1 ? 1.0 : 0.0, k & 2 ? 1.0 : 0.0, k & 4 ? 1.0 : 0.0);
  }

  _UdmModel* study_ = nullptr;
  wpMesh* model_ = nullptr;
};
