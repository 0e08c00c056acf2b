#pragma once
// The assembly lines of a game: the segment registry (by id, and in id order for the
// walks), the item map, the segments of each chunk, and the iteration array the tick
// advances the segments in, downstream first. The building manager owns the system
// (through AssemblyLineNetwork) and deletes it after its buildings, with the segments and
// items it still holds. Simulation thread only; the rendering worker reads the segments
// while nothing moves.
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "belts/AL_Item.h"
#include "belts/AL_Segment.h"
#include "belts/ConveyorSegmentGraph.h"
#include "buildings/AssemblyLineNetwork.h"

class Character;

class AssemblyLineSystem final : public AssemblyLineNetwork {
public:
    // The system becomes the running game's (assemblyLineSystem) while it lives.
    AssemblyLineSystem();
    // Deletes the segments it still holds (their items with them); at the game's exit
    // they check nothing.
    ~AssemblyLineSystem() override;
    AssemblyLineSystem(const AssemblyLineSystem&) = delete;
    AssemblyLineSystem& operator=(const AssemblyLineSystem&) = delete;

    // --- segments ---
    void registerAssemblyLineSegment(AL_Segment* segment);
    void forgetAssemblyLineSegment(uint64_t segmentId);
    // Null without a log when no segment has the id.
    AL_Segment* getAssemblyLineSegmentById(uint64_t segmentId) const;
    std::unordered_map<uint64_t, AL_Segment*> umap_assemblyLineSegments;
    std::map<uint64_t, AL_Segment*> map_assemblyLineSegments;

    // The segments with a piece anchored in each chunk, by chunk id, each in id order.
    void enterSegmentInChunk(const chunk_t& chunk, AL_Segment* segment);
    void leaveSegmentInChunk(uint64_t chunkId, uint64_t segmentId);
    std::map<uint64_t, std::map<uint64_t, AL_Segment*>> map_segmentsInChunk;

    // --- items: in the map exactly while they lie on a rail line ---
    // A duplicate is logged and replaced.
    void registerAssemblyLineItem(AL_Item* item);
    // The item forgets its segment, actions and parts and leaves the map (logged when it
    // was not in it); the caller gives it back to the pool.
    void deRegisterAssemblyLineItem(AL_Item* item);
    // Null when no item has the id.
    AL_Item* getAssemblyLineItemById(uint64_t itemId) const;
    std::map<uint64_t, AL_Item*> map_assemblyLineItems;

    // --- the iteration array ---
    IterationArray<AL_Segment, uint64_t> assemblyLineSystemIterationArray;
    // Rebuilt from the id-ordered segment map, each segment appending itself after the
    // segments downstream of it; the tick calls it while the flag is set.
    void rebuildAssemblyLineSystemIterationArray();
    // The segments' own appends during a rebuild (a duplicate is warned about and kept).
    void addALToIterationArrayRebuild(AL_Segment* segment);
    // The tick's step: every segment of the array advances.
    void advanceAssemblyLineSegments();

    // --- the producers whose action changed while their chunk was shown, newest last;
    // the host drains it from the back ---
    std::vector<uint64_t> vec_producersWithDirtyAction;

    // --- what the building manager asks ---
    void connectAssemblyLineToNeighbours(BuildableEntity* entity) override;
    void addColliderEntries(BuildableEntity& entity,
                            std::vector<AssemblyLineObjectColliderContainer>& containers) override;
    void updateChunkItemRendering(const chunk_t& chunk, uint64_t tick,
                                  std::vector<RenderInstanceBlockList>& itemLists) override;

    // --- savegame ---
    // The load in its order: the items, the segments (registered), each item's segment,
    // then (after the stations) the links. A link to a segment the load lacks is logged
    // and dropped; an item on a link to nowhere would be stuck at the end of its line.
    void restoreItems(const std::vector<AL_ItemSaveData>& records);
    void restoreSegments(const std::vector<AL_SegmentData>& records);
    void restoreItemParents(const std::vector<AL_ItemSaveData>& records);
    void restoreSegmentLinks(const std::vector<AL_SegmentData>& records);
};

// The rail pieces of an assembly-line building in the order the collider query and the
// neighbour linking walk them (empty for other buildings), and which of them are inputs
// and outputs.
struct AssemblyLinePieces {
    std::vector<RailLineTemplate*> all;
    std::vector<RailLineTemplate*> inputs;
    std::vector<RailLineTemplate*> outputs;
};
AssemblyLinePieces assemblyLinePiecesOf(BuildableEntity& entity);

// A player takes the item off its line: its parts into the character's inventory, all of
// them or nothing (message 1005 to the local player). An unknown character warns; an
// unknown item does nothing.
void pickUpAssemblyLineItem(uint64_t characterNameHash, uint64_t itemId);

// The system of the running game, null while there is none.
extern AssemblyLineSystem* assemblyLineSystem;
