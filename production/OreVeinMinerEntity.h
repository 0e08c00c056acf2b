#pragma once
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/SavedFields.h"
#include "foundation/FixedPoint.h"
#include "foundation/Geometry.h"
#include "items/ItemBufferSlot.h"
#include "items/ItemBufferSlotData.h"
#include "power/PowerConsumers.h"
#include "production/MinecartBeltLine.h"
#include "entities/KindProcs.h"

struct ItemBufferMap;
class OreVeinEntity;
class RenderInstanceBlockList;
struct ReservedArea;
struct TerrainBlockType;
struct chunk_t;

// One block the current step must remove.
struct MineableBlockData {
    chunk_t* chunk = nullptr;
    uint32_t blockIdx = 0;
    TerrainBlockType* tbt = nullptr;
    Int3 worldPos;
};

// The rail miner's own inventory: what it mined, waiting for a minecart.
struct RailMinerSlot {
    ItemTemplate* itemTemplate = nullptr;
    int16_t count = 0;
    int16_t maxCount = 0;
    uint16_t ticksSinceLastItemAdded = 0;
};

#pragma pack(push, 1)
// What oreVeinMinerEntity_queryPollingData writes (32 bytes); three item-buffer entries of
// the depot come with it.
struct OreVeinMinerPollingData {
    uint8_t header[6] = {};
    uint8_t unused[2] = {};
    int32_t emptySlotsInFrontOfRailMiner = 0;
    uint8_t miningStepState = 0;
    uint8_t errorState = 0;
    int16_t reservedMiningAreaLength = 0;
    int32_t totalRailLength = 0;
    uint8_t coreMiningModeLacksMiningFluid = 0;
    uint8_t unused2[3] = {};
    uint64_t oreVeinTemplateId = 0;
};
#pragma pack(pop)
static_assert(sizeof(OreVeinMinerPollingData) == 32, "the host reads 32-byte records");

// What an ore-vein miner's record holds in a form of its own: its step box, blocks, areas,
// core vein and light sources by id, its slots, depot and minecart lines as saved.
struct OreVeinMinerRecordOwn {
    struct BlockEntry {
        uint64_t chunkId = 0;
        uint32_t blockIdx = 0;
        uint64_t tbtId = 0;
        Int3 worldPos;
    };
    struct RailMinerSlotData {
        uint64_t itemTemplateId = 0;
        int16_t count = 0;
        int16_t maxCount = 0;
        uint16_t ticksSinceLastItemAdded = 0;
    };
    struct LightSourceData {
        uint64_t chunkIdx = 0;
        uint32_t blockIdx = 0;
    };
    AABBData miningStepAABB;
    std::vector<BlockEntry> vec_mineableBlockData_regular;
    std::vector<BlockEntry> vec_mineableBlockData_coreBlocks;
    uint64_t reservedRailAreaId = 0;
    uint64_t reservedMiningAreaId = 0;
    std::vector<RailMinerSlotData> vec_railMinerInventorySlots;
    ItemBufferData itemBuffer_depot;
    MinecartBeltLineData minecartBeltLine_toDepot;
    MinecartBeltLineData minecartBeltLine_toMiner;
    uint64_t coreMiningOreVeinEntityId = 0;
    std::vector<LightSourceData> vec_managedLightSources;
};

// An ore-vein miner's members saved as they stand, among the record's keys in their order.
struct OreVeinMinerSaved {
    uint8_t miningStepState = 0;
    uint8_t errorState = 0;
    int16_t reservedMiningAreaLength = 0;
    int16_t idleTickTimer_blockedMining = -1;
    int16_t idleTickTimer_railPlacementAllowed = 120;
    fpm idleTickTimer_nextOreGeneration_fpm = 0;
    // Recomputed from the template by initializeNew.
    int32_t totalRailLength = -1;
    int32_t emptySlotsInFrontOfRailMiner = -1;
    fpm miningEfficiencyCounter = 0;
    uint8_t queuedMinecartsToSendBackToMiner = 0;
    bool coreMiningModeLacksMiningFluid = false;
    uint64_t oreVeinTemplateId = 0;

