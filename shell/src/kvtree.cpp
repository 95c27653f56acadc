// kvTree: height-balanced search tree whose empty child links are threads to the in-order
// neighbours, so ordered walks and single steps need neither a stack nor parent links.
#include "shell/kvtree.h"

#include <cstdlib>

#include "shell/vekerror.h"
#include "shell/vekmem.h"

static_assert(sizeof(kvTreeNode) == 32);

namespace {

constexpr char kChild = 'c';
constexpr char kThread = 't';
constexpr int kBefore = 0;
constexpr int kEqual = 1;
constexpr int kAfter = 2;

// One free-node list for all trees of the process; freed nodes are kept for reuse unless
// ZKSYS_KVMEMLIST_RECYCLE says 0. Not locked: trees are used from one thread at a time.
struct kvNodeList {
  size_t nodeSize;
  void* head;   // free nodes, linked through their first word
  int recycle;  // -1 until the first give-back reads the environment
};
constinit kvNodeList* gNodeList = nullptr;
constinit kvNodeList gNodeListStore = {0, nullptr, -1};

void makeNodeList() {
  if (gNodeList) return;
  gNodeListStore.nodeSize = sizeof(kvTreeNode) < 8 ? 8 : sizeof(kvTreeNode);
  gNodeList = &gNodeListStore;
}

kvTreeNode* takeNode(void* item) {
  makeNodeList();
  void* raw = gNodeList->head;
  if (raw) {
    // The next free node is wanted by the next take: fetched ahead, a long run of takes does
    // not wait on each node of the list in turn.
    void* next = *static_cast<void**>(raw);
    gNodeList->head = next;
    if (next) __builtin_prefetch(next, 1);
  } else {
    raw = vekMalloc(gNodeList->nodeSize);
    if (!raw) return nullptr;
  }
  auto* node = static_cast<kvTreeNode*>(raw);
  node->left = node->right = nullptr;
  node->balance = 0;
  node->leftKind = node->rightKind = kThread;
  node->item = item;
  return node;
}

void giveNode(kvTreeNode* node) {
  makeNodeList();
  if (gNodeList->recycle < 0) {
    // Unset means on; any value that does not read as a non-zero number means off.
    const char* v = std::getenv("ZKSYS_KVMEMLIST_RECYCLE");
    gNodeList->recycle = (!v || std::strtol(v, nullptr, 10) != 0) ? 1 : 0;
  }
  if (gNodeList->recycle) {
    *reinterpret_cast<void**>(node) = gNodeList->head;
    gNodeList->head = node;
  } else {
    vekFree(node);
  }
}

int badArg() {
  VEK_ARGCHECK_REPORT();
  return KVTREE_BADARG;
}

kvTreeNode* leftmost(kvTreeNode* n) {
  while (n->leftKind == kChild) n = n->left;
  return n;
}

kvTreeNode* rightmost(kvTreeNode* n) {
  while (n->rightKind == kChild) n = n->right;
  return n;
}

kvTreeNode* successor(kvTreeNode* n) {
  return n->rightKind == kChild ? leftmost(n->right) : n->right;
}

kvTreeNode* predecessor(kvTreeNode* n) {
  return n->leftKind == kChild ? rightmost(n->left) : n->left;
}

int max0(int v) {
  return v > 0 ? v : 0;
}
int min0(int v) {
  return v < 0 ? v : 0;
}

// Brings the left child of *link up. When that child has no right subtree, the old top's
// left link becomes a thread to it and the child's right thread becomes a child link.
void rotateRight(kvTreeNode** link) {
  kvTreeNode* p = *link;
  kvTreeNode* l = p->left;
  if (l->rightKind == kChild) {
    p->left = l->right;
  } else {
    p->left = l;
    p->leftKind = kThread;
  }
  l->right = p;
  l->rightKind = kChild;
  *link = l;
  p->balance = static_cast<int16_t>(p->balance - 1 - max0(l->balance));
  l->balance = static_cast<int16_t>(l->balance - 1 + min0(p->balance));
}

void rotateLeft(kvTreeNode** link) {
  kvTreeNode* p = *link;
  kvTreeNode* r = p->right;
  if (r->leftKind == kChild) {
    p->right = r->left;
  } else {
    p->right = r;
    p->rightKind = kThread;
  }
  r->left = p;
  r->leftKind = kChild;
  *link = r;
  p->balance = static_cast<int16_t>(p->balance + 1 - min0(r->balance));
  r->balance = static_cast<int16_t>(r->balance + 1 + max0(p->balance));
}

// Whether the subtree under n would become lower when its left (or right) side does.
bool staysAsHigh(const kvTreeNode* n, bool leftShrinks) {
  if (n->balance == 0) return true;
  if (leftShrinks) return n->balance < 0 && n->right->balance == 0;
  return n->balance > 0 && n->left->balance == 0;
}

void remember(kvTree* tree, kvTreeNode* node) {
  for (kvTreePos& e : tree->pos) {
    if (!e.item) {
      e.node = node;
      e.item = node->item;
      return;
    }
  }
}

void forgetAll(kvTree* tree) {
  for (kvTreePos& e : tree->pos) e = kvTreePos{nullptr, nullptr};
}

// Frees a subtree after its two subtrees, left first, each item just before its node. A node's
// item and its children's are fetched when the walk reaches it, ahead of their release.
void freeSubtree(kvTreeNode* n, bool items, kvTreeDestructor destroy) {
  if (items) {
    if (n->item) __builtin_prefetch(n->item, 1);
    if (n->leftKind == kChild && n->left->item) __builtin_prefetch(n->left->item, 1);
    if (n->rightKind == kChild && n->right->item) __builtin_prefetch(n->right->item, 1);
  }
  if (n->leftKind == kChild) freeSubtree(n->left, items, destroy);
  if (n->rightKind == kChild) freeSubtree(n->right, items, destroy);
  if (items && n->item) {
    if (destroy) {
      (void)destroy(n->item);
    } else {
      vekFree(n->item);
    }
  }
  giveNode(n);
}

void freeAll(kvTree* tree, bool items, kvTreeDestructor destroy) {
  if (tree->root) freeSubtree(tree->root, items, destroy);
  tree->root = nullptr;
  tree->count = 0;
  forgetAll(tree);
}

// Entry of the position memory whose item equals the key, or null; *status gets a
// failure of the compare callback.
kvTreePos* findPosition(kvTree* tree, const void* key, int* status) {
  for (kvTreePos& e : tree->pos) {
    if (!e.item) continue;
    int dir = -1;
    if ((*status = tree->compare(key, e.item, &dir)) != 0) return nullptr;
    if (dir == kEqual) return &e;
  }
  return nullptr;
}

// Least node ordering after the key (greatest before it when `after` is false).
int searchNeighbour(kvTree* tree, const void* key, bool after, kvTreeNode** out) {
  kvTreeNode* best = nullptr;
  kvTreeNode* n = tree->root;
  while (n) {
    int dir = -1;
    if (int st = tree->compare(key, n->item, &dir)) return st;
    if (dir == kEqual) {
      best = after ? successor(n) : predecessor(n);
      break;
    }
    if (dir == kBefore) {
      if (after) best = n;
      if (n->leftKind != kChild) break;
      n = n->left;
    } else {
      if (!after) best = n;
      if (n->rightKind != kChild) break;
      n = n->right;
    }
  }
  *out = best;
  return KVTREE_OK;
}

// In-order walk along child links and threads; stops at the first non-zero visit result.
template <typename Visit>
int walkInOrder(kvTree* tree, Visit visit) {
  kvTreeNode* n = tree->root;
  bool viaChild = true;  // the root counts as reached through a child link
  while (n) {
    if (viaChild) n = leftmost(n);
    if (int r = visit(n->item)) return r;
    viaChild = n->rightKind == kChild;
    n = n->right;
  }
  return KVTREE_OK;
}

int step(kvTree* tree, const void* key, void** item, bool after) {
  if (!tree || !key || !item) return badArg();
  if (!tree->root) return KVTREE_BADARG;
  int st = KVTREE_OK;
  kvTreePos* e = findPosition(tree, key, &st);
  if (st) return st;
  kvTreeNode* result;
  if (e) {
    kvTreeNode* from = e->node;
    *e = kvTreePos{nullptr, nullptr};
    result = after ? successor(from) : predecessor(from);
  } else if ((st = searchNeighbour(tree, key, after, &result)) != 0) {
    return st;
  }
  *item = result ? result->item : nullptr;
  if (result) remember(tree, result);
  return KVTREE_OK;
}

}  // namespace

