// Job-manager notices through our notice-file client.
#include "shell/jobmgr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "libkvenv_internal.h"
#include "testsupport/envguard.h"
#include "testsupport/files.h"
#include "testsupport/tempdir.h"

namespace {

// Sends job-manager notices to a file in a temporary directory and reads that file back as text.
// Members are built in declaration order, so tmp_ must stay ahead of the paths, and file_ ahead of
// the guard that puts it into the variable. Tests redirect the notices through that guard.
class JobNotices : public ::testing::Test {
 protected:
  void TearDown() override { kvResetForTests(); }
  std::string notices() const { return testsupport::readFile(file_); }
  const testsupport::TempDir tmp_{"jobmgr_"};
  const std::string dir_ = tmp_.path(), file_ = tmp_.file("notices");
  const testsupport::EnvGuard noticeFile_{kJobNoticeFileVariable, file_};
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
  // The temporary stream closes at the end of this statement, so its line is on disk before the
  // notice is appended.
  std::ofstream(file_) << "earlier\n";
  JobNotifyFinished();
  EXPECT_EQ(notices(), "earlier\nfinished\n");
}

TEST_F(JobNotices, SkippedWithoutAClient) {
  noticeFile_.unset();
  JobNotifyStart();
  JobNotifyProgress(50);
  JobNotifyFailed();
  JobNotifyFinished();
  EXPECT_FALSE(std::filesystem::exists(file_));

  // An empty file name counts like an unset variable: no client is created.
  noticeFile_.set("");
  JobNotifyStart();
  EXPECT_EQ(Factory::Create(kJobManagerInterfaceName, nullptr), nullptr);
}

// A notice file in a missing folder: the notices are dropped, no folder is made, and the next
// notice to a writable file arrives as usual.
TEST_F(JobNotices, UnwritableFileIsNoFailure) {
  noticeFile_.set(dir_ + "/no/such/dir/notices");
  JobNotifyStart();
  JobNotifyFinished();
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/no"));
  // The new path takes effect in mid-test, and the two dropped notices are not delivered late.
  noticeFile_.set(file_);
  JobNotifyProgress(7);
  EXPECT_EQ(notices(), "progress 7\n");
}

TEST_F(JobNotices, FactoryKnowsOnlyTheJobManagerClient) {
  EXPECT_EQ(Factory::Create(L"ISomethingElse", nullptr), nullptr);
  EXPECT_EQ(Factory::Create(nullptr, nullptr), nullptr);
  // A non-null second argument is refused even with the right interface name.
  int reserved = 0;
  EXPECT_EQ(Factory::Create(kJobManagerInterfaceName, &reserved), nullptr);

  IInterface* component = Factory::Create(kJobManagerInterfaceName, nullptr);
  ASSERT_NE(component, nullptr);
  auto* client = dynamic_cast<IJobManagerClient*>(component);
  ASSERT_NE(client, nullptr);
  client->JobProgress(42);
  // client is the same object seen through another interface, so one Release is enough and client
  // must not be used after it.
  component->Release();
  EXPECT_EQ(notices(), "progress 42\n");
}

}  // namespace
