// The element loop and the listing dispatch on bar and truss groups: type 1 and every type code
// outside 1 to 10 are bars, type 2 the space truss.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/blocks.h"
#include "elements/tests/listfix.h"
#include "solution/elloop.h"
#include "solution/gather.h"

namespace {

// One element from (0, 0, 0) to (3, 4, 0) with its first node fixed, NNF freedoms per node,
// assembled through the loop into a full skyline of NNF equations; EA = 5, so the bar's
// stiffness is t t^T with t = (0.6, 0.8, 0).
std::vector<double> assembled(int ITYPE, int NNF) {
  resetEngineState();
  const int ndf = 2 * NNF, neq = NNF;
  GrpctlBlock G;
  G.MODNAM.set("    PLANE TRUSS     ");
  G.ITYPE = ITYPE;
  G.LINK = NNF == 2 ? 12 : 123;
  G.MTMOD = 1;
  G.NELE = 1;
  G.NMPS = 1;
  G.NGPS = 1;
  G.NMP = 5;
  G.NGQ = 1;
  G.NNM = 2;
  G.NEX = 1;
  G.NNF = NNF;
  G.NDF = ndf;
  G.NWG = 6;
  G.NPT = 2;
  G.NWA = 12;
  G.NWS = ndf * (ndf + 1) / 2;
  std::vector<int> INFEL = {101, 1, 1, 0, 501, 0, 0, 2, 6, 0};
  std::vector<double> PROPM = {10.0, 0.0, 0.0, 0.0, 1.0}, PROPG = {0.5};
  std::vector<double> XYZ = {0, 0, 0, 3, 4, 0}, WA(12, 0.0);
  std::vector<int> NODEX = {0}, LM(static_cast<size_t>(ndf), 0), ID(static_cast<size_t>(3 * 2), 0);
  for (int i = 1; i <= NNF; ++i) LM[static_cast<size_t>(NNF + i - 1)] = i;
  const int IDOF[7] = {1, 2, 3, 0, 0, 0, 0};
  std::vector<int> MAXA(static_cast<size_t>(neq) + 1, 1);
  for (int n = 1; n <= neq; ++n) MAXA[static_cast<size_t>(n)] = MAXA[n - 1] + n;
  std::vector<double> AA(static_cast<size_t>(MAXA[neq] - 1), 0.0), v0(neq, 0.0), RE(neq, 0.0),
      R(neq, 0.0), FINT(neq, 0.0), CPUREC(20, 0.0);
  int KFILST[3] = {0, 0, 0}, KFLAG[3] = {0, 0, 0}, NELCNT = 0;

  ElementLoopArgs L;
  L.ID = ID.data();
  L.NSN = 2;
  L.NSF = 3;
  L.IDOF = IDOF;
  L.G = &G;
  L.NGR = 2;
  L.NGS = 1;
  L.NGT = 1;
  L.INFEL = INFEL.data();
  L.PROPM = PROPM.data();
  L.PROPG = PROPG.data();
  L.XYZ = XYZ.data();
  L.NODEX = NODEX.data();
  L.LM = LM.data();
  L.WA = WA.data();
  L.RE = RE.data();
  L.DISLI = L.DISPI = L.DISP = L.REXT = v0.data();
  L.R = R.data();
  L.FINT = FINT.data();
  L.AA = AA.data();
  L.MAXA = MAXA.data();
  L.NEQ = L.NEQS = neq;
  L.NFIRST = 1;
  L.NLAST = neq;
  L.KPSTAT[2] = 1;  // KPASS
  L.KPSTAT[3] = 1;  // KSTEP
  L.KPSTAT[4] = 2;
  L.KPSTAT[6] = 1;
  L.KPSTAT[8] = 1;
  L.MODEX = 2;
  L.KFILST = KFILST;
  L.KFLAG = KFLAG;
  L.LFORM = true;
  L.NELCNT = &NELCNT;
  L.CPUREC = CPUREC.data();
  ELLOOP(L);
  return AA;
}

TEST(TrussLoop, BarsServeTypeOneAndEveryCodeOutsideOneToTen) {
  // Skyline columns: (1,1); (2,2), (1,2); (3,3), (2,3), (1,3).
  auto expect = [](const std::vector<double>& got, const std::vector<double>& want, int itype) {
    ASSERT_EQ(got.size(), want.size()) << "ITYPE " << itype;
    for (size_t i = 0; i < want.size(); ++i)
      EXPECT_NEAR(got[i], want[i], 1e-15) << "ITYPE " << itype << " entry " << i;
  };
  const std::vector<double> plane = {0.36, 0.64, 0.48};
  for (int itype : {1, 11, 0, -4}) expect(assembled(itype, 2), plane, itype);
  // A space bar, and the space truss (two Gauss points) with the same stiffness.
  const std::vector<double> space = {0.36, 0.64, 0.48, 0.0, 0.0, 0.0};
  expect(assembled(11, 3), space, 11);
  expect(assembled(2, 3), space, 2);
}

// The listing dispatch: type 2 lists NGR points per element, type 1 and 11 one record each.
TEST(TrussLoop, ListingDispatch) {
  const std::vector<int> INFEL = {5, 1, 1, 0, 501, 0, 0, 2, 6, 0};
  std::vector<double> WA(12, 0.0);
  WA[0] = 1.0;
  WA[6] = 2.0;
  auto listed = [&](int itype, int ngr) {
    return listfix::captured([&](int unit) {
      SPRSEL(INFEL.data(), nullptr, nullptr, &INFEL[1], &INFEL[2], WA.data(),
             "    SPACE TRUSS     ", itype, 1, 1, 1, 1, 5, 1, 6, 9, 12, 4, unit, 0, ngr, 2);
    });
  };
  const std::string truss = listed(2, 2);
  EXPECT_NE(truss.find("        1       0.1000E+01"), std::string::npos) << truss;
  EXPECT_NE(truss.find("        2       0.2000E+01"), std::string::npos) << truss;
  for (int itype : {1, 11}) {
    const std::string bar = listed(itype, 2);
    EXPECT_NE(bar.find("    5       0.1000E+01"), std::string::npos) << bar;
    EXPECT_EQ(bar.find("0.2000E+01"), std::string::npos) << bar;
    EXPECT_NE(bar.find("LOCAL STRESS RESULTANTS"), std::string::npos);
  }
}

}  // namespace
