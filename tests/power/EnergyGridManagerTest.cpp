// A building's energy-grid consumer: where it attaches, what it counts and books in the
// chunk group, what it answers; and the records of the grids and consumers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "exports/EnergySystemExports.h"
#include "savegame/EnergySystemRecords.h"
#include "support/LogCapture.h"
#include "tests/power/EnergyGridTestSupport.h"

namespace {

// The slot of the test consumer in a chunk group's arrays per building type; SetUp gives the
// template the same index.
constexpr int32_t CONSUMER_TYPE_IDX = 7;
// Demands, draws and offers below are multiples of this raw value, so 500 * CONSUMER_KJ is
// 5000000.
constexpr fpm CONSUMER_KJ = 10000;

// Adds consumer buildings to the world of parts. All of them share one template, so a test that
// changes the template's connector side or flags changes them for every consumer, and has to do so
// before it calls attach.
class EnergyGridConsumers : public EnergyGridWorld {
protected:
    void SetUp() override {
        EnergyGridWorld::SetUp();
        consumerTemplate = &addTemplate(530, "bot__test_grid_consumer");
        consumerTemplate->hasEnergyGridManager = true;
        consumerTemplate->runningIdx_all = CONSUMER_TYPE_IDX;
    }
    // Every consumer lets go and is destroyed before the base fixture tears down its world, so
    // none is left counted in a group or pointing at a part during that step.
    void TearDown() override {
        for (auto& building : consumers) {
            building->egm.deRegisterFromNativeEnergySystem();
        }
        consumers.clear();
        EnergyGridWorld::TearDown();
    }

    // Creates the building but does not attach it, so a test can choose when the wiring exists.
    // The vector owns the building through a unique_ptr, which keeps the returned pointer valid
    // when the vector grows. The enabled flag is set before initializeNew, so the manager starts
    // from the wanted state.
    PartsBuilding* addConsumer(const Int3& at, const Int3& size, bool enabled = true) {
        consumers.push_back(build<PartsBuilding>(*consumerTemplate, EntityIdTag::PRODUCER, at, size));
        PartsBuilding* building = consumers.back().get();
        building->isEnabled = enabled ? 1 : 0;
        building->egm.initializeNew(building);
        return building;
    }
    // Repeatable: a call that finds no block leaves the consumer detached, and a later call can
    // still succeed.
    void attach(PartsBuilding* building) { building->egm.registerAtNativeEnergySystem(consumerTemplate); }

    BuildableObjectTemplate* consumerTemplate = nullptr;
    std::vector<std::unique_ptr<PartsBuilding>> consumers;
};

TEST_F(EnergyGridConsumers, TheConnectorSideChoosesTheCellJustOutsideThePlacedBox) {
    struct Case {
        int32_t side;
        Int3 cell;
    };
    // A 3 x 2 x 4 box at (4, 20, 4); a side out of range takes the box's own corner.
    const Case cases[] = {{0, {7, 20, 4}}, {1, {3, 20, 4}}, {2, {4, 22, 4}}, {3, {4, 19, 4}},
                          {4, {4, 20, 8}}, {5, {4, 20, 3}}, {9, {4, 20, 4}}};
    // The box covers x 4 to 6, y 20 to 21 and z 4 to 7. Sides 0, 2 and 4 lie past the far end,
    // such as x 4 + 3 = 7 or y 20 + 2 = 22; sides 1, 3 and 5 lie one before the corner, such as x
    // 4 - 1 = 3.
    PartsBuilding* building = addConsumer({4, 20, 4}, {3, 2, 4});
    // A block under the building does not count for side 0.
    placePart({4, 19, 5});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        consumerTemplate->energyGridConnectorSide = c.side;
        // The first attach runs while the cell is still empty and must find nothing, even though
        // the block at (4, 19, 5) stands right beside the cell of side 3.
        attach(building);
        EXPECT_EQ(building->egm.connectedBuildingPart, nullptr);
        EXPECT_EQ(building->egm.hasGridConnection, 0);
        BuildingPartEntity* part = placePart(c.cell);
        attach(building);
        EXPECT_EQ(building->egm.connectedBuildingPart, part);
        EXPECT_EQ(building->egm.hasGridConnection, 1);
        EXPECT_EQ(building->egm.isRegisteredAtNativeEnergySystem, 1);
        EXPECT_EQ(part->chunkGroup->enabledBuildingsArray[CONSUMER_TYPE_IDX], 1);
        EXPECT_EQ(building->egm.attachedEnergySystemId(), systemOf(part)->id);
        // Letting go before the block is removed keeps the cases apart: the count must fall back
        // to 0 while the group still exists, and the next case starts detached.
        building->egm.deRegisterFromNativeEnergySystem();
        EXPECT_EQ(part->chunkGroup->enabledBuildingsArray[CONSUMER_TYPE_IDX], 0);
        removePart(c.cell);
    }
}

