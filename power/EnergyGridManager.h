#pragma once
#include <cstdint>

#include "entities/BuildableEntityData.h"
#include "foundation/FixedPoint.h"
#include "power/PowerConsumerInterface.h"

class BuildableEntity;
class BuildingPartEntity;

// The consumer of a building fed by the building-part energy grid. So far a consumer stays
// unregistered; until the grid feeds it, it answers a settable stand-in satisfaction.
class EnergyGridManager final : public EnergyGridConsumer {
public:
    uint8_t getPowerConsumerType() override { return PowerConsumerType::ENERGY_GRID; }
    // Powered while the stand-in satisfaction is above 0; notFull while it is below full.
    bool isPowered(bool* notFull) override;
    // The stand-in satisfaction, full unless set otherwise.
    fpm getPowerSatisfactionFPM() override;
    void consumeEnergy(fpm kj, BuildableObjectTemplate* buildableObjectTemplate) override;
    void consumeEnergy(fpm kj) override;
    void setPermanentPowerDemand(fpm kjPerTick) override;
    bool hasPower() override { return getPowerSatisfactionFPM() > 0; }

    // The factory's wiring: a new building's consumer gets its parent; a restored one also
    // its saved state, the connected building part found by its id (none for 0 or an id
    // that names no building part). No record: as for a new building.
    void initializeNew(BuildableEntity* parent) override;
    void initFromSavegame(BuildableEntity* parent, const EnergyGridManagerData* record) override;

    // Attaches to the grid of the building part at the template's connector cell.
    void registerAtNativeEnergySystem(BuildableObjectTemplate* buildableObjectTemplate) override;
    void deRegisterFromNativeEnergySystem() override;
    void setParentEnabledState(bool enabled) override;

    // This consumer's part of its building's state hash: from d = rotate-right(parent id,
    // 7), d = d + rotate-right(d + v, 7) for each value in order (8606204 in place of the
    // id of a missing building part).
    uint64_t calculateHash() const override;
    EnergyGridManagerData toSavegame() const override;
    // Bytes 2 and 4 of a building's polling header: the grid connection and the power
    // state (0 none, 1 powered but not full, 2 full).
    void populatePollingData(uint8_t* record) {
        bool notFull = false;
        const bool powered = isPowered(&notFull);
        record[2] = hasGridConnection;
        record[4] = powered ? (notFull ? 1 : 2) : 0;
    }

    BuildableEntity* parentEntity = nullptr;
    BuildingPartEntity* connectedBuildingPart = nullptr;
    uint8_t isRegisteredAtNativeEnergySystem = 0;
    int32_t nativeEnergySystemState = 0;
    fpm nativeEnergySystem_permanentDemand_kjPerTick_fpm = 0;
    fpm desiredPermanentDemand_kjPerTick_fpm = 0;
    uint8_t hasGridConnection = 0;

    // Not saved, not hashed: it stands in for the grid's level until the grid feeds consumers.
    void setStandInSatisfactionFPM(fpm satisfaction) { standInSatisfactionFPM = satisfaction; }
    fpm standInSatisfactionFPM = 10000;
};
