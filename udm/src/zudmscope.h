// Makes a model handed to the object layer current for one operation and never closes it,
// also when the operation ends by an exception.
#pragma once

#include "udm/zudmdb.h"

class ZUdmScope {
 public:
  explicit ZUdmScope(_UdmModel* model) : db_(model), active_(db_) {}
  ~ZUdmScope() { db_.Detach(); }
  ZUdmScope(const ZUdmScope&) = delete;
  ZUdmScope& operator=(const ZUdmScope&) = delete;
  const ZUdmDb& Db() const { return db_; }

 private:
  ZUdmDb db_;
  ZUdmActivator active_;
};
