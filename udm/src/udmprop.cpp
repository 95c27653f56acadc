// Property groups of a model and the active layer kept in them.
#include "udm/udmprop.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/kvtree.h"
#include "shell/vekmem.h"
#include "udmint.h"

namespace {

// Stores text properties as key/value pairs in named groups, using two levels of kvTree: an outer
// tree of groups ordered by name, and in each group an inner tree of pairs ordered by key. The
// outer tree is reached through udmContext(), so the calls work on whatever the context points at.
// Lookups go from findGroup to findPair; writes end in setPair, and a missing tree, group or pair
// is created on the way. The active layer is one such pair, mirrored as an integer in the model,
// where -1 means that nothing is cached.
constexpr const char* kLayerGroup = "LUDM";
constexpr const char* kLayerKey = "Active Layer";

// strcmp order; null sorts before every text, two nulls are equal.
int textOrder(const char* a, const char* b) {
  if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
  return std::strcmp(a, b);
}

// The order goes out through dir: 0 when the key sorts before the item, 1 when equal, 2 when
// after. The return value is a status and stays 0.
int pairCompare(const void* key, const void* item, int* dir) {
  const int c = textOrder(static_cast<const UdmPropPair*>(key)->key,
                          static_cast<const UdmPropPair*>(item)->key);
  *dir = c < 0 ? 0 : (c == 0 ? 1 : 2);
  return 0;
}

// The stored form of a group name: its first kUdmGroupNameLength characters.
struct GroupName {
  char text[kUdmGroupNameLength + 1];
  explicit GroupName(const char* name) {
    std::strncpy(text, name, kUdmGroupNameLength);
    // strncpy writes no terminator when the name fills the whole length, so it is set here.
    text[kUdmGroupNameLength] = '\0';
  }
};

UdmPropGroup* findGroup(kvTree* set, const char* name) {
  if (!set) return nullptr;
  // Cut as udmSetProperty cuts it before storing, otherwise an overlong name would never match.
  // Names that agree in the stored length are therefore one group. The name must not be null.
  GroupName cut(name);
  UdmPropGroup key{cut.text, nullptr};
  void* item = nullptr;
  if (kvTreeFind(set, &key, &item) != 0) return nullptr;
  return static_cast<UdmPropGroup*>(item);
}

UdmPropPair* findPair(UdmPropGroup* group, const char* key) {
  if (!group || !group->pairs) return nullptr;
  // The cast only satisfies the field type; pairCompare just reads the key.
  UdmPropPair probe{const_cast<char*>(key), nullptr};
  void* item = nullptr;
  if (kvTreeFind(group->pairs, &probe, &item) != 0) return nullptr;
  return static_cast<UdmPropPair*>(item);
}

int freePair(void* item) {
  auto* pair = static_cast<UdmPropPair*>(item);
  vekFree(pair->key);
  vekFree(pair->value);
  vekFree(pair);
  return 0;
}

// Also undoes a group that never reached the tree, so pairs may still be null.
int freeGroup(void* item) {
  auto* group = static_cast<UdmPropGroup*>(item);
  if (group->pairs) kvTreeDestroyWithItems(&group->pairs, freePair);
  vekFree(group->name);
  vekFree(group);
  return 0;
}

UdmStatus treeStatus(int st) { return st == KVTREE_NOMEM ? UDM_NOMEM : st; }

UdmStatus setPair(UdmPropGroup* group, const char* key, const char* value) {
  if (!group->pairs && kvTreeCreate(&group->pairs, pairCompare) != 0) return UDM_NOMEM;
  if (UdmPropPair* pair = findPair(group, key)) {
    const _UdmModel* model = udmContext().model;
    // With this flag the value already stored wins, and the caller still gets UDM_OK.
    if (model && (model->flags & UDM_MODEL_KEEP_EXISTING)) return UDM_OK;
    // Copied before the old text is freed: a failed allocation leaves the old value in place, and
    // value may itself point at that old text.
    char* copy = vekStrdup(value);
    if (value && !copy) return UDM_NOMEM;
    vekFree(pair->value);
    pair->value = copy;
    return UDM_OK;
  }
  auto* pair = static_cast<UdmPropPair*>(vekCalloc(1, sizeof(UdmPropPair)));
  if (!pair) return UDM_NOMEM;
  pair->key = vekStrdup(key);
  pair->value = vekStrdup(value);
  // A null value is a legal property value, so a null copy counts as a memory failure only when
  // there was text to copy.
  if (!pair->key || (value && !pair->value)) {
    freePair(pair);
    return UDM_NOMEM;
  }
  const int st = kvTreeInsert(group->pairs, pair);
  if (st != 0) {
    freePair(pair);
    return treeStatus(st);
  }
  return UDM_OK;
}

}  // namespace

