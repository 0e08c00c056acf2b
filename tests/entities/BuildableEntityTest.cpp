// A placed building as an object: its ids, boxes, restore, the answers of the operations
// a class does not support, its refund and its demolition.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "buildings/BuildingManager.h"
#include "entities/BuildableEntityData.h"
#include "entities/BuildingPartEntity.h"
#include "entities/EntityIdTags.h"
#include "power/PoleGrid.h"
#include "power/PowerLine.h"
#include "support/LogCapture.h"
#include "tests/entities/EntityTestSupport.h"

namespace {

// Builds placed buildings from templates in a small test world and checks what construction,
// saving, state changes, refunds and demolition leave behind. Tests register a template, adjust it
// and then build from it; the order matters because the constructor reads the template. boxesOf()
// and entriesOf() flatten box chains and item sets into plain vectors, so one comparison covers
// content and order. Several tests also install global hooks or put raw pointers into shared maps,
// and these have to stay valid for as long as the world may use them.
std::vector<std::vector<int32_t>> boxesOf(const BuildableEntity& entity) {
    std::vector<std::vector<int32_t>> boxes;
    // The walk begins with the building's own box and follows next. A row holds corner, extent and
    // far corner, as in 2, 5, 3 + 4, 2, 4 = 6, 7, 7.
    for (const AABB* box = &entity.aabb; box != nullptr; box = box->next) {
        boxes.push_back({box->x, box->y, box->z, box->wx, box->wy, box->wz, box->x2, box->y2, box->z2});
    }
    return boxes;
}

// Keeps the order in which the items were added, so the tests also fix the order of the refunds.
std::vector<std::pair<uint64_t, int32_t>> entriesOf(const ItemSet& items) {
    std::vector<std::pair<uint64_t, int32_t>> entries;
    for (int32_t i = 0; i < items.count; ++i) {
        entries.emplace_back(items.templates[i]->id, items.counts[i]);
    }
    return entries;
}

TEST(EntityIds, FirstIdsOfATagCountFromOneAndLeaveTheOtherTagsAlone) {
    initializeLinkedLibrary({.workerThreads = 1});
    // The tag fills the top byte and the count the bits below: the first producer is
    // 0x0400000000000001.
    EXPECT_EQ(makeEntityId(EntityIdTag::PRODUCER), (uint64_t{0x04} << 56) | 1);
    EXPECT_EQ(makeEntityId(EntityIdTag::PRODUCER), (uint64_t{0x04} << 56) | 2);
    // Taking two producer ids moves that tag's counter to 2 and leaves the others at 0.
    for (int tag = 0; tag < ENTITY_ID_TAGS; ++tag) {
        EXPECT_EQ(entityIdCounters[tag], tag == EntityIdTag::PRODUCER ? 2u : 0u) << tag;
    }
    cleanupNativePlugin();

    const uint64_t depot = (uint64_t{0x2e} << 56) | 5;
    EXPECT_TRUE(entityId_hasTypeTag(depot, EntityIdTag::MINECART_DEPOT));
    EXPECT_FALSE(entityId_hasTypeTag(depot, 0x2f));
    // The tag is compared whole, not as its low byte.
    EXPECT_FALSE(entityId_hasTypeTag(depot, 0x12e));
}

using BuildableEntities = EntityWorld;

TEST_F(BuildableEntities, AdditionalBoxesChainInTemplateOrderUnderOneBoundingBox) {
    BuildableObjectTemplate& tmpl = addTemplate(100, "bot__test_boxes");
    // A pair is a corner relative to the building and a size. With the building at (2, 5, 3) the
    // first further box therefore starts at (3, 5, 3).
    tmpl.vec_additionalAABBs = {{{1, 0, 0}, {2, 1, 1}}, {{0, 2, 0}, {1, 1, 1}}, {{0, 0, 4}, {4, 1, 1}}};
    auto building = build(tmpl, EntityIdTag::GENERIC, {2, 5, 3}, {4, 2, 4});
    EXPECT_EQ(boxesOf(*building), (std::vector<std::vector<int32_t>>{{2, 5, 3, 4, 2, 4, 6, 7, 7},
                                                                     {3, 5, 3, 2, 1, 1, 5, 6, 4},
                                                                     {2, 7, 3, 1, 1, 1, 3, 8, 4},
                                                                     {2, 5, 7, 4, 1, 1, 6, 6, 8}}));
    // The second further box reaches y 8 and the third z 8, so the bounds grow from 2 to 3 in
    // height and from 4 to 5 in depth, while the width stays 4.
    const AABB& bounds = building->boundingBox;
    EXPECT_EQ((std::vector<int32_t>{bounds.x, bounds.y, bounds.z, bounds.wx, bounds.wy, bounds.wz}),
              (std::vector<int32_t>{2, 5, 3, 4, 3, 5}));
    // The bounding box stands apart from the chain; a walk over the boxes does not meet it.
    EXPECT_EQ(bounds.next, nullptr);
    EXPECT_EQ(building->anchoredChunk, eastChunk);
    EXPECT_EQ(building->objectColor, tmpl.defaultObjectColor);

    // A box turned a quarter: its extent swaps and its corner moves to the minimum.
    const AABB turned = rotateTemplateBoxToWorld({0, 0, 0}, {3, 1, 3}, 1, {1, 0, 0}, {2, 1, 1});
    EXPECT_EQ((std::vector<int32_t>{turned.x, turned.y, turned.z, turned.wx, turned.wy, turned.wz, turned.x2,
                                    turned.y2, turned.z2}),
              (std::vector<int32_t>{0, 0, 0, 1, 1, 2, 1, 1, 2}));
}

TEST_F(BuildableEntities, AnItemModeOutOfRangeIsLoggedOnceAndKeptAsItsLowByte) {
    BuildableObjectTemplate& tmpl = addTemplate(101, "bot__test_mode");
    LogCapture log;
    auto building = build(tmpl, EntityIdTag::GENERIC, {0, 0, 0}, {1, 1, 1}, 0, 300);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"out of bounds item mode passed!"});
    // 300 is 256 + 44, so the low byte keeps 44.
    EXPECT_EQ(building->itemMode, 44);

    // Outside every loaded chunk: built all the same, without a chunk.
    log.lines.clear();
    // 255 is the largest mode that fits a byte, so the missing chunk is the only thing logged.
    auto far = build(tmpl, EntityIdTag::GENERIC, {5000, 0, 0}, {1, 1, 1}, 0, 255);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"BuildableEntity(CTOR): missing chunk"});
    EXPECT_EQ(far->anchoredChunk, nullptr);
    EXPECT_EQ(far->itemMode, 255);
}

