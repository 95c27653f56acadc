// Per-type entity operations with their change announcements, and the geometry-kernel stubs.
#include "udm/udmentity.h"

#include <cstring>

#include "shell/kvtree.h"
#include "shell/vekmem.h"
#include "udm/udmprop.h"
#include "udmint.h"

namespace {

// Creates, fills, copies, resets and releases the records of the model's entity types, and wraps
// field changes in announcements before and after. The public functions are thin: they hand a
// lambda to shared templates, where createWith settles label and layer, composite folds several
// setter calls into one announcement, single wraps one change and destroyWith wraps a release. A
// record pointer and its header block are two views of one entity, converted by udmRecordOf and
// udmBlockOf. Names, arrays, transforms and geometry handles belong to the record, so its destroy
// function has to run to release them. BLOB records stand apart, since their setters announce
// nothing.
constexpr int32_t kElementKinds = UDM_EV_COLOUR | UDM_EV_LAYER | UDM_EV_TSET |
                                  UDM_EV_CONNECTIVITY | UDM_EV_GROUP | UDM_EV_DISPLAY |
                                  UDM_EV_LABELON;
// Conditions carry DATA because setTransform announces their matrix under it, and they have no
// GROUP because they hold no group text.
constexpr int32_t kConditionKinds = UDM_EV_COLOUR | UDM_EV_LAYER | UDM_EV_TSET |
                                    UDM_EV_CONNECTIVITY | UDM_EV_DATA | UDM_EV_DISPLAY |
                                    UDM_EV_LABELON;
// Geometry types announce their handles or facets as DATA and their mesh size separately. They
// have neither nodes nor a group, so CONNECTIVITY and GROUP are absent.
constexpr int32_t kGeometryKinds = UDM_EV_COLOUR | UDM_EV_LAYER | UDM_EV_TSET | UDM_EV_MESHSIZE |
                                   UDM_EV_DATA | UDM_EV_DISPLAY | UDM_EV_LABELON;

_UdmEntHeader* hdr(void* record) { return udmBlockOf(record); }

// Create step shared by every type but TSET and BLOB: label 0 takes the next free label, the
// entity is inserted with the notifications muted, a layer of 0 becomes the active layer, the
// record is filled and the creation announced once.
template <typename Fill>
UdmStatus createWith(int type, int32_t label, int32_t* layer, void** out, Fill fill) {
  // Cleared first, so a caller who ignores the status still sees null after any failure below.
  if (out) *out = nullptr;
  if (label == 0) {
    label = udmNextFreeLabel(type, 0);
    // A result of 0 from the label search counts as failure, and nothing has been inserted at this
    // point.
    if (label == 0) return UDM_BADARG;
  }
  // The mute starts before the insertion and lasts through the fill, so setters called by the fill
  // callback do not announce a half-built entity.
  UdmMute mute;
  _UdmEntHeader* block = nullptr;
  const UdmStatus st = udmCreateEntity(type, label, kUdmNoSubId, &block);
  if (st != UDM_OK) return st;
  // Writes through the pointer into the create function's own layer parameter. The fill callbacks
  // capture that parameter by reference, so they see the resolved layer; resolving it after the
  // fill would store 0.
  if (layer && *layer == 0) *layer = udmActiveLayer();
  void* record = udmRecordOf(block);
  // Runs only after a successful insertion. When creation fails, pointers and handles passed by
  // the caller have not been taken over and remain the caller's.
  fill(record);
  // The mute has to be lifted before announcing, and the announcement is skipped when restore
  // reports false.
  if (mute.restore()) udmAnnounce(record, UDM_EV_CREATED);
  if (out) *out = record;
  return UDM_OK;
}

// Set all, init and copy: one announcement of the type's all-field kinds before and after.
template <typename Work>
UdmStatus composite(void* record, Work work) {
  if (!record) return UDM_BADARG;
  // The kinds come from the entity type and not from what the work changes, so listeners hear the
  // full set even if a value stays the same.
  const int32_t kinds = udmAllFieldKinds(udmEntityType(record));
  // Has to come before the mute below, otherwise the announcement of the coming change would be
  // silenced as well.
  udmAnnounceBefore(record, kinds);
  UdmMute mute;
  work();
  if (mute.restore()) udmAnnounce(record, kinds);
  return UDM_OK;
}

// Guards shared by the copy functions: both records must exist and have the same type, because the
// work casts both to one record struct.
template <typename Work>
UdmStatus copyComposite(void* destination, const void* source, Work work) {
  if (!destination || !source || udmEntityType(destination) != udmEntityType(source))
    return UDM_BADARG;
  // Copying a record onto itself succeeds without announcements. It also keeps the work from
  // releasing a field it is about to read.
  if (destination == source) return UDM_OK;
  return composite(destination, work);
}

// Single-field change: before | kind, the change, then kind.
template <typename Change>
UdmStatus single(void* record, int32_t kind, Change change) {
  // The null test comes before the change runs, so the lambdas passed in may dereference the
  // record without testing it again.
  if (!record) return UDM_BADARG;
  udmAnnounceBefore(record, kind);
  change();
  udmAnnounce(record, kind);
  return UDM_OK;
}

// Destroy of a block: announce the kinds it releases, run the release.
template <typename Release>
UdmStatus destroyWith(_UdmEntHeader* block, int32_t kinds, Release release) {
  if (!block) return UDM_BADARG;
  void* record = udmRecordOf(block);
  // With kinds 0 the release runs silently; NODE and BLOB use it that way.
  if (kinds) udmAnnounceBefore(record, kinds);
  release(record);
  if (kinds) udmAnnounce(record, kinds);
  return UDM_OK;
}

// Nulls the field after freeing, so a second release of the same record does not see the old
// pointer.
void freeText(char** text) {
  udmFreeText(*text);
  *text = nullptr;
}

// Used where a record owns a tree. A null attachment skips kvTreeDestroy, and the field ends null
// in both cases.
void destroyAttachment(kvTree** attachment) {
  if (*attachment) kvTreeDestroy(attachment);
  *attachment = nullptr;
}

// Header fields; inside composites their announcements reach nobody.
void setHeader(void* record, int labelOn, int32_t layer, int colour) {
  udmEntSetLabelOn(hdr(record), labelOn);
  udmEntSetLayer(hdr(record), layer);
  udmEntSetColour(hdr(record), colour);
}

// Variant for types whose display byte is part of their set-all. NODE and TEXT use the shorter
// form and leave that byte alone.
void setHeader(void* record, int labelOn, int32_t layer, int colour, int display) {
  setHeader(record, labelOn, layer, colour);
  udmEntSetDisplay(hdr(record), display);
}

// Copies through the setters rather than as raw bytes, so the destination keeps its own type bits.
// Pass display as false for types that do not announce DISPLAY, such as NODE and TEXT.
void copyHeader(void* destination, const void* source, bool display) {
  const _UdmEntHeader* s = udmBlockOf(source);
  setHeader(destination, udmEntLabelOn(s), s->layer, s->colour);
  if (display) udmEntSetDisplay(hdr(destination), s->display);
}

// Writes the header directly, without setters. It does not touch flag 7, so types that use that
// flag clear it in their own init.
void resetHeader(void* record) {
  _UdmEntHeader* h = hdr(record);
  // Clears one bit only, because the same byte holds other flags and must not be zeroed as a
  // whole.
  h->typeByte &= static_cast<uint8_t>(~kUdmFlag6);
  h->layer = 0;
  h->colour = 0;
  h->display = 0;
}

// The TSET reference: the first two fields of every record that carries one.
struct TsetRef {
  // The order and size of these two fields must match the start of each record passed to
  // setTsetRef, as they are copied over it byte for byte.
  int32_t type, label;
};

// Works for different record structs through the shared leading fields. Passing type 0 and label 0
// is how the clear functions remove the reference. Do not call it for NODE or TEXT, whose setters
// here never use such a reference.
UdmStatus setTsetRef(void* record, int32_t type, int32_t label) {
  return single(record, UDM_EV_TSET, [&] {
    const TsetRef ref{type, label};
    std::memcpy(record, &ref, sizeof ref);
  });
}

void copyMatrix(double* to, const double* from, int n) {
  // A null source leaves the target as it was; callers that want zeros instead have to write them
  // themselves.
  if (from) std::memcpy(to, from, sizeof(double) * static_cast<size_t>(n));
}

// Optional 16-value transformation of NDBC and SUBC.
UdmStatus setTransform(void* record, double** slot, const double* matrix) {
  if (!record) return UDM_BADARG;
  // The array is allocated before anything is announced, so running out of memory returns with the
  // record unchanged and listeners undisturbed. An existing array is reused, which is why a second
  // matrix needs no allocation.
  if (matrix && !*slot) {
    auto* fresh = static_cast<double*>(vekMalloc(16 * sizeof(double)));
    if (!fresh) return UDM_NOMEM;
    udmAnnounceBefore(record, UDM_EV_DATA);
    *slot = fresh;
  } else {
    udmAnnounceBefore(record, UDM_EV_DATA);
  }
  if (matrix) {
    // Copies the values, so the caller keeps its own matrix and two records never share one array
    // through this function.
    std::memcpy(*slot, matrix, 16 * sizeof(double));
  } else {
    // A null matrix removes the transformation: the array is released and the slot goes back to
    // null.
    vekFree(*slot);
    *slot = nullptr;
  }
  udmAnnounce(record, UDM_EV_DATA);
  return UDM_OK;
}

// ---- elements with a fixed node count ------------------------------------------------------

enum class NullGroup { Keeps, Clears };

// The rule decides what a null group means. With Keeps it returns success with no change and no
// announcement; with Clears the null is passed on to replace the current text.
template <typename R>
UdmStatus setGroup(void* record, const char* group, NullGroup rule) {
  if (!record) return UDM_BADARG;
  if (!group && rule == NullGroup::Keeps) return UDM_OK;
  return single(record, UDM_EV_GROUP,
                [&] { udmReplaceShared(&static_cast<R*>(record)->group, group); });
}

// N is the fixed node count of the element type. A null array sets all N labels to 0, otherwise
// the caller must supply at least N entries.
template <typename R, int N>
UdmStatus setNodes(void* record, const int32_t* nodes) {
  return single(record, UDM_EV_CONNECTIVITY, [&] {
    R* r = static_cast<R*>(record);
    for (int i = 0; i < N; ++i) r->node[i] = nodes ? nodes[i] : 0;
  });
}

// Runs the ordinary setters one after the other inside a composite, so their separate
// announcements are muted. The group follows the type's null rule, which means that a null group
// can leave the old text in place.
template <typename R, int N>
UdmStatus elementSetAll(void* record, int labelOn, int32_t layer, int colour, int display,
                        const char* group, int32_t tsetType, int32_t tsetLabel,
                        const int32_t* nodes, NullGroup rule) {
  return composite(record, [&] {
    setHeader(record, labelOn, layer, colour, display);
    setGroup<R>(record, group, rule);
    setTsetRef(record, tsetType, tsetLabel);
    setNodes<R, N>(record, nodes);
  });
}

// Overwrites the group pointer, and an attachment where there is one, without releasing it. Use it
// on a record that owns nothing yet, or after its contents have been released.
template <typename R, int N>
UdmStatus elementInit(void* record) {
  return composite(record, [&] {
    resetHeader(record);
    std::memset(record, 0, sizeof(R));
  });
}

// Copies header, reference, nodes and group. An attachment is left out, so the destination keeps
// its own and no tree ends up with two owners.
template <typename R, int N>
UdmStatus elementCopy(void* destination, const void* source) {
  return copyComposite(destination, source, [&] {
    const R* s = static_cast<const R*>(source);
    copyHeader(destination, source, true);
    setTsetRef(destination, s->tsetType, s->tsetLabel);
    setNodes<R, N>(destination, s->node);
    // Replaces the group directly instead of calling setGroup. Under the Keeps rule setGroup would
    // ignore a null source group and leave the destination's old text, so the two records would
    // differ.
    single(destination, UDM_EV_GROUP,
           [&] { udmReplaceShared(&static_cast<R*>(destination)->group, s->group); });
  });
}

// Announced as GROUP because the group text is what the release gives up. The node labels lie
// inside the record and need no release.
template <typename R>
UdmStatus elementDestroy(_UdmEntHeader* block) {
  return destroyWith(block, UDM_EV_GROUP, [](void* record) {
    R* r = static_cast<R*>(record);
    freeText(&r->group);
    // Tested at compile time: the line exists only for record structs with an attachment field,
    // such as WEDG, and the template still compiles for the others.
    if constexpr (requires { r->attachment; }) destroyAttachment(&r->attachment);
  });
}

// Header fields of a new entity (zero-filled, notifications muted) written as the setters
// write them.
void newHeader(void* record, int labelOn, int32_t layer, int colour, int display) {
  _UdmEntHeader* h = hdr(record);
  // Only ever sets the flag. That is enough because a new block starts zero-filled, but on a used
  // record it could not switch the label off.
  if (labelOn) h->typeByte |= kUdmFlag6;
  h->layer = layer;
  // The colour is stored in 16 bits, so 0x12345 would be kept as 0x2345.
  h->colour = static_cast<uint16_t>(colour & 0xffff);
  // The display value is stored in 8 bits, so 300 would be kept as 44.
  h->display = static_cast<uint8_t>(display & 0xff);
}

// A create mutes the notifications and its record comes zero-filled, so the fields are written
// directly: what init and set-all leave, without their announcements to nobody. A null group
// stays null under either rule.
template <typename R, int N>
UdmStatus elementCreate(int type, int32_t label, int labelOn, int32_t layer, int colour,
                        int display, const char* group, int32_t tsetType, int32_t tsetLabel,
                        const int32_t* nodes, NullGroup, void** out) {
  return createWith(type, label, &layer, out, [&](void* record) {
    // The layer used here is the one createWith has already resolved, since the lambda captures
    // the parameter by reference.
    newHeader(record, labelOn, layer, colour, display);
    R* r = static_cast<R*>(record);
    r->tsetType = tsetType;
    r->tsetLabel = tsetLabel;
    // Without a node array the labels stay 0 from the zero-filled record, the same result as
    // setNodes gives for null.
    if (nodes)
      for (int i = 0; i < N; ++i) r->node[i] = nodes[i];
    r->group = udmShareText(group);
  });
}

// ---- INTE node array -----------------------------------------------------------------------

void setInteNodes(_UdmInte* r, int32_t count, const int32_t* nodes) {
  // A negative count, or a positive one without an array, is treated as an empty list instead of
  // being reported.
  if (count < 0 || (count > 0 && !nodes)) count = 0;
  if (count > r->nodeCapacity) {
    // Rounds up to a multiple of 8 to save reallocations: 8 nodes give 8 entries, 9 give (9 + 7) /
    // 8 * 8 = 16. The sum is done in 64 bits so that adding 7 to a large count cannot overflow.
    const int64_t capacity = (static_cast<int64_t>(count) + 7) / 8 * 8;
    auto* grown = static_cast<int32_t*>(
        vekRealloc(r->nodes, sizeof(int32_t) * static_cast<size_t>(capacity)));
    if (!grown) {
      // The old array survives a failed reallocation and is released here. The record ends with no
      // nodes rather than with a list that no longer matches the request.
      vekFree(r->nodes);
      r->nodes = nullptr;
      r->nodeCount = 0;
      r->nodeCapacity = 0;
      return;
    }
    r->nodes = grown;
    r->nodeCapacity = static_cast<int32_t>(capacity);
  }
  // Clears the full capacity, so labels of an earlier, longer list do not linger behind the new
  // count. The source must therefore not be this record's own array, which is wiped before the
  // copy.
  if (r->nodes) std::memset(r->nodes, 0, sizeof(int32_t) * static_cast<size_t>(r->nodeCapacity));
  if (count > 0) std::memcpy(r->nodes, nodes, sizeof(int32_t) * static_cast<size_t>(count));
  // An empty list keeps its allocated array for later use, so a count of 0 does not imply a null
  // pointer.
  r->nodeCount = count;
}

// ---- STLR facets ---------------------------------------------------------------------------

void setFacets(_UdmStlr* r, int32_t count, const double* values) {
  // The old facets go first, so the values passed in must not be this record's own array.
  vekFree(r->facets);
  r->facets = nullptr;
  r->facetCount = 0;
  // An empty or missing list leaves the record with no facets, which is a valid state and not an
  // error.
  if (count <= 0 || !values) return;
  // Each facet takes nine doubles, so 2 facets need 18 values. The product is formed in size_t,
  // after the count is known to be positive.
  const size_t n = static_cast<size_t>(count) * 9;
  auto* facets = static_cast<double*>(vekMalloc(n * sizeof(double)));
  if (!facets) return;
  std::memcpy(facets, values, n * sizeof(double));
  // Pointer and count are set together and only after the copy, so a positive count always comes
  // with an array. If the allocation fails, both stay empty.
  r->facets = facets;
  r->facetCount = count;
}

// ---- geometry fields -----------------------------------------------------------------------

UdmStatus setGeom(void* record, UdmGeom* slot, UdmGeom value) {
  return single(record, UDM_EV_DATA, [&] {
    // The record takes over the new handle and gives up the old one. Setting the handle it already
    // holds must not release it, or the field would keep a released handle.
    if (*slot != value) udmGeomRelease(*slot);
    *slot = value;
  });
}

// Meant to give the destination its own handle, so that two records never release the same one.
// The duplicating call used here writes null, so the result is null for any source.
UdmGeom copyGeom(UdmGeom source) {
  UdmGeom copy = nullptr;
  if (source) UdmStubNullOut(static_cast<const void*>(source), &copy);
  return copy;
}

// The field is nulled after the release, so the record does not hold on to a handle it has given
// up.
void releaseGeom(UdmGeom* slot) {
  udmGeomRelease(*slot);
  *slot = nullptr;
}

// ---- LYER slots ----------------------------------------------------------------------------

constexpr int kLyerSlotTypes[kUdmLyerSlots] = {UDM_NODE, UDM_TEXT, UDM_1DET, UDM_TRI3, UDM_CURV,
                                               UDM_SURF, UDM_REGN, UDM_NDBC, UDM_SUBC, UDM_LOCS,
                                               UDM_TET4, UDM_STLR, UDM_WEDG, UDM_INTE};
// Layout of a slot word: the type code in the lowest bits, then visible in bit 6, label on in bit
// 7, display in bits 8 to 15 and colour in bits 16 to 31. Type codes have to stay below 64 to keep
// clear of bit 6.
constexpr uint32_t kSlotVisible = 1u << 6;
constexpr uint32_t kSlotLabelOn = 1u << 7;

void fillSlots(_UdmLyer* r, uint32_t flags) {
  // Overwrites whole words, so display and colour of each slot return to 0 along with the flags.
  for (int i = 0; i < kUdmLyerSlots; ++i) r->slot[i] = static_cast<uint32_t>(kLyerSlotTypes[i]) | flags;
}

// ---- BLOB helpers --------------------------------------------------------------------------

char** copyNames(const char* const* names, int32_t count) {
  // Null or an empty list gives null, and callers treat a null array as having no names.
  if (!names || count <= 0) return nullptr;
  // Zero-filled, so the entries start as null pointers until the loop fills them.
  auto** copy = static_cast<char**>(vekCalloc(static_cast<size_t>(count), sizeof(char*)));
  if (!copy) return nullptr;
  for (int32_t i = 0; i < count; ++i) copy[i] = vekStrdup(names[i]);
  return copy;
}

// The count must be the one the array was built with: a smaller one loses texts and a larger one
// reads past the end.
void freeTexts(char*** texts, int32_t count) {
  if (*texts) {
    for (int32_t i = 0; i < count; ++i) udmFreeText((*texts)[i]);
    vekFree(*texts);
  }
  *texts = nullptr;
}

// Releases description, names and cells, and leaves an empty record that can be filled again.
// udmBlobSetAll relies on this to start over.
void blobRelease(_UdmBlob* r) {
  freeText(&r->description);
  freeTexts(&r->stringNames, r->stringsPer);
  freeTexts(&r->intNames, r->intsPer);
  freeTexts(&r->doubleNames, r->doublesPer);
  // Cells are counted by the array's own length and not by structs times columns, because the
  // array grows in steps of its own.
  freeTexts(&r->strings, r->stringLen);
  vekFree(r->ints);
  r->ints = nullptr;
  vekFree(r->doubles);
  r->doubles = nullptr;
  // Reset only after the arrays above are gone, since those calls need the counts to know how many
  // texts to free.
  r->structCount = r->stringsPer = r->intsPer = r->doublesPer = 0;
  r->stringLen = r->intLen = r->doubleLen = 0;
}

// Cell index of (row, column), or -1 when out of range.
int64_t blobCell(int32_t row, int32_t column, int32_t perStruct) {
  // With no columns of the requested kind perStruct is 0, so any column is refused. Rows have no
  // upper limit here, because writing to a later row extends the table.
  if (row < 0 || column < 0 || column >= perStruct) return -1;
  // Cells are stored row by row: row 2, column 1 with 3 columns gives 2 * 3 + 1 = 7. The product
  // is 64 bits wide so that a large row cannot overflow it.
  return static_cast<int64_t>(row) * perStruct + column;
}

// Makes the cell array hold index + 1 entries: a zero-filled array of 2 x index entries
// (1 for index 0) with the old entries copied over.
template <typename T>
bool growCells(T** cells, int32_t* length, int64_t index) {
  // Nothing to do when the cell already lies inside the array.
  if (*cells && index < *length) return true;
  // Doubling spares a reallocation for each new cell: writing index 5 gives 10 entries. Index 0
  // needs its own case because twice 0 would make no room, while from index 1 on the doubled size
  // always covers the index.
  const int64_t wanted = index == 0 ? 1 : 2 * index;
  // Lengths are kept in 32 bits, so a larger array is refused before the cast below could cut the
  // number.
  if (wanted > INT32_MAX) return false;
  auto* grown = static_cast<T*>(vekCalloc(static_cast<size_t>(wanted), sizeof(T)));
  if (!grown) return false;
  // For string cells this moves the pointers, not the texts. Only the old pointer array is freed
  // afterwards; the texts now belong to the new one.
  if (*cells) std::memcpy(grown, *cells, sizeof(T) * static_cast<size_t>(*length));
  vekFree(*cells);
  *cells = grown;
  *length = static_cast<int32_t>(wanted);
  return true;
}

// The count only goes up: writing row 4 makes at least 5 structs, and writing an earlier row
// changes nothing.
void blobTouchRow(_UdmBlob* r, int32_t row) {
  if (row >= r->structCount) r->structCount = row + 1;
}

// Turns negative counts from callers into 0, so they never reach array sizes or the column check.
int32_t nonNegative(int32_t n) { return n < 0 ? 0 : n; }

}  // namespace

