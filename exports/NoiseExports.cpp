/*
 * Lets the host create, configure, sample and destroy noise generators through opaque handles. A
 * handle comes from the registry's create call and is looked up again on every later call, so none
 * is used as a pointer here. Setters change the generator behind the handle in place, which means
 * that the samples taken afterwards follow the new settings. An unknown handle or a refused
 * setting is logged and changes nothing, and sampling then answers 0. Configure a generator before
 * sampling it, and drop the handle once it is destroyed.
 */
#include "exports/WorldExports.h"
#include "foundation/Log.h"
#include "world/noise/NoiseGeneratorRegistry.h"

namespace {

// The generator behind a handle; logs and gives nullptr for a handle the library did not
// hand out or already took back.
FastNoiseLite* generatorOf(NoiseGeneratorHandle handle, const char* exportName) {
    // The registry lookup is the validity check, so the exports below must go through here before
    // touching a generator. The export name is passed in so that the log line tells which host
    // call used the bad handle.
    FastNoiseLite* generator = findRegisteredNoiseGenerator(handle);
    if (generator == nullptr) {
        logError("{}: unknown noise generator", exportName);
    }
    return generator;
}

}  // namespace

// The registry keeps the new generator until the host hands the handle back to
// FastNoiseWrapper_destroyNoiseGenerator, so each create call needs its matching destroy.
NATIVE_EXPORT NoiseGeneratorHandle FastNoiseWrapper_createNoiseGenerator() {
    return createRegisteredNoiseGenerator();
}

// Destroying the same handle a second time is reported by the registry as unknown and only logged,
// provided the handle was not issued again in between.
NATIVE_EXPORT void FastNoiseWrapper_destroyNoiseGenerator(NoiseGeneratorHandle handle) {
    if (!destroyRegisteredNoiseGenerator(handle)) {
        logError("FastNoiseWrapper_destroyNoiseGenerator: unknown noise generator");
    }
}

NATIVE_EXPORT int32_t FastNoiseWrapper_getScaledNoiseXY(NoiseGeneratorHandle handle, int32_t x, int32_t y,
                                                        int32_t scale) {
    FastNoiseLite* generator = generatorOf(handle, "FastNoiseWrapper_getScaledNoiseXY");
    // The 0 for an unknown handle is a fallback value, not an error code; only the log line marks
    // the failure.
    return generator != nullptr ? scaledNoise(*generator, x, y, scale) : 0;
}

// Samples in three dimensions with the same handle rule and fallback as the XY export; the extra z
// argument selects the other scaledNoise overload.
NATIVE_EXPORT int32_t FastNoiseWrapper_getScaledNoiseXYZ(NoiseGeneratorHandle handle, int32_t x, int32_t y, int32_t z,
                                                         int32_t scale) {
    FastNoiseLite* generator = generatorOf(handle, "FastNoiseWrapper_getScaledNoiseXYZ");
    return generator != nullptr ? scaledNoise(*generator, x, y, z, scale) : 0;
}

NATIVE_EXPORT void FastNoiseWrapper_setSeed(NoiseGeneratorHandle handle, int32_t seed) {
    if (FastNoiseLite* generator = generatorOf(handle, "FastNoiseWrapper_setSeed")) {
        generator->setSeed(seed);
    }
}

NATIVE_EXPORT void FastNoiseWrapper_setNoiseType(NoiseGeneratorHandle handle, int32_t noiseType) {
    FastNoiseLite* generator = generatorOf(handle, "FastNoiseWrapper_setNoiseType");
    if (generator == nullptr) {
        return;
    }
    auto value = FastNoiseLite::noiseTypeFromInt(noiseType);
    // The integer is converted before anything is set, so a number without a matching noise type
    // leaves the generator with the type it had.
    if (!value) {
        logError("FastNoiseWrapper_setNoiseType: invalid noise type {}", noiseType);
        return;
    }
    generator->setNoiseType(*value);
}

NATIVE_EXPORT void FastNoiseWrapper_setFractalType(NoiseGeneratorHandle handle, int32_t fractalType) {
    FastNoiseLite* generator = generatorOf(handle, "FastNoiseWrapper_setFractalType");
    if (generator == nullptr) {
        return;
    }
    // Same pattern as the noise type: the setter is reached only with a converted value, and a
    // refused number keeps the previous fractal type.
    auto value = FastNoiseLite::fractalTypeFromInt(fractalType);
    if (!value) {
        logError("FastNoiseWrapper_setFractalType: invalid fractal type {}", fractalType);
        return;
    }
    generator->setFractalType(*value);
}

