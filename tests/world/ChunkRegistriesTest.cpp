// The per-chunk registries: their messages for duplicates and missing entries, and the
// polling events that show and hide a chunk's objects.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <span>
#include <vector>

#include "belts/ConveyorBalancerEntity.h"
#include "belts/ConveyorConnectionManager.h"
#include "belts/ConveyorEntity.h"
#include "belts/LoaderEntity.h"
#include "buildings/BuildingManager.h"
#include "entities/BuildingPartEntity.h"
#include "entities/EntityIdTags.h"
#include "entities/parts/LoaderInterface_Building.h"
#include "fluids/FluidBoxManager.h"
#include "fluids/PipeEntity.h"
#include "fluids/PipeLoaderEntity.h"
#include "foundation/EntityRegistry.h"
#include "items/DroppedItem.h"
#include "power/PoleGridManager.h"
#include "power/PowerLine.h"
#include "production/OreVeinMinerEntity.h"
#include "progression/CritterEntity.h"
#include "support/LogCapture.h"
#include "support/TestBuildings.h"
#include "templates/BuildableObjectTemplate.h"
#include "templates/ElementTemplate.h"
#include "templates/WorldTemplates.h"
#include "tests/world/ChunkTestSupport.h"
#include "templates/TrainTemplates.h"
#include "templates/ItemTemplate.h"
#include "transport/TrainTracks.h"
#include "transport/TransportEntities.h"
#include "world/ChunkLightInterface.h"

namespace {

// Registers objects with one chunk and checks what the chunk keeps, what it logs and which polling
// events reach the host. While the chunk is invisible, registration files an object without an
// event; setVisible then sends events for what is filed, and setInvisible sends the hiding ones.
// In a visible chunk, registering and deregistering report at once. Tests drain the queue with
// takeEvents before the step they look at, and read flaggedChunks for the chunks to be meshed
// again. Event fields are read by byte offset, so the checks also fix the layout of the events.
class ChunkRegistries : public ChunkWorld {
protected:
    void SetUp() override {
        ChunkWorld::SetUp();
        // Chunk (1, 2) covers world x from 32 to 63 and z from 64 to 95. The template's id comes
        // back in the building events and its name in a log message.
        chunk = insertTestChunk(1, 2, flatGround);
        tmpl.id = 5000;
        tmpl.name = "Smelter";
    }

    // A building of the template standing in the chunk.
    template <typename T = InertBuildableEntity>
    std::unique_ptr<T> makeBuilding(uint8_t tag = 0x10) {
        // Position (40, 10, 70) falls in chunk (1, 2), as 40 / 32 = 1 and 70 / 32 = 2, and the
        // constructor must anchor the building there. The caller owns the result; a test that
        // registers it with the building manager has to release it first, or it would be deleted
        // twice.
        auto entity = std::make_unique<T>(makeEntityId(tag), Int3{40, 10, 70}, 0, Quaternion{}, Int3{2, 3, 2}, &tmpl,
                                          0, 0);
        EXPECT_EQ(entity->anchoredChunk, chunk);
        return entity;
    }

