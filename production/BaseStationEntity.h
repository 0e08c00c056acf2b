#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "items/ItemBufferSlot.h"
#include "items/ItemBufferSlotData.h"
#include "entities/KindProcs.h"

struct CraftingRecipe;

// One furnace of a base station in its savegame record: each buffer holds its one slot.
struct BaseStationFurnaceData {
    // 0 for none.
    uint64_t lockedCraftingRecipeId = 0;
    ItemBufferData itemBuffer_input;
    ItemBufferData itemBuffer_output;
    int32_t ticksLeftForCurrentAction = -1;
};

// A base station's record: the common record and its furnaces in furnace order.
struct BaseStationEntityData : BuildableEntityData {
    std::vector<BaseStationFurnaceData> vec_furnaceData;
};

#pragma pack(push, 1)
// What baseStationEntity_queryPollingData writes (8 bytes; 2, 3 and 7 not written).
struct BaseStationPollingData {
    uint8_t isEnabled = 0;
    uint8_t isMissingFoundation = 0;
    uint8_t unused[2] = {};
    uint8_t cleared[2] = {};
    // Bit i: furnace i counted down in the last tick.
    uint8_t activeFurnaces = 0;
    uint8_t unused2 = 0;
};

// One furnace of baseStationEntity_queryFurnacePollingData (20 bytes).
struct BaseStationFurnacePollingData {
    ItemBufferPollingData input;
    ItemBufferPollingData output;
    int32_t ticksLeftForCurrentAction = -1;
};
#pragma pack(pop)
static_assert(sizeof(BaseStationPollingData) == 8, "the host reads 8-byte records");
static_assert(sizeof(BaseStationFurnacePollingData) == 20, "the host reads 20-byte furnace entries");

// The base station the game starts with: its two furnaces smelt their fixed recipes by
// hand, without power or loaders. A delivery that does not fit waits at 0 ticks left and
// retries every tick, so no smelted item is lost. Furnace state stays out of the hash.
class BaseStationEntity : public InertLockstepEntity {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::BASE_STATION;
    using InertLockstepEntity::InertLockstepEntity;

    static constexpr size_t FURNACE_COUNT = 2;

    struct BaseStationFurnace {
        CraftingRecipe* recipe = nullptr;
        ItemBufferSlot itemBuffer_input;
        ItemBufferSlot itemBuffer_output;
        // Ticks left of the current smelt; -1 while idle, 0 while a delivery waits.
        int32_t ticksLeftForCurrentAction = -1;
        // Counted down during the last tick; not saved.
        bool isActive = false;

        // Locks the slots to the recipe's first item input and output (logged when the
        // recipe is of another shape); without them the slots stay cleared.
        void initNew(CraftingRecipe* furnaceRecipe);
        void tickUpdate();
    };

    // The furnaces of the template's first two recipes (logged when there are fewer).
    void initializeNew(uint64_t additionalData01) override;
    // A record is refused before the station is made when it holds more furnaces than the
    // station has or more than one slot in a furnace's buffer (logged).
    static bool acceptsSavegameRecord(const BaseStationEntityData& record);
    // The furnaces from a BaseStationEntityData; a recipe that is gone leaves its furnace
    // without one (logged), items of a gone template are dropped.
    void initFromSavegame(const BuildableEntityData& record) override;
    void fillSavegameRecord(BaseStationEntityData& record);
    bool populateDemolitionItems(ItemSet& items) override;
    uint64_t calculateHash_entitySpecific() override;
    void tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record) override;

    void populatePollingData(BaseStationPollingData* record) const;
    // The two furnace entries; a count below 2 is logged and nothing written.
    void populateFurnacePollingData(BaseStationFurnacePollingData* entries, uint32_t count) const;
    // The character's hand move into furnace furnaceIdx's input (insert) or out of its
    // output (take); the inventory never loses or gains more than the slot gave or took.
    void processFurnaceInteraction(Character& character, uint32_t furnaceIdx, bool insert, uint64_t itemTemplateId);

    std::array<BaseStationFurnace, FURNACE_COUNT> furnaces{};
};

extern const RecordOps BASE_STATION_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs BASE_STATION_KIND = kindRow<BaseStationEntity>({
    .record = &BASE_STATION_RECORD,
    .sectionKey = {"vec_baseStations", SectionPart::MAIN, 41},
    .loadRank = 42,
});
