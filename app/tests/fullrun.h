// What the acceptance tests of full runs share: the generated study read back as a mesh, nodes
// of a study moved, the displacements of the results database by node label, and the textbook
// stiffness of the study's mesh (tetref.h) to solve it again or to form K u.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "program.h"
#include "tetref.h"

namespace fullrun {

using tetref::Vec3;

inline const std::map<std::string, std::string> kOneThread{{"OMP_NUM_THREADS", "1"}};

// The nodes (label -> metres) and the 4-node tetrahedra (corner labels) of a study file written
// by the generator.
struct StudyMesh {
  std::map<int, Vec3> nodes;
  std::vector<std::array<int, 4>> tets;
};
StudyMesh readStudyMesh(const std::string& study);

// The study text with node `label` at `xyz` (metres).
std::string moveNode(const std::string& study, int label, const Vec3& xyz);

// The nodal displacements (metres) of the results database `path` by node label: of its linear
// set, or of the last step of a nonlinear run; empty when the file holds no nodal displacement
// set.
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

// Runs the whole job on `study` of `dir` with `args`, keeping the engine files; the nodal
// displacements of its results database.
std::map<int, Vec3> fullRun(const TempDir& dir, const std::string& study,
                            std::vector<std::string> args,
                            const std::map<std::string, std::string>& env = kOneThread);

// The largest difference of the displacements `u` from `ref`, relative to the largest
// displacement of `ref`; every node of `ref` must have a result in `u`, and no other.
double relativeDifference(const std::map<int, Vec3>& u, const std::map<int, Vec3>& ref);

// The largest difference of the displacements from the field `exact` of the node positions,
// relative to the largest exact displacement; every node of the mesh must have a result.
template <class Field>
double fieldError(const StudyMesh& mesh, const std::map<int, Vec3>& u, Field exact) {
  std::map<int, Vec3> ref;
  for (const auto& [label, x] : mesh.nodes) ref[label] = exact(x);
  return relativeDifference(u, ref);
}

// The study `study` of `dir` (a box whose end x = largest x carries `tipForce`, shared equally
// by the study nodes of that face, with the supports of the kept engine input job_k.inp) solved
// again densely with the textbook stiffness (`order` "-tet10": mid-side nodes at the edge
// midpoints): the largest difference of `u` from it relative to its largest displacement,
// which comes back in `big`. Every node must have a result.
double denseTipLoadError(const TempDir& dir, const std::string& study, const std::string& order,
                         const std::map<int, Vec3>& u, double E, double nu, const Vec3& tipForce,
                         double& big);

}  // namespace fullrun
