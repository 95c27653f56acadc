// A large temporary array in mapped pages of its own, which the system may back with huge pages:
// filling tens of megabytes then costs a few dozen page faults instead of thousands, and the
// pages go back to the system when the array is released instead of staying with the heap.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

// A block for std::free of `bytes` (not filled), whose pages the system may back with huge
// pages when it is large; null when it cannot be had.
inline void* wpHugeBlock(size_t bytes) {
  constexpr size_t kHuge = size_t{2} << 20;
  if (bytes < kHuge) return std::malloc(bytes ? bytes : 1);
  void* p = nullptr;
  if (posix_memalign(&p, kHuge, bytes) != 0) return nullptr;
#ifdef MADV_HUGEPAGE
  madvise(p, bytes & ~(kHuge - 1), MADV_HUGEPAGE);
#endif
  return p;
}

template <class T>
class WpWorkPages {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  WpWorkPages() = default;
  // n values, zero-filled; std::bad_alloc when the pages cannot be had.
  explicit WpWorkPages(size_t n) : size_(n) {
    if (n == 0) return;
    constexpr size_t kHuge = size_t{2} << 20;
    const size_t bytes = n * sizeof(T);
    // From a quarter of a huge page on: whole huge pages, and room to start on a boundary.
    const bool huge = bytes >= kHuge / 4;
    const size_t rounded = (bytes + kHuge - 1) & ~(kHuge - 1);
    mapped_ = huge ? rounded + kHuge : bytes;
    void* p = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    map_ = p;
    uintptr_t start = reinterpret_cast<uintptr_t>(p);
    if (huge) {
      start = (start + kHuge - 1) & ~uintptr_t{kHuge - 1};
#ifdef MADV_HUGEPAGE
      madvise(reinterpret_cast<void*>(start), rounded, MADV_HUGEPAGE);
#endif
    }
    data_ = reinterpret_cast<T*>(start);
  }
  WpWorkPages(WpWorkPages&& o) noexcept { swap(o); }
  WpWorkPages& operator=(WpWorkPages&& o) noexcept {
    swap(o);
    return *this;
  }
  WpWorkPages(const WpWorkPages&) = delete;
  WpWorkPages& operator=(const WpWorkPages&) = delete;
  ~WpWorkPages() {
    if (map_) munmap(map_, mapped_);
  }

  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  size_t size() const { return size_; }

 private:
  void swap(WpWorkPages& o) noexcept {
    std::swap(map_, o.map_);
    std::swap(mapped_, o.mapped_);
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
  }
  void* map_ = nullptr;
  size_t mapped_ = 0;
  T* data_ = nullptr;
  size_t size_ = 0;
};
