// Constraints on their nodes, and the loads of the study model on nodes and tetrahedra.
#include "prerun/wploads.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "model/wpitems.h"
#include "model/wpmesh.h"
#include "model/wpreadudm.h"
#include "model/wpstop.h"
#include "prepost/wpglobals.h"
#include "prerun/wpconstraint.h"
#include "shell/msgvw.h"
#include "shell/vekerror.h"
#include "udm/udmmodel.h"
#include "udm/udmrecord.h"
#include "udm/udmtset.h"

namespace {

constexpr int kMsgLoadOnInactiveNode = 200250;
constexpr int kMsgSurfaceLoadOnInactiveTet = 200260;
constexpr int kMsgTractionNamesNoElement = 200261;
constexpr int kMsgElementTractionOnInactiveTet = 200270;
constexpr int kMsgConstraintNodeMissing = 201360;
constexpr int kMsgConstraintNodeInactive = 201370;

// Doubles of a face block, and of face block 0 with the element traction behind it.
constexpr size_t kFaceBlock = 6;
constexpr size_t kFaceBlockWithTraction = 9;
// words[0] of the face-load record: face block 0 carries the element-traction tail.
constexpr int32_t kTractionTail = 1;

[[noreturn]] void failWithLabel(int id, int32_t label) {
  const float value = static_cast<float>(label);
  msgPutSimple(id, nullptr, 1, &value);
  wpStopRun();
}

// First values of the items `codes` of the set (0 for an item without values).
void firstValues(void* set, const int32_t* codes, int n, double* out) {
  for (int k = 0; k < n; ++k) {
    const double* v = property_values(set, codes[k], 1);
    out[k] = v ? v[0] : 0.0;
  }
}

// v = M3 v with M3 the upper-left 3x3 of the row-major 4x4 matrix.
void transform(const double* m, double* v) {
  if (!m) return;
  double r[3];
  for (int i = 0; i < 3; ++i) r[i] = m[4 * i] * v[0] + m[4 * i + 1] * v[1] + m[4 * i + 2] * v[2];
  for (int i = 0; i < 3; ++i) v[i] = r[i];
}

// A SUBC names a tetrahedron by its referred label when its referred-by kind is 0.
bool namesTet(void* rec) { return udmRecordInt12(rec) == 0 && udmRecordInt8(rec) != 0; }

struct SurfaceLoad {
  int32_t tet;
  double v[3];
};

// The surface conditions of set type `type` that name a tetrahedron, with the triple of items
// `codes` (transformed into the global axes when `rotate`).
std::vector<SurfaceLoad> surfaceLoads(int32_t type, const int32_t* codes, int n, bool rotate,
                                      bool reportUnnamed, const char* check) {
  int expected = 0;
  udmForEachEntity(UDM_SUBC, [&](void* rec) {
    if (udmRecordInt0(rec) == type && namesTet(rec)) ++expected;
  });
  std::vector<SurfaceLoad> loads;
  udmForEachEntity(UDM_SUBC, [&](void* rec) {
    if (udmRecordInt0(rec) != type) return;
    if (!namesTet(rec)) {
      if (reportUnnamed) {
        const float value = static_cast<float>(type);
        msgPutSimple(kMsgTractionNamesNoElement, nullptr, 1, &value);
      }
      return;
    }
    SurfaceLoad load{udmRecordInt8(rec), {}};
    firstValues(udmFindEntity(UDM_TSET, type, udmRecordInt4(rec)), codes, n, load.v);
    if (rotate) transform(static_cast<const double*>(udmRecordPtr16(rec)), load.v);
    loads.push_back(load);
  });
  if (static_cast<int>(loads.size()) != expected)
    vekAssertFail(vekSourceLine(__FILE__, __LINE__), check);
  return loads;
}

// The tetrahedron of a surface load: it must be in the model and active.
iTetEP* activeTet(wpMesh* model, int32_t label, int message) {
  iTetEP* t = wpTetOf(model, label);
  if (!t || t->state < WP_ACTIVE) failWithLabel(message, label);
  return t;
}

// A surface load of tetrahedron `label` into triple `triple` of each of its free faces (no
// face neighbour), with a warning when it has not exactly one.
void putOnFreeFaces(wpMesh* model, int32_t label, int triple, const double* v) {
  iTetEP* t = activeTet(model, label, kMsgSurfaceLoadOnInactiveTet);
  wpEnsureFaceLoads(t);
  int freeFaces = 0;
  for (int k = 0; k < 4; ++k) {
    if (t->neighbour[k]) continue;
    ++freeFaces;
    for (int i = 0; i < 3; ++i) t->faceLoads->face[k][triple + i] = v[i];
  }
  if (freeFaces != 1) std::printf(" A problem in surface loading  on ele %7d \n", label);
}

void applyNodalForces(wpMesh* model) {
  static const int32_t kCodes[6] = {kWpItemForce[0],  kWpItemForce[1],  kWpItemForce[2],
                                    kWpItemMoment[0], kWpItemMoment[1], kWpItemMoment[2]};
  int numLoads = 0;
  udmForEachEntity(UDM_NDBC, [&](void* rec) {
    if (udmRecordInt0(rec) == kWpNodalForce) ++numLoads;
  });
  struct NodalLoad {
    int32_t node;
    double v[6];
  };
  std::vector<NodalLoad> loads;
  udmForEachEntity(UDM_NDBC, [&](void* rec) {
    if (udmRecordInt0(rec) != kWpNodalForce) return;
    NodalLoad load{udmRecordInt8(rec), {}};
    firstValues(udmFindEntity(UDM_TSET, kWpNodalForce, udmRecordInt4(rec)), kCodes, 6, load.v);
    const double* m = static_cast<const double*>(udmRecordPtr16(rec));
    transform(m, load.v);
    transform(m, load.v + 3);
    loads.push_back(load);
  });
  const int num = static_cast<int>(loads.size());
  if (numLoads != num) vekAssertFail(vekSourceLine(__FILE__, __LINE__), "numLoads == num");
  for (const NodalLoad& load : loads) add_nodal_load(model, load.node, load.v);
}

}  // namespace

