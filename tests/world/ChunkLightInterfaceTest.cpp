// Lamps in the chunks that hold their light: always-on emitters written once, switchable
// ones following the building's desired state with one remesh request per chunk and
// change, and everything removed with the building.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "entities/EntityIdTags.h"
#include "exports/WorldExports.h"
#include "support/LogCapture.h"
#include "tests/entities/EntityTestSupport.h"
#include "world/ChunkLightInterface.h"

namespace {

// A building whose wish for light the test sets.
class Lamp : public TestLockstepBuilding {
public:
    using TestLockstepBuilding::TestLockstepBuilding;
    bool getDesiredLightState() override { return wantsLight; }

    bool wantsLight = false;
};

std::map<uint32_t, uint8_t> emittersOf(const chunk_t* chunk) {
    return {chunk->umap_lightEmitters.begin(), chunk->umap_lightEmitters.end()};
}

// Block index of a world cell in its chunk.
uint32_t blockOf(int32_t x, int32_t y, int32_t z) {
    return chunks_getBlockIdx(static_cast<uint32_t>(x & 31), static_cast<uint32_t>(y), static_cast<uint32_t>(z & 31));
}

class ChunkLights : public EntityWorld {
protected:
    void SetUp() override {
        EntityWorld::SetUp();
        // Light changes ask for a remesh always, not as a block change.
        managedCallbacks.flagChunkVisualsAsDirty = [](uint64_t chunkId, uint8_t fromBlockChange, uint8_t always) {
            EXPECT_EQ(fromBlockChange, 0);
            EXPECT_EQ(always, 1);
            flaggedChunks().push_back(chunkId);
        };
        log.lines.clear();
    }

    // A lamp of four blocks from (-2, 10, 4) to (1, 10, 4), across the west and east chunks.
    std::unique_ptr<Lamp> buildLamp(const std::vector<LightEmitter>& emitters, uint64_t templateId = 500) {
        BuildableObjectTemplate& tmpl = addTemplate(templateId, "bot__test_lamp");
        tmpl.hasLightInterface = true;
        tmpl.vec_lightEmitters = emitters;
        auto lamp = build<Lamp>(tmpl, EntityIdTag::LIGHT, {-2, 10, 4}, {4, 1, 1});
        lamp->createComponents();
        return lamp;
    }
    void switchLamp(Lamp& lamp, bool on) {
        lamp.wantsLight = on;
        lamp.chunkLightInterface->updateLightState();
    }
    static std::vector<uint64_t> lightStateEvents() {
        std::vector<uint64_t> states;
        for (const PollingEvent& event : takeEvents()) {
            if (event.kind == PollingEventKind::GAME_OBJECT_UPDATE &&
                event.get<uint64_t>(8) == GameObjectUpdate::LIGHT_STATE) {
                states.push_back(event.get<uint64_t>(24));
            }
        }
        return states;
    }

