// Constraints of the study model (node boundary conditions of displacement constraints, set
// type 40104, and elastic supports, set type 40136) as the engine's tables: distinct constraint
// sets with six engine values each, distinct local systems, one record per constrained node.
#pragma once

#include <cstdint>

struct wpMesh;

inline constexpr int32_t kWpDisplacementConstraint = 40104;
inline constexpr int32_t kWpElasticSupport = 40136;

// Engine value of a degree of freedom held at zero, and of one with a prescribed value (which a
// penalty load then enforces).
inline constexpr double kWpFixedDof = 1e49;
inline constexpr double kWpPrescribedDof = 5e48;

// Number of NDBC entities of set type 40104 or 40136 whose set exists and which apply to the
// structural analysis (item 30365 absent, empty, or 1 or 3).
int count_constraint_sets();

// Fills the tables from the applicable NDBC entities, in label order:
//   sets:    six engine values per distinct set (0 free, 1e49 fixed, 5e48 prescribed, spring
//            stiffness / 1000 for translations and * 1000 for rotations);
//   systems: x axis then y axis of each distinct local system;
//   nodes:   node label, local-system number (0 global), constraint-set number per entity.
// `nodeCount` must be count_constraint_sets() and the tables must have room for that many
// entities (six doubles, six doubles, three ints each), the set table for twice as many: a node
// with several constraint entities gets one set that combines them (a freedom held by any of
// them is held; a displacement constraint before an elastic support, else the later entity),
// and all its records name that set. Prescribed non-zero displacements add penalty loads to
// their nodes, once per node. A count below 1 ends the run with message 201457 (no support),
// a displacement constraint set without its codes or prescribed values with message 201458
// (naming the set and the item). Result 0, or 1 (both counts 0) when nothing applied.
int read_constraint_sets(wpMesh* model, int* setCount, double* sets, int* systemCount,
                         double* systems, int nodeCount, int32_t* nodes);
