#pragma once
// A conveyor segment: a chain of belt pieces (one per conveyor, one per balancer side)
// that share one belt line, the unit the tick advances. Its piece list runs from the
// output end (head) to the input end (tail); the sum of the pieces' lengths is the belt's
// width, and the piece at list position k covers the belt slots from the lengths before it
// on. A segment knows the segment it delivers into (its output) and those that deliver
// into it (its incoming list), and the two always agree. Segments belong to the building
// manager's segment registry: made by a building's linking and by splits, deleted when
// merged away, when their only piece's building goes, and with the building manager.
// Simulation thread only; the item rendering reads them in the later part of the tick.
#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <span>
#include <vector>

#include "belts/BeltLine.h"
#include "belts/BeltLineTemplates.h"
#include "belts/SegmentConnection.h"
#include "entities/BuildableEntityData.h"
#include "foundation/Prefetch.h"
#include "foundation/QuorLinkedList.h"
#include "foundation/SlabHeap.h"

class Character;
class RenderInstanceBlockList;
struct ItemSet;
struct ItemTemplate;
struct BuildableObjectTemplate;
struct chunk_t;

// The savegame records of a segment's belt (its items' ConveyorItemNodeData).
struct BeltLineData {
    int32_t widthInSlots = 0;
    int32_t conveyorSpeed_slotsPerTick = 0;
    int32_t emptySlotsInFront = 0;
    // 0 for none.
    uint64_t firstItemIdWithGapBehindIt = 0;
    uint64_t firstItemIdWithOverlap = 0;
    // Front first.
    std::vector<ConveyorItemNodeData> vec_items;
};

// An entry of the savegame list "vec_conveyorSegments".
struct ConveyorSegmentData {
    uint64_t id = 0;
    SegmentConnectionData outputConnectionData;
    std::vector<SegmentConnectionData> vec_incomingConnections;
    // Head first.
    std::vector<uint64_t> vec_beltLineTemplateIds;
    BeltLineData beltLineData;
    // In map order.
    std::vector<uint64_t> vec_relatedChunkIds;
    bool isMarkedForMerge = false;
};

// What drawing the items of a belt piece needs of it.
struct BeltPiecePlacement {
    float x = 0.0f;
    // Already raised to the items' height above the piece.
    float y = 0.0f;
    float z = 0.0f;
    int32_t slotLength = 0;
    uint8_t conveyorType = 0;
    uint8_t orientationY = 0;
};

class ItemRenderingPrefetch;

// Made in slabs of its size (SlabAllocated), so that the segments a walk over loaders or
// belts reaches lie side by side.
class ConveyorSegment : public SlabAllocated {
public:
    using ConnectionType = SegmentConnection::ConnectionType;

    // The segment of one new piece: registered, its chunk entered; the caller queues it.
    explicit ConveyorSegment(BeltLineTemplate* beltLineTemplate);
    // An empty segment with a new id, unregistered: a split's upstream part.
    ConveyorSegment();
    // An empty segment under a saved id, unregistered, for initFromSavegame.
    explicit ConveyorSegment(uint64_t savedId);
    // Outside the game's exit, repairs what its owner forgot (warned), then leaves the
    // registries, its chunks and the pool of piece nodes.
    ~ConveyorSegment();
    ConveyorSegment(const ConveyorSegment&) = delete;
    ConveyorSegment& operator=(const ConveyorSegment&) = delete;

    // Links the (empty) output to the target and enters this segment in its incoming list.
    void setOutputConnection(ConveyorSegment* target, ConnectionType type, BeltLineTemplate* targetTemplate);
    // Unlinks both sides; false when there was nothing to unlink (or a balancer input).
    bool clearOutputConnectionWithoutReconnection();
    // Links the (empty) output to what stands at the head piece's output target, if it
    // accepts this belt.
    void refreshOutputConnection();
    // The chunk map again from the pieces, and this segment in each chunk's segment map.
    void refreshRelatedChunks();
    // Appends this segment to the conveyor iteration array after the segments it feeds,
    // once per rebuild counter value. Walks the chain without recursion, however long.
    void addToIterationArray(uint64_t rebuildId);
    // The tick's step: the belt line advances into the output connection.
    void advance() { beltLine.advanceBeltSegment(outputConnection.connectionType, outputConnection); }
    // The line advance moves, for the iteration array's walk.
    const BeltLine& movingLine() const { return beltLine; }
    // Whether advance moves items on into the linked segment (a direct or side-loading output).
    bool feedsSegment() const {
        return outputConnection.connectionType == ConnectionType::DIRECT_CONNECTION ||
               outputConnection.connectionType == ConnectionType::SIDE_LOADER;
    }
    // Whether advance reads the linked segment: a direct output's back limits every move, a
    // side-loading one is read only when the front item may be handed over.
    bool advanceReadsFedSegment() const {
        return outputConnection.connectionType == ConnectionType::DIRECT_CONNECTION ||
               (outputConnection.connectionType == ConnectionType::SIDE_LOADER && beltLine.frontMayReachEnd());
    }

