#pragma once
// The train system's content: track pieces with their orientation variants, and the
// vehicles that run on them.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Geometry.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/TemplateHeader.h"

// Points on the sampled path through a track piece, one per ten-thousandth of its length.
constexpr int32_t TRACK_PATH_POINT_COUNT = 40000;

// pointA is the block the connection sits on, pointB the block it leads into, both local
// to the piece; two connections link when they face each other with equal match values.
struct TrackConnection {
    Int3 pointA{};
    Int3 pointB{};
    uint32_t matchValue = 0;
};

struct TrackOrientationVariant {
    std::array<TrackConnection, 2> connections{};
    std::vector<TemplateAABB> vec_aabbs;
    // Through the middle of a 4-block piece, 0.5 above its floor: along z for the first
    // variant, along x for every later one.
    std::vector<Float3> vec_pathPoints;
};

struct TrainTrackTemplate : TemplateHeader {
    std::string thirdName;
    // The slots of one piece.
    uint64_t slotCount = 0;
    std::vector<TrackOrientationVariant> vec_orientationVariants;
    uint64_t trackParam2 = 0;

    // Appends the next variant with zeroed connections and its sampled path.
    void addOrientationVariant();
};

struct TrainVehicleTemplate : TemplateHeader {
    std::string thirdName;
    uint64_t vehicleParam1 = 0;
    // Odd; an even length is logged and kept.
    int64_t slotLength = 0;
    // The slots of one bogie, and its distance from the vehicle's end.
    int64_t bogieSlotLength = 0;
    int64_t bogieEndOffset = 0;
    uint64_t vehicleParam4 = 0;
};
