// Whether this test build runs under AddressSanitizer: it keeps freed memory in
// quarantine and makes code several times slower, so a test that measures the
// process's resident size, or that holds a server to a tight time limit, must
// know it.
#pragma once

namespace kv::test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif

}  // namespace kv::test
