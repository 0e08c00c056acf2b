// Construction drone ports: the debt paid docked before a site is taken, the choice of a
// site, the progress a tick adds within the budget and the delivered material, the finish
// in the event-level pass and the way home, the patience with a stalled site, demolition
// and disabling, and the exports with bad input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/HashFold.h"
#include "tests/logistics/ConstructionDroneTestSupport.h"

namespace {

using UiState = ConstructionDronePortEntity::UiState;

// Log lines that start with the text, at any level.
size_t linesStarting(const LogCapture& log, const std::string& text) {
    size_t n = 0;
    for (const std::string& message : log.messages()) {
        n += message.rfind(text, 0) == 0 ? 1 : 0;
    }
    return n;
}

TEST_F(ConstructionDrones, ANewPortPaysItsFirstDebtDockedAndTakesOnlyASiteWithWorkForIt) {
    constructionPortTemplate->typeSpecificData.constructionDronePortData.portParam2 = 50000;
    ModularEntityBase* site = startedSite();
    ConstructionDronePortEntity* port = placeConstructionPort();
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->energySpentOnConstruction_kj_fpm, 50000);
    EXPECT_EQ(port->reservedAreaHeight, 256 - 21);
    EXPECT_EQ(port->constructionShipData.position, (Float3{4.5f, 21.0f, 4.5f}));
    EXPECT_TRUE(port->managedObject.isAssigned());

    // The first tick reserves the column; then 10000 a tick is paid back at full power.
    tickPort(port);
    ASSERT_NE(port->takeOffArea, nullptr);
    std::vector<fpm> debts;
    for (int i = 0; i < 5; ++i) {
        tickPort(port);
        EXPECT_EQ(port->constructionShipData.uiState, UiState::DOCKED_RECHARGING);
        debts.push_back(port->energySpentOnConstruction_kj_fpm);
    }
    EXPECT_EQ(debts, (std::vector<fpm>{40000, 30000, 20000, 10000, 0}));
    // Nothing delivered: no work, the next search in 300 ticks.
    EXPECT_EQ(port->constructionTarget, nullptr);
    EXPECT_EQ(port->idleTimerTicks, 300u);
    tickPort(port);
    EXPECT_EQ(port->constructionShipData.uiState, UiState::DOCKED_IDLE);

    // Delivered and built in but incomplete: still no work.
    site->lem_deliverItems(plate, 1);
    site->map_activeConstruction_materialData.at(plate->id).constructionProgress_fpm = 10000;
    port->idleTimerTicks = 0;
    tickPort(port);
    EXPECT_EQ(port->constructionTarget, nullptr);
    EXPECT_EQ(port->idleTimerTicks, 300u);

    // Material waiting to be built in: taken at the next search.
    site->lem_deliverItems(plate, 1);
    port->idleTimerTicks = 0;
    tickPort(port);
    EXPECT_EQ(port->constructionTarget, site);
    EXPECT_EQ(site->map_assignedConstructionDronePorts.count(port->id), 1u);
    EXPECT_FALSE(port->constructionShipData.isDockedAtHome);
    EXPECT_EQ(constructionDronePortEntity_queryConstructionTargetEntityId(port->id), site->id);
}

