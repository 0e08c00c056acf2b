#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "foundation/FixedPoint.h"
#include "foundation/Prefetch.h"
#include "power/EnergySystem.h"
#include "power/ProducerOffers.h"
#include "power/TransformerGroup.h"

class BuildableEntity;
class PoleGridManager;
template <typename T>
class ObjectPool;
struct PoleGridSlot;

// A pole grid's record (an entry of vec_poleGrids); members, producers and the per-type
// tick arrays are not saved: the members rejoin with their buildings.
struct PoleGridData {
    uint64_t id = 0;
    int32_t gridState = 0;
    int64_t energySatisfactionLevel = 0;
    std::array<int32_t, BUILDING_TYPE_ARRAY_SIZE> enabledBuildingsArray{};
    std::array<int32_t, BUILDING_TYPE_ARRAY_SIZE> disabledBuildingsArray{};
    std::array<int64_t, BUILDING_TYPE_ARRAY_SIZE> permanentEnergyDemand{};
    int64_t battery_capacity_kj = 0;
    int64_t battery_storedCharge_kj = 0;
    std::array<int64_t, POWER_PRODUCER_PRIORITY_GROUP_COUNT> energyPerProducerPriorityGroup{};
    int64_t energyAvailablePerTick = 0;
    int64_t energyRequestedPerTick = 0;
    int64_t energyDrawnPerTick = 0;
    int64_t maxTotalProducerOutputPerTick_current = 0;
    int64_t maxTotalProducerOutputPerTick_lastTick = 0;
    int64_t battery_delta_kj = 0;
    std::map<uint64_t, TransformerGroupData> map_transformerGroups;
    bool operator==(const PoleGridData&) const = default;
};

// The section "energySystemManagerData": the energy systems and the pole grids in id order.
struct EnergySystemManagerData {
    std::vector<EnergySystemData> vec_energySystems;
    std::vector<PoleGridData> vec_poleGrids;
};

// The buildings joined by power lines into one grid. Registered under its id (tag 0x1d)
// in the pole-grid registry that Ptr<PoleGrid> checks, from construction to destruction,
// and in the energy system manager's grids from construction to deRegister; the energy
// system manager deletes the grids left at its end. Its counters and demands are kept by
// the members' runningIdx_all; a member's consumer keeps them right as it joins, leaves
// or changes its enabled state. Once per tick producers offer into nine priority
// groups and the settlement draws group 8 first, charging or discharging the batteries
// and feeding the energy systems behind its transformer groups; consumers read the state
// it leaves during the next tick.
class PoleGrid final {
public:
    // A new grid with its first member (counted, battery and transformer included), or
    // an empty one for a split.
    explicit PoleGrid(PoleGridManager* firstMember);
    // A grid restored from its record under the saved id; the members join afterwards.
    explicit PoleGrid(const PoleGridData& record);
    // Leaves both registries; an id missing from the pole-grid registry is logged.
    ~PoleGrid();
    // Made in the energy system manager's pool of grids while there is one, so that the
    // grids lie side by side for the tick's walks; else on the heap. The manager deletes
    // the grids it holds before its pool goes, and a grid enters the manager that was
    // there when it was made, so the pool a grid came from outlives it.
    static void* operator new(size_t size);
    static void operator delete(PoleGrid* grid, std::destroying_delete_t);
    // A constructor that threw: the room goes back where operator new took it.
    static void operator delete(void* room);
    PoleGrid(const PoleGrid&) = delete;
    PoleGrid& operator=(const PoleGrid&) = delete;

    // Empties the grid and leaves the energy system manager's grids before it is
    // destroyed.
    void deRegister();

    // A member joins or leaves: counted by its enabled state, a battery's capacity, a
    // transformer's entry and (leaving) its registered permanent demand.
    void countMember(const BuildableEntity& entity, int32_t sign);

    void beforeBuildingUpdate();
    // A producer's offer of this tick; a priority index of 9 or more (template content)
    // is logged and dropped.
    void addProducerEnergy(uint64_t producerEntityId, fpm kj, uint32_t priorityIdx);
    // What is left of the producer's offer after the settlement; 0 without an offer.
    fpm getProducerEnergy(uint64_t producerEntityId, uint32_t priorityIdx) const;
    void addRequest(fpm kj, int32_t runningIdxAll);
    // A generator's energy used this tick, for its building type (below 256).
    void addProduced(size_t type, fpm kj);
    void addPermanentDemand(fpm kjPerTick, int32_t runningIdxAll);
    void removePermanentDemand(fpm kjPerTick, int32_t runningIdxAll);
    // A member of the type changed its enabled state: counted on the other side.
    void moveEnabledCount(int32_t runningIdxAll, bool nowEnabled);
    // A merge: the other grid's counts and booked demand added to this one's.
    void absorbTypeFigures(const PoleGrid& other);
    // The settlement; throws "fpm_mul: overflow" out of the tick on an overflow.
    void postPowerConsumptionUpdate();
    uint64_t calculateHash() const;
    void dumpDesyncData(std::string& text) const;
    PoleGridData toSavegame() const;

