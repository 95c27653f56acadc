/*
 * Tells whether a study file has changed since its fingerprint was taken, and runs a read-ahead of
 * a study on another thread. take() stamps the file at once and starts its checksum in the
 * background; change() waits for that sum, then compares a fresh stamp and, only if that matches,
 * a fresh checksum.
 */
#include "studyguard.h"

#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <vector>

#include "udm/udmread.h"

StudyFingerprint::~StudyFingerprint() {
  if (checksum_.valid()) checksum_.wait();
}

StudyFingerprint::Stamp StudyFingerprint::stampOf(const std::string& path) {
  Stamp s;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return s;
  s.exists = true;
  s.device = static_cast<uint64_t>(st.st_dev);
  s.inode = static_cast<uint64_t>(st.st_ino);
  s.size = static_cast<int64_t>(st.st_size);
  s.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return s;
}

uint64_t StudyFingerprint::checksumOf(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  // A CRC fills only the low 32 bits, so all 64 bits set cannot be a real sum.
  if (!f) return ~uint64_t{0};
  std::vector<unsigned char> buf(1 << 20);
  uLong crc = crc32(0L, Z_NULL, 0);
  size_t n = 0;
  while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0)
    crc = crc32(crc, buf.data(), static_cast<uInt>(n));
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  return failed ? ~uint64_t{0} : static_cast<uint64_t>(crc);
}

void StudyFingerprint::take(const std::string& path) {
  if (checksum_.valid()) checksum_.wait();
  path_ = path;
  stamp_ = stampOf(path);
  checksum_ = std::async(std::launch::async, checksumOf, path);
  taken_ = true;
}

void StudyFingerprint::settle() {
  // get() empties the future, so a second call leaves sum_ as it is.
  if (checksum_.valid()) sum_ = checksum_.get();
}

std::string StudyFingerprint::change() {
  if (!taken_) return {};
  settle();
  const Stamp now = stampOf(path_);
  std::string what;
  // Cheapest tests first: the file is read again only when size, time, inode and device all agree.
  if (!now.exists) what = "it is missing";
  else if (now.size != stamp_.size) what = "its size";
  else if (now.mtimeNs != stamp_.mtimeNs || now.inode != stamp_.inode ||
           now.device != stamp_.device)
    what = "its modification time";
  else if (checksumOf(path_) != sum_)
    what = "its contents";
  return what;
}

void StudyReadAhead::start(const std::string& path) {
  // The running task reads path_ through this, so it must end before path_ is assigned.
  finish();
  path_ = path;
  read_ = std::async(std::launch::async, [this] { return udmReadAhead(path_.c_str()); });
}

void StudyReadAhead::finish() {
  if (read_.valid()) read_.get();
}
