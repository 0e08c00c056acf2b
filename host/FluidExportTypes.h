#pragma once
// The signatures of the fluid exports the host calls: the debug fill of a pipe and the
// debug read of a fluid box, the polling records of pumps and tanks, the handheld read,
// the segment preview, the liquid-cell answer and the modular tank's template data.
#include <cstdint>

namespace native {
using DebugFillPipeFn = void (*)(uint64_t entityId, uint64_t elementTemplateId);
using FluidBoxDbgDataFn = void (*)(uint64_t entityId, uint32_t boxIdx, float* fillPercent, float* litres,
                                   float* flowValues);
using PollingRecordFn = uint8_t (*)(uint64_t entityId, void* record);
using HandheldDataFn = uint8_t (*)(uint64_t entityId, uint64_t* firstElementId, float* firstLitres,
                                   int32_t* otherElementCount, float* otherLitres, int32_t* segmentElementCount,
                                   uint64_t* segmentElement1, uint64_t* segmentElement2);
using SegmentPreviewFn = void (*)(uint64_t entityId, uint64_t* ids, int32_t capacity, int32_t* idsWritten,
                                  int32_t* segmentSize);
using LiquidCellFn = uint8_t (*)(uint64_t chunkId, uint64_t blockIdx, uint8_t* liquidIdx, uint8_t* amount);
using RegisterLiquidCellFn = void (*)(LiquidCellFn callback);
// What a tank's polling record holds: its element's running index and its litres.
struct TankRecord {
    uint8_t isEnabled;
    uint8_t isMissingFoundation;
    uint8_t unused[2];
    uint16_t zero;
    uint16_t elementRunningIdx;
    float content_l;
};
using BotModularFluidTankFn = void (*)(uint64_t id, float baseCapacity_l, uint64_t towerModuleId, uint64_t topModuleId,
                                       float capacityPerTower_l);
}  // namespace native
