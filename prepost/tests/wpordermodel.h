// Small analysis models for the tests of the tetrahedron order and the diagnostic writers:
// hand-made tetrahedra in memory, and boxes and plates from the study generator.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/wpmesh.h"
#include "model/wpreadudm.h"
#include "model/wptopo.h"
#include "prepost/wpglobals.h"
#include "prepost/wpjobfiles.h"
#include "testsupport/tempdir.h"

struct WpPoint {
  int32_t label;
  double x, y, z;
};

// A model of the given nodes (labels may have gaps) and tetrahedra (corner labels), every
// node and tetrahedron active, with its node-to-element lists.
inline wpMesh* wpHandModel(const std::vector<WpPoint>& points,
                           const std::vector<std::array<int32_t, 4>>& tets) {
  int32_t maxNode = 0;
  for (const WpPoint& p : points) maxNode = std::max(maxNode, p.label);
  const int32_t nt = static_cast<int32_t>(tets.size());
  wpMesh* m = new_model("hand.udm", static_cast<int32_t>(points.size()), 0, 0, nt, 0, maxNode,
                        nt, 0, 0, nt, 0);
  for (const WpPoint& p : points) {
    iNodeP* n = new_node(p.label, p.x, p.y, p.z);
    n->state = WP_ACTIVE;
    m->nodes[p.label - 1] = n;
  }
  for (int32_t i = 0; i < nt; ++i) {
    const auto& c = tets[static_cast<size_t>(i)];
    iTetEP* t = new_tet(m->nodes[c[0] - 1], m->nodes[c[1] - 1], m->nodes[c[2] - 1],
                        m->nodes[c[3] - 1], i + 1);
    t->state = WP_ACTIVE;
    m->tets[i] = t;
  }
  build_node_connectivity(m);
  return m;
}

// One tetrahedron at the origin (labels 1..4, or as given).
inline wpMesh* wpOneTet(std::array<int32_t, 4> labels = {1, 2, 3, 4}) {
  return wpHandModel({{labels[0], 0, 0, 0}, {labels[1], 1, 0, 0}, {labels[2], 0, 1, 0},
                      {labels[3], 0, 0, 1}},
                     {labels});
}

// Two tetrahedra sharing the face (1, 2, 3).
inline wpMesh* wpTwoTets() {
  return wpHandModel({{1, 0, 0, 0}, {2, 1, 0, 0}, {3, 0, 1, 0}, {4, 0, 0, 1}, {5, 0, 0, -1}},
                     {{1, 2, 3, 4}, {1, 3, 2, 5}});
}

// Study files from the test generator in a scratch folder of this process.
class WpGeneratedStudy {
 public:
  // Writes the study and reads it into an active analysis model with its connectivity.
  wpMesh* open(const std::string& name, const std::string& args) {
    if (!dir_) dir_.emplace("wporder_");  // made on first use
    const std::string out = dir_->file(name);
    const std::string cmd = "python3 " TETSOLVE_SOURCE_DIR "/tests/tools/gen_study.py -o '" + out +
                            "' " + args;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    wpSetName(wpGlobals.studyFile, out.c_str());
    wpMesh* m = open_study_model(out.c_str());
    if (!m) return nullptr;
    activate_all(m);
    build_node_connectivity(m);
    return m;
  }
 private:
  std::optional<testsupport::TempDir> dir_;
};

// A grid of cells between the given coordinates, each kept cell cut into the 6 tetrahedra
// around its main diagonal (conforming across cells). Only nodes of kept cells exist; node
// labels follow the grid (gaps where no cell uses a point).
template <class Keep>
wpMesh* wpGridModel(const std::vector<double>& xs, const std::vector<double>& ys,
                    const std::vector<double>& zs, Keep keep) {
  const int nx = static_cast<int>(xs.size()), ny = static_cast<int>(ys.size());
  const int nz = static_cast<int>(zs.size());
  const auto label = [&](int i, int j, int k) { return 1 + i + nx * (j + ny * k); };
  static const int paths[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  std::vector<std::array<int32_t, 4>> tets;
  std::vector<bool> used(static_cast<size_t>(nx * ny * nz) + 1, false);
  for (int k = 0; k + 1 < nz; ++k)
    for (int j = 0; j + 1 < ny; ++j)
      for (int i = 0; i + 1 < nx; ++i) {
        if (!keep(i, j, k)) continue;
        for (const auto& path : paths) {
          int c[3] = {i, j, k};
          std::array<int32_t, 4> t{};
          t[0] = label(c[0], c[1], c[2]);
          for (int s = 0; s < 3; ++s) {
            ++c[path[s]];
            t[static_cast<size_t>(s) + 1] = label(c[0], c[1], c[2]);
          }
          for (int32_t l : t) used[static_cast<size_t>(l)] = true;
          tets.push_back(t);
        }
      }
  std::vector<WpPoint> points;
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i)
        if (used[static_cast<size_t>(label(i, j, k))])
          points.push_back({label(i, j, k), xs[static_cast<size_t>(i)],
                            ys[static_cast<size_t>(j)], zs[static_cast<size_t>(k)]});
  return wpHandModel(points, tets);
}