TEST_F(EnergyGridConsumers, EnablingMovesTheCountAndBooksTheDesiredDemand) {
    BuildingPartEntity* part = placePart({7, 20, 4});
    BuildingPartChunkGroup& group = *part->chunkGroup;
    PartsBuilding* building = addConsumer({4, 20, 4}, {3, 1, 1}, false);
    EnergyGridManager& egm = building->egm;
    // The consumer is neither attached nor enabled yet, so this demand is only remembered; the
    // group's booking stays 0 until setEnabled.
    egm.setPermanentPowerDemand(500 * CONSUMER_KJ);
    attach(building);
    EXPECT_EQ(group.disabledBuildingsArray[CONSUMER_TYPE_IDX], 1);
    EXPECT_EQ(group.enabledBuildingsArray[CONSUMER_TYPE_IDX], 0);
    EXPECT_EQ(group.permanentEnergyDemand[CONSUMER_TYPE_IDX], 0);
    EXPECT_EQ(egm.nativeEnergySystemState, 0);

    building->setEnabled(true);
    EXPECT_EQ(group.disabledBuildingsArray[CONSUMER_TYPE_IDX], 0);
    EXPECT_EQ(group.enabledBuildingsArray[CONSUMER_TYPE_IDX], 1);
    EXPECT_EQ(group.permanentEnergyDemand[CONSUMER_TYPE_IDX], 500 * CONSUMER_KJ);
    EXPECT_EQ(egm.nativeEnergySystem_permanentDemand_kjPerTick_fpm, 500 * CONSUMER_KJ);
    // A new demand replaces the booked one.
    egm.setPermanentPowerDemand(200 * CONSUMER_KJ);
    EXPECT_EQ(group.permanentEnergyDemand[CONSUMER_TYPE_IDX], 200 * CONSUMER_KJ);

    // Draws reach the system; the answers come from its settlement.
    EnergySystem& system = *systemOf(part);
    // The order is that of a tick: clear the sums, collect draws and offers, add the permanent
    // demand, then settle. The permanent demand joins the draws only in addPermanentDemand, which
    // is why the request reads 30 and not 230 before it.
    system.resetForTick();
    egm.consumeEnergy(30 * CONSUMER_KJ);
    EXPECT_EQ(system.energyRequestedPerTick, 30 * CONSUMER_KJ);
    EXPECT_EQ(system.energyRequestedPerBuildingType[CONSUMER_TYPE_IDX], 30 * CONSUMER_KJ);
    system.addProducerEnergy(1, 100 * CONSUMER_KJ, 0);
    system.addPermanentDemand();
    system.postPowerConsumptionUpdate();
    // 100 offered against 30 drawn + 200 permanent: 100 / 230 = 0.43478, which is 4347 on a scale
    // of 10000 with the rest cut off.
    EXPECT_EQ(system.energySatisfactionLevel, 4347);
    // Starts as the opposite of the expected answer, so the check shows that isPowered wrote to
    // it.
    bool notFull = false;
    // A partly served grid still counts as powered; the shortage is reported through the flag
    // alone.
    EXPECT_TRUE(egm.isPowered(&notFull));
    EXPECT_TRUE(notFull);
    EXPECT_EQ(egm.getPowerSatisfactionFPM(), 4347);
    EXPECT_TRUE(egm.hasPower());

    building->setEnabled(false);
    EXPECT_EQ(group.permanentEnergyDemand[CONSUMER_TYPE_IDX], 0);
    EXPECT_EQ(group.disabledBuildingsArray[CONSUMER_TYPE_IDX], 1);
    // The group forgets the demand but the consumer keeps it, so that enabling it again can book
    // the same amount.
    EXPECT_EQ(egm.desiredPermanentDemand_kjPerTick_fpm, 200 * CONSUMER_KJ);
}

