// Scoped model helpers of the object layer.
#include "udm/zudmdb.h"

#include "udm/udmrecord.h"

ZUdmDb::~ZUdmDb() {
  if (model_) status_ = udmCloseModel(&model_);
}

_UdmModel* ZUdmDb::Detach() {
  _UdmModel* model = model_;
  model_ = nullptr;
  return model;
}

const int32_t* ZUdmDb::ElementNodes(const void* entity) const {
  if (!entity) return nullptr;
  ZUdmActivator active(*this);
  switch (udmEntityType(entity)) {
    case UDM_1DET:
    case UDM_TRI3:
    case UDM_TET4:
    case UDM_WEDG:
      return udmRecordArray8(entity);
    case UDM_INTE:
      return static_cast<const _UdmInte*>(entity)->nodes;
    default:
      return nullptr;
  }
}

ZUdmActivator::ZUdmActivator(const ZUdmDb& db) {
  _UdmModel* current = udmCurrentModel();
  if (current != db.Model()) {
    previous_ = current;
    switched_ = true;
    udmSetCurrentModel(db.Model());
  }
}

// The caller's current model comes back even when it was none, so that a model made current
// here never stays current behind the caller's back.
ZUdmActivator::~ZUdmActivator() {
  if (switched_) udmSetCurrentModel(previous_);
}