// composite announces exactly this set and mutes the setters inside it. A kind missing here is
// therefore never heard on init, set-all or copy, so extend the entry when a type gains a field
// with a new kind.
int32_t udmAllFieldKinds(int type) {
  switch (type) {
    case UDM_1DET: case UDM_TRI3: case UDM_TET4: case UDM_WEDG: case UDM_INTE:
      return kElementKinds;
    case UDM_NDBC: case UDM_SUBC:
      return kConditionKinds;
    case UDM_CURV: case UDM_SURF: case UDM_REGN: case UDM_STLR:
      return kGeometryKinds;
    case UDM_NODE:
      // No DISPLAY and no TSET: set-all and copy leave a node's display byte alone, and it has no
      // such reference.
      return UDM_EV_COLOUR | UDM_EV_LAYER | UDM_EV_MESHSIZE | UDM_EV_DATA | UDM_EV_LABELON;
    case UDM_TEXT:
      // The font is announced as GROUP and the text itself as NAME; size and arrow go under DATA.
      return UDM_EV_COLOUR | UDM_EV_LAYER | UDM_EV_GROUP | UDM_EV_NAME | UDM_EV_DATA |
             UDM_EV_LABELON;
    case UDM_LOCS:
      return UDM_EV_COLOUR | UDM_EV_LAYER | UDM_EV_NAME | UDM_EV_DATA | UDM_EV_DISPLAY |
             UDM_EV_LABELON;
    case UDM_LYER:
      // A layer has neither a colour nor a layer of its own here, so those kinds are left out.
      return UDM_EV_NAME | UDM_EV_DATA | UDM_EV_DISPLAY | UDM_EV_LABELON;
    case UDM_CTPL:
      return UDM_EV_NAME | UDM_EV_DATA | UDM_EV_DISPLAY;
    case UDM_COLR: case UDM_VIEW: case UDM_TSET:
      return UDM_EV_NAME | UDM_EV_DATA;
    default:
      // Types without announcements of this sort, BLOB among them, get an empty set.
      return 0;
  }
}

