// Value buffers of the study-file parser, BLOB assembly and the geometry blocks.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "shell/vekerror.h"
#include "shell/vekmem.h"
#include "udm/udmentity.h"
#include "udmreadint.h"

// Gathers what the study-file parser reads until a whole BLOB or geometry block is there, then
// passes it to the calls that create the entity. BLOB names and cells collect in two growable
// buffers, strings and numbers, and are told apart by positions kept in gBlob. The numbers of GCRV
// and GSRF blocks go to fixed-size sections instead, and the curves, loops and surfaces built from
// them wait in gGeom until a CURV, SURF or REGN call takes them. The state is global, so the calls
// must follow the order of the blocks in the file and one parse must end before another starts;
// udmParseStateReset drops what a parse left over.
bool gUdmNumbersMode = false;
double gUdmTransform[16];
double gUdmPlane[4];
char gUdmGroupName[8];

namespace {

UdmNumberBuffer gNumbers;
UdmStringBuffer gStrings;
bool gExitRegistered = false;

constexpr int64_t kBlock = 1024;

// Exit handler that returns both buffers to their initial empty state.
void releaseBuffers() {
  std::free(gNumbers.values);
  gNumbers = UdmNumberBuffer{};
  // The texts belong to the buffer and must be freed while the array that points to them still
  // exists.
  udmStringsClear();
  std::free(gStrings.texts);
  gStrings = UdmStringBuffer{};
}

void registerExit() {
  if (gExitRegistered) return;
  gExitRegistered = true;
  vekAtExit(releaseBuffers);
}

// Capacity for at least n entries: whole blocks, at least doubling the old capacity.
int64_t grownCapacity(int64_t old, int64_t n) {
  // For n = 2049 and an old capacity of 2048 the rounding gives 3072, and the doubling below
  // raises it to 4096. The final cut to the limit cannot fall below n, because grow has already
  // refused a larger n.
  int64_t c = (n + kBlock - 1) / kBlock * kBlock;
  if (c < 2 * old) c = 2 * old;
  if (c > kUdmBufferLimit) c = kUdmBufferLimit;
  return c;
}

// On failure the old array and its capacity stay valid, and the caller decides what to do with
// them. realloc moves raw bytes, so T must be a plain type such as the double and char* used here.
template <typename T>
bool grow(T*& array, int64_t& capacity, int64_t n) {
  if (n <= capacity) return true;
  if (n > kUdmBufferLimit) return false;
  // Done before the first allocation, so storage never exists without its exit handler.
  registerExit();
  const int64_t c = grownCapacity(capacity, n);
  void* p = std::realloc(array, static_cast<size_t>(c) * sizeof(T));
  if (!p) return false;
  array = static_cast<T*>(p);
  capacity = c;
  return true;
}

// Section arrays of a GCRV or GSRF block: the value sections in order, then a sink of capacity
// 1 without storage that swallows every further value.
struct Section {
  // A capacity other than zero with null values marks a section that got no storage;
  // sectionsStored looks for exactly that.
  int64_t capacity = 0;
  int64_t count = 0;
  double* values = nullptr;
};
// setupSections writes the sink at index n, so n must stay below this number.
constexpr int kMaxSections = 6;
// A section larger than this is not allocated (reported as a memory failure of the block).
constexpr int64_t kSectionLimit = int64_t{1} << 24;
Section gSections[kMaxSections];
int gSectionCount = 0;
int gSection = 0;
// Control data of the GCRV block being read: degree, control-point count, flags.
int32_t gCurveData[3];
// Control data of the GSRF block being read: degrees, counts, flags.
int32_t gSurfaceData[5];

void freeSections() {
  // Goes through the whole array and not just gSectionCount, so that a former sink is reset too.
  // Calling it again on empty sections does nothing.
  for (Section& s : gSections) {
    std::free(s.values);
    s = Section{};
  }
  gSectionCount = 0;
  gSection = 0;
}

// Sets up the sections with the given capacities (the sink is added); false when a section with
// a non-zero capacity got no storage.
bool setupSections(const int64_t* capacities, int n) {
  // Besides freeing the previous block's storage, this leaves values null, which the storage test
  // below relies on.
  freeSections();
  bool ok = true;
  for (int k = 0; k < n; ++k) {
    Section& s = gSections[k];
    s.capacity = capacities[k];
    if (s.capacity != 0) {
      // A negative or oversized capacity is kept but gets no memory. calloc zeroes the rest, so
      // values missing from the file read as 0.
      if (s.capacity > 0 && s.capacity <= kSectionLimit)
        s.values = static_cast<double*>(std::calloc(static_cast<size_t>(s.capacity), sizeof(double)));
      if (!s.values) ok = false;
    }
  }
  gSections[n].capacity = 1;  // the sink
  gSectionCount = n + 1;
  gSection = 0;
  return ok;
}

// A section size from the block's counts, kept in range (a size beyond the limit gets no
// storage, which reports the block's memory failure).
int64_t sectionSize(__int128 n) {
  // The caller computes in 128 bits, so the product itself cannot overflow. A GSRF with 3000 by
  // 3000 points needs 27000000 coordinates, more than the limit of 16777216, and comes back as
  // 16777217. A strongly negative size becomes -1, which is not zero and so also counts as a
  // section without storage.
  if (n > kSectionLimit) return kSectionLimit + 1;
  if (n < -kSectionLimit) return -1;
  return static_cast<int64_t>(n);
}

bool sectionsStored() {
  // Stops before the sink, whose capacity of 1 without storage would otherwise look like a
  // failure.
  for (int k = 0; k + 1 < gSectionCount; ++k)
    if (gSections[k].capacity != 0 && !gSections[k].values) return false;
  return true;
}

// Puts a value into the first section that still has room. With capacities 12, 4 and 6, values 1
// to 12 go to section 0, the 13th moves on to section 1 and the 23rd reaches the sink. Sections of
// zero or negative capacity are passed over.
void sectionValue(double value) {
  if (gSectionCount == 0) return;
  while (gSection < gSectionCount - 1 && gSections[gSection].count >= gSections[gSection].capacity)
    ++gSection;
  if (gSection == gSectionCount - 1) return;  // the sink drops it
  Section& s = gSections[gSection];
  // The count advances even without storage, so the values that follow still land in their own
  // sections.
  if (s.values) s.values[s.count] = value;
  ++s.count;
}

// Geometry assembly handles (objects of the geometry kernel, which builds none here).
struct Geometry {
  // A handle kept here is released by this code until another object takes it over. Whoever hands
  // one on must null the field, or releaseGeometry would release it a second time.
  UdmGeom ciptList = nullptr;
  int ciptCount = 0;
  UdmGeom points = nullptr;  // SIPT / RIPT
  int pointCount = 0;
  UdmGeom curves = nullptr;  // ICRV
  int curveCount = 0;
  UdmGeom edges = nullptr;
  int edgeCount = 0;
  UdmGeom outerLoop = nullptr;
  UdmGeom innerLoops = nullptr;
  int innerCount = 0;
  UdmGeom surface = nullptr;   // GSRF
  UdmGeom trimmed = nullptr;   // TSRF
  UdmGeom region = nullptr;    // GRGN
};
Geometry gGeom;

// Nulls the caller's handle through the reference, so releasing the same field twice is harmless.
void release(UdmGeom& g) {
  if (g) udmGeomRelease(g);
  g = nullptr;
}

void releaseGeometry() {
  release(gGeom.ciptList);
  release(gGeom.points);
  release(gGeom.curves);
  release(gGeom.edges);
  release(gGeom.outerLoop);
  release(gGeom.innerLoops);
  release(gGeom.surface);
  release(gGeom.trimmed);
  release(gGeom.region);
  gGeom = Geometry{};
}

// BLOB assembly state. The column counts are checked before anything is sized by them; the
// cells are placed by their index among the values read, so a large structure count costs
// nothing until cells arrive.
struct Blob {
  // Held in 64 bits because they are multiplied: fewer than 2^31 structures times at most 2^16
  // columns stays below 2^47.
  int64_t structs = 0, strings = 0, ints = 0, doubles = 0;
  bool bad = false;          // a count that cannot be held
  int64_t intNames = 0;      // position of the integer names in the string buffer
  int64_t doubleNames = 0;   // position of the double names
  int64_t cells = 0;         // position of the string cells
  int64_t intCount = 0;      // integer cells read (at the start of the number buffer)
  int64_t doubleCount = 0;   // double cells read (after the integer cells)
};
Blob gBlob;
// More columns than this in one BLOB are refused.
constexpr int64_t kBlobColumnLimit = int64_t{1} << 16;

}  // namespace

