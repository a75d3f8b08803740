#include "semantic_seg/zeroed_bytes.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace quorbel {
namespace {

#if defined(__linux__)
// From this size on a buffer is mapped: calloc may hand back memory freed before, which it then
// clears in full, while a fresh mapping is zero and costs only the pages written. Below it, calloc
// reuses memory without faults, which suits the small windows of most regions.
constexpr size_t kMappedBytes = size_t{4} << 20;
// Mapped buffers are rounded up to whole huge pages.
constexpr size_t kHugePage = size_t{2} << 20;
#endif

}  // namespace

void ZeroedBytes::Replace(size_t bytes, size_t preferred, bool hugePages) {
  Release();
  if (Take(std::max(bytes, preferred), hugePages) || Take(bytes, hugePages)) {
    return;
  }
  throw std::bad_alloc();
}

bool ZeroedBytes::IsFreshMapping([[maybe_unused]] size_t bytes) {
#if defined(__linux__)
  return bytes >= kMappedBytes;
#else
  return false;
#endif
}

bool ZeroedBytes::IsNeverReused(size_t bytes) {
  constexpr size_t kLargestReused = size_t{32} << 20;
  return bytes >= kLargestReused && IsFreshMapping(bytes);
}

bool ZeroedBytes::Take(size_t bytes, [[maybe_unused]] bool hugePages) {
#if defined(__linux__)
  if (IsFreshMapping(bytes)) {
    if (bytes > std::numeric_limits<size_t>::max() - kHugePage) {
      return false;
    }
    const size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* const pages =
        mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) {
      return false;
    }
    if (hugePages) {
      // Advice only: a system without huge pages refuses it and the buffer works the same.
      static_cast<void>(madvise(pages, length, MADV_HUGEPAGE));
    }
    data_ = static_cast<uint8_t*>(pages);
    size_ = length;
    mapped_ = true;
    return true;
  }
#endif
  data_ = static_cast<uint8_t*>(std::calloc(bytes, 1));
  size_ = data_ != nullptr ? bytes : 0;
  mapped_ = false;
  return data_ != nullptr;
}

void ZeroedBytes::Release() {
#if defined(__linux__)
  if (mapped_) {
    munmap(data_, size_);
  } else {
    std::free(data_);
  }
#else
  std::free(data_);
#endif
  data_ = nullptr;
  size_ = 0;
  mapped_ = false;
}

}  // namespace quorbel
