// Product configuration library: tree walk and the file search.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kvenv_sandbox.h"

using ::testing::HasSubstr;

// Exercises the configuration library on small XML files written by the tests: walking elements
// and attributes, choosing which file to load, and reporting files that cannot be used. The chosen
// file and the environment variable are process-wide state, so the order of the calls that set and
// clear them decides what the later checks see.
class ZkConfig : public KvSandbox {};

TEST_F(ZkConfig, WalksChildrenOfOneName) {
  useConfig(
      "<root><list><item v='1'/><!-- note --><other v='x'/>text<item v='2'/><item/></list>"
      "<list><item v='3'/></list></root>");
  ConfigElement root = configLoad();
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(configIsElement(root, "root"));
  EXPECT_FALSE(configIsElement(root, "roo"));
  ConfigElement list = configFindElement(root, "list");
  ASSERT_NE(list, nullptr);
  std::vector<std::string> seen;
  // The name check keeps the loop right even if configGetNext stops at the comment, the text or
  // the other element. A "3" in the result would mean that the walk had left the first list.
  for (ConfigElement e = configFindElement(list, "item"); e; e = configGetNext(e)) {
    if (!configIsElement(e, "item")) continue;
    const char* v = configGetAttr(e, "v");
    // The last item has no v, and a std::string must not be built from a null pointer.
    seen.push_back(v ? v : "(none)");
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "(none)"}));
  EXPECT_EQ(configFindElement(list, "missing"), nullptr);
  EXPECT_EQ(configGetAttr(list, "v"), nullptr);
  EXPECT_EQ(configFindElement(nullptr, "x"), nullptr);
  EXPECT_EQ(configGetNext(nullptr), nullptr);
  EXPECT_EQ(configIsElement(nullptr, "x"), 0);
  configFree(root);
  configFree(nullptr);
}

TEST_F(ZkConfig, SearchOrder) {
  write(path("a.xml"), "<a/>");
  write(path("b.xml"), "<b/>");
  // The file set by the program comes first, then the variable, then the installed data.
  configSetFile(path("a.xml").c_str());
  setenv("ZKSYS_PRODUCT_CONFIG", path("b.xml").c_str(), 1);
  EXPECT_EQ(std::string(configFilePath()), path("a.xml"));
  // Clearing the program's choice lets the variable, set all along, take effect.
  configSetFile(nullptr);
  EXPECT_EQ(std::string(configFilePath()), path("b.xml"));
  ConfigElement root = configLoad();
  EXPECT_TRUE(configIsElement(root, "b"));
  configFree(root);
  // The data folder is that of the file now in use, given without the final separator.
  EXPECT_EQ(std::string(configDataDir()), path("").substr(0, path("").size() - 1));

  // A variable naming a missing file is not replaced by the installed one.
  setenv("ZKSYS_PRODUCT_CONFIG", path("none.xml").c_str(), 1);
  EXPECT_EQ(configFilePath(), nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(configLoad(), nullptr);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(path("none.xml")));

  unsetenv("ZKSYS_PRODUCT_CONFIG");
  ASSERT_NE(configDataDir(), nullptr);  // the product data of the source tree
  EXPECT_TRUE(std::filesystem::exists(std::string(configDataDir()) + "/zkproducts.xml"));
}

TEST_F(ZkConfig, BadFilesAreReportedOnceByName) {
  const std::pair<const char*, const char*> cases[] = {
      {"<a><b></a>", "not well-formed XML"},
      {"", "holds no root element"},
      {"<?xml version='1.0'?>\n<!-- only a comment -->\n", "holds no root element"},
  };
  int n = 0;
  for (const auto& [text, reason] : cases) {
    // A file of its own for each case keeps one case's report from being taken for another's.
    std::string file = path("bad" + std::to_string(n++) + ".xml");
    write(file, text);
    configSetFile(file.c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(configLoad(), nullptr);
    EXPECT_EQ(configLoad(), nullptr);
    std::string err = unframe(testing::internal::GetCapturedStderr());
    EXPECT_THAT(err, HasSubstr(file)) << text;
    EXPECT_THAT(err, HasSubstr(reason)) << text;
    // The first and last match coincide only when the name occurs once; they would also agree if
    // it were absent, which the check on the file name above rules out.
    EXPECT_EQ(err.find(file), err.rfind(file)) << "reported twice: " << text;
  }
}
