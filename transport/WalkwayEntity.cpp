/*
 * Works out which sides and corners of a walkway tile carry a railing and keeps the answer as
 * bits: 0 to 3 for the sides, 4 to 7 for the corners. A change nearby is handled in two passes.
 * onSurroundingsChanged settles the side bits from what stands beside the tile;
 * onSurroundingsChanged_sendUpdates then adds corner bits from the neighbours' side bits and
 * pushes an event if the byte differs. Neighbours must have finished the first pass before a
 * tile's second, or its corners rest on stale bits. WalkwayRailingRule offers the same two
 * computations through an interface.
 */
#include "transport/WalkwayEntity.h"

#include <cstdint>
#include <limits>

#include "buildings/BuildingManager.h"
#include "entities/WalkwayRailingRule.h"
#include "entities/records/RecordOps.h"
#include "foundation/HashFold.h"
#include "foundation/PollingManager.h"
#include "templates/BuildableObjectTemplate.h"
#include "transport/TransportRecords.h"
#include "world/Chunk.h"
#include "world/TerrainModification.h"

namespace {

constexpr uint8_t WALKWAY_FLAT = 0;
constexpr uint8_t WALKWAY_SLOPED = 1;
// The side toward which a sloped tile rises.
constexpr int WALKWAY_RISING_SIDE = 2;
// Terrain bytes from here up are building-part blocks, which are walked on.
constexpr uint8_t WALKWAY_FIRST_PART_BLOCK = 128;

// One step from a tile to the cell beside it. Sides 0 and 1 are opposite each other, as are 2 and
// 3; at orientation 1, for example, side 2 leads to x + 1.
struct WalkwaySideOffset {
    int32_t dx;
    int32_t dz;
};
// By orientation (taken mod 4), by side.
constexpr WalkwaySideOffset WALKWAY_SIDE_OFFSETS[4][4] = {
    {{1, 0}, {-1, 0}, {0, 1}, {0, -1}},
    {{0, -1}, {0, 1}, {1, 0}, {-1, 0}},
    {{-1, 0}, {1, 0}, {0, -1}, {0, 1}},
    {{0, 1}, {0, -1}, {-1, 0}, {1, 0}},
};

// A walkable block beside a tile: its slope type, orientation and level, and for the
// corner rule its railing bits.
struct WalkwayNeighbour {
    // While this is false the other fields mean nothing: the side rule falls back to the terrain
    // and the corner rule fails.
    bool found = false;
    uint8_t slopeType = 0;
    uint8_t orientation = 0;
    int32_t y = 0;
    uint8_t railings = 0;
};

bool templateHasOwnWalkways(const BuildableObjectTemplate& tmpl) {
    return tmpl.hasIntraBuildingWalkways && !tmpl.vec_intraBuildingWalkwayData.empty();
}

// The entry of the building's own walkways at the world cell, -1 for none.
int64_t intraBuildingWalkwayAt(const BuildableEntity& building, const Int3& cell) {
    // The first matching entry wins. Its index also selects the railing byte in the building's
    // vec_intraBuildingWalkwayRailingFlags, so both vectors must keep the same order.
    const auto& entries = building.buildableObjectTemplate->vec_intraBuildingWalkwayData;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (building.transformLocalToWorldPos(entries[i].position) == cell) {
            return static_cast<int64_t>(i);
        }
    }
    return -1;
}

// The cell beside the block, false when it lies outside the block range.
bool walkwayCellBeside(const Int3& block, const WalkwaySideOffset& offset, int32_t dy, Int3& cell) {
    // Summed in 64 bits so that a tile at the edge of the range cannot overflow: x = 2147483647
    // with dx = 1 gives 2147483648, which is rejected. The output cell is left unwritten in that
    // case.
    const int64_t x = int64_t{block.x} + offset.dx;
    const int64_t y = int64_t{block.y} + dy;
    const int64_t z = int64_t{block.z} + offset.dz;
    constexpr int64_t low = std::numeric_limits<int32_t>::min();
    constexpr int64_t high = std::numeric_limits<int32_t>::max();
    if (x < low || x > high || y < low || y > high || z < low || z > high) {
        return false;
    }
    cell = {static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(z)};
    return true;
}

