// Registration with the building manager: the indexes each kind of building enters, the
// simulation containers, the counters, the chunk, and the host's spawned and destroyed
// callbacks around it all.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "buildings/BuildingManager.h"
#include "buildings/BuildingPools.h"
#include "buildings/ReservedArea.h"
#include "entities/BuildableEntityData.h"
#include "entities/EntityIdTags.h"
#include "exports/BuildingManagerExports.h"
#include "exports/LockstepExports.h"
#include "support/LogCapture.h"
#include "tests/entities/EntityTestSupport.h"

namespace {

namespace Tag = EntityIdTag;

// Fixture for registration tests in a ready world with an east chunk. A test adjusts the shared
// template, builds an entity from it, registers it and looks through the manager's indexes, then
// removes it. The indexes hold plain pointers while the test owns the building, so it must be
// deregistered before its unique_ptr goes.
class EntityRegistration : public EntityWorld {
protected:
    void SetUp() override {
        EntityWorld::SetUp();
        tmpl.id = 6000;
        tmpl.identifier = "bot__registration";
        // This is the slot of `buildingCountByBotType` the tests read, and the 3 below is the slot
        // of `registrationCountByCategory`.
        tmpl.runningIdx_all = 7;
        tmpl.trackingId = 3;
    }
    // The host callbacks go first, so neither the base teardown nor a later test can still reach
    // the lambdas set by a test here.
    void TearDown() override {
        managedCallbacks.buildableEntitySpawned = nullptr;
        managedCallbacks.buildableEntityDestroyed = nullptr;
        EntityWorld::TearDown();
    }

    // A lockstep building of the tag on one block at (x, 20, 4) of the east chunk.
    std::unique_ptr<TestLockstepBuilding> make(uint8_t tag, int32_t x = 4) {
        return build(tmpl, tag, {x, 20, 4}, {1, 1, 1});
    }

    // The containers that hold the id.
    std::vector<std::string> containersHolding(uint64_t id) {
        // Asks every container instead of just the expected one, so a building filed under a wrong
        // or second tag shows up too. Tags are written with two hex digits, tag 5 as "0x05", to
        // match the strings in the tables.
        std::vector<std::string> found;
        for (const uint8_t tag : BuildingManager::simulationContainerTags()) {
            if (buildingManager->simulationContainerOfTag(tag)->count(id) != 0) {
                found.push_back(fmt::format("{:#04x}", tag));
            }
        }
        return found;
    }

