/*
 * Builds a small playable setup on top of the drone port fixture and gives the tests short helpers
 * to drive it. SetUp registers items and templates, the place helpers and startedSite turn those
 * templates into entities, and tickPort moves time on through the tick counter shared by the whole
 * fixture. A finish that a port flags in one tick is carried out by the event-level pass that
 * opens the next, so tests need one more tick to see it.
 */
#pragma once
// A logistics world with a construction drone port template (its drone flies one block a
// tick at height 22), a modular base whose one node takes a carrier module costing 4
// plates and 2 gears, a construction warehouse template on the world's top (no take-off
// column) and a rubble item that recycles into plates.
#include <gtest/gtest.h>

#include <cstdint>

#include "entities/ModularEntityBase.h"
#include "exports/ConstructionExports.h"
#include "exports/LockstepExports.h"
#include "exports/ModularExports.h"
#include "logistics/ConstructionDronePortEntity.h"
#include "logistics/ConstructionWarehouseEntity.h"
#include "tests/logistics/DronePortTestSupport.h"

class ConstructionDrones : public DronePorts {
protected:
    // The base SetUp must run first: gear, plate and the template manager are already used in the
    // lines right after it.
    void SetUp() override {
        DronePorts::SetUp();
        gear->flags |= ItemFlag::CONSTRUCTION_MATERIAL;
        templateManager->map_constructionMaterialItems[gear->id] = gear;
        plate->itemValue4 = 20;
        gear->itemValue4 = 20;
        rubble = &addItem(5630, "it__rubble");
        rubble->flags = ItemFlag::RUBBLE;
        rubble->stackSize = 50;
        rubble->itemValue4 = 10;
        rubble->rubble_recyclingResultTemplate = plate;
        templateManager->map_rubbleItems[rubble->id] = rubble;
        sand = &addItem(5631, "it__sand");
        sand->stackSize = 50;

        // Fixed-point values carry 10000 per unit. A full tick of 15000 progress at 20000 per item
        // adds 30000 to the debt, which three docked ticks at 10000 each pay back.
        constructionPortTemplate = &addTemplate(5632, "bot__test_construction_port");
        constructionPortTemplate->typeCode = BuildableTypeCode::CONSTRUCTION_DRONE_PORT;
        constructionPortTemplate->size = {1, 1, 1};
        constructionPortTemplate->itemTemplate = gear;
        constructionPortTemplate->simulationType = SimulationType::ALWAYS;
        constructionPortTemplate->powerType = POWER_TYPE_CONSUMER_MANAGER;
        // 1.5 items a tick, 2 kJ per item; no first debt; 1 kJ a tick paid back.
        constructionPortTemplate->typeSpecificData.constructionDronePortData = {
            15000, 7, 1.0f, 22.0f, 60.0f, 2700.0f, 0, 20000, 600000};

        warehouseTemplate = &addTemplate(5633, "bot__test_construction_warehouse");
        warehouseTemplate->typeCode = BuildableTypeCode::CONSTRUCTION_WAREHOUSE;
        warehouseTemplate->size = {1, 1, 1};
        warehouseTemplate->itemTemplate = gear;
        warehouseTemplate->simulationType = SimulationType::ALWAYS;
        warehouseTemplate->powerType = POWER_TYPE_CONSUMER_MANAGER;
        auto& stock = warehouseTemplate->typeSpecificData.constructionWarehouseData;
        stock.warehouseValue = 5;
        stock.powerPerSecond_kj_fpm = 600000;
        stock.vec_interactionPoints.push_back({{0, 1, 0}, 350.0f, {0, 2, 0}, 2});

        // Created before the site template, whose node and module limit both need this module's
        // id.
        carrierModule = &modularTemplate(5634, "bot__test_carrier_module", BuildableTypeCode::MODULAR_ENTITY_MODULE,
                                         {1, 1, 1}, ModularKind::MODULE);
        auto& module = carrierModule->typeSpecificData.modularBuildingData;
        // One cell back from the node at x 3 is x 2, the last cell of the 3-wide base, so the
        // module touches its base.
        module.attachProbeOffset = {-1, 0, 0};
        module.objectKind = 40;
        // Six items make 60000 of total progress, the divisor behind the polled ratio: 15000 built
        // in reads as 0.25.
        module.vec_itemCosts = {{plate->id, plate, 4}, {gear->id, gear, 2}};
        carrierModule->itemTemplate = plate;
        siteTemplate = &modularTemplate(5635, "bot__test_site", BuildableTypeCode::GENERIC_MODULAR_BUILDING, {3, 1, 3},
                                        ModularKind::BASE);
        auto& base = siteTemplate->typeSpecificData.modularBuildingData;
        base.vec_connectionNodes.push_back({{{carrierModule->id, {3, 0, 0}, 0}}});
        base.vec_moduleLimits = {{carrierModule->id, 0, 1, carrierModule}};
        base.objectKind = 41;
        siteTemplate->itemTemplate = plate;
    }