TEST_F(BuildableEntities, NewModularBasesStartDisabledAndAsleep) {
    struct Case {
        int32_t modularKind;
        bool startsAwake;
        uint8_t isEnabled;
        uint8_t sleepFlags;
    };
    // Being a base takes away the enabled state and its sleep bit together. startsAwake adds the
    // work bit independently, so a base can have work while it is disabled.
    const Case cases[] = {{ModularBuildingKind::BASE, false, 0, 0},
                          {ModularBuildingKind::BASE, true, 0, SleepBit::HAS_WORK},
                          {ModularBuildingKind::MODULE, false, 1, SleepBit::ENABLED},
                          {ModularBuildingKind::MODULE, true, 1, SleepBit::ENABLED | SleepBit::HAS_WORK}};
    BuildableObjectTemplate& tmpl = addTemplate(102, "bot__test_modular");
    tmpl.isModularBuilding = true;
    tmpl.simulationType = SimulationType::WHILE_SLEEP_STATES_ALLOW;
    tmpl.sleepStateMask = SleepBit::ENABLED | SleepBit::HAS_WORK;
    for (const Case& c : cases) {
        // The template is changed in place, and the building from the previous round is already
        // gone when the next one is built on the same spot.
        tmpl.typeSpecificData.modularBuildingData.modularKind = c.modularKind;
        tmpl.startsAwake = c.startsAwake;
        auto building = build(tmpl, EntityIdTag::GENERIC_MODULAR_BUILDING, {0, 0, 0}, {1, 1, 1});
        EXPECT_EQ(building->isEnabled, c.isEnabled) << c.modularKind << c.startsAwake;
        EXPECT_EQ(building->runtimeSleepFlags, c.sleepFlags) << c.modularKind << c.startsAwake;
        // Holds even for the last case, whose flags fill the whole mask: construction alone does
        // not enter a building into the iteration list.
        EXPECT_EQ(building->isInSimulationIterationList, 0);
    }
    // The work bit counts only where the mask has it.
    tmpl.sleepStateMask = SleepBit::ENABLED;
    // The template still has the last case's values, an awake module, so the narrower mask alone
    // explains the missing work bit.
    auto building = build(tmpl, EntityIdTag::GENERIC_MODULAR_BUILDING, {0, 0, 0}, {1, 1, 1});
    EXPECT_EQ(building->runtimeSleepFlags, SleepBit::ENABLED);
}

