#pragma once
// The construction warehouse: one counter per construction-material item and one per
// rubble item. It offers its material to the logistics system (construction sites request
// it), takes rubble into storage slots and recycles rubble into material with grid power.
// Players deposit and take items directly, loaders add and remove them, and the emptying
// mode has drones carry everything away. A delivery of an item it keeps no counter for is
// refused, so the carrier keeps those items.
#include <cstdint>
#include <map>

#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/SavedFields.h"
#include "entities/parts/LoaderInterface_Building.h"
#include "foundation/FixedPoint.h"
#include "logistics/LogisticsEntityManager.h"
#include "power/PowerConsumers.h"
#include "entities/KindProcs.h"

struct ReservedArea;

// What the warehouse's record holds in a form of its own: the counts by item template id,
// the two flags as booleans and the take-off column by id.
struct ConstructionWarehouseRecordOwn {
    // Item template id to count, ascending.
    std::map<uint64_t, int32_t> map_itemData_constructionMaterials;
    std::map<uint64_t, int32_t> map_itemData_constructionRubble;
    bool hasRegisteredLogisticsSystemData = false;
    uint64_t reservedAreaId_takeOffPath = 0;
    bool isInEmptyingMode = false;
};

// The warehouse's members saved as they stand, among the record's keys in their order.
struct ConstructionWarehouseSaved {
    // 256 minus the warehouse's top; 0 when no column is needed, -1 before initializeNew.
    int32_t reservedAreaHeight = -1;
    int32_t reserveTakeOffPathTimer = 0;
    fpm recyclingProgress_fpm = 0;

    using Fields = SavedFields<
        RecordField<"map_itemData_constructionMaterials",
                    &ConstructionWarehouseRecordOwn::map_itemData_constructionMaterials, std::map<uint64_t, int32_t>>,
        RecordField<"map_itemData_constructionRubble", &ConstructionWarehouseRecordOwn::map_itemData_constructionRubble,
                    std::map<uint64_t, int32_t>>,
        RecordField<"hasRegisteredLogisticsSystemData",
                    &ConstructionWarehouseRecordOwn::hasRegisteredLogisticsSystemData, bool>,
        Field<"reservedAreaHeight", &ConstructionWarehouseSaved::reservedAreaHeight, int32_t>,
        RecordField<"reservedAreaId_takeOffPath", &ConstructionWarehouseRecordOwn::reservedAreaId_takeOffPath,
                    uint64_t>,
        Field<"reserveTakeOffPathTimer", &ConstructionWarehouseSaved::reserveTakeOffPathTimer, int32_t>,
        Field<"recyclingProgress_fpm", &ConstructionWarehouseSaved::recyclingProgress_fpm, int64_t>,
        RecordField<"isInEmptyingMode", &ConstructionWarehouseRecordOwn::isInEmptyingMode, bool>>;
};

// The warehouse's record (an entry of vec_constructionWarehouses). A record read from a
// document starts with no column height.
struct ConstructionWarehouseEntityData : BuildableEntityData, ConstructionWarehouseRecordOwn,
                                         ConstructionWarehouseSaved {
    ConstructionWarehouseEntityData() { reservedAreaHeight = 0; }
};

#pragma pack(push, 1)
// What constructionWarehouseEntity_queryPollingData writes (12 bytes).
struct ConstructionWarehousePollingData {
    // Enabled, missing foundation, energy grid connected, power lines, the two power states.
    uint8_t header[6] = {};
    uint8_t hasTakeOffClearance = 0;
    uint8_t isInEmptyingMode = 0;
    // Of the current recycling step, 0 to 1.
    float recyclingProgress = 0.0f;
};
#pragma pack(pop)
static_assert(sizeof(ConstructionWarehousePollingData) == 12, "the host reads 12-byte records");