// What the side rule sees at a cell beside the tile at ownCell.
WalkwayNeighbour railingSideNeighbourAt(const Int3& cell, const Int3& ownCell) {
    WalkwayNeighbour neighbour;
    const BuildableEntity* building = buildingAtBlock(cell);
    if (building == nullptr) {
        return neighbour;
    }
    // The level reported is the base of the walkway's box, not the cell asked about, so a slope
    // met in its upper block still counts as standing one level lower.
    if (dynamic_cast<const WalkwayEntity*>(building) != nullptr) {
        return {true, building->itemMode, building->orientationY, building->aabb.y, 0};
    }
    const BuildableObjectTemplate& tmpl = *building->buildableObjectTemplate;
    // A building with its own walkways is judged by those alone; when no entry lies at the cell,
    // its adjacent overrides are not consulted.
    if (templateHasOwnWalkways(tmpl)) {
        const int64_t entry = intraBuildingWalkwayAt(*building, cell);
        if (entry >= 0) {
            neighbour = {true,
                         static_cast<uint8_t>(tmpl.vec_intraBuildingWalkwayData[static_cast<size_t>(entry)].value), 0,
                         cell.y, 0};
        }
        return neighbour;
    }
    // An override names a cell outside the building from which it can be entered, so it is
    // compared with the tile's own cell, not with the neighbouring one. A match counts as a flat
    // neighbour.
    if (tmpl.hasAdjacentWalkwayOverrides) {
        for (const WalkwayRecord& entry : tmpl.vec_adjacentWalkwayOverrides) {
            if (building->transformLocalToWorldPos(entry.position) == ownCell) {
                return {true, WALKWAY_FLAT, building->orientationY, building->aabb.y, 0};
            }
        }
    }
    return neighbour;
}

// What the corner rule sees at a cell: walkways of slope type 0 or 1 and buildings' own
// walkways, with their current railings.
WalkwayNeighbour railingCornerNeighbourAt(const Int3& cell) {
    WalkwayNeighbour neighbour;
    const BuildableEntity* building = buildingAtBlock(cell);
    if (building == nullptr) {
        return neighbour;
    }
    if (const auto* walkway = dynamic_cast<const WalkwayEntity*>(building)) {
        if (walkway->itemMode == WALKWAY_FLAT || walkway->itemMode == WALKWAY_SLOPED) {
            neighbour = {true, walkway->itemMode, walkway->orientationY, walkway->aabb.y, walkway->railingsFlags};
        }
        return neighbour;
    }
    const BuildableObjectTemplate& tmpl = *building->buildableObjectTemplate;
    if (!templateHasOwnWalkways(tmpl)) {
        return neighbour;
    }
    const int64_t entry = intraBuildingWalkwayAt(*building, cell);
    // The railing bytes belong to the building instance and the entries to its template, so the
    // index is checked against the instance's vector before it is used.
    if (entry < 0 || static_cast<size_t>(entry) >= building->vec_intraBuildingWalkwayRailingFlags.size()) {
        return neighbour;
    }
    // Here the entry's flags serve as its orientation, and its level is the cell's own. Such a
    // neighbour is therefore always level with the tile in the corner rule.
    const WalkwayRecord& record = tmpl.vec_intraBuildingWalkwayData[static_cast<size_t>(entry)];
    return {true, static_cast<uint8_t>(record.value), record.flags, cell.y,
            building->vec_intraBuildingWalkwayRailingFlags[static_cast<size_t>(entry)]};
}

// Rotations are held as a mask so that a rule can accept several: rotations 2 and 3 together give
// 4 | 8 = 12.
constexpr uint8_t railingRotation(int r) {
    return static_cast<uint8_t>(1u << r);
}
constexpr uint8_t RAILING_ANY_ROTATION = 15;
// Flat tile, by side: the rotations that open toward a slope at its level, a slope one
// level lower, a type-2 and a type-3 neighbour.
constexpr uint8_t RAILING_FLAT_TO_SLOPE_LEVEL[4] = {railingRotation(1), railingRotation(3), railingRotation(0),
                                                    railingRotation(2)};
