// Entity records of the study model and the accessors that read them by field position.
#pragma once

#include <cstddef>
#include <cstdint>

#include "udm/udmmodel.h"

struct kvTree;
struct _UdmTcod;

// Opaque object of the geometry kernel (curves, surfaces, point lists); always null here.
using UdmGeom = void*;

struct _UdmColr {
  char* name;
  double red, green, blue;
};

// One LYER attribute slot word: bits 0-5 type code, bit 6 visible, bit 7 label on,
// bits 8-15 display, bits 16-31 colour.
inline constexpr int kUdmLyerSlots = 14;
struct _UdmLyer {
  uint32_t slot[kUdmLyerSlots];
  char* name;
};

struct _UdmTset {
  char* description;
  _UdmTcod* firstCode;
  kvTree* attachment;
};

struct _UdmView {
  char* name;
  double matrix[16];
};

struct _UdmNode {
  kvTree* attachment;
  double meshSize;
  double x, y, z;
};

struct _UdmText {
  int32_t size;
  char* font;
  char* text;
  double start[3];
  double end[3];
};

struct _Udm1Det {
  int32_t tsetType, tsetLabel;
  int32_t node[2];
  char* group;
};

struct _UdmTri3 {
  int32_t tsetType, tsetLabel;
  int32_t node[3];
  kvTree* attachment;
  char* group;
};

struct _UdmTet4 {
  int32_t tsetType, tsetLabel;
  int32_t node[4];
  kvTree* attachment;
  char* group;
};

struct _UdmWedg {
  int32_t tsetType, tsetLabel;
  int32_t node[6];
  kvTree* attachment;
  char* group;
};

struct _UdmInte {
  int32_t tsetType, tsetLabel;
  int32_t nodeCount;
  int32_t nodeCapacity;
  int32_t* nodes;
  char* group;
};

struct _UdmCurv {
  int32_t tsetType, tsetLabel;
  UdmGeom points;
  UdmGeom curve;
  double meshSize;
};

struct _UdmSurf {
  int32_t tsetType, tsetLabel;
  kvTree* attachment;
  UdmGeom points;
  UdmGeom curves;
  UdmGeom surface;
  double meshSize;
};

struct _UdmRegn {
  int32_t tsetType, tsetLabel;
  kvTree* attachment;
  UdmGeom points;
  UdmGeom curves;
  UdmGeom region;
  double meshSize;
};

struct _UdmNdbc {
  int32_t tsetType, tsetLabel;
  int32_t node;
  double* transform;  // 16 values or null
};

struct _UdmSubc {
  int32_t tsetType, tsetLabel;
  int32_t referred;
  int32_t referredKind;  // 0 TRI3, 1 SURF, 2 REGN, 3 TET4, 4 STLR, 5 WEDG
  double* transform;     // 16 values or null
};

struct _UdmCtpl {
  char* name;
  double plane[4];  // a*x + b*y + c*z + d = 0
};

struct _UdmLocs {
  char* name;
  double matrix[16];
};

struct _UdmStlr {
  int32_t tsetType, tsetLabel;
  int32_t facetCount;
  double* facets;  // 9 values per facet
  kvTree* attachment;
  double meshSize;
};

struct _UdmBlob {
  int32_t structCount;
  int32_t stringsPer, intsPer, doublesPer;
  int32_t stringLen, intLen, doubleLen;
  char* description;
  char** stringNames;
  char** intNames;
  char** doubleNames;
  char** strings;
  int32_t* ints;
  double* doubles;
};

// Record size of each type, indexed by type code.
size_t udmRecordSize(int type);

// Field accessors; a null handle gives 0 or null.
int32_t udmRecordInt0(const void* record);
int32_t udmRecordInt4(const void* record);
int32_t udmRecordInt8(const void* record);
int32_t udmRecordInt12(const void* record);
const int32_t* udmRecordArray8(const void* record);
void* udmRecordPtr16(const void* record);
double udmNodeX(const void* record);
double udmNodeY(const void* record);
double udmNodeZ(const void* record);
UdmStatus udmNodeSetCoords(void* record, const double* xyz);
void* udmRecordOfNode(const _UdmEntHeader* block);
int udmCountPartTets();
int udmHasTetOfTsetType(int32_t tsetType);