    chunk_t* chunk = nullptr;
    // Buildings from makeBuilding point to this one template, so a change made to it in a test
    // affects each of them.
    BuildableObjectTemplate tmpl;
};

// One registry operation, what it logs (empty: nothing) and whether the entry is there after.
struct RegistryStep {
    const char* what;
    // Most steps call the registry twice: the first call must be quiet and the second gives the
    // message, which is why exactly one line is expected.
    std::function<void(chunk_t*)> apply;
    std::string message;
    // Mostly the number of entries in one registry. The critter step returns 1 only if the map
    // holds the right object.
    std::function<size_t(const chunk_t*)> entries;
    size_t expectedEntries;
};

// Runs the table against one chunk from top to bottom. The order matters: an "off" step removes
// what the step before it registered, and a step that began with the entry still there, or already
// gone, would log one line too many or too few.
TEST_F(ChunkRegistries, DuplicatesAndMissingEntriesAreLoggedAndTolerated) {
    AABB box;
    LoaderEntity loader = makeTestBuilding<LoaderEntity>(makeEntityId(0x40), box);
    PipeLoaderEntity pipeLoader = makeTestBuilding<PipeLoaderEntity>(makeEntityId(0x41), box);
    PipeEntity pipe = makeTestBuilding<PipeEntity>(makeEntityId(0x42), box);
    MinecartDepotEntity depot = makeTestBuilding<MinecartDepotEntity>(makeEntityId(0x43), box);
    InertBuildableEntity owner = makeTestBuilding(makeEntityId(0x44), box);
    ChunkLightInterface light;
    light.owner = &owner;
    CritterEntity critter;
    critter.id = 900;
    CritterEntity otherCritter;
    // Both critters have id 900, so the map has one place for them and the test can see which one
    // stays.
    otherCritter.id = 900;
    TrainTracks track;
    track.id = 901;
    // Two items with one id. The first is registered and taken off again, which leaves it with the
    // test; the second stays in the chunk at the end.
    auto* item = new DroppedItem{.id = 902};
    auto* replacement = new DroppedItem{.id = 902};

    const RegistryStep steps[] = {
        {"loader", [&](chunk_t* c) { loadersByChunk.add(*c, loader.id, &loader); }, "",
         [](const chunk_t* c) { return loadersByChunk.countIn(*c); }, 1},
        {"loader again", [&](chunk_t* c) { loadersByChunk.add(*c, loader.id, &loader); },
         "chunk_t::registerLoader: already in map", [](const chunk_t* c) { return loadersByChunk.countIn(*c); }, 1},
        {"loader off", [&](chunk_t* c) { loadersByChunk.remove(*c, loader.id); }, "",
         [](const chunk_t* c) { return loadersByChunk.countIn(*c); }, 0},
        {"loader off again", [&](chunk_t* c) { loadersByChunk.remove(*c, loader.id); },
         "chunk_t::deRegisterLoader: missing in map", [](const chunk_t* c) { return loadersByChunk.countIn(*c); }, 0},
        {"pipe loader",
         [&](chunk_t* c) {
             pipeLoadersByChunk.add(*c, pipeLoader.id, &pipeLoader);
             // The second add is refused with a message and the count stays at 1.
             pipeLoadersByChunk.add(*c, pipeLoader.id, &pipeLoader);
         },
         "chunk_t::registerPipeLoader: already in map", [](const chunk_t* c) { return pipeLoadersByChunk.countIn(*c); },
         1},
        {"pipe loader off",
         [&](chunk_t* c) {
             pipeLoadersByChunk.remove(*c, pipeLoader.id);
             pipeLoadersByChunk.remove(*c, pipeLoader.id);
         },
         "chunk_t::deRegisterPipeLoader: missing in map",
         [](const chunk_t* c) { return pipeLoadersByChunk.countIn(*c); }, 0},
        {"pipe",
         [&](chunk_t* c) {
             pipesByChunk.add(*c, pipe.id, &pipe);
             pipesByChunk.add(*c, pipe.id, &pipe);
         },
         "chunk_t::registerPipe: already in map", [](const chunk_t* c) { return pipesByChunk.countIn(*c); }, 1},
        {"pipe off",
         [&](chunk_t* c) {
             pipesByChunk.remove(*c, pipe.id);
             pipesByChunk.remove(*c, pipe.id);
         },
         "chunk_t::deRegisterPipe: missing in map", [](const chunk_t* c) { return pipesByChunk.countIn(*c); }, 0},
        {"light",
         [&](chunk_t* c) {
             c->registerChunkLightInterface(&light);
             c->registerChunkLightInterface(&light);
         },
         "registerChunkLightInterface: already in map", [](const chunk_t* c) { return c->umap_lightInterfaces.size(); },
         1},
        {"light off",
         [&](chunk_t* c) {
             c->deRegisterChunkLightInterface(&light);
             c->deRegisterChunkLightInterface(&light);
         },
         "deRegisterChunkLightInterface: missing in map",
         [](const chunk_t* c) { return c->umap_lightInterfaces.size(); }, 0},
        {"critter",
         [&](chunk_t* c) {
             c->registerCritter(900, &critter);
             // Here the second registration wins: the duplicate is logged, and the map then points
             // to otherCritter.
             c->registerCritter(900, &otherCritter);
         },
         "chunk_t::registerCritter: already in map",
         [&](const chunk_t* c) {
             return c->map_critters.count(900) && c->map_critters.at(900) == &otherCritter ? 1u : 0u;
         },
         1},
        {"critter off",
         [&](chunk_t* c) {
             // Removal goes by the id, so it takes out otherCritter although critter was
             // registered first.
             c->deRegisterCritter(900);
             c->deRegisterCritter(900);
         },
         "chunk_t::deRegisterCritter: missing in map", [](const chunk_t* c) { return c->map_critters.size(); }, 0},
        {"depot",
         [&](chunk_t* c) {
             c->registerDepotWithActiveRailMiner(&depot.railMiner, false);
             c->registerDepotWithActiveRailMiner(&depot.railMiner, false);
         },
         "chunk_t::registerDepotWithActiveRailMiner: already in map",
         [](const chunk_t* c) { return c->umap_depotsWithActiveRailMiner.size(); }, 1},
        {"depot off",
         [&](chunk_t* c) {
             c->deRegisterDepotWithActiveRailMiner(&depot.railMiner, false);
             c->deRegisterDepotWithActiveRailMiner(&depot.railMiner, false);
         },
         "chunk_t::deRegisterDepotWithActiveRailMiner: missing in map",
         [](const chunk_t* c) { return c->umap_depotsWithActiveRailMiner.size(); }, 0},
        {"train track",
         [&](chunk_t* c) {
             c->registerTrainTracks(&track);
             c->registerTrainTracks(&track);
         },
         "chunk_t::registerTrainTracks: already in map", [](const chunk_t* c) { return c->map_trainTracks.size(); }, 1},
        {"train track off",
         [&](chunk_t* c) {
             c->deRegisterTrainTracks(&track);
             c->deRegisterTrainTracks(&track);
         },
         "chunk_t::deRegisterTrainTracks: missing in map", [](const chunk_t* c) { return c->map_trainTracks.size(); },
         0},
        {"connections",
         [&](chunk_t* c) {
             // The registry is asked about the key, so an entry holding a null pointer counts as
             // present and a second add is still a duplicate.
             modularConveyorConnectionsByChunk.add(*c, 4, nullptr);
             modularConveyorConnectionsByChunk.add(*c, 4, nullptr);
         },
         "chunk_t::registerModularConveyorConnections: already in map",
         [](const chunk_t* c) { return modularConveyorConnectionsByChunk.countIn(*c); }, 1},
        {"connections off",
         [&](chunk_t* c) {
             modularConveyorConnectionsByChunk.remove(*c, 4);
             modularConveyorConnectionsByChunk.remove(*c, 4);
         },
         "chunk_t::deRegisterModularConveyorConnections: missing in map",
         [](const chunk_t* c) { return modularConveyorConnectionsByChunk.countIn(*c); }, 0},
        {"dropped item", [&](chunk_t* c) { c->registerDroppedItem(item); }, "",
         [](const chunk_t* c) { return c->map_droppedItems.size(); }, 1},
        {"dropped item off",
         [&](chunk_t* c) {
             // Deregistering takes the item out of the map without freeing it; the delete after
             // the loop does that.
             c->deRegisterDroppedItem(902);
             c->deRegisterDroppedItem(902);
         },
         "registerDroppedItem: missing in map", [](const chunk_t* c) { return c->map_droppedItems.size(); }, 0},
        // The chunk owns what is left in it.
        {"dropped item back",
         [&](chunk_t* c) {
             c->registerDroppedItem(replacement);
             c->registerDroppedItem(replacement);
         },
         "registerDroppedItem: already in map", [](const chunk_t* c) { return c->map_droppedItems.size(); }, 1},
    };
    for (const RegistryStep& step : steps) {
        // A new capture for each step, so that the line count below belongs to this step alone.
        LogCapture log;
        step.apply(chunk);
        if (step.message.empty()) {
            // The text after the check is evaluated only when the check fails, so front() is not
            // called on an empty list.
            EXPECT_TRUE(log.lines.empty()) << step.what << ": " << log.lines.front().message;
        } else {
            // This must stop the test on failure, since the next lines read the first entry.
            ASSERT_EQ(log.lines.size(), 1u) << step.what;
            EXPECT_EQ(log.lines[0].message, step.message) << step.what;
            EXPECT_EQ(log.lines[0].level, 2) << step.what;
        }
        EXPECT_EQ(step.entries(chunk), step.expectedEntries) << step.what;
    }
    // The chunk gave this item up in the "dropped item off" step, so the test still has to free
    // it. The replacement must not be freed here, as it is still filed in the chunk.
    delete item;
    // The chunk is invisible: none of this reached the host.
    EXPECT_TRUE(takeEvents().empty());
}

// Covers the registries that say nothing about duplicates or missing entries: two rounds of
// registration leave one entry in each of three maps, and repeated removals log no line.
TEST_F(ChunkRegistries, SilentRegistriesAndLightEmitters) {
    AABB box;
    FreightElevatorEntity elevator = makeTestBuilding<FreightElevatorEntity>(makeEntityId(0x33), box);
    MinecartTracksEntity tracks = makeTestBuilding<MinecartTracksEntity>(makeEntityId(0x31), box);
    OreVeinMinerEntity miner = makeTestBuilding<OreVeinMinerEntity>(makeEntityId(0x50), box);
    LogCapture log;
    for (int i = 0; i < 2; ++i) {
        chunk->registerFreightElevator(&elevator);
        chunk->registerMinecartTracks(&tracks);
        chunk->registerOreVeinMiner(&miner);
    }
    EXPECT_EQ(chunk->map_freightElevators.size() + chunk->map_minecartTracks.size() + chunk->map_oreVeinMiners.size(),
              3u);
    chunk->deRegisterFreightElevator(elevator.id);
    chunk->deRegisterFreightElevator(elevator.id);
    EXPECT_TRUE(chunk->map_freightElevators.empty());

    chunk->addLightEmitter(12, 7);
    // A second value for the same block is ignored: the emitter keeps 7. One removal is then
    // enough to clear it, and removing it again, or removing block 99, changes nothing.
    chunk->addLightEmitter(12, 3);
    EXPECT_EQ(chunk->umap_lightEmitters.at(12), 7);
    chunk->removeLightEmitter(12);
    chunk->removeLightEmitter(12);
    chunk->removeLightEmitter(99);
    EXPECT_TRUE(chunk->umap_lightEmitters.empty());
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ChunkRegistries, ABuildingIsShownOnceWhenItsChunkBecomesVisible) {
    // Registered buildings belong to the building manager.
    InertBuildableEntity* building = makeBuilding().release();
    // The fields get values that differ from each other, so a field written at the wrong offset of
    // the event is noticed.
    building->managedCreationData = 31;
    building->itemMode = 2;
    building->orientationY = 3;
    building->orientationUnlocked = {0.0f, 0.5f, 0.0f, 0.75f};
    building->objectColor = {10, 20, 30};
    buildingManager->registerBuildableEntity(building, false);
    EXPECT_EQ(chunk->umap_buildableEntities.at(building->id), building);
    // A new building asks for the chunks around it to be meshed again.
    EXPECT_EQ(flaggedChunks(), (std::vector<uint64_t>{chunkIdOf(1, 2)}));
    // The building is filed in the chunk's map, but an invisible chunk sends nothing yet.
    EXPECT_TRUE(takeEvents().empty());

    chunk->setVisible();
    EXPECT_EQ(chunk->isVisible, 1);
    std::vector<PollingEvent> events = takeEvents();
    ASSERT_EQ(events.size(), 1u);
    const PollingEvent& shown = events[0];
    EXPECT_EQ(shown.kind, PollingEventKind::BUILDING);
    // The building event holds the id at 8, the template id at 16, the position from 24, the
    // creation value at 36, the four floats of the orientation from 40, orientationY at 56,
    // itemMode at 57, the shown flag at 59 and the colour bytes from 77.
    EXPECT_EQ(shown.get<uint64_t>(8), building->id);
    EXPECT_EQ(shown.get<uint64_t>(16), 5000u);
    EXPECT_EQ(shown.get<int32_t>(24), 40);
    EXPECT_EQ(shown.get<int32_t>(28), 10);
    EXPECT_EQ(shown.get<int32_t>(32), 70);
    EXPECT_EQ(shown.get<int32_t>(36), 31);
    EXPECT_EQ(shown.get<float>(44), 0.5f);
    EXPECT_EQ(shown.get<float>(52), 0.75f);
    EXPECT_EQ(shown.get<uint8_t>(56), 3);
    EXPECT_EQ(shown.get<uint8_t>(57), 2);
    // This byte carries the argument of sendVisibleEvents, which is 0 when a building is shown
    // because its chunk becomes visible; the spawn test below passes 1.
    EXPECT_EQ(shown.get<uint8_t>(58), 0);
    EXPECT_EQ(shown.get<uint8_t>(59), 1);
    EXPECT_EQ(shown.get<uint8_t>(78), 20);

    // Hidden: the same building with creation value, state and data 0.
    chunk->setInvisible();
    events = takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].get<uint64_t>(8), building->id);
    EXPECT_EQ(events[0].get<int32_t>(36), 0);
    EXPECT_EQ(events[0].get<uint8_t>(59), 0);
    EXPECT_EQ(events[0].get<int32_t>(60), 0);
    EXPECT_EQ(events[0].get<uint64_t>(64), 0u);
    // The colour is still sent when hiding; only the fields checked above are zeroed.
    EXPECT_EQ(events[0].get<uint8_t>(79), 30);

    // In a visible chunk, registration shows the building at once; deregistration hides it
    // and asks for a remesh.
    chunk->setVisible();
    // Showing the chunk announces the first building again. That event is dropped so that the next
    // one can only be the second building's.
    takeEvents();
    InertBuildableEntity* second = makeBuilding().release();
    buildingManager->registerBuildableEntity(second, true);
    ASSERT_EQ(takeEvents().size(), 1u);
    // Registration has flagged the chunk too, so the list is emptied to see the flag that
    // deregistration sets.
    flaggedChunks().clear();
    // This takes the building out of the chunk's map and reports it hidden; the object itself
    // still belongs to the building manager.
    second->deRegisterFromChunk(*chunk);
    events = takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].get<uint8_t>(59), 0);
    EXPECT_EQ(chunk->umap_buildableEntities.count(second->id), 0u);
    EXPECT_EQ(flaggedChunks(), (std::vector<uint64_t>{chunkIdOf(1, 2)}));
}