// Example for side 0 of a tile at orientation 0, which looks toward x + 1: a slope turned by 1
// rises toward x + 1, away from the tile, so it fits at the same level. Turned by 3 it rises
// toward the tile, so it fits from one level below.
constexpr uint8_t RAILING_FLAT_TO_SLOPE_BELOW[4] = {railingRotation(3), railingRotation(1), railingRotation(2),
                                                    railingRotation(0)};
constexpr uint8_t RAILING_FLAT_TO_TYPE_2[4] = {railingRotation(3), railingRotation(1), railingRotation(2),
                                               railingRotation(0)};
constexpr uint8_t RAILING_FLAT_TO_TYPE_3[4] = {
    railingRotation(2) | railingRotation(3), railingRotation(0) | railingRotation(1),
    railingRotation(1) | railingRotation(2), railingRotation(3) | railingRotation(0)};

// Bit r set: the side opens toward the neighbour when the neighbour is turned r quarter
// turns from the tile (dy: the neighbour's level less the tile's).
uint8_t railingOpeningRotations(uint8_t ownType, uint8_t neighbourType, int64_t dy, int side) {
    if (ownType == WALKWAY_FLAT) {
        switch (neighbourType) {
            case 0:
                return RAILING_ANY_ROTATION;
            case 1:
                return dy == 0 ? RAILING_FLAT_TO_SLOPE_LEVEL[side] : dy == -1 ? RAILING_FLAT_TO_SLOPE_BELOW[side] : 0;
            case 2:
                return RAILING_FLAT_TO_TYPE_2[side];
            case 3:
                return RAILING_FLAT_TO_TYPE_3[side];
            default:
                return 0;
        }
    }
    // Sloped: its low sides 0 and 1 open only toward a slope that continues it.
    switch (neighbourType) {
        case 0:
            return side >= 2 ? RAILING_ANY_ROTATION : 0;
        // A slope must be turned exactly like the tile. Along the rise, on sides 2 and 3, its
        // level is not compared; on sides 0 and 1 it must run alongside at the same level.
        case 1:
            return dy == 0 || side >= 2 ? railingRotation(0) : 0;
        case 2:
            // A type-2 neighbour connects on side 3 at the tile's level when turned alike, or on
            // side 2 one level up when turned half round.
            return dy == 0 && side == 3 ? railingRotation(0) : dy == 1 && side == 2 ? railingRotation(2) : 0;
        case 3:
            return dy == 0 && side == 3   ? railingRotation(0) | railingRotation(3)
                   : dy == 1 && side == 2 ? railingRotation(1) | railingRotation(2)
                                          : 0;
        default:
            return 0;
    }
}

// Whether the side opens toward what stands at the cell (test A at the side's level, test
// B a level lower).
bool railingOpensAt(const Int3& cell, const Int3& ownCell, uint8_t ownType, uint8_t ownOrientation, int side,
                    bool testA) {
    const WalkwayNeighbour neighbour = railingSideNeighbourAt(cell, ownCell);
    if (!neighbour.found) {
        // Terrain counts only in test A, so a building-part block one level lower never opens a
        // side.
        return testA && chunks_getTerrainDataForWorldCoord(cell.x, cell.y, cell.z) >= WALKWAY_FIRST_PART_BLOCK;
    }
    // The mask keeps the difference within 0 to 3 even when it is negative: neighbour 0 less tile
    // 3 is -3, and -3 & 3 is 1.
    const int r = (neighbour.orientation - ownOrientation) & 3;
    const int64_t dy = int64_t{neighbour.y} - ownCell.y;
    return (railingOpeningRotations(ownType, neighbour.slopeType, dy, side) & railingRotation(r)) != 0;
}

