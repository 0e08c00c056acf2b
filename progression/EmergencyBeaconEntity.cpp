/*
 * Brings a drop pod down on an activated beacon and clears its way through terrain, buildings and
 * power lines. Activation checks and reserves the column above and, where possible, a crater
 * below. From then on tickUpdate lowers the pod, while preSimulationUpdate acts on that movement:
 * it destroys the layer the pod has entered and runs the landing once. The two are linked by
 * podHasMovedLastTick and dropPodHasLanded. Pod heights are fixed-point with 10000 units to a
 * block, and debris is drawn from a seed made of the beacon's position, so the same beacon
 * scatters it by the same draws.
 */
#include "progression/EmergencyBeaconEntity.h"

#include <algorithm>
#include <limits>
#include <random>
#include <set>

#include "buildings/BuildingManager.h"
#include "buildings/ReservedArea.h"
#include "entities/BuildingPartEntity.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "foundation/PoolManager.h"
#include "items/Character.h"
#include "items/ItemSet.h"
#include "items/QuorInventory.h"
#include "power/PowerLine.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/TemplateManager.h"
#include "templates/TerrainBlockType.h"
#include "world/Chunk.h"
#include "world/TerrainModification.h"

namespace {

constexpr uint32_t BEACON_CHECK_SLOT_COUNT = 32;
constexpr uint32_t BEACON_DROP_SLOT_COUNT = 8;
// Exclusive: cells run from 0 to 255, and a box may end at 256.
constexpr int32_t BEACON_WORLD_TOP = 256;
// Tries for a place per piece of debris; a piece that finds none is dropped.
constexpr int32_t BEACON_DEBRIS_ATTEMPTS = 6;
// Flag bits that keep a terrain block out of the pod's reach (ore, drill targets, veins).
constexpr uint32_t BEACON_KEPT_TERRAIN_FLAGS = 0x1F;

bool beaconRemovableTerrain(uint8_t value) {
    // A byte without a block type counts as not removable, so unknown terrain blocks the pod.
    const TerrainBlockType* type = terrainBlockTypeOf(value);
    return type != nullptr && type->isRemovable && (type->flags & BEACON_KEPT_TERRAIN_FLAGS) == 0;
}

// Takes the low corner and then the extents. The loops below treat x2, y2 and z2 as exclusive.
AABB beaconBox(int32_t x, int32_t y, int32_t z, int32_t wx, int32_t wy, int32_t wz) {
    AABB box;
    box.set(x, y, z, wx, wy, wz);
    return box;
}

// The terrain byte of a cell; false when its chunk is missing.
bool beaconBlockAt(int32_t x, int32_t y, int32_t z, chunk_t*& chunk, uint32_t& blockIdx) {
    chunk = chunks_getChunkByWorldCoords(x, z);
    if (chunk == nullptr) {
        return false;
    }
    // The mask gives the column inside the chunk for negative coordinates too: -1 & 31 is 31. The
    // height is not checked, so callers must keep it inside the world.
    blockIdx = chunks_getBlockIdx(static_cast<uint32_t>(x & 31), static_cast<uint32_t>(y),
                                  static_cast<uint32_t>(z & 31));
    return true;
}

void emptyBeaconScratch(QuorInventory& scratch) {
    // Clears the contents but keeps the slots, so one scratch inventory can serve block after
    // block.
    for (uint32_t i = 0; i < scratch.slotCount; ++i) {
        QuorInventorySlot& slot = scratch.slots[i];
        slot.itemTemplate = nullptr;
        slot.itemCount = 0;
    }
    scratch.totalItemCount = 0;
}

// Every building the building tree finds in the box, by id.
template <typename Visit>
bool forEachBuildingIn(const AABB& box, Visit&& visit) {
    // The map is borrowed from a pool and has to go back, hence the break instead of an early
    // return. A visitor that returns false ends the walk and makes the result false; an empty box
    // gives true. The entity pointers date from the query, so a visitor that demolishes must look
    // its ids up again.
    QueryResultMap* found = poolManager->queryResultMaps.acquireMap();
    buildingManager->quadTree_buildings.query(box, found);
    bool all = true;
    for (const auto& [id, entity] : *found) {
        if (!visit(id, entity)) {
            all = false;
            break;
        }
    }
    poolManager->queryResultMaps.releaseMap(found);
    return all;
}

// The ids of the power lines with a block in the box.
std::set<uint64_t> powerLinesIn(const AABB& box) {
    std::map<uint64_t, PowerLineBlock*> blocks;
    buildingManager->quadTree_powerLineBlocks.query(box, &blocks);
    // Several blocks of one line collapse into one id. Holding ids and not pointers keeps the set
    // usable while lines are being deleted.
    std::set<uint64_t> lines;
    for (const auto& [id, block] : blocks) {
        lines.insert(block->parentPowerLineId);
    }
    return lines;
}

// The debris generator's seed: the sign-extended wrapping 32-bit product
// (|minX| + 7) x (|minZ| + 13) x minY.
uint64_t beaconDebrisSeed(int32_t minX, int32_t minY, int32_t minZ) {
    // Subtracting in unsigned arithmetic gives the magnitude of the lowest int32_t as well, where
    // a signed negation would overflow.
    const auto magnitude = [](int32_t v) {
        return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    };
    // A beacon at (-10, 64, 20) gives 17 x 33 x 64 = 35904. Larger products wrap at 32 bits and
    // may come out negative, which the sign extension carries into the seed; another width would
    // move the debris.
    const uint32_t product = (magnitude(minX) + 7u) * (magnitude(minZ) + 13u) * static_cast<uint32_t>(minY);
    return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(product)));
}

}  // namespace

