// Study-file writer: token primitives, one record writer and one data-set writer per entity
// type, the geometry block writers, and a driver that writes a whole study file. The tokens go
// to a token stream (shell/vekstream.h), which renders them in the form it was created with.
#pragma once

#include <cstdint>

#include "udm/udmmodel.h"
#include "udm/udmrecord.h"

struct VekStream;

// Token primitives; each gives the stream's token callback result (0 when the token was taken).
// The layout primitives (text, spaces, line ends) put nothing when the current model's
// compact-write flag is set, for a null text, or for a count of 0 or less.
int udmPutStart(VekStream* stream);
int udmPutEnd(VekStream* stream);
int udmPutBool(VekStream* stream, int flag);
int udmPutShort(VekStream* stream, int value);
int udmPutInt(VekStream* stream, int32_t value);
int udmPutDouble(VekStream* stream, double value);
// A 4-letter keyword; the token number is not written.
int udmPutKeyword(VekStream* stream, int token, const char* word);
// A quoted string; null is written as the empty string.
int udmPutString(VekStream* stream, const char* text);
int udmPutText(VekStream* stream, const char* text);
int udmPutSpaces(VekStream* stream, int count);
int udmPutNewlines(VekStream* stream, int count);

// Record writers: one record of the type from its entity block.
using UdmRecordWriter = void (*)(const _UdmEntHeader* block, VekStream* stream);
void udmColrWriteRecord(const _UdmEntHeader* block, VekStream* stream);
void udmLyerWriteRecord(const _UdmEntHeader* block, VekStream* stream);
void udmTsetWriteRecord(const _UdmEntHeader* block, VekStream* stream);
void udmViewWriteRecord(const _UdmEntHeader* block, VekStream* stream);
void udmNodeWriteRecord(const _UdmEntHeader* block, VekStream* stream);
void udmTextWriteRecord(const _UdmEntHeader* block, VekStream* stream);
void udm1DetWriteRecord(const _UdmEntHeader* block, VekStream* stream);
void udmTri3WriteRecord(const _UdmEntHeader* block, VekStream* stream);
void udmCurvWriteRecord(const _UdmEntHeader* block, VekStream* stream);
void udmSurfWriteRecord(const _UdmEntHeader* block, VekStream* stream);
void udmRegnWriteRecord(const _UdmEntHeader* block, VekStream* stream);
void udmNdbcWriteRecord(const _UdmEntHeader* block, VekStream* stream);
void udmSubcWriteRecord(const _UdmEntHeader* block, VekStream* stream);
void udmCtplWriteRecord(const _UdmEntHeader* block, VekStream* stream);
void udmLocsWriteRecord(const _UdmEntHeader* block, VekStream* stream);
void udmTet4WriteRecord(const _UdmEntHeader* block, VekStream* stream);
void udmStlrWriteRecord(const _UdmEntHeader* block, VekStream* stream);
void udmBlobWriteRecord(const _UdmEntHeader* block, VekStream* stream);
void udmWedgWriteRecord(const _UdmEntHeader* block, VekStream* stream);
void udmInteWriteRecord(const _UdmEntHeader* block, VekStream* stream);

// Data-set writers: the type's comment block, then every entity of the current model's
// container in key order, to the writer stream of the type's slot (udmWriterSlot). Nothing is
// written without a current model or a stream in the slot.
using UdmDataSetWriter = void (*)();
void udmColrWriteDataSet();
void udmLyerWriteDataSet();
void udmTsetWriteDataSet();
void udmViewWriteDataSet();
void udmNodeWriteDataSet();
void udmTextWriteDataSet();
void udm1DetWriteDataSet();
void udmTri3WriteDataSet();
void udmCurvWriteDataSet();
void udmSurfWriteDataSet();
void udmRegnWriteDataSet();
void udmNdbcWriteDataSet();
void udmSubcWriteDataSet();
void udmCtplWriteDataSet();
void udmLocsWriteDataSet();
void udmTet4WriteDataSet();
void udmStlrWriteDataSet();
void udmBlobWriteDataSet();
void udmWedgWriteDataSet();
void udmInteWriteDataSet();

// Per-type tables (null for a type outside 0..19).
UdmRecordWriter udmRecordWriter(int type);
UdmDataSetWriter udmDataSetWriter(int type);
// The comment block a data-set writer puts in front of its records.
const char* udmDataSetComment(int type);

// Geometry block writers; a null handle writes nothing. The values come from the geometry
// kernel (udmentity.h), whose operations give zeros in this program.
void udmPutCurve(VekStream* stream, UdmGeom curve, int indent);
void udmPutSurface(VekStream* stream, UdmGeom surface);
void udmPutCurvePoint(VekStream* stream, UdmGeom point, int indent);
void udmPutCurvePoints(VekStream* stream, UdmGeom points, int indent);
void udmPutLoop(VekStream* stream, UdmGeom loop, int outer);
void udmPutInnerLoops(VekStream* stream, UdmGeom loops);
// A surface point (SIPT, 2 values) or a region point (RIPT, 3 values).
void udmPutPoint(VekStream* stream, UdmGeom point, int dimension);
void udmPutPoints(VekStream* stream, UdmGeom points, int dimension);
void udmPutTrimmedSurface(VekStream* stream, UdmGeom surface);
void udmPutRegion(VekStream* stream, UdmGeom region);
void udmPutInteriorCurve(VekStream* stream, UdmGeom curve, int indent);
void udmPutInteriorCurves(VekStream* stream, UdmGeom curves, int indent);

// The format version the writer declares ("UDM V4") and whose forms it writes.
inline constexpr int kUdmWriteVersion = 4;

// Writes the current model as a whole study file: TITL (with "UDM V4"), GLBL (the property
// groups whose names read back), the data sets of every type that has entities, in type-code
// order, and ENDF. The type slots point at the stream while it runs and are cleared afterwards.
// 1046 without a current model, 1045 when it is not initialised, 1003 for a null stream or
// when the stream reports an error; 0 otherwise. The stream is not finished or closed.
UdmStatus udmWriteStudy(VekStream* stream);
// Creates `path` in the given form of the token stream (1 text, 5 gzip text, 7 and 8 the
// scrambled forms; the binary forms 2 to 4 and 6 are written too but are not read back),
// writes the current model with udmWriteStudy, and finishes and closes the file. 1003 when the
// file cannot be created or written.
UdmStatus udmWriteStudyFile(const char* path, int form);
