// The values of the engine input that come from the study, checked before the file is written.
#pragma once

struct wpMesh;

// Every value of the engine input taken from the study must be a finite number in the engine's
// units, and the material constants of the active tetrahedra must be in their range: their
// materials, face and volume loads, the loads of the active nodes, the `setCount` constraint
// sets and `axesCount` local axis systems (six doubles each) and the analysis parameters of
// wpGlobals. The first value that fails (tetrahedra and nodes in label order) ends the run with
// message kMsgWpNotFinite or kMsgWpBadMaterial naming the entity, the value and its unit.
void wpCheckEngineValues(const wpMesh* model, int axesCount, const double* axes, int setCount,
                         const double* sets);
