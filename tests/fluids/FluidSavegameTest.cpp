// Pipes, tanks, pumps, intakes, pipe loaders and boilers through their savegame records: a
// game saved while the fluid flows, loaded into a fresh one, flows on tick for tick.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <iterator>
#include <memory>
#include <vector>

#include "fluids/BoilerEntity.h"
#include "fluids/FrackingTowerEntity.h"
#include "fluids/PipeIntakeEntity.h"
#include "fluids/PipeLoaderEntity.h"
#include "fluids/PumpEntity.h"
#include "foundation/EntityRegistry.h"
#include "foundation/HashFold.h"
#include "savegame/BuildingSection.h"
#include "fluids/FluidRecords.h"
#include "support/LogCapture.h"
#include "templates/WorldTemplates.h"
#include "tests/fluids/FluidTestSupport.h"
#include "tests/fluids/SectionRoundTrip.h"
#include "tests/savegame/SavegameTestSupport.h"

namespace {

// Compares a world that keeps running after a save with a fresh world loaded from that save. The
// first is ticked, saved and ticked further while a digest is recorded per tick; the second
// repeats the same tick numbers, and the two lists must match. Other tests take one record, change
// or damage it, and check what the factory or the reader makes of it. All of them work on the
// global managers and callbacks, which the fixture fills and tears down again, so entity and
// template pointers hold only until the next reload.
HostBool waterEverywhere(uint64_t, uint64_t, uint8_t* liquidIdx, uint8_t* amount) {
    *liquidIdx = 1;
    *amount = 255;
    return 1;
}

// Every building's own hash and every box's content, in id order.
uint64_t fluidDigest() {
    uint64_t hash = 0;
    for (const auto& [id, entity] : buildingManager->map_buildableEntities) {
        hash = hashFold(hashFold(hash, id), entity->calculateHash_entitySpecific());
        // A building without a box manager adds only its id and its own hash.
        if (!entity->fbm) {
            continue;
        }
        for (const FluidBox& box : entity->fbm->vec_fluidBoxes) {
            // The bits are hashed, not a rounded value, so a difference in the last place of a
            // float already changes the digest. 1.0f goes in as 0x3F800000, and 0.0f and -0.0f
            // count as different although they compare equal.
            hash = hashFold(hash, std::bit_cast<uint32_t>(box.content_l));
            hash = hashFold(hash, box.contentElement != nullptr ? box.contentElement->id : 0);
        }
        for (const IOFluidBox& box : entity->fbm->vec_ioFluidBoxes) {
            hash = hashFold(hash, std::bit_cast<uint32_t>(box.content_l));
        }
    }
    return hash;
}

class FluidSavegame : public FluidWorld {
protected:
    // Runs once per test and again inside reloadSection. Ids and identifiers are therefore fixed,
    // so that the second world offers the same templates as the one that was saved.
    void SetUp() override {
        FluidWorld::SetUp();
        managedCallbacks.tryGetLiquidCellContents = waterEverywhere;
        auto liquid = std::make_unique<LiquidTemplate>();
        liquid->id = 7801;
        liquid->identifier = "liquid_water";
        // Equals the index waterEverywhere writes for each cell, which ties the cells around an
        // intake to the element registered under WATER_ID.
        liquid->liquidIdx = 1;
        templateManager->registerLiquidTemplate(std::move(liquid), WATER_ID);
        intake = &machineTemplate(7802, "bot_saved_intake");
        intake->typeCode = BuildableTypeCode::PIPE_INTAKE;
        intake->simulationType = SimulationType::ALWAYS;
        addIOBox(*intake, false, 10.0f, 120.0f, {{1, 0, 0}});
        pump = &machineTemplate(7803, "bot_saved_pump");
        pump->typeCode = BuildableTypeCode::PUMP;
        pump->simulationType = SimulationType::ALWAYS;
        // Input on the negative x side and output on the positive one, so with orientation 0 the
        // fluid in these tests runs towards higher x.
        addIOBox(*pump, true, 20.0f, 60.0f, {{-1, 0, 0}});
        addIOBox(*pump, false, 20.0f, 60.0f, {{1, 0, 0}});
        // Built from the pipe template to get one box with connectors on all six faces; only the
        // type and the capacity, 500 instead of 100 litres, differ.
        tank = &pipeTemplate(7804, "bot_saved_tank", 0);
        tank->typeCode = BuildableTypeCode::TANK;
        tank->vec_fluidBoxes[0].capacity_l = 500.0f;
        loader = &addTemplate(7805, "bot_saved_pipe_loader");
        loader->typeCode = BuildableTypeCode::PIPE_LOADER;
        loader->size = {1, 1, 1};
        addElement(SAVED_STEAM_ID, "_base_steam", 2);
        boiler = &machineTemplate(7806, "bot_saved_boiler");
        boiler->typeCode = BuildableTypeCode::BOILER;
        boiler->simulationType = SimulationType::ALWAYS;
        // Water enters through a plain box open only towards negative x, while steam leaves
        // through the IO box on the opposite side. A boiler between a pipe and a tank along x thus
        // links to both.
        boiler->vec_fluidBoxes.push_back({50.0f, {{0, Int3{0, 0, 0}, FluidFlag::X_NEG}}});
        addIOBox(*boiler, false, 5.0f, 60.0f, {{1, 0, 0}});
        boiler->typeSpecificData.boilerData = {WATER_ID, SAVED_STEAM_ID, 30.0f, 45.0f};
    }
    void TearDown() override {
        // The callback table is global and outlives the fixture, so the entry is taken out before
        // the world goes.
        managedCallbacks.tryGetLiquidCellContents = nullptr;
        FluidWorld::TearDown();
    }

