// Loaders placed and demolished as construction and demolition do it: their connections to
// a building and a conveyor, their pace and sleep, the panel events, the building sides
// they meet (the storage in full, the other classes' rows), the belt side's windows, the
// savegame binding and the exports.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "belts/ConveyorBalancerEntity.h"
#include "belts/ConveyorConnectionManager.h"
#include "belts/LoaderEntity.h"
#include "entities/StorageEntity.h"
#include "exports/BeltExports.h"
#include "items/CharacterManager.h"
#include "logistics/ConstructionWarehouseEntity.h"
#include "power/EnergySystemManager.h"
#include "production/DroneMinerEntity.h"
#include "production/ProducerEntity.h"
#include "progression/ResearchEntity.h"
#include "transport/MinecartDepotEntity.h"
#include "tests/belts/BeltTestSupport.h"
#include "tests/power/EnergyGridTestSupport.h"

namespace {

constexpr uint64_t LOADER_PLAYER = 0x7001;
// The direction a placement gives a loader (its additionalData01).
constexpr uint64_t LOADER_INPUT = 0;
constexpr uint64_t AUTOMATIC = 1;
constexpr uint64_t LOADER_OUTPUT = 2;

// One loader panel event.
struct Panel {
    uint64_t loaderId;
    uint64_t filterItemId;
    uint8_t loaderType;
    uint8_t state;
    uint8_t isInput;
    bool operator==(const Panel&) const = default;
};

void PrintTo(const Panel& panel, std::ostream* os) {
    *os << "{loader " << std::hex << panel.loaderId << std::dec << ", filter " << panel.filterItemId << ", type "
        << int(panel.loaderType) << ", state " << int(panel.state) << ", input " << int(panel.isInput) << '}';
}

class LoaderWorld : public BeltWorld {
protected:
    void SetUp() override {
        BeltWorld::SetUp();
        eastChunk->isVisible = 1;
        iron = &addItem(7101, "iron");
        iron->stackSize = 50;
        iron->runningIdx = 3;
        copper = &addItem(7102, "copper");
        copper->stackSize = 50;
        copper->runningIdx = 4;
        storage = &storageTemplate(8101, "bot_storage");
        loader = &loaderTemplate(8102, "bot_loader", false);
        filterLoader = &loaderTemplate(8103, "bot_filter_loader", true);
        // What demolition refunds.
        ItemTemplate& kit = addItem(7100, "building_kit");
        kit.stackSize = 100;
        for (BuildableObjectTemplate* tmpl : {storage, loader, filterLoader, conveyor}) {
            tmpl->itemTemplate = &kit;
        }
        characterManager->createCharacter(LOADER_PLAYER, "player");
        // The loaders' grid: a floor over the east chunk on top of them, their connector side.
        floor = std::make_unique<PoweredFloor>(Int3{0, 21, 0}, Int3{11, 21, 31});
        takeEvents();
        log.lines.clear();
    }
    void TearDown() override {
        floor.reset();
        BeltWorld::TearDown();
    }

    static BuildableObjectTemplate& storageTemplate(uint64_t id, const char* identifier) {
        BuildableObjectTemplate& tmpl = addTemplate(id, identifier);
        tmpl.typeCode = TypeCode::STORAGE;
        tmpl.size = {1, 1, 1};
        tmpl.hasLoaderInterface = true;
        tmpl.typeSpecificData.storageData.slotCount = 2;
        return tmpl;
    }

    static BuildableObjectTemplate& loaderTemplate(uint64_t id, const char* identifier, bool filter) {
        BuildableObjectTemplate& tmpl = addTemplate(id, identifier);
        tmpl.typeCode = 2;
        tmpl.size = {1, 1, 1};
        tmpl.simulationType = SimulationType::WHILE_SLEEP_STATES_ALLOW;
        tmpl.sleepStateMask = SleepBit::ENABLED | SleepBit::HAS_WORK;
        tmpl.hasEnergyGridManager = true;
        tmpl.energyGridConnectorSide = 2;
        tmpl.energyDemand_kjPerTick_fpm = 500;
        tmpl.typeSpecificData.loaderData.connectionOffset = {1, 0, 0};
        tmpl.typeSpecificData.loaderData.ticksPerItem = 4;
        tmpl.typeSpecificData.loaderData.idlePowerPerSecond_kj_fpm = 600;
        tmpl.typeSpecificData.loaderData.isFilterLoader = filter;
        return tmpl;
    }

    // Placed as the placement export places it: belts cut, building made, linked, refreshed.
    template <typename T = BuildableEntity>
    static T* construct(BuildableObjectTemplate& tmpl, Int3 p, uint8_t orientationY = 0, uint64_t direction = AUTOMATIC) {
        return static_cast<T*>(buildingManager->constructBuildable(p, tmpl, 0, orientationY, Quaternion{}, 0, direction));
    }
    LoaderEntity* placeLoader(Int3 p, uint8_t orientationY, uint64_t direction,
                              BuildableObjectTemplate* tmpl = nullptr) {
        return construct<LoaderEntity>(tmpl != nullptr ? *tmpl : *loader, p, orientationY, direction);
    }
    StorageEntity* placeStorage(Int3 p, BuildableObjectTemplate* tmpl = nullptr) {
        return construct<StorageEntity>(tmpl != nullptr ? *tmpl : *storage, p);
    }
    ConveyorEntity* placeConveyor(Int3 p, uint8_t orientationY) { return construct<ConveyorEntity>(*conveyor, p, orientationY); }

    static bool demolish(BuildableEntity* entity) {
        return buildingManager->demolishBuildable(entity, characterManager->findCharacter(LOADER_PLAYER), nullptr,
                                                  false);
    }

