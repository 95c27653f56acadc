// Work arrays of the pre-processing passes in pages of their own, handed back to the system when
// they are released: arrays of tens of megabytes for a million tetrahedra would otherwise stay
// with the heap and add to the memory of the steps that follow. One of 2 MiB or more asks for
// huge pages, so that its first touch costs a fault per 2 MiB instead of one per 4 KiB.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <new>
#include <utility>

#include "shell/vekmem.h"

template <class T>
class WpWorkArray {
 public:
  WpWorkArray() = default;
  // n values, zero-filled.
  explicit WpWorkArray(size_t n) : bytes_(std::max<size_t>(n, 1) * sizeof(T)) {
    constexpr size_t kHuge = size_t{2} << 20;
    // A length of whole huge pages: the system places such a mapping on a huge-page boundary.
    if (bytes_ >= kHuge) bytes_ = (bytes_ + kHuge - 1) & ~(kHuge - 1);
    void* p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    if (bytes_ >= kHuge) vekHugePageHint(p, bytes_);
    data_ = static_cast<T*>(p);
    size_ = n;
  }
  WpWorkArray(WpWorkArray&& o) noexcept { *this = std::move(o); }
  WpWorkArray& operator=(WpWorkArray&& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    std::swap(bytes_, o.bytes_);
    return *this;
  }
  WpWorkArray(const WpWorkArray&) = delete;
  WpWorkArray& operator=(const WpWorkArray&) = delete;
  ~WpWorkArray() {
    if (data_) munmap(data_, bytes_);
  }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T* data() { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  T* data_ = nullptr;
  size_t size_ = 0;
  size_t bytes_ = 0;
};
