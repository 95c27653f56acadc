// Constraints and loads of the study model on the analysis model: constraint sets on their
// nodes, nodal forces and moments, surface tractions, pressures and element tractions.
#pragma once

#include <cstdint>

struct wpMesh;
struct iTetEP;

// Load property-set types.
inline constexpr int32_t kWpNodalForce = 40100;
inline constexpr int32_t kWpSurfaceTraction = 40130;
inline constexpr int32_t kWpPressure = 40110;
inline constexpr int32_t kWpElementTraction = 40132;

// Reads the constraint tables (sized from count_constraint_sets) and gives every constrained
// node its local-system number and constraint-set number. The tables are allocated here, six
// doubles per set and per local system, and belong to the caller (std::free). A constraint on a
// node that is not in the model ends the run with message 201360, on a node that is not active
// with 201370; a model without applicable constraints ends it with the constraint-data error.
// Result 0; 1 (tables null, counts 0, user-constraint flag of wpGlobals 0) when the reader
// found nothing.
int read_constraints(wpMesh* model, int* setCount, int* systemCount, double** sets,
                     double** systems);

// Nodal forces and moments (40100), surface tractions (40130), pressures (40110) and element
// tractions (40132) of the study model onto nodes and tetrahedra. A load on a node or
// tetrahedron that is not active, or that the model does not have, ends the run (messages
// 200250, 200260, 200270). Result 0.
int apply_loads(wpMesh* model);

// Adds six values (three forces, three moments) to the load of node `label`, creating it zero on
// first use. A node that is not active or not in the model ends the run with message 200250.
void add_nodal_load(wpMesh* model, int32_t label, const double* values);

// Face blocks of the face-load record: six doubles per face, the pressure triple then the
// surface traction triple.
inline constexpr int kWpPressureTriple = 0;
inline constexpr int kWpTractionTriple = 3;

// The face-load record of a tetrahedron with its four face blocks, created zero on first use.
void wpEnsureFaceLoads(iTetEP* tet);
// The triple `triple` (kWpPressureTriple or kWpTractionTriple) of face `face` of a
// tetrahedron's face loads, or null when the face has no block.
const double* wpFaceLoad(const iTetEP* tet, int face, int triple);
// Element traction (volume load, N/m^3) of a tetrahedron: three doubles, or null when it has
// none. Kept behind face block 0 of the face-load record (which has no field for it), and
// reached only through these two calls.
const double* wpElementTraction(const iTetEP* tet);
void wpSetElementTraction(iTetEP* tet, const double* traction);
