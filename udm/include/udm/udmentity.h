// Per-type entity operations: create, set all, init, destroy, copy and field setters, each
// announcing its changes to the model's subscribers. Create operations give the record through
// `record` (which may be null); a label of 0 takes the next free label of the type.
#pragma once

#include <cstdint>

#include "udm/udmmodel.h"
#include "udm/udmrecord.h"
#include "udm/udmtset.h"

// Change kinds a composite operation (set all, init, copy) announces for a type.
int32_t udmAllFieldKinds(int type);

// COLR
UdmStatus udmColrCreate(int32_t label, const char* name, double red, double green, double blue,
                        void** record);
// A composite change: what subscribers hear is the set of kinds udmAllFieldKinds gives for the
// type. The same holds for the other init, set all and copy operations, BLOB aside.
UdmStatus udmColrInit(void* record);
// Takes the header block, while the other operations on an existing entity take the record that
// begins 16 bytes after it. From a record, udmEntityOfRecord gives the block. The block has a type
// of its own, but a record is a void*, so a block passed where a record is wanted still compiles.
UdmStatus udmColrDestroy(_UdmEntHeader* block);
// The destination comes first. Both handles are untyped, so the compiler catches neither swapped
// arguments nor a record of another entity type.
UdmStatus udmColrCopy(void* destination, const void* source);
UdmStatus udmColrSetName(void* record, const char* name);
UdmStatus udmColrSetRgb(void* record, double red, double green, double blue);

// LYER: header flag 6 is the layer's visible flag, flag 7 its label-on flag.
UdmStatus udmLyerCreate(int32_t label, const char* name, int visible, int labelOn, void** record);
UdmStatus udmLyerInit(void* record);
UdmStatus udmLyerDestroy(_UdmEntHeader* block);
UdmStatus udmLyerCopy(void* destination, const void* source);
UdmStatus udmLyerSetName(void* record, const char* name);
// The order here is label-on, then visible, while udmLyerCreate takes visible before labelOn. Both
// pairs have matching types, so a swap compiles. The attributes belong to one entity type within
// the layer, and only types for which udmLyerSlotIndex does not give -1 have a place for them.
UdmStatus udmLyerSetTypeAttributes(void* record, int typeCode, const int* labelOn,
                                   const int* visible, const int* colour, const int* display);
// Slot index (0..13) of an entity type in a LYER record, -1 for types without a slot.
int udmLyerSlotIndex(int typeCode);
// Address of the slot word of a type, null for a null record or a type without a slot.
uint32_t* udmLyerTypeSlot(void* record, int typeCode);

// VIEW
UdmStatus udmViewCreate(int32_t label, const char* name, const double* matrix, void** record);
UdmStatus udmViewInit(void* record);
UdmStatus udmViewDestroy(_UdmEntHeader* block);
UdmStatus udmViewCopy(void* destination, const void* source);
UdmStatus udmViewSetMatrix(void* record, const double* matrix);
UdmStatus udmViewSetName(void* record, const char* name);

// NODE
UdmStatus udmNodeCreate(int32_t label, int labelOn, int32_t layer, int colour, double meshSize,
                        double x, double y, double z, void** record);
// Takes what create takes except the label, which is the key the entity is found by and cannot be
// changed here. There is no setter for the coordinates alone, so moving a node through this call
// means passing its present layer, colour, mesh size and label-on flag again.
UdmStatus udmNodeSetAll(void* record, int labelOn, int32_t layer, int colour, double meshSize,
                        double x, double y, double z);
UdmStatus udmNodeInit(void* record);
UdmStatus udmNodeDestroy(_UdmEntHeader* block);
UdmStatus udmNodeCopy(void* destination, const void* source);

// TEXT; start and end are 3 values each, or null for 0, 0, 0.
UdmStatus udmTextCreate(int32_t label, int labelOn, int32_t layer, int colour, const char* text,
                        int32_t size, const char* font, const double* start, const double* end,
                        void** record);
// A null start or end stands for 0, 0, 0 and not for "keep", so a caller changing only the text
// should use udmTextSetText or pass the present arrow again.
UdmStatus udmTextSetAll(void* record, int labelOn, int32_t layer, int colour, const char* text,
                        int32_t size, const char* font, const double* start, const double* end);
UdmStatus udmTextInit(void* record);
UdmStatus udmTextDestroy(_UdmEntHeader* block);
UdmStatus udmTextCopy(void* destination, const void* source);
UdmStatus udmTextSetText(void* record, const char* text);
UdmStatus udmTextSetFont(void* record, const char* font);
// Both ends are set together. To move one end, pass the present 3 values of the other, since null
// would put it at the origin.
UdmStatus udmTextSetArrow(void* record, const double* start, const double* end);

