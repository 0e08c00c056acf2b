// Modular bases with modules at their connection nodes: the module limits and the enable,
// disable and demolition codes, modules with sub-modules, configuration trees pushed node
// by node, and the strut pillars under a building.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "buildings/BuildingManager.h"
#include "entities/BuildingPartEntity.h"
#include "entities/GenericModularBuildingEntity.h"
#include "entities/ManagedGenericEntity.h"
#include "entities/ModularEntityConfigurationNode.h"
#include "entities/ModularEntityModule.h"
#include "entities/StrutManager.h"
#include "exports/BuildingManagerExports.h"
#include "exports/ModularExports.h"
#include "foundation/Callbacks.h"
#include "items/Character.h"
#include "items/CharacterManager.h"
#include "items/QuorInventory.h"
#include "support/LogCapture.h"
#include "tests/entities/EntityTestSupport.h"

namespace {

constexpr uint64_t MODULAR_PLAYER = 0x4d0d;
// Never handed to createCharacter, so a state change asked for in this character's name fails the
// lookup and answers changed 0 and code 0.
constexpr uint64_t MODULAR_UNKNOWN_PLAYER = 0x4d0e;
constexpr int32_t MODULAR_MANAGED_GENERIC = 33;

// The lambda that SetUp installs captures nothing, so it needs a list it can reach without the
// fixture. Being static, the list outlives each test and has to be emptied in SetUp.
std::vector<int32_t>& modularPlayerMessages() {
    static std::vector<int32_t> messages;
    return messages;
}

// Both fields start at 0, so a call that returns before it writes a code reads as "unchanged, code
// 0" and not as leftover stack data.
struct ModularStateAnswer {
    uint8_t changed = 0;
    uint16_t code = 0;
};

class ModularBuildings : public EntityWorld {
protected:
    void SetUp() override {
        EntityWorld::SetUp();
        modularPlayerMessages().clear();
        managedCallbacks.errorMessage = [](int32_t code) { modularPlayerMessages().push_back(code); };
        characterManager->createCharacter(MODULAR_PLAYER, "player");
        characterManager->setClientCharacter(MODULAR_PLAYER);
        player = characterManager->findCharacter(MODULAR_PLAYER);
        inventory.addSlots(16);

        moduleItem = &addItem(9301, "item_module");
        moduleItem->stackSize = 50;
        // A power module, and a carrier module with two nodes for sub-modules east and
        // north of it; each finds what it attaches to one block west.
        power = &modularTemplate(7301, "bot_power_module", TypeCode::MODULAR_ENTITY_MODULE, {1, 1, 1},
                                 ModularKind::MODULE);
        power->powerType = POWER_TYPE_CONSUMER_MANAGER;
        carrier = &modularTemplate(7302, "bot_carrier_module", TypeCode::MODULAR_ENTITY_MODULE, {1, 1, 1},
                                   ModularKind::MODULE);
        sub = &modularTemplate(7303, "bot_sub_module", TypeCode::MODULAR_ENTITY_MODULE, {1, 1, 1},
                               ModularKind::MODULE);
        // Option offsets count from the carrier's own block: a carrier at {7, 20, 4} offers {8,
        // 20, 4} at node 0 and {7, 21, 4} at node 1.
        carrier->typeSpecificData.modularBuildingData.vec_connectionNodes = {{{{sub->id, {1, 0, 0}, 0}}},
                                                                             {{{sub->id, {0, 1, 0}, 0}}}};
        for (BuildableObjectTemplate* module : {power, carrier}) {
            // A module at {7, 20, 4} probes {6, 20, 4}, the easternmost column of the base, which
            // covers x 4 to 6.
            module->typeSpecificData.modularBuildingData.attachProbeOffset = {-1, 0, 0};
        }
        // At {8, 20, 4} this probes the carrier's block {7, 20, 4}. At the carrier's node 1, {7,
        // 21, 4}, it would probe {6, 21, 4}, which lies above the one-block-high base; the tests
        // that fill node 1 use another template with its own offset.
        sub->typeSpecificData.modularBuildingData.attachProbeOffset = {-1, 0, 0};
        // The base: 3 x 1 x 3, two nodes on its east side.
        baseTemplate = &modularTemplate(7304, "bot_modular_base", TypeCode::GENERIC_MODULAR_BUILDING, {3, 1, 3},
                                        ModularKind::BASE);
        auto& modular = baseTemplate->typeSpecificData.modularBuildingData;
        // With the base at {4, 20, 4} the nodes lie at {7, 20, 4} and {7, 20, 6}. Both take a
        // power or a carrier module but not a sub-module, which the configuration tree test uses
        // for a refused push.
        modular.vec_connectionNodes = {{{{power->id, {3, 0, 0}, 0}, {carrier->id, {3, 0, 0}, 0}}},
                                       {{{power->id, {3, 0, 2}, 0}, {carrier->id, {3, 0, 2}, 0}}}};
        // The order matters: populateModuleCountArray reports its counts in the order of these
        // entries. Sub-modules need an entry here too, since they count against the base and not
        // against the carrier that holds them.
        modular.vec_moduleLimits = {{power->id, 0, 2, power}, {carrier->id, 0, 2, carrier}, {sub->id, 0, 4, sub}};
        modular.requiresPowerModule = true;
        // Built only after nodes and limits are filled in, because the base sizes its node list
        // and its configuration roots from the template. The cast is unchecked and rests on the
        // template's type code.
        base = static_cast<ModularEntityBase*>(createNew(*baseTemplate, {4, 20, 4}, {3, 1, 3}));
        // Drops whatever the setup logged, so that tests can compare the whole log with an exact
        // list.
        log.lines.clear();
    }
    void TearDown() override {
        // The callback table is global. Clearing the entry before the world goes down keeps codes
        // raised during teardown, or by other suites, out of this list.
        managedCallbacks.errorMessage = nullptr;
        EntityWorld::TearDown();
    }

