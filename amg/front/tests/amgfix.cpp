/*
 * Connects the tests to the library's stop hook, failure switch, context and entry routines. Stops
 * go into one process-wide list, because the hook is a static function with no object to reach,
 * and a mutex guards the list since several threads may report at once. The failure switch and the
 * context are reset both before and after a test, so nothing carries over to the next one.
 */
#include "front/tests/amgfix.h"

#include <sstream>

#include "front/alloc.h"
#include "front/context.h"

namespace amgtest {

namespace {

std::mutex gStopsMutex;
std::vector<StopHookStub::Stop> gStops;

}  // namespace

StopHookStub::StopHookStub() : before_(apamgSetStopHook(&StopHookStub::record)) {
  std::lock_guard<std::mutex> lock(gStopsMutex);
  gStops.clear();
}

StopHookStub::~StopHookStub() {
  apamgSetStopHook(before_);
}

void StopHookStub::record(const char* label, int status) {
  std::lock_guard<std::mutex> lock(gStopsMutex);
  gStops.push_back({label, status});
}

std::vector<StopHookStub::Stop> StopHookStub::stops() const {
  std::lock_guard<std::mutex> lock(gStopsMutex);
  return gStops;
}

FailNext::FailNext(long long nth) {
  amg::allocFailAt(nth);
}
FailNext::FailNext(std::string_view label, long long nth) {
  amg::allocFailOn(label, nth);
}
FailNext::~FailNext() {
  amg::allocFailOff();
}

Screen::Screen() {
  ::testing::internal::CaptureStdout();
}

Screen::~Screen() {
  // An unread capture is ended here, since gtest allows only one capture of stdout at a time.
  if (capturing_) ::testing::internal::GetCapturedStdout();
}

// The first call ends the capture and keeps the text, so later output is not in it and later calls
// return the same string.
const std::string& Screen::text() {
  if (capturing_) {
    text_ = ::testing::internal::GetCapturedStdout();
    capturing_ = false;
  }
  return text_;
}

std::vector<std::string> Screen::lines() {
  std::vector<std::string> out;
  std::istringstream in(text());
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

AmgTest::AmgTest() {
  amg::allocFailOff();
  amg::amgContextReset();
}

AmgTest::~AmgTest() {
  amg::allocFailOff();
  amg::amgContextReset();
}

ApamgCall::ApamgCall(const testsupport::GridSystem& s, bool upperHalfStorage)
    : m(upperHalfStorage ? testsupport::upperHalf(s.m) : s.m),
      x(static_cast<size_t>(s.m.n), 0.0),
      b(static_cast<size_t>(s.m.n), 1.0),
      iu(s.iu),
      node(s.node),
      N(s.m.n),
      NNZ(m.nnz()),
      IHALFMX(upperHalfStorage ? 1 : 0) {
  // The component count is the largest number in IU, at least 1: IU 1,2,3,1,2,3 gives 3.
  NSYS = 1;
  for (int c : iu) NSYS = std::max(NSYS, c);
}

void ApamgCall::run() {
  APAMG(m.a.data(), x.data(), b.data(), m.ia.data(), m.ja.data(), N, NNZ, iu.data(), node.data(),
        MAXITER, TOLRRSD, TOLRCHG, ISOLVER, ITERINF, IDIFFP1, IDIFFP2, REVLOPT, NSYS, IAMGPRE,
        IHALFMX, NTHREAD, IPSETUP, ICNVTST, ICNVCRT, IDERROR);
}

void ApamgCall::runW() {
  APAMGW(m.a.data(), x.data(), b.data(), m.ia.data(), m.ja.data(), N, NNZ, iu.data(), MAXITER,
         TOLRRSD, TOLRCHG, ISOLVER, ITERINF, IDIFFP1, IDIFFP2, REVLOPT, NSYS, IAMGPRE, IHALFMX,
         ICNVCRT, IDERROR);
}

std::vector<std::string> allocatedArrays() {
  return amg::amgContext().allocatedArrays();
}

}  // namespace amgtest
