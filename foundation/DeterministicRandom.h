#pragma once
#include <cstdint>
#include <random>

// The library's one random-number generator: the published 64-bit Mersenne Twister
// (MT19937-64), identical on every platform and compiler. World generation and the
// host's generators draw from it.
class DeterministicRandomWrapper {
public:
    explicit DeterministicRandomWrapper(uint64_t seed) : engine_(seed) {}

    uint64_t next() { return engine_(); }
    // The next draw modulo n. Content whose range is empty (n = 0) still takes its draw,
    // so the draws after it stay in step, and gets 0: the range's lower bound.
    uint64_t nextModulo(uint64_t n) {
        const uint64_t draw = engine_();
        return n == 0 ? 0 : draw % n;
    }
    // Restarts the sequence as from a new generator with that seed.
    void setSeed(uint64_t seed) { engine_.seed(seed); }

private:
    std::mt19937_64 engine_;
};
