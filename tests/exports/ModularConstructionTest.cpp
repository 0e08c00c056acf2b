// Rebuilding a modular base to a configuration the host pushes: the start checks and the
// costs, construction through delivered material and its finish, stopping and
// dismantling, the progress and construction objects the host reads, the site a drone
// port serves, and the savegame records of bases and modules.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "buildings/BuildingManager.h"
#include "entities/GenericModularBuildingEntity.h"
#include "entities/ModularEntityConfigurationNode.h"
#include "entities/ModularEntityModule.h"
#include "exports/ModularExports.h"
#include "logistics/ConstructionDronePortEntity.h"
#include "simulation/LockstepTick.h"
#include "support/LogCapture.h"
#include "items/QuorInventory.h"
#include "templates/ItemTemplate.h"
#include "tests/entities/EntityTestSupport.h"

namespace {

// portTemplate takes this as its typeCode, and port() casts whatever createNew returns to
// ConstructionDronePortEntity without a check, so the value has to stay the code that yields that
// entity.
constexpr int32_t CONSTRUCTION_PORT_TYPE = 41;
constexpr int32_t CONSTRUCTION_POLE_TYPE = 17;

// The defaulted comparison lets a test hold a whole cost list against a literal vector. Vectors
// compare element by element, so the order of the entries counts as much as the figures.
struct ConstructionCost {
    uint64_t itemId = 0;
    int32_t count = 0;
    bool operator==(const ConstructionCost&) const = default;
};

// ItemSet keeps its items in parallel arrays of which the first count slots are read here. The
// entries keep the set's own order, whereas progressOf() below lists them by item id.
std::vector<ConstructionCost> constructionCostsOf(const ItemSet& set) {
    std::vector<ConstructionCost> costs;
    for (int32_t i = 0; i < set.count; ++i) {
        costs.push_back({set.templates[i]->id, set.counts[i]});
    }
    return costs;
}

// A base of 3 x 1 x 3 with three nodes along its east side, each taking a power module or
// a carrier module; the modules cost plates and gears and leave scrap.
class ModularConstruction : public EntityWorld {
protected:
    void SetUp() override {
        EntityWorld::SetUp();
        // The ids rise from plate to gear to scrap. Lists read from the progress maps are sorted
        // by id and so come out in this order, whatever order a template names its items in.
        plate = &addItem(9401, "item_construction_plate");
        gear = &addItem(9402, "item_construction_gear");
        scrap = &addItem(9403, "item_construction_scrap");
        for (ItemTemplate* item : {plate, gear, scrap}) {
            item->stackSize = 100;
        }
        // Expected figures throughout the tests come from these two lines: a power module costs 4
        // plates and 2 gears, a carrier 5 plates. The carrier names scrap before gear on purpose
        // of no sorting: its rubble reads scrap, gear in template order but gear, scrap in id
        // order.
        power = &moduleTemplate(7401, "bot_construction_power", {{plate, 4}, {gear, 2}}, {{scrap, 3}});
        power->powerType = POWER_TYPE_CONSUMER_MANAGER;
        carrier = &moduleTemplate(7402, "bot_construction_carrier", {{plate, 5}}, {{scrap, 1}, {gear, 2}});
        baseTemplate = &modularTemplate(7404, "bot_construction_base", TypeCode::GENERIC_MODULAR_BUILDING, {3, 1, 3},
                                        ModularKind::BASE);
        auto& modular = baseTemplate->typeSpecificData.modularBuildingData;
        for (int32_t z = 0; z < 3; ++z) {
            // The offsets are relative to the base, which is 3 wide, so x = 3 is the first block
            // past its east side. With the base at {4, 20, 4}, node 2 lies at {7, 20, 6}, which is
            // where place() puts a module for that node.
            modular.vec_connectionNodes.push_back({{{power->id, {3, 0, z}, 0}, {carrier->id, {3, 0, z}, 0}}});
        }
        // One power module and two carriers fill these limits exactly. A second power module makes
        // the start check answer 2.
        modular.vec_moduleLimits = {{power->id, 0, 1, power}, {carrier->id, 0, 2, carrier}};
        modular.objectKind = 5;
        baseTemplate->itemTemplate = plate;
        // The helpers below work on this pointer, so a test that wants them to act on another
        // building has to repoint it.
        base = static_cast<ModularEntityBase*>(createNew(*baseTemplate, {4, 20, 4}, {3, 1, 3}));
        portTemplate = &addTemplate(7405, "bot_construction_port");
        portTemplate->typeCode = CONSTRUCTION_PORT_TYPE;
        portTemplate->size = {1, 1, 1};
        portTemplate->simulationType = SimulationType::ALWAYS;
        templateManager->map_constructionMaterialItems[plate->id] = plate;
        // Whatever the set-up logged is dropped, so that a test can compare the entire log with
        // the messages it expects.
        log.lines.clear();
    }
    void TearDown() override {
        // Put back here as well as in the test that raises it, so the cheap costs also end when a
        // test leaves early.
        buildingManager->cheapModularBuildings = 0;
        EntityWorld::TearDown();
    }

    // Builds a 1 x 1 x 1 module template. Each cost and rubble entry stores both the item's id and
    // its pointer, so the items must have been added before this is called.
    BuildableObjectTemplate& moduleTemplate(uint64_t id, const char* identifier,
                                            std::vector<std::pair<ItemTemplate*, int32_t>> costs,
                                            std::vector<std::pair<ItemTemplate*, int32_t>> rubble) {
        BuildableObjectTemplate& tmpl =
            modularTemplate(id, identifier, TypeCode::MODULAR_ENTITY_MODULE, {1, 1, 1}, ModularKind::MODULE);
        auto& modular = tmpl.typeSpecificData.modularBuildingData;
        // A module at {7, 20, 4} probes one block to the west, {6, 20, 4}, which is the last
        // column of the base's box (x from 4 to 6).
        modular.attachProbeOffset = {-1, 0, 0};
        // 7401 gives 11 and 7402 gives 12, so both modules differ in kind from each other and from
        // the base, which has 5.
        modular.objectKind = static_cast<int32_t>(id - 7390);
        for (const auto& [item, count] : costs) {
            modular.vec_itemCosts.push_back({item->id, item, count});
        }
        for (const auto& [item, count] : rubble) {
            modular.vec_demolishRubble.push_back({item->id, item, count});
        }
        tmpl.itemTemplate = plate;
        return tmpl;
    }

