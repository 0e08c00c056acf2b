/*
 * Takes blocks and ore units out of the terrain and settles what follows from it. A player's event
 * enters at processRemoveTerrainEvent, which changes nothing until character, chunk, height, block
 * type and hardness have passed, and then splits: ore is paid out in units and ends in
 * postProcessOreMining when the last one is gone, other blocks go through removeTerrainBlock. Both
 * paths call the hook for the block above only after the chunk has given up the block. The
 * placeholder functions work apart from this, on two lists held by the chunk manager.
 */
#include "world/TerrainModification.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <ctime>

#include "foundation/Callbacks.h"
#include "foundation/Log.h"
#include "foundation/PluginManager.h"
#include "foundation/Profiler.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "items/DroppedItem.h"
#include "items/ItemSet.h"
#include "items/QuorInventory.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"
#include "templates/TerrainBlockType.h"
#include "world/ChunkManager.h"

TerrainModificationHooks terrainModificationHooks;

namespace {

// Slots of the inventories that catch the items of world decor destroyed with a block.
constexpr uint32_t EVENT_DECOR_INVENTORY_SLOTS = 8;
constexpr uint32_t ORE_MINING_DECOR_INVENTORY_SLOTS = 10;
constexpr float BLOCK_SOUND_DISTANCE = 15.0f;
constexpr int32_t BLOCK_REMOVAL_CLIP = 2;
constexpr int64_t PLACEHOLDER_LIFETIME_SECONDS = 10;

// Unpacks the block index: x is in bits 0 to 4, z in bits 5 to 9 and y above them. Index 5223 is 5
// * 1024 + 3 * 32 + 7, so x 7, y 5, z 3; in a chunk with chunkX -1 the world x is -32 + 7 = -25.
// The sum is done unsigned, so negative chunk coordinates wrap to the right result.
Int3 worldPositionOfBlock(const chunk_t& chunk, uint32_t blockIdx) {
    return {static_cast<int32_t>(static_cast<uint32_t>(chunk.chunkX) * 32u + (blockIdx & 31u)),
            static_cast<int32_t>(blockIdx >> 10),
            static_cast<int32_t>(static_cast<uint32_t>(chunk.chunkZ) * 32u + ((blockIdx >> 5) & 31u))};
}

// A block without a known type still shatters; the host then gets block index 0.
void spawnShatter(const chunk_t& chunk, const Int3& position, const TerrainBlockType* type) {
    const int32_t blockPosition[3] = {position.x, position.y, position.z};
    invokeCallback(managedCallbacks.spawnShatterQuor, chunk.id, static_cast<const int32_t*>(blockPosition),
                   type != nullptr ? type->blockIdx : uint8_t{0});
}

// Only the local player hears it, and only within its distance.
void playRemovalSound(const Int3& position) {
    const Character* listener = characterManager != nullptr ? characterManager->clientCharacter : nullptr;
    if (listener == nullptr) {
        return;
    }
    // Measured from the middle of the block, so the removed block sounds equally far from each of
    // its sides.
    const float centre[3] = {static_cast<float>(position.x) + 0.5f, static_cast<float>(position.y) + 0.5f,
                             static_cast<float>(position.z) + 0.5f};
    const float dx = listener->lastPosition[0] - centre[0];
    const float dy = listener->lastPosition[1] - centre[1];
    const float dz = listener->lastPosition[2] - centre[2];
    if (std::sqrt(dx * dx + dy * dy + dz * dz) <= BLOCK_SOUND_DISTANCE) {
        invokeCallback(managedCallbacks.playAudioClipAtPosition, BLOCK_REMOVAL_CLIP, static_cast<const float*>(centre));
    }
}

// Takes the position of the removed block and adds the 1 to y itself, so callers must not pass the
// block above. The height is not checked here: for a block of the top layer the hook gets y =
// CHUNKSIZE_Y.
void blockBelowRemoved(const Int3& position, QuorInventory* decorInventory) {
    if (terrainModificationHooks.blockBelowRemoved != nullptr) {
        terrainModificationHooks.blockBelowRemoved(position.x, position.y + 1, position.z, decorInventory);
    }
}

// Call it after the items were added: the total is counted from the inventory at this moment and
// is meant to include them. It is capped at INT32_MAX because the callback takes a signed 32-bit
// number.
void notifyPickup(const Character& character, uint32_t count, const ItemTemplate& item) {
    if (!character.isClientCharacter) {
        return;
    }
    const uint64_t total = character.inventory.countItemsOfTemplate(&item);
    invokeCallback(managedCallbacks.itemPickup, static_cast<int32_t>(count), item.id, character.characterNameHash,
                   static_cast<int32_t>(std::min<uint64_t>(total, INT32_MAX)));
}

// Gives the character what fits and lays the rest at the block as a dropped item: items
// of a removal are never lost. Answers the count taken.
uint32_t giveOrDrop(Character& character, ItemTemplate* item, uint32_t count, const Int3& position) {
    // With a count of 5 and room for 3, the character takes 3 and a stack of 2 is laid down.
    // Asking for the capacity first keeps the add from being given more than fits.
    const uint32_t taken = std::min(count, character.inventory.getFreeCapacityForItem(item));
    if (taken > 0) {
        character.inventory._addItemAtAnyPosition(item, taken);
    }
    if (taken < count) {
        // Half a unit moves the stack from the block's corner to its centre: block x 7 becomes 7.5
        // in fixed point.
        const fpm half = QZ_FPM_BASE / 2;
        DroppedItems::dropNewStack(*item, count - taken, position.x * QZ_FPM_BASE + half,
                                   position.y * QZ_FPM_BASE + half, position.z * QZ_FPM_BASE + half);
    }
    return taken;
}

}  // namespace