    LogCapture log;
};

const uint32_t WEST_SWITCHED = blockOf(-2, 10, 4);
const uint32_t WEST_ALWAYS = blockOf(-1, 10, 4);
const uint32_t EAST_SWITCHED = blockOf(1, 10, 4);

TEST_F(ChunkLights, SwitchableLightsFollowTheWishAndEachChunkIsFlaggedOncePerChange) {
    auto lamp = buildLamp({{0, 0, 0, 7, 0}, {3, 0, 0, 8, 0}, {1, 0, 0, 15, 1}});
    // Written once; the invisible chunk is not flagged.
    EXPECT_EQ(emittersOf(westChunk), (std::map<uint32_t, uint8_t>{{WEST_ALWAYS, 15}}));
    EXPECT_TRUE(flaggedChunks().empty());
    EXPECT_TRUE(westChunk->umap_lightInterfaces.contains(lamp->id));
    EXPECT_TRUE(eastChunk->umap_lightInterfaces.contains(lamp->id));

    switchLamp(*lamp, true);
    EXPECT_EQ(emittersOf(westChunk), (std::map<uint32_t, uint8_t>{{WEST_SWITCHED, 7}, {WEST_ALWAYS, 15}}));
    EXPECT_EQ(emittersOf(eastChunk), (std::map<uint32_t, uint8_t>{{EAST_SWITCHED, 8}}));
    EXPECT_EQ(flaggedChunks(), (std::vector<uint64_t>{westChunk->id, eastChunk->id}));
    EXPECT_EQ(lightStateEvents(), std::vector<uint64_t>{1});
    // No change, nothing done.
    lamp->chunkLightInterface->updateLightState();
    EXPECT_EQ(flaggedChunks().size(), 2u);
    EXPECT_TRUE(lightStateEvents().empty());

    switchLamp(*lamp, false);
    EXPECT_EQ(emittersOf(westChunk), (std::map<uint32_t, uint8_t>{{WEST_ALWAYS, 15}}));
    EXPECT_TRUE(emittersOf(eastChunk).empty());
    EXPECT_EQ(flaggedChunks().size(), 4u);
    EXPECT_EQ(lightStateEvents(), std::vector<uint64_t>{0});
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ChunkLights, ABlockLitTwiceKeepsItsFirstValueUntilOneOfThemSwitchesOff) {
    // An always-on and a switchable emitter of one lamp on one block.
    auto lamp = buildLamp({{0, 0, 0, 5, 1}, {0, 0, 0, 9, 0}});
    EXPECT_EQ(emittersOf(westChunk).at(WEST_SWITCHED), 5);
    switchLamp(*lamp, true);
    EXPECT_EQ(emittersOf(westChunk).at(WEST_SWITCHED), 5);
    switchLamp(*lamp, false);
    EXPECT_FALSE(emittersOf(westChunk).contains(WEST_SWITCHED));
    switchLamp(*lamp, true);
    EXPECT_EQ(emittersOf(westChunk).at(WEST_SWITCHED), 9);

    // A second lamp on the same block.
    auto other = buildLamp({{0, 0, 0, 3, 0}}, 501);
    switchLamp(*other, true);
    EXPECT_EQ(emittersOf(westChunk).at(WEST_SWITCHED), 9);
    switchLamp(*other, false);
    EXPECT_FALSE(emittersOf(westChunk).contains(WEST_SWITCHED));
}

TEST_F(ChunkLights, DemolitionRemovesTheAlwaysOnLightsAndTheLitOnes) {
    auto dark = buildLamp({{0, 0, 0, 7, 0}, {1, 0, 0, 15, 1}});
    auto lit = buildLamp({{3, 0, 0, 8, 0}}, 501);
    switchLamp(*lit, true);
    // A block lit by someone else, which the dark lamp's switchable emitter also names.
    westChunk->addLightEmitter(WEST_SWITCHED, 2);
    flaggedChunks().clear();

    // The lamps were never registered with the building manager.
    struct Unregistered final : ForwardingRegistrar {
        void deRegisterBuildableEntity(BuildableEntity*) override {}
    };
    Unregistered registrar;
    BuildingRegistrar::active = &registrar;
    DemolitionFollowUp followUp;
    dark->demolish(nullptr, nullptr, followUp);
    EXPECT_EQ(emittersOf(westChunk), (std::map<uint32_t, uint8_t>{{WEST_SWITCHED, 2}}));
    EXPECT_FALSE(westChunk->umap_lightInterfaces.contains(dark->id));
    // Flagged for the always-on light although the chunk is not visible.
    EXPECT_EQ(flaggedChunks(), std::vector<uint64_t>{westChunk->id});

    lit->demolish(nullptr, nullptr, followUp);
    EXPECT_TRUE(emittersOf(eastChunk).empty());
    EXPECT_TRUE(eastChunk->umap_lightInterfaces.empty());
    EXPECT_EQ(flaggedChunks(), (std::vector<uint64_t>{westChunk->id, eastChunk->id}));
}

TEST_F(ChunkLights, EmittersOutsideTheLoadedWorldAreLoggedAndNeverLit) {
    westChunk->isVisible = 1;
    // z 40 lies in chunk (0, 1), which is not loaded; y 300 above the world.
    auto lamp = buildLamp({{3, 0, 36, 8, 0}, {0, 290, 0, 8, 1}, {1, 0, 0, 4, 1}});
    EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                  "chunkLightInterface.initialize: anchored chunk was nullptr!",
                                  "chunkLightInterface.initialize: light emitter of " + std::to_string(lamp->id) +
                                      " outside the world's rows",
                              }));
    // The visible chunk is flagged for its always-on light.
    EXPECT_EQ(flaggedChunks(), std::vector<uint64_t>{westChunk->id});
    chunk_t* later = insertTestChunk(0, 1);
    switchLamp(*lamp, true);
    EXPECT_TRUE(emittersOf(later).empty());
}

TEST_F(ChunkLights, TheRefreshExportReachesTheLampsOfTheChunksInTheRings) {
    auto west = buildLamp({{0, 0, 0, 7, 0}});
    auto east = buildLamp({{3, 0, 0, 8, 0}}, 501);
    west->wantsLight = true;
    east->wantsLight = true;
    chunkManager_addVisibleChunk(westChunk->id);
    chunkManager_slidingWindowUpdateCallback(westChunk->id);
    chunks_refreshAllLightInterfaces();
    EXPECT_EQ(emittersOf(westChunk).at(WEST_SWITCHED), 7);
    EXPECT_TRUE(emittersOf(eastChunk).empty());
}

}  // namespace
