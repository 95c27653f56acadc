// Study model: life cycle, per-thread context, header block, entity store and notifications.
#include "udm/udmmodel.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "shell/kvtree.h"
#include "shell/vekmem.h"
#include "udm/udmhybrid.h"
#include "udm/udmprop.h"
#include "udm/udmrecord.h"
#include "udm/udmtset.h"
#include "udmint.h"
#include "udmreadint.h"

namespace {

// Each thread starts with every pointer null, so calls answer with codes such as UDM_NO_MODEL
// until a model is made current. Only fillContext writes it, and it owns nothing it points to.
thread_local UdmContext tContext{};

constexpr int kElementTypes[5] = {UDM_1DET, UDM_TRI3, UDM_TET4, UDM_WEDG, UDM_INTE};

bool isElementType(int type) {
  return type == UDM_1DET || type == UDM_TRI3 || type == UDM_TET4 || type == UDM_WEDG ||
         type == UDM_INTE;
}
// For these types the label word holds a type code and the sub-id word holds the label within that
// code, so both words are needed to tell two entities apart.
bool isPairKeyed(int type) { return type == UDM_TSET || type == UDM_BLOB; }
bool validType(int type) { return type >= 0 && type < UDM_TYPE_COUNT; }

// Label key: the label word alone, unsigned.
int labelCompare(const void* key, const void* item, int* dir) {
  // Labels compare unsigned, so a negative one sorts after all positive ones: -1 counts as
  // 4294967295. *dir becomes 0 when the key is below the item, 1 when equal and 2 when above; the
  // sub-id plays no part.
  const uint32_t a = static_cast<uint32_t>(static_cast<const _UdmEntHeader*>(key)->label);
  const uint32_t b = static_cast<uint32_t>(static_cast<const _UdmEntHeader*>(item)->label);
  *dir = a < b ? 0 : (a == b ? 1 : 2);
  return 0;
}

// Pair key: (label word, sub-id word), unsigned, first word first.
int pairCompare(const void* key, const void* item, int* dir) {
  const auto* k = static_cast<const _UdmEntHeader*>(key);
  const auto* i = static_cast<const _UdmEntHeader*>(item);
  const uint32_t a0 = static_cast<uint32_t>(k->label), b0 = static_cast<uint32_t>(i->label);
  const uint32_t a1 = static_cast<uint32_t>(k->subId), b1 = static_cast<uint32_t>(i->subId);
  // The second word matters only when the first ones are equal: (3, 9) comes before (4, 0), and
  // all entries of one type code therefore stand next to each other.
  if (a0 != b0)
    *dir = a0 < b0 ? 0 : 2;
  else
    *dir = a1 < b1 ? 0 : (a1 == b1 ? 1 : 2);
  return 0;
}

// Subscriptions: (mask signed, callback address, user-data address).
int subscriptionCompare(const void* key, const void* item, int* dir) {
  const auto* k = static_cast<const UdmSubscription*>(key);
  const auto* i = static_cast<const UdmSubscription*>(item);
  // Only an equal mask, callback and user data make a duplicate, so one callback can be subscribed
  // several times with different user data or masks.
  if (k->mask != i->mask) {
    *dir = k->mask < i->mask ? 0 : 2;
    return 0;
  }
  const auto kc = reinterpret_cast<uintptr_t>(k->callback);
  const auto ic = reinterpret_cast<uintptr_t>(i->callback);
  if (kc != ic) {
    *dir = kc < ic ? 0 : 2;
    return 0;
  }
  const auto ku = reinterpret_cast<uintptr_t>(k->userData);
  const auto iu = reinterpret_cast<uintptr_t>(i->userData);
  *dir = ku < iu ? 0 : (ku == iu ? 1 : 2);
  return 0;
}

// Builds a search key on the stack. The comparators read nothing but these two words, so the rest
// of the header can stay zero and no record needs to follow it.
_UdmEntHeader keyOf(int32_t label, int32_t subId) {
  _UdmEntHeader key{};
  key.label = label;
  key.subId = subId;
  return key;
}

// Entities a parse creates in label order after the last one of their container wait in a
// run, their tree nodes taken and chained, and join the tree at once when the container is
// next looked at or the parse ends: an empty container is then built balanced in one step per
// entity, with no walk down the tree per record. One run at a time per thread, during a parse
// only.
struct Run {
  bool on = false;         // a parse is going on in this thread
  kvTree* tree = nullptr;  // the container of the waiting nodes, or null
  int type = -1;
  uint32_t last = 0;  // label of the last one
  kvTreeNode* first = nullptr;
  kvTreeNode* tail = nullptr;
  int32_t count = 0;
  // The last kAhead nodes taken: each gets the node taken kAhead after it as its left link,
  // which the tree's build fetches ahead.
  static constexpr int32_t kAhead = 16;
  // A ring indexed by count % kAhead. It needs no reset between runs, because a slot is read only
  // after the current run has filled all sixteen.
  kvTreeNode* recent[kAhead] = {};
};
// Constant initialisation lets each access go straight to the variable, without a check for a
// first-use initialiser.
constinit thread_local Run tRun;

// Hands the waiting chain to its tree and forgets it; without a waiting run it does nothing. The
// last label may stay stale, since joinRun reads it only while the tree pointer matches.
void flushRun() {
  if (!tRun.tree) return;
  kvTreeAppendChain(tRun.tree, tRun.first, tRun.count);
  tRun.tree = nullptr;
  tRun.type = -1;
  tRun.first = tRun.tail = nullptr;
  tRun.count = 0;
}

// Puts a new block into the run of its container when the run takes it: true with *status
// set, false when the block is to be inserted as usual (the run has joined its tree then).
bool joinRun(kvTree* tree, int type, _UdmEntHeader* block, UdmStatus* status) {
  // The run remembers a single label as its last key, which cannot order the two-word keys of
  // pair-keyed types.
  if (!tRun.on || isPairKeyed(type)) return false;
  const uint32_t key = static_cast<uint32_t>(block->label);
  bool fits;
  // The new label must exceed the last waiting one or, for a container without a run, the largest
  // label in its tree. With 10 and 11 waiting, 12 joins; 11 or 5 does not. Turning to another
  // container first flushes the old run, as only one can wait.
  if (tRun.tree == tree) {
    fits = key > tRun.last;
  } else {
    flushRun();
    void* last = nullptr;
    kvTreeLast(tree, &last);
    fits = !last || key > static_cast<uint32_t>(static_cast<_UdmEntHeader*>(last)->label);
  }
  // The run joins its tree before the block is refused, so that the caller's ordinary insert sees
  // all earlier entities and can detect a duplicate among them.
  if (!fits || tRun.count == INT32_MAX) {
    flushRun();
    return false;
  }
  // Without a node the block has joined nothing, yet the answer is true: the caller must free the
  // block and not try to insert it. The nodes already waiting stay as they are.
  kvTreeNode* node = kvTreeTakeNode(block);
  if (!node) {
    *status = UDM_NOMEM;
    return true;
  }
  if (tRun.tail) tRun.tail->right = node;
  else tRun.first = node;
  // The slot still holds the node taken sixteen steps earlier. For count 20 it is slot 4, holding
  // node 4, whose left link now gets node 20; the slot then takes the new node.
  kvTreeNode*& behind = tRun.recent[tRun.count % Run::kAhead];
  if (tRun.count >= Run::kAhead) behind->left = node;
  behind = node;
  tRun.tail = node;
  // The tree is recorded only once a node is chained, so a non-null tree always means that there
  // is a non-empty chain to flush.
  tRun.tree = tree;
  tRun.type = type;
  tRun.last = key;
  ++tRun.count;
  *status = UDM_OK;
  return true;
}

// The container of a type as it stands, with a run of it still waiting.
kvTree* containerAsIs(int type) {
  // Does not flush, so a caller must not conclude from the tree alone that a label is absent. Null
  // stands for no model, a type out of range or a container not yet created.
  if (!tContext.containers || !validType(type)) return nullptr;
  return tContext.containers[type];
}

// Whether the container of a type has entities in its tree.
bool containerHolds(int type) {
  const kvTree* tree = containerAsIs(type);
  return tree && tree->root;
}

// Lookups by type go through here rather than containerAsIs: joining the waiting run first makes
// entities created a moment ago visible to the search.
kvTree* container(int type) {
  if (tRun.type == type) flushRun();
  return containerAsIs(type);
}

_UdmEntHeader* findIn(kvTree* tree, int32_t label, int32_t subId) {
  if (!tree || !tree->root) return nullptr;
  const _UdmEntHeader key = keyOf(label, subId);
  void* item = nullptr;
  if (kvTreeFind(tree, &key, &item) != 0) return nullptr;
  return static_cast<_UdmEntHeader*>(item);
}

// The key need not belong to an existing entity; udmFirstEntity starts from a bare (typeCode, 0),
// for example.
_UdmEntHeader* nextIn(kvTree* tree, int32_t label, int32_t subId) {
  if (!tree) return nullptr;
  const _UdmEntHeader key = keyOf(label, subId);
  void* item = nullptr;
  if (kvTreeNext(tree, &key, &item) != 0) return nullptr;
  return static_cast<_UdmEntHeader*>(item);
}

_UdmEntHeader* prevIn(kvTree* tree, int32_t label, int32_t subId) {
  if (!tree) return nullptr;
  const _UdmEntHeader key = keyOf(label, subId);
  void* item = nullptr;
  if (kvTreePrev(tree, &key, &item) != 0) return nullptr;
  return static_cast<_UdmEntHeader*>(item);
}

_UdmEntHeader* firstIn(kvTree* tree) {
  void* item = nullptr;
  if (tree) kvTreeFirst(tree, &item);
  return static_cast<_UdmEntHeader*>(item);
}

_UdmEntHeader* lastIn(kvTree* tree) {
  void* item = nullptr;
  if (tree) kvTreeLast(tree, &item);
  return static_cast<_UdmEntHeader*>(item);
}

// Of the candidate blocks of the five element types, the one with the smallest unsigned label;
// the earlier type wins a tie.
_UdmEntHeader* smallestLabel(_UdmEntHeader* const (&candidates)[5]) {
  _UdmEntHeader* best = nullptr;
  for (_UdmEntHeader* c : candidates) {
    if (c && (!best || static_cast<uint32_t>(c->label) < static_cast<uint32_t>(best->label)))
      best = c;
  }
  return best;
}

// The pointer is cleared as well, because udmReplaceText frees whatever the field holds when the
// header is filled again.
void freeText(char** text) {
  udmFreeText(*text);
  *text = nullptr;
}

int announceDeleted(void* item) {
  udmAnnounce(udmRecordOf(static_cast<_UdmEntHeader*>(item)), UDM_EV_DELETED);
  return 0;
}

// Releases what the record owns but not the block itself. A type without a destroy operation owns
// nothing to release here.
int destroyItem(void* item) {
  auto* block = static_cast<_UdmEntHeader*>(item);
  if (UdmDestroyFn destroy = udmDestroyOperation(udmBlockType(block))) destroy(block);
  return 0;
}

// For a walk that dismantles the whole tree: the item is gone afterwards, so nothing may look at
// it again.
int destroyAndFree(void* item) {
  destroyItem(item);
  vekFree(item);
  return 0;
}

// Whether the current model has a subscriber: without one every announcement reaches nobody.
bool heard() {
  // Lets a caller skip the work of announcing, such as a walk over a whole container, when nobody
  // would hear it. A muted model has no set and counts as unheard.
  const _UdmModel* m = tContext.model;
  return m && m->subscriptions && m->subscriptions->count > 0;
}

struct NotifyVisit {
  _UdmModel* model;
  UdmEventMask mask;
  void* record;
};

int notifyOne(void* item, void* data) {
  const auto* sub = static_cast<const UdmSubscription*>(item);
  const auto* visit = static_cast<const NotifyVisit*>(data);
  // The subscription must share a type bit and also an event bit with the announcement. One for
  // created nodes is not called for a deleted node, since only the type bit matches.
  if ((sub->mask & visit->mask & UDM_TYPE_BITS) && (sub->mask & visit->mask & UDM_EVENT_BITS))
    sub->callback(visit->model, visit->mask, visit->record, sub->userData);
  return 0;
}

void fillContext(_UdmModel* model) {
  // The waiting run belongs to a container of the outgoing model, so it must join that tree before
  // the context moves on or the model is freed.
  flushRun();
  tContext.model = model;
  tContext.header = model ? model->header : nullptr;
  tContext.containers = model ? model->containers : nullptr;
  // The address of the model's field is kept, not its value, so a change of the field shows at
  // once. The containers pointer likewise refers to the model's array, so trees created later by
  // udmInitModel need no refill.
  tContext.propGroups = model ? &model->propGroups : nullptr;
  tContext.writerSlots = model ? model->writerSlots : nullptr;
}

}  // namespace