// A building part gets no entry in the chunk's building map and no building event, even in a
// visible chunk. Its removal shows in one way only: the chunk is flagged to be meshed again.
TEST_F(ChunkRegistries, BuildingPartsAreNotRegisteredButTheirRemovalRemeshes) {
    chunk->setVisible();
    BuildingPartEntity* part = makeBuilding<BuildingPartEntity>(EntityIdTag::BUILDING_PART).release();
    buildingManager->registerBuildableEntity(part, true);
    EXPECT_TRUE(chunk->umap_buildableEntities.empty());
    // Asking the part directly gives no events either, so the silence does not depend on the
    // missing map entry.
    part->sendVisibleEvents(0);
    part->sendInvisibleEvents(0);
    EXPECT_TRUE(takeEvents().empty());
    flaggedChunks().clear();
    part->deRegisterFromChunk(*chunk);
    EXPECT_TRUE(takeEvents().empty());
    EXPECT_EQ(flaggedChunks(), (std::vector<uint64_t>{chunkIdOf(1, 2)}));
}

// Puts one object of each of five kinds into an invisible chunk, then shows and hides it. The
// events must come in a fixed order: elevator segment, rail miner, building, dropped item. The
// critter sends no event and is shown through a managed game object.
TEST_F(ChunkRegistries, VisibilityWalksTheChunksObjectsInOrder) {
    ElevatorSegment segment;
    segment.id = 7;
    segment.anchoredChunk = chunk;
    // The first and last values of the box, 33 and 4, appear in the segment's event at offsets 16
    // and 28.
    segment.xzAABB.set(33, 0, 0, 0, 0, 4);
    segment.segmentOrientation = 2;
    // Both bounds travel in one 64-bit value, the lower one in the high half: 2 and 1 give
    // 0x0000000200000001.
    segment.boundsUpper = 1;
    segment.boundsLower = 2;
    chunk->registerElevatorSegment(&segment);
    AABB box;
    MinecartDepotEntity depot = makeTestBuilding<MinecartDepotEntity>(makeEntityId(0x28), box);
    ItemTemplate miner;
    miner.id = 555;
    // The template's id, 555, is what the rail miner's event carries.
    depot.railMiner_itemTemplate = &miner;
    chunk->registerDepotWithActiveRailMiner(&depot.railMiner, false);
    InertBuildableEntity* building = makeBuilding().release();
    buildingManager->registerBuildableEntity(building, true);
    // The chunk takes this item over, so the test does not delete it. The other objects filed here
    // are locals, apart from the building, which the building manager owns.
    auto* item = new DroppedItem{902, 6000, 4, 10000, 20000, 30000, chunk->id};
    chunk->registerDroppedItem(item);
    CritterTemplate critterKind;
    critterKind.id = 8000;
    critterKind.critterValue = 3;
    CritterEntity critter;
    critter.id = 77;
    critter.critterTemplate = &critterKind;
    critter.position = {1, 2, 3};
    chunk->registerCritter(critter.id, &critter);
    EXPECT_TRUE(takeEvents().empty());

    chunk->setVisible();
    std::vector<PollingEvent> events = takeEvents();
    // Five events for four of the objects: the segment sends two, its own and a render update with
    // its bounds.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].kind, PollingEventKind::ELEVATOR_SEGMENT);
    EXPECT_EQ(events[0].get<uint64_t>(8), 7u);
    EXPECT_EQ(events[0].get<int32_t>(16), 33);
    EXPECT_EQ(events[0].get<int32_t>(28), 4);
    EXPECT_EQ(events[0].get<uint8_t>(40), 2);
    EXPECT_EQ(events[0].get<uint8_t>(41), 1);
    EXPECT_EQ(events[1].kind, PollingEventKind::GAME_OBJECT_UPDATE);
    // For a game object update, the field at 8 tells which kind of update it is; the values follow
    // from 24.
    EXPECT_EQ(events[1].get<uint64_t>(8), GameObjectUpdate::ELEVATOR_SEGMENT_RENDER);
    EXPECT_EQ(events[1].get<uint64_t>(24), 0x0000000200000001ULL);
    EXPECT_EQ(events[1].get<uint64_t>(32), 0u);
    EXPECT_EQ(events[2].get<uint64_t>(8), GameObjectUpdate::RAIL_MINER);
    EXPECT_EQ(events[2].get<uint64_t>(16), depot.id);
    EXPECT_EQ(events[2].get<uint64_t>(24), 1u);
    EXPECT_EQ(events[2].get<uint64_t>(32), 555u);
    EXPECT_EQ(events[3].kind, PollingEventKind::BUILDING);
    EXPECT_EQ(events[4].kind, PollingEventKind::DROPPED_ITEM);
    EXPECT_EQ(events[4].get<uint64_t>(8), 902u);
    EXPECT_EQ(events[4].get<uint64_t>(16), chunk->id);
    EXPECT_EQ(events[4].get<uint64_t>(24), 6000u);
    EXPECT_EQ(events[4].get<int64_t>(40), 20000);
    EXPECT_EQ(events[4].get<int32_t>(56), 4);
    EXPECT_EQ(events[4].get<uint8_t>(60), 1);
    // The critter got a managed game object carrying its render state.
    ASSERT_TRUE(critter.managedObject.isAssigned());
    const ManagedGameObjectContainer& container =
        buildingManager->managedRenderingSystem.vec_managedGameObjectContainers[critter.managedObject.containerIdx];
    EXPECT_EQ(container.owners[critter.managedObject.slotIdx].owner, 77u);
    // The critter's critterValue, 3, selects the managed object, and its position is copied into
    // the render data of the slot.
    EXPECT_EQ(container.renderData[critter.managedObject.slotIdx].managedGoIdx, 3);
    EXPECT_EQ(container.renderData[critter.managedObject.slotIdx].position.y, 2.0f);

    chunk->setInvisible();
    events = takeEvents();
    // One event fewer than when showing, because the rail miner sends none of its own when the
    // chunk is hidden.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].kind, PollingEventKind::ELEVATOR_SEGMENT);
    EXPECT_EQ(events[0].get<uint8_t>(41), 0);
    // Both bounds go out as 0 when the segment is hidden.
    EXPECT_EQ(events[1].get<uint64_t>(24), 0u);
    EXPECT_EQ(events[1].get<uint64_t>(32), 0u);
    EXPECT_EQ(events[2].kind, PollingEventKind::BUILDING);
    // The hidden item still names its chunk, but its template id and shown flag are 0.
    EXPECT_EQ(events[3].get<uint64_t>(16), chunk->id);
    EXPECT_EQ(events[3].get<uint64_t>(24), 0u);
    EXPECT_EQ(events[3].get<uint8_t>(60), 0);
    EXPECT_FALSE(critter.managedObject.isAssigned());
    // The critter's handle has been cleared and no longer tells the slot, so slot 0 is read
    // directly. Owner 0 means that the slot is free again.
    EXPECT_EQ(container.owners[0].owner, 0u);
    EXPECT_EQ(chunk->isVisible, 0);

    // Critters without a managed object are left alone when hiding.
    LogCapture log;
    chunk->setInvisible();
    EXPECT_TRUE(log.lines.empty());
}