    // A module placed directly at the base's node.
    ModularEntityModule* place(BuildableObjectTemplate& module, int32_t node) {
        // A module placed this way joins the base's connected modules but not its configuration
        // tree. The cost calculation therefore counts it as standing, while whatever reads the
        // tree does not know it.
        return static_cast<ModularEntityModule*>(createNew(module, {7, 20, 4 + node}, {1, 1, 1}, node));
    }

    // The base, then each (node, module) pair, through the push exports.
    void push(std::vector<std::pair<uint32_t, BuildableObjectTemplate*>> modules) {
        // Opens a fresh tree, so a second push() replaces the first one instead of adding to it.
        // The result is what the tests read as base->rootNodeToUse.
        modularEntityBase_initPushConstructionModeData(base->id, 2);
        // The root gets node id 1 and parent 0. The modules below name 1 as their parent.
        modularEntityBase_pushConstructionModeData(base->id, 2, 1, baseTemplate->id, 0, 0);
        int32_t nodeId = 2;
        for (const auto& [node, module] : modules) {
            // Ids are handed out from 2 in list order, independent of the node: {{0, power}, {2,
            // carrier}} pushes id 2 at node 0 and id 3 at node 2.
            modularEntityBase_pushConstructionModeData(base->id, 2, nodeId++, module->id, 1, node);
        }
    }

    // Hands back the code and drops the export's return value. A result of 0 means that the export
    // wrote no code.
    uint32_t validate() {
        uint32_t code = 0;
        modularEntityBase_validateStartConstruction(base->id, &code);
        return code;
    }

    // Gives the totals a construction needs, not what has been delivered. The map outlives a stop,
    // so this can also show the figures of a construction that no longer runs.
    std::vector<ConstructionCost> material() const { return progressOf(base->map_activeConstruction_materialData); }
    std::vector<ConstructionCost> rubble() const { return progressOf(base->map_activeConstruction_rubbleData); }
    // A std::map is walked in ascending key order, which is why the carrier's rubble is expected
    // as gear, scrap.
    static std::vector<ConstructionCost> progressOf(const std::map<uint64_t, ConstructionProgressData>& progress) {
        std::vector<ConstructionCost> costs;
        for (const auto& [itemId, entry] : progress) {
            costs.push_back({itemId, entry.itemsTotal});
        }
        return costs;
    }

    // Delivers and builds in every material item.
    void supplyEverything() {
        for (auto& [itemId, entry] : base->map_activeConstruction_materialData) {
            // Asks for the remainder only. A test may have delivered part already, and offering
            // more than is open gets a mismatch logged, which would spoil the later checks for an
            // empty log.
            base->lem_deliverItems(entry.itemTemplate, entry.itemsTotal - entry.itemsProcessed);
            // Delivery alone does not count as building in, so the progress is written by hand at
            // 10000 for each item: 9 plates give 90000.
            entry.constructionProgress_fpm = static_cast<int64_t>(entry.itemsTotal) * 10000;
        }
        // Rubble has to leave the site just as material has to reach it, again counting only what
        // is still open.
        for (auto& [itemId, entry] : base->map_activeConstruction_rubbleData) {
            base->lem_pickUpItems(entry.itemTemplate, entry.itemsTotal - entry.itemsProcessed);
        }
    }

    ConstructionDronePortEntity* port(const Int3& at) {
        return static_cast<ConstructionDronePortEntity*>(createNew(*portTemplate, at));
    }

    // The building manager's event-level step that finishes the constructions of the
    // ports whose flag is raised.
    static void runPortFinishes() {
        // Runs the step out of the real tick plan without a whole tick. If no step bore the name
        // nothing would run, so the caller checks that the port's flag was lowered.
        for (const TickStep& step : lockstepTickPlan->eventLevelSteps) {
            if (step.name == std::string_view("constructionDronePortFinishes")) {
                TickRun run;
                run.manager = buildingManager;
                step.run(run);
            }
        }
    }

    // Returns a copy in order of entity id. The copy lets saveAndRestore() delete the modules
    // while it loops, without walking a map that may change under it.
    std::vector<ModularEntityModule*> attachedModules() const {
        std::vector<ModularEntityModule*> modules;
        for (const auto& [id, module] : base->map_connectedModuleEntities) {
            modules.push_back(module);
        }
        return modules;
    }

