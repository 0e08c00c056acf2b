#pragma once
// A running library with the entity tests' chunks, two elements and a pipe template, in
// which the fluid tests place pipes through the building manager and machines with IO
// fluid boxes directly.
#include <memory>
#include <vector>

#include "buildings/BuildingManager.h"
#include "entities/EntityIdTags.h"
#include "fluids/FluidBoxManager.h"
#include "entities/parts/PowerConsumerManager.h"
#include "foundation/PluginManager.h"
#include "simulation/LockstepTick.h"
#include "templates/ElementTemplate.h"
#include "tests/entities/EntityTestSupport.h"

namespace FluidFlag = FluidDirectionFlag;

inline std::vector<uint32_t> allFluidFaces() {
    using namespace FluidDirectionFlag;
    return {X_POS, X_NEG, Y_POS, Y_NEG, Z_POS, Z_NEG};
}

// A consumer with the satisfaction the test sets, recording what is drawn.
class MeteredConsumer final : public PowerConsumerInterface {
public:
    uint8_t getPowerConsumerType() override { return PowerConsumerType::NO_POWER_DRAIN; }
    bool isPowered(bool* notFull) override {
        *notFull = satisfaction < QZ_FPM_BASE;
        return satisfaction > 0;
    }
    fpm getPowerSatisfactionFPM() override { return satisfaction; }
    void consumeEnergy(fpm kj, BuildableObjectTemplate*) override { drawn.push_back(kj); }
    void consumeEnergy(fpm kj) override { drawn.push_back(kj); }
    void setPermanentPowerDemand(fpm) override {}
    bool hasPower() override { return satisfaction > 0; }

    fpm satisfaction = QZ_FPM_BASE;
    std::vector<fpm> drawn;
};

// One call of iofbModificationCallback.
struct IOTransfer {
    int32_t ioFluidBoxIdx;
    ElementTemplate* element;
    float litres;

    bool operator==(const IOTransfer&) const = default;
};

// A machine whose IO boxes move at the share the test sets, and which records what its
// boxes tell it.
class FluidMachine : public TestLockstepBuilding {
public:
    using TestLockstepBuilding::TestLockstepBuilding;

    float iofb_getTransmissionSpeedModifierFPM(int32_t) override { return speedFactor; }
    void iofbModificationCallback(int32_t idx, ElementTemplate* element, float litres) override {
        transfers.push_back({idx, element, litres});
    }

    float speedFactor = 1.0f;
    std::vector<IOTransfer> transfers;
};

// Replaces the manager's consumer with a metered one and answers it.
inline MeteredConsumer* installMeter(PowerConsumerManager& manager) {
    auto consumer = std::make_unique<MeteredConsumer>();
    MeteredConsumer* installed = consumer.get();
    manager.powerConsumer = std::move(consumer);
    return installed;
}

class FluidWorld : public EntityWorld {
protected:
    static constexpr uint64_t WATER_ID = 801;
    static constexpr uint64_t OIL_ID = 802;

    void SetUp() override {
        EntityWorld::SetUp();
        water = &addElement(WATER_ID, "_base_water", 0);
        oil = &addElement(OIL_ID, "_base_oil", 1);
        pipe = &pipeTemplate(7101, "bot_pipe", 0);
    }
    void TearDown() override {
        for (BuildableEntity* machine : machines) {
            demolishAndDelete(machine);
        }
        machines.clear();
        EntityWorld::TearDown();
    }

    static ElementTemplate& addElement(uint64_t id, const char* identifier, int32_t runningIdx) {
        auto made = std::make_unique<ElementTemplate>();
        made->id = id;
        made->identifier = identifier;
        made->runningIdx = runningIdx;
        return *templateManager->umap_elementTemplates.insertOrAssign(std::move(made));
    }

    // A one-cell pipe of 100 litres with a connector of the group on each face given.
    static BuildableObjectTemplate& pipeTemplate(uint64_t id, const char* identifier, uint64_t pipeGroupId,
                                                 std::vector<uint32_t> faces = allFluidFaces()) {
        BuildableObjectTemplate& tmpl = addTemplate(id, identifier);
        tmpl.typeCode = BuildableTypeCode::PIPE;
        tmpl.size = {1, 1, 1};
        tmpl.hasFluidBoxManager = true;
        FluidBoxTemplate box{100.0f, {}};
        for (uint32_t face : faces) {
            box.vec_connectors.push_back({pipeGroupId, Int3{0, 0, 0}, face});
        }
        tmpl.vec_fluidBoxes.push_back(box);
        return tmpl;
    }

    // A template of a one-cell machine with fluid boxes enabled and no boxes yet.
    static BuildableObjectTemplate& machineTemplate(uint64_t id, const char* identifier) {
        BuildableObjectTemplate& tmpl = addTemplate(id, identifier);
        tmpl.typeCode = BuildableTypeCode::PRODUCER;
        tmpl.size = {1, 1, 1};
        tmpl.hasFluidBoxManager = true;
        return tmpl;
    }

    // An IO box entry of the template with connection points from the machine's cell into
    // each target cell (template-local), all of pipe group 0.
    static IOFluidBoxTemplate& addIOBox(BuildableObjectTemplate& tmpl, bool isInput, float capacity_l,
                                        float transferRate, std::vector<Int3> targets) {
        IOFluidBoxTemplate entry;
        entry.isInput = isInput;
        entry.capacity_l = capacity_l;
        entry.transferRate = transferRate;
        for (const Int3& target : targets) {
            entry.vec_connectors.push_back({Int3{0, 0, 0}, target, 0});
        }
        tmpl.vec_ioFluidBoxes.push_back(entry);
        return tmpl.vec_ioFluidBoxes.back();
    }

    // A pipe placed as the player places it: its surroundings refresh and link.
    static BuildableEntity* place(BuildableObjectTemplate& tmpl, Int3 p, uint8_t orientation = 0) {
        return buildingManager->constructBuildable(p, tmpl, 0, orientation, Quaternion{}, 0, 0);
    }

    // A machine of the template made, registered and its surroundings refreshed as the
    // factory and the construction do; the fixture demolishes it.
    FluidMachine& addMachine(BuildableObjectTemplate& tmpl, Int3 p) {
        auto machine = build<FluidMachine>(tmpl, EntityIdTag::PRODUCER, p, tmpl.size);
        machine->createComponents();
        machine->fbm->initializeNew();
        buildingManager->registerBuildableEntity(machine.get(), false);
        buildingManager->refreshEntitiesInAABB(machine->aabb.grownBy(3));
        machines.push_back(machine.get());
        return *machine.release();
    }

    static FluidBoxManager& boxesOf(BuildableEntity* entity) { return *entity->fbm.get(); }
    static FluidBox& boxOf(BuildableEntity* entity, size_t idx = 0) { return boxesOf(entity).vec_fluidBoxes[idx]; }
    static IOFluidBox& ioBoxOf(BuildableEntity* entity, size_t idx = 0) {
        return boxesOf(entity).vec_ioFluidBoxes[idx];
    }

    // Every manager hashes on every tick, and the desync record is kept.
    static void hashEveryManager() {
        pluginManager.desyncHashEnabled = true;
        pluginManager.desyncDetectionEnabled = true;
        pluginManager.hashAllEntitiesEveryTick = true;
    }

    ElementTemplate* water = nullptr;
    ElementTemplate* oil = nullptr;
    BuildableObjectTemplate* pipe = nullptr;
    std::vector<BuildableEntity*> machines;
};
