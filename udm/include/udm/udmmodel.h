// Study model: per-thread current model, header block, typed entity containers, entity API and
// change notifications.
#pragma once

#include <cstdint>

struct kvTree;
struct VekStream;

using UdmStatus = int32_t;

// Results of the study-model operations.
enum : int32_t {
  UDM_OK = 0,
  UDM_NO_CONTAINERS = 501,     // the calling thread has no container array
  UDM_BADARG = 1003,           // bad argument, file cannot be opened or form not accepted
  UDM_BADCOLUMN = 1009,        // BLOB column out of range
  UDM_NOMEM = 1012,
  UDM_PARSE_FAILED = 1020,
  UDM_NOTFOUND = 1026,
  UDM_KEY_IN_USE = 1032,       // also: subscription already present
  UDM_CONTAINER_FAILED = 1033, // a container cannot be destroyed, emptied or counted
  UDM_BADTYPE = 1034,          // bad entity type, or no container for it
  UDM_INITIALISED = 1044,
  UDM_NOT_INITIALISED = 1045,
  UDM_NO_MODEL = 1046,         // no current model, or it has no subscription set
  UDM_NO_SUBSCRIBER = 1047,
  UDM_CANNOT_DELETE = 1048,
};

// Entity type codes; also the index of the type's container.
using UdmEntityType = int;
enum : int {
  UDM_COLR = 0,
  UDM_LYER = 1,
  UDM_TSET = 2,
  UDM_VIEW = 3,
  UDM_NODE = 4,
  UDM_TEXT = 5,
  UDM_1DET = 6,
  UDM_TRI3 = 7,
  UDM_CURV = 8,
  UDM_SURF = 9,
  UDM_REGN = 10,
  UDM_NDBC = 11,
  UDM_SUBC = 12,
  UDM_CTPL = 13,
  UDM_LOCS = 14,
  UDM_TET4 = 15,
  UDM_STLR = 16,
  UDM_BLOB = 17,
  UDM_WEDG = 18,
  UDM_INTE = 19,
  UDM_TYPE_COUNT = 20,
  UDM_NO_TYPE = 20,       // type of a null handle
  UDM_ANY_ELEMENT = 21,   // 1DET, TRI3, TET4, WEDG, INTE, visited in that order
};

// Sub-id of every type keyed by its label alone.
inline constexpr int32_t kUdmNoSubId = 2147483647;

// Notification masks: bits 0-16 type bits, bits 17-30 event bits.
using UdmEventMask = int32_t;
enum : int32_t {
  UDM_TYPE_BITS = 0x0001ffff,
  UDM_EVENT_BITS = 0x7ffe0000,
  UDM_EV_CREATED = 1 << 17,
  UDM_EV_DELETED = 1 << 18,
  UDM_EV_BEFORE = 1 << 19,
  UDM_EV_COLOUR = 1 << 20,
  UDM_EV_LAYER = 1 << 21,
  UDM_EV_TSET = 1 << 22,
  UDM_EV_CONNECTIVITY = 1 << 23,
  UDM_EV_GROUP = 1 << 24,
  UDM_EV_MESHSIZE = 1 << 25,
  UDM_EV_NAME = 1 << 26,
  UDM_EV_DATA = 1 << 27,
  UDM_EV_DISPLAY = 1 << 28,
  UDM_EV_LABELON = 1 << 29,
};

// Type bit of an entity type: bit (type) for 0..16, the TET4 bit for WEDG and INTE, none for BLOB.
int32_t udmTypeBit(int type);

// The 16 bytes in front of every record.
struct _UdmEntHeader {
  int32_t label;
  int32_t subId;
  uint8_t typeByte;  // bits 0-5 type code, bit 6 flag 6, bit 7 flag 7
  uint8_t display;
  uint16_t colour;
  int32_t layer;
};
static_assert(sizeof(_UdmEntHeader) == 16);

inline constexpr uint8_t kUdmFlag6 = 0x40;
inline constexpr uint8_t kUdmFlag7 = 0x80;

struct UdmHeader {
  char* title;
  char* versionString;
  char* keywords;
  char* date;
  char* time;
  int32_t formatVersion;
  int32_t compactWrite;
};

// Model flags.
enum : int32_t {
  UDM_MODEL_INITIALISED = 1 << 0,
  UDM_MODEL_RENUMBER = 1 << 1,       // TSET create renumbers a taken key
  UDM_MODEL_KEEP_EXISTING = 1 << 2,  // property set keeps an existing value
};

