// Reading the study model into the analysis model, and the property lookups every reader of
// study properties uses.
#pragma once

#include <cstdint>
#include <vector>

#include "udm/udmmodel.h"
#include "udm/udmrecord.h"

struct wpMesh;

// Property-set types of the process conditions.
inline constexpr int32_t kWpProcessSet = 40000;
inline constexpr int32_t kWpProcessSetSecondShot = 40002;

// Opens the study file (text or compressed forms), makes it the current study model and builds
// the analysis model from it. Null, after message 201461 naming the file and the reason, when
// the file cannot be read. The model's own path is the study file of wpGlobals.
wpMesh* open_study_model(const char* path);
// Clears and frees the study model opened by open_study_model; no model is current afterwards.
void close_udm();
// The study model opened by open_study_model, null after close_udm.
_UdmModel* wpStudyModel();

// Builds the analysis model from the current study model: counts and largest labels, the
// analysis parameters, nodes, beams, surface triangles, tetrahedra and the ambient temperature.
// Ends the run (status 1) on wedges, on an empty model and on labels that cannot index the
// model's arrays.
wpMesh* wpReadCurrentModel();

// TET4 type codes of inserts and of flagged elements: the few records that the material and
// activation steps look for among the part's own.
bool wpIsListedTetType(int32_t typeCode);
// The TET4 records of a listed type of the current study model, in the order udmForEachEntity
// visits them, as wpReadCurrentModel found them; null when the current model is not the one
// read (another model, or its TET4 container changed since).
const std::vector<void*>* wpListedStudyTets();
// Visits the TET4 records of a listed type as udmForEachEntity(UDM_TET4) would reach them,
// without walking the others where wpListedStudyTets knows them.
template <class Visit>
void wpForEachListedStudyTet(Visit&& visit) {
  if (const std::vector<void*>* records = wpListedStudyTets()) {
    for (void* rec : *records) visit(rec);
  } else {
    udmForEachEntity(UDM_TET4, [&](void* rec) {
      if (wpIsListedTetType(udmRecordInt0(rec))) visit(rec);
    });
  }
}

// Values of item `code` of the property set, or null when the set lacks it or it holds fewer
// than `minCount` values.
double* property_values(void* set, int32_t code, int32_t minCount);
// Number of values of item `code` of the set, 0 when absent.
int32_t wpPropertyCount(void* set, int32_t code);

// An integer setting: value + rounding truncated toward zero; NaN gives 0 and values beyond the
// int32 range the nearest end of it.
int32_t wpIntValue(double value, double rounding);

// The process-condition set type in use: 40000, or 40002 with the second-shot selector.
int32_t wpProcessSetType();
// The property set of the first NDBC entity of set type `setType`, null when there is none or
// its set does not exist.
void* wpFirstNdbcSet(int32_t setType);
// The process-condition set, or null.
void* wpProcessConditionSet();
// The set named by link item `code` of `set` (at least two values: type code and label, each
// + 0.01 truncated), or null.
void* wpLinkedSet(void* set, int32_t code);
// The part material: link 20020 of the process-condition set, else link 20020 of the set
// (40000, 1) (or (40002, 1) with the second-shot selector); null when none is found.
void* wpPartMaterialSet();

// Sets the ambient temperature of wpGlobals: item 11000 of the set linked through 20040 of the
// process-condition set, else 298.15 K.
void read_ambient_temperature();

// Type-code filters of the model readers.
bool wpIsSurfaceTriangleType(int32_t typeCode);
bool wpIsBeamType(int32_t typeCode);
bool wpIsModelTetType(int32_t typeCode);