    // The first item whose centre lies on the piece, with the counts of items in front of
    // it on the piece's segment and on the piece; null when none.
    ConveyorItemNode* getConveyorItemNodeForPickUp(uint64_t beltLineTemplateId, int32_t& before, int32_t& on);
    // The front item when it reaches the end within this tick (head piece only).
    ConveyorItemNode* loader_getMostForwardConveyoNodeForPickUp(const BeltLineTemplate* beltLineTemplate,
                                                                int32_t& emptySlotsInFront, int32_t& speed);
    // A loader's item wholly on the piece's slots.
    bool loader_tryAddItem(const BeltLineTemplate* beltLineTemplate, ItemTemplate* itemTemplate);
    // An item centred on the belt's last slot (tail piece only).
    bool loader_tryAddItemAtEnd(const BeltLineTemplate* beltLineTemplate, ItemTemplate* itemTemplate);
    // One item per item on the piece into the set (a demolition's refund).
    void addTemplateItemsToItemSet(const BeltLineTemplate* beltLineTemplate, ItemSet& items);
    // A loader's item to take off the piece, with the count of items in front of it. Trimmed,
    // only items centred at least 22 slots inside the piece count, except at the free
    // output end of a belt, where the window reaches slot 0.
    ConveyorItemNode* loader_getConveyorItemNodeForPickUp(const BeltLineTemplate* beltLineTemplate, bool trimmed,
                                                          int32_t& before);
    // For a walk over loaders, in two stages: the belt's line and the piece list's, then
    // (once those are at hand) the head piece's node and the front item, which a loader's
    // move reads first.
    [[gnu::always_inline]] void loader_prefetchLines() const {
        prefetchLine(&beltLine);
        prefetchLine(&cll_beltLineTemplates);
    }
    [[gnu::always_inline]] void loader_prefetchNodes() const {
        if (cll_beltLineTemplates.head != nullptr) {
            prefetchLine(cll_beltLineTemplates.head);
        }
        if (beltLine.cll_itemNodes.head != nullptr) {
            prefetchLine(beltLine.cll_itemNodes.head);
        }
    }
    // A player takes the items centred on the piece into the character's inventory: all of
    // them when they fit, else as many as fit in belt order; the rest stay on the belt.
    // False when none is taken (message 1005 to the local player when none fits).
    bool pickUpItemsIntoInventory(uint64_t beltLineTemplateId, Character& character);

    // Whether this segment may join the segment it feeds, and with how many of the
    // target's pieces (limit).
    bool canMergeIntoOutput(int32_t& limit);
    bool isInDirectLoop() const;
    // An upgrade: every piece runs at the speed and its owner takes the new template.
    void conveyorUpgradeCallback(BuildableObjectTemplate* conveyorTemplate, BuildableObjectTemplate* slope3Template,
                                 BuildableObjectTemplate* slope4Template, int32_t speed);
    // Unlinks and unqueues the single-piece segment of a building being demolished; the
    // caller deletes it.
    void releaseForDemolition();
    int32_t getBeltLineTemplateCount() const;

    // --- drawing (the item-rendering worker, while the tick leaves the belts alone) ---
    // Once per pass value: each item's place, turn and matrix from its slot position, into
    // the item and the render list of its item (an item without a list is logged and not
    // drawn). A segment in several chunks is reached once per chunk. Each item drawn takes
    // a step of the walk, if any.
    void updateItemRendering(uint64_t tickId, std::vector<RenderInstanceBlockList>& conveyorItemRenderLists,
                             ItemRenderingPrefetch* walk = nullptr);
    // Once per pass value: the matrices the last update stored, again.
    void addStoredItemRendering(uint64_t tickId, std::vector<RenderInstanceBlockList>& conveyorItemRenderLists);
    // A piece of this segment changed where its items are drawn (its type, length or
    // template) without the piece list changing.
    void piecePlacementChanged() { piecePlacementsValid = false; }

    ConveyorSegmentData toSavegame() const;
    // On a segment made with a saved id: everything but the linked segments, which the
    // load resolves once every segment exists, and the pieces' references, which their
    // owners link.
    void initFromSavegame(const ConveyorSegmentData& record);
    // Sets the piece into its node; false (logged) when the segment lists no free node of it.
    bool linkBeltLineTemplate(BeltLineTemplate* beltLineTemplate);