    LogCapture log;
    ItemTemplate* plate = nullptr;
    ItemTemplate* gear = nullptr;
    ItemTemplate* scrap = nullptr;
    BuildableObjectTemplate* power = nullptr;
    BuildableObjectTemplate* carrier = nullptr;
    BuildableObjectTemplate* baseTemplate = nullptr;
    BuildableObjectTemplate* portTemplate = nullptr;
    ModularEntityBase* base = nullptr;
};

// One base goes through all the cases in turn. Each stop brings it back to the idle state, without
// which the next start would be refused, and the two carriers placed on the way stay attached up
// to the dismantling.
TEST_F(ModularConstruction, CostsOfNewAndRemovedModules) {
    // What stands, rebuilt: ten of the first cost item of the first node's first option.
    push({});
    EXPECT_EQ(modularEntityBase_startConstruction(base->id), 1u);
    EXPECT_EQ(material(), (std::vector<ConstructionCost>{{plate->id, 10}}));
    EXPECT_TRUE(rubble().empty());
    modularEntityBase_stopConstruction(base->id);

    // Two carriers removed leave the carrier's rubble once; the new power module costs.
    place(*carrier, 0);
    place(*carrier, 2);
    push({{1, power}});
    EXPECT_EQ(modularEntityBase_startConstruction(base->id), 1u);
    EXPECT_EQ(material(), (std::vector<ConstructionCost>{{plate->id, 4}, {gear->id, 2}}));
    // Counted per module the two carriers would leave 4 gears and 2 scrap. Rubble goes by
    // template, so one carrier's worth is expected.
    EXPECT_EQ(rubble(), (std::vector<ConstructionCost>{{gear->id, 2}, {scrap->id, 1}}));
    modularEntityBase_stopConstruction(base->id);

    // Cheap: every entry of a new module costs one; a standing carrier costs nothing.
    buildingManager->cheapModularBuildings = 1;
    push({{0, carrier}, {1, power}, {2, carrier}});
    ItemSet cheapMaterial;
    ItemSet cheapRubble;
    // The empty map says that nothing stands, so all three pushed modules are new: a plate for
    // each gives 3, and the power module adds its single gear.
    base->computeConstructionCosts(*base->rootNodeToUse, {}, cheapMaterial, cheapRubble, false);
    EXPECT_EQ(constructionCostsOf(cheapMaterial), (std::vector<ConstructionCost>{{plate->id, 3}, {gear->id, 1}}));
    // Now the two carriers count as standing and only the power module is new. The same sets are
    // passed again and come back with 1 plate, not 4, so the calculation replaces their contents
    // instead of adding to them.
    base->computeConstructionCosts(*base->rootNodeToUse, base->map_connectedModules, cheapMaterial, cheapRubble,
                                   false);
    EXPECT_EQ(constructionCostsOf(cheapMaterial), (std::vector<ConstructionCost>{{plate->id, 1}, {gear->id, 1}}));
    buildingManager->cheapModularBuildings = 0;

    // Dismantling costs nothing and leaves each attached template's rubble.
    EXPECT_EQ(modularEntityBase_validateDismantle(base->id), 1);
    // The two carriers placed above are still attached, and a single carrier's rubble is expected
    // for both.
    EXPECT_EQ(modularEntityBase_dismantleConstruction(base->id), 1);
    EXPECT_EQ(base->mbState, 1);
    EXPECT_EQ(base->constructionIsDismantle, 1);
    EXPECT_TRUE(material().empty());
    EXPECT_EQ(rubble(), (std::vector<ConstructionCost>{{gear->id, 2}, {scrap->id, 1}}));
    // The progress shown to the host is complete at once although no rubble has been taken away
    // yet: a dismantling has no material to wait for.
    EXPECT_EQ(modularEntityBase_getConstructionProgressForUI(base->id), 1.0f);
    EXPECT_EQ(modularEntityBase_validateDismantle(base->id), 0);
    // The streamed part is evaluated only when the check fails, that is when there is a line, so
    // front() is not called on an empty list.
    EXPECT_TRUE(log.lines.empty()) << log.messages().front();
}

TEST_F(ModularConstruction, ABoxOutOfHeightGivesStartCodeSix) {
    // Creating the building succeeds at both heights. It is the start check that refuses them,
    // while the same base at height 20 passes in the other tests.
    for (const int32_t y : {0, 255}) {
        auto* low = static_cast<ModularEntityBase*>(createNew(*baseTemplate, {20, y, 20}, {3, 1, 3}));
        ASSERT_NE(low, nullptr);
        // push() and validate() reach the building through this member, so it has to point at the
        // new one. The base from SetUp stays where it is.
        base = low;
        push({{0, carrier}});
        EXPECT_EQ(validate(), 6u) << y;
    }
}

// The cases are built up one after another on the same base: nothing pushed, too many of one
// module (2), blocked space (4), ready (1), enabled (5) and already under construction (3).
TEST_F(ModularConstruction, TheStartChecksAnswerInTheirOrder) {
    // An arbitrary start value: finding it again after the call shows that the export did not
    // write to it.
    uint32_t code = 77;
    // Nothing pushed: false, and a start starts nothing.
    EXPECT_EQ(modularEntityBase_validateStartConstruction(base->id, &code), 0);
    EXPECT_EQ(code, 77u);
    // The start answers 2 here, so only 1 may be read as started. The idle state below confirms
    // it.
    EXPECT_EQ(modularEntityBase_startConstruction(base->id), 2u);
    EXPECT_EQ(base->mbState, 0);

    // Two power modules against a limit of one.
    push({{0, power}, {2, power}});
    EXPECT_EQ(validate(), 2u);
    push({{0, power}, {2, carrier}});
    // A building in the power module's box blocks it.
    BuildableObjectTemplate& crate = addTemplate(7406, "bot_construction_crate");
    crate.typeCode = TypeCode::GENERIC;
    // Node 0 lies at the base's position plus its offset: {4, 20, 4} + {3, 0, 0} = {7, 20, 4}, the
    // very block the crate takes.
    BuildableEntity* blocker = createNew(crate, {7, 20, 4});
    QuorInventory scratch;
    scratch.addSlots(4);
    EXPECT_EQ(validate(), 4u);
    ASSERT_TRUE(buildingManager->demolishBuildable(blocker, nullptr, &scratch, false));
    // The same pushed tree passes once the crate is gone, so the check looks at the world anew
    // each time and keeps no earlier answer.
    EXPECT_EQ(validate(), 1u);
    base->setEnabled(true);
    EXPECT_EQ(validate(), 5u);
    // The base has to be off again before the start, since an enabled one is refused with 5.
    base->setEnabled(false);
    EXPECT_EQ(modularEntityBase_startConstruction(base->id), 1u);
    EXPECT_EQ(validate(), 3u);
    // The return value is the same 0 as with nothing pushed, but validate() has just shown that
    // this time the code is written.
    EXPECT_EQ(modularEntityBase_validateStartConstruction(base->id, &code), 0);
}

TEST_F(ModularConstruction, AConstructionRunsFromStartThroughDeliveriesToItsFinish) {
    // A carrier already stands at node 1 and the target wants one there too. Costs and
    // construction objects treat it differently, which the checks below bring out.
    place(*carrier, 1);
    push({{0, power}, {1, carrier}, {2, carrier}});
    EXPECT_EQ(modularEntityBase_compareActiveAndSavedData(base->id), 1);
    const size_t areasBefore = buildingManager->map_reservedAreas.size();
    ASSERT_EQ(modularEntityBase_startConstruction(base->id), 1u);
    // Four more areas for the four nodes of the target, the base and its three modules. The count
    // taken beforehand lets the end of the test check that all of them were given back.
    EXPECT_EQ(buildingManager->map_reservedAreas.size(), areasBefore + 4);
    EXPECT_EQ(buildingManager->map_activeConstructionSites.count(base->id), 1u);
    EXPECT_EQ(modularEntityBase_compareActiveAndSavedData(base->id), 0);
    // The standing tree is what constructions built: the carrier placed directly is not in it.
    EXPECT_EQ(modularEntityBase_getTotalModuleCount(base->id, 1), 1);
    EXPECT_EQ(modularEntityBase_getTotalModuleCount(base->id, 0), 4);
    // The new power module and carrier: plates and gears requested, no rubble.
    EXPECT_EQ(material(), (std::vector<ConstructionCost>{{plate->id, 9}, {gear->id, 2}}));
    EXPECT_EQ(base->getLEM()->getItemRequest(plate->id), 9);
    EXPECT_EQ(base->getLEM()->getItemRequest(gear->id), 2);

    // Progress: capacity 1 writes the end marker only; more capacity the entries too.
    uint64_t ids[3] = {11, 11, 11};
    int32_t totals[3] = {};
    int32_t processed[3] = {};
    int64_t fpm[3] = {};
    modularEntityBase_getConstructionProgress(base->id, ids, totals, processed, fpm, 1);
    EXPECT_EQ(ids[0], 0u);
    EXPECT_EQ(ids[1], 11u);
    // 12 are offered and 9 are open. The surplus is refused and logged, but the 9 are still taken,
    // so the caller has to go by the returned count.
    EXPECT_EQ(base->lem_deliverItems(plate, 12), 9);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"ModularEntityBase::lem_deliverItems: input item mismatch!"});
    log.lines.clear();
    modularEntityBase_getConstructionProgress(base->id, ids, totals, processed, fpm, 3);
    // Two entries and the closing 0 need a capacity of 3, one more than there are items.
    EXPECT_EQ((std::vector<uint64_t>(ids, ids + 3)), (std::vector<uint64_t>{plate->id, gear->id, 0}));
    EXPECT_EQ(processed[0], 9);
    // All 9 plates have arrived and the figure is still 0, because nothing has been built in. It
    // reaches 1 after supplyEverything(), which also sets constructionProgress_fpm.
    EXPECT_EQ(modularEntityBase_getConstructionProgressForUI(base->id), 0.0f);

    // The construction objects: the target's nodes (standing 0, new 1), in turn for drones.
    // The directly placed carrier is no node of the standing tree: new.
    std::vector<uint8_t> types;
    AABB box;
    uint8_t orientation = 0;
    uint8_t root = 0;
    uint8_t type = 0;
    uint64_t templateId = 0;
    // The export is called with rising indexes until it answers something other than 1, which is
    // how the number of objects is found.
    for (uint32_t i = 0; modularEntityBase_getUnderConstructionModuleData(base->id, i, &box, &orientation, &root,
                                                                          &type, &templateId) == 1;
         ++i) {
        types.push_back(type);
    }
    EXPECT_EQ(types, (std::vector<uint8_t>{0, 1, 1, 1}));
    float first[3] = {};
    float target[3] = {};
    ASSERT_EQ(modularEntityBase_getNextDroneTarget(base->id, first), 1);
    // The first target is the centre of the base: {4, 20, 4} plus half of {3, 1, 3}.
    EXPECT_EQ((std::vector<float>(first, first + 3)), (std::vector<float>{5.5f, 20.5f, 5.5f}));
    // There are four objects, so four further calls go once round and end on the first target
    // again.
    for (int i = 0; i < 4; ++i) {
        modularEntityBase_getNextDroneTarget(base->id, target);
    }
    EXPECT_EQ((std::vector<float>(target, target + 3)), (std::vector<float>(first, first + 3)));
    uint32_t boxes = 0;
    AABB highlight[16];
    modularEntityBase_populateHighlighterAABBArray(base->id, highlight, 16, &boxes);
    EXPECT_EQ(boxes, 6u);
    // A capacity below the number of boxes caps the count at 2, so the host can use the count as
    // the number of entries to read.
    modularEntityBase_populateHighlighterAABBArray(base->id, highlight, 2, &boxes);
    EXPECT_EQ(boxes, 2u);

    // A port serves the site; the material complete, its flag has the pass finish it.
    ConstructionDronePortEntity* drones = port({20, 20, 20});
    drones->assignConstructionSite(base);
    uint8_t generic[4] = {};
    uint32_t ports = 0;
    EXPECT_EQ(modularEntityBase_getGenericData(base->id, &generic[0], &generic[1], &generic[2], &generic[3], &ports),
              1u);
    EXPECT_EQ((std::vector<uint8_t>(generic, generic + 4)), (std::vector<uint8_t>{1, 0, 0, 0}));
    supplyEverything();
    int32_t complete = -1;
    // The answer is in the return value. The out value started at -1 and reads 0 afterwards, which
    // shows that it was written.
    EXPECT_TRUE(base->isConstructionMaterialComplete(&complete));
    EXPECT_EQ(complete, 0);
    EXPECT_EQ(modularEntityBase_getConstructionProgressForUI(base->id), 1.0f);
    // The flag is raised by hand here. The pass then finishes the construction, lowers the flag
    // and clears the link at both ends, in the port and in the base.
    drones->triggerFinishOnNextEventLevelActions = 1;
    runPortFinishes();
    EXPECT_EQ(drones->triggerFinishOnNextEventLevelActions, 0);
    EXPECT_EQ(drones->constructionTarget, nullptr);
    EXPECT_TRUE(base->map_assignedConstructionDronePorts.empty());

    // Rebuilt at the nodes of the target; the space, site, requests and objects are gone.
    EXPECT_EQ(base->mbState, 0);
    const std::vector<ModularEntityModule*> modules = attachedModules();
    ASSERT_EQ(modules.size(), 3u);
    std::vector<int32_t> zs;
    for (const ModularEntityModule* module : modules) {
        EXPECT_EQ(module->baseEntity, base);
        zs.push_back(module->aabb.z);
    }
    // The list is ordered by entity id, so 4, 5, 6 also says that the ids follow the order of the
    // nodes.
    EXPECT_EQ(zs, (std::vector<int32_t>{4, 5, 6}));
    EXPECT_EQ(base->map_connectedModules, (std::map<uint64_t, int32_t>{{power->id, 1}, {carrier->id, 2}}));
    // Node 0 holds the power module, the one template with POWER_TYPE_CONSUMER_MANAGER.
    EXPECT_EQ(base->pcmModule, base->modularEntityData.vec_connectionNodes[0]);
    EXPECT_EQ(buildingManager->map_reservedAreas.size(), areasBefore);
    EXPECT_EQ(buildingManager->map_activeConstructionSites.count(base->id), 0u);
    EXPECT_EQ(base->getLEM()->getItemRequest(plate->id), 0);
    EXPECT_TRUE(base->vec_managedGO_constructionModules.empty());
    EXPECT_EQ(modularEntityBase_compareActiveAndSavedData(base->id), 1);
    // The count was 1 before the finish. The pushed tree has become the standing one, and the
    // carrier at node 1 is now part of it.
    EXPECT_EQ(modularEntityBase_getTotalModuleCount(base->id, 1), 4);
    EXPECT_TRUE(log.lines.empty()) << log.messages().front();
    // Finishing does not switch the base on.
    EXPECT_EQ(base->isEnabled, 0);
}

