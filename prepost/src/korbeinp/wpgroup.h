// Element groups of the engine input: the active tetrahedra split into groups within which no
// two tetrahedra share a node, 4-node groups before 10-node groups, at most 10000 per group.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <thread>

struct wpMesh;

// Tetrahedra per group row, and the ints of one row (the indices, then the member count).
inline constexpr int32_t kWpGroupCapacity = 10000;
inline constexpr int32_t kWpGroupRow = kWpGroupCapacity + 1;

// Colours the active tetrahedra (state 3 or more) greedily into node-disjoint groups, the
// 4-node ones (order 1) and the 10-node ones (order 2 or more) apart, sorts the groups by size
// (largest first, equal sizes in creation order) and packs them into rows of kWpGroupRow ints:
// entries 0..9999 the tetrahedron indices (label - 1), entry 10000 the member count. A group
// larger than 10000 continues on the next rows; no row is ever empty.
//
// `*rows4` and `*rows10` receive arrays allocated here (zero-filled, at least one row each,
// released with std::free by the caller); `*count4` and `*count10` the number of filled rows.
// The caller sets the counts to 0 beforehand; a kind without tetrahedra leaves its count as it
// is. Allocation failures end the run with status 1.
void group_elements(wpMesh* model, int32_t** rows4, int32_t** rows10, int32_t* count4,
                    int32_t* count10);

// group_elements with its colouring, which is serial, on a thread of its own beside the caller's
// work when the run has more than one thread: the lists are made on construction (on all
// threads) and the groups packed by take(), which waits for the colouring. The same rows as
// group_elements; the colouring reads only lists of its own, so the model may change meanwhile.
struct WpGroupWork;
class WpGroupsAhead {
 public:
  explicit WpGroupsAhead(const wpMesh* model);
  ~WpGroupsAhead();
  WpGroupsAhead(const WpGroupsAhead&) = delete;
  WpGroupsAhead& operator=(const WpGroupsAhead&) = delete;
  // The rows and counts as group_elements gives them; once.
  void take(int32_t** rows4, int32_t** rows10, int32_t* count4, int32_t* count10);

 private:
  // The rows of the coloured lists, which are released.
  void packWork();

  std::unique_ptr<WpGroupWork> work_;
  std::thread colouring_;
  std::exception_ptr failure_;
  int restoreThreads_ = 0;  // the caller's thread count while the colouring runs beside it
  int32_t* rows4_ = nullptr;  // the rows until take()
  int32_t* rows10_ = nullptr;
  int32_t count4_ = 0;
  int32_t count10_ = 0;
};
