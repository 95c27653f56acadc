// Reading the study model into the analysis model; property lookups of the study readers.
#include "model/wpreadudm.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "model/wpitems.h"
#include "model/wpmesh.h"
#include "model/wpparams.h"
#include "model/wpstop.h"
#include "prepost/wpglobals.h"
#include "shell/msgvw.h"
#include "udm/udmmodel.h"
#include "udm/udmread.h"
#include "udm/udmrecord.h"
#include "udm/udmtset.h"

namespace {

_UdmModel* gStudyModel = nullptr;

constexpr int32_t kListedTetTypes[] = {40905, 40911, 40432};

// The TET4 records of a listed type found by wpReadCurrentModel in model gTetModel; the count
// and the first and last of all its TET4 records tell whether the container is still the one
// read.
std::vector<void*> gListedTets;
_UdmModel* gTetModel = nullptr;
int64_t gTetCount = 0;
const void* gFirstTet = nullptr;
const void* gLastTet = nullptr;

void forgetTetRecords() {
  std::vector<void*>().swap(gListedTets);
  gTetModel = nullptr;
}

void keepTetRecords(const std::vector<void*>& records) {
  forgetTetRecords();
  for (void* rec : records)
    if (wpIsListedTetType(udmRecordInt0(rec))) gListedTets.push_back(rec);
  gTetModel = udmCurrentModel();
  gTetCount = static_cast<int64_t>(records.size());
  gFirstTet = records.empty() ? nullptr : records.front();
  gLastTet = records.empty() ? nullptr : records.back();
}

constexpr int32_t kTriangleTypes[] = {40800, 40801, 40803, 40805, 40808, 40809, 40870, 40907};
constexpr int32_t kBeamTypes[] = {40420, 40450};
constexpr int32_t kLeftOutTetTypes[] = {40429, 40431, 40912, 40913};

// Labels that cannot index the model end the run: a label outside 1..largest, and a corner or
// end node that names no node.
[[noreturn]] void badLabel(wpMesh* model, const char* kind, int32_t label) {
  free_model(model);
  char text[16];
  std::snprintf(text, sizeof text, "%d", label);
  const char* strings[] = {kind, text};
  wpFail(kMsgWpBadLabel, 2, strings);
}

[[noreturn]] void missingNode(wpMesh* model, const char* kind, int32_t label, int32_t node) {
  free_model(model);
  char element[16], corner[16];
  std::snprintf(element, sizeof element, "%d", label);
  std::snprintf(corner, sizeof corner, "%d", node);
  const char* strings[] = {kind, element, corner};
  wpFail(kMsgWpMissingNode, 3, strings);
}

std::string text(int64_t v) { return std::to_string(v); }

// The largest label and the number of the entities of a type that pass `keep`; labels of kept
// entities must be 1 or more, since they index the model's arrays.
struct LabelRange {
  int32_t largest = 0;
  int64_t count = 0;
};
template <class F>
LabelRange labelRange(int type, const char* kind, F&& keep) {
  LabelRange r;
  udmForEachEntity(type, [&](void* rec) {
    if (!keep(rec)) return;
    const int32_t label = udmEntityLabel(rec);
    if (label < 1) badLabel(nullptr, kind, label);
    if (label > r.largest) r.largest = label;
    ++r.count;
  });
  return r;
}

// The model's arrays have one slot per label up to the largest: a label far beyond the entity
// count would make them cost gigabytes for nothing.
constexpr int64_t kSlotsPerEntity = 64;
constexpr int64_t kSpareSlots = 1000000;

void checkLabelSpan(const char* kind, const LabelRange& r) {
  if (r.largest <= kSlotsPerEntity * r.count + kSpareSlots) return;
  const std::string largest = text(r.largest), count = text(r.count);
  const char* strings[] = {kind, wpGlobals.studyFile, largest.c_str(), count.c_str()};
  wpFail(kMsgWpLabelSpan, 4, strings);
}

// 10-node tetrahedra number their mid-side nodes after the largest node label, one per edge
// (at most six per tetrahedron): those labels must stay within 32 bits.
void checkMidSideLabelRange(int32_t largestNode, int64_t tetCount) {
  if (int64_t{largestNode} + 6 * tetCount <= INT32_MAX) return;
  const std::string label = text(largestNode);
  const char* strings[] = {label.c_str(), wpGlobals.studyFile};
  wpFail(kMsgWpLabelRange, 2, strings);
}

// What a skip of the study-file reader lost, in words.
std::string skippedWhat(const UdmSkipped& s) {
  if (!s.keyword[0]) return "the text before the first data set";
  const std::string set = std::string("the ") + s.keyword + " data set";
  if (!s.item[0]) return set;
  if (std::strcmp(s.item, "label") == 0) return set + ", whose label is already in use,";
  if (std::strcmp(s.item, "item") == 0) return "an item of " + set;
  return std::string("a ") + s.item + " item of " + set;
}

// A skip that the model cannot do without: mesh, boundary-condition and property records, and
// data sets whose keyword is unknown (they may have been any of these).
bool skipLosesModelData(const UdmSkipped& s) {
  static const char* const kNeeded[] = {"NODE", "TRI3", "QUAD", "TET4", "WEDG", "1DET",
                                        "INTE", "NDBC", "SUBC", "TSET"};
  for (const char* k : kNeeded)
    if (std::strcmp(s.keyword, k) == 0) return true;
  const int slot = udmKeywordLookup(s.keyword);
  return !udmKeywordSlot(slot).text || std::strlen(s.keyword) != 4;
}

// Every skip of the reader as a warning; the first one that loses model data ends the run.
void checkSkippedRecords() {
  const UdmSkipped* refused = nullptr;
  for (int i = 0; const UdmSkipped* s = udmSkippedAt(i); ++i) {
    const std::string what = skippedWhat(*s), line = text(s->line);
    const char* strings[] = {wpGlobals.studyFile, line.c_str(), what.c_str()};
    const int n = 3, none = 0;
    msgPut(&kMsgWpSkippedRecord, &n, strings, &none, nullptr);
    if (!refused && skipLosesModelData(*s)) refused = s;
  }
  if (!refused) return;
  const std::string what = skippedWhat(*refused), line = text(refused->line);
  const char* strings[] = {wpGlobals.studyFile, line.c_str(), what.c_str()};
  wpFail(kMsgWpDamagedStudy, 3, strings);
}

// A coordinate the engine input carries in millimetres.
void checkCoordinate(int32_t label, const char* axis, double metres) {
  if (std::isfinite(metres * 1000.0)) return;
  char value[32];
  std::snprintf(value, sizeof value, "%g", metres);
  const std::string node = "Node " + text(label);
  const std::string what = std::string("its ") + axis + " coordinate";
  const char* strings[] = {node.c_str(), what.c_str(), value, "m"};
  wpFail(kMsgWpNotFinite, 4, strings);
}

// The node an element corner or end names; the run ends when the model has none.
iNodeP* cornerNode(wpMesh* model, const char* kind, int32_t element, int32_t label) {
  iNodeP* n = wpNodeOf(model, label);
  if (!n) missingNode(model, kind, element, label);
  return n;
}

bool anyOf(const int32_t* first, const int32_t* last, int32_t code) {
  for (; first != last; ++first)
    if (*first == code) return true;
  return false;
}

// The nodes of the records, in one block of the model (one record each when the block cannot be
// made).
void readNodes(wpMesh* model, const std::vector<void*>& records) {
  iNodeP* block = wpNodeBlock(model, records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    void* rec = records[i];
    const int32_t label = udmEntityLabel(rec);
    const double x = udmNodeX(rec), y = udmNodeY(rec), z = udmNodeZ(rec);
    checkCoordinate(label, "x", x);
    checkCoordinate(label, "y", y);
    checkCoordinate(label, "z", z);
    model->nodes[label - 1] = block ? new_node_at(&block[i], label, x, y, z)
                                    : wpMust(new_node(label, x, y, z), "the nodes of the model");
  }
}

void readBeams(wpMesh* model) {
  udmForEachEntity(UDM_1DET, [&](void* rec) {
    if (!wpIsBeamType(udmRecordInt0(rec))) return;
    const int32_t label = udmEntityLabel(rec);
    iNodeP* n1 = cornerNode(model, "1DET", label, udmRecordInt8(rec));
    iNodeP* n2 = cornerNode(model, "1DET", label, udmRecordInt12(rec));
    model->beams[label - 1] = wpMust(new_beam(n1, n2, label, 0.0, 0), "the beams of the model");
  });
}

void readTriangles(wpMesh* model) {
  udmForEachEntity(UDM_TRI3, [&](void* rec) {
    const int32_t type = udmRecordInt0(rec);
    if (!wpIsSurfaceTriangleType(type)) return;
    const int32_t label = udmEntityLabel(rec);
    const int32_t* corners = udmRecordArray8(rec);
    iNodeP* c[3];
    for (int k = 0; k < 3; ++k) c[k] = cornerNode(model, "TRI3", label, corners[k]);
    iTriEP* tri =
        wpMust(new_surface_triangle(model, c[0], c[1], c[2], label), "the triangles of the model");
    model->tris[label - 1] = tri;
  });
}

// One record at a time, each stop in the order of the records.
void readTetsOneByOne(wpMesh* model, const std::vector<void*>& records) {
  for (void* rec : records) {
    if (!wpIsModelTetType(udmRecordInt0(rec))) continue;
    const int32_t label = udmEntityLabel(rec);
    const int32_t* corners = udmRecordArray8(rec);
    iNodeP* c[4];
    for (int k = 0; k < 4; ++k) c[k] = cornerNode(model, "TET4", label, corners[k]);
    iTetEP* tet = wpMust(new_tet(c[0], c[1], c[2], c[3], label), "the tetrahedra of the model");
    tet->typeCode = udmRecordInt0(rec);
    tet->propertySet = udmRecordInt4(rec);
    model->tets[label - 1] = tet;
  }
}

// Records ahead of the making of a tetrahedron whose corner nodes are fetched early.
constexpr int64_t kCornersAhead = 4;

// The tetrahedra of the records, made in one block of the model on all threads and put in
// their slots in record order. A record that names a missing node (or a failed allocation)
// sends the whole reading through readTetsOneByOne, which stops where it always did.
void readTets(wpMesh* model, const std::vector<void*>& records) {
  const int64_t count = static_cast<int64_t>(records.size());
  iTetEP* block = wpTetBlock(model, records.size());
  if (!block) return readTetsOneByOne(model, records);
  // Their side slots in one block too, when they have them: a million small arrays would lie
  // all over the heap.
  iSideP** sideRoom = wpGlobals.elementOrder != 1 ? wpTetSideBlock(model, records.size()) : nullptr;
  bool failed = false;
#pragma omp parallel for schedule(static) reduction(|| : failed)
  for (int64_t i = 0; i < count; ++i) {
    // The corner nodes of later records on their way, in two stages (their slots, then the
    // records): the nodes of an unstructured mesh lie anywhere.
    if (i + 2 * kCornersAhead < count) {
      const int32_t* later = udmRecordArray8(records[static_cast<size_t>(i + 2 * kCornersAhead)]);
      for (int k = 0; k < 4; ++k)
        if (later[k] >= 1 && later[k] <= model->maxNodeNumber)
          __builtin_prefetch(&model->nodes[later[k] - 1]);
    }
    if (i + kCornersAhead < count) {
      const int32_t* later = udmRecordArray8(records[static_cast<size_t>(i + kCornersAhead)]);
      for (int k = 0; k < 4; ++k)
        if (const iNodeP* n = wpNodeOf(model, later[k])) __builtin_prefetch(&n->x);
    }
    void* rec = records[static_cast<size_t>(i)];
    const int32_t type = udmRecordInt0(rec);
    if (!wpIsModelTetType(type)) continue;
    const int32_t* corners = udmRecordArray8(rec);
    iNodeP* c[4];
    for (int k = 0; k < 4; ++k) c[k] = wpNodeOf(model, corners[k]);
    iTetEP* tet = c[0] && c[1] && c[2] && c[3]
                      ? new_tet_at(&block[i], c[0], c[1], c[2], c[3], udmEntityLabel(rec),
                                   sideRoom ? sideRoom + 6 * i : nullptr)
                      : nullptr;
    if (!tet) {
      failed = true;
      continue;
    }
    tet->typeCode = type;
    tet->propertySet = udmRecordInt4(rec);
  }
  if (failed) {
    for (int64_t i = 0; i < count; ++i)
      if (block[i].corner[0]) free_tet(&block[i]);
    return readTetsOneByOne(model, records);
  }
  for (int64_t i = 0; i < count; ++i)
    if (block[i].corner[0]) model->tets[block[i].tetraNumber - 1] = &block[i];
}

}  // namespace

