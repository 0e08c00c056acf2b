// The factory stamper through its six exports, over two empty chunks of the sample game.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <string>
#include <vector>

#include "belts/AL_ProducerEntity.h"
#include "belts/AL_StartEntity.h"
#include "belts/LoaderEntity.h"
#include "buildings/BuildingManager.h"
#include "entities/BuildingOfKind.h"
#include "entities/StorageEntity.h"
#include "exports/CharacterExports.h"
#include "exports/ItemExports.h"
#include "exports/ToolExports.h"
#include "fluids/FluidBox.h"
#include "fluids/FluidBoxManager.h"
#include "fluids/IOFluidBox.h"
#include "foundation/StringHash.h"
#include "power/LvgGeneratorEntity.h"
#include "power/PoleGridManager.h"
#include "power/PowerLine.h"
#include "power/PowerPoleEntity.h"
#include "progression/WorldDecorEntity.h"
#include "support/LogCapture.h"
#include "support/SampleContentGame.h"
#include "support/TestChunks.h"
#include "templates/TemplateManager.h"

namespace {

// The identity quaternion, with w as the last component.
constexpr float STAMP_NO_TURN[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr int32_t STAMP_Y = 100;

class FactoryStamping : public SampleContentGame {
protected:
    // The two chunks cover x 0 to 63 and z 0 to 31, and the tests keep their stamps inside that
    // area. They hold no terrain, so buildings are stamped into the air at STAMP_Y.
    void SetUp() override {
        startSampleGame(9, [] {});
        insertTestChunk(0, 0);
        insertTestChunk(1, 0);
    }

    // Gives the id of the new entity, or 0 when the stamp is refused. The defaults fit plain
    // buildings: loaderInput matters for loaders, and partner names an existing pole to join.
    static uint64_t stamp(const char* identifier, std::array<int32_t, 3> at, uint8_t orientation = 0,
                          uint8_t loaderInput = 0, uint64_t partner = 0) {
        return FactoryStamper_stampTemplate(at.data(), orientation, STAMP_NO_TURN, host::buildingId(identifier), 0,
                                            loaderInput, partner);
    }
    static BuildableEntity* entity(uint64_t id) { return buildingManager->getEntityById(id); }
    static uint64_t item(const char* identifier) { return host::itemId(identifier); }
    static void makeLocalPlayer(uint64_t& inventory) {
        // Creates the character first and then names it as the client's by the same hash. The id
        // of its inventory comes back through the pointer, and the caller needs it to count what
        // the player receives.
        characterManager_createNew(caseInsensitiveStringHash("player"), "player", &inventory);
        characterManager_setClientCharacter(caseInsensitiveStringHash("player"));
    }
};

TEST_F(FactoryStamping, StampsLoadersByTheirFlagAndJoinsPolesThatTakeLines) {
    struct LoaderCase {
        uint8_t flag;
        uint8_t isInput;
    };
    // Only a flag of exactly 1 makes an input loader; 2 and 255 give an output loader just as 0
    // does.
    const LoaderCase loaders[] = {{0, 0}, {1, 1}, {2, 0}, {255, 0}};
    int32_t x = 2;
    for (const LoaderCase& c : loaders) {
        auto* loader = buildingOfKind<LoaderEntity>(entity(stamp("_base_loader_i", {x, STAMP_Y, 2}, 0, c.flag)));
        ASSERT_NE(loader, nullptr) << int{c.flag};
        EXPECT_EQ(loader->isInput, c.isInput) << int{c.flag};
        x += 2;
    }

    const uint64_t storage = stamp("_base_logistic_container_i", {2, STAMP_Y, 10});
    const uint64_t first = stamp("_base_power_pole_i", {4, STAMP_Y, 10});
    const uint64_t second = stamp("_base_power_pole_i", {8, STAMP_Y, 10}, 0, 0, first);
    // The partner here is a container and not a pole. The pole is still stamped, but gets no line.
    const uint64_t alone = stamp("_base_power_pole_i", {12, STAMP_Y, 10}, 0, 0, storage);
    // The plain auto return type copies the map. The pointer taken from the copy below stays good
    // after the copy is gone, because the line itself is not part of it.
    const auto linesOf = [](uint64_t pole) {
        return buildingOfKind<PowerPoleEntity>(entity(pole))->getPGM()->map_powerLines;
    };
    ASSERT_EQ(linesOf(second).size(), 1u);
    const PowerLine* line = linesOf(second).begin()->second;
    // The line runs from the partner to the new pole, in that order, and is marked as internal.
    EXPECT_TRUE(line->isInternalConnection);
    EXPECT_EQ(line->firstEnd, entity(first));
    EXPECT_EQ(line->secondEnd, entity(second));
    // The older pole reports one line as well, though the join was asked for by the second stamp
    // only.
    EXPECT_EQ(linesOf(first).size(), 1u);
    EXPECT_TRUE(linesOf(alone).empty());
    // The joining line is kept with the pole grid and does not appear in the building manager's
    // own map.
    EXPECT_EQ(buildingManager->map_powerLines.size(), 0u);
}

TEST_F(FactoryStamping, WorldDecorTakesYawZeroAndScaleOne) {
    auto* tree = buildingOfKind<WorldDecorEntity>(entity(stamp("_base_tree", {2, STAMP_Y, 2})));
    ASSERT_NE(tree, nullptr);
    // The scale's float bits fill the upper 32 bits and the yaw the lower ones. 1.0f is
    // 0x3F800000, so the whole value is 0x3F80000000000000, with zeros below for the yaw.
    EXPECT_EQ(tree->encodedRenderingData, uint64_t{std::bit_cast<uint32_t>(1.0f)} << 32);
}

// The return value tells whether the item was taken: 1 for yes, 0 for a refusal, a kind that takes
// none, or an unknown entity.
TEST_F(FactoryStamping, AddsOneItemToEachKindThatTakesIt) {
    const uint64_t ore = item("_base_ore_xenoferrite");
    const uint64_t belt = stamp("_base_conveyor_i", {2, STAMP_Y, 2});
    const uint64_t storage = stamp("_base_logistic_container_i", {4, STAMP_Y, 2});
    const uint64_t burner = stamp("_base_biomass_burner", {6, STAMP_Y, 2});
    const uint64_t station = stamp("_base_drone_ship_station_i", {8, STAMP_Y, 2});
    const uint64_t assembler = stamp("_base_assembler_i", {12, STAMP_Y, 2});
    EXPECT_EQ(FactoryStamper_addItem(belt, ore), 1);
    EXPECT_EQ(FactoryStamper_addItem(storage, ore), 1);
    EXPECT_EQ(buildingOfKind<StorageEntity>(entity(storage))->inventory.totalItemCount, 1);
    EXPECT_EQ(FactoryStamper_addItem(burner, item("_base_biomass")), 1);
    EXPECT_EQ(buildingOfKind<LvgGeneratorEntity>(entity(burner))->fuelManagerSolid.itemBuffer_fuel.itemCount, 1);
    // The same burner that has just taken biomass refuses ore, so the refusal comes from the item
    // and not from the building.
    EXPECT_EQ(FactoryStamper_addItem(burner, ore), 0);
    EXPECT_EQ(FactoryStamper_addItem(station, ore), 1);
    // None of the six kinds.
    EXPECT_EQ(FactoryStamper_addItem(assembler, ore), 0);
    // No entity has this id; the call must return 0 and not fail.
    EXPECT_EQ(FactoryStamper_addItem(999, ore), 0);

    // A producer takes its action's items into its first slot.
    const uint64_t producer = stamp("_base_al_producer", {16, STAMP_Y, 2});
    // The action has to be set before an item is offered, since it decides what the input slots
    // take.
    FactoryStamper_setAssemblyLineProducerActionTemplate(producer, caseInsensitiveStringHash("alpa__base_frame_weld"));
    auto* machine = buildingOfKind<AL_ProducerEntity>(entity(producer));
    ASSERT_NE(machine, nullptr);
    EXPECT_NE(machine->actionTemplate, nullptr);
    EXPECT_EQ(FactoryStamper_addItem(producer, item("_base_xenoferrite_plates")), 1);
    EXPECT_EQ(machine->itemBuffer_input[0].itemCount, 1);
}

TEST_F(FactoryStamping, AStartTakesKitsUpToItsSlotAndIsChargedEvenWhenFull) {
    const uint64_t id = stamp("_base_al_start", {2, STAMP_Y, 2});
    auto* start = buildingOfKind<AL_StartEntity>(entity(id));
    ASSERT_NE(start, nullptr);
    const uint64_t kit = item("_base_frame_kit");
    // Choosing the object also locks the slot to its kit, so kits can be added from here on.
    FactoryStamper_setAssemblyLineObjectTemplate(id, caseInsensitiveStringHash("alot__base_frame"));
    ASSERT_NE(start->configuredAlot, nullptr);
    EXPECT_EQ(start->itemBufferSlot.lockedTemplate, templateManager_getItemTemplate(kit));
    int32_t taken = 0;
    // The call comes first in the condition, so the round that ends the loop is the refused kit.
    // The limit of 100 keeps a slot that never fills from looping forever.
    while (FactoryStamper_addItem(id, kit) == 1 && taken < 100) {
        ++taken;
    }
    // One stack of kits.
    EXPECT_EQ(taken, 20);
    // The charge is set to 0 while the slot is full. The next kit is refused, yet the start ends
    // up with the energy for one item, so charging does not depend on the kit being taken.
    start->preChargedPower_kj = 0;
    EXPECT_EQ(FactoryStamper_addItem(id, kit), 0);
    EXPECT_EQ(start->preChargedPower_kj, start->energyPerItem());
    EXPECT_GT(start->energyPerItem(), 0);

    // An unknown object template clears the start and closes its slot to players, emptied.
    LogCapture log;
    // The start still holds 20 kits and a lock when the unknown id arrives, so the checks below
    // see both being removed.
    FactoryStamper_setAssemblyLineObjectTemplate(id, 6);
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"Could not find assembly line object template with id: 6"}));
    EXPECT_EQ(start->configuredAlot, nullptr);
    EXPECT_EQ(start->itemBufferSlot.lockedTemplate, nullptr);
    EXPECT_EQ(start->itemBufferSlot.flags, 131);
    EXPECT_EQ(start->itemBufferSlot.itemCount, 0);
}