int kvTreeCreate(kvTree** tree, kvTreeCompare compare) {
  if (!tree || !compare) return badArg();
  makeNodeList();
  auto* t = static_cast<kvTree*>(vekMalloc(sizeof(kvTree)));
  if (!t) return KVTREE_NOMEM;
  t->root = nullptr;
  t->compare = compare;
  forgetAll(t);
  t->count = 0;
  *tree = t;
  return KVTREE_OK;
}

int kvTreeInsert(kvTree* tree, void* item) {
  if (!tree || !item) return badArg();
  kvTreeNode* node = takeNode(item);
  if (!node) return KVTREE_NOMEM;
  if (!tree->root) {
    tree->root = node;
    tree->count = 1;
    return KVTREE_OK;
  }

  // Walk down; the link to the deepest node with a lean is where balance may break.
  kvTreeNode** fixLink = nullptr;
  kvTreeNode** link = &tree->root;
  for (;;) {
    kvTreeNode* n = *link;
    if (n->balance != 0) fixLink = link;
    int dir = -1;
    if (int st = tree->compare(item, n->item, &dir)) {
      giveNode(node);
      return st;
    }
    if (dir == kEqual) {
      giveNode(node);
      return KVTREE_DUPLICATE;
    }
    if (dir == kBefore) {
      if (n->leftKind == kChild) {
        link = &n->left;
        continue;
      }
      node->left = n->left;  // takes over the parent's predecessor thread
      node->right = n;
      n->left = node;
      n->leftKind = kChild;
    } else {
      if (n->rightKind == kChild) {
        link = &n->right;
        continue;
      }
      node->right = n->right;  // takes over the parent's successor thread
      node->left = n;
      n->right = node;
      n->rightKind = kChild;
    }
    break;
  }
  ++tree->count;

  // Balances from the rebalancing point down to the new node.
  if (!fixLink) fixLink = &tree->root;
  for (kvTreeNode* n = *fixLink; n != node;) {
    int dir = -1;
    if (int st = tree->compare(item, n->item, &dir)) return st;
    if (dir == kBefore) {
      ++n->balance;
      n = n->left;
    } else {
      --n->balance;
      n = n->right;
    }
  }

  kvTreeNode* a = *fixLink;
  if (a->balance == 2) {
    if (a->left->balance != 1) rotateLeft(&a->left);
    rotateRight(fixLink);
  } else if (a->balance == -2) {
    if (a->right->balance != -1) rotateRight(&a->right);
    rotateLeft(fixLink);
  }
  return KVTREE_OK;
}

