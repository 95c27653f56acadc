// Triangle integration points and shape functions.
#include "elements/rules2d.h"

#include "elements/trirule.h"
#include "unitio/fview.h"

namespace {

// Side rule points (r, s) of sides 1 to 3, two each, from the side's first corner to its
// second; single-precision values.
constexpr float kSideLo = 0.21132487058639526f, kSideHi = 0.7886751294136047f;
constexpr float kSidePoint[4][3][2] = {
    {},
    {{}, {kSideLo, 0.0f}, {kSideHi, 0.0f}},
    {{}, {kSideHi, kSideLo}, {kSideLo, kSideHi}},
    {{}, {0.0f, kSideHi}, {0.0f, kSideLo}},
};
// Nodal slots 1 to 8: corners, an empty slot, mid-sides, an empty slot.
constexpr double kEmpty = 1.0e99;
constexpr double kSlot[9][2] = {{},       {0, 0},     {1, 0},   {0, 1},          {kEmpty, kEmpty},
                                {0.5, 0}, {0.5, 0.5}, {0, 0.5}, {kEmpty, kEmpty}};
// The two corners of the side of mid-side node 4, 5, 6.
constexpr int kSideCorner[7][2] = {{}, {}, {}, {}, {1, 2}, {2, 3}, {3, 1}};

}  // namespace

void TRIPNT(const int* MIDS_, double* H_, double* HD_, double& R, double& S, double& T, double& W,
            const int& NNOD, const int& IRULE, const int& IP, const int& ISIDE) {
  F1<const int> MIDS(MIDS_);
  F1<double> H(H_, 6);
  F2<double> HD(HD_, 2, 6);
  double r, s;
  if (ISIDE >= 1 && ISIDE <= 3) {
    r = kSidePoint[ISIDE][IP][0];
    s = kSidePoint[ISIDE][IP][1];
    W = 0.5;
  } else if (IRULE >= 1) {
    r = kTriangleRule[IRULE][IP][1];
    s = kTriangleRule[IRULE][IP][2];
    W = static_cast<double>(kTriangleRule[IRULE][IP][3]) * 0.5;
  } else {
    r = kSlot[IP][0];
    s = kSlot[IP][1];
    W = 0.0;
  }
  const double L = (1.0 - r) - s;
  R = r;
  S = s;
  T = L;

  for (int k = 1; k <= 3; ++k) triangleFunction(k, r, s, H(k), HD(1, k), HD(2, k));
  for (int i = 1; i <= NNOD - 3; ++i) {
    const int k = MIDS(i);
    double h = 0.0, hr = 0.0, hs = 0.0;
    triangleFunction(k, r, s, h, hr, hs);
    if (k >= 4 && k <= 6) {
      for (const int c : kSideCorner[k]) {
        H(c) -= 0.5 * h;
        HD(1, c) -= 0.5 * hr;
        HD(2, c) -= 0.5 * hs;
      }
    }
    H(3 + i) = h;
    HD(1, 3 + i) = hr;
    HD(2, 3 + i) = hs;
  }
}
