// The entity factory: the order in which a new building gets its parts, the pole grid,
// fuel containers, storages and logistics records it wires, the restore from a savegame
// record, and the content and records it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "belts/BeltPools.h"
#include "belts/ConveyorConnectionManager.h"
#include "buildings/BuildingManager.h"
#include "entities/BuildingRegistry.h"
#include "entities/StorageEntity.h"
#include "exports/EntityExports.h"
#include "fluids/BoilerEntity.h"
#include "fluids/FluidBoxManager.h"
#include "foundation/PluginManager.h"
#include "items/InventoryRegistry.h"
#include "logistics/LogisticsEntityManager.h"
#include "power/EnergySystemManager.h"
#include "power/LvgGeneratorEntity.h"
#include "power/PoleGrid.h"
#include "power/PowerConsumers.h"
#include "power/PowerPoleEntity.h"
#include "production/ProducerEntity.h"
#include "progression/SalesItemWarehouseEntity.h"
#include "support/LogCapture.h"
#include "templates/ElementTemplate.h"
#include "tests/entities/EntityTestSupport.h"
#include "world/ChunkLightInterface.h"

namespace {

using EntityFactoryTest = EntityWorld;

using namespace TypeCode;

// Copies the counters of all tags, so that comparing two snapshots also shows an id drawn under a
// tag the test did not expect.
std::vector<uint64_t> factoryIdCounters() {
    return std::vector<uint64_t>(std::begin(entityIdCounters), std::end(entityIdCounters));
}

// Puts the tag into the top byte and the serial into the 56 bits below: tag 0x2a with serial 1
// gives 0x2a00000000000001. A serial of 2^56 or more would run into the tag.
uint64_t idOf(uint8_t tag, uint64_t serial) {
    return (static_cast<uint64_t>(tag) << 56) | serial;
}

// The record of a building of the template with one box at (4, 20, 4).
BuildableEntityData recordOf(const BuildableObjectTemplate& tmpl, uint64_t id) {
    // The part lists such as vec_egm, vec_pgm and vec_lem stay empty here; a test that wants saved
    // part state adds the entries itself.
    BuildableEntityData record;
    record.id = id;
    // Position, size, then the far corner, which must agree with the other two: 4 + 1 = 5 and 20 +
    // 1 = 21. A test that moves the box has to change both ends.
    record.aabb.push_back(AABBData{4, 20, 4, 1, 1, 1, 5, 21, 5});
    record.buildableObjectTemplateId = tmpl.id;
    record.isEnabled = 1;
    return record;
}

// Watches the factory from inside by swapping in a producer class and two part creators that write
// down a step and then hand over to the library's own. The order follows from which parts each
// step already finds on the building.
TEST_F(EntityFactoryTest, ThePowerConsumerComesFirstThenLightsConnectionsFluidBoxesAndStruts) {
    BuildableObjectTemplate& tmpl = addTemplate(300, "bot__test_components");
    tmpl.typeCode = PRODUCER;
    tmpl.powerType = 2;
    tmpl.hasEnergyGridManager = true;
    tmpl.hasLightInterface = true;
    tmpl.hasConveyorConnectionManager = true;
    tmpl.hasFluidBoxManager = true;
    tmpl.hasStrutManager = true;
    // Each component, as it is made, notes which parts the building already has.
    static std::vector<std::string> steps;
    // Static because the creators registered below capture nothing and could not reach ordinary
    // locals.
    static PartClass libraryConnections;
    static PartClass libraryFluidBoxes;
    // Static storage outlives the test body, so steps left by an earlier run in the same process
    // have to go first.
    steps.clear();
    // Both library creators are fetched before the replacements are registered. Fetched later,
    // they would be the replacements, and each would call itself without end.
    libraryConnections = BuildingParts::findPartClass(PartKind::CONVEYOR_CONNECTIONS);
    libraryFluidBoxes = BuildingParts::findPartClass(PartKind::FLUID_BOXES);
    auto parts = [](const BuildableEntity& entity) {
        return fmt::format("light={} ccm={} fbm={} sm={}", entity.chunkLightInterface != nullptr, bool(entity.ccm),
                           bool(entity.fbm), bool(entity.sm));
    };
    // RecordingHolder is a local class, and its methods may use only static variables of the
    // function around them, hence this static copy of the lambda.
    static decltype(parts) describe = parts;
    // The producer's own manager, watched as it makes the consumer.
    class RecordingHolder final : public PowerConsumerHolder {
    public:
        // Keeps a reference to the producer's real manager, so the holder owns no consumer and
        // must not outlive the building.
        RecordingHolder(BuildableEntity* parent, PowerConsumerManager& manager)
            : PowerConsumerHolder(parent), library(manager) {}
        // Notes the step before the consumer exists, then lets the library's manager make and keep
        // it. That is why the test later finds the consumer in powerConsumerManager and not in the
        // recorder.
        PowerConsumerInterface* createPowerConsumer() override {
            steps.push_back("consumer " + describe(*parentEntity));
            return library.createPowerConsumer();
        }
        // The getters pass straight through, so code that asks the building for a consumer gets
        // the one the library's manager holds.
        EnergyGridConsumer* getEGM() override { return library.getEGM(); }
        PoleGridConsumer* getPGM() override { return library.getPGM(); }
        SolidFuelConsumer* getFMS() override { return library.getFMS(); }
        ElementalFuelConsumer* getFME() override { return library.getFME(); }
        bool hasPower() override { return library.hasPower(); }
        PowerConsumerManager& library;
    };
    class RecordingProducer final : public ProducerEntity {
    public:
        using ProducerEntity::ProducerEntity;
        // The factory reaches the consumer holder through this virtual call, which is where the
        // recorder slips in.
        PowerConsumerHolder* getPCM() override { return &recorder; }
        // powerConsumerManager belongs to the base class and is therefore constructed before this
        // member and destroyed after it, so the reference stays valid for the recorder's whole
        // life.
        RecordingHolder recorder{this, powerConsumerManager};
    };
    // Puts the library's producer class back when the test body ends, also when a failed ASSERT
    // returns early. The fixture restores the part classes in TearDown but not building classes,
    // so without this guard later tests would build recording producers.
    struct ProducerClassSwap {
        // The old class is copied into the member before the body registers the new one; the
        // destructor depends on that order.
        ProducerClassSwap() : library(*EntityFactory::findBuildingClass(PRODUCER)) {
            EntityFactory::registerBuildingClass(PRODUCER, buildingClassOf<RecordingProducer>());
        }
        ~ProducerClassSwap() { EntityFactory::registerBuildingClass(PRODUCER, library); }
        BuildingClass library;
    } swap;
    // The step is noted before the library creates the part, so a part never appears as present in
    // its own line.
    BuildingParts::registerPartClass(PartKind::CONVEYOR_CONNECTIONS, {[](BuildableEntity& parent) {
                                         steps.push_back("connections " + describe(parent));
                                         return libraryConnections.create(parent);
                                     }});
    BuildingParts::registerPartClass(PartKind::FLUID_BOXES, {[](BuildableEntity& parent) {
                                         steps.push_back("fluid boxes " + describe(parent));
                                         return libraryFluidBoxes.create(parent);
                                     }});

    auto* producer = static_cast<ProducerEntity*>(createNew(tmpl));
    ASSERT_NE(producer, nullptr);
    // Each line shows what was made before it: the consumer finds nothing, the connections find
    // the light interface, and the fluid boxes find the light interface and the connections.
    EXPECT_EQ(steps, (std::vector<std::string>{"consumer light=false ccm=false fbm=false sm=false",
                                               "connections light=true ccm=false fbm=false sm=false",
                                               "fluid boxes light=true ccm=true fbm=false sm=false"}));
    EXPECT_NE(producer->powerConsumerManager.powerConsumer, nullptr);
    ASSERT_NE(producer->chunkLightInterface, nullptr);
    EXPECT_EQ(producer->chunkLightInterface->owner, producer);
    // The strut manager was absent in all three steps and is present now, so it was made after the
    // fluid boxes were begun.
    EXPECT_TRUE(producer->sm);
    // The energy-grid consumer the manager holds knows its building.
    EXPECT_EQ(producer->getEGM()->parentEntity, producer);
    demolishAndDelete(producer);
}

// Builds one small building with three belt connections and can fill their output queues by hand,
// so that the tests can check both the placement of the connections and what their destruction
// does with waiting items.
class ConveyorConnections : public EntityFactoryTest {
protected:
    // A 2 x 1 x 1 building turned once at (10, 20, 10) with two outputs and one input.
    BuildableEntity* buildWithConnections() {
        BuildableObjectTemplate& tmpl = addTemplate(301, "bot__test_connections");
        tmpl.typeCode = COMPONENT_BASED;
        tmpl.hasConveyorConnectionManager = true;
        // Each entry gives the belt's cell, the building's cell next to it and whether it is an
        // input, all in the unturned frame of the template. The building covers x 0 and 1, so
        // belts at x -1 and 2 lie just outside its two ends.
        tmpl.vec_conveyorConnections = {{{-1, 0, 0}, {0, 0, 0}, false},
                                        {{2, 0, 0}, {1, 0, 0}, false},
                                        {{0, 0, 1}, {0, 0, 0}, true}};
        // The size is passed as it lies in the world: the 2 x 1 x 1 template turned once covers 1
        // x 1 x 2 cells, from z 10 to z 11.
        return EntityFactory::createNewEntity({10, 20, 10}, 1, Quaternion{}, {1, 1, 2}, &tmpl, 0, 0, 0);
    }

