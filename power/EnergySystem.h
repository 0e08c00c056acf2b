#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/FixedPoint.h"
#include "power/BuildingTypeSums.h"
#include "power/ProducerOffers.h"
#include "templates/BuildableObjectTemplate.h"

class BuildingPartChunkGroup;

constexpr uint32_t POWER_PRODUCER_PRIORITY_GROUP_COUNT = 9;

// A chunk group's record: its links by id and the consumers' counters and demand.
struct BuildingPartChunkGroupData {
    uint64_t id = 0;
    uint64_t parentChunkId = 0;
    std::vector<uint64_t> vec_connectedChunkGroups;
    std::array<uint16_t, BUILDING_TYPE_ARRAY_SIZE> enabledBuildingsArray{};
    std::array<uint16_t, BUILDING_TYPE_ARRAY_SIZE> disabledBuildingsArray{};
    std::array<int64_t, BUILDING_TYPE_ARRAY_SIZE> permanentEnergyDemand{};

    bool operator==(const BuildingPartChunkGroupData&) const = default;
};

// An energy system's record: its settled state and its chunk groups in id order.
struct EnergySystemData {
    uint64_t id = 0;
    uint8_t gridState = 0;
    uint8_t gridState_previous = 0;
    int64_t energySatisfactionLevel = 0;
    std::vector<BuildingPartChunkGroupData> vec_chunkGroups;

    bool operator==(const EnergySystemData&) const = default;
};

// One low-voltage grid: the linked chunk groups of face-touching building-part blocks.
// Registered in the energy system manager under its id from construction to destruction;
// every group of map_buildingPartChunkGroups points back to it. Producers offer into nine
// priority groups during a tick; the settlement at its end draws group 8 first, group 0
// last, proportionally within a group, and leaves the state the consumers read next tick.
class EnergySystem {
public:
    // A new system (new id) for its first group; the caller sets the group's parent.
    explicit EnergySystem(BuildingPartChunkGroup* firstGroup);
    // A system restored from its record: no id is taken (initFromSavegame sets it).
    struct ForLoad {};
    explicit EnergySystem(ForLoad);
    // Only once its last group is gone; leaves the manager's map.
    ~EnergySystem();
    EnergySystem(const EnergySystem&) = delete;
    EnergySystem& operator=(const EnergySystem&) = delete;

    // Takes every group of the other system, which is destroyed; this keeps its id, state
    // and per-tick values.
    void absorb(EnergySystem* otherEnergySystem);
    // Absorbs the group's system unless the group is already one of this system's.
    void mergeWithChunkGroup(BuildingPartChunkGroup* bpg);
    // Splits the system into its connected components after a block removal: the one with
    // the smallest group id keeps this system and its id.
    void rebuildFromChunkGroups();

    // An offer of this tick; a priority index of 9 or more (template content) is logged
    // and dropped.
    void addProducerEnergy(uint64_t producerEntityId, fpm kj, uint32_t priorityIdx);
    // A consumer's draw of this tick for its template's runningIdx_all.
    void addRequest(fpm kj, int32_t runningIdxAll) {
        energyRequestedPerTick += kj;
        const auto type = static_cast<size_t>(runningIdxAll);
        energyRequestedPerBuildingType[type] += kj;
        requestedTypes_.mark(type);
    }
    // The per-tick sums and offers back to 0 (of the building types only those drawn
    // for); the settled state stays for the consumers.
    void resetForTick();
    // Adds every group's permanent demand to the requests and clears the state before the
    // pole grids and the settlement write it. The sums per building type are kept from
    // tick to tick and summed anew only after the groups' bookings changed.
    void addPermanentDemand();
    // A group of this system booked or withdrew demand.
    void permanentDemandChanged() { permanentDemand_.changed(); }
    // The settlement; throws "fpm_mul: overflow" out of the tick on an overflow.
    void postPowerConsumptionUpdate();

    uint64_t calculateHash() const;
    void dumpDesyncData(std::string& text) const;
    EnergySystemData toSavegame() const;
    // Restores the state and takes a pool group per record, entered into the manager's
    // load map by id; a group id seen twice is logged and dropped.
    void initFromSavegame(const EnergySystemData& record);

    uint64_t id = 0;
    // 0 no power, 1 partially powered, 2 fully powered.
    uint8_t gridState = 0;
    uint8_t gridState_previous = 0;
    fpm energySatisfactionLevel = 0;
    // Per priority group: producer entity id to what it offers; after the settlement, the
    // part of the offer that was not used.
    std::array<ProducerOffers, POWER_PRODUCER_PRIORITY_GROUP_COUNT> map_energyByProducerId;
    std::array<fpm, POWER_PRODUCER_PRIORITY_GROUP_COUNT> energyPerProducerPriorityGroup{};
    fpm energyAvailablePerTick = 0;
    fpm energyRequestedPerTick = 0;
    fpm maxTotalProducerOutputPerTick = 0;
    // The pole grid whose transformers claimed the system this tick, 0 for none.
    uint64_t suppliedByPoleGridId = 0;
    std::array<fpm, BUILDING_TYPE_ARRAY_SIZE> energyRequestedPerBuildingType{};
    std::array<fpm, ENERGY_PRODUCER_ARRAY_SIZE> energyProducedPerProducerType{};
    fpm energyProducedPerTick = 0;
    std::map<uint64_t, BuildingPartChunkGroup*> map_buildingPartChunkGroups;

private:
    // The building types of energyRequestedPerBuildingType written this tick.
    BuildingTypeMarks requestedTypes_;
    // The groups' permanent demand, as of the groups' revision in summedRevision_.
    PermanentDemandSums permanentDemand_;
    uint64_t summedRevision_ = 0;
};

// Any system's set of groups or a group's booked demand changed (besides a booking
// through permanentDemandChanged): every system sums its demand anew.
void energySystemGroupsChanged();
