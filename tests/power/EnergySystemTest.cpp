// The settlement of an energy system's offers against its requests, and the manager's
// two tick phases over the systems.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/LockstepHashData.h"
#include "foundation/PluginManager.h"
#include "support/LogCapture.h"
#include "tests/power/EnergyGridTestSupport.h"

namespace {

using EnergySystems = EnergyGridWorld;

// Checks how offered energy is spent against requested energy, first on one system driven by hand
// and then through the manager's two phases, and what a damaged savegame section leaves loaded.
// Placing building parts creates the systems for the settlement tests, which then read and write
// their fields directly. A tick has a fixed order: reset, offers, demand, settlement; offers left
// from an earlier round would distort the next one. Amounts are fixed-point with 10000 as one, so
// a satisfaction of 3333 means a third was covered.
constexpr fpm KJ = 10000;

struct Offer {
    uint64_t producerId;
    fpm kj;
    uint32_t group;
    // What is left of it after the settlement.
    fpm rest;
};

TEST_F(EnergySystems, SettlementDrawsTheHighestGroupFirstAndSharesWithinAGroup) {
    struct Case {
        const char* name;
        std::vector<Offer> offers;
        fpm request;
        // Set before the settlement as a pole grid would; -1 for none.
        fpm presetSatisfaction;
        uint8_t gridState;
        fpm satisfaction;
    };
    // In the second group case, 600 of the 900 kJ come from group 8, and the 300 left are half of
    // group 0's 600, so each producer there keeps 150. In the thirds case each gives 3333 of
    // 10000, which sums to 9999, yet the satisfaction must still read 10000. With 60 percent
    // already covered by a pole grid, only 400 of the 1000 kJ are drawn locally.
    const Case cases[] = {
        {"offers without requests", {{1, 600 * KJ, 0, 600 * KJ}}, 0, -1, 2, 10000},
        {"nothing offered, nothing asked", {}, 0, -1, 0, 0},
        {"nothing offered", {}, 500 * KJ, -1, 0, 0},
        {"group 8 whole, group 0 half each",
         {{1, 600 * KJ, 8, 0}, {2, 300 * KJ, 0, 150 * KJ}, {3, 300 * KJ, 0, 150 * KJ}},
         900 * KJ,
         -1,
         2,
         10000},
        {"a third each, the rounding loss covered",
         {{1, KJ, 4, 6667}, {2, KJ, 4, 6667}, {3, KJ, 4, 6667}},
         KJ,
         -1,
         2,
         10000},
        {"too little", {{1, 300 * KJ, 2, 0}}, 900 * KJ, -1, 1, 3333},
        {"a pole grid covered 60 percent", {{1, 1000 * KJ, 0, 600 * KJ}}, 1000 * KJ, 6000, 2, 10000},
        {"a pole grid covered all", {{1, 1000 * KJ, 0, 1000 * KJ}}, 1000 * KJ, 10000, 2, 10000},
    };
    EnergySystem& system = *systemOf(placePart({5, 20, 5}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One system serves all cases, so the reset has to clear the offers of the case before.
        system.resetForTick();
        for (const Offer& offer : c.offers) {
            system.addProducerEnergy(offer.producerId, offer.kj, offer.group);
        }
        // Written after the reset, which starts the sums over. The test books no permanent demand
        // on the part, so the next call leaves the request at this amount.
        system.energyRequestedPerTick = c.request;
        system.addPermanentDemand();
        if (c.presetSatisfaction >= 0) {
            system.energySatisfactionLevel = c.presetSatisfaction;
            system.gridState = c.presetSatisfaction >= 10000 ? 2 : 1;
        }
        system.postPowerConsumptionUpdate();
        EXPECT_EQ(system.gridState, c.gridState);
        EXPECT_EQ(system.gridState_previous, c.gridState);
        EXPECT_EQ(system.energySatisfactionLevel, c.satisfaction);
        for (const Offer& offer : c.offers) {
            // A producer that is drained completely must keep its entry with a rest of 0; at()
            // throws if the settlement erased it.
            EXPECT_EQ(system.map_energyByProducerId[offer.group].at(offer.producerId), offer.rest) << offer.producerId;
        }
    }
}

TEST_F(EnergySystems, AnOfferIntoAGroupBeyondTheNinthIsLoggedAndDropped) {
    EnergySystem& system = *systemOf(placePart({5, 20, 5}));
    system.resetForTick();
    LogCapture log;
    // Valid groups run from 0 to the count minus one, so the count itself is the first index out
    // of range. The assert only logs and execution goes on, hence the checks that neither total
    // has grown.
    system.addProducerEnergy(7, 100 * KJ, POWER_PRODUCER_PRIORITY_GROUP_COUNT);
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"quor_assert failed: priorityIdx < POWER_PRODUCER_PRIORITY_GROUP_COUNT"});
    EXPECT_EQ(system.energyAvailablePerTick, 0);
    EXPECT_EQ(system.maxTotalProducerOutputPerTick, 0);
}