UdmNumberBuffer& udmNumbers() { return gNumbers; }
UdmStringBuffer& udmStrings() { return gStrings; }

bool udmNumbersReserve(int64_t n) { return grow(gNumbers.values, gNumbers.capacity, n); }

// If the buffer cannot grow, the new value and those gathered before it are dropped and the buffer
// starts again empty. Code that remembers a position in it must expect the count to have fallen,
// as udmBlobDoublesDone does.
void udmNumbersAppend(double value) {
  if (gNumbers.count >= gNumbers.capacity &&
      !grow(gNumbers.values, gNumbers.capacity, gNumbers.count + 1)) {
    std::free(gNumbers.values);
    gNumbers = UdmNumberBuffer{};
    return;
  }
  gNumbers.values[gNumbers.count++] = value;
}

// Resets just the count; udmBlobFinish still reads the values from the storage afterwards.
void udmNumbersClear() { gNumbers.count = 0; }

bool udmStringsReserve(int64_t n) { return grow(gStrings.texts, gStrings.capacity, n); }

// Takes ownership of text, which must come from the vek allocator: it is freed here when it cannot
// be stored, and otherwise when the buffer is cut or cleared.
void udmStringsAppend(char* text) {
  if (gStrings.count >= gStrings.capacity &&
      !grow(gStrings.texts, gStrings.capacity, gStrings.count + 1)) {
    vekFree(text);
    udmStringsClear();
    std::free(gStrings.texts);
    gStrings = UdmStringBuffer{};
    return;
  }
  gStrings.texts[gStrings.count++] = text;
}

