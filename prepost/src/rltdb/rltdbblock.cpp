// Data blocks of the results database: independent values, mesh data and non-mesh data.
#include "rltdb/rltdb.h"

namespace {

// Reads a count of floats into a new array; counts were checked against the file length.
int readFloats(RltXdrStream* s, int n, float** out) {
  *out = nullptr;
  // An empty array counts as success and leaves null behind, so a block without values needs no
  // special case in its reader.
  if (n <= 0) return RLT_OK;
  // Makes sure n floats of 4 bytes each still lie ahead in the file before any memory is
  // requested, so a damaged count cannot cause a huge allocation. With 40 bytes left, 10 floats
  // pass and 11 fail.
  if (!rltXdrFits(s, n, 4)) return RLT_FAIL;
  float* a = new float[n];
  if (rltXdrReadArray(s, n, RLT_XDR_FLOAT, a) != RLT_OK) {
    delete[] a;
    return RLT_FAIL;
  }
  *out = a;
  return RLT_OK;
}

}  // namespace

// The const is cast away only to share the field with blocks that own their data. The caller's
// arrays must outlive the block, and ownsData 0 keeps every delete in this class away from them.
CBaseDataBlock::CBaseDataBlock(CRltDatabase* d, int k, const float* v)
    : indpCount(k), indp(const_cast<float*>(v)), ownsData(0), db(d) {}

CBaseDataBlock::CBaseDataBlock(CRltDatabase* d) : ownsData(1), db(d) {}

CBaseDataBlock::~CBaseDataBlock() {
  if (ownsData) delete[] indp;
}

// Leaves the stream just behind the independent values, where the derived Write methods go on with
// their own fields.
int CBaseDataBlock::WriteBase() {
  RltXdrStream* s = db ? db->Stream() : nullptr;
  if (!s) return RLT_FAIL;
  // A count is never written without its values.
  int k = (indpCount > 0 && indp) ? indpCount : 0;
  if (rltXdrWriteArray(s, 1, RLT_XDR_INT, &k) != RLT_OK) return RLT_FAIL;
  if (k > 0 && rltXdrWriteArray(s, k, RLT_XDR_FLOAT, indp) != RLT_OK) return RLT_FAIL;
  return RLT_OK;
}

// Expects the stream at the start of a block and the old array already released, because indp is
// overwritten. The count is set only once its values are in memory, so a failed read leaves it at
// 0.
int CBaseDataBlock::ReadBase() {
  RltXdrStream* s = db ? db->Stream() : nullptr;
  if (!s) return RLT_FAIL;
  int k = 0;
  if (rltXdrReadArray(s, 1, RLT_XDR_INT, &k) != RLT_OK) return RLT_FAIL;
  // A count of 0 or less has no values behind it.
  if (k <= 0) return RLT_OK;
  if (readFloats(s, k, &indp) != RLT_OK) return RLT_FAIL;
  indpCount = k;
  return RLT_OK;
}

void CBaseDataBlock::ClearBase() {
  if (ownsData) delete[] indp;
  indp = nullptr;
  indpCount = 0;
}

int CBaseDataBlock::Write() { return WriteBase(); }

int CBaseDataBlock::Read() {
  // Must run before ownsData becomes 1, otherwise arrays borrowed from a caller would be deleted
  // here. The call is virtual, so a derived block drops its own values too.
  Clear();
  ownsData = 1;
  return ReadBase();
}

void CBaseDataBlock::Clear() { ClearBase(); }

CMeshDataBlock::CMeshDataBlock(CRltDatabase* d, int k, const float* v, int id, int x, int m,
                               const float* vals)
    : CBaseDataBlock(d, k, v), idBlock(id), extra(x), valueCount(m),
      values(const_cast<float*>(vals)) {}

CMeshDataBlock::CMeshDataBlock(CRltDatabase* d) : CBaseDataBlock(d) {}

// Frees only the mesh values; the base destructor runs afterwards and frees indp by the same flag.
CMeshDataBlock::~CMeshDataBlock() {
  if (ownsData) delete[] values;
}