    // Gives null when the placed id does not lead to a construction drone port, so tests assert on
    // the result before using it.
    ConstructionDronePortEntity* placeConstructionPort(const Int3& at = {4, 20, 4}) {
        return dynamic_cast<ConstructionDronePortEntity*>(
            buildingManager->getEntityById(placeAt(*constructionPortTemplate, at)));
    }
    // The world is 256 high, so at y 255 nothing is left above a building one block tall.
    ConstructionWarehouseEntity* placeWarehouse(const Int3& at = {8, 255, 8}) {
        return dynamic_cast<ConstructionWarehouseEntity*>(buildingManager->getEntityById(placeAt(*warehouseTemplate, at)));
    }
    // A site whose construction (the carrier module at its node) has started, nothing
    // delivered yet.
    ModularEntityBase* startedSite(const Int3& at = {10, 20, 4}) {
        // The cast is unchecked and relies on the site template creating a modular base; the size
        // passed must match the template's.
        auto* site = static_cast<ModularEntityBase*>(createNew(*siteTemplate, at, {3, 1, 3}));
        // The 2 is the number of entries pushed next, and start comes only after both.
        modularEntityBase_initPushConstructionModeData(site->id, 2);
        modularEntityBase_pushConstructionModeData(site->id, 2, 1, siteTemplate->id, 0, 0);
        modularEntityBase_pushConstructionModeData(site->id, 2, 2, carrierModule->id, 1, 0);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(modularEntityBase_startConstruction(site->id), 1u);
        return site;
    }
    // Throws if the item is not a material of the site's running construction.
    static const ConstructionProgressData& materialOf(ModularEntityBase* site, const ItemTemplate* item) {
        return site->map_activeConstruction_materialData.at(item->id);
    }

    // One tick of the port as the tick runs it: the event-level pass, then the port.
    void tickPort(ConstructionDronePortEntity* port, int count = 1) {
        for (int i = 0; i < count; ++i) {
            uint64_t out = 0;
            // Both calls see the same tick number; it goes up only with the port's update.
            lockstepTickUpdate_eventLevelActions(tickNumber, &out);
            uint64_t hash = 0;
            port->tickUpdate(tickNumber++, &hash, nullptr);
        }
    }
    // The condition is tested before each tick, so one that already holds costs no tick and the
    // port stops in the first state that meets it. After the limit it returns false instead of
    // looping on.
    template <typename Condition>
    bool tickPortUntil(ConstructionDronePortEntity* port, Condition condition, int limit = 1000) {
        for (int i = 0; i < limit && !condition(); ++i) {
            tickPort(port);
        }
        return condition();
    }
    static ConstructionDronePortPollingData pollPort(uint64_t id) {
        ConstructionDronePortPollingData record;
        EXPECT_TRUE(constructionDronePortEntity_queryPollingData(id, &record));
        return record;
    }

    // Tests may change these templates between SetUp and placement, for example to give a new port
    // a first debt.
    ItemTemplate* rubble = nullptr;
    ItemTemplate* sand = nullptr;
    BuildableObjectTemplate* constructionPortTemplate = nullptr;
    BuildableObjectTemplate* warehouseTemplate = nullptr;
    BuildableObjectTemplate* carrierModule = nullptr;
    BuildableObjectTemplate* siteTemplate = nullptr;
};
