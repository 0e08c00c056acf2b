/*
 * Runs a decor's life from placement to removal: it may grow in ticks, it yields items by its
 * growth, and it can leave a visual behind when it goes. ticksGrown ties this together: creation
 * or loading sets it, the building manager's list advances it, and the scale, yield, hash and save
 * read it. A player's demolition works out the yield first, checks that it fits, hands it over and
 * only then destroys the decor through the building manager, which needs the decor still intact.
 * Placement is checked separately, from the template and the terrain alone.
 */
#include "progression/WorldDecorEntity.h"

#include <algorithm>

#include "buildings/BuildingManager.h"
#include "foundation/Callbacks.h"
#include "foundation/EntityRegistry.h"
#include "foundation/FixedPoint.h"
#include "foundation/HashFold.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "foundation/StringHash.h"
#include "items/Character.h"
#include "items/ItemSet.h"
#include "items/QuorInventory.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ItemTemplate.h"
#include "world/Chunk.h"
#include "buildings/PlacementRules.h"
#include "templates/TerrainBlockType.h"
#include "templates/TemplateManager.h"

namespace {

// While it grows, a decor is drawn between its growth offset and its full scale.
float currentScale(const WorldDecorEntity& decor) {
    if (decor.ticksGrown == -1) {
        return decor.scale;
    }
    const auto& data = decor.buildableObjectTemplate->typeSpecificData.worldDecorData;
    // Keeps the division below from dividing by zero when the template has no growth time.
    if (data.growthTimeSeconds <= 0) {
        return decor.scale;
    }
    return (decor.scale - data.growthScaleOffset) / (static_cast<float>(data.growthTimeSeconds) * 60.0f) *
           static_cast<float>(decor.ticksGrown);
}

// The yield of a world decor: its mining yields and rolled special drops when fully grown,
// else its yields scaled by its growth. Answers whether a special drop was rolled.
bool worldDecorYield(const WorldDecorEntity& decor, uint64_t characterNameHash, ItemSet& yield) {
    const auto& data = decor.buildableObjectTemplate->typeSpecificData.worldDecorData;
    // A growth duration of 0 cannot be divided by: such a decor counts as fully grown.
    const bool fullyGrown = decor.ticksGrown < 0 || data.growthTimeSeconds <= 0;
    if (fullyGrown) {
        for (const ItemAmount& entry : data.vec_miningYields) {
            if (entry.count != 0 && entry.itemTemplate != nullptr) {
                ItemSets::addItem(yield, entry.itemTemplate, entry.count);
            }
        }
        bool specialDrop = false;
        for (const auto& drop : data.vec_specialDrops) {
            if (drop.itemTemplate == nullptr) {
                continue;
            }
            // The roll uses no random generator: the drop's identifier, the decor's x and id and
            // the character's name hash decide it. The same character therefore gets the same
            // result for the same decor each time, so a validation and the demolition after it
            // agree. The products wrap in unsigned 64 bits, which is well defined, and a negative
            // x is sign-extended first.
            const uint64_t h = caseInsensitiveStringHash(drop.itemTemplate->identifier);
            const uint64_t p = h * static_cast<uint64_t>(static_cast<int64_t>(decor.aabb.x)) * decor.id * 19993u;
            const uint64_t roll = (p ^ characterNameHash) % 100u;
            // The chance is on the scale of the roll times 10000: a roll of 7 gives 70000 and hits
            // when the chance is 70000 or more.
            if (static_cast<int64_t>(roll * 10000u) <= drop.chance) {
                if (drop.count != 0) {
                    ItemSets::addItem(yield, drop.itemTemplate, drop.count);
                }
                // Set even when the drop's count is 0, so the answer can report a special drop
                // that added no item.
                specialDrop = true;
            }
        }
        return specialDrop;
    }
    // Progress in fixed point, 10000 being fully grown. With a growth time of 100 seconds (6000
    // ticks), 1500 ticks grown give 2500, a quarter; the minimum caps a counter beyond the growth
    // time at 10000.
    const fpm progress = std::min<fpm>(
        fpm_div(static_cast<fpm>(decor.ticksGrown) * 10000, static_cast<fpm>(data.growthTimeSeconds) * 60 * 10000),
        10000);
    for (const ItemAmount& entry : data.vec_miningYields) {
        // Scales each count and keeps whole items only. At progress 2500 a count of 10 becomes
        // 25000 and yields 2 items, while a count of 3 becomes 7500 and yields none.
        const fpm n = fpm_mulRounded(static_cast<fpm>(entry.count) * 10000, progress);
        if (n >= 10000 && entry.itemTemplate != nullptr) {
            ItemSets::addItem(yield, entry.itemTemplate, static_cast<int32_t>(n / 10000));
        }
    }
    // A decor too young for even one whole item gives its decor item instead, if the template
    // names one.
    if (yield.count == 0 && data.decorItem != nullptr) {
        ItemSets::addItem(yield, data.decorItem, 1);
    }
    return false;
}

}  // namespace