// ---- COLR ----------------------------------------------------------------------------------

UdmStatus udmColrCreate(int32_t label, const char* name, double red, double green, double blue,
                        void** record) {
  // Passes no layer pointer, so the active layer is not looked up for this type. Init runs first
  // so that the name setter starts from a null pointer.
  return createWith(UDM_COLR, label, nullptr, record, [&](void* r) {
    udmColrInit(r);
    udmColrSetName(r, name);
    udmColrSetRgb(r, red, green, blue);
  });
}

// Announces for itself, without composite, since a single memset calls no setters that would need
// muting. The name pointer is overwritten, not freed.
UdmStatus udmColrInit(void* record) {
  if (!record) return UDM_BADARG;
  udmAnnounceBefore(record, UDM_EV_NAME | UDM_EV_DATA);
  std::memset(record, 0, sizeof(_UdmColr));
  udmAnnounce(record, UDM_EV_NAME | UDM_EV_DATA);
  return UDM_OK;
}

UdmStatus udmColrDestroy(_UdmEntHeader* block) {
  return destroyWith(block, UDM_EV_NAME,
                     [](void* r) { freeText(&static_cast<_UdmColr*>(r)->name); });
}

// Copies name and components only; the header of the destination is left as it is.
UdmStatus udmColrCopy(void* destination, const void* source) {
  return copyComposite(destination, source, [&] {
    const auto* s = static_cast<const _UdmColr*>(source);
    udmColrSetName(destination, s->name);
    udmColrSetRgb(destination, s->red, s->green, s->blue);
  });
}

UdmStatus udmColrSetName(void* record, const char* name) {
  return single(record, UDM_EV_NAME,
                [&] { udmReplaceText(&static_cast<_UdmColr*>(record)->name, name); });
}

// The three components change under one DATA announcement, so listeners do not see a mixture of
// old and new values.
UdmStatus udmColrSetRgb(void* record, double red, double green, double blue) {
  return single(record, UDM_EV_DATA, [&] {
    auto* r = static_cast<_UdmColr*>(record);
    r->red = red;
    r->green = green;
    r->blue = blue;
  });
}

// ---- LYER ----------------------------------------------------------------------------------

UdmStatus udmLyerCreate(int32_t label, const char* name, int visible, int labelOn,
                        void** record) {
  return createWith(UDM_LYER, label, nullptr, record, [&](void* r) {
    // For this type flag 6 stands for visibility, so the setter named after the label is the right
    // one to call here.
    udmEntSetLabelOn(hdr(r), visible);  // flag 6: visible
    udmEntSetEnabled(hdr(r), labelOn);  // flag 7: label on
    udmLyerSetName(r, name);
    // A new layer starts with both flags on in each slot. udmLyerInit switches on visibility only,
    // so the two do not leave the same state.
    fillSlots(static_cast<_UdmLyer*>(r), kSlotVisible | kSlotLabelOn);
  });
}

// Clears the layer's own two flags but makes the type slots visible, with their labels off.
UdmStatus udmLyerInit(void* record) {
  return composite(record, [&] {
    hdr(record)->typeByte &= static_cast<uint8_t>(~(kUdmFlag6 | kUdmFlag7));
    auto* r = static_cast<_UdmLyer*>(record);
    fillSlots(r, kSlotVisible);
    // Drops the pointer without freeing it, so release the name before resetting a layer that has
    // one.
    r->name = nullptr;
  });
}

UdmStatus udmLyerDestroy(_UdmEntHeader* block) {
  return destroyWith(block, UDM_EV_NAME,
                     [](void* r) { freeText(&static_cast<_UdmLyer*>(r)->name); });
}

UdmStatus udmLyerCopy(void* destination, const void* source) {
  return copyComposite(destination, source, [&] {
    const auto* s = static_cast<const _UdmLyer*>(source);
    auto* d = static_cast<_UdmLyer*>(destination);
    udmEntSetLabelOn(hdr(destination), udmEntLabelOn(udmBlockOf(source)));
    udmEntSetEnabled(hdr(destination), udmEntEnabled(udmBlockOf(source)));
    // Bypasses udmLyerSetName because that function ignores null, which would leave the old name
    // when the source has none.
    single(destination, UDM_EV_NAME, [&] { udmReplaceText(&d->name, s->name); });
    // Copies the slot words whole, so flags, display and colour of each type travel together.
    single(destination, UDM_EV_DATA, [&] { std::memcpy(d->slot, s->slot, sizeof d->slot); });
  });
}

UdmStatus udmLyerSetName(void* record, const char* name) {
  if (!record) return UDM_BADARG;
  // A null name is accepted and means no change, unlike the name setters of the other types here,
  // which pass null on.
  if (!name) return UDM_OK;
  return single(record, UDM_EV_NAME,
                [&] { udmReplaceText(&static_cast<_UdmLyer*>(record)->name, name); });
}

// Turns a type code into a position in the slot table: UDM_NODE gives 0 and UDM_TRI3 gives 3.
// Types that have no slot, such as UDM_LYER, give -1.
int udmLyerSlotIndex(int typeCode) {
  for (int i = 0; i < kUdmLyerSlots; ++i) {
    if (kLyerSlotTypes[i] == typeCode) return i;
  }
  return -1;
}

// Returns a pointer into the record itself, so it is valid only as long as the record is, and
// writing through it announces nothing. Null means a null record or a type without a slot.
uint32_t* udmLyerTypeSlot(void* record, int typeCode) {
  const int i = udmLyerSlotIndex(typeCode);
  if (!record || i < 0) return nullptr;
  return &static_cast<_UdmLyer*>(record)->slot[i];
}

// Each attribute comes by pointer so that null can mean unchanged, while a pointer to 0 really
// sets 0. Attributes that are given share one DATA announcement.
UdmStatus udmLyerSetTypeAttributes(void* record, int typeCode, const int* labelOn,
                                   const int* visible, const int* colour, const int* display) {
  // Tested before the slot lookup, which also returns null for a null record; without this the
  // caller would be told the type was wrong.
  if (!record) return UDM_BADARG;
  uint32_t* slot = udmLyerTypeSlot(record, typeCode);
  if (!slot) return UDM_BADTYPE;
  return single(record, UDM_EV_DATA, [&] {
    // Changes a local copy, keeping the type code in the low bits. Starting at 0xC4 with label
    // off, display 3 and colour 0x12, the word becomes 0x84 less bit 7's neighbours untouched,
    // that is 0x44, then 0x344 and finally 0x00120344.
    uint32_t w = *slot;
    if (labelOn) w = *labelOn ? (w | kSlotLabelOn) : (w & ~kSlotLabelOn);
    if (visible) w = *visible ? (w | kSlotVisible) : (w & ~kSlotVisible);
    // Clears the old byte before inserting the new one; a plain OR would mix the two values.
    if (display) w = (w & ~0x0000ff00u) | ((static_cast<uint32_t>(*display) & 0xffu) << 8);
    // The slot's colour field is 16 bits wide; keep all of it.
    if (colour) w = (w & 0x0000ffffu) | ((static_cast<uint32_t>(*colour) & 0xffffu) << 16);
    *slot = w;
  });
}

// ---- VIEW ----------------------------------------------------------------------------------

UdmStatus udmViewCreate(int32_t label, const char* name, const double* matrix, void** record) {
  return createWith(UDM_VIEW, label, nullptr, record, [&](void* r) {
    // Without a matrix the view keeps the zeros of its new record. The test also avoids the error
    // that the setter returns for null.
    if (matrix) udmViewSetMatrix(r, matrix);
    udmViewSetName(r, name);
  });
}

// Zeroes matrix and name pointer alike; the name is not freed, so the record should not own one at
// this point.
UdmStatus udmViewInit(void* record) {
  return composite(record, [&] { std::memset(record, 0, sizeof(_UdmView)); });
}

