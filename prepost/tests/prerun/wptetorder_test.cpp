// The tetrahedron order: sides and mid-side labels, active sides, neighbour counts, the order
// decision of each element-order setting, the size messages and the 10-node conversion.
#include "prepost/wptetorder.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "model/wpmesh.h"
#include "model/wpreadudm.h"
#include "model/wptopo.h"
#include "prepost/wpboundary.h"
#include "prepost/wpglobals.h"
#include "wpmsg.h"
#include "wpordermodel.h"

namespace {

constexpr int kSideCorners[6][2] = {{0, 1}, {1, 2}, {0, 2}, {0, 3}, {1, 3}, {2, 3}};

struct RawRecord {
  int id = 0;
  std::vector<std::string> strings;
  std::vector<double> values;
};

// Raw message records: id, string count, strings, value count, values, one per line.
std::vector<RawRecord> parseRaw(const std::string& text) {
  std::istringstream in(text);
  std::vector<RawRecord> out;
  std::string line;
  while (std::getline(in, line)) {
    RawRecord r;
    try {
      r.id = std::stoi(line);
    } catch (...) {
      continue;  // a diagnostic line of the routine itself
    }
    std::getline(in, line);
    const int ns = std::stoi(line);
    for (int i = 0; i < ns; ++i) {
      std::getline(in, line);
      r.strings.push_back(line);
    }
    std::getline(in, line);
    const int nv = std::stoi(line);
    for (int i = 0; i < nv; ++i) {
      std::getline(in, line);
      r.values.push_back(std::stod(line));
    }
    out.push_back(r);
  }
  return out;
}

class WpTetOrder : public testing::Test {
 protected:
  void SetUp() override {
    wpGlobalsReset();
    wpRawMessages();
  }
  void TearDown() override {
    free_boundary_mesh(mesh_);
    free_model(model_);
    close_udm();
    wpMessagesReset();
    wpGlobalsReset();
    wpOrderTrace = 0;
  }
  // choose_tet_order as the program entry calls it (no bodies); the messages it put.
  std::vector<RawRecord> choose(bdMesh* mesh = nullptr, int bodies = 0,
                                const int32_t* bodyOfNode = nullptr) {
    std::vector<int32_t> zeros(static_cast<size_t>(model_->maxNodeNumber) + 1, 0);
    testing::internal::CaptureStdout();
    choose_tet_order(model_, mesh, bodies, bodyOfNode ? bodyOfNode : zeros.data());
    return parseRaw(testing::internal::GetCapturedStdout());
  }
  // The distinct edges of the active tetrahedra, as label pairs.
  std::set<std::pair<int, int>> edges() const {
    std::set<std::pair<int, int>> out;
    for (int32_t i = 0; i < model_->maxTetENumber; ++i) {
      const iTetEP* t = model_->tets[i];
      if (!t) continue;
      for (const auto& c : kSideCorners) {
        const int a = t->corner[c[0]]->label, b = t->corner[c[1]]->label;
        out.insert({std::min(a, b), std::max(a, b)});
      }
    }
    return out;
  }
  // Every tetrahedron's slots hold the sides of its own edges; every edge has one side, and
  // the mid-side labels are largest node label + 1, + 2, ... without gaps.
  void expectSidesMatchEdges() const {
    const auto all = edges();
    ASSERT_EQ(model_->sideCount, static_cast<int32_t>(all.size()));
    std::set<std::pair<int, int>> seen;
    std::set<int> labels;
    for (int32_t i = 0; i < model_->sideCount; ++i) {
      const iSideP* s = model_->sideAddress[i];
      const int a = s->node1->label, b = s->node2->label;
      EXPECT_LT(a, b) << "first end has the smaller label";
      EXPECT_TRUE(seen.insert({a, b}).second) << a << "-" << b << " twice";
      labels.insert(std::abs(s->midLabel));
    }
    EXPECT_EQ(seen, all);
    ASSERT_EQ(labels.size(), all.size());
    EXPECT_EQ(*labels.begin(), model_->maxNodeNumber + 1);
    EXPECT_EQ(*labels.rbegin(), model_->maxNodeNumber + static_cast<int>(all.size()));
    for (int32_t i = 0; i < model_->maxTetENumber; ++i) {
      const iTetEP* t = model_->tets[i];
      if (!t) continue;
      ASSERT_NE(t->side, nullptr);
      for (int k = 0; k < 6; ++k) {
        const iSideP* s = t->side[k];
        ASSERT_NE(s, nullptr) << t->tetraNumber << " slot " << k;
        const iNodeP* a = t->corner[kSideCorners[k][0]];
        const iNodeP* b = t->corner[kSideCorners[k][1]];
        EXPECT_TRUE((s->node1 == a && s->node2 == b) || (s->node1 == b && s->node2 == a))
            << t->tetraNumber << " slot " << k;
      }
    }
  }