void destroyWorldDecor(WorldDecorEntity* decor, QuorInventory* inventory, bool report) {
    // The visual has to be queued before the demolition below, because its position, rotation,
    // scale and template id are read from the living decor.
    if (report && decor->anchoredChunk != nullptr && decor->anchoredChunk->isVisible != 0) {
        if (entityIdTag(decor->id) != EntityIdTag::WORLD_DECOR) {
            logError("ChunkManager::destroyWorldDecor: invalid entity passed!");
        }
        const float s = currentScale(*decor);
        const AABB& box = decor->aabb;
        // The middle of the box's footprint at the height of its base: x 10 with width 3 gives
        // 11.5.
        const float position[3] = {static_cast<float>(box.x) + static_cast<float>(box.wx) / 2.0f,
                                   static_cast<float>(box.y),
                                   static_cast<float>(box.z) + static_cast<float>(box.wz) / 2.0f};
        const Quaternion q = eulerDegreesToQuaternion(0.0f, decor->yaw, 0.0f);
        const float rotation[4] = {q.x, q.y, q.z, q.w};
        const float scale[3] = {s, s, s};
        float zeros[3] = {0.0f, 0.0f, 0.0f};
        invokeCallback(managedCallbacks.queueDelayedVisualObjectSpawn, 1, decor->buildableObjectTemplate->id,
                       static_cast<const float*>(position), static_cast<const float*>(rotation),
                       static_cast<const float*>(scale), uint8_t{0}, 0.0f, static_cast<void*>(zeros), 0.0f);
    }
    // No character is passed, so what the demolition refunds can only go to the given inventory. A
    // failure is logged and not returned to the caller.
    if (buildingManager == nullptr || !buildingManager->demolishBuildable(decor, nullptr, inventory, false)) {
        logInfo("[WARNING] RemoveWorldDecorEvent FAILED!");
    }
}

void WorldDecorEntity::startGrowing() {
    const int32_t seconds = buildableObjectTemplate->typeSpecificData.worldDecorData.growthTimeSeconds;
    // growthTicks is not saved but derived from the template at creation and at each load, so a
    // changed growth time applies to decor already growing: 90 seconds give 5400 ticks.
    growthTicks = static_cast<uint32_t>(seconds) * 60u;
    if (buildingManager != nullptr) {
        buildingManager->registerGrowingWorldDecorEntity(id, this);
    }
}

void WorldDecorEntity::initializeNew(uint64_t additionalData01) {
    encodedRenderingData = additionalData01;
    // Growable: a growth time above 0 (the template registration has no switch of its own).
    if (buildableObjectTemplate->typeSpecificData.worldDecorData.growthTimeSeconds > 0 &&
        itemMode != NEVER_GROWS_ITEM_MODE) {
        // Zero marks the decor as growing; the default of -1 would make demolish skip taking it
        // off the growing list.
        ticksGrown = 0;
        startGrowing();
    }
}

void WorldDecorEntity::initFromSavegame(const BuildableEntityData& record) {
    const auto* decorRecord = dynamic_cast<const WorldDecorEntityData*>(&record);
    if (decorRecord == nullptr) {
        return;
    }
    WorldDecorSaved::Fields::copy(*this, *decorRecord);
    // The saved 0xFFFFFFFF turns back into -1, not growing. Another value resumes the count where
    // it stood; if it already reaches the template's growth time, the next advance completes the
    // growth.
    ticksGrown = static_cast<int32_t>(decorRecord->ticksGrown);
    if (ticksGrown != -1) {
        startGrowing();
    }
}

void WorldDecorEntity::fillSavegameRecord(WorldDecorEntityData& record) {
    populateBuildableEntityData(record);
    WorldDecorSaved::Fields::copy(record, *this);
    record.ticksGrown = static_cast<uint32_t>(ticksGrown);
}

void WorldDecorEntity::demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) {
    // The growing list was given this object's pointer, so the decor has to leave it before the
    // base demolition.
    if (ticksGrown != -1 && buildingManager != nullptr) {
        buildingManager->deRegisterGrowingWorldDecorEntity(id);
    }
    InertBuildableEntity::demolish(character, inventory, followUp);
}