UdmContext& udmContext() { return tContext; }

// The bit is 1 shifted by the type, so type 3 gives 8. UDM_WEDG and UDM_INTE share the bit of
// UDM_TET4, so a subscriber to that bit has to look at the record's type to tell them apart. Any
// other type gives 0 and is not announced.
int32_t udmTypeBit(int type) {
  if (type >= 0 && type <= 16) return int32_t{1} << type;
  if (type == UDM_WEDG || type == UDM_INTE) return int32_t{1} << UDM_TET4;
  return 0;
}

// The old text is freed before the new one is copied, so text must not point into the text that
// *slot holds.
void udmReplaceText(char** slot, const char* text) {
  udmFreeText(*slot);
  *slot = vekStrdup(text);
}

namespace {
// Read only: a write into it faults at once.
constexpr char kSharedEmptyText[1] = "";
}  // namespace

char* udmShareText(const char* text) {
  // The cast only fits the return type; the characters stay read-only, so a holder changes such a
  // text by replacing the pointer.
  if (text && !*text) return const_cast<char*>(kSharedEmptyText);
  return vekStrdup(text);
}

void udmFreeText(char* text) {
  // Compares addresses, not contents: an empty string that was copied onto the heap is still
  // freed.
  if (text != kSharedEmptyText) vekFree(text);
}