    BuildableObjectTemplate tmpl;
};

// Where a building of each kind is found while registered.
struct KindCase {
    uint8_t tag;
    // 0 is never simulated and 1 is simulated from registration on; type 2 depends on the sleep
    // mask and has its own test below.
    int32_t simulationType;
    const char* kindMap;  // the map of its kind, empty for none
    std::vector<std::string> containers;
};

// Each row is registered, checked and removed before the next one starts, so every expected size
// is exactly 0 or 1 and a leftover of one kind would fail the following row.
TEST_F(EntityRegistration, EachKindEntersItsIndexesAndLeavesThemAll) {
    // The component based row is simulated but names no container: its flag is set all the same,
    // and nothing is logged for it.
    const std::vector<KindCase> cases = {
        {Tag::CONVEYOR, 0, "conveyors", {}},
        {Tag::CONVEYOR_BALANCER, 1, "balancers", {"0x0c"}},
        {Tag::RESEARCH_LAB, 1, "researchLabs", {"0x28"}},
        {Tag::LOADER, 1, "loaders", {"0x05"}},
        {Tag::PRODUCER, 1, "", {"0x04"}},
        {Tag::COMPONENT_BASED, 1, "", {}},
        {Tag::WORLD_DECOR, 0, "", {}},
        {Tag::BUILDING_PART, 0, "parts", {}},
    };
    BuildingManager& manager = *buildingManager;
    // An empty kind falls through to 0, so the size check after the removal also holds for rows
    // without a map.
    auto kindMapSize = [&](const std::string& kind) -> size_t {
        if (kind == "conveyors") return manager.umap_conveyors.size();
        if (kind == "balancers") return manager.umap_conveyorBalancers.size();
        if (kind == "researchLabs") return manager.map_researchLabs.size();
        if (kind == "loaders") return manager.umap_loaders.size();
        if (kind == "parts") return manager.map_buildingParts.size();
        return 0;
    };
    LogCapture log;
    for (const KindCase& c : cases) {
        SCOPED_TRACE(fmt::format("tag {:#04x}", c.tag));
        tmpl.simulationType = c.simulationType;
        auto entity = make(c.tag);
        const uint64_t id = entity->id;
        // Building parts are found by id through their own map, but stay out of the global map,
        // the chunk's map and the quad tree.
        const bool part = c.tag == Tag::BUILDING_PART;
        manager.registerBuildableEntity(entity.get(), false);
        EXPECT_EQ(manager.getEntityById(id), entity.get());
        EXPECT_EQ(manager.map_buildableEntities.count(id), part ? 0u : 1u);
        EXPECT_EQ(eastChunk->umap_buildableEntities.count(id), part ? 0u : 1u);
        EXPECT_EQ(manager.quadTree_buildings.findAtBlock(4, 20, 4), part ? nullptr : entity.get());
        // All five maps are measured for every row, so an entry in the wrong map fails as surely
        // as a missing one.
        for (const std::string kind : {"conveyors", "balancers", "researchLabs", "loaders", "parts"}) {
            EXPECT_EQ(kindMapSize(kind), kind == c.kindMap ? 1u : 0u) << kind;
        }
        EXPECT_EQ(containersHolding(id), c.containers);
        // The flag follows the template's simulation type and not the container.
        EXPECT_EQ(entity->isInSimulationIterationList, c.simulationType == 1 ? 1 : 0);
        EXPECT_EQ(manager.buildingCountByBotType[7], 1);
        EXPECT_EQ(manager.worldDecorCount, c.tag == Tag::WORLD_DECOR ? 1 : 0);

        manager.deRegisterBuildableEntity(entity.get());
        // The entity is still alive here; only the manager has let go of it.
        EXPECT_EQ(manager.getEntityById(id), nullptr);
        EXPECT_TRUE(manager.map_buildableEntities.empty());
        EXPECT_TRUE(eastChunk->umap_buildableEntities.empty());
        EXPECT_EQ(manager.quadTree_buildings.findAtBlock(4, 20, 4), nullptr);
        EXPECT_EQ(kindMapSize(c.kindMap), 0u);
        EXPECT_TRUE(containersHolding(id).empty());
        EXPECT_EQ(entity->isInSimulationIterationList, 0);
        EXPECT_EQ(manager.buildingCountByBotType[7], 0);
        EXPECT_EQ(manager.worldDecorCount, 0);
    }
    // Every registration counts in the template's category but world decor; none is
    // taken back.
    EXPECT_EQ(manager.registrationCountByCategory[3], 7);
    EXPECT_TRUE(log.lines.empty());
}

// Registers one simulated building per container tag, as a restore, and expects it in that
// container alone. The run also shows that a restored building enters its container just like a
// new one.
TEST_F(EntityRegistration, EveryContainerTakesTheBuildingsOfItsTagOnly) {
    const auto& containers = BuildingManager::simulationContainerTags();
    std::set<uint8_t> tags;
    tmpl.simulationType = 1;
    for (const uint8_t tag : containers) {
        SimulationContainer& container = *buildingManager->simulationContainerOfTag(tag);
        tags.insert(tag);
        auto entity = make(tag);
        buildingManager->registerBuildableEntity(entity.get(), true);
        EXPECT_EQ(containersHolding(entity->id), std::vector<std::string>{fmt::format("{:#04x}", tag)});
        EXPECT_EQ(container.at(entity->id), entity.get());
        buildingManager->deRegisterBuildableEntity(entity.get());
        EXPECT_TRUE(container.empty());
    }
    // A set counts a repeated tag once, so this is the number of distinct tags.
    EXPECT_EQ(tags.size(), 41u);
    // A tag without a container yields null, so callers of the lookup by tag have to check the
    // result.
    EXPECT_EQ(buildingManager->simulationContainerOfTag(Tag::COMPONENT_BASED), nullptr);
    // The lookup at run time and the template accessor must lead to the same object, hence the
    // comparison of addresses.
    EXPECT_EQ(buildingManager->simulationContainerOfTag(Tag::LOADER), &buildingManager->simulationContainer<Tag::LOADER>());
}

// A type 2 building is simulated when its flags contain every bit of the mask. With mask 5, flags
// 1 and 4 each miss a bit, 5 matches, and 7 matches as well because the extra bit 2 is ignored.
// Mask 0 asks for nothing and always passes.
TEST_F(EntityRegistration, SleepMaskDecidesTheSimulationOfTypeTwo) {
    struct MaskCase {
        uint8_t mask;
        uint8_t flags;
        bool simulated;
    };
    tmpl.simulationType = 2;
    for (const MaskCase& c : std::vector<MaskCase>{{0, 0, true}, {1 | 4, 1, false}, {1 | 4, 4, false},
                                                  {1 | 4, 1 | 4, true}, {1 | 4, 1 | 2 | 4, true}}) {
        SCOPED_TRACE(fmt::format("mask {} flags {}", c.mask, c.flags));
        tmpl.sleepStateMask = c.mask;
        auto entity = make(Tag::PRODUCER);
        // The flags must be in place before the registration, which is where the mask is compared
        // with them.
        entity->runtimeSleepFlags = c.flags;
        buildingManager->registerBuildableEntity(entity.get(), false);
        EXPECT_EQ(buildingManager->simulationContainer<Tag::PRODUCER>().count(entity->id), c.simulated ? 1u : 0u);
        EXPECT_EQ(entity->isInSimulationIterationList, c.simulated ? 1 : 0);
        buildingManager->deRegisterBuildableEntity(entity.get());
        // The removal also has to cope with a building that never entered the container.
        EXPECT_TRUE(buildingManager->simulationContainer<Tag::PRODUCER>().empty());
    }
}

TEST_F(EntityRegistration, ARestoreFlagsNoRemeshButItsRemovalDoes) {
    for (const bool fromSavegame : {false, true}) {
        auto entity = make(Tag::PRODUCER);
        // Cleared after the building is made and again before its removal, so each check sees only
        // the chunks flagged by the one call before it.
        flaggedChunks().clear();
        buildingManager->registerBuildableEntity(entity.get(), fromSavegame);
        EXPECT_EQ(flaggedChunks().empty(), fromSavegame);
        flaggedChunks().clear();
        buildingManager->deRegisterBuildableEntity(entity.get());
        EXPECT_FALSE(flaggedChunks().empty());
    }
}

TEST_F(EntityRegistration, ANonLockstepBuildingOfASimulatedTemplateIsLoggedAndKeptOut) {
    tmpl.simulationType = 1;
    // The tag has a container and the template asks for simulation; only the class is unfit, so
    // the refusal can come from nothing else.
    auto entity = build<InertBuildableEntity>(tmpl, Tag::PRODUCER, {4, 20, 4}, {1, 1, 1});
    LogCapture log;
    buildingManager->registerBuildableEntity(entity.get(), false);
    EXPECT_TRUE(buildingManager->simulationContainer<Tag::PRODUCER>().empty());
    EXPECT_EQ(buildingManager->getEntityById(entity->id), entity.get());
    buildingManager->deRegisterBuildableEntity(entity.get());
    // The log is read after the removal, so the single entry also shows that deregistering such a
    // building adds no message.
    EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                  "Entity with identifier bot__registration does not inherit from "
                                  "BuildableEntityWithLockstepUpdate but is attempting to register for simulation."}));
}