TEST_F(BuildableEntities, TheCommonRecordRestoresTheSameBuilding) {
    BuildableObjectTemplate& tmpl = addTemplate(103, "bot__test_restore");
    tmpl.vec_additionalAABBs = {{{0, 1, 0}, {1, 1, 1}}, {{1, 0, 0}, {1, 2, 1}}, {{0, 0, 1}, {2, 1, 1}}};
    tmpl.hasIntraBuildingWalkways = true;
    tmpl.vec_intraBuildingWalkwayData.resize(2);
    tmpl.simulationType = SimulationType::WHILE_SLEEP_STATES_ALLOW;
    auto building = build(tmpl, EntityIdTag::GENERIC, {-7, 20, 9}, {2, 2, 2}, 2, 9);
    EXPECT_EQ(building->vec_intraBuildingWalkwayRailingFlags, (std::vector<uint8_t>{15, 15}));
    // The previous flags start at 0, although the current ones start at 15.
    EXPECT_EQ(building->vec_prevIntraBuildingWalkwayRailingFlags, (std::vector<uint8_t>{0, 0}));
    // The values set from here on differ from those of a new building, so a field that the restore
    // forgot would show up as a default.
    building->vec_intraBuildingWalkwayRailingFlags = {3, 5};
    building->orientationUnlocked = {0.0f, 0.25f, 0.5f, 0.75f};
    building->objectColor = {1, 2, 3};
    building->isMissingFoundation = 1;
    building->runtimeSleepFlags = 6;
    building->isInSimulationIterationList = 1;
    building->setEnabled(false);

    BuildableEntityData record;
    building->populateBuildableEntityData(record);
    // The main box is saved together with its three further boxes, so the restore does not have to
    // work them out from the template.
    EXPECT_EQ(record.aabb.size(), 4u);
    EXPECT_EQ(record.buildableObjectTemplateId, 103u);
    EXPECT_EQ(record.runtimeSleepFlags, 6);
    EXPECT_TRUE(record.vec_egm.empty());
    // The expected values are copied out now because the original is destroyed before the restore;
    // two buildings with one id do not exist side by side.
    const std::vector<std::vector<int32_t>> boxes = boxesOf(*building);
    const uint64_t staticHash = building->staticHash;
    const uint64_t stateHash = building->calculateHash(nullptr);
    building.reset();

    // The check comes before the constructor, and ASSERT ends the test here if the record is
    // refused.
    ASSERT_TRUE(BuildableEntity::validateSavegameRecord(record));
    const uint64_t idsBefore = entityIdCounters[EntityIdTag::GENERIC];
    auto restored = std::make_unique<TestLockstepBuilding>(record);
    // A restored building keeps the id in its record and does not take one from the counter, so
    // ids handed out later are not shifted by a load.
    EXPECT_EQ(entityIdCounters[EntityIdTag::GENERIC], idsBefore);
    EXPECT_EQ(restored->id, record.id);
    EXPECT_EQ(boxesOf(*restored), boxes);
    EXPECT_EQ(restored->staticHash, staticHash);
    EXPECT_EQ(restored->calculateHash(nullptr), stateHash);
    // The corner at x -7 belongs to the western chunk, which the restore has to find again from
    // the position.
    EXPECT_EQ(restored->anchoredChunk, westChunk);
    EXPECT_EQ(restored->buildableObjectTemplate, &tmpl);
    EXPECT_EQ(restored->orientationY, 2);
    EXPECT_EQ(restored->itemMode, 9);
    EXPECT_EQ(restored->orientationUnlocked.z, 0.5f);
    EXPECT_EQ(restored->objectColor, (std::array<uint8_t, 3>{1, 2, 3}));
    EXPECT_EQ(restored->isEnabled, 0);
    EXPECT_EQ(restored->isMissingFoundation, 1);
    EXPECT_EQ(restored->isInSimulationIterationList, 1);
    EXPECT_EQ(restored->vec_intraBuildingWalkwayRailingFlags, (std::vector<uint8_t>{3, 5}));
    EXPECT_EQ(restored->managedCreationData, 0);
    // The second restore uses the same record, so the first building with that id has to go first.
    restored.reset();

    // A template whose walkway list changed since the save gets full railings.
    tmpl.vec_intraBuildingWalkwayData.resize(3);
    restored = std::make_unique<TestLockstepBuilding>(record);
    // The record holds two flags and the template now wants three. The saved 3 and 5 are dropped
    // altogether; keeping them and filling up the rest would give 3, 5, 15.
    EXPECT_EQ(restored->vec_intraBuildingWalkwayRailingFlags, (std::vector<uint8_t>{15, 15, 15}));
    EXPECT_EQ(restored->vec_prevIntraBuildingWalkwayRailingFlags, (std::vector<uint8_t>{0, 0, 0}));
}