TEST_F(EnergyGridConsumers, ADetachedConsumerOnlyStoresItsDemandAndHasNoPower) {
    PartsBuilding* building = addConsumer({4, 20, 4}, {3, 1, 1});
    EnergyGridManager& egm = building->egm;
    egm.setPermanentPowerDemand(700 * CONSUMER_KJ);
    // With no system to draw from, the call has no effect, and it must not disturb the stored
    // demand.
    egm.consumeEnergy(5 * CONSUMER_KJ);
    EXPECT_EQ(egm.desiredPermanentDemand_kjPerTick_fpm, 700 * CONSUMER_KJ);
    EXPECT_EQ(egm.nativeEnergySystem_permanentDemand_kjPerTick_fpm, 0);
    // Tried with both starting values, because one alone could not tell an untouched flag from one
    // set to that value.
    for (const bool flag : {true, false}) {
        bool notFull = flag;
        EXPECT_FALSE(egm.isPowered(&notFull));
        EXPECT_EQ(notFull, flag);
    }
    EXPECT_EQ(egm.getPowerSatisfactionFPM(), 0);
    EXPECT_FALSE(egm.hasPower());
    EXPECT_EQ(egm.attachedEnergySystemId(), 0u);

    // The next attach books it.
    BuildingPartEntity* part = placePart({7, 20, 4});
    attach(building);
    // The consumer is enabled by default, so attaching books the remembered demand without a new
    // call to setPermanentPowerDemand.
    EXPECT_EQ(part->chunkGroup->permanentEnergyDemand[CONSUMER_TYPE_IDX], 700 * CONSUMER_KJ);
    // A system without offers: no power until a settlement gives some.
    bool notFull = false;
    EXPECT_FALSE(egm.isPowered(&notFull));
}