TEST_F(EntityRegistration, ModularClassesWithoutAContainerKeepOnlyTheirFlag) {
    tmpl.simulationType = 1;
    for (const uint8_t tag : {Tag::MODULAR_FLUID_TANK, Tag::GENERIC_MODULAR_BUILDING}) {
        auto entity = make(tag);
        // Started after the building is made, so it holds only what registration and removal
        // write.
        LogCapture log;
        buildingManager->registerBuildableEntity(entity.get(), false);
        EXPECT_EQ(entity->isInSimulationIterationList, 1);
        buildingManager->deRegisterBuildableEntity(entity.get());
        EXPECT_EQ(entity->isInSimulationIterationList, 0);
        const std::string message = fmt::format(
            "BuildingManager: no simulation container for bot__registration (tag {:#x}); only its flag is set", tag);
        // The message comes twice, once when the flag is set and once when it is cleared.
        EXPECT_EQ(log.messages(), (std::vector<std::string>{message, message}));
    }
}

TEST_F(EntityRegistration, ABuildingWithoutChunkIsRegisteredEverywhereElseAndDuplicatesAreLogged) {
    // Must start before the building is made, since the first expected message comes from its
    // constructor.
    LogCapture log;
    // No chunk stands at x = 5000.
    auto entity = make(Tag::LOADER, 5000);
    ASSERT_EQ(entity->anchoredChunk, nullptr);
    buildingManager->registerBuildableEntity(entity.get(), false);
    // A second registration is not neutral: the maps keep one entry and log the duplicate, while
    // the building count goes to 2 and the quad tree takes another box. Callers have to register a
    // building once.
    buildingManager->registerBuildableEntity(entity.get(), false);
    EXPECT_EQ(buildingManager->getEntityById(entity->id), entity.get());
    EXPECT_EQ(buildingManager->quadTree_buildings.findAtBlock(5000, 20, 4), entity.get());
    EXPECT_EQ(buildingManager->umap_loaders.size(), 1u);
    EXPECT_EQ(buildingManager->buildingCountByBotType[7], 2);

    // The building count lost track of it: warned and kept at 0.
    buildingManager->buildingCountByBotType[7] = 0;
    buildingManager->deRegisterBuildableEntity(entity.get());
    EXPECT_EQ(buildingManager->getEntityById(entity->id), nullptr);
    EXPECT_EQ(buildingManager->buildingCountByBotType[7], 0);
    // The second registration's box is still in the tree.
    buildingManager->quadTree_buildings.remove(entity.get(), &entity->aabb);
    const std::string noChunk = fmt::format("BuildingManager::registerBuildableEntity: entity {} has no chunk", entity->id);
    // The order shows the steps of the calls. The first registration logs only the missing chunk;
    // the second logs the global map, the loader map, then the chunk; the removal logs the count
    // before the chunk.
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"BuildableEntity(CTOR): missing chunk", noChunk,
                                        "BuildingManager::registerBuildableEntity: already in global umap",
                                        "BuildingManager::registerBuildableEntity: already in loader umap", noChunk,
                                        "buildingCountByBotType error, was already 0. (level 1)",
                                        fmt::format("BuildingManager::deRegisterBuildableEntity: entity {} has no chunk",
                                                    entity->id)}));
}

