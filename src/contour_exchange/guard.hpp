// The one catch-all boundary that every exported function runs its body under, and the argument
// checks that bodies make before they touch caller memory.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <utility>

namespace quorbel {

// Raised for a null pointer where the call has to read or write through it.
class NullArgumentError : public std::invalid_argument {
 public:
  explicit NullArgumentError(const char* argument) : std::invalid_argument(argument) {}
};

// Runs `body` and returns its result; any exception at all (OpenCV errors, allocation failures,
// length errors, null arguments) becomes false, so nothing escapes through the C interface.
template <typename Body>
bool RunGuarded(Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    return false;
  }
}

// A record the call always reads or writes.
inline void RequireRecord(const void* record, const char* argument) {
  if (record == nullptr) {
    throw NullArgumentError(argument);
  }
}

// An array of `count` entries: it must exist whenever there is something to read or write.
inline void RequireArray(const void* array, int64_t count, const char* argument) {
  if (array == nullptr && count > 0) {
    throw NullArgumentError(argument);
  }
}

// A capacity from the interface: a negative one fails the call before anything is written.
inline void RequireCapacity(int32_t capacity) {
  if (capacity < 0) {
    throw std::invalid_argument("negative capacity");
  }
}

// Whether a count of points or entries can be reported through an int32 of the interface.
constexpr bool FitsInterfaceCount(int64_t count) {
  return count >= 0 && count <= INT32_MAX;
}

// A one-byte flag from the interface: any non-zero byte means true.
constexpr bool IsSet(uint8_t flag) {
  return flag != 0;
}

}  // namespace quorbel
