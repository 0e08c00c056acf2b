#pragma once
// A logistics world with a transport drone port template (one dock, four items, one block
// a tick), parties with a landing place, and the building tick's order of ports and
// logistics tail.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "buildings/BuildingManager.h"
#include "buildings/ReservedArea.h"
#include "exports/BuildingManagerExports.h"
#include "exports/LogisticsExports.h"
#include "foundation/Callbacks.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "logistics/TransportDronePortEntity.h"
#include "templates/TemplateManager.h"
#include "tests/logistics/LogisticsTestSupport.h"

inline constexpr uint64_t DRONE_PORT_PLAYER = 0x5701;
inline const float DRONE_PORT_NO_ROTATION[4] = {0.0f, 0.0f, 0.0f, 1.0f};

inline std::vector<int32_t>& dronePortMessages() {
    static std::vector<int32_t> codes;
    return codes;
}

class DronePorts : public LogisticsWorld {
protected:
    void SetUp() override {
        LogisticsWorld::SetUp();
        dronePortMessages().clear();
        managedCallbacks.errorMessage = [](int32_t code) { dronePortMessages().push_back(code); };
        plate->flags |= ItemFlag::CONSTRUCTION_MATERIAL;
        plate->stackSize = 50;
        gear->stackSize = 50;
        templateManager->map_constructionMaterialItems[plate->id] = plate;
        portTemplate = &addTemplate(5620, "bot__test_drone_port");
        portTemplate->typeCode = BuildableTypeCode::TRANSPORT_DRONE_PORT;
        portTemplate->size = {1, 1, 1};
        portTemplate->itemTemplate = gear;
        // One block a tick, a quarter turn in two ticks.
        portTemplate->typeSpecificData.transportDronePortData = {7, {{0, 1, 0}}, 4, 40.0f, 60.0f, 2700.0f};
        blockerTemplate = &addTemplate(5621, "bot__test_blocker");
        blockerTemplate->typeCode = BuildableTypeCode::GENERIC;
        blockerTemplate->size = {1, 1, 1};
        blockerTemplate->itemTemplate = gear;
        characterManager->createCharacter(DRONE_PORT_PLAYER, "player");
        characterManager->setClientCharacter(DRONE_PORT_PLAYER);
    }
    void TearDown() override {
        managedCallbacks.errorMessage = nullptr;
        LogisticsWorld::TearDown();
    }

    static uint64_t placeAt(const BuildableObjectTemplate& tmpl, const Int3& p) {
        const int32_t position[3] = {p.x, p.y, p.z};
        return buildingManager_constructBuildableWrapper(position, tmpl.id, 0, 0, DRONE_PORT_NO_ROTATION, 0, 0, 0, 0,
                                                         0);
    }
    TransportDronePortEntity* placePort(const Int3& p = {4, 20, 4}) {
        const uint64_t id = placeAt(*portTemplate, p);
        auto* port = dynamic_cast<TransportDronePortEntity*>(buildingManager->getEntityById(id));
        if (port != nullptr) {
            ports.push_back(port);
        }
        return port;
    }
    // A party at (x, z) with one landing place a block above its floor: a short wait, a
    // glide upwards after the hand-over and one descent per ten ticks.
    LogisticsParty& landingParty(float x, float z) {
        LogisticsParty& made = party(x, z);
        made.lem.genericInteractionPoint = {x, 20.0f, z};
        LogisticsInteractionPoint point;
        point.interactionPosition = {x, 21.0f, z};
        point.postInteractionIdleTicks = 3;
        point.landingPermissionTimerTicks = 10;
        made.lem.vec_interactionPoints.push_back(point);
        made.lem.enablePostInteractionTransition(0, {x, 23.0f, z}, 4);
        return made;
    }

    // Ticks as the building tick runs them: the ports, then the logistics tail.
    void runTicks(int count) {
        for (int i = 0; i < count; ++i) {
            uint64_t hash = 0;
            for (TransportDronePortEntity* port : ports) {
                port->tickUpdate(tickNumber, &hash, nullptr);
            }
            assignmentTick();
            ++tickNumber;
        }
    }
    // Ticks until the condition holds; false when it never did within the limit.
    template <typename Condition>
    bool runUntil(Condition condition, int limit = 2000) {
        for (int i = 0; i < limit && !condition(); ++i) {
            runTicks(1);
        }
        return condition();
    }
    static TransportDronePortPollingData poll(uint64_t portId) {
        TransportDronePortPollingData record;
        std::fill(std::begin(record.header), std::end(record.header), 0xEE);
        EXPECT_TRUE(transportDronePortEntity_queryPollingData(portId, &record));
        return record;
    }
    static const TransportDroneEntity& droneOf(TransportDronePortEntity* port, size_t idx = 0) {
        return *port->vec_transportDrones.at(idx);
    }

    BuildableObjectTemplate* portTemplate = nullptr;
    BuildableObjectTemplate* blockerTemplate = nullptr;
    std::vector<TransportDronePortEntity*> ports;
    uint64_t tickNumber = 1;
};