    using Own = OreVeinMinerRecordOwn;
    using Fields = SavedFields<
        RecordField<"miningStepAABB", &Own::miningStepAABB, AABBData>,
        Field<"miningStepState", &OreVeinMinerSaved::miningStepState, uint8_t>,
        Field<"errorState", &OreVeinMinerSaved::errorState, uint8_t>,
        RecordField<"vec_mineableBlockData_regular", &Own::vec_mineableBlockData_regular,
                    std::vector<Own::BlockEntry>>,
        RecordField<"vec_mineableBlockData_coreBlocks", &Own::vec_mineableBlockData_coreBlocks,
                    std::vector<Own::BlockEntry>>,
        RecordField<"reservedRailAreaId", &Own::reservedRailAreaId, uint64_t>,
        RecordField<"reservedMiningAreaId", &Own::reservedMiningAreaId, uint64_t>,
        Field<"reservedMiningAreaLength", &OreVeinMinerSaved::reservedMiningAreaLength, int16_t>,
        Field<"idleTickTimer_blockedMining", &OreVeinMinerSaved::idleTickTimer_blockedMining, int16_t>,
        Field<"idleTickTimer_railPlacementAllowed", &OreVeinMinerSaved::idleTickTimer_railPlacementAllowed, int16_t>,
        Field<"idleTickTimer_nextOreGeneration_fpm", &OreVeinMinerSaved::idleTickTimer_nextOreGeneration_fpm,
              int64_t>,
        Field<"totalRailLength", &OreVeinMinerSaved::totalRailLength, int32_t>,
        Field<"emptySlotsInFrontOfRailMiner", &OreVeinMinerSaved::emptySlotsInFrontOfRailMiner, int32_t>,
        RecordField<"vec_railMinerInventorySlots", &Own::vec_railMinerInventorySlots,
                    std::vector<Own::RailMinerSlotData>>,
        Field<"miningEfficiencyCounter", &OreVeinMinerSaved::miningEfficiencyCounter, int64_t>,
        RecordField<"itemBuffer_depot", &Own::itemBuffer_depot, ItemBufferData>,
        RecordField<"minecartBeltLine_toDepot", &Own::minecartBeltLine_toDepot, MinecartBeltLineData>,
        RecordField<"minecartBeltLine_toMiner", &Own::minecartBeltLine_toMiner, MinecartBeltLineData>,
        Field<"queuedMinecartsToSendBackToMiner", &OreVeinMinerSaved::queuedMinecartsToSendBackToMiner, uint8_t>,
        RecordField<"coreMiningOreVeinEntityId", &Own::coreMiningOreVeinEntityId, uint64_t>,
        Field<"coreMiningModeLacksMiningFluid", &OreVeinMinerSaved::coreMiningModeLacksMiningFluid, bool>,
        RecordField<"vec_managedLightSources", &Own::vec_managedLightSources, std::vector<Own::LightSourceData>>,
        Field<"oreVeinTemplateId", &OreVeinMinerSaved::oreVeinTemplateId, uint64_t>>;
};

// An ore-vein miner's savegame record (an entry of "vec_oreVeinMinerData"). A record read
// from a document starts its timers and rail counts at 0; the miner fills every member
// when it saves.
struct OreVeinMinerEntityData : BuildableEntityData, OreVeinMinerRecordOwn, OreVeinMinerSaved {
    OreVeinMinerEntityData() {
        idleTickTimer_blockedMining = 0;
        idleTickTimer_railPlacementAllowed = 0;
        totalRailLength = 0;
        emptySlotsInFrontOfRailMiner = 0;
    }
};

// Drives a rail straight out of its front face one block per step, mining what stands in
// the next step, until a step reaches an ore vein's core; then mines the core without end
// from the progress the vein holds. The ore leaves the rail miner's slots by minecart for
// the three depot slots and from there onto the output belts; empty minecarts go back.
// Registered in its chunk's ore-vein miner map, its light emitters in the chunks'
// light-emitter maps. A tick without power does nothing.
class OreVeinMinerEntity : public WithPowerConsumerManager<InertLockstepEntity, 4>, public OreVeinMinerSaved {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::ORE_VEIN_MINER;
    // Its placement rule: 0 when it fits, else the reason (buildings/PlacementRules.h).
    static uint8_t validatePlacement(const PlacementQuery& query);
    static constexpr int32_t MAX_RAIL_STEPS = 64;
    using WithPowerConsumerManager::WithPowerConsumerManager;

    // Whether the rail may run through a step box: 1 when it holds an ore-vein core block
    // (even beside blocking ones), 2 when a block stops the rail, 0 when it is passable.
    // sawFlag1Block is set for terrain of block-type flag 1 on the way.
    static int32_t _validateStepAABBForRailPlacement(const AABB& step, bool* sawFlag1Block);
    // The one-block-thick box in front of the box's face in the direction (0 +x, 1 -z,
    // 2 -x, 3 +z), covering its cross-section.
    static AABB getNextStepAABB(const AABB& box, uint8_t direction);