void udmStringsTruncate(int64_t n) {
  if (n < 0) n = 0;
  while (gStrings.count > n) vekFree(gStrings.texts[--gStrings.count]);
}

void udmStringsClear() { udmStringsTruncate(0); }

// Makes the buffer exactly n entries long, freeing surplus texts and filling gaps with null, so
// that whatever is appended next starts at a known index. If there is no memory for that, the
// buffer ends up empty.
void udmStringsFit(int64_t n) {
  if (gStrings.count > n) {
    udmStringsTruncate(n);
    return;
  }
  if (!udmStringsReserve(n)) {
    udmStringsClear();
    std::free(gStrings.texts);
    gStrings = UdmStringBuffer{};
    return;
  }
  while (gStrings.count < n) gStrings.texts[gStrings.count++] = nullptr;
}

// gUdmNumbersMode picks the target: the number buffer while a BLOB is read, the sections of the
// current GCRV or GSRF block otherwise.
void udmNumberListValue(double value) {
  if (gUdmNumbersMode) udmNumbersAppend(value);
  else sectionValue(value);
}

// Cuts toward zero, so 2.9 gives 2 and -2.9 gives -2. The limits are tested first because
// converting a double outside the int32_t range is undefined; 3e9 becomes INT32_MAX, and NaN
// becomes 0.
int32_t udmCutToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// --- BLOB -----------------------------------------------------------------------------------

