// The coarse-mesh post-processing ("-cos"): collapse, 10-node coarse mesh, the engine's
// displacements read as the coarse mesh's, mapped onto the model's nodes, best fit, extremes
// and the data set 6250 of "<base>.ow3".
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "model/wpmesh.h"
#include "model/wpmeshwalk.h"
#include "model/wpreadudm.h"
#include "model/wpstop.h"
#include "model/wptopo.h"
#include "post/wpbestfit.h"
#include "post/wpbodies.h"
#include "post/wpcoarse.h"
#include "post/wpcollapse.h"
#include "post/wplocate.h"
#include "post/wpshrink.h"
#include "prepost/wpboundary.h"
#include "prepost/wpglobals.h"
#include "post/wplisting.h"
#include "prepost/wppost.h"
#include "prepost/wptetorder.h"
#include "prerun/wpconstraint.h"
#include "prerun/wpelmat.h"
#include "prerun/wpmaterial.h"
#include "rltdb/rltdbcalls.h"
#include "shell/msgvw.h"

namespace {

// Listed translations are millimetres; the extremes are reported in millimetres.
constexpr float kLengthScale = 1000.0f;
// The automatic constraints' work area: two halves.
constexpr size_t kConstraintArea = 4800000;
// Must stay half of kConstraintArea: findBodies passes the start of the area and the address this
// many bytes further on as two separate work areas, leaving 4800000 - 2400000 = 2400000 bytes for
// the second.
constexpr size_t kConstraintHalf = 2400000;

// The flag array separates a node that sits at the origin from a label without a node, since both
// have zero coordinates. Entry 0 stays empty because labels start at 1.
struct NodePositions {
  std::vector<float> xyz;          // three per label, index label
  std::vector<unsigned char> has;  // 1 where a node has the label
};
NodePositions gPositions;

// The block comes from calloc through wpPostAllocate, so it is released with std::free. A count of
// zero still gives a valid block, and a failed allocation ends the run instead of returning null.
template <class T>
T* zeroed(size_t count) {
  return static_cast<T*>(wpPostAllocate(count, sizeof(T)));
}

[[noreturn]] void failWith(int id, std::initializer_list<const char*> strings) {
  wpFail(id, static_cast<int>(strings.size()), strings.begin());
}

const char* const kComponents[3] = {"Trans-X", "Trans-Y", "Trans-Z"};

// The smallest and largest value of each component with their node labels (0 and label 0 to
// start with), reported in millimetres.
void reportExtremes(int32_t n, const int32_t* labels, const float* vectors) {
  // Starting from zero means a component that is positive at every node reports a minimum of 0 at
  // label 0: values 0.002 and 0.005 give the row 0, 0 and the second node's label with 5.
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  int32_t loAt[3] = {0, 0, 0}, hiAt[3] = {0, 0, 0};
  for (int32_t k = 0; k < n; ++k)
    for (int a = 0; a < 3; ++a) {
      const float v = vectors[3 * static_cast<size_t>(k) + a];
      // The comparisons are strict, so of several equal extremes the first in table order keeps
      // its label. One value can't pass both tests, because lo never rises above 0 and hi never
      // falls below it.
      if (v < lo[a]) {
        lo[a] = v;
        loAt[a] = labels[k];
      } else if (v > hi[a]) {
        hi[a] = v;
        hiAt[a] = labels[k];
      }
    }
  msgPutSimple(kMsgWpExtremesHead, nullptr, 0, nullptr);
  for (int a = 0; a < 3; ++a) {
    const float values[4] = {static_cast<float>(loAt[a]), lo[a] * kLengthScale,
                             static_cast<float>(hiAt[a]), hi[a] * kLengthScale};
    msgPutSimple(kMsgWpExtremesRow, kComponents[a], 4, values);
  }
  msgPutSimple(kMsgWpExtremesEnd, nullptr, 0, nullptr);
}

// Everything the path owns; released together at its end.
struct CoarseRun {
  wpMesh* model = nullptr;
  wpMesh* coarse = nullptr;
  // Not touched by release(): writeDisplacements clears it and hands the database to
  // wpCommitResults. If the run stops earlier, the exit handler registered by wpCreateResults
  // discards it.
  CRltDatabase* db = nullptr;
  WpListingFile listing;
  int32_t* labels = nullptr;
  float* vectors = nullptr;
  int32_t* bodies = nullptr;
  unsigned char* area = nullptr;
  bdMesh* part = nullptr;
  bdMesh* insert = nullptr;
  bdMesh* overmould = nullptr;

