// Fixtures of the multigrid library's tests, shared by the tests of every folder:
//
//   AmgTest         a fresh library context for each test, the stop-hook stub installed, no
//                   injected failure left armed, the caller's OpenMP state restored
//   StopHookStub    records every stop the allocation check reaches, and returns
//   FailNext        arms the allocation test switch for a scope
//   Screen          the screen lines written in a scope
//   ApamgCall       the 25 arguments of APAMG around a generated system, with the engine's
//                   settings, for one call
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "amg/apamg.h"
#include "front/threads.h"
#include "testsupport/sparsegen.h"

namespace amgtest {

// A stop hook that records and returns, so that the failing routine takes its 2001 path.
// Calls from the threads of a parallel region are recorded too.
class StopHookStub {
 public:
  struct Stop {
    std::string label;
    int status;
  };
  StopHookStub();
  ~StopHookStub();
  StopHookStub(const StopHookStub&) = delete;
  StopHookStub& operator=(const StopHookStub&) = delete;

  std::vector<Stop> stops() const;
  size_t count() const { return stops().size(); }

 private:
  static void record(const char* label, int status);
  ApamgStopHook before_;
};

// The allocation test switch for a scope: the nth allocation, or the nth with the label.
class FailNext {
 public:
  explicit FailNext(long long nth);
  explicit FailNext(std::string_view label, long long nth = 1);
  ~FailNext();
  FailNext(const FailNext&) = delete;
  FailNext& operator=(const FailNext&) = delete;
};

// What the library wrote on the screen while the object lived; lines() ends the capture.
class Screen {
 public:
  Screen();
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;
  const std::string& text();
  std::vector<std::string> lines();

 private:
  bool capturing_ = true;
  std::string text_;
};

// Every test of the library starts from a program start: a fresh context, the stub as stop
// hook, no armed failure, and the OpenMP thread count and nesting put back at the end.
class AmgTest : public ::testing::Test {
 protected:
  AmgTest();
  ~AmgTest() override;
  StopHookStub stub;

 private:
  amg::OmpStateGuard ompState_;
};

// The arguments of one APAMG call with the engine's settings (AMG-CG, 2.5e-8 in single
// precision, REVLOPT 2.2, IDIFFP1 35, IDIFFP2 1, upper half, print level 0) around a system;
// X starts at zero. The fields are the arguments: change them, then run().
struct ApamgCall {
  explicit ApamgCall(const testsupport::GridSystem& s, bool upperHalfStorage = true);
  void run();
  void runW();  // APAMGW with the same arguments

  testsupport::SparseRows m;
  std::vector<double> x, b;
  std::vector<int> iu, node;
  int N = 0, NNZ = 0;
  int MAXITER = 1000000;
  double TOLRRSD = 2.5000000292152436e-08, TOLRCHG = 0.0;
  int ISOLVER = 3, ITERINF = 0, IDIFFP1 = 35, IDIFFP2 = 1;
  double REVLOPT = 2.200000047683716;
  int NSYS = 1, IAMGPRE = 0, IHALFMX = 1, NTHREAD = 1, IPSETUP = 0, ICNVTST = 0, ICNVCRT = 0;
  int IDERROR = -12345;
};

// The library's arrays that are allocated ("GROUP.NAME"); empty after every call.
std::vector<std::string> allocatedArrays();

}  // namespace amgtest