TEST_F(ModularConstruction, ARebuiltModuleGetsItsPowerLinesBack) {
    // Set before place() makes the module, because the test needs the standing module to have a
    // pole grid manager.
    power->hasPoleGridManager = true;
    BuildableObjectTemplate& poleTemplate = addTemplate(7408, "bot_construction_pole");
    poleTemplate.typeCode = CONSTRUCTION_POLE_TYPE;
    poleTemplate.hasPoleGridManager = true;
    poleTemplate.itemTemplate = plate;
    for (BuildableObjectTemplate* lineEnd : {power, &poleTemplate}) {
        lineEnd->maxPowerLineConnections = 4;
        // Pole and module are 13, 20 and 15 blocks apart along the axes, about 28 in a straight
        // line, so a range of 64 on both ends covers the distance.
        lineEnd->powerLineRange = 64;
    }
    templateManager->item_powerLineI = gear;
    BuildableEntity* pole = createNew(poleTemplate, {20, 40, 20});
    ModularEntityModule* standing = place(*power, 1);
    // The finish replaces this module, so its id is copied now and the pointer is not used after
    // that.
    const uint64_t standingId = standing->id;
    ASSERT_NE(standing->getPGM(), nullptr);
    ASSERT_TRUE(standing->getPGM()->tryConnectEntities(*pole));
    // A second line between the same two ends is refused.
    EXPECT_FALSE(standing->getPGM()->tryConnectEntities(*pole));
    push({{1, power}, {2, carrier}});
    ASSERT_EQ(modularEntityBase_startConstruction(base->id), 1u);
    supplyEverything();
    ASSERT_TRUE(base->finishConstruction());
    // The nodes are indexed as in the template, so entry 1 is the module that took the place of
    // the standing one.
    auto* rebuilt = static_cast<ModularEntityModule*>(base->modularEntityData.vec_connectionNodes[1]);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NE(rebuilt->id, standingId);
    std::vector<uint64_t> ends;
    pole->getPGM()->collectPowerLineEnds(ends);
    // A single end is expected. If the old line had stayed with the demolished module, its id
    // would be listed as well.
    EXPECT_EQ(ends, std::vector<uint64_t>{rebuilt->id});
    EXPECT_TRUE(log.lines.empty()) << log.messages().front();
    // Lines go with a demolished end.
    QuorInventory scratch;
    scratch.addSlots(4);
    EXPECT_TRUE(buildingManager->demolishBuildable(pole, nullptr, &scratch, false));
    templateManager->item_powerLineI = nullptr;
}