    // Modules here refund their item.
    BuildableObjectTemplate& modularTemplate(uint64_t id, const char* identifier, int32_t typeCode, const Int3& size,
                                             int32_t kind) {
        // The qualified name is needed: this method hides the inherited one, and an unqualified
        // call would recurse into itself.
        BuildableObjectTemplate& tmpl = EntityWorld::modularTemplate(id, identifier, typeCode, size, kind);
        tmpl.itemTemplate = moduleItem;
        return tmpl;
    }

    // A module of the template at the block, attached at the node index.
    static ModularEntityModule* place(BuildableObjectTemplate& module, const Int3& at, uint64_t nodeIdx) {
        // The node index is passed on as the host would send it. A refused module is still created
        // and returned, only with a null baseEntity, so callers check that field and not the
        // pointer.
        return static_cast<ModularEntityModule*>(createNew(module, at, module.size, nodeIdx));
    }

    // Returns the changed flag together with the code; the four further out values are required by
    // the export but are not looked at here.
    static ModularStateAnswer setState(const BuildableEntity& entity, bool enable,
                                       uint64_t character = MODULAR_PLAYER) {
        ModularStateAnswer answer;
        int32_t outs[4] = {};
        answer.changed = modularEntityBase_setState(entity.id, enable ? 1 : 0, character, &answer.code, &outs[0],
                                                    &outs[1], &outs[2], &outs[3]);
        return answer;
    }

    // A system demolition (no character) into the test's inventory, as a base takes its
    // modules and a building its struts.
    bool systemDemolish(BuildableEntity* entity) {
        // The player demolitions in these tests pass the character, a null inventory and true
        // instead, and they run into the refusals that the player is told about.
        return buildingManager->demolishBuildable(entity, nullptr, &inventory, false);
    }

    LogCapture log;
    Character* player = nullptr;
    QuorInventory inventory;
    ItemTemplate* moduleItem = nullptr;
    BuildableObjectTemplate* power = nullptr;
    BuildableObjectTemplate* carrier = nullptr;
    BuildableObjectTemplate* sub = nullptr;
    BuildableObjectTemplate* baseTemplate = nullptr;
    ModularEntityBase* base = nullptr;
};

// Walks one base through its states in order, and each step relies on the one before: empty, one
// power module, enabled, disabled again, two power modules, construction running.
TEST_F(ModularBuildings, ModuleLimitsDecideAttachingAndTheEnableRules) {
    // Without the power module the minimum of the rule is not met.
    EXPECT_EQ(setState(*base, true).code, 3001);
    // 3002 answers a request for the state the base is already in: here disabling a base that
    // starts disabled, further down enabling an enabled one.
    EXPECT_EQ(setState(*base, false).code, 3002);

    ModularEntityModule* first = place(*power, {7, 20, 4}, 0);
    EXPECT_EQ(first->baseEntity, base);
    // The first power module attached becomes the base's pcmModule; a carrier leaves that pointer
    // null, as the taken-node test shows.
    EXPECT_EQ(base->pcmModule, first);
    EXPECT_EQ(modularEntityModule_getBaseEntityId(first->id), base->id);
    EXPECT_EQ(modularEntityModule_getBaseBotId(first->id), baseTemplate->id);
    const ModularStateAnswer enabled = setState(*base, true);
    EXPECT_EQ(enabled.changed, 1);
    EXPECT_EQ(base->isEnabled, 1);
    EXPECT_EQ(setState(*base, true).code, 3002);
    // Enabled: no demolition, and no module may go.
    EXPECT_FALSE(base->validateCustomDemolitionConditions(player, nullptr, true));
    // Refused as well, but without a character no message is sent, so the list checked below holds
    // two codes and not three.
    EXPECT_FALSE(first->validateCustomDemolitionConditions(nullptr, &inventory, false));
    EXPECT_EQ(setState(*base, false).changed, 1);

    // A second power module: two consumers are refused.
    place(*power, {7, 20, 6}, 1);
    // The second power module is attached and counted although pcmModule is already set. That is
    // logged, and the conflict only turns into a refusal when the base is to be enabled.
    EXPECT_EQ(base->map_connectedModules.at(power->id), 2);
    EXPECT_EQ(setState(*base, true).code, 3007);
    // With modules attached the base cannot be demolished.
    EXPECT_FALSE(base->validateCustomDemolitionConditions(player, nullptr, true));
    EXPECT_EQ(modularPlayerMessages(), (std::vector<int32_t>{2020, 3004}));

    // A construction running refuses before the module rules.
    base->mbState = 1;
    // Two power modules are still attached, so 3007 would apply too; getting 3006 proves the order
    // of the checks.
    EXPECT_EQ(setState(*base, true).code, 3006);
    base->mbState = 0;
    // The single line comes from attaching the second power module. The refused state changes and
    // demolitions above report through codes and log nothing.
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"ModularEntityBase::connectModule: pcmModule ptr already set"}));

    // A limit reached: no third power module attaches anywhere.
    EXPECT_TRUE(base->isModuleLimitReached(*power));
    EXPECT_FALSE(base->isModuleLimitReached(*carrier));
}