void udmReplaceShared(char** slot, const char* text) {
  udmFreeText(*slot);
  *slot = udmShareText(text);
}

// ---- notifications -------------------------------------------------------------------------

void udmAnnounce(void* record, int32_t kinds) {
  // A null record, a model without subscribers or a type without an event bit ends here quietly,
  // so callers need no checks of their own.
  const _UdmEntHeader* block = udmBlockOf(record);
  if (!block || !heard()) return;
  const int32_t typeBit = udmTypeBit(udmBlockType(block));
  if (!typeBit) return;
  udmNotify(nullptr, typeBit | kinds, record);
}

void udmAnnounceBefore(void* record, int32_t kinds) { udmAnnounce(record, UDM_EV_BEFORE | kinds); }

// While the set is detached, udmSubscribe and udmUnsubscribe answer UDM_NO_MODEL, as they find no
// set. A nested mute saves null and puts null back, so only the outermost one makes the model
// heard again.
UdmMute::UdmMute() : model(tContext.model), saved(nullptr), active(true) {
  if (model) saved = udmSwapSubscriptions(model, nullptr);
}

UdmMute::~UdmMute() { restore(); }

bool UdmMute::restore() {
  // The set goes back to the model remembered at construction, even if another has become current
  // since. The active flag makes this happen once, so the destructor does nothing after an
  // explicit restore.
  if (active && model) udmSwapSubscriptions(model, saved);
  active = false;
  return saved != nullptr;
}