// 1DET
UdmStatus udm1DetCreate(int32_t label, int labelOn, int32_t layer, int colour, int display,
                        const char* group, int32_t tsetType, int32_t tsetLabel, int32_t node1,
                        int32_t node2, void** record);
// The nodes have no setter of their own, so new connectivity goes through this call with all the
// other fields. Label-on, layer, colour and display sit in the common header and can be changed
// singly with the udmEntSet functions, which take the block.
UdmStatus udm1DetSetAll(void* record, int labelOn, int32_t layer, int colour, int display,
                        const char* group, int32_t tsetType, int32_t tsetLabel, int32_t node1,
                        int32_t node2);
UdmStatus udm1DetInit(void* record);
UdmStatus udm1DetDestroy(_UdmEntHeader* block);
UdmStatus udm1DetCopy(void* destination, const void* source);
UdmStatus udm1DetSetGroup(void* record, const char* group);  // null clears
// A TSET is named by two numbers, its type and its label, in that order. Both are int32_t, so a
// swapped pair compiles. The benchmark's 40800, 1 means type 40800, label 1.
UdmStatus udm1DetSetTset(void* record, int32_t tsetType, int32_t tsetLabel);
UdmStatus udm1DetClearTset(void* record);

// TRI3
UdmStatus udmTri3Create(int32_t label, int labelOn, int32_t layer, int colour, int display,
                        const char* group, int32_t tsetType, int32_t tsetLabel, int32_t node1,
                        int32_t node2, int32_t node3, void** record);
UdmStatus udmTri3SetAll(void* record, int labelOn, int32_t layer, int colour, int display,
                        const char* group, int32_t tsetType, int32_t tsetLabel, int32_t node1,
                        int32_t node2, int32_t node3);
UdmStatus udmTri3Init(void* record);
UdmStatus udmTri3Destroy(_UdmEntHeader* block);
UdmStatus udmTri3Copy(void* destination, const void* source);
// Null has a different effect here than in the group setters of 1DET, TET4, WEDG and INTE. Code
// that treats all elements alike cannot rely on null to remove a triangle's group.
UdmStatus udmTri3SetGroup(void* record, const char* group);  // null keeps the old one
UdmStatus udmTri3SetTset(void* record, int32_t tsetType, int32_t tsetLabel);
UdmStatus udmTri3ClearTset(void* record);

// TET4
UdmStatus udmTet4Create(int32_t label, int labelOn, int32_t layer, int colour, int display,
                        const char* group, int32_t tsetType, int32_t tsetLabel, int32_t node1,
                        int32_t node2, int32_t node3, int32_t node4, void** record);
// The node order is part of the data: the four labels are separate arguments of one type, so
// nothing at compile time shows a changed order.
UdmStatus udmTet4SetAll(void* record, int labelOn, int32_t layer, int colour, int display,
                        const char* group, int32_t tsetType, int32_t tsetLabel, int32_t node1,
                        int32_t node2, int32_t node3, int32_t node4);
UdmStatus udmTet4Init(void* record);
UdmStatus udmTet4Destroy(_UdmEntHeader* block);
UdmStatus udmTet4Copy(void* destination, const void* source);
UdmStatus udmTet4SetGroup(void* record, const char* group);  // null clears
// TSET reference of a TET4, WEDG or INTE.
UdmStatus udmTet4SetTset(void* record, int32_t tsetType, int32_t tsetLabel);
// WEDG has a clear operation of its own although it shares the setter above. INTE has the shared
// setter and udmInteSetTsetLabel.
UdmStatus udmTet4ClearTset(void* record);

// WEDG; nodes holds the 6 node labels.
UdmStatus udmWedgCreate(int32_t label, int labelOn, int32_t layer, int colour, int display,
                        const char* group, int32_t tsetType, int32_t tsetLabel,
                        const int32_t* nodes, void** record);
// No count is passed, so the array must hold 6 labels. INTE differs: there nodeCount comes with
// the array.
UdmStatus udmWedgSetAll(void* record, int labelOn, int32_t layer, int colour, int display,
                        const char* group, int32_t tsetType, int32_t tsetLabel,
                        const int32_t* nodes);
