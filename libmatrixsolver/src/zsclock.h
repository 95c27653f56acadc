// The processor-time clock of the solver reports and timing scopes, in milliseconds.
#pragma once

#include <cstdint>
#include <ctime>

inline int32_t ZSClockTicks() {
  return static_cast<int32_t>(static_cast<int64_t>(std::clock()) * 1000 / CLOCKS_PER_SEC);
}