bool wpIsSurfaceTriangleType(int32_t code) {
  return anyOf(std::begin(kTriangleTypes), std::end(kTriangleTypes), code);
}
bool wpIsBeamType(int32_t code) {
  return anyOf(std::begin(kBeamTypes), std::end(kBeamTypes), code);
}
bool wpIsModelTetType(int32_t code) {
  return !anyOf(std::begin(kLeftOutTetTypes), std::end(kLeftOutTetTypes), code);
}

namespace {

// Message 201461: the study file and why the study-model library could not read it.
void studyUnreadable(const char* path, UdmStatus status) {
  std::string reason;
  if (std::FILE* f = path ? std::fopen(path, "rb") : nullptr) {
    std::fclose(f);
    if (status == UDM_NOMEM)
      reason = "there is not enough memory for its model";
    else if (status == UDM_PARSE_FAILED)
      reason = "it is not a study file, or it is damaged";
    else
      reason = "the study-model library reports status " + std::to_string(status);
  } else {
    reason = std::string("it cannot be opened (") + std::strerror(errno) + ")";
  }
  const char* strings[] = {path ? path : "", reason.c_str()};
  const int nstr = 2, nval = 0;
  msgPut(&kMsgWpStudyUnreadable, &nstr, strings, &nval, nullptr);
}

}  // namespace

