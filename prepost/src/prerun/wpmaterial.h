// Materials of inserts and of the second-shot part, the residual-stress switch, and the process
// properties of the part material (specific volume, density, stress-optical coefficients,
// deactivated elements). All read the current study model and write the analysis model and
// wpGlobals.
#pragma once

#include <cstdint>

struct wpMesh;
struct WpTaitRecord;

// Residual-stress model flag of wpGlobals: 1 when the part material holds residual-stress data
// indicators (items 3001 or 3011) and the analysis parameters do not switch them off (item 36000).
void read_residual_stress_flag();

// Insert tetrahedra (type 40905): state 4 with their corners, isotropic constants from the
// insert's material. Bad insert data end the run with message 200870 and the element label.
void read_insert_properties(wpMesh* model);

// Second-shot part: the flags of wpGlobals, the second-shot material's specific-volume record,
// and state 5 with the material's constants for the second-shot tetrahedra.
void read_material_properties(wpMesh* model);

// The part material's specific-volume record and reference temperature. 0 on success, 1 (after
// message 200878, 200879 or 200881 where the data are short) on failure.
int read_part_material();

// Density of the part material: item 1001, else from its specific-volume data at 298.15 K and
// 0.1 MPa. 0 on success, 1 after message 200880.
int read_density(double* density);

// Stress-optical coefficients of the part material (1/Pa); both 0 first. 0 on success, else 1.
int read_stress_optical_coefficients(double* c1, double* c2);

// Deactivation switch of wpGlobals (post-processing).
void read_deactivation_switch();
// With the deactivation switch: tetrahedra of type 40432 and the nodes left without an active
// tetrahedron become inactive.
void deactivate_flagged_tets(wpMesh* model);
// Inserts and second-shot tetrahedra that do not take part (item 30112) become inactive; ends the
// run with message 201438 when no active node with an active tetrahedron is left.
void deactivate_unused_inserts(wpMesh* model);

// Specific volume at zero pressure below the transition (solid) and above it (melt), from the 13
// coefficients b5, b6, b1m, b2m, b3m, b4m, b1s, b2s, b3s, b4s, b7, b8, b9.
double wpTaitSolidVolume(const double* coef, double temperature);
double wpTaitMeltVolume(const double* coef, double temperature);
// Fills a specific-volume record from its coefficients, the ambient temperature and the
// reference temperature.
void wpFillTaitRecord(WpTaitRecord* record, const double* coef, double ambient, double reference);

// a / b, or 0 when b is 0.
double wpRatio(double a, double b);
