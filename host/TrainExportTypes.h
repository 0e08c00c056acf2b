/*
 * Describes the train calls as plain function pointer types, plus the one record a train query
 * fills. The compiler cannot check these types against the library, so parameter order and widths
 * must match the exports exactly. Template ids and the ids of placed tracks, vehicles and trains
 * are all plain 64-bit integers, so swapping two of them, as in the append call, still compiles.
 * Points, offsets and boxes go as bare pointers with no length.
 */
#pragma once
// The signatures of the train exports the host calls: content, the network, vehicles and
// trains.
#include <cstdint>

namespace native {
using RegisterTrainTrackTemplateFn = void (*)(uint64_t id, const char* identifier, uint64_t secondaryId,
                                              const char* name, const char* thirdName, uint64_t slotCount,
                                              uint64_t trackParam2);
using AddTrainTrackVariantFn = void (*)(uint64_t trackId);
using SetTrainTrackConnectionFn = uint32_t (*)(uint64_t trackId, uint32_t variantIdx, uint32_t connectionIdx,
                                               const int32_t* pointA, const int32_t* pointB, uint32_t matchValue);
using AddTrainTrackBoxFn = void (*)(uint64_t trackId, uint32_t variantIdx, const int32_t* box);
using RegisterTrainVehicleTemplateFn = void (*)(uint64_t id, const char* identifier, uint64_t secondaryId,
                                                const char* name, const char* thirdName, uint64_t vehicleParam1,
                                                int64_t slotLength, uint64_t bogieSlotLength, uint64_t bogieEndOffset,
                                                uint64_t vehicleParam4);
using BotTrainStationFn = void (*)(uint64_t id, uint32_t stationKind, const int32_t* offset1, const int32_t* offset2);
using BotTrainStationTrackFn = void (*)(uint64_t id, uint64_t trackTemplateId);
using BotTrainStationTrackOrientationFn = void (*)(uint64_t id, uint32_t trackIdx, uint32_t variant,
                                                   uint32_t orientation);

using ConstructTracksFn = void (*)(uint64_t trackTemplateId, const int32_t* position, uint32_t orientationVariant);
using PlaceTrackVehicleFn = void (*)(uint64_t vehicleTemplateId, uint64_t trackId, uint8_t reversed);
using SetDesiredTrainSpeedFn = void (*)(uint64_t vehicleId, uint64_t speed, uint8_t forward);
using AppendTrackVehicleFn = uint8_t (*)(uint64_t vehicleTemplateId, uint64_t vehicleId, uint8_t atFront,
                                         uint8_t reversed);
using DecoupleTrainFn = void (*)(uint64_t vehicleId, uint32_t side);
using TrainIdFn = void (*)(uint64_t id);
// The caller provides this record and the query gets its address, so field order, widths and
// padding are part of the binary interface.
struct TrainQueryData {
    uint64_t trainId;
    // Sits at byte 8, after the 64-bit id; where that id is 8-byte aligned, four bytes of tail
    // padding bring the record to 16.
    uint32_t vehicleCount;
};
using QueryTrainDataFn = uint8_t (*)(uint64_t trainId, TrainQueryData* record);
}  // namespace native
