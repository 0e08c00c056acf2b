#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/KindProcs.h"
#include "entities/SavedFields.h"
#include "entities/parts/LoaderInterface_Building.h"
#include "foundation/FixedPoint.h"
#include "items/ItemSet.h"
#include "items/QuorInventory.h"
#include "items/QuorInventoryData.h"
#include "power/PoleGridManager.h"
#include "transport/MinecartPollingData.h"
#include "transport/MinecartTrackSegment.h"
#include "world/ChunkResident.h"

class MinecartDepotEntity;
class MinecartTracksEntity;
struct ReservedArea;
struct TerrainBlockType;
struct chunk_t;

// A depot's active rail miner as its chunk shows it: a game-object update of its own,
// apart from the depot's building events (TransportEntities.cpp).
class DepotRailMiner final : public ChunkResident {
public:
    explicit DepotRailMiner(MinecartDepotEntity& owner) : depot(owner) {}
    uint64_t chunkResidentId() const override;
    void sendVisibleEvents(uint8_t flag) override;
    void sendInvisibleEvents(uint8_t flag) override;

    MinecartDepotEntity& depot;
};

// A block of the slab the rail miner works on.
struct RailMinerTargetBlock {
    uint64_t chunkId = 0;
    uint32_t blockIdx = 0;
    Int3 world;
    TerrainBlockType* blockTemplate = nullptr;
    // Fixed point; a hit lands when it drops below 1.
    int64_t remainingTime = 0;
    int32_t remainingHits = 0;
    uint8_t yieldsItems = 0;
};

struct MinecartTrackSegmentData {
    uint64_t id = 0;
    int32_t slotLength = 0;
    std::vector<uint64_t> vec_tracks;
};

struct RailMinerTargetBlockData {
    uint64_t cidx = 0;
    uint32_t blockIdx = 0;
    Int3 worldCoords;
    uint64_t tbtId = 0;
    int64_t tickProgressUntilItem = 0;
    int32_t itemCount = 0;
    bool passedTargetTest = false;
};

struct MinecartData {
    int32_t emptySlotsAtBack = 0;
    uint64_t itemTemplateId = 0;
    uint32_t itemCount = 0;
    int32_t ticksUntilMovingBack = 0;
};

// What a depot's record holds in a form of its own: the inventories, the segment, the
// pieces, items, chunk and areas by id, the flags as booleans, the minecart queues and the
// miner's blocks, and the states, timers, slots and counters a load checks or holds to
// their range.
struct MinecartDepotRecordOwn {
    QuorInventoryData inventory_output;
    QuorInventoryData inventory_output_total;
    QuorInventoryData inventory_railMiner;
    QuorInventoryData inventory_depot_input;
    bool hasSegment = false;
    MinecartTrackSegmentData segmentData;
    uint64_t connectedTracksId = 0;
    int32_t currentState = 0;
    bool transitionInProgress = false;
    int32_t transitionState = 0;
    int32_t transitionTickTimer = 0;
    uint64_t railMiner_itemTemplateId = 0;
    int32_t railMiner_waitTimer = 0;
    int32_t railMiner_drillOffset = 0;
    std::array<RailMinerTargetBlockData, 16> railMiner_targetBlocks{};
    int32_t railMiner_targetBlockCount = 0;
    ItemSetData railMiner_inventoryItemSet;
    int32_t railMiner_inventoryItemSet_count = 0;
    int32_t railMiner_miningInventoryFullWaitTickTimer = 0;
    int32_t railMiner_slotPosition = 0;
    int32_t minecarts_timerForNextPossibleSpawn = 0;
    std::vector<MinecartData> vec_minecartsToDepot;
    int32_t minecartsToDepot_emptySlotsInFront = 0;
    std::vector<MinecartData> vec_waitlistBeforeMovingBack;
    std::vector<MinecartData> vec_minecartsToMiner;
    int32_t minecartsToMiner_emptySlotsInFront = 0;
    int32_t railMiner_targetBlockValidationIdx = 0;
    std::array<uint64_t, 4> reservedAreaIds{};
    bool missingTracks = false;
    bool railMiner_isDrilling = false;
    bool railMiner_internalInventoryFull = false;
    bool railMiner_parentChunkIsSet = false;
    uint64_t railMiner_parentChunkId = 0;
    std::array<int64_t, 16> railMiner_miningEfficiencyCounter_fpm{};
};

