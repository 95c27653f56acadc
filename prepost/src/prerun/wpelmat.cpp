// Elastic constants of the tetrahedra: the part's set, insert materials of kind 8300, and the
// per-element data of the moulding analyses.
#include "prerun/wpelmat.h"

#include <cmath>

#include "model/wpitems.h"
#include "model/wpmesh.h"
#include "model/wpreadudm.h"
#include "model/wpstop.h"
#include "model/wpvec.h"
#include "prepost/wpglobals.h"
#include "prerun/wpmaterial.h"
#include "rltdb/rltdbcalls.h"
#include "shell/msgvw.h"
#include "udm/udmmodel.h"
#include "udm/udmrecord.h"
#include "udm/udmtset.h"

namespace {

constexpr int kMsgNoElasticConstants = 200410;

constexpr int kAnalysisModal = 4;

// The twelve per-element quantities of a data-set group in the order of their result ids
// (first + 0, 2, 4, 10, 12, 14, 20, 22, 24, 30, 32, 34).
constexpr int kQuantityOffsets[12] = {0, 2, 4, 10, 12, 14, 20, 22, 24, 30, 32, 34};

double* quantity(iTetEP* t, int q) {
  wpTetMaterial& m = wpEditMaterial(t);
  switch (q / 3) {
    case 0: return &m.E[q % 3];
    case 1: return &m.nu[q % 3];
    case 2: return &m.G[q % 3];
    default: return &m.alpha[q % 3];
  }
}

// One group of per-element data sets read from a results database. The labels of the first
// data set's ID block name the tetrahedra of every later data set of the group.
class GroupReader {
 public:
  // `pending`: the group belongs to the second-shot part, whose listed tetrahedra lose their
  // pending mark; otherwise they become active.
  GroupReader(wpMesh* model, CRltDatabase** db, bool pending)
      : model_(model), db_(db), pending_(pending) {}
  ~GroupReader() {
    release();
    RltFree(labels_);
  }
  GroupReader(const GroupReader&) = delete;
  GroupReader& operator=(const GroupReader&) = delete;

  // The first data set (its ID block gives the labels) from block `position` of `ds`, which
  // the reader takes over.
  bool first(CDataset* ds, int position, int q) {
    dataset_ = ds;
    if (!readBlock(position)) return false;
    int count = 0;
    if (RltDbReadIdBlock(*db_, block_.idBlock, &count, &labels_) != -2 ||
        count < block_.valueCount) {
      return false;
    }
    count_ = block_.valueCount;
    for (int j = 0; j < count_; ++j) {
      if (iTetEP* t = listed(j)) *quantity(t, q) = block_.values[j];
    }
    return true;
  }

  // A later scalar data set of the group: block 0 with one value per listed tetrahedron.
  bool scalar(int id, int q) {
    if (!next(id, 1)) return false;
    for (int j = 0; j < count_; ++j) {
      if (iTetEP* t = listed(j)) *quantity(t, q) = block_.values[j];
    }
    return true;
  }

  // Material axes 1 and 2 of each listed tetrahedron; the third is their cross product.
  bool axes(int id) {
    if (!next(id, 6)) return false;
    for (int j = 0; j < count_; ++j) {
      iTetEP* t = listed(j);
      if (!t) continue;
      wpTetMaterial& m = wpEditMaterial(t);
      for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) m.orient[r][c] = block_.values[6 * j + 3 * r + c];
        normalize_vector(m.orient[r], 3);
      }
      cross_product(m.orient[0], m.orient[1], m.orient[2]);
    }
    return true;
  }

  // Principal values and directions of the tensor data set `id` of `db` (six components per
  // listed tetrahedron: xx, yy, zz, xy, xz, yz).
  bool tensor(CRltDatabase* db, int id) {
    if (!next(id, 6, db)) return false;
    for (int j = 0; j < count_; ++j) {
      iTetEP* t = listed(j);
      if (!t) continue;
      const float* s = block_.values + 6 * j;
      double a[9] = {s[0], s[3], s[4], s[3], s[1], s[5], s[4], s[5], s[2]};
      double v[9];
      wpTetMaterial& m = wpEditMaterial(t);
      JACOBI(3, a, m.principal, v);
      for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) m.orient[i][k] = v[3 * i + k];
    }
    return true;
  }

  // Releases the current data set and block.
  void release() {
    RltBlockRelease(&block_);
    RltDbClose(dataset_);
    dataset_ = nullptr;
  }

 private:
  // The tetrahedron at position j of the labels, marked as having data; null for labels that
  // name none.
  iTetEP* listed(int j) {
    iTetEP* t = wpTetOf(model_, labels_[j]);
    if (!t) return nullptr;
    if (pending_) {
      t->pending = 0;
    } else {
      t->state = WP_ACTIVE;
    }
    return t;
  }

  bool readBlock(int position) {
    return RltDatasetGetEldtBlock(dataset_, position, &block_) == -2 && block_.values;
  }

  // Block 0 of data set `id` (of `db`, else of the group's database) with `per` values for
  // every label.
  bool next(int id, int per, CRltDatabase* db = nullptr) {
    release();
    dataset_ = RltDbGetDataset(db ? db : *db_, id);
    return dataset_ && readBlock(0) && block_.valueCount == per * count_;
  }

  wpMesh* model_;
  CRltDatabase** db_;
  bool pending_;
  CDataset* dataset_ = nullptr;
  RltBlockRecord block_{};
  int* labels_ = nullptr;
  int count_ = 0;
};

