/*
 * Answers questions about power lines for a caller that speaks only ids, raw pointers and byte
 * results. Each export finds its building or line through the building manager, checks the
 * pointers it was given, lets the power code compute, and copies the result out as x, y, z
 * triples. The result 0 covers both a failed lookup and a negative answer. Block lists are cut to
 * the caller's capacity, while the preview points are delivered whole or not at all.
 */
#include <algorithm>

#include "buildings/BuildingManager.h"
#include "entities/BuildableEntity.h"
#include "exports/BuildingManagerExports.h"
#include "exports/ExportChecks.h"
#include "foundation/Log.h"
#include "power/PoleGridManager.h"
#include "power/PowerLine.h"
#include "power/PowerLineTool.h"
#include "templates/BuildableObjectTemplate.h"

namespace {

// A registered building that uses a pole grid, or null.
BuildableEntity* poleGridBuilding(BuildingManager& manager, uint64_t entityId) {
    BuildableEntity* entity = manager.getEntityById(entityId);
    // The template is read only after the null test. A building without a pole grid is treated
    // like an unknown id, so callers need a single null check.
    return entity != nullptr && entity->buildableObjectTemplate->hasPoleGridManager ? entity : nullptr;
}

void writeBlock(int32_t* out, const Int3& block) {
    out[0] = block.x;
    out[1] = block.y;
    out[2] = block.z;
}

// The first count of the blocks into the caller's array; a negative capacity takes none.
int32_t copyBlocks(const std::vector<Int3>& blocks, int32_t* out, int32_t capacity) {
    // With 5 blocks, capacity 3 gives 3, capacity 8 gives 5 and capacity -1 gives 0. With a result
    // of 0 the loop never touches out, which may then be null.
    const int32_t count = std::min(std::max(capacity, 0), static_cast<int32_t>(blocks.size()));
    for (int32_t i = 0; i < count; ++i) {
        // Capacity counts blocks, not integers: block 2 fills out[6] to out[8], so the caller's
        // array needs three integers per block of capacity.
        writeBlock(out + 3 * i, blocks[static_cast<size_t>(i)]);
    }
    return count;
}

PowerLine* registeredPowerLine(const char* exportName, uint64_t lineId) {
    BuildingManager* manager = buildingManagerForExport(exportName);
    if (manager == nullptr) {
        return nullptr;
    }
    // Looked up with find, so asking for an unknown id adds no entry to the map.
    const auto found = manager->map_powerLines.find(lineId);
    return found != manager->map_powerLines.end() ? found->second : nullptr;
}

}  // namespace

// A result of 0 does not mean the outputs are untouched. When the spline was built but the path
// fails validation, blocks and count are already filled in; after a bad argument or a spline that
// could not be built, they keep their old values.
NATIVE_EXPORT uint8_t buildingManager_powerlineHandheld_generateSplineAndValidate(
    const int32_t* anchorA, const int32_t* anchorB, uint64_t entityId1, uint64_t entityId2, int32_t* blockedIdx,
    int32_t* blocks, int32_t capacity, int32_t* count) {
    const char* name = "buildingManager_powerlineHandheld_generateSplineAndValidate";
    BuildingManager* manager = buildingManagerForExport(name);
    // The blocks array is required only for a positive capacity, so a caller that wants just the
    // validation may pass null with capacity 0. The anchors are read further down and have to be
    // checked here first.
    if (manager == nullptr || !pointersGiven(name, {anchorA, anchorB, blockedIdx, count}, "argument") ||
        (capacity > 0 && !outputBufferGiven(name, blocks))) {
        return 0;
    }
    PowerLineSpline spline;
    if (!powerLine_buildSpline(Int3{anchorA[0], anchorA[1], anchorA[2]}, Int3{anchorB[0], anchorB[1], anchorB[2]},
                               spline)) {
        return 0;
    }
    // Too small an array is a warning, not a failure. With 10 blocks and capacity 4, four are
    // copied and count becomes 4, yet all 10 are validated below. The comparison is made in signed
    // 64 bits, because a capacity of -1 compared with the unsigned size would turn into a huge
    // number and hide the shortage.
    if (static_cast<int64_t>(spline.vec_blockPositions.size()) > capacity) {
        logWarning("buildingManager_powerlineHandheld_generateSplineAndValidate: array too small");
    }
    *count = copyBlocks(spline.vec_blockPositions, blocks, capacity);
    return manager->validatePowerLinePath(spline.vec_blockPositions, entityId1, entityId2, blockedIdx) ? 1 : 0;
}

NATIVE_EXPORT uint8_t buildingManager_powerlineHandheld_generateSplinePreview(const float* pointA,
                                                                            const float* pointB, float* points,
                                                                            int32_t capacity, int32_t* count) {
    const char* name = "buildingManager_powerlineHandheld_generateSplinePreview";
    // The manager is only required to exist; the spline is computed from the two points alone.
    if (buildingManagerForExport(name) == nullptr || !pointersGiven(name, {pointA, pointB, count}, "argument")) {
        return 0;
    }
    PowerLineSpline spline;
    // Float3 end points here, where the validating export passes Int3 blocks to the function of
    // the same name.
    if (!powerLine_buildSpline(Float3{pointA[0], pointA[1], pointA[2]}, Float3{pointB[0], pointB[1], pointB[2]},
                               spline)) {
        return 0;
    }
    // All or nothing: with 20 points and capacity 16 the answer is 0 and neither points nor count
    // is written. The signed comparison also refuses a negative capacity, even for an empty
    // spline.
    if (static_cast<int64_t>(spline.vec_points.size()) > capacity || !outputBufferGiven(name, points)) {
        return 0;
    }
    for (size_t i = 0; i < spline.vec_points.size(); ++i) {
        points[3 * i] = spline.vec_points[i].x;
        points[3 * i + 1] = spline.vec_points[i].y;
        points[3 * i + 2] = spline.vec_points[i].z;
    }
    *count = static_cast<int32_t>(spline.vec_points.size());
    return 1;
}

