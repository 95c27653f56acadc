// TSET property sets: code-sorted TCOD lists and the TSET entity operations.
#include "udm/udmtset.h"

#include <cstring>

#include "shell/kvtree.h"
#include "shell/vekmem.h"
#include "udmint.h"

namespace {

// Code of the entry in which udmTsetCreate keeps the label that was asked for when the entity had
// to take another one.
constexpr int32_t kRenumberCode = 21000;

// The order of every TCOD list. Codes compare as unsigned, so a negative code sorts after all
// others: -1 counts as 4294967295 and follows 21000. Find, insert and delete must all use this
// order, or they stop their walk too early.
bool codeBefore(int32_t a, int32_t b) { return static_cast<uint32_t>(a) < static_cast<uint32_t>(b); }

// Null means either that there was nothing to copy or that memory ran out; callers tell the two
// apart by checking count and values again.
double* copyValues(int32_t count, const double* values) {
  if (count <= 0 || !values) return nullptr;
  auto* copy = static_cast<double*>(vekMalloc(sizeof(double) * static_cast<size_t>(count)));
  if (copy) std::memcpy(copy, values, sizeof(double) * static_cast<size_t>(count));
  return copy;
}

// An entry that is not yet in a TSET has no owner, and changing it is announced to nobody.
void announceOwner(const _UdmTcod* entry, bool before) {
  if (!entry->owner) return;
  if (before)
    udmAnnounceBefore(entry->owner, UDM_EV_DATA);
  else
    udmAnnounce(entry->owner, UDM_EV_DATA);
}

// The TSET owns the list from here on. Each entry needs the owner set, since later changes to an
// entry are announced through it.
void takeCodes(_UdmTset* tset, _UdmTcod* codes) {
  tset->firstCode = codes;
  udmTcodListSetOwner(codes, tset);
}

}  // namespace

// ---- reading -------------------------------------------------------------------------------

_UdmTcod* udmTsetFirstCode(const void* tset) {
  return tset ? static_cast<const _UdmTset*>(tset)->firstCode : nullptr;
}

_UdmTcod* udmTcodNext(const _UdmTcod* entry) { return entry ? entry->next : nullptr; }

const double* udmTcodValues(const _UdmTcod* entry) { return entry ? entry->values : nullptr; }

// A missing entry, an entry without values and an index out of range all give 0.0, just like a
// stored zero; check the count where the difference matters.
double udmTcodValue(const _UdmTcod* entry, int index) {
  if (!entry || !entry->values || index < 0 || index >= entry->count) return 0.0;
  return entry->values[index];
}

_UdmTcod* udmTsetFindCode(void* tset, int32_t code, int create) {
  if (!tset) return nullptr;
  auto* set = static_cast<_UdmTset*>(tset);
  // Looking up first keeps a plain find, or a create of a code that exists, free of announcements.
  if (_UdmTcod* found = udmTcodListFind(&set->firstCode, code, 0)) return found;
  if (!create) return nullptr;
  udmAnnounceBefore(tset, UDM_EV_DATA);
  _UdmTcod* entry = udmTcodListFind(&set->firstCode, code, 1);
  // udmTcodListFind creates entries without an owner; without this line, later changes to the
  // entry would not be announced for the TSET.
  if (entry) entry->owner = set;
  udmAnnounce(tset, UDM_EV_DATA);
  return entry;
}

// ---- entries -------------------------------------------------------------------------------

UdmStatus udmTcodNew(int32_t code, const char* description, int32_t count, const double* values,
                     _UdmTcod* next, _UdmTcod** out) {
  if (out) *out = nullptr;
  auto* entry = static_cast<_UdmTcod*>(vekCalloc(1, sizeof(_UdmTcod)));
  if (!entry) return UDM_NOMEM;
  entry->code = code;
  entry->description = vekStrdup(description);
  entry->values = copyValues(count, values);
  // The count follows what was really stored: count 3 with null values gives an entry with count 0
  // and is no error.
  entry->count = entry->values ? count : 0;
  entry->capacity = entry->count;
  entry->next = next;
  // Either copy may have failed; the half-built entry is freed, while `next` stays with the
  // caller.
  if ((description && !entry->description) || (count > 0 && values && !entry->values)) {
    udmTcodFree(entry);
    return UDM_NOMEM;
  }
  if (out) *out = entry;
  return UDM_OK;
}

