// Pumpjacks over a reservoir: the drill search, the yield by research level and grid
// satisfaction, a reservoir running dry, the permanent demand, the drill column freed by
// demolition, the polling record and the savegame record.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "buildings/ReservedArea.h"
#include "exports/FluidExports.h"
#include "fluids/PumpjackEntity.h"
#include "power/PoleGrid.h"
#include "fluids/FluidRecords.h"
#include "support/LogCapture.h"
#include "templates/TerrainBlockType.h"
#include "tests/fluids/FluidTestSupport.h"
#include "tests/fluids/SectionRoundTrip.h"
#include "foundation/ChunkConstants.h"
#include "world/Chunk.h"
#include "world/ChunkManager.h"
#include "world/WorldGenTables.h"

namespace {

// Places pumpjacks over a row of reservoir blocks and follows the oil from the reservoir's amount
// into the output box. Placement searches downward from the pumpjack, links the reservoir it meets
// and reserves the column between. The tests then set the grid's level with satisfy, call
// tickUpdate directly and compare box, reservoir, state and demand. Values in fpm are
// ten-thousandths, so 10000 is one litre or full satisfaction, while the box content is a float in
// litres. The last test reloads the world from a save and repeats the same ticks.
constexpr uint64_t PUMPJACK_RESERVOIR_ID = 0x4b00000000000011ULL;
// The pumpjack template has the same number as its id. This one names a reservoir kind, which is
// registered with the chunk manager.
constexpr uint64_t PUMPJACK_RESERVOIR_KIND = 7901;
constexpr uint8_t RESERVOIR_BLOCK = 40;
constexpr uint8_t DRONE_ORE_BLOCK = 41;
constexpr fpm PUMPJACK_DEMAND = 3000;
// The reservoir's top block below the pumpjacks' row.
constexpr int32_t RESERVOIR_Y = 15;

// Answers level for a single research id and 0 for the others, so a yield looked up under another
// id would stay at level 0 and fail the cases with level 3.
class ResearchCounts final : public CompletedResearchCounts {
public:
    int64_t getAmountCompletedResearches(uint64_t researchTemplateId) const override {
        return researchTemplateId == 0x7E9BC143C391CA12ULL ? level : 0;
    }
    int64_t level = 0;
};

class Pumpjacks : public FluidWorld {
protected:
    void SetUp() override {
        FluidWorld::SetUp();
        reservoirType.blockIdx = RESERVOIR_BLOCK;
        reservoirType.flags = TerrainBlockFlag::PUMPJACK_TARGET;
        droneOre.blockIdx = DRONE_ORE_BLOCK;
        droneOre.flags = TerrainBlockFlag::ORE;
        templateManager->terrainBlockTypesByIdx[RESERVOIR_BLOCK] = &reservoirType;
        templateManager->terrainBlockTypesByIdx[DRONE_ORE_BLOCK] = &droneOre;
        auto kind = std::make_unique<ReservoirType>();
        kind->reservoirTemplateId = PUMPJACK_RESERVOIR_KIND;
        // The oil is found in steps: the block's data names the reservoir, the reservoir names its
        // kind and the kind names this element. A gap in that chain would leave the pumpjack
        // without an output element.
        kind->elementId = OIL_ID;
        chunkManager->registerReservoirType(std::move(kind));
        // A reservoir of one row of blocks at x 2 to 9, z 4, holding 1000 litres.
        reservoir = new Reservoir();
        reservoir->id = PUMPJACK_RESERVOIR_ID;
        reservoir->reservoirTypeId = PUMPJACK_RESERVOIR_KIND;
        reservoir->amount_fpm = 1000 * 10000;
        eastChunk->vec_reservoirs.push_back(reservoir);
        for (int32_t x = 2; x < 10; ++x) {
            setTerrain({x, RESERVOIR_Y, 4}, RESERVOIR_BLOCK);
            eastChunk->addAdditionalBlockData(blockIdxOf({x, RESERVOIR_Y, 4}), AdditionalBlockKind::RESERVOIR,
                                              PUMPJACK_RESERVOIR_ID, 0);
        }
        buildingManager->completedResearches = &research;
        tmpl = &pumpjackTemplate(7901, "bot_pumpjack");
    }
    void TearDown() override {
        if (buildingManager != nullptr) {
            // The manager holds the address of a fixture member, so it is cleared before the world
            // is taken down.
            buildingManager->completedResearches = nullptr;
        }
        FluidWorld::TearDown();
    }

