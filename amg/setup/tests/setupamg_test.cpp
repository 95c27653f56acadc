// The set-up driver on systems of several components: thread-count independence of everything
// it leaves, the two families side by side, unfit, absent and repaired components, the entry
// checks and the part count.
#include <gtest/gtest.h>

#include <cmath>

#include "setup/tests/setupfix.h"

namespace {

using amgtest::ComponentSystem;
using amgtest::SetupCall;

template <class T>
class AmgSetupDriver : public amgtest::AmgTest {};
TYPED_TEST_SUITE(AmgSetupDriver, amgtest::Families);

// The thread shares are the only words that follow the thread count.
const std::set<std::string> kThreadShares = {"AMGPARTN.NTHBK"};

// The driver's words that do not follow the thread count.
struct Words {
  std::array<int, 6> istup, nlev, luflag, imapoff, nsize, nnzb, nnzt, nrowt;
  int iderror, npglb, nplev, lvpart, nmincrs, imvprod;
  double cmplxmx, cmplxsmx;
  bool operator==(const Words&) const = default;
};
template <class T>
Words wordsOf(const amg::SetupAmgArgs<T>& X) {
  return {X.ISTUP,   X.NLEV,  X.LUFLAG, X.IMAPOFF, X.NSIZE,   X.NNZB,
          X.NNZT,    X.NROWT, X.IDERROR, X.NPGLB,  X.NPLEV,   X.LVPART,
          X.NMINCRS, X.IMVPROD, static_cast<double>(X.CMPLXMX),
          static_cast<double>(X.CMPLXSMX)};
}

TYPED_TEST(AmgSetupDriver, ElasticityDoesNotDependOnTheThreadCount) {
  using T = TypeParam;
  // Storage, partition switch: with the switch on the whole-system partition, the level
  // partitions, the boundary blocks and the restriction tables are built too.
  for (const auto& [upper, npreq] : std::vector<std::pair<bool, int>>{
           {false, 0}, {true, 0}, {false, 3}, {true, 3}}) {
    SCOPED_TRACE(testing::Message() << "upper half " << upper << ", NPREQ " << npreq);
    const ComponentSystem s = amgtest::elasticity(12, 6, 6, upper);
    ASSERT_GE(s.m.n, 1000);
    std::vector<amgtest::ContextImage> images;
    std::vector<Words> words;
    for (int threads : {1, 2, 3, 8}) {
      SCOPED_TRACE(threads);
      amg::amgContextReset();
      SetupCall<T> call(s, threads, npreq);
      call.X.NMINCRS = 30;
      call.run();
      const amg::SetupAmgArgs<T>& X = call.X;
      ASSERT_NE(X.IDERROR, kApamgAllocFailed);
      const amg::AmgContext& C = amg::amgContext();
      for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(X.ISTUP[k - 1], 0);
        EXPECT_GE(X.NLEV[k - 1], 3);
        EXPECT_EQ(X.LUFLAG[k - 1], 2);
        EXPECT_TRUE(C.AMGLUFAC.AU(k).allocated());
        EXPECT_EQ(C.AMGHIERIDX.LEND(k).size(),
                  C.AMGHIERIDX.IMXA0(k)(X.NLEV[k - 1] - 1));
        EXPECT_EQ(amgtest::values<T>().RHS(k).size(), X.NROWT[k - 1]);
        EXPECT_EQ(amgtest::values<T>().UVALK(k).size(), X.NROWT[k - 1]);
        EXPECT_GT(X.NSIZE[k - 1], X.NNZB[k - 1]);
      }
      EXPECT_EQ(X.NPGLB, npreq > 0 ? 16 : 1);
      if (npreq > 0) {
        EXPECT_EQ(X.NPLEV, 8);  // the part rule of 16 nominal threads over three components
        EXPECT_EQ(X.LVPART, 11);
        EXPECT_EQ(X.IMVPROD, upper ? 8 : 1);
        EXPECT_TRUE(C.JSGRAPH.NGP.allocated() == upper);
      } else {
        EXPECT_EQ(X.NPLEV, 1);
        EXPECT_EQ(X.LVPART, 20);
        EXPECT_FALSE(C.JSGRAPH.NGP.allocated());
      }
      EXPECT_FALSE(C.AMGPATTERN.IAII.allocated());
      images.push_back(amgtest::contextImage(kThreadShares));
      words.push_back(wordsOf(X));
    }
    for (size_t i = 1; i < images.size(); ++i) {
      EXPECT_EQ(amgtest::firstDifference(images[0], images[i]), "") << "run " << i;
      EXPECT_TRUE(words[0] == words[i]) << "run " << i;
    }
  }
}

