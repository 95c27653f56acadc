// Post-processing driver: the model rebuilt from the study file, the engine listing read back
// and the result data sets written into the run's results database.
#include "prepost/wppost.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "model/wpmesh.h"
#include "model/wpreadudm.h"
#include "model/wpstop.h"
#include "model/wptopo.h"
#include "post/wptrace.h"
#include "prepost/wpboundary.h"
#include "prepost/wpglobals.h"
#include "prepost/wpjobfiles.h"
#include "post/wplisting.h"
#include "prerun/wpdiag.h"
#include "prerun/wpelmat.h"
#include "prerun/wpmaterial.h"
#include "rltdb/rltdb.h"
#include "rltdb/rltdbcalls.h"
#include "shell/msgvw.h"
#include "shell/vekerror.h"

namespace {

constexpr int kMsgStudyNotOpened = 200090;
constexpr int kMsgAllocFailed = 200140;
constexpr int kMsgNoActiveModel = 201438;

const char* const kBannerLinear = "O F   L I N E A R   S T A T I C   A N A L Y S I S";
const char* const kBannerBuckling = "B U C K L I N G   E I G E N V A L U E ";
const char* const kBannerVibration = "V I B R A T I O N   F R E Q U E N C Y";
const char* const kBannerGeometric = "G E O M E T R I C A L L Y   N O N L I N E A R";
const char* const kBannerMaterial = "M A T E R I A L L Y   N O N L I N E A R";
const char* const kBannerBoth = "M A T E R I A L   A N D   G E O M E T R I C A L";

CRltDatabase* gOutput = nullptr;

// The databases the run is writing under their temporary names: removed at the exit unless put
// in place before. A plain array, so that it is still there when the exit registry runs,
// whenever that was set up.
constexpr int kUnfinishedSlots = 4;
CRltDatabase* gUnfinished[kUnfinishedSlots] = {};

void discardUnfinished() {
  for (CRltDatabase*& db : gUnfinished) {
    RltDbDiscard(db);
    db = nullptr;
  }
}

void putStrings(int id, std::initializer_list<const char*> strings) {
  const int nstr = static_cast<int>(strings.size());
  const int nval = 0;
  msgPut(&id, &nstr, strings.begin(), &nval, nullptr);
}

[[noreturn]] void fail(int id, std::initializer_list<const char*> strings) {
  putStrings(id, strings);
  wpStopRun();
}

template <class T>
T* zeroed(size_t count) {
  return static_cast<T*>(wpPostAllocate(count, sizeof(T)));
}

// Everything one run of the listing reader works with.
struct Run {
  WpListingFile listing;
  wpMesh* model = nullptr;
  int32_t nodeCount = 0, elementCount = 0, groupCount = 0, maxNode = 0;
  int32_t rowCount = 0;
  int32_t largestLabel = 0;
  int32_t nodeIdBlock = -1;
  int32_t* labels = nullptr;
  float* translations = nullptr;
  float* rotations = nullptr;
  int32_t* elements = nullptr;
  int32_t* groupCounts = nullptr;
  float* eigenvalues = nullptr;
  float* factors = nullptr;

  void allocate() {
    const size_t rows = static_cast<size_t>(rowCount);
    labels = zeroed<int32_t>(rows);
    translations = zeroed<float>(3 * rows);
    rotations = zeroed<float>(3 * rows);
    elements = zeroed<int32_t>(static_cast<size_t>(elementCount));
    groupCounts = zeroed<int32_t>(static_cast<size_t>(groupCount));
    eigenvalues = zeroed<float>(kWpEigenTable);
    factors = zeroed<float>(kWpStepTable);
  }
  void release() {
    std::free(labels);
    std::free(translations);
    std::free(rotations);
    std::free(elements);
    std::free(groupCounts);
    std::free(eigenvalues);
    std::free(factors);
  }

