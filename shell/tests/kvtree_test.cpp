/*
 * Tests a balanced search tree of caller-owned records by checking both its results and its
 * internal nodes. The test fixture supplies an empty tree and an array of ints whose elements
 * serve as records, so a test can compare addresses as well as values. compareInts orders the
 * records, counts its calls and can be told to fail; both controls are globals shared by the
 * tests. After changes to a tree, check walks it from the root and yields the sorted items, which
 * tests compare with literal lists or a std::set. The last tests watch how tree nodes are reused
 * and run in child processes, because that setting is read once per process.
 */
#include "shell/kvtree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "shell/vekmem.h"
#include "vekmem_internal.h"

namespace {

// Runs on across tests, so a test that measures cost either zeroes it or takes the difference from
// an earlier reading.
int gCompares = 0;
int gFailOn = -1;  // a key value whose comparison fails with status 77

// Reports the order through dir: 0 when the key is smaller than the item, 1 when equal, 2 when
// greater. The return value is only a status, so a nonzero return means there is no order to read.
int compareInts(const void* key, const void* item, int* dir) {
  ++gCompares;
  const int k = *static_cast<const int*>(key);
  const int v = *static_cast<const int*>(item);
  // Only the key side triggers the failure, not an item already in the tree. The call has been
  // counted by then, and dir is left unwritten.
  if (k == gFailOn) return 77;
  *dir = k < v ? 0 : (k == v ? 1 : 2);
  return 0;
}

// Checks order, heights, balances, link kinds and both threads of every node; returns the
// items in order.
struct Checked {
  std::vector<int> items;
  // Counted in levels of nodes: 0 for an empty tree, 1 for a lone root.
  int height = 0;
};

// Returns the height of the subtree and appends its nodes to inorder. Only links of kind 'c' lead
// to children; a 't' link is a thread to a neighbour in key order and counts as height 0.
// Following a thread here would visit nodes twice or never end.
int checkSubtree(const kvTreeNode* n, std::vector<const kvTreeNode*>& inorder) {
  int hl = 0, hr = 0;
  EXPECT_TRUE(n->leftKind == 'c' || n->leftKind == 't');
  EXPECT_TRUE(n->rightKind == 'c' || n->rightKind == 't');
  if (n->leftKind == 'c') {
    EXPECT_NE(n->left, nullptr);
    hl = checkSubtree(n->left, inorder);
  }
  // Placed between the two recursions so that the vector ends up in key order, which check relies
  // on to know each node's neighbours.
  inorder.push_back(n);
  if (n->rightKind == 'c') {
    EXPECT_NE(n->right, nullptr);
    hr = checkSubtree(n->right, inorder);
  }
  // The balance is left height minus right height, so a node with only a right child holds -1. It
  // is compared with heights measured here, so a stale balance shows up even while the tree is
  // still level enough.
  EXPECT_EQ(n->balance, hl - hr) << "item " << *static_cast<int*>(n->item);
  EXPECT_LE(std::abs(hl - hr), 1);
  return 1 + std::max(hl, hr);
}

Checked check(const kvTree* t) {
  Checked out;
  std::vector<const kvTreeNode*> inorder;
  if (t->root) out.height = checkSubtree(t->root, inorder);
  // Threads can be judged only now that the whole order is known: a left thread must point to the
  // node before, a right thread to the node after, and the outermost two must be null.
  for (size_t i = 0; i < inorder.size(); ++i) {
    const kvTreeNode* n = inorder[i];
    out.items.push_back(*static_cast<int*>(n->item));
    if (i > 0) {
      // Strictly less, so two equal items fail as well as two in the wrong order.
      EXPECT_LT(out.items[i - 1], out.items[i]);
    }
    if (n->leftKind == 't') {
      EXPECT_EQ(n->left, i ? inorder[i - 1] : nullptr);
    }
    if (n->rightKind == 't') {
      EXPECT_EQ(n->right, i + 1 < inorder.size() ? inorder[i + 1] : nullptr);
    }
  }
  EXPECT_EQ(t->count, static_cast<int>(inorder.size()));
  return out;
}

class KvTreeTest : public testing::Test {
 protected:
  void SetUp() override {
    // Reset here and not only at the end of the tests that set it, because a failed ASSERT leaves
    // a test early and would pass the failing key on to the next one.
    gFailOn = -1;
    ASSERT_EQ(kvTreeCreate(&tree, compareInts), KVTREE_OK);
    // Makes values[k] equal k, so a key is also the index of its record and an expected item can
    // be written as &values[k].
    for (int i = 0; i < 1000; ++i) values[i] = i;
  }
  void TearDown() override {
    // Frees the tree but not the items, which are elements of this fixture's array. It must also
    // clear the caller's pointer.
    kvTreeDestroy(&tree);
    EXPECT_EQ(tree, nullptr);
  }
  void insertAll(std::initializer_list<int> keys) {
    // A failed ASSERT returns from this helper only; the calling test carries on with the keys
    // inserted so far.
    for (int k : keys) ASSERT_EQ(kvTreeInsert(tree, &values[k]), KVTREE_OK) << k;
  }
  kvTree* tree = nullptr;
  int values[1000];
};

TEST_F(KvTreeTest, AscendingOneToSevenIsPerfectlyBalanced) {
  insertAll({1, 2, 3, 4, 5, 6, 7});
  const Checked c = check(tree);
  EXPECT_EQ(c.height, 3);
  // Seven items fill three levels exactly (1 + 2 + 4), which leaves 4 as the only possible root.
  // Without rotations, ascending keys would form a chain of height 7.
  EXPECT_EQ(*static_cast<int*>(tree->root->item), 4);
  std::vector<const kvTreeNode*> stack{tree->root};
  while (!stack.empty()) {
    const kvTreeNode* n = stack.back();
    stack.pop_back();
    EXPECT_EQ(n->balance, 0);
    // Threads are skipped because they point back up to nodes already visited, and the loop would
    // not finish.
    if (n->leftKind == 'c') stack.push_back(n->left);
    if (n->rightKind == 'c') stack.push_back(n->right);
  }
  EXPECT_EQ(c.items, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(KvTreeTest, DescendingAndZigZagInsertionsStayBalanced) {
  for (int k = 63; k >= 1; --k) ASSERT_EQ(kvTreeInsert(tree, &values[k]), KVTREE_OK);
  EXPECT_EQ(check(tree).height, 6);  // 63 items fill six levels exactly
  kvTree* zig = nullptr;
  ASSERT_EQ(kvTreeCreate(&zig, compareInts), KVTREE_OK);
  for (int k : {50, 10, 40, 20, 30, 25, 35, 5, 45, 15}) ASSERT_EQ(kvTreeInsert(zig, &values[k]), 0);
  const Checked c = check(zig);
  EXPECT_EQ(c.items, (std::vector<int>{5, 10, 15, 20, 25, 30, 35, 40, 45, 50}));
  // A tree whose subtrees differ by at most one level needs at least 12 items to reach height 5
  // (minimum sizes 1, 2, 4, 7, 12), so ten items cannot go beyond 4.
  EXPECT_LE(c.height, 4);
  kvTreeDestroy(&zig);
}

// Same shape: node by node the same item, balance and link kinds.
void expectSameShape(const kvTreeNode* a, const kvTreeNode* b) {
  ASSERT_EQ(a == nullptr, b == nullptr);
  if (!a) return;
  // Compares record addresses, so both trees must have been filled from the same array.
  EXPECT_EQ(a->item, b->item);
  EXPECT_EQ(a->balance, b->balance);
  // The kinds must agree before the recursion: if one side had a child and the other a thread, the
  // walk would compare unrelated nodes.
  ASSERT_EQ(a->leftKind, b->leftKind);
  ASSERT_EQ(a->rightKind, b->rightKind);
  if (a->leftKind == 'c') expectSameShape(a->left, b->left);
  if (a->rightKind == 'c') expectSameShape(a->right, b->right);
}

// Items in order go in by one comparison each and build the tree kvTreeInsert builds; an item
// that is not last changes nothing.
TEST_F(KvTreeTest, InsertLastBuildsTheTreeOfInsert) {
  kvTree* other = nullptr;
  ASSERT_EQ(kvTreeCreate(&other, compareInts), KVTREE_OK);
  // Runs in order with some items out of order between them, as a file may hold them.
  std::vector<int> keys;
  // The first run is 100 to 399, then come 34 smaller keys (0, 3, ... 99) that are refused as not
  // last, then 400 to 999, which go in at the end again. That makes 934 keys in all.
  for (int i = 100; i < 400; ++i) keys.push_back(i);
  for (int i = 0; i < 100; i += 3) keys.push_back(i);
  for (int i = 400; i < 1000; ++i) keys.push_back(i);
  for (int k : keys) {
    ASSERT_EQ(kvTreeInsert(other, &values[k]), KVTREE_OK);
    // Read after the insertion into the other tree, so that the difference covers kvTreeInsertLast
    // alone.
    const int before = gCompares;
    int st = kvTreeInsertLast(tree, &values[k]);
    if (st == KVTREE_NOT_LAST) {
      EXPECT_EQ(gCompares, before + 1);
      st = kvTreeInsert(tree, &values[k]);
    } else if (tree->count > 1) {
      EXPECT_EQ(gCompares, before + 1) << k;
    }
    ASSERT_EQ(st, KVTREE_OK) << k;
  }
  expectSameShape(tree->root, other->root);
  EXPECT_EQ(check(tree).items.size(), keys.size());
  EXPECT_EQ(kvTreeInsertLast(tree, &values[999]), KVTREE_DUPLICATE);
  // 5 is not in the tree at all, yet the answer is still "not last": the single comparison with
  // the last item cannot tell a missing key from a duplicate further down.
  EXPECT_EQ(kvTreeInsertLast(tree, &values[5]), KVTREE_NOT_LAST);
  EXPECT_EQ(tree->count, static_cast<int>(keys.size()));
  gFailOn = 7;
  int seven = 7;
  EXPECT_EQ(kvTreeInsertLast(tree, &seven), 77);
  gFailOn = -1;
  EXPECT_EQ(kvTreeInsertLast(nullptr, &seven), KVTREE_BADARG);
  kvTreeDestroy(&other);
}

// A chain of nodes for the items [from, to) in steps of `step`.
kvTreeNode* chainOf(int* values, int from, int to, int step, int32_t* n) {
  kvTreeNode* first = nullptr;
  // Points at the link to fill next, first the head and then the right field of the newest node,
  // so the first node needs no special case. The finished chain is handed to kvTreeAppendChain,
  // after which the tree's own destruction releases the nodes.
  kvTreeNode** link = &first;
  *n = 0;
  for (int k = from; k < to; k += step, ++*n) {
    *link = kvTreeTakeNode(&values[k]);
    link = &(*link)->right;
  }
  return first;
}

// Nodes appended in bulk: an empty tree of any size comes out balanced and threaded, more
// nodes go after a tree's last item, and the tree then takes inserts, deletes and steps.
TEST_F(KvTreeTest, AppendedChainsMakeABalancedThreadedTree) {
  for (int n : {1, 2, 3, 7, 8, 100, 999}) {
    kvTree* t = nullptr;
    ASSERT_EQ(kvTreeCreate(&t, compareInts), KVTREE_OK);
    int32_t count = 0;
    kvTreeNode* chain = chainOf(values, 0, n, 1, &count);
    ASSERT_EQ(kvTreeAppendChain(t, chain, count), KVTREE_OK);
    const Checked c = check(t);
    ASSERT_EQ(static_cast<int>(c.items.size()), n);
    EXPECT_EQ(c.items.back(), n - 1);
    // Finds the smallest height h with 2^h greater than n, the fewest levels that can hold n
    // items. For n = 7 it stops at 3, for n = 8 at 4, for n = 999 at 10.
    int height = 0;
    while ((1 << height) <= n) ++height;
    EXPECT_EQ(c.height, height) << n;  // as low as n items allow
    kvTreeDestroy(&t);
  }
  int32_t n1 = 0, n2 = 0;
  // The even numbers 10 to 498, 245 nodes. The second chain holds 500 to 899, 400 nodes, and
  // starts above the last item of the first, as appending without comparisons requires.
  kvTreeNode* first = chainOf(values, 10, 500, 2, &n1);
  kvTreeNode* second = chainOf(values, 500, 900, 1, &n2);
  ASSERT_EQ(kvTreeAppendChain(tree, first, n1), KVTREE_OK);
  ASSERT_EQ(kvTreeAppendChain(tree, second, n2), KVTREE_OK);
  ASSERT_EQ(kvTreeAppendChain(tree, nullptr, 0), KVTREE_OK);
  EXPECT_EQ(kvTreeAppendChain(nullptr, nullptr, 0), KVTREE_BADARG);
  insertAll({11, 3, 950});
  int gone = 500;
  ASSERT_EQ(kvTreeDelete(tree, &gone), KVTREE_OK);
  const Checked c = check(tree);
  // Three insertions and one deletion make the net 2, so 647 items.
  EXPECT_EQ(static_cast<int>(c.items.size()), n1 + n2 + 2);
  void* item = nullptr;
  int key = 498;
  ASSERT_EQ(kvTreeNext(tree, &key, &item), KVTREE_OK);
  // 500 lay between the two chains' items and has been deleted, so stepping from 498 crosses the
  // old seam and lands on 501.
  EXPECT_EQ(*static_cast<int*>(item), 501);
  key = 3;
  ASSERT_EQ(kvTreePrev(tree, &key, &item), KVTREE_OK);
  EXPECT_EQ(item, nullptr);
  ASSERT_EQ(kvTreeLast(tree, &item), KVTREE_OK);
  EXPECT_EQ(*static_cast<int*>(item), 950);
}

TEST_F(KvTreeTest, DuplicateIsRefusedAndTreeUnchanged) {
  insertAll({3, 1, 2});
  int twin = 2;  // a different record equal to an item present
  EXPECT_EQ(kvTreeInsert(tree, &twin), KVTREE_DUPLICATE);
  int count = -1;
  EXPECT_EQ(kvTreeCount(tree, &count), KVTREE_OK);
  EXPECT_EQ(count, 3);
  void* found = nullptr;
  EXPECT_EQ(kvTreeFind(tree, &twin, &found), KVTREE_OK);
  EXPECT_EQ(found, &values[2]);  // the original record stays
  EXPECT_EQ(check(tree).items, (std::vector<int>{1, 2, 3}));
}

TEST_F(KvTreeTest, FindPresentAndAbsent) {
  insertAll({10, 20, 30});
  // Starts out pointing at an unrelated record, so that a lookup which wrongly wrote null or
  // anything else on failure would be noticed.
  void* found = &values[999];
  int key = 25;
  EXPECT_EQ(kvTreeFind(tree, &key, &found), KVTREE_NOTFOUND);
  EXPECT_EQ(found, &values[999]);  // left as it was
  key = 30;
  EXPECT_EQ(kvTreeFind(tree, &key, &found), KVTREE_OK);
  EXPECT_EQ(found, &values[30]);
  kvTreeClear(tree, [](void*) { return 0; });
  EXPECT_EQ(kvTreeFind(tree, &key, &found), KVTREE_NOTFOUND);
}

TEST_F(KvTreeTest, DeleteFromEmptyOnlyAndMissing) {
  int key = 1;
  EXPECT_EQ(kvTreeDelete(tree, &key), KVTREE_NOTFOUND);
  insertAll({1});
  EXPECT_EQ(kvTreeDelete(tree, &key), KVTREE_OK);
  EXPECT_EQ(tree->root, nullptr);
  EXPECT_EQ(tree->count, 0);
  insertAll({5, 3, 8});
  key = 4;
  EXPECT_EQ(kvTreeDelete(tree, &key), KVTREE_NOTFOUND);
  EXPECT_EQ(check(tree).items, (std::vector<int>{3, 5, 8}));
}

TEST_F(KvTreeTest, DeleteCasesKeepThreadsAndBalance) {
  // Leaf, node with one child, node with two children (predecessor deep and adjacent),
  // root removal, and removals that need single and double rotations.
  const std::vector<int> build = {50, 25, 75, 12, 37, 62, 87, 6,  18, 31, 43,
                                  56, 68, 81, 93, 3,  9,  15, 21, 28, 34};
  // Each order starts from a fresh tree. The last one removes the whole right subtree of 50, so
  // the left side, one level deeper from the start, has to be rotated over again and again.
  const std::vector<std::vector<int>> orders = {
      {3, 50, 25, 75, 12},      {87, 93, 81, 75, 62, 68},  {37, 43, 31, 34, 28},
      {50, 43, 37, 34, 31, 28}, {6, 3, 9, 18, 15, 21, 12}, {56, 62, 68, 75, 81, 87, 93}};
  for (const auto& order : orders) {
    kvTree* t = nullptr;
    ASSERT_EQ(kvTreeCreate(&t, compareInts), KVTREE_OK);
    std::set<int> model;
    for (int k : build) {
      ASSERT_EQ(kvTreeInsert(t, &values[k]), KVTREE_OK);
      model.insert(k);
    }
    for (int k : order) {
      // The key is a local copy, so deletion has to find the record by comparison and not by
      // address.
      ASSERT_EQ(kvTreeDelete(t, &k), KVTREE_OK) << k;
      model.erase(k);
      const Checked c = check(t);
      ASSERT_EQ(c.items, std::vector<int>(model.begin(), model.end())) << "after deleting " << k;
    }
    kvTreeDestroy(&t);
  }
}

TEST_F(KvTreeTest, RandomSequencesMatchStdSet) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    kvTree* t = nullptr;
    ASSERT_EQ(kvTreeCreate(&t, compareInts), KVTREE_OK);
    std::set<int> model;
    std::mt19937 rng(seed);
    // With 64 keys the tree fills up and duplicates and successful deletions are common; with 400
    // it grows larger and more keys are missing. Both stay within the 1000 records.
    const int range = seed % 2 ? 64 : 400;
    for (int op = 0; op < 1500; ++op) {
      int k = static_cast<int>(rng() % range);
      // Two of three operations on average are insertions, so the tree tends to fill up. The model
      // is changed in the same step, and its own result gives the status to expect.
      if (rng() % 3) {
        const int st = kvTreeInsert(t, &values[k]);
        ASSERT_EQ(st, model.insert(k).second ? KVTREE_OK : KVTREE_DUPLICATE);
      } else {
        const int st = kvTreeDelete(t, &k);
        ASSERT_EQ(st, model.erase(k) ? KVTREE_OK : KVTREE_NOTFOUND);
      }
      // Walking the tree after every operation would be slow, so it is done on every seventh. Once
      // something has failed it is done at once, and the next line then stops with the seed and
      // operation.
      if (op % 7 == 0 || ::testing::Test::HasFailure()) {
        const Checked c = check(t);
        ASSERT_FALSE(::testing::Test::HasFailure()) << "seed " << seed << " op " << op;
        ASSERT_EQ(c.items, std::vector<int>(model.begin(), model.end()));
      }
    }
    // Drain in random order.
    std::vector<int> rest(model.begin(), model.end());
    std::shuffle(rest.begin(), rest.end(), rng);
    for (int k : rest) {
      ASSERT_EQ(kvTreeDelete(t, &k), KVTREE_OK);
      // Run even after the last deletion: a null root is accepted, and the count must then be 0.
      check(t);
    }
    EXPECT_EQ(t->root, nullptr);
    kvTreeDestroy(&t);
  }
}

TEST_F(KvTreeTest, NextAndPrevFollowKeysInOrAbsentFromTheTree) {
  void* item = &values[999];
  int key = 5;
  // Stepping in an empty tree is an error, whereas stepping past either end of a filled one
  // succeeds with a null item, as the cases below show.
  EXPECT_EQ(kvTreeNext(tree, &key, &item), KVTREE_BADARG);
  EXPECT_EQ(kvTreePrev(tree, &key, &item), KVTREE_BADARG);
  insertAll({10, 20, 30, 40});
  struct {
    int key;
    int next;  // -1: null
    int prev;
  } cases[] = {{5, 10, -1}, {10, 20, -1}, {15, 20, 10}, {30, 40, 20}, {40, -1, 30}, {45, -1, 40}};
  for (const auto& c : cases) {
    // Forgetting both remembered positions makes each call search from the root, so the result
    // does not depend on the call before it.
    tree->pos[0] = tree->pos[1] = kvTreePos{nullptr, nullptr};
    EXPECT_EQ(kvTreeNext(tree, &c.key, &item), KVTREE_OK);
    EXPECT_EQ(item, c.next < 0 ? nullptr : &values[c.next]) << "next of " << c.key;
    tree->pos[0] = tree->pos[1] = kvTreePos{nullptr, nullptr};
    EXPECT_EQ(kvTreePrev(tree, &c.key, &item), KVTREE_OK);
    EXPECT_EQ(item, c.prev < 0 ? nullptr : &values[c.prev]) << "prev of " << c.key;
  }
}

TEST_F(KvTreeTest, OrderedLoopCostsOneCompareAPerStep) {
  std::vector<int> keys(200);
  // 37 and 200 share no factor, so this gives every number from 0 to 199 exactly once, in a
  // scattered order.
  for (int i = 0; i < 200; ++i) keys[i] = (i * 37) % 200;
  for (int k : keys) ASSERT_EQ(kvTreeInsert(tree, &values[k]), KVTREE_OK);

  gCompares = 0;
  std::vector<int> seen;
  void* item = nullptr;
  kvTreeFirst(tree, &item);
  EXPECT_EQ(tree->pos[0].item, item);  // First remembers its position
  while (item) {
    seen.push_back(*static_cast<int*>(item));
    // The item is both the key and the output. The key pointer is passed by value, so overwriting
    // item does not disturb the call.
    ASSERT_EQ(kvTreeNext(tree, item, &item), KVTREE_OK);
  }
  EXPECT_EQ(seen.size(), 200u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  // First compares nothing, and each of the 200 Next calls, including the one that runs off the
  // end, compares once.
  EXPECT_EQ(gCompares, 200);  // the remembered position matches at the first compare
  // Running off the end frees the entry, so that a later loop can be remembered in it.
  EXPECT_EQ(tree->pos[0].item, nullptr);

  // Backwards from Last, the same way.
  gCompares = 0;
  int steps = 0;
  for (kvTreeLast(tree, &item); item; kvTreePrev(tree, item, &item)) ++steps;
  EXPECT_EQ(steps, 200);
  EXPECT_EQ(gCompares, 200);
}

TEST_F(KvTreeTest, TwoLoopsAtOnceAndAThirdThatFallsBackToSearching) {
  for (int k = 0; k < 50; ++k) ASSERT_EQ(kvTreeInsert(tree, &values[k * 2]), KVTREE_OK);
  void* a = nullptr;
  void* b = nullptr;
  void* c = nullptr;
  kvTreeFirst(tree, &a);
  kvTreeLast(tree, &b);
  // The tree remembers two positions at most. This loop shares its first item with a, but soon has
  // to search, and must still see all the items in order.
  kvTreeFirst(tree, &c);  // both entries taken: not remembered
  EXPECT_EQ(tree->pos[0].item, a);
  EXPECT_EQ(tree->pos[1].item, b);
  std::vector<int> up, down, third;
  while (a || b || c) {
    if (a) {
      up.push_back(*static_cast<int*>(a));
      kvTreeNext(tree, a, &a);
    }
    if (b) {
      down.push_back(*static_cast<int*>(b));
      kvTreePrev(tree, b, &b);
    }
    if (c) {
      third.push_back(*static_cast<int*>(c));
      kvTreeNext(tree, c, &c);
    }
  }
  std::vector<int> want;
  for (int k = 0; k < 50; ++k) want.push_back(k * 2);
  EXPECT_EQ(up, want);
  EXPECT_EQ(third, want);
  std::reverse(want.begin(), want.end());
  EXPECT_EQ(down, want);
}

TEST_F(KvTreeTest, DeletingTheRememberedItemForgetsItsPosition) {
  insertAll({1, 2, 3, 4});
  void* item = nullptr;
  kvTreeFirst(tree, &item);
  int key = 1;
  ASSERT_EQ(kvTreeDelete(tree, &key), KVTREE_OK);
  // The position held the node just deleted, so keeping it would leave a dangling pointer for the
  // next step.
  EXPECT_EQ(tree->pos[0].item, nullptr);
  // The key is gone: Next searches and gives the first item after it.
  EXPECT_EQ(kvTreeNext(tree, &key, &item), KVTREE_OK);
  EXPECT_EQ(item, &values[2]);
  // Tree now {2, 3, 4} with 3 at the root. Remember 2, then delete 3: the node of 2 takes
  // the root's place, and stepping from the remembered position still gives 4.
  ASSERT_EQ(*static_cast<int*>(tree->root->item), 3);
  // The call above left a position behind; with both entries empty, the next one is remembered in
  // the first entry, which the checks below read.
  tree->pos[0] = tree->pos[1] = kvTreePos{nullptr, nullptr};
  EXPECT_EQ(kvTreeNext(tree, &key, &item), KVTREE_OK);
  EXPECT_EQ(item, &values[2]);
  key = 3;
  ASSERT_EQ(kvTreeDelete(tree, &key), KVTREE_OK);
  // Compares node addresses: the node itself was moved to the root, rather than its item being
  // copied, which is why the remembered pointer still holds.
  EXPECT_EQ(tree->pos[0].node, tree->root);
  EXPECT_EQ(kvTreeNext(tree, &values[2], &item), KVTREE_OK);
  EXPECT_EQ(item, &values[4]);
  EXPECT_EQ(check(tree).items, (std::vector<int>{2, 4}));
}

TEST_F(KvTreeTest, VisitorStopValueEndsTheWalk) {
  insertAll({4, 2, 6, 1, 3, 5, 7});
  // Static so that the lambda can use it without a capture. A static outlives the test body, hence
  // the clear before use.
  static std::vector<int> visited;
  visited.clear();
  EXPECT_EQ(kvTreeForEach(tree,
                          [](void* item) {
                            visited.push_back(*static_cast<int*>(item));
                            // Zero continues the walk; any other value ends it and becomes the
                            // result of kvTreeForEach, here 5 after the third item.
                            return visited.size() == 3 ? 5 : 0;
                          }),
            5);
  EXPECT_EQ(visited, (std::vector<int>{1, 2, 3}));

  std::vector<int> all;
  EXPECT_EQ(kvTreeForEachWithData(
                tree,
                [](void* item, void* data) {
                  static_cast<std::vector<int>*>(data)->push_back(*static_cast<int*>(item));
                  return 0;
                },
                &all),
            0);
  EXPECT_EQ(all, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(KvTreeTest, ClearAndDestroyFreeItemsAfterTheirSubtrees) {
  insertAll({4, 2, 6, 1, 3, 5, 7});
  static std::vector<int> order;
  order.clear();
  EXPECT_EQ(kvTreeClear(tree,
                        [](void* item) {
                          order.push_back(*static_cast<int*>(item));
                          return 1;  // not looked at
                        }),
            KVTREE_OK);
  // Both subtrees come before their parent, so the root 4 is last. The list has all seven items
  // although the callback returned 1, which would have ended a kvTreeForEach walk.
  EXPECT_EQ(order, (std::vector<int>{1, 3, 2, 5, 7, 6, 4}));
  EXPECT_EQ(tree->root, nullptr);
  EXPECT_EQ(tree->count, 0);
  insertAll({9});  // the tree stays usable
  EXPECT_EQ(check(tree).items, (std::vector<int>{9}));

  // Items from the pool freed with vekFree (the sanitizer build reports leaks and bad frees).
  kvTree* owned = nullptr;
  ASSERT_EQ(kvTreeCreate(&owned, compareInts), KVTREE_OK);
  for (int k = 0; k < 20; ++k) {
    int* v = static_cast<int*>(vekMalloc(sizeof(int)));
    *v = k;
    ASSERT_EQ(kvTreeInsert(owned, v), KVTREE_OK);
  }
  EXPECT_EQ(kvTreeDestroyFreeItems(&owned), KVTREE_OK);
  EXPECT_EQ(owned, nullptr);

  static int destroyed = 0;
  destroyed = 0;
  ASSERT_EQ(kvTreeCreate(&owned, compareInts), KVTREE_OK);
  for (int k = 0; k < 5; ++k) ASSERT_EQ(kvTreeInsert(owned, &values[k]), KVTREE_OK);
  EXPECT_EQ(kvTreeDestroyWithItems(&owned, [](void*) { return ++destroyed, 0; }), KVTREE_OK);
  EXPECT_EQ(destroyed, 5);
  EXPECT_EQ(owned, nullptr);
  // A pointer that is already null is accepted, unlike a null address of the pointer, which is a
  // bad argument.
  EXPECT_EQ(kvTreeDestroy(&owned), KVTREE_OK);  // already gone: nothing to do
}

TEST_F(KvTreeTest, CompareFailureIsReturnedUnchanged) {
  insertAll({10, 20, 30});
  gFailOn = 15;
  int key = 15;
  void* item = nullptr;
  // The first comparison, with the root, already fails, so each of these calls ends before it has
  // changed anything.
  EXPECT_EQ(kvTreeFind(tree, &key, &item), 77);
  EXPECT_EQ(kvTreeNext(tree, &key, &item), 77);
  EXPECT_EQ(kvTreeDelete(tree, &key), 77);
  int fails = 15;
  EXPECT_EQ(kvTreeInsert(tree, &fails), 77);
  gFailOn = -1;
  EXPECT_EQ(check(tree).items, (std::vector<int>{10, 20, 30}));
}

TEST_F(KvTreeTest, BadArgumentsReportAndReturn) {
  int key = 1;
  void* item = nullptr;
  int count = 0;
  const auto visit = [](void*) { return 0; };
  testing::internal::CaptureStderr();
  // The calls run while the error stream is captured, and the results are judged only after it is
  // restored, so that failure messages are not swallowed.
  const int results[] = {kvTreeCreate(nullptr, compareInts), kvTreeInsert(nullptr, &key),
                         kvTreeInsert(tree, nullptr),        kvTreeDelete(nullptr, &key),
                         kvTreeDelete(tree, nullptr),        kvTreeFind(tree, &key, nullptr),
                         kvTreeFind(nullptr, &key, &item),   kvTreeNext(tree, nullptr, &item),
                         kvTreePrev(nullptr, &key, &item),   kvTreeFirst(nullptr, &item),
                         kvTreeLast(tree, nullptr),          kvTreeCount(nullptr, &count),
                         kvTreeForEach(nullptr, visit),      kvTreeForEach(tree, nullptr),
                         kvTreeClear(nullptr, nullptr),      kvTreeDestroy(nullptr)};
  const std::string err = testing::internal::GetCapturedStderr();
  for (int r : results) EXPECT_EQ(r, KVTREE_BADARG);
  EXPECT_NE(err.find("Returned on Assertion Failure:"), std::string::npos);
  // Set to something other than null first, so that the null below proves that kvTreeFirst wrote
  // it.
  item = &key;
  EXPECT_EQ(kvTreeFirst(tree, &item), KVTREE_OK);
  EXPECT_EQ(item, nullptr);  // empty tree
}

// The node list reads ZKSYS_KVMEMLIST_RECYCLE once per process, so each setting runs in a
// fresh process. Exit status 10: a freed node went back to the pool; 20: it was kept on the
// list and the next insertion reused it.
int nodeFate(const char* setting) {
  // Must come before any tree call that gives a node back, since the setting is not read again
  // afterwards.
  if (setting) {
    setenv("ZKSYS_KVMEMLIST_RECYCLE", setting, 1);
  } else {
    unsetenv("ZKSYS_KVMEMLIST_RECYCLE");
  }
  static int a = 1, b = 2;
  kvTree* t = nullptr;
  kvTreeCreate(&t, compareInts);
  kvTreeInsert(t, &a);
  kvTreeNode* node = t->root;
  // Taken while the node is in use. One less after the deletion means the node went back to the
  // pool; an unchanged number means that something still holds it.
  const int inUse = vekMemPageInUse(node);
  kvTreeDelete(t, &a);
  const bool toPool = vekMemPageInUse(node) == inUse - 1;
  kvTreeInsert(t, &b);
  const bool reused = t->root == node;
  kvTreeDestroy(&t);
  if (toPool) return 10;
  return reused ? 20 : 30;
}

TEST(KvNodeList, RecycleSettingIsReadOnFirstGiveBack) {
  // In this style the child starts the test program anew instead of continuing a copy of this
  // process, so a setting read by earlier tests is not carried over.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct {
    const char* setting;
    // Text that is not a number acts like 0, a nonzero number like 1, and an unset variable also
    // keeps nodes for reuse.
    int status;
  } cases[] = {{"0", 10}, {"abc", 10}, {"1", 20}, {"7", 20}, {nullptr, 20}};
  for (const auto& c : cases) {
    EXPECT_EXIT(std::exit(nodeFate(c.setting)), testing::ExitedWithCode(c.status), "")
        << (c.setting ? c.setting : "(unset)");
  }
}

// The node freed by deleting 2 is followed by its address. If the refused duplicate did not return
// it to the list, inserting 3 would get a different node and the child would exit with 1.
TEST_F(KvTreeTest, DuplicateGivesItsNodeBackToTheList) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        unsetenv("ZKSYS_KVMEMLIST_RECYCLE");
        insertAll({1, 2});
        kvTreeNode* freed = tree->root->right;  // the node of 2
        kvTreeDelete(tree, &values[2]);
        kvTreeInsert(tree, &values[1]);  // takes that node and gives it back
        kvTreeInsert(tree, &values[3]);
        std::exit(tree->root->right == freed ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