TEST_F(ConstructionDrones, TheDroneBuildsInMaterialOrderWithinItsBudgetAndTheFinishSendsItHome) {
    ModularEntityBase* site = startedSite();
    site->lem_deliverItems(plate, 1);
    site->lem_deliverItems(gear, 2);
    ConstructionDronePortEntity* port = placeConstructionPort();
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(tickPortUntil(port, [&] { return port->constructionTarget == site; }));
    tickPort(port);
    EXPECT_EQ(port->constructionShipData.uiState, UiState::FLYING_TO_SITE);
    ASSERT_TRUE(tickPortUntil(port, [&] { return port->constructionShipData.uiState == UiState::WORKING; }));
    // The first working tick: the plate's one item, then half a gear of the 1.5 budget.
    EXPECT_EQ(materialOf(site, plate).constructionProgress_fpm, 10000);
    EXPECT_EQ(materialOf(site, gear).constructionProgress_fpm, 5000);
    EXPECT_EQ(port->energySpentOnConstruction_kj_fpm, 30000);
    EXPECT_EQ(port->managedGO_additionalData01 & 6, 6);
    ConstructionDronePortPollingData record = pollPort(port->id);
    EXPECT_EQ(record.uiState, UiState::WORKING);
    EXPECT_EQ(record.targetId, site->id);
    EXPECT_EQ(record.flags, ConstructionDronePortEntity::POLL_TAKE_OFF_READY | ConstructionDronePortEntity::POLL_RUBBLE_REMOVED);
    EXPECT_FLOAT_EQ(record.materialProgress, 15000.0f / 60000.0f);
    EXPECT_EQ(record.dronePosition[0], 11.5f);
    EXPECT_EQ(record.dronePosition[1], 22.0f);

    // Never beyond what was delivered; a tick without progress still costs 1.
    tickPort(port);
    EXPECT_EQ(materialOf(site, gear).constructionProgress_fpm, 20000);
    EXPECT_EQ(port->energySpentOnConstruction_kj_fpm, 60000);
    tickPort(port);
    EXPECT_EQ(materialOf(site, plate).constructionProgress_fpm, 10000);
    EXPECT_EQ(port->constructionShipData.uiState, UiState::WAITING_FOR_MATERIAL);
    EXPECT_EQ(port->ticksWithoutProgress, 1u);
    EXPECT_EQ(port->energySpentOnConstruction_kj_fpm, 60001);

    // The rest delivered: built in, complete, flagged; the next event-level pass finishes.
    site->lem_deliverItems(plate, 3);
    tickPort(port);
    EXPECT_EQ(materialOf(site, plate).constructionProgress_fpm, 25000);
    EXPECT_FALSE(port->triggerFinishOnNextEventLevelActions);
    tickPort(port);
    EXPECT_EQ(materialOf(site, plate).constructionProgress_fpm, 40000);
    EXPECT_TRUE(port->triggerFinishOnNextEventLevelActions);
    EXPECT_EQ(site->mbState, 1);
    LogCapture log;
    tickPort(port);
    EXPECT_EQ(site->mbState, 0);
    EXPECT_EQ(site->map_connectedModules.at(carrierModule->id), 1);
    EXPECT_EQ(port->constructionTarget, nullptr);
    EXPECT_FALSE(port->triggerFinishOnNextEventLevelActions);
    EXPECT_TRUE(site->map_assignedConstructionDronePorts.empty());
    EXPECT_EQ(port->constructionShipData.uiState, UiState::FLYING_HOME);
    EXPECT_EQ(linesStarting(log, "ConstructionDronePortEntity::tickUpdate: triggerFinish"), 0u);

    // Home, then the debt paid back docked.
    ASSERT_TRUE(tickPortUntil(port, [&] { return port->constructionShipData.isDockedAtHome; }));
    EXPECT_EQ(port->constructionShipData.position, (Float3{4.5f, 21.0f, 4.5f}));
    tickPort(port);
    EXPECT_EQ(port->constructionShipData.uiState, UiState::DOCKED_RECHARGING);
    EXPECT_EQ(pollPort(port->id).flags & ConstructionDronePortEntity::POLL_DOCKED,
              ConstructionDronePortEntity::POLL_DOCKED);
}