void CMeshDataBlock::ClearMesh() {
  if (ownsData) delete[] values;
  values = nullptr;
  valueCount = 0;
  idBlock = 0;
}

void CMeshDataBlock::Clear() {
  ClearBase();
  ClearMesh();
}

int CMeshDataBlock::Write() {
  if (WriteBase() != RLT_OK) return RLT_FAIL;
  RltXdrStream* s = db->Stream();
  // A positive count without an array is refused here, whereas WriteBase turns the same case into
  // a count of 0.
  if (valueCount < 0 || (valueCount > 0 && !values)) return RLT_FAIL;
  if (rltXdrWriteArray(s, 1, RLT_XDR_INT, &idBlock) != RLT_OK ||
      rltXdrWriteArray(s, 1, RLT_XDR_INT, &extra) != RLT_OK ||
      rltXdrWriteArray(s, 1, RLT_XDR_INT, &valueCount) != RLT_OK) {
    return RLT_FAIL;
  }
  if (valueCount > 0 && rltXdrWriteArray(s, valueCount, RLT_XDR_FLOAT, values) != RLT_OK) {
    return RLT_FAIL;
  }
  return RLT_OK;
}

// Reads in exactly the order Write uses. With one independent value and three mesh values that is
// 4 + 4 bytes for the base part, 12 for idBlock, extra and the count, and 12 for the values, 32 in
// all.
int CMeshDataBlock::Read() {
  Clear();
  ownsData = 1;
  if (ReadBase() != RLT_OK) return RLT_FAIL;
  RltXdrStream* s = db->Stream();
  int m = 0;
  if (rltXdrReadArray(s, 1, RLT_XDR_INT, &idBlock) != RLT_OK ||
      rltXdrReadArray(s, 1, RLT_XDR_INT, &extra) != RLT_OK ||
      rltXdrReadArray(s, 1, RLT_XDR_INT, &m) != RLT_OK || m < 0) {
    return RLT_FAIL;
  }
  if (readFloats(s, m, &values) != RLT_OK) return RLT_FAIL;
  valueCount = m;
  return RLT_OK;
}

CNmdtDataBlock::CNmdtDataBlock(CRltDatabase* d, int k, const float* v, int m, const float* vals)
    : CBaseDataBlock(d, k, v), valueCount(m), values(const_cast<float*>(vals)) {}

CNmdtDataBlock::CNmdtDataBlock(CRltDatabase* d) : CBaseDataBlock(d) {}

CNmdtDataBlock::~CNmdtDataBlock() {
  if (ownsData) delete[] values;
}

void CNmdtDataBlock::ClearNmdt() {
  if (ownsData) delete[] values;
  values = nullptr;
  valueCount = 0;
}

void CNmdtDataBlock::Clear() {
  ClearBase();
  ClearNmdt();
}

int CNmdtDataBlock::Write() {
  if (WriteBase() != RLT_OK) return RLT_FAIL;
  RltXdrStream* s = db->Stream();
  if (valueCount < 0 || (valueCount > 0 && !values)) return RLT_FAIL;
  if (rltXdrWriteArray(s, 1, RLT_XDR_INT, &valueCount) != RLT_OK) return RLT_FAIL;
  if (valueCount > 0 && rltXdrWriteArray(s, valueCount, RLT_XDR_FLOAT, values) != RLT_OK) {
    return RLT_FAIL;
  }
  return RLT_OK;
}

// Same scheme as the mesh block but without idBlock and extra, so the value count follows the
// independent values directly. Reading a mesh block this way would take its idBlock for the count.
int CNmdtDataBlock::Read() {
  Clear();
  ownsData = 1;
  if (ReadBase() != RLT_OK) return RLT_FAIL;
  RltXdrStream* s = db->Stream();
  int m = 0;
  if (rltXdrReadArray(s, 1, RLT_XDR_INT, &m) != RLT_OK || m < 0) return RLT_FAIL;
  if (readFloats(s, m, &values) != RLT_OK) return RLT_FAIL;
  valueCount = m;
  return RLT_OK;
}