namespace {

// The last node of a non-empty tree, and the link to the deepest node with a lean on the
// way down the right spine (the rebalancing point of an append), or null.
kvTreeNode* lastNode(kvTree* tree, kvTreeNode*** fixLink) {
  *fixLink = nullptr;
  kvTreeNode** link = &tree->root;
  for (;;) {
    kvTreeNode* last = *link;
    if (last->balance != 0) *fixLink = link;
    if (last->rightKind != kChild) return last;
    link = &last->right;
  }
}

// Links a node as the right child of the last node and rebalances, as an insertion of its
// item would.
void appendNode(kvTree* tree, kvTreeNode* node, kvTreeNode* last, kvTreeNode** fixLink) {
  node->right = last->right;  // takes over the parent's successor thread
  node->left = last;
  last->right = node;
  last->rightKind = kChild;
  ++tree->count;
  if (!fixLink) fixLink = &tree->root;
  for (kvTreeNode* n = *fixLink; n != node; n = n->right) --n->balance;
  kvTreeNode* a = *fixLink;
  if (a->balance == -2) {
    if (a->right->balance != -1) rotateRight(&a->right);
    rotateLeft(fixLink);
  }
}

// Links the next n nodes of a chain (linked through their right links, `cursor` at the first)
// as a balanced subtree; `prev` is the node before them in order and becomes their last one.
// The subtree's height goes to *height.
kvTreeNode* buildBalanced(kvTreeNode*& cursor, int32_t n, kvTreeNode*& prev, int* height) {
  if (n == 0) {
    *height = 0;
    return nullptr;
  }
  int hl = 0, hr = 0;
  kvTreeNode* left = buildBalanced(cursor, n / 2, prev, &hl);
  kvTreeNode* n0 = cursor;
  if (n0->left) __builtin_prefetch(n0->left, 1);  // a later node of the chain
  cursor = n0->right;
  n0->left = left ? left : prev;
  n0->leftKind = left ? kChild : kThread;
  prev = n0;
  kvTreeNode* right = buildBalanced(cursor, n - n / 2 - 1, prev, &hr);
  n0->right = right ? right : cursor;  // no right subtree: the thread to the next node
  n0->rightKind = right ? kChild : kThread;
  n0->balance = static_cast<int16_t>(hl - hr);
  *height = 1 + (hl > hr ? hl : hr);
  return n0;
}

}  // namespace

