// Construction mode through the exports: the request's checks, the shaft growing level by
// level through air and terrain, the stations rebuilt, the cabin brought back, the power
// lines joined again, and a cancel.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "buildings/ReservedArea.h"
#include "power/PowerLine.h"
#include "power/PowerLineTool.h"
#include "templates/TemplateManager.h"
#include "tests/transport/ElevatorTestSupport.h"

namespace {

// Takes an elevator from a station list to the end of its construction and checks bounds,
// structures, stations, clips and power lines on the way. Tests place a one-station elevator, hand
// a list to the validating export or straight to the starting one, then run ticks until a phase or
// state is reached. The start reserves levels and parts power lines at once, while building and
// renaming need ticks, so each check depends on how far the ticks have run. An entry with a
// station's id keeps that station; id 0 asks for a new one. Stations cover three levels.
class ElevatorConstruction : public ElevatorWorld {
protected:
    // The bounds each tick of the build phase, until the event step rebuilds the stations.
    struct BoundsChange {
        // One past the tick that made the change, because the counter is advanced in the tick call
        // before it is stored. Only differences between these values are compared, so the shift
        // cancels out.
        uint64_t tick;
        int32_t upper;
        int32_t lower;
    };
    // Runs single ticks and compares the bounds after each with the last ones seen. Two bounds
    // moving in the same tick would share one entry. The 5000 ticks are a stop for a build that
    // never finishes: the list gathered so far is then returned without a failure, and the
    // caller's counts have to catch it. Six levels 91 ticks apart span only 455 ticks from first
    // to last.
    std::vector<BoundsChange> buildUntilStationsAreRebuilt(ElevatorSegment& segment) {
        std::vector<BoundsChange> changes;
        int32_t upper = segment.boundsUpper;
        int32_t lower = segment.boundsLower;
        for (int i = 0; i < 5000 && segment.constructionModeState != ConstructionModeState::REBUILD_STATIONS; ++i) {
            uint64_t out = 0;
            lockstep_tickUpdate(tick++, &out);
            if (segment.boundsUpper != upper || segment.boundsLower != lower) {
                upper = segment.boundsUpper;
                lower = segment.boundsLower;
                changes.push_back({tick, upper, lower});
            }
        }
        return changes;
    }
    // Looks only at the lines registered with the first station and counts those marked internal
    // that have the second one at either end, so the direction in which a line was drawn doesn't
    // matter. The two stations must differ, or each internal line of the station would count.
    static size_t internalLinesBetween(ElevatorStationEntity& a, ElevatorStationEntity& b) {
        size_t count = 0;
        for (const auto& [id, line] : a.poleGridManager.map_powerLines) {
            count += line->isInternalConnection && (line->firstEnd == &b || line->secondEnd == &b);
        }
        return count;
    }
};

TEST_F(ElevatorConstruction, TheShaftGrowsThroughAirAndTerrainAndTheStationsAreRebuilt) {
    // Level 19 lies directly below the station at 20, so the first level to add downwards holds
    // terrain that has to go before a structure fits.
    fillLevel(19, STONE_BYTE);
    ElevatorSegment* segment = placeElevator(20, "Ground");
    ASSERT_NE(segment, nullptr);
    const uint64_t groundId = segment->vec_stations.front()->id;
    const std::vector<ElevatorStationData> request = {entry(0, 17, "Low"), entry(groundId, 20, "Ground"),
                                                      entry(0, 26, "Top")};
    ElevatorConstructionValidation validation;
    int32_t newUpper = 0;
    int32_t newLower = 0;
    // The bounds come from the outermost stations: the top one at 26 covers 26, 27 and 28, and the
    // low one starts at 17. Validation changes nothing here that would keep the same list from
    // being started afterwards.
    ASSERT_TRUE(elevatorSegment_validateConstructionModeStart(segment->id, request.data(), 3, 0, &validation,
                                                              &newUpper, &newLower));
    EXPECT_EQ(newUpper, 28);
    EXPECT_EQ(newLower, 17);
    EXPECT_EQ(validation.stationListValid, 1);
    EXPECT_EQ(validation.blocked, 0);
    ASSERT_EQ(elevatorSegment_tryStartConstructionMode(segment->id, request.data(), 3), 1);
    EXPECT_EQ(segment->state, ElevatorState::CONSTRUCTION);
    // One reserved level per level to add: 23 to 28 and 17 to 19.
    EXPECT_EQ(segment->constructionMode_reservedAreas.size(), 9u);
    // Emptied after the start so that the clip indices below count from the first tick of the
    // build phase.
    elevatorClips().clear();

    const std::vector<BoundsChange> changes = buildUntilStationsAreRebuilt(*segment);
    // Up: a structure every 91 ticks. Down: the stone of level 19 is mined first, 16 ticks
    // before the structure follows.
    std::vector<uint64_t> upTicks;
    std::vector<uint64_t> downTicks;
    // The bounds of the lone station at 20, which covers 20 to 22. They are the values the first
    // change is compared with.
    int32_t upper = 22;
    int32_t lower = 20;
    // Each entry is sorted by the bound that moved. An entry with both bounds moved would count as
    // an upward one only, but the two sides run 16 ticks apart with the same 91-tick pace, so they
    // don't meet: up at t and t + 91, down at t + 16 and t + 107.
    for (const BoundsChange& change : changes) {
        (change.upper != upper ? upTicks : downTicks).push_back(change.tick);
        upper = change.upper;
        lower = change.lower;
    }
    ASSERT_EQ(upTicks.size(), 6u);
    ASSERT_EQ(downTicks.size(), 3u);
    for (size_t i = 1; i < upTicks.size(); ++i) {
        EXPECT_EQ(upTicks[i] - upTicks[i - 1], 91u);
    }
    EXPECT_EQ(downTicks[0] - upTicks[0], 16u);
    EXPECT_EQ(downTicks[1] - downTicks[0], 91u);
    EXPECT_EQ(upper, 28);
    EXPECT_EQ(lower, 17);
    EXPECT_EQ(chunks_getTerrainDataForWorldCoord(X, 19, Z), 0);
    // Every reservation is used up by the time the stations are rebuilt, both in the segment's own
    // list and in the building manager's map. A leftover there would keep the level occupied.
    EXPECT_TRUE(segment->constructionMode_reservedAreas.empty());
    EXPECT_TRUE(buildingManager->map_reservedAreas.empty());
    std::map<int32_t, uint64_t> expected;
    // Levels 20 to 22 are absent because the ground station itself stands there; only the nine
    // added levels hold structures.
    for (const int32_t level : {17, 18, 19, 23, 24, 25, 26, 27, 28}) {
        expected[level] = segment->id;
    }
    EXPECT_EQ(structuresAtFootprint(), expected);
    // The stone's clip, then one per structure, all at the footprint's middle.
    ASSERT_EQ(elevatorClips().size(), 10u);
    // The upper side places its first structure before the lower side has mined the stone, so the
    // placing clip comes first and the mining clip second.
    EXPECT_EQ(elevatorClips()[0].clip, ElevatorSegment::CLIP_STRUCTURE_PLACED);
    EXPECT_EQ(elevatorClips()[1].clip, ElevatorSegment::CLIP_TERRAIN_MINED);
    EXPECT_FLOAT_EQ(elevatorClips()[1].position[0], X + 1.0f);
    EXPECT_FLOAT_EQ(elevatorClips()[1].position[1], 19.0f);

    // The event step of the next simulation step builds the stations over the structures.
    step();
    EXPECT_EQ(segment->constructionModeState, ConstructionModeState::WAIT_FOR_CABIN);
    const std::vector<ElevatorStationData> stations = stationsOf(segment->id);
    ASSERT_EQ(stations.size(), 3u);
    // The kept station stays first although the request lists Low before it. New stations are
    // appended behind it in the order of the request, so an index in this list says nothing about
    // height.
    EXPECT_EQ(stations[0].entityId, groundId);
    EXPECT_EQ(nameOf(stations[1]), "Low");
    EXPECT_EQ(stations[1].stationHeight, 17);
    EXPECT_EQ(nameOf(stations[2]), "Top");
    EXPECT_EQ(stations[2].stationHeight, 26);
    std::map<int32_t, uint64_t> left;
    // Each new station replaces the three structures in its own levels: Low takes 17 to 19 and Top
    // takes 26 to 28. Of the nine structures, 23 to 25 remain as plain shaft between Ground and
    // Top.
    for (const int32_t level : {23, 24, 25}) {
        left[level] = segment->id;
    }
    EXPECT_EQ(structuresAtFootprint(), left);

    ASSERT_TRUE(stepUntil([&] { return segment->state == ElevatorState::IDLE; }));
    EXPECT_EQ(segment->constructionModeCounter, 1u);
    EXPECT_EQ(segment->boundsUpper, 28);
    EXPECT_EQ(segment->boundsLower, 17);
    // Joined in the order the stations joined: ground with low, low with top.
    auto* ground = segment->vec_stations[0];
    auto* low = segment->vec_stations[1];
    auto* top = segment->vec_stations[2];
    EXPECT_EQ(internalLinesBetween(*ground, *low), 1u);
    EXPECT_EQ(internalLinesBetween(*low, *top), 1u);
    // The lines follow the station list and not the heights. Ground at 20 lies between Low at 17
    // and Top at 26, yet it has no line to Top.
    EXPECT_EQ(internalLinesBetween(*ground, *top), 0u);
    EXPECT_EQ(low->stationDoor_slotPosition, 0);
}

TEST_F(ElevatorConstruction, ARenameOnlyRenamesBringsTheCabinAndRejoinsTheLines) {
    ElevatorSegment* segment = placeElevator(20, "Ground");
    ASSERT_NE(segment, nullptr);
    const uint64_t groundId = segment->vec_stations.front()->id;
    std::vector<ElevatorStationData> request = {entry(groundId, 20, "Ground"), entry(0, 23, "Top")};
    ASSERT_EQ(elevatorSegment_tryStartConstructionMode(segment->id, request.data(), 2), 1);
    ASSERT_TRUE(stepUntil([&] { return segment->state == ElevatorState::IDLE; }));
    // The second request must carry this id. With id 0 the entry would ask for a new station in
    // place of the existing one.
    const uint64_t topId = segment->vec_stations[1]->id;
    ASSERT_EQ(internalLinesBetween(*segment->vec_stations[0], *segment->vec_stations[1]), 1u);
    // The cabin waits at the top.
    segment->cabinSlotPosition = 23 * ElevatorSegment::slotsPerBlock;
    segment->cabinSlotTargetPosition = segment->cabinSlotPosition;

    request = {entry(groundId, 20, "Lobby"), entry(topId, 23, "Roof")};
    ASSERT_EQ(elevatorSegment_tryStartConstructionMode(segment->id, request.data(), 2), 1);
    // The start itself takes the line away, before any tick has run. It comes back only by the
    // time the elevator is idle again.
    EXPECT_EQ(internalLinesBetween(*segment->vec_stations[0], *segment->vec_stations[1]), 0u);
    // One step is enough to apply both names and to enter the build phase, even though this
    // request adds no level.
    step();
    EXPECT_EQ(segment->vec_stations[0]->nameText(), "Lobby");
    EXPECT_EQ(segment->vec_stations[1]->nameText(), "Roof");
    EXPECT_EQ(segment->constructionModeState, ConstructionModeState::BUILD);
    // Holds the number of registered entities, not a hash. It must be the same at the end, since a
    // rename neither adds structures nor replaces stations; the ids compared below show that the
    // same two stations are still there.
    const uint64_t hashBefore = buildingManager->map_buildableEntities.size();
    ASSERT_TRUE(stepUntil([&] { return segment->state == ElevatorState::IDLE; }));
    EXPECT_EQ(buildingManager->map_buildableEntities.size(), hashBefore);
    EXPECT_EQ(segment->vec_stations[0]->id, groundId);
    EXPECT_EQ(segment->vec_stations[1]->id, topId);
    EXPECT_EQ(segment->cabinSlotPosition, 23 * ElevatorSegment::slotsPerBlock);
    EXPECT_EQ(internalLinesBetween(*segment->vec_stations[0], *segment->vec_stations[1]), 1u);
}

TEST_F(ElevatorConstruction, ARefusedStructureWaitsWithItsReasonAndCancelTakesBackOnlyWhatItBuilt) {
    ElevatorSegment* segment = placeElevator(20, "Ground");
    ASSERT_NE(segment, nullptr);
    const uint64_t groundId = segment->vec_stations.front()->id;
    // A building in the way at level 25 is reported, not refused.
    BuildableObjectTemplate& blockerTemplate = addTemplate(8220, "bot_blocker");
    blockerTemplate.typeCode = BuildableTypeCode::GENERIC;
    blockerTemplate.size = {1, 1, 1};
    blockerTemplate.itemTemplate = gear;
    // With the shaft ending at 22 and the new top at 28, levels 23 and 24 are free and 25 is the
    // third level to build, so the growth stops partway with something already built.
    const int32_t at[3] = {X, 25, Z};
    const float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const uint64_t blockerId =
        buildingManager_constructBuildableWrapper(at, blockerTemplate.id, 0, 0, rotation, 0, 0, 0, 0, 0);
    ASSERT_NE(blockerId, 0u);
    const std::vector<ElevatorStationData> request = {entry(groundId, 20, "Ground"), entry(0, 26, "Top")};
    ElevatorConstructionValidation validation;
    int32_t newUpper = 0;
    int32_t newLower = 0;
    ASSERT_TRUE(elevatorSegment_validateConstructionModeStart(segment->id, request.data(), 2, 0, &validation,
                                                              &newUpper, &newLower));
    // A building in the new levels is counted but doesn't make the validation fail, unlike the
    // terrain cases further down, which do.
    EXPECT_EQ(validation.upperBuildingCount, 1);
    ASSERT_EQ(elevatorSegment_tryStartConstructionMode(segment->id, request.data(), 2), 1);
    ASSERT_TRUE(stepUntil([&] { return segment->constructionMode_buildUpperErrorState == 2; }));
    // Two levels were added to 22 before the blocked one. The bound moves only with a structure
    // that was really placed.
    EXPECT_EQ(segment->boundsUpper, 24);
    EXPECT_NE(segment->constructionMode_buildUpperErrorState_detail, 0);
    // The polled data must carry the same error state and detail as the segment, since that is
    // where a caller of the exports reads the reason.
    const ElevatorSegmentPollingData polled = pollSegment(segment->id);
    EXPECT_EQ(polled.buildUpperErrorState, 2);
    EXPECT_EQ(polled.buildUpperErrorDetail, segment->constructionMode_buildUpperErrorState_detail);
    // Read in the step in which the error state appears, so the timer still has its full 180.
    EXPECT_EQ(segment->timer_constructionUpper, 180);

    // Cancelling removes the two structures of this request, nothing else.
    elevatorSegment_tryCancelConstructionMode(segment->id);
    EXPECT_EQ(segment->state, ElevatorState::IDLE);
    // The bound returns to its value from before the request, and the structures at 23 and 24 are
    // gone. The reservations of levels that were never reached have to be released as well, which
    // the empty map below shows.
    EXPECT_EQ(segment->boundsUpper, 22);
    EXPECT_TRUE(structuresAtFootprint().empty());
    EXPECT_NE(buildingManager->getEntityById(blockerId), nullptr);
    EXPECT_TRUE(buildingManager->map_reservedAreas.empty());
    // The counter reads 1 after a cancelled construction, just as it does after a finished one.
    EXPECT_EQ(segment->constructionModeCounter, 1u);
    // Cancelling puts the bounds of the request back to -1000 for upper and 1000 for lower, values
    // outside the levels used here. Validation hands out the same pair for a refused list.
    EXPECT_EQ(segment->constructionMode_newBounds_upper, -1000);
    EXPECT_EQ(segment->constructionMode_originalBounds_lower, 1000);

    // Without the blocker the shaft grows on; cancelling outside the build phase does
    // nothing.
    ASSERT_TRUE(buildingManager->demolishBuildable(buildingManager->getEntityById(blockerId), player, nullptr, false));
    ASSERT_EQ(elevatorSegment_tryStartConstructionMode(segment->id, request.data(), 2), 1);
    // No step has run since the start, so the elevator isn't in the build phase yet and the call
    // leaves the construction going. The earlier cancel worked because it came while the build was
    // waiting.
    elevatorSegment_tryCancelConstructionMode(segment->id);
    EXPECT_EQ(segment->state, ElevatorState::CONSTRUCTION);
    ASSERT_TRUE(stepUntil([&] { return segment->state == ElevatorState::IDLE; }));
    EXPECT_EQ(segment->vec_stations.size(), 2u);
    EXPECT_EQ(segment->boundsUpper, 28);
}

TEST_F(ElevatorConstruction, TheShaftShortensToTheNewStations) {
    ElevatorSegment* segment = placeElevator(20, "Ground");
    ASSERT_NE(segment, nullptr);
    const uint64_t groundId = segment->vec_stations.front()->id;
    std::vector<ElevatorStationData> request = {entry(groundId, 20, "Ground"), entry(0, 26, "Top")};
    ASSERT_EQ(elevatorSegment_tryStartConstructionMode(segment->id, request.data(), 2), 1);
    // The first construction has to end before the next request, because a start during
    // construction is turned down with -1.
    ASSERT_TRUE(stepUntil([&] { return segment->state == ElevatorState::IDLE; }));
    // Dropping the top station: it becomes structures, and the shaft shrinks back to 22
    // one level every 91 ticks, playing the removal clip each time.
    request = {entry(groundId, 20, "Ground")};
    ASSERT_EQ(elevatorSegment_tryStartConstructionMode(segment->id, request.data(), 1), 1);
    // Drops the clips of the first construction and keeps only those of the shortening.
    elevatorClips().clear();
    ASSERT_TRUE(stepUntil([&] { return segment->state == ElevatorState::IDLE; }));
    EXPECT_EQ(segment->boundsUpper, 22);
    EXPECT_EQ(segment->vec_stations.size(), 1u);
    EXPECT_TRUE(structuresAtFootprint().empty());
    // One clip for each level from 28 down to 23. The first sounds at 28, so the shaft is taken
    // down from its upper end.
    ASSERT_EQ(elevatorClips().size(), 6u);
    EXPECT_EQ(elevatorClips()[0].clip, ElevatorSegment::CLIP_STRUCTURE_REMOVED);
    EXPECT_FLOAT_EQ(elevatorClips()[0].position[1], 28.0f);
}

TEST_F(ElevatorConstruction, NoClipIsHeardFurtherThanFifteenBlocks) {
    // The request adds just one level, base + 3, whose box centre is at base + 3.5. Standing at
    // base + 3 + distance leaves distance - 0.5 to the centre: 15.5 gives 15.0, which is still
    // heard, and 16.0 gives 15.5, which is not. The second round uses level 60 to stay clear of
    // the elevator from the first.
    for (const float distance : {15.5f, 16.0f}) {
        ElevatorSegment* segment = placeElevator(distance > 15.5f ? 60 : 20, "Ground");
        ASSERT_NE(segment, nullptr);
        const uint64_t groundId = segment->vec_stations.front()->id;
        const int32_t base = segment->boundsLower;
        standAt(X + 1.0f, static_cast<float>(base + 3) + distance, Z + 1.0f);
        elevatorClips().clear();
        // The new station starts one level above the kept one, so their levels overlap. That
        // raises the upper bound from base + 2 to base + 3 and gives a single clip to count.
        const std::vector<ElevatorStationData> request = {entry(groundId, base, "Ground"), entry(0, base + 1, "B")};
        ASSERT_EQ(elevatorSegment_tryStartConstructionMode(segment->id, request.data(), 2), 1);
        ASSERT_TRUE(stepUntil([&] { return segment->boundsUpper == base + 3; }));
        // The structure's box centre is half a block above its level.
        EXPECT_EQ(elevatorClips().size(), distance - 0.5f <= 15.0f ? 1u : 0u) << distance;
    }
}

// One block put into the new levels and what validation must say about it. A block of 0 places
// nothing, values below 128 are registered as a terrain type first, and higher ones are placed as
// they are. A typeFlags of 0xFF is no set of flags but marks the block type that can't be removed.
struct ValidationCase {
    const char* name;
    uint8_t block;
    uint32_t typeFlags;
    int32_t hardness;
    // The upper fields 18 to 29 of the result, and the building-part count.
    std::vector<int32_t> flagOffsets;
    int32_t partBlocks;
    bool blocked;
};

class ElevatorValidation : public ElevatorConstruction, public testing::WithParamInterface<ValidationCase> {};

TEST_P(ElevatorValidation, ReportsWhatLiesInTheNewLevels) {
    const ValidationCase& c = GetParam();
    ElevatorSegment* segment = placeElevator(20, "Ground");
    ASSERT_NE(segment, nullptr);
    if (c.block != 0) {
        if (c.block < 128) {
            // The argument that is 1 for ordinary cases and 0 for the 0xFF marker decides whether
            // the block can be removed. Hardness is passed on from the case: 0 is accepted and 3
            // is too hard.
            templateManager_addTerrainBlockType(8230, "_probe", 0, "probe", "", c.block, c.typeFlags != 0xFF ? 1 : 0,
                                                0, 0, 0.0f, 0.0f, 0.0f, 0, 0, 0, 0, c.hardness, 0, 0, 0, 0);
            if (c.typeFlags != 0xFF) {
                templateManager_setTerrainBlockTypeFlag(8230, static_cast<int32_t>(c.typeFlags));
            }
        }
        // Level 24 is the middle one of the new levels 23 to 25, so the block lies inside the part
        // of the shaft that would be built.
        setBlock(X + 1, 24, Z, c.block);
    }
    const uint64_t groundId = segment->vec_stations.front()->id;
    const std::vector<ElevatorStationData> request = {entry(groundId, 20, "Ground"), entry(0, 23, "Top")};
    ElevatorConstructionValidation result;
    int32_t newUpper = 0;
    int32_t newLower = 0;
    EXPECT_EQ(elevatorSegment_validateConstructionModeStart(segment->id, request.data(), 2, 0, &result, &newUpper,
                                                            &newLower),
              !c.blocked);
    EXPECT_EQ(result.blocked, c.blocked ? 1 : 0);
    EXPECT_EQ(result.upperBuildingPartBlocks, c.partBlocks);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&result);
    // The result is read as raw bytes, so a change in the struct's layout has to be matched by the
    // offsets in the cases. Bytes the case doesn't list must be 0, which also catches a block
    // reported under a second reason.
    for (int32_t offset = 18; offset < 30; ++offset) {
        const bool expected = std::find(c.flagOffsets.begin(), c.flagOffsets.end(), offset) != c.flagOffsets.end();
        EXPECT_EQ(bytes[offset], expected ? 1 : 0) << "offset " << offset;
    }
    // The start repeats the validation's verdict: terrain in the way gives -2, the same code as a
    // refused list.
    EXPECT_EQ(elevatorSegment_tryStartConstructionMode(segment->id, request.data(), 2), c.blocked ? -2 : 1);
}