TEST_F(EnergyGridConsumers, KeptLinksFollowEveryChangeOfTheWiring) {
    PartsBuilding* building = addConsumer({4, 20, 4}, {3, 1, 1});
    EnergyGridManager& egm = building->egm;
    // Every system answers a satisfaction of its own, so that an answer from a system the
    // consumer has left shows; a kept system that went would show under the sanitizers.
    const auto expectInStep = [&](const char* step) {
        SCOPED_TRACE(step);
        // With ids 3 and 4, for example, the systems answer 1003 and 1004. The values are set
        // again in each step, since merges and splits bring new systems.
        for (const auto& [id, system] : energySystemManager->map_energySystems) {
            system->energySatisfactionLevel = static_cast<fpm>(1000 + id);
            system->gridState = 1;
        }
        const BuildingPartEntity* attached = egm.connectedBuildingPart;
        const bool registered = egm.isRegisteredAtNativeEnergySystem != 0 && attached != nullptr;
        // The expected system is looked up afresh through the part, its group and that group's
        // parent, so it does not depend on anything the consumer has kept.
        EnergySystem* expected = registered ? systemOf(attached) : nullptr;
        const fpm level = expected != nullptr ? expected->energySatisfactionLevel : 0;
        // The consumer's kept links answer from the system it stands in now.
        EXPECT_EQ(egm.getPowerSatisfactionFPM(), level);
        bool notFull = false;
        EXPECT_EQ(egm.isPowered(&notFull), expected != nullptr && expected->gridState != 0);
        // No tick is reset between the steps and the sum keeps growing, so the check compares
        // against the value just before the draw.
        const fpm requested = expected != nullptr ? expected->energyRequestedPerTick : 0;
        egm.consumeEnergy(5);
        if (expected != nullptr) {
            EXPECT_EQ(expected->energyRequestedPerTick, requested + 5);
        }
        // The demand is booked in the group the consumer stands in now; booked again as it
        // stands, it stays.
        egm.setPermanentPowerDemand(300 * CONSUMER_KJ);
        if (registered) {
            EXPECT_EQ(attached->chunkGroup->permanentEnergyDemand[CONSUMER_TYPE_IDX], 300 * CONSUMER_KJ);
        }
        // The first round replaces 300 by 200, the second books the value already there. Each step
        // ends at 200, so the 300 of the next one is a real change again.
        for (int32_t again = 0; again < 2; ++again) {
            egm.setPermanentPowerDemand(200 * CONSUMER_KJ);
            if (registered) {
                EXPECT_EQ(attached->chunkGroup->permanentEnergyDemand[CONSUMER_TYPE_IDX], 200 * CONSUMER_KJ);
            }
        }
    };
    expectInStep("detached");
    placePart({7, 20, 4});
    attach(building);
    expectInStep("attached");
    // One cell short of touching the consumer's block at x 7, so it has a system of its own.
    placePart({9, 20, 4});
    expectInStep("a system beside it");
    // Fills the gap. The x - 1 neighbour's group survives a merge, so here the consumer's own
    // group stays and the other vanishes.
    placePart({8, 20, 4});
    expectInStep("the two systems merged");
    removePart({8, 20, 4});
    expectInStep("split again");
    placePart({-1, 20, 4});
    // The blocks from x 0 on join one group, linked across the border to the block at x -1. Only
    // the last, at x 6, touches the consumer's block at x 7. There the row is the x - 1 neighbour
    // and its group survives, so the consumer's block changes group and system while the consumer
    // itself is not called.
    for (int32_t x = 0; x < 7; ++x) {
        placePart({x, 20, 4});
        expectInStep("a row growing across the chunk border");
    }
    // The block at x -1 was placed before the row and has the smaller group id, so it keeps the
    // system and the consumer's side moves to a new one.
    removePart({0, 20, 4});
    expectInStep("cut at the border");
    egm.deRegisterFromNativeEnergySystem();
    expectInStep("let go");
    attach(building);
    expectInStep("attached again");
}

// A powered floor that goes detaches every consumer on its parts, those the building manager
// indexes (its generator) and those built outside it, and leaves a neighbouring floor's alone.
TEST_F(EnergyGridConsumers, AFloorThatGoesDetachesTheConsumersOnItAlone) {
    // Side 2 is the cell above the box: a consumer of height 1 at y 20 connects to the floor's
    // part at y 21.
    consumerTemplate->energyGridConnectorSide = 2;
    for (const bool withUnindexed : {false, true}) {
        SCOPED_TRACE(withUnindexed);
        // Each round on rows of its own: the generators outlive their floors.
        const int32_t z = withUnindexed ? 16 : 4;
        auto first = std::make_unique<PoweredFloor>(Int3{4, 21, z}, Int3{7, 21, z});
        auto second = std::make_unique<PoweredFloor>(Int3{12, 21, z + 6}, Int3{15, 21, z + 6});
        // The lists hold pointers into the generators and buildings, not into the floors, so they
        // can still be read after a floor has been reset.
        std::vector<EnergyGridManager*> onFirst{&first->generator->energyGridManager};
        std::vector<EnergyGridManager*> onSecond{&second->generator->energyGridManager};
        if (withUnindexed) {
            attach(addConsumer({5, 20, z}, {1, 1, 1}));
            onFirst.push_back(&consumers.back()->egm);
            attach(addConsumer({13, 20, z + 6}, {1, 1, 1}));
            onSecond.push_back(&consumers.back()->egm);
        }
        const uint64_t firstSystem = first->system()->id;
        const uint64_t secondSystem = second->system()->id;
        // Checked first, as the test would say nothing about a neighbouring floor if both shared
        // one system.
        ASSERT_NE(firstSystem, secondSystem);
        for (const EnergyGridManager* consumer : onFirst) {
            ASSERT_EQ(consumer->attachedEnergySystemId(), firstSystem);
        }
        for (const EnergyGridManager* consumer : onSecond) {
            ASSERT_EQ(consumer->attachedEnergySystemId(), secondSystem);
        }
        // Destroying the floor takes its parts along; nothing here asks the consumers to let go.
        first.reset();
        for (const EnergyGridManager* consumer : onFirst) {
            EXPECT_EQ(consumer->isRegisteredAtNativeEnergySystem.get(), 0);
            EXPECT_EQ(consumer->connectedBuildingPart.get(), nullptr);
        }
        // The second floor still stands, so its consumers must keep both their registration and
        // their system.
        for (const EnergyGridManager* consumer : onSecond) {
            EXPECT_EQ(consumer->isRegisteredAtNativeEnergySystem.get(), 1);
            EXPECT_EQ(consumer->attachedEnergySystemId(), secondSystem);
        }
        second.reset();
        for (const EnergyGridManager* consumer : onSecond) {
            EXPECT_EQ(consumer->isRegisteredAtNativeEnergySystem.get(), 0);
            EXPECT_EQ(consumer->connectedBuildingPart.get(), nullptr);
        }
    }
}

