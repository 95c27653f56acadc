// Constraint sets, local systems and node-constraint records from the study model.
#include "prepost/wpconstraint.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "prepost/wploads.h"
#include "prepost/wpreadudm.h"
#include "prepost/wpstop.h"
#include "udm/udmmodel.h"
#include "udm/udmrecord.h"
#include "udm/udmtset.h"

namespace {

[[noreturn]] void constraintDataError() {
  std::fputs(" ** ERROR ** Constrain data error\n", stdout);
  // Flushed before the stop so that the message is out before the run ends.
  std::fflush(stdout);
  wpStopRun();
}

// The set of an NDBC entity when it is a constraint that applies to the structural analysis.
void* applicableSet(void* rec) {
  const int32_t type = udmRecordInt0(rec);
  if (type != kWpDisplacementConstraint && type != kWpElasticSupport) return nullptr;
  void* set = udmFindEntity(UDM_TSET, type, udmRecordInt4(rec));
  if (!set) return nullptr;
  // A set without property 30365 applies to every analysis; otherwise its first value must convert
  // to 1 or 3.
  if (wpPropertyCount(set, 30365) < 1) return set;
  const int32_t analysis = wpIntValue(property_values(set, 30365, 1)[0], 0.0);
  return analysis == 1 || analysis == 3 ? set : nullptr;
}

// One distinct constraint set, values in study units (m, rad, N/m, N m/rad).
struct WorkSet {
  int32_t type;
  int32_t label;
  // A true entry leaves value[k] without meaning. Entries 0 to 2 are translations, 3 to 5
  // rotations.
  bool free[6];
  double value[6];
};

// Code 1 holds a component at zero and code 3 prescribes its value; with another code it stays
// free, as the caller initialised it. Part 1, m 2 gives k = 5, whose value is property 30420.
void readDisplacementSet(void* set, WorkSet* w) {
  static const int32_t kCodes[2] = {30304, 30306};
  static const int32_t kValues[6] = {30370, 30380, 30390, 30400, 30410, 30420};
  for (int part = 0; part < 2; ++part) {
    const double* codes = property_values(set, kCodes[part], 3);
    if (!codes) constraintDataError();
    for (int m = 0; m < 3; ++m) {
      const int k = 3 * part + m;
      const int32_t code = wpIntValue(codes[m], 0.01);
      if (code == 1) {
        w->free[k] = false;
        w->value[k] = 0.0;
      } else if (code == 3) {
        const double* v = property_values(set, kValues[k], 1);
        if (!v) constraintDataError();
        w->free[k] = false;
        w->value[k] = v[0];
      }
    }
  }
}

// Codes 30461 to 30466 map to components 0 to 5, and components without an item stay free. If a
// code occurs twice, the later item wins.
void readSupportSet(void* set, WorkSet* w) {
  for (const _UdmTcod* item = udmTsetFirstCode(set); item; item = udmTcodNext(item)) {
    if (item->code < 30461 || item->code > 30466 || item->count < 1) continue;
    const int k = item->code - 30461;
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

// Uses the same filter as read_constraint_sets, so the count gives the room that call needs as
// nodeCount.
int count_constraint_sets() {
  int count = 0;
  udmForEachEntity(UDM_NDBC, [&](void* rec) {
    if (applicableSet(rec)) ++count;
  });
  return count;
}

// Each applicable entity fills one row of three in nodes: node label, system number, set number.
// One entity adds at most one set and one system, so six doubles per entity suffice in sets and in
// systems.
int read_constraint_sets(wpMesh* model, int* setCount, double* sets, int* systemCount,
                         double* systems, int nodeCount, int32_t* nodes) {
  *setCount = 0;
  *systemCount = 0;
  if (nodeCount <= 0) constraintDataError();

  std::vector<WorkSet> work;
  int records = 0;
  int systemsUsed = 0;
  static const double kGlobalAxes[6] = {1, 0, 0, 0, 1, 0};
  udmForEachEntity(UDM_NDBC, [&](void* rec) {
    void* set = applicableSet(rec);
    if (!set) return;
    // The tables have room for the counted entities only.
    if (records >= nodeCount) constraintDataError();
    int32_t* out = nodes + 3 * records;
    out[0] = udmRecordInt8(rec);

    const int32_t type = udmRecordInt0(rec), label = udmRecordInt4(rec);
    // Entities with the same type and label share one set, so its properties are read only once.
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

    // Zero stands for the global axes; stored systems count from 1.
    out[1] = 0;
    if (const double* t = static_cast<const double*>(udmRecordPtr16(rec))) {
      // The first two columns of a matrix stored by rows of four; the third axis is not kept.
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

  for (size_t m = 0; m < work.size(); ++m) {
    for (int k = 0; k < 6; ++k) {
      const WorkSet& w = work[m];
      double v = 0.0;
      if (!w.free[k]) {
        if (w.type == kWpDisplacementConstraint) {
          // A prescribed value of practically zero counts as fixed. The same 1e-20 limit below
          // decides which components get a load.
          v = std::fabs(w.value[k]) > 1e-20 ? kWpPrescribedDof : kWpFixedDof;
        } else {
          // From metres to millimetres: 5000 N/m becomes 5 N/mm, and 2 N m/rad becomes 2000 N
          // mm/rad.
          v = k > 2 ? w.value[k] * 1000.0 : w.value[k] / 1000.0;
        }
      }
      sets[6 * m + k] = v;
    }
  }
  *setCount = static_cast<int>(work.size());
  *systemCount = systemsUsed;

  // Penalty loads that enforce the prescribed values.
  for (int r = 0; r < records; ++r) {
    // Set numbers start at 1, hence the subtraction.
    const WorkSet& w = work[static_cast<size_t>(nodes[3 * r + 2] - 1)];
    if (w.type != kWpDisplacementConstraint) continue;
    double load[6] = {};
    bool any = false;
    for (int k = 0; k < 6; ++k) {
      if (w.free[k] || !(std::fabs(w.value[k]) > 1e-20)) continue;
      load[k] = k <= 2 ? w.value[k] * kWpPrescribedDof * 1000.0
                       : w.value[k] * kWpPrescribedDof / 1000.0;
      any = any || load[k] != 0.0;
    }
    // Loads are added per record, so every node sharing a set gets its own.
    if (any) add_nodal_load(model, nodes[3 * r], load);
  }
  // Returns 1 when no constraint applied; data errors end the run instead of returning.
  return records > 0 ? 0 : 1;
}