// Replaces the whole array; a count of 0 or null values empties it. A null entry is accepted as
// nothing to do, unlike in udmTcodSetDescription. `values` must not point into the entry's own
// array, which is freed before the copy is made.
UdmStatus udmTcodSetValues(_UdmTcod* entry, int32_t count, const double* values) {
  if (!entry) return UDM_OK;
  announceOwner(entry, true);
  vekFree(entry->values);
  entry->values = copyValues(count, values);
  // The old values are gone by now, so on failure the entry is left empty with count 0.
  const bool failed = count > 0 && values && !entry->values;
  entry->count = entry->values ? count : 0;
  entry->capacity = entry->count;
  announceOwner(entry, false);
  return failed ? UDM_NOMEM : UDM_OK;
}

UdmStatus udmTcodSetDescription(_UdmTcod* entry, const char* text) {
  if (!entry) return UDM_BADARG;
  announceOwner(entry, true);
  udmReplaceText(&entry->description, text);
  announceOwner(entry, false);
  return UDM_OK;
}

// Keeps code, description and place in the list. Unlike udmTcodSetValues it sends no announcement.
void udmTcodClearValues(_UdmTcod* entry) {
  if (!entry) return;
  vekFree(entry->values);
  entry->values = nullptr;
  entry->count = 0;
  entry->capacity = 0;
}

// Frees this one entry and does not follow or repair links, so it must be unlinked first.
void udmTcodFree(_UdmTcod* entry) {
  if (!entry) return;
  vekFree(entry->description);
  vekFree(entry->values);
  vekFree(entry);
}

UdmStatus udmTcodSetOwner(_UdmTcod* entry, _UdmTset* tset) {
  if (!entry) return UDM_BADARG;
  entry->owner = tset;
  return UDM_OK;
}

// ---- lists ---------------------------------------------------------------------------------

_UdmTcod* udmTcodListFind(_UdmTcod** head, int32_t code, int create) {
  if (!head) return nullptr;
  _UdmTcod* entry = *head;
  while (entry && codeBefore(entry->code, code)) entry = entry->next;
  if (entry && entry->code == code) return entry;
  if (!create) return nullptr;
  _UdmTcod* fresh = nullptr;
  if (udmTcodNew(code, nullptr, 0, nullptr, nullptr, &fresh) != UDM_OK) return nullptr;
  // The head is passed by value and also as the place for the result, so a new smallest code
  // updates the caller's list.
  udmTcodListInsert(*head, fresh, head);
  return fresh;
}

// Takes ownership of the entry and keeps codes unique: an entry with the same code is freed and
// replaced, so pointers to the old one become invalid. The owner is left for the caller to set.
UdmStatus udmTcodListInsert(_UdmTcod* head, _UdmTcod* entry, _UdmTcod** newHead) {
  if (!entry || !newHead) return UDM_BADARG;
  if (!head) {
    *newHead = entry;
    return UDM_OK;
  }
  if (entry->code == head->code) {
    entry->next = head->next;
    udmTcodFree(head);
    *newHead = entry;
    return UDM_OK;
  }
  if (codeBefore(entry->code, head->code)) {
    entry->next = head;
    *newHead = entry;
    return UDM_OK;
  }
  *newHead = head;
  // Stops at the last entry below the new code. Inserting 20 into 10, 20, 30 leaves prev at 10 and
  // replaces the old 20; inserting 25 leaves prev at 20 and links it before 30.
  _UdmTcod* prev = head;
  while (prev->next && codeBefore(prev->next->code, entry->code)) prev = prev->next;
  _UdmTcod* at = prev->next;
  if (at && at->code == entry->code) {
    entry->next = at->next;
    udmTcodFree(at);
  } else {
    entry->next = at;
  }
  prev->next = entry;
  return UDM_OK;
}

UdmStatus udmTcodListDelete(_UdmTcod** head, int32_t code) {
  // A code below the head's cannot be in a sorted list.
  if (!head || !*head || codeBefore(code, (*head)->code)) return UDM_NOTFOUND;
  _UdmTcod* first = *head;
  if (first->code == code) {
    *head = first->next;
    udmTcodFree(first);
    return UDM_OK;
  }
  _UdmTcod* prev = first;
  while (prev->next && codeBefore(prev->next->code, code)) prev = prev->next;
  _UdmTcod* at = prev->next;
  if (!at || at->code != code) return UDM_NOTFOUND;
  prev->next = at->next;
  udmTcodFree(at);
  return UDM_OK;
}

