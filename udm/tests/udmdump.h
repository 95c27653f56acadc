// Full dump of a study model for equality checks: the header texts, the property groups and
// every entity with all header fields and every record field, reals as hexadecimal floats so
// that equal dumps mean bit-identical values. A null text and the empty text dump alike (the
// study file writes a null text as the empty string); allocated lengths beyond the logical
// content (INTE capacity, BLOB cell arrays) are not part of the dump.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shell/kvtree.h"
#include "udm/udmentity.h"
#include "udm/udmmodel.h"
#include "udm/udmprop.h"
#include "udm/udmrecord.h"
#include "udm/udmtset.h"

namespace udmdump {

// Collects the dump text. The appending methods return the object itself so that calls chain, and
// a token starts with a space while line() starts with a newline, so values stay apart without the
// callers adding separators.
class Out {
 public:
  // Quotes the text and puts a backslash before a quote or backslash inside it, so the end of a
  // text can't be mistaken for its content: a"b becomes "a\"b". Without this, two different runs
  // of texts could dump alike.
  Out& text(const char* t) {
    s_ += " \"";
    for (const char* p = t ? t : ""; *p; ++p) {
      if (*p == '"' || *p == '\\') s_ += '\\';
      s_ += *p;
    }
    s_ += '"';
    return *this;
  }
  Out& num(long long v) {
    s_ += ' ';
    s_ += std::to_string(v);
    return *this;
  }
  // The %a form loses no digits, so 0.1 and its nearest neighbour print differently where a short
  // decimal would hide it. It also keeps the sign of zero: 0.0 and -0.0 dump differently.
  Out& real(double v) {
    char b[40];
    std::snprintf(b, sizeof b, " %a", v);
    s_ += b;
    return *this;
  }
  // A missing array prints the word none, which keeps a record without a matrix distinct from one
  // whose matrix is filled with zeros.
  Out& reals(const double* v, long long n) {
    if (!v) return word("none");
    for (long long k = 0; k < n; ++k) real(v[k]);
    return *this;
  }
  // Unlike reals(), this has no null check, so the caller must pass a real array whenever n is
  // above zero.
  Out& ints(const int32_t* v, long long n) {
    for (long long k = 0; k < n; ++k) num(v[k]);
    return *this;
  }
  Out& word(const char* w) {
    s_ += ' ';
    s_ += w;
    return *this;
  }
  // Adds no space after the newline, so any indentation has to be part of the word, as in "
  // TCOD".
  Out& line(const char* w) {
    s_ += '\n';
    s_ += w;
    return *this;
  }
  const std::string& str() const { return s_; }