TEST_F(BuildableEntities, RecordsWithoutBoxesOrTemplateAreRefused) {
    BuildableEntityData record;
    record.id = 77;
    record.buildableObjectTemplateId = 999;
    LogCapture log;
    // Template 999 does not exist either, but only the box is reported: the check stops at the
    // first fault.
    EXPECT_FALSE(BuildableEntity::validateSavegameRecord(record));
    EXPECT_EQ(log.messages(), std::vector<std::string>{"BuildableEntity:initFromSavegame: record 77 has no box"});
    log.lines.clear();
    // With a box in place the check gets as far as the template, and the lookup and the assertion
    // log a line each.
    record.aabb.push_back({1, 2, 3, 1, 1, 1, 2, 3, 4});
    EXPECT_FALSE(BuildableEntity::validateSavegameRecord(record));
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"templateManager_getBuildableObjectTemplate: could not get "
                                                        "bot 999 (level 1)",
                                                        "quor_assert failed: buildableObjectTemplate != nullptr"}));

    BuildableObjectTemplate tilting;
    tilting.canBeRotatedAroundXAxis = true;
    EXPECT_TRUE(BuildableEntity::validateTemplate(tilting));
    // Turning around the x axis is accepted for a template with a single box. One further box,
    // even with default values, makes the same template invalid.
    tilting.vec_additionalAABBs.resize(1);
    log.lines.clear();
    EXPECT_FALSE(BuildableEntity::validateTemplate(tilting));
    EXPECT_EQ(log.messages(), std::vector<std::string>{
                                  "quor_assert failed: buildableObjectTemplate->canBeRotatedAroundXAxis == false"});
}