int udmGroupCompare(const void* key, const void* item, int* dir) {
  const int c = textOrder(static_cast<const UdmPropGroup*>(key)->name,
                          static_cast<const UdmPropGroup*>(item)->name);
  *dir = c < 0 ? 0 : (c == 0 ? 1 : 2);
  return 0;
}

// The text handed out is the stored one, not a copy: it ends when the pair is overwritten or the
// groups are cleared. UDM_OK with a null text means the pair exists without a value.
UdmStatus udmGetProperty(const char* group, const char* key, const char** value) {
  if (value) *value = nullptr;
  kvTree** set = udmContext().propGroups;
  if (!group || !key || !set || !*set) return UDM_NOTFOUND;
  UdmPropPair* pair = findPair(findGroup(*set, group), key);
  if (!pair) return UDM_NOTFOUND;
  if (value) *value = pair->value;
  return UDM_OK;
}

UdmStatus udmSetProperty(const char* group, const char* key, const char* value) {
  if (!group || !key) return UDM_BADARG;
  kvTree** set = udmContext().propGroups;
  if (!set) return UDM_NO_MODEL;
  if (!*set && kvTreeCreate(set, udmGroupCompare) != 0) return UDM_NOMEM;
  if (UdmPropGroup* existing = findGroup(*set, group)) return setPair(existing, key, value);

  auto* fresh = static_cast<UdmPropGroup*>(vekCalloc(1, sizeof(UdmPropGroup)));
  if (!fresh) return UDM_NOMEM;
  GroupName cut(group);
  fresh->name = vekStrdup(cut.text);
  if (!fresh->name) {
    freeGroup(fresh);
    return UDM_NOMEM;
  }
  // The group gets its first pair before it enters the tree, so a failure here leaves no empty
  // group behind.
  UdmStatus st = setPair(fresh, key, value);
  if (st == UDM_OK) {
    const int ins = kvTreeInsert(*set, fresh);
    st = ins == KVTREE_DUPLICATE ? UDM_BADARG : treeStatus(ins);
  }
  if (st != UDM_OK) freeGroup(fresh);
  return st;
}

void udmClearPropGroups() {
  UdmContext& ctx = udmContext();
  if (ctx.propGroups && *ctx.propGroups) kvTreeClear(*ctx.propGroups, freeGroup);
  // The cached active layer mirrors a property that is gone now.
  if (ctx.model) ctx.model->activeLayer = -1;
}

// Layer 0 is the answer when the property is missing, has no text or is out of range. These
// fallbacks are not cached, so the next call looks again.
int udmActiveLayer() {
  _UdmModel* model = udmContext().model;
  if (model && model->activeLayer != -1) return model->activeLayer;
  const char* text = nullptr;
  if (udmGetProperty(kLayerGroup, kLayerKey, &text) != UDM_OK || !text) return 0;
  // strtod sets errno only on an error, so an older ERANGE must be cleared first.
  errno = 0;
  const double value = std::strtod(text, nullptr);
  if (errno == ERANGE) return 0;
  // Drops the fraction, so 2.9 gives layer 2. A NaN fails both comparisons below and gives 0 as
  // well.
  const double cut = std::trunc(value);
  // A number outside the int range cannot name a layer.
  if (!(cut >= INT_MIN && cut <= INT_MAX)) return 0;
  const int layer = static_cast<int>(cut);
  if (model) model->activeLayer = layer;
  return layer;
}

UdmStatus udmSetActiveLayer(int layer) {
  // -1 marks an empty cache and so cannot be a layer.
  if (layer == -1) return UDM_BADARG;
  _UdmModel* model = udmContext().model;
  if (model) model->activeLayer = layer;
  char text[64];
  std::snprintf(text, sizeof text, "%E", static_cast<double>(layer));
  return udmSetProperty(kLayerGroup, kLayerKey, text);
}
