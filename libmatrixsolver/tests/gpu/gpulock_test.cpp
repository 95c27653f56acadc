// The machine-wide GPU lock between processes: a forked child plays the other process.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "gpu/gpulock.h"
#include "matrixsolver/gpuentry.h"
#include "testsupport/tempdir.h"

namespace {

class GpuLock : public testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("gpu.lock");
    setGpuLockPathForTest(path_.c_str());
  }
  void TearDown() override {
    ReleaseGpuMutexEntry();
    setGpuLockPathForTest(nullptr);
  }
  // What a new process asking for the lock gets: 1 when it could take it, 0 when not.
  int childCanLock() {
    const pid_t pid = fork();
    if (pid == 0) {
      const int fd = LockGpuFile(path_);
      _exit(fd >= 0 ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  testsupport::TempDir dir_{"gpulock_"};
  std::string path_;
};

TEST_F(GpuLock, OneHolderAtATime) {
  int mode = 2, result = 0;
  AcquireGpuMutexEntry(mode, result);
  EXPECT_EQ(result, 2);
  EXPECT_EQ(childCanLock(), 0);  // another process is kept off
  int again = 0;
  AcquireGpuMutexEntry(mode, again);
  EXPECT_EQ(again, -1);  // a second acquire here too, and the lock stays held
  EXPECT_EQ(childCanLock(), 0);
  ReleaseGpuMutexEntry();
  EXPECT_EQ(childCanLock(), 1);
  ReleaseGpuMutexEntry();  // nothing held: nothing happens
  AcquireGpuMutexEntry(mode, result);
  EXPECT_EQ(result, 2);
}

TEST_F(GpuLock, NegativeModeNeverLocks) {
  int mode = -1, result = 5;
  AcquireGpuMutexEntry(mode, result);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(childCanLock(), 1);
}

TEST_F(GpuLock, LockFileIsSharedByEveryUser) {
  const mode_t old = umask(077);
  int mode = 1, result = 0;
  AcquireGpuMutexEntry(mode, result);
  umask(old);
  ASSERT_EQ(result, 1);
  struct stat st {};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666u);
  ReleaseGpuMutexEntry();
  EXPECT_TRUE(dir_.exists("gpu.lock"));  // never unlinked
}

TEST_F(GpuLock, KilledHolderFreesTheLock) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    const char ok = LockGpuFile(path_) >= 0 ? 'y' : 'n';
    (void)!write(ready[1], &ok, 1);
    pause();
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  close(ready[0]);
  close(ready[1]);
  ASSERT_EQ(ok, 'y');
  int mode = 3, result = 0;
  AcquireGpuMutexEntry(mode, result);
  EXPECT_EQ(result, -1);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  AcquireGpuMutexEntry(mode, result);
  EXPECT_EQ(result, 3);
}

// Something other than a plain file at the path is never opened for the lock, and a link is
// not followed (its target keeps its mode).
TEST_F(GpuLock, OnlyARegularFileServes) {
  const std::string target = dir_.write("target", "data");
  ASSERT_EQ(chmod(target.c_str(), 0600), 0);
  ASSERT_EQ(symlink(target.c_str(), path_.c_str()), 0);
  int mode = 1, result = 0;
  AcquireGpuMutexEntry(mode, result);
  EXPECT_EQ(result, -1);
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(unlink(path_.c_str()), 0);
  ASSERT_EQ(mkfifo(path_.c_str(), 0666), 0);
  AcquireGpuMutexEntry(mode, result);  // returns at once: a FIFO is not waited on
  EXPECT_EQ(result, -1);
}

}  // namespace
