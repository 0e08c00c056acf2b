/*
 * Stocks a fresh belt world before each test and gives the tests ways to build rail lines, read
 * them back and save them. SetUp runs the base's first, then makes items, object template, actions
 * and spline, and last the building templates that use the spline. Tests either place real
 * buildings with placeAl or make a bare segment and lay items on it with fillRail, whose layout
 * railLayoutOf reads back. Front space, 1125 units an item and the gaps have to add up to the
 * segment's length, which expectEveryLineWhole checks.
 */
#pragma once
// The belts' world with assembly-line content: a start item and its sell item, two items
// the actions use, an object template of three parts (the second the initial one) whose one
// stage has two top-level actions (the first with a nested one), a straight spline, and
// start and rail templates whose pieces meet along +x. Segments without stations come from
// pieces of their own.
#include <deque>
#include <vector>

#include "belts/AL_Item.h"
#include "belts/AL_RailEntity.h"
#include "belts/AL_Segment.h"
#include "belts/AL_StartEntity.h"
#include "belts/AssemblyLineSystem.h"
#include "belts/BeltPools.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "items/QuorInventory.h"
#include "templates/AssemblyLineObjectTemplate.h"
#include "templates/SplineDataContainerTemplate.h"
#include "tests/belts/BeltTestSupport.h"

// The front space and every item's gap, front first.
struct RailLayout {
    // Negative when the front item reaches past the end of the piece, as in {-562, {1687}} on 2250
    // units.
    int32_t front = 0;
    std::vector<int32_t> gaps;
    bool operator==(const RailLayout&) const = default;
};

// The counterpart of fillRail: it walks from the head, so the gaps come out in the order in which
// fillRail takes them. The items' own lengths are not part of the layout.
inline RailLayout railLayoutOf(const AL_RailLine& line) {
    RailLayout layout{line.emptySlotsInFront, {}};
    for (const AL_ItemData* node = line.cll_itemNodes.head; node != nullptr; node = node->links.next) {
        layout.gaps.push_back(node->emptySlotsAfterItem);
    }
    return layout;
}

// googletest finds this by its name and argument type and uses it when a comparison of layouts
// fails; without it the message would show raw bytes.
inline void PrintTo(const RailLayout& layout, std::ostream* os) {
    *os << "{front " << layout.front << ", gaps";
    for (const int32_t gap : layout.gaps) {
        *os << ' ' << gap;
    }
    *os << '}';
}

class AssemblyLineWorld : public BeltWorld {
protected:
    static constexpr uint64_t AL_PLAYER = 0xA11CE;
    // Room for exactly two items of 1125 units, and also the number of points on the spline.
    static constexpr int32_t AL_PIECE_LENGTH = 2250;
    static constexpr uint64_t AL_ACTION_A = 7301;
    static constexpr uint64_t AL_ACTION_B = 7302;
    static constexpr uint64_t AL_ACTION_NESTED = 7303;

