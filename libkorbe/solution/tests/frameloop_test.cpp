// The element loop on a space-frame group: the element routine of type 5 assembles its
// stiffness, and the stress pass lists the group through the beam listing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/blocks.h"
#include "elements/tests/framefix.h"
#include "elements/tests/listfix.h"
#include "solution/elloop.h"

namespace {

// One beam from (0, 0, 0) to (100, 0, 0) with its first node fixed and the seven freedoms of
// its second node as equations 1 to 7 in a full skyline.
struct FrameGroup {
  GrpctlBlock G;
  std::vector<double> set;
  std::vector<int> INFEL = {101, 1, 1, 0, 501, 0, 0, 2, 6, 0};
  std::vector<double> PROPM = {2.1e5, 0.3, 240.0, 0.0, 7.85e-9};
  std::vector<double> XYZ = {0, 0, 0, 100, 0, 0, 0, 0, 0}, WA = std::vector<double>(50, 0.0);
  std::vector<int> NODEX = {0}, LM = std::vector<int>(21, 0), ID = std::vector<int>(14, 0);
  int IDOF[7] = {1, 2, 3, 4, 5, 6, 7};
  std::vector<int> MAXA = std::vector<int>(8, 1);
  std::vector<double> AA, v0 = std::vector<double>(7, 0.0), RE = v0, R = v0, FINT = v0,
                          CPUREC = std::vector<double>(20, 0.0);
  int KFILST[3] = {0, 0, 0}, KFLAG[3] = {0, 0, 0}, NELCNT = 0;
  ElementLoopArgs L;

  explicit FrameGroup(std::vector<double> s) : set(std::move(s)) {
    resetEngineState();
    G.MODNAM.set("    SPACE FRAME     ");
    G.ITYPE = 5;
    G.LINK = 1234567;
    G.MTMOD = 1;
    G.NELE = G.NMPS = G.NGPS = 1;
    G.NMP = 5;
    G.NGQ = static_cast<int>(set.size());
    G.NNM = 3;
    G.NEX = 1;
    G.NNF = 7;
    G.NDF = 21;
    G.NWG = 25;
    G.NPT = 2;
    G.NWA = 50;
    G.NWS = 231;
    for (int i = 1; i <= 7; ++i) LM[static_cast<size_t>(6 + i)] = ID[static_cast<size_t>(6 + i)] = i;
    for (int n = 1; n <= 7; ++n) MAXA[static_cast<size_t>(n)] = MAXA[n - 1] + n;
    AA.assign(static_cast<size_t>(MAXA[7] - 1), 0.0);
    L.ID = ID.data();
    L.NSN = 2;
    L.NSF = 7;
    L.IDOF = IDOF;
    L.G = &G;
    L.NGR = 2;
    L.NGS = L.NGT = 1;
    L.INFEL = INFEL.data();
    L.PROPM = PROPM.data();
    L.PROPG = set.data();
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
    L.NEQ = L.NEQS = 7;
    L.NFIRST = 1;
    L.NLAST = 7;
    L.KPSTAT[3] = L.KPSTAT[6] = L.KPSTAT[8] = 1;  // KSTEP, KFIRST, NSTEP
    L.KPSTAT[4] = 2;
    L.MODEX = 2;
    L.KFILST = KFILST;
    L.KFLAG = KFLAG;
    L.NELCNT = &NELCNT;
    L.CPUREC = CPUREC.data();
    L.IGRP = 4;
  }
};

framefix::Direct section() {
  framefix::Direct d;
  d.A = 100.0;
  d.AS = d.AT = 80.0;
  d.ISS = 5000.0;
  d.ITT = 1200.0;
  d.KSV = 300.0;
  return d;
}

}  // namespace

TEST(FrameLoop, AssemblesTheElementStiffness) {
  FrameGroup f(framefix::directSet(section()));
  f.L.KPSTAT[2] = 1;  // KPASS
  f.L.LFORM = true;
  ELLOOP(f.L);
  // The element routine called directly on the same element.
  framefix::Beam b(framefix::directSet(section()), 2, 2);
  b.node(1, 0, 0, 0);
  b.node(2, 100, 0, 0);
  b.run();
  const auto K = b.matrix();
  for (int n = 1; n <= 7; ++n)
    for (int i = 1; i <= n; ++i)
      EXPECT_EQ(f.AA[static_cast<size_t>(f.MAXA[n - 1] + n - i - 1)], K[6 + i][6 + n]) << i << " " << n;
  EXPECT_GT(f.AA[0], 0.0);
}

TEST(FrameLoop, StressPassListsTheResultants) {
  FrameGroup f(framefix::directSet(section()));
  f.L.KPSTAT[1] = 1;  // NOMAT3
  f.L.KPSTAT[2] = 3;  // KPASS
  f.L.LFORM = false;
  f.L.LEVOUT = 1;
  const std::string text = listfix::captured([&](int unit) {
    f.L.IOUT = unit;
    ELLOOP(f.L);
  });
  EXPECT_NE(text.find("* LOCAL STRESS RESULTANTS *"), std::string::npos) << text;
  EXPECT_NE(text.find("*  FOR ELEMENT GROUP  4   *"), std::string::npos) << text;
  EXPECT_NE(text.find("\n       101\n"), std::string::npos) << text;
  // The stress pass wrote the reference Jacobian of both stations.
  EXPECT_DOUBLE_EQ(f.WA[24], 50.0);
  EXPECT_DOUBLE_EQ(f.WA[49], 50.0);
}