// Checks height first, then terrain, buildings and power lines, and changes nothing in the world.
// Activation relies on this to refuse before it has reserved anything.
bool EmergencyBeaconEntity::canDestroyBox(const AABB& box) {
    if (box.y < 0 || box.y2 > BEACON_WORLD_TOP) {
        return false;
    }
    for (int32_t x = box.x; x < box.x2; ++x) {
        for (int32_t z = box.z; z < box.z2; ++z) {
            for (int32_t y = box.y; y < box.y2; ++y) {
                chunk_t* chunk = nullptr;
                uint32_t blockIdx = 0;
                if (!beaconBlockAt(x, y, z, chunk, blockIdx)) {
                    // Unloaded ground cannot be vouched for.
                    logError("chunks_getTerrainDataForWorldCoord: chunk missing");
                    return false;
                }
                const uint8_t value = chunks_getTerrainArray(chunk)[blockIdx];
                // Zero is an empty cell. Values from BUILDING_PART_ARRAY_IDX_START up stand for
                // building parts, which are left to the building query below.
                if (value != 0 && value < BUILDING_PART_ARRAY_IDX_START && !beaconRemovableTerrain(value)) {
                    return false;
                }
            }
        }
    }
    const bool buildingsGo = forEachBuildingIn(box, [](uint64_t, BuildableEntity* entity) {
        if (!entity->buildableObjectTemplate->destructibleByDynamite) {
            return false;
        }
        // Each building gets a fresh inventory, so its refund has to fit by itself and not
        // together with the others'. The null character keeps the check free of player messages.
        QuorInventory scratch;
        scratch.addSlots(BEACON_CHECK_SLOT_COUNT);
        if (!entity->validateCustomDemolitionConditions(nullptr, &scratch, false)) {
            return false;
        }
        ItemSet refund;
        entity->populateDemolitionItems(refund);
        return scratch.validateAddItemSet(refund);
    });
    // One power line is enough to refuse. destroyBox runs ticks later without asking again and
    // removes the lines it then finds.
    return buildingsGo && powerLinesIn(box).empty();
}

