#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/parts/LoaderInterface_Building.h"
#include "foundation/FixedPoint.h"
#include "foundation/Geometry.h"
#include "items/ItemBufferSlot.h"
#include "items/ItemBufferSlotData.h"
#include "power/EnergyGridManager.h"
#include "entities/KindProcs.h"

class DroneMinerEntity;

#pragma pack(push, 1)
// One step of a drone's flight, as the visual query hands it over (16 bytes).
struct DroneInstruction {
    Int3 originPosition;
    // 0 +x, 1 -z, 2 -x, 3 +z.
    int8_t originOrientation = 0;
    // 0 +x, 1 -x, 2 up, 3 down, 4 +z, 5 -z, 6 turn left (orientation - 1), 7 turn right.
    int8_t command = 0;
    uint8_t unused[2] = {};
};

// What droneMinerEntity_queryPollingData writes (168 bytes): the header, the window of
// delivered items, the messages, the output slot, the area, then up to eight drones.
struct DroneMinerPollingData {
    struct Drone {
        int64_t storedCharge_kJ_fpm = 0;
        int16_t carriedRunningIdx = -1;
        uint16_t carriedCount = 0;
        uint8_t operationState = 0;
        uint8_t currentlyNoPathAvailable = 0;
        uint8_t unused[2] = {};
    };
    uint8_t header[6] = {};
    uint8_t unused[2] = {};
    int32_t deliveredItemsLastMinute = 0;
    uint32_t messageState = 0;
    ItemBufferPollingData outputSlot;
    Int3 navAreaWorldPos;
    uint8_t unused2[4] = {};
    Drone drones[8];
};
#pragma pack(pop)
static_assert(sizeof(DroneInstruction) == 16, "the host reads 16-byte instructions");
static_assert(sizeof(DroneMinerPollingData) == 168, "the host reads 168-byte records");

// A saved instruction; its two codes are saved as unsigned bytes of the same bits.
struct DroneInstructionData {
    Int3 originPosition;
    uint8_t originOrientation = 0;
    uint8_t command = 0;
};

// A drone's savegame record.
struct MiningDroneData {
    uint32_t droneIdx = 0;
    int32_t ticksToIdle = 0;
    int32_t operationState = 0;
    int64_t storedCharge_kJ_fpm = 0;
    std::vector<DroneInstructionData> vec_instructions;
    uint32_t instructionsUntilMiningDestIsReached = 0;
    bool currentlyNoPathAvailable = false;
    uint32_t ticksLeftForMovement = 0;
    Int3 miningTarget;
    int64_t miningProgress = 0;
    int64_t progressPerTick = 0;
    uint64_t carryingItem_templateId = 0;
    uint32_t carryingItem_count = 0;
    int64_t miningEfficiencyCounter = 0;
};

// A drone miner's savegame record (an entry of "vec_droneMiners"); the common record's
// vec_lfb holds its two loader states.
struct DroneMinerEntityData : BuildableEntityData {
    ItemBufferData itemBufferData;
    int32_t state = 0;
    int32_t messageState = 0;
    std::vector<MiningDroneData> vec_miningDrones;
    bool queryMiningTargetRefresh = false;
    Int3 miningTarget;
    int32_t ticksToIdle = 0;
    uint32_t ticksSinceLastDroneStart = 0;
    Int3 navAreaSize;
    Int3 navAreaWorldPos;
    std::vector<uint8_t> vec_navArray;
    uint32_t navArraySize = 0;
    std::vector<DroneInstructionData> vec_instructions;
    uint32_t instructionsUntilMiningDestIsReached = 0;
};

// One drone: docked, charging to the charge per flight; flying out along the building's
// instructions (20 ticks each); mining its target unit by unit; flying back (30 ticks
// each) and unloading into the building's output slot.
struct MiningDrone {
    enum : int32_t { DOCKED = 0, FLYING_OUT = 1, MINING = 2, FLYING_BACK = 3 };
    static constexpr int32_t TICKS_PER_OUTBOUND_INSTRUCTION = 20;
    static constexpr int32_t TICKS_PER_RETURN_INSTRUCTION = 30;

    void tickUpdate(DroneMinerEntity& miner);
    // The drone's place for the visuals: its state, the instruction it is on, the ticks
    // into it and whether it is the last of the leg.
    uint32_t getVisualState(const DroneMinerEntity& miner, DroneInstruction& instruction, int32_t& ticks,
                            bool& last) const;
    uint64_t calculateHash() const;
    MiningDroneData toSavegame() const;

    int32_t droneIdx = 0;
    int32_t ticksToIdle = 0;
    int32_t operationState = DOCKED;
    fpm storedCharge_kJ_fpm = 0;
    std::vector<DroneInstruction> vec_instructions;
    int32_t instructionsUntilMiningDestIsReached = 0;
    bool currentlyNoPathAvailable = false;
    int32_t ticksLeftForMovement = 0;
    Int3 miningTarget;
    fpm miningProgress = 0;
    fpm progressPerTick = 0;
    ItemTemplate* carryingItem = nullptr;
    uint32_t carryingItem_count = 0;
    fpm miningEfficiencyCounter = 0;

private:
    void startReturn(DroneMinerEntity& miner);
};