TEST_F(ModularBuildings, WithoutALimitEntryNoModuleAttaches) {
    // The base already exists at this point. That clearing the template's list still changes the
    // outcome shows that limits are read from the template at attach time, and that a missing
    // entry means "none allowed", not "unlimited".
    baseTemplate->typeSpecificData.modularBuildingData.vec_moduleLimits.clear();
    ModularEntityModule* refused = place(*power, {7, 20, 4}, 0);
    EXPECT_EQ(refused->baseEntity, nullptr);
    EXPECT_TRUE(base->map_connectedModules.empty());
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"ModularEntityModule::initializeNew: critical error, invalid connection."}));
    // Unattached, it answers as a module without a base and a system demolition takes it.
    EXPECT_EQ(modularEntityModule_getBaseEntityId(refused->id), 0u);
    EXPECT_EQ(modularEntityModule_getBaseBotId(refused->id), 0u);
    EXPECT_FALSE(refused->getDesiredLightState());
    EXPECT_TRUE(systemDemolish(refused));
}

TEST_F(ModularBuildings, AttachingAndDetachingLeavesNoCountAndTheHashAsBefore) {
    // Taken while both nodes are empty; the hash must come back to exactly this value once the
    // module is gone.
    const uint64_t before = base->calculateHash_entitySpecific();
    ModularEntityModule* module = place(*carrier, {7, 20, 6}, 1);
    EXPECT_EQ(base->modularEntityData.vec_connectionNodes[1], module);
    EXPECT_NE(base->calculateHash_entitySpecific(), before);
    EXPECT_TRUE(systemDemolish(module));
    // The entry has to be erased when its count drops to zero. A leftover {carrier, 0} would make
    // this map differ from that of a base that never had the module.
    EXPECT_TRUE(base->map_connectedModules.empty());
    EXPECT_TRUE(base->map_connectedModuleEntities.empty());
    // The slot is set back to null but stays in the list, since node indices are positions in it.
    EXPECT_EQ(base->modularEntityData.vec_connectionNodes[1], nullptr);
    EXPECT_EQ(base->calculateHash_entitySpecific(), before);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ModularBuildings, ANodeIndexPastTheNodesOrOnATakenNodeLeavesTheModuleUnattached) {
    // A full copy, so the comparison below also catches a list that grew to make room for the bad
    // index.
    const std::vector<BuildableEntity*> nodesBefore = base->modularEntityData.vec_connectionNodes;
    // The base has two nodes, so 0 and 1 are valid and 2 is the first index past them.
    ModularEntityModule* past = place(*carrier, {7, 20, 4}, 2);
    EXPECT_EQ(past->baseEntity, nullptr);
    EXPECT_EQ(base->modularEntityData.vec_connectionNodes, nodesBefore);
    EXPECT_TRUE(base->map_connectedModules.empty());

    ModularEntityModule* first = place(*carrier, {7, 20, 6}, 1);
    // The out-of-range attempt may have logged; only the lines of the taken node are compared
    // below.
    log.lines.clear();
    // The second module's own block matches the free node 0, but the host named node 1.
    ModularEntityModule* second = place(*power, {7, 20, 4}, 1);
    EXPECT_EQ(second->baseEntity, nullptr);
    EXPECT_EQ(base->modularEntityData.vec_connectionNodes[1], first);
    EXPECT_EQ(base->map_connectedModules, (std::map<uint64_t, int32_t>{{carrier->id, 1}}));
    // The refused power module must not be left behind as pcmModule, or the base would point at a
    // module it does not hold.
    EXPECT_EQ(base->pcmModule, nullptr);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"ModularEntityData::attachModule connection exists already!"}));
}

TEST_F(ModularBuildings, ABaseTurnedHalfAroundPlacesAModulesAnchorBackFromTheOption) {
    BuildableObjectTemplate& wide = modularTemplate(7310, "bot_wide_module", TypeCode::MODULAR_ENTITY_MODULE,
                                                    {2, 1, 3}, ModularKind::MODULE);
    auto& modular = baseTemplate->typeSpecificData.modularBuildingData;
    // Added before the turned base is built, so that its node list includes this third node.
    modular.vec_connectionNodes.push_back({{{wide.id, {1, 0, 1}, 0}}});
    modular.vec_moduleLimits.push_back({wide.id, 0, 1, &wide});
    auto turned = build<GenericModularBuildingEntity>(*baseTemplate, EntityIdTag::GENERIC_MODULAR_BUILDING,
                                                      {10, 20, 10}, {3, 1, 3}, 2);
    const Int3 p = turned->transformLocalToWorldPos({1, 0, 1});
    // The anchor is the module's lowest corner. On a half-turned base the 2 x 1 x 3 module extends
    // from the option towards lower x and z, so the anchor lies size minus one back: 2 - 1 = 1 in
    // x and 3 - 1 = 2 in z.
    EXPECT_TRUE(turned->modularEntityData.canAttachModuleAt(wide, {p.x - 1, p.y, p.z - 2}));
    // The option's own position, which would be the anchor on an unturned base, is refused here.
    EXPECT_FALSE(turned->modularEntityData.canAttachModuleAt(wide, p));
}