// Returns whether there was anything to destroy, terrain included, while count leaves terrain out:
// three terrain blocks and one building give true and 1. Debris therefore comes from buildings and
// lines, not from dug ground.
bool EmergencyBeaconEntity::destroyBox(const AABB& box, uint32_t& count) {
    count = 0;
    bool any = false;
    QuorInventory drops;
    drops.addSlots(BEACON_DROP_SLOT_COUNT);
    uint32_t removedTerrain = 0;
    for (int32_t x = box.x; x < box.x2; ++x) {
        for (int32_t z = box.z; z < box.z2; ++z) {
            for (int32_t y = box.y; y < box.y2; ++y) {
                // Cells outside the world are skipped one by one, so a box that sticks out is
                // still cleared where it can be.
                if (y < 0 || y >= CHUNKSIZE_Y) {
                    continue;
                }
                chunk_t* chunk = nullptr;
                uint32_t blockIdx = 0;
                if (!beaconBlockAt(x, y, z, chunk, blockIdx)) {
                    logError("chunks_getTerrainDataForWorldCoord: chunk missing");
                    continue;
                }
                const uint8_t value = chunks_getTerrainArray(chunk)[blockIdx];
                if (value >= BUILDING_PART_ARRAY_IDX_START) {
                    // The part is found by its block index, then looked up by id, so that a part
                    // without a registered entity is not demolished.
                    const auto part = chunk->map_buildingParts.find(blockIdx);
                    BuildableEntity* entity = part != chunk->map_buildingParts.end() && part->second != nullptr
                                                  ? buildingManager->getEntityById(part->second->id)
                                                  : nullptr;
                    if (entity != nullptr) {
                        // The refund lands in a local inventory that is dropped with the scope; no
                        // character receives it.
                        QuorInventory refund;
                        refund.addSlots(BEACON_DROP_SLOT_COUNT);
                        if (!buildingManager->demolishBuildable(entity, nullptr, &refund, false)) {
                            logError("EmergencyBeaconEntity::tickUpdate: unable to destroy building part!");
                        }
                    }
                    ++count;
                    any = true;
                } else if (value != 0 && beaconRemovableTerrain(value)) {
                    ItemSet dropped;
                    // Every fourth block is removed with shatter set, counted per call: of nine
                    // blocks the first, fifth and ninth.
                    const bool shatter = removedTerrain % 4 == 0;
                    ++removedTerrain;
                    if (!removeTerrainBlock(chunk, blockIdx, dropped, shatter, false, &drops)) {
                        logError("EmergencyBeaconEntity::tickUpdate: unable to destroy terrain!");
                    }
                    // The drops are discarded after each block, so the eight slots do not fill up
                    // over a large box.
                    emptyBeaconScratch(drops);
                    any = true;
                }
            }
        }
    }
    // One demolition can take later buildings of the query with it (a modular base its
    // modules): each id is looked up again.
    forEachBuildingIn(box, [&](uint64_t id, BuildableEntity*) {
        BuildableEntity* entity = buildingManager->getEntityById(id);
        // Null means an earlier demolition already took this building. Buildings that dynamite
        // cannot destroy stay standing, and returning true goes on to the next one.
        if (entity == nullptr || !entity->buildableObjectTemplate->destructibleByDynamite) {
            return true;
        }
        QuorInventory refund;
        refund.addSlots(BEACON_DROP_SLOT_COUNT);
        buildingManager->demolishBuildable(entity, nullptr, &refund, false);
        ++count;
        any = true;
        return true;
    });
    for (const uint64_t lineId : powerLinesIn(box)) {
        const auto line = buildingManager->map_powerLines.find(lineId);
        if (line == buildingManager->map_powerLines.end()) {
            continue;
        }
        // The pointer is copied out first, so nothing here relies on the map entry once disconnect
        // has run.
        PowerLine* doomed = line->second;
        doomed->disconnect();
        delete doomed;
        ++count;
        any = true;
    }
    return any;
}

bool EmergencyBeaconEntity::validateCustomDemolitionConditions(Character* character, QuorInventory*, bool) {
    // Refused just between activation and landing. canDestroyBox asks with a null character, so a
    // beacon whose pod is still falling also blocks the path of another pod.
    if (beaconHasBeenActivated && !dropPodHasLanded) {
        if (character != nullptr) {
            character->sendPlayerMessage(DEMOLITION_WHILE_FALLING);
        }
        return false;
    }
    return true;
}

