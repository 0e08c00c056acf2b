// The host's events on single buildings, its reads through native pointers and handles,
// the settings and statistics, the simple building classes and the power-line tool's
// curve, as the host calls them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "buildings/BuildingManager.h"
#include "entities/BuildingPartEntity.h"
#include "entities/GeologicalScannerEntity.h"
#include "entities/ManagedGenericEntity.h"
#include "entities/StorageEntity.h"
#include "exports/BuildingManagerExports.h"
#include "exports/EntityExports.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "power/PowerLineTool.h"
#include "support/LogCapture.h"
#include "tests/entities/EntityTestSupport.h"

namespace {

constexpr uint64_t EVENTS_PLAYER = 0x6001;
const float EVENTS_NO_ROTATION[4] = {0.0f, 0.0f, 0.0f, 1.0f};

std::vector<int32_t>& eventsPlayerMessages() {
    static std::vector<int32_t> codes;
    return codes;
}

bool eventsLogHas(const LogCapture& log, const std::string& text) {
    for (const std::string& line : log.messages()) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

class BuildingEventExports : public EntityWorld {
protected:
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
        managedCallbacks.errorMessage = nullptr;
        EntityWorld::TearDown();
    }

    BuildableObjectTemplate& building(uint64_t id, const char* identifier, int32_t typeCode, const Int3& size) {
        BuildableObjectTemplate& tmpl = addTemplate(id, identifier);
        tmpl.typeCode = typeCode;
        tmpl.size = size;
        tmpl.itemTemplate = refund;
        return tmpl;
    }

    static uint64_t place(const BuildableObjectTemplate& tmpl, Int3 p) {
        const int32_t position[3] = {p.x, p.y, p.z};
        return buildingManager_constructBuildableWrapper(position, tmpl.id, 0, 0, EVENTS_NO_ROTATION, 0, 0, 0, 0,
                                                         0);
    }

    ItemTemplate* refund = nullptr;
    BuildableObjectTemplate* generic = nullptr;
    BuildableObjectTemplate* storage = nullptr;
};

TEST(PowerLineSpline, CurveAndCellsFollowTheAnchors) {
    PowerLineSpline shortLine;
    ASSERT_TRUE(powerLine_buildSpline(Int3{0, 10, 0}, Int3{3, 10, 0}, shortLine));
    ASSERT_EQ(shortLine.vec_points.size(), 7u);
    EXPECT_NEAR(shortLine.vec_points[3].y, 10.125f, 1e-3f);
    EXPECT_EQ(shortLine.vec_points.back(), (Float3{3.5f, 10.5f, 0.5f}));
    EXPECT_EQ(shortLine.vec_blockPositions,
              (std::vector<Int3>{{0, 10, 0}, {1, 10, 0}, {2, 10, 0}, {3, 10, 0}}));

    PowerLineSpline longLine;
    ASSERT_TRUE(powerLine_buildSpline(Int3{0, 10, 0}, Int3{10, 10, 0}, longLine));
    ASSERT_EQ(longLine.vec_points.size(), 21u);
    float lowest = 100.0f;
    for (const Float3& point : longLine.vec_points) {
        lowest = std::min(lowest, point.y);
    }
    EXPECT_NEAR(lowest, 9.62f, 0.01f);
    std::vector<Int3> expected = {{0, 10, 0}, {1, 10, 0}};
    for (int32_t x = 1; x <= 9; ++x) {
        expected.push_back({x, 9, 0});
    }
    expected.push_back({9, 10, 0});
    expected.push_back({10, 10, 0});
    EXPECT_EQ(longLine.vec_blockPositions, expected);

    PowerLineSpline touching;
    ASSERT_TRUE(powerLine_buildSpline(Float3{0.0f, 10.0f, 0.0f}, Float3{0.2f, 10.0f, 0.0f}, touching));
    EXPECT_EQ(touching.vec_points.size(), 1u);
    EXPECT_EQ(touching.vec_blockPositions, (std::vector<Int3>{{0, 10, 0}}));
}

TEST_F(BuildingEventExports, EventsActOnOneBuilding) {
    const uint64_t id = place(*generic, {4, 20, 4});
    ASSERT_NE(id, 0u);
    BuildableEntity* entity = buildingManager->getEntityById(id);
    entity->setEnabled(false);
    toggleBuildableEntity_processEvent(id);
    EXPECT_EQ(entity->isEnabled, 1);

    {
        LogCapture log;
        generic->isModularBuilding = true;
        toggleBuildableEntity_processEvent(id);
        generic->isModularBuilding = false;
        EXPECT_TRUE(eventsLogHas(log, "called for modular buildings, this is incorrect!"));
        EXPECT_EQ(entity->isEnabled, 0);
    }

    uint64_t filter = 77;
    {
        LogCapture log;
        EXPECT_TRUE(buildableEntity_getFilterTemplate(id, 7, &filter, 0));
        EXPECT_EQ(filter, 77u);
        EXPECT_FALSE(buildableEntity_getFilterTemplate(id, 0, &filter, 0));
        EXPECT_FALSE(buildableEntity_getFilterTemplate(id, 0, &filter, -1));
    }

    eastChunk->isVisible = 1;
    generic->defaultObjectColor = {10, 20, 30};
    takeEvents();
    buildableEntity_setObjectColor(id, 200, 201, 202, 1);
    const std::vector<PollingEvent> events = takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].get<uint64_t>(8), GameObjectUpdate::OBJECT_COLOR);
    uint8_t rgb[3] = {};
    buildableEntity_getObjectColor(id, &rgb[0], &rgb[1], &rgb[2]);
    EXPECT_EQ((std::array<uint8_t, 3>{rgb[0], rgb[1], rgb[2]}), (std::array<uint8_t, 3>{10, 20, 30}));
    eastChunk->isVisible = 0;
}

