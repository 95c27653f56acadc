// Every message id that the program sends has a record in the shipped catalogue.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "shell/msgcat.h"

namespace fs = std::filesystem;

namespace {

// Ids sent by the sources: literals handed to the message calls and kMsg... constants.
std::set<int> idsSentBySources() {
  const std::regex sent(
      R"((?:msgPutSimple|MSGPUT|msgSend|msgHostInfo)\s*\(\s*(\d+)|\bkMsg\w*\s*=\s*(\d+))");
  std::set<int> ids;
  for (const char* lib : {"shell", "udm", "prepost", "libkorbe", "libmatrixsolver", "amg",
                          "meshops", "app"}) {
    const fs::path root = fs::path(TETSOLVE_SOURCE_DIR) / lib;
    if (!fs::exists(root)) continue;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      const fs::path& p = e.path();
      if (!e.is_regular_file()) continue;
      if (p.string().find("/tests/") != std::string::npos) continue;
      const std::string ext = p.extension().string();
      if (ext != ".cpp" && ext != ".h" && ext != ".y") continue;
      std::ifstream in(p);
      std::stringstream ss;
      ss << in.rdbuf();
      const std::string text = ss.str();
      for (std::sregex_iterator it(text.begin(), text.end(), sent), end; it != end; ++it) {
        const std::string n = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
        ids.insert(std::stoi(n));
      }
    }
  }
  return ids;
}

TEST(MsgCatalogueIds, EverySentIdHasARecord) {
  msgCatalogueReset();
  const std::string cat = std::string(TETSOLVE_SOURCE_DIR) + "/data/dat/kvmesage.dat";
  msgCatalogueSetPath(cat.c_str());
  msgClassOf(-1);
  const std::set<int> ids = idsSentBySources();
  EXPECT_FALSE(ids.empty());
  for (int id : ids) EXPECT_NE(msgCatalogueLookup(id), nullptr) << "message " << id;
  msgCatalogueReset();
}

TEST(MsgCatalogueIds, ShippedRecordsAreWellFormed) {
  msgCatalogueReset();
  const std::string cat = std::string(TETSOLVE_SOURCE_DIR) + "/data/dat/kvmesage.dat";
  msgCatalogueSetPath(cat.c_str());
  msgClassOf(-1);
  // Formatting each shipped message with two strings and eight values must give text.
  const char* strings[] = {"a", "b", "c", "d"};
  const float values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  testing::internal::CaptureStderr();
  for (int id : {0, 1, 2, 3, 10, 11, 14, 15, 200005, 302134, 221056, 98000, 201290, 9999989}) {
    EXPECT_NE(msgFormat(id, 8, values, 4, strings, false), nullptr) << id;
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  msgCatalogueReset();
}

}  // namespace
