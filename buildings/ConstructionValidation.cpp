// Whether a building fits where the host wants to place it, with the reason code of the
// first failing check. Nothing here changes the world.
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

#include "buildings/BuildingManager.h"
#include "buildings/PlacementRules.h"
#include "buildings/PowerLineBlock.h"
#include "buildings/ReservedArea.h"
#include "entities/BuildableEntity.h"
#include "entities/BuildingPartEntity.h"
#include "entities/EntityIdTags.h"
#include "entities/KindProcs.h"
#include "entities/ModularEntityData.h"
#include "foundation/EntityRegistry.h"
#include "foundation/Log.h"
#include "foundation/PoolManager.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/TemplateManager.h"
#include "templates/TerrainBlockType.h"
#include "world/Chunk.h"

namespace {

namespace Reason = PlacementRefusal;

// The upper bounds are exclusive: a box with x 4 and width 2 has x2 6 and holds blocks 4 and 5,
// but not 6.
bool blockInBox(const Int3& block, const AABB& box) {
    return box.x <= block.x && block.x < box.x2 && box.y <= block.y && block.y < box.y2 && box.z <= block.z &&
           block.z < box.z2;
}

// Where a loader expects its belt.
Int3 loaderBeltBlock(const BuildableEntity& loader) {
    // The offset comes from the loader's template, so it is turned by the loader's own
    // orientation, not by that of the building being placed.
    return templateOffsetToWorld({loader.aabb.x, loader.aabb.y, loader.aabb.z},
                                 {loader.aabb.wx, loader.aabb.wy, loader.aabb.wz}, loader.orientationY,
                                 loader.buildableObjectTemplate->typeSpecificData.loaderData.connectionOffset);
}

// Every block of the box passes the empty test; a block outside the height range does
// not.
bool boxBlocksEmpty(const AABB& box) {
    for (int32_t x = box.x; x < box.x2; ++x) {
        for (int32_t y = box.y; y < box.y2; ++y) {
            for (int32_t z = box.z; z < box.z2; ++z) {
                // The height test stands first, so that chunks_isBlockEmpty is not asked about a
                // block outside the height range.
                if (y < 0 || y >= CHUNKSIZE_Y || !chunks_isBlockEmpty(x, y, z, true, true)) {
                    return false;
                }
            }
        }
    }
    return true;
}

// Every column of the box's footprint stands on a registered building-part block.
bool standsOnBuildingParts(const AABB& box) {
    // Looks at the layer directly beneath the box; a box at height 0 has no such layer and fails.
    // A footprint of 3 by 2 needs all 6 columns covered.
    const int32_t y = box.y - 1;
    if (y < 0) {
        return false;
    }
    for (int32_t x = box.x; x < box.x2; ++x) {
        for (int32_t z = box.z; z < box.z2; ++z) {
            chunk_t* chunk = chunks_getChunkByWorldCoords(x, z);
            if (chunk == nullptr) {
                logError("BuildingManager::validateConstruction_buildableEntity: chunk missing");
                return false;
            }
            const uint32_t blockIdx = chunks_getBlockIdx(static_cast<uint32_t>(x & 31), static_cast<uint32_t>(y),
                                                         static_cast<uint32_t>(z & 31));
            const auto part = chunk->map_buildingParts.find(blockIdx);
            // Finding an entry is not enough: one with a null part or with byteIdx 0 counts as no
            // building part.
            if (part == chunk->map_buildingParts.end() || part->second == nullptr || part->second->byteIdx == 0) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

// Gives the size along the world axes. With quarter turns a size of 2, 3, 5 becomes 5, 3, 2 for
// orientations 1 and 3 and stays as it is otherwise; a template that can turn around the x axis
// uses the rotation and ignores orientation. constructBuildable calls this too, so the box
// validated and the box built agree.
Int3 BuildingManager::rotatedSize(const BuildableObjectTemplate& tmpl, uint8_t orientation,
                                  const Quaternion& rotation) {
    const Int3& size = tmpl.size;
    if (!tmpl.canBeRotatedAroundXAxis) {
        return orientation == 1 || orientation == 3 ? Int3{size.z, size.y, size.x} : size;
    }
    const Float3 turned = rotation.rotateVector(
        {static_cast<float>(size.x), static_cast<float>(size.y), static_cast<float>(size.z)});
    // Turning can make a component negative and slightly inexact: -4.9999 is rounded to -5 and
    // then made 5, where plain truncation would lose a block.
    const auto rounded = [](float v) { return static_cast<int32_t>(std::abs(std::lround(v))); };
    return {rounded(turned.x), rounded(turned.y), rounded(turned.z)};
}

// The first failing check decides the reason, so reordering the checks changes what the host is
// told. On success the reason is set to 0. ignoreReservedAreas leaves out the reserved area check
// and nothing else.
bool BuildingManager::validateConstruction_buildableEntity(const Int3& p, uint8_t orientation,
                                                           const Quaternion& rotation,
                                                           const BuildableObjectTemplate& tmpl, uint8_t* reason,
                                                           bool ignoreReservedAreas) {
    const auto refuse = [reason](uint8_t code) {
        *reason = code;
        return false;
    };
    const Int3 size = rotatedSize(tmpl, orientation, rotation);
    // The lowest height allowed here is 1, whereas placementFitsWorld also takes 0. The sum is
    // widened so that a large p.y cannot overflow it.
    if (p.y < 1 || static_cast<int64_t>(p.y) + size.y - 1 > 255) {
        return refuse(Reason::HEIGHT);
    }
    // No chunk is ever loaded out there.
    if (!placementInBlockRange(p, size, orientation, tmpl, PLACEMENT_MARGIN)) {
        return refuse(Reason::BLOCK_NOT_EMPTY);
    }

    // The main box must stay first: the kind's own rule below receives boxes.front(). The
    // template's additional boxes follow, turned into world coordinates.
    std::vector<AABB> boxes;
    boxes.emplace_back().set(p.x, p.y, p.z, size.x, size.y, size.z);
    for (const TemplateAABB& extra : tmpl.vec_additionalAABBs) {
        boxes.push_back(rotateTemplateBoxToWorld(p, size, orientation, extra.offset, extra.size));
    }
    // Becomes the smallest box around all boxes. Since set takes a corner and sizes, the minimum
    // is subtracted from the maximum: spans 0 to 4 and 6 to 8 give x 0 and width 8.
    AABB envelope = boxes.front();
    for (const AABB& box : boxes) {
        const int32_t x = std::min(envelope.x, box.x);
        const int32_t y = std::min(envelope.y, box.y);
        const int32_t z = std::min(envelope.z, box.z);
        envelope.set(x, y, z, std::max(envelope.x2, box.x2) - x, std::max(envelope.y2, box.y2) - y,
                     std::max(envelope.z2, box.z2) - z);
    }
    // A loader standing beside the site may expect its belt inside it without overlapping it, so
    // the search reaches a little beyond the boxes.
    envelope = envelope.grownBy(1);

    std::vector<Int3> loaderBeltBlocks;
    QueryResultMap* found = poolManager->queryResultMaps.acquireMap();
    quadTree_buildings.query(envelope, found);
    for (const auto& [id, entity] : *found) {
        if (entityIdTag(id) == EntityIdTag::LOADER) {
            loaderBeltBlocks.push_back(loaderBeltBlock(*entity));
        }
    }
    // Handed back before the loop below, whose refusals leave the method early and would otherwise
    // keep the map from the pool.
    poolManager->queryResultMaps.releaseMap(found);

    const bool modularBaseOnFoundation =
        isModularBuildingOfKind(tmpl, ModularBuildingKind::BASE) && tmpl.needsFoundation;
    for (const AABB& box : boxes) {
        if (!boxBlocksEmpty(box)) {
            return refuse(Reason::BLOCK_NOT_EMPTY);
        }
        QueryResultMap* overlapping = poolManager->queryResultMaps.acquireMap();
        quadTree_buildings.query(box, overlapping);
        // What the refusal needs is copied out before the map goes back to the pool. The first
        // entry alone picks the reason: if it is world decor, WORLD_DECOR is reported even when a
        // building overlaps as well.
        const uint8_t firstTag = overlapping->empty() ? 0 : entityIdTag(overlapping->begin()->first);
        const bool anyBuilding = !overlapping->empty();
        poolManager->queryResultMaps.releaseMap(overlapping);
        if (anyBuilding) {
            return refuse(firstTag == EntityIdTag::WORLD_DECOR ? Reason::WORLD_DECOR : Reason::BUILDING);
        }
        // A power pole may stand in the blocks of a power line; everything else is refused there.
        if (tmpl.typeCode != BuildableTypeCode::POWER_POLE) {
            std::map<uint64_t, PowerLineBlock*> lineBlocks;
            if (!quadTree_powerLineBlocks.query(box, &lineBlocks)->empty()) {
                return refuse(Reason::POWER_LINE);
            }
        }
        if (!ignoreReservedAreas) {
            std::map<uint64_t, ReservedArea*> areas;
            if (!quadTree_reservedAreas.query(box, &areas)->empty()) {
                return refuse(Reason::RESERVED_AREA);
            }
        }
        // The block in front of a loader is kept for a belt, so a conveyor that is not of a fixed
        // type may take it and other buildings may not.
        const bool flatConveyor = tmpl.typeCode == BuildableTypeCode::CONVEYOR && !isFixedTypeConveyor(tmpl);
        if (!flatConveyor) {
            for (const Int3& beltBlock : loaderBeltBlocks) {
                if (blockInBox(beltBlock, box)) {
                    return refuse(Reason::LOADER_BELT_BLOCK);
                }
            }
        }
        // Applies to boxes that start at the placement height; an additional box that begins
        // higher or lower needs no foundation of its own.
        if (modularBaseOnFoundation && box.y == p.y && !standsOnBuildingParts(box)) {
            return refuse(Reason::NO_FOUNDATION);
        }
    }

    // The kind's own rule.
    if (const KindProcs* kind = kindList.ofTypeCode(tmpl.typeCode); kind != nullptr && kind->validatePlacement) {
        // Runs once after every box has passed, so a kind's rule can count on free blocks. Its
        // nonzero code goes to the host unchanged; 0 accepts.
        if (const uint8_t code = kind->validatePlacement({p, size, orientation, tmpl, boxes.front()}); code != 0) {
            return refuse(code);
        }
    }
    if (isModularBuildingOfKind(tmpl, ModularBuildingKind::MODULE)) {
        // The template's probe offset, turned with the module, names the block where the building
        // to attach to must be.
        const Int3 attachment = templateOffsetToWorld(p, size, orientation,
                                                      tmpl.typeSpecificData.modularBuildingData.attachProbeOffset);
        BuildableEntity* there = quadTree_buildings.findAtBlock(attachment.x, attachment.y, attachment.z);
        // Stays null when the block holds no building, when the building is not modular, or when
        // it has no modular data; all three give the same refusal.
        ModularEntityData* data = there != nullptr && there->buildableObjectTemplate->isModularBuilding
                                      ? there->getMED()
                                      : nullptr;
        if (data == nullptr) {
            return refuse(Reason::NO_MODULAR_BUILDING);
        }
        // This is logged without refusing; the attachment check below still decides.
        if (tmpl.canBeRotatedAroundXAxis || there->buildableObjectTemplate->canBeRotatedAroundXAxis) {
            logError("no support for orientation unlocked");
        }
        if (!data->canAttachModuleAt(tmpl, p)) {
            return refuse(Reason::MODULE_REFUSED);
        }
        const BuildableEntity* base = data->baseEntity();
        // A building without a base entity passes; an enabled base takes no further modules.
        if (base != nullptr && base->isEnabled != 0) {
            return refuse(Reason::MODULAR_BUILDING_ENABLED);
        }
    }
    *reason = 0;
    return true;
}

