// Fixture of the post-processing tests: a scratch folder per test, a job of base "job" in it on
// a generated study, the post-processing run with its raw message records, and the run ending
// with a message.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "prepost/wpglobals.h"
#include "prepost/wpjobfiles.h"
#include "prepost/wppost.h"
#include "testsupport/files.h"
#include "testsupport/tempdir.h"
#include "wpgenstudy.h"
#include "wpmsg.h"

class WpPostJobTest : public testing::Test {
 protected:
  static constexpr const char* kParentFolder = "WPPOST_TEST_PARENT_FOLDER";

  void SetUp() override { wpGlobalsReset(); }
  void TearDown() override {
    wpMessagesReset();
    wpGlobalsReset();
  }
  // A generated study and the job names of base "job" beside it; `order` is the element order
  // the pre-processing chose.
  void job(const std::string& args, int order = 1) {
    const std::string study = studies_.generate("study.udm", args);
    wpGlobalsReset();
    wpSetName(wpGlobals.studyFile, study.c_str());
    wpSetName(wpGlobals.outputBase, (dir_ / "job").string().c_str());
    make_job_file_names();
    wpGlobals.elementOrder = order;
  }
  // Runs the post-processing; its message records.
  std::string run() {
    wpRawMessages();
    testing::internal::CaptureStdout();
    run_post_processing();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }
  // The child of a death test: runs the post-processing and must end with status 1 and the
  // message record `id` followed by `strings` (regular expressions).
  void expectFailure(int id, const std::string& strings) {
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
          wpRawMessagesToStderr();
          run_post_processing();
        },
        testing::ExitedWithCode(1), std::to_string(id) + "\n" + strings);
  }

  // The post-processing in a child whose files cannot grow past `limit` bytes (a write past it
  // fails with EFBIG, as one on a full disk fails with ENOSPC), over an earlier `database` of
  // other bytes: the child must end with status 1 and, in the record file of the job, message
  // 201475 naming the database and the system's reason; the earlier file must stay byte for
  // byte, and no file be left but the message files.
  void expectFullDisk(const std::filesystem::path& database, rlim_t limit) {
    const std::string earlier = "the results of an earlier run\n";
    std::ofstream(database, std::ios::binary) << earlier;
    std::filesystem::remove(dir_ / "job.out");
    std::filesystem::remove(dir_ / "job.err");
    const std::vector<std::string> before = files();
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    setenv(kParentFolder, dir_.c_str(), 1);
    EXPECT_EXIT(postWithFileLimit(limit), testing::ExitedWithCode(1), "");
    unsetenv(kParentFolder);
    EXPECT_EQ(testsupport::readFile(database), earlier);
    std::vector<std::string> after;
    for (const std::string& name : files())
      if (name != "job.out" && name != "job.err") after.push_back(name);
    EXPECT_EQ(after, before);
    const std::string text = testsupport::readFile(dir_ / "job.out");
    const std::string want =
        "201475\n2\n" + database.string() + "\n" + std::strerror(EFBIG) + "\n0\n";
    EXPECT_NE(text.find(want), std::string::npos) << text;
  }
  // In the child: the messages into the job's record file, the limit, the post-processing.
  void postWithFileLimit(rlim_t limit) {
    wpRecordMessages((dir_ / "job").c_str());
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{limit, limit};
    setrlimit(RLIMIT_FSIZE, &small);
    run_post_processing();
  }
  // The names in the job's folder, sorted.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The child of a death test that has to work on its parent's files takes their folder.
  const char* parent_ = std::getenv(kParentFolder);
  const std::unique_ptr<testsupport::TempDir> tmp_ =
      parent_ ? nullptr : std::make_unique<testsupport::TempDir>("wppost_");
  const std::filesystem::path dir_ = parent_ ? std::filesystem::path(parent_)
                                             : std::filesystem::path(tmp_->path());
  WpGeneratedStudies studies_{"wppost_studies"};
};
