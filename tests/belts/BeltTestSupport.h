#pragma once
// A running library with two chunks and a fresh template registry (the entity tests'
// world), an item, conveyor templates, and the belts' tick steps: the merge step, the
// iteration-array rebuild and the advance of every segment, in the tick's order.
#include <deque>
#include <vector>

#include "belts/ConveyorSegmentGraph.h"
#include "belts/ConveyorEntity.h"
#include "belts/ConveyorSegment.h"
#include "buildings/BuildingManager.h"
#include "foundation/PollingManager.h"
#include "simulation/LockstepTick.h"
#include "support/LogCapture.h"
#include "tests/entities/EntityTestSupport.h"

// The front gap and every item's gap, front first.
struct BeltLayout {
    int32_t front = 0;
    std::vector<int32_t> gaps;
    bool operator==(const BeltLayout&) const = default;
};

inline BeltLayout layoutOf(const BeltLine& belt) {
    BeltLayout layout{belt.emptySlotsInFront, {}};
    for (const ConveyorItemNode* node = belt.cll_itemNodes.head; node != nullptr; node = node->links.next) {
        layout.gaps.push_back(node->emptySlotsAfterItem);
    }
    return layout;
}

inline void PrintTo(const BeltLayout& layout, std::ostream* os) {
    *os << "{front " << layout.front << ", gaps";
    for (const int32_t gap : layout.gaps) {
        *os << ' ' << gap;
    }
    *os << '}';
}

// Items of the template with these gaps behind the front gap; both references by scan.
inline void fillBelt(BeltLine& belt, const BeltLayout& layout, ItemTemplate* item) {
    belt.emptySlotsInFront = layout.front;
    for (const int32_t gap : layout.gaps) {
        ConveyorItemNode* node = ConveyorItemNode::create(item);
        belt.cll_itemNodes.addLast(node);
        node->emptySlotsAfterItem = gap;
    }
    belt.refreshFirstItemWithGap(nullptr);
    belt.refreshFirstItemWithOverlap(nullptr);
}

// The polling events of the kind since the last take, each read into a T.
template <typename T, typename Read>
std::vector<T> takeEventsOfKind(uint64_t kind, Read read) {
    std::vector<T> found;
    std::vector<PollingEvent> events;
    events.swap(*pollingEvents);
    for (const PollingEvent& event : events) {
        if (event.kind == kind) {
            found.push_back(read(event));
        }
    }
    return found;
}

// One lockstep tick, of which the belts' steps are the merge step, the iteration-array
// rebuild and the advance of every segment.
inline void runBeltTick() {
    static uint64_t tick = 0;
    lockstepTickUpdate(++tick);
}

class BeltWorld : public EntityWorld {
protected:
    void SetUp() override {
        EntityWorld::SetUp();
        item = &addItem(7001, "belt_item");
        conveyor = &conveyorTemplate(8001, "bot_conveyor", 10, false);
        log.lines.clear();
    }
    void TearDown() override {
        while (held.nodeCount > 0) {
            ConveyorItemNode::release(held.removeFirst());
        }
        EntityWorld::TearDown();
    }

public:
    // A new item node at the front of the holder list, as a feeding belt hands over its
    // front node; the holder keeps what the belts refuse.
    ConveyorItemNode* heldNode() {
        ConveyorItemNode* node = ConveyorItemNode::create(item);
        held.addFirst(node);
        return node;
    }

protected:

    static BuildableObjectTemplate& conveyorTemplate(uint64_t id, const char* identifier, uint32_t speed,
                                                     bool slope) {
        BuildableObjectTemplate& tmpl = addTemplate(id, identifier);
        tmpl.typeCode = 4;
        tmpl.size = slope ? Int3{2, 2, 1} : Int3{1, 1, 1};
        tmpl.typeSpecificData.conveyorData.speed = speed;
        tmpl.typeSpecificData.conveyorData.isSlopeConveyor = slope;
        return tmpl;
    }

    // A balancer (2 x 1 x 2) that ticks always.
    static BuildableObjectTemplate& balancerTemplate(uint64_t id, const char* identifier, uint32_t speed) {
        BuildableObjectTemplate& tmpl = addTemplate(id, identifier);
        tmpl.typeCode = 21;
        tmpl.size = {2, 1, 2};
        tmpl.simulationType = SimulationType::ALWAYS;
        tmpl.typeSpecificData.conveyorData.speed = speed;
        return tmpl;
    }

    // A conveyor placed as construction places it: the belts around the site separated,
    // the building made, linked and its surroundings refreshed.
    ConveyorEntity* place(const Int3& position, uint8_t orientationY, BuildableObjectTemplate* tmpl = nullptr,
                          int32_t itemMode = 0) {
        BuildableObjectTemplate& chosen = tmpl != nullptr ? *tmpl : *conveyor;
        const bool turned = orientationY % 2 == 1;
        const Int3 size = turned ? Int3{chosen.size.z, chosen.size.y, chosen.size.x} : chosen.size;
        AABB box;
        box.set(position.x, position.y, position.z, size.x, size.y, size.z);
        conveyorSegmentGraph->separateNearbyConveyorBeltLines(box);
        BuildableEntity* entity =
            EntityFactory::createNewEntity(position, orientationY, Quaternion{}, size, &chosen, itemMode, 0, 0);
        conveyorSegmentGraph->connectConveyorToNeighbours(entity);
        AABB around;
        around.set(box.x - 1, box.y - 1, box.z - 1, box.wx + 2, box.wy + 2, box.wz + 2);
        buildingManager->refreshEntitiesInAABB(around);
        return static_cast<ConveyorEntity*>(entity);
    }

    // Merge steps until the queue is empty (at most limit ticks).
    static void mergeAll(int32_t limit = 10000) {
        for (int32_t i = 0; i < limit && !conveyorSegmentGraph->list_conveyorSegments_markedForMerge.empty(); ++i) {
            runBeltTick();
        }
    }

    static ConveyorSegment* segmentOf(const ConveyorEntity* entity) { return entity->beltLineTemplate.relatedSegment; }

    // Belt pieces without a building, for segments built by hand.
    BeltLineTemplate& piece(int32_t length = 90, int32_t speed = 10) {
        BeltLineTemplate& made = pieces.emplace_back(nullptr);
        made.initialize(length, speed, 0, 0, Int3{static_cast<int32_t>(pieces.size()), 20, 4}, eastChunk);
        return made;
    }

public:
    LogCapture log;
    QuorLinkedList<ConveyorItemNode> held;
    ItemTemplate* item = nullptr;
    BuildableObjectTemplate* conveyor = nullptr;
    std::deque<BeltLineTemplate> pieces;
};
