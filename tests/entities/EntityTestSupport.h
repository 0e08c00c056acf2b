#pragma once
// A running library with two chunks (-1, 0) and (0, 0) and a fresh template registry, in
// which the entity tests build their buildings directly.
#include <memory>

#include "belts/ConveyorConnectionManager.h"
#include "entities/BuildableEntityHooks.h"
#include "entities/EntityFactory.h"
#include "foundation/EntityRegistry.h"
#include "items/ItemSet.h"
#include "power/EnergyGridManager.h"
#include "power/FuelManagerElemental.h"
#include "power/FuelManagerSolid.h"
#include "power/PoleGridManager.h"
#include "support/TestBuildings.h"
#include "templates/ItemTemplate.h"
#include "templates/TemplateManager.h"
#include "tests/world/ChunkTestSupport.h"

// A lockstep building with every power consumer a template may ask for.
class PartsBuilding : public TestLockstepBuilding {
public:
    using TestLockstepBuilding::TestLockstepBuilding;

    EnergyGridManager* getEGM() override { return &egm; }
    PoleGridManager* getPGM() override { return &pgm; }
    FuelManagerSolid* getFMS() override { return &fms; }
    FuelManagerElemental* getFME() override { return &fme; }

    EnergyGridManager egm;
    PoleGridManager pgm;
    FuelManagerSolid fms;
    FuelManagerElemental fme;
};

// Belt connections that refund an item, hash to a set value and record their demolition.
class RefundingConnections : public ConveyorConnectionManager {
public:
    RefundingConnections(BuildableEntity* parent, ItemTemplate* refund)
        : ConveyorConnectionManager(parent), refundItem(refund) {}

    void populateDemolitionItems(ItemSet& items) override { ItemSets::addItem(items, refundItem, 2); }
    uint64_t calculateHash() override { return hash; }
    void buildableEntityDemolishCallback(Character*, QuorInventory*, DemolitionFollowUp& followUp,
                                         QuorInventory*) override {
        followUp.kind = 4;
        ++demolitions;
    }

    ItemTemplate* refundItem;
    uint64_t hash = 0;
    int demolitions = 0;
};

class EntityWorld : public ChunkWorld {
protected:
    void SetUp() override {
        ChunkWorld::SetUp();
        savedHooks = buildableEntityHooks;
        westChunk = insertTestChunk(-1, 0);
        eastChunk = insertTestChunk(0, 0);
        templateManager_createForGameStart();
    }
    void TearDown() override {
        buildableEntityHooks = savedHooks;
        ChunkWorld::TearDown();
    }

    static BuildableObjectTemplate& addTemplate(uint64_t id, const char* identifier) {
        auto made = std::make_unique<BuildableObjectTemplate>();
        made->id = id;
        made->identifier = identifier;
        made->name = identifier;
        return *templateManager->umap_buildableObjectTemplates.insertOrAssign(std::move(made));
    }

    static ItemTemplate& addItem(uint64_t id, const char* identifier) {
        auto made = std::make_unique<ItemTemplate>();
        made->id = id;
        made->identifier = identifier;
        return *templateManager->umap_itemTemplates.insertOrAssign(std::move(made));
    }

    // A new building of class T, as the factory constructs it.
    template <typename T = TestLockstepBuilding>
    static std::unique_ptr<T> build(BuildableObjectTemplate& tmpl, uint8_t tag, const Int3& position,
                                    const Int3& size, uint8_t orientationY = 0, int32_t itemMode = 0) {
        return std::make_unique<T>(makeEntityId(tag), position, orientationY, Quaternion{}, size, &tmpl, itemMode, 0);
    }

    // A new building of the template through the factory, its main box of the size at
    // the position.
    static BuildableEntity* createNew(BuildableObjectTemplate& tmpl, const Int3& position = {4, 20, 4},
                                      const Int3& size = {1, 1, 1}, uint64_t additionalData01 = 0) {
        return EntityFactory::createNewEntity(position, 0, Quaternion{}, size, &tmpl, 0, 0, additionalData01);
    }

    // The end of a building's life as the building manager gives it: demolition, then the
    // deleting destructor.
    static void demolishAndDelete(BuildableEntity* entity) {
        DemolitionFollowUp followUp;
        entity->demolish(nullptr, nullptr, followUp);
        delete entity;
    }

    // Tests replace single hooks; every test starts and ends with the library's own.
    BuildableEntityHooks savedHooks;
    chunk_t* westChunk = nullptr;
    chunk_t* eastChunk = nullptr;
};