uint64_t WorldDecorEntity::calculateHash_entitySpecific() {
    // Growth is the only state added here; -1 enters the fold as 0xFFFFFFFF, the same bits as in
    // the save.
    return hashFold(0, static_cast<uint32_t>(ticksGrown));
}

void WorldDecorEntity::queueBlastVisual(void* blastVector, float radius) {
    // Only queues the visual; the decor itself is left unchanged.
    if (anchoredChunk == nullptr || anchoredChunk->isVisible != 1 ||
        !buildableObjectTemplate->typeSpecificData.worldDecorData.spawnsVisualWhenBlownUp) {
        return;
    }
    const AABB& box = aabb;
    const float position[3] = {static_cast<float>(box.x) + static_cast<float>(box.wx) / 2.0f, static_cast<float>(box.y),
                               static_cast<float>(box.z) + static_cast<float>(box.wz) / 2.0f};
    const Quaternion q = eulerDegreesToQuaternion(0.0f, yaw, 0.0f);
    const float rotation[4] = {q.x, q.y, q.z, q.w};
    const float scales[3] = {scale, scale, scale};
    invokeCallback(managedCallbacks.queueDelayedVisualObjectSpawn, 1, buildableObjectTemplate->id,
                   static_cast<const float*>(position), static_cast<const float*>(rotation),
                   static_cast<const float*>(scales), uint8_t{1}, 1000.0f, blastVector, radius);
}

int32_t demolishWorldDecorIntoCharacter(WorldDecorEntity& decor, Character& character, uint64_t characterNameHash,
                                        bool validateOnly, bool visual, bool quiet, bool predict) {
    ItemSet yield;
    const bool specialDrop = worldDecorYield(decor, characterNameHash, yield);
    const int32_t done = specialDrop ? WorldDecorDemolition::SPECIAL_DROP : WorldDecorDemolition::DONE;
    // The visual inventory is used only when the caller asks for it and the plugin manager has it
    // enabled; otherwise the yield goes to the other one.
    const bool useVisual = visual && pluginManager.visualInventoriesEnabled;
    QuorInventoryInternal* recipient =
        character.inventoryFor(useVisual, "buildingManager_validateDemolishWorldDecor: visual inventory ptr issue");
    if (recipient == nullptr) {
        return WorldDecorDemolition::INVALID;
    }
    // All or nothing: this check comes before any change, so a yield that fits only in part leaves
    // both the inventory and the decor as they were.
    if (!recipient->validateAddItemSet(yield)) {
        return WorldDecorDemolition::DOES_NOT_FIT;
    }
    if (validateOnly) {
        // A prediction without the visual inventory only sends the notices and adds no items.
        if (predict) {
            if (useVisual) {
                ItemSets::addToInventory(yield, *recipient);
            }
            ItemSets::sendItemsGainedCallbacks(yield, &character);
        }
        return done;
    }
    ItemSets::addToInventory(yield, *recipient);
    if (!quiet) {
        ItemSets::sendItemsGainedCallbacks(yield, &character);
    }
    // Whatever the decor itself refunds is thrown away with the scratch inventory.
    QuorInventory scratch;
    scratch.addSlots(16);
    destroyWorldDecor(&decor, &scratch, !quiet);
    return done;
}

// --- the kind's row ---

// Decor that needs plantable ground stands on it, of a growable type where the template
// names some.
uint8_t WorldDecorEntity::validatePlacement(const PlacementQuery& query) {
    const Int3& p = query.position;
    const auto& decor = query.tmpl.typeSpecificData.worldDecorData;
    if (!decor.needsPlantableGround) {
        return 0;
    }
    // Checks each block directly under the footprint: a 2 by 2 decor at height 10 reads four
    // blocks at height 9. The first unsuitable block decides the reason returned.
    for (int32_t x = p.x; x < p.x + query.size.x; ++x) {
        for (int32_t z = p.z; z < p.z + query.size.z; ++z) {
            const TerrainBlockType* type = terrainBlockTypeOf(terrainByteAt(x, p.y - 1, z));
            if (type == nullptr) {
                return PlacementRefusal::NO_PLANTABLE_GROUND;
            }
            const auto& growable = decor.vec_growableTerrainBlockTypes;
            // An empty list accepts every terrain type. This test precedes the flag test, so a
            // type missing from the list is refused as not growable even if it also lacks the
            // plantable bit.
            if (!growable.empty() && std::find(growable.begin(), growable.end(), type->id) == growable.end()) {
                return PlacementRefusal::GROUND_NOT_GROWABLE;
            }
            if ((type->decorFlags & 1u) == 0) {
                return PlacementRefusal::NO_PLANTABLE_GROUND;
            }
        }
    }
    return 0;
}
