// Allocatable arrays, the allocation check with its stop hook, and the test switch.
#include "front/alloc.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "amg/apamg.h"

namespace {

std::atomic<ApamgStopHook> gStopHook{nullptr};

// The test switch. `armed` is read on every allocation without the lock.
struct FailSwitch {
  std::atomic<bool> armed{false};
  std::mutex mutex;
  int64_t remaining = 0;  // allocations (with the label, when one is set) until the failure
  std::string label;
};
FailSwitch gFail;
std::atomic<int64_t> gCount{0};
std::atomic<int64_t> gFailures{0};

bool injectedFailure(std::string_view label) {
  if (!gFail.armed.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> lock(gFail.mutex);
  if (!gFail.armed.load(std::memory_order_relaxed)) return false;
  if (!gFail.label.empty() && label != gFail.label) return false;
  if (--gFail.remaining > 0) return false;
  gFail.armed.store(false, std::memory_order_release);
  ++gFailures;
  return true;
}

}  // namespace

ApamgStopHook apamgSetStopHook(ApamgStopHook hook) {
  return gStopHook.exchange(hook);
}

namespace amg {

void ArrayBase::enrol(ArrayGroup& group, std::string name) {
  name_ = std::move(name);
  group.arrays_.push_back(this);
}

void ArrayGroup::release() {
  for (ArrayBase* a : arrays_) a->release();
}

namespace detail {

void* allocZeroed(int64_t count, int64_t size, std::string_view label) {
  gCount.fetch_add(1, std::memory_order_relaxed);
  if (injectedFailure(label)) return nullptr;
  if (count > INT64_MAX / size) return nullptr;
  // calloc of no bytes may give null: an allocated array of no elements still has storage.
  return std::calloc(static_cast<size_t>(std::max<int64_t>(count, 1)), static_cast<size_t>(size));
}

void freeStorage(void* p) {
  std::free(p);
}

void indexOutOfBounds(const std::string& name, int64_t i, int64_t lo, int64_t hi) {
  std::fprintf(stderr, "amg: %s index %lld outside %lld..%lld\n",
               name.empty() ? "local array" : name.c_str(), static_cast<long long>(i),
               static_cast<long long>(lo), static_cast<long long>(hi));
  std::abort();
}

}  // namespace detail

void ALLOCCHK(std::string_view LABEL, const int& ISTAT, const int& /*ITERINF*/) {
  if (ISTAT == 0) return;
  // The label buffer of 100 characters; the hook gets it as a C string.
  char label[101];
  const size_t n = std::min<size_t>(LABEL.size(), 100);
  std::memcpy(label, LABEL.data(), n);
  label[n] = '\0';
  if (ApamgStopHook hook = gStopHook.load()) hook(label, ISTAT);
}

void allocFailAt(int64_t nth) {
  std::lock_guard<std::mutex> lock(gFail.mutex);
  gFail.label.clear();
  gFail.remaining = nth;
  gFail.armed.store(nth > 0, std::memory_order_release);
}

void allocFailOn(std::string_view label, int64_t nth) {
  std::lock_guard<std::mutex> lock(gFail.mutex);
  gFail.label.assign(label);
  gFail.remaining = nth;
  gFail.armed.store(nth > 0 && !label.empty(), std::memory_order_release);
}

void allocFailOff() {
  allocFailAt(0);
}

int64_t allocCount() {
  return gCount.load();
}
int64_t allocFailures() {
  return gFailures.load();
}

}  // namespace amg