  void release() {
    wpListingClose(listing);
    std::free(labels);
    std::free(vectors);
    std::free(bodies);
    std::free(area);
    free_boundary_mesh(part);
    free_boundary_mesh(insert);
    free_boundary_mesh(overmould);
    free_node_position_index();
    free_model(coarse);
    free_model(model);
    close_udm();
  }
};

// Step 1: the model with the activity of the moulding analysis.
void prepareModel(wpMesh* m) {
  const WpGlobals& g = wpGlobals;
  read_insert_properties(m);
  read_material_properties(m);
  build_node_connectivity(m);
  check_tet_mesh(m);
  // The reference shrinkages of the part material.
  read_part_material();
  read_nodal_shrinkage(m);
  if (g.residualStressModel == 1 || g.secondShotData == 1) read_residual_stress_model(m);
  // Unlike the direct path, which calls activate_all, this path can leave nodes inactive;
  // map_displacements_to_original_nodes later leaves out those whose state is below WP_ACTIVE.
  update_activity_states(m);
  deactivate_unused_inserts(m);
}

// Step 9: the body of every node, through the interfaces when the model has inserts or an
// overmould.
void findBodies(CoarseRun& r) {
  const WpGlobals& g = wpGlobals;
  wpMesh* m = r.model;
  // One entry more than the highest label, so that the array can be indexed by label directly, up
  // to and including maxNodeNumber.
  r.bodies = zeroed<int32_t>(static_cast<size_t>(m->maxNodeNumber) + 1);
  int bodyCount = 0;
  if (!g.inserts && !g.secondShot) {
    find_connected_bodies(m, &bodyCount, r.bodies);
    return;
  }
  // For other selector values the three boundary meshes stay null and no interfaces are matched,
  // but the automatic constraints below still run and fill the bodies.
  if (g.shotSelector == 0 || g.shotSelector == 2) {
    r.part = build_part_boundary_mesh(m);
    match_boundary_faces(r.part);
    if (g.inserts) {
      r.insert = build_insert_boundary_mesh(m);
      match_boundary_faces(r.insert);
    }
    if (g.secondShot) {
      r.overmould = build_overmould_boundary_mesh(m);
      match_boundary_faces(r.overmould);
    }
    // Each mesh has had its own faces matched before it is paired with another one. A pair is
    // matched only when both of its meshes were built.
    if (r.insert) match_interfaces(m, r.part, r.insert);
    if (r.overmould) match_interfaces(m, r.part, r.overmould);
    if (r.overmould && r.insert) match_interfaces(m, r.overmould, r.insert);
  }
  r.area = zeroed<unsigned char>(kConstraintArea);
  int constraintCount = 0, systemCount = 0;
  auto_constrain_bodies(m, &constraintCount, &systemCount, r.area, r.area + kConstraintHalf,
                        &bodyCount, r.bodies, 1);
}

void writeDisplacements(CoarseRun& r, int32_t n, int32_t idBlock) {
  msgPutSimple(kMsgPostStart, nullptr, 0, nullptr);
  if (RltDbWriteNddt(r.db, kRltDisplacement, 0, 0, nullptr, 3 * n, r.vectors, idBlock, 0) < 1) {
    const std::string id = std::to_string(kRltDisplacement);
    wpReportResultsWriteError(r.db, wpGlobals.coarseResultsFile);
    failWith(kMsgDataSetNotWritten, {id.c_str(), wpGlobals.coarseResultsFile});
  }
  // Ownership passes to the commit, which either puts the temporary file in place under its final
  // name or stops the run.
  CRltDatabase* db = r.db;
  r.db = nullptr;
  wpCommitResults(db, wpGlobals.coarseResultsFile);
}

void coarsePath(CoarseRun& r) {
  WpGlobals& g = wpGlobals;
  wpMesh* m = r.model;
  prepareModel(m);

  r.coarse = collapse_model_mesh(m);
  // The location step needs node connectivity and face neighbours in both models. The model got
  // its own in prepareModel; the collapsed mesh is new and has to go through the same steps first.
  build_node_connectivity(r.coarse);
  check_tet_mesh(r.coarse);
  locate_nodes_in_coarse_tets(m, r.coarse);
  // Reads the coarse tetrahedra found for the model's nodes, so it can't come before the location.
  transfer_activity_states(m, r.coarse);
  convert_all_tet10(r.coarse, 0);

  r.db = wpCreateResults(g.coarseResultsFile);
  if (!r.db) failWith(kMsgResultsDbCreate, {g.coarseResultsFile});
  if (!wpListingOpen(r.listing, g.engineOutputFile))
    failWith(kMsgListingNotOpened, {g.engineOutputFile, std::strerror(errno)});
  int32_t nodeCount = 0, elementCount = 0, groupCount = 0, maxNode = 0;
  read_korbe_output_sizes(r.listing, &nodeCount, &elementCount, &groupCount, &maxNode);
  read_coarse_displacements(r.coarse, r.listing, maxNode, nodeCount, m->maxNodeNumber);

  // Goes into the mapping as the room in the arrays and comes back as the number of rows filled:
  // with 1000 nodes of which 40 are skipped, it returns as 960, and all later steps use that
  // count.
  int32_t n = m->nodeCount;
  const size_t room = n > 0 ? static_cast<size_t>(n) : 0;
  r.labels = zeroed<int32_t>(room);
  r.vectors = zeroed<float>(3 * room);
  msgPutSimple(kMsgWpMappingCoarse, nullptr, 0, nullptr);
  map_displacements_to_original_nodes(m, r.coarse, &n, r.labels, r.vectors);

  const int idBlock = RltDbWriteIdBlock(r.db, 0, n, r.labels);
  if (idBlock <= 0) {
    wpReportResultsWriteError(r.db, g.coarseResultsFile);
    failWith(kMsgIdBlockNotWritten, {g.engineOutputFile});
  }

  // With user constraints the mapped displacements are written as they are: bodies, best fit and
  // the report of extremes are left out.
  if (count_constraint_sets() > 0) g.userConstraints = 1;
  if (g.userConstraints) {
    writeDisplacements(r, n, idBlock);
    return;
  }
  findBodies(r);
  build_node_position_index(m);
  if (g.bestFit) bestfit_cavities(n, r.labels, r.bodies, r.vectors);
  // Comes after the best fit, so that the reported extremes belong to the same vectors that are
  // written to the database.
  reportExtremes(n, r.labels, r.vectors);
  writeDisplacements(r, n, idBlock);
}

}  // namespace

