/*
 * Checks lists of coded value entries, first on their own and then attached to TSET entities. A
 * list is kept in ascending order of code, compared as unsigned, and holds a code once. Operations
 * that may change the first entry take the address of the head pointer. A successful udmTsetCreate
 * takes over the list it is given and becomes the owner of its entries, while a refused one leaves
 * the list to the caller, who must free it. The TcodList tests need no model; the Tset tests run
 * on the fixture's model.
 */
#include "udm/udmtset.h"

#include <gtest/gtest.h>

#include <vector>

#include "udmfixture.h"

namespace {

using Tset = UdmModelTest;

std::vector<int32_t> codes(const _UdmTcod* head) {
  std::vector<int32_t> out;
  for (; head; head = udmTcodNext(head)) out.push_back(udmRecordInt0(head));
  return out;
}

// The vector dies when this returns, and later checks still read the values, so udmTcodNew has to
// copy them. A failed creation is reported but does not stop the test, and the result is then
// null.
_UdmTcod* entry(int32_t code, std::vector<double> values, const char* description = nullptr) {
  _UdmTcod* e = nullptr;
  EXPECT_EQ(udmTcodNew(code, description, static_cast<int32_t>(values.size()), values.data(),
                       nullptr, &e),
            UDM_OK);
  return e;
}

_UdmTcod* build(std::initializer_list<int32_t> order) {
  _UdmTcod* head = nullptr;
  // Each entry gets its own code as its single value, so a later check of the value shows which
  // entry was found. The head is passed in and written back, because an insert in front changes
  // it.
  for (int32_t code : order) udmTcodListInsert(head, entry(code, {double(code)}), &head);
  return head;
}

TEST(TcodList, InsertKeepsCodeOrderAndReplacesARepeatedCode) {
  _UdmTcod* head = build({30430, 10, 500});
  EXPECT_EQ(codes(head), (std::vector<int32_t>{10, 500, 30430}));
  const double two[2] = {1.5, 2.5};
  _UdmTcod* again = nullptr;
  ASSERT_EQ(udmTcodNew(500, "second", 2, two, nullptr, &again), UDM_OK);
  // The new entry itself takes the place of the old 500, which is why Find returns `again` and the
  // list stays three long.
  udmTcodListInsert(head, again, &head);
  EXPECT_EQ(codes(head), (std::vector<int32_t>{10, 500, 30430}));
  _UdmTcod* found = udmTcodListFind(&head, 500, 0);
  EXPECT_EQ(found, again);
  EXPECT_EQ(udmRecordInt4(found), 2);
  EXPECT_STREQ(static_cast<const char*>(udmRecordPtr16(found)), "second");
  EXPECT_EQ(udmTcodValue(found, 1), 2.5);
  EXPECT_EQ(udmTcodValue(found, 2), 0.0);  // index equal to the count
  EXPECT_EQ(udmTcodValue(found, -1), 0.0);
  // Replacing the head and inserting in front and at the end.
  udmTcodListInsert(head, entry(10, {7}), &head);
  udmTcodListInsert(head, entry(5, {}), &head);
  udmTcodListInsert(head, entry(-1, {}), &head);  // 0xffffffff sorts last
  EXPECT_EQ(codes(head), (std::vector<int32_t>{5, 10, 500, 30430, -1}));
  // The 7 shows that the entry built with value 10 was replaced.
  EXPECT_EQ(udmTcodValue(udmTcodListFind(&head, 10, 0), 0), 7.0);
  udmTcodListFree(head);
}

TEST(TcodList, FindDeleteAndCopy) {
  _UdmTcod* head = build({10, 500});
  // The misses cover the ways a sorted search can end: 5 lies before the first entry, 20 between
  // two entries and 21000 after the last.
  EXPECT_EQ(udmTcodListDelete(&head, 5), UDM_NOTFOUND);
  EXPECT_EQ(udmTcodListDelete(&head, 20), UDM_NOTFOUND);
  EXPECT_EQ(udmTcodListFind(&head, 21000, 0), nullptr);
  EXPECT_EQ(codes(head), (std::vector<int32_t>{10, 500}));
  // With the last argument 1 a missing code is created in its sorted place. Since 7 comes before
  // 10, the head moves to the new entry, which starts with count 0 and no values.
  _UdmTcod* made = udmTcodListFind(&head, 7, 1);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(head, made);
  EXPECT_EQ(udmRecordInt4(made), 0);
  EXPECT_EQ(udmTcodValues(made), nullptr);

  _UdmTcod* copy = udmTcodListCopy(head);
  EXPECT_EQ(codes(copy), (std::vector<int32_t>{7, 10, 500}));
  EXPECT_NE(copy, head);
  EXPECT_EQ(udmTcodValue(udmTcodListFind(&copy, 500, 0), 0), 500.0);

  // The first, the last and then the only remaining entry go, which sets the head to null. The
  // copy is a separate list and is freed on its own.
  EXPECT_EQ(udmTcodListDelete(&head, 7), UDM_OK);
  EXPECT_EQ(udmTcodListDelete(&head, 500), UDM_OK);
  EXPECT_EQ(codes(head), (std::vector<int32_t>{10}));
  EXPECT_EQ(udmTcodListDelete(&head, 10), UDM_OK);
  EXPECT_EQ(head, nullptr);
  EXPECT_EQ(udmTcodListDelete(&head, 10), UDM_NOTFOUND);
  udmTcodListFree(copy);
  EXPECT_EQ(udmTcodListCopy(nullptr), nullptr);
}

TEST(TcodList, ValueSettersAndNullEntries) {
  _UdmTcod* e = entry(1, {1, 2, 3});
  EXPECT_EQ(udmTcodSetValues(e, 0, nullptr), UDM_OK);
  EXPECT_EQ(udmRecordInt4(e), 0);
  EXPECT_EQ(udmTcodValues(e), nullptr);
  const double v = 9;
  EXPECT_EQ(udmTcodSetValues(e, 1, &v), UDM_OK);
  EXPECT_EQ(udmTcodValue(e, 0), 9.0);
  EXPECT_EQ(udmTcodSetDescription(e, "d"), UDM_OK);
  EXPECT_STREQ(static_cast<const char*>(udmRecordPtr16(e)), "d");
  // A null entry is accepted here but refused by the description and owner setters.
  EXPECT_EQ(udmTcodSetValues(nullptr, 1, &v), UDM_OK);
  EXPECT_EQ(udmTcodSetDescription(nullptr, "d"), UDM_BADARG);
  EXPECT_EQ(udmTcodSetOwner(nullptr, nullptr), UDM_BADARG);
  EXPECT_EQ(udmRecordInt0(nullptr), 0);
  EXPECT_EQ(udmTcodValue(nullptr, 0), 0.0);
  udmTcodFree(e);
}

TEST_F(Tset, CreateTakesTheListAndFindsCodes) {
  void* t = nullptr;
  ASSERT_EQ(udmTsetCreate(40110, 3, "material", build({30430, 10}), &t), UDM_OK);
  EXPECT_EQ(udmFindEntity(UDM_TSET, 40110, 3), t);
  EXPECT_STREQ(static_cast<_UdmTset*>(t)->description, "material");
  _UdmTcod* e = udmTsetFindCode(t, 30430, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->owner, t);
  EXPECT_EQ(udmTcodValue(e, 0), 30430.0);
  EXPECT_EQ(udmTsetFindCode(t, 21000, 0), nullptr);
  EXPECT_EQ(codes(udmTsetFirstCode(t)), (std::vector<int32_t>{10, 30430}));
  _UdmTcod* made = udmTsetFindCode(t, 21000, 1);
  ASSERT_NE(made, nullptr);
  // An entry created on demand gets its owner too, like those of the list handed to create.
  EXPECT_EQ(made->owner, t);
  EXPECT_EQ(codes(udmTsetFirstCode(t)), (std::vector<int32_t>{10, 21000, 30430}));
  EXPECT_EQ(udmTsetDeleteCode(t, 5), UDM_NOTFOUND);
  EXPECT_EQ(udmTsetDeleteCode(t, 10), UDM_OK);
  EXPECT_EQ(udmTsetDeleteCode(nullptr, 10), UDM_BADARG);
  EXPECT_EQ(udmTsetCreate(0, 1, "bad", nullptr, &t), UDM_BADARG);
  // The failed create also overwrites the handle, so `t` no longer leads to the entity made above.
  EXPECT_EQ(t, nullptr);
}

TEST_F(Tset, LabelZeroAndRenumbering) {
  void* t = nullptr;
  ASSERT_EQ(udmTsetCreate(40800, 4, nullptr, nullptr, &t), UDM_OK);
  ASSERT_EQ(udmTsetCreate(40800, 0, nullptr, nullptr, &t), UDM_OK);
  // A second argument of 0 asks for a number; with 4 in use the entity gets 5.
  EXPECT_EQ(udmEntitySubId(t), 5);
  EXPECT_EQ(udmTsetFindCode(t, 21000, 0), nullptr);

  // Renumber flag clear: a taken key is refused and the list stays the caller's.
  _UdmTcod* list = build({1});
  EXPECT_EQ(udmTsetCreate(40800, 4, nullptr, list, &t), UDM_KEY_IN_USE);
  EXPECT_EQ(t, nullptr);
  udmTcodListFree(list);

  model_->flags |= UDM_MODEL_RENUMBER;
  ASSERT_EQ(udmTsetCreate(40900, 3, nullptr, nullptr, &t), UDM_OK);
  EXPECT_EQ(udmEntitySubId(t), 3);
  // Key 3 is taken, so the entity gets 4 and its 21000 entry records the number asked for. build()
  // gave that entry the value 21000.0, so the 3.0 below proves it was replaced.
  ASSERT_EQ(udmTsetCreate(40900, 3, nullptr, build({21000}), &t), UDM_OK);
  EXPECT_EQ(udmEntitySubId(t), 4);
  _UdmTcod* mark = udmTsetFindCode(t, 21000, 0);
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(udmRecordInt4(mark), 1);
  EXPECT_EQ(udmTcodValue(mark, 0), 3.0);
  EXPECT_EQ(udmRecordPtr16(mark), nullptr);
  // Not renumbered with the flag set: a stale 21000 entry is removed.
  ASSERT_EQ(udmTsetCreate(40900, 9, nullptr, build({21000, 7}), &t), UDM_OK);
  EXPECT_EQ(codes(udmTsetFirstCode(t)), (std::vector<int32_t>{7}));
}

TEST_F(Tset, CopyDuplicatesDescriptionAndList) {
  void* a = nullptr;
  void* b = nullptr;
  ASSERT_EQ(udmTsetCreate(40110, 1, "source", build({1, 2}), &a), UDM_OK);
  ASSERT_EQ(udmTsetCreate(40110, 2, "target", build({3}), &b), UDM_OK);
  ASSERT_EQ(udmTsetCopy(b, a), UDM_OK);
  EXPECT_STREQ(static_cast<_UdmTset*>(b)->description, "source");
  EXPECT_EQ(codes(udmTsetFirstCode(b)), (std::vector<int32_t>{1, 2}));
  EXPECT_NE(udmTsetFirstCode(b), udmTsetFirstCode(a));
  // The copied entries belong to the destination, not to the entity they came from.
  EXPECT_EQ(udmTsetFirstCode(b)->owner, b);
  EXPECT_EQ(udmEntitySubId(b), 2);  // the key stays the destination's
  EXPECT_EQ(udmTsetCopy(b, nullptr), UDM_BADARG);
  ASSERT_EQ(udmTsetSetCodes(b, nullptr), UDM_OK);
  EXPECT_EQ(udmTsetFirstCode(b), nullptr);
  EXPECT_EQ(udmTsetSetCodes(nullptr, nullptr), UDM_BADARG);
}

}  // namespace