void udmBlobCounts(int32_t structs, int32_t strings, int32_t ints, int32_t doubles) {
  udmStringsClear();
  gBlob = Blob{};
  gBlob.structs = structs;
  gBlob.strings = strings;
  gBlob.ints = ints;
  gBlob.doubles = doubles;
  // Bad counts are just remembered here. The parser can read on through the block, and
  // udmBlobFinish reports the error once at its end.
  gBlob.bad = structs < 0 || strings < 0 || ints < 0 || doubles < 0 ||
              strings > kBlobColumnLimit || ints > kBlobColumnLimit ||
              doubles > kBlobColumnLimit;
}

void udmBlobFirstList() {
  if (gBlob.bad) return;
  udmStringsReserve(gBlob.strings + gBlob.ints + gBlob.doubles);  // a failure is not an error
}

// Called after each of the three name lists, with which = 0 for strings, 1 for integers and 2 for
// doubles, in that order. Each call closes one stretch of the string buffer.
void udmBlobNamesDone(int which) {
  if (gBlob.bad) {
    udmStringsClear();
    return;
  }
  // With 2 string, 1 integer and 3 double columns the ends are 2, 3 and 6: the integer name is at
  // index 2, the double names start at 3 and the string cells at 6. A list with too few names is
  // padded, so the later ones keep their places.
  const int64_t ends[3] = {gBlob.strings, gBlob.strings + gBlob.ints,
                           gBlob.strings + gBlob.ints + gBlob.doubles};
  udmStringsFit(ends[which]);
  if (which == 0) gBlob.intNames = gStrings.count;
  if (which == 1) gBlob.doubleNames = gStrings.count;
  if (which == 2) gBlob.cells = gStrings.count;
}

void udmBlobCellsDone() {
  if (gBlob.bad) {
    udmStringsClear();
    return;
  }
  // Cells beyond the table are surplus; missing ones stay null (they are not stored).
  const int64_t last = gBlob.cells + gBlob.structs * gBlob.strings;
  if (gStrings.count > last) udmStringsTruncate(last);
}

// Integer and double cells share the number buffer. It is emptied here and not again between the
// two lists, so the doubles follow the integers.
void udmBlobIntsOpen() {
  gUdmNumbersMode = true;
  udmNumbersClear();
}

void udmBlobIntsDone() {
  const int64_t cells = gBlob.structs * gBlob.ints;
  // Surplus integers are cut off, since the first double must come directly after the last integer
  // counted. The product can be negative when the counts were bad, hence the guard.
  if (gNumbers.count > cells) gNumbers.count = cells < 0 ? 0 : cells;
  gBlob.intCount = gNumbers.count;
}

void udmBlobDoublesDone() {
  const int64_t cells = gBlob.structs * gBlob.doubles;
  // With 2 structures, 3 integer columns and 1 double column, 5 integers read and then 2 doubles
  // give a count of 7, and 7 - 5 leaves 2 doubles starting at index 5.
  int64_t read = gNumbers.count - gBlob.intCount;
  if (read < 0) read = 0;  // the buffer was emptied by a failed growth
  if (read > cells) read = cells < 0 ? 0 : cells;
  gBlob.doubleCount = read;
  // A count below intCount means that the integers were lost when the buffer was emptied, so none
  // may be read back.
  if (gNumbers.count < gBlob.intCount) gBlob.intCount = 0;
  gUdmNumbersMode = false;
  udmNumbersClear();  // the values stay in storage for the cells
}