// Announced under the TET4 type bit, 1 << 15. The WEDG code is 18, and 1 << 18 is already the bit
// of UDM_EV_DELETED. A callback that must tell wedges from tetrahedra has to ask udmEntityType for
// the record's type.
UdmStatus udmWedgInit(void* record);
UdmStatus udmWedgDestroy(_UdmEntHeader* block);
UdmStatus udmWedgCopy(void* destination, const void* source);
UdmStatus udmWedgSetGroup(void* record, const char* group);  // null clears
// The setter that goes with this is udmTet4SetTset, which accepts WEDG records too.
UdmStatus udmWedgClearTset(void* record);
UdmStatus udmWedgSetAttachment(void* record, kvTree* attachment);
// The record is const but the returned tree is not. Changes made directly in the tree go round
// udmWedgSetAttachment and so round its announcement.
kvTree* udmWedgAttachment(const void* record);

// INTE
UdmStatus udmInteCreate(int32_t label, int labelOn, int32_t layer, int colour, int display,
                        const char* group, int32_t tsetType, int32_t tsetLabel, int32_t nodeCount,
                        const int32_t* nodes, void** record);
// nodeCount must match the labels in nodes, as it is the only thing that tells the array's length.
UdmStatus udmInteSetAll(void* record, int labelOn, int32_t layer, int colour, int display,
                        const char* group, int32_t tsetType, int32_t tsetLabel, int32_t nodeCount,
                        const int32_t* nodes);
// Like WEDG, announced under the TET4 type bit: the INTE code is 19, and 1 << 19 is UDM_EV_BEFORE.
UdmStatus udmInteInit(void* record);
UdmStatus udmInteDestroy(_UdmEntHeader* block);
UdmStatus udmInteCopy(void* destination, const void* source);
UdmStatus udmInteSetGroup(void* record, const char* group);  // null clears
// Changes the label half of the TSET reference only. As subscribers hear nothing, anything they
// derive from the TSET stays as it was. Where they must know, or where the TSET type changes too,
// use udmTet4SetTset.
UdmStatus udmInteSetTsetLabel(void* record, int32_t tsetLabel);  // no announcement

// CURV
UdmStatus udmCurvCreate(int32_t label, int labelOn, int32_t layer, int colour, int display,
                        int32_t tsetType, int32_t tsetLabel, double meshSize, UdmGeom points,
                        UdmGeom curve, void** record);
// points and curve have the same type, so only their order tells them apart. Unlike the mesh
// elements, CURV, SURF and REGN take a mesh size and no group.
UdmStatus udmCurvSetAll(void* record, int labelOn, int32_t layer, int colour, int display,
                        int32_t tsetType, int32_t tsetLabel, double meshSize, UdmGeom points,
                        UdmGeom curve);
UdmStatus udmCurvInit(void* record);
UdmStatus udmCurvDestroy(_UdmEntHeader* block);
UdmStatus udmCurvCopy(void* destination, const void* source);
UdmStatus udmCurvSetPoints(void* record, UdmGeom points);
UdmStatus udmCurvSetCurve(void* record, UdmGeom curve);
UdmStatus udmCurvSetTset(void* record, int32_t tsetType, int32_t tsetLabel);
UdmStatus udmCurvClearTset(void* record);

// SURF
UdmStatus udmSurfCreate(int32_t label, int labelOn, int32_t layer, int colour, int display,
                        int32_t tsetType, int32_t tsetLabel, double meshSize, UdmGeom points,
                        UdmGeom curves, UdmGeom surface, void** record);
// The three geometry arguments run from points through curves to the surface itself. They share
// one type, so a mistaken order compiles.
UdmStatus udmSurfSetAll(void* record, int labelOn, int32_t layer, int colour, int display,
                        int32_t tsetType, int32_t tsetLabel, double meshSize, UdmGeom points,
                        UdmGeom curves, UdmGeom surface);
UdmStatus udmSurfInit(void* record);
UdmStatus udmSurfDestroy(_UdmEntHeader* block);
UdmStatus udmSurfCopy(void* destination, const void* source);
UdmStatus udmSurfSetPoints(void* record, UdmGeom points);
UdmStatus udmSurfSetCurves(void* record, UdmGeom curves);
UdmStatus udmSurfSetSurface(void* record, UdmGeom surface);
UdmStatus udmSurfSetTset(void* record, int32_t tsetType, int32_t tsetLabel);
UdmStatus udmSurfClearTset(void* record);
UdmStatus udmSurfSetAttachment(void* record, kvTree* attachment);

