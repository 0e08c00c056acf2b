#pragma once
// The signatures of the exports the host's upgrade and dynamite play calls.
#include <cstdint>

namespace native {
using BotWorldDecorFn = void (*)(uint64_t id, uint32_t isDebris, uint32_t spawnsVisualWhenBlownUp,
                                 uint32_t needsPlantableGround, int32_t growthTimeSeconds, float growthScaleOffset,
                                 uint64_t decorItemId);
using ConveyorSystemUpgradeHandlerFn = void (*)(uint64_t conveyorEntityId, int32_t mode, uint64_t newTemplateId,
                                                uint8_t* hasItems, int32_t* nonFixedTotal, int32_t* fixedTotal,
                                                int32_t* nonFixedMissing, int32_t* fixedMissing, uint8_t* enough);
using ProcessUpgradeEventFn = void (*)(uint64_t characterNameHash, uint64_t itemTemplateId, int32_t variantIdx,
                                       uint64_t targetEntityId, uint64_t upgradeMode);
using DynamiteStepFn = void (*)();
using ProcessDynamiteExplosionFn = void (*)(const int32_t* centre, uint32_t radius, int32_t visualEffects,
                                            void* blastVector);
using EntityExistsFn = uint8_t (*)(uint64_t entityId);
}  // namespace native