    // Puts count items into the output queue of connection i.
    void queueItems(BuildableEntity& entity, size_t i, int count) {
        for (int n = 0; n < count; ++n) {
            // The nodes come from the shared pool, which lets the tests see through freeCount
            // whether they were given back.
            ConveyorItemNode* node = beltPools->conveyorItemNodes.acquire();
            node->links = {};
            entity.ccm->vec_connectionData[i]->outputBeltQueueData.cll_itemNodes.addLast(node);
        }
    }
};

TEST_F(ConveyorConnections, AreBuiltFromTheTemplateInTheWorld) {
    BuildableEntity* entity = buildWithConnections();
    ASSERT_NE(entity, nullptr);
    const auto& connections = entity->ccm->vec_connectionData;
    ASSERT_EQ(connections.size(), 3u);
    for (size_t i = 0; i < connections.size(); ++i) {
        // The connections draw their serials in template order, starting at 1 because no other
        // connection was made before them in this test.
        EXPECT_EQ(connections[i]->id, idOf(EntityIdTag::MODULAR_CONVEYOR_CONNECTION, i + 1));
        EXPECT_EQ(connections[i]->outputBeltQueueData.slotLength, 90);
        EXPECT_EQ(connections[i]->outputBeltQueueData.slotsPerTick, -1);
        EXPECT_EQ(connections[i]->parentManager, entity->ccm.get());
    }
    // Turned once, the template's -x neighbour lies at world +z.
    EXPECT_EQ(connections[0]->conveyorPos, (Int3{10, 20, 12}));
    EXPECT_EQ(connections[0]->localConnectionPos, (Int3{10, 20, 11}));
    EXPECT_EQ(connections[0]->directionToBuilding, 1);
    EXPECT_EQ(connections[0]->outputDirection, 3);
    // By the same mapping the belt at template x = 2 lands on z = 10 + 1 - 2 = 9, at the other end
    // of the building. It faces the building from the opposite side, so its direction is 3 where
    // connection 0 has 1.
    EXPECT_EQ(connections[1]->conveyorPos, (Int3{10, 20, 9}));
    EXPECT_EQ(connections[1]->directionToBuilding, 3);
    EXPECT_EQ(connections[2]->isInput, 1);
    // The input's template cell (0, 0, 1) gives x = 10 + 1 = 11 and z = 10 + 1 - 0 = 11, beside
    // the building and not at one of its ends.
    EXPECT_EQ(connections[2]->conveyorPos, (Int3{11, 20, 11}));
    EXPECT_EQ(connections[2]->directionToBuilding, 2);
    demolishAndDelete(entity);
}

// Destroys a building with waiting items twice, first while the game runs and then with the exit
// flag set, and compares the log and the node pool before and after each delete.
TEST_F(ConveyorConnections, OutputsWithItemsWarnOnceEachAndReturnTheItemsUnlessTheGameExits) {
    // Queued after the demolition, which empties the queues itself.
    BuildableEntity* entity = buildWithConnections();
    ASSERT_NE(entity, nullptr);
    DemolitionFollowUp demolished;
    entity->demolish(nullptr, nullptr, demolished);
    queueItems(*entity, 0, 2);
    queueItems(*entity, 1, 1);
    // Read after queueing, when the three nodes have already left the pool, so any rise comes from
    // the delete alone.
    const uint32_t freeNodes = beltPools->conveyorItemNodes.freeCount();
    LogCapture log;
    delete entity;
    const std::string warning =
        "~ModularEntityConveyorConnectionManager(): outputBeltQueue.cll_itemNodes.nodeCount > 0 but gameExit is not "
        "called. (level 1)";
    // Three items wait in two queues and give two warnings: the count follows the outputs and not
    // the items.
    EXPECT_EQ(log.messages(), (std::vector<std::string>{warning, warning}));
    // All the nodes come back, 2 from output 0 and 1 from output 1.
    EXPECT_EQ(beltPools->conveyorItemNodes.freeCount(), freeNodes + 3);

    // At game exit the pools go anyway: nothing is logged and nothing returned.
    entity = buildWithConnections();
    queueItems(*entity, 1, 2);
    DemolitionFollowUp followUp;
    entity->demolish(nullptr, nullptr, followUp);
    // Drops the two warnings of the first half, which would otherwise fail the check for an empty
    // log.
    log.lines.clear();
    const uint32_t freeAtExit = beltPools->conveyorItemNodes.freeCount();
    // The flag is set around the delete alone, so the fixture's teardown runs with it cleared
    // again.
    pluginManager.gameExitCalled = true;
    delete entity;
    pluginManager.gameExitCalled = false;
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(beltPools->conveyorItemNodes.freeCount(), freeAtExit);
}

// Follows two storages from creation to deletion: the ids they draw, the registration of their
// inventories, and the exported lookup that hands an inventory's address to the host.
TEST_F(EntityFactoryTest, StoragesTakeTheStorageTagAndRegisterTheirInventoriesWhileTheyLive) {
    BuildableObjectTemplate& tmpl = addTemplate(302, "bot__test_storage");
    tmpl.typeCode = STORAGE;
    tmpl.typeSpecificData.storageData.slotCount = 12;
    const std::vector<uint64_t> before = factoryIdCounters();
    auto* first = static_cast<StorageEntity*>(createNew(tmpl));
    auto* second = static_cast<StorageEntity*>(createNew(tmpl, {6, 20, 4}));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->id, idOf(EntityIdTag::STORAGE, 1));
    EXPECT_EQ(second->id, idOf(EntityIdTag::STORAGE, 2));
    // Besides the storage tag only the inventory tag moved: each storage's inventory id.
    std::vector<uint64_t> expected = before;
    expected[EntityIdTag::STORAGE] += 2;
    expected[EntityIdTag::INVENTORY] += 2;
    // Comparing the whole array also proves that no other tag moved; checking the two expected
    // counters alone would miss a stray draw.
    EXPECT_EQ(factoryIdCounters(), expected);
    EXPECT_EQ(first->inventory.slotCount, 12u);
    EXPECT_EQ(entityIdTag(first->inventory.entityId), EntityIdTag::INVENTORY);
    EXPECT_EQ(inventoryRegistry->findInventory(first->inventory.entityId), &first->inventory);
    uint64_t inventoryId = 0;
    QuorInventory* inventory = nullptr;
    EXPECT_TRUE(first->getInventoryAccessors(0, &inventoryId, &inventory));
    EXPECT_EQ(inventory, &first->inventory);
    EXPECT_EQ(inventoryId, first->inventory.entityId);
    // A storage has a single inventory at index 0, so index 1 is answered with false.
    EXPECT_FALSE(first->getInventoryAccessors(1, &inventoryId, &inventory));