TEST_F(EnergyGridConsumers, TheExportsAnswerTheSystemBehindABuilding) {
    PartsBuilding* building = addConsumer({4, 20, 4}, {3, 1, 1});
    // Known to the building manager, as a placed building is.
    BuildingRegistrar::active->registerBuildableEntity(building, false);
    // Known to the manager but attached to no block yet: the answer is 0, the same as for an id
    // that is no consumer.
    EXPECT_EQ(energySystem_getEnergySystemIdByEntityId(building->id), 0u);
    BuildingPartEntity* part = placePart({7, 20, 4});
    attach(building);
    const uint64_t systemId = systemOf(part)->id;
    EXPECT_EQ(energySystem_getEnergySystemIdByEntityId(building->id), systemId);
    EXPECT_TRUE(energySystem_validateEnergySystemId(systemId));
    // Only one system exists in this world, so the next id is not in use.
    EXPECT_FALSE(energySystem_validateEnergySystemId(systemId + 1));
    EXPECT_FALSE(energySystem_validateEnergySystemId(0));
    EXPECT_EQ(energySystem_getEnergySystemIdByEntityId(part->id), 0u);
    EXPECT_EQ(energySystem_getEnergySystemIdByEntityId(building->id + 1), 0u);
    // The building stays attached throughout; the template's flag alone makes the export answer 0.
    // It is set back because the consumer added below shares the template.
    consumerTemplate->hasEnergyGridManager = false;
    EXPECT_EQ(energySystem_getEnergySystemIdByEntityId(building->id), 0u);
    consumerTemplate->hasEnergyGridManager = true;

    // A consumer on no block has no power, even beside a grid that settled in full, and
    // its draws reach no system.
    PartsBuilding* loose = addConsumer({4, 30, 4}, {1, 1, 1});
    EnergySystem* system = systemOf(part);
    system->energySatisfactionLevel = 10000;
    system->gridState = 2;
    // Starts as true and must stay so for the loose consumer. The attached one turns the same
    // variable to false further down, which shows that a full grid does write it.
    bool notFull = true;
    EXPECT_FALSE(loose->egm.isPowered(&notFull));
    EXPECT_TRUE(notFull);
    EXPECT_EQ(loose->egm.getPowerSatisfactionFPM(), 0);
    loose->egm.consumeEnergy(5000);
    EXPECT_EQ(system->energyRequestedPerTick, 0);
    EXPECT_EQ(loose->egm.attachedEnergySystemId(), 0u);
    EXPECT_EQ(building->egm.getPowerSatisfactionFPM(), 10000);
    EXPECT_TRUE(building->egm.isPowered(&notFull));
    EXPECT_FALSE(notFull);
    // Taken off the manager's books before TearDown destroys the building.
    BuildingRegistrar::active->deRegisterBuildableEntity(building);
}

