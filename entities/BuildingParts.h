#pragma once
// The interfaces of a building's parts that the subsystems above define: what the building,
// the entity factory and the savegame ask of each. The power subsystem implements the
// power consumer and its kinds, the logistics subsystem the logistics record, the belts and
// the fluids the building side of loaders and pipe loaders. A building class hands its
// parts out through the operations getPCM, getEGM, getPGM, getFMS, getFME, getLI, getPLI
// and getLEM (null where it has none) and may answer them as the part's own class.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "entities/BuildableEntityComponent.h"
#include "entities/BuildableEntityData.h"
#include "entities/BuildingPart.h"
#include "foundation/FixedPoint.h"

struct BuildableObjectTemplate;
struct ItemSet;
struct ItemTemplate;

// The kinds of power consumer (getPowerConsumerType).
namespace PowerConsumerType {
constexpr uint8_t NO_POWER_DRAIN = 1;
constexpr uint8_t POLE_GRID = 2;
constexpr uint8_t ENERGY_GRID = 3;
constexpr uint8_t FUEL_SOLID = 4;
constexpr uint8_t FUEL_ELEMENTAL = 5;
}  // namespace PowerConsumerType

// What a building's one power consumer answers, whatever feeds it: an energy grid, a pole
// grid, solid or elemental fuel, or nothing. Energy in kJ as fixed point.
class PowerConsumerInterface : public BuildingPart {
public:
    // One of PowerConsumerType.
    virtual uint8_t getPowerConsumerType() = 0;
    // Some power is available; notFull: less than all of it.
    virtual bool isPowered(bool* notFull) = 0;
    // 0 to 10000, the value of the consumer's last end-of-tick step.
    virtual fpm getPowerSatisfactionFPM() = 0;
    // This tick's draw, counted for the given template or the parent's own.
    virtual void consumeEnergy(fpm kj, BuildableObjectTemplate* buildableObjectTemplate) = 0;
    virtual void consumeEnergy(fpm kj) = 0;
    virtual void setPermanentPowerDemand(fpm kjPerTick) = 0;
    virtual bool hasPower() = 0;
};

// The consumer fed by the building-part energy grid.
class EnergyGridConsumer : public PowerConsumerInterface {
public:
    // The factory's wiring of a new building and of a restored one; a restore given no
    // record (the savegame lacks the entry) wires the part as for a new building.
    virtual void initializeNew(BuildableEntity* parent) = 0;
    virtual void initFromSavegame(BuildableEntity* parent, const EnergyGridManagerData* record) = 0;
    // Attaches to the grid of the building part at the template's connector cell.
    virtual void registerAtNativeEnergySystem(BuildableObjectTemplate* buildableObjectTemplate) = 0;
    virtual void deRegisterFromNativeEnergySystem() = 0;
    virtual void setParentEnabledState(bool enabled) = 0;
    // This consumer's part of its building's state hash (added, not folded).
    virtual uint64_t calculateHash() const = 0;
    virtual EnergyGridManagerData toSavegame() const = 0;
    // Bytes 2 and 4 of a building's polling header: the grid connection and the power
    // state (0 none, 1 powered but not full, 2 full).
    virtual void populatePollingData(uint8_t* header) = 0;
};

// The consumer that hangs on a pole grid; getPowerSatisfactionFPM is its grid's
// satisfaction level.
class PoleGridConsumer : public PowerConsumerInterface {
public:
    // A new building joins a new pole grid of its own; a restored one its saved grid.
    virtual void initializeNew(BuildableEntity* ownerEntity) = 0;
    virtual void initFromSavegame(BuildableEntity* ownerEntity, const PoleGridManagerData* record) = 0;
    virtual void setParentEnabledState(bool enabled) = 0;
    // Power lines that end here minus the internal connections: what demolition refunds.
    virtual int32_t getRefundedPowerLineCount() const = 0;
    // Releases the building's power lines and its pole grid.
    virtual void buildableEntityDemolishCallback() = 0;
    // Shows or hides the power lines whose first end is that building, in id order.
    virtual void sendPowerLineEvents(BuildableEntity& firstEnd, bool visible) = 0;
    virtual uint64_t calculateHash() const = 0;
    virtual PoleGridManagerData toSavegame() const = 0;
    // Bytes 3 and 5 of a building's polling header: whether power lines end here and the
    // power state (0 none, 1 powered but not full, 2 full).
    virtual void populatePollingData(uint8_t* header) = 0;
    // The ids of the buildings at the far end of its power lines to other buildings, in
    // line id order, and the ids of the blocks its lines occupy.
    virtual void collectPowerLineEnds(std::vector<uint64_t>& otherEndIds) const = 0;
    virtual void collectPowerLineBlockIds(std::set<uint64_t>& blockIds) const = 0;
    // Joins its building and the other pole-grid building by a new power line unless they
    // are joined already or the other has no pole grid; answers whether a line was made.
    virtual bool tryConnectEntities(BuildableEntity& other) = 0;
};