    void SetUp() override {
        BeltWorld::SetUp();
        // The address of the registered template is kept, so a later change through the pointer,
        // also from within a test, reaches the one the world uses.
        startItem = &addItem(7101, "al_start_item");
        startItem->flags = ItemFlag::AL_STARTER;
        startItem->stackSize = 10;
        sellItem = &addItem(7102, "al_sell_item");
        bolt = &addItem(7103, "al_bolt");
        plate = &addItem(7104, "al_plate");
        for (ItemTemplate* one : {sellItem, bolt, plate}) {
            one->stackSize = 50;
        }

        auto madeAlot = std::make_unique<AssemblyLineObjectTemplate>();
        madeAlot->id = 7201;
        madeAlot->identifier = "alot_frame";
        madeAlot->itemTemplate = startItem;
        // Ids, colour variants and mesh indices all differ from the parts' positions, so a test
        // that confuses them fails: index 0 has id 1 and mesh index 2, index 1 has id 2, index 2
        // has id 3.
        madeAlot->vec_parts.push_back({1, false, {ComponentColorVariant(11, 2, 0, 0)}, 0});
        madeAlot->vec_parts.push_back(
            {2, true, {ComponentColorVariant(21, 3, 0, 0), ComponentColorVariant(22, 4, 0, 0)}, 0});
        madeAlot->vec_parts.push_back({3, false, {ComponentColorVariant(31, 5, 0, 0)}, 0});
        AssemblyLineObjectStage stage{1, {}};
        // The nodes name their actions by id and keep a null pointer; the action templates with
        // these ids are made further down.
        stage.vec_actionNodes.push_back({1, AL_ACTION_A, nullptr, {{3, AL_ACTION_NESTED, nullptr, {}}}});
        stage.vec_actionNodes.push_back({2, AL_ACTION_B, nullptr, {}});
        madeAlot->vec_assemblyStages.push_back(stage);
        alot = templateManager->umap_assemblyLineObjectTemplates.insertOrAssign(std::move(madeAlot));
        // Item and object template refer to each other, so the item's side can be set only now
        // that the template exists.
        startItem->alot = alot;
        startItem->al_sellItemTemplate = sellItem;
        // The second argument is the index of the part an action adds, with -1 for none.
        actionA = &action(AL_ACTION_A, 2, {{bolt, 2}});
        actionB = &action(AL_ACTION_B, -1, {{plate, 1}, {bolt, 1}});
        actionNested = &action(AL_ACTION_NESTED, 0, {{plate, 3}});

        auto madeSpline = std::make_unique<SplineDataContainerTemplate>();
        madeSpline->id = 7401;
        madeSpline->identifier = "sdc_straight";
        madeSpline->pointCount = AL_PIECE_LENGTH;
        for (uint32_t variant = 0; variant < ORIENTATION_VARIANT_COUNT; ++variant) {
            for (int32_t i = 0; i < AL_PIECE_LENGTH; ++i) {
                // One point for each unit of rail, counted from the exit: index 0 lies at x 0.5
                // and index 1125, half way, at x 0. The same points go into each orientation, so
                // nothing is turned here.
                madeSpline->orientationVariants[variant].vec_points.push_back(
                    {0.5f - static_cast<float>(i) / AL_PIECE_LENGTH, 0.5f, 0.0f});
                madeSpline->orientationVariants[variant].vec_points_fpm.push_back({});
                madeSpline->orientationVariants[variant].vec_orientations.push_back(Quaternion{});
            }
        }
        spline = templateManager->umap_splineDataContainerTemplates.insertOrAssign(std::move(madeSpline));

        startStation = &addTemplate(8101, "bot_al_start");
        startStation->typeCode = 43;
        startStation->size = {1, 1, 1};
        startStation->simulationType = SimulationType::ALWAYS;
        startStation->powerType = 2;  // its power consumer in a manager
        startStation->vec_itemBufferMap = {0};
        // A belt delivering from the block behind it.
        startStation->hasConveyorConnectionManager = true;
        startStation->vec_conveyorConnections = {{{-1, 0, 0}, {0, 0, 0}, true}};
        auto& startData = startStation->typeSpecificData.alStartData;
        // The pair of blocks is the exit, relative to the station: at x 2 it runs from 2 to 3. The
        // 1000000 is the energy of one item, 100 kJ.
        startData = {AL_PIECE_LENGTH, 25, {{0, 0, 0}, {1, 0, 0}}, 1000000, spline};

        rail = &addTemplate(8102, "bot_al_rail");
        rail->typeCode = 44;
        rail->size = {1, 1, 1};
        rail->powerType = 2;
        auto& railData = rail->typeSpecificData.alRailData;
        // Entry first, then exit. A rail at x 3 is entered from 2 to 3, the same pair as the exit
        // of a station at x 2, and that match is what joins them.
        railData = {AL_PIECE_LENGTH, 25, {{-1, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {1, 0, 0}}, spline};

        // The list outlives a single test, so codes left by an earlier one have to go.
        playerMessages().clear();
        managedCallbacks.errorMessage = [](int32_t code) { playerMessages().push_back(code); };
        characterManager->createCharacter(AL_PLAYER, "al_player");
        characterManager->setClientCharacter(AL_PLAYER);
        // Last, so that tests expecting an exact log see none of the lines written during set-up.
        log.lines.clear();
    }
    // Tests also call this and SetUp by hand to load records into a new world, so the pair must
    // work more than once on the same fixture. The callback goes first, before the base takes the
    // world down.
    void TearDown() override {
        managedCallbacks.errorMessage = nullptr;
        BeltWorld::TearDown();
    }

    // Static, so that the callback, which captures nothing, can reach the list.
    static std::vector<int32_t>& playerMessages() {
        static std::vector<int32_t> codes;
        return codes;
    }

    static AssemblyLineProducerActionTemplate& action(uint64_t id, int32_t partIdx,
                                                      std::vector<std::pair<ItemTemplate*, int32_t>> items) {
        auto made = std::make_unique<AssemblyLineProducerActionTemplate>();
        made->id = id;
        made->identifier = "al_action";
        made->actionValue = partIdx;
        for (const auto& [item, count] : items) {
            made->vec_itemRequirements.push_back({item, count});
        }
        return *templateManager->umap_assemblyLineProducerActionTemplates.insertOrAssign(std::move(made));
    }

    // A building placed as construction places it (its pieces linked to their neighbours).
    template <typename T>
    T* placeAl(BuildableObjectTemplate& tmpl, const Int3& position, uint8_t orientation = 0) {
        return static_cast<T*>(
            buildingManager->constructBuildable(position, tmpl, 0, orientation, Quaternion{}, 0, 0));
    }

    // A segment of its own piece (no building), of the length and speed.
    AL_Segment* segment(int32_t length, int32_t speed) {
        // The segment keeps the address of its piece. A deque does not move its elements when it
        // grows at the end, so earlier segments stay valid as more are made.
        RailLineTemplate& piece = alPieces.emplace_back(nullptr);
        piece.initializeNew(length, speed, 0, 0, Float3{}, eastChunk, spline);
        return new AL_Segment(&piece);
    }

    // Items of the start item with these gaps behind the front space; the reference by scan.
    void fillRail(AL_Segment& target, const RailLayout& layout) {
        AL_RailLine& line = target.railLine;
        for (const int32_t gap : layout.gaps) {
            // Created from front to back, so the front item gets the lowest id and its record
            // comes first in alItemRecords.
            AL_Item* item = beltPools->alItems.acquire();
            AL_Item::initializeNew(item, startItem, &target);
            AL_ItemData* node = beltPools->alItemData.acquire();
            node->id = makeEntityId(EntityIdTag::AL_ITEM_DATA);
            node->alItem = item;
            line.cll_itemNodes.addLast(node);
            node->emptySlotsAfterItem = gap;
        }
        line.emptySlotsInFront = layout.front;
        // Has to come last, since the scan reads the gaps set above.
        line.refreshFirstItemWithGap(nullptr);
    }

    // Every segment's rail line keeps its width.
    static void expectEveryLineWhole() {
        for (const auto& [id, each] : assemblyLineSystem->map_assemblyLineSegments) {
            EXPECT_EQ(each->railLine.occupiedWidth(), each->railLine.widthInSlots) << "segment " << id;
        }
    }

    // Every item's and every segment's record, in id order.
    static std::vector<AL_ItemSaveData> alItemRecords() {
        std::vector<AL_ItemSaveData> records;
        for (const auto& [id, each] : assemblyLineSystem->map_assemblyLineItems) {
            records.push_back(each->toSavegame());
        }
        return records;
    }
    static std::vector<AL_SegmentData> alSegmentRecords() {
        std::vector<AL_SegmentData> records;
        for (const auto& [id, each] : assemblyLineSystem->map_assemblyLineSegments) {
            records.push_back(each->toSavegame());
        }
        return records;
    }

    // Looks the character up on each call, so it gives the current inventory also after a test has
    // rebuilt the world.
    static QuorInventory& alInventory() { return characterManager->findCharacter(AL_PLAYER)->inventory; }

    ItemTemplate* startItem = nullptr;
    ItemTemplate* sellItem = nullptr;
    ItemTemplate* bolt = nullptr;
    ItemTemplate* plate = nullptr;
    AssemblyLineObjectTemplate* alot = nullptr;
    AssemblyLineProducerActionTemplate* actionA = nullptr;
    AssemblyLineProducerActionTemplate* actionB = nullptr;
    AssemblyLineProducerActionTemplate* actionNested = nullptr;
    SplineDataContainerTemplate* spline = nullptr;
    BuildableObjectTemplate* startStation = nullptr;
    BuildableObjectTemplate* rail = nullptr;
    std::deque<RailLineTemplate> alPieces;
};
