// The host's events on single buildings, its reads through native pointers and handles,
// the settings and statistics, the simple building classes and the power-line tool's
// curve, as the host calls them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "belts/LoaderEntity.h"
#include "buildings/BuildingManager.h"
#include "entities/BuildingPartEntity.h"
#include "entities/EntityIdTags.h"
#include "entities/GeologicalScannerEntity.h"
#include "entities/ManagedGenericEntity.h"
#include "entities/StorageEntity.h"
#include "exports/BuildingManagerExports.h"
#include "exports/EntityExports.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "power/PowerLine.h"
#include "power/PowerLineTool.h"
#include "host/BuildingExportTypes.h"
#include "host/ItemExportTypes.h"
#include "host/SampleContent.h"
#include "host/StartArea.h"
#include "support/LogCapture.h"
#include "support/NativeHost.h"
#include "tests/entities/EntityTestSupport.h"
#include "world/Chunk.h"

namespace {

constexpr uint64_t EVENTS_PLAYER = 0x6001;
// The identity quaternion, with its parts in the order x, y, z, w.
const float EVENTS_NO_ROTATION[4] = {0.0f, 0.0f, 0.0f, 1.0f};

// The message callback is a plain function pointer, which a lambda with captures cannot become.
// The codes are therefore kept in a static list that the lambda reaches through this function, and
// SetUp empties it for each test.
std::vector<int32_t>& eventsPlayerMessages() {
    static std::vector<int32_t> codes;
    return codes;
}

// Looks for part of a line, so a test can name the telling words and leave out the rest of the
// message.
bool eventsLogHas(const LogCapture& log, const std::string& text) {
    for (const std::string& line : log.messages()) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A grid consumer that records when its building leaves and rejoins the energy grid, and
// whether the building then stands on a foundation.
class EventsRecordingConsumer final : public EnergyGridConsumer {
public:
    // The queries give fixed answers, as for a consumer with power. What the tests look at is the
    // order of the attach and detach calls recorded below.
    uint8_t getPowerConsumerType() override { return 0; }
    bool isPowered(bool*) override { return true; }
    fpm getPowerSatisfactionFPM() override { return 10000; }
    void consumeEnergy(fpm, BuildableObjectTemplate*) override {}
    void consumeEnergy(fpm) override {}
    void setPermanentPowerDemand(fpm) override {}
    bool hasPower() override { return true; }
    void initializeNew(BuildableEntity* owner) override { parent = owner; }
    void initFromSavegame(BuildableEntity* owner, const EnergyGridManagerData*) override { parent = owner; }
    void registerAtNativeEnergySystem(BuildableObjectTemplate*) override {
        // Reads the foundation flag at the moment of the call, so the record shows whether the
        // flag was already changed when the building rejoined the grid. The parent must be set
        // before this is called.
        calls.push_back(parent->isMissingFoundation == 1 ? "attach without foundation" : "attach");
    }
    void deRegisterFromNativeEnergySystem() override { calls.push_back("detach"); }
    void setParentEnabledState(bool) override {}
    uint64_t calculateHash() const override { return 0; }
    EnergyGridManagerData toSavegame() const override { return {}; }
    void populatePollingData(uint8_t*) override {}

    BuildableEntity* parent = nullptr;
    std::vector<std::string> calls;
};

// A building with one item filter, a recording grid consumer and a quick take whose
// answer the test sets.
class EventsBuilding : public TestLockstepBuilding {
public:
    using TestLockstepBuilding::TestLockstepBuilding;

    EnergyGridConsumer* getEGM() override { return &consumer; }
    // Index 0 is the building's one filter. Any other index answers null, which stands for a
    // filter the building lacks.
    TemplateFilterInterface* getItemTemplateFilterInterface(int32_t filterIdx) override {
        return filterIdx == 0 ? &filter : nullptr;
    }
    void onItemTemplateFilterChanged(int32_t filterIdx) override { changedFilters.push_back(filterIdx); }
    // Reports the two results separately, so a test can combine "something moved" with "the
    // inventory was full" as it likes.
    bool eventHandler_quickTake(Character*, bool* inventoryFull) override {
        *inventoryFull = takeFindsInventoryFull;
        return takeMoves;
    }
    void itemBufferManualModificationCallback() override { ++bufferCallbacks; }

    EventsRecordingConsumer consumer;
    TemplateFilterInterface filter;
    std::vector<int32_t> changedFilters;
    bool takeMoves = false;
    bool takeFindsInventoryFull = false;
    int bufferCallbacks = 0;
};

class BuildingEventExports : public EntityWorld {
protected:
    // The refund item has to exist before the templates, because building() stores its pointer in
    // each of them. The player is also made the client character, which decides whose messages
    // reach the callback. Taking the events at the end leaves the queue empty for the test.
    void SetUp() override {
        EntityWorld::SetUp();
        eventsPlayerMessages().clear();
        managedCallbacks.errorMessage = [](int32_t code) { eventsPlayerMessages().push_back(code); };
        refund = &addItem(9101, "item_events_refund");
        refund->stackSize = 50;
        generic = &building(7601, "bot_events_generic", TypeCode::GENERIC, {1, 2, 1});
        storage = &building(7602, "bot_events_storage", TypeCode::STORAGE, {1, 1, 1});
        storage->typeSpecificData.storageData.slotCount = 4;
        characterManager->createCharacter(EVENTS_PLAYER, "player");
        characterManager->setClientCharacter(EVENTS_PLAYER);
        takeEvents();
    }
    void TearDown() override {
        // The callback is a global setting, so it is removed here and does not reach into tests
        // that do not expect it.
        managedCallbacks.errorMessage = nullptr;
        EntityWorld::TearDown();
    }

    // Changes made to the returned template after a building is placed still count: tests below
    // switch its fields between two calls.
    BuildableObjectTemplate& building(uint64_t id, const char* identifier, int32_t typeCode, const Int3& size) {
        BuildableObjectTemplate& tmpl = addTemplate(id, identifier);
        tmpl.typeCode = typeCode;
        tmpl.size = size;
        tmpl.itemTemplate = refund;
        return tmpl;
    }

    // Goes through the same export the host uses, so the placement rules apply. The result is the
    // new building's id, or 0 when the placement is refused.
    static uint64_t place(const BuildableObjectTemplate& tmpl, Int3 p) {
        const int32_t position[3] = {p.x, p.y, p.z};
        return buildingManager_constructBuildableWrapper(position, tmpl.id, 0, 0, EVENTS_NO_ROTATION, 0, 0, 0, 0,
                                                         0);
    }

    // A building of the test class, registered with the building manager, which owns it.
    EventsBuilding& registerEventsBuilding(BuildableObjectTemplate& tmpl, const Int3& p,
                                           uint8_t tag = EntityIdTag::PRODUCER) {
        // Made directly and not through the export, because the export would not create the test
        // class. The consumer gets its parent before the registration, since its attach call reads
        // the parent's flag.
        auto made = build<EventsBuilding>(tmpl, tag, p, tmpl.size);
        made->consumer.parent = made.get();
        // Taken before release() empties the owning pointer; the reference stays good for as long
        // as the manager keeps the building.
        EventsBuilding& entity = *made;
        buildingManager->registerBuildableEntity(made.release(), false);
        return entity;
    }

    ItemTemplate* refund = nullptr;
    BuildableObjectTemplate* generic = nullptr;
    BuildableObjectTemplate* storage = nullptr;
};

// Checks the curve's point count, its sag and the cells it passes through, for a short line, a
// long line and two ends that nearly touch.
TEST(PowerLineSpline, CurveAndCellsFollowTheAnchors) {
    PowerLineSpline shortLine;
    ASSERT_TRUE(powerLine_buildSpline(Int3{0, 10, 0}, Int3{3, 10, 0}, shortLine));
    // The points lie half a block apart: a length of 3 gives 3 / 0.5 + 1 = 7, and the length of 10
    // below gives 21.
    ASSERT_EQ(shortLine.vec_points.size(), 7u);
    // Cell anchors are taken at the cell's centre, so both ends are at y 10.5. The middle point
    // hangs 0.375 lower, which is still inside the cells at y 10.
    EXPECT_NEAR(shortLine.vec_points[3].y, 10.125f, 1e-3f);
    EXPECT_EQ(shortLine.vec_points.back(), (Float3{3.5f, 10.5f, 0.5f}));
    EXPECT_EQ(shortLine.vec_blockPositions,
              (std::vector<Int3>{{0, 10, 0}, {1, 10, 0}, {2, 10, 0}, {3, 10, 0}}));

    PowerLineSpline longLine;
    ASSERT_TRUE(powerLine_buildSpline(Int3{0, 10, 0}, Int3{10, 10, 0}, longLine));
    ASSERT_EQ(longLine.vec_points.size(), 21u);
    // Starts above every point of the line, so the first point already replaces it.
    float lowest = 100.0f;
    for (const Float3& point : longLine.vec_points) {
        lowest = std::min(lowest, point.y);
    }
    EXPECT_NEAR(lowest, 9.62f, 0.01f);
    // The long cable sinks below y 10 within column 1 and rises again within column 9. Those two
    // columns are therefore listed twice, once for each height, and the columns between them at y
    // 9 alone.
    std::vector<Int3> expected = {{0, 10, 0}, {1, 10, 0}};
    for (int32_t x = 1; x <= 9; ++x) {
        expected.push_back({x, 9, 0});
    }
    expected.push_back({9, 10, 0});
    expected.push_back({10, 10, 0});
    EXPECT_EQ(longLine.vec_blockPositions, expected);

    PowerLineSpline touching;
    // Ends 0.2 apart are shorter than one step. The call still succeeds and gives a single point
    // and a single cell.
    ASSERT_TRUE(powerLine_buildSpline(Float3{0.0f, 10.0f, 0.0f}, Float3{0.2f, 10.0f, 0.0f}, touching));
    EXPECT_EQ(touching.vec_points.size(), 1u);
    EXPECT_EQ(touching.vec_blockPositions, (std::vector<Int3>{{0, 10, 0}}));
}

TEST_F(BuildingEventExports, EventsActOnOneBuilding) {
    const uint64_t id = place(*generic, {4, 20, 4});
    ASSERT_NE(id, 0u);
    BuildableEntity* entity = buildingManager->getEntityById(id);
    // Starts from a disabled building, so that the first toggle has to enable it.
    entity->setEnabled(false);
    toggleBuildableEntity_processEvent(id);
    EXPECT_EQ(entity->isEnabled, 1);

    {
        LogCapture log;
        // The template is marked modular for this one call. The message is a warning and not a
        // refusal: the toggle still happens and the building ends up disabled.
        generic->isModularBuilding = true;
        toggleBuildableEntity_processEvent(id);
        generic->isModularBuilding = false;
        EXPECT_TRUE(eventsLogHas(log, "called for modular buildings, this is incorrect!"));
        EXPECT_EQ(entity->isEnabled, 0);
    }

    uint64_t filter = 77;
    {
        LogCapture log;
        // With 7 as the second argument the call answers true and leaves the caller's value at 77.
        // With 0 it asks the building, and this one has no filter at index 0 or at -1, so the
        // answer is false.
        EXPECT_TRUE(buildableEntity_getFilterTemplate(id, 7, &filter, 0));
        EXPECT_EQ(filter, 77u);
        EXPECT_FALSE(buildableEntity_getFilterTemplate(id, 0, &filter, 0));
        EXPECT_FALSE(buildableEntity_getFilterTemplate(id, 0, &filter, -1));
    }

    // The colour update is expected with the chunk visible. The events of the placement are taken
    // away first, so that exactly one is left to count.
    eastChunk->isVisible = 1;
    generic->defaultObjectColor = {10, 20, 30};
    takeEvents();
    // With 1 as the last argument the passed colour is not kept: the building goes back to its
    // template's default, and (10, 20, 30) is what is read afterwards.
    buildableEntity_setObjectColor(id, 200, 201, 202, 1);
    const std::vector<PollingEvent> events = takeEvents();
    ASSERT_EQ(events.size(), 1u);
    // The kind of update is read from byte 8 of the event.
    EXPECT_EQ(events[0].get<uint64_t>(8), GameObjectUpdate::OBJECT_COLOR);
    uint8_t rgb[3] = {};
    buildableEntity_getObjectColor(id, &rgb[0], &rgb[1], &rgb[2]);
    EXPECT_EQ((std::array<uint8_t, 3>{rgb[0], rgb[1], rgb[2]}), (std::array<uint8_t, 3>{10, 20, 30}));
    eastChunk->isVisible = 0;
}

// Covers the area query from creation to destruction, then wrong handles and pointers, the
// statistics, the research setting and the spawn height.
TEST_F(BuildingEventExports, QueriesAndSettings) {
    const uint64_t first = place(*generic, {4, 20, 4});
    const uint64_t second = place(*generic, {6, 20, 4});
    ASSERT_NE(second, 0u);

    const int32_t emptyAt[3] = {20, 20, 20};
    const int32_t one[3] = {1, 1, 1};
    const uint64_t empty = NativeEntities_createBuildableEntityQuadTreeQuery(emptyAt, one);
    uint64_t found = 99;
    EXPECT_FALSE(NativeEntities_getBuildableEntityQuadTreeNextEntry(empty, &found));
    // At the end of a live query the output is set to 0 and does not keep the caller's 99. A
    // destroyed query behaves differently and leaves the output alone.
    EXPECT_EQ(found, 0u);
    NativeEntities_destroyBuildableEntityQuadTreeQuery(empty);

    const int32_t wideAt[3] = {0, 0, 0};
    const int32_t wide[3] = {10, 40, 10};
    const uint64_t both = NativeEntities_createBuildableEntityQuadTreeQuery(wideAt, wide);
    std::vector<uint64_t> ids;
    // Each call hands out one id and moves the query on, until it answers false. The box covers
    // both buildings, and they are expected in the order of their placement.
    while (NativeEntities_getBuildableEntityQuadTreeNextEntry(both, &found)) {
        ids.push_back(found);
    }
    EXPECT_EQ(ids, (std::vector<uint64_t>{first, second}));
    NativeEntities_destroyBuildableEntityQuadTreeQuery(both);

    {
        LogCapture log;
        const int32_t negative[3] = {1, -1, 1};
        // Four calls in this block are wrong and log one message each: the negative size, reading
        // a destroyed query, destroying it again, and a pointer 8 bytes into a building. The
        // lookup with the correct pointer logs nothing.
        EXPECT_EQ(NativeEntities_createBuildableEntityQuadTreeQuery(wideAt, negative), 0u);
        EXPECT_FALSE(NativeEntities_getBuildableEntityQuadTreeNextEntry(both, &found));
        NativeEntities_destroyBuildableEntityQuadTreeQuery(both);
        BuildableEntity* entity = buildingManager->getEntityById(first);
        EXPECT_EQ(NativeEntities_getEntityTemplateId(reinterpret_cast<uint64_t>(entity)), generic->id);
        EXPECT_EQ(NativeEntities_getEntityTemplateId(reinterpret_cast<uint64_t>(entity) + 8), 0u);
        EXPECT_EQ(log.messages().size(), 4u);
    }

    uint64_t buildings = 0;
    // Starts at 7 so that the expected 0 proves the export wrote it.
    uint64_t parts = 7;
    int32_t counters[20];
    std::fill(std::begin(counters), std::end(counters), -1);
    // A capacity of 4 must leave the fifth counter at -1. With room for 20, the export fills
    // indexes 0 to 15 and still leaves index 16 alone, so the capacity is an upper bound and not a
    // count to fill.
    buildingManager_populateBuildingStats(&buildings, &parts, counters, 4);
    EXPECT_EQ(buildings, 2u);
    EXPECT_EQ(parts, 0u);
    EXPECT_EQ(counters[4], -1);
    buildingManager_populateBuildingStats(&buildings, &parts, counters, 20);
    EXPECT_NE(counters[15], -1);
    EXPECT_EQ(counters[16], -1);

    // 2 is not an accepted state: it is ignored and the setting stays at 0.
    buildingManager_setAutoResearchState(2);
    EXPECT_EQ(buildingManager_getAutoResearchState(), 0);
    buildingManager_setAutoResearchState(1);
    EXPECT_EQ(buildingManager_getAutoResearchState(), 1);
    buildingManager_setAutoResearchState(0);

    // The building at (4, 20, 4) is two blocks high and fills y 20 and 21, so a character stands
    // at 22.
    EXPECT_EQ(buildingManager_getCharacterSpawnHeigthForXZ(4, 4), 22);
}

// Goes through the building part, the managed building and the storage in turn, each with the rule
// that belongs to its class.
TEST_F(BuildingEventExports, SimpleClassesKeepTheirRules) {
    BuildableObjectTemplate& part = building(7610, "bot_events_part", BuildableTypeCode::BUILDING_PART, {1, 1, 1});
    {
        LogCapture log;
        // This block type is refused while the building is being created, so the placement answers
        // 0 and logs the class's own assertion text. Type 140 is accepted afterwards with the same
        // template and position.
        part.buildingPartBlockType = 12;
        EXPECT_EQ(place(part, {8, 20, 8}), 0u);
        EXPECT_TRUE(eventsLogHas(log, BuildingPartEntity::BLOCK_TYPE_ASSERT));
    }
    part.buildingPartBlockType = 140;
    const uint64_t partId = place(part, {8, 20, 8});
    ASSERT_NE(partId, 0u);
    auto* placed = static_cast<BuildingPartEntity*>(buildingManager->getEntityById(partId));
    // The chunk keeps its building parts by block index, and the entry has to point at this very
    // object.
    EXPECT_EQ(eastChunk->map_buildingParts.at(placed->blockIdx), placed);
    placed->flags = 1;
    Character* player = characterManager->findCharacter(EVENTS_PLAYER);
    // With the flag set, the player's demolition is refused and the reason reaches the player as
    // message 3003.
    EXPECT_FALSE(placed->validateCustomDemolitionConditions(player, nullptr, true));
    EXPECT_EQ(eventsPlayerMessages(), (std::vector<int32_t>{3003}));

    BuildableObjectTemplate& strut = building(7611, "bot_events_strut", BuildableTypeCode::MANAGED_GENERIC, {1, 1, 1});
    auto* managed = static_cast<ManagedGenericEntity*>(buildingManager->getEntityById(place(strut, {10, 20, 8})));
    ASSERT_NE(managed, nullptr);
    // Owner type 2 refuses with message 2006 and owner type 1 with 2004. Without a character the
    // demolition is allowed although the owner type is still 1, and no third message is sent.
    managed->ownerType = 2;
    eventsPlayerMessages().clear();
    EXPECT_FALSE(managed->validateCustomDemolitionConditions(player, nullptr, true));
    managed->ownerType = 1;
    EXPECT_FALSE(managed->validateCustomDemolitionConditions(player, nullptr, true));
    EXPECT_TRUE(managed->validateCustomDemolitionConditions(nullptr, nullptr, true));
    EXPECT_EQ(eventsPlayerMessages(), (std::vector<int32_t>{2006, 2004}));

    const uint64_t storageId = place(*storage, {12, 20, 8});
    auto* box = static_cast<StorageEntity*>(buildingManager->getEntityById(storageId));
    ASSERT_NE(box, nullptr);
    // Asked twice without a change, the hash must be the same; otherwise the difference checked
    // after adding the items would prove nothing.
    const uint64_t before = box->calculateHash_entitySpecific();
    EXPECT_EQ(box->calculateHash_entitySpecific(), before);
    box->inventory._addItemAtAnyPosition(refund, 3);
    box->inventory.markModified();
    EXPECT_NE(box->calculateHash_entitySpecific(), before);
    // The host passes an inventory as a plain number, so the test takes the address in the same
    // form.
    const uint64_t inventoryPtr = reinterpret_cast<uint64_t>(&box->inventory);
    uint64_t slotItem = 0;
    uint32_t slotCount = 0;
    NativeEntities_getInventorySlotContents(inventoryPtr, 0, &slotItem, &slotCount);
    EXPECT_EQ(slotItem, refund->id);
    EXPECT_EQ(slotCount, 3u);
    {
        LogCapture log;
        slotCount = 42;
        // The storage has four slots, 0 to 3, so index 4 is the first one outside. The call logs
        // the failed condition and leaves the count at 42.
        NativeEntities_getInventorySlotContents(inventoryPtr, 4, &slotItem, &slotCount);
        EXPECT_EQ(slotCount, 42u);
        EXPECT_TRUE(eventsLogHas(log, "slotIdx < (int)inventory->slotCount"));
    }
    EXPECT_TRUE(NativeEntities_tryRemoveItem(refund->id, inventoryPtr));
    // This is the number of slots the inventory has, not of those in use, so it stays 4 after an
    // item is taken out.
    EXPECT_EQ(NativeEntities_getInventorySlotCount(inventoryPtr), 4);
}

TEST_F(BuildingEventExports, PowerLinePreviewRefusesOutsidePoints) {
    LogCapture log;
    PowerLineSpline spline;
    // A coordinate that is not a number and a line of 40000 blocks are both refused before a point
    // is added to the spline.
    EXPECT_FALSE(powerLine_buildSpline(Float3{NAN, 0.0f, 0.0f}, Float3{1.0f, 0.0f, 0.0f}, spline));
    EXPECT_FALSE(powerLine_buildSpline(Int3{0, 0, 0}, Int3{40000, 0, 0}, spline));
    EXPECT_TRUE(spline.vec_points.empty());
    float points[3 * 8] = {};
    int32_t count = -5;
    const float a[3] = {0.0f, 10.0f, 0.0f};
    const float b[3] = {3.0f, 10.0f, 0.0f};
    // The line needs 7 points and there is room for 6. The call fails as a whole and leaves the
    // count at -5, with no shortened curve reported. With room for 8 it succeeds and reports 7.
    EXPECT_EQ(buildingManager_powerlineHandheld_generateSplinePreview(a, b, points, 6, &count), 0);
    EXPECT_EQ(count, -5);
    EXPECT_EQ(buildingManager_powerlineHandheld_generateSplinePreview(a, b, points, 8, &count), 1);
    EXPECT_EQ(count, 7);
}

TEST_F(BuildingEventExports, ARemovedBuildingPartLeavesTheConsumerAboveWithoutFoundation) {
    BuildableObjectTemplate& part = building(7620, "bot_events_floor", BuildableTypeCode::BUILDING_PART, {1, 1, 1});
    part.buildingPartBlockType = 140;
    BuildableObjectTemplate& machine = building(7621, "bot_events_machine", TypeCode::PRODUCER, {1, 1, 1});
    machine.hasEnergyGridManager = true;
    machine.needsFoundation = true;
    machine.foundationSide = 3;
    const uint64_t partId = place(part, {8, 19, 8});
    ASSERT_NE(partId, 0u);
    // Stands directly on the part at y 19. The part is placed first, so the machine starts out
    // with its foundation, as the check on the flag below confirms.
    EventsBuilding& consumer = registerEventsBuilding(machine, {8, 20, 8});
    // Outside the part's chunk and the block around it: left alone.
    EventsBuilding& far = registerEventsBuilding(machine, {-10, 20, 8});
    EXPECT_EQ(consumer.isMissingFoundation, 0);

    EXPECT_EQ(buildingManager_demolishBuildableWrapper(partId, EVENTS_PLAYER, 0, 0), 1);
    // Detached before the block goes, attached again after; the refresh of the surroundings
    // of any demolition attaches it once more.
    EXPECT_EQ(consumer.consumer.calls,
              (std::vector<std::string>{"detach", "attach without foundation", "attach without foundation"}));
    EXPECT_EQ(consumer.isMissingFoundation, 1);
    // The second machine was never detached or attached, so the demolition stayed within the
    // surroundings of the removed part.
    EXPECT_TRUE(far.consumer.calls.empty());
    // The part also has to leave the chunk's map, or a later lookup of this block would find a
    // building that is gone.
    EXPECT_EQ(eastChunk->map_buildingParts.count(chunks_getBlockIdx(8, 19, 8)), 0u);
}

TEST_F(BuildingEventExports, AScanStartIsShownOnlyInAVisibleChunkAndOnlyForScanners) {
    BuildableObjectTemplate& scanner =
        building(7622, "bot_events_scanner", BuildableTypeCode::GEOLOGICAL_SCANNER, {1, 1, 1});
    auto* shown = static_cast<GeologicalScannerEntity*>(buildingManager->getEntityById(place(scanner, {4, 20, 4})));
    // Negative x lies in another chunk than eastChunk, so making eastChunk visible affects the
    // first scanner alone.
    auto* hidden = static_cast<GeologicalScannerEntity*>(buildingManager->getEntityById(place(scanner, {-4, 20, 4})));
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(hidden, nullptr);
    eastChunk->isVisible = 1;
    // Discards the events of placing the two scanners, so that what is read later comes from the
    // scan starts.
    takeEvents();
    geologicalScannerEntity_processEvent_startScan(shown->id);
    geologicalScannerEntity_processEvent_startScan(hidden->id);
    const std::vector<PollingEvent> events = takeEvents();
    eastChunk->isVisible = 0;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, PollingEventKind::GAME_OBJECT_UPDATE);
    // Byte 8 holds the kind of update and byte 16 the id of the building concerned.
    EXPECT_EQ(events[0].get<uint64_t>(8), GameObjectUpdate::GEOLOGICAL_SCAN);
    EXPECT_EQ(events[0].get<uint64_t>(16), shown->id);
    EXPECT_EQ(events[0].get<uint64_t>(24), 0u);
    EXPECT_EQ(shown->state, 1);
    // The scan starts in both: visibility decides about the event for the host, not about the
    // state of the simulation.
    EXPECT_EQ(hidden->state, 1);

    // Any other building keeps what it holds: nothing is written into it.
    const uint64_t other = place(*generic, {6, 20, 4});
    LogCapture log;
    // The id names a living building of another class. The export has to check the class before it
    // writes, since the caller passes nothing but an id.
    geologicalScannerEntity_processEvent_startScan(other);
    EXPECT_TRUE(eventsLogHas(log, "is not a geological scanner"));
    EXPECT_TRUE(takeEvents().empty());
}

TEST_F(BuildingEventExports, FilterAndQuickTakeEvents) {
    BuildableObjectTemplate& machine = building(7623, "bot_events_filtered", TypeCode::PRODUCER, {1, 1, 1});
    EventsBuilding& entity = registerEventsBuilding(machine, {4, 20, 4});
    // Starts with a filter set, so that a case which changes nothing can be told from one that
    // clears it.
    entity.filter.selectedTemplateId = refund->id;
    struct FilterCase {
        const char* what;
        uint64_t templateId;
        int32_t filterIdx;
        uint64_t selectedAfter;
        // Counted from the start of the test and not per case: the clearing brings it to 1 and the
        // setting after it to 2.
        size_t changes;
    };
    const FilterCase cases[] = {
        {"an id naming no item changes nothing", 987654, 0, refund->id, 0},
        {"a filter the building lacks changes nothing", 0, 1, refund->id, 0},
        {"id 0 clears the filter", 0, 0, 0, 1},
        {"an item sets it", refund->id, 0, refund->id, 2},
    };
    // The cases run in order on the same building, each starting from the filter the one before
    // left. Sorting them differently would change the expected values.
    for (const FilterCase& c : cases) {
        setFilterEvent_processEvent(0, entity.id, c.templateId, 0, c.filterIdx);
        EXPECT_EQ(entity.filter.selectedTemplateId, c.selectedAfter) << c.what;
        EXPECT_EQ(entity.changedFilters.size(), c.changes) << c.what;
        // Reads the result back through the export as well, starting from 77 so that a cleared
        // filter shows as a written 0.
        uint64_t read = 77;
        EXPECT_EQ(buildableEntity_getFilterTemplate(entity.id, 0, &read, 0), true) << c.what;
        EXPECT_EQ(read, c.selectedAfter) << c.what;
    }

    // A quick take that finds the player's inventory full tells the local player only.
    entity.takeFindsInventoryFull = true;
    buildableEntity_quickTakeHandler(entity.id, EVENTS_PLAYER);
    EXPECT_EQ(eventsPlayerMessages(), (std::vector<int32_t>{1005}));
    // The partner exists as a character but is not the client's, so the same full inventory adds
    // no second message.
    characterManager->createCharacter(EVENTS_PLAYER + 1, "partner");
    buildableEntity_quickTakeHandler(entity.id, EVENTS_PLAYER + 1);
    EXPECT_EQ(eventsPlayerMessages(), (std::vector<int32_t>{1005}));
    EXPECT_EQ(entity.bufferCallbacks, 0);
    // One that moved items tells the building, without a message.
    entity.takeMoves = true;
    // The inventory is still reported full here. Because something moved, the building is told and
    // the full inventory is not mentioned.
    buildableEntity_quickTakeHandler(entity.id, EVENTS_PLAYER);
    EXPECT_EQ(entity.bufferCallbacks, 1);
    EXPECT_EQ(eventsPlayerMessages(), (std::vector<int32_t>{1005}));
}

// The three amounts are 7, 3 and 5. Counting the decor as buildings would give 10 and counting the
// parts as buildings 12, so a mix-up shows in the number.
TEST_F(BuildingEventExports, StatisticsCountBuildingsWithoutDecorAndPartsApart) {
    BuildableObjectTemplate& part = building(7624, "bot_events_block", BuildableTypeCode::BUILDING_PART, {1, 1, 1});
    part.buildingPartBlockType = 141;
    BuildableObjectTemplate& decor = building(7625, "bot_events_decor", TypeCode::GENERIC, {1, 1, 1});
    for (int32_t i = 0; i < 7; ++i) {
        ASSERT_NE(place(*generic, {2 * i, 30, 2}), 0u);
    }
    for (int32_t i = 0; i < 3; ++i) {
        // The decor has the same type code as the ordinary buildings and differs by its entity
        // tag. It is registered directly, because that is where the test can choose the tag.
        registerEventsBuilding(decor, {2 * i, 30, 6}, EntityIdTag::WORLD_DECOR);
    }
    for (int32_t i = 0; i < 5; ++i) {
        ASSERT_NE(place(part, {2 * i, 30, 10}), 0u);
    }
    uint64_t buildings = 0;
    uint64_t parts = 0;
    // The two totals are written even when the caller asks for no counters and passes null for
    // them.
    buildingManager_populateBuildingStats(&buildings, &parts, nullptr, 0);
    EXPECT_EQ(buildings, 7u);
    EXPECT_EQ(parts, 5u);
}

TEST_F(BuildingEventExports, SpawnHeightStandsOnTheHighestOccupiedBlock) {
    // Ground up to y 70 in the chunk east of the fixture's two.
    insertTestChunk(1, 0, [](uint32_t, uint32_t y, uint32_t) -> uint8_t { return y <= 70 ? 1 : 0; });
    BuildableObjectTemplate& tower = building(7626, "bot_events_tower", TypeCode::GENERIC, {1, 20, 1});
    // The tower stands on the ground at y 71 and is 20 blocks high, so it fills y 71 to 90.
    ASSERT_NE(place(tower, {41, 71, 4}), 0u);
    struct HeightCase {
        int32_t x;
        int32_t z;
        int32_t height;
    };
    // Beside the tower the ground decides: 70 + 1 = 71. On the tower it is 90 + 1 = 91. The last
    // column lies in one of the fixture's own chunks, where this test places nothing, and gives 1.
    for (const HeightCase& c : {HeightCase{40, 4, 71}, HeightCase{41, 4, 91}, HeightCase{4, 4, 1}}) {
        EXPECT_EQ(buildingManager_getCharacterSpawnHeigthForXZ(c.x, c.z), c.height) << c.x;
    }
}

TEST_F(BuildingEventExports, ALoadersBeltBlockIsStraightWhateverItsNeighbours) {
    BuildableObjectTemplate& belt = building(7627, "bot_events_belt", 4, {1, 1, 1});
    BuildableObjectTemplate& loader = building(7628, "bot_events_loader", 2, {1, 1, 1});
    loader.simulationType = SimulationType::WHILE_SLEEP_STATES_ALLOW;
    loader.sleepStateMask = SleepBit::ENABLED | SleepBit::HAS_WORK;
    // The loader meets its belt one block below itself: placed at (10, 21, 10), it connects at
    // (10, 20, 10), which is the first of the two cells.
    loader.typeSpecificData.loaderData.connectionOffset = {0, -1, 0};
    loader.typeSpecificData.loaderData.ticksPerItem = 4;
    // A belt from the north ends at each of the two cells: a new belt there would curve.
    const int32_t at[3] = {10, 20, 10};
    const int32_t free[3] = {14, 20, 10};
    // Both cells get the same neighbour, so the loader above the first is the one difference
    // between them.
    for (const int32_t* cell : {at, free}) {
        const int32_t north[3] = {cell[0], cell[1], cell[2] - 1};
        ASSERT_NE(buildingManager_constructBuildableWrapper(north, belt.id, 0, 3, EVENTS_NO_ROTATION, 0, 0, 0, 0, 0),
                  0u);
    }
    const uint64_t loaderId = place(loader, {10, 21, 10});
    ASSERT_NE(loaderId, 0u);
    ASSERT_EQ(static_cast<LoaderEntity*>(buildingManager->getEntityById(loaderId))->beltConnectionPos,
              (Int3{10, 20, 10}));
    // The cell without a loader shows that the neighbour does bend a new belt. Without this check,
    // the 0 for the loader's cell could simply mean that the neighbour has no effect.
    EXPECT_NE(buildingManager_getConveyorTypeForPosition(free, 0), 0);
    EXPECT_EQ(buildingManager_getConveyorTypeForPosition(at, 0), 0);
}

// The box pointer is accepted by where it points, not by what it holds: a copy with the same
// contents is refused.
TEST_F(BuildingEventExports, BoxesAreCopiedOnlyFromALivingBuildingsChain) {
    const uint64_t id = place(*generic, {4, 20, 4});
    BuildableEntityGeneralData data;
    ASSERT_EQ(buildingManager_getBuildableEntityGeneralData(id, &data), 1);
    std::array<uint8_t, sizeof(AABB)> copied{};
    buildingManager_populateAABB(data.box, copied.data());
    EXPECT_EQ(std::memcmp(copied.data(), data.box, sizeof(AABB)), 0);

    LogCapture log;
    std::array<uint8_t, sizeof(AABB)> untouched{};
    // Filled with a pattern, so that a single byte written by a refused call would show in the
    // comparison at the end.
    untouched.fill(0xab);
    std::array<uint8_t, sizeof(AABB)> target = untouched;
    const AABB local = *data.box;
    // Three pointers are refused, each with one message: a copy on the stack, an address 4 bytes
    // into the real box, and the real box after its building was demolished.
    buildingManager_populateAABB(&local, target.data());
    buildingManager_populateAABB(reinterpret_cast<const uint8_t*>(data.box) + 4, target.data());
    ASSERT_EQ(buildingManager_demolishBuildableWrapper(id, EVENTS_PLAYER, 0, 0), 1);
    buildingManager_populateAABB(data.box, target.data());
    EXPECT_EQ(target, untouched);
    EXPECT_EQ(log.messages().size(), 3u);
}

TEST_F(BuildingEventExports, PowerLineToolOverRegisteredLines) {
    BuildableObjectTemplate& pole = building(7629, "bot_events_pole", TypeCode::PRODUCER, {1, 1, 1});
    pole.hasPoleGridManager = true;
    pole.powerLineRange = 16;
    // Kept as plain pointers, because the manager takes over both buildings when they are
    // registered.
    PartsBuilding* ends[2] = {};
    for (int32_t i = 0; i < 2; ++i) {
        auto made = build<PartsBuilding>(pole, EntityIdTag::PRODUCER, {20 + 4 * i, 10, 20}, {1, 1, 1});
        ends[i] = made.get();
        buildingManager->registerBuildableEntity(made.release(), false);
    }
    // An internal connection: a line without blocks, counted apart.
    auto* line = new PowerLine(ends[0], ends[1], nullptr, true);
    // The line is entered by hand, since it was not made through the tool. The test therefore has
    // to take it out and delete it as well.
    buildingManager->map_powerLines[line->id] = line;

    int32_t lines = -1;
    int32_t internal = -1;
    EXPECT_EQ(buildingManager_powerlineHandheld_getPgmConnectionData(ends[0]->id, &lines, &internal), 1);
    // The internal line appears in both numbers: it is part of the total and is also reported by
    // itself.
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(internal, 1);
    int32_t blocks[3 * 4] = {};
    int32_t count = -1;
    EXPECT_EQ(buildingManager_populatePowerlineRenderPoints(line->id, blocks, 4, &count), 1);
    // The call succeeds for a line without blocks and answers a count of 0, so an empty result is
    // not a failure.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(buildingManager_powerlineHandheld_checkIfAlreadyConnected(ends[0]->id, ends[1]->id), 1);

    // Capacity 0: nothing copied, the warning, and the whole line is still checked.
    place(*generic, {22, 10, 0});
    // The straight line passes the cells x 20, 21, 22 and 23. The building stands at x 22, which
    // is index 2 and the expected blocked cell.
    const int32_t a[3] = {20, 10, 0};
    const int32_t b[3] = {23, 10, 0};
    int32_t blockedIdx = -1;
    {
        LogCapture log;
        count = -1;
        // The two results are separate: the missing room for points brings the warning and a count
        // of 0, while the blocked cell is still found and reported.
        EXPECT_EQ(buildingManager_powerlineHandheld_generateSplineAndValidate(a, b, ends[0]->id, ends[1]->id,
                                                                             &blockedIdx, nullptr, 0, &count),
                  0);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(blockedIdx, 2);
        EXPECT_TRUE(eventsLogHas(log, "generateSplineAndValidate: array too small"));
    }
    // The long line through the export: 21 points, the middle of the cable hanging in y 9.
    const float from[3] = {0.0f, 10.0f, 0.0f};
    const float to[3] = {10.0f, 10.0f, 0.0f};
    float points[3 * 32] = {};
    EXPECT_EQ(buildingManager_powerlineHandheld_generateSplinePreview(from, to, points, 32, &count), 1);
    ASSERT_EQ(count, 21);
    // The points are stored as x, y, z one after the other, so the height of point i is at 3 * i +
    // 1. The search starts from the first point's own height.
    float lowest = points[1];
    for (int32_t i = 0; i < count; ++i) {
        lowest = std::min(lowest, points[3 * i + 1]);
    }
    EXPECT_EQ(std::floor(lowest), 9.0f);
    // Point 10 is the middle of the points 0 to 20, so the cable has to hang lowest exactly there.
    EXPECT_EQ(points[3 * 10 + 1], lowest);

    ends[0]->pgm.map_powerLines.clear();
    // The manager must forget the line before it is deleted, or its map would keep a pointer to
    // freed memory.
    buildingManager->map_powerLines.erase(line->id);
    delete line;
}

// The host's pointers and handles through the loaded library, kept after what they named
// is gone, or pointing at something else: refused with an error, nothing read or written.
TEST(BuildingEventLibrary, StaleForeignAndFreedPointersAndHandlesAreRefused) {
    using PointerToIdFn = uint64_t (*)(uint64_t);
    using CentreFn = void (*)(uint64_t, float*, float*, float*);
    using SlotCountFn = int32_t (*)(uint64_t);
    using SlotContentsFn = void (*)(uint64_t, int32_t, uint64_t*, uint32_t*);
    using RemoveFn = bool (*)(uint64_t, uint64_t);
    using PointerAnswerFn = bool (*)(uint64_t);
    using CreateQueryFn = uint64_t (*)(const int32_t*, const int32_t*);
    using NextEntryFn = bool (*)(uint64_t, uint64_t*);
    using DestroyQueryFn = void (*)(uint64_t);
    using GeneralDataFn = uint8_t (*)(uint64_t, void*);
    using PopulateBoxFn = void (*)(const void*, void*);
    // The order follows a real start: the sample templates are registered between the start call
    // and the post-processing, and the area and the player come after that. The building calls
    // below need all of these.
    NativeHost::initialize();
    NativeLibrary& library = NativeHost::library();
    NativeHost::fn<native::VoidFn>("templateManager_initialize_gameStart")();
    host::registerSampleContent(library, VORLUND_SOURCE_DIR "/host/content");
    NativeHost::fn<native::VoidFn>("templateManager_postProcess")();
    host::streamStartArea(library, 1, false);
    uint64_t playerInventory = 0;
    NativeHost::fn<native::CreateCharacterFn>("characterManager_createNew")(EVENTS_PLAYER, "player", &playerInventory);
    const auto construct = NativeHost::fn<native::ConstructFn>("buildingManager_constructBuildableWrapper");
    // Places at y 200, and the query box further down starts at y 190 to reach these buildings.
    const auto placeHigh = [&](const char* identifier, int32_t x) {
        const int32_t at[3] = {x, 200, 2};
        return construct(at, host::templateId(host::TemplateKind::BuildableObject, identifier), 0, 0,
                         EVENTS_NO_ROTATION, 0, 0, 0, 0, 0);
    };
    const uint64_t storage = placeHigh("_base_logistic_container_i", 2);
    const uint64_t assembler = placeHigh("_base_assembler_i", 6);
    ASSERT_NE(storage, 0u);
    ASSERT_NE(assembler, 0u);
    const auto pointerOf = NativeHost::fn<PointerToIdFn>("buildingManager_getEntityPtr");
    const uint64_t storagePtr = pointerOf(storage);
    const uint64_t assemblerPtr = pointerOf(assembler);
    const auto inventoryOf = NativeHost::fn<PointerToIdFn>("NativeEntities_getStorageEntityInventoryPtr");
    const auto templateOf = NativeHost::fn<PointerToIdFn>("NativeEntities_getEntityTemplateId");
    const auto centre = NativeHost::fn<CentreFn>("NativeEntities_getEntityCenter");
    const auto slotCount = NativeHost::fn<SlotCountFn>("NativeEntities_getInventorySlotCount");
    const auto slotContents = NativeHost::fn<SlotContentsFn>("NativeEntities_getInventorySlotContents");
    const auto removeItem = NativeHost::fn<RemoveFn>("NativeEntities_tryRemoveItem");
    const auto pumpHasLiquid = NativeHost::fn<PointerAnswerFn>("NativeEntities_doesPumpHaveLiquid");
    const auto createQuery = NativeHost::fn<CreateQueryFn>("NativeEntities_createBuildableEntityQuadTreeQuery");
    const auto nextEntry = NativeHost::fn<NextEntryFn>("NativeEntities_getBuildableEntityQuadTreeNextEntry");
    const auto destroyQuery = NativeHost::fn<DestroyQueryFn>("NativeEntities_destroyBuildableEntityQuadTreeQuery");
    const auto populateBox = NativeHost::fn<PopulateBoxFn>("buildingManager_populateAABB");
    // The inventory pointer and the box pointer further down are taken while the storage stands,
    // and are used again on purpose after it is gone.
    const uint64_t inventoryPtr = inventoryOf(storagePtr);
    ASSERT_NE(inventoryPtr, 0u);
    ASSERT_GT(slotCount(inventoryPtr), 0);
    EXPECT_EQ(templateOf(assemblerPtr), host::templateId(host::TemplateKind::BuildableObject, "_base_assembler_i"));
    BuildableEntityGeneralData data;
    ASSERT_EQ(NativeHost::fn<GeneralDataFn>("buildingManager_getBuildableEntityGeneralData")(storage, &data), 1);
    const void* storageBox = data.box;
    // Empties the log here, so that the count at the end covers the refused calls alone and
    // nothing from the setup.
    NativeHost::clearLog();

    // Foreign: a building that is not what the export takes, memory of the host's own.
    const uint64_t hostMemory = reinterpret_cast<uint64_t>(&data);
    EXPECT_EQ(inventoryOf(assemblerPtr), 0u);
    EXPECT_FALSE(pumpHasLiquid(assemblerPtr));
    // The assembler's pointer names a real building, but this export takes inventories, so it is
    // refused as foreign too.
    EXPECT_EQ(slotCount(assemblerPtr), 0);
    EXPECT_EQ(templateOf(hostMemory), 0u);
    EXPECT_EQ(slotCount(hostMemory), 0);
    // Freed: a destroyed query, destroyed again and read.
    const int32_t boxAt[3] = {0, 190, 0};
    const int32_t boxSize[3] = {16, 20, 16};
    const uint64_t query = createQuery(boxAt, boxSize);
    ASSERT_NE(query, 0u);
    destroyQuery(query);
    // Destroying the query a second time is one refused call, and reading it afterwards is
    // another.
    destroyQuery(query);
    uint64_t entry = 99;
    EXPECT_FALSE(nextEntry(query, &entry));
    // Still 99: a destroyed query writes nothing, while a live one that has run out sets the
    // output to 0.
    EXPECT_EQ(entry, 99u);
    // Stale: the storage demolished, its pointers and its box kept.
    const auto demolish = NativeHost::fn<native::DemolishFn>("buildingManager_demolishBuildableWrapper");
    ASSERT_EQ(demolish(storage, EVENTS_PLAYER, 0, 0), 1);
    EXPECT_EQ(templateOf(storagePtr), 0u);
    EXPECT_EQ(inventoryOf(storagePtr), 0u);
    float xyz[3] = {-1.0f, -1.0f, -1.0f};
    centre(storagePtr, &xyz[0], &xyz[1], &xyz[2]);
    // The centre call has no return value, so the untouched coordinates are the sign that it was
    // refused.
    EXPECT_EQ(xyz[0], -1.0f);
    EXPECT_EQ(slotCount(inventoryPtr), 0);
    // The item id is a real one, so the refusal comes from the stale inventory pointer.
    EXPECT_FALSE(removeItem(host::templateId(host::TemplateKind::Item, "_base_xenoferrite_plates"), inventoryPtr));
    uint64_t item = 5;
    uint32_t count = 6;
    slotContents(inventoryPtr, 0, &item, &count);
    EXPECT_EQ(item, 5u);
    EXPECT_EQ(count, 6u);
    std::array<uint8_t, sizeof(AABB)> copied{};
    copied.fill(0xab);
    const std::array<uint8_t, sizeof(AABB)> untouched = copied;
    populateBox(storageBox, copied.data());
    EXPECT_EQ(copied, untouched);

    const std::vector<LogLine> log = NativeHost::takeLog();
    std::string errors;
    for (const LogLine& line : log) {
        // Keeps the lines of level 2 and ends each with a newline, so that counting newlines
        // counts errors. The joined text is also what a failing check prints.
        errors += line.level == 2 ? messageOf(line.text) + "\n" : "";
    }
    // One for each refused call above.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 14) << errors;
    NativeHost::cleanup();
}

}  // namespace