// One condition of a corner: the neighbour's railing bit, read as flatBit for a flat
// neighbour, and for a slope of the orientation one level below or at the level.
struct RailingCornerCondition {
    uint8_t flatBit;
    uint8_t belowOrientation;
    uint8_t belowBit;
    uint8_t levelOrientation;
    uint8_t levelBit;
};
struct RailingCorner {
    int firstSide;
    RailingCornerCondition first;
    int secondSide;
    RailingCornerCondition second;
};
// Corner 0 lies between sides 0 and 2. With flat tiles at orientation 0, it asks for a railing on
// side 2 of the neighbour at x + 1 and on side 0 of the neighbour at z + 1, the two railings that
// meet at that corner. Every bit named here is from 0 to 3, so corner bits never feed into other
// corners and the order of tiles within the second pass does not matter.
constexpr RailingCorner RAILING_CORNERS[4] = {
    {0, {2, 3, 0, 1, 1}, 2, {0, 2, 1, 0, 0}},
    {0, {3, 3, 1, 1, 0}, 3, {0, 0, 0, 2, 1}},
    {1, {3, 1, 0, 3, 1}, 3, {1, 0, 1, 2, 0}},
    {1, {2, 1, 1, 3, 0}, 2, {1, 2, 0, 0, 1}},
};

bool railingCornerHolds(const WalkwayNeighbour& neighbour, int32_t ownY, const RailingCornerCondition& condition) {
    if (!neighbour.found) {
        return false;
    }
    const auto railed = [&](uint8_t bit) { return (neighbour.railings & (1u << bit)) != 0; };
    if (neighbour.slopeType == WALKWAY_FLAT) {
        return railed(condition.flatBit);
    }
    if (neighbour.slopeType != WALKWAY_SLOPED) {
        return false;
    }
    // The neighbour was looked up at the tile's own level, yet this can be -1, because a walkway
    // reports the base of its box.
    const int64_t dy = int64_t{neighbour.y} - ownY;
    if (neighbour.orientation == condition.belowOrientation && dy == -1) {
        return railed(condition.belowBit);
    }
    if (neighbour.orientation == condition.levelOrientation && dy == 0) {
        return railed(condition.levelBit);
    }
    return false;
}

// Forwards the interface to the static functions, so a caller that knows only WalkwayRailingRule
// gets the same results as a walkway.
class WalkwayRailings final : public WalkwayRailingRule {
public:
    void computeRailingFlags(uint8_t slopeType, uint8_t orientation, const AABB& box, uint8_t* flags,
                             uint8_t sideMask) const override {
        WalkwayEntity::computeRailingFlags(slopeType, orientation, box, flags, sideMask);
    }
    void refreshRailingFlags(uint8_t slopeType, uint8_t orientation, const AABB& box, uint8_t* flags) const override {
        WalkwayEntity::refreshRailingFlags(slopeType, orientation, box, flags);
    }
};

const WalkwayRailings walkwayRailings;

}  // namespace

// Starts with every side railed and clears the bit of each side that opens. Types 2 to 4 leave the
// caller's byte untouched, while types above 4 keep all sides railed. The byte is assigned, not
// merged, so what an earlier call left in it is lost and the corners must be added again
// afterwards.
void WalkwayEntity::computeRailingFlags(uint8_t slopeType, uint8_t orientation, const AABB& box, uint8_t* flags,
                                        uint8_t sideMask) {
    if (slopeType >= 2 && slopeType <= 4) {
        return;
    }
    *flags = ALL_SIDES;
    if (slopeType != WALKWAY_FLAT && slopeType != WALKWAY_SLOPED) {
        return;
    }
    const Int3 ownCell{box.x, box.y, box.z};
    for (int side = 0; side < 4; ++side) {
        // A masked side is not tested and so keeps its railing.
        if ((sideMask & (1u << side)) != 0) {
            continue;
        }
        const WalkwaySideOffset& offset = WALKWAY_SIDE_OFFSETS[orientation & 3][side];
        // A slope's rising side ends one level up, so its tests move up too. For a slope at y =
        // 10, side 2 looks at levels 11 and 10, the other sides at 10 and 9.
        const int32_t rise = slopeType == WALKWAY_SLOPED && side == WALKWAY_RISING_SIDE ? 1 : 0;
        Int3 cell;
        const bool open = (walkwayCellBeside(ownCell, offset, rise, cell) &&
                           railingOpensAt(cell, ownCell, slopeType, orientation, side, true)) ||
                          (walkwayCellBeside(ownCell, offset, rise - 1, cell) &&
                           railingOpensAt(cell, ownCell, slopeType, orientation, side, false));
        if (open) {
            *flags = static_cast<uint8_t>(*flags & ~(1u << side));
        }
    }
}

