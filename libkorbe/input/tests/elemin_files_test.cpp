// Element groups of engine input files written by the program (4-node and 10-node tetrahedra,
// narrow records and wide records above 99,999 node or element slots, one material per group
// and one per member): every element's label, sets, steps and nodes, the materials, the
// coordinates, the activation of the freedoms, the connection lists and the group blocks on
// the element-data file, against a column reader of the file written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "input/tests/elemfix.h"
#include "testsupport/files.h"

namespace {

using eltest::Block;

// The file as the program writes it, read by columns.
struct KFile {
  struct Element {
    long long label, mps, gps, bir, dea, mos;
    std::vector<long long> nodes;
  };
  struct Group {
    int ctl[14];
    std::vector<std::vector<double>> materials;
    std::vector<Element> elements;
  };
  int nsn = 0, nsnmax = 0, nelmax = 0, kmodel = 0, neg = 0, nbs = 0, nla = 0, mpc = 0;
  // One entry per node in file order, like xyz; the position plus one is the internal node number
  // the test expects from the engine.
  std::vector<int> labels, klt, idset;
  std::vector<std::array<double, 3>> xyz;
  std::vector<Group> groups;
  int groupLine = 0;  // lines before the first group
  std::string text;
};

// Reads the integer in the w columns from offset at, counted from 0. Columns beyond the end of the
// line and blank columns both give 0, so trailing fields may be missing; text that does not start
// with a number makes std::stoll throw.
long long field(const std::string& line, size_t at, size_t w) {
  if (at >= line.size()) return 0;
  const std::string f = line.substr(at, w);
  return f.find_first_not_of(' ') == std::string::npos ? 0 : std::stoll(f);
}
// Unlike field() this has no default: a blank field makes std::stod throw and an offset beyond the
// line makes substr throw, so a missing value does not pass as 0.
double real(const std::string& line, size_t at, size_t w) {
  return std::stod(line.substr(at, w));
}

// Walks the file with one line index p, past the header, the nodes and the records it does not
// keep, then through the groups. The counts on the third and fourth lines steer p, so they are
// read first.
KFile readFile(const std::string& name) {
  KFile k;
  k.text = testsupport::readFile(std::string(KORBE_TEST_DATA_DIR) + "/input/tests/data/" + name);
  std::vector<std::string> l;
  std::istringstream lines(k.text);
  for (std::string s; std::getline(lines, s);) l.push_back(s);

  const std::string& a = l[2];
  const int type = static_cast<int>(field(a, 0, 10));
  k.nsn = static_cast<int>(field(a, 20, 10));
  k.nsnmax = static_cast<int>(field(a, 40, 10));
  k.nelmax = static_cast<int>(field(a, 50, 10));
  k.kmodel = static_cast<int>(field(a, 60, 10));
  const std::string& b = l[3];
  k.neg = static_cast<int>(field(b, 0, 10));
  k.nbs = static_cast<int>(field(b, 10, 10));
  k.nla = static_cast<int>(field(b, 20, 10));
  k.mpc = static_cast<int>(field(b, 50, 10));
  // The node lines start after ten fixed lines, one more when the type is -3, and two for each of
  // nla: type -3 with nla 2 gives 10 + 1 + 4 = 15, the sixteenth line.
  size_t p = 10 + (type == -3 ? 1 : 0) + 2 * static_cast<size_t>(k.nla);
  for (int i = 0; i < k.nsn; ++i, ++p) {
    const std::string& n = l[p];
    k.labels.push_back(static_cast<int>(field(n, 0, 10)));
    k.xyz.push_back({real(n, 10, 20), real(n, 30, 20), real(n, 50, 20)});
    k.klt.push_back(static_cast<int>(field(n, 70, 5)));
    k.idset.push_back(static_cast<int>(field(n, 75, 5)));
  }
  // Skips two lines for each of nbs and mpc / 3 further lines; the division drops the remainder,
  // so an mpc of 7 skips 2 lines.
  p += 2 * static_cast<size_t>(k.nbs) + static_cast<size_t>(k.mpc / 3);
  k.groupLine = static_cast<int>(p);
  // Either count above 99,999 widens the label and node fields from 5 to 10 columns; the five
  // fields between them keep 5.
  const bool wide = k.nsnmax > 99999 || k.nelmax > 99999;
  const size_t lw = wide ? 10 : 5;
  for (int g = 0; g < k.neg; ++g) {
    KFile::Group grp;
    for (int f = 0; f < 14; ++f) grp.ctl[f] = static_cast<int>(field(l[p], 5 * f, 5));
    p += 2;  // the group line and the override line
    const int mtmod = grp.ctl[3], nele = grp.ctl[4], nmps = grp.ctl[5], nmp = grp.ctl[8];
    for (int s = 0; s < nmps; ++s) {
      std::vector<double> v;
      // Model 1 alone is laid out here. For another model p does not move past the set, so what is
      // read after the reported failure has no meaning.
      if (mtmod == 1) {
        for (int i = 0; i < nmp; ++i) v.push_back(real(l[p], 16 * i, 16));
        p += 1;
      } else {
        ADD_FAILURE() << "material model " << mtmod << " in " << name;
      }
      grp.materials.push_back(v);
    }
    const int nnm = grp.ctl[1] == 3 ? 10 : 4;
    for (int e = 0; e < nele; ++e, ++p) {
      const std::string& r = l[p];
      KFile::Element el{field(r, 0, lw),      field(r, lw, 5),      field(r, lw + 5, 5),
                        field(r, lw + 10, 5), field(r, lw + 15, 5), field(r, lw + 20, 5),
                        {}};
      // The nodes follow the label and five fields of 5 columns, so they start at offset 30 in a
      // narrow record and 35 in a wide one.
      for (int j = 0; j < nnm; ++j) el.nodes.push_back(field(r, lw + 25 + lw * j, lw));
      grp.elements.push_back(el);
    }
    k.groups.push_back(grp);
  }
  return k;
}

struct Case {
  const char* file;
  bool wide;
  int kmodel;  // the model class the run takes (the lists are built below 4)
};

// GoogleTest finds this overload by its name and prints its text for a failing case instead of the
// bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.file << " KMODEL " << c.kmodel; }

class ProgramFiles : public eltest::ElementInput, public testing::WithParamInterface<Case> {};

TEST_P(ProgramFiles, ReadBackAsWritten) {
  const Case& c = GetParam();
  const KFile k = readFile(c.file);
  ASSERT_GT(k.neg, 0);
  // Guards the table: a file that lost its wide or narrow form would otherwise pass without trying
  // the record width its case stands for.
  ASSERT_EQ((k.nsnmax > 99999 || k.nelmax > 99999), c.wide);
  kmodel = c.kmodel;
  model({k.labels, k.xyz, k.idset}, k.nsnmax, k.nelmax, k.neg);
  input(k.text, k.groupLine);
  // One node on a local-axes set: the elements that use it are flagged.
  EngineState& E = engineState();
  {
    WorkArray a(ia(), words_);
    // The second entry belongs to internal node 2, the node the axes check below looks for.
    a.I(E.POINTR.LDS + 1) = 1;
  }
  run();

  // The engine arrays hold internal numbers from 1, not labels. The lookup with at() throws if an
  // element names a label the node list does not have.
  std::map<long long, int> internal;
  for (size_t i = 0; i < k.labels.size(); ++i) internal[k.labels[i]] = static_cast<int>(i + 1);
  std::set<int> used;
  std::vector<std::set<int>> neighbours(k.labels.size() + 1);
  const std::vector<int32_t> lengths = storedLengths();
  ASSERT_EQ(static_cast<int>(lengths.size()), k.neg);
  for (int g = 1; g <= k.neg; ++g) {
    SCOPED_TRACE("group " + std::to_string(g));
    const KFile::Group& grp = k.groups[static_cast<size_t>(g - 1)];
    const Block b = block(g);
    EXPECT_EQ(lengths[static_cast<size_t>(g - 1)], lest(g));
    EXPECT_EQ(b.start(10) - b.start(1), lest(g));  // LES - LNU
    const bool ten = grp.ctl[1] == 3;
    const int nnm = ten ? 10 : 4;
    EXPECT_EQ(b.name(), "    CURVED 3-D SOLID");
    EXPECT_EQ(b.nume(6), 10);
    EXPECT_EQ(b.nume(7), ten ? 3 : 4);
    EXPECT_EQ(b.nume(8), 123);
    EXPECT_EQ(b.nume(10), grp.ctl[3]);
    EXPECT_EQ(b.nume(11), static_cast<int>(grp.elements.size()));
    EXPECT_EQ(b.nume(12), grp.ctl[5]);
    EXPECT_EQ(b.nume(16), nnm);
    EXPECT_EQ(b.nume(17), ten ? 6 : 1);
    EXPECT_EQ(b.nume(19), 3);
    EXPECT_EQ(b.nume(20), 3 * nnm);
    EXPECT_EQ(b.nume(21), 14);
    EXPECT_EQ(b.nume(22), 4);  // NGT 4 as written
    // Words per Gauss point times points, 14 * 4.
    EXPECT_EQ(b.nume(23), 56);
    // One triangle of the element matrix with its diagonal: 12 freedoms give 12 * 13 / 2 = 78
    // words, 30 give 465.
    EXPECT_EQ(b.nume(24), 3 * nnm * (3 * nnm + 1) / 2);
    EXPECT_EQ(b.nume(31), 1);
    EXPECT_EQ(b.nume(32), 1);
    EXPECT_EQ(b.nume(33), 4);
    for (int s = 1; s <= grp.ctl[5]; ++s)
      for (int i = 1; i <= grp.ctl[8]; ++i)
        EXPECT_DOUBLE_EQ(b.propm(i, s), grp.materials[static_cast<size_t>(s - 1)][static_cast<size_t>(i - 1)]);
    EXPECT_EQ(b.propg(1, 1), 1.0);
    for (int e = 1; e <= b.nele(); ++e) {
      const KFile::Element& el = grp.elements[static_cast<size_t>(e - 1)];
      EXPECT_EQ(b.infel(e, 1), el.label);
      EXPECT_EQ(b.infel(e, 2), el.mps);
      EXPECT_EQ(b.infel(e, 3), 1);
      EXPECT_EQ(b.infel(e, 4), el.bir);
      // A 0 in this field is stored as 501; another value is kept.
      EXPECT_EQ(b.infel(e, 5), el.dea == 0 ? 501 : el.dea);
      // The orientation set is cut off at the group's count, so a record's 1 is expected as 0 when
      // the group has no sets.
      EXPECT_EQ(b.infel(e, 6), std::min<long long>(el.mos, grp.ctl[7]));
      EXPECT_EQ(b.infel(e, 8), nnm);
      EXPECT_EQ(b.infel(e, 9), 3);
      bool axes = false;
      std::vector<int> nodes;
      for (int j = 1; j <= nnm; ++j) {
        const int n = internal.at(el.nodes[static_cast<size_t>(j - 1)]);
        EXPECT_EQ(b.lm(j, e), n);
        nodes.push_back(n);
        axes = axes || n == 2;
        used.insert(n);
        for (int d = 0; d < 3; ++d)
          EXPECT_EQ(b.xyz(3 * (j - 1) + d + 1, e), k.xyz[static_cast<size_t>(n - 1)][d]);
      }
      for (int j = nnm + 1; j <= 3 * nnm; ++j) EXPECT_EQ(b.lm(j, e), 0);
      EXPECT_EQ(b.infel(e, 7), axes ? 1 : 0);
      // The ten-node tetrahedron has its excess nodes at positions 5 to 10; a four-node group has
      // none to check.
      for (int j = 1; j <= (ten ? 6 : 0); ++j) EXPECT_EQ(b.nodex(j, e), 4 + j);
      for (int q = 1; q <= 56; ++q) EXPECT_EQ(b.wa(q, e), 0.0);
      for (int x : nodes)
        for (int y : nodes)
          if (x != y) neighbours[static_cast<size_t>(x)].insert(y);
    }
  }
  EXPECT_EQ(E.GRPCTL.NELTOT, 0);  // the version-6 count is the control record's

  // Every node of an element is active; the lists hold the other nodes of its elements.
  size_t longest = 0;
  for (int n = 1; n <= k.nsn; ++n) {
    for (int q = 1; q <= 3; ++q) EXPECT_EQ(id(q, n), used.count(n) ? 0 : 2) << n;
    if (c.kmodel >= 4) continue;
    const std::set<int>& want = neighbours[static_cast<size_t>(n)];
    std::vector<int> got;
    // A list ends at its first 0, or at maxcon when it is full. The comparison with a std::set
    // also demands ascending order and no duplicates.
    for (int q = 1; q <= maxcon && mht(n, q) != 0; ++q) got.push_back(mht(n, q));
    EXPECT_EQ(got, std::vector<int>(want.begin(), want.end())) << "node " << n;
    longest = std::max(longest, want.size());
  }
  // Where no lists are built MCON keeps the full width maxcon; otherwise it is the longest list.
  EXPECT_EQ(E.RENCTL.MCON, c.kmodel >= 4 ? maxcon : static_cast<int>(longest));
  EXPECT_EQ(nwsmax, engineState().GRPCTL.NWS);
  EXPECT_EQ(E.SOLCTL.NLT, 0);

  // The headings, one per group.
  const std::string out = text(eltest::kOut);
  for (int g = 1; g <= k.neg; ++g)
    EXPECT_NE(out.find("* FOR ELEMENT GROUP " + eltest::I(g, 4) + " *"), std::string::npos);
  EXPECT_NE(out.find(std::string(28, ' ') + "*     CURVED 3-D SOLID *\n"), std::string::npos);
}

const Case kCases[] = {
    {"cube4_k.inp", false, 3},  {"cube10_k.inp", false, 3}, {"cube10_k.inp", false, 4},
    {"wide4_k.inp", true, 3},   {"wide10_k.inp", true, 3},  {"two4_k.inp", false, 3},
};

INSTANTIATE_TEST_SUITE_P(Written, ProgramFiles, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string n = info.param.file;
                           n = n.substr(0, n.find('_'));
                           // One file appears with two model classes, so the class must be in the
                           // name: cube10_kmodel3 and cube10_kmodel4. The cut at the underscore
                           // also drops the dot, which a test name may not contain.
                           return n + "_kmodel" + std::to_string(info.param.kmodel);
                         });

}  // namespace