TEST_F(EntityRegistration, TheQuadTreeSplitsFindsAcrossBordersAndStopsAtWidthOne) {
    std::vector<std::unique_ptr<TestLockstepBuilding>> buildings;
    for (int32_t i = 0; i < 11; ++i) {
        // Eleven boxes on different columns are more than one leaf keeps, so the root has to
        // split.
        buildings.push_back(build(tmpl, Tag::PRODUCER, {i, 20, 3 * i}, {1, 1, 1}));
        buildingManager->registerBuildableEntity(buildings.back().get(), true);
    }
    const QuadTreeNode<BuildableEntity>* root = buildingManager->quadTree_buildings.getOrCreateCell(0, 0);
    ASSERT_FALSE(root->isLeaf());
    for (const auto& child : root->children) {
        EXPECT_EQ(child->sizeX, 1024);
    }
    // Child 2 starts at (0, 0) and is 1024 wide, which puts its far border at the x = 1024 used
    // next.
    EXPECT_EQ(root->children[2]->minX, 0);
    EXPECT_EQ(root->children[2]->minZ, 0);
    // A box across the border between the children at x = 1024 is found from both sides.
    buildings.push_back(build(tmpl, Tag::PRODUCER, {1022, 20, 5}, {4, 1, 1}));
    buildingManager->registerBuildableEntity(buildings.back().get(), true);
    EXPECT_EQ(buildingManager->quadTree_buildings.findAtBlock(1023, 20, 5), buildings.back().get());
    EXPECT_EQ(buildingManager->quadTree_buildings.findAtBlock(1024, 20, 5), buildings.back().get());
    // Eleven boxes on one block: the leaf of width 1 takes them all.
    for (int32_t i = 0; i < 11; ++i) {
        // The boxes differ only in height, and the tree divides by x and z, so no split could ever
        // part them. The lower limit on the width is what ends the splitting.
        buildings.push_back(build(tmpl, Tag::PRODUCER, {700, 20 + i, 700}, {1, 1, 1}));
        buildingManager->registerBuildableEntity(buildings.back().get(), true);
    }
    const QuadTreeNode<BuildableEntity>* node = root;
    // Walks down to the leaf over column (700, 700). The ranges include their minimum and exclude
    // their maximum, so one child matches per level. The inner loop stays on the children it
    // started with even after `node` has moved on.
    while (!node->isLeaf()) {
        for (const auto& child : node->children) {
            if (child->minX <= 700 && 700 < child->maxX && child->minZ <= 700 && 700 < child->maxZ) {
                node = child.get();
            }
        }
    }
    EXPECT_EQ(node->sizeX, 1);
    EXPECT_EQ(node->items.size(), 11u);
    // Height 30 belongs to the last of the eleven, so the lookup has to tell boxes on one column
    // apart by y.
    EXPECT_EQ(buildingManager->quadTree_buildings.findAtBlock(700, 30, 700), buildings.back().get());
    for (const auto& building : buildings) {
        buildingManager->deRegisterBuildableEntity(building.get());
    }
    // The leaf is read after its last box has gone, so the tree must keep emptied nodes in place.
    EXPECT_TRUE(node->items.empty());
}

