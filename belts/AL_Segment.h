#pragma once
// An assembly-line segment: the one rail piece of a station with the rail line of the items
// on it, linked output to input with the segments around it. Unlike conveyor segments
// they never merge: a segment holds exactly one piece, made and destroyed by the station
// that owns the piece. Its output and the target's incoming side always change together.
// Segments are registered with the assembly-line system, which advances them each tick
// downstream first. Simulation thread only; the rendering worker reads them while nothing
// moves.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <set>
#include <utility>
#include <vector>

#include "belts/AL_RailLine.h"
#include "belts/BeltLineTemplates.h"
#include "foundation/Prefetch.h"
#include "foundation/QuorLinkedList.h"
#include "foundation/SlabHeap.h"

class BuildableEntity;
class RenderInstanceBlockList;
struct ItemSet;
struct chunk_t;

struct AL_SegmentConnection {
    enum ConnectionType : int32_t {
        NONE = 0,
        DIRECT_CONNECTION = 1,
        PRODUCER_INPUT_TO_OUTPUT = 2,
        END_CONSUMER_INPUT = 3,
        MERGER_INTERNAL_TO_OUTPUT = 4,
    };

    AL_Segment* linkedSegment = nullptr;
    int32_t connectionType = NONE;
    // Type 4 only: the merger whose output piece's segment is the target; not saved.
    BuildableEntity* linkedEntity = nullptr;
};

struct AL_SegmentConnectionData {
    // 0 for none.
    uint64_t linkedSegmentId = 0;
    uint8_t connectionType = 0;
};

// An entry of the savegame list "vec_assemblyLineSegments".
struct AL_SegmentData {
    uint64_t id = 0;
    AL_SegmentConnectionData outputConnectionData;
    AL_SegmentConnectionData incomingConnectionData;
    std::vector<uint64_t> vec_railLineTemplateIds;
    AL_RailLineData railLineData;
    // In key order.
    std::vector<uint64_t> vec_relatedChunkIds;
    bool isMarkedForMerge = false;
};

// The segments lie side by side in slabs of their own: the tick's walk over them, a line's
// segments one after the other, then finds them on a few pages rather than each on a page
// of its own among its stations. Three lines each, the first all that the advance reads:
// an unaligned segment's first 64 bytes lay on two lines for three segments in four.
class alignas(64) AL_Segment final : public SlabAllocated {
public:
    using ConnectionType = AL_SegmentConnection::ConnectionType;

    // The segment of a new piece: registered, its chunk entered, the iteration array
    // flagged for a rebuild.
    explicit AL_Segment(RailLineTemplate* railLineTemplate);
    // An empty segment under a saved id, unregistered, for initFromSavegame.
    explicit AL_Segment(uint64_t savedId);
    // Outside the game's exit, repairs what its owner forgot (warned), then leaves the
    // registries, its chunks and the pool of piece nodes, and pools its items.
    ~AL_Segment();
    AL_Segment(const AL_Segment&) = delete;
    AL_Segment& operator=(const AL_Segment&) = delete;

    // Links the (empty) output to the target's (empty) incoming side.
    void setOutputConnection(AL_Segment* target, int32_t type);
    // Unlinks both sides; false when there was nothing to unlink, or a merger's link.
    bool clearOutputConnectionWithoutReconnection();
    // Its station is going: both links cleared, the piece node back to its pool.
    void prepareForDemolition();
    // After a load, the station's piece joins its node.
    void linkRailLineTemplate(RailLineTemplate* railLineTemplate);
    // The chunk map again from the piece, and this segment in each chunk's segment set.
    void refreshRelatedChunks();
    // Appends this segment to the iteration array after every segment downstream of it,
    // once per rebuild counter value. Walks the chain without recursion, however long.
    void addToIterationArray(uint64_t rebuildCounter);
    // The tick's step.
    void advance() { railLine.advanceBeltSegment(outputConnection.connectionType, outputConnection); }
    // A direct link whose next line has no room at its back: a front item at its end waits
    // this tick, and the hand-over fails before reading it. Other links ask their station,
    // which reads the item (and may write its error code).
    [[gnu::always_inline]] static bool directLinkFull(int32_t connectionType, const AL_SegmentConnection& link) {
        return connectionType == ConnectionType::DIRECT_CONNECTION &&
               (link.linkedSegment == nullptr || link.linkedSegment->railLine.roomForHandOver() < 1);
    }
    // The walks' prefetch helpers are always inlined into the walks' loops.
    // What advance reads beyond the segment's first line, asked for ahead in stages, each
    // reading only what the one before brought in: the nodes (the last, whose gap a moving
    // row writes; the first with a gap behind it) and the segment fed; then the front node
    // and its item when a hand-over may come this tick. A front item waiting on a full direct
    // link is not read; whether the link is full shows once the segment fed (advanced just
    // before, downstream first) and its last node are in, so its front node is asked for a
    // stage later than a station's, and its item, which a hand-over gives its new segment,
    // not at all: a further stage cost more than the rare hand-over's wait.
    [[gnu::always_inline]] void prefetchAdvanceNodes() const {
        const QuorLinkedList<AL_ItemData>& nodes = railLine.cll_itemNodes;
        if (outputConnection.linkedSegment != nullptr) {
            prefetchLine(outputConnection.linkedSegment);
        }
        if (nodes.nodeCount == 0) {
            return;
        }
        prefetchLine(nodes.tail);
        if (railLine.mayHandOverThisTick() && outputConnection.connectionType != ConnectionType::DIRECT_CONNECTION) {
            nodes.head->prefetchTickFields();
        }
        if (railLine.firstItemWithGapBehindIt != nullptr) {
            prefetchLine(railLine.firstItemWithGapBehindIt);
        }
    }
    [[gnu::always_inline]] void prefetchHandOverItem() const {
        if (railLine.cll_itemNodes.nodeCount == 0 || !railLine.mayHandOverThisTick()) {
            return;
        }
        if (outputConnection.connectionType != ConnectionType::DIRECT_CONNECTION) {
            prefetchLine(railLine.cll_itemNodes.head->alItem);
        } else if (!directLinkFull(outputConnection.connectionType, outputConnection)) {
            railLine.cll_itemNodes.head->prefetchTickFields();
        }
    }
    // A station's step reads both first lines of its segment: the rail line and the piece's
    // entry; then the entry and the item node at the end it works on, the front (an end
    // consumer takes from it) or the back (a start station adds behind it).
    [[gnu::always_inline]] void prefetchForStation() const {
        prefetchLine(this);
        prefetchLine(&cll_railLineTemplates);
    }
    [[gnu::always_inline]] void prefetchStationEnd(bool front) const {
        const void* entry = front ? cll_railLineTemplates.head : cll_railLineTemplates.tail;
        const AL_ItemData* node = front ? railLine.cll_itemNodes.head : railLine.cll_itemNodes.tail;
        if (entry != nullptr) {
            prefetchLine(entry);
        }
        if (node != nullptr) {
            prefetchLine(node);
        }
    }
    // The start station's new item at the back; the piece must be the segment's last.
    bool loader_tryAddItemAtEnd(const RailLineTemplate* railLineTemplate, ItemTemplate* itemTemplate);
    // The end consumer's front item; its piece must be the segment's first (else logged,
    // null). Null on an empty line.
    AL_ItemData* loader_peekAvailableFrontItem(const RailLineTemplate* railLineTemplate);
    // Takes the front item off the line, its node back to the pool; the caller owns the
    // item. Null (logged) when the piece is not the segment's first or the line is empty.
    AL_Item* loader_takeAvailableFrontItem(const RailLineTemplate* railLineTemplate);