UdmStatus udmSubscribe(UdmEventMask mask, UdmCallback callback, void* userData) {
  kvTree* set = udmSubscriptionTree(nullptr);
  if (!set) return UDM_NO_MODEL;
  auto* sub = static_cast<UdmSubscription*>(vekCalloc(1, sizeof(UdmSubscription)));
  if (!sub) return UDM_NOMEM;
  sub->mask = mask;
  sub->userData = userData;
  sub->callback = callback;
  // On success the set keeps the block until it is unsubscribed. On failure it is freed here, and
  // an identical subscription is reported as UDM_KEY_IN_USE.
  const int st = kvTreeInsert(set, sub);
  if (st != 0) {
    vekFree(sub);
    return st == KVTREE_DUPLICATE ? UDM_KEY_IN_USE : (st == KVTREE_NOMEM ? UDM_NOMEM : st);
  }
  return UDM_OK;
}

UdmStatus udmUnsubscribe(UdmEventMask mask, UdmCallback callback, void* userData) {
  kvTree* set = udmSubscriptionTree(nullptr);
  if (!set) return UDM_NO_MODEL;
  const UdmSubscription key{mask, userData, callback};
  void* item = nullptr;
  if (kvTreeFind(set, &key, &item) != 0 || !item) return UDM_NOTFOUND;
  // Deleting takes the item out of the tree only; the block found before has to be freed
  // separately.
  kvTreeDelete(set, &key);
  vekFree(item);
  return UDM_OK;
}

UdmStatus udmClearSubscriptions() {
  kvTree* set = udmSubscriptionTree(nullptr);
  if (!set) return UDM_NO_MODEL;
  kvTreeClear(set, nullptr);
  return UDM_OK;
}

// A null model means the current one. UDM_OK says that the set was walked, not that a callback
// ran: the masks may still have matched none.
UdmStatus udmNotify(_UdmModel* model, UdmEventMask mask, void* record) {
  if (!model) model = tContext.model;
  if (!model || !model->subscriptions) return UDM_NO_MODEL;
  int count = 0;
  kvTreeCount(model->subscriptions, &count);
  if (count == 0) return UDM_NO_SUBSCRIBER;
  NotifyVisit visit{model, mask, record};
  kvTreeForEachWithData(model->subscriptions, notifyOne, &visit);
  return UDM_OK;
}

kvTree* udmSubscriptionTree(_UdmModel* model) {
  if (!model) model = tContext.model;
  return model ? model->subscriptions : nullptr;
}

// The set handed back is no longer attached to the model, so the caller must keep it and put it
// back or dispose of it. Null can mean either that no set was attached or that there is no model.
kvTree* udmSwapSubscriptions(_UdmModel* model, kvTree* set) {
  if (!model) model = tContext.model;
  if (!model) return nullptr;
  kvTree* previous = model->subscriptions;
  model->subscriptions = set;
  return previous;
}

// ---- model life cycle ----------------------------------------------------------------------

UdmStatus udmNewModel(_UdmModel** out) {
  // The new model is neither current nor initialised: its container array holds only nulls until
  // it is made current and udmInitModel creates the trees.
  if (!out) return UDM_BADARG;
  *out = nullptr;
  auto* model = static_cast<_UdmModel*>(vekCalloc(1, sizeof(_UdmModel)));
  if (!model) return UDM_NOMEM;
  model->activeLayer = -1;
  model->header = static_cast<UdmHeader*>(vekCalloc(1, sizeof(UdmHeader)));
  model->writerSlots = static_cast<VekStream**>(vekCalloc(UDM_TYPE_COUNT, sizeof(VekStream*)));
  model->containers = static_cast<kvTree**>(vekCalloc(UDM_TYPE_COUNT, sizeof(kvTree*)));
  // The chain stops at the first failure. As the model came zeroed, whatever was not reached is
  // null, and udmFreeModel can take the half-built model apart.
  const bool ok = model->header && model->writerSlots && model->containers &&
                  kvTreeCreate(&model->propGroups, udmGroupCompare) == 0 &&
                  kvTreeCreate(&model->subscriptions, subscriptionCompare) == 0;
  if (!ok) {
    udmFreeModel(model);
    return UDM_NOMEM;
  }
  udmRegisterHybridInterfaceFunctions();
  *out = model;
  return UDM_OK;
}

UdmStatus udmInitModel() {
  _UdmModel* model = tContext.model;
  if (!model) return UDM_NO_MODEL;
  if (model->flags & UDM_MODEL_INITIALISED) return UDM_INITIALISED;
  for (int type = 0; type < UDM_TYPE_COUNT; ++type) {
    if (kvTreeCreate(&model->containers[type], isPairKeyed(type) ? pairCompare : labelCompare) !=
        0) {
      // Undoes the trees already made. The flag is still unset at this point, so a later call
      // starts again from type 0.
      for (int made = 0; made < type; ++made) kvTreeDestroy(&model->containers[made]);
      model->containers[type] = nullptr;
      return UDM_NOMEM;
    }
  }
  model->flags |= UDM_MODEL_INITIALISED;
  udmHeaderDefaults();
  std::memset(model->writerSlots, 0, UDM_TYPE_COUNT * sizeof(VekStream*));
  return UDM_OK;
}

