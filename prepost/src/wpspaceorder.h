// The nodes of an analysis model in an order through space, for the passes whose results do not
// depend on the order in which they visit the nodes: visited so, the tetrahedra around the nodes
// of a stretch of the order are the same few, whatever the labels, so that an unstructured mesh
// (labels and records unrelated to the places) is walked with the locality of a structured one.
#pragma once

#include <cstdint>

#include "prepost/wpmesh.h"
#include "wpworkarray.h"

struct WpSpaceOrder {
  // The node slots (label - 1) holding a node, in the order of a Morton curve through the
  // model's bounding box (ties by slot).
  WpWorkArray<int32_t> slot;
  int32_t count = 0;
  // rank[label - 1]: the place of that slot's node in `slot`, -1 for an empty slot; made only
  // when asked for.
  WpWorkArray<int32_t> rank;
};

// The order of the model's nodes; with `withRank`, the ranks too.
WpSpaceOrder wpNodesInSpaceOrder(const wpMesh* model, bool withRank);
