// Connected bodies of the tetrahedral mesh.
#include "post/wpbodies.h"

#include <cstdio>
#include <cstdlib>

#include "model/wpmesh.h"
#include "model/wpstop.h"
#include "prepost/wpglobals.h"
#include "shell/msgvw.h"

namespace {

constexpr int kMsgNoMemory = 200140;
constexpr int kMsgNoFrontierMemory = 99952;

// The flood of find_connected_bodies stops at these states. WP_NO_ELEMENT is also the state given
// to retired bodies, so a later numbering of the same model leaves them out.
bool leftOut(const iTetEP* t) {
  return t->state == WP_INACTIVE || t->state == WP_NO_ELEMENT || t->state == WP_INSERT ||
         t->state == WP_SECOND_SHOT;
}

// Tetrahedra in these states start no body in auto_constrain_bodies; they can join one through
// traverse_interfaces.
bool insertOrSecondShot(const iTetEP* t) {
  return t->state == WP_INSERT || t->state == WP_SECOND_SHOT;
}

// Work arrays of one numbering: marks by node and tetrahedron label, and the frontier.
struct BodyWork {
  int* nodeMark = nullptr;
  int* tetMark = nullptr;
  iTetEP** frontier = nullptr;

  // Labels index the arrays directly, hence one entry more than the largest label. The zero fill
  // matters: mark 0 means not yet visited.
  explicit BodyWork(const wpMesh* model) {
    nodeMark = static_cast<int*>(std::calloc(static_cast<size_t>(model->maxNodeNumber) + 1,
                                             sizeof(int)));
    tetMark = static_cast<int*>(std::calloc(static_cast<size_t>(model->maxTetENumber) + 1,
                                            sizeof(int)));
    if (!nodeMark || !tetMark) fail(kMsgNoMemory);
    frontier = static_cast<iTetEP**>(std::calloc(static_cast<size_t>(model->maxTetENumber) + 1,
                                                 sizeof(iTetEP*)));
    if (!frontier) fail(kMsgNoFrontierMemory);
  }
  ~BodyWork() { release(); }
  BodyWork(const BodyWork&) = delete;
  BodyWork& operator=(const BodyWork&) = delete;

  // Resetting the pointers lets the destructor run after an explicit release without freeing
  // twice.
  void release() {
    std::free(nodeMark);
    std::free(tetMark);
    std::free(frontier);
    nodeMark = tetMark = nullptr;
    frontier = nullptr;
  }
  [[noreturn]] void fail(int id) {
    // Released by hand because wpStopRun does not return and, when the constructor fails, no
    // destructor would run.
    release();
    msgPutSimple(id, nullptr, 0, nullptr);
    wpStopRun();
  }
};

// Corners of an entered tetrahedron: nodes that are not active are left out, the others that
// are unmarked join body `body`.
void numberFloodCorners(const iTetEP* t, int body, int* nodeMark, int* numbering) {
  for (const iNodeP* n : t->corner) {
    // The first body to reach a node keeps it: two bodies touching at a node or an edge do not
    // share its number.
    if (!n || nodeMark[n->label] != 0) continue;
    if (n->state < WP_ACTIVE) {
      nodeMark[n->label] = -1;
    } else {
      nodeMark[n->label] = 1;
      numbering[n->label] = body;
    }
  }
}

// Breadth-first flood of body `body` from `seed` through the face neighbours; neighbours for
// which `skip` holds are neither marked nor entered, those for which `out` holds are marked -1.
// Returns the number of tetrahedra entered; they stay in frontier[0..count).
template <class Skip, class Out>
int flood(iTetEP* seed, int body, BodyWork& w, int* numbering, Skip skip, Out out) {
  int head = 0, tail = 0;
  // Marking on entry to the queue, not on removal, lets a tetrahedron in once, so the frontier
  // cannot outgrow its one slot per label.
  w.tetMark[seed->tetraNumber] = 1;
  w.frontier[tail++] = seed;
  while (head < tail) {
    iTetEP* t = w.frontier[head++];
    numberFloodCorners(t, body, w.nodeMark, numbering);
    for (iTetEP* nb : t->neighbour) {
      // The skip test comes before the out test: a skipped neighbour keeps mark 0 and can still be
      // claimed later, while one marked -1 is settled.
      if (!nb || w.tetMark[nb->tetraNumber] != 0 || skip(nb)) continue;
      if (out(nb)) {
        w.tetMark[nb->tetraNumber] = -1;
        continue;
      }
      w.tetMark[nb->tetraNumber] = 1;
      w.frontier[tail++] = nb;
    }
  }
  return tail;
}

void clearNumbering(const wpMesh* model, int* numbering) {
  for (int32_t i = 0; i <= model->maxNodeNumber; ++i) numbering[i] = 0;
}

// Nodes of body `body` lose their body number and mark.
void dropBody(const wpMesh* model, int body, int* nodeMark, int* numbering) {
  for (int32_t label = 1; label <= model->maxNodeNumber; ++label) {
    if (numbering[label] != body) continue;
    // Clearing the mark along with the number lets a later body that shares the node take it.
    // Nodes marked -1 carry no number and stay as they are.
    numbering[label] = 0;
    nodeMark[label] = 0;
  }
}

}  // namespace