// With the chunk already visible, each registration has to send its event by itself, since no
// later setVisible will do it.
TEST_F(ChunkRegistries, RegistrationsInAVisibleChunkShowTheirObjects) {
    chunk->setVisible();
    // Drops what showing the chunk may have sent, so the counts below start from nothing.
    takeEvents();
    AABB box;
    MinecartDepotEntity quiet = makeTestBuilding<MinecartDepotEntity>(makeEntityId(0x28), box);
    // With the second argument true, neither call sends an event, although the chunk is visible.
    chunk->registerDepotWithActiveRailMiner(&quiet.railMiner, true);
    chunk->deRegisterDepotWithActiveRailMiner(&quiet.railMiner, true);
    EXPECT_TRUE(takeEvents().empty());

    TrainTrackTemplate trackTemplate;
    trackTemplate.id = 12;
    TrainTracks track;
    track.id = 11;
    track.trackTemplate = &trackTemplate;
    track.position = {1, 2, 3};
    track.orientationVariant = 4;
    // Registering and deregistering give one event each. They are told apart by the flag at offset
    // 40, which is 1 for shown and 0 for hidden.
    chunk->registerTrainTracks(&track);
    chunk->deRegisterTrainTracks(&track);
    ElevatorSegment segment;
    segment.id = 13;
    chunk->registerElevatorSegment(&segment);
    const std::vector<PollingEvent> events = takeEvents();
    // Two events for the track and two for the segment, which brings its render update along as it
    // does when the chunk is shown.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].kind, PollingEventKind::TRAIN_TRACK);
    EXPECT_EQ(events[0].get<uint64_t>(16), 12u);
    EXPECT_EQ(events[0].get<int32_t>(32), 3);
    EXPECT_EQ(events[0].get<int32_t>(36), 4);
    EXPECT_EQ(events[0].get<uint8_t>(40), 1);
    EXPECT_EQ(events[1].get<uint8_t>(40), 0);
    EXPECT_EQ(events[2].kind, PollingEventKind::ELEVATOR_SEGMENT);
    EXPECT_EQ(events[3].get<uint64_t>(8), GameObjectUpdate::ELEVATOR_SEGMENT_RENDER);
}