    // Each item's parts on its spline point into the render lists of their colours, once
    // per tick. A piece without a spline (or without the point) draws nothing, logged
    // once per piece; lists outside the 512 are not drawn.
    void updateItemRendering(uint64_t tickId, std::vector<RenderInstanceBlockList>& itemLists);
    // The first item whose reference point lies on the piece, with the counts of items in
    // front of it on the segment and on the piece; null when none.
    AL_ItemData* getRailItemNodeForPickUp(uint64_t railLineTemplateId, int32_t& before, int32_t& inside);
    // What the items on the piece are made of (a station's demolition refund). False when
    // the set refused an entry.
    bool addItemPartsInTemplateToItemSet(const RailLineTemplate* railLineTemplate, ItemSet& itemSet);

    AL_SegmentData toSavegame() const;
    // On a segment made with a saved id: everything but the linked segments, which the
    // load resolves once every segment exists, and the piece's reference. A node whose
    // item is missing, or carried by a node restored before (carriedItemIds, which gains
    // this segment's items), is dropped, its length and gap going to the space before it.
    void initFromSavegame(const AL_SegmentData& record, std::set<uint64_t>& carriedItemIds);

    // The segment's piece, or null (between a load and its station's restore).
    RailLineTemplate* railLineTemplate() const;

    // The rail line and the output link side by side: what the tick reads of a segment, in
    // its first 64 bytes (the link's merger, read for type 4 only, beyond).
    AL_RailLine railLine;
    AL_SegmentConnection outputConnection;
    // Tag 0x52.
    uint64_t id = 0;
    AL_SegmentConnection incomingConnection;
    // Saved and restored; nothing here sets it.
    bool isMarkedForMerge = false;
    // Always one node.
    QuorLinkedList<RailLineTemplateNode> cll_railLineTemplates;
    // The chunks of its piece by id, each once (a load may name several); a flat list keeps
    // the segment within three lines.
    std::vector<std::pair<uint64_t, chunk_t*>> relatedChunks;
    uint64_t lastIterationRebuildId = 0;
    uint64_t lastRenderTickId = ~0ULL;
    // A piece whose spline cannot draw its items is logged once.
    bool renderingErrorLogged = false;

private:
    void leaveRelatedChunks();
    // Enters the chunk in relatedChunks at its place unless it is there.
    void addRelatedChunk(uint64_t chunkId, chunk_t* chunk);
};
static_assert(sizeof(AL_RailLine) + offsetof(AL_SegmentConnection, connectionType) + sizeof(int32_t) <= 64,
              "a segment's advance reads its first 64 bytes");

// The stations' common steps for their rail pieces. The centre of the bottom face of a
// building's main box, where its pieces' splines start.
Float3 railBottomCenterOf(const BuildableEntity& entity);
// A loaded piece from its record with the building template's spline, joined to its
// restored segment.
void restoreRailPiece(RailLineTemplate& piece, const RailLineTemplateData& record, SplineDataContainerTemplate* spline);
// A station's demolition refund: what the items on each piece are made of. False when the
// set refused an entry.
bool addItemPartsOnPieces(std::initializer_list<RailLineTemplate*> pieces, ItemSet& itemSet);
// A station is going: the piece's items are deregistered and pooled, its segment unlinked
// and destroyed. A segment with another piece stops at the assertion's text.
void demolishRailPiece(RailLineTemplate& piece, const char* aloneAssertion);

// The segment the merger of a type-4 connection delivers into, or null.
AL_Segment* mergerOutputSegment(const AL_SegmentConnection& connection);
