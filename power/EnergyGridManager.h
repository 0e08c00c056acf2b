#pragma once
#include <cstdint>

#include "entities/BuildableEntityData.h"
#include "foundation/FixedPoint.h"
#include "entities/BuildingParts.h"
#include "foundation/Prefetch.h"
#include "foundation/WatchedValue.h"

class BuildableEntity;
class BuildingPartEntity;

class BuildingPartChunkGroup;
class EnergySystem;

// What a consumer that runs every tick keeps of its grid, so that its tick need not walk
// from its building part to the part's group and on to the group's system (each a miss
// of its own): the group and the system while registered, else none, as they stood at
// the energy system manager's wiring stamp they were taken at (0: not yet taken). The
// stamp moves on with every change of a part's group, a group's system, a consumer's part
// or registration and whenever a group or system goes, and never repeats: while it stands
// still, both are alive and still the ones the walk would find.
struct GridLinks {
    EnergySystem* system = nullptr;
    uint64_t stamp = 0;
    BuildingPartChunkGroup* group = nullptr;
};

// The consumer of a building fed by the building-part energy grid: attached to the block
// at its template's connector cell, it counts its building in that block's chunk group,
// books its permanent demand there while the building is enabled, adds its draws to the
// energy system's requests and answers from the system's last settlement. The system is
// the one behind the block at the moment of the call, so merges and splits count at once.
// Detached, it has no power and its draws are dropped.
class EnergyGridManager final : public EnergyGridConsumer {
    // The consumer's own links for the calls below (first, on the line its tick reads).
    // Only the simulation thread calls them: its steps, the light refresh and the polling
    // exports between ticks; the const calls walk and never write them.
    GridLinks links_;

public:
    uint8_t getPowerConsumerType() override { return PowerConsumerType::ENERGY_GRID; }
    // Detached: false, notFull left alone; else the system's grid state is not 0, notFull
    // when it is 1. These four go through the consumer's own links (GridLinks).
    bool isPowered(bool* notFull) override;
    // The system's satisfaction level while registered, else 0.
    fpm getPowerSatisfactionFPM() override;
    void consumeEnergy(fpm kj, BuildableObjectTemplate* buildableObjectTemplate) override;
    void consumeEnergy(fpm kj) override;
    void setPermanentPowerDemand(fpm kjPerTick) override;
    bool hasPower() override { return getPowerSatisfactionFPM() > 0; }
    // Where that level lies: the system's, null while none is registered.
    const fpm* satisfactionLevel();
    // For a walk that asks a few buildings ahead.
    void prefetchLinks() const { prefetchLine(&links_); }

    // The factory's wiring: a new building's consumer gets its parent; a restored one also
    // its saved state, the connected building part found by its id (none for 0 or an id
    // that names no building part). No record: as for a new building.
    void initializeNew(BuildableEntity* parent) override;
    void initFromSavegame(BuildableEntity* parent, const EnergyGridManagerData* record) override;

    // Detaches, then attaches to the building part at the template's connector cell
    // unless the building misses its foundation or no part is there.
    void registerAtNativeEnergySystem(BuildableObjectTemplate* buildableObjectTemplate) override;
    // Withdraws the counts and the booked demand; the desired demand stays.
    void deRegisterFromNativeEnergySystem() override;
    // Moves the count and books or withdraws the demand, only while registered.
    void setParentEnabledState(bool enabled) override;
    // A restored consumer whose block has no chunk group: detached, nothing booked.
    void detachAfterLoad();

    // The id of the energy system behind the attached block, 0 when detached.
    uint64_t attachedEnergySystemId() const;

    // This consumer's part of its building's state hash: from d = rotate-right(parent id,
    // 7), d = d + rotate-right(d + v, 7) for each value in order (8606204 in place of the
    // id of a missing building part).
    uint64_t calculateHash() const override;
    EnergyGridManagerData toSavegame() const override;
    void populatePollingData(uint8_t* record) override {
        bool notFull = false;
        const bool powered = isPowered(&notFull);
        record[2] = hasGridConnection;
        record[4] = powered ? (notFull ? 1 : 2) : 0;
    }

    // Widest first, so that the links add no more than their own bytes to a building
    // that holds the consumer in its tick lines.
    BuildableEntity* parentEntity = nullptr;
    // A change of this or of the registration moves the wiring stamp on (GridLinks).
    WatchedValue<BuildingPartEntity*, BuildingPartChunkGroup> connectedBuildingPart;
    fpm nativeEnergySystem_permanentDemand_kjPerTick_fpm = 0;
    fpm desiredPermanentDemand_kjPerTick_fpm = 0;
    int32_t nativeEnergySystemState = 0;
    WatchedValue<uint8_t, BuildingPartChunkGroup> isRegisteredAtNativeEnergySystem;
    uint8_t hasGridConnection = 0;

private:
    EnergySystem* attachedEnergySystem() const;
    BuildingPartChunkGroup* attachedChunkGroup() const;
    // links_, taken anew when the stamp moved on.
    const GridLinks& links();
    // The attached group's booking (none while detached) follows the new demand; a
    // demand booked as asked already is left alone.
    void setPermanentPowerDemandIn(fpm kjPerTick, BuildingPartChunkGroup* attached);
    int32_t buildingTypeIdx() const;
    void bookPermanentDemand(BuildingPartChunkGroup& group);
    void withdrawPermanentDemand(BuildingPartChunkGroup& group);
};