bool EmergencyBeaconEntity::populateDemolitionItems(ItemSet& items) {
    ItemTemplate* item = buildableObjectTemplate->itemTemplate;
    // Until the landing the beacon gives back its own item, afterwards the one its template names
    // for the deployed state. Without an item there is nothing to add, which counts as success.
    if (dropPodHasLanded) {
        item = templateManager_getItemTemplate(
            buildableObjectTemplate->typeSpecificData.emergencyBeaconData.deployedDemolitionItemId);
        if (item == nullptr) {
            return true;
        }
    }
    return item == nullptr || ItemSets::addItem(items, item, 1);
}

void EmergencyBeaconEntity::demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) {
    // Gives back what activation took, the pod's game object and up to two reserved areas, before
    // the base class demolishes the building. The pointers are cleared so that no area can be
    // released twice.
    if (beaconHasBeenActivated && managedObject.isAssigned()) {
        buildingManager->managedRenderingSystem.deRegisterRenderedGO(managedObject);
    }
    if (craterArea != nullptr) {
        buildingManager->releaseReservedArea(craterArea);
        craterArea = nullptr;
    }
    if (descentPathArea != nullptr) {
        buildingManager->releaseReservedArea(descentPathArea);
        descentPathArea = nullptr;
    }
    InertLockstepEntity::demolish(character, inventory, followUp);
}

void EmergencyBeaconEntity::registerPod() {
    // Used by activation and by loading, where a saved pod needs a new game object.
    managedObject = buildingManager->managedRenderingSystem.registerRenderedGO(
        id, buildableObjectTemplate->typeSpecificData.emergencyBeaconData.objectKind, 0);
}

void EmergencyBeaconEntity::interactableObjectCallback(uint32_t, Character* character, uint64_t) {
    // A second use is ignored; it would reserve the areas again and send the pod back to its
    // start.
    if (beaconHasBeenActivated) {
        return;
    }
    // A beacon that reaches the world's top has no column to check. Otherwise the path runs from
    // its top to 256: a beacon ending at 63 gets a path 193 blocks high.
    if (aabb.y2 < BEACON_WORLD_TOP) {
        const AABB path = beaconBox(aabb.x, aabb.y2, aabb.z, aabb.wx, BEACON_WORLD_TOP - aabb.y2, aabb.wz);
        if (!canDestroyBox(path)) {
            if (character != nullptr) {
                character->sendPlayerMessage(DESCENT_PATH_BLOCKED);
            }
            return;
        }
        descentPathArea = buildingManager->reserveArea(path);
        // A failed reservation is logged but does not stop the pod; later code treats a null area
        // as none held.
        if (descentPathArea == nullptr) {
            logError("EmergencyBeaconEntity::interactableObjectCallback: could not reserve descent path!");
        }
    }
    beaconHasBeenActivated = true;
    dropPodPosY = POD_START_Y;
    dropPodTargetPosY = static_cast<fpm>(aabb.y) * 10000;
    registerPod();
    // Two layers right under the beacon, two blocks wider on each side: a 3 x 3 beacon at (10, 60,
    // 10) gets 7 x 2 x 7 from (8, 58, 8). For a beacon at height 1 the box would start at -1,
    // which canDestroyBox refuses, so the pod lands without a crater.
    const AABB crater = beaconBox(aabb.x - 2, aabb.y - 2, aabb.z - 2, aabb.wx + 4, 2, aabb.wz + 4);
    if (canDestroyBox(crater)) {
        // A crater whose box another reservation holds is left out, as one that cannot be
        // destroyed is: the landing would not blast it.
        craterArea = buildingManager->reserveArea(crater);
        if (craterArea != nullptr) {
            dropPodTargetPosY -= CRATER_DEPTH;
            descentCreatesCrater = true;
        }
    }
}

