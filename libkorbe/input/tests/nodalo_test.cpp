// Nodal records of the load input: node lists, the listing in internal order, fixed freedoms,
// the prescribed-displacement marker, local axes, the record layouts of 3 and 7 freedoms per
// node, and an end of file inside the records.
#include "input/nodalo.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "control/blocks.h"
#include "control/engstop.h"
#include "input/tests/inputfix.h"

namespace {

using kortest::fmt;

// Nodes with external numbers `labels`, NSF freedoms each, all free with equations numbered
// node by node unless `fixed` says otherwise.
struct Nodes {
  std::vector<int> nodext, id, idset, klt;
  std::vector<double> dircos, spring;
  int nsf = 3, nbs = 0, nla = 0, neq = 0, nsnmax = 0;

  Nodes(std::vector<int> labels, int freedoms) : nodext(std::move(labels)), nsf(freedoms) {
    const size_t n = nodext.size();
    idset.assign(n, 0);
    klt.assign(n, 0);
    for (size_t i = 0; i < n * static_cast<size_t>(nsf); ++i) id.push_back(++neq);
    for (int l : nodext) nsnmax = std::max(nsnmax, l);
  }
  int nsn() const { return static_cast<int>(nodext.size()); }
  int eq(int node, int j) const { return id[static_cast<size_t>((node - 1) * nsf + j - 1)]; }
};

struct Result {
  std::vector<double> target, r2, sums;
  std::string status;
};

// One record of values (min(NSF, 6) of them, three per line) and its node list.
std::string record(const std::vector<double>& v, const std::vector<int>& nodes) {
  std::string t;
  for (size_t i = 0; i < v.size(); ++i) {
    t += fmt("%20.11e", v[i]);
    if (i % 3 == 2 || i + 1 == v.size()) t += "\n";
  }
  for (size_t i = 0; i < nodes.size(); i += 15) {
    for (size_t k = i; k < std::min(nodes.size(), i + 15); ++k) t += fmt("%10d", nodes[k]);
    t += "\n";
  }
  if (nodes.size() % 15 == 0) t += "         0\n";
  return t;
}

class NodalRecords : public kortest::InputUnits {
 protected:
  Result run(Nodes& n, const std::string& text, int count, int kind) {
    input(text);
    Result r;
    r.target.assign(static_cast<size_t>(n.neq), 0.0);
    r.r2.assign(static_cast<size_t>(n.neq), 0.0);
    r.sums.assign(3, 0.0);
    std::vector<int> map(static_cast<size_t>(n.nsn()), 0);
    std::vector<double> values(static_cast<size_t>(n.nsf) * std::max(count, 1), 0.0);
    const int idof[7] = {1, 2, 3, 4, 5, 6, 7};
    const IounitBlock& U = engineState().IOUNIT;
    if (n.spring.empty()) n.spring.assign(static_cast<size_t>(n.nsf), 0.0);
    if (n.dircos.empty()) n.dircos.assign(9, 0.0);
    r.status = "done";
    try {
      NODALO(n.nodext.data(), n.id.data(), n.idset.data(), n.dircos.data(), n.klt.data(),
             n.spring.data(), r.r2.data(), r.target.data(), map.data(), values.data(),
             r.sums.data(), idof, n.nsn(), n.nsf, n.nbs, n.nla, U.IUOUT, U.IUINP, n.neq, count,
             n.nsnmax, kind);
    } catch (const EngineStop&) {
      r.status = "stopped";
    }
    return r;
  }
  // The listing lines after the heading of a kind.
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    for (const std::string& l : kortest::splitLines(listing()))
      if (l.size() > 10 && (l.substr(10, 4) == "   G" || l.substr(10, 4) == "   L"))
        out.push_back(l);
    return out;
  }
};