// The later data sets of a group after its first: eleven scalars, the axes and, with the debug
// switch, the tensor (from `tensorDb`, or from the group's database when that is null).
bool readGroupRest(GroupReader& group, int firstId, int axesId, int tensorId,
                   const char* tensorFile) {
  for (int q = 1; q < 12; ++q) {
    if (!group.scalar(firstId + kQuantityOffsets[q], q)) return false;
  }
  if (!group.axes(axesId)) return false;
  if (!wpGlobals.debug) return true;
  if (!tensorFile) return group.tensor(nullptr, tensorId);
  CRltDatabase* db = RltDbOpen(tensorFile, 0);
  if (!db) return false;
  const bool ok = group.tensor(db, tensorId);
  group.release();  // its data set belongs to `db`
  RltDbClose(db);
  return ok;
}

CRltDatabase* openResults(const char* path) { return path[0] ? RltDbOpen(path, 0) : nullptr; }

}  // namespace

int read_interface_elastic_constants(double* e, double* nu, double* g, double* alpha) {
  CRltDatabase* db = openResults(wpGlobals.interfaceResultsFile);
  if (!db) return 1;
  double* out[4] = {e, nu, g, alpha};
  int result = 0;
  for (int k = 0; k < 4 && result == 0; ++k) {
    CDataset* ds = RltDbGetDataset(db, kRltPartElastic + k);
    RltNmdtBlockRecord rec{};
    if (ds && RltDatasetGetNmdtBlock(ds, 0, &rec) == -2 && rec.values && rec.valueCount >= 3) {
      for (int i = 0; i < 3; ++i) out[k][i] = rec.values[i];
    } else {
      result = 1;
    }
    RltBlockRelease(&rec);
    RltDbClose(ds);
  }
  RltDbClose(db);
  return result;
}

int read_tet_elastic_constants(double* e1, double* e2, double* nu12, double* nu23, double* g12,
                               double* g23, double* density, double* alpha1, double* alpha2) {
  double e[3] = {}, nu[3] = {}, g[3] = {}, alpha[3] = {};
  if (read_interface_elastic_constants(e, nu, g, alpha) == 0) {
    *e1 = e[0];
    *e2 = e[1];
    *nu12 = nu[0];
    *nu23 = nu[1];
    *g12 = g[0];
    *g23 = g[1];
    *alpha1 = alpha[0];
    *alpha2 = alpha[1];
    return 0;
  }
  void* material = wpPartMaterialSet();
  if (!material) return 1;
  const double* elastic = property_values(material, kWpItemElastic, 5);
  if (!elastic) return 1;
  *e1 = elastic[0];
  *e2 = elastic[1];
  *nu12 = elastic[2];
  *nu23 = elastic[3];
  *g12 = elastic[4];
  *g23 = wpRatio(elastic[1], 2.0 * (elastic[3] + 1.0));
  if (wpGlobals.shotSelector <= 1 && udmTsetFindCode(material, kWpItemExpansion, 0)) {
    const double* expansion = property_values(material, kWpItemExpansion, 2);
    if (!expansion) return 1;
    *alpha1 = expansion[0];
    *alpha2 = expansion[1];
  }
  if (wpGlobals.analysisKind == kAnalysisModal && read_density(density) != 0) return 1;
  return 0;
}