void wpEnsureFaceLoads(iTetEP* tet) {
  if (!tet->faceLoads && !new_face_loads(tet))
    wpAllocationFailed("the face loads of the tetrahedra");
  wpFaceLoads* f = tet->faceLoads;
  for (int k = 0; k < 4; ++k) {
    if (f->face[k]) continue;
    const size_t n = k == 0 ? kFaceBlockWithTraction : kFaceBlock;
    f->face[k] = wpAllocateArray<double>(n, "the face loads of the tetrahedra");
    if (k == 0) f->words[0] = kTractionTail;
  }
}

const double* wpFaceLoad(const iTetEP* t, int face, int triple) {
  const wpFaceLoads* f = t->faceLoads;
  const double* block = f ? f->face[face] : nullptr;
  return block ? block + triple : nullptr;
}

const double* wpElementTraction(const iTetEP* tet) {
  const wpFaceLoads* f = tet ? tet->faceLoads : nullptr;
  if (!f || !f->face[0] || f->words[0] != kTractionTail) return nullptr;
  return f->face[0] + kFaceBlock;
}

void wpSetElementTraction(iTetEP* tet, const double* traction) {
  wpEnsureFaceLoads(tet);
  wpFaceLoads* f = tet->faceLoads;
  if (f->words[0] != kTractionTail) {
    // Face block 0 was made elsewhere without the tail: widen it.
    double* wider =
        wpAllocateArray<double>(kFaceBlockWithTraction, "the face loads of the tetrahedra");
    for (size_t k = 0; k < kFaceBlock; ++k) wider[k] = f->face[0][k];
    std::free(f->face[0]);
    f->face[0] = wider;
    f->words[0] = kTractionTail;
  }
  for (int k = 0; k < 3; ++k) f->face[0][kFaceBlock + k] = traction[k];
}

void add_nodal_load(wpMesh* model, int32_t label, const double* values) {
  iNodeP* n = wpNodeOf(model, label);
  if (!n || n->state <= WP_NO_ELEMENT) failWithLabel(kMsgLoadOnInactiveNode, label);
  if (!n->load) n->load = wpAllocateArray<double>(6, "the loads of the nodes");
  for (int k = 0; k < 6; ++k) n->load[k] += values[k];
}

int read_constraints(wpMesh* model, int* setCount, int* systemCount, double** sets,
                     double** systems) {
  *setCount = 0;
  *systemCount = 0;
  *sets = nullptr;
  *systems = nullptr;
  const int count = count_constraint_sets();
  // No constraint at all is the reader's data error.
  if (count <= 0) return read_constraint_sets(model, setCount, nullptr, systemCount, nullptr, 0,
                                              nullptr);
  const size_t n = static_cast<size_t>(count);
  // Nodes of several constraints get combined sets: at most half as many again as entities.
  double* setTable = wpAllocateArray<double>(12 * n, "the constraint sets");
  double* systemTable = wpAllocateArray<double>(6 * n, "the local axes of the constraints");
  int32_t* records = wpAllocateArray<int32_t>(3 * n, "the constraints of the nodes");
  if (read_constraint_sets(model, setCount, setTable, systemCount, systemTable, count, records) ==
      1) {
    std::free(records);
    std::free(setTable);
    std::free(systemTable);
    *setCount = 0;
    *systemCount = 0;
    wpGlobals.userConstraints = 0;
    return 1;
  }
  wpGlobals.userConstraints = 1;
  for (int r = 0; r < count; ++r) {
    const int32_t* rec = records + 3 * r;
    iNodeP* node = wpNodeOf(model, rec[0]);
    if (!node) {
      std::free(records);
      msgPutSimple(kMsgConstraintNodeMissing, nullptr, 0, nullptr);
      wpStopRun();
    }
    if (node->state <= WP_NO_ELEMENT) {
      std::free(records);
      msgPutSimple(kMsgConstraintNodeInactive, nullptr, 0, nullptr);
      wpStopRun();
    }
    node->localSystem = rec[1];
    node->constraintSet = rec[2];
  }
  std::free(records);
  *sets = setTable;
  *systems = systemTable;
  return 0;
}

int apply_loads(wpMesh* model) {
  applyNodalForces(model);

  for (const SurfaceLoad& load :
       surfaceLoads(kWpSurfaceTraction, kWpItemTraction, 3, true, true, "num == numLoads")) {
    putOnFreeFaces(model, load.tet, kWpTractionTriple, load.v);
  }

  // A pressure acts on the free faces too, as the local triple (0, 0, p) of each face.
  for (const SurfaceLoad& load :
       surfaceLoads(kWpPressure, &kWpItemPressure, 1, false, false, "numPress == numLoads")) {
    const double triple[3] = {0.0, 0.0, load.v[0]};
    putOnFreeFaces(model, load.tet, kWpPressureTriple, triple);
  }

  for (const SurfaceLoad& load : surfaceLoads(kWpElementTraction, kWpItemElementTraction, 3, true,
                                              false, "num == numLoads")) {
    iTetEP* t = activeTet(model, load.tet, kMsgElementTractionOnInactiveTet);
    wpSetElementTraction(t, load.v);
  }
  std::fflush(stdout);
  return 0;
}