UdmStatus udmViewDestroy(_UdmEntHeader* block) {
  return destroyWith(block, UDM_EV_NAME,
                     [](void* r) { freeText(&static_cast<_UdmView*>(r)->name); });
}

// The name goes through the setter, so the destination replaces its own text and does not take
// over the source's pointer.
UdmStatus udmViewCopy(void* destination, const void* source) {
  return copyComposite(destination, source, [&] {
    const auto* s = static_cast<const _UdmView*>(source);
    udmViewSetMatrix(destination, s->matrix);
    udmViewSetName(destination, s->name);
  });
}

UdmStatus udmViewSetMatrix(void* record, const double* matrix) {
  // A view always has a matrix, so null is refused before anything is announced instead of being
  // read as a request to clear.
  if (!matrix) return UDM_BADARG;
  return single(record, UDM_EV_DATA,
                [&] { copyMatrix(static_cast<_UdmView*>(record)->matrix, matrix, 16); });
}

UdmStatus udmViewSetName(void* record, const char* name) {
  return single(record, UDM_EV_NAME,
                [&] { udmReplaceText(&static_cast<_UdmView*>(record)->name, name); });
}

// ---- NODE ----------------------------------------------------------------------------------

UdmStatus udmNodeCreate(int32_t label, int labelOn, int32_t layer, int colour, double meshSize,
                        double x, double y, double z, void** record) {
  // Fields are written directly and not through setters, which is possible because the record is
  // new, zero-filled and muted.
  return createWith(UDM_NODE, label, &layer, record, [&](void* fresh) {
    newHeader(fresh, labelOn, layer, colour, 0);  // as init and set-all leave it
    auto* r = static_cast<_UdmNode*>(fresh);
    r->meshSize = meshSize;
    r->x = x;
    r->y = y;
    r->z = z;
  });
}

// Has no display argument and leaves that byte alone. The attachment is not touched either.
UdmStatus udmNodeSetAll(void* record, int labelOn, int32_t layer, int colour, double meshSize,
                        double x, double y, double z) {
  return composite(record, [&] {
    setHeader(record, labelOn, layer, colour);
    single(record, UDM_EV_MESHSIZE, [&] { static_cast<_UdmNode*>(record)->meshSize = meshSize; });
    // Gathers the coordinates so that they change together through the one coordinate setter.
    const double xyz[3] = {x, y, z};
    udmNodeSetCoords(record, xyz);
  });
}

// Sets the fields one by one because the mesh size does not start at 0. An attachment is dropped
// without being destroyed.
UdmStatus udmNodeInit(void* record) {
  return composite(record, [&] {
    resetHeader(record);
    auto* r = static_cast<_UdmNode*>(record);
    r->attachment = nullptr;
    r->meshSize = 0.00001;
    r->x = r->y = r->z = 0.0;
  });
}

// Passes no kinds, so releasing a node's attachment is not announced from here.
UdmStatus udmNodeDestroy(_UdmEntHeader* block) {
  return destroyWith(block, 0,
                     [](void* r) { destroyAttachment(&static_cast<_UdmNode*>(r)->attachment); });
}

// The attachment stays behind: destroying either node later would otherwise destroy the same tree
// twice.
UdmStatus udmNodeCopy(void* destination, const void* source) {
  return copyComposite(destination, source, [&] {
    const auto* s = static_cast<const _UdmNode*>(source);
    copyHeader(destination, source, false);
    single(destination, UDM_EV_MESHSIZE,
           [&] { static_cast<_UdmNode*>(destination)->meshSize = s->meshSize; });
    const double xyz[3] = {s->x, s->y, s->z};
    udmNodeSetCoords(destination, xyz);
  });
}

// ---- TEXT ----------------------------------------------------------------------------------

UdmStatus udmTextCreate(int32_t label, int labelOn, int32_t layer, int colour, const char* text,
                        int32_t size, const char* font, const double* start, const double* end,
                        void** record) {
  // The strings are replaced through setters, so init first makes sure that both pointers are
  // null.
  return createWith(UDM_TEXT, label, &layer, record, [&](void* r) {
    udmTextInit(r);
    udmTextSetAll(r, labelOn, layer, colour, text, size, font, start, end);
  });
}

UdmStatus udmTextSetAll(void* record, int labelOn, int32_t layer, int colour, const char* text,
                        int32_t size, const char* font, const double* start, const double* end) {
  return composite(record, [&] {
    setHeader(record, labelOn, layer, colour);
    udmTextSetText(record, text);
    // There is no separate size setter, so the change is wrapped here and announced as DATA, like
    // the arrow.
    single(record, UDM_EV_DATA, [&] { static_cast<_UdmText*>(record)->size = size; });
    udmTextSetFont(record, font);
    udmTextSetArrow(record, start, end);
  });
}

// Zeroes both string pointers without freeing them, so they must not own text at this point.
UdmStatus udmTextInit(void* record) {
  return composite(record, [&] {
    resetHeader(record);
    std::memset(record, 0, sizeof(_UdmText));
  });
}

UdmStatus udmTextDestroy(_UdmEntHeader* block) {
  // Two kinds because two strings go: the font belongs to GROUP and the text to NAME.
  return destroyWith(block, UDM_EV_GROUP | UDM_EV_NAME, [](void* r) {
    freeText(&static_cast<_UdmText*>(r)->font);
    freeText(&static_cast<_UdmText*>(r)->text);
  });
}

// Text and font pass through the setters, so each record ends up releasing its own strings.
UdmStatus udmTextCopy(void* destination, const void* source) {
  return copyComposite(destination, source, [&] {
    const auto* s = static_cast<const _UdmText*>(source);
    copyHeader(destination, source, false);
    udmTextSetText(destination, s->text);
    single(destination, UDM_EV_DATA, [&] { static_cast<_UdmText*>(destination)->size = s->size; });
    udmTextSetFont(destination, s->font);
    udmTextSetArrow(destination, s->start, s->end);
  });
}

UdmStatus udmTextSetText(void* record, const char* text) {
  return single(record, UDM_EV_NAME,
                [&] { udmReplaceText(&static_cast<_UdmText*>(record)->text, text); });
}

UdmStatus udmTextSetFont(void* record, const char* font) {
  return single(record, UDM_EV_GROUP,
                [&] { udmReplaceText(&static_cast<_UdmText*>(record)->font, font); });
}

// Each end is handled separately: a null start or end is set to zeros, not left as it was. Passing
// null for both therefore removes the arrow's coordinates.
UdmStatus udmTextSetArrow(void* record, const double* start, const double* end) {
  return single(record, UDM_EV_DATA, [&] {
    auto* r = static_cast<_UdmText*>(record);
    if (start) copyMatrix(r->start, start, 3);
    else std::memset(r->start, 0, sizeof r->start);
    if (end) copyMatrix(r->end, end, 3);
    else std::memset(r->end, 0, sizeof r->end);
  });
}

// ---- 1DET ----------------------------------------------------------------------------------

UdmStatus udm1DetCreate(int32_t label, int labelOn, int32_t layer, int colour, int display,
                        const char* group, int32_t tsetType, int32_t tsetLabel, int32_t node1,
                        int32_t node2, void** record) {
  // The separate labels are packed into an array so that the shared element templates can loop
  // over them.
  const int32_t nodes[2] = {node1, node2};
  return elementCreate<_Udm1Det, 2>(UDM_1DET, label, labelOn, layer, colour, display, group,
                                    tsetType, tsetLabel, nodes, NullGroup::Clears, record);
}

// Replaces the whole record content; a null group clears the existing one for this type.
UdmStatus udm1DetSetAll(void* record, int labelOn, int32_t layer, int colour, int display,
                        const char* group, int32_t tsetType, int32_t tsetLabel, int32_t node1,
                        int32_t node2) {
  const int32_t nodes[2] = {node1, node2};
  return elementSetAll<_Udm1Det, 2>(record, labelOn, layer, colour, display, group, tsetType,
                                    tsetLabel, nodes, NullGroup::Clears);
}

UdmStatus udm1DetInit(void* record) { return elementInit<_Udm1Det, 2>(record); }
UdmStatus udm1DetDestroy(_UdmEntHeader* block) { return elementDestroy<_Udm1Det>(block); }
UdmStatus udm1DetCopy(void* destination, const void* source) {
  return elementCopy<_Udm1Det, 2>(destination, source);
}
// Null removes the group here, in contrast to the TRI3 version.
UdmStatus udm1DetSetGroup(void* record, const char* group) {
  return setGroup<_Udm1Det>(record, group, NullGroup::Clears);
}
UdmStatus udm1DetSetTset(void* record, int32_t tsetType, int32_t tsetLabel) {
  return setTsetRef(record, tsetType, tsetLabel);
}
// Writes 0 for both type and label, and is announced as TSET like any other change of the
// reference.
UdmStatus udm1DetClearTset(void* record) { return setTsetRef(record, 0, 0); }

// ---- TRI3 ----------------------------------------------------------------------------------

UdmStatus udmTri3Create(int32_t label, int labelOn, int32_t layer, int colour, int display,
                        const char* group, int32_t tsetType, int32_t tsetLabel, int32_t node1,
                        int32_t node2, int32_t node3, void** record) {
  const int32_t nodes[3] = {node1, node2, node3};
  return elementCreate<_UdmTri3, 3>(UDM_TRI3, label, labelOn, layer, colour, display, group,
                                    tsetType, tsetLabel, nodes, NullGroup::Keeps, record);
}

// A null group leaves the present group alone, so this call cannot remove a group from an element
// of this type.
UdmStatus udmTri3SetAll(void* record, int labelOn, int32_t layer, int colour, int display,
                        const char* group, int32_t tsetType, int32_t tsetLabel, int32_t node1,
                        int32_t node2, int32_t node3) {
  const int32_t nodes[3] = {node1, node2, node3};
  return elementSetAll<_UdmTri3, 3>(record, labelOn, layer, colour, display, group, tsetType,
                                    tsetLabel, nodes, NullGroup::Keeps);
}

UdmStatus udmTri3Init(void* record) { return elementInit<_UdmTri3, 3>(record); }
UdmStatus udmTri3Destroy(_UdmEntHeader* block) { return elementDestroy<_UdmTri3>(block); }
UdmStatus udmTri3Copy(void* destination, const void* source) {
  return elementCopy<_UdmTri3, 3>(destination, source);
}
// Null returns success without a change or an announcement.
UdmStatus udmTri3SetGroup(void* record, const char* group) {
  return setGroup<_UdmTri3>(record, group, NullGroup::Keeps);
}
UdmStatus udmTri3SetTset(void* record, int32_t tsetType, int32_t tsetLabel) {
  return setTsetRef(record, tsetType, tsetLabel);
}
UdmStatus udmTri3ClearTset(void* record) { return setTsetRef(record, 0, 0); }

// ---- TET4 ----------------------------------------------------------------------------------

