#pragma once
#include <cstdint>

// Asks for the cache line that holds address, ahead of its use. GCC takes a function whose
// body only reads and prefetches for a pure one and drops every call to it whose result
// goes unused: a walk's prefetch stage that was not inlined vanished with its calls. The
// empty volatile statement gives every function that prefetches an effect of its own.
[[gnu::always_inline]] inline void prefetchLine(const void* address) {
    __builtin_prefetch(address);
    asm volatile("");
}

// The same for a line about to be written.
[[gnu::always_inline]] inline void prefetchLineForWriting(const void* address) {
    __builtin_prefetch(address, 1);
    asm volatile("");
}

// The lines that hold any of the bytes from begin to end.
[[gnu::always_inline]] inline void prefetchLinesBetween(const void* begin, const void* end) {
    constexpr uintptr_t LINE_BYTES = 64;
    const uintptr_t last = reinterpret_cast<uintptr_t>(end);
    for (uintptr_t line = reinterpret_cast<uintptr_t>(begin) & ~(LINE_BYTES - 1); line < last; line += LINE_BYTES) {
        prefetchLine(reinterpret_cast<const void*>(line));
    }
}