// Listing lines come in internal node order and show internal numbers; a node listed twice
// keeps its last record; a list of exactly 15 nodes needs its closing record.
TEST_F(NodalRecords, NodeListsAndTheListingOrder) {
  std::vector<int> labels;
  for (int i = 0; i < 16; ++i) labels.push_back(100 - 3 * i);
  Nodes n(labels, 3);
  std::vector<int> fifteen(labels.begin(), labels.begin() + 15);
  const std::string text = record({1, 2, 3}, fifteen) + record({0, 0, -4}, {55, 100});
  const Result r = run(n, text, 2, 5);
  ASSERT_EQ(r.status, "done") << summary();
  EXPECT_EQ(engineState().SOLOPT.LINECT, 5);
  // Node 1 (label 100) keeps record 2; nodes 2 to 15 record 1; node 16 (label 55) record 2.
  for (int node = 1; node <= 16; ++node) {
    const bool second = node == 1 || node == 16;
    EXPECT_EQ(r.target[static_cast<size_t>(n.eq(node, 1) - 1)], second ? 0.0 : 1.0) << node;
    EXPECT_EQ(r.target[static_cast<size_t>(n.eq(node, 3) - 1)], second ? -4.0 : 3.0) << node;
  }
  EXPECT_EQ(r.target, r.r2);
  EXPECT_EQ(r.sums, (std::vector<double>{14.0, 28.0, 42.0 - 8.0}));
  const std::vector<std::string> l = rows();
  ASSERT_EQ(l.size(), 16u);
  EXPECT_EQ(l[0], "         1   G     0.0000E+000   0.0000E+000  -0.4000E+001");
  EXPECT_EQ(l[1], "         2   G     0.1000E+001   0.2000E+001   0.3000E+001");
  EXPECT_EQ(l[15].substr(0, 10), "        16");
  EXPECT_NE(listing().find("* CONCENTRATED NODAL LOADS *"), std::string::npos);
}

// A load on a freedom without equation is dropped and listed as 0; a force on a translation
// held by the prescribed-displacement marker goes into R only, not into R2 and the sums; a
// node with local axes is listed "L", its load enters R in local components and the sums in
// global ones.
TEST_F(NodalRecords, FixedPrescribedAndLocalFreedoms) {
  Nodes n({1, 2, 3}, 3);
  n.id[1] = 0;  // node 1, y fixed
  n.nbs = 1;
  n.klt[1] = 1;
  n.spring = {5.0e48, 1.0e49, 0.0};
  n.nla = 1;
  n.idset[2] = 1;
  n.dircos = {0, 1, 0, -1, 0, 0, 0, 0, 1};  // local 1 = global y, local 2 = -x
  const std::string text = record({1, 2, 3}, {1, 2}) + record({10, 20, 0}, {3});
  const Result r = run(n, text, 2, 5);
  ASSERT_EQ(r.status, "done");
  EXPECT_EQ(r.target[0], 1.0);
  EXPECT_EQ(r.target[1], 0.0);  // the fixed y freedom keeps nothing
  // Node 2: x held by the marker: in R, not in R2 or the sums; y and z as given.
  EXPECT_EQ(r.target[static_cast<size_t>(n.eq(2, 1) - 1)], 1.0);
  EXPECT_EQ(r.r2[static_cast<size_t>(n.eq(2, 1) - 1)], 0.0);
  EXPECT_EQ(r.r2[static_cast<size_t>(n.eq(2, 2) - 1)], 2.0);
  // Node 3: local (10, 20, 0) is global (-20, 10, 0).
  EXPECT_EQ(r.target[static_cast<size_t>(n.eq(3, 1) - 1)], 10.0);
  EXPECT_EQ(r.sums, (std::vector<double>{1.0 - 20.0, 2.0 + 10.0, 3.0 + 3.0}));
  const std::vector<std::string> l = rows();
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[0], "         1   G     0.1000E+001   0.0000E+000   0.3000E+001");
  EXPECT_EQ(l[2].substr(10, 4), "   L");
}