// The consumer that burns solid fuel items.
class SolidFuelConsumer : public PowerConsumerInterface {
public:
    virtual void initializeNew(BuildableEntity* parent) = 0;
    virtual void initFromSavegame(BuildableEntity* parent, const FuelManagerSolidData* record) = 0;
    // The items in the fuel and residual slots.
    virtual void populateDemolitionItems(ItemSet& items) = 0;
    virtual uint64_t calculateHash() = 0;
    virtual FuelManagerSolidData toSavegame() const = 0;
};

// The consumer that burns a fuel fluid from the building's fluid boxes.
class ElementalFuelConsumer : public PowerConsumerInterface {
public:
    // Finds the fuel and residual boxes among the building's fluid boxes (they exist by
    // then) and filters them to the template's fuel element.
    virtual void initializeNew(BuildableEntity* parent) = 0;
    virtual void initFromSavegame(BuildableEntity* parent, const FuelManagerElementalData* record) = 0;
    virtual uint64_t calculateHash() const = 0;
    virtual FuelManagerElementalData toSavegame() const = 0;
    // Clears the references to the fuel and residual fluid boxes.
    virtual void releaseFluidBoxes() = 0;
};

// The component that holds the power consumer of a building whose template's powerType is
// 2. Its component operations are empty: the consumer's state enters the building's own
// hash.
class PowerConsumerHolder : public EmptyBuildableEntityComponent {
public:
    using EmptyBuildableEntityComponent::EmptyBuildableEntityComponent;

    // Makes the consumer the template's flags ask for.
    virtual PowerConsumerInterface* createPowerConsumer() = 0;
    // The consumer as that kind, or null with the holder's cast warning.
    virtual EnergyGridConsumer* getEGM() = 0;
    virtual PoleGridConsumer* getPGM() = 0;
    virtual SolidFuelConsumer* getFMS() = 0;
    virtual ElementalFuelConsumer* getFME() = 0;
    // The consumer's hasPower; false without one.
    virtual bool hasPower() = 0;
};

// The logistics record of one building: its requests, offers and drone tasks.
class LogisticsRecord : public BuildingPart {
public:
    // Withdraws every request, offer and task of the building.
    virtual void deRegisterAll() = 0;
    virtual uint64_t computeDesyncHash() = 0;
    virtual LogisticsEntityManagerData toSavegame() const = 0;
    virtual void loadSavegame(const LogisticsEntityManagerData& record) = 0;
    // The interaction point at the centre of the owner's box.
    virtual void updateWorldPosition() = 0;
    // Logs the record's tasks as one text at info level and answers the text.
    virtual std::string getDebugInformation() = 0;
    // The building's open delivery requests and active provider tasks, by item: raised and
    // lowered by a count (removed at 0), withdrawn all at once, and read.
    virtual void increaseItemRequest(ItemTemplate* itemTemplate, int32_t count) = 0;
    virtual void decreaseItemRequest(ItemTemplate* itemTemplate, int32_t count) = 0;
    virtual void increaseActiveItemProviderTask(ItemTemplate* itemTemplate, int32_t count) = 0;
    virtual void decreaseActiveItemProviderTask(ItemTemplate* itemTemplate, int32_t count) = 0;
    virtual void withdrawRequestsAndProviderTasks() = 0;
    virtual int32_t getItemRequest(uint64_t itemTemplateId) const = 0;
    virtual int32_t getActiveItemProviderTask(uint64_t itemTemplateId) const = 0;
};

// The building side of the loaders connected to a building: the two states that tell them
// whether the building takes an item and whether it offers one. The building keeps them
// current through the setters, which wake or park the connected loaders of that direction
// whenever a state changes, so that loaders sleep while there is nothing to do.
class BuildingLoaderInterface : public BuildingPart {
public:
    // The fold of the input and output loader states.
    uint64_t calculateHash() const;
    void setInputLoaderState(bool acceptsItem);
    void setOutputLoaderState(bool offersItem);
    // Each connected loader of the direction (1 input, 0 output), in id order, sleeps or
    // wakes by the states.
    virtual void refreshConnectedLoaders(uint8_t isInput) = 0;
    // Before the building goes: every connected loader lets go of it and sleeps.
    virtual void disconnectAllLoaders() = 0;

    // 1 while the building takes an item from input loaders.
    uint8_t inputLoaderState = 0;
    // 1 while the building has an item for output loaders.
    uint8_t outputLoaderState = 0;
};

// The building side of the pipe loaders connected to a building.
class BuildingPipeLoaderInterface : public BuildingPart {
public:
    // The fold of the connected pipe loaders' ids in ascending order.
    virtual uint64_t calculateHash() const = 0;
    // Before the building goes: every connected pipe loader lets go of it.
    virtual void disconnectAllPipeLoaders() = 0;
};
