#pragma once
// The world's C interface: noise generators and long chunks for the host.
#include <cstdint>

#include "foundation/Callbacks.h"
#include "foundation/exports/Export.h"
#include "world/LongChunkSystem.h"

// A noise generator lent to the host, named by its address until it is destroyed.
using NoiseGeneratorHandle = void*;

NATIVE_EXPORT NoiseGeneratorHandle FastNoiseWrapper_createNoiseGenerator();
NATIVE_EXPORT void FastNoiseWrapper_destroyNoiseGenerator(NoiseGeneratorHandle handle);
NATIVE_EXPORT int32_t FastNoiseWrapper_getScaledNoiseXY(NoiseGeneratorHandle handle, int32_t x, int32_t y,
                                                        int32_t scale);
NATIVE_EXPORT int32_t FastNoiseWrapper_getScaledNoiseXYZ(NoiseGeneratorHandle handle, int32_t x, int32_t y, int32_t z,
                                                         int32_t scale);
NATIVE_EXPORT void FastNoiseWrapper_setSeed(NoiseGeneratorHandle handle, int32_t seed);
NATIVE_EXPORT void FastNoiseWrapper_setNoiseType(NoiseGeneratorHandle handle, int32_t noiseType);
NATIVE_EXPORT void FastNoiseWrapper_setFractalType(NoiseGeneratorHandle handle, int32_t fractalType);
NATIVE_EXPORT void FastNoiseWrapper_setFrequency(NoiseGeneratorHandle handle, float frequency);
NATIVE_EXPORT void FastNoiseWrapper_setOctaves(NoiseGeneratorHandle handle, int32_t octaves);
NATIVE_EXPORT void FastNoiseWrapper_setLacunarity(NoiseGeneratorHandle handle, float lacunarity);
NATIVE_EXPORT void FastNoiseWrapper_setWeightedStrength(NoiseGeneratorHandle handle, float weightedStrength);
NATIVE_EXPORT void FastNoiseWrapper_setFractalGain(NoiseGeneratorHandle handle, float gain);
NATIVE_EXPORT void FastNoiseWrapper_setPingPongStrength(NoiseGeneratorHandle handle, float pingPongStrength);
NATIVE_EXPORT void FastNoiseWrapper_setCellularDistanceFunction(NoiseGeneratorHandle handle, int32_t function);
NATIVE_EXPORT void FastNoiseWrapper_setCellularReturnType(NoiseGeneratorHandle handle, int32_t returnType);
NATIVE_EXPORT void FastNoiseWrapper_setCellularJitter(NoiseGeneratorHandle handle, float jitter);

// Long chunks: 256 x 256-block cells holding planned world entities, read and added by
// the host. The entity record is the host's 88-byte layout.
NATIVE_EXPORT void LongChunkSystem_validateEntityStructSize(uint64_t size);
NATIVE_EXPORT int64_t LongChunkSystem_getEntityCountForLongChunk(uint64_t longChunkId);
NATIVE_EXPORT LongChunkEntityData LongChunkSystem_getEntityInLongChunkByIdx(uint64_t longChunkId, int32_t entityIdx);
NATIVE_EXPORT void LongChunkSystem_registerEntity(uint64_t longChunkId, const LongChunkEntityData* entity);
NATIVE_EXPORT void LongChunkSystem_registerLongChunkGenerateEntitiesCB(LongChunkGenerateEntitiesCallback callback);
NATIVE_EXPORT void LongChunkSystem_registerLongChunkAddedToSimCB(LongChunkAddedToSimCallback callback);
NATIVE_EXPORT void LongChunkSystem_registerDestroyEntityCB(LongChunkDestroyEntityCallback callback);
// Makes sure the long chunk of a chunk exists and is planned; the generation loop calls
// it on the simulation thread before it queues the chunk's job.
NATIVE_EXPORT void chunks_createLongChunkThatOverlapsRegularChunk(uint64_t chunkIdx);
