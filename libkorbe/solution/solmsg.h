// The numbered messages of the solution phase.
#pragma once

#include <string_view>

#include "shell/msgvw.h"

// Message ID with one string (TEXT; none when empty) and N single-precision values.
inline void solutionMessage(int id, std::string_view text = {}, int n = 0,
                            const float* values = nullptr) {
  int length = static_cast<int>(text.size());
  const int oneString = 1;
  MSGPUT(id, oneString, length, length > 0 ? text.data() : " ", n, values);
}
