// Pipes showing their flow, plain tanks and modular tanks whose capacity follows their
// modules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entities/EntityFactory.h"
#include "exports/FluidExports.h"
#include "fluids/ModularFluidTankEntity.h"
#include "fluids/PipeEntity.h"
#include "fluids/PumpEntity.h"
#include "fluids/TankEntity.h"
#include "fluids/FluidRecords.h"
#include "support/LogCapture.h"
#include "tests/fluids/FluidTestSupport.h"
#include "tests/savegame/SavegameTestSupport.h"

namespace {

// One flow event: direction code, speed and element running index.
struct FlowEvent {
    // Filled from the event's payload in this order, from byte 16 on in steps of 8.
    uint64_t pipeId;
    uint64_t direction;
    uint64_t speed_fpm;
    uint64_t elementIdx;
    // Compares all four fields, so that whole lists of events can be checked in one expectation.
    bool operator==(const FlowEvent&) const = default;
};

class PipeFlows : public FluidWorld {
protected:
    void SetUp() override {
        FluidWorld::SetUp();
        // Set on the shared template before a test places its first pipe, because a pipe's place
        // in its chunk's list depends on it.
        pipe->typeSpecificData.pipeData.hasFlowAnimation = true;
    }

    static std::vector<FlowEvent> flowEvents() {
        std::vector<FlowEvent> flows;
        // takeEvents empties the whole queue, so events of other kinds are dropped here as well. A
        // second call returns only what was sent after the first, which the tests use to show that
        // nothing more was sent.
        for (const PollingEvent& event : takeEvents()) {
            if (event.kind == PollingEventKind::GAME_OBJECT_UPDATE &&
                event.get<uint64_t>(8) == GameObjectUpdate::PIPE_FLOW) {
                flows.push_back({event.get<uint64_t>(16), event.get<uint64_t>(24), event.get<uint64_t>(32),
                                 event.get<uint64_t>(40)});
            }
        }
        return flows;
    }
};

TEST_F(PipeFlows, AnIdlePipeSendsItsSlowestSpeedOnceAndThenOnlyVisibleChanges) {
    auto* flowing = static_cast<PipeEntity*>(place(*pipe, {2, 20, 2}));
    takeEvents();
    flowing->refreshFlowAnimationVisualsAndSendUpdateEvent(false);
    // Speeds count 10000 as one, so an idle pipe shows 0.2. The code 6 stands for no direction and
    // 0xFFFF for no element.
    EXPECT_EQ(flowEvents(), (std::vector<FlowEvent>{{flowing->id, 6, 2000, 0xFFFF}}));
    flowing->refreshFlowAnimationVisualsAndSendUpdateEvent(false);
    EXPECT_TRUE(flowEvents().empty());

    FluidBox& box = boxOf(flowing);
    // A quarter of the share limit (100 l / 6) or more gives 2, the most shown.
    box.setMoveContent({0.0f, 0.0f, -5.0f});
    flowing->refreshFlowAnimationVisualsAndSendUpdateEvent(false);
    // The share limit is 16.67 litres and a quarter of it 4.17, so a movement of 5 is past the
    // point where the speed stops rising, and 20000 is sent. Movement towards negative z has the
    // code 5.
    EXPECT_EQ(flowEvents(), (std::vector<FlowEvent>{{flowing->id, 5, 20000, 0xFFFF}}));

    struct Case {
        const char* name;
        int64_t lastSpeedBelow;
        ElementTemplate* element;
        bool sends;
    };
    // A change of 999 units is not worth an event, 1000 are.
    box.setMoveContent({2.0f, 0.0f, 0.0f});
    // A movement of 2 litres lies below the 4.17 of the top speed, so the result falls in between.
    // The two checks after it keep it well away from both ends.
    const int64_t speed = flowing->computeFlowVisual().speed_fpm;
    ASSERT_GT(speed, 5000);
    ASSERT_LT(speed, 15000);
    const Case cases[] = {{"999 faster", 999, nullptr, false},
                          {"1000 faster", 1000, nullptr, true},
                          {"another element", 0, water, true},
                          {"nothing changed", 0, water, false}};
    // Sends the new direction and speed once and so stores them as last sent; the cases below then
    // differ from that state only in what they set themselves.
    flowing->refreshFlowAnimationVisualsAndSendUpdateEvent(false);
    ASSERT_EQ(flowEvents().size(), 1u);
    for (const Case& c : cases) {
        // Moves the remembered speed instead of the flow, which gives an exact distance from the
        // current one: 999 below it must stay silent and 1000 must send.
        flowing->lastSentFlowSpeed_fpm = speed - c.lastSpeedBelow;
        // The cases build on each other: the third brings water and sends, and the fourth repeats
        // it and stays silent because water was the element last sent.
        box.contentElement = c.element;
        box.content_l = c.element != nullptr ? 10.0f : 0.0f;
        flowing->refreshFlowAnimationVisualsAndSendUpdateEvent(false);
        EXPECT_EQ(flowEvents().size(), c.sends ? 1u : 0u) << c.name;
    }
    // With true the event goes out although nothing has changed since the last one.
    flowing->refreshFlowAnimationVisualsAndSendUpdateEvent(true);
    EXPECT_EQ(flowEvents(), (std::vector<FlowEvent>{{flowing->id, 0, static_cast<uint64_t>(speed), 0}}));
    EXPECT_EQ(flowing->calculateHash_entitySpecific(), 69u);
}

TEST_F(PipeFlows, OnlyAnimatedPipesStandInTheirChunkUntilDemolished) {
    BuildableObjectTemplate& plain = pipeTemplate(7102, "bot_plain_pipe", 0);
    BuildableEntity* animated = place(*pipe, {2, 20, 2});
    place(plain, {3, 20, 2});
    // Both pipes stand in the same chunk, but only the one whose template has the flow animation
    // is counted.
    EXPECT_EQ(pipesByChunk.countIn(*eastChunk), 1u);
    demolishAndDelete(animated);
    EXPECT_EQ(pipesByChunk.countIn(*eastChunk), 0u);
}

class Tanks : public FluidWorld {
protected:
    void SetUp() override {
        FluidWorld::SetUp();
        tank = &addTemplate(7301, "bot_tank");
        tank->typeCode = BuildableTypeCode::TANK;
        tank->size = {1, 1, 1};
        tank->hasFluidBoxManager = true;
        tank->vec_fluidBoxes.push_back({500.0f, {}});
        modular = &addTemplate(7302, "bot_modular_tank");
        modular->typeCode = BuildableTypeCode::MODULAR_FLUID_TANK;
        modular->size = {1, 1, 1};
        modular->isModularBuilding = true;
        modular->typeSpecificData.modularBuildingData.modularKind = 1;
        modular->hasFluidBoxManager = true;
        modular->vec_fluidBoxes.push_back({1000.0f, {}});
        // With a top the capacity is 1000 plus 500 for each tower: 2000 for two towers, 1500 for
        // one and 1000 for none. Without a top it is zero, whatever the number of towers.
        modular->typeSpecificData.modularFluidTankData = {1000.0f, TOWER, TOP, 500.0f};
    }

