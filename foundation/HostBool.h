#pragma once
#include <cstdint>

// Booleans from the host arrive as integers and count as true only when their low
// byte is exactly 1. Exports take them as HostBool, never as C++ bool, so a stray
// value such as 2 cannot become "true" through an implicit conversion.
using HostBool = uint32_t;

inline bool hostBool(HostBool value) {
    return (value & 0xFFu) == 1u;
}
