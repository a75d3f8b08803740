// A buffer of bytes that is all zero when it is handed out, taken from the system so that pages
// never written are never touched.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorbel {

class ZeroedBytes {
 public:
  ZeroedBytes() = default;
  ZeroedBytes(const ZeroedBytes&) = delete;
  ZeroedBytes& operator=(const ZeroedBytes&) = delete;
  ~ZeroedBytes() { Release(); }

  // Replaces the buffer with one of at least `bytes` bytes, all zero; the old contents are lost.
  // Asks for `preferred` bytes first and for `bytes` when that fails; std::bad_alloc when both
  // fail, leaving no buffer. A large buffer is mapped from the system, so that pages never written
  // are never touched; with `hugePages`, transparent huge pages are asked for where the system
  // offers them: a window whose rows lie a page or more apart then faults in and looks up a few
  // large pages instead of a page per row, at the cost of resident memory up to the huge pages it
  // touches. Ask for them only where the buffer's use touches most of its small pages anyway.
  void Replace(size_t bytes, size_t preferred, bool hugePages);

  // Whether a buffer of `bytes` bytes is a fresh mapping from the system, whose pages cost a
  // fault each on first touch (and nothing before), rather than memory the allocator reuses.
  static bool IsFreshMapping(size_t bytes);

  // Whether a buffer of `bytes` bytes is too large for the allocator to keep from call to call
  // (glibc's largest mmap threshold, 32 MiB), so that every call's buffer would be a fresh mapping
  // of small pages, each faulted in and cleared on first touch. A pass that writes such a buffer
  // whole takes it from Replace with huge pages instead: the system's clearing of each huge page
  // costs about what writing it does, and one fault stands for 512 small ones.
  static bool IsNeverReused(size_t bytes);

  uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }

 private:
  // Takes `bytes` zeroed bytes; false when the system refuses.
  bool Take(size_t bytes, bool hugePages);
  void Release();

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  bool mapped_ = false;  // from the system's page mapping instead of calloc
};

}  // namespace quorbel
