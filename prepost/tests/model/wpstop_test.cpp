// The allocation failures of the pre- and post-processing: one numbered message naming what
// was being made, in the words of the model, and the closing lines of a failed run.
#include "model/wpstop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "testsupport/files.h"
#include "wpmsg.h"

namespace fs = std::filesystem;

namespace {

TEST(WpStopDeath, AllocationFailureNamesWhatWasBeingMade) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(
      {
        wpRawMessagesToStderr();
        wpAllocationFailed("the sides of the mesh");
      },
      testing::ExitedWithCode(1), "^201459\n1\nthe sides of the mesh\n0\n200020\n0\n0\n$");
}

// Every allocation failure of the sources names what it was making as words of the model
// ("the sides at the nodes"), never a field of the code, and none prints a text of its own.
TEST(WpStop, AllocationFailuresSpeakOfTheModel) {
  const std::regex call(
      R"(\b(wpAllocationFailed|wpAllocateArray<[^>]*>|wpAllocate|wpMust|GrowList<[^>]*>\s+\w+)\s*\()");
  const std::regex literal(R"re("([^"\\]*)")re");
  const std::regex words("the [a-z0-9 -]+");
  int checked = 0;
  for (const auto& e : fs::recursive_directory_iterator(TETSOLVE_SOURCE_DIR "/prepost")) {
    const std::string path = e.path().string();
    if (!e.is_regular_file() || path.find("/tests/") != std::string::npos) continue;
    if (e.path().extension() != ".cpp" && e.path().extension() != ".h") continue;
    const std::string text = testsupport::readFile(e.path());
    EXPECT_EQ(text.find("Fail to allocate"), std::string::npos) << path;
    for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) {
      // The arguments up to the closing parenthesis of the call.
      size_t at = static_cast<size_t>(it->position() + it->length());
      int depth = 1;
      const size_t from = at;
      for (; at < text.size() && depth > 0; ++at) {
        if (text[at] == '"')
          at = text.find('"', at + 1);
        else if (text[at] == '(')
          ++depth;
        else if (text[at] == ')')
          --depth;
      }
      const std::string args = text.substr(from, at - from);
      for (std::sregex_iterator l(args.begin(), args.end(), literal), lend; l != lend; ++l) {
        ++checked;
        EXPECT_TRUE(std::regex_match((*l)[1].str(), words)) << path << ": \"" << (*l)[1] << "\"";
      }
    }
  }
  EXPECT_GT(checked, 20);
}

}  // namespace
