// Whether a test can fail a call on an allocation that cannot be made (a closing over a canvas of
// 2^31 - 1 x 2^31 - 1 pixels). Under AddressSanitizer a failed operator new stops the process
// instead of throwing std::bad_alloc, whatever its options, so such tests are skipped there.
#pragma once

namespace quorbel::test_support {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAllocationsFailByThrowing = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAllocationsFailByThrowing = false;
#else
constexpr bool kAllocationsFailByThrowing = true;
#endif
#else
constexpr bool kAllocationsFailByThrowing = true;
#endif

}  // namespace quorbel::test_support
