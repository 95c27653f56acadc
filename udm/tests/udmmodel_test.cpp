/*
 * Checks the model life cycle, the header, the label order of the entity containers, deletion and
 * the subscription set by calling the library on a real model. Creates, lookups and counts name no
 * model: they act on the one current on the calling thread, which the fixture sets before each
 * test, so a test that switches it has to set model_ again before going on with it. The small
 * helpers make entities in which only the label matters. The last test needs no fixture, because
 * it builds one model on each of two threads.
 */
#include "udm/udmmodel.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/vekmem.h"
#include "udm/udmentity.h"
#include "udm/udmprop.h"
#include "udm/udmtset.h"
#include "udmfixture.h"

namespace {

// A failed create is reported through EXPECT and the test goes on with whatever the call left in
// r; ASSERT cannot be used in a function that returns a value. Layer 0 leaves the choice to the
// active layer.
void* node(int32_t label) {
  void* r = nullptr;
  EXPECT_EQ(udmNodeCreate(label, 0, 0, 0, 0.1, 0, 0, 0, &r), UDM_OK) << label;
  return r;
}

// The nodes 1, 2 and 3 need not exist: creating an element succeeds without them, so tests can
// make elements in an empty model.
void* tri(int32_t label) {
  void* r = nullptr;
  EXPECT_EQ(udmTri3Create(label, 0, 0, 0, 0, nullptr, 0, 0, 1, 2, 3, &r), UDM_OK) << label;
  return r;
}

void* tet(int32_t label) {
  void* r = nullptr;
  EXPECT_EQ(udmTet4Create(label, 0, 0, 0, 0, nullptr, 0, 0, 1, 2, 3, 4, &r), UDM_OK) << label;
  return r;
}

// Steps from label to label with sub-id 0, so it suits types that hold one entity per label. A
// TSET type can carry several sub-ids and needs the real one to step on.
std::vector<int32_t> walk(int type) {
  std::vector<int32_t> labels;
  for (void* r = udmFirstEntity(type, 0); r; r = udmNextEntity(type, udmEntityLabel(r), 0))
    labels.push_back(udmEntityLabel(r));
  return labels;
}

using Model = UdmModelTest;

TEST_F(Model, HeaderDefaultsAndVersionWithoutModel) {
  const UdmHeader* h = udmCurrentHeader();
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(h->title, "Untitled");
  EXPECT_STREQ(h->versionString, "ZIKWAREN");
  EXPECT_STREQ(h->keywords, "1234567890");
  EXPECT_STREQ(h->date, "DEC-31-1996");
  EXPECT_STREQ(h->time, "00:00:00");
  EXPECT_EQ(udmHeaderVersion(), 0);
  EXPECT_EQ(udmHeaderCompactWrite(), 0);
  EXPECT_EQ(model_->flags & (UDM_MODEL_RENUMBER | UDM_MODEL_KEEP_EXISTING), 0);
  EXPECT_EQ(model_->activeLayer, -1);

  udmHeaderSetStrings("cube", nullptr, nullptr, "12:00:00", nullptr);
  EXPECT_STREQ(h->title, "cube");
  EXPECT_STREQ(h->keywords, "1234567890");
  EXPECT_STREQ(h->time, "12:00:00");

  // Without a current model the version reads as 4, while a new model starts at 0, so the number
  // does not tell whether a model is there.
  udmSetCurrentModel(nullptr);
  EXPECT_EQ(udmHeaderVersion(), 4);
  EXPECT_EQ(udmCurrentHeader(), nullptr);
  udmHeaderSetStrings("ignored", nullptr, nullptr, nullptr, nullptr);  // no model: nothing
  udmSetCurrentModel(model_);
  EXPECT_STREQ(h->title, "cube");
}

TEST_F(Model, HeaderVersionRule) {
  struct Case {
    int before;
    const char* text;
    int after;
  } cases[] = {
      {7, "UDM V4", 4},   {7, "udm v12", 12},   {7, "UDM V 3", 3},   {7, "UDM V+2", 2},
      {7, "UDM X4", 0},   {7, "UDM V0", 0},     {7, "UDM V-1", 0},   {7, "UDM V", 0},
      {7, "UDM V4x", 7},  {7, "UDM V99999999999", 0},                {7, "UDM", 0},
  };
  // Starting from 7 tells a kept version from one that was set. "UDM V 3" and "UDM V+2" show that
  // a blank or a plus sign before the digits is accepted; zero, negative, missing or too large
  // numbers give 0, and text after the number, as in "UDM V4x", leaves the 7.
  for (const Case& c : cases) {
    model_->header->formatVersion = c.before;
    udmHeaderSetVersion(c.text);
    EXPECT_EQ(udmHeaderVersion(), c.after) << c.text;
  }
  udmHeaderSetVersion(nullptr);
  EXPECT_EQ(udmHeaderVersion(), 0);
}

TEST_F(Model, LifeCycleRefusals) {
  EXPECT_EQ(udmInitModel(), UDM_INITIALISED);
  // Clearing drops the containers and the header strings but keeps the model and its header
  // object, so the header can still be asked for its title, which is then null.
  EXPECT_EQ(udmClearModel(), UDM_OK);
  EXPECT_EQ(udmClearModel(), UDM_NOT_INITIALISED);
  EXPECT_EQ(udmTypeContainer(UDM_NODE), nullptr);
  EXPECT_EQ(udmCurrentHeader()->title, nullptr);
  void* r = nullptr;
  EXPECT_EQ(udmNodeCreate(0, 0, 0, 0, 0, 0, 0, 0, &r), UDM_BADARG);  // no container: no label
  EXPECT_EQ(udmInitModel(), UDM_OK);  // a cleared model can be initialised again
  EXPECT_NE(udmTypeContainer(UDM_NODE), nullptr);
  EXPECT_EQ(udmCloseModel(nullptr), UDM_BADARG);
  _UdmModel* none = nullptr;
  EXPECT_EQ(udmCloseModel(&none), UDM_BADARG);
  EXPECT_EQ(udmNewModel(nullptr), UDM_BADARG);
}

TEST_F(Model, CloseRestoresThePreviousModel) {
  _UdmModel* second = nullptr;
  ASSERT_EQ(udmNewModel(&second), UDM_OK);
  udmSetCurrentModel(second);
  ASSERT_EQ(udmInitModel(), UDM_OK);
  node(1);
  // Closing a model that is not current leaves the current one.
  _UdmModel* third = nullptr;
  ASSERT_EQ(udmNewModel(&third), UDM_OK);
  EXPECT_EQ(udmCloseModel(&third), UDM_OK);
  EXPECT_EQ(third, nullptr);
  EXPECT_EQ(udmCurrentModel(), second);
  // Closing the current model leaves none; the one current before stays reachable.
  EXPECT_EQ(udmCloseModel(&second), UDM_OK);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(udmCurrentModel(), nullptr);
  udmSetCurrentModel(model_);
  EXPECT_EQ(udmEntityCount(UDM_NODE, 0), 0);
}

TEST_F(Model, ElementTypesShareOneLabelSpace) {
  tet(5);
  void* r = reinterpret_cast<void*>(1);
  EXPECT_EQ(udmTri3Create(5, 0, 0, 0, 0, nullptr, 0, 0, 1, 2, 3, &r), UDM_KEY_IN_USE);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(udmEntityCount(UDM_TRI3, 0), 0);
  const int32_t six[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(udmWedgCreate(5, 0, 0, 0, 0, nullptr, 0, 0, six, nullptr), UDM_KEY_IN_USE);
  EXPECT_EQ(udmInteCreate(5, 0, 0, 0, 0, nullptr, 0, 0, 6, six, nullptr), UDM_KEY_IN_USE);
  EXPECT_EQ(udm1DetCreate(5, 0, 0, 0, 0, nullptr, 0, 0, 1, 2, nullptr), UDM_KEY_IN_USE);
  _UdmEntHeader* block = nullptr;
  EXPECT_EQ(udmCreateEntity(UDM_TRI3, 5, kUdmNoSubId, &block), UDM_KEY_IN_USE);
  EXPECT_EQ(block, nullptr);
  // Other types have their own label space; within one type any sub-id collides.
  node(5);
  // Asking for sub-id 17 does not avoid the collision: for a NODE the label alone decides. The
  // lookup of label 6 with sub-id 0 below finds the node stored with 17 for the same reason.
  EXPECT_EQ(udmCreateEntity(UDM_NODE, 5, 17, &block), UDM_KEY_IN_USE);
  EXPECT_EQ(udmCreateEntity(UDM_NODE, 6, 17, &block), UDM_OK);
  EXPECT_EQ(udmFindEntity(UDM_NODE, 6, 0), udmRecordOfNode(block));
  EXPECT_EQ(udmFindEntity(UDM_ANY_ELEMENT, 5, 0), udmFindEntity(UDM_TET4, 5, 0));
  EXPECT_EQ(udmCreateEntity(UDM_TYPE_COUNT, 1, 1, &block), UDM_BADTYPE);
  EXPECT_EQ(udmCreateEntity(-1, 1, 1, &block), UDM_BADTYPE);
}

TEST_F(Model, WalksFollowUnsignedLabelOrder) {
  // Labels are compared as unsigned numbers, so INT32_MIN counts as 0x80000000 and follows 70000,
  // and -1 counts as 0xffffffff and comes last.
  for (int32_t label : {-1, 5, INT32_MIN, 1, 70000}) node(label);
  EXPECT_EQ(walk(UDM_NODE), (std::vector<int32_t>{1, 5, 70000, INT32_MIN, -1}));
  EXPECT_EQ(udmNextFreeLabel(UDM_NODE, 0), 0);  // one more than 0xffffffff
  _UdmEntHeader* block = nullptr;
  EXPECT_EQ(udmContainerLast(udmTypeContainer(UDM_NODE), &block), UDM_OK);
  EXPECT_EQ(block->label, -1);
  EXPECT_EQ(udmContainerPrev(udmTypeContainer(UDM_NODE), 6, 0, &block), UDM_OK);
  EXPECT_EQ(block->label, 5);
  EXPECT_EQ(udmContainerNext(udmTypeContainer(UDM_NODE), -1, 0, &block), UDM_NOTFOUND);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(udmContainerFind(nullptr, 1, 0, &block), UDM_NOTFOUND);
  EXPECT_EQ(udmContainerCount(nullptr), 0);
}

TEST_F(Model, AnyElementWalkMergesTheFiveTypes) {
  tri(2);
  tri(9);
  tet(4);
  tet(7);
  EXPECT_EQ(walk(UDM_ANY_ELEMENT), (std::vector<int32_t>{2, 4, 7, 9}));
  EXPECT_EQ(udmEntityCount(UDM_ANY_ELEMENT, 0), 4);
  // The highest label among the element types counts, so TRI3 and also 1DET, which has no entity
  // yet, get 9 + 1 = 10; the nodes have a label space of their own and start at 1.
  EXPECT_EQ(udmNextFreeLabel(UDM_TRI3, 0), 10);
  EXPECT_EQ(udmNextFreeLabel(UDM_1DET, 0), 10);
  EXPECT_EQ(udmNextFreeLabel(UDM_NODE, 0), 1);
  EXPECT_EQ(udmEntityType(udmFirstEntity(UDM_ANY_ELEMENT, 0)), UDM_TRI3);
  EXPECT_EQ(udmEntityType(udmNextEntity(UDM_ANY_ELEMENT, 2, 0)), UDM_TET4);
  EXPECT_EQ(udmNextEntity(UDM_ANY_ELEMENT, 9, 0), nullptr);
}

TEST_F(Model, LabelZeroTakesTheNextFreeLabel) {
  tet(41);
  tri(3);
  void* r = nullptr;
  ASSERT_EQ(udmTri3Create(0, 0, 0, 0, 0, nullptr, 0, 0, 1, 2, 3, &r), UDM_OK);
  EXPECT_EQ(udmEntityLabel(r), 42);
  EXPECT_EQ(udmEntitySubId(r), kUdmNoSubId);
  ASSERT_EQ(udmNodeCreate(0, 0, 0, 0, 0, 0, 0, 0, &r), UDM_OK);
  EXPECT_EQ(udmEntityLabel(r), 1);
  node(10);
  ASSERT_EQ(udmNodeCreate(0, 0, 0, 0, 0, 0, 0, 0, &r), UDM_OK);
  EXPECT_EQ(udmEntityLabel(r), 11);  // gaps are not filled
  ASSERT_EQ(udmColrCreate(0, "red", 1, 0, 0, &r), UDM_OK);
  EXPECT_EQ(udmEntityLabel(r), 1);
}

TEST_F(Model, TsetKeysAndCounts) {
  void* r = nullptr;
  ASSERT_EQ(udmTsetCreate(40800, 1, "a", nullptr, &r), UDM_OK);
  ASSERT_EQ(udmTsetCreate(40800, 7, "b", nullptr, &r), UDM_OK);
  ASSERT_EQ(udmTsetCreate(40801, 2, "c", nullptr, &r), UDM_OK);
  // A TSET is keyed by its type and a sub-id within that type, and the free number asked for is a
  // sub-id: after 1 and 7 of type 40800 comes 8, and a type without entries starts at 1. With type
  // 0 the answer is 3 although 7 is in use, so it is not one past the highest sub-id.
  EXPECT_EQ(udmNextFreeLabel(UDM_TSET, 40800), 8);
  EXPECT_EQ(udmNextFreeLabel(UDM_TSET, 40905), 1);
  EXPECT_EQ(udmNextFreeLabel(UDM_TSET, 0), 3);
  EXPECT_EQ(udmNextFreeLabel(UDM_TSET, 40799), 1);
  EXPECT_EQ(udmEntityCount(UDM_TSET, 40800), 2);
  EXPECT_EQ(udmEntityCount(UDM_TSET, 0), 3);
  EXPECT_EQ(udmEntityCount(UDM_TSET, 40905), 0);
  void* first = udmFirstEntity(UDM_TSET, 40801);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(udmEntityLabel(first), 40801);
  EXPECT_EQ(udmEntitySubId(first), 2);
  EXPECT_EQ(udmFirstEntity(UDM_TSET, 40802), nullptr);
  EXPECT_EQ(udmFindEntity(UDM_TSET, 40800, 7), udmNextEntity(UDM_TSET, 40800, 1));
  EXPECT_EQ(udmFindEntity(UDM_TSET, 40800, 2), nullptr);
  _UdmEntHeader* block = reinterpret_cast<_UdmEntHeader*>(1);
  EXPECT_EQ(udmLookupEntity(UDM_TSET, 40800, 2, &block), UDM_NOTFOUND);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(udmLookupEntity(UDM_TSET, 40800, 7, &block), UDM_OK);
  EXPECT_EQ(block->subId, 7);
  void** list = nullptr;
  int count = 0;
  // The list comes in sub-id order and belongs to the caller, who releases it with vekFree.
  ASSERT_EQ(udmTsetListByType(UDM_TSET, 40800, &count, &list), UDM_OK);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(udmEntitySubId(list[0]), 1);
  EXPECT_EQ(udmEntitySubId(list[1]), 7);
  vekFree(list);
}

TEST_F(Model, NullHandlesAndForeignTypes) {
  EXPECT_EQ(udmEntityType(nullptr), UDM_NO_TYPE);
  EXPECT_EQ(udmEntityLabel(nullptr), 0);
  EXPECT_EQ(udmEntityOfRecord(nullptr), nullptr);
  EXPECT_EQ(udmEntityTsetType(nullptr), 0);
  EXPECT_EQ(udmDeleteEntity(nullptr), UDM_CANNOT_DELETE);
  EXPECT_EQ(udmEntSetColour(nullptr, 3), UDM_BADARG);
  EXPECT_EQ(udmFirstEntity(UDM_TYPE_COUNT, 0), nullptr);
  EXPECT_EQ(udmEntityCount(22, 0), 0);
  void* n = node(3);
  EXPECT_EQ(udmEntityTsetType(n), 0);
  EXPECT_EQ(udmRecordEnabled(n), 0);
  EXPECT_EQ(udmRecordSetEnabled(n, 1), UDM_BADARG);
  void* t = nullptr;
  ASSERT_EQ(udmTri3Create(4, 0, 0, 0, 0, nullptr, 40800, 2, 1, 2, 3, &t), UDM_OK);
  EXPECT_EQ(udmEntityTsetType(t), 40800);
  void* c = nullptr;
  ASSERT_EQ(udmCtplCreate(1, "cut", 1, 0, 0, 1, -2, &c), UDM_OK);
  EXPECT_EQ(udmEntityTsetType(c), 0);
  EXPECT_EQ(udmRecordEnabled(c), 1);
  // Deleting twice: the second time the entity is no longer in its container.
  EXPECT_EQ(udmDeleteEntity(n), UDM_OK);
  EXPECT_EQ(udmFindEntity(UDM_NODE, 3, 0), nullptr);
}

TEST_F(Model, DeletingTheActiveLayerResetsIt) {
  void* layer = nullptr;
  ASSERT_EQ(udmLyerCreate(3, "top", 1, 0, &layer), UDM_OK);
  ASSERT_EQ(udmSetActiveLayer(3), UDM_OK);
  // Deleting the layer has to reset two places, the number udmActiveLayer returns and the stored
  // property behind it, or new entities would go on a layer that no longer exists.
  EXPECT_EQ(udmDeleteEntity(layer), UDM_OK);
  EXPECT_EQ(udmActiveLayer(), 0);
  const char* text = nullptr;
  ASSERT_EQ(udmGetProperty("LUDM", "Active Layer", &text), UDM_OK);
  EXPECT_EQ(std::strtod(text, nullptr), 0.0);
  void* n = nullptr;
  ASSERT_EQ(udmNodeCreate(1, 0, 0, 0, 0, 0, 0, 0, &n), UDM_OK);
  EXPECT_EQ(udmEntityOfRecord(n)->layer, 0);
}

TEST_F(Model, SubscriptionSet) {
  auto cb = [](_UdmModel*, UdmEventMask, void*, void*) {};
  int a = 0, b = 0;
  EXPECT_EQ(udmNotify(nullptr, UDM_TYPE_BITS | UDM_EV_CREATED, nullptr), UDM_NO_SUBSCRIBER);
  EXPECT_EQ(udmSubscribe(1 | UDM_EV_CREATED, cb, &a), UDM_OK);
  // A subscription is identified by mask, callback and context together: the same three again are
  // refused, another context makes a second subscription, and another mask is not found on
  // removal.
  EXPECT_EQ(udmSubscribe(1 | UDM_EV_CREATED, cb, &a), UDM_KEY_IN_USE);
  EXPECT_EQ(udmSubscribe(1 | UDM_EV_CREATED, cb, &b), UDM_OK);
  EXPECT_EQ(udmUnsubscribe(1 | UDM_EV_DELETED, cb, &a), UDM_NOTFOUND);
  EXPECT_EQ(udmUnsubscribe(1 | UDM_EV_CREATED, cb, &a), UDM_OK);
  EXPECT_EQ(udmNotify(nullptr, 1 | UDM_EV_CREATED, nullptr), UDM_OK);
  EXPECT_EQ(udmClearSubscriptions(), UDM_OK);
  EXPECT_EQ(udmNotify(model_, 1 | UDM_EV_CREATED, nullptr), UDM_NO_SUBSCRIBER);
  // Taking the tree away leaves the current model without a set, and the calls then report
  // UDM_NO_MODEL, just as they do with no current model. The second swap puts the same tree back.
  kvTree* set = udmSwapSubscriptions(nullptr, nullptr);
  EXPECT_EQ(udmSubscribe(1 | UDM_EV_CREATED, cb, &a), UDM_NO_MODEL);
  EXPECT_EQ(udmNotify(nullptr, 1 | UDM_EV_CREATED, nullptr), UDM_NO_MODEL);
  EXPECT_EQ(udmSwapSubscriptions(nullptr, set), nullptr);
  EXPECT_EQ(udmSubscriptionTree(nullptr), set);
  udmSetCurrentModel(nullptr);
  EXPECT_EQ(udmSubscribe(1 | UDM_EV_CREATED, cb, &a), UDM_NO_MODEL);
  udmSetCurrentModel(model_);
}

TEST_F(Model, NotificationsNeedATypeBitAndAnEventBit) {
  // The recorders register their own addresses and unsubscribe in their destructors, which run at
  // the end of the test body, before TearDown closes the model.
  Recorder tetCreated(udmTypeBit(UDM_TET4) | UDM_EV_CREATED);
  Recorder blobs(UDM_TYPE_BITS | UDM_EVENT_BITS);
  const int32_t six[6] = {1, 2, 3, 4, 5, 6};
  void* w = nullptr;
  ASSERT_EQ(udmWedgCreate(1, 0, 0, 0, 0, nullptr, 0, 0, six, &w), UDM_OK);
  void* blob = nullptr;
  ASSERT_EQ(udmBlobCreate(90, 7, "table", 1, 0, 1, 0, nullptr, nullptr, nullptr, &blob), UDM_OK);
  EXPECT_EQ(udmBlobSetInt(blob, 0, 0, 5), UDM_OK);
  EXPECT_EQ(udmDeleteEntity(blob), UDM_OK);
  // A WEDG reaches TET4 subscribers; no change of a BLOB reaches anyone.
  const std::vector<Announcement> created{{udmTypeBit(UDM_TET4) | UDM_EV_CREATED, w}};
  EXPECT_EQ(tetCreated.heard, created);
  EXPECT_EQ(blobs.heard, created);
  EXPECT_EQ(udmTypeBit(UDM_INTE), 1 << 15);
  EXPECT_EQ(udmTypeBit(UDM_BLOB), 0);
  EXPECT_EQ(udmTypeBit(UDM_STLR), 1 << 16);
}

TEST_F(Model, DeleteAllAnnouncesEveryEntityInTypeAndKeyOrder) {
  // The creation order 2, 1 differs from the key order 1, 2, so the expected list can only come
  // from a walk by key. The announced records are compared by address alone, as their entities are
  // deleted by then.
  void* n2 = node(2);
  void* n1 = node(1);
  void* t = tri(5);
  Recorder all;
  EXPECT_EQ(udmDeleteAllEntities(), UDM_OK);
  const int32_t deleted = UDM_EV_DELETED;
  EXPECT_EQ(all.heard, (std::vector<Announcement>{{udmTypeBit(UDM_NODE) | deleted, n1},
                                                  {udmTypeBit(UDM_NODE) | deleted, n2},
                                                  {udmTypeBit(UDM_TRI3) | deleted, t}}));
  EXPECT_EQ(udmTypeContainer(UDM_NODE), nullptr);
  EXPECT_EQ(udmEntityCount(UDM_NODE, 0), 0);
  EXPECT_EQ(udmFirstEntity(UDM_NODE, 0), nullptr);
}

// Two threads, each with its own current model at the same time. The containers share one
// node list, so library calls are serialised by a lock, as callers across threads must.
TEST(ModelThreads, CurrentModelIsPerThread) {
  std::mutex library;
  std::mutex step;
  std::condition_variable cv;
  int stage = 0;
  // The predicate is tested before sleeping and after each wake-up, so an advance that came
  // earlier is not missed.
  auto waitFor = [&](int s) {
    std::unique_lock<std::mutex> lk(step);
    cv.wait(lk, [&] { return stage >= s; });
  };
  auto advance = [&] {
    {
      std::lock_guard<std::mutex> lk(step);
      ++stage;
    }
    cv.notify_all();
  };
  // The start values are those of a failed run, foreignNode being true, so a step that never ran
  // cannot pass.
  struct Seen {
    bool startedEmpty = false, ownCurrent = false, ownNode = false, foreignNode = true;
  } seenA, seenB;

  // Order 0 starts at once; order 1 waits until the first thread has its model and node. Both then
  // wait for stage 2, so that neither looks before both models are current. The library lock is
  // released before each wait, or the other thread could never reach its advance.
  auto body = [&](int order, int32_t label, int32_t foreign, Seen& seen) {
    waitFor(order);
    _UdmModel* mine = nullptr;
    {
      std::lock_guard<std::mutex> lk(library);
      seen.startedEmpty = udmCurrentModel() == nullptr;
      udmNewModel(&mine);
      udmSetCurrentModel(mine);
      udmInitModel();
      udmNodeCreate(label, 0, 0, 0, 0, 0, 0, 0, nullptr);
    }
    advance();
    waitFor(2);
    {
      std::lock_guard<std::mutex> lk(library);
      seen.ownCurrent = udmCurrentModel() == mine;
      seen.ownNode = udmFindEntity(UDM_NODE, label, 0) != nullptr;
      seen.foreignNode = udmFindEntity(UDM_NODE, foreign, 0) != nullptr;
      udmCloseModel(&mine);
    }
  };
  // Each thread looks for its own label and for the other's, 1 and 2 crosswise. std::ref is needed
  // because std::thread copies its arguments; the results are read after both joins.
  std::thread a(body, 0, 1, 2, std::ref(seenA));
  std::thread b(body, 1, 2, 1, std::ref(seenB));
  a.join();
  b.join();
  for (const Seen* s : {&seenA, &seenB}) {
    EXPECT_TRUE(s->startedEmpty);
    EXPECT_TRUE(s->ownCurrent);
    EXPECT_TRUE(s->ownNode);
    EXPECT_FALSE(s->foreignNode);
  }
  EXPECT_EQ(udmCurrentModel(), nullptr);
}

}  // namespace