// A depot's members saved as they stand, among the record's keys in their order.
struct MinecartDepotSaved {
    Int3 cp_origin;
    Int3 cp_destination;
    int32_t railMiner_state = 0;

    using Fields = SavedFields<
        RecordField<"inventory_output", &MinecartDepotRecordOwn::inventory_output, QuorInventoryData>,
        RecordField<"inventory_output_total", &MinecartDepotRecordOwn::inventory_output_total, QuorInventoryData>,
        RecordField<"inventory_railMiner", &MinecartDepotRecordOwn::inventory_railMiner, QuorInventoryData>,
        RecordField<"inventory_depot_input", &MinecartDepotRecordOwn::inventory_depot_input, QuorInventoryData>,
        RecordField<"hasSegment", &MinecartDepotRecordOwn::hasSegment, bool>,
        RecordField<"segmentData", &MinecartDepotRecordOwn::segmentData, MinecartTrackSegmentData>,
        RecordField<"connectedTracksId", &MinecartDepotRecordOwn::connectedTracksId, uint64_t>,
        Field<"cp_origin", &MinecartDepotSaved::cp_origin, Int3>,
        Field<"cp_destination", &MinecartDepotSaved::cp_destination, Int3>,
        RecordField<"currentState", &MinecartDepotRecordOwn::currentState, int32_t>,
        RecordField<"transitionInProgress", &MinecartDepotRecordOwn::transitionInProgress, bool>,
        RecordField<"transitionState", &MinecartDepotRecordOwn::transitionState, int32_t>,
        RecordField<"transitionTickTimer", &MinecartDepotRecordOwn::transitionTickTimer, int32_t>,
        RecordField<"railMiner_itemTemplateId", &MinecartDepotRecordOwn::railMiner_itemTemplateId, uint64_t>,
        Field<"railMiner_state", &MinecartDepotSaved::railMiner_state, int32_t>,
        RecordField<"railMiner_waitTimer", &MinecartDepotRecordOwn::railMiner_waitTimer, int32_t>,
        RecordField<"railMiner_drillOffset", &MinecartDepotRecordOwn::railMiner_drillOffset, int32_t>,
        RecordField<"railMiner_targetBlocks", &MinecartDepotRecordOwn::railMiner_targetBlocks,
                    std::array<RailMinerTargetBlockData, 16>>,
        RecordField<"railMiner_targetBlockCount", &MinecartDepotRecordOwn::railMiner_targetBlockCount, int32_t>,
        RecordField<"railMiner_inventoryItemSet", &MinecartDepotRecordOwn::railMiner_inventoryItemSet, ItemSetData>,
        RecordField<"railMiner_inventoryItemSet_count", &MinecartDepotRecordOwn::railMiner_inventoryItemSet_count,
                    int32_t>,
        RecordField<"railMiner_miningInventoryFullWaitTickTimer",
                    &MinecartDepotRecordOwn::railMiner_miningInventoryFullWaitTickTimer, int32_t>,
        RecordField<"railMiner_slotPosition", &MinecartDepotRecordOwn::railMiner_slotPosition, int32_t>,
        RecordField<"minecarts_timerForNextPossibleSpawn", &MinecartDepotRecordOwn::minecarts_timerForNextPossibleSpawn,
                    int32_t>,
        RecordField<"vec_minecartsToDepot", &MinecartDepotRecordOwn::vec_minecartsToDepot, std::vector<MinecartData>>,
        RecordField<"minecartsToDepot_emptySlotsInFront", &MinecartDepotRecordOwn::minecartsToDepot_emptySlotsInFront,
                    int32_t>,
        RecordField<"vec_waitlistBeforeMovingBack", &MinecartDepotRecordOwn::vec_waitlistBeforeMovingBack,
                    std::vector<MinecartData>>,
        RecordField<"vec_minecartsToMiner", &MinecartDepotRecordOwn::vec_minecartsToMiner, std::vector<MinecartData>>,
        RecordField<"minecartsToMiner_emptySlotsInFront", &MinecartDepotRecordOwn::minecartsToMiner_emptySlotsInFront,
                    int32_t>,
        RecordField<"railMiner_targetBlockValidationIdx", &MinecartDepotRecordOwn::railMiner_targetBlockValidationIdx,
                    int32_t>,
        RecordField<"reservedAreaIds", &MinecartDepotRecordOwn::reservedAreaIds, std::array<uint64_t, 4>>,
        RecordField<"missingTracks", &MinecartDepotRecordOwn::missingTracks, bool>,
        RecordField<"railMiner_isDrilling", &MinecartDepotRecordOwn::railMiner_isDrilling, bool>,
        RecordField<"railMiner_internalInventoryFull", &MinecartDepotRecordOwn::railMiner_internalInventoryFull, bool>,
        RecordField<"railMiner_parentChunkIsSet", &MinecartDepotRecordOwn::railMiner_parentChunkIsSet, bool>,
        RecordField<"railMiner_parentChunkId", &MinecartDepotRecordOwn::railMiner_parentChunkId, uint64_t>,
        RecordField<"railMiner_miningEfficiencyCounter_fpm",
                    &MinecartDepotRecordOwn::railMiner_miningEfficiencyCounter_fpm, std::array<int64_t, 16>>>;
};

