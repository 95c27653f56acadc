// Materials of inserts and of the second-shot part, the residual-stress switch and the process
// properties of the part material.
#include "prerun/wpmaterial.h"

#include <cmath>
#include <cstring>

#include "model/wpitems.h"
#include "model/wpmesh.h"
#include "model/wpreadudm.h"
#include "model/wpstop.h"
#include "prepost/wpglobals.h"
#include "rltdb/rltdbcalls.h"
#include "shell/msgvw.h"
#include "udm/udmmodel.h"
#include "udm/udmrecord.h"
#include "udm/udmtset.h"

namespace {

// Two of these messages precede wpStopRun (200870 and 201438). The four from 200878 to 200881 go
// with a return of 1, which leaves the decision to the caller. 98115 and 201406 only inform, and
// the reading goes on.
constexpr int kMsgResidualSwitchedOff = 98115;
constexpr int kMsgInsertData = 200870;
constexpr int kMsgTaitData = 200878;
constexpr int kMsgExpansionData = 200879;
constexpr int kMsgDensityData = 200880;
constexpr int kMsgMaterialFamily = 200881;
constexpr int kMsgInsertsPresent = 201406;
constexpr int kMsgNoActiveElement = 201438;

// 40905 and 40432 are compared with the first integer of a tetrahedron record. 40001 and 40010 are
// codes handed to wpFirstNdbcSet, so the two pairs are not interchangeable.
constexpr int32_t kInsertTet = 40905;
constexpr int32_t kSecondShotMark = 40001;
constexpr int32_t kDeactivationSet = 40010;
constexpr int32_t kFlaggedTet = 40432;

// The property set an element record names: (its type code, its set label).
void* elementSet(void* rec) {
  return udmFindEntity(UDM_TSET, udmRecordInt0(rec), udmRecordInt4(rec));
}

// Residual-stress data indicators of a material: one or two blocks of 14 values.
bool hasResidualIndicators(void* material) {
  const _UdmTcod* item = udmTsetFindCode(material, kWpItemResidualIndicators, 0);
  // The other item is tried only when the first is absent. A first item that is present but too
  // short gives false without a second look.
  if (!item) item = udmTsetFindCode(material, kWpItemResidualIndicatorsOther, 0);
  if (!item || !item->values) return false;
  const double* v = item->values;
  // With 28 or more values either block is enough; with 14 to 27 only the first block counts. A
  // block qualifies when its first value is above 0 and its last above 1, so 1 and 2 pass while 1
  // and 1 do not.
  if (item->count > 27) return (v[0] > 0.0 && v[13] > 1.0) || (v[14] > 0.0 && v[27] > 1.0);
  if (item->count >= 14) return v[0] > 0.0 && v[13] > 1.0;
  return false;
}

// The set named by link `code` of `set` when that link holds more than one value, else `set`
// itself; `linked` tells which it was.
void* linkedOrSelf(void* set, int32_t code, bool* linked) {
  *linked = wpPropertyCount(set, code) > 1;
  return *linked ? wpLinkedSet(set, code) : set;
}

// Item 36000 of the analysis-parameter set switches the residual-stress data off.
bool residualSwitchedOff(void* processSet) {
  bool linked = false;
  void* params = linkedOrSelf(processSet, kWpLinkAnalysisParameters, &linked);
  const double* v = property_values(params, kWpItemResidualStressSwitch, 1);
  // A missing switch item gives false, so the data stay in use unless a value of 0 is really
  // there.
  return v && wpIntValue(v[0], 0.0001) == 0;
}

// The same isotropic constants in every direction.
void setIsotropic(wpMesh* model, iTetEP* t, double e, double nu, double g, double alpha) {
  // wpChangeMaterials returns a callable that is applied to t within the same statement, so the
  // by-reference captures are still alive when they are read.
  wpChangeMaterials(model, [&](wpTetMaterial& m) {
    for (int k = 0; k < 3; ++k) {
      m.E[k] = e;
      m.nu[k] = nu;
      m.G[k] = g;
      m.alpha[k] = alpha;
    }
  })(t);
}

// Corner nodes are shared between neighbouring tetrahedra, so a node on the border of two bodies
// keeps the state written last.
void setStates(iTetEP* t, int32_t state) {
  t->state = state;
  for (iNodeP* n : t->corner)
    if (n) n->state = state;
}

bool containsAmorphous(const _UdmTcod* item) {
  const char* text = item ? item->description : nullptr;
  // Only these two spellings match. A missing item or description counts as not amorphous.
  return text && (std::strstr(text, "Amorphous") || std::strstr(text, "amorphous"));
}

// Nodes whose tetrahedron list holds no tetrahedron that is not inactive become inactive.
void deactivateBareNodes(wpMesh* model) {
  // Run this after the tetrahedron states are final, since it judges nodes by them. A node with no
  // tetrahedra at all also becomes inactive; a node with one in use keeps its state.
  if (!model->nodes) return;
  for (int32_t i = 0; i < model->maxNodeNumber; ++i) {
    iNodeP* n = model->nodes[i];
    if (!n) continue;
    bool used = false;
    for (int32_t k = 0; k < n->tetCount && !used; ++k)
      used = n->tets && n->tets[k] && n->tets[k]->state != WP_INACTIVE;
    if (!used) n->state = WP_INACTIVE;
  }
}

// First value of the first non-mesh block of data set `id` of the interface results, or 0 when
// the database, the data set or the block is missing.
double interfaceScalar(int id) {
  if (!wpGlobals.interfaceResultsFile[0]) return 0.0;
  CRltDatabase* db = RltDbOpen(wpGlobals.interfaceResultsFile, 0);
  if (!db) return 0.0;
  double value = 0.0;
  if (CDataset* ds = RltDbGetDataset(db, id)) {
    RltNmdtBlockRecord rec{};
    if (RltDatasetGetNmdtBlock(ds, 0, &rec) == -2) {
      // The value is copied out before the block is released. An empty block leaves the result at
      // 0.
      if (rec.valueCount > 0 && rec.values) value = rec.values[0];
      RltBlockRelease(&rec);
    }
    RltDbClose(ds);
  }
  RltDbClose(db);
  return value;
}

}  // namespace