    // The offset of a piece in the belt, or -1 when it is not in this segment.
    int32_t offsetOfBeltLineTemplate(const BeltLineTemplate* beltLineTemplate) const;
    BeltLineTemplateNode* findBeltLineTemplateNode(uint64_t beltLineTemplateId) const;

    // A segment starts a cache line with its belt, then the output link whose type ends
    // that line: all that the tick moves on a segment whose output is not another segment.
    // The linked segment (read for a direct or side-loading output only) starts the next.
    alignas(64) BeltLine beltLine;
    SegmentConnection outputConnection;
    // Tag 7.
    uint64_t id = 0;
    std::vector<SegmentConnection> vec_incomingConnections;
    // In the merge queue.
    bool isMarkedForMerge = false;
    // Its entry in the merge queue's list while it is queued, so that taking it out does
    // not search the list.
    std::list<ConveyorSegment*>::iterator mergeQueueEntry;
    QuorLinkedList<BeltLineTemplateNode> cll_beltLineTemplates;
    std::map<uint64_t, chunk_t*> map_relatedChunks;
    uint64_t lastIterationRebuildId = 0;
    // The pass value the items were last drawn for.
    uint64_t lastRenderingTickId = ~0ULL;

private:
    friend class ItemRenderingPrefetch;

    // Whether the matrices the last update stored still are those of the items, in order.
    bool storedItemMatricesHold(uint64_t tickId) const;

    // Each piece's placement, head first, pieces without a template left out: an array, so
    // that drawing the items does not follow the piece list and its templates. Kept while
    // the piece list has not changed since (its change count) and no piece told of a change.
    const std::vector<BeltPiecePlacement>& piecePlacements();
    std::vector<BeltPiecePlacement> vec_piecePlacements;
    uint32_t piecePlacementListChanges = 0;
    bool piecePlacementsValid = false;

    // The last update's matrices end to end, with the item of each run of them, while the
    // update finished and the item list has not changed since (the passes that add them
    // again then copy them instead of walking the items).
    struct StoredItemRun {
        const ItemTemplate* itemTemplate = nullptr;
        size_t count = 0;
    };
    std::vector<Matrix4x4> storedItemMatrices;
    std::vector<StoredItemRun> storedItemRuns;
    uint64_t storedItemsTickId = 0;
    uint32_t storedItemListChanges = 0;
    bool storedItemsValid = false;
    // Set by the pass that adds the stored matrices, cleared by the update after it.
    bool addedStoredSinceUpdate = false;

    void leaveRelatedChunks();
};

static_assert(sizeof(BeltLine) + offsetof(SegmentConnection, connectionType) + sizeof(SegmentConnection::ConnectionType) <=
                  64,
              "a segment's belt and its output's type are one cache line");

// Brings the items (with pieces, the piece placements too) of segments the pass draws next
// into the cache, walking their item lists side by side: one by one, the pass would wait
// for every node in turn. The updates of the segments before them take its steps, so that
// the walk overlaps their drawing; finishing walks the rest. Segments already drawn for
// the pass value are left out.
class ItemRenderingPrefetch {
public:
    static constexpr size_t BATCH = 16;

    // Starts the walk of (at most BATCH of) the segments; the last walk must be finished.
    void start(std::span<ConveyorSegment* const> segments, uint64_t tickId, bool withPieces);
    // One node of one list.
    void step();
    // The rest of every list.
    void finish();

private:
    // One node further along the list; answers whether it goes on.
    bool advance(size_t list);

    // The node of each list brought in last; null at its end.
    std::array<const ConveyorItemNode*, BATCH> items_{};
    size_t count_ = 0;
    size_t next_ = 0;
};

// A restored piece joins its saved segment when that segment lists it. A segment the load
// lacks, or one that does not list the piece, is logged and the piece keeps working in a
// new segment of its own, queued for merging; answers whether it joined the saved segment.
bool linkRestoredBeltLineTemplate(BeltLineTemplate& piece, uint64_t segmentId, const char* caller,
                                  const char* ownerKind, uint64_t ownerId);

// The savegame load of the segments: each record restored and registered, then the linked
// segments resolved by id. A link to an unknown segment is logged and dropped, so the tick
// never follows it.
void restoreConveyorSegments(const std::vector<ConveyorSegmentData>& records);
// After the buildings of a load: a segment that names a belt piece no restored building
// holds is logged and dissolved (its items go), and each piece it did get continues in a
// segment of its own, queued for merging; the tick never meets a piece-less node.
void dissolveConveyorSegmentsWithMissingPieces();
