// The order of the nodes through space: a permutation of the filled slots in Morton order of
// the coordinates, whatever the labels.
#include "model/wpspaceorder.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "model/wpmesh.h"
#include "prepost/wpglobals.h"

namespace {

// A model holding the points at the given labels (slots of `slots` entries); its one
// tetrahedron slot stays empty.
wpMesh* pointModel(const std::vector<std::array<double, 3>>& pts,
                   const std::vector<int32_t>& labels, int32_t slots) {
  wpMesh* m = new_model("order", static_cast<int32_t>(pts.size()), 0, 0, 1, 0, slots, 1, 0, 0, 1, 0);
  for (size_t k = 0; k < pts.size(); ++k)
    m->nodes[labels[k] - 1] = new_node(labels[k], pts[k][0], pts[k][1], pts[k][2]);
  return m;
}

TEST(WpSpaceOrder, CubeCornersInMortonOrderWithGaps) {
  wpGlobalsReset();
  // The corners of a cube, x the fastest bit of the curve, then y, then z; labels unrelated to
  // the places, with empty slots between.
  std::vector<std::array<double, 3>> pts;
  for (int k = 0; k < 8; ++k) pts.push_back({1.0 * (k & 1), 2.0 * (k >> 1 & 1), 0.5 * (k >> 2)});
  const std::vector<int32_t> labels = {9, 2, 15, 4, 1, 12, 7, 20};  // corner k has labels[k]
  wpMesh* m = pointModel(pts, labels, 21);
  const WpWorkArray<int32_t> order = wpNodesInSpaceOrder(m);
  ASSERT_EQ(order.size(), 8u);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(order[static_cast<size_t>(k)], labels[k] - 1) << k;
  free_model(m);
}

TEST(WpSpaceOrder, ScrambledGridIsWalkedInSmallStepsOnAnyThreadCount) {
  wpGlobalsReset();
  constexpr int kSide = 24;
  std::vector<std::array<double, 3>> pts;
  for (int k = 0; k < kSide; ++k)
    for (int j = 0; j < kSide; ++j)
      for (int i = 0; i < kSide; ++i) pts.push_back({1e-3 * i, 1e-3 * j, 1e-3 * k});
  std::vector<int32_t> labels(pts.size());
  std::iota(labels.begin(), labels.end(), 1);
  std::mt19937 rng(3);
  std::shuffle(labels.begin(), labels.end(), rng);
  wpMesh* m = pointModel(pts, labels, static_cast<int32_t>(pts.size()));
  const int threads = omp_get_max_threads();
  std::vector<int32_t> first;
  for (int t : {1, 4}) {
    omp_set_num_threads(t);
    const WpWorkArray<int32_t> order = wpNodesInSpaceOrder(m);
    ASSERT_EQ(order.size(), pts.size());
    std::vector<int32_t> seen(order.begin(), order.end());
    if (first.empty()) first = seen;
    EXPECT_EQ(seen, first) << t << " threads";
    std::sort(seen.begin(), seen.end());
    for (size_t k = 0; k < seen.size(); ++k) ASSERT_EQ(seen[k], static_cast<int32_t>(k));
  }
  omp_set_num_threads(threads);
  // Steps along the walk: most between grid neighbours, a few longer at the turns of the
  // curve; in label order they would be about a third of the grid on average.
  double sum = 0.0;
  int unit = 0;
  for (size_t k = 1; k < first.size(); ++k) {
    const iNodeP* a = m->nodes[first[k - 1]];
    const iNodeP* b = m->nodes[first[k]];
    const double d = std::fabs(a->x - b->x) + std::fabs(a->y - b->y) + std::fabs(a->z - b->z);
    sum += d;
    unit += d < 1.5e-3;
  }
  EXPECT_LT(sum / static_cast<double>(first.size() - 1), 2.5e-3);
  EXPECT_GT(unit, static_cast<int>(first.size()) * 2 / 5);
  free_model(m);
}

TEST(WpSpaceOrder, ModelWithoutNodesHasAnEmptyOrder) {
  wpGlobalsReset();
  wpMesh* m = new_model("empty", 1, 0, 0, 1, 0, 4, 1, 0, 0, 1, 0);  // slots, but no node in them
  EXPECT_TRUE(wpNodesInSpaceOrder(m).empty());
  free_model(m);
}

}  // namespace