// Takes ownership of description and frees it whether or not the BLOB was created.
void udmBlobFinish(VekStream* stream, int32_t type, int32_t label, char* description) {
  // The string count drops below the start of the cells when a failed append emptied the buffer,
  // which takes the column names with it.
  if (gBlob.bad || (gBlob.strings + gBlob.ints + gBlob.doubles > 0 && gStrings.count < gBlob.cells)) {
    udmParseError(stream, "bad BLOB memory");
  } else {
    char** t = gStrings.texts;
    void* blob = nullptr;
    const UdmStatus st = udmBlobCreate(
        type, label, description, static_cast<int32_t>(gBlob.structs),
        static_cast<int32_t>(gBlob.strings), static_cast<int32_t>(gBlob.ints),
        static_cast<int32_t>(gBlob.doubles), t, t ? t + gBlob.intNames : nullptr,
        t ? t + gBlob.doubleNames : nullptr, &blob);
    if (st != UDM_OK) {
      udmCreateFailed(stream, "BLOB", st);
    } else {
      // From the last cell back, so each cell array is sized once.
      const int64_t stringCells = gStrings.count - gBlob.cells;
      // Cells lie row by row: with 2 string columns, k = 5 is structure 2, column 1. The test for
      // a positive column count keeps the division from running with zero.
      for (int64_t k = stringCells - 1; k >= 0 && gBlob.strings > 0; --k)
        udmBlobSetString(blob, static_cast<int32_t>(k / gBlob.strings),
                         static_cast<int32_t>(k % gBlob.strings), t[gBlob.cells + k]);
      const double* v = gNumbers.values;
      // Runs over the integers actually read, so cells missing from the file are never set.
      for (int64_t k = gBlob.intCount - 1; k >= 0 && gBlob.ints > 0; --k)
        udmBlobSetInt(blob, static_cast<int32_t>(k / gBlob.ints),
                      static_cast<int32_t>(k % gBlob.ints), udmCutToInt(v[k]));
      for (int64_t k = gBlob.doubleCount - 1; k >= 0 && gBlob.doubles > 0; --k)
        udmBlobSetDouble(blob, static_cast<int32_t>(k / gBlob.doubles),
                         static_cast<int32_t>(k % gBlob.doubles), v[gBlob.intCount + k]);
    }
  }
  vekFree(description);
  udmStringsClear();
  gBlob = Blob{};
}

// --- Geometry blocks --------------------------------------------------------------------------

void udmGeomCiptListClear() {
  release(gGeom.ciptList);
  gGeom.ciptCount = 0;
}

void udmGeomCipt(VekStream* stream, double parameter) {
  UdmGeom point = nullptr;
  if (UdmStubNullOut(parameter, &point) != 0 || !point) {
    udmParseError(stream, "bad CIPT memory");
    return;
  }
  if (UdmStubNullOut3(&gGeom.ciptList, &gGeom.ciptCount, point) != 0) {
    // The list did not take the point, so it is still ours to release.
    udmGeomRelease(point);
    udmParseError(stream, "bad CIPT memory");
  }
}

// Sizes the sections for a curve: three coordinates per control point, one weight each, then count
// + degree + 1 knots. Degree 3 with 4 points gives 12, 4 and 8 values.
void udmGeomGcrvStart(VekStream* stream, int32_t degree, int32_t count, int32_t flags,
                      double first) {
  gCurveData[0] = degree;
  gCurveData[1] = count;
  gCurveData[2] = flags;
  gUdmNumbersMode = false;
  const __int128 d = degree, n = count;
  const int64_t caps[3] = {sectionSize(3 * n), sectionSize(n), sectionSize(n + d + 1)};
  // The result is not needed here, because udmGeomGcrvFinish asks sectionsStored before it builds
  // the curve.
  setupSections(caps, 3);
  if (udmHeaderVersion() > 2) return;  // the fourth value is read and not used
  // In older files the fourth value is the first value of the first non-empty section.
  int k = 0;
  while (k < 3 && gSections[k].capacity == 0) ++k;
  // All three sections are empty, so there is no place for the value.
  if (k == 3) {
    udmParseError(stream, "syntax error");
    return;
  }
  // Moves past the empty sections, so that the value counts as the first one of section k.
  gSection = k;
  if (!gSections[k].values) {
    udmParseError(stream, "bad GCRV memory");
    return;
  }
  sectionValue(first);
}

