// Study files read, written and read again give an equal model, in every form the reader
// accepts, with and without layout; what the writer writes reads without a diagnostic.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>

#include "shell/vekstream.h"
#include "udm/udmread.h"
#include "udm/udmwrite.h"
#include "udmdump.h"
#include "udmreadtest.h"

namespace {

using udmtest::Diagnostics;
using udmtest::OpenedModel;
using udmtest::TempDir;

// Writes the current model to `path` in `form`, compact or not.
UdmStatus writeModel(const std::string& path, int form, int compact) {
  udmCurrentModel()->header->compactWrite = compact;
  const UdmStatus st = udmWriteStudyFile(path.c_str(), form);
  udmCurrentModel()->header->compactWrite = 0;
  return st;
}

class UdmRoundTrip : public testing::TestWithParam<std::tuple<const char*, int, int>> {};

TEST_P(UdmRoundTrip, ReadWriteReadGivesAnEqualModel) {
  const auto [fixture, form, compact] = GetParam();
  TempDir dir;
  OpenedModel original(udmtest::dataPath(fixture));
  ASSERT_EQ(original.status, UDM_OK);
  const std::string expected = udmdump::dump(original.model);
  ASSERT_GT(expected.size(), 200u);

  const std::string first = dir.path() + "/first.udm";
  udmSetCurrentModel(original.model);
  ASSERT_EQ(writeModel(first, form, compact), UDM_OK);

  std::string diagnostics;
  {
    Diagnostics d;
    OpenedModel copy(first);
    diagnostics = d.text();
    ASSERT_EQ(copy.status, UDM_OK);
    EXPECT_EQ(udmdump::dump(copy.model), expected);
    EXPECT_EQ(udmHeaderVersion(), kUdmWriteVersion);

    // Writing the copy gives the same bytes again.
    const std::string second = dir.path() + "/second.udm";
    ASSERT_EQ(writeModel(second, form, compact), UDM_OK);
    EXPECT_EQ(udmtest::readFile(second), udmtest::readFile(first));
  }
  EXPECT_EQ(diagnostics, "");
}

INSTANTIATE_TEST_SUITE_P(
    FixturesFormsLayouts, UdmRoundTrip,
    testing::Combine(testing::Values("roundtrip_v4.udm", "entities_v4.udm"),
                     testing::Values(VekFORM_TEXT, VekFORM_GZIP, VekFORM_GZIP_KEYSTREAM,
                                     VekFORM_GZBINARY_KEYSTREAM),
                     testing::Values(0, 1)),
    [](const auto& info) {
      std::string name = std::get<0>(info.param);
      name = name.substr(0, name.find('.'));
      return name + "_form" + std::to_string(std::get<1>(info.param)) +
             (std::get<2>(info.param) ? "_compact" : "_layout");
    });

TEST(UdmRoundTripText, WrittenTextHasTheCommentsOnlyWithLayout) {
  TempDir dir;
  OpenedModel original(udmtest::dataPath("roundtrip_v4.udm"));
  ASSERT_EQ(original.status, UDM_OK);
  const std::string laid = dir.path() + "/laid.udm", compact = dir.path() + "/compact.udm";
  ASSERT_EQ(writeModel(laid, VekFORM_TEXT, 0), UDM_OK);
  ASSERT_EQ(writeModel(compact, VekFORM_TEXT, 1), UDM_OK);
  const std::string a = udmtest::readFile(laid), b = udmtest::readFile(compact);
  for (int type = 0; type < UDM_TYPE_COUNT; ++type) {
    const std::string comment = udmDataSetComment(type);
    // Every type of the fixture but the geometry types has entities.
    const bool present = type != UDM_CURV && type != UDM_SURF && type != UDM_REGN;
    EXPECT_EQ(a.find(comment) != std::string::npos, present) << type;
  }
  EXPECT_EQ(b.find("//"), std::string::npos);
  // The only line end left is the one inside the two-line TEXT string.
  EXPECT_EQ(std::count(b.begin(), b.end(), '\n'), 1) << b;
  EXPECT_LT(b.size(), a.size() / 2);
}

// A model built through the entity operations, with the null texts the file form writes as
// empty strings, reads back with the same values.
TEST(UdmRoundTripText, ModelBuiltInMemoryReadsBack) {
  TempDir dir;
  OpenedModel built{};
  ASSERT_EQ(udmOpenModel(nullptr, UDM_READ_ANY, &built.model), UDM_OK);
  ASSERT_EQ(udmColrCreate(33, nullptr, 0.1, 0.2, 0.3, nullptr), UDM_OK);
  ASSERT_EQ(udmNodeCreate(0, 1, 3, 12, 0.0025, 1.0 / 3.0, -2.0 / 7.0, 1e-17, nullptr), UDM_OK);
  ASSERT_EQ(udmTet4Create(0, 0, 3, 0, 0, nullptr, 50400, 1, 1, 1, 1, 1, nullptr), UDM_OK);
  const double values[3] = {0.1, 0.2, 0.30000000000000004};
  _UdmTcod* codes = nullptr;
  ASSERT_EQ(udmTcodNew(30443, nullptr, 3, values, nullptr, &codes), UDM_OK);
  ASSERT_EQ(udmTsetCreate(40130, 0, nullptr, codes, nullptr), UDM_OK);
  const std::string expected = udmdump::dump();
  const std::string path = dir.path() + "/built.udm";
  ASSERT_EQ(writeModel(path, VekFORM_TEXT, 0), UDM_OK);
  OpenedModel copy(path);
  ASSERT_EQ(copy.status, UDM_OK);
  EXPECT_EQ(udmdump::dump(copy.model), expected);
  udmSetCurrentModel(built.model);
}

}  // namespace