// Two plane grids and a cube of Laplacians side by side: the cube needs a larger storage
// factor (about 3.25 entries per level-1 entry against 2.74).
ComponentSystem planesAndCube() {
  return amgtest::stacked({testsupport::gridLaplacian(40, 40, 1).m,
                           testsupport::gridLaplacian(12, 12, 12).m,
                           testsupport::gridLaplacian(40, 40, 1).m});
}

// The image with every component's values and columns cut to the hierarchy's own entries
// (the capacities behind them follow the storage factor).
amgtest::ContextImage hierarchyImage(const std::array<int, 6>& nlev, int nsys) {
  amgtest::ContextImage img = amgtest::contextImage(kThreadShares);
  const amg::AmgHierIdxGroup& X = amg::amgContext().AMGHIERIDX;
  for (int k = 1; k <= nsys; ++k) {
    const int used = X.IA(k)(X.IMXA0(k)(nlev[k - 1]) + 1) - 1;
    for (const std::string& name :
         {"DAMGHIER.A" + std::to_string(k), "SAMGHIER.A" + std::to_string(k),
          "AMGHIERIDX.JA" + std::to_string(k)}) {
      auto it = img.find(name);
      if (it != img.end()) it->second.resize(static_cast<size_t>(used) + 1);  // + lbound
    }
  }
  return img;
}

TYPED_TEST(AmgSetupDriver, ARepairInOneComponentEqualsTheAmpleBuild) {
  using T = TypeParam;
  const ComponentSystem s = planesAndCube();
  amgtest::ContextImage ample;
  Words ampleWords{};
  {
    SetupCall<T> call(s, 1);
    call.X.NMINCRS = 30;
    call.X.REVLOPT = 8.0f;
    call.run();
    ASSERT_EQ(call.X.IDERROR, 0);
    ample = hierarchyImage(call.X.NLEV, 3);
    ampleWords = wordsOf(call.X);
  }
  for (int rep = 0; rep < 50; ++rep) {
    SCOPED_TRACE(rep);
    amg::amgContextReset();
    SetupCall<T> call(s, 8);
    call.X.NMINCRS = 30;
    call.X.REVLOPT = 3.0f;  // enough for the planes, not for the cube
    call.run();
    const amg::SetupAmgArgs<T>& X = call.X;
    ASSERT_EQ(X.IDERROR, 1);
    EXPECT_EQ(X.REVLOPT, 3.0f);  // the side-by-side path works on copies
    const int planeRoom = static_cast<int>(3.0f * static_cast<float>(X.NNZB[0]));
    EXPECT_EQ(X.NNZT[0], planeRoom);
    EXPECT_EQ(X.NNZT[2], planeRoom);
    EXPECT_GT(X.NNZT[1], static_cast<int>(3.0f * static_cast<float>(X.NNZB[1])));
    ASSERT_EQ(amgtest::firstDifference(hierarchyImage(X.NLEV, 3), ample), "");
    Words w = wordsOf(X), a = ampleWords;
    w.nnzt = a.nnzt = {};
    w.iderror = a.iderror = 0;
    EXPECT_TRUE(w == a);
  }
}

