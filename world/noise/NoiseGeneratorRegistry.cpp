/*
 * Keeps the noise generators handed out by address in one process-wide table and turns their
 * samples into scaled integers. Creation, lookup and destruction pass straight to the table, while
 * scaledNoise works on a generator the caller has already looked up.
 */
#include "world/noise/NoiseGeneratorRegistry.h"

#include "foundation/HandleTable.h"
#include "world/noise/NoiseMath.h"

namespace {

// Host threads create, sample and destroy different generators at once; a sample checks
// its handle without a lock (HandleTable.h).
HandleTable<FastNoiseLite> generators;

}  // namespace

FastNoiseLite* createRegisteredNoiseGenerator() {
    return generators.create();
}

bool destroyRegisteredNoiseGenerator(void* handle) {
    return generators.destroy(handle);
}

FastNoiseLite* findRegisteredNoiseGenerator(void* handle) {
    return generators.find(handle);
}

// The product is cut toward zero, not floored: scale 10 with noise -0.37 gives -3.
int32_t scaledNoise(const FastNoiseLite& noise, int32_t x, int32_t y, int32_t scale) {
    float value = noise.getNoise(static_cast<float>(x), static_cast<float>(y));
    return noise_math::truncToInt32Saturating(static_cast<float>(scale) * value);
}

int32_t scaledNoise(const FastNoiseLite& noise, int32_t x, int32_t y, int32_t z, int32_t scale) {
    float value = noise.getNoise(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    return noise_math::truncToInt32Saturating(static_cast<float>(scale) * value);
}