TEST_F(BuildingEventExports, QueriesAndSettings) {
    const uint64_t first = place(*generic, {4, 20, 4});
    const uint64_t second = place(*generic, {6, 20, 4});
    ASSERT_NE(second, 0u);

    const int32_t emptyAt[3] = {20, 20, 20};
    const int32_t one[3] = {1, 1, 1};
    const uint64_t empty = NativeEntities_createBuildableEntityQuadTreeQuery(emptyAt, one);
    uint64_t found = 99;
    EXPECT_FALSE(NativeEntities_getBuildableEntityQuadTreeNextEntry(empty, &found));
    EXPECT_EQ(found, 0u);
    NativeEntities_destroyBuildableEntityQuadTreeQuery(empty);

    const int32_t wideAt[3] = {0, 0, 0};
    const int32_t wide[3] = {10, 40, 10};
    const uint64_t both = NativeEntities_createBuildableEntityQuadTreeQuery(wideAt, wide);
    std::vector<uint64_t> ids;
    while (NativeEntities_getBuildableEntityQuadTreeNextEntry(both, &found)) {
        ids.push_back(found);
    }
    EXPECT_EQ(ids, (std::vector<uint64_t>{first, second}));
    NativeEntities_destroyBuildableEntityQuadTreeQuery(both);

    {
        LogCapture log;
        const int32_t negative[3] = {1, -1, 1};
        EXPECT_EQ(NativeEntities_createBuildableEntityQuadTreeQuery(wideAt, negative), 0u);
        EXPECT_FALSE(NativeEntities_getBuildableEntityQuadTreeNextEntry(both, &found));
        NativeEntities_destroyBuildableEntityQuadTreeQuery(both);
        BuildableEntity* entity = buildingManager->getEntityById(first);
        EXPECT_EQ(NativeEntities_getEntityTemplateId(reinterpret_cast<uint64_t>(entity)), generic->id);
        EXPECT_EQ(NativeEntities_getEntityTemplateId(reinterpret_cast<uint64_t>(entity) + 8), 0u);
        EXPECT_EQ(log.messages().size(), 4u);
    }

    uint64_t buildings = 0;
    uint64_t parts = 7;
    int32_t counters[20];
    std::fill(std::begin(counters), std::end(counters), -1);
    buildingManager_populateBuildingStats(&buildings, &parts, counters, 4);
    EXPECT_EQ(buildings, 2u);
    EXPECT_EQ(parts, 0u);
    EXPECT_EQ(counters[4], -1);
    buildingManager_populateBuildingStats(&buildings, &parts, counters, 20);
    EXPECT_NE(counters[15], -1);
    EXPECT_EQ(counters[16], -1);

    buildingManager_setAutoResearchState(2);
    EXPECT_EQ(buildingManager_getAutoResearchState(), 0);
    buildingManager_setAutoResearchState(1);
    EXPECT_EQ(buildingManager_getAutoResearchState(), 1);
    buildingManager_setAutoResearchState(0);

    EXPECT_EQ(buildingManager_getCharacterSpawnHeigthForXZ(4, 4), 22);
}