  void clearNodes() { clear_node_vectors(rowCount, labels, translations, rotations); }
  void readTable() {
    read_nodal_displacements(listing, largestLabel, &rowCount, labels, translations, rotations);
  }
  void write(int resultId, const float* indp) {
    WriteResultDataSet(rowCount, labels, translations, indp, resultId, &nodeIdBlock);
  }
  void readStresses() {
    read_element_stresses(listing, model, groupCount, groupCounts, elementCount, elements);
  }
};

// Reads lines until one holds one of the banners; at the end of the file message 200400, and
// the run goes on (the table search that follows then ends it).
void findBanner(WpListingFile& l, std::initializer_list<const char*> banners) {
  while (wpListingNextLine(l)) {
    for (const char* b : banners)
      if (std::strstr(l.text, b)) return;
  }
  const std::string detail = std::string("it ends before the analysis banner \"") +
                             *banners.begin() + "\"";
  report_korbe_output_error(l, detail.c_str(), 0);
}

// The load steps of a nonlinear, creep or kind-0 run, from the first step on; the loop body
// runs at least once, so a listing without any step ends at the table search.
void stepResults(Run& r, int resultId, bool stresses) {
  int32_t step = 0;
  read_load_step(r.listing, &step, r.factors);
  do {
    r.clearNodes();
    r.readTable();
    r.write(resultId, &r.factors[step]);
    if (stresses) {
      clear_element_results(r.elementCount, r.elements);
      r.readStresses();
    }
    read_load_step(r.listing, &step, r.factors);
  } while (step != 0);
}

// One mode shape per eigenvalue of a buckling or vibration analysis.
void modeResults(Run& r, int resultId, void (*readEigenvalue)(WpListingFile&, int32_t, float*)) {
  const int32_t modes = read_eigenvalue_count(r.listing);
  for (int32_t i = 0; i < modes; ++i) {
    readEigenvalue(r.listing, i, r.eigenvalues);
    r.clearNodes();
    r.readTable();
    r.write(resultId, &r.eigenvalues[i]);
  }
}

// The row count and the label that ends a joint table (step 7 of the driver).
void sizeTables(Run& r) {
  const wpMesh* m = r.model;
  r.largestLabel = m->maxNodeNumber;
  if (wpGlobals.elementOrder == 1) {
    if (r.nodeCount < 1) {
      const std::string detail = "its node count " + std::to_string(r.nodeCount) +
                                 " leaves no joint table to read";
      report_korbe_output_error(r.listing, detail.c_str(), 1);
    }
    r.rowCount = r.nodeCount;
    return;
  }
  int32_t count = 0;
  for (int32_t i = 0; m->nodes && i < m->maxNodeNumber; ++i) {
    const iNodeP* n = m->nodes[i];
    if (n && n->state > WP_NO_ELEMENT) {
      ++count;
      r.largestLabel = n->label;
    }
  }
  if (count < 1) fail(kMsgNoActiveModel, {});
  r.rowCount = count;
}

// The analysis model as the pre-processing left it, in the pre-processing's order.
void prepareModel(wpMesh* m) {
  read_residual_stress_flag();
  read_part_material();  // its failures are not the post-processing's
  read_insert_properties(m);
  read_material_properties(m);
  build_node_connectivity(m);
  check_tet_mesh(m);
  activate_all(m);
  assign_element_materials(m);
  if (wpGlobals.residualStressModel || wpGlobals.secondShotData) read_residual_stress_model(m);
}

void readResults(Run& r) {
  WpListingFile& l = r.listing;
  const bool interface = wpGlobals.interfacePresent != 0;
  switch (wpGlobals.analysisKind) {
    case 1:
      findBanner(l, {kBannerLinear});
      r.readTable();
      if (wpGlobals.debug)
        write_boundary_displacements(r.model, r.rowCount, r.labels, r.translations);
      r.write(kRltLinearDisplacement, nullptr);
      if (interface) r.readStresses();
      break;
    case 3:
      findBanner(l, {kBannerBuckling});
      modeResults(r, kRltBucklingMode, read_buckling_eigenvalue);
      break;
    case 2:
    case 5:
      findBanner(l, {kBannerGeometric, kBannerMaterial, kBannerBoth});
      stepResults(r, kRltNonlinearDisplacement,
                  wpGlobals.analysisKind == 2 && interface && wpGlobals.resultOutput != 0);
      break;
    case 4:
      findBanner(l, {kBannerVibration});
      modeResults(r, kRltVibrationMode, read_vibration_eigenvalue);
      break;
    case 0:
      if (is_geometrically_nonlinear(l)) {
        stepResults(r, kRltStepDisplacement, true);
      } else {
        findBanner(l, {kBannerLinear});
        r.readTable();
        r.write(kRltDisplacement, nullptr);
        if (interface) r.readStresses();
      }
      break;
    default:
      break;  // no nodal data set for other kinds
  }
}

}  // namespace

std::string wpResultsDatabaseName() { return std::string(wpGlobals.outputBase) + ".ow4"; }

CRltDatabase* wpOutputDatabase() { return gOutput; }

void wpPostOutOfMemory() { fail(kMsgAllocFailed, {}); }