// The height is tested before the chunk is looked up, so a y outside the world answers 0 without a
// log entry.
uint8_t chunks_getTerrainDataForWorldCoord(int32_t x, int32_t y, int32_t z) {
    if (y < 0 || y >= CHUNKSIZE_Y) {
        return 0;
    }
    chunk_t* chunk = chunks_getChunkByWorldCoords(x, z);
    if (chunk == nullptr) {
        logError("chunks_getTerrainDataForWorldCoord: chunk missing");
        return 0;
    }
    // The mask gives the place inside the chunk for negative coordinates too: x = -1 becomes 31,
    // where a remainder by 32 would give -1.
    return chunks_getTerrainArray(chunk)[chunks_getBlockIdx(static_cast<uint32_t>(x & 31), static_cast<uint32_t>(y),
                                                            static_cast<uint32_t>(z & 31))];
}

// Callers refuse a block when its hardness is greater than this limit, so INT32_MAX refuses none,
// and without the hook blocks of hardness 0 or less still pass.
int32_t unlockedMiningHardnessLimit() {
    if (pluginManager.largeInventoryAndUnlimitedMining) {
        return INT32_MAX;
    }
    return terrainModificationHooks.unlockedMiningHardness != nullptr ? terrainModificationHooks.unlockedMiningHardness()
                                                                      : 0;
}

bool removeTerrainBlock(chunk_t* chunk, uint32_t blockIdx, ItemSet& drops, bool shatter, bool sound,
                        QuorInventory* decorInventory) {
    NATIVE_PROFILE_SCOPE("removeTerrainBlock");
    uint8_t removed = 0;
    // The chunk decides whether the block may go and reports its former type in removed. The type
    // has to come from there, since the terrain no longer holds it; on a refusal there is no
    // effect, drop or hook call.
    if (!chunk->removeTerrainBlock(blockIdx, &removed)) {
        return false;
    }
    const Int3 position = worldPositionOfBlock(*chunk, blockIdx);
    const TerrainBlockType* type = terrainBlockTypeOf(removed);
    if (shatter) {
        NATIVE_PROFILE_SCOPE("spawnShatterQuor");
        spawnShatter(*chunk, position, type);
    }
    if (sound) {
        playRemovalSound(position);
    }
    if (type != nullptr && type->blockDropItem != nullptr) {
        ItemSets::addItem(drops, type->blockDropItem, 1);
    }
    // Runs last, when the block is already gone and its drop is listed, so the hook finds the
    // ground missing. The decor's items go to decorInventory and not into drops.
    blockBelowRemoved(position, decorInventory);
    return true;
}

