/*
 * Compares displacements computed by the real executable with a dense reference solution of the
 * same study. A run leaves its result file and engine input in the test folder; the labelled
 * displacements come from the first, the supports from the second, and the mesh from the study
 * text. The reference model is built without supports, so these must be taken over before it is
 * solved. Corner nodes carry study labels, which link results to model indices; midside nodes have
 * none and are known by their two end corners.
 */
#include "fullrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "rltbytes.h"
#include "wpkorbeinp_readback.h"

namespace fullrun {

// Picks out the node and four-node element lines by pattern and skips all others. A line counts
// only when all five stored fields convert; the starred fields in the element pattern are read but
// not counted.
StudyMesh readStudyMesh(const std::string& study) {
  StudyMesh m;
  std::istringstream in(study);
  for (std::string line; std::getline(in, line);) {
    int label = 0, n[4];
    double h, x, y, z;
    if (std::sscanf(line.c_str(), "NODE{%d 0 1 0 %lf %lf %lf %lf}", &label, &h, &x, &y, &z) == 5)
      m.nodes[label] = {x, y, z};
    else if (std::sscanf(line.c_str(), "TET4{%d 0 1 0 0 \"\" %*d %*d %d %d %d %d}", &label, &n[0],
                         &n[1], &n[2], &n[3]) == 5)
      m.tets.push_back({n[0], n[1], n[2], n[3]});
  }
  return m;
}

std::string moveNode(const std::string& study, int label, const Vec3& xyz) {
  std::istringstream in(study);
  std::string out;
  // The trailing blank keeps label 1 from matching a line of node 12.
  const std::string head = "NODE{" + std::to_string(label) + " ";
  for (std::string line; std::getline(in, line);) {
    double h = 0;
    if (line.compare(0, head.size(), head) == 0 &&
        std::sscanf(line.c_str() + head.size(), "0 1 0 %lf", &h) == 1) {
      char text[160];
      // Seventeen significant digits let each double read back to the same value, so h is not
      // changed by the rewrite.
      std::snprintf(text, sizeof text, "NODE{%d 0 1 0 %.17g %.17g %.17g %.17g}", label, h, xyz[0],
                    xyz[1], xyz[2]);
      line = text;
    }
    out += line + "\n";
  }
  return out;
}

// Result 6520 is returned as soon as it is read; without one, the last 6530 block stands. An
// unreadable file, a missing id block or a value count other than three per label gives an empty
// map.
std::map<int, Vec3> resultDisplacements(const std::string& path) {
  std::map<int, Vec3> u;
  rltbytes::File f(rltbytes::load(path));
  if (!f.ok) return u;
  for (const rltbytes::Entry& e : f.entries) {
    if ((e.resultId != 6520 && e.resultId != 6530) || e.kind != 2) continue;
    const rltbytes::MeshBlock b = f.meshBlock(e);
    const rltbytes::Entry* ids = f.byBlock(b.idBlock);
    if (!ids) return {};
    const std::vector<int> labels = f.idBlock(*ids);
    if (b.values.size() != 3 * labels.size()) return {};
    u.clear();
    for (size_t i = 0; i < labels.size(); ++i)
      u[labels[i]] = {b.values[3 * i], b.values[3 * i + 1], b.values[3 * i + 2]};
    if (e.resultId == 6520) return u;
  }
  return u;
}

// Corners come first, in ascending label order, then the midside nodes in the order their edges
// are met.
Reference referenceModel(const StudyMesh& mesh, bool ten, double E, double nu) {
  Reference r;
  for (const auto& [label, x] : mesh.nodes) {
    r.index[label] = static_cast<int>(r.model.xyz.size());
    r.model.xyz.push_back(x);
    r.labels.push_back(label);
    r.ends.push_back({-1, -1});
  }
  static constexpr int kEdge[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
  std::map<std::pair<int, int>, int> sides;
  for (const auto& t : mesh.tets) {
    std::vector<int> nodes;
    for (int c : t) nodes.push_back(r.index.at(c));
    if (ten) {
      for (const auto& e : kEdge) {
        const int a = nodes[e[0]], b = nodes[e[1]];
        // The sorted pair makes neighbouring elements share one midside node: an edge met as (5,2)
        // and later as (2,5) has the key (2,5) both times.
        const auto key = std::minmax(a, b);
        auto it = sides.find(key);
        if (it == sides.end()) {
          const Vec3 &p = r.model.xyz[a], &q = r.model.xyz[b];
          it = sides.emplace(key, static_cast<int>(r.model.xyz.size())).first;
          r.model.xyz.push_back({(p[0] + q[0]) / 2, (p[1] + q[1]) / 2, (p[2] + q[2]) / 2});
          r.labels.push_back(0);
          r.ends.push_back({a, b});
        }
        nodes.push_back(it->second);
      }
    }
    r.model.elems.push_back(nodes);
    r.model.E.push_back(E);
    r.model.nu.push_back(nu);
  }
  r.model.fixed.assign(r.model.xyz.size(), 0);
  return r;
}

// Matches nodes by position, as the engine's labels need not be those of the study. On false, the
// supports may be only partly filled in.
bool takeSupports(Reference& ref, const std::string& engineInput) {
  const wpreadback::EngineView e = wpreadback::readBack(engineInput);
  // Engine nodes in millimetres, rounded to a micrometre grid for the match.
  auto key = [](const Vec3& mm) {
    // Study coordinates are scaled by 1000 before this, so 0.0125 becomes 12.5 mm and then grid
    // value 12500.
    return std::array<long long, 3>{std::llround(mm[0] * 1000), std::llround(mm[1] * 1000),
                                    std::llround(mm[2] * 1000)};
  };
  std::map<std::array<long long, 3>, int> at;
  for (size_t i = 0; i < ref.model.xyz.size(); ++i) {
    const Vec3& x = ref.model.xyz[i];
    at[key({1000 * x[0], 1000 * x[1], 1000 * x[2]})] = static_cast<int>(i);
  }
  // Fewer grid points than nodes means two nodes fell on the same point, which would make the
  // match ambiguous.
  if (at.size() != ref.model.xyz.size() || e.coords.size() != ref.model.xyz.size()) return false;
  for (const auto& [label, mm] : e.coords) {
    const auto it = at.find(key(mm));
    if (it == at.end()) return false;
    // The set number is 1-based, and 0 means no springs. Bit d marks direction d as fixed: stiff
    // springs in x and z give 1 + 4 = 5.
    const long long set = e.nodeInts.at(label)[0];
    int fixed = 0;
    for (int d = 0; d < 3 && set > 0; ++d)
      if (e.springs.at(static_cast<size_t>(set - 1))[d] >= 1.0e48) fixed |= 1 << d;
    ref.model.fixed[static_cast<size_t>(it->second)] = fixed;
  }
  return true;
}

// Labels without a result stay at zero. Midside values are the mean of their end corners, so the
// corners must be filled first.
std::vector<Vec3> allNodes(const Reference& ref, const std::map<int, Vec3>& u) {
  std::vector<Vec3> v(ref.model.xyz.size(), {0.0, 0.0, 0.0});
  for (const auto& [label, i] : ref.index) {
    const auto it = u.find(label);
    if (it != u.end()) v[static_cast<size_t>(i)] = it->second;
  }
  for (size_t i = 0; i < v.size(); ++i)
    if (ref.ends[i][0] >= 0)
      for (int d = 0; d < 3; ++d)
        v[i][d] = (v[static_cast<size_t>(ref.ends[i][0])][d] +
                   v[static_cast<size_t>(ref.ends[i][1])][d]) / 2;
  return v;
}

// Sums each element's stiffness times its nodal displacements into the global nodes. Row 7 of an
// element matrix belongs to its node 7 / 3 = 2, direction 7 % 3 = 1.
std::vector<Vec3> internalForces(const tetref::Model& m, const std::vector<Vec3>& u) {
  std::vector<Vec3> f(m.xyz.size(), {0.0, 0.0, 0.0});
  for (size_t e = 0; e < m.elems.size(); ++e) {
    std::vector<Vec3> x;
    for (int node : m.elems[e]) x.push_back(m.xyz[node]);
    const tetref::Matrix ke = tetref::elementStiffness(x, m.E[e], m.nu[e]);
    const size_t nd = ke.size();
    for (size_t a = 0; a < nd; ++a) {
      double s = 0.0;
      for (size_t b = 0; b < nd; ++b) s += ke[a][b] * u[m.elems[e][b / 3]][b % 3];
      f[m.elems[e][a / 3]][a % 3] += s;
    }
  }
  return f;
}

std::map<int, Vec3> fullRun(const TempDir& dir, const std::string& study,
                            std::vector<std::string> args,
                            const std::map<std::string, std::string>& env) {
  // -keep leaves job_k.inp in the folder, where denseTipLoadError reads it afterwards.
  args.insert(args.begin(), {study, "-output", "job", "-keep"});
  const ProgramRun run = runProgram(dir, args, env);
  EXPECT_EQ(run.status, 4) << run.out << run.err;
  EXPECT_TRUE(dir.exists("job.ow4"));
  return resultDisplacements(dir.file("job.ow4"));
}

// Divides the largest component error by the largest reference component over the whole model, not
// node by node: an error of 0.01 against a peak of 2 gives 0.005. An all-zero reference gives the
// absolute error.
double relativeDifference(const std::map<int, Vec3>& u, const std::map<int, Vec3>& ref) {
  EXPECT_EQ(u.size(), ref.size());
  double big = 0.0, err = 0.0;
  for (const auto& [label, x] : ref) {
    const auto it = u.find(label);
    if (it == u.end()) {
      ADD_FAILURE() << "node " << label << " has no result";
      continue;
    }
    for (int d = 0; d < 3; ++d) {
      big = std::max(big, std::fabs(x[d]));
      err = std::max(err, std::fabs(it->second[d] - x[d]));
    }
  }
  return big > 0.0 ? err / big : err;
}

// Needs a fullRun of the same study in this folder first. On return, big holds the largest
// reference displacement component among the labelled nodes.
double denseTipLoadError(const TempDir& dir, const std::string& study, const std::string& order,
                         const std::map<int, Vec3>& u, double E, double nu, const Vec3& tipForce,
                         double& big) {
  big = 0.0;
  const StudyMesh mesh = readStudyMesh(dir.read(study));
  Reference ref = referenceModel(mesh, order == "-tet10", E, nu);
  EXPECT_TRUE(takeSupports(ref, dir.read("job_k.inp")));
  double lx = 0.0;
  for (const auto& [label, x] : mesh.nodes) lx = std::max(lx, x[0]);
  std::vector<int> tip;
  for (const auto& [label, x] : mesh.nodes)
    if (std::fabs(x[0] - lx) < 1e-9) tip.push_back(ref.index.at(label));
  std::vector<Vec3> load(ref.model.xyz.size(), {0.0, 0.0, 0.0});
  // The force is split equally over the corner nodes at the largest x, with none on midside nodes:
  // -10 over four nodes puts -2.5 on each.
  const double share = 1.0 / static_cast<double>(tip.size());
  for (int i : tip)
    load[static_cast<size_t>(i)] = {tipForce[0] * share, tipForce[1] * share, tipForce[2] * share};
  const std::vector<Vec3> dense = tetref::solve(ref.model, {load})[0];
  std::map<int, Vec3> byLabel;
  for (const auto& [label, i] : ref.index) {
    byLabel[label] = dense[static_cast<size_t>(i)];
    for (double v : byLabel[label]) big = std::max(big, std::fabs(v));
  }
  EXPECT_GT(big, 0.0);
  return relativeDifference(u, byLabel);
}

}  // namespace fullrun
