// Supports of the mid-side nodes of 10-node tetrahedra, taken from those of their end nodes.
//
// A mid-side node lies on the edge between its end nodes, and the displacements along the edge
// are those of its ends (the field is linear along an edge whose ends are both held). So the
// mid-side node is held in every freedom that both end nodes hold by a displacement constraint
// in the same axes, whatever sets hold them: held at zero where both ends are, else at the mean
// of the two end values (an end held at zero counts as the value 0), enforced by a penalty load
// of its own as the prescribed values of the corners are. Elastic supports stay on the corners.
//
// Where the two ends belong to different sets (or a set mixes springs with held freedoms), the
// mid-side node needs a set of its own: such sets are appended after the user's sets, one per
// distinct combination. Where both ends share a set of held freedoms only, the mid-side node
// takes that set.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

struct wpMesh;
struct iSideP;

class WpMidSideSupports {
 public:
  // Plans the sets of the mid-side nodes of the active sides of `model` from the user's
  // `setCount` constraint sets (six engine values each in `sets`). Nothing to plan without
  // sides or sets.
  WpMidSideSupports(const wpMesh* model, int setCount, const double* sets);

  // Whether there are user sets at all (else no mid-side node is held).
  bool anySets() const { return setCount_ > 0; }
  // The sets appended after the user's sets (numbered setCount + 1 on), six values each.
  int extraCount() const { return static_cast<int>(extra_.size() / 6); }
  const double* extraSets() const { return extra_.data(); }

  // The set of the mid-side node of `s` (0 when it is free) and the local axes it is held in.
  int32_t set(const iSideP* s, int32_t* axes) const;
  // The penalty load (three forces, in the node's axes) that holds the mid-side node of `s` at
  // its prescribed values; false when it has none.
  bool load(const iSideP* s, double force[3]) const;

 private:
  enum class Hold : uint8_t { Free, Fixed, Prescribed, Spring };
  using Holds = std::array<Hold, 6>;

  // The user's sets of both end nodes (0 when the mid-side node cannot be held by them).
  bool ends(const iSideP* s, int32_t* a, int32_t* b) const;
  // Whether the mid-side node of two ends in sets a and b needs a planned set.
  bool planned(int32_t a, int32_t b) const;
  static uint64_t key(int32_t a, int32_t b);

  int setCount_ = 0;
  std::vector<Holds> holds_;      // per user set
  std::vector<char> springs_;     // per user set: one of its freedoms is a spring
  std::vector<double> extra_;     // the appended sets
  std::unordered_map<uint64_t, int32_t> pairSet_;  // planned pairs (a <= b) and their set
};
