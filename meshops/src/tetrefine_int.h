// Shared pieces of the tetra refinement library: its message texts, the local edge and face
// tables and small helpers over the coordinate arrays.
#pragma once

#include <array>
#include <string>

#include "unitio/fview.h"

namespace tetrefine {

// Unset layer, deleted node, deleted element.
constexpr int kUnset = -16384;
// Single-precision degeneracy threshold and the aspect ratio of a degenerate tetrahedron.
constexpr double kTiny = 3.0e-38;
constexpr float kDegenerateAR = 1.0e37f;

// Local edges: corners of edge k at kEdge[k-1]; weight of edge k in the edge code 2**(k-1).
constexpr int kEdge[6][2] = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
// Local edge number of the corner pair (a, b), a != b, 1-based.
inline int edgeOf(int a, int b) {
  static constexpr int table[4][4] = {{0, 1, 2, 3}, {1, 0, 4, 5}, {2, 4, 0, 6}, {3, 5, 6, 0}};
  return table[a - 1][b - 1];
}
// Corners of local face k (opposite corner k), in local order.
constexpr int kFace[4][3] = {{2, 3, 4}, {1, 3, 4}, {1, 2, 4}, {1, 2, 3}};

// The message texts of the library.
namespace text {
constexpr const char* kRctfac = "ERROR RCTFAC: mesh corruption";
constexpr const char* kRefelmInput = "ERROR in inputs to refelm routine";
constexpr const char* kRefelmDuring = "ERROR during refelm";
constexpr const char* kCollapsedLead = "Mesh collapsed at node: ";
constexpr const char* kMeshCorrupt = "ERROR mesh corrupt";
constexpr const char* kInvertedLead = "Inverted element found near point: ";
constexpr const char* kSplelm = "SPLELM: Mesh refinement programming error";
constexpr const char* kNewNodesFmt = "(\"Number of new nodes = \",I8)";
constexpr const char* kInterface = "WARNING: Interface being split.";
constexpr const char* kMngLlmndad = "ERROR MNG: Length of llmndad incorrect";
constexpr const char* kMngLirn = "ERROR MNG: Length of lirn incorrect";
constexpr const char* kMngcLlmndad = "ERROR MNGC: Length of llmndad incorrect";
constexpr const char* kMngcTooMany = "ERROR TRMNGC: Too many connnected nodes";
constexpr const char* kPlmndLlmndad = "ERROR PLMND: Length of llmndad incorrect";
constexpr const char* kPlmndList = "ERROR PLMND: Length of list incorrect";
constexpr const char* kQualFmt = "(\"Nodes/tets Max/avgAR:\",1X,I7,I9,F10.1,F6.2)";
constexpr const char* kRule = "--------------------------------------------------";
constexpr const char* kGenfac =
    "PROGRAMMING ERROR: genfac cannot be called if a tet has four wall nodes";
constexpr const char* kTrrnum = "ERROR TRRNUM: Duplicate node numbers";
constexpr const char* kMrgnod = "ERROR: MRGNOD. Mesh corruption.";
constexpr const char* kRemovedFmt = "(\"Number of nodes removed = \",I8)";
constexpr const char* kDecbit = "Programming Error: DECBIT, decoding limit exceeded";
constexpr const char* kEdgcodBoth = "ERROR EDGCOD: Edge marked in both rows";
}  // namespace text

// The composed texts.
std::string collapsedNodeText(int node);
std::string invertedText(float x, float y, float z);
// One record written with an edit list of one integer item.
std::string intLine(const char* fmt, int value);

// Point n of the coordinate arrays.
inline std::array<float, 3> point(const F1<const float>& x, const F1<const float>& y,
                                  const F1<const float>& z, int n) {
  return {x(n), y(n), z(n)};
}

}  // namespace tetrefine
