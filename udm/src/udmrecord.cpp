// Record sizes of the entity types and the field accessors of records.
#include "udm/udmrecord.h"

#include <cstring>

#include "shell/kvtree.h"
#include "udm/udmtset.h"
#include "udmint.h"

namespace {

// The accessors read fields by position; these layouts put them where the accessors look.
static_assert(offsetof(_UdmTri3, node) == 8 && offsetof(_UdmTet4, node) == 8 &&
              offsetof(_UdmWedg, node) == 8 && offsetof(_Udm1Det, node) == 8);
static_assert(offsetof(_UdmInte, nodeCount) == 8);
// udmRecordInt8 reads the node of an NDBC and udmRecordPtr16 its transform, so neither field may
// move without its accessor.
static_assert(offsetof(_UdmNdbc, node) == 8 && offsetof(_UdmNdbc, transform) == 16);
static_assert(offsetof(_UdmSubc, referred) == 8 && offsetof(_UdmSubc, referredKind) == 12 &&
              offsetof(_UdmSubc, transform) == 16);
// The code is read through udmRecordInt0, the count through udmRecordInt4 and the description
// through udmRecordPtr16.
static_assert(offsetof(_UdmTcod, code) == 0 && offsetof(_UdmTcod, count) == 4 &&
              offsetof(_UdmTcod, description) == 16);

// Indexed by type code, so the order must follow the type numbers. The array bound rejects a
// surplus entry, but a forgotten one would compile and leave size 0 at the end.
constexpr size_t kRecordSize[UDM_TYPE_COUNT] = {
    sizeof(_UdmColr), sizeof(_UdmLyer), sizeof(_UdmTset), sizeof(_UdmView), sizeof(_UdmNode),
    sizeof(_UdmText), sizeof(_Udm1Det), sizeof(_UdmTri3), sizeof(_UdmCurv), sizeof(_UdmSurf),
    sizeof(_UdmRegn), sizeof(_UdmNdbc), sizeof(_UdmSubc), sizeof(_UdmCtpl), sizeof(_UdmLocs),
    sizeof(_UdmTet4), sizeof(_UdmStlr), sizeof(_UdmBlob), sizeof(_UdmWedg), sizeof(_UdmInte),
};

// Copies the bytes instead of casting, so the record's real type and alignment do not matter. A
// null record gives 0, which a caller cannot tell from a stored 0.
int32_t intAt(const void* record, size_t offset) {
  if (!record) return 0;
  int32_t value;
  std::memcpy(&value, static_cast<const char*>(record) + offset, sizeof value);
  return value;
}

}  // namespace

// Size 0 means the type is outside the table.
size_t udmRecordSize(int type) {
  return type >= 0 && type < UDM_TYPE_COUNT ? kRecordSize[type] : 0;
}

int32_t udmRecordInt0(const void* record) { return intAt(record, 0); }
int32_t udmRecordInt4(const void* record) { return intAt(record, 4); }
int32_t udmRecordInt8(const void* record) { return intAt(record, 8); }
int32_t udmRecordInt12(const void* record) { return intAt(record, 12); }

// Points into the record itself, not to a copy, so it is valid only as long as the record is.
const int32_t* udmRecordArray8(const void* record) {
  if (!record) return nullptr;
  return reinterpret_cast<const int32_t*>(static_cast<const char*>(record) + 8);
}

void* udmRecordPtr16(const void* record) {
  if (!record) return nullptr;
  void* value;
  std::memcpy(&value, static_cast<const char*>(record) + 16, sizeof value);
  return value;
}

double udmNodeX(const void* record) { return record ? static_cast<const _UdmNode*>(record)->x : 0; }
double udmNodeY(const void* record) { return record ? static_cast<const _UdmNode*>(record)->y : 0; }
double udmNodeZ(const void* record) { return record ? static_cast<const _UdmNode*>(record)->z : 0; }

// Reads three doubles from xyz. The first announcement goes out while the old coordinates are
// still in place, the second once all three are new.
UdmStatus udmNodeSetCoords(void* record, const double* xyz) {
  if (!record || !xyz) return UDM_BADARG;
  auto* node = static_cast<_UdmNode*>(record);
  udmAnnounceBefore(record, UDM_EV_DATA);
  node->x = xyz[0];
  node->y = xyz[1];
  node->z = xyz[2];
  udmAnnounce(record, UDM_EV_DATA);
  return UDM_OK;
}

void* udmRecordOfNode(const _UdmEntHeader* block) {
  return udmRecordOf(const_cast<_UdmEntHeader*>(block));
}

namespace {

struct TetCount {
  int32_t tsetType;
  int count;
};

// Returns 0 for every item, so that the count covers the whole tree.
int countPartTet(void* item, void* data) {
  auto* c = static_cast<TetCount*>(data);
  if (udmEntityTsetType(udmRecordOf(static_cast<_UdmEntHeader*>(item))) != c->tsetType) ++c->count;
  return 0;
}

// The nonzero result on a match is what udmHasTetOfTsetType tests for.
int hasTetOfType(void* item, void* data) {
  const auto* wanted = static_cast<const int32_t*>(data);
  return udmEntityTsetType(udmRecordOf(static_cast<_UdmEntHeader*>(item))) == *wanted ? 1 : 0;
}

}  // namespace

int udmCountPartTets() {
  kvTree* tets = udmTypeContainer(UDM_TET4);
  if (!tets) return 0;
  // Tets with this TSET type are left out: types 40911, 40911 and 7 give a count of 1.
  TetCount c{40911, 0};
  kvTreeForEachWithData(tets, countPartTet, &c);
  return c.count;
}

int udmHasTetOfTsetType(int32_t tsetType) {
  kvTree* tets = udmTypeContainer(UDM_TET4);
  // Without a container the answer is 0, the same as for no match.
  if (!tets) return 0;
  return kvTreeForEachWithData(tets, hasTetOfType, &tsetType) != 0 ? 1 : 0;
}