    // The tank with the counts of attached modules, as the modules' attachment leaves them.
    static void setModules(ModularFluidTankEntity& target, int32_t towers, int32_t tops) {
        BuildableObjectTemplate module;
        // The counts are replaced, not added to, and a count of zero leaves its key out, as for a
        // tank without such modules.
        target.map_connectedModules.clear();
        if (towers > 0) {
            target.map_connectedModules[TOWER] = towers;
        }
        if (tops > 0) {
            target.map_connectedModules[TOP] = tops;
        }
        // The tank works out its capacity again from the map, so an empty template is enough here.
        target.onModulesChanged(module, true);
    }

    // These two ids serve only as keys in the map of connected modules; the fixture adds no
    // template under either.
    static constexpr uint64_t TOWER = 7303;
    static constexpr uint64_t TOP = 7304;
    BuildableObjectTemplate* tank = nullptr;
    BuildableObjectTemplate* modular = nullptr;
};

TEST_F(Tanks, APlainTankReportsBoxZeroAndOnlyToItsOwnKindsExport) {
    BuildableEntity* placed = place(*tank, {2, 20, 2});
    boxOf(placed).addContent(water, 120.0f);
    TankPollingData record;
    ASSERT_TRUE(tankEntity_queryPollingData(placed->id, &record));
    EXPECT_EQ(record.isEnabled, 1);
    EXPECT_EQ(record.elementRunningIdx, 0);
    EXPECT_EQ(record.content_l, 120.0f);
    ModularFluidTankPollingData other;
    // The id belongs to a living entity, but each export answers only for its own class, so the
    // modular tank and the pump refuse it.
    EXPECT_FALSE(modularFluidTankEntity_queryPollingData(placed->id, &other));
    PumpPollingData pump;
    EXPECT_FALSE(pumpEntity_queryPollingData(placed->id, &pump));
    LogCapture log;
    EXPECT_FALSE(tankEntity_queryPollingData(placed->id, nullptr));
    // Zero although the tank holds 120 litres: this part of the hash does not cover the content of
    // the box.
    EXPECT_EQ(placed->calculateHash_entitySpecific(), 0u);
}

TEST_F(Tanks, AModularTankHoldsFluidOnlyWithATopAndGrowsWithItsTowers) {
    auto* built = static_cast<ModularFluidTankEntity*>(place(*modular, {2, 20, 2}));
    ASSERT_NE(built, nullptr);
    FluidBox& box = boxOf(built);
    setModules(*built, 2, 1);
    EXPECT_EQ(box.capacity_l, 2000.0f);
    EXPECT_TRUE(built->tankIsCurrentlyOperational);

    setModules(*built, 1, 1);
    box.addContent(oil, 1500.0f);
    // Taking the only top away drops the capacity to zero. The 1500 litres of oil are set aside in
    // the backup fields instead of being lost, and the box forgets its element.
    setModules(*built, 1, 0);
    EXPECT_EQ(box.capacity_l, 0.0f);
    EXPECT_EQ(box.content_l, 0.0f);
    EXPECT_EQ(box.contentElement, nullptr);
    EXPECT_EQ(built->backupElement, oil);
    EXPECT_EQ(built->backup_content_l, 1500.0f);
    // With a top again the capacity comes back first to 1500, which is just enough to take the
    // whole backup, and the backup element is cleared.
    setModules(*built, 1, 1);
    EXPECT_EQ(box.capacity_l, 1500.0f);
    EXPECT_EQ(box.content_l, 1500.0f);
    EXPECT_EQ(box.contentElement, oil);
    EXPECT_EQ(built->backupElement, nullptr);

    // A tower less cuts the content to what is left.
    setModules(*built, 0, 1);
    // Here a top remains, so nothing is set aside: the 500 litres above the new capacity of 1000
    // are gone for good.
    EXPECT_EQ(box.capacity_l, 1000.0f);
    EXPECT_EQ(box.content_l, 1000.0f);

    ModularFluidTankPollingData record;
    ASSERT_TRUE(modularFluidTankEntity_queryPollingData(built->id, &record));
    EXPECT_EQ(record.content_l, 1000.0f);
    EXPECT_EQ(record.capacity_l, 1000.0f);
    EXPECT_EQ(record.elementRunningIdx, 1);
    // 0xFFFF stands for no filter, while the oil inside has the running index 1.
    EXPECT_EQ(record.filterElementRunningIdx, 0xFFFF);
    EXPECT_EQ(record.amountTowers, 0);
    EXPECT_EQ(record.amountTops, 1);
}

TEST_F(Tanks, AModularTankSavedWithoutATopComesBackWithTheFluidSetAside) {
    auto* built = static_cast<ModularFluidTankEntity*>(place(*modular, {2, 20, 2}));
    setModules(*built, 1, 1);
    boxOf(built).addContent(oil, 1500.0f);
    // Removing the top before saving moves the oil into the backup, so the record has to carry it
    // there and not in the box.
    setModules(*built, 1, 0);
    ModularFluidTankEntityData record;
    built->fillSavegameRecord(record);
    const std::vector<uint8_t> bytes = packedSavegameBytes(record);
    // Taken while the tank still exists, for the line after this deletes it; the hash is what the
    // restored tank has to match.
    const uint64_t hash = built->calculateHash_entitySpecific();
    demolishAndDelete(built);

    struct Case {
        uint64_t backupElement;
        ElementTemplate* expected;
        float content_l;
        const char* error;
    };
    const Case cases[] = {
        {OIL_ID, oil, 1500.0f, nullptr},
        {999999, nullptr, 0.0f, "ModularFluidTankEntity::initFromSavegame: missing element template 999999"},
    };
    for (const Case& c : cases) {
        ModularFluidTankEntityData read;
        // Every case unpacks the same bytes into a fresh record and then replaces only the element
        // id, so one case cannot leave traces in the next.
        readSavegameBytes(bytes, read);
        read.backup_elementTemplateId = c.backupElement;
        LogCapture log;
        auto* restored = static_cast<ModularFluidTankEntity*>(
            EntityFactory::createEntityFromSavegame(read, modular->typeCode));
        ASSERT_NE(restored, nullptr);
        EXPECT_EQ(restored->backupElement, c.expected);
        EXPECT_EQ(restored->backup_content_l, c.content_l);
        // The module counts come from the record itself, as no module is attached here, and
        // without a top the tank is not operational.
        EXPECT_EQ(restored->amountTowers, 1);
        EXPECT_EQ(restored->amountTops, 0);
        EXPECT_FALSE(restored->tankIsCurrentlyOperational);
        if (c.error == nullptr) {
            EXPECT_EQ(restored->calculateHash_entitySpecific(), hash);
            EXPECT_EQ(log.messages(), std::vector<std::string>{});
        } else {
            EXPECT_EQ(log.messages(), std::vector<std::string>{c.error});
        }
        // Both cases restore the entity under the same id, so the first has to be gone before the
        // second is created.
        demolishAndDelete(restored);
    }
}

TEST_F(Tanks, EnablingOrDisablingAModularTankLogsThatItIsNotMeantTo) {
    auto* built = static_cast<ModularFluidTankEntity*>(place(*modular, {2, 20, 2}));
    LogCapture log;
    built->enableModularEntity();
    // The call only logs its complaint and then takes effect all the same.
    EXPECT_EQ(built->isEnabled, 1);
    uint16_t code = 0;
    EXPECT_TRUE(built->validateDisable(&code, {}));
    built->disableModularEntity();
    EXPECT_EQ(built->isEnabled, 0);
    // Already disabled, so the check fails and the code says why; while the tank was enabled the
    // same check passed.
    EXPECT_FALSE(built->validateDisable(&code, {}));
    EXPECT_EQ(code, 3002);
    // One message per call, in the order of the calls. The capture begins after the tank is
    // placed, so nothing from building it shows up here.
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"ModularFluidTankEntity::enableModularEntity called but this is not intended!",
                                        "ModularFluidTankEntity::validateDisable called but this is not intended!",
                                        "ModularFluidTankEntity::disableModularEntity called but this is not intended!",
                                        "ModularFluidTankEntity::validateDisable called but this is not intended!"}));
}

}  // namespace