double wpRatio(double a, double b) { return b == 0.0 ? 0.0 : a / b; }

// At the transition temperature c[0] the difference is 0 and the exponential 1, so the result is
// c[6] + c[10]. wpFillTaitRecord uses that sum directly.
double wpTaitSolidVolume(const double* c, double temperature) {
  const double d = temperature - c[0];
  return c[6] + c[7] * d + c[10] * std::exp(c[11] * d);
}

double wpTaitMeltVolume(const double* c, double temperature) {
  return c[2] + c[3] * (temperature - c[0]);
}

// Both shrinkages compare the volume at ambient temperature with a hotter state: one with the
// solid at the transition, the other with the reference temperature. Volumes of 0.95 and 1.0 give
// 1 - 0.95 = 0.05. A zero divisor makes wpRatio return 0 and the shrinkage 1. The source must hold
// as many values as record->coef, because the copy takes its size from there.
void wpFillTaitRecord(WpTaitRecord* record, const double* coef, double ambient,
                      double reference) {
  std::memcpy(record->coef, coef, sizeof record->coef);
  const double vAmbient = wpTaitSolidVolume(coef, ambient);
  // A reference at or below the transition coef[0] takes the solid branch, a higher one the melt
  // branch.
  const double vReference =
      coef[0] >= reference ? wpTaitSolidVolume(coef, reference) : wpTaitMeltVolume(coef, reference);
  record->volumeAmbient = vAmbient;
  record->shrinkTransition = 1.0 - wpRatio(vAmbient, coef[6] + coef[10]);
  record->shrinkReference = 1.0 - wpRatio(vAmbient, vReference);
}

// The flag is cleared first, so each early return leaves it 0. The switch is looked at only after
// the data were found, which keeps the message away from materials that had nothing to switch off.
void read_residual_stress_flag() {
  wpGlobals.residualStressModel = 0;
  void* process = wpProcessConditionSet();
  if (!process) return;
  bool linked = false;
  void* material = linkedOrSelf(process, kWpLinkPartMaterial, &linked);
  if (!material) return;
  if (hasResidualIndicators(material)) wpGlobals.residualStressModel = 1;
  if (wpGlobals.residualStressModel == 1 && residualSwitchedOff(process)) {
    wpGlobals.residualStressModel = 0;
    msgPutSimple(kMsgResidualSwitchedOff, nullptr, 0, nullptr);
  }
}