TEST_F(BuildingEventExports, SimpleClassesKeepTheirRules) {
    BuildableObjectTemplate& part = building(7610, "bot_events_part", BuildableTypeCode::BUILDING_PART, {1, 1, 1});
    {
        LogCapture log;
        part.buildingPartBlockType = 12;
        EXPECT_EQ(place(part, {8, 20, 8}), 0u);
        EXPECT_TRUE(eventsLogHas(log, BuildingPartEntity::BLOCK_TYPE_ASSERT));
    }
    part.buildingPartBlockType = 140;
    const uint64_t partId = place(part, {8, 20, 8});
    ASSERT_NE(partId, 0u);
    auto* placed = static_cast<BuildingPartEntity*>(buildingManager->getEntityById(partId));
    EXPECT_EQ(eastChunk->map_buildingParts.at(placed->blockIdx), placed);
    placed->flags = 1;
    Character* player = characterManager->findCharacter(EVENTS_PLAYER);
    EXPECT_FALSE(placed->validateCustomDemolitionConditions(player, nullptr, true));
    EXPECT_EQ(eventsPlayerMessages(), (std::vector<int32_t>{3003}));

    BuildableObjectTemplate& strut = building(7611, "bot_events_strut", BuildableTypeCode::MANAGED_GENERIC, {1, 1, 1});
    auto* managed = static_cast<ManagedGenericEntity*>(buildingManager->getEntityById(place(strut, {10, 20, 8})));
    ASSERT_NE(managed, nullptr);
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
    const uint64_t before = box->calculateHash_entitySpecific();
    EXPECT_EQ(box->calculateHash_entitySpecific(), before);
    box->inventory._addItemAtAnyPosition(refund, 3);
    box->inventory.markModified();
    EXPECT_NE(box->calculateHash_entitySpecific(), before);
    const uint64_t inventoryPtr = reinterpret_cast<uint64_t>(&box->inventory);
    uint64_t slotItem = 0;
    uint32_t slotCount = 0;
    NativeEntities_getInventorySlotContents(inventoryPtr, 0, &slotItem, &slotCount);
    EXPECT_EQ(slotItem, refund->id);
    EXPECT_EQ(slotCount, 3u);
    {
        LogCapture log;
        slotCount = 42;
        NativeEntities_getInventorySlotContents(inventoryPtr, 4, &slotItem, &slotCount);
        EXPECT_EQ(slotCount, 42u);
        EXPECT_TRUE(eventsLogHas(log, "slotIdx < (int)inventory->slotCount"));
    }
    EXPECT_TRUE(NativeEntities_tryRemoveItem(refund->id, inventoryPtr));
    EXPECT_EQ(NativeEntities_getInventorySlotCount(inventoryPtr), 4);
}

TEST_F(BuildingEventExports, PowerLinePreviewRefusesOutsidePoints) {
    LogCapture log;
    PowerLineSpline spline;
    EXPECT_FALSE(powerLine_buildSpline(Float3{NAN, 0.0f, 0.0f}, Float3{1.0f, 0.0f, 0.0f}, spline));
    EXPECT_FALSE(powerLine_buildSpline(Int3{0, 0, 0}, Int3{40000, 0, 0}, spline));
    EXPECT_TRUE(spline.vec_points.empty());
    float points[3 * 8] = {};
    int32_t count = -5;
    const float a[3] = {0.0f, 10.0f, 0.0f};
    const float b[3] = {3.0f, 10.0f, 0.0f};
    EXPECT_EQ(buildingManager_powerlineHandheld_generateSplinePreview(a, b, points, 6, &count), 0);
    EXPECT_EQ(count, -5);
    EXPECT_EQ(buildingManager_powerlineHandheld_generateSplinePreview(a, b, points, 8, &count), 1);
    EXPECT_EQ(count, 7);
}

}  // namespace