// Seven freedoms per node: two value records of six values, the seventh stays 0; moments enter
// R and R2 but not the sums.
TEST_F(NodalRecords, SevenFreedomsReadSixValues) {
  Nodes n({5}, 7);
  const Result r = run(n, record({1, 2, 3, 4, 5, 6}, {5}), 1, 5);
  ASSERT_EQ(r.status, "done");
  EXPECT_EQ(r.target, (std::vector<double>{1, 2, 3, 4, 5, 6, 0}));
  EXPECT_EQ(r.r2, r.target);
  EXPECT_EQ(r.sums, (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(engineState().SOLOPT.LINECT, 3);
}

// Masses, dampers and initial motion go into their vector only, under their own heading.
TEST_F(NodalRecords, OtherKindsFillTheirVectorOnly) {
  const char* headings[5] = {"", "* CONCENTRATED NODAL MASSES *", "* CONCENTRATED NODAL DAMPERS *",
                             "* INITIAL NODAL VELOCITIES *", "* INITIAL NODAL ACCELERATIONS *"};
  for (int kind = 1; kind <= 4; ++kind) {
    SCOPED_TRACE(kind);
    fresh();
    Nodes n({1, 2}, 3);
    const Result r = run(n, record({7, 8, 9}, {2}), 1, kind);
    ASSERT_EQ(r.status, "done");
    EXPECT_EQ(r.target, (std::vector<double>{0, 0, 0, 7, 8, 9}));
    EXPECT_EQ(r.r2, std::vector<double>(6, 0.0));
    EXPECT_EQ(r.sums, std::vector<double>(3, 0.0));
    EXPECT_NE(listing().find(headings[kind]), std::string::npos);
  }
}

// A record for a node the model does not have, or with a value that is not a finite number,
// stops the run naming the record, its line and the number: its values are never dropped
// unseen. Masses, dampers and initial motion are read by the same rule.
TEST_F(NodalRecords, UnknownNodesAndValuesThatAreNotNumbersStop) {
  struct Case {
    const char* name;
    std::string text;
    int kind;
    const char* context;
  };
  const std::string good = record({1, 2, 3}, {4});
  const Case cases[] = {
      {"a label that is no node", good + record({1, 2, 3}, {4, 12, 9}), 5,
       "INPUT OF NODAL LOAD RECORD 2 (LINE 4): NODE 9 IS NO NODE OF THE MODEL"},
      {"a negative label", good + record({1, 2, 3}, {-4}), 5,
       "INPUT OF NODAL LOAD RECORD 2 (LINE 4): NODE -4 IS NO NODE OF THE MODEL"},
      {"a label of the sixteenth field", record({1, 2, 3}, {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
                                                            4, 4, 13}),
       1, "INPUT OF NODAL MASS RECORD 1 (LINE 3): NODE 13 IS NO NODE OF THE MODEL"},
      {"a value that is not a number", good + fmt("%20s%20s%20s\n", "1.0", "nan", "3.0") + "         4\n", 5,
       "INPUT OF NODAL LOAD RECORD 2 (LINE 3): VALUE 2 = NAN, NOT A FINITE NUMBER"},
      {"an infinite velocity", good + record({1.0, 2.0, std::numeric_limits<double>::infinity()}, {12}), 3,
       "INPUT OF INITIAL VELOCITY RECORD 2 (LINE 3): VALUE 3 = INF, NOT A FINITE NUMBER"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    Nodes n({4, 12}, 3);
    const Result r = run(n, c.text, 2, c.kind);
    EXPECT_EQ(r.status, "stopped");
    EXPECT_NE(summary().find(c.context), std::string::npos) << summary();
    EXPECT_NE(listing().find(c.context), std::string::npos);
  }
}

// The file ending inside the records stops the run: loads are never lost silently.
TEST_F(NodalRecords, EndOfFileInsideTheRecordsStops) {
  const std::string full = record({1, 2, 3}, {1});
  for (const std::string& text : {full, record({1, 2, 3}, {1}).substr(0, 61)}) {
    fresh();
    Nodes n({1}, 3);
    const Result r = run(n, text, 2, 5);
    EXPECT_EQ(r.status, "stopped");
    EXPECT_NE(summary().find("[NODALO- 29]"), std::string::npos) << summary();
  }
}

}  // namespace