void read_insert_properties(wpMesh* model) {
  wpForEachListedStudyTet([&](void* rec) {
    if (udmRecordInt0(rec) != kInsertTet) return;
    // The flag is raised here but not cleared in this function. It also makes the closing message
    // appear once, not per element.
    wpGlobals.inserts = 1;
    const int32_t label = udmEntityLabel(rec);
    double e = 0.0, nu = 0.0, g = 0.0, alpha = 0.0;
    bool ok = false;
    void* set = elementSet(rec);
    const double* kindValue = property_values(set, kWpItemInsertMaterialKind, 1);
    // The insert temperature is only tested for presence; its value is not used here. If it or the
    // kind is missing, ok stays false and the run stops below.
    if (set && property_values(set, kWpItemInsertTemperature, 1) && kindValue) {
      const int32_t kind = wpIntValue(kindValue[0], 0.0001);
      // Kind 1 has direction-dependent data, reduced to isotropic by averaging the two moduli and
      // the two expansions: 3000 and 2000 become 2500. Poisson's ratio and the shear modulus are
      // taken as they are.
      if (kind == 1) {
        void* material = wpLinkedSet(set, kWpLinkPartMaterial);
        const double* elastic = property_values(material, kWpItemElastic, 5);
        const double* expansion = property_values(material, kWpItemExpansion, 2);
        if (elastic && expansion) {
          e = (elastic[0] + elastic[1]) / 2.0;
          nu = elastic[2];
          g = elastic[4];
          alpha = (expansion[0] + expansion[1]) / 2.0;
          ok = true;
        }
      } else if (kind == 2) {
        void* material = wpLinkedSet(set, kWpLinkInsertMaterialOfKind2);
        const double* elastic = property_values(material, kWpItemInsertElastic, 2);
        const double* expansion = property_values(material, kWpItemInsertExpansion, 1);
        if (elastic && expansion) {
          e = elastic[0];
          nu = elastic[1];
          // Kind 2 carries no shear modulus, so it follows from the isotropic relation: e = 2600
          // and nu = 0.3 give 2600 / 2.6 = 1000.
          g = e / (2.0 * (nu + 1.0));
          alpha = expansion[0];
          ok = true;
        }
      }
    }
    // Any kind other than 1 or 2 ends here too, as does a linked material lacking elastic or
    // expansion values.
    if (!ok) {
      const float value = static_cast<float>(label);
      msgPutSimple(kMsgInsertData, nullptr, 1, &value);
      wpStopRun();
    }
    if (iTetEP* t = wpTetOf(model, label)) {
      setStates(t, WP_INSERT);
      setIsotropic(model, t, e, nu, g, alpha);
    }
  });
  if (wpGlobals.inserts) msgPutSimple(kMsgInsertsPresent, nullptr, 0, nullptr);
}

// The flags are set first and the tetrahedra last. Once the second-shot material is found, a
// missing item returns silently with secondShot still 1, and the tetrahedra keep their former
// state and constants.
void read_material_properties(wpMesh* model) {
  wpGlobals.secondShot = 0;
  wpGlobals.secondShotData = 0;
  if (!wpFirstNdbcSet(kSecondShotMark)) return;
  wpGlobals.secondShot = 1;

  void* process = wpProcessConditionSet();
  void* material = wpLinkedSet(process, kWpLinkSecondShotMaterial);
  if (!material) {
    wpGlobals.secondShot = 0;
    return;
  }
  if (hasResidualIndicators(material)) {
    wpGlobals.secondShotData = 1;
    // The switch sits in the analysis parameters reached from the process set, not in the
    // second-shot material, so process is passed here.
    if (residualSwitchedOff(process)) wpGlobals.secondShotData = 0;
  }

  const double* elastic = property_values(material, kWpItemElastic, 5);
  if (!elastic) return;
  const double e1 = elastic[0], e2 = elastic[1], nu12 = elastic[2], g12 = elastic[4];
  const double* expansion = property_values(material, kWpItemExpansion, 2);
  if (!expansion) return;
  const double a1 = expansion[0], a2 = expansion[1];

  wpGlobals.amorphousSecondShot = 0;
  const _UdmTcod* family = udmTsetFindCode(material, kWpItemFamily, 0);
  if (!family) return;
  wpGlobals.amorphousSecondShot = containsAmorphous(family) ? 1 : 0;

  const double* tait = property_values(material, kWpItemTait, 13);
  if (!tait) return;
  // The coefficients are stored before the reference temperature is checked, so without it the
  // record has new coefficients but its volume and shrinkages are not recomputed.
  std::memcpy(wpGlobals.taitSecondShot.coef, tait, sizeof wpGlobals.taitSecondShot.coef);
  // The reference temperature is needed for the shrinkage; without it the material is as
  // incomplete as without its specific-volume data.
  const double* reference = property_values(material, kWpItemReferenceTemperature, 1);
  if (!reference) return;
  wpFillTaitRecord(&wpGlobals.taitSecondShot, tait, wpGlobals.ambientTemperature, reference[0]);

  udmForEachEntity(UDM_TET4, [&](void* rec) {
    const int32_t type = udmRecordInt0(rec);
    // Type 50402 is second shot by itself. Types 50400 and 50401 qualify only when their property
    // set gives shot number 2; without that item they are passed over.
    bool second = type == 50402;
    if (type == 50400 || type == 50401) {
      const double* part = property_values(elementSet(rec), kWpItemShotOfPart, 1);
      second = part && wpIntValue(part[0], 0.01) == 2;
    }
    if (!second) return;
    if (iTetEP* t = wpTetOf(model, udmEntityLabel(rec))) {
      setStates(t, WP_SECOND_SHOT);
      setIsotropic(model, t, (e1 + e2) / 2.0, nu12, g12, (a1 + a2) / 2.0);
    }
  });
}

