// Optical stress traces: per element an optical tensor from the interface results combined with
// the change of stress of the structural analysis, and its in-plane principal difference and
// phase integrated through the part along the two viewing directions (0, 0, 1) and (0, 0, -1).
#pragma once

#include <cstdint>
#include <unordered_map>

struct wpMesh;

// Result ids: read from the interface results, and written to the results database.
inline constexpr int kRltOpticalTensor = 1302;      // ELDT, six values per element
inline constexpr int kRltInterfaceStress = 1303;    // ELDT, six values per element
inline constexpr int kRltCombinedOptical = 6160;    // ELDT, six values per element
inline constexpr int kRltRetardationUp = 6235;      // NDDT, direction (0, 0, 1)
inline constexpr int kRltPhaseUp = 6185;
inline constexpr int kRltRetardationDown = 6236;    // NDDT, direction (0, 0, -1)
inline constexpr int kRltPhaseDown = 6186;

// Wavelength of the phase (m).
inline constexpr double kWpOpticalWavelength = 5.461e-7;

// The position of every label of a label list, built once (the first position of a label that
// repeats).
class WpLabelIndex {
 public:
  WpLabelIndex(const int32_t* labels, int32_t count);
  int32_t find(int32_t label) const;

 private:
  std::unordered_map<int32_t, int32_t> position_;
};

// The first position of `label` in the indexed list, -1 when it is not there.
int32_t find_label_index(const WpLabelIndex& index, int32_t label);

// target[k] += a * change[k] for the six components (xx, yy, zz, xy, yz, xz), then each normal
// component += b * (change xx + change yy + change zz).
void accumulate_scaled_stress(float* target, const float* change, double a, double b);

// Writes 6160 for the elements of `labels` (positions without a label are left out) and the four
// trace sets into the open results database of the post-processing. 1 when everything was
// written, 0 on any failure (data sets written before it stay).
int write_residual_stress_traces(int32_t n, const int32_t* labels, wpMesh* model);