TEST_F(ModularBuildings, AModuleGoesWithItsSubModulesAndOnlyThroughItsBase) {
    // The second node of the carrier takes a sub-module above it, which looks down-west.
    BuildableObjectTemplate& upper = modularTemplate(7311, "bot_upper_sub_module", TypeCode::MODULAR_ENTITY_MODULE,
                                                     {1, 1, 1}, ModularKind::MODULE);
    // From {8, 21, 4} this leads to {7, 20, 4}, the carrier's block; the matching option {1, 1, 0}
    // is set on the next line.
    upper.typeSpecificData.modularBuildingData.attachProbeOffset = {-1, -1, 0};
    carrier->typeSpecificData.modularBuildingData.vec_connectionNodes[1] = {{{upper.id, {1, 1, 0}, 0}}};
    baseTemplate->typeSpecificData.modularBuildingData.vec_moduleLimits.push_back({upper.id, 0, 2, &upper});
    // A second carrier without sub-modules, which must survive the demolition of the other one
    // with its count, its map entry and its node intact.
    ModularEntityModule* kept = place(*carrier, {7, 20, 6}, 1);
    ModularEntityModule* module = place(*carrier, {7, 20, 4}, 0);
    ModularEntityModule* low = place(*sub, {8, 20, 4}, 0);
    ModularEntityModule* high = place(upper, {8, 21, 4}, 1);
    // A sub-module's baseEntity is the building itself, not the carrier. The carrier only holds it
    // in its own node list, and that list is what its demolition follows.
    EXPECT_EQ(low->baseEntity, base);
    EXPECT_EQ(module->modularEntityData.vec_connectionNodes, (std::vector<BuildableEntity*>{low, high}));
    EXPECT_EQ(modularEntityModule_getBaseEntityId(high->id), base->id);
    EXPECT_EQ(modularEntityModule_getBaseBotId(high->id), baseTemplate->id);
    EXPECT_EQ(base->map_connectedModules,
              (std::map<uint64_t, int32_t>{{carrier->id, 2}, {sub->id, 1}, {upper.id, 1}}));
    // Read now because the demolition frees both sub-modules; afterwards their pointers must not
    // be touched.
    const uint64_t lowId = low->id;
    const uint64_t highId = high->id;

    // A player never demolishes a module, whatever the base's state.
    EXPECT_FALSE(buildingManager->demolishBuildable(module, player, nullptr, true));
    EXPECT_EQ(modularPlayerMessages(), std::vector<int32_t>{3005});

    EXPECT_TRUE(systemDemolish(module));
    EXPECT_EQ(buildingManager->getEntityById(lowId), nullptr);
    EXPECT_EQ(buildingManager->getEntityById(highId), nullptr);
    // From two carriers, one sub and one upper down to one carrier: each sub-module removed along
    // with its carrier also lowers the base's count.
    EXPECT_EQ(base->map_connectedModules, (std::map<uint64_t, int32_t>{{carrier->id, 1}}));
    EXPECT_EQ(base->map_connectedModuleEntities, (std::map<uint64_t, ModularEntityModule*>{{kept->id, kept}}));
    EXPECT_EQ(base->modularEntityData.vec_connectionNodes[0], nullptr);
    // Refunded: the module and its two sub-modules.
    EXPECT_EQ(inventory.countItemsOfTemplate(moduleItem), 3u);
    // The streamed message is evaluated only if the check fails, that is when there is at least
    // one line, so front() is not called on an empty list.
    EXPECT_TRUE(log.lines.empty()) << log.messages().front();
}

// A blast that finds a module and its sub-modules: the module's demolition takes them
// with it, and the pass skips them instead of reaching freed buildings.
TEST_F(ModularBuildings, ADynamiteBlastTakesAModuleWithItsSubModulesOnce) {
    BuildableObjectTemplate& upper = modularTemplate(7312, "bot_upper_sub_module", TypeCode::MODULAR_ENTITY_MODULE,
                                                     {1, 1, 1}, ModularKind::MODULE);
    upper.typeSpecificData.modularBuildingData.attachProbeOffset = {-1, -1, 0};
    carrier->typeSpecificData.modularBuildingData.vec_connectionNodes[1] = {{{upper.id, {1, 1, 0}, 0}}};
    baseTemplate->typeSpecificData.modularBuildingData.vec_moduleLimits.push_back({upper.id, 0, 2, &upper});
    // The base template is not marked here, and the base has to outlive the blast.
    for (BuildableObjectTemplate* tmpl : {carrier, sub, &upper}) {
        tmpl->destructibleByDynamite = true;
    }
    ModularEntityModule* module = place(*carrier, {7, 20, 4}, 0);
    // Only the ids are kept, since all three modules are gone by the time they are looked up.
    const uint64_t lowId = place(*sub, {8, 20, 4}, 0)->id;
    const uint64_t highId = place(upper, {8, 21, 4}, 1)->id;
    const uint64_t moduleId = module->id;

    // The upper sub-module's block. The other sub-module and the carrier lie within one block of
    // it on each axis, while the base's nearest block, {6, 20, 4}, is two away in x.
    const int32_t centre[3] = {8, 21, 4};
    uint8_t vector[12] = {};
    // The three calls form one pass: start, process the explosion, finalize. Results are checked
    // only after the last one.
    buildingManager_startDynamiteExplosion();
    buildingManager_processDynamiteExplosion(centre, 1, 0, vector);
    buildingManager_finalizeDynamiteExplosion();
    for (const uint64_t id : {moduleId, lowId, highId}) {
        EXPECT_EQ(buildingManager->getEntityById(id), nullptr);
    }
    EXPECT_NE(buildingManager->getEntityById(base->id), nullptr);
    EXPECT_TRUE(base->map_connectedModules.empty());
    EXPECT_TRUE(log.lines.empty()) << log.messages().front();
}