    // The host gets the inventory only for a pointer to a living storage.
    BuildableObjectTemplate& genericTemplate = addTemplate(303, "bot__test_generic");
    // A living building of another class, to show that being registered is not enough to get an
    // inventory address.
    genericTemplate.typeCode = GENERIC;
    BuildableEntity* generic = createNew(genericTemplate, {8, 20, 4});
    LogCapture log;
    // The exported function takes and returns addresses as 64-bit numbers, with 0 for no
    // inventory.
    EXPECT_EQ(NativeEntities_getStorageEntityInventoryPtr(reinterpret_cast<uint64_t>(first)),
              reinterpret_cast<uint64_t>(&first->inventory));
    EXPECT_EQ(NativeEntities_getStorageEntityInventoryPtr(reinterpret_cast<uint64_t>(generic)), 0u);
    EXPECT_EQ(NativeEntities_getStorageEntityInventoryPtr(0), 0u);
    // The three calls leave two lines, for the generic building and for address 0. The call for
    // the real storage logs nothing.
    EXPECT_EQ(log.lines.size(), 2u);

    // The inventory id and the address are copied now because first must not be read once it is
    // deleted.
    const uint64_t firstInventoryId = first->inventory.entityId;
    const uint64_t firstAddress = reinterpret_cast<uint64_t>(first);
    demolishAndDelete(first);
    EXPECT_EQ(inventoryRegistry->findInventory(firstInventoryId), nullptr);
    // The number still names the place where the storage was, but no living storage is there, so
    // the answer is 0.
    EXPECT_EQ(NativeEntities_getStorageEntityInventoryPtr(firstAddress), 0u);
    demolishAndDelete(second);
    demolishAndDelete(generic);
}

