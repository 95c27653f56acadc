// The engine's fatal stop. Every fatal end inside the engine (the program stop, fatal error
// codes, allocation failures) writes its closing output and then throws EngineStop carrying
// the exit status; only the program entry turns it into the process exit.
#pragma once

#include <exception>
#include <string>
#include <utility>

class EngineStop : public std::exception {
 public:
  explicit EngineStop(int status, std::string text = {})
      : status_(status), text_(std::move(text)) {}

  // The process exit status the program entry ends with.
  int status() const noexcept { return status_; }
  // The stop text ("STOP", an abort reason), for reports.
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  int status_;
  std::string text_;
};
