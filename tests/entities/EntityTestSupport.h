#pragma once
// A running library with two chunks (-1, 0) and (0, 0) and a fresh template registry, in
// which the entity tests build their buildings directly.
#include <memory>

#include "belts/ConveyorConnectionManager.h"
#include "entities/BuildingPart.h"
#include "entities/BuildingRegistrar.h"
#include "entities/EntityFactory.h"
#include "entities/WalkwayRailingRule.h"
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

// Type codes of the building classes the entity tests build through the factory.
namespace TypeCode {
constexpr int32_t PRODUCER = 1;
constexpr int32_t STORAGE = 3;
constexpr int32_t GENERIC = 8;
constexpr int32_t POWER_POLE = 17;
constexpr int32_t LVG_GENERATOR = 20;
constexpr int32_t MODULAR_ENTITY_MODULE = 36;
constexpr int32_t COMPONENT_BASED = 40;
constexpr int32_t TRAIN_LOADING_STATION = 42;
constexpr int32_t BOILER = 58;
constexpr int32_t SALES_ITEM_WAREHOUSE = 65;
constexpr int32_t GENERIC_MODULAR_BUILDING = 68;
}  // namespace TypeCode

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

// The library's registrar with single operations replaced: a test overrides those it
// watches and the rest reach the building manager as before.
class ForwardingRegistrar : public BuildingRegistrar {
public:
    ForwardingRegistrar() : library(BuildingRegistrar::active) {}

    void registerBuildableEntity(BuildableEntity* entity, bool fromSavegame) override {
        library->registerBuildableEntity(entity, fromSavegame);
    }
    void deRegisterBuildableEntity(BuildableEntity* entity) override { library->deRegisterBuildableEntity(entity); }
    void registerForSimulation(BuildableEntityWithLockstepUpdate* entity) override {
        library->registerForSimulation(entity);
    }
    void deRegisterFromSimulation(BuildableEntityWithLockstepUpdate* entity) override {
        library->deRegisterFromSimulation(entity);
    }
    void registerFuelManagerSolid(BuildableEntity* entity) override { library->registerFuelManagerSolid(entity); }
    void deRegisterFuelManagerSolid(uint64_t entityId) override { library->deRegisterFuelManagerSolid(entityId); }
    void registerFuelManagerElemental(BuildableEntity* entity) override {
        library->registerFuelManagerElemental(entity);
    }
    void deRegisterFuelManagerElemental(uint64_t entityId) override {
        library->deRegisterFuelManagerElemental(entityId);
    }
    bool demolishBuildable(BuildableEntity* entity, Character* character, QuorInventory* inventory,
                           bool notifyPlayer) override {
        return library->demolishBuildable(entity, character, inventory, notifyPlayer);
    }
    BuildableEntity* getEntityAtBlock(const Int3& block) override { return library->getEntityAtBlock(block); }
    void collectEntitiesInAABB(const AABB& box, std::map<uint64_t, BuildableEntity*>& found) override {
        library->collectEntitiesInAABB(box, found);
    }
    uint64_t reserveAreaForConfiguration(const AABB& box) override { return library->reserveAreaForConfiguration(box); }
    void releaseReservedAreaById(uint64_t areaId) override { library->releaseReservedAreaById(areaId); }
    bool reservedAreaExists(uint64_t areaId) const override { return library->reservedAreaExists(areaId); }
    void registerActiveConstructionSite(ModularEntityBase* site) override {
        library->registerActiveConstructionSite(site);
    }
    void deRegisterActiveConstructionSite(uint64_t siteId) override {
        library->deRegisterActiveConstructionSite(siteId);
    }
    bool modularBuildingsAreCheap() const override { return library->modularBuildingsAreCheap(); }
    uint8_t getOccupancyFlagsForAABB(const AABB& box, const std::set<uint64_t>* ignore) override {
        return library->getOccupancyFlagsForAABB(box, ignore);
    }
    BuildableEntity* constructModule(const Int3& position, BuildableObjectTemplate& tmpl, uint8_t orientationY,
                                     uint64_t additionalData01) override {
        return library->constructModule(position, tmpl, orientationY, additionalData01);
    }
    uint32_t registerManagedObject(uint64_t owner, int32_t kind, uint64_t ownerData,
                                   const Float3& position) override {
        return library->registerManagedObject(owner, kind, ownerData, position);
    }
    void deRegisterManagedObject(uint32_t handle) override { library->deRegisterManagedObject(handle); }

    BuildingRegistrar* library;
};

// What the entity model reaches up through, as the library installed it: tests replace
// the registrar, the railing rule or a part row, and every test ends with the library's own.
struct EntityModelLinks {
    static EntityModelLinks current() {
        EntityModelLinks links;
        links.registrar = BuildingRegistrar::active;
        links.railings = WalkwayRailingRule::active;
        for (size_t kind = 0; kind < PART_KIND_COUNT; ++kind) {
            links.partClasses[kind] = BuildingParts::findPartClass(static_cast<PartKind>(kind));
        }
        return links;
    }
    void restore() const {
        BuildingRegistrar::active = registrar;
        WalkwayRailingRule::active = railings;
        for (size_t kind = 0; kind < PART_KIND_COUNT; ++kind) {
            BuildingParts::registerPartClass(static_cast<PartKind>(kind), partClasses[kind]);
        }
    }

    BuildingRegistrar* registrar = nullptr;
    const WalkwayRailingRule* railings = nullptr;
    std::array<PartClass, PART_KIND_COUNT> partClasses{};
};

class EntityWorld : public ChunkWorld {
protected:
    void SetUp() override {
        ChunkWorld::SetUp();
        savedLinks = EntityModelLinks::current();
        westChunk = insertTestChunk(-1, 0);
        eastChunk = insertTestChunk(0, 0);
        templateManager_createForGameStart();
    }
    void TearDown() override {
        savedLinks.restore();
        ChunkWorld::TearDown();
    }

    static BuildableObjectTemplate& addTemplate(uint64_t id, const char* identifier) {
        auto made = std::make_unique<BuildableObjectTemplate>();
        made->id = id;
        made->identifier = identifier;
        made->name = identifier;
        return *templateManager->umap_buildableObjectTemplates.insertOrAssign(std::move(made));
    }

    // A template of a modular base or module (kind 1 or 2) of the size.
    static BuildableObjectTemplate& modularTemplate(uint64_t id, const char* identifier, int32_t typeCode,
                                                    const Int3& size, int32_t kind) {
        BuildableObjectTemplate& tmpl = addTemplate(id, identifier);
        tmpl.typeCode = typeCode;
        tmpl.size = size;
        tmpl.isModularBuilding = true;
        tmpl.typeSpecificData.modularBuildingData.modularKind = kind;
        return tmpl;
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

    EntityModelLinks savedLinks;
    chunk_t* westChunk = nullptr;
    chunk_t* eastChunk = nullptr;
};
