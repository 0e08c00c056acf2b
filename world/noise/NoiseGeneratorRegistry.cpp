#include "world/noise/NoiseGeneratorRegistry.h"

#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>

#include "world/noise/NoiseMath.h"

namespace {

// Host threads may create, sample and destroy different generators at once; lookups
// share the lock, creation and destruction take it alone.
std::shared_mutex registryMutex;
std::set<FastNoiseLite*> liveGenerators;

}  // namespace

FastNoiseLite* createRegisteredNoiseGenerator() {
    auto generator = std::make_unique<FastNoiseLite>();
    std::unique_lock lock(registryMutex);
    liveGenerators.insert(generator.get());
    return generator.release();
}

bool destroyRegisteredNoiseGenerator(void* handle) {
    // The address is only compared until the registry has vouched for it.
    auto* generator = static_cast<FastNoiseLite*>(handle);
    {
        std::unique_lock lock(registryMutex);
        if (liveGenerators.erase(generator) == 0) {
            return false;
        }
    }
    delete generator;
    return true;
}

FastNoiseLite* findRegisteredNoiseGenerator(void* handle) {
    auto* generator = static_cast<FastNoiseLite*>(handle);
    std::shared_lock lock(registryMutex);
    return liveGenerators.count(generator) != 0 ? generator : nullptr;
}

int32_t scaledNoise(const FastNoiseLite& noise, int32_t x, int32_t y, int32_t scale) {
    float value = noise.getNoise(static_cast<float>(x), static_cast<float>(y));
    return noise_math::truncToInt32Saturating(static_cast<float>(scale) * value);
}

int32_t scaledNoise(const FastNoiseLite& noise, int32_t x, int32_t y, int32_t z, int32_t scale) {
    float value = noise.getNoise(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    return noise_math::truncToInt32Saturating(static_cast<float>(scale) * value);
}