struct _UdmModel {
  int32_t flags;
  int32_t activeLayer;  // -1 until read
  UdmHeader* header;
  kvTree* propGroups;
  VekStream** writerSlots;  // UDM_TYPE_COUNT slots
  kvTree** containers;      // UDM_TYPE_COUNT handles, null until initialised
  kvTree* subscriptions;    // null while notifications are muted
};

using UdmCallback = void (*)(_UdmModel* model, UdmEventMask mask, void* record, void* userData);

struct UdmSubscription {
  UdmEventMask mask;
  void* userData;
  UdmCallback callback;
};

// Model life cycle. Opening a model from a study file lives with the reader.
UdmStatus udmNewModel(_UdmModel** model);
UdmStatus udmInitModel();
UdmStatus udmClearModel();
void udmFreeModel(_UdmModel* model);
UdmStatus udmCloseModel(_UdmModel** model);
void udmSetCurrentModel(_UdmModel* model);
_UdmModel* udmCurrentModel();

// Header block of the current model.
int udmHeaderVersion();
void udmHeaderSetStrings(const char* title, const char* keywords, const char* date,
                         const char* time, const char* versionString);
void udmHeaderSetVersion(const char* text);
void udmHeaderDefaults();
void udmHeaderClear();
int udmHeaderCompactWrite();
const UdmHeader* udmCurrentHeader();
VekStream* udmWriterSlot(int type);

// Entity store; record handles in and out (the record follows its 16-byte header).
UdmStatus udmCreateEntity(int type, int32_t label, int32_t subId, _UdmEntHeader** block);
UdmStatus udmDeleteEntity(void* record);
UdmStatus udmDeleteAllEntities();
int udmEntityCount(int type, int32_t typeCode);
void* udmFirstEntity(int type, int32_t typeCode);
void* udmNextEntity(int type, int32_t label, int32_t subId);
void* udmFindEntity(int type, int32_t label, int32_t subId);
UdmStatus udmLookupEntity(int type, int32_t label, int32_t subId, _UdmEntHeader** block);
int32_t udmNextFreeLabel(int type, int32_t typeCode);

kvTree* udmTypeContainer(int type);
int udmContainerCount(kvTree* container);
UdmStatus udmContainerFind(kvTree* container, int32_t label, int32_t subId, _UdmEntHeader** block);
UdmStatus udmContainerNext(kvTree* container, int32_t label, int32_t subId, _UdmEntHeader** block);
UdmStatus udmContainerPrev(kvTree* container, int32_t label, int32_t subId, _UdmEntHeader** block);
UdmStatus udmContainerFirst(kvTree* container, _UdmEntHeader** block);
UdmStatus udmContainerLast(kvTree* container, _UdmEntHeader** block);

int32_t udmEntityLabel(const void* record);
int32_t udmEntitySubId(const void* record);
int udmEntityType(const void* record);

// Calls visit(record) for every entity of a type of the current model, in label order. The
// next record is looked up from the visited one's keys, so visit must not delete it.
template <class Visit>
void udmForEachEntity(int type, Visit&& visit) {
  for (void* rec = udmFirstEntity(type, 0); rec;
       rec = udmNextEntity(type, udmEntityLabel(rec), udmEntitySubId(rec)))
    visit(rec);
}

_UdmEntHeader* udmEntityOfRecord(const void* record);
int32_t udmEntityTsetType(const void* record);

// Header fields by block; each setter announces before and after the change.
int udmEntLabelOn(const _UdmEntHeader* block);
int udmEntEnabled(const _UdmEntHeader* block);
int udmEntDisplay(const _UdmEntHeader* block);
int udmEntColour(const _UdmEntHeader* block);
UdmStatus udmEntSetLabelOn(_UdmEntHeader* block, int flag);
UdmStatus udmEntSetEnabled(_UdmEntHeader* block, int flag);
UdmStatus udmEntSetDisplay(_UdmEntHeader* block, int value);
UdmStatus udmEntSetColour(_UdmEntHeader* block, int value);
UdmStatus udmEntSetLayer(_UdmEntHeader* block, int32_t value);
int udmRecordEnabled(const void* record);
UdmStatus udmRecordSetEnabled(void* record, int flag);

// Change notifications.
UdmStatus udmSubscribe(UdmEventMask mask, UdmCallback callback, void* userData);
UdmStatus udmUnsubscribe(UdmEventMask mask, UdmCallback callback, void* userData);
UdmStatus udmClearSubscriptions();
UdmStatus udmNotify(_UdmModel* model, UdmEventMask mask, void* record);
kvTree* udmSubscriptionTree(_UdmModel* model);
kvTree* udmSwapSubscriptions(_UdmModel* model, kvTree* set);