NATIVE_EXPORT uint8_t buildingManager_powerlineHandheld_getPgmConnectionData(uint64_t entityId, int32_t* lineCount,
                                                                           int32_t* internalConnectionCount) {
    const char* name = "buildingManager_powerlineHandheld_getPgmConnectionData";
    BuildingManager* manager = buildingManagerForExport(name);
    // A missing manager, an unknown id, a building without a pole grid and a null getPGM all end
    // as a null consumer, so the one test below covers them.
    BuildableEntity* entity = manager != nullptr ? poleGridBuilding(*manager, entityId) : nullptr;
    PoleGridConsumer* consumer = entity != nullptr ? entity->getPGM() : nullptr;
    if (consumer == nullptr || !pointersGiven(name, {lineCount, internalConnectionCount}, "count")) {
        return 0;
    }
    const PoleGridManager* pgm = PoleGridManager::of(consumer);
    *lineCount = static_cast<int32_t>(pgm->map_powerLines.size());
    *internalConnectionCount = pgm->internalConnectionCount;
    return 1;
}

NATIVE_EXPORT uint8_t buildingManager_powerlineHandheld_checkIfAlreadyConnected(uint64_t entityId1,
                                                                              uint64_t entityId2) {
    BuildingManager* manager = buildingManagerForExport("buildingManager_powerlineHandheld_checkIfAlreadyConnected");
    BuildableEntity* first = manager != nullptr ? poleGridBuilding(*manager, entityId1) : nullptr;
    BuildableEntity* second = manager != nullptr ? poleGridBuilding(*manager, entityId2) : nullptr;
    // The value 0 also stands for an id that names no pole grid building, so it does not prove
    // that two existing buildings are unconnected.
    return first != nullptr && second != nullptr && powerLine_isConnectedTo(*first, *second) ? 1 : 0;
}

NATIVE_EXPORT uint8_t buildingManager_powerlineHandheld_checkDistance(uint64_t entityId1, uint64_t entityId2,
                                                                    int64_t* range, int64_t* squaredDistance,
                                                                    int32_t* anchor1, int32_t* anchor2) {
    const char* name = "buildingManager_powerlineHandheld_checkDistance";
    BuildingManager* manager = buildingManagerForExport(name);
    BuildableEntity* first = manager != nullptr ? poleGridBuilding(*manager, entityId1) : nullptr;
    BuildableEntity* second = manager != nullptr ? poleGridBuilding(*manager, entityId2) : nullptr;
    if (first == nullptr || second == nullptr ||
        !pointersGiven(name, {range, squaredDistance, anchor1, anchor2}, "output")) {
        return 0;
    }
    Int3 a;
    Int3 b;
    // The anchors are written whether or not the distance is in range, so after a 0 from this
    // point they hold computed values. After the early return above they are unchanged.
    const bool inRange = checkPowerLineDistance(*first, *second, range, squaredDistance, &a, &b);
    writeBlock(anchor1, a);
    writeBlock(anchor2, b);
    return inRange ? 1 : 0;
}

NATIVE_EXPORT uint8_t buildingManager_powerlineDemolish_getLineAnchors(uint64_t lineId, int32_t* anchor1,
                                                                     int32_t* anchor2) {
    const char* name = "buildingManager_powerlineDemolish_getLineAnchors";
    const PowerLine* line = registeredPowerLine(name, lineId);
    // Both ends are dereferenced below, so a line that lacks either one is answered with 0 before
    // any anchor is written.
    if (line == nullptr || line->firstEnd == nullptr || line->secondEnd == nullptr ||
        !pointersGiven(name, {anchor1, anchor2}, "anchor")) {
        return 0;
    }
    writeBlock(anchor1, powerLineAnchor(*line->firstEnd));
    writeBlock(anchor2, powerLineAnchor(*line->secondEnd));
    return 1;
}

NATIVE_EXPORT uint8_t buildingManager_populatePowerlineRenderPoints(uint64_t lineId, int32_t* blocks,
                                                                  int32_t capacity, int32_t* count) {
    const char* name = "buildingManager_populatePowerlineRenderPoints";
    const PowerLine* line = registeredPowerLine(name, lineId);
    if (line == nullptr || !pointerGiven(name, count, "count") || (capacity > 0 && !outputBufferGiven(name, blocks))) {
        return 0;
    }
    // The line stores PowerLineBlock objects, so their positions are gathered into a plain list
    // that copyBlocks can take.
    std::vector<Int3> positions;
    positions.reserve(line->vec_powerLineBlocks.size());
    for (const PowerLineBlock& block : line->vec_powerLineBlocks) {
        positions.push_back(block.position());
    }
    *count = copyBlocks(positions, blocks, capacity);
    // A cut list still answers 1 and is not logged. Since count is the number written, a count
    // equal to the capacity may mean that more blocks exist.
    return 1;
}
