// The triangle of the element library, shared by the wedges of the 3-D solid and the triangle
// point routine: its shape functions and its integration rules.
//
// Rules 1 to 4 of 1, 3, 7 and 13 points, each point with its area coordinates r, s and its
// tabulated weight (the weights of a rule sum to 1). The values are single-precision
// constants, widened where they are read; the table is padded so that it is indexed from 1:
// kTriangleRule[rule][point][1 .. 3] = r, s, weight.
#pragma once

// Function k of the 6-node triangle at (r, s) and its derivatives by r and s: 1 L, 2 r, 3 s
// (L = 1 - r - s) at the corners, 4 4rL, 5 4rs, 6 4sL at the mid-sides of sides 1-2, 2-3, 3-1.
// Any other k gives 0.
constexpr void triangleFunction(int k, double r, double s, double& h, double& hr, double& hs) {
  const double L = (1.0 - r) - s;
  switch (k) {
    case 1:
      h = L, hr = -1.0, hs = -1.0;
      break;
    case 2:
      h = r, hr = 1.0, hs = 0.0;
      break;
    case 3:
      h = s, hr = 0.0, hs = 1.0;
      break;
    case 4:
      h = 4.0 * r * L, hr = 4.0 * (L - r), hs = -4.0 * r;
      break;
    case 5:
      h = 4.0 * r * s, hr = 4.0 * s, hs = 4.0 * r;
      break;
    case 6:
      h = 4.0 * s * L, hr = -4.0 * s, hs = 4.0 * (L - s);
      break;
    default:
      h = hr = hs = 0.0;
      break;
  }
}

inline constexpr int kTrianglePoints[5] = {0, 1, 3, 7, 13};

inline constexpr float kTriangleRule[5][14][4] = {
    {},
    {{}, {0, 0.3333333432674408f, 0.3333333432674408f, 1.0f}},
    {{},
     {0, 0.1666666716337204f, 0.1666666716337204f, 0.3333333432674408f},
     {0, 0.6666666865348816f, 0.1666666716337204f, 0.3333333432674408f},
     {0, 0.1666666716337204f, 0.6666666865348816f, 0.3333333432674408f}},
    {{},
     {0, 0.10128650814294815f, 0.10128650814294815f, 0.12593917548656464f},
     {0, 0.7974269986152649f, 0.10128650814294815f, 0.12593917548656464f},
     {0, 0.10128650814294815f, 0.7974269986152649f, 0.12593917548656464f},
     {0, 0.47014206647872925f, 0.0597158707678318f, 0.13239414989948273f},
     {0, 0.47014206647872925f, 0.47014206647872925f, 0.13239414989948273f},
     {0, 0.0597158707678318f, 0.47014206647872925f, 0.13239414989948273f},
     {0, 0.3333333432674408f, 0.3333333432674408f, 0.22499999403953552f}},
    {{},
     {0, 0.06513009965419769f, 0.06513009965419769f, 0.05334723740816116f},
     {0, 0.8697397708892822f, 0.06513009965419769f, 0.05334723740816116f},
     {0, 0.06513009965419769f, 0.8697397708892822f, 0.05334723740816116f},
     {0, 0.3128654956817627f, 0.048690315335989f, 0.07711376249790192f},
     {0, 0.638444185256958f, 0.3128654956817627f, 0.07711376249790192f},
     {0, 0.048690315335989f, 0.638444185256958f, 0.07711376249790192f},
     {0, 0.638444185256958f, 0.048690315335989f, 0.07711376249790192f},
     {0, 0.3128654956817627f, 0.638444185256958f, 0.07711376249790192f},
     {0, 0.048690315335989f, 0.3128654956817627f, 0.07711376249790192f},
     {0, 0.2603459656238556f, 0.2603459656238556f, 0.17561525106430054f},
     {0, 0.4793080687522888f, 0.2603459656238556f, 0.17561525106430054f},
     {0, 0.2603459656238556f, 0.4793080687522888f, 0.17561525106430054f},
     {0, 0.3333333432674408f, 0.3333333432674408f, -0.1495700478553772f}},
};
