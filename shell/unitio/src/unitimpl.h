// Internal hooks between the unit table and the formatted statements.
#pragma once

namespace unitio::detail {
void setLastRecords(int n);
}  // namespace unitio::detail
