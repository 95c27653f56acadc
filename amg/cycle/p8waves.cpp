// Wave schedules of the boundary rows relaxed on one thread.
#include "cycle/p8waves.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace amg {

// Levels the list so that running wave after wave gives the sums of the plain list order: an
// element lands one wave behind the latest earlier element that it reads or that reads it. With
// three elements where 1 reads 0 and 0 reads 2, the waves are 0, 1, 1, so waveStart is 0, 1, 3 and
// both 1 and 2 depend on 0. An empty list gives no waves and waveStart holds a single 0.
std::shared_ptr<WaveSchedule> buildWaves(const WaveStructure& s) {
  const int n = static_cast<int>(s.elems.size());
  const int nb = static_cast<int>(s.rowOfPos.size());
  // Element of each boundary position (-1: not in the list), and the position of each row.
  std::vector<int> elemOfPos(static_cast<size_t>(nb), -1);
  for (int e = 0; e < n; ++e) elemOfPos[static_cast<size_t>(s.elems[size_t(e)] - s.b0)] = e;
  std::unordered_map<int, int> posOfRow;
  posOfRow.reserve(static_cast<size_t>(nb));
  for (int q = 0; q < nb; ++q) posOfRow.emplace(s.rowOfPos[size_t(q)], s.b0 + q);
  // A read is a row when not negative, or -b for boundary position b. Whatever is not relaxed by
  // this list gives -1 and so imposes no order.
  const auto elemRead = [&](int x) {
    int b = 0;
    if (x < 0) {
      b = -x;
    } else {
      const auto it = posOfRow.find(x);
      if (it == posOfRow.end()) return -1;
      b = it->second;
    }
    return b >= s.b0 && b - s.b0 < nb ? elemOfPos[static_cast<size_t>(b - s.b0)] : -1;
  };
  std::vector<int> wave(static_cast<size_t>(n), 0), after(static_cast<size_t>(n), 0);
  std::vector<std::vector<int>> laterWaits(static_cast<size_t>(n));  // k waits for e (k > e)
  const auto made = std::make_shared<WaveSchedule>();
  WaveSchedule& out = *made;
  out.depStart.assign(1, 0);
  int waves = 0;
  for (int e = 0; e < n; ++e) {
    const int r0 = s.readStart[size_t(e)], r1 = s.readStart[size_t(e) + 1];
    // Only earlier elements raise this bound, so it is final once the loop reaches e.
    int w = after[size_t(e)];
    std::vector<int>& mine = laterWaits[size_t(e)];
    for (int r = r0; r < r1; ++r) {
      const int k = elemRead(s.reads[size_t(r)]);
      if (k >= 0 && k < e) {  // reads its new value
        w = std::max(w, wave[size_t(k)] + 1);
        mine.push_back(k);
      }
    }
    wave[size_t(e)] = w;
    // Needs a second pass because w is final only after all reads of e have been seen; a read of e
    // itself matches neither pass.
    for (int r = r0; r < r1; ++r) {
      const int k = elemRead(s.reads[size_t(r)]);
      if (k > e) {  // reads its old value: k waits for e
        after[size_t(k)] = std::max(after[size_t(k)], w + 1);
        laterWaits[size_t(k)].push_back(e);
      }
    }
    // The same earlier element can be entered twice, as when two elements read each other; each
    // dependency is kept once.
    std::sort(mine.begin(), mine.end());
    mine.erase(std::unique(mine.begin(), mine.end()), mine.end());
    out.deps.insert(out.deps.end(), mine.begin(), mine.end());
    out.depStart.push_back(static_cast<int>(out.deps.size()));
    std::vector<int>().swap(mine);
    waves = std::max(waves, w + 1);
  }
  out.waveStart.assign(static_cast<size_t>(waves) + 1, 0);
  // Counting sort by wave: counts go one slot up so that the running sum turns them into starts.
  for (int e = 0; e < n; ++e) ++out.waveStart[size_t(wave[size_t(e)]) + 1];
  for (int w = 0; w < waves; ++w) out.waveStart[size_t(w) + 1] += out.waveStart[size_t(w)];
  out.order.resize(static_cast<size_t>(n));
  std::vector<int> next(out.waveStart.begin(), out.waveStart.end() - 1);
  // Ascending e keeps list order within a wave.
  for (int e = 0; e < n; ++e) out.order[size_t(next[size_t(wave[size_t(e)])]++)] = e;
  out.done = std::make_unique<std::atomic<int64_t>[]>(static_cast<size_t>(n));
  for (int e = 0; e < n; ++e) out.done[size_t(e)].store(0, std::memory_order_relaxed);
  return made;
}

namespace detail {

namespace {

constexpr size_t kKeptMax = 48;

struct Kept {
  WaveKey key;
  WaveStructure structure;
  std::shared_ptr<const WaveSchedule> schedule;
};

std::mutex& keptMutex() {
  static std::mutex m;
  return m;
}
std::deque<std::shared_ptr<const Kept>>& keptList() {
  static std::deque<std::shared_ptr<const Kept>> list;
  return list;
}

}  // namespace

// Matches are gathered under the lock but checked outside it, newest first; the shared pointers
// keep them alive if another thread drops them meanwhile.
std::shared_ptr<const WaveSchedule> findWaves(const WaveKey& key,
                                              bool (*check)(const WaveStructure&, const void*),
                                              const void* ctx) {
  std::vector<std::shared_ptr<const Kept>> candidates;
  {
    const std::lock_guard<std::mutex> lock(keptMutex());
    for (const auto& k : keptList())
      if (k->key == key) candidates.push_back(k);
  }
  for (auto it = candidates.rbegin(); it != candidates.rend(); ++it)
    if (check((*it)->structure, ctx)) return (*it)->schedule;
  return nullptr;
}

std::shared_ptr<const WaveSchedule> keepWaves(const WaveKey& key, WaveStructure s) {
  auto k = std::make_shared<Kept>();
  k->key = key;
  // Built before the lock is taken, and before the structure is moved away.
  k->schedule = buildWaves(s);
  k->structure = std::move(s);
  const std::lock_guard<std::mutex> lock(keptMutex());
  auto& list = keptList();
  // A schedule of the same key whose structure changed is replaced.
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const std::shared_ptr<const Kept>& x) { return x->key == key; }),
             list.end());
  list.push_back(k);
  while (list.size() > kKeptMax) list.pop_front();
  return k->schedule;
}

}  // namespace detail

}  // namespace amg
