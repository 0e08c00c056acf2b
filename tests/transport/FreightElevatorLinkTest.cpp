// Freight elevator parts find each other, mine their shaft level by level and start
// operating; whatever stands in the shaft or differs between the parts keeps them apart.
#include <functional>
#include <string>

#include "buildings/ReservedArea.h"
#include "progression/ResearchManager.h"
#include "templates/TemplateManager.h"
#include "templates/TerrainBlockType.h"
#include "tests/transport/FreightElevatorTestSupport.h"

namespace {

using FreightLink = FreightWorld;

// Places a bottom and a top part above one another and follows them from the search for a partner
// to an operating elevator. A link can come from a placement, from a change in the surroundings or
// from the bottom part's own timed search, and it normally reserves the levels in between. From
// then on the bottom part is the one that is ticked, and it digs downwards for both.
TEST_F(FreightLink, PartsTenLevelsApartLinkMineTheirShaftAndOperate) {
    eastChunk->isVisible = 1;
    for (int32_t y = BOTTOM_Y + 3; y <= BOTTOM_Y + 5; ++y) {
        setBlock(X, y, Z + 1, STONE_BYTE);
    }
    FreightElevatorEntity* bottom = place(BOTTOM_Y, 0);
    ASSERT_NE(bottom, nullptr);
    EXPECT_TRUE(bottom->isBottomPart);
    EXPECT_EQ(bottom->isInSimulationIterationList, 1);
    EXPECT_EQ(eastChunk->map_freightElevators.count(bottom->id), 1u);
    takeEvents();
    // The top part placed later links at once through the bottom part below it.
    FreightElevatorEntity* top = place(BOTTOM_Y + 11, 1);
    ASSERT_NE(top, nullptr);
    EXPECT_FALSE(top->isBottomPart);
    EXPECT_EQ(top->isInSimulationIterationList, 0);
    EXPECT_EQ(top->linkedFreightElevatorEntity, bottom);
    EXPECT_EQ(bottom->linkedFreightElevatorEntity, top);
    EXPECT_EQ(bottom->segmentLength, 1080);
    EXPECT_EQ(top->segmentLength, 1080);
    // Mining starts at the highest level between the parts: with the bottom part at 20 and the top
    // part at 31 the shaft is 21 to 30, which is also the reserved box of height 10.
    EXPECT_EQ(bottom->yCoord_mining, BOTTOM_Y + 10);
    ASSERT_NE(bottom->reservedAreaId, 0u);
    const ReservedArea* shaft = buildingManager->getReservedAreaById(bottom->reservedAreaId);
    ASSERT_NE(shaft, nullptr);
    EXPECT_EQ((std::array<int32_t, 6>{shaft->aabb.x, shaft->aabb.y, shaft->aabb.z, shaft->aabb.wx, shaft->aabb.wy,
                                      shaft->aabb.wz}),
              (std::array<int32_t, 6>{X, BOTTOM_Y + 1, Z, 2, 10, 2}));
    // Both heights are packed into one number, 20 in the low byte and 31 in the next. The third
    // byte differs by part: 31 in the bottom part's event and 21 in the top part's.
    const uint64_t levels = BOTTOM_Y | uint64_t{BOTTOM_Y + 11} << 8;
    EXPECT_EQ(takeLinkEvents(), (std::vector<LinkEvent>{
                                    {bottom->id, 1, levels | uint64_t{BOTTOM_Y + 11} << 16, top->id},
                                    {top->id, 1, levels | uint64_t{BOTTOM_Y + 1} << 16, bottom->id}}));

    // A level a tick down to level 25, where stone waits 120 ticks, then on.
    step(5);
    // Levels 30 to 26 are empty, so five ticks bring the marker to 25 before stone is touched.
    EXPECT_EQ(bottom->yCoord_mining, BOTTOM_Y + 5);
    EXPECT_TRUE(elevatorClips().empty());
    step(1);
    EXPECT_EQ(blockAt(X, BOTTOM_Y + 5, Z + 1), 0);
    // The stone goes at the start of the wait, not at its end. One block among the four of a level
    // is enough for the full 120 ticks.
    EXPECT_EQ(bottom->timer_mining, 120);
    ASSERT_EQ(elevatorClips().size(), 1u);
    EXPECT_EQ(elevatorClips()[0].clip, 2);
    EXPECT_EQ((std::array<float, 3>{elevatorClips()[0].position[0], elevatorClips()[0].position[1],
                                    elevatorClips()[0].position[2]}),
              (std::array<float, 3>{X + 1.0f, BOTTOM_Y + 5.0f, Z + 1.0f}));
    // The last of the 120 ticks also moves on to level 24, whose stone stays until the tick after.
    step(120);
    EXPECT_EQ(bottom->yCoord_mining, BOTTOM_Y + 4);
    EXPECT_EQ(blockAt(X, BOTTOM_Y + 4, Z + 1), STONE_BYTE);
    // Out of the player's hearing the level is mined without a sound.
    standAt(X + 1.0f, BOTTOM_Y + 30.0f, Z + 1.0f);
    step(1);
    EXPECT_EQ(blockAt(X, BOTTOM_Y + 4, Z + 1), 0);
    EXPECT_EQ(elevatorClips().size(), 1u);
    takeEvents();
    // Two levels with stone (240 ticks) and four without are left.
    EXPECT_TRUE(stepUntil([&] { return bottom->state == FreightElevatorState::OPERATING; }, 400));
    EXPECT_EQ(blockAt(X, BOTTOM_Y + 3, Z + 1), 0);
    EXPECT_EQ(bottom->yCoord_mining, BOTTOM_Y);
    EXPECT_EQ(top->state, FreightElevatorState::OPERATING);
    EXPECT_EQ(takeLinkEvents(), (std::vector<LinkEvent>{
                                    {bottom->id, 2, levels | uint64_t{BOTTOM_Y + 11} << 16, top->id},
                                    {top->id, 2, levels | uint64_t{BOTTOM_Y + 1} << 16, bottom->id}}));
}

TEST_F(FreightLink, AnUnlinkedBottomPartSearchesAgainEvery180Ticks) {
    setBlock(X, BOTTOM_Y + 4, Z, BEDROCK_BYTE);
    FreightElevatorEntity* bottom = place(BOTTOM_Y, 0);
    FreightElevatorEntity* top = place(BOTTOM_Y + 11, 1);
    step(2);
    ASSERT_EQ(bottom->linkedFreightElevatorEntity, nullptr);
    EXPECT_EQ(bottom->checkForElevatorLinkTimer, 179);
    setBlock(X, BOTTOM_Y + 4, Z, 0);
    // Clearing the block does not start a search by itself. The timer reads 179, so the limit of
    // 200 leaves room to count down to 0, and the search runs in the tick after that.
    ASSERT_TRUE(stepUntil([&] { return bottom->checkForElevatorLinkTimer == 0; }, 200));
    EXPECT_EQ(bottom->linkedFreightElevatorEntity, nullptr);
    step(1);
    EXPECT_EQ(bottom->linkedFreightElevatorEntity, top);
}

// What keeps a bottom part at y 20 and a top part at y 31 apart.
struct NoLinkCase {
    const char* name;
    std::function<void(FreightWorld&)> arrange;
    uint64_t topTemplate = 8410;
    int32_t topX = 4;
};

class FreightNoLink : public FreightWorld, public testing::WithParamInterface<NoLinkCase> {};

TEST_P(FreightNoLink, KeepsThePartsApart) {
    const NoLinkCase& c = GetParam();
    // The obstacle has to be there first, because placing the top part tries to link at once.
    c.arrange(*this);
    FreightElevatorEntity* bottom = place(BOTTOM_Y, 0);
    FreightElevatorEntity* top = place(BOTTOM_Y + 11, 1, c.topTemplate, c.topX);
    ASSERT_NE(bottom, nullptr);
    ASSERT_NE(top, nullptr);
    // Two ticks let the bottom part run its own timed search too, so both ways to link are shown
    // to refuse.
    step(2);
    EXPECT_EQ(bottom->linkedFreightElevatorEntity, nullptr);
    EXPECT_EQ(top->linkedFreightElevatorEntity, nullptr);
    EXPECT_EQ(bottom->state, FreightElevatorState::NOT_LINKED);
}

// The obstacles lie inside the 2 x 2 shaft between levels 21 and 30, with both end levels among
// them, so a check that stopped short would let a case link. The last argument turns the case name
// into the test name, which has to be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, FreightNoLink,
    testing::Values(
        NoLinkCase{"OtherLinkValue", [](FreightWorld&) {}, 8411},
        NoLinkCase{"OtherExtents", [](FreightWorld&) {}, 8410, 5},
        NoLinkCase{"BuildingPartBlock", [](FreightWorld& w) { w.setBlock(5, 25, 5, 200); }},
        NoLinkCase{"UnremovableTerrain", [](FreightWorld& w) { w.setBlock(4, 22, 4, 2); }},
        NoLinkCase{"FlaggedTerrain",
                   [](FreightWorld& w) {
                       templateManager_setTerrainBlockTypeFlag(8212, 8);
                       w.setBlock(4, 30, 5, 1);
                   }},
        NoLinkCase{"TooHardTerrain",
                   [](FreightWorld& w) {
                       terrainBlockTypeOf(1)->miningHardness = 3;
                       w.setBlock(5, 21, 4, 1);
                   }},
        NoLinkCase{"ReservedArea",
                   [](FreightWorld&) {
                       AABB box;
                       box.set(5, 28, 5, 1, 1, 1);
                       // A failed assertion leaves this lambda and not the test, which would go on
                       // to place the parts without the obstacle.
                       ASSERT_NE(buildingManager->reserveArea(box), nullptr);
                   }}),
    [](const testing::TestParamInfo<NoLinkCase>& info) { return std::string(info.param.name); });