UdmStatus udmTet4Create(int32_t label, int labelOn, int32_t layer, int colour, int display,
                        const char* group, int32_t tsetType, int32_t tsetLabel, int32_t node1,
                        int32_t node2, int32_t node3, int32_t node4, void** record) {
  const int32_t nodes[4] = {node1, node2, node3, node4};
  return elementCreate<_UdmTet4, 4>(UDM_TET4, label, labelOn, layer, colour, display, group,
                                    tsetType, tsetLabel, nodes, NullGroup::Clears, record);
}

// Follows the same path as 1DET, with four nodes and a null group that clears.
UdmStatus udmTet4SetAll(void* record, int labelOn, int32_t layer, int colour, int display,
                        const char* group, int32_t tsetType, int32_t tsetLabel, int32_t node1,
                        int32_t node2, int32_t node3, int32_t node4) {
  const int32_t nodes[4] = {node1, node2, node3, node4};
  return elementSetAll<_UdmTet4, 4>(record, labelOn, layer, colour, display, group, tsetType,
                                    tsetLabel, nodes, NullGroup::Clears);
}

UdmStatus udmTet4Init(void* record) { return elementInit<_UdmTet4, 4>(record); }
UdmStatus udmTet4Destroy(_UdmEntHeader* block) { return elementDestroy<_UdmTet4>(block); }
UdmStatus udmTet4Copy(void* destination, const void* source) {
  return elementCopy<_UdmTet4, 4>(destination, source);
}
UdmStatus udmTet4SetGroup(void* record, const char* group) {
  return setGroup<_UdmTet4>(record, group, NullGroup::Clears);
}
UdmStatus udmTet4SetTset(void* record, int32_t tsetType, int32_t tsetLabel) {
  return setTsetRef(record, tsetType, tsetLabel);
}
UdmStatus udmTet4ClearTset(void* record) { return setTsetRef(record, 0, 0); }

// ---- WEDG ----------------------------------------------------------------------------------

UdmStatus udmWedgCreate(int32_t label, int labelOn, int32_t layer, int colour, int display,
                        const char* group, int32_t tsetType, int32_t tsetLabel,
                        const int32_t* nodes, void** record) {
  // The node array is passed straight on, so it must hold six labels, or be null to leave them 0.
  return elementCreate<_UdmWedg, 6>(UDM_WEDG, label, labelOn, layer, colour, display, group,
                                    tsetType, tsetLabel, nodes, NullGroup::Clears, record);
}

// Unlike creation, a null node array here actively overwrites the six stored labels with 0.
UdmStatus udmWedgSetAll(void* record, int labelOn, int32_t layer, int colour, int display,
                        const char* group, int32_t tsetType, int32_t tsetLabel,
                        const int32_t* nodes) {
  return elementSetAll<_UdmWedg, 6>(record, labelOn, layer, colour, display, group, tsetType,
                                    tsetLabel, nodes, NullGroup::Clears);
}

UdmStatus udmWedgInit(void* record) { return elementInit<_UdmWedg, 6>(record); }
UdmStatus udmWedgDestroy(_UdmEntHeader* block) { return elementDestroy<_UdmWedg>(block); }
UdmStatus udmWedgCopy(void* destination, const void* source) {
  return elementCopy<_UdmWedg, 6>(destination, source);
}
UdmStatus udmWedgSetGroup(void* record, const char* group) {
  return setGroup<_UdmWedg>(record, group, NullGroup::Clears);
}
UdmStatus udmWedgClearTset(void* record) { return setTsetRef(record, 0, 0); }

// The record becomes the owner, and its destroy function will destroy the tree. A tree already
// held is overwritten and not destroyed, so deal with it first through udmWedgAttachment. Nothing
// is announced.
UdmStatus udmWedgSetAttachment(void* record, kvTree* attachment) {
  if (!record) return UDM_BADARG;
  static_cast<_UdmWedg*>(record)->attachment = attachment;
  return UDM_OK;
}

// Lends the tree to the caller; the record still owns it. Null means either no record or no
// attachment.
kvTree* udmWedgAttachment(const void* record) {
  return record ? static_cast<const _UdmWedg*>(record)->attachment : nullptr;
}

// ---- INTE ----------------------------------------------------------------------------------

UdmStatus udmInteCreate(int32_t label, int labelOn, int32_t layer, int colour, int display,
                        const char* group, int32_t tsetType, int32_t tsetLabel, int32_t nodeCount,
                        const int32_t* nodes, void** record) {
  // Needs init before set-all because the node list is resized from the stored pointer and
  // capacity, which have to start at null and 0.
  return createWith(UDM_INTE, label, &layer, record, [&](void* r) {
    udmInteInit(r);
    udmInteSetAll(r, labelOn, layer, colour, display, group, tsetType, tsetLabel, nodeCount,
                  nodes);
  });
}

UdmStatus udmInteSetAll(void* record, int labelOn, int32_t layer, int colour, int display,
                        const char* group, int32_t tsetType, int32_t tsetLabel, int32_t nodeCount,
                        const int32_t* nodes) {
  return composite(record, [&] {
    setHeader(record, labelOn, layer, colour, display);
    udmInteSetGroup(record, group);
    setTsetRef(record, tsetType, tsetLabel);
    // The list has no setter of its own, so it is wrapped here. setInteNodes never reports an
    // error, so an unusable list shows up as a node count of 0.
    single(record, UDM_EV_CONNECTIVITY,
           [&] { setInteNodes(static_cast<_UdmInte*>(record), nodeCount, nodes); });
  });
}

// Forgets the node array along with its capacity, so an array still held must have been freed
// beforehand.
UdmStatus udmInteInit(void* record) {
  return composite(record, [&] {
    resetHeader(record);
    std::memset(record, 0, sizeof(_UdmInte));
  });
}

UdmStatus udmInteDestroy(_UdmEntHeader* block) {
  return destroyWith(block, UDM_EV_GROUP, [](void* record) {
    auto* r = static_cast<_UdmInte*>(record);
    freeText(&r->group);
    // Unlike the elements with a fixed node count, this type keeps its labels in a separate array
    // that has to be freed.
    vekFree(r->nodes);
    r->nodes = nullptr;
    r->nodeCount = 0;
    r->nodeCapacity = 0;  // no array is left to hold entries
  });
}

// The destination keeps its own array and grows it if needed; only the labels are copied, not the
// source's pointer or capacity.
UdmStatus udmInteCopy(void* destination, const void* source) {
  return copyComposite(destination, source, [&] {
    const auto* s = static_cast<const _UdmInte*>(source);
    auto* d = static_cast<_UdmInte*>(destination);
    copyHeader(destination, source, true);
    setTsetRef(destination, s->tsetType, s->tsetLabel);
    single(destination, UDM_EV_CONNECTIVITY, [&] { setInteNodes(d, s->nodeCount, s->nodes); });
    single(destination, UDM_EV_GROUP, [&] { udmReplaceShared(&d->group, s->group); });
  });
}

UdmStatus udmInteSetGroup(void* record, const char* group) {
  return setGroup<_UdmInte>(record, group, NullGroup::Clears);
}

// Changes the label alone and keeps the stored type. It writes the field directly, so no TSET
// announcement is made.
UdmStatus udmInteSetTsetLabel(void* record, int32_t tsetLabel) {
  if (!record) return UDM_BADARG;
  static_cast<_UdmInte*>(record)->tsetLabel = tsetLabel;
  return UDM_OK;
}

// ---- CURV ----------------------------------------------------------------------------------

UdmStatus udmCurvCreate(int32_t label, int labelOn, int32_t layer, int colour, int display,
                        int32_t tsetType, int32_t tsetLabel, double meshSize, UdmGeom points,
                        UdmGeom curve, void** record) {
  // The curve takes over the two geometry handles once it has been created. If creation fails the
  // setters never run, and the caller still owns them.
  return createWith(UDM_CURV, label, &layer, record, [&](void* r) {
    udmCurvSetAll(r, labelOn, layer, colour, display, tsetType, tsetLabel, meshSize, points,
                  curve);
  });
}

// Handles passed in become the record's property, and the old ones are given up unless they are
// the same. Passing null empties a field.
UdmStatus udmCurvSetAll(void* record, int labelOn, int32_t layer, int colour, int display,
                        int32_t tsetType, int32_t tsetLabel, double meshSize, UdmGeom points,
                        UdmGeom curve) {
  return composite(record, [&] {
    setHeader(record, labelOn, layer, colour, display);
    setTsetRef(record, tsetType, tsetLabel);
    single(record, UDM_EV_MESHSIZE, [&] { static_cast<_UdmCurv*>(record)->meshSize = meshSize; });
    udmCurvSetPoints(record, points);
    udmCurvSetCurve(record, curve);
  });
}

UdmStatus udmCurvInit(void* record) {
  return composite(record, [&] {
    resetHeader(record);
    std::memset(record, 0, sizeof(_UdmCurv));
  });
}

// Both handles are released under one DATA announcement.
UdmStatus udmCurvDestroy(_UdmEntHeader* block) {
  return destroyWith(block, UDM_EV_DATA, [](void* record) {
    auto* r = static_cast<_UdmCurv*>(record);
    releaseGeom(&r->points);
    releaseGeom(&r->curve);
  });
}

UdmStatus udmCurvCopy(void* destination, const void* source) {
  return copyComposite(destination, source, [&] {
    const auto* s = static_cast<const _UdmCurv*>(source);
    copyHeader(destination, source, true);
    setTsetRef(destination, s->tsetType, s->tsetLabel);
    single(destination, UDM_EV_MESHSIZE,
           [&] { static_cast<_UdmCurv*>(destination)->meshSize = s->meshSize; });
    // Asks for a duplicate instead of passing the source's handle, because setGeom takes ownership
    // and both curves would otherwise hold the same one.
    udmCurvSetPoints(destination, copyGeom(s->points));
    udmCurvSetCurve(destination, copyGeom(s->curve));
  });
}

UdmStatus udmCurvSetPoints(void* record, UdmGeom points) {
  // The test has to stand here, before the address of the field is formed from the record; the one
  // inside single would come too late.
  return record ? setGeom(record, &static_cast<_UdmCurv*>(record)->points, points) : UDM_BADARG;
}
UdmStatus udmCurvSetCurve(void* record, UdmGeom curve) {
  return record ? setGeom(record, &static_cast<_UdmCurv*>(record)->curve, curve) : UDM_BADARG;
}
UdmStatus udmCurvSetTset(void* record, int32_t tsetType, int32_t tsetLabel) {
  return setTsetRef(record, tsetType, tsetLabel);
}
UdmStatus udmCurvClearTset(void* record) { return setTsetRef(record, 0, 0); }

// ---- SURF and REGN -------------------------------------------------------------------------

