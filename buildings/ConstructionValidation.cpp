// Whether a building fits where the host wants to place it, with the reason code of the
// first failing check. Nothing here changes the world.
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

#include "buildings/BuildingManager.h"
#include "buildings/ConstructionValidationHooks.h"
#include "buildings/PowerLineBlock.h"
#include "buildings/ReservedArea.h"
#include "entities/BuildableEntity.h"
#include "entities/BuildingPartEntity.h"
#include "entities/EntityIdTags.h"
#include "entities/ModularEntityData.h"
#include "foundation/EntityRegistry.h"
#include "foundation/Log.h"
#include "foundation/PoolManager.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/TemplateManager.h"
#include "templates/TerrainBlockType.h"
#include "world/Chunk.h"
#include "world/TerrainModification.h"

namespace {

namespace Reason {
constexpr uint8_t HEIGHT = 1;
constexpr uint8_t BLOCK_NOT_EMPTY = 2;
constexpr uint8_t BUILDING = 3;
constexpr uint8_t POWER_LINE = 4;
constexpr uint8_t RESERVED_AREA = 5;
constexpr uint8_t LOADER_BELT_BLOCKED = 6;
constexpr uint8_t NO_DRILL_DEPTH = 7;
constexpr uint8_t RESEARCH_LAB_EXISTS = 8;
constexpr uint8_t NO_MINEABLE_TERRAIN = 9;
constexpr uint8_t LOADER_BELT_BLOCK = 10;
constexpr uint8_t WORLD_DECOR = 11;
constexpr uint8_t NO_MODULAR_BUILDING = 12;
constexpr uint8_t MODULE_REFUSED = 13;
constexpr uint8_t NO_FOUNDATION = 14;
constexpr uint8_t MODULAR_BUILDING_ENABLED = 15;
constexpr uint8_t NO_RAIL_PLACEMENT = 16;
constexpr uint8_t NO_RAIL_PLACEMENT_MINEABLE = 17;
constexpr uint8_t NO_ORE_VEIN = 18;
constexpr uint8_t NO_PLANTABLE_GROUND = 19;
constexpr uint8_t GROUND_NOT_GROWABLE = 20;
}  // namespace Reason

constexpr int32_t ORE_VEIN_MINER_MAX_STEPS = 65;

bool isFixedTypeConveyor(const BuildableObjectTemplate& tmpl) {
    return tmpl.typeCode == BuildableTypeCode::CONVEYOR && tmpl.typeSpecificData.conveyorData.isSlopeConveyor;
}

bool blockInBox(const Int3& block, const AABB& box) {
    return box.x <= block.x && block.x < box.x2 && box.y <= block.y && block.y < box.y2 && box.z <= block.z &&
           block.z < box.z2;
}

// The block a template-local offset names for a building at p with the world size.
Int3 templateOffsetToWorld(const Int3& p, const Int3& size, uint8_t orientation, const Int3& offset) {
    const AABB block = rotateTemplateBoxToWorld(p, size, orientation, offset, {1, 1, 1});
    return {block.x, block.y, block.z};
}

// Where a loader expects its belt.
Int3 loaderBeltBlock(const BuildableEntity& loader) {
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
            if (part == chunk->map_buildingParts.end() || part->second == nullptr || part->second->byteIdx == 0) {
                return false;
            }
        }
    }
    return true;
}

// A rail miner fits when its walk of step boxes reaches an ore-vein core before anything
// blocks it; 0 when it does, else the reason.
uint8_t railPlacementReason(const AABB& mainBox, uint8_t orientation) {
    const auto stepResult = constructionValidationHooks.oreVeinMinerStepResult;
    bool sawFlag1 = false;
    AABB step = nextStepBox(mainBox, orientation);
    for (int32_t i = 0; i < ORE_VEIN_MINER_MAX_STEPS && stepResult != nullptr; ++i) {
        bool flag = false;
        const int32_t result = stepResult(step, &flag);
        sawFlag1 = sawFlag1 || flag;
        if (result == 1) {
            return 0;
        }
        if (result == 2) {
            break;
        }
        step = nextStepBox(step, orientation);
    }
    return sawFlag1 ? Reason::NO_RAIL_PLACEMENT_MINEABLE : Reason::NO_RAIL_PLACEMENT;
}

}  // namespace

ConstructionValidationHooks constructionValidationHooks;

Int3 BuildingManager::rotatedSize(const BuildableObjectTemplate& tmpl, uint8_t orientation,
                                  const Quaternion& rotation) {
    const Int3& size = tmpl.size;
    if (!tmpl.canBeRotatedAroundXAxis) {
        return orientation == 1 || orientation == 3 ? Int3{size.z, size.y, size.x} : size;
    }
    const Float3 turned = rotation.rotateVector(
        {static_cast<float>(size.x), static_cast<float>(size.y), static_cast<float>(size.z)});
    const auto rounded = [](float v) { return static_cast<int32_t>(std::abs(std::lround(v))); };
    return {rounded(turned.x), rounded(turned.y), rounded(turned.z)};
}

