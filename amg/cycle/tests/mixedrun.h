// A partitioned test hierarchy of cycle/tests/cyclefix.h in the double-finest layout, for the
// tests and benchmarks of the partition-parallel double-finest pieces.
#pragma once

#include <vector>

#include "cycle/papply1d.h"
#include "cycle/solamgp.h"
#include "cycle/tests/cyclefix.h"

namespace cyctest {

// A partitioned test hierarchy (block form, cyclefix) laid out as the double-finest form:
// level 1 is its level-1 rows in double (the system matrix), the float arrays start behind
// them; the float levels' boundary block starts at level 2's first boundary position, level
// 1's is the double block. Vectors hold element i at [i - 1].
struct MixedRun {
  const Hier& h;
  int n1, e1, iaend, aend, iadlbkstr, adlbkstr;
  std::vector<double> A, ADLBK1D;                  // level 1
  std::vector<int> IA, JA;
  std::vector<float> A1, ADLBK1, ARC1, UVAL1, RHS1;  // levels 2 ..
  std::vector<int> IA1, JA1, IWF1, IADLBK1, JADLBK1;
  std::vector<double> RSDF;
  int IDERROR = 0;
  explicit MixedRun(const Hier& hier) : h(hier) {
    n1 = h.n[1];
    e1 = h.NLEV > 1 && h.IMNAW[0] <= h.IMXAW[0] ? h.IWF[size_t(h.IMNAW[0] - 1)] - 1
                                                 : h.IA[size_t(n1)] - 1;
    A.assign(h.A.begin(), h.A.begin() + e1);
    JA.assign(h.JA.begin(), h.JA.begin() + e1);
    IA.assign(h.IA.begin(), h.IA.begin() + n1 + 1);
    IA[size_t(n1)] = e1 + 1;
    A1.assign(h.A.begin() + e1, h.A.end());
    JA1.assign(h.JA.begin() + e1, h.JA.end());
    IA1.assign(h.IA.begin() + n1, h.IA.end());
    iaend = int(h.IA.size());
    aend = int(h.A.size());
    IWF1 = h.IWF;
    ADLBK1D = h.ADLBK;
    // Without partitions there is no block matrix.
    const int b2 = h.IADLBK.empty() ? 1 : h.NLVPT >= 2 ? h.NBPL[1] : int(h.IADLBK.size());
    iadlbkstr = b2;
    adlbkstr = h.IADLBK.empty() ? 1 : h.IADLBK[size_t(b2 - 1)];
    if (!h.IADLBK.empty()) {
      IADLBK1.assign(h.IADLBK.begin() + (b2 - 1), h.IADLBK.end());
      ADLBK1.assign(h.ADLBK.begin() + (adlbkstr - 1), h.ADLBK.end());
      JADLBK1.assign(h.JADLBK.begin() + (adlbkstr - 1), h.JADLBK.end());
    }
    if (IADLBK1.empty()) IADLBK1.push_back(1);
    if (ADLBK1.empty()) {
      ADLBK1.push_back(0.0f);
      JADLBK1.push_back(0);
    }
    ARC1.assign(h.ARC.begin(), h.ARC.end());
    UVAL1.assign(size_t(h.NR), 0.0f);
    RHS1.assign(size_t(h.NR), 0.0f);
    RSDF.assign(2 * size_t(h.NR) + 1, 0.0);  // weight rows, then every row of a level
  }
  const int* FINE() const { return IWF1.data() + h.MAPOFF - 1; }
  amg::Apply1dpArgs args(double* X, const double* B, int nth) {
    amg::Apply1dpArgs a;
    a.A1 = A1.data();
    a.RHS1 = RHS1.data();
    a.UVAL1 = UVAL1.data();
    a.A = A.data();
    a.IA = IA.data();
    a.JA = JA.data();
    a.X = X;
    a.B = B;
    a.NROW1 = n1;
    a.IWF1 = IWF1.data();
    a.IA1 = IA1.data();
    a.JA1 = JA1.data();
    a.IMNA01 = h.IMNA0.data();
    a.IMXA01 = h.IMXA0.data();
    a.IMNAW1 = h.IMNAW.data();
    a.IMXAW1 = h.IMXAW.data();
    a.IAEND1 = iaend;
    a.AEND1 = aend;
    a.NNZ1 = e1;
    a.LUFLAG = h.LUFLAG;
    a.NLEV = h.NLEV;
    a.MAPOFF = h.MAPOFF;
    a.IDBP1 = h.IDBP.data();
    a.IDBPL1 = h.IDBPL.data();
    a.NBP1 = h.NBP.data();
    a.NBPL1 = h.NBPL.data();
    a.IDBPX1 = h.IDBPX.data();
    a.IDBPXL1 = h.IDBPXL.data();
    a.NBPX1 = h.NBPX.data();
    a.NBPXL1 = h.NBPXL.data();
    a.AU1 = h.AU.data();
    a.AL1 = h.AL.data();
    a.IAU1 = h.IAU.data();
    a.JAU1 = h.JAU.data();
    a.IAL1 = h.IAL.data();
    a.JAL1 = h.JAL.data();
    a.IPVT1 = h.IPVT.data();
    a.NTHREAD = nth;
    a.NPART = h.NPART;
    a.IBKEND1 = h.IBKEND.data();
    a.NMAX = h.NMAX;
    a.NMAXL = h.NMAXL;
    a.NLVPT = h.NLVPT;
    a.ARC1 = ARC1.data();
    a.IWT1 = h.IWT.data();
    a.JRC1 = h.JRC.data();
    a.IKF1 = h.IKF.data();
    a.IWTSTR = h.IWTSTR;
    a.IWTEND = h.IWTEND;
    a.NPARMIN = 0;
    a.NBNDSER = 0;
    a.NRSTMIN = 0;
    a.IDERROR = &IDERROR;
    a.ADLBK1 = ADLBK1.data();
    a.IADLBK1 = IADLBK1.data();
    a.JADLBK1 = JADLBK1.data();
    a.IADLBKSTR = iadlbkstr;
    a.ADLBKSTR = adlbkstr;
    a.IADLBKEND = int(h.IADLBK.size());
    a.ADLBKEND = int(h.ADLBK.size());
    a.ADLBK1D = ADLBK1D.data();
    a.IADLBK1D = h.IADLBK.data();
    a.JADLBK1D = h.JADLBK.data();
    a.LEVEL1D = 1;
    return a;
  }
  void setLevel(std::vector<float>& v, int l, const std::vector<double>& x) {
    for (size_t i = 0; i < x.size(); ++i) v[size_t(h.IMNA0[size_t(l - 1)]) - 1 + i] = float(x[i]);
  }
  std::vector<float> level(const std::vector<float>& v, int l) const {
    return std::vector<float>(v.begin() + h.IMNA0[size_t(l - 1)] - 1,
                              v.begin() + h.IMXA0[size_t(l - 1)]);
  }
  // Component 1's work vector for the applier's restrictions; false when it failed.
  bool workVector() {
    int st = 0;
    amg::CYCWORK<float>(1, h.NLEV, h.IMNA0.data(), h.IMXA0.data(), h.IMNAW.data(),
                        h.IMXAW.data(), 0, st);
    return st == 0;
  }
};

}  // namespace cyctest
