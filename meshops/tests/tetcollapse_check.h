// Test-side invariant checker of the collapse library's working mesh.
#pragma once

#include <string>
#include <vector>

struct TetCollapseMesh;

// Walks the mesh and answers every broken invariant as a line of text (empty when sound):
// - list bookkeeping: node, tetra, pair and triangle lists doubly linked, their counts;
// - every live tetra in its four nodes' lists and every triangle in its three, and no list
//   entry naming a record that does not hold the node;
// - symmetric neighbour links whose shared face nodes match, and a face without neighbour
//   shared with no other live tetra;
// - no negative signed volume;
// - node pairs symmetric through partners and counted in both nodes.
std::vector<std::string> TetCollapseCheckMesh(const TetCollapseMesh* mesh);