// REGN
UdmStatus udmRegnCreate(int32_t label, int labelOn, int32_t layer, int colour, int display,
                        int32_t tsetType, int32_t tsetLabel, double meshSize, UdmGeom points,
                        UdmGeom curves, UdmGeom region, void** record);
// Same order as SURF, with the region in the last place.
UdmStatus udmRegnSetAll(void* record, int labelOn, int32_t layer, int colour, int display,
                        int32_t tsetType, int32_t tsetLabel, double meshSize, UdmGeom points,
                        UdmGeom curves, UdmGeom region);
UdmStatus udmRegnInit(void* record);
UdmStatus udmRegnDestroy(_UdmEntHeader* block);
UdmStatus udmRegnCopy(void* destination, const void* source);
UdmStatus udmRegnSetPoints(void* record, UdmGeom points);
UdmStatus udmRegnSetCurves(void* record, UdmGeom curves);
UdmStatus udmRegnSetRegion(void* record, UdmGeom region);
UdmStatus udmRegnSetTset(void* record, int32_t tsetType, int32_t tsetLabel);
UdmStatus udmRegnClearTset(void* record);

// NDBC; transform is 16 values or null.
UdmStatus udmNdbcCreate(int32_t label, int labelOn, int32_t layer, int colour, int display,
                        int32_t tsetType, int32_t tsetLabel, int32_t node, const double* transform,
                        void** record);
// A transform that is not null must have 16 values, as no length is passed. The node is given by
// its label.
UdmStatus udmNdbcSetAll(void* record, int labelOn, int32_t layer, int colour, int display,
                        int32_t tsetType, int32_t tsetLabel, int32_t node, const double* transform);
UdmStatus udmNdbcInit(void* record);
UdmStatus udmNdbcDestroy(_UdmEntHeader* block);
UdmStatus udmNdbcCopy(void* destination, const void* source);
UdmStatus udmNdbcSetMatrix(void* record, const double* transform);
UdmStatus udmNdbcSetTset(void* record, int32_t tsetType, int32_t tsetLabel);
UdmStatus udmNdbcClearTset(void* record);
// Drops the node reference alone. The TSET reference has its own clear operation above, so
// dropping both takes two calls.
UdmStatus udmNdbcClearNode(void* record);

// SUBC; the referred-by kind comes before the referred label, as in the study file.
UdmStatus udmSubcCreate(int32_t label, int labelOn, int32_t layer, int colour, int display,
                        int32_t tsetType, int32_t tsetLabel, int32_t referredKind,
                        int32_t referred, const double* transform, void** record);
// referredKind and referred are both int32_t and their order is the file's, kind first. Passing
// the label first compiles and gives a reference to something else.
UdmStatus udmSubcSetAll(void* record, int labelOn, int32_t layer, int colour, int display,
                        int32_t tsetType, int32_t tsetLabel, int32_t referredKind,
                        int32_t referred, const double* transform);
UdmStatus udmSubcInit(void* record);
UdmStatus udmSubcDestroy(_UdmEntHeader* block);
UdmStatus udmSubcCopy(void* destination, const void* source);
UdmStatus udmSubcSetMatrix(void* record, const double* transform);
UdmStatus udmSubcSetTset(void* record, int32_t tsetType, int32_t tsetLabel);
UdmStatus udmSubcClearTset(void* record);

// CTPL
UdmStatus udmCtplCreate(int32_t label, const char* name, int enabled, double a, double b,
                        double c, double d, void** record);
UdmStatus udmCtplInit(void* record);
UdmStatus udmCtplDestroy(_UdmEntHeader* block);
UdmStatus udmCtplCopy(void* destination, const void* source);
// Create takes a, b, c and d as four arguments, while here they come as one array, so plane must
// have room for four values.
UdmStatus udmCtplSetPlane(void* record, const double* plane);
UdmStatus udmCtplSetName(void* record, const char* name);

// LOCS; kind is stored as 1 (modelling plane) when non-zero, else 0 (regular).
UdmStatus udmLocsCreate(int32_t label, const char* name, int labelOn, int enabled, int kind,
                        int32_t layer, int colour, const double* matrix, void** record);
// Unlike the set all operations of the mesh and geometry types, this one takes the name as well.
// labelOn, enabled and kind are three ints in a row. A kind of 5 is stored as 1, so the number
// passed in cannot be read back.
UdmStatus udmLocsSetAll(void* record, const char* name, int labelOn, int enabled, int kind,
                        int32_t layer, int colour, const double* matrix);