TEST_F(ModularConstruction, AFinishWhoseBaseCannotBeEnabledLogsTheCode) {
    push({{0, carrier}});
    ASSERT_EQ(modularEntityBase_startConstruction(base->id), 1u);
    supplyEverything();
    // The content asks for a power module now.
    baseTemplate->typeSpecificData.modularBuildingData.requiresPowerModule = true;
    // Failing that check does not undo the construction: the finish still answers true, and the
    // carrier is attached below.
    EXPECT_TRUE(base->finishConstruction());
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"ModularEntityBase::finishConstruction: machine cannot be enabled even though "
                                       "construction finished, ec: 3001"});
    EXPECT_EQ(base->map_connectedModules.size(), 1u);
}

TEST_F(ModularConstruction, AStopKeepsTheDeliveredCountsUntilTheNextStart) {
    push({{0, power}});
    const size_t areasBefore = buildingManager->map_reservedAreas.size();
    ASSERT_EQ(modularEntityBase_startConstruction(base->id), 1u);
    // 3 of the 4 plates a power module needs, so the construction is stopped halfway.
    EXPECT_EQ(base->lem_deliverItems(plate, 3), 3);
    ConstructionDronePortEntity* drones = port({20, 20, 20});
    drones->assignConstructionSite(base);
    EXPECT_EQ(modularEntityBase_stopConstruction(base->id), 1);
    EXPECT_EQ(base->mbState, 0);
    // The progress entries stay readable after a stop, while the reserved areas, the site, the
    // port's link, the item requests and the objects are all released.
    EXPECT_EQ(base->map_activeConstruction_materialData.at(plate->id).itemsProcessed, 3);
    EXPECT_EQ(buildingManager->map_reservedAreas.size(), areasBefore);
    EXPECT_EQ(buildingManager->map_activeConstructionSites.count(base->id), 0u);
    EXPECT_EQ(drones->constructionTarget, nullptr);
    EXPECT_EQ(base->getLEM()->getItemRequest(plate->id), 0);
    EXPECT_TRUE(base->vec_managedGO_constructionModules.empty());
    EXPECT_EQ(modularEntityBase_compareActiveAndSavedData(base->id), 1);
    EXPECT_EQ(modularEntityBase_getConstructionProgressForUI(base->id), 0.0f);
    // The entry still shows one plate open, but with no construction running the delivery takes
    // nothing and logs it.
    EXPECT_EQ(base->lem_deliverItems(plate, 1), 0);
    // Stopping an idle base is answered with 1 too, so the value does not tell whether anything
    // was stopped.
    EXPECT_EQ(modularEntityBase_stopConstruction(base->id), 1);
    ASSERT_EQ(modularEntityBase_startConstruction(base->id), 1u);
    // The start sets up the entries anew, and the 3 plates delivered earlier do not count towards
    // it.
    EXPECT_EQ(base->map_activeConstruction_materialData.at(plate->id).itemsProcessed, 0);
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"ModularEntityBase::lem_deliverItems: no active construction site!"});
}

TEST_F(ModularConstruction, AnEnabledBaseIsNotDismantled) {
    place(*carrier, 0);
    base->setEnabled(true);
    int32_t reason = 0;
    EXPECT_EQ(modularEntityBase_canModularBuildingBeModifiedAtTheMoment(base->id, &reason), 0);
    EXPECT_EQ(reason, 1);
    // The export answers 1 although nothing is started, so the refusal has to be read from
    // mbState. Ids that are no modular base get 0.
    EXPECT_EQ(modularEntityBase_dismantleConstruction(base->id), 1);
    EXPECT_EQ(base->mbState, 0);
    EXPECT_TRUE(base->vec_managedGO_constructionModules.empty());
}