// A depot's savegame record (an entry of "vec_minecartDepots"); the common record's
// vec_lfb holds its two loader states.
struct MinecartDepotEntityData : BuildableEntityData, MinecartDepotRecordOwn, MinecartDepotSaved {};

namespace RailMinerState {
constexpr int32_t SCAN = 0;
constexpr int32_t BLOCKED_FLAG_2 = 1;
constexpr int32_t BLOCKED_FLAG_1 = 2;
constexpr int32_t BLOCKED_BY_OBJECT = 3;
constexpr int32_t DRILLING = 4;
constexpr int32_t NO_RESERVED_AREA = 5;
}  // namespace RailMinerState

// A minecart depot: switched on with a rail miner in its slot, the miner drives out along
// its track line, drills the slabs ahead, lays a piece from the input after every fourth
// and fills minecarts that haul its yield to the output, where loaders take it. Switched
// off, the minecarts finish, the miner drives home and the depot ends after a wait.
class MinecartDepotEntity : public InertLockstepEntity, public MinecartDepotSaved {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::MINECART_DEPOT;
    static constexpr int32_t TRANSITION_TICKS = 360;
    static constexpr int32_t BLOCKED_WAIT_TICKS = 600;
    static constexpr int32_t MINER_CAPACITY = 160;
    static constexpr int32_t MAX_TARGET_BLOCKS = 16;
    static constexpr int32_t MINECART_LOAD = 100;
    static constexpr int32_t MINECART_INTERVAL = 300;
    using InertLockstepEntity::InertLockstepEntity;
    // Frees the segment and unlinks the track piece without any event.
    ~MinecartDepotEntity() override;

    PoleGridManager* getPGM() override { return &poleGridManager; }
    ILoaderInterface_Building* getLI() override { return &loaderInterface; }

