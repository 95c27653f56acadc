// Operations on 3-vectors of doubles (x, y, z): the one home of the vector arithmetic of the
// geometry kernel, the study model and the analysis model. Results go to the caller's
// destination, which may be one of the operands; nothing allocates or fails.
#pragma once

#include <cmath>

// a . b
inline double vec3Dot(const double* a, const double* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// |a|
inline double vec3Length(const double* a) { return std::sqrt(vec3Dot(a, a)); }

// out = a + b
inline double* vec3Add(double* out, const double* a, const double* b) {
  for (int i = 0; i < 3; ++i) out[i] = a[i] + b[i];
  return out;
}

// out = a - b
inline double* vec3Sub(double* out, const double* a, const double* b) {
  for (int i = 0; i < 3; ++i) out[i] = a[i] - b[i];
  return out;
}

// out = s a
inline double* vec3Scale(double* out, double s, const double* a) {
  for (int i = 0; i < 3; ++i) out[i] = s * a[i];
  return out;
}

// out = a / s
inline double* vec3Divide(double* out, const double* a, double s) {
  for (int i = 0; i < 3; ++i) out[i] = a[i] / s;
  return out;
}

// out = a x b
inline double* vec3Cross(double* out, const double* a, const double* b) {
  const double x = a[1] * b[2] - a[2] * b[1];
  const double y = a[2] * b[0] - a[0] * b[2];
  const double z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
  return out;
}

// out = a / |a| when |a| > 0, else a itself; returns |a|.
inline double vec3Normalize(const double* a, double* out) {
  const double len = vec3Length(a);
  if (len > 0.0) {
    vec3Divide(out, a, len);
  } else {
    for (int i = 0; i < 3; ++i) out[i] = a[i];
  }
  return len;
}