// Offsets: 22 flagged, 24 flag 2, 26 not removable, 28 too hard.
INSTANTIATE_TEST_SUITE_P(
    Elevator, ElevatorValidation,
    testing::Values(ValidationCase{"air", 0, 0, 0, {}, 0, false},
                    ValidationCase{"removable", 9, 0, 0, {}, 0, false},
                    ValidationCase{"buildingPart", 200, 0, 0, {}, 1, false},
                    ValidationCase{"flag1", 9, 1, 0, {22}, 0, true}, ValidationCase{"flag2", 9, 2, 0, {24}, 0, true},
                    ValidationCase{"flag16", 9, 16, 0, {22}, 0, true},
                    ValidationCase{"notRemovable", 9, 0xFF, 0, {26}, 0, true},
                    ValidationCase{"tooHard", 9, 0, 3, {28}, 0, true}),
    [](const testing::TestParamInfo<ValidationCase>& info) { return std::string(info.param.name); });

TEST_F(ElevatorConstruction, ARequestIsRefusedForItsListOrTheElevatorsState) {
    ElevatorSegment* segment = placeElevator(20, "Ground");
    ASSERT_NE(segment, nullptr);
    const uint64_t groundId = segment->vec_stations.front()->id;
    LogCapture log;
    // Passes only if the list itself was turned down and both bounds were written as -1000 and
    // 1000. They start at 0 here, so a call that left them alone would not pass.
    const auto refused = [&](const std::vector<ElevatorStationData>& request) {
        ElevatorConstructionValidation result;
        int32_t newUpper = 0;
        int32_t newLower = 0;
        const bool valid = elevatorSegment_validateConstructionModeStart(
            segment->id, request.data(), static_cast<int32_t>(request.size()), 0, &result, &newUpper, &newLower);
        return !valid && result.stationListValid == 0 && newUpper == -1000 && newLower == 1000;
    };
    EXPECT_TRUE(refused({}));
    EXPECT_EQ(log.count("ElevatorSegment.tryStartConstructionMode: list_stationData was empty.", 1), 1u);
    std::vector<ElevatorStationData> many;
    for (int32_t i = 0; i < 25; ++i) {
        // The heights run from 20 to 92 in steps of three, sorted and without overlap, so the
        // number of entries is the reason for the refusal.
        many.push_back(entry(0, 20 + 3 * i, "x"));
    }
    EXPECT_TRUE(refused(many));
    EXPECT_EQ(log.count("ElevatorSegment.tryStartConstructionMode: list_stationData had too many entries.", 1), 1u);
    // Heights out of range are refused without a log line, unlike the other list errors above. A
    // station at 254 would reach level 256, one above the highest bound accepted below.
    const size_t before = log.lines.size();
    EXPECT_TRUE(refused({entry(groundId, 20, "Ground"), entry(0, 254, "Sky")}));
    EXPECT_TRUE(refused({entry(0, 0, "Deep"), entry(groundId, 20, "Ground")}));
    EXPECT_EQ(log.lines.size(), before);
    EXPECT_TRUE(refused({entry(groundId, 20, "Ground"), entry(0, 17, "Low")}));
    EXPECT_EQ(log.count("ElevatorSegment.tryStartConstructionMode: list_stationData is not sorted ASC by height.", 2),
              1u);
    // After the order error the entries are logged too, with the name in a line of its own.
    EXPECT_EQ(log.count("station idx: 1, height: 17, nameLength: 3, name: ", 0), 1u);
    EXPECT_EQ(log.count("Low", 0), 1u);
    // An id that names no station of this elevator.
    EXPECT_TRUE(refused({entry(groundId + 1000, 20, "Ground")}));
    // Equal heights pass the order check; 253 is the highest floor of a three-level station.
    ElevatorConstructionValidation result;
    int32_t newUpper = 0;
    int32_t newLower = 0;
    std::vector<ElevatorStationData> request = {entry(groundId, 20, "Ground"), entry(0, 20, "Twin"),
                                                entry(0, 253, "Sky")};
    EXPECT_TRUE(elevatorSegment_validateConstructionModeStart(segment->id, request.data(), 3, 0, &result, &newUpper,
                                                              &newLower));
    EXPECT_EQ(newUpper, 255);

    // Start: 0 for no segment or no entries, 1, then -1 while rebuilding (and the
    // validation warns), -2 for a refused list.
    EXPECT_EQ(elevatorSegment_tryStartConstructionMode(segment->id + 1, request.data(), 3), 0);
    // A null list counts as no entries, whatever count is passed with it.
    EXPECT_EQ(elevatorSegment_tryStartConstructionMode(segment->id, nullptr, 3), 0);
    EXPECT_EQ(elevatorSegment_tryStartConstructionMode(segment->id, many.data(), 25), -2);
    request = {entry(groundId, 20, "Ground"), entry(0, 23, "Top")};
    // The refused start just before has left the elevator free, so a valid request can still
    // begin.
    EXPECT_EQ(elevatorSegment_tryStartConstructionMode(segment->id, request.data(), 2), 1);
    EXPECT_EQ(elevatorSegment_tryStartConstructionMode(segment->id, request.data(), 2), -1);
    EXPECT_FALSE(elevatorSegment_validateConstructionModeStart(segment->id, request.data(), 2, 0, &result, &newUpper,
                                                               &newLower));
    // Only the validation call has logged this. The second start returned -1 without a warning, or
    // the count would be 2.
    EXPECT_EQ(log.count("ElevatorSegment.tryStartConstructionMode: already under construction.", 1), 1u);
    // During construction the call must return false even when there is no result to fill in.
    EXPECT_FALSE(elevatorSegment_validateConstructionModeStart(segment->id, request.data(), 2, 0, nullptr, &newUpper,
                                                               &newLower));
}

}  // namespace