    BuildableObjectTemplate* intake = nullptr;
    BuildableObjectTemplate* pump = nullptr;
    BuildableObjectTemplate* tank = nullptr;
    BuildableObjectTemplate* loader = nullptr;
    BuildableObjectTemplate* boiler = nullptr;
    static constexpr uint64_t SAVED_STEAM_ID = 7807;

    // A fresh world into which the saved section loads without a message.
    void reloadSection(const SavedBuildingSection& saved) {
        // With the list empty, FluidWorld::TearDown has nothing to demolish one by one and goes
        // straight on to the teardown of the whole world.
        machines.clear();
        TearDown();
        // The templates have to be registered before the section loads, as the restored buildings
        // are made from them. The member pointers now refer to the new templates.
        SetUp();
        loadSavedSectionQuietly(saved);
    }
};

TEST_F(FluidSavegame, AGameSavedWhileFluidFlowsFlowsOnTheSameAfterLoading) {
    place(*intake, {2, 20, 2});
    place(*pipe, {3, 20, 2});
    place(*pipe, {4, 20, 2});
    place(*pump, {5, 20, 2});
    place(*pipe, {6, 20, 2});
    BuildableEntity* stored = place(*tank, {7, 20, 2});
    // Stands apart from the pipe run at z 8. It is here for its configuration, which must come
    // back from the save.
    auto* configured = static_cast<PipeLoaderEntity*>(place(*loader, {2, 20, 8}));
    configured->setConfig(true, WATER_ID);
    // The id is kept because the entity itself does not outlive the reload.
    const uint64_t loaderId = configured->id;
    uint64_t tick = 0;
    for (; tick < 40; ++tick) {
        lockstepTickUpdate(tick);
    }
    // Guards the comparison: two worlds in which nothing flows would agree without proving
    // anything.
    ASSERT_GT(boxOf(stored).content_l, 0.0f);

    // Taken before the further 60 ticks, so both runs start from the state after tick 39 and go
    // through ticks 40 to 99.
    const SavedBuildingSection saved = saveBuildingSection();
    const size_t buildings = buildingManager->map_buildableEntities.size();
    const uint64_t savedAt = tick;
    std::vector<uint64_t> before;
    for (; tick < savedAt + 60; ++tick) {
        lockstepTickUpdate(tick);
        before.push_back(fluidDigest());
    }
    // The tank's own content keys stay 0: its fluid is in its box's record.
    TankEntityData tankRecord;
    static_cast<TankEntity*>(stored)->fillSavegameRecord(tankRecord);
    // MessagePack writes the integer 0 as the single byte 0x00, so the one byte after the key is
    // the whole value. The tank does hold fluid at this point.
    EXPECT_EQ(bytesAfterKey(packSavegameRecord(tankRecord), "content_l_fpm", 1), std::vector<uint8_t>{0x00});

    reloadSection(saved);
    EXPECT_EQ(buildingManager->map_buildableEntities.size(), buildings);
    auto* restoredLoader = static_cast<PipeLoaderEntity*>(buildingManager->getEntityById(loaderId));
    ASSERT_NE(restoredLoader, nullptr);
    EXPECT_TRUE(restoredLoader->isInput);
    EXPECT_EQ(restoredLoader->elementFilter.selectedTemplateId, WATER_ID);
    std::vector<uint64_t> after;
    for (tick = savedAt; tick < savedAt + 60; ++tick) {
        lockstepTickUpdate(tick);
        after.push_back(fluidDigest());
    }
    EXPECT_EQ(after, before);
}

// Water from an intake boiled into a tank of steam: the loaded game hashes as the saved one
// went on, tick for tick.
TEST_F(FluidSavegame, ABoilerSavedWhileItBoilsHashesOnTheSameAfterLoading) {
    hashEveryManager();
    place(*intake, {2, 20, 2});
    place(*pipe, {3, 20, 2});
    auto* boiling = static_cast<BoilerEntity*>(place(*boiler, {4, 20, 2}));
    BuildableEntity* stored = place(*tank, {5, 20, 2});
    uint64_t tick = 0;
    for (; tick < 40; ++tick) {
        lockstepTickUpdate(tick);
    }
    // The save has to catch the boiler at work; an idle one would leave its working state
    // untested.
    ASSERT_EQ(boiling->workedThisTick, 1);
    ASSERT_GT(boxOf(stored).content_l, 0.0f);

    const SavedBuildingSection saved = saveBuildingSection();
    const uint64_t savedAt = tick;
    std::vector<uint64_t> before;
    for (; tick < savedAt + 60; ++tick) {
        // Two entries per tick: the lockstep hash at even indices, the fluid digest at odd ones. A
        // first mismatch at index 7 means the fluid digest of tick 43, since 7 / 2 is 3 and the
        // run starts at 40.
        before.push_back(lockstepTickUpdate(tick));
        before.push_back(fluidDigest());
    }

    reloadSection(saved);
    // Both runs need the same hash settings, or their tick hashes would not cover the same
    // managers. They are set again here because the reload went through TearDown and SetUp.
    hashEveryManager();
    std::vector<uint64_t> after;
    for (tick = savedAt; tick < savedAt + 60; ++tick) {
        after.push_back(lockstepTickUpdate(tick));
        after.push_back(fluidDigest());
    }
    EXPECT_EQ(after, before);
}

// A damaged record without loader states: logged, both states off, the rest restored.
TEST_F(FluidSavegame, ABoilerRecordWithoutLoaderStatesIsRestoredWithBothOff) {
    auto* placed = static_cast<BoilerEntity*>(place(*boiler, {4, 20, 2}));
    placed->workedThisTick = 1;
    // Set to on, so the saved state differs from the off state expected after the restore.
    placed->loaderInterface.inputLoaderState = 1;
    BoilerEntityData record;
    placed->fillSavegameRecord(record);
    ASSERT_EQ(record.vec_lfb.size(), 1u);
    EXPECT_TRUE(record.vec_lfb[0].state_input);
    // The one entry holds the states of both loaders, so clearing the list loses input and output
    // together.
    record.vec_lfb.clear();
    BoilerEntityData unpacked;
    readSavegameBytes(packSavegameRecord(record), unpacked);
    demolishAndDelete(placed);
    // Opened after the demolition, so that only messages of the restore are captured.
    LogCapture log;
    auto* restored = static_cast<BoilerEntity*>(EntityFactory::createEntityFromSavegame(unpacked, boiler->typeCode));
    ASSERT_NE(restored, nullptr);
    // Created through the factory and not by placing, so it is handed to the list that TearDown
    // demolishes.
    machines.push_back(restored);
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"BoilerEntity::initFromSavegame: bot_saved_boiler has no loader states"});
    // Still 1 from the record: only the loader states fall back when their list is empty.
    EXPECT_EQ(restored->workedThisTick, 1);
    EXPECT_EQ(restored->loaderInterface.inputLoaderState, 0);
    EXPECT_EQ(restored->loaderInterface.outputLoaderState, 0);
    EXPECT_EQ(ioBoxOf(restored).filter.element, templateManager_getElementTemplate(SAVED_STEAM_ID));
}

