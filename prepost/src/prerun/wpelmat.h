// Elastic constants, expansion coefficients and material axes of the tetrahedra: one set for
// the part from the interface results or the part material, then per-element values of the
// moulding analyses (residual-stress data) where the interface results hold them.
#pragma once

struct wpMesh;

// Result ids of the interface results read here.
inline constexpr int kRltPartElastic = 3005;        // 3005..3008: E, nu, G, alpha pairs
inline constexpr int kRltResidualFirst = 3110;      // E1 of the part's tetrahedra
inline constexpr int kRltResidualAxes = 4008;
inline constexpr int kRltResidualTensor = 4009;
inline constexpr int kRltSecondShotFirst = 11910;   // E1 of the second-shot tetrahedra
inline constexpr int kRltSecondShotAxes = 11945;
inline constexpr int kRltSecondShotTensor = 11946;

// Every part tetrahedron (not insert, not second shot) gets the part's constants, isotropic or
// transversely isotropic by the anisotropy rule; inserts with an elastic item 8300 get theirs.
// Without elastic constants the run ends with message 200410.
void assign_element_materials(wpMesh* model);

// The part's constants: from the interface results when they hold data sets 3005 to 3008, else
// from the part material. 0 on success, 1 when there are none.
int read_tet_elastic_constants(double* e1, double* e2, double* nu12, double* nu23, double* g12,
                               double* g23, double* density, double* alpha1, double* alpha2);

// First three values of the non-mesh data sets 3005 to 3008 of the interface results. 0 when all
// four were read, else 1.
int read_interface_elastic_constants(double* e, double* nu, double* g, double* alpha);

// Per-element constants and axes of the moulding analyses (data sets 3110 to 4009, and 11910 to
// 11946 for the second-shot part). Part tetrahedra without data become inactive, and so do
// second-shot tetrahedra without data. 0 when done or not needed, 1 when a database, data set or
// block was missing or unreadable (constants set until then stay).
int read_residual_stress_model(wpMesh* model);
