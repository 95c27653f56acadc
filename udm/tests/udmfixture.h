// Test fixture: a fresh, initialised study model current on the test thread, and a listener that
// records every announcement it receives.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "udm/udmmodel.h"

class UdmModelTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(udmNewModel(&model_), UDM_OK);
    udmSetCurrentModel(model_);
    ASSERT_EQ(udmInitModel(), UDM_OK);
  }
  void TearDown() override {
    if (model_) {
      EXPECT_EQ(udmCloseModel(&model_), UDM_OK);
    }
    udmSetCurrentModel(nullptr);
  }
  _UdmModel* model_ = nullptr;
};

struct Announcement {
  UdmEventMask mask;
  void* record;
  bool operator==(const Announcement&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Announcement& a) {
  return os << "{mask 0x" << std::hex << a.mask << std::dec << ", record " << a.record << "}";
}

// Subscribes to every type and event bit of the current model and keeps what it hears.
struct Recorder {
  std::vector<Announcement> heard;
  UdmEventMask mask;
  explicit Recorder(UdmEventMask m = UDM_TYPE_BITS | UDM_EVENT_BITS) : mask(m) {
    EXPECT_EQ(udmSubscribe(mask, &Recorder::callback, this), UDM_OK);
  }
  ~Recorder() { udmUnsubscribe(mask, &Recorder::callback, this); }
  static void callback(_UdmModel*, UdmEventMask mask, void* record, void* self) {
    static_cast<Recorder*>(self)->heard.push_back({mask, record});
  }
  std::vector<Announcement> take() { return std::exchange(heard, {}); }
};