    // Items put in by the player: the inventory's owner hears of it.
    static void putIntoStorage(StorageEntity* target, ItemTemplate* item, uint32_t count) {
        target->inventory._addItemAtAnyPosition(item, count);
        target->inventory.markModified();
        target->inventory.changeCallback(target->inventory.entityId, target->inventory.changeCallbackUserValue);
    }
    static void takeFromStorage(StorageEntity* target, ItemTemplate* item, uint32_t count) {
        target->inventory.tryRemoveItem(item, count);
        target->inventory.changeCallback(target->inventory.entityId, target->inventory.changeCallbackUserValue);
    }

    static bool awake(const LoaderEntity* entity) { return entity->isInSimulationIterationList == 1; }
    static ILoaderInterface_Building* sideOf(BuildableEntity* building) {
        return static_cast<ILoaderInterface_Building*>(building->getLI());
    }

    // The loader panel events since the last call.
    static std::vector<Panel> panels() {
        return takeEventsOfKind<Panel>(PollingEventKind::LOADER, [](const PollingEvent& event) {
            return Panel{event.get<uint64_t>(8), event.get<uint64_t>(16), event.get<uint8_t>(24),
                         event.get<uint8_t>(25), event.get<uint8_t>(26)};
        });
    }

    // The ticks on which the loader moved, over count ticks.
    static std::vector<uint64_t> moveTicks(const LoaderEntity* entity, int32_t count) {
        std::vector<uint64_t> moves;
        for (int32_t i = 0; i < count; ++i) {
            const uint64_t before = entity->lastItemMovedTickId;
            runBeltTick();
            if (entity->lastItemMovedTickId != before) {
                moves.push_back(entity->lastItemMovedTickId);
            }
        }
        return moves;
    }

