// kvTree: threaded AVL tree of caller records ordered by a compare callback, no duplicates.
#pragma once

#include <cstdint>

// Status values of every kvTree operation; other values come from the compare callback.
enum : int {
  KVTREE_OK = 0,
  KVTREE_NOMEM = 2,
  KVTREE_BADARG = 1001,
  KVTREE_NOTFOUND = 1002,
  KVTREE_DUPLICATE = 1003,
  KVTREE_NOT_LAST = 1004,  // kvTreeInsertLast only: the item does not order after the last
};

// Sets *dir to 0 when key orders before item, 1 when equal, 2 when after; returns 0 or an
// abort status.
using kvTreeCompare = int (*)(const void* key, const void* item, int* dir);
using kvTreeVisitor = int (*)(void* item);
using kvTreeVisitorData = int (*)(void* item, void* data);
using kvTreeDestructor = int (*)(void* item);

struct kvTreeNode {
  kvTreeNode* left;
  kvTreeNode* right;
  int16_t balance;
  char leftKind;   // 'c' child, 't' thread
  char rightKind;  // 'c' child, 't' thread
  void* item;
};

struct kvTreePos {
  kvTreeNode* node;
  void* item;
};

struct kvTree {
  kvTreeNode* root;
  kvTreeCompare compare;
  kvTreePos pos[2];
  int32_t count;
};

int kvTreeCreate(kvTree** tree, kvTreeCompare compare);
int kvTreeInsert(kvTree* tree, void* item);
// Inserts an item that orders after every item of the tree, for items that come in order: the
// tree becomes exactly what kvTreeInsert makes of it, with one comparison instead of one per
// level. 1004 (nothing changed) when the item does not order after the last one, 1003 when it
// equals it.
int kvTreeInsertLast(kvTree* tree, void* item);
// Appends in bulk, for items that come in order: kvTreeTakeNode gives a node holding an item
// (null when memory runs out); kvTreeAppendChain links a chain of n such nodes (from `first`
// on, each linked to the next through its right link), whose items order after one another
// and after every item of the tree, as its last ones. An empty tree is built balanced at once,
// in one step per node. A chain node's left link may hold a later node of the chain (a few
// on), which that build then fetches ahead of its turn; it is otherwise not read.
kvTreeNode* kvTreeTakeNode(void* item);
int kvTreeAppendChain(kvTree* tree, kvTreeNode* first, int32_t n);
int kvTreeDelete(kvTree* tree, const void* key);
int kvTreeFind(kvTree* tree, const void* key, void** item);
int kvTreeFirst(kvTree* tree, void** item);
int kvTreeLast(kvTree* tree, void** item);
int kvTreeNext(kvTree* tree, const void* key, void** item);
int kvTreePrev(kvTree* tree, const void* key, void** item);
int kvTreeCount(kvTree* tree, int* count);
int kvTreeForEach(kvTree* tree, kvTreeVisitor visit);
int kvTreeForEachWithData(kvTree* tree, kvTreeVisitorData visit, void* data);
int kvTreeClear(kvTree* tree, kvTreeDestructor destroy);
int kvTreeDestroy(kvTree** tree);
int kvTreeDestroyWithItems(kvTree** tree, kvTreeDestructor destroy);
int kvTreeDestroyFreeItems(kvTree** tree);
