// How fluid boxes link when buildings are placed and removed: facing connectors of one
// pipe group, turned as the building stands, and a building's own boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "items/Character.h"
#include "items/CharacterManager.h"
#include "support/LogCapture.h"
#include "tests/fluids/FluidTestSupport.h"

namespace {

using FluidBoxLinks = FluidWorld;

// Indices into the six-entry neighbour arrays, which differ from the connector flag bits: +x is
// index 0 but flag 1, -z is index 5 but flag 32. Opposite directions lie three apart, as 0 and 3
// do.
constexpr int X_POS_IDX = 0;
constexpr int X_NEG_IDX = 3;
constexpr int Z_NEG_IDX = 5;

TEST_F(FluidBoxLinks, TwoPipeCellsLinkAtPlusXAndMinusXAndOtherPipeGroupsDoNot) {
    BuildableEntity* west = place(*pipe, {2, 20, 2});
    BuildableEntity* east = place(*pipe, {3, 20, 2});
    FluidBox& westBox = boxOf(west);
    FluidBox& eastBox = boxOf(east);
    // Walking the six directions also catches a stray link above, below or sideways, since nothing
    // but the facing pair may be set.
    for (int d = 0; d < 6; ++d) {
        EXPECT_EQ(westBox.neighbourBoxes[static_cast<size_t>(d)], d == X_POS_IDX ? &eastBox : nullptr) << d;
        EXPECT_EQ(eastBox.neighbourBoxes[static_cast<size_t>(d)], d == X_NEG_IDX ? &westBox : nullptr) << d;
    }
    EXPECT_EQ(westBox.linkedEntity(X_POS_IDX), east);
    EXPECT_EQ(eastBox.linkedEntity(X_NEG_IDX), west);

    BuildableObjectTemplate& otherGroup = pipeTemplate(7102, "bot_pipe_group_1", 1);
    BuildableEntity* beyond = place(otherGroup, {4, 20, 2});
    // The pipe at x = 4 touches east with facing connectors, so the differing group is what keeps
    // them apart.
    EXPECT_EQ(eastBox.neighbourBoxes[X_POS_IDX], nullptr);
    EXPECT_EQ(boxOf(beyond).neighbourBoxes[X_NEG_IDX], nullptr);
    // Linking needs both facing connectors: a pipe with only a +x connector faces one
    // without a -x connector.
    BuildableEntity* eastOnly = place(pipeTemplate(7103, "bot_pipe_east", 0, {FluidFlag::X_POS}), {2, 20, 6});
    BuildableEntity* northOnly = place(pipeTemplate(7104, "bot_pipe_north", 0, {FluidFlag::Z_POS}), {3, 20, 6});
    EXPECT_EQ(boxOf(eastOnly).neighbourBoxes[X_POS_IDX], nullptr);
    EXPECT_EQ(boxOf(northOnly).neighbourBoxes[X_NEG_IDX], nullptr);
}

TEST_F(FluidBoxLinks, ADemolishedPipeLeavesNoLinkBehind) {
    ItemTemplate& pipeItem = addItem(9101, "item_pipe");
    pipeItem.stackSize = 50;
    pipe->itemTemplate = &pipeItem;
    BuildableEntity* west = place(*pipe, {2, 20, 2});
    BuildableEntity* east = place(*pipe, {3, 20, 2});
    boxOf(west).addContent(water, 100.0f);
    Character* player = characterManager->createCharacter(0x5001, "player");
    ASSERT_TRUE(buildingManager->demolishBuildable(east, player, nullptr, false));
    EXPECT_EQ(boxOf(west).neighbourBoxes[X_POS_IDX], nullptr);
    // A link left to the deleted box would let the flow steps push water out of west. With no
    // neighbour the 100 l stay exactly as they were, hence the plain equality.
    for (uint64_t tick = 0; tick < 3; ++tick) {
        lockstepTickUpdate(tick);
    }
    EXPECT_EQ(boxOf(west).content_l, 100.0f);
}

// Flags 1 and 2 are +x and -x, 16 and 32 are +z and -z, 4 and 8 are vertical. One quarter turn
// sends +x to -z, two send it to -x and three to +z.
TEST_F(FluidBoxLinks, ConnectorsTurnWithTheBuilding) {
    struct Case {
        uint8_t orientation;
        uint32_t flag;
        uint32_t turned;
        const char* error;
    };
    // A value that is not a single direction, such as 3 or 64, comes back unchanged with an error
    // naming the rotation. Orientation 0 returns its input with no error, as the row {0, 3, 3}
    // shows.
    const Case cases[] = {
        {0, 1, 1, nullptr},   {0, 32, 32, nullptr}, {0, 3, 3, nullptr},  {1, 1, 32, nullptr}, {1, 2, 16, nullptr},
        {1, 16, 1, nullptr},  {1, 32, 2, nullptr},  {1, 4, 4, nullptr},  {1, 8, 8, nullptr},  {2, 1, 2, nullptr},
        {2, 2, 1, nullptr},   {2, 16, 32, nullptr}, {2, 32, 16, nullptr}, {3, 1, 16, nullptr}, {3, 2, 32, nullptr},
        {3, 16, 2, nullptr},  {3, 32, 1, nullptr},
        {1, 3, 3, "FluidBoxManager::rotateConnectorFlag: FAILED FOR Y-ROTATION ZNEG!"},
        {2, 3, 3, "FluidBoxManager::rotateConnectorFlag: FAILED FOR Y-ROTATION XNEG!"},
        {3, 64, 64, "FluidBoxManager::rotateConnectorFlag: FAILED FOR Y-ROTATION ZPOS!"},
        {4, 1, 1, "FluidBoxManager::rotateConnectorFlag: INVALID Y-ROT!"},
    };
    for (const Case& c : cases) {
        auto building = build(*pipe, EntityIdTag::PIPE, {2, 20, 2}, {1, 1, 1}, c.orientation);
        LogCapture log;
        EXPECT_EQ(FluidBoxManager::rotateConnectorFlag(c.flag, *building), c.turned)
            << int(c.orientation) << " " << c.flag;
        EXPECT_EQ(log.messages(), c.error != nullptr ? std::vector<std::string>{c.error} : std::vector<std::string>{});
    }

    // A tilting building turns the connector's direction by its rotation: a quarter turn
    // about z takes +x to +y; a flag that names no direction turns nowhere.
    BuildableObjectTemplate& tilting = addTemplate(7105, "bot_tilting");
    // This flag switches the lookup from the stepwise orientation to the quaternion in
    // orientationUnlocked.
    tilting.canBeRotatedAroundXAxis = true;
    auto tilted = build(tilting, EntityIdTag::PIPE, {2, 20, 2}, {1, 1, 1});
    tilted->orientationUnlocked = eulerDegreesToQuaternion(0.0f, 0.0f, 90.0f);
    EXPECT_EQ(FluidBoxManager::rotateConnectorFlag(FluidFlag::X_POS, *tilted), FluidFlag::Y_POS);
    LogCapture log;
    EXPECT_EQ(FluidBoxManager::rotateConnectorFlag(3, *tilted), 3u);
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"FluidBoxManager::rotateConnectorFlag: FAILED FOR QUATERNION ROTATION!"});
    // A second capture keeps this message apart from the one above. Index 6 lies past the six
    // directions and falls back to +x.
    LogCapture indexLog;
    EXPECT_EQ(FluidBoxManager::getConnectorFlagFromArrayIdx(6), FluidFlag::X_POS);
    EXPECT_EQ(indexLog.messages(),
              std::vector<std::string>{"FluidBoxManager::getConnectorFlagFromArrayIdx: invalid idx"});
}