TEST_F(EntityRegistration, ReservedAreasComeFromChunksOf512) {
    // Counted from the current value because the pool may already own chunks. It must have no free
    // area left, though: with even one, the 513th request would still fit and the second new chunk
    // would not appear.
    const uint32_t chunks = buildingPools->reservedAreas.chunkCount();
    std::vector<ReservedArea*> areas;
    for (int i = 0; i < 512; ++i) {
        areas.push_back(buildingManager->acquireReservedArea());
    }
    EXPECT_EQ(buildingPools->reservedAreas.chunkCount(), chunks + 1);
    areas.push_back(buildingManager->acquireReservedArea());
    EXPECT_EQ(buildingPools->reservedAreas.chunkCount(), chunks + 2);
    AABB other;
    // The id and the link are set to something other than their cleared values, or the checks
    // after the release would prove nothing.
    areas.back()->id = 9;
    areas.back()->aabb.next = &other;
    // Released areas come back cleared; the manager returns those it still holds.
    buildingManager->releaseReservedArea(areas.back());
    EXPECT_EQ(areas.back()->id, 0u);
    EXPECT_EQ(areas.back()->aabb.next, nullptr);
    // Stops before the last area, which is already released and must not be returned twice. The
    // other 512 go in under the keys 1 to 512.
    for (size_t i = 0; i + 1 < areas.size(); ++i) {
        buildingManager->map_reservedAreas[i + 1] = areas[i];
    }
}

// What a callback saw of the building manager while it ran.
struct CallbackSeen {
    std::string call;
    bool everyIndex = false;
    // Recorded at a spawn only; the destroyed callback leaves it false.
    bool remeshed = false;
};

// The callbacks are plain function pointers and cannot capture, so they write to this static list.
// It outlives a test and has to be cleared before use.
std::vector<CallbackSeen>& seen() {
    static std::vector<CallbackSeen> calls;
    return calls;
}