TEST_F(ModularConstruction, ABaseDemolishedUnderConstructionLeavesNoSiteBehind) {
    push({{0, power}});
    const size_t areasBefore = buildingManager->map_reservedAreas.size();
    ASSERT_EQ(modularEntityBase_startConstruction(base->id), 1u);
    // The port holds a pointer to the base. The demolition has to clear it, or the port would go
    // on pointing at a building that is gone.
    ConstructionDronePortEntity* drones = port({20, 20, 20});
    drones->assignConstructionSite(base);
    QuorInventory scratch;
    scratch.addSlots(4);
    ASSERT_TRUE(buildingManager->demolishBuildable(base, nullptr, &scratch, false));
    EXPECT_TRUE(buildingManager->map_activeConstructionSites.empty());
    EXPECT_EQ(buildingManager->map_reservedAreas.size(), areasBefore);
    EXPECT_EQ(drones->constructionTarget, nullptr);
    EXPECT_EQ(buildingManager->getNearestActiveConstructionSite(*drones, false), nullptr);
    EXPECT_TRUE(log.lines.empty()) << log.messages().front();
}

TEST_F(ModularConstruction, ABaseEnabledMidConstructionEndsItsFinishWithAnError) {
    // Two carriers stand that the target does not want, so the finish has modules to demolish
    // before it can build.
    place(*carrier, 0);
    place(*carrier, 1);
    push({{0, power}});
    ASSERT_EQ(modularEntityBase_startConstruction(base->id), 1u);
    supplyEverything();
    // As the host's toggle event does, past the construction rule.
    base->setEnabled(true);
    // The finish runs on a thread of its own so that the test can time it. std::launch::async is
    // needed: a deferred call would not start during wait_for, which would then report deferred
    // and not a timeout.
    auto finished = std::async(std::launch::async, [this] { return base->finishConstruction(); });
    if (finished.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
        ADD_FAILURE() << "the finish does not return";
        // The destructor of a future from std::async waits for its thread, so returning from the
        // test would hang as well. Ending the process is the way out.
        std::_Exit(1);
    }
    EXPECT_FALSE(finished.get());
    // A failed finish leaves the construction as it was, still in progress and with both old
    // carriers attached.
    EXPECT_EQ(base->mbState, 1);
    EXPECT_EQ(base->map_connectedModuleEntities.size(), 2u);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_NE(log.messages().back().find("could not be demolished"), std::string::npos) << log.messages().back();
}

TEST_F(ModularConstruction, TheNearestSiteOfAPort) {
    auto* second = static_cast<ModularEntityBase*>(createNew(*baseTemplate, {10, 20, 4}, {3, 1, 3}));
    ConstructionDronePortEntity* drones = port({8, 20, 5});
    EXPECT_EQ(buildingManager->getNearestActiveConstructionSite(*drones, false), nullptr);
    // push() works on the fixture's base alone, so the exports are called directly for both sites.
    for (ModularEntityBase* site : {base, second}) {
        modularEntityBase_initPushConstructionModeData(site->id, 2);
        modularEntityBase_pushConstructionModeData(site->id, 2, 1, baseTemplate->id, 0, 0);
        modularEntityBase_pushConstructionModeData(site->id, 2, 2, power->id, 1, 0);
        ASSERT_EQ(modularEntityBase_startConstruction(site->id), 1u);
    }
    // Nothing delivered: neither has work for a port.
    EXPECT_EQ(buildingManager->getNearestActiveConstructionSite(*drones, false), nullptr);
    for (ModularEntityBase* site : {base, second}) {
        site->lem_deliverItems(plate, 1);
    }
    // Both centres lie 3 blocks from the port's: the lower id.
    EXPECT_EQ(buildingManager->getNearestActiveConstructionSite(*drones, false), base);
    ConstructionDronePortEntity* other = port({30, 20, 30});
    other->assignConstructionSite(base);
    // With true, a site that already has a port is left out altogether.
    EXPECT_EQ(buildingManager->getNearestActiveConstructionSite(*drones, true), second);
    // With false a served site is still allowed, but the unserved one goes first although the
    // distances are equal and base has the lower id.
    EXPECT_EQ(buildingManager->getNearestActiveConstructionSite(*drones, false), second);
    other->assignConstructionSite(second);
    // A port serves one site at a time: taking on second gave up base, which is free again.
    EXPECT_EQ(buildingManager->getNearestActiveConstructionSite(*drones, true), base);
    drones->assignConstructionSite(base);
    // Both sites have a port now, and the asking port's own site counts as served too.
    EXPECT_EQ(buildingManager->getNearestActiveConstructionSite(*drones, true), nullptr);
    // With both served alike, the tie is settled by the lower id again.
    EXPECT_EQ(buildingManager->getNearestActiveConstructionSite(*drones, false), base);
}

TEST_F(ModularConstruction, BadInputChangesNothing) {
    BuildableObjectTemplate& crate = addTemplate(7407, "bot_construction_plain");
    crate.typeCode = TypeCode::GENERIC;
    // Two kinds of wrong id are used below: this one belongs to a building that is no modular
    // base, and the other is an arbitrary number.
    const BuildableEntity* plain = createNew(crate, {20, 20, 20});
    push({{0, power}});
    ASSERT_EQ(modularEntityBase_startConstruction(base->id), 1u);
    log.lines.clear();
    uint64_t ids[2] = {5, 5};
    int32_t totals[2] = {};
    int32_t processed[2] = {};
    int64_t fpm[2] = {};
    // A capacity of 0 has no room even for the end marker. This call and the one with the null
    // array log one line each and write nothing.
    modularEntityBase_getConstructionProgress(base->id, ids, totals, processed, fpm, 0);
    modularEntityBase_getConstructionProgress(base->id, nullptr, totals, processed, fpm, 2);
    EXPECT_EQ(ids[0], 5u);
    EXPECT_EQ(log.lines.size(), 2u);
    log.lines.clear();
    // The log is compared in full at the end and holds nothing from this loop, so calls with a
    // wrong id give their neutral answer silently.
    for (const uint64_t id : {plain->id, uint64_t{12345}}) {
        EXPECT_EQ(modularEntityBase_startConstruction(id), 0u);
        EXPECT_EQ(modularEntityBase_stopConstruction(id), 0);
        EXPECT_EQ(modularEntityBase_dismantleConstruction(id), 0);
        EXPECT_EQ(modularEntityBase_getTotalModuleCount(id, 1), 0);
        modularEntityBase_getConstructionProgress(id, ids, totals, processed, fpm, 2);
        EXPECT_EQ(modularEntityBase_getConstructionProgressForUI(id), 0.0f);
        float position[3] = {-1, -1, -1};
        EXPECT_EQ(modularEntityBase_getNextDroneTarget(id, position), 0);
        EXPECT_EQ(position[0], -1.0f);
        // A push to a wrong id must not reach the base under construction, whose state and pushed
        // tree are checked below.
        modularEntityBase_initPushConstructionModeData(id, 2);
        modularEntityBase_pushConstructionModeData(id, 2, 1, baseTemplate->id, 0, 0);
    }
    EXPECT_EQ(ids[0], 5u);
    uint32_t count = 9;
    // The count keeps its 9 when the call is refused, so a caller cannot take 0 from it and has to
    // set the value beforehand.
    modularEntityBase_populateHighlighterMatrixArray(base->id, nullptr, 4, &count);
    EXPECT_EQ(count, 9u);
    EXPECT_EQ(modularEntityBase_runComparison(base->id, 0, nullptr, nullptr, 0), 0);
    EXPECT_EQ(base->mbState, 1);
    EXPECT_NE(base->rootNodeToUse, nullptr);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"modularEntityBase_populateHighlighterMatrixArray: null matrices pointer",
                                                        "modularEntityBase_runComparison: out array too small!"}));
}

