// The engine input file read back by a fixed-column reader of its own, record by record as the
// engine reads it (its edit lists: I10, D20.14, 16I5, ...): what the engine would take from it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace wpreadback {

// Records of fixed-width fields; blanks inside a numeric field are ignored, a blank field is 0,
// a short line reads as if padded with blanks.
class FixedReader {
 public:
  explicit FixedReader(const std::string& text) {
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines_.push_back(l);
  }
  bool atEnd() const { return next_ >= lines_.size(); }
  size_t lineNumber() const { return next_; }
  const std::string& record() {
    EXPECT_LT(next_, lines_.size()) << "past the end of the file";
    static const std::string empty;
    current_ = next_ < lines_.size() ? &lines_[next_] : &empty;
    ++next_;
    column_ = 0;
    return *current_;
  }
  // Next field of the current record.
  std::string field(size_t width) {
    std::string f;
    for (size_t k = 0; k < width; ++k) {
      const size_t at = column_ + k;
      const char c = at < current_->size() ? (*current_)[at] : ' ';
      if (c != ' ') f.push_back(c);
    }
    column_ += width;
    return f;
  }
  long long i(size_t width) {
    const std::string f = field(width);
    if (f.empty()) return 0;
    size_t used = 0;
    const long long v = std::stoll(f, &used);
    EXPECT_EQ(used, f.size()) << "integer field '" << f << "' in line " << next_;
    return v;
  }
  double d(size_t width) {
    std::string f = field(width);
    if (f.empty()) return 0.0;
    for (char& c : f)
      if (c == 'D' || c == 'd') c = 'E';
    EXPECT_NE(f.find('.'), std::string::npos) << "real field without a point in line " << next_;
    size_t used = 0;
    const double v = std::stod(f, &used);
    EXPECT_EQ(used, f.size()) << "real field '" << f << "' in line " << next_;
    return v;
  }
  // n reals in records of `perRecord` fields of `width`.
  std::vector<double> reals(int n, int perRecord, size_t width) {
    std::vector<double> v;
    for (int k = 0; k < n; ++k) {
      if (k % perRecord == 0) record();
      v.push_back(d(width));
    }
    return v;
  }
  // A 15I10 list ended by a 0 (or a blank field).
  std::vector<long long> list() {
    std::vector<long long> out;
    for (;;) {
      record();
      for (int k = 0; k < 15; ++k) {
        const long long v = i(10);
        if (v == 0) return out;
        out.push_back(v);
      }
    }
  }

 private:
  std::vector<std::string> lines_;
  size_t next_ = 0;
  const std::string* current_ = nullptr;
  size_t column_ = 0;
};

struct Element {
  long long label;
  long long material;
  std::vector<long long> nodes;
  int group = 0;  // 1-based group of the element
};
struct LoadSet {
  long long tet;
  double v[3];
  int edge = 0;  // edge (face) number of an edge set, 0 for others
};

// What the engine would take from the file.
struct EngineView {
  long long nsn = 0, neltot = 0, nsnmax = 0, nelmax = 0, kmodel = 0, neg = 0, nbs = 0, nla = 0,
            nlc = 0, mpc = 0, nstep = 0, nfac = 0, modex = 0;
  std::map<long long, std::array<double, 3>> coords;
  std::map<long long, std::array<long long, 3>> nodeInts;  // support set, axes set, connections
  std::vector<std::array<double, 7>> springs;
  std::vector<Element> elements;
  std::vector<std::array<double, 5>> isoMaterials;
  std::map<long long, std::array<double, 3>> nodalLoads;
  std::vector<LoadSet> global, local, volume;
  std::vector<double> factors;
  std::vector<std::string> summary;
};