// Builds the curve from the filled sections and hands it to the caller, who then owns it. Null
// means that the failure has already been reported.
UdmGeom udmGeomGcrvFinish(VekStream* stream) {
  UdmGeom curve = nullptr;
  if (sectionsStored()) {
    // Sections: points, weights, knots.
    if (UdmStubZeroCount(gCurveData[0], gCurveData[1], gCurveData[2], gSections[2].values, gSections[1].values,
                         gSections[0].values, &curve) != 0)
      curve = nullptr;
  }
  // The sections are freed on success and on failure alike, ready for the next block.
  freeSections();
  if (!curve) udmParseError(stream, "bad GCRV memory");
  return curve;
}

// A SIPT has two parameters and gets 0.0 as its third coordinate. It shares the point list and its
// counter with RIPT.
void udmGeomSipt(VekStream* stream, double u, double v) {
  UdmGeom point = nullptr;
  if (UdmStubNullOut2(u, v, 0.0, &point) != 0 || !point) {
    udmParseError(stream, "bad SIPT memory");
    return;
  }
  if (UdmStubNullOut4(&gGeom.points, &gGeom.pointCount) != 0) {
    udmGeomRelease(point);
    udmParseError(stream, "bad SIPT memory");
  }
}

void udmGeomRipt(VekStream* stream, double x, double y, double z) {
  UdmGeom point = nullptr;
  if (UdmStubNullOut2(x, y, z, &point) != 0 || !point) {
    udmParseError(stream, "bad RIPT memory");
    return;
  }
  if (UdmStubNullOut4(&gGeom.points, &gGeom.pointCount) != 0) {
    udmGeomRelease(point);
    udmParseError(stream, "bad RIPT memory");
  }
}

// Takes over the curve: joined with the gathered CIPT list it becomes an interior curve, and if
// that fails it is released here.
void udmGeomIcrv(VekStream* stream, UdmGeom curve) {
  if (!curve) {
    udmParseError(stream, "bad ICRV without GCRV");
  } else {
    UdmGeom interior = nullptr;
    if (UdmStubNullOut5(curve, gGeom.ciptList, &interior) != 0 || !interior) {
      udmGeomRelease(curve);
      udmParseError(stream, "bad ICRV memory");
    } else if (UdmStubNullOut4(&gGeom.curves, &gGeom.curveCount) != 0) {
      udmGeomRelease(interior);
      udmParseError(stream, "bad ICRV memory");
    }
    gGeom.ciptList = nullptr;  // now part of the interior curve
  }
  // Without a curve this releases the CIPT list that was gathered for it; otherwise the handle is
  // already null and just the counter is reset.
  udmGeomCiptListClear();
}

void udmGeomEdgeListClear() {
  release(gGeom.edges);
  gGeom.edgeCount = 0;
}

void udmGeomEdge(VekStream* stream, UdmGeom curve) {
  // udmGeomGcrvFinish reports a curve it could not build, so a null one is passed over without a
  // second message.
  if (!curve) return;
  if (UdmStubNullOut3(&gGeom.edges, &gGeom.edgeCount, curve) != 0) {
    udmGeomRelease(curve);
    udmParseError(stream, "bad GCRV memory");
  }
}

void udmGeomOtlp(VekStream* stream) {
  // The first outer loop stays. The edges of the second are dropped, so they cannot slip into the
  // loop read next.
  if (gGeom.outerLoop) {
    udmParseError(stream, "duplicate OTLP");
    udmGeomEdgeListClear();
    return;
  }
  // The edge list itself becomes the loop: the handle moves over, and the edge list starts again
  // empty.
  gGeom.outerLoop = gGeom.edges;
  gGeom.edges = nullptr;
  gGeom.edgeCount = 0;
}

