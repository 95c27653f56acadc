// Flat calls of the results database.
#include "rltdb/rltdbcalls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "rltdb/rltdb.h"

// Wraps the database and dataset classes in plain functions that check for null handles and pass
// the work on. A caller opens a database, writes blocks or asks it for datasets, and ends with a
// close, a commit or a discard, each of which deletes the object. Block reads hand out records
// that point into a heap block, which stays alive until the record is released.
CRltDatabase* RltDbOpen(const char* path, int mode) {
  if (!path) return nullptr;
  auto* db = new CRltDatabase;
  if (db->Open(path, mode) == RLT_FAIL) {
    delete db;
    return nullptr;
  }
  return db;
}

void RltDbClose(CRltDatabase* db) { delete db; }
void RltDbClose(CDataset* dataset) { delete dataset; }
// Lets a literal nullptr compile, which would otherwise be ambiguous between the two pointer
// overloads.
void RltDbClose(std::nullptr_t) {}

namespace {

// The folder entry of a rename on disk as well (where the folder can be opened to sync).
void syncFolderOf(const char* path) {
  const std::string file = path;
  const size_t slash = file.find_last_of('/');
  // "out.dat" gives ".", "/out.dat" gives "/", and "run/out.dat" gives "run".
  const std::string folder =
      slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Not reported, since the rename has already taken place by now and the commit stands.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

int RltDbCommit(CRltDatabase* db, const char* path, int* error) {
  int err = 0;
  if (!db || !path) {
    err = EINVAL;
    // The database is consumed even when only the path is missing, so the handle is invalid after
    // every call.
    RltDbDiscard(db);
  } else {
    // A copy, because Path() returns a reference into the object that is deleted before the
    // rename.
    const std::string temporary = db->Path();
    // The error number has to be fetched before the delete; EIO stands in when none was recorded,
    // so a failed close is never taken for success.
    if (db->Close(true) != RLT_OK) err = db->Error() ? db->Error() : EIO;
    delete db;
    // Renaming is skipped after a failed close, which is what keeps an incomplete file from
    // replacing an earlier one.
    if (!err && std::rename(temporary.c_str(), path) != 0) err = errno ? errno : EIO;
    if (err) std::remove(temporary.c_str());
  }
  if (error) *error = err;
  if (err) return RLT_FAIL;
  syncFolderOf(path);
  return RLT_OK;
}

void RltDbDiscard(CRltDatabase* db) {
  if (!db) return;
  // Copied for use after the delete: the object goes first, then its file is removed by name.
  const std::string path = db->Path();
  delete db;
  if (!path.empty()) std::remove(path.c_str());
}

int RltDbError(const CRltDatabase* db) { return db ? db->Error() : 0; }

int RltDbWriteEldt(CRltDatabase* db, int resultId, int blockNumber, int indpCount,
                   const float* indp, int valueCount, const float* values, int idBlock,
                   int extra) {
  if (!db) return RLT_FAIL;
  return db->WriteEldt(resultId, blockNumber, indpCount, indp, valueCount, values, idBlock, extra);
}

int RltDbWriteNddt(CRltDatabase* db, int resultId, int blockNumber, int indpCount,
                   const float* indp, int valueCount, const float* values, int idBlock,
                   int extra) {
  if (!db) return RLT_FAIL;
  return db->WriteNddt(resultId, blockNumber, indpCount, indp, valueCount, values, idBlock, extra);
}

int RltDbWriteIdBlock(CRltDatabase* db, int blockNumber, int count, const int* labels) {
  if (!db) return RLT_FAIL;
  return db->WriteIdBlock(blockNumber, count, labels);
}

CDataset* RltDbGetDataset(CRltDatabase* db, int resultId) {
  if (!db || resultId <= 0) return nullptr;
  return db->GetDataset(resultId);
}

namespace {

// Copies pointers, not values: the arrays stay with the block, and r->block is what
// RltBlockRelease needs to free them. It runs only after a successful read, so a failure leaves
// the caller's record as it was.
void fillMesh(CMeshDataBlock* b, RltBlockRecord* r) {
  r->idBlock = b->idBlock;
  r->extra = b->extra;
  r->indpCount = b->indpCount;
  r->indp = b->indp;
  r->valueCount = b->valueCount;
  r->values = b->values;
  r->block = b;
}

}  // namespace

int RltDatasetGetEldtBlock(CDataset* dataset, int position, RltBlockRecord* record) {
  if (!dataset || !record) return RLT_FAIL;
  CEldtDataBlock* b = dataset->GetEldtBlock(position);
  if (!b) return RLT_FAIL;
  fillMesh(b, record);
  return RLT_OK;
}

int RltDatasetGetNddtBlock(CDataset* dataset, int position, RltBlockRecord* record) {
  if (!dataset || !record) return RLT_FAIL;
  CNddtDataBlock* b = dataset->GetNddtBlock(position);
  if (!b) return RLT_FAIL;
  fillMesh(b, record);
  return RLT_OK;
}

int RltDatasetGetNmdtBlock(CDataset* dataset, int position, RltNmdtBlockRecord* record) {
  if (!dataset || !record) return RLT_FAIL;
  CNmdtDataBlock* b = dataset->GetNmdtBlock(position);
  if (!b) return RLT_FAIL;
  record->indpCount = b->indpCount;
  record->indp = b->indp;
  record->valueCount = b->valueCount;
  record->values = b->values;
  record->block = b;
  return RLT_OK;
}

void RltBlockRelease(RltBlockRecord* record) {
  if (!record) return;
  // The virtual destructor frees both arrays along with the block. Setting the pointer to null
  // afterwards makes a second release of the same record harmless.
  delete record->block;
  record->block = nullptr;
}

void RltBlockRelease(RltNmdtBlockRecord* record) {
  if (!record) return;
  delete record->block;
  record->block = nullptr;
}

void RltBlockRelease(std::nullptr_t) {}

int RltDbReadIdBlock(CRltDatabase* db, int idBlock, int* count, int** labels) {
  if (!db) {
    if (labels) *labels = nullptr;
    return RLT_FAIL;
  }
  return db->ReadIdBlock(idBlock, count, labels);
}

// Uses free, not delete[], so it must be given only label arrays from RltDbReadIdBlock, or null.
void RltFree(int* labels) { std::free(labels); }

int RltDatasetBlockCount(CDataset* dataset) { return dataset ? dataset->BlockCount() : 0; }
