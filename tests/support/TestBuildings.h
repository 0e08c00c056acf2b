#pragma once
// Buildings of any template built directly, as the entity factory will build them, for
// the tests that need a building in a chunk, a tree or a registry. Building constructors
// look their chunk up, so the library must be running.
#include <cstdint>
#include <vector>

#include "entities/BuildableEntityWithLockstepUpdate.h"
#include "entities/InertBuildableEntity.h"
#include "templates/BuildableObjectTemplate.h"

// A template of a building without parts, for tests that need any building.
inline BuildableObjectTemplate& testBuildingTemplate() {
    static BuildableObjectTemplate tmpl = [] {
        BuildableObjectTemplate made;
        made.id = 4242;
        made.identifier = "test_building";
        made.name = "Test building";
        return made;
    }();
    return tmpl;
}

// A building of class T over the box (orientation 0, item mode 0).
template <typename T = InertBuildableEntity>
T makeTestBuilding(uint64_t id, const AABB& box, BuildableObjectTemplate& tmpl = testBuildingTemplate()) {
    return T(id, Int3{box.x, box.y, box.z}, 0, Quaternion{}, Int3{box.wx, box.wy, box.wz}, &tmpl, 0, 0);
}

// A lockstep building that records what its class-specific operations were asked.
class TestLockstepBuilding : public BuildableEntityWithLockstepUpdate {
public:
    using BuildableEntityWithLockstepUpdate::BuildableEntityWithLockstepUpdate;

    void onStateChange(bool enabled) override { stateChanges.push_back(enabled); }
    void initializeNew(uint64_t) override {}
    void initFromSavegame(const BuildableEntityData&) override {}
    uint64_t calculateHash_entitySpecific() override { return entitySpecificHash; }
    void onSurroundingsChanged() override { ++surroundingsChanges; }
    void onSurroundingsChanged_sendUpdates() override {}
    void tickUpdate(uint64_t tick, uint64_t*, LockstepHashData*) override { ticks.push_back(tick); }
    void onSimulationStateChanged(bool inSimulation) override { simulationChanges.push_back(inSimulation); }

    uint64_t entitySpecificHash = 0;
    std::vector<bool> stateChanges;
    std::vector<bool> simulationChanges;
    std::vector<uint64_t> ticks;
    int surroundingsChanges = 0;
};