TEST_F(ModularConstruction, RunComparisonWritesMaterialThenRubble) {
    place(*carrier, 1);
    push({{0, power}});
    uint64_t ids[4] = {};
    int32_t counts[4] = {};
    EXPECT_EQ(modularEntityBase_runComparison(base->id, 0, ids, counts, 4), 0);
    // Material and rubble follow each other without a divider, and gear appears in both. The
    // rubble is in template order here, scrap first, unlike the id order of the progress maps.
    EXPECT_EQ((std::vector<uint64_t>(ids, ids + 4)), (std::vector<uint64_t>{plate->id, gear->id, scrap->id, gear->id}));
    EXPECT_EQ((std::vector<int32_t>(counts, counts + 4)), (std::vector<int32_t>{4, 2, 1, 2}));
    // The standing tree is the base alone: the carrier was placed directly.
    push({});
    // The answer 1 stands for no difference between the trees, although a carrier is attached that
    // the target lacks.
    EXPECT_EQ(modularEntityBase_runComparison(base->id, 0, ids, counts, 4), 1);
    EXPECT_EQ(modularEntityBase_runComparison(base->id, 3, ids, counts, 4), 0);
    uint64_t templateId = 0;
    int32_t parent = -1;
    int32_t index = -1;
    // Node id 1 is the root that push() sent, and its parent of 0 marks it as having none.
    modularEntityBase_getModuleDataForModuleId(base->id, 1, &templateId, &parent, &index, 1);
    EXPECT_EQ(templateId, baseTemplate->id);
    EXPECT_EQ(parent, 0);
    modularEntityBase_getModuleDataForModuleId(base->id, 9, &templateId, &parent, &index, 1);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"modularEntityBase_runComparison: missing implementation!",
                                                        "modularEntityBase_getModuleDataForModuleId: node not found! (level 1)"}));
}

// --- savegame records ---

class ModularConstructionRecords : public ModularConstruction {
protected:
    // The building and its modules as their records, taken out of the world without a
    // demolition (their reserved areas stay, as a loaded building manager holds them),
    // then restored from the records in the load's order.
    void saveAndRestore() {
        // All records are filled before anything is removed, because the entities they are read
        // from are deleted further down.
        ModularEntityBaseData baseRecord;
        base->populateModularEntityBaseData(baseRecord);
        std::vector<ModularEntityModuleData> moduleRecords;
        for (ModularEntityModule* module : attachedModules()) {
            // The reference from emplace_back is used up within this call, so the vector may grow
            // on the next round without harm.
            module->populateModularEntityModuleData(moduleRecords.emplace_back());
        }
        for (ModularEntityModule* module : attachedModules()) {
            buildingManager->deRegisterBuildableEntity(module);
            delete module;
        }
        for (ModularEntityConfigurationNode** tree :
             {&base->activeConfigurationRootNode, &base->targetConfigurationRootNode, &base->rootNodeToUse}) {
            if (*tree != nullptr) {
                // Has to come before the release: a node that still lists its areas would give
                // them back to the building manager, and the restored base is meant to find them
                // there.
                forgetAreas(**tree);
            }
            ModularEntityConfigurationNode::releaseTree(*tree);
        }
        for (ManagedGOConstructionModule& record : base->vec_managedGO_constructionModules) {
            // The records are taken out by their ownership handles. The restored base registers
            // its objects again and gets handles of its own.
            buildingManager->deRegisterManagedObject(record.ownership);
        }
        // An idle base has no registered site, so there is nothing to take out for it.
        if (base->mbState != 0) {
            buildingManager->deRegisterActiveConstructionSite(base->id);
        }
        buildingManager->deRegisterBuildableEntity(base);
        delete base;
        // The old pointer is dead after the delete. Replacing it lets the helpers and the calling
        // test go on with the restored base.
        base = static_cast<ModularEntityBase*>(
            EntityFactory::createEntityFromSavegame(baseRecord, TypeCode::GENERIC_MODULAR_BUILDING));
        ASSERT_NE(base, nullptr);
        std::vector<ModularEntityModule*> restored;
        for (const ModularEntityModuleData& record : moduleRecords) {
            restored.push_back(static_cast<ModularEntityModule*>(
                EntityFactory::createEntityFromSavegame(record, TypeCode::MODULAR_ENTITY_MODULE)));
        }
        // Records refer to other entities by id. The base and all modules are therefore created
        // first, and the links are resolved afterwards, the base's before the modules'.
        base->finalizeSavegameLoad(baseRecord);
        for (size_t i = 0; i < restored.size(); ++i) {
            restored[i]->finalizeSavegameLoad(moduleRecords[i]);
        }
    }
    static void forgetAreas(ModularEntityConfigurationNode& node) {
        // Drops the list without telling the building manager, which is the point: its own entries
        // stay.
        node.vec_reservedAreas.clear();
        for (ModularEntityConfigurationNode* child : node.vec_attachmentPoints) {
            // A node without a module is a null entry.
            if (child != nullptr) {
                forgetAreas(*child);
            }
        }
    }
    // The base's hash comes first, then the modules' in order of id. Equal lists before and after
    // a load therefore need every module to come back in its old place in that order.
    std::vector<uint64_t> hashes() const {
        std::vector<uint64_t> values{base->calculateHash_entitySpecific()};
        for (ModularEntityModule* module : attachedModules()) {
            values.push_back(module->calculateHash_entitySpecific());
        }
        return values;
    }
};