TEST_F(FluidBoxLinks, AQuarterTurnedBuildingLinksFromItsTurnedCellInItsTurnedDirection) {
    // Two cells long; the connector sits on the far cell and points +x in the template.
    BuildableObjectTemplate& elbow = addTemplate(7106, "bot_elbow");
    elbow.typeCode = BuildableTypeCode::PIPE;
    elbow.size = {2, 1, 1};
    elbow.hasFluidBoxManager = true;
    elbow.vec_fluidBoxes.push_back({100.0f, {{0, Int3{1, 0, 0}, FluidFlag::X_POS}}});
    // Orientation 1 swings the template's +x to -z, so the link has to appear at index 5 although
    // the template names +x.
    BuildableEntity* turned = place(elbow, {10, 20, 10}, 1);
    // Asking the building for its turned cell keeps the test free of assumptions about the pivot
    // of the turn.
    const Int3 cell = turned->transformLocalToWorldPos({1, 0, 0});
    const Int3 target = FluidBoxManager::stepAlongFlag(cell, FluidFlag::Z_NEG);
    BuildableEntity* neighbour = place(*pipe, target);
    EXPECT_EQ(boxOf(turned).neighbourBoxes[Z_NEG_IDX], &boxOf(neighbour));
    // Seen from the neighbour, the same link lies at +z, index 2.
    EXPECT_EQ(boxOf(neighbour).linkedEntity(2), turned);
}

TEST_F(FluidBoxLinks, ABuildingLinksItsOwnBoxesOnlyWhenItHasAnotherBox) {
    // One box whose two connectors face each other inside the building.
    BuildableObjectTemplate& single = addTemplate(7107, "bot_single_box");
    single.typeCode = BuildableTypeCode::PIPE;
    single.size = {2, 1, 1};
    single.hasFluidBoxManager = true;
    // Cell 0 looks toward +x and cell 1 toward -x, so the connectors meet by position and
    // direction; belonging to the same box is what must stop the link.
    single.vec_fluidBoxes.push_back(
        {100.0f, {{0, Int3{0, 0, 0}, FluidFlag::X_POS}, {0, Int3{1, 0, 0}, FluidFlag::X_NEG}}});
    BuildableEntity* alone = place(single, {10, 20, 2});
    for (FluidBox* linked : boxOf(alone).neighbourBoxes) {
        EXPECT_EQ(linked, nullptr);
    }

    BuildableObjectTemplate& pair = addTemplate(7108, "bot_two_boxes");
    pair.typeCode = BuildableTypeCode::PIPE;
    pair.size = {2, 1, 1};
    pair.hasFluidBoxManager = true;
    pair.vec_fluidBoxes.push_back({100.0f, {{0, Int3{0, 0, 0}, FluidFlag::X_POS}}});
    // The same two connectors, now split over two boxes, do link. Both ends have the same owner,
    // so neighbourBoxIdx is what tells the boxes apart.
    pair.vec_fluidBoxes.push_back({50.0f, {{0, Int3{1, 0, 0}, FluidFlag::X_NEG}}});
    BuildableEntity* inside = place(pair, {10, 20, 6});
    EXPECT_EQ(boxOf(inside, 0).neighbourBoxes[X_POS_IDX], &boxOf(inside, 1));
    EXPECT_EQ(boxOf(inside, 0).neighbourBoxIdx[X_POS_IDX], 1);
    EXPECT_EQ(boxOf(inside, 0).linkedEntity(X_POS_IDX), inside);
    EXPECT_EQ(boxOf(inside, 1).neighbourBoxes[X_NEG_IDX], &boxOf(inside, 0));
}

}  // namespace