// Component 2 does not coarsen (its positive couplings kept, see unfitPairs).
TYPED_TEST(AmgSetupDriver, AnUnfitComponentAmongThreeIsNoError) {
  using T = TypeParam;
  const ComponentSystem s = amgtest::stacked({testsupport::gridLaplacian(30, 30, 1).m,
                                             amgtest::unfitPairs(2400),
                                             testsupport::gridLaplacian(10, 10, 10).m});
  for (int threads : {1, 8}) {
    SCOPED_TRACE(threads);
    amg::amgContextReset();
    SetupCall<T> call(s, threads, 0, 1);
    call.X.NMINCRS = 30;
    call.X.REVLOPT = 8.0f;
    call.run();
    const amg::SetupAmgArgs<T>& X = call.X;
    EXPECT_EQ(X.IDERROR, 0);
    EXPECT_EQ(X.ICPXSTP, 0);
    EXPECT_EQ(X.ISTUP[1], amg::kStatNotSuitable);
    EXPECT_EQ(X.NLEV[1], 1);
    EXPECT_EQ(X.LUFLAG[1], 1);
    EXPECT_EQ(X.NSIZE[1], X.NNZB[1]);  // the estimate of an unfit component: its entries
    EXPECT_EQ(X.NNZB[1], 4800);
    const amg::AmgContext& C = amg::amgContext();
    EXPECT_LE(C.AMGLUFAC.AU(2).size(), 1);  // the placeholder: no factors
    EXPECT_EQ(C.AMGHIERIDX.LEND(2).size(), 2400);  // split as the one level it has
    for (int k : {1, 3}) {
      EXPECT_EQ(X.ISTUP[k - 1], 0);
      EXPECT_GE(X.NLEV[k - 1], 3);
      EXPECT_EQ(X.LUFLAG[k - 1], 2);
      EXPECT_TRUE(C.AMGLUFAC.AU(k).allocated());
    }
    EXPECT_EQ(amgtest::values<T>().RHS(2).size(), X.NROWT[1]);
  }
}

TYPED_TEST(AmgSetupDriver, AComponentWithoutEquations) {
  using T = TypeParam;
  // Components 1 and 3; the size check would refuse the gap, so the counts are the
  // placeholders it gives a component without equations (1 equation, 1 entry).
  ComponentSystem s = amgtest::stacked({testsupport::gridLaplacian(30, 30, 1).m,
                                       testsupport::gridLaplacian(10, 10, 10).m});
  for (int& k : s.iu) k = k == 2 ? 3 : 1;
  s.nsys = 3;
  for (int npreq : {0, 3}) {
    SCOPED_TRACE(npreq);
    amg::amgContextReset();
    SetupCall<T> call(s, 8, npreq);
    call.X.NMINCRS = 30;
    call.X.REVLOPT = 8.0f;
    call.countsByHand = true;
    call.run();
    const amg::SetupAmgArgs<T>& X = call.X;
    EXPECT_EQ(X.IDERROR, 0);
    EXPECT_EQ(X.ISTUP[1], amg::kStatDiagonal);
    EXPECT_EQ(X.NSIZE[1], 0);
    EXPECT_EQ(X.NNZB[1], 0);
    EXPECT_EQ(X.LUFLAG[1], 1);
    EXPECT_EQ(amg::amgContext().AMGPARTN.IPORD(3), 2);  // ranked last
    for (int k : {1, 3}) {
      EXPECT_EQ(X.ISTUP[k - 1], 0);
      EXPECT_GE(X.NLEV[k - 1], 3);
    }
    // Its placeholders are as the storage made them.
    EXPECT_EQ(amgtest::values<T>().A(2).size(), 1);
    EXPECT_EQ(amg::amgContext().AMGHIERIDX.IWF(2).size(), 1);
  }
}

