// Internals of the environment library shared with its tests.
#pragma once

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

// Re-entrant lock: a nested take by the owning thread neither enters nor leaves; only the
// outermost take of a thread releases (no nesting count).
class ZMutex {
 public:
  virtual ~ZMutex() = default;
  // True when this call entered the section (it must then call leave()).
  bool enter();
  void leave();
  bool heldByCaller() const { return ownerId_.load() == std::this_thread::get_id(); }

 private:
  std::mutex section_;
  std::atomic<pthread_t> ownerHandle_{};
  std::atomic<std::thread::id> ownerId_{};
};

// The library's lock, made on first use.
ZMutex& kvLock();

class kvLockGuard {
 public:
  kvLockGuard() : entered_(kvLock().enter()) {}
  ~kvLockGuard() {
    if (entered_) kvLock().leave();
  }
  kvLockGuard(const kvLockGuard&) = delete;
  kvLockGuard& operator=(const kvLockGuard&) = delete;

 private:
  bool entered_;
};

// %NAME% references replaced by the process environment's values (unknown ones stay as written).
std::string kvExpandReferences(const std::string& text);
// "%MY_DOCUMENTS%/" (or with a backslash) and what follows: the user's documents folder with
// the rest appended; whatever stood before the marker is dropped. Unchanged without a marker
// or when the folder cannot be had.
std::string kvExpandMyDocuments(const std::string& text);
// The user's home directory ($HOME), empty when unknown.
std::string kvHomeDir();

// Back to the state of a fresh process: tables, current row, build texts, release override,
// cached files.
void kvResetForTests();