UdmStatus udmClearModel() {
  _UdmModel* model = tContext.model;
  if (!model) return UDM_NO_MODEL;
  if (!(model->flags & UDM_MODEL_INITIALISED)) return UDM_NOT_INITIALISED;
  // Entities go first, while the subscriptions are still attached, so that subscribers hear of the
  // deletions. Clearing the flag at the end allows udmInitModel to create the containers anew.
  udmDeleteAllEntities();
  udmHeaderClear();
  udmClearPropGroups();
  std::memset(model->writerSlots, 0, UDM_TYPE_COUNT * sizeof(VekStream*));
  if (model->subscriptions) kvTreeClear(model->subscriptions, nullptr);
  model->flags &= ~UDM_MODEL_INITIALISED;
  return UDM_OK;
}

// Frees the model's own blocks only. Entities and header texts must have been released by
// udmClearModel before, as udmCloseModel does.
void udmFreeModel(_UdmModel* model) {
  if (!model) return;
  udmSkippedForget(model);
  // Must come before the frees: it joins a waiting run to its container and drops the cached
  // pointers, which would otherwise refer to freed memory. Only the calling thread's context is
  // reset.
  if (tContext.model == model) fillContext(nullptr);
  vekFree(model->containers);
  vekFree(model->header);
  if (model->propGroups) kvTreeDestroy(&model->propGroups);
  vekFree(model->writerSlots);
  if (model->subscriptions) kvTreeDestroyFreeItems(&model->subscriptions);
  vekFree(model);
}

UdmStatus udmCloseModel(_UdmModel** model) {
  if (!model || !*model) return UDM_BADARG;
  _UdmModel* previous = tContext.model;
  _UdmModel* closing = *model;
  // udmClearModel works on the current model, so the one being closed is made current for the time
  // being. Afterwards the previous model returns, or none if it was the closed one.
  udmSetCurrentModel(closing);
  udmClearModel();
  udmFreeModel(closing);
  *model = nullptr;
  udmSetCurrentModel(previous == closing ? nullptr : previous);
  return UDM_OK;
}

void udmSetCurrentModel(_UdmModel* model) { fillContext(model); }

void udmRunsBegin() {
  flushRun();
  tRun.on = true;
}

// Entities created after this go straight into their trees, as joinRun refuses blocks while no
// parse is on.
void udmRunsEnd() {
  flushRun();
  tRun.on = false;
}

_UdmModel* udmCurrentModel() { return tContext.model; }

// ---- header block --------------------------------------------------------------------------

int udmHeaderVersion() { return tContext.header ? tContext.header->formatVersion : 4; }

void udmHeaderSetStrings(const char* title, const char* keywords, const char* date,
                         const char* time, const char* versionString) {
  UdmHeader* h = tContext.header;
  if (!h) return;
  // A null argument leaves its field alone, whereas an empty string replaces the old text.
  if (title) udmReplaceText(&h->title, title);
  if (keywords) udmReplaceText(&h->keywords, keywords);
  if (date) udmReplaceText(&h->date, date);
  if (time) udmReplaceText(&h->time, time);
  if (versionString) udmReplaceText(&h->versionString, versionString);
}

// "UDM V4" in any letter case gives 4. Another prefix, missing digits, zero, a negative number or
// one above INT32_MAX gives 0.
void udmHeaderSetVersion(const char* text) {
  UdmHeader* h = tContext.header;
  if (!h || !text) return;
  if (strncasecmp(text, "UDM V", 5) != 0) {
    h->formatVersion = 0;
    return;
  }
  const char* digits = text + 5;
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would spoil
  // the test below.
  errno = 0;
  const long long n = std::strtoll(digits, &end, 10);
  if (end == digits || errno == ERANGE || n <= 0 || n > INT32_MAX) {
    h->formatVersion = 0;
    return;
  }
  // Further characters after the number leave the stored version as it was.
  if (*end != '\0') return;
  h->formatVersion = static_cast<int32_t>(n);
}

void udmHeaderDefaults() {
  UdmHeader* h = tContext.header;
  if (!h) return;
  udmReplaceText(&h->title, "Untitled");
  udmReplaceText(&h->versionString, "ZIKWAREN");
  udmReplaceText(&h->keywords, "1234567890");
  udmReplaceText(&h->date, "DEC-31-1996");
  udmReplaceText(&h->time, "00:00:00");
  // Until a version is set, the lexer treats the input as the oldest format and reads LYER, NDBC
  // and SUBC in their older forms.
  h->formatVersion = 0;
  h->compactWrite = 0;
}

void udmHeaderClear() {
  UdmHeader* h = tContext.header;
  if (!h) return;
  freeText(&h->title);
  freeText(&h->versionString);
  freeText(&h->keywords);
  freeText(&h->date);
  freeText(&h->time);
  h->formatVersion = 0;
  h->compactWrite = 0;
}

int udmHeaderCompactWrite() { return tContext.header ? tContext.header->compactWrite : 0; }

const UdmHeader* udmCurrentHeader() { return tContext.header; }

VekStream* udmWriterSlot(int type) {
  if (!tContext.writerSlots || !validType(type)) return nullptr;
  return tContext.writerSlots[type];
}

