// Scoped helpers of the object layer over the study model: a holder of a model handle and an
// activator that makes the held model current for the calling thread while it lives.
#pragma once

#include <cstdint>

#include "udm/udmmodel.h"

class ZUdmDb {
 public:
  explicit ZUdmDb(_UdmModel* model = nullptr) : model_(model) {}
  // Closes a model that is still held, keeping the result of the close.
  virtual ~ZUdmDb();
  ZUdmDb(const ZUdmDb&) = delete;
  ZUdmDb& operator=(const ZUdmDb&) = delete;

  _UdmModel* Model() const { return model_; }
  // Releases the handle without closing the model.
  _UdmModel* Detach();
  UdmStatus Status() const { return status_; }

  // Node labels of an element, read with the held model current: the record's labels for
  // 1DET, TRI3, TET4 and WEDG, the label array of an INTE, null for any other type.
  const int32_t* ElementNodes(const void* entity) const;

 private:
  _UdmModel* model_;
  UdmStatus status_ = UDM_OK;
};

class ZUdmActivator {
 public:
  // Makes the model of `db` current unless it already is.
  explicit ZUdmActivator(const ZUdmDb& db);
  // Makes the model that was current before current again.
  virtual ~ZUdmActivator();
  ZUdmActivator(const ZUdmActivator&) = delete;
  ZUdmActivator& operator=(const ZUdmActivator&) = delete;

 private:
  _UdmModel* previous_ = nullptr;
  bool switched_ = false;
};