void udmTcodListFree(_UdmTcod* head) {
  while (head) {
    _UdmTcod* next = head->next;
    udmTcodFree(head);
    head = next;
  }
}

void udmTcodListSetOwner(_UdmTcod* head, _UdmTset* tset) {
  for (; head; head = head->next) head->owner = tset;
}

_UdmTcod* udmTcodListCopy(const _UdmTcod* head) {
  _UdmTcod* first = nullptr;
  // Points at the link to fill next, first the head and then each copy's next, so the order is
  // kept without a special case for the first entry. The copies have no owner until a TSET takes
  // them.
  _UdmTcod** tail = &first;
  for (; head; head = head->next) {
    _UdmTcod* copy = nullptr;
    if (udmTcodNew(head->code, head->description, head->count, head->values, nullptr, &copy) !=
        UDM_OK)
      break;
    *tail = copy;
    tail = &copy->next;
  }
  return first;
}

// ---- TSET entities -------------------------------------------------------------------------

UdmStatus udmTsetCreate(int32_t typeCode, int32_t label, const char* description, _UdmTcod* codes,
                        void** record) {
  if (record) *record = nullptr;
  if (typeCode == 0) return UDM_BADARG;
  const _UdmModel* model = udmContext().model;
  const bool renumber = model && (model->flags & UDM_MODEL_RENUMBER);
  int32_t used = label != 0 ? label : udmNextFreeLabel(UDM_TSET, typeCode);
  // Only a renumbering model evades a label in use. Otherwise the label goes to udmCreateEntity as
  // asked and its status decides.
  if (renumber && udmFindEntity(UDM_TSET, typeCode, used))
    used = udmNextFreeLabel(UDM_TSET, typeCode);

  UdmMute mute;
  _UdmEntHeader* block = nullptr;
  const UdmStatus st = udmCreateEntity(UDM_TSET, typeCode, used, &block);
  if (st != UDM_OK) return st;
  auto* tset = static_cast<_UdmTset*>(udmRecordOf(block));
  tset->description = vekStrdup(description);
  // The list must be in place before the renumber entry is handled, so that the entry is sorted in
  // among the given codes.
  takeCodes(tset, codes);
  // Example: label 5 is asked for but taken, and 9 is the next free one. The entity becomes 9 and
  // its entry 21000 holds 5.0. A description that came with such an entry is dropped.
  if (label != 0 && used != label) {
    if (_UdmTcod* entry = udmTsetFindCode(tset, kRenumberCode, 1)) {
      const double asked = label;
      udmTcodSetValues(entry, 1, &asked);
      udmReplaceText(&entry->description, nullptr);
    }
  } else if (renumber) {
    // The label was not changed, so a renumber entry carried in with the codes would be out of
    // date. Not finding one is fine.
    udmTcodListDelete(&tset->firstCode, kRenumberCode);
  }
  if (mute.restore()) udmAnnounce(tset, UDM_EV_CREATED);
  if (record) *record = tset;
  return UDM_OK;
}

// Overwrites the pointers without freeing them, so it is meant for a record that owns nothing yet;
// udmTsetDestroy is the one that releases.
UdmStatus udmTsetInit(void* record) {
  if (!record) return UDM_BADARG;
  auto* tset = static_cast<_UdmTset*>(record);
  udmAnnounceBefore(record, UDM_EV_NAME | UDM_EV_DATA);
  tset->description = nullptr;
  tset->firstCode = nullptr;
  tset->attachment = nullptr;
  udmAnnounce(record, UDM_EV_NAME | UDM_EV_DATA);
  return UDM_OK;
}

// Releases what the record owns but not the block itself. Codes and description are null before
// the closing announcement, so a listener does not meet freed memory there.
UdmStatus udmTsetDestroy(_UdmEntHeader* block) {
  if (!block) return UDM_BADARG;
  void* record = udmRecordOf(block);
  auto* tset = static_cast<_UdmTset*>(record);
  udmAnnounceBefore(record, UDM_EV_NAME | UDM_EV_DATA);
  vekFree(tset->description);
  tset->description = nullptr;
  if (tset->attachment) kvTreeDestroy(&tset->attachment);
  udmTcodListFree(tset->firstCode);
  tset->firstCode = nullptr;
  udmAnnounce(record, UDM_EV_NAME | UDM_EV_DATA);
  return UDM_OK;
}

