// The nodes of an analysis model in an order through space, for the passes whose results do not
// depend on the order in which they visit the nodes: visited so, the tetrahedra around the nodes
// of a stretch of the order are the same few, whatever the labels, so that an unstructured mesh
// (labels and records unrelated to the places) is walked with the locality of a structured one.
#pragma once

#include <cstdint>

#include "model/wpmesh.h"
#include "model/wpworkarray.h"

// The node slots (label - 1) holding a node, in the order of a Morton curve through the model's
// bounding box (ties by slot).
WpWorkArray<int32_t> wpNodesInSpaceOrder(const wpMesh* model);

// What a walk of `order` reads at the places after p, on its way in stages (an unstructured mesh
// has it anywhere): the record of the node four on, its list of tetrahedra three on, then
// two(t) for each tetrahedron of the node two on and, with `withOne`, one(t) for each of the
// node one on.
template <class Two, class One>
void wpFetchAlongOrder(const wpMesh* m, const WpWorkArray<int32_t>& order, int32_t p, Two two,
                       bool withOne, One one) {
  const int64_t places = static_cast<int64_t>(order.size());
  const auto node = [&](int64_t q) { return m->nodes[order[static_cast<size_t>(q)]]; };
  if (p + 4 < places) __builtin_prefetch(&node(p + 4)->tetCount);
  if (p + 3 < places) __builtin_prefetch(node(p + 3)->tets);
  if (p + 2 < places) {
    const iNodeP* n = node(p + 2);
    for (int32_t j = 0; j < n->tetCount; ++j)
      if (const iTetEP* t = n->tets[j]) two(t);
  }
  if (withOne && p + 1 < places) {
    const iNodeP* n = node(p + 1);
    for (int32_t j = 0; j < n->tetCount; ++j)
      if (const iTetEP* t = n->tets[j]) one(t);
  }
}
