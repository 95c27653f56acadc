// One element group in plain arrays, as the group completion (ELGOUT) receives it, for the
// material tests and benchmark.
#pragma once

#include <cstddef>
#include <vector>

#include "control/blocks.h"
#include "input/matinp.h"

namespace mattest {

struct GroupArrays {
  int itype = 10, istyp = 4, mtmod = 1, nmps = 1, ngps = 1, nmp = 5, ngq = 1, nnm = 4;
  int nwg = 14, nwa = 14, ngt = 1, nmos = 0;
  int nsnmax = 100, nelmax = 100;
  std::vector<int> nodext;  // external label of each internal node
  std::vector<int> inf;     // INFEL: ten columns of NELE words
  std::vector<int> lm;      // LM: 3 NNM words per element (the internal node numbers first)
  std::vector<double> propm, propg, wa, angmos, anglay;

  int nele() const { return static_cast<int>(inf.size() / 10); }

  // Sets GRPCTL from the group words (group 1, three freedoms per node) and calls ELGOUT.
  void completeArrays(int iout) {
    GrpctlBlock& G = engineState().GRPCTL;
    G.IGRP = 1;
    G.ITYPE = itype;
    G.ISTYP = istyp;
    G.MTMOD = mtmod;
    G.NELE = nele();
    G.NMPS = nmps;
    G.NGPS = ngps;
    G.NMP = nmp;
    G.NGQ = ngq;
    G.NNM = nnm;
    G.NNF = 3;
    G.NDF = 3 * nnm;
    G.NWG = nwg;
    G.NWA = nwa;
    const int nsn = static_cast<int>(nodext.size()), nmaxel = 10000;
    ELGOUT(nodext.data(), inf.data(), propm.data(), propg.data(), wa.data(), lm.data(), ngt, nsn,
           nsnmax, nelmax, nmos, iout, nmaxel, angmos.data(), anglay.data());
  }
};

}  // namespace mattest
