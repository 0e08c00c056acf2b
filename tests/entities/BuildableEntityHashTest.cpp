// The state hash against hand-folded vectors (h = rotate-right(h + v, 7) from 0;
// coordinates sign-extended, bytes zero-extended), and the tick-hash selection.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "entities/EntityIdTags.h"
#include "fluids/FluidBoxManager.h"
#include "foundation/PluginManager.h"
#include "power/BuildingPartChunkGroup.h"
#include "power/PoleGrid.h"
#include "power/PowerLine.h"
#include "tests/entities/EntityTestSupport.h"

namespace {

class BuildableEntityHash : public EntityWorld {
protected:
    void SetUp() override {
        EntityWorld::SetUp();
        tmpl = &addTemplate(4660, "bot__test_hash");
        tmpl->vec_additionalAABBs = {{{1, 0, 0}, {2, 1, 1}}};
    }

    // Id (0x11 << 56) | 1, item mode 7, turned once at (-3, 10, 5) with size (2, 3, 2): main
    // box (-3, 10, 5) to (-1, 13, 7), the further box (-3, 10, 4) to (-2, 11, 6).
    template <typename T = TestLockstepBuilding>
    std::unique_ptr<T> buildHashed(uint8_t orientationY = 1) {
        auto building = build<T>(*tmpl, EntityIdTag::GENERIC, {-3, 10, 5}, {2, 3, 2}, orientationY, 7);
        building->entitySpecificHash = 1000;
        return building;
    }