int kvTreeInsertLast(kvTree* tree, void* item) {
  if (!tree || !item) return badArg();
  if (!tree->root) return kvTreeInsert(tree, item);
  // Down the right spine to the last node; the insertion's walk would take the same path.
  kvTreeNode** fixLink = nullptr;
  kvTreeNode* last = lastNode(tree, &fixLink);
  int dir = -1;
  if (int st = tree->compare(item, last->item, &dir)) return st;
  if (dir == kEqual) return KVTREE_DUPLICATE;
  if (dir != kAfter) return KVTREE_NOT_LAST;
  kvTreeNode* node = takeNode(item);
  if (!node) return KVTREE_NOMEM;
  appendNode(tree, node, last, fixLink);
  return KVTREE_OK;
}

kvTreeNode* kvTreeTakeNode(void* item) { return item ? takeNode(item) : nullptr; }

int kvTreeAppendChain(kvTree* tree, kvTreeNode* first, int32_t n) {
  if (!tree || n < 0 || (n > 0 && !first)) return badArg();
  if (n == 0) return KVTREE_OK;
  if (!tree->root) {
    kvTreeNode* cursor = first;
    kvTreeNode* prev = nullptr;
    int height = 0;
    tree->root = buildBalanced(cursor, n, prev, &height);
    prev->right = nullptr;  // the last node's successor thread
    tree->count = n;
    return KVTREE_OK;
  }
  for (kvTreeNode* node = first; n > 0; --n) {
    kvTreeNode* next = node->right;
    kvTreeNode** fixLink = nullptr;
    kvTreeNode* last = lastNode(tree, &fixLink);
    appendNode(tree, node, last, fixLink);
    node = next;
  }
  return KVTREE_OK;
}

int kvTreeDelete(kvTree* tree, const void* key) {
  if (!tree || !key) return badArg();
  if (!tree->root) return KVTREE_NOTFOUND;

  // Find the node; the link to the deepest node whose subtree keeps its height is where
  // the rebalancing starts.
  kvTreeNode** start = &tree->root;
  kvTreeNode** linkD = &tree->root;
  kvTreeNode* parentD = nullptr;
  kvTreeNode* d = tree->root;
  for (;;) {
    int dir = -1;
    if (int st = tree->compare(key, d->item, &dir)) return st;
    if (dir == kEqual) break;
    const bool left = dir == kBefore;
    if ((left ? d->leftKind : d->rightKind) != kChild) return KVTREE_NOTFOUND;
    if (staysAsHigh(d, left)) start = linkD;
    parentD = d;
    linkD = left ? &d->left : &d->right;
    d = *linkD;
  }

  kvTreeNode* moved = nullptr;      // node put in d's place
  kvTreeNode* parentGap = nullptr;  // parent of the place where a node was unlinked
  if (d->leftKind == kChild) {
    // The in-order predecessor takes d's place.
    if (staysAsHigh(d, true)) start = linkD;
    kvTreeNode** link = &d->left;
    kvTreeNode* q = d;
    kvTreeNode* p = d->left;
    while (p->rightKind == kChild) {
      if (staysAsHigh(p, false)) start = link;
      q = p;
      link = &p->right;
      p = p->right;
    }
    if (q != d) {
      if (p->leftKind == kChild) {
        q->right = p->left;
      } else {
        q->right = p;
        q->rightKind = kThread;
      }
      p->left = d->left;
      p->leftKind = kChild;
      parentGap = q;
    }
    p->right = d->right;
    p->rightKind = d->rightKind;
    p->balance = d->balance;
    if (d->rightKind == kChild) leftmost(d->right)->left = p;
    *linkD = p;
    moved = p;
    if (q == d) parentGap = p;
  } else if (d->rightKind == kChild) {
    // The in-order successor takes d's place.
    if (staysAsHigh(d, false)) start = linkD;
    kvTreeNode** link = &d->right;
    kvTreeNode* q = d;
    kvTreeNode* p = d->right;
    while (p->leftKind == kChild) {
      if (staysAsHigh(p, true)) start = link;
      q = p;
      link = &p->left;
      p = p->left;
    }
    if (q != d) {
      if (p->rightKind == kChild) {
        q->left = p->right;
      } else {
        q->left = p;
        q->leftKind = kThread;
      }
      p->right = d->right;
      p->rightKind = kChild;
      parentGap = q;
    }
    p->left = d->left;  // d has no left child: its predecessor thread
    p->leftKind = kThread;
    p->balance = d->balance;
    *linkD = p;
    moved = p;
    if (q == d) parentGap = p;
  } else if (!parentD) {
    tree->root = nullptr;
  } else {
    if (linkD == &parentD->left) {
      parentD->left = d->left;
      parentD->leftKind = kThread;
    } else {
      parentD->right = d->right;
      parentD->rightKind = kThread;
    }
    parentGap = parentD;
  }
  // Links inside d now live in the node that took its place.
  if (moved) {
    if (start == &d->left) start = &moved->left;
    if (start == &d->right) start = &moved->right;
  }

  for (kvTreePos& e : tree->pos) {
    if (e.item && (e.node == d || e.item == d->item)) e = kvTreePos{nullptr, nullptr};
  }

  int status = KVTREE_OK;
  if (parentGap) {
    // The path to the gap is found by the unlinked node's item; meanwhile the moved node
    // carries d's item so that the path through d's old place is found too.
    void* pathKey = moved ? moved->item : d->item;
    if (moved) moved->item = d->item;
    kvTreeNode** link = start;
    for (;;) {
      kvTreeNode* n = *link;
      int dir = -1;
      if ((status = tree->compare(pathKey, n->item, &dir)) != 0) break;
      if (dir == kEqual) break;  // only an inconsistent compare callback gets here
      const bool left = dir == kBefore;
      kvTreeNode** next = left ? &n->left : &n->right;
      const bool last = n == parentGap;
      if (left) {
        if (n->balance >= 0) {
          --n->balance;
        } else {
          n->balance = -2;
          if (n->right->balance == 1) rotateRight(&n->right);
          rotateLeft(link);
        }
      } else {
        if (n->balance <= 0) {
          ++n->balance;
        } else {
          n->balance = 2;
          if (n->left->balance == -1) rotateLeft(&n->left);
          rotateRight(link);
        }
      }
      if (last) break;
      link = next;
    }
    if (moved) moved->item = pathKey;
  }

  giveNode(d);
  --tree->count;
  return status;
}

