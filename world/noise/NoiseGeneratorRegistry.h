#pragma once
// The generators the host creates through the noise exports. The host owns them and names
// them by address; the registry lets every export refuse an address it never handed out
// or already took back, instead of using freed or foreign memory. Finding a generator
// takes no lock and destroyed generators' memory stays the registry's (HandleTable.h), so
// threads sampling their own generators never wait on each other.
#include <cstdint>

#include "world/noise/FastNoiseLite.h"

// A new generator with the default settings, registered; null when memory runs out.
FastNoiseLite* createRegisteredNoiseGenerator();
// Destroys a registered generator; false (and nothing changed) for an unknown address.
bool destroyRegisteredNoiseGenerator(void* handle);
// The registered generator at that address, or nullptr.
FastNoiseLite* findRegisteredNoiseGenerator(void* handle);

// trunc((float)scale * noise((float)x, (float)y[, (float)z])), saturating at the int32
// range (NaN gives 0).
int32_t scaledNoise(const FastNoiseLite& noise, int32_t x, int32_t y, int32_t scale);
int32_t scaledNoise(const FastNoiseLite& noise, int32_t x, int32_t y, int32_t z, int32_t scale);