// The caller passes the position and type that belong to blockIdx; they are not derived again. The
// mined units were already handed out, so the type's drop item is deliberately left alone here.
void postProcessOreMining(chunk_t* chunk, uint32_t blockIdx, const Int3& position, const TerrainBlockType& type) {
    NATIVE_PROFILE_SCOPE("postProcessOreMining");
    uint8_t removed = 0;
    if (!chunk->removeTerrainBlock(blockIdx, &removed)) {
        return;
    }
    spawnShatter(*chunk, position, &type);
    playRemovalSound(position);
    // The decor's items go to no one: the inventory is only where demolition puts them.
    QuorInventory discarded;
    discarded.addSlots(ORE_MINING_DECOR_INVENTORY_SLOTS);
    blockBelowRemoved(position, &discarded);
    // Template, count and total are cleared together, so that the revalidation below works on an
    // inventory that is empty throughout.
    for (uint32_t i = 0; i < discarded.slotCount; ++i) {
        discarded.slots[i].itemTemplate = nullptr;
        discarded.slots[i].itemCount = 0;
    }
    discarded.totalItemCount = 0;
    discarded._revalidateTotalItemCount(true);
    discarded.markModified();
}

bool processRemoveTerrainEvent(const Int3& position, uint64_t characterNameHash, uint32_t maxUnits) {
    Character* character = characterManager != nullptr ? characterManager->findCharacter(characterNameHash) : nullptr;
    if (character == nullptr) {
        return false;
    }
    chunk_t* chunk = chunks_getChunkByWorldCoords(position.x, position.z);
    if (chunk == nullptr) {
        logError("chunks_getTerrainDataForWorldCoord: chunk missing");
        return false;
    }
    if (position.y < 0 || position.y >= CHUNKSIZE_Y) {
        return false;
    }
    const uint32_t blockIdx = chunks_getBlockIdx(static_cast<uint32_t>(position.x & 31),
                                                 static_cast<uint32_t>(position.y), static_cast<uint32_t>(position.z & 31));
    const uint8_t blockType = chunks_getTerrainArray(chunk)[blockIdx];
    TerrainBlockType* type = terrainBlockTypeOf(blockType);
    if (type == nullptr) {
        return false;
    }
    // A hardness equal to the limit may be mined; with limit 2, hardness 2 passes and 3 is
    // refused.
    if (type->miningHardness > unlockedMiningHardnessLimit()) {
        return false;
    }

    QuorInventory& inventory = character->inventory;
    // An ore block never reaches the drop path below: it is worth the amount kept in the chunk's
    // additional block data, and without that entry, or with an amount of 0, the event is refused.
    if ((type->flags & TerrainBlockFlag::ORE) != 0) {
        const auto data = chunk->map_additionalBlockData.find(blockIdx);
        if (data == chunk->map_additionalBlockData.end() || data->second->amount == 0 || type->oreItem == nullptr) {
            return false;
        }
        // Ore that does not fit stays in the ground instead of being dropped, so a full inventory
        // ends the event here.
        const uint32_t free = inventory.getFreeCapacityForItem(type->oreItem);
        if (free == 0) {
            return false;
        }
        // The smallest of the three counts. With 5 units left, maxUnits 3 and room for 10, this
        // event takes 3 and leaves 2; the next takes 2, the amount reaches 0 and the block is
        // removed.
        const uint32_t units = std::min({data->second->amount, maxUnits, free});
        inventory._addItemAtAnyPosition(type->oreItem, units);
        inventory.markModified();
        notifyPickup(*character, units, *type->oreItem);
        if (terrainModificationHooks.worldDecorDrop != nullptr) {
            terrainModificationHooks.worldDecorDrop(type->oreItem, static_cast<int32_t>(units));
        }
        data->second->amount -= units;
        if (data->second->amount == 0) {
            postProcessOreMining(chunk, blockIdx, position, *type);
        }
        return true;
    }

    // Checked for blocks other than ore only; an ore block is removed through its amount, whatever
    // this flag says.
    if (!type->isRemovable) {
        return false;
    }
    // The local player has already seen and heard its own removal.
    const bool effects = characterManager->clientCharacter != character;
    // Two separate catches: drops receives the block's own drop item, decorInventory whatever the
    // hook puts there from decor on top. Both are emptied into the character below.
    ItemSet drops;
    QuorInventory decorInventory;
    decorInventory.addSlots(EVENT_DECOR_INVENTORY_SLOTS);
    const bool removed = removeTerrainBlock(chunk, blockIdx, drops, effects, effects, &decorInventory);
    if (removed) {
        for (int32_t i = 0; i < drops.count; ++i) {
            ItemTemplate* item = drops.templates[i];
            const uint32_t taken = giveOrDrop(*character, item, static_cast<uint32_t>(drops.counts[i]), position);
            inventory.markModified();
            if (taken > 0) {
                notifyPickup(*character, taken, *item);
            }
        }
    }
    // Decor items are handed over without a pickup notice, unlike the drops. When the removal
    // failed the hook was not called, so the slots are still empty and this loop does nothing.
    bool decorTaken = false;
    for (uint32_t i = 0; i < decorInventory.slotCount; ++i) {
        const QuorInventorySlot& slot = decorInventory.slots[i];
        if (slot.itemTemplate != nullptr && slot.itemCount > 0) {
            giveOrDrop(*character, slot.itemTemplate, slot.itemCount, position);
            decorTaken = true;
        }
    }
    if (decorTaken) {
        inventory.markModified();
    }
    return removed;
}

