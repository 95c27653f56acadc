// The boundary rows a P8 sweep relaxes on one thread (the remaining boundary positions, or the
// whole boundary when it is small), in waves: a list relaxed in its order is a chain of
// Gauss-Seidel updates, but an update only has to wait for the earlier updates whose values it
// reads, and must come after the earlier updates that read the value it overwrites. The wave
// of element e is one more than the latest wave of the earlier elements it is coupled with
// either way, so the elements of one wave read exactly the values they read in list order and
// can be relaxed at once: the same bits as the list on one thread.
//
// A schedule lists the elements wave by wave with, for each element, the earlier elements it has
// to wait for. The team's threads take the elements of each wave in turn and go through the
// waves in order, each element waiting for its own earlier elements only (no barrier between
// waves), so a deep list of small waves still spreads over the team. It is built from the structure of the list alone (which positions
// each element reads), once per structure: the schedules are kept, keyed by the arrays' places,
// and a kept one is used only after its recorded structure has been compared with the arrays'
// entry by entry, so a set-up rebuilt in the same places never meets a stale schedule.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace amg {

struct WaveSchedule {
  std::vector<int> order;      // element indices (0-based in list order), wave by wave
  std::vector<int> waveStart;  // wave w is order(waveStart(w) .. waveStart(w + 1) - 1)
  std::vector<int> depStart;   // element e waits for deps(depStart(e) .. depStart(e + 1) - 1)
  std::vector<int> deps;       // the earlier elements it is coupled with, either way
  // Done marks of one run (the run's number once the element is relaxed), and the runs.
  mutable std::unique_ptr<std::atomic<int64_t>[]> done;
  mutable std::atomic<int64_t> runs{0};
  int waves() const { return static_cast<int>(waveStart.size()) - 1; }
};

// What a list's elements read: element e (0-based) reads the boundary positions pos(e, ·) and
// the rows row(e, ·); the rows of the level's boundary positions b0 .. b1 are rowOf(b).
struct WaveStructure {
  std::vector<int> elems;      // the boundary position of each element, in list order
  std::vector<int> rowOfPos;   // rowOf(b0 .. b1)
  std::vector<int> readStart;  // element e reads reads(readStart(e) .. readStart(e + 1) - 1)
  std::vector<int> reads;      // a position p as -p, a row r as r
  int b0 = 1;
};

// The schedule of a structure (built here, nothing kept).
std::shared_ptr<WaveSchedule> buildWaves(const WaveStructure& s);

// The writers of a structure: `Fill` calls first(b0), rowOf(r) for the rows of b0 .. b1 in order, then
// for each element elem(b) followed by read(x) for what it reads. StructureBuilder records;
// StructureCheck compares with a recorded structure without allocating anything.
struct StructureBuilder {
  WaveStructure& s;
  void first(int b0) { s.b0 = b0; }
  void rowOf(int r) { s.rowOfPos.push_back(r); }
  void elem(int b) {
    s.readStart.push_back(static_cast<int>(s.reads.size()));
    s.elems.push_back(b);
  }
  void read(int x) { s.reads.push_back(x); }
};
struct StructureCheck {
  const WaveStructure& s;
  size_t nrow = 0, nelem = 0, nread = 0;
  bool same = true;
  void first(int b0) { same = same && s.b0 == b0; }
  void rowOf(int r) {
    same = same && nrow < s.rowOfPos.size() && s.rowOfPos[nrow] == r;
    ++nrow;
  }
  void elem(int b) {
    same = same && nelem < s.elems.size() && s.elems[nelem] == b &&
           size_t(s.readStart[nelem]) == nread;
    ++nelem;
  }
  void read(int x) {
    same = same && nread < s.reads.size() && s.reads[nread] == x;
    ++nread;
  }
  bool complete() const {
    return same && nrow == s.rowOfPos.size() && nelem == s.elems.size() &&
           nread == s.reads.size();
  }
};

// The key of a kept schedule: the places of the arrays the structure is read from and the
// list's bounds.
struct WaveKey {
  const void* p[8] = {};
  int n[8] = {};
  bool operator==(const WaveKey&) const = default;
};

namespace detail {
// Kept schedules: the one of the key whose structure passes `check`, or null; keepWaves builds
// and keeps one (the oldest go when more than a few dozen are kept).
std::shared_ptr<const WaveSchedule> findWaves(const WaveKey& key,
                                              bool (*check)(const WaveStructure&, const void*),
                                              const void* ctx);
std::shared_ptr<const WaveSchedule> keepWaves(const WaveKey& key, WaveStructure s);
}  // namespace detail

// The kept schedule of the structure that fill(sink) writes, made and kept when none matches.
template <class Fill>
std::shared_ptr<const WaveSchedule> keptWaves(const WaveKey& key, const Fill& fill) {
  const auto check = [](const WaveStructure& s, const void* ctx) {
    StructureCheck c{s};
    (*static_cast<const Fill*>(ctx))(c);
    return c.complete();
  };
  if (auto w = detail::findWaves(key, check, &fill)) return w;
  WaveStructure s;
  StructureBuilder b{s};
  fill(b);
  s.readStart.push_back(static_cast<int>(s.reads.size()));
  return detail::keepWaves(key, std::move(s));
}

}  // namespace amg