void EmergencyBeaconEntity::tickUpdate(uint64_t, uint64_t*, LockstepHashData*) {
    if (!beaconHasBeenActivated) {
        return;
    }
    // The last step is clamped, so the pod stops exactly on its target. Landing is set a tick
    // after arrival, when the comparison first fails, which leaves preSimulationUpdate a movement
    // to process for the final layer.
    if (dropPodTargetPosY < dropPodPosY) {
        dropPodPosY = std::max(dropPodPosY - POD_FALL_PER_TICK, dropPodTargetPosY);
        podHasMovedLastTick = true;
    } else {
        lastVoxelWithDestruction = aabb.y;
        dropPodHasLanded = true;
    }
    if (managedObject.isAssigned()) {
        // The pod is drawn over the middle of the footprint: 11.5 for a width of 3 at x 10. The
        // floats go to the display and do not feed back into the simulated height.
        managedObject.updateRenderData(
            Float3{static_cast<float>(aabb.x) + static_cast<float>(aabb.wx) / 2.0f,
                   static_cast<float>(dropPodPosY) / 10000.0f,
                   static_cast<float>(aabb.z) + static_cast<float>(aabb.wz) / 2.0f},
            Quaternion{0.0f, 0.0f, 0.0f, 1.0f}, 0);
    }
}

void EmergencyBeaconEntity::processLayer() {
    // A height of 1234567 lies in layer 123. Ticks that stay within a block change no layer and
    // destroy nothing. One call clears just the layer the pod is in now, which relies on a fall of
    // at most one block per tick.
    const auto layer = static_cast<int32_t>(dropPodPosY / 10000);
    if (layer < lastVoxelYProcessed) {
        // Layers from 256 up lie above the world and layer 0 is spared, yet both are still marked
        // as processed.
        if (layer >= 1 && layer < BEACON_WORLD_TOP) {
            uint32_t count = 0;
            if (destroyBox(beaconBox(aabb.x, layer, aabb.z, aabb.wx, 1, aabb.wz), count)) {
                lastVoxelWithDestruction = layer;
            }
            amountDestroyedBuildings += count;
        }
        lastVoxelYProcessed = layer;
    }
    podHasMovedLastTick = false;
}

void EmergencyBeaconEntity::landingActions() {
    if (craterArea != nullptr) {
        // Copied because the box is needed after its area has been released.
        const AABB crater = craterArea->aabb;
        uint32_t unused = 0;
        // Blasts a bowl in two steps: for a crater of 7 x 2 x 7 from (8, 58, 8) the whole of layer
        // 59, then the inner 5 x 5 of layer 58. The counts are thrown away, so the crater adds no
        // debris.
        destroyBox(beaconBox(crater.x, crater.y2 - 1, crater.z, crater.wx, 1, crater.wz), unused);
        destroyBox(beaconBox(crater.x + 1, crater.y2 - 2, crater.z + 1, crater.wx - 2, 1, crater.wz - 2), unused);
        buildingManager->releaseReservedArea(craterArea);
        // Shrinks the reservation to the beacon's footprint, in the example 3 x 2 x 3 from (10,
        // 58, 10). The old area has to go first, because the new box lies inside it.
        craterArea = buildingManager->reserveArea(
            beaconBox(crater.x + 2, crater.y, crater.z + 2, crater.wx - 4, crater.wy, crater.wz - 4));
        if (craterArea == nullptr) {
            logError("EmergencyBeaconEntity::preSimulationUpdate: could not adjust reserved area!");
        }
    }
    if (descentPathArea != nullptr) {
        buildingManager->releaseReservedArea(descentPathArea);
        descentPathArea = nullptr;
    }
    if (amountDestroyedBuildings != 0) {
        scatterDebris();
    }
    // Keeps the landing from running again, as dropPodHasLanded stays set.
    oneTimeLandingActionsComplete = true;
}

