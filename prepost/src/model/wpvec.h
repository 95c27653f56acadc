// Vector helpers on arrays of doubles and the cyclic Jacobi eigen solver for small real
// symmetric matrices.
#pragma once

// dst[i] = src[i], i < n.
void vector_copy(const double* src, double* dst, int n);
// out[i] = a[i] - b[i], i < n; out may be a or b.
void vector_difference(const double* a, const double* b, double* out, int n);
// Divides v by its Euclidean length and returns the length; returns 0 and leaves v unchanged
// when the sum of squares is below 1e-50.
double normalize_vector(double* v, int n);
// out = a x b (three doubles each); out may be a or b.
void cross_product(const double* a, const double* b, double* out);

// Eigenvalues d (descending) and unit eigenvectors (column k of v for d[k]) of the symmetric
// n x n row-major matrix a. The entries of a above the diagonal are destroyed. Ends the run
// (status 1) when 80 sweeps do not make the matrix diagonal.
void JACOBI(int n, double* a, double* d, double* v);