// A building with every optional part that a spawn brings along.
class FullBuilding : public InertBuildableEntity {
public:
    using InertBuildableEntity::InertBuildableEntity;
    // Returns whatever the test has set. Null stands for a building whose template promises a pole
    // grid but which has no manager.
    PoleGridManager* getPGM() override { return pgm; }
    bool hasElementTemplateFilterInterface() override { return true; }
    TemplateFilterInterface* getElementTemplateFilterInterface(int32_t) override {
        // Can return null although the building says it has such a filter, which is the case that
        // logs "missing etfi".
        return hasElementFilter ? &elementFilter : nullptr;
    }
    bool hasItemTemplateFilterInterface() override { return true; }
    TemplateFilterInterface* getItemTemplateFilterInterface(int32_t) override { return &itemFilter; }
    // The number 99 marks the place of the building's own updates among the other events.
    void cli_sendGameObjectUpdates() override { PollingManager::pushSimpleEvent(99, id, 0, 0); }
    // The two values come back in the building event at offsets 60 and 64.
    SpawnStateData getSpawnStateData() const override { return {17, 0xABCD}; }

    PoleGridManager* pgm = nullptr;
    bool hasElementFilter = true;
    TemplateFilterInterface elementFilter{44, true};
    TemplateFilterInterface itemFilter{55, false};
};

