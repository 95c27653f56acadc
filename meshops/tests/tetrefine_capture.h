// Captures what the refinement library sends to its three message hooks.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "meshops/tetrefine.h"

namespace refinetest {

struct Message {
  char slot;  // 'I', 'E' or 'W'
  std::string text;
  int zero;  // the integer argument of the error hook (-1 for the other slots)
  bool operator==(const Message&) const = default;
};

// Installs capturing hooks for its lifetime and empties the slots after.
class Capture {
 public:
  Capture() { TetRefineSetHooks(&info, &error, &warning, this); }
  ~Capture() { TetRefineSetHooks(nullptr, nullptr, nullptr, nullptr); }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::vector<Message> messages;
  std::vector<std::string> texts(char slot) const {
    std::vector<std::string> out;
    for (const Message& m : messages) {
      if (m.slot == slot) out.push_back(m.text);
    }
    return out;
  }

 private:
  static int info(const char* text, void* user) {
    static_cast<Capture*>(user)->messages.push_back({'I', text, -1});
    return 0;
  }
  static int error(const char* text, int zero, void* user) {
    static_cast<Capture*>(user)->messages.push_back({'E', text, zero});
    return 0;
  }
  static int warning(const char* text, void* user) {
    static_cast<Capture*>(user)->messages.push_back({'W', text, -1});
    return 0;
  }
};

// Empties the hook slots.
struct NoHooks {
  NoHooks() { TetRefineSetHooks(nullptr, nullptr, nullptr, nullptr); }
};

}  // namespace refinetest