NATIVE_EXPORT void FastNoiseWrapper_setFrequency(NoiseGeneratorHandle handle, float frequency) {
    if (FastNoiseLite* generator = generatorOf(handle, "FastNoiseWrapper_setFrequency")) {
        generator->setFrequency(frequency);
    }
}

NATIVE_EXPORT void FastNoiseWrapper_setOctaves(NoiseGeneratorHandle handle, int32_t octaves) {
    FastNoiseLite* generator = generatorOf(handle, "FastNoiseWrapper_setOctaves");
    if (generator == nullptr) {
        return;
    }
    // MAX_OCTAVES itself is accepted and one more is refused. The count is not clamped: a refused
    // call keeps the octave count set before.
    if (octaves > FastNoiseLite::MAX_OCTAVES) {
        logError("FastNoiseWrapper_setOctaves: octave count {} above {}", octaves, FastNoiseLite::MAX_OCTAVES);
        return;
    }
    generator->setFractalOctaves(octaves);
}

NATIVE_EXPORT void FastNoiseWrapper_setLacunarity(NoiseGeneratorHandle handle, float lacunarity) {
    if (FastNoiseLite* generator = generatorOf(handle, "FastNoiseWrapper_setLacunarity")) {
        generator->setFractalLacunarity(lacunarity);
    }
}

NATIVE_EXPORT void FastNoiseWrapper_setWeightedStrength(NoiseGeneratorHandle handle, float weightedStrength) {
    if (FastNoiseLite* generator = generatorOf(handle, "FastNoiseWrapper_setWeightedStrength")) {
        generator->setFractalWeightedStrength(weightedStrength);
    }
}

NATIVE_EXPORT void FastNoiseWrapper_setFractalGain(NoiseGeneratorHandle handle, float gain) {
    if (FastNoiseLite* generator = generatorOf(handle, "FastNoiseWrapper_setFractalGain")) {
        generator->setFractalGain(gain);
    }
}

NATIVE_EXPORT void FastNoiseWrapper_setPingPongStrength(NoiseGeneratorHandle handle, float pingPongStrength) {
    if (FastNoiseLite* generator = generatorOf(handle, "FastNoiseWrapper_setPingPongStrength")) {
        generator->setFractalPingPongStrength(pingPongStrength);
    }
}

NATIVE_EXPORT void FastNoiseWrapper_setCellularDistanceFunction(NoiseGeneratorHandle handle, int32_t function) {
    FastNoiseLite* generator = generatorOf(handle, "FastNoiseWrapper_setCellularDistanceFunction");
    if (generator == nullptr) {
        return;
    }
    // The check sits between the host's raw integer and the enum, so the generator never receives
    // a distance function that the conversion did not recognise.
    auto value = FastNoiseLite::cellularDistanceFunctionFromInt(function);
    if (!value) {
        logError("FastNoiseWrapper_setCellularDistanceFunction: invalid distance function {}", function);
        return;
    }
    generator->setCellularDistanceFunction(*value);
}

NATIVE_EXPORT void FastNoiseWrapper_setCellularReturnType(NoiseGeneratorHandle handle, int32_t returnType) {
    FastNoiseLite* generator = generatorOf(handle, "FastNoiseWrapper_setCellularReturnType");
    if (generator == nullptr) {
        return;
    }
    // A refused return type leaves the distance function and jitter alone too, since each cellular
    // setting has its own setter.
    auto value = FastNoiseLite::cellularReturnTypeFromInt(returnType);
    if (!value) {
        logError("FastNoiseWrapper_setCellularReturnType: invalid return type {}", returnType);
        return;
    }
    generator->setCellularReturnType(*value);
}

NATIVE_EXPORT void FastNoiseWrapper_setCellularJitter(NoiseGeneratorHandle handle, float jitter) {
    if (FastNoiseLite* generator = generatorOf(handle, "FastNoiseWrapper_setCellularJitter")) {
        generator->setCellularJitter(jitter);
    }
}
