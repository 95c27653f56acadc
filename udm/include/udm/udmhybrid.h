// Hybrid-interface bridge: questions a study model in which layers of wedges meet tetra or
// triangle meshes, for the mesh-collapse library's hybrid-interface step.
#pragma once

#include <cstdint>
#include <map>

#include "udm/udmmodel.h"

class ZUdmConnectivity;

// Classes of the node-class map.
enum : int32_t {
  UDM_NODECLASS_NONE = 0,
  UDM_NODECLASS_WEDGE = 1,      // node of a wedge only
  UDM_NODECLASS_VOLUME = 2,     // node of a tetra or triangle and of no wedge
  UDM_NODECLASS_INTERFACE = 3,  // node of a wedge and of a tetra or triangle, or placed in a chain
  UDM_NODECLASS_CHAIN_END = 6,  // end of a chain already filled
};

// Class of each NODE label (compared as unsigned); a label without an entry has class 0.
class UdmNodeClassMap {
 public:
  int32_t ClassOf(int32_t label) const;
  void SetClass(int32_t label, int32_t cls);
  int CountClass(int32_t cls) const;
  // Gives the label a class only when it has none yet.
  void InsertClass(int32_t label, int32_t cls);

 private:
  std::map<uint32_t, int32_t> classes_;
};

// Number of interface node pairs of the model.
int UdmHybridInterfaceCount(_UdmModel* model);
// Fills up to maxRows rows of n labels (rows holds maxRows * n ints): one row per vertical wedge
// edge whose ends both lie on an interface, [bottom, chain nodes ..., 0 ..., top]. Returns the
// number of rows filled.
int UdmHybridInterfaceChains(_UdmModel* model, int* rows, int maxRows, int n);
// Hands the two functions above to the mesh-collapse library (which cannot include this
// library); done whenever a model is made.
void udmRegisterHybridInterfaceFunctions();

unsigned udmClassifyInterfaceNodes(_UdmModel* model, UdmNodeClassMap& classes);
int udmCountHybridInterfaces(_UdmModel* model);
int udmFillHybridInterfaceChains(_UdmModel* model, int* rows, int maxRows, int n);
// Places the nodes between row[0] and row[n - 1], walking from row[0] towards row[n - 1]
// through class-2 nodes; returns how many it placed (at most 20).
int udmNodeChainThroughVolume(_UdmModel* model, ZUdmConnectivity& connectivity,
                              UdmNodeClassMap& classes, int* row, int n);