    // --- the building operations ---
    void initializeNew(uint64_t additionalData01) override;
    // From an OreVeinMinerEntityData; a bare common record leaves it as constructed.
    void initFromSavegame(const BuildableEntityData& record) override;
    void fillSavegameRecord(OreVeinMinerEntityData& record);
    bool populateDemolitionItems(ItemSet& items) override;
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override;
    void populateItemBufferData(ItemBufferPollingData* records, int32_t capacity) override;
    ItemBufferSlot* getItemBufferSlotById(uint32_t slotId) override;
    bool eventHandler_quickTake(Character* character, bool* inventoryFull) override;
    uint64_t calculateHash_entitySpecific() override;
    void tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record) override;
    // The record and, when entries is given and count is not 0, the depot entries; another
    // count than 3 is logged and at most count entries are written.
    void populatePollingData(OreVeinMinerPollingData* record, ItemBufferPollingData* entries, int32_t count);

    // --- drawing, on the item-rendering worker (writes only the minecarts' render data) ---
    // Once per pass (tick): the loaded line into the indexed list of its front minecart's
    // item, the empty line into the shared list. Without recompute the transforms stored by
    // the last full pass are added again.
    void renderRailObjects(uint64_t tick, bool recompute, std::vector<RenderInstanceBlockList>& indexedLists,
                           RenderInstanceBlockList& sharedList);
    // Places the line's minecarts along its track (loaded: front at the building, empty: front
    // at the face), stores each transform in its minecart and appends it to the list.
    void populateRailRenderObjects(MinecartBeltLine& line, bool loaded, RenderInstanceBlockList& list) const;

    // For the walk that asks a few miners ahead, a stage apart: the lines its tick reads
    // (those of the mining step's box and block lists only while it mines through terrain),
    // then what they lead to: its consumer and the minecarts its lines move.
    [[gnu::always_inline]] void prefetchOwnTickLines() const {
        prefetchLinesBetween(this, &isMissingFoundation + 1);
        prefetchLinesBetween(&ccm, static_cast<const OreVeinMinerSaved*>(this) + 1);
        prefetchLinesBetween(&railMinerSlots, &coreOreVein + 1);
    }
    [[gnu::always_inline]] void prefetchConsumerAndMinecarts() const {
        prefetchLine(powerConsumerManager.powerConsumer.get());
        minecartBeltLine_toDepot.prefetchMovedMinecarts();
        minecartBeltLine_toMiner.prefetchMovedMinecarts();
    }

    // --- the steps of the tick ---
    void refreshMiningStateForCurrentStepAABB();
    void updateRailMiner(uint64_t tick, fpm satisfaction);
    bool addItemToRailMinerSlots(ItemTemplate* item);
    void updateMinecarts();

    // --- state ---
    AABB miningStepAABB;
    std::vector<MineableBlockData> vec_mineableBlockData_regular;
    std::vector<MineableBlockData> vec_mineableBlockData_coreBlocks;
    ReservedArea* reservedRailArea = nullptr;
    ReservedArea* reservedMiningArea = nullptr;
    std::array<RailMinerSlot, 3> railMinerSlots{};
    std::array<ItemBufferSlot, 3> itemBuffer_depot{};
    MinecartBeltLine minecartBeltLine_toDepot;
    MinecartBeltLine minecartBeltLine_toMiner;
    OreVeinEntity* coreOreVein = nullptr;
    std::vector<std::pair<chunk_t*, uint32_t>> vec_managedLightSources;
    // -1 makes the item-rendering worker draw its rail objects on its first pass; not saved.
    int64_t lastRenderedTick = -1;

private:
    // Its item-buffer map: its own slots in map order and what it does where none is.
    ItemBufferMap itemBufferMap();
    // The template's length along the direction of travel (its size x).
    int32_t templateLength() const;
    fpm powerSatisfaction();
    void consumeMiningEnergy();
    void advanceRail();
    void linkCoreOreVein();
    void unlinkCoreOreVein();
    void outputToBelts();
};

extern const RecordOps ORE_VEIN_MINER_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs ORE_VEIN_MINER_KIND = kindRow<OreVeinMinerEntity>({
    .record = &ORE_VEIN_MINER_RECORD,
    .sectionKey = {"vec_oreVeinMinerData", SectionPart::MAIN, 46},
    .loadRank = 46,
    .validatePlacement = &OreVeinMinerEntity::validatePlacement,
});