// Each unmarked tetrahedron that is not left out seeds one flood, so the body numbers follow the
// order of the tetrahedra array.
void find_connected_bodies(wpMesh* model, int* bodyCount, int* numbering) {
  *bodyCount = 0;
  BodyWork w(model);
  clearNumbering(model, numbering);
  for (int32_t i = 0; model->tets && i < model->maxTetENumber; ++i) {
    iTetEP* t = model->tets[i];
    if (!t || w.tetMark[t->tetraNumber] != 0) continue;
    if (leftOut(t)) {
      w.tetMark[t->tetraNumber] = -1;
      continue;
    }
    const int body = *bodyCount + 1;
    const int size = flood(t, body, w, numbering, [](const iTetEP*) { return false; }, leftOut);
    // With 1001 tetrahedra a body of 9 is retired and one of 10 kept; with 1000 both are kept. The
    // count does not advance for a retired body, so the next one reuses its number and the numbers
    // stay without gaps.
    if (size <= 9 && model->tetCount > 1000) {
      for (int k = 0; k < size; ++k) w.frontier[k]->state = WP_NO_ELEMENT;
      dropBody(model, body, w.nodeMark, numbering);
    } else {
      ++*bodyCount;
    }
  }
}

// Expects a body already flooded and numbered, with the marks of that flood. A link ties a node to
// a tetrahedron, and the body crosses it when one side carries its number and the other has none.
int traverse_interfaces(wpMesh* model, int body, int* nodeMark, int* tetMark, int* numbering,
                        iTetEP** frontier) {
  if (model->linkCount <= 0 || !model->linkNodes || !model->linkTets) return 0;
  int total = 0;
  int added = 0;
  // Marks and numbers a tetrahedron that joins the body, and its unmarked corners.
  auto join = [&](iTetEP* t, int& tail) {
    tetMark[t->tetraNumber] = insertOrSecondShot(t) ? 2 : 1;
    frontier[tail++] = t;
    ++added;
    for (const iNodeP* n : t->corner) {
      // Unlike the flood, this numbers a corner whatever its state, unless an earlier visit marked
      // it.
      if (!n || nodeMark[n->label] != 0) continue;
      nodeMark[n->label] = 1;
      numbering[n->label] = body;
      ++added;
    }
  };
  // A tetrahedron that is not active does not join.
  auto offer = [&](iTetEP* t, int& tail) {
    if (!t || tetMark[t->tetraNumber] != 0) return;
    if (t->state <= WP_NO_ELEMENT) {
      tetMark[t->tetraNumber] = -1;
      return;
    }
    join(t, tail);
  };
  // A link can be passed over before the body reaches either side. If link 0 ties B to C and link
  // 1 ties A to B, body A gains B in the first pass and C in the second; the third adds nothing
  // and ends the loop. Marks are not cleared here, so the loop must end.
  do {
    added = 0;
    for (int32_t i = 0; i < model->linkCount; ++i) {
      iNodeP* node = model->linkNodes[i];
      iTetEP* tet = model->linkTets[i];
      if (!node || !tet || !tet->corner[0]) continue;
      const int u = numbering[node->label];
      // The first corner stands for the whole tetrahedron when its body is looked up.
      const int v = numbering[tet->corner[0]->label];
      if (u == v || (u != body && v != body)) continue;
      if (u != 0 && v != 0) {
        std::fputs(" wrong interface between insert/first shot/second shot.\n", stdout);
        continue;
      }
      // The queue restarts for each link and overwrites the frontier, including what the flood
      // left there.
      int head = 0, tail = 0;
      if (u == body) {
        offer(tet, tail);
      } else {
        // The body lies on the tetrahedron's side here, so it enters through the tetrahedra around
        // the linked node.
        for (int32_t k = 0; k < node->tetCount; ++k) offer(node->tets ? node->tets[k] : nullptr, tail);
      }
      while (head < tail) {
        iTetEP* t = frontier[head++];
        // A joined tetrahedron below WP_ACTIVE is numbered but does not carry the body on to its
        // neighbours.
        if (t->state < WP_ACTIVE) continue;
        for (iTetEP* nb : t->neighbour) offer(nb, tail);
      }
    }
    total += added;
  } while (added > 0);
  std::fflush(stdout);
  return total;
}