// Fits only a simulated producer that stands on a chunk and is the sole building in count slot 7.
// The comparison by id comes first, so the later terms run only for the entity the manager knows.
bool inEveryIndex(uint64_t id, BuildableEntity* entity) {
    const BuildingManager& manager = *buildingManager;
    return manager.getEntityById(id) == entity && manager.simulationContainer<Tag::PRODUCER>().count(id) == 1 &&
           entity->anchoredChunk->umap_buildableEntities.count(id) == 1 &&
           buildingManager->quadTree_buildings.findAtBlock(entity->aabb.x, entity->aabb.y, entity->aabb.z) == entity &&
           manager.buildingCountByBotType[7] == 1;
}

// Takes one building through creation and another through a restore, and demolishes both. Each
// callback looks up the building itself: at the spawn every index must already be filled, and at
// the end none may have been emptied yet.
TEST_F(EntityRegistration, TheHostHearsOfABuildingLastAtItsSpawnAndFirstAtItsEnd) {
    BuildableObjectTemplate& producer = addTemplate(6001, "bot__callbacks");
    producer.typeCode = 1;
    producer.simulationType = 1;
    producer.runningIdx_all = 7;
    buildingManager_registerbuildableEntitySpawnedCB([](uint64_t id, void* entity, uint64_t templateId,
                                                        uint8_t fromSavegame) {
        auto* building = static_cast<BuildableEntity*>(entity);
        seen().push_back({fmt::format("spawned {} {} {}", id == building->id, templateId, fromSavegame),
                          inEveryIndex(id, building), !flaggedChunks().empty()});
        // A host that ticks or would free buildings from here is refused.
        uint64_t hash = 0;
        // Called from inside the callback on purpose; the refusals are counted at the end.
        lockstep_tickUpdate(1, &hash);
    });
    buildingManager_registerbuildableEntityDestroyedCB([](uint64_t id, uint64_t templateId) {
        BuildableEntity* building = buildingManager->getEntityById(id);
        // The null test must come first, because a null entity would equal a failed lookup by id.
        seen().push_back({fmt::format("destroyed {}", templateId), building != nullptr && inEveryIndex(id, building),
                          false});
    });
    seen().clear();
    // Emptied right before the creation, so a flagged chunk seen by the first spawn callback comes
    // from that building.
    flaggedChunks().clear();
    LogCapture log;
    BuildableEntity* made = createNew(producer);
    ASSERT_NE(made, nullptr);
    // Copied now, because `made` must not be read once the building is deleted.
    const uint64_t id = made->id;
    demolishAndDelete(made);

    BuildableEntityData record;
    // The restored building takes the id of the demolished one, which works only if the first has
    // left the indexes completely.
    record.id = id;
    record.aabb.push_back(AABBData{4, 20, 4, 1, 1, 1, 5, 21, 5});
    record.buildableObjectTemplateId = producer.id;
    record.isEnabled = 1;
    BuildableEntity* restored = EntityFactory::createEntityFromSavegame(record, 1);
    ASSERT_NE(restored, nullptr);
    demolishAndDelete(restored);

    // An assertion, since the lines below index the list up to 3.
    ASSERT_EQ(seen().size(), 4u);
    EXPECT_EQ(seen()[0].call, "spawned true 6001 0");
    EXPECT_TRUE(seen()[0].everyIndex);
    EXPECT_TRUE(seen()[0].remeshed);
    EXPECT_EQ(seen()[1].call, "destroyed 6001");
    EXPECT_TRUE(seen()[1].everyIndex);
    EXPECT_EQ(seen()[2].call, "spawned true 6001 1");
    // The remesh flag is not checked for the restore: the list of flagged chunks was not cleared
    // after the first demolition, so it would say nothing here.
    EXPECT_TRUE(seen()[2].everyIndex);
    EXPECT_EQ(seen()[3].call, "destroyed 6001");
    EXPECT_TRUE(seen()[3].everyIndex);
    const std::string refused = "lockstep_tickUpdate: refused inside the buildable entity spawned or destroyed callback";
    // One refusal for each of the two spawns; the destroyed callback never asks for a tick.
    EXPECT_EQ(log.count(refused, 2), 2u);
    // Outside the callbacks the tick runs.
    uint64_t hash = 7;
    lockstep_tickUpdate(2, &hash);
    EXPECT_EQ(hash, 0u);
    EXPECT_EQ(log.count(refused, 2), 2u);
}

}  // namespace