TEST_F(BuildableEntities, UnsupportedOperationsLogAndAnswerNeutrally) {
    BuildableObjectTemplate& tmpl = addTemplate(104, "bot__test_slots");
    auto building = build(tmpl, EntityIdTag::GENERIC, {1, 1, 1}, {1, 1, 1});
    TestLockstepBuilding& b = *building;
    // Taken before the calls, so that the comparison after the loop shows they left the hashed
    // state alone.
    const uint64_t hashBefore = b.calculateHash(nullptr);
    // A case makes one call and tests its answer. The slot only labels a failure, and an empty
    // message means the call must log nothing.
    struct Case {
        const char* slot;
        std::function<bool()> answersNeutrally;
        std::string message;
    };
    const std::string id = "bot__test_slots";
    // A value other than zero, so that slot 34 can show the output is left untouched when the call
    // answers false.
    uint64_t inventoryId = 5;
    QuorInventory* inventory = nullptr;
    bool inventoryFull = false;
    BuildableEntityBaseStatus status;
    const Case cases[] = {
        {"0", [&] { return b.getPCM() == nullptr; }, "virtual getPCM called! (" + id + ")"},
        {"1", [&] { return b.getEGM() == nullptr; }, "virtual getEGM called! (" + id + ")"},
        {"2", [&] { return b.getPGM() == nullptr; }, "virtual getPGM called! (" + id + ")"},
        {"3", [&] { return b.getFMS() == nullptr; }, "virtual getFMS called! (" + id + ")"},
        {"4", [&] { return b.getFME() == nullptr; }, "virtual getFME called! (" + id + ")"},
        {"5", [&] { return !b.hasItemTemplateFilterInterface(); }, ""},
        {"6", [&] { return b.getItemTemplateFilterInterface(0) == nullptr; }, ""},
        {"7", [&] { return b.onItemTemplateFilterChanged(0), true; }, ""},
        {"8", [&] { return !b.hasElementTemplateFilterInterface(); }, ""},
        {"9", [&] { return b.getElementTemplateFilterInterface(0) == nullptr; }, ""},
        {"10", [&] { return b.onElementTemplateFilterChanged(0), true; }, ""},
        {"11", [&] { return b.getLI() == nullptr; }, "virtual getLI called! (" + id + ")"},
        {"12", [&] { return b.getLI_B(1) == nullptr; }, "virtual getLI_B called! (" + id + ")"},
        {"13", [&] { return b.getPLI() == nullptr; }, "virtual getPLI called! (" + id + ")"},
        {"14", [&] { return b.getMED() == nullptr; }, "virtual getMED called! (" + id + ")"},
        {"15", [&] { return !b.hasLEM(); }, ""},
        {"16", [&] { return b.getLEM() == nullptr; }, "virtual getLEM called! (" + id + ")"},
        {"17", [&] { return b.lem_pickUpItems(nullptr, 3) == 0; }, "virtual lem_pickUpItems called! (" + id + ")"},
        {"18", [&] { return b.lem_deliverItems(nullptr, 3) == 0; }, "virtual lem_deliverItems called! (" + id + ")"},
        {"20", [&] { return !b.eventHandler_quickInsert(nullptr); },
         "virtual eventHandler_quickInsert called! (" + id + ")"},
        {"21", [&] { return !b.eventHandler_quickTake(nullptr, &inventoryFull); },
         "virtual eventHandler_quickTake called! (" + id + ")"},
        {"23", [&] { return b.createComponents(), !b.ccm && !b.fbm && !b.sm; }, ""},
        {"25", [&] { return b.finalizeSavegameLoad_components(1, 2, 3), true; }, ""},
        {"28", [&] { return b.validateCustomDemolitionConditions(nullptr, nullptr, true); }, ""},
        {"31", [&] { return !b.getDesiredLightState(); }, "BuildableEntity::cli_getDesiredLightState: invalid call"},
        {"33", [&] { return b.cli_sendGameObjectUpdates(), true; },
         "BuildableEntity::cli_sendGameObjectUpdates: invalid call"},
        {"34", [&] { return !b.getInventoryAccessors(0, &inventoryId, &inventory) && inventoryId == 5; }, ""},
        {"35", [&] { return b.populateItemBufferData(nullptr, 4), true; },
         "virtual populateItemBufferData called for " + id + " (level 1)"},
        {"36", [&] { return b.getItemBufferSlotById(2) == nullptr; }, ""},
        {"37", [&] { return b.itemBufferManualModificationCallback(), true; }, ""},
        {"38", [&] { return b.interactableObjectCallback(1, nullptr, 9), true; },
         "interactableObjectCallback not overriden for " + id + " (level 1)"},
        {"39", [&] { return b.iofbModificationCallback(0, nullptr, 1.0f), true; },
         "iofbModificationCallback not overriden for " + id + " (level 1)"},
        {"40", [&] { return b.iofb_getTransmissionSpeedModifierFPM(0) == 0.0f; },
         "iofb_getTransmissionSpeedModifierFPM not overriden for " + id + " (level 1)"},
        {"44",
         [&] { return b.getBaseStatus(&status) == 0 && status.isEnabled == 1 && status.isMissingFoundation == 0; },
         ""},
        {"45", [&] { return b.onDrawGizmosSelected(), true; }, ""},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps the messages of one call from being counted for the
        // next.
        LogCapture log;
        EXPECT_TRUE(c.answersNeutrally()) << "slot " << c.slot;
        EXPECT_EQ(log.messages(), c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message})
            << "slot " << c.slot;
    }
    // The building keeps working.
    EXPECT_EQ(b.calculateHash(nullptr), hashBefore);
    b.setEnabled(false);
    // The hook still runs after all these calls, and exactly once for the one change.
    EXPECT_EQ(b.stateChanges, std::vector<bool>{false});
}

TEST_F(BuildableEntities, SetEnabledActsOnlyOnAChange) {
    BuildableObjectTemplate& tmpl = addTemplate(105, "bot__test_enable");
    auto building = build(tmpl, EntityIdTag::GENERIC, {0, 0, 0}, {1, 1, 1});
    // A new building of this template is already enabled, so this call changes nothing and must
    // not reach the hook.
    building->setEnabled(true);
    EXPECT_TRUE(building->stateChanges.empty());
    building->setEnabled(false);
    // The repeated false is swallowed: three effective calls would otherwise record false, false,
    // true.
    building->setEnabled(false);
    building->setEnabled(true);
    EXPECT_EQ(building->stateChanges, (std::vector<bool>{false, true}));
    EXPECT_EQ(building->isEnabled, 1);
}