TEST_F(FactoryStamping, FillsTheFreeRoomOfTheFirstBoxes) {
    const uint64_t water = host::templateId(host::TemplateKind::Element, "_base_water");
    const uint64_t tank = stamp("_base_tank_i", {2, STAMP_Y, 2});
    const uint64_t pump = stamp("_base_pump_i", {6, STAMP_Y, 2});
    FluidBox* tankBox = entity(tank)->fbm.get()->getFluidBox(0);
    // Starting with 500 litres shows that the export adds only what is missing. Filling by the
    // full capacity would try to put in 500 too much.
    tankBox->addContent(templateManager_getElementTemplate(water), 500.0f);
    FactoryStamper_fillWithElement(tank, water);
    EXPECT_EQ(tankBox->content_l, tankBox->capacity_l);
    // A full box takes nothing.
    FactoryStamper_fillWithElement(tank, water);
    EXPECT_EQ(tankBox->content_l, tankBox->capacity_l);
    // An IO box takes only the element of its filter.
    FluidBoxManager* pumpBoxes = entity(pump)->fbm.get();
    // The pump's box has no filter yet, so the water is refused and the content stays at exactly
    // 0.
    FactoryStamper_fillWithElement(pump, water);
    EXPECT_EQ(pumpBoxes->getIOFluidBox(0)->content_l, 0.0f);
    pumpBoxes->getIOFluidBox(0)->filter.setFilter(templateManager_getElementTemplate(water), true);
    FactoryStamper_fillWithElement(pump, water);
    EXPECT_EQ(pumpBoxes->getIOFluidBox(0)->content_l, pumpBoxes->getIOFluidBox(0)->capacity_l);
    // Only the first box is filled; the second stays empty even on the call that succeeds.
    EXPECT_EQ(pumpBoxes->getIOFluidBox(1)->content_l, 0.0f);
    // A building without fluid boxes is left alone.
    FactoryStamper_fillWithElement(stamp("_base_conveyor_i", {10, STAMP_Y, 2}), water);
}