// The checks run in order and the first failure returns 1. The specific-volume record and
// partReferenceTemperature are written only at the end, so a failure leaves both unchanged, though
// amorphousPart may already be set.
int read_part_material() {
  void* material = wpPartMaterialSet();
  if (!material) return 1;
  const bool secondSelector = wpGlobals.shotSelector > 1;
  // The reference temperature already in wpGlobals serves as the fallback when the material has
  // none. With shotSelector above 1 both are replaced by the selector item's first value.
  double reference = wpGlobals.partReferenceTemperature;
  if (const double* t = property_values(material, kWpItemReferenceTemperature, 1)) reference = t[0];

  if (secondSelector) {
    wpGlobals.amorphousPart = 1;
  } else {
    const _UdmTcod* family = udmTsetFindCode(material, kWpItemFamily, 0);
    if (!family) {
      msgPutSimple(kMsgMaterialFamily, nullptr, 0, nullptr);
      return 1;
    }
    wpGlobals.amorphousPart = containsAmorphous(family) ? 1 : 0;
  }
  // Only the presence of two expansion values is tested here; the values themselves are not used.
  if (!property_values(material, kWpItemExpansion, 2)) {
    msgPutSimple(kMsgExpansionData, nullptr, 0, nullptr);
    return 1;
  }

  _UdmTcod* taitItem = nullptr;
  if (secondSelector) {
    const double* selectorData = property_values(material, kWpItemSelectorTaitReference, 10);
    if (!selectorData) {
      msgPutSimple(kMsgTaitData, nullptr, 0, nullptr);
      return 1;
    }
    reference = selectorData[0];
    taitItem = udmTsetFindCode(material, kWpItemSelectorTait, 0);
    // An item that is too short is treated like a missing one, so both cases share the message
    // below. The selector item needs 10 values, the ordinary one 13.
    if (taitItem && taitItem->count < 10) taitItem = nullptr;
  } else {
    taitItem = udmTsetFindCode(material, kWpItemTait, 0);
    if (taitItem && taitItem->count < 13) taitItem = nullptr;
  }
  if (!taitItem || !taitItem->values) {
    msgPutSimple(kMsgTaitData, nullptr, 0, nullptr);
    return 1;
  }
  double* v = taitItem->values;
  if (secondSelector) {
    // The transition moves toward the reference temperature by the fraction the filling
    // analysis found; the exponential terms are dropped.
    const double f = interfaceScalar(3160);
    // With f = 0.25, reference 400 and v[0] = 360 the result is 300 + 90 = 390. When
    // interfaceScalar finds nothing, f is 0 and the transition lands on the reference temperature.
    const double shifted = (1.0 - f) * reference + f * v[0];
    reference = shifted;
    // Transition and reference are now equal, so wpFillTaitRecord takes the solid branch. With the
    // exponential terms at 0, both shrinkages then divide by coef[6] and come out the same.
    v[0] = shifted;
    for (int k = 10; k < 13 && k < taitItem->count; ++k) v[k] = 0.0;
  }
  double coef[13] = {};
  // An item of 10 to 12 values leaves the remaining coefficients at 0, so the array handed on is
  // always complete.
  for (int k = 0; k < 13 && k < taitItem->count; ++k) coef[k] = v[k];
  wpGlobals.partReferenceTemperature = reference;
  wpFillTaitRecord(&wpGlobals.taitPart, coef, wpGlobals.ambientTemperature, reference);
  return 0;
}