void auto_constrain_bodies(wpMesh* model, int* /*constraintCount*/, int* /*systemCount*/,
                           void* /*constraints*/, void* /*systems*/, int* bodyCount,
                           int* numbering, int /*mode*/) {
  *bodyCount = 0;
  BodyWork w(model);
  clearNumbering(model, numbering);
  const bool interfaces = wpGlobals.inserts || wpGlobals.secondShot;
  for (int32_t i = 0; model->tets && i < model->maxTetENumber; ++i) {
    iTetEP* t = model->tets[i];
    if (!t || w.tetMark[t->tetraNumber] != 0) continue;
    if (t->state == WP_INACTIVE || t->state == WP_NO_ELEMENT) {
      w.tetMark[t->tetraNumber] = -1;
      continue;
    }
    // Left unmarked on purpose, so that the interface walk of this or a later body can still take
    // it.
    if (insertOrSecondShot(t)) continue;
    const int body = *bodyCount + 1;
    const int size = flood(t, body, w, numbering, insertOrSecondShot, [](const iTetEP* nb) {
      return nb->state == WP_INACTIVE || nb->state == WP_NO_ELEMENT;
    });
    // The flood's tetrahedra, before the interface walk reuses the frontier.
    iTetEP** flooded = nullptr;
    // The second limit exceeds 20 above 40000 tetrahedra: with 60000 it is 30, so a body of 25 is
    // retired. The size counts the flood alone, not what the interfaces add.
    const bool small = size < 20 || size < 0.0005 * model->tetCount;
    if (small && interfaces) {
      flooded = static_cast<iTetEP**>(std::malloc(sizeof(iTetEP*) * static_cast<size_t>(size)));
      if (!flooded) w.fail(kMsgNoFrontierMemory);
      for (int k = 0; k < size; ++k) flooded[k] = w.frontier[k];
    }
    if (interfaces) traverse_interfaces(model, body, w.nodeMark, w.tetMark, numbering, w.frontier);
    if (small) {
      // Without interfaces no walk has run, and the frontier still holds the flood.
      iTetEP** list = flooded ? flooded : w.frontier;
      for (int k = 0; k < size; ++k) list[k]->state = WP_NO_ELEMENT;
      // Runs after the walk, so nodes numbered across the interfaces lose the body number too.
      dropBody(model, body, w.nodeMark, numbering);
    } else {
      ++*bodyCount;
    }
    std::free(flooded);
  }
}
