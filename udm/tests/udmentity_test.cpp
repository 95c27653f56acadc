/*
 * Checks the create, set, copy, init and delete calls of the entity types against a live model.
 * One table-driven test records the change announcements of many operations and compares them, in
 * order, with expected masks; the others read the records back, through accessors or by casting to
 * the record structs. Much of the checking concerns ownership: group texts, node arrays and blob
 * cells must be copied, shared or dropped by the right rule. The small make helpers build subjects
 * with known field values that later expectations rely on.
 */
#include "udm/udmentity.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/vekmem.h"
#include "udmfixture.h"

namespace {

using Entity = UdmModelTest;

// Marks the announcement sent ahead of a change. In the case table a change is a pair: the mask
// with this bit, then the same mask without it.
constexpr int32_t B = UDM_EV_BEFORE;

// Makes a triangle on nodes 1, 2 and 3 with the given group, which may be null. EXPECT doesn't
// stop the test, so a failed create shows up as a failure here and a null return to the caller.
void* makeTri(int32_t label, const char* group = "g") {
  void* r = nullptr;
  EXPECT_EQ(udmTri3Create(label, 1, 2, 3, 4, group, 40800, 1, 1, 2, 3, &r), UDM_OK);
  return r;
}

// The node gets mesh size 0.5 and coordinates 1, 2, 3, so the cases that write 4, 5, 6 or 7, 8, 9
// really change it.
void* makeNode(int32_t label) {
  void* r = nullptr;
  EXPECT_EQ(udmNodeCreate(label, 0, 1, 0, 0.5, 1, 2, 3, &r), UDM_OK);
  return r;
}

// Builds the code entry first and hands it to the new set, from where it is reached again through
// udmTsetFirstCode. The entry has code 10 with one value; the lookup case depends on that code
// being present.
void* makeTset(int32_t type, int32_t label) {
  _UdmTcod* e = nullptr;
  const double v = 1;
  EXPECT_EQ(udmTcodNew(10, nullptr, 1, &v, nullptr, &e), UDM_OK);
  void* r = nullptr;
  EXPECT_EQ(udmTsetCreate(type, label, "set", e, &r), UDM_OK);
  return r;
}

// One operation, the masks it must announce (each with the operation's record), in order.
struct AnnounceCase {
  std::string name;
  std::function<void*()> prepare;           // returns the subject record (made unheard)
  std::function<void*(void*)> operate;      // returns the record the announcements name
  std::vector<int32_t> masks;
};

// All cases run in turn on the same model, so each subject needs a label of its own within its
// type. Some cases also use records left by earlier ones: the triangle copy reads triangle 12 and
// the set copy reads set 5, so order matters.
TEST_F(Entity, EachOperationMakesExactlyItsAnnouncements) {
  const int32_t tri = udmTypeBit(UDM_TRI3);
  const int32_t tet = udmTypeBit(UDM_TET4);
  const int32_t nodeBit = udmTypeBit(UDM_NODE);
  const int32_t tsetBit = udmTypeBit(UDM_TSET);
  const int32_t lyer = udmTypeBit(UDM_LYER);
  const int32_t ndbc = udmTypeBit(UDM_NDBC);
  // The union of the field kinds of a triangle. Set-all, init and copy announce this whole mask,
  // while a single setter announces just its own kind.
  const int32_t elem = udmAllFieldKinds(UDM_TRI3);
  const int32_t six[6] = {1, 2, 3, 4, 5, 6};
  const double m16[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  auto none = [] { return static_cast<void*>(nullptr); };
  // Adapts an operation that works on the subject, so that the subject itself is the record the
  // announcements must name. The operation is captured by value because the argument is gone by
  // the time the case runs.
  auto same = [](auto op) { return [op](void* r) { op(r); return r; }; };

  const std::vector<AnnounceCase> cases = {
      {"tri3 create", none,
       [](void*) { return makeTri(10); }, {tri | UDM_EV_CREATED}},
      {"wedg create is heard as tet4", none,
       [&](void*) {
         // The expected mask carries the TET4 type bit, so a subscriber to tetrahedra also hears
         // about wedges.
         void* r = nullptr;
         udmWedgCreate(11, 0, 0, 0, 0, nullptr, 0, 0, six, &r);
         return r;
       },
       {tet | UDM_EV_CREATED}},
      {"tri3 set all", [] { return makeTri(12); },
       same([](void* r) { udmTri3SetAll(r, 0, 5, 6, 7, "h", 40801, 2, 4, 5, 6); }),
       {tri | B | elem, tri | elem}},
      {"tri3 init", [] { return makeTri(13, nullptr); }, same([](void* r) { udmTri3Init(r); }),
       {tri | B | elem, tri | elem}},
      {"tri3 copy", [] { return makeTri(14); },
       same([](void* r) { udmTri3Copy(r, udmFindEntity(UDM_TRI3, 12, 0)); }),
       {tri | B | elem, tri | elem}},
      {"tri3 group", [] { return makeTri(15); }, same([](void* r) { udmTri3SetGroup(r, "x"); }),
       {tri | B | UDM_EV_GROUP, tri | UDM_EV_GROUP}},
      {"tri3 null group keeps the old one silently", [] { return makeTri(16); },
       same([](void* r) { udmTri3SetGroup(r, nullptr); }), {}},
      {"tri3 tset", [] { return makeTri(17); },
       same([](void* r) { udmTri3SetTset(r, 1, 2); }),
       {tri | B | UDM_EV_TSET, tri | UDM_EV_TSET}},
      {"tri3 clear tset", [] { return makeTri(18); },
       same([](void* r) { udmTri3ClearTset(r); }),
       {tri | B | UDM_EV_TSET, tri | UDM_EV_TSET}},
      {"colour of the header", [] { return makeTri(19); },
       same([](void* r) { udmEntSetColour(udmEntityOfRecord(r), 9); }),
       {tri | B | UDM_EV_COLOUR, tri | UDM_EV_COLOUR}},
      {"layer of the header", [] { return makeTri(20); },
       same([](void* r) { udmEntSetLayer(udmEntityOfRecord(r), 9); }),
       {tri | B | UDM_EV_LAYER, tri | UDM_EV_LAYER}},
      {"enabled flag is a display change", [] { return makeTri(21); },
       same([](void* r) { udmEntSetEnabled(udmEntityOfRecord(r), 1); }),
       {tri | B | UDM_EV_DISPLAY, tri | UDM_EV_DISPLAY}},
      {"label on", [] { return makeTri(22); },
       same([](void* r) { udmEntSetLabelOn(udmEntityOfRecord(r), 0); }),
       {tri | B | UDM_EV_LABELON, tri | UDM_EV_LABELON}},
      {"delete", [] { return makeTri(23); }, same([](void* r) { udmDeleteEntity(r); }),
       {tri | UDM_EV_DELETED}},
      {"node coordinates", [] { return makeNode(1); },
       same([](void* r) {
         // Moving the node is announced as a data change alone, unlike set-all in the next case,
         // which announces the full set of node field kinds.
         const double p[3] = {4, 5, 6};
         udmNodeSetCoords(r, p);
       }),
       {nodeBit | B | UDM_EV_DATA, nodeBit | UDM_EV_DATA}},
      {"node set all", [] { return makeNode(2); },
       same([](void* r) { udmNodeSetAll(r, 1, 2, 3, 0.1, 7, 8, 9); }),
       {nodeBit | B | udmAllFieldKinds(UDM_NODE), nodeBit | udmAllFieldKinds(UDM_NODE)}},
      {"tset create", none, [](void*) { return makeTset(40110, 1); },
       {tsetBit | UDM_EV_CREATED}},
      {"tset new code", [] { return makeTset(40110, 2); },
       same([](void* r) { udmTsetFindCode(r, 77, 1); }),
       {tsetBit | B | UDM_EV_DATA, tsetBit | UDM_EV_DATA}},
      {"tset existing code is a plain lookup", [] { return makeTset(40110, 3); },
       same([](void* r) { udmTsetFindCode(r, 10, 1); }), {}},
      {"owned tcod values are a data change of the set", [] { return makeTset(40110, 4); },
       same([](void* r) {
         // The call is given the code entry and not the set, yet the announcements must name the
         // set record, so the entry has to lead back to its owner.
         const double v[2] = {1, 2};
         udmTcodSetValues(udmTsetFirstCode(r), 2, v);
       }),
       {tsetBit | B | UDM_EV_DATA, tsetBit | UDM_EV_DATA}},
      {"tset description", [] { return makeTset(40110, 5); },
       same([](void* r) { udmTsetSetDescription(r, "d"); }),
       {tsetBit | B | UDM_EV_NAME, tsetBit | UDM_EV_NAME}},
      {"tset copy", [] { return makeTset(40110, 6); },
       same([](void* r) { udmTsetCopy(r, udmFindEntity(UDM_TSET, 40110, 5)); }),
       {tsetBit | B | UDM_EV_NAME | UDM_EV_DATA, tsetBit | UDM_EV_NAME | UDM_EV_DATA}},
      {"lyer attributes", [] {
         // Created before the recorder exists, so the creation of the layer doesn't count among
         // the expected masks.
         void* r = nullptr;
         udmLyerCreate(1, "l", 1, 1, &r);
         return r;
       },
       same([](void* r) {
         // One attribute pointer is enough; the three null ones stand for attributes that are not
         // being set.
         const int on = 0;
         udmLyerSetTypeAttributes(r, UDM_NODE, &on, nullptr, nullptr, nullptr);
       }),
       {lyer | B | UDM_EV_DATA, lyer | UDM_EV_DATA}},
      {"ndbc matrix", [] {
         // Starts without a matrix, so the operation adds one where there was none.
         void* r = nullptr;
         udmNdbcCreate(1, 0, 0, 0, 0, 40104, 1, 5, nullptr, &r);
         return r;
       },
       same([&](void* r) { udmNdbcSetMatrix(r, m16); }),
       {ndbc | B | UDM_EV_DATA, ndbc | UDM_EV_DATA}},
      {"blob operations are silent", none,
       [](void*) {
         // Runs a blob through creation, a cell change, a new description and deletion, none of
         // which may be heard. The pointer returned is to a deleted record, but with an empty mask
         // list it enters no expectation.
         void* r = nullptr;
         udmBlobCreate(5, 1, "b", 1, 1, 1, 1, nullptr, nullptr, nullptr, &r);
         udmBlobSetString(r, 0, 0, "s");
         udmBlobSetDescription(r, "c");
         udmDeleteEntity(r);
         return r;
       },
       {}},
  };

  for (const AnnounceCase& c : cases) {
    // The subject must be made before the recorder, or its creation would be heard and the
    // comparison would fail.
    void* subject = c.prepare();
    Recorder rec;
    // For the create cases the record doesn't exist until now, which is why the operation returns
    // the pointer to compare with.
    void* named = c.operate(subject);
    std::vector<Announcement> expected;
    for (int32_t m : c.masks) expected.push_back({m, named});
    // Compares the whole sequence, so a missing, extra or swapped announcement fails, as does one
    // that names another record. The case name tells which row it was.
    EXPECT_EQ(rec.take(), expected) << c.name;
  }
}

// A subscriber to one field kind hears a set-all once before and once after the change, because
// the announced mask includes its kind.
TEST_F(Entity, SetAllReachesANarrowSubscriberTwice) {
  void* r = makeTri(1);
  Recorder colour(udmTypeBit(UDM_TRI3) | UDM_EV_COLOUR);
  // Same field kind but another entity type, so a match on the kind alone would wrongly reach this
  // one.
  Recorder nodes(udmTypeBit(UDM_NODE) | UDM_EV_COLOUR);
  ASSERT_EQ(udmTri3SetAll(r, 0, 1, 2, 3, "g", 1, 1, 1, 2, 3), UDM_OK);
  // Has to be an ASSERT, since the next lines index the two entries.
  ASSERT_EQ(colour.heard.size(), 2u);
  EXPECT_EQ(colour.heard[0].mask & UDM_EV_BEFORE, UDM_EV_BEFORE);
  EXPECT_EQ(colour.heard[1].mask & UDM_EV_BEFORE, 0);
  EXPECT_TRUE(nodes.heard.empty());
}

// The numbers in the accessor names are offsets into the record: the set type is at 0, its label
// at 4, and the type's own fields start at 8. Reading known values back this way ties the
// accessors to the record layout, so moving a field in a record breaks this test.
TEST_F(Entity, ElementRecordsThroughTheAccessors) {
  void* t = nullptr;
  ASSERT_EQ(udmTet4Create(3, 1, 2, 300, 4, "grp", 40800, 6, 11, 12, 13, 14, &t), UDM_OK);
  const _UdmEntHeader* h = udmEntityOfRecord(t);
  EXPECT_EQ(udmEntLabelOn(h), 1);
  EXPECT_EQ(h->layer, 2);
  // 300 doesn't fit in eight bits, so a colour cut to one byte would read back as 44.
  EXPECT_EQ(udmEntColour(h), 300);
  EXPECT_EQ(udmEntDisplay(h), 4);
  EXPECT_EQ(udmRecordInt0(t), 40800);
  EXPECT_EQ(udmRecordInt4(t), 6);
  EXPECT_EQ(udmRecordInt8(t), 11);
  EXPECT_EQ(udmRecordInt12(t), 12);
  // The array view starts at the first node, so index 3 is the fourth node label, 14.
  EXPECT_EQ(udmRecordArray8(t)[3], 14);
  EXPECT_EQ(udmRecordArray8(nullptr), nullptr);

  void* d = nullptr;
  ASSERT_EQ(udm1DetCreate(4, 0, 0, 0, 0, nullptr, 40900, 1, 21, 22, &d), UDM_OK);
  EXPECT_EQ(udmRecordInt8(d), 21);
  EXPECT_EQ(udmRecordInt12(d), 22);

  // Sixteen different values, so that reading 16 at index 15 shows the matrix arrived to its end
  // and in order.
  const double m16[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  void* n = nullptr;
  ASSERT_EQ(udmNdbcCreate(1, 0, 0, 0, 0, 40104, 2, 77, m16, &n), UDM_OK);
  EXPECT_EQ(udmRecordInt8(n), 77);
  ASSERT_NE(udmRecordPtr16(n), nullptr);
  EXPECT_EQ(static_cast<const double*>(udmRecordPtr16(n))[15], 16.0);
  // A null matrix removes the stored one rather than leaving it as it was.
  ASSERT_EQ(udmNdbcSetMatrix(n, nullptr), UDM_OK);
  EXPECT_EQ(udmRecordPtr16(n), nullptr);

  void* s = nullptr;
  // The call takes the kind, 1, before the label, 99, while the record holds them the other way
  // round. Swapping either side would exchange the two values read below.
  ASSERT_EQ(udmSubcCreate(1, 0, 0, 0, 0, 40130, 3, 1, 99, nullptr, &s), UDM_OK);
  EXPECT_EQ(udmRecordInt8(s), 99);   // referred label first in the record
  EXPECT_EQ(udmRecordInt12(s), 1);   // then the referred-by kind (SURF)
  EXPECT_EQ(udmRecordPtr16(s), nullptr);

  void* node = nullptr;
  ASSERT_EQ(udmNodeCreate(9, 0, 0, 0, 0.25, 1.5, -2, 3, &node), UDM_OK);
  EXPECT_EQ(static_cast<_UdmNode*>(node)->meshSize, 0.25);
  EXPECT_EQ(udmNodeX(node), 1.5);
  EXPECT_EQ(udmNodeY(node), -2.0);
  EXPECT_EQ(udmNodeZ(node), 3.0);
  // Reading a coordinate of a null node gives 0, whereas setting coordinates from a null array is
  // refused with UDM_BADARG.
  EXPECT_EQ(udmNodeX(nullptr), 0.0);
  EXPECT_EQ(udmNodeSetCoords(node, nullptr), UDM_BADARG);
  ASSERT_EQ(udmNodeInit(node), UDM_OK);
  // Init does not clear everything to zero: the mesh size gets a small positive default, while the
  // coordinates go to 0.
  EXPECT_EQ(static_cast<_UdmNode*>(node)->meshSize, 0.00001);
  EXPECT_EQ(udmNodeX(node), 0.0);
  // One tetrahedron was created above, with set type 40800, so the count is 1 and the query for
  // the other type finds nothing.
  EXPECT_EQ(udmCountPartTets(), 1);
  EXPECT_EQ(udmHasTetOfTsetType(40800), 1);
  EXPECT_EQ(udmHasTetOfTsetType(50400), 0);
}

// What a null group means depends on the type: a triangle keeps its old group, a tetrahedron loses
// it. Code that treats the element types alike has to allow for this.
TEST_F(Entity, GroupReferenceRules) {
  void* tri = makeTri(1, "old");
  ASSERT_EQ(udmTri3SetGroup(tri, nullptr), UDM_OK);
  EXPECT_STREQ(static_cast<_UdmTri3*>(tri)->group, "old");
  void* noGroup = makeTri(2, nullptr);
  EXPECT_EQ(static_cast<_UdmTri3*>(noGroup)->group, nullptr);
  // Copy takes the source's group, also when it has none.
  ASSERT_EQ(udmTri3Copy(tri, noGroup), UDM_OK);
  EXPECT_EQ(static_cast<_UdmTri3*>(tri)->group, nullptr);
  // Copy brings over the fields but not the key, so the target still answers to its own label.
  EXPECT_EQ(udmEntityLabel(tri), 1);

  void* tet = nullptr;
  ASSERT_EQ(udmTet4Create(3, 0, 0, 0, 0, "old", 0, 0, 1, 2, 3, 4, &tet), UDM_OK);
  ASSERT_EQ(udmTet4SetGroup(tet, nullptr), UDM_OK);
  EXPECT_EQ(static_cast<_UdmTet4*>(tet)->group, nullptr);
  // Both arguments are valid records, so it is the mismatch of types that is refused.
  EXPECT_EQ(udmTri3Copy(tri, tet), UDM_BADARG);  // records of different types
  EXPECT_EQ(udmTri3SetAll(nullptr, 0, 0, 0, 0, nullptr, 0, 0, 0, 0, 0), UDM_BADARG);
}

// Empty groups are one shared text: setting, copying, replacing and deleting records that hold
// it must never free it nor leave a record without its own copy of a real group.
TEST_F(Entity, EmptyGroupsShareOneText) {
  void* a = nullptr;
  void* b = nullptr;
  ASSERT_EQ(udmTet4Create(1, 0, 0, 0, 0, "", 0, 0, 1, 2, 3, 4, &a), UDM_OK);
  ASSERT_EQ(udmTet4Create(2, 0, 0, 0, 0, "", 0, 0, 1, 2, 3, 4, &b), UDM_OK);
  void* tri = makeTri(3, "");
  void* inte = nullptr;
  ASSERT_EQ(udmInteCreate(4, 0, 0, 0, 0, "", 0, 0, 0, nullptr, &inte), UDM_OK);
  void* det = nullptr;
  ASSERT_EQ(udm1DetCreate(5, 0, 0, 0, 0, "", 0, 0, 1, 2, &det), UDM_OK);
  auto* ta = static_cast<_UdmTet4*>(a);
  auto* tb = static_cast<_UdmTet4*>(b);
  // The checks below compare this address and not the characters. Two separate empty texts would
  // pass a string comparison and still break the sharing.
  const char* shared = ta->group;
  ASSERT_NE(shared, nullptr);
  EXPECT_STREQ(shared, "");
  EXPECT_EQ(tb->group, shared);
  EXPECT_EQ(static_cast<_UdmTri3*>(tri)->group, shared);
  EXPECT_EQ(static_cast<_UdmInte*>(inte)->group, shared);
  EXPECT_EQ(static_cast<_Udm1Det*>(det)->group, shared);

  // A real group replaces the shared text with an owned copy, and back.
  ASSERT_EQ(udmTet4SetGroup(a, "grp"), UDM_OK);
  EXPECT_STREQ(ta->group, "grp");
  ASSERT_EQ(udmTet4Copy(b, a), UDM_OK);
  EXPECT_STREQ(tb->group, "grp");
  // Equal text at a different address: the copy owns its group, so changing or deleting one record
  // leaves the other's text intact.
  EXPECT_NE(tb->group, ta->group);
  // Going back to the empty group must return to the same shared address, not to a fresh empty
  // text.
  ASSERT_EQ(udmTet4SetGroup(a, ""), UDM_OK);
  EXPECT_EQ(ta->group, shared);
  ASSERT_EQ(udmTet4Copy(b, a), UDM_OK);
  EXPECT_EQ(tb->group, shared);
  ASSERT_EQ(udmTri3SetAll(tri, 0, 0, 0, 0, "t", 0, 0, 1, 2, 3), UDM_OK);
  EXPECT_STREQ(static_cast<_UdmTri3*>(tri)->group, "t");
  ASSERT_EQ(udmInteSetGroup(inte, nullptr), UDM_OK);
  EXPECT_EQ(static_cast<_UdmInte*>(inte)->group, nullptr);

  // Deleting holders of the shared text leaves it to the others; the model's close frees the
  // rest.
  ASSERT_EQ(udmDeleteEntity(a), UDM_OK);
  ASSERT_EQ(udmDeleteEntity(det), UDM_OK);
  // Record b is read after two other holders were deleted. If deletion freed the shared text, this
  // would read released memory.
  EXPECT_EQ(tb->group, shared);
  EXPECT_STREQ(tb->group, "");
}

// The capacity is the node count rounded up to a multiple of eight: 8 nodes fit in 8 entries,
// while 9 need 16.
TEST_F(Entity, InteNodeArrayGrowsInStepsOfEight) {
  const int32_t nine[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const int32_t eight[8] = {8, 7, 6, 5, 4, 3, 2, 1};
  void* small = nullptr;
  ASSERT_EQ(udmInteCreate(1, 0, 0, 0, 0, nullptr, 0, 0, 8, eight, &small), UDM_OK);
  EXPECT_EQ(static_cast<_UdmInte*>(small)->nodeCapacity, 8);
  void* big = nullptr;
  ASSERT_EQ(udmInteCreate(2, 0, 0, 0, 0, "g", 40800, 1, 9, nine, &big), UDM_OK);
  const auto* b = static_cast<_UdmInte*>(big);
  EXPECT_EQ(udmRecordInt8(big), 9);
  EXPECT_EQ(b->nodeCapacity, 16);
  // Entries between the count and the capacity must be zero, here indexes 9 to 15.
  for (int i = 9; i < 16; ++i) EXPECT_EQ(b->nodes[i], 0) << i;

  // The target had room for 8 nodes, so the copy has to enlarge its array before nine labels fit.
  ASSERT_EQ(udmInteCopy(small, big), UDM_OK);
  const auto* s = static_cast<_UdmInte*>(small);
  EXPECT_EQ(s->nodeCount, 9);
  EXPECT_EQ(s->nodeCapacity, 16);
  EXPECT_EQ(s->nodes[8], 9);
  EXPECT_EQ(s->nodes[15], 0);
  EXPECT_STREQ(s->group, "g");
  EXPECT_NE(s->nodes, b->nodes);

  // Fewer nodes keep the array, cleared beyond the count.
  ASSERT_EQ(udmInteSetAll(small, 0, 0, 0, 0, nullptr, 0, 0, 2, eight), UDM_OK);
  EXPECT_EQ(s->nodeCapacity, 16);
  EXPECT_EQ(s->nodes[1], 7);
  EXPECT_EQ(s->nodes[2], 0);
  EXPECT_EQ(s->group, nullptr);
  // A positive count without labels stores no nodes.
  ASSERT_EQ(udmInteSetAll(small, 0, 0, 0, 0, nullptr, 0, 0, 4, nullptr), UDM_OK);
  EXPECT_EQ(s->nodeCount, 0);
  ASSERT_EQ(udmInteSetTsetLabel(small, 12), UDM_OK);
  EXPECT_EQ(udmRecordInt4(small), 12);
}

// The columns per struct are one string, two ints and three doubles. A cell's index is the struct
// times the columns of its kind plus the column.
TEST_F(Entity, BlobCells) {
  const char* names[3] = {"a", "b", "c"};
  void* r = nullptr;
  ASSERT_EQ(udmBlobCreate(60, 7, "table", 0, 1, 2, 3, names, names, names, &r), UDM_OK);
  // The blob is found under sub id 1 although 7 was passed, so the second argument is not part of
  // its key. That is also why label 60 with 8 counts as in use below.
  EXPECT_EQ(udmFindEntity(UDM_BLOB, 60, 1), r);
  EXPECT_EQ(udmFindEntity(UDM_BLOB, 60, 7), nullptr);
  EXPECT_EQ(udmNextFreeLabel(UDM_BLOB, 60), 1);
  void* second = nullptr;
  EXPECT_EQ(udmBlobCreate(60, 8, "again", 0, 0, 0, 0, nullptr, nullptr, nullptr, &second),
            UDM_KEY_IN_USE);
  EXPECT_EQ(udmBlobCreate(0, 8, "bad", 0, 0, 0, 0, nullptr, nullptr, nullptr, &second),
            UDM_BADARG);
  auto* b = static_cast<_UdmBlob*>(r);
  EXPECT_STREQ(b->intNames[1], "b");
  EXPECT_STREQ(b->doubleNames[2], "c");

  // Struct 2, column 1 is index 2 * 3 + 1 = 7. Writing it makes an array of 14 doubles and raises
  // the struct count to 3, the number needed to include struct 2.
  EXPECT_EQ(udmBlobSetDouble(r, 2, 1, 0.5), UDM_OK);
  EXPECT_EQ(b->doubleLen, 14);
  EXPECT_EQ(b->doubles[7], 0.5);
  EXPECT_EQ(b->structCount, 3);
  // With two int columns the valid ones are 0 and 1. A negative struct index is refused with the
  // same status.
  EXPECT_EQ(udmBlobSetInt(r, 0, 2, 1), UDM_BADCOLUMN);
  EXPECT_EQ(udmBlobSetInt(r, -1, 0, 1), UDM_BADCOLUMN);
  // The struct count still rises to 5, because struct 4 was addressed, so the count can exceed
  // what the arrays hold.
  EXPECT_EQ(udmBlobSetInt(r, 4, 1, 0), UDM_OK);  // empty value: no cell made
  EXPECT_EQ(b->ints, nullptr);
  EXPECT_EQ(b->structCount, 5);
  EXPECT_EQ(udmBlobSetInt(r, 0, 0, 3), UDM_OK);
  EXPECT_EQ(b->intLen, 1);
  EXPECT_EQ(udmBlobSetString(r, 1, 0, "x"), UDM_OK);
  // A null text empties the cell again. The slot itself remains and reads as null.
  EXPECT_EQ(udmBlobSetString(r, 1, 0, nullptr), UDM_OK);
  EXPECT_EQ(b->strings[1], nullptr);
  EXPECT_EQ(udmBlobSetString(r, 0, 0, "keep"), UDM_OK);

  void* copy = nullptr;
  ASSERT_EQ(udmBlobCreate(61, 1, nullptr, 0, 0, 0, 0, nullptr, nullptr, nullptr, &copy), UDM_OK);
  // The target was made with no columns and no description, so everything checked below came from
  // the copy. Texts are duplicated, so the two blobs don't share a string.
  ASSERT_EQ(udmBlobCopy(copy, r), UDM_OK);
  auto* c = static_cast<_UdmBlob*>(copy);
  EXPECT_EQ(c->structCount, 5);
  EXPECT_STREQ(c->strings[0], "keep");
  EXPECT_NE(c->strings[0], b->strings[0]);
  EXPECT_EQ(c->doubles[7], 0.5);
  EXPECT_EQ(c->ints[0], 3);
  EXPECT_STREQ(c->description, "table");
}

// A layer keeps one packed 32-bit word per entity type it covers, and the tests below read the
// words bit by bit.
TEST_F(Entity, LayerSlotsAndFlags) {
  void* l = nullptr;
  ASSERT_EQ(udmLyerCreate(2, "base", 1, 0, &l), UDM_OK);
  const _UdmEntHeader* h = udmEntityOfRecord(l);
  EXPECT_EQ(h->typeByte & kUdmFlag6, kUdmFlag6);  // visible
  EXPECT_EQ(h->typeByte & kUdmFlag7, 0);          // label on
  EXPECT_EQ(udmRecordEnabled(l), 0);
  const auto* r = static_cast<_UdmLyer*>(l);
  EXPECT_EQ(r->slot[0], 4u | 0xc0u);
  const int on = 1, off = 0, colour = 0x1234, display = 0x1ff;
  // Neither type has a slot in the layer, so the call must fail before anything is written.
  EXPECT_EQ(udmLyerSetTypeAttributes(l, UDM_CTPL, &on, &on, &colour, &display), UDM_BADTYPE);
  EXPECT_EQ(udmLyerSetTypeAttributes(l, 25, &on, &on, &colour, &display), UDM_BADTYPE);
  // The display 0x1ff is cut to its low byte, 0xff, and placed at bit 8; the colour 0x1234 goes in
  // at bit 16. The word becomes 0x1234ff52. The null pointer leaves its attribute alone, so bit
  // 0x40 stays set.
  ASSERT_EQ(udmLyerSetTypeAttributes(l, UDM_WEDG, &off, nullptr, &colour, &display), UDM_OK);
  EXPECT_EQ(udmLyerSlotIndex(UDM_WEDG), 12);
  EXPECT_EQ(r->slot[12], 18u | 0x40u | (0xffu << 8) | (0x1234u << 16));
  EXPECT_EQ(udmLyerTypeSlot(l, UDM_WEDG), &r->slot[12]);
  ASSERT_EQ(udmLyerSetName(l, nullptr), UDM_OK);
  EXPECT_STREQ(r->name, "base");
  char* name = r->name;  // init does not release owned storage
  ASSERT_EQ(udmLyerInit(l), UDM_OK);
  // Init set the name pointer to null without freeing the text, so the pointer saved before the
  // call is the one way left to release it.
  vekFree(name);
  EXPECT_EQ(r->name, nullptr);
  // Colour and display are gone from the slot, which is back to 0x52.
  EXPECT_EQ(r->slot[12], 18u | 0x40u);
  EXPECT_EQ(h->typeByte & (kUdmFlag6 | kUdmFlag7), 0);
  ASSERT_EQ(udmLyerSetName(l, "fresh"), UDM_OK);
}

TEST_F(Entity, LocsCtplTextAndStlr) {
  // The other fourteen entries are zero, as the language fills the rest of a partly initialised
  // array.
  const double m16[16] = {0, 1};
  void* locs = nullptr;
  // The expressions come to 0 and 2. The record then reads as not enabled, and its display as 1,
  // half of the 2 passed in.
  ASSERT_EQ(udmLocsCreate(1, "plane", 1, 2 & 1, 2 & 510, 0, 5, m16, &locs), UDM_OK);
  EXPECT_EQ(udmRecordEnabled(locs), 0);
  EXPECT_EQ(udmEntDisplay(udmEntityOfRecord(locs)), 1);
  EXPECT_EQ(static_cast<_UdmLocs*>(locs)->matrix[1], 1.0);

  void* ctpl = nullptr;
  ASSERT_EQ(udmCtplCreate(1, "cut", 1, 1, 2, 3, 4, &ctpl), UDM_OK);
  EXPECT_EQ(static_cast<_UdmCtpl*>(ctpl)->plane[3], 4.0);
  EXPECT_EQ(udmCtplSetPlane(ctpl, nullptr), UDM_BADARG);

  const double start[3] = {1, 2, 3};
  void* text = nullptr;
  // A null end point is stored as zeros instead of being refused.
  ASSERT_EQ(udmTextCreate(1, 0, 0, 0, "hello", 12, "mono", start, nullptr, &text), UDM_OK);
  const auto* t = static_cast<_UdmText*>(text);
  EXPECT_STREQ(t->text, "hello");
  EXPECT_STREQ(t->font, "mono");
  EXPECT_EQ(t->size, 12);
  EXPECT_EQ(t->start[2], 3.0);
  EXPECT_EQ(t->end[0], 0.0);

  // Three facets of nine reals each make 27.
  std::vector<double> facets(27, 1.0);
  void* stl = nullptr;
  ASSERT_EQ(udmStlrCreate(1, 0, 0, 0, 0, 1, 1, 0.1, 3, facets.data(), &stl), UDM_OK);
  EXPECT_EQ(static_cast<_UdmStlr*>(stl)->facetCount, 3);
  // A count without facet data stores none: the count becomes 0 and the old array is dropped, the
  // same rule as for the INTE nodes.
  ASSERT_EQ(udmStlrSetAll(stl, 0, 0, 0, 0, 1, 1, 0.1, 2, nullptr), UDM_OK);
  EXPECT_EQ(static_cast<_UdmStlr*>(stl)->facetCount, 0);
  EXPECT_EQ(static_cast<_UdmStlr*>(stl)->facets, nullptr);

  // The geometry kernel builds nothing, so curves carry no geometry.
  void* curve = nullptr;
  ASSERT_EQ(udmCurvCreate(1, 0, 0, 0, 0, 1, 1, 0.2, nullptr, nullptr, &curve), UDM_OK);
  // Starts as a non-null dummy, so that finding null afterwards proves the call wrote to it.
  UdmGeom g = reinterpret_cast<UdmGeom>(1);
  EXPECT_EQ(UdmStubNullOut(0.5, &g), 0);
  EXPECT_EQ(g, nullptr);
}

}  // namespace