// Creates two poles and checks the links in both directions: the pole's manager knows its grid by
// pointer and id, and the grid lists the manager under the building's id.
TEST_F(EntityFactoryTest, APoleGridBuildingStartsAloneInANewGrid) {
    BuildableObjectTemplate& tmpl = addTemplate(304, "bot__test_pole");
    tmpl.typeCode = POWER_POLE;
    tmpl.hasPoleGridManager = true;
    auto* first = static_cast<PowerPoleEntity*>(createNew(tmpl));
    auto* second = static_cast<PowerPoleEntity*>(createNew(tmpl, {6, 20, 4}));
    ASSERT_NE(first, nullptr);
    PoleGridManager* consumer = first->getPGM();
    PoleGrid* grid = consumer->poleGrid.ptr;
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->id, idOf(EntityIdTag::POLE_GRID, 1));
    EXPECT_EQ(consumer->poleGrid.id, grid->id);
    EXPECT_EQ(consumer->owner.id, first->id);
    EXPECT_EQ(grid->map_gridMgrs, (std::map<uint64_t, PoleGridManager*>{{first->id, consumer}}));
    // The second pole stands only one free cell away and still gets a grid of its own, so creation
    // alone does not join neighbouring poles.
    EXPECT_EQ(second->getPGM()->poleGrid.id, idOf(EntityIdTag::POLE_GRID, 2));
    EXPECT_EQ(energySystemManager->map_poleGrids.size(), 2u);
    EXPECT_EQ(energySystemManager->map_poleGrids.at(grid->id), grid);

    // Its demolition takes the grid along.
    const uint64_t gridId = grid->id;
    demolishAndDelete(first);
    // Looked up by id and not by size, since the second pole's grid is still there. The grid has
    // to leave both the energy system's map and the global registry, or one of them would keep a
    // dangling pointer.
    EXPECT_EQ(energySystemManager->map_poleGrids.count(gridId), 0u);
    EXPECT_EQ(poleGridRegistry.count(gridId), 0u);
    demolishAndDelete(second);
}