class ConstructionWarehouseEntity : public WithPowerConsumerManager<InertLockstepEntity, 2>,
                                    public ConstructionWarehouseSaved {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::CONSTRUCTION_WAREHOUSE;
    // A recycling step takes this much power satisfaction: 60 ticks at full power.
    static constexpr fpm RECYCLING_STEP_FPM = 600000;
    // Player-facing refusals.
    static constexpr int32_t DEPOSIT_WHILE_EMPTYING = 2108;
    static constexpr int32_t NOTHING_TO_DEPOSIT = 1031;
    static constexpr int32_t WAREHOUSE_FULL = 1032;
    static constexpr int32_t WAREHOUSE_HOLDS_NONE = 1030;
    static constexpr int32_t INVENTORY_FULL = 1005;

    using WithPowerConsumerManager::WithPowerConsumerManager;

    ILoaderInterface_Building* getLI() override { return &loaderInterface; }
    bool hasLEM() override { return true; }
    LogisticsEntityManager* getLEM() override { return &logisticsEntityManager; }

    // Per item template: how many it holds and how many it may hold.
    struct WarehouseItemData {
        int32_t count = 0;
        int32_t capacity = 0;
        ItemTemplate* itemTemplate = nullptr;
    };

    // --- the building's slots ---
    int32_t lem_pickUpItems(ItemTemplate* itemTemplate, int32_t count) override;
    // Rubble is cut to the free capacity; material is always taken whole and leaves its
    // storage slot at 0 so that drones keep bringing it. Another item answers 0.
    int32_t lem_deliverItems(ItemTemplate* itemTemplate, int32_t count) override;
    // A warehouse is neither switched on nor off: logged.
    void onStateChange(bool isEnabled) override;
    void initializeNew(uint64_t additionalData01) override;
    void initFromSavegame(const BuildableEntityData& record) override;
    void fillSavegameRecord(ConstructionWarehouseEntityData& record);
    bool populateDemolitionItems(ItemSet& items) override;
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override;
    uint64_t calculateHash_entitySpecific() override;
    void tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record) override;
    void populatePollingData(ConstructionWarehousePollingData* record);

    // --- loaders ---
    bool loader_canRemoveItem(ItemTemplate* itemTemplate);
    // The first material it holds, else the first rubble.
    ItemTemplate* loader_getRemovableItem();
    // One item of an entry that holds some; an empty entry is logged.
    void loader_removeItem(ItemTemplate* itemTemplate);
    // Refused in emptying mode and while the take-off column is not ready; otherwise one
    // item into an entry below its capacity.
    bool loader_tryAddItem(ItemTemplate* itemTemplate);
    bool loader_isInputByDefault() { return true; }

    // --- what players do ---
    // Deposit into or take from the item's entry (1 to 9999 items); refusals are reported
    // to the local player.
    void processInventoryInteraction(Character& character, ItemTemplate* itemTemplate, int32_t amount, bool deposit);
    // Every count to 0.
    void destroyContent();
    // Entering withdraws the offers and storage slots and pushes all stock out; leaving
    // withdraws what is pushed and registers the storage slots again on the next tick.
    void toggleEmptyingMode();

    // The entry of a material or rubble item, or null for other items and unknown ones.
    WarehouseItemData* entryOf(const ItemTemplate* itemTemplate);
    // No column is needed or it is held.
    bool hasTakeOffClearance() const { return reservedAreaHeight <= 0 || takeOffArea != nullptr; }
    void refreshLogisticsData();

    std::map<uint64_t, WarehouseItemData> map_itemData_constructionMaterials;
    std::map<uint64_t, WarehouseItemData> map_itemData_constructionRubble;
    // Beside the column's height and timer and the recycling progress it saves as they
    // stand (ConstructionWarehouseSaved).
    uint8_t hasRegisteredLogisticsSystemData = 0;
    uint8_t isInEmptyingMode = 0;
    ReservedArea* takeOffArea = nullptr;
    LogisticsEntityManager logisticsEntityManager{this};
    LoaderInterface_Building<ConstructionWarehouseEntity> loaderInterface{this};

private:
    // One entry with count 0 per material and per rubble template of the content.
    void createItemEntries();
    void registerLogisticsSystemData();
    void recycle();
};

extern const RecordOps CONSTRUCTION_WAREHOUSE_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs CONSTRUCTION_WAREHOUSE_KIND = kindRow<ConstructionWarehouseEntity>({
    .record = &CONSTRUCTION_WAREHOUSE_RECORD,
    .sectionKey = {"vec_constructionWarehouses", SectionPart::EXTRA, 3},
    .loadRank = 54,
});