void EmergencyBeaconEntity::scatterDebris() {
    // The standard fixes the sequence of mt19937_64 but not that of its distributions, so the
    // draws below are reduced with a plain remainder to come out alike on every machine.
    std::mt19937_64 draws(beaconDebrisSeed(aabb.x, aabb.y, aabb.z));
    // Four pieces for each thing destroyed, up to the cap. Multiplying in 64 bits keeps a large
    // count from wrapping to a small one before the cap applies.
    const auto pieces = static_cast<int32_t>(
        std::min<uint64_t>(4ull * amountDestroyedBuildings, static_cast<uint64_t>(MAX_DEBRIS_PIECES)));
    // For a beacon from 10 to 13 the span is 10 and x falls between 7 and 16, three blocks beyond
    // either bound.
    const auto spanX = static_cast<uint64_t>(static_cast<int64_t>(aabb.x2) - aabb.x + 7);
    const auto spanZ = static_cast<uint64_t>(static_cast<int64_t>(aabb.z2) - aabb.z + 7);
    for (int32_t i = 0; i < pieces; ++i) {
        for (int32_t attempt = 0; attempt < BEACON_DEBRIS_ATTEMPTS; ++attempt) {
            // Both numbers are drawn before anything is tested, so each attempt uses exactly two.
            // Testing x before drawing z would shift all later pieces.
            const int64_t x = static_cast<int64_t>(aabb.x) - 3 + static_cast<int64_t>(draws() % spanX);
            const int64_t z = static_cast<int64_t>(aabb.z) - 3 + static_cast<int64_t>(draws() % spanZ);
            // Only the four corner areas around the beacon.
            if ((x >= aabb.x && x < aabb.x2) || (z >= aabb.z && z < aabb.z2)) {
                continue;
            }
            const auto cx = static_cast<int32_t>(x);
            const auto cz = static_cast<int32_t>(z);
            chunk_t* chunk = chunks_getChunkByWorldCoords(cx, cz);
            if (chunk == nullptr) {
                continue;
            }
            int32_t landing = -1;
            // Searches down from the beacon's top layer for a free cell with terrain right below
            // it. It ends at 1 because the cell below is read, and an occupied cell ends it at
            // once, so debris does not land beneath an obstacle.
            for (int32_t y = aabb.y2 - 1; y >= 1; --y) {
                if (y >= BEACON_WORLD_TOP) {
                    continue;
                }
                if (buildingManager->getOccupancyFlagsForAABB(beaconBox(cx, y, cz, 1, 1, 1), nullptr) != 0) {
                    break;
                }
                const uint32_t below = chunks_getBlockIdx(static_cast<uint32_t>(cx & 31), static_cast<uint32_t>(y - 1),
                                                          static_cast<uint32_t>(cz & 31));
                if (chunks_getTerrainArray(chunk)[below] != 0) {
                    landing = y;
                    break;
                }
            }
            if (landing < 0) {
                continue;
            }
            // Template and creation data follow the piece's number and not a draw, so they leave
            // the random sequence alone.
            BuildableObjectTemplate* debris = templateManager_getDebrisTemplateForSeed(static_cast<uint64_t>(i));
            const Int3 cell{cx, landing, cz};
            if (debris != nullptr &&
                BuildingManager::placementFitsWorld("EmergencyBeaconEntity::preSimulationUpdate", cell, debris->size,
                                                    0, *debris)) {
                buildingManager->constructBuildable(cell, *debris, 0, 0, Quaternion{0.0f, 0.0f, 0.0f, 0.0f}, 0,
                                                    BuildingManager::debrisCreationData(static_cast<uint64_t>(i)));
            }
            // Once a landing cell is found the piece is finished, even if no debris could be built
            // there; further attempts are for failed searches.
            break;
        }
    }
}

void EmergencyBeaconEntity::preSimulationUpdate() {
    // The layer comes before the landing, so what the last layer destroyed is counted when the
    // debris is scattered.
    if (podHasMovedLastTick) {
        processLayer();
    }
    if (dropPodHasLanded && !oneTimeLandingActionsComplete) {
        landingActions();
    }
}

