// Buildable object templates: the 46 registration arguments, the size assertion, the
// pipe-loader override, the running indices and the completing exports.
#include <cstring>

#include "templates/TemplateTestSupport.h"

namespace {

using namespace templatetest;
using BuildableObjectTemplateTest = RegistryTest;

// Makes a single call with all 46 arguments and reads them back through the lookup by id.
// Neighbouring numbers differ, such as 24, 2 and 6 for typeCode, simulationType and
// sleepStateMask, so a value that slips into the next field fails its check.
TEST_F(BuildableObjectTemplateTest, RegistrationStoresEveryArgument) {
    // Item 7 has to exist before the building is registered, because the building looks its item
    // up during registration and keeps a null pointer if the id is unknown at that moment.
    registerItem(7, "placer", 0);
    const int32_t size[3] = {3, 4, 5};
    const int32_t pole[3] = {1, 2, 3};
    templateManager_registerBuildableObjectTemplate(
        100, "_base_machine", 200, "Machine", 7, 24, 2, 6, 1, size, 1, 1, 3, 1, 1, 1, 1, 1, -25000, 1, 4, 1, 12, pole,
        5, 1, 0x3, 0xF, 0, 0, 1, 2, 1, 1, 1, 9, 0, 17, 3, 2, 1, 2, 10, 20, 30, 12);
    const BuildableObjectTemplate* bot = templateManager_getBuildableObjectTemplate(100);
    // A fatal check, since the lines below read through the pointer and would crash on null if the
    // registration had been refused.
    ASSERT_NE(bot, nullptr);
    EXPECT_EQ(bot->identifier, "_base_machine");
    EXPECT_EQ(bot->secondaryId, 200u);
    EXPECT_EQ(bot->name, "Machine");
    EXPECT_EQ(bot->itemTemplate, templateManager_getItemTemplate(7));
    EXPECT_EQ(bot->typeCode, 24);
    EXPECT_EQ(bot->simulationType, 2);
    EXPECT_EQ(bot->sleepStateMask, 6);
    EXPECT_TRUE(bot->startsAwake);
    EXPECT_EQ(bot->size, (Int3{3, 4, 5}));
    EXPECT_TRUE(bot->needsFoundation);
    EXPECT_TRUE(bot->meshingFlag);
    EXPECT_EQ(bot->foundationSide, 3);
    EXPECT_TRUE(bot->isSuperBuilding);
    EXPECT_TRUE(bot->destructibleByDynamite);
    EXPECT_TRUE(bot->leavesDebris);
    EXPECT_TRUE(bot->canBeRotatedAroundXAxis);
    EXPECT_EQ(bot->powerRole, 1);
    EXPECT_EQ(bot->energyDemand_kjPerTick_fpm, -25000);
    EXPECT_TRUE(bot->hasEnergyGridManager);
    EXPECT_EQ(bot->producerPriorityIdx, 4);
    EXPECT_TRUE(bot->hasPoleGridManager);
    EXPECT_EQ(bot->powerLineRange, 12);
    EXPECT_EQ(bot->poleConnectionOffset, (Int3{1, 2, 3}));
    EXPECT_EQ(bot->maxPowerLineConnections, 5);
    EXPECT_EQ(bot->reservedPowerLineConnections, 1);
    EXPECT_EQ(bot->poleCategory, 0x3u);
    EXPECT_EQ(bot->poleAcceptedCategories, 0xFu);
    // The argument behind this field is 0, yet the field is true: the loader interface byte is
    // stored inverted. The 0 right after it is the pipe loader argument, which is stored as false.
    EXPECT_TRUE(bot->hasLoaderInterface);
    EXPECT_FALSE(bot->supportsPipeLoaders);
    EXPECT_TRUE(bot->hasFuelManagerSolid);
    EXPECT_EQ(bot->loaderHeight, 2);
    EXPECT_TRUE(bot->hasLightInterface);
    EXPECT_TRUE(bot->hasIntraBuildingWalkways);
    EXPECT_TRUE(bot->shownOnMap);
    EXPECT_EQ(bot->mapColourIndex, 9);
    EXPECT_FALSE(bot->isNotIndexed);
    EXPECT_EQ(bot->runningIdx_all, 17);
    EXPECT_EQ(bot->_runningTypeIdx_energyProducer, 3);
    EXPECT_EQ(bot->transformerIdx, 2);
    EXPECT_TRUE(bot->hasAdjacentWalkwayOverrides);
    EXPECT_EQ(bot->powerType, 2);
    EXPECT_EQ(bot->defaultObjectColor, (std::array<uint8_t, 3>{10, 20, 30}));
    EXPECT_EQ(bot->trackingId, 12);
    // Neither flag is an argument of the registration. The elemental fuel flag is raised by a
    // later call to templateManager_bot_enableFuelManagerElemental, so it has to be false at this
    // point.
    EXPECT_FALSE(bot->isModularBuilding);
    EXPECT_FALSE(bot->hasFuelManagerElemental);

    // Besides the map by id, the registration files the template in lookup tables under its
    // running indices: 17 in the table of all buildings and 3 in the table of energy producers.
    EXPECT_EQ(registry().buildableObjectTemplatesByRunningIdx[17], bot);
    EXPECT_EQ(registry().energyProducerTemplatesByIdx[3], bot);
    EXPECT_EQ(registry().maxEnergyProducerIdx, 3);
    // The power role decides which table is filled. Role 1 goes to the energy producers, so the
    // transformer index 2 is kept on the template while slot 2 of the transformer table stays
    // null.
    EXPECT_EQ(registry().transformerTemplatesByIdx[2], nullptr);
    EXPECT_TRUE(log.lines.empty());
}

// The item pointer is resolved once, while the building is being registered. Item 7 arrives
// afterwards and the pointer stays null, so items have to be registered before the buildings that
// use them. The unknown id is not reported in the log either.
TEST_F(BuildableObjectTemplateTest, ItemIsResolvedAtRegistration) {
    registerBot({.id = 1, .identifier = "early", .itemTemplateId = 7});
    registerItem(7, "late", 0);
    EXPECT_EQ(templateManager_getBuildableObjectTemplate(1)->itemTemplate, nullptr);
    EXPECT_TRUE(log.lines.empty());
}

// With power role 2 the template goes into the transformer table at transformerIdx 15 and not at
// its general index 4. The highest transformer index rises to 15 with it, and the energy producer
// table gets no entry in slot 0.
TEST_F(BuildableObjectTemplateTest, TransformersAreIndexedByTheirOwnIndex) {
    registerBot({.id = 1, .identifier = "t", .powerRole = 2, .runningIdx_all = 4, .transformerIdx = 15});
    EXPECT_EQ(registry().transformerTemplatesByIdx[15], templateManager_getBuildableObjectTemplate(1));
    EXPECT_EQ(registry().maxTransformerIdx, 15);
    EXPECT_EQ(registry().energyProducerTemplatesByIdx[0], nullptr);
}

// A zero byte means that the building has a loader interface and a nonzero byte means that it has
// none. Just the low byte counts: 0x100 has a low byte of 0 and therefore gives true, while 1 and
// 2 give false.
TEST_F(BuildableObjectTemplateTest, LoaderInterfaceByteIsInverted) {
    struct Case {
        uint32_t byte;
        bool expected;
    };
    uint64_t id = 0;
    for (Case c : {Case{0, true}, Case{1, false}, Case{2, false}, Case{0x100, true}}) {
        // Each case registers under a fresh id, 1 to 4, so the lookup on the next line reads the
        // template of this case and not one left by an earlier round.
        registerBot({.id = ++id, .identifier = "b", .loaderInterfaceByte = c.byte});
        EXPECT_EQ(templateManager_getBuildableObjectTemplate(id)->hasLoaderInterface, c.expected) << c.byte;
    }
}

// Asking for pipe loader support with the value 1 is answered with one message, and the stored
// flag is false all the same. The value 2 does not trigger the message, so the log stays empty for
// the second building.
TEST_F(BuildableObjectTemplateTest, PipeLoaderSupportIsAlwaysOverridden) {
    registerBot({.id = 1, .identifier = "_base_pipe_loader", .supportsPipeLoaders = 1});
    EXPECT_EQ(log.count("overriding pipeloader support to prevent crashing: _base_pipe_loader", 0), 1u);
    EXPECT_FALSE(templateManager_getBuildableObjectTemplate(1)->supportsPipeLoaders);
    // Without this the message of the first registration would still be in the log and the check
    // for an empty log would fail.
    log.lines.clear();
    registerBot({.id = 2, .identifier = "other", .supportsPipeLoaders = 2});
    EXPECT_TRUE(log.lines.empty());
}

// The upper bound is inclusive: 32 cells along x and z still pass, and a height of 256 passes with
// them. The next test goes one cell further on each horizontal axis.
TEST_F(BuildableObjectTemplateTest, TheLargestSizeAChunkHoldsRegisters) {
    registerBot({.id = 1, .identifier = "big", .size = {32, 256, 32}});
    ASSERT_NE(templateManager_getBuildableObjectTemplate(1), nullptr);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(BuildableObjectTemplateTest, ABuildingWiderThanAChunkIsLoggedAndRefused) {
    // The two sizes exceed the limit on one axis at a time, 33 along x and then 33 along z, so a
    // check that covers just one of the axes fails here.
    for (std::array<int32_t, 3> size : {std::array<int32_t, 3>{33, 1, 1}, std::array<int32_t, 3>{1, 1, 33}}) {
        // The whole log is compared below, so the message of the first round has to go. Id 1 can
        // serve both rounds because the refused building leaves nothing behind under it.
        log.lines.clear();
        registerBot({.id = 1, .identifier = "wide", .size = size});
        EXPECT_EQ(log.messages(),
                  std::vector<std::string>{"quor_assert failed: size.x <= CHUNKSIZE_XZ && size.z <= CHUNKSIZE_XZ"});
        EXPECT_EQ(templateManager_getBuildableObjectTemplate(1), nullptr);
    }
}

// Fills the lists of a registered building through the exports that run after its registration.
// Each list is checked for its length first, because indexing an empty vector is undefined
// behaviour.
TEST_F(BuildableObjectTemplateTest, CompletingExportsAppendInCallOrder) {
    registerBot({.id = 1, .identifier = "b"});
    const int32_t box[6] = {1, 2, 3, 4, 5, 6};
    const int32_t cell[3] = {-1, 0, 7};
    templateManager_bot_registerAdditionalAABB(1, box);
    templateManager_bot_registerBlockedLoaderPosition(1, cell);
    // The emitter is passed as 16 raw bytes: three 32-bit coordinates in bytes 0 to 11, the light
    // value in byte 12, the always-on flag in byte 13 and two further bytes. Those last two get
    // 0xAA and 0xBB so that the memcmp below shows whether they are copied too.
    uint8_t emitter[16];
    const int32_t xyz[3] = {2, -3, 4};
    std::memcpy(emitter, xyz, sizeof(xyz));
    emitter[12] = 15;
    emitter[13] = 1;
    emitter[14] = 0xAA;
    emitter[15] = 0xBB;
    templateManager_bot_registerLightEmitter(1, emitter);
    templateManager_bot_registerIntraBuildingWalkwayData(1, 5, cell, 0x1FF, 0x102);
    templateManager_bot_registerAdjacentWalkwayOverrides(1, -5, box, 3, 4);
    // The argument is wider than the stored byte, so 0x203 is kept as 0x03. The second call adds
    // 0x01 behind it, which shows that entries stay in call order.
    templateManager_bot_addItemBufferMapEntry(1, 0x203);
    templateManager_bot_addItemBufferMapEntry(1, 1);

    const BuildableObjectTemplate* bot = templateManager_getBuildableObjectTemplate(1);
    ASSERT_EQ(bot->vec_additionalAABBs.size(), 1u);
    EXPECT_EQ(bot->vec_additionalAABBs[0].offset, (Int3{1, 2, 3}));
    EXPECT_EQ(bot->vec_additionalAABBs[0].size, (Int3{4, 5, 6}));
    ASSERT_EQ(bot->vec_blockedLoaderPositions.size(), 1u);
    EXPECT_EQ(bot->vec_blockedLoaderPositions[0], (Int3{-1, 0, 7}));
    ASSERT_EQ(bot->vec_lightEmitters.size(), 1u);
    EXPECT_EQ(std::memcmp(&bot->vec_lightEmitters[0], emitter, 16), 0);
    EXPECT_EQ(bot->vec_lightEmitters[0].y, -3);
    EXPECT_EQ(bot->vec_lightEmitters[0].lightValue, 15);
    EXPECT_EQ(bot->vec_lightEmitters[0].alwaysOn, 1);
    ASSERT_EQ(bot->vec_intraBuildingWalkwayData.size(), 1u);
    EXPECT_EQ(bot->vec_intraBuildingWalkwayData[0].value, 5);
    EXPECT_EQ(bot->vec_intraBuildingWalkwayData[0].position, (Int3{-1, 0, 7}));
    EXPECT_EQ(bot->vec_intraBuildingWalkwayData[0].flags, 0xFF);  // low bytes only
    EXPECT_EQ(bot->vec_intraBuildingWalkwayData[0].flags2, 0x02);
    ASSERT_EQ(bot->vec_adjacentWalkwayOverrides.size(), 1u);
    EXPECT_EQ(bot->vec_adjacentWalkwayOverrides[0].value, -5);
    EXPECT_EQ(bot->vec_itemBufferMap, (std::vector<uint8_t>{0x03, 0x01}));
    EXPECT_TRUE(log.lines.empty());
}

// Covers the three outcomes for the element id: 0 for no fixed element, a registered id, and an id
// that nothing is registered under.
TEST_F(BuildableObjectTemplateTest, ElementalFuelManagerNamesItsElement) {
    registerElement(9, "gas");
    registerBot({.id = 1, .identifier = "any_fuel"});
    registerBot({.id = 2, .identifier = "fixed_fuel"});
    registerBot({.id = 3, .identifier = "missing_fuel"});

    // Element id 0 means that no fixed element is wanted. The pointer stays null and nothing is
    // logged, unlike the unknown id 10 below.
    templateManager_bot_enableFuelManagerElemental(1, 0x5, 0);
    EXPECT_TRUE(log.lines.empty());
    templateManager_bot_enableFuelManagerElemental(2, 0x1, 9);
    EXPECT_TRUE(log.lines.empty());
    templateManager_bot_enableFuelManagerElemental(3, 0x1, 10);
    EXPECT_EQ(log.count("templateManager_bot_enableFuelManagerElemental: missing element template!", 2), 1u);

    const BuildableObjectTemplate* any = templateManager_getBuildableObjectTemplate(1);
    EXPECT_TRUE(any->hasFuelManagerElemental);
    EXPECT_EQ(any->fuelCategoryMask, 0x5);
    EXPECT_EQ(any->fixedFuelElement, nullptr);
    EXPECT_EQ(templateManager_getBuildableObjectTemplate(2)->fixedFuelElement, templateManager_getElementTemplate(9));
    // An unknown element does not undo the call: the fuel manager is enabled anyway and just the
    // fixed element stays null. Code that reads the template therefore can't tell this case from
    // id 0.
    const BuildableObjectTemplate* missing = templateManager_getBuildableObjectTemplate(3);
    EXPECT_TRUE(missing->hasFuelManagerElemental);
    EXPECT_EQ(missing->fixedFuelElement, nullptr);
}

}  // namespace