// Builds a producer, a generator and two boilers and checks for each where its fuel manager is
// registered and how its slots or boxes are set up. All four stay alive until the end, where the
// containers must be empty again.
TEST_F(EntityFactoryTest, FuelBuildingsOfAConsumerManagerTickInTheFuelContainers) {
    BuildableObjectTemplate& solid = addTemplate(305, "bot__test_solid_fuel");
    solid.typeCode = PRODUCER;
    solid.powerType = 2;
    solid.hasFuelManagerSolid = true;
    auto* producer = static_cast<ProducerEntity*>(createNew(solid));
    ASSERT_NE(producer, nullptr);
    ASSERT_EQ(buildingManager->fuelManagersSolid.size(), 1u);
    // The container is keyed by the building's id, and an entry holds both the building and its
    // fuel manager.
    const auto* solidEntry = buildingManager->fuelManagersSolid.find(producer->id);
    ASSERT_NE(solidEntry, nullptr);
    EXPECT_EQ(solidEntry->entity, producer);
    EXPECT_EQ(solidEntry->manager, producer->getFMS());
    // The slots of a new solid-fuel manager: one stack of fuel; one stack of residue that
    // the player cannot fill.
    const FuelManagerSolid& fuel = *producer->getFMS();
    EXPECT_EQ(fuel.parentEntity, producer);
    EXPECT_EQ(fuel.itemBuffer_fuel.maxItemCount, -1);
    EXPECT_EQ(fuel.itemBuffer_fuel.lockedCategory, CategoryLockKind::SOLID_FUEL);
    EXPECT_EQ(fuel.itemBuffer_fuel.flags, 0);
    EXPECT_EQ(fuel.itemBuffer_residual.maxItemCount, -1);
    EXPECT_EQ(fuel.itemBuffer_residual.lockedCategory, 0);
    EXPECT_EQ(fuel.itemBuffer_residual.flags, ItemBufferSlotFlag::NO_PLAYER_INSERT);

    // A generator's own fuel manager is wired the same way but ticks with the generator.
    BuildableObjectTemplate& generatorTemplate = addTemplate(306, "bot__test_generator");
    generatorTemplate.typeCode = LVG_GENERATOR;
    generatorTemplate.powerType = 1;
    generatorTemplate.hasFuelManagerSolid = true;
    auto* generator = static_cast<LvgGeneratorEntity*>(createNew(generatorTemplate, {6, 20, 4}));
    // The container still has the producer's entry, so the lookup goes by the generator's id and
    // does not ask whether the container is empty.
    EXPECT_EQ(buildingManager->fuelManagersSolid.find(generator->id), nullptr);
    EXPECT_EQ(generator->getFMS()->itemBuffer_fuel.lockedCategory, CategoryLockKind::SOLID_FUEL);

    // An elemental fuel filters its fuel box to the fuel and its residual box to the residue.
    ElementTemplate residue;
    // These element templates are locals to which the boilers keep pointers, in lockedElement and
    // in the box filters, so they must live until the boilers are deleted at the end of the test.
    residue.id = 71;
    residue.runningIdx = 4;
    ElementTemplate oil;
    oil.id = 70;
    oil.runningIdx = 3;
    oil.residualElement = &residue;
    // Returns a reference into the template registry, so the caller can still change the boxes.
    // Those changes have to be made before createNew, which reads the finished template.
    auto elementalTemplate = [&oil](uint64_t id, const char* identifier) -> BuildableObjectTemplate& {
        BuildableObjectTemplate& made = addTemplate(id, identifier);
        made.typeCode = BOILER;
        made.powerType = 2;
        made.hasFuelManagerElemental = true;
        made.fixedFuelElement = &oil;
        made.hasFluidBoxManager = true;
        // The boiler's own input box.
        made.vec_fluidBoxes.resize(1);
        return made;
    };
    BuildableObjectTemplate& elemental = elementalTemplate(307, "bot__test_elemental_fuel");
    // Box 0 keeps its default role. With the fuel box at 1 and the residual box at 2, the checks
    // tell an assignment by role from one that simply takes the first boxes.
    elemental.vec_ioFluidBoxes.resize(3);
    elemental.vec_ioFluidBoxes[1].fuelRole = IOFluidBoxFuelRole::FUEL_INPUT;
    elemental.vec_ioFluidBoxes[2].fuelRole = IOFluidBoxFuelRole::RESIDUAL_OUTPUT;
    auto* boiler = static_cast<BoilerEntity*>(createNew(elemental, {8, 20, 4}));
    ASSERT_NE(boiler, nullptr);
    EXPECT_NE(buildingManager->fuelManagersElemental.find(boiler->id), nullptr);
    const FuelManagerElemental& fluidFuel = *boiler->getFME();
    const auto& boxes = boiler->fbm->vec_ioFluidBoxes;
    // The fuel manager points straight at elements of the fluid box manager's list, so that list
    // must not reallocate while the building lives.
    EXPECT_EQ(fluidFuel.fuelBox, &boxes[1]);
    EXPECT_EQ(fluidFuel.residualBox, &boxes[2]);
    EXPECT_EQ(fluidFuel.lockedElement, &oil);
    EXPECT_EQ(boxes[0].filter.element, nullptr);
    EXPECT_EQ(boxes[1].filter.element, &oil);
    // The residue is not named by the building template; it is reached through the fuel's
    // residualElement.
    EXPECT_EQ(boxes[2].filter.element, &residue);

    // Without a fuel box the template is logged and there is no filter to set.
    BuildableObjectTemplate& noFuelBox = elementalTemplate(308, "bot__test_no_fuel_box");
    // The only box has the default role, so the search for a fuel box finds nothing.
    noFuelBox.vec_ioFluidBoxes.resize(1);
    LogCapture log;
    auto* unconfigured = static_cast<BoilerEntity*>(createNew(noFuelBox, {10, 20, 4}));
    // The factory still returns a building: a template without a fuel box is reported but not
    // refused.
    ASSERT_NE(unconfigured, nullptr);
    EXPECT_EQ(log.messages(), std::vector<std::string>{
                                  "FuelManagerElemental::_assignFluidBoxPtrs: fluid box error, BOT is not correctly "
                                  "configured!"});
    EXPECT_EQ(unconfigured->getFME()->fuelBox, nullptr);
    EXPECT_EQ(unconfigured->fbm->vec_ioFluidBoxes[0].filter.element, nullptr);

    // The type of the list is spelled out because the four pointers have different classes, from
    // which the loop could not deduce one.
    for (BuildableEntity* entity : std::initializer_list<BuildableEntity*>{producer, generator, boiler, unconfigured}) {
        demolishAndDelete(entity);
    }
    // Each building took its own entry out as it went; an entry left behind would point to a
    // deleted building.
    EXPECT_TRUE(buildingManager->fuelManagersSolid.empty());
    EXPECT_TRUE(buildingManager->fuelManagersElemental.empty());
}