TEST_F(ModularBuildings, ABaseOnFoundationMarksTheBuildingPartsBelowItUntilDemolished) {
    BuildableObjectTemplate& founded = modularTemplate(7312, "bot_founded_base", TypeCode::GENERIC_MODULAR_BUILDING,
                                                       {2, 1, 1}, ModularKind::BASE);
    // Has to be set before createNew, because placing the base is what marks the parts.
    founded.needsFoundation = true;
    std::vector<std::unique_ptr<BuildingPartEntity>> parts;
    for (int32_t x = 12; x < 14; ++x) {
        parts.push_back(std::make_unique<BuildingPartEntity>(makeEntityId(EntityIdTag::BUILDING_PART),
                                                             Int3{x, 19, 4}, 0, Quaternion{}, Int3{1, 1, 1},
                                                             &testBuildingTemplate(), 0, 0));
        // The chunk's map stores a raw pointer while the vector above owns the part. The two parts
        // at x 12 and 13, y 19, lie directly under the 2 x 1 x 1 base at {12, 20, 4}.
        eastChunk->map_buildingParts[chunks_getBlockIdx(static_cast<uint32_t>(x), 19, 4)] = parts.back().get();
    }
    BuildableEntity* placed = createNew(founded, {12, 20, 4}, {2, 1, 1});
    EXPECT_EQ(parts[0]->flags, 1);
    EXPECT_EQ(parts[1]->flags, 1);
    EXPECT_TRUE(systemDemolish(placed));
    EXPECT_EQ(parts[0]->flags, 0);
    EXPECT_EQ(parts[1]->flags, 0);
    // The parts are destroyed when the test returns but the chunk lives on until teardown, so its
    // pointers must go first.
    eastChunk->map_buildingParts.clear();
}

TEST_F(ModularBuildings, TheModuleCountsFollowTheLimitsAndAChangedHash) {
    place(*power, {7, 20, 4}, 0);
    // Starts at -1, a value no count can have, so an entry that was not written would show up.
    int32_t counts[3] = {-1, -1, -1};
    uint64_t hash = 0;
    EXPECT_EQ(modularEntityBase_populateModuleCountArray(base->id, counts, 3, 0, &hash), 1);
    EXPECT_EQ((std::vector<int32_t>(counts, counts + 3)), (std::vector<int32_t>{1, 0, 0}));
    uint64_t again = 0;
    // Passing back the hash just received means "nothing new": the call returns 0, yet still hands
    // out the current hash.
    EXPECT_EQ(modularEntityBase_populateModuleCountArray(base->id, counts, 3, hash, &again), 0);
    EXPECT_EQ(again, hash);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ModularBuildings, BadInputIsLoggedAndChangesNothing) {
    int32_t counts[2] = {-1, -1};
    uint64_t hash = 0;
    // The template has three limit entries, so an array of two is rejected as a whole and not
    // filled in part.
    EXPECT_EQ(modularEntityBase_populateModuleCountArray(base->id, counts, 2, 0, &hash), 0);
    EXPECT_EQ(counts[0], -1);
    const ModularStateAnswer unknown = setState(*base, true, MODULAR_UNKNOWN_PLAYER);
    EXPECT_EQ(unknown.changed, 0);
    EXPECT_EQ(unknown.code, 0);
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"modularEntityBase_populateModuleCountArray error01",
                                        "modularEntityBase_setState: invalid characterHash: " +
                                            std::to_string(MODULAR_UNKNOWN_PLAYER)}));
    // Ids that name no modular base, or no module, answer as missing.
    BuildableObjectTemplate& plain = addTemplate(7330, "bot_plain_building");
    plain.typeCode = TypeCode::GENERIC;
    const BuildableEntity* other = createNew(plain, {12, 20, 12});
    EXPECT_EQ(setState(*other, true).code, 0);
    EXPECT_EQ(modularEntityModule_getBaseEntityId(base->id), 0u);
    EXPECT_EQ(modularEntityModule_getBaseEntityId(12345), 0u);
}

// --- configuration trees ---

class ModularConfigurationTrees : public ModularBuildings {
protected:
    // The 2 is the kind of push that builds tree nodes; the tree test also sends a 1, which is
    // refused as not implemented. A parent id of 0 goes with the base itself, which becomes the
    // root.
    void push(int32_t nodeId, BuildableObjectTemplate& tmpl, int32_t parentId, uint32_t index) {
        base->registerNewConstructionModule(nodeId, 2, &tmpl, parentId, index);
    }
};