TEST_F(BuildableEntities, SurroundingsRefreshTheFoundationAndTheTurnedRailings) {
    BuildableObjectTemplate& tmpl = addTemplate(106, "bot__test_refresh");
    tmpl.needsFoundation = true;
    tmpl.foundationSide = 3;
    tmpl.simulationType = SimulationType::WHILE_SLEEP_STATES_ALLOW;
    // Both bits are required, so the building may simulate only once it is enabled and its
    // foundation is present.
    tmpl.sleepStateMask = SleepBit::ENABLED | SleepBit::FOUNDATION;
    tmpl.hasIntraBuildingWalkways = true;
    // One walkway at the template's origin, open on its template side +x.
    tmpl.vec_intraBuildingWalkwayData = {WalkwayRecord{2, {0, 0, 0}, 1, 1}};
    // Static because a member function of a local class cannot use the automatic variables of the
    // function around it. It is cleared next because it would keep its rows if the test ran again.
    static std::vector<std::vector<int32_t>> walkwayCalls;
    walkwayCalls.clear();
    struct RecordingRailings final : WalkwayRailingRule {
        // Records the arguments and the flag value on entry, then sets all four bits. The caller's
        // own work on the result can thus be told from the rule's.
        void computeRailingFlags(uint8_t slope, uint8_t orientation, const AABB& box, uint8_t* flags,
                                 uint8_t openSides) const override {
            walkwayCalls.push_back({slope, orientation, box.x, box.y, box.z, box.wx, openSides, *flags});
            *flags = 15;
        }
        void refreshRailingFlags(uint8_t, uint8_t, const AABB&, uint8_t*) const override {}
    };
    const RecordingRailings railings;
    // The hook is a plain pointer to a local object, so railings has to live through the refreshes
    // below.
    WalkwayRailingRule::active = &railings;
    // Turned once: the template's +x side faces the world's -z (bit 8). A producer's tag: a lockstep
    // building that wakes enters the container of its tag.
    auto building = build(tmpl, EntityIdTag::PRODUCER, {2, 11, 3}, {2, 1, 1}, 1);
    building->refreshAfterSurroundingsChanged();
    // Nothing lies under the building yet. The foundation bit is therefore missing from its sleep
    // flags, and it stays out of the iteration list.
    EXPECT_EQ(building->isMissingFoundation, 1);
    EXPECT_EQ(building->isInSimulationIterationList, 0);
    // The last two numbers are the open side, 8, and the flags on entry, 0: the building clears
    // the flags before it asks the rule.
    EXPECT_EQ(walkwayCalls, (std::vector<std::vector<int32_t>>{{2, 1, 2, 11, 3, 1, 8, 0}}));
    // The rule answered 15, and the open side is taken out of that: 15 - 8 = 7. The value from
    // before the refresh, 15, has moved to the previous flags.
    EXPECT_EQ(building->vec_intraBuildingWalkwayRailingFlags, std::vector<uint8_t>{7});
    EXPECT_EQ(building->vec_prevIntraBuildingWalkwayRailingFlags, std::vector<uint8_t>{15});
    EXPECT_EQ(building->surroundingsChanges, 1);

    // Building parts under both blocks make the foundation.
    AABB partBox;
    // One box serves both parts. What counts is the block index under which a part is entered in
    // the chunk's map, and that differs.
    partBox.set(2, 10, 3, 1, 1, 1);
    BuildingPartEntity first = makeTestBuilding<BuildingPartEntity>(makeEntityId(EntityIdTag::BUILDING_PART), partBox);
    BuildingPartEntity second = makeTestBuilding<BuildingPartEntity>(makeEntityId(EntityIdTag::BUILDING_PART), partBox);
    first.byteIdx = 130;
    second.byteIdx = 131;
    eastChunk->map_buildingParts[chunks_getBlockIdx(2, 10, 3)] = &first;
    building->refreshAfterSurroundingsChanged();
    // The building is two blocks wide, at x 2 and 3, and one supported block is not enough.
    EXPECT_EQ(building->isMissingFoundation, 1);
    eastChunk->map_buildingParts[chunks_getBlockIdx(3, 10, 3)] = &second;
    building->refreshAfterSurroundingsChanged();
    EXPECT_EQ(building->isMissingFoundation, 0);
    EXPECT_EQ(building->runtimeSleepFlags, SleepBit::ENABLED | SleepBit::FOUNDATION);
    // Only the third refresh completes the mask, so the three refreshes together report a single
    // change.
    EXPECT_EQ(building->simulationChanges, std::vector<bool>{true});
    // The map points to parts that live on this function's stack, so it is emptied before they go
    // away.
    eastChunk->map_buildingParts.clear();
}