    std::unique_ptr<PoweredFloor> floor;
    ItemTemplate* iron = nullptr;
    ItemTemplate* copper = nullptr;
    BuildableObjectTemplate* storage = nullptr;
    BuildableObjectTemplate* loader = nullptr;
    BuildableObjectTemplate* filterLoader = nullptr;
};

TEST_F(LoaderWorld, ItemsGoFromAStorageOverTheBeltIntoAnother) {
    // A, output loader, three conveyors east, input loader (facing west), B.
    StorageEntity* from = placeStorage({0, 20, 4});
    StorageEntity* to = placeStorage({6, 20, 4});
    for (int32_t x = 2; x <= 4; ++x) {
        placeConveyor({x, 20, 4}, 0);
    }
    LoaderEntity* out = placeLoader({1, 20, 4}, 0, LOADER_OUTPUT);
    LoaderEntity* in = placeLoader({5, 20, 4}, 2, LOADER_INPUT);
    ASSERT_NE(out->relatedBuilding.ptr, nullptr);
    ASSERT_NE(out->relatedBelt, nullptr);
    EXPECT_EQ(out->relatedBuilding.id, from->id);
    EXPECT_EQ(in->relatedBuilding.id, to->id);
    // Both run along the belt.
    EXPECT_EQ(out->loaderType, 3);
    EXPECT_EQ(in->loaderType, 3);
    // Nothing to take yet: the output loader sleeps, the input loader waits for items.
    EXPECT_FALSE(awake(out));
    EXPECT_TRUE(awake(in));

    putIntoStorage(from, iron, 10);
    EXPECT_TRUE(awake(out));
    for (int32_t i = 0; i < 400 && to->inventory.countItemsOfTemplate(iron) < 10; ++i) {
        runBeltTick();
    }
    EXPECT_EQ(from->inventory.totalItemCount, 0);
    EXPECT_EQ(to->inventory.countItemsOfTemplate(iron), 10u);
    // The empty storage parks its output loader.
    EXPECT_FALSE(awake(out));
    uint64_t tick = 0;
    uint16_t runningIdx = 0;
    loaderEntity_getLastItemMovedInfo(in->id, &tick, &runningIdx);
    EXPECT_EQ(tick, in->lastItemMovedTickId);
    EXPECT_NE(tick, 0u);
    EXPECT_EQ(runningIdx, 3);
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

TEST_F(LoaderWorld, TheLoaderMovesEveryTicksPerItemTicksAtFullPowerAndInProportionBelow) {
    struct Case {
        fpm satisfaction;
        // What the generator offers a tick against the working loader's 500.
        fpm offer;
        uint64_t spacing;
    };
    const Case cases[] = {{10000, 100000, 4}, {5000, 250, 8}};
    int32_t z = 4;
    LoaderEntity* earlier = nullptr;
    for (const Case& c : cases) {
        z += 4;
        // The earlier case's loader draws no more.
        if (earlier != nullptr) {
            earlier->setEnabled(false);
        }
        // Three conveyors whose output end the input loader empties into a storage.
        placeStorage({6, 20, z});
        for (int32_t x = 2; x <= 4; ++x) {
            placeConveyor({x, 20, z}, 0);
        }
        LoaderEntity* in = placeLoader({5, 20, z}, 2, LOADER_INPUT);
        mergeAll();
        auto* head = static_cast<ConveyorEntity*>(buildingManager->quadTree_buildings.findAtBlock(4, 20, z));
        ASSERT_EQ(segmentOf(head)->beltLine.widthInSlots, 270);
        fillBelt(segmentOf(head)->beltLine, {0, {0, 0, 0, 0, 0, 0}}, iron);
        floor->setOfferPerTick(c.offer);
        const std::vector<uint64_t> moves = moveTicks(in, 30);
        EXPECT_EQ(in->energyGridManager.getPowerSatisfactionFPM(), c.satisfaction);
        ASSERT_GE(moves.size(), 3u) << c.satisfaction;
        EXPECT_EQ(moves[1] - moves[0], c.spacing) << c.satisfaction;
        EXPECT_EQ(moves[2] - moves[1], c.spacing) << c.satisfaction;
        earlier = in;
    }
    // Without power nothing moves (from the tick after the first settlement without an
    // offer), and the panel says so.
    LoaderEntity* unpowered = earlier;
    floor->setOfferPerTick(0);
    runBeltTick();
    takeEvents();
    EXPECT_TRUE(moveTicks(unpowered, 20).empty());
    // Shown by the tick's panel refresh of its chunk or now, once.
    unpowered->sendUpdateEventIfVisible(false);
    EXPECT_EQ(panels(), (std::vector<Panel>{{unpowered->id, 0, 3, 4, 1}}));
}

// The grid books the working demand while the pace runs and the idle demand once it ends,
// also when moves follow each other at once and when the belt runs dry.
TEST_F(LoaderWorld, TheGridBooksTheWorkingDemandWhileThePaceRunsAndTheIdleDemandAfter) {
    // A building type of its own in the group's bookings.
    loader->runningIdx_all = 9;
    placeStorage({6, 20, 4});
    for (int32_t x = 2; x <= 4; ++x) {
        placeConveyor({x, 20, 4}, 0);
    }
    LoaderEntity* in = placeLoader({5, 20, 4}, 2, LOADER_INPUT);
    mergeAll();
    auto* head = static_cast<ConveyorEntity*>(buildingManager->quadTree_buildings.findAtBlock(4, 20, 4));
    fillBelt(segmentOf(head)->beltLine, {0, {0, 0, 0, 0, 0, 0}}, iron);
    const size_t type = static_cast<size_t>(loader->runningIdx_all);
    const fpm working = loader->energyDemand_kjPerTick_fpm;
    const fpm idle = loader->typeSpecificData.loaderData.idlePowerPerSecond_kj_fpm / 60;
    int32_t moves = 0;
    for (int32_t i = 0; i < 60; ++i) {
        const uint64_t before = in->lastItemMovedTickId;
        runBeltTick();
        moves += in->lastItemMovedTickId != before ? 1 : 0;
        const BuildingPartChunkGroup* group = in->energyGridManager.connectedBuildingPart->chunkGroup;
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->permanentEnergyDemand[type], in->tickProgress > 0 ? working : idle) << i;
    }
    // Six items, one every four ticks, then nothing.
    EXPECT_EQ(moves, 6);
    EXPECT_LE(in->tickProgress, 0);
}

// A storage, an output loader, a line of conveyors, an input loader and a storage, at the
// sample content's pace: 4 slot units a tick, a loader move every 4 ticks. On one piece the
// two loaders' windows overlap and the loaders set the pace, 15 items a second; a longer
// line carries what its belt moves, an item of 45 slot units every 45 / 4 ticks: 16 / 3
// items a second, over 900 ticks 80, however many pieces and segment borders it has.
TEST_F(LoaderWorld, ALineCarriesWhatItsBeltMovesWhateverItsLength) {
    for (int32_t chunkX = 1; chunkX <= 3; ++chunkX) {
        insertTestChunk(chunkX, 0);
    }
    conveyor->typeSpecificData.conveyorData.speed = 4;
    storage->typeSpecificData.storageData.slotCount = 20;
    struct Case {
        int32_t pieces;
        int32_t z;
        uint32_t itemsIn900Ticks;
    };
    const Case cases[] = {{1, 4, 225}, {10, 8, 80}, {100, 12, 80}};
    std::vector<std::unique_ptr<PoweredFloor>> floors;
    LoaderEntity* earlier = nullptr;
    for (const Case& c : cases) {
        if (earlier != nullptr) {
            earlier->setEnabled(false);
        }
        StorageEntity* from = placeStorage({0, 20, c.z});
        for (int32_t x = 2; x <= c.pieces + 1; ++x) {
            placeConveyor({x, 20, c.z}, 0);
        }
        earlier = placeLoader({1, 20, c.z}, 0, LOADER_OUTPUT);
        placeLoader({c.pieces + 2, 20, c.z}, 2, LOADER_INPUT);
        StorageEntity* to = placeStorage({c.pieces + 3, 20, c.z});
        // Beyond the fixture's floor the input loader has a grid of its own.
        if (c.pieces + 2 > 11) {
            const Int3 over{c.pieces + 2, 21, c.z};
            floors.push_back(std::make_unique<PoweredFloor>(over, over));
        }
        putIntoStorage(from, iron, 1000);
        const auto arrived = [&] { return to->inventory.countItemsOfTemplate(iron); };
        for (int32_t tick = 0; tick < 5000 && arrived() == 0; ++tick) {
            runBeltTick();
        }
        ASSERT_GT(arrived(), 0u) << c.pieces;
        // The stream settles, then is counted.
        for (int32_t tick = 0; tick < 600; ++tick) {
            runBeltTick();
        }
        const uint32_t before = arrived();
        for (int32_t tick = 0; tick < 900; ++tick) {
            runBeltTick();
        }
        EXPECT_EQ(arrived() - before, c.itemsIn900Ticks) << c.pieces << " pieces";
    }
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

TEST_F(LoaderWorld, LoadersConnectOnlyWhereTheBuildingTakesThem) {
    // An automatic loader stays an input loader at a storage ...
    StorageEntity* box = placeStorage({0, 20, 4});
    LoaderEntity* automatic = placeLoader({1, 20, 4}, 0, AUTOMATIC);
    EXPECT_EQ(automatic->relatedBuilding.ptr, sideOf(box));
    EXPECT_EQ(automatic->isInput, 1);
    EXPECT_EQ(automatic->isFirstRefresh, 0);
    // ... and turns output at a drone miner, whose loaders only take.
    BuildableObjectTemplate& miner = addTemplate(8110, "bot_drone_miner");
    miner.typeCode = 0;
    miner.size = {1, 1, 1};
    miner.hasLoaderInterface = true;
    BuildableEntity* droneMiner = construct(miner, {0, 20, 8});
    LoaderEntity* atMiner = placeLoader({1, 20, 8}, 0, AUTOMATIC);
    EXPECT_EQ(atMiner->relatedBuilding.ptr, sideOf(droneMiner));
    EXPECT_EQ(atMiner->isInput, 0);

    // A building whose loaders meet it one block higher never connects.
    BuildableObjectTemplate& high = storageTemplate(8111, "bot_storage_high");
    high.loaderHeight = 1;
    placeStorage({0, 20, 12}, &high);
    EXPECT_EQ(placeLoader({1, 20, 12}, 0, AUTOMATIC)->relatedBuilding.ptr, nullptr);
    // Nor at a blocked position, and that is no fault worth a line.
    BuildableObjectTemplate& blocked = storageTemplate(8112, "bot_storage_blocked");
    blocked.vec_blockedLoaderPositions = {{1, 0, 0}};
    placeStorage({0, 20, 16}, &blocked);
    LoaderEntity* refused = placeLoader({1, 20, 16}, 0, AUTOMATIC);
    EXPECT_EQ(refused->relatedBuilding.ptr, nullptr);

    // A conveyor across the loader gives type 2, one along it type 3.
    placeConveyor({2, 20, 20}, 1);
    EXPECT_EQ(placeLoader({1, 20, 20}, 0, LOADER_INPUT)->loaderType, 2);
    placeConveyor({2, 20, 24}, 2);
    EXPECT_EQ(placeLoader({1, 20, 24}, 0, LOADER_INPUT)->loaderType, 3);
    EXPECT_EQ(log.messages(), std::vector<std::string>{});

    // A loader connects once; one that is not connected does not disconnect.
    EXPECT_FALSE(sideOf(box)->connectLoader(automatic));
    EXPECT_EQ(sideOf(box)->map_connectedLoaders.size(), 1u);
    EXPECT_FALSE(sideOf(box)->disconnectLoader(refused));
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"Attempting to disconnect a loader which is not actually connected."});
    EXPECT_EQ(refused->relatedBuilding.ptr, nullptr);
}

