#pragma once
#include <cstdint>
#include <vector>

#include "entities/BuildableEntityData.h"
#include "entities/InertBuildableEntity.h"
#include "entities/SavedFields.h"
#include "entities/parts/LoaderInterface_Building.h"
#include "items/ItemBufferSlot.h"
#include "items/ItemBufferSlotData.h"
#include "logistics/LogisticsEntityManager.h"
#include "power/PowerConsumers.h"

struct ItemTemplate;
struct ReservedArea;

// A sales warehouse's members saved as they stand: the timer of its take-off column.
struct SalesWarehouseSaved {
    int32_t reserveTakeOffPathTimer = 0;

    using Fields =
        SavedFields<Field<"reserveTakeOffPathTimer", &SalesWarehouseSaved::reserveTakeOffPathTimer, int32_t>>;
};

// A sales warehouse's savegame record (an entry of "vec_salesItemWarehouses" or
// "vec_salesCurrencyWarehouses"). Its own loader-state pair is saved under "vec_lfb" beside
// the common record's list of that name. The rest the warehouse holds in another form or
// checks against its building on a load.
struct SalesWarehouseEntityData : BuildableEntityData, SalesWarehouseSaved {
    uint64_t configuredItemTemplateId = 0;
    ItemBufferData itemBuffer_content;
    int32_t reservedAreaHeight = 0;
    uint64_t reservedAreaId_takeOffPath = 0;
    bool hasRegisteredLogisticsSystemData = false;
    std::vector<LoaderStateData> vec_loaderStates;
};

#pragma pack(push, 1)
// What the sales warehouses' polling export writes (25 bytes).
struct SalesWarehousePollingData {
    // Enabled, missing foundation, energy grid connected, power lines, the two power states.
    uint8_t header[6] = {};
    uint8_t unused[2] = {};
    uint64_t configuredItemTemplateId = 0;
    ItemBufferPollingData slot;
    uint8_t isReady = 0;
};
#pragma pack(pop)
static_assert(sizeof(SalesWarehousePollingData) == 25, "the host reads 25-byte records");

// What setItemTemplate answers.
namespace SalesWarehouseConfiguration {
constexpr int32_t UNKNOWN = -1;
constexpr int32_t DONE = 0;
constexpr int32_t WRONG_KIND = 1;
constexpr int32_t SLOT_NOT_EMPTY = 2;
}  // namespace SalesWarehouseConfiguration

// The two buildings between the factory and the sky platform. The item warehouse is filled
// with its configured sales item by loaders and players and offers it to the drones, which
// carry it up; the currency warehouse requests its configured currency, which the drones
// bring down from the platform, and gives it to loaders and players. Drones land on both
// vertically, so each first holds the column of air above it (or stands at the world's top)
// before it takes part in logistics.
class SalesWarehouseEntity : public WithPowerConsumerManager<InertLockstepEntity, 2>, public SalesWarehouseSaved {
public:
    // The slot's flags while no item is configured: nothing enters, players can't insert.
    static constexpr uint8_t UNCONFIGURED_SLOT_FLAGS = 0x81;

    using WithPowerConsumerManager::WithPowerConsumerManager;

    ILoaderInterface_Building* getLI() override { return &loaderInterface; }
    bool hasLEM() override { return true; }
    LogisticsEntityManager* getLEM() override { return &logisticsEntityManager; }

    int32_t lem_pickUpItems(ItemTemplate* itemTemplate, int32_t count) override;
    int32_t lem_deliverItems(ItemTemplate* itemTemplate, int32_t count) override;
    // A warehouse is neither switched on nor off: logged.
    void onStateChange(bool isEnabled) override;
    bool eventHandler_quickInsert(Character* character) override;
    bool eventHandler_quickTake(Character* character, bool* inventoryFull) override;
    void initializeNew(uint64_t additionalData01) override;
    void initFromSavegame(const BuildableEntityData& record) override;
    void fillSavegameRecord(SalesWarehouseEntityData& record);
    bool populateDemolitionItems(ItemSet& items) override;
    void demolish(Character* character, QuorInventory* inventory, DemolitionFollowUp& followUp) override;
    void populateItemBufferData(ItemBufferPollingData* records, int32_t capacity) override;
    ItemBufferSlot* getItemBufferSlotById(uint32_t slotId) override;
    void itemBufferManualModificationCallback() override;
    uint64_t calculateHash_entitySpecific() override;
    void tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record) override;

    void populatePollingData(SalesWarehousePollingData* record);
    // Configures the item (0 clears); a SalesWarehouseConfiguration code.
    int32_t setItemTemplate(ItemTemplate* itemTemplate);

    // --- loaders ---
    bool loader_canRemoveItem(ItemTemplate* itemTemplate);
    ItemTemplate* loader_getRemovableItem();
    // Only the configured item, one at a time; an empty slot is logged.
    void loader_removeItem(ItemTemplate* itemTemplate);
    // The item warehouse takes its configured item while the slot has room.
    bool loader_tryAddItem(ItemTemplate* itemTemplate);
    bool loader_isInputByDefault() const;

    bool isCurrencyWarehouse() const;
    // It needs no take-off column or holds one.
    bool isReady() const { return reservedAreaHeight <= 0 || reservedArea_takeOffPath != nullptr; }

    ItemTemplate* configuredItemTemplate = nullptr;
    ItemBufferSlot itemBuffer_content;
    // 256 minus the warehouse's top; -1 before initializeNew.
    int32_t reservedAreaHeight = -1;
    ReservedArea* reservedArea_takeOffPath = nullptr;
    uint8_t hasRegisteredLogisticsSystemData = 0;
    LogisticsEntityManager logisticsEntityManager{this};
    LoaderInterface_Building<SalesWarehouseEntity> loaderInterface{this};

private:
    // The item warehouse offers what its slot holds.
    void updateOffer();
    // The currency warehouse requests what its slot lacks; unconfigured, it withdraws all.
    void refreshLogisticsRequest();
    const char* className() const;
};
