// The machine-wide GPU lock.
#include "gpu/gpulock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace {

constexpr const char* kLockPath = "/tmp/ZK_GPU_MUTEX.lock";

std::mutex gMutex;
std::string gPath = kLockPath;
int gHeld = -1;  // descriptor of the held lock file

// Opening never follows a link at the last component, never blocks on a FIFO and is not
// inherited by programs this process starts. An existing file is opened without O_CREAT, so
// that a file of another user in a sticky folder is still usable; a missing one is created
// exclusively, so nothing placed there in between is taken over.
constexpr int kOpenFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

int openLockFile(const std::string& path) {
  int fd = open(path.c_str(), kOpenFlags);
  if (fd < 0 && errno == ENOENT) {
    fd = open(path.c_str(), kOpenFlags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0)
      fchmod(fd, 0666);  // every user's processes share the lock, whatever the umask
    else if (errno == EEXIST)
      fd = open(path.c_str(), kOpenFlags);
  }
  return fd;
}

}  // namespace

const std::string& gpuLockPath() { return gPath; }

void setGpuLockPathForTest(const char* path) {
  std::lock_guard<std::mutex> lock(gMutex);
  gPath = path ? path : kLockPath;
}

int LockGpuFile(const std::string& path) {
  const int fd = openLockFile(path);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void AcquireGpuMutex(int value, int& result) {
  std::lock_guard<std::mutex> lock(gMutex);
  result = -1;
  if (value < 0 || gHeld >= 0) return;
  const int fd = LockGpuFile(gPath);
  if (fd < 0) return;
  gHeld = fd;
  result = value;
}

void ReleaseGpuMutex() {
  std::lock_guard<std::mutex> lock(gMutex);
  if (gHeld < 0) return;
  flock(gHeld, LOCK_UN);
  close(gHeld);
  gHeld = -1;
}
