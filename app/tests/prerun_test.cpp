// The pre-processing path of the real executable on generated studies: "-step1" writes the
// engine input file, "-msc" the diagnostic files, "-check" stops after the order choice.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fullrun.h"
#include "listing.h"
#include "program.h"
#include "wpkorbeinp_readback.h"

namespace {

using Ids = std::vector<int>;

const std::string kNotices = "TETSOLVE_JOB_NOTICE_FILE";

// Line `n` (1-based) of a text.
std::string lineOf(const std::string& text, int n) {
  std::istringstream in(text);
  std::string line;
  for (int i = 0; i < n && std::getline(in, line); ++i) {
  }
  return line;
}

// The integers of card A (third line) of an engine input file: seven 10-wide fields, then two
// 5-wide ones.
std::vector<long> cardA(const std::string& text) {
  const std::string line = lineOf(text, 3);
  std::vector<long> values;
  for (size_t at = 0, i = 0; i < 9 && at < line.size(); ++i) {
    const size_t width = i < 7 ? 10 : 5;
    values.push_back(std::stol(line.substr(at, width)));
    at += width;
  }
  return values;
}

// The nine 10-wide integers of card B (fourth line).
std::vector<long> cardB(const std::string& text) {
  const std::string line = lineOf(text, 4);
  std::vector<long> values;
  for (size_t at = 0; at + 10 <= line.size(); at += 10) values.push_back(std::stol(line.substr(at, 10)));
  return values;
}

// A 2 x 2 x 2-cell cube of 10 mm: 27 nodes, 48 tetrahedra, 98 distinct edges.
constexpr const char* kCube = "--cells 2 2 2 --clamp zmin --force zmax 0 0 -10";
constexpr int kCubeNodes = 27;
constexpr int kCubeEdges = 98;

TEST(PreRun, FirstStepWritesTheEngineInput) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    int order;  // 1 four-node, 2 ten-node
  };
  const Case cases[] = {
      {"automatic, thick", {}, 1},
      {"-tet4", {"-tet4"}, 1},
      {"-tet10", {"-tet10"}, 2},
      {"-tet10 then -tetmix", {"-tet10", "-tetmix"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(generateStudy(dir, "cube.udm", kCube));
    std::vector<std::string> args{"cube.udm", "-step1"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ProgramRun run = runProgram(dir, args, {{kNotices, dir.file("notices")}});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    ASSERT_TRUE(dir.exists("cube_k.inp"));
    const std::vector<long> a = cardA(dir.read("cube_k.inp"));
    ASSERT_EQ(a.size(), 9u);
    EXPECT_EQ(a[2], c.order == 1 ? kCubeNodes : kCubeNodes + kCubeEdges);
    EXPECT_EQ(a[3], 48);                       // active tetrahedra
    EXPECT_EQ(a[4], kCubeNodes + (c.order == 1 ? 0 : kCubeEdges));  // node and side slots
    EXPECT_EQ(a[6], c.order == 1 ? 3 : 4);     // model code
    const std::vector<Record> rec = parseRecords(dir.read("cube.out"));
    const Ids ids = recordIds(rec);
    for (int id : {200080, 200120, 200103, 200310}) EXPECT_TRUE(hasId(ids, id)) << id;
    const Record* size = findRecord(rec, c.order == 1 ? 201280 : 201290);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->values[0], kCubeNodes);
    if (c.order == 2) {
      EXPECT_EQ(size->values[1], kCubeEdges);
    }
    // "-step1" ends without a closing message.
    EXPECT_FALSE(hasId(ids, 200010));
    EXPECT_FALSE(hasId(ids, 200020));
    EXPECT_EQ(dir.read("notices"), "start\nprogress 0\nprogress 2\nprogress 10\n");
  }
}

TEST(PreRun, ThinPlateGetsTenNodeTetrahedra) {
  struct Case {
    const char* thickness;
    int sizeMessage;
  };
  for (Case c : {Case{"0.0006", 201290}, Case{"0.002", 201280}}) {
    SCOPED_TRACE(c.thickness);
    TempDir dir;
    ASSERT_TRUE(generateStudy(dir, "plate.udm",
                              std::string("--plate 0.02 0.02 ") + c.thickness +
                                  " --cells 8 8 1 --clamp xmin --force xmax 0 0 -1"));
    ProgramRun run = runProgram(dir, {"plate.udm", "-step1"});
    EXPECT_EQ(run.status, 0) << run.err;
    const Ids ids = recordIds(parseRecords(dir.read("plate.out")));
    EXPECT_TRUE(hasId(ids, c.sizeMessage));
  }
}

// The link records of an engine input (5I10: the node, then the corners of its tetrahedron):
// the lines of five right-aligned 10-wide integers.
std::vector<std::array<long long, 5>> linkRecords(const std::string& text) {
  std::vector<std::array<long long, 5>> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.size() != 50) continue;
    std::array<long long, 5> v{};
    bool ok = true;
    for (size_t k = 0; k < 5 && ok; ++k) {
      const std::string f = line.substr(10 * k, 10);
      const size_t first = f.find_first_not_of(' ');
      ok = first != std::string::npos &&
           f.find_first_not_of("0123456789", first) == std::string::npos;
      if (ok) v[k] = std::stoll(f);
    }
    if (ok) out.push_back(v);
  }
  return out;
}