TEST_F(FluidSavegame, ALoadedIntakeKeepsItsSavedElementUntilTheNextChange) {
    auto* placed = static_cast<PipeIntakeEntity*>(place(*intake, {2, 20, 2}));
    PipeIntakeEntityData record;
    placed->fillSavegameRecord(record);
    // Contradicts the water that the cells report. Finding oil after the restore proves that the
    // element came from the record and was not read anew from the surroundings.
    record.elementTemplateId = OIL_ID;
    demolishAndDelete(placed);
    auto* restored = static_cast<PipeIntakeEntity*>(EntityFactory::createEntityFromSavegame(record, intake->typeCode));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->element, oil);
    // Covers just the intake's cell. Processing it makes the intake look at its liquid again, and
    // oil gives way to water.
    const LiquidActiveRegion region{2, 20, 2, 1, 1, 1};
    LiquidSystem_postProcessActiveRegions(&region, 1);
    EXPECT_EQ(restored->element, water);
    machines.push_back(restored);
}

// The fluid-box records as outside bytes: an IO box's missing rate, the links' shape, an
// intake's foreign key.
TEST(FluidBoxRecords, AreReadByTheShapesOfTheirMembers) {
    FluidBoxManagerData manager;
    readSavegameBytes(packedOneKeyMap("vec_ioFluidBoxes",
                                      [](auto& packer) {
                                          // Two boxes: the first is an empty map, the second gives
                                          // the rate as 0. The missing rate becomes -100 and the
                                          // given one stays 0, so a reader of the record can tell
                                          // them apart.
                                          packer.pack_array(2);
                                          packer.pack_map(0);
                                          packer.pack_map(1);
                                          packer.pack(std::string("transferRatePerSecond_l"));
                                          packer.pack(0);
                                      }),
                      manager);
    ASSERT_EQ(manager.vec_ioFluidBoxes.size(), 2u);
    EXPECT_EQ(manager.vec_ioFluidBoxes[0].transferRatePerSecond_l, -100.0f);
    EXPECT_EQ(manager.vec_ioFluidBoxes[1].transferRatePerSecond_l, 0.0f);
    using Link = std::pair<uint64_t, uint8_t>;
    FluidBoxData box;
    readSavegameBytes(packedOneKeyMap("connectedFluidBoxesAbsolutePos",
                                      [](auto& packer) { packer.pack(std::vector<Link>{{7, 1}, {8, 2}}); }),
                      box);
    EXPECT_EQ(box.connectedFluidBoxesAbsolutePos[1], (Link{8, 2}));
    // Only two links were packed, at indices 0 and 1; the entries after them read as zero pairs.
    EXPECT_EQ(box.connectedFluidBoxesAbsolutePos[2], (Link{0, 0}));
    // Each value breaks one rule of the links: too many entries, a link that is not a pair, a link
    // that is not an array, and an index that does not fit into uint8_t, whose largest value is
    // 255.
    const std::vector<std::pair<const char*, std::function<void(msgpack::packer<SavegameBuffer>&)>>> refused = {
        {"seven links", [](auto& packer) { packer.pack(std::vector<Link>(7)); }},
        {"a link of three", [](auto& packer) { packer.pack(std::vector<std::vector<int>>{{1, 2, 3}}); }},
        {"a link as a map", [](auto& packer) { packer.pack(std::vector<std::map<int, int>>{{{1, 2}}}); }},
        {"a link index above 255", [](auto& packer) { packer.pack(std::vector<std::pair<int, int>>{{1, 256}}); }},
    };
    for (const auto& [what, value] : refused) {
        EXPECT_THROW(readSavegameBytes(packedOneKeyMap("connectedFluidBoxesAbsolutePos", value), box),
                     msgpack::type_error)
            << what;
    }
    PipeIntakeEntityData intake;
    readSavegameBytes(packedOneKeyMap("critterId", [](auto& packer) { packer.pack(5); }), intake);
    // The 5 under the foreign key must not end up as the element's id.
    EXPECT_EQ(intake.elementTemplateId, 0u);
    // Counts and indices the document keeps unsigned.
    const auto minusOne = [](auto& packer) { packer.pack(-1); };
    FrackingTowerEntityData tower;
    EXPECT_THROW(readSavegameBytes(packedOneKeyMap("amountPlacedDrills", minusOne), tower), msgpack::type_error);
    EXPECT_THROW(readSavegameBytes(packedOneKeyMap("tickTimer_drillingMode", minusOne), tower), msgpack::type_error);
    // This is 2^32 - 1, the value -1 would turn into if it were cast to 32 unsigned bits. Together
    // with the refusals above it shows that the sign is rejected and not the size.
    readSavegameBytes(packedOneKeyMap("amountPlacedDrills", [](auto& packer) { packer.pack(4294967295u); }), tower);
    EXPECT_EQ(tower.amountPlacedDrills, 4294967295u);
    PipeLoaderEntityData loader;
    EXPECT_THROW(readSavegameBytes(packedOneKeyMap("relatedFluidBoxTemplateDataIdx", minusOne), loader),
                 msgpack::type_error);
}

}  // namespace
