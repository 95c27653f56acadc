// Interface shrinkage and the activity states of the coarse-mesh path.
#include "post/wpshrink.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "model/wpmesh.h"
#include "model/wpmeshwalk.h"
#include "model/wpstop.h"
#include "prepost/wpglobals.h"
#include "rltdb/rltdbcalls.h"
#include "shell/msgvw.h"

namespace {

// Shrinkages above this multiple of the reference are averaged with it.
constexpr double kAboveReference = 1.001;
// An averaged part shrinkage of this size or more is replaced by the reference.
constexpr double kImplausible = 100.0;

// Message 200820 naming the interface results and what is wrong, then the end of the run.
[[noreturn]] void noShrinkage(const std::string& what) {
  const char* strings[] = {wpGlobals.interfaceResultsFile, what.c_str()};
  const int id = kMsgWpNoShrinkage;
  const int nstr = 2;
  const int nval = 0;
  msgPut(&id, &nstr, strings, &nval, nullptr);
  wpStopAllocation();
}

// The reference shrinkage of a material: the larger of its two for an amorphous material,
// else the one from the reference temperature.
double referenceOf(const WpTaitRecord& t, int32_t amorphous) {
  return amorphous ? std::max(t.shrinkTransition, t.shrinkReference) : t.shrinkReference;
}

// The last NDDT block of one shrinkage result with its node labels.
class ShrinkageBlock {
 public:
  ShrinkageBlock(CRltDatabase* db, int preferred, int fallback) {
    const std::string names =
        "result " + std::to_string(preferred) + " or " + std::to_string(fallback);
    CDataset* set = RltDbGetDataset(db, preferred);
    if (!set) {
      set = RltDbGetDataset(db, fallback);
      if (!set) noShrinkage("it has neither " + names);
      // The older result is taken only when its first block reads.
      RltBlockRecord first{};
      const bool readable = RltDatasetGetNddtBlock(set, 0, &first) == -2;
      RltBlockRelease(&first);
      if (!readable) {
        RltDbClose(set);
        noShrinkage("the first block of result " + std::to_string(fallback) + " cannot be read");
      }
    }
    const int blocks = RltDatasetBlockCount(set);
    const bool read = blocks >= 1 && RltDatasetGetNddtBlock(set, blocks - 1, &record_) == -2;
    RltDbClose(set);
    if (!read) noShrinkage("the last block of " + names + " cannot be read as node data");
    if (RltDbReadIdBlock(db, record_.idBlock, &idCount_, &ids_) != -2)
      noShrinkage("the node list (block " + std::to_string(record_.idBlock) + ") of " + names +
                  " cannot be read");
    if (idCount_ < record_.valueCount)
      noShrinkage(names + " lists " + std::to_string(record_.valueCount) + " values for " +
                  std::to_string(idCount_) + " nodes");
  }
  ~ShrinkageBlock() {
    RltFree(ids_);
    RltBlockRelease(&record_);
  }
  ShrinkageBlock(const ShrinkageBlock&) = delete;
  ShrinkageBlock& operator=(const ShrinkageBlock&) = delete;

  int count() const { return record_.valueCount; }
  int32_t label(int j) const { return ids_[j]; }
  double percent(int j) const { return record_.values[j]; }

 private:
  RltBlockRecord record_{};
  int* ids_ = nullptr;
  int idCount_ = 0;
};

bool takesPart(int32_t state) {
  return state == WP_ACTIVE || state == WP_INSERT || state == WP_SECOND_SHOT;
}

}  // namespace

void read_nodal_shrinkage(wpMesh* model) {
  const WpGlobals& g = wpGlobals;
  wpForEachNode(model, [](iNodeP* n) { n->mark = 1; });
  CRltDatabase* db = RltDbOpen(g.interfaceResultsFile, 0);
  if (!db) noShrinkage("the file cannot be opened as a results database");

  {
    const double R = referenceOf(g.taitPart, g.amorphousPart);
    const ShrinkageBlock part(db, kRltPartShrinkage, kRltPartShrinkageOld);
    for (int j = 0; j < part.count(); ++j) {
      iNodeP* n = wpNodeOf(model, part.label(j));
      if (!n) continue;
      n->state = WP_ACTIVE;
      n->mark = 0;
      double s = part.percent(j) / 100.0;
      if (s > kAboveReference * R) {
        s = (s + R) / 2.0;
        if (std::fabs(s) >= kImplausible) s = R;
      }
      n->shrinkage = s;
    }
    wpForEachNode(model, [](iNodeP* n) {
      if (!takesPart(n->state) && n->mark == 1) n->state = WP_INACTIVE;
    });
  }
  if (!g.secondShot) {
    RltDbClose(db);
    return;
  }

  const double R2 = referenceOf(g.taitSecondShot, g.amorphousSecondShot);
  wpForEachNode(model, [](iNodeP* n) {
    if (n->state == WP_SECOND_SHOT) n->mark = 1;
  });
  {
    const ShrinkageBlock overmould(db, kRltOvermouldShrinkage, kRltOvermouldShrinkageOld);
    for (int j = 0; j < overmould.count(); ++j) {
      iNodeP* n = wpNodeOf(model, overmould.label(j));
      if (!n) continue;
      n->mark = 0;
      double s = overmould.percent(j) / 100.0;
      if (s > kAboveReference * R2) s = (s + R2) / 2.0;
      n->shrinkage = s;
    }
  }
  RltDbClose(db);
  wpForEachNode(model, [](iNodeP* n) {
    if (n->state == WP_SECOND_SHOT && n->mark == 1) {
      n->state = WP_INACTIVE;
      n->mark = 0;
    }
  });
}

void update_activity_states(wpMesh* model) {
  const bool keepStates = wpGlobals.residualStressModel == 1;
  wpForEachTet(model, [keepStates](iTetEP* t) {
    if (t->state == WP_INSERT) return;
    bool cornerOff = false;
    for (const iNodeP* c : t->corner) cornerOff = cornerOff || !c || c->state < WP_ACTIVE;
    if (cornerOff) {
      t->state = WP_INACTIVE;
    } else if (t->state != WP_SECOND_SHOT && !keepStates) {
      t->state = WP_ACTIVE;
    }
  });

  // Isolated tetrahedra (no active or overmould face neighbour) go; the count is of the
  // tetrahedra that were inactive before.
  int64_t inactive = 0;
  wpForEachTet(model, [&inactive](iTetEP* t) {
    if (t->state == WP_INACTIVE) {
      ++inactive;
      return;
    }
    if (t->state == WP_INSERT) return;
    bool joined = false;
    for (const iTetEP* nb : t->neighbour)
      joined = joined || (nb && (nb->state == WP_ACTIVE || nb->state == WP_SECOND_SHOT));
    if (!joined) t->state = WP_INACTIVE;
  });
  if (inactive == 0) return;

  wpGlobals.inactiveElements = 1;
  wpForEachNode(model, [](iNodeP* n) {
    if (n->state == WP_INACTIVE) return;
    bool used = false;
    for (int32_t k = 0; k < n->tetCount && !used; ++k)
      used = n->tets && n->tets[k] && n->tets[k]->state >= WP_ACTIVE;
    if (!used) n->state = WP_INACTIVE;
  });
}