    // Turns world into chunk coordinates: a chunk is 32 blocks wide, and & 31 keeps the place
    // inside it, for negative values too. So 35 becomes 3 and -1 becomes 31, while y goes in
    // unchanged.
    static uint32_t blockIdxOf(const Int3& p) {
        return chunks_getBlockIdx(static_cast<uint32_t>(p.x & 31), static_cast<uint32_t>(p.y),
                                  static_cast<uint32_t>(p.z & 31));
    }
    static void setTerrain(const Int3& p, uint8_t block) {
        chunk_t* chunk = chunks_getChunkByWorldCoords(p.x, p.z);
        chunks_getTerrainArray(chunk);
        chunk->setBlock(blockIdxOf(p), block);
    }

    // A one-cell pumpjack of 60 l/s drilling from its own cell, with a 10-litre output.
    static BuildableObjectTemplate& pumpjackTemplate(uint64_t id, const char* identifier, bool outputIsInput = false) {
        BuildableObjectTemplate& made = machineTemplate(id, identifier);
        made.typeCode = 23;
        made.simulationType = SimulationType::ALWAYS;
        made.hasPoleGridManager = true;
        made.powerRole = 0;
        made.energyDemand_kjPerTick_fpm = PUMPJACK_DEMAND;
        // The first value is 60 l/s in ten-thousandths, which comes to 1 l a tick. Then follow the
        // drill's offset from the pumpjack's cell and the greatest depth, 10 blocks.
        made.typeSpecificData.pumpjackData = {600000, {0, 0, 0}, 10};
        // The box has no connections, so its content changes only through pumping or by the test's
        // own hand.
        addIOBox(made, outputIsInput, 10.0f, 600.0f, {});
        return made;
    }

    PumpjackEntity& placePumpjack(Int3 p = {3, 20, 4}) {
        auto* made = dynamic_cast<PumpjackEntity*>(place(*tmpl, p));
        EXPECT_NE(made, nullptr);
        return *made;
    }
    // Writes straight into the pole grid. The tests tick the pumpjack alone, so the level stands
    // until the next call, but a reloaded world needs it set again.
    static void satisfy(PumpjackEntity& pumpjack, fpm satisfaction) {
        pumpjack.poleGridManager.poleGrid->energySatisfactionLevel = satisfaction;
    }
    static float output(PumpjackEntity& pumpjack) { return pumpjack.outputBox()->content_l; }

