#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/KindProcs.h"
#include "entities/SavedFields.h"
#include "entities/parts/LoaderInterface_Building.h"
#include "foundation/Geometry.h"
#include "items/ItemSet.h"

class RenderInstanceBlockList;
struct ItemTemplate;

// One container on its way through the shaft. Its place is drawn from the gap to the one
// ahead of it; the cached placement is recomputed by the next render pass.
struct FreightContainer {
    // Free slots between this container's back and the next container's front.
    int32_t emptySlotsAtBack = 0;
    ItemTemplate* itemTemplate = nullptr;
    int32_t itemCount = 0;
    uint8_t headingUpwards = 0;
    Float3 position{};
    Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Matrix4x4 transform{};
};

// A container as saved (an element of "list_containerUpwards" and "list_containerDownwards").
struct FreightElevatorContainerData {
    int32_t emptySlotsAtBack = 0;
    uint64_t itemTemplateId = 0;
    uint32_t itemCount = 0;
    bool headingUpwards = false;
};

namespace FreightElevatorState {
constexpr int32_t NOT_LINKED = 0;
constexpr int32_t MINING = 1;
constexpr int32_t OPERATING = 2;
}  // namespace FreightElevatorState

// What a part's record holds in a form of its own: the item sets, the partner by id and
// the containers.
struct FreightElevatorRecordOwn {
    ItemSetData itemSet_input;
    ItemSetData itemSet_output;
    uint64_t linkedFreightElevatorEntityId = 0;
    std::vector<FreightElevatorContainerData> list_containerUpwards;
    std::vector<FreightElevatorContainerData> list_containerDownwards;
};

// A part's members saved as they stand, among the record's keys in their order.
struct FreightElevatorSaved {
    int32_t itemSet_input_count = 0;
    int32_t itemSet_output_count = 0;
    int32_t state = FreightElevatorState::NOT_LINKED;
    bool isBottomPart = false;
    int32_t checkForElevatorLinkTimer = 0;
    // The shaft's reserved area, held by the bottom part; 0 for none. Kept by id: a
    // release names it, so an area already gone is never released twice.
    uint64_t reservedAreaId = 0;
    // Slots from the start of the path to its end.
    int32_t segmentLength = 0;
    // Slots from each direction's first container to the end of the path.
    int32_t emptySlotsInFront_upwards = 0;
    int32_t emptySlotsInFront_downwards = 0;
    int32_t timerNextPossibleContainerSpawn_top = 0;
    int32_t timerNextPossibleContainerSpawn_bottom = 0;
    int32_t timer_mining = 0;
    int32_t yCoord_mining = 0;

    using Fields = SavedFields<
        RecordField<"itemSet_input", &FreightElevatorRecordOwn::itemSet_input, ItemSetData>,
        Field<"itemSet_input_count", &FreightElevatorSaved::itemSet_input_count, int32_t>,
        RecordField<"itemSet_output", &FreightElevatorRecordOwn::itemSet_output, ItemSetData>,
        Field<"itemSet_output_count", &FreightElevatorSaved::itemSet_output_count, int32_t>,
        Field<"state", &FreightElevatorSaved::state, int32_t>,
        Field<"isBottomPart", &FreightElevatorSaved::isBottomPart, bool>,
        Field<"checkForElevatorLinkTimer", &FreightElevatorSaved::checkForElevatorLinkTimer, int32_t>,
        RecordField<"linkedFreightElevatorEntityId", &FreightElevatorRecordOwn::linkedFreightElevatorEntityId,
                    uint64_t>,
        Field<"reservedAreaId", &FreightElevatorSaved::reservedAreaId, uint64_t>,
        Field<"segmentLength", &FreightElevatorSaved::segmentLength, int32_t>,
        Field<"emptySlotsInFront_upwards", &FreightElevatorSaved::emptySlotsInFront_upwards, int32_t>,
        Field<"emptySlotsInFront_downwards", &FreightElevatorSaved::emptySlotsInFront_downwards, int32_t>,
        RecordField<"list_containerUpwards", &FreightElevatorRecordOwn::list_containerUpwards,
                    std::vector<FreightElevatorContainerData>>,
        RecordField<"list_containerDownwards", &FreightElevatorRecordOwn::list_containerDownwards,
                    std::vector<FreightElevatorContainerData>>,
        Field<"timerNextPossibleContainerSpawn_top", &FreightElevatorSaved::timerNextPossibleContainerSpawn_top, int32_t>,
        Field<"timerNextPossibleContainerSpawn_bottom", &FreightElevatorSaved::timerNextPossibleContainerSpawn_bottom,
              int32_t>,
        Field<"timer_mining", &FreightElevatorSaved::timer_mining, int32_t>,
        Field<"yCoord_mining", &FreightElevatorSaved::yCoord_mining, int32_t>>;
};