// Restores a producer from a record, then provokes the same id twice, once with the record itself
// and once with a counter set to hand out that id.
TEST_F(EntityFactoryTest, ARestoreKeepsItsIdAndSleepFlagsAndDrawsNoId) {
    BuildableObjectTemplate& tmpl = addTemplate(309, "bot__test_restore");
    tmpl.typeCode = PRODUCER;
    tmpl.simulationType = 2;
    tmpl.sleepStateMask = 1;
    // Serial 77 leaves room to set the counter just below it further down.
    BuildableEntityData record = recordOf(tmpl, idOf(EntityIdTag::PRODUCER, 77));
    record.isInSimulationIterationList = 1;
    record.runtimeSleepFlags = 5;
    const std::vector<uint64_t> before = factoryIdCounters();
    auto* restored = static_cast<ProducerEntity*>(EntityFactory::createEntityFromSavegame(record, PRODUCER));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->id, record.id);
    EXPECT_EQ(restored->isInSimulationIterationList, 1);
    // The saved value comes back whole and is not cut down to the template's mask of 1, which
    // would leave 5 & 1 = 1.
    EXPECT_EQ(restored->runtimeSleepFlags, 5);
    EXPECT_EQ(restored->currentState, -1);
    // A restore takes its id from the record and does not move the counter past it, so the
    // counters need to be restored separately or a later draw can hit a living building.
    EXPECT_EQ(factoryIdCounters(), before);
    EXPECT_EQ(restored->anchoredChunk->umap_buildableEntities.count(restored->id), 1u);

    LogCapture log;
    // The same id again, and a counter that lags behind the restored id: both refused.
    EXPECT_EQ(EntityFactory::createEntityFromSavegame(record, PRODUCER), nullptr);
    // The next draw gives 76 + 1 = 77, the serial of the restored producer.
    entityIdCounters[EntityIdTag::PRODUCER] = 76;
    EXPECT_EQ(createNew(tmpl), nullptr);
    // The refused building has used up its serial all the same, so the next attempt would move on
    // to 78.
    EXPECT_EQ(entityIdCounters[EntityIdTag::PRODUCER], 77u);
    const std::string duplicate = fmt::format("Entity with id{} already exists!", record.id);
    // The factory logs the message and returns null where constructing a second building directly
    // with the same id stops the process.
    EXPECT_EQ(log.messages(), (std::vector<std::string>{duplicate, duplicate}));
    // The entry still belongs to the restored building; neither refused attempt removed it.
    EXPECT_EQ(buildingRegistry.count(record.id), 1u);
    demolishAndDelete(restored);
}

