#pragma once
#include <bit>
#include <cstdint>

// The fold of every state hash: h = rotate-right(h + v, 7). Peers compare the result
// each tick, so every hash is built from this one step.
inline uint64_t hashFold(uint64_t hash, uint64_t value) {
    uint64_t sum = hash + value;
    return (sum >> 7) | (sum << 57);
}

// A signed word enters a hash sign-extended to 64 bits.
inline uint64_t signExtended(int64_t value) {
    return static_cast<uint64_t>(value);
}

// A float enters a hash as its bit pattern: -0 and each NaN stay apart, as peers compare.
inline uint64_t floatHashBits(float value) {
    return std::bit_cast<uint32_t>(value);
}