// A grid Laplacian with a weight of its own on every edge (1 .. 1.5, spread so that no two
// couplings of a row tie) and a diagonal 1 % above the row's sum: SPD, no values that the two
// precisions would order differently.
testsupport::SparseRows weighted(int nx, int ny, int nz) {
  testsupport::SparseRows m = testsupport::gridLaplacian(nx, ny, nz).m;
  for (int i = 1; i <= m.n; ++i) {
    double sum = 0;
    const int d = m.ia[static_cast<size_t>(i) - 1];
    for (int p = d + 1; p < m.ia[static_cast<size_t>(i)]; ++p) {
      const int j = m.ja[static_cast<size_t>(p) - 1];
      const long long lo = std::min(i, j), hi = std::max(i, j);
      const double w = 1.0 + 0.5 * static_cast<double>((lo * 7919 + hi * 104729) % 997) / 997.0;
      m.a[static_cast<size_t>(p) - 1] = -w;
      sum += w;
    }
    m.a[static_cast<size_t>(d) - 1] = 1.01 * sum;
  }
  return m;
}

class AmgSetupFamilies : public amgtest::AmgTest {};

TEST_F(AmgSetupFamilies, TheTwoFamiliesBuildTheSameHierarchies) {
  const ComponentSystem s =
      amgtest::stacked({weighted(40, 40, 1), weighted(12, 12, 12), weighted(30, 50, 1)});
  const auto build = [&](auto family) {
    using F = decltype(family);
    amg::amgContextReset();
    SetupCall<F> call(s, 3);
    call.X.NMINCRS = 30;
    call.X.REVLOPT = 8.0f;
    call.run();
    EXPECT_EQ(call.X.IDERROR, 0);
    return std::make_pair(amgtest::contextImage(kThreadShares), call.X.NLEV);
  };
  const auto [single, nlevS] = build(float{});
  const auto [dbl, nlevD] = build(double{});
  ASSERT_EQ(nlevS, nlevD);
  // Marks, level ranges, rows, columns, weight positions, the split and the factors'
  // patterns: the same. The factors themselves (double in both) within 1e-5 of the largest.
  for (const auto& [name, v] : dbl) {
    const bool lu = name.rfind("AMGLUFAC.", 0) == 0;
    if (name.rfind("AMGHIERIDX.", 0) != 0 && !lu) continue;
    ASSERT_TRUE(single.count(name)) << name;
    const std::vector<uint64_t>& w = single.at(name);
    if (lu && (name[9] == 'A')) {
      ASSERT_EQ(w.size(), v.size()) << name;
      double scale = 0, worst = 0;
      for (size_t i = 1; i < v.size(); ++i) {
        const double d = std::bit_cast<double>(v[i]), f = std::bit_cast<double>(w[i]);
        scale = std::max(scale, std::abs(d));
        worst = std::max(worst, std::abs(d - f));
      }
      EXPECT_LE(worst, 1e-5 * scale) << name;
      continue;
    }
    EXPECT_TRUE(w == v) << name;

  }
  // Values within 1e-6 of each level's largest (matrix and weights of the level).
  const amg::AmgHierIdxGroup& X = amg::amgContext().AMGHIERIDX;
  for (int k = 1; k <= 3; ++k) {
    const std::vector<uint64_t>& a = dbl.at("DAMGHIER.A" + std::to_string(k));
    const std::vector<uint64_t>& b = single.at("SAMGHIER.A" + std::to_string(k));
    for (int l = 1; l <= nlevD[k - 1]; ++l) {
      const int first = X.IA(k)(X.IMNA0(k)(l));
      const int end = l < nlevD[k - 1] ? X.IA(k)(X.IMNA0(k)(l + 1))
                                        : X.IA(k)(X.IMXA0(k)(l) + 1);
      double scale = 0, worst = 0;
      for (int p = first; p < end; ++p)
        scale = std::max(scale, std::abs(std::bit_cast<double>(a[static_cast<size_t>(p)])));
      for (int p = first; p < end; ++p) {
        const double d = std::bit_cast<double>(a[static_cast<size_t>(p)]);
        const float f = std::bit_cast<float>(static_cast<uint32_t>(b[static_cast<size_t>(p)]));
        worst = std::max(worst, std::abs(d - static_cast<double>(f)));
      }
      EXPECT_LE(worst, 1e-6 * scale) << "component " << k << " level " << l;
    }
  }
}