// ---- entity store --------------------------------------------------------------------------

UdmStatus udmCreateEntity(int type, int32_t label, int32_t subId, _UdmEntHeader** out) {
  // Cleared first, so that the caller holds null after any failure.
  if (out) *out = nullptr;
  if (!tContext.containers) return UDM_NO_CONTAINERS;
  kvTree* tree = containerAsIs(type);
  if (!tree) return UDM_BADTYPE;
  // The five element types share one range of labels: a TET4 cannot take the label of a TRI3.
  // Walks over UDM_ANY_ELEMENT rely on this, because they step by label alone.
  if (isElementType(type)) {
    for (int other : kElementTypes) {
      // An empty container without a waiting run holds no label: no search (most studies have
      // elements of one type).
      if (other == type || (tRun.type != other && !containerHolds(other))) continue;
      // Goes through container, so a waiting run of the other type joins its tree before the
      // search. A clash within the type itself is left to the insertion below.
      if (findIn(container(other), label, subId)) return UDM_KEY_IN_USE;
    }
  }
  // Header and record are one zeroed allocation with the record directly behind the header.
  // udmBlockOf and udmRecordOf depend on this layout, and freeing the block frees both.
  auto* block =
      static_cast<_UdmEntHeader*>(vekCalloc(1, sizeof(_UdmEntHeader) + udmRecordSize(type)));
  if (!block) return UDM_NOMEM;
  block->label = label;
  block->subId = subId;
  block->typeByte = static_cast<uint8_t>(type);
  // Study files list most entities in label order: those go in without a search.
  if (UdmStatus joined; joinRun(tree, type, block, &joined)) {
    if (joined != UDM_OK) {
      vekFree(block);
      return joined;
    }
  } else {
    // Tries the cheap append first; a key that is not beyond the last one takes the full insert,
    // which also detects duplicates.
    int st = kvTreeInsertLast(tree, block);
    if (st == KVTREE_NOT_LAST) st = kvTreeInsert(tree, block);
    if (st != 0) {
      vekFree(block);
      return st == KVTREE_DUPLICATE ? UDM_KEY_IN_USE : (st == KVTREE_NOMEM ? UDM_NOMEM : st);
    }
  }
  // The entity may still be waiting in a run, but a callback that looks it up by type flushes the
  // run and finds it. *out is set only after the callbacks have returned.
  udmAnnounce(udmRecordOf(block), UDM_EV_CREATED);
  if (out) *out = block;
  return UDM_OK;
}

UdmStatus udmDeleteEntity(void* record) {
  _UdmEntHeader* block = udmBlockOf(record);
  if (!block) return UDM_CANNOT_DELETE;
  const int type = udmBlockType(block);
  kvTree* tree = container(type);
  // The store must find this very block under its key; another entity with the same key is not
  // enough, and nothing has been changed when the call is refused.
  if (!tree || findIn(tree, block->label, block->subId) != block) return UDM_CANNOT_DELETE;
  // The active layer is reset to 0 while this layer is still in its container, so the model does
  // not keep naming a deleted layer.
  if (type == UDM_LYER && block->label == udmActiveLayer()) {
    block->typeByte &= static_cast<uint8_t>(~kUdmFlag6);
    udmSetActiveLayer(0);
  }
  // Announced before anything is taken apart, so subscribers can still read the record and find it
  // in the store.
  udmAnnounce(record, UDM_EV_DELETED);
  const _UdmEntHeader key = keyOf(block->label, block->subId);
  const int st = kvTreeDelete(tree, &key);
  if (st != 0) return st;
  {
    // Announcements that the destroy operation might cause are silenced; subscribers hear only of
    // the deletion itself. The set is back before the block is freed.
    UdmMute mute;
    destroyItem(block);
  }
  vekFree(block);
  return UDM_OK;
}

UdmStatus udmDeleteAllEntities() {
  flushRun();
  if (!tContext.containers) return UDM_NO_CONTAINERS;
  UdmStatus result = UDM_OK;
  for (int type = 0; type < UDM_TYPE_COUNT; ++type) {
    // A reference to the model's own slot, so setting it to null below takes effect in the model.
    kvTree*& tree = tContext.containers[type];
    if (!tree) continue;
    // All entities of the type are announced before the first is destroyed, so their records are
    // still readable. Those of lower type numbers are already gone by then.
    if (heard()) kvTreeForEach(tree, announceDeleted);
    // Every block is released and freed in one walk.
    UdmMute mute;
    if (kvTreeDestroyWithItems(&tree, destroyAndFree) != 0) result = UDM_CONTAINER_FAILED;
    // With a null slot, udmCreateEntity answers UDM_BADTYPE for this type until its container is
    // created again.
    tree = nullptr;
  }
  return result;
}

int udmEntityCount(int type, int32_t typeCode) {
  if (type == UDM_ANY_ELEMENT) {
    int sum = 0;
    for (int t : kElementTypes) sum += udmContainerCount(container(t));
    return sum;
  }
  kvTree* tree = container(type);
  if (!tree) return 0;
  // A type code filters pair-keyed types only; for other types it is ignored, and 0 asks for all
  // entries.
  if (isPairKeyed(type) && typeCode != 0) {
    int count = 0;
    udmTsetListByType(type, typeCode, &count, nullptr);
    return count;
  }
  return udmContainerCount(tree);
}

