// Post-processing after a full engine run: the analysis model rebuilt from the study file, the
// engine output listing read back, and one nodal data set per static result, load step or mode
// written into the run's results database ("<base>.ow4"); with interface results the optical
// stress traces follow. Every failure ends the run with exit status 1 and a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CRltDatabase;
struct wpMesh;

// Messages of the post-processing.
inline constexpr int kMsgPostStart = 200320;          // reading the engine results. Information
inline constexpr int kMsgResultsDbCreate = 200091;    // (strings: database) not created. Error
inline constexpr int kMsgIdBlockNotWritten = 200390;  // (strings: listing). Error
inline constexpr int kMsgDataSetNotWritten = 200392;  // (strings: result id, database). Error
inline constexpr int kMsgListingNotOpened = 200401;   // (strings: listing, reason). Error
inline constexpr int kMsgTracesFailed = 1763;         // (strings: listing). Error
inline constexpr int kMsgResultsDbWrite = 201475;     // (strings: database, reason). Error

// Nodal data sets: three values per node of the run's node list.
inline constexpr int kRltLinearDisplacement = 6520;
inline constexpr int kRltBucklingMode = 6270;
inline constexpr int kRltNonlinearDisplacement = 6530;
inline constexpr int kRltVibrationMode = 6540;
inline constexpr int kRltDisplacement = 6250;      // analysis kind 0, no nonlinear banner
inline constexpr int kRltStepDisplacement = 6260;  // analysis kind 0, per load step

// Rebuilds the model, writes all result data sets and releases everything.
void run_post_processing();

// The run's results database: the output base with ".ow4".
std::string wpResultsDatabaseName();
// Creates it (mode 1) as the output database of the run: 0, or 1 after message 200091.
int OpenResultsDatabase();
// Completes it and puts it in place (wpCommitResults).
void CloseResultsDatabase();

// A results database `name` of the run, written under a temporary name beside it (".tmp"
// added) until wpCommitResults puts it in place: a run that ends before leaves an earlier file
// of that name as it was, and the temporary file is removed at the exit. Null when it cannot be
// created.
CRltDatabase* wpCreateResults(const std::string& name);
// Completes `db`, puts its data on disk and renames it to `name` in one step; a failure ends
// the run with message 201475 (the database, the system's reason) and leaves an earlier file
// as it was.
void wpCommitResults(CRltDatabase* db, const std::string& name);
// After a failed write into `db`: message 201475 with the system's reason, when it gave one.
void wpReportResultsWriteError(const CRltDatabase* db, const std::string& name);
// The open output database, null while none is open.
CRltDatabase* wpOutputDatabase();

// One NDDT data set of n nodes (3n values) with one independent value when `indp` is given.
// The first call (*nodeIdBlock below 0) writes the labels as the run's node ID block. A failed
// write ends the run (message 200390 or 200392). Returns 0.
int WriteResultDataSet(int32_t n, const int32_t* labels, const float* vectors, const float* indp,
                       int resultId, int32_t* nodeIdBlock);

// Message 200140 (not enough memory), then the end of the run.
[[noreturn]] void wpPostOutOfMemory();
// `count` zero-filled elements of `size` bytes (at least one), or wpPostOutOfMemory.
void* wpPostAllocate(size_t count, size_t size);

// Message 200392: data set `resultId` could not be written to the output database.
void wpReportDataSetNotWritten(int resultId);

// The coarse-mesh path ("-cos"): takes over the run from the rebuilt model and writes the
// displacements of the model's nodes, mapped from the coarse mesh, into "<base>.ow3".
void run_coarse_mesh_post_processing(wpMesh* model);
