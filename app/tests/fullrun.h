// What the acceptance tests of full runs share: the generated study read back as a mesh, nodes
// of a study moved, the displacements of the results database by node label, and the textbook
// stiffness of the study's mesh (tetref.h) to solve it again or to form K u.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "tetref.h"

namespace fullrun {

using tetref::Vec3;

// The nodes (label -> metres) and the 4-node tetrahedra (corner labels) of a study file written
// by the generator.
struct StudyMesh {
  std::map<int, Vec3> nodes;
  std::vector<std::array<int, 4>> tets;
};
StudyMesh readStudyMesh(const std::string& study);

// The study text with node `label` at `xyz` (metres).
std::string moveNode(const std::string& study, int label, const Vec3& xyz);

// The nodal displacements (metres) of the results database `path` by node label; empty when the
// file holds no nodal displacement set.
std::map<int, Vec3> resultDisplacements(const std::string& path);

// The reference model of a study mesh for the dense solve: the corners, and with `ten` one
// mid-side node per edge at its midpoint (edges 1-2, 2-3, 3-1, 1-4, 2-4, 3-4 of each
// tetrahedron); one material. `labels` gives the study label of each corner node, 0 for a
// mid-side node.
struct Reference {
  tetref::Model model;
  std::vector<int> labels;
  std::map<int, int> index;                // study label -> node index
  std::vector<std::array<int, 2>> ends;    // the end nodes of each mid-side node, {-1, -1} else
};
Reference referenceModel(const StudyMesh& mesh, bool ten, double E, double nu);

// Sets the fixed directions of every reference node from the supports of the engine input
// `engineInput` (written with "-keep"), matching its nodes by position; false when a node of
// either side has no partner.
bool takeSupports(Reference& ref, const std::string& engineInput);

// The displacements of every reference node from those of the study nodes `u` (by label): a
// mid-side node moves with the mean of its end nodes.
std::vector<Vec3> allNodes(const Reference& ref, const std::map<int, Vec3>& u);

// K u of the reference model for the displacements u (three per node): the nodal forces that
// hold the body in the state u.
std::vector<Vec3> internalForces(const tetref::Model& m, const std::vector<Vec3>& u);

}  // namespace fullrun