int kvTreeFind(kvTree* tree, const void* key, void** item) {
  if (!tree || !key || !item) return badArg();
  for (kvTreeNode* n = tree->root; n;) {
    int dir = -1;
    if (int st = tree->compare(key, n->item, &dir)) return st;
    if (dir == kEqual) {
      *item = n->item;
      return KVTREE_OK;
    }
    if (dir == kBefore) {
      if (n->leftKind != kChild) break;
      n = n->left;
    } else {
      if (n->rightKind != kChild) break;
      n = n->right;
    }
  }
  return KVTREE_NOTFOUND;
}

int kvTreeFirst(kvTree* tree, void** item) {
  if (!tree || !item) return badArg();
  *item = nullptr;
  if (tree->root) {
    kvTreeNode* n = leftmost(tree->root);
    *item = n->item;
    remember(tree, n);
  }
  return KVTREE_OK;
}

int kvTreeLast(kvTree* tree, void** item) {
  if (!tree || !item) return badArg();
  *item = nullptr;
  if (tree->root) {
    kvTreeNode* n = rightmost(tree->root);
    *item = n->item;
    remember(tree, n);
  }
  return KVTREE_OK;
}

int kvTreeNext(kvTree* tree, const void* key, void** item) {
  return step(tree, key, item, true);
}

int kvTreePrev(kvTree* tree, const void* key, void** item) {
  return step(tree, key, item, false);
}

int kvTreeCount(kvTree* tree, int* count) {
  if (!tree || !count) return badArg();
  *count = tree->count;
  return KVTREE_OK;
}

int kvTreeForEachWithData(kvTree* tree, kvTreeVisitorData visit, void* data) {
  if (!tree || !visit) return badArg();
  return walkInOrder(tree, [&](void* item) { return visit(item, data); });
}

int kvTreeForEach(kvTree* tree, kvTreeVisitor visit) {
  if (!tree || !visit) return badArg();
  return walkInOrder(tree, visit);
}

int kvTreeClear(kvTree* tree, kvTreeDestructor destroy) {
  if (!tree) return badArg();
  freeAll(tree, true, destroy);
  return KVTREE_OK;
}

int kvTreeDestroy(kvTree** tree) {
  if (!tree) return badArg();
  if (*tree) {
    freeAll(*tree, false, nullptr);
    vekFree(*tree);
    *tree = nullptr;
  }
  return KVTREE_OK;
}

int kvTreeDestroyWithItems(kvTree** tree, kvTreeDestructor destroy) {
  if (!tree) return badArg();
  if (*tree) {
    freeAll(*tree, true, destroy);
    vekFree(*tree);
    *tree = nullptr;
  }
  return KVTREE_OK;
}

int kvTreeDestroyFreeItems(kvTree** tree) {
  return kvTreeDestroyWithItems(tree, nullptr);
}