TEST_F(LoaderWorld, AFullStorageParksItsInputLoadersAndOneItemTakenOutWakesThem) {
    StorageEntity* box = placeStorage({6, 20, 4});
    ConveyorEntity* piece = placeConveyor({4, 20, 4}, 0);
    LoaderEntity* in = placeLoader({5, 20, 4}, 2, LOADER_INPUT);
    // Room for one more iron.
    putIntoStorage(box, iron, 99);
    EXPECT_EQ(sideOf(box)->inputLoaderState, 1);
    EXPECT_TRUE(awake(in));
    BeltLine& belt = segmentOf(piece)->beltLine;
    fillBelt(belt, {0, {45}}, iron);
    runBeltTick();
    EXPECT_EQ(box->inventory.countItemsOfTemplate(iron), 100u);
    fillBelt(belt, {0, {45}}, iron);
    for (int32_t i = 0; i < 8; ++i) {
        runBeltTick();
    }
    // The refused item stays on the belt; the storage takes nothing more and parks the loader.
    EXPECT_EQ(sideOf(box)->inputLoaderState, 0);
    EXPECT_FALSE(awake(in));
    takeFromStorage(box, iron, 1);
    EXPECT_EQ(sideOf(box)->inputLoaderState, 1);
    EXPECT_TRUE(awake(in));
    for (int32_t i = 0; i < 8; ++i) {
        runBeltTick();
    }
    EXPECT_EQ(box->inventory.countItemsOfTemplate(iron), 100u);
}

TEST_F(LoaderWorld, TheStorageOffersOnlyWhatItsUnlockedSlotsHold) {
    StorageEntity* box = placeStorage({0, 20, 4});
    box->inventory.slots[0].isLocked = 1;
    box->inventory.slots[0].itemTemplate = iron;
    box->inventory.slots[0].itemCount = 5;
    box->inventory.totalItemCount = 5;
    ILoaderInterface_Building& side = *sideOf(box);
    // A locked slot gives nothing away: an output loader would otherwise put an item on the
    // belt that the storage then cannot give up.
    EXPECT_EQ(side.loader_getRemovableItem(), nullptr);
    EXPECT_FALSE(side.loader_canRemoveItem(iron));
    box->inventory.slots[1].itemTemplate = copper;
    box->inventory.slots[1].itemCount = 1;
    box->inventory.totalItemCount = 6;
    EXPECT_EQ(side.loader_getRemovableItem(), copper);
    side.loader_removeItem(copper);
    EXPECT_EQ(box->inventory.slots[1].itemCount, 0u);
    EXPECT_EQ(box->inventory.slots[0].itemCount, 5u);
}

