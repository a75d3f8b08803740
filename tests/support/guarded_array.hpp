// An output buffer between two guard zones, so a test can tell exactly which bytes a call wrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quorbel::test_support {

// An output array of `count` elements between two guard zones of a known byte pattern.
template <typename T>
class GuardedArray {
 public:
  static constexpr size_t kGuard = 64;
  static constexpr uint8_t kPattern = 0xA5;

  explicit GuardedArray(size_t count) : count_(count), bytes_((count + 2 * kGuard) * sizeof(T)) {
    std::memset(bytes_.data(), kPattern, bytes_.size());
  }

  T* Data() { return reinterpret_cast<T*>(bytes_.data() + kGuard * sizeof(T)); }
  const T* Data() const { return reinterpret_cast<const T*>(bytes_.data() + kGuard * sizeof(T)); }
  size_t Count() const { return count_; }

  // The bytes of elements [from, count) and both guard zones still hold the pattern.
  bool UntouchedFrom(size_t from) const {
    const size_t start = (kGuard + from) * sizeof(T);
    return AllPattern(0, kGuard * sizeof(T)) && AllPattern(start, bytes_.size());
  }
  bool Untouched() const { return UntouchedFrom(0); }

  // The elements in [0, count) as raw bytes, for comparisons.
  std::vector<uint8_t> Contents() const {
    const uint8_t* begin = bytes_.data() + kGuard * sizeof(T);
    return {begin, begin + count_ * sizeof(T)};
  }
  // Every byte, guard zones included.
  const std::vector<uint8_t>& AllBytes() const { return bytes_; }

 private:
  bool AllPattern(size_t begin, size_t end) const {
    for (size_t i = begin; i < end; ++i) {
      if (bytes_[i] != kPattern) {
        return false;
      }
    }
    return true;
  }

  size_t count_;
  std::vector<uint8_t> bytes_;
};

}  // namespace quorbel::test_support