TEST_F(ModularConfigurationTrees, ANewBaseHoldsTwoEqualRootsOfItselfAlone) {
    ASSERT_NE(base->activeConfigurationRootNode, nullptr);
    ASSERT_NE(base->targetConfigurationRootNode, nullptr);
    const ModularEntityConfigurationNode& active = *base->activeConfigurationRootNode;
    EXPECT_EQ(active.id, 1);
    EXPECT_EQ(active.bot, baseTemplate);
    EXPECT_EQ(active.vec_attachmentPoints.size(), 2u);
    // Two separate trees with the same content. The target may be edited later without changing
    // the active one, so equality is checked by content and hash.
    EXPECT_TRUE(active.equals(*base->targetConfigurationRootNode, true));
    EXPECT_EQ(active.nodeHash(), base->targetConfigurationRootNode->nodeHash());
}

TEST_F(ModularConfigurationTrees, PushedNodesBuildATreeAndFaultsChangeNothing) {
    push(1, *baseTemplate, 0, 0);
    ModularEntityConfigurationNode* root = base->rootNodeToUse;
    ASSERT_NE(root, nullptr);
    // Sending the base twice is logged and keeps the first root, so nodes already hanging on it
    // would not be lost.
    push(1, *baseTemplate, 0, 0);
    EXPECT_EQ(base->rootNodeToUse, root);
    push(2, *carrier, 1, 0);
    push(3, *sub, 2, 1);
    // Refused: an unsupported module, a taken point, a point past the parent's, another kind.
    push(4, *sub, 1, 1);
    // Node 1's point 0 already holds the carrier, so the power module is refused even though that
    // node supports it.
    push(5, *power, 1, 0);
    push(6, *power, 1, 7);
    base->registerNewConstructionModule(7, 1, power, 1, 1);
    // Ignored: a parent the tree does not hold.
    push(8, *power, 99, 1);
    // Five lines for six faulty pushes: the push with the unknown parent 99 is dropped without a
    // log line.
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{
                  "ModularEntityBase::registerNewConstructionModule: rootNodeToUse not null while sending base!",
                  "ModularEntityBase::registerNewConstructionModule: parent attachmentpoint does not support pushed "
                  "BOT!",
                  "ModularEntityBase::registerNewConstructionModule: parent attachmentpoint is not empty!",
                  "ModularEntityBase::registerNewConstructionModule: attachment point 7 outside the parent's 2",
                  "ModularEntityBase::registerNewConstructionModule: missing implementation!"}));
    // Pushes 4, 7 and 8 all aimed at point 1, and none of them may leave a node there.
    EXPECT_EQ(root->vec_attachmentPoints[1], nullptr);
    EXPECT_EQ(root->nodeCount(), 3);
    const ModularEntityConfigurationNode::SearchResult found = root->findById(3);
    ASSERT_NE(found.node, nullptr);
    EXPECT_EQ(found.parentNodeId, 2);
    EXPECT_EQ(found.attachmentPointIdx, 1);
    // The carrier sits at the option east of the base; its sub-module one block above it.
    const AABB& carrierBox = root->vec_attachmentPoints[0]->vec_aabbs.front();
    // Base origin {4, 20, 4} plus option offset {3, 0, 0}.
    EXPECT_EQ((Int3{carrierBox.x, carrierBox.y, carrierBox.z}), (Int3{7, 20, 4}));
    const AABB& subBox = found.node->vec_aabbs.front();
    // Offsets add up along the tree: the carrier's {7, 20, 4} plus {0, 1, 0} from its second node.
    EXPECT_EQ((Int3{subBox.x, subBox.y, subBox.z}), (Int3{7, 21, 4}));
    std::map<uint64_t, int32_t> counts;
    root->countModules(counts);
    // The root counts itself, so the base template appears next to its modules.
    EXPECT_EQ(counts, (std::map<uint64_t, int32_t>{{baseTemplate->id, 1}, {carrier->id, 1}, {sub->id, 1}}));

    // A copy is equal and hashes the same; a changed copy is not.
    ModularEntityConfigurationNode* copy = nullptr;
    // Allocates the copy into the null pointer. The test then owns the tree and gives it back
    // through releaseTree, which also resets the pointer.
    ModularEntityConfigurationNode::copyNodeData(*root, copy);
    EXPECT_TRUE(copy->equals(*root, true));
    EXPECT_EQ(copy->nodeHash(), root->nodeHash());
    // A change in a child, not in the root, so the checks below prove that equals and nodeHash
    // descend. The second argument of equals decides whether orientation counts; the hash always
    // includes it.
    copy->vec_attachmentPoints[0]->buildOrientationY = 1;
    EXPECT_TRUE(copy->equals(*root, false));
    EXPECT_FALSE(copy->equals(*root, true));
    EXPECT_NE(copy->nodeHash(), root->nodeHash());
    ModularEntityConfigurationNode::releaseTree(copy);
    EXPECT_EQ(copy, nullptr);
}

