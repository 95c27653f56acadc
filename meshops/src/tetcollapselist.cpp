// Collapse library: pointer lists (item, next), newest first, with items from the memory pool.
#include "shell/vekmem.h"
#include "tetcollapse_internal.h"

// Keeps singly linked lists of untyped pointers, in which a null head is the empty list. Functions
// that change a list return its new head, which the caller must store in place of the old one. The
// list owns its links but not the items, so removing or freeing releases links alone. A push that
// gets no memory returns the old list unchanged, without the item.
TetCollapseLink* TetCollapseListPush(void* item, TetCollapseLink* list) {
  auto* link = static_cast<TetCollapseLink*>(vekCalloc(1, sizeof(TetCollapseLink)));
  if (!link) return list;
  link->item = item;
  link->next = list;
  return link;
}

TetCollapseLink* TetCollapseListPushNonNull(void* item, TetCollapseLink* list) {
  return item ? TetCollapseListPush(item, list) : list;
}

// An item already present keeps its place. The search is linear, so adding many items this way
// costs quadratic time.
TetCollapseLink* TetCollapseListAddUnique(void* item, TetCollapseLink* list) {
  return TetCollapseListHas(list, item) ? list : TetCollapseListPush(item, list);
}

TetCollapseLink* TetCollapseListAddUniqueNonNull(void* item, TetCollapseLink* list) {
  return item ? TetCollapseListAddUnique(item, list) : list;
}

int TetCollapseListCount(const TetCollapseLink* list) {
  int n = 0;
  for (; list; list = list->next) ++n;
  return n;
}

int TetCollapseListHas(const TetCollapseLink* list, const void* item) {
  for (; list; list = list->next)
    if (list->item == item) return 1;
  return 0;
}

TetCollapseLink* TetCollapseListRemove(TetCollapseLink* list, const void* item) {
  // The remaining items are pushed, in list order, on a new list, so their order reverses. The
  // links are reused in place: the same order as rebuilding, without allocating.
  TetCollapseLink* out = nullptr;
  while (list) {
    TetCollapseLink* next = list->next;
    // Each link holding the item goes, not just the first: removing B from A, B, C, B gives C, A.
    if (list->item == item) {
      vekFree(list);
    } else {
      list->next = out;
      out = list;
    }
    list = next;
  }
  return out;
}

// The replacement goes to the head rather than to the old position, and it is added even if item
// was not in the list.
TetCollapseLink* TetCollapseListReplace(TetCollapseLink* list, const void* item,
                                        void* replacement) {
  return TetCollapseListPush(replacement, TetCollapseListRemove(list, item));
}

void TetCollapseListFree(TetCollapseLink* list) {
  while (list) {
    TetCollapseLink* next = list->next;
    vekFree(list);
    list = next;
  }
}

TetCollapseLink* TetCollapseTriangleListPush(TetCollapseTriangle* triangle, TetCollapseLink* list) {
  return TetCollapseListPush(triangle, list);
}

// Takes out the first match alone and keeps the order of the rest, unlike TetCollapseListRemove.
TetCollapseLink* TetCollapseTriangleListRemove(TetCollapseLink* list,
                                               const TetCollapseTriangle* triangle) {
  // Points at the link field to rewrite, so removing the head needs no separate case.
  TetCollapseLink** at = &list;
  while (*at && (*at)->item != triangle) at = &(*at)->next;
  if (*at) {
    TetCollapseLink* gone = *at;
    *at = gone->next;
    vekFree(gone);
  }
  return list;
}