// Takes over the model: release() frees it, and the caller returns without touching it again.
void run_coarse_mesh_post_processing(wpMesh* model) {
  CoarseRun r;
  r.model = model;
  coarsePath(r);
  r.release();
}

// Sorts the joint rows by label. With M = 100 coarse labels and modelMaxNode = 5000, label 100 is
// a coarse node, label 103 is the side at index 103 - 100 - 1 = 2, and label 5001 is skipped. Only
// the three translations of each row are kept, converted to metres: 2.5 becomes 0.0025.
void read_coarse_displacements(wpMesh* coarse, WpListingFile& listing, int32_t maxNode,
                               int32_t nodeCount, int32_t modelMaxNode) {
  // From here on the mark of a coarse node means that its row was read. The mapping relies on
  // this, so values left from earlier steps must go.
  wpForEachNode(coarse, [](iNodeP* n) { n->mark = 0; });
  const int32_t M = coarse->maxNodeNumber;
  const int32_t sides = coarse->sideAddress && coarse->sideCount > 0 ? coarse->sideCount : 0;
  std::vector<unsigned char> sideRead(static_cast<size_t>(sides), 0);
  bool more = wpListingFindJoints(listing);
  int32_t rows = 0;
  bool ended = false;
  int32_t label = 0;
  double v[6];
  // The row count is tested before the read, so no line beyond the announced number of joints is
  // consumed.
  while (more && rows < nodeCount && wpListingJointRow(listing, &label, v)) {
    ++rows;
    float t[3];
    for (int a = 0; a < 3; ++a) t[a] = static_cast<float>(v[a]) / kLengthScale;
    if (label > modelMaxNode) {
      // A node the analysed model numbered above its own nodes (a mid-side node of its 10-node
      // tetrahedra): neither a coarse node nor a coarse side.
    } else if (label > M) {
      // The side number is checked against the coarse model's sides before it is used.
      const int64_t side = static_cast<int64_t>(label) - M - 1;
      iSideP* s = side < sides ? coarse->sideAddress[static_cast<size_t>(side)] : nullptr;
      if (s) {
        std::memcpy(s->disp, t, sizeof t);
        // Separates a side listed with zero displacement, which must stay zero, from one without a
        // row, which is interpolated below.
        sideRead[static_cast<size_t>(side)] = 1;
      }
    } else if (iNodeP* n = wpNodeOf(coarse, label)) {
      n->mark = 1;
      std::memcpy(n->disp, t, sizeof t);
    }
    // Tested after the row is stored, so the closing row counts too. A table that ends this way is
    // not reported as short, even with fewer than nodeCount rows.
    if (label >= maxNode) {
      ended = true;
      break;
    }
  }
  if (!ended && rows < nodeCount) wpListingShortTable(listing, rows, nodeCount);
  // A side without a row lies halfway between its corners.
  for (int32_t i = 0; i < sides; ++i) {
    // Runs after the whole table is read, when the corner values are final: corners at 0.002 and
    // 0.004 give 0.003.
    iSideP* s = coarse->sideAddress[i];
    if (!s || sideRead[static_cast<size_t>(i)] || !s->node1 || !s->node2) continue;
    for (int a = 0; a < 3; ++a) s->disp[a] = 0.5f * (s->node1->disp[a] + s->node2->disp[a]);
  }
}