// Sends four requests the factory has to turn down and checks that each returns null, and that
// together they leave the counters and the registry as they were.
TEST_F(EntityFactoryTest, RecordsAndTemplatesThatWouldStopTheProcessAreRefused) {
    BuildableObjectTemplate& tmpl = addTemplate(310, "bot__test_refused");
    tmpl.typeCode = GENERIC;
    LogCapture log;
    const std::vector<uint64_t> before = factoryIdCounters();
    const size_t buildings = buildingRegistry.size();

    BuildableEntityData noBox = recordOf(tmpl, idOf(EntityIdTag::GENERIC, 5));
    noBox.aabb.clear();
    EXPECT_EQ(EntityFactory::createEntityFromSavegame(noBox, GENERIC), nullptr);
    BuildableEntityData noTemplate = recordOf(tmpl, idOf(EntityIdTag::GENERIC, 6));
    // No template was added under 999, so the lookup by id fails.
    noTemplate.buildableObjectTemplateId = 999;
    EXPECT_EQ(EntityFactory::createEntityFromSavegame(noTemplate, GENERIC), nullptr);
    // A tilting template with further boxes.
    tmpl.canBeRotatedAroundXAxis = true;
    tmpl.vec_additionalAABBs.push_back(TemplateAABB{{1, 0, 0}, {1, 1, 1}});
    // The flag and the additional box are refused in combination; the template had neither when
    // the records above were tried.
    EXPECT_EQ(createNew(tmpl), nullptr);
    EXPECT_EQ(EntityFactory::createNewEntity({4, 20, 4}, 0, Quaternion{}, {1, 1, 1}, nullptr, 0, 0, 0), nullptr);

    // These refusals come before an id is drawn, unlike a duplicate id, which is noticed only
    // after the draw.
    EXPECT_EQ(factoryIdCounters(), before);
    EXPECT_EQ(buildingRegistry.size(), buildings);
    // Five lines for four refusals, in the order of the calls: the unknown template logs both the
    // failed lookup and the failed assertion.
    const std::vector<std::string> expected = {
        fmt::format("BuildableEntity:initFromSavegame: record {} has no box", noBox.id),
        "templateManager_getBuildableObjectTemplate: could not get bot 999 (level 1)",
        "quor_assert failed: buildableObjectTemplate != nullptr",
        "quor_assert failed: buildableObjectTemplate->canBeRotatedAroundXAxis == false",
        "EntityFactory::createNewEntity: missing template"};
    EXPECT_EQ(log.messages(), expected);
}

// Restores a generator and a pole from records without part entries, then the generator once more
// with them. The first pass shows the parts set up as for new buildings, the second that saved
// values replace that setup.
TEST_F(EntityFactoryTest, RecordsWithoutTheirPartEntriesAreLoggedAndWiredAsNewBuildings) {
    BuildableObjectTemplate& tmpl = addTemplate(311, "bot__test_missing_parts");
    tmpl.typeCode = LVG_GENERATOR;
    tmpl.hasEnergyGridManager = true;
    tmpl.hasFuelManagerSolid = true;
    BuildableObjectTemplate& poleTemplate = addTemplate(312, "bot__test_missing_pgm");
    poleTemplate.typeCode = POWER_POLE;
    poleTemplate.hasPoleGridManager = true;
    const BuildableEntityData generatorRecord = recordOf(tmpl, idOf(EntityIdTag::LVG_GENERATOR, 3));
    BuildableEntityData poleRecord = recordOf(poleTemplate, idOf(EntityIdTag::POWER_POLE, 4));
    // recordOf puts each box at (4, 20, 4), where the generator stands, so the pole's box is moved
    // to x 6 with its far corner at 7.
    poleRecord.aabb[0] = AABBData{6, 20, 4, 1, 1, 1, 7, 21, 5};

    LogCapture log;
    auto* generator =
        static_cast<LvgGeneratorEntity*>(EntityFactory::createEntityFromSavegame(generatorRecord, LVG_GENERATOR));
    auto* pole = static_cast<PowerPoleEntity*>(EntityFactory::createEntityFromSavegame(poleRecord, POWER_POLE));
    ASSERT_NE(generator, nullptr);
    ASSERT_NE(pole, nullptr);
    // A pattern held in a string variable cannot be checked by fmt at compile time, so its uses
    // below need fmt::runtime. The two gaps take the entity id and the name of the missing list.
    const std::string missing = "EntityFactory::createEntityFromSavegame: record of entity {} has no {} entry";
    // One line for each missing list, the energy grid before the fuel manager, and nothing for
    // parts the template does not ask for.
    EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                  fmt::format(fmt::runtime(missing), generator->id, "vec_egm"),
                                  fmt::format(fmt::runtime(missing), generator->id, "vec_fuelManagerSolid"),
                                  fmt::format(fmt::runtime(missing), pole->id, "vec_pgm")}));
    EXPECT_EQ(generator->getEGM()->parentEntity, generator);
    EXPECT_EQ(generator->getFMS()->itemBuffer_fuel.lockedCategory, CategoryLockKind::SOLID_FUEL);
    // The pole hashes through its grid: without a saved one it has one of its own.
    EXPECT_NE(pole->getPGM()->poleGrid.ptr, nullptr);
    EXPECT_EQ(pole->getPGM()->poleGrid.ptr->map_gridMgrs.count(pole->id), 1u);
    demolishAndDelete(generator);
    demolishAndDelete(pole);

    // With their entries the parts take their saved state.
    BuildableEntityData saved = generatorRecord;
    // The values are given by position. The two demands differ, 40 and 50, so that exchanging them
    // on the way would show in the checks below.
    saved.vec_egm.push_back(EnergyGridManagerData{0, true, 1, 40, 50, true});
    FuelManagerSolidData fuel;
    fuel.preGeneratedKJ_fpm = 1200;
    fuel.energySatisfactionLevel = 10000;
    saved.vec_fuelManagerSolid.push_back(fuel);
    log.lines.clear();
    // The record has the same id as the first generator, which is possible only because that one
    // was deleted above; otherwise the factory would refuse it as a duplicate.
    generator = static_cast<LvgGeneratorEntity*>(EntityFactory::createEntityFromSavegame(saved, LVG_GENERATOR));
    EXPECT_TRUE(log.lines.empty());
    const EnergyGridManager& grid = *generator->getEGM();
    EXPECT_EQ(grid.parentEntity, generator);
    EXPECT_EQ(grid.nativeEnergySystemState, 1);
    EXPECT_EQ(grid.isRegisteredAtNativeEnergySystem, 1);
    EXPECT_EQ(grid.nativeEnergySystem_permanentDemand_kjPerTick_fpm, 40);
    EXPECT_EQ(grid.desiredPermanentDemand_kjPerTick_fpm, 50);
    EXPECT_EQ(grid.hasGridConnection, 1);
    EXPECT_EQ(generator->getFMS()->preGeneratedKJ_fpm, 1200);
    EXPECT_EQ(generator->getFMS()->energySatisfactionLevel, 10000);
    demolishAndDelete(generator);
}

