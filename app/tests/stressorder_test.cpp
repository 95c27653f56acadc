// The stress columns of a solid group's Gauss-point table: written by the engine, read back
// by the post-processing's listing reader into the tetra records in the order of the results
// database (xx, yy, zz, xy, yz, xz).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "elements/solid3d.h"
#include "elements/tests/listfix.h"
#include "model/wpmesh.h"
#include "post/wplisting.h"
#include "prepost/wpglobals.h"
#include "testsupport/files.h"
#include "testsupport/tempdir.h"
#include "wpordermodel.h"

namespace {

TEST(StressColumns, EngineRowsReadBackAsTheRecordOrder) {
  // Element 2 of group 1, four points of six stresses (the engine's order xx, yy, zz, xy, xz,
  // yz), all distinct; point 3 holds the largest magnitude of every component.
  const int nwg = 6, npt = 4, nwa = nwg * npt;
  const double xx = 1.5, yy = -2.25, zz = 3.125, xy = -4.5, xz = 5.75, yz = -6.875;
  std::vector<double> wa(nwa, 0.0);
  for (int j = 0; j < npt; ++j) {
    const double f = j == 2 ? 1.0 : 0.1 * (j + 1);
    const double s[6] = {xx, yy, zz, xy, xz, yz};
    for (int c = 0; c < 6; ++c) wa[j * nwg + c] = f * s[c];
  }
  const int user[1] = {2}, group = 1, elastic = 1, one = 1;
  const std::string text = listfix::captured([&](int unit) {
    SPRSOL(user, wa.data(), "CURVED 3-D SOLID", elastic, one, nwg, npt, nwa, group, unit);
  });

  wpGlobalsReset();
  wpGlobals.elementOrder = 1;
  wpGlobals.analysisKind = 1;
  const testsupport::TempDir dir("stresscols_");
  const std::string path = dir.file("job_k.out");
  testsupport::writeFile(path, text);
  wpMesh* model = wpTwoTets();
  WpListingFile f;
  ASSERT_TRUE(wpListingOpen(f, path.c_str()));
  const int32_t counts[1] = {1};
  int32_t labels[1] = {0};
  EXPECT_EQ(read_element_stresses(f, model, 1, counts, 1, labels), 1);
  EXPECT_EQ(labels[0], 2);
  const double* s = model->tets[1]->ini_strnP;
  ASSERT_NE(s, nullptr);
  const double want[6] = {xx, yy, zz, xy, yz, xz};
  for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(s[k], want[k] * 1e6) << k;
  wpListingClose(f);
  free_model(model);
  wpGlobalsReset();
}

}  // namespace