void assign_element_materials(wpMesh* model) {
  double e1 = 0, e2 = 0, nu12 = 0, nu23 = 0, g12 = 0, g23 = 0, density = 0, a1 = 0, a2 = 0;
  if (read_tet_elastic_constants(&e1, &e2, &nu12, &nu23, &g12, &g23, &density, &a1, &a2) == 1) {
    msgPutSimple(kMsgNoElasticConstants, nullptr, 0, nullptr);
    wpStopRun();
  }
  // A zero divisor counts as no difference.
  const double f = wpRatio(std::fabs(e1 - e2), e2);
  const double g = wpRatio(std::fabs(a1 - a2), a1);
  const bool anisotropic = (f > 0.05 && g > 0.05) || f > 0.1 || g > 0.1;

  double e[3], nu[3], shear[3], alpha[3];
  if (anisotropic && wpGlobals.residualStressModel == 0) {
    const double eMean = (e1 + e2) / 2.0, aMean = (a1 + a2) / 2.0;
    const double gIso = eMean / (2.0 * (nu12 + 1.0));
    for (int k = 0; k < 3; ++k) {
      e[k] = eMean;
      nu[k] = nu12;
      shear[k] = gIso;
      alpha[k] = aMean;
    }
  } else {
    const double et[3] = {e1, e2, e2}, nut[3] = {nu12, nu23, nu12}, gt[3] = {g12, g23, g12},
                 at[3] = {a1, a2, a2};
    for (int k = 0; k < 3; ++k) {
      e[k] = et[k];
      nu[k] = nut[k];
      shear[k] = gt[k];
      alpha[k] = at[k];
    }
  }
  auto part = wpChangeMaterials(model, [&](wpTetMaterial& m) {
    for (int k = 0; k < 3; ++k) {
      m.E[k] = e[k];
      m.nu[k] = nu[k];
      m.G[k] = shear[k];
      m.alpha[k] = alpha[k];
    }
    m.density = density;
  });
  for (int32_t i = 0; model->tets && i < model->maxTetENumber; ++i) {
    iTetEP* t = model->tets[i];
    if (!t || t->state == WP_INSERT || t->state == WP_SECOND_SHOT) continue;
    part(t);
  }

  // Inserts whose material gives E and nu directly (item 8300); an item of another size ends
  // the walk.
  bool stopped = false;
  wpForEachListedStudyTet([&](void* rec) {
    const int32_t type = udmRecordInt0(rec);
    if (stopped || (type != 40905 && type != 40911)) return;
    void* set = udmFindEntity(UDM_TSET, type, udmRecordInt4(rec));
    if (wpPropertyCount(set, kWpItemInsertMaterialKind) != 1) return;
    const int32_t kind = wpIntValue(property_values(set, kWpItemInsertMaterialKind, 1)[0], 0.01);
    const int32_t link = kind == 1   ? kWpLinkPartMaterial
                         : kind == 2 ? kWpLinkInsertMaterialOfKind2
                                     : kWpItemInsertMaterialKind;
    void* material = wpLinkedSet(set, link);
    const _UdmTcod* item = udmTsetFindCode(material, kWpItemInsertElastic, 0);
    if (!item) return;
    if (item->count != 2) {
      stopped = true;
      return;
    }
    iTetEP* t = wpTetOf(model, udmEntityLabel(rec));
    if (!t) return;
    const double eIns = item->values[0], nuIns = item->values[1];
    const double gIns = eIns / (2.0 * (nuIns + 1.0));
    wpChangeMaterials(model, [&](wpTetMaterial& m) {
      for (int k = 0; k < 3; ++k) {
        m.E[k] = eIns;
        m.nu[k] = nuIns;
        m.G[k] = gIns;
      }
    })(t);
  });
}

int read_residual_stress_model(wpMesh* model) {
  if (wpGlobals.residualStressModel != 1 && wpGlobals.secondShotData != 1) return 0;
  CRltDatabase* db = openResults(wpGlobals.interfaceResultsFile);
  if (!db) return 1;
  // Closes the database in use on every way out.
  struct Closer {
    CRltDatabase** db;
    ~Closer() { RltDbClose(*db); }
  } closer{&db};

  if (wpGlobals.residualStressModel == 1) {
    GroupReader group(model, &db, false);
    CDataset* ds = RltDbGetDataset(db, kRltResidualFirst);
    int position = 0;
    if (ds) {
      position = RltDatasetBlockCount(ds) - 1;
    } else {
      // Fall back to the second interface file, block 0.
      RltDbClose(db);
      db = openResults(wpGlobals.secondInterfaceFile);
      if (!db) return 1;
      ds = RltDbGetDataset(db, kRltResidualFirst);
      if (!ds) return 1;
    }
    if (!group.first(ds, position, 0)) return 1;
    if (!readGroupRest(group, kRltResidualFirst, kRltResidualAxes, kRltResidualTensor,
                       wpGlobals.secondInterfaceFile)) {
      return 1;
    }
    for (int32_t i = 0; model->tets && i < model->maxTetENumber; ++i) {
      iTetEP* t = model->tets[i];
      if (t && t->state != WP_ACTIVE && t->state != WP_INSERT && t->state != WP_SECOND_SHOT)
        t->state = WP_INACTIVE;
    }
    if (wpGlobals.secondShotData == 0) return 0;
  }

  for (int32_t i = 0; model->tets && i < model->maxTetENumber; ++i) {
    iTetEP* t = model->tets[i];
    if (t && t->state == WP_SECOND_SHOT) t->pending = 1;
  }
  {
    GroupReader group(model, &db, true);
    CDataset* ds = RltDbGetDataset(db, kRltSecondShotFirst);
    if (!ds) return 1;
    if (!group.first(ds, RltDatasetBlockCount(ds) - 1, 0)) return 1;
    if (!readGroupRest(group, kRltSecondShotFirst, kRltSecondShotAxes, kRltSecondShotTensor,
                       nullptr)) {
      return 1;
    }
  }
  for (int32_t i = 0; model->tets && i < model->maxTetENumber; ++i) {
    iTetEP* t = model->tets[i];
    if (t && t->state == WP_SECOND_SHOT && t->pending == 1) {
      t->state = WP_INACTIVE;
      t->pending = 0;
    }
  }
  return 0;
}
