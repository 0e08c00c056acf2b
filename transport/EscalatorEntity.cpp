/*
 * Works out how a straight escalator piece joins its neighbours and tells the client side when
 * that changes. computeEscalatorState() turns the piece's orientation into a running direction,
 * picks one cell beyond each end and asks isConnectedEscalatorAt() about both. The two answers
 * choose one of three states, which is also what gets saved and hashed. Pieces that climb take
 * part only as neighbours and keep their own state.
 */
#include "transport/EscalatorEntity.h"

#include <cstdint>

#include "buildings/BuildingManager.h"
#include "entities/records/RecordOps.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "foundation/PollingManager.h"
#include "templates/BuildableObjectTemplate.h"
#include "transport/TransportRecords.h"
#include "world/Chunk.h"

namespace {

// The piece kind that works out its state; kinds 1 and 2 are the pieces that climb.
constexpr int32_t ESCALATOR_STRAIGHT_KIND = 0;
constexpr int32_t ESCALATOR_FIRST_END_KIND = 1;
constexpr int32_t ESCALATOR_SECOND_END_KIND = 2;

// The template's x and z extents, swapped for a quarter or three quarter turn.
void escalatorFootprint(const BuildableObjectTemplate& tmpl, uint8_t orientation, int64_t& sizeX, int64_t& sizeZ) {
    // A template of 2 by 1 cells covers 1 by 2 at orientation 1 or 3.
    const bool turned = (orientation & 1) != 0;
    sizeX = turned ? tmpl.size.z : tmpl.size.x;
    sizeZ = turned ? tmpl.size.x : tmpl.size.z;
}

}  // namespace

bool EscalatorEntity::isConnectedEscalatorAt(const Int3& cell, uint8_t direction, bool first) const {
    // An empty cell and a building of another kind both end up as null here.
    const auto* other = dynamic_cast<const EscalatorEntity*>(buildingAtBlock(cell));
    if (other == nullptr) {
        return false;
    }
    const BuildableObjectTemplate& tmpl = *other->buildableObjectTemplate;
    int64_t sizeX = 0;
    int64_t sizeZ = 0;
    // Turned as this piece is turned.
    escalatorFootprint(tmpl, orientationY, sizeX, sizeZ);
    // 64-bit coordinates keep the subtractions below from overflowing near the ends of the block
    // range.
    int64_t x = cell.x;
    int64_t y = cell.y;
    int64_t z = cell.z;
    // The probed cell touches the neighbour's nearest side, while its aabb starts at its lowest
    // corner, so a neighbour on the lower side is shifted back by its length. With direction 0,
    // this piece at x 10 and a neighbour 2 long, the near probe is 9 and the corner must be 8.
    if (first ? direction == 0 : direction == 2) {
        x -= sizeX - 1;
    }
    if (first ? direction == 3 : direction == 1) {
        z -= sizeZ - 1;
    }
    const int32_t kind = tmpl.typeSpecificData.escalatorData.escalatorValue;
    // A climbing piece of this kind meets the run at its top level, so its corner lies lower: with
    // a height of 2 and the cell at y 5, the corner must be at 4. Other pieces must start at the
    // cell's own level.
    if (kind == (first ? ESCALATOR_FIRST_END_KIND : ESCALATOR_SECOND_END_KIND)) {
        y -= int64_t{tmpl.size.y} - 1;
    }
    if (x != other->aabb.x || y != other->aabb.y || z != other->aabb.z) {
        return false;
    }
    for (const uint8_t way : tmpl.typeSpecificData.escalatorData.vec_escalatorBytes) {
        // Orientation 3 with a direction byte of 2 gives 5, which wraps to direction 1.
        if (((other->orientationY + way) & 3) == direction) {
            return true;
        }
    }
    return false;
}

