// Synthetic multigrid hierarchies for the tests of the coarse-level partitions.
//
// A component is a grid of nx × ny × nz points (x fastest) with the 7-point pattern (5-point
// for nz = 1), diagonal first, columns ascending. Each coarser level keeps the points with an
// odd coordinate along one direction (x, y, z in turn, directions of extent 1 skipped) and has
// the pattern of its own smaller grid. The levels are stored as the set-up stores them: level
// L's matrix, then one interpolation row per dropped point (two entries, columns the
// neighbouring kept points in level L + 1's numbering), then level L + 1's matrix, so the slot
// IA(IMXA0(L) + 1) points past the interpolation entries and IWF(IMNAW(L)) holds the end of
// level L's own entries. IWF(n_F + 1 + j) is the row of the level below that coarse row j
// stands for. IMNA0, IMXA0, IMNAW hold 20 entries, zero beyond the depth.
#pragma once

#include <array>
#include <vector>

#include "partitions/coarsegp.h"

namespace amgtest {

struct SynthComponent {
  int nF = 0, depth = 0;
  std::vector<int> IA, JA, IMXA0, IMNA0, IWF, IMNAW, ID;
  std::vector<std::array<int, 3>> dims;  // grid of each level 1 .. depth
  // The end (one past) of level L's own entries, and a row's level-local number.
  int levelEnd(int L) const;
  int rows(int L) const;  // 0 .. beyond the depth reads the zeros: 1
  // The concatenated row of the finer level that coarse row r came from.
  int fineOf(int r) const { return IWF.at(static_cast<size_t>(nF + r)); }
  amg::HierComponent view(int status = 0);
};

// NSYS components (grids given per component), equations numbered component after component
// (ID<b>(i) = offset of b + i); GPGRAPH cuts every component's fine grid into NP slabs along
// x. IASYS/JASYS: component 1's fine pattern on its own.
struct SynthSystem {
  int NSYS = 0, NEQ = 0;
  std::vector<SynthComponent> comp;
  std::vector<int> GPGRAPH, IASYS, JASYS;
  amg::HierComponents views(const std::vector<int>& status = {});
  // The part of fine row i of component b under GPGRAPH.
  int finePart(int b, int i) const;
};

SynthComponent buildComponent(std::array<int, 3> grid, int depth, int eqOffset);
SynthSystem buildSystem(const std::vector<std::array<int, 3>>& grids, int depth, int NP);

// The part vector of level L of component b: the fine part carried down the coarse-to-fine
// map (what the inheritance gives), or, with salt != 0, pseudo-random parts 1 .. NP.
std::vector<int> levelParts(const SynthSystem& s, int b, int L, int NP, unsigned salt = 0);

// The LVCC patterns of the set-up.
inline const std::array<std::array<int, 5>, 3> kLvccPatterns = {
    {{2, 3, 4, 5, 6}, {3, 4, 5, 6, 7}, {3, 5, 7, 9, 11}}};

}  // namespace amgtest