// A density given directly wins over one derived from specific volume. On failure *density is not
// written.
int read_density(double* density) {
  void* material = wpPartMaterialSet();
  if (const double* d = property_values(material, kWpItemDensity, 1)) {
    *density = d[0];
    return 0;
  }
  const double* c = property_values(material, kWpItemTait, 13);
  if (c) {
    const double p = 100000.0;
    const double delta = 298.15 - c[0];
    // b is the pressure sensitivity at 298.15 K. If it is 0, wpRatio gives 0 and the logarithm
    // vanishes, leaving the first term without compression. If p / b is below -1, the logarithm is
    // not a number and the finite check rejects the result.
    const double b = c[8] * std::exp(-c[9] * delta);
    const double v = (c[6] + c[7] * delta) * (1.0 - 0.0894 * std::log(1.0 + wpRatio(p, b))) +
                     c[10] * std::exp(c[11] * delta - c[12] * p);
    // A zero or non-finite specific volume gives no density.
    if (std::isfinite(v) && v > 0.0) {
      *density = 1.0 / v;
      return 0;
    }
  }
  msgPutSimple(kMsgDensityData, nullptr, 0, nullptr);
  return 1;
}

int read_stress_optical_coefficients(double* c1, double* c2) {
  *c1 = 0.0;
  *c2 = 0.0;
  void* material = wpPartMaterialSet();
  const double* v = property_values(material, kWpItemStressOptical, 1);
  if (!v) return 1;
  *c1 = v[0] * 1e-12;
  // The second coefficient is optional: with a single value c2 stays 0 and the call still
  // succeeds. A stored 50 becomes 5e-11.
  if (wpPropertyCount(material, kWpItemStressOptical) > 1) *c2 = v[1] * 1e-12;
  return 0;
}

// This only turns deactivation on; when the link is missing or shotSelector is 2 or more, both
// globals keep their values.
void read_deactivation_switch() {
  if (wpGlobals.shotSelector >= 2) return;
  if (wpLinkedSet(wpFirstNdbcSet(kDeactivationSet), kWpLinkDeactivation)) {
    wpGlobals.deactivation = 1;
    wpGlobals.coarseMesh = 0;
  }
}

void deactivate_flagged_tets(wpMesh* model) {
  if (!wpGlobals.deactivation || !model) return;
  wpForEachListedStudyTet([&](void* rec) {
    if (udmRecordInt0(rec) != kFlaggedTet) return;
    if (iTetEP* t = wpTetOf(model, udmEntityLabel(rec))) {
      t->state = WP_INACTIVE;
      wpGlobals.inactiveElements = 1;
    }
  });
  // This runs even if no tetrahedron was flagged, so nodes without any tetrahedron become inactive
  // as well.
  deactivateBareNodes(model);
}

void deactivate_unused_inserts(wpMesh* model) {
  if (!model) return;
  udmForEachEntity(UDM_TET4, [&](void* rec) {
    const int32_t type = udmRecordInt0(rec);
    if (type != kInsertTet && (type < 50400 || type > 50402)) return;
    iTetEP* t = wpTetOf(model, udmEntityLabel(rec));
    if (!t) return;
    void* set = elementSet(rec);
    bool off = false;
    // Without the item only type 50401 is left out; inserts, 50400 and 50402 stay. With exactly
    // one value, non-zero means left out. With any other number of values the element stays.
    if (!udmTsetFindCode(set, kWpItemLeftOut, 0)) {
      off = type == 50401;
    } else if (wpPropertyCount(set, kWpItemLeftOut) == 1) {
      off = wpIntValue(property_values(set, kWpItemLeftOut, 1)[0], 0.0001) != 0;
    }
    if (off) {
      t->state = WP_INACTIVE;
      wpGlobals.inactiveElements = 1;
    }
  });
  // The nodes must follow the tetrahedra before the check below, which looks at node states first.
  deactivateBareNodes(model);

  bool anyActive = false;
  for (int32_t i = 0; model->nodes && i < model->maxNodeNumber && !anyActive; ++i) {
    const iNodeP* n = model->nodes[i];
    // Both tests compare states by size, so the check depends on the numeric order of the WP_
    // state constants. One node above WP_NO_ELEMENT with one tetrahedron at WP_ACTIVE or higher is
    // enough to let the run continue.
    if (!n || n->state <= WP_NO_ELEMENT) continue;
    for (int32_t k = 0; k < n->tetCount && !anyActive; ++k)
      anyActive = n->tets && n->tets[k] && n->tets[k]->state >= WP_ACTIVE;
  }
  if (!anyActive) {
    msgPutSimple(kMsgNoActiveElement, nullptr, 0, nullptr);
    wpStopRun();
  }
}