wpMesh* open_study_model(const char* path) {
  // The program entry's probe may have read the study already.
  const UdmStatus status = udmOpenModelProbed(path, UDM_READ_ANY, &gStudyModel);
  if (status != UDM_OK) {
    gStudyModel = nullptr;
    studyUnreadable(path, status);
    return nullptr;
  }
  udmSetCurrentModel(gStudyModel);
  return wpReadCurrentModel();
}

void close_udm() {
  forgetTetRecords();
  if (gStudyModel) {
    udmSetCurrentModel(gStudyModel);
    udmClearModel();
    udmFreeModel(gStudyModel);
    gStudyModel = nullptr;
  }
  udmSetCurrentModel(nullptr);
}

_UdmModel* wpStudyModel() { return gStudyModel; }

bool wpIsListedTetType(int32_t code) {
  return anyOf(std::begin(kListedTetTypes), std::end(kListedTetTypes), code);
}

const std::vector<void*>* wpListedStudyTets() {
  if (!gTetModel || gTetModel != udmCurrentModel()) return nullptr;
  if (udmEntityCount(UDM_TET4, 0) != gTetCount) return nullptr;
  if (udmFirstEntity(UDM_TET4, 0) != gFirstTet) return nullptr;
  if (gLastTet &&
      udmNextEntity(UDM_TET4, udmEntityLabel(gLastTet), udmEntitySubId(gLastTet)) != nullptr)
    return nullptr;
  return &gListedTets;
}