// Gives one building two railing flags, two power lines, two filters, two fluid boxes and two
// conveyor connections, and checks which of them go out with the building and in what order. It
// then removes parts one at a time to reach the messages about missing ones.
TEST_F(ChunkRegistries, SpawnEventsBringTheBuildingsPartsAlong) {
    auto building = makeBuilding<FullBuilding>();
    // Each flag gets an event of its own, with its index at 24 and its value at 32, so the second
    // carries 1 and 9.
    building->vec_intraBuildingWalkwayRailingFlags = {5, 9};
    tmpl.hasPoleGridManager = true;
    // Its own updates (the light state) go out for a building with lights.
    tmpl.hasLightInterface = true;
    PoleGridManager pgm;
    building->pgm = &pgm;
    PowerLineData outgoingRecord;
    outgoingRecord.id = 301;
    // Three floats make one point, so this line has 12 points, the number found at offset 16 of
    // its event.
    outgoingRecord.vec_renderPoints.resize(12 * 3);
    PowerLine outgoing{outgoingRecord};
    // A line is sent by the building at its first end. The incoming line does not have this
    // building there and is left out, so that each line is not reported from both sides.
    outgoing.firstEnd = building.get();
    PowerLineData incomingRecord;
    incomingRecord.id = 302;
    incomingRecord.vec_renderPoints.resize(8 * 3);
    PowerLine incoming{incomingRecord};
    pgm.map_powerLines = {{301, &outgoing}, {302, &incoming}};
    // The building owns this manager and the conveyor connections below through its smart
    // pointers. The pole grid manager is a local that the building only points to.
    building->fbm.reset(new FluidBoxManager(building.get()));
    ElementTemplate water;
    water.runningIdx = 6;
    ElementTemplate oil;
    oil.runningIdx = 8;
    building->fbm->vec_ioFluidBoxes.emplace_back(building.get(), 1, IOFluidBoxTemplate{});
    // Running indices 6 and 8 tell the two kinds of fluid box apart in the events.
    building->fbm->vec_ioFluidBoxes.back().filter.element = &water;
    // The fluid boxes' filters show for a template that sends them.
    tmpl.sendsFluidBoxEvents = true;
    building->fbm->vec_fluidBoxes.emplace_back(building.get(), 0, 100.0f);
    building->fbm->vec_fluidBoxes.back().filterElement = &oil;
    // Only the connection linked to a belt shows, with the belt building's template.
    building->ccm.reset(new ConveyorConnectionManager(building.get()));
    // Connection 0 stays without a belt and must send nothing, so the connection event carries
    // index 1.
    building->ccm->vec_connectionData.push_back(std::make_unique<ConveyorConnectionData>());
    building->ccm->vec_connectionData.push_back(std::make_unique<ConveyorConnectionData>());
    BuildableObjectTemplate beltTemplate;
    beltTemplate.id = 4242;
    auto belt = std::make_unique<ConveyorEntity>(makeEntityId(0x06), Int3{60, 10, 70}, 0, Quaternion{}, Int3{1, 1, 1},
                                                 &beltTemplate, 0, 0);
    // The link goes to the belt's loader interface, and from there to the belt building, whose
    // template id 4242 is what the event reports.
    building->ccm->vec_connectionData[1]->relatedBeltLI = &belt->beltLoaderInterface;

    LogCapture log;
    building->sendVisibleEvents(1);
    std::vector<PollingEvent> events = takeEvents();
    // Reduces an event to its kind and, where the kind has one, the sub-kind at offset 8; for
    // other kinds the second number is 0, since offset 8 then holds an id.
    std::vector<std::pair<uint64_t, uint64_t>> kinds;
    for (const PollingEvent& event : events) {
        kinds.emplace_back(event.kind,
                           event.kind == PollingEventKind::GAME_OBJECT_UPDATE || event.kind == PollingEventKind::SIMPLE
                               ? event.get<uint64_t>(8)
                               : 0);
    }
    // In order: the building, two railing flags, the outgoing power line, the element and item
    // filters, the two fluid boxes, the linked conveyor connection and the building's own update.
    const std::vector<std::pair<uint64_t, uint64_t>> expected = {{1, 0},  {8, 13}, {8, 13}, {2, 0},  {8, 14},
                                                                 {8, 15}, {8, 19}, {8, 21}, {8, 16}, {10, 99}};
    EXPECT_EQ(kinds, expected);
    // The checks that follow index into the list, so a wrong count must end the test here.
    ASSERT_EQ(events.size(), expected.size());
    // The 1 passed to sendVisibleEvents arrives in this byte.
    EXPECT_EQ(events[0].get<uint8_t>(58), 1);
    EXPECT_EQ(events[0].get<int32_t>(60), 17);
    EXPECT_EQ(events[0].get<uint64_t>(64), 0xABCDu);
    EXPECT_EQ(events[2].get<uint64_t>(24), 1u);
    EXPECT_EQ(events[2].get<uint64_t>(32), 9u);
    EXPECT_EQ(events[3].get<uint64_t>(8), 301u);
    EXPECT_EQ(events[3].get<int32_t>(16), 12);
    EXPECT_EQ(events[3].get<int32_t>(20), 40);
    // The element filter's selected id, 44, and its flag, sent as 1.
    EXPECT_EQ(events[4].get<uint64_t>(32), 44u);
    EXPECT_EQ(events[4].get<uint64_t>(40), 1u);
    EXPECT_EQ(events[6].get<uint64_t>(32), 6u);
    EXPECT_EQ(events[7].get<uint64_t>(32), 8u);
    EXPECT_EQ(events[8].get<uint64_t>(24), 1u);
    EXPECT_EQ(events[8].get<uint64_t>(32), 4242u);
    EXPECT_TRUE(log.lines.empty());

    // The element filter without an interface.
    building->hasElementFilter = false;
    building->sendVisibleEvents(1);
    // The events of this second showing are thrown away, so that the hiding below can be counted
    // alone.
    takeEvents();
    EXPECT_EQ(log.count("missing etfi", 2), 1u);

    // Hiding sends the building and its outgoing power line, both hidden.
    building->sendInvisibleEvents(0);
    events = takeEvents();
    // Filters, fluid boxes, railings and connections have no hiding event; the building and its
    // line are enough.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].kind, PollingEventKind::POWER_LINE);
    // A hidden line goes out with 0 points and its shown flag at 0.
    EXPECT_EQ(events[1].get<int32_t>(16), 0);
    EXPECT_EQ(events[1].get<uint8_t>(32), 0);

    // A pole-grid template without a pole-grid manager.
    building->pgm = nullptr;
    building->sendInvisibleEvents(0);
    EXPECT_EQ(log.count(fmt::format("Entity id={}, type=Smelter, isValid=0 is marked as having a pole grid "
                                    "connection but has no pgm.",
                                    building->id),
                        2),
              1u);
}