TYPED_TEST(AmgSetupDriver, ThePartCountFollowsTheSystem) {
  using T = TypeParam;
  struct Case {
    int nx, npreq, threads, npglb;
  };
  // 4 x 2 x 2 cubes: 120 equations; 12 x 6 x 6: 1764.
  for (const Case& c : {Case{4, 3, 8, 1}, Case{12, 3, 1, 16}, Case{12, 3, 8, 16},
                        Case{12, 0, 8, 1}, Case{12, -1, 3, 1}}) {
    SCOPED_TRACE(testing::Message() << c.nx << " " << c.npreq << " " << c.threads);
    amg::amgContextReset();
    const ComponentSystem s = amgtest::elasticity(c.nx, c.nx / 2, c.nx / 2, false);
    SetupCall<T> call(s, c.threads, c.npreq);
    call.X.NTHREAD = c.threads;  // also below 1000 equations: the count must not follow it
    call.X.NTEAM1 = std::min(3, c.threads);
    call.X.REVLOPT = 8.0f;
    call.run();
    EXPECT_EQ(call.X.IDERROR, 0);
    EXPECT_EQ(call.X.NPGLB, c.npglb);
    EXPECT_EQ(call.X.NPLEV, c.npglb >= 2 ? 8 : 1);
  }
}

TYPED_TEST(AmgSetupDriver, EntryChecksRejectBeforeAnythingIsDone) {
  using T = TypeParam;
  const ComponentSystem s = amgtest::elasticity(4, 2, 2, false);
  struct Case {
    int nsys, itrmod, iderror;
    const char* text;
  };
  for (const Case& c : {Case{3, 3, 522, "TRANSFER MODE ITRMOD = 3 IS OUTSIDE 0 .. 2"},
                        Case{3, -1, 522, "TRANSFER MODE ITRMOD = -1 IS OUTSIDE 0 .. 2"},
                        Case{0, 2, 601, "NSYS = 0 IS OUTSIDE 1 .. 6"},
                        Case{7, 2, 601, "NSYS = 7 IS OUTSIDE 1 .. 6"}}) {
    SCOPED_TRACE(c.text);
    amg::amgContextReset();
    SetupCall<T> call(s, 1);
    ASSERT_EQ(call.prepare(), 0);
    call.X.NSYS = c.nsys;
    call.X.ITRMOD = c.itrmod;
    call.X.ISTUP.fill(5);
    const amgtest::ContextImage before = amgtest::contextImage({});
    amgtest::Screen screen;
    amg::SETUPAMG<T>(call.X);
    EXPECT_EQ(call.X.IDERROR, c.iderror);
    EXPECT_NE(screen.text().find(c.text), std::string::npos) << screen.text();
    EXPECT_EQ(call.X.ISTUP[0], 5);
    EXPECT_EQ(amgtest::firstDifference(before, amgtest::contextImage({})), "");
    // Nothing on the screen at print level -99.
    amgtest::Screen quiet;
    call.X.ITERINF = -99;
    amg::SETUPAMG<T>(call.X);
    EXPECT_EQ(quiet.text(), "");
  }
}

// One component: a hierarchy of several levels with its coarsest factors and level vectors,
// the same for every thread count, with and without parts.
TYPED_TEST(AmgSetupDriver, OneComponentBuildsItsHierarchy) {
  using T = TypeParam;
  ComponentSystem s;
  s.m = testsupport::gridLaplacian(30, 30, 1).m;
  s.iu.assign(static_cast<size_t>(s.m.n), 1);
  for (int i = 1; i <= s.m.n; ++i) s.node.push_back(i);
  for (int npreq : {0, 3}) {
    SCOPED_TRACE(npreq);
    std::vector<amgtest::ContextImage> images;
    std::vector<Words> words;
    for (int threads : {1, 4}) {
      SCOPED_TRACE(threads);
      amg::amgContextReset();
      SetupCall<T> call(s, threads, npreq, 1);
      std::string text;
      {
        amgtest::Screen screen;
        call.run();
        text = screen.text();
      }
      const amg::SetupAmgArgs<T>& X = call.X;
      EXPECT_TRUE(X.IDERROR == 0 || X.IDERROR == 1) << text;  // 1: the storage was regrown
      EXPECT_EQ(X.ISTUP[0], 0);
      EXPECT_GE(X.NLEV[0], 3);
      const amg::AmgContext& C = amg::amgContext();
      EXPECT_EQ(C.AMGHIERIDX.LEND(1).size(), C.AMGHIERIDX.IMXA0(1)(X.NLEV[0] - 1));
      EXPECT_EQ(amgtest::values<T>().RHS(1).size(), X.NROWT[0]);
      EXPECT_EQ(amgtest::values<T>().UVALK(1).size(), X.NROWT[0]);
      EXPECT_FALSE(C.AMGPATTERN.IAII.allocated());
      images.push_back(amgtest::contextImage(kThreadShares));
      words.push_back(wordsOf(X));
    }
    EXPECT_EQ(amgtest::firstDifference(images[0], images[1]), "");
    EXPECT_TRUE(words[0] == words[1]);
  }
}

