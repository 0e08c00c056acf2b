#pragma once
// A world for the modular production buildings: a base of one column of eight blocks along
// z, with one node east of each block that takes any of the fixture's modules (each finds
// the base one block west), and module templates with an IO fluid box or none.
#include <cstdint>
#include <deque>
#include <vector>

#include "belts/ConveyorConnectionManager.h"
#include "belts/ConveyorItemNode.h"
#include "belts/LoaderInterfaces.h"

#include "entities/ModularEntityBase.h"
#include "entities/ModularEntityModule.h"
#include "exports/ModularExports.h"
#include "items/CharacterManager.h"
#include "tests/fluids/FluidTestSupport.h"

// A belt end that hands its items to a building's input connection, front first, as a
// belt whose front item has arrived.
class HandingBelt : public ILoaderInterface_Belt {
public:
    uint64_t getEntityId() const override { return 0; }
    BuildableEntity* getEntity() const override { return nullptr; }
    uint8_t getOrientationY() const override { return 0; }
    ConveyorItemNode* getConveyorItemNodeForPickUp(bool, int32_t&) override { return nullptr; }
    ConveyorItemNode* getMostForwardConveyorNodeForPickUp(int32_t&, int32_t&) override {
        if (items.empty()) {
            return nullptr;
        }
        front.itemTemplate = items.front();
        return &front;
    }
    void removeItemByIdx(int32_t) override { items.pop_front(); }
    bool tryAddItem(ItemTemplate*) override { return false; }
    bool tryAddItemAtEnd(ItemTemplate*) override { return false; }
    int32_t getConveyorSpeed() override { return 4; }
    void refreshLoaderModule() override {}

    std::deque<ItemTemplate*> items;
    ConveyorItemNode front;
};

class ModularProductionWorld : public FluidWorld {
protected:
    static constexpr uint64_t MODULAR_PRODUCTION_PLAYER = 0x6201;
    static constexpr int32_t BASE_LENGTH = 8;

    void SetUp() override {
        FluidWorld::SetUp();
        characterManager->createCharacter(MODULAR_PRODUCTION_PLAYER, "player");
        characterManager->setClientCharacter(MODULAR_PRODUCTION_PLAYER);
    }

    // A one-block module; with a box when boxKind is 1 (input) or 2 (output).
    BuildableObjectTemplate& moduleTemplate(uint64_t id, const char* identifier, int32_t boxKind = 0) {
        BuildableObjectTemplate& tmpl =
            modularTemplate(id, identifier, TypeCode::MODULAR_ENTITY_MODULE, {1, 1, 1}, ModularKind::MODULE);
        tmpl.typeSpecificData.modularBuildingData.attachProbeOffset = {-1, 0, 0};
        if (boxKind != 0) {
            tmpl.hasFluidBoxManager = true;
            addIOBox(tmpl, boxKind == 1, 100.0f, 600.0f, {});
        }
        modules.push_back(&tmpl);
        return tmpl;
    }

    // A one-block module with one belt connection, from (or to) the block east of it.
    BuildableObjectTemplate& beltModuleTemplate(uint64_t id, const char* identifier, bool isInput) {
        BuildableObjectTemplate& tmpl = moduleTemplate(id, identifier);
        tmpl.hasConveyorConnectionManager = true;
        tmpl.vec_conveyorConnections = {{{1, 0, 0}, {0, 0, 0}, isInput}};
        return tmpl;
    }
    static ConveyorConnectionData& connectionOfModule(ModularEntityModule& module) {
        return *module.ccm->vec_connectionData[0];
    }

    // The base template: every module of the fixture may attach at each node, up to eight.
    BuildableObjectTemplate& baseTemplate(uint64_t id, const char* identifier, int32_t typeCode) {
        BuildableObjectTemplate& tmpl =
            modularTemplate(id, identifier, typeCode, {1, 1, BASE_LENGTH}, ModularKind::BASE);
        auto& modular = tmpl.typeSpecificData.modularBuildingData;
        for (int32_t z = 0; z < BASE_LENGTH; ++z) {
            ModularConnectionNode node;
            for (const BuildableObjectTemplate* module : modules) {
                node.vec_entries.push_back({module->id, {1, 0, z}, 0});
            }
            modular.vec_connectionNodes.push_back(node);
        }
        for (BuildableObjectTemplate* module : modules) {
            modular.vec_moduleLimits.push_back({module->id, 0, BASE_LENGTH, module});
        }
        return tmpl;
    }

    template <typename T>
    static T& placeBase(BuildableObjectTemplate& tmpl, const Int3& at = {4, 20, 4}) {
        return *static_cast<T*>(createNew(tmpl, at, tmpl.size));
    }

    // A module at the base's node (its z offset), attached.
    static ModularEntityModule& attach(const ModularEntityBase& base, BuildableObjectTemplate& module, int32_t node) {
        auto* made = static_cast<ModularEntityModule*>(
            createNew(module, {base.aabb.x + 1, base.aabb.y, base.aabb.z + node}, {1, 1, 1},
                      static_cast<uint64_t>(node)));
        EXPECT_EQ(made->baseEntity, &base);
        return *made;
    }

    static IOFluidBox& boxOfModule(ModularEntityModule& module) { return ioBoxOf(&module, 0); }

    struct StateAnswer {
        uint8_t changed = 0;
        uint16_t code = 0;
        int32_t numbers[4] = {};
    };
    static StateAnswer setState(const BuildableEntity& entity, bool enable) {
        StateAnswer answer;
        answer.changed = modularEntityBase_setState(entity.id, enable ? 1 : 0, MODULAR_PRODUCTION_PLAYER,
                                                    &answer.code, &answer.numbers[0], &answer.numbers[1],
                                                    &answer.numbers[2], &answer.numbers[3]);
        return answer;
    }

    std::vector<BuildableObjectTemplate*> modules;
};