bool BuildingManager::validateConstruction_buildableEntity(const Int3& p, uint8_t orientation,
                                                           const Quaternion& rotation,
                                                           const BuildableObjectTemplate& tmpl, uint8_t* reason,
                                                           bool ignoreReservedAreas) {
    const auto refuse = [reason](uint8_t code) {
        *reason = code;
        return false;
    };
    const Int3 size = rotatedSize(tmpl, orientation, rotation);
    if (p.y < 1 || static_cast<int64_t>(p.y) + size.y - 1 > 255) {
        return refuse(Reason::HEIGHT);
    }
    // No chunk is ever loaded out there.
    if (!placementInBlockRange(p, size, orientation, tmpl, PLACEMENT_MARGIN)) {
        return refuse(Reason::BLOCK_NOT_EMPTY);
    }

    std::vector<AABB> boxes;
    boxes.emplace_back().set(p.x, p.y, p.z, size.x, size.y, size.z);
    for (const TemplateAABB& extra : tmpl.vec_additionalAABBs) {
        boxes.push_back(rotateTemplateBoxToWorld(p, size, orientation, extra.offset, extra.size));
    }
    AABB envelope = boxes.front();
    for (const AABB& box : boxes) {
        const int32_t x = std::min(envelope.x, box.x);
        const int32_t y = std::min(envelope.y, box.y);
        const int32_t z = std::min(envelope.z, box.z);
        envelope.set(x, y, z, std::max(envelope.x2, box.x2) - x, std::max(envelope.y2, box.y2) - y,
                     std::max(envelope.z2, box.z2) - z);
    }
    envelope = envelope.grownBy(1);

    std::vector<Int3> loaderBeltBlocks;
    QueryResultMap* found = poolManager->queryResultMaps.acquireMap();
    quadTree_buildings.query(envelope, found);
    for (const auto& [id, entity] : *found) {
        if (entityIdTag(id) == EntityIdTag::LOADER) {
            loaderBeltBlocks.push_back(loaderBeltBlock(*entity));
        }
    }
    poolManager->queryResultMaps.releaseMap(found);

    const bool modularBaseOnFoundation =
        isModularBuildingOfKind(tmpl, ModularBuildingKind::BASE) && tmpl.needsFoundation;
    for (const AABB& box : boxes) {
        if (!boxBlocksEmpty(box)) {
            return refuse(Reason::BLOCK_NOT_EMPTY);
        }
        QueryResultMap* overlapping = poolManager->queryResultMaps.acquireMap();
        quadTree_buildings.query(box, overlapping);
        const uint8_t firstTag = overlapping->empty() ? 0 : entityIdTag(overlapping->begin()->first);
        const bool anyBuilding = !overlapping->empty();
        poolManager->queryResultMaps.releaseMap(overlapping);
        if (anyBuilding) {
            return refuse(firstTag == EntityIdTag::WORLD_DECOR ? Reason::WORLD_DECOR : Reason::BUILDING);
        }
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
        const bool flatConveyor = tmpl.typeCode == BuildableTypeCode::CONVEYOR && !isFixedTypeConveyor(tmpl);
        if (!flatConveyor) {
            for (const Int3& beltBlock : loaderBeltBlocks) {
                if (blockInBox(beltBlock, box)) {
                    return refuse(Reason::LOADER_BELT_BLOCK);
                }
            }
        }
        if (modularBaseOnFoundation && box.y == p.y && !standsOnBuildingParts(box)) {
            return refuse(Reason::NO_FOUNDATION);
        }
    }

    switch (tmpl.typeCode) {
        case BuildableTypeCode::LOADER: {
            if (tmpl.canBeRotatedAroundXAxis) {
                logError("no support for orientation unlocked");
            }
            const Int3 belt =
                templateOffsetToWorld(p, size, orientation, tmpl.typeSpecificData.loaderData.connectionOffset);
            if (const BuildableEntity* there = quadTree_buildings.findAtBlock(belt.x, belt.y, belt.z)) {
                const BuildableObjectTemplate& other = *there->buildableObjectTemplate;
                if (other.typeCode != BuildableTypeCode::CONVEYOR) {
                    return refuse(Reason::LOADER_BELT_BLOCKED);
                }
                if (isFixedTypeConveyor(other)) {
                    return refuse(Reason::LOADER_BELT_BLOCK);
                }
            } else if (chunks_getTerrainDataForWorldCoord(belt.x, belt.y, belt.z) != 0) {
                return refuse(Reason::LOADER_BELT_BLOCKED);
            }
            break;
        }
        case BuildableTypeCode::PUMPJACK: {
            const auto findsDrillDepth = constructionValidationHooks.pumpjackFindsDrillDepth;
            if (findsDrillDepth == nullptr || !findsDrillDepth(p, tmpl, orientation)) {
                return refuse(Reason::NO_DRILL_DEPTH);
            }
            break;
        }
        case BuildableTypeCode::RESEARCH_LAB:
            for (const auto& [id, lab] : map_researchLabs) {
                if (lab->buildableObjectTemplate == &tmpl) {
                    return refuse(Reason::RESEARCH_LAB_EXISTS);
                }
            }
            break;
        case BuildableTypeCode::DRONE_MINER: {
            const int32_t m = tmpl.typeSpecificData.droneMinerData.miningRange;
            const int64_t xEnd = static_cast<int64_t>(p.x) + tmpl.size.x + m;
            const int64_t yEnd = std::min<int64_t>(static_cast<int64_t>(p.y) + tmpl.size.y + m, CHUNKSIZE_Y);
            const int64_t zEnd = static_cast<int64_t>(p.z) + tmpl.size.z + m;
            bool mineable = false;
            for (int64_t x = static_cast<int64_t>(p.x) - m; x < xEnd && !mineable; ++x) {
                for (int64_t y = std::max<int64_t>(static_cast<int64_t>(p.y) - m, 1); y < yEnd && !mineable; ++y) {
                    for (int64_t z = static_cast<int64_t>(p.z) - m; z < zEnd && !mineable; ++z) {
                        const TerrainBlockType* type = terrainBlockTypeOf(chunks_getTerrainDataForWorldCoord(
                            static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(z)));
                        mineable = type != nullptr && (type->flags & 1u) != 0;
                    }
                }
            }
            if (!mineable) {
                return refuse(Reason::NO_MINEABLE_TERRAIN);
            }
            break;
        }
        case BuildableTypeCode::ORE_VEIN_MINER:
            if (const uint8_t code = railPlacementReason(boxes.front(), orientation); code != 0) {
                return refuse(code);
            }
            break;
        case BuildableTypeCode::FRACKING_TOWER: {
            const Int3 drill =
                templateOffsetToWorld(p, size, orientation, tmpl.typeSpecificData.frackingTowerData.drillOffset);
            const auto findsOreVein = constructionValidationHooks.frackingTowerFindsOreVein;
            if (findsOreVein == nullptr || !findsOreVein(drill, tmpl)) {
                return refuse(Reason::NO_ORE_VEIN);
            }
            break;
        }
        case BuildableTypeCode::WORLD_DECOR: {
            const auto& decor = tmpl.typeSpecificData.worldDecorData;
            if (!decor.needsPlantableGround) {
                break;
            }
            for (int32_t x = p.x; x < p.x + size.x; ++x) {
                for (int32_t z = p.z; z < p.z + size.z; ++z) {
                    const TerrainBlockType* type = terrainBlockTypeOf(chunks_getTerrainDataForWorldCoord(x, p.y - 1, z));
                    if (type == nullptr) {
                        return refuse(Reason::NO_PLANTABLE_GROUND);
                    }
                    const auto& growable = decor.vec_growableTerrainBlockTypes;
                    if (!growable.empty() && std::find(growable.begin(), growable.end(), type->id) == growable.end()) {
                        return refuse(Reason::GROUND_NOT_GROWABLE);
                    }
                    if ((type->decorFlags & 1u) == 0) {
                        return refuse(Reason::NO_PLANTABLE_GROUND);
                    }
                }
            }
            break;
        }
        default:
            break;
    }
    if (isModularBuildingOfKind(tmpl, ModularBuildingKind::MODULE)) {
        const Int3 attachment = templateOffsetToWorld(p, size, orientation,
                                                      tmpl.typeSpecificData.modularBuildingData.attachProbeOffset);
        BuildableEntity* there = quadTree_buildings.findAtBlock(attachment.x, attachment.y, attachment.z);
        ModularEntityData* data = there != nullptr && there->buildableObjectTemplate->isModularBuilding
                                      ? there->getMED()
                                      : nullptr;
        if (data == nullptr) {
            return refuse(Reason::NO_MODULAR_BUILDING);
        }
        if (tmpl.canBeRotatedAroundXAxis || there->buildableObjectTemplate->canBeRotatedAroundXAxis) {
            logError("no support for orientation unlocked");
        }
        if (!data->canAttachModuleAt(tmpl, p)) {
            return refuse(Reason::MODULE_REFUSED);
        }
        const BuildableEntity* base = data->baseEntity();
        if (base != nullptr && base->isEnabled != 0) {
            return refuse(Reason::MODULAR_BUILDING_ENABLED);
        }
    }
    *reason = 0;
    return true;
}

AABB nextStepBox(const AABB& box, uint8_t direction) {
    AABB step;
    switch (direction & 3u) {
        case 0:
            step.set(box.x2, box.y, box.z, 1, box.wy, box.wz);
            break;
        case 1:
            step.set(box.x, box.y, box.z - 1, box.wx, box.wy, 1);
            break;
        case 2:
            step.set(box.x - 1, box.y, box.z, 1, box.wy, box.wz);
            break;
        default:
            step.set(box.x, box.y, box.z2, box.wx, box.wy, 1);
            break;
    }
    return step;
}