    TerrainBlockType reservoirType;
    TerrainBlockType droneOre;
    Reservoir* reservoir = nullptr;
    ResearchCounts research;
    BuildableObjectTemplate* tmpl = nullptr;
};

TEST_F(Pumpjacks, APlacedPumpjackLinksToItsReservoirAndReservesTheColumnAboveIt) {
    PumpjackEntity& pumpjack = placePumpjack();
    EXPECT_EQ(pumpjack.drillDepth, 20 - RESERVOIR_Y);
    EXPECT_EQ(pumpjack.drillPos, (Int3{3, 20, 4}));
    EXPECT_EQ(pumpjack.relatedReservoirId, PUMPJACK_RESERVOIR_ID);
    EXPECT_EQ(pumpjack.reservoirChunk, eastChunk);
    EXPECT_EQ(pumpjack.reservoirOutputElement, oil);
    EXPECT_EQ(pumpjack.outputBox()->filter.element, oil);
    ASSERT_NE(pumpjack.drillPipeArea, nullptr);
    // The reserved column lies strictly between the two ends: it starts at y 16 and is 4 high, so
    // it covers 16 to 19, without the reservoir block at 15 and the pumpjack at 20.
    EXPECT_EQ(pumpjack.drillPipeArea->aabb.y, RESERVOIR_Y + 1);
    EXPECT_EQ(pumpjack.drillPipeArea->aabb.wy, 20 - RESERVOIR_Y - 1);

    // The column is taken: a second pumpjack on it finds no way down until the first goes.
    int32_t depth = 0;
    Int3 block;
    EXPECT_FALSE(PumpjackEntity::findDrillDepth({3, 21, 4}, *tmpl, 0, &depth, &block));
    // The reference is dead after this, so the checks below go by coordinates.
    demolishAndDelete(&pumpjack);
    EXPECT_EQ(buildingManager->quadTree_reservedAreas.findAtBlock(3, RESERVOIR_Y + 1, 4), nullptr);
    // The depth counts down to the block that was hit, 21 - 15 = 6, and the block returned is the
    // reservoir's, not the last free one above it.
    EXPECT_TRUE(PumpjackEntity::findDrillDepth({3, 21, 4}, *tmpl, 0, &depth, &block));
    EXPECT_EQ(depth, 21 - RESERVOIR_Y);
    EXPECT_EQ(block, (Int3{3, RESERVOIR_Y, 4}));
}

TEST_F(Pumpjacks, TheDrillFindsOnlyReservoirBlocks) {
    setTerrain({12, RESERVOIR_Y, 4}, DRONE_ORE_BLOCK);
    int32_t depth = 0;
    Int3 block;
    EXPECT_FALSE(PumpjackEntity::findDrillDepth({12, 20, 4}, *tmpl, 0, &depth, &block));
    // Nothing within the depth of 10.
    EXPECT_FALSE(PumpjackEntity::findDrillDepth({3, 30, 4}, *tmpl, 0, &depth, &block));

    LogCapture log;
    // A failed search does not stop the placement: the pumpjack stands, but without a reservoir
    // chunk.
    PumpjackEntity& unlinked = placePumpjack({12, 20, 4});
    EXPECT_EQ(log.messages(), std::vector<std::string>{"PumpjackEntity.initializeNew: getDrillDepth failed! (level 1)"});
    EXPECT_EQ(unlinked.reservoirChunk, nullptr);
    satisfy(unlinked, 10000);
    unlinked.tickUpdate(0, nullptr, nullptr);
    EXPECT_EQ(output(unlinked), 0.0f);
    // The grid gives full power here, so without a linked reservoir this state says nothing about
    // the power.
    EXPECT_EQ(unlinked.currentState, PumpjackEntity::STATE_NO_POWER);
}

TEST_F(Pumpjacks, TheYieldFollowsTheResearchLevelAndTheGridSatisfaction) {
    struct Case {
        const char* name;
        int64_t level;
        fpm satisfaction;
        float litres;
    };
    // The yield is 1 l a tick, plus a tenth for each research level, times the satisfaction: level
    // 3 at half power gives 1 x 1.3 x 0.5 = 0.65 l.
    const Case cases[] = {{"level 0, full power", 0, 10000, 1.0f},
                          {"level 3, full power", 3, 10000, 1.3f},
                          {"level 0, half power", 0, 5000, 0.5f},
                          {"level 3, half power", 3, 5000, 0.65f}};
    PumpjackEntity& pumpjack = placePumpjack();
    for (const Case& c : cases) {
        research.level = c.level;
        satisfy(pumpjack, c.satisfaction);
        // Emptied so that the content after the tick is that tick's yield alone. The demand is
        // zeroed so that the check below shows the tick setting it, in full even at half power.
        pumpjack.outputBox()->content_l = 0.0f;
        pumpjack.poleGridManager.desiredPermanentDemand_kjPerTick_fpm = 0;
        const int64_t before = reservoir->amount_fpm;
        pumpjack.tickUpdate(0, nullptr, nullptr);
        EXPECT_FLOAT_EQ(output(pumpjack), c.litres) << c.name;
        // The reservoir has to lose what the box gained, so the expected amount comes from the box
        // itself and not from the table: 0.5 l is 5000.
        EXPECT_EQ(before - reservoir->amount_fpm, static_cast<int64_t>(output(pumpjack) * 10000.0f)) << c.name;
        EXPECT_EQ(pumpjack.currentState, PumpjackEntity::STATE_PUMPING) << c.name;
        EXPECT_EQ(pumpjack.poleGridManager.desiredPermanentDemand_kjPerTick_fpm, PUMPJACK_DEMAND) << c.name;
    }
}

TEST_F(Pumpjacks, AFullBoxOrADryReservoirWithdrawTheDemandAndNoPowerLeavesIt) {
    PumpjackEntity& pumpjack = placePumpjack();
    satisfy(pumpjack, 10000);
    // Room for a quarter litre: that much leaves the reservoir.
    pumpjack.outputBox()->content_l = 9.75f;
    pumpjack.tickUpdate(0, nullptr, nullptr);
    EXPECT_FLOAT_EQ(output(pumpjack), 10.0f);
    EXPECT_EQ(reservoir->amount_fpm, 1000 * 10000 - 2500);
    EXPECT_EQ(pumpjack.poleGridManager.desiredPermanentDemand_kjPerTick_fpm, PUMPJACK_DEMAND);

    pumpjack.tickUpdate(1, nullptr, nullptr);
    EXPECT_EQ(pumpjack.currentState, PumpjackEntity::STATE_OUTPUT_FULL);
    EXPECT_EQ(pumpjack.poleGridManager.desiredPermanentDemand_kjPerTick_fpm, 0);

    // Half a litre left: a whole litre comes out and the amount goes below 0.
    pumpjack.outputBox()->content_l = 0.0f;
    reservoir->amount_fpm = 5000;
    // The amount is looked at before the litre is taken and does not limit it: 5000 is above 0, so
    // 10000 leave and -5000 remain. Only the next tick finds the reservoir dry.
    pumpjack.tickUpdate(2, nullptr, nullptr);
    EXPECT_FLOAT_EQ(output(pumpjack), 1.0f);
    EXPECT_EQ(reservoir->amount_fpm, -5000);
    pumpjack.tickUpdate(3, nullptr, nullptr);
    EXPECT_EQ(pumpjack.currentState, PumpjackEntity::STATE_RESERVOIR_EMPTY);
    EXPECT_EQ(pumpjack.reservoirOutputElement, nullptr);
    EXPECT_EQ(pumpjack.poleGridManager.desiredPermanentDemand_kjPerTick_fpm, 0);
    EXPECT_FLOAT_EQ(output(pumpjack), 1.0f);

    // An arbitrary mark: a tick that wrote the demand would leave 0 or 3000 here. The reservoir is
    // still dry, so the state below also shows that missing power is found before a dry reservoir.
    pumpjack.poleGridManager.desiredPermanentDemand_kjPerTick_fpm = 77;
    satisfy(pumpjack, 0);
    pumpjack.tickUpdate(4, nullptr, nullptr);
    EXPECT_EQ(pumpjack.currentState, PumpjackEntity::STATE_NO_POWER);
    EXPECT_EQ(pumpjack.poleGridManager.desiredPermanentDemand_kjPerTick_fpm, 77);
}

TEST_F(Pumpjacks, WithoutResearchRecordsTheLevelIsZeroAndLogged) {
    PumpjackEntity& pumpjack = placePumpjack();
    satisfy(pumpjack, 10000);
    // Cleared only after the placement, so the one message comes from the tick. Level 0 means the
    // plain 1 l: a missing record costs the bonus and not the pumping.
    buildingManager->completedResearches = nullptr;
    LogCapture log;
    pumpjack.tickUpdate(0, nullptr, nullptr);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"BuildingManager::getEndlessResearchLevel_pumpjackYield"});
    EXPECT_FLOAT_EQ(output(pumpjack), 1.0f);
}