TEST_F(FreightLink, AHardBlockInTheShaftLinksOnceItsHardnessIsUnlocked) {
    terrainBlockTypeOf(STONE_BYTE)->miningHardness = 3;
    setBlock(X, BOTTOM_Y + 2, Z, STONE_BYTE);
    FreightElevatorEntity* bottom = place(BOTTOM_Y, 0);
    FreightElevatorEntity* top = place(BOTTOM_Y + 11, 1);
    EXPECT_EQ(top->linkedFreightElevatorEntity, nullptr);
    researchManager->unlockedMiningHardnessLevel = 3;
    // The raised level takes effect when the part looks again, which this call makes it do without
    // a tick. A hardness equal to the unlocked level is enough, here 3 against 3.
    top->onSurroundingsChanged();
    EXPECT_EQ(bottom->linkedFreightElevatorEntity, top);
}

TEST_F(FreightLink, ARefusedReservationIsLoggedAndThePairLinksWithout) {
    FreightElevatorEntity* bottom = place(BOTTOM_Y, 0);
    FreightElevatorEntity* top = place(BOTTOM_Y + 11, 1);
    ASSERT_EQ(bottom->linkedFreightElevatorEntity, top);
    bottom->unlink();
    // The shaft's own area blocks the second reservation, the check does not see it here.
    AABB box;
    box.set(X, BOTTOM_Y + 1, Z, 2, 10, 2);
    // This reservation succeeds because unlink() gave back the pair's own box of the same size.
    ASSERT_NE(buildingManager->reserveArea(box), nullptr);
    LogCapture log;
    FreightElevatorEntity::link(bottom, top);
    EXPECT_EQ(log.count("FreightElevetor could not reserve middle volume!", 2), 1u);
    EXPECT_EQ(bottom->linkedFreightElevatorEntity, top);
    EXPECT_EQ(bottom->reservedAreaId, 0u);
    EXPECT_EQ(bottom->state, FreightElevatorState::MINING);
    // The wrong way round changes nothing.
    bottom->unlink();
    FreightElevatorEntity::link(top, bottom);
    EXPECT_EQ(log.count("INVALID USE!", 2), 1u);
    EXPECT_EQ(top->linkedFreightElevatorEntity, nullptr);
}