TEST_F(LoaderWorld, APanelGoesOutFirstAlwaysThenOnlyOnChangeAndAClearedFilterSleeps) {
    placeStorage({6, 20, 4});
    placeConveyor({4, 20, 4}, 0);
    LoaderEntity* filtered = placeLoader({5, 20, 4}, 2, LOADER_INPUT, filterLoader);
    // The first refresh of a new loader always sends; without a filter it sleeps.
    const std::vector<Panel> first = panels();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.back(), (Panel{filtered->id, 0, 3, 0, 1}));
    EXPECT_FALSE(awake(filtered));

    loaderEntity_processSetConfigEvent(LOADER_PLAYER, filtered->id, iron->id, 1);
    EXPECT_EQ(panels(), (std::vector<Panel>{{filtered->id, iron->id, 3, 0, 1}}));
    EXPECT_TRUE(awake(filtered));
    // The same configuration again changes nothing and sends nothing.
    loaderEntity_processSetConfigEvent(LOADER_PLAYER, filtered->id, iron->id, 1);
    EXPECT_EQ(panels(), std::vector<Panel>{});
    // A cleared filter: asleep, and the panel shows no filter.
    loaderEntity_processSetConfigEvent(LOADER_PLAYER, filtered->id, 0, 1);
    EXPECT_EQ(panels(), (std::vector<Panel>{{filtered->id, 0, 3, 0, 1}}));
    EXPECT_FALSE(awake(filtered));
    // Turned around by the player's byte (only 1 is input).
    loaderEntity_processSetConfigEvent(LOADER_PLAYER, filtered->id, copper->id, 2);
    EXPECT_EQ(filtered->isInput, 0);
    EXPECT_EQ(panels().back(), (Panel{filtered->id, copper->id, 3, 0, 0}));
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

TEST_F(LoaderWorld, AFilterLoaderMovesOnlyItsItem) {
    StorageEntity* box = placeStorage({6, 20, 4});
    ConveyorEntity* piece = placeConveyor({4, 20, 4}, 0);
    LoaderEntity* filtered = placeLoader({5, 20, 4}, 2, LOADER_INPUT, filterLoader);
    filtered->setConfig(true, iron->id);
    fillBelt(segmentOf(piece)->beltLine, {0, {45}}, copper);
    for (int32_t i = 0; i < 8; ++i) {
        runBeltTick();
    }
    EXPECT_EQ(box->inventory.totalItemCount, 0);
    ConveyorItemNode::release(segmentOf(piece)->beltLine.cll_itemNodes.removeFirst());
    fillBelt(segmentOf(piece)->beltLine, {0, {45}}, iron);
    runBeltTick();
    EXPECT_EQ(box->inventory.countItemsOfTemplate(iron), 1u);
}

