// Process-wide progress monitor: a stack of named tasks whose progress is passed on to
// listeners, and a cancel flag that long operations look at.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

class ZProgressListener {
 public:
  virtual ~ZProgressListener() = default;
  virtual void Started(const std::string& task, double value) = 0;
  virtual void Progress(const std::string& task, double value) = 0;
  virtual void Finished(const std::string& task, double value) = 0;
};

class ZProgressMonitor {
 public:
  struct Task {
    std::string name;
    double base;
    double scale;
    double finalValue;
  };

  // The one monitor, created on first use.
  static ZProgressMonitor& Instance();

  // Opens a task on top of the stack; a reported percentage p becomes the value p * scale + base.
  void BeginTask(const std::string& name, double base = 0.0, double scale = 1.0,
                 double finalValue = 100.0);
  // Sets the value to the current task's final value, notifies progress and finished, and makes
  // the task below current. Nothing without a task.
  void EndTask();
  const Task* CurrentTask() const { return tasks_.empty() ? nullptr : tasks_.back().get(); }
  bool IsCurrentTask(const char* name) const;

  // Tells the listeners that the current task started.
  void NotifyStarted();
  // Reports a percentage of the current task; listeners hear of it when the value reaches the
  // next threshold.
  void Report(double percent);

  void AddListener(ZProgressListener* listener) { listeners_.insert(listener); }
  void RemoveListener(ZProgressListener* listener) { listeners_.erase(listener); }

  void SetCancel(bool cancel) { cancel_ = cancel; }
  bool Cancelled() const { return cancel_; }
  double Value() const { return value_; }

 private:
  ZProgressMonitor() = default;

  std::vector<std::unique_ptr<Task>> tasks_;
  std::set<ZProgressListener*> listeners_;
  double value_ = 0.0;
  double threshold_ = 0.0;
  double step_ = 1.0;
  bool cancel_ = false;
};