    // The figures of a building type (clamped to 0..255): the members enabled and
    // disabled, their booked demand, and this tick's requests (draws and, once settled,
    // the booked demand) and production.
    int32_t enabledOfType(int32_t runningIdxAll) const;
    int32_t disabledOfType(int32_t runningIdxAll) const;
    fpm permanentDemandOfType(int32_t runningIdxAll) const;
    fpm requestedOfType(int32_t runningIdxAll) const;
    fpm producedOfType(int32_t runningIdxAll) const;
    // The same for all 256 types, into the host's arrays of 256.
    void copyTypeFigures(int32_t* enabled, int32_t* disabled, int64_t* requested, int64_t* produced) const;

private:
    // A building type's figures; the grid keeps an entry for each type that ever had any
    // (a game uses a few of the 256), in type order, apart from the grid's head.
    struct TypeFigures {
        uint32_t type = 0;
        int32_t enabled = 0;
        int32_t disabled = 0;
        fpm permanentDemand = 0;
        // This tick's draws, without the booked demand (see bookedInRequests_).
        fpm requested = 0;
        fpm produced = 0;
    };
    // Where the type's entry stands or would be inserted.
    size_t slotOfType(size_t type) const;
    TypeFigures& figuresOf(size_t type);
    const TypeFigures* findFigures(size_t type) const;
    fpm requestsOf(const TypeFigures& figures) const {
        return figures.requested + (bookedInRequests_ ? figures.permanentDemand : 0);
    }
    // Zero-figure types hash as three folds of 0 each; the entries' figures in type order.
    uint64_t foldTypeFigures(uint64_t hash) const;
    // Before the booked demand changes: what the settlement added of it to the requests
    // of each type is written into the entries, and the total is summed anew.
    void beforeBookedDemandChanges();

    // What every tick's steps read of the grid comes first, on as few lines as it takes
    // (the grid starts a line): up to the transformer groups' map.
public:
    alignas(64) uint64_t id = 0;
    // 0 no energy, 1 below the demand, 2 demand met; of the last settlement.
    int32_t gridState = 0;

private:
    // The priority groups offered into since their last clear, by bit; a group outside it
    // has neither offers nor a total.
    uint16_t offeredGroups_ = 0;
    // Whether the entries' draws or production were written this tick.
    bool requestedByType_ = false;
    bool producedByType_ = false;
    // The settlement added the booked demand to the requests, by type as well: the
    // requests of a type read with its booked demand, until the next tick or a change of
    // the booked demand, which first writes it into the entries.
    bool bookedInRequests_ = false;
    // The booked demand of all types, summed anew at the settlement after a change.
    bool bookedSummed_ = false;
    fpm bookedTotal_ = 0;

public:
    // 0 to 10000, of the last settlement.
    fpm energySatisfactionLevel = 0;

    // --- this tick ---
    fpm energyAvailablePerTick = 0;
    fpm energyRequestedPerTick = 0;
    fpm energyDrawnPerTick = 0;
    fpm maxTotalProducerOutputPerTick_current = 0;
    fpm maxTotalProducerOutputPerTick_lastTick = 0;
    fpm energyProducedPerTick = 0;

    // --- batteries ---
    fpm battery_capacity_kj = 0;
    fpm battery_storedCharge_kj = 0;
    fpm battery_delta_kj = 0;
    fpm battery_appliedDelta_kj = 0;

    // One group per energy system its transformers touch; owned.
    std::map<uint64_t, TransformerGroup*> map_transformerGroupsByLvgId;

    // Asks for the lines every tick's steps read of the grid.
    void prefetchTickLines() const {
        const auto* line = reinterpret_cast<const char*>(this);
        const auto* end = reinterpret_cast<const char*>(&map_transformerGroupsByLvgId + 1);
        for (; line < end; line += 64) {
            prefetchLine(line);
        }
    }

    std::array<fpm, POWER_PRODUCER_PRIORITY_GROUP_COUNT> energyPerProducerPriorityGroup{};
    // Per priority group: producer id to its offer, after the settlement what is left.
    std::array<ProducerOffers, POWER_PRODUCER_PRIORITY_GROUP_COUNT> map_energyByProducerId;
    // Every member building's consumer by the building's id; not owned.
    std::map<uint64_t, PoleGridManager*> map_gridMgrs;
    // The members that are transformers; not owned.
    std::map<uint64_t, BuildableEntity*> map_transformers;

private:
    std::vector<TypeFigures> typeFigures_;
    // Where the last type looked up stands, tried first.
    mutable size_t lastFigures_ = 0;
    // The pool the grid was made in (the manager's at its construction), null for one
    // made on the heap.
    ObjectPool<PoleGridSlot>* pool_;
    static ObjectPool<PoleGridSlot>* currentPool();

    void feedTransformerGroups(fpm available);
    void supplyEnergySystems();
    void shortCircuit(TransformerGroup& group, uint64_t otherGridId);
};

// The room of one pole grid in the energy system manager's pool.
struct PoleGridSlot {
    alignas(PoleGrid) std::byte bytes[sizeof(PoleGrid)];
};