void udmGeomInlp(VekStream* stream) {
  if (UdmStubNullOut4(&gGeom.innerLoops, &gGeom.innerCount) != 0) {
    udmParseError(stream, "bad INLP memory");
    udmGeomEdgeListClear();
    return;
  }
  gGeom.edges = nullptr;  // now held by the inner-loop list
  gGeom.edgeCount = 0;
}

// Sizes the sections for a surface: coordinates, weights, then the knots of each direction.
// Degrees 2 and 2 with 3 by 4 points give 36, 12, 6 and 7 values.
void udmGeomGsrfStart(int32_t du, int32_t dv, int32_t nu, int32_t nv, int32_t flags) {
  const int32_t data[5] = {du, dv, nu, nv, flags};
  std::memcpy(gSurfaceData, data, sizeof data);
  gUdmNumbersMode = false;
  // Widened before multiplying, as the product of two int32_t counts can exceed 32 bits.
  const __int128 n = static_cast<__int128>(nu) * nv;
  const int64_t caps[4] = {sectionSize(3 * n), sectionSize(n), sectionSize(__int128{nu} + du + 1),
                           sectionSize(__int128{nv} + dv + 1)};
  setupSections(caps, 4);
}

void udmGeomGsrfFinish(VekStream* stream) {
  // The surface already there is kept, and the values of the second one are discarded.
  if (gGeom.surface) {
    freeSections();
    udmParseError(stream, "duplicate GSRF");
    return;
  }
  UdmGeom surface = nullptr;
  if (sectionsStored()) {
    // The knots of both directions, sections 2 and 3, are passed first, then weights and points,
    // which is not the order in which they were read.
    if (UdmStubNullOut6(gSurfaceData[0], gSurfaceData[1], gSurfaceData[2], gSurfaceData[3],
                        gSurfaceData[4], gSections[2].values, gSections[3].values,
                        gSections[1].values, gSections[0].values, &surface) != 0)
      surface = nullptr;
  }
  freeSections();
  if (!surface) udmParseError(stream, "bad GSRF memory");
  gGeom.surface = surface;
}

// Loops and surface left from an earlier block must go first, otherwise the new OTLP or GSRF would
// be refused as a duplicate.
void udmGeomTsrfStart() {
  release(gGeom.outerLoop);
  release(gGeom.surface);
  release(gGeom.innerLoops);
  gGeom.innerCount = 0;
}

void udmGeomTsrfFinish(VekStream* stream) {
  if (!gGeom.surface) {
    udmParseError(stream, "bad TSRF without GSRF");
  } else {
    UdmGeom trimmed = nullptr;
    if (UdmStubNullOut5(gGeom.surface, gGeom.outerLoop, &trimmed) != 0 || !trimmed) {
      udmParseError(stream, "bad TSRF memory");
    } else {
      // A later TSRF replaces one that no SURF has taken yet.
      release(gGeom.trimmed);
      gGeom.trimmed = trimmed;
      gGeom.surface = gGeom.outerLoop = gGeom.innerLoops = nullptr;  // parts of it now
      gGeom.innerCount = 0;
      // Leaves before the releases below, because the parts now belong to the trimmed surface; the
      // two error cases fall through to them.
      return;
    }
  }
  release(gGeom.outerLoop);
  release(gGeom.surface);
  release(gGeom.innerLoops);
  gGeom.innerCount = 0;
}

// Clears the loop handles that GRGN shares with TSRF, so a region does not start with the loops of
// an earlier block.
void udmGeomGrgnStart() {
  release(gGeom.outerLoop);
  release(gGeom.innerLoops);
  gGeom.innerCount = 0;
}

