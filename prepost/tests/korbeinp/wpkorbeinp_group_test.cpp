// Element grouping: node-disjoint groups, 4-node before 10-node, rows of at most 10000.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "korbeinp/wpgroup.h"
#include "model/wpmesh.h"
#include "prepost/wpglobals.h"
#include "wpkorbeinp_model.h"

namespace {

struct Rows {
  int32_t* rows4 = nullptr;
  int32_t* rows10 = nullptr;
  int32_t count4 = 0;
  int32_t count10 = 0;
  ~Rows() { reset(); }
  void reset() {
    std::free(rows4);
    std::free(rows10);
    rows4 = rows10 = nullptr;
    count4 = count10 = 0;
  }
  // Members (as labels) of each filled row of one array.
  static std::vector<std::vector<int32_t>> of(const int32_t* rows, int32_t count) {
    std::vector<std::vector<int32_t>> out;
    for (int32_t r = 0; r < count; ++r) {
      const int32_t* row = rows + static_cast<size_t>(r) * kWpGroupRow;
      std::vector<int32_t> labels;
      for (int32_t j = 0; j < row[kWpGroupCapacity]; ++j) labels.push_back(row[j] + 1);
      out.push_back(labels);
    }
    return out;
  }
  std::vector<std::vector<int32_t>> four() const { return of(rows4, count4); }
  std::vector<std::vector<int32_t>> ten() const { return of(rows10, count10); }
};

class WpGroup : public testing::Test {
 protected:
  void SetUp() override { wpGlobalsReset(); }
  void TearDown() override {
    free_model(model_);
    wpGlobalsReset();
  }
  void group() { group_elements(model_, &rows_.rows4, &rows_.rows10, &rows_.count4,
                                &rows_.count10); }
  wpMesh* model_ = nullptr;
  Rows rows_;
};

// n tetrahedra without a common node: tetrahedron i has the nodes 4i+1 .. 4i+4.
std::vector<WpTestNode> disjointNodes(int n) {
  std::vector<WpTestNode> nodes;
  for (int i = 0; i < n; ++i) {
    const double x = 0.01 * i;
    nodes.push_back({4 * i + 1, x, 0, 0});
    nodes.push_back({4 * i + 2, x + 0.001, 0, 0});
    nodes.push_back({4 * i + 3, x, 0.001, 0});
    nodes.push_back({4 * i + 4, x, 0, 0.001});
  }
  return nodes;
}
std::vector<WpTestTet> disjointTets(int n) {
  std::vector<WpTestTet> tets;
  for (int i = 0; i < n; ++i) tets.push_back({i + 1, {4 * i + 1, 4 * i + 2, 4 * i + 3, 4 * i + 4}});
  return tets;
}

TEST_F(WpGroup, GreedyPassesSwapTakenTetrahedraForwardAndSortBySize) {
  // Pass 1 takes 1 and 3 (3 is swapped forward past 2); pass 2 takes 2 and 4.
  std::vector<WpTestNode> nodes;
  for (int k = 1; k <= 13; ++k) nodes.push_back({k, 0.001 * k, 0.0001 * k * k, 0.00001 * k * k * k});
  model_ = wpBuildTestModel(nodes,
                            {{1, {1, 2, 3, 4}}, {2, {4, 5, 6, 7}}, {3, {8, 9, 10, 11}},
                             {4, {1, 8, 12, 13}}},
                            false);
  group();
  EXPECT_EQ(rows_.four(), (std::vector<std::vector<int32_t>>{{1, 3}, {2, 4}}));
  EXPECT_EQ(rows_.count10, 0);

  // A later, larger group comes first: pass 1 takes only 1, pass 2 takes 2, 3 and 4.
  free_model(model_);
  rows_.reset();
  model_ = wpBuildTestModel(nodes,
                            {{1, {1, 2, 3, 4}}, {2, {1, 5, 6, 7}}, {3, {2, 8, 9, 10}},
                             {4, {3, 11, 12, 13}}},
                            false);
  group();
  EXPECT_EQ(rows_.four(), (std::vector<std::vector<int32_t>>{{2, 3, 4}, {1}}));
}

TEST_F(WpGroup, SharedNodeGivesOneGroupPerTetrahedron) {
  std::vector<WpTestNode> nodes = {{1, 0, 0, 0}};
  std::vector<WpTestTet> tets;
  for (int i = 0; i < 7; ++i) {
    const double a = 0.3 * i;
    nodes.push_back({3 * i + 2, std::cos(a), std::sin(a), 0});
    nodes.push_back({3 * i + 3, std::cos(a + 0.1), std::sin(a + 0.1), 0});
    nodes.push_back({3 * i + 4, 0, 0, 1});
    tets.push_back({i + 1, {1, 3 * i + 2, 3 * i + 3, 3 * i + 4}});
  }
  model_ = wpBuildTestModel(nodes, tets, false);
  group();
  ASSERT_EQ(rows_.count4, 7);
  for (int r = 0; r < 7; ++r) EXPECT_EQ(rows_.four()[r], std::vector<int32_t>{r + 1});
}

TEST_F(WpGroup, LongGroupsFillRowsOfTenThousandWithoutAnEmptyRow) {
  struct Case {
    int tets;
    std::vector<int32_t> rowSizes;
  };
  const Case cases[] = {{10000, {10000}}, {20000, {10000, 10000}}, {25000, {10000, 10000, 5000}},
                        {9999, {9999}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tets);
    free_model(model_);
    rows_.reset();
    model_ = wpBuildTestModel(disjointNodes(c.tets), disjointTets(c.tets), false);
    group();
    std::vector<int32_t> sizes;
    int32_t next = 1;
    for (const auto& row : rows_.four()) {
      sizes.push_back(static_cast<int32_t>(row.size()));
      for (int32_t label : row) EXPECT_EQ(label, next++);  // one group, in label order
    }
    EXPECT_EQ(sizes, c.rowSizes);
  }
}

TEST_F(WpGroup, KindsStayApartAndOnlyActiveOrderedTetrahedraTakePart) {
  model_ = wpBuildTestModel(disjointNodes(8), disjointTets(8), false);
  const int32_t order[8] = {1, 2, 1, 2, 3, 0, 1, 2};
  const int32_t state[8] = {3, 3, 4, 5, 3, 3, 2, 1};
  for (int i = 0; i < 8; ++i) {
    model_->tets[i]->order = order[i];
    model_->tets[i]->state = state[i];
  }
  rows_.count4 = -7;  // untouched only when a kind has no tetrahedra
  group();
  EXPECT_EQ(rows_.count4, 1);
  EXPECT_EQ(rows_.four(), (std::vector<std::vector<int32_t>>{{1, 3}}));
  EXPECT_EQ(rows_.ten(), (std::vector<std::vector<int32_t>>{{2, 4, 5}}));

  // Only 10-node tetrahedra: the 4-node count keeps the caller's value.
  for (int i = 0; i < 8; ++i) model_->tets[i]->order = 2;
  Rows only;
  only.count4 = 0;
  group_elements(model_, &only.rows4, &only.rows10, &only.count4, &only.count10);
  EXPECT_EQ(only.count4, 0);
  EXPECT_EQ(only.ten(), (std::vector<std::vector<int32_t>>{{1, 2, 3, 4, 5, 6}}));
}

TEST_F(WpGroup, BoxMeshGroupsAreNodeDisjointAndCoverEveryActiveTetrahedron) {
  // A box of 4 x 3 x 2 cells, six tetrahedra per cell.
  const int a = 4, b = 3, c = 2;
  auto id = [&](int i, int j, int k) { return 1 + i + (a + 1) * (j + (b + 1) * k); };
  std::vector<WpTestNode> nodes;
  std::vector<WpTestTet> tets;
  wpTestBox(a, b, c, id, 0, 0.001, 0.001, 0.001, nodes, tets);
  model_ = wpBuildTestModel(nodes, tets, false);
  for (int32_t i = 0; i < model_->maxTetENumber; i += 5) model_->tets[i]->order = 2;
  model_->tets[7]->state = WP_INACTIVE;
  group();
  std::multiset<int32_t> seen;
  for (const auto& rows : {rows_.four(), rows_.ten()}) {
    size_t previous = SIZE_MAX;
    for (const auto& row : rows) {
      EXPECT_LE(row.size(), previous);  // largest first
      previous = row.size();
      std::set<int32_t> used;
      for (int32_t label : row) {
        seen.insert(label);
        for (const iNodeP* n : model_->tets[label - 1]->corner)
          EXPECT_TRUE(used.insert(n->label).second) << "node " << n->label << " twice";
      }
    }
  }
  for (const auto& row : rows_.four())
    for (int32_t label : row) EXPECT_EQ(model_->tets[label - 1]->order, 1);
  for (const auto& row : rows_.ten())
    for (int32_t label : row) EXPECT_EQ(model_->tets[label - 1]->order, 2);
  for (int32_t label = 1; label <= model_->maxTetENumber; ++label)
    EXPECT_EQ(seen.count(label), label == 8 ? 0u : 1u) << label;
}

// A box of a x b x c cells, six tetrahedra per cell; with `scramble` the node labels and the
// tetrahedron slots are shuffled, so that the list order no longer follows space.
void boxModel(int a, int b, int c, bool scramble, std::vector<WpTestNode>& nodes,
              std::vector<WpTestTet>& tets) {
  const int count = (a + 1) * (b + 1) * (c + 1);
  std::vector<int32_t> nodeLabel(static_cast<size_t>(count));
  std::iota(nodeLabel.begin(), nodeLabel.end(), 1);
  std::mt19937 rng(7);
  if (scramble) std::shuffle(nodeLabel.begin(), nodeLabel.end(), rng);
  auto id = [&](int i, int j, int k) {
    return nodeLabel[static_cast<size_t>(i + (a + 1) * (j + (b + 1) * k))];
  };
  wpTestBox(a, b, c, id, 0, 0.001, 0.001, 0.001, nodes, tets);
  if (!scramble) return;
  std::vector<int32_t> slot(tets.size());
  std::iota(slot.begin(), slot.end(), 1);
  std::shuffle(slot.begin(), slot.end(), rng);
  for (size_t t = 0; t < tets.size(); ++t) tets[t].label = slot[t];
}

// The groups of one kind as a plain greedy colouring makes them: passes over the remaining
// tetrahedra in list order, each taking every tetrahedron without a node of the pass's group
// and swapping it to the front of the rest; then the groups by size, largest first.
std::vector<std::vector<int32_t>> plainGreedy(const wpMesh* m, bool tenNode) {
  std::vector<int32_t> list;
  for (int32_t i = 0; i < m->maxTetENumber; ++i) {
    const iTetEP* t = m->tets[i];
    if (t && t->state >= WP_ACTIVE && t->order > 0 && (t->order >= 2) == tenNode)
      list.push_back(i);
  }
  std::vector<std::vector<int32_t>> groups;
  for (size_t s = 0; s < list.size();) {
    std::set<int32_t> used;
    std::vector<int32_t> group;
    for (size_t i = s; i < list.size(); ++i) {
      const iTetEP* t = m->tets[list[i]];
      bool free = true;
      for (const iNodeP* n : t->corner) free = free && !used.count(n->label);
      if (!free) continue;
      for (const iNodeP* n : t->corner) used.insert(n->label);
      group.push_back(list[i] + 1);
      std::swap(list[i], list[s++]);
    }
    groups.push_back(group);
  }
  std::stable_sort(groups.begin(), groups.end(),
                   [](const auto& x, const auto& y) { return x.size() > y.size(); });
  return groups;
}

TEST_F(WpGroup, GroupsAreThoseOfAPlainGreedyColouringOnEveryThreadCountAndBesideOtherWork) {
  struct Case {
    int a, b, c;
    bool scramble;
    int tenEvery;       // every n-th slot 10-node (0: none)
    int inactiveEvery;  // every n-th slot inactive (0: none)
  };
  const Case cases[] = {{14, 11, 9, false, 0, 0},
                        {14, 11, 9, true, 0, 0},
                        {9, 8, 7, false, 3, 17},
                        {9, 8, 7, true, 2, 5},
                        {1, 1, 1, false, 0, 0}};
  const int defaultThreads = omp_get_max_threads();
  for (const Case& k : cases) {
    std::vector<WpTestNode> nodes;
    std::vector<WpTestTet> tets;
    boxModel(k.a, k.b, k.c, k.scramble, nodes, tets);
    wpMesh* m = wpBuildTestModel(nodes, tets, false);
    for (int32_t i = 0; i < m->maxTetENumber; ++i) {
      if (k.tenEvery && i % k.tenEvery == 0) m->tets[i]->order = 2;
      if (k.inactiveEvery && i % k.inactiveEvery == 1) m->tets[i]->state = WP_INACTIVE;
    }
    const auto four = plainGreedy(m, false), ten = plainGreedy(m, true);
    // Groups of more than a row go on over several rows.
    const auto inRows = [](const std::vector<std::vector<int32_t>>& groups) {
      std::vector<std::vector<int32_t>> rows;
      for (const auto& g : groups)
        for (size_t from = 0; from < g.size(); from += kWpGroupCapacity)
          rows.emplace_back(g.begin() + static_cast<std::ptrdiff_t>(from),
                            g.begin() + static_cast<std::ptrdiff_t>(std::min(
                                            g.size(), from + size_t{kWpGroupCapacity})));
      return rows;
    };
    // group_elements, and the colouring beside other work: the model changes meanwhile
    // (every tetrahedron retired, then back), which must not reach the groups, and the
    // caller's thread count is its own again once the groups are taken.
    for (const auto& [threads, ahead] : {std::pair{1, false}, std::pair{4, false},
                                         std::pair{1, true}, std::pair{4, true}}) {
      omp_set_num_threads(threads);
      Rows rows;
      if (ahead) {
        WpGroupsAhead grouping(m);
        std::vector<int32_t> states;
        for (int32_t i = 0; i < m->maxTetENumber; ++i) {
          states.push_back(m->tets[i]->state);
          m->tets[i]->state = WP_NO_ELEMENT;
        }
        grouping.take(&rows.rows4, &rows.rows10, &rows.count4, &rows.count10);
        EXPECT_EQ(omp_get_max_threads(), threads);
        for (int32_t i = 0; i < m->maxTetENumber; ++i) m->tets[i]->state = states[static_cast<size_t>(i)];
      } else {
        group_elements(m, &rows.rows4, &rows.rows10, &rows.count4, &rows.count10);
      }
      const std::string what = "box " + std::to_string(k.a) + "x" + std::to_string(k.b) + "x" +
                               std::to_string(k.c) + (k.scramble ? " scrambled" : "") + ", " +
                               std::to_string(threads) + " threads" +
                               (ahead ? ", colouring beside" : "");
      EXPECT_EQ(rows.four(), inRows(four)) << what;
      EXPECT_EQ(rows.ten(), inRows(ten)) << what;
      // The unused ends of the rows are zero.
      for (const auto& [data, count] : {std::pair{rows.rows4, rows.count4},
                                        std::pair{rows.rows10, rows.count10}})
        for (int32_t r = 0; r < count; ++r) {
          const int32_t* row = data + static_cast<size_t>(r) * kWpGroupRow;
          for (int32_t j = row[kWpGroupCapacity]; j < kWpGroupCapacity; ++j)
            ASSERT_EQ(row[j], 0) << what << ", row " << r << ", entry " << j;
        }
    }
    omp_set_num_threads(defaultThreads);
    free_model(m);
  }
}

}  // namespace