  wpMesh* model_ = nullptr;
  bdMesh* mesh_ = nullptr;
  WpGeneratedStudy gen_;
};

TEST_F(WpTetOrder, EveryDistinctEdgeGetsOneSide) {
  // Two tetrahedra on one face have 9 edges, more than 4 per tetrahedron.
  model_ = wpTwoTets();
  build_tet_sides(model_);
  expectSidesMatchEdges();
  EXPECT_EQ(model_->sideCount, 9);
  // Nodes of the shared face have 4 sides, the apexes 3.
  EXPECT_EQ(model_->maxNodeConnected, 4);
  EXPECT_EQ(model_->nodes[3]->sideCount, 3);
  EXPECT_EQ(model_->nodes[0]->sideCount, 4);

  // A generated box: edges shared by up to six tetrahedra.
  free_model(model_);
  model_ = gen_.open("box.udm", "--cells 3 2 2");
  ASSERT_NE(model_, nullptr);
  build_tet_sides(model_);
  expectSidesMatchEdges();

  // Built again: the same sides with the same labels, nothing left of the first build.
  std::vector<std::pair<int, int>> before;
  for (int32_t i = 0; i < model_->sideCount; ++i)
    before.push_back({model_->sideAddress[i]->node1->label, model_->sideAddress[i]->midLabel});
  build_tet_sides(model_);
  expectSidesMatchEdges();
  ASSERT_EQ(model_->sideCount, static_cast<int32_t>(before.size()));
  for (int32_t i = 0; i < model_->sideCount; ++i) {
    EXPECT_EQ(model_->sideAddress[i]->node1->label, before[static_cast<size_t>(i)].first);
    EXPECT_EQ(model_->sideAddress[i]->midLabel, before[static_cast<size_t>(i)].second);
  }
}

TEST_F(WpTetOrder, SidesOfATetrahedronMadeWithoutSlots) {
  wpGlobals.elementOrder = 1;  // no side slots at creation
  model_ = wpOneTet({2, 5, 7, 9});
  ASSERT_EQ(model_->tets[0]->side, nullptr);
  build_tet_sides(model_);
  expectSidesMatchEdges();
  EXPECT_EQ(model_->tets[0]->side[0]->midLabel, 10);
}

// The sides, their numbers and the lists at the nodes and tetrahedra against a walk written
// here: node by node in label order, each node's tetrahedra and slots in list order, a side
// made at the first meeting of its ends unless the node of the other end, of smaller label,
// already lists it. The model is a lattice with corners in turned orders, tetrahedra in mixed
// order and one tetrahedron with a repeated corner; on 1 and 4 threads.
TEST_F(WpTetOrder, SideNumbersFollowTheNodeWalk) {
  struct Side {
    const iNodeP* a;
    const iNodeP* b;
  };
  for (int threads : {1, 4}) {
    free_model(model_);
    model_ = wpGridModel({0, 1, 2}, {0, 1, 2, 3}, {0, 1, 2, 3}, [](int, int, int) { return true; });
    wpMesh* m = model_;
    for (int32_t i = 0; i < m->maxTetENumber; ++i) {
      iNodeP** c = m->tets[i]->corner;
      std::rotate(c, c + i % 4, c + 4);
    }
    for (int32_t i = 0; i + 7 < m->maxTetENumber; i += 7) std::swap(m->tets[i], m->tets[i + 5]);
    iTetEP* last = m->tets[m->maxTetENumber - 1];
    last->corner[2] = last->corner[0];
    build_node_connectivity(m);
    std::vector<Side> made;
    std::map<const iNodeP*, std::vector<int>> lists;
    std::map<std::pair<const iTetEP*, int>, int> slots;
    for (int32_t i = 0; i < m->maxNodeNumber; ++i) {
      const iNodeP* n = m->nodes[i];
      if (!n || n->tetCount <= 0) continue;
      std::vector<int> work;
      const auto joins = [&](int s, const iNodeP* q) {
        return (made[s].a == n && made[s].b == q) || (made[s].a == q && made[s].b == n);
      };
      for (int32_t j = 0; j < n->tetCount; ++j) {
        const iTetEP* t = n->tets[j];
        for (int k = 0; k < 6; ++k) {
          const iNodeP* a = t->corner[kSideCorners[k][0]];
          const iNodeP* b = t->corner[kSideCorners[k][1]];
          if (a == b || (a != n && b != n)) continue;
          const iNodeP* q = a == n ? b : a;
          int side = -1;
          for (int w : work)
            if (joins(w, q)) side = w;
          const bool inWork = side >= 0;
          if (side < 0 && q->label < n->label)
            for (int w : lists[q])
              if (joins(w, q)) side = w;
          if (side < 0) {
            side = static_cast<int>(made.size());
            made.push_back({n, q});
          }
          slots.insert({{t, k}, side});
          if (!inWork) work.push_back(side);
        }
      }
      lists[n] = work;
    }

    omp_set_num_threads(threads);
    build_tet_sides(model_);
    omp_set_num_threads(omp_get_num_procs());
    ASSERT_EQ(m->sideCount, static_cast<int32_t>(made.size()));
    for (size_t s = 0; s < made.size(); ++s) {
      const iSideP* side = m->sideAddress[s];
      EXPECT_EQ(side->node1, made[s].a) << s;
      EXPECT_EQ(side->node2, made[s].b) << s;
      EXPECT_EQ(side->midLabel, m->maxNodeNumber + 1 + static_cast<int32_t>(s));
    }
    for (const auto& [n, work] : lists) {
      ASSERT_EQ(n->sideCount, static_cast<int32_t>(work.size())) << n->label;
      for (size_t w = 0; w < work.size(); ++w)
        EXPECT_EQ(n->sides[w], m->sideAddress[work[w]]) << n->label << " " << w;
    }
    for (int32_t i = 0; i < m->maxTetENumber; ++i) {
      const iTetEP* t = m->tets[i];
      for (int k = 0; k < 6; ++k) {
        const auto it = slots.find({t, k});
        EXPECT_EQ(t->side[k], it == slots.end() ? nullptr : m->sideAddress[it->second])
            << t->tetraNumber << " slot " << k;
      }
    }
  }
}

TEST_F(WpTetOrder, FixedFourNodeOrder) {
  wpGlobals.elementOrder = 1;
  model_ = wpTwoTets();
  const auto rec = choose();
  EXPECT_EQ(wpGlobals.elementOrder, 1);
  EXPECT_EQ(model_->sideCount, 0);
  EXPECT_EQ(model_->sideAddress, nullptr);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(model_->tets[i]->order, 1);
  ASSERT_EQ(rec.size(), 1u);
  EXPECT_EQ(rec[0].id, 201280);
  EXPECT_EQ(rec[0].values, (std::vector<double>{5, 10}));  // floor(5 * 0.00016) = 0: at least 10
}

TEST_F(WpTetOrder, FixedTenNodeOrder) {
  wpGlobals.elementOrder = 2;
  model_ = wpTwoTets();
  model_->tets[1]->state = WP_INSERT;  // still active
  const auto rec = choose();
  EXPECT_EQ(wpGlobals.elementOrder, 2);
  expectSidesMatchEdges();
  for (int i = 0; i < 2; ++i) EXPECT_EQ(model_->tets[i]->order, 2);
  for (int32_t i = 0; i < model_->sideCount; ++i)
    EXPECT_EQ(model_->sideAddress[i]->state, WP_ACTIVE);
  ASSERT_EQ(rec.size(), 1u);
  EXPECT_EQ(rec[0].id, 201290);
  EXPECT_EQ(rec[0].values, (std::vector<double>{5, 9, 14, 10}));
}

TEST_F(WpTetOrder, SizeEstimate) {
  struct Case {
    int order;
    int nodes;  // active nodes; the model has one tetrahedron on the first four
    bool inserts;
    std::vector<double> values;
  };
  const Case cases[] = {
      {1, 100, false, {100, 10}},
      {1, 62500, false, {62500, 200}},           // 62500 * 0.00016 = 10
      {1, 62500, true, {62500, 240}},            // * 0.0002 = 12.5
      {2, 49994, false, {49994, 6, 50000, 200}},  // 50000 * 0.0002 = 10
      {2, 49994, true, {49994, 6, 50000, 240}},   // * 0.00025 = 12.5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nodes);
    wpGlobalsReset();
    wpGlobals.elementOrder = c.order;
    wpGlobals.inserts = c.inserts ? 1 : 0;
    std::vector<WpPoint> points;
    for (int i = 1; i <= c.nodes; ++i) points.push_back({i, i & 1 ? 1.0 : 0.0, i & 2 ? 1.0 : 0.0,
                                                         i * 1e-3});
    free_model(model_);
    model_ = wpHandModel(points, {{1, 2, 3, 4}});
    const auto rec = choose();
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_EQ(rec[0].id, c.order == 1 ? 201280 : 201290);
    EXPECT_EQ(rec[0].values, c.values);
  }
}

// A boundary mesh of triangles with given areas, match kinds and thicknesses (corners are not
// read by the automatic choice).
bdMesh* boundaryOf(wpMesh* m, const std::vector<std::array<double, 3>>& tris) {
  bdMesh* b = new_boundary_mesh(static_cast<int32_t>(tris.size()), 0);
  for (size_t i = 0; i < tris.size(); ++i) {
    bdTriEP* t = new_boundary_triangle(b, m->nodes[0], m->nodes[1], m->nodes[2],
                                       static_cast<int32_t>(i + 1));
    t->area = tris[i][0];
    t->matchKind = static_cast<int32_t>(tris[i][1]);
    t->thickness = tris[i][2];
    b->tris[i] = t;
  }
  return b;
}

TEST_F(WpTetOrder, AutomaticOrderFromTheMatchedThickness) {
  struct Case {
    const char* name;
    std::vector<std::array<double, 3>> tris;  // area, match kind, thickness
    int order;
  };
  const Case cases[] = {
      {"thin matched wall", {{1, 1, 0.0005}, {1, 1, 0.0006}}, 2},
      // Area-weighted: (3 * 0.0005 + 1 * 0.0013) / 4 = 0.0007.
      {"thin on average", {{3, 1, 0.0005}, {1, 1, 0.0013}}, 2},
      {"thin over less than 40%", {{0.39, 1, 0.0001}, {0.61, 0, 0}}, 1},
      {"thin over 41%", {{0.41, 1, 0.0001}, {0.59, 3, 0}}, 2},
      {"thick wall", {{1, 1, 0.002}, {1, 1, 0.002}}, 1},
      {"nothing matched", {{1, 0, 0}, {1, 3, 0}}, 1},
      {"no triangles", {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wpGlobalsReset();
    free_boundary_mesh(mesh_);
    free_model(model_);
    model_ = wpTwoTets();
    mesh_ = boundaryOf(model_, c.tris);
    const auto rec = choose(mesh_);
    EXPECT_EQ(wpGlobals.elementOrder, c.order);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(model_->tets[i]->order, c.order);
    EXPECT_EQ(model_->sideCount, c.order == 2 ? 9 : 0);
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_EQ(rec[0].id, c.order == 2 ? 201290 : 201280);
  }
}

TEST_F(WpTetOrder, TraceOfTheAutomaticChoice) {
  model_ = wpTwoTets();
  mesh_ = boundaryOf(model_, {{1, 1, 0.002}});
  wpOrderTrace = 1;
  testing::internal::CaptureStdout();
  std::vector<int32_t> zeros(6, 0);
  choose_tet_order(model_, mesh_, 0, zeros.data());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(" match_ratio th (x,y,z)Len    1.0000   0.0020   0.0000   0.0000   0.0000\n"),
            std::string::npos)
      << out;
}

// Generated plates with one body: the wall ratio of the part decides.
TEST_F(WpTetOrder, PlatesWithOneBody) {
  struct Case {
    const char* args;
    int order;
    bool mixed;  // decided by the mixed choice
  };
  const Case cases[] = {
      // 0.03 m wide and 2 mm thick: t = 15 is in the mixed range, but no wall is thin
      // enough against the part (L / h = 15 < 29.25): every tetrahedron stays 4-node.
      {"--plate 0.03 0.03 0.002 --cells 6 6 1", 1, true},
      // 0.05 m and 2 mm: t = 25, quadratic base; no wall is thick enough for the linear
      // region (L / h = 25 > 19.5): every tetrahedron becomes 10-node.
      {"--plate 0.05 0.05 0.002 --cells 6 6 1", 2, true},
      // 0.3 m wide: t = 150 > 100, 10-node without the mixed choice.
      {"--plate 0.3 0.3 0.002 --cells 6 6 1", 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    wpGlobalsReset();
    free_boundary_mesh(mesh_);
    free_model(model_);
    close_udm();
    model_ = gen_.open("plate.udm", c.args);
    ASSERT_NE(model_, nullptr);
    check_tet_mesh(model_);
    mesh_ = build_part_boundary_mesh(model_);
    testing::internal::CaptureStdout();
    match_boundary_faces(mesh_);
    testing::internal::GetCapturedStdout();
    std::vector<int32_t> body(static_cast<size_t>(model_->maxNodeNumber) + 1, 1);
    body[0] = 0;
    wpOrderTrace = 1;
    testing::internal::CaptureStdout();
    choose_tet_order(model_, mesh_, 1, body.data());
    const std::string out = testing::internal::GetCapturedStdout();
    wpOrderTrace = 0;
    EXPECT_EQ(wpGlobals.elementOrder, c.order);
    EXPECT_EQ(out.find(" nTet4,nTetmix,nTet10") != std::string::npos, c.mixed) << out;
    int orders[3] = {0, 0, 0};
    for (int32_t i = 0; i < model_->maxTetENumber; ++i) ++orders[model_->tets[i]->order];
    EXPECT_EQ(orders[c.order], model_->tetCount);
    for (int32_t i = 0; i < mesh_->triCount; ++i) EXPECT_EQ(mesh_->tris[i]->orderMark, 0);
    if (c.order == 2) expectSidesMatchEdges();
  }
}

// A stepped plate, 60 x 20 mm: 6 mm thick for x < 30 mm, 1 mm beyond. The mean wall
// (3.5 mm) against the length gives t = 17, the mixed range with a linear base; the thin half
// (60 / 1 > 29.25) is marked quadratic, and the wave makes the sides on its faces quadratic;
// the sides through the wall have their midpoints on no face and stay linear, so the single
// layer of the thin half is transitional.
TEST_F(WpTetOrder, SteppedPlateGetsAMixedOrder) {
  std::vector<double> xs, ys;
  for (int i = 0; i <= 12; ++i) xs.push_back(i * 0.005);
  for (int j = 0; j <= 4; ++j) ys.push_back(j * 0.005);
  model_ = wpGridModel(xs, ys, {0.0, 0.001, 0.006},
                       [](int i, int, int k) { return k == 0 || i < 6; });
  check_tet_mesh(model_);
  mesh_ = build_part_boundary_mesh(model_);
  testing::internal::CaptureStdout();
  match_boundary_faces(mesh_);
  testing::internal::GetCapturedStdout();
  std::vector<int32_t> body(static_cast<size_t>(model_->maxNodeNumber) + 1, 1);
  wpOrderTrace = 1;
  testing::internal::CaptureStdout();
  choose_tet_order(model_, mesh_, 1, body.data());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(" nTet4,nTetmix,nTet10"), std::string::npos) << out;
  EXPECT_EQ(wpGlobals.elementOrder, 0) << out;

  int counts[3] = {0, 0, 0};  // 4-node, transitional, 10-node
  for (int32_t i = 0; i < model_->maxTetENumber; ++i) {
    const iTetEP* t = model_->tets[i];
    int quadratic = 0;
    double cx = 0.0;
    for (int k = 0; k < 6; ++k) {
      EXPECT_LE(t->side[k]->midLabel, 0) << "a linear side keeps no mid-side label";
      if (t->side[k]->midLabel < 0) ++quadratic;
    }
    for (const iNodeP* c : t->corner) cx += c->x / 4;
    EXPECT_EQ(t->order, quadratic > 0 ? 2 : 1) << t->tetraNumber;
    ++counts[quadratic == 0 ? 0 : quadratic == 6 ? 2 : 1];
    // Far into the thick half linear, far into the thin half of the higher order.
    if (cx < 0.015) {
      EXPECT_EQ(t->order, 1) << t->tetraNumber;
    }
    if (cx > 0.04) {
      EXPECT_EQ(t->order, 2) << t->tetraNumber;
    }
  }
  EXPECT_GT(counts[0], 0);
  EXPECT_GT(counts[1], 0);
  for (int32_t i = 0; i < model_->sideCount; ++i) {
    const iSideP* s = model_->sideAddress[i];
    const bool onFace = s->node1->z == s->node2->z;
    const double mx = (s->node1->x + s->node2->x) / 2;
    if (mx > 0.04 && onFace) {
      EXPECT_LT(s->midLabel, 0) << s->node1->label << "-" << s->node2->label;
    }
    if (mx > 0.04 && !onFace) {
      EXPECT_EQ(s->midLabel, 0) << s->node1->label << "-" << s->node2->label;
    }
  }
  char line[80];
  std::snprintf(line, sizeof line, " nTet4,nTetmix,nTet10 %10d %10d %10d\n", counts[0], counts[1],
                counts[2]);
  EXPECT_NE(out.find(line), std::string::npos) << out;
  for (int32_t i = 0; i < mesh_->triCount; ++i) EXPECT_EQ(mesh_->tris[i]->orderMark, 0);
  // The size message counts the active mid-side nodes of the quadratic sides.
  int quadraticSides = 0;
  for (int32_t i = 0; i < model_->sideCount; ++i)
    if (model_->sideAddress[i]->midLabel != 0) ++quadraticSides;
  const auto rec = parseRaw(out);
  ASSERT_EQ(rec.size(), 1u);
  EXPECT_EQ(rec[0].id, 201290);
  EXPECT_EQ(rec[0].values[1], quadraticSides);
}

TEST_F(WpTetOrder, ActiveSidesNeedBothEndsActive) {
  wpGlobals.elementOrder = 2;
  model_ = wpTwoTets();
  build_tet_sides(model_);
  model_->nodes[4]->state = WP_INACTIVE;  // apex of the second tetrahedron
  int active = -1;
  count_active_sides(model_, &active);
  EXPECT_EQ(active, 6);
  for (int32_t i = 0; i < model_->sideCount; ++i) {
    const iSideP* s = model_->sideAddress[i];
    EXPECT_EQ(s->state, s->node2->label == 5 ? WP_NO_ELEMENT : WP_ACTIVE);
  }
  // A side without a mid-side node is left alone.
  model_->sideAddress[0]->midLabel = 0;
  model_->sideAddress[0]->state = 0;
  count_active_sides(model_, &active);
  EXPECT_EQ(active, 5);
  EXPECT_EQ(model_->sideAddress[0]->state, 0);
}

TEST_F(WpTetOrder, NeighbourCounts) {
  struct Case {
    const char* name;
    int order;
    int tets;  // 1 or 2
    int largest, mean;
  };
  const Case cases[] = {
      // One 10-node tetrahedron: 3 corners + 6 mid-side nodes around a corner, 5 mid-side
      // nodes + 4 corners around a mid-side node.
      {"one 10-node", 2, 1, 9, 9},
      {"one 4-node", 1, 1, 3, 3},
      // Two 4-node tetrahedra on a face: 3 face nodes with 4 neighbours, 2 apexes with 3.
      {"two 4-node", 1, 2, 4, 3},
      // Two 10-node ones: a face corner has 4 corners and 9 mid-side nodes around it, a face
      // side 8 + 5; the apexes and apex sides 9. Mean 150 / 14.
      {"two 10-node", 2, 2, 13, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wpGlobalsReset();
    wpGlobals.elementOrder = c.order;
    free_model(model_);
    model_ = c.tets == 1 ? wpOneTet() : wpTwoTets();
    int sides = 0;
    if (c.order == 2) {
      build_tet_sides(model_);
      count_active_sides(model_, &sides);
    }
    int largest = -1, mean = -1;
    count_node_neighbours(model_, &largest, &mean);
    EXPECT_EQ(largest, c.largest);
    EXPECT_EQ(mean, c.mean);
    EXPECT_EQ(model_->maxNodeConnected, c.largest);
  }
}

TEST_F(WpTetOrder, NeighbourCountsOfTwoTenNodeTetrahedra) {
  // Independent count: the distinct other corners and mid-side nodes of the tetrahedra at
  // each node and side.
  wpGlobals.elementOrder = 2;
  model_ = wpTwoTets();
  build_tet_sides(model_);
  int sides = 0;
  count_active_sides(model_, &sides);
  int largest = 0, mean = 0;
  count_node_neighbours(model_, &largest, &mean);
  std::map<int, std::set<int>> around;  // node or mid-side label -> neighbour labels
  for (int i = 0; i < 2; ++i) {
    const iTetEP* t = model_->tets[i];
    std::vector<int> all;
    for (const iNodeP* c : t->corner) all.push_back(c->label);
    for (int k = 0; k < 6; ++k) all.push_back(std::abs(t->side[k]->midLabel));
    for (int a : all)
      for (int b : all)
        if (a != b) around[a].insert(b);
  }
  int most = 0;
  long sum = 0;
  for (const auto& [label, set] : around) {
    const int count = static_cast<int>(set.size());
    if (label <= 5) {
      EXPECT_EQ(model_->nodes[label - 1]->sideCount, count) << label;
    } else {
      for (int32_t i = 0; i < model_->sideCount; ++i)
        if (model_->sideAddress[i]->midLabel == label) {
          EXPECT_EQ(model_->sideAddress[i]->stamp, count) << label;
        }
    }
    most = std::max(most, count);
    sum += count;
  }
  EXPECT_EQ(largest, most);
  EXPECT_EQ(mean, static_cast<int>(sum / static_cast<long>(around.size())));
}

TEST_F(WpTetOrder, TenNodeNeighbourCountsOfAGridOnAnyThreads) {
  // Independent count over the list of tetrahedra: for a node, the other corners and the
  // mid-side nodes of its active tetrahedra; for a side, the corners and the other mid-side
  // nodes of the active tetrahedra that hold it. One tetrahedron is inactive, one side has its
  // ends swapped, and one node is out of its slot, so that its sides are counted from its own
  // list of tetrahedra.
  wpGlobals.elementOrder = 2;
  model_ = wpGridModel({0, 1, 2}, {0, 1, 2, 3}, {0, 1, 2, 3}, [](int, int, int) { return true; });
  wpMesh* m = model_;
  build_tet_sides(m);
  m->tets[7]->state = WP_INACTIVE;
  int active = 0;
  count_active_sides(m, &active);
  std::swap(m->sideAddress[5]->node1, m->sideAddress[5]->node2);
  const auto labelsOf = [](const iTetEP* t, const iSideP* without, std::set<int>& out) {
    for (const iNodeP* c : t->corner) out.insert(c->label);
    for (int k = 0; k < 6; ++k)
      if (t->side[k] != without) out.insert(std::abs(t->side[k]->midLabel));
  };
  std::map<const iNodeP*, std::set<int>> atNode;
  std::map<const iSideP*, std::set<int>> atSide;
  for (int32_t i = 0; i < m->maxTetENumber; ++i) {
    const iTetEP* t = m->tets[i];
    if (t->state < WP_ACTIVE) continue;
    for (const iNodeP* c : t->corner) {
      std::set<int>& around = atNode[c];
      labelsOf(t, nullptr, around);
    }
    for (int k = 0; k < 6; ++k) labelsOf(t, t->side[k], atSide[t->side[k]]);
  }
  for (auto& [n, around] : atNode) around.erase(n->label);
  const int32_t moved = 22;  // an inner node, first end of some of its sides
  iNodeP* out = m->nodes[moved - 1];
  ASSERT_EQ(out->label, moved);
  bool firstEnd = false;
  for (int32_t i = 0; i < m->sideCount; ++i) firstEnd |= m->sideAddress[i]->node1 == out;
  ASSERT_TRUE(firstEnd);
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    m->nodes[moved - 1] = nullptr;
    omp_set_num_threads(threads);
    int largest = 0, mean = 0;
    count_node_neighbours(m, &largest, &mean);
    omp_set_num_threads(omp_get_num_procs());
    m->nodes[moved - 1] = out;
    int most = 0;
    for (const auto& [n, around] : atNode)
      if (n != out) {
        EXPECT_EQ(n->sideCount, static_cast<int32_t>(around.size())) << n->label;
        most = std::max(most, static_cast<int>(around.size()));
      }
    for (int32_t i = 0; i < m->sideCount; ++i) {
      const iSideP* s = m->sideAddress[i];
      const auto it = atSide.find(s);
      if (s->state < WP_ACTIVE || it == atSide.end()) {
        EXPECT_EQ(s->stamp, 0) << s->midLabel;
        continue;
      }
      EXPECT_EQ(s->stamp, static_cast<int32_t>(it->second.size())) << s->midLabel;
      most = std::max(most, static_cast<int>(it->second.size()));
    }
    EXPECT_EQ(largest, most);
  }
}

TEST_F(WpTetOrder, NodeOfNoActiveTetrahedronLosesItsElement) {
  wpGlobals.elementOrder = 1;
  model_ = wpTwoTets();
  model_->tets[1]->state = WP_INACTIVE;
  int largest = 0, mean = 0;
  count_node_neighbours(model_, &largest, &mean);
  EXPECT_EQ(model_->nodes[4]->state, WP_NO_ELEMENT);
  EXPECT_EQ(model_->nodes[0]->state, WP_ACTIVE);
  EXPECT_EQ(largest, 3);
  EXPECT_EQ(mean, 3);
  // Nothing active at all: the mean over no items is 0.
  model_->tets[0]->state = WP_INACTIVE;
  count_node_neighbours(model_, &largest, &mean);
  EXPECT_EQ(largest, 0);
  EXPECT_EQ(mean, 0);
}

TEST_F(WpTetOrder, AllTenNodeConversionNumbersAfresh) {
  wpGlobals.elementOrder = 2;
  model_ = wpTwoTets();
  choose();
  // The checking end converts the model once more: the labels start again after node 5.
  testing::internal::CaptureStdout();
  convert_all_tet10(model_, 0);
  const auto rec = parseRaw(testing::internal::GetCapturedStdout());
  expectSidesMatchEdges();
  EXPECT_EQ(model_->sideCounter, 9);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(model_->tets[i]->order, 2);
  ASSERT_EQ(rec.size(), 1u);
  EXPECT_EQ(rec[0].id, 201292);
  EXPECT_EQ(rec[0].values, (std::vector<double>{5, 9, 14}));
}

}  // namespace
