// Geometry blocks of the study-file writer: NURBS curves and surfaces, trimming loops, interior
// points and curves. Every value comes from the geometry kernel; a null handle writes nothing.
// The kernel of this program builds no geometry, so no model ever holds a handle to write.
#include <algorithm>
#include <cstdint>

#include "udm/udmentity.h"
#include "udm/udmwrite.h"

namespace {

enum : int {
  kTokCIPT = 299, kTokGCRV = 300, kTokSIPT = 301, kTokICRV = 302, kTokTSRF = 303,
  kTokOTLP = 304, kTokINLP = 306, kTokGSRF = 307, kTokRIPT = 308, kTokGRGN = 309,
};

// Opens a block: a line end, the indentation, the keyword and "{".
void open(VekStream* s, int indent, int token, const char* keyword) {
  // The block stays open: each caller has to match this with udmPutEnd once its contents are
  // written.
  udmPutNewlines(s, 1);
  udmPutSpaces(s, indent);
  udmPutKeyword(s, token, keyword);
  udmPutStart(s);
}

// A count the kernel gives as a real; never negative.
int count(UdmGeom object) { return std::max(0, static_cast<int>(UdmStubZero(object))); }

// First item of a kernel list, or the element after an item.
UdmGeom item(UdmGeom object) {
  // Starts as null so that the walking loops end if the call stores nothing.
  UdmGeom out = nullptr;
  UdmStubClearOut(object, &out);
  return out;
}

// Values three per line, each line after a line end and the indentation.
class Rows {
 public:
  Rows(VekStream* s, int indent) : s_(s), indent_(indent) {}
  void put(double v) {
    // The counter runs on through all values put into one object. With 4 weights followed by
    // knots, the first knot is the fifth value and stands second on the second line.
    if (n_++ % 3 == 0) {
      udmPutNewlines(s_, 1);
      udmPutSpaces(s_, indent_);
    } else {
      udmPutSpaces(s_, 1);
    }
    udmPutDouble(s_, v);
  }

 private:
  VekStream* s_;
  int indent_;
  int64_t n_ = 0;
};

// Unlike Rows, this always starts a new line, so control points stay one to a line.
void point3(VekStream* s, int indent, const double* p) {
  udmPutNewlines(s, 1);
  udmPutSpaces(s, indent);
  for (int k = 0; k < 3; ++k) {
    if (k > 0) udmPutSpaces(s, 1);
    udmPutDouble(s, p[k]);
  }
}

void loops(VekStream* s, UdmGeom list, int outer) {
  // The list handle gives the first loop, and each loop gives the one after it.
  for (UdmGeom loop = item(list); loop; loop = item(loop)) udmPutLoop(s, loop, outer);
}

}  // namespace

void udmPutCurve(VekStream* s, UdmGeom curve, int indent) {
  if (!curve) return;
  open(s, indent, kTokGCRV, "GCRV");
  const int degree = count(curve);
  const int points = count(curve);
  const int flags = count(curve);
  udmPutInt(s, degree);
  udmPutSpaces(s, 1);
  udmPutInt(s, points);
  udmPutSpaces(s, 1);
  udmPutInt(s, flags);
  udmPutSpaces(s, 1);
  udmPutDouble(s, UdmStubZero(curve));
  // The control points, weights and knots that follow have no counts of their own; their numbers
  // follow from the head, so the head has to be written first and agree with them.
  for (int i = 0; i < points; ++i) {
    double p[3] = {0.0, 0.0, 0.0};
    UdmStubZeroPoint(curve, i, p);
    point3(s, indent + 2, p);
  }
  Rows rows(s, indent + 2);
  for (int i = 0; i < points; ++i) rows.put(UdmStubZero(curve));               // weights
  // A NURBS curve has points + degree + 1 knots: 4 points of degree 3 need 8.
  for (int i = 0; i < points + degree + 1; ++i) rows.put(UdmStubZero(curve));  // knots
  udmPutEnd(s);
}

