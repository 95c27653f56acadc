// Records of the analysis model: creation with their start values, release, and the stiffness
// of a tetrahedron's material in global axes.
#include "model/wpmesh.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "meshops/vec3.h"
#include "model/wpstop.h"
#include "prepost/wpglobals.h"
#include "shell/msgvw.h"
#include "shell/vekmem.h"

static_assert(sizeof(wpMesh::studyPath) == kWpNameLen);
static_assert(sizeof(iNodeP) == 240 && sizeof(iTetEP) == 152, "records without padding");

const wpTetMaterial kWpNewTetMaterial = {
    {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, 0.0, {0.0, 0.0, 0.0},
    {1.0, 1.0, 1.0}, {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};

namespace {

template <class T>
T* zeroed(size_t count = 1) {
  return static_cast<T*>(std::calloc(count, sizeof(T)));
}

// A label-indexed pointer array; null for size 0. `ok` turns false on an allocation failure.
template <class T>
T** pointerArray(int32_t size, bool& ok) {
  if (size <= 0) return nullptr;
  T** a = zeroed<T*>(static_cast<size_t>(size));
  if (!a) ok = false;
  return a;
}

// A large zero-filled block whose pages the system may back with huge pages: the first touch of
// a block of a million records then costs a few hundred page faults instead of tens of
// thousands.
template <class T>
T* zeroedBlock(size_t count) {
  T* block = zeroed<T>(count);
  vekHugePageHint(block, count * sizeof(T));
  return block;
}

void freeOwnedArray(void** array, int32_t count) {
  if (!array) return;
  for (int32_t i = 0; i < count; ++i) std::free(array[i]);
  std::free(array);
}

}  // namespace

wpMesh* new_model(const char* studyPath, int32_t nodeCount, int32_t triCount, int32_t beamCount,
                  int32_t tetCount, int32_t otherCount, int32_t maxNode, int32_t maxElement,
                  int32_t maxBeam, int32_t maxTri, int32_t maxTet, int32_t wedgeCount) {
  wpMesh* m = zeroed<wpMesh>();
  if (!m) return nullptr;
  if (studyPath) {
    std::strncpy(m->studyPath, studyPath, sizeof m->studyPath - 1);
  }
  // Counts are sums of int32 counts of one study; compute wide so that no sum wraps to 0.
  const int64_t elements =
      int64_t{triCount} + int64_t{beamCount} + int64_t{tetCount} + int64_t{otherCount};
  if (elements <= 0 || nodeCount <= 0) {
    std::free(m);
    msgPutSimple(201438, nullptr, 0, nullptr);
    wpStopRun();
  }
  m->elementCount = static_cast<int32_t>(elements > INT32_MAX ? INT32_MAX : elements);
  m->nodeCount = nodeCount;
  m->triCount = triCount;
  m->beamCount = beamCount;
  m->otherCount = otherCount;
  m->tetCount = tetCount;
  m->maxNodeNumber = maxNode;
  m->maxElementNumber = maxElement;
  m->maxBeamNumber = maxBeam;
  m->maxTriNumber = maxTri;
  m->maxTetENumber = maxTet;
  m->wedgeCount = wedgeCount;

  bool ok = true;
  m->nodes = pointerArray<iNodeP>(maxNode, ok);
  m->tris = pointerArray<iTriEP>(maxTri, ok);
  m->beams = pointerArray<iBeamEP>(maxBeam, ok);
  m->tets = pointerArray<iTetEP>(maxTet, ok);
  m->wedges = pointerArray<void>(wedgeCount, ok);
  if (!ok) {
    free_model(m);
    return nullptr;
  }
  return m;
}

iNodeP* new_node_at(iNodeP* n, int32_t label, double x, double y, double z) {
  n->label = label;
  n->inBlock = 1;
  n->x = x;
  n->y = y;
  n->z = z;
  return n;
}

iNodeP* new_node(int32_t label, double x, double y, double z) {
  iNodeP* n = zeroed<iNodeP>();
  if (!n) return nullptr;
  new_node_at(n, label, x, y, z);
  n->inBlock = 0;
  return n;
}

namespace {

// A block of the model held in `owned`; null when it cannot be made or the model has one.
template <class T>
T* ownedBlock(T*& owned, size_t count) {
  if (owned || count == 0) return nullptr;
  return owned = zeroedBlock<T>(count);
}

}  // namespace

iNodeP* wpNodeBlock(wpMesh* model, size_t count) { return ownedBlock(model->nodeBlock, count); }

iTetEP* wpTetBlock(wpMesh* model, size_t count) {
  iTetEP* block = ownedBlock(model->tetBlock, count);
  if (block) model->tetBlockCount = static_cast<int64_t>(count);
  return block;
}

iSideP* wpSideBlock(wpMesh* model, size_t count) { return ownedBlock(model->sideBlock, count); }

iSideP** wpTetSideBlock(wpMesh* model, size_t count) {
  return ownedBlock(model->tetSideBlock, 6 * count);
}

void wpReleaseSideBlock(wpMesh* model) {
  std::free(model->sideBlock);
  model->sideBlock = nullptr;
}

// Surface and boundary triangles start alike: their corners, the label and 60-degree angles.
template <class Tri>
Tri* newTriangle(iNodeP* c0, iNodeP* c1, iNodeP* c2, int32_t label) {
  Tri* t = zeroed<Tri>();
  if (!t) return nullptr;
  t->label = label;
  t->corner[0] = c0;
  t->corner[1] = c1;
  t->corner[2] = c2;
  for (double& a : t->angle) a = kWpSixtyDegrees;
  return t;
}

iTriEP* new_surface_triangle(wpMesh*, iNodeP* c0, iNodeP* c1, iNodeP* c2, int32_t label) {
  return newTriangle<iTriEP>(c0, c1, c2, label);
}

double tet_orientation(const iNodeP* c0, const iNodeP* c1, const iNodeP* c2, const iNodeP* c3) {
  const double ax = c1->x - c0->x, ay = c1->y - c0->y, az = c1->z - c0->z;
  const double bx = c2->x - c0->x, by = c2->y - c0->y, bz = c2->z - c0->z;
  const double cx = c3->x - c0->x, cy = c3->y - c0->y, cz = c3->z - c0->z;
  return ax * (by * cz - bz * cy) + ay * (bz * cx - bx * cz) + az * (bx * cy - by * cx);
}

namespace {

// The start values of a tetrahedron in a zero-filled record; false when its side slots cannot
// be made.
bool startTet(iTetEP* t, iNodeP* c0, iNodeP* c1, iNodeP* c2, iNodeP* c3, int32_t label,
              iSideP** sideRoom) {
  t->tetraNumber = label;
  t->order = wpGlobals.elementOrder == 2 ? 2 : 1;
  if (tet_orientation(c0, c1, c2, c3) < 0.0) {
    t->corner[0] = c0;
    t->corner[1] = c2;
    t->corner[2] = c1;
    t->corner[3] = c3;
  } else {
    t->corner[0] = c0;
    t->corner[1] = c1;
    t->corner[2] = c2;
    t->corner[3] = c3;
  }
  t->mat = &kWpNewTetMaterial;
  // The volume shrinkage and the initial strains stay null (zero) until written: most
  // tetrahedra never carry any.
  if (wpGlobals.elementOrder != 1) {
    if (sideRoom) {
      t->side = sideRoom;
      t->inBlock |= kWpSidesInBlock;
    } else {
      t->side = zeroed<iSideP*>(6);
      if (!t->side) return false;
    }
  }
  return true;
}

}  // namespace

iTetEP* new_tet_at(iTetEP* t, iNodeP* c0, iNodeP* c1, iNodeP* c2, iNodeP* c3, int32_t label,
                   iSideP** sideRoom) {
  t->inBlock = kWpInBlock;
  if (startTet(t, c0, c1, c2, c3, label, sideRoom)) return t;
  return nullptr;
}

iTetEP* new_tet(iNodeP* c0, iNodeP* c1, iNodeP* c2, iNodeP* c3, int32_t label) {
  iTetEP* t = zeroed<iTetEP>();
  if (!t) return nullptr;
  if (startTet(t, c0, c1, c2, c3, label, nullptr)) return t;
  free_tet(t);
  return nullptr;
}

double* wpTetInitialStrains(iTetEP* t) {
  if (!t->ini_strnP) {
    t->ini_strnP = zeroed<double>(24);
  }
  return t->ini_strnP;
}

wpTetMaterial& wpEditMaterial(iTetEP* t) {
  if (!t->ownMaterial) {
    wpTetMaterial* own = static_cast<wpTetMaterial*>(std::malloc(sizeof(wpTetMaterial)));
    if (!own) wpAllocationFailed("the material values of the tetrahedra");
    *own = *t->mat;
    t->mat = own;
    t->ownMaterial = 1;
  }
  return *const_cast<wpTetMaterial*>(t->mat);
}

void wpShareMaterial(wpMesh* model, iTetEP* t, const wpTetMaterial& m) {
  // Values compare bit for bit: tetrahedra that share a record write the same cards.
  const auto same = [&m](const wpTetMaterial* r) { return std::memcmp(r, &m, sizeof m) == 0; };
  const wpTetMaterial* shared = same(&kWpNewTetMaterial) ? &kWpNewTetMaterial : nullptr;
  // The latest records first: tetrahedra given the same values come in runs.
  for (int32_t i = model->materialCount - 1; !shared && i >= 0; --i)
    if (same(model->materials[i])) shared = model->materials[i];
  // A model of many distinct values (per-element data) gives them to the tetrahedra's own
  // copies instead of searching an ever longer list.
  constexpr int32_t kMostShared = 64;
  if (!shared && model->materialCount < kMostShared) {
    if (model->materialCount == model->materialCapacity) {
      const int32_t capacity = model->materialCapacity ? 2 * model->materialCapacity : 4;
      void* grown = std::realloc(model->materials, sizeof(wpTetMaterial*) * capacity);
      if (!grown) wpAllocationFailed("the materials of the model");
      model->materials = static_cast<wpTetMaterial**>(grown);
      model->materialCapacity = capacity;
    }
    wpTetMaterial* r = static_cast<wpTetMaterial*>(std::malloc(sizeof(wpTetMaterial)));
    if (!r) wpAllocationFailed("the materials of the model");
    *r = m;
    model->materials[model->materialCount++] = r;
    shared = r;
  }
  if (!shared) {
    wpEditMaterial(t) = m;
    return;
  }
  if (t->ownMaterial) std::free(const_cast<wpTetMaterial*>(t->mat));
  t->mat = shared;
  t->ownMaterial = 0;
}

void wpGlobalStiffness(const iTetEP* t, double out[21]) {
  const double E1 = t->mat->E[0], E2 = t->mat->E[1], E3 = t->mat->E[2];
  const double n12 = t->mat->nu[0], n23 = t->mat->nu[1], n13 = t->mat->nu[2];
  double S[3][3] = {{1.0 / E1, -n12 / E1, -n13 / E1},
                    {-n12 / E1, 1.0 / E2, -n23 / E2},
                    {-n13 / E1, -n23 / E2, 1.0 / E3}};
  const double det = S[0][0] * (S[1][1] * S[2][2] - S[1][2] * S[2][1]) -
                     S[0][1] * (S[1][0] * S[2][2] - S[1][2] * S[2][0]) +
                     S[0][2] * (S[1][0] * S[2][1] - S[1][1] * S[2][0]);
  double Dm[6][6] = {};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
      Dm[c][r] = (S[r1][c1] * S[r2][c2] - S[r1][c2] * S[r2][c1]) / det;
    }
  Dm[3][3] = t->mat->G[0];
  Dm[4][4] = t->mat->G[1];
  Dm[5][5] = t->mat->G[2];
  double a[3], b[3], c[3];
  for (int k = 0; k < 3; ++k) {
    a[k] = t->mat->orient[0][k];
    b[k] = t->mat->orient[1][k];
  }
  vec3Normalize(a, a);
  vec3Normalize(b, b);
  vec3Cross(c, a, b);
  const double* ax[3] = {a, b, c};
  // Strain transformation: global engineering strains to strains in the material axes.
  double T[6][6];
  for (int r = 0; r < 3; ++r) {
    const double* u = ax[r];
    const double row[6] = {u[0] * u[0], u[1] * u[1], u[2] * u[2],
                           u[0] * u[1], u[0] * u[2], u[1] * u[2]};
    for (int k = 0; k < 6; ++k) T[r][k] = row[k];
  }
  const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (int r = 0; r < 3; ++r) {
    const double* u = ax[pairs[r][0]];
    const double* v = ax[pairs[r][1]];
    const double row[6] = {2 * u[0] * v[0],         2 * u[1] * v[1],
                           2 * u[2] * v[2],         u[0] * v[1] + u[1] * v[0],
                           u[0] * v[2] + u[2] * v[0], u[1] * v[2] + u[2] * v[1]};
    for (int k = 0; k < 6; ++k) T[3 + r][k] = row[k];
  }
  double DT[6][6] = {};
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j)
      for (int k = 0; k < 6; ++k) DT[i][j] += Dm[i][k] * T[k][j];
  int w = 0;
  for (int i = 0; i < 6; ++i)
    for (int j = i; j < 6; ++j) {
      double v = 0;
      for (int k = 0; k < 6; ++k) v += T[k][i] * DT[k][j];
      out[w++] = v;
    }
}