TEST_F(ModularConfigurationTrees, AModuleAtAQuarterTurnedOptionSwapsItsExtents) {
    BuildableObjectTemplate& wide = modularTemplate(7313, "bot_wide_tree_module", TypeCode::MODULAR_ENTITY_MODULE,
                                                    {2, 1, 3}, ModularKind::MODULE);
    // The last value is the option's orientation, one quarter turn. It is added after the base was
    // built, and a later push still finds it in the template.
    baseTemplate->typeSpecificData.modularBuildingData.vec_connectionNodes[1].vec_entries.push_back(
        {wide.id, {3, 0, 2}, 1});
    push(1, *baseTemplate, 0, 0);
    push(2, wide, 1, 1);
    const ModularEntityConfigurationNode* node = base->rootNodeToUse->vec_attachmentPoints[1];
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->buildOrientationY, 1);
    const AABB& box = node->vec_aabbs.front();
    // The module's 2 x 1 x 3 becomes 3 x 1 x 2: x and z trade places, the height stays.
    EXPECT_EQ((Int3{box.wx, box.wy, box.wz}), (Int3{3, 1, 2}));
    EXPECT_EQ((Int3{box.x, box.y, box.z}), (Int3{7, 20, 6}));
}

TEST_F(ModularConfigurationTrees, ReservedAreasAreTakenAndReturnedWithTheTree) {
    push(1, *baseTemplate, 0, 0);
    push(2, *carrier, 1, 0);
    // Taken after the pushes, so the difference below comes from reserveRelatedArea alone.
    const size_t before = buildingManager->map_reservedAreas.size();
    base->rootNodeToUse->reserveRelatedArea();
    // One area for the base node and one for the carrier: the call walks the whole tree, and each
    // node keeps its own areas.
    EXPECT_EQ(buildingManager->map_reservedAreas.size(), before + 2);
    EXPECT_EQ(base->rootNodeToUse->vec_reservedAreas.size(), 1u);
    // Demolition returns every tree and its areas.
    EXPECT_TRUE(systemDemolish(base));
    EXPECT_EQ(buildingManager->map_reservedAreas.size(), before);
    EXPECT_TRUE(log.lines.empty()) << log.messages().front();
}

// --- struts ---

class StrutPillars : public ModularBuildings {
protected:
    void SetUp() override {
        ModularBuildings::SetUp();
        strutTemplate = &addTemplate(7320, "bot_strut");
        strutTemplate->typeCode = MODULAR_MANAGED_GENERIC;
        strutTemplate->size = {1, 1, 1};
        strutTemplate->itemTemplate = moduleItem;
        owner = &addTemplate(7321, "bot_on_struts");
        owner->typeCode = TypeCode::GENERIC;
        owner->size = {4, 2, 4};
        owner->itemTemplate = moduleItem;
        // This flag and the pillar data have to be in place before createNew, which gives the
        // building its strut manager; the cast below depends on that component existing.
        owner->hasStrutManager = true;
        owner->strutPillarTemplateId = strutTemplate->id;
        owner->strutPillarTemplate = strutTemplate;
        // An offset and an extent: 3 x 1 x 2 blocks starting at z 1. On the building at {16, 24,
        // 8} that covers x 16 to 18 and z 9 to 10, hence six columns.
        owner->vec_strutPillarAABBs = {{{0, 0, 1}, {3, 1, 2}}};
        building = createNew(*owner, {16, 24, 8}, {4, 2, 4});
        struts = static_cast<StrutManager*>(building->sm.component());
        // The host built two struts under the pillar's first column.
        for (int32_t y : {23, 22}) {
            BuildableEntity* strut = createNew(*strutTemplate, {16, y, 9});
            strutIds.push_back(strut->id);
            struts->vec_strutPillars[0].vec_columns[0].vec_builtStruts.push_back(strut->id);
        }
        log.lines.clear();
    }

    BuildableObjectTemplate* strutTemplate = nullptr;
    BuildableObjectTemplate* owner = nullptr;
    BuildableEntity* building = nullptr;
    StrutManager* struts = nullptr;
    std::vector<uint64_t> strutIds;
};

TEST_F(StrutPillars, APillarsColumnsRunXOuterZInner) {
    ASSERT_EQ(struts->vec_strutPillars.size(), 1u);
    std::vector<Int3> tops;
    for (const StrutManager::VoxelColumn& column : struts->vec_strutPillars[0].vec_columns) {
        tops.push_back(column.worldPosTop);
    }
    // The index is x offset times 2 plus z offset: {17, 24, 10} is 1 * 2 + 1 = 3. Index 0 is
    // therefore {16, 24, 9}, the column SetUp puts the struts in.
    EXPECT_EQ(tops, (std::vector<Int3>{{16, 24, 9}, {16, 24, 10}, {17, 24, 9}, {17, 24, 10}, {18, 24, 9},
                                       {18, 24, 10}}));
}

