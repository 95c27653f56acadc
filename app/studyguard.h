// The study file as the run read it: its size, modification time and a checksum of its
// contents, taken when the study is read and compared again before the post-processing reads
// it back, so that results are never written on a study that was replaced meanwhile. And the
// post-processing's read of the study made ahead, beside the engine.
#pragma once

#include <cstdint>
#include <future>
#include <string>

class StudyFingerprint {
 public:
  StudyFingerprint() = default;
  StudyFingerprint(const StudyFingerprint&) = delete;
  StudyFingerprint& operator=(const StudyFingerprint&) = delete;
  ~StudyFingerprint();

  // Takes the size and modification time of PATH now; its checksum is read on a thread of its
  // own, beside the work that follows.
  void take(const std::string& path);
  // Waits until the checksum of take() is read. A change made before then that keeps the size
  // and the time stamp is in that checksum; one that changes either is told all the same.
  void settle();
  // Empty when the study is still the one taken; otherwise what differs ("it is missing",
  // "its size", "its modification time", "its contents"). Empty when nothing was taken.
  // The comparison is with what take() found, however often it is made.
  std::string change();

 private:
  struct Stamp {
    bool exists = false;
    uint64_t device = 0, inode = 0;
    int64_t size = 0;
    int64_t mtimeNs = 0;
  };
  static Stamp stampOf(const std::string& path);
  // CRC-32 of the whole file; a file that cannot be read gives the error mark ~0.
  static uint64_t checksumOf(const std::string& path);

  std::string path_;
  Stamp stamp_;
  std::future<uint64_t> checksum_;
  uint64_t sum_ = 0;  // the checksum once read from checksum_
  bool taken_ = false;
};

// The study parsed for the post-processing on a thread of its own while the engine runs (the
// study-model library is idle then): the post-processing's open takes the model over when the
// file is still the one read, and reports what its parse reported; otherwise it reads the file
// itself.
class StudyReadAhead {
 public:
  StudyReadAhead() = default;
  StudyReadAhead(const StudyReadAhead&) = delete;
  StudyReadAhead& operator=(const StudyReadAhead&) = delete;
  ~StudyReadAhead() { finish(); }

  // Starts the read of PATH; the library must be closed and stay unused until finish().
  void start(const std::string& path);
  // Waits for the read to end (at once when none was started).
  void finish();

 private:
  std::string path_;
  std::future<int> read_;
};