// The creation time is wall-clock seconds, the same scale expireTerrainRemovalPlaceholders expects
// for now. Keep the returned id together with buildingParts: both are needed to remove the entry.
uint64_t createTerrainRemovalPlaceholder(bool buildingParts, uint64_t chunkId, int32_t x, int32_t y, int32_t z) {
    std::vector<TerrainRemovalPlaceholder>& list =
        buildingParts ? chunkManager->vec_buildingPartRemovalPlaceholders : chunkManager->vec_terrainRemovalPlaceholders;
    const uint64_t id = chunkManager->idGen_placeholders->next();
    list.push_back({id, chunkId, x, y, z, static_cast<int64_t>(std::time(nullptr))});
    return id;
}

// Searches only the list of the given kind, so an id passed with the other kind erases nothing. An
// unknown id, such as one that has already expired, is no error.
void removeTerrainRemovalPlaceholder(bool buildingParts, uint64_t placeholderId) {
    std::vector<TerrainRemovalPlaceholder>& list =
        buildingParts ? chunkManager->vec_buildingPartRemovalPlaceholders : chunkManager->vec_terrainRemovalPlaceholders;
    std::erase_if(list, [&](const TerrainRemovalPlaceholder& entry) { return entry.placeholderId == placeholderId; });
}

void expireTerrainRemovalPlaceholders(int64_t now) {
    auto expired = [&](const TerrainRemovalPlaceholder& entry) {
        // Strictly more than the lifetime: an entry created at second 100 is kept at 110 and
        // dropped at 111.
        return entry.creationTime + PLACEHOLDER_LIFETIME_SECONDS < now;
    };
    std::erase_if(chunkManager->vec_terrainRemovalPlaceholders, expired);
    std::erase_if(chunkManager->vec_buildingPartRemovalPlaceholders, expired);
}