// A drone miner: finds the nearest ore block through its navigation area by a breadth-
// first search, turns the path into flight instructions and sends its charged drones, at
// most one per 121 ticks, to mine it; the ore waits in the output slot for its loaders.
// Path searches of all drone miners share the building manager's budget per tick.
class DroneMinerEntity : public InertLockstepEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::DRONE_MINER;
    // Its placement rule: 0 when it fits, else the reason (buildings/PlacementRules.h).
    static uint8_t validatePlacement(const PlacementQuery& query);
    static constexpr size_t POLLED_DRONES = 8;
    using InertLockstepEntity::InertLockstepEntity;

    EnergyGridManager* getEGM() override { return &energyGridManager; }
    ILoaderInterface_Building* getLI() override { return &loaderInterface; }
    // Its one slot, whatever the id.
    ItemBufferSlot* getItemBufferSlotById(uint32_t) override { return &itemBuffer; }

    // --- the building operations ---
    void initializeNew(uint64_t additionalData01) override;
    // From a DroneMinerEntityData; a bare common record leaves it as constructed.
    void initFromSavegame(const BuildableEntityData& record) override;
    void fillSavegameRecord(DroneMinerEntityData& record);
    bool populateDemolitionItems(ItemSet& items) override;
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override;
    void populateItemBufferData(ItemBufferPollingData* records, int32_t capacity) override;
    void itemBufferManualModificationCallback() override { setOutputLoaderStateBasedOnInventoryCounts(); }
    bool eventHandler_quickInsert(Character* character) override;
    bool eventHandler_quickTake(Character* character, bool* inventoryFull) override;
    void onSurroundingsChanged() override;
    // Sets the path-refresh flag: a miner following a path drops it and searches again.
    void refreshPathSearch() override { queryMiningTargetRefresh = true; }
    uint64_t calculateHash_entitySpecific() override;
    void tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record) override;
    void populatePollingData(DroneMinerPollingData* record);

    // --- the search ---
    bool findMiningTarget();
    void fillNavigationArea();
    // From the path's cells (0 the target, n - 1 the start, n the dock).
    void buildInstructions(const std::vector<Int3>& cells);
    // A template-local cell as a cell of the navigation area.
    Int3 localToNavCell(const Int3& local) const;
    // Whether the block at the navigation cell is ore a drone may mine.
    bool isValidTarget(const Int3& navCell) const;
    // Sends the drone's place to the host when the building's chunk is visible.
    void sendDroneVisualUpdate(int32_t droneIdx) const;
    // The room of the output slot for an item.
    uint32_t outputRoomFor(const ItemTemplate* item) const { return itemBuffer.roomFor(item); }
    void recordDelivery(uint32_t count);

    // Its loaders take the ore of its output slot and bring it nothing.
    bool loader_canRemoveItem(ItemTemplate* itemTemplate);
    ItemTemplate* loader_getRemovableItem();
    void loader_removeItem(ItemTemplate* itemTemplate);
    bool loader_tryAddItem(ItemTemplate*) { return false; }
    bool loader_isInputByDefault() { return false; }
    // Output loaders work while the output slot holds ore.
    void setOutputLoaderStateBasedOnInventoryCounts();
    // An upgrade carries the enabled state and as much of the output slot as the new slot
    // takes.
    std::unique_ptr<BuildingUpgradeData> captureUpgradeData() override;

    // The bits of messageState: the output slot is full; the last search found nothing.
    int32_t messageBit_itemBufferFull = 1;
    int32_t messageBit_pathSearchFailed = 2;
    ItemBufferSlot itemBuffer;
    int32_t state = 0;
    uint32_t messageState = 0;
    std::vector<MiningDrone> vec_drones;
    bool queryMiningTargetRefresh = false;
    Int3 miningTarget;
    int32_t ticksToIdle = 0;
    int32_t ticksSinceLastDroneStart = 0;
    Int3 navAreaSize;
    Int3 navAreaWorldPos;
    std::vector<uint8_t> vec_navArray;
    std::vector<DroneInstruction> vec_instructions;
    int32_t instructionsUntilMiningDestIsReached = 0;
    // Items unloaded over the last minute, for display only: not saved, not hashed.
    int32_t deliveredItemsLastMinute = 0;
    std::deque<std::pair<int64_t, uint32_t>> list_deliveries;
    EnergyGridManager energyGridManager;
    LoaderInterface_Building<DroneMinerEntity> loaderInterface{this};

private:
    void moveTo(const Int3& next, Int3& c, int8_t& f);
    void turnTo(int8_t target, const Int3& c, int8_t& f);
};

extern const RecordOps DRONE_MINER_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs DRONE_MINER_KIND = kindRow<DroneMinerEntity>({
    .record = &DRONE_MINER_RECORD,
    .sectionKey = {"vec_droneMiners", SectionPart::MAIN, 23},
    .loadRank = 7,
    .validatePlacement = &DroneMinerEntity::validatePlacement,
});