inline EngineView readBack(const std::string& text) {
  EngineView e;
  FixedReader r(text);
  EXPECT_NE(r.record().find("KORBE"), std::string::npos);
  r.record();  // title (A80)
  r.record();  // S1: 7I10, 2I5
  e.modex = r.i(10);
  r.i(10);
  e.nsn = r.i(10);
  e.neltot = r.i(10);
  e.nsnmax = r.i(10);
  e.nelmax = r.i(10);
  e.kmodel = r.i(10);
  r.i(5);
  r.i(5);
  r.record();  // S2: 9I10
  e.neg = r.i(10);
  e.nbs = r.i(10);
  e.nla = r.i(10);
  e.nlc = r.i(10);
  r.i(10);
  e.mpc = r.i(10);
  r.record();  // K: 3I10, D20.14, 2D11.4, F8.4
  r.i(10);
  r.i(10);
  r.i(10);
  r.d(20);
  r.d(11);
  r.d(11);
  r.d(8);
  r.record();  // N1: 15I5
  e.nstep = r.i(5);
  for (int k = 0; k < 13; ++k) r.i(5);
  e.nfac = r.i(5);
  r.reals(3, 3, 20);  // N2
  if (e.modex < 0) r.reals(3, 3, 20);
  r.record();  // E: 6I5, 2D20.14, I5
  for (int k = 0; k < 6; ++k) r.i(5);
  r.d(20);
  r.d(20);
  r.i(5);
  r.record();  // D1: 7I5
  for (int k = 0; k < 7; ++k) r.i(5);
  r.record();  // D2: 2D15.9, 2F10.4
  r.d(15);
  r.d(15);
  r.d(10);
  r.d(10);
  for (long long s = 0; s < e.nla; ++s) r.reals(6, 3, 20);
  for (long long n = 0; n < e.nsn; ++n) {  // I10, 3D20.14, 3I5
    r.record();
    const long long label = r.i(10);
    e.coords[label] = {r.d(20), r.d(20), r.d(20)};
    e.nodeInts[label] = {r.i(5), r.i(5), r.i(5)};
  }
  for (long long s = 0; s < e.nbs; ++s) {  // 3D20.10, /, 4D20.10
    std::array<double, 7> v{};
    r.record();
    for (int k = 0; k < 3; ++k) v[k] = r.d(20);
    r.record();
    for (int k = 3; k < 7; ++k) v[k] = r.d(20);
    e.springs.push_back(v);
  }
  for (long long m = 0; m < e.mpc / 3; ++m) r.record();
  const bool wide = e.nsnmax > 99999 || e.nelmax > 99999;
  std::vector<long long> groupSizes;
  for (long long g = 0; g < e.neg; ++g) {
    r.record();  // 14I5
    const long long itype = r.i(5), istyp = r.i(5);
    r.i(5);
    const long long mtmod = r.i(5), nele = r.i(5), nmps = r.i(5);
    r.i(5);
    r.i(5);
    const long long nmp = r.i(5);
    EXPECT_EQ(itype, 10);
    groupSizes.push_back(nele);
    r.record();  // 5A4, I10, 5I5
    r.field(20);
    EXPECT_EQ(r.i(10), 0);  // LINK 0: the defaults of the group type hold
    for (long long s = 0; s < nmps; ++s) {
      if (mtmod == 1) {
        const auto v = r.reals(static_cast<int>(nmp), 5, 16);
        e.isoMaterials.push_back({v[0], v[1], v[2], v[3], v[4]});
      } else if (mtmod == 10) {
        r.record();
        r.record();
      } else {
        r.reals(21, 7, 15);
      }
    }
    const int nnm = istyp == 3 ? 10 : 4;
    for (long long k = 0; k < nele; ++k) {
      r.record();
      Element el;
      el.group = static_cast<int>(g) + 1;
      el.label = r.i(wide ? 10 : 5);
      el.material = r.i(5);
      for (int f = 0; f < 4; ++f) r.i(5);
      for (int n = 0; n < nnm; ++n) el.nodes.push_back(r.i(wide ? 10 : 5));
      e.elements.push_back(el);
    }
  }
  r.record();  // load-case title
  for (long long g = 0; g < e.neg; ++g) {
    r.record();  // I7 (I10), 14I5, I2
    const long long ncload = r.i(e.nsnmax > 9999999 ? 10 : 7);
    r.i(5);
    const long long ngtrac = r.i(5), nltrac = r.i(5), nvload = r.i(5);
    r.i(5);  // NISTRS
    r.i(5);  // NISTRN
    long long nedgg[4], nedgl[4];
    for (long long& n : nedgg) n = r.i(5);
    for (long long& n : nedgl) n = r.i(5);
    const long long kmore = r.i(2);
    if (kmore) r.record();
    for (long long n = 0; n < ncload; ++n) {
      const auto v = r.reals(3, 3, 20);
      for (long long label : r.list()) e.nodalLoads[label] = {v[0], v[1], v[2]};
    }
    auto sets = [&](long long count, std::vector<LoadSet>* into, int edge) {
      for (long long s = 0; s < count; ++s) {
        r.record();  // 2I5, 2D20.14
        const long long npts = r.i(5);
        long long nval = r.i(5);
        if (nval == 0) nval = 3;
        const auto v = r.reals(static_cast<int>(npts * nval), 3, 20);
        for (long long label : r.list()) into->push_back({label, {v[0], v[1], v[2]}, edge});
      }
    };
    sets(ngtrac, &e.global, 0);
    sets(nltrac, &e.local, 0);
    sets(nvload, &e.volume, 0);
    // Edge sets: global ones edge by edge, then local ones.
    for (int j = 0; j < 4; ++j) sets(nedgg[j], &e.global, j + 1);
    for (int j = 0; j < 4; ++j) sets(nedgl[j], &e.local, j + 1);
  }
  // Load factors: 4D20.14 until a zero value or at least max(NLC, NFAC) values.
  for (bool more = true; more;) {
    r.record();
    for (int k = 0; k < 4; ++k) {
      const double v = r.d(20);
      if (std::fabs(v) < 1e-40) {
        more = false;
        break;
      }
      e.factors.push_back(v);
    }
    if (static_cast<long long>(e.factors.size()) >= std::max(e.nlc, e.nfac)) more = false;
  }
  while (!r.atEnd()) e.summary.push_back(r.record());
  return e;
}

}  // namespace wpreadback
