/*
 * Builds a configured FastNoiseLite from plain integer and float settings and derives the seeds
 * for such generators. noiseFromTemplate applies the settings one after another; a rejected value
 * is logged and skipped, so a generator is returned in either case. Its conditional parts ask the
 * generator, not the settings, which type is in force, and so must follow the type setters.
 */
#include "world/NoiseTemplate.h"

#include "foundation/Log.h"

FastNoiseLite noiseFromTemplate(const NoiseTemplateSettings& settings, NoiseTemplateUse use, const char* exportName) {
    FastNoiseLite noise;
    if (auto noiseType = FastNoiseLite::noiseTypeFromInt(settings.noiseType)) {
        // Also derives the 3-D transform from the noise type.
        noise.setNoiseType(*noiseType);
    } else {
        logError("{}: invalid noise type {}", exportName, settings.noiseType);
    }
    if (auto fractalType = FastNoiseLite::fractalTypeFromInt(settings.fractalType)) {
        noise.setFractalType(*fractalType);
    } else {
        logError("{}: invalid fractal type {}", exportName, settings.fractalType);
    }
    noise.setFrequency(settings.frequency);
    // Every octave costs a full sample in generation: a stray huge count would stall it.
    if (settings.octaves <= FastNoiseLite::MAX_OCTAVES) {
        noise.setFractalOctaves(settings.octaves);
    } else {
        logError("{}: octave count {} above {}", exportName, settings.octaves, FastNoiseLite::MAX_OCTAVES);
    }
    noise.setFractalLacunarity(settings.lacunarity);
    // Recomputes the fractal bounding with the octaves set above.
    noise.setFractalGain(settings.gain);
    // For biome layer data these two keep the library's defaults, whatever the settings hold.
    if (use == NoiseTemplateUse::NoiseChannel) {
        noise.setFractalWeightedStrength(settings.weightedStrength);
        noise.setFractalPingPongStrength(settings.pingPongStrength);
    }
    // If the noise type was rejected above, this tests the default type that remained.
    if (noise.noiseType() == FastNoiseLite::NoiseType::Cellular) {
        if (auto function = FastNoiseLite::cellularDistanceFunctionFromInt(settings.cellularDistanceFunction)) {
            noise.setCellularDistanceFunction(*function);
        } else {
            logError("{}: invalid cellular distance function {}", exportName, settings.cellularDistanceFunction);
        }
        if (auto returnType = FastNoiseLite::cellularReturnTypeFromInt(settings.cellularReturnType)) {
            noise.setCellularReturnType(*returnType);
        } else {
            logError("{}: invalid cellular return type {}", exportName, settings.cellularReturnType);
        }
        noise.setCellularJitter(settings.cellularJitter);
    }
    // Biome layer data never gets warp settings, even when its fractal type is the independent
    // domain warp.
    if (use == NoiseTemplateUse::NoiseChannel &&
        noise.fractalType() == FastNoiseLite::FractalType::DomainWarpIndependent) {
        if (auto warpType = FastNoiseLite::domainWarpTypeFromInt(settings.domainWarpType)) {
            // Also derives the warp's 3-D transform from the warp type.
            noise.setDomainWarpType(*warpType);
        } else {
            logError("{}: invalid domain warp type {}", exportName, settings.domainWarpType);
        }
        noise.setDomainWarpAmp(settings.domainWarpAmp);
    }
    return noise;
}

int32_t worldNoiseSeed(uint64_t worldSeed, uint32_t offset) {
    // Unsigned addition wraps where signed overflow would be undefined: a world seed of
    // 0x1FFFFFFFF with offset 2 gives 0xFFFFFFFF + 2 = 1. World seeds that differ only above bit
    // 31 give equal results.
    return static_cast<int32_t>(static_cast<uint32_t>(worldSeed) + offset);
}