// Whether p lies in the closed tetrahedron of the corners c (barycentric coordinates of at
// least -1e-9).
bool inTetrahedron(const fullrun::Vec3& p, const std::array<fullrun::Vec3, 4>& c) {
  auto det = [](const fullrun::Vec3& a, const fullrun::Vec3& b, const fullrun::Vec3& d) {
    return a[0] * (b[1] * d[2] - b[2] * d[1]) - a[1] * (b[0] * d[2] - b[2] * d[0]) +
           a[2] * (b[0] * d[1] - b[1] * d[0]);
  };
  auto sub = [](const fullrun::Vec3& a, const fullrun::Vec3& b) {
    return fullrun::Vec3{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  };
  const fullrun::Vec3 e1 = sub(c[1], c[0]), e2 = sub(c[2], c[0]), e3 = sub(c[3], c[0]),
                      q = sub(p, c[0]);
  const double v = det(e1, e2, e3);
  const double l1 = det(q, e2, e3) / v, l2 = det(e1, q, e3) / v, l3 = det(e1, e2, q) / v;
  return l1 >= -1e-9 && l2 >= -1e-9 && l3 >= -1e-9 && 1 - l1 - l2 - l3 >= -1e-9;
}

// Inserts and a second shot, checked against the study: every node at its place in mm (the
// mid-side nodes of the 10-node case at the middle of their edges), the largest neighbour
// count of the mesh (negative on card A, which marks interfaces) and the mean, the supports on
// the clamped face alone, the loads (the traction in MPa on the tetrahedra with a face on the
// loaded face; the force shared by the face's corner nodes, in N), and the links: three
// equations each on card B, each linked node within its tetrahedron. The generator's bodies
// share their nodes, so only nodes on the outer surface can be linked: in the second shot those
// of the interface x = 5 mm.
TEST(PreRun, InsertAndSecondShotModels) {
  struct Case {
    const char* name;
    const char* args;
    const char* order;
    int clampAxis;  // the clamped face lies at 0 on this axis
    bool secondShot;
  };
  const Case cases[] = {
      {"insert", "--cells 4 4 4 --clamp zmin --traction zmax 0 0 -100000 "
                 "--insert 0.004 0.006 0.004 0.006 0 0.01", "-tetmix", 2, false},
      {"insert, 4-node", "--cells 4 4 4 --clamp zmin --traction zmax 0 0 -100000 "
                         "--insert 0.004 0.006 0.004 0.006 0 0.01", "-tet4", 2, false},
      {"second shot", "--cells 4 2 2 --clamp xmin --force xmax 0 -5 0 "
                      "--second-shot 0.005 0.01 0 0.01 0 0.01 --second-material pp", "-tet10", 0,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(generateStudy(dir, "two.udm", c.args));
    ProgramRun run = runProgram(dir, {"two.udm", "-step1", c.order});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const std::string inp = dir.read("two_k.inp");
    const std::vector<long> a = cardA(inp);
    ASSERT_EQ(a.size(), 9u);
    const std::vector<long> b = cardB(inp);
    ASSERT_EQ(b.size(), 9u);
    const bool ten = a[6] == 4;
    EXPECT_EQ(ten, std::string(c.order) == "-tet10");

    const fullrun::StudyMesh mesh = fullrun::readStudyMesh(dir.read("two.udm"));
    const fullrun::Reference ref = fullrun::referenceModel(mesh, ten, 1.0, 0.0);
    const std::vector<fullrun::Vec3>& xyz = ref.model.xyz;  // metres
    const wpreadback::EngineView e = wpreadback::readBack(inp);
    ASSERT_EQ(e.coords.size(), xyz.size());
    EXPECT_EQ(a[2], static_cast<long>(xyz.size()));

    // The nodes in mm: the study's by their labels, the mid-side ones at their edges' middles.
    auto mm = [](const fullrun::Vec3& x) {
      return std::array<long long, 3>{std::llround(x[0] * 1e6), std::llround(x[1] * 1e6),
                                      std::llround(x[2] * 1e6)};
    };
    std::map<std::array<long long, 3>, size_t> refAt;
    for (size_t i = 0; i < xyz.size(); ++i) refAt[mm(xyz[i])] = i;
    std::map<long long, size_t> node;  // engine label -> reference node
    for (const auto& [label, x] : e.coords) {
      const fullrun::Vec3 m = {x[0] / 1000, x[1] / 1000, x[2] / 1000};
      const auto it = refAt.find(mm(m));
      ASSERT_NE(it, refAt.end()) << "engine node " << label;
      for (int d = 0; d < 3; ++d) EXPECT_NEAR(x[d], 1000 * xyz[it->second][d], 1e-9) << label;
      if (ref.labels[it->second] != 0) {
        EXPECT_EQ(label, ref.labels[it->second]);
      }
      node[label] = it->second;
    }
    ASSERT_EQ(node.size(), xyz.size());

    // Neighbours through the elements, the node itself left out.
    std::vector<std::set<int>> near(xyz.size());
    for (const auto& el : ref.model.elems)
      for (int p : el)
        for (int q : el)
          if (p != q) near[static_cast<size_t>(p)].insert(q);
    size_t largest = 0, sum = 0;
    for (const auto& s : near) largest = std::max(largest, s.size()), sum += s.size();
    EXPECT_EQ(a[7], -static_cast<long>(largest));
    EXPECT_EQ(a[8], static_cast<long>(sum / near.size()));

    // Supports: every node on the clamped face, held in x, y and z, and no other.
    for (const auto& [label, i] : node) {
      const long long set = e.nodeInts.at(label)[0];
      const bool clamped = std::fabs(xyz[i][static_cast<size_t>(c.clampAxis)]) < 1e-12;
      EXPECT_EQ(set != 0, clamped) << "node " << label;
      if (set != 0) {
        ASSERT_LE(set, static_cast<long long>(e.springs.size()));
        for (int d = 0; d < 3; ++d) EXPECT_EQ(e.springs[static_cast<size_t>(set - 1)][d], 1e49);
      }
    }

    // Loads.
    if (!c.secondShot) {
      // -1e5 Pa in z on the tetrahedra with a face on z = 10 mm (by their corners).
      std::set<std::array<long long, 4>> want, got;
      for (const auto& t : mesh.tets) {
        int on = 0;
        for (int k : t) on += std::fabs(mesh.nodes.at(k)[2] - 0.01) < 1e-12;
        std::array<long long, 4> s = {t[0], t[1], t[2], t[3]};
        std::sort(s.begin(), s.end());
        if (on == 3) want.insert(s);
      }
      std::map<long long, std::array<long long, 4>> corners;
      for (const auto& el : e.elements) {
        std::array<long long, 4> s = {el.nodes[0], el.nodes[1], el.nodes[2], el.nodes[3]};
        std::sort(s.begin(), s.end());
        corners[el.label] = s;
      }
      ASSERT_FALSE(e.global.empty());
      for (const wpreadback::LoadSet& l : e.global) {
        EXPECT_EQ(l.v[0], 0.0);
        EXPECT_EQ(l.v[1], 0.0);
        EXPECT_NEAR(l.v[2], -0.1, 1e-15);
        got.insert(corners.at(l.tet));
      }
      EXPECT_EQ(got, want);
      EXPECT_TRUE(e.nodalLoads.empty());
    } else {
      // -5 N in y shared by the 9 corner nodes of the face x = 10 mm.
      std::map<long long, std::array<double, 3>> want;
      for (const auto& [label, x] : mesh.nodes)
        if (std::fabs(x[0] - 0.01) < 1e-12) want[label] = {0.0, -5.0 / 9.0, 0.0};
      ASSERT_EQ(want.size(), 9u);
      ASSERT_EQ(e.nodalLoads.size(), want.size());
      for (const auto& [label, f] : want)
        for (int d = 0; d < 3; ++d) EXPECT_NEAR(e.nodalLoads.at(label)[d], f[d], 1e-12) << label;
      EXPECT_TRUE(e.global.empty());
    }

    // Links.
    const auto links = linkRecords(inp);
    EXPECT_EQ(b[5], 3 * static_cast<long>(links.size()));
    std::set<long long> linked;
    for (const auto& l : links) {
      std::array<fullrun::Vec3, 4> t;
      for (int k = 0; k < 4; ++k)
        t[static_cast<size_t>(k)] = mesh.nodes.at(static_cast<int>(l[k + 1]));
      EXPECT_TRUE(inTetrahedron(mesh.nodes.at(static_cast<int>(l[0])), t)) << "link of " << l[0];
      linked.insert(l[0]);
    }
    if (c.secondShot) {
      std::set<long long> outer;
      for (const auto& [label, x] : mesh.nodes) {
        const bool onSurface = std::fabs(x[1]) < 1e-12 || std::fabs(x[1] - 0.01) < 1e-12 ||
                               std::fabs(x[2]) < 1e-12 || std::fabs(x[2] - 0.01) < 1e-12;
        if (std::fabs(x[0] - 0.005) < 1e-12 && onSurface) outer.insert(label);
      }
      EXPECT_EQ(outer.size(), 8u);
      EXPECT_EQ(linked, outer);
    }
  }
}

TEST(PreRun, StagedRunFromTheFirstStep) {
  TempDir dir;
  ASSERT_TRUE(generateStudy(dir, "cube.udm", kCube));
  ASSERT_EQ(runProgram(dir, {"cube.udm", "-step1", "-tet10"}).status, 0);
  const int nodes = engineNodeCount(dir.read("cube_k.inp"));
  ProgramRun run = runProgram(dir, {"cube.udm", "-step2"});
  // The engine reads the staged input: its listing echoes the node count of the first step.
  char echo[80];
  std::snprintf(echo, sizeof echo, "NUMBER OF NODES FOR STRUCTURE . . . .  NSN = %10d", nodes);
  // The summary file stays after a completed run (the listing is a temporary file).
  EXPECT_NE(dir.read("cube_k.jsu").find(echo), std::string::npos) << echo;
  if (engineIncomplete(run)) {
    EXPECT_EQ(run.status, 1);
    GTEST_SKIP() << "the engine stops at a part not built yet";
  }
  EXPECT_EQ(run.status, 4) << run.err;
  EXPECT_FALSE(dir.exists("cube_k.inp"));  // removed at the end without "-keep"
}

TEST(PreRun, DiagnosticRunWritesItsFilesAndEndsWithTwo) {
  for (const char* order : {"-tetmix", "-tet4", "-tet10"}) {
    SCOPED_TRACE(order);
    TempDir dir;
    ASSERT_TRUE(generateStudy(dir, "cube.udm", kCube));
    ProgramRun run = runProgram(dir, {"cube.udm", "-msc", order},
                                {{kNotices, dir.file("notices")}});
    EXPECT_EQ(run.status, 2) << run.err;
    for (const char* f : {"cube.nda", "cube.ela", "cube.pdx", "cube_2.pat", "cube_3.pat"})
      EXPECT_TRUE(dir.exists(f)) << f;
    EXPECT_FALSE(dir.exists("cube_k.inp"));
    // A 2 x 2 x 2 cube has 8 x 6 boundary triangles on 26 nodes.
    const std::string pdx = dir.read("cube.pdx");
    EXPECT_NE(pdx.find("     26 nodes,    highest no.=    27\n"), std::string::npos) << pdx;
    EXPECT_NE(pdx.find("     48 elements, highest no.=    48\n"), std::string::npos) << pdx;
    EXPECT_EQ(dir.read("cube_3.pat").substr(0, 67 + 40),
              "25       0       0       1       0       0       0       0       0\n"
              "Finite Element (3D) Mesh - From Torvex \n");
    EXPECT_NE(dir.read("cube_3.pat").find("26       0       0       1      27      48       0"),
              std::string::npos);
    EXPECT_NE(dir.read("cube_2.pat").find("26       0       0       1      26      48       0"),
              std::string::npos);
    // The order choice traces its ratios in the automatic mode.
    EXPECT_EQ(run.out.find(" match_ratio th (x,y,z)Len") != std::string::npos,
              std::string(order) == "-tetmix")
        << run.out;
    // The checking end makes the order once more: the 10-node conversion reports 201292.
    const Ids ids = recordIds(parseRecords(dir.read("cube.out")));
    EXPECT_EQ(hasId(ids, 201292), std::string(order) == "-tet10");
    EXPECT_EQ(dir.read("notices"), "start\nprogress 0\n");
  }
}

TEST(PreRun, CheckModeEndsWithTwoAndWritesNothing) {
  TempDir dir;
  ASSERT_TRUE(generateStudy(dir, "cube.udm", kCube));
  ProgramRun run = runProgram(dir, {"cube.udm", "-check", "-msc"});
  EXPECT_EQ(run.status, 2) << run.err;
  std::vector<std::string> files = dir.list();
  for (const char* f : {"cube.nda", "cube_2.pat", "cube_3.pat", "cube_k.inp"})
    EXPECT_EQ(std::count(files.begin(), files.end(), f), 0) << f;
  const Ids ids = recordIds(parseRecords(dir.read("cube.out")));
  EXPECT_TRUE(hasId(ids, 201280));
}

TEST(PreRun, UnreadableStudyModel) {
  // The probe accepts the file, the model reader does not.
  TempDir dir;
  ASSERT_TRUE(generateStudy(dir, "cube.udm", kCube));
  std::string text = dir.read("cube.udm");
  dir.write("broken.udm", text.substr(0, text.size() / 2));
  ProgramRun run = runProgram(dir, {"broken.udm", "-step1"});
  EXPECT_NE(run.status, 0);
  EXPECT_FALSE(dir.exists("broken_k.inp"));
}

}  // namespace