// A system of one component (every equation type 1, its own node).
ComponentSystem oneComponent(const testsupport::SparseRows& full, bool upper) {
  ComponentSystem s;
  s.m = upper ? testsupport::upperHalf(full) : full;
  s.ihalfmx = upper ? 1 : 0;
  s.iu.assign(static_cast<size_t>(full.n), 1);
  for (int i = 1; i <= full.n; ++i) s.node.push_back(i);
  return s;
}

// One component with parts (3-D Laplacian of 2197 equations, 16 parts), full and upper-half
// storage, transfer modes 0 and 2 (the pause after level 2 and after level 3): the partition
// beside the first levels leaves everything that the partition made before the coarsening
// leaves, bit for bit, on 1, 2 and 4 threads.
TYPED_TEST(AmgSetupDriver, OneComponentPartitionBesideTheFirstLevels) {
  using T = TypeParam;
  const testsupport::SparseRows lap = testsupport::gridLaplacian(13, 13, 13).m;
  for (const bool upper : {false, true}) {
    const ComponentSystem s = oneComponent(lap, upper);
    for (const int itrmod : {0, 2}) {
      SCOPED_TRACE(testing::Message() << "upper half " << upper << ", transfer mode " << itrmod);
      const auto build = [&](int threads, int overlap) {
        amg::amgContextReset();
        SetupCall<T> call(s, threads, 1, 1);
        call.X.ITRMOD = itrmod;
        call.X.IOVERLAP = overlap;
        call.run();
        const amg::SetupAmgArgs<T>& X = call.X;
        EXPECT_TRUE(X.IDERROR == 0 || X.IDERROR == 1) << X.IDERROR;
        EXPECT_EQ(X.ISTUP[0], 0);
        EXPECT_GE(X.NLEV[0], 3);
        EXPECT_EQ(X.NPGLB, 16);
        EXPECT_EQ(X.IMVPROD, upper ? 8 : 1);
        EXPECT_EQ(amg::amgContext().JSGRAPH.NGP.allocated(), upper);
        return std::make_pair(amgtest::contextImage(kThreadShares), wordsOf(X));
      };
      const auto first = build(1, 0);
      for (const int threads : {1, 2, 4}) {
        SCOPED_TRACE(threads);
        const auto beside = build(threads, 1);
        EXPECT_EQ(amgtest::firstDifference(first.first, beside.first), "");
        EXPECT_TRUE(first.second == beside.second);
      }
    }
  }
}

// The image with component 1's hierarchy cut to what it uses: values and columns to its
// entries, row pointers and level vectors to its rows (the capacities follow the factors).
amgtest::ContextImage usedImage(int nlev) {
  amgtest::ContextImage img = hierarchyImage({nlev, 0, 0, 0, 0, 0}, 1);
  const int rows = amg::amgContext().AMGHIERIDX.IMXA0(1)(nlev);
  for (const char* name : {"AMGHIERIDX.IA1", "DAMGHIER.RHS1", "DAMGHIER.UVAL1",
                           "SAMGHIER.RHS1", "SAMGHIER.UVAL1"}) {
    auto it = img.find(name);
    if (it != img.end()) it->second.resize(static_cast<size_t>(rows) + 1);  // + lbound
  }
  return img;
}

