// Modular-building data and the building components' templates: what each export
// stores, the indices it answers, and the checks on limits, connections and indices.
#include "exports/TemplateExports.h"
#include "templates/TemplateTestSupport.h"

namespace {

using namespace templatetest;

// Drives the modular-building, conveyor, strut and fluid-box exports against one registered
// building and reads the results back through the registry. The fixture registers an element and a
// building, then the tests call exports with the building's id, follow the answered indices into
// nested vectors and compare fields and captured log lines. Parents come before children: a node
// before its entries, an entry before its position data, a fluid box before its connectors. The
// log is cleared at the end of setup, so line counts cover just the calls a test makes itself.
class ModularBuildingTemplateTest : public RegistryTest {
protected:
    void SetUp() override {
        // The base setup has to run first: registrations need an existing registry, and without
        // one a registration is logged and dropped.
        RegistryTest::SetUp();
        registerElement(ELEMENT, "element");
        registerBot({.id = BOT, .identifier = "_base_modular"});
        // Drops whatever the two registrations logged, so that a test can assert an empty log or
        // an exact number of lines.
        log.lines.clear();
    }
    // Dereferences the lookup's answer unchecked, which holds as long as BOT is registered; an
    // unknown id would answer null. The lookup is repeated on each call instead of keeping a
    // pointer that a replaced template would leave behind.
    BuildableObjectTemplate& bot() { return *templateManager_getBuildableObjectTemplate(BOT); }
    // Returned by reference, so a read after an export call sees what that call appended. The
    // node, limit and cost tests use this data without calling
    // templateManager_setAsModularBuilding themselves.
    ModularBuildingData& modular() { return bot().typeSpecificData.modularBuildingData; }