TEST_F(Pumpjacks, ATemplateWithAnInputBoxIsLoggedAndThePollingRecordShowsTheOutput) {
    BuildableObjectTemplate& wrong = pumpjackTemplate(7902, "bot_pumpjack_wrong", true);
    {
        LogCapture log;
        place(wrong, {5, 20, 4});
        EXPECT_EQ(log.messages().front(), "PumpjackEntity bot_pumpjack_wrong has wrongly configured iofb!");
    }
    PumpjackEntity& pumpjack = placePumpjack();
    satisfy(pumpjack, 10000);
    pumpjack.tickUpdate(0, nullptr, nullptr);
    PumpjackPollingData record;
    ASSERT_TRUE(pumpjackEntity_queryPollingData(pumpjack.id, &record));
    EXPECT_EQ(record.header[0], 1);
    EXPECT_EQ(record.drillDepth, 20 - RESERVOIR_Y);
    EXPECT_EQ(record.currentState, PumpjackEntity::STATE_PUMPING);
    EXPECT_EQ(record.outputElementId, OIL_ID);
    EXPECT_FLOAT_EQ(record.outputContent_l, 1.0f);
    EXPECT_EQ(record.outputFilterRunningIdx, 1);

    LogCapture log;
    PumpjackPollingData untouched;
    // A mark to show that a refused query writes nothing into the record. The two refusals, for an
    // entity of another type and for a null record, log one line each.
    untouched.drillDepth = 99;
    EXPECT_FALSE(pumpjackEntity_queryPollingData(place(*pipe, {20, 20, 20})->id, &untouched));
    EXPECT_FALSE(pumpjackEntity_queryPollingData(pumpjack.id, nullptr));
    EXPECT_EQ(untouched.drillDepth, 99);
    EXPECT_EQ(log.messages().size(), 2u);
}

