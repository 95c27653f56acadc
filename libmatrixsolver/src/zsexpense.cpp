// Function-expense recorder and timing scopes.
#include "zsexpense.h"

#include <cstdlib>

#include "zsclock.h"

// Keeps a stack of open scopes and charges each stretch of clock ticks to the scope on top.
// Opening a scope first books the parent's running stretch; closing one restarts the parent at
// that same reading, so no tick is counted twice. With readings 0, 10, 25 and 40 for outer open,
// inner open, inner close and outer close, the outer scope gets 10 + 15 = 25 ticks and the inner
// 15.
FunctionExpenseRecorder::FunctionExpenseRecorder(Clock clock)
    : clock_(clock ? clock : &ZSClockTicks) {
  ReadSwitch();
}

FunctionExpenseRecorder& FunctionExpenseRecorder::Instance() {
  static FunctionExpenseRecorder recorder;
  return recorder;
}

void FunctionExpenseRecorder::ReadSwitch() {
  const char* text = std::getenv("ZK_RECORD_FUNCTION_EXPENSE");
  enabled_ = text != nullptr && std::atoi(text) != 0;
}

void FunctionExpenseRecorder::BeginScope(FunctionExpenseScope& scope) {
  if (!enabled_) return;
  const int32_t now = clock_();
  if (!stack_.empty()) AddElapsed(*stack_.back(), now);
  ++calls_[scope.Name()];
  scope.start = now;
  stack_.push_back(&scope);
}

void FunctionExpenseRecorder::EndScope() {
  // A scope built while recording was off was never pushed, so its destructor can arrive here with
  // nothing to pop.
  if (!enabled_ || stack_.empty()) return;
  const int32_t now = clock_();
  FunctionExpenseScope* inner = stack_.back();
  stack_.pop_back();
  AddElapsed(*inner, now);
  if (!stack_.empty()) stack_.back()->start = now;
}

void FunctionExpenseRecorder::AddElapsed(FunctionExpenseScope& scope, int32_t now) {
  ticks_[scope.Name()] += now - scope.start;
}

int32_t FunctionExpenseRecorder::CallCount(const std::string& name) const {
  auto it = calls_.find(name);
  return it == calls_.end() ? 0 : it->second;
}

int32_t FunctionExpenseRecorder::Ticks(const std::string& name) const {
  auto it = ticks_.find(name);
  return it == ticks_.end() ? 0 : it->second;
}

FunctionExpenseScope::FunctionExpenseScope(const char* name, FunctionExpenseRecorder& recorder)
    : name_(name ? name : ""), recorder_(recorder) {
  recorder_.BeginScope(*this);
}

FunctionExpenseScope::~FunctionExpenseScope() { recorder_.EndScope(); }
