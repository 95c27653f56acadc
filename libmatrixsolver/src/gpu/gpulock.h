// The machine-wide GPU lock that keeps a second process off the GPU: an exclusive advisory
// lock (flock) on one lock file, held from a successful acquire until the release or the end
// of the process; the kernel drops it when the holder dies.
#pragma once

#include <string>

// The lock file: "/tmp/ZK_GPU_MUTEX.lock" unless a test set another (null restores it).
const std::string& gpuLockPath();
void setGpuLockPathForTest(const char* path);

// Opens the lock file at path (created with mode 0666 when missing, never unlinked; a symbolic
// link or anything but a regular file is refused) and takes its exclusive lock without
// waiting: the open descriptor, or -1 when the lock is held elsewhere or the file cannot be
// used.
int LockGpuFile(const std::string& path);

// value >= 0: result = value when this process now holds the lock, -1 when another holder
// (another process, or this one already) has it or the file cannot be used; value < 0: -1.
void AcquireGpuMutex(int value, int& result);
// Drops the lock when this process holds it.
void ReleaseGpuMutex();