// Demolishing a part finds the consumers through the registrar's area query.
class AreaRegistrar final : public ForwardingRegistrar {
public:
    // Reports just the listed buildings whose boxes overlap the asked one, under their entity ids;
    // the list is whatever the test put there.
    void collectEntitiesInAABB(const AABB& box, std::map<uint64_t, BuildableEntity*>& found) override {
        for (BuildableEntity* entity : buildings) {
            if (entity->aabb.overlaps(box)) {
                found[entity->id] = entity;
            }
        }
    }
    // Leaves the list alone, so both consumers can be found for as long as the test runs.
    void deRegisterBuildableEntity(BuildableEntity*) override {}

    // Does not own the buildings; the fixture's vector does.
    std::vector<BuildableEntity*> buildings;
};

TEST_F(EnergyGridConsumers, TwoConsumersCountTwiceAndADemolishedPartReattachesItsNeighbours) {
    // The two blocks touch and form one group, so both consumers count in the same slot of the
    // same array.
    placePart({7, 20, 4});
    placePart({7, 20, 5});
    PartsBuilding* first = addConsumer({4, 20, 4}, {3, 1, 1});
    PartsBuilding* second = addConsumer({4, 20, 5}, {3, 1, 1});
    attach(first);
    attach(second);
    BuildingPartChunkGroup* group = part({7, 20, 4})->chunkGroup;
    EXPECT_EQ(group->enabledBuildingsArray[CONSUMER_TYPE_IDX], 2);
    first->egm.deRegisterFromNativeEnergySystem();
    EXPECT_EQ(group->enabledBuildingsArray[CONSUMER_TYPE_IDX], 1);
    attach(first);

    AreaRegistrar registrar;
    // Filled and made active before the demolition, which has to find the consumers by area.
    registrar.buildings = {first, second};
    BuildingRegistrar::active = &registrar;
    LogCapture log;
    // The second consumer's block goes: the second detaches for good, the first attaches
    // again to its own block, in the group that is left.
    DemolitionFollowUp followUp;
    BuildingPartEntity* gone = part({7, 20, 5});
    // The test calls demolish itself and then erases the entry that owns the part, so the
    // consumers are checked when the part is really gone.
    gone->demolish(nullptr, nullptr, followUp);
    parts.erase({7, 20, 5});
    EXPECT_EQ(second->egm.connectedBuildingPart, nullptr);
    EXPECT_EQ(second->egm.isRegisteredAtNativeEnergySystem, 0);
    EXPECT_EQ(first->egm.connectedBuildingPart, part({7, 20, 4}));
    // One and not two: the first consumer was let go before it attached again, so it is not
    // counted twice.
    EXPECT_EQ(part({7, 20, 4})->chunkGroup->enabledBuildingsArray[CONSUMER_TYPE_IDX], 1);
    for (const std::string& message : log.messages()) {
        EXPECT_EQ(message.find("quor_assert failed"), std::string::npos) << message;
    }
}

// The energy systems' records packed and read back as the savegame does.
std::vector<EnergySystemData> recordsThroughMsgpack(const std::vector<EnergySystemData>& records) {
    std::vector<EnergySystemData> read;
    for (const EnergySystemData& record : records) {
        const std::vector<uint8_t> bytes = packSavegameRecord(record);
        EnergySystemData back;
        std::string error;
        // EXPECT and not ASSERT, since an ASSERT cannot be used in a function that returns a
        // value. A record that fails is still added, so the list keeps its length.
        EXPECT_TRUE(unpackSavegameRecord(bytes.data(), bytes.size(), back, error)) << error;
        read.push_back(back);
    }
    return read;
}