// Shows four kinds of building and expects two events from each: the building, then the state that
// belongs to its type. The building events are therefore at even positions and the states at odd
// ones.
TEST_F(ChunkRegistries, LoadersAndPipesSendTheirOwnStateWhenShown) {
    struct Case {
        int32_t typeCode;
        uint64_t kind;
    };
    auto loader = makeBuilding<LoaderEntity>();
    auto pipeLoader = makeBuilding<PipeLoaderEntity>();
    auto balancer = makeBuilding<ConveyorBalancerEntity>();
    auto pipe = makeBuilding<PipeEntity>();
    BuildableObjectTemplate loaderTemplate, pipeLoaderTemplate, balancerTemplate, pipeTemplate;
    loaderTemplate.typeCode = BuildableTypeCode::LOADER;
    pipeLoaderTemplate.typeCode = BuildableTypeCode::PIPE_LOADER;
    balancerTemplate.typeCode = BuildableTypeCode::CONVEYOR_BALANCER;
    pipeTemplate.typeCode = BuildableTypeCode::PIPE;
    // This template has a flow animation, and the pipe's flow event is expected for it.
    pipeTemplate.typeSpecificData.pipeData.hasFlowAnimation = true;
    // makeBuilding gave all four the fixture's template. Each now gets its own, so that its type
    // code matches its class.
    loader->buildableObjectTemplate = &loaderTemplate;
    pipeLoader->buildableObjectTemplate = &pipeLoaderTemplate;
    balancer->buildableObjectTemplate = &balancerTemplate;
    pipe->buildableObjectTemplate = &pipeTemplate;
    // A building side that takes and offers nothing: the loader has a building, no belt.
    struct NoItemsSide final : ILoaderInterface_Building {
        uint64_t getEntityId() const override { return 0; }
        int32_t getLoaderPosY() const override { return 0; }
        bool loader_canRemoveItem(ItemTemplate*) override { return false; }
        ItemTemplate* loader_getRemovableItem() override { return nullptr; }
        void loader_removeItem(ItemTemplate*) override {}
        bool loader_tryAddItem(ItemTemplate*) override { return false; }
        bool loader_isInputByDefault() override { return true; }
    } buildingSide;
    loader->relatedBuilding = {pipe->id, &buildingSide};
    loader->filterInterface.selectedTemplateId = 71;

    for (BuildableEntity* entity :
         {static_cast<BuildableEntity*>(loader.get()), static_cast<BuildableEntity*>(pipeLoader.get()),
          static_cast<BuildableEntity*>(balancer.get()), static_cast<BuildableEntity*>(pipe.get())}) {
        entity->sendVisibleEvents(0);
    }
    const std::vector<PollingEvent> events = takeEvents();
    ASSERT_EQ(events.size(), 8u);
    // Loader: panel state 3 (no belt) with its filter item.
    EXPECT_EQ(events[1].kind, PollingEventKind::LOADER);
    // The loader's event holds the selected filter item at 16 and the panel state at 25.
    EXPECT_EQ(events[1].get<uint64_t>(16), 71u);
    EXPECT_EQ(events[1].get<uint8_t>(25), 3);
    // Pipe loader: state 2 (no building).
    EXPECT_EQ(events[3].kind, PollingEventKind::PIPE_LOADER);
    EXPECT_EQ(events[3].get<uint8_t>(24), 2);
    EXPECT_EQ(events[5].kind, PollingEventKind::BALANCER);
    // Pipe: no flow.
    EXPECT_EQ(events[7].get<uint64_t>(8), GameObjectUpdate::PIPE_FLOW);
    // A pipe with nothing moving sends NO_FLOW, so the host gets a definite state along with the
    // building.
    EXPECT_EQ(events[7].get<uint64_t>(24), PipeEntity::NO_FLOW);

    // Forced sends repeat an unchanged state; unforced ones do not.
    loader->refreshStateAndSendUpdateEvent(false);
    pipe->refreshFlowAnimationVisualsAndSendUpdateEvent(false);
    EXPECT_TRUE(takeEvents().empty());
}

