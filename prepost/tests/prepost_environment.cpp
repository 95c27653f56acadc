// Process-wide set-up of the prepost tests.
#include <gtest/gtest.h>

#include "shell/kvenv.h"

namespace {

// The product table's exit callback can run after the table's own static destructor when the
// exit registry was first used during static initialisation (as the memory pool does in a test
// binary); releasing the table once the tests are done keeps that exit path harmless.
class PrepostEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { kvFreeProductTable(); }
};

const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new PrepostEnvironment);

}  // namespace