wpMesh* wpReadCurrentModel() {
  forgetTetRecords();
  checkSkippedRecords();
  int32_t nodeCount = udmEntityCount(UDM_NODE, 0);
  int32_t triCount = udmEntityCount(UDM_TRI3, 0);
  int32_t beamCount = udmEntityCount(UDM_1DET, 0);
  int32_t tetCount = udmEntityCount(UDM_TET4, 0);

  // The node and tetrahedron records are kept in their order for the reading below.
  std::vector<void*> nodeRecords, tetRecords;
  nodeRecords.reserve(static_cast<size_t>(nodeCount > 0 ? nodeCount : 0));
  tetRecords.reserve(static_cast<size_t>(tetCount > 0 ? tetCount : 0));
  const LabelRange nodes = labelRange(UDM_NODE, "NODE", [&](void* rec) {
    nodeRecords.push_back(rec);
    return true;
  });
  const LabelRange tris = labelRange(UDM_TRI3, "TRI3", [](void* rec) {
    return wpIsSurfaceTriangleType(udmRecordInt0(rec));
  });
  // Every TET4 counts for the largest label; only those taken into the model index it.
  LabelRange tets;
  udmForEachEntity(UDM_TET4, [&](void* rec) {
    const int32_t label = udmEntityLabel(rec);
    if (wpIsModelTetType(udmRecordInt0(rec)) && label < 1) badLabel(nullptr, "TET4", label);
    if (label > tets.largest) tets.largest = label;
    ++tets.count;
    tetRecords.push_back(rec);
  });
  const LabelRange beams = labelRange(UDM_1DET, "1DET", [](void* rec) {
    return wpIsBeamType(udmRecordInt0(rec));
  });
  // Before any array is made.
  if (wpGlobals.elementOrder == 2) checkMidSideLabelRange(nodes.largest, tets.count);
  checkLabelSpan("NODE", nodes);
  checkLabelSpan("TRI3", tris);
  checkLabelSpan("TET4", tets);
  checkLabelSpan("1DET", beams);
  const int32_t maxNode = nodes.largest, maxTri = tris.largest, maxTet = tets.largest,
                maxBeam = beams.largest;
  int32_t maxElement = maxTri;
  if (maxBeam > maxElement) maxElement = maxBeam;
  if (maxTet > maxElement) maxElement = maxTet;

  const int32_t wedgeCount = udmEntityCount(UDM_WEDG, 0);
  if (wedgeCount > 0) {
    msgPutSimple(201424, nullptr, 0, nullptr);
    wpStopRunNoticeStart();
  }
  if (triCount > maxTri) triCount = maxTri;
  if (beamCount > maxBeam) beamCount = maxBeam;
  if (tetCount > maxTet) tetCount = maxTet;

  wpMesh* model = wpMust(new_model(wpGlobals.studyFile, nodeCount, triCount, beamCount, tetCount, 0,
                                   maxNode, maxElement, maxBeam, maxTri, maxTet, wedgeCount),
                         "the node and element tables of the model");
  read_analysis_parameters();
  readNodes(model, nodeRecords);
  if (model->beamCount != 0) readBeams(model);
  if (model->triCount != 0) readTriangles(model);
  if (model->tetCount != 0) readTets(model, tetRecords);
  read_ambient_temperature();
  keepTetRecords(tetRecords);
  return model;
}

