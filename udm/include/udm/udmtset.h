// TSET property sets and their code-sorted lists of property items (TCOD entries).
#pragma once

#include <cstdint>

#include "udm/udmmodel.h"
#include "udm/udmrecord.h"

struct _UdmTcod {
  int32_t code;
  int32_t count;
  int32_t capacity;
  char* description;
  double* values;
  _UdmTset* owner;
  _UdmTcod* next;
};

// Reading; all accept null.
_UdmTcod* udmTsetFirstCode(const void* tset);
_UdmTcod* udmTcodNext(const _UdmTcod* entry);
const double* udmTcodValues(const _UdmTcod* entry);
double udmTcodValue(const _UdmTcod* entry, int index);
_UdmTcod* udmTsetFindCode(void* tset, int32_t code, int create);

// Entries.
UdmStatus udmTcodNew(int32_t code, const char* description, int32_t count, const double* values,
                     _UdmTcod* next, _UdmTcod** entry);
UdmStatus udmTcodSetValues(_UdmTcod* entry, int32_t count, const double* values);
UdmStatus udmTcodSetDescription(_UdmTcod* entry, const char* text);
void udmTcodClearValues(_UdmTcod* entry);
void udmTcodFree(_UdmTcod* entry);
UdmStatus udmTcodSetOwner(_UdmTcod* entry, _UdmTset* tset);

// Lists.
_UdmTcod* udmTcodListFind(_UdmTcod** head, int32_t code, int create);
UdmStatus udmTcodListInsert(_UdmTcod* head, _UdmTcod* entry, _UdmTcod** newHead);
UdmStatus udmTcodListDelete(_UdmTcod** head, int32_t code);
void udmTcodListFree(_UdmTcod* head);
void udmTcodListSetOwner(_UdmTcod* head, _UdmTset* tset);
_UdmTcod* udmTcodListCopy(const _UdmTcod* head);

// TSET entities.
UdmStatus udmTsetCreate(int32_t typeCode, int32_t label, const char* description, _UdmTcod* codes,
                        void** record);
UdmStatus udmTsetInit(void* record);
UdmStatus udmTsetDestroy(_UdmEntHeader* block);
UdmStatus udmTsetCopy(void* destination, const void* source);
UdmStatus udmTsetSetDescription(void* record, const char* text);
UdmStatus udmTsetSetCodes(void* record, _UdmTcod* codes);
UdmStatus udmTsetDeleteCode(void* record, int32_t code);
// Records of the TSETs (or BLOBs) of one type code in label order; the caller frees the array.
UdmStatus udmTsetListByType(int type, int32_t typeCode, int* count, void*** records);