void udmGeomGrgnFinish(VekStream* stream) {
  if (!gGeom.outerLoop) {
    udmParseError(stream, "bad GRGN without OTLP");
  } else {
    UdmGeom region = nullptr;
    if (UdmStubNullOut5(gGeom.outerLoop, gGeom.innerLoops, &region) != 0 || !region) {
      udmParseError(stream, "bad GRGN memory");
    } else {
      // As with TSRF, the newest region replaces one that was not yet taken.
      release(gGeom.region);
      gGeom.region = region;
      gGeom.outerLoop = gGeom.innerLoops = nullptr;
      gGeom.innerCount = 0;
      return;
    }
  }
  release(gGeom.outerLoop);
  release(gGeom.innerLoops);
  gGeom.innerCount = 0;
}

// Drops what SURF and REGN gather for their entity. Both call it when their trimmed surface or
// region is missing and when the entity could not be created.
void udmGeomInteriorClear() {
  release(gGeom.points);
  gGeom.pointCount = 0;
  release(gGeom.curves);
  gGeom.curveCount = 0;
  release(gGeom.trimmed);
  release(gGeom.region);
}

// Takes over the curve. Once created, the entity holds it together with the CIPT list; on failure
// both are released here.
void udmGeomCurv(VekStream* stream, const UdmEntityHead& h, UdmGeom curve) {
  if (!curve) {
    udmParseError(stream, "bad CURV without GCRV");
    udmGeomCiptListClear();
    return;
  }
  const UdmStatus st = udmCurvCreate(h.label, h.labelOn, h.layer, h.colour, h.display,
                                     h.tsetType, h.tsetLabel, h.meshSize, gGeom.ciptList, curve,
                                     nullptr);
  if (st != UDM_OK) {
    udmCreateFailed(stream, "CURV", st);
    udmGeomRelease(curve);
    udmGeomCiptListClear();
  }
  // Forgotten without a release: after success the entity owns the list, and after a failure the
  // handle is already null.
  gGeom.ciptList = nullptr;
  gGeom.ciptCount = 0;
}

void udmGeomSurf(VekStream* stream, const UdmEntityHead& h) {
  if (!gGeom.trimmed) {
    udmParseError(stream, "bad SURF without TSRF");
    udmGeomInteriorClear();
    return;
  }
  const UdmStatus st = udmSurfCreate(h.label, h.labelOn, h.layer, h.colour, h.display,
                                     h.tsetType, h.tsetLabel, h.meshSize, gGeom.points,
                                     gGeom.curves, gGeom.trimmed, nullptr);
  // Nothing was taken over on failure, so points, curves and trimmed surface are released before
  // their handles are nulled below.
  if (st != UDM_OK) {
    udmCreateFailed(stream, "SURF", st);
    udmGeomInteriorClear();
  }
  gGeom.points = gGeom.curves = gGeom.trimmed = nullptr;
  gGeom.pointCount = gGeom.curveCount = 0;
}

// Works like udmGeomSurf, with the region in place of the trimmed surface.
void udmGeomRegn(VekStream* stream, const UdmEntityHead& h) {
  if (!gGeom.region) {
    udmParseError(stream, "bad REGN without GRGN");
    udmGeomInteriorClear();
    return;
  }
  const UdmStatus st = udmRegnCreate(h.label, h.labelOn, h.layer, h.colour, h.display,
                                     h.tsetType, h.tsetLabel, h.meshSize, gGeom.points,
                                     gGeom.curves, gGeom.region, nullptr);
  if (st != UDM_OK) {
    udmCreateFailed(stream, "REGN", st);
    udmGeomInteriorClear();
  }
  // The handles now belong to the entity, or were released above; either way they must not be used
  // for the next one.
  gGeom.points = gGeom.curves = gGeom.region = nullptr;
  gGeom.pointCount = gGeom.curveCount = 0;
}

// Drops half-read sections, geometry, strings and BLOB counts, and switches numbers back to the
// sections. The number buffer is left as it is, since udmBlobIntsOpen empties it before a BLOB
// fills it.
void udmParseStateReset() {
  freeSections();
  releaseGeometry();
  udmStringsClear();
  gBlob = Blob{};
  gUdmNumbersMode = false;
}
