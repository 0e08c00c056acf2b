#pragma once
#include <cstdint>

#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "entities/InertBuildableEntity.h"
#include "entities/parts/LoaderInterface_Building.h"
#include "foundation/FixedPoint.h"
#include "items/ItemBufferSlot.h"
#include "items/ItemBufferSlotData.h"
#include "power/PowerConsumers.h"
#include "production/MachineEntity.h"
#include "entities/KindProcs.h"

struct ItemBufferMap;
struct ElementTemplate;
struct ItemTemplate;
class FuelManagerSolid;
class IOFluidBox;

// What a dissolver's record holds in a form of its own: its slot, and the templates it
// destroyed last by id (0 for none).
struct DissolverRecordOwn {
    ItemBufferData itemBuffer;
    uint64_t lastDestroyedItemId = 0;
    uint64_t lastDestroyedElementId = 0;
};

// A dissolver's members saved as they stand, among the record's keys in their order; the
// common record's vec_lfb holds its two loader states.
struct DissolverSaved {
    uint8_t state = 0;
    int64_t tickProgress = 0;
    uint32_t ticksWithoutElementalContent = 0;
    uint32_t elementDestroyedTimer = 0;

    using Fields = SavedFields<
        RecordField<"itemBuffer", &DissolverRecordOwn::itemBuffer, ItemBufferData>,
        RecordField<"vec_lfb", &BuildableEntityData::vec_lfb, std::vector<LoaderStateData>>,
        Field<"state", &DissolverSaved::state, uint8_t>, Field<"tickProgress", &DissolverSaved::tickProgress, int64_t>,
        Field<"ticksWithoutElementalContent", &DissolverSaved::ticksWithoutElementalContent, uint32_t>,
        RecordField<"lastDestroyedItemId", &DissolverRecordOwn::lastDestroyedItemId, uint64_t>,
        RecordField<"lastDestroyedElementId", &DissolverRecordOwn::lastDestroyedElementId, uint64_t>,
        Field<"elementDestroyedTimer", &DissolverSaved::elementDestroyedTimer, uint32_t>>;
};

// A dissolver's savegame record (an entry of "vec_dissolverData").
struct DissolverEntityData : BuildableEntityData, DissolverRecordOwn, DissolverSaved {};

#pragma pack(push, 1)
// What dissolverEntity_queryPollingData writes (63 bytes); the fluid fields only in fluid
// mode, the fuel block only for a fuel-burning dissolver.
struct DissolverPollingData {
    uint8_t header[6] = {};
    uint8_t unused[2] = {};
    uint8_t fuelBlock[32] = {};
    float boxContent_l = 0.0f;
    // 0xFFFF for none.
    uint16_t boxFilterRunningIdx = 0xFFFF;
    uint8_t unused2[2] = {};
    ItemBufferPollingData item;
    // Fluid mode: 1 while an element was drained lately; item mode: the item's progress.
    float progress = 0.0f;
    // The element drained lately or the item being destroyed; 0xFFFF for none.
    uint16_t destroyedRunningIdx = 0xFFFF;
    uint8_t state = 0;
};
#pragma pack(pop)
static_assert(sizeof(DissolverPollingData) == 63, "the host reads 63-byte records");

namespace DissolverState {
constexpr uint8_t IDLE = 0;
constexpr uint8_t NO_POWER = 1;
constexpr uint8_t WORKING = 2;
}  // namespace DissolverState

// A dissolver: destroys the items of its slot one at a time (item mode), or drains the
// fluid of its one input IO box, taking on whatever element its pipe delivers (fluid
// mode). It draws power only while it works and never changes its sleep bits.
class DissolverEntity : public MachineEntity<DissolverEntity>, public DissolverSaved {
public:
    static constexpr uint8_t TYPE_TAG = EntityIdTag::DISSOLVER;
    // Idle ticks after which a dry element leaves the filter, and the last drained one the display.
    static constexpr uint32_t ELEMENT_RELEASE_TICKS = 300;
    using MachineEntity::MachineEntity;

    void initializeNew(uint64_t additionalData01) override;
    void initFromSavegame(const BuildableEntityData& record) override;
    void fillSavegameRecord(DissolverEntityData& record);
    bool populateDemolitionItems(ItemSet& items) override;
    void itemBufferManualModificationCallback() override;
    uint64_t calculateHash_entitySpecific() override;
    void tickUpdate(uint64_t tick, uint64_t* runningHash, LockstepHashData* record) override;

    void populatePollingData(DissolverPollingData* record);

    // --- loaders ---
    bool loader_canRemoveItem(ItemTemplate* itemTemplate);
    ItemTemplate* loader_getRemovableItem();
    void loader_removeItem(ItemTemplate* itemTemplate);
    bool loader_tryAddItem(ItemTemplate* itemTemplate);
    bool loader_isInputByDefault() { return true; }
    void setInputLoaderStateBasedOnInventoryCounts();
    void setOutputLoaderStateBasedOnInventoryCounts();

    bool dissolvesFluid() const;
    // Fluid mode's box: IO box 0, null when the template has none.
    IOFluidBox* fluidBox();

    ItemBufferSlot itemBuffer;
    // Item mode: the item being destroyed.
    ItemTemplate* lastDestroyedItemTemplate = nullptr;
    // Fluid mode: the element drained lately, shown for 300 idle ticks.
    ElementTemplate* lastDestroyedElementTemplate = nullptr;
    LoaderInterface_Building<DissolverEntity> loaderInterface{this};

private:
    friend class MachineEntity<DissolverEntity>;
    // Its item-buffer map: its own slots in map order and what it does where none is.
    ItemBufferMap itemBufferMap();
    // The fluid-mode configuration errors, at placement and at load.
    void checkFluidConfiguration();
    void tickFluid(fpm satisfaction);
    void tickItems(fpm satisfaction);
};

extern const RecordOps DISSOLVER_RECORD;

// Its row in the list of kinds (simulation/KindList.cpp).
inline constexpr KindProcs DISSOLVER_KIND = kindRow<DissolverEntity>({
    .record = &DISSOLVER_RECORD,
    .sectionKey = {"vec_dissolverData", SectionPart::MAIN, 52},
    .loadRank = 51,
});
