#pragma once
#include <cstdint>
#include <map>

#include "entities/BuildableEntityData.h"
#include "entities/BuildingRegistry.h"
#include "foundation/EntityRegistry.h"
#include "foundation/FixedPoint.h"
#include "power/PowerConsumerInterface.h"

class PoleGrid;
class PowerLine;

// The consumer of a building that hangs on a pole grid: its owner, its grid and the power
// lines that end at it, by id.
class PoleGridManager final : public PoleGridConsumer {
public:
    uint8_t getPowerConsumerType() override { return PowerConsumerType::POLE_GRID; }
    bool isPowered(bool* notFull) override;
    // The grid's satisfaction level of the last tick (0 without a grid).
    fpm getPowerSatisfactionFPM() override;
    void consumeEnergy(fpm kj, BuildableObjectTemplate* buildableObjectTemplate) override;
    void consumeEnergy(fpm kj) override;
    void setPermanentPowerDemand(fpm kjPerTick) override;
    bool hasPower() override { return getPowerSatisfactionFPM() > 0; }

    // A building's pole-grid consumer as this class, the only one there is.
    static PoleGridManager* of(PoleGridConsumer* consumer) { return static_cast<PoleGridManager*>(consumer); }

    // The factory's wiring: a new building's consumer gets its owner and a new pole grid
    // of its own; a restored one joins its saved grid and takes its demands. No record, or
    // a saved grid that does not exist (logged), start it as a new building's.
    void initializeNew(BuildableEntity* ownerEntity) override;
    void initFromSavegame(BuildableEntity* ownerEntity, const PoleGridManagerData* record) override;

    void setParentEnabledState(bool enabled) override;
    PoleGridManagerData toSavegame() const override;
    // Bytes 3 and 5 of a building's polling header: whether power lines end here and the
    // power state (0 none, 1 powered but not full, 2 full).
    void populatePollingData(uint8_t* record) {
        bool notFull = false;
        const bool powered = isPowered(&notFull);
        record[3] = map_powerLines.empty() ? 0 : 1;
        record[5] = powered ? (notFull ? 1 : 2) : 0;
    }
    // What demolition refunds: the lines minus the internal connections.
    int32_t getRefundedPowerLineCount() const override;
    void sendPowerLineEvents(BuildableEntity& firstEnd, bool visible) override;
    // Detaches and destroys every line (lowest id first), then leaves and destroys the
    // grid.
    void buildableEntityDemolishCallback() override;
    // This consumer's part of its building's state hash; reads the owner and the grid
    // through their validated references.
    uint64_t calculateHash() const override;
    void collectPowerLineEnds(std::vector<uint64_t>& otherEndIds) const override;
    void collectPowerLineBlockIds(std::set<uint64_t>& blockIds) const override;
    // The new line has no blocks and each end keeps its grid: the line tool's path and the
    // joining of grids are the power-line tool's.
    bool tryConnectEntities(BuildableEntity& other) override;

    BuildableEntityPtr owner;
    Ptr<PoleGrid> poleGrid;
    std::map<uint64_t, PowerLine*> map_powerLines;
    int32_t internalConnectionCount = 0;
    fpm poleGrid_permanentDemand_kjPerTick_fpm = 0;
    fpm desiredPermanentDemand_kjPerTick_fpm = 0;
};
