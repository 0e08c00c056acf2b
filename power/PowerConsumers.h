#pragma once
#include <array>
#include <cstdint>

#include "entities/parts/PowerConsumerManager.h"
#include "foundation/Prefetch.h"
#include "power/EnergyGridManager.h"
#include "power/EnergySystemManager.h"
#include "power/FuelManagerElemental.h"
#include "power/FuelManagerSolid.h"
#include "power/PoleGridManager.h"

// Fills the part rows through which a power consumer manager makes its consumers.
void registerPowerConsumerClasses();

// A building class that holds its power consumer in a PowerConsumerManager: getPCM hands
// out the manager, and the first consumerSlots of getEGM, getPGM, getFMS and getFME (energy
// grid, pole grid, solid fuel, elemental fuel) answer the manager's consumer as that kind,
// with its cast warning when it is of another kind; the ones beyond keep their defaults
// (null after the base's log). A consumer's kind code tells its one class.
template <typename Base, int consumerSlots>
class WithPowerConsumerManager : public Base {
public:
    using Base::Base;

    PowerConsumerHolder* getPCM() override { return &powerConsumerManager; }
    // The consumer the tick asks for power, and the manager's line in the building.
    void prefetchTick() const override {
        Base::prefetchTick();
        prefetchLine(&powerConsumerManager);
        prefetchLine(powerConsumerManager.powerConsumer.get());
    }
    bool asksAheadForTick() const override { return true; }
    EnergyGridManager* getEGM() override { return static_cast<EnergyGridManager*>(powerConsumerManager.getEGM()); }
    PoleGridManager* getPGM() override {
        if constexpr (consumerSlots >= 2) {
            return static_cast<PoleGridManager*>(powerConsumerManager.getPGM());
        } else {
            return static_cast<PoleGridManager*>(Base::getPGM());
        }
    }
    FuelManagerSolid* getFMS() override {
        if constexpr (consumerSlots >= 3) {
            return static_cast<FuelManagerSolid*>(powerConsumerManager.getFMS());
        } else {
            return static_cast<FuelManagerSolid*>(Base::getFMS());
        }
    }
    FuelManagerElemental* getFME() override {
        if constexpr (consumerSlots >= 4) {
            return static_cast<FuelManagerElemental*>(powerConsumerManager.getFME());
        } else {
            return static_cast<FuelManagerElemental*>(Base::getFME());
        }
    }

    PowerConsumerManager powerConsumerManager{this};
};

struct FuelUpgradeData;

// What a building that reads its consumer's satisfaction every tick keeps of it, so that
// the read need not reach the consumer manager (a line of its own): where the level of the
// grid its consumer hangs on lies (a pole grid's or an energy system's; a zero without
// one), as it stood at the energy system manager's wiring stamp it was taken at (0: not yet
// taken). The stamp moves on with every change of a consumer's grid or system and whenever
// a consumer, grid or system goes, and never repeats: while it stands still, the level is
// the one the consumer would answer. Any other consumer answers from its own state: level
// stays null and the consumer itself is kept, once taken. A building's consumer is made
// with it, once (PowerConsumerManager::createPowerConsumer), and goes with it, so neither
// its kind nor its address changes while the building holds the link.
struct SatisfactionLink {
    const fpm* level = nullptr;
    PowerConsumerInterface* consumer = nullptr;
    uint64_t stamp = 0;
};
// The link taken anew at the stamp, and the satisfaction through it.
fpm relinkedSatisfaction(SatisfactionLink& link, PowerConsumerManager& manager, uint64_t stamp);
// The manager's consumer's satisfaction, through the link (taken anew when the stamp
// moved on). Only the simulation thread calls it.
inline fpm linkedSatisfaction(SatisfactionLink& link, PowerConsumerManager& manager) {
    // Without a manager nothing counts the changes: the consumer is asked every time.
    auto currentStamp = [] { return energySystemManager != nullptr ? energySystemManager->wiringStamp() : 0; };
    if (link.level == nullptr) {
        // A consumer of no grid, once taken, answers without the stamp.
        if (link.stamp == 0) {
            return relinkedSatisfaction(link, manager, currentStamp());
        }
        return link.consumer != nullptr ? link.consumer->getPowerSatisfactionFPM() : QZ_FPM_BASE;
    }
    const uint64_t stamp = currentStamp();
    if (link.stamp != stamp || stamp == 0) {
        return relinkedSatisfaction(link, manager, stamp);
    }
    return *link.level;
}

// The manager's consumer seen as a fuel manager, or null when it is of another kind.
FuelManagerSolid* solidFuelOf(PowerConsumerManager& manager);
FuelManagerElemental* elementalFuelOf(PowerConsumerManager& manager);
// The solid fuel's slot and its residue's (the item-buffer map's kinds 1 and 2), or none.
std::array<ItemBufferSlot*, 2> fuelSlotsOf(FuelManagerSolid* fuel);
// The 32-byte solid or elemental fuel block of a polling record; untouched without fuel.
void populateFuelPollingBlock(PowerConsumerManager& manager, uint8_t* block);
// An upgrade's fuel: captured from the old building's manager, restored into the new
// one's (first fuel and residual entries, energy, or the elemental block).
void captureFuelUpgradeData(PowerConsumerManager& manager, FuelUpgradeData& data);
void applyFuelUpgradeData(PowerConsumerManager& manager, FuelUpgradeData& data);
