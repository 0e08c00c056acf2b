#pragma once
// Whether this build runs under AddressSanitizer (VORLUND_ADDRESS_SANITIZER defined, for
// what must be left out of the build otherwise): storage that keeps objects in slots of its
// own hands them to the heap instead, or poisons its free slots, so that one used after it
// went is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define VORLUND_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORLUND_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef VORLUND_ADDRESS_SANITIZER
inline constexpr bool UNDER_ADDRESS_SANITIZER = true;
#else
inline constexpr bool UNDER_ADDRESS_SANITIZER = false;
#endif
