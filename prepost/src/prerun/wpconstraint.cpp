// Constraint sets, local systems and node-constraint records from the study model.
#include "prerun/wpconstraint.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "model/wpitems.h"
#include "model/wpreadudm.h"
#include "model/wpstop.h"
#include "prepost/wpglobals.h"
#include "prerun/wploads.h"
#include "shell/vekerror.h"
#include "udm/udmmodel.h"
#include "udm/udmrecord.h"
#include "udm/udmtset.h"

namespace {

// No constraint of the structural analysis holds the part.
[[noreturn]] void noSupport() {
  const char* strings[] = {wpGlobals.studyFile};
  wpEndRun(kMsgWpNoSupport, 1, strings);
}

// Displacement constraint set `label` lacks an item it needs.
[[noreturn]] void badConstraintSet(int32_t label, const std::string& what) {
  const std::string set = std::to_string(label);
  const char* strings[] = {wpGlobals.studyFile, set.c_str(), what.c_str()};
  wpEndRun(kMsgWpBadConstraintSet, 3, strings);
}

// The set of an NDBC entity when it is a constraint that applies to the structural analysis.
void* applicableSet(void* rec) {
  const int32_t type = udmRecordInt0(rec);
  if (type != kWpDisplacementConstraint && type != kWpElasticSupport) return nullptr;
  void* set = udmFindEntity(UDM_TSET, type, udmRecordInt4(rec));
  if (!set) return nullptr;
  if (wpPropertyCount(set, kWpItemAppliesTo) < 1) return set;
  const int32_t analysis = wpIntValue(property_values(set, kWpItemAppliesTo, 1)[0], 0.0);
  return analysis == 1 || analysis == 3 ? set : nullptr;
}

// One distinct constraint set, values in study units (m, rad, N/m, N m/rad). A set combined
// for a node of several constraints has type 0 and keeps the kind of each freedom's constraint.
struct WorkSet {
  int32_t type;
  int32_t label;
  bool free[6];
  double value[6];
  int32_t kind[6] = {};  // set type of each held freedom (the set's own type unless combined)
  int32_t kindOf(int k) const { return type != 0 ? type : kind[k]; }
};

// The constraints of all the records of one node in one set: a freedom held by one of them is
// held; where several hold it, a displacement constraint comes before an elastic support, and
// among equals the later record holds (as a single record per node would).
WorkSet combine(const std::vector<WorkSet>& work, const int32_t* nodes,
                const std::vector<int>& records) {
  WorkSet c{0, 0, {true, true, true, true, true, true}, {}};
  for (int r : records) {
    const WorkSet& w = work[static_cast<size_t>(nodes[3 * r + 2] - 1)];
    for (int k = 0; k < 6; ++k) {
      if (w.free[k]) continue;
      const int32_t kind = w.kindOf(k);
      if (!c.free[k] && c.kind[k] == kWpDisplacementConstraint && kind == kWpElasticSupport)
        continue;
      c.free[k] = false;
      c.value[k] = w.value[k];
      c.kind[k] = kind;
    }
  }
  return c;
}

bool sameSet(const WorkSet& a, const WorkSet& b) {
  for (int k = 0; k < 6; ++k) {
    if (a.free[k] != b.free[k]) return false;
    if (!a.free[k] && (a.kindOf(k) != b.kindOf(k) || a.value[k] != b.value[k])) return false;
  }
  return true;
}

// The node-constraint records in node-label order, each node's records in their own order.
std::vector<int> recordsByNode(const int32_t* nodes, int records) {
  std::vector<int> order(static_cast<size_t>(records));
  for (int r = 0; r < records; ++r) order[static_cast<size_t>(r)] = r;
  std::stable_sort(order.begin(), order.end(),
                   [nodes](int a, int b) { return nodes[3 * a] < nodes[3 * b]; });
  return order;
}

// Nodes that carry several constraint records get one combined set for all their records, so
// that no constraint of theirs is lost to the one that comes last (a node on the edge of a
// clamped face and a face on rollers stays clamped). Records of one node in different local
// systems stay as they are: their directions cannot be combined.
void combineNodeRecords(std::vector<WorkSet>& work, int32_t* nodes,
                        const std::vector<int>& order) {
  for (size_t i = 0; i < order.size();) {
    size_t j = i + 1;
    while (j < order.size() && nodes[3 * order[j]] == nodes[3 * order[i]]) ++j;
    std::vector<int> mine(order.begin() + static_cast<std::ptrdiff_t>(i),
                          order.begin() + static_cast<std::ptrdiff_t>(j));
    bool oneSystem = true, oneSet = true;
    for (int r : mine) {
      oneSystem = oneSystem && nodes[3 * r + 1] == nodes[3 * mine[0] + 1];
      oneSet = oneSet && nodes[3 * r + 2] == nodes[3 * mine[0] + 2];
    }
    i = j;
    if (mine.size() < 2 || !oneSystem || oneSet) continue;
    const WorkSet c = combine(work, nodes, mine);
    size_t m = 0;
    while (m < work.size() && !(work[m].type == 0 && sameSet(work[m], c))) ++m;
    if (m == work.size()) work.push_back(c);
    for (int r : mine) nodes[3 * r + 2] = static_cast<int32_t>(m) + 1;
  }
}

void readDisplacementSet(void* set, WorkSet* w) {
  static const int32_t kCodes[2] = {kWpItemTranslationCodes, kWpItemRotationCodes};
  static const char* const kCodeItems[2] = {"the codes of the three translations",
                                            "the codes of the three rotations"};
  static const int32_t* const kValues[2] = {kWpItemPrescribedTranslation,
                                            kWpItemPrescribedRotation};
  static const char* const kFreedoms[6] = {"the x translation",    "the y translation",
                                           "the z translation",    "the rotation about x",
                                           "the rotation about y", "the rotation about z"};
  for (int part = 0; part < 2; ++part) {
    const double* codes = property_values(set, kCodes[part], 3);
    if (!codes)
      badConstraintSet(w->label, "its item " + std::to_string(kCodes[part]) + " (" +
                                     kCodeItems[part] +
                                     ") is missing or has fewer than three values");
    for (int m = 0; m < 3; ++m) {
      const int k = 3 * part + m;
      const int32_t code = wpIntValue(codes[m], 0.01);
      if (code == 1) {
        w->free[k] = false;
        w->value[k] = 0.0;
      } else if (code == 3) {
        const double* v = property_values(set, kValues[part][m], 1);
        if (!v)
          badConstraintSet(w->label, std::string("it prescribes ") + kFreedoms[k] +
                                         " but has no item " + std::to_string(kValues[part][m]) +
                                         " with its value");
        w->free[k] = false;
        w->value[k] = v[0];
      }
    }
  }
}

void readSupportSet(void* set, WorkSet* w) {
  for (const _UdmTcod* item = udmTsetFirstCode(set); item; item = udmTcodNext(item)) {
    const int k = item->code - kWpItemStiffness;
    if (k < 0 || k > 5 || item->count < 1) continue;
    w->free[k] = false;
    w->value[k] = item->values[0];
  }
}

double axisDifference(const double* a, const double* b) {
  double sum = 0.0;
  for (int k = 0; k < 6; ++k) sum += std::fabs(a[k] - b[k]);
  return sum;
}

}  // namespace

