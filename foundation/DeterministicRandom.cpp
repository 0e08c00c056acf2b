#include "foundation/DeterministicRandom.h"

namespace {

constexpr size_t SHIFT_SIZE = 156;
constexpr uint64_t TWIST_MATRIX = 0xB5026F5AA96619E9ULL;
constexpr uint64_t UPPER_BITS = ~uint64_t{0} << 31;
constexpr uint64_t LOWER_BITS = ~UPPER_BITS;
constexpr uint64_t SEED_FACTOR = 6364136223846793005ULL;

// Without a branch on the low bit, so that the loops below run in vectors.
inline uint64_t twist(uint64_t word, uint64_t nextWord, uint64_t shifted) {
    const uint64_t y = (word & UPPER_BITS) | (nextWord & LOWER_BITS);
    return shifted ^ (y >> 1) ^ ((uint64_t{0} - (y & 1)) & TWIST_MATRIX);
}

inline uint64_t temper(uint64_t z) {
    z ^= (z >> 29) & 0x5555555555555555ULL;
    z ^= (z << 17) & 0x71D67FFFEDA60000ULL;
    z ^= (z << 37) & 0xFFF7EEE000000000ULL;
    return z ^ (z >> 43);
}

}  // namespace

void DeterministicRandomWrapper::setSeed(uint64_t seed) {
    state_[0] = seed;
    for (size_t i = 1; i < STATE_WORDS; ++i) {
        const uint64_t previous = state_[i - 1];
        state_[i] = (previous ^ (previous >> 62)) * SEED_FACTOR + i;
    }
    index_ = STATE_WORDS;
}

void DeterministicRandomWrapper::renew() {
    uint64_t* const state = state_.data();
    // Each word reads the next one before it is renewed and the one half a block on:
    // unrenewed in the first half, renewed in the second.
    for (size_t i = 0; i < STATE_WORDS - SHIFT_SIZE; ++i) {
        state[i] = twist(state[i], state[i + 1], state[i + SHIFT_SIZE]);
    }
    for (size_t i = STATE_WORDS - SHIFT_SIZE; i < STATE_WORDS - 1; ++i) {
        state[i] = twist(state[i], state[i + 1], state[i - (STATE_WORDS - SHIFT_SIZE)]);
    }
    state[STATE_WORDS - 1] = twist(state[STATE_WORDS - 1], state[0], state[SHIFT_SIZE - 1]);
    for (size_t i = 0; i < STATE_WORDS; ++i) {
        outputs_[i] = temper(state[i]);
    }
    index_ = 0;
}
