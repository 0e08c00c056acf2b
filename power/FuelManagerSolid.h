#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "entities/BuildableEntityData.h"
#include "foundation/FixedPoint.h"
#include "items/ItemBufferSlot.h"
#include "power/FuelConsumer.h"
#include "power/FuelUpgradeData.h"

class BuildableEntity;
class Character;
struct ItemSet;

// The 32-byte fuel block of a solid-fuel building's polling record: the two slots as
// item-buffer entries (0xFFFF for none), then the two energy values.
#pragma pack(push, 1)
struct FuelManagerSolidPollingData {
    ItemBufferPollingData fuel;
    ItemBufferPollingData residual;
    int64_t preGeneratedKJ_fpm = 0;
    int64_t lastBurnItemKJ_fpm = 0;
};
#pragma pack(pop)
static_assert(sizeof(FuelManagerSolidPollingData) == 32, "the host reads a 32-byte fuel block");

// The consumer of a building that burns solid fuel items: a slot of fuel and a slot of
// what burning leaves.
class FuelManagerSolid final : public FuelConsumer<SolidFuelConsumer> {
public:
    uint8_t getPowerConsumerType() override { return PowerConsumerType::FUEL_SOLID; }

    // One made on its own (a building's consumer) starts at a cache line: what the burn and
    // its building's tick read, its first 48 bytes, then lies on one line.
    static void* operator new(size_t bytes) { return ::operator new(bytes, std::align_val_t{64}); }
    static void operator delete(void* at) { ::operator delete(at, std::align_val_t{64}); }

    // A building's solid-fuel consumer as this class, the only one there is.
    static FuelManagerSolid* of(SolidFuelConsumer* consumer) { return static_cast<FuelManagerSolid*>(consumer); }

    // The factory's wiring: a new building's manager gets its parent and its two slots
    // locked (fuel: one stack of fuel items; residual: one stack, no input from
    // inventories); a restored one its parent and its saved slots and values. No record:
    // as for a new building.
    void initializeNew(BuildableEntity* parent) override;
    void initFromSavegame(BuildableEntity* parent, const FuelManagerSolidData* record) override;

    // Adds the items of the fuel and residual slots.
    void populateDemolitionItems(ItemSet& items) override;
    // This manager's part of its building's state hash: the fold from 0 of its energy
    // values and this tick's demand, plus the fold of each slot.
    uint64_t calculateHash() override;
    // Powered while energy is stored or the fuel slot holds anything.
    bool isPowered(bool* notFull) override;
    // A disabled parent is not asked (warned); the last step's satisfaction either way.
    fpm getPowerSatisfactionFPM() override;

    // The step "fuelManagerSolid": burns fuel items until the store covers this tick's
    // demand (standing plus drawn), takes the demand from the store and sets the
    // satisfaction the building reads next tick. A residual that does not fit keeps the
    // item unburnt.
    void lockstep_tickUpdate();
    // A generator's burning: items until the store reaches target, each worth its fuel
    // value times multiplier (at least 1); burned tells whether any was burnt. Answers the
    // store.
    fpm burnFuelToStore(fpm target_fpm, fpm multiplier_fpm, bool* burned);
    // One residual item out for a loader or a building emptying the slot; a template
    // other than the slot's is logged and nothing moves.
    void removeResidualItems(ItemTemplate* itemTemplate);
    void populatePollingData(FuelManagerSolidPollingData* record) const;

    // The two slots as the buildings that burn solid fuel show them to players and loaders.
    // Item-buffer kinds of a template's list: 1 the fuel slot, 2 the residual slot.
    static constexpr uint8_t FUEL_SLOT_KIND = 1;
    static constexpr uint8_t RESIDUAL_SLOT_KIND = 2;
    // The slot of the kind, or null for another kind.
    ItemBufferSlot* slotOfKind(uint8_t kind);
    // One entry per position of the kind list below capacity; a position of another kind
    // is left as it is, logged with otherKindText when one is given.
    void populateSlotEntries(const std::vector<uint8_t>& kinds, ItemBufferPollingData* records, int32_t capacity,
                             const char* otherKindText) const;
    // The residual slot's items into the character's inventory; inventoryFull is set when
    // some did not fit. Whether any moved.
    bool moveResidueToInventory(Character& character, bool* inventoryFull);
    // The item an output loader may take: the residual one while the slot holds any.
    ItemTemplate* removableResidue() const;
    // Its two slots' items and two energy values into an upgrade's fuel block.
    void addToUpgradeData(FuelUpgradeData& data) const;
    FuelManagerSolidData toSavegame() const override;

    BuildableEntity* parentEntity = nullptr;
    ItemBufferSlot itemBuffer_fuel;
    ItemBufferSlot itemBuffer_residual;
    fpm lastBurnItemKJ_fpm = 0;
};