    void initializeNew(uint64_t additionalData01) override;
    void initFromSavegame(const BuildableEntityData& record) override;
    void fillSavegameRecord(MinecartDepotEntityData& record);
    // Refuses what the tick would compute with out of range: a state, timer, slot value,
    // minecart or mining counter outside its range, or a miner's item set it cannot hold.
    static bool acceptsSavegameRecord(const MinecartDepotEntityData& record);
    bool validateCustomDemolitionConditions(Character* character, QuorInventory* inventory, bool report) override;
    bool populateDemolitionItems(ItemSet& items) override;
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override;
    bool getInventoryAccessors(int32_t accessorIdx, uint64_t* inventoryId, QuorInventory** inventory) override;
    uint64_t calculateHash_entitySpecific() override;
    void tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record) override;

    // The switch: off starts the shutdown, on starts the start-up when a rail miner sits in
    // its slot and the line is long enough for it; ignored during a transition.
    void processTransitionEvent();
    void populatePollingData(MinecartDepotPollingData& record);
    // False without a deployed miner on the line.
    bool getRailMinerPositionData(Float3& position, Quaternion& rotation) const;
    // The depot's segment built again from its connected piece outward.
    void rebuildSegment();
    // A piece joined the open end of the segment while the miner is deployed: the queues
    // grow by its length.
    void onSegmentGrew(int32_t slots);
    // Whether the miner stands on the line (from the start-up's first step to the end of
    // the shutdown).
    bool hasActiveRailMiner() const { return railMiner_itemTemplate != nullptr && railMiner_parentChunk != nullptr; }

    // --- loaders ---
    bool loader_canRemoveItem(ItemTemplate* itemTemplate);
    ItemTemplate* loader_getRemovableItem();
    void loader_removeItem(ItemTemplate* itemTemplate);
    bool loader_tryAddItem(ItemTemplate* itemTemplate);
    bool loader_isInputByDefault() { return false; }
    // Input loaders work while the input holds fewer than 3 items, output loaders while the
    // output holds any.
    void refreshLoaderInputAllowed();
    void refreshLoaderOutputAvailable();
    static void cb_inventoryUpdate(uint64_t inventoryId, uint64_t depotId);

    // --- the rail miner (MinecartRailMiner.cpp) ---
    void updateRailMiner();
    bool tryPlaceRailTrack();
    // The miner's chunk follows its position.
    void refreshParentChunk();
    // --- haulage (MinecartHaulage.cpp) ---
    void updateMinecarts();
    void spawnMinecart();

    // Null until linked or restored.
    MinecartTracksEntity* connectedMinecartTracks = nullptr;
    MinecartTrackSegment* depotTrackSegment = nullptr;
    QuorInventory inventory_output;
    QuorInventory inventory_output_total;
    QuorInventory inventory_depot_input;
    QuorInventory inventory_railMiner;
    // Beside the connection points and the miner's state it saves as they stand
    // (MinecartDepotSaved).
    int32_t currentState = 0;
    uint8_t transitionInProgress = 0;
    int32_t transitionState = 0;
    int32_t transitionTickTimer = 0;

    // The deployed rail miner's item, null while none is.
    ItemTemplate* railMiner_itemTemplate = nullptr;
    int32_t railMiner_waitTimer = 0;
    int32_t railMiner_drillOffset = 0;
    std::array<RailMinerTargetBlock, MAX_TARGET_BLOCKS> railMiner_targetBlocks{};
    int32_t railMiner_targetBlockCount = 0;
    int32_t railMiner_targetBlockValidationIdx = 0;
    std::array<fpm, MAX_TARGET_BLOCKS> railMiner_miningEfficiencyCounter_fpm{};
    ItemSet railMiner_inventoryItemSet;
    int32_t railMiner_inventoryItemSet_count = 0;
    int32_t railMiner_miningInventoryFullWaitTickTimer = 0;
    int32_t railMiner_slotPosition = 0;
    uint8_t railMiner_isDrilling = 0;
    uint8_t railMiner_internalInventoryFull = 0;
    uint8_t missingTracks = 0;
    chunk_t* railMiner_parentChunk = nullptr;
    // One per slab, held from its scan until the next piece is laid.
    std::array<ReservedArea*, 4> reservedAreas{};

    int32_t minecarts_timerForNextPossibleSpawn = 0;
    std::vector<Minecart*> vec_minecartsToDepot;
    int32_t minecartsToDepot_emptySlotsInFront = 0;
    std::vector<Minecart*> vec_waitlistBeforeMovingBack;
    std::vector<Minecart*> vec_minecartsToMiner;
    int32_t minecartsToMiner_emptySlotsInFront = 0;

    PoleGridManager poleGridManager;
    LoaderInterface_Building<MinecartDepotEntity> loaderInterface{this};
    // What the miner's chunk registers while the rail miner is deployed.
    DepotRailMiner railMiner{*this};

private:
    void registerInventories();
    void finishShutdown();
    void releaseReservedAreas();
    void scanSlab();
    void drill();
    void nextSlabOrTrack();
    bool railMinerTransform(RailMinerTransform& out) const;
    static Minecart* acquireMinecart();
    static void releaseMinecart(Minecart* minecart);
    void releaseAllMinecarts();
};

inline uint64_t DepotRailMiner::chunkResidentId() const {
    return depot.id;
}

extern const RecordOps MINECART_DEPOT_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs MINECART_DEPOT_KIND = kindRow<MinecartDepotEntity>({
    .record = &MINECART_DEPOT_RECORD,
    .sectionKey = {"vec_minecartDepots", SectionPart::MAIN, 27},
    .loadRank = 25,
});