UdmStatus udmLocsInit(void* record);
UdmStatus udmLocsDestroy(_UdmEntHeader* block);
UdmStatus udmLocsCopy(void* destination, const void* source);
UdmStatus udmLocsSetName(void* record, const char* name);
UdmStatus udmLocsSetMatrix(void* record, const double* matrix);

// STLR; values holds 9 doubles per facet.
UdmStatus udmStlrCreate(int32_t label, int labelOn, int32_t layer, int colour, int display,
                        int32_t tsetType, int32_t tsetLabel, double meshSize, int32_t facetCount,
                        const double* values, void** record);
// facetCount counts facets, not doubles: 100 facets need 900 values.
UdmStatus udmStlrSetAll(void* record, int labelOn, int32_t layer, int colour, int display,
                        int32_t tsetType, int32_t tsetLabel, double meshSize, int32_t facetCount,
                        const double* values);
UdmStatus udmStlrInit(void* record);
UdmStatus udmStlrDestroy(_UdmEntHeader* block);
UdmStatus udmStlrCopy(void* destination, const void* source);
UdmStatus udmStlrSetTset(void* record, int32_t tsetType, int32_t tsetLabel);
UdmStatus udmStlrClearTset(void* record);
UdmStatus udmStlrSetAttachment(void* record, kvTree* attachment);

// BLOB: stored under (type code, 1); its operations announce nothing.
UdmStatus udmBlobCreate(int32_t typeCode, int32_t label, const char* description,
                        int32_t structCount, int32_t stringsPer, int32_t intsPer,
                        int32_t doublesPer, const char* const* stringNames,
                        const char* const* intNames, const char* const* doubleNames,
                        void** record);
// Describes a table of structCount rows, each with stringsPer strings, intsPer ints and doublesPer
// doubles. With 3 rows and 2 ints per row there are 6 ints.
UdmStatus udmBlobSetAll(void* record, const char* description, int32_t structCount,
                        int32_t stringsPer, int32_t intsPer, int32_t doublesPer,
                        const char* const* stringNames, const char* const* intNames,
                        const char* const* doubleNames);
// No announcement is possible by type: udmTypeBit has no bit for BLOB, whose code 17 would fall on
// UDM_EV_CREATED. Code that keeps values taken from a BLOB has to read them again itself.
UdmStatus udmBlobInit(void* record);
UdmStatus udmBlobDestroy(_UdmEntHeader* block);
UdmStatus udmBlobCopy(void* destination, const void* source);
UdmStatus udmBlobSetDescription(void* record, const char* text);
// Row picks the struct and column the string within it. Strings, ints and doubles have separate
// column counts, so a column that exists for one kind may be out of range for another.
// UDM_BADCOLUMN is the status for that case.
UdmStatus udmBlobSetString(void* record, int32_t row, int32_t column, const char* value);
UdmStatus udmBlobSetInt(void* record, int32_t row, int32_t column, int32_t value);
UdmStatus udmBlobSetDouble(void* record, int32_t row, int32_t column, double value);

// Geometry kernel: every operation builds nothing in this program.
int UdmStubNullOut(const void* source, UdmGeom* copy);      // copy an object
// Shares its name with the copy operation above, and the first argument's type chooses between
// them. nullptr picks the copy and 0.0 picks this one, while a literal 0 converts to either and is
// ambiguous.
int UdmStubNullOut(double parameter, UdmGeom* point);       // curve-parameter point
int UdmStubNullOut2(double a, double b, double c, UdmGeom* point);
int UdmStubNullOut3(UdmGeom* list, int* count, UdmGeom object);
int UdmStubNullOut4(UdmGeom* list, int* count);
int UdmStubNullOut5(UdmGeom first, UdmGeom second, UdmGeom* object);
double UdmStubZero(UdmGeom object);
void UdmStubClearOut(UdmGeom object, UdmGeom* item);
void UdmStubZeroDoubles(UdmGeom object, double* u, double* v, double* w);
int UdmStubZeroCount(int degree, int count, int flags, const double* knots, const double* weights,
                     const double* points, UdmGeom* curve);
void UdmStubZeroPoint(UdmGeom curve, int index, double* point);
int UdmStubNullOut6(int degreeU, int degreeV, int countU, int countV, int flags,
                    const double* knotsU, const double* knotsV, const double* weights,
                    const double* points, UdmGeom* surface);
void UdmStubZeroPoint2(UdmGeom surface, int i, int j, double* point);
// Takes the handle by value, so it cannot reset the caller's variable. Code that keeps the
// variable must clear it itself.
void udmGeomRelease(UdmGeom object);