void* udmFirstEntity(int type, int32_t typeCode) {
  if (type == UDM_ANY_ELEMENT) {
    _UdmEntHeader* const firsts[5] = {firstIn(container(UDM_1DET)), firstIn(container(UDM_TRI3)),
                                      firstIn(container(UDM_TET4)), firstIn(container(UDM_WEDG)),
                                      firstIn(container(UDM_INTE))};
    return udmRecordOf(smallestLabel(firsts));
  }
  kvTree* tree = container(type);
  if (!tree) return nullptr;
  if (isPairKeyed(type) && typeCode != 0) {
    // The next entry may already belong to a higher code. With keys (1, 5) and (3, 1), asking for
    // code 2 reaches (3, 1), whose label differs, and gives null.
    _UdmEntHeader* block = nextIn(tree, typeCode, 0);
    return block && block->label == typeCode ? udmRecordOf(block) : nullptr;
  }
  return udmRecordOf(firstIn(tree));
}

void* udmNextEntity(int type, int32_t label, int32_t subId) {
  if (type == UDM_ANY_ELEMENT) {
    // Each container offers its next label and the smallest wins. After label 5, with a TRI3 at 9
    // and a TET4 at 6, the walk gives 6, and the following call, from 6, gives 9.
    _UdmEntHeader* const nexts[5] = {
        nextIn(container(UDM_1DET), label, subId), nextIn(container(UDM_TRI3), label, subId),
        nextIn(container(UDM_TET4), label, subId), nextIn(container(UDM_WEDG), label, subId),
        nextIn(container(UDM_INTE), label, subId)};
    return udmRecordOf(smallestLabel(nexts));
  }
  // For pair-keyed types the walk runs on into the next type code; a caller interested in one code
  // has to compare the label of the result.
  return udmRecordOf(nextIn(container(type), label, subId));
}

void* udmFindEntity(int type, int32_t label, int32_t subId) {
  if (type == UDM_ANY_ELEMENT) {
    for (int t : kElementTypes) {
      if (_UdmEntHeader* block = findIn(container(t), label, subId)) return udmRecordOf(block);
    }
    return nullptr;
  }
  return udmRecordOf(findIn(container(type), label, subId));
}

UdmStatus udmLookupEntity(int type, int32_t label, int32_t subId, _UdmEntHeader** block) {
  _UdmEntHeader* found = udmBlockOf(udmFindEntity(type, label, subId));
  if (block) *block = found;
  return found ? UDM_OK : UDM_NOTFOUND;
}

int32_t udmNextFreeLabel(int type, int32_t typeCode) {
  kvTree* tree = container(type);
  if (!tree) return 0;
  if (type == UDM_BLOB) return 1;
  if (type == UDM_TSET) {
    _UdmEntHeader* last = nullptr;
    if (typeCode != 0) {
      // The greatest key below (typeCode + 1, 0) is the largest label of the code, if any.
      last = static_cast<uint32_t>(typeCode) == UINT32_MAX
                 ? lastIn(tree)
                 : prevIn(tree, static_cast<int32_t>(static_cast<uint32_t>(typeCode) + 1u), 0);
      if (last && last->label != typeCode) last = nullptr;
    } else {
      last = lastIn(tree);
    }
    return last ? static_cast<int32_t>(static_cast<uint32_t>(last->subId) + 1u) : 1;
  }
  if (isElementType(type)) {
    // Takes the maximum over all five containers because they share their labels: with TRI3 up to
    // 40 and TET4 up to 100 the result is 101 for either type. After the largest unsigned label
    // the sum wraps to 0, and 1 is returned.
    uint32_t largest = 0;
    for (int t : kElementTypes) {
      if (const _UdmEntHeader* last = lastIn(container(t)))
        largest = std::max(largest, static_cast<uint32_t>(last->label));
    }
    const uint32_t next = largest + 1u;
    return next == 0 ? 1 : static_cast<int32_t>(next);
  }
  const _UdmEntHeader* last = lastIn(tree);
  // The addition is done unsigned because signed overflow is undefined. An empty container starts
  // at 1.
  return last ? static_cast<int32_t>(static_cast<uint32_t>(last->label) + 1u) : 1;
}

// A waiting run has joined the returned tree, but entities created later in a parse may wait
// again. The functions below take a bare tree and cannot flush, so fetch the tree anew after
// creating entities.
kvTree* udmTypeContainer(int type) { return container(type); }

int udmContainerCount(kvTree* tree) {
  int count = 0;
  if (tree) kvTreeCount(tree, &count);
  return count;
}

UdmStatus udmContainerFind(kvTree* tree, int32_t label, int32_t subId, _UdmEntHeader** block) {
  _UdmEntHeader* found = findIn(tree, label, subId);
  if (block) *block = found;
  return found ? UDM_OK : UDM_NOTFOUND;
}

UdmStatus udmContainerNext(kvTree* tree, int32_t label, int32_t subId, _UdmEntHeader** block) {
  _UdmEntHeader* found = nextIn(tree, label, subId);
  if (block) *block = found;
  return found ? UDM_OK : UDM_NOTFOUND;
}

