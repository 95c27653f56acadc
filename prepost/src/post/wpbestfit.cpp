// Best fit per body: the rigid translation and rotation of each body removed from its
// displacements.
#include "post/wpbestfit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include "model/wpstop.h"
#include "model/wpvec.h"
#include "post/wpcoarse.h"
#include "prepost/wppost.h"
#include "shell/msgvw.h"

namespace {

constexpr int kRecord = 6;  // position x y z, displacement x y z
constexpr int kIterations = 100;
// The iteration ends when no rotation component reaches this (radians).
constexpr double kConverged = 1e-4;
// Largest rotation component applied in one iteration (radians).
constexpr double kLargestStep = 0.1;
// Nodes this close to the line through the farthest node (share of its distance from the
// centroid) count as on that line.
constexpr double kOnLine = 1e-6;

// c (rows x cols) = a (rows x inner) . b (inner x cols), all column-major.
void matrixProduct(const double* a, const double* b, double* c, int rows, int cols, int inner) {
  for (int j = 0; j < cols; ++j)
    for (int i = 0; i < rows; ++i) {
      double s = 0.0;
      for (int k = 0; k < inner; ++k) s += a[i + k * rows] * b[k + j * inner];
      c[i + j * rows] = s;
    }
}

// y(1..n) = 0.
void clear(double* y, int n) { std::fill(y, y + n, 0.0); }

// y = alpha x + beta z.
void combine(double* y, double alpha, const double* x, double beta, const double* z, int n) {
  for (int i = 0; i < n; ++i) y[i] = alpha * x[i] + beta * z[i];
}

// Column-major rotations about x, y and z.
void rotationX(double t, double* r) {
  const double c = std::cos(t), s = std::sin(t);
  const double m[9] = {1, 0, 0, 0, c, s, 0, -s, c};
  std::copy(m, m + 9, r);
}
void rotationY(double t, double* r) {
  const double c = std::cos(t), s = std::sin(t);
  const double m[9] = {c, 0, -s, 0, 1, 0, s, 0, c};
  std::copy(m, m + 9, r);
}
void rotationZ(double t, double* r) {
  const double c = std::cos(t), s = std::sin(t);
  const double m[9] = {c, s, 0, -s, c, 0, 0, 0, 1};
  std::copy(m, m + 9, r);
}

// Gauss-Jordan elimination of the 3 x 3 system m theta = c in pivot order 0, 1, 2 without row
// exchange; false when a pivot is zero or not a number.
bool solve3(double m[3][3], double c[3]) {
  for (int p = 0; p < 3; ++p) {
    const double pivot = m[p][p];
    if (!(std::fabs(pivot) > 0.0) || !std::isfinite(pivot)) return false;
    for (int j = 0; j < 3; ++j) m[p][j] /= pivot;
    c[p] /= pivot;
    for (int r = 0; r < 3; ++r) {
      if (r == p) continue;
      const double f = m[r][p];
      for (int j = 0; j < 3; ++j) m[r][j] -= f * m[p][j];
      c[r] -= f * c[p];
    }
  }
  return true;
}

class BodyView {
 public:
  BodyView(const WpBestFitBody& b, double* work, const std::vector<int32_t>& index)
      : b_(b), work_(work), index_(index) {}
  int64_t count() const { return b_.count; }
  double* pos(int64_t k) const { return record(k); }
  double* disp(int64_t k) const { return record(k) + 3; }

  void subtractMeanDisplacement() const {
    double mean[3] = {0, 0, 0};
    for (int64_t k = 0; k < count(); ++k)
      for (int a = 0; a < 3; ++a) mean[a] += disp(k)[a];
    for (double& m : mean) m /= static_cast<double>(count());
    for (int64_t k = 0; k < count(); ++k)
      for (int a = 0; a < 3; ++a) disp(k)[a] -= mean[a];
  }