// Interpolates each active, located node within its coarse tetrahedron from the displacements of
// corners and sides. Skipped nodes leave no gap: row k of the labels always belongs to the three
// values from 3k on.
void map_displacements_to_original_nodes(wpMesh* model, wpMesh* /*coarse*/, int32_t* count,
                                         int32_t* labels, float* vectors) {
  const int32_t room = *count;
  int32_t k = 0;
  for (int32_t i = 0; model->nodes && i < model->maxNodeNumber && k < room; ++i) {
    const iNodeP* n = model->nodes[i];
    if (!n || n->tetCount < 1 || n->state < WP_ACTIVE || !n->enclosingTet) continue;
    const iTetEP* T = n->enclosingTet;
    bool listed = true;
    // A single corner without a listed row rules the tetrahedron out, as its displacement would
    // not come from the engine. The null test comes before the mark is read.
    for (const iNodeP* c : T->corner) listed = listed && c && c->mark == 1;
    if (!listed) continue;
    double L[4], N[10];
    tet_barycentric(&n->x, L, T);
    tet10_shape_functions(L[0], L[1], L[2], L[3], N);
    double sum[3] = {0, 0, 0};
    for (int c = 0; c < 4; ++c)
      for (int a = 0; a < 3; ++a) sum[a] += N[c] * T->corner[c]->disp[a];
    // Side j is weighted with N[4 + j], so the tetrahedron's sides must be stored in the edge
    // order of tet10_shape_functions: 0-1, 1-2, 2-0, 3-0, 1-3, 2-3.
    for (int j = 0; j < 6 && T->side; ++j)
      if (const iSideP* s = T->side[j])
        for (int a = 0; a < 3; ++a) sum[a] += N[4 + j] * s->disp[a];
    labels[k] = n->label;
    for (int a = 0; a < 3; ++a)
      vectors[3 * static_cast<size_t>(k) + a] = static_cast<float>(sum[a]);
    ++k;
  }
  *count = k;
}

// Quadratic functions, each 1 at its own node and 0 at the other nine; they add up to 1 when the
// coordinates do. Midway between corners 0 and 1, L0 = L1 = 0.5 gives N[0] = N[1] = 0 and N[4] =
// 1. At the centroid each corner has -0.125 and each side 0.25, so -0.5 + 1.5 = 1.
void tet10_shape_functions(double L0, double L1, double L2, double L3, double* N) {
  N[0] = (2.0 * L0 - 1.0) * L0;
  N[1] = (2.0 * L1 - 1.0) * L1;
  N[2] = (2.0 * L2 - 1.0) * L2;
  N[3] = (2.0 * L3 - 1.0) * L3;
  N[4] = 4.0 * L0 * L1;
  N[5] = 4.0 * L1 * L2;
  N[6] = 4.0 * L2 * L0;
  N[7] = 4.0 * L3 * L0;
  N[8] = 4.0 * L1 * L3;
  N[9] = 4.0 * L2 * L3;
}

void build_node_position_index(const wpMesh* model) {
  free_node_position_index();
  const size_t size = static_cast<size_t>(model->maxNodeNumber > 0 ? model->maxNodeNumber : 0) + 1;
  try {
    gPositions.xyz.assign(3 * size, 0.0f);
    gPositions.has.assign(size, 0);
  } catch (const std::bad_alloc&) {
    // Either of the two arrays may have failed, so both are emptied before the run is ended.
    free_node_position_index();
    wpPostOutOfMemory();
  }
  for (int32_t label = 1; label < static_cast<int32_t>(size); ++label) {
    const iNodeP* n = wpNodeOf(model, label);
    if (!n) continue;
    float* p = &gPositions.xyz[3 * static_cast<size_t>(label)];
    p[0] = static_cast<float>(n->x);
    p[1] = static_cast<float>(n->y);
    p[2] = static_cast<float>(n->z);
    gPositions.has[static_cast<size_t>(label)] = 1;
  }
}

// Leaves both arrays with size zero, after which wpNodePosition returns null for every label. It
// may be called before any build, or twice.
void free_node_position_index() {
  gPositions.xyz = {};
  gPositions.has = {};
}

// The result points into the index at three consecutive floats and holds only until the index is
// built again or freed. Null means that the label is out of range or has no node.
const float* wpNodePosition(int32_t label) {
  if (label < 1 || static_cast<size_t>(label) >= gPositions.has.size() ||
      !gPositions.has[static_cast<size_t>(label)])
    return nullptr;
  return &gPositions.xyz[3 * static_cast<size_t>(label)];
}