uint64_t EmergencyBeaconEntity::calculateHash_entitySpecific() {
    // The folds depend on their order, so peers must fold the same fields in the same sequence to
    // agree. Reserved areas enter by id, with 0 for none, as pointers differ between machines.
    uint64_t h = hashFold(0, beaconHasBeenActivated ? 1 : 0);
    h = hashFold(h, dropPodHasLanded ? 1 : 0);
    h = hashFold(h, signExtended(dropPodPosY));
    h = hashFold(h, signExtended(dropPodTargetPosY));
    h = hashFold(h, signExtended(lastVoxelYProcessed));
    h = hashFold(h, signExtended(lastVoxelWithDestruction));
    h = hashFold(h, amountDestroyedBuildings);
    h = hashFold(h, oneTimeLandingActionsComplete ? 1 : 0);
    h = hashFold(h, podHasMovedLastTick ? 1 : 0);
    h = hashFold(h, descentCreatesCrater ? 1 : 0);
    h = hashFold(h, craterArea != nullptr ? craterArea->id : 0);
    return hashFold(h, descentPathArea != nullptr ? descentPathArea->id : 0);
}

void EmergencyBeaconEntity::populatePollingData(EmergencyBeaconPollingData* record) {
    *record = EmergencyBeaconPollingData{};
    record->header[0] = isEnabled;
    record->header[1] = isMissingFoundation;
    record->lastVoxelWithDestruction = lastVoxelWithDestruction;
    record->beaconHasBeenActivated = beaconHasBeenActivated ? 1 : 0;
    record->dropPodHasLanded = dropPodHasLanded ? 1 : 0;
    record->descentCreatesCrater = descentCreatesCrater ? 1 : 0;
}

void EmergencyBeaconEntity::fillSavegameRecord(EmergencyBeaconEntityData& record) {
    populateBuildableEntityData(record);
    EmergencyBeaconSaved::Fields::copy(record, *this);
    // Areas are saved by id, where 0 stands for none.
    record.reservedAreaId_crater = craterArea != nullptr ? craterArea->id : 0;
    record.reservedAreaId_descentPath = descentPathArea != nullptr ? descentPathArea->id : 0;
}

bool EmergencyBeaconEntity::acceptsSavegameRecord(const EmergencyBeaconEntityData& record) {
    // The layer arithmetic takes heights in blocks as 32 bits; the fall subtracts a step.
    constexpr fpm limit = static_cast<fpm>(std::numeric_limits<int32_t>::max()) * 10000;
    // The largest accepted height, 21474836469999, gives layer 2147483646, which still fits into
    // 32 bits.
    const auto inRange = [](fpm v) { return v > -limit && v < limit; };
    return inRange(record.dropPodPosY) && inRange(record.dropPodTargetPosY);
}

void EmergencyBeaconEntity::initFromSavegame(const BuildableEntityData& record) {
    const auto* own = dynamic_cast<const EmergencyBeaconEntityData*>(&record);
    // A record of another type leaves the beacon as it was constructed.
    if (own == nullptr) {
        return;
    }
    EmergencyBeaconSaved::Fields::copy(*this, *own);
    if (own->reservedAreaId_crater != 0) {
        // The reserved areas must be loaded before the beacon. One that is missing stays null, and
        // the landing then skips its part.
        craterArea = buildingManager->getReservedAreaById(own->reservedAreaId_crater);
        if (craterArea == nullptr) {
            logError("EmergencyBeaconEntity::initFromSavegame: missing reserved area 1");
        }
    }
    if (own->reservedAreaId_descentPath != 0) {
        descentPathArea = buildingManager->getReservedAreaById(own->reservedAreaId_descentPath);
        if (descentPathArea == nullptr) {
            logError("EmergencyBeaconEntity::initFromSavegame: missing reserved area 2");
        }
    }
    // Applies to landed pods too, since they keep their game object until the beacon is
    // demolished.
    if (beaconHasBeenActivated) {
        registerPod();
    }
}
