// Function-expense recorder: when ZK_RECORD_FUNCTION_EXPENSE is a non-zero number, counts the
// calls of each named timing scope and accumulates the processor time spent in it exclusive of
// the scopes opened inside it. The totals stay in memory; nothing reports them.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>

class FunctionExpenseScope;

class FunctionExpenseRecorder {
 public:
  using Clock = int32_t (*)();
  // The clock defaults to the processor-time clock; tests give their own.
  explicit FunctionExpenseRecorder(Clock clock = nullptr);
  ~FunctionExpenseRecorder() = default;
  FunctionExpenseRecorder(const FunctionExpenseRecorder&) = delete;
  FunctionExpenseRecorder& operator=(const FunctionExpenseRecorder&) = delete;

  // The process-wide recorder.
  static FunctionExpenseRecorder& Instance();

  // Recording is on when the variable exists and its leading digits read as non-zero.
  void ReadSwitch();
  void BeginScope(FunctionExpenseScope& scope);
  void EndScope();
  void AddElapsed(FunctionExpenseScope& scope, int32_t now);

  bool Enabled() const { return enabled_; }
  int32_t CallCount(const std::string& name) const;
  int32_t Ticks(const std::string& name) const;
  size_t OpenScopes() const { return stack_.size(); }

 private:
  Clock clock_;
  std::deque<FunctionExpenseScope*> stack_;
  std::map<std::string, int32_t> calls_;
  std::map<std::string, int32_t> ticks_;
  bool enabled_ = false;
};

// A named timing scope for the lifetime of the object (the qualified name of a solve
// operation). Scopes nest strictly: the end of any scope closes the innermost one.
class FunctionExpenseScope {
 public:
  explicit FunctionExpenseScope(const char* name,
                                FunctionExpenseRecorder& recorder = FunctionExpenseRecorder::Instance());
  ~FunctionExpenseScope();
  FunctionExpenseScope(const FunctionExpenseScope&) = delete;
  FunctionExpenseScope& operator=(const FunctionExpenseScope&) = delete;

  const std::string& Name() const { return name_; }
  int32_t start = 0;  // clock reading at which the current stretch of exclusive time began

 private:
  std::string name_;
  FunctionExpenseRecorder& recorder_;
};
