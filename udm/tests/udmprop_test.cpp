/*
 * Checks the property store of the current model and the active layer kept in it. Values are set
 * and read back as text by group and key; the layer number is also cached in the model, so a test
 * resets model_->activeLayer to -1 when it wants the text to be read again.
 */
#include "udm/udmprop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "udm/udmentity.h"
#include "udmfixture.h"

namespace {

using Props = UdmModelTest;

// A failed lookup comes back as its status in angle brackets, so "<1026>" stands for a pair that
// was not found and differs from "<null>", a pair stored with a null value.
std::string get(const char* group, const char* key) {
  const char* value = nullptr;
  const UdmStatus st = udmGetProperty(group, key, &value);
  if (st != UDM_OK) return "<" + std::to_string(st) + ">";
  return value ? value : "<null>";
}

TEST_F(Props, PairsAreKeptPerGroupAndKeyCaseSensitively) {
  EXPECT_EQ(udmSetProperty("ab", "k", "1"), UDM_OK);
  EXPECT_EQ(udmSetProperty("AB", "k", "2"), UDM_OK);
  EXPECT_EQ(udmSetProperty("ab", "K", "3"), UDM_OK);
  EXPECT_EQ(udmSetProperty("ab", "k", "4"), UDM_OK);  // replaces, one pair
  EXPECT_EQ(udmSetProperty("ab", "n", nullptr), UDM_OK);
  EXPECT_EQ(get("ab", "k"), "4");
  EXPECT_EQ(get("AB", "k"), "2");
  EXPECT_EQ(get("ab", "K"), "3");
  EXPECT_EQ(get("ab", "n"), "<null>");
  EXPECT_EQ(get("ab", "x"), "<1026>");
  EXPECT_EQ(get("zz", "k"), "<1026>");
  EXPECT_EQ(get("ab", nullptr), "<1026>");
  EXPECT_EQ(get(nullptr, "k"), "<1026>");
  EXPECT_EQ(udmSetProperty(nullptr, "k", "v"), UDM_BADARG);
  EXPECT_EQ(udmSetProperty("ab", nullptr, "v"), UDM_BADARG);
}

TEST_F(Props, LongGroupNamesAreStoredAndFoundByTheirFirstFiveCharacters) {
  EXPECT_EQ(udmSetProperty("ABCDEFG", "k", "1"), UDM_OK);
  EXPECT_EQ(udmSetProperty("ABCDEFG", "k", "2"), UDM_OK);
  // ABCDEFG and ABCDEXY both shorten to ABCDE, so j set through one is found through the other,
  // while ABCD is a different group.
  EXPECT_EQ(udmSetProperty("ABCDEXY", "j", "3"), UDM_OK);
  EXPECT_EQ(get("ABCDE", "k"), "2");
  EXPECT_EQ(get("ABCDEFG", "j"), "3");
  EXPECT_EQ(get("ABCD", "k"), "<1026>");
}

TEST_F(Props, KeepExistingFlagKeepsTheOldValue) {
  EXPECT_EQ(udmSetProperty("G", "k", "old"), UDM_OK);
  // With the flag set an existing pair wins, and the call still returns UDM_OK; new pairs are
  // stored as usual.
  model_->flags |= UDM_MODEL_KEEP_EXISTING;
  EXPECT_EQ(udmSetProperty("G", "k", "new"), UDM_OK);
  EXPECT_EQ(udmSetProperty("G", "m", "fresh"), UDM_OK);
  EXPECT_EQ(get("G", "k"), "old");
  EXPECT_EQ(get("G", "m"), "fresh");
}

TEST_F(Props, ActiveLayer) {
  EXPECT_EQ(udmActiveLayer(), 0);  // absent: 0, never cached
  EXPECT_EQ(model_->activeLayer, -1);
  EXPECT_EQ(udmSetActiveLayer(-1), UDM_BADARG);
  EXPECT_EQ(get("LUDM", "Active Layer"), "<1026>");

  EXPECT_EQ(udmSetActiveLayer(3), UDM_OK);
  char expected[32];
  std::snprintf(expected, sizeof expected, "%E", 3.0);
  EXPECT_EQ(get("LUDM", "Active Layer"), expected);
  EXPECT_EQ(udmActiveLayer(), 3);

  // A value read from a file is converted on first use and cached.
  model_->activeLayer = -1;
  EXPECT_EQ(udmSetProperty("LUDM", "Active Layer", "2.7"), UDM_OK);
  EXPECT_EQ(udmActiveLayer(), 2);
  EXPECT_EQ(model_->activeLayer, 2);
  model_->activeLayer = -1;
  // 1e999 is beyond the range of a double: the layer is then 0 and nothing is cached, whereas 2.7
  // above is cut to 2 and cached.
  EXPECT_EQ(udmSetProperty("LUDM", "Active Layer", "1e999"), UDM_OK);
  EXPECT_EQ(udmActiveLayer(), 0);
  EXPECT_EQ(model_->activeLayer, -1);

  // New entities without a layer go on the active layer.
  EXPECT_EQ(udmSetActiveLayer(6), UDM_OK);
  void* n = nullptr;
  ASSERT_EQ(udmNodeCreate(1, 0, 0, 0, 0, 0, 0, 0, &n), UDM_OK);
  EXPECT_EQ(udmEntityOfRecord(n)->layer, 6);
  ASSERT_EQ(udmNodeCreate(2, 0, 4, 0, 0, 0, 0, 0, &n), UDM_OK);
  EXPECT_EQ(udmEntityOfRecord(n)->layer, 4);
}

TEST_F(Props, ClearingTheModelDropsGroupsAndTheCachedLayer) {
  EXPECT_EQ(udmSetActiveLayer(5), UDM_OK);
  EXPECT_EQ(udmSetProperty("ab", "k", "v"), UDM_OK);
  ASSERT_EQ(udmClearModel(), UDM_OK);
  ASSERT_EQ(udmInitModel(), UDM_OK);
  EXPECT_EQ(get("ab", "k"), "<1026>");
  EXPECT_EQ(udmActiveLayer(), 0);
}

}  // namespace