double node_distance(const iNodeP* a, const iNodeP* b) {
  const double dx = a->x - b->x, dy = a->y - b->y, dz = a->z - b->z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

iBeamEP* new_beam(iNodeP* n1, iNodeP* n2, int32_t label, double value, int32_t word) {
  iBeamEP* b = zeroed<iBeamEP>();
  if (!b) return nullptr;
  b->label = label;
  b->node[0] = n1;
  b->node[1] = n2;
  b->value = value;
  b->word = word;
  b->length = node_distance(n1, n2);
  return b;
}

iSideP* new_side(wpMesh* model, iNodeP* n1, iNodeP* n2) {
  // The mid-side labels follow the largest node label; one past 32 bits ends the run.
  const int64_t label = int64_t{model->sideCounter} + model->maxNodeNumber + 1;
  if (label > INT32_MAX) {
    const std::string largest = std::to_string(model->maxNodeNumber);
    const char* strings[] = {largest.c_str(), model->studyPath};
    wpFail(kMsgWpLabelRange, 2, strings);
  }
  iSideP* s = zeroed<iSideP>();
  if (!s) return nullptr;
  s->node1 = n1;
  s->node2 = n2;
  s->midLabel = static_cast<int32_t>(label);
  ++model->sideCounter;
  return s;
}

wpFaceLoads* new_face_loads(iTetEP* tet) {
  wpFaceLoads* f = zeroed<wpFaceLoads>();
  if (!f) return nullptr;
  if (tet) tet->faceLoads = f;
  return f;
}

bdMesh* new_boundary_mesh(int32_t triCount, int32_t nodeCount) {
  bdMesh* m = zeroed<bdMesh>();
  bool ok = m != nullptr;
  if (m) {
    m->triCount = triCount;
    m->nodeCount = nodeCount;
    m->nodes = pointerArray<iNodeP>(nodeCount, ok);
    m->tris = pointerArray<bdTriEP>(triCount, ok);
  }
  if (!ok) {
    free_boundary_mesh(m);
    return nullptr;
  }
  return m;
}

bdTriEP* new_boundary_triangle(bdMesh*, iNodeP* c0, iNodeP* c1, iNodeP* c2, int32_t label) {
  return newTriangle<bdTriEP>(c0, c1, c2, label);
}

namespace {

// free() of what is there: most of a record's arrays were never made.
inline void release(void* p) {
  if (p) std::free(p);
}

// What a node owns.
void releaseNodeParts(iNodeP* n) {
  release(n->tris);
  release(n->beams);
  release(n->wedges);
  release(n->tets);
  release(n->bdTris);
  release(n->sides);
  release(n->bdNeighbours);
  release(n->load);
  release(n->secondVector);
}

// What a tetrahedron owns.
void releaseTetParts(iTetEP* t) {
  if (!(t->inBlock & kWpSidesInBlock)) release(t->side);
  release(t->result);
  release(t->result2);
  release(t->aniso);
  if (t->faceLoads) {
    for (double* f : t->faceLoads->face) release(f);
    std::free(t->faceLoads);
  }
  release(t->volumeShrinkP);
  release(t->ini_strnP);
  if (t->ownMaterial) std::free(const_cast<wpTetMaterial*>(t->mat));
}

// Records from which free_model releases them on all threads.
constexpr int32_t kParallelRecords = 20000;

}  // namespace

namespace {

// A record released on its own, its parts already gone: emptied where it lies in a block of the
// model (the block goes with the model), freed otherwise.
template <class Record>
void releaseRecord(Record* r) {
  if (r->inBlock & kWpInBlock) {
    *r = Record{};
    r->inBlock = kWpInBlock;
  } else {
    std::free(r);
  }
}

}  // namespace

void free_node(iNodeP* n) {
  if (!n) return;
  releaseNodeParts(n);
  releaseRecord(n);
}

void free_side(iSideP* s) {
  if (!s) return;
  std::free(s->neighbours);
  releaseRecord(s);
}

void free_surface_triangle(iTriEP* t) {
  if (!t) return;
  if (t->resultRecord) {
    std::free(t->resultRecord->first);
    std::free(t->resultRecord->second);
    std::free(t->resultRecord);
  }
  freeOwnedArray(t->results, wpGlobals.numResultCases);
  std::free(t);
}

void free_beam(iBeamEP* b) {
  if (!b) return;
  freeOwnedArray(b->results, wpGlobals.numResultCases / 2);
  std::free(b);
}

void free_wedge(void* w) { std::free(w); }

void free_tet(iTetEP* t) {
  if (!t) return;
  releaseTetParts(t);
  releaseRecord(t);
}

void free_boundary_triangle(bdTriEP* t) {
  if (!t) return;
  std::free(t->owned[0]);
  std::free(t->owned[1]);
  std::free(t);
}

namespace {

// The records of a slot array with what they own; records of a block go with their block.
// Records own their arrays alone, so they are released in any order, on all threads when many.
template <class Record>
void releaseRecords(Record** slots, int32_t count, void (*parts)(Record*)) {
  if (!slots) return;
#pragma omp parallel for schedule(static) if (count >= kParallelRecords)
  for (int32_t i = 0; i < count; ++i)
    if (Record* r = slots[i]) {
      parts(r);
      if (!(r->inBlock & kWpInBlock)) std::free(r);
    }
}

}  // namespace

void free_model(wpMesh* m) {
  if (!m) return;
  releaseRecords(m->nodes, m->maxNodeNumber, releaseNodeParts);
  const int32_t sides = m->sideAddress ? m->sideCount : 0;
#pragma omp parallel for schedule(static) if (sides >= kParallelRecords)
  for (int32_t i = 0; i < sides; ++i) free_side(m->sideAddress[i]);
  if (m->tris)
    for (int32_t i = 0; i < m->maxTriNumber; ++i) free_surface_triangle(m->tris[i]);
  if (m->beams)
    for (int32_t i = 0; i < m->maxBeamNumber; ++i) free_beam(m->beams[i]);
  if (m->wedges)
    for (int32_t i = 0; i < m->wedgeCount; ++i) free_wedge(m->wedges[i]);
  releaseRecords(m->tets, m->maxTetENumber, releaseTetParts);
  std::free(m->nodes);
  std::free(m->tris);
  std::free(m->beams);
  std::free(m->wedges);
  std::free(m->tets);
  std::free(m->sideAddress);
  std::free(m->linkNodes);
  std::free(m->linkTets);
  for (int32_t i = 0; i < m->materialCount; ++i) std::free(m->materials[i]);
  std::free(m->materials);
  std::free(m->nodeBlock);
  std::free(m->tetBlock);
  std::free(m->sideBlock);
  std::free(m->tetSideBlock);
  std::free(m);
}

void free_boundary_mesh(bdMesh* m) {
  if (!m) return;
  if (m->tris)
    for (int32_t i = 0; i < m->triCount; ++i) free_boundary_triangle(m->tris[i]);
  std::free(m->nodes);
  std::free(m->tris);
  std::free(m);
}