double* property_values(void* set, int32_t code, int32_t minCount) {
  _UdmTcod* item = udmTsetFindCode(set, code, 0);
  if (!item || item->count < minCount) return nullptr;
  return item->values;
}

int32_t wpPropertyCount(void* set, int32_t code) {
  _UdmTcod* item = udmTsetFindCode(set, code, 0);
  return item ? item->count : 0;
}

int32_t wpIntValue(double value, double rounding) {
  const double v = std::trunc(value + rounding);
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

int32_t wpProcessSetType() {
  return wpGlobals.shotSelector > 1 ? kWpProcessSetSecondShot : kWpProcessSet;
}

void* wpFirstNdbcSet(int32_t setType) {
  void* found = nullptr;
  for (void* rec = udmFirstEntity(UDM_NDBC, 0); rec;
       rec = udmNextEntity(UDM_NDBC, udmEntityLabel(rec), udmEntitySubId(rec))) {
    if (udmRecordInt0(rec) == setType) {
      found = udmFindEntity(UDM_TSET, setType, udmRecordInt4(rec));
      break;
    }
  }
  return found;
}

void* wpProcessConditionSet() { return wpFirstNdbcSet(wpProcessSetType()); }

void* wpLinkedSet(void* set, int32_t code) {
  const double* link = property_values(set, code, 2);
  if (!link) return nullptr;
  return udmFindEntity(UDM_TSET, wpIntValue(link[0], 0.01), wpIntValue(link[1], 0.01));
}

void* wpPartMaterialSet() {
  if (void* material = wpLinkedSet(wpProcessConditionSet(), kWpLinkPartMaterial)) return material;
  return wpLinkedSet(udmFindEntity(UDM_TSET, wpProcessSetType(), 1), kWpLinkPartMaterial);
}

void read_ambient_temperature() {
  wpGlobals.ambientTemperature = 298.15;
  void* temperatures = wpLinkedSet(wpProcessConditionSet(), kWpLinkTemperatures);
  if (const double* t = property_values(temperatures, kWpItemAmbientTemperature, 1))
    wpGlobals.ambientTemperature = t[0];
}