void* wpPostAllocate(size_t count, size_t size) {
  void* p = std::calloc(count ? count : 1, size ? size : 1);
  if (!p) wpPostOutOfMemory();
  return p;
}

CRltDatabase* wpCreateResults(const std::string& name) {
  static const bool registered = vekAtExit(discardUnfinished) == 0;
  (void)registered;
  const std::string temporary = name + ".tmp";
  std::remove(temporary.c_str());  // left by a run that was killed
  CRltDatabase* db = RltDbOpen(temporary.c_str(), RLT_MODE_CREATE);
  if (!db) return nullptr;
  CRltDatabase** slot = std::find(gUnfinished, gUnfinished + kUnfinishedSlots, nullptr);
  if (slot == gUnfinished + kUnfinishedSlots) {
    RltDbDiscard(db);
    return nullptr;
  }
  *slot = db;
  return db;
}

void wpCommitResults(CRltDatabase* db, const std::string& name) {
  std::replace(gUnfinished, gUnfinished + kUnfinishedSlots, db, static_cast<CRltDatabase*>(nullptr));
  int error = 0;
  if (RltDbCommit(db, name.c_str(), &error) == RLT_OK) return;
  putStrings(kMsgResultsDbWrite, {name.c_str(), std::strerror(error)});
  wpStopRun();
}

void wpReportResultsWriteError(const CRltDatabase* db, const std::string& name) {
  if (const int error = RltDbError(db))
    putStrings(kMsgResultsDbWrite, {name.c_str(), std::strerror(error)});
}

int OpenResultsDatabase() {
  const std::string name = wpResultsDatabaseName();
  gOutput = wpCreateResults(name);
  if (gOutput) return 0;
  putStrings(kMsgResultsDbCreate, {name.c_str()});
  return 1;
}

void CloseResultsDatabase() {
  CRltDatabase* db = gOutput;
  gOutput = nullptr;
  wpCommitResults(db, wpResultsDatabaseName());
}

void wpReportDataSetNotWritten(int resultId) {
  const std::string id = std::to_string(resultId);
  const std::string name = wpResultsDatabaseName();
  putStrings(kMsgDataSetNotWritten, {id.c_str(), name.c_str()});
}

int WriteResultDataSet(int32_t n, const int32_t* labels, const float* vectors, const float* indp,
                       int resultId, int32_t* nodeIdBlock) {
  if (*nodeIdBlock < 0) {
    const int block = RltDbWriteIdBlock(gOutput, 0, n, labels);
    if (block <= 0) {
      wpReportResultsWriteError(gOutput, wpResultsDatabaseName());
      fail(kMsgIdBlockNotWritten, {wpGlobals.engineOutputFile});
    }
    *nodeIdBlock = block;
  }
  if (RltDbWriteNddt(gOutput, resultId, 0, indp ? 1 : 0, indp, 3 * n, vectors, *nodeIdBlock, 0) <
      1) {
    wpReportResultsWriteError(gOutput, wpResultsDatabaseName());
    wpReportDataSetNotWritten(resultId);
    wpStopRun();
  }
  return 0;
}

void run_post_processing() {
  WpGlobals& g = wpGlobals;
  // The rebuild reads the analysis parameters again; the order the pre-processing chose (and
  // the engine ran with) stays.
  const int32_t order = g.elementOrder;
  wpMesh* model = open_study_model(g.studyFile);
  g.elementOrder = order;
  if (!model) fail(kMsgStudyNotOpened, {g.studyFile});

  read_deactivation_switch();  // clears "-cos" when the process set forces this path
  if (g.coarseMesh) {
    run_coarse_mesh_post_processing(model);
    return;
  }
  msgPutSimple(kMsgPostStart, nullptr, 0, nullptr);
  prepareModel(model);

  if (OpenResultsDatabase() != 0) wpStopRun();
  Run r;
  r.model = model;
  if (!wpListingOpen(r.listing, g.engineOutputFile))
    fail(kMsgListingNotOpened, {g.engineOutputFile, std::strerror(errno)});

  read_korbe_output_sizes(r.listing, &r.nodeCount, &r.elementCount, &r.groupCount, &r.maxNode);
  sizeTables(r);
  r.allocate();
  read_element_group_sizes(r.listing, r.groupCount, r.groupCounts);
  readResults(r);

  if (g.interfacePresent && !write_residual_stress_traces(r.elementCount, r.elements, model))
    fail(kMsgTracesFailed, {g.engineOutputFile});

  wpListingClose(r.listing);
  CloseResultsDatabase();
  free_model(model);
  close_udm();
  r.release();
}