// One component (3-D Laplacian, 2197 equations, 16 parts, 4 threads, the partition beside the
// first levels) whose storage runs short: values at REVLOPT 1.3 (the first shortage inside the
// overlap), rows at FACIA 1.3 (the hierarchy needs 1.6 rows per equation). The hierarchy and
// the partitions are those of ample storage; the partition is made once (a second memory
// probe would fail); each row repair raises FACIA and FACIAW by 0.3 and a value repair raises
// REVLOPT, all handed back to the caller (IDERROR 1 after a value repair). FACIA 2.5 is
// enough for the rows and stays.
TYPED_TEST(AmgSetupDriver, OneComponentRepairsGiveTheAmpleHierarchy) {
  using T = TypeParam;
  const ComponentSystem s = oneComponent(testsupport::gridLaplacian(13, 13, 13).m, true);
  const auto setUp = [&](float revlopt, double facia, SetupCall<T>& call) {
    call.X.REVLOPT = revlopt;
    call.X.FACIA = call.X.FACIAW = static_cast<typename amg::AmgPrec<T>::Sizing>(facia);
    call.X.ITRMOD = 0;
    call.run();
  };
  amgtest::ContextImage ample;
  Words ampleWords{};
  {
    amg::amgContextReset();
    SetupCall<T> call(s, 1, 1, 1);
    setUp(8.0f, 8.0, call);
    ASSERT_EQ(call.X.IDERROR, 0);
    ample = usedImage(call.X.NLEV[0]);
    ampleWords = wordsOf(call.X);
  }
  const std::string probe = std::string(1, amg::AmgPrec<T>::kFamily) + "SETUPAMG METISMEMORYREQT";
  struct Case {
    float revlopt;
    double facia, faciaAfter;
  };
  for (const Case& c : {Case{1.3f, 2.5, 2.5}, Case{1.3f, 1.3, 1.9}, Case{8.0f, 1.3, 1.9}}) {
    SCOPED_TRACE(testing::Message() << "REVLOPT " << c.revlopt << ", FACIA " << c.facia);
    amg::amgContextReset();
    SetupCall<T> call(s, 4, 1, 1);
    {
      amgtest::FailNext second(probe, 2);
      setUp(c.revlopt, c.facia, call);
    }
    const amg::SetupAmgArgs<T>& X = call.X;
    ASSERT_EQ(X.IDERROR, c.revlopt < 8.0f ? 1 : 0);
    if (c.revlopt < 8.0f) {
      EXPECT_GT(X.REVLOPT, c.revlopt);
      EXPECT_GT(X.NNZT[0], static_cast<int>(c.revlopt * static_cast<float>(X.NNZB[0])));
    } else {
      EXPECT_EQ(X.REVLOPT, c.revlopt);
    }
    EXPECT_NEAR(static_cast<double>(X.FACIA), c.faciaAfter, 1e-6);
    EXPECT_EQ(X.FACIAW, X.FACIA);
    EXPECT_EQ(amgtest::firstDifference(usedImage(X.NLEV[0]), ample), "");
    Words w = wordsOf(X), a = ampleWords;
    w.nnzt = a.nnzt = w.nrowt = a.nrowt = {};
    w.iderror = a.iderror = 0;
    EXPECT_TRUE(w == a);
  }
}