TEST_F(EnergySystems, ThePhasesResetAddTheBookedDemandSettleAndHashTheSelectedSystems) {
    BuildingPartEntity* west = placePart({-3, 20, 5});
    BuildingPartEntity* east = placePart({5, 20, 5});
    EnergySystem& first = *systemOf(west);
    EnergySystem& second = *systemOf(east);
    // Demand booked on the chunk group under index 7 must reach both the system's total and its
    // per-type sum at the same index.
    east->chunkGroup->permanentEnergyDemand[7] = 40 * KJ;
    first.energySatisfactionLevel = 1234;
    first.energyRequestedPerTick = 99;

    const uint64_t savedMask = tickHashMask;
    const uint64_t savedValue = tickHashValue;
    const bool savedText = pluginManager.desyncDebugTextEnabled;
    // Mask 0 with value 0 selects both systems, so each contributes to the hash and to the debug
    // text.
    tickHashMask = 0;
    tickHashValue = 0;
    pluginManager.desyncDebugTextEnabled = true;
    pluginManager.energySystem_lvg_beforeBuildingUpdates.clear();
    LockstepHashData record;
    // A start other than 0 shows that the phase adds to the running hash and does not overwrite
    // it.
    uint64_t hash = 5;
    energySystemManager->lockstep_tickUpdate_beforeBuildingUpdates(&hash, &record);
    // The settled state stays for the consumers; the sums start over.
    EXPECT_EQ(first.energySatisfactionLevel, 1234);
    EXPECT_EQ(first.energyRequestedPerTick, 0);
    EXPECT_EQ(hash, 5 + first.calculateHash() + second.calculateHash());
    EXPECT_EQ(record[DesyncSlot::ENERGY_SYSTEMS_BEFORE_BUILDINGS], hash);
    std::string expectedText;
    first.dumpDesyncData(expectedText);
    second.dumpDesyncData(expectedText);
    EXPECT_EQ(pluginManager.energySystem_lvg_beforeBuildingUpdates, expectedText);
    EXPECT_EQ(expectedText.substr(0, expectedText.find('\n')), "[id:" + std::to_string(first.id) + ", gs:0, sat:1234, ");

    // Offered between the phases, after the reset. 100 kJ against the booked 40 give state 2,
    // while the first system, with neither offer nor demand, falls from 1234 to 0.
    second.addProducerEnergy(1, 100 * KJ, 3);
    const uint64_t beforeDemand = hash;
    energySystemManager->lockstep_tickUpdate_postPowerConsumption(&hash, &record);
    EXPECT_EQ(second.energyRequestedPerTick, 40 * KJ);
    EXPECT_EQ(second.energyRequestedPerBuildingType[7], 40 * KJ);
    EXPECT_EQ(second.gridState, 2);
    EXPECT_EQ(first.gridState, 0);
    EXPECT_EQ(first.energySatisfactionLevel, 0);
    EXPECT_EQ(hash, record[DesyncSlot::ENERGY_SYSTEMS_SETTLEMENT]);
    // The hashes are computed here from the settled state, so nothing may change either system
    // between the phase and this line.
    EXPECT_EQ(hash, record[DesyncSlot::ENERGY_SYSTEMS_DEMAND] + first.calculateHash() + second.calculateHash());
    EXPECT_NE(record[DesyncSlot::ENERGY_SYSTEMS_DEMAND], beforeDemand);

    tickHashMask = savedMask;
    tickHashValue = savedValue;
    pluginManager.desyncDebugTextEnabled = savedText;
    expectUnselectedPhasesKeepTheHash(hash);
}

TEST_F(EnergySystems, ADamagedSectionLoadsWhatItCanAndLogsTheRest) {
    const auto groupRecord = [](uint64_t id, std::vector<uint64_t> links) {
        BuildingPartChunkGroupData group;
        group.id = id;
        group.vec_connectedChunkGroups = std::move(links);
        return group;
    };
    EnergySystemManagerData section;
    // A link to a group no record holds; a system id seen twice; a group id seen twice,
    // which leaves its system without groups.
    section.vec_energySystems.push_back({901, 2, 2, 10000, {groupRecord(911, {912, 999}), groupRecord(912, {911})}});
    section.vec_energySystems.push_back({901, 0, 0, 0, {groupRecord(921, {})}});
    section.vec_energySystems.push_back({902, 0, 0, 0, {groupRecord(912, {})}});
    LogCapture log;
    energySystemManager->initFromSavegame(section);
    // The order shows that links are resolved after all records are read: the missing group 999
    // stands in the very first record but is reported last.
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{
                  "quor_assert failed: map_energySystems.find(energySystem->id) == map_energySystems.end()",
                  "quor_assert failed: _map_savegameLoad_chunkGroups.find(cg->id) == _map_savegameLoad_chunkGroups.end()",
                  "quor_assert failed: _map_savegameLoad_chunkGroups.find(cgId) != _map_savegameLoad_chunkGroups.end()"}));
    // Only 901 remains, with the state of its first record; 902 is dropped because its sole group,
    // 912, already belongs to 901.
    ASSERT_EQ(energySystemManager->map_energySystems.size(), 1u);
    const EnergySystem& system = *energySystemManager->map_energySystems.at(901);
    EXPECT_EQ(system.gridState, 2);
    ASSERT_EQ(system.map_buildingPartChunkGroups.size(), 2u);
    EXPECT_EQ(system.map_buildingPartChunkGroups.at(911)->map_connectedChunkGroups.size(), 1u);
    energySystemManager->finalizeSavegameLoad(section);
    EXPECT_TRUE(energySystemManager->_map_savegameLoad_chunkGroups.empty());
}

}  // namespace
