// Vector helpers on arrays of doubles.
#include "model/wpvec.h"

#include <cmath>

#include "meshops/vec3.h"

// Elementwise loops over n doubles, with the three-component cross product handed to the shared
// vec3 code; no state is kept between calls.
void vector_copy(const double* src, double* dst, int n) {
  for (int i = 0; i < n; ++i) dst[i] = src[i];
}

void vector_difference(const double* a, const double* b, double* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = a[i] - b[i];
}

double normalize_vector(double* v, int n) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += v[i] * v[i];
  // Lengths below 1e-25 count as zero, so the division further down never meets a zero length.
  if (sum < 1e-50) return 0.0;
  const double len = std::sqrt(sum);
  for (int i = 0; i < n; ++i) v[i] /= len;
  return len;
}

void cross_product(const double* a, const double* b, double* out) { vec3Cross(out, a, b); }