// One component with parts, 4 threads: a failed allocation of the partitioner's input (before
// the region), of the partition section or of the coarsening beside it ends the set-up at
// 2001 after one report, and nothing of the set-up's own is left.
TYPED_TEST(AmgSetupDriver, OneComponentFailureInTheOverlapIs2001) {
  using T = TypeParam;
  const ComponentSystem s = oneComponent(testsupport::gridLaplacian(13, 13, 13).m, true);
  const std::string pre = std::string(1, amg::AmgPrec<T>::kFamily) + "SETUPAMG ";
  for (const std::string& label :
       {pre + "XADJT VWGTT OPTIONST", pre + "ADJNCYT ADJWGTT", pre + "GPGRAPH",
        pre + "METISMEMORYREQT", pre + "ISTRFP1", pre + "ICLR1", pre + "RHS1 UVAL1"}) {
    SCOPED_TRACE(label);
    amg::amgContextReset();
    SetupCall<T> call(s, 4, 1, 1);
    ASSERT_EQ(call.prepare(), 0);
    const size_t before = this->stub.count();
    {
      amgtest::FailNext fail(label);
      amg::SETUPAMG<T>(call.X);
    }
    EXPECT_EQ(call.X.IDERROR, kApamgAllocFailed);
    ASSERT_EQ(this->stub.count(), before + 1);
    EXPECT_EQ(this->stub.stops().back().label, label);
    EXPECT_FALSE(amg::amgContext().AMGPATTERN.IAII.allocated());
  }
}

// One component that does not coarsen (5000 equations, row sums 0, positive couplings kept):
// 604 with the stop 300 on 1 and 4 threads, and the set-up returns at once: the level rows, the
// partition arrays and the level vectors stay as the preparation left them.
TYPED_TEST(AmgSetupDriver, OneUnfitComponentStopsTheSetUp) {
  using T = TypeParam;
  const ComponentSystem s = oneComponent(amgtest::unfitPairs(5000), false);
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    amg::amgContextReset();
    SetupCall<T> call(s, threads, 1, 1);
    ASSERT_EQ(call.prepare(), 0);
    const amg::AmgContext& C = amg::amgContext();
    const auto untouched = [&] {
      return std::vector<int64_t>{C.AMGHIERIDX.LEND(1).size(), amgtest::values<T>().RHS(1).size(),
                                  amgtest::values<T>().UVALK(1).size(),
                                  C.AMGPARTN.NBP(1).size(), C.JSGRAPH.NGP.size()};
    };
    const std::vector<int64_t> before = untouched();
    amg::SETUPAMG<T>(call.X);
    EXPECT_EQ(call.X.IDERROR, 604);
    EXPECT_EQ(call.X.ICPXSTP, 300);
    EXPECT_EQ(call.X.ISTUP[0], -111);
    EXPECT_EQ(untouched(), before);
    EXPECT_FALSE(C.JSGRAPH.NGP.allocated());
  }
}

TYPED_TEST(AmgSetupDriver, AFailedAllocationEndsTheSetUpAt2001) {
  using T = TypeParam;
  const ComponentSystem s = amgtest::elasticity(12, 6, 6, true);
  const char F = amg::AmgPrec<T>::kFamily;
  const std::string pre = std::string(1, F) + "SETUPAMG ";
  struct Case {
    std::string label;
    int nth;
  };
  for (const Case& c : {Case{pre + "GPGRAPH GPGRAPH2", 1}, Case{pre + "NTHSTUP", 1},
                        Case{pre + "ISTRFP2", 1}, Case{pre + "IWF3", 1},
                        Case{pre + "ICLR1", 1}, Case{pre + "GPGRAPH GPGRAPH2", 3},
                        Case{pre + "RHS2 UVAL2", 2}}) {
    SCOPED_TRACE(c.label + " " + std::to_string(c.nth));
    amg::amgContextReset();
    SetupCall<T> call(s, 8, 3);
    call.X.NMINCRS = 30;
    call.X.REVLOPT = 8.0f;
    ASSERT_EQ(call.prepare(), 0);
    const size_t before = this->stub.count();
    {
      amgtest::FailNext fail(c.label, c.nth);
      amg::SETUPAMG<T>(call.X);
    }
    EXPECT_EQ(call.X.IDERROR, kApamgAllocFailed);
    ASSERT_EQ(this->stub.count(), before + 1);
    EXPECT_EQ(this->stub.stops().back().label, c.label);
    EXPECT_FALSE(amg::amgContext().AMGPATTERN.IAII.allocated());
    EXPECT_FALSE(amg::amgContext().AMGPATTERN.JAII.allocated());
  }
}

}  // namespace
