#pragma once
// Removing terrain blocks for players and machines, and keeping the world consistent
// afterwards: the drop item, the mined ore, the shatter effect and the sound, the world
// decor or conveyor standing on the block. Simulation thread only.
#include <cstdint>

#include "foundation/Geometry.h"

class QuorInventory;
struct ItemSet;
struct ItemTemplate;
struct TerrainBlockType;
struct chunk_t;

// What terrain removal needs of the layers above the world; the life cycle installs them.
// Unset hooks do nothing (and the hardness level is then 0).
struct TerrainModificationHooks {
    // The block (x, y, z) lost the block below it: world decor standing there is destroyed
    // into decorInventory, a conveyor is told its surroundings changed.
    void (*blockBelowRemoved)(int32_t x, int32_t y, int32_t z, QuorInventory* decorInventory) = nullptr;
    // The highest mining hardness the players have unlocked.
    int32_t (*unlockedMiningHardness)() = nullptr;
    // Counts ore mined from the terrain.
    void (*worldDecorDrop)(ItemTemplate* itemTemplate, int32_t count) = nullptr;
};
extern TerrainModificationHooks terrainModificationHooks;

// The terrain byte at a world block; 0 outside the height range or (logged) in a chunk
// that is not loaded.
uint8_t chunks_getTerrainDataForWorldCoord(int32_t x, int32_t y, int32_t z);

// The hardest terrain a player may mine now: the unlocked level, or no limit when the game
// runs without one.
int32_t unlockedMiningHardnessLimit();

// Removes one terrain block: its drop item joins drops, the building above is handled by
// the hook. Shatter and sound are the effects for other players. False when nothing was
// removed (empty, building part, or a block that must stay).
bool removeTerrainBlock(chunk_t* chunk, uint32_t blockIdx, ItemSet& drops, bool shatter, bool sound,
                        QuorInventory* decorInventory);

// The end of an ore block whose last units were mined: the block goes without a drop,
// with its effects; world decor on top is destroyed and its items are not given to anyone.
void postProcessOreMining(chunk_t* chunk, uint32_t blockIdx, const Int3& position, const TerrainBlockType& type);

// A player's removal of one block at a world position: ore units (at most maxUnits) into
// the character's inventory, or the block with its drops. Items that do not fit lie as
// dropped items at the block. False when the event had no effect.
bool processRemoveTerrainEvent(const Int3& position, uint64_t characterNameHash, uint32_t maxUnits);

// The placeholders through which meshing shows a removal before the simulation makes it.
// Block coordinates inside the chunk: x and z 0 to 31, y 0 to 255; the chunk need not
// exist. Ids come from one generator shared by both kinds.
uint64_t createTerrainRemovalPlaceholder(bool buildingParts, uint64_t chunkId, int32_t x, int32_t y, int32_t z);
// Erases every placeholder of the id, keeping the order of the rest.
void removeTerrainRemovalPlaceholder(bool buildingParts, uint64_t placeholderId);
// Drops the placeholders of both kinds created more than 10 seconds before now.
void expireTerrainRemovalPlaceholders(int64_t now);