int count_constraint_sets() {
  int count = 0;
  udmForEachEntity(UDM_NDBC, [&](void* rec) {
    if (applicableSet(rec)) ++count;
  });
  return count;
}

int read_constraint_sets(wpMesh* model, int* setCount, double* sets, int* systemCount,
                         double* systems, int nodeCount, int32_t* nodes) {
  *setCount = 0;
  *systemCount = 0;
  if (nodeCount <= 0) noSupport();

  std::vector<WorkSet> work;
  int records = 0;
  int systemsUsed = 0;
  static const double kGlobalAxes[6] = {1, 0, 0, 0, 1, 0};
  udmForEachEntity(UDM_NDBC, [&](void* rec) {
    void* set = applicableSet(rec);
    if (!set) return;
    // The tables have room for the counted entities only.
    VEK_ASSERT(records < nodeCount);
    int32_t* out = nodes + 3 * records;
    out[0] = udmRecordInt8(rec);

    const int32_t type = udmRecordInt0(rec), label = udmRecordInt4(rec);
    size_t m = 0;
    while (m < work.size() && !(work[m].type == type && work[m].label == label)) ++m;
    if (m == work.size()) {
      WorkSet w{type, label, {true, true, true, true, true, true}, {}};
      if (type == kWpDisplacementConstraint) {
        readDisplacementSet(set, &w);
      } else {
        readSupportSet(set, &w);
      }
      work.push_back(w);
    }
    out[2] = static_cast<int32_t>(m) + 1;

    out[1] = 0;
    if (const double* t = static_cast<const double*>(udmRecordPtr16(rec))) {
      const double axes[6] = {t[0], t[4], t[8], t[1], t[5], t[9]};
      if (axisDifference(axes, kGlobalAxes) > 1e-5) {
        int s = 0;
        while (s < systemsUsed && !(axisDifference(axes, systems + 6 * s) < 1e-5)) ++s;
        if (s == systemsUsed) {
          for (int k = 0; k < 6; ++k) systems[6 * s + k] = axes[k];
          ++systemsUsed;
        }
        out[1] = s + 1;
      }
    }
    ++records;
  });

  const std::vector<int> order = recordsByNode(nodes, records);
  combineNodeRecords(work, nodes, order);

  for (size_t m = 0; m < work.size(); ++m) {
    for (int k = 0; k < 6; ++k) {
      const WorkSet& w = work[m];
      double v = 0.0;
      if (!w.free[k]) {
        if (w.kindOf(k) == kWpDisplacementConstraint) {
          v = std::fabs(w.value[k]) > 1e-20 ? kWpPrescribedDof : kWpFixedDof;
        } else {
          v = k > 2 ? w.value[k] * 1000.0 : w.value[k] / 1000.0;
        }
      }
      sets[6 * m + k] = v;
    }
  }
  *setCount = static_cast<int>(work.size());
  *systemCount = systemsUsed;

  // Penalty loads that enforce the prescribed values, once per node: the records of a node
  // with a combined set share it, and only the last of them adds the loads.
  std::vector<char> lastOfNode(static_cast<size_t>(records), 1);
  for (size_t i = 0; i + 1 < order.size(); ++i) {
    const int a = order[i], b = order[i + 1];
    if (nodes[3 * a] == nodes[3 * b] && nodes[3 * a + 2] == nodes[3 * b + 2])
      lastOfNode[static_cast<size_t>(a)] = 0;
  }
  for (int r = 0; r < records; ++r) {
    if (!lastOfNode[static_cast<size_t>(r)]) continue;
    const WorkSet& w = work[static_cast<size_t>(nodes[3 * r + 2] - 1)];
    double load[6] = {};
    bool any = false;
    for (int k = 0; k < 6; ++k) {
      if (w.free[k] || w.kindOf(k) != kWpDisplacementConstraint) continue;
      if (!(std::fabs(w.value[k]) > 1e-20)) continue;
      load[k] = k <= 2 ? w.value[k] * kWpPrescribedDof * 1000.0
                       : w.value[k] * kWpPrescribedDof / 1000.0;
      any = any || load[k] != 0.0;
    }
    if (any) add_nodal_load(model, nodes[3 * r], load);
  }
  return records > 0 ? 0 : 1;
}
