#pragma once
// Noise settings as content gives them: the noise of a biome layer's entry and the 19
// noise channels of world generation are configured from such a noise template.
#include <cstdint>

#include "world/noise/FastNoiseLite.h"

struct NoiseTemplateSettings {
    int32_t noiseType = 0;
    int32_t fractalType = 0;
    float frequency = 0.01f;
    int32_t octaves = 3;
    float lacunarity = 2.0f;
    float gain = 0.5f;
    // Channels only.
    float weightedStrength = 0.0f;
    float pingPongStrength = 2.0f;
    // Read only for cellular noise (type 2).
    int32_t cellularDistanceFunction = 1;
    int32_t cellularReturnType = 1;
    float cellularJitter = 1.0f;
    // Channels only, and only for fractal type 5.
    int32_t domainWarpType = 0;
    float domainWarpAmp = 1.0f;
};

enum class NoiseTemplateUse { BiomeLayerData, NoiseChannel };

// A generator at the library's defaults configured from the settings; the seed is left
// at its default for the caller. An enumeration value out of range or an octave count
// above FastNoiseLite::MAX_OCTAVES is logged as an error (naming the export) and that
// one setting keeps its default.
FastNoiseLite noiseFromTemplate(const NoiseTemplateSettings& settings, NoiseTemplateUse use, const char* exportName);

// The seed of a generator: the low 32 bits of the world seed plus an offset, wrapping.
int32_t worldNoiseSeed(uint64_t worldSeed, uint32_t offset);