// A part's savegame record (an entry of "vec_freightElevators"); the common record's vec_lfb
// holds its two loader states.
struct FreightElevatorEntityData : BuildableEntityData, FreightElevatorRecordOwn, FreightElevatorSaved {};

// One part of a freight elevator pair: carries item containers up and down between the two.
// A bottom part (placed with item mode 0) and a top part in one column link when they find
// each other, the bottom part mines the shaft between them a level a tick, then runs the
// containers of both directions: each takes up to 16 items of one kind from the input set
// of the part it leaves and unloads into the output set of the part it reaches, waiting
// while that set is full. Only the bottom part ticks.
class FreightElevatorEntity : public InertLockstepEntity, public FreightElevatorSaved {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::FREIGHT_ELEVATOR;
    // A new container may leave an end once the one before it is this far away.
    static constexpr int32_t DEPARTURE_SPACING = 180;
    // Ticks between the unlinked bottom part's searches for its top part.
    static constexpr int32_t LINK_SEARCH_TICKS = 180;
    // The highest level the bottom part looks up to.
    static constexpr int32_t HIGHEST_SEARCHED_LEVEL = 256;
    // The clip of a mined shaft level, heard this close to the local player.
    static constexpr int32_t MINING_CLIP = 2;
    static constexpr float MINING_CLIP_RANGE = 15.0f;
    // The game-object update that tells the host a part's link state.
    static constexpr uint64_t LINK_EVENT = 5;
    using InertLockstepEntity::InertLockstepEntity;

    ILoaderInterface_Building* getLI() override { return &loaderInterface; }

