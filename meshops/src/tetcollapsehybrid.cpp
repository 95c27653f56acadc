// Collapse library: recovery of hybrid-interface chains for hosts of mesh kind '1' (the node
// chains through the thickness where wedge layers meet the tetras become node pairs).
#include "shell/vekmem.h"
#include "tetcollapse_steps.h"

namespace {

// Turns node chains supplied by two registered callbacks into node pairs of the mesh. The
// callbacks sit in two file-wide pointers, and until both are set recovery makes no pairs.
// Recovery asks the first for the number of chains, has the second fill one flat buffer with host
// labels, and looks those labels up in mesh->nodeIndex, so it must run while that index is still
// alive. The two ends of a chain become a pair, and the nodes between them are attached to it.
TetCollapseHybridCountFn gCount = nullptr;
TetCollapseHybridChainsFn gChains = nullptr;

}  // namespace

void TetCollapseSetHybridInterfaceFunctions(TetCollapseHybridCountFn count,
                                            TetCollapseHybridChainsFn chains) {
  gCount = count;
  gChains = chains;
}

void TetCollapseHybridInterfaceFunctions(TetCollapseHybridCountFn* count,
                                         TetCollapseHybridChainsFn* chains) {
  if (count) *count = gCount;
  if (chains) *chains = gChains;
}

int TetCollapseRecoverHybridInterfaces(TetCollapseMesh* mesh, TetCollapseHost* host) {
  const TetCollapseOptions* options = mesh->options;
  TetCollapsePrintf(options, "Recovering hybrid interfaces\n");
  const int length = options ? options->chainLength : 6;
  if (!gCount || !gChains || length < 1 || !mesh->nodeIndex) return 0;
  const int count = gCount(host->hostData);
  if (count <= 0) return 0;
  // A chain of length steps holds length + 1 labels. With the default of 6 a row is 7 ints, the
  // ends are at 0 and 6, middle is 3, and chain e = 2 starts at buffer index 7.
  const int row = length + 1;
  auto* buffer = static_cast<int*>(vekCalloc(static_cast<size_t>(count) * row, sizeof(int)));
  if (!buffer) return 0;
  gChains(host->hostData, buffer, count, row);
  const int n = mesh->hostMaxNodeLabel;
  auto node = [&](int label) { return label >= 1 && label <= n ? mesh->nodeIndex[label] : nullptr; };
  const int middle = (length + 1) / 2;
  int made = 0;
  for (int e = 1; e <= count; ++e) {
    const int* chain = buffer + static_cast<size_t>(e - 1) * row;
    TetCollapseNode* s = node(chain[0]);
    TetCollapseNode* t = node(chain[length]);
    if (chain[0] == chain[length] || !s || !t) continue;
    // Kinds '1' and '4' take the ends as surface nodes without asking.
    const bool anyEnds = mesh->kind == kTetCollapseKindHybrid || mesh->kind == '4';
    if (!anyEnds && (!TetCollapseNodeOnSurface(s) || !TetCollapseNodeOnSurface(t))) continue;
    s->surfaceKind = 2;
    t->surfaceKind = 2;
    TetCollapseNodePair* pair = TetCollapseNodePairNew(mesh, s, t);
    if (!pair) continue;
    // TetCollapseNodePairNew has already set a running number and a class; both are replaced here,
    // so that the number leads back to the chain.
    pair->number = e;
    pair->pairClass = 12;
    for (int k = 1; k <= length - 1; ++k) {
      TetCollapseNode* f = node(chain[k]);
      // A label without a node leaves a gap; the rest of the chain is still taken.
      if (!f) continue;
      f->surfaceKind = 1;
      f->firstPair = pair;
      if (k <= middle) f->chainPosition = k;
      f->layer = f->chainPosition;
      if (k == middle) {
        pair->midNode = f;
      } else {
        pair->chain = TetCollapseListPush(f, pair->chain);
      }
    }
    ++made;
  }
  vekFree(buffer);
  if (made > 0)
    TetCollapsePrintf(options, "Recovered interface elements / total: %d / %d\n", made, count);
  return made;
}
