#pragma once
#include <cstdint>

#include "entities/BuildableEntityData.h"
#include "foundation/FixedPoint.h"
#include "power/FuelConsumer.h"
#include "power/FuelUpgradeData.h"

class BuildableEntity;
class IOFluidBox;
struct ElementTemplate;

// The 32-byte fuel block of an elemental-fuel building's polling record.
#pragma pack(push, 1)
struct FuelManagerElementalPollingData {
    int64_t preGeneratedKJ_fpm = 0;
    int64_t lastBurntItemKJ_fpm = 0;
    float fuelContent_l = 0.0f;
    // Running index of the filter element, 0xFFFF for none.
    uint16_t fuelElementRunningIdx = 0xFFFF;
    uint16_t unused0 = 0;
    // 0 without a residual box.
    float residualContent_l = 0.0f;
    uint16_t residualElementRunningIdx = 0xFFFF;
    uint16_t unused1 = 0;
};
#pragma pack(pop)
static_assert(sizeof(FuelManagerElementalPollingData) == 32, "the host reads a 32-byte fuel block");

// The consumer of a building that burns a fuel fluid from its fuel IO fluid box.
class FuelManagerElemental final : public FuelConsumer<ElementalFuelConsumer> {
public:
    uint8_t getPowerConsumerType() override { return PowerConsumerType::FUEL_ELEMENTAL; }

    // A building's elemental-fuel consumer as this class, the only one there is.
    static FuelManagerElemental* of(ElementalFuelConsumer* consumer) {
        return static_cast<FuelManagerElemental*>(consumer);
    }

    // The factory's wiring of a new building: the parent, the fuel and residual boxes,
    // and the template's fuel element as the locked element, the fuel box's filter (the
    // host hears of it) with the content emptied, and its residual in the residual box.
    // Without a fuel box (logged by the box search) there is no filter to set.
    void initializeNew(BuildableEntity* parent) override;
    // A restored building's: the parent, the boxes and the saved values; the filters are
    // the fluid boxes' own. No record: the new building's lock, the filters left alone.
    void initFromSavegame(BuildableEntity* parent, const FuelManagerElementalData* record) override;
    // Takes the IO box of fuel role 1 as the fuel box and the one of role 2 as the
    // residual box (the last of each wins); anything but exactly one fuel box and at most
    // one residual box is logged as a template error.
    void _assignFluidBoxPtrs();

    // This manager's part of its building's state hash: the fold from 0 of its energy
    // values, this tick's demand and the filter-refresh counter.
    uint64_t calculateHash() const override;
    // Powered while energy is stored or the fuel box holds a litre of its element.
    bool isPowered(bool* notFull) override;
    // A disabled parent is not asked (warned); the last step's satisfaction either way.
    fpm getPowerSatisfactionFPM() override;

    // The step "fuelManagerElemental": the 60-tick filter refresh, then batches burnt for
    // this tick's demand. A building without a fuel box (its template error logged when it
    // was wired) burns nothing and refreshes no filter.
    void lockstep_tickUpdate();
    // Batches burnt until the store covers the demand (a batch burns when the box holds at
    // least one); the satisfaction: what was covered of the demand.
    fpm burnFuel(fpm demand);
    // A generator's burning: batches until the store reaches target (a batch burns only
    // when the box holds more than one), each worth the element's energy times multiplier.
    fpm burnFuelToStore(fpm target_fpm, fpm multiplier_fpm);
    // An empty fuel box takes the fuel its first connection delivers, when the building's
    // categories accept it; an empty residual box forgets its element.
    void refreshFilterLock();
    // Every 60th call of the two burning operations refreshes the filter, while no
    // element is locked.
    void advanceFilterLockCounter();
    void getUpgradeData(FuelUpgradeData& data) const;
    void applyUpgradeData(const FuelUpgradeData& data);
    void populatePollingData(FuelManagerElementalPollingData* record) const;
    FuelManagerElementalData toSavegame() const override;
    // Forgets the fluid boxes (the building is being demolished).
    void releaseFluidBoxes() override;

    BuildableEntity* parentEntity = nullptr;
    IOFluidBox* fuelBox = nullptr;
    IOFluidBox* residualBox = nullptr;
    fpm lastBurntItemKJ_fpm = 0;
    uint32_t ticksSinceLastFilterLockRefresh = 0;
    uint8_t discardResidual = 0;
    ElementTemplate* lockedElement = nullptr;
};