TEST_F(Pumpjacks, ASavedPumpjackPumpsOnTheSameAndOneWithoutItsChunkPumpsNothing) {
    PumpjackEntity& pumpjack = placePumpjack();
    satisfy(pumpjack, 10000);
    pumpjack.tickUpdate(0, nullptr, nullptr);
    const uint64_t pumpjackId = pumpjack.id;
    const SavedBuildingSection saved = saveBuildingSection();
    // The building section does not carry the reservoir's amount, so it is noted by hand at the
    // moment of the save, before the ticks below draw on it.
    const int64_t savedAmount = reservoir->amount_fpm;
    std::vector<uint64_t> before;
    for (uint64_t tick = 1; tick < 20; ++tick) {
        // Half a litre goes out before each tick and up to one comes in. From 1 l the box gains
        // 0.5 a tick and reaches 10 at tick 18; tick 19 then has room for only 0.5, so full and
        // cut yields are both compared.
        pumpjack.outputBox()->content_l = std::max(pumpjack.outputBox()->content_l - 0.5f, 0.0f);
        pumpjack.tickUpdate(tick, nullptr, nullptr);
        before.push_back(ownHashesAndIOBoxes());
    }

    // A lost reservoir chunk: the record names a chunk that is not loaded.
    const auto reload = [&](bool loseChunk) {
        // The list points into the old world, so it is emptied before that world goes. SetUp then
        // makes the terrain and a new reservoir of 1000 litres, whose amount is put back to the
        // saved one before the buildings are loaded.
        machines.clear();
        TearDown();
        SetUp();
        reservoir->amount_fpm = savedAmount;
        BuildingManagerData loaded;
        readBuildingSection(saved, loaded);
        if (loseChunk) {
            for (auto& record : loaded.classList("vec_pumpjacks")->records) {
                static_cast<PumpjackEntityData&>(*record).relatedReservoirChunkId = chunkIdOf(9, 9);
            }
        }
        loadBuildingManagerSection(*buildingManager, loaded);
        auto* restored = dynamic_cast<PumpjackEntity*>(buildingManager->getEntityById(pumpjackId));
        // ASSERT cannot be used in a function that returns a value, so the callers assert on the
        // pointer before they use it.
        EXPECT_NE(restored, nullptr);
        return restored;
    };
    // Pumpjack lines of the log (the pole grid, not saved here, starts anew).
    const auto pumpjackLines = [](const LogCapture& log) {
        std::vector<std::string> lines;
        for (const std::string& line : log.messages()) {
            if (line.find("Pumpjack") != std::string::npos) {
                lines.push_back(line);
            }
        }
        return lines;
    };
    {
        LogCapture log;
        PumpjackEntity* restored = reload(false);
        ASSERT_NE(restored, nullptr);
        EXPECT_EQ(pumpjackLines(log), std::vector<std::string>{});
        EXPECT_NE(restored->drillPipeArea, nullptr);
        EXPECT_EQ(restored->reservoirOutputElement, oil);
        EXPECT_EQ(restored->outputBox()->filter.element, oil);
        EXPECT_EQ(restored->poleGridManager.poleGrid.ptr != nullptr, true);
        satisfy(*restored, 10000);
        std::vector<uint64_t> after;
        for (uint64_t tick = 1; tick < 20; ++tick) {
            restored->outputBox()->content_l = std::max(restored->outputBox()->content_l - 0.5f, 0.0f);
            restored->tickUpdate(tick, nullptr, nullptr);
            after.push_back(ownHashesAndIOBoxes());
        }
        // The hashes of all 19 ticks are compared, so a difference that evens out later still
        // fails.
        EXPECT_EQ(after, before);
    }
    LogCapture log;
    // This reload ends the world that the first restored pumpjack lived in. The capture is a new
    // one, so only the messages of this load count.
    PumpjackEntity* orphan = reload(true);
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(pumpjackLines(log), std::vector<std::string>{"PumpjackEntity::initFromSavegame: chunk missing"});
    EXPECT_EQ(orphan->reservoirChunk, nullptr);
    satisfy(*orphan, 10000);
    // The box keeps its saved content although the link to the reservoir is lost, and a tick on
    // full power must not add to it.
    const float held = orphan->outputBox()->content_l;
    orphan->tickUpdate(1, nullptr, nullptr);
    EXPECT_EQ(orphan->outputBox()->content_l, held);
}

}  // namespace