TEST_F(BuildableEntities, ModulesRefundTheirCountOrOneWorldDecorOnlyWhatItHolds) {
    ItemTemplate& moduleItem = addItem(500, "it__module");
    BuildableObjectTemplate& tmpl = addTemplate(107, "bot__test_module");
    tmpl.itemTemplate = &moduleItem;
    tmpl.isModularBuilding = true;
    tmpl.typeSpecificData.modularBuildingData.modularKind = ModularBuildingKind::MODULE;
    // A count of 1 or less refunds one (compared as signed: -3 is no count).
    const std::pair<int32_t, int32_t> counts[] = {{5, 5}, {2, 2}, {1, 1}, {0, 1}, {-3, 1}};
    for (const auto& [demolitionItemCount, refunded] : counts) {
        // The count sits in the template, not in the building, so it has to be set before the
        // refund is asked for.
        tmpl.typeSpecificData.modularBuildingData.moduleItemCount = demolitionItemCount;
        auto module = build(tmpl, EntityIdTag::MODULAR_ENTITY_MODULE, {0, 0, 0}, {1, 1, 1});
        ItemSet items;
        module->populateDemolitionItems(items);
        EXPECT_EQ(entriesOf(items), (std::vector<std::pair<uint64_t, int32_t>>{{500, refunded}}))
            << demolitionItemCount;
    }

    // World decor: no item of its own, but its fuel, its residue and its components' items.
    ItemTemplate& fuel = addItem(501, "it__fuel");
    ItemTemplate& scrap = addItem(502, "it__scrap");
    ItemTemplate& ash = addItem(503, "it__ash");
    BuildableObjectTemplate& decorTemplate = addTemplate(108, "bot__test_decor");
    // The template does name an item. Its absence from the lists below shows that world decor
    // skips it on purpose and not for want of one.
    decorTemplate.itemTemplate = &moduleItem;
    decorTemplate.hasFuelManagerSolid = true;
    decorTemplate.hasConveyorConnectionManager = true;
    auto decor = build<PartsBuilding>(decorTemplate, EntityIdTag::WORLD_DECOR, {0, 0, 0}, {1, 1, 1});
    // The component is owned by the building from here on. It contributes the two scrap items
    // expected below.
    decor->ccm.reset(new RefundingConnections(decor.get(), &scrap));
    decor->fms.itemBuffer_fuel.itemTemplate = &fuel;
    decor->fms.itemBuffer_fuel.itemCount = 3;
    // Only the template is set, so the count stays at 0 until the second half of the check.
    decor->fms.itemBuffer_residual.itemTemplate = &ash;
    ItemSet items;
    decor->populateDemolitionItems(items);
    // The residual slot names an item but holds none.
    EXPECT_EQ(entriesOf(items), (std::vector<std::pair<uint64_t, int32_t>>{{501, 3}, {502, 2}}));
    decor->fms.itemBuffer_residual.itemCount = 4;
    // A fresh set, because adding to the first one would mix in the refunds already counted.
    ItemSet withResidue;
    decor->populateDemolitionItems(withResidue);
    // The order is fuel, residue, then components: the residue slips in before the scrap once it
    // has a count.
    EXPECT_EQ(entriesOf(withResidue), (std::vector<std::pair<uint64_t, int32_t>>{{501, 3}, {503, 4}, {502, 2}}));
}

TEST_F(BuildableEntities, PolesRefundTheirPowerLinesAndMissingItemsAreLeftOut) {
    ItemTemplate& poleItem = addItem(510, "it__pole");
    ItemTemplate& lineItem = addItem(511, "_base_power_line_i");
    BuildableObjectTemplate& tmpl = addTemplate(109, "bot__test_pole");
    tmpl.itemTemplate = &poleItem;
    tmpl.hasPoleGridManager = true;
    auto pole = build<PartsBuilding>(tmpl, EntityIdTag::POWER_POLE, {0, 0, 0}, {1, 1, 1});
    PowerLine* lines[3];
    // The loop runs from 0 but the ids from 1, to match the keys of the map below.
    for (uint64_t i = 0; i < 3; ++i) {
        PowerLineData record;
        record.id = i + 1;
        lines[i] = new PowerLine(record);
    }
    pole->pgm.map_powerLines = {{1, lines[0]}, {2, lines[1]}, {3, lines[2]}};
    // One of the three lines counts as internal and was not paid for, so 3 - 1 = 2 line items come
    // back beside the pole itself.
    pole->pgm.internalConnectionCount = 1;
    // The refund takes the line item from this pointer in the template manager, so registering the
    // item above is not sufficient.
    templateManager->item_powerLineI = &lineItem;
    ItemSet items;
    pole->populateDemolitionItems(items);
    EXPECT_EQ(entriesOf(items), (std::vector<std::pair<uint64_t, int32_t>>{{510, 1}, {511, 2}}));

    // Items that are not registered are left out with an error; the rest is refunded.
    templateManager->item_powerLineI = nullptr;
    tmpl.itemTemplate = nullptr;
    // With no internal line all three would be refundable, so an empty set can only come from the
    // missing item templates.
    pole->pgm.internalConnectionCount = 0;
    LogCapture log;
    ItemSet partial;
    pole->populateDemolitionItems(partial);
    // A missing template ends neither the call nor the search: both messages appear, the
    // building's item first and the line's second.
    EXPECT_EQ(partial.count, 0);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                  "populateDemolitionItems: missing buildable item template for bot__test_pole",
                                  "populateDemolitionItems: missing power line item template for bot__test_pole"}));
    // The pole still holds these pointers and is destroyed after the loop, so its map is emptied
    // before the lines are deleted.
    pole->pgm.map_powerLines.clear();
    for (PowerLine* line : lines) {
        delete line;
    }
}