TEST_F(FactoryStamping, DestroysIntoTheLocalPlayersInventory) {
    const uint64_t storage = stamp("_base_logistic_container_i", {2, STAMP_Y, 2});
    for (int i = 0; i < 3; ++i) {
        FactoryStamper_addItem(storage, item("_base_ore_xenoferrite"));
    }
    LogCapture log;
    // No character exists yet, so there is nowhere to put the items. The assert is logged and the
    // call returns before anything is removed, which lets the same container be destroyed again
    // below.
    FactoryStamper_destroyEntity(storage);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"quor_assert failed: character != nullptr"}));
    EXPECT_NE(entity(storage), nullptr);
    uint64_t inventory = 0;
    makeLocalPlayer(inventory);
    FactoryStamper_destroyEntity(storage);
    EXPECT_EQ(entity(storage), nullptr);
    // The player gets the 3 ore from inside the container and also the container itself as 1 item.
    EXPECT_EQ(inventoryManager_countByItemTemplateById(inventory, item("_base_ore_xenoferrite"), 0), 3u);
    EXPECT_EQ(inventoryManager_countByItemTemplateById(inventory, item("_base_logistic_container_i"), 0), 1u);
}

TEST_F(FactoryStamping, RefusesWhatItCannotStampAndLogsUnknownIds) {
    const std::array<int32_t, 3> at = {2, STAMP_Y, 2};
    const uint64_t assembler = host::buildingId("_base_assembler_i");
    struct Case {
        const char* name;
        std::array<int32_t, 3> position;
        // The pointer handed to the export is kept apart from the position, so that a case can
        // pass null. It points at the arrays declared in this test, which outlive the cases.
        const int32_t* positionPointer;
        const float* rotation;
        uint64_t tmpl;
        std::string message;
    };
    const std::array<int32_t, 3> unloaded = {1000, STAMP_Y, 1000};
    const std::array<int32_t, 3> below = {2, -1, 2};
    // One block too high for the assembler: from 253 its box fills 253 to 255, the last block of
    // the world, while from 254 it would reach 256.
    const std::array<int32_t, 3> top = {2, 254, 2};
    const Case cases[] = {
        {"unloaded column", unloaded, unloaded.data(), STAMP_NO_TURN, assembler,
         "Could not find chunk for position: (1000, 1000) (level 1)"},
        {"below the world", below, below.data(), STAMP_NO_TURN, assembler,
         "FactoryStamper_stampTemplate: position outside the world height"},
        {"above the world", top, top.data(), STAMP_NO_TURN, assembler,
         "FactoryStamper_stampTemplate: position outside the world height"},
        {"no position", at, nullptr, STAMP_NO_TURN, assembler, "FactoryStamper_stampTemplate: null argument pointer"},
        {"no rotation", at, at.data(), nullptr, assembler, "FactoryStamper_stampTemplate: null argument pointer"},
        {"unknown template", at, at.data(), STAMP_NO_TURN, 4711,
         "templateManager_getBuildableObjectTemplate: could not get bot 4711 (level 1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before each stamp, so a building left behind by a refused call is noticed.
        const size_t buildings = buildingManager->map_buildableEntities.size();
        LogCapture log;
        EXPECT_EQ(FactoryStamper_stampTemplate(c.positionPointer, 0, c.rotation, c.tmpl, 0, 0, 0), 0u);
        // Exactly one message for each refusal: the call stops at the first problem it finds.
        EXPECT_EQ(log.messages(), (std::vector<std::string>{c.message}));
        EXPECT_EQ(buildingManager->map_buildableEntities.size(), buildings);
    }
    // A box that reaches exactly the top of the world stands.
    const std::array<int32_t, 3> highest = {2, 253, 2};
    EXPECT_NE(FactoryStamper_stampTemplate(highest.data(), 0, STAMP_NO_TURN, assembler, 0, 0, 0), 0u);

    const uint64_t producer = stamp("_base_al_producer", {8, STAMP_Y, 2});
    FactoryStamper_setAssemblyLineProducerActionTemplate(producer, caseInsensitiveStringHash("alpa__base_frame_weld"));
    LogCapture log;
    // The producer has an action at this point, so the 0 comes from the unknown item id and not
    // from missing slots.
    EXPECT_EQ(FactoryStamper_addItem(producer, 5), 0);
    FactoryStamper_setAssemblyLineProducerActionTemplate(producer, 7);
    // The tank is a building that takes fluids, so the unknown element is the one thing wrong. The
    // stamp itself adds nothing to the log.
    FactoryStamper_fillWithElement(stamp("_base_tank_i", {12, STAMP_Y, 2}), 8);
    // There is no local player in this test either, yet only the entity assert is logged, so the
    // entity is checked before the character.
    FactoryStamper_destroyEntity(12345);
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"Could not find item template with id: 5",
                                        "Could not find assembly line producer action template with id: 7",
                                        "quor_assert failed: elementTemplate != nullptr",
                                        "quor_assert failed: entity != nullptr"}));
    // The unknown action clears the producer's.
    EXPECT_EQ(buildingOfKind<AL_ProducerEntity>(entity(producer))->actionTemplate, nullptr);
}

}  // namespace