namespace {

// SURF and REGN share one layout; `area` is the trimmed surface or the planar region.
template <typename R>
UdmGeom* areaOf(R* r) {
  // Picks the field at compile time by name, so one set of templates can serve both structs
  // although their last handle is named differently.
  if constexpr (requires { r->surface; })
    return &r->surface;
  else
    return &r->region;
}

// The casts depend on R, so the record must really be of that type; nothing here checks the entity
// type.
template <typename R>
UdmStatus areaSetAll(void* record, int labelOn, int32_t layer, int colour, int display,
                     int32_t tsetType, int32_t tsetLabel, double meshSize, UdmGeom points,
                     UdmGeom curves, UdmGeom area) {
  return composite(record, [&] {
    R* r = static_cast<R*>(record);
    setHeader(record, labelOn, layer, colour, display);
    setTsetRef(record, tsetType, tsetLabel);
    single(record, UDM_EV_MESHSIZE, [&] { r->meshSize = meshSize; });
    setGeom(record, &r->points, points);
    setGeom(record, &r->curves, curves);
    setGeom(record, areaOf(r), area);
  });
}

// Relies on the new record being zero-filled: setGeom compares with the old handles, which must
// read as null the first time.
template <typename R>
UdmStatus areaCreate(int type, int32_t label, int labelOn, int32_t layer, int colour, int display,
                     int32_t tsetType, int32_t tsetLabel, double meshSize, UdmGeom points,
                     UdmGeom curves, UdmGeom area, void** record) {
  return createWith(type, label, &layer, record, [&](void* r) {
    areaSetAll<R>(r, labelOn, layer, colour, display, tsetType, tsetLabel, meshSize, points,
                  curves, area);
  });
}

// Sets handles and attachment to null without releasing them, so it is not a substitute for the
// destroy function.
template <typename R>
UdmStatus areaInit(void* record) {
  return composite(record, [&] {
    resetHeader(record);
    std::memset(record, 0, sizeof(R));
  });
}

// Releases the three handles and then the attached tree, which the record owns as well.
template <typename R>
UdmStatus areaDestroy(_UdmEntHeader* block) {
  return destroyWith(block, UDM_EV_DATA, [](void* record) {
    R* r = static_cast<R*>(record);
    releaseGeom(&r->points);
    releaseGeom(&r->curves);
    releaseGeom(areaOf(r));
    destroyAttachment(&r->attachment);
  });
}

// Each handle goes through copyGeom so that no handle has two owners. The attachment is not copied
// and the destination keeps its own.
template <typename R>
UdmStatus areaCopy(void* destination, const void* source) {
  return copyComposite(destination, source, [&] {
    // The const is cast away only because areaOf takes a plain pointer; the source is read and
    // never written.
    R* s = static_cast<R*>(const_cast<void*>(source));
    R* d = static_cast<R*>(destination);
    copyHeader(destination, source, true);
    setTsetRef(destination, s->tsetType, s->tsetLabel);
    single(destination, UDM_EV_MESHSIZE, [&] { d->meshSize = s->meshSize; });
    setGeom(destination, &d->points, copyGeom(s->points));
    setGeom(destination, &d->curves, copyGeom(s->curves));
    setGeom(destination, areaOf(d), copyGeom(*areaOf(s)));
  });
}

}  // namespace

UdmStatus udmSurfCreate(int32_t label, int labelOn, int32_t layer, int colour, int display,
                        int32_t tsetType, int32_t tsetLabel, double meshSize, UdmGeom points,
                        UdmGeom curves, UdmGeom surface, void** record) {
  return areaCreate<_UdmSurf>(UDM_SURF, label, labelOn, layer, colour, display, tsetType,
                              tsetLabel, meshSize, points, curves, surface, record);
}
UdmStatus udmSurfSetAll(void* record, int labelOn, int32_t layer, int colour, int display,
                        int32_t tsetType, int32_t tsetLabel, double meshSize, UdmGeom points,
                        UdmGeom curves, UdmGeom surface) {
  return areaSetAll<_UdmSurf>(record, labelOn, layer, colour, display, tsetType, tsetLabel,
                              meshSize, points, curves, surface);
}
UdmStatus udmSurfInit(void* record) { return areaInit<_UdmSurf>(record); }
UdmStatus udmSurfDestroy(_UdmEntHeader* block) { return areaDestroy<_UdmSurf>(block); }
UdmStatus udmSurfCopy(void* destination, const void* source) {
  return areaCopy<_UdmSurf>(destination, source);
}
UdmStatus udmSurfSetPoints(void* record, UdmGeom points) {
  return record ? setGeom(record, &static_cast<_UdmSurf*>(record)->points, points) : UDM_BADARG;
}
UdmStatus udmSurfSetCurves(void* record, UdmGeom curves) {
  return record ? setGeom(record, &static_cast<_UdmSurf*>(record)->curves, curves) : UDM_BADARG;
}
// Takes ownership of the handle and gives up the previous one, as the points and curves setters
// do.
UdmStatus udmSurfSetSurface(void* record, UdmGeom surface) {
  return record ? setGeom(record, &static_cast<_UdmSurf*>(record)->surface, surface)
                : UDM_BADARG;
}
UdmStatus udmSurfSetTset(void* record, int32_t tsetType, int32_t tsetLabel) {
  return setTsetRef(record, tsetType, tsetLabel);
}
UdmStatus udmSurfClearTset(void* record) { return setTsetRef(record, 0, 0); }
// Hands the tree over to the record without an announcement. A tree set earlier is overwritten
// without being destroyed.
UdmStatus udmSurfSetAttachment(void* record, kvTree* attachment) {
  if (!record) return UDM_BADARG;
  static_cast<_UdmSurf*>(record)->attachment = attachment;
  return UDM_OK;
}

UdmStatus udmRegnCreate(int32_t label, int labelOn, int32_t layer, int colour, int display,
                        int32_t tsetType, int32_t tsetLabel, double meshSize, UdmGeom points,
                        UdmGeom curves, UdmGeom region, void** record) {
  return areaCreate<_UdmRegn>(UDM_REGN, label, labelOn, layer, colour, display, tsetType,
                              tsetLabel, meshSize, points, curves, region, record);
}
UdmStatus udmRegnSetAll(void* record, int labelOn, int32_t layer, int colour, int display,
                        int32_t tsetType, int32_t tsetLabel, double meshSize, UdmGeom points,
                        UdmGeom curves, UdmGeom region) {
  return areaSetAll<_UdmRegn>(record, labelOn, layer, colour, display, tsetType, tsetLabel,
                              meshSize, points, curves, region);
}
UdmStatus udmRegnInit(void* record) { return areaInit<_UdmRegn>(record); }
UdmStatus udmRegnDestroy(_UdmEntHeader* block) { return areaDestroy<_UdmRegn>(block); }
UdmStatus udmRegnCopy(void* destination, const void* source) {
  return areaCopy<_UdmRegn>(destination, source);
}
UdmStatus udmRegnSetPoints(void* record, UdmGeom points) {
  return record ? setGeom(record, &static_cast<_UdmRegn*>(record)->points, points) : UDM_BADARG;
}
UdmStatus udmRegnSetCurves(void* record, UdmGeom curves) {
  return record ? setGeom(record, &static_cast<_UdmRegn*>(record)->curves, curves) : UDM_BADARG;
}
// Counterpart of the surface setter for this type, with the same transfer of ownership and the
// same early null test.
UdmStatus udmRegnSetRegion(void* record, UdmGeom region) {
  return record ? setGeom(record, &static_cast<_UdmRegn*>(record)->region, region) : UDM_BADARG;
}
UdmStatus udmRegnSetTset(void* record, int32_t tsetType, int32_t tsetLabel) {
  return setTsetRef(record, tsetType, tsetLabel);
}
UdmStatus udmRegnClearTset(void* record) { return setTsetRef(record, 0, 0); }

// ---- NDBC ----------------------------------------------------------------------------------

UdmStatus udmNdbcCreate(int32_t label, int labelOn, int32_t layer, int colour, int display,
                        int32_t tsetType, int32_t tsetLabel, int32_t node, const double* transform,
                        void** record) {
  // Fills without an init call, because the new record's transform pointer is already null and
  // setTransform will allocate when a matrix is given.
  return createWith(UDM_NDBC, label, &layer, record, [&](void* r) {
    udmNdbcSetAll(r, labelOn, layer, colour, display, tsetType, tsetLabel, node, transform);
  });
}

UdmStatus udmNdbcSetAll(void* record, int labelOn, int32_t layer, int colour, int display,
                        int32_t tsetType, int32_t tsetLabel, int32_t node,
                        const double* transform) {
  return composite(record, [&] {
    setHeader(record, labelOn, layer, colour, display);
    setTsetRef(record, tsetType, tsetLabel);
    // The node label is announced as CONNECTIVITY, the same kind as the node lists of elements.
    single(record, UDM_EV_CONNECTIVITY, [&] { static_cast<_UdmNdbc*>(record)->node = node; });
    // Null removes an existing transformation, so callers that want to keep it have to pass it in
    // again.
    udmNdbcSetMatrix(record, transform);
  });
}

// Nulls the transform pointer without freeing the array, so free it first if the record has one.
UdmStatus udmNdbcInit(void* record) {
  return composite(record, [&] {
    resetHeader(record);
    std::memset(record, 0, sizeof(_UdmNdbc));
  });
}

UdmStatus udmNdbcDestroy(_UdmEntHeader* block) {
  return destroyWith(block, UDM_EV_DATA, [](void* record) {
    auto* r = static_cast<_UdmNdbc*>(record);
    // The array lives outside the record and belongs to it alone, which is why it has to be freed
    // here.
    vekFree(r->transform);
    r->transform = nullptr;
  });
}

UdmStatus udmNdbcCopy(void* destination, const void* source) {
  return copyComposite(destination, source, [&] {
    const auto* s = static_cast<const _UdmNdbc*>(source);
    copyHeader(destination, source, true);
    setTsetRef(destination, s->tsetType, s->tsetLabel);
    single(destination, UDM_EV_CONNECTIVITY,
           [&] { static_cast<_UdmNdbc*>(destination)->node = s->node; });
    // Copies the sixteen values into an array of the destination's own. A source without a
    // transformation removes the destination's.
    udmNdbcSetMatrix(destination, s->transform);
  });
}

UdmStatus udmNdbcSetMatrix(void* record, const double* transform) {
  return record ? setTransform(record, &static_cast<_UdmNdbc*>(record)->transform, transform)
                : UDM_BADARG;
}
UdmStatus udmNdbcSetTset(void* record, int32_t tsetType, int32_t tsetLabel) {
  return setTsetRef(record, tsetType, tsetLabel);
}
UdmStatus udmNdbcClearTset(void* record) { return setTsetRef(record, 0, 0); }
// Sets the label to 0 and leaves the rest of the condition, such as its reference and
// transformation, unchanged.
UdmStatus udmNdbcClearNode(void* record) {
  return single(record, UDM_EV_CONNECTIVITY, [&] { static_cast<_UdmNdbc*>(record)->node = 0; });
}

// ---- SUBC ----------------------------------------------------------------------------------

