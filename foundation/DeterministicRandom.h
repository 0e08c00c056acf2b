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
    // Restarts the sequence as from a new generator with that seed.
    void setSeed(uint64_t seed) { engine_.seed(seed); }

private:
    std::mt19937_64 engine_;
};