    BuildableObjectTemplate* tmpl = nullptr;
};

// fold(0, id, 7, -3, 10, 5, -1, 13, 7, 2, 3, 2, -3, 10, 4, -2, 11, 6, 1, 1, 2, 1, 4660).
constexpr uint64_t STATIC_HASH = 16122060610179595328ULL;
// fold(fold(STATIC_HASH, isEnabled 1), isMissingFoundation 0) + class part 1000.
constexpr uint64_t BASE_HASH = 17367990075535890481ULL;
// Then fold(fold(BASE_HASH, isInSimulationIterationList 0), runtimeSleepFlags 0).
constexpr uint64_t LOCKSTEP_HASH = 6973758181064379214ULL;

TEST_F(BuildableEntityHash, StaticAndStateHashesFoldTheirValuesInOrder) {
    auto building = buildHashed();
    ASSERT_EQ(building->id, (uint64_t{0x11} << 56) | 1);
    EXPECT_EQ(building->staticHash, STATIC_HASH);
    EXPECT_EQ(building->BuildableEntity::calculateHash(nullptr), BASE_HASH);
    EXPECT_EQ(building->calculateHash(nullptr), LOCKSTEP_HASH);

    // What the host sees but the simulation does not decide stays out of the hash.
    building->objectColor = {9, 9, 9};
    building->managedCreationData = 77;
    building->vec_intraBuildingWalkwayRailingFlags = {3};
    EXPECT_EQ(building->calculateHash(nullptr), LOCKSTEP_HASH);
    building->setEnabled(false);
    EXPECT_NE(building->BuildableEntity::calculateHash(nullptr), BASE_HASH);
    building->setEnabled(true);
    EXPECT_EQ(building->BuildableEntity::calculateHash(nullptr), BASE_HASH);
    // The enabled sleep bit is now set (whatever the simulation type): fold 1 in its place.
    EXPECT_EQ(building->calculateHash(nullptr), 7117873369140235086ULL);

    // A belt-connection component adds its own hash (77) by plain addition; a fluid-box
    // manager adds nothing.
    auto* connections = new RefundingConnections(building.get(), nullptr);
    connections->hash = 77;
    building->ccm.reset(connections);
    building->fbm.reset(new FluidBoxManager(building.get()));
    EXPECT_EQ(building->calculateHash(nullptr), 7204567661967117134ULL);

    auto turnedOtherwise = buildHashed(2);
    EXPECT_NE(turnedOtherwise->staticHash, building->staticHash);
}

TEST_F(BuildableEntityHash, PowerConsumersAddTheirOwnFolds) {
    tmpl->hasEnergyGridManager = true;
    tmpl->hasPoleGridManager = true;
    tmpl->hasFuelManagerElemental = true;
    auto building = buildHashed<PartsBuilding>();
    // The energy-grid consumer accumulates from d = rotate-right(id, 7): d = d + rotate-right(d
    // + v, 7) over 8606204 (no building part), 1, 1, 0xFFFFFFFE, 500, -700.
    EnergyGridManager& egm = building->egm;
    egm.parentEntity = building.get();
    egm.hasGridConnection = 1;
    egm.isRegisteredAtNativeEnergySystem = 1;
    egm.nativeEnergySystemState = -2;
    egm.nativeEnergySystem_permanentDemand_kjPerTick_fpm = 500;
    egm.desiredPermanentDemand_kjPerTick_fpm = -700;
    EXPECT_EQ(egm.calculateHash(), 3004009946493952395ULL);
    // The pole grid: fold(0, owner id, grid id, 30, 40), plus per line rotate-right(line id, 7)
    // + its block hashes 5 and 6, folded with both end ids.
    auto grid = std::make_unique<PoleGrid>(&building->pgm);
    ASSERT_EQ(grid->id, (uint64_t{0x1d} << 56) | 1);
    PoleGridManager& pgm = building->pgm;
    pgm.owner = BuildableEntityPtr(building.get());
    pgm.poleGrid = {grid->id, grid.get()};
    pgm.poleGrid_permanentDemand_kjPerTick_fpm = 30;
    pgm.desiredPermanentDemand_kjPerTick_fpm = 40;
    PowerLineData lineRecord;
    lineRecord.id = (uint64_t{0x1e} << 56) | 1;
    PowerLine line{lineRecord};
    line.firstEnd = building.get();
    line.secondEnd = building.get();
    line.vec_powerLineBlocks = {{1, {}, 5, 0}, {2, {}, 6, 0}};
    pgm.map_powerLines = {{line.id, &line}};
    EXPECT_EQ(pgm.calculateHash(), 5965675115889819648ULL);
    // Elemental fuel: fold(0, 11, 12, 13, 14, 15, 16).
    FuelManagerElemental& fme = building->fme;
    fme.preGeneratedKJ_fpm = 11;
    fme.lastBurntItemKJ_fpm = 12;
    fme.permanentDemand = 13;
    fme.tickDemand = 14;
    fme.energySatisfactionLevel = 15;
    fme.ticksSinceLastFilterLockRefresh = 16;
    EXPECT_EQ(fme.calculateHash(), 2322855552960430080ULL);
    // Solid fuel: fold(0, 1, 2, 3, 4, 5) + the fold of each slot's lock, item, maximum
    // (sign-extended), count, category and flags (an empty slot folds to 0).
    FuelManagerSolid& fms = building->fms;
    fms.preGeneratedKJ_fpm = 1;
    fms.lastBurnItemKJ_fpm = 2;
    fms.permanentDemand = 3;
    fms.tickDemand = 4;
    fms.energySatisfactionLevel = 5;
    ItemTemplate& fuel = addItem(501, "it__fuel");
    fms.itemBuffer_fuel = ItemBufferSlot{nullptr, &fuel, -1, 3, 1, 0, 7};
    EXPECT_EQ(fms.calculateHash(), 726258554700300288ULL);
    // The parts join the building's fold by plain addition.
    EXPECT_EQ(building->calculateHash(nullptr), 16641424023196065882ULL);

    LockstepHashData record;
    building->hashData_addEGM(&record);
    building->hashData_addLoaderInterface(&record);
    building->runtimeSleepFlags = 5;
    building->hashData_addSleepFlags(&record);
    building->hashData_addSimulationListFlag(&record);
    EXPECT_EQ(record.values[38], 1608735896541398595ULL);
    EXPECT_EQ(record.values[39], 0u);
    EXPECT_EQ(record.values[37], 0x0a00000000000000ULL);
    EXPECT_EQ(record.values[36], 0u);
    building->hashData_addEGM(nullptr);
    pgm.map_powerLines.clear();
}

TEST_F(BuildableEntityHash, OneBuildingInSixteenHashesPerTickAndEveryBuildingTicks) {
    pluginManager.desyncHashEnabled = true;
    pluginManager.desyncDetectionEnabled = true;
    pluginManager.hashAllEntitiesEveryTick = false;
    const uint64_t id = (uint64_t{0x11} << 56) | 0x13;
    TestLockstepBuilding building(id, {0, 0, 0}, 0, Quaternion{}, {1, 1, 1}, tmpl, 0, 0);
    std::vector<uint64_t> hashedTicks;
    for (uint64_t tick = 0; tick <= 40; ++tick) {
        lockstep_updateTickHashSelection(static_cast<uint32_t>(tick));
        uint64_t runningHash = 0;
        building.tickUpdateAndHash(tick, &runningHash, nullptr);
        if (runningHash != 0) {
            EXPECT_EQ(runningHash, building.calculateHash(nullptr));
            hashedTicks.push_back(tick);
        }
    }
    EXPECT_EQ(hashedTicks, (std::vector<uint64_t>{3, 19, 35}));
    EXPECT_EQ(building.ticks.size(), 41u);

    // Every building every tick, or none without desync hashing.
    pluginManager.hashAllEntitiesEveryTick = true;
    lockstep_updateTickHashSelection(4);
    uint64_t runningHash = 10;
    building.tickUpdateAndHash(4, &runningHash, nullptr);
    EXPECT_EQ(runningHash, 10 + building.calculateHash(nullptr));
    pluginManager.desyncDetectionEnabled = false;
    lockstep_updateTickHashSelection(3);
    runningHash = 0;
    building.tickUpdateAndHash(3, &runningHash, nullptr);
    EXPECT_EQ(runningHash, 0u);
}

}  // namespace