TEST_F(FreightLink, ALinkedPairIsNotTakenOverByAThirdPart) {
    FreightElevatorEntity* bottom = place(BOTTOM_Y, 0);
    FreightElevatorEntity* top = place(BOTTOM_Y + 11, 1);
    ASSERT_EQ(bottom->linkedFreightElevatorEntity, top);
    // Without the shaft's reservation a second top part can stand inside the shaft.
    buildingManager->releaseReservedAreaById(bottom->reservedAreaId);
    FreightElevatorEntity* inside = place(BOTTOM_Y + 5, 1);
    ASSERT_NE(inside, nullptr);
    // Both directions are tried: the bottom part looking up has the nearer part at 25 above it,
    // and that part looking down finds a bottom part that already has a partner.
    bottom->tryLink();
    inside->tryLink();
    EXPECT_EQ(bottom->linkedFreightElevatorEntity, top);
    EXPECT_EQ(top->linkedFreightElevatorEntity, bottom);
    EXPECT_EQ(inside->linkedFreightElevatorEntity, nullptr);
}

TEST_F(FreightLink, ATopPartInTheSimulationListIsLoggedAndDoesNothing) {
    FreightElevatorEntity* top = place(BOTTOM_Y + 11, 1);
    // A top part stays out of the simulation list when it is placed, so the test puts it there by
    // hand to reach the guard in the tick.
    buildingManager->registerForSimulation(top);
    LogCapture log;
    step(1);
    EXPECT_EQ(log.count("FreightElevatorEntity::tickUpdate: top part somehow made it into simulation list.", 2), 1u);
    EXPECT_EQ(top->state, FreightElevatorState::NOT_LINKED);
    EXPECT_FALSE(top->validateTerrainMining(BOTTOM_Y));
    EXPECT_EQ(log.count("FreightElevatorEntity::validateTerrainMining: INVALID USE!", 2), 1u);
}

}  // namespace
