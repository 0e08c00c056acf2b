#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// The library's one random-number generator: the published 64-bit Mersenne Twister
// (MT19937-64), identical on every platform and compiler. World generation and the
// host's generators draw from it.
//
// Its own implementation, the outputs those of std::mt19937_64 for every seed: the state
// is renewed and tempered a whole block at a time, in loops the compiler runs in
// vectors, so that a draw is a load.
class DeterministicRandomWrapper {
public:
    explicit DeterministicRandomWrapper(uint64_t seed) { setSeed(seed); }

    uint64_t next() {
        if (index_ == STATE_WORDS) {
            renew();
        }
        return outputs_[index_++];
    }
    // The next draw modulo n. Content whose range is empty (n = 0) still takes its draw,
    // so the draws after it stay in step, and gets 0: the range's lower bound.
    uint64_t nextModulo(uint64_t n) {
        const uint64_t draw = next();
        return n == 0 ? 0 : draw % n;
    }
    // Restarts the sequence as from a new generator with that seed.
    void setSeed(uint64_t seed);

private:
    static constexpr size_t STATE_WORDS = 312;

    // The next block of state and its tempered outputs.
    void renew();

    std::array<uint64_t, STATE_WORDS> state_;
    std::array<uint64_t, STATE_WORDS> outputs_;
    size_t index_ = STATE_WORDS;
};