    void initializeNew(uint64_t additionalData01) override;
    void initFromSavegame(const BuildableEntityData& record) override;
    void fillSavegameRecord(FreightElevatorEntityData& record);
    // Refuses what the tick cannot compute with: an unknown state, negative lengths and
    // gaps, a list whose gaps do not add up to the path, loads beyond 32 bits, item sets
    // naming unknown items.
    static bool acceptsSavegameRecord(const FreightElevatorEntityData& record);
    // The link pass of a load: each record's partner, where it is a part of the other kind
    // whose own record names this part back.
    static void afterLoad(const KindProcs& kind, LoadedRecords records);
    bool populateDemolitionItems(ItemSet& items) override;
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override;
    uint64_t calculateHash_entitySpecific() override;
    void onSurroundingsChanged() override;
    void tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record) override;

    // --- the pair ---
    void tryLink();
    // On the bottom part's call only; both parts must be free.
    static void link(FreightElevatorEntity* bottom, FreightElevatorEntity* top);
    // On the bottom part: both parts lose their goods, containers and link.
    void unlink();
    // The bottom part's mining of one shaft level; whether anything was removed.
    bool validateTerrainMining(int32_t level);

    // --- the containers ---
    // The first entry with items, at most 16 of it taken out of the set; amount 0 and no
    // template when the set has none.
    static void _getItemTemplateAndAmountForTransport(ItemSet& set, int32_t& total, ItemTemplate*& itemTemplate,
                                                      int32_t& amount);
    void spawnContainer(ItemTemplate* itemTemplate, int32_t amount, bool headingUp,
                        std::list<FreightContainer>& list, int32_t& emptySlotsInFront) const;
    void advanceContainers(std::list<FreightContainer>& list, int32_t& emptySlotsInFront, ItemSet& target,
                           int32_t& targetTotal) const;
    // The item-rendering worker's pass over the bottom part (once per tick): its
    // containers' placements into the list, the downward ones first.
    void renderContainers(uint64_t tick, RenderInstanceBlockList& renderList);
    void updateContainerRenderData(std::list<FreightContainer>& list, int32_t emptySlotsInFront, bool headingUp,
                                   RenderInstanceBlockList& renderList) const;

    // --- loaders: every loader puts into the input set and takes from the output set ---
    bool loader_canRemoveItem(ItemTemplate* itemTemplate);
    ItemTemplate* loader_getRemovableItem();
    void loader_removeItem(ItemTemplate* itemTemplate);
    bool loader_tryAddItem(ItemTemplate* itemTemplate);
    bool loader_isInputByDefault() { return true; }

    // What an upgrade carries from an old part to the new one: both item sets with their
    // totals, the free slots ahead of each direction's first container and the containers
    // in transit, in list order. The state, the link, the timers and the shaft are the new
    // part's own.
    struct UpgradeData final : BuildingUpgradeData {
        struct Container {
            int32_t emptySlotsAtBack = 0;
            ItemTemplate* itemTemplate = nullptr;
            int32_t itemCount = 0;
            uint8_t headingUpwards = 0;
        };
        explicit UpgradeData(const FreightElevatorEntity& old);
        // A part that was captured for its upgrade and still stands (the upgrade was
        // refused) refunds its goods again.
        ~UpgradeData() override;
        void applyTo(BuildableEntity& successor) override;

        // The part captureUpgradeData marked, 0 for none.
        uint64_t carryingPartId = 0;

        ItemSet itemSet_input;
        int32_t itemSet_input_count = 0;
        ItemSet itemSet_output;
        int32_t itemSet_output_count = 0;
        int32_t emptySlotsInFront_upwards = 0;
        int32_t emptySlotsInFront_downwards = 0;
        std::vector<Container> list_containerUpwards;
        std::vector<Container> list_containerDownwards;
    };
    // The goods go to the successor: from here on the part's demolition refunds only the
    // part itself, until the upgrade drops the captured data unused.
    bool goodsCarriedByUpgrade = false;
    // Appends the carried containers to this part's (empty) lists.
    void applyUpgradeData(const UpgradeData& data);
    std::unique_ptr<BuildingUpgradeData> captureUpgradeData() override;
    // A pair is upgraded as one: the linked part, and whether this is the bottom part.
    BuildableEntity* upgradePartner(bool& bottom) override {
        bottom = isBottomPart;
        return linkedFreightElevatorEntity;
    }

    // The container transport; not saved: slot units of segment length per block, the
    // length of a container, the items an input or output set may hold, the items one
    // container takes, and the mining ticks after a level with blocks.
    int32_t segmentSlotsPerBlock = 90;
    int32_t containerSlotLength = 90;
    int32_t itemSetCapacity = 32;
    int32_t maxItemsPerContainer = 16;
    int32_t miningTicksPerBlock = 120;
    // -1 makes the item-rendering worker draw the containers on its first pass; not saved.
    int64_t lastRenderedTick = -1;
    LoaderInterface_Building<FreightElevatorEntity> loaderInterface{this};

    // --- the goods and the pair ---
    // Items delivered by loaders, waiting to leave; items arrived, waiting for loaders.
    // Beside the counts, lengths, state and timers it saves as they stand
    // (FreightElevatorSaved).
    ItemSet itemSet_input;
    ItemSet itemSet_output;
    // First container first; only the bottom part's lists are used.
    std::list<FreightContainer> list_containerUpwards;
    std::list<FreightContainer> list_containerDownwards;
    FreightElevatorEntity* linkedFreightElevatorEntity = nullptr;

private:
    int32_t containerSpeed() const;
    uint64_t linkValue() const;
    void tickOperating();
    void finishConstruction();
    // The two link-state events, when the bottom part's chunk is shown.
    void pushLinkEvents(FreightElevatorEntity& top);
    // Whether nothing in the shaft up to the top part's level keeps the pair from linking.
    bool shaftIsClear(int32_t topY) const;
};

extern const RecordOps FREIGHT_ELEVATOR_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs FREIGHT_ELEVATOR_KIND = kindRow<FreightElevatorEntity>({
    .record = &FREIGHT_ELEVATOR_RECORD,
    .sectionKey = {"vec_freightElevators", SectionPart::MAIN, 25},
    .loadRank = 26,
    .afterLoad = &FreightElevatorEntity::afterLoad,
});