// The item rendering walks the vector: it must hold the map's segments in the map's (id) order
// whatever order they enter and leave in.
TEST_F(ChunkRegistries, ConveyorSegmentsWalkedByTheRenderingFollowTheMapInIdOrder) {
    // Never dereferenced: the chunk only files the pointers.
    std::array<char, 8> segments{};
    const auto segmentAt = [&](size_t i) { return reinterpret_cast<ConveyorSegment*>(&segments[i]); };
    const auto walked = [&] {
        // The view is copied into a vector, so the result can be compared after the chunk has
        // changed.
        const std::span<ConveyorSegment* const> inOrder = chunk->conveyorSegmentsInIdOrder();
        return std::vector<ConveyorSegment*>(inOrder.begin(), inOrder.end());
    };
    const auto walkedInMapOrder = [&] {
        std::vector<ConveyorSegment*> mapped;
        // The map iterates in id order, which makes it the reference for the walk.
        for (const auto& [id, segment] : chunk->map_conveyorSegments_chunk) {
            mapped.push_back(segment);
        }
        return mapped == walked();
    };
    // The ids are 100 + i, so id order is also the order of the indices. Entering 3, 0, 4, 1, 2
    // covers an insertion at the front, at the back and in between.
    for (const size_t i : {3, 0, 4, 1, 2}) {
        chunk->enterConveyorSegment(100 + i, segmentAt(i));
        ASSERT_TRUE(walkedInMapOrder()) << i;
    }
    // Entering 103 a second time must not list the segment twice, and leaving 102 twice must not
    // remove a neighbour. What remains is 101, 103 and 104.
    chunk->enterConveyorSegment(103, segmentAt(3));
    chunk->leaveConveyorSegment(102);
    chunk->leaveConveyorSegment(102);
    chunk->leaveConveyorSegment(100);
    EXPECT_TRUE(walkedInMapOrder());
    EXPECT_EQ(walked(), (std::vector<ConveyorSegment*>{segmentAt(1), segmentAt(3), segmentAt(4)}));
    // Leaving from the front, from the back and between, and entering before, after and
    // between those left: the walk keeps the map's order throughout.
    const std::pair<bool, size_t> steps[] = {{true, 0}, {true, 7}, {true, 5}, {false, 1}, {true, 6}, {false, 3},
                                             {true, 2}, {false, 7}, {false, 4}, {true, 1}, {false, 0}};
    // Starts from 1, 3, 4. After the first five steps the chunk holds 0, 3, 4, 5, 6, 7, and the
    // remaining six leave 1, 2, 5, 6. The order is checked after each step, so a failure names the
    // step that broke it.
    for (const auto& [enter, i] : steps) {
        if (enter) {
            chunk->enterConveyorSegment(100 + i, segmentAt(i));
        } else {
            chunk->leaveConveyorSegment(100 + i);
        }
        ASSERT_TRUE(walkedInMapOrder()) << enter << " " << i;
    }
    EXPECT_EQ(walked(), (std::vector<ConveyorSegment*>{segmentAt(1), segmentAt(2), segmentAt(5), segmentAt(6)}));
    for (const size_t i : {1, 2, 5, 6}) {
        chunk->leaveConveyorSegment(100 + i);
    }
    EXPECT_TRUE(walked().empty());
    // The vector itself must be empty as well as the view of it, so no places of departed segments
    // may be left behind.
    EXPECT_TRUE(chunk->vec_conveyorSegments_chunk.empty());
}

}  // namespace
