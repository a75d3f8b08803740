// An output array that ends where an inaccessible page begins, so the first write past its end
// faults at once instead of landing in a neighbouring allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace quorbel::test_support {

template <typename T>
class GuardPageArray {
 public:
  static constexpr uint8_t kPattern = 0xA5;

  // `count` elements, each byte holding kPattern, the last element's end at the guard page.
  explicit GuardPageArray(size_t count) : count_(count) {
    const size_t page = PageSize();
    const size_t bytes = count * sizeof(T);
    dataPages_ = (bytes + page - 1) / page * page;
    mappedBytes_ = dataPages_ + page;
#if defined(_WIN32)
    base_ = static_cast<uint8_t*>(
        VirtualAlloc(nullptr, mappedBytes_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old = 0;
    if (base_ == nullptr || !VirtualProtect(base_ + dataPages_, page, PAGE_NOACCESS, &old)) {
      throw std::bad_alloc();
    }
#else
    void* mapped =
        mmap(nullptr, mappedBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
      throw std::bad_alloc();
    }
    base_ = static_cast<uint8_t*>(mapped);
    if (mprotect(base_ + dataPages_, page, PROT_NONE) != 0) {
      munmap(base_, mappedBytes_);
      throw std::bad_alloc();
    }
#endif
    data_ = base_ + dataPages_ - bytes;
    std::memset(data_, kPattern, bytes);
  }
  ~GuardPageArray() {
#if defined(_WIN32)
    VirtualFree(base_, 0, MEM_RELEASE);
#else
    munmap(base_, mappedBytes_);
#endif
  }
  GuardPageArray(const GuardPageArray&) = delete;
  GuardPageArray& operator=(const GuardPageArray&) = delete;

  T* Data() {
    return reinterpret_cast<T*>(data_);
  }
  size_t Count() const {
    return count_;
  }

 private:
  static size_t PageSize() {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
  }

  size_t count_;
  size_t dataPages_ = 0;
  size_t mappedBytes_ = 0;
  uint8_t* base_ = nullptr;
  uint8_t* data_ = nullptr;
};

}  // namespace quorbel::test_support