// Replaces description and codes by copies of the source's; the destination keeps its own
// attachment.
UdmStatus udmTsetCopy(void* destination, const void* source) {
  if (!destination || !source || udmEntityType(destination) != udmEntityType(source))
    return UDM_BADARG;
  auto* dst = static_cast<_UdmTset*>(destination);
  const auto* src = static_cast<const _UdmTset*>(source);
  if (dst == src) return UDM_OK;
  udmAnnounceBefore(destination, UDM_EV_NAME | UDM_EV_DATA);
  // The setters below announce on their own; a single closing announcement covers both changes
  // instead.
  UdmMute mute;
  udmTsetSetDescription(dst, src->description);
  udmTsetSetCodes(dst, udmTcodListCopy(src->firstCode));
  if (mute.restore()) udmAnnounce(destination, UDM_EV_NAME | UDM_EV_DATA);
  return UDM_OK;
}

UdmStatus udmTsetSetDescription(void* record, const char* text) {
  if (!record) return UDM_BADARG;
  udmAnnounceBefore(record, UDM_EV_NAME);
  udmReplaceText(&static_cast<_UdmTset*>(record)->description, text);
  udmAnnounce(record, UDM_EV_NAME);
  return UDM_OK;
}

UdmStatus udmTsetSetCodes(void* record, _UdmTcod* codes) {
  if (!record) return UDM_BADARG;
  auto* tset = static_cast<_UdmTset*>(record);
  udmAnnounceBefore(record, UDM_EV_DATA);
  // Passing the list the TSET already has must not free it; then only the owners are set again. A
  // different list must not share entries with the old one.
  if (codes != tset->firstCode) udmTcodListFree(tset->firstCode);
  takeCodes(tset, codes);
  udmAnnounce(record, UDM_EV_DATA);
  return UDM_OK;
}

UdmStatus udmTsetDeleteCode(void* record, int32_t code) {
  if (!record) return UDM_BADARG;
  auto* tset = static_cast<_UdmTset*>(record);
  // Checked beforehand so that a missing code causes no announcements.
  if (!udmTcodListFind(&tset->firstCode, code, 0)) return UDM_NOTFOUND;
  udmAnnounceBefore(record, UDM_EV_DATA);
  const UdmStatus st = udmTcodListDelete(&tset->firstCode, code);
  udmAnnounce(record, UDM_EV_DATA);
  return st;
}

// Lists the entities whose block label is typeCode. `records` may be null to get just the count.
// The array is allocated here and passes to the caller, but the records in it still belong to the
// model. No match is UDM_OK with count 0 and a null array.
UdmStatus udmTsetListByType(int type, int32_t typeCode, int* count, void*** records) {
  if (records) *records = nullptr;
  if (!count) return UDM_BADARG;
  *count = 0;
  kvTree* tree = udmTypeContainer(type);
  if (!tree) return UDM_CONTAINER_FAILED;
  int n = 0;
  _UdmEntHeader* block = nullptr;
  // Each step continues from the label and sub-id of the last block, and the first block with
  // another label ends the run.
  for (UdmStatus st = udmContainerNext(tree, typeCode, 0, &block);
       st == UDM_OK && block->label == typeCode;
       st = udmContainerNext(tree, block->label, block->subId, &block))
    ++n;
  if (records && n > 0) {
    auto** array = static_cast<void**>(vekMalloc(sizeof(void*) * static_cast<size_t>(n)));
    // The count is still 0 here, so a failed call never reports records it did not deliver.
    if (!array) return UDM_NOMEM;
    int i = 0;
    // Same walk as the count; the bound on i keeps the writes inside the array.
    for (UdmStatus st = udmContainerNext(tree, typeCode, 0, &block);
         st == UDM_OK && block->label == typeCode && i < n;
         st = udmContainerNext(tree, block->label, block->subId, &block))
      array[i++] = udmRecordOf(block);
    *records = array;
  }
  *count = n;
  return UDM_OK;
}