TEST_F(ModularConstructionRecords, AnIdleBaseComesBackWithItsTreesAndModules) {
    place(*power, 0);
    place(*carrier, 2);
    push({{0, power}, {2, carrier}});
    // Placed modules are not in the standing tree, so a construction with the same layout is run
    // to get a tree worth saving.
    ASSERT_EQ(modularEntityBase_startConstruction(base->id), 1u);
    supplyEverything();
    ASSERT_TRUE(base->finishConstruction());
    ModularEntityBaseData record;
    base->populateModularEntityBaseData(record);
    ASSERT_EQ(record.vec_activeConfigurationRootNode.size(), 1u);
    const auto& points = record.vec_activeConfigurationRootNode.front().vec_attachmentPoints;
    ASSERT_EQ(points.size(), 3u);
    // The empty node 1 is written as a placeholder, which keeps the carrier at index 2. Leaving it
    // out would move the carrier to another node on loading.
    EXPECT_EQ(points[1].id, -1);
    EXPECT_EQ(points[1].botId, 0u);
    EXPECT_NE(points[2].id, -1);
    EXPECT_EQ(record.mbState, 0);
    EXPECT_TRUE(record.vec_managedGO_constructionModules.empty());
    const std::vector<uint64_t> before = hashes();
    saveAndRestore();
    EXPECT_EQ(hashes(), before);
    // The pointer has to lead to the restored power module, as the old one was deleted.
    EXPECT_EQ(base->pcmModule, base->modularEntityData.vec_connectionNodes[0]);
    EXPECT_EQ(modularEntityBase_compareActiveAndSavedData(base->id), 1);
    EXPECT_TRUE(log.lines.empty()) << log.messages().front();
}

TEST_F(ModularConstructionRecords, ABaseUnderConstructionGoesOnWhereItStood) {
    place(*carrier, 1);
    push({{0, power}, {1, carrier}});
    ASSERT_EQ(modularEntityBase_startConstruction(base->id), 1u);
    // The carrier at node 1 stands already, so just the power module's 4 plates are asked for and
    // 2 stay open.
    base->lem_deliverItems(plate, 2);
    const size_t areas = buildingManager->map_reservedAreas.size();
    const size_t objects = base->vec_managedGO_constructionModules.size();
    const std::vector<uint64_t> before = hashes();
    saveAndRestore();
    EXPECT_EQ(hashes(), before);
    EXPECT_EQ(base->mbState, 1);
    // The old areas were left in the manager, so an equal count means that loading took them over
    // and reserved none a second time.
    EXPECT_EQ(buildingManager->map_reservedAreas.size(), areas);
    EXPECT_EQ(buildingManager->map_activeConstructionSites.count(base->id), 1u);
    ASSERT_EQ(base->vec_managedGO_constructionModules.size(), objects);
    // A handle left unassigned would mean that the object was restored as data but not registered.
    EXPECT_NE(base->vec_managedGO_constructionModules.front().ownership, BuildingRegistrar::UNASSIGNED_MANAGED_OBJECT);
    EXPECT_EQ(base->map_activeConstruction_materialData.at(plate->id).itemsProcessed, 2);
    // It goes on: the rest delivered, it finishes.
    supplyEverything();
    EXPECT_TRUE(base->finishConstruction());
    EXPECT_EQ(base->map_connectedModules, (std::map<uint64_t, int32_t>{{power->id, 1}, {carrier->id, 1}}));
    EXPECT_TRUE(log.lines.empty()) << log.messages().front();
}

TEST_F(ModularConstructionRecords, FaultyRecordsAreLoggedAndLeftOut) {
    ConstructionDronePortEntity* elsewhere = port({30, 20, 30});
    auto* second = static_cast<ModularEntityBase*>(createNew(*baseTemplate, {10, 20, 4}, {3, 1, 3}));
    elsewhere->assignConstructionSite(second);
    ModularEntityBaseData record;
    base->populateModularEntityBaseData(record);
    // Another site's port, a building that is no port, a pipe module that is no module, a
    // link past the template's nodes and a configuration node without boxes.
    record.vec_assignedConstructionDronePorts = {elsewhere->id, second->id};
    record.vec_pipeModules = {second->id};
    // The template has three nodes, so this entry is the fourth.
    record.modularEntityData.vec_connectionNodes.push_back({second->id});
    // A reference into the record, so the two assignments below change what is loaded. Its id and
    // template look valid and only the boxes are missing.
    ModularEntityConfigurationNodeData& boxless = record.vec_targetConfigurationRootNode.front().vec_attachmentPoints[0];
    boxless.id = 2;
    boxless.botId = carrier->id;
    log.lines.clear();
    base->finalizeSavegameLoad(record);
    // The base is live and still owns its trees. They are released before the next call builds new
    // ones from the record.
    ModularEntityConfigurationNode::releaseTree(base->activeConfigurationRootNode);
    ModularEntityConfigurationNode::releaseTree(base->targetConfigurationRootNode);
    base->initModularBaseFromSavegame(record);
    // The port that serves second is accepted into the map, and only the building that is no port
    // is left out. That is why five doubtful entries lead to four log lines.
    EXPECT_EQ(base->map_assignedConstructionDronePorts.size(), 1u);
    EXPECT_TRUE(base->map_pipeModules.empty());
    ASSERT_NE(base->targetConfigurationRootNode, nullptr);
    EXPECT_EQ(base->targetConfigurationRootNode->vec_attachmentPoints[0], nullptr);
    EXPECT_EQ(log.lines.size(), 4u) << ::testing::PrintToString(log.messages());
    log.lines.clear();
    // The port keeps its own site: the demolition asks it once and goes on.
    QuorInventory scratch;
    scratch.addSlots(4);
    // The base still lists the port and tries to break the link. The port finds that its target is
    // another site, logs the call and changes nothing, so second keeps it.
    ASSERT_TRUE(buildingManager->demolishBuildable(base, nullptr, &scratch, false));
    EXPECT_EQ(elsewhere->constructionTarget, second);
    EXPECT_EQ(second->map_assignedConstructionDronePorts.size(), 1u);
    EXPECT_EQ(log.messages(),
              std::vector<std::string>{"ConstructionDronePortEntity::breakLinkWithConstructionSite: invalid call"});
}

}  // namespace