UdmStatus udmSubcCreate(int32_t label, int labelOn, int32_t layer, int colour, int display,
                        int32_t tsetType, int32_t tsetLabel, int32_t referredKind,
                        int32_t referred, const double* transform, void** record) {
  return createWith(UDM_SUBC, label, &layer, record, [&](void* r) {
    // Like NDBC, this relies on the zero-filled record and on the layer that createWith has
    // resolved.
    udmSubcSetAll(r, labelOn, layer, colour, display, tsetType, tsetLabel, referredKind, referred,
                  transform);
  });
}

UdmStatus udmSubcSetAll(void* record, int labelOn, int32_t layer, int colour, int display,
                        int32_t tsetType, int32_t tsetLabel, int32_t referredKind,
                        int32_t referred, const double* transform) {
  return composite(record, [&] {
    setHeader(record, labelOn, layer, colour, display);
    setTsetRef(record, tsetType, tsetLabel);
    // The referred label and its kind only make sense as a pair, so they change within one
    // announcement.
    single(record, UDM_EV_CONNECTIVITY, [&] {
      auto* r = static_cast<_UdmSubc*>(record);
      r->referred = referred;
      r->referredKind = referredKind;
    });
    udmSubcSetMatrix(record, transform);
  });
}

UdmStatus udmSubcInit(void* record) {
  return composite(record, [&] {
    resetHeader(record);
    std::memset(record, 0, sizeof(_UdmSubc));
  });
}

UdmStatus udmSubcDestroy(_UdmEntHeader* block) {
  return destroyWith(block, UDM_EV_DATA, [](void* record) {
    auto* r = static_cast<_UdmSubc*>(record);
    vekFree(r->transform);
    r->transform = nullptr;
  });
}

// The destination gets a transformation array of its own, so either record can be destroyed
// without affecting the other.
UdmStatus udmSubcCopy(void* destination, const void* source) {
  return copyComposite(destination, source, [&] {
    const auto* s = static_cast<const _UdmSubc*>(source);
    copyHeader(destination, source, true);
    setTsetRef(destination, s->tsetType, s->tsetLabel);
    single(destination, UDM_EV_CONNECTIVITY, [&] {
      auto* d = static_cast<_UdmSubc*>(destination);
      d->referred = s->referred;
      d->referredKind = s->referredKind;
    });
    udmSubcSetMatrix(destination, s->transform);
  });
}

UdmStatus udmSubcSetMatrix(void* record, const double* transform) {
  return record ? setTransform(record, &static_cast<_UdmSubc*>(record)->transform, transform)
                : UDM_BADARG;
}
UdmStatus udmSubcSetTset(void* record, int32_t tsetType, int32_t tsetLabel) {
  return setTsetRef(record, tsetType, tsetLabel);
}
UdmStatus udmSubcClearTset(void* record) { return setTsetRef(record, 0, 0); }

// ---- CTPL ----------------------------------------------------------------------------------

UdmStatus udmCtplCreate(int32_t label, const char* name, int enabled, double a, double b,
                        double c, double d, void** record) {
  return createWith(UDM_CTPL, label, nullptr, record, [&](void* r) {
    // Packs the four numbers in the order in which the plane is stored, so that the plane setter
    // can copy them at once.
    const double plane[4] = {a, b, c, d};
    udmCtplSetPlane(r, plane);
    udmCtplSetName(r, name);
    udmRecordSetEnabled(r, enabled);
  });
}

UdmStatus udmCtplInit(void* record) {
  return composite(record, [&] {
    // This type uses flag 7 for enabled, so only that bit is cleared and the rest of the header
    // stays as it is.
    hdr(record)->typeByte &= static_cast<uint8_t>(~kUdmFlag7);
    std::memset(record, 0, sizeof(_UdmCtpl));
  });
}

UdmStatus udmCtplDestroy(_UdmEntHeader* block) {
  return destroyWith(block, UDM_EV_NAME,
                     [](void* r) { freeText(&static_cast<_UdmCtpl*>(r)->name); });
}

// The enabled state lives in the header and not in the record struct, so it needs its own line
// besides plane and name.
UdmStatus udmCtplCopy(void* destination, const void* source) {
  return copyComposite(destination, source, [&] {
    const auto* s = static_cast<const _UdmCtpl*>(source);
    udmCtplSetPlane(destination, s->plane);
    udmCtplSetName(destination, s->name);
    udmRecordSetEnabled(destination, udmRecordEnabled(source));
  });
}

UdmStatus udmCtplSetPlane(void* record, const double* plane) {
  // A missing plane is refused before any announcement, and the stored one is kept.
  if (!plane) return UDM_BADARG;
  return single(record, UDM_EV_DATA,
                [&] { copyMatrix(static_cast<_UdmCtpl*>(record)->plane, plane, 4); });
}

UdmStatus udmCtplSetName(void* record, const char* name) {
  return single(record, UDM_EV_NAME,
                [&] { udmReplaceText(&static_cast<_UdmCtpl*>(record)->name, name); });
}

// ---- LOCS ----------------------------------------------------------------------------------

UdmStatus udmLocsCreate(int32_t label, const char* name, int labelOn, int enabled, int kind,
                        int32_t layer, int colour, const double* matrix, void** record) {
  return createWith(UDM_LOCS, label, &layer, record, [&](void* r) {
    udmLocsSetAll(r, name, labelOn, enabled, kind, layer, colour, matrix);
  });
}

UdmStatus udmLocsSetAll(void* record, const char* name, int labelOn, int enabled, int kind,
                        int32_t layer, int colour, const double* matrix) {
  return composite(record, [&] {
    // The kind is kept in the header's display byte and reduced to 0 or 1, so a kind of 5 is
    // stored as 1.
    setHeader(record, labelOn, layer, colour, kind != 0 ? 1 : 0);
    udmEntSetEnabled(hdr(record), enabled);
    // Without a matrix the current one is kept; in a newly created record that means zeros.
    if (matrix) udmLocsSetMatrix(record, matrix);
    udmLocsSetName(record, name);
  });
}

UdmStatus udmLocsInit(void* record) {
  return composite(record, [&] {
    resetHeader(record);
    // Needed in addition to resetHeader, which leaves flag 7 alone, because this type stores its
    // enabled state there.
    hdr(record)->typeByte &= static_cast<uint8_t>(~kUdmFlag7);
    std::memset(record, 0, sizeof(_UdmLocs));
  });
}

UdmStatus udmLocsDestroy(_UdmEntHeader* block) {
  return destroyWith(block, UDM_EV_NAME,
                     [](void* r) { freeText(&static_cast<_UdmLocs*>(r)->name); });
}

UdmStatus udmLocsCopy(void* destination, const void* source) {
  return copyComposite(destination, source, [&] {
    const auto* s = static_cast<const _UdmLocs*>(source);
    // Copying the display byte carries over the kind as well, since that is where set-all stores
    // it.
    copyHeader(destination, source, true);
    udmEntSetEnabled(hdr(destination), udmEntEnabled(udmBlockOf(source)));
    udmLocsSetMatrix(destination, s->matrix);
    udmLocsSetName(destination, s->name);
  });
}

UdmStatus udmLocsSetName(void* record, const char* name) {
  return single(record, UDM_EV_NAME,
                [&] { udmReplaceText(&static_cast<_UdmLocs*>(record)->name, name); });
}

UdmStatus udmLocsSetMatrix(void* record, const double* matrix) {
  // Null is an error when this function is called directly, whereas set-all accepts it and skips
  // the call.
  if (!matrix) return UDM_BADARG;
  return single(record, UDM_EV_DATA,
                [&] { copyMatrix(static_cast<_UdmLocs*>(record)->matrix, matrix, 16); });
}

// ---- STLR ----------------------------------------------------------------------------------

UdmStatus udmStlrCreate(int32_t label, int labelOn, int32_t layer, int colour, int display,
                        int32_t tsetType, int32_t tsetLabel, double meshSize, int32_t facetCount,
                        const double* values, void** record) {
  // The zero-filled record has a null facet pointer, so the first release inside setFacets has no
  // earlier array to deal with.
  return createWith(UDM_STLR, label, &layer, record, [&](void* r) {
    udmStlrSetAll(r, labelOn, layer, colour, display, tsetType, tsetLabel, meshSize, facetCount,
                  values);
  });
}

UdmStatus udmStlrSetAll(void* record, int labelOn, int32_t layer, int colour, int display,
                        int32_t tsetType, int32_t tsetLabel, double meshSize, int32_t facetCount,
                        const double* values) {
  return composite(record, [&] {
    auto* r = static_cast<_UdmStlr*>(record);
    setHeader(record, labelOn, layer, colour, display);
    setTsetRef(record, tsetType, tsetLabel);
    single(record, UDM_EV_MESHSIZE, [&] { r->meshSize = meshSize; });
    // The values are copied, nine per facet, so the caller keeps its own array. If the count is
    // not positive or the array is null, the old facets are still removed.
    single(record, UDM_EV_DATA, [&] { setFacets(r, facetCount, values); });
  });
}

UdmStatus udmStlrInit(void* record) {
  return composite(record, [&] {
    resetHeader(record);
    std::memset(record, 0, sizeof(_UdmStlr));
  });
}

UdmStatus udmStlrDestroy(_UdmEntHeader* block) {
  return destroyWith(block, UDM_EV_DATA, [](void* record) {
    auto* r = static_cast<_UdmStlr*>(record);
    // The attached tree and the facet array are separate allocations owned by the record, so both
    // have to go here.
    destroyAttachment(&r->attachment);
    vekFree(r->facets);
    r->facets = nullptr;
    r->facetCount = 0;
  });
}

// Facets are duplicated into a new array, while the attachment is not carried over.
UdmStatus udmStlrCopy(void* destination, const void* source) {
  return copyComposite(destination, source, [&] {
    const auto* s = static_cast<const _UdmStlr*>(source);
    auto* d = static_cast<_UdmStlr*>(destination);
    copyHeader(destination, source, true);
    setTsetRef(destination, s->tsetType, s->tsetLabel);
    single(destination, UDM_EV_MESHSIZE, [&] { d->meshSize = s->meshSize; });
    single(destination, UDM_EV_DATA, [&] { setFacets(d, s->facetCount, s->facets); });
  });
}

UdmStatus udmStlrSetTset(void* record, int32_t tsetType, int32_t tsetLabel) {
  return setTsetRef(record, tsetType, tsetLabel);
}
UdmStatus udmStlrClearTset(void* record) { return setTsetRef(record, 0, 0); }
// The record will destroy this tree later. An earlier one is simply replaced, and no announcement
// is made.
UdmStatus udmStlrSetAttachment(void* record, kvTree* attachment) {
  if (!record) return UDM_BADARG;
  static_cast<_UdmStlr*>(record)->attachment = attachment;
  return UDM_OK;
}

// ---- BLOB ----------------------------------------------------------------------------------

