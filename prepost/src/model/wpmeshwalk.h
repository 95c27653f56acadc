// Visits of the records of an analysis model in label order.
#pragma once

#include "model/wpmesh.h"

// f(node) for every node record of the model, in label order.
template <class F>
void wpForEachNode(wpMesh* model, F f) {
  for (int32_t i = 0; model->nodes && i < model->maxNodeNumber; ++i)
    if (iNodeP* n = model->nodes[i]) f(n);
}

// f(tet) for every tetrahedron record of the model, in label order.
template <class F>
void wpForEachTet(wpMesh* model, F f) {
  for (int32_t i = 0; model->tets && i < model->maxTetENumber; ++i)
    if (iTetEP* t = model->tets[i]) f(t);
}