// Only sets corner bits and never clears one, so it relies on computeRailingFlags having reset the
// byte first. Tiles that are not flat get no corners.
void WalkwayEntity::refreshRailingFlags(uint8_t slopeType, uint8_t orientation, const AABB& box, uint8_t* flags) {
    if (slopeType != WALKWAY_FLAT) {
        return;
    }
    const Int3 ownCell{box.x, box.y, box.z};
    WalkwayNeighbour neighbours[4];
    for (int side = 0; side < 4; ++side) {
        Int3 cell;
        // A cell outside the block range leaves its neighbour not found, which rules out both
        // corners on that side.
        if (walkwayCellBeside(ownCell, WALKWAY_SIDE_OFFSETS[orientation & 3][side], 0, cell)) {
            neighbours[side] = railingCornerNeighbourAt(cell);
        }
    }
    for (int c = 0; c < 4; ++c) {
        const RailingCorner& corner = RAILING_CORNERS[c];
        // Both neighbours must meet their condition; corner 0 then sets bit 4, value 16.
        if (railingCornerHolds(neighbours[corner.firstSide], ownCell.y, corner.first) &&
            railingCornerHolds(neighbours[corner.secondSide], ownCell.y, corner.second)) {
            *flags = static_cast<uint8_t>(*flags | (1u << (4 + c)));
        }
    }
}

// The rule object has static storage, so the pointer stays valid and nobody has to free it.
void WalkwayEntity::installRailingRule() {
    WalkwayRailingRule::active = &walkwayRailings;
}

void WalkwayEntity::initFromSavegame(const BuildableEntityData& record) {
    // A record of another type is ignored, leaving the walkway's fields as they were.
    if (const auto* own = dynamic_cast<const WalkwayEntityData*>(&record)) {
        WalkwaySaved::Fields::copy(*this, *own);
    }
}

uint64_t WalkwayEntity::calculateHash_entitySpecific() {
    // previousRailingsFlags stays out of the hash, being only a note carried from the first pass
    // to the second.
    return hashFold(0, railingsFlags);
}

void WalkwayEntity::onSurroundingsChanged() {
    // Saved before the recomputation, corners included, for the comparison in the second pass.
    // Running this twice without the second pass between would save a byte that lacks its corners
    // and spoil that comparison.
    previousRailingsFlags = railingsFlags;
    computeRailingFlags(itemMode, orientationY, aabb, &railingsFlags, 0);
}

void WalkwayEntity::onSurroundingsChanged_sendUpdates() {
    refreshRailingFlags(itemMode, orientationY, aabb, &railingsFlags);
    // Compared only once the corners are in, since the first pass alone drops them and would look
    // like a change. Without a visible chunk no event goes out, but the new flags are kept.
    if (railingsFlags != previousRailingsFlags && anchoredChunk != nullptr && anchoredChunk->isVisible == 1) {
        PollingManager::pushGameObjectUpdateEvent(GameObjectUpdate::WALKWAY_RAILINGS, id, railingsFlags, 0, 0);
    }
}

void WalkwayEntity::fillSavegameRecord(WalkwayEntityData& record) {
    // Fills the common building part; the copy after it adds the walkway's own fields, using the
    // same list as initFromSavegame in the other direction.
    populateBuildableEntityData(record);
    WalkwaySaved::Fields::copy(record, *this);
}

const RecordOps WALKWAY_RECORD = recordOpsOf<WalkwayEntity, WalkwayEntityData>();