UdmStatus udmBlobCreate(int32_t typeCode, int32_t /*label*/, const char* description,
                        int32_t structCount, int32_t stringsPer, int32_t intsPer,
                        int32_t doublesPer, const char* const* stringNames,
                        const char* const* intNames, const char* const* doubleNames,
                        void** record) {
  if (record) *record = nullptr;
  // Type code 0 is refused because this function has no search for a free number, unlike the label
  // 0 case in createWith.
  if (typeCode == 0) return UDM_BADARG;
  _UdmEntHeader* block = nullptr;
  // The type code takes the place of the label, with a fixed sub id of 1, and the label argument
  // is ignored. There is no mute and no UDM_EV_CREATED announcement here.
  const UdmStatus st = udmCreateEntity(UDM_BLOB, typeCode, 1, &block);
  if (st != UDM_OK) return st;
  void* r = udmRecordOf(block);
  // Must come before set-all, which starts by releasing whatever the pointers refer to.
  udmBlobInit(r);
  udmBlobSetAll(r, description, structCount, stringsPer, intsPer, doublesPer, stringNames,
                intNames, doubleNames);
  if (record) *record = r;
  return UDM_OK;
}

// Defines the shape of the table and its column names but allocates no cells; the cell setters do
// that on demand. Any cells already stored are lost.
UdmStatus udmBlobSetAll(void* record, const char* description, int32_t structCount,
                        int32_t stringsPer, int32_t intsPer, int32_t doublesPer,
                        const char* const* stringNames, const char* const* intNames,
                        const char* const* doubleNames) {
  if (!record) return UDM_BADARG;
  auto* r = static_cast<_UdmBlob*>(record);
  // Runs before the arguments are read, so none of them may point into this same record.
  blobRelease(r);
  r->description = vekStrdup(description);
  r->structCount = nonNegative(structCount);
  r->stringsPer = nonNegative(stringsPer);
  r->intsPer = nonNegative(intsPer);
  r->doublesPer = nonNegative(doublesPer);
  // Uses the corrected count already stored in the record, so the count always matches the one
  // blobRelease will use for freeing.
  r->stringNames = copyNames(stringNames, r->stringsPer);
  r->intNames = copyNames(intNames, r->intsPer);
  r->doubleNames = copyNames(doubleNames, r->doublesPer);
  return UDM_OK;
}

// Zeroes the pointers without freeing them. On a record in use, udmBlobSetAll is the call that
// releases the old content.
UdmStatus udmBlobInit(void* record) {
  if (!record) return UDM_BADARG;
  std::memset(record, 0, sizeof(_UdmBlob));
  return UDM_OK;
}

UdmStatus udmBlobDestroy(_UdmEntHeader* block) {
  return destroyWith(block, 0, [](void* r) { blobRelease(static_cast<_UdmBlob*>(r)); });
}

UdmStatus udmBlobCopy(void* destination, const void* source) {
  if (!destination || !source || udmEntityType(destination) != udmEntityType(source))
    return UDM_BADARG;
  // More than a shortcut: set-all releases the destination first, so copying a record onto itself
  // would destroy the data to be copied.
  if (destination == source) return UDM_OK;
  auto* d = static_cast<_UdmBlob*>(destination);
  const auto* s = static_cast<const _UdmBlob*>(source);
  // Copies shape and names and leaves the destination without cells, so the blocks below can
  // assume null arrays and lengths of 0.
  udmBlobSetAll(d, s->description, s->structCount, s->stringsPer, s->intsPer, s->doublesPer,
                s->stringNames, s->intNames, s->doubleNames);
  if (s->strings && s->stringLen > 0) {
    // Cells are duplicated over the full array length, including spare entries beyond the last row
    // in use.
    d->strings = copyNames(s->strings, s->stringLen);
    d->stringLen = d->strings ? s->stringLen : 0;
  }
  if (s->ints && s->intLen > 0) {
    d->ints = static_cast<int32_t*>(vekMalloc(sizeof(int32_t) * static_cast<size_t>(s->intLen)));
    if (d->ints) {
      std::memcpy(d->ints, s->ints, sizeof(int32_t) * static_cast<size_t>(s->intLen));
      // The length is set only once the array exists, so a failed allocation leaves an empty array
      // and not a length without storage.
      d->intLen = s->intLen;
    }
  }
  if (s->doubles && s->doubleLen > 0) {
    d->doubles = static_cast<double*>(vekMalloc(sizeof(double) * static_cast<size_t>(s->doubleLen)));
    if (d->doubles) {
      std::memcpy(d->doubles, s->doubles, sizeof(double) * static_cast<size_t>(s->doubleLen));
      d->doubleLen = s->doubleLen;
    }
  }
  return UDM_OK;
}

UdmStatus udmBlobSetDescription(void* record, const char* text) {
  if (!record) return UDM_BADARG;
  auto* r = static_cast<_UdmBlob*>(record);
  udmReplaceText(&r->description, text);
  // The replacing call returns no status, so failure is recognised by a text that was given but
  // not stored.
  return text && !r->description ? UDM_NOMEM : UDM_OK;
}

UdmStatus udmBlobSetString(void* record, int32_t row, int32_t column, const char* value) {
  if (!record) return UDM_BADARG;
  auto* r = static_cast<_UdmBlob*>(record);
  const int64_t index = blobCell(row, column, r->stringsPer);
  if (index < 0) return UDM_BADCOLUMN;
  // Only a real string makes the array grow. Clearing a cell that was never stored takes no
  // memory. With 2 columns, row 3, column 1 is index 7, which grows an empty array to 14 cells.
  if (value) {
    if (!growCells(&r->strings, &r->stringLen, index)) return UDM_NOMEM;
  }
  const bool present = r->strings && index < r->stringLen;
  // The row counts as existing even when a null value stores nothing. A failed growth returns
  // before this, so the count then stays unchanged.
  blobTouchRow(r, row);
  if (!present) return UDM_OK;
  udmReplaceText(&r->strings[index], value);
  // Tells a failed duplication apart from a cell that was cleared on purpose.
  return value && !r->strings[index] ? UDM_NOMEM : UDM_OK;
}

UdmStatus udmBlobSetInt(void* record, int32_t row, int32_t column, int32_t value) {
  if (!record) return UDM_BADARG;
  auto* r = static_cast<_UdmBlob*>(record);
  const int64_t index = blobCell(row, column, r->intsPer);
  if (index < 0) return UDM_BADCOLUMN;
  // A 0 never makes the array grow, since new cells start as 0 anyway. It is still written when
  // the cell exists, so it can overwrite an older value.
  if (value != 0 && !growCells(&r->ints, &r->intLen, index)) return UDM_NOMEM;
  if (r->ints && index < r->intLen) r->ints[index] = value;
  blobTouchRow(r, row);
  return UDM_OK;
}

UdmStatus udmBlobSetDouble(void* record, int32_t row, int32_t column, double value) {
  if (!record) return UDM_BADARG;
  auto* r = static_cast<_UdmBlob*>(record);
  const int64_t index = blobCell(row, column, r->doublesPer);
  if (index < 0) return UDM_BADCOLUMN;
  // NaN does not compare equal to 0 and is therefore stored. Negative zero does compare equal, so
  // it does not make the array grow.
  if (!(value == 0.0) && !growCells(&r->doubles, &r->doubleLen, index)) return UDM_NOMEM;
  if (r->doubles && index < r->doubleLen) r->doubles[index] = value;
  blobTouchRow(r, row);
  return UDM_OK;
}

// ---- destroy table -------------------------------------------------------------------------

UdmDestroyFn udmDestroyOperation(int type) {
  // Indexed directly by type code, so the order of the functions must follow the numbering of the
  // UDM types. A new type needs its entry at the matching position.
  static constexpr UdmDestroyFn kDestroy[UDM_TYPE_COUNT] = {
      udmColrDestroy, udmLyerDestroy, udmTsetDestroy, udmViewDestroy, udmNodeDestroy,
      udmTextDestroy, udm1DetDestroy, udmTri3Destroy, udmCurvDestroy, udmSurfDestroy,
      udmRegnDestroy, udmNdbcDestroy, udmSubcDestroy, udmCtplDestroy, udmLocsDestroy,
      udmTet4Destroy, udmStlrDestroy, udmBlobDestroy, udmWedgDestroy, udmInteDestroy,
  };
  // Codes outside the table give null, so the caller has to test the result before calling it.
  return type >= 0 && type < UDM_TYPE_COUNT ? kDestroy[type] : nullptr;
}

// ---- geometry kernel stubs -----------------------------------------------------------------

int UdmStubNullOut(const void* /*source*/, UdmGeom* copy) {
  // This is the overload copyGeom reaches for a non-null handle, and it is the reason why copied
  // records end with null geometry.
  if (copy) *copy = nullptr;
  return 0;
}
// Chosen when the first argument is a number and not a pointer; the result is null here too.
int UdmStubNullOut(double /*parameter*/, UdmGeom* point) {
  if (point) *point = nullptr;
  return 0;
}
int UdmStubNullOut2(double, double, double, UdmGeom* point) {
  if (point) *point = nullptr;
  return 0;
}
int UdmStubNullOut3(UdmGeom* list, int* count, UdmGeom /*object*/) {
  // List and count are cleared together, so a caller that loops over the count never touches the
  // null list. Either output may be omitted.
  if (list) *list = nullptr;
  if (count) *count = 0;
  return 0;
}
int UdmStubNullOut4(UdmGeom* list, int* count) {
  if (list) *list = nullptr;
  if (count) *count = 0;
  return 0;
}
int UdmStubNullOut5(UdmGeom, UdmGeom, UdmGeom* object) {
  if (object) *object = nullptr;
  return 0;
}
double UdmStubZero(UdmGeom) { return 0.0; }
void UdmStubClearOut(UdmGeom, UdmGeom* item) {
  if (item) *item = nullptr;
}
void UdmStubZeroDoubles(UdmGeom, double* u, double* v, double* w) {
  // Each output is optional and tested separately, so callers can ask for just one of the values.
  if (u) *u = 0.0;
  if (v) *v = 0.0;
  if (w) *w = 0.0;
}
int UdmStubZeroCount(int, int, int, const double*, const double*, const double*, UdmGeom* curve) {
  if (curve) *curve = nullptr;
  return 0;
}
void UdmStubZeroPoint(UdmGeom, int, double* point) {
  // Writes three doubles, so a pointer that is not null must refer to room for three.
  if (point) point[0] = point[1] = point[2] = 0.0;
}
int UdmStubNullOut6(int, int, int, int, int, const double*, const double*, const double*,
                    const double*, UdmGeom* surface) {
  if (surface) *surface = nullptr;
  return 0;
}
void UdmStubZeroPoint2(UdmGeom, int, int, double* point) {
  if (point) point[0] = point[1] = point[2] = 0.0;
}
// Has no effect on the handle. setGeom and releaseGeom route each handle they give up through here
// and overwrite the field themselves.
void udmGeomRelease(UdmGeom) {}
