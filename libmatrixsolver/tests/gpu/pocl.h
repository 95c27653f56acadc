// PoCL's processor device accepted as the OpenCL device of the tests and benchmarks (the
// default acceptance asks for a graphics device, and this machine has none).
#pragma once

#include "gpu/openclenv.h"

namespace gputest {

// PoCL's platform, CPU device and double-precision extension.
inline const ClAcceptance& PoclAcceptance() {
  static const ClAcceptance kPocl{{"Portable Computing Language"},
                                  CL_DEVICE_TYPE_CPU,
                                  "cl_khr_fp64",
                                  "#pragma OPENCL EXTENSION cl_khr_fp64:enable"};
  return kPocl;
}

// Puts the PoCL acceptance in force for the life of the object.
struct UsePocl {
  UsePocl() { setClAcceptanceForTest(&PoclAcceptance()); }
  ~UsePocl() { setClAcceptanceForTest(nullptr); }
  UsePocl(const UsePocl&) = delete;
  UsePocl& operator=(const UsePocl&) = delete;
};

}  // namespace gputest
