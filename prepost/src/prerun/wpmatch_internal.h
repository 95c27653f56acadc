// Steps of the face matching and of the interface search, for the matching itself and for the
// tests that check the indexed searches against plain all-pairs loops.
#pragma once

#include <cstdint>
#include <vector>

struct bdMesh;
struct bdTriEP;
struct iNodeP;
struct iTetEP;
struct wpMesh;

// Sharp edges, sharp corners and their counts; projection flags cleared.
void wpMatchSharpEdges(bdMesh* mesh);
// Loop 1: one candidate B for triangle A, whose last accepted candidate lay at distance
// `lastDistance`. True when B is accepted (A's match fields and lastDistance updated).
bool wpMatchPair(bdTriEP* a, const bdTriEP* b, double& lastDistance, bool trace);
// Loop 1 over every triangle, with candidates from the spatial index.
void wpMatchCandidates(bdMesh* mesh);
// The candidates B of A that can pass the geometric tests of wpMatchPair, in label order
// (a superset of those that do). For tests and the benchmark.
class WpFaceIndex {
 public:
  explicit WpFaceIndex(const bdMesh* mesh);
  ~WpFaceIndex();
  WpFaceIndex(const WpFaceIndex&) = delete;
  WpFaceIndex& operator=(const WpFaceIndex&) = delete;
  void candidates(int32_t a, std::vector<int32_t>& out) const;

 private:
  struct Impl;
  Impl* impl_;
};
// Loops 2 to 7 and the final classification.
void wpMatchClassify(bdMesh* mesh);

// The search of one node of the interface matching.
struct WpIfaceSearch {
  double best = 1000.0;
  const bdTriEP* bestTri = nullptr;
  const bdTriEP* taken = nullptr;  // a triangle with a corner on the node
};
// Visits triangle T for node V; true when the search ends.
bool wpIfaceVisit(const iNodeP* v, const bdTriEP* t, WpIfaceSearch& s);
// The tetrahedron the search result links V to, or null.
iTetEP* wpIfaceLinkTet(const iNodeP* v, const WpIfaceSearch& s);
// The linked tetrahedron of every node of the nodes side (null where none), indexed search.
void wpIfaceTargets(const bdMesh* nodesSide, const bdMesh* elementsSide,
                    std::vector<iTetEP*>& out);
// Appends the links of the targets to the model, setting node states.
void wpIfaceAppend(wpMesh* model, const bdMesh* nodesSide, const std::vector<iTetEP*>& targets);