 private:
  std::string s_;
};

// Visitor for the tree walk in items(); data must point to a std::vector<void*>, since the cast
// can't check it.
inline int collect(void* item, void* data) {
  static_cast<std::vector<void*>*>(data)->push_back(item);
  return 0;
}

// Returns the items in the order the tree walk visits them, or an empty vector for a null tree.
// The pointers are still the tree's own, so the caller must not free them.
inline std::vector<void*> items(kvTree* tree) {
  std::vector<void*> out;
  if (tree) kvTreeForEachWithData(tree, collect, &out);
  return out;
}

// Shared by the fixed-size elements. nodes must match the length of the record's node array,
// because that many labels are read from it.
template <class R>
void element(Out& o, const R* r, int nodes) {
  o.num(r->tsetType).num(r->tsetLabel).ints(r->node, nodes).text(r->group);
}

// The type alone picks the cast, so it must be the type the record was stored under. A type
// without a case adds nothing, and its entity shows up in the dump by its header line alone.
inline void record(Out& o, int type, const void* record) {
  switch (type) {
    case UDM_COLR: {
      auto* r = static_cast<const _UdmColr*>(record);
      o.text(r->name).real(r->red).real(r->green).real(r->blue);
      break;
    }
    case UDM_LYER: {
      auto* r = static_cast<const _UdmLyer*>(record);
      o.text(r->name);
      for (uint32_t w : r->slot) o.num(w);
      break;
    }
    case UDM_TSET: {
      auto* r = static_cast<const _UdmTset*>(record);
      o.text(r->description);
      // The codes are written in list order, so two sets with the same codes linked in a different
      // order give different dumps.
      for (const _UdmTcod* c = r->firstCode; c; c = c->next) {
        o.line("  TCOD").num(c->code).num(c->count).text(c->description).reals(c->values, c->count);
      }
      break;
    }
    case UDM_VIEW: {
      auto* r = static_cast<const _UdmView*>(record);
      o.text(r->name).reals(r->matrix, 16);
      break;
    }
    case UDM_NODE: {
      auto* r = static_cast<const _UdmNode*>(record);
      o.real(r->meshSize).real(r->x).real(r->y).real(r->z);
      break;
    }
    case UDM_TEXT: {
      auto* r = static_cast<const _UdmText*>(record);
      o.num(r->size).text(r->font).text(r->text).reals(r->start, 3).reals(r->end, 3);
      break;
    }
    case UDM_1DET: element(o, static_cast<const _Udm1Det*>(record), 2); break;
    case UDM_TRI3: element(o, static_cast<const _UdmTri3*>(record), 3); break;
    case UDM_TET4: element(o, static_cast<const _UdmTet4*>(record), 4); break;
    case UDM_WEDG: element(o, static_cast<const _UdmWedg*>(record), 6); break;
    case UDM_INTE: {
      auto* r = static_cast<const _UdmInte*>(record);
      o.num(r->tsetType).num(r->tsetLabel).num(r->nodeCount);
      // The count is written before this check, so a record with a count but no array still shows
      // it, and ints() is never handed a null array.
      if (r->nodes) o.ints(r->nodes, r->nodeCount);
      o.text(r->group);
      break;
    }
    case UDM_CURV: {
      auto* r = static_cast<const _UdmCurv*>(record);
      o.num(r->tsetType).num(r->tsetLabel).real(r->meshSize);
      // Geometry is dumped as 1 or 0 for present or absent, so two curves with different geometry
      // but equal header and record fields dump alike.
      o.num(r->points != nullptr).num(r->curve != nullptr);
      break;
    }
    case UDM_SURF: {
      auto* r = static_cast<const _UdmSurf*>(record);
      o.num(r->tsetType).num(r->tsetLabel).real(r->meshSize);
      o.num(r->points != nullptr).num(r->curves != nullptr).num(r->surface != nullptr);
      break;
    }
    case UDM_REGN: {
      auto* r = static_cast<const _UdmRegn*>(record);
      o.num(r->tsetType).num(r->tsetLabel).real(r->meshSize);
      o.num(r->points != nullptr).num(r->curves != nullptr).num(r->region != nullptr);
      break;
    }
    case UDM_NDBC: {
      auto* r = static_cast<const _UdmNdbc*>(record);
      o.num(r->tsetType).num(r->tsetLabel).num(r->node).reals(r->transform, 16);
      break;
    }
    case UDM_SUBC: {
      auto* r = static_cast<const _UdmSubc*>(record);
      o.num(r->tsetType).num(r->tsetLabel).num(r->referred).num(r->referredKind);
      o.reals(r->transform, 16);
      break;
    }
    case UDM_CTPL: {
      auto* r = static_cast<const _UdmCtpl*>(record);
      o.text(r->name).reals(r->plane, 4);
      break;
    }
    case UDM_LOCS: {
      auto* r = static_cast<const _UdmLocs*>(record);
      o.text(r->name).reals(r->matrix, 16);
      break;
    }
    case UDM_STLR: {
      auto* r = static_cast<const _UdmStlr*>(record);
      o.num(r->tsetType).num(r->tsetLabel).real(r->meshSize).num(r->facetCount);
      // A facet takes nine reals, so two facets print 18. The 9LL makes the product 64 bits wide
      // before it is passed on.
      o.reals(r->facets, 9LL * r->facetCount);
      break;
    }
    case UDM_BLOB: {
      auto* r = static_cast<const _UdmBlob*>(record);
      o.text(r->description).num(r->structCount).num(r->stringsPer).num(r->intsPer);
      o.num(r->doublesPer);
      o.line("  names");
      // A missing name array gives one empty name per column, so the number of tokens still
      // follows from the column count.
      for (int c = 0; c < r->stringsPer; ++c) o.text(r->stringNames ? r->stringNames[c] : nullptr);
      o.word("|");
      for (int c = 0; c < r->intsPer; ++c) o.text(r->intNames ? r->intNames[c] : nullptr);
      o.word("|");
      for (int c = 0; c < r->doublesPer; ++c) o.text(r->doubleNames ? r->doubleNames[c] : nullptr);
      o.line("  cells");
      // Widened first, so that the cell counts below are products in 64 bits rather than in int.
      const long long s = r->structCount;
      for (long long i = 0; i < s * r->stringsPer; ++i) {
        o.text(r->strings && i < r->stringLen ? r->strings[i] : nullptr);
      }
      o.word("|");
      for (long long i = 0; i < s * r->intsPer; ++i) {
        // Cells past the stored length print as 0, the value an unset cell stands for. With five
        // structs, two int columns and one stored cell, this prints that cell and then nine zeros.
        o.num(r->ints && i < r->intLen ? r->ints[i] : 0);
      }
      o.word("|");
      for (long long i = 0; i < s * r->doublesPer; ++i) {
        o.real(r->doubles && i < r->doubleLen ? r->doubles[i] : 0.0);
      }
      break;
    }
    default:
      break;
  }
}

// Dump of `model` (the current model when null); the current model is left as it was.
inline std::string dump(_UdmModel* model = nullptr) {
  // Remembered because the header and container calls below work on the current model, which has
  // to be switched when another one is dumped.
  _UdmModel* previous = udmCurrentModel();
  if (model) udmSetCurrentModel(model);
  Out o;
  if (const UdmHeader* h = udmCurrentHeader()) {
    o.word("header").text(h->title).text(h->versionString).text(h->keywords).text(h->date);
    o.text(h->time);
  }
  if (_UdmModel* m = udmCurrentModel()) {
    for (void* g : items(m->propGroups)) {
      auto* group = static_cast<UdmPropGroup*>(g);
      o.line("GROUP").text(group->name);
      for (void* p : items(group->pairs)) {
        auto* pair = static_cast<UdmPropPair*>(p);
        o.text(pair->key).text(pair->value);
      }
    }
  }
  for (int type = 0; type < UDM_TYPE_COUNT; ++type) {
    kvTree* container = udmTypeContainer(type);
    _UdmEntHeader* b = nullptr;
    // Steps by key: the label and sub id of the entity just dumped lead to the next one, until the
    // status is not UDM_OK or no entity comes back.
    for (UdmStatus st = udmContainerFirst(container, &b); st == UDM_OK && b;
         st = udmContainerNext(container, b->label, b->subId, &b)) {
      o.line("ENTITY").num(type).num(b->label).num(b->subId).num(b->typeByte).num(b->display);
      o.num(b->colour).num(b->layer).word(":");
      record(o, type, udmRecordOfNode(b));
    }
  }
  udmSetCurrentModel(previous);
  return o.str() + "\n";
}

}  // namespace udmdump