TEST_F(ConstructionDrones, AStalledDroneLeavesItsSiteOnlyForASiteThatNoPortServes) {
    ModularEntityBase* site = startedSite();
    site->lem_deliverItems(plate, 1);
    ConstructionDronePortEntity* port = placeConstructionPort();
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(tickPortUntil(port, [&] { return port->constructionShipData.uiState == UiState::WAITING_FOR_MATERIAL; }));
    // 7200 ticks pass; the next restarts the count, and the link stays: no other site.
    port->ticksWithoutProgress = 7200;
    tickPort(port);
    EXPECT_EQ(port->ticksWithoutProgress, 0u);
    EXPECT_EQ(port->constructionTarget, site);

    ModularEntityBase* other = startedSite({10, 20, 20});
    other->lem_deliverItems(gear, 1);
    port->ticksWithoutProgress = 7200;
    tickPort(port);
    EXPECT_EQ(port->constructionTarget, nullptr);
    EXPECT_TRUE(site->map_assignedConstructionDronePorts.empty());
    // A debt of at most one item's energy lets it turn to the other site before it docks.
    port->energySpentOnConstruction_kj_fpm = 20000;
    tickPort(port);
    EXPECT_EQ(port->constructionTarget, other);
    EXPECT_FALSE(port->constructionShipData.isDockedAtHome);
}

TEST_F(ConstructionDrones, AwayTheDroneKeepsItsPortStandingAndDisablingUnlinksIt) {
    ModularEntityBase* site = startedSite();
    site->lem_deliverItems(plate, 1);
    ConstructionDronePortEntity* port = placeConstructionPort();
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(tickPortUntil(port, [&] { return port->constructionTarget == site; }));
    EXPECT_EQ(buildingManager_demolishBuildableWrapper(port->id, DRONE_PORT_PLAYER, 0, 1), 0);
    EXPECT_EQ(dronePortMessages(), (std::vector<int32_t>{2105}));

    port->setEnabled(false);
    EXPECT_EQ(port->constructionTarget, nullptr);
    EXPECT_TRUE(site->map_assignedConstructionDronePorts.empty());
    ASSERT_TRUE(tickPortUntil(port, [&] { return port->constructionShipData.isDockedAtHome; }));
    tickPort(port);
    EXPECT_EQ(port->constructionShipData.uiState, UiState::DOCKED_DISABLED);
    EXPECT_EQ(port->constructionTarget, nullptr);
    const uint64_t id = port->id;
    EXPECT_EQ(buildingManager_demolishBuildableWrapper(id, DRONE_PORT_PLAYER, 0, 1), 1);
    EXPECT_EQ(buildingManager->getEntityById(id), nullptr);
}

TEST_F(ConstructionDrones, PortExportsRefuseOtherIdsAndNullRecords) {
    ConstructionDronePortEntity* port = placeConstructionPort();
    ConstructionWarehouseEntity* warehouse = placeWarehouse();
    ASSERT_NE(port, nullptr);
    ASSERT_NE(warehouse, nullptr);
    LogCapture log;
    ConstructionDronePortPollingData record;
    record.uiState = 99;
    EXPECT_FALSE(constructionDronePortEntity_queryPollingData(warehouse->id, &record));
    EXPECT_FALSE(constructionDronePortEntity_queryPollingData(port->id + 1000, &record));
    EXPECT_FALSE(constructionDronePortEntity_queryPollingData(port->id, nullptr));
    EXPECT_EQ(record.uiState, 99);
    EXPECT_EQ(constructionDronePortEntity_queryConstructionTargetEntityId(warehouse->id), 0u);
    EXPECT_EQ(constructionDronePortEntity_queryConstructionTargetEntityId(0x4400000000000777ull), 0u);
    EXPECT_EQ(linesStarting(log, "error, id: 68/1911"), 1u);
    EXPECT_EQ(linesStarting(log, "constructionDronePortEntity_queryPollingData: entity "), 1u);
    EXPECT_EQ(linesStarting(log, "constructionDronePortEntity_queryConstructionTargetEntityId: entity "), 1u);
    // Without construction material a new port stays inert.
    templateManager->map_constructionMaterialItems.clear();
    templateManager->map_rubbleItems.clear();
    ConstructionDronePortEntity* inert = placeConstructionPort({20, 20, 20});
    ASSERT_NE(inert, nullptr);
    EXPECT_EQ(linesStarting(log, "ConstructionDronePortEntity::initializeNew: no construction material found!"), 1u);
    EXPECT_FALSE(inert->managedObject.isAssigned());
    EXPECT_EQ(inert->energySpentOnConstruction_kj_fpm, 0);
}

}  // namespace
