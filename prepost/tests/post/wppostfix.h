// Fixture of the post-processing tests: a scratch folder per test, a job of base "job" in it on
// a generated study, the post-processing run with its raw message records, and the run ending
// with a message.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "prepost/wpglobals.h"
#include "prepost/wpjobfiles.h"
#include "prepost/wppost.h"
#include "testsupport/tempdir.h"
#include "wpgenstudy.h"
#include "wpmsg.h"

class WpPostJobTest : public testing::Test {
 protected:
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

  const testsupport::TempDir tmp_{"wppost_"};
  const std::filesystem::path dir_ = tmp_.path();
  WpGeneratedStudies studies_{"wppost_studies"};
};
