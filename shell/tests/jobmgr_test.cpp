// Job-manager notices through our notice-file client.
#include "shell/jobmgr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "libkvenv_internal.h"

namespace {

class JobNotices : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "jobmgr_XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    file_ = dir_ + "/notices";
    setenv(kJobNoticeFileVariable, file_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv(kJobNoticeFileVariable);
    kvResetForTests();
    std::filesystem::remove_all(dir_);
  }
  std::string notices() const {
    std::ifstream in(file_);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir_, file_;
};

TEST_F(JobNotices, OneLinePerNoticeInOrder) {
  JobNotifyStart();
  for (int p : {0, 2, 10, 95, 99, 100}) JobNotifyProgress(p);
  JobNotifyFailed();
  JobNotifyFinished();
  EXPECT_EQ(notices(),
            "start\nprogress 0\nprogress 2\nprogress 10\nprogress 95\nprogress 99\n"
            "progress 100\nfailed\nfinished\n");
}

TEST_F(JobNotices, AppendsToAnExistingFile) {
  std::ofstream(file_) << "earlier\n";
  JobNotifyFinished();
  EXPECT_EQ(notices(), "earlier\nfinished\n");
}

TEST_F(JobNotices, SkippedWithoutAClient) {
  unsetenv(kJobNoticeFileVariable);
  JobNotifyStart();
  JobNotifyProgress(50);
  JobNotifyFailed();
  JobNotifyFinished();
  EXPECT_FALSE(std::filesystem::exists(file_));

  setenv(kJobNoticeFileVariable, "", 1);
  JobNotifyStart();
  EXPECT_EQ(Factory::Create(kJobManagerInterfaceName, nullptr), nullptr);
}

// A notice file in a missing folder: the notices are dropped, no folder is made, and the next
// notice to a writable file arrives as usual.
TEST_F(JobNotices, UnwritableFileIsNoFailure) {
  setenv(kJobNoticeFileVariable, (dir_ + "/no/such/dir/notices").c_str(), 1);
  JobNotifyStart();
  JobNotifyFinished();
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/no"));
  setenv(kJobNoticeFileVariable, file_.c_str(), 1);
  JobNotifyProgress(7);
  EXPECT_EQ(notices(), "progress 7\n");
}

TEST_F(JobNotices, FactoryKnowsOnlyTheJobManagerClient) {
  EXPECT_EQ(Factory::Create(L"ISomethingElse", nullptr), nullptr);
  EXPECT_EQ(Factory::Create(nullptr, nullptr), nullptr);
  int reserved = 0;
  EXPECT_EQ(Factory::Create(kJobManagerInterfaceName, &reserved), nullptr);

  IInterface* component = Factory::Create(kJobManagerInterfaceName, nullptr);
  ASSERT_NE(component, nullptr);
  auto* client = dynamic_cast<IJobManagerClient*>(component);
  ASSERT_NE(client, nullptr);
  client->JobProgress(42);
  component->Release();
  EXPECT_EQ(notices(), "progress 42\n");
}

}  // namespace