    static constexpr uint64_t ELEMENT = 12;
    static constexpr uint64_t BOT = 13;
    // The two points share no component, so swapped points or mixed-up axes show in a comparison.
    const int32_t a[3] = {1, 2, 3};
    const int32_t b[3] = {4, 5, 6};
};

// The scalars 2, 4 and 7 and the components of the offset's array are chosen so that exchanging
// two of the scalar arguments breaks an expectation. The trailing 1 is read back as a true flag.
TEST_F(ModularBuildingTemplateTest, SetAsModularBuildingStoresInArgumentOrder) {
    templateManager_setAsModularBuilding(BOT, 2, a, 4, 7, 1);
    EXPECT_TRUE(bot().isModularBuilding);
    EXPECT_EQ(modular().modularKind, 2);
    EXPECT_EQ(modular().attachProbeOffset, (Int3{1, 2, 3}));
    EXPECT_EQ(modular().moduleItemCount, 4);
    EXPECT_EQ(modular().objectKind, 7);
    EXPECT_TRUE(modular().requiresPowerModule);
}

// Node indices count per building and entry indices count per node: the first entry of node 1
// answers 0 although two other nodes exist. The caller needs both numbers to address an entry
// later.
TEST_F(ModularBuildingTemplateTest, ConnectionNodesAndTheirEntriesAnswerTheirIndices) {
    EXPECT_EQ(templateManager_registerModularBuildingConnectionNode(BOT), 0u);
    EXPECT_EQ(templateManager_registerModularBuildingConnectionNode(BOT), 1u);
    EXPECT_EQ(templateManager_registerModularBuildingConnectionNode(BOT), 2u);
    EXPECT_EQ(templateManager_registerModularConnectionNodeData(BOT, 1, 500), 0u);
    EXPECT_EQ(templateManager_registerModularConnectionNodeData(BOT, 1, 501), 1u);
    // The answer here is 3, equal to the rotation passed in, while the entry addressed has index
    // 1. It must not be taken for a new index.
    EXPECT_EQ(templateManager_registerModularConnectionNodeData_PositionData(BOT, 1, 1, b, 3), 3u);
    // Bound after the last registration, because appending another node or entry could move the
    // vector's storage and leave the reference dangling.
    const ModularConnectionEntry& entry = modular().vec_connectionNodes[1].vec_entries[1];
    EXPECT_EQ(entry.moduleTemplateId, 501u);
    EXPECT_EQ(entry.position, (Int3{4, 5, 6}));
    EXPECT_EQ(entry.rotation, 3u);
    // Entry 0 got no position data and still holds zeros, which shows that the call above used its
    // entry index and did not write to the node's first entry.
    EXPECT_EQ(modular().vec_connectionNodes[1].vec_entries[0].position, (Int3{}));
    EXPECT_TRUE(log.lines.empty());
}

// A logged limit is not always a dropped one. The second limit for module 500 is logged and
// discarded, so 1 and 2 stay instead of 0 and 9; the limit for module 501 with a maximum of 0 is
// logged but stored.
TEST_F(ModularBuildingTemplateTest, LimitsKeepTheFirstOfAModuleAndLogNonPositiveMaxima) {
    templateManager_registerModularBuildingLimit(BOT, 500, 1, 2);
    templateManager_registerModularBuildingLimit(BOT, 500, 0, 9);
    // The second argument of count is the log level: 2 for errors in registrations, against 1 for
    // the warning of a failed building lookup.
    EXPECT_EQ(log.count("templateManager_registerModularBuildingLimit: botId is not unique!", 2), 1u);
    templateManager_registerModularBuildingLimit(BOT, 501, 0, 0);
    EXPECT_EQ(log.count("templateManager_registerModularBuildingLimit: modular building limits <= 0.", 2), 1u);
    const auto& limits = modular().vec_moduleLimits;
    // An ASSERT, since the lines below index both elements and would read past the end of a
    // shorter vector.
    ASSERT_EQ(limits.size(), 2u);
    EXPECT_EQ(limits[0].minCount, 1);
    EXPECT_EQ(limits[0].maxCount, 2);
    EXPECT_EQ(limits[1].moduleTemplateId, 501u);
    EXPECT_EQ(limits[1].maxCount, 0);
    EXPECT_EQ(log.lines.size(), 2u);
}

// Items 7 and 8 are not registered here, so a cost or rubble entry can be stored before its item
// exists. What is kept is the plain id, not a template pointer.
TEST_F(ModularBuildingTemplateTest, CostsAndRubbleKeepTheirItemIdsUntilPostProcessing) {
    templateManager_registerModularItemCost(BOT, 7, 3);
    templateManager_registerModularDemolishRubble(BOT, 8, 1);
    ASSERT_EQ(modular().vec_itemCosts.size(), 1u);
    EXPECT_EQ(modular().vec_itemCosts[0].itemTemplateId, 7u);
    EXPECT_EQ(modular().vec_itemCosts[0].count, 3);
    ASSERT_EQ(modular().vec_demolishRubble.size(), 1u);
    EXPECT_EQ(modular().vec_demolishRubble[0].itemTemplateId, 8u);
}

// The limit of 16 is soft: connection 17 produces an error line and is appended all the same, so
// code that walks the vector can meet more than 16 entries.
TEST_F(ModularBuildingTemplateTest, TheSeventeenthBeltConnectionIsLoggedAndKept) {
    templateManager_enableComponent_ConveyorConnectionManager(BOT);
    for (int i = 0; i < 16; ++i) {
        templateManager_component_ConveyorConnectionManager_registerConnection(BOT, a, b, i % 2);
    }
    // Checks the boundary from below: the sixteenth connection must still pass silently.
    EXPECT_TRUE(log.lines.empty());
    // The points are swapped against the loop's calls, so element 16 is recognisable by its pointA
    // of 4, 5, 6 where the first sixteen have 1, 2, 3.
    templateManager_component_ConveyorConnectionManager_registerConnection(BOT, b, a, 1);
    EXPECT_EQ(log.count("too many belt connections", 2), 1u);
    EXPECT_TRUE(bot().hasConveyorConnectionManager);
    ASSERT_EQ(bot().vec_conveyorConnections.size(), 17u);
    EXPECT_EQ(bot().vec_conveyorConnections[16].pointA, (Int3{4, 5, 6}));
    EXPECT_TRUE(bot().vec_conveyorConnections[16].isInput);
    // The loop passes i % 2, so connection 0 got a 0 and reads back as not being an input.
    EXPECT_FALSE(bot().vec_conveyorConnections[0].isInput);
}

TEST_F(ModularBuildingTemplateTest, StrutsAndFluidBoxesAreStored) {
    // Six numbers describe a box: the last three, 4, 5, 6, come back as its size.
    const int32_t box[6] = {1, 2, 3, 4, 5, 6};
    templateManager_enableComponent_StrutManager(BOT, 77);
    templateManager_component_StrutManager_registerStrutPillarAABB(BOT, box);
    EXPECT_TRUE(bot().hasStrutManager);
    EXPECT_EQ(bot().strutPillarTemplateId, 77u);
    ASSERT_EQ(bot().vec_strutPillarAABBs.size(), 1u);
    EXPECT_EQ(bot().vec_strutPillarAABBs[0].size, (Int3{4, 5, 6}));

    templateManager_enableComponent_FluidBoxManager(BOT, 1);
    EXPECT_TRUE(bot().hasFluidBoxManager);
    EXPECT_TRUE(bot().sendsFluidBoxEvents);
    EXPECT_EQ(templateManager_component_FluidBoxManager_registerFluidBox(BOT, 100.0f), 0u);
    EXPECT_EQ(templateManager_component_FluidBoxManager_registerFluidBox(BOT, 50.0f), 1u);
    // The connector flag must have exactly one bit set; 16 is a single bit and passes without a
    // log line. The box is addressed by the index 1 answered just above.
    templateManager_component_FluidBoxManager_registerFluidBoxConnector(BOT, 1, 9, a, 16);
    // IO fluid boxes are numbered apart from the plain ones: this one answers 0 although two fluid
    // boxes are already stored.
    EXPECT_EQ(templateManager_component_FluidBoxManager_registerIOFluidBox(BOT, 1, 1, 20.0f, 2.5f, 1, ELEMENT), 0u);
    templateManager_component_FluidBoxManager_registerIOFluidBoxConnector(BOT, 0, 8, a, b);
    EXPECT_TRUE(log.lines.empty());

    ASSERT_EQ(bot().vec_fluidBoxes.size(), 2u);
    EXPECT_EQ(bot().vec_fluidBoxes[1].capacity_l, 50.0f);
    ASSERT_EQ(bot().vec_fluidBoxes[1].vec_connectors.size(), 1u);
    EXPECT_EQ(bot().vec_fluidBoxes[1].vec_connectors[0].pipeGroupId, 9u);
    EXPECT_EQ(bot().vec_fluidBoxes[1].vec_connectors[0].position, (Int3{1, 2, 3}));
    EXPECT_EQ(bot().vec_fluidBoxes[1].vec_connectors[0].connectorFlag, 16u);
    const IOFluidBoxTemplate& io = bot().vec_ioFluidBoxes[0];
    EXPECT_EQ(io.fuelRole, IOFluidBoxFuelRole::FUEL_INPUT);
    EXPECT_EQ(io.usesSpeedModifier, 1);
    EXPECT_EQ(io.capacity_l, 20.0f);
    EXPECT_EQ(io.transferRate, 2.5f);
    EXPECT_TRUE(io.isInput);
    // The element is held as a pointer to the registered template, not as an id, so it has to be
    // registered before the IO box that names it. The fixture's setup does so.
    EXPECT_EQ(io.fixedElement, templateManager_getElementTemplate(ELEMENT));
    ASSERT_EQ(io.vec_connectors.size(), 1u);
    EXPECT_EQ(io.vec_connectors[0].pointB, (Int3{4, 5, 6}));
    EXPECT_EQ(io.vec_connectors[0].pipeGroupId, 8u);
}

// Prepares one node with one entry and one fluid box, so index 0 is valid and index 1 is the first
// one out of range for each of them. The rows below build on this state and on each other, so
// their order matters.
TEST_F(ModularBuildingTemplateTest, BadInputIsLoggedAndAppendsOnlyWhereTheConnectorIsKept) {
    templateManager_registerModularBuildingConnectionNode(BOT);
    templateManager_registerModularConnectionNodeData(BOT, 0, 500);
    templateManager_component_FluidBoxManager_registerFluidBox(BOT, 10.0f);
    log.lines.clear();
    // The lambda answers a copy, because its deduced return type drops the reference. Each call
    // therefore takes a fresh snapshot of the nodes as they are at that moment.
    auto nodes = [this] { return modular().vec_connectionNodes; };
    // Reads fluid box 0 directly, which relies on the box registered above.
    auto connectorCount = [this] { return bot().vec_fluidBoxes[0].vec_connectors.size(); };
    // Each row holds a call, its message and a check of the state. Flag 3 has two bits and counts
    // 2; flag 64 counts 0, so its bit lies outside the counted ones. Both connectors are still
    // appended, taking the count to 1 and then 2, while the invalid box index leaves it at 2.
    // Element 98 is unknown, yet its IO box is stored with a null element and answers 0, which
    // makes index 1 the invalid one in the next row.
    expectEachLogsItsError(log, {
        {[] { EXPECT_EQ(templateManager_registerModularConnectionNodeData(BOT, 1, 500), NO_TEMPLATE_INDEX); },
         "templateManager_registerModularConnectionNodeData: node index 1 of _base_modular names none of its 1 "
         "entries",
         [&] { return nodes()[0].vec_entries.size() == 1; }},
        {[&] { templateManager_registerModularConnectionNodeData_PositionData(BOT, 0, 1, a, 2); },
         "templateManager_registerModularConnectionNodeData_PositionData: entry index 1 of _base_modular names none "
         "of its 1 entries",
         [&] { return nodes()[0].vec_entries[0].rotation == 0; }},
        {[&] { templateManager_registerModularConnectionNodeData_PositionData(BOT, 5, 0, a, 2); },
         "templateManager_registerModularConnectionNodeData_PositionData: node index 5 of _base_modular names none "
         "of its 1 entries",
         [&] { return nodes()[0].vec_entries[0].rotation == 0; }},
        {[] { EXPECT_EQ(templateManager_registerModularBuildingConnectionNode(99), NO_TEMPLATE_INDEX); },
         "templateManager_registerModularBuildingConnectionNode: unknown template id 99",
         [&] { return nodes().size() == 1; }},
        {[&] { templateManager_component_FluidBoxManager_registerFluidBoxConnector(BOT, 0, 0, a, 3); },
         "FluidBoxConnector: invalid connectorFlag, amount of flags set must be 1, is 2",
         [&] { return connectorCount() == 1; }},
        {[&] { templateManager_component_FluidBoxManager_registerFluidBoxConnector(BOT, 0, 0, a, 64); },
         "FluidBoxConnector: invalid connectorFlag, amount of flags set must be 1, is 0",
         [&] { return connectorCount() == 2; }},
        {[&] { templateManager_component_FluidBoxManager_registerFluidBoxConnector(BOT, 1, 0, a, 1); },
         "templateManager_component_FluidBoxManager_registerFluidBoxConnector: invalid fluid box idx",
         [&] { return connectorCount() == 2; }},
        {[] { EXPECT_EQ(templateManager_component_FluidBoxManager_registerIOFluidBox(BOT, 0, 0, 1.0f, 1.0f, 0, 98), 0u); },
         "templateManager_component_FluidBoxManager_registerIOFluidBox: fixed element template id is invalid: "
         "_base_modular / 98",
         [&] { return bot().vec_ioFluidBoxes.size() == 1 && bot().vec_ioFluidBoxes[0].fixedElement == nullptr; }},
        {[&] { templateManager_component_FluidBoxManager_registerIOFluidBoxConnector(BOT, 1, 0, a, a); },
         "templateManager_component_FluidBoxManager_registerIOFluidBoxConnector: invalid fluid box idx",
         [&] { return bot().vec_ioFluidBoxes[0].vec_connectors.empty(); }},
        {[] { templateManager_component_ConveyorConnectionManager_registerConnection(BOT, nullptr, nullptr, 1); },
         "templateManager_component_ConveyorConnectionManager_registerConnection: null point pointer",
         [&] { return bot().vec_conveyorConnections.empty(); }},
    });
}

}  // namespace