void EscalatorEntity::computeEscalatorState() {
    // Taken before the early returns, so a piece that keeps its state also ends with both values
    // equal.
    previousConnectionState = connectionState;
    const BuildableObjectTemplate& tmpl = *buildableObjectTemplate;
    const auto& data = tmpl.typeSpecificData.escalatorData;
    if (data.escalatorValue != ESCALATOR_STRAIGHT_KIND) {
        return;
    }
    if (data.vec_escalatorBytes.empty()) {
        logWarning("EscalatorEntity: template {} of kind 0 has no direction; the piece keeps its state",
                   tmpl.identifier);
        return;
    }
    const auto direction = static_cast<uint8_t>((orientationY + data.vec_escalatorBytes.front()) & 3);
    int64_t sizeX = 0;
    int64_t sizeZ = 0;
    escalatorFootprint(tmpl, orientationY, sizeX, sizeZ);
    // The cells just before the near end and just past the far end, at the piece's level.
    const int64_t x = aabb.x;
    const int64_t z = aabb.z;
    int64_t probes[2][2] = {};
    switch (direction) {
        case 0:
            // Index 0 is the near end, index 1 the far end. A piece at x 10 that is 2 long and
            // runs in direction 0 probes x 9 and x 12; direction 2 swaps the two sides.
            probes[0][0] = x - 1, probes[0][1] = z, probes[1][0] = x + sizeX, probes[1][1] = z;
            break;
        case 1:
            probes[0][0] = x, probes[0][1] = z + sizeZ, probes[1][0] = x, probes[1][1] = z - 1;
            break;
        case 2:
            probes[0][0] = x + sizeX, probes[0][1] = z, probes[1][0] = x - 1, probes[1][1] = z;
            break;
        default:
            probes[0][0] = x, probes[0][1] = z - 1, probes[1][0] = x, probes[1][1] = z + sizeZ;
            break;
    }
    bool joined[2] = {};
    for (int end = 0; end < 2; ++end) {
        const int64_t px = probes[end][0];
        const int64_t pz = probes[end][1];
        // A cell past the block range holds nothing.
        if (px >= INT32_MIN && px <= INT32_MAX && pz >= INT32_MIN && pz <= INT32_MAX) {
            const Int3 cell{static_cast<int32_t>(px), aabb.y, static_cast<int32_t>(pz)};
            joined[end] = isConnectedEscalatorAt(cell, direction, end == 0);
        }
    }
    connectionState = joined[0] == joined[1] ? connectionStateValues[0]
                      : joined[0]            ? connectionStateValues[2]
                                             : connectionStateValues[1];
    // No event goes out for an unchanged state or a chunk that is not visible; the new state is
    // stored either way.
    if (connectionState != previousConnectionState && anchoredChunk != nullptr && anchoredChunk->isVisible == 1) {
        PollingManager::pushGameObjectUpdateEvent(GameObjectUpdate::ESCALATOR_STATE, id, connectionState, 0, 0);
    }
}

void EscalatorEntity::initFromSavegame(const BuildableEntityData& record) {
    if (const auto* own = dynamic_cast<const EscalatorEntityData*>(&record)) {
        connectionState = own->straightPiecetype;
    }
}

bool EscalatorEntity::acceptsSavegameRecord(const EscalatorEntityData& record) {
    // NOT_WORKED_OUT has to pass, because climbing pieces keep that starting value and are saved
    // with it.
    if (record.straightPiecetype > 2 && record.straightPiecetype != NOT_WORKED_OUT) {
        logError("EscalatorEntity::initFromSavegame: escalator {} refused: no connection state {}", record.id,
                 record.straightPiecetype);
        return false;
    }
    return true;
}

uint64_t EscalatorEntity::calculateHash_entitySpecific() {
    return hashFold(0, connectionState);
}

void EscalatorEntity::fillSavegameRecord(EscalatorEntityData& record) {
    populateBuildableEntityData(record);
    record.straightPiecetype = connectionState;
}

const RecordOps ESCALATOR_RECORD = recordOpsOf<EscalatorEntity, EscalatorEntityData>();