TEST_F(StrutPillars, TheHostsCommandsSetTheStateThatSurroundingsResetUnlessStrutsWentAway) {
    // A value that neither command produces, so the 0 read afterwards can only come from the
    // reset.
    struts->lastState = 5;
    building->refreshAfterSurroundingsChanged();
    EXPECT_EQ(strutManager_getState(building->id), 0);
    // Command 0 demolishes the struts and leaves state 3. Unlike a strut lost on its own, which
    // stays listed as 0, these are taken out of the column's list.
    strutManager_setExternalState(building->id, 0);
    EXPECT_EQ(strutManager_getState(building->id), 3);
    for (const uint64_t id : strutIds) {
        EXPECT_EQ(buildingManager->getEntityById(id), nullptr);
    }
    EXPECT_TRUE(struts->vec_strutPillars[0].vec_columns[0].vec_builtStruts.empty());
    building->refreshAfterSurroundingsChanged();
    EXPECT_EQ(strutManager_getState(building->id), 3);
    // Command 1 is what clears state 3 here; the refresh just before it did not.
    strutManager_setExternalState(building->id, 1);
    EXPECT_EQ(strutManager_getState(building->id), 0);
    // A strut of the building, told its surroundings changed, resets the state the same way.
    struts->lastState = 5;
    // Built far from the building on purpose: the link runs through ownerType and relatedEntityId,
    // not through position.
    auto strut = build<ManagedGenericEntity>(*strutTemplate, EntityIdTag::MANAGED_GENERIC, {30, 20, 30}, {1, 1, 1});
    strut->ownerType = 2;
    strut->relatedEntityId = building->id;
    strut->refreshAfterSurroundingsChanged();
    EXPECT_EQ(strutManager_getState(building->id), 0);
    // An unknown command is logged and leaves the state as it was.
    strutManager_setExternalState(building->id, 2);
    EXPECT_EQ(strutManager_getState(building->id), 0);
    // A building without struts ignores both.
    strutManager_setExternalState(base->id, 0);
    EXPECT_EQ(strutManager_getState(base->id), 0);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"strutManager_setExternalState: invalid command 2"}));
}

TEST_F(StrutPillars, AStrutDemolishedOnItsOwnIsSkippedByTheHashAndTheOwnersDemolition) {
    const uint64_t withBoth = building->calculateHash(nullptr);
    EXPECT_TRUE(systemDemolish(buildingManager->getEntityById(strutIds[0])));
    const uint64_t withOne = building->calculateHash(nullptr);
    // The column still lists the dead strut's id, but the hash counts only struts that can be
    // found.
    EXPECT_NE(withOne, withBoth);
    BuildableEntityData record;
    building->populateBuildableEntityData(record);
    ASSERT_EQ(record.vec_sm.size(), 1u);
    // The gone strut's entry stays, as 0.
    EXPECT_EQ(record.vec_sm[0].vec_strutPillars[0].vec_columns[0].vec_builtStruts,
              (std::vector<uint64_t>{0, strutIds[1]}));
    // Must pass over the missing first strut and still take the second one along.
    EXPECT_TRUE(systemDemolish(building));
    EXPECT_EQ(buildingManager->getEntityById(strutIds[1]), nullptr);
    EXPECT_TRUE(log.lines.empty()) << log.messages().front();
}

TEST_F(StrutPillars, ABulkDemolitionOfOwnerAndStrutsTakesThemOnce) {
    // This demolition refunds to the player, who needs free slots for the items.
    player->inventory.addSlots(8);
    const uint64_t ownerId = building->id;
    // The box starts at {15, 20, 7} and is 6 x 8 x 6, so it holds the building and both struts
    // under it. The owner's demolition takes its struts along, and the pass must then not handle
    // the same struts again.
    EXPECT_TRUE(buildingManager->processBulkDemolition({15, 20, 7}, {6, 8, 6}, player,
                                                       [](const BuildableEntity&) { return uint64_t{0}; }));
    EXPECT_EQ(buildingManager->getEntityById(ownerId), nullptr);
    for (const uint64_t id : strutIds) {
        EXPECT_EQ(buildingManager->getEntityById(id), nullptr);
    }
    EXPECT_TRUE(log.lines.empty()) << log.messages().front();
}

TEST_F(StrutPillars, TheRecordKeepsPillarsColumnsStrutsAndState) {
    struts->lastState = 3;
    BuildableEntityData record;
    building->populateBuildableEntityData(record);
    auto restoredOwner = build(*owner, EntityIdTag::GENERIC, {16, 24, 8}, {4, 2, 4});
    // A second manager on a separate owner, filled only from the record, so what it holds can be
    // compared with the original.
    StrutManager restored(restoredOwner.get());
    // A saved strut that is gone at load is logged and left empty.
    record.vec_sm[0].vec_strutPillars[0].vec_columns[1].vec_builtStruts.push_back(987654);
    // The first call takes over the record, the second resolves the saved strut ids to entities;
    // the missing one is noticed and logged there.
    restored.initFromSavegame(record);
    restored.finalizeSavegameLoad(0, 0, 0);
    // Equal although column 1 now has an extra 0 entry: empty entries do not enter the hash.
    EXPECT_EQ(restored.calculateHash(), struts->calculateHash());
    EXPECT_EQ(restored.lastState, 3);
    EXPECT_EQ(restored.vec_strutPillars[0].vec_columns[0].vec_builtStruts, strutIds);
    EXPECT_EQ(restored.vec_strutPillars[0].vec_columns[1].vec_builtStruts, std::vector<uint64_t>{0});
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{
                  "StrutManager::StrutPillar::VoxelColumn::StrutEntityData::finalizeSavegameLoad: invalid entity"}));
}

}  // namespace