uint64_t energySystemsHash() {
    uint64_t hash = 0;
    for (const auto& [id, system] : energySystemManager->map_energySystems) {
        // A sum does not depend on the order of the systems. It is unsigned and may wrap around,
        // which does no harm to a comparison.
        hash += system->calculateHash();
    }
    return hash;
}

TEST_F(EnergyGridConsumers, RecordsRestoreTheSystemsGroupsLinksAndConsumers) {
    // The row from x -2 to 1 crosses the chunk border, giving one system with two linked groups;
    // the block at (10, 30, 10) is a second system with a single group.
    for (const Int3& block : {Int3{-2, 20, 5}, Int3{-1, 20, 5}, Int3{0, 20, 5}, Int3{1, 20, 5}, Int3{10, 30, 10}}) {
        placePart(block);
    }
    PartsBuilding* building = addConsumer({2, 20, 5}, {1, 1, 1});
    // Side 1 of a box at x 2 is the cell at x 1, the eastern end of the row. It has to be set
    // before attach reads it.
    consumerTemplate->energyGridConnectorSide = 1;
    building->egm.setPermanentPowerDemand(500 * CONSUMER_KJ);
    attach(building);
    // Values the test sets by hand, so that finding them after the load proves they came from the
    // record.
    systemOf(part({0, 20, 5}))->gridState = 1;
    systemOf(part({0, 20, 5}))->gridState_previous = 2;
    systemOf(part({0, 20, 5}))->energySatisfactionLevel = 4321;

    EnergySystemManagerData section;
    energySystemManager->populateSavegame(section);
    const std::vector<EnergySystemData> saved = section.vec_energySystems;
    ASSERT_EQ(saved.size(), 2u);
    // The west group was created first and comes first; the second one holds x 0 and 1 and with
    // them the consumer's demand.
    ASSERT_EQ(saved[0].vec_chunkGroups.size(), 2u);
    EXPECT_EQ(saved[0].vec_chunkGroups[0].vec_connectedChunkGroups,
              std::vector<uint64_t>{saved[0].vec_chunkGroups[1].id});
    EXPECT_EQ(saved[0].vec_chunkGroups[1].permanentEnergyDemand[CONSUMER_TYPE_IDX], 500 * CONSUMER_KJ);
    const std::vector<EnergySystemData> read = recordsThroughMsgpack(saved);
    EXPECT_EQ(read, saved);
    const EnergyGridManagerData consumerRecord = building->egm.toSavegame();
    const std::vector<uint8_t> consumerBytes = packSavegameRecord(consumerRecord);
    EnergyGridManagerData consumerRead;
    std::string error;
    ASSERT_TRUE(unpackSavegameRecord(consumerBytes.data(), consumerBytes.size(), consumerRead, error)) << error;
    // The record names the part by its entity id, so the restored part has to carry the same id
    // for the link to be found again.
    EXPECT_EQ(static_cast<uint64_t>(consumerRead.connectedBuildingPartIdWithGrid), part({1, 20, 5})->id);
    EXPECT_EQ(consumerRead.desiredPermanentDemand_kjPerTick_fpm, 500 * CONSUMER_KJ);
    const uint64_t hashBefore = energySystemsHash();

    // What the parts saved; then the game goes, without the consumer letting go (its
    // counts are in the group records).
    struct SavedPart {
        Int3 block;
        uint64_t id;
        BuildingPartEntityData record;
    };
    std::vector<SavedPart> savedParts;
    for (const auto& [cell, placed] : parts) {
        BuildingPartEntityData record;
        record.chunkGroupId = placed->chunkGroup->id;
        record.blockIdx = placed->blockIdx;
        record.byteIdx = placed->byteIdx;
        savedParts.push_back({{std::get<0>(cell), std::get<1>(cell), std::get<2>(cell)}, placed->id, record});
    }
    // Cleared by hand, so that the consumer keeps no pointer to a part that is about to go.
    building->egm.connectedBuildingPart = nullptr;
    building->egm.isRegisteredAtNativeEnergySystem = 0;
    // Takes the first entry anew each time, because the removal erases it and would invalidate an
    // iterator.
    while (!parts.empty()) {
        removePartAt(parts.begin()->first);
    }
    EXPECT_TRUE(energySystemManager->map_energySystems.empty());

    // The load: systems and groups, then the parts (one names a group no record holds),
    // then the consumer.
    EnergySystemManagerData loaded;
    loaded.vec_energySystems = read;
    energySystemManager->initFromSavegame(loaded);
    LogCapture log;
    savedParts.push_back({{12, 30, 10}, makeEntityId(EntityIdTag::BUILDING_PART), savedParts.back().record});
    // Id 999 belongs to no saved group. The cell (12, 30, 10) lies one empty cell away from the
    // block at x 10, so the part cannot join that neighbour instead.
    savedParts.back().record.chunkGroupId = 999;
    savedParts.back().record.blockIdx = blockIdxOf({12, 30, 10});
    for (const SavedPart& saved : savedParts) {
        // Built directly from the saved id and record. The group then comes from the record and
        // not from the neighbours, as it would for a newly placed part.
        auto restored = std::make_unique<BuildingPartEntity>(saved.id, saved.block, 0, Quaternion{}, Int3{1, 1, 1},
                                                             &testBuildingTemplate(), 0, 0);
        restored->initFromSavegame(saved.record);
        parts[{saved.block.x, saved.block.y, saved.block.z}] = std::move(restored);
    }
    // Comes after the parts, since the record refers to one of them by its id.
    building->egm.initFromSavegame(building, &consumerRead);
    energySystemManager->finalizeSavegameLoad(loaded);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"BuildingPartEntity::initFromSavegame: chunk group 999 of "
                                                       "building part " +
                                                       std::to_string(savedParts.back().id) + " not found"});
    // The lookup by group id serves only the load and must be empty once it is finished.
    EXPECT_TRUE(energySystemManager->_map_savegameLoad_chunkGroups.empty());

    // The damaged one started its own group and system; the rest is as saved.
    BuildingPartEntity* orphan = part({12, 30, 10});
    ASSERT_NE(orphan->chunkGroup, nullptr);
    EXPECT_NE(orphan->chunkGroup->id, 999u);
    // The two saved systems and the one the damaged part started.
    EXPECT_EQ(energySystemManager->map_energySystems.size(), 3u);
    const uint64_t orphanSystem = systemOf(orphan)->id;
    // Removing the damaged part takes its system along, so what remains can be compared with the
    // saved records as a whole.
    removePart({12, 30, 10});
    EXPECT_EQ(energySystemManager->map_energySystems.count(orphanSystem), 0u);
    EnergySystemManagerData again;
    energySystemManager->populateSavegame(again);
    EXPECT_EQ(again.vec_energySystems, saved);
    EXPECT_EQ(energySystemsHash(), hashBefore);
    EXPECT_EQ(building->egm.attachedEnergySystemId(), saved[0].id);
    // The satisfaction set before saving, read through the consumer's restored link.
    EXPECT_EQ(building->egm.getPowerSatisfactionFPM(), 4321);

    // It goes on as before: the border block splits the system, the consumer leaves its
    // counts behind.
    removePart({0, 20, 5});
    EXPECT_NE(systemOf(part({-1, 20, 5})), systemOf(part({1, 20, 5})));
    // The west group has the smaller id, so its side keeps the saved system, as it would have
    // without a load.
    EXPECT_EQ(systemOf(part({-1, 20, 5}))->id, saved[0].id);
    building->egm.deRegisterFromNativeEnergySystem();
    // The group record already held this consumer's count of 1 and its demand of 500 units. Both
    // reach 0 only if the load did not book them a second time.
    EXPECT_EQ(part({1, 20, 5})->chunkGroup->enabledBuildingsArray[CONSUMER_TYPE_IDX], 0);
    EXPECT_EQ(part({1, 20, 5})->chunkGroup->permanentEnergyDemand[CONSUMER_TYPE_IDX], 0);
}

}  // namespace