UdmStatus udmContainerPrev(kvTree* tree, int32_t label, int32_t subId, _UdmEntHeader** block) {
  _UdmEntHeader* found = prevIn(tree, label, subId);
  if (block) *block = found;
  return found ? UDM_OK : UDM_NOTFOUND;
}

UdmStatus udmContainerFirst(kvTree* tree, _UdmEntHeader** block) {
  _UdmEntHeader* found = firstIn(tree);
  if (block) *block = found;
  return found ? UDM_OK : UDM_NOTFOUND;
}

UdmStatus udmContainerLast(kvTree* tree, _UdmEntHeader** block) {
  _UdmEntHeader* found = lastIn(tree);
  if (block) *block = found;
  return found ? UDM_OK : UDM_NOTFOUND;
}

// Reads the header in front of the record, so the pointer must be the start of a store record. The
// 0 for null cannot be told from a label of 0.
int32_t udmEntityLabel(const void* record) { return record ? udmBlockOf(record)->label : 0; }

int32_t udmEntitySubId(const void* record) { return record ? udmBlockOf(record)->subId : 0; }

int udmEntityType(const void* record) {
  return record ? udmBlockType(udmBlockOf(record)) : UDM_NO_TYPE;
}

_UdmEntHeader* udmEntityOfRecord(const void* record) { return udmBlockOf(record); }

int32_t udmEntityTsetType(const void* record) {
  switch (udmEntityType(record)) {
    case UDM_1DET: case UDM_TRI3: case UDM_CURV: case UDM_SURF: case UDM_REGN: case UDM_NDBC:
    case UDM_SUBC: case UDM_TET4: case UDM_STLR: case UDM_WEDG: case UDM_INTE:
      return udmRecordInt0(record);
    default:
      return 0;
  }
}

// ---- header fields by block ----------------------------------------------------------------

int udmEntLabelOn(const _UdmEntHeader* block) { return block && (block->typeByte & kUdmFlag6); }
int udmEntEnabled(const _UdmEntHeader* block) { return block && (block->typeByte & kUdmFlag7); }
int udmEntDisplay(const _UdmEntHeader* block) { return block ? block->display : 0; }
int udmEntColour(const _UdmEntHeader* block) { return block ? block->colour : 0; }

namespace {

// The change runs between two announcements of the same kind, the first marked as before, so
// subscribers can see the old and the new value. Both are sent even if the value stays the same.
template <typename Change>
UdmStatus setHeaderField(_UdmEntHeader* block, int32_t kind, Change change) {
  if (!block) return UDM_BADARG;
  void* record = udmRecordOf(block);
  udmAnnounceBefore(record, kind);
  change();
  udmAnnounce(record, kind);
  return UDM_OK;
}

uint8_t withFlag(uint8_t typeByte, uint8_t flag, int on) {
  // Only the given flag changes, and the type in the low six bits stays intact: 0x05 with flag
  // 0x40 becomes 0x45, and switching it off gives 0x05 again.
  return static_cast<uint8_t>(on ? (typeByte | flag) : (typeByte & ~flag));
}

}  // namespace

UdmStatus udmEntSetLabelOn(_UdmEntHeader* block, int flag) {
  return setHeaderField(block, UDM_EV_LABELON,
                        [&] { block->typeByte = withFlag(block->typeByte, kUdmFlag6, flag); });
}

UdmStatus udmEntSetEnabled(_UdmEntHeader* block, int flag) {
  // Announced with the same kind as a change of the display value, so a subscriber has to read the
  // block to learn which of the two changed.
  return setHeaderField(block, UDM_EV_DISPLAY,
                        [&] { block->typeByte = withFlag(block->typeByte, kUdmFlag7, flag); });
}

UdmStatus udmEntSetDisplay(_UdmEntHeader* block, int value) {
  // Only the low eight bits are kept, so 300 is stored as 44.
  return setHeaderField(block, UDM_EV_DISPLAY,
                        [&] { block->display = static_cast<uint8_t>(value & 0xff); });
}

UdmStatus udmEntSetColour(_UdmEntHeader* block, int value) {
  // Only the low sixteen bits are kept, so 65537 is stored as 1.
  return setHeaderField(block, UDM_EV_COLOUR,
                        [&] { block->colour = static_cast<uint16_t>(value & 0xffff); });
}

UdmStatus udmEntSetLayer(_UdmEntHeader* block, int32_t value) {
  return setHeaderField(block, UDM_EV_LAYER, [&] { block->layer = value; });
}

namespace {
bool hasEnabledFlag(int type) { return type == UDM_LYER || type == UDM_CTPL || type == UDM_LOCS; }
}  // namespace

int udmRecordEnabled(const void* record) {
  // Types without an enabled flag give 0 whatever their bit holds, unlike udmEntEnabled, which
  // reads the bit for any type.
  if (!record || !hasEnabledFlag(udmEntityType(record))) return 0;
  return udmEntEnabled(udmBlockOf(record));
}

UdmStatus udmRecordSetEnabled(void* record, int flag) {
  // Refused before any announcement, so subscribers never hear of an enabled change on a type that
  // has no such flag by this route.
  if (!record || !hasEnabledFlag(udmEntityType(record))) return UDM_BADARG;
  return udmEntSetEnabled(udmBlockOf(record), flag);
}
