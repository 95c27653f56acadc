// Flat calls of the results database: database and dataset handles, block records.
#pragma once

#include <cstddef>

class CRltDatabase;
class CDataset;
class CBaseDataBlock;

// Contents of an NDDT or ELDT block; both arrays belong to `block`.
struct RltBlockRecord {
  int idBlock;
  int extra;
  int indpCount;
  float* indp;
  int valueCount;
  float* values;
  CBaseDataBlock* block;
};

// Contents of an NMDT block; both arrays belong to `block`.
struct RltNmdtBlockRecord {
  int indpCount;
  float* indp;
  int valueCount;
  float* values;
  CBaseDataBlock* block;
};

// mode: 0 read, 1 create, 2 update, 3 update else create. Null on failure.
CRltDatabase* RltDbOpen(const char* path, int mode);
// Deletes a database (rewriting the head of its last index block) or a dataset; null is fine.
void RltDbClose(CRltDatabase* db);
void RltDbClose(CDataset* dataset);
void RltDbClose(std::nullptr_t);
// Completes a database created under a temporary name in the folder of `path`: its last index
// block rewritten, its data on disk, then renamed to `path` in one step (an earlier file of that
// name is replaced only then) and the object deleted. On a failure the temporary file is
// removed and an earlier file at `path` stays as it was; *error (when given) gets the system's
// error number. -2, or -1.
int RltDbCommit(CRltDatabase* db, const char* path, int* error);
// Deletes the object and removes its file (a database that is not to be kept); null is fine.
void RltDbDiscard(CRltDatabase* db);
// The system's error number of the first failed write of the database (0 none, or null).
int RltDbError(const CRltDatabase* db);
// The block number written, or -1.
int RltDbWriteEldt(CRltDatabase* db, int resultId, int blockNumber, int indpCount,
                   const float* indp, int valueCount, const float* values, int idBlock, int extra);
int RltDbWriteNddt(CRltDatabase* db, int resultId, int blockNumber, int indpCount,
                   const float* indp, int valueCount, const float* values, int idBlock, int extra);
int RltDbWriteIdBlock(CRltDatabase* db, int blockNumber, int count, const int* labels);
CDataset* RltDbGetDataset(CRltDatabase* db, int resultId);
// -2, or -1 when the position is out of range or the block cannot be read (record untouched).
int RltDatasetGetEldtBlock(CDataset* dataset, int position, RltBlockRecord* record);
int RltDatasetGetNddtBlock(CDataset* dataset, int position, RltBlockRecord* record);
int RltDatasetGetNmdtBlock(CDataset* dataset, int position, RltNmdtBlockRecord* record);
// Deletes the record's block and sets it to null; the record's arrays are then invalid.
void RltBlockRelease(RltBlockRecord* record);
void RltBlockRelease(RltNmdtBlockRecord* record);
void RltBlockRelease(std::nullptr_t);
// A new label array (release with RltFree) and its count; -2, or -1 with *labels null.
int RltDbReadIdBlock(CRltDatabase* db, int idBlock, int* count, int** labels);
void RltFree(int* labels);
int RltDatasetBlockCount(CDataset* dataset);
