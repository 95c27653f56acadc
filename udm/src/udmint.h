// Internal helpers shared by the study-model sources.
#pragma once

#include <cstdint>

#include "udm/udmmodel.h"

struct kvTree;

// Per-thread context: the current model and cached pointers into it.
struct UdmContext {
  _UdmModel* model;
  UdmHeader* header;
  kvTree** containers;
  kvTree** propGroups;
  VekStream** writerSlots;
};
UdmContext& udmContext();

inline _UdmEntHeader* udmBlockOf(const void* record) {
  return record ? reinterpret_cast<_UdmEntHeader*>(
                      const_cast<char*>(static_cast<const char*>(record)) - sizeof(_UdmEntHeader))
                : nullptr;
}
inline void* udmRecordOf(_UdmEntHeader* block) {
  return block ? reinterpret_cast<char*>(block) + sizeof(_UdmEntHeader) : nullptr;
}
inline int udmBlockType(const _UdmEntHeader* block) { return block->typeByte & 0x3f; }

// Announces `kinds` for the entity of `record` to the current model's subscribers.
void udmAnnounce(void* record, int32_t kinds);
// Announces before | kinds.
void udmAnnounceBefore(void* record, int32_t kinds);

// Detaches the subscriber set of the current model for a composite change.
struct UdmMute {
  _UdmModel* model;
  kvTree* saved;
  bool active;
  UdmMute();
  ~UdmMute();
  // Puts the set back now; true when a set was attached.
  bool restore();
  UdmMute(const UdmMute&) = delete;
  UdmMute& operator=(const UdmMute&) = delete;
};

// Destroy operation of each type, run by the store on a deleted entity.
using UdmDestroyFn = UdmStatus (*)(_UdmEntHeader* block);
UdmDestroyFn udmDestroyOperation(int type);

// A parse's entities in label order join their containers in runs (see udmmodel.cpp) between
// these two calls; the end puts every waiting entity into its container.
void udmRunsBegin();
void udmRunsEnd();

// Replaces *slot by an owned copy of text (null for null), freeing the old text.
void udmReplaceText(char** slot, const char* text);

// Element group texts are nearly always empty: every empty one is the same shared text, never
// freed nor written, instead of a copy per record. udmShareText gives null for null, the shared
// text for an empty one and an owned copy otherwise; udmFreeText frees any text but the shared
// one; udmReplaceShared is udmReplaceText with udmShareText's copy.
char* udmShareText(const char* text);
void udmFreeText(char* text);
void udmReplaceShared(char** slot, const char* text);

// Order of the property-group set (by group name).
int udmGroupCompare(const void* key, const void* item, int* dir);
