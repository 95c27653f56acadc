// The arrays of one element routine call in a test, and their binding into the context the
// element loop would fill.
#pragma once

#include <algorithm>
#include <vector>

#include "elements/elcontext.h"

namespace elemfix {

struct CallArrays {
  std::vector<double> S, COORD, EDIS, EDINC, ELOD, ELODI, PROPM, PROPG, WA;
  std::vector<int> NODEX;
  ElementContext E;

  // NS words of S, NX per node vector (COORD holds 3 per node of NNODMAX), NMP material words,
  // NGQ geometric words, NWA record words and NEX further-node codes.
  CallArrays(int NS, int NNODMAX, int NDOF, int NMP, int NGQ, int NWA, int NEX)
      : S(static_cast<size_t>(NS), 0.0),
        COORD(3 * static_cast<size_t>(NNODMAX), 0.0),
        EDIS(static_cast<size_t>(NDOF), 0.0),
        EDINC(static_cast<size_t>(NDOF), 0.0),
        ELOD(static_cast<size_t>(NDOF), 0.0),
        ELODI(static_cast<size_t>(NDOF), 0.0),
        PROPM(static_cast<size_t>(NMP), 0.0),
        PROPG(static_cast<size_t>(NGQ), 0.0),
        WA(static_cast<size_t>(NWA), 0.0),
        NODEX(static_cast<size_t>(NEX), 0) {}

  // The context's pointers to the arrays (again after an array was replaced).
  void bind() {
    E.PROPM = PROPM.data();
    E.PROPG = PROPG.data();
    E.NODEX = NODEX.data();
    E.WA = WA.data();
    E.S = S.data();
    E.COORD = COORD.data();
    E.EDIS = EDIS.data();
    E.EDINC = EDINC.data();
    E.ELOD = ELOD.data();
    E.ELODI = ELODI.data();
  }
  // S, ELOD and ELODI cleared, as the element loop hands them over.
  void clearOutputs() {
    std::fill(S.begin(), S.end(), 0.0);
    std::fill(ELOD.begin(), ELOD.end(), 0.0);
    std::fill(ELODI.begin(), ELODI.end(), 0.0);
  }
};

}  // namespace elemfix