TEST_F(LoaderWorld, ADemolishedStorageLetsGoOfEveryLoaderWhichSleepsAndShowsIt) {
    StorageEntity* box = placeStorage({10, 20, 10});
    LoaderEntity* east = placeLoader({11, 20, 10}, 0, LOADER_INPUT);
    LoaderEntity* west = placeLoader({9, 20, 10}, 2, LOADER_INPUT);
    LoaderEntity* north = placeLoader({10, 20, 9}, 1, LOADER_OUTPUT);
    for (LoaderEntity* each : {east, west, north}) {
        ASSERT_EQ(each->relatedBuilding.ptr, sideOf(box));
    }
    takeEvents();
    ASSERT_TRUE(demolish(box));
    std::vector<Panel> expected;
    for (LoaderEntity* each : {east, west, north}) {
        EXPECT_EQ(each->relatedBuilding.ptr, nullptr);
        EXPECT_FALSE(awake(each));
        expected.push_back({each->id, 0, 1, 2, each->isInput});
    }
    EXPECT_EQ(panels(), expected);
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

TEST_F(LoaderWorld, TwoLoadersOnADemolishedConveyorLetGoOfItAndTakeTheNextOne) {
    // Storages north and south of the conveyor, a loader between each and the belt.
    placeStorage({20, 20, 18});
    placeStorage({20, 20, 22});
    ConveyorEntity* piece = placeConveyor({20, 20, 20}, 0);
    LoaderEntity* north = placeLoader({20, 20, 19}, 3, LOADER_INPUT);
    LoaderEntity* south = placeLoader({20, 20, 21}, 1, LOADER_INPUT);
    ASSERT_EQ(north->relatedBelt, &piece->beltLoaderInterface);
    ASSERT_EQ(south->relatedBelt, &piece->beltLoaderInterface);
    EXPECT_EQ(piece->beltLoaderInterface.attachedLoader, north);
    EXPECT_TRUE(awake(north));
    EXPECT_TRUE(awake(south));

    ASSERT_TRUE(demolish(piece));
    for (int32_t i = 0; i < 600; ++i) {
        runBeltTick();
    }
    for (LoaderEntity* each : {north, south}) {
        EXPECT_EQ(each->relatedBelt, nullptr);
        EXPECT_FALSE(awake(each));
        EXPECT_EQ(each->computePanelState(), 3);
        EXPECT_EQ(each->lastSentState, 3);
    }
    ConveyorEntity* next = placeConveyor({20, 20, 20}, 0);
    EXPECT_EQ(north->relatedBelt, &next->beltLoaderInterface);
    EXPECT_EQ(south->relatedBelt, &next->beltLoaderInterface);
    EXPECT_EQ(next->beltLoaderInterface.attachedLoader, north);
    EXPECT_TRUE(awake(north));
    EXPECT_TRUE(awake(south));
    // Either loader may go first; the conveyor's demolition later still finds the other.
    ASSERT_TRUE(demolish(north));
    ASSERT_TRUE(demolish(next));
    EXPECT_EQ(south->relatedBelt, nullptr);
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

TEST_F(LoaderWorld, ALoaderTurnsItsConveyorStraightAndItsRemovalLetsTheSideFeederLinkAgain) {
    ConveyorEntity* target = placeConveyor({30, 20, 30}, 0);
    ConveyorEntity* feeder = placeConveyor({30, 20, 29}, 3);
    ASSERT_EQ(target->conveyorType, ConveyorType::CURVE_FROM_NEGATIVE_Z);
    ASSERT_EQ(segmentOf(feeder)->outputConnection.linkedSegment, segmentOf(target));

    LoaderEntity* beside = placeLoader({30, 20, 31}, 1, LOADER_INPUT);
    EXPECT_EQ(beside->relatedBelt, &target->beltLoaderInterface);
    EXPECT_EQ(target->conveyorType, ConveyorType::STRAIGHT);
    // A belt with a loader takes its feeders only from directly behind.
    EXPECT_EQ(segmentOf(feeder)->outputConnection.connectionType, SegmentConnection::ConnectionType::NONE);

    ASSERT_TRUE(demolish(beside));
    EXPECT_EQ(target->conveyorType, ConveyorType::CURVE_FROM_NEGATIVE_Z);
    EXPECT_EQ(segmentOf(feeder)->outputConnection.linkedSegment, segmentOf(target));
    EXPECT_EQ(log.messages(), std::vector<std::string>{});
}

TEST_F(LoaderWorld, ABeltPieceOffersTheItemsCentredInItsWindow) {
    for (int32_t x = 40; x <= 42; ++x) {
        placeConveyor({x, 20, 40}, 0);
    }
    mergeAll();
    auto* middle = static_cast<ConveyorEntity*>(buildingManager->quadTree_buildings.findAtBlock(41, 20, 40));
    auto* head = static_cast<ConveyorEntity*>(buildingManager->quadTree_buildings.findAtBlock(42, 20, 40));
    ASSERT_EQ(segmentOf(middle), segmentOf(head));
    BeltLine& belt = segmentOf(middle)->beltLine;
    // Centres 105 and 150: both on the middle piece (slots 90 to 179), only the second at
    // least 22 slots inside it.
    fillBelt(belt, {83, {0, 97}}, iron);
    struct Case {
        ConveyorEntity* piece;
        bool trimmed;
        int32_t expectedIndex;
    };
    const Case cases[] = {{middle, true, 1}, {middle, false, 0}, {head, true, -1}, {head, false, -1}};
    for (const Case& c : cases) {
        int32_t before = -1;
        ConveyorItemNode* found = c.piece->beltLoaderInterface.getConveyorItemNodeForPickUp(c.trimmed, before);
        if (c.expectedIndex < 0) {
            EXPECT_EQ(found, nullptr) << c.trimmed;
            continue;
        }
        ConveyorItemNode* expected = belt.cll_itemNodes.head;
        for (int32_t i = 0; i < c.expectedIndex; ++i) {
            expected = expected->links.next;
        }
        EXPECT_EQ(found, expected) << c.trimmed;
        EXPECT_EQ(before, c.expectedIndex) << c.trimmed;
    }
    // At the free output end the window starts at slot 0.
    while (belt.cll_itemNodes.nodeCount > 0) {
        ConveyorItemNode::release(belt.cll_itemNodes.removeFirst());
    }
    fillBelt(belt, {0, {225}}, iron);
    int32_t before = -1;
    EXPECT_EQ(head->beltLoaderInterface.getConveyorItemNodeForPickUp(true, before), belt.cll_itemNodes.head);
    EXPECT_EQ(before, 0);
}

TEST_F(LoaderWorld, ABalancerSideRefusesWhatItsSideCannotDo) {
    BuildableObjectTemplate& balancerTemplate = addTemplate(8120, "bot_balancer");
    balancerTemplate.typeCode = 21;
    balancerTemplate.size = {2, 1, 2};
    auto balancer = build<ConveyorBalancerEntity>(balancerTemplate, EntityIdTag::CONVEYOR_BALANCER, {50, 20, 50},
                                                  {2, 1, 2});
    ILoaderInterface_Belt& outLeft = *balancer->getLI_B(0);
    ILoaderInterface_Belt& inLeft = *balancer->getLI_B(2);
    int32_t value = 0;
    int32_t speed = 0;
    struct Case {
        std::function<bool()> call;
        std::string message;
    };
    const Case cases[] = {
        {[&] { return inLeft.getMostForwardConveyorNodeForPickUp(value, speed) == nullptr; },
         "LoaderInterface_Belt::getMostForwardConveyorNodeForPickUp balancer only supports output beltlines"},
        {[&] { return !outLeft.tryAddItemAtEnd(iron); },
         "LoaderInterface_Belt::tryAddItemAtEnd balancer only supports input beltlines"},
        {[&] { return outLeft.getConveyorItemNodeForPickUp(true, value) == nullptr; },
         "LoaderInterface_Belt::getConveyorItemNodeForPickUp called for something else than a conveyor belt, that "
         "seems wrong. (level 1)"},
        {[&] { return !inLeft.tryAddItem(iron); },
         "LoaderInterface_Belt::tryAddItem called for something else than a conveyor belt, that seems wrong. "
         "(level 1)"},
        {[&] {
             inLeft.removeItemByIdx(0);
             return true;
         },
         "LoaderInterface_Belt::removeItemByIdx balancer only supports output beltlines"},
    };
    for (const Case& c : cases) {
        log.lines.clear();
        EXPECT_TRUE(c.call()) << c.message;
        EXPECT_EQ(log.messages(), std::vector<std::string>{c.message});
    }
}

// A placed balancer's output side gives its front item only, and no loader binds to a
// balancer.
TEST_F(LoaderWorld, ABalancerSideRemovesOnItsOutputBeltAndTakesNoLoader) {
    BuildableObjectTemplate& balancerTemplate = addTemplate(8120, "bot_balancer");
    balancerTemplate.typeCode = 21;
    balancerTemplate.size = {2, 1, 2};
    auto* balancer = construct<ConveyorBalancerEntity>(balancerTemplate, {10, 20, 10});
    BeltLine& outLeft = balancer->beltLineTemplate_outLeft.relatedSegment->beltLine;
    fillBelt(outLeft, {0, {0, 0}}, iron);
    outLeft.cll_itemNodes.tail->itemTemplate = copper;
    balancer->getLI_B(0)->removeItemByIdx(1);
    EXPECT_EQ(log.messages(), std::vector<std::string>{
                                  "LoaderInterface_Belt::removeItemByIdx balancer only supports removal of most "
                                  "forward idx"});
    ASSERT_EQ(outLeft.cll_itemNodes.nodeCount, 1);
    EXPECT_EQ(outLeft.cll_itemNodes.head->itemTemplate, iron);

    StorageEntity* box = placeStorage({8, 20, 10});
    LoaderEntity* beside = placeLoader({9, 20, 10}, 0, LOADER_OUTPUT);
    panels();
    EXPECT_EQ(beside->relatedBuilding.ptr, sideOf(box));
    EXPECT_EQ(beside->relatedBelt, nullptr);
    EXPECT_EQ(beside->loaderType, 1);
    EXPECT_TRUE(balancer->getLI_B(2)->map_boundLoaders.empty());
}

TEST_F(LoaderWorld, AModularConnectionPastTheManagersConnectionsIsRefused) {
    ConveyorEntity* piece = placeConveyor({4, 20, 4}, 0);
    BuildableEntity* owner = placeStorage({8, 20, 8});
    ConveyorConnectionManager manager(owner);
    manager.vec_connectionData.push_back(std::make_unique<ConveyorConnectionData>());
    ILoaderInterface_Belt& side = piece->beltLoaderInterface;
    EXPECT_FALSE(side.connectLoaderModule(&manager, 1));
    EXPECT_EQ(log.messages(), std::vector<std::string>{"ILoaderInterface_Belt::connectLoaderModule: connection idx error"});
    EXPECT_EQ(side.attachedLoaderModule, nullptr);
    EXPECT_TRUE(side.connectLoaderModule(&manager, 0));
    EXPECT_FALSE(side.connectLoaderModule(&manager, 0));
    // The linked output takes the piece's speed.
    manager.vec_connectionData[0]->relatedBeltLI = &side;
    side.refreshLoaderModule();
    EXPECT_EQ(manager.vec_connectionData[0]->outputBeltQueueData.slotsPerTick, 10);
    side.disconnectAll();
    EXPECT_EQ(side.attachedLoaderModule, nullptr);
    EXPECT_EQ(manager.vec_connectionData[0]->relatedBeltLI, nullptr);
}

TEST_F(LoaderWorld, ALoadedLoaderBindsWhatItsRecordNamesAndOnlyAConveyorAsItsBelt) {
    StorageEntity* box = placeStorage({0, 20, 4});
    ConveyorEntity* piece = placeConveyor({20, 20, 20}, 0);
    struct Case {
        uint64_t building;
        uint64_t belt;
        bool bindsBuilding;
        bool bindsBelt;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {box->id, piece->id, true, true, {}},
        {box->id + 1000, piece->id + 1000, false, false,
         {"LoaderEntity::finalizeAfterSavegameLoad: missing building entity.",
          "LoaderEntity::finalizeAfterSavegameLoad: missing belt entity."}},
        // A belt id that names a storage is a missing belt, not a storage used as one.
        {0, box->id, false, false, {"LoaderEntity::finalizeAfterSavegameLoad: missing belt entity."}},
    };
    int32_t x = 40;
    for (const Case& c : cases) {
        // A loader with nothing around it, as the load restores it before binding.
        LoaderEntity* loaded = placeLoader({x += 3, 20, 60}, 0, LOADER_INPUT);
        LoaderEntityData record;
        loaded->fillSavegameRecord(record);
        record.relatedBuildingEntityId = c.building;
        record.relatedBeltEntityId = c.belt;
        log.lines.clear();
        loaded->finalizeAfterSavegameLoad(record);
        EXPECT_EQ(loaded->relatedBuilding.ptr != nullptr, c.bindsBuilding);
        EXPECT_EQ(loaded->relatedBelt != nullptr, c.bindsBelt);
        EXPECT_EQ(log.messages(), c.messages);
        if (c.bindsBuilding) {
            EXPECT_TRUE(sideOf(box)->map_connectedLoaders.contains(loaded->id));
            EXPECT_EQ(piece->beltLoaderInterface.attachedLoader, loaded);
            LoaderEntityData saved;
            loaded->fillSavegameRecord(saved);
            EXPECT_EQ(saved.relatedBuildingEntityId, box->id);
            EXPECT_EQ(saved.relatedBeltEntityId, piece->id);
        }
    }
}

TEST_F(LoaderWorld, TheExportsRefuseWhatTheHostGotWrong) {
    StorageEntity* box = placeStorage({0, 20, 4});
    LoaderEntity* beside = placeLoader({1, 20, 4}, 0, LOADER_INPUT);
    takeEvents();
    log.lines.clear();
    loaderEntity_processSetConfigEvent(LOADER_PLAYER + 1, beside->id, 0, 0);
    loaderEntity_processSetConfigEvent(LOADER_PLAYER, box->id, 0, 0);
    EXPECT_EQ(beside->isInput, 1);
    EXPECT_EQ(panels(), std::vector<Panel>{});
    EXPECT_EQ(log.lines.size(), 2u);

    uint64_t tick = 77;
    uint16_t runningIdx = 77;
    log.lines.clear();
    loaderEntity_getLastItemMovedInfo(beside->id, nullptr, &runningIdx);
    loaderEntity_getLastItemMovedInfo(beside->id, &tick, nullptr);
    EXPECT_EQ(tick, 77u);
    EXPECT_EQ(runningIdx, 77);
    EXPECT_EQ(log.lines.size(), 2u);
    // Another building's id writes nothing, and is no fault.
    log.lines.clear();
    loaderEntity_getLastItemMovedInfo(box->id, &tick, &runningIdx);
    EXPECT_EQ(tick, 77u);
    loaderEntity_getLastItemMovedInfo(beside->id, &tick, &runningIdx);
    EXPECT_EQ(tick, 0u);
    EXPECT_EQ(runningIdx, 0xFFFF);
    EXPECT_EQ(log.lines.size(), 0u);
}

TEST_F(LoaderWorld, EachBuildingClassTakesAndOffersWhatItsSlotsAllow) {
    // A research building takes up to 3 of each science item.
    BuildableObjectTemplate& researchTemplate = addTemplate(8130, "bot_research");
    researchTemplate.typeSpecificData.researchEntityData.vec_scienceItems = {copper, iron};
    auto research = build<ResearchEntity>(researchTemplate, EntityIdTag::RESEARCH, {60, 20, 60}, {1, 1, 1});
    research->scienceItemSlots[1].setLockState(-1, nullptr, 0, 0, 0);
    ILoaderInterface_Building& lab = research->loaderInterface;
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(lab.loader_tryAddItem(iron)) << i;
    }
    EXPECT_FALSE(lab.loader_tryAddItem(iron));
    EXPECT_EQ(research->scienceItemSlots[1].itemCount, 3u);
    EXPECT_EQ(lab.loader_getRemovableItem(), nullptr);
    EXPECT_TRUE(lab.loader_isInputByDefault());

    // A construction warehouse by its entries, nothing while it empties itself.
    ItemTemplate& steel = addItem(7103, "steel");
    steel.flags = ItemFlag::CONSTRUCTION_MATERIAL;
    auto warehouse = build<ConstructionWarehouseEntity>(testBuildingTemplate(), EntityIdTag::CONSTRUCTION_WAREHOUSE,
                                                        {62, 20, 60}, {1, 1, 1});
    warehouse->map_itemData_constructionMaterials[steel.id] = {0, 1, &steel};
    ILoaderInterface_Building& stock = warehouse->loaderInterface;
    EXPECT_FALSE(stock.loader_tryAddItem(iron));
    EXPECT_TRUE(stock.loader_tryAddItem(&steel));
    EXPECT_FALSE(stock.loader_tryAddItem(&steel));
    EXPECT_EQ(stock.loader_getRemovableItem(), &steel);
    stock.loader_removeItem(&steel);
    EXPECT_FALSE(stock.loader_canRemoveItem(&steel));
    warehouse->isInEmptyingMode = 1;
    EXPECT_FALSE(stock.loader_tryAddItem(&steel));

    // A drone miner gives its ore and takes nothing.
    auto droneMiner = build<DroneMinerEntity>(testBuildingTemplate(), EntityIdTag::DRONE_MINER, {64, 20, 60}, {1, 1, 1});
    droneMiner->itemBuffer.setLockState(-1, nullptr, 0, 0, 0);
    droneMiner->itemBuffer.addItems(copper, 2, false);
    ILoaderInterface_Building& mine = droneMiner->loaderInterface;
    EXPECT_FALSE(mine.loader_tryAddItem(copper));
    EXPECT_TRUE(mine.loader_canRemoveItem(copper));
    EXPECT_FALSE(mine.loader_canRemoveItem(iron));
    mine.loader_removeItem(copper);
    EXPECT_EQ(droneMiner->itemBuffer.itemCount, 1u);
    EXPECT_EQ(mine.outputLoaderState, 1);
    mine.loader_removeItem(copper);
    EXPECT_EQ(mine.outputLoaderState, 0);

    // A minecart depot gives what its minecarts brought and takes into its input, its
    // states following both.
    auto depot = build<MinecartDepotEntity>(testBuildingTemplate(), EntityIdTag::MINECART_DEPOT, {68, 20, 60},
                                            {1, 1, 1});
    for (QuorInventory* inventory : {&depot->inventory_output, &depot->inventory_output_total,
                                     &depot->inventory_depot_input}) {
        inventory->addSlots(1);
    }
    depot->inventory_output._addItemAtAnyPosition(copper, 1);
    depot->inventory_output_total._addItemAtAnyPosition(copper, 1);
    depot->loaderInterface.outputLoaderState = 1;
    ILoaderInterface_Building& yard = depot->loaderInterface;
    EXPECT_EQ(yard.loader_getRemovableItem(), copper);
    yard.loader_removeItem(copper);
    EXPECT_EQ(depot->inventory_output_total.totalItemCount, 0);
    EXPECT_EQ(yard.outputLoaderState, 0);
    EXPECT_TRUE(yard.loader_tryAddItem(iron));
    EXPECT_EQ(yard.inputLoaderState, 1);
    EXPECT_TRUE(yard.loader_tryAddItem(iron));
    EXPECT_TRUE(yard.loader_tryAddItem(iron));
    EXPECT_EQ(yard.inputLoaderState, 0);
    EXPECT_FALSE(yard.loader_isInputByDefault());

    // A producer without a recipe takes and offers nothing.
    auto producer = build<ProducerEntity>(testBuildingTemplate(), EntityIdTag::PRODUCER, {66, 20, 60}, {1, 1, 1});
    ILoaderInterface_Building& plant = producer->loaderInterface;
    EXPECT_FALSE(plant.loader_tryAddItem(iron));
    EXPECT_EQ(plant.loader_getRemovableItem(), nullptr);
    EXPECT_FALSE(plant.loader_canRemoveItem(iron));
    EXPECT_TRUE(plant.loader_isInputByDefault());
}

}  // namespace
