// Process-wide progress monitor.
#include "udm/zudmprogress.h"

#include <algorithm>
#include <cmath>

namespace {

// Progress notifications stop short of the end; the end is announced by ending the task.
constexpr double kLastThreshold = 99.9;

}  // namespace

ZProgressMonitor& ZProgressMonitor::Instance() {
  static ZProgressMonitor monitor;
  return monitor;
}

// Tasks form a stack, and the newest is the current one. The threshold starts at base, so a first
// report at or above base reaches the listeners.
void ZProgressMonitor::BeginTask(const std::string& name, double base, double scale,
                                 double finalValue) {
  tasks_.push_back(std::make_unique<Task>(Task{name, base, scale, finalValue}));
  value_ = base;
  threshold_ = base;
}

bool ZProgressMonitor::IsCurrentTask(const char* name) const {
  const Task* task = CurrentTask();
  return task && task->name == name;
}

void ZProgressMonitor::NotifyStarted() {
  const Task* task = CurrentTask();
  if (!task) return;
  for (ZProgressListener* l : listeners_) l->Started(task->name, value_);
}

// Maps the task's percentage to the overall value and thins out the calls. With scale 0.5, base 20
// and step 10, a report of 30 gives 35, is passed on, and the next call waits for 40.
void ZProgressMonitor::Report(double percent) {
  const Task* task = CurrentTask();
  if (!task) return;
  value_ = percent * task->scale + task->base;
  if (value_ < threshold_) return;
  for (ZProgressListener* l : listeners_) l->Progress(task->name, value_);
  threshold_ = std::min((std::floor(value_ / step_) + 1.0) * step_, kLastThreshold);
}

void ZProgressMonitor::EndTask() {
  if (tasks_.empty()) return;
  // Taken off the stack before the listeners run, so they see the enclosing task as current, while
  // the local pointer keeps the name alive.
  std::unique_ptr<Task> task = std::move(tasks_.back());
  tasks_.pop_back();
  value_ = task->finalValue;
  for (ZProgressListener* l : listeners_) l->Progress(task->name, value_);
  for (ZProgressListener* l : listeners_) l->Finished(task->name, value_);
  threshold_ = value_;
}