void udmPutSurface(VekStream* s, UdmGeom surface) {
  if (!surface) return;
  open(s, 4, kTokGSRF, "GSRF");
  const int du = count(surface);
  const int dv = count(surface);
  const int nu = count(surface);
  const int nv = count(surface);
  const int flags = count(surface);
  // Both degrees come first, then both point counts, then the flags.
  const int head[5] = {du, dv, nu, nv, flags};
  for (int k = 0; k < 5; ++k) {
    if (k > 0) udmPutSpaces(s, 1);
    udmPutInt(s, head[k]);
  }
  for (int i = 0; i < nu; ++i) {
    // The second index runs fastest: (0,0), (0,1) and so on up to nv - 1 before i advances.
    for (int j = 0; j < nv; ++j) {
      double p[3] = {0.0, 0.0, 0.0};
      UdmStubZeroPoint2(surface, i, j, p);
      point3(s, 6, p);
    }
  }
  Rows rows(s, 6);
  // One weight per control point. The product is taken in 64 bits, as two large counts can exceed
  // the int range.
  for (int64_t k = 0; k < static_cast<int64_t>(nu) * nv; ++k) rows.put(UdmStubZero(surface));
  // The knots of the first direction, then those of the second, each numbering degree + points +
  // 1. They continue the rows of the weights without a line break of their own.
  for (int k = 0; k < du + nu + 1; ++k) rows.put(UdmStubZero(surface));
  for (int k = 0; k < dv + nv + 1; ++k) rows.put(UdmStubZero(surface));
  udmPutEnd(s);
}

void udmPutCurvePoint(VekStream* s, UdmGeom point, int indent) {
  if (!point) return;
  open(s, indent, kTokCIPT, "CIPT");
  udmPutDouble(s, UdmStubZero(point));
  udmPutEnd(s);
}

void udmPutCurvePoints(VekStream* s, UdmGeom points, int indent) {
  if (!points) return;
  for (UdmGeom p = item(points); p; p = item(p)) udmPutCurvePoint(s, p, indent);
}

void udmPutLoop(VekStream* s, UdmGeom loop, int outer) {
  if (!loop) return;
  // Outer and inner loops differ only in their keyword; the curves inside are written alike.
  if (outer) {
    open(s, 4, kTokOTLP, "OTLP");
  } else {
    open(s, 4, kTokINLP, "INLP");
  }
  for (UdmGeom c = item(loop); c; c = item(c)) udmPutCurve(s, c, 6);
  udmPutEnd(s);
}

void udmPutInnerLoops(VekStream* s, UdmGeom list) {
  if (list) loops(s, list, 0);
}

void udmPutPoint(VekStream* s, UdmGeom point, int dimension) {
  if (!point) return;
  double u = 0.0, v = 0.0, w = 0.0;
  UdmStubZeroDoubles(point, &u, &v, &w);
  // Any dimension other than 3 is treated as 2: the keyword is SIPT and the third value is
  // dropped.
  if (dimension == 3) {
    open(s, 2, kTokRIPT, "RIPT");
  } else {
    open(s, 2, kTokSIPT, "SIPT");
  }
  udmPutDouble(s, u);
  udmPutSpaces(s, 1);
  udmPutDouble(s, v);
  if (dimension == 3) {
    udmPutSpaces(s, 1);
    udmPutDouble(s, w);
  }
  udmPutEnd(s);
}

void udmPutPoints(VekStream* s, UdmGeom points, int dimension) {
  if (!points) return;
  for (UdmGeom p = item(points); p; p = item(p)) udmPutPoint(s, p, dimension);
}

void udmPutTrimmedSurface(VekStream* s, UdmGeom surface) {
  if (!surface) return;
  open(s, 2, kTokTSRF, "TSRF");
  // The parts are reached as a chain: the surface gives the outer loop, that gives the list of
  // inner loops, and that gives the underlying surface. They are written in the same order.
  const UdmGeom outer = item(surface);
  udmPutLoop(s, outer, 1);
  udmPutInnerLoops(s, item(outer));
  udmPutSurface(s, item(item(outer)));
  udmPutEnd(s);
}

void udmPutRegion(VekStream* s, UdmGeom region) {
  if (!region) return;
  open(s, 2, kTokGRGN, "GRGN");
  const UdmGeom outer = item(region);
  udmPutLoop(s, outer, 1);
  udmPutInnerLoops(s, item(outer));
  udmPutEnd(s);
}

void udmPutInteriorCurve(VekStream* s, UdmGeom curve, int indent) {
  if (!curve) return;
  open(s, indent, kTokICRV, "ICRV");
  // The points come from the curve handle and the curve geometry from the points handle. Both are
  // indented two further than the ICRV block, whose brace closes after them.
  const UdmGeom points = item(curve);
  udmPutCurvePoints(s, points, indent + 2);
  udmPutCurve(s, item(points), indent + 2);
  udmPutEnd(s);
}

void udmPutInteriorCurves(VekStream* s, UdmGeom curves, int indent) {
  if (!curves) return;
  for (UdmGeom c = item(curves); c; c = item(c)) udmPutInteriorCurve(s, c, indent);
}