// The warning comes once per process.
using EntityFactoryOwnProcess = EntityWorld;

// Compares where the interaction point comes from in three cases: a new building, a record without
// a logistics entry and a record with one. The log check holds only if nothing earlier in the same
// process has already used up the warning.
TEST_F(EntityFactoryOwnProcess, LogisticsRecordsTakeTheBoxCentreOrTheirSavedPointAndAMissingOneWarnsOnce) {
    BuildableObjectTemplate& tmpl = addTemplate(313, "bot__test_warehouse");
    tmpl.typeCode = SALES_ITEM_WAREHOUSE;
    auto* fresh = static_cast<SalesItemWarehouseEntity*>(createNew(tmpl, {4, 20, 4}, {3, 2, 4}));
    ASSERT_NE(fresh, nullptr);
    // The centre is the position plus half the size: 4 + 3 / 2 = 5.5, 20 + 2 / 2 = 21 and 4 + 4 /
    // 2 = 6.
    EXPECT_EQ(fresh->getLEM()->genericInteractionPoint, (Float3{5.5f, 21.0f, 6.0f}));

    LogCapture log;
    BuildableEntityData record = recordOf(tmpl, idOf(EntityIdTag::SALES_ITEM_WAREHOUSE, 20));
    auto* first = static_cast<SalesItemWarehouseEntity*>(
        EntityFactory::createEntityFromSavegame(record, SALES_ITEM_WAREHOUSE));
    // The record is used again for a second building, so it needs a new id and a free place while
    // the first one is alive.
    record.id = idOf(EntityIdTag::SALES_ITEM_WAREHOUSE, 21);
    record.aabb[0] = AABBData{8, 20, 4, 1, 1, 1, 9, 21, 5};
    auto* second = static_cast<SalesItemWarehouseEntity*>(
        EntityFactory::createEntityFromSavegame(record, SALES_ITEM_WAREHOUSE));
    // Both records lack the entry, but only the first of them is logged.
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"Logistic Entity Manager save data unavailable. Skipping LEM Load. (level 1)"});
    EXPECT_EQ(first->getLEM()->genericInteractionPoint, (Float3{4.5f, 20.5f, 4.5f}));
    // The second gets its own box centre, 8 + 0.5 on x, although no warning was logged for it.
    EXPECT_EQ(second->getLEM()->genericInteractionPoint, (Float3{8.5f, 20.5f, 4.5f}));

    record.id = idOf(EntityIdTag::SALES_ITEM_WAREHOUSE, 22);
    record.aabb[0] = AABBData{12, 20, 4, 1, 1, 1, 13, 21, 5};
    // The saved point lies far from the box, whose centre would be (12.5, 20.5, 4.5), so the check
    // can tell a loaded point from a computed one.
    record.vec_lem.push_back(LogisticsEntityManagerData{{1.0f, 2.0f, 3.0f}, 40.0f, 2, {}, {}, {}, {}, {}});
    auto* saved = static_cast<SalesItemWarehouseEntity*>(
        EntityFactory::createEntityFromSavegame(record, SALES_ITEM_WAREHOUSE));
    EXPECT_EQ(saved->getLEM()->genericInteractionPoint, (Float3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(saved->getLEM()->interactionPointAssignmentDistance, 40.0f);
    EXPECT_EQ(saved->getLEM()->nextAssignedInteractionPoint, 2);
    for (BuildableEntity* entity : {fresh, first, second, saved}) {
        demolishAndDelete(entity);
    }
}

}  // namespace