TEST_F(BuildableEntities, DemolitionReleasesLinesGridComponentsAndRegistration) {
    BuildableObjectTemplate& tmpl = addTemplate(110, "bot__test_demolish");
    tmpl.hasPoleGridManager = true;
    tmpl.hasFuelManagerElemental = true;
    tmpl.hasConveyorConnectionManager = true;
    auto pole = build<PartsBuilding>(tmpl, EntityIdTag::POWER_POLE, {0, 0, 0}, {1, 1, 1});
    auto other = build<PartsBuilding>(tmpl, EntityIdTag::POWER_POLE, {3, 0, 0}, {1, 1, 1});
    // The grid and the lines below are made with plain new and not deleted in this test;
    // demolition takes them out of the maps and the registry.
    auto* grid = new PoleGrid(&pole->pgm);
    pole->pgm.poleGrid = {grid->id, grid};
    PowerLineData outgoingRecord;
    outgoingRecord.id = 7;
    auto* outgoing = new PowerLine(outgoingRecord);
    // This line joins two poles and is entered in both maps. Demolishing one end has to remove it
    // from the other end too, or that pole would keep a stale pointer.
    outgoing->firstEnd = pole.get();
    outgoing->secondEnd = other.get();
    PowerLineData internalRecord;
    internalRecord.id = 8;
    internalRecord.isInternalConnection = true;
    auto* internal = new PowerLine(internalRecord);
    // Both ends are the same pole, so this line appears in one map only. It is still present, with
    // a count of 1, when the demolition begins, which is what the logged message reports.
    internal->firstEnd = pole.get();
    internal->secondEnd = pole.get();
    pole->pgm.map_powerLines = {{7, outgoing}, {8, internal}};
    pole->pgm.internalConnectionCount = 1;
    other->pgm.map_powerLines = {{7, outgoing}};
    buildingManager->registerPowerlineEntity(7, outgoing);
    // The raw pointer is kept beside the owning one, so that the number of demolition calls can be
    // read afterwards.
    auto* connections = new RefundingConnections(pole.get(), nullptr);
    pole->ccm.reset(connections);
    // Static for use inside the local class, and emptied first so that a repeated run starts from
    // nothing.
    static std::vector<uint64_t> removed;
    removed.clear();
    // The two overrides only record and do not pass the call on. Both write to the same list, so
    // the expected pair of equal ids stands for the fuel manager and the building.
    struct RecordingRegistrar final : ForwardingRegistrar {
        void deRegisterFuelManagerElemental(uint64_t id) override { removed.push_back(id); }
        void deRegisterBuildableEntity(BuildableEntity* entity) override { removed.push_back(entity->id); }
    };
    RecordingRegistrar registrar;
    // The registrar has to outlive the demolition, since the hook only points to it.
    BuildingRegistrar::active = &registrar;

    LogCapture log;
    DemolitionFollowUp followUp;
    // Demolition releases what the pole is tied to but not the object itself, which the unique_ptr
    // still owns. That is why its maps and id can be read below.
    pole->demolish(nullptr, nullptr, followUp);
    EXPECT_TRUE(pole->pgm.map_powerLines.empty());
    EXPECT_TRUE(other->pgm.map_powerLines.empty());
    EXPECT_EQ(pole->pgm.poleGrid.ptr, nullptr);
    EXPECT_TRUE(poleGridRegistry.empty());
    // Demolition tells the component once and leaves it in place; it goes with the pole.
    EXPECT_EQ(connections->demolitions, 1);
    EXPECT_EQ(followUp.kind, 4);
    EXPECT_EQ(removed, (std::vector<uint64_t>{pole->id, pole->id}));
    EXPECT_EQ(log.messages(), std::vector<std::string>{"PoleGridManager.buildableEntityDemolishCallback: internal "
                                                       "connection still exists, most likely an error. (level 1)"});
}

}  // namespace