  // At least three nodes off one line through the centroid: only then is the rotation
  // determined.
  bool rotationDetermined() const {
    if (count() < 3) return false;
    int64_t far = 0;
    double far2 = 0.0;
    for (int64_t k = 0; k < count(); ++k) {
      const double* p = pos(k);
      const double d2 = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
      if (d2 > far2) {
        far2 = d2;
        far = k;
      }
    }
    if (!(far2 > 0.0)) return false;
    const double length = std::sqrt(far2);
    const double u[3] = {pos(far)[0] / length, pos(far)[1] / length, pos(far)[2] / length};
    for (int64_t k = 0; k < count(); ++k) {
      double x[3];
      cross_product(pos(k), u, x);
      if (std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]) > kOnLine * length) return true;
    }
    return false;
  }

  // The linearised rotation that best maps the deformed positions back onto the undeformed
  // ones, applied as a finite rotation, until it is negligible.
  void removeRotation() const {
    for (int iteration = 0; iteration < kIterations; ++iteration) {
      double m[3][3];
      double c[3];
      clear(&m[0][0], 9);
      clear(c, 3);
      for (int64_t k = 0; k < count(); ++k) {
        double r[3];
        combine(r, 1.0, pos(k), 1.0, disp(k), 3);
        const double a[3][3] = {{0.0, -r[2], r[1]}, {r[2], 0.0, -r[0]}, {-r[1], r[0], 0.0}};
        const double* d = disp(k);
        for (int i = 0; i < 3; ++i) {
          for (int j = 0; j < 3; ++j)
            m[i][j] += a[i][0] * a[j][0] + a[i][1] * a[j][1] + a[i][2] * a[j][2];
          c[i] -= a[i][0] * d[0] + a[i][1] * d[1] + a[i][2] * d[2];
        }
      }
      if (!solve3(m, c)) return;
      const double largest = std::max({std::fabs(c[0]), std::fabs(c[1]), std::fabs(c[2])});
      if (!(largest >= kConverged)) return;
      if (largest > kLargestStep)
        for (double& t : c) t /= 10.0 * largest;
      double rx[9], ry[9], rz[9], rxy[9], rot[9];
      rotationX(c[0], rx);
      rotationY(c[1], ry);
      rotationZ(c[2], rz);
      matrixProduct(rx, ry, rxy, 3, 3, 3);
      matrixProduct(rxy, rz, rot, 3, 3, 3);
      for (int64_t k = 0; k < count(); ++k) {
        double r[3], turned[3];
        combine(r, 1.0, pos(k), 1.0, disp(k), 3);
        matrixProduct(rot, r, turned, 3, 1, 3);
        combine(disp(k), 1.0, turned, -1.0, pos(k), 3);
      }
    }
  }

 private:
  double* record(int64_t k) const {
    return work_ + kRecord * static_cast<size_t>(index_[static_cast<size_t>(b_.start + k)]);
  }
  const WpBestFitBody& b_;
  double* work_;
  const std::vector<int32_t>& index_;
};

void noRotation(size_t body, int64_t nodes) {
  const std::string b = std::to_string(body);
  const std::string n = std::to_string(nodes);
  const char* strings[] = {b.c_str(), n.c_str()};
  const int id = kMsgWpBestFitNoRotation;
  const int nstr = 2;
  const int nval = 0;
  msgPut(&id, &nstr, strings, &nval, nullptr);
}

void fitCavities(int32_t n, const int32_t* labels, const int32_t* bodyIndex, float* vectors) {
  const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
  std::vector<double> work(kRecord * count);
  for (size_t k = 0; k < count; ++k) {
    const float* p = wpNodePosition(labels[k]);
    if (!p) {
      std::printf(" ERROR! Address error in bestfit calculation\n");
      wpStopAllocation();
    }
    double* w = &work[kRecord * k];
    for (int a = 0; a < 3; ++a) {
      w[a] = p[a];
      w[3 + a] = vectors[3 * k + a];
    }
  }
  // Every label has a position, so it indexes the body array too.
  int32_t bodies = 0;
  for (size_t k = 0; k < count; ++k) bodies = std::max(bodies, bodyIndex[labels[k]]);

  std::vector<WpBestFitBody> chain(static_cast<size_t>(std::max(bodies, 1)));
  std::vector<int32_t> index;
  index.reserve(count);
  for (int32_t b = 1; b <= bodies; ++b) {
    WpBestFitBody& body = chain[static_cast<size_t>(b - 1)];
    body.start = static_cast<int64_t>(index.size());
    for (size_t k = 0; k < count; ++k) {
      const int32_t own = bodyIndex[labels[k]];
      if (own == b) {
        index.push_back(static_cast<int32_t>(k));
      } else if (own <= 0 || own > bodies) {
        std::printf(" ** ERROR ** Node %d belong to no cavity\n", labels[k]);
      }
    }
    body.count = static_cast<int64_t>(index.size()) - body.start;
  }
  for (const WpBestFitBody& b : chain) {
    if (b.count == 0) continue;
    const BodyView v(b, work.data(), index);
    double centroid[3] = {0, 0, 0};
    for (int64_t k = 0; k < v.count(); ++k)
      for (int a = 0; a < 3; ++a) centroid[a] += v.pos(k)[a];
    for (double& c : centroid) c /= static_cast<double>(v.count());
    for (int64_t k = 0; k < v.count(); ++k)
      for (int a = 0; a < 3; ++a) v.pos(k)[a] -= centroid[a];
  }
  bestfit_solve(chain, work.data(), index);
  for (size_t k = 0; k < count; ++k)
    for (int a = 0; a < 3; ++a) vectors[3 * k + a] = static_cast<float>(work[kRecord * k + 3 + a]);
}

}  // namespace

int bestfit_solve(const std::vector<WpBestFitBody>& bodies, double* work,
                  const std::vector<int32_t>& index) {
  for (size_t b = 0; b < bodies.size(); ++b) {
    const BodyView v(bodies[b], work, index);
    if (v.count() == 0) continue;
    v.subtractMeanDisplacement();
    if (v.rotationDetermined()) {
      v.removeRotation();
    } else {
      noRotation(b + 1, v.count());
    }
    v.subtractMeanDisplacement();
  }
  return 0;
}

void bestfit_cavities(int32_t n, const int32_t* labels, const int32_t* bodyIndex, float* vectors) {
  try {
    fitCavities(n, labels, bodyIndex, vectors);
  } catch (const std::bad_alloc&) {
    wpPostOutOfMemory();
  }
}
